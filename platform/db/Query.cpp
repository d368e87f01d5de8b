/*
 * Runs one local SQL statement over the tables of a database folder through an in-memory SQLite
 * database and keeps the result as rows of variants. SetSQL reads the parameters out of the
 * translated statement; Run, reached through Open or ExecSQL, opens the named tables, shows them
 * to SQLite, prepares the statement under an authorizer, binds the parameters and steps it to its
 * end. The rows are copied out whole, so tables and connection are released when Run returns.
 * Fields hold no values: they read the query's current row, which First, Last, Next and Prior
 * move. Parameter values are set between SetSQL and Open or ExecSQL.
 */
#include "platform/db/Query.h"

#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/SqlTable.h"
#include "platform/db/Table.h"
#include "platform/db/ValueText.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <cmath>
#include <sqlite3.h>

namespace {

[[noreturn]] void SqlFailure(const QString &message)
{
    throw EDBEngineError(TDbErrorCode::General, QStringLiteral("SQL: %1").arg(message));
}

// Where a path leads with its links and ".." resolved; for a path that does not exist (yet), the
// nearest folder above it that exists, resolved, with the rest as named. Empty for a dangling link.
QString ResolvedPath(const QString &path)
{
    QFileInfo at(path);
    QString rest;
    // Peels names off the end until something exists: for /data/db/new/x.dbf with only /data/db
    // present, rest grows to "x.dbf", then "new/x.dbf". A dangling link does not "exist" either,
    // so without the isSymLink test the loop would step over it and take its name for a plain one.
    while (!at.exists() && !at.isRoot() && !at.isSymLink()) {
        rest = rest.isEmpty() ? at.fileName() : at.fileName() + u'/' + rest;
        at = QFileInfo(at.absolutePath());
    }
    // Empty when the loop stopped at a dangling link, since a canonical path needs an existing
    // target.
    const QString resolved = at.canonicalFilePath();
    if (resolved.isEmpty() || rest.isEmpty())
        return resolved;
    return QDir::cleanPath(resolved + u'/' + rest);
}

// A statement reads and writes the tables of its own database folder only: statements come from
// report templates in a shared folder, so a name with "..", an absolute path or a link that leads
// out of the folder is refused before any table is opened.
void CheckTableInsideFolder(const QString &folder, const QString &name, const QString &path)
{
    QString root = ResolvedPath(QFileInfo(folder).absoluteFilePath());
    // The closing slash makes the prefix test below compare whole folder names: without it
    // /data/db would also match /data/db2/x.dbf.
    if (!root.isEmpty() && !root.endsWith(u'/'))
        root += u'/';
    const QString resolved = ResolvedPath(path);
    // A path that can not be resolved, on either side, counts as outside.
    if (root.isEmpty() || resolved.isEmpty() || !resolved.startsWith(root))
        throw EDBEngineError(TDbErrorCode::General,
                             QStringLiteral("SQL: the statement is refused: the table %1 lies outside the database folder %2")
                                 .arg(name, folder),
                             path);
}

// What the authorizer allows a statement: reading the tables it names, and writing them when it
// is an INSERT, UPDATE or DELETE; nothing else (no ATTACH, which would make a file anywhere, no
// DETACH, PRAGMA, CREATE, DROP or transaction), and the first thing it refused.
struct TSqlAuthorization {
    QSet<QString> Tables;           // upper case
    bool Writes = false;
    // The first reason for a refusal; Run puts it in the error in place of SQLite's own message.
    QString Refused;

    // SQLite calls this while it prepares the statement, once for each action the statement would
    // take. `data` is the TSqlAuthorization given to sqlite3_set_authorizer; for reads and writes
    // `first` is the table's name.
    static int Check(void *data, int action, const char *first, const char *, const char *, const char *)
    {
        auto *self = static_cast<TSqlAuthorization *>(data);
        const auto known = [self](const char *table) {
            return table && self->Tables.contains(QString::fromUtf8(table).toUpper());
        };
        switch (action) {
        // These carry no table to check: the columns that a SELECT or a recursive query reads are
        // asked about separately as SQLITE_READ.
        case SQLITE_SELECT:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_READ:
            if (known(first))
                return SQLITE_OK;
            return self->Refuse(QStringLiteral("a statement reads only the tables it names"));
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            // Tested before the table names, so that a schema change is answered with the verbs
            // that are allowed and not with a remark about tables.
            if (first && qstrnicmp(first, "sqlite_", 7) == 0)     // the schema: CREATE, DROP, ALTER
                return self->Refuse(QStringLiteral("only SELECT, INSERT, UPDATE and DELETE are part of the local SQL"));
            if (self->Writes && known(first))
                return SQLITE_OK;
            return self->Refuse(QStringLiteral("a statement writes only the tables it names"));
        case SQLITE_ATTACH:
            return self->Refuse(QStringLiteral("ATTACH is not part of the local SQL"));
        case SQLITE_DETACH:
            return self->Refuse(QStringLiteral("DETACH is not part of the local SQL"));
        case SQLITE_PRAGMA:
            return self->Refuse(QStringLiteral("PRAGMA is not part of the local SQL"));
        default:
            return self->Refuse(QStringLiteral("only SELECT, INSERT, UPDATE and DELETE are part of the local SQL"));
        }
    }
    // Keeps the earliest reason, as later ones may only follow from it. SQLITE_DENY makes the
    // whole prepare fail, where SQLITE_IGNORE would let the statement go on.
    int Refuse(const QString &why)
    {
        if (Refused.isEmpty())
            Refused = why;
        return SQLITE_DENY;
    }
};

// Owns the connection and its one statement, so that every throw in Run releases both. The
// statement goes first, because sqlite3_close refuses to close a connection with an unfinalized
// statement; both calls accept null.
struct TSqliteConnection {
    sqlite3 *Db = nullptr;
    sqlite3_stmt *Stmt = nullptr;
    ~TSqliteConnection()
    {
        sqlite3_finalize(Stmt);
        sqlite3_close(Db);
    }
};

// The declared type wins over the storage class, because SQLite has no date or boolean storage of
// its own: a boolean arrives as an integer and would otherwise become ftLargeint. Without a
// declared type the value's storage class decides, and SQLITE_NULL falls through to ftString.
TFieldType SqlResultType(const char *declType, int sqliteType)
{
    const QByteArray decl = QByteArray(declType ? declType : "").toUpper();
    if (decl == SqlDateType)
        return ftDate;
    if (decl == SqlDateTimeType)
        return ftDateTime;
    if (decl == SqlBoolType)
        return ftBoolean;
    if (decl == SqlDecimalType)
        return ftFloat;
    switch (sqliteType) {
    case SQLITE_INTEGER: return ftLargeint;
    case SQLITE_FLOAT: return ftFloat;
    case SQLITE_BLOB: return ftBlob;
    default: return ftString;
    }
}

// Reads by the storage class of this very value, which can differ from row to row, and uses the
// column's type only to shape it. SQL null becomes an invalid QVariant, which TQueryField::IsNull
// relies on.
QVariant SqlResultValue(sqlite3_stmt *stmt, int column, TFieldType type)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(stmt, column);
        if (type == ftBoolean)
            return QVariant(v != 0);
        // A whole number in a decimal column may come as an integer; 12 becomes 12.0, so that the
        // column keeps one type.
        if (type == ftFloat)
            return QVariant(double(v));
        return QVariant(v);
    }
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)), sqlite3_column_bytes(stmt, column)));
    default:
        break;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)), sqlite3_column_bytes(stmt, column));
    if (type == ftDate) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        // Text that does not parse as a date is handed on as it is, so the value is not lost;
        // AsDate then tries it with DateFromText.
        return d.isValid() ? QVariant(d) : QVariant(text);
    }
    if (type == ftDateTime) {
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        return dt.isValid() ? QVariant(dt) : QVariant(text);
    }
    return QVariant(text);
}

// `index` counts from 1, as SQLite's parameters do. Text and blobs are bound with
// SQLITE_TRANSIENT, so SQLite takes its own copy: the byte arrays here are gone before the
// statement is stepped.
void SqlBindValue(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
        return;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::Long: case QMetaType::Short:
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        return;
    // SQLite's integers are signed 64-bit, so the upper half of this range would not fit. A double
    // holds it, exactly up to 2^53 and rounded beyond.
    case QMetaType::ULongLong:
        sqlite3_bind_double(stmt, index, value.toDouble());
        return;
    case QMetaType::Double: case QMetaType::Float:
        sqlite3_bind_double(stmt, index, value.toDouble());
        return;
    case QMetaType::QDate:
        value.toDate().isValid() ? (void)sqlite3_bind_text(stmt, index, value.toDate().toString(Qt::ISODate).toUtf8().constData(), -1, SQLITE_TRANSIENT)
                                 : (void)sqlite3_bind_null(stmt, index);
        return;
    case QMetaType::QDateTime:
        sqlite3_bind_text(stmt, index, value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8().constData(), -1, SQLITE_TRANSIENT);
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

} // namespace

// `raw` counts ten-thousandths: 120000 becomes the integer 12, while 125000 leaves a remainder and
// becomes the double 12.5. Whole amounts thus reach SQLite as exact integers.
void TParam::SetAsCurrencyRaw(qint64 raw)
{
    FValue = raw % 10000 == 0 ? QVariant(qint64(raw / 10000)) : QVariant(double(raw) / 10000.0);
}

// --- fields ---

const QVariant &TQueryField::Raw() const
{
    // Raw returns a reference, so the null for an empty result must outlive the call.
    static const QVariant null;
    if (FQuery->FRows.empty())
        return null;
    // No range check is needed: the cursor methods keep FRow on an existing row, even at Eof,
    // where the last row is still read.
    return FQuery->FRows[FQuery->FRow][FIndex];
}

bool TQueryField::IsNull() const
{
    return !Raw().isValid();
}

QVariant TQueryField::Value() const
{
    return Raw();
}

// Fifteen significant digits hide the binary tail of a double: 0.30000000000000004 gives "0.3".
// Null gives an empty string.
QString TQueryField::AsString() const
{
    const QVariant &v = Raw();
    switch (v.typeId()) {
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
    }
}

// Doubles are rounded with halves away from zero: 2.5 gives 3 and -2.5 gives -3. Null gives 0.
qint64 TQueryField::AsLargeInt() const
{
    const QVariant &v = Raw();
    if (v.typeId() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    return v.toLongLong();
}

double TQueryField::AsFloat() const
{
    return Raw().toDouble();
}

// Text counts as true only when it is TRUE, T or Y, in any case and with blanks around it; other
// text is false.
bool TQueryField::AsBoolean() const
{
    const QVariant &v = Raw();
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toUpper();
        return t == u"TRUE" || t == u"T" || t == u"Y";
    }
    return v.toBool();
}

QDate TQueryField::AsDate() const
{
    const QVariant &v = Raw();
    if (v.typeId() == QMetaType::QString)
        return DateFromText(v.toString());
    return v.toDate();
}

QDateTime TQueryField::AsQDateTime() const
{
    return Raw().toDateTime();
}

// The counterpart of TParam::SetAsCurrencyRaw, in ten-thousandths: the double 12.5 gives 125000,
// the integer 12 gives 120000. Null, and text that is not a number, give 0.
qint64 TQueryField::AsCurrencyRaw() const
{
    const QVariant &v = Raw();
    switch (v.typeId()) {
    case QMetaType::Double:
        // Fixed decimals cross SQLite as the double nearest to them: rounding gives them back.
        return qint64(std::llround(v.toDouble() * 10000.0));
    case QMetaType::QString: {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? qint64(std::llround(d * 10000.0)) : 0;
    }
    default:
        return v.toLongLong() * 10000;
    }
}

// --- the query ---

TQuery::TQuery(TSession *session) : FSession(session) {}

TQuery::~TQuery() = default;

// A query made without a session works on the shared default one.
TSession &TQuery::SessionRef() const
{
    return FSession ? *FSession : TSession::Default();
}

// The result is closed first, since its rows and fields belong to the old statement. Parameters
// that the new text names again keep their values.
void TQuery::SetSQL(const QString &text)
{
    Close();
    FSQL = text;
    MakeParams();
}

// Rebuilds FParams from the statement: one entry for each distinct name, whatever its case, and
// one nameless entry for each "?", in the order they stand.
void TQuery::MakeParams()
{
    std::vector<std::unique_ptr<TParam>> old;
    old.swap(FParams);
    // Parameters are read from the statement's SQLite form, where they stand as written.
    QString translated;
    try {
        translated = TranslateSql(FSQL).Text;
    } catch (const EDBEngineError &) {
        // FParams has been emptied by the swap, so the query has no parameters until SetSQL gets a
        // text that translates.
        return;     // reported when the statement runs
    }
    // ":name" and "?" tokens survive translation verbatim, outside quotes.
    bool inString = false;
    QChar quote;
    for (qsizetype i = 0; i < translated.size(); ++i) {
        const QChar ch = translated[i];
        // A doubled quote needs no case of its own: in 'it''s :x' the second quote ends the string
        // and the third starts it again, so :x is still skipped.
        if (inString) {
            if (ch == quote)
                inString = false;
            continue;
        }
        if (ch == u'\'' || ch == u'"') {
            inString = true;
            quote = ch;
        } else if (ch == u'?') {
            FParams.push_back(std::unique_ptr<TParam>(new TParam(QString())));
        } else if (ch == u':' && i + 1 < translated.size() && (translated[i + 1].isLetterOrNumber() || translated[i + 1] == u'_')) {
            qsizetype j = i + 1;
            while (j < translated.size() && (translated[j].isLetterOrNumber() || translated[j] == u'_' || translated[j] == u'$'))
                ++j;
            const QString name = translated.mid(i + 1, j - i - 1);
            // A name used twice shares one parameter, so the caller sets it once and Run binds it
            // wherever it stands.
            bool seen = false;
            for (const auto &p : FParams)
                seen = seen || p->Name().compare(name, Qt::CaseInsensitive) == 0;
            if (!seen) {
                auto param = std::unique_ptr<TParam>(new TParam(name));
                for (const auto &o : old)
                    if (o->Name().compare(name, Qt::CaseInsensitive) == 0)
                        param->FValue = o->FValue;
                FParams.push_back(std::move(param));
            }
            // The loop's own ++i then lands on the character after the name, which may itself open
            // a string.
            i = j - 1;
        }
    }
}

TParam &TQuery::Params(int index)
{
    if (index < 0 || index >= ParamCount())
        throw EDBEngineError(TDbErrorCode::FieldNotFound, QStringLiteral("The statement has no parameter %1.").arg(index));
    return *FParams[index];
}

// Takes the name with or without its colon. Nameless "?" parameters are passed over, so an empty
// name finds nothing; those are reached by index through Params.
TParam &TQuery::ParamByName(const QString &name)
{
    QString key = name.startsWith(u':') ? name.mid(1) : name;
    for (const auto &p : FParams)
        if (!p->Name().isEmpty() && p->Name().compare(key, Qt::CaseInsensitive) == 0)
            return *p;
    throw EDBEngineError(TDbErrorCode::FieldNotFound, QStringLiteral("Parameter '%1' not found.").arg(name));
}

// An open query is left as it is, rows included; to run it again with new parameter values, Close
// it first.
void TQuery::Open()
{
    if (FActive)
        return;
    Run(true);
}

// Destroys the field objects, so references from Fields or FieldByName end here. The statement and
// its parameters stay for the next run.
void TQuery::Close()
{
    FActive = false;
    FFields.clear();
    FRows.clear();
    FRow = 0;
    FEof = FBof = true;
}

void TQuery::ExecSQL()
{
    Close();
    Run(false);
}

// Does the work of Open and ExecSQL; `wantRows` tells whether the result is kept. Both callers
// come with the query closed, and a throw before the end leaves it inactive.
void TQuery::Run(bool wantRows)
{
    const QString folder = SessionRef().FolderOf(FDatabaseName);
    // First pass: which tables the statement names, so that their fields are known.
    const TSqlStatement names = TranslateSql(FSQL);
    // Every verb but SELECT counts as writing here; the authorizer later refuses those that are
    // not INSERT, UPDATE or DELETE.
    const bool writes = names.Verb != u"SELECT";
    std::vector<std::unique_ptr<TTable>> tables;
    TSqlTables set;
    QSet<QString> logicalFields;
    for (const QString &name : names.Tables) {
        auto table = std::make_unique<TTable>(&SessionRef());
        table->SetDatabaseName(folder);
        table->SetTableName(name);
        table->SetReadOnly(!writes);
        // Stands before Exists, so that a name outside the folder ends in the refusal and not in
        // "does not exist".
        CheckTableInsideFolder(folder, name, table->FullPath());
        if (!table->Exists())
            throw EDBEngineError(TDbErrorCode::TableNotFound, QStringLiteral("Table does not exist: %1").arg(name),
                                 QDir(folder).filePath(name));
        table->Open();
        // Gathered by bare field name over all tables: a name that is logical in one of them is
        // treated as logical throughout the statement.
        for (int i = 0; i < table->FieldCount(); ++i)
            if (table->Fields(i).DataType() == ftBoolean)
                logicalFields.insert(table->Fields(i).FieldName().toUpper());
        // The set only borrows the tables, which `tables` owns. Their order is that of
        // names.Tables, and CreateSqlTable below is given the same index.
        set.Tables.push_back(table.get());
        tables.push_back(std::move(table));
    }
    // The second pass translates again, now able to ask which fields are logical.
    const TSqlStatement statement = TranslateSql(FSQL, [&](const QString &field) { return logicalFields.contains(field.toUpper()); });

    // Declared after `tables` and `set`, so it is destroyed before them: the module registered
    // below holds a pointer to `set` for as long as the connection lives.
    TSqliteConnection c;
    if (sqlite3_open_v2(":memory:", &c.Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        SqlFailure(QStringLiteral("cannot start the SQL engine"));
    RegisterSqlTableModule(c.Db, &set);
    // This and the creation of the tables must come before the authorizer is set, which would
    // refuse both.
    sqlite3_exec(c.Db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
    for (int i = 0; i < int(names.Tables.size()); ++i)
        CreateSqlTable(c.Db, SqlTableAlias(names.Tables[i]), i);

    TSqlAuthorization authorization;
    // SQLite reports tables by the alias they were created under, so the aliases are what the
    // authorizer must know.
    for (const QString &name : names.Tables)
        authorization.Tables.insert(SqlTableAlias(name).toUpper());
    authorization.Writes = writes;
    sqlite3_set_authorizer(c.Db, &TSqlAuthorization::Check, &authorization);

    const QByteArray sql = statement.Text.toUtf8();
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(c.Db, sql.constData(), int(sql.size()), &c.Stmt, &tail) != SQLITE_OK)
        SqlFailure(authorization.Refused.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(c.Db))
                                                   : QStringLiteral("the statement is refused: %1").arg(authorization.Refused));
    // Prepare compiles only the first statement and leaves `tail` at the rest. In "SELECT ...;
    // DELETE ..." the second would otherwise be dropped silently; trailing blanks pass.
    if (tail && QByteArray(tail).trimmed().size() > 0)
        SqlFailure(QStringLiteral("only one statement can be run at a time"));
    // Checked before the first step, so an INSERT, UPDATE or DELETE given to Open is refused
    // before it changes a record.
    if (wantRows && sqlite3_column_count(c.Stmt) == 0)
        SqlFailure(QStringLiteral("the statement returns no rows"));

    // Bind: named parameters by name, "?" in order.
    int positional = 0;
    for (int i = 1; i <= sqlite3_bind_parameter_count(c.Stmt); ++i) {
        const char *name = sqlite3_bind_parameter_name(c.Stmt, i);
        if (name && name[0] == ':') {
            SqlBindValue(c.Stmt, i, ParamByName(QString::fromUtf8(name + 1)).Value());
        } else {
            int seen = 0;
            const TParam *param = nullptr;
            // Finds the nameless parameter with this position: with ?, :a, ? in the list, position
            // 1 skips the first, passes over :a and takes the third entry. One that is not found
            // is bound as null.
            for (const auto &p : FParams)
                if (p->Name().isEmpty() && seen++ == positional)
                    param = p.get();
            ++positional;
            SqlBindValue(c.Stmt, i, param ? param->Value() : QVariant());
        }
    }

    const int columns = sqlite3_column_count(c.Stmt);
    std::vector<std::vector<QVariant>> rows;
    std::vector<TFieldType> types(columns, ftUnknown);
    std::vector<const char *> decl(columns);
    for (int i = 0; i < columns; ++i)
        decl[i] = sqlite3_column_decltype(c.Stmt, i);
    int rc;
    while ((rc = sqlite3_step(c.Stmt)) == SQLITE_ROW) {
        std::vector<QVariant> row(columns);
        for (int i = 0; i < columns; ++i) {
            // The first value that is not null settles the column's type. Rows before it hold null
            // in this column, so they need no second look.
            if (types[i] == ftUnknown && sqlite3_column_type(c.Stmt, i) != SQLITE_NULL)
                types[i] = SqlResultType(decl[i], sqlite3_column_type(c.Stmt, i));
            row[i] = SqlResultValue(c.Stmt, i, types[i] == ftUnknown ? SqlResultType(decl[i], SQLITE_NULL) : types[i]);
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        // The error kept by the set is thrown whole, with its own code; SQLite's message would
        // give its text at best.
        if (set.Error)
            throw *set.Error;
        SqlFailure(QString::fromUtf8(sqlite3_errmsg(c.Db)));
    }
    // Read while the connection is still open. A SELECT reports 0.
    FRowsAffected = writes ? sqlite3_changes64(c.Db) : 0;
    if (!wantRows)
        return;
    // An expression over dates (MIN, MAX, CASE ...) has no declared type: text that is a date in
    // every row is taken as a date, as the engine gives it.
    for (int i = 0; i < columns; ++i) {
        // ftString here means that at least one row had text, so an empty or all-null column is
        // not turned into a date column.
        if (decl[i] || types[i] != ftString)
            continue;
        bool allDates = true;
        // Nulls do not count against a date column, but a single other text does: "2024-01-31"
        // beside "n/a" leaves the whole column as text.
        for (const auto &row : rows)
            allDates = allDates && (!row[i].isValid() || QDate::fromString(row[i].toString(), Qt::ISODate).isValid());
        if (!allDates)
            continue;
        types[i] = ftDate;
        for (auto &row : rows)
            if (row[i].isValid())
                row[i] = QDate::fromString(row[i].toString(), Qt::ISODate);
    }

    QStringList used;
    for (int i = 0; i < columns; ++i) {
        QString name = QString::fromUtf8(sqlite3_column_name(c.Stmt, i));
        const QString base = name;
        // FindField ignores case and returns the first match, so names must differ by more than
        // case: three columns NAME become NAME, NAME_1 and NAME_2. Each new name is tested again,
        // in case the statement already uses it.
        for (int n = 1; used.contains(name, Qt::CaseInsensitive); ++n)
            name = QStringLiteral("%1_%2").arg(base).arg(n);
        used << name;
        // A column without any value takes its declared type, or ftString when it has none.
        const TFieldType type = types[i] == ftUnknown ? SqlResultType(decl[i], SQLITE_NULL) : types[i];
        FFields.push_back(std::unique_ptr<TQueryField>(new TQueryField(this, i, name, type)));
    }
    FRows = std::move(rows);
    FActive = true;
    First();
}

// --- the result ---

void TQuery::First()
{
    // An empty result is at Bof and Eof at once, so a loop that runs until Eof does not start.
    FRow = 0;
    FBof = true;
    FEof = FRows.empty();
}

void TQuery::Last()
{
    FRow = FRows.empty() ? 0 : qint64(FRows.size()) - 1;
    FEof = true;
    FBof = FRows.empty();
}

// Eof is set only by stepping past the last row: with three rows the third Next leaves FRow at 2
// and sets FEof, so a loop until Eof sees each row once.
void TQuery::Next()
{
    FBof = false;
    if (FRow + 1 < qint64(FRows.size()))
        ++FRow;
    else
        FEof = true;
}

// Moves off Eof again unless there are no rows. FRow still stood on the last row at Eof, so Prior
// goes to the row before it.
void TQuery::Prior()
{
    FEof = FRows.empty();
    if (FRow > 0)
        --FRow;
    else
        FBof = true;
}

// The reference is good until the query is closed.
TQueryField &TQuery::Fields(int index)
{
    if (index < 0 || index >= FieldCount())
        throw EDBEngineError(TDbErrorCode::FieldNotFound, QStringLiteral("Field index out of range: %1").arg(index));
    return *FFields[index];
}

// Returns nullptr for an unknown name, and for every name while the query is closed, as the fields
// exist only with a result. FieldByName throws instead.
TQueryField *TQuery::FindField(const QString &name)
{
    for (const auto &f : FFields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TQueryField &TQuery::FieldByName(const QString &name)
{
    if (TQueryField *f = FindField(name))
        return *f;
    throw EDBEngineError(TDbErrorCode::FieldNotFound, QStringLiteral("Field '%1' not found.").arg(name));
}
