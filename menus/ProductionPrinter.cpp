/*
 * Gathers a document's root lines and the ingredient lines under each from the month folder and
 * feeds them to a report template. PrintProductionData builds both row sets, ties them to the
 * template by name and hands the opened report to Output. The report gets further values by name
 * from LookupValue, which relies on ThisProduct to tell which product the printed row is about. A
 * failed query is logged and counts as no rows.
 */
#include "menus/ProductionPrinter.h"

#include "core/DravikData.h"
#include "core/ReportOpener.h"
#include "foundation/logging.h"
#include "menus/DetailRowsPerMaster.h"
#include "menus/MenuSchemaPrinter.h"
#include "menus/MenuTables.h"
#include "menus/StockRest.h"
#include "menus/XtraProdInfoVariableHandler.h"
#include "platform/db/Query.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"
#include "products/ProductPackages.h"
#include "products/ProductsList.h"

namespace ProductionPrinterDetail {

// Runs a statement on the month folder; a failure is logged and gives no rows.
std::shared_ptr<TReportMemTable> ProductionRows(const QString &folder, const QString &sql, const QVariantMap &params)
{
    try {
        auto query = MenuTables::Statement(folder, sql, params);
        query->Open();
        return TReportMemTable::FromQuery(*query);
    } catch (const Exception &error) {
        Logger()->LogError(CanNotText(QStringLiteral("read the production lines"), error.Message()));
        // An empty table instead of null lets the caller go on: a failed query for the root lines
        // gives zero rows and ends with NoData set.
        return std::make_shared<TReportMemTable>();
    }
}

// Null sends LookupValue to its fallbacks, the product's own value and the undivided count. A
// failure while loading packages therefore costs the report only these and does not stop it.
const TProductPackage *DefaultPackageOf(const TProductInfo &product)
{
    try {
        TProductPackageList *packages = ProductPackageList();
        packages->CheckLoaded();
        return packages->GetDefaultPackage(product.PLU());
    } catch (const std::exception &error) {
        Logger()->LogError(QStringLiteral("The production report shows no packages: %1").arg(QString::fromUtf8(error.what())));
        return nullptr;
    }
}

} // namespace ProductionPrinterDetail

using namespace ProductionPrinterDetail;

const QString TProductionPrinter::ReportName = QStringLiteral("ProductionReport.fr3");
// Both names must match the data sets the template refers to. ThisProduct also compares the
// printed band's data set with DetailName.
const QString TProductionPrinter::MasterName = QStringLiteral("fxdsMaster");
const QString TProductionPrinter::DetailName = QStringLiteral("fxdsDetail");

// The default Output can be replaced until printing starts. The stock reader is made once and
// serves all StockRest lookups of this printer.
TProductionPrinter::TProductionPrinter(QWidget *owner)
    : Output([owner](TReport &report, bool toPrinter) { report.PrintOrPreview(toPrinter, owner); }),
      FStockRest(std::make_unique<TStockRest>(DravikSettings().StockPath))
{
}

// Defaulted here because the header only forward declares TStockRest, and unique_ptr needs the
// full type to delete it.
TProductionPrinter::~TProductionPrinter() = default;

void TProductionPrinter::PrintProductionData(int docID, bool toPrinter, int plu, const QDate &date)
{
    // Cleared for each run, so a printer used twice does not repeat the earlier result. A missing
    // template returns with it still false.
    FNoData = false;
    if (!TMenuSchemaPrinter::CheckReportExist(ReportName))
        return;
    const TDravikData &settings = DravikSettings();
    const QString folder = settings.GetArchiveMonthFolder(date);
    // Root lines have parentid 0. With roots ID 1 (PLU 100) and ID 4 (PLU 200), a plu of 200
    // selects only ID 4, and the detail query below then asks for parentid 4.
    QString masterSql = QStringLiteral("select * from proddetails where docid = :docid and parentid = 0");
    QVariantMap params{{QStringLiteral("docid"), docID}};
    if (plu != -1) {
        masterSql += QStringLiteral("\nand PLU = :plu");
        params.insert(QStringLiteral("plu"), plu);
    }
    auto master = ProductionRows(folder, masterSql, params);
    auto detail = std::make_shared<TDetailRowsPerMaster>();
    const int docField = master->FieldIndex(QStringLiteral("DOCID"));
    const int idField = master->FieldIndex(QStringLiteral("ID"));
    bool anyDetail = false;
    for (int row = 0; row < master->RowCount(); ++row) {
        // One table is added per master row, even an empty one, so position n in Rows belongs to
        // master row n.
        detail->Rows.push_back(ProductionRows(folder, QStringLiteral("select * from proddetails where docid = :docid and parentid = :id"),
                                              {{QStringLiteral("docid"), master->Value(row, docField)},
                                               {QStringLiteral("id"), master->Value(row, idField)}}));
        anyDetail = anyDetail || detail->Rows.back()->RowCount() > 0;
    }
    // Nothing to print unless some root line has ingredient lines.
    if (!anyDetail) {
        FNoData = true;
        return;
    }
    TReport report;
    const bool opened = openReport(ReportFileName(ReportName, settings.FormsPath), report, [&](const QString &, TReport &r) {
        r.SetDataSet(MasterName, master);
        r.SetDataSet(DetailName, detail);
        // The count starts at 0; LookupValue reads it back and turns it into packages.
        r.SetVariable(QStringLiteral("NrPackages"), 0);
        r.SetVariable(QStringLiteral("proddate"), date);
        r.SetValueLookup([this, &r](const QString &name, QVariant &value) { return LookupValue(r, name, value); });
    });
    // The report is a local and its lookup calls this printer, so Output has to be done with both
    // before it returns.
    if (opened && Output)
        Output(report, toPrinter);
}

// Tries the printed detail row, then the master row, then the template variable, each only when no
// valid value was found before. On a detail row with PLU 210 under root PLU 100 the answer is 210,
// on a master row 100. Text that is no number sets plu to -1 instead of the 0 that toInt leaves.
TProductInfo *TProductionPrinter::ThisProduct(TReport &report, int &plu) const
{
    const TReportBand *band = report.CurrentBand();
    QVariant value;
    if (band && band->DataSetName.compare(DetailName, Qt::CaseInsensitive) == 0)
        value = report.CurrentValue(DetailName, QStringLiteral("PLU"));
    if (!value.isValid())
        value = report.CurrentValue(MasterName, QStringLiteral("PLU"));
    if (!value.isValid())
        value = report.Variable(QStringLiteral("ThisPLU"));
    bool ok = false;
    plu = value.toString().trimmed().toInt(&ok);
    if (!ok)
        plu = -1;
    return ok && ProductsList() ? ProductsList()->SeekProduct(plu) : nullptr;
}

bool TProductionPrinter::LookupValue(TReport &report, const QString &name, QVariant &value)
{
    int plu = -1;
    TProductInfo *product = ThisProduct(report, plu);
    auto is = [&name](const char *text) { return name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0; };
    // Answered before the product test because it needs only the PLU, even one the products list
    // does not know.
    if (is("StockRest")) {
        value = FStockRest->Value(DravikSettings().Warehouse, plu);
        return true;
    }
    if (product) {
        const TProductPackage *package = nullptr;
        // Fetched only for the two names that use it, since this method runs for each value looked
        // up.
        if (is("eenheid") || is("NrPackages"))
            package = DefaultPackageOf(*product);
        if (is("eenheid")) {
            value = package ? QVariant(package->Name()) : product->GetValue(16);
            return true;
        }
        if (is("NrPackages")) {
            const double count = report.Variable(QStringLiteral("NrPackages")).toDouble();
            // With 12 items in a package, a count of 30 gives 2.5. Without a package, or with 0
            // items, the plain count is shown and nothing is divided by zero.
            value = package && package->Items() > 0 ? count / package->Items() : count;
            return true;
        }
        if (is("productnaam")) {
            value = product->LongName;
            return true;
        }
        if (is("article")) {
            value = product->Article;
            return true;
        }
        if (is("TotalQty")) {
            value = product->Rest;
            return true;
        }
    }
    // Comes last, so the names above win when a product is found. It is also reached with a null
    // product. An invalid value means there is no answer.
    if (TXtraProdInfoVariableHandler *extra = XtraProdInfoVariableHandler())
        if (const QVariant info = extra->GetValue(product, name); info.isValid()) {
            value = info;
            return true;
        }
    return false;
}
