#include "products/ProductsList.h"

#include "platform/os/Exception.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "products/ListLoader.h"
#include "products/ProductBase.h"

#include <memory>

namespace {

TBackgroundList<TProductsList> TheProducts;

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

    SetID(num(PR_PLU));
    SetName(str(PR_NAME));
    LongName = str(PR_LONGNAME);
    for (int level = 0; level < 8; ++level)
        UnitPrice[size_t(level)] = money(PR_PRICE1 + level);
    NegativePrice = flag(PR_POS_NEG);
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
    BColor = ColorFromHexText(str(PR_BCOLOR), 0xFFFFFF);
    FColor = ColorFromHexText(str(PR_FCOLOR), 0);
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
        for (int i = 0; i < 4; ++i)
            Selection[size_t(i)] = num(PR_EX_SELECTION1 + i);
        FilterString = str(PR_EX_FILTER);
    }
    StockLinkQty = count > 113 ? num(PR_EX_STLINKQTY) : 0;
    if (StockLinkQty == 0)
        StockLinkQty = 1;
    PlannerValidString = str(PR_C_PLANNERS);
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
    return TheProducts.Get();
}

void CreateProductsList(const QString &path)
{
    TProductsList *list = TheProducts.Start(
        QStringLiteral("Products"), [path](TProductsList &products, TSession &session, const std::atomic<bool> &terminated) {
            TProductReader reader(path);
            reader.OnLoadProgress = [&terminated](qint64, qint64) { return !terminated; };
            TTable table(&session);
            reader.Execute(products, table);
        });
    list->DataPath = path;
}

void DestroyProductsList()
{
    TheProducts.Stop();
}

TProductsList *LoadingProductsList()
{
    return TheProducts.Peek();
}
