/*
 * Keeps the two trace switches in atomics, which any thread may read during TRACE, and sends trace
 * text to the program log or to the standard error stream.
 */
#include "tickets/TicketTrace.h"

#include "foundation/logging.h"
#include "platform/os/CmdLine.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

std::atomic<bool> SysLogEnabled{false};
std::atomic<bool> SysLogToFile{false};

void InitTraceSwitches(const QStringList &arguments)
{
    SysLogToFile = CmdLine::FindCmdLineSwitch(arguments, QStringLiteral("DebugOutputToFile"));
    // Tracing to the file turns tracing on by itself, so "DebugOutputToFile" alone is enough.
    SysLogEnabled = SysLogToFile || CmdLine::FindCmdLineSwitch(arguments, QStringLiteral("DebugOutput"));
    if (SysLogToFile)
        Logger()->DebugMode = true;
    SetDebugEnvironmentVariables();
}

void SetDebugEnvironmentVariables()
{
    const auto flag = [](bool on) { return on ? "-1" : "0"; };
    ::setenv("SysLogEnabled", flag(SysLogEnabled), 1);
    ::setenv("SysLogToFile", flag(SysLogToFile), 1);
    // Otherwise the name is removed, so children do not inherit an old one.
    if (SysLogToFile)
        ::setenv("SysLogFileName", Logger()->GetFileName().toLocal8Bit().constData(), 1);
    else
        ::unsetenv("SysLogFileName");
}

void TRACE(const QString &AText)
{
    if (!SysLogEnabled)
        return;
    if (SysLogToFile) {
        Logger()->DebugLog(AText);
        return;
    }
    // The text is inserted last, so a "%1" inside it is kept.
    const QByteArray line = QStringLiteral("Tid=[%1] %2\n").arg(qint64(::gettid())).arg(AText).toLocal8Bit();
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
}
