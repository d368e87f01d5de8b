/*
 * Loads and saves the users and personnel groups kept in database tables, and shares the loaded
 * lists with the rest of the program. Loading opens a table, reads each row through TColumns into
 * a record and completes a user with photo and access data gathered beforehand by user ID. Saving
 * stages rows in a TTableChange, whose commit then writes them together. The shared lists are
 * created on first request, counted by holder and freed with the last one. Looking up a user
 * creates the shared user list if there is none yet, and a directory object hands users and groups
 * to the data module.
 */
#include "till-config/UserInfo.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/UserDirectory.h"
#include "foundation/DBQUtils.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/QImg.h"
#include "foundation/ValidityEx.h"
#include "foundation/Recurr.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"

#include <QBuffer>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>

namespace UserInfoDetail {

const QString UsersTable = QStringLiteral("Users.DBF");
const QString GroupsTable = QStringLiteral("USERGROUP.DBF");
const QString PhotoTable = QStringLiteral("USERPHOTO.DBF");
const QString AccessTable = QStringLiteral("AccUserAccess.db");

// The columns of one open table, looked up by name once; a column the table lacks is null.
class TColumns {
public:
    explicit TColumns(TTable &table) : FTable(table) {}
    TField *operator()(const char *name)
    {
        const QString key = QString::fromLatin1(name);
        auto found = FFields.constFind(key);
        // A null result is stored too, so a missing column is searched for once and not again for
        // each row. The pointers are those of the open table, which must outlive this object.
        if (found == FFields.constEnd())
            found = FFields.insert(key, FTable.FindField(key));
        return *found;
    }
    // A missing column and a Null both read as empty text, so the caller can not tell them apart.
    // Blanks at either end are dropped and do not come back as they were saved.
    QString Text(const char *name)
    {
        TField *field = (*this)(name);
        return field && !field->IsNull() ? field->AsString().trimmed() : QString();
    }
    int Number(const char *name, int fallback = 0)
    {
        TField *field = (*this)(name);
        return field && !field->IsNull() ? field->AsInteger() : fallback;
    }
    bool Flag(const char *name)
    {
        TField *field = (*this)(name);
        return field && !field->IsNull() && field->AsBoolean();
    }
    QByteArray Bytes(const char *name)
    {
        TField *field = (*this)(name);
        return field && !field->IsNull() ? field->AsBytes() : QByteArray();
    }
    // Passes the raw scaled integer on as it is, without a detour through a floating-point value
    // that could round it.
    Money Amount(const char *name)
    {
        TField *field = (*this)(name);
        return field && !field->IsNull() ? Money::FromRaw(field->AsCurrencyRaw()) : Money();
    }
    // 0 stands for "not set"; SetDate turns it back into an empty column.
    double Date(const char *name)
    {
        TField *field = (*this)(name);
        return field && !field->IsNull() ? field->AsDateTime() : 0;
    }
    // A validity mask, numeric or text column: its text form.
    QString Validity(const char *name)
    {
        TField *field = (*this)(name);
        if (!field || field->IsNull())
            return QString();
        // The same kind of mask is text in one table and a number in another: C_AUTO_VAL of the
        // groups is a string, N_AUTO_VAL of the users a large integer. A number becomes decimal
        // text, which BinValidityFromText can parse back when it is saved.
        if (field->DataType() == ftString || field->DataType() == ftMemo)
            return field->AsString().trimmed();
        return QString::number(field->AsLargeInt());
    }

    // Writers skip a column the table lacks. A text longer than its column is refused, never cut;
    // a `secret` one (a password) is not repeated in the refusal.
    void SetText(const char *name, const QString &value, bool secret = false)
    {
        if ((*this)(name))
            SetFittingText(FTable, QString::fromLatin1(name), value, secret);
    }
    void SetNumber(const char *name, qint64 value)
    {
        if (TField *field = (*this)(name))
            field->SetAsInteger(value);
    }
    void SetFlag(const char *name, bool value)
    {
        if (TField *field = (*this)(name))
            field->SetAsBoolean(value);
    }
    void SetBytes(const char *name, const QByteArray &value)
    {
        if (TField *field = (*this)(name))
            field->SetAsBytes(value);
    }
    void SetAmount(const char *name, Money value)
    {
        if (TField *field = (*this)(name))
            field->SetAsCurrencyRaw(value.Raw());
    }
    // 0 is "not set" and stays empty in the table.
    void SetDate(const char *name, double value)
    {
        if (TField *field = (*this)(name)) {
            // An edited row may still hold an earlier date, so an unset value has to clear the
            // column; skipping it would keep the old date.
            if (value == 0)
                field->Clear();
            else
                field->SetAsDateTime(value);
        }
    }
    // A text column keeps the mask as it is written. A numeric one goes through
    // BinValidityFromText, so an empty text is stored there as a mask and not as Null.
    void SetValidity(const char *name, const QString &text)
    {
        TField *field = (*this)(name);
        if (!field)
            return;
        if (field->DataType() == ftString || field->DataType() == ftMemo)
            field->SetAsString(text);
        else
            field->SetAsInteger(BinValidityFromText(text));
    }

private:
    TTable &FTable;
    QHash<QString, TField *> FFields;
};

// The folder, name and mode are set while the table is still closed, because Open works with what
// is set by then. Loads pass readOnly; the staging steps leave it off.
void OpenTable(TTable &table, const QString &folder, const QString &name, bool readOnly = false)
{
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.SetReadOnly(readOnly);
    table.Open();
}

// Puts the table on the row of `id` in `keyField`, in edit, or on a new row when there is none.
void EditOrAppend(TTable &table, const QString &keyField, int id)
{
    if (table.Locate(keyField, {id}))
        table.Edit();
    else
        table.Append();
    // On a found row this writes the value it already has. An appended row starts without its key,
    // and a later Locate would not find it if this were left out.
    table.FieldByName(keyField).SetAsInteger(id);
}

// Runs one write step of a save on an open table; a failure cancels the row and raises "Can not
// save <what>. Reason: ...".
template <class TWrite>
void WriteStep(TTable &table, const QString &what, TWrite write)
{
    try {
        write();
    } catch (const Exception &error) {
        // The failure may have come from opening the table or after the row was posted, when no
        // row is in edit; Cancel is for a row that is still open.
        if (table.State() == dsEdit || table.State() == dsInsert)
            table.Cancel();
        throw Exception(QStringLiteral("Can not save %1. Reason: %2").arg(what, error.Message()));
    }
}

// Fills the fields from the current row and leaves the permissions unparsed: LoadPermissions
// builds them from PageDefStream afterwards.
void LoadGroupRow(TColumns &columns, TPersonnelGroup &group)
{
    group.ID = columns.Number("ID");
    group.Name = columns.Text("C_DESCRIPT");
    group.OverAccount = columns.Number("N_OVER_ACC");
    group.ShortAccount = columns.Number("N_SHORT_ACC");
    group.AutoValidity = columns.Validity("C_AUTO_VAL");
    group.JobValidity = columns.Validity("C_JOB_VAL");
    group.AccessValidity = columns.Bytes("B_ACCESS");
    group.Recurrence = columns.Bytes("B_SCHEDULE");
    group.NavBarStream = columns.Bytes("B_NAVBAR");
    group.PageDefStream = columns.Bytes("B_PAGEDEF");
    group.Deleted = columns.Flag("L_DELETED");
    group.GroupLevel = columns.Number("N_LEVEL");
    group.IsROMers = columns.Flag("ROMERS");
    // A group without a stored mask is not restricted, so the empty text is replaced before other
    // code sees it.
    for (QString *validity : {&group.AutoValidity, &group.JobValidity})
        if (validity->isEmpty())
            *validity = AllIDsValidity;
}

// The ID is not written here, since EditOrAppend has already put it in the row. A column added
// here needs its counterpart in LoadGroupRow, or the value is lost on the next load.
void SaveGroupRow(TColumns &columns, const TPersonnelGroup &group)
{
    columns.SetText("C_DESCRIPT", group.Name);
    columns.SetNumber("N_OVER_ACC", group.OverAccount);
    columns.SetNumber("N_SHORT_ACC", group.ShortAccount);
    columns.SetValidity("C_AUTO_VAL", group.AutoValidity);
    columns.SetValidity("C_JOB_VAL", group.JobValidity);
    columns.SetBytes("B_ACCESS", group.AccessValidity);
    columns.SetBytes("B_SCHEDULE", group.Recurrence);
    columns.SetBytes("B_NAVBAR", group.NavBarStream);
    columns.SetBytes("B_PAGEDEF", group.PageDefStream);
    columns.SetFlag("L_DELETED", group.Deleted);
    columns.SetNumber("N_LEVEL", group.GroupLevel);
    columns.SetFlag("ROMERS", group.IsROMers);
}

// Also fills the fields a user inherits from TPersonnelGroup, such as Name, the accounts and the
// masks. The photo, schedule and lock set are kept in other tables and follow in
// AddPhotoAndAccess.
void LoadUserRow(TColumns &columns, TUserInfo &user)
{
    user.ID = columns.Number("N_NR");
    user.Name = columns.Text("C_NAME");
    user.Commissions = columns.Flag("L_PROV");
    user.AutoValidity = columns.Validity("N_AUTO_VAL");
    user.Salary = columns.Amount("N_WAGES");
    user.Deleted = columns.Flag("L_DELETED");
    user.GroupID = columns.Number("N_GROUP");
    user.FirstName = columns.Text("C_FIRST");
    user.MiddleName = columns.Text("C_MIDDLE");
    user.LastName = columns.Text("C_LAST");
    user.HireDate = columns.Date("D_HIRE");
    user.ValidUntil = columns.Date("D_VALID_TO");
    user.Address = columns.Text("C_ADDRESS");
    user.PostCode = columns.Text("C_POSTCODE");
    user.Place = columns.Text("C_PLACE");
    user.CountryID = columns.Number("N_COUNTRY");
    user.Phone = columns.Text("C_PHONE");
    user.BirthDate = columns.Date("D_BIRTH");
    user.Married = columns.Flag("L_MARRIED");
    user.WeddingDate = columns.Date("D_WEDDING");
    user.PartnerName = columns.Text("C_PARTNER");
    user.Children = columns.Number("N_CHILDREN");
    user.Password = columns.Text("C_PASSWORD");
    user.GSM = columns.Text("C_GSM");
    // The column holds the opposite of the field, and SaveUserRow turns it round again. With the
    // column missing or Null, Flag gives false and the user counts as part-time.
    user.PartTime = !columns.Flag("L_FULLTIME");
    user.Hours = columns.Amount("N_HOURS");
    user.Cost = columns.Amount("N_COST");
    user.AdditSalary = columns.Amount("N_ADDSAL");
    user.OverAccount = columns.Number("N_OVER_ACC");
    user.ShortAccount = columns.Number("N_SHORT_ACC");
    user.JobValidity = columns.Validity("N_JOBS");
    user.SysName = columns.Text("C_SYSNAME");
    for (QString *validity : {&user.AutoValidity, &user.JobValidity})
        if (validity->isEmpty())
            *validity = AllIDsValidity;
}

// Writes the user's own row and nothing else: the key comes from EditOrAppend, and the photo,
// access data and stations have staging steps of their own.
void SaveUserRow(TColumns &columns, const TUserInfo &user)
{
    columns.SetText("C_NAME", user.Name);
    columns.SetFlag("L_PROV", user.Commissions);
    columns.SetValidity("N_AUTO_VAL", user.AutoValidity);
    columns.SetAmount("N_WAGES", user.Salary);
    columns.SetFlag("L_DELETED", user.Deleted);
    columns.SetNumber("N_GROUP", user.GroupID);
    columns.SetText("C_FIRST", user.FirstName);
    columns.SetText("C_MIDDLE", user.MiddleName);
    columns.SetText("C_LAST", user.LastName);
    columns.SetDate("D_HIRE", user.HireDate);
    columns.SetDate("D_VALID_TO", user.ValidUntil);
    columns.SetText("C_ADDRESS", user.Address);
    columns.SetText("C_POSTCODE", user.PostCode);
    columns.SetText("C_PLACE", user.Place);
    columns.SetNumber("N_COUNTRY", user.CountryID);
    columns.SetText("C_PHONE", user.Phone);
    columns.SetDate("D_BIRTH", user.BirthDate);
    columns.SetFlag("L_MARRIED", user.Married);
    columns.SetDate("D_WEDDING", user.WeddingDate);
    columns.SetText("C_PARTNER", user.PartnerName);
    columns.SetNumber("N_CHILDREN", user.Children);
    columns.SetText("C_PASSWORD", user.Password, true);
    columns.SetText("C_GSM", user.GSM);
    columns.SetFlag("L_FULLTIME", !user.PartTime);
    columns.SetAmount("N_HOURS", user.Hours);
    columns.SetAmount("N_COST", user.Cost);
    columns.SetAmount("N_ADDSAL", user.AdditSalary);
    columns.SetNumber("N_OVER_ACC", user.OverAccount);
    columns.SetNumber("N_SHORT_ACC", user.ShortAccount);
    columns.SetValidity("N_JOBS", user.JobValidity);
    columns.SetText("C_SYSNAME", user.SysName);
}

} // namespace UserInfoDetail

// Gives the length limit of each text column, so that input can be held to what SetText will
// accept. The keys are upper case and lookups must use that form. The result is empty when the
// table can not be opened.
QHash<QString, int> UserTextWidths(const QString &dataFolder, bool groups)
{
    QHash<QString, int> widths;
    TTable table;
    try {
        UserInfoDetail::OpenTable(table, dataFolder, groups ? UserInfoDetail::GroupsTable : UserInfoDetail::UsersTable, true);
    } catch (const std::exception &) {
        return widths;   // the save says why
    }
    // Memo and other types are left out, so a column missing from the result has no known limit
    // here.
    for (int i = 0; i < table.FieldCount(); ++i)
        if (const TField &field = table.Fields(i); field.DataType() == ftString)
            widths.insert(field.FieldName().toUpper(), field.Size());
    return widths;
}

namespace UserInfoDetail {

// A value's stream form (a rule, a bit set).
template <class T>
QByteArray StreamForm(const T &value)
{
    QByteArray bytes;
    QBuffer stream(&bytes);
    // A QBuffer is closed until it is opened, and writing to a closed device stores nothing.
    stream.open(QIODevice::WriteOnly);
    value.SaveToStream(stream);
    return bytes;
}

// Reads a value from its stream form; an empty form leaves it unchanged. Raises on damage.
template <class T>
void ReadStreamForm(const QByteArray &bytes, T &value)
{
    QBuffer stream;
    stream.setData(bytes);
    stream.open(QIODevice::ReadOnly);
    value.LoadFromStream(stream);
}

// Turns damage into false for callers that can go on without the value. An empty form counts as
// success, and the value is then what the caller passed in. Exceptions of other types still get
// through.
template <class T>
bool TryReadStreamForm(const QByteArray &bytes, T &value)
{
    try {
        ReadStreamForm(bytes, value);
        return true;
    } catch (const Exception &) {
        return false;
    }
}

// What AccUserAccess.db holds for one user, as stored.
struct TAccessRow {
    QVariant Schedule;    // ScheduleJson text or Schedule bytes; invalid: Null
    QVariant AccessMap;   // AccessMapJson text or AccessMap bytes; invalid: Null
};

// The schedule and lock columns in whichever form the table has them: Json is true for text
// columns and false for stream bytes. A pointer is null when the table lacks that column.
struct TAccessColumns {
    bool Json = false;
    TField *Schedule = nullptr, *AccessMap = nullptr;
};

TAccessColumns FindAccessColumns(TTable &table)
{
    // ScheduleJson alone decides the form for both columns, so the two forms are never mixed. A
    // table with ScheduleJson but without AccessMapJson gets a null AccessMap, even if it has a
    // binary AccessMap column.
    TAccessColumns columns;
    columns.Schedule = table.FindField(QStringLiteral("ScheduleJson"));
    columns.Json = columns.Schedule != nullptr;
    if (columns.Json) {
        columns.AccessMap = table.FindField(QStringLiteral("AccessMapJson"));
    } else {
        columns.Schedule = table.FindField(QStringLiteral("Schedule"));
        columns.AccessMap = table.FindField(QStringLiteral("AccessMap"));
    }
    return columns;
}

// The invalid variant keeps Null apart from a value that is present but empty, a difference
// AddPhotoAndAccess acts on.
QVariant StoredValue(TField *field, bool text)
{
    if (!field || field->IsNull())
        return {};
    return text ? QVariant(field->AsString()) : QVariant(field->AsBytes());
}

// Completes a loaded user from the photo and access rows. Data that can not be read is logged and
// left out; the user keeps the rest.
void AddPhotoAndAccess(TUserInfo &user, const QByteArray *photo, const TAccessRow *access, bool json)
{
    if (photo) {
        try {
            // The picture is read into a local object and handed to the user after it has passed
            // the checks, so a failed read leaves the user without a photo and not with half of
            // one.
            auto picture = std::make_unique<TQImage>();
            ReadStreamForm(*photo, *picture);
            // Reading can end without an exception and still give no bitmap; that is treated as
            // damage too.
            if (picture->GetBitmap().isNull())
                throw Exception(QStringLiteral("The photo is no picture"));
            user.Photo = std::move(picture);
        } catch (const Exception &error) {
            // The reason goes to the log and, with a translated first line, into PhotoDamage,
            // where it stays with the user.
            const QString reason = StoredPictureError(PhotoTable, QStringLiteral("user %1").arg(user.ID), error);
            Logger()->LogError(QStringLiteral("Can not read the photo. Reason: %1").arg(reason));
            user.PhotoDamage = Translate(QStringLiteral("This photo can not be read.")) + u'\n' + reason;
        }
    }
    if (!access)
        return;
    try {
        if (json) {
            // Without a schedule the lock set is not read either: the user keeps the defaults.
            if (!access->Schedule.isValid())
                return;
            TRecurrence rule;
            rule.LoadFromJson(access->Schedule.toString());
            const QString map = access->AccessMap.toString().trimmed();
            TQBits locks;
            if (access->AccessMap.isValid() && !map.isEmpty()) {
                // "0101" passes, "01 1" does not. The throw comes before SetRecurrence below, so a
                // bad map also drops the schedule parsed just above: the user gets both or
                // neither.
                if (map.contains(QRegularExpression(QStringLiteral("[^01]"))))
                    throw Exception(QStringLiteral("The access map holds other characters than 0 and 1"));
                locks.SetAsString(map);
            }
            user.SetRecurrence(rule);
            // A Null or blank map leaves the local set at size 0, and the lock set the user
            // already has is kept.
            if (locks.Size() > 0)
                user.SetAccessBits(locks);
        } else {
            // Both values are read before either is given to the user, so damage in one leaves
            // both at their defaults. Unlike the text form, a lock set is taken here even when
            // there is no schedule.
            TRecurrence rule;
            TQBits locks;
            if (access->Schedule.isValid())
                ReadStreamForm(access->Schedule.toByteArray(), rule);
            if (access->AccessMap.isValid())
                ReadStreamForm(access->AccessMap.toByteArray(), locks);
            if (access->Schedule.isValid())
                user.SetRecurrence(rule);
            if (access->AccessMap.isValid())
                user.SetAccessBits(locks);
        }
    } catch (const Exception &error) {
        // The exception ends here, so one user's damaged access data does not stop the loading of
        // the users after it.
        Logger()->LogError(QStringLiteral("loading access and schedule user %1 (%2) Error: %3").arg(user.ID).arg(user.Name, error.Message()));
    }
}

void StagePhotoRow(TTable &table, const QString &dataFolder, const TUserInfo &user, TTableChange &change)
{
    // Opening the table belongs to the step, so a photo table that can not be opened is reported
    // with the user's ID as well.
    WriteStep(table, QStringLiteral("the photo of user %1").arg(user.ID), [&] {
        OpenTable(table, dataFolder, PhotoTable);
        EditOrAppend(table, QStringLiteral("N_ID"), user.ID);
        TField &photo = table.FieldByName(QStringLiteral("B_PHOTO"));
        // Cleared first, so that a user whose photo was removed ends up with Null and not with the
        // earlier picture.
        photo.Clear();
        if (user.Photo && !user.Photo->Empty()) {
            QByteArray bytes;
            QBuffer stream(&bytes);
            stream.open(QIODevice::WriteOnly);
            user.Photo->SaveToStream(stream);
            photo.SetAsBytes(bytes);
        }
        change.Post(table);
    });
}

// The user keeps the schedule and locks as stream bytes, whatever the table uses. They are read
// into objects first and then written in the form of the columns found.
void StageAccessRow(TTable &table, const QString &accessFolder, const TUserInfo &user, TTableChange &change)
{
    WriteStep(table, QStringLiteral("the access schedule and locks of user %1").arg(user.ID), [&] {
        OpenTable(table, accessFolder, AccessTable);
        const TAccessColumns columns = FindAccessColumns(table);
        TRecurrence rule;
        TQBits locks;
        user.GetRecurrence(rule);
        user.GetAccessBits(locks);
        // The row goes into edit after the values have been read, which keeps the time it is open
        // short.
        EditOrAppend(table, QStringLiteral("UserID"), user.ID);
        // An emptied lock set is written too, so that removed locks are revoked.
        if (columns.Json) {
            columns.Schedule->SetAsString(rule.SaveToJsonText());
            if (columns.AccessMap)
                columns.AccessMap->SetAsString(locks.GetAsString());
        } else {
            if (columns.Schedule)
                columns.Schedule->SetAsBytes(StreamForm(rule));
            if (columns.AccessMap)
                columns.AccessMap->SetAsBytes(StreamForm(locks));
        }
        change.Post(table);
    });
}

// The stations chosen for a record, when there are any, given to the change.
void StageStations(TCustomValidity &kind, const QString &what, int id, const std::shared_ptr<const TQBits> &stations,
                   TTableChange &change)
{
    // Null means no stations were chosen, and the stored ones stay. A set without any bit is not
    // null and is staged, so it can take stations away.
    if (!stations)
        return;
    try {
        kind.StageRecordBits(id, *stations, change);
    } catch (const Exception &error) {
        throw Exception(CanNotText(QStringLiteral("save the stations of %1").arg(what), error.Message()));
    }
}

// Writes the change; a failure is "Can not save <what>. Reason: ...", and nothing of it is written.
void CommitChange(TTableChange &change, const QString &what)
{
    try {
        change.Commit();
    } catch (const Exception &error) {
        throw Exception(CanNotText(QStringLiteral("save %1").arg(what), error.Message()));
    }
}

// The row of a user or group in `table` (opened on `dataFolder`), given to the change.
template <class TRecord, class TWrite>
void StageRecordRow(TTable &table, const QString &dataFolder, const QString &tableName, const char *keyField, const QString &what,
                    const TRecord &record, TTableChange &change, TWrite write)
{
    // The table is opened before the step begins, so a failure to open it is raised with its own
    // message.
    OpenTable(table, dataFolder, tableName);
    // Columns are looked up on first use, which happens in `write`, when the table is already
    // open.
    TColumns columns(table);
    WriteStep(table, what, [&] {
        // The order matters: the row must be in edit before `write` fills its fields, and Post
        // hands over the finished row. `write` is SaveGroupRow or SaveUserRow.
        EditOrAppend(table, QString::fromLatin1(keyField), record.ID);
        write(columns, record);
        change.Post(table);
    });
}

// A list with a count of its holders. The create functions add one and Release takes one away;
// after two creates and one release Holders is 1 and the list lives on, and the next release frees
// it.
template <class TList>
struct TShared {
    std::unique_ptr<TList> List;
    int Holders = 0;
    void Release()
    {
        // A surplus release is ignored. Were the count to fall to -1, two later creates would
        // bring it to 1, and the first release after them would free the list while the other
        // holder still uses it.
        if (Holders <= 0)
            return;
        if (--Holders == 0)
            List.reset();
    }
};
// One list of each kind for the whole program, empty until the first create call.
TShared<TUserInfoList> SharedUsers;
TShared<TPersonnelGroupList> SharedGroups;

// Takes a new ID from the key generator and confirms it. The result is 0 when there is no
// generator, when it gives no ID or when the ID is not accepted, so callers must check for 0.
int NewKey(int definition)
{
    TKeyGen *keys = KeyGenerator();
    const int id = keys ? keys->GetNewID(definition) : 0;
    // Without a generator the ID is 0, and the first test then ends the condition before the null
    // pointer is used.
    if (id == 0 || !keys->AcceptNewKey(id))
        return 0;
    return id;
}

// The name given for user ID 0, which is answered without looking at the user list.
QString Supervisor()
{
    return Translate(QStringLiteral("SUPERVISOR"));
}

// The data module's view of the users and groups.
class TUserDirectory : public IUserDirectory {
public:
    // `users` has to come from CreateUsersList, because the destructor gives back the hold that
    // call took. The groups are owned outright.
    TUserDirectory(TUserInfoList *users, std::unique_ptr<TPersonnelGroupList> groups)
        : FUsers(users), FGroups(std::move(groups))
    {
    }
    // Releases the hold on the shared list; FUsers itself is not owned and must not be deleted.
    ~TUserDirectory() override { DestroyUsersList(); }

    QList<TLogonUser> Users() const override
    {
        // Users marked as deleted are listed too, with their flag, so the caller has to sort them
        // out.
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

    // Changes the password in the shared list and in the table, or in neither.
    void SavePassword(int userID, const QString &password) override
    {
        TUserInfo *user = FUsers->Find(userID);
        if (!user)
            throw Exception(QStringLiteral("Unknown user %1").arg(userID));
        const QString old = user->Password;
        user->Password = password;
        try {
            // The two-argument Save writes the user's row alone, so the photo, access data and
            // chosen stations are not touched. It stores the whole row from the record, which is
            // why the new password is set there first.
            TUserInfoList::Save(FUsers->DataFolder(), *user);
        } catch (...) {
            // The list must not offer a password the table does not have. Any exception leads
            // here, and the caller still gets it.
            user->Password = old;
            throw;
        }
    }

private:
    TUserInfoList *FUsers;
    // Loaded for this directory and separate from SharedGroups, so a change made in the shared
    // list does not show here.
    std::unique_ptr<TPersonnelGroupList> FGroups;
};

} // namespace UserInfoDetail

using namespace UserInfoDetail;

// Reads a mask from hexadecimal text after a "$" or from decimal text: "$1F" and "31" both give
// 31. Empty text sets every bit but the sign bit.
qint64 BinValidityFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return Q_INT64_C(0x7FFFFFFFFFFFFFFF);
    bool ok = false;
    if (trimmed.startsWith(u'$')) {
        // Parsed as unsigned, because a mask with the top bit set is too large for a signed parse:
        // "$FFFFFFFFFFFFFFFF" would fail there, but here it gives -1, which is all 64 bits.
        const quint64 bits = trimmed.mid(1).toULongLong(&ok, 16);
        return ok ? qint64(bits) : 0;
    }
    // Decimal text is signed, matching what TColumns::Validity makes of a numeric column, so "-1"
    // again stands for all 64 bits.
    const qint64 bits = trimmed.toLongLong(&ok, 10);
    return ok ? bits : 0;   // damaged: allows nothing
}

// The cast to unsigned keeps a minus sign out of the text: 31 gives "$1F" and -1 gives
// "$FFFFFFFFFFFFFFFF". BinValidityFromText reads both back to the same bits.
QString BinValidityToText(qint64 bits)
{
    return u'$' + QString::number(quint64(bits), 16).toUpper();
}

// ---- TPersonnelGroup ----

TPersonnelGroup::TPersonnelGroup(int id, QString name, QByteArray navBarStream, QByteArray pageDefStream, bool isROMers,
                                 bool deleted)
    : ID(id), Name(std::move(name)), NavBarStream(std::move(navBarStream)), PageDefStream(std::move(pageDefStream)),
      IsROMers(isROMers), Deleted(deleted)
{
}

TPersonnelGroup::~TPersonnelGroup() = default;

// False means the stored bytes are damaged. For a group without a schedule the result is true and
// `rule` stays as the caller passed it, so it should come in with its defaults. GetAccessBits
// works the same way.
bool TPersonnelGroup::GetRecurrence(TRecurrence &rule) const
{
    return TryReadStreamForm(Recurrence, rule);
}

void TPersonnelGroup::SetRecurrence(const TRecurrence &rule)
{
    Recurrence = StreamForm(rule);
}

bool TPersonnelGroup::GetAccessBits(TQBits &bits) const
{
    return TryReadStreamForm(AccessValidity, bits);
}

void TPersonnelGroup::SetAccessBits(const TQBits &bits)
{
    AccessValidity = StreamForm(bits);
}

// Parses PageDefStream into GroupPermissions, so it has to run again after those bytes change. A
// failure is logged, shown in a message box and returned as false; it does not raise, so a list
// being loaded keeps the group and goes on.
bool TPersonnelGroup::LoadPermissions()
{
    GroupPermissions.SetGroupID(ID);
    try {
        GroupPermissions.LoadFromBytes(PageDefStream);
        return true;
    } catch (const EPermissionError &error) {
        Logger()->LogError(error.Message());
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
}

// The numbers are specific to the class: 3 is the level here but the first name in TUserInfo. An
// unknown number gives an invalid variant.
QVariant TPersonnelGroup::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 1: return ID;
    case 2: return Name;
    case 3: return GroupLevel;
    default: return {};
    }
}

// ---- TUserInfo ----

TUserInfo::TUserInfo() = default;

TUserInfo::TUserInfo(int id, QString name, QString password, QString sysName, int groupID, bool deleted)
    : Password(std::move(password)), SysName(std::move(sysName)), GroupID(groupID)
{
    // These three belong to the base class, and a constructor's initializer list can not set
    // inherited members, so they are assigned here.
    ID = id;
    Name = std::move(name);
    Deleted = deleted;
}

TUserInfo::~TUserInfo() = default;

// Photo is a unique_ptr, so the compiler can not supply a copy. The work is left to operator=,
// which keeps the list of fields in one place.
TUserInfo::TUserInfo(const TUserInfo &other) : TPersonnelGroup(other)
{
    *this = other;
}

// Copies field by field, so a field added to the class has to be added here too, or copies will
// silently lack it.
TUserInfo &TUserInfo::operator=(const TUserInfo &other)
{
    // Without this test, assigning a user to itself would reset Photo below and then find nothing
    // left to copy.
    if (this == &other)
        return *this;
    TPersonnelGroup::operator=(other);
    Password = other.Password;
    SysName = other.SysName;
    GroupID = other.GroupID;
    FirstName = other.FirstName;
    MiddleName = other.MiddleName;
    LastName = other.LastName;
    BirthDate = other.BirthDate;
    HireDate = other.HireDate;
    ValidUntil = other.ValidUntil;
    WeddingDate = other.WeddingDate;
    Address = other.Address;
    PostCode = other.PostCode;
    Place = other.Place;
    CountryID = other.CountryID;
    Phone = other.Phone;
    GSM = other.GSM;
    Married = other.Married;
    PartnerName = other.PartnerName;
    Children = other.Children;
    Salary = other.Salary;
    Cost = other.Cost;
    AdditSalary = other.AdditSalary;
    PartTime = other.PartTime;
    Hours = other.Hours;
    Commissions = other.Commissions;
    Photo.reset();
    if (other.Photo) {
        // The copy gets a picture of its own, so either user can be changed or destroyed without
        // affecting the other.
        Photo = std::make_unique<TQImage>();
        Photo->Assign(*other.Photo);
    }
    NewPhoto = other.NewPhoto;
    PhotoDamage = other.PhotoDamage;
    RomStations = other.RomStations;
    OldGroupID = other.OldGroupID;
    OldName = other.OldName;
    return *this;
}

// Gives the hours as a percentage of WorkDayLen, or of 38 without a data module: 19 hours of 38
// give 50.
Money TUserInfo::GetPercent() const
{
    const TDravikData *data = DravikData();
    const Money workDay = data ? data->WorkDayLen : Money::FromInt(38);
    // Guards the division against zero. It also keeps the denominator positive, which the rounding
    // test below relies on.
    if (workDay <= Money())
        return Money();
    // Hours * 100 / work day, rounded half away from zero to four decimals.
    const __int128 numerator = __int128(Hours.Raw()) * 100 * Money::Scale;
    // The numerator is 128 bits wide because a raw 64-bit amount times 100 and the scale can
    // overflow 64 bits. For 1 hour of 38 it is 10000 * 100 * 10000, and divided by 380000 that
    // leaves 26315 with remainder 300000.
    const __int128 denominator = workDay.Raw();
    __int128 quotient = numerator / denominator;
    const __int128 remainder = numerator % denominator;
    // C++ division cuts towards zero and the remainder takes the numerator's sign, so its size is
    // compared and the step goes away from zero. In the example 600000 is at least 380000, so
    // 26315 becomes 26316, which is 2.6316 percent.
    if (remainder != 0 && (remainder < 0 ? -remainder : remainder) * 2 >= denominator)
        quotient += numerator < 0 ? -1 : 1;
    return Money::FromRaw(std::int64_t(quotient));
}

QString TUserInfo::GetProperName() const
{
    // The middle name does not count here: a user with nothing but a middle name is shown by Name.
    if (FirstName.isEmpty() && LastName.isEmpty())
        return Name;
    // The middle name brings its own leading blank, so "Ann" and "Lee" give "Ann Lee" without a
    // double gap. One arg call with three texts fills the places in a single pass, so a "%2"
    // inside a name is not replaced.
    return QStringLiteral("%1%2 %3").arg(FirstName, MiddleName.isEmpty() ? QString() : u' ' + MiddleName, LastName);
}

QString TUserInfo::DisplayName() const
{
    QString name = FirstName;
    for (const QString *part : {&MiddleName, &LastName})
        if (!part->isEmpty())
            name += u' ' + *part;
    // Without a first name the text begins with a blank, as in " Lee", which is removed here. If
    // all three parts are empty, Name is used.
    name = name.trimmed();
    return name.isEmpty() ? Name : name;
}

QVariant TUserInfo::GetValue(int valueIndex) const
{
    // An unset date becomes an invalid variant, so that it shows as empty and not as the day that
    // 0 stands for.
    const auto date = [](double value) { return value == 0 ? QVariant() : QVariant(value); };
    switch (valueIndex) {
    case 1: return ID;
    case 2: return Name;
    case 3: return FirstName;
    case 4: return LastName;
    case 5: return date(BirthDate);
    case 6: return date(HireDate);
    case 7: return date(ValidUntil);
    case 8: return Phone;
    case 9: return GSM;
    case 10: return GroupID;
    default: return {};
    }
}

// ---- TPersonnelGroupList ----

void TPersonnelGroupList::Load(const QString &dataFolder)
{
    // The folder is remembered for Save. The items are cleared before the table is opened, so a
    // failed load does not leave the groups of an earlier one.
    FDataFolder = dataFolder;
    FItems.clear();
    TTable table;
    OpenTable(table, dataFolder, GroupsTable, true);
    TColumns columns(table);
    for (table.First(); !table.Eof(); table.Next()) {
        auto group = std::make_unique<TPersonnelGroup>();
        LoadGroupRow(columns, *group);
        // Must follow LoadGroupRow, which supplies the ID and the bytes it parses. The result is
        // not used: a group with damaged permissions stays in the list.
        group->LoadPermissions();
        FItems.push_back(std::move(group));
    }
}

void TPersonnelGroupList::Save(TPersonnelGroup &group)
{
    group.LoadPermissions();
    // ID 0 marks a group that has not been stored yet.
    if (group.ID == 0) {
        const int id = GetNewID();
        if (id <= 0)
            throw Exception(CanNotText(QStringLiteral("save user group \"%1\"").arg(group.Name),
                                       QStringLiteral("No new group ID could be taken.")));
        // The ID stays with the group even if the write below fails, so a second attempt uses it
        // again and does not take another key.
        group.ID = id;
    }
    Save(FDataFolder, group);
    group.Stations.reset();   // stored; a later save leaves them as they are then
}

// Adds to the list in memory; nothing is stored. The pointer returned stays valid while the list
// grows, since the list moves its owning pointers and not the groups. The group must not be null,
// as searches read each item.
TPersonnelGroup *TPersonnelGroupList::Add(std::unique_ptr<TPersonnelGroup> group)
{
    FItems.push_back(std::move(group));
    return FItems.back().get();
}

void TPersonnelGroupList::Save(const QString &dataFolder, const TPersonnelGroup &group)
{
    TTable table;
    // Declared after the table, so it is destroyed first, however the function ends.
    TTableChange change(QStringLiteral("user group %1").arg(group.ID));
    // The stations and the group's row go into one change, so the commit writes them together or
    // not at all.
    StageStations(Validities().UserGroupValidity(), QStringLiteral("user group %1").arg(group.ID), group.ID, group.Stations, change);
    StageRecordRow(table, dataFolder, GroupsTable, "ID", QStringLiteral("user group %1").arg(group.ID), group, change, SaveGroupRow);
    CommitChange(change, QStringLiteral("user group %1").arg(group.ID));
}

// Searches from the front and returns the first match, including a group marked as deleted; null
// when there is none. The list keeps ownership.
const TPersonnelGroup *TPersonnelGroupList::DBFindKey(int id) const
{
    for (const auto &group : FItems)
        if (group->ID == id)
            return group.get();
    return nullptr;
}

TPersonnelGroup *TPersonnelGroupList::Find(int id)
{
    // The cast takes away a const that DBFindKey added; the groups in the list are not const
    // themselves.
    return const_cast<TPersonnelGroup *>(DBFindKey(id));
}

int TPersonnelGroupList::GetNewID()
{
    return NewKey(KG_USER_GROUP);
}

// ---- TUserInfoList ----

TUserInfoList::TUserInfoList() = default;
TUserInfoList::~TUserInfoList() = default;

void TUserInfoList::Load(const QString &dataFolder, const QString &accessFolder)
{
    FDataFolder = dataFolder;
    FAccessFolder = accessFolder;
    // The flags stay false until the table concerned has been read to its end. Save goes by them,
    // so it does not write to a photo or access table that could not be read here.
    FHasPhotoTable = FHasAccessTable = false;
    FItems.clear();
    TTable table;
    // Outside any try block: without the users table the load ends with an exception, whereas
    // missing photo or access data is logged and the users are still loaded.
    OpenTable(table, dataFolder, UsersTable, true);

    // The photo and access rows are read once, by user.
    QHash<int, QByteArray> photos;
    try {
        TTable photoTable;
        OpenTable(photoTable, dataFolder, PhotoTable, true);
        TField &id = photoTable.FieldByName(QStringLiteral("N_ID"));
        TField &photo = photoTable.FieldByName(QStringLiteral("B_PHOTO"));
        // If a user has several rows, the first one with a photo counts.
        for (photoTable.First(); !photoTable.Eof(); photoTable.Next())
            if (!photo.IsNull() && !photos.contains(id.AsInteger()))
                photos.insert(id.AsInteger(), photo.AsBytes());
        FHasPhotoTable = true;
    } catch (const Exception &error) {
        // A failure halfway may have left some photos behind; they are dropped, so that either all
        // users get their photos or none do.
        photos.clear();
        Logger()->LogError(QStringLiteral("TUserInfoList, Excpetion on opening Phototable: %1").arg(error.Message()));
    }
    QHash<int, TAccessRow> access;
    bool json = false;
    // Without an access folder no access data is loaded, and FHasAccessTable stays false, so none
    // is saved either.
    if (!accessFolder.isEmpty()) {
        try {
            TTable accessTable;
            OpenTable(accessTable, accessFolder, AccessTable, true);
            const TAccessColumns columns = FindAccessColumns(accessTable);
            json = columns.Json;
            TField &id = accessTable.FieldByName(QStringLiteral("UserID"));
            // The values are copied out of the fields here because the table and its columns are
            // gone at the end of this block. The first row of a user counts.
            for (accessTable.First(); !accessTable.Eof(); accessTable.Next())
                if (!id.IsNull() && !access.contains(id.AsInteger()))
                    access.insert(id.AsInteger(), {StoredValue(columns.Schedule, json), StoredValue(columns.AccessMap, json)});
            FHasAccessTable = true;
        } catch (const Exception &error) {
            access.clear();
            Logger()->LogError(QStringLiteral("TUserInfoList.Create ERROR: %1").arg(error.Message()));
        }
    }

    TColumns columns(table);
    for (table.First(); !table.Eof(); table.Next()) {
        auto user = std::make_unique<TUserInfo>();
        LoadUserRow(columns, *user);
        // The iterators stay valid for the call below because neither hash is changed in this
        // loop. A user without a row is passed on as a null pointer.
        const auto photo = photos.constFind(user->ID);
        const auto row = access.constFind(user->ID);
        AddPhotoAndAccess(*user, photo == photos.constEnd() ? nullptr : &*photo, row == access.constEnd() ? nullptr : &*row, json);
        FItems.push_back(std::move(user));
    }
}

// The ID must be set beforehand, for instance from GetNewID: unlike the group list, this does not
// take a key for a new user.
void TUserInfoList::Save(TUserInfo &user)
{
    // One change: the photo, the access row and the stations, then the user's row, which the
    // tills go by, last.
    TTable photo, access, users;
    TTableChange change(QStringLiteral("user %1").arg(user.ID));
    // An unchanged photo is not written again.
    if (user.NewPhoto && FHasPhotoTable)
        StagePhotoRow(photo, FDataFolder, user, change);
    if (FHasAccessTable)
        StageAccessRow(access, FAccessFolder, user, change);
    StageStations(change, user);
    StageRecordRow(users, FDataFolder, UsersTable, "N_NR", QStringLiteral("user %1").arg(user.ID), user, change, SaveUserRow);
    CommitChange(change, QStringLiteral("user %1").arg(user.ID));
    // Reached after a successful commit. A failure raises before this point and leaves the marks
    // in place, so another attempt stages the same photo and stations again.
    user.NewPhoto = false;
    user.Stations.reset();
    user.RomStations.reset();
}

void TUserInfoList::StageStations(TTableChange &change, const TUserInfo &user)
{
    const QString what = QStringLiteral("user %1").arg(user.ID);
    // The namespace has to be named, because inside the class the member StageStations hides the
    // function of the same name.
    UserInfoDetail::StageStations(Validities().UserValidity(), what, user.ID, user.Stations, change);
    UserInfoDetail::StageStations(Validities().RomPosSystems(), what, user.ID, user.RomStations, change);
}

// Writes the user's row without the photo, access data or stations. SavePassword uses it.
void TUserInfoList::Save(const QString &dataFolder, const TUserInfo &user)
{
    TTable table;
    TTableChange change(QStringLiteral("user %1").arg(user.ID));
    StageRecordRow(table, dataFolder, UsersTable, "N_NR", QStringLiteral("user %1").arg(user.ID), user, change, SaveUserRow);
    CommitChange(change, QStringLiteral("user %1").arg(user.ID));
}

TUserInfo *TUserInfoList::Find(int id)
{
    for (const auto &user : FItems)
        if (user->ID == id)
            return user.get();
    return nullptr;
}

const TUserInfo *TUserInfoList::Find(int id) const
{
    return const_cast<TUserInfoList *>(this)->Find(id);
}

TUserInfo *TUserInfoList::Add(std::unique_ptr<TUserInfo> user)
{
    FItems.push_back(std::move(user));
    return FItems.back().get();
}

// Takes the user out of the list and gives ownership to the caller. The match is by address and
// not by ID; a user that is not in the list gives null.
std::unique_ptr<TUserInfo> TUserInfoList::Extract(const TUserInfo *user)
{
    const auto at = std::find_if(FItems.begin(), FItems.end(), [user](const auto &item) { return item.get() == user; });
    if (at == FItems.end())
        return nullptr;
    // Moved out before the erase, which would otherwise destroy the user. The object stays at its
    // address, so pointers to it remain good while the caller keeps it.
    std::unique_ptr<TUserInfo> taken = std::move(*at);
    FItems.erase(at);
    return taken;
}

// An unknown ID gives an empty name. ID 0 gets no special treatment here, unlike in GetUserName.
QString TUserInfoList::UserName(int id) const
{
    const TUserInfo *user = Find(id);
    return user ? user->Name : QString();
}

QList<std::pair<QString, int>> TUserInfoList::LoadToList() const
{
    QList<std::pair<QString, int>> names;
    for (const auto &user : FItems)
        if (!user->Deleted)
            names.append({user->DisplayName(), user->ID});
    // Users with equal names keep their order in the list. The comparison goes by character code,
    // so "Zoe" comes before "ann".
    std::stable_sort(names.begin(), names.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return names;
}

int TUserInfoList::GetNewID()
{
    return NewKey(KG_USER_ID);
}

// The column names must match those in the load and save functions, which skip a name they do not
// find. The text sizes are the limits that SetText enforces and UserTextWidths reports.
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
    // The two mask columns are text here; 20 characters hold any signed 64-bit decimal, which is
    // at most 19 digits and a sign.
    create(GroupsTable, {{"ID", ftInteger, 0}, {"C_DESCRIPT", ftString, 40}, {"N_OVER_ACC", ftInteger, 0},
                         {"N_SHORT_ACC", ftInteger, 0}, {"N_RESERVED", ftInteger, 0}, {"C_AUTO_VAL", ftString, 20},
                         {"C_JOB_VAL", ftString, 20}, {"B_ACCESS", ftBlob, 0}, {"B_SCHEDULE", ftBlob, 0},
                         {"B_NAVBAR", ftBlob, 0}, {"B_PAGEDEF", ftBlob, 0}, {"L_DELETED", ftBoolean, 0},
                         {"N_LEVEL", ftInteger, 0}, {"ROMERS", ftBoolean, 0}});
    // N_AUTO_VAL is a number while N_JOBS is text, and TColumns handles both by column type. The
    // 17 characters of N_JOBS fit what BinValidityToText gives at most: "$" and 16 hexadecimal
    // digits.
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
    create(PhotoTable, {{"N_ID", ftInteger, 0}, {"B_PHOTO", ftBlob, 0}});
}

// Creates the table in one of the two forms that FindAccessColumns tells apart by the ScheduleJson
// column.
void CreateUserAccessTable(const QString &accessFolder, bool jsonColumns)
{
    TTable table;
    table.SetDatabaseName(accessFolder);
    table.SetTableName(AccessTable);
    table.SetTableType(ttParadox);
    table.SetTableLevel(7);
    table.FieldDefs().Add(QStringLiteral("UserID"), ftInteger, 0);
    if (jsonColumns) {
        table.FieldDefs().Add(QStringLiteral("ScheduleJson"), ftMemo, 1);
        table.FieldDefs().Add(QStringLiteral("AccessMapJson"), ftMemo, 1);
    } else {
        table.FieldDefs().Add(QStringLiteral("Schedule"), ftBlob, 1);
        table.FieldDefs().Add(QStringLiteral("AccessMap"), ftBlob, 1);
    }
    // The primary index allows one row per user. Paradox wants the key columns at the start of the
    // table, so UserID is defined first.
    table.IndexDefs().Add(QString(), QStringLiteral("UserID"), ixPrimary);
    table.CreateTable();
}

// ---- the shared lists and name services ----

TUserInfoList *CreateUsersList(const QString &dataFolder)
{
    // Counted before the load and kept even if it fails, so each call needs one DestroyUsersList
    // in return.
    ++SharedUsers.Holders;
    // The folder matters for the call that creates the list; later callers share what was loaded
    // then, whatever folder they pass.
    if (!SharedUsers.List) {
        SharedUsers.List = std::make_unique<TUserInfoList>();
        const TDravikData *data = DravikData();
        try {
            // Without a data module the access path is empty, and Load then leaves the access
            // table alone.
            SharedUsers.List->Load(dataFolder, data ? data->AccessPath : QString());
        } catch (const Exception &error) {
            // The list stays in place with whatever was loaded, possibly nothing, so callers get a
            // valid pointer and learn of the failure from the log.
            Logger()->LogError(QStringLiteral("Opening UserInfoList failed.: ") + error.Message());
        }
    }
    return SharedUsers.List.get();
}

void DestroyUsersList()
{
    SharedUsers.Release();
}

TPersonnelGroupList *CreatePersonnelGroupList(const QString &dataFolder)
{
    // Works as in CreateUsersList: the first call decides the folder, a failed load leaves a
    // usable list, and each call needs one DestroyPersonnelGroupList.
    ++SharedGroups.Holders;
    if (!SharedGroups.List) {
        SharedGroups.List = std::make_unique<TPersonnelGroupList>();
        try {
            SharedGroups.List->Load(dataFolder);
        } catch (const Exception &error) {
            Logger()->LogError(QStringLiteral("Opening PersonnelGroupList failed.: ") + error.Message());
        }
    }
    return SharedGroups.List.get();
}

void DestroyPersonnelGroupList()
{
    SharedGroups.Release();
}

// The user returned belongs to the shared list and must not be deleted. Null means an unknown ID,
// or no list and no data module to load one from.
TUserInfo *GetUser(int userID)
{
    if (!SharedUsers.List) {
        const TDravikData *data = DravikData();
        if (!data)
            return nullptr;
        // Takes a hold that this function does not give back, so the list stays loaded for the
        // lookups that follow.
        CreateUsersList(data->DataPath);
    }
    return SharedUsers.List->Find(userID);
}

QString GetUserName(int userID)
{
    // ID 0 is the supervisor and is answered before GetUser, so it needs no list.
    if (userID == 0)
        return Supervisor();
    const TUserInfo *user = GetUser(userID);
    return user ? user->Name : QString();
}

QString GetProperUserName(int userID)
{
    if (userID == 0)
        return Supervisor();
    const TUserInfo *user = GetUser(userID);
    return user ? user->GetProperName() : QString();
}

void AttachUsersToDataModule(TDravikData &data)
{
    // If the groups can not be loaded the directory is attached all the same, and FindGroup then
    // finds no group that was not read.
    auto groups = std::make_unique<TPersonnelGroupList>();
    try {
        groups->Load(data.DataPath);
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("Opening PersonnelGroupList failed.: ") + error.Message());
    }
    // CreateUsersList takes a hold here that the directory's destructor gives back, so the shared
    // users live at least as long as the directory.
    data.SetUserDirectory(std::make_shared<TUserDirectory>(CreateUsersList(data.DataPath), std::move(groups)));
}
