#include "platform/report/ReportSettings.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

namespace ReportSettingsDetail {

struct TState {
    QMutex Lock;
    std::function<void(const QString &)> Logger;
    std::function<QString(const QString &)> Translator;
    ReportSettings::TFormatting Formatting;
    QString DefaultPrinter;
    ReportSettings::TQueryOpener QueryOpener;
};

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

void SetQueryOpener(TQueryOpener opener)
{
    State().QueryOpener = std::move(opener);
}

const TQueryOpener &QueryOpener()
{
    return State().QueryOpener;
}

} // namespace ReportSettings
