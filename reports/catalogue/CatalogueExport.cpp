/*
 * Carries a finished table or a prepared report to its destination: a table is written as .xlsx
 * and then opened, a report goes to the preview or the printer. Three function-local holders keep
 * replaceable callbacks for opening files, reading the arguments and sending reports; while one is
 * empty, the default route runs. The setters change them for the whole program, so the next export
 * or report sees the change.
 */
#include "reports/catalogue/CatalogueExport.h"

#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "platform/os/CmdLine.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"
#include "platform/ui/FileDialogs.h"

#include <QAction>
#include <QCursor>
#include <QDate>
#include <QMenu>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <cmath>

namespace CatalogueExport {

namespace {

std::function<void(const QString &)> &Opener()
{
    static std::function<void(const QString &)> opener;
    return opener;
}

std::function<QStringList()> &Arguments()
{
    static std::function<QStringList()> arguments;
    return arguments;
}

std::function<void(TReport &, bool)> &ReportOutput()
{
    static std::function<void(TReport &, bool)> hook;
    return hook;
}

} // namespace

QString ProposedName(const QString &prefix)
{
    return prefix + QDate::currentDate().toString(QStringLiteral("dd-MM-yy")) + QStringLiteral(".xlsx");
}

QString AskFileName(QWidget *parent, const QString &prefix)
{
    return FileDialogs::SaveFileName(parent, FileDialogs::TFileKind::Spreadsheet, Translate(QStringLiteral("Export")), ProposedName(prefix),
                                     Translate(QStringLiteral("Excel files")) + QStringLiteral(" (*.xlsx)"));
}

// Rounding comes first so that the text and the number in the cell agree: 0.125 becomes 12.5,
// rounds to 13 and gives 0.13 in both.
ReportExport::TCell AmountCell(int column, double value)
{
    const double rounded = std::round(value * 100.0) / 100.0;
    return {column, QString::asprintf("%.2f", rounded), rounded};
}

bool WriteAndShow(const ReportExport::TExportTable &table, const QString &fileName, const QString &title)
{
    try {
        ReportExport::WriteTable(table, fileName, TReportExportFormat::Xlsx, title);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
    const QStringList arguments = Arguments() ? Arguments()() : CmdLine::ProgramArguments();
    if (!CmdLine::FindCmdLineSwitch(arguments, QStringLiteral("NoShowInExcel"))) {
        const QString path = QFileInfo(fileName).absoluteFilePath();
        if (Opener())
            Opener()(path);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    // True means the file was written; whether the desktop managed to open it is not checked.
    return true;
}

bool SendReport(TReport &report, bool toPrinter, QWidget *parent)
{
    // A hook replaces the output entirely and counts as success; an exception it throws passes to
    // the caller, being outside the try block.
    if (ReportOutput()) {
        ReportOutput()(report, toPrinter);
        return true;
    }
    try {
        return report.PrintOrPreview(toPrinter, parent);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
}

void PopupBelow(QMenu *menu, QAction *command)
{
    QPoint at = QCursor::pos();
    // The first visible widget that carries the command and is not itself a menu gives the place,
    // its lower left corner; otherwise the mouse position stands.
    if (command)
        for (QObject *object : command->associatedObjects())
            if (auto *button = qobject_cast<QWidget *>(object); button && button->isVisible() && !qobject_cast<QMenu *>(button)) {
                at = button->mapToGlobal(QPoint(0, button->height()));
                break;
            }
    // popup() returns at once, so the menu must outlive this call.
    menu->popup(at);
}

void SetFileOpener(std::function<void(const QString &fileName)> opener)
{
    Opener() = std::move(opener);
}

void SetArguments(std::function<QStringList()> arguments)
{
    Arguments() = std::move(arguments);
}

} // namespace CatalogueExport

void CatalogueExport::SetReportOutputHook(std::function<void(TReport &report, bool toPrinter)> hook)
{
    ReportOutput() = std::move(hook);
}
