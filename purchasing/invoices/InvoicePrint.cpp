/*
 * Prints a supplier invoice in two ways: TDataPrintInvoice reads a stored invoice straight from
 * its tables for a fixed template, and TInvoiceDocPrint lets the report engine read a loaded
 * TInvoiceDoc by published names. In the first, HasErrors opens the tables and has to succeed
 * before Execute, which gathers the header values and lines; DataSet and frordersGetValue then
 * hand these to the report that Print opens. In the second, the constructor brings the totals up
 * to date and makes views that read the live objects when a template asks. The document, its
 * supplier and the printing object therefore have to outlive the report.
 */
#include "purchasing/invoices/InvoicePrint.h"
#include "foundation/DateTimeFormat.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ReportOpener.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "platform/report/ReportData.h"
#include "products/ProductBase.h"
#include "purchasing/PrintTables.h"
#include "purchasing/StockTables.h"

#include <QDir>
#include <algorithm>

namespace InvoicePrintDetail {

// Completes the sentence "Can not <operation>. Reason: ...", so it has to stay a lower-case verb
// phrase.
const QString InvoicePrintOperation = QStringLiteral("print the invoice");
const QString InvoiceTemplateName = QStringLiteral("TRSupplierinvoice.fr3");
// What rtSupInvDtl.dbf holds in PRICE for a price never set.
constexpr qint64 InvoiceNoPrice = 2147483647;

// The fields the document reads, per table.
const std::vector<StockTables::TStockFieldDef> InvoicePrintHeaderFields = {
    {"ID", ftFloat}, {"VENDORID", ftFloat}, {"INV_DATE", ftDate}, {"AMOUNT", ftFloat}, {"REFERENCE", ftString},
    {"INV_NR", ftString}};
// ID here is the invoice's ID, shared by its lines, and not a number of the line itself; Execute
// collects the rows by it.
const std::vector<StockTables::TStockFieldDef> InvoicePrintLineFields = {
    {"ID", ftInteger}, {"PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"QTY", ftInteger}, {"ITEMSQTY", ftInteger},
    {"PRICE", ftCurrency}, {"VAT", ftCurrency}};
// Lists the key alone, although FillLine also reads C_RECEPT, C_Name and ARTICLE from this table.
const std::vector<StockTables::TStockFieldDef> InvoicePrintProductFields = {{"N_PLU", ftInteger}};
const std::vector<StockTables::TStockFieldDef> InvoicePrintBarcodeFields = {
    {"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString}};
// DISCOUNT and NETPRICE are read from this table too without being listed; InvoicePrintedMoney
// gives zero for them when the table lacks the field.
const std::vector<StockTables::TStockFieldDef> InvoicePrintSupplyFields = {
    {"PLU", ftInteger}, {"VENDOR_ID", ftInteger}, {"PACKAGE_ID", ftInteger}, {"ARTICUL", ftString}, {"DESCRIPT", ftString}};
const std::vector<StockTables::TStockFieldDef> InvoicePrintPackageFields = {
    {"ID", ftInteger}, {"NAME", ftString}, {"ITEMS_QTY", ftInteger}};

using PrintTables::PrintedInt;
using PrintTables::PrintedText;

// Takes the field's raw currency value unconverted. A missing field and a null one both give zero,
// so a caller can not tell either from a stored zero.
Money InvoicePrintedMoney(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field && !field->IsNull() ? Money::FromRaw(field->AsCurrencyRaw()) : Money();
}


// The data set's fields, in the order of a printed line's values.
const QStringList InvoicePrintDataSetFields = {"PLU", "Name", "Price", "RealQTY", "SupplierPLU", "QTY", "barcode",
                                               "Article", "SupplierArticleName", "packageID", "PackageName",
                                               "Discount", "NetNetPrice", "VAT", "PackageQTY"};

} // namespace InvoicePrintDetail

using namespace InvoicePrintDetail;

// An empty formsPath makes OpenReport take the forms folder from the program settings.
TDataPrintInvoice::TDataPrintInvoice(TInvoiceSetup setup, QString formsPath)
    : FSetup(std::move(setup)), FFormsPath(std::move(formsPath))
{
}

TDataPrintInvoice::~TDataPrintInvoice() = default;

// True means failure: the text of what went wrong when opening the tables is kept in FError, and
// an empty text counts as success.
bool TDataPrintInvoice::HasErrors()
{
    FTotalPackages = 0;
    FError = PrintTables::FailureOf([this] { ConnectTables(); });
    return !FError.isEmpty();
}

void TDataPrintInvoice::ConnectTables()
{
    // Each row gives the table to fill, its folder and file, the key it is searched by and the
    // fields it must have. The later FindKey, RowsOf and SetRange calls pass values for exactly
    // these keys, so changing a key here means changing those calls.
    PrintTables::OpenPrintTables<EInvoiceError>({
        {FInvoice, FSetup.StockPath, InvoiceTables::InvoiceHeaderTable, "ID", InvoicePrintHeaderFields},
        {FInvoiceLines, FSetup.StockPath, InvoiceTables::InvoiceLinesTable, "ID", InvoicePrintLineFields},
        {FVendor, FSetup.StockPath, "Vendors.DB", "", PrintTables::VendorFields()},
        {FProduct, FSetup.DataPath, "Product.dbf", "N_PLU", InvoicePrintProductFields},
        {FBarcode, FSetup.RetailPath, "RTBarcode.dbf", "N_PLU", InvoicePrintBarcodeFields},
        {FItemSupply, FSetup.RetailPath, "rtItemSupply.dbf", "PLU", InvoicePrintSupplyFields},
        {FPackages, FSetup.RetailPath, "rtProdpack.dbf", "ID", InvoicePrintPackageFields},
    }, InvoicePrintOperation);
}

void TDataPrintInvoice::Execute(int invoiceID)
{
    // Everything from an earlier run is dropped first, so an invoice that is not found can not
    // print the lines or values of the one before.
    FLines.clear();
    FValues.clear();
    FTotalPackages = 0;
    FSupplierID = 0;
    // Follows the table being read, so that the handler below can name it in the error; it has to
    // be set before the first read of another table.
    QString table = QString::fromLatin1(InvoiceTables::InvoiceHeaderTable);
    try {
        TTable &header = *FInvoice;
        header.Refresh();
        // An ID the table does not hold prints the template with empty values and no lines.
        if (!header.FindKey({invoiceID}))
            return;
        FSupplierID = PrintedInt(header, "VENDORID");
        const TField &date = header.FieldByName(QStringLiteral("INV_DATE"));
        // The names are stored in upper case because frordersGetValue looks them up that way; a
        // key with lower-case letters would not be found. A null date prints as empty text.
        FValues.insert(QStringLiteral("INVDATE"), date.IsNull() ? QString() : ProgramDateText(date.AsDate()));
        FValues.insert(QStringLiteral("TOTALAMOUNT"), InvoicePrintedMoney(header, "AMOUNT").ToPlainString());
        FValues.insert(QStringLiteral("REFERENCE"), PrintedText(header, "REFERENCE"));
        FValues.insert(QStringLiteral("INVID"), QString::number(invoiceID));
        FValues.insert(QStringLiteral("INV_NR"), PrintedText(header, "INV_NR"));
        table = QString::fromLatin1(InvoiceTables::InvoiceLinesTable);
        TTable &lines = *FInvoiceLines;
        lines.Refresh();
        // The rows are record numbers, gathered before the loop starts moving the table with
        // SetRecNo.
        for (const qint64 row : StockTables::RowsOf(lines, invoiceID)) {
            // Set again for each row, because the previous pass cleared it before its lookups.
            table = QString::fromLatin1(InvoiceTables::InvoiceLinesTable);
            lines.SetRecNo(row);
            auto line = std::make_unique<TPrintSupplierInvoiceProduct>();
            line->PLU = PrintedInt(lines, "PLU");
            // QTY counts packages and RealQTY single items: 3 packages of 12 would be stored as 3
            // and 36.
            line->QTY = PrintedInt(lines, "QTY");
            line->RealQTY = PrintedInt(lines, "ITEMSQTY");
            const Money price = InvoicePrintedMoney(lines, "PRICE");
            // The marker is compared as a whole amount, 2147483647 currency units, and not as a
            // raw value. A line holding it prints a price of zero.
            line->Price = price == Money::FromInt(InvoiceNoPrice) ? Money() : price;
            line->VAT = InvoicePrintedMoney(lines, "VAT");
            const int storedPackage = PrintedInt(lines, "PACKAGEID");
            table.clear();   // the lookups name their own tables
            FillLine(*line, storedPackage);
            // Adds up packages across different products: lines of 3 and 5 packages make
            // TOTALPACKAGES 8.
            FTotalPackages += line->QTY;
            FLines.push_back(std::move(line));
        }
        table = QStringLiteral("Vendors.DB");
        ReadSupplier(FSupplierID);
    } catch (const EInvoiceError &) {
        // Passed on unchanged, since its text already names the operation and the table; the
        // handler below would have only the cleared table name for a failed lookup.
        throw;
    } catch (const std::exception &error) {
        throw EInvoiceError(StockTables::Failure(InvoicePrintOperation, table, QString::fromUtf8(error.what())));
    }
    // Sorts by product name regardless of case. Being stable, it keeps lines of equal name in
    // their table order; lines whose product was not found have an empty name and come first.
    std::stable_sort(FLines.begin(), FLines.end(),
                     [](const auto &a, const auto &b) { return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0; });
}

// Completes a line from four lookup tables. The order matters: the supplier conditions decide
// line.PackageID, which the package and barcode lookups then use, and the product's names serve as
// fallback for the supplier's description.
void TDataPrintInvoice::FillLine(TPrintSupplierInvoiceProduct &line, int storedPackage)
{
    // Runs one lookup and turns its failure into an EInvoiceError naming that table, which Execute
    // lets through as it is.
    const auto lookup = [](const QString &tableName, const auto &read) {
        try {
            read();
        } catch (const std::exception &error) {
            throw EInvoiceError(StockTables::Failure(InvoicePrintOperation, tableName, QString::fromUtf8(error.what())));
        }
    };
    QString recept, name;
    lookup(QStringLiteral("Product.dbf"), [&] {
        TTable &product = *FProduct;
        // The return leaves just this lambda. For an unknown product the name and article stay
        // empty, but the supplier, package and barcode lookups still run.
        if (!product.FindKey({line.PLU}))
            return;
        recept = PrintedText(product, "C_RECEPT");
        name = PrintedText(product, "C_Name");
        // C_RECEPT is preferred as the printed name; C_Name is used when it is empty.
        line.Name = !recept.isEmpty() ? recept : name;
        line.Article = PrintedText(product, "ARTICLE");
    });
    // The supplier's conditions of the product: the first one gives the supplier's article; the
    // one of the line's package (a package ID of rtProdPack.DBF, as the invoice stores it) gives
    // the discount and net-net price.
    QString descript;
    lookup(QStringLiteral("rtItemSupply.dbf"), [&] {
        TTable &supply = *FItemSupply;
        supply.Refresh();
        // The range narrows the table by product alone, so conditions of other suppliers are still
        // in it and the loop has to skip them.
        supply.SetRange({line.PLU}, {line.PLU});
        bool first = true;
        for (supply.First(); !supply.Eof(); supply.Next()) {
            if (PrintedInt(supply, "VENDOR_ID") != FSupplierID)
                continue;
            // Taken from the supplier's first condition whatever its package, so the article
            // prints even when no condition fits the line's package.
            if (first) {
                line.SupplierPLU = PrintedText(supply, "ARTICUL");
                descript = PrintedText(supply, "DESCRIPT");
                first = false;
            }
            // A PackageID still zero means no match yet, so the first matching condition wins.
            // With stored package 7 and conditions for packages 3, 7 and 7, the first gives the
            // article, the second the discount and net-net price, and the third is ignored.
            if (storedPackage != 0 && PrintedInt(supply, "PACKAGE_ID") == storedPackage && line.PackageID == 0) {
                line.PackageID = storedPackage;
                line.Discount = InvoicePrintedMoney(supply, "DISCOUNT");
                line.NetNetPrice = InvoicePrintedMoney(supply, "NETPRICE");
            }
        }
        // Lifts the limit to this product, as the table stays open for the following lines.
        supply.CancelRange();
    });
    // Falls back from the supplier's description to C_RECEPT and then to C_Name. The description
    // comes from the first condition, not from the one matching the package.
    line.SupplierArticleName = !descript.isEmpty() ? descript : !recept.isEmpty() ? recept : name;
    lookup(QStringLiteral("rtProdpack.dbf"), [&] {
        // PackageID is set only when a supplier condition matched. A line with a stored package
        // but no such condition therefore prints as "Stuks", without a package size being read.
        if (line.PackageID != 0 && FPackages->FindKey({line.PackageID})) {
            line.PackageName = PrintedText(*FPackages, "NAME");
            line.PackageQTY = PrintedInt(*FPackages, "ITEMS_QTY");
        }
        // Also covers a package found with an empty name; its ITEMS_QTY is then kept beside
        // "Stuks".
        if (line.PackageName.isEmpty())
            line.PackageName = QStringLiteral("Stuks");
    });
    // Has to follow the supplier lookup, because the barcode is chosen by product and by the
    // PackageID found there, which is zero when no condition matched.
    lookup(QStringLiteral("RTBarcode.dbf"), [&] {
        FBarcode->Refresh();
        line.Barcode = PrintTables::LineBarcode(*FBarcode, line.PLU, line.PackageID);
    });
}

void TDataPrintInvoice::ReadSupplier(int vendorID) { PrintTables::ReadSupplierValues(*FVendor, vendorID, FValues); }

// Answers the template's variables regardless of case. False tells the caller that the name is not
// one of the invoice's or supplier's.
bool TDataPrintInvoice::frordersGetValue(const QString &name, QVariant &value) const
{
    static const QStringList names = {"INVDATE", "TOTALAMOUNT", "REFERENCE", "INVID", "INV_NR"};
    const QString upper = name.toUpper();
    if (upper == QLatin1String("TOTALPACKAGES")) {
        value = FTotalPackages;
        return true;
    }
    // A known name without a stored value, as after an invoice that was not found, still answers
    // true with an empty value.
    if (!names.contains(upper) && !PrintTables::IsSupplierVariable(upper))
        return false;
    value = FValues.value(upper);
    return true;
}

// Builds a new table from the lines as they are now. The values of a row go by position, so their
// order has to match InvoicePrintDataSetFields; amounts are handed over as doubles.
std::shared_ptr<TReportMemTable> TDataPrintInvoice::DataSet() const
{
    auto data = std::make_shared<TReportMemTable>(InvoicePrintDataSetFields);
    for (const auto &line : FLines)
        data->AppendRow({line->PLU, line->Name, line->Price.ToDouble(), line->RealQTY, line->SupplierPLU, line->QTY,
                         line->Barcode, line->Article, line->SupplierArticleName, line->PackageID, line->PackageName,
                         line->Discount.ToDouble(), line->NetNetPrice.ToDouble(), line->VAT.ToDouble(), line->PackageQTY});
    return data;
}

bool TDataPrintInvoice::OpenReport(TReport &report) const
{
    // A folder given to the constructor takes precedence over the one in the settings.
    const QString forms = !FFormsPath.isEmpty() ? FFormsPath : DravikSettings().FormsPath;
    const QString file = ReportFileName(InvoiceTemplateName, forms);
    if (file.isEmpty()) {
        MessageBoxes::ShowError(forms + InvoiceTemplateName + QStringLiteral(" not found"), MessageBoxes::OkButton);
        return false;
    }
    return openReport(file, report, [this](const QString &, TReport &r) {
        // The data set name has to be the one the template's bands refer to.
        r.SetDataSet(QStringLiteral("frxDBDataset1"), DataSet());
        // The lookup keeps a pointer to this object, so the object has to live until the report
        // has finished printing.
        r.SetValueLookup([this](const QString &name, QVariant &value) { return frordersGetValue(name, value); });
    });
}

// When OpenReport fails nothing is printed; for a missing template the user has already been told.
void TDataPrintInvoice::Print(bool toPrinter, QWidget *parent) const
{
    TReport report;
    if (OpenReport(report))
        report.PrintOrPreview(toPrinter, parent);
}

void printinvoice(bool toPrinter, int invoiceID, QWidget *parent)
{
    TDataPrintInvoice data(ProgramInvoiceSetup());
    PrintTables::RunPrintModule(data, invoiceID, toPrinter, parent);
}

// ---- the document as the report engine prints it ----

// An object of the printed invoice, read by name.
class TInvoiceDocPrint::TView : public IPublishedObject {
public:
    // Keeps a reference to the class table, not a copy. The tables used here are function statics,
    // so they outlive the views.
    TView(const TPublishedClass &table, std::function<QVariant(const QString &)> read) : Table(table), Read(std::move(read)) {}
    const TPublishedClass &PublishedClass() const override { return Table; }
    const TPublishedClass &Table;
    std::function<QVariant(const QString &)> Read;
};

namespace InvoicePrintDetail {

using TInvoiceView = TInvoiceDocPrint::TView;

// Makes a class table whose values pass their own name to the view's Read: asking for "frPLU"
// calls Read("frPLU"). The same table thus serves many objects, and the view decides what a name
// means.
TPublishedClass InvoiceViewTable(const char *className, const QStringList &names, TPublishedKind kind = TPublishedKind::Text)
{
    TPublishedClass t(QString::fromLatin1(className));
    for (const QString &name : names)
        t.Add(TPublishedValue{name, kind, [name](const IPublishedObject &object) {
                                  // The cast is unchecked, so an object that publishes such a
                                  // table has to be a TView.
                                  return static_cast<const TInvoiceView &>(object).Read(name);
                              }, {}});
    return t;
}

// A line's published names and the value indexes they read.
const std::vector<std::pair<const char *, int>> &InvoiceLineNames()
{
    // The number, not the position, ties a name to its value: frTotalEx reads 15 although it
    // stands before frTotalPrice, which reads 14. Numbers up to 100 go to TInvoiceItem::GetValue,
    // those above to the selector callback.
    static const std::vector<std::pair<const char *, int>> names = {
        {"frPLU", 1}, {"frDescription", 2}, {"frArticle", 3}, {"frPackageName", 4}, {"frItemsPerPack", 5},
        {"frPackPrice", 6}, {"frItemPrice", 7}, {"frDiscount", 8}, {"frPackNetto", 9}, {"frItemNetto", 10},
        {"frPackQTY", 11}, {"frItemsQty", 12}, {"frVAT", 13}, {"frTotalEx", 15}, {"frTotalPrice", 14},
        {"frVatAmount", 16}, {"frDeliveryName", 17}, {"frDiscountAmount", 18}, {"frBruttoTotal", 19},
        {"frBruttoTotalInc", 20}, {"frSupplierDescription", 21}, {"frSupplierArticle", 22}, {"frEANCode", 23},
        {"frSelector1", 127}, {"frSelector2", 128}, {"frSelector3", 129}, {"frSelector4", 130},
        {"frSelector5", 131}, {"frSelector6", 132}, {"frSelector7", 133}, {"frSelector8", 134}};
    return names;
}

// Zero means the name is unknown; none of the listed names uses it.
int InvoiceLineIndex(const QString &name)
{
    for (const auto &[published, index] : InvoiceLineNames())
        if (name.compare(QLatin1String(published), Qt::CaseInsensitive) == 0)
            return index;
    return 0;
}

const TPublishedClass &InvoiceLineTable()
{
    // Built once from InvoiceLineNames, so a name added there is published without a change here.
    static const TPublishedClass table = [] {
        QStringList names;
        for (const auto &entry : InvoiceLineNames())
            names << QString::fromLatin1(entry.first);
        return InvoiceViewTable("TInvoiceItem", names);
    }();
    return table;
}

const TPublishedClass &InvoiceSupplierTable()
{
    // These names have to agree with the value list in the TInvoiceDocPrint constructor; one
    // missing there would be published but read as an empty value.
    static const TPublishedClass table = InvoiceViewTable(
        "TSupplierInfo", {"ID", "Name", "Contact", "VatNumber", "Address", "Place", "Country", "PostCode", "Phone", "Gsm", "EMail", "Fax"});
    return table;
}

const TPublishedClass &InvoiceDiscountTable()
{
    static const TPublishedClass table = InvoiceViewTable(
        "TDiscountInfo", {"frAchDiscount", "frAchAmount", "frInvDiscount", "frInvAmount", "frPayDiscount", "frPayAmount", "frDiscount"});
    return table;
}

const TPublishedClass &InvoiceVatTable()
{
    // The constructor compares these names in lower case, so a new one needs a lower-case key
    // there.
    static const TPublishedClass table =
        InvoiceViewTable("TVatList", {"VatAmount", "VatCount", "frBTWCode", "frExBTW", "frBTW", "frIncBTW"});
    return table;
}

const TPublishedClass &InvoiceDocTable()
{
    static const TPublishedClass table = [] {
        // Starts without names, because the getters of InvoiceViewTable expect a TView while this
        // table is published by TInvoiceDocPrint itself. The add helper below supplies getters
        // with the fitting cast.
        TPublishedClass t = InvoiceViewTable("TInvoiceDoc", {});
        const auto add = [&t](const char *name, TPublishedKind kind, std::function<QVariant(const TInvoiceDocPrint &)> get) {
            t.Add(TPublishedValue{QString::fromLatin1(name), kind, [get](const IPublishedObject &object) {
                                      return get(static_cast<const TInvoiceDocPrint &>(object));
                                  }, {}});
        };
        using K = TPublishedKind;
        add("frSupplierID", K::Integer, [](const TInvoiceDocPrint &p) { return QVariant(p.Doc().FVendorID); });
        add("frSupplierName", K::Text, [](const TInvoiceDocPrint &p) { return QVariant(p.Supplier() ? p.Supplier()->Name : QString()); });
        add("frInvDate", K::DateTime, [](const TInvoiceDocPrint &p) { return QVariant(p.Doc().FDocDate); });
        add("frReference", K::Text, [](const TInvoiceDocPrint &p) { return QVariant(p.Doc().FReference); });
        add("frDocNr", K::Text, [](const TInvoiceDocPrint &p) { return QVariant(p.Doc().FDocNr); });
        add("frProductAmount", K::Money, [](const TInvoiceDocPrint &p) { return QVariant::fromValue(p.Doc().GetTotalAmount()); });
        add("frDiscount", K::Money, [](const TInvoiceDocPrint &p) { return QVariant::fromValue(p.Doc().GetTotalDiscount()); });
        add("frVatAmount", K::Money, [](const TInvoiceDocPrint &p) { return QVariant::fromValue(p.Doc().GetVatAmount()); });
        add("frTotal", K::Money, [](const TInvoiceDocPrint &p) { return QVariant::fromValue(p.Doc().GetTotalAmountInc()); });
        // The objects answer their views, which templates read through ("frSupplier.Name").
        for (const char *name : {"frSupplier", "frDiscountInfo", "frVatList"})
            add(name, K::Text, [name](const TInvoiceDocPrint &p) {
                // Hands out a bare pointer to a view that the TInvoiceDocPrint still owns. Without
                // a supplier frSupplier has no view and reads as an empty value.
                const IPublishedObject *view = p.ObjectValue(QLatin1String(name));
                return view ? QVariant::fromValue(view) : QVariant();
            });
        return t;
    }();
    return table;
}

} // namespace InvoicePrintDetail

TInvoiceDocPrint::TInvoiceDocPrint(TInvoiceDoc &doc, const TSupplierInfo *supplier,
                                   std::function<QString(const TInvoiceItem &, int)> selector)
    : FDoc(doc), FSupplier(supplier), FSelector(std::move(selector))
{
    // Done before printing so that the discounts and VAT amounts the views read match the lines.
    doc.UpdateTotals();
    for (int i = 0; i < doc.Count(); ++i) {
        const TInvoiceItem *item = doc.Item(i);
        // One view per line present now; a line added later is not printed, and one removed would
        // leave its view with a dangling pointer. The captured this also means the object must not
        // move while its views are in use.
        FLines.push_back(std::make_unique<TView>(InvoiceLineTable(), [this, item](const QString &name) -> QVariant {
            const int index = InvoiceLineIndex(name);
            // For example, frSelector3 gives 129 and goes to the selector, or is empty text
            // without one, while frPackQTY gives 11 and reads the item itself.
            if (index > 100)
                return FSelector ? FSelector(*item, index) : QString();
            return item->GetValue(index);
        }));
    }
    if (FSupplier)
        FSupplierView = std::make_unique<TView>(InvoiceSupplierTable(), [this](const QString &name) -> QVariant {
            const TSupplierInfo &s = *FSupplier;
            // The list is made anew at each read, so a change in the supplier's data shows at the
            // next read.
            const std::pair<const char *, QVariant> values[] = {
                {"ID", s.ID}, {"Name", s.Name}, {"Contact", s.Contact}, {"VatNumber", s.VatNumber}, {"Address", s.Address},
                {"Place", s.Place}, {"Country", s.Country}, {"PostCode", s.PostCode}, {"Phone", s.Phone}, {"Gsm", s.Gsm},
                {"EMail", s.EMail}, {"Fax", s.Fax}};
            for (const auto &[key, value] : values)
                if (name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
                    return value;
            return {};
        });
    // Reads the document's discounts at the moment of asking, percents and amounts alike, and
    // passes them as Money so that no precision is lost before formatting.
    FDiscountView = std::make_unique<TView>(InvoiceDiscountTable(), [this](const QString &name) -> QVariant {
        const TDiscountInfo &d = FDoc.DiscountInfo();
        const std::pair<const char *, Money> values[] = {
            {"frAchDiscount", d.FAchDiscount}, {"frAchAmount", d.FAchAmount}, {"frInvDiscount", d.FInvDiscount},
            {"frInvAmount", d.FInvAmount}, {"frPayDiscount", d.FPayDiscount}, {"frPayAmount", d.FPayAmount},
            {"frDiscount", d.FDiscount}};
        for (const auto &[key, value] : values)
            if (name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
                return QVariant::fromValue(value);
        return {};
    });
    FVatView = std::make_unique<TView>(InvoiceVatTable(), [this](const QString &name) -> QVariant {
        const TVatList &v = FDoc.VatList();
        // Lowered once so that the comparisons below ignore case; their keys have to be written in
        // lower case.
        const QString key = name.toLower();
        if (key == QLatin1String("vatamount"))
            return QVariant::fromValue(v.FVatAmount);
        if (key == QLatin1String("vatcount"))
            return v.GetVatCount();
        if (key == QLatin1String("frbtwcode"))
            return v.GetBTWCode();
        if (key == QLatin1String("frexbtw"))
            return v.GetExBtw();
        if (key == QLatin1String("frbtw"))
            return v.GetBtw();
        if (key == QLatin1String("frincbtw"))
            return v.GetIncBtw();
        return {};
    });
}

TInvoiceDocPrint::~TInvoiceDocPrint() = default;

// Unlike the names inside the views, these are compared with their exact case. Null means either
// an unknown name or, for frSupplier, that no supplier was given.
const IPublishedObject *TInvoiceDocPrint::ObjectValue(QLatin1String name) const
{
    if (name == QLatin1String("frSupplier"))
        return FSupplierView.get();
    if (name == QLatin1String("frDiscountInfo"))
        return FDiscountView.get();
    if (name == QLatin1String("frVatList"))
        return FVatView.get();
    return nullptr;
}

const TPublishedClass &TInvoiceDocPrint::PublishedClass() const { return InvoiceDocTable(); }
int TInvoiceDocPrint::Count() const { return int(FLines.size()); }
const IPublishedObject *TInvoiceDocPrint::Item(int index) const
{
    // An index out of range gives null instead of reading past the list. The view returned stays
    // owned by this object.
    return index >= 0 && index < Count() ? FLines[size_t(index)].get() : nullptr;
}
