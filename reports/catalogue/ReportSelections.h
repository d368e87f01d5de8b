#pragma once
#include "reports/framework/BaseSelection.h"

#include <QList>
#include <array>
#include <functional>

class QLineEdit;
class QMenu;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TFilterOptionBox;
class TReportFilter;
class TReportPeriods;

// The selection form of the group report: the report filter's periods and ticket range on the
// left, one tab per filter item with its check-box tree on the right. The form edits the filter
// the group report owns and keeps a changed flag that the group report reads.
class TReportSelections : public TBaseSelection {
public:
    static constexpr int TabCount = 24;
    // The tab images: the item differs from its stored state, or it filters.
    static constexpr int ModifiedImage = 10;
    static constexpr int FilteringImage = 11;

    explicit TReportSelections(QWidget *owner);

    // Makes `filter` (may be null) the edited one and clears the changed flag; shows its periods,
    // its ticket range and the active tab.
    void SetSelector(TReportFilter *filter);
    TReportFilter *Selector() const { return FSelector; }
    // Writes the active tab and the ticket range into the filter.
    void UpdateSelection();
    // The changed flag, or whether the filter differs from its stored state.
    bool GetChanged() const;
    void SetChanged(bool value) { FChanged = value; }
    // Shows each tab's image anew.
    void UpdateTabControl();
    // The image of the tab with that tag: ModifiedImage, FilteringImage or -1.
    int TabImage(int tag) const;

    bool GetSeekEnable() override;
    void Seek() override;
    void UpdatePaintStyles(const QString &skinName) override;

    // The tab (its page index) of a filter number, and the tag of the active tab (-1 none).
    int TabOfTag(int tag) const;
    int ActiveTag() const;
    void SetActiveTag(int tag);
    QTreeWidget *Tree(int tag) const { return FTrees[std::size_t(tag)]; }
    TFilterOptionBox *OptionBox(int tag) const { return FBoxes[std::size_t(tag)]; }
    // "Select all" and "Cancel all" of the tree's popup menu.
    void CheckAll(QTreeWidget &tree, bool checked);

    // The seeks: products (their PLUs) and clients (their IDs), appended to the list; true when
    // something was chosen. The program's seek windows by default; tests set their own.
    std::function<bool(QList<qint32> &plus)> SeekProducts;
    std::function<bool(QList<qint32> &clientIDs)> SeekClients;

    TReportPeriods *PeriodsFrame;
    QLineEdit *StartTicketEdit, *EndTicketEdit;
    QTabWidget *PageControl;
    QMenu *TreePopupMenu;

private:
    void BuildTab(int index);
    void HideExcludedTabs();
    void TabChanged(int index);
    void LoadTab(int tag);
    void SaveTab(int tag);
    void NodeChecked(QTreeWidget &tree, QTreeWidgetItem &node);
    void OptionClicked(TFilterOptionBox &box);
    // Yellow while the box answers checked, light grey otherwise.
    static void ColourOptionBox(TFilterOptionBox &box);
    void TicketEdited(QLineEdit &edit);
    void UntilPicked(int frame, const QDate &date);
    void InvertNodes(QTreeWidget &tree, const QList<qint32> &numbers);

    TReportFilter *FSelector = nullptr;   // the group report's
    bool FChanged = false;
    int FActiveTag = -1;
    bool FLoading = false;
    std::array<QTreeWidget *, TabCount> FTrees{};
    std::array<TFilterOptionBox *, TabCount> FBoxes{};
    QTreeWidget *FPopupTree = nullptr;
};
