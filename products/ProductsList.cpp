#include "products/ProductsList.h"

#include "core/DataModuleHooks.h"
#include "core/DravikData.h"
#include "foundation/BlockPool.h"
#include "core/PosList.h"
#include "foundation/classConceptList.h"
#include "platform/os/Exception.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "products/ListLoader.h"
#include "products/LocationProductReader.h"
#include "products/ProductBase.h"

#include <memory>

namespace {

TBackgroundList<TProductsList> TheProducts;

} // namespace

TProductStation TProductStation::Of(const TDravikData &data)
{
    TProductStation station;
    station.UseConcepts = data.UseOfConcepts();
    station.MaxConceptId = ConceptList().MaxConceptId();
    station.RetailPath = data.RetailPath.isEmpty() ? data.DataPath : data.RetailPath;
    station.ExternValidity = data.PosFilter && data.ProductValidity > 1;
    if (TPosInfo *pos = data.Station(); pos && data.IsLocation()) {
        station.ConceptID = pos->ConceptID;
        if (TBusinessUnit *unit = pos->GetBusinessUnit())
            station.UnitConcepts = unit->ConceptList();
    }
    return station;
}

TProductStation TProductStation::Current()
{
    const TDravikData *data = DravikData();
    return data ? Of(*data) : TProductStation();
}

void TProductInfo::SetConceptsValid(const QString &text, int conceptCount)
{
    if (!ConceptsValid)
        ConceptsValid = std::make_unique<TQBits>(std::max(conceptCount, 0));
    ConceptsValid->Reset(0);
    if (!text.isEmpty())
        ConceptsValid->SetAsHexString(text);
}

void TProductInfo::SetShowInPlanner(const QString &text)
{
    if (!ShowInPlanner)
        ShowInPlanner = std::make_unique<TQBits>(50);
    ShowInPlanner->Reset(0);
    if (!text.isEmpty())
        ShowInPlanner->SetAsHexString(text);
}

namespace {

// The location prices of the current product: the row of the station's concept among the
// product's rows of the price table. No row leaves the prices as they are. Fields by name: other
// programs write the table with its fields in their own order.
void ReadLocationPrices(TTable &prices, int plu, int conceptID, std::array<Money, 8> &into)
{
    TField &conceptField = prices.FieldByName(QStringLiteral("conceptid"));
    prices.SetRange({plu}, {plu});
    for (prices.First(); !prices.Eof(); prices.Next()) {
        if (conceptField.AsInteger() != conceptID)
            continue;
        for (int level = 0; level < 8; ++level)
            into[size_t(level)] = Money::FromRaw(prices.FieldByName(QStringLiteral("price%1").arg(level + 1)).AsCurrencyRaw());
        return;
    }
}

} // namespace

namespace ProductsListDetail {

static_assert(alignof(TProductInfo) <= alignof(std::max_align_t), "pool slots are aligned for max_align_t");

// Never destroyed: products may outlive every other static at exit.
TBlockPool &ProductPool()
{
    static TBlockPool *pool = new TBlockPool(sizeof(TProductInfo), 512);
    return *pool;
}

// The address sanitizer watches each object only when it has an allocation of its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool PoolProducts = false;
#else
constexpr bool PoolProducts = true;
#endif

} // namespace ProductsListDetail

void *TProductInfo::operator new(std::size_t size)
{
    if (ProductsListDetail::PoolProducts && size == sizeof(TProductInfo))
        return ProductsListDetail::ProductPool().Allocate();
    return ::operator new(size);
}

void TProductInfo::operator delete(void *object, std::size_t size)
{
    if (ProductsListDetail::PoolProducts && size == sizeof(TProductInfo))
        ProductsListDetail::ProductPool().Free(object);
    else
        ::operator delete(object);
}

void TProductInfo::LoadFromDataSet(TTable &table, TTable *pricesTable, const TProductStation &station)
{
    const int count = table.FieldCount();
    if (count < ProductTableMinFields)
        throw Exception(QStringLiteral("The product table %1 has %2 fields, a product needs %3")
                            .arg(table.TableName()).arg(count).arg(ProductTableMinFields));
    auto str = [&table](int i) { return table.Fields(i).AsString().trimmed(); };
    // Text that is only parsed is read into one buffer that every product of the thread reuses.
    thread_local QString scratch;
    auto parsed = [&table](int i) -> const QString & {
        table.Fields(i).ReadString(scratch);
        return scratch;
    };
    auto num = [&table](int i) { return table.Fields(i).AsInteger(); };
    auto money = [&table](int i) { return Money::FromRaw(table.Fields(i).AsCurrencyRaw()); };
    auto flag = [&table](int i) { return table.Fields(i).AsBoolean(); };

    SetID(num(PR_PLU));
    SetName(str(PR_NAME));
    LongName = str(PR_LONGNAME);
    SetConceptsValid(parsed(PR_C_CONCEPTS).trimmed(), station.MaxConceptId);
    for (int level = 0; level < 8; ++level)
        UnitPrice[size_t(level)] = money(PR_PRICE1 + level);
    NegativePrice = flag(PR_POS_NEG);
    if (pricesTable && pricesTable->Active() && station.IsLocation())
        ReadLocationPrices(*pricesTable, ID(), station.ConceptID, ProductUnitPrice);
    strGroup = str(PR_GROUP);
    bool ok = false;
    Group = strGroup.toInt(&ok);
    if (!ok)
        Group = 0;
    VatID = num(PR_VATID);
    FFixedCost = money(PR_FIX_COST);
    strPrint = str(PR_PRINT);
    SaleAccount = num(PR_SALEACC);
    VatAccount = num(PR_VATACC);
    AutoCombined = (num(PR_NON_SALE) & 1) != 0;
    Flags = num(PR_FUNCTION);
    Deleted = flag(PR_DELETED);
    BColor = ColorFromHexText(parsed(PR_BCOLOR).trimmed(), 0xFFFFFF);
    FColor = ColorFromHexText(parsed(PR_FCOLOR).trimmed(), 0);
    BtnTitle = str(PR_TITLE);
    FJobCost = money(PR_JOB_COST);
    FVarCost = money(PR_VAR_COST);
    ImageID = num(PR_PICTURE);
    Upmark = money(PR_UPMARK);
    UnitsID = num(PR_UNITS);
    Article = str(PR_EX_ARTICLE);
    SaleProduct = flag(PR_EX_SALEPROD);
    StockProduct = flag(PR_EX_STOCKPROD);
    Brand = num(PR_EX_BRAND);
    Department = num(PR_EX_DEPARTMENT);
    Category = num(PR_EX_CATEGORY);
    Variety = num(PR_EX_VARIETY);
    ProdOptions = num(PR_EX_OPTIONS);
    TakeOutVatAccount = num(PR_EX_TAKEOUTACC);
    TakeOutVatID = num(PR_EX_TAKEOUTVAT);
    DiscountMode = num(PR_EX_DISCOUNT);
    DiscountValue = money(PR_EX_DISCVALUE);
    UseTitle = flag(PR_EX_USEKEYTEXT);
    UseImage = flag(PR_EX_USEKEYICON);
    ChangeAt = table.Fields(PR_EX_CHANGED).AsQDateTime();
    ChangeBy = ChangeAt.isValid() ? str(PR_EX_CHANGEBY) : QString();
    if (count >= 112) {
        Selection1 = num(PR_EX_SELECTION1);
        Selection2 = num(PR_EX_SELECTION2);
        Selection3 = num(PR_EX_SELECTION3);
        Selection4 = num(PR_EX_SELECTION4);
        FilterString = str(PR_EX_FILTER);
    }
    StockLinkQty = count > 113 ? num(PR_EX_STLINKQTY) : 0;
    if (StockLinkQty == 0)
        StockLinkQty = 1;
    PlannerValidString = str(PR_C_PLANNERS);
    SetShowInPlanner(PlannerValidString);
    BanquetingOrderTerm = num(PR_N_BQTBTERM);
    Allergens = num(PR_N_ALLERGIES);
    AutomationProduct = num(PR_EX_AUTOPROD) > 0;
    Orderable = -1;
}

Money TCustomProductInfo::GetPrice(int level) const
{
    return UnitPrice[size_t(level >= 1 && level <= 8 ? level - 1 : 0)];
}

QVariant TCustomProductInfo::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 1: return ID();
    case 2: return Article;
    case 3: return LongName;
    default:
        if (valueIndex >= 4 && valueIndex <= 11)
            return QVariant::fromValue(UnitPrice[size_t(valueIndex - 4)]);
        return QString();
    }
}

Money TProductInfo::GetProductPrice(int level) const
{
    if (level < 1 || level > 8)
        level = 1;
    const Money local = ProductUnitPrice[size_t(level - 1)];
    return local != Money() ? local : GetPrice(level);
}

int TProductInfo::GetAllergenBit(int allergenID) const
{
    if (allergenID < 1 || allergenID > 14)
        return 0;
    int value = Allergens;
    for (int i = 1; i < allergenID; ++i)
        value /= 3;
    return value % 3;
}

TProductsList::TProductsList() : TqObjectList(ItemClassOf<TProductInfo>())
{
}

void TProductsList::SetPlatesWithNotValidIngredients(std::unique_ptr<QList<TProductInfo *>> plates)
{
    if (plates.get() != FPlatesWithNotValidIngredients.get())
        FPlatesWithNotValidIngredients = std::move(plates);
    else
        plates.release();   // the same list again: it is already ours
}

void TProductsList::Clear()
{
    FPlatesWithNotValidIngredients.reset();
    TqObjectList::Clear();
}

void TProductsList::DeleteObject(TqObject *object)
{
    if (FPlatesWithNotValidIngredients) {
        FPlatesWithNotValidIngredients->removeAll(static_cast<TProductInfo *>(object));
        if (FPlatesWithNotValidIngredients->isEmpty())
            FPlatesWithNotValidIngredients.reset();
    }
    TqObjectList::DeleteObject(object);
}

TProductReader::TProductReader(QString dataPath, TSession &session, TProductStation station)
    : FSession(session), FStation(std::move(station)), FDataPath(std::move(dataPath))
{
}

TProductReader::~TProductReader() = default;

std::unique_ptr<TTable> TProductReader::OpenTable(const QString &dbName, const QString &tableName, const QString &indexName)
{
    auto table = std::make_unique<TTable>(&FSession);
    table->SetDatabaseName(dbName);
    table->SetTableName(tableName);
    table->SetReadOnly(true);
    table->Open();
    if (!indexName.isEmpty()) {
        if (table->IndexNames().contains(indexName, Qt::CaseInsensitive))
            table->SetIndexName(indexName);
        else
            table->SetIndexFieldNames(indexName);
    }
    return table;
}

void TProductReader::Prepare()
{
    FTable = OpenTable(FDataPath, QStringLiteral("PRODUCT.DBF"), QString());
    // Only a location reads location prices, so only a location needs their table.
    if (FStation.IsLocation())
        FPricesTable = OpenTable(FDataPath, QStringLiteral("PRODUCTPRICE.DBF"), QStringLiteral("PLU"));
}

std::unique_ptr<TProductInfo> TProductReader::CreateProduct()
{
    return std::make_unique<TProductInfo>();
}

void TProductReader::LoadProduct(TProductInfo &product)
{
    product.LoadFromDataSet(*FTable, FPricesTable.get(), FStation);
}

void TProductReader::Execute(TProductsList &list)
{
    FList = &list;
    Prepare();
    const qint64 total = FTable->RecordCount();
    qint64 done = 0;
    for (FTable->First(); !FTable->Eof(); FTable->Next()) {
        if (std::unique_ptr<TProductInfo> product = CreateProduct()) {
            LoadProduct(*product);
            list.Add(std::move(product));
        }
        if (OnLoadProgress && !OnLoadProgress(++done, total))
            return;
    }
    list.CreateIndex();
    DoAfterLoading();
}

TProductsList *ProductsList()
{
    return TheProducts.Get();
}

void CreateProductsList(const QString &path)
{
    CreateProductsList(path, TProductStation::Current());
}

namespace {

void LoadProductsOf(TProductsList *list, const TProductStation &station, bool onDemand)
{
    if (!list || list != TheProducts.Peek())
        return;
    const QString path = list->DataPath;
    auto load = [path, station](TProductsList &products, TSession &session, const std::atomic<bool> &terminated) {
        std::unique_ptr<TProductReader> reader = TProductReaderFactory::Construct(path, session, station);
        reader->OnLoadProgress = [&terminated](qint64, qint64) { return !terminated; };
        reader->Execute(products);
    };
    auto done = [](TProductsList &products) {
        const QList<TProductInfo *> *plates = products.PlatesWithNotValidIngredients();
        DataModuleHooks::NotifyProductsLoaded(plates ? int(plates->size()) : 0);
    };
    if (onDemand)
        TheProducts.Defer(QStringLiteral("Products"), load, done);
    else
        TheProducts.Load(QStringLiteral("Products"), load, done);
}

} // namespace

void CreateProductsList(const QString &path, const TProductStation &station, bool onDemand)
{
    TProductsList *list = TheProducts.Create();
    list->DataPath = path;
    list->LoadExternValidity = station.ExternValidity;
    LoadProductsOf(list, station, onDemand);
}

void LoadProducts(TProductsList *list, const TProductStation &station)
{
    LoadProductsOf(list, station, false);
}

void WhenProductsLoading(std::function<void()> started)
{
    TheProducts.WhenLoading(std::move(started));
}

void ForceLoadProducts()
{
    TheProducts.Force();
}

void StopLoadProducts()
{
    TheProducts.StopLoader();
}

void DestroyProductsList()
{
    TheProducts.Stop();
}

TProductsList *LoadingProductsList()
{
    return TheProducts.Peek();
}
