#pragma once
#include "foundation/Money.h"
#include "till-config/UserGroupPermissions.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

class TDravikData;
class TQBits;
class TQImage;
class TRecurrence;
class TTable;
class TTableChange;

// The stored form of a 64-bit ID set in which every ID from 1 to 63 is allowed.
inline const QString AllIDsValidity = QStringLiteral("$7FFFFFFFFFFFFFFF");
// A 64-bit ID set from its stored form: "$" and hexadecimal digits, or a decimal number (bit ID-1
// stands for ID). Empty text is the default set of IDs 1 to 63; damaged text allows no ID.
qint64 BinValidityFromText(const QString &text);
// "$" and the upper-case hexadecimal digits, without leading zeros.
QString BinValidityToText(qint64 bits);

// One personnel group of USERGROUP.DBF: its name, level, cash-up accounts and rights. A user is a
// group record extended by personal data, so the fields serve both.
class TPersonnelGroup {
public:
    TPersonnelGroup() = default;
    TPersonnelGroup(int id, QString name, QByteArray navBarStream, QByteArray pageDefStream, bool isROMers, bool deleted);
    virtual ~TPersonnelGroup();
    TPersonnelGroup(const TPersonnelGroup &) = default;
    TPersonnelGroup &operator=(const TPersonnelGroup &) = default;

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
    QByteArray Recurrence;                   // access schedule, rule stream form; empty: the default rule
    TUserGroupPermissionsList GroupPermissions;   // parsed from PageDefStream
    // The stations chosen in the editor, written with the record's row; none: left as stored.
    std::shared_ptr<const TQBits> Stations;

    const QString &GetName() const { return Name; }
    qint64 BinAutoValidity() const { return BinValidityFromText(AutoValidity); }
    void SetBinAutoValidity(qint64 bits) { AutoValidity = BinValidityToText(bits); }
    qint64 BinJobValidity() const { return BinValidityFromText(JobValidity); }
    void SetBinJobValidity(qint64 bits) { JobValidity = BinValidityToText(bits); }

    // The schedule as a rule; false (rule unchanged) when the stored form is damaged.
    bool GetRecurrence(TRecurrence &rule) const;
    void SetRecurrence(const TRecurrence &rule);
    // The access-lock set; false (set unchanged) when the stored form is damaged.
    bool GetAccessBits(TQBits &bits) const;
    void SetAccessBits(const TQBits &bits);

    // Parses the rights again from PageDefStream. Damaged data is shown in an error box and leaves
    // every command withdrawn; false then.
    bool LoadPermissions();

    // Grid values: 1 ID, 2 name, 3 level; anything else Null.
    virtual QVariant GetValue(int valueIndex) const;
};

// One user of Users.DBF. The log-on name is Name; the password is kept as the table keeps it,
// because the tills read the same column: it is never logged or shown. A user's own schedule and
// lock set live in AccUserAccess.db; navigation bar, rights and the managers' flag are the group's.
class TUserInfo : public TPersonnelGroup {
public:
    TUserInfo();
    TUserInfo(int id, QString name, QString password, QString sysName, int groupID, bool deleted);
    ~TUserInfo() override;
    TUserInfo(const TUserInfo &other);
    TUserInfo &operator=(const TUserInfo &other);

    QString Password;
    QString SysName;           // the operating-system login name for the automatic log-on
    int GroupID = 0;
    QString FirstName, MiddleName, LastName;
    double BirthDate = 0, HireDate = 0, ValidUntil = 0, WeddingDate = 0;   // day numbers; 0: not set
    QString Address, PostCode, Place;
    int CountryID = 0;
    QString Phone, GSM;
    bool Married = false;
    QString PartnerName;
    int Children = 0;
    Money Salary, Cost, AdditSalary;
    bool PartTime = false;
    Money Hours;               // contract hours of a part-time user
    bool Commissions = false;
    std::unique_ptr<TQImage> Photo;   // none: no photo
    bool NewPhoto = false;            // the photo changed and must be written
    QString PhotoDamage;              // why a stored photo did not load; empty when it did
    std::shared_ptr<const TQBits> RomStations;   // a regional manager's own stations, as Stations
    int OldGroupID = 0;
    QString OldName;

    // Hours as a percentage of the working week of Sales.ini (38 hours without the data module).
    Money GetPercent() const;
    // "First Middle Last" (the middle name only when there is one); the log-on name when both the
    // first and the last name are empty.
    QString GetProperName() const;
    // First, middle and last name, each only when there is one; the log-on name when all are empty.
    QString DisplayName() const;

    // Grid values: 1 ID, 2 log-on name, 3 first name, 4 last name, 5 birth date, 6 hire date,
    // 7 valid-until date, 8 phone, 9 GSM, 10 group ID; anything else Null.
    QVariant GetValue(int valueIndex) const override;
};

class TPersonnelGroupList {
public:
    // Loads every row of USERGROUP.DBF in `dataFolder`; throws Exception on a read error. Columns
    // are found by name, so a table with moved columns loads the same.
    void Load(const QString &dataFolder);
    // Parses the group's rights again and writes its row (edited when its ID is found, else
    // appended) with its chosen stations, as one change; a group without ID takes a new one
    // first. Throws Exception.
    void Save(TPersonnelGroup &group);
    // Takes a group into the list (a saved new one); the group as held.
    TPersonnelGroup *Add(std::unique_ptr<TPersonnelGroup> group);
    static void Save(const QString &dataFolder, const TPersonnelGroup &group);
    // The group with that id, or null.
    const TPersonnelGroup *DBFindKey(int id) const;
    TPersonnelGroup *Find(int id);
    std::size_t Count() const { return FItems.size(); }
    const std::vector<std::unique_ptr<TPersonnelGroup>> &Items() const { return FItems; }
    // A new group ID of the record-ID generator, accepted at once; 0 when none could be taken.
    static int GetNewID();
private:
    QString FDataFolder;
    std::vector<std::unique_ptr<TPersonnelGroup>> FItems;
};

class TUserInfoList {
public:
    TUserInfoList();
    ~TUserInfoList();

    // Loads every row of Users.DBF in `dataFolder` in table order, with the photos of
    // USERPHOTO.DBF and, when `accessFolder` is given, the schedules and lock sets of its
    // AccUserAccess.db. A missing photo or access table is logged and skipped; a user whose photo
    // or access data can not be read is logged and loaded without it. Throws Exception when
    // Users.DBF can not be read, keeping the users read so far.
    void Load(const QString &dataFolder, const QString &accessFolder = {});
    // Writes the user's row (edited when its ID is found, else appended) with a changed photo, the
    // access row (each when its table opened at the load) and the chosen stations, as one change:
    // whole or not at all. Throws Exception "Can not save ... Reason: ..." for the first step that
    // failed.
    void Save(TUserInfo &user);
    // Writes only the Users.DBF row.
    static void Save(const QString &dataFolder, const TUserInfo &user);
    // The user's chosen stations (and a regional manager's own), when there are any, given to
    // the change.
    static void StageStations(TTableChange &change, const TUserInfo &user);
    TUserInfo *Find(int id);
    const TUserInfo *Find(int id) const;
    // Takes a user into the list; the user as held.
    TUserInfo *Add(std::unique_ptr<TUserInfo> user);
    // Takes the user out of the list (null when it is not in it).
    std::unique_ptr<TUserInfo> Extract(const TUserInfo *user);
    // The log-on name of that user, empty when unknown.
    QString UserName(int id) const;
    // (display name, user ID) of every user not deleted, sorted by name.
    QList<std::pair<QString, int>> LoadToList() const;
    const std::vector<std::unique_ptr<TUserInfo>> &Items() const { return FItems; }
    // A new user ID of the record-ID generator, accepted at once; 0 when none could be taken.
    static int GetNewID();
    const QString &DataFolder() const { return FDataFolder; }
    const QString &AccessFolder() const { return FAccessFolder; }
private:
    QString FDataFolder, FAccessFolder;
    bool FHasPhotoTable = false, FHasAccessTable = false;   // opened by the last load
    std::vector<std::unique_ptr<TUserInfo>> FItems;
};

// The characters each text column of Users.DBF (with `groups`, USERGROUP.DBF) in `dataFolder`
// holds, by upper-case column name; empty when the table can not be opened. The saves refuse a
// longer text, never cut it.
QHash<QString, int> UserTextWidths(const QString &dataFolder, bool groups = false);

// Creates empty Users.DBF, USERGROUP.DBF and USERPHOTO.DBF in `dataFolder`, columns in the order
// the tills read.
void CreateUserTables(const QString &dataFolder);
// Creates an empty AccUserAccess.db in `accessFolder`, with the JSON columns or the older binary ones.
void CreateUserAccessTable(const QString &accessFolder, bool jsonColumns = true);

// The process-wide users list, created and loaded by the first holder (a failed load is logged and
// leaves the list as far as it was read); each call counts one more holder. The access data comes
// from the data module's access folder when there is a data module.
TUserInfoList *CreateUsersList(const QString &dataFolder);
// One holder less; the list is freed when no holder is left.
void DestroyUsersList();
// The same for the process-wide group list.
TPersonnelGroupList *CreatePersonnelGroupList(const QString &dataFolder);
void DestroyPersonnelGroupList();

// The user of that ID in the shared users list, which is made (one holder) from the data module's
// data folder when there is none yet; null when unknown.
TUserInfo *GetUser(int userID);
// "SUPERVISOR" (translated) for 0, else the user's log-on name; empty when unknown.
QString GetUserName(int userID);
// "SUPERVISOR" (translated) for 0, else the user's proper name; empty when unknown.
QString GetProperUserName(int userID);

// Gives the data module its users and groups for the log-on (called at the loaders' stage).
void AttachUsersToDataModule(TDravikData &data);
