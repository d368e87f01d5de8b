/*
 * Reads promotions from four tables in a folder and builds them as objects with their details.
 * Headers come first and decide which promotions are kept; if none is, the other rows are not
 * read. Set rows and set lines are then cached by set ID, so that each detail of a set kind can be
 * filled without searching the tables again. Headers with bad dates and details of an unknown kind
 * are logged and skipped. The small lookup methods answer questions on the finished objects, by
 * price level or by PLU.
 */
#include "promotions/tables/PromoTables.h"

#include "foundation/DayNumber.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "products/ProductsList.h"

#include <QHash>
#include <exception>

namespace PromoTableReading {

// Gives null when there is no products list, and for PLU 0 without a look-up.
TProductInfo *ProductOf(int plu)
{
    TProductsList *products = ProductsList();
    return products && plu != 0 ? products->SeekProduct(plu) : nullptr;
}

// Levels 1 to 8 map to indexes 0 to 7, and anything else falls back to the first: level 3 reads
// index 2, levels 0 and 9 read index 0.
Money LevelValue(const TPriceLevelValues &values, int level)
{
    return values[std::size_t(level >= 1 && level <= 8 ? level - 1 : 0)];
}

std::unique_ptr<TTable> OpenReadOnly(const QString &folder, const QString &name)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->SetReadOnly(true);
    table->Open();
    return table;
}

// A missing column and a null value both give a default Money, so optional price columns need no
// check by the caller.
Money CurrencyOf(const TField *field)
{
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
    for (std::size_t n = 0; n < 8; ++n)
        into[n] = CurrencyOf(fields[n]);
}

void LogSkipped(const QString &table, qint64 record, const QString &why)
{
    Logger()->Log(QStringLiteral("Promotion row %1 of %2 skipped: %3").arg(record).arg(table, why), ltWarning);
}

// A set row: its name and quantity.
struct TSetRow {
    QString Name;
    int Qty = 0;
};

// A set line row before it is hung into its set.
struct TSetLineRow {
    // MasterPLU names the main item that this row is an alternative to; 0 means the row is a main
    // item itself.
    int ID = 0, PLU = 0, Qty = 0, MasterPLU = 0;
    bool SpecPrice = false;
    TPriceLevelValues Price{};
};

void ReadSets(TTable &sets, TTable &lines, QHash<int, TSetRow> &setRows, QHash<int, std::vector<TSetLineRow>> &lineRows)
{
    // Fields are looked up once per table and read again for each record as the cursor moves.
    TField &setID = sets.FieldByName(QStringLiteral("ID"));
    TField &setName = sets.FieldByName(QStringLiteral("NAME"));
    TField &setQty = sets.FieldByName(QStringLiteral("QTY"));
    for (sets.First(); !sets.Eof(); sets.Next()) {
        const int id = setID.AsInteger();
        if (!setRows.contains(id))   // the first row of an ID, as a look-up on the index finds it
            setRows.insert(id, TSetRow{setName.AsString().trimmed(), setQty.AsInteger()});
    }
    // This column is optional; without it every line gets ID 0.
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
        row.ID = lineID ? lineID->AsInteger() : 0;
        row.PLU = plu.AsInteger();
        row.Qty = qty.AsInteger();
        row.MasterPLU = master.AsInteger();
        row.SpecPrice = specPrice.AsBoolean();
        ReadLevels(prices, row.Price);
        // Lines are kept even when their set has no row; FillSet returns before it would look at
        // them.
        lineRows[lineSet.AsInteger()].push_back(row);
    }
}

void FillSet(TPromoDetailSet &set, const QHash<int, TSetRow> &setRows, const QHash<int, std::vector<TSetLineRow>> &lineRows)
{
    // FKey must already hold the set ID. Without a set row the detail stays unfilled and SetFound
    // is not raised.
    const auto found = setRows.constFind(set.FKey);
    if (found == setRows.constEnd())
        return;
    set.SetFound = true;
    set.Name = found->Name;
    set.FQty = found->Qty;
    // A set without lines still counts as found, with its name and quantity but no items.
    const auto rows = lineRows.constFind(set.FKey);
    if (rows == lineRows.constEnd())
        return;
    for (const TSetLineRow &row : *rows) {
        auto item = std::make_unique<TPromoSetItem>();
        item->ID = row.ID;
        item->FKey = row.PLU;
        item->FanObject = ProductOf(row.PLU);
        item->FQty = row.Qty;
        item->FUseSpecialPrice = row.SpecPrice;
        item->FSpecialPrice = row.Price;
        // Only main items read so far are searched, so alternatives are one level deep and must
        // follow their main item. Rows 10 (master 0), 11 (master 10) and 12 (master 99) give main
        // items 10 and 12, with 11 as an alternative of 10. If two main items share a PLU, the
        // first takes the alternatives.
        TPromoSetItem *main = nullptr;
        if (row.MasterPLU != 0)
            for (const auto &candidate : set.FSubitems)
                if (candidate->FKey == row.MasterPLU) {
                    main = candidate.get();
                    break;
                }
        if (main) {
            // The raw parent pointer stays good while the set grows, because each item is a
            // separate heap object and only its owning pointer moves.
            item->FParent = main;
            main->FAlternative.push_back(std::move(item));
        } else {
            set.FSubitems.push_back(std::move(item));
        }
    }
}

} // namespace PromoTableReading

using namespace PromoTableReading;

Money TPromoSetItem::SpecialPrice(int level) const
{
    return LevelValue(FSpecialPrice, level);
}

// Looking one level down is enough, since FillSet never gives an alternative its own alternatives.
bool TPromoSetItem::Covers(int plu) const
{
    if (FKey == plu)
        return true;
    for (const auto &alternative : FAlternative)
        if (alternative->FKey == plu)
            return true;
    return false;
}

Money TPromoDetail::Value(int level) const
{
    return LevelValue(FValue, level);
}

Money TPromoDetail::SpecialPrice(int level) const
{
    return LevelValue(FSpecialPrice, level);
}

bool TPromoDetailSet::ItemExists(int plu) const
{
    return MainItemOf(plu) != nullptr;
}

// When several main items cover the PLU, the first in line order wins. The set keeps ownership of
// the result.
TPromoSetItem *TPromoDetailSet::MainItemOf(int plu) const
{
    for (const auto &item : FSubitems)
        if (item->Covers(plu))
            return item.get();
    return nullptr;
}

// False means that a table could not be opened; true with nothing added means that no promotion
// was kept. Results are appended to `promos`, which is not cleared. An empty `keep` accepts every
// promotion with valid dates.
bool ReadPromotionTables(const QString &folder, const std::function<bool(const TPromo &)> &keep,
                         std::vector<std::unique_ptr<TPromo>> &promos)
{
    std::unique_ptr<TTable> header, detail, sets, setLines;
    try {
        header = OpenReadOnly(folder, QStringLiteral("rtPromo.DBF"));
        detail = OpenReadOnly(folder, QStringLiteral("rtPromoDetl.DBF"));
        sets = OpenReadOnly(folder, QStringLiteral("rtPromoSet.DBF"));
        setLines = OpenReadOnly(folder, QStringLiteral("rtPromoSetDtl.DBF"));
    } catch (const std::exception &) {
        return false;   // missing or locked: no promotions
    }

    const QString headerName = QStringLiteral("rtPromo.DBF");
    TField &id = header->FieldByName(QStringLiteral("ID"));
    TField &name = header->FieldByName(QStringLiteral("NAME"));
    TField &fromDate = header->FieldByName(QStringLiteral("FROMDATE"));
    TField &toDate = header->FieldByName(QStringLiteral("TODATE"));
    QHash<int, TPromo *> kept;
    for (header->First(); !header->Eof(); header->Next()) {
        auto promo = std::make_unique<TPromo>();
        promo->ID = id.AsInteger();
        promo->Name = name.AsString().trimmed();
        // Date errors are caught per record, so one unreadable date costs that promotion and not
        // the whole read.
        try {
            const QDate from = fromDate.AsDate(), to = toDate.AsDate();
            // The end date must also have a day number above 0, while the start date only has to
            // be valid.
            if (!from.isValid() || !to.isValid() || DateToDayNumber(to) <= 0) {
                LogSkipped(headerName, header->RecNo(), QStringLiteral("no valid dates"));
                continue;
            }
            promo->FromDate = double(DateToDayNumber(from));
            promo->ToDate = double(DateToDayNumber(to));
        } catch (const std::exception &e) {
            LogSkipped(headerName, header->RecNo(), QString::fromUtf8(e.what()));
            continue;
        }
        // The filter sees the ID, name and dates only; Details is still empty at this point.
        if (keep && !keep(*promo))
            continue;
        // Must come before the move below, which empties `promo`; the object itself stays where it
        // is, so the stored pointer remains good. With a repeated ID both headers are returned,
        // but the details go to the first.
        if (!kept.contains(promo->ID))
            kept.insert(promo->ID, promo.get());
        promos.push_back(std::move(promo));
    }
    if (kept.isEmpty())
        return true;

    QHash<int, TSetRow> setRows;
    QHash<int, std::vector<TSetLineRow>> lineRows;
    ReadSets(*sets, *setLines, setRows, lineRows);

    const QString detailName = QStringLiteral("rtPromoDetl.DBF");
    TField *detailID = detail->FindField(QStringLiteral("ID"));
    TField &promoID = detail->FieldByName(QStringLiteral("PROMOID"));
    TField &recType = detail->FieldByName(QStringLiteral("REC_TYPE"));
    TField &key = detail->FieldByName(QStringLiteral("KEYDATA"));
    TField &specPrice = detail->FieldByName(QStringLiteral("SPEC_PRICE"));
    const std::array<TField *, 8> values = LevelFields(*detail, QStringLiteral("VALUE"));
    const std::array<TField *, 8> prices = LevelFields(*detail, QStringLiteral("PRICE"));
    for (detail->First(); !detail->Eof(); detail->Next()) {
        // An ID that was not kept yields null, which passes over the details of filtered and
        // skipped promotions.
        TPromo *promo = kept.value(promoID.AsInteger());
        if (!promo)
            continue;
        const int type = recType.AsInteger();
        if (type < 0 || type >= PromoTypeCount) {
            LogSkipped(detailName, detail->RecNo(), QStringLiteral("unknown kind %1").arg(type));
            continue;
        }
        std::unique_ptr<TPromoDetail> item;
        // These two kinds need the derived type, which the cast further down relies on to decide
        // whether to call FillSet.
        if (type == dtProdSet || type == dtQtySet)
            item = std::make_unique<TPromoDetailSet>();
        else
            item = std::make_unique<TPromoDetail>();
        item->ID = detailID ? detailID->AsInteger() : 0;
        item->FPromo = promo;
        item->FRecType = type;
        item->FKey = key.AsInteger();
        ReadLevels(values, item->FValue);
        item->FUseSpecialPrice = specPrice.AsBoolean();
        ReadLevels(prices, item->FSpecialPrice);
        // For these three kinds the key is looked up as a PLU. For the two set kinds it is the set
        // ID that FillSet uses, so it has to be assigned before either step.
        if (type == dtProdPrice || type == dtProdPercent || type == dtAmountSet)
            item->FanObject = ProductOf(item->FKey);
        if (auto *set = dynamic_cast<TPromoDetailSet *>(item.get()))
            FillSet(*set, setRows, lineRows);
        promo->Details.push_back(std::move(item));
    }
    return true;
}
