/*
 * Checks the report frame end to end: filling tabs, printing to PDF, exporting to .xlsx, opening
 * and closing groups, and page settings. TFrameRun builds a root report with up to three reports
 * below it, and Fill() has the root fill the frame, each lower report adding one view. The run's
 * print job and file opener replace real output: printing writes PDFs into a temporary directory
 * and opened files are merely listed. The tests then read the results back through pdftotext,
 * pdfinfo and openpyxl, so those tools must be installed. Settings a report applies while filling,
 * such as its expanded level, have to be set before Fill().
 */
#include "reports/framework/ReportFrame.h"

#include "core/MessageBoxes.h"
#include "platform/report/Report.h"
#include "platform/report/ReportGridView.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/ReportStream.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ReportFrameTests {

// A report of a run: sales rows grouped by region and shop, shown in one tab of the frame.
class TFrameReport : public TBaseReport {
public:
    TFrameReport(TBaseReport *owner, const QString &title) : TBaseReport(owner, nullptr) { Title = title; }

    bool GetChanged() override { return false; }
    void LoadFromStream(TReportStream &) override {}
    void SaveToStream(TReportStream &) const override {}
    bool GetReportData() override { return true; }
    // Only the root hands out a filter, so a test that wants a filter on a printed tab sets
    // Root.Filter, not the filter of the report shown in that tab.
    const TReportFilter *OwnedFilter() const override { return ReportOwner() ? nullptr : &Filter; }

    void GetReport(TReportFrame *frame) override
    {
        if (!ReportOwner())
            return;   // the root shows nothing of its own
        TReportGridView *view = frame->AddReportView(this);
        view->AddColumn({.Caption = "Region", .Width = 120});
        view->AddColumn({.Caption = "Shop", .Width = 80});
        view->AddColumn({.Caption = "Item", .Width = 160});
        // AddColumn answers the column's index, which SetSummaries needs to put the sums on the
        // amounts.
        const int amount = view->AddColumn({.Caption = "Amount", .Kind = TReportColumnKind::Float,
                                            .DisplayFormat = ReportCurrencyFormat});
        view->SetSummaries(amount, TGridSummaryKind::Sum, TGridSummaryKind::Sum);
        view->BeginFill();
        // The remainders by 2 and 3 pair up in all six ways, so 12 rows give 2 regions with 3
        // shops each and 2 items per shop. Row 11 becomes Region 1, Shop 2, item 11, amount 18.
        // The row counts the tests expect rest on this.
        for (int i = 0; i < Rows; ++i)
            view->AppendRecord({QStringLiteral("Region %1").arg(i % 2), QStringLiteral("Shop %1").arg(i % 3),
                                QStringLiteral("%1 item %2").arg(Title).arg(i), 1.5 * (i + 1)});
        // Region is the outer group and Shop the inner one, so expanded level 1 shows the shops
        // and level 2 the items.
        view->SetGroupColumn(0, 0);
        view->SetGroupColumn(1, 1);
        view->EndFill();
        // The level is read once here, after the rows and groups exist. A level set before the
        // fill therefore decides how the tab first appears.
        frame->ExpandView(view, ExpandedLevel());
    }

    // The two hooks log their calls with the report's title, so a test can tell which reports an
    // export reached and whether each start was matched by an end.
    void BeforeExportReport(TReportGridView *) override { Journal << "before " + Title; }
    void AfterExportReport(TReportGridView *) override { Journal << "after " + Title; }

    int Rows = 12;
    TReportFilter Filter;
    QStringList Journal;
};

// A run of a root with three reports below it, its frame filled and its outputs caught.
struct TFrameRun {
    // Takes 0 to 3 reports, as there are three titles to pick from. The callbacks set here capture
    // this, so the run has to stay where it was built.
    explicit TFrameRun(int reports = 3)
    {
        const char *titles[] = {"Sales", "Stock", "Hours"};
        for (int i = 0; i < reports; ++i)
            Reports.push_back(std::make_unique<TFrameReport>(&Root, QLatin1String(titles[i])));
        Frame.SetTitle("Week report");
        Frame.SetRange("01/03/26-07/03/26");
        Frame.SetPrintJob([this](TReport &report) {
            // The number comes from the list before the file is added: print1.pdf, print2.pdf and
            // so on. Clearing Printed starts again at print1.pdf and overwrites the earlier file.
            const QString file = Dir.filePath(QStringLiteral("print%1.pdf").arg(Printed.size() + 1));
            report.ExportPdf(file);
            Printed << file;
        });
        Frame.SetFileOpener([this](const QString &file) { Opened << file; });
        // A bare program name keeps the switches of the real command line out of the frame. A test
        // that needs a switch sets its own list afterwards.
        Frame.SetArguments({"tallric"});
    }
    // ASSERT_TRUE needs a function returning void, and on failure it leaves just this function:
    // the calling test runs on.
    void Fill() { ASSERT_TRUE(Root.CreateReport(&Frame)); }
    TFrameReport &Report(int i) { return *Reports[size_t(i)]; }

    // Members are destroyed in reverse order: the frame goes before the reports it shows, the
    // reports before their root, and the directory with the output files last.
    QTemporaryDir Dir;
    TFrameReport Root{nullptr, "Week"};
    std::vector<std::unique_ptr<TFrameReport>> Reports;
    TReportFrame Frame;
    QStringList Printed, Opened;
};

QString PdfText(const QString &file)
{
    QProcess process;
    // The -layout option keeps the text in its place on the page, so comparing positions in the
    // result tells what is printed above what. The "-" sends the text to standard output.
    process.start("pdftotext", {"-layout", file, "-"});
    EXPECT_TRUE(process.waitForFinished(60000));
    // The printed fonts join "fi" and "fl" into one glyph.
    return QString::fromUtf8(process.readAllStandardOutput()).replace(QChar(0xFB01), "fi").replace(QChar(0xFB02), "fl");
}

// The page size pdfinfo reads, in points ("420 x 595 pts (A5)").
QString PdfPageSize(const QString &file)
{
    QProcess process;
    process.start("pdfinfo", {file});
    EXPECT_TRUE(process.waitForFinished(60000));
    // The label "Page size:" is 10 characters long, hence mid(10) below. Without such a line the
    // answer is an empty string, which matches no expected size.
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith("Page size:"))
            return line.mid(10).trimmed();
    return {};
}

// The sheet of an .xlsx as openpyxl reads it: its title, then one line a row, cells joined by "|".
QStringList XlsxRows(const QString &file)
{
    QProcess process;
    // With -c the script's first own argument is sys.argv[1], the file. Empty cells become empty
    // text, so a row keeps its "|" separators and its columns stay countable.
    process.start("/usr/bin/python3",
                  {"-c",
                   "import sys, openpyxl\n"
                   "sheet = openpyxl.load_workbook(sys.argv[1]).active\n"
                   "print(sheet.title)\n"
                   "for row in sheet.iter_rows(values_only=True):\n"
                   "    print('|'.join('' if c is None else str(c) for c in row))\n",
                   file});
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // Dropping empty parts removes the end left by the last newline, so entry 0 is the sheet title
    // and the rows follow it.
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Fills a run of one report, prints it and answers the text of its one print job.
QString PrintOneTab(TFrameRun &run, bool expanded = false)
{
    run.Fill();
    expanded ? run.Frame.PrintExpanded() : run.Frame.PrintCollapsed();
    EXPECT_EQ(run.Printed.size(), 1);
    // EXPECT does not stop the function, so value(0) matters: with nothing printed it gives an
    // empty name instead of reading past the list.
    return PdfText(run.Printed.value(0));
}

// Answers message boxes while it lives, keeping their texts.
struct TBoxCatcher {
    TBoxCatcher()
    {
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Texts << text;
            return MessageBoxes::OkButton;
        });
    }
    // The hook holds a pointer to this object, so it must be taken out before the object is gone.
    ~TBoxCatcher() { MessageBoxes::SetHook(nullptr); }
    QStringList Texts;
};

} // namespace ReportFrameTests

using namespace ReportFrameTests;

TEST(ReportFrame, TabsFollowTheReportsOfTheRun)
{
    TFrameRun run;
    run.Fill();
    ASSERT_EQ(run.Frame.ViewCount(), 3);
    EXPECT_EQ(run.Frame.View(1)->Caption(), "Stock");
    // The frame finds the report by the view it added: GetReport passes itself to AddReportView.
    EXPECT_EQ(run.Frame.ReportOfView(run.Frame.View(2)), &run.Report(2));
    EXPECT_EQ(run.Frame.GetActiveReport(), &run.Report(0));
    run.Frame.SetActiveView(run.Frame.View(1));
    EXPECT_EQ(run.Frame.GetActiveReport(), &run.Report(1));
    EXPECT_EQ(ReportFrame(), &run.Frame);
    EXPECT_EQ(run.Frame.windowTitle(), "Report Preview");
}

TEST(ReportFrame, PrintingThreeTabsNumbersTheReportsAboveThePages)
{
    TFrameRun run;
    run.Fill();
    run.Frame.PrintCollapsed();
    ASSERT_EQ(run.Printed.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString text = PdfText(run.Printed[i]);
        const QString line = QStringLiteral("Report %1 from 3").arg(i + 1);
        ASSERT_TRUE(text.contains(line)) << text.toStdString();
        // Each tab is a print job of its own, so its pages count from 1. A missing page line would
        // give position -1 and fail the comparison too.
        EXPECT_LT(text.indexOf(line), text.indexOf("Page 1 from 1")) << text.toStdString();
        EXPECT_TRUE(text.contains("Week report"));
        EXPECT_TRUE(text.contains("01/03/26-07/03/26"));
        EXPECT_FALSE(text.contains("Active filter"));
    }
    EXPECT_EQ(run.Frame.GetActiveView(), run.Frame.View(0)) << "the tab shown before stays shown";

    // A second print command counts from 1 again.
    run.Printed.clear();
    run.Frame.PrintCollapsed();
    ASSERT_EQ(run.Printed.size(), 3);
    EXPECT_TRUE(PdfText(run.Printed[0]).contains("Report 1 from 3"));
}

TEST(ReportFrame, OneTabPrintsNoReportLine)
{
    TFrameRun run(1);
    const QString text = PrintOneTab(run);
    EXPECT_TRUE(text.contains("Page 1 from 1")) << text.toStdString();
    EXPECT_FALSE(text.contains("Report 1")) << text.toStdString();
}

TEST(ReportFrame, HiddenTabsAreNeitherCountedNorPrinted)
{
    TFrameRun run;
    // Set before the fill, this opens the Hours tab down to its items. PrintCollapsed prints a
    // view as it stands, which is why "Hours item" can be looked for below.
    run.Report(2).SetExpandedLevel(2);
    run.Fill();
    run.Frame.SetViewVisible(run.Frame.View(1), false);
    run.Frame.PrintCollapsed();
    ASSERT_EQ(run.Printed.size(), 2);
    // With Stock hidden, the second job is the Hours tab, and both its number and the total skip
    // the hidden one.
    EXPECT_TRUE(PdfText(run.Printed[1]).contains("Report 2 from 2"));
    EXPECT_TRUE(PdfText(run.Printed[1]).contains("Hours item"));
}

TEST(ReportFrame, AnActiveFilterOfTheOwnerIsPrintedUnderTheRange)
{
    TFrameRun run(1);
    // The filter belongs to the root, while the tab printed belongs to the report below it.
    run.Root.Filter.SetStartTicket(100);
    const QString text = PrintOneTab(run);
    ASSERT_TRUE(text.contains("Active filter")) << text.toStdString();
    EXPECT_LT(text.indexOf("01/03/26-07/03/26"), text.indexOf("Active filter"));
}

TEST(ReportFrame, PrintingExpandedOpensEveryGroupWithAPageEach)
{
    TFrameRun run(1);
    const QString text = PrintOneTab(run, true);
    EXPECT_TRUE(text.contains("Sales item 11")) << text.toStdString();
    EXPECT_TRUE(text.contains("Page 2 from 2")) << "one page per region";
    EXPECT_EQ(run.Frame.View(0)->Rows().rowCount(), 2) << "the view itself stays closed";
}

TEST(ReportFrame, ExpandingAndCollapsingReachTheReport)
{
    TFrameRun run;
    QList<int> levels;
    run.Report(0).OnChangeExpandLevel = [&](TBaseReport &, int level) { levels << level; };
    run.Fill();
    TReportGridView *view = run.Frame.View(0);
    const int closedRows = view->Rows().rowCount();
    EXPECT_EQ(closedRows, 2) << "two regions, closed";

    run.Frame.CollapseOne();   // at level 0: nothing changes
    EXPECT_TRUE(levels.isEmpty());
    EXPECT_EQ(view->Rows().rowCount(), closedRows);

    run.Frame.ExpandOne();
    EXPECT_EQ(run.Report(0).ExpandedLevel(), 1);
    const int regionsOpen = view->Rows().rowCount();
    EXPECT_GT(regionsOpen, closedRows);

    run.Frame.ExpandAll();
    EXPECT_EQ(run.Report(0).ExpandedLevel(), 2);
    EXPECT_GT(view->Rows().rowCount(), regionsOpen);

    run.Frame.ExpandOne();   // all open already
    run.Frame.CollapseOne();
    EXPECT_EQ(view->Rows().rowCount(), regionsOpen);
    run.Frame.CollapseAll();
    EXPECT_EQ(view->Rows().rowCount(), closedRows);
    // The event fires on real changes only. ExpandOne goes 0 to 1, ExpandAll to 2, the next
    // ExpandOne is already at the top and adds nothing, CollapseOne goes back to 1 and CollapseAll
    // to 0. The first CollapseOne, at level 0, was silent as well.
    EXPECT_EQ(levels, (QList<int>{1, 2, 1, 0}));
    EXPECT_EQ(run.Report(1).ExpandedLevel(), 0) << "only the active tab's report";
}

TEST(ReportFrame, TheStoredLevelOpensTheViewWhenFilled)
{
    TFrameRun run(1);
    run.Report(0).SetExpandedLevel(2);
    run.Fill();
    // Two region rows and six shop rows make 8 when the shops are closed, so a higher count means
    // item rows are showing.
    EXPECT_GT(run.Frame.View(0)->Rows().rowCount(), 2 + 6);
    EXPECT_FALSE(run.Frame.View(0)->ExpandToLevel(2)) << "every group open already";
}

TEST(ReportFrame, ExportFileNames)
{
    struct Case {
        const char *name, *title, *expected;
    };
    // The title goes in before the first dot of the file name, so Week.2026.xls gives
    // Week_Sales.2026.xlsx, while a dot in a directory name is left alone. An .xls ending gets an
    // x and keeps its case, a name without an ending gets .xlsx, an empty title adds no
    // underscore, and a slash in a title turns into one.
    const Case cases[] = {
        {"/out/Week.xls", "Sales", "/out/Week_Sales.xlsx"},
        {"/out/Week.xlsx", "Stock", "/out/Week_Stock.xlsx"},
        {"/out/Week.XLS", "", "/out/Week.XLSx"},
        {"/out/Week", "Sales", "/out/Week_Sales.xlsx"},
        {"/out/Week.2026.xls", "Sales", "/out/Week_Sales.2026.xlsx"},
        {"/out.d/Week", "Sales", "/out.d/Week_Sales.xlsx"},
        {"/out/Week.xls", "1/2", "/out/Week_1_2.xlsx"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReportExportFileName(c.name, c.title), c.expected) << c.name << " " << c.title;
}

TEST(ReportFrame, ExportingAllTabsWritesOneFileEachAndOpensThem)
{
    TFrameRun run(2);
    run.Fill();
    // The first flag exports with all groups open, the second takes all tabs instead of the active
    // one. With all tabs, the name given is just the base from which each tab's file name is made.
    ASSERT_TRUE(run.Frame.ExportToExcel(true, true, run.Dir.filePath("Week.xls")));
    const QStringList expected{run.Dir.filePath("Week_Sales.xlsx"), run.Dir.filePath("Week_Stock.xlsx")};
    EXPECT_EQ(run.Frame.ExportedFiles(), expected);
    EXPECT_EQ(run.Opened, expected);
    EXPECT_FALSE(QFileInfo::exists(run.Dir.filePath("Week.xls")));
    const QStringList sales = XlsxRows(expected[0]);
    ASSERT_GE(sales.size(), 4);
    EXPECT_EQ(sales[0], "Sales");
    EXPECT_TRUE(sales.join(u'\n').contains("Sales item 11")) << "expanded: every row";
    EXPECT_TRUE(XlsxRows(expected[1]).join(u'\n').contains("Stock item 0"));
    EXPECT_EQ(run.Report(0).Journal, (QStringList{"before Sales", "after Sales"}));
}

TEST(ReportFrame, ExportingTheActiveTabWritesTheNameGiven)
{
    TFrameRun run(2);
    run.Fill();
    run.Frame.SetActiveView(run.Frame.View(1));
    // For the active tab alone no title is added to the name; the .xls ending still becomes .xlsx.
    ASSERT_TRUE(run.Frame.ExportToExcel(false, false, run.Dir.filePath("Stock.xls")));
    EXPECT_EQ(run.Frame.ExportedFiles(), QStringList{run.Dir.filePath("Stock.xlsx")});
    const QString rows = XlsxRows(run.Dir.filePath("Stock.xlsx")).join(u'\n');
    EXPECT_TRUE(rows.contains("Region 0")) << rows.toStdString();
    EXPECT_FALSE(rows.contains("Stock item")) << "as shown: the groups are closed";
    EXPECT_TRUE(run.Report(0).Journal.isEmpty());
}

TEST(ReportFrame, NoShowInExcelWritesWithoutOpening)
{
    TFrameRun run(2);
    run.Fill();
    // Replaces the argument list set by the run's constructor. The switch holds back the opener
    // but not the writing of the files.
    run.Frame.SetArguments({"tallric", "-PRINTREPORT", "4", "/NoShowInExcel"});
    ASSERT_TRUE(run.Frame.ExportToExcel(false, true, run.Dir.filePath("Week.xlsx")));
    EXPECT_TRUE(QFileInfo::exists(run.Dir.filePath("Week_Sales.xlsx")));
    EXPECT_TRUE(QFileInfo::exists(run.Dir.filePath("Week_Stock.xlsx")));
    EXPECT_TRUE(run.Opened.isEmpty());
}

TEST(ReportFrame, AFailedExportNamesTheFileLeavesNothingAndOpensNothing)
{
    TFrameRun run(2);
    run.Fill();
    TBoxCatcher boxes;
    // The directory "missing" is never created, so writing the first tab's file has to fail.
    const QString name = run.Dir.filePath("missing/Week.xlsx");
    EXPECT_FALSE(run.Frame.ExportToExcel(false, true, name));
    ASSERT_EQ(boxes.Texts.size(), 1);
    // The message names the file made for the tab, Week_Sales.xlsx, not the name passed in.
    EXPECT_TRUE(boxes.Texts[0].startsWith("Can not export report to " + run.Dir.filePath("missing/Week_Sales.xlsx") + ". Reason: "))
        << boxes.Texts[0].toStdString();
    EXPECT_TRUE(run.Opened.isEmpty());
    EXPECT_TRUE(run.Frame.ExportedFiles().isEmpty());
    EXPECT_TRUE(QDir(run.Dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_EQ(run.Report(0).Journal, (QStringList{"before Sales", "after Sales"})) << "the report's hook still ends";
    EXPECT_TRUE(run.Report(1).Journal.isEmpty()) << "the export stops at the failure";
}

TEST(ReportFrame, PageSettingsComeFromTheReportOrTheDefaultPage)
{
    const TGridPrintPage defaults;
    struct Case {
        const char *text;
        int orientation;
        bool loaded;
        double width;
        bool landscape;
        const char *printed;   // the page size pdfinfo reads
    };
    // Text that is not a TallricPage line is not loaded, and the orientation number is then
    // ignored too: the second case stays portrait despite its 1. For loaded text the number wins
    // over the Orientation word, as the last two cases show by contradicting each other. PaperSize
    // stays 148 wide either way; Landscape turns the sheet when printing, so 148x210 mm comes out
    // as 595 x 420 points.
    const Case cases[] = {
        {"", 0, false, defaults.PaperSize.width(), false, "595 x 842 pts (A4)"},
        {"object dxPrintStyle: TdxPSPrintStyle\n  PageSize = 9", 1, false, defaults.PaperSize.width(), false,
         "595 x 842 pts (A4)"},
        {"TallricPage=1;Paper=148x210;Orientation=Portrait;Margins=5,5,5,5", 1, true, 148, true, "595 x 420 pts (A5)"},
        {"TallricPage=1;Paper=148x210;Orientation=Landscape;Margins=5,5,5,5", 0, true, 148, false, "420 x 595 pts (A5)"},
    };
    for (const Case &c : cases) {
        TFrameRun run(1);
        run.Report(0).SetPrinterSetup(c.text, c.orientation, 0);
        run.Fill();
        EXPECT_EQ(run.Frame.LoadReportPageSettings(&run.Report(0)), c.loaded) << c.text;
        run.Frame.SetupReportPage();
        EXPECT_DOUBLE_EQ(run.Frame.PrintPage().PaperSize.width(), c.width) << c.text;
        EXPECT_EQ(run.Frame.PrintPage().Landscape, c.landscape) << c.text;
        run.Frame.PrintCollapsed();
        ASSERT_EQ(run.Printed.size(), 1);
        EXPECT_EQ(PdfPageSize(run.Printed[0]), c.printed) << c.text;
        EXPECT_TRUE(PdfText(run.Printed[0]).contains("Region 1")) << c.text;
        EXPECT_EQ(run.Report(0).PrinterPage(), c.text) << "the stored text is kept";
    }
}

TEST(ReportFrame, TheLoadEventSuppliesThePageSettings)
{
    TFrameRun run(1);
    run.Report(0).SetPrinterSetup("TallricPage=1;Paper=148x210;Orientation=Portrait;Margins=5,5,5,5", 0, 0);
    run.Fill();
    // The handler gets the text by reference and overwrites it. The width of 297 below shows that
    // its text is used and not the report's own 148.
    run.Frame.OnLoadReportPageSettings = [](QString &text) { text = "TallricPage=1;Paper=297x420;Orientation=Portrait;Margins=5,5,5,5"; };
    run.Frame.SetupReportPage();
    EXPECT_DOUBLE_EQ(run.Frame.PrintPage().PaperSize.width(), 297);
}

TEST(ReportFrame, PageSetupReachesTheReportOrTheSaveEvent)
{
    TFrameRun run(1);
    run.Fill();
    QStringList saved;
    run.Report(0).OnSavePrinterSetup = [&](TBaseReport &, const QString &text, int orientation, int) {
        saved << text + QStringLiteral(" / %1").arg(orientation);
    };
    bool accept = false;
    // The editor changes the page even when it answers false, so the cancelled call shows that
    // those changes are not saved.
    run.Frame.SetPageSetupEditor([&](QWidget *, TGridPrintPage &page) {
        page.PaperSize = {148, 210};
        page.Landscape = true;
        return accept;
    });
    run.Frame.PageSetup();   // cancelled
    EXPECT_TRUE(saved.isEmpty());
    accept = true;
    run.Frame.PageSetup();
    // The margins of 10 were not touched by the editor; they come from the page it was given.
    const QString text = "TallricPage=1;Paper=148x210;Orientation=Landscape;Margins=10,10,10,10";
    EXPECT_EQ(saved, QStringList{text + " / 1"});
    EXPECT_EQ(run.Report(0).PrinterPage(), text);

    QStringList event;
    // Once this handler is set it receives the text alone, without the orientation, and the
    // report's own save event is no longer called.
    run.Frame.OnSaveReportPageSettings = [&](const QString &pageText) { event << pageText; };
    run.Frame.PageSetup();
    EXPECT_EQ(event, QStringList{text});
    EXPECT_EQ(saved.size(), 1) << "the event takes the place of the report";
}

TEST(ReportFrame, IncompleteDataAreMarkedInTheTitleAndOnEveryPage)
{
    TFrameRun run(2);
    run.Fill();
    // Added after run.Frame was filled and before the second frame is, so the two frames show that
    // the mark is taken over at fill time.
    run.Root.AddDataReadError("The report data of 02/03/26 are incomplete");
    TReportFrame frame;
    // The run's constructor sets up its own frame only, so this one needs a print job too.
    frame.SetPrintJob([&](TReport &report) {
        report.ExportPdf(run.Dir.filePath("incomplete.pdf"));
    });
    // Filling straight from one report, past the root, gives the frame a single tab. The error
    // still arrives, though it was recorded on the owner.
    run.Report(0).GetReport(&frame);
    EXPECT_TRUE(frame.DataIncomplete());
    EXPECT_EQ(frame.windowTitle(), "Report Preview - The report data are incomplete");
    frame.PrintCollapsed();
    EXPECT_TRUE(PdfText(run.Dir.filePath("incomplete.pdf")).contains("The report data are incomplete"));
    EXPECT_FALSE(run.Frame.DataIncomplete()) << "the frame filled before the failure";
}

