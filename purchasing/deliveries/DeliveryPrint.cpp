/*
 * Gathers one delivery from its tables and feeds it to the report template. HasErrors must run
 * first, because it opens the tables that Execute then searches without checking them. Execute
 * fills FLines and FValues, with FillLine looking up product, supplier condition, package, barcode
 * and order for each line. DataSet and Variable only read that stored state, so Print and
 * OpenReport show whatever the last Execute left.
 */
#include "purchasing/deliveries/DeliveryPrint.h"
#include "foundation/DateTimeFormat.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ReportOpener.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "platform/report/ReportData.h"
#include "products/ProductSelections.h"
#include "purchasing/PrintTables.h"
#include "purchasing/StockTables.h"

#include <algorithm>

namespace DeliveryPrintDetail {


const QString PrintOperation = QStringLiteral("print the delivery");

// The fields the document reads, per table; the optional ones print empty when missing.
const std::vector<StockTables::TStockFieldDef> PrintHeaderFields = {
    {"ID", ftInteger}, {"VENDORID", ftInteger}, {"DELIV_DATE", ftDate}, {"REFERENCE", ftString}, {"DOC_NR", ftString}};
const std::vector<StockTables::TStockFieldDef> PrintLineFields = {
    {"DELIVERYID", ftInteger}, {"ORDERID", ftInteger}, {"PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"RECEIVED", ftInteger},
    {"ITEMSQTY", ftInteger}, {"QTY", ftInteger}, {"TORETURN", ftInteger}, {"DAMAGED", ftInteger},
    {"RTRN_REASN", ftString}, {"DMGE_REASN", ftString}};
// FillLine also reads the names, the article and the prices from this table, although only the key
// is listed. A missing or null price column leaves that price at its default.
const std::vector<StockTables::TStockFieldDef> PrintProductFields = {{"N_PLU", ftInteger}};
const std::vector<StockTables::TStockFieldDef> PrintBarcodeFields = {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString}};
const std::vector<StockTables::TStockFieldDef> PrintSupplyFields = {
    {"PLU", ftInteger}, {"PACKAGE_ID", ftInteger}, {"ARTICUL", ftString}, {"DESCRIPT", ftString}};
const std::vector<StockTables::TStockFieldDef> PrintPackageFields = {{"ID", ftInteger}, {"NAME", ftString}, {"ITEMS_QTY", ftInteger}};
const std::vector<StockTables::TStockFieldDef> PrintOrderFields = {{"ID", ftInteger}, {"ORDERNR", ftString}};

// A null number prints as 0, which FillLine takes as "none" for package and order IDs.
int PrintedInt(TField &field) { return field.IsNull() ? 0 : field.AsInteger(); }
using PrintTables::PrintedText;

// The data set's fields, in the order of a line's values.
const QStringList PrintDataSetFields = [] {
    // DataSet appends its values by position, so a field added or moved here must be added or
    // moved there as well. The list has 34 names: 14 fixed ones, 8 prices, 2 for the order, 8
    // selectors and 2 reasons.
    QStringList fields = {"PLU", "Name", "Article", "SupplierArticleName", "QTY", "RealQTY", "SupplierPLU", "Barcode", "PackageID",
                          "packageName", "Received", "ToReturn", "Damaged", "PackageQTY"};
    for (int i = 1; i <= 8; ++i)
        fields << QStringLiteral("SalePrice%1").arg(i);
    fields << "OrderNR" << "OrderDocNR";
    for (int i = 1; i <= 8; ++i)
        fields << QStringLiteral("Selector%1").arg(i);
    fields << "DamageReason" << "ReturnReason";
    return fields;
}();

} // namespace DeliveryPrintDetail

using namespace DeliveryPrintDetail;

TDataPrintDelivery::TDataPrintDelivery(TDeliverySetup setup, const TProductSelections *selections)
    : FSetup(std::move(setup)), FSelections(selections)
{
}

// Defined here rather than in the header, where TTable is only declared: destroying the unique_ptr
// members needs the complete type.
TDataPrintDelivery::~TDataPrintDelivery() = default;

bool TDataPrintDelivery::HasErrors()
{
    FTotVerpakkingen = 0;
    FError = PrintTables::FailureOf([this] { ConnectTables(); });
    return !FError.isEmpty();
}

void TDataPrintDelivery::ConnectTables()
{
    // The fourth value of each entry is the field by which rows are found later. Delivery lines go
    // by DELIVERYID, so all lines of one delivery can be collected, while products go by N_PLU for
    // a single hit. Changing one of them breaks the matching FindKey, RowsOf or SetRange call.
    const TOrderSetup &folders = FSetup.Orders;
    PrintTables::OpenPrintTables<EOrderError>({
        {TableRTDelivery, folders.StockPath, DeliveryTables::DeliveryTableName, "ID", PrintHeaderFields},
        {TableRTdeiveryDetl, folders.StockPath, DeliveryTables::LinesTableName, "DELIVERYID", PrintLineFields},
        {TableProduct, folders.DataPath, "PRODUCT.DBF", "N_PLU", PrintProductFields},
        {TableVendor, folders.StockPath, "Vendors.DB", "", PrintTables::VendorFields()},
        {TableBarcodes, folders.RetailPath, "rtBarcode.DBF", "N_PLU", PrintBarcodeFields},
        {TablertStockItem, folders.RetailPath, "rtStockItem.DBF", "", {}},
        {TablertItemSupply, folders.RetailPath, "rtItemSupply.DBF", "PLU", PrintSupplyFields},
        {TablePackages, folders.RetailPath, "rtProdPack.DBF", "ID", PrintPackageFields},
        {TableOrders, folders.StockPath, "rtOrders.DBF", "ID", PrintOrderFields},
    }, PrintOperation);
}

// Everything from an earlier run is cleared first, so that an unknown ID can not print the
// previous delivery's lines.
void TDataPrintDelivery::Execute(int deliveryID)
{
    FLines.clear();
    FValues.clear();
    FTotVerpakkingen = 0;
    FSupplierID = 0;
    // Names the table being read at the moment, so that the handler at the end can say which one
    // failed. It has to be kept in step with each change of table.
    QString table = QString::fromLatin1(DeliveryTables::DeliveryTableName);
    try {
        if (!TableRTDelivery->FindKey({deliveryID}))
            return;
        TTable &header = *TableRTDelivery;
        FSupplierID = PrintedInt(header.FieldByName(QStringLiteral("VENDORID")));
        FValues.insert(QStringLiteral("DELIVDATE"), ProgramDateText(header.FieldByName(QStringLiteral("DELIV_DATE")).AsDate()));
        FValues.insert(QStringLiteral("REFERENCE"), PrintedText(header, "REFERENCE"));
        FValues.insert(QStringLiteral("DELIVID"), QString::number(deliveryID));
        FValues.insert(QStringLiteral("DELIVNR"), PrintedText(header, "DOC_NR"));
        table = QString::fromLatin1(DeliveryTables::LinesTableName);
        TTable &lines = *TableRTdeiveryDetl;
        // The row positions are collected first and then visited one by one, and each turn sets
        // its own record before reading fields.
        std::vector<qint64> rows = StockTables::RowsOf(lines, deliveryID);
        for (const qint64 row : rows) {
            // Set again on each turn, because the previous turn cleared the name before its
            // lookups.
            table = QString::fromLatin1(DeliveryTables::LinesTableName);
            lines.SetRecNo(row);
            auto line = std::make_unique<TPrintDeliveryProduct>();
            line->PLU = PrintedInt(lines.FieldByName(QStringLiteral("PLU")));
            line->QTY = PrintedInt(lines.FieldByName(QStringLiteral("QTY")));
            line->RealQTY = PrintedInt(lines.FieldByName(QStringLiteral("ITEMSQTY")));
            line->PackageID = PrintedInt(lines.FieldByName(QStringLiteral("PACKAGEID")));
            line->Received = PrintedInt(lines.FieldByName(QStringLiteral("RECEIVED")));
            line->ToReturn = PrintedInt(lines.FieldByName(QStringLiteral("TORETURN")));
            line->Damaged = PrintedInt(lines.FieldByName(QStringLiteral("DAMAGED")));
            line->ReturnReason = PrintedText(lines, "RTRN_REASN");
            line->DamageReason = PrintedText(lines, "DMGE_REASN");
            line->ordernr = PrintedInt(lines.FieldByName(QStringLiteral("ORDERID")));
            line->DeliveryID = deliveryID;
            table.clear();   // the lookups name their own tables
            FillLine(*line);
            // The total adds QTY, so return lines lower it: lines of 10 and -3 give 7.
            FTotVerpakkingen += line->QTY;
            FLines.push_back(std::move(line));
        }
        table = QStringLiteral("Vendors.DB");
        ReadSupplier(FSupplierID);
    } catch (const EOrderError &) {
        // An EOrderError raised by a lookup already names its table and passes unchanged; any
        // other exception is wrapped once with the current table name.
        throw;
    } catch (const std::exception &error) {
        throw EOrderError(StockTables::Failure(PrintOperation, table, QString::fromUtf8(error.what())));
    }
    // The sort is stable, so lines with equal supplier numbers keep the order in which they were
    // read. Lines without a number come first, as an empty text sorts before any other.
    std::stable_sort(FLines.begin(), FLines.end(), [](const auto &a, const auto &b) {
        return a->PLUSupplier.compare(b->PLUSupplier, Qt::CaseInsensitive) < 0;
    });
}

// Completes a line from the other tables, using the PLU, PackageID and ordernr that Execute has
// already set. A record that is not found is no error: the line still prints, with those fields
// empty or at their defaults.
void TDataPrintDelivery::FillLine(TPrintDeliveryProduct &line)
{
    // Wraps one table's reading so that a failure carries that table's name.
    const auto lookup = [](const QString &tableName, const auto &read) {
        try {
            read();
        } catch (const EOrderError &) {
            throw;
        } catch (const std::exception &error) {
            throw EOrderError(StockTables::Failure(PrintOperation, tableName, QString::fromUtf8(error.what())));
        }
    };
    lookup(QStringLiteral("PRODUCT.DBF"), [&] {
        TTable &product = *TableProduct;
        if (!product.FindKey({line.PLU}))
            return;
        // C_RECEPT is preferred and C_Name is used only when it is empty. The supply lookup
        // further down falls back on this name, so the product has to be read first.
        line.Name = PrintedText(product, "C_RECEPT");
        if (line.Name.isEmpty())
            line.Name = PrintedText(product, "C_Name");
        line.Article = PrintedText(product, "ARTICLE");
        for (int i = 0; i < 8; ++i)
            if (TField *price = product.FindField(QStringLiteral("N_%1").arg(i + 1)); price && !price->IsNull())
                line.SalePrice[i] = Money::FromRaw(price->AsCurrencyRaw());
    });
    if (FSelections && FSetup.Orders.ProductInfo)
        if (const TProductInfo *info = FSetup.Orders.ProductInfo(line.PLU)) {
            // The order must follow the selection lists, which are numbered from 1: Brand is
            // looked up in list 1 and Selection4 in list 8. An ID of 0 means nothing was chosen
            // and gives an empty text.
            const int ids[] = {info->Brand, info->Department, info->Category, info->Variety,
                               info->Selection1, info->Selection2, info->Selection3, info->Selection4};
            for (int i = 0; i < 8; ++i)
                line.Selector[i] = ids[i] ? GetSelectorName(FSelections->List(i + 1), ids[i]) : QString();
        }
    // The condition of the line's own product in the line's package.
    lookup(QStringLiteral("rtItemSupply.DBF"), [&] {
        TTable &supply = *TablertItemSupply;
        // The range limits the walk to this product's conditions, and the first one with the
        // line's package wins. The break leaves only the loop, so the range is still cancelled
        // before the next line's search. Without a matching condition the supplier number and name
        // stay empty; the product's name stands in only when a condition has no description.
        supply.SetRange({line.PLU}, {line.PLU});
        for (supply.First(); !supply.Eof(); supply.Next())
            if (PrintedInt(supply.FieldByName(QStringLiteral("PACKAGE_ID"))) == line.PackageID) {
                line.PLUSupplier = PrintedText(supply, "ARTICUL");
                line.SupplierartName = PrintedText(supply, "DESCRIPT");
                if (line.SupplierartName.isEmpty())
                    line.SupplierartName = line.Name;
                break;
            }
        supply.CancelRange();
    });
    lookup(QStringLiteral("rtProdPack.DBF"), [&] {
        // A line without a package, or with an unknown one, prints as "Stuks" with a quantity of
        // 1. A known package with an empty name also prints as "Stuks" but keeps its own
        // ITEMS_QTY.
        line.PackageName.clear();
        line.PackageQty = 1;
        if (line.PackageID != 0 && TablePackages->FindKey({line.PackageID})) {
            line.PackageName = PrintedText(*TablePackages, "NAME");
            line.PackageQty = PrintedInt(TablePackages->FieldByName(QStringLiteral("ITEMS_QTY")));
        }
        if (line.PackageName.isEmpty())
            line.PackageName = QStringLiteral("Stuks");
    });
    lookup(QStringLiteral("rtBarcode.DBF"), [&] { line.Barcode = PrintTables::LineBarcode(*TableBarcodes, line.PLU, line.PackageID); });
    lookup(QStringLiteral("rtOrders.DBF"), [&] {
        if (line.ordernr != 0 && TableOrders->FindKey({line.ordernr}))
            line.OrderDocNR = PrintedText(*TableOrders, "ORDERNR");
    });
}

void TDataPrintDelivery::ReadSupplier(int vendorID) { PrintTables::ReadSupplierValues(*TableVendor, vendorID, FValues); }

// FValues has upper-case keys, so the name is raised before any lookup. A known name without a
// value still returns true and gives an empty text; false is kept for names the document does not
// have.
bool TDataPrintDelivery::Variable(const QString &name, QVariant &value) const
{
    static const QStringList names = {"DELIVDATE", "REFERENCE", "DELIVID", "DELIVNR"};
    const QString upper = name.toUpper();
    if (upper == QLatin1String("TOTALPACKAGES")) {
        value = FTotVerpakkingen;
        return true;
    }
    if (!names.contains(upper) && !PrintTables::IsSupplierVariable(upper))
        return false;
    value = FValues.value(upper);
    return true;
}

// Builds a new table on each call, with one row per line in the order Execute sorted them.
std::shared_ptr<TReportMemTable> TDataPrintDelivery::DataSet() const
{
    auto data = std::make_shared<TReportMemTable>(PrintDataSetFields);
    for (const auto &line : FLines) {
        // The values are positional and must match PrintDataSetFields one for one; note that the
        // damage reason comes before the return reason.
        QVariantList row = {line->PLU, line->Name, line->Article, line->SupplierartName, line->QTY, line->RealQTY,
                            line->PLUSupplier, line->Barcode, line->PackageID, line->PackageName, line->Received,
                            line->ToReturn, line->Damaged, line->PackageQty};
        for (const Money &price : line->SalePrice)
            row << price.ToDouble();
        row << line->ordernr << line->OrderDocNR;
        for (const QString &selector : line->Selector)
            row << selector;
        row << line->DamageReason << line->ReturnReason;
        data->AppendRow(row);
    }
    return data;
}

bool TDataPrintDelivery::OpenReport(TReport &report) const
{
    // The value lookup holds a pointer to this object, so the object has to stay alive while the
    // report can still ask for variables. Print meets this by keeping the report local.
    return openReport(QStringLiteral("TRDelivery"), report, [this](const QString &, TReport &r) {
        r.SetDataSet(QStringLiteral("frxDBDataset1"), DataSet());
        r.SetValueLookup([this](const QString &name, QVariant &value) { return Variable(name, value); });
    });
}

void TDataPrintDelivery::Print(bool toPrinter, QWidget *parent) const
{
    TReport report;
    if (OpenReport(report))
        report.PrintOrPreview(toPrinter, parent);
}

void printdelivery(bool ToPrinter, int deliveryID, QWidget *parent)
{
    // The program's selections are passed along so that the selector columns are filled; without
    // them those columns would print empty.
    TDataPrintDelivery data(ProgramDeliverySetup(), &ProductSelections());
    PrintTables::RunPrintModule(data, deliveryID, ToPrinter, parent);
}
