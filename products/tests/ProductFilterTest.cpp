/*
 * Runs product filters over the fixture's small product list and compares the product numbers that
 * pass, in order, with an expected list. In the table tests a lambda sets a criterion or two on a
 * fresh filter and Accepted gathers what passes. The later fixture adds validity tables, a station
 * list and program-wide data, because some criteria read that state and not the filter's own
 * fields. Such state outlives a filter, so it is put back between rows or at the end of a test.
 * Bit masks count from zero: station 1 is bit 0.
 */
#include "core/DataFilters.h"
#include "core/DravikData.h"
#include "core/PosList.h"
#include "foundation/Masks.h"
#include "foundation/QBits.h"
#include "foundation/TallricMenuPlanners.h"
#include "foundation/ValidityEx.h"
#include "foundation/classConceptList.h"
#include "platform/db/tests/DbTestUtil.h"
#include "products/tests/ProductFilterFixture.h"

namespace {

class ProductFilterTest : public TProductFilterFixture {};

TEST_F(ProductFilterTest, EachCriterionNarrowsTheList)
{
    struct Case {
        const char *what;
        std::function<void(TProductFilter &)> set;
        QList<int> accepted;
    };
    // Product 3 is the deleted one, so it appears just in rows that set ShowDeleted; without that
    // the group row would leave 1 alone. Masks cover the whole text: sp? takes three characters,
    // and 1* finds both 1 and 12 because the number is compared as text.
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
    // Reset left the supplier at 2, and product 1 is not among that supplier's products, so the
    // number had to go back to 0 before this check could pass.
    EXPECT_TRUE(filter.ObjectFilter().Accept(Products.SeekProduct(1)));
    EXPECT_FALSE(filter.ObjectFilter().Accept(nullptr));
}

TEST_F(ProductFilterTest, ConceptsAndUnreadableMasks)
{
    // The text is hexadecimal with the first concept in the lowest bit: 01 sets bit 0, 02 sets bit
    // 1. Products 5 and 12 get no text here, which is not the same as being linked to no concept,
    // like product 4.
    auto concepts = [](TProductInfo &product, const char *hex) { product.SetConceptsValid(QString::fromLatin1(hex), 8); };
    concepts(*Products.SeekProduct(1), "01");   // concept 1
    concepts(*Products.SeekProduct(2), "02");   // concept 2
    concepts(*Products.SeekProduct(4), "");     // none
    TProductFilter filter(nullptr);
    filter.ConceptsFilter().SetSize(8);
    filter.ConceptsFilter().Reset(0);
    filter.ConceptsFilter().SetBit(0, true);
    // While this flag is true the chosen bits do not matter: turning it back on below lets all
    // five products through, though the mask still holds concept 1 alone and unlinked products are
    // still excluded.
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

// Station validity: stations 1 and 2; products 1 (Pils) and 12 valid at station 1 only, the
// others everywhere. Suppliers 1 (Vos) valid at station 1, 2 (Lind) at stations 1 and 2. This
// station is 2.
class ProductFilterStepsTest : public ProductFilterTest {
protected:
    // The base goes first because the tables below are created in its Dir. Old validities are
    // dropped before the bit size is set, and both tables must exist before Setup is pointed at
    // them.
    void SetUp() override
    {
        ProductFilterTest::SetUp();
        FreeValidities();
        Validities().DefaultBitsSize = 8;
        for (const char *table : {"PRODVALID.DBF", "VendorsValid.dbf"}) {
            TFieldDefs fields;
            fields.Add(QStringLiteral("ID"), ftInteger);
            fields.Add(QStringLiteral("VALIDITY"), ftString, 10);
            TIndexDefs indexes;
            indexes.Add(QStringLiteral("ID"), QStringLiteral("ID"));
            DbTest::CreateTable(Dir.path(), QString::fromLatin1(table), fields, 3, indexes);
        }
        Validities().ProductValidity().Setup(3, Dir.path());
        Validities().SupplierValidity().Setup(3, Dir.path());
        Validities().ProductValidity().SetRecordBits(1, Stations({1}));
        Validities().ProductValidity().SetRecordBits(12, Stations({1}));
        Validities().SupplierValidity().SetRecordBits(1, Stations({1}));
        Validities().SupplierValidity().SetRecordBits(2, Stations({1, 2}));
        PosList.CreateBusiness(1, "Shop");
        PosList.CreatePos({1, 2});
        Data.StationID = 2;
        SetDravikData(&Data);
    }
    // Both settings are program-wide. A station function left behind would go on rejecting
    // products in later tests, and the data pointer would refer to a member of a destroyed
    // fixture.
    void TearDown() override
    {
        SetGlobalPosFilterFunction({});
        SetDravikData(nullptr);
        FreeValidities();
        ProductFilterTest::TearDown();
    }
    // Turns station numbers into bits, so 1 and 2 become bits 0 and 1. The reference is to one
    // static object that the next call overwrites, so use the result at once and do not hold two.
    static const TQBits &Stations(std::initializer_list<int> numbers)
    {
        static TQBits bits(8);
        bits.Reset(0);
        for (int n : numbers)
            bits.SetBit(n - 1, true);
        return bits;
    }
    TPosList PosList;
    TDravikData Data;
};

TEST_F(ProductFilterStepsTest, StepsInTheirOrder)
{
    auto *vos = SupplierList(Dir.path())->SeekVendor(1);
    auto *lind = SupplierList(Dir.path())->SeekVendor(2);
    TallricMenuPlanners().RegisterMenuPlanner(1, QStringLiteral("Lunch"));
    TallricMenuPlanners().RegisterMenuPlanner(2, QStringLiteral("Dinner"));
    TallricMenuPlanners().CreateBitMask();
    Products.SeekProduct(1)->SetShowInPlanner(QStringLiteral("01"));   // planner 1
    Products.SeekProduct(2)->SetShowInPlanner(QStringLiteral("02"));   // planner 2
    Products.SeekProduct(4)->SetShowInPlanner(QStringLiteral("00"));   // no planner
    struct Case {
        const char *what;
        std::function<void(TProductFilter &)> set;
        QList<int> accepted;
    };
    // Products 1 and 12 are valid at station 1 alone, so the rows that test station 2 leave 2, 4
    // and 5. In the planner rows product 2 carries bit 1 and fails, product 4 passes until
    // InclNotConn2Planner is off, and 5 and 12 pass because no planner text was set for them here.
    // The literal a\\* is the mask a\*, whose backslash is an ordinary character while the star
    // stays a wildcard, so it finds A\B.
    const Case cases[] = {
        {"the regional manager's stations", [](TProductFilter &) {
             SetGlobalPosFilterFunction([](TCustomValidity &, int plu) { return plu != 4; });
         }, {1, 2, 5, 12}},
        {"station validity with concepts: this station", [this](TProductFilter &) { Data.UsePosValidityWithConcepts = true; },
         {2, 4, 5}},
        {"the station frame's choice", [](TProductFilter &f) {
             f.PosFilterItem()->PosMask().SetBit(0, false);   // station 2 only
             f.PosFilterItem()->Active = true;
             f.PosFilterItem()->NoPosSelected = false;
         }, {2, 4, 5}},
        {"a group before the masks", [](TProductFilter &f) { f.GroupID = 3; f.NameMask = "*a*"; }, {2, 4, 5, 12}},
        {"regular-expression characters are plain", [](TProductFilter &f) { f.NameMask = "pils (0.25)"; }, {1}},
        {"a plus and a dot", [](TProductFilter &f) { f.ArticulMask = "B.1+x"; }, {1}},
        {"a dot is no wildcard", [](TProductFilter &f) { f.ArticulMask = "B.1.x"; }, {}},
        {"a backslash", [this](TProductFilter &f) {
             Products.SeekProduct(5)->Article = QStringLiteral("A\\B");
             f.ArticulMask = "a\\*";
         }, {5}},
        {"the planners, with products shown in none", [this](TProductFilter &f) {
             Data.SearchPlannerProductsOnly = true;
             f.PlannerFilter().Reset(0);
             f.PlannerFilter().SetBit(0, true);
         }, {1, 4, 5, 12}},
        {"the planners, without products shown in none", [this](TProductFilter &f) {
             Data.SearchPlannerProductsOnly = true;
             f.PlannerFilter().Reset(0);
             f.PlannerFilter().SetBit(0, true);
             f.InclNotConn2Planner = false;
         }, {1, 5, 12}},
        {"a supplier of this station", [](TProductFilter &f) { f.SupplierID = 2; }, {2}},
    };
    for (const Case &c : cases) {
        // These live outside the filter, so a new filter does not undo them. Without the reset,
        // the station flag set by the second row would still reject product 1 in the Pils row,
        // which expects it.
        Data.UsePosValidityWithConcepts = Data.SearchPlannerProductsOnly = false;
        SetGlobalPosFilterFunction({});
        TProductFilter filter(&PosList);
        c.set(filter);
        EXPECT_EQ(Accepted(filter), c.accepted) << c.what;
    }

    // Suppliers: the last one valid here becomes the vendor; none valid rejects the product.
    TStockInfo &stock = *Products.SeekProduct(2)->StockInfo;
    stock.AddSupplier(vos);
    stock.Vendor = vos;
    TProductFilter filter(&PosList);
    // Accepted does more than answer: it writes the supplier it settles on into stock.Vendor. Vos
    // is valid at station 1 alone and this is station 2, so the vendor changes from Vos to Lind.
    EXPECT_TRUE(filter.Accepted(Products.SeekProduct(2)));
    EXPECT_EQ(stock.Vendor, lind);
    stock.Suppliers = {lind, vos};
    Validities().SupplierValidity().SetRecordBits(2, Stations({1}));
    EXPECT_FALSE(filter.Accepted(Products.SeekProduct(2)));
    // Without a supplier validity the preferred supplier stays.
    Validities().SupplierValidity().SetMode(0);
    stock.Vendor = vos;
    EXPECT_TRUE(filter.Accepted(Products.SeekProduct(2)));
    EXPECT_EQ(stock.Vendor, vos);

    // The plug-in answer for this station.
    Data.UsePosValidityWithConcepts = true;
    // The function takes a product number and no filter; the station, 2, comes from the data set
    // in SetUp. Product 1 is valid at station 1 alone and so gets false.
    EXPECT_FALSE(ExpGetProdPosValidityWithConcepts(1));
    EXPECT_TRUE(ExpGetProdPosValidityWithConcepts(2));
    EXPECT_TRUE(ExpGetProdPosValidityWithConcepts(99));   // no row: valid everywhere
}

TEST_F(ProductFilterTest, ARegionalManagersConceptsMapOntoTheCompleteList)
{
    // The manager sees Shop (2) only; the installation has Bistro (1), Shop and Bar (3).
    auto Concept = [](int id, const char *name) {
        auto item = std::make_unique<TConcept>();
        item->SetID(id);
        item->SetName(name);
        return item;
    };
    // The concept lists are global, so the clean-up sits in a destructor, which also runs when an
    // ASSERT leaves the test early. Declared before the filter, it is destroyed after it.
    struct TCleanUp {
        ~TCleanUp()
        {
            CompleteConceptList().ResetListRefs();
            CompleteConceptList().Clear();
            ConceptList().Clear();
        }
    } cleanUp;
    TConceptList complete;
    complete.Add(Concept(1, "Bistro"));
    complete.Add(Concept(2, "Shop"));
    complete.Add(Concept(3, "Bar"));
    CompleteConceptList().Copy(complete);
    CompleteConceptList().CreateBitMask();
    // Links index 1 of the complete list to index 0 of the manager's list; both are Shop. Bit 0 of
    // the manager's choice thereby stands for bit 1 of a product's text.
    CompleteConceptList().SetArrListRef(1, 0);
    CompleteConceptList().SetUseCompleteList(true);
    ConceptList().Add(Concept(2, "Shop"));
    ConceptList().CreateBitMask();
    Products.SeekProduct(1)->SetConceptsValid(QStringLiteral("01"), 3);   // Bistro
    Products.SeekProduct(2)->SetConceptsValid(QStringLiteral("02"), 3);   // Shop

    TProductFilter filter(nullptr);
    ASSERT_NE(filter.CompleteConceptsFilter(), nullptr);
    filter.AllConceptsSelected = false;
    filter.InclNotConn2Concept = false;
    EXPECT_EQ(Accepted(filter), (QList<int>{1, 2, 4, 5, 12}));
    // Shop unticked: its products go; what the manager does not see is never filtered away.
    filter.ConceptsFilter().Reset(0);
    // Clearing the manager's one bit takes out product 2, which is linked to Shop. Product 1 hangs
    // on Bistro, which has no counterpart in the manager's list, so it stays.
    EXPECT_EQ(Accepted(filter), (QList<int>{1, 4, 5, 12}));
}

TEST_F(ProductFilterTest, SaleAndStockSeekFilters)
{
    // No product type is set, yet the result equals that of type 1 in the first table. Product 4
    // is the arrangement and goes once arrangements are switched off.
    TSaleProductFilter sale(nullptr);
    EXPECT_EQ(Accepted(sale), (QList<int>{1, 4}));
    sale.ShowArrangements = false;
    EXPECT_EQ(Accepted(sale), (QList<int>{1}));
    TStockSeekProductFilter stock(nullptr);
    stock.ProductType = 2;
    EXPECT_TRUE(stock.Accepted(Products.SeekProduct(2)));
    EXPECT_FALSE(stock.Accepted(Products.SeekProduct(1)));
}

} // namespace
