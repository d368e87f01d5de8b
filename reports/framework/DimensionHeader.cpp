/*
 * Builds one axis of a report as a tree of cells, in which groups hold members and further groups,
 * and numbers the cells that records use. Added cells are placed in the tree and mark it dirty;
 * the next read calls Flatten, which settles the order and rebuilds the flat list and the key
 * lookups. A record's key goes through GetValueIndexes to FindMember and on to IndexChain, which
 * numbers the member and the groups above it. First and Next then walk the visible cells. Groups
 * have to be added before the members that name them, because AddItem drops a member whose group
 * it cannot find.
 */
#include "reports/framework/DimensionHeader.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "foundation/Money.h"
#include "platform/db/Table.h"
#include "reports/framework/FilterView.h"

#include <algorithm>
#include <cmath>
#include <map>

// All seven pointers start as null, so an entry has to be tested before it is used.
std::array<const TReportPeriod *, 7> HeaderReportPeriod{};

namespace DimensionHeaderDetail {

// A number held by a variant: whole numbers exactly, others as a double.
struct TNumber {
    // Tells which of the other two fields to read. For an int variant Real stays 0, and for a
    // fraction Integer is not the value, so readers test this first.
    bool Whole = false;
    qint64 Integer = 0;
    double Real = 0;
};

// Accepts 5.0 as 5 and refuses 5.5, infinities and NaN. The range test comes before the cast
// because converting a double outside qint64 is undefined; on refusal `integer` is left untouched.
bool WholeDouble(double value, qint64 &integer)
{
    // 2^63 is the first double outside qint64.
    if (!std::isfinite(value) || value != std::trunc(value) || std::fabs(value) >= 9223372036854775808.0)
        return false;
    integer = qint64(value);
    return true;
}

bool NumberOf(const QVariant &value, TNumber &number)
{
    // The common key types are read in place: converting through the meta type costs more than
    // the rest of keying a record.
    switch (value.typeId()) {
    case QMetaType::Int:
        number.Whole = true;
        number.Integer = *static_cast<const int *>(value.constData());
        return true;
    case QMetaType::LongLong:
        number.Whole = true;
        number.Integer = *static_cast<const qint64 *>(value.constData());
        return true;
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        number.Whole = true;
        number.Integer = value.toLongLong();
        return true;
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        number.Real = value.toDouble();
        number.Whole = WholeDouble(number.Real, number.Integer);
        return true;
    }
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<Money>()) {
        const Money money = value.value<Money>();
        // An amount is whole when its raw value divides evenly by the scale. Otherwise the
        // division below drops the fraction, and only Real carries the amount.
        number.Whole = money.Raw() % Money::Scale == 0;
        number.Integer = money.Raw() / Money::Scale;
        number.Real = money.ToDouble();
        return true;
    }
    // Text is not parsed: "12" is not a number here, so it never matches the whole number 12.
    return false;
}

// The key as a whole number, the form the lookups hash; false for any other key.
bool WholeKey(const QVariant &key, qint64 &integer)
{
    TNumber number;
    // A fraction such as 2.5 is a number but has no whole key, so it is left to the searches that
    // compare keys one by one.
    if (!NumberOf(key, number) || !number.Whole)
        return false;
    integer = number.Integer;
    return true;
}

bool IsText(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::QString || type == QMetaType::QChar || type == QMetaType::QByteArray;
}

int Sign(qint64 value)
{
    return value > 0 ? 1 : value < 0 ? -1 : 0;
}

// Money is a type of its own, so its text comes from its own method and not from the variant's
// conversion.
QString ValueText(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().ToPlainString();
    return value.toString();
}

// Strictly greater: pairs that compare as 0, including values that cannot be ordered, answer false
// both ways and so keep the order in which they were added.
bool Greater(const TDimensionCell &cell, const TDimensionCell &than, bool byKey)
{
    return byKey ? CompareDimensionValues(cell.KeyValue(), than.KeyValue()) > 0 : cell.Compare(than) > 0;
}

// Order 1 sorts by key, any other by the cells' values. The flag makes repeated reads free, and it
// also protects a list that was placed by hand from being sorted again.
void SortMembers(std::vector<TDimensionCell *> &members, int order, bool &sorted)
{
    if (sorted)
        return;
    // Placing each member before the first greater one keeps equal members in the order added:
    // a stable sort gives the same list.
    std::stable_sort(members.begin(), members.end(),
                     [order](const TDimensionCell *a, const TDimensionCell *b) { return Greater(*b, *a, order == 1); });
    sorted = true;
}

} // namespace DimensionHeaderDetail

using namespace DimensionHeaderDetail;

// The one property a plain header offers. It is static, so the pointer GetValueProperty returns
// stays valid.
const TCellProperty &DimensionPropArray()
{
    static const TCellProperty property{QStringLiteral("Description"), u'C', 200};
    return property;
}

// The id given out is the position in the span; CellPropertyOf turns it back into the property, so
// reordering a property table changes what stored ids mean.
void CellPropertyLabels(std::span<const TCellProperty> properties, TLabeledValues &strings)
{
    strings.clear();
    for (std::size_t id = 0; id < properties.size(); ++id)
        strings << TLabeledValue{properties[id].Caption, int(id)};
}

const TCellProperty *CellPropertyOf(std::span<const TCellProperty> properties, int id)
{
    return id >= 0 && std::size_t(id) < properties.size() ? &properties[std::size_t(id)] : nullptr;
}

// Returns 1, 0 or -1. Zero also stands for pairs without an order, such as a null or a number
// against text, so it does not prove equality; DimensionKeysEqual sorts those cases out before
// relying on it.
int CompareDimensionValues(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return 0;
    TNumber x, y;
    const bool xNumber = NumberOf(a, x), yNumber = NumberOf(b, y);
    if (xNumber && yNumber) {
        // Two whole numbers are compared as integers, since large ones can become equal once
        // rounded to double.
        if (x.Whole && y.Whole)
            return x.Integer > y.Integer ? 1 : x.Integer < y.Integer ? -1 : 0;
        const double dx = x.Whole ? double(x.Integer) : x.Real, dy = y.Whole ? double(y.Integer) : y.Real;
        return dx > dy ? 1 : dx < dy ? -1 : 0;
    }
    if (xNumber || yNumber)
        return 0;
    if (IsText(a) && IsText(b)) {
        const QString ta = a.toString(), tb = b.toString();
        // Case counts only as a tie-break: "apple" comes before "Banana", while "abc" and "ABC"
        // tie at first and are then ordered by their character codes, "ABC" first.
        int order = QString::compare(ta, tb, Qt::CaseInsensitive);
        if (order == 0)
            order = QString::compare(ta, tb, Qt::CaseSensitive);
        return Sign(order);
    }
    const QPartialOrdering order = QVariant::compare(a, b);
    return order == QPartialOrdering::Greater ? 1 : order == QPartialOrdering::Less ? -1 : 0;
}

bool DimensionWholeKey(const QVariant &key, qint64 &integer)
{
    return WholeKey(key, integer);
}

// Stricter than the ordering: a null equals nothing, not even another null, a number never equals
// text, and text has to match in case. The int 5 and a Money of 5 are equal, since both are whole
// numbers with the same value.
bool DimensionKeysEqual(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return false;
    TNumber x, y;
    const bool xNumber = NumberOf(a, x), yNumber = NumberOf(b, y);
    if (xNumber != yNumber)
        return false;
    if (xNumber)
        return x.Whole && y.Whole ? x.Integer == y.Integer : CompareDimensionValues(a, b) == 0;
    if (IsText(a) && IsText(b))
        return a.toString() == b.toString();
    return a == b;
}

// ---- cells ----

TDimensionCell::~TDimensionCell() = default;

int TDimensionCell::AddValue(const QVariant &value)
{
    Values.append(value);
    return int(Values.size()) - 1;
}

// Joins the values with single spaces; empty values at the start add no space.
QString TDimensionCell::GetCaption() const
{
    QString caption;
    for (const QVariant &value : Values) {
        const QString text = ValueText(value);
        if (caption.isEmpty())
            caption = text;
        else
            caption += u' ' + text;
    }
    return caption;
}

// The first differing value decides. When one list is the beginning of the other the shorter comes
// first, so ("A") sorts before ("A", "B").
int TDimensionCell::Compare(const TDimensionCell &cell) const
{
    const qsizetype shared = std::min(Values.size(), cell.Values.size());
    for (qsizetype i = 0; i < shared; ++i)
        if (const int order = CompareDimensionValues(Values[i], cell.Values[i]); order != 0)
            return order;
    return Values.size() > cell.Values.size() ? 1 : Values.size() < cell.Values.size() ? -1 : 0;
}

// Lists the groups from the outermost inwards, ending with the cell itself if it is a group. For a
// member of B, which lies in A, the result is A, B; for B it is A, B too.
void TDimensionCell::GetGroupsList(QList<TDimensionCell *> &list)
{
    list.clear();
    if (GroupLevel > 0)
        list.append(this);
    // A chain the caller looped ends where it comes back.
    for (TDimensionCell *group = GroupCell; group && group != this && !list.contains(group); group = group->GroupCell)
        list.prepend(group);
}

// ---- the header ----

TDimensionHeader::TDimensionHeader() = default;

TDimensionHeader::~TDimensionHeader()
{
    Clear();
}

void TDimensionHeader::Create(int viewLevel, const QList<int> *labelsList)
{
    LevelID = viewLevel;
    // IndexChain increments before it assigns, so -1 makes the first number 0.
    KeyCount = -1;
    // Only the pointer is kept, so the caller's list has to outlive the header's use of it.
    SelectedValues = labelsList;
    OnCreate();
}

// Empties the lists and lookups of plain pointers before the cells they point to are destroyed.
// The root is part of the header, so its order flags are reset by hand.
void TDimensionHeader::Clear()
{
    FRoot.FMembers.clear();
    FRoot.FGroups.clear();
    FRoot.FMemberOrder = -1;
    FRoot.FMembersSorted = true;
    FRoot.FMembersMixed = false;
    FItems.clear();
    FMembersByKey.clear();
    FDenseMembers.clear();
    FOtherKeyMembers.clear();
    FGroupsByKey.clear();
    FPlacedGroups.clear();
    while (!FOwned.empty())
        FOwned.pop_back();
    FDirty = false;
}

// The rows (axis 0) can show items within their groups or items alone; the other axes offer items
// alone or groups alone.
int TDimensionHeader::GetViewLevels(int axis, TLabeledValues &strings)
{
    strings.clear();
    if (axis == 0)
        strings << TLabeledValue{Translate(QStringLiteral("Items in groups")), vlAll};
    strings << TLabeledValue{Translate(QStringLiteral("Only items")), vlItems};
    if (axis != 0)
        strings << TLabeledValue{Translate(QStringLiteral("Only groups")), vlGroups};
    return 0;
}

void TDimensionHeader::GetValuesList(TLabeledValues &strings)
{
    strings.clear();
    strings << TLabeledValue{DimensionPropArray().Caption, 0};
}

const TCellProperty *TDimensionHeader::GetValueProperty(int id)
{
    return id == 0 ? &DimensionPropArray() : nullptr;
}

const TDimensionClass &TDimensionHeader::Class() const
{
    return DimensionClassOf<TDimensionHeader>();
}

// Settles pending additions first. Positions in the flat list hold only until the next cell is
// added.
int TDimensionHeader::Count() const
{
    Flatten();
    return int(FItems.size());
}

TDimensionCell *TDimensionHeader::Items(int index) const
{
    Flatten();
    return FItems.at(std::size_t(index));
}

// Finds the group, places the cell, counts it in the groups above and then takes ownership. A cell
// with no place is destroyed on return, and the result is 0 either way, so callers cannot tell
// from it whether the cell was kept.
int TDimensionHeader::AddItem(std::unique_ptr<TDimensionCell> owned, bool compareByKey)
{
    if (!owned)
        return 0;
    TDimensionCell &item = *owned;
    const bool itemsOnly = GetViewLevel() == vlItems;
    TDimensionCell *group = nullptr;
    if (item.GroupCell) {
        // A group given by the caller holds the cell only when it is one of this header's groups;
        // placing it elsewhere would break the group's subtree.
        if (!itemsOnly && FPlacedGroups.count(item.GroupCell))
            group = item.GroupCell;
        else if (!itemsOnly)
            item.GroupCell = nullptr;
    } else if (!itemsOnly) {
        // An unknown group value gives null here: a group then goes under the root, while a member
        // is dropped further down.
        group = LookUpGroup(item.GroupValue);
        item.GroupCell = group;
    }

    if (item.GroupLevel > 0) {
        if (itemsOnly)
            return 0;                       // groups have no place in "Only items"
        PlaceGroup(item, group ? *group : FRoot, compareByKey);
    } else if (itemsOnly || group) {
        PlaceMember(item, itemsOnly ? FRoot : *group, compareByKey);
    } else {
        return 0;                           // a member of no known group is not listed
    }
    // Every group above counts the new cell; a bound on the steps ends a chain the caller looped.
    std::size_t steps = 0;
    for (TDimensionCell *above = item.GroupCell; above && steps <= FOwned.size(); above = above->GroupCell, ++steps)
        ++above->GroupCount;
    // The tree already holds the plain pointer; moving the owner does not move the cell, so that
    // pointer stays valid.
    FOwned.push_back(std::move(owned));
    FDirty = true;
    return 0;
}

void TDimensionHeader::AddCell(const QVariant &key, const QString &caption, const QVariant &groupValue, int groupLevel,
                               bool compareByKey)
{
    auto cell = std::make_unique<TDimensionCell>();
    cell->FKeyValue = key;
    cell->GroupValue = groupValue;
    cell->GroupLevel = groupLevel;
    cell->AddValue(caption);
    AddItem(std::move(cell), compareByKey);
}

// Its key is 0, so members whose group value is 0 fall into it. The null group value puts it
// directly under the root.
void TDimensionHeader::AddCommonGroup()
{
    AddCell(0, Translate(QStringLiteral("COMMON")), QVariant(), 1);
}

// Every record becomes a level 1 group under the root, with an integer key that LookUpGroup can
// find directly. Call it before adding the members that refer to these groups.
void TDimensionHeader::AddGroupTable(const QString &tableName, const char *keyField, const char *textField)
{
    const QString key = QString::fromLatin1(keyField), text = QString::fromLatin1(textField);
    FilterTree::ReadMasterTable(DravikSettings().DataPath, tableName, [&](TTable &table) {
        AddCell(table.FieldByName(key).AsInteger(), table.FieldByName(text).AsString(), QVariant(), 1);
    });
}

// Keeps sibling groups from the highest level down: a level 2 group added to levels 3 and 1 goes
// between them. Groups of one level are sorted among themselves, or stay in the order added when
// GroupsInOrderAdded is set.
void TDimensionHeader::PlaceGroup(TDimensionCell &item, TDimensionCell &parent, bool compareByKey)
{
    auto &groups = parent.FGroups;
    auto at = groups.begin();
    for (; at != groups.end(); ++at) {
        const TDimensionCell &other = **at;
        if (other.GroupLevel < item.GroupLevel)
            break;                          // an outer group ends the search
        if (!GroupsInOrderAdded && other.GroupLevel == item.GroupLevel && Greater(other, item, compareByKey))
            break;
    }
    groups.insert(at, &item);
    FPlacedGroups.insert(&item);
    // Only whole keys enter this lookup; groups with other keys are found by the search in
    // FindGroupItem.
    qint64 key = 0;
    if (WholeKey(item.KeyValue(), key))
        FGroupsByKey.emplace(key, &item);
}

void TDimensionHeader::PlaceMember(TDimensionCell &item, TDimensionCell &parent, bool compareByKey)
{
    auto &members = parent.FMembers;
    const int order = compareByKey ? 1 : 0;
    if (parent.FMembersMixed || (!members.empty() && parent.FMemberOrder != order)) {
        // Members placed by both orders: settle the list and place this one where it belongs now.
        SortMembers(members, parent.FMemberOrder, parent.FMembersSorted);
        // Once set, each later member is placed by search and the list is not sorted as a whole
        // again, since no single order describes it.
        parent.FMembersMixed = true;
        const auto at = std::find_if(members.begin(), members.end(),
                                     [&](const TDimensionCell *other) { return Greater(*other, item, compareByKey); });
        members.insert(at, &item);
        return;
    }
    // Appended now, sorted when the list is next read: tables come in any order and a header of
    // many members would otherwise move them all for every insert.
    if (parent.FMembersSorted && !members.empty() && Greater(*members.back(), item, compareByKey))
        parent.FMembersSorted = false;
    // Recorded for the sort that comes later; a member arriving with the other order is noticed by
    // comparing with it.
    parent.FMemberOrder = order;
    members.push_back(&item);
}

// The short way works for a whole key held by one group and needs no Flatten, which matters
// because AddItem calls this while the tree is still being filled.
TDimensionCell *TDimensionHeader::LookUpGroup(const QVariant &value) const
{
    if (value.isNull())
        return nullptr;
    qint64 key = 0;
    if (WholeKey(value, key)) {
        const auto range = FGroupsByKey.equal_range(key);
        if (range.first == range.second)
            return nullptr;
        if (std::next(range.first) == range.second)
            return range.first->second;
    }
    // Text keys and keys shared by several groups end here; the first match in display order wins.
    int index = -1;
    return FindGroupItem(value, index);
}

// `index` is the position in the flat list, or -1 when nothing is found.
TDimensionCell *TDimensionHeader::FindGroupItem(const QVariant &value, int &index) const
{
    index = -1;
    if (value.isNull())
        return nullptr;
    Flatten();
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->GroupLevel > 0 && DimensionKeysEqual(FItems[i]->KeyValue(), value)) {
            index = int(i);
            return FItems[i];
        }
    return nullptr;
}

// "Only items" holds no groups, so there the value is matched against the keys of the items
// themselves.
TDimensionCell *TDimensionHeader::FindItemByGroup(const QVariant &value, int &index) const
{
    if (GetViewLevel() != vlItems)
        return FindGroupItem(value, index);
    index = -1;
    if (value.isNull())
        return nullptr;
    Flatten();
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (DimensionKeysEqual(FItems[i]->KeyValue(), value)) {
            index = int(i);
            return FItems[i];
        }
    return nullptr;
}

// Does nothing unless a cell was added since the last call. It is const but rebuilds the cached
// lists, so two threads must not make the first read at the same time.
void TDimensionHeader::Flatten() const
{
    if (!FDirty)
        return;
    FItems.clear();
    FItems.reserve(FOwned.size());
    FMembersByKey.clear();
    FOtherKeyMembers.clear();
    // Each cell is followed by its members, then by its groups with their subtrees.
    const std::function<void(TDimensionCell &)> place = [this, &place](TDimensionCell &node) {
        SortMembers(node.FMembers, node.FMemberOrder, node.FMembersSorted);
        for (TDimensionCell *member : node.FMembers) {
            FItems.push_back(member);
            const QVariant key = member->KeyValue();
            qint64 whole = 0;
            if (WholeKey(key, whole))
                FMembersByKey.emplace(whole, member);   // the first member of a key wins
            else if (!key.isNull())
                FOtherKeyMembers.push_back(member);
        }
        for (TDimensionCell *group : node.FGroups) {
            FItems.push_back(group);
            place(*group);
        }
    };
    // The root itself is not listed, only what hangs below it.
    place(FRoot);
    // Keys that lie close together (stations, methods, classifications) are looked up by index.
    FDenseMembers.clear();
    if (!FMembersByKey.empty()) {
        qint64 low = FMembersByKey.begin()->first, high = low;
        for (const auto &[key, member] : FMembersByKey) {
            low = std::min(low, key);
            high = std::max(high, key);
        }
        // The index is built only while the gaps stay affordable. Ten members with keys from 1 to
        // 1000 span 999, below 4 * 10 + 1024 = 1064, so an array of 1000 is made; a key of 5000
        // among them would leave the lookup to the map. Unsigned subtraction keeps extreme keys
        // from overflowing.
        if (quint64(high) - quint64(low) < quint64(4 * FMembersByKey.size() + 1024)) {
            FDenseBase = low;
            FDenseMembers.assign(std::size_t(high - low + 1), nullptr);
            for (const auto &[key, member] : FMembersByKey)
                FDenseMembers[std::size_t(key - low)] = member;
        }
    }
    FDirty = false;
}

TDimensionCell *TDimensionHeader::FindMember(const QVariant &key)
{
    Flatten();
    qint64 whole = 0;
    if (WholeKey(key, whole)) {
        // The dense array covers every whole key when it exists, so a miss there is final. With no
        // whole keys at all it is empty and the test below refuses any slot.
        if (!FDenseMembers.empty() || FMembersByKey.empty()) {
            // A key below the base wraps round to a huge number, so one comparison rejects both
            // sides. With base 10 and 5 entries, key 12 gives slot 2, while key 8 is out of range.
            const quint64 slot = quint64(whole) - quint64(FDenseBase);
            return slot < FDenseMembers.size() ? FDenseMembers[slot] : nullptr;
        }
        const auto found = FMembersByKey.find(whole);
        return found == FMembersByKey.end() ? nullptr : found->second;
    }
    if (key.isNull())
        return nullptr;
    for (TDimensionCell *member : FOtherKeyMembers)
        if (DimensionKeysEqual(member->KeyValue(), key))
            return member;
    return nullptr;
}

// Gives the numbers of the member and its groups, innermost first. An invalid key or an unknown
// member leaves the array empty and returns 0.
int TDimensionHeader::GetValueIndexes(const QVariant &keyValue, std::vector<int> &indexArray)
{
    indexArray.clear();
    if (!keyValue.isValid())
        return 0;
    return IndexChain(FindMember(keyValue), indexArray);
}

// Puts the cell directly under the root at the given place, limited to the list's ends: position
// 50 among three members means last. The header owns the cell; the returned pointer is borrowed.
TDimensionCell *TDimensionHeader::InsertMember(std::unique_ptr<TDimensionCell> item, int position)
{
    TDimensionCell *cell = item.get();
    auto &members = FRoot.FMembers;
    members.insert(members.begin() + std::clamp<std::ptrdiff_t>(position, 0, std::ptrdiff_t(members.size())), cell);
    FOwned.push_back(std::move(item));
    FDirty = true;
    return cell;
}

// Numbers are handed out in the order records first use the cells. On a new header, a member of
// group G gets 0 and G gets 1; the next member of G gets 2, and its result is 2, 1. The step limit
// ends a looped chain.
int TDimensionHeader::IndexChain(TDimensionCell *cell, std::vector<int> &indexArray)
{
    indexArray.clear();
    std::size_t steps = 0;
    for (; cell && steps <= FOwned.size(); cell = cell->GroupCell, ++steps) {
        if (cell->KeyIndex == -1)
            cell->KeyIndex = ++KeyCount;
        indexArray.push_back(cell->KeyIndex);
        cell->InUse = true;
    }
    return int(indexArray.size());
}

bool TDimensionHeader::Visible(const TDimensionCell &cell) const
{
    // A given OnCellValid decides alone; neither use by records nor the view level is then looked
    // at.
    if (OnCellValid)
        return OnCellValid(cell);
    // A cell without a number was not reached by any key, so it has nothing to show.
    if (cell.KeyIndex == -1)
        return false;
    switch (GetViewLevel()) {
    case vlItems:
        return cell.GroupLevel == 0;
    case vlGroups:
        return cell.GroupLevel > 0;
    default:
        return true;
    }
}

void TDimensionHeader::First(int &index) const
{
    index = -1;
    Next(index);
}

// Stops at the next visible cell or at Count(), so a loop runs while the index is below Count().
// First starts at -1 to let position 0 be tested too.
void TDimensionHeader::Next(int &index) const
{
    const int count = Count();
    do
        ++index;
    while (index < count && !Visible(*FItems[std::size_t(index)]));
}

// The plain header takes no key from any record: the empty variant makes GetValueIndexes return 0.
// Derived headers override the calls for the records they know.
QVariant TDimensionHeader::GetSaleKeyValue(const TProduct &, const TTicket &, int) { return {}; }
QVariant TDimensionHeader::GetFinKeyValue(const TPayment &, const TTicket &, int) { return {}; }
QVariant TDimensionHeader::GetCheckKeyValue(const TCheckRecord &, int) { return {}; }
QVariant TDimensionHeader::GetPerconnelKeyValue(const TCheckRecord &, int) { return {}; }
QVariant TDimensionHeader::GetStockKeyValue(const TStockTicket &, int) { return {}; }
QVariant TDimensionHeader::GetEntranceKeyValue(const TEntranceAction &, int) { return {}; }
QVariant TDimensionHeader::GetCheckExKeyValue(const TCheckRecordEx &, int) { return {}; }

// Replaces each [name] by its text: with City as "Rome", "Sales in [City]" becomes "Sales in
// Rome". A name without a text disappears with its brackets.
QString TDimensionHeader::FormatTitle(const QString &formatStr, const TFieldText &fieldText)
{
    QString title;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = formatStr.indexOf(u'[', from);
        if (open < 0)
            break;
        const qsizetype close = formatStr.indexOf(u']', open + 1);
        // A bracket that is never closed is ordinary text; the rest of the string is copied as it
        // stands after the loop.
        if (close < 0)
            break;
        title += QStringView(formatStr).mid(from, open - from);
        if (const std::optional<QString> text = fieldText(formatStr.mid(open + 1, close - open - 1)))
            title += *text;
        from = close + 1;
    }
    title += QStringView(formatStr).mid(from);
    return title;
}

QString TDimensionHeader::FormatTitle(const QString &formatStr, TTable &itemTable)
{
    return FormatTitle(formatStr, [&itemTable](const QString &name) -> std::optional<QString> {
        const TField *field = itemTable.FindField(name);
        if (!field)
            return std::nullopt;
        return field->AsString();
    });
}

// ---- the classes by number ----

namespace DimensionHeaderDetail {

// Created on the first call, so classes can be registered during static initialisation whatever
// the order of the units.
std::map<int, const TDimensionClass *> &DimensionClasses()
{
    static std::map<int, const TDimensionClass *> classes;
    return classes;
}

} // namespace DimensionHeaderDetail

// Keeps the address only, so the class object has to live as long as lookups are made. Registering
// a number again replaces the earlier class.
void RegisterDimensionClass(int number, const TDimensionClass &dimensionClass)
{
    DimensionClasses()[number] = &dimensionClass;
}

const TDimensionClass *FindDimensionClass(int number)
{
    const auto found = DimensionClasses().find(number);
    return found == DimensionClasses().end() ? nullptr : found->second;
}

// The first line with the key wins, ignoring case and spaces around the name; no match gives an
// empty string. Only the first '=' divides the line, so "Title = A=B" yields "A=B".
QString ReportsTitleTemplate(const QString &key)
{
    for (const QString &line : DravikSettings().ReportsIniData) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && QStringView(line).left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1).trimmed();
    }
    return {};
}
