/*
 * Builds a report of supplier invoice lines and shows it in a grid. CreateReport drives the work:
 * LoadInvoiceList picks the invoice headers of the range into FInvList, LoadData joins the stored
 * invoice lines to those headers, to the product data and to the deliveries, and the grid then
 * gets a TqDataSource over FLines. LoadData finds a header only through FInvList, so it has to run
 * after LoadInvoiceList. The grid and FSource read from FLines, so both let go before the lines
 * are rebuilt.
 */
#include "purchasing/invoices/InvoiceReport.h"

#include "foundation/LanguageManager.h"
#include "foundation/qDataSources.h"
#include "platform/db/Table.h"
#include "platform/ui/GridView.h"
#include "products/ProductBase.h"
#include "purchasing/PrintTables.h"
#include "purchasing/StockTables.h"
#include "purchasing/deliveries/DeliveryData.h"

#include <QHash>

namespace {

// Goes into the failure text after "Can not", as in "Can not create the invoices report. Reason:
// ...", so it has to stay a bare verb phrase.
const QString InvoiceReportOperation = QStringLiteral("create the invoices report");

const std::vector<StockTables::TStockFieldDef> InvoiceReportHeaderFields = {
    {"ID", ftFloat}, {"INV_NR", ftString}, {"VENDORID", ftFloat}, {"INV_DATE", ftDate}, {"REFERENCE", ftString}, {"STATE", ftFloat}};
const std::vector<StockTables::TStockFieldDef> InvoiceReportLineFields = {
    {"ID", ftInteger}, {"PLU", ftInteger}, {"ITEMSQTY", ftInteger}, {"PRICE", ftCurrency}, {"DISCOUNT", ftCurrency},
    {"VAT", ftCurrency}, {"DELIVERYID", ftInteger}};
const std::vector<StockTables::TStockFieldDef> InvoiceReportDeliveryFields = {
    {"ID", ftInteger}, {"DELIV_DATE", ftDate}, {"DOC_NR", ftString}, {"REFERENCE", ftString}};

// Opens a table the report reads and walks it; any failure names the table.
template <class Row>
void ReadInvoiceReportTable(const QString &folder, const char *name, const std::vector<StockTables::TStockFieldDef> &fields, Row &&row)
{
    StockTables::ReadTable<EInvoiceError>(folder, QString::fromLatin1(name), fields, InvoiceReportOperation, std::forward<Row>(row));
}

// A null field counts as zero. The raw currency number is handed on as it is, without a detour
// through a double.
Money InvoiceReportMoney(TTable &table, const char *name)
{
    TField &field = table.FieldByName(QString::fromLatin1(name));
    return field.IsNull() ? Money() : Money::FromRaw(field.AsCurrencyRaw());
}

// The part of a delivery that a report row shows. LoadData keeps these by delivery ID, so an
// invoice line needs one hash lookup and no search in the table.
struct TInvoiceReportDelivery {
    QDate Date;
    QString Nr, Reference;
};

} // namespace

TInvoiceReportForm::TInvoiceReportForm(TStockReportSetup setup, QWidget *parent)
    : TStockReportWindow(QStringLiteral("InvoiceReportForm"), Translate(QStringLiteral("Invoices")),
                         Translate(QStringLiteral("INVOICES")), QStringLiteral("Invoices.xlsx"), parent),
      FSetup(std::move(setup))
{
}

TInvoiceReportForm::~TInvoiceReportForm()
{
    // The grid belongs to the base class part, which is destroyed after the members of this class,
    // so it has to drop the model before FSource goes.
    Grid()->SetSourceModel(nullptr);
}

// Collects the matching headers in `taken` and moves them to FInvList only after the suppliers are
// loaded, so a failure in either read leaves FInvList empty and not half filled. When no header
// matches, the suppliers are not read at all.
bool TInvoiceReportForm::LoadInvoiceList(QDate fromDate, QDate toDate)
{
    FLines.Clear();
    FInvList.clear();
    std::vector<std::unique_ptr<TInvInfo>> taken;
    ReadInvoiceReportTable(FSetup.StockPath, InvoiceTables::InvoiceHeaderTable, InvoiceReportHeaderFields, [&](TTable &table) {
        const int state = PrintTables::PrintedInt(table, "STATE");
        const QDate date = table.FieldByName(QStringLiteral("INV_DATE")).AsDate();
        // A null `fromDate` ignores `toDate` and takes states from 2 up. With a range, state 1 is
        // enough but the date must be valid: an invoice of state 1 dated on `toDate` is taken, one
        // without a date is not.
        const bool wanted = fromDate.isNull() ? state >= 2 : state >= 1 && date.isValid() && date >= fromDate && date <= toDate;
        if (!wanted)
            return;
        auto invoice = std::make_unique<TInvInfo>();
        invoice->ID = PrintTables::PrintedInt(table, "ID");
        invoice->Nr = PrintTables::PrintedText(table, "INV_NR");
        invoice->Reference = PrintTables::PrintedText(table, "REFERENCE");
        invoice->InvDate = date;
        invoice->SupplierID = PrintTables::PrintedInt(table, "VENDORID");
        taken.push_back(std::move(invoice));
    });
    if (taken.empty())
        return false;
    TSupplierList suppliers;
    suppliers.LoadFromFolder(FSetup.StockPath);
    for (auto &invoice : taken) {
        invoice->SupplierName = suppliers.SupplierNameOrID(invoice->SupplierID);
        FInvList.push_back(std::move(invoice));
    }
    return true;
}

// A linear search. The pointer stays owned by FInvList and is valid until LoadInvoiceList clears
// the list; null means the invoice was not picked for the report.
const TInvInfo *TInvoiceReportForm::SeekInvoice(int invoiceID) const
{
    for (const auto &invoice : FInvList)
        if (invoice->ID == invoiceID)
            return invoice.get();
    return nullptr;
}

// Gathers the rows in `made` and touches FLines only when both tables are read, so an error
// halfway puts no partial rows into the report.
bool TInvoiceReportForm::LoadData()
{
    QHash<int, TInvoiceReportDelivery> deliveries;
    ReadInvoiceReportTable(FSetup.StockPath, DeliveryTables::DeliveryTableName, InvoiceReportDeliveryFields, [&](TTable &table) {
        // When a delivery ID occurs twice, the later row replaces the earlier one.
        deliveries.insert(PrintTables::PrintedInt(table, "ID"),
                          {table.FieldByName(QStringLiteral("DELIV_DATE")).AsDate(), PrintTables::PrintedText(table, "DOC_NR"),
                           PrintTables::PrintedText(table, "REFERENCE")});
    });
    std::vector<std::unique_ptr<TInvoiceReportLine>> made;
    const TInvInfo *last = nullptr;
    ReadInvoiceReportTable(FSetup.StockPath, InvoiceTables::InvoiceLinesTable, InvoiceReportLineFields, [&](TTable &table) {
        const int invoiceID = PrintTables::PrintedInt(table, "ID");
        // Consecutive lines of one invoice reuse the header found last: for the IDs 7, 7, 7, 9 the
        // list is searched twice. After a line of an unlisted invoice `last` is null, so the next
        // line searches again.
        if (!last || last->ID != invoiceID)
            last = SeekInvoice(invoiceID);
        if (!last)
            return;
        auto line = std::make_unique<TInvoiceReportLine>();
        QVariantList &v = line->Values;
        // Every column needs a slot before the assignments by index below; a slot left untouched
        // shows as an empty cell.
        for (int i = 0; i < TInvoiceReportLine::irColumnCount; ++i)
            v.append(QVariant());
        using L = TInvoiceReportLine;
        v[L::irInvoiceID] = last->ID;
        v[L::irInvoiceNr] = last->Nr;
        v[L::irInvoiceDate] = last->InvDate.isValid() ? QVariant(last->InvDate) : QVariant();
        v[L::irSupplier] = last->SupplierName;
        v[L::irReference] = last->Reference;
        const int plu = PrintTables::PrintedInt(table, "PLU");
        v[L::irPLU] = plu;
        // Without a lookup function, or for an unknown PLU, the row is kept and only its article,
        // product and classification cells stay empty.
        if (TProductInfo *product = FSetup.ProductInfo ? FSetup.ProductInfo(plu) : nullptr) {
            v[L::irArticle] = product->Article;
            v[L::irProduct] = product->LongName;
            const std::array<QString, 4> names = ClassificationNames(FSetup, *product);
            // Relies on irBrand, irDepartment, irCategory and irVareity following each other in
            // the enum, in the order of the returned names.
            for (int i = 0; i < 4; ++i)
                v[L::irBrand + i] = names[std::size_t(i)];
        }
        v[L::irItems] = PrintTables::PrintedInt(table, "ITEMSQTY");
        v[L::irAmount] = QVariant::fromValue(InvoiceReportMoney(table, "PRICE"));
        v[L::irDiscount] = QVariant::fromValue(InvoiceReportMoney(table, "DISCOUNT"));
        // The table holds the VAT as a fraction and the column shows a percentage: 0.21 becomes
        // 21.
        v[L::irVat] = QVariant::fromValue(InvoiceReportMoney(table, "VAT") * Money::FromInt(100));
        // A line without delivery, or of a delivery no longer there, keeps the columns empty.
        const int deliveryID = PrintTables::PrintedInt(table, "DELIVERYID");
        if (const auto delivery = deliveries.constFind(deliveryID); deliveryID != 0 && delivery != deliveries.cend()) {
            v[L::irDeliveryNr] = delivery->Nr;
            v[L::irDeliveryDate] = delivery->Date.isValid() ? QVariant(delivery->Date) : QVariant();
            v[L::irDeliveryReference] = delivery->Reference;
        }
        made.push_back(std::move(line));
    });
    FLines.BeginUpdate();
    FLines.Clear();
    for (auto &line : made) {
        // The IDs are given afresh from 1, in the order the lines were read.
        line->SetID(FLines.Count() + 1);
        FLines.Add(std::move(line));
    }
    FLines.EndUpdate();
    return true;
}

bool TInvoiceReportForm::CreateReport(QDate fromDate, QDate toDate)
{
    // The old source has to leave the grid before LoadInvoiceList clears the lines under it. When
    // this method returns false, the grid stays without a model.
    Grid()->SetSourceModel(nullptr);
    FSource.reset();
    if (!LoadInvoiceList(fromDate, toDate) || !LoadData())
        return false;
    FSource = std::make_unique<TqDataSource>(&FLines);
    using L = TInvoiceReportLine;
    ShowSource(*FSource,
               {
                   {L::irInvoiceID, "Invoice ID", TqColumnKind::Integer, 60},
                   {L::irInvoiceNr, "Invoice number", TqColumnKind::Text, 100},
                   {L::irInvoiceDate, "Invoice date", TqColumnKind::Date, 90},
                   {L::irSupplier, "Supplier", TqColumnKind::Text, 140},
                   {L::irPLU, "PLU", TqColumnKind::Integer, 60},
                   {L::irArticle, "Article", TqColumnKind::Text, 80},
                   {L::irProduct, "Product", TqColumnKind::Text, 160},
                   {L::irBrand, "Brand", TqColumnKind::Text, 90},
                   {L::irDepartment, "Department", TqColumnKind::Text, 90},
                   {L::irCategory, "Category", TqColumnKind::Text, 90},
                   {L::irVareity, "Vareity", TqColumnKind::Text, 90},
                   {L::irItems, "Items", TqColumnKind::Integer, 60},
                   {L::irAmount, "Amount", TqColumnKind::Money, 80},
                   {L::irDiscount, "Discount %", TqColumnKind::Money, 70},
                   {L::irVat, "VAT %", TqColumnKind::Money, 60},
                   {L::irReference, "Reference", TqColumnKind::Text, 120},
                   {L::irDeliveryNr, "Delivery number", TqColumnKind::Text, 100},
                   {L::irDeliveryDate, "Delivery date", TqColumnKind::Date, 90},
                   {L::irDeliveryReference, "Delivery reference", TqColumnKind::Text, 120},
               },
               QStringLiteral("TInvoiceReportForm"));
    // Column options go by column position, while irAmount is a value index. The two agree because
    // the list above names the columns in enum order (irAmount is 12 in both), so a column
    // inserted before it there would move the footer sum to another column.
    auto amount = Grid()->ColumnOptions(L::irAmount);
    amount.FooterSummary.Kind = TGridSummaryKind::Sum;
    Grid()->SetColumnOptions(L::irAmount, amount);
    Grid()->SetShowFooter(true);
    return true;
}

void CreateInvoiceReport(QDate fromDate, QDate toDate, QWidget *parent)
{
    TInvoiceReportForm form(ProgramStockReportSetup(), parent);
    // CreateReport runs inside the callback, so its false result and its EInvoiceError both reach
    // ShowStockReport. The form lives on the stack until that call returns.
    ShowStockReport(form, [&] { return form.CreateReport(fromDate, toDate); });
}
