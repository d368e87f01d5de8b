/*
 * Drives the menu schema dialog and the schedule printer and checks what they show, store and
 * print. The dialog tests either call TryAccept on a dialog they built, or queue a handler with
 * WhenModal and then call the function that opens the dialog, so the handler has to be registered
 * first. The print tests set Today on a printer, send its output to a PDF and read back the text
 * and the report variables. Boxes collects the messages shown and Answer is the reply given to
 * them.
 */
#include "menus/MenuSchemaDlg.h"
#include "menus/MenuSchemaPrinter.h"
#include "menus/tests/MenuPageFixture.h"
#include "platform/db/DbError.h"
#include "platform/db/tests/DbTestUtil.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

using SchemaDialog = MenuPageFixture;

// Each case edits the stored schema that starts on 6 January 2025. The question needs a changed
// start, a planner file for that month and a row on or after the new date: with the row on 10
// March, 3 March asks and 17 March does not.
TEST_F(SchemaDialog, StartDateQuestionOnlyWhenTheStartMovesOntoPlannedRows)
{
    WriteLunch(QDate(2025, 1, 6));
    // The March planner holds rows from the 10th on; February has no planner file.
    MenuTableWriter::AppendPlannerRows(Data.ResultsPath + QStringLiteral("2025/03/"), {{1, QDate(2025, 3, 10), 0, 100, 4, 1}});
    struct Case { QDate From; bool Answer; int Asked; bool Accepted; };
    const Case cases[] = {
        {QDate(2025, 1, 6), false, 0, true},    // only the name changes: no check
        {QDate(2025, 2, 3), false, 0, true},    // no planner file for the month
        {QDate(2025, 3, 17), false, 0, true},   // rows only before the new start
        {QDate(2025, 3, 3), false, 1, false},   // "No" keeps the dialog open
        {QDate(2025, 3, 3), true, 1, true},
    };
    TMenuSchema *lunch = Scheduler()->GetSchemaById(1);
    for (const Case &c : cases) {
        // Boxes and Answer outlast a dialog, so they are set again here; otherwise Asked would
        // also count the questions of earlier cases.
        Boxes.clear();
        Answer = c.Answer;
        TMenuSchemaDlg dialog;
        dialog.ShowSchema(*lunch);
        dialog.NameEdit->setText(QStringLiteral("Lunch menu"));
        dialog.ValidFromEdit->setDate(c.From);
        dialog.TryAccept();
        EXPECT_EQ(Boxes.size(), c.Asked) << c.From.toString().toStdString();
        if (c.Asked) {
            EXPECT_TRUE(Boxes.first().contains(QStringLiteral("already some data generated in the MenuPlanner")));
        }
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.Accepted) << c.From.toString().toStdString();
    }
    // Adding a schema checks its start too.
    Boxes.clear();
    // No ShowSchema here, so there is no old start to compare with. 1 March lies before the row of
    // 10 March, which is enough for one question.
    TMenuSchemaDlg adding;
    adding.NameEdit->setText(QStringLiteral("Dinner"));
    adding.SectionsMemo->setPlainText(QStringLiteral("Mains"));
    adding.ValidFromEdit->setDate(QDate(2025, 3, 1));
    adding.TryAccept();
    EXPECT_EQ(Boxes.size(), 1);
}

// A name of blanks counts as missing, as do an empty section list and a day mask of 0. A refusal
// shows only through the focus: no message box may appear in any of the cases.
TEST_F(SchemaDialog, OkMovesTheFocusToWhatIsMissing)
{
    struct Case { const char *Name; const char *Sections; int Days; int Focus; };   // 0 name, 1 sections, 2 days, -1 accepted
    const Case cases[] = {{"   ", "Soups", 127, 0}, {"Lunch", "", 127, 1}, {"Lunch", "Soups", 0, 2}, {"Lunch", "Soups\nMains", 31, -1}};
    for (const Case &c : cases) {
        TMenuSchemaDlg dialog;
        dialog.show();
        dialog.NameEdit->setText(QString::fromLatin1(c.Name));
        dialog.SectionsMemo->setPlainText(QString::fromLatin1(c.Sections));
        dialog.SetCheckedDays(c.Days);
        // The focus is parked on OK first, so finding it on a field afterwards comes from
        // TryAccept and not from the dialog's initial focus.
        dialog.OkButton->setFocus();
        dialog.TryAccept();
        QWidget *expected[] = {dialog.NameEdit, dialog.SectionsMemo, dialog.DaysList};
        if (c.Focus < 0)
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        else
            EXPECT_EQ(dialog.focusWidget(), expected[c.Focus]) << c.Name << "|" << c.Sections << "|" << c.Days;
        EXPECT_TRUE(Boxes.isEmpty());
    }
}

// Without concepts in use the row is hidden, yet the set a schema already has must survive an
// edit. Bit 1 is set beforehand and has to be there after ChangeMenuSchema, although the dialog
// never offered it.
TEST_F(SchemaDialog, ConceptsNotInUseHideTheRowAndKeepTheSchemasSet)
{
    WriteLunch(QDate(2025, 1, 6));
    MenuTableWriter::AppendConcepts(Menus(), {{1, QStringLiteral("02")}});
    TMenuSchema *lunch = Scheduler()->GetSchemaById(1);
    lunch->Concept().SetSize(2);
    lunch->Concept().SetBit(1, true);

    WhenModal<TMenuSchemaDlg>([](TMenuSchemaDlg &dialog) {
        EXPECT_FALSE(dialog.ConceptBox->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.CopyButton->isHidden());
        dialog.LengthEdit->setValue(3);
        dialog.TryAccept();
    });
    EXPECT_TRUE(ChangeMenuSchema(lunch));
    EXPECT_EQ(lunch->Length(), 3);
    EXPECT_TRUE(lunch->Concept().GetBit(1));

    WhenModal<TMenuSchemaDlg>([](TMenuSchemaDlg &dialog) {
        EXPECT_TRUE(dialog.CopyButton->isHidden());
        EXPECT_EQ(dialog.CheckedDays(), 127);
        EXPECT_EQ(dialog.ValidUntilEdit->date(), QDate::currentDate().addMonths(6));
        dialog.NameEdit->setText(QStringLiteral("Dinner"));
        dialog.SectionsMemo->setPlainText(QStringLiteral("Mains\nDesserts"));
        dialog.TryAccept();
    });
    std::unique_ptr<TMenuSchema> added = AddMenuSchema();
    ASSERT_TRUE(added);
    EXPECT_EQ(added->Name(), QStringLiteral("Dinner"));
    EXPECT_EQ(added->Sections(), (QStringList{QStringLiteral("Mains"), QStringLiteral("Desserts")}));
    EXPECT_EQ(added->ConceptId(), 0);
    EXPECT_EQ(added->ID(), 0);   // unsaved: the caller stores it
}

// A save that fails and is then repeated. The first accept meets a locked record, so a message
// appears and the dialog opens again with the typed values; the second goes through once the lock
// is gone. Until then neither the file nor the schema in memory may change.
TEST_F(SchemaDialog, ChangeRefusedLeavesTheSchemaAndShowsTheDialogAgainUntilStored)
{
    WriteLunch(QDate(2025, 1, 6));
    TMenuSchema *lunch = Scheduler()->Load(1);
    ASSERT_TRUE(lunch);
    const QString file = Menus() + QStringLiteral("MenuSch.dbf");
    const QByteArray before = DbTest::ReadFile(file);
    // A unique_ptr lets the inner handler release the lock in the middle of the flow. Record 1 is
    // the row of the only schema, the one about to be saved.
    auto till = std::make_unique<TestSupport::TTillRecordLock>(file, 1);
    ASSERT_TRUE(till->Held);
    int shown = 0;
    QString nameShownAgain;
    WhenModal<TMenuSchemaDlg>([&](TMenuSchemaDlg &dialog) {
        ++shown;
        dialog.NameEdit->setText(QStringLiteral("Lunch menu"));
        dialog.LengthEdit->setValue(1);
        // Queued before the outer TryAccept, because the second dialog opens within the same
        // ChangeMenuSchema call once the first save is refused.
        WhenModal<TMenuSchemaDlg>([&](TMenuSchemaDlg &again) {
            ++shown;
            nameShownAgain = again.NameEdit->text();
            // Refused: the file and the schema, its weeks included, as they were.
            EXPECT_EQ(DbTest::ReadFile(file), before);
            EXPECT_EQ(lunch->Name(), QStringLiteral("Lunch"));
            EXPECT_EQ(lunch->Length(), 2);
            EXPECT_EQ(lunch->WeekList().Length(), 2);
            till.reset();
            again.TryAccept();
        });
        dialog.TryAccept();
    });
    EXPECT_TRUE(ChangeMenuSchema(lunch));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(nameShownAgain, QStringLiteral("Lunch menu"));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Can not")) && Boxes[0].contains(QString::fromLatin1(RecordLockedText))) << qPrintable(Boxes[0]);
    EXPECT_EQ(lunch->Name(), QStringLiteral("Lunch menu"));
    EXPECT_EQ(lunch->Length(), 1);
    EXPECT_EQ(Rows(QStringLiteral("MenuSch.dbf")).value(0).value(1), QStringLiteral("Lunch menu"));
}

// With three concepts in use the row is visible and starts without a choice, as the schema has
// none yet. The entry is found by its data, concept number 3, so its position in the box does not
// matter.
TEST_F(SchemaDialog, ConceptsInUseSetTheChosenConcept)
{
    UseConcepts(3, 1);
    WriteLunch(QDate(2025, 1, 6));
    TMenuSchema *lunch = Scheduler()->GetSchemaById(1);
    WhenModal<TMenuSchemaDlg>([](TMenuSchemaDlg &dialog) {
        ASSERT_TRUE(dialog.ConceptBox->isVisibleTo(&dialog));
        EXPECT_EQ(dialog.ConceptBox->count(), 3);
        EXPECT_EQ(dialog.ConceptBox->currentIndex(), -1);
        dialog.ConceptBox->setCurrentIndex(dialog.ConceptBox->findData(3));
        dialog.TryAccept();
    });
    EXPECT_TRUE(ChangeMenuSchema(lunch));
    EXPECT_EQ(lunch->ConceptId(), 3);
    EXPECT_EQ(lunch->ConceptName(), QStringLiteral("Concept 3"));
}

// The copy is stored while ChangeMenuSchema runs. The call still returns false, because its result
// speaks for the source, and nothing in that has changed.
TEST_F(SchemaDialog, CopySchemaStoresACopyWithTheDishesAndLeavesTheSourceAlone)
{
    WriteLunch(QDate(2025, 1, 6));
    TMenuSchema *lunch = Scheduler()->Load(1);
    ASSERT_TRUE(lunch);
    WhenModal<TMenuSchemaDlg>([](TMenuSchemaDlg &dialog) {
        dialog.CopyButton->click();
        EXPECT_EQ(dialog.NameEdit->text(), QStringLiteral("Copy of Lunch"));
        EXPECT_FALSE(dialog.CopyButton->isEnabled());
        dialog.TryAccept();
    });
    EXPECT_FALSE(ChangeMenuSchema(lunch));   // the source needs no save
    ASSERT_EQ(Scheduler()->Count(), 2);
    const QList<QStringList> schemas = Rows(QStringLiteral("MenuSch.dbf"));
    ASSERT_EQ(schemas.size(), 2);
    EXPECT_EQ(schemas[0][1], QStringLiteral("Lunch"));
    EXPECT_EQ(schemas[1][1], QStringLiteral("Copy of Lunch"));
    // The dishes of the source, the unknown product's included, under the copy's ID.
    int copied = 0;
    // Column 1 of a detail row is its schema ID and column 0 of a schema row its own ID, so this
    // counts the dishes under the copy.
    for (const QStringList &row : Rows(QStringLiteral("MenuSchDtl.dbf")))
        copied += row[1] == schemas[1][0];
    EXPECT_EQ(copied, 4);

    // "Copy Schema" then Cancel: no new schema.
    WhenModal<TMenuSchemaDlg>([](TMenuSchemaDlg &dialog) { dialog.reject(); });
    EXPECT_FALSE(CopyMenuSchemaAndEdit(Scheduler()->GetSchemaById(1)));
    EXPECT_EQ(Rows(QStringLiteral("MenuSch.dbf")).size(), 2);
}

// --- printing ---

using SchedulePrint = MenuPageFixture;

// The schedule prints the active rotation week, not the one in force today. From 6 January to the
// Monday before 12 March are 9 weeks, so in a rotation of 2 the current week would be 9 % 2 = 1;
// with period 0 active the dishes of week 0 are printed and Fish is absent.
TEST_F(SchedulePrint, OneWeekdayOfTheActiveWeekThroughTheShippedTemplate)
{
    WriteLunch(QDate(2025, 1, 6));
    TMenuSchema *lunch = Scheduler()->Load(1);
    lunch->SetActivePeriod(0);
    TMenuSchemaPrinter printer(nullptr, nullptr);
    printer.Today = QDate(2025, 3, 12);
    const QString pdf = Dir.filePath(QStringLiteral("thursday.pdf"));
    ToPdf(printer, pdf);
    printer.PrintMenuSchedule(lunch, false, 3);
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Thursday"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Monday"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Stew"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("15.50"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Mains"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("999"))) << text.toStdString();   // a dish of an unknown product
    EXPECT_FALSE(text.contains(QStringLiteral("Fish"))) << text.toStdString(); // week 1
    EXPECT_TRUE(text.contains(QStringLiteral("Lunch"))) << text.toStdString();
    // Period is the rotation week counted from 1, so active period 0 gives 1. WeekNum is the ISO
    // calendar week of Today.
    EXPECT_EQ(Variables["Period"].toInt(), 1);
    EXPECT_EQ(Variables["WeekNum"].toInt(), 11);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
}

// The week in force is the number of calendar weeks from the Monday of the start's week to the
// Monday of today's, modulo the rotation length. First case: 24 February to 10 March is 2 weeks, 2
// % 2 = 0; a week later 3 % 2 = 1. Counting days from the Friday start, 12 / 7 = 1, would pick the
// other week.
TEST_F(SchedulePrint, TheRotationWeekInForceAndTheWeekAroundToday)
{
    struct Case { QDate Today, From; int Length; int Week; int WeekNum; QDate Monday; };
    const Case cases[] = {
        {QDate(2025, 3, 12), QDate(2025, 2, 28), 2, 0, 11, QDate(2025, 3, 10)},   // Friday ten days before the Monday
        {QDate(2025, 3, 19), QDate(2025, 2, 28), 2, 1, 12, QDate(2025, 3, 17)},   // a week later
        {QDate(2025, 3, 12), QDate(2025, 3, 10), 3, 0, 11, QDate(2025, 3, 10)},
        {QDate(2024, 12, 31), QDate(2024, 12, 2), 2, 0, 1, QDate(2024, 12, 30)},  // ISO week 1 of the next year
    };
    int folder = 0;
    for (const Case &c : cases) {
        using namespace MenuTableWriter;
        // A folder for each case keeps the rows of earlier cases out of the tables. FreeScheduler
        // then drops the list already read, so that the next Scheduler() reads from the new path.
        Data.DoduZadodPath = Dir.filePath(QStringLiteral("ROTATION%1").arg(++folder)) + u'/';
        QDir().mkpath(Data.DoduZadodPath);
        CreateMenuTables(Data.DoduZadodPath);
        AppendSchemas(Data.DoduZadodPath, {{1, QStringLiteral("Lunch"), c.From, {}, {QStringLiteral("Soups")}, c.Length, 127}});
        // Fish goes into the expected week and Pie into the one after it, wrapped by the modulo:
        // for week 1 of 2 that is (1 + 1) % 2 = 0. Printing that other week would show Pie.
        AppendDetails(Data.DoduZadodPath, {{1, 1, c.Week, 2, 0, 104, 3}, {2, 1, (c.Week + 1) % c.Length, 2, 0, 103, 3}});
        FreeScheduler();
        TMenuSchema *lunch = Scheduler()->Load(1);
        EXPECT_EQ(TMenuSchemaPrinter::CurrentWeekOf(*lunch, c.Today), c.Week);
        TMenuSchemaPrinter printer(nullptr, nullptr);
        printer.Today = c.Today;
        const QString pdf = Dir.filePath(QStringLiteral("week.pdf"));
        ToPdf(printer, pdf);
        printer.PrintCurrentMenu(lunch, false);
        EXPECT_EQ(Variables["Period"].toInt(), c.Week + 1);
        EXPECT_EQ(Variables["WeekNum"].toInt(), c.WeekNum);
        EXPECT_EQ(Variables["Startdate"].toDate(), c.Monday);
        EXPECT_EQ(Variables["Enddate"].toDate(), c.Monday.addDays(6));
        const QString text = PdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("Fish")) && !text.contains(QStringLiteral("Pie"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Week %1:").arg(c.WeekNum))) << text.toStdString();
    }
}

// Prints through a changed copy of the report design to see where its names get their values. A
// digit after Price picks the price level and an X falls back to level 1. Other names come from
// the design's variables or from FormSettings, and where both have one FormSettings wins.
TEST_F(SchedulePrint, PricesByLevelNameAndTheDesignsOwnValues)
{
    DestroyProductsList();
    MakeProductTable(Data.DataPath, {{100, "Soup", {"4.50", "3.25"}, "1"}});
    CreateProductsList(Data.DataPath, TProductStation());
    WriteLunch(QDate(2025, 1, 6));
    TMenuSchema *lunch = Scheduler()->Load(1);
    lunch->SetActivePeriod(0);
    // A design of the installation: prices of level 2 and 7, a name nobody answers and a variable of its own.
    QTemporaryDir forms;
    Data.FormsPath = forms.path() + u'/';
    QFile source(TestSupport::SourceDir() + QStringLiteral("/forms/MenuScheduleReport.fr3"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray design = source.readAll();
    design.replace("Text=\"[Price1]\"", "Text=\"[Price2]\"");
    design.replace("Text=\"[Article]\"", "Text=\"[PriceX]\"");
    // Header is set by the design, Footer by both, Unknown only by FormSettings and Nobody by
    // neither, which leaves the end empty: "kitchen/canteen/ini/".
    design.replace("Text=\"[Sectienaam]\"", "Text=\"[Header]/[Footer]/[Unknown]/[Nobody]\"");
    design.replace("<Datasets>", "<Variables><item Name=\"Header\" Value=\"'kitchen'\"/><item Name=\"Footer\" Value=\"'design'\"/>"
                                 "</Variables><Datasets>");
    // Sales.ini's section of the design sets one of the design's variables and a name of its own.
    Data.FormSettings = {{QStringLiteral("MenuScheduleReport.fr3"), {QStringLiteral("Footer=canteen"), QStringLiteral("Unknown=ini")}}};
    QFile target(Data.FormsPath + QStringLiteral("MenuScheduleReport.fr3"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(design);
    target.close();

    TMenuSchemaPrinter printer(nullptr, nullptr);
    const QString pdf = Dir.filePath(QStringLiteral("prices.pdf"));
    ToPdf(printer, pdf);
    printer.PrintMenuSchedule(lunch, false, 0);
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("3.25"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("4.5"))) << text.toStdString();   // not a digit: level 1
    EXPECT_TRUE(text.contains(QStringLiteral("kitchen/canteen/ini/"))) << text.toStdString();
}

// Each failure has to end in one message and no output. The empty forms folder gives the message
// about a file that doesn't exist; a template cut to 900 bytes exists but cannot be read as a
// report, so its message carries a reason.
TEST_F(SchedulePrint, AMissingOrDamagedTemplatePrintsNothing)
{
    WriteLunch(QDate(2025, 1, 6));
    TMenuSchema *lunch = Scheduler()->Load(1);
    QTemporaryDir forms;
    Data.FormsPath = forms.path() + u'/';
    bool printed = false;
    TMenuSchemaPrinter printer(nullptr, nullptr);
    printer.Output = [&](TReport &, bool) { printed = true; };
    printer.PrintMenuSchedule(lunch, false, -1);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], QStringLiteral("Reportfile \"MenuScheduleReport.fr3\" doesn't exist. Check the FormsPath in Sales.ini"));

    QFile source(TestSupport::SourceDir() + QStringLiteral("/forms/WeekMenuReport.fr3"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QFile cut(Data.FormsPath + QStringLiteral("WeekMenuReport.fr3"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(source.readAll().left(900));
    cut.close();
    Boxes.clear();
    printer.PrintCurrentMenu(lunch, true);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Can not")) && Boxes[0].contains(QStringLiteral("WeekMenuReport.fr3"))
                && Boxes[0].contains(QStringLiteral("Reason:")))
        << Boxes[0].toStdString();
    EXPECT_FALSE(printed);
}
