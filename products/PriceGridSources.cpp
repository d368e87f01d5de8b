/*
 * Feeds the price grids: what a product or group cell shows for the chosen concepts and business
 * units, and what is stored when it is edited. Item handles carry the column's meaning;
 * GetObjectValue and SetObjectValue split them by range into location prices, concept prices and
 * plain columns. Reads fold the answers of several concepts or units into one cell value and a
 * style. Writes change the records in memory first, save them as a change, and put the old values
 * back when saving fails. The group source keeps no units of its own and goes through the product
 * source.
 */
#include "products/PriceGridSources.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "core/MoneyHelpers.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "foundation/qGridModel.h"
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "products/dmConceptsU.h"
#include "platform/os/Exception.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace PriceGridSourcesDetail {

// Keeps the Money type inside the variant, which CombineCellValues and the value<Money>() calls
// below rely on.
QVariant MoneyVariant(Money amount)
{
    return QVariant::fromValue(amount);
}

// The price of a level over the concepts, and its kind (see TProductDataSource::ConceptPrice).
QVariant PriceOverConcepts(const TProductInfo &product, int level, const std::vector<int> &concepts, int &kind)
{
    // Starts from the product's own price, which stays the answer when no concept is chosen or no
    // concept prices are loaded for the product.
    kind = pcsOwnPrice;
    const Money own = product.GetPrice(level);
    TConceptPriceProduct *prices = concepts.empty() ? nullptr : DmConcepts()->LoadConceptPrices(product.PLU());
    if (!prices)
        return MoneyVariant(own);
    std::optional<Money> first;
    // A concept without a price for this level counts with the product's own price. With an own
    // price of 5.00, concept 1 at 4.50 and concept 2 unset, 4.50 meets 5.00: the kind becomes
    // pcsConceptsDiffer and the value stays empty.
    for (const int conceptId : concepts) {
        Money price = own;
        if (const TConceptPrice *conceptPrice = prices->FindConcept(conceptId); conceptPrice && !conceptPrice->Price(level).IsZero()) {
            price = conceptPrice->Price(level);
            kind = pcsConceptPrice;
        }
        if (!first) {
            first = price;
        } else if (price != *first) {
            kind = pcsConceptsDiffer;
            return {};
        }
    }
    // There is a first price here, because an empty concept list has already returned above.
    return MoneyVariant(*first);
}

// The level and tag of a location column.
struct TLocationItem {
    int Level, Tag;
};
TLocationItem LocationItem(int itemHandle)
{
    // A handle is ten times the level plus the tag, so 32 means level 3, tag 2.
    // GetDetailRecordStyle builds its handle the same way, and tags must therefore stay below 10.
    return {itemHandle / 10, itemHandle % 10};
}

bool IsRecordFlag(TLocationItem item)
{
    return item.Tag == lptRounded || item.Tag == lptReset;
}

TLocationPricesSearchProperties SearchFor(const TLocationPricesSearchProperties &properties, int level)
{
    // A search object of the base type is built on purpose of the call: setting its concept
    // doesn't reach the grid source, as SetConceptId of TLocationPricesSourceProperties does.
    TLocationPricesSearchProperties search;
    search.SetConceptId(properties.ConceptId());
    search.BusinessUnitId = properties.BusinessUnitId;
    search.Day = properties.Day;
    search.PriceLevel = level;
    return search;
}

// Rounded and reset belong to the whole record: the record of the day or an earlier reset, else
// the latest record that sets any level.
TLocationConceptBunitDatePrices *FindFlagsRecord(TLocationProductList &list, int objectId, const TLocationPricesSearchProperties &properties)
{
    TLocationConceptBunitDatePrices *found = list.FindPrices(objectId, SearchFor(properties, 0), false);
    for (int level = 1; !found && level <= PriceLevelCount; ++level)
        if (TLocationConceptBunitDatePrices *record = list.FindPrices(objectId, SearchFor(properties, level), false);
            record && (!found || record->Day() > found->Day()))
            found = record;
    return found;
}

TLocationConceptBunitDatePrices *FindCellRecord(TLocationProductList &list, int objectId, const TLocationPricesSearchProperties &properties,
                                                TLocationItem item)
{
    return IsRecordFlag(item) ? FindFlagsRecord(list, objectId, properties) : list.FindPrices(objectId, SearchFor(properties, item.Level), false);
}

// A product's cell for one business unit's properties.
QVariant ProductCell(const TProductInfo &product, const TLocationPricesSearchProperties &properties, TLocationItem item, int &style)
{
    TLocationConceptBunitDatePrices *record = FindCellRecord(LocationProductList(), product.PLU(), properties, item);
    // A product record of the asked day wins outright. An older one gives way only to a group
    // record that is strictly newer: asked for day 110, a product record of day 100 loses to a
    // group record of day 105 but keeps its place against one of day 100.
    if (!record || record->Day() < properties.Day) {
        TLocationConceptBunitDatePrices *group = FindCellRecord(LocationGroupList(), product.Group, properties, item);
        if (group && (!record || group->Day() > record->Day()))
            record = group;
    }
    int kind = pcsOwnPrice;
    QVariant defaultPrice = PriceOverConcepts(product, item.Level, {properties.ConceptId()}, kind);
    // A product price of 0 with no concept price behind it counts as no price, so the cell is
    // blank instead of showing 0.
    if (defaultPrice.isValid() && defaultPrice.value<Money>().IsZero() && kind == pcsOwnPrice)
        defaultPrice = QVariant();
    style = kind;
    // Without a record the price in force is the default price, so both price columns show it,
    // while percent and the two flags are blank.
    if (!record)
        return item.Tag == lptDefaultPrice || item.Tag == lptNewPrice ? defaultPrice : QVariant();
    // The flags and the default price don't depend on whether the level is set, so they are
    // answered before that test. Their style remains that of the default price.
    switch (item.Tag) {
    case lptRounded:
        return record->Rounded;
    case lptReset:
        return record->Reseted;
    case lptDefaultPrice:
        return defaultPrice;
    case lptPercent:
    case lptNewPrice:
        break;
    default:
        return {};
    }
    // A reset record, or one that doesn't set this level, changes nothing for it: the new price
    // falls back to the default price and the percentage is blank.
    if (record->Reseted || !record->LevelIsSet(item.Level))
        return item.Tag == lptNewPrice ? defaultPrice : QVariant();
    const Money value = record->Value(item.Level).value_or(Money());
    // A group record holds either a fixed price or a percentage. A fixed price fills only the new
    // price column, rounded when the record says so. A percentage is applied to the product's
    // concept price, and the percent column shows the effective percentage that the call hands
    // back, not the one entered for the group.
    if (record->IsGroup) {
        style = pcsGroupRecord;
        if (record->LevelHoldsPrice(item.Level))
            return item.Tag == lptNewPrice ? MoneyVariant(record->Rounded ? RoundPriceTo5(value) : value) : QVariant();
        const Money base = LocationPriceProvider()->GetConceptPrice(product, item.Level, properties.ConceptId());
        Money effective;
        const Money price = record->NewPriceFromPercent(value, base, &effective);
        return MoneyVariant(item.Tag == lptNewPrice ? price : effective);
    }
    // The style tells a price set for exactly the asked day from one carried over from an earlier
    // day.
    style = record->Day() == properties.Day ? pcsProductRecordOfDay : pcsProductRecordBefore;
    if (item.Tag == lptNewPrice)
        return MoneyVariant(value);
    // A percentage needs a price to be measured against, so without a default price the cell is
    // blank.
    if (!defaultPrice.isValid())
        return {};
    const std::optional<Money> percent = record->DiscountPercent(item.Level);
    return percent ? MoneyVariant(*percent) : QVariant();
}

// Shows only what the group's own record holds. A group has no price to fall back on, so a default
// price column is blank, and so are levels that are unset or reset.
QVariant GroupCell(int groupId, const TLocationPricesSearchProperties &properties, TLocationItem item)
{
    const TLocationConceptBunitDatePrices *record = FindCellRecord(LocationGroupList(), groupId, properties, item);
    if (!record)
        return {};
    switch (item.Tag) {
    case lptRounded:
        return record->Rounded;
    case lptReset:
        return record->Reseted;
    case lptPercent:
    case lptNewPrice: {
        if (record->Reseted || !record->LevelIsSet(item.Level))
            return {};
        const std::optional<Money> value = item.Tag == lptPercent ? record->DiscountPercent(item.Level) : record->GroupPrice(item.Level);
        return value ? MoneyVariant(*value) : QVariant();
    }
    default:
        return {};
    }
}

// Writes one cell into a record (not saved yet).
void ApplyCell(TLocationConceptBunitDatePrices &record, TLocationItem item, const QVariant &value, bool asProduct)
{
    const std::optional<Money> amount = TqCells::MoneyValue(value);
    // An empty cell takes the price away; anything else that is no amount is refused, not taken as empty.
    if (!amount && (item.Tag == lptPercent || item.Tag == lptNewPrice) && !value.isNull()
        && !value.toString().trimmed().isEmpty())
        throw Exception(QStringLiteral("\"%1\" is not an amount.").arg(value.toString()));
    switch (item.Tag) {
    case lptRounded:
        record.SetRounded(value.toBool());
        break;
    case lptReset:
        record.SetReseted(value.toBool());
        break;
    case lptPercent:
        // An emptied group cell clears the level. For a product the empty amount is handed on to
        // the record's setter instead, and the same split applies to the new price below.
        if (!amount && !asProduct)
            record.ClearLevel(item.Level);
        else
            record.SetPercent(item.Level, amount);
        break;
    case lptNewPrice:
        if (!amount && !asProduct)
            record.ClearLevel(item.Level);
        else if (record.IsGroup)
            record.SetGroupPrice(item.Level, amount);
        else
            record.SetPrice(item.Level, amount);
        break;
    default:
        return;
    }
    // ProductCell reads a record marked as a group's in a different way, so a write through a
    // product cell leaves the mark off.
    if (asProduct)
        record.IsGroup = false;
}

// The default price is worked out when shown and has no place in a record; StoreCells passes over
// cells with such a tag.
bool IsStoredTag(int tag)
{
    return tag == lptRounded || tag == lptPercent || tag == lptNewPrice || tag == lptReset;
}

// The records one change writes at most: a change keeps every row's record before and after until
// it is written, so a change over a whole shop's rows goes in blocks of this many, each written
// whole or not at all.
constexpr size_t RecordsPerChange = 1000;

// A record the cells touch, what it was, and whose it is (for naming it when it is refused).
struct TTouchedRecord {
    // Before must be taken ahead of the first cell applied to the record, since putting back
    // relies on it.
    TLocationConceptBunitDatePrices *Record;
    TLocationConceptBunitDatePrices::TState Before;
    int BusinessUnitId;
    TPriceCellTarget Target;
};

Exception NamedFailure(const TTouchedRecord &touched, const std::exception &error)
{
    const TPosList *stations = DravikData() ? DravikData()->PosStations() : nullptr;
    const TBusinessUnit *found = stations ? stations->FindBusiness(touched.BusinessUnitId) : nullptr;
    const QString unit = found ? found->Name : QString();
    const QString what = touched.Target.Group ? Translate(QStringLiteral("group %1")) : Translate(QStringLiteral("product %1"));
    // The three texts are filled in by one arg call, so a percent sign with a digit inside a unit
    // name or an error text isn't taken for a placeholder.
    return Exception(Translate(QStringLiteral("business unit %1 (%2), %3: %4"))
                         .arg(touched.BusinessUnitId)
                         .arg(unit, what.arg(touched.Target.ObjectId), QString::fromUtf8(error.what())));
}

} // namespace PriceGridSourcesDetail

using namespace PriceGridSourcesDetail;

// Folds one more value into a cell that stands for several units. Empty values don't count: 2.00,
// empty and 2.00 give 2.00. With 2.00 and 2.50 the result is the text "<...>", and it stays so,
// because a further amount differs from it in type.
QVariant CombineCellValues(const QVariant &sofar, const QVariant &next)
{
    if (!next.isValid() || next.isNull())
        return sofar;
    if (!sofar.isValid() || sofar.isNull())
        return next;
    if (sofar.metaType() != next.metaType())
        return QStringLiteral("<...>");
    if (sofar.metaType() == QMetaType::fromType<Money>())
        return sofar.value<Money>() == next.value<Money>() ? sofar : QVariant(QStringLiteral("<...>"));
    return sofar == next ? sofar : QVariant(QStringLiteral("<...>"));
}

// ---- concept prices ------------------------------------------------------------------------------

TProductDataSource::TProductDataSource(TProductsList *list, QObject *parent)
    : TqMasterDetailDataSource(list ? list : ProductsList(), parent)
{
}

void TProductDataSource::SetSelectedConcepts(const QList<int> &conceptIds)
{
    // Sorted and without duplicates, the same choice compares equal whatever order it came in: 3,
    // 1, 3 becomes 1, 3.
    std::vector<int> selected(conceptIds.begin(), conceptIds.end());
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    // The same concepts again (another business unit of theirs) keep the rows as they are.
    if (selected == FSelected)
        return;
    FSelected = std::move(selected);
    Reload();
}

QVariant TProductDataSource::ConceptPrice(const TProductInfo &product, int level, int &kind) const
{
    return PriceOverConcepts(product, level, FSelected, kind);
}

bool TProductDataSource::HasDifferentPrice(const TProductInfo &product) const
{
    for (int level = 1; level <= PriceLevelCount; ++level) {
        int kind = 0;
        const QVariant price = ConceptPrice(product, level, kind);
        // An empty price means that the chosen concepts disagree, so at least one of them differs
        // from the product's own price.
        if (!price.isValid() || price.value<Money>() != product.GetPrice(level))
            return true;
    }
    return false;
}

// Runs the price calculation only for the kind it reports, so the style can't drift from the value
// shown in the cell.
int TProductDataSource::GetDetailRecordStyle(int recordHandle, int level) const
{
    const auto *product = dynamic_cast<const TProductInfo *>(GetObjectByRecordHandle(recordHandle));
    if (!product)
        return pcsNone;
    int kind = pcsNone;
    ConceptPrice(*product, level, kind);
    return kind;
}

bool TProductDataSource::IsDetailOfMaster(TqObject *master, TqObject *detail) const
{
    const auto *product = dynamic_cast<const TProductInfo *>(detail);
    return master && product && product->Group == master->ID();
}

QVariant TProductDataSource::GetObjectValue(TqObject *object, int itemHandle) const
{
    const auto *product = dynamic_cast<const TProductInfo *>(object);
    if (product && itemHandle >= CONCEPT_PRICE_ITEM && itemHandle < CONCEPT_PRICE_DIFFERS_ITEM) {
        // Concept columns come in pairs per level, the stored price and then the price without
        // VAT. Offset 5 gives 5 / 2 + 1 = level 3, and being odd it is the one without VAT.
        const int level = (itemHandle - CONCEPT_PRICE_ITEM) / 2 + 1;
        int kind = 0;
        const QVariant price = ConceptPrice(*product, level, kind);
        // An empty price is passed on as it is; converted to Money it would appear as 0.
        if ((itemHandle - CONCEPT_PRICE_ITEM) % 2 == 1 && price.isValid())
            return MoneyVariant(PriceWithoutVAT(product->VatID, price.value<Money>()));
        return price;
    }
    if (product && itemHandle == CONCEPT_PRICE_DIFFERS_ITEM)
        return HasDifferentPrice(*product);
    return TqMasterDetailDataSource::GetObjectValue(object, itemHandle);
}

void TProductDataSource::SetObjectValue(TqObject *object, int itemHandle, const QVariant &value)
{
    const auto *product = dynamic_cast<const TProductInfo *>(object);
    if (!product || itemHandle < CONCEPT_PRICE_ITEM || itemHandle >= CONCEPT_PRICE_DIFFERS_ITEM) {
        TqMasterDetailDataSource::SetObjectValue(object, itemHandle, value);
        return;
    }
    const int level = (itemHandle - CONCEPT_PRICE_ITEM) / 2 + 1;
    // A cell without an amount becomes 0, which PriceOverConcepts reads as no concept price, so
    // the product's own price shows again.
    Money price = TqCells::MoneyValue(value).value_or(Money());
    // Prices are stored with VAT, so an entry in the column without VAT is converted first.
    if ((itemHandle - CONCEPT_PRICE_ITEM) % 2 == 1)
        price = PriceWithVAT(product->VatID, price);
    DmConcepts()->LoadConceptPriceTable();
    // The price of every chosen concept is one change.
    QList<const TConceptPrice *> entries;
    // The pointers are used after the loop, for saving and for putting back, so entries must not
    // move while further concepts are added.
    std::vector<std::pair<TConceptPrice *, Money>> before;
    for (const int conceptId : FSelected) {
        TConceptPrice &entry = ConceptPriceProductList().Ensure(product->PLU()).EnsureConcept(conceptId);
        before.emplace_back(&entry, entry.Price(level));
        entry.SetPrice(level, price);
        entries << &entry;
    }
    try {
        DmConcepts()->SaveConceptPrices(entries, level);
    } catch (const std::exception &error) {
        // The entries were changed before saving, so the old prices go back and the grid doesn't
        // show what wasn't stored.
        for (const auto &[entry, was] : before)
            entry->SetPrice(level, was);
        ReportSaveFailure(error);
    }
}

// Ends the failure here with a log entry and a message box; nothing is thrown on to the grid.
void TProductDataSource::ReportSaveFailure(const std::exception &error)
{
    const QString text = Translate(QStringLiteral("Can not save record. Reason: ")) + QString::fromUtf8(error.what());
    Logger()->LogError(text);
    MessageBoxes::ShowError(text, MessageBoxes::OkButton);
}

// ---- groups --------------------------------------------------------------------------------------

bool TProductGroupFilter::Accept(TqObject *object)
{
    const auto *group = dynamic_cast<const TCustomGroupData *>(object);
    if (!group || !group->SaleProduct)
        return false;
    // Collecting the groups runs over the whole filtered product list, so it is done once and kept
    // for the following rows. A group passes when at least one filtered product belongs to it.
    if (!FGroupsKnown) {
        FGroups.clear();
        const int count = FProducts.FilteredRecordCount();
        for (int i = 0; i < count; ++i)
            if (const auto *product = dynamic_cast<const TProductInfo *>(FProducts.GetObject(i)))
                FGroups.insert(product->Group);
        FGroupsKnown = true;
    }
    return FGroups.contains(group->ID());
}

TProductGroupDataSource::TProductGroupDataSource(TProductDataSource &products, TGroupsList *groups, QObject *parent)
    : TqMasterDetailDataSource(groups ? groups : GroupsList(), parent),
      FProducts(products),
      FGroupFilter(std::make_unique<TProductGroupFilter>(products))
{
    SetFilter(FGroupFilter.get());
}

TProductGroupDataSource::~TProductGroupDataSource()
{
    // The filter is a member and is destroyed before the base class, so it is detached while it
    // still exists.
    SetFilter(nullptr);
}

void TProductGroupDataSource::RenewGroups()
{
    // Renewing comes first, because the refresh asks the filter again and would otherwise go by
    // the groups collected earlier.
    FGroupFilter->Renew();
    RefreshFilter();
}

// ---- location prices -----------------------------------------------------------------------------

void TLocationPricesSourceProperties::SetConceptId(int conceptId)
{
    TLocationPricesSearchProperties::SetConceptId(conceptId);
    // The source's selection becomes this one concept, replacing what was selected, so its concept
    // columns follow the unit set last.
    if (FSource)
        FSource->SetSelectedConcepts({conceptId});
}

TLocationPricesSourceProperties &TProductRaiseDiscountSource::AddBusinessUnit(int businessUnitId, int conceptId, const QDate &day)
{
    // A unit that is already there is returned as it stands; the concept and day passed in are
    // then not used.
    for (const std::unique_ptr<TLocationPricesSourceProperties> &properties : FProperties)
        if (properties->BusinessUnitId == businessUnitId)
            return *properties;
    auto properties = std::make_unique<TLocationPricesSourceProperties>(this);
    properties->BusinessUnitId = businessUnitId;
    properties->Day = int(DateToDayNumber(day));
    properties->SetConceptId(conceptId);
    FProperties.push_back(std::move(properties));
    // The list holds pointers, so the reference stays valid when more units are added.
    return *FProperties.back();
}

QVariant TProductRaiseDiscountSource::CellValue(const TProductInfo &product, int itemHandle, int *style) const
{
    QVariant value;
    int combinedStyle = pcsNone;
    for (const std::unique_ptr<TLocationPricesSourceProperties> &properties : FProperties) {
        int cellStyle = pcsNone;
        value = CombineCellValues(value, ProductCell(product, *properties, LocationItem(itemHandle), cellStyle));
        // The highest style of the units wins, so the numeric order of the pcs values is also
        // their rank. With no units the value is empty and the style is pcsNone.
        combinedStyle = std::max(combinedStyle, cellStyle);
    }
    if (style)
        *style = combinedStyle;
    return value;
}

QVariant TProductRaiseDiscountSource::GroupCellValue(int groupId, int itemHandle) const
{
    QVariant value;
    for (const std::unique_ptr<TLocationPricesSourceProperties> &properties : FProperties)
        value = CombineCellValues(value, GroupCell(groupId, *properties, LocationItem(itemHandle)));
    return value;
}

// Meant for edits in the grid: failures end in a message box. StoreProductCell does the same write
// but throws, for callers that handle the failure themselves; the group pair works alike.
void TProductRaiseDiscountSource::WriteProductCell(const TProductInfo &product, int itemHandle, const QVariant &value)
{
    try {
        StoreProductCell(product, itemHandle, value);
    } catch (const std::exception &error) {
        ReportSaveFailure(error);
    }
}

void TProductRaiseDiscountSource::WriteGroupCell(int groupId, int itemHandle, const QVariant &value)
{
    try {
        StoreGroupCell(groupId, itemHandle, value);
    } catch (const std::exception &error) {
        ReportSaveFailure(error);
    }
}

void TProductRaiseDiscountSource::StoreProductCell(const TProductInfo &product, int itemHandle, const QVariant &value)
{
    StoreCells({{false, product.PLU()}}, {{itemHandle, value}});
}

void TProductRaiseDiscountSource::StoreGroupCell(int groupId, int itemHandle, const QVariant &value)
{
    StoreCells({{true, groupId}}, {{itemHandle, value}});
}

// Applies the cells to every target in each business unit, first in memory and then to the table.
// The first pass gathers the touched records with their old state; a refused value there restores
// them all and nothing is written. The second pass saves block by block, and a failure restores
// only what isn't yet stored. Exceptions go to the caller with the unit and the product or group
// named where they are known.
void TProductRaiseDiscountSource::StoreCells(const std::vector<TPriceCellTarget> &targets, const std::vector<TPriceCellValue> &cells)
{
    std::vector<TTouchedRecord> touched;
    QHash<const TLocationConceptBunitDatePrices *, size_t> seen;   // a record written twice in a change would be appended twice
    // Restores the records from the given position to the end, so 0 takes back the whole change.
    const auto putBack = [&touched](size_t from) {
        for (size_t i = touched.size(); i > from; --i)
            touched[i - 1].Record->Restore(touched[i - 1].Before);
    };
    for (const TPriceCellTarget &target : targets) {
        TLocationProductList &list = target.Group ? static_cast<TLocationProductList &>(LocationGroupList()) : LocationProductList();
        for (const std::unique_ptr<TLocationPricesSourceProperties> &properties : FProperties)
            for (const TPriceCellValue &cell : cells) {
                const TLocationItem item = LocationItem(cell.ItemHandle);
                if (!IsStoredTag(item.Tag))
                    continue;
                // The record is looked up per cell, as levels may be held by different records.
                // Several cells can also land in the same one.
                TLocationConceptBunitDatePrices *record = list.FindPrices(target.ObjectId, SearchFor(*properties, item.Level), true);
                if (!record)
                    continue;
                auto at = seen.constFind(record);
                // On the first touch the record gets its place and its old state is kept. Later
                // cells find it through seen and must not take the state again, or the restore
                // would bring back a half-changed record.
                if (at == seen.cend()) {
                    at = seen.insert(record, touched.size());
                    touched.push_back({record, record->State(), properties->BusinessUnitId, target});
                }
                try {
                    ApplyCell(*record, item, cell.Value, !target.Group);
                } catch (const std::exception &error) {
                    putBack(0);
                    // The place found in seen leads to the unit and target the message should
                    // name.
                    throw NamedFailure(touched[*at], error);
                }
            }
    }
    // 2300 records are saved as 0 to 999, 1000 to 1999 and 2000 to 2299. If the second block
    // fails, records 1000 to 2299 are restored and the message speaks of the first 1000.
    for (size_t from = 0; from < touched.size(); from += RecordsPerChange) {
        const size_t until = std::min(touched.size(), from + RecordsPerChange);
        std::vector<TLocationConceptBunitDatePrices *> block;
        block.reserve(until - from);
        for (size_t i = from; i < until; ++i)
            block.push_back(touched[i].Record);
        // Filled by the save with a position inside the block, so from has to be added to find the
        // record. It stays -1 when no single record is to blame, and the error then goes out
        // unnamed.
        qsizetype failed = -1;
        try {
            DmConcepts()->SaveLocationPrices(block, &failed);
        } catch (const std::exception &error) {
            putBack(from);   // the blocks before are written
            if (from == 0) {
                if (failed >= 0)
                    throw NamedFailure(touched[size_t(failed)], error);
                throw;
            }
            // A later block: the user must know that part of the change stands.
            const QString reason = failed >= 0 ? NamedFailure(touched[from + size_t(failed)], error).Message()
                                               : QString::fromUtf8(error.what());
            throw Exception(Translate(QStringLiteral("%1 The first %2 price records were changed.")).arg(reason).arg(from));
        }
    }
}

int TProductRaiseDiscountSource::GetDetailRecordStyle(int recordHandle, int level) const
{
    const auto *product = dynamic_cast<const TProductInfo *>(GetObjectByRecordHandle(recordHandle));
    if (!product)
        return pcsNone;
    int style = pcsNone;
    // The row's style for a level is that of its new price column; the value itself isn't needed.
    CellValue(*product, 10 * level + lptNewPrice, &style);
    return style;
}

QVariant TProductRaiseDiscountSource::GetObjectValue(TqObject *object, int itemHandle) const
{
    const auto *product = dynamic_cast<const TProductInfo *>(object);
    // Handles from LOCATION_FIRST_ITEM up to CONCEPT_PRICE_ITEM are location columns. The rest go
    // to the base class, which answers the concept prices and passes on what remains.
    if (product && itemHandle >= LOCATION_FIRST_ITEM && itemHandle < CONCEPT_PRICE_ITEM)
        return CellValue(*product, itemHandle);
    return TProductDataSource::GetObjectValue(object, itemHandle);
}

void TProductRaiseDiscountSource::SetObjectValue(TqObject *object, int itemHandle, const QVariant &value)
{
    const auto *product = dynamic_cast<const TProductInfo *>(object);
    if (product && itemHandle >= LOCATION_FIRST_ITEM && itemHandle < CONCEPT_PRICE_ITEM)
        WriteProductCell(*product, itemHandle, value);
    else
        TProductDataSource::SetObjectValue(object, itemHandle, value);
}

// The same product source is kept a second time under its full type, since the base class knows it
// only as a TProductDataSource.
TGroupRaiseDiscountDataSource::TGroupRaiseDiscountDataSource(TProductRaiseDiscountSource &products, TGroupsList *groups,
                                                             QObject *parent)
    : TProductGroupDataSource(products, groups, parent), FRaiseProducts(products)
{
}

QVariant TGroupRaiseDiscountDataSource::GetObjectValue(TqObject *object, int itemHandle) const
{
    // The object's ID serves as the group number, and the business units are those of the product
    // source, so both grids show the same choice.
    if (object && itemHandle >= LOCATION_FIRST_ITEM && itemHandle < CONCEPT_PRICE_ITEM)
        return FRaiseProducts.GroupCellValue(object->ID(), itemHandle);
    return TProductGroupDataSource::GetObjectValue(object, itemHandle);
}

void TGroupRaiseDiscountDataSource::SetObjectValue(TqObject *object, int itemHandle, const QVariant &value)
{
    // Written through the product source for the same reason: the value reaches all units chosen
    // there, and a failed save is reported in the same way.
    if (object && itemHandle >= LOCATION_FIRST_ITEM && itemHandle < CONCEPT_PRICE_ITEM)
        FRaiseProducts.WriteGroupCell(object->ID(), itemHandle, value);
    else
        TProductGroupDataSource::SetObjectValue(object, itemHandle, value);
}
