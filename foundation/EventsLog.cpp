#include "foundation/EventsLog.h"

#include "foundation/ModuleVersionInfoU.h"
#include "foundation/StringUtils.h"
#include "platform/db/CodePage.h"
#include "platform/os/FileAppend.h"

#include <QDateTime>

namespace EventsLogDetail {

// The text in Windows-1252, as the programs that read the event file expect it; a character the
// code page has no code for becomes "?".
QByteArray Windows1252Text(const QString &text)
{
    const TCodePage &codePage = TCodePage::Windows1252();
    QByteArray bytes;
    if (codePage.Encode(text, bytes))
        return bytes;
    bytes.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype width = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const qsizetype kept = bytes.size();
        if (!codePage.Encode(QStringView(text).mid(i, width), bytes)) {
            bytes.truncate(kept);
            bytes += '?';
        }
        i += width - 1;
    }
    return bytes;
}

} // namespace EventsLogDetail

TEventLog::TEventLog() : FFileName(ChangeFileExt(ModuleFileName(), QStringLiteral(".elg")))
{
}

TEventLog::TEventLog(const QString &fileName) : FFileName(fileName)
{
}

QByteArray TEventLog::Entry(const QString &message, int eventType, const QDateTime &when) const
{
    QString entry = FormatDateTime(QStringLiteral("c"), when, FormatSettings);
    switch (eventType) {
    case 0: entry += QStringLiteral(" -  Success event"); break;
    case 1: entry += QStringLiteral(" - Error event"); break;
    case 2: entry += QStringLiteral(" - Warning event"); break;
    case 4: entry += QStringLiteral(" - Information event"); break;
    case 8: entry += QStringLiteral(" - Success audit event"); break;
    case 16: entry += QStringLiteral(" - Failure audit event"); break;
    default: break;
    }
    entry += QStringLiteral("\r\n") + message + QStringLiteral("\r\n\r\n");
    return EventsLogDetail::Windows1252Text(entry);
}

bool TEventLog::WriteLog(const QString &message, int eventType)
{
    return WriteLog(message, eventType, QDateTime::currentDateTime());
}

bool TEventLog::WriteLog(const QString &message, int eventType, const QDateTime &when)
{
    return AppendToFile(FFileName, Entry(message, eventType, when));
}

TEventLog &EventLog()
{
    static TEventLog eventLog;
    return eventLog;
}
