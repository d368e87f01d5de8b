#pragma once
#include "reports/framework/FilterItem.h"

#include <QList>
#include <QPointer>
#include <QRect>

class QObject;
class QPoint;
class QTreeWidgetItem;
class TGroupData;
class TGroupsList;
class TProductsList;
class TTicket;

// FilterID 2: products, by their number (PLU), and whole product groups: a group chosen as a
// whole keeps matching the products added to it later, and the groups below it. Tests journal
// ticket lines, till check records, stock figures and entrance actions; cash check records carry
// no product and pass whatever the list. With nothing chosen (no value list, unchecked) it
// rejects every datum of every kind.
//
// In the tree a Ctrl+click on a group's check box chooses the group as a whole: the box gives way
// to a picture and the products beneath are checked and locked; a Ctrl+click on the picture
// gives the box back with the group and its products unchecked.
class TProductsFilter : public TFilterItem {
public:
    TProductsFilter();
    ~TProductsFilter() override;

    // The lists the tree and the group test use; null (the default) for the program's lists.
    void SetLists(TGroupsList *groups, TProductsList *products);

    bool FilterData(const TReportPeriod &period, int dataType, const TReportRecord &data) override;
    // A value list tests the lines' groups; without one every line gets the same answer.
    bool UsesProductProperties() const override { return HasValueList(); }
    // Whether the group of that text (a group ID) or one above it is chosen as a whole; false for
    // a text that is no whole number, an unknown group, or when no group is chosen.
    bool IsSelectedGroups(const QString &groupText);

    // The groups and, under them, the sale products (deleted ones struck out), once per tree.
    void SetupView(QTreeWidget &view, const TReportPeriod &period) override;
    // Shows the tree with the choice and the groups chosen as a whole; listens to its mouse.
    void LoadView(QTreeWidget &view, const TReportPeriod &period) override;
    // Like the base item, but a group chosen as a whole counts as checked and keeps its state.
    void UpdateEnables(QTreeWidget &view) override;

    // The stream: the group marker (16), the group count and IDs when groups are chosen; then
    // only-records, checked, count and values; no hide-not-client word. A stream cut short or
    // counting more than it holds leaves the item as it was and is marked damaged.
    void SaveToStream(TReportStream &stream) override;
    void LoadFromStream(TReportStream &stream, bool extended) override;

    bool Modified() const override;
    // Back to the stored choice, the groups chosen as a whole included.
    void ResetChanges() override;

    const QList<qint32> &SelectedGroups() const { return SelectedGroupList; }

    // The mouse released over the tree at `pos` (viewport coordinates); true when it chose or
    // released a group as a whole.
    bool TreeMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos);
    // A group node shown with the group-chosen picture is chosen as a whole: every node beneath
    // takes that state as its check mark and is locked (or unlocked); the group list follows.
    void UpdateGroup(QTreeWidgetItem &groupNode);
    // The group node of a group ID, or null.
    static QTreeWidgetItem *FindGroupItem(const QTreeWidget &view, qint32 groupID);
    // Whether a group node shows the group-chosen picture.
    static bool ShowsGroupPicture(const QTreeWidgetItem &node);
    // Where a node's check box and picture lie in the viewport (empty when not shown).
    static QRect CheckBoxRect(const QTreeWidget &view, const QTreeWidgetItem &node);
    static QRect PictureRect(const QTreeWidget &view, const QTreeWidgetItem &node);
    // A node's check changed: its descendants with a usable check box follow it, and the groups
    // above show what their children hold.
    static void TreeViewItemChecked(QTreeWidget &view, QTreeWidgetItem &node);

private:
    TGroupsList *Groups() const;
    TProductsList *Products() const;
    bool FilterSaleData(TTicket &ticket);
    void SetGroupPicture(QTreeWidgetItem &node, bool shown);
    void ListenTo(QTreeWidget &view);

    QList<qint32> FOrgGroupList;         // the group choice as last loaded or saved
    QList<TGroupData *> FSeekList;       // the group chain of one product line
    QList<qint32> SelectedGroupList;     // the groups chosen as a whole
    QPointer<QTreeWidget> FView;         // the tree last shown
    QPointer<QObject> FMouseFilter;      // listens to FView's mouse, owned by the tree
    TGroupsList *FGroups = nullptr;
    TProductsList *FProducts = nullptr;
};
