#include "platform/db/DbError.h"

namespace DbErrorDetail {

QString WithFile(const QString &message, const QString &file)
{
    if (file.isEmpty())
        return message;
    return message + QStringLiteral("\nTable: ") + file;
}

} // namespace DbErrorDetail

EDBEngineError::EDBEngineError(TDbErrorCode code, const QString &message, const QString &file)
    : EDatabaseError(DbErrorDetail::WithFile(message, file)), FCode(code), FFile(file)
{
}

EDBEngineError EDBEngineError::ForRecord(qint64 recNo) const
{
    QString message = Message();
    const QString fileLine = DbErrorDetail::WithFile(QString(), FFile);
    if (message.endsWith(fileLine))
        message.chop(fileLine.size());
    const bool stop = message.endsWith(u'.');
    if (stop)
        message.chop(1);
    message += QStringLiteral(" (record %1)").arg(recNo);
    if (stop)
        message += u'.';
    return EDBEngineError(FCode, message, FFile);
}
