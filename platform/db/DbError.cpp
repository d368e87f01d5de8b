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
