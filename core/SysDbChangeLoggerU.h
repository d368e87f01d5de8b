#pragma once
#include "platform/db/WriteObserver.h"
#include "platform/os/Exception.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

class TField;
class TKeyGen;
class TSession;
class TSysDbChangeLogger;
class TTable;

// The change logger's own failures (a second logger, an open that failed).
class ESysDbChangeLoggerException : public Exception {
public:
    using Exception::Exception;
};

// A written table file as the logger compares it: the real folder (links and "..", resolved) and
// the file name in upper case.
struct TLoggedTablePath {
    QString Folder;
    QString Name;
    // `path` as the table layer names it; a path that does not exist keeps its cleaned folder.
    static TLoggedTablePath Resolve(const QString &path);
};

class TFollowedTable;

// A table file whose writes the logger has matched to a followed table.
class THookedTable {
public:
    virtual ~THookedTable() = default;
    // Binds the entry to its followed table; false when the file must not be followed after all.
    virtual bool OnOpenTable(const TFollowedTable &followedTable, const TLoggedTablePath &file);
    const TFollowedTable *FollowedTable = nullptr;
};

// A numbered member of a family of tables ("SALE_12.DBF" of "SALE_*.DBF").
class TWildcardHookedTable : public THookedTable {
public:
    // The number between the family's prefix and the extension must be a whole number.
    bool OnOpenTable(const TFollowedTable &followedTable, const TLoggedTablePath &file) override;
    qint64 TableNumber = 0;
};

// One write as the followed table reads it.
struct TLoggedWrite {
    const THookedTable &Table;
    const TWriteEvent &Event;
    const QVariantList &Values;   // the record as written; for a delete, the record removed
    qint64 IdValue = 0;
    bool FromOrderId = false;     // sale tables: the value came from ORDERID
};

// The values of one ChangeLog.DBF row.
struct TChangeLogValues {
    qint64 TableId = 0;
    qint64 RecordId = 0;
    QString ExtraInfo;
};

// One SysTables.dbf row whose writes are logged.
class TFollowedTable {
public:
    explicit TFollowedTable(TSysDbChangeLogger *logger);
    virtual ~TFollowedTable();
    TFollowedTable(const TFollowedTable &) = delete;
    TFollowedTable &operator=(const TFollowedTable &) = delete;

    // Reads ID, DBNAME and IDFIELD of the SysTables.dbf row the table stands on; TableName is
    // set before.
    virtual void LoadFromTable(TTable &sysTables);
    virtual bool IsMyTable(const TLoggedTablePath &file) const = 0;
    virtual std::unique_ptr<THookedTable> GetHookedTableClass() const;
    // Logs the write when its identifying value can be read and the table accepts it.
    void RegisterChange(const THookedTable &table, const TWriteEvent &event) const;

    int Id = 0;
    QString DbName;
    QString DbPath;               // local folder with a trailing '/'
    QString TableName;
    QString IdFieldName;
    QString FullTableName;        // DbPath + the name (without '*'), upper case; for messages
    mutable std::atomic<int> IdFieldNo{0};   // 1-based position of IdFieldName, 0 until learned

protected:
    virtual bool GetIdValue(TLoggedWrite &write) const;
    virtual bool CanRegisterChange(const TLoggedWrite &write) const;
    void InternalRegisterChange(const TLoggedWrite &write) const;
    virtual void GetChangeLogValues(const TLoggedWrite &write, TChangeLogValues &values) const;
    // Reads the field `name` as the write's identifying value; a failure is logged.
    bool ReadIdField(TLoggedWrite &write, const QString &name, std::atomic<int> &fieldNo) const;
    // The 0-based position of `name` in `fieldNames`, learned once in `fieldNo` (1-based) and
    // checked against the names of each write; -1 when the table has no such field.
    static int FieldIndex(const QStringList &fieldNames, const QString &name, std::atomic<int> &fieldNo);
    // A value read as a whole number: integers as they are, decimals rounded half to even.
    static qint64 WholeNumber(const QVariant &value);
    // The folder of DbPath with links resolved, or the cleaned DbPath while it does not exist.
    QString RealFolder() const;

    TSysDbChangeLogger *FSysDbChangeLogger;
};

// A table with a fixed name ("Product.dbf").
class TNormalFollowedTable : public TFollowedTable {
public:
    using TFollowedTable::TFollowedTable;
    void LoadFromTable(TTable &sysTables) override;
    bool IsMyTable(const TLoggedTablePath &file) const override;
};

// A family of numbered tables: "SALE_*.DBF" follows SALE_1.DBF, SALE_12.DBF ...
class TWildcardFollowedTable : public TFollowedTable {
public:
    using TFollowedTable::TFollowedTable;
    void LoadFromTable(TTable &sysTables) override;
    bool IsMyTable(const TLoggedTablePath &file) const override;
    std::unique_ptr<THookedTable> GetHookedTableClass() const override;

    QString FileExtension;        // upper case, with the dot
    QString NamePrefix;           // the file name before the number, upper case

protected:
    void GetChangeLogValues(const TLoggedWrite &write, TChangeLogValues &values) const override;
};

// The tills' live sale tables: only a ticket's last line is logged, identified by its ticket
// number or order ID.
class TSaleFollowedTable : public TWildcardFollowedTable {
public:
    using TWildcardFollowedTable::TWildcardFollowedTable;
    void LoadFromTable(TTable &sysTables) override;

    static constexpr int NTypeFieldIndex = 23;   // N_TYPE: its 0-based place in the sale table layout
    static constexpr int NCodeLastLine = 20;     // N_CODE of the last line of a ticket
    mutable std::atomic<int> NCodeFieldIndex{0}, OrderIdFieldIndex{0};   // 1-based, 0 until learned

protected:
    bool GetIdValue(TLoggedWrite &write) const override;
    bool CanRegisterChange(const TLoggedWrite &write) const override;
    void GetChangeLogValues(const TLoggedWrite &write, TChangeLogValues &values) const override;
};

// The writer of ChangeLog.DBF: one row per registered change, its ID from the record-ID
// generator. Any thread may register; rows are written one at a time.
class TDbChangeLog {
public:
    TDbChangeLog();
    ~TDbChangeLog();
    TDbChangeLog(const TDbChangeLog &) = delete;
    TDbChangeLog &operator=(const TDbChangeLog &) = delete;

    // Opens ChangeLog.DBF and the generator in `databaseName` (a folder); nothing when open.
    void Open(const QString &databaseName, TSession *session = nullptr);
    void Close();
    bool IsOpen() const;
    // The real path of ChangeLog.DBF; empty while closed.
    const QString &LogFile() const { return FLogFile; }

    // Appends a row; nothing while closed. A failure is logged with `source` (the table and
    // record the change was for) and goes no further.
    void RegisterChange(qint64 tableId, qint64 recordId, const QString &extraInfo, qint64 locationId = 0,
                        const QString &source = QString());
    // True while this thread writes the log, whose own writes are not logged.
    static bool WritingOnThisThread();

private:
    int NewKey();

    QMutex FWriteLock;
    std::unique_ptr<TTable> FChangeLog;
    TField *FIdField = nullptr, *FTableIdField = nullptr, *FRecordIdField = nullptr;
    TField *FLocationIdField = nullptr, *FExtraInfoField = nullptr;
    std::unique_ptr<TKeyGen> FKeyGen;
    int FKeyDefNumber = 0;
    QString FLogFile;
};

// Notes in ChangeLog.DBF every record that the program writes into the tables SysTables.dbf
// marks, for the synchronisation between sites. It watches the table layer's writes (every
// table, query and batch move of the process), matches a written file to a followed table by its
// real path, and appends the row after the write; a failure to log never undoes the write.
// At most one logger exists.
class TSysDbChangeLogger final : public TWriteObserver {
public:
    // Raises ESysDbChangeLoggerException when a logger exists.
    TSysDbChangeLogger();
    ~TSysDbChangeLogger() override;
    TSysDbChangeLogger(const TSysDbChangeLogger &) = delete;
    TSysDbChangeLogger &operator=(const TSysDbChangeLogger &) = delete;

    // A logger opened on the installation whose Sales.ini lies in `salesIniPath`; raises
    // ESysDbChangeLoggerException ("Can not open database change logger. Reason: ...") and
    // leaves no logger when it cannot open.
    static std::unique_ptr<TSysDbChangeLogger> CreateAndOpen(const QString &salesIniPath);

    void Open(const QString &salesIniPath);
    void ReadSysTables();
    // The local folder of a Sales.ini folder key (PATH, then SALES), with a trailing '/'; empty
    // when the key is not set ("SalesDir" falls back to the Sales.ini folder, as the data module's).
    QString GetDbPath(const QString &dbName) const;

    void RecordWritten(const TWriteEvent &event) override;

    QString SalesIniPath;   // with a trailing '/'
    const std::vector<std::unique_ptr<TFollowedTable>> &FollowedTables() const { return FFollowedTableList; }
    TDbChangeLog &DbChangeLog() { return *FDbChangeLog; }

private:
    std::shared_ptr<THookedTable> HookedTable(const QString &tableFile);
    std::shared_ptr<THookedTable> MatchTable(const QString &tableFile);
    std::unique_ptr<TFollowedTable> CreateFollowedTable(const QString &tableName);

    std::unique_ptr<TSession> FSession;
    std::vector<std::unique_ptr<TFollowedTable>> FFollowedTableList;   // fixed once open
    QMutex FLocker;                                                    // guards the two below
    QHash<QString, std::shared_ptr<THookedTable>> FHookedTableList;    // by the written path; null: not followed
    QSet<QString> FReportedNames;                                      // numbered names already logged as unusable
    std::unique_ptr<TDbChangeLog> FDbChangeLog;
    bool FObserving = false;
};

// The running change logger, or null.
TSysDbChangeLogger *SysDbChangeLogger();

// Creates an empty SysTables.dbf and ChangeLog.DBF in `dataFolder` where they are missing.
void CreateChangeLogTables(const QString &dataFolder);
