#include "bench/BenchTables.h"
#include "core/MessageBoxes.h"
#include "foundation/QBits.h"
#include "foundation/Recurr.h"
#include "till-config/UserInfo.h"

#include <QDir>
#include <QtEndian>
#include <benchmark/benchmark.h>

namespace UsersBenchDetail {

constexpr int Users = 5000, Groups = 200;

QByteArray Le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Users.DBF with 5,000 users, USERGROUP.DBF with 200 groups of 20 page rights each, and an
// AccUserAccess.db row (schedule and locks in JSON) for every user.
QString WriteInstallation()
{
    const QString folder = BenchFolder(QStringLiteral("users"));
    if (QFileInfo::exists(folder + QStringLiteral("/AccUserAccess.db")))
        return folder;
    CreateUserTables(folder);
    CreateUserAccessTable(folder);
    QByteArray rights = Le32(20);
    for (int page = 1; page <= 20; ++page)
        rights += Le32(quint32(page)) + Le32(1u << (page % 12)) + QByteArray(2, '\0');
    TTable groups;
    groups.SetDatabaseName(folder);
    groups.SetTableName(QStringLiteral("USERGROUP.DBF"));
    groups.Open();
    for (int id = 1; id <= Groups; ++id) {
        groups.Append();
        groups.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        groups.FieldByName(QStringLiteral("C_DESCRIPT")).SetAsString(QStringLiteral("Group %1").arg(id));
        groups.FieldByName(QStringLiteral("B_NAVBAR")).SetAsBytes(QByteArray(600, 'n'));
        groups.FieldByName(QStringLiteral("B_PAGEDEF")).SetAsBytes(rights);
        groups.FieldByName(QStringLiteral("N_LEVEL")).SetAsInteger(id % 100);
        groups.Post();
    }
    TTable users;
    users.SetDatabaseName(folder);
    users.SetTableName(QStringLiteral("Users.DBF"));
    users.Open();
    TTable access;
    access.SetDatabaseName(folder);
    access.SetTableName(QStringLiteral("AccUserAccess.db"));
    access.Open();
    TRecurrence rule;
    rule.SetAccessTimeStart(0.25);
    rule.SetAccessTimeEnd(0.9);
    const QString schedule = rule.SaveToJsonText();
    for (int id = 1; id <= Users; ++id) {
        users.Append();
        users.FieldByName(QStringLiteral("N_NR")).SetAsInteger(id);
        users.FieldByName(QStringLiteral("C_NAME")).SetAsString(QStringLiteral("user%1").arg(id));
        users.FieldByName(QStringLiteral("C_FIRST")).SetAsString(QStringLiteral("First%1").arg(id));
        users.FieldByName(QStringLiteral("C_LAST")).SetAsString(QStringLiteral("Last%1").arg(id));
        users.FieldByName(QStringLiteral("N_GROUP")).SetAsInteger(id % Groups + 1);
        users.FieldByName(QStringLiteral("C_PASSWORD")).SetAsString(QStringLiteral("pw%1").arg(id));
        users.FieldByName(QStringLiteral("N_WAGES")).SetAsCurrencyRaw(qint64(id) * 10000);
        users.FieldByName(QStringLiteral("L_FULLTIME")).SetAsBoolean(true);
        users.Post();
        access.Append();
        access.FieldByName(QStringLiteral("UserID")).SetAsInteger(id);
        access.FieldByName(QStringLiteral("ScheduleJson")).SetAsString(schedule);
        access.FieldByName(QStringLiteral("AccessMapJson")).SetAsString(QStringLiteral("1011001110"));
        access.Post();
    }
    return folder;
}

} // namespace UsersBenchDetail

// What the log-on and the users page wait for: the shared user list with every user's access data,
// and the shared group list with every group's rights.
static void BM_LoadUsersAndGroups(benchmark::State &state)
{
    const QString folder = UsersBenchDetail::WriteInstallation();
    MessageBoxes::SetBatchRun(true);
    std::size_t loaded = 0;
    for (auto _ : state) {
        TUserInfoList users;
        users.Load(folder, folder);
        TPersonnelGroupList *groups = CreatePersonnelGroupList(folder);
        loaded = users.Items().size() + groups->Count();
        DestroyPersonnelGroupList();
    }
    state.counters["records"] = double(loaded);
    state.SetItemsProcessed(state.iterations() * std::int64_t(loaded));
}
BENCHMARK(BM_LoadUsersAndGroups)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
