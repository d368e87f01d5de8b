#pragma once
#include "platform/db/DbError.h"

#include <QString>
#include <optional>
#include <vector>

struct sqlite3;
class TTable;

// The tables of one statement, seen by SQLite as virtual tables of the module "tallric_table".
// Failures inside SQLite's calls are kept here, so that the table layer's own error (a locked
// record, a damaged file) reaches the caller as it was raised.
struct TSqlTables {
    std::vector<TTable *> Tables;
    std::optional<EDBEngineError> Error;
};

// Registers the module and the functions the dialect needs (exact SUM/TOTAL/AVG, UPPER and LOWER
// for all letters) on the connection; `tables` must outlive it.
void RegisterSqlTableModule(sqlite3 *db, TSqlTables *tables);
// Makes table `index` of the set visible as temp.<name>.
void CreateSqlTable(sqlite3 *db, const QString &name, int index);
// The SQLite declared type of each column kind, read back for result columns.
inline constexpr const char *SqlDateType = "DATE";
inline constexpr const char *SqlDateTimeType = "TIMESTAMP";
inline constexpr const char *SqlBoolType = "BOOLEAN";
inline constexpr const char *SqlDecimalType = "DECIMAL";
