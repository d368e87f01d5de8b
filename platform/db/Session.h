#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class TDatabase;

// A database session: the databases (names bound to folders) its tables find by name, and the
// settings its tables share. A thread that opens tables uses a session of its own; the tables of
// one session are used by one thread.
class TSession {
public:
    explicit TSession(const QString &name);
    ~TSession();
    TSession(const TSession &) = delete;
    TSession &operator=(const TSession &) = delete;

    // The session of the main thread ("Default").
    static TSession &Default();
    // The session of that name (without regard to case), or nullptr.
    static TSession *Find(const QString &name);
    // The folders of the connected databases of every session.
    static QStringList AllDatabaseFolders();

    const QString &SessionName() const { return FName; }
    // The open database of that name (without regard to case), or nullptr.
    TDatabase *FindDatabase(const QString &name) const;
    QStringList DatabaseNames() const;
    // The local folder of a database name, or of a folder path given in its place ("C:\Data",
    // "\\server\share\data", "/srv/data"); an empty name is the current folder. Throws
    // EDBEngineError (TableNotFound) for a name that is neither.
    QString FolderOf(const QString &databaseNameOrPath) const;

    // How long an append waits for the table lock that another program holds.
    int LockWaitMs() const { return FLockWaitMs; }
    void SetLockWaitMs(int milliseconds) { FLockWaitMs = milliseconds; }

private:
    friend class TDatabase;
    void AddDatabase(TDatabase *database);
    void RemoveDatabase(TDatabase *database);

    QString FName;
    QList<TDatabase *> FDatabases;
    int FLockWaitMs = 5000;
};

// A database: a name such as "DRAVIK" bound to a folder (the "PATH" parameter, a Windows or local
// path), found by tables of its session through their DatabaseName.
class TDatabase {
public:
    explicit TDatabase(TSession *session = nullptr);
    ~TDatabase();
    TDatabase(const TDatabase &) = delete;
    TDatabase &operator=(const TDatabase &) = delete;

    void SetDatabaseName(const QString &name);
    const QString &DatabaseName() const { return FName; }
    // Only the driver "STANDARD" (local dBASE and Paradox tables) exists.
    void SetDriverName(const QString &driver);
    const QString &DriverName() const { return FDriver; }
    // Parameters; "PATH" is the folder.
    void SetParam(const QString &name, const QString &value);
    QString Param(const QString &name) const;

    // Registers the name with the session; throws EDBEngineError when the name is taken, no PATH
    // is set or the folder does not exist.
    void Open();
    void Close();
    bool Connected() const { return FConnected; }
    // The local folder (after translating a Windows path).
    const QString &Directory() const { return FDirectory; }
    TSession &Session() const { return *FSession; }

private:
    friend class TSession;
    TSession *FSession;
    QString FName;
    QString FDriver = QStringLiteral("STANDARD");
    QMap<QString, QString> FParams;
    QString FDirectory;
    bool FConnected = false;
};
