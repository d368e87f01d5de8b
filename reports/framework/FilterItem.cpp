/*
 * Keeps which values of a report filter are checked and carries that choice between a check box
 * tree and a stream. An FCount of -1 means that all values are alike, on or off by FChecked;
 * otherwise FList holds the IDs whose state is FChecked, and the rest have the opposite state.
 * LoadView and SaveView translate between this form and the tree. The FOrg fields hold a second
 * copy of the state, against which Modified compares and to which ResetChanges returns.
 */
#include "reports/framework/FilterItem.h"

#include "reports/framework/FilterView.h"
#include "reports/framework/ReportStream.h"

#include <QSet>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <algorithm>

namespace FilterItemDetail {

void SetCheck(QTreeWidgetItem &node, bool checked)
{
    node.setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// Sets a node with children from them, children first.
void UpdateNode(QTreeWidgetItem &node)
{
    const int count = node.childCount();
    if (count == 0)
        return;
    int checked = 0;
    bool threeState = false;
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem &child = *node.child(i);
        // The child must be settled first, since its own state is read right after.
        UpdateNode(child);
        threeState = threeState || FilterTree::IsThreeState(child);
        checked += FilterTree::IsChecked(child) ? 1 : 0;
    }
    // With three children, one checked gives a partial mark, three a full one and none an empty
    // one. A partial child makes the parent partial whatever the count.
    if (threeState || (checked > 0 && checked < count))
        node.setCheckState(0, Qt::PartiallyChecked);
    else
        SetCheck(node, checked == count);
}

// An item's list of 32-bit IDs as a set, for trees of many values.
QSet<qint32> ToSet(const QList<qint32> &list)
{
    return QSet<qint32>(list.begin(), list.end());
}

} // namespace FilterItemDetail

using namespace FilterItemDetail;

TFilterItem::TFilterItem(int filterID) : FFilterID(filterID) {}

TFilterItem::~TFilterItem() = default;

// Marks only a tree whose tag is still 0; a tag set earlier is kept.
void TFilterItem::SetupView(QTreeWidget &view, const TReportPeriod &)
{
    if (FilterTree::TreeTag(view) == 0)
        FilterTree::SetTreeTag(view, 1);
}

void TFilterItem::LoadView(QTreeWidget &view, const TReportPeriod &period)
{
    const FilterTree::TTreeUpdate update(view);
    FAllCheckedItemsList.clear();
    SetupView(view, period);

    // Groups left without values are dropped, last first, so a group holding only empty groups
    // goes too.
    QList<QTreeWidgetItem *> nodes = FilterTree::AllNodes(view);
    // Deleting a QTreeWidgetItem also takes it out of its parent, so the parent's childCount has
    // already dropped when the loop reaches it.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (FilterTree::NodeTag(**it) != FilterTree::ntValue && (*it)->childCount() == 0)
            delete *it;
    }
    // Fetched again because the first list still holds pointers to the deleted nodes.
    nodes = FilterTree::AllNodes(view);

    const QSet<qint32> listed = ToSet(FList);
    if (FCount < 0) {
        for (QTreeWidgetItem *node : nodes)
            SetCheck(*node, FChecked);
    } else {
        for (QTreeWidgetItem *node : nodes) {
            // With FChecked false and the list 3, 8 these two are unchecked and all other values
            // checked. Groups are skipped here and get their state from UpdateEnables.
            if (FilterTree::NodeTag(*node) == FilterTree::ntValue)
                SetCheck(*node, listed.contains(FilterTree::NodeData(*node)) ? FChecked : !FChecked);
        }
        UpdateEnables(view);
    }

    // A list of checked IDs is copied as it stands, even for IDs without a node. For a list of
    // unchecked IDs, or with everything on, the IDs come from the tree; with everything off the
    // result stays empty.
    if (FChecked && FCount >= 0) {
        FAllCheckedItemsList = FList;
    } else if (FChecked || FCount >= 0) {
        for (QTreeWidgetItem *node : nodes) {
            const qint32 id = FilterTree::NodeData(*node);
            if (FilterTree::NodeTag(*node) == FilterTree::ntValue && (FCount < 0 || !listed.contains(id)))
                FAllCheckedItemsList << id;
        }
    }
}

void TFilterItem::SaveView(QTreeWidget &view)
{
    FList.clear();
    FAllCheckedItemsList.clear();
    QList<qint32> checkedIDs, uncheckedIDs;
    for (QTreeWidgetItem *node : FilterTree::AllNodes(view)) {
        if (FilterTree::NodeTag(*node) != FilterTree::ntValue)
            continue;
        (FilterTree::IsChecked(*node) ? checkedIDs : uncheckedIDs) << FilterTree::NodeData(*node);
    }
    // A tree without values also ends here and counts as all checked.
    if (uncheckedIDs.isEmpty()) {
        FCount = -1;
        FChecked = true;
        FAllCheckedItemsList = checkedIDs;
    } else if (checkedIDs.isEmpty()) {
        FCount = -1;
        FChecked = false;
    } else {
        // The smaller side is kept; on a tie the unchecked one.
        FChecked = checkedIDs.size() < uncheckedIDs.size();
        // With 2 of 10 values checked, those 2 are stored with FChecked true; with 8 checked, the
        // 2 unchecked ones are stored with FChecked false.
        FList = FChecked ? checkedIDs : uncheckedIDs;
        FCount = int(FList.size());
        FAllCheckedItemsList = checkedIDs;
    }
    ListChanged();
}

void TFilterItem::UpdateEnables(QTreeWidget &view)
{
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        UpdateNode(*view.topLevelItem(i));
}

// The order written here is the one LoadFromStream reads. A count of -1 or 0 is written without
// IDs after it. Saving also makes the current state the one Modified compares with.
void TFilterItem::SaveToStream(TReportStream &stream)
{
    stream.WriteBool(FOnlyRecords);
    stream.WriteBool(FChecked);
    if (FCount > 0) {
        stream.WriteInt32(qint32(FList.size()));
        for (qint32 id : FList)
            stream.WriteInt32(id);
    } else {
        stream.WriteInt32(FCount);
    }
    stream.WriteInt32(FHideNotClient);
    UpdateChanges();
}

// Everything is read into locals and assigned at the end, so an early return leaves the item as it
// was. Without `extended` the FHideNotClient word is not read and keeps its value.
void TFilterItem::LoadFromStream(TReportStream &stream, bool extended)
{
    bool onlyRecords = false, checked = false;
    qint32 count = 0;
    if (!stream.ReadBool(onlyRecords) || !stream.ReadBool(checked) || !stream.ReadInt32(count))
        return;
    QList<qint32> list;
    if (count > 0) {
        // Each ID takes 4 bytes, so a count of 1000 needs 4000 bytes left. Testing this first
        // keeps a damaged count from growing a huge list, and the 64-bit product can not overflow.
        if (qint64(count) * 4 > stream.BytesLeft()) {
            stream.Seek(stream.Size());
            stream.MarkDamaged();
            return;
        }
        for (qint32 i = 0; i < count; ++i) {
            qint32 id = 0;
            stream.ReadInt32(id);
            list << id;
        }
    }
    int hideNotClient = FHideNotClient;
    if (extended) {
        qint32 value = 0;
        if (!stream.ReadInt32(value))
            return;
        if (value >= 256 || value < 0) {
            // An older writer stored the word as one byte (set: include the other tickets); what
            // follows it belongs to the next item or the end marker.
            stream.Seek(stream.Position() - 4);
            quint8 flag = 0;
            stream.ReadByte(flag);
            // The old byte has the reverse sense: a set flag becomes 0 and a cleared one 1.
            value = flag != 0 ? 0 : 1;
        }
        hideNotClient = value;
    }
    FOnlyRecords = onlyRecords;
    FChecked = checked;
    FCount = count;
    FList = list;
    FHideNotClient = hideNotClient;
    ListChanged();
    UpdateChanges();
}

bool TFilterItem::FilterData(const TReportPeriod &, int, const TReportRecord &)
{
    return true;
}

void TFilterItem::FilterOrderData(int, TReportRecord &, const QList<qint32> *) {}

// True when the filter can be passed over: all values are checked and FOnlyRecords is off.
// Everything unchecked is still a condition, so it does not count.
bool TFilterItem::Ignore() const
{
    return FCount <= 0 && FChecked && !FOnlyRecords;
}

// The lists are compared position by position, so the same IDs in another order count as a change.
bool TFilterItem::Modified() const
{
    return FCount != FOrgCount || FChecked != FOrgChecked || FOnlyRecords != FOrgOnlyRecords
           || FHideNotClient != FOrgHideNotClient
           || !std::equal(FList.begin(), FList.end(), FOrgList.begin(), FOrgList.end());
}

// Goes back to the state of the last UpdateChanges, that is the last save or the last load that
// ran to its end.
void TFilterItem::ResetChanges()
{
    FCount = FOrgCount;
    FChecked = FOrgChecked;
    FOnlyRecords = FOrgOnlyRecords;
    FHideNotClient = FOrgHideNotClient;
    FList = FOrgList;
    ListChanged();
}

// Leaves FOnlyRecords, FHideNotClient and the FOrg copy alone, so Modified can answer true
// afterwards.
void TFilterItem::Reset()
{
    FCount = -1;
    FChecked = true;
    FList.clear();
    ListChanged();
}

// The sorted keys are built on the first search after a change and reused, which suits one call
// per record. A hit means only that the value is listed: with FChecked false it is an unchecked
// one.
bool TFilterItem::InList(qint32 value) const
{
    if (!FSortedValid) {
        FSortedKeys.clear();
        FSortedKeys.reserve(std::size_t(FList.size()));
        for (qint32 id : FList)
            FSortedKeys.push_back(ListKey(id));
        std::sort(FSortedKeys.begin(), FSortedKeys.end());
        FSortedValid = true;
    }
    return std::binary_search(FSortedKeys.begin(), FSortedKeys.end(), value);
}

void TFilterItem::UpdateChanges()
{
    FOrgList = FList;
    FOrgCount = FCount;
    FOrgChecked = FChecked;
    FOrgOnlyRecords = FOnlyRecords;
    FOrgHideNotClient = FHideNotClient;
}

TFilterItem *TFilterList::GetItems(int index) const
{
    return index >= 0 && index < Count() ? FItems[std::size_t(index)].get() : nullptr;
}

// When two items share an ID, the one added first is found.
TFilterItem *TFilterList::FindItem(int id) const
{
    for (const auto &item : FItems)
        if (item->FilterID() == id)
            return item.get();
    return nullptr;
}

void TFilterList::Add(std::unique_ptr<TFilterItem> item)
{
    FItems.push_back(std::move(item));
}
