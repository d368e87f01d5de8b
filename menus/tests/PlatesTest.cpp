/*
 * Checks the plate list, its single plates and the plate filter without printing anything. The
 * list takes its headers from the PlateSelectors setting and the extra-information fields, and
 * makes plates from the products list; selector values, picture and recipe text of a plate are
 * there after LoadValues. Headers are settled when the list is built, so each change of setting or
 * table is followed by a new TPlateList. The filter is tested both on products made in memory and
 * through the list's own selection.
 */
#include "foundation/QBits.h"
#include "menus/tests/PlateFixture.h"
#include "products/ProductsList.h"
#include "testing/LogCapture.h"

#include <QStringList>

namespace PlatesTestDetail {

// Keeps the header order, which is also the order of the index used by GetInfoValue.
QStringList Captions(const TPlateList &list)
{
    QStringList captions;
    for (const TPlateHeader &header : list.Headers())
        captions << header.Caption;
    return captions;
}

// A product made in memory for the filter.
std::unique_ptr<TProductInfo> MakeDish(int plu, const QString &longName, const QString &shortName)
{
    // The product is not added to the global list. The test owns it and passes the filter a plain
    // pointer, so it must live as long as the checks.
    auto product = std::make_unique<TProductInfo>();
    product->SetID(plu);
    product->LongName = longName;
    product->SetName(shortName);
    product->ProdOptions = BIT_OPTPRODUCTION;
    return product;
}

} // namespace PlatesTestDetail

using namespace PlatesTestDetail;

TEST_F(PlateFixture, HeadersFollowPlateSelectorsThenExtraFieldsByName)
{
    struct Case { const char *setting; QStringList selectors; };
    // The order of the setting is kept, both ; and , separate, and "x" is skipped. An empty
    // setting means all eight selectors, not none.
    const Case cases[] = {
        {"2;5", {"Department", "Origin"}},
        {"x,3", {"Category"}},
        {"", {"Brand", "Department", "Category", "Variety", "Origin", "Diet", "Season", "Course"}},
    };
    const QStringList extra{"Egg", "Gluten", "Milk", "nuts", "Sesame"};
    for (const Case &c : cases) {
        Data.PlateSelectors = c.setting;
        TPlateList list;
        EXPECT_EQ(Captions(list), c.selectors + extra) << c.setting;
        // The extra fields start right after the selectors: at 2, 1 and 8 for these cases.
        EXPECT_EQ(list.ExtraInfoOffset(), c.selectors.size()) << c.setting;
    }
    // Spaces around a number are fine, but "a", the empty part and "3x" are dropped whole; "3x"
    // does not become 3.
    EXPECT_EQ(TPlateList::DecodeIDs(" 7 ; a,2,,3x;1"), (QList<int>{7, 2, 1}));
}

TEST_F(PlateFixture, ASelectorWithoutNamesGetsNoHeaderAndUnknownIdsShowEmpty)
{
    // Replaces the category table by one without rows. Its header disappears, so Variety moves up
    // to index 1 and the values must move with it.
    MakeTable(Data.RetailPath, SelectorTableName(3), {{"ID", ftInteger}, {"DESCRIPT", ftString, 30}}, {});
    Data.PlateSelectors = "2;3;4";
    TPlateList list;
    EXPECT_EQ(Captions(list).mid(0, 2), (QStringList{"Department", "Variety"}));
    TPlate *soup = list.FindPlate(20);
    TPlate *stew = list.FindPlate(100);
    ASSERT_TRUE(soup && stew);
    soup->LoadValues();
    stew->LoadValues();
    EXPECT_EQ(soup->GetInfoValue(0), "Kitchen");
    EXPECT_EQ(soup->GetInfoValue(1), "Warm");
    EXPECT_EQ(stew->GetInfoValue(0), "");
    // Column 19 of the plate grid is the first information column here and shows the same text as
    // GetInfoValue(0).
    EXPECT_EQ(soup->GetValue(19), "Kitchen");
}

TEST_F(PlateFixture, OnlyProductionProductsThatAreNotDeletedBecomePlates)
{
    TPlateList list;
    QList<int> plus;
    for (int i = 0; i < list.Count(); ++i)
        plus << list.Plates(i)->ID();
    // Sorted so that the check doesn't depend on the order of the list.
    std::sort(plus.begin(), plus.end());
    EXPECT_EQ(plus, (QList<int>{20, 40, 100}));
    // Bread is no production product, so asking for its plate directly gives null as well.
    EXPECT_EQ(list.CreatePlate(Product(30)), nullptr);
    // A plate always has a recipe, an empty one for a dish without recipe rows.
    ASSERT_NE(list.FindPlate(40)->Ingredients(), nullptr);
    EXPECT_EQ(list.FindPlate(40)->IngredientCount(), 0);
}

TEST_F(PlateFixture, InformationColumnsSplitFromFourHeadersOn)
{
    struct Case { const char *setting; QString headers1, values1, headers2, values2; };
    const Case cases[] = {
        // 3 selectors and 5 extra fields: 8 headers, four and four.
        {"2;3;4", "Department\r\nCategory\r\nVariety\r\nEgg\r\n\r\n", "Kitchen\r\n\r\nWarm\r\nj\r\n\r\n",
         "Gluten\r\nMilk\r\nnuts\r\nSesame\r\n\r\n", "j\r\nj\r\nj\r\nj\r\n\r\n"},
    };
    for (const Case &c : cases) {
        Data.PlateSelectors = c.setting;
        TPlateList list;
        TPlate *soup = list.FindPlate(20);
        soup->LoadValues();
        EXPECT_EQ(soup->GetHeaders1(), c.headers1);
        EXPECT_EQ(soup->GetValues1(), c.values1);
        EXPECT_EQ(soup->GetHeaders2(), c.headers2);
        EXPECT_EQ(soup->GetValues2(), c.values2);
    }
    // Without extra fields: 3 headers stay in one column, 4 split two and two, 5 three and two.
    QFile::remove(Data.DataPath + "ProdExtraFields.DBF");
    struct Split { const char *setting; int lines1, lines2; };
    for (const Split &s : {Split{"1;2;3", 3, 0}, Split{"1;2;3;4", 2, 2}, Split{"1;2;3;4;5", 3, 2}}) {
        Data.PlateSelectors = s.setting;
        TPlateList list;
        TPlate *soup = list.FindPlate(20);
        soup->LoadValues();
        // The closing empty line adds one line break: three headers give 4. An unused second
        // column is an empty string with 0 breaks.
        EXPECT_EQ(soup->GetHeaders1().count("\r\n"), s.lines1 + 1) << s.setting;
        EXPECT_EQ(soup->GetValues1().count("\r\n"), s.lines1 + 1) << s.setting;
        EXPECT_EQ(soup->GetHeaders2().count("\r\n"), s.lines2 ? s.lines2 + 1 : 0) << s.setting;
        EXPECT_EQ(soup->GetValues2().count("\r\n"), s.lines2 ? s.lines2 + 1 : 0) << s.setting;
    }
}

TEST_F(PlateFixture, PictureAndRecipeTextComeFromTheImageRow)
{
    TestSupport::LogCapture log;
    TPlateList list;
    TPlate *soup = list.FindPlate(20);
    TPlate *stew = list.FindPlate(100);
    TPlate *pie = list.FindPlate(40);
    for (TPlate *plate : {soup, stew, pie})
        plate->LoadValues();
    EXPECT_EQ(soup->Picture().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(soup->Recept(), "Simmer for an hour.");
    // A picture that does not decode leaves it empty, logged once however often it is read.
    stew->LoadValues(true);
    EXPECT_TRUE(stew->Picture().isNull());
    EXPECT_EQ(stew->Recept(), "Braise.");
    EXPECT_EQ(log.Text().count("picture of dish 100"), 1) << log.Text().toStdString();
    // No image row: no picture and no recipe text.
    EXPECT_TRUE(pie->Picture().isNull());
    EXPECT_EQ(pie->Recept(), "");
    // A plate counts as loaded even when nothing was found for it.
    EXPECT_TRUE(pie->Loaded());
}

TEST_F(PlateFixture, RecipeLinesAndRecords)
{
    TPlateList list;
    TPlate *soup = list.FindPlate(20);
    EXPECT_EQ(soup->GetReceptQty(), QStringLiteral("Voor 10 %1").arg(UnitsList(Data.DataPath)->UnitName(0)));
    const QString unit = UnitsList(Data.DataPath)->UnitName(0);
    // The line shows QTY, the name and NEWQTY in brackets. Both places for %1 are filled by the
    // one unit name.
    EXPECT_EQ(soup->GetIngredient(0), QStringLiteral("2 %1 Carrot long (20 %1)\r\n").arg(unit));
    EXPECT_EQ(soup->GetIngredient(2), "");
    TIngredientRec rec;
    ASSERT_TRUE(soup->GetIngredientRec(1, rec));
    EXPECT_EQ(rec.Plu, 301);
    EXPECT_EQ(rec.LongName, "Onion long");
    EXPECT_EQ(rec.NewQty, 10);
    // A marker value: a call with an index past the last ingredient must return false and leave
    // the record untouched.
    rec.Plu = -5;
    EXPECT_FALSE(soup->GetIngredientRec(2, rec));
    EXPECT_EQ(rec.Plu, -5);
    EXPECT_TRUE(soup->HasIngredient(301));
    EXPECT_FALSE(list.FindPlate(100)->HasIngredient(301));
}

TEST_F(PlateFixture, FilterMasksSelectorsConceptsAndIngredients)
{
    TPlateFilter filter;
    auto soup = MakeDish(20, "Tomato soup", "SOUP");
    auto daily = MakeDish(21, "Soup of the day", "Daily");
    auto stew = MakeDish(22, "Stew", "Stew");
    stew->Department = 2;
    EXPECT_TRUE(filter.IsValid(soup.get()));

    // The name mask must match both names.
    filter.NameMask = "*soup*";
    EXPECT_TRUE(filter.IsValid(soup.get()));
    EXPECT_FALSE(filter.IsValid(daily.get()));
    filter.NameMask.clear();

    // A used selector without IDs passes only products without a value in it.
    filter.SelectorUsed[1] = true;
    EXPECT_TRUE(filter.IsValid(soup.get()));
    EXPECT_FALSE(filter.IsValid(stew.get()));
    filter.SelectorIDs[1] = {2};
    EXPECT_FALSE(filter.IsValid(soup.get()));
    EXPECT_TRUE(filter.IsValid(stew.get()));
    filter.Reset();
    EXPECT_TRUE(filter.IsValid(soup.get()));

    // The PLU is matched as text: "2?" takes 21, and "3*" does not.
    filter.PLUMask = "2?";
    EXPECT_TRUE(filter.IsValid(daily.get()));
    filter.PLUMask = "3*";
    EXPECT_FALSE(filter.IsValid(daily.get()));
}

TEST_F(PlateFixture, ConceptTestLetsUnconnectedProductsPassOnlyWhenAsked)
{
    Data.DefaultConceptId = 1;
    for (int id = 1; id <= 3; ++id) {
        auto item = ConceptList().CreateItem();
        item->SetID(id);
        ConceptList().Add(std::move(item));
    }
    // Made after the three concepts are in the list, since the mask depends on them. TearDown
    // clears the list again.
    ConceptList().CreateBitMask();
    auto none = MakeDish(1, "A", "A");
    auto second = MakeDish(2, "B", "B");
    second->SetConceptsValid("02", 3);   // concept 2 only
    auto third = MakeDish(3, "C", "C");
    third->SetConceptsValid("04", 3);   // concept 3 only

    TPlateFilter filter;
    // With all concepts selected the bits below would not matter. Concept 2 is bit 1, which is
    // "02" in the stored form.
    filter.AllConceptsSelected = false;
    filter.ConceptsFilter().SetBit(1, true);   // concept 2
    EXPECT_TRUE(filter.IsValid(second.get()));
    EXPECT_FALSE(filter.IsValid(third.get()));
    // A product without concepts passes by default; only switching the option off excludes it.
    EXPECT_TRUE(filter.IsValid(none.get()));
    filter.InclNotConn2Concept = false;
    EXPECT_FALSE(filter.IsValid(none.get()));
}

TEST_F(PlateFixture, TheIngredientConditionOutlivesAReset)
{
    TPlateList list;
    TPlateFilter filter;
    filter.HasIngredient = 301;
    filter.NameMask = "Stew*";
    // Clears the name mask but keeps the ingredient. Otherwise "Stew*" would still reject the
    // soup, the only dish with 301.
    filter.Reset();
    EXPECT_EQ(filter.HasIngredient, 301);
    EXPECT_TRUE(filter.NameMask.isEmpty());
    EXPECT_TRUE(filter.Accept(list.FindPlate(20)));
    EXPECT_FALSE(filter.Accept(list.FindPlate(100)));
    list.Select(&filter);
    EXPECT_EQ(list.RecordCount(), 1);
    // The filter is declared after the list and destroyed before it, so the selection is released
    // while the filter still exists.
    list.Select(nullptr);
}
