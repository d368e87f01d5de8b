#include "menus/tests/MenuFixture.h"

#include "menus/MenuTables.h"
#include "platform/db/tests/DbTestUtil.h"
#include "testing/KillHarness.h"
#include "testing/TestSupport.h"

#include <QFile>

namespace {

using namespace MenuTableWriter;

class SectionEnablerTest : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // Schema 1 serves Monday to Friday.
        AppendSchemas(Menus(), {{1, "Lunch", QDate(2024, 1, 1), {}, {"Soups", "Mains"}, 2, 31},
                                {2, "Dinner", QDate(2024, 1, 1), {}, {"Mains"}, 1, 127}});
    }

    TMenuSectionEnabler &Enabler(int schema = 1)
    {
        TMenuSectionEnabler *enabler = MenuSectionEnabler();
        enabler->SetSchemaID(schema);
        return *enabler;
    }
};

TEST_F(SectionEnablerTest, SectionAndDishStatesOfEachRule)
{
    AppendSectionRules(Menus(), {
        {1, 1, esDisabled, 127, acSection},        // off every day
        {1, 2, esDisabled, 31, acSection},         // off on exactly the schema's days
        {1, 3, esDisabled, 7, acSectionDays},      // a disabling rule, Monday to Wednesday on
        {1, 4, esEnabled, 7, acSectionDays},       // an enabling rule, Monday to Wednesday off
        {1, 5, esMixed, 127, acProductDays},       // single dishes on certain days
        {1, 6, esMixed, 127, acProduct},           // single dishes on all days
        {2, 0, esDisabled, 127, acSection},        // another schema's rule
    });
    AppendItemRules(Menus(), {{1, 5, 100, 1}, {1, 6, 100, 1}, {2, 5, 101, 0}});
    struct Case { int Section; int Plu; const char *States; const char *Served; };
    // One character per weekday Monday to Friday: E enabled, D disabled, M mixed; 1 served, 0 not.
    const Case cases[] = {
        {0, 100, "EEEEE", "11111"},   // no rule
        {1, 100, "DDDDD", "00000"},
        {2, 100, "DDDDD", "00000"},
        {3, 100, "EEEDD", "11100"},
        {4, 100, "DDDEE", "00011"},
        {5, 100, "MMMMM", "10000"},   // the dish is on Mondays only
        {5, 101, "MMMMM", "11111"},   // a dish without row is on
        {6, 100, "MMMMM", "00000"},   // off on some day: off for a rule on all days
    };
    TMenuSectionEnabler &enabler = Enabler();
    for (const Case &c : cases)
        for (int day = 0; day < 5; ++day) {
            const char state = "EDM"[enabler.GetSectionEnabledState(c.Section, day)];
            EXPECT_EQ(state, c.States[day]) << "section " << c.Section << " day " << day;
            TActionChoice kind = TActionChoice(-1);
            EXPECT_EQ(enabler.ProductIsEnabled(c.Section, c.Plu, day, kind), c.Served[day] == '1')
                << "section " << c.Section << " plu " << c.Plu << " day " << day;
            EXPECT_EQ(kind, c.Section == 0 ? TActionChoice(-1) : enabler.GetSectionActionState(c.Section)) << c.Section;
        }
    EXPECT_FALSE(enabler.GetEntranceState(5, 100, ALLDAYS));   // off on one weekday
    EXPECT_TRUE(enabler.GetEntranceState(5, 101, ALLDAYS));
    EXPECT_EQ(enabler.GetSectionActionState(0), acSection);
    // The other schema's rows are out of sight until it is selected.
    EXPECT_EQ(enabler.GetSectionEnabledState(0, 0), esEnabled);
    EXPECT_EQ(Enabler(2).GetSectionEnabledState(0, 0), esDisabled);
    EXPECT_TRUE(enabler.GetEntranceState(5, 100, 0));
}

TEST_F(SectionEnablerTest, CheckedWeekDaysFallBackToTheSchemasDays)
{
    AppendSectionRules(Menus(), {{1, 0, esDisabled, 6, acSectionDays}});
    AppendItemRules(Menus(), {{1, 1, 102, 24}});
    TMenuSectionEnabler &enabler = Enabler();
    EXPECT_EQ(enabler.SchemaValidDays(), 31);
    EXPECT_EQ(enabler.GetCheckedWeekDays(0), 6);
    EXPECT_EQ(enabler.GetCheckedWeekDays(1), 31);
    EXPECT_EQ(enabler.GetCheckedWeekDays(1, 102), 24);
    EXPECT_EQ(enabler.GetCheckedWeekDays(1, 100), 31);
    // A schema without row has no weekdays.
    TMenuSectionEnabler &unknown = Enabler(99);
    EXPECT_EQ(unknown.SchemaValidDays(), 0);
    EXPECT_EQ(unknown.GetCheckedWeekDays(0), 0);
    EXPECT_EQ(unknown.GetSectionEnabledState(0, 0), esEnabled);
}

TEST_F(SectionEnablerTest, SetSectionStateStoresTheDaysCommonToSelectionAndSchema)
{
    TMenuSectionEnabler &enabler = Enabler();
    struct Case { int Selected; int Stored; };
    // Saturday and Sunday on a Monday-to-Friday schema: no day; every day: the schema's days.
    for (const Case &c : {Case{96, 0}, Case{7, 7}, Case{127, 31}, Case{98, 2}}) {
        enabler.SetSectionState(1, esDisabled, acSectionDays, c.Selected);
        EXPECT_EQ(enabler.GetCheckedWeekDays(1), c.Stored) << c.Selected;
    }
    // One row per schema and section, edited in place.
    EXPECT_EQ(Rows("MenuSections.dbf"), (QList<QStringList>{{"1", "1", "1", "2", "1"}}));
    EXPECT_EQ(enabler.GetSectionEnabledState(1, 1), esEnabled);   // Tuesday is the rule's day
    EXPECT_EQ(enabler.GetSectionEnabledState(1, 0), esDisabled);
}

TEST_F(SectionEnablerTest, ToggledDishRowsAndClearing)
{
    AppendItemRules(Menus(), {{1, 0, 100, 1}, {2, 0, 100, 1}});
    AppendSectionRules(Menus(), {{1, 0, esMixed, 127, acProductDays}, {1, 1, esDisabled, 127, acSection},
                                 {2, 0, esMixed, 127, acProductDays}});
    TMenuSectionEnabler &enabler = Enabler();
    // Every day again: the row goes.
    EXPECT_TRUE(enabler.ToggleEnabledValue(acProductDays, 0, ALLDAYS, 100));
    EXPECT_TRUE(enabler.GetEntranceState(0, 100, ALLDAYS));
    // Every day for a dish without row writes nothing; other days add or edit its row.
    EXPECT_TRUE(enabler.ToggleEnabledValue(acProductDays, 0, ALLDAYS, 101));
    EXPECT_TRUE(enabler.ToggleEnabledValue(acProductDays, 0, 62, 101));
    EXPECT_TRUE(enabler.ToggleEnabledValue(acProductDays, 0, 60, 101));
    EXPECT_EQ(enabler.GetCheckedWeekDays(0, 101), 60);
    EXPECT_FALSE(enabler.GetEntranceState(0, 101, 0));
    EXPECT_TRUE(enabler.GetEntranceState(0, 101, 2));
    // For single dishes on all days the caller clears first; rows are added without looking.
    enabler.ClearSectionItems(-1);
    EXPECT_TRUE(enabler.GetEntranceState(0, 101, ALLDAYS));
    EXPECT_TRUE(enabler.ToggleEnabledValue(acProduct, 1, 3, 102));
    EXPECT_FALSE(enabler.GetEntranceState(1, 102, ALLDAYS));
    enabler.ClearSectionItems(1);
    EXPECT_TRUE(enabler.GetEntranceState(1, 102, ALLDAYS));
    enabler.ClearSection(1);
    EXPECT_EQ(enabler.GetSectionEnabledState(1, 0), esEnabled);
    EXPECT_EQ(enabler.GetSectionEnabledState(0, 0), esMixed);
    // Schema 2's rows are untouched.
    EXPECT_EQ(Rows("SectionItems.dbf"), (QList<QStringList>{{"2", "0", "100", "1"}}));
    EXPECT_EQ(Rows("MenuSections.dbf").size(), 2);
}

TEST_F(SectionEnablerTest, ASectionsRulesAreOneChange)
{
    AppendItemRules(Menus(), {{1, 0, 100, 1}, {1, 0, 101, 3}, {2, 0, 100, 1}});
    AppendSectionRules(Menus(), {{1, 0, esMixed, 127, acProductDays}, {2, 0, esMixed, 127, acProductDays}});
    // The dialog's "single dishes on all days": the section's dish rows cleared, new ones, the rule.
    const auto store = [](TMenuSectionEnabler &enabler) {
        enabler.BeginChange();
        enabler.ClearSectionItems(0);
        EXPECT_TRUE(enabler.GetEntranceState(0, 100, ALLDAYS));   // cleared rows are gone for lookups
        enabler.ToggleEnabledValue(acProduct, 0, 0, 102);
        enabler.SetSectionState(0, esMixed, acProduct, ALLDAYS);
        enabler.CommitChange();
    };
    QTemporaryDir work;
    const auto finished = KillHarness::EachKillLeavesOldOrNew(
        Menus(), work.path(),
        {{QStringLiteral("stored"), [&](const QString &root) {
              TMenuSectionEnabler enabler(root + u'/');
              enabler.SetSchemaID(1);
              store(enabler);
          }}},
        {QStringLiteral("MENUSECTIONS.DBF"), QStringLiteral("SECTIONITEMS.DBF")});
    EXPECT_EQ(finished.value(QStringLiteral("stored")).value(QStringLiteral("SECTIONITEMS.DBF")),
              (QStringList{QStringLiteral("2|0|100|1"), QStringLiteral("1|0|102|0")}));

    // A dish row another program holds: nothing is written, the error comes at the end.
    const QByteArray items = DbTest::ReadFile(Menus() + "SectionItems.dbf"), sections = DbTest::ReadFile(Menus() + "MenuSections.dbf");
    {
        TestSupport::TTillRecordLock till(Menus() + "SectionItems.dbf", 2);
        ASSERT_TRUE(till.Held);
        TMenuSectionEnabler &enabler = Enabler();
        EXPECT_THROW(store(enabler), Exception);
        enabler.CancelChange();
    }
    EXPECT_EQ(DbTest::ReadFile(Menus() + "SectionItems.dbf"), items);
    EXPECT_EQ(DbTest::ReadFile(Menus() + "MenuSections.dbf"), sections);
    EXPECT_EQ(Enabler().GetCheckedWeekDays(0, 101), 3);
}

TEST_F(SectionEnablerTest, MissingTableIsNamedAndNoEnablerRemains)
{
    ASSERT_TRUE(QFile::remove(Menus() + "SectionItems.dbf"));
    QString message;
    try {
        MenuSectionEnabler();
    } catch (const EMenuTableError &error) {
        message = error.Message();
    }
    EXPECT_TRUE(message.startsWith("Can not open SectionItems.dbf. Reason: ")) << qPrintable(message);
    EXPECT_TRUE(message.contains(Menus() + "SectionItems.dbf")) << qPrintable(message);
    MenuTableWriter::CreateMenuTables(Menus());
    EXPECT_NE(MenuSectionEnabler(), nullptr);
}

} // namespace
