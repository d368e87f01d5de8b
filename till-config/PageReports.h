#pragma once
#include "core/ReportOpener.h"

class QWidget;

// Loads a report template of the forms folder, lets the page give it its data and shows it in
// the preview or prints it; a missing or damaged template is reported by openReport.
void RunPageReport(QWidget *page, const QString &reportName, const QString &title, bool print,
                   const TOpenReportCallBack &callBack);
