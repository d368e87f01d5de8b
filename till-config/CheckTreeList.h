#pragma once
#include <QFrame>
#include <QIcon>
#include <QList>
#include <functional>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class TAccessItemList;
class TQBits;
class TqObjectList;

// A tree of ticked entries with which a dialog edits a set of IDs (automation sites and locks
// under their groups, jobs, card types). An entry node carries its ID as data; a group node
// carries minus its group's ID, so only nodes with data above 0 count. A group node shows ticked,
// unticked or partly ticked after its children.
class TCheckTreeList : public QFrame {
public:
    enum TTick { Unticked = 0, Ticked = 1, PartlyTicked = 2 };

    explicit TCheckTreeList(QWidget *parent = nullptr);

    // Entries under their groups (groups made in the order their first item comes), every node
    // ticked; entries show picture `imageIndex` of TreeImageList.
    void LoadAccess(const TAccessItemList &list, int imageIndex);
    // One entry per object, flat, every node ticked.
    void LoadJList(const TqObjectList &list, int imageIndex);

    // Bit ID-1 stands for ID; IDs above 64 are never ticked from nor written to these sets. The
    // bits of IDs that have no entry are given back as they were loaded: the tree shows only
    // what its tables list, and an OK must not clear the rest.
    void LoadBinValidity(qint64 bits);
    qint64 GetBinValidity() const;
    qint64 BinValidity() const { return GetBinValidity(); }
    void LoadBitValidity(const TQBits &bits);
    // Refills `bits` with the loaded bits and every entry's tick; true when every node, groups
    // included, is ticked.
    bool GetBitValidity(TQBits &bits) const;
    bool GetAllSelected() const;
    bool AllSelected() const { return GetAllSelected(); }

    // Toggles the node as a press on its tick does; `control` on a group node sets the whole tree.
    void ToggleNode(QTreeWidgetItem *node, bool control);
    static TTick Tick(const QTreeWidgetItem *node);
    static int NodeData(const QTreeWidgetItem *node);

    QTreeWidget *TreeList = nullptr;
    QList<QIcon> TreeImageList;
    // The node whose tick changed, or none when a group or the whole tree changed.
    std::function<void(QTreeWidgetItem *node)> OnNodeCheckBoxChanged;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidgetItem *AddNode(QTreeWidgetItem *parent, const QString &caption, int id, int data, int imageIndex);
    void FinishLoading();
    void SetTick(QTreeWidgetItem *node, TTick tick);
    void UpdateGroupTicks();
    void UpdateGroupTick(QTreeWidgetItem *group);
    bool OnTick(QTreeWidgetItem *node, const QPoint &pos) const;
    // Every node, depth first.
    QList<QTreeWidgetItem *> Nodes() const;

    std::vector<bool> FLoaded;   // the set last loaded, bit ID-1 for ID
};
