#include "foundation/ProgramLog.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(TallricProgramLog, "tallric")

namespace ProgramLog {

void Warning(const QString &text)
{
    qCWarning(TallricProgramLog).noquote() << text;
}

void Error(const QString &text)
{
    qCCritical(TallricProgramLog).noquote() << text;
}

} // namespace ProgramLog
