#include "purchasing/deliveries/PrintGrid.h"

#include "core/DataHelpers.h"
#include "core/MessageBoxes.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"

#include <QTreeView>

TGridPrintPage TPrintGridModule::DefaultPrintStyle(const QString &Title)
{
    TGridPrintPage page;
    SetupDxPrinterPage(page);
    page.Header = {};   // the footer alone carries the standard texts
    page.ReportTitle = Title;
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
