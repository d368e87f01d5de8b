#include "tools/demo/DemoAccess.h"

#include "platform/db/Table.h"

#include <initializer_list>

namespace DemoAccessDetail {

struct TDemoRow {
    int ID;
    const char *Description;
    int GroupID;
};

// A Paradox table of ID, Description and (for items) GroupID.
void WriteAccessTable(const QString &folder, const QString &name, std::initializer_list<TDemoRow> rows, bool grouped)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("Description"), ftString, 40);
    if (grouped)
        table.FieldDefs().Add(QStringLiteral("GroupID"), ftInteger);
    table.CreateTable();
    table.Open();
    for (const TDemoRow &row : rows) {
        table.Append();
        table.Fields(0).SetAsInteger(row.ID);
        table.Fields(1).SetAsString(QString::fromLatin1(row.Description));
        if (grouped)
            table.Fields(2).SetAsInteger(row.GroupID);
        table.Post();
    }
}

} // namespace DemoAccessDetail

using DemoAccessDetail::WriteAccessTable;

void WriteDemoAccess(const QString &dataFolder, const QString &automationFolder, const QString &accessFolder)
{
    TTable jobs;
    jobs.SetDatabaseName(dataFolder);
    jobs.SetTableName(QStringLiteral("Jobs.dbf"));
    jobs.FieldDefs().Add(QStringLiteral("N_ID"), ftInteger);
    jobs.FieldDefs().Add(QStringLiteral("C_DESCRIPT"), ftString, 40);
    jobs.CreateTable();
    jobs.Open();
    for (const auto &[id, name] : {std::pair{1, "Cashier"}, {2, "Cook"}, {3, "Waiter"}, {4, "Stock keeper"}, {5, "Cleaner"}}) {
        jobs.Append();
        jobs.Fields(0).SetAsInteger(id);
        jobs.Fields(1).SetAsString(QString::fromLatin1(name));
        jobs.Post();
    }
    jobs.Close();

    WriteAccessTable(automationFolder, QStringLiteral("AuSiteGroup.db"), {{1, "Shop", 0}, {2, "Bistro", 0}}, false);
    WriteAccessTable(automationFolder, QStringLiteral("AuSites.db"),
                     {{1, "Shop lights", 1}, {2, "Shop shutters", 1}, {3, "Bistro lights", 2}, {4, "Bistro ventilation", 2},
                      {5, "Car park lights", 0}},
                     true);
    WriteAccessTable(accessFolder, QStringLiteral("AccLockGroups.db"), {{1, "Front", 0}, {2, "Back", 0}}, false);
    WriteAccessTable(accessFolder, QStringLiteral("AccLocks.db"),
                     {{1, "Shop door", 1}, {2, "Bistro door", 1}, {3, "Delivery door", 2}, {4, "Cold store", 2}, {5, "Office", 2}},
                     true);
}
