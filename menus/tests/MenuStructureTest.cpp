#include "menus/tests/MenuFixture.h"

#include "testing/LogCapture.h"

namespace {

using namespace MenuTableWriter;

class MenuStructureTest : public MenuFixture {
protected:
    // A dish of `plu` (known to the product list or not) at the end of `section`.
    TMenuEntrance *AddDish(TMenuSection *section, int plu, int qty = 0)
    {
        auto dish = section->CreateItem();
        TMenuAdditionItem addition;
        addition.PLU = plu;
        addition.SchemaID = 1;
        dish->LoadFromAdditionItem(addition);
        dish->SetQty(qty);
        TMenuEntrance *added = dish.get();
        section->Add(std::move(dish));
        return added;
    }
};

TEST_F(MenuStructureTest, DayAndWeekRowsWithSectionPlaceholders)
{
    TWeekMenu week;
    week.SetSectionCount(3);
    TDayMenu *day = week.Day(2);
    TMenuSection *mains = day->Section(1);
    AddDish(mains, 100, 2);
    TMenuEntrance *salad = AddDish(mains, 101, 4);
    ASSERT_EQ(day->GetRecordsCount(), 4);
    int record = 2;
    EXPECT_EQ(day->GetSectionByRecordIndex(record), mains);
    EXPECT_EQ(record, 1);
    EXPECT_EQ(day->GetValue(2, mvPLU, {}), 101);
    EXPECT_EQ(day->GetValue(2, mvQty, {}), 4);
    EXPECT_EQ(day->GetValue(2, mvLongName, {}), "Salad long");
    EXPECT_EQ(day->GetValue(2, mvPrice, {}).value<Money>(), Money::Parse(u"7.00"));
    // Row 3 is the placeholder of section 2: its section, no product values.
    EXPECT_EQ(day->GetValue(3, mvSection, {}), 2);
    EXPECT_FALSE(day->GetValue(3, mvPLU, {}).isValid());
    EXPECT_FALSE(day->GetValue(0, mvLongName, {}).isValid());
    EXPECT_FALSE(day->GetValue(4, mvSection, {}).isValid());
    EXPECT_EQ(day->GetRecordIndex(salad), 2);
    // The week: three rows for each other day, four for Wednesday.
    EXPECT_EQ(week.GetRecordsCount(), 6 * 3 + 4);
    record = 3 + 3 + 2;
    EXPECT_EQ(week.GetDayByRecordIndex(record), day);
    EXPECT_EQ(record, 2);
    EXPECT_EQ(week.GetRecordIndex(salad), 8);
    record = 22;
    EXPECT_EQ(week.GetDayByRecordIndex(record), nullptr);
    EXPECT_EQ(salad->Section(), mains);
    EXPECT_EQ(mains->Day(), day);
    EXPECT_EQ(day->Week(), &week);
}

TEST_F(MenuStructureTest, ValidDayIndexing)
{
    struct Case { int ValidDays; int Index; int Weekday; };
    const Case cases[] = {{124, 0, 3}, {124, 4, 7}, {124, 5, 0}, {124, -1, 0}, {127, 6, 7}, {0, 0, 0}, {65, 1, 7}};
    TWeekMenuList weeks;
    for (const Case &c : cases) {
        weeks.SetValidDays(c.ValidDays);
        EXPECT_EQ(weeks.GetDayByIndex(c.Index), c.Weekday) << c.ValidDays << " " << c.Index;
    }
    // Entrances by valid day: with Wednesday to Sunday valid, valid day 0 is Wednesday.
    weeks.SetSectionCount(1);
    weeks.SetLength(2);
    weeks.SetValidDays(124);
    TMenuEntrance *dish = AddDish(weeks.Weeks(1)->Day(2)->Section(0), 103);
    EXPECT_EQ(weeks.Weeks(1)->GetEntrance(0, 0, 0), dish);
    EXPECT_EQ(weeks.Weeks(1)->GetEntranceCount(0, 0), 1);
    EXPECT_EQ(weeks.Weeks(1)->GetEntranceCount(2, 0), 0);
    EXPECT_EQ(weeks.Weeks(1)->GetEntrance(5, 0, 0), nullptr);
    // Fewer weeks free the last ones; the remaining keep their dishes.
    weeks.SetLength(1);
    EXPECT_EQ(weeks.Length(), 1);
    EXPECT_EQ(weeks.Weeks(1), nullptr);
}

TEST_F(MenuStructureTest, DishEditsCopiesAndRemovingOneOfTwoEqualDishes)
{
    TWeekMenu week;
    week.SetSectionCount(1);
    TMenuSection *section = week.Day(0)->Section(0);
    TMenuEntrance *first = AddDish(section, 100, 1);
    TMenuEntrance *second = AddDish(section, 100, 2);
    AddDish(section, 102, 3);
    first->SetValue(mvLongName, "Other");
    EXPECT_EQ(first->GetValue(mvLongName), "Soup long");
    first->SetValue(mvQty, "7");
    EXPECT_EQ(first->Qty(), 7);
    section->DeletePLU(100);
    ASSERT_EQ(section->Count(), 2);
    EXPECT_EQ(section->GetItem(0), second);
    EXPECT_TRUE(section->ProductExist(100));
    EXPECT_FALSE(section->ProductExist(101));
    // A copy takes product, quantity, flag and schema, not the ID or the weekdays.
    second->SetIsEnabled(false);
    second->SetValidOnDays(3);
    TMenuEntrance copy;
    copy.Assign(*second);
    EXPECT_EQ(copy.Product(), Product(100));
    EXPECT_EQ(copy.Qty(), 2);
    EXPECT_FALSE(copy.IsEnabled());
    EXPECT_EQ(copy.SchemaID(), 1);
    EXPECT_EQ(copy.ID(), 0);
    EXPECT_EQ(copy.ValidOnDays(), ALLDAYS);
    // A week copy has the source's sections and dishes.
    TWeekMenu other;
    other.Assign(week);
    EXPECT_EQ(other.SectionCount(), 1);
    EXPECT_EQ(other.Day(0)->Section(0)->Count(), 2);
    // Only a dish of the section itself is removed.
    EXPECT_FALSE(section->Delete(other.Day(0)->Section(0)->GetItem(0)));
    EXPECT_TRUE(section->Delete(second));
    EXPECT_EQ(section->Count(), 1);
}

TEST_F(MenuStructureTest, DayMenuLeavesOutDisabledSectionsAndDishesWithoutProduct)
{
    AppendSchemas(Menus(), {{1, "Lunch", QDate(2024, 1, 1), {}, {"Soups", "Mains", "Desserts"}, 1, 127}});
    AppendSectionRules(Menus(), {{1, 0, esDisabled, 127, acSection}, {1, 1, esMixed, 127, acProduct}});
    AppendItemRules(Menus(), {{1, 1, 101, 0}});
    MenuSectionEnabler()->SetSchemaID(1);
    TWeekMenu week;
    week.SetSectionCount(3);
    TDayMenu *day = week.Day(3);
    AddDish(day->Section(0), 100);
    TMenuEntrance *off = day->Section(1)->AddProduct(Product(101));
    day->Section(1)->AddProduct(Product(102));
    AddDish(day->Section(2), 9901);
    AddDish(day->Section(2), 103, 6);
    EXPECT_FALSE(off->IsEnabled());
    EXPECT_EQ(day->Section(2)->CountExclDeleted(), 1);
    TestSupport::LogCapture log;
    std::vector<std::unique_ptr<TMenuEntrance>> dishes;
    day->GetEntrances(dishes);
    day->GetEntrances(dishes);
    ASSERT_EQ(dishes.size(), 6u);
    EXPECT_EQ(dishes[0]->PLU(), 101);
    EXPECT_FALSE(dishes[0]->IsEnabled());
    EXPECT_EQ(dishes[1]->PLU(), 102);
    EXPECT_EQ(dishes[2]->PLU(), 103);
    EXPECT_EQ(dishes[2]->Qty(), 6);
    EXPECT_EQ(dishes[2]->Section(), nullptr);   // copies belong to the caller
    EXPECT_EQ(log.Text().count("product 9901"), 1) << qPrintable(log.Text());
}

} // namespace
