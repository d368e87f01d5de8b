#include "products/ProductColumnValues.h"

#include "core/DravikData.h"
#include "core/MoneyHelpers.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductColumns.h"
#include "products/ProductSelections.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"

#include <QDateTime>
#include <cmath>
#include <functional>

namespace {

// Walks every row of a table of the folder, read-only; false when the table does not exist or
// can not be read (logged).
bool ForEachLookupRow(const QString &folder, const QString &tableName, const std::function<void(TTable &)> &read)
{
    if (folder.isEmpty())
        return false;
    try {
        TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName(tableName);
        table.SetReadOnly(true);
        if (!table.Exists())
            return false;
        table.Open();
        for (table.First(); !table.Eof(); table.Next())
            read(table);
        return true;
    } catch (const std::exception &e) {
        if (TLogger *logger = Logger())
            logger->LogError(QStringLiteral("%1 could not be read for the product grid: %2").arg(tableName, QString::fromUtf8(e.what())));
        return false;
    }
}

// A field by name, else by position; null when the table has neither.
TField *LookupField(TTable &table, const char *name, int position)
{
    if (TField *field = table.FindField(QLatin1String(name)))
        return field;
    return position < table.FieldCount() ? &table.Fields(position) : nullptr;
}

// Reads key -> name pairs of a table.
QHash<int, QString> ReadLookupNames(const QString &folder, const QString &tableName, const char *key, const char *name, bool *read)
{
    QHash<int, QString> names;
    *read = ForEachLookupRow(folder, tableName, [&names, key, name](TTable &table) {
        TField *keyField = LookupField(table, key, 0);
        TField *nameField = LookupField(table, name, 1);
        if (keyField && nameField && !names.contains(keyField->AsInteger()))
            names.insert(keyField->AsInteger(), nameField->AsString().trimmed());
    });
    return names;
}

QVariant EntranceDate(double dayNumber)
{
    if (dayNumber == 0 || !std::isfinite(dayNumber))
        return {};
    return DayNumberToDate(qint64(std::floor(dayNumber)));
}

QVariant EntranceTime(double dayNumber)
{
    if (!std::isfinite(dayNumber))
        return {};
    const double fraction = dayNumber - std::floor(dayNumber);
    return QTime(0, 0).addMSecs(int(std::llround(fraction * 86400000.0) % 86400000));
}

QString ColumnUnitText(int unit, std::initializer_list<const char *> texts)
{
    if (unit < 0 || unit >= int(texts.size()))
        return {};
    const char *text = texts.begin()[unit];
    return *text ? Translate(QString::fromLatin1(text)) : QString();
}

const TSelectionList *ColumnSelectorList(int kind)
{
    switch (kind) {
    case 1: return BrandList();
    case 2: return DepartmentList();
    case 3: return CategoryList();
    case 4: return VareityList();
    case 5: return Selector1List();
    case 6: return Selector2List();
    case 7: return Selector3List();
    default: return Selector4List();
    }
}

int ColumnSelectorID(const TProductInfo &product, int kind)
{
    const int ids[] = {product.Brand, product.Department, product.Category, product.Variety,
                       product.Selection1, product.Selection2, product.Selection3, product.Selection4};
    return ids[kind - 1];
}

} // namespace

void TProductColumnValues::Open(const QString &dataPath, const QString &retailPath)
{
    FDataPath = dataPath;
    FRetailPath = retailPath;
    bool accountsRead = false;
    FAccounts = ReadLookupNames(dataPath, QStringLiteral("ACC_NR.DBF"), "N_NR", "C_NR", &accountsRead);
    FUnits = ReadLookupNames(dataPath, QStringLiteral("SaleUnits.DBF"), "ID", "NAME", &FUnitsRead);
    FPackages = ReadLookupNames(retailPath, QStringLiteral("rtProdPack.DBF"), "ID", "NAME", &FPackagesRead);
    FPreferredVendor.clear();
    FSupplyRead = ForEachLookupRow(retailPath, QStringLiteral("rtItemSupply.DBF"), [this](TTable &table) {
        if (!TItemSupplyRow::Wanted(table))
            return;
        const TItemSupplyRow row = TItemSupplyRow::Read(table);
        if (row.Preferred && !FPreferredVendor.contains(row.PLU))
            FPreferredVendor.insert(row.PLU, row.Vendor);
    });
}

QString TProductColumnValues::EntranceValueUnit(int unit)
{
    return ColumnUnitText(unit, {"minute(s)", "hour(s)", "day(s)", "Week(s)", "month(s)"});
}

QString TProductColumnValues::EntranceResetUnit(int unit)
{
    return ColumnUnitText(unit, {"minute(s)", "hour(s)", "day(s)", "week(s)", "month(s)"});
}

QString TProductColumnValues::ResourceUnit(int unit)
{
    return ColumnUnitText(unit, {"", "minute(s)", "hour(s)", "day(s)"});
}

QString TProductColumnValues::SupplierName(const TProductInfo &product) const
{
    if (!product.StockInfo || !product.StockInfo->Vendor)
        return {};
    if (!FSupplyRead)
        return product.StockInfo->Vendor->Name;
    const auto preferred = FPreferredVendor.constFind(product.PLU());
    if (preferred == FPreferredVendor.constEnd())
        return {};
    const TDravikData *data = DravikData();
    return SupplierList(data ? data->StockPath : QString())->SupplierName(*preferred);
}

QString TProductColumnValues::PackageName(const TProductInfo &product) const
{
    if (product.StockInfo && product.StockInfo->PackID != 0 && FPackagesRead)
        return FPackages.value(product.StockInfo->PackID);
    return UnitName(product.UnitsID);
}

QVariant TProductColumnValues::Value(const TProductInfo &product, int column) const
{
    const TStockInfo *stock = product.StockInfo.get();
    if (column >= COL_PRICE1 && column <= COL_PRICE8) {
        Money price = product.GetPrice(column - COL_PRICE1 + 1);
        if (PricesExcludeVat)
            price = PriceWithoutVAT(product.VatID, price);
        return QVariant::fromValue(product.NegativePrice ? -price : price);
    }
    if (column >= COL_SELECOR1 && column <= COL_SELECOR8) {
        const int kind = column - COL_SELECOR1 + 1;
        return GetSelectorName(ColumnSelectorList(kind), ColumnSelectorID(product, kind));
    }
    if ((column >= COL_ENTR_VALIDFROM && column <= COL_ENTR_INTERVALTO) || (column >= COL_RESETONFE && column <= COL_RECALC))
        return EntranceValue(product, column);
    if ((column >= COL_ENTRRES_NAME1 && column <= COL_ENTRRES_NAME5) || (column >= COL_ENTRANCE1 && column <= COL_COUNT))
        return ResourceValue(product, column);
    switch (column) {
    case COL_PLU: return product.PLU();
    case COL_ARTICLE: return product.Article;
    case COL_DESCRIPT: return product.LongName;
    case COL_VAT: return QVariant::fromValue(GetVatPercent(product.VatID) * 100);
    case COL_SALE_ACC: return AccountNumber(product.SaleAccount);
    case COL_VAT_ACC: return AccountNumber(product.VatAccount);
    case COL_UPMARK: return QVariant::fromValue(product.Upmark);
    case COL_UNITS: return UnitName(product.UnitsID);
    case COL_VENDOR: return SupplierName(product);
    case COL_PACK: return PackageName(product);
    case COL_COST: return stock ? QVariant::fromValue(stock->GetCost()) : QVariant();
    case COL_SUPART: return stock ? stock->Article : QString();
    case COL_EAN: return stock ? stock->Barcode : QString();
    case COL_QTY: return product.Rest;
    case COL_RESERV: return product.Reserv;
    case COL_ORDER: return product.Order;
    case COL_BALANS: return product.GetBalance();
    case COL_CHANGED: {
        if (!product.ChangeAt.isValid())
            return QString();
        const TFormatSettings &settings = ProgramFormatSettings();
        const QString form = settings.ShortDateFormat + QStringLiteral(" hh") + settings.TimeSeparator + QStringLiteral("nn");
        return FormatDateTime(form, product.ChangeAt, settings) + u' ' + product.ChangeBy;
    }
    case COL_TOTAL_FIXEDCOST: return QVariant::fromValue(product.GetTotalFixedCost());
    default: return {};
    }
}

QVariant TProductColumnValues::EntranceValue(const TProductInfo &product, int column) const
{
    const TEntrance *entrance = product.Entrance.get();
    if (!entrance)
        return {};
    const TEntrance &e = *entrance;
    switch (column) {
    case COL_ENTR_VALIDFROM:
        return ColumnUnitText(e.ValidFrom, {"from sale", "from first entrance", "from date", "ask on sale"});
    case COL_ENTR_USEFROMDAY: return e.UseFromDay;
    case COL_ENTR_FROMDATE: return EntranceDate(e.FromDate);
    case COL_ENTR_USEFROMTIME: return e.UseFromTime;
    case COL_ENTR_FROMTIME: return e.UseFromTime && e.FromTime != 0 ? EntranceTime(e.FromTime) : QVariant();
    case COL_ENTR_VALIDFOR: return ColumnUnitText(e.ValidFor, {"no limit", "valid for", "until date"});
    case COL_ENTR_FORVALUE: return e.ForValue;
    case COL_ENTR_VALUEUNIT: return EntranceValueUnit(e.ValueUnit);
    case COL_ENTR_USEUNTILDAY: return e.UseUntilDay;
    case COL_ENTR_UNTILDAY: return EntranceDate(e.Untilday);
    case COL_ENTR_USEUNTILTIME: return e.UseUntilTime;
    case COL_ENTR_UNTILTIME: return e.UseUntilTime && e.UntilTime != 0 ? EntranceTime(e.UntilTime) : QVariant();
    case COL_ENTR_ENTRANCETYPE: return e.EntranceType;
    case COL_ENTR_PRINTTICKET: return e.PrintTicket;
    case COL_ENTR_PRINTSEPARATLY: return e.PrintSeparatly;
    case COL_ENTR_TICKETFORM: return e.TicketForm;
    case COL_ENTR_USESELECTEDDAYS: return e.UseSelectedDays;
    case COL_ENTR_SELECTEDDAYS: return e.SelectedDays;
    case COL_ENTR_USESELECTEDINTERVAL: return e.UseSelectedInterval;
    case COL_ENTR_INTERVALFROM: return e.UseSelectedInterval ? EntranceTime(e.IntervalFrom) : QVariant();
    case COL_ENTR_INTERVALTO: return e.UseSelectedInterval ? EntranceTime(e.IntervalTo) : QVariant();
    case COL_RESETONFE: return e.ResetOnFE;
    case COL_RESETVALUE: return e.ResetOnFE ? QVariant(e.ResetValue) : QVariant();
    case COL_RESETUNITDESC: return e.ResetOnFE ? EntranceResetUnit(e.ResetUnit) : QString();
    case COL_SUBSCRIPT: return e.Subscript;
    case COL_SUBSTYPE:
        return e.Subscript ? ColumnUnitText(e.SubsType, {"None", "Family", "Small group", "Organization"}) : QString();
    case COL_SUBSCOUNT: return e.Subscript ? QVariant(e.Subscount) : QVariant();
    case COL_RECALC: return e.Subscript ? QVariant(e.Recalc) : QVariant();
    default: return {};
    }
}

QVariant TProductColumnValues::ResourceValue(const TProductInfo &product, int column) const
{
    int resource = 0, offset = 0;
    if (column >= COL_ENTRRES_NAME1 && column <= COL_ENTRRES_NAME5) {
        resource = column - COL_ENTRRES_NAME1;
        offset = -1;
    } else if (column < COL_TIMECONTR1) {
        resource = (column - COL_ENTRANCE1) / 3;
        offset = (column - COL_ENTRANCE1) % 3;
    } else {
        resource = (column - COL_TIMECONTR1) / 8;
        offset = 3 + (column - COL_TIMECONTR1) % 8;
    }
    if (resource >= int(product.EntranceResourceList.size()))
        return offset < 0 ? QVariant(QString()) : QVariant();
    const TEntranceResource &r = *product.EntranceResourceList[size_t(resource)];
    switch (offset) {
    case -1: return r.Name;
    case 0: return r.Entrance;
    case 1: return r.TimeLimit;
    case 2: return r.TimeLimit >= 1 ? ResourceUnit(r.LimitType) : QString();
    case 3: return r.TimeControl;
    case 4: return r.PLU;
    case 5: return QVariant::fromValue(r.Price);
    case 6: return r.ForValue;
    case 7: return r.ForValue >= 1 ? ResourceUnit(r.ForUnit) : QString();
    case 8: return r.AfterDelay;
    case 9: return r.AfterValue;
    case 10: return r.AfterValue >= 1 ? ResourceUnit(r.AfterUnit) : QString();
    default: return {};
    }
}
