#include "foundation/logging.h"

#include "foundation/DateTimeFormat.h"
#include "foundation/ModuleVersionInfoU.h"
#include "foundation/StringUtils.h"
#include "platform/db/DbLog.h"
#include "platform/os/CmdLine.h"
#include "platform/os/FileAppend.h"
#include "platform/os/SysEventLog.h"
#include "platform/script/ScriptLayer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace LoggingDetail {

// Serialises every write of every logger, and the two names.
QMutex &LoggerLock()
{
    static QMutex lock;
    return lock;
}

bool IsDebugKind(TLogType kind)
{
    return kind == ltDebug1 || kind == ltDebug2 || kind == ltDebug3;
}

} // namespace LoggingDetail

TLogger::TLogger(const QString &fileName)
    : FFileName(fileName), FCustomDateTimeFormat(DefaultDateTimeFormat())
{
}

TLogger::~TLogger() = default;

QString TLogger::DefaultDateTimeFormat()
{
    return u'[' + DefaultFormatSettings().ShortDateFormat + QStringLiteral(" hh:nn:ss,zzz] ");
}

QString TLogger::FormatLogInfo()
{
    return QStringLiteral("Pid=[%1],Tid=[%2]").arg(qint64(::getpid())).arg(qint64(::gettid()));
}

QString TLogger::GetFileName() const
{
    QMutexLocker lock(&LoggingDetail::LoggerLock());
    return FFileName;
}

void TLogger::SetFileName(const QString &fileName)
{
    QMutexLocker lock(&LoggingDetail::LoggerLock());
    FFileName = fileName;
}

bool TLogger::MoveTo(const QString &fileName)
{
    const QString current = GetFileName();
    if (QFileInfo(fileName).absoluteFilePath() == QFileInfo(current).absoluteFilePath())
        return true;
    // Only a file this user can append to takes the log over; otherwise it stays where it is.
    QFile target(fileName);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Append)) {
        Log(QStringLiteral("The program log can not be written to %1 (%2); it stays in %3").arg(fileName, target.errorString(), current),
            ltWarning);
        return false;
    }
    target.close();
    Log(QStringLiteral("The log of this run continues in %1").arg(fileName));
    SetFileName(fileName);
    WriteHeader();
    return true;
}

void TLogger::WriteHeader()
{
    const QString module = ModuleFileName();
    const TqModuleVersionInfo &version = DllVersion();
    Trace(QStringLiteral("Log started for %1 version: %2 build date: %3")
              .arg(module, version.VersionString, FormatDateTime(QStringLiteral("YYYY-MM-DD hh:nn:ss"), version.CreationDate)));
    Trace(QStringLiteral(" - command line: ") + CmdLine::LoggableCommandLine(CmdLine::ProgramArguments()));
}

QString TLogger::GetEventLogSourceGroupName() const
{
    QMutexLocker lock(&LoggingDetail::LoggerLock());
    return FEventLogSourceGroupName.isEmpty() ? QStringLiteral("Quarro") : FEventLogSourceGroupName;
}

void TLogger::SetEventLogSourceGroupName(const QString &name)
{
    QMutexLocker lock(&LoggingDetail::LoggerLock());
    FEventLogSourceGroupName = name;
}

QString TLogger::CustomDateTimeFormat() const
{
    QMutexLocker lock(&LoggingDetail::LoggerLock());
    return FCustomDateTimeFormat;
}

void TLogger::SetCustomDateTimeFormat(const QString &format)
{
    QMutexLocker lock(&LoggingDetail::LoggerLock());
    FCustomDateTimeFormat = format;
}

void TLogger::RegisterListener(ILogListener *listener)
{
    QMutexLocker lock(&FListLocker);
    if (listener && !FLogListeners.contains(listener))
        FLogListeners.append(listener);
}

void TLogger::UnregisterListener(ILogListener *listener)
{
    QMutexLocker lock(&FListLocker);
    FLogListeners.removeAll(listener);
}

QString TLogger::Log(const QString &text, TLogType kind)
{
    QString line = text;
    if (kind == ltWarning)
        line.prepend(QStringLiteral("WARNING: "));
    else if (kind == ltError)
        line.prepend(QStringLiteral("ERROR: "));
    if (UnattendedMode && (kind == ltWarning || kind == ltError))
        WriteToEventLog(line, kind == ltWarning ? 2 : 1);
    const QString written = WriteLine(line);
    if (!LoggingDetail::IsDebugKind(kind) || GuiDebugMode)
        Notify(written, kind);
    return written;
}

QString TLogger::WriteLine(const QString &text)
{
    QMutexLocker lock(&LoggingDetail::LoggerLock());
    if (!Enabled)
        return text;
    QString body = text;
    if (LogToOneLine) {
        body.remove(u'\n');
        body.remove(u'\r');
    }
    QString stamp;
    if (UseTime && !body.isEmpty()) {
        const QString &format = FCustomDateTimeFormat.isEmpty() ? DefaultDateTimeFormat() : FCustomDateTimeFormat;
        stamp = FormatDateTime(format, QDateTime::currentDateTime());
        // Continuation lines start under the text, not under the stamp.
        if (!stamp.isEmpty() && body.contains(u'\n'))
            body.replace(u'\n', u'\n' + QString(stamp.size(), u' '));
    }
    const QString line = stamp + body;
    if (NoFileLog)
        return line;
    if (!AppendToFile(FFileName, (line + u'\n').toUtf8()))
        return body;
    return line;
}

void TLogger::Notify(const QString &line, TLogType kind)
{
    QMutexLocker lock(&FListLocker);
    for (ILogListener *listener : std::as_const(FLogListeners))
        listener->OnLog(line, kind);
}

void TLogger::LogError(const QString &text)
{
    Log(FormatLogInfo() + u' ' + text, ltError);
}

void TLogger::Trace(const QString &text)
{
    Log(QStringLiteral("TRACE: ") + FormatLogInfo() + u' ' + text, ltTrace);
}

void TLogger::DebugLog(const QString &text, TLogType kind)
{
    if (DebugMode)
        Log(QStringLiteral("DEBUG: ") + FormatLogInfo() + u' ' + text, kind);
}

void TLogger::DebugLogError(const QString &text)
{
    DebugLog(text, ltError);
}

void TLogger::WriteToEventLog(const QString &text, int eventType)
{
    SysEventLog::ReportEvent(QFileInfo(ModuleFileName()).fileName(), eventType, text);
}

QString UserLogFolder()
{
    // A relative XDG_STATE_HOME is not valid and counts as unset.
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = QDir::isAbsolutePath(state) ? state : QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/tallric"));
}

QString LogFileNameFor(const QString &modulePath, bool runsAsLibrary)
{
    if (runsAsLibrary) {
        const QString fromEnvironment = qEnvironmentVariable("SysLogFileName");
        if (!fromEnvironment.isEmpty())
            return fromEnvironment;
    }
    return UserLogFolder() + u'/' + ChangeFileExt(QFileInfo(modulePath).fileName(), QStringLiteral(".log"));
}

QString LogFileNameIn(const QString &folder)
{
    return QDir(folder).filePath(ChangeFileExt(QFileInfo(ModuleFileName()).fileName(), QStringLiteral(".log")));
}

bool TraceMode()
{
    static const bool traceMode = !CmdLine::FindCmdLineSwitch(CmdLine::ProgramArguments(), QStringLiteral("notrace"));
    return traceMode;
}

TLogger *Logger()
{
    static TLogger *const logger = [] {
        const QString fileName = LogFileNameFor(ModuleFileName(), false);
        // The user's state folder may not exist yet; it is the user's alone.
        const QString folder = QFileInfo(fileName).absolutePath();
        if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto *created = new TLogger(fileName);
        created->WriteHeader();
        // What the table layer finds wrong with shared files (a damaged index it rebuilt) goes here too.
        SetDbLogSink([created](const QString &text) { created->Log(text, ltError); });
        // And what report scripts of the installation fail with.
        ScriptLayer::SetLogSink([created](const QString &text) { created->Log(text, ltError); });
        return created;
    }();
    return logger;
}
