/*
 * Joins the product list with the stock rest table into one entry per stock product, filters and
 * sums the entries for a grid, and writes corrections of single rows back. LoadData builds the
 * entries and attaches the table's rows to them; the filter's Accept then has CountStocks work out
 * the sums for the selected locations, and GetValue hands those out. The sums are stored in the
 * entry itself, so they are as old as its last CountStocks call. TStockRestCorrection works on the
 * table alone: Seek has to find a row before Write, and entries already loaded do not change with
 * it.
 */
#include "purchasing/stock/StockProducts.h"

#include "foundation/Masks.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "products/ProductFilter.h"
#include "products/ProductPackages.h"
#include "products/ProductsList.h"
#include "purchasing/StockTables.h"
#include "purchasing/stock/StockList.h"

#include <QDir>
#include <QElapsedTimer>

namespace {

const QString RestTableName = QStringLiteral("StocksRest.DB");

// What the page reads; Location and Difference may be missing until a correction needs them.
const std::vector<StockTables::TStockFieldDef> &RestReadFields()
{
    static const std::vector<StockTables::TStockFieldDef> fields{
        {"StockID", ftInteger}, {"ItemID", ftInteger}, {"Value", ftInteger},
        {"TECHSTOCK", ftInteger, 0, true}, {"Location", ftString, 0, true}, {"Difference", ftInteger, 0, true}};
    return fields;
}

// Location and Difference are required here, unlike for reading, since Write sets both. TECHSTOCK
// is not asked for because a correction does not touch it.
const std::vector<StockTables::TStockFieldDef> &RestWriteFields()
{
    static const std::vector<StockTables::TStockFieldDef> fields{
        {"StockID", ftInteger}, {"ItemID", ftInteger}, {"Value", ftInteger}, {"Location", ftString}, {"Difference", ftInteger}};
    return fields;
}

QString CorrectionFailure(const QString &cause)
{
    return StockTables::Failure(QStringLiteral("change the actual rest"), RestTableName, cause);
}

} // namespace

QString StockRestTableName()
{
    return RestTableName;
}

// ---- TStockProduct ----

TStockStateData *TStockProduct::GetStockData(int stockID)
{
    // The result points into the vector, so a later AddStockData can leave it dangling. Should a
    // location occur twice, the first entry is returned, while CountStocks adds up both.
    for (TStockStateData &entry : FStocks)
        if (entry.StockID == stockID)
            return &entry;
    return nullptr;
}

void TStockProduct::AddStockData(const TStockStateData &entry)
{
    FStocks.push_back(entry);
}

void TStockProduct::CountStocks(const QSet<int> &selected)
{
    // Cleared first because the sums below accumulate and Accept calls this again on the same
    // entry at each filtering.
    Qty = TechQty = Diff = 0;
    Location.clear();
    if (selected.isEmpty()) {
        // The quantity is not summed from the rows here: rows of 4 and 6 with a Rest of 12 give
        // Qty 12, while TechQty and Diff still come from the rows.
        Qty = Product ? Product->Rest : 0;
        for (const TStockStateData &entry : FStocks) {
            TechQty += entry.TechQty;
            Diff += entry.Diff;
        }
    } else {
        // With 4 at location 1 and 6 at location 2, selecting only 1 gives Qty 4 and that row's
        // place; selecting both gives 10, and the place left by the last matching row is cleared
        // below.
        for (const TStockStateData &entry : FStocks) {
            if (!selected.contains(entry.StockID))
                continue;
            Qty += entry.Qty;
            TechQty += entry.TechQty;
            Diff += entry.Diff;
            Location = entry.LocationName;
        }
        if (selected.size() != 1)
            Location.clear();
    }
    // Follows Qty, so without a selection it values the total rest and otherwise the selected
    // locations' share.
    Amount = Product ? Product->Cost * std::int64_t(Qty) : Money();
}

TProductPackage *TStockProduct::GetProductPackage() const
{
    // The flag is set before the lookup, so a failed one is remembered as well and not repeated
    // for every grid cell. A PackID that changes later shows up only once LoadData has made new
    // entries.
    if (!FPackageLooked) {
        FPackageLooked = true;
        auto *list = dynamic_cast<TStockProductsList *>(Owner());
        TProductPackageList *packages = list ? list->Packages() : nullptr;
        if (packages && Product && Product->StockInfo && Product->StockInfo->PackID != 0)
            FProductPackage = static_cast<TProductPackage *>(packages->FindKey(Product->StockInfo->PackID));
    }
    return FProductPackage;
}

QVariant TStockProduct::GetValue(int valueIndex) const
{
    // The cases below dereference Product without a check of their own.
    if (!Product)
        return {};
    switch (valueIndex) {
    case srvPLU: return Product->PLU();
    case srvArticle: return Product->Article;
    case srvName: return Product->LongName;
    case srvQty: return Qty;
    case srvTechQty: return TechQty;
    case srvDiff: return Diff;
    case srvAmount: return QVariant::fromValue(Amount);
    case srvLocation: return Location;
    case srvTechDiff: return Qty - TechQty;
    case srvPackName: {
        const TProductPackage *package = GetProductPackage();
        return package ? package->Name() : QString();
    }
    case srvPackQty: {
        const TProductPackage *package = GetProductPackage();
        // A package of 12 and a quantity of 30 give 2.5 packages; a package holding 0 items gives
        // 0 instead of a division by zero.
        return package && package->Items() != 0 ? double(Qty) / package->Items() : 0.0;
    }
    case srvBarcode: return Product->StockInfo ? QVariant(Product->StockInfo->Barcode) : QVariant();
    default: return {};
    }
}

// ---- TStockProductsList ----

TStockProductsList::TStockProductsList(TProductsList *products, TProductPackageList *packages)
    : TqObjectList(ItemClassOf<TStockProduct>()), FProducts(products), FPackages(packages)
{
}

TStockProductsList::~TStockProductsList()
{
    Clear();
}

void TStockProductsList::LoadData(const QString &stockFolder)
{
    QElapsedTimer timer;
    timer.start();
    BeginUpdate();
    // Pairs EndUpdate with BeginUpdate on each way out, including the early return for a missing
    // table and the exceptions thrown below.
    struct TEnd {
        TStockProductsList &List;
        ~TEnd() { List.EndUpdate(); }
    } end{*this};
    Clear();
    for (int i = 0; FProducts && i < FProducts->Count(); ++i) {
        TProductInfo *product = FProducts->Items(i);
        if (product->Deleted || !product->StockProduct)
            continue;
        auto entry = CreateItem();
        // The product number becomes the key, which is how Find matches the table's ItemID to an
        // entry further down.
        entry->SetID(product->PLU());
        static_cast<TStockProduct *>(entry.get())->Product = product;
        Add(std::move(entry));
    }
    TTable table;
    table.SetDatabaseName(stockFolder);
    table.SetTableName(RestTableName);
    // The products are already listed at this point and stay so. Without a selection they still
    // show their total rest, since CountStocks takes that from the product list.
    if (stockFolder.isEmpty() || !table.Exists()) {
        Logger()->Log(QDir(stockFolder).filePath(RestTableName) + QStringLiteral(": the table is missing; no stock per location"),
                      ltWarning);
        return;
    }
    const QString operation = QStringLiteral("read the stock rest");
    StockTables::OpenTable<EStockError>(table, stockFolder, RestTableName, QString(), true, operation, &RestReadFields());
    try {
        TField &stock = table.FieldByName(QStringLiteral("StockID"));
        TField &item = table.FieldByName(QStringLiteral("ItemID"));
        TField &value = table.FieldByName(QStringLiteral("Value"));
        // These three may be absent from the table, so they are fetched as pointers that can be
        // null. A missing TECHSTOCK reads as 0: a row with Value 7 then shows a technical
        // difference of 7.
        TField *tech = table.FindField(QStringLiteral("TECHSTOCK"));
        TField *location = table.FindField(QStringLiteral("Location"));
        TField *difference = table.FindField(QStringLiteral("Difference"));
        QString text;
        for (table.First(); !table.Eof(); table.Next()) {
            // Rows of products that are deleted, not stock products or unknown have no entry and
            // are skipped.
            TStockProduct *product = Find(item.AsInteger());
            if (!product)
                continue;
            const qint32 qty = value.AsInteger();
            const qint32 techQty = tech ? tech->AsInteger() : 0;
            const qint32 diff = difference ? difference->AsInteger() : 0;
            // A pending difference counts too: a row counted empty still shows what was found.
            if (qty == 0 && techQty == 0 && diff == 0)
                continue;
            if (location)
                location->ReadString(text);
            product->AddStockData({stock.AsInteger(), qty, techQty, diff, location ? text.trimmed() : QString()});
        }
    } catch (const std::exception &error) {
        // A failure halfway leaves some products with states and others without; clearing them all
        // keeps partial sums from passing for complete ones.
        for (int i = 0; i < Count(); ++i)
            Items(i)->ClearStockData();
        throw EStockError(StockTables::Failure(operation, RestTableName, QString::fromUtf8(error.what())));
    }
    Logger()->Log(QStringLiteral("Stock rest read: %1 ms").arg(timer.elapsed()), ltDebug1);
}

// ---- TStockDataSource ----

TStockDataSource::TStockDataSource(TStockProductsList *list, QObject *parent) : TqDataSourceEx(list, parent)
{
    SetNativeCompare(false);
}

// ---- TStockProductsFilter ----

TStockProductsFilter::TStockProductsFilter() = default;
TStockProductsFilter::~TStockProductsFilter() = default;

void TStockProductsFilter::Reset()
{
    TStockLevelFilter::Reset();
    ShowZerro = false;
    ProductNameMask.clear();
    FSelectedStocks.clear();
}

void TStockProductsFilter::CheckMasks()
{
    TStockLevelFilter::CheckMasks();
    // Built only for the exception its constructor throws on an unreadable mask, so that the error
    // comes up here and not in the middle of filtering, where IsValid builds the same mask.
    if (!ProductNameMask.isEmpty())
        TMask check(ProductNameMask);
}

void TStockProductsFilter::SetSelectedStocks(const QList<int> &stocks)
{
    // Entries keep their former sums until Accept runs on them again.
    FSelectedStocks = QSet<int>(stocks.begin(), stocks.end());
}

bool TStockProductsFilter::IsValid(const TStockProduct &entry)
{
    const TProductInfo *product = entry.Product;
    if (!product || !AcceptProduct(*product) || !TCustomProductFilter::ProductValidForZezid(product->PLU()))
        return false;
    if (ProductNameMask.isEmpty())
        return true;
    // The compiled mask is kept between calls, as this runs for each entry, and is rebuilt when
    // the text differs from the one it was made of. Reset can therefore clear the text alone.
    if (!FNameMask || FNameMaskText != ProductNameMask) {
        FNameMask = std::make_unique<TMask>(ProductNameMask);
        FNameMaskText = ProductNameMask;
    }
    return FNameMask->Matches(product->LongName) || FNameMask->Matches(product->Name());
}

bool TStockProductsFilter::Accept(TqObject *object)
{
    auto *product = static_cast<TStockProduct *>(object);
    if (!product || !IsValid(*product))
        return false;
    // Has to come before the test below, which reads the new sums. An entry IsValid turned down
    // keeps its old ones.
    product->CountStocks(FSelectedStocks);
    // The last condition matters when Qty is 0: a technical quantity of 3 still shows the product.
    // Sums are tested, not rows, so differences of +2 and -2 cancel out.
    return ShowZerro || product->Qty != 0 || product->Diff != 0 || product->Qty != product->TechQty;
}

// ---- TStockRestCorrection ----

TStockRestCorrection::TStockRestCorrection(const QString &stockFolder) : FTable(std::make_unique<TTable>())
{
    try {
        // Thrown inside the try so that the handler below gives this cause the same wording and
        // type as a failed open.
        if (stockFolder.isEmpty())
            throw Exception(QStringLiteral("no stock folder is set"));
        FTable->SetDatabaseName(stockFolder);
        FTable->SetTableName(RestTableName);
        if (!FTable->Exists())
            throw Exception(QStringLiteral("the table is missing"));
        StockTables::OpenTableOrThrow(*FTable, stockFolder, RestTableName, QString(), false, &RestWriteFields());
    } catch (const std::exception &error) {
        throw EStockError(CorrectionFailure(QString::fromUtf8(error.what())));
    }
}

TStockRestCorrection::~TStockRestCorrection() = default;

bool TStockRestCorrection::Seek(int stockID, int plu, TStockRestProductInfo &info)
{
    try {
        if (!FTable->Locate(QStringLiteral("StockID;ItemID"), {stockID, plu}))
            return false;
        // Only a successful search replaces the remembered key, so Write goes to the row found
        // last.
        FStockID = stockID;
        FPLU = plu;
        TField &location = FTable->FieldByName(QStringLiteral("Location"));
        info.Location = location.AsString().trimmed();
        info.LocationSize = location.Size();
        info.Qty = FTable->FieldByName(QStringLiteral("Value")).AsInteger();
        info.Diff = FTable->FieldByName(QStringLiteral("Difference")).AsInteger();
        return true;
    } catch (const std::exception &error) {
        throw EStockError(CorrectionFailure(QString::fromUtf8(error.what())));
    }
}

void TStockRestCorrection::Write(const QString &location, qint32 difference)
{
    TTable &table = *FTable;
    try {
        const int stockID = FStockID, plu = FPLU;
        // Other programs may have added or removed rows since the row was found, which moves it:
        // it is found again by its key.
        table.Refresh();
        if (!table.Locate(QStringLiteral("StockID;ItemID"), {stockID, plu}))
            throw Exception(QStringLiteral("the row of product %1 at location %2 is gone").arg(plu).arg(stockID));
        table.Edit();
        table.FieldByName(QStringLiteral("Location")).SetAsString(location);
        table.FieldByName(QStringLiteral("Difference")).SetAsInteger(difference);
        table.Post();
    } catch (const std::exception &error) {
        // A failure after Edit leaves the record in edit state; cancelling drops the half-made
        // change and lets the table be used for another attempt.
        if (table.Active() && table.State() != dsBrowse)
            table.Cancel();
        throw EStockError(CorrectionFailure(QString::fromUtf8(error.what())));
    }
}
