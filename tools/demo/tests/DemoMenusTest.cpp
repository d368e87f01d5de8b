/*
 * Checks the demo's lunch schema twice, once as data in the menu model and once as a printed week.
 * Both tests load the settings of station 2 from a temporary copy, publish them, create the
 * products list and then ask the scheduler for the schema nearest to today. The first walks the
 * schema's sections, additions, planner rows and menus; the second exports the printer's report to
 * a PDF and searches its text. The scheduler, lists and settings are shared by the whole process,
 * so each test ends by releasing them.
 */
#include "tools/demo/DemoInstallation.h"
#include "tools/demo/tests/DemoCopy.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "foundation/classConceptList.h"
#include "menus/MenuAdditions.h"
#include "menus/MenuMaker.h"
#include "menus/MenusModule.h"
#include "menus/MenuSchema.h"
#include "menus/MenuSchemaPrinter.h"
#include "menus/MenuSectionEnabler.h"
#include "menus/MenuTemplates.h"
#include "platform/report/Report.h"
#include "products/ProductsList.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The bistro till, with concepts on, finds the demo's lunch schema for today with a dish of a
// known product in every section of every served day, the dated additions, the planner's rows
// and the menu templates.
TEST(DemoMenus, BistroLunchSchemaForTheBistrosConcept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QString iniName = QDir(dir.path()).filePath("Sales.ini");
    QFile file(iniName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray ini = file.readAll();
    file.close();
    // The concept is switched on in the copied ini file, and this must happen before GetIniData
    // reads it. QByteArray::replace changes nothing when the text is not found, so this line
    // depends on the demo's ini holding exactly this entry.
    ini.replace("DefaultConceptId=-1", "DefaultConceptId=1");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ini);
    file.close();

    TDravikData data;
    data.StationID = 2;
    ASSERT_TRUE(data.GetIniData(dir.path()));
    SetDravikData(&data);
    CreateProductsList(data.DataPath);
    ASSERT_NE(ProductsList(), nullptr);
    TMenuSchema *lunch = Scheduler()->GetNearest(true, QDate::currentDate());
    ASSERT_NE(lunch, nullptr) << qPrintable(Scheduler()->LastError());
    EXPECT_EQ(lunch->ConceptId(), data.Station()->ConceptID);
    // Load must hand back the same object that GetNearest found, so the lunch pointer stays good
    // for the checks on the details below.
    ASSERT_EQ(Scheduler()->Load(lunch->ID()), lunch);
    ASSERT_TRUE(lunch->DetailsLoaded()) << qPrintable(Scheduler()->LastError());
    // Weeks, days and sections count from zero: a schema of two weeks has 2 * 5 * 3 = 30 sections
    // to check. A section without dishes stops the test, while a dish without a product is
    // reported and the loop goes on.
    for (int week = 0; week < lunch->Length(); ++week)
        for (int day = 0; day < 5; ++day)
            for (int section = 0; section < 3; ++section) {
                const TMenuSection *dishes = lunch->WeekList().Weeks(week)->Day(day)->Section(section);
                ASSERT_GE(dishes->Count(), 1) << week << day << section;
                for (int i = 0; i < dishes->Count(); ++i)
                    EXPECT_NE(dishes->GetItem(i)->Product(), nullptr) << dishes->GetItem(i)->PLU();
            }
    EXPECT_EQ(MenuAdditionsList()->Count(), 3);
    // Of the three additions in the list, two must come back for this schema, these two kinds and
    // today's date.
    EXPECT_EQ(MenuAdditionsList()->CheckAdditionsList(lunch->ID(), {aaAdd, aaDelete}, QDate::currentDate()).size(), 2u);
    {
        // The Tuesday of the week after next (the steak is off next week): the planner's own mains.
        const QDate today = QDate::currentDate();
        // 1 - dayOfWeek goes back to this week's Monday, and 15 days on from there is the Tuesday
        // two weeks later. On a Wednesday that is 1 - 3 + 15 = 13 days ahead.
        const QDate tuesday = today.addDays(1 - today.dayOfWeek() + 15);
        TDoduZadod maker(true, today);
        EXPECT_EQ(maker.GetSchemaID(), lunch->ID());
        const TDayMenu *menu = maker.GetDayMenu(tuesday);
        ASSERT_NE(menu, nullptr);
        // The first argument is the section, with 1 for the main courses, and the second is the
        // row within it. The two rows are expected in this order, so a change in their sorting
        // fails the test as well.
        ASSERT_EQ(menu->GetEntranceCount(1), 2) << qPrintable(maker.LastError());
        EXPECT_EQ(menu->GetEntrance(1, 0)->PLU(), 2020);
        EXPECT_EQ(menu->GetEntrance(1, 1)->PLU(), 2128);
        EXPECT_EQ(maker.GetDayMenu(tuesday.addDays(1))->GetEntranceCount(0), 0);
    }
    ASSERT_EQ(MenusList()->Count(), 3) << qPrintable(MenusList()->LastError());
    QList<TProductInfo *> products;
    EXPECT_TRUE(MenusList()->Menus(1)->GetContent(products));
    EXPECT_EQ(products.size(), 3);
    // The model goes before the products list and the settings, and the concepts are cleared so
    // that a later test in the same process does not find them.
    FreeMenuModel();
    DestroyProductsList();
    ConceptList().Clear();
    SetDravikData(nullptr);
}

// The demo's lunch of this week through the shipped week-menu template, read back from the PDF.
TEST(DemoMenus, ThisWeeksLunchPrints)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    TDravikData data;
    data.StationID = 2;
    ASSERT_TRUE(data.GetIniData(dir.path()));
    SetDravikData(&data);
    CreateProductsList(data.DataPath);
    TMenuSchema *lunch = Scheduler()->GetNearest(false, QDate::currentDate());
    ASSERT_NE(lunch, nullptr) << qPrintable(Scheduler()->LastError());
    ASSERT_TRUE(Scheduler()->LoadSchemaDetails(lunch));
    // A message box during printing counts as a failure and is answered with OK, so the run goes
    // on to the PDF checks without waiting for a user.
    MessageBoxes::SetHook([](MessageBoxes::TBoxKind, const QString &text, int) {
        ADD_FAILURE() << text.toStdString();
        return MessageBoxes::OkButton;
    });
    const QString pdf = dir.filePath("week.pdf");
    TMenuSchemaPrinter printer(nullptr, nullptr);
    // The report goes to a file in the temporary folder, which is removed together with dir at the
    // end of the test.
    printer.Output = [&](TReport &report, bool) { report.ExportPdf(pdf); };
    printer.PrintCurrentMenu(lunch, false);
    MessageBoxes::SetHook({});
    QProcess process;
    process.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(text.contains("Bistro lunch")) << text.toStdString();
    // Qt's weekNumber gives the ISO week, so the heading in the template has to count weeks the
    // same way, also around New Year.
    EXPECT_TRUE(text.contains(QStringLiteral("Week %1:").arg(QDate::currentDate().weekNumber()))) << text.toStdString();
    for (const char *day : {"Monday", "Friday", "Soups", "Main courses", "Desserts"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(day))) << day << text.toStdString();
    // The lunch is served Monday to Friday, so a Saturday in the text would mean that the print
    // runs past the served days.
    EXPECT_FALSE(text.contains("Saturday")) << text.toStdString();
    FreeMenuModel();
    DestroyProductsList();
    ConceptList().Clear();
    SetDravikData(nullptr);
}
