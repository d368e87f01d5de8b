#include "core/SysDbChangeLoggerU.h"

#include "core/DravikData.h"
#include "foundation/KeyGen.h"
#include "foundation/QIni.h"
#include "foundation/logging.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/TableFile.h"
#include "platform/os/WinPath.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <limits>

namespace ChangeLoggerDetail {

std::atomic<TSysDbChangeLogger *> TheLogger{nullptr};

// Set while a thread writes ChangeLog.DBF or its counter: those writes reach the logger too.
thread_local bool WritingLog = false;

class TWritingGuard {
public:
    TWritingGuard() { WritingLog = true; }
    ~TWritingGuard() { WritingLog = false; }
    TWritingGuard(const TWritingGuard &) = delete;
    TWritingGuard &operator=(const TWritingGuard &) = delete;
};

// Seen paths are kept for the run; a program that writes ever new files (temporary tables) must
// not grow the list without end.
constexpr qsizetype MaxHookedTables = 4096;

const QString ChangeLogTable = QStringLiteral("ChangeLog.DBF");
const QString SysTablesTable = QStringLiteral("SysTables.dbf");
const QString SalesDirKey = QStringLiteral("SalesDir");
const QString IdField = QStringLiteral("ID");

QString MessageOf(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Exception *>(&error))
        return own->Message();
    return QString::fromUtf8(error.what());
}

QString WithSeparator(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

// Half to even, as the engine rounds a decimal into a whole number: 12.5 -> 12, 13.5 -> 14.
qint64 RoundHalfEven(double value)
{
    const double lower = std::floor(value);
    const double fraction = value - lower;
    double result = lower;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0))
        result += 1.0;
    return qint64(result);
}

// The digits of a numbered table's name as its number; false for anything but ASCII digits or a
// number beyond 32 bits.
bool ParseTableNumber(const QString &digits, qint64 *number)
{
    if (digits.isEmpty())
        return false;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
        if (value > std::numeric_limits<qint32>::max())
            return false;
    }
    *number = value;
    return true;
}

} // namespace ChangeLoggerDetail

// ---- TLoggedTablePath ----

TLoggedTablePath TLoggedTablePath::Resolve(const QString &path)
{
    const QFileInfo info(path);
    const QString real = info.canonicalFilePath();
    if (!real.isEmpty()) {
        const QFileInfo realInfo(real);
        return {realInfo.path(), realInfo.fileName().toUpper()};
    }
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return {folder.isEmpty() ? QDir::cleanPath(info.absolutePath()) : folder, info.fileName().toUpper()};
}

// ---- hooked tables ----

bool THookedTable::OnOpenTable(const TFollowedTable &followedTable, const TLoggedTablePath &)
{
    FollowedTable = &followedTable;
    return true;
}

bool TWildcardHookedTable::OnOpenTable(const TFollowedTable &followedTable, const TLoggedTablePath &file)
{
    const auto &family = static_cast<const TWildcardFollowedTable &>(followedTable);
    const qsizetype digits = file.Name.size() - family.NamePrefix.size() - family.FileExtension.size();
    if (!ChangeLoggerDetail::ParseTableNumber(file.Name.mid(family.NamePrefix.size(), digits), &TableNumber))
        return false;
    return THookedTable::OnOpenTable(followedTable, file);
}

// ---- TFollowedTable ----

TFollowedTable::TFollowedTable(TSysDbChangeLogger *logger) : FSysDbChangeLogger(logger) {}

TFollowedTable::~TFollowedTable() = default;

void TFollowedTable::LoadFromTable(TTable &sysTables)
{
    Id = sysTables.FieldByName(QStringLiteral("ID")).AsInteger();
    DbName = sysTables.FieldByName(QStringLiteral("DBNAME")).AsString().trimmed();
    DbPath = FSysDbChangeLogger->GetDbPath(DbName);
    IdFieldName = sysTables.FieldByName(QStringLiteral("IDFIELD")).AsString().trimmed();
    IdFieldNo = 0;
}

std::unique_ptr<THookedTable> TFollowedTable::GetHookedTableClass() const
{
    return std::make_unique<THookedTable>();
}

QString TFollowedTable::RealFolder() const
{
    const QFileInfo info(DbPath);
    const QString real = info.canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : real;
}

void TFollowedTable::RegisterChange(const THookedTable &table, const TWriteEvent &event) const
{
    TLoggedWrite write{table, event, event.Kind == TWriteKind::Delete ? event.OldValues : event.NewValues};
    if (GetIdValue(write) && CanRegisterChange(write))
        InternalRegisterChange(write);
}

int TFollowedTable::FieldIndex(const QStringList &fieldNames, const QString &name, std::atomic<int> &fieldNo)
{
    const int known = fieldNo.load(std::memory_order_relaxed);
    if (known > 0 && known <= fieldNames.size() && fieldNames[known - 1].compare(name, Qt::CaseInsensitive) == 0)
        return known - 1;
    for (int i = 0; i < fieldNames.size(); ++i) {
        if (fieldNames[i].compare(name, Qt::CaseInsensitive) == 0) {
            fieldNo.store(i + 1, std::memory_order_relaxed);
            return i;
        }
    }
    return -1;
}

qint64 TFollowedTable::WholeNumber(const QVariant &value)
{
    // A blank number reads as 0, as the engine gives it.
    if (value.isNull())
        return 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number) || std::fabs(number) >= 9.0e18)
            throw Exception(QStringLiteral("The value %1 is not a whole number.").arg(number));
        return ChangeLoggerDetail::RoundHalfEven(number);
    }
    default:
        throw Exception(QStringLiteral("Unsupported field type: %1.").arg(QString::fromLatin1(value.metaType().name())));
    }
}

bool TFollowedTable::ReadIdField(TLoggedWrite &write, const QString &name, std::atomic<int> &fieldNo) const
{
    try {
        const int index = FieldIndex(write.Event.FieldNames, name, fieldNo);
        if (index < 0)
            throw Exception(QStringLiteral("Field '%1' not found.").arg(name));
        write.IdValue = WholeNumber(write.Values.value(index));
        return true;
    } catch (const std::exception &error) {
        Logger()->LogError(QStringLiteral("Can not read ID value for table ") + FullTableName + QStringLiteral(". Reason: ")
                           + ChangeLoggerDetail::MessageOf(error));
        return false;
    }
}

bool TFollowedTable::GetIdValue(TLoggedWrite &write) const
{
    return ReadIdField(write, IdFieldName, IdFieldNo);
}

bool TFollowedTable::CanRegisterChange(const TLoggedWrite &) const
{
    return true;
}

void TFollowedTable::GetChangeLogValues(const TLoggedWrite &, TChangeLogValues &) const {}

void TFollowedTable::InternalRegisterChange(const TLoggedWrite &write) const
{
    TChangeLogValues values{Id, write.IdValue, QString()};
    GetChangeLogValues(write, values);
    FSysDbChangeLogger->DbChangeLog().RegisterChange(
        values.TableId, values.RecordId, values.ExtraInfo, 0,
        QStringLiteral("ID %1, record %2 of %3").arg(write.IdValue).arg(write.Event.RecNo).arg(write.Event.TableFile));
}

// ---- TNormalFollowedTable ----

void TNormalFollowedTable::LoadFromTable(TTable &sysTables)
{
    TFollowedTable::LoadFromTable(sysTables);
    FullTableName = (DbPath + TableName).toUpper();
}

bool TNormalFollowedTable::IsMyTable(const TLoggedTablePath &file) const
{
    // The followed file itself may be a link; its real path is what the writes name.
    const TLoggedTablePath own = TLoggedTablePath::Resolve(WinPath::FindNoCase(DbPath, TableName));
    return file.Name == own.Name && file.Folder == own.Folder;
}

// ---- TWildcardFollowedTable ----

void TWildcardFollowedTable::LoadFromTable(TTable &sysTables)
{
    TFollowedTable::LoadFromTable(sysTables);
    const qsizetype dot = TableName.lastIndexOf(u'.');
    FileExtension = dot >= 0 ? TableName.mid(dot).toUpper() : QString();
    NamePrefix = (dot >= 0 ? TableName.left(dot) : TableName).remove(u'*').toUpper();
    FullTableName = (DbPath + NamePrefix).toUpper();
}

bool TWildcardFollowedTable::IsMyTable(const TLoggedTablePath &file) const
{
    const QString &name = file.Name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot >= 0 ? name.mid(dot) : QString();
    if (extension != FileExtension || !name.startsWith(NamePrefix) || name.size() < NamePrefix.size() + 2)
        return false;
    const QChar first = name[NamePrefix.size()];
    return first >= u'0' && first <= u'9' && file.Folder == RealFolder();
}

std::unique_ptr<THookedTable> TWildcardFollowedTable::GetHookedTableClass() const
{
    return std::make_unique<TWildcardHookedTable>();
}

void TWildcardFollowedTable::GetChangeLogValues(const TLoggedWrite &write, TChangeLogValues &values) const
{
    values.TableId += static_cast<const TWildcardHookedTable &>(write.Table).TableNumber * 1000;
}

// ---- TSaleFollowedTable ----

void TSaleFollowedTable::LoadFromTable(TTable &sysTables)
{
    TWildcardFollowedTable::LoadFromTable(sysTables);
    IdFieldName = QStringLiteral("N_TICKET");
}

bool TSaleFollowedTable::GetIdValue(TLoggedWrite &write) const
{
    const QVariant type = write.Values.value(NTypeFieldIndex);
    if (type.isNull())
        return false;
    qint64 ticketType = 0;
    try {
        ticketType = WholeNumber(type);
    } catch (const std::exception &) {
        return false;
    }
    write.FromOrderId = ticketType == 1;
    if (ticketType == 0)
        return ReadIdField(write, IdFieldName, IdFieldNo);
    if (ticketType == 1)
        return ReadIdField(write, QStringLiteral("ORDERID"), OrderIdFieldIndex);
    return false;
}

bool TSaleFollowedTable::CanRegisterChange(const TLoggedWrite &write) const
{
    if (write.IdValue <= 0)
        return false;
    try {
        const int index = FieldIndex(write.Event.FieldNames, QStringLiteral("N_CODE"), NCodeFieldIndex);
        if (index < 0)
            throw Exception(QStringLiteral("Field 'N_CODE' not found."));
        const QVariant code = write.Values.value(index);
        return !code.isNull() && WholeNumber(code) == NCodeLastLine;
    } catch (const std::exception &error) {
        Logger()->LogError(QStringLiteral("Can not read N_CODE value from the ") + FullTableName
                           + QStringLiteral(". Reason: ") + ChangeLoggerDetail::MessageOf(error));
        return false;
    }
}

void TSaleFollowedTable::GetChangeLogValues(const TLoggedWrite &write, TChangeLogValues &values) const
{
    TWildcardFollowedTable::GetChangeLogValues(write, values);
    const qint64 offset = write.FromOrderId ? 100000 : 1000;
    values.ExtraInfo = write.FromOrderId ? QStringLiteral("1") : QStringLiteral("0");
    const qint64 tableNumber = static_cast<const TWildcardHookedTable &>(write.Table).TableNumber;
    values.RecordId = write.IdValue - tableNumber * offset + write.Event.RecNo * 10000;
}

// ---- TDbChangeLog ----

TDbChangeLog::TDbChangeLog() = default;

TDbChangeLog::~TDbChangeLog()
{
    Close();
}

bool TDbChangeLog::IsOpen() const
{
    return FChangeLog && FChangeLog->Active() && FKeyGen;
}

bool TDbChangeLog::WritingOnThisThread()
{
    return ChangeLoggerDetail::WritingLog;
}

void TDbChangeLog::Open(const QString &databaseName, TSession *session)
{
    QMutexLocker locker(&FWriteLock);
    if (FChangeLog && FChangeLog->Active())
        return;
    try {
        FChangeLog = std::make_unique<TTable>(session);
        FChangeLog->SetDatabaseName(databaseName);
        FChangeLog->SetTableName(ChangeLoggerDetail::ChangeLogTable);
        FChangeLog->Open();
        FIdField = &FChangeLog->FieldByName(ChangeLoggerDetail::IdField);
        FTableIdField = &FChangeLog->FieldByName(QStringLiteral("TABLEID"));
        FRecordIdField = &FChangeLog->FieldByName(QStringLiteral("RECORDID"));
        FLocationIdField = &FChangeLog->FieldByName(QStringLiteral("LOCATIONID"));
        FExtraInfoField = &FChangeLog->FieldByName(QStringLiteral("EXTRAINFO"));
        FKeyGen = std::make_unique<TKeyGen>(databaseName, session);
        // The log's counter row is found or added now: a copy that added it while another copy
        // already wrote would count on a row of its own and hand out the other's IDs.
        TKeyGenDefList &counters = FKeyGen->Definitions();
        TKeyGenDef *counter = counters.FindKeyDef(ChangeLoggerDetail::ChangeLogTable, ChangeLoggerDetail::IdField,
                                                  ChangeLoggerDetail::SalesDirKey);
        if (!counter) {
            counter = counters.CreateKeyDef(QString(), ChangeLoggerDetail::ChangeLogTable, ChangeLoggerDetail::SalesDirKey,
                                            ChangeLoggerDetail::IdField);
            counters.CheckInTable(*counter, 0);
        }
        FKeyDefNumber = counters.IndexOf(counter) + 1;
        const TLoggedTablePath file = TLoggedTablePath::Resolve(FChangeLog->FullPath());
        FLogFile = file.Folder + u'/' + file.Name;
    } catch (const std::exception &error) {
        FKeyGen.reset();
        FChangeLog.reset();
        FLogFile.clear();
        throw ESysDbChangeLoggerException(QStringLiteral("Can not open db change log. Reason: ")
                                          + ChangeLoggerDetail::MessageOf(error));
    }
}

void TDbChangeLog::Close()
{
    QMutexLocker locker(&FWriteLock);
    try {
        if (FKeyGen)
            FKeyGen->Close();
        if (FChangeLog)
            FChangeLog->Close();
    } catch (const std::exception &) {
        // closing only lets go of files; nothing is lost
    }
    FKeyGen.reset();
    FChangeLog.reset();
    FIdField = FTableIdField = FRecordIdField = FLocationIdField = FExtraInfoField = nullptr;
    FLogFile.clear();
}

int TDbChangeLog::NewKey()
{
    // Every copy of the program takes the log's IDs from one counter row, which stays locked
    // while a copy writes its row: wait for it as an append waits for the table.
    int key = 0;
    TableFiles::WaitForTableLock(
        [&] {
            try {
                key = FKeyGen->GenerateKey(FKeyDefNumber);
                return true;
            } catch (const EKeyGenException &error) {
                if (!error.Message().contains(QLatin1String(RecordLockedText)))
                    throw;
                return false;
            }
        },
        FChangeLog->Session().LockWaitMs(), FKeyGen->Table().FullPath());
    return key;
}

void TDbChangeLog::RegisterChange(qint64 tableId, qint64 recordId, const QString &extraInfo, qint64 locationId,
                                  const QString &source)
{
    QMutexLocker locker(&FWriteLock);
    if (!IsOpen())
        return;
    ChangeLoggerDetail::TWritingGuard writing;
    try {
        FChangeLog->Append();
        try {
            const int key = NewKey();
            try {
                FIdField->SetAsInteger(key);
                FTableIdField->SetAsInteger(tableId);
                FRecordIdField->SetAsInteger(recordId);
                FLocationIdField->SetAsInteger(locationId);
                FExtraInfoField->SetAsString(extraInfo);
                FKeyGen->AcceptKey();
            } catch (...) {
                FKeyGen->CancelKey();
                throw;
            }
            FChangeLog->Post();
        } catch (...) {
            FChangeLog->Cancel();
            throw;
        }
    } catch (const std::exception &error) {
        QString text = QStringLiteral("Can not register change for tableId %1").arg(tableId);
        if (!source.isEmpty())
            text += QStringLiteral(" (%1)").arg(source);
        Logger()->LogError(text + QStringLiteral(". Reason: ") + ChangeLoggerDetail::MessageOf(error));
    }
}

// ---- TSysDbChangeLogger ----

TSysDbChangeLogger::TSysDbChangeLogger()
{
    TSysDbChangeLogger *none = nullptr;
    if (!ChangeLoggerDetail::TheLogger.compare_exchange_strong(none, this))
        throw ESysDbChangeLoggerException(QStringLiteral("Can not create more than one instance of the TSysDbChangeLogger."));
    try {
        FSession = std::make_unique<TSession>(QStringLiteral("TallricChangeLog"));
    } catch (...) {
        ChangeLoggerDetail::TheLogger.store(nullptr);
        throw;
    }
    FDbChangeLog = std::make_unique<TDbChangeLog>();
}

TSysDbChangeLogger::~TSysDbChangeLogger()
{
    if (FObserving)
        WriteObservers::Remove(this);
    FDbChangeLog.reset();
    FFollowedTableList.clear();
    FSession.reset();
    TSysDbChangeLogger *self = this;
    ChangeLoggerDetail::TheLogger.compare_exchange_strong(self, nullptr);
}

TSysDbChangeLogger *SysDbChangeLogger()
{
    return ChangeLoggerDetail::TheLogger.load();
}

std::unique_ptr<TSysDbChangeLogger> TSysDbChangeLogger::CreateAndOpen(const QString &salesIniPath)
{
    auto logger = std::make_unique<TSysDbChangeLogger>();
    logger->Open(salesIniPath);
    return logger;
}

void TSysDbChangeLogger::Open(const QString &salesIniPath)
{
    try {
        SalesIniPath = ChangeLoggerDetail::WithSeparator(salesIniPath);
        if (!QFileInfo(WinPath::FindNoCase(SalesIniPath, QStringLiteral("sales.ini"))).isFile())
            throw ESysDbChangeLoggerException(
                QStringLiteral("sales.ini file does not exist in folder \"%1\".").arg(SalesIniPath));
        ReadSysTables();
        FDbChangeLog->Open(GetDbPath(ChangeLoggerDetail::SalesDirKey), FSession.get());
        if (!FObserving) {
            WriteObservers::Add(this);
            FObserving = true;
        }
    } catch (const std::exception &error) {
        throw ESysDbChangeLoggerException(QStringLiteral("Can not open database change logger. Reason: ")
                                          + ChangeLoggerDetail::MessageOf(error));
    }
}

QString TSysDbChangeLogger::GetDbPath(const QString &dbName) const
{
    if (dbName.trimmed().isEmpty())
        return QString();
    // Read only: the path reader adds a missing key, which the logger does not save.
    TQIniFile ini(SalesIniPath + QStringLiteral("Sales.ini"), true);
    QString path = TDravikData::GetPathFromSalesIni(ini, SalesIniPath, dbName);
    ini.DiscardChanges();
    if (path.isEmpty() && dbName.compare(ChangeLoggerDetail::SalesDirKey, Qt::CaseInsensitive) == 0)
        path = SalesIniPath;
    return path;
}

std::unique_ptr<TFollowedTable> TSysDbChangeLogger::CreateFollowedTable(const QString &tableName)
{
    if (!tableName.contains(u'*'))
        return std::make_unique<TNormalFollowedTable>(this);
    if (tableName.startsWith(QLatin1String("SALE_"), Qt::CaseInsensitive))
        return std::make_unique<TSaleFollowedTable>(this);
    return std::make_unique<TWildcardFollowedTable>(this);
}

void TSysDbChangeLogger::ReadSysTables()
{
    // The paths seen so far point into the list that is read again.
    {
        QMutexLocker locker(&FLocker);
        FHookedTableList.clear();
        FReportedNames.clear();
    }
    FFollowedTableList.clear();
    const QString dataPath = GetDbPath(ChangeLoggerDetail::SalesDirKey);
    const TLoggedTablePath logFile =
        TLoggedTablePath::Resolve(WinPath::FindNoCase(dataPath, ChangeLoggerDetail::ChangeLogTable));
    TTable sysTables(FSession.get());
    sysTables.SetDatabaseName(dataPath);
    sysTables.SetTableName(ChangeLoggerDetail::SysTablesTable);
    sysTables.SetReadOnly(true);
    sysTables.Open();
    TField &tableName = sysTables.FieldByName(QStringLiteral("TABLENAME"));
    TField &logChanges = sysTables.FieldByName(QStringLiteral("LOGCHANGES"));
    for (sysTables.First(); !sysTables.Eof(); sysTables.Next()) {
        if (!logChanges.AsBoolean())
            continue;
        const QString name = tableName.AsString().trimmed();
        if (name.isEmpty())
            continue;
        std::unique_ptr<TFollowedTable> followed = CreateFollowedTable(name);
        followed->TableName = name;
        followed->LoadFromTable(sysTables);
        if (followed->DbPath.isEmpty()) {
            Logger()->Log(QStringLiteral("SysTables.dbf: the folder key \"%1\" of %2 is not set in Sales.ini; "
                                         "its changes are not logged")
                              .arg(followed->DbName, name),
                          ltWarning);
            continue;
        }
        if (followed->IsMyTable(logFile)) {
            Logger()->Log(QStringLiteral("SysTables.dbf: %1 is the change log itself, whose rows are not logged").arg(name),
                          ltWarning);
            continue;
        }
        FFollowedTableList.push_back(std::move(followed));
    }
}

std::shared_ptr<THookedTable> TSysDbChangeLogger::MatchTable(const QString &tableFile)
{
    const TLoggedTablePath file = TLoggedTablePath::Resolve(tableFile);
    for (const std::unique_ptr<TFollowedTable> &followed : FFollowedTableList) {
        if (!followed->IsMyTable(file))
            continue;
        std::shared_ptr<THookedTable> hooked = followed->GetHookedTableClass();
        if (hooked->OnOpenTable(*followed, file))
            return hooked;
        const QString name = file.Folder + u'/' + file.Name;
        {
            QMutexLocker locker(&FLocker);
            if (FReportedNames.contains(name))
                return nullptr;
            FReportedNames.insert(name);
        }
        Logger()->Log(QStringLiteral("The changes of %1 are not logged: it matches %2 of SysTables.dbf, "
                                     "but its number is not a whole number")
                          .arg(name, followed->TableName),
                      ltWarning);
        return nullptr;
    }
    return nullptr;
}

std::shared_ptr<THookedTable> TSysDbChangeLogger::HookedTable(const QString &tableFile)
{
    {
        QMutexLocker locker(&FLocker);
        const auto found = FHookedTableList.constFind(tableFile);
        if (found != FHookedTableList.constEnd())
            return found.value();
    }
    // Resolving a path asks the file system: done outside the lock, once per path.
    std::shared_ptr<THookedTable> hooked = MatchTable(tableFile);
    QMutexLocker locker(&FLocker);
    if (FHookedTableList.size() >= ChangeLoggerDetail::MaxHookedTables)
        FHookedTableList.clear();
    FHookedTableList.insert(tableFile, hooked);
    return hooked;
}

void TSysDbChangeLogger::RecordWritten(const TWriteEvent &event)
{
    if (TDbChangeLog::WritingOnThisThread())
        return;
    try {
        const std::shared_ptr<THookedTable> hooked = HookedTable(event.TableFile);
        if (hooked)
            hooked->FollowedTable->RegisterChange(*hooked, event);
    } catch (const std::exception &error) {
        Logger()->LogError(CanNotText(QStringLiteral("log the change of record %1 of %2").arg(event.RecNo).arg(event.TableFile),
                                      ChangeLoggerDetail::MessageOf(error)));
    }
}

void CreateChangeLogTables(const QString &dataFolder)
{
    TTable sysTables;
    sysTables.SetDatabaseName(dataFolder);
    sysTables.SetTableName(ChangeLoggerDetail::SysTablesTable);
    if (!sysTables.Exists()) {
        TFieldDefs &fields = sysTables.FieldDefs();
        fields.Add(QStringLiteral("ID"), ftInteger);
        fields.Add(QStringLiteral("TABLENAME"), ftString, 40);
        fields.Add(QStringLiteral("DBNAME"), ftString, 20);
        fields.Add(QStringLiteral("IDFIELD"), ftString, 20);
        fields.Add(QStringLiteral("LOGCHANGES"), ftBoolean);
        sysTables.CreateTable();
    }
    TTable changeLog;
    changeLog.SetDatabaseName(dataFolder);
    changeLog.SetTableName(ChangeLoggerDetail::ChangeLogTable);
    if (!changeLog.Exists()) {
        TFieldDefs &fields = changeLog.FieldDefs();
        for (const char *name : {"ID", "TABLEID", "RECORDID", "LOCATIONID"})
            fields.Add(QString::fromLatin1(name), ftInteger);
        fields.Add(QStringLiteral("EXTRAINFO"), ftString, 20);
        changeLog.CreateTable();
    }
}
