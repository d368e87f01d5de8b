/*
 * Fills one tab for each view a report adds and lets the tool bar or a caller expand, print,
 * preview or export those tabs. The tab widget holds the views and a hash maps each view to its
 * report, so most commands start from the active tab and look its report up there. Printing and
 * export gather the visible tabs first, then make each one active in turn, because page
 * preparation reads the active report. One page record is refilled for every preview, print job
 * and page setup. The print job, file opener and page editor are replaceable functions that the
 * constructor sets to their defaults.
 */
#include "reports/framework/ReportFrame.h"

#include "core/DataHelpers.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/ModuleVersionInfoU.h"
#include "foundation/logging.h"
#include "platform/os/CmdLine.h"
#include "platform/os/Exception.h"
#include "platform/report/GridExport.h"
#include "platform/report/Report.h"
#include "platform/report/ReportGridView.h"
#include "platform/report/ReportSettings.h"
#include "platform/ui/FileDialogs.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/ReportFilter.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace ReportFrameDetail {

TReportFrame *TheFrame = nullptr;

// The two lines at the left of every page header: the program and its version.
QString BrandingText()
{
    // The second line appears only when the program has a version string; without one the product
    // name stands alone.
    const TqModuleVersionInfo &version = ExeVersion();
    const QString product = version.ProductName.isEmpty() ? QStringLiteral("Tallric") : version.ProductName;
    return version.VersionString.isEmpty() ? product
                                           : product + u'\n' + Translate(QStringLiteral("Version")) + u' ' + version.VersionString;
}

// Moves margins the printer cannot print on into its printable area. Without a printer (a
// machine that only writes PDFs) every margin is printable.
void FitMarginsToPrinter(TGridPrintPage &page)
{
    const QString name = ReportSettings::DefaultPrinter();
    // An empty configured name means the system's default printer. A name that matches no
    // installed printer gives a null info, and the margins then stay as they are.
    const QPrinterInfo info = name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
    if (info.isNull())
        return;
    QPrinter printer(info, QPrinter::HighResolution);
    // Paper and orientation must be set before the minimum margins are read, since the unprintable
    // edges depend on both.
    printer.setPageSize(QPageSize(page.PaperSize, QPageSize::Millimeter));
    printer.setPageOrientation(page.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    const QMarginsF least = printer.pageLayout().minimumMargins();
    // The page's margins are in millimetres, while the layout may count in points of 1/72 inch. A
    // minimum of 12 points is 12 * 25.4 / 72 = 4.23 mm, so a margin of 3 mm grows to 4.23 and one
    // of 10 mm stays.
    const double toMm = printer.pageLayout().units() == QPageLayout::Millimeter ? 1.0 : 25.4 / 72.0;
    page.Margins = QMarginsF(std::max(page.Margins.left(), least.left() * toMm), std::max(page.Margins.top(), least.top() * toMm),
                             std::max(page.Margins.right(), least.right() * toMm),
                             std::max(page.Margins.bottom(), least.bottom() * toMm));
}

// Restores the active tab when a command that walks the tabs ends.
class TActiveTabKeeper {
public:
    // The tab is remembered by index, so no tab may be added or removed while a keeper lives.
    explicit TActiveTabKeeper(QTabWidget &tabs) : FTabs(tabs), FIndex(tabs.currentIndex()) {}
    ~TActiveTabKeeper() { FTabs.setCurrentIndex(FIndex); }
    TActiveTabKeeper(const TActiveTabKeeper &) = delete;
    TActiveTabKeeper &operator=(const TActiveTabKeeper &) = delete;

private:
    QTabWidget &FTabs;
    int FIndex;
};

} // namespace ReportFrameDetail

TReportFrame *ReportFrame()
{
    return ReportFrameDetail::TheFrame;
}

QString ReportExportFileName(const QString &name, const QString &title)
{
    // "Week.xls" and "Week" both become "Week.xlsx", while "Week.2" becomes "Week.2.xlsx", because
    // only the two spreadsheet endings count as an extension.
    QString file = name;
    if (file.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
        file += u'x';
    else if (!file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        file += QStringLiteral(".xlsx");
    if (title.isEmpty())
        return file;
    // The search for the dot starts after the last slash of either kind, so a dot in a folder name
    // is passed over: "C:/a.b/Week.xlsx" with the title "Sales" gives "C:/a.b/Week_Sales.xlsx".
    // Without a slash, lastIndexOf answers -1 and the search starts at 0.
    const qsizetype nameStart = std::max(file.lastIndexOf(u'/'), file.lastIndexOf(u'\\')) + 1;
    const qsizetype dot = file.indexOf(u'.', nameStart);
    file.insert(dot, u'_' + ReportFileNamePart(title));   // there is a dot: the extension's
    return file;
}

TReportFrame::TReportFrame(QWidget *owner) : TFormTallricDialog(owner), FArguments(CmdLine::ProgramArguments())
{
    setObjectName(QStringLiteral("ReportFrame"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto *tools = new QToolBar(Translate(QStringLiteral("Tools")), this);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The object name stays untranslated, so a button can be found by it in every language; only
    // the caption is translated.
    const auto button = [&](const char *name, const char *caption, auto slot) {
        QAction *action = tools->addAction(Translate(QLatin1String(caption)), this, slot);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    // Without an active tab the click does nothing, so the user is not asked for a file name when
    // there is nothing to write.
    button("ExportButton", "Export", [this] {
        if (GetActiveView())
            ExportToExcel(false, false);
    });
    tools->addSeparator();
    button("CollapseAllButton", "Collapse all", [this] { CollapseAll(); });
    button("CollapseOneButton", "Collapse one", [this] { CollapseOne(); });
    button("ExpandOneButton", "Expand one", [this] { ExpandOne(); });
    button("ExpandAllButton", "Expand all", [this] { ExpandAll(); });
    tools->addSeparator();
    button("PrintButton", "Print", [this] { PrintCollapsed(); });
    button("PreviewButton", "Preview", [this] { Preview(); });
    button("PageSetupButton", "Page setup", [this] { PageSetup(); });
    tools->addSeparator();
    button("ExitButton", "Exit", [this] { accept(); });

    FTabs = new QTabWidget(this);
    FTabs->setObjectName(QStringLiteral("cxReportGrid"));
    FTabs->setDocumentMode(true);
    FTabs->setTabPosition(QTabWidget::North);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools);
    layout->addWidget(FTabs, 1);
    resize(1000, 700);
    UpdateCaption();

    // FUnattended is read when a job runs, so SetUnattended also works after construction. A job
    // set through SetPrintJob does not touch FPrintDeclined, and then only an Exception ends the
    // print command early.
    FPrintJob = [this](TReport &report) {
        FPrintDeclined = !report.Print(this, FUnattended ? TPrintAsk::Unattended : TPrintAsk::Silent);
    };
    FFileOpener = [](const QString &fileName) { QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)); };
    FPageEditor = [](QWidget *parent, TGridPrintPage &page) { return EditGridPageSettings(parent, page); };
    ReportFrameDetail::TheFrame = this;
}

TReportFrame::~TReportFrame()
{
    // A newer window may have taken the entry over; destroying an older one must not clear it.
    if (ReportFrameDetail::TheFrame == this)
        ReportFrameDetail::TheFrame = nullptr;
}

int TReportFrame::Execute()
{
    setWindowState(windowState() | Qt::WindowMaximized);
    return exec();
}

void TReportFrame::UpdateCaption()
{
    QString caption = Translate(QStringLiteral("Report Preview"));
    if (FIncomplete)
        caption += QStringLiteral(" - ") + Translate(QStringLiteral("The report data are incomplete"));
    setWindowTitle(caption);
}

// ---- views ----

TReportGridView *TReportFrame::AddReportView(TBaseReport *report)
{
    // The view is made without a parent because addTab hands it to the tab widget, which deletes
    // it with the window. The report is only pointed to, so it must outlive the use of its tab.
    auto *view = new TReportGridView;
    const QString caption = report ? report->Title : QString();
    view->SetCaption(caption);
    FReports.insert(view, report);
    FTabs->addTab(view, caption);
    // The flag is read as the tab is added, so the report must know by then whether its data are
    // complete. Once set, it stays for the life of the window and marks the pages of every tab.
    if (report && report->DataIncomplete() && !FIncomplete) {
        FIncomplete = true;
        UpdateCaption();
    }
    return view;
}

TReportGridView *TReportFrame::AddReportView(TBaseReport *report, const QString &caption)
{
    TReportGridView *view = AddReportView(report);
    // Both places need the new text: the tab shows it to the user, and the view's own caption
    // becomes the title of the printed report.
    view->SetCaption(caption);
    FTabs->setTabText(FTabs->indexOf(view), caption);
    return view;
}

void TReportFrame::SetViewVisible(TReportGridView *view, bool visible)
{
    if (const int index = FTabs->indexOf(view); index >= 0)
        FTabs->setTabVisible(index, visible);
}

bool TReportFrame::ViewVisible(const TReportGridView *view) const
{
    const int index = FTabs->indexOf(const_cast<TReportGridView *>(view));
    // This asks whether the tab is hidden, not whether it is in front; a tab behind the current
    // one still counts as visible.
    return index >= 0 && FTabs->isTabVisible(index);
}

int TReportFrame::ViewCount() const
{
    return FTabs->count();
}

TReportGridView *TReportFrame::View(int index) const
{
    // The cast holds because AddReportView is the only place that adds tabs. An index out of range
    // gives null.
    return static_cast<TReportGridView *>(FTabs->widget(index));
}

TBaseReport *TReportFrame::ReportOfView(const TReportGridView *view) const
{
    return FReports.value(view, nullptr);
}

TReportGridView *TReportFrame::GetActiveView() const
{
    const int index = FTabs->currentIndex();
    // A hidden tab can still be the current one, for instance when all tabs are hidden, so the
    // index alone is not enough.
    return index >= 0 && FTabs->isTabVisible(index) ? View(index) : nullptr;
}

TBaseReport *TReportFrame::GetActiveReport() const
{
    return ReportOfView(GetActiveView());
}

void TReportFrame::SetActiveView(TReportGridView *view)
{
    if (const int index = FTabs->indexOf(view); index >= 0)
        FTabs->setCurrentIndex(index);
}

// ---- grouped rows ----

bool TReportFrame::ExpandView(TReportGridView *view, int toLevel)
{
    return view && view->ExpandToLevel(std::max(0, toLevel));
}

void TReportFrame::CollapseAll()
{
    OpenWholeView(false);
}

void TReportFrame::ExpandAll()
{
    OpenWholeView(true);
}

void TReportFrame::CollapseOne()
{
    StepExpandedLevel(-1);
}

void TReportFrame::ExpandOne()
{
    StepExpandedLevel(1);
}

void TReportFrame::OpenWholeView(bool expanded)
{
    TReportGridView *view = GetActiveView();
    if (!view)
        return;
    // Level 0 closes every group, and the view's number of group levels opens them all. The level
    // is stored even if the view did not change, so that the next single step counts from here.
    const int level = expanded ? view->GroupLevelCount() : 0;
    view->ExpandToLevel(level);
    if (TBaseReport *report = ReportOfView(view))
        report->SetExpandedLevel(level);
}

void TReportFrame::StepExpandedLevel(int step)
{
    TReportGridView *view = GetActiveView();
    TBaseReport *report = ReportOfView(view);
    // The current level is kept in the report, so a tab without one cannot be stepped, although it
    // can still be opened or closed as a whole.
    if (!report)
        return;
    const int level = report->ExpandedLevel() + step;
    // The check for a negative level is needed here because ExpandView would raise -1 to 0. The
    // new level is stored only if the view changed: with everything open at level 2, a step to 3
    // leaves 2 in place, and the next collapse goes straight to 1.
    if (level >= 0 && ExpandView(view, level))
        report->SetExpandedLevel(level);
}

// ---- printing ----

bool TReportFrame::LoadReportPageSettings(TBaseReport *report)
{
    QString text;
    // A handler takes precedence even when it leaves the text empty; the report's own settings are
    // then not consulted.
    if (OnLoadReportPageSettings)
        OnLoadReportPageSettings(text);
    else if (report)
        text = report->PrinterPage();
    const QString owner = report ? QStringLiteral("report %1 (%2)").arg(report->ID).arg(report->Title) : FTitle;
    if (!LoadGridPageSettings(text, FUserPage, owner))
        return false;
    // The report's orientation, where 1 is landscape, overrides the one in the settings text, also
    // when a handler supplied that text.
    if (report)
        FUserPage.Landscape = report->Orientation() == 1;
    return true;
}

void TReportFrame::SetupReportPage()
{
    TBaseReport *report = GetActiveReport();
    LoadReportPageSettings(report);   // false leaves the default page
    SetupDxPrinterPage(FUserPage);    // the footer's print moment, user and page numbers
    FUserPage.Header.Left = ReportFrameDetail::BrandingText();
    QString centre = FRange;
    // The filter belongs to the report's owner, not to the single report, so the active filter
    // line follows the owner's filter.
    const TBaseReport *owner = report ? report->ReportOwner() : nullptr;
    if (owner && owner->OwnedFilter() && owner->OwnedFilter()->GetActive())
        centre += u'\n' + Translate(QStringLiteral("Active filter"));
    if (FIncomplete)
        centre += u'\n' + Translate(QStringLiteral("The report data are incomplete"));
    FUserPage.Header.Centre = centre;
    FUserPage.Header.Right.clear();
    FUserPage.ReportTitle = FTitle;
    // The report line is put before the footer text that SetupDxPrinterPage has just made, so it
    // must come after that call. For the second of three tabs it reads "Report 2 from 3", in the
    // program's language, with the page's own footer text below.
    if (ReportCount >= 2)
        FUserPage.Footer.Right = Translate(QStringLiteral("Report")) + u' ' + QString::number(ReportIndex) + u' '
                               + Translate(QStringLiteral("from")) + u' ' + QString::number(ReportCount) + u'\n'
                               + FUserPage.Footer.Right;
    // Comes last because the printable area is worked out from the final paper size and
    // orientation.
    ReportFrameDetail::FitMarginsToPrinter(FUserPage);
}

void TReportFrame::Preview()
{
    TReportGridView *view = GetActiveView();
    if (!view)
        return;
    // Resets what an earlier print command left in the counters; otherwise a preview after
    // printing three tabs would carry a "Report 3 from 3" line.
    ReportCount = 1;
    ReportIndex = 1;
    SetupReportPage();
    try {
        TReport report;
        BuildGridViewReport(report, *view, FUserPage);
        report.SetTitle(view->Caption());
        report.ShowPreview(this);
    } catch (const Exception &error) {
        MessageBoxes::ReportFailure(error.Message());
    }
}

void TReportFrame::PrintCollapsed()
{
    PrintAll({});
}

void TReportFrame::PrintExpanded()
{
    PrintAll({.Expanded = true, .PagePerGroup = true});
}

void TReportFrame::PrintAll(const TGridViewPrintOptions &options)
{
    QList<TReportGridView *> views;
    for (int i = 0; i < ViewCount(); ++i)
        if (FTabs->isTabVisible(i))
            views << View(i);
    ReportFrameDetail::TActiveTabKeeper keeper(*FTabs);
    // The total must be known before the first page is prepared, since every footer prints it.
    ReportCount = int(views.size());
    ReportIndex = 0;   // each print command counts its reports from 1
    FPrintDeclined = false;
    for (TReportGridView *view : views) {
        // A refusal is noticed before the next tab starts: if the second of three tabs is
        // declined, the third is neither activated nor built.
        if (FPrintDeclined)
            break;
        ++ReportIndex;
        // SetupReportPage takes its settings from the active tab, so the tab must be switched
        // before the page is prepared.
        SetActiveView(view);
        SetupReportPage();
        try {
            TReport report;
            BuildGridViewReport(report, *view, FUserPage, options);
            report.SetTitle(view->Caption());
            FPrintJob(report);
        } catch (const Exception &error) {
            // A run from the command line has nobody to close a box: the log keeps the failure.
            if (FUnattended)
                Logger()->LogError(error.Message());
            else
                MessageBoxes::ReportFailure(error.Message());
            break;
        }
    }
}

void TReportFrame::PageSetup()
{
    TBaseReport *report = GetActiveReport();
    LoadReportPageSettings(report);
    // The editor works on a copy, so cancelling discards its changes. After OK only paper,
    // orientation and margins are taken over; whatever else the editor altered in the copy is
    // dropped.
    TGridPrintPage page = FUserPage;
    if (!FPageEditor(this, page))
        return;
    FUserPage.PaperSize = page.PaperSize;
    FUserPage.Landscape = page.Landscape;
    FUserPage.Margins = page.Margins;
    const QString text = GridPageSettingsText(FUserPage);
    if (OnSaveReportPageSettings)
        OnSaveReportPageSettings(text);
    else if (report)
        report->SavePrinterSetup(text, FUserPage.Landscape ? 1 : 0, 0);
}

// ---- export ----

bool TReportFrame::ExportToExcel(bool expanded, bool exportAll, const QString &exportName)
{
    // Cleared before the name is asked for, so a cancelled export leaves an empty list and not the
    // files of the previous one.
    FExportedFiles.clear();
    QString name = exportName;
    if (name.isEmpty()) {
        const TBaseReport *report = GetActiveReport();
        // When all tabs are exported the proposed name comes from the owner of the reports, if
        // there is one, since the name covers them all. Without an active report the dialog opens
        // with no proposal.
        const TBaseReport *namer = report && exportAll && report->ReportOwner() ? report->ReportOwner() : report;
        const QString proposed = namer ? ReportExportFileName(namer->DefaultExcelName()) : QString();
        name = FileDialogs::SaveFileName(this, FileDialogs::TFileKind::Spreadsheet, Translate(QStringLiteral("Export")), proposed,
                                         Translate(QStringLiteral("Excel file")) + QStringLiteral("(*.xlsx)"));
    }
    if (name.isEmpty())
        return false;
    QList<TReportGridView *> views;
    if (exportAll) {
        for (int i = 0; i < ViewCount(); ++i)
            if (FTabs->isTabVisible(i))
                views << View(i);
    } else if (TReportGridView *view = GetActiveView()) {
        views << view;
    }
    const bool show = !CmdLine::FindCmdLineSwitch(FArguments, QStringLiteral("NoShowInExcel"));
    ReportFrameDetail::TActiveTabKeeper keeper(*FTabs);
    for (TReportGridView *view : views) {
        SetActiveView(view);
        TBaseReport *report = ReportOfView(view);
        const QString title = report ? report->Title : view->Caption();
        // Only an export of all tabs puts the title into the name, to keep the tabs' files apart;
        // a single tab is written under the chosen name as it is.
        const QString file = ReportExportFileName(name, exportAll ? title : QString());
        // BeforeExportReport and AfterExportReport form a pair around the write. An Exception from
        // the write is caught between them, so the second call still happens before the function
        // returns false.
        if (report)
            report->BeforeExportReport(view);
        bool written = false;
        try {
            GridExport::Write(*view, file, TReportExportFormat::Xlsx, expanded, title);
            written = true;
        } catch (const Exception &error) {
            MessageBoxes::ReportFailure(error.Message());
        }
        // The report takes back what it changed for the export, also after a failure.
        if (report)
            report->AfterExportReport(view);
        if (!written)
            return false;
        // Only written files are listed. If a later tab fails, the files finished before it stay
        // in the list although the answer is false.
        FExportedFiles << file;
        if (show)
            FFileOpener(QFileInfo(file).absoluteFilePath());
    }
    // With no tab to export nothing was written, so the answer is false even though no error
    // occurred.
    return !views.isEmpty();
}
