#include "foundation/SalesIniData.h"
#include "foundation/TallricMenuPlanners.h"

#include <gtest/gtest.h>

TEST(TallricMenuPlanners, TextOrderAndBitMask)
{
    TTallricMenuPlanners planners;
    EXPECT_TRUE(planners.RegisterMenuPlanner(1, "Menu planner"));
    EXPECT_TRUE(planners.RegisterMenuPlanner(10, "Banquets"));
    EXPECT_TRUE(planners.RegisterMenuPlanner(2, "School kitchen"));
    EXPECT_FALSE(planners.RegisterMenuPlanner(1, "Other name"));
    EXPECT_EQ(planners.Lines(), QStringList({"1=Menu planner", "10=Banquets", "2=School kitchen"}));
    EXPECT_EQ(planners.PlannerIDBitMask(), QList<int>({0, 9, 1}));
    EXPECT_EQ(planners.GetID(1), 10);
    EXPECT_EQ(planners.GetPlannerName(0), "Menu planner");
    EXPECT_EQ(planners.PlannerName(2), "School kitchen");

    EXPECT_LT(ListTextCompare(u"a=", u"B="), 0);   // case ignored
    EXPECT_LT(ListTextCompare(u"1", u"10"), 0);
    EXPECT_EQ(ListTextCompare(u"Ab", u"aB"), 0);
}

TEST(SalesIniData, OneProviderAtATime)
{
    struct Provider : ISalesIniData {
        explicit Provider(QString value) : Value(std::move(value)) {}
        void ReadFormSections(TQIniFile &) override {}
        QString GetFormSectionValue(const QString &, const QString &) const override { return Value; }
        const QList<TFormSetting> &GetAllSettings() const override { return Settings; }
        QString Value;
        QList<TFormSetting> Settings;
    } first("one"), second("two");
    EXPECT_EQ(getIniData(), nullptr);
    RegisterIniData(&first);
    RegisterIniData(&second);
    EXPECT_EQ(getIniData()->GetFormSectionValue("Invoice.fr3", "Bank"), "two");
    UnRegisterIniData();
    EXPECT_EQ(getIniData(), nullptr);
}
