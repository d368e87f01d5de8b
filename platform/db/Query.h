#pragma once
#include "platform/db/FieldDefs.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class TQuery;
class TSession;

// A value bound to a parameter of a statement: ":name" or "?" (counted from 0 in the order
// they appear). Values are bound, never written into the statement's text.
class TParam {
public:
    const QString &Name() const { return FName; }
    void SetValue(const QVariant &value) { FValue = value; }
    const QVariant &Value() const { return FValue; }
    void SetAsString(const QString &value) { FValue = value; }
    void SetAsInteger(qint64 value) { FValue = QVariant(value); }
    void SetAsFloat(double value) { FValue = value; }
    void SetAsBoolean(bool value) { FValue = value; }
    void SetAsDate(const QDate &value) { FValue = value; }
    void SetAsDateTime(const QDateTime &value) { FValue = value; }
    // A fixed-decimal value times 10000 (the raw form of a Money amount), bound exactly.
    void SetAsCurrencyRaw(qint64 raw);
    void Clear() { FValue = QVariant(); }

private:
    friend class TQuery;
    explicit TParam(QString name) : FName(std::move(name)) {}
    QString FName;
    QVariant FValue;
};

// One column of a query's result, read from the current row.
class TQueryField {
public:
    const QString &FieldName() const { return FName; }
    TFieldType DataType() const { return FType; }
    int Index() const { return FIndex; }
    bool IsNull() const;
    // QString, qint64, double, bool, QDate, QDateTime or QByteArray; invalid = Null.
    QVariant Value() const;
    QVariant AsVariant() const { return Value(); }
    QString AsString() const;
    int AsInteger() const { return int(AsLargeInt()); }
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDate AsDate() const;
    QDateTime AsQDateTime() const;
    // The value times 10000, exact for fixed-decimal values (the raw form of a Money amount).
    qint64 AsCurrencyRaw() const;

private:
    friend class TQuery;
    TQueryField(const TQuery *query, int index, QString name, TFieldType type)
        : FQuery(query), FIndex(index), FName(std::move(name)), FType(type) {}
    const QVariant &Raw() const;
    const TQuery *FQuery;
    int FIndex;
    QString FName;
    TFieldType FType;
};

// The engine's local SQL over the tables of one database folder (dBASE, and any other format
// behind TTable). Each table a statement names is opened for the statement and seen by SQLite as a
// virtual table: reads go by record number, writes through TTable (record locks, the write
// observer). Open runs a SELECT and keeps its rows as a read-only data set; ExecSQL runs INSERT,
// UPDATE or DELETE. Errors raise EDBEngineError.
class TQuery {
public:
    explicit TQuery(TSession *session = nullptr);
    ~TQuery();
    TQuery(const TQuery &) = delete;
    TQuery &operator=(const TQuery &) = delete;

    void SetSession(TSession *session) { FSession = session; }
    // A database name of the session, or a folder (Windows or local path).
    void SetDatabaseName(const QString &name) { FDatabaseName = name; }
    const QString &DatabaseName() const { return FDatabaseName; }

    // One statement; setting it closes the query and makes the parameters anew (values of
    // parameters with the same name are kept).
    void SetSQL(const QString &text);
    const QString &SQL() const { return FSQL; }
    int ParamCount() const { return int(FParams.size()); }
    TParam &Params(int index);
    // Throws EDBEngineError (FieldNotFound) for an unknown parameter.
    TParam &ParamByName(const QString &name);

    // --- running ---
    void Open();
    void Close();
    void SetActive(bool active) { active ? Open() : Close(); }
    bool Active() const { return FActive; }
    void ExecSQL();
    // Records inserted, changed or deleted by the last ExecSQL.
    qint64 RowsAffected() const { return FRowsAffected; }

    // --- the result ---
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool IsEmpty() const { return FRows.empty(); }
    qint64 RecordCount() const { return qint64(FRows.size()); }
    qint64 RecNo() const { return FRows.empty() ? 0 : FRow + 1; }   // 1-based
    int FieldCount() const { return int(FFields.size()); }
    TQueryField &Fields(int index);
    TQueryField *FindField(const QString &name);
    TQueryField &FieldByName(const QString &name);

private:
    friend class TQueryField;
    struct TRun;
    void Run(bool wantRows);
    void MakeParams();
    TSession &SessionRef() const;

    TSession *FSession;
    QString FDatabaseName;
    QString FSQL;
    std::vector<std::unique_ptr<TParam>> FParams;
    bool FActive = false;
    qint64 FRowsAffected = 0;
    std::vector<std::unique_ptr<TQueryField>> FFields;
    std::vector<std::vector<QVariant>> FRows;
    qint64 FRow = 0;
    bool FEof = true;
    bool FBof = true;
};
