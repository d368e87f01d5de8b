#pragma once
#include <QString>
#include <functional>

class TReport;

// Called after the program's version variables are set and before the report is prepared: the
// page gives the report its data sets and variables here (what it needs from the page, it
// captures).
using TOpenReportCallBack = std::function<void(const QString &ReportName, TReport &Report)>;

// Loads the report template `ReportName` into `Report`, gives it the version variables
// "ProductName", "ProductVersion" and "LegalCopyright" (as values), runs the callback and
// prepares the report; a title, when given, becomes the report's title in the preview.
// `ReportName` is a file as given ("/srv/forms/Invoice.fr3", a Windows path), else a template of
// the forms folder ("Invoice" or "Invoice.fr3"). A name not found shows
// "<forms folder><name>.fr3 not found", a damaged template "Can not open report <file>. Reason: ..."
// (also logged); either way nothing is prepared and the answer is false.
bool openReport(const QString &ReportName, TReport &Report, const TOpenReportCallBack &CallBack = {});
bool openReport(const QString &ReportName, const QString &ReportTitle, TReport &Report, const TOpenReportCallBack &CallBack = {});

// The file openReport loads for a name: the name as given when that is a file, else the template
// of that name in `FormsPath` (".fr3" added unless the name has it; a name with a folder in it is
// no template name). Empty when there is none.
QString ReportFileName(const QString &ReportName, const QString &FormsPath);
