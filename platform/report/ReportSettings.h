#pragma once
#include "platform/os/Exception.h"
#include "platform/script/ValueFormat.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

class IReportDataSet;
class QWidget;
struct TReportQuery;

// A report that cannot be read, prepared or written. The message reads
// "Can not <action> <file>. Reason: <why>".
class EReportError : public Exception {
public:
    using Exception::Exception;
};

// What the program tells the report layer once at start: where warnings go, how texts are
// translated and values formatted, which printer is the program's, how a template's own queries
// reach the databases. Every hook has a working default, so the layer runs without them.
namespace ReportSettings {

// Warnings of the layer (objects left out, pictures not found); default: qWarning.
void SetLogger(std::function<void(const QString &)> logger);
void Log(const QString &text);

// The preview's own texts pass through this; default: unchanged.
void SetTranslator(std::function<QString(const QString &)> translator);
QString Tr(const char *text);

// How dates, times and numbers are written when a template gives no format.
using TFormatting = ValueFormat::TFormatSettings;
void SetFormatting(const TFormatting &formatting);
const TFormatting &Formatting();

// The printer reports print to unless the user picks another; empty: the system's default.
void SetDefaultPrinter(const QString &printerName);
QString DefaultPrinter();
// The printers installed on this machine; default: the print system's list.
void SetInstalledPrinters(std::function<QStringList()> printers);
QStringList InstalledPrinters();

// The layer's own questions (Yes and No; true for Yes) and failures, asked over `parent`; default:
// message boxes. The program routes them through its own boxes, which tests and unattended runs
// answer.
void SetQuestion(std::function<bool(QWidget *parent, const QString &text)> question);
bool Ask(QWidget *parent, const QString &text);
void SetErrorBox(std::function<void(QWidget *parent, const QString &text)> box);
void ShowError(QWidget *parent, const QString &text);

// Runs a template's own query (a SELECT on a database of the installation) with its parameters
// bound by name; raises EReportError or the database layer's error. Without an opener a
// template's queries give empty data sets.
using TQueryOpener = std::function<std::shared_ptr<IReportDataSet>(const TReportQuery &query, const QVariantMap &params)>;
void SetQueryOpener(TQueryOpener opener);
const TQueryOpener &QueryOpener();

} // namespace ReportSettings
