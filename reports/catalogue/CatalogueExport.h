#pragma once
#include "platform/report/ReportExport.h"

#include <QString>
#include <functional>

class QAction;
class QMenu;
class QWidget;
class TReport;

// The outputs of the payments-per-client and ticket-statistics pages: the spreadsheet export (a
// proposed file name, the written file, opened on the desktop unless the program was started with
// "NoShowInExcel"), the preview or printer, and the Print button's menu.
namespace CatalogueExport {

// `prefix`, today's date "dd-MM-yy" and ".xlsx".
QString ProposedName(const QString &prefix);
// The save dialog over the proposed name; empty on Cancel.
QString AskFileName(QWidget *parent, const QString &prefix);
// A money value or a rate of the export: the number rounded to two decimals, shown with two.
ReportExport::TCell AmountCell(int column, double value);
// Writes the table as .xlsx and opens it; false (the failure shown) when it could not be written.
bool WriteAndShow(const ReportExport::TExportTable &table, const QString &fileName, const QString &title);

// Shows a prepared report in the preview or sends it to the printer (an error shown); false when
// nothing went out.
bool SendReport(TReport &report, bool toPrinter, QWidget *parent);

// Pops `menu` up below the tool button of `command`, or at the mouse when it has none.
void PopupBelow(QMenu *menu, QAction *command);

// Tests: what opens a written file (default: the desktop), and the command line read for
// "NoShowInExcel" (default: the program's own).
void SetFileOpener(std::function<void(const QString &fileName)> opener);
void SetArguments(std::function<QStringList()> arguments);
// Where prepared reports go instead of the preview or the printer; none: there.
void SetReportOutputHook(std::function<void(TReport &report, bool toPrinter)> hook);

} // namespace CatalogueExport
