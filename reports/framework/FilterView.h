#pragma once
#include "core/PosTree.h"

#include <QCheckBox>
#include <QList>
#include <QSignalBlocker>
#include <array>
#include <functional>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;
class TTable;

// The check-box trees in which the user picks the values of a report filter item.
//
// Each node carries a record ID (FilterNodeDataRole) and a tag (FilterNodeTagRole): tag 1 marks a
// group node, which only arranges the tree, tag 0 a value node, whose ID the item stores. The
// station trees of PosTree use the same roles. A node's check box is checked (Qt::Checked),
// unchecked, or a three-state box in the grey state (Qt::PartiallyChecked, counted as unchecked).
// The tree's own tag tells whether its item has filled it: 0 empty, 1 filled.
namespace FilterTree {

constexpr int FilterNodeDataRole = Qt::UserRole;
constexpr int FilterNodeTagRole = PosTree::PosTreeTagRole;
enum TNodeTag { ntValue = 0, ntGroup = 1 };

int NodeTag(const QTreeWidgetItem &node);
qint32 NodeData(const QTreeWidgetItem &node);
bool IsChecked(const QTreeWidgetItem &node);
bool IsThreeState(const QTreeWidgetItem &node);
// A checkable node under `parent` (null: at the top), unchecked.
QTreeWidgetItem *AddNode(QTreeWidget &tree, QTreeWidgetItem *parent, const QString &text, qint32 data,
                         int tag);
// Every node of the tree, parents before their children, in tree order.
QList<QTreeWidgetItem *> AllNodes(const QTreeWidget &tree);

int TreeTag(const QTreeWidget &tree);
void SetTreeTag(QTreeWidget &tree, int tag);

// Shows the node's text bold, as group nodes are.
void SetBold(QTreeWidgetItem &node);
// A bold group node.
QTreeWidgetItem *AddGroupNode(QTreeWidget &tree, QTreeWidgetItem *parent, const QString &text, qint32 data);
// A value node; `number`, when not empty, goes into the second column.
QTreeWidgetItem *AddValueNode(QTreeWidget &tree, QTreeWidgetItem *parent, const QString &text, qint32 data,
                              const QString &number = {});
// The first top-level node whose data is `data`, or null.
QTreeWidgetItem *FindRootNode(const QTreeWidget &tree, qint32 data);
// Whether a node's text sorts before another's: without regard to case, then by case.
bool TextLess(const QTreeWidgetItem *a, const QTreeWidgetItem *b);
// Sorts every level of the tree by text (TextLess).
void SortTree(QTreeWidget &tree);
// Ends a fill: sorted by text when asked, the station trees' check propagation installed, the tree
// marked filled.
void FinishTree(QTreeWidget &tree, bool sort);
// Reads a master table read-only, calling `row` on each row in table order. Throws Exception
// "Can not read <file>. Reason: ..." when the table is missing, cannot be opened or fails to read.
void ReadMasterTable(const QString &folder, const QString &tableName, const std::function<void(TTable &)> &row);
// Clears the tree and runs `fill`; when it raises, the tree is left empty and not marked filled,
// so that the next showing tries again, and the error passes on.
void FillOrRaise(QTreeWidget &tree, const std::function<void()> &fill);
// A logical field the table may lack (false then), such as L_DELETED.
bool OptionalFlag(TTable &table, const char *name);

// Keeps a tree from repainting and from telling its listeners while an item rebuilds it.
class TTreeUpdate {
public:
    explicit TTreeUpdate(QTreeWidget &tree);
    ~TTreeUpdate();
    TTreeUpdate(const TTreeUpdate &) = delete;
    TTreeUpdate &operator=(const TTreeUpdate &) = delete;

private:
    QTreeWidget &FTree;
    QSignalBlocker FBlocker;
    bool FWasEnabled;
};

} // namespace FilterTree

// The option box beside a filter item's tree. A plain box stands for the item's only-records
// switch. A box given state values is a three-state box whose checked, grey and unchecked states
// stand for those integers (the clients item's "Include not client tickets": 0, 1, 2).
class TFilterOptionBox : public QCheckBox {
public:
    explicit TFilterOptionBox(const QString &text = {}, QWidget *parent = nullptr);

    // Makes the box a three-state box with these values.
    void SetStateValues(int checked, int grayed, int unchecked);
    bool HasStateValues() const { return FValues.has_value(); }
    int ValueChecked() const { return FValues ? (*FValues)[0] : 1; }
    int ValueGrayed() const { return FValues ? (*FValues)[1] : 0; }
    int ValueUnchecked() const { return FValues ? (*FValues)[2] : 0; }
    // The value of the box's state (three-state boxes only).
    int StateValue() const;
    // Shows the state whose value is `value`; an unknown value shows the grey state.
    void SetStateValue(int value);

private:
    std::optional<std::array<int, 3>> FValues;   // checked, grayed, unchecked
};
