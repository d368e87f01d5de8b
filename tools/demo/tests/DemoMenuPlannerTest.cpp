/*
 * Prints the planner for today's week to a PDF and checks the text read back from it. The settings
 * are read from a temporary copy of the demo and published through SetDravikData before the
 * products list, planner and dialog are made. The dialog gets the planner first, then DoReport
 * runs the design over seven days and hands the report to the Output callback. pdftotext turns the
 * exported file into plain text for the checks.
 */
#include "tools/demo/DemoInstallation.h"
#include "tools/demo/tests/DemoCopy.h"

#include "core/DravikData.h"
#include "menus/MenuMaker.h"
#include "menus/MenuPlannerPrintDlg.h"
#include "menus/MenusModule.h"
#include "platform/report/Report.h"
#include "products/ProductsList.h"
#include "testing/ProgramDateForm.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The demo's current week printed through the shipped planner design: the served days with
// their sections and the planner's own main courses.
TEST(DemoMenuPlanner, TheCurrentWeekPrintsThroughTheShippedDesign)
{
    // The templates print in the day-month-year order; the program is set to the same.
    const TestSupport::TProgramDateForm dateForm("dd/mm/yyyy", u'/');
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    TDravikData data;
    data.StationID = 1;
    ASSERT_TRUE(data.GetIniData(dir.path()));
    SetDravikData(&data);
    CreateProductsList(data.DataPath);
    ASSERT_NE(ProductsList(), nullptr);
    QString text;
    {
        TDoduZadod planner(false, QDate::currentDate());
        ASSERT_GT(planner.GetSchemaID(), 0);
        TMenuPlannerPrintDlg dialog;
        ASSERT_EQ(dialog.DesignCount(), 1);
        dialog.SetPlanner(planner);
        const QString pdf = QDir(dir.path()).filePath("planner.pdf");
        // The callback holds pdf by reference, so the path has to stay alive until DoReport has
        // returned.
        dialog.Output = [&](TReport &report, bool) { report.ExportPdf(pdf); };
        ASSERT_TRUE(dialog.DoReport(QDir(data.FormsPath).filePath(TMenuPlannerPrintDlg::DefaultDesign), planner.Date(), planner.Date().addDays(6)));
        QProcess process;
        process.start("pdftotext", {"-layout", pdf, "-"});
        process.waitForFinished(30000);
        text = QString::fromUtf8(process.readAllStandardOutput());
    }
    // Qt counts Monday as 1 and Sunday as 7, so this stays within the Monday-to-Sunday week: on a
    // Thursday it adds 2 - 4 = -2 days, on a Sunday 2 - 7 = -5.
    const QDate tuesday = QDate::currentDate().addDays(2 - QDate::currentDate().dayOfWeek());
    EXPECT_TRUE(text.contains(QLocale().dayName(tuesday.dayOfWeek()) + u' ' + ProgramDateText(tuesday))) << qPrintable(text);
    for (const char *expected : {"Soups", "Main courses", "Desserts", "Steak with fries", "Tiramisu"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected;
    // The planner and dialog are already gone with their block. The global settings pointer is
    // cleared last, before the local data it points to is destroyed.
    FreeMenuModel();
    DestroyProductsList();
    SetDravikData(nullptr);
}
