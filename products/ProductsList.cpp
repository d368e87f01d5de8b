#include "products/ProductsList.h"

#include "platform/os/Exception.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "products/ListLoader.h"

#include <memory>

namespace {

std::unique_ptr<TProductsList> TheProductsList;
std::unique_ptr<TListLoader> TheProductsLoader;

QColor ProductColorOf(const QString &hex, QRgb fallback)
{
    bool ok = false;
    const uint value = hex.trimmed().toUInt(&ok, 16);
    return QColor::fromRgb(ok ? QRgb(value & 0xFFFFFF) : fallback);
}

} // namespace

void TProductInfo::LoadFromDataSet(TTable &table)
{
    const int count = table.FieldCount();
    if (count < ProductTableMinFields)
        throw Exception(QStringLiteral("The product table %1 has %2 fields, a product needs %3")
                            .arg(table.TableName()).arg(count).arg(ProductTableMinFields));
    auto str = [&table](int i) { return table.Fields(i).AsString().trimmed(); };
    auto num = [&table](int i) { return table.Fields(i).AsInteger(); };
    auto money = [&table](int i) { return Money::FromRaw(table.Fields(i).AsCurrencyRaw()); };
    auto flag = [&table](int i) { return table.Fields(i).AsBoolean(); };

    SetID(num(0));
    SetName(str(1));
    LongName = str(36);
    for (int level = 0; level < 8; ++level)
        UnitPrice[size_t(level)] = money(2 + level);
    NegativePrice = flag(37);
    strGroup = str(10);
    bool ok = false;
    Group = strGroup.toInt(&ok);
    if (!ok)
        Group = 0;
    VatID = num(11);
    FFixedCost = money(12);
    strPrint = str(18);
    SaleAccount = num(38);
    VatAccount = num(39);
    AutoCombined = (num(40) & 1) != 0;
    Flags = num(41);
    Deleted = flag(42);
    BColor = ProductColorOf(str(43), 0xFFFFFF);
    FColor = ProductColorOf(str(44), 0);
    BtnTitle = str(45);
    FJobCost = money(46);
    FVarCost = money(47);
    ImageID = num(48);
    Upmark = money(50);
    UnitsID = num(51);
    Article = str(53);
    SaleProduct = flag(54);
    StockProduct = flag(55);
    Brand = num(57);
    Department = num(58);
    Category = num(59);
    Variety = num(60);
    ProdOptions = num(61);
    TakeOutVatAccount = num(81);
    TakeOutVatID = num(82);
    DiscountMode = num(92);
    DiscountValue = money(93);
    UseTitle = flag(97);
    UseImage = flag(98);
    ChangeAt = table.Fields(104).AsQDateTime();
    ChangeBy = ChangeAt.isValid() ? str(105) : QString();
    if (count >= 112) {
        for (int i = 0; i < 4; ++i)
            Selection[size_t(i)] = num(107 + i);
        FilterString = str(111);
    }
    StockLinkQty = count > 113 ? num(113) : 0;
    if (StockLinkQty == 0)
        StockLinkQty = 1;
    PlannerValidString = str(125);
    BanquetingOrderTerm = num(126);
    Allergens = num(128);
    AutomationProduct = num(129) > 0;
    Orderable = -1;
}

Money TProductInfo::GetProductPrice(int level) const
{
    if (level < 1 || level > 8)
        level = 1;
    const Money local = ProductUnitPrice[size_t(level - 1)];
    return local != Money() ? local : UnitPrice[size_t(level - 1)];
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

void TProductReader::Execute(TProductsList &list, TTable &table)
{
    table.SetDatabaseName(FDataPath);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    table.SetReadOnly(true);
    table.Open();
    const qint64 total = table.RecordCount();
    qint64 done = 0;
    for (table.First(); !table.Eof(); table.Next()) {
        auto product = std::make_unique<TProductInfo>();
        product->LoadFromDataSet(table);
        list.Add(std::move(product));
        if (OnLoadProgress && !OnLoadProgress(++done, total))
            return;
    }
    list.CreateIndex();
}

TProductsList *ProductsList()
{
    TProductsList *list = TheProductsList.get();
    if (list)
        WaitForLoaded([list] { return list->Loaded(); }, TheProductsLoader.get());
    return list;
}

void CreateProductsList(const QString &path)
{
    DestroyProductsList();
    TheProductsList = std::make_unique<TProductsList>();
    TProductsList *list = TheProductsList.get();
    list->DataPath = path;
    TheProductsLoader = std::make_unique<TListLoader>(
        QStringLiteral("Products"),
        [list](TSession &session, const std::atomic<bool> &terminated) {
            TProductReader reader(list->DataPath);
            reader.OnLoadProgress = [&terminated](qint64, qint64) { return !terminated; };
            TTable table(&session);
            reader.Execute(*list, table);
        },
        [list] { list->SetLoaded(true); });
    TheProductsLoader->start(QThread::LowPriority);
}

void DestroyProductsList()
{
    TheProductsLoader.reset();
    TheProductsList.reset();
}
