/*
 * Feeds the promotion grids in up to three levels: details from a borrowed list, then the products
 * or main lines of the focused detail, then the alternatives of the focused main line. Lists,
 * filters and reloads pass downwards, while a lower level finds its content by asking the upper
 * one for its focused record, so a level settles its own rows and focus before it reloads those
 * below. Single changes repaint or remove one row; bulk changes end in one reload. Two smaller
 * models show the detail kinds and one promotion's details of a chosen kind.
 */
#include "promotions/model/PromoSources.h"

#include "promotions/model/PromoDetails.h"
#include "promotions/model/PromoFilters.h"
#include "promotions/model/PromoList.h"
#include "products/ProductsList.h"

#include <QColor>

namespace {

// The address that identifies a row, null for an empty item. RecordOf compares it as an untyped
// pointer, so callers must pass the object through the same pointer type that TPromoGridItem
// holds.
const void *ObjectOf(const TPromoGridItem &item)
{
    if (item.Detail)
        return item.Detail;
    if (item.GroupProduct)
        return item.GroupProduct;
    return item.Line;
}

} // namespace

// --- one list of details --------------------------------------------------------------------------

TPromoDetailDataSource::TPromoDetailDataSource(QObject *parent) : TqGridModel(parent) {}

TPromoDetailDataSource::~TPromoDetailDataSource() = default;

void TPromoDetailDataSource::SetList(const std::vector<TPromoDetail *> *list)
{
    FList = list;
    // Lower levels take the list without reloading; the reload of the top level below then runs
    // down the chain once, instead of once per level.
    for (TPromoDetailDataSource *lower : FLower)
        lower->SetList(list);
    if (!FUpper)
        Reload();
}

void TPromoDetailDataSource::SetFilter(TPromoProductFilter *filter)
{
    // Only stores the filter here and below. Rows already prepared stay as they are until the next
    // reload.
    FFilter = filter;
    for (TPromoDetailDataSource *lower : FLower)
        lower->SetFilter(filter);
}

Qt::ItemFlags TPromoDetailDataSource::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = TqGridModel::flags(index);
    // Editing and ticking both need an editable source, an EditableTag callback and its consent
    // for the column's tag; without the callback every cell is read-only.
    if (index.isValid() && !(Editable() && EditableTag && EditableTag(GetItemHandle(index.column()))))
        result &= ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    return result;
}

QVariant TPromoDetailDataSource::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DisplayRole && CellText && index.isValid()) {
        const QVariant text = CellText(RecordOfRow(index.row()), GetItemHandle(index.column()));
        if (!text.isNull())
            return text;
    }
    if (role != Qt::ForegroundRole || !index.isValid())
        return TqGridModel::data(index, role);
    const TPromoGridItem item = GetItem(RecordOfRow(index.row()));
    // A row without a product gives null; the cast below then fails too and the usual colour
    // applies.
    const TProductInfo *product = item.Line ? item.Line->FanObject
                                  : item.GroupProduct ? item.GroupProduct->ProductInfo
                                  : item.Detail ? item.Detail->FanObject : nullptr;
    if (dynamic_cast<const TNotValidProduct *>(product))
        return QColor(Qt::red);
    return TqGridModel::data(index, role);
}

void TPromoDetailDataSource::GridSetValue(int record, int tag, const QVariant &value)
{
    // The value is not stored here: without a handler the input is dropped, and a handler that
    // changes the object has to report it through DataChanged to repaint the row.
    if (OnSetValue)
        OnSetValue(record, tag, value);
}

int TPromoDetailDataSource::GetRecordCount() const
{
    return FList ? int(FList->size()) : 0;
}

TPromoGridItem TPromoDetailDataSource::GetItem(int record) const
{
    if (record < 0 || record >= GetRecordCount())
        return {};
    return {.Detail = (*FList)[std::size_t(record)]};
}

QVariant TPromoDetailDataSource::GetValue(int record, int tag) const
{
    const TPromoGridItem item = GetItem(record);
    return item.Detail ? item.Detail->GetValue(tag) : QVariant();
}

int TPromoDetailDataSource::RecordOf(const void *object) const
{
    // Needed because ObjectOf gives null for an empty item, which a null argument would otherwise
    // match.
    if (!object)
        return -1;
    for (int record = 0, count = GetRecordCount(); record < count; ++record)
        if (ObjectOf(GetItem(record)) == object)
            return record;
    return -1;
}

void TPromoDetailDataSource::EndUpdate()
{
    // Updates nest: after two BeginUpdate calls the first EndUpdate only lowers the count to 1 and
    // the second reloads. A surplus call finds 0 and does nothing.
    if (FUpdates > 0 && --FUpdates == 0)
        Reload();
}

void TPromoDetailDataSource::Reload()
{
    // Focus is dropped first because record numbers may mean other objects after the reset. The
    // levels below reload last and, finding no focused record above, come up empty until
    // SetFocusedRecord is called again.
    FFocused = -1;
    ResetRows();
    for (TPromoDetailDataSource *lower : FLower)
        lower->Reload();
}

void TPromoDetailDataSource::DataChanged(const void *object)
{
    // EndUpdate reads everything again, so a single repaint would be wasted, and the list may be
    // half filled at this point.
    if (FUpdates > 0)
        return;
    const int record = RecordOf(object);
    if (record < 0)
        return;
    RefreshRecordRow(record);
    // Its sub-items may have changed with it.
    if (record == FFocused)
        for (TPromoDetailDataSource *lower : FLower)
            lower->Reload();
}

void TPromoDetailDataSource::ObjectRemoving(const void *object)
{
    // One removal at a time: a second object announced before ObjectRemoved is ignored.
    if (FUpdates > 0 || FRemoving)
        return;
    const int record = RecordOf(object);
    if (record < 0)
        return;
    // Set only once the row is found, so ObjectRemoved does nothing for an object this level does
    // not show. The row is announced while the object is still in the list, since its record can't
    // be looked up afterwards.
    FRemoving = true;
    BeginRemoveRecordRow(record);
    // Keeps the focus on the same object once the records move up: with record 4 focused, removing
    // record 1 makes it 3.
    if (record < FFocused)
        --FFocused;
    else if (record == FFocused)
        FFocused = -2;   // the focused row goes: the levels below empty once it is out
}

void TPromoDetailDataSource::ObjectRemoved()
{
    if (!FRemoving)
        return;
    FRemoving = false;
    EndRemoveRecordRow();
    // The lower levels reload only now, when the object has left the list and the focus is back to
    // -1, so they can't read sub-items of the removed detail.
    if (FFocused == -2) {
        FFocused = -1;
        for (TPromoDetailDataSource *lower : FLower)
            lower->Reload();
    }
}

void TPromoDetailDataSource::SetFocusedRecord(int record)
{
    // A record out of range counts as no focus. Setting the record that already has it returns
    // early, which keeps the rows and focus of the levels below.
    if (record < 0 || record >= GetRecordCount())
        record = -1;
    if (record == FFocused)
        return;
    FFocused = record;
    for (TPromoDetailDataSource *lower : FLower)
        lower->Reload();
}

// --- the master-detail levels ---------------------------------------------------------------------

bool TqMasterDataSource::HasChildren(int record) const
{
    const TPromoGridItem item = GetItem(record);
    // Counts the sub-items without the product filter, so a row can have children while the second
    // level shows none of them.
    if (const auto *group = dynamic_cast<const TGroupDiscount *>(item.Detail))
        return !group->FSubitems.empty();
    if (const auto *set = dynamic_cast<const TPromoDetailSet *>(item.Detail))
        return !set->FSubitems.empty();
    return false;
}

TqDetailDataSource::TqDetailDataSource(TqMasterDataSource *master, QObject *parent) : TPromoDetailDataSource(parent)
{
    FUpper = master;
    // Registers with the master so that its reloads and focus changes arrive here. Both sides keep
    // plain pointers, so neither may be used once the other is destroyed.
    master->AddLower(this);
}

TPromoDetail *TqDetailDataSource::MasterDetail() const
{
    // With no focus the record is -1, for which GetItem gives an empty item, so the result is
    // null.
    return FUpper->GetItem(FUpper->FocusedRecord()).Detail;
}

// Takes a snapshot of the sub-items that pass the filter, so a record is not an index into
// FSubitems: of lines A, B, C with B refused, record 1 is C. A null master, or a detail of another
// kind, leaves no rows. The rows point to objects the detail owns and must be prepared again when
// those go.
void TqDetailDataSource::PrepareRows()
{
    FRows.clear();
    TPromoDetail *master = MasterDetail();
    if (auto *group = dynamic_cast<TGroupDiscount *>(master)) {
        for (const auto &product : group->FSubitems)
            if (!FFilter || FFilter->Accept(*product))
                FRows.push_back({.GroupProduct = product.get()});
    } else if (auto *set = dynamic_cast<TPromoDetailSet *>(master)) {
        for (const auto &line : set->FSubitems)
            if (!FFilter || FFilter->Accept(*line))
                FRows.push_back({.Line = line.get()});
    }
}

int TqDetailDataSource::GetRecordCount() const
{
    return int(FRows.size());
}

TPromoGridItem TqDetailDataSource::GetItem(int record) const
{
    return record >= 0 && record < int(FRows.size()) ? FRows[std::size_t(record)] : TPromoGridItem{};
}

QVariant TqDetailDataSource::GetValue(int record, int tag) const
{
    const TPromoGridItem item = GetItem(record);
    if (item.GroupProduct)
        return item.GroupProduct->GetValue(tag);
    return item.Line ? item.Line->GetValue(tag) : QVariant();
}

bool TqDetailDataSource::HasChildren(int record) const
{
    const TPromoGridItem item = GetItem(record);
    // Products of a group discount have no line and so never have children.
    return item.Line && !item.Line->FAlternative.empty();
}

TqSubDetailDataSource::TqSubDetailDataSource(TqDetailDataSource *detail, QObject *parent) : TPromoDetailDataSource(parent)
{
    FUpper = detail;
    detail->AddLower(this);
}

TPromoSetItem *TqSubDetailDataSource::MainLine() const
{
    return FUpper->GetItem(FUpper->FocusedRecord()).Line;
}

// Read from the main line at each call, with no snapshot and no filter: all alternatives of a
// shown main line appear.
int TqSubDetailDataSource::GetRecordCount() const
{
    const TPromoSetItem *main = MainLine();
    return main ? int(main->FAlternative.size()) : 0;
}

TPromoGridItem TqSubDetailDataSource::GetItem(int record) const
{
    // This check also covers a missing main line, whose count is 0, so MainLine() is not null
    // below.
    if (record < 0 || record >= GetRecordCount())
        return {};
    return {.Line = MainLine()->FAlternative[std::size_t(record)].get()};
}

QVariant TqSubDetailDataSource::GetValue(int record, int tag) const
{
    const TPromoGridItem item = GetItem(record);
    return item.Line ? item.Line->GetValue(tag) : QVariant();
}

// --- kinds and the details of one promotion -------------------------------------------------------

TPromotionTypeDatasource::TPromotionTypeDatasource(TPromoList *list, std::function<QString(int)> nameOf, QObject *owner)
    : TqGridModel(owner), FPromotionTypeNameProviderMethod(std::move(nameOf)), FPromoList(list)
{
}

int TPromotionTypeDatasource::GridRecordCount() const
{
    return PromoTypeCount;
}

QVariant TPromotionTypeDatasource::GridValue(int record, int itemHandle) const
{
    // The record number is the kind number handed to the callback.
    if (itemHandle != 0 || !FPromotionTypeNameProviderMethod)
        return {};
    return FPromotionTypeNameProviderMethod(record);
}

bool TPromotionTypeDatasource::HasChildren(int record) const
{
    // The range check comes first because SharedList does not check its index. The shared lists
    // hold only details that pass the product filter, so a kind can lose its children when the
    // filter changes.
    return FPromoList && record >= 0 && record < PromoTypeCount && !FPromoList->SharedList(record).empty();
}

TPromotionDetailSelectionDataSource::TPromotionDetailSelectionDataSource(TPromo *promotion, QObject *parent)
    : TqGridModel(parent), FPromotion(promotion)
{
}

void TPromotionDetailSelectionDataSource::SetMasterRecordIndex(int kind)
{
    // The rows are swapped inside the reset so that views don't read a half-changed list. They are
    // a copy taken for this kind: details added to the promotion later appear only after another
    // call. No promotion, or a kind out of range such as -1, gives an empty list.
    ResetRows([&] {
        FRows = FPromotion && kind >= 0 && kind < PromoTypeCount ? FPromotion->DetailsOf(kind)
                                                                 : std::vector<TPromoDetail *>();
    });
}

TPromoDetail *TPromotionDetailSelectionDataSource::GetItem(int record) const
{
    return record >= 0 && record < int(FRows.size()) ? FRows[std::size_t(record)] : nullptr;
}

QVariant TPromotionDetailSelectionDataSource::GridValue(int record, int itemHandle) const
{
    const TPromoDetail *detail = GetItem(record);
    if (!detail)
        return {};
    if (itemHandle == 0)
        return detail->ID;
    if (itemHandle == 1)
        return detail->GetName();
    return {};
}
