/*
 * Builds the stock checking report from the count tables on disk and shows it in a grid.
 * CreateReport walks the header table, picks the accepted and closed counts in the date range and
 * hands each to LoadDoc, which reads that count's detail table and appends one line per item to
 * FLines. Once the lines are complete, FSource is put over FLines and the columns are laid out on
 * it. The grid reads FSource and FSource reads FLines, so they are taken down in that order before
 * a rebuild and at destruction.
 */
#include "purchasing/stock/StockCheckingReport.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "foundation/qDataSources.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/ui/GridView.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "purchasing/StockTables.h"
#include "purchasing/stock/StockCheck.h"
#include "purchasing/stock/StockList.h"

namespace {

QString StockCheckingReportTr(const char *text) { return Translate(QString::fromLatin1(text)); }

// Worded to fit into the failure text, which reads "Can not create the stock checking report.
// Reason: ...".
const QString StockCheckingReportOperation = QStringLiteral("create the stock checking report");

// The header fields read here: STATE and CKDATE choose the counts in CreateReport, while LoadDoc
// takes ID, NAME, STOCKID and CKDATE.
const std::vector<StockTables::TStockFieldDef> StockCheckingReportHeaderFields = {
    {"ID", ftInteger}, {"NAME", ftString}, {"STOCKID", ftInteger}, {"CKDATE", ftDate}, {"STATE", ftInteger}};

// A value per unit times a quantity, worked out in Money: 2.50 for 3 units gives 7.50.
Money StockCheckingTimes(Money value, int qty) { return value.Mul(Money::FromInt(qty)); }

} // namespace

TStockCheckingReportForm::TStockCheckingReportForm(StockCount::TFolders folders, QWidget *parent)
    : TStockReportWindow(QStringLiteral("StockCheckingReportForm"), StockCheckingReportTr("Stock checking"),
                         StockCheckingReportTr("STOCK CHECKING"), QStringLiteral("StockChecking.xlsx"), parent),
      FFolders(std::move(folders))
{
}

TStockCheckingReportForm::~TStockCheckingReportForm()
{
    // FSource and FLines are destroyed before the base class part of the window, so the grid must
    // let go of them first.
    Grid()->SetSourceModel(nullptr);
}

QString TStockCheckingReportForm::ExtractGroup(const QString &path, int level)
{
    // Starting at -1 makes the first search begin at position 0. For "A•B•C", level 1 stops at the
    // first bullet and gives "A", level 2 gives "A•B", and level 3 finds no further bullet and
    // gives the whole path. Level 0 leaves -1, for which left() also returns the whole path.
    qsizetype at = -1;
    for (int found = 0; found < level; ++found) {
        at = path.indexOf(StockCheck::GroupSeparator, at + 1);
        if (at < 0)
            return path;
    }
    return path.left(at);
}

bool TStockCheckingReportForm::CreateReport(QDate fromDate, QDate untilDate)
{
    // A second call starts afresh: the grid is detached before its source goes, and the source
    // goes before the lines it points to are cleared.
    Grid()->SetSourceModel(nullptr);
    FSource.reset();
    FLines.Clear();

    TTable header;
    StockTables::OpenTable<EStockCheckError>(header, FFolders.Stock, StockCount::HeaderTableName(), QString(), true,
                                             StockCheckingReportOperation, &StockCheckingReportHeaderFields);
    FLines.BeginUpdate();
    // Ends the update on every way out, whether by either return or by an exception, so that
    // BeginUpdate is never left unmatched.
    struct TEnd {
        TqObjectList &Lines;
        ~TEnd() { Lines.EndUpdate(); }
    } end{FLines};
    try {
        for (header.First(); !header.Eof(); header.Next()) {
            // State 0 is a count still open for entry; 1 (accepted) and 2 (closed) go into the
            // report.
            if (header.FieldByName(QStringLiteral("STATE")).AsInteger() <= 0)
                continue;
            const QDate date = header.FieldByName(QStringLiteral("CKDATE")).AsDate();
            // Both ends of the range are included. A null fromDate alone switches the range off;
            // with a range set, a count without a valid date sorts before fromDate and is skipped.
            if (!fromDate.isNull() && (date < fromDate || date > untilDate))
                continue;
            LoadDoc(header);
        }
    } catch (const EStockCheckError &) {
        // Already names its table and reason, often a detail table from LoadDoc, so it must not be
        // wrapped again under the header table's name.
        throw;
    } catch (const std::exception &error) {
        throw EStockCheckError(StockTables::Failure(StockCheckingReportOperation, StockCount::HeaderTableName(), QString::fromUtf8(error.what())));
    }
    if (FLines.Count() == 0)
        return false;

    FSource = std::make_unique<TqDataSource>(&FLines);
    using L = TStockCheckingReportLine;
    const TDravikData *data = DravikData();
    std::vector<TReportColumn> columns = {
        {L::srID, "ID", TqColumnKind::Integer, 50},
        {L::srStockName, "Stock", TqColumnKind::Text, 120},
        {L::srDocDescr, "Doc. description", TqColumnKind::Text, 140},
        {L::srDocDate, "Date", TqColumnKind::Date, 80},
        {L::srPLU, "PLU", TqColumnKind::Integer, 60},
        {L::srArticle, "Article", TqColumnKind::Text, 80},
        {L::srDescription, "Description", TqColumnKind::Text, 180},
        {L::srGroupName, "Group", TqColumnKind::Text, 110},
        {L::srBrand, "Brand", TqColumnKind::Text, 90},
        {L::srDepartment, "Department", TqColumnKind::Text, 90},
        {L::srCategory, "Category", TqColumnKind::Text, 90},
        {L::srVariety, "Variety", TqColumnKind::Text, 90},
    };
    // The four selector columns take their captions from the program data, which may be null.
    // Without a name the caption falls back to "Selector1" to "Selector4", and the loop after
    // ShowSource hides that column.
    for (int i = 0; i < 4; ++i) {
        const QString caption = data ? data->ProdSelector[size_t(i)] : QString();
        columns.push_back({L::srSelector1 + i, "Selector", TqColumnKind::Text, 90, false,
                           caption.isEmpty() ? QStringLiteral("Selector%1").arg(i + 1) : caption});
    }
    columns.push_back({L::srQty, "Qty", TqColumnKind::Integer, 60});
    for (const auto &[tag, caption] : {std::pair{int(L::srSaleAmount), "Sale value excl. VAT"}, {L::srSaleAmountIncl, "Sale value"},
                                       {L::srCostAmount, "Stock value"}, {L::srPurchaseValue, "Purchase value"}})
        columns.push_back({tag, caption, TqColumnKind::Money, 90, true});
    columns.push_back({L::srQtyDiff, "Diff. qty", TqColumnKind::Integer, 70});
    columns.push_back({L::srCostDiff, "Diff. cost", TqColumnKind::Money, 90, true});
    ShowSource(*FSource, columns, QStringLiteral("TStockCheckingReportForm"));
    // Runs after ShowSource because it changes the grid's own columns, and it relies on a grid
    // column having the same index as its entry in the vector. The ID column is hidden, and so is
    // a selector without a name: an empty ProdSelector[1] hides the second selector.
    for (int column = 0; column < int(columns.size()); ++column) {
        const int tag = columns[size_t(column)].Tag;
        const bool selector = tag >= L::srSelector1 && tag <= L::srSelector4;
        if (tag != L::srID && !(selector && !(data && !data->ProdSelector[size_t(tag - L::srSelector1)].isEmpty())))
            continue;
        // Not shown, and not offered to the user either.
        TGridColumnOptions options = Grid()->ColumnOptions(column);
        options.Visible = false;
        Grid()->SetColumnOptions(column, options);
    }
    return true;
}

void TStockCheckingReportForm::LoadDoc(TTable &header)
{
    const int id = header.FieldByName(QStringLiteral("ID")).AsInteger();
    TTable detail;
    detail.SetDatabaseName(FFolders.Stock);
    detail.SetTableName(StockCount::DetailTableName(id));
    if (!detail.Exists())
        return;
    try {
        // Exclusive even though nothing is written: a count that another program has open then
        // fails with TableBusy instead of being read half entered.
        detail.SetExclusive(true);
        detail.SetReadOnly(true);
        detail.Open();
    } catch (const EDBEngineError &error) {
        // Being entered or read elsewhere: left out.
        if (error.ErrorCode() == TDbErrorCode::TableBusy)
            return;
        // Any other engine error ends the whole report, since a silently missing count would make
        // it look complete.
        throw EStockCheckError(StockTables::Failure(StockCheckingReportOperation, detail.TableName(), error.Message()));
    }
    TStockCheckData count(FFolders.Retail, FFolders.Data);
    // Set before LoadItems, which makes the lines from these lists.
    count.Products = FFolders.Products;
    count.Groups = FFolders.Groups;
    count.LoadItems(detail);

    const QString stockName = [&] {
        TStockList locations(FFolders.Stock);
        return locations.GetName(header.FieldByName(QStringLiteral("STOCKID")).AsInteger()).left(48);
    }();
    const QString description = header.FieldByName(QStringLiteral("NAME")).AsString().trimmed().left(32);
    const QDate date = header.FieldByName(QStringLiteral("CKDATE")).AsDate();
    using L = TStockCheckingReportLine;
    for (int i = 0; i < count.Count(); ++i) {
        const TStockCheckItem *item = count.Items(i);
        // Used below without a null check: LoadItems makes lines only for records whose product is
        // known.
        const TProductInfo *product = item->Product();
        auto line = std::make_unique<L>();
        QVariantList &v = line->Values;
        // Sized up front so that each value can be assigned by its tag, in any order.
        v.resize(L::srCount);
        // A running number over all counts: if the first count gave 5 lines, the next one starts
        // at 6. SetID below must come before Add to get the same number.
        v[L::srID] = FLines.Count() + 1;
        v[L::srStockName] = stockName;
        v[L::srDocDescr] = description;
        v[L::srDocDate] = date.isValid() ? QVariant(date) : QVariant();
        v[L::srPLU] = product->PLU();
        v[L::srArticle] = product->Article.left(32);
        v[L::srDescription] = product->LongName.left(64);
        v[L::srFullGroupName] = item->FullGroupName().left(128);
        // The first level only, so "Drinks•Beer" is shown as "Drinks"; the full path stays in
        // srFullGroupName.
        v[L::srGroupName] = ExtractGroup(item->FullGroupName(), 1).left(64);
        v[L::srBrand] = item->Brand.left(32);
        v[L::srDepartment] = item->Department.left(32);
        v[L::srCategory] = item->Category.left(32);
        v[L::srVariety] = item->Variety.left(32);
        for (int s = 0; s < 4; ++s)
            v[L::srSelector1 + s] = item->Selector[s].left(32);
        v[L::srTechQty] = item->TechQty;
        v[L::srStockQty] = item->StockQty;
        v[L::srStockCost] = QVariant::fromValue(item->StockCost);
        v[L::srCostAmount] = QVariant::fromValue(item->CostAmount);
        v[L::srSaleAmount] = QVariant::fromValue(item->SaleAmount);
        v[L::srSaleAmountIncl] = QVariant::fromValue(item->SaleAmountIncl);
        v[L::srQty] = item->Qty();
        v[L::srChecked] = item->Done;
        v[L::srUpmark] = QVariant::fromValue(item->Upmark);
        v[L::srSalePrice] = QVariant::fromValue(item->SalePrice());
        v[L::srSaleCost] = QVariant::fromValue(item->SaleCost());
        v[L::srPurchaseCost] = QVariant::fromValue(item->PurchaseCost);
        v[L::srPurchaseValue] = QVariant::fromValue(StockCheckingTimes(item->PurchaseCost, item->Qty()));
        // The report's differences are against the technical stock.
        v[L::srQtyDiff] = item->Qty() - item->TechQty;
        // With 8 counted, a technical stock of 10, a unit cost of 3.00 and a CostAmount of 24.00,
        // the quantity difference is -2 and the cost difference 24.00 - 30.00 = -6.00. CostAmount
        // is taken as the line holds it, not recomputed from the quantity.
        v[L::srCostDiff] = QVariant::fromValue(item->CostAmount - StockCheckingTimes(item->StockCost, item->TechQty));
        line->SetID(FLines.Count() + 1);
        FLines.Add(std::move(line));
    }
}

void CreateCheckingReport(QDate fromDate, QDate untilDate, QWidget *parent)
{
    // The form lives on the stack, and the lambda that fills it captures it by reference, so both
    // are valid for the length of the ShowStockReport call.
    TStockCheckingReportForm form(StockCount::TFolders::Program(), parent);
    form.setWindowState(form.windowState() | Qt::WindowMaximized);
    ShowStockReport(form, [&] { return form.CreateReport(fromDate, untilDate); });
}
