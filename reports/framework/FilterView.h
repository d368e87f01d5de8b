#pragma once
#include "core/PosTree.h"

#include <QCheckBox>
#include <QList>
#include <array>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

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
