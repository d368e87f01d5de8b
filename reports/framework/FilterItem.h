#pragma once
#include <QList>
#include <algorithm>
#include <memory>
#include <vector>

class QTreeWidget;
class TReportPeriod;
class TReportRecord;
class TReportStream;

// The number of filter items of a report filter: one of each kind, FilterID 0 to 23.
constexpr int FILTER_ITEM_COUNT = 24;

// One dimension of a report filter (stations, users, products ...): the user's choice of values,
// kept compactly as the smaller side, and the test of records against it. The kinds derive from
// it, fill the item's tree in SetupView and test records in FilterData; the base passes every
// record and shows an empty tree.
//
// The choice: with Count() -1 every value has the state Checked() (all or nothing chosen);
// otherwise List() holds the Count() values whose state is Checked(), and every other value has
// the opposite state. The item keeps a stored copy of its choice: loading and saving refresh it,
// Modified compares with it, ResetChanges goes back to it.
class TFilterItem {
public:
    explicit TFilterItem(int filterID);
    virtual ~TFilterItem();
    TFilterItem(const TFilterItem &) = delete;
    TFilterItem &operator=(const TFilterItem &) = delete;

    // The item's number: its position in the filter, written before its stream.
    int FilterID() const { return FFilterID; }

    // Fills the tree (once: a kind does nothing when the tree's tag says it is filled). The base
    // only marks the tree filled.
    virtual void SetupView(QTreeWidget &view, const TReportPeriod &period);
    // Fills the tree, drops the group nodes left without children and sets the check boxes from
    // the choice, all in one update of the tree; CheckedItemsList is rebuilt.
    virtual void LoadView(QTreeWidget &view, const TReportPeriod &period);
    // Reads the choice from the check boxes of the value nodes, storing the smaller side.
    virtual void SaveView(QTreeWidget &view);
    // Sets every node with children from them: all checked, none, or a grey three-state box.
    virtual void UpdateEnables(QTreeWidget &view);

    // The item stream: only-records flag, checked flag, count, the values, then (written always,
    // read when `extended`) the hide-not-client word. Both refresh the stored copy. A stream cut
    // short or counting more values than it holds leaves the item unchanged and is marked damaged.
    virtual void SaveToStream(TReportStream &stream);
    virtual void LoadFromStream(TReportStream &stream, bool extended);

    // Whether a record of `dataType` passes; the base passes all.
    virtual bool FilterData(const TReportPeriod &period, int dataType, const TReportRecord &data);
    // Prunes a day's list of open orders in place, with the checked values `filterList` that the
    // filter hands over (null: none); the base does nothing.
    virtual void FilterOrderData(int dataType, TReportRecord &orderData, const QList<qint32> *filterList);
    // Whether the item lets everything pass: everything chosen and no only-records switch.
    virtual bool Ignore() const;
    // Whether the item's test reads what the product lines of a ticket take from the product list
    // (their group, classification or supplier); the base reads none of it.
    virtual bool UsesProductProperties() const { return false; }
    // Whether the choice or the hide-not-client word differs from the stored copy.
    virtual bool Modified() const;
    // Back to the stored choice and hide-not-client word.
    virtual void ResetChanges();
    // Everything chosen; the only-records switch and the hide-not-client word stay.
    virtual void Reset();

    // The only-records switch is set or a value list is kept.
    bool GetActive() const { return FOnlyRecords || !FList.isEmpty(); }
    const QList<qint32> &List() const { return FList; }
    int Count() const { return FCount; }
    bool Checked() const { return FChecked; }
    // Every checked value, as the tree showed it when it was last loaded or read.
    const QList<qint32> &CheckedItemsList() const { return FAllCheckedItemsList; }
    bool OnlySelected() const { return FOnlyRecords; }
    void SetOnlySelected(bool value) { FOnlyRecords = value; }
    int HideNotClient() const { return FHideNotClient; }
    void SetHideNotClient(int value) { FHideNotClient = value; }

protected:
    // The stored copy := the current choice.
    void UpdateChanges();
    // A value list is kept (the include or exclude list of Checked()).
    bool HasValueList() const { return FCount > 0; }
    // Whether `value` is in the value list, compared with the keys of the list's values.
    bool InList(qint32 value) const;
    // The common test of one value: without a value list Checked(); with one, in the list for an
    // include list and outside it for an exclude list.
    bool ValueTest(qint32 value) const { return !HasValueList() ? FChecked : InList(value) == FChecked; }
    // What of a list value is compared with the tested values; the station kinds compare the low
    // 16 bits.
    virtual qint32 ListKey(qint32 value) const { return value; }
    // Call after FList changed, so that InList sorts it again.
    void ListChanged() { FSortedValid = false; }
    // The test of a ticket through its product lines: whether some line is kept, or, when
    // `prune`, the other lines taken off (payment lines stay) and whether any line is left.
    template <class TTicketT, class TKeep>
    static bool KeepProductLines(TTicketT &ticket, bool prune, TKeep keep)
    {
        if (!prune) {
            const auto &lines = ticket.Products();
            return std::any_of(lines.begin(), lines.end(), [&keep](const auto &line) { return keep(*line); });
        }
        ticket.RemoveProducts([&keep](const auto &line) { return !keep(line); });
        return !ticket.Products().empty();
    }

    QList<qint32> FOrgList;
    int FOrgCount = -1;
    bool FOrgChecked = true;
    bool FOrgOnlyRecords = false;
    int FOrgHideNotClient = 1;
    QList<qint32> FList;
    QList<qint32> FAllCheckedItemsList;
    int FCount = -1;
    bool FChecked = true;
    bool FOnlyRecords = false;
    int FHideNotClient = 1;

private:
    int FFilterID;
    // The keys of FList, sorted on first use: a year of tickets is tested against one list.
    mutable std::vector<qint32> FSortedKeys;
    mutable bool FSortedValid = false;
};

// The items of a report filter, owned, in FilterID order.
class TFilterList {
public:
    int Count() const { return int(FItems.size()); }
    TFilterItem *GetItems(int index) const;
    // The first item with that FilterID, or null.
    TFilterItem *FindItem(int id) const;
    void Add(std::unique_ptr<TFilterItem> item);
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<std::unique_ptr<TFilterItem>> FItems;
};
