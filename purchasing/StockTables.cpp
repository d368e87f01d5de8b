#include "purchasing/StockTables.h"

#include "foundation/DocumentSave.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/db/TableFile.h"
#include "platform/os/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace StockTables {

namespace {

enum class TKind { Number, Text, Date, Logical, Other };

TKind KindOf(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftFloat: case ftCurrency: case ftBCD: case ftAutoInc:
        return TKind::Number;
    case ftString: case ftMemo:
        return TKind::Text;
    case ftDate: case ftDateTime:
        return TKind::Date;
    case ftBoolean:
        return TKind::Logical;
    default:
        return TKind::Other;
    }
}

const char *KindName(TKind kind)
{
    switch (kind) {
    case TKind::Number: return "a number";
    case TKind::Text: return "a text";
    case TKind::Date: return "a date";
    case TKind::Logical: return "a logical";
    default: return "another";
    }
}

} // namespace

QString Failure(const QString &operation, const QString &table, const QString &cause)
{
    return DocumentSave::Failure(operation, table, cause);
}

void CheckLayout(TTable &table, const std::vector<TStockFieldDef> &fields)
{
    for (const TStockFieldDef &def : fields) {
        TField *field = table.FindField(QString::fromLatin1(def.Name));
        if (!field) {
            if (def.Optional)
                continue;
            throw Exception(QStringLiteral("the field %1 is missing").arg(QString::fromLatin1(def.Name)));
        }
        if (KindOf(field->DataType()) != KindOf(def.Type))
            throw Exception(QStringLiteral("the field %1 is %2 field, not %3 field")
                                .arg(QString::fromLatin1(def.Name), QString::fromLatin1(KindName(KindOf(field->DataType()))),
                                     QString::fromLatin1(KindName(KindOf(def.Type)))));
    }
}

void CheckLayoutAt(TTable &table, const std::vector<std::pair<int, TFieldType>> &fields)
{
    std::vector<QByteArray> names;
    std::vector<TStockFieldDef> defs;
    for (const auto &[position, type] : fields) {
        if (position >= table.FieldCount())
            throw Exception(QStringLiteral("the table has no field %1").arg(position + 1));
        names.push_back(table.Fields(position).FieldName().toLatin1());
    }
    for (size_t i = 0; i < fields.size(); ++i)
        defs.push_back({names[i].constData(), fields[i].second});
    CheckLayout(table, defs);
}

void CreateTable(const QString &folder, const QString &name, const std::vector<TStockFieldDef> &fields,
                 std::initializer_list<const char *> indexes)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    for (const TStockFieldDef &def : fields)
        table.FieldDefs().Add(QString::fromLatin1(def.Name), def.Type, def.Size);
    for (const char *index : indexes)
        table.IndexDefs().Add(QString::fromLatin1(index), QString::fromLatin1(index));
    table.CreateTable();
}

std::vector<qint64> RowsOf(TTable &table, int key)
{
    std::vector<qint64> rows;
    table.SetRange({key}, {key});
    for (table.First(); !table.Eof(); table.Next())
        rows.push_back(table.RecNo());
    table.CancelRange();
    return rows;
}

void CreateTableWhole(const QString &folder, const QString &name, const std::function<void(TTable &)> &define)
{
    QTemporaryDir work(QDir(folder).filePath(QStringLiteral(".new-table-XXXXXX")));
    if (!work.isValid())
        throw Exception(QStringLiteral("The table can not be made in %1: %2").arg(folder, work.errorString()));
    TTable table;
    table.SetDatabaseName(work.path());
    table.SetTableName(name);
    define(table);
    table.CreateTable();
    TTable target;
    target.SetDatabaseName(folder);
    target.SetTableName(name);
    const QString path = target.FullPath();
    TableFiles::CheckNotInUse(path);
    // The companions (index, memo) first: one without its table is made again with it.
    const QString own = QFileInfo(table.FullPath()).fileName();
    QStringList files = QDir(work.path()).entryList(QDir::Files);
    files.removeAll(own);
    files << own;
    for (const QString &file : files) {
        const QString to = file == own ? path : QDir(folder).filePath(file);
        if (std::rename(QFile::encodeName(QDir(work.path()).filePath(file)).constData(), QFile::encodeName(to).constData()) != 0)
            throw Exception(QStringLiteral("The table %1 can not be put in place: %2").arg(to, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

void OpenTableOrThrow(TTable &table, const QString &folder, const QString &name, const QString &index, bool readOnly,
                      const std::vector<TStockFieldDef> *fields)
{
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.SetReadOnly(readOnly);
    table.Open();
    if (!index.isEmpty())
        table.SetIndexFieldNames(index);
    if (fields)
        CheckLayout(table, *fields);
}

void DeleteRowsOf(TTableChange &change, TTable &table, int key)
{
    for (const qint64 row : RowsOf(table, key))
        change.Delete(table, row);
}

int ReserveRowIDs(TKeyGen &keys, const QString &tableName, int count)
{
    if (count <= 0)
        return 0;
    int definition = 0;
    const int first = keys.GenerateKey(tableName, QStringLiteral("StockDir"), definition);
    try {
        if (first > std::numeric_limits<int>::max() - (count - 1))
            throw EKeyGenException(QStringLiteral("The counter of %1 has reached its highest value.").arg(tableName));
        keys.AcceptKey(first + count - 1);
    } catch (...) {
        keys.CancelKey();
        throw;
    }
    return first;
}

QString ChangeFailure(const QString &operation, const QString &table, const std::exception &error)
{
    return DocumentSave::ChangeFailure(operation, table, error);
}

QString FittedDocumentNumber(const QString &prefix, qint64 id, int width)
{
    return DocumentSave::FittedNumber(prefix, id, width);
}

QString GuidText(const QUuid &guid)
{
    return DocumentSave::GuidText(guid);
}

void TRowLocks::Lock(TTable &table, qint64 recNo)
{
    table.LockRecord(recNo);
    FHeld.push_back({&table, recNo});
}

void TRowLocks::Release()
{
    for (const auto &[table, recNo] : FHeld) {
        try {
            table->UnlockRecord(recNo);
        } catch (const std::exception &) {
            // a record written since is unlocked by its Post
        }
    }
    FHeld.clear();
}

} // namespace StockTables
