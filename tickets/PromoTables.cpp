/*
 * Turns the rows of four promotion tables into TPromo objects and implements what those objects
 * can do: copying, saving, pricing and telling whether a product is used. ReadPromotionTables
 * opens the tables; ReadPromotions goes once over the headers, then once over the details, and
 * hangs each detail on its kept promotion through a hash by promotion ID. Ownership runs
 * downwards, from promotion to details, from set to main lines, from main line to alternatives,
 * while plain pointers lead back up. A detail needs its kind before its key, because SetKey
 * decides by kind whether the key is looked up as a product.
 */
#include "tickets/PromoTables.h"

#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "core/MoneyHelpers.h"
#include "products/ProductsList.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <exception>

namespace PromoTableReading {

// A PLU of 0 means no product and is not looked up; the result is also null while there is no
// product list.
TProductInfo *ProductOf(int plu)
{
    TProductsList *products = ProductsList();
    return products && plu != 0 ? products->SeekProduct(plu) : nullptr;
}

Money LevelValue(const TPriceLevelValues &values, int level)
{
    // Level 3 reads index 2; levels 0 and 9 both fall back to index 0, so a wrong level can't read
    // outside the array.
    return values[std::size_t(level >= 1 && level <= 8 ? level - 1 : 0)];
}

std::unique_ptr<TTable> OpenReadOnly(const QString &folder, const QString &name)
{
    // The table is owned from the start, so it is freed when Open raises; ReadPromotionTables
    // relies on that error to report that there are no promotions.
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->SetReadOnly(true);
    table->Open();
    return table;
}

Money CurrencyOf(const TField *field)
{
    // A missing column and an empty field both give zero money, so callers need no check of their
    // own.
    return field && !field->IsNull() ? Money::FromRaw(field->AsCurrencyRaw()) : Money();
}

// The eight columns `prefix`1 .. `prefix`8 of a table; a missing one is null.
std::array<TField *, 8> LevelFields(TTable &table, const QString &prefix)
{
    std::array<TField *, 8> fields{};
    for (int n = 0; n < 8; ++n)
        fields[std::size_t(n)] = table.FindField(prefix + QString::number(n + 1));
    return fields;
}

void ReadLevels(const std::array<TField *, 8> &fields, TPriceLevelValues &into)
{
    // All eight levels are overwritten, so a missing column leaves 0 and not an older value.
    for (std::size_t n = 0; n < 8; ++n)
        into[n] = CurrencyOf(fields[n]);
}

void LogSkipped(const QString &table, qint64 record, const QString &why)
{
    // The record number goes in first; table and reason are then filled in together in one pass,
    // so a percent sign followed by a digit inside either text is not taken for a placeholder.
    Logger()->Log(QStringLiteral("Promotion row %1 of %2 skipped: %3").arg(record).arg(table, why), ltWarning);
}

// A set row: its name and quantity.
struct TSetRow {
    QString Name;
    int Qty = 0;
};

// A set line row before it is hung into its set.
struct TSetLineRow {
    // Plain numbers copied from the row, because the field objects show only the row the table
    // stands on.
    int ID = 0, PLU = 0, Qty = 0, MasterPLU = 0;
    bool SpecPrice = false;
    TPriceLevelValues Price{};
};

// Reads both tables whole into hashes by set ID, so that filling a set needs no further search in
// the tables.
void ReadSets(TTable &sets, TTable &lines, QHash<int, TSetRow> &setRows, QHash<int, std::vector<TSetLineRow>> &lineRows)
{
    TField &setID = sets.FieldByName(QStringLiteral("ID"));
    TField &setName = sets.FieldByName(QStringLiteral("NAME"));
    TField &setQty = sets.FieldByName(QStringLiteral("QTY"));
    for (sets.First(); !sets.Eof(); sets.Next()) {
        const int id = setID.AsInteger();
        if (!setRows.contains(id))   // the first row of an ID, as a look-up on the index finds it
            setRows.insert(id, TSetRow{setName.AsString().trimmed(), setQty.AsInteger()});
    }
    TField *lineID = lines.FindField(QStringLiteral("ID"));
    TField &lineSet = lines.FieldByName(QStringLiteral("SETID"));
    TField &plu = lines.FieldByName(QStringLiteral("PLU"));
    TField &qty = lines.FieldByName(QStringLiteral("QTY"));
    TField &specPrice = lines.FieldByName(QStringLiteral("SPEC_PRICE"));
    TField &master = lines.FieldByName(QStringLiteral("MASTER_PLU"));
    const std::array<TField *, 8> prices = LevelFields(lines, QStringLiteral("PRICE"));
    // Physical order within one set ID is the order of the SETID index.
    for (lines.First(); !lines.Eof(); lines.Next()) {
        TSetLineRow row;
        // The ID column is optional here, and a line without it gets ID 0; the other line columns
        // except the prices are required.
        row.ID = lineID ? lineID->AsInteger() : 0;
        row.PLU = plu.AsInteger();
        row.Qty = qty.AsInteger();
        row.MasterPLU = master.AsInteger();
        row.SpecPrice = specPrice.AsBoolean();
        ReadLevels(prices, row.Price);
        // The first line of a set ID creates its list, and later ones are appended in table order,
        // which FillSet needs to find main lines before their alternatives.
        lineRows[lineSet.AsInteger()].push_back(row);
    }
}

// Expects the set's key to be loaded and its promotion to be set, since the key selects the rows
// and the promotion is copied into each line.
void FillSet(TPromoDetailSet &set, const QHash<int, TSetRow> &setRows, const QHash<int, std::vector<TSetLineRow>> &lineRows)
{
    const auto found = setRows.constFind(set.FKey);
    // Without a set row SetFound stays false and the lines are not looked at, even if some carry
    // this set ID.
    if (found == setRows.constEnd())
        return;
    set.SetFound = true;
    set.Name = found->Name;
    set.FQty = found->Qty;
    const auto rows = lineRows.constFind(set.FKey);
    // A set row without lines still counts as found; it just has no items.
    if (rows == lineRows.constEnd())
        return;
    for (const TSetLineRow &row : *rows) {
        auto item = std::make_unique<TPromoSetItem>();
        item->ID = row.ID;
        item->FPromo = set.FPromo;
        item->FPromoSet = &set;
        item->SetKey(row.PLU);
        item->FQty = row.Qty;
        item->FUseSpecialPrice = row.SpecPrice;
        item->FSpecialPrice = row.Price;
        TPromoSetItem *main = nullptr;
        // The master is searched only among the main lines made so far. With rows PLU 10 (master
        // 0) and then PLU 11 (master 10), 11 becomes an alternative of 10; a row whose master is
        // not among them becomes a main line itself.
        if (row.MasterPLU != 0)
            for (const auto &candidate : set.FSubitems)
                if (candidate->FKey == row.MasterPLU) {
                    // This pointer stays valid while the list grows, because the list holds owning
                    // pointers and the items themselves don't move.
                    main = candidate.get();
                    break;
                }
        if (main) {
            item->FParent = main;
            main->FAlternative.push_back(std::move(item));
        } else {
            set.FSubitems.push_back(std::move(item));
        }
    }
}

bool IsProductKind(int kind)
{
    // Only these kinds have a PLU as key. The others keep a group, a set or an amount there, and a
    // number that happened to match a PLU would bring up an unrelated product.
    return kind == dtProdPrice || kind == dtProdPercent || kind == dtAmountSet;
}

void WriteLevels(const std::array<TField *, 8> &fields, const TPriceLevelValues &values)
{
    // Columns the table lacks are passed over, so saving also works on a table with fewer price
    // levels.
    for (std::size_t n = 0; n < 8; ++n)
        if (fields[n])
            fields[n]->SetAsCurrencyRaw(values[n].Raw());
}

} // namespace PromoTableReading

using namespace PromoTableReading;

Money TPromoSetItem::SpecialPrice(int level) const
{
    // Does not look at FUseSpecialPrice; LinePrice is the one that chooses between this price and
    // the product's own.
    return LevelValue(FSpecialPrice, level);
}

bool TPromoSetItem::Covers(int plu) const
{
    if (FKey == plu)
        return true;
    // Only the direct alternatives are compared; FillSet never nests them deeper than one level.
    for (const auto &alternative : FAlternative)
        if (alternative->FKey == plu)
            return true;
    return false;
}

void TPromoSetItem::SetKey(int plu)
{
    // Key and product are changed together here; writing FKey alone would leave FanObject on the
    // previous product.
    FKey = plu;
    FanObject = ProductOf(plu);
}

// The links to promotion, set and parent are not copied, so the caller sets them on the target
// first, as AddLine does.
void TPromoSetItem::Assign(const TPromoSetItem &source)
{
    SetKey(source.FKey);
    FQty = source.FQty;
    FUseSpecialPrice = source.FUseSpecialPrice;
    FSpecialPrice = source.FSpecialPrice;
    FAlternative.clear();
    for (const auto &alternative : source.FAlternative) {
        auto copy = std::make_unique<TPromoSetItem>();
        // The links are set before the recursive Assign, because the copy hands its own set and
        // promotion on to alternatives below it.
        copy->FParent = this;
        copy->FPromoSet = FPromoSet;
        copy->FPromo = FPromo;
        copy->Assign(*alternative);
        FAlternative.push_back(std::move(copy));
    }
}

Money TPromoSetItem::LinePrice(int level) const
{
    // A selected price is given even when the product is unknown; without the flag an unknown
    // product costs 0.
    if (FUseSpecialPrice)
        return SpecialPrice(level);
    return FanObject ? FanObject->GetProductPrice(level) : Money();
}

Money MoneyOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    // A value that is not a number converts to 0, so text without a number becomes zero money.
    return Money::FromDouble(value.toDouble());
}

QVariant ProductValue(const TProductInfo *product, int valueIndex)
{
    if (!product)
        return {};
    switch (valueIndex) {
    case 1: return product->PLU();
    case 2: return product->Article;
    case 3: return product->LongName;
    // A missing stock record and an empty barcode both give a null value. Both branches are
    // written as QVariant because the conditional needs one common type.
    case 4: return product->StockInfo && !product->StockInfo->Barcode.isEmpty() ? QVariant(product->StockInfo->Barcode) : QVariant();
    default: return {};
    }
}

QVariant TPromoSetItem::GetValue(int valueIndex) const
{
    // Quantity and flag belong to the line and not to the product, so they are answered before the
    // check for an unknown product.
    if (valueIndex == 5)
        return FQty;
    if (valueIndex == 6)
        return FUseSpecialPrice;
    if (!FanObject)
        return {};
    if (valueIndex >= 1 && valueIndex <= 4)
        return ProductValue(FanObject, valueIndex);
    // At a price of 2.50 a quantity of 3 gives 7.50, while quantities 1 and 0 both give 2.50.
    const auto line = [&](int level) { return FQty > 1 ? LinePrice(level) * FQty : LinePrice(level); };
    if (valueIndex >= 11 && valueIndex <= 18)
        return QVariant::fromValue(line(valueIndex - 10));
    // Index 103 is level 3: the line price is multiplied by the quantity first, and VAT is taken
    // off the product afterwards.
    if (valueIndex >= 101 && valueIndex <= 108)
        return QVariant::fromValue(PriceWithoutVAT(FanObject->VatID, line(valueIndex - 100)));
    return {};
}

// Index 13 stores the unit price of level 3 at array index 2, while GetValue shows that price
// times the quantity. The flag (6) has to be set before prices, which are otherwise ignored
// without an error; the other indexes are ignored too.
void TPromoSetItem::SetValue(int valueIndex, const QVariant &value)
{
    if (valueIndex == 5)
        FQty = value.toInt();
    else if (valueIndex == 6)
        FUseSpecialPrice = value.toBool();
    else if (valueIndex >= 11 && valueIndex <= 18 && FUseSpecialPrice)
        FSpecialPrice[std::size_t(valueIndex - 11)] = MoneyOf(value);
}

// Each column is looked up without raising. Code that can't work without one has to demand it
// itself, as ReadPromotions does for the promotion ID, kind and key.
TPromoDetailColumns::TPromoDetailColumns(TTable &table)
    : ID(table.FindField(QStringLiteral("ID"))), PromoID(table.FindField(QStringLiteral("PROMOID"))),
      RecType(table.FindField(QStringLiteral("REC_TYPE"))), Key(table.FindField(QStringLiteral("KEYDATA"))),
      SpecPrice(table.FindField(QStringLiteral("SPEC_PRICE"))), RuleSetID(table.FindField(QStringLiteral("RULESETID"))),
      OnePerCond(table.FindField(QStringLiteral("ONEPERCOND"))), Priority(table.FindField(QStringLiteral("PRIORITY"))),
      NoDiscount(table.FindField(QStringLiteral("NODISCOUNT"))), Value(LevelFields(table, QStringLiteral("VALUE"))),
      Price(LevelFields(table, QStringLiteral("PRICE"))), Disc(LevelFields(table, QStringLiteral("DISC")))
{
}

Money TPromoDetail::Value(int level) const
{
    return LevelValue(FValue, level);
}

Money TPromoDetail::SpecialPrice(int level) const
{
    return LevelValue(FSpecialPrice, level);
}

// Needs FRecType to be set already; for kinds whose key is no PLU, FanObject is left as it was.
void TPromoDetail::SetKey(int key)
{
    FKey = key;
    if (IsProductKind(FRecType))
        FanObject = ProductOf(key);
}

// Does not read the kind; the caller sets FRecType beforehand, because SetKey depends on it.
void TPromoDetail::Load(const TPromoDetailColumns &c)
{
    ID = c.ID ? c.ID->AsInteger() : 0;
    ReadLevels(c.Value, FValue);
    FUseSpecialPrice = c.SpecPrice && c.SpecPrice->AsBoolean();
    if (FUseSpecialPrice)
        ReadLevels(c.Price, FSpecialPrice);
    SetKey(c.Key ? c.Key->AsInteger() : 0);
    FRuleSetId = c.RuleSetID ? c.RuleSetID->AsInteger() : 0;
    FOnePerCondition = c.OnePerCond && c.OnePerCond->AsBoolean();
    FPriority = c.Priority && !c.Priority->IsNull() ? c.Priority->AsFloat() : 0;
    // A missing column, an empty field and a stored 0 all end up as priority 1.
    if (FPriority == 0)
        FPriority = 1.0;
    FNoDiscount = c.NoDiscount && c.NoDiscount->AsBoolean();
}

void TPromoDetail::Save(const TPromoDetailColumns &c) const
{
    // A missing column is skipped, so the same code saves to tables with fewer columns.
    const auto set = [](TField *field, const QVariant &value) {
        if (field)
            field->SetValue(value);
    };
    set(c.RecType, int(FRecType));
    set(c.Key, FKey);
    WriteLevels(c.Value, FValue);
    set(c.SpecPrice, FUseSpecialPrice);
    // While the flag is clear the price columns are emptied, so that prices saved earlier don't
    // stay in the row; empty ones read back as 0.
    if (FUseSpecialPrice)
        WriteLevels(c.Price, FSpecialPrice);
    else
        for (TField *field : c.Price)
            if (field)
                field->Clear();
    set(c.RuleSetID, FRuleSetId);
    set(c.OnePerCond, FOnePerCondition);
    set(c.Priority, FPriority);
    set(c.NoDiscount, FNoDiscount);
}

// The kind is not copied: SetKey goes by the target's own kind. Rule set, one-per-condition,
// priority and no-discount also keep the target's values.
void TPromoDetail::Assign(const TPromoDetail &source)
{
    Name = source.Name;
    FValue = source.FValue;
    FUseSpecialPrice = source.FUseSpecialPrice;
    FSpecialPrice = source.FSpecialPrice;
    SetKey(source.FKey);
}

// The granted values are not compared, so 10 and 20 percent on the same product count as the same
// item. Selected prices matter only under the flag, as they are not in use without it.
bool TPromoDetail::SameItem(const TPromoDetail &other) const
{
    return FKey == other.FKey && FUseSpecialPrice == other.FUseSpecialPrice
        && (!FUseSpecialPrice || FSpecialPrice == other.FSpecialPrice);
}

QVariant TPromoDetail::GetValue(int) const
{
    return {};
}

void TPromoDetail::SetValue(int, const QVariant &)
{
}

bool TPromoDetailSet::ItemExists(int plu) const
{
    return MainItemOf(plu) != nullptr;
}

TPromoSetItem *TPromoDetailSet::MainItemOf(int plu) const
{
    // The first match wins, so a product listed on two main lines resolves to the earlier one.
    for (const auto &item : FSubitems)
        if (item->Covers(plu))
            return item.get();
    return nullptr;
}

// The line takes over the promotion the set has at this moment, so the set should be added to its
// promotion before it gets lines.
TPromoSetItem *TPromoDetailSet::AddLine()
{
    auto item = std::make_unique<TPromoSetItem>();
    item->FPromo = FPromo;
    item->FPromoSet = this;
    FSubitems.push_back(std::move(item));
    return FSubitems.back().get();
}

void TPromoDetailSet::Assign(const TPromoDetail &source)
{
    Name = source.Name;
    FValue = source.FValue;
    FUseSpecialPrice = source.FUseSpecialPrice;
    FSpecialPrice = source.FSpecialPrice;
    // The old lines go even when the source is not a set; the target is then left without lines
    // and keeps its quantity.
    FSubitems.clear();
    const auto *set = dynamic_cast<const TPromoDetailSet *>(&source);
    if (!set)
        return;
    FQty = set->FQty;
    for (const auto &line : set->FSubitems)
        AddLine()->Assign(*line);
}

Money TPromoDetailSet::SubitemsTotal(int level) const
{
    Money total;
    // Uses the products' own prices, not selected prices or alternatives. Two items at 3.00 and
    // one at 4.00 give 10.00; an unknown product or a quantity of 0 adds nothing.
    for (const auto &item : FSubitems)
        if (item->FanObject)
            total += item->FanObject->GetProductPrice(level) * item->FQty;
    return total;
}

// The pointers stay owned by the promotion and become invalid once their detail is removed.
std::vector<TPromoDetail *> TPromo::DetailsOf(int kind) const
{
    std::vector<TPromoDetail *> list;
    for (const auto &detail : Details)
        if (detail->FRecType == kind)
            list.push_back(detail.get());
    return list;
}

TPromoDetail *TPromo::Add(std::unique_ptr<TPromoDetail> detail)
{
    detail->FPromo = this;
    Details.push_back(std::move(detail));
    // The returned pointer stays valid when more details are added, since only the owning pointers
    // move in the list.
    return Details.back().get();
}

void TPromo::Remove(const TPromoDetail *detail)
{
    const auto found = std::find_if(Details.begin(), Details.end(), [&](const auto &d) { return d.get() == detail; });
    // Erasing the entry deletes the detail, so the pointer passed in must not be used afterwards.
    if (found != Details.end())
        Details.erase(found);
}

std::unique_ptr<TPromoDetail> CreatePlainPromoDetail(int kind)
{
    std::unique_ptr<TPromoDetail> detail;
    if (kind == dtProdSet || kind == dtQtySet)
        detail = std::make_unique<TPromoDetailSet>();
    else
        detail = std::make_unique<TPromoDetail>();
    detail->FRecType = kind;
    return detail;
}

void ReadPromotions(const TPromoTableSet &tables, const std::function<bool(const TPromo &)> &keep,
                    const TPromoDetailFactory &factory, std::vector<std::unique_ptr<TPromo>> &promos)
{
    TTable &header = *tables.Promo;
    const QString headerName = QStringLiteral("rtPromo.DBF");
    // Columns fetched by reference are required and raise when missing; those fetched as pointers
    // are optional and get a default below.
    TField &id = header.FieldByName(QStringLiteral("ID"));
    TField &name = header.FieldByName(QStringLiteral("NAME"));
    TField *descript = header.FindField(QStringLiteral("DESCRIPT"));
    TField &fromDate = header.FieldByName(QStringLiteral("FROMDATE"));
    TField &toDate = header.FieldByName(QStringLiteral("TODATE"));
    TField *posValid = header.FindField(QStringLiteral("POSVALID"));
    TField *ruleSet = header.FindField(QStringLiteral("RULESETID"));
    // Maps a promotion ID to the object that receives its details; headers that were skipped or
    // refused are not in it.
    QHash<int, TPromo *> kept;
    for (header.First(); !header.Eof(); header.Next()) {
        auto promo = std::make_unique<TPromo>();
        promo->ID = id.AsInteger();
        promo->Name = name.AsString().trimmed();
        // Reading a damaged date can raise; catching it inside the loop loses this one header and
        // not the whole read.
        try {
            const QDate from = fromDate.AsDate(), to = toDate.AsDate();
            if (!to.isValid() || DateToDayNumber(to) <= 0) {
                LogSkipped(headerName, header.RecNo(), QStringLiteral("no last day"));
                continue;
            }
            // An empty first day becomes 0, which is no later than any real day number, so such a
            // promotion counts as already started in InRange.
            promo->FromDate = from.isValid() ? double(DateToDayNumber(from)) : 0;
            promo->ToDate = double(DateToDayNumber(to));
        } catch (const std::exception &e) {
            LogSkipped(headerName, header.RecNo(), QString::fromUtf8(e.what()));
            continue;
        }
        promo->Description = descript ? descript->AsString().trimmed() : QString();
        promo->PosValid = posValid ? posValid->AsString().trimmed() : QString();
        // A missing or blank column gets this default, so the text is never empty after loading.
        if (promo->PosValid.isEmpty())
            promo->PosValid = QStringLiteral("-1");
        promo->RuleSetId = ruleSet ? ruleSet->AsInteger() : 0;
        // The test runs when the header is complete but before any details exist, so it can only
        // judge header values. An empty function accepts every promotion.
        if (keep && !keep(*promo))
            continue;
        // When two headers share an ID both are returned, but the details go to the first.
        if (!kept.contains(promo->ID))
            kept.insert(promo->ID, promo.get());
        promos.push_back(std::move(promo));
    }
    // The headers read so far remain as the result; the detail columns are not even checked in
    // this case.
    if (kept.isEmpty() || !tables.Detail)
        return;

    QHash<int, TSetRow> setRows;
    QHash<int, std::vector<TSetLineRow>> lineRows;
    // The set tables are read at the first set detail, so promotions without sets load even if the
    // caller passes no set tables.
    bool setsRead = false;
    TTable &detail = *tables.Detail;
    const QString detailName = QStringLiteral("rtPromoDetl.DBF");
    const TPromoDetailColumns columns(detail);
    TField &promoID = detail.FieldByName(QStringLiteral("PROMOID"));
    TField &recType = detail.FieldByName(QStringLiteral("REC_TYPE"));
    // The result is not needed; the call makes a missing key column raise, where the optional
    // look-up above would quietly give every detail key 0.
    detail.FieldByName(QStringLiteral("KEYDATA"));
    for (detail.First(); !detail.Eof(); detail.Next()) {
        // Gives null for an ID that was not kept; such details are passed over without a log
        // entry, as they are expected.
        TPromo *promo = kept.value(promoID.AsInteger());
        if (!promo)
            continue;
        const int type = recType.AsInteger();
        // The range is checked before the factory is called, so it gets only kinds 0 to 7.
        if (type < 0 || type >= PromoTypeCount) {
            LogSkipped(detailName, detail.RecNo(), QStringLiteral("unknown kind %1").arg(type));
            continue;
        }
        // Adding comes before loading and filling, because FillSet copies the detail's promotion
        // into the set lines.
        TPromoDetail *item = promo->Add(factory ? factory(type) : CreatePlainPromoDetail(type));
        // Set again because a factory of the caller need not have done it, and Load looks the
        // product up by this kind.
        item->FRecType = type;
        item->Load(columns);
        // The type of the object decides, not the kind, so a factory's own class is filled only if
        // it derives from TPromoDetailSet.
        if (auto *set = dynamic_cast<TPromoDetailSet *>(item)) {
            if (!setsRead) {
                // Raising here leaves the headers and details read so far in the caller's list.
                if (!tables.Set || !tables.SetLines)
                    throw Exception(QStringLiteral("The set tables rtPromoSet.DBF and rtPromoSetDtl.DBF can not be opened."));
                ReadSets(*tables.Set, *tables.SetLines, setRows, lineRows);
                setsRead = true;
            }
            FillSet(*set, setRows, lineRows);
        }
    }
}

bool ReadPromotionTables(const QString &folder, const std::function<bool(const TPromo &)> &keep,
                         std::vector<std::unique_ptr<TPromo>> &promos)
{
    std::unique_ptr<TTable> header, detail, sets, setLines;
    // All four tables must open, the set tables too, even if no promotion uses a set; on failure
    // the caller's list is unchanged.
    try {
        header = OpenReadOnly(folder, QStringLiteral("rtPromo.DBF"));
        detail = OpenReadOnly(folder, QStringLiteral("rtPromoDetl.DBF"));
        sets = OpenReadOnly(folder, QStringLiteral("rtPromoSet.DBF"));
        setLines = OpenReadOnly(folder, QStringLiteral("rtPromoSetDtl.DBF"));
    } catch (const std::exception &) {
        return false;   // missing or locked: no promotions
    }
    // Stands outside the try block, so errors while reading reach the caller and are not mistaken
    // for missing tables.
    ReadPromotions({header.get(), detail.get(), sets.get(), setLines.get()}, keep, nullptr, promos);
    return true;
}

bool TPromo::UnderPromotion(int plu, QStringList *texts) const
{
    bool found = false;
    // Records one use. A quantity set named Drinks in the promotion Summer gives, untranslated,
    // the line "Summer - Quantity set Drinks".
    const auto use = [&](const QString &kind) {
        found = true;
        if (texts)
            texts->append(Name + QStringLiteral(" - ") + kind);
    };
    // Stops at the first matching detail, so each of these kinds adds at most one line, however
    // many details name the product.
    const auto hasKey = [&](int kind, int key) {
        for (const auto &detail : Details)
            if (detail->FRecType == kind && detail->FKey == key)
                return true;
        return false;
    };
    if (hasKey(dtProdPrice, plu))
        use(Translate(QStringLiteral("Special price")));
    if (hasKey(dtProdPercent, plu))
        use(Translate(QStringLiteral("Discount percent")));
    if (hasKey(dtAmountSet, plu))
        use(Translate(QStringLiteral("Amount set")));
    TProductsList *products = ProductsList();
    // The group comes from the product list, so a PLU that is not found there skips only the group
    // check.
    if (TProductInfo *product = products ? products->SeekProduct(plu) : nullptr; product && hasKey(dtGroupPercent, product->Group))
        use(Translate(QStringLiteral("Group discount")));
    for (int kind : {int(dtProdSet), int(dtQtySet)}) {
        const QString caption = Translate(kind == dtProdSet ? QStringLiteral("Product set") : QStringLiteral("Quantity set"));
        // Unlike the kinds above, every set that has the product as a main line or an alternative
        // adds its own line.
        for (const auto &detail : Details)
            if (detail->FRecType == kind)
                if (const auto *set = dynamic_cast<const TPromoDetailSet *>(detail.get()); set && set->ItemExists(plu))
                    use(caption + QLatin1Char(' ') + set->Name);
    }
    return found;
}
