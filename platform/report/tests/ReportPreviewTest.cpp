#include "platform/report/Report.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/tests/ReportTestUtil.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

TEST(ReportPreview, ShowsPagesInSightOnly)
{
    TReport report;
    report.LoadFromFile(ReportTest::Fixture("GroupedList.fr3"));
    report.SetDataSet("Products", ReportTest::Products(200));
    report.Prepare();
    ASSERT_GT(report.PageCount(), 10);

    ReportSettings::SetTranslator([](const QString &text) { return text == "of %1" ? QStringLiteral("von %1") : text; });
    TReportPreview preview(report);
    ReportSettings::SetTranslator(nullptr);
    preview.resize(800, 600);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    EXPECT_TRUE(preview.windowTitle().endsWith("Grouped product list"));
    EXPECT_EQ(preview.findChild<QLabel *>()->text(), QStringLiteral("von %1").arg(report.PageCount()));

    TReportPageView &view = preview.View();
    view.viewport()->repaint();
    EXPECT_GE(view.PagesDrawn(), 1);
    EXPECT_LE(view.PagesDrawn(), 3);
    // Only what was in sight has been drawn.
    EXPECT_LE(report.Engine().PageCache.size(), 3u);

    view.GoToPage(7);
    view.viewport()->repaint();
    EXPECT_EQ(view.CurrentPage(), 7);
    EXPECT_EQ(preview.findChild<QSpinBox *>()->value(), 8);
    EXPECT_TRUE(report.Engine().PageCache.count(7));

    const double zoom = view.Zoom();
    view.SetZoom(zoom * 2);
    EXPECT_EQ(view.CurrentPage(), 7);   // zooming keeps the page in sight
    view.FitPage();
    EXPECT_LT(view.Zoom(), zoom * 2);
}

TEST(ReportPreview, ExportsFromThePreview)
{
    TReport report;
    report.LoadFromFile(ReportTest::Fixture("GroupedList.fr3"));
    report.SetDataSet("Products", ReportTest::Products());
    report.Prepare();
    TReportPreview preview(report);
    QTemporaryDir dir;
    EXPECT_TRUE(preview.ExportTo(dir.filePath("from-preview.csv")));
    EXPECT_TRUE(QFileInfo(dir.filePath("from-preview.csv")).size() > 100);
}
