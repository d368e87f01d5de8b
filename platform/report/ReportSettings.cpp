/*
 * Holds the report layer's process-wide hooks and settings in one shared state. Setters replace an
 * entry, and the matching calls use the hook or fall back on a Qt default when it is empty.
 * Logger, translator and printer entries are guarded by a mutex and copied out before use; the
 * formatting, the boxes and the query opener are accessed without it.
 */
#include "platform/report/ReportSettings.h"

#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QPrinterInfo>
#include <QtGlobal>

namespace ReportSettingsDetail {

struct TState {
    QMutex Lock;
    std::function<void(const QString &)> Logger;
    std::function<QString(const QString &)> Translator;
    ReportSettings::TFormatting Formatting;
    QString DefaultPrinter;
    std::function<QStringList()> InstalledPrinters;
    std::function<bool(QWidget *, const QString &)> Question;
    std::function<void(QWidget *, const QString &)> ErrorBox;
    ReportSettings::TQueryOpener QueryOpener;
};

// Built on the first call, so a hook can be set even while other static objects are still being
// constructed.
TState &State()
{
    static TState state;
    return state;
}

} // namespace ReportSettingsDetail

namespace ReportSettings {

using ReportSettingsDetail::State;

void SetLogger(std::function<void(const QString &)> logger)
{
    QMutexLocker locker(&State().Lock);
    State().Logger = std::move(logger);
}

void Log(const QString &text)
{
    // The logger is copied under the lock and called after its release. QMutex is not recursive,
    // so a logger that itself calls Log or SetLogger would otherwise block forever.
    std::function<void(const QString &)> logger;
    {
        QMutexLocker locker(&State().Lock);
        logger = State().Logger;
    }
    if (logger)
        logger(text);
    else
        qWarning("%s", qPrintable(text));
}

void SetTranslator(std::function<QString(const QString &)> translator)
{
    QMutexLocker locker(&State().Lock);
    State().Translator = std::move(translator);
}

// Takes UTF-8. As in Log, the hook runs outside the lock.
QString Tr(const char *text)
{
    const QString source = QString::fromUtf8(text);
    std::function<QString(const QString &)> translator;
    {
        QMutexLocker locker(&State().Lock);
        translator = State().Translator;
    }
    return translator ? translator(source) : source;
}

void SetFormatting(const TFormatting &formatting)
{
    State().Formatting = formatting;
}

// Hands out the shared object itself, so a later SetFormatting changes what a holder of the
// reference sees.
const TFormatting &Formatting()
{
    return State().Formatting;
}

void SetDefaultPrinter(const QString &printerName)
{
    QMutexLocker locker(&State().Lock);
    State().DefaultPrinter = printerName;
}

QString DefaultPrinter()
{
    QMutexLocker locker(&State().Lock);
    return State().DefaultPrinter;
}

void SetInstalledPrinters(std::function<QStringList()> printers)
{
    QMutexLocker locker(&State().Lock);
    State().InstalledPrinters = std::move(printers);
}

// The hook is asked anew on each call; no list is kept here.
QStringList InstalledPrinters()
{
    std::function<QStringList()> printers;
    {
        QMutexLocker locker(&State().Lock);
        printers = State().InstalledPrinters;
    }
    return printers ? printers() : QPrinterInfo::availablePrinterNames();
}

void SetQuestion(std::function<bool(QWidget *, const QString &)> question)
{
    State().Question = std::move(question);
}

bool Ask(QWidget *parent, const QString &text)
{
    if (const auto &question = State().Question)
        return question(parent, text);
    // Yes is the default button, and closing the box without an answer counts as No.
    return QMessageBox::question(parent, Tr("Print"), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

void SetErrorBox(std::function<void(QWidget *, const QString &)> box)
{
    State().ErrorBox = std::move(box);
}

void ShowError(QWidget *parent, const QString &text)
{
    if (const auto &box = State().ErrorBox)
        box(parent, text);
    else
        QMessageBox::critical(parent, QStringLiteral("Tallric"), text);
}

void SetQueryOpener(TQueryOpener opener)
{
    State().QueryOpener = std::move(opener);
}

// May be an empty function, which throws when called, so test it first.
const TQueryOpener &QueryOpener()
{
    return State().QueryOpener;
}

} // namespace ReportSettings
