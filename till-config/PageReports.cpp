/*
 * Opens a report template with its data through openReport, then prints or previews it, turning an
 * exception from that last step into an error box.
 */
#include "till-config/PageReports.h"

#include "core/MessageBoxes.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"

void RunPageReport(QWidget *page, const QString &reportName, const QString &title, bool print,
                   const TOpenReportCallBack &callBack)
{
    TReport report;
    if (!openReport(reportName, title, report, callBack))
        return;
    try {
        report.PrintOrPreview(print, page);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    }
}
