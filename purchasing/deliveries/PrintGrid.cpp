/*
 * Prints a grid through a report preview and exports a grid model to an Excel file. For printing,
 * the module prepares the page, builds the report on it and shows it. The two free functions show
 * an Exception as a message instead of passing it on, so their callers do not learn of the
 * failure.
 */
#include "purchasing/deliveries/PrintGrid.h"

#include "core/DataHelpers.h"
#include "core/MessageBoxes.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/GridWaitCursor.h"
#include "foundation/LanguageManager.h"

#include <QDesktopServices>
#include <QUrl>

#include <QTreeView>

TGridPrintPage TPrintGridModule::DefaultPrintStyle(const QString &Title)
{
    TGridPrintPage page;
    // Comes first, as the lines below replace some of the settings it makes.
    SetupDxPrinterPage(page);
    page.Header = {};   // the footer alone carries the standard texts
    page.ReportTitle = Title;
    // A4 given upright; the turn is left to Landscape.
    page.PaperSize = {210, 297};
    page.Landscape = true;
    return page;
}

void TPrintGridModule::BuildReport(TReport &report, const QTreeView &grid, const QString &Title)
{
    BuildShownGridReport(report, grid, DefaultPrintStyle(Title));
    report.SetTitle(Title);
}

void TPrintGridModule::Print(const QTreeView &grid, const QString &Title, QWidget *parent)
{
    TReport report;
    BuildReport(report, grid, Title);
    report.ShowPreview(parent);
}

void PrintGrid(const QTreeView &grid, const QString &Title, QWidget *parent)
{
    try {
        TPrintGridModule module;
        module.Print(grid, Title, parent);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("print %1").arg(Title), error.Message()), MessageBoxes::OkButton);
    }
}

void ExportGridToExcel(const QAbstractItemModel &model, const QString &Title, const QString &fileName, const QString &caption,
                       QWidget *parent)
{
    const QString chosen = FileDialogs::SaveFileName(parent, FileDialogs::TFileKind::Spreadsheet, caption, fileName,
                                                     Translate(QStringLiteral("Excel file")) + QStringLiteral("(*.xlsx)"));
    if (chosen.isEmpty())
        return;
    // "stock" becomes "stock.xlsx", while "Stock.XLSX" stays as typed.
    const QString target = chosen.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".xlsx");
    try {
        // Lives inside the try, so the wait cursor has ended before an error message appears.
        TGridWaitCursor busy;
        ExportGrid(model, target, TReportExportFormat::Xlsx, Title);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        // Leaves here so that only a finished export is opened.
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}
