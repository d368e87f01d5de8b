#pragma once
// The databases of the name provider's tests; their tables are made with MakeTable.
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "products/tests/ProductTables.h"

#include <QList>
#include <QVariant>
#include <memory>

namespace LookupTablesTest {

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
