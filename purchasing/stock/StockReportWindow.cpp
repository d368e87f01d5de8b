/*
 * Gives the stock reports their common window: a text-only tool bar over one grid, with export,
 * preview and print working on whatever that grid holds. A derived report passes its data source
 * to ShowSource and may change the printed page in AdjustPage. ExportTo and BuildPrint do the work
 * without a dialog and let failures through, while ExportToExcel and PrintReport add the file
 * choice and turn a failure into a message. ShowStockReport fills a report first and opens the
 * window only when there is something to show.
 */
#include "purchasing/stock/StockReportWindow.h"

#include "core/DataHelpers.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/qDataSources.h"
#include "platform/report/GridExport.h"
#include "platform/report/GridPrint.h"
#include "platform/report/Report.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/GridView.h"
#include "purchasing/deliveries/PrintGrid.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace {
QString StockReportTr(const char *text) { return Translate(QString::fromLatin1(text)); }
} // namespace

TStockReportWindow::TStockReportWindow(const QString &objectName, const QString &caption, const QString &printTitle,
                                       const QString &exportName, QWidget *parent)
    : TFormTallricDialog(parent), FCaption(caption), FPrintTitle(printTitle), FExportName(exportName)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(1000, 600);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *tools = new QToolBar(StockReportTr("Tools"), this);
    tools->setObjectName(QStringLiteral("Tools"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(tools->addAction(StockReportTr("Export")), &QAction::triggered, this, [this] { ExportToExcel(); });
    connect(tools->addAction(StockReportTr("Preview")), &QAction::triggered, this, [this] { PrintReport(false); });
    connect(tools->addAction(StockReportTr("Print")), &QAction::triggered, this, [this] { PrintReport(true); });
    auto *spacer = new QWidget(tools);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tools->addWidget(spacer);
    connect(tools->addAction(StockReportTr("Exit")), &QAction::triggered, this, &QDialog::reject);
    layout->addWidget(tools);
    FGrid = new TGridView(this);
    FGrid->setObjectName(objectName + QStringLiteral("Grid"));
    layout->addWidget(FGrid);
}

TStockReportWindow::~TStockReportWindow()
{
    // The grid is a child widget and lives on until the QWidget destructor runs, so it gives up
    // its source model here first.
    FGrid->SetSourceModel(nullptr);
}

void TStockReportWindow::ShowSource(TqDataSource &source, const std::vector<TReportColumn> &columns, const QString &layoutKey)
{
    source.SetNativeCompare(false);
    std::vector<TqColumn> list;
    for (const TReportColumn &column : columns)
        list.push_back({.Tag = column.Tag, .Caption = StockReportTr(column.Caption), .Kind = column.Kind});
    source.SetColumns(std::move(list));
    FGrid->SetSourceModel(&source);
    // The grid's columns exist once the source is attached, and column i of the grid is entry i of
    // `columns`, so the widths have to be set after SetSourceModel and in the same order.
    for (size_t i = 0; i < columns.size(); ++i)
        FGrid->SetColumnWidth(int(i), columns[i].Width);
    FGrid->TreeView()->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->TreeView()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Comes after the columns and widths are set, so the widths from `columns` are the starting
    // point of the kept layout.
    KeepViewLayout(*FGrid, layoutKey);
}

void TStockReportWindow::ExportTo(const QString &fileName) const
{
    GridExport::Write(*FGrid, fileName, TReportExportFormat::Xlsx, false, FCaption);
}

void TStockReportWindow::BuildPrint(TReport &report) const
{
    TGridPrintPage page = TPrintGridModule::DefaultPrintStyle(FPrintTitle);
    // An override has to act between the default style and the building of the report; a margin
    // changed later would miss the pages.
    AdjustPage(page);
    BuildShownGridReport(report, *FGrid->TreeView(), page);
    report.SetTitle(FPrintTitle);
}

void TStockReportWindow::ExportToExcel()
{
    const QString chosen = FileDialogs::SaveFileName(this, FileDialogs::TFileKind::Spreadsheet, StockReportTr("Export"), FExportName,
                                                     StockReportTr("Excel file") + QStringLiteral("(*.xlsx)"));
    if (chosen.isEmpty())
        return;
    // A name typed without the extension gets it: "Rest" becomes "Rest.xlsx", while "Rest.XLSX"
    // stays as it is.
    const QString fileName = chosen.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".xlsx");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ExportTo(fileName);
    } catch (const Exception &error) {
        // The cursor goes back before the message box opens, so the user does not answer it under
        // the wait cursor. The return then keeps a file that failed to write from being opened.
        QApplication::restoreOverrideCursor();
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return;
    }
    QApplication::restoreOverrideCursor();
    QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

// Preview and print build the same report and differ just in the last call, so what is previewed
// is what gets printed. A failure in building or in output ends in the same message, which names
// the print title.
void TStockReportWindow::PrintReport(bool toPrinter)
{
    try {
        TReport report;
        BuildPrint(report);
        if (toPrinter)
            report.Print(this);
        else
            report.ShowPreview(this);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("print %1").arg(FPrintTitle), error.Message()), MessageBoxes::OkButton);
    }
}

void ShowStockReport(TStockReportWindow &form, const std::function<bool()> &create)
{
    bool shown = false;
    try {
        // Override cursors stack, so each way out of the try block has to pop exactly one: the
        // line after `create` on success, the handler on failure. Both happen before a message or
        // the modal window appears.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        shown = create();
        QApplication::restoreOverrideCursor();
    } catch (const Exception &error) {
        QApplication::restoreOverrideCursor();
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return;
    }
    if (!shown) {
        QApplication::beep();
        return;
    }
    form.exec();
}
