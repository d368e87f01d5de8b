#pragma once
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class TDravikData;

// The stored form of a 64-bit ID set in which every ID from 1 to 63 is allowed.
inline const QString AllIDsValidity = QStringLiteral("$7FFFFFFFFFFFFFFF");
// A 64-bit ID set from its stored form, "$" and hexadecimal digits (bit ID-1 stands for ID); empty
// text is the default set of IDs 1 to 63, damaged text allows no ID.
qint64 BinValidityFromText(const QString &text);
QString BinValidityToText(qint64 bits);

// One personnel group of USERGROUP.DBF: its name, level, cash-up accounts and rights.
class TPersonnelGroup {
public:
    int ID = 0;
    QString Name;
    QByteArray NavBarStream;   // empty: the group's members cannot log on
    QByteArray PageDefStream;
    bool IsROMers = false;
    bool Deleted = false;
    int GroupLevel = 0;        // 0 to 100
    int OverAccount = 0, ShortAccount = 0;   // ledger accounts for cash-up overs and shorts
    QString AutoValidity = AllIDsValidity;   // automation sites, stored form
    QString JobValidity = AllIDsValidity;    // job capabilities, stored form
    QByteArray AccessValidity;               // access-control locks, bit-set stream form
    QByteArray Recurrence;                   // access schedule, rule stream form
    const QString &GetName() const { return Name; }
    qint64 BinAutoValidity() const { return BinValidityFromText(AutoValidity); }
    void SetBinAutoValidity(qint64 bits) { AutoValidity = BinValidityToText(bits); }
    qint64 BinJobValidity() const { return BinValidityFromText(JobValidity); }
    void SetBinJobValidity(qint64 bits) { JobValidity = BinValidityToText(bits); }
};

// One user of Users.DBF. The log-on name is Name; the password is kept as the table keeps it,
// because the tills read the same column.
class TUserInfo {
public:
    int ID = 0;
    QString Name;
    QString Password;
    QString SysName;           // the operating-system login name for the automatic log-on
    int GroupID = 0;
    bool Deleted = false;
};

class TPersonnelGroupList {
public:
    // Loads every row of USERGROUP.DBF in `dataFolder`; throws Exception on a read error.
    void Load(const QString &dataFolder);
    // Writes the group's row (edited when its id is found, else appended); throws Exception.
    static void Save(const QString &dataFolder, const TPersonnelGroup &group);
    // The group with that id, or null.
    const TPersonnelGroup *DBFindKey(int id) const;
    std::size_t Count() const { return FItems.size(); }
private:
    std::vector<std::unique_ptr<TPersonnelGroup>> FItems;
};

class TUserInfoList {
public:
    // Loads every row of Users.DBF in `dataFolder` in table order; throws Exception on a read error,
    // keeping the users read so far.
    void Load(const QString &dataFolder);
    // Writes the user's row (edited when its id is found, else appended); throws Exception.
    void Save(const TUserInfo &user);
    static void Save(const QString &dataFolder, const TUserInfo &user);
    TUserInfo *Find(int id);
    // The log-on name of that user, empty when unknown.
    QString UserName(int id) const;
    const std::vector<std::unique_ptr<TUserInfo>> &Items() const { return FItems; }
private:
    QString FDataFolder;
    std::vector<std::unique_ptr<TUserInfo>> FItems;
};

// Creates empty Users.DBF and USERGROUP.DBF in `dataFolder`, columns in the order the tills read.
void CreateUserTables(const QString &dataFolder);

// The process-wide users list, created and loaded by the first holder (a failed load is logged and
// leaves the list as far as it was read); each call counts one more holder.
TUserInfoList *CreateUsersList(const QString &dataFolder);
// One holder less; the list is freed when no holder is left.
void DestroyUsersList();

// Gives the data module its users and groups for the log-on (called at the loaders' stage).
void AttachUsersToDataModule(TDravikData &data);
