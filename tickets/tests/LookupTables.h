#pragma once
// Small lookup tables for the tests of the name provider and the ticket views.
#include "foundation/Money.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"

#include <QList>
#include <QVariant>
#include <memory>

namespace LookupTablesTest {

struct TColumn {
    const char *Name;
    TFieldType Type;
    int Size = 0;
};

// Creates the table (dBASE or Paradox by the name's extension) with one row per value list; a
// Money value is written exactly, an invalid value leaves the field empty.
inline void WriteTable(const QString &folder, const QString &name, const QList<TColumn> &columns, const QList<QVariantList> &rows)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    for (const TColumn &column : columns)
        table.FieldDefs().Add(column.Name, column.Type, column.Size);
    table.CreateTable();
    table.Open();
    for (const QVariantList &row : rows) {
        table.Append();
        for (int i = 0; i < row.size(); ++i) {
            if (!row[i].isValid())
                continue;
            if (row[i].metaType() == QMetaType::fromType<Money>())
                table.Fields(i).SetAsCurrencyRaw(row[i].value<Money>().Raw());
            else
                table.Fields(i).SetValue(row[i]);
        }
        table.Post();
    }
    table.Close();
}

inline QVariant MoneyCell(const char *text)
{
    return QVariant::fromValue(Money::Parse(QString::fromLatin1(text)));
}

// The databases DRAVIK, KMData and RETAIL of the default session, bound to folders while it lives.
class TTestDatabases {
public:
    TTestDatabases(const QString &dravik, const QString &kmData, const QString &retail)
    {
        for (const auto &[name, folder] : {std::pair{"DRAVIK", dravik}, std::pair{"KMData", kmData}, std::pair{"RETAIL", retail}}) {
            auto database = std::make_unique<TDatabase>(&TSession::Default());
            database->SetDatabaseName(name);
            database->SetParam("PATH", folder);
            database->Open();
            FDatabases.push_back(std::move(database));
        }
    }

private:
    std::vector<std::unique_ptr<TDatabase>> FDatabases;
};

} // namespace LookupTablesTest
