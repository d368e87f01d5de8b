#include "foundation/Masks.h"
#include "foundation/QBits.h"
#include "products/GroupsList.h"
#include "products/ProductBase.h"
#include "products/ProductFilter.h"
#include "products/ProductsList.h"
#include "products/tests/ProductTables.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Products of each kind in groups 1 (Drinks) > 2 (Beer) and 3 (Food).
class ProductFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeGroupTable(Dir.path(), {{"1", "0", "Drinks"}, {"2", "1", "Beer"}, {"3", "0", "Food"}});
        CreateGroupList(Dir.path());
        FreeProductBaseLists();
        MakeTable(Dir.path(), "Vendors.DB", {{"ID", ftInteger}, {"Vendor Name", ftString, 30}}, {{1, "Vos"}, {2, "Lind"}});

        Add(1, "Pils (0.25)", 2, [](TProductInfo &p) { p.SaleProduct = true; p.Article = "B.1+x"; });
        Add(2, "Bread", 3, [this](TProductInfo &p) {
            p.StockProduct = true;
            p.EnsureStockInfo().AddSupplier(SupplierList(Dir.path())->SeekVendor(2));
            p.Brand = 4;
        });
        Add(3, "Old cola", 1, [](TProductInfo &p) { p.Deleted = true; });
        Add(4, "Menu of the day", 3, [](TProductInfo &p) { p.SaleProduct = p.AutoCombined = true; });
        Add(5, "Day pass", 3, [](TProductInfo &p) { p.ProdOptions = BIT_OPTSUBSCRIPT; p.FilterString = "spa"; });
        Add(12, "Robot wash", 3, [](TProductInfo &p) { p.AutomationProduct = true; p.Brand = 7; });
        Products.CreateIndex();
    }
    void TearDown() override
    {
        DestroyGroupList();
        FreeProductBaseLists();
    }
    template <class TSet>
    void Add(int plu, const char *name, int group, TSet set)
    {
        auto product = std::make_unique<TProductInfo>();
        product->SetID(plu);
        product->SetName(name);
        product->LongName = QStringLiteral("%1 long").arg(name);
        product->Group = group;
        set(*product);
        Products.Add(std::move(product));
    }
    // The numbers the filter accepts.
    QList<int> Accepted(TProductFilter &filter)
    {
        QList<int> plus;
        for (int i = 0; i < Products.Count(); ++i)
            if (filter.Accepted(Products.Items(i)))
                plus << Products.Items(i)->PLU();
        return plus;
    }
    QTemporaryDir Dir;
    TProductsList Products;
};


TEST_F(ProductFilterTest, EachCriterionNarrowsTheList)
{
    struct Case {
        const char *what;
        std::function<void(TProductFilter &)> set;
        QList<int> accepted;
    };
    const Case cases[] = {
        {"a new filter: every product not deleted, arrangements too", [](TProductFilter &) {}, {1, 2, 4, 5, 12}},
        {"deleted ones too", [](TProductFilter &f) { f.ShowDeleted = true; }, {1, 2, 3, 4, 5, 12}},
        {"no arrangements", [](TProductFilter &f) { f.ShowArrangements = false; }, {1, 2, 5, 12}},
        {"arrangements only", [](TProductFilter &f) { f.ShowArrangementsOnly = true; }, {4}},
        {"the page's own test", [](TProductFilter &f) { f.OnProductFilter = [](TProductInfo *p) { return p->PLU() != 2; }; },
         {1, 4, 5, 12}},
        {"a group and the groups below it", [](TProductFilter &f) { f.GroupID = 1; f.ShowDeleted = true; }, {1, 3}},
        {"sale products", [](TProductFilter &f) { f.ProductType = 1; }, {1, 4}},
        {"stock products", [](TProductFilter &f) { f.ProductType = 2; }, {2}},
        {"automation products", [](TProductFilter &f) { f.ProductType = 3; }, {12}},
        {"ticket products", [](TProductFilter &f) { f.ProductType = 4; }, {5}},
        {"a name mask matches the whole name", [](TProductFilter &f) { f.NameMask = "bread"; }, {2}},
        {"or the long name", [](TProductFilter &f) { f.NameMask = "*LONG"; }, {1, 2, 4, 5, 12}},
        {"brackets and dots stand for themselves", [](TProductFilter &f) { f.NameMask = "pils (0.25)"; }, {1}},
        {"a set", [](TProductFilter &f) { f.NameMask = "[BD]*"; }, {2, 5}},
        {"an article with special characters", [](TProductFilter &f) { f.ArticulMask = "b.1+?"; }, {1}},
        {"the free filter text", [](TProductFilter &f) { f.FilterMask = "sp?"; }, {5}},
        {"the number", [](TProductFilter &f) { f.PLUMask = "1*"; }, {1, 12}},
        {"a supplier", [](TProductFilter &f) { f.SupplierID = 2; }, {2}},
        {"brands chosen", [](TProductFilter &f) { f.SelectorUsed[0] = true; f.SelectorArray[0] = {4, 7}; }, {2, 12}},
        {"a selector used with none chosen: products without one", [](TProductFilter &f) { f.SelectorUsed[0] = true; },
         {1, 4, 5}},
    };
    for (const Case &c : cases) {
        TProductFilter filter(nullptr);
        c.set(filter);
        EXPECT_EQ(Accepted(filter), c.accepted) << c.what;
    }

    // Reset clears the criteria but the supplier and the page's test.
    TProductFilter filter(nullptr);
    filter.NameMask = "x";
    filter.SupplierID = 2;
    filter.ProductType = 3;
    filter.Reset();
    EXPECT_TRUE(filter.NameMask.isEmpty());
    EXPECT_EQ(filter.ProductType, 0);
    EXPECT_EQ(filter.SupplierID, 2);
    EXPECT_EQ(filter.PosFilterItem(), nullptr);   // no stations: no station criterion

    // A list filter over the product filter, for the grids.
    filter.SupplierID = 0;
    EXPECT_TRUE(filter.ObjectFilter().Accept(Products.SeekProduct(1)));
    EXPECT_FALSE(filter.ObjectFilter().Accept(nullptr));
}

TEST_F(ProductFilterTest, ConceptsAndUnreadableMasks)
{
    auto concepts = [](TProductInfo &product, const char *hex) { product.SetConceptsValid(QString::fromLatin1(hex), 8); };
    concepts(*Products.SeekProduct(1), "01");   // concept 1
    concepts(*Products.SeekProduct(2), "02");   // concept 2
    concepts(*Products.SeekProduct(4), "");     // none
    TProductFilter filter(nullptr);
    filter.ConceptsFilter().SetSize(8);
    filter.ConceptsFilter().Reset(0);
    filter.ConceptsFilter().SetBit(0, true);
    filter.AllConceptsSelected = false;
    // Products linked to no concept pass only while "not connected" is chosen.
    EXPECT_EQ(Accepted(filter), (QList<int>{1, 4, 5, 12}));
    filter.InclNotConn2Concept = false;
    EXPECT_EQ(Accepted(filter), (QList<int>{1, 5, 12}));   // products without a concept text are not asked
    filter.AllConceptsSelected = true;
    EXPECT_EQ(Accepted(filter).size(), 5);

    filter.NameMask = "[ab";
    EXPECT_THROW(filter.CheckMasks(), EMaskError);
    filter.NameMask = "[ab]*";
    EXPECT_NO_THROW(filter.CheckMasks());
}

} // namespace
