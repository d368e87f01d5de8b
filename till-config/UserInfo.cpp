#include "till-config/UserInfo.h"

#include "core/DravikData.h"
#include "core/UserDirectory.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"

namespace UserInfoDetail {

const QString UsersTable = QStringLiteral("Users.DBF");
const QString GroupsTable = QStringLiteral("USERGROUP.DBF");

QString Text(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field && !field->IsNull() ? field->AsString().trimmed() : QString();
}

int Number(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field && !field->IsNull() ? field->AsInteger() : 0;
}

bool Flag(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field && !field->IsNull() && field->AsBoolean();
}

QByteArray Bytes(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field && !field->IsNull() ? field->AsBytes() : QByteArray();
}

void OpenTable(TTable &table, const QString &dataFolder, const QString &name)
{
    table.SetDatabaseName(dataFolder);
    table.SetTableName(name);
    table.Open();
}

// Reads every row of the table into `items`, one object a row, filled by `read`; on a read error
// the rows read so far stay.
template <class T, class TRead>
void LoadRows(std::vector<std::unique_ptr<T>> &items, const QString &dataFolder, const QString &name, TRead read)
{
    items.clear();
    TTable table;
    OpenTable(table, dataFolder, name);
    for (table.First(); !table.Eof(); table.Next()) {
        auto item = std::make_unique<T>();
        read(table, *item);
        items.push_back(std::move(item));
    }
}

// Opens the table on the row of `id` in `keyField`, in edit, or on a new row when there is none.
void EditOrAppend(TTable &table, const QString &dataFolder, const QString &name, const QString &keyField, int id)
{
    OpenTable(table, dataFolder, name);
    if (table.Locate(keyField, {id}))
        table.Edit();
    else
        table.Append();
    table.FieldByName(keyField).SetAsInteger(id);
}

struct TSharedUsers {
    std::unique_ptr<TUserInfoList> List;
    int Holders = 0;
};
TSharedUsers SharedUsers;

// The data module's view of the users and groups.
class TUserDirectory : public IUserDirectory {
public:
    TUserDirectory(TUserInfoList *users, std::unique_ptr<TPersonnelGroupList> groups)
        : FUsers(users), FGroups(std::move(groups))
    {
    }
    ~TUserDirectory() override { DestroyUsersList(); }

    QList<TLogonUser> Users() const override
    {
        QList<TLogonUser> result;
        for (const auto &user : FUsers->Items())
            result.append({user->ID, user->Name, user->Password, user->SysName, user->GroupID, user->Deleted, true});
        return result;
    }

    std::optional<TLogonGroup> FindGroup(int id) const override
    {
        const TPersonnelGroup *group = FGroups->DBFindKey(id);
        if (!group)
            return std::nullopt;
        return TLogonGroup{group->ID, group->Name, group->NavBarStream, group->IsROMers, group->PageDefStream, group->GroupLevel};
    }

    void SavePassword(int userID, const QString &password) override
    {
        TUserInfo *user = FUsers->Find(userID);
        if (!user)
            throw Exception(QStringLiteral("Unknown user %1").arg(userID));
        const QString old = user->Password;
        user->Password = password;
        try {
            FUsers->Save(*user);
        } catch (...) {
            user->Password = old;
            throw;
        }
    }

private:
    TUserInfoList *FUsers;
    std::unique_ptr<TPersonnelGroupList> FGroups;
};

} // namespace UserInfoDetail

using namespace UserInfoDetail;

qint64 BinValidityFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return Q_INT64_C(0x7FFFFFFFFFFFFFFF);
    bool ok = false;
    const quint64 bits = trimmed.startsWith(u'$') ? trimmed.mid(1).toULongLong(&ok, 16) : 0;
    return ok && trimmed.size() <= 17 ? qint64(bits) : 0;   // damaged: allows nothing
}

QString BinValidityToText(qint64 bits)
{
    return u'$' + QString::number(quint64(bits), 16).toUpper().rightJustified(16, u'0');
}

void TPersonnelGroupList::Load(const QString &dataFolder)
{
    LoadRows(FItems, dataFolder, GroupsTable, [](TTable &table, TPersonnelGroup &group) {
        group.ID = Number(table, "ID");
        group.Name = Text(table, "C_DESCRIPT");
        group.NavBarStream = Bytes(table, "B_NAVBAR");
        group.PageDefStream = Bytes(table, "B_PAGEDEF");
        group.Deleted = Flag(table, "L_DELETED");
        group.IsROMers = Flag(table, "ROMERS");
        group.OverAccount = Number(table, "N_OVER_ACC");
        group.ShortAccount = Number(table, "N_SHORT_ACC");
        group.AutoValidity = Text(table, "C_AUTO_VAL");
        group.JobValidity = Text(table, "C_JOB_VAL");
        group.AccessValidity = Bytes(table, "B_ACCESS");
        group.Recurrence = Bytes(table, "B_SCHEDULE");
        group.GroupLevel = Number(table, "N_LEVEL");
        for (QString *validity : {&group.AutoValidity, &group.JobValidity})
            if (validity->isEmpty())
                *validity = AllIDsValidity;
    });
}

const TPersonnelGroup *TPersonnelGroupList::DBFindKey(int id) const
{
    for (const auto &group : FItems)
        if (group->ID == id)
            return group.get();
    return nullptr;
}

void TUserInfoList::Load(const QString &dataFolder)
{
    FDataFolder = dataFolder;
    LoadRows(FItems, dataFolder, UsersTable, [](TTable &table, TUserInfo &user) {
        user.ID = Number(table, "N_NR");
        user.Name = Text(table, "C_NAME");
        user.Password = Text(table, "C_PASSWORD");
        user.SysName = Text(table, "C_SYSNAME");
        user.GroupID = Number(table, "N_GROUP");
        user.Deleted = Flag(table, "L_DELETED");
    });
}

void TUserInfoList::Save(const TUserInfo &user)
{
    Save(FDataFolder, user);
}

void TUserInfoList::Save(const QString &dataFolder, const TUserInfo &user)
{
    TTable table;
    EditOrAppend(table, dataFolder, UsersTable, QStringLiteral("N_NR"), user.ID);
    table.FieldByName(QStringLiteral("C_NAME")).SetAsString(user.Name);
    table.FieldByName(QStringLiteral("C_PASSWORD")).SetAsString(user.Password);
    table.FieldByName(QStringLiteral("C_SYSNAME")).SetAsString(user.SysName);
    table.FieldByName(QStringLiteral("N_GROUP")).SetAsInteger(user.GroupID);
    table.FieldByName(QStringLiteral("L_DELETED")).SetAsBoolean(user.Deleted);
    table.Post();
}

void TPersonnelGroupList::Save(const QString &dataFolder, const TPersonnelGroup &group)
{
    TTable table;
    EditOrAppend(table, dataFolder, GroupsTable, QStringLiteral("ID"), group.ID);
    table.FieldByName(QStringLiteral("C_DESCRIPT")).SetAsString(group.Name);
    table.FieldByName(QStringLiteral("B_NAVBAR")).SetAsBytes(group.NavBarStream);
    table.FieldByName(QStringLiteral("B_PAGEDEF")).SetAsBytes(group.PageDefStream);
    table.FieldByName(QStringLiteral("L_DELETED")).SetAsBoolean(group.Deleted);
    table.FieldByName(QStringLiteral("ROMERS")).SetAsBoolean(group.IsROMers);
    table.FieldByName(QStringLiteral("N_OVER_ACC")).SetAsInteger(group.OverAccount);
    table.FieldByName(QStringLiteral("N_SHORT_ACC")).SetAsInteger(group.ShortAccount);
    table.FieldByName(QStringLiteral("C_AUTO_VAL")).SetAsString(group.AutoValidity);
    table.FieldByName(QStringLiteral("C_JOB_VAL")).SetAsString(group.JobValidity);
    table.FieldByName(QStringLiteral("B_ACCESS")).SetAsBytes(group.AccessValidity);
    table.FieldByName(QStringLiteral("B_SCHEDULE")).SetAsBytes(group.Recurrence);
    table.FieldByName(QStringLiteral("N_LEVEL")).SetAsInteger(group.GroupLevel);
    table.Post();
}

void CreateUserTables(const QString &dataFolder)
{
    struct TColumn {
        const char *Name;
        TFieldType Type;
        int Size;
    };
    const auto create = [&dataFolder](const QString &name, std::initializer_list<TColumn> columns) {
        TTable table;
        table.SetDatabaseName(dataFolder);
        table.SetTableName(name);
        table.SetTableLevel(7);   // binary columns and long column names
        for (const TColumn &column : columns)
            table.FieldDefs().Add(QString::fromLatin1(column.Name), column.Type, column.Size);
        table.CreateTable();
    };
    create(GroupsTable, {{"ID", ftInteger, 0}, {"C_DESCRIPT", ftString, 40}, {"N_OVER_ACC", ftInteger, 0},
                         {"N_SHORT_ACC", ftInteger, 0}, {"N_RESERVED", ftInteger, 0}, {"C_AUTO_VAL", ftString, 20},
                         {"C_JOB_VAL", ftString, 20}, {"B_ACCESS", ftBlob, 0}, {"B_SCHEDULE", ftBlob, 0},
                         {"B_NAVBAR", ftBlob, 0}, {"B_PAGEDEF", ftBlob, 0}, {"L_DELETED", ftBoolean, 0},
                         {"N_LEVEL", ftInteger, 0}, {"ROMERS", ftBoolean, 0}});
    create(UsersTable, {{"N_NR", ftInteger, 0},      {"C_NAME", ftString, 16},     {"C_TIME_IN", ftString, 5},
                        {"C_TIME_OUT", ftString, 5}, {"C_DATE_IN", ftDate, 0},     {"C_DATE_OUT", ftDate, 0},
                        {"L_PROV", ftBoolean, 0},    {"P_LVL", ftInteger, 0},      {"N_AUTO_VAL", ftLargeint, 0},
                        {"N_WAGES", ftCurrency, 0},  {"L_DELETED", ftBoolean, 0},  {"N_GROUP", ftInteger, 0},
                        {"C_FIRST", ftString, 30},   {"C_MIDDLE", ftString, 8},    {"C_LAST", ftString, 30},
                        {"D_HIRE", ftDate, 0},       {"D_VALID_TO", ftDate, 0},    {"C_ADDRESS", ftString, 60},
                        {"C_POSTCODE", ftString, 10}, {"C_PLACE", ftString, 40},   {"N_COUNTRY", ftInteger, 0},
                        {"C_PHONE", ftString, 20},   {"D_BIRTH", ftDate, 0},       {"L_MARRIED", ftBoolean, 0},
                        {"D_WEDDING", ftDate, 0},    {"C_PARTNER", ftString, 40},  {"N_CHILDREN", ftInteger, 0},
                        {"N_RESERVED", ftInteger, 0}, {"C_PASSWORD", ftString, 12}, {"C_GSM", ftString, 20},
                        {"L_FULLTIME", ftBoolean, 0}, {"N_HOURS", ftCurrency, 0},  {"N_COST", ftCurrency, 0},
                        {"N_ADDSAL", ftCurrency, 0}, {"N_OVER_ACC", ftInteger, 0}, {"N_SHORT_ACC", ftInteger, 0},
                        {"N_JOBS", ftString, 17},    {"C_SYSNAME", ftString, 40}});
}

TUserInfo *TUserInfoList::Find(int id)
{
    for (const auto &user : FItems)
        if (user->ID == id)
            return user.get();
    return nullptr;
}

QString TUserInfoList::UserName(int id) const
{
    for (const auto &user : FItems)
        if (user->ID == id)
            return user->Name;
    return {};
}

TUserInfoList *CreateUsersList(const QString &dataFolder)
{
    ++SharedUsers.Holders;
    if (!SharedUsers.List) {
        SharedUsers.List = std::make_unique<TUserInfoList>();
        try {
            SharedUsers.List->Load(dataFolder);
        } catch (const Exception &error) {
            Logger()->LogError(QStringLiteral("Opening UserInfoList failed.: ") + error.Message());
        }
    }
    return SharedUsers.List.get();
}

void DestroyUsersList()
{
    if (SharedUsers.Holders <= 0)
        return;
    if (--SharedUsers.Holders == 0)
        SharedUsers.List.reset();
}

void AttachUsersToDataModule(TDravikData &data)
{
    auto groups = std::make_unique<TPersonnelGroupList>();
    try {
        groups->Load(data.DataPath);
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("Opening PersonnelGroupList failed.: ") + error.Message());
    }
    data.SetUserDirectory(std::make_shared<TUserDirectory>(CreateUsersList(data.DataPath), std::move(groups)));
}
