#include "platform/db/Table.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

Money M(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

TEST(ProductObjectsTest, MaximumDiscountAndTotalFixedCost)
{
    struct Case { int Mode; const char *Value, *Qty, *Amount, *Expected; };
    const Case cases[] = {
        {0, "10", "1", "12.345", "0"},
        {1, "10", "1", "12.345", "1.23"},
        {1, "10", "1", "-12.345", "-1.23"},
        {1, "10", "1", "-12.35", "-1.23"},   // a negative half cent rounds up, as GetPercent does
        {1, "15", "1", "0.30", "0.05"},   // 0.045 gets half a cent up
        {2, "0.50", "3", "99", "1.50"},
    };
    for (const Case &c : cases) {
        TProductInfo product;
        product.DiscountMode = c.Mode;
        product.DiscountValue = M(c.Value);
        EXPECT_EQ(product.GetMaximumDiscount(M(c.Qty), M(c.Amount)), M(c.Expected)) << c.Mode << " " << c.Amount;
    }
    struct CostCase { const char *Fixed, *Job, *Var, *Expected; };
    const CostCase costs[] = {
        {"10", "5", "3.333", "15.50"},   // 0.49995 rounds to 0.50
        {"0.99", "0", "0.5", "0.99"},    // 0.00495 rounds to 0.00, not through 0.0050 to 0.01
        {"-10", "0", "0.05", "-10.01"},  // -0.005: half away from zero
    };
    for (const CostCase &c : costs) {
        TProductInfo product;
        product.FFixedCost = M(c.Fixed);
        product.FJobCost = M(c.Job);
        product.FVarCost = M(c.Var);
        EXPECT_EQ(product.GetTotalFixedCost(), M(c.Expected)) << c.Fixed << " " << c.Var;
    }
}

TEST(ProductObjectsTest, StockBalancesAdviceAndOrderProposal)
{
    TStockProductInfo product;
    product.OrdLevel = 5;
    product.MaxLevel = 20;
    product.Rest = 5;
    EXPECT_TRUE(product.NeedOrder());
    EXPECT_EQ(product.ToOrder, 15);
    product.Rest = 6;
    EXPECT_FALSE(product.NeedOrder());
    EXPECT_EQ(product.ToOrder, 15);   // kept
    product.TechStock = 8;
    product.Order = 2;
    product.Reserv = 1;
    EXPECT_EQ(product.GetBalance(), 9);   // technical stock instead of the rest
    EXPECT_EQ(product.TProductInfo::GetBalance(), 7);
    EXPECT_EQ(product.GetAdvise(), 20 + 1 - 8 - 2);
    product.History = 4;
    EXPECT_EQ(product.GetAdvise(), 4);
    EXPECT_TRUE(product.NeedOrder());
    EXPECT_EQ(product.GetSupplierArticle(), "");
    product.EnsureStockInfo().Article = "V-7";
    EXPECT_EQ(product.GetSupplierArticle(), "V-7");
}

TEST(ProductObjectsTest, GridValuesShowNegativePricesNegated)
{
    TProductInfo product;
    product.SetID(12);
    product.SaleAccount = 700;
    product.UnitPrice[2] = M("2.40");
    product.NegativePrice = true;
    EXPECT_EQ(product.GetValue(1).toInt(), 12);
    EXPECT_EQ(product.GetValue(6).value<Money>(), M("2.40"));   // the record's own value
    EXPECT_EQ(product.GetValue(13).toInt(), 700);
    EXPECT_EQ(product.GetValue(26).value<Money>(), M("-2.40"));
    EXPECT_EQ(product.GetValue(16).toString(), "STUKS");
    EXPECT_FALSE(product.GetValue(17).isValid());
    EXPECT_FALSE(product.GetValue(32).isValid());
    EXPECT_EQ(product.GetValue(0), QVariant(QString()));
}

class EvenProducts : public TqBaseFilter {
public:
    bool Accept(TqObject *object) override { return object->ID() % 2 == 0; }
};

TEST(ProductObjectsTest, SelectAndOrderableByPackages)
{
    TProductsList list;
    for (int plu = 1; plu <= 4; ++plu) {
        auto product = std::make_unique<TProductInfo>();
        product->SetID(plu);
        product->StockProduct = plu != 4;
        list.Add(std::move(product));
    }
    std::vector<TProductInfo *> selected;
    EXPECT_EQ(list.SelectProducts(selected, nullptr), 4);
    EvenProducts even;
    EXPECT_EQ(list.SelectProducts(selected, &even), 2);
    EXPECT_EQ(selected[1]->ID(), 4);

    QTemporaryDir dir;
    TTable packs;
    packs.SetDatabaseName(dir.path());
    packs.SetTableName("rtProdPack.DBF");
    packs.FieldDefs().Add("PLU", ftInteger);
    packs.FieldDefs().Add("NOTORDRBL", ftBoolean);
    packs.CreateTable();
    packs.Open();
    for (auto [plu, notOrderable] : {std::pair{1, true}, std::pair{1, false}, std::pair{2, true}}) {
        packs.Append();
        packs.Fields(0).SetAsInteger(plu);
        packs.Fields(1).SetAsBoolean(notOrderable);
        packs.Post();
    }
    packs.SetIndexFieldNames("PLU");
    list.ProdPackTable = &packs;
    EXPECT_TRUE(list.IsProductOrderable(list.Items(0)));    // one orderable package
    EXPECT_FALSE(list.IsProductOrderable(list.Items(1)));   // only a package not to order
    EXPECT_FALSE(list.IsProductOrderable(list.Items(2)));   // no package at all
    EXPECT_FALSE(list.IsProductOrderable(list.Items(3)));   // not a stock product
    packs.Close();
    EXPECT_FALSE(list.IsProductOrderable(list.Items(2)));   // the answer is kept
    list.Items(2)->Orderable = -1;
    EXPECT_TRUE(list.IsProductOrderable(list.Items(2)));    // table closed: every stock product
}

TEST(ProductObjectsTest, SelectorNameByID)
{
    const TSelectionList brands{{"Appel", 1}, {"Melk", 2}, {"Zuivel", 3}};
    EXPECT_EQ(GetSelectorName(&brands, 3), "Zuivel");
    EXPECT_EQ(GetSelectorName(&brands, 0), "");
    EXPECT_EQ(GetSelectorName(&brands, 9), "");
    EXPECT_EQ(GetSelectorName(nullptr, 1), "");
}

} // namespace
