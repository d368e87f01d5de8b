#pragma once
#include "core/FormTallricDialog.h"
#include "platform/report/GridPrint.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class QTabWidget;
class TBaseReport;
class TReport;
class TReportGridView;

// The display patterns the report kinds give their money and count columns: zero stays blank.
inline constexpr const char *ReportCurrencyFormat = "0.00;-0.00; ";
inline constexpr const char *ReportIntegerFormat = "0;-0; ";

// The report preview window ("Report Preview"): one tab per report of a run, with the tool bar
// to expand and collapse the grouped rows, preview, print every tab, set up the page, export to
// spreadsheet files and close. A page that runs a report makes one, sets its title and range,
// lets the report tree fill it (TBaseReport::CreateReport) and then shows it with Execute, or
// prints or exports it without showing it. See docs/report-framework.md.
//
//     TReportFrame frame(this);
//     frame.SetTitle(group.Title);
//     frame.SetRange(filter.GetReportPeriod(0).Title());
//     if (group.CreateReport(&frame))
//         frame.Execute();
//
// A report kind shows itself in its GetReport:
//
//     TReportGridView *view = frame->AddReportView(this);
//     FillReportData(view);
//     frame->ExpandView(view, ExpandedLevel());
class TReportFrame : public TFormTallricDialog {
public:
    explicit TReportFrame(QWidget *owner = nullptr);
    ~TReportFrame() override;

    // Shows the window maximised and modal; answers the dialog's result.
    int Execute();

    // The report title printed above the rows, and the range text printed in the page header.
    const QString &Title() const { return FTitle; }
    void SetTitle(const QString &value) { FTitle = value; }
    const QString &Range() const { return FRange; }
    void SetRange(const QString &value) { FRange = value; }

    // ---- the views ----
    // A new tab for `report`, captioned with its title; the window keeps which report it shows.
    TReportGridView *AddReportView(TBaseReport *report);
    // The same with a caption of its own: a report that shows several tabs.
    TReportGridView *AddReportView(TBaseReport *report, const QString &caption);
    // Hidden tabs are neither printed nor exported.
    void SetViewVisible(TReportGridView *view, bool visible);
    bool ViewVisible(const TReportGridView *view) const;
    int ViewCount() const;
    TReportGridView *View(int index) const;
    TBaseReport *ReportOfView(const TReportGridView *view) const;
    // The tab shown and its report; null when there is none.
    TReportGridView *GetActiveView() const;
    TBaseReport *GetActiveReport() const;
    void SetActiveView(TReportGridView *view);
    // Whether a report of the run could not read all its data (a damaged journal day); the title
    // and every printed page say so.
    bool DataIncomplete() const { return FIncomplete; }

    // ---- grouped rows ----
    // Opens the group rows of `view` above level `toLevel` and closes the others; answers whether
    // anything changed.
    bool ExpandView(TReportGridView *view, int toLevel);
    // The tool bar's commands on the active tab; each new level goes to the report
    // (SetExpandedLevel, which raises its OnChangeExpandLevel).
    void CollapseAll();
    void CollapseOne();
    void ExpandOne();
    void ExpandAll();

    // ---- printing ----
    // The active tab in the preview window.
    void Preview();
    // Every visible tab, one print job each, on the program's printer without a print dialog:
    // as shown, or with every group open and each top-level group on a page of its own. Without
    // a printer each tab may be saved as a PDF file instead; a tab the user declines ends the
    // command.
    void PrintCollapsed();
    void PrintExpanded();
    // A run from the command line: printing never opens a window, and a machine without a
    // printer is a failure that the program log keeps.
    void SetUnattended(bool unattended) { FUnattended = unattended; }
    // The page setup dialog for the active report; OK stores the page through
    // OnSaveReportPageSettings or the report's SavePrinterSetup.
    void PageSetup();
    // Loads the page settings of `report` (OnLoadReportPageSettings, else its PrinterPage) into the
    // printing page; false, leaving the default page, when there are none or they cannot be read.
    bool LoadReportPageSettings(TBaseReport *report);
    // Prepares the printing page of the active report: its paper, the header (branding, range,
    // "Active filter", incomplete data) and the footer (report line, page numbers, print moment).
    void SetupReportPage();
    const TGridPrintPage &PrintPage() const { return FUserPage; }

    // When set, supply and receive the page settings text instead of the active report.
    std::function<void(QString &pageSettings)> OnLoadReportPageSettings;
    std::function<void(const QString &pageSettings)> OnSaveReportPageSettings;

    // ---- spreadsheet export ----
    // Writes the active tab, or every visible tab, to .xlsx. An empty name asks for one (the
    // proposed name is the report's DefaultExcelName). A name ending in ".xls", or in no ".xlsx",
    // is written as ".xlsx"; with `exportAll` each tab's title goes before the first "." of the
    // file name ("Week.xlsx": "Week_Sales.xlsx", "Week_Stock.xlsx"). Each file is opened unless
    // the program was started with "NoShowInExcel". A failed write shows "Can not export report
    // to <file>. Reason: ...", stops the export and opens nothing; answers whether all was written.
    bool ExportToExcel(bool expanded, bool exportAll, const QString &exportName = {});
    // The files the last export wrote.
    const QStringList &ExportedFiles() const { return FExportedFiles; }

    // ---- seams, replaced by tests and batch runs ----
    // Prints one tab's report; default: on the program's printer without asking (TReport::Print).
    void SetPrintJob(std::function<void(TReport &report)> job) { FPrintJob = std::move(job); }
    // Opens an exported file; default: the desktop's program for it.
    void SetFileOpener(std::function<void(const QString &fileName)> opener) { FFileOpener = std::move(opener); }
    // The command line read for "NoShowInExcel"; default: the program's own.
    void SetArguments(const QStringList &arguments) { FArguments = arguments; }
    // The page setup dialog; default: the grid's page setup.
    void SetPageSetupEditor(std::function<bool(QWidget *parent, TGridPrintPage &page)> editor) { FPageEditor = std::move(editor); }

private:
    void UpdateCaption();
    // Every group of the active tab open or closed; the report's level follows.
    void OpenWholeView(bool expanded);
    // The active report's level one up or down, when that changes the view.
    void StepExpandedLevel(int step);
    // Prints every visible tab with the given options, one job each.
    void PrintAll(const TGridViewPrintOptions &options);

    QTabWidget *FTabs = nullptr;
    QHash<const TReportGridView *, TBaseReport *> FReports;
    QString FTitle;
    QString FRange;
    int ReportCount = 0;   // reports printed by one print command
    int ReportIndex = 0;   // the report being printed, from 1
    bool FIncomplete = false;
    bool FUnattended = false;
    bool FPrintDeclined = false;   // the last print job printed nothing: the command ends
    TGridPrintPage FUserPage;
    QStringList FExportedFiles;
    QStringList FArguments;
    std::function<void(TReport &)> FPrintJob;
    std::function<void(const QString &)> FFileOpener;
    std::function<bool(QWidget *, TGridPrintPage &)> FPageEditor;
};

// The preview window that exists at the moment (the last made); null when there is none.
TReportFrame *ReportFrame();

// The file an export of one report writes: `name` as ".xlsx", with "_" and `title` (made one safe
// file-name part) before the first "." of its file name when `title` is not empty.
QString ReportExportFileName(const QString &name, const QString &title = {});
