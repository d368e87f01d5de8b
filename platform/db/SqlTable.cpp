#include "platform/db/SqlTable.h"

#include "platform/db/Table.h"
#include "platform/db/TableFile.h"
#include "platform/db/ValueText.h"

#include <QHash>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

// Values cross into SQLite as: text without trailing blanks (blank = NULL), integers as integers,
// fixed decimals (dBASE N with decimals, currency, BCD) as the double nearest to the stored
// decimal, which converts back to the same decimal exactly (|value| < 2^52 / 10^4); SUM, TOTAL and
// AVG are replaced by aggregates that add such values as scaled integers, so sums of money stay
// exact. Dates are 'yyyy-MM-dd' text, logical values 0 / 1.
namespace {

enum class TColKind { Text, Integer, Decimal, Float, Date, DateTime, Bool, Memo, Blob };

struct TSqlColumn {
    TColKind Kind;
    bool Indexed = false;
};

struct TTallricVtab {
    sqlite3_vtab Base{};
    TSqlTables *Set = nullptr;
    TTable *Table = nullptr;
    std::vector<TSqlColumn> Columns;
    // Lookups by the value of an indexed field, built on first use and dropped on every write.
    QHash<int, QHash<QByteArray, std::vector<qint64>>> Lookups;
    // Keyed formats renumber records when one is inserted, deleted or moved by its key: record
    // numbers read before such a write no longer name the same records.
    quint64 NumberingAtStart = 0;
    quint64 Numbering = 0;
    bool NumbersShifted = false;
};

struct TTallricCursor {
    sqlite3_vtab_cursor Base{};
    std::vector<qint64> Candidates;     // record numbers when looking up; empty for a scan
    bool Scan = false;
    qint64 Pos = 0;
    qint64 End = 0;
    qint64 RecNo = 0;
    QByteArray Record;
};

TColKind SqlKindOf(const TPhysicalField &f)
{
    switch (f.DataType) {
    case ftString: return TColKind::Text;
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc: return TColKind::Integer;
    case ftCurrency: case ftBCD: return TColKind::Decimal;
    case ftFloat: return f.Type == 'N' && f.Decimals <= 4 ? TColKind::Decimal : TColKind::Float;
    case ftBoolean: return TColKind::Bool;
    case ftDate: return TColKind::Date;
    case ftTime: case ftDateTime: return TColKind::DateTime;
    case ftMemo: return TColKind::Memo;
    default: return TColKind::Blob;
    }
}

const char *SqlDeclType(TColKind kind)
{
    switch (kind) {
    case TColKind::Text: case TColKind::Memo: return "TEXT";
    case TColKind::Integer: return "INTEGER";
    case TColKind::Decimal: return SqlDecimalType;
    case TColKind::Float: return "REAL";
    case TColKind::Date: return SqlDateType;
    case TColKind::DateTime: return SqlDateTimeType;
    case TColKind::Bool: return SqlBoolType;
    case TColKind::Blob: return "BLOB";
    }
    return "BLOB";
}

void SqlKeepError(TTallricVtab *vtab, const EDBEngineError &error)
{
    vtab->Set->Error = error;
    sqlite3_free(vtab->Base.zErrMsg);
    vtab->Base.zErrMsg = sqlite3_mprintf("%s", error.Message().toUtf8().constData());
}

// A statement that wrote a keyed table and then goes on using record numbers read before: refused,
// so that no other record is changed in place of the one meant.
void SqlCheckNumbering(TTallricVtab *vtab)
{
    if (vtab->NumbersShifted)
        throw EDBEngineError(TDbErrorCode::General,
                             QStringLiteral("The statement moved records of a keyed table; run it for one record at a time."),
                             vtab->Table->File()->FileName());
}

// Runs one of SQLite's calls into the table layer: no exception may cross into SQLite, so each is
// kept for the caller and SQLite told of an error.
template <typename F>
int SqlGuarded(TTallricVtab *vtab, F &&call)
{
    try {
        return call();
    } catch (const EDBEngineError &error) {
        SqlKeepError(vtab, error);
    } catch (const Exception &error) {
        SqlKeepError(vtab, EDBEngineError(TDbErrorCode::General, error.Message()));
    } catch (const std::exception &error) {
        SqlKeepError(vtab, EDBEngineError(TDbErrorCode::General, QString::fromLocal8Bit(error.what())));
    }
    return SQLITE_ERROR;
}

void SqlResultText(sqlite3_context *ctx, const QString &text)
{
    if (text.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The value of one field of a record, as SQLite sees it.
void SqlColumnValue(sqlite3_context *ctx, TTableFile &file, const char *record, int field, TColKind kind)
{
    bool isNull = false;
    switch (kind) {
    case TColKind::Text:
        SqlResultText(ctx, RightTrimmed(file.AsString(record, field)));
        return;
    case TColKind::Integer: {
        const qint64 v = file.AsInteger(record, field, &isNull);
        isNull ? sqlite3_result_null(ctx) : sqlite3_result_int64(ctx, v);
        return;
    }
    case TColKind::Decimal: {
        const qint64 raw = file.AsCurrencyRaw(record, field, &isNull);
        isNull ? sqlite3_result_null(ctx) : sqlite3_result_double(ctx, double(raw) / 10000.0);
        return;
    }
    case TColKind::Float: {
        const double v = file.AsFloat(record, field, &isNull);
        isNull ? sqlite3_result_null(ctx) : sqlite3_result_double(ctx, v);
        return;
    }
    case TColKind::Date: {
        const QDate d = file.AsDate(record, field, &isNull);
        if (isNull || !d.isValid())
            sqlite3_result_null(ctx);
        else
            SqlResultText(ctx, d.toString(Qt::ISODate));
        return;
    }
    default:
        break;
    }
    const QVariant v = file.Value(record, field);
    if (!v.isValid() || v.isNull()) {
        sqlite3_result_null(ctx);
        return;
    }
    switch (kind) {
    case TColKind::Bool:
        sqlite3_result_int(ctx, v.toBool() ? 1 : 0);
        break;
    case TColKind::DateTime:
        SqlResultText(ctx, v.typeId() == QMetaType::QTime ? v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"))
                                                       : v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        break;
    case TColKind::Memo:
        SqlResultText(ctx, v.toString());
        break;
    default: {
        const QByteArray bytes = v.toByteArray();
        sqlite3_result_blob(ctx, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

qint64 SqlRawOfDouble(double d, bool *exact)
{
    const double scaled = d * 10000.0;
    if (!(std::fabs(scaled) < 4.5e15)) {
        *exact = false;
        return 0;
    }
    const qint64 raw = std::llround(scaled);
    *exact = double(raw) / 10000.0 == d;
    return raw;
}

// The key a lookup files a value under; empty when the value cannot equal any field value.
QByteArray SqlLookupKey(TColKind kind, sqlite3_value *value)
{
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL)
        return QByteArray();
    switch (kind) {
    case TColKind::Integer:
        if (type == SQLITE_INTEGER)
            return QByteArray::number(sqlite3_value_int64(value));
        if (type == SQLITE_FLOAT) {
            const double d = sqlite3_value_double(value);
            return d == std::floor(d) && std::fabs(d) < 9e15 ? QByteArray::number(qint64(d)) : QByteArray();
        }
        break;
    case TColKind::Decimal: {
        bool exact = true;
        const qint64 raw = type == SQLITE_INTEGER ? sqlite3_value_int64(value) * 10000 : SqlRawOfDouble(sqlite3_value_double(value), &exact);
        return exact && (type == SQLITE_INTEGER || type == SQLITE_FLOAT) ? QByteArray::number(raw) : QByteArray();
    }
    case TColKind::Text:
    case TColKind::Date:
        if (type == SQLITE_TEXT)
            return QByteArray(reinterpret_cast<const char *>(sqlite3_value_text(value)), sqlite3_value_bytes(value)).prepend('s');
        break;
    default:
        break;
    }
    return QByteArray();
}

QByteArray SqlRecordKey(TColKind kind, TTableFile &file, const char *record, int field)
{
    bool isNull = false;
    switch (kind) {
    case TColKind::Integer: {
        const qint64 v = file.AsInteger(record, field, &isNull);
        return isNull ? QByteArray() : QByteArray::number(v);
    }
    case TColKind::Decimal: {
        const qint64 v = file.AsCurrencyRaw(record, field, &isNull);
        return isNull ? QByteArray() : QByteArray::number(v);
    }
    case TColKind::Text: {
        const QString s = RightTrimmed(file.AsString(record, field));
        return s.isEmpty() ? QByteArray() : s.toUtf8().prepend('s');
    }
    case TColKind::Date: {
        const QDate d = file.AsDate(record, field, &isNull);
        return isNull || !d.isValid() ? QByteArray() : d.toString(Qt::ISODate).toUtf8().prepend('s');
    }
    default:
        return QByteArray();
    }
}

const QHash<QByteArray, std::vector<qint64>> &SqlLookup(TTallricVtab *vtab, int column)
{
    auto found = vtab->Lookups.find(column);
    if (found != vtab->Lookups.end())
        return *found;
    QHash<QByteArray, std::vector<qint64>> map;
    TTableFile &file = *vtab->Table->File();
    const qint64 count = file.RecordCount();
    const TColKind kind = vtab->Columns[column].Kind;
    for (qint64 r = 1; r <= count; ++r) {
        const char *record = file.Record(r);
        if (file.IsDeleted(record))
            continue;
        const QByteArray key = SqlRecordKey(kind, file, record, column);
        if (!key.isEmpty())
            map[key].push_back(r);
    }
    return *vtab->Lookups.insert(column, std::move(map));
}

int VtabConnect(sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **out, char **err)
{
    auto *set = static_cast<TSqlTables *>(aux);
    const int index = argc > 3 ? std::atoi(argv[3]) : -1;
    if (index < 0 || index >= int(set->Tables.size())) {
        *err = sqlite3_mprintf("unknown table");
        return SQLITE_ERROR;
    }
    auto vtab = std::make_unique<TTallricVtab>();
    vtab->Set = set;
    vtab->Table = set->Tables[index];
    vtab->NumberingAtStart = vtab->Numbering = vtab->Table->File()->NumberingGeneration();
    TTableFile &file = *vtab->Table->File();
    QStringList indexed;
    for (const TIndexDef &def : vtab->Table->IndexDefinitions())
        if (!(def.Options & ixExpression) && !SplitFieldNames(def.Fields).isEmpty())
            indexed << SplitFieldNames(def.Fields).first().toUpper();
    QString ddl = QStringLiteral("CREATE TABLE x(");
    for (int i = 0; i < file.Fields().size(); ++i) {
        const TPhysicalField &f = file.Fields()[i];
        TSqlColumn column{SqlKindOf(f)};
        column.Indexed = indexed.contains(f.Name.toUpper());
        vtab->Columns.push_back(column);
        ddl += (i ? QStringLiteral(", \"") : QStringLiteral("\"")) + QString(f.Name).replace(u'"', QStringLiteral("\"\""))
               + QStringLiteral("\" ") + QLatin1String(SqlDeclType(column.Kind));
    }
    ddl += u')';
    const int rc = sqlite3_declare_vtab(db, ddl.toUtf8().constData());
    if (rc != SQLITE_OK)
        return rc;
    *out = &vtab.release()->Base;
    return SQLITE_OK;
}

int VtabDisconnect(sqlite3_vtab *base)
{
    delete reinterpret_cast<TTallricVtab *>(base);
    return SQLITE_OK;
}

// Plans, in idxNum: 0 a scan; 1 the record of that rowid; 2 | column << 8 the records whose
// indexed field equals the value (SQLite checks the value again).
int VtabBestIndex(sqlite3_vtab *base, sqlite3_index_info *info)
{
    auto *vtab = reinterpret_cast<TTallricVtab *>(base);
    const double rows = double(qMax<qint64>(1, vtab->Table->File()->RecordCount()));
    info->idxNum = 0;
    info->estimatedCost = rows;
    info->estimatedRows = qint64(rows);
    int lookupAt = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        if (c.iColumn < 0) {
            info->idxNum = 1;
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->estimatedCost = 1;
            info->estimatedRows = 1;
            info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
            return SQLITE_OK;
        }
        if (lookupAt < 0 && vtab->Columns[c.iColumn].Indexed)
            lookupAt = i;
    }
    if (lookupAt >= 0) {
        info->idxNum = 2 | (info->aConstraint[lookupAt].iColumn << 8);
        info->aConstraintUsage[lookupAt].argvIndex = 1;
        info->estimatedCost = 10 + std::log2(rows);
        info->estimatedRows = 10;
    }
    return SQLITE_OK;
}

int VtabOpen(sqlite3_vtab *, sqlite3_vtab_cursor **out)
{
    *out = &(new TTallricCursor)->Base;
    return SQLITE_OK;
}

int VtabClose(sqlite3_vtab_cursor *base)
{
    delete reinterpret_cast<TTallricCursor *>(base);
    return SQLITE_OK;
}

TTallricVtab *SqlVtabOf(sqlite3_vtab_cursor *cursor)
{
    return reinterpret_cast<TTallricVtab *>(cursor->pVtab);
}

// Moves to the next live record from the cursor's position on.
int SqlSettle(TTallricCursor *cursor)
{
    TTallricVtab *vtab = SqlVtabOf(&cursor->Base);
    TTableFile &file = *vtab->Table->File();
    return SqlGuarded(vtab, [&] {
        while (cursor->Pos < cursor->End) {
            SqlCheckNumbering(vtab);
            const qint64 recNo = cursor->Scan ? cursor->Pos + 1 : cursor->Candidates[cursor->Pos];
            if (recNo >= 1 && recNo <= file.RecordCount()) {
                const char *record = file.Record(recNo);
                if (!file.IsDeleted(record)) {
                    cursor->RecNo = recNo;
                    cursor->Record.resize(file.RecordSize());
                    std::memcpy(cursor->Record.data(), record, size_t(file.RecordSize()));
                    return SQLITE_OK;
                }
            }
            ++cursor->Pos;
        }
        return SQLITE_OK;
    });
}

int VtabFilter(sqlite3_vtab_cursor *base, int idxNum, const char *, int argc, sqlite3_value **argv)
{
    auto *cursor = reinterpret_cast<TTallricCursor *>(base);
    TTallricVtab *vtab = SqlVtabOf(base);
    cursor->Candidates.clear();
    cursor->Pos = 0;
    cursor->Scan = false;
    const int rc = SqlGuarded(vtab, [&] {
        if ((idxNum & 0xFF) == 1 && argc == 1) {
            if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER)
                cursor->Candidates.push_back(sqlite3_value_int64(argv[0]));
        } else if ((idxNum & 0xFF) == 2 && argc == 1) {
            const int column = idxNum >> 8;
            const QByteArray key = SqlLookupKey(vtab->Columns[column].Kind, argv[0]);
            if (!key.isEmpty()) {
                const auto &map = SqlLookup(vtab, column);
                const auto found = map.find(key);
                if (found != map.end())
                    cursor->Candidates = *found;
            }
        } else {
            cursor->Scan = true;
        }
        return SQLITE_OK;
    });
    if (rc != SQLITE_OK)
        return rc;
    cursor->End = cursor->Scan ? vtab->Table->File()->RecordCount() : qint64(cursor->Candidates.size());
    return SqlSettle(cursor);
}

int VtabNext(sqlite3_vtab_cursor *base)
{
    auto *cursor = reinterpret_cast<TTallricCursor *>(base);
    ++cursor->Pos;
    return SqlSettle(cursor);
}

int VtabEof(sqlite3_vtab_cursor *base)
{
    auto *cursor = reinterpret_cast<TTallricCursor *>(base);
    return cursor->Pos >= cursor->End;
}

int VtabColumn(sqlite3_vtab_cursor *base, sqlite3_context *ctx, int column)
{
    auto *cursor = reinterpret_cast<TTallricCursor *>(base);
    TTallricVtab *vtab = SqlVtabOf(base);
    if (sqlite3_vtab_nochange(ctx))
        return SQLITE_OK;   // an UPDATE that leaves this column alone: the field is not written
    return SqlGuarded(vtab, [&] {
        SqlColumnValue(ctx, *vtab->Table->File(), cursor->Record.constData(), column, vtab->Columns[column].Kind);
        return SQLITE_OK;
    });
}

int VtabRowid(sqlite3_vtab_cursor *base, sqlite3_int64 *rowid)
{
    *rowid = reinterpret_cast<TTallricCursor *>(base)->RecNo;
    return SQLITE_OK;
}

// Stores an SQLite value into a field of the record being edited.
void SqlStoreValue(TField &field, TColKind kind, sqlite3_value *value)
{
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL) {
        field.Clear();
        return;
    }
    const auto text = [&] { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)), sqlite3_value_bytes(value)); };
    const auto bad = [&] {
        return EDBEngineError(TDbErrorCode::InvalidValue, QStringLiteral("The value %1 cannot be stored in the field %2.").arg(text(), field.FieldName()));
    };
    switch (kind) {
    case TColKind::Decimal:
        if (type == SQLITE_INTEGER) {
            field.SetAsCurrencyRaw(sqlite3_value_int64(value) * 10000);
        } else {
            bool exact = true;
            const double d = type == SQLITE_FLOAT ? sqlite3_value_double(value) : text().trimmed().toDouble(&exact);
            if (type != SQLITE_FLOAT && !exact)
                throw bad();
            field.SetAsCurrencyRaw(SqlRawOfDouble(d, &exact));
        }
        return;
    case TColKind::Date: {
        const QDate d = DateFromText(text());
        if (!d.isValid())
            throw bad();
        field.SetAsDate(d);
        return;
    }
    case TColKind::DateTime: {
        const QDateTime dt = QDateTime::fromString(text(), Qt::ISODateWithMs);
        const QTime time = QTime::fromString(text(), Qt::ISODateWithMs);    // a time field's value
        if (dt.isValid())
            field.SetAsQDateTime(dt);
        else if (time.isValid())
            field.SetValue(time);
        else
            throw bad();
        return;
    }
    case TColKind::Bool:
        if (type == SQLITE_TEXT) {
            const QString t = text().trimmed().toUpper();
            field.SetAsBoolean(t == u"TRUE" || t == u"T" || t == u"Y" || t == u"1");
        } else {
            field.SetAsBoolean(sqlite3_value_double(value) != 0);
        }
        return;
    case TColKind::Blob:
        field.SetAsBytes(QByteArray(static_cast<const char *>(sqlite3_value_blob(value)), sqlite3_value_bytes(value)));
        return;
    default:
        break;
    }
    if (type == SQLITE_INTEGER)
        field.SetValue(QVariant(qint64(sqlite3_value_int64(value))));
    else if (type == SQLITE_FLOAT)
        field.SetValue(sqlite3_value_double(value));
    else
        field.SetValue(text());
}

int VtabUpdate(sqlite3_vtab *base, int argc, sqlite3_value **argv, sqlite3_int64 *rowid)
{
    auto *vtab = reinterpret_cast<TTallricVtab *>(base);
    TTable &table = *vtab->Table;
    vtab->Lookups.clear();
    return SqlGuarded(vtab, [&] {
        SqlCheckNumbering(vtab);
        if (argc == 1) {
            table.SetRecNo(sqlite3_value_int64(argv[0]));
            table.Delete();
            vtab->Numbering = table.File()->NumberingGeneration();
            return SQLITE_OK;
        }
        const bool insert = sqlite3_value_type(argv[0]) == SQLITE_NULL;
        if (!insert) {
            if (sqlite3_value_int64(argv[0]) != sqlite3_value_int64(argv[1]))
                throw EDBEngineError(TDbErrorCode::General, QStringLiteral("Record numbers cannot be changed."));
            table.SetRecNo(sqlite3_value_int64(argv[0]));
            table.Edit();
        } else {
            table.Append();
        }
        try {
            for (int i = 0; i + 2 < argc && i < table.FieldCount(); ++i) {
                if (!insert && sqlite3_value_nochange(argv[i + 2]))
                    continue;
                if (insert && sqlite3_value_type(argv[i + 2]) == SQLITE_NULL)
                    continue;
                SqlStoreValue(table.Fields(i), vtab->Columns[i].Kind, argv[i + 2]);
            }
            table.Post();
        } catch (...) {
            table.Cancel();
            throw;
        }
        if (insert)
            *rowid = table.RecNo();
        vtab->Numbering = table.File()->NumberingGeneration();
        vtab->NumbersShifted = vtab->NumbersShifted || vtab->Numbering != vtab->NumberingAtStart;
        return SQLITE_OK;
    });
}

sqlite3_module TallricModule = [] {
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = VtabConnect;
    m.xConnect = VtabConnect;
    m.xBestIndex = VtabBestIndex;
    m.xDisconnect = VtabDisconnect;
    m.xDestroy = VtabDisconnect;
    m.xOpen = VtabOpen;
    m.xClose = VtabClose;
    m.xFilter = VtabFilter;
    m.xNext = VtabNext;
    m.xEof = VtabEof;
    m.xColumn = VtabColumn;
    m.xRowid = VtabRowid;
    m.xUpdate = VtabUpdate;
    return m;
}();

// --- exact sums ---

struct TExactSum {
    qint64 Raw = 0;         // every value so far times 10000, while all were fixed decimals
    double Sum = 0;         // the same sum in floating point (Neumaier), for values that are not
    double Compensation = 0;
    qint64 Count = 0;
    bool AllIntegers = true;
    bool Exact = true;
};

void SqlExactSumStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *sum = static_cast<TExactSum *>(sqlite3_aggregate_context(ctx, sizeof(TExactSum)));
    if (!sum)
        return;
    sqlite3_value *v = argv[0];
    int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL)
        return;
    if (type == SQLITE_TEXT || type == SQLITE_BLOB)
        type = sqlite3_value_numeric_type(v) == SQLITE_INTEGER ? SQLITE_INTEGER : SQLITE_FLOAT;
    double d;
    if (type == SQLITE_INTEGER) {
        const qint64 i = sqlite3_value_int64(v);
        qint64 scaled = 0;
        if (__builtin_mul_overflow(i, qint64(10000), &scaled) || __builtin_add_overflow(sum->Raw, scaled, &sum->Raw))
            sum->Exact = sum->AllIntegers = false;
        d = double(i);
    } else {
        d = sqlite3_value_double(v);
        sum->AllIntegers = false;
        bool exact = false;
        const qint64 raw = SqlRawOfDouble(d, &exact);
        if (!exact || __builtin_add_overflow(sum->Raw, raw, &sum->Raw))
            sum->Exact = false;
    }
    const double t = sum->Sum + d;
    sum->Compensation += std::fabs(sum->Sum) >= std::fabs(d) ? (sum->Sum - t) + d : (d - t) + sum->Sum;
    sum->Sum = t;
    ++sum->Count;
}

// SUM of integers is an integer; of fixed decimals the double nearest the exact decimal sum.
void SqlExactSumResult(sqlite3_context *ctx, TExactSum *sum, bool average)
{
    if (sum->AllIntegers && sum->Exact && !average) {
        sqlite3_result_int64(ctx, sum->Raw / 10000);
        return;
    }
    if (sum->Exact) {
        const long double value = (long double)sum->Raw / 10000.0L;
        sqlite3_result_double(ctx, double(average ? value / sum->Count : value));
        return;
    }
    const double value = sum->Sum + sum->Compensation;
    sqlite3_result_double(ctx, average ? value / double(sum->Count) : value);
}

void SqlSumFinal(sqlite3_context *ctx)
{
    auto *sum = static_cast<TExactSum *>(sqlite3_aggregate_context(ctx, 0));
    if (!sum || sum->Count == 0)
        sqlite3_result_null(ctx);
    else
        SqlExactSumResult(ctx, sum, false);
}

void SqlTotalFinal(sqlite3_context *ctx)
{
    auto *sum = static_cast<TExactSum *>(sqlite3_aggregate_context(ctx, 0));
    if (!sum || sum->Count == 0) {
        sqlite3_result_double(ctx, 0);
        return;
    }
    sum->AllIntegers = false;
    SqlExactSumResult(ctx, sum, false);
}

void SqlAvgFinal(sqlite3_context *ctx)
{
    auto *sum = static_cast<TExactSum *>(sqlite3_aggregate_context(ctx, 0));
    if (!sum || sum->Count == 0)
        sqlite3_result_null(ctx);
    else
        SqlExactSumResult(ctx, sum, true);
}

void SqlCaseFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
    const QByteArray out = (sqlite3_user_data(ctx) ? text.toUpper() : text.toLower()).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

} // namespace

void RegisterSqlTableModule(sqlite3 *db, TSqlTables *tables)
{
    sqlite3_create_module(db, "tallric_table", &TallricModule, tables);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "sum", 1, flags, nullptr, nullptr, SqlExactSumStep, SqlSumFinal);
    sqlite3_create_function(db, "total", 1, flags, nullptr, nullptr, SqlExactSumStep, SqlTotalFinal);
    sqlite3_create_function(db, "avg", 1, flags, nullptr, nullptr, SqlExactSumStep, SqlAvgFinal);
    static int upper = 1;
    sqlite3_create_function(db, "upper", 1, flags, &upper, SqlCaseFunction, nullptr, nullptr);
    sqlite3_create_function(db, "lower", 1, flags, nullptr, SqlCaseFunction, nullptr, nullptr);
}

void CreateSqlTable(sqlite3 *db, const QString &name, int index)
{
    const QString sql = QStringLiteral("CREATE VIRTUAL TABLE temp.\"%1\" USING tallric_table(%2)")
                            .arg(QString(name).replace(u'"', QStringLiteral("\"\"")))
                            .arg(index);
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "cannot create the table");
        sqlite3_free(error);
        throw EDBEngineError(TDbErrorCode::General, QStringLiteral("SQL: %1").arg(message));
    }
}
