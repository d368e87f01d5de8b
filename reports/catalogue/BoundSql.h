#pragma once
#include "platform/db/Query.h"

#include <QString>
#include <QVariantList>

// Runs one statement on `database` with `values` bound to its `?` in order. Throws EDBEngineError.
inline void ExecBoundSql(const QString &database, const QString &sql, const QVariantList &values)
{
    TQuery query;
    query.SetDatabaseName(database);
    query.SetSQL(sql);
    for (int i = 0; i < values.size(); ++i)
        query.Params(i).SetValue(values[i]);
    query.ExecSQL();
}
