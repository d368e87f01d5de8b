/*
 * Checks one planner week from the rules and rows in the tables through to the dialogs, the grid
 * and the printed text. The first tests work on a TDoduZadod directly and edit or print it through
 * the section and print dialogs; the later ones do the same through the planner page. Rules and
 * planner rows are written before the planner or page is made, and actions for a modal dialog are
 * registered before the call that opens it. Dates are fixed in January 2024, so nothing depends on
 * the day of the run. The scheduler and the section enabler are shared and keep what they have
 * read until freed.
 */
#include "core/TallricForm.h"
#include "foundation/QBits.h"
#include "menus/MenuMaker.h"
#include "menus/MenuPlaningForm.h"
#include "menus/MenuPlannerPrintDlg.h"
#include "menus/MenuSchema.h"
#include "menus/MenuStructure.h"
#include "menus/MenuTemplates.h"
#include "menus/MenuWeekSource.h"
#include "menus/SectionValidityDlg.h"
#include "menus/tests/MenuPageFixture.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/ui/GridView.h"
#include "products/LocationPrices.h"
#include "products/ProductsList.h"
#include "products/dmConceptsU.h"
#include "testing/ProgramDateForm.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QRegularExpression>
#include <QDateEdit>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

namespace MenuPlannerTestDetail {

using namespace MenuTableWriter;

// Monday 22 January 2024 and the days after it.
const QDate Monday(2024, 1, 22);

} // namespace MenuPlannerTestDetail

using namespace MenuPlannerTestDetail;

// Schema 1 "Lunch" from 1 January 2024 to 30 June 2024, one rotation week, every day, concept 1:
// "Soups" holds Soup (100), "Mains" Stew (102) and Fish (104) on every day.
class MenuPlannerTest : public MenuPageFixture {
protected:
    // Replaces the base's products before any planner exists. The old list is destroyed, the table
    // written and the list created again, in that order, because a list already read would not
    // show Fish's three prices.
    void SetUp() override
    {
        MenuPageFixture::SetUp();
        // Fish with three price levels.
        DestroyProductsList();
        MakeProductTable(Data.DataPath, {{100, "Soup", {"4.50"}, "1"},
                                         {101, "Salad", {"7.00"}, "1"},
                                         {102, "Stew", {"15.50"}, "2"},
                                         {103, "Pie", {"3.80"}, "3"},
                                         {104, "Fish", {"21.00", "22.00", "23.00"}, "2"}});
        CreateProductsList(Data.DataPath, TProductStation());
        // The base copies only the scheduler's and the week menu's designs, so the planner's own
        // design is added here.
        QFile::copy(TestSupport::SourceDir() + QStringLiteral("/forms/MenuPlanner.fr3"), Data.FormsPath + QStringLiteral("MenuPlanner.fr3"));
        // Day mask 127 has bits 0 to 6 set, all seven days. The end date matters too: additions
        // for the whole schedule are stored up to 30 June.
        AppendSchemas(Menus(), {{1, QStringLiteral("Lunch"), QDate(2024, 1, 1), QDate(2024, 6, 30), {QStringLiteral("Soups"), QStringLiteral("Mains")}, 1, 127}});
        AppendConcepts(Menus(), {{1, QStringLiteral("01")}});
        // Each pass writes three dishes with running IDs: Monday gets 1 to 3, Sunday 19 to 21, 21
        // rows in all. Within Mains, Stew comes before Fish, an order that the tests use as list
        // rows 0 and 1.
        std::vector<TDetailRow> dishes;
        int id = 1;
        for (int day = 0; day < 7; ++day) {
            dishes.push_back({id++, 1, 0, day, 0, 100, 5});
            dishes.push_back({id++, 1, 0, day, 1, 102, 6});
            dishes.push_back({id++, 1, 0, day, 1, 104, 7});
        }
        AppendDetails(Menus(), dishes);
        CreateTemplateTables(Menus());
        // Pie stands before Salad, against the order of their numbers, so a test can see that a
        // drop keeps the template's own order.
        AppendTemplates(Menus(), {{1, QStringLiteral("Pie and salad"), {103, 101}}});
    }

    // Planner rows lie in a folder per year and month below the results folder, so rows for
    // another month would not be found here.
    QString January() const { return Data.ResultsPath + QStringLiteral("2024/01/"); }
    // The rows of the month's planner table as "day:section:plu:qty".
    QStringList PlannerRows() const
    {
        QStringList rows;
        // Field 0, the row's ID, is left out, so tests can compare rows without knowing which ID
        // the planner gave them.
        for (const QStringList &row : MenuTableWriter::ReadRows(January(), TDoduZadod::TableName()))
            rows << QStringLiteral("%1:%2:%3:%4").arg(row[1], row[2], row[3], row[4]);
        return rows;
    }
    // Lists the dishes in the section's own order. A section that does not exist and one without
    // dishes both give an empty list.
    static std::vector<int> Plus(TDoduZadod &planner, int day, int section)
    {
        std::vector<int> plus;
        if (const TMenuSection *s = planner.GetSection(day, section))
            for (int i = 0; i < s->Count(); ++i)
                plus.push_back(s->GetItem(i)->PLU());
        return plus;
    }
    // Gives null if the product is not in that section on that day, so calls that use the result
    // at once are meant for dishes the test knows to be there. The entrance stays the planner's
    // own.
    static TMenuEntrance *Dish(TDoduZadod &planner, int day, int section, int plu)
    {
        if (const TMenuSection *s = planner.GetSection(day, section))
            for (int i = 0; i < s->Count(); ++i)
                if (s->GetItem(i)->PLU() == plu)
                    return s->GetItem(i);
        return nullptr;
    }
    // Runs "Section edit" on the section and day with `action` doing the user's part.
    bool EditSection(TDoduZadod &planner, int section, int day, std::function<void(TFormEditSectionValidityDlg &)> action)
    {
        // Registered first, as EditSectionValidity blocks until the dialog closes; its result is
        // true when the edit was stored and false after Cancel. Note the order of arguments:
        // section before day, the reverse of Plus and Dish.
        WhenModal<TFormEditSectionValidityDlg>(std::move(action));
        return EditSectionValidity(planner, section, day);
    }
    // The week as the planner holds it: "day/section state" and each dish's "plu:enabled:days".
    static QStringList WeekState(TDoduZadod &planner)
    {
        // Turns everything an edit could alter into text, so two moments can be compared as a
        // whole. A line for Friday's Mains starts with "4/1". Sections are used without a null
        // check, so the planner must have a schema that covers every day.
        QStringList state;
        for (int day = 0; day < 7; ++day)
            for (int id = 0; id < planner.SectionsCount(); ++id) {
                const TMenuSection *section = planner.GetSection(day, id);
                QString line = QStringLiteral("%1/%2 %3").arg(day).arg(id).arg(int(section->EnabledState));
                for (int i = 0; i < section->Count(); ++i) {
                    const TMenuEntrance *dish = section->GetItem(i);
                    line += QStringLiteral(" %1:%2:%3").arg(dish->PLU()).arg(dish->IsEnabled()).arg(dish->ValidOnDays());
                }
                state << line;
            }
        return state;
    }
    // Both rule tables made again, empty, the dish rows' PLU `pluDigits` wide.
    void NewRuleTables(int pluDigits)
    {
        // The pattern with ".*" takes the index files along with the tables, so no index of the
        // old rows is left beside a new, empty table.
        for (const QString &file : QDir(Menus()).entryList({QStringLiteral("MenuSections.*"), QStringLiteral("SectionItems.*")}))
            QFile::remove(Menus() + file);
        const auto create = [&](const QString &name, const std::vector<TFieldDef> &fields) {
            TTable table;
            table.SetDatabaseName(Menus());
            table.SetTableName(name);
            for (const TFieldDef &field : fields)
                table.FieldDefs().Add(field);
            table.IndexDefs().Add(QStringLiteral("SCHEMAID"), QStringLiteral("SCHEMAID"));
            table.CreateTable();
        };
        const TFieldDef schema{QStringLiteral("SCHEMAID"), ftInteger}, section{QStringLiteral("SECTION"), ftSmallint},
            days{QStringLiteral("DAYS"), ftSmallint};
        create(QStringLiteral("MenuSections.dbf"),
               {schema, section, {QStringLiteral("ENABLE"), ftSmallint}, days, {QStringLiteral("STATE"), ftSmallint}});
        // The PLU field has no decimals and pluDigits places: with 2 the largest number is 99, and
        // a rule for product 102 cannot be stored.
        create(QStringLiteral("SectionItems.dbf"), {schema, section, {QStringLiteral("PLU"), ftBCD, 0, pluDigits}, days});
    }
    // The PDF text of a print of the range through `design`.
    QString PrintText(TDoduZadod &planner, const QDate &from, const QDate &until, const QString &design = {})
    {
        TMenuPlannerPrintDlg dialog;
        const QString pdf = Dir.filePath(QStringLiteral("planner.pdf"));
        // A print that produces nothing must not be mistaken for the one before it, so the old PDF
        // goes first and a file not made gives an empty text.
        QFile::remove(pdf);
        dialog.Output = [&](TReport &report, bool) { report.ExportPdf(pdf); };
        dialog.SetPlanner(planner);
        // DoReport is called without showing the dialog, so the planner has to be set beforehand.
        // An empty design stands for the standard one.
        dialog.DoReport(design.isEmpty() ? Data.FormsPath + QStringLiteral("MenuPlanner.fr3") : design, from, until);
        return QFile::exists(pdf) ? PdfText(pdf) : QString();
    }
    // The text of each day's part of a print, by the day's long name.
    static QStringList DayParts(const QString &text)
    {
        // The pattern only looks ahead, so the split keeps each day's name at the start of its
        // part. Parts that do not go on with a space and a digit, as in "Monday 22", are dropped;
        // this removes the text in front of the first day and day names that are not headings.
        QStringList parts;
        for (const QString &part : text.split(QRegularExpression(QStringLiteral("(?=Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday)"))))
            if (!part.trimmed().isEmpty() && QRegularExpression(QStringLiteral("^(Mon|Tues|Wednes|Thurs|Fri|Satur|Sun)day \\d")).match(part).hasMatch())
                parts << part;
        return parts;
    }
};

// --- "Section edit" ---

TEST_F(MenuPlannerTest, SectionEditDisablesTheSectionThenEnablesItAgain)
{
    TDoduZadod planner(false, Monday);
    QString firstCaption;
    // Opened for day 2 on purpose: the checks afterwards look at day 4, which shows that the plain
    // section choice reaches beyond the day it was opened on.
    ASSERT_TRUE(EditSection(planner, 0, 2, [&](TFormEditSectionValidityDlg &dialog) {
        firstCaption = dialog.ActionButtons[acSection]->text();
        EXPECT_TRUE(dialog.ActionButtons[acSection]->isChecked());
        // The window's children are asked whether they would show along with the dialog. For the
        // whole section there is nothing to pick, so both lists stay away.
        EXPECT_FALSE(dialog.ProductList->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.DayList->isVisibleTo(&dialog));
        dialog.OkButton->click();
    }));
    EXPECT_EQ(firstCaption, QStringLiteral("Disable section"));
    EXPECT_EQ(MenuSectionEnabler()->GetSectionEnabledState(0, 4), esDisabled);
    EXPECT_FALSE(Dish(planner, 4, 0, 100)->IsEnabled());
    // The rule belongs to one section; Mains on the same day keeps its dishes.
    EXPECT_TRUE(Dish(planner, 4, 1, 102)->IsEnabled());

    QString secondCaption;
    ASSERT_TRUE(EditSection(planner, 0, 2, [&](TFormEditSectionValidityDlg &dialog) {
        secondCaption = dialog.ActionButtons[acSection]->text();
        dialog.OkButton->click();
    }));
    // The button names what "OK" will do, not the present state, so the same clicks turn the
    // section off the first time and on the second time.
    EXPECT_EQ(secondCaption, QStringLiteral("Enable section"));
    EXPECT_EQ(MenuSectionEnabler()->GetSectionEnabledState(0, 4), esEnabled);
    EXPECT_TRUE(Dish(planner, 4, 0, 100)->IsEnabled());
}

TEST_F(MenuPlannerTest, SectionEditCertainDaysNeedsADayAndCancelStoresNothing)
{
    TDoduZadod planner(false, Monday);
    bool stayed = false;
    EXPECT_FALSE(EditSection(planner, 1, 0, [&](TFormEditSectionValidityDlg &dialog) {
        dialog.ActionButtons[acSectionDays]->click();
        EXPECT_TRUE(dialog.DayList->isVisibleTo(&dialog));
        // With no day left, "OK" shows its message and the dialog stays open. The message box is
        // answered by the fixture's hook, so the callback simply goes on and then has to press
        // Cancel, or EditSection would not return.
        dialog.CheckAllDays(false);
        dialog.OkButton->click();
        stayed = dialog.isVisible();
        dialog.CancelButton->click();
    }));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("You have to check at least one day.")});
    // Neither the refused "OK" nor the Cancel wrote a row, though the choice had already been
    // switched to certain days.
    EXPECT_TRUE(Rows(QStringLiteral("MenuSections.dbf")).isEmpty());
}

TEST_F(MenuPlannerTest, SectionEditShowsStoredDaysAndDisablesTheOthers)
{
    // The mask 0b0000111 has bits 0, 1 and 2 set: Monday, Tuesday and Wednesday.
    AppendSectionRules(Menus(), {{1, 0, 1, 0b0000111, acSectionDays}});
    TDoduZadod planner(false, Monday);
    QList<bool> checked, enabled;
    EditSection(planner, 0, 0, [&](TFormEditSectionValidityDlg &dialog) {
        EXPECT_EQ(dialog.ActionChoice(), acSectionDays);
        for (int day = 0; day < 7; ++day) {
            checked << (dialog.DayList->item(day)->checkState() == Qt::Checked);
            enabled << dialog.DayList->item(day)->flags().testFlag(Qt::ItemIsEnabled);
        }
        dialog.CancelButton->click();
    });
    EXPECT_EQ(checked, (QList<bool>{true, true, true, false, false, false, false}));
    // The four days outside the stored mask are greyed as well as unchecked, so the two lists have
    // to be equal.
    EXPECT_EQ(enabled, checked);
}

TEST_F(MenuPlannerTest, SectionEditStoresOneProductsDays)
{
    // A rule for days of single products without any product row yet: both dishes start with all
    // days on, mask 127.
    AppendSectionRules(Menus(), {{1, 1, 0, 127, acProductDays}});
    TDoduZadod planner(false, Monday);
    ASSERT_TRUE(EditSection(planner, 1, 4, [&](TFormEditSectionValidityDlg &dialog) {
        EXPECT_EQ(dialog.ProductList->count(), 2);
        // The product list shows no check boxes for days of single products.
        EXPECT_FALSE(dialog.ProductList->item(0)->data(Qt::CheckStateRole).isValid());
        dialog.ProductList->setCurrentRow(1);
        dialog.DayList->item(4)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(dialog.LineDays(1), 127 & ~(1 << 4));
        EXPECT_EQ(dialog.LineDays(0), 127);
        dialog.OkButton->click();
    }));
    // Starts with a value other than the expected one, so the check below proves that
    // ProductIsEnabled wrote it.
    TActionChoice state = acSection;
    EXPECT_FALSE(planner.ProductIsEnabled(1, 104, 4, state));
    EXPECT_EQ(state, acProductDays);
    EXPECT_TRUE(planner.ProductIsEnabled(1, 104, 3, state));
    EXPECT_TRUE(planner.ProductIsEnabled(1, 102, 4, state));
    EXPECT_FALSE(Dish(planner, 4, 1, 104)->IsEnabled());
    // Only the product that differs from "every day" gets a row: Fish with 111. Stew, valid on all
    // days, has none and still counts as enabled.
    EXPECT_EQ(Rows(QStringLiteral("SectionItems.dbf")), (QList<QStringList>{{"1", "1", "104", QString::number(127 & ~16)}}));
}

TEST_F(MenuPlannerTest, SectionEditUncheckedProductLeavesOtherSectionsRowsAlone)
{
    // A row for Soup in section 0 with days 3, Monday and Tuesday. It is there to show that
    // storing section 1 does not sweep away rows of the same schema.
    AppendItemRules(Menus(), {{1, 0, 100, 3}});
    TDoduZadod planner(false, Monday);
    ASSERT_TRUE(EditSection(planner, 1, 2, [&](TFormEditSectionValidityDlg &dialog) {
        dialog.ActionButtons[acProduct]->click();
        EXPECT_TRUE(dialog.ProductList->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.DayList->isVisibleTo(&dialog));
        dialog.ProductList->item(0)->setCheckState(Qt::Unchecked);
        dialog.OkButton->click();
    }));
    const QList<QStringList> items = Rows(QStringLiteral("SectionItems.dbf"));
    EXPECT_TRUE(items.contains(QStringList{"1", "0", "100", "3"}));
    // An unchecked product is stored as a row with the day mask 0, and the loop below finds it off
    // on all seven days.
    EXPECT_TRUE(items.contains(QStringList{"1", "1", "102", "0"}));
    TActionChoice state = acSection;
    for (int day = 0; day < 7; ++day) {
        EXPECT_FALSE(planner.ProductIsEnabled(1, 102, day, state)) << day;
        EXPECT_TRUE(planner.ProductIsEnabled(1, 104, day, state)) << day;
    }
    EXPECT_EQ(MenuSectionEnabler()->GetSectionActionState(1), acProduct);
    EXPECT_FALSE(Dish(planner, 2, 1, 102)->IsEnabled());
    EXPECT_TRUE(Dish(planner, 2, 1, 104)->IsEnabled());
}

TEST_F(MenuPlannerTest, SectionEditRefusedLeavesRulesAndWeekAsTheyWereUntilStoredAgain)
{
    // Declared outside the cases because two callbacks share it: Prepare takes the lock and Mend
    // releases it.
    std::unique_ptr<TestSupport::TTillRecordLock> till;
    struct TCase {
        // One way of being refused and how to get past it: Prepare sets up the tables, Edit makes
        // the change that cannot be stored, Mend removes the obstacle before the second "OK", and
        // Reason must appear in the message.
        const char *Name;
        int PluDigits;
        std::function<void()> Prepare;
        std::function<void(TFormEditSectionValidityDlg &)> Edit, Mend;
        QString Reason;
        QList<QStringList> Sections, Items;   // the rows once stored
    };
    const TCase cases[] = {
        {"a dish row another program holds", 10,
         [&] {
             // Fish starts with 0b0011111, Monday to Friday. Edit clears Monday, bit 0, and
             // 0b0011110 = 30 is what the row must hold after the second "OK". The lock is taken
             // on record 1, the only dish row, once that row has been written.
             AppendSectionRules(Menus(), {{1, 1, esMixed, 127, acProductDays}});
             AppendItemRules(Menus(), {{1, 1, 104, 0b0011111}});
             till = std::make_unique<TestSupport::TTillRecordLock>(Menus() + QStringLiteral("SectionItems.dbf"), 1);
             ASSERT_TRUE(till->Held);
         },
         [](TFormEditSectionValidityDlg &dialog) {
             dialog.ProductList->setCurrentRow(1);
             dialog.DayList->item(0)->setCheckState(Qt::Unchecked);
         },
         [&](TFormEditSectionValidityDlg &) { till.reset(); },
         QString::fromLatin1(RecordLockedText),
         {{"1", "1", "2", "127", "3"}},
         {{"1", "1", "104", QString::number(0b0011110)}}},
        {"a product number wider than its field", 2, [] {},
         [](TFormEditSectionValidityDlg &dialog) {
             // Unchecking Stew calls for a row with product 102 in a field two digits wide.
             // Checking it again removes the need for the row, so the second "OK" stores the
             // section's rule and no dish row at all.
             dialog.ActionButtons[acProduct]->click();
             dialog.ProductList->item(0)->setCheckState(Qt::Unchecked);
         },
         [](TFormEditSectionValidityDlg &dialog) { dialog.ProductList->item(0)->setCheckState(Qt::Checked); },
         QStringLiteral("the value 102 does not fit"),
         {{"1", "1", "2", "127", "2"}},
         {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The enabler has kept the previous case's rules. It is freed before the tables are
        // removed and made again, so the planner below starts from this case's rows.
        FreeMenuSectionEnabler();
        FreeScheduler();   // the schema's week is read under this case's rules
        NewRuleTables(c.PluDigits);
        // Runs after the tables are new and before the planner exists, so that its rules are in
        // the week compared below.
        c.Prepare();
        Boxes.clear();
        TDoduZadod planner(false, Monday);
        // The week and both files are recorded before the dialog opens. The files are compared
        // byte by byte, which also catches a row written and then taken back in another form.
        const QStringList week = WeekState(planner);
        const QByteArray sections = DbTest::ReadFile(Menus() + QStringLiteral("MenuSections.dbf"));
        const QByteArray items = DbTest::ReadFile(Menus() + QStringLiteral("SectionItems.dbf"));
        bool stayed = false;
        QStringList refusedWeek;
        const bool accepted = EditSection(planner, 1, 4, [&](TFormEditSectionValidityDlg &dialog) {
            c.Edit(dialog);
            const TActionChoice choice = dialog.ActionChoice();
            dialog.OkButton->click();
            // After the refusal the dialog must still be open with the same action chosen, so the
            // user can go on from the edit.
            stayed = dialog.isVisible() && dialog.ActionChoice() == choice;
            refusedWeek = WeekState(planner);
            // In both cases it is a dish row that cannot be written, yet the section table has to
            // be unchanged as well: the two are stored together or not at all.
            EXPECT_EQ(DbTest::ReadFile(Menus() + QStringLiteral("MenuSections.dbf")), sections);
            EXPECT_EQ(DbTest::ReadFile(Menus() + QStringLiteral("SectionItems.dbf")), items);
            c.Mend(dialog);
            dialog.OkButton->click();
        });
        EXPECT_TRUE(stayed);
        EXPECT_EQ(refusedWeek, week);
        // One box for the first "OK" and none for the second. The list was emptied at the start of
        // the case, so earlier cases do not count.
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Can not")) && Boxes[0].contains(c.Reason)) << qPrintable(Boxes[0]);
        EXPECT_TRUE(accepted);
        EXPECT_EQ(Rows(QStringLiteral("MenuSections.dbf")), c.Sections);
        EXPECT_EQ(Rows(QStringLiteral("SectionItems.dbf")), c.Items);
        // The week follows what was stored.
        EXPECT_NE(WeekState(planner), week);
        for (int day = 0; day < 7; ++day)
            EXPECT_EQ(planner.GetSection(day, 1)->EnabledState, esMixed) << day;
    }
}

// --- "Menu planner" print ---

TEST_F(MenuPlannerTest, PrintSkipsOffSectionsDeletedAndDisabledDishes)
{
    // Soups are off on Tuesday; Fish is off on Wednesday; Monday's mains start with a product the
    // product list no longer has.
    AppendSectionRules(Menus(), {{1, 0, 0, 0b0000010, acSectionDays}, {1, 1, 0, 127, acProductDays}});
    // 127 & ~0b0000100 is 123, every day but Wednesday. The section rule above has bit 1 set with
    // the section switched off, so Soups is gone on Tuesday alone.
    AppendItemRules(Menus(), {{1, 1, 104, 127 & ~0b0000100}});
    // Monday's Mains now come from stored planner rows, in this order, instead of from the schema.
    // Product 999 comes first so that the print has to get past it to reach the two known dishes.
    AppendPlannerRows(January(), {{1, Monday, 1, 999, 3, 1}, {2, Monday, 1, 102, 8, 1}, {3, Monday, 1, 104, 9, 1}});
    // The pattern's slashes and the separator differ on purpose: the day heading prints
    // 22/01/2024, while the week line prints its dates with the separator, 22.01.2024. A print
    // that mixed the two up would fail one of the checks.
    const TestSupport::TProgramDateForm dateForm("dd/mm/yyyy", u'.');
    TDoduZadod planner(false, Monday);
    const QStringList days = DayParts(PrintText(planner, Monday, Monday.addDays(2)));
    ASSERT_EQ(days.size(), 3) << days.join(u'|').toStdString();
    EXPECT_TRUE(days[0].contains(QStringLiteral("Monday 22/01/2024")));
    EXPECT_TRUE(days[0].contains(QStringLiteral("Soups")));
    // Counted, not just searched for: skipping 999 must not make a neighbouring dish print twice.
    EXPECT_EQ(days[0].count(QStringLiteral("Stew")), 1);
    EXPECT_EQ(days[0].count(QStringLiteral("Fish")), 1);
    EXPECT_FALSE(days[0].contains(QStringLiteral("999")));
    EXPECT_FALSE(days[1].contains(QStringLiteral("Soups")));
    // The space after "Soup" looks for the dish's own line, which the check for the heading
    // "Soups" does not cover.
    EXPECT_FALSE(days[1].contains(QStringLiteral("Soup ")));
    EXPECT_TRUE(days[1].contains(QStringLiteral("Mains")));
    EXPECT_TRUE(days[2].contains(QStringLiteral("Stew")));
    EXPECT_FALSE(days[2].contains(QStringLiteral("Fish")));
    EXPECT_TRUE(days[0].contains(QStringLiteral("4: 22.01.2024 - 28.01.2024")));
}

TEST_F(MenuPlannerTest, PrintWithoutSectionBandListsTheDishesPerDay)
{
    AppendSectionRules(Menus(), {{1, 0, 0, 0b0000010, acSectionDays}});
    // Works on a copy of the design with one band cut out, as an installation's own design could
    // have it. The standard file itself stays as it was.
    QFile source(Data.FormsPath + QStringLiteral("MenuPlanner.fr3"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QString design = QString::fromUtf8(source.readAll());
    // No section band, and the price of level 3 in place of the station's.
    design.remove(QRegularExpression(QStringLiteral("<TfrxDetailData Name=\"SectionData\".*?</TfrxDetailData>"),
                                     QRegularExpression::DotMatchesEverythingOption));
    // The replaced text is a field name inside the design: the print then asks for the third price
    // level by name, 23.00 for Fish, where the station's level would give another amount.
    design.replace(QStringLiteral("Text=\"[PRICE]\""), QStringLiteral("Text=\"[Price3]\""));
    const QString file = Dir.filePath(QStringLiteral("DayProducts.fr3"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(design.toUtf8());
    // Closed before printing, so that the whole design is on disk when the report reads it.
    out.close();
    TDoduZadod planner(false, Monday);
    const QStringList days = DayParts(PrintText(planner, Monday, Monday.addDays(1), file));
    ASSERT_EQ(days.size(), 2);
    for (const char *name : {"Soup", "Stew", "Fish"})
        EXPECT_TRUE(days[0].contains(QString::fromLatin1(name))) << name;
    // Without the band the section names are gone, but the section rules still hold: on Tuesday
    // Soup does not appear, although no heading is there to leave out.
    EXPECT_FALSE(days[0].contains(QStringLiteral("Mains")));
    EXPECT_FALSE(days[1].contains(QStringLiteral("Soup")));
    EXPECT_TRUE(days[1].contains(QStringLiteral("Stew")));
    // Fish's third price level.
    EXPECT_TRUE(days[0].contains(QStringLiteral("23.00"))) << days[0].toStdString();
}

TEST_F(MenuPlannerTest, PrintOfTwoWeeksReturnsToTheShownWeek)
{
    const TestSupport::TProgramDateForm dateForm("dd/mm/yyyy", u'/');
    TDoduZadod planner(false, Monday);
    TMenuPlannerPrintDlg dialog;
    QString text;
    const QString pdf = Dir.filePath(QStringLiteral("two.pdf"));
    // The PDF is read inside the callback, while the report is being put out, so the text belongs
    // to exactly this print.
    dialog.Output = [&](TReport &report, bool) {
        report.ExportPdf(pdf);
        text = PdfText(pdf);
    };
    QDate from, until;
    // The dialog proposes the shown week, Monday to Monday plus 6. Setting the end to the start
    // plus 13 gives 14 days, which makes the print go past the week the planner has loaded.
    WhenModal<TMenuPlannerPrintDlg>([&](TMenuPlannerPrintDlg &shown) {
        from = shown.FromEdit->date();
        until = shown.UntilEdit->date();
        shown.UntilEdit->setDate(from.addDays(13));
        shown.OkButton->click();
    });
    dialog.Preview(planner);
    EXPECT_EQ(from, Monday);
    EXPECT_EQ(until, Monday.addDays(6));
    EXPECT_EQ(DayParts(text).size(), 14);
    EXPECT_TRUE(text.contains(QStringLiteral("5: 29/01/2024 - 04/02/2024")));
    // The print had to move the planner on to the second week; the page behind the dialog still
    // shows the first, so the planner must be back on its Monday.
    EXPECT_EQ(planner.Date(), Monday);
}

TEST_F(MenuPlannerTest, PrintValuesByName)
{
    MakeTable(Data.DataPath, "language.db", {{"ID", ftInteger}, {"NAME", ftString, 30}}, {{2, "Deutsch"}});
    MakeTable(Data.DataPath, "rtProdDiscr.dbf",
              {{"N_LANGUAGE", ftInteger}, {"PLU", ftInteger}, {"C_NAME", ftString, 30}, {"C_LONGNAME", ftString, 60}, {"M_DESCRIPT", ftMemo}},
              {{2, 100, "Suppe", "Tagessuppe", "Mit Brot"}});
    Data.ClientsPath = Data.DataPath;
    // Starts on 2 December 2024 without an end date, so the planner for the last days of the year
    // has a schema; Lunch ended in June.
    AppendSchemas(Menus(), {{2, QStringLiteral("Winter"), QDate(2024, 12, 2), {}, {QStringLiteral("Soups")}, 1, 127}});
    const TestSupport::TProgramDateForm dateForm("yyyy-mm-dd", u'-');
    TDoduZadod planner(false, QDate(2024, 12, 31));
    TMenuPlannerPrintDlg dialog;
    dialog.SetPlanner(planner);
    EXPECT_EQ(dialog.LanguageBox->currentText(), QStringLiteral("Deutsch"));
    // 31 December 2024 is a Tuesday. Its week runs from 30 December to 5 January and counts as
    // week 1 of the new year, so neither the number nor the end date may be taken from 2024.
    EXPECT_EQ(dialog.GetValue(QStringLiteral("week_nr")).toString(), QStringLiteral("1: 2024-12-30 - 2025-01-05"));
    // Outside a dish row product values are null.
    EXPECT_TRUE(dialog.GetValue(QStringLiteral("PLU")).isNull());

    TDoduZadod lunch(false, Monday);
    // The same dialog is given another planner; values asked for by name have to follow the one
    // set last.
    dialog.SetPlanner(lunch);
    QStringList names;
    dialog.Output = [&](TReport &, bool) {};
    // The program's language 0 keeps the long name whatever language is chosen; above 0 the
    // chosen language's.
    for (int language : {0, 1}) {
        // PrintText makes a new dialog each time, so the program's language is set before the
        // call. The chosen language stays the same in both rounds, and only this number decides
        // between "Soup" and "Tagessuppe".
        Data.Language = language;
        const QString text = PrintText(lunch, Monday, Monday);
        names << (text.contains(QStringLiteral("Tagessuppe")) ? QStringLiteral("Tagessuppe") : QStringLiteral("Soup"));
    }
    EXPECT_EQ(names, (QStringList{"Soup", "Tagessuppe"}));
}

TEST_F(MenuPlannerTest, PrintWithoutOrWithADamagedDesignPrintsNothing)
{
    TDoduZadod planner(false, Monday);
    int printed = 0;
    {
        TMenuPlannerPrintDlg dialog;
        dialog.SetPlanner(planner);
        dialog.Output = [&](TReport &, bool) { ++printed; };
        // Cut to its first 200 bytes, the design is still there but can no longer be read, which
        // is a different case from a design that does not exist, tested below.
        QFile(Data.FormsPath + QStringLiteral("MenuPlanner.fr3")).resize(200);
        EXPECT_FALSE(dialog.DoReport(Data.FormsPath + QStringLiteral("MenuPlanner.fr3"), Monday, Monday));
    }
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.last().startsWith(QStringLiteral("Can not")) && Boxes.last().contains(QStringLiteral("MenuPlanner.fr3"))) << Boxes.last().toStdString();
    // Removed before the second dialog is made, so that it finds no design at all.
    QFile::remove(Data.FormsPath + QStringLiteral("MenuPlanner.fr3"));
    TMenuPlannerPrintDlg empty;
    empty.Output = [&](TReport &, bool) { ++printed; };
    EXPECT_EQ(empty.DesignCount(), 0);
    // No design: no dialog, no print.
    empty.Print(planner);
    // The counter is shared by both dialogs, so 0 covers the damaged design as well as the empty
    // list.
    EXPECT_EQ(printed, 0);
}

// --- page 51 ---

class MenuPlannerPage : public MenuPlannerTest {
protected:
    // The page takes its day from the constructor instead of the clock, so it opens on a week for
    // which the fixture has a schema. The name is set before AfterConstruction, as for the other
    // pages.
    std::unique_ptr<TMenuPlaningForm> Open(const QDate &today = Monday)
    {
        auto page = std::make_unique<TMenuPlaningForm>(nullptr, today);
        page->SetFormName(QStringLiteral("TMenuPlaningForm"));
        page->AfterConstruction();
        return page;
    }
    // The first week-grid row of that kind, date and section (and product); -1 for none.
    static int Row(const TMenuPlaningForm &page, TMenuPlaningForm::TRowKind kind, const QDate &date, int section = -1, int plu = -1)
    {
        // Rows are found by date and not by day number, because this grid moves from week to week.
        // A negative section or product number matches anything, and a row without a dish does not
        // match a product number.
        for (int row = 0; row < page.WeekGrid->Rows().rowCount(); ++row) {
            const auto place = page.PlaceOfRow(row);
            if (place.Kind == kind && place.Date == date && (section < 0 || place.Section == section)
                && (plu < 0 || (place.Dish && place.Dish->PLU() == plu)))
                return row;
        }
        return -1;
    }
    static void Focus(TMenuPlaningForm &page, int row) { page.WeekGrid->TreeView()->setCurrentIndex(page.WeekGrid->Rows().index(row, 4)); }
    // Answers "Choose a date" with the kind.
    static void ChooseDays(int kind)
    {
        WhenModal<TFrmChooseDate>([kind](TFrmChooseDate &dialog) {
            // The kinds used here: 0 is the row's day only, 2 the whole schedule, and 3 up to an
            // end date typed in. Must be registered before the Add or Delete that opens the
            // dialog.
            dialog.SetWhichDays(kind);
            dialog.OkButton->click();
        });
    }
    QList<QStringList> Additions() const { return Rows(QStringLiteral("MenuAdditions.dbf")); }
};

TEST_F(MenuPlannerPage, StationOneTakesAnyConceptsSchemaOtherStationsTheirOwn)
{
    UseConcepts(2, 2);
    auto first = Open();
    // Lunch is valid for concept 1 only. Station 1 gets it all the same, while station 2 below
    // sees it only once its own concept is 1.
    EXPECT_EQ(first->Planner().GetSchemaID(), 1);
    first.reset();
    Data.PosIDList = {1, 2};
    Data.StationID = 2;
    Data.LoadPosSystems();
    // Set after LoadPosSystems, which reads the stations in, so that the test's concept is the one
    // the next page finds.
    Data.Station()->ConceptID = 2;
    auto other = Open();
    // Schema ID 0 means that the planner has no schema. Add then ends with a message and opens no
    // search or date dialog; none is prepared here.
    EXPECT_EQ(other->Planner().GetSchemaID(), 0);
    other->Add();
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("There is no valid schema selected or available. No product can be added. See also Menu Scheduler.")});
    Data.Station()->ConceptID = 1;
    // The new page is built before the old one is destroyed, so for a moment both exist.
    other = Open();
    EXPECT_EQ(other->Planner().GetSchemaID(), 1);
}

TEST_F(MenuPlannerPage, ShowsTheWeekByDateAndSectionAndMovesWithTheCalendar)
{
    auto page = Open(Monday.addDays(3));
    // Opened on a Thursday, the planner still starts at that week's Monday.
    EXPECT_EQ(page->Planner().Date(), Monday);
    EXPECT_GE(Row(*page, TMenuPlaningForm::rkDate, Monday.addDays(6)), 0);
    const int mains = Row(*page, TMenuPlaningForm::rkSection, Monday.addDays(2), 1);
    ASSERT_GE(mains, 0);
    EXPECT_EQ(page->WeekGrid->Rows().data(page->WeekGrid->Rows().index(mains, 0)).toString(), QStringLiteral("Mains"));
    EXPECT_GE(Row(*page, TMenuPlaningForm::rkProduct, Monday.addDays(2), 1, 104), 0);
    EXPECT_TRUE(page->CommandEnable(CMD_ADD) && page->CommandEnable(CMD_CHANGE) && page->CommandEnable(CMD_PRINT));
    EXPECT_FALSE(page->CommandEnable(CMD_SEEK));
    // Monday plus 9 is Wednesday 31 January, so the planner goes to the 29th, Monday plus 7. The
    // old Monday must then be gone from the grid and not just scrolled away.
    page->DateChosen(Monday.addDays(9));
    EXPECT_EQ(page->Planner().Date(), Monday.addDays(7));
    EXPECT_GE(Row(*page, TMenuPlaningForm::rkProduct, Monday.addDays(9), 1, 104), 0);
    EXPECT_EQ(Row(*page, TMenuPlaningForm::rkDate, Monday), -1);
}

TEST_F(MenuPlannerPage, AddRecordsTheAdditionForOneDayOrForTheSchedule)
{
    auto page = Open();
    QList<int> planners;
    page->SeekProducts = [&](QList<TProductInfo *> &list, const TQBits &bits) {
        for (int bit = 0; bit < bits.Size(); ++bit)
            if (bits.GetBit(bit))
                planners << bit;
        list << Product(101);
        return true;
    };
    const QDate wednesday = Monday.addDays(2);
    Focus(*page, Row(*page, TMenuPlaningForm::rkSection, wednesday, 1));
    ChooseDays(0);
    page->Add();
    EXPECT_EQ(planners, QList<int>{0});
    // The new dish goes to the end of Wednesday's section. Thursday below keeps its two dishes, so
    // the addition did not spread to other days.
    EXPECT_EQ(Plus(page->Planner(), 2, 1), (std::vector<int>{102, 104, 101}));
    EXPECT_GE(Row(*page, TMenuPlaningForm::rkProduct, wednesday, 1, 101), 0);
    EXPECT_EQ(Plus(page->Planner(), 3, 1), (std::vector<int>{102, 104}));
    ASSERT_EQ(Additions().size(), 1);
    EXPECT_EQ(Additions()[0][2], "101");
    // The last field is the day the addition holds for, counted from Monday as 0, so Wednesday
    // gives 2. An addition for the whole schedule has -1 there, as the second one below shows.
    EXPECT_EQ(Additions()[0].last(), "2");

    // The focus is on a dish and not on its section row: Add takes day and section from it, and
    // Pie lands in Soups.
    Focus(*page, Row(*page, TMenuPlaningForm::rkProduct, Monday.addDays(4), 0, 100));
    page->SeekProducts = [&](QList<TProductInfo *> &list, const TQBits &) {
        list << Product(103);
        return true;
    };
    ChooseDays(2);
    page->Add();
    ASSERT_EQ(Additions().size(), 2);
    EXPECT_EQ(Additions()[1][2], "103");
    EXPECT_EQ(Additions()[1].last(), "-1");
    // The whole schedule ends where the schema does, so its end date is stored with the addition.
    EXPECT_EQ(Additions()[1][5], QStringLiteral("2024-06-30"));
    EXPECT_EQ(Plus(page->Planner(), 4, 0), (std::vector<int>{100, 103}));
    // The schedule's later weeks have it on every day.
    page->DateChosen(Monday.addDays(7));
    EXPECT_EQ(Plus(page->Planner(), 0, 0), (std::vector<int>{100, 103}));
    EXPECT_EQ(Plus(page->Planner(), 6, 0), (std::vector<int>{100, 103}));
}

TEST_F(MenuPlannerPage, ChooseDateRefusesAnEndBeforeTheRowsDate)
{
    const TestSupport::TProgramDateForm dateForm("dd-mm-yyyy", u'-');
    QString caption;
    bool stayed = false;
    QDate end;
    int which = -1;
    WhenModal<TFrmChooseDate>([&](TFrmChooseDate &dialog) {
        caption = dialog.windowTitle();
        EXPECT_FALSE(dialog.EndDateEdit->isEnabled());
        // Only this kind uses the typed date, so the field becomes enabled now and was not before.
        dialog.SetWhichDays(3);
        EXPECT_TRUE(dialog.EndDateEdit->isEnabled());
        // The row's date is Wednesday the 24th and this is the 23rd, so the first "OK" is refused
        // and the dialog stays. Saturday the 27th is then accepted by the second one.
        dialog.EndDateEdit->setDate(Monday.addDays(1));
        dialog.OkButton->click();
        stayed = dialog.isVisible();
        dialog.EndDateEdit->setDate(Monday.addDays(5));
        dialog.OkButton->click();
    });
    // The call blocks until the dialog closes and fills in end and which. The last two arguments
    // are the schedule's end and the row's own date, the earliest end allowed.
    EXPECT_TRUE(TFrmChooseDate::GetEndDate(QStringLiteral("Adding"), end, which, QDate(2024, 6, 30), Monday.addDays(2)));
    EXPECT_EQ(caption, QStringLiteral("Adding - Choose a date"));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("The end date must be on or after 24-01-2024.")});
    EXPECT_EQ(which, 3);
    EXPECT_EQ(end, Monday.addDays(5));
}

TEST_F(MenuPlannerPage, TemplatesDropOnSectionsOfOneDayNotOnDates)
{
    auto page = Open();
    const QDate tuesday = Monday.addDays(1);
    const int dateRow = Row(*page, TMenuPlaningForm::rkDate, tuesday);
    EXPECT_FALSE(page->CanDropOn(dateRow));
    EXPECT_FALSE(page->DropTemplate(0, dateRow));
    const int section = Row(*page, TMenuPlaningForm::rkSection, tuesday, 1);
    EXPECT_TRUE(page->CanDropOn(section));
    EXPECT_TRUE(page->DropTemplate(0, section));
    // Pie and Salad follow the schema's dishes in the template's order.
    EXPECT_EQ(Plus(page->Planner(), 1, 1), (std::vector<int>{102, 104, 103, 101}));
    EXPECT_EQ(Plus(page->Planner(), 2, 1), (std::vector<int>{102, 104}));
    EXPECT_TRUE(Additions().isEmpty());
    // A drop changes this one day only, so there is no addition record. The day's section is
    // stored whole instead: two dishes of the schema and two of the template make four rows.
    EXPECT_EQ(PlannerRows().size(), 4);
}

TEST_F(MenuPlannerPage, DeletedProductsLineStaysAndQuantitiesAreStored)
{
    AppendPlannerRows(January(), {{1, Monday, 1, 999, 3, 1}, {2, Monday, 1, 102, 8, 1}});
    auto page = Open();
    const int gone = Row(*page, TMenuPlaningForm::rkProduct, Monday, 1, 999);
    ASSERT_GE(gone, 0);
    const QModelIndex goneQty = page->WeekGrid->Rows().index(gone, 6);
    // Column 6 is the quantity. For a product no longer in the list it can be read but not
    // changed, while Stew's in the same section can.
    EXPECT_FALSE(page->WeekGrid->Rows().flags(goneQty).testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(page->WeekGrid->Rows().data(goneQty, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    // Served that day: red, not struck out.
    EXPECT_FALSE(page->WeekGrid->Rows().data(goneQty, Qt::FontRole).value<QFont>().strikeOut());

    const QModelIndex stewQty = page->WeekGrid->Rows().index(Row(*page, TMenuPlaningForm::rkProduct, Monday, 1, 102), 6);
    ASSERT_TRUE(page->WeekGrid->Rows().flags(stewQty).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(page->WeekGrid->Rows().setData(stewQty, 0, Qt::EditRole));
    // A typed 0 is kept as a quantity and does not remove the dish, and the line of product 999 is
    // written back with its 3 although the page cannot edit it.
    EXPECT_EQ(PlannerRows(), (QStringList{"2024-01-22:1:999:3", "2024-01-22:1:102:0"}));
    // A schema dish of another day: its section is stored whole, with the quantity typed.
    const QModelIndex soupQty = page->WeekGrid->Rows().index(Row(*page, TMenuPlaningForm::rkProduct, Monday.addDays(1), 0, 100), 6);
    EXPECT_TRUE(page->WeekGrid->Rows().setData(soupQty, 0, Qt::EditRole));
    EXPECT_TRUE(PlannerRows().contains(QStringLiteral("2024-01-23:0:100:0")));
    // Storing Tuesday's section adds to the same month's table, so Monday's rows have to survive
    // it.
    EXPECT_TRUE(PlannerRows().contains(QStringLiteral("2024-01-22:1:999:3")));
}

// The Price columns show what the printouts print: on the planner page the location price of the
// row's day for the schema's concept, in the scheduler's rotation week the concept's price.
TEST_F(MenuPlannerPage, PriceColumnsShowTheConceptAndLocationPrices)
{
    UseConcepts(2, 1);
    // Prices already read are dropped, so the page reads the two tables written below.
    FreeDmConcepts();
    auto create = [this](const char *name, auto define) {
        auto table = std::make_unique<TTable>();
        table->SetDatabaseName(Data.DataPath);
        table->SetTableName(QString::fromLatin1(name));
        define(table->FieldDefs(), table->IndexDefs());
        table->CreateTable();
        table->Open();
        return table;
    };
    auto concepts = create("ConceptPrices.DBF", DefineConceptPricesTable);
    // Fish costs 21.00 at the first level in the product list. A concept price of 19.00, and
    // another for concept 2, make it plain which source the grid has used.
    for (const auto &[conceptId, price] : {std::pair{1, "19.00"}, {2, "25.00"}}) {
        concepts->Append();
        concepts->FieldByName("CONCEPTID").SetAsInteger(conceptId);
        concepts->FieldByName("PLU").SetAsInteger(104);
        concepts->FieldByName("PRICE1").SetAsCurrencyRaw(Money::Parse(QString::fromLatin1(price)).Raw());
        concepts->Post();
    }
    // Fish at 17.50 in this business unit from Wednesday on.
    auto raises = create("PriceRaiseDiscount.DBF", DefinePriceRaiseDiscountTable);
    raises->Append();
    raises->FieldByName("ID").SetAsInteger(1);
    // With ISGROUP false this ID is a product's number, Fish. The price has a first day,
    // Wednesday, and so gives a change within the shown week.
    raises->FieldByName("OBJECTID").SetAsInteger(104);
    raises->FieldByName("BUSINESSID").SetAsInteger(0);
    raises->FieldByName("CONCEPTID").SetAsInteger(1);
    raises->FieldByName("PRICE1").SetAsFloat(17.5);
    raises->FieldByName("VALIDFROM").SetAsDate(Monday.addDays(2));
    raises->FieldByName("ISGROUP").SetAsBoolean(false);
    raises->FieldByName("PRICEFLAG").SetAsString("01");
    raises->FieldByName("VALTYPFLAG").SetAsString("00");
    raises->Post();
    // Both tables are closed before the page opens and reads them.
    concepts.reset();
    raises.reset();

    auto page = Open();
    // Looks the row up by date on each call and returns the text of column 5, the price as the
    // user sees it.
    auto shown = [&](const QDate &day) {
        const int row = Row(*page, TMenuPlaningForm::rkProduct, day, 1, 104);
        return page->WeekGrid->Rows().data(page->WeekGrid->Rows().index(row, 5)).toString();
    };
    // Monday lies before the location price, so the concept's 19.00 shows. From Wednesday 17.50
    // takes over and still holds on Sunday.
    EXPECT_EQ(shown(Monday), QStringLiteral("19.00"));
    EXPECT_EQ(shown(Monday.addDays(2)), QStringLiteral("17.50"));
    EXPECT_EQ(shown(Monday.addDays(6)), QStringLiteral("17.50"));

    TMenuSchema *lunch = Scheduler()->GetSchemaById(1);
    // The schema's dishes have to be loaded and a rotation week chosen before its week source has
    // records to look through.
    ASSERT_TRUE(Scheduler()->LoadSchemaDetails(lunch));
    lunch->SetActivePeriod(0);
    TWeekSource &week = lunch->WeekSource();
    int fish = 0;
    // Some records have no entrance, so that is tested before the PLU is read.
    while (fish < week.GetRecordCount() && !(week.GetEntrance(fish) && week.GetEntrance(fish)->PLU() == 104))
        ++fish;
    // A rotation week has no calendar date, so a price that starts on a date cannot apply and the
    // concept's price remains.
    EXPECT_EQ(week.GetValue(fish, mvPrice).value<Money>(), Money::Parse(u"19.00"));
    // Dropped again at the end, so that the prices of this test do not reach the next one.
    FreeDmConcepts();
}

// The calendar draws the shown week selected and the installation's special days in the holiday
// colour; the hidden "ID" column holds each dish's record ID.
TEST_F(MenuPlannerPage, CalendarSelectsTheWeekAndMarksTheHolidays)
{
    const QString clients = Dir.filePath(QStringLiteral("CLIENTS"));
    QDir().mkpath(clients);
    {
        TTable special;
        special.SetDatabaseName(clients);
        special.SetTableName(QStringLiteral("SpecDays.DB"));
        special.FieldDefs().Add(QStringLiteral("Month"), ftInteger);
        special.FieldDefs().Add(QStringLiteral("Day"), ftInteger);
        // The key is month and day without a year, so a special day returns every year; the check
        // for 24 January 2025 depends on it.
        special.IndexDefs().Add(QString(), QStringLiteral("Month;Day"), ixPrimary);
        special.CreateTable();
        special.Open();
        for (const auto &[month, day] : {std::pair{1, 24}, {2, 1}}) {
            special.Append();
            special.Fields(0).SetAsInteger(month);
            special.Fields(1).SetAsInteger(day);
            special.Post();
        }
    }
    // The page finds the special days through this named database. It is a local of the test, so
    // it stays open for as long as the page is used.
    TDatabase database;
    database.SetDatabaseName(QStringLiteral("KMData"));
    database.SetParam(QStringLiteral("PATH"), clients);
    database.Open();
    // The row gets the ID 7, which the last check looks for in the hidden column.
    AppendPlannerRows(January(), {{7, Monday, 1, 102, 8, 1}});

    auto page = Open(Monday.addDays(2));
    const QPalette palette = page->Calendar->palette();
    auto selected = [&](const QDate &day) { return page->Calendar->dateTextFormat(day).background() == palette.highlight(); };
    auto ink = [&](const QDate &day) { return page->Calendar->dateTextFormat(day).foreground().color(); };
    // Runs one day past the week at both ends: the Sunday before and the Monday after must not be
    // selected.
    for (int day = -1; day <= 7; ++day)
        EXPECT_EQ(selected(Monday.addDays(day)), day >= 0 && day <= 6) << day;
    EXPECT_TRUE(page->IsHoliday(QDate(2024, 1, 24)) && page->IsHoliday(QDate(2025, 1, 24)));
    EXPECT_FALSE(page->IsHoliday(QDate(2024, 1, 25)));
    EXPECT_TRUE(page->IsHoliday(QDate(2024, 1, 28)));                     // a Sunday
    // On the highlight a holiday takes a lighter red, outside the shown week the plain red.
    // Sundays count as holidays without being in the table.
    EXPECT_EQ(ink(QDate(2024, 1, 28)), QColor(Qt::red).lighter(170));
    EXPECT_EQ(ink(QDate(2024, 1, 24)), QColor(Qt::red).lighter(170));   // selected
    EXPECT_EQ(ink(QDate(2024, 1, 25)), palette.highlightedText().color());
    EXPECT_EQ(ink(QDate(2024, 2, 1)), QColor(Qt::red));
    EXPECT_EQ(page->Calendar->weekdayTextFormat(Qt::Sunday).foreground().color(), QColor(Qt::red));

    page->DateChosen(Monday.addDays(9));
    // Two weeks are checked, so the old one must have lost its selection: days 0 to 6 are plain
    // again and 7 to 13 selected.
    for (int day = 0; day <= 13; ++day)
        EXPECT_EQ(selected(Monday.addDays(day)), day >= 7) << day;
    // The two special days change places: 1 February is now inside the shown week and turns
    // lighter, and 24 January, outside it, goes back to plain red.
    EXPECT_EQ(ink(QDate(2024, 2, 1)), QColor(Qt::red).lighter(170));
    EXPECT_EQ(ink(QDate(2024, 1, 24)), QColor(Qt::red));

    // The "ID" column is there, hidden.
    EXPECT_FALSE(page->WeekGrid->ShownColumns().contains(7));
    EXPECT_EQ(page->WeekGrid->Rows().headerData(7, Qt::Horizontal).toString(), QStringLiteral("ID"));
    page->DateChosen(Monday);
    const int stew = Row(*page, TMenuPlaningForm::rkProduct, Monday, 1, 102);
    ASSERT_GE(stew, 0);
    EXPECT_EQ(page->WeekGrid->Rows().data(page->WeekGrid->Rows().index(stew, 7)).toInt(), 7);
}

TEST_F(MenuPlannerPage, EraseAsksTheDaysAndChangeOpensSectionEdit)
{
    auto page = Open();
    Focus(*page, Row(*page, TMenuPlaningForm::rkProduct, Monday.addDays(3), 1, 104));
    // Kind 0 limits the deletion to Thursday, so Friday still has both dishes.
    ChooseDays(0);
    page->Delete();
    EXPECT_EQ(Plus(page->Planner(), 3, 1), (std::vector<int>{102}));
    EXPECT_EQ(Plus(page->Planner(), 4, 1), (std::vector<int>{102, 104}));

    Focus(*page, Row(*page, TMenuPlaningForm::rkSection, Monday.addDays(4), 0));
    // "OK" without any other click takes the dialog's first choice, which for an enabled section
    // is to disable it.
    WhenModal<TFormEditSectionValidityDlg>([](TFormEditSectionValidityDlg &dialog) { dialog.OkButton->click(); });
    page->Change();
    // Looked up again after the change, as the row number from before need not hold any more.
    const int soups = Row(*page, TMenuPlaningForm::rkSection, Monday.addDays(4), 0);
    EXPECT_EQ(page->WeekGrid->Rows().data(page->WeekGrid->Rows().index(soups, 0)).toString(), QStringLiteral("Soups (disabled)"));
}

TEST_F(MenuPlannerPage, PreviewPrintsTheShownWeek)
{
    auto page = Open();
    QString text;
    // The page makes the print dialog itself, so the output can be turned to a PDF only through
    // this callback, which runs before the dialog is shown.
    page->OnPrintDialogMade = [&](TMenuPlannerPrintDlg &dialog) {
        dialog.Output = [&](TReport &report, bool toPrinter) {
            // Preview must not ask for the printer; the flag is the one thing that tells the
            // output which of the two was wanted.
            EXPECT_FALSE(toPrinter);
            report.ExportPdf(Dir.filePath(QStringLiteral("page.pdf")));
            text = PdfText(Dir.filePath(QStringLiteral("page.pdf")));
        };
    };
    WhenModal<TMenuPlannerPrintDlg>([](TMenuPlannerPrintDlg &dialog) { dialog.OkButton->click(); });
    page->Preview();
    // "OK" with the proposed dates prints the shown week: seven days, the last of them Sunday the
    // 28th.
    EXPECT_EQ(DayParts(text).size(), 7);
    EXPECT_TRUE(text.contains(QStringLiteral("Sunday 28/01/2024")));
}
