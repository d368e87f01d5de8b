#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// The engine's local SQL, read with a tokenizer and written out as SQLite SQL over virtual tables
// named after the tables' base names. Values never enter the text: ":name" and "?" stay parameters.
struct TSqlStatement {
    QString Text;           // the SQLite form
    QStringList Tables;     // the tables the statement names, as written (quotes removed), once each
    QString Verb;           // the first word, upper case: SELECT, INSERT, UPDATE, DELETE
};

// A table or field name quoted for a statement built around it ("select ... from " +
// SqlQuoteName(table)): the statement reads it as one name, whatever characters it holds. Values
// are never built into statements this way: they are bound as parameters.
QString SqlQuoteName(const QString &name);

// The name a table goes by inside the SQLite statement: its file name without folder and extension.
QString SqlTableAlias(const QString &tableName);

// Translates one statement. `isLogicalField` tells which column names are logical fields, so that
// comparisons with 'True' / 'False' become 1 / 0. Throws EDBEngineError (InvalidExpression) for
// text that cannot be read and for a second statement after a ';'.
TSqlStatement TranslateSql(const QString &text, const std::function<bool(const QString &)> &isLogicalField = {});
