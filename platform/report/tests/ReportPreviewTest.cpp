#include "platform/report/Report.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/tests/ReportTestUtil.h"
#include "testing/ModalAnswer.h"

#include <QComboBox>
#include <QFileDialog>
#include <QPrintDialog>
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

// A machine without a printer: every print says so and offers a PDF file in its place, except an
// unattended one, which fails without a window. With a printer the print dialog comes first.
TEST(ReportPrinting, WithoutAPrinterOffersAPdfInsteadAndUnattendedFailsWithoutAWindow)
{
    TReport report;
    report.LoadFromFile(ReportTest::Fixture("GroupedList.fr3"));
    report.SetDataSet("Products", ReportTest::Products());
    report.SetTitle("Stock: week 9");
    QTemporaryDir dir;
    QStringList installed, questions, dialogs;
    bool yes = true;
    ReportSettings::SetInstalledPrinters([&] { return installed; });
    ReportSettings::SetQuestion([&](QWidget *, const QString &text) {
        questions << text;
        return yes;
    });
    // Answers the next modal window: records its class and proposed file, then saves `file` in a
    // file dialog or cancels whatever else it is.
    const auto answer = [&](const QString &file) {
        TestSupport::AnswerNextModal([&dialogs, file](QWidget *dialog) {
            dialogs << QString::fromLatin1(dialog->metaObject()->className());
            if (auto *files = qobject_cast<QFileDialog *>(dialog); files && !file.isEmpty()) {
                dialogs << QFileInfo(files->selectedFiles().value(0)).fileName();
                files->selectFile(file);
                QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
            } else {
                static_cast<QDialog *>(dialog)->reject();
            }
        });
    };

    // Every way of asking, even the silent one, offers the PDF; the name gets its extension.
    for (TPrintAsk ask : {TPrintAsk::Dialog, TPrintAsk::Silent}) {
        questions.clear();
        dialogs.clear();
        const QString file = dir.filePath(ask == TPrintAsk::Dialog ? "asked" : "silent");
        answer(file);
        EXPECT_TRUE(report.Print(nullptr, ask));
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions[0].startsWith("No printer is installed on this computer."));
        EXPECT_EQ(dialogs, QStringList({"QFileDialog", "Stock_ week 9.pdf"}));
        EXPECT_TRUE(ReportTest::PdfText(file + ".pdf").contains("Item 01")) << file.toStdString();
    }

    // Declining the offer prints nothing and shows no file dialog.
    yes = false;
    questions.clear();
    EXPECT_FALSE(report.Print(nullptr));
    EXPECT_EQ(questions.size(), 1);

    // Unattended: an error the caller logs, without a question.
    questions.clear();
    try {
        report.Print(nullptr, TPrintAsk::Unattended);
        ADD_FAILURE() << "printed without a printer";
    } catch (const EReportError &error) {
        EXPECT_TRUE(error.Message().contains("no printer is installed")) << error.Message().toStdString();
    }
    EXPECT_TRUE(questions.isEmpty());

    // With a printer installed the print dialog comes up; cancelling it prints nothing.
    installed = {"Office"};
    dialogs.clear();
    answer({});
    EXPECT_FALSE(report.Print(nullptr));
    EXPECT_EQ(dialogs, QStringList({"QPrintDialog"}));
    EXPECT_TRUE(questions.isEmpty());

    ReportSettings::SetInstalledPrinters(nullptr);
    ReportSettings::SetQuestion(nullptr);
}
