#include "platform/db/Session.h"

#include "platform/db/DbError.h"
#include "platform/os/WinPath.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace SessionDetail {

QMutex &SessionsLock()
{
    static QMutex lock;
    return lock;
}

QList<TSession *> &Sessions()
{
    static QList<TSession *> sessions;
    return sessions;
}

bool LooksLikePath(const QString &text)
{
    return WinPath::IsAbsolute(text) || text.contains(u'/') || text.contains(u'\\') || text.startsWith(u'.');
}

} // namespace SessionDetail

TSession::TSession(const QString &name) : FName(name)
{
    QMutexLocker locker(&SessionDetail::SessionsLock());
    for (TSession *other : SessionDetail::Sessions())
        if (other->FName.compare(name, Qt::CaseInsensitive) == 0)
            throw EDBEngineError(TDbErrorCode::General, QStringLiteral("A session named \"%1\" already exists.").arg(name));
    SessionDetail::Sessions().append(this);
}

TSession::~TSession()
{
    for (TDatabase *database : FDatabases)
        database->FConnected = false;
    QMutexLocker locker(&SessionDetail::SessionsLock());
    SessionDetail::Sessions().removeAll(this);
}

TSession &TSession::Default()
{
    static TSession session(QStringLiteral("Default"));
    return session;
}

TSession *TSession::Find(const QString &name)
{
    QMutexLocker locker(&SessionDetail::SessionsLock());
    for (TSession *session : SessionDetail::Sessions())
        if (session->FName.compare(name, Qt::CaseInsensitive) == 0)
            return session;
    return nullptr;
}

QStringList TSession::AllDatabaseFolders()
{
    QMutexLocker locker(&SessionDetail::SessionsLock());
    QStringList folders;
    for (TSession *session : SessionDetail::Sessions())
        for (TDatabase *database : session->FDatabases)
            if (database->Connected() && !database->Directory().isEmpty())
                folders << database->Directory();
    return folders;
}

TDatabase *TSession::FindDatabase(const QString &name) const
{
    for (TDatabase *database : FDatabases)
        if (database->DatabaseName().compare(name, Qt::CaseInsensitive) == 0)
            return database;
    return nullptr;
}

QStringList TSession::DatabaseNames() const
{
    QStringList names;
    for (TDatabase *database : FDatabases)
        names << database->DatabaseName();
    return names;
}

QString TSession::FolderOf(const QString &databaseNameOrPath) const
{
    const QString name = databaseNameOrPath.trimmed();
    if (name.isEmpty())
        return QDir::currentPath();
    if (TDatabase *database = FindDatabase(name))
        return database->Directory();
    if (SessionDetail::LooksLikePath(name))
        return WinPath::ToLocal(name);
    throw EDBEngineError(TDbErrorCode::TableNotFound, QStringLiteral("Unknown database: %1.").arg(name));
}

void TSession::AddDatabase(TDatabase *database)
{
    FDatabases.append(database);
}

void TSession::RemoveDatabase(TDatabase *database)
{
    FDatabases.removeAll(database);
}

TDatabase::TDatabase(TSession *session) : FSession(session ? session : &TSession::Default())
{
}

TDatabase::~TDatabase()
{
    Close();
}

void TDatabase::SetDatabaseName(const QString &name)
{
    if (FConnected)
        throw EDBEngineError(TDbErrorCode::General, QStringLiteral("Can not rename an open database."));
    FName = name.trimmed();
}

void TDatabase::SetDriverName(const QString &driver)
{
    if (driver.compare(QLatin1String("STANDARD"), Qt::CaseInsensitive) != 0)
        throw EDBEngineError(TDbErrorCode::Unsupported, QStringLiteral("The database driver \"%1\" is not available.").arg(driver));
    FDriver = QStringLiteral("STANDARD");
}

void TDatabase::SetParam(const QString &name, const QString &value)
{
    FParams.insert(name.toUpper(), value);
}

QString TDatabase::Param(const QString &name) const
{
    return FParams.value(name.toUpper());
}

void TDatabase::Open()
{
    if (FConnected)
        return;
    if (FName.isEmpty())
        throw EDBEngineError(TDbErrorCode::General, QStringLiteral("A database needs a name."));
    if (FSession->FindDatabase(FName))
        throw EDBEngineError(TDbErrorCode::General, QStringLiteral("A database named %1 is already open.").arg(FName));
    const QString path = Param(QStringLiteral("PATH"));
    if (path.trimmed().isEmpty())
        throw EDBEngineError(TDbErrorCode::TableNotFound, QStringLiteral("Database %1 has no folder (PATH).").arg(FName));
    const QString folder = WinPath::ToLocal(path);
    if (!QFileInfo(folder).isDir())
        throw EDBEngineError(TDbErrorCode::TableNotFound,
                             QStringLiteral("The folder \"%1\" of database %2 does not exist.").arg(path, FName));
    FDirectory = folder;
    FSession->AddDatabase(this);
    FConnected = true;
}

void TDatabase::Close()
{
    if (!FConnected)
        return;
    FSession->RemoveDatabase(this);
    FConnected = false;
}
