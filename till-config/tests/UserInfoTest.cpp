/*
 * Writes users, groups, cards and access rows to tables in a temporary directory, reads them back,
 * and checks the values, their stored form, and what remains when data is damaged or a write
 * fails. The first helpers build lock, schedule and photo streams with the model's own classes.
 * Tests without access data call the static Save with a path; the access fixture first loads a
 * list with an access directory, whose member Save also writes the access row. The shared lists
 * are counted per holder, so a test must release one as often as it took it. The last test lets
 * outside tools read the files.
 */
#include "core/MessageBoxes.h"
#include "foundation/QBits.h"
#include "foundation/QImg.h"
#include "foundation/Recurr.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/os/Exception.h"
#include "testing/LogCapture.h"
#include "till-config/CardsInfo.h"
#include "till-config/UserInfo.h"
#include "till-config/tests/UserTablesWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace UserInfoTests {

// Hands the writer an in-memory device and returns what it wrote. QBuffer writes straight into the
// byte array, so the bytes are complete once the writer returns, without a close.
QByteArray Bytes(const std::function<void(QIODevice &)> &write)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    return bytes;
}

// Takes one character per lock: "0110" sets the middle two of four.
QByteArray LocksStream(const char *bits)
{
    TQBits set;
    set.SetAsString(QString::fromLatin1(bits));
    return Bytes([&](QIODevice &out) { set.SaveToStream(out); });
}

// The access window runs 0.25 on from the start, so 0.3 gives 0.3 to 0.55. Equal starts give equal
// bytes, which the comparisons with a loaded schedule rely on.
QByteArray RuleStream(double start)
{
    TRecurrence rule;
    rule.SetAccessTimeStart(start);
    rule.SetAccessTimeEnd(start + 0.25);
    return Bytes([&](QIODevice &out) { rule.SaveToStream(out); });
}

// Uses EXPECT because the function returns a value, and an ASSERT compiles only in a function
// returning void. A user without readable locks thus marks the test failed, but it goes on.
QString LockText(const TUserInfo &user)
{
    TQBits bits;
    EXPECT_TRUE(user.GetAccessBits(bits));
    return bits.GetAsString();
}

QByteArray JpegPhoto()
{
    // The sides differ, so width and height can not be mixed up unseen: the tests check 8 for the
    // one and 6 for the other.
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    TQImage photo;
    photo.Assign(image);
    return Bytes([&](QIODevice &out) { photo.SaveToStream(out); });
}

// A user with every stored field set.
TUserInfo FullUser()
{
    TUserInfo user(7, "anna", "s3cret", "anna-sys", 2, false);
    user.FirstName = "Anna";
    user.MiddleName = "van";
    user.LastName = "Dijk";
    user.BirthDate = 30000;
    // Dates are day numbers; the outside reader in the last test shows 44000 as 2020-06-18.
    user.HireDate = 44000;
    user.Address = "Main street 1";
    user.PostCode = "1234";
    user.Place = "Ghent";
    user.CountryID = 32;
    user.Phone = "555-1";
    user.GSM = "0470";
    user.Married = true;
    user.PartnerName = "Bert";
    user.Children = 2;
    // The amount uses four decimals, so a column or conversion that keeps fewer would show in the
    // round trip.
    user.Salary = Money::Parse(u"2500.1234");
    user.Cost = Money::Parse(u"3100.5");
    user.AdditSalary = Money::Parse(u"12.25");
    user.PartTime = true;
    user.Hours = Money::FromInt(19);
    user.Commissions = true;
    user.OverAccount = 8100;
    user.ShortAccount = 8200;
    user.SetBinAutoValidity(0x1F);
    user.SetBinJobValidity(0x5);
    return user;   // ValidUntil and WeddingDate stay unset
}

TEST(UserModel, GroupAndUserRowsRoundTripWhereverTheColumnsAre)
{
    // Columns are exchanged and the mask is stored as text or as a number, in all four
    // combinations, so a reader that goes by position or assumes one mask type fails in at least
    // one round.
    for (const bool swapped : {false, true}) {
        for (const bool autoValText : {false, true}) {
            SCOPED_TRACE(std::string(swapped ? "swapped" : "in order") + (autoValText ? ", text mask" : ", number mask"));
            QTemporaryDir dir;
            CreateUserLayoutTables(dir.path(), {.Swapped = swapped, .AutoValText = autoValText});

            // The lengths are given because a byte array built from a plain C string ends at the
            // first zero byte: "nav\0bar" would shrink to "nav" and the test would no longer cover
            // binary content.
            TPersonnelGroup group(2, "Floor", QByteArray("nav\0bar", 7), QByteArray("\x00\x00\x00\x00", 4), true, false);
            group.GroupLevel = 40;
            group.OverAccount = 7000;
            group.ShortAccount = 7001;
            group.SetBinAutoValidity(0x3);
            group.SetBinJobValidity(0x10);
            group.AccessValidity = LocksStream("0110");
            group.Recurrence = RuleStream(0.25);
            TPersonnelGroupList::Save(dir.path(), group);
            TPersonnelGroupList groups;
            groups.Load(dir.path());
            const TPersonnelGroup *read = groups.DBFindKey(2);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->Name, "Floor");
            EXPECT_EQ(read->NavBarStream, group.NavBarStream);
            EXPECT_EQ(read->PageDefStream, group.PageDefStream);
            EXPECT_TRUE(read->IsROMers);
            EXPECT_EQ(read->GroupLevel, 40);
            EXPECT_EQ(read->OverAccount, 7000);
            EXPECT_EQ(read->ShortAccount, 7001);
            EXPECT_EQ(read->BinAutoValidity(), 0x3);
            EXPECT_EQ(read->BinJobValidity(), 0x10);
            EXPECT_EQ(read->AccessValidity, group.AccessValidity);
            EXPECT_EQ(read->Recurrence, group.Recurrence);

            const TUserInfo user = FullUser();
            TUserInfoList::Save(dir.path(), user);
            TUserInfoList users;
            users.Load(dir.path());
            const TUserInfo *back = users.Find(7);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->Name, "anna");
            EXPECT_EQ(back->Password, "s3cret");
            EXPECT_EQ(back->SysName, "anna-sys");
            EXPECT_EQ(back->GroupID, 2);
            EXPECT_EQ(back->FirstName, "Anna");
            EXPECT_EQ(back->MiddleName, "van");
            EXPECT_EQ(back->LastName, "Dijk");
            EXPECT_EQ(back->BirthDate, 30000);
            EXPECT_EQ(back->HireDate, 44000);
            // A date that was never set comes back as 0, while its column is null on disk, as the
            // check on D_VALID_TO below shows.
            EXPECT_EQ(back->ValidUntil, 0);
            EXPECT_EQ(back->WeddingDate, 0);
            EXPECT_EQ(back->Address, "Main street 1");
            EXPECT_EQ(back->PostCode, "1234");
            EXPECT_EQ(back->Place, "Ghent");
            EXPECT_EQ(back->CountryID, 32);
            EXPECT_EQ(back->Phone, "555-1");
            EXPECT_EQ(back->GSM, "0470");
            EXPECT_TRUE(back->Married);
            EXPECT_EQ(back->PartnerName, "Bert");
            EXPECT_EQ(back->Children, 2);
            EXPECT_EQ(back->Salary, user.Salary);
            EXPECT_EQ(back->Cost, user.Cost);
            EXPECT_EQ(back->AdditSalary, user.AdditSalary);
            EXPECT_TRUE(back->PartTime);
            EXPECT_EQ(back->Hours, Money::FromInt(19));
            EXPECT_TRUE(back->Commissions);
            EXPECT_EQ(back->OverAccount, 8100);
            EXPECT_EQ(back->ShortAccount, 8200);
            EXPECT_EQ(back->BinAutoValidity(), 0x1F);
            EXPECT_EQ(back->BinJobValidity(), 0x5);

            // As stored: the full-time flag negated, the mask in its column's own form, unset dates empty.
            TTable table;
            // Reads the row without the user list, since a mistake made alike in writing and in
            // reading would cancel out in the round trip above.
            table.SetDatabaseName(dir.path());
            table.SetTableName("Users.DBF");
            table.Open();
            ASSERT_TRUE(table.Locate("N_NR", {7}));
            EXPECT_FALSE(table.FieldByName("L_FULLTIME").AsBoolean());
            // The mask 0x1F is 31: a text column gets "$1F", a number column 31. The text is
            // trimmed so that padding in the column does not matter.
            EXPECT_EQ(table.FieldByName("N_AUTO_VAL").AsString().trimmed(), autoValText ? "$1F" : "31");
            EXPECT_TRUE(table.FieldByName("D_VALID_TO").IsNull());
            EXPECT_EQ(table.FieldByName("C_FIRST").AsString().trimmed(), "Anna");
            // Compares the raw amounts, so no rounding through a floating-point value can hide a
            // difference.
            EXPECT_EQ(table.FieldByName("N_WAGES").AsCurrencyRaw(), user.Salary.Raw());
        }
    }
}

TEST(UserModel, ValidityMasks)
{
    // A leading $ means hexadecimal in either case, otherwise the text is decimal: "$1f" and "31"
    // give the same mask. Text that can not be read gives 0, and so does a number too large: the
    // last case has 17 hexadecimal digits where 64 bits hold 16.
    const struct {
        QString Text;
        qint64 Bits;
    } cases[] = {{"$7FFFFFFFFFFFFFFF", Q_INT64_C(0x7FFFFFFFFFFFFFFF)}, {"$1f", 0x1F}, {"31", 31}, {"-1", -1},
                 {"", Q_INT64_C(0x7FFFFFFFFFFFFFFF)}, {"all", 0}, {"$xyz", 0}, {"$FFFFFFFFFFFFFFFFF", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(BinValidityFromText(c.Text), c.Bits) << c.Text.toStdString();
    EXPECT_EQ(BinValidityToText(0x1F), "$1F");
    EXPECT_EQ(BinValidityToText(0), "$0");
    // The mask is written as unsigned hexadecimal, so -1, with all 64 bits set, becomes sixteen F
    // digits and not a signed number.
    EXPECT_EQ(BinValidityToText(-1), "$FFFFFFFFFFFFFFFF");
}

// Users 1 to 5 with access rows in the JSON or the older binary columns and photos.
class UserAccessFixture : public ::testing::Test {
protected:
    // The flag picks the form of the access table, text columns with JSON or the older binary
    // ones, and AddAccess has to be given values of the same form. The access table lies in a
    // folder of its own below the users' tables.
    void Prepare(bool json)
    {
        ASSERT_TRUE(Dir.isValid());
        Data = Dir.path();
        Access = Dir.filePath("ACCESS");
        ASSERT_TRUE(QDir().mkpath(Access));
        CreateUserTables(Data);
        CreateUserAccessTable(Access, json);
        for (int id = 1; id <= 5; ++id)
            TUserInfoList::Save(Data, {id, QStringLiteral("user%1").arg(id), "pw", "", 1, false});
        // Answers message boxes at once, so one that opens during a load or save can not hold up
        // the run.
        MessageBoxes::SetHook([](MessageBoxes::TBoxKind, const QString &, int) { return 0; });
    }
    // The hook is not part of the fixture object, so it has to be taken off here or it would stay
    // for later tests.
    void TearDown() override { MessageBoxes::SetHook({}); }
    // Fills the columns by position, schedule in 1 and map in 2, because their names differ
    // between the two table forms. An invalid variant leaves its column null.
    void AddAccess(int id, const QVariant &schedule, const QVariant &map)
    {
        TTable table;
        table.SetDatabaseName(Access);
        table.SetTableName("AccUserAccess.db");
        table.Open();
        table.Append();
        table.FieldByName("UserID").SetAsInteger(id);
        int column = 1;
        for (const QVariant *value : {&schedule, &map}) {
            if (value->isValid())
                table.Fields(column).SetValue(*value);
            // Counts on even when the value was skipped; otherwise a map given without a schedule
            // would land in the schedule column.
            ++column;
        }
        table.Post();
    }
    // Stores the bytes as they come, with no check that they form a picture, which lets a test
    // plant a damaged photo.
    void AddPhoto(int id, const QByteArray &photo)
    {
        TTable table;
        table.SetDatabaseName(Data);
        table.SetTableName("USERPHOTO.DBF");
        table.Open();
        table.Append();
        table.FieldByName("N_ID").SetAsInteger(id);
        table.FieldByName("B_PHOTO").SetAsBytes(photo);
        table.Post();
    }
    // Reads the access table directly, past the user list. A user without a row and a column that
    // is null both give an invalid variant.
    QVariant StoredAccess(int id, const char *column)
    {
        TTable table;
        table.SetDatabaseName(Access);
        table.SetTableName("AccUserAccess.db");
        table.Open();
        if (!table.Locate("UserID", {id}) || table.FieldByName(column).IsNull())
            return {};
        return table.FieldByName(column).AsVariant();
    }
    // The JSON counterpart of RuleStream, with the same window of 0.25.
    static QString RuleJson(double start)
    {
        TRecurrence rule;
        rule.SetAccessTimeStart(start);
        rule.SetAccessTimeEnd(start + 0.25);
        return rule.SaveToJsonText();
    }

    QTemporaryDir Dir;
    QString Data, Access;
};

TEST_F(UserAccessFixture, JsonColumnsPhotosAndDamagedData)
{
    Prepare(true);
    AddAccess(1, RuleJson(0.3), "0101");
    AddAccess(2, QVariant(), "1111");            // no schedule: the lock set is not read either
    AddAccess(3, RuleJson(0.4), "   ");          // blank map: no locks
    AddAccess(4, RuleJson(0.5), "01x1");         // damaged map
    AddPhoto(1, JpegPhoto());
    AddPhoto(5, "not a picture");
    // Has to stand before the load, since the damaged map and photo are reported while the rows
    // are read.
    TestSupport::LogCapture log;
    TUserInfoList users;
    users.Load(Data, Access);
    // Users 4 and 5 count too: damaged access data or a damaged photo does not cost the user.
    ASSERT_EQ(users.Items().size(), 5u);

    TRecurrence rule;
    ASSERT_TRUE(users.Find(1)->GetRecurrence(rule));
    EXPECT_DOUBLE_EQ(rule.AccessTimeStart(), 0.3);
    EXPECT_EQ(LockText(*users.Find(1)), "0101");
    ASSERT_NE(users.Find(1)->Photo, nullptr);
    EXPECT_EQ(users.Find(1)->Photo->GetWidth(), 8);
    EXPECT_TRUE(users.Find(2)->Recurrence.isEmpty());
    EXPECT_TRUE(users.Find(2)->AccessValidity.isEmpty());
    // A blank map drops only the locks; the schedule beside it is kept.
    EXPECT_FALSE(users.Find(3)->Recurrence.isEmpty());
    EXPECT_TRUE(users.Find(3)->AccessValidity.isEmpty());
    // Damaged data of one user is logged and left out; the user and the others load.
    EXPECT_TRUE(users.Find(4)->AccessValidity.isEmpty());
    EXPECT_EQ(users.Find(5)->Photo, nullptr);
    // What the editor shows in the photo's place.
    EXPECT_TRUE(users.Find(5)->PhotoDamage.startsWith("This photo can not be read.\n")) << users.Find(5)->PhotoDamage.toStdString();
    EXPECT_TRUE(users.Find(5)->PhotoDamage.contains("user 5")) << users.Find(5)->PhotoDamage.toStdString();
    EXPECT_TRUE(users.Find(1)->PhotoDamage.isEmpty());
    EXPECT_TRUE(log.Text().contains("loading access and schedule user 4 (user4) Error:"));
    EXPECT_TRUE(log.Text().contains("Can not read the photo. Reason: "));
    // Every user here has the password "pw", so a log line that prints one would be caught.
    EXPECT_FALSE(log.Text().contains("pw"));

    // A save writes both JSON columns; an emptied set is written too, so its locks are revoked.
    users.Save(*users.Find(2));
    // User 2 was loaded without a schedule, yet the save writes a full JSON object for it, not a
    // null column.
    const QJsonObject json = QJsonDocument::fromJson(StoredAccess(2, "ScheduleJson").toString().toUtf8()).object();
    EXPECT_FALSE(json.isEmpty());
    EXPECT_EQ(StoredAccess(2, "AccessMapJson").toString(), "");
    TUserInfo &first = *users.Find(1);
    first.SetAccessBits(TQBits());
    users.Save(first);
    // Asks only that no lock is set, so a map of zeros would pass as well as one without
    // characters.
    EXPECT_FALSE(StoredAccess(1, "AccessMapJson").toString().contains(u'1'));
    TUserInfoList again;
    again.Load(Data, Access);
    EXPECT_EQ(LockText(*again.Find(1)), "");
    // The save above did not mark the photo as new, and the stored one is still there.
    EXPECT_EQ(again.Find(1)->Photo->GetHeight(), 6);
}

TEST_F(UserAccessFixture, OlderBinaryColumns)
{
    Prepare(false);
    AddAccess(1, RuleStream(0.3), LocksStream("0011"));
    // Unlike the JSON columns, the binary ones are read independently: the lock of user 2 loads
    // although the schedule is null.
    AddAccess(2, QVariant(), LocksStream("1"));
    AddAccess(3, QByteArray("\x01\x02", 2), QVariant());   // damaged schedule
    TUserInfoList users;
    users.Load(Data, Access);
    EXPECT_EQ(users.Find(1)->Recurrence, RuleStream(0.3));
    EXPECT_EQ(LockText(*users.Find(1)), "0011");
    EXPECT_EQ(LockText(*users.Find(2)), "1");
    EXPECT_TRUE(users.Find(3)->Recurrence.isEmpty());

    // The schedule of user 3 was dropped as damaged; saving new locks writes a schedule that is
    // not empty along with them.
    TQBits locks;
    locks.SetAsString("10");
    users.Find(3)->SetAccessBits(locks);
    users.Save(*users.Find(3));
    EXPECT_EQ(StoredAccess(3, "AccessMap").toByteArray(), LocksStream("10"));
    EXPECT_FALSE(StoredAccess(3, "Schedule").toByteArray().isEmpty());
}

TEST_F(UserAccessFixture, AFailedPhotoOrAccessWriteSavesNothingOfTheUser)
{
    Prepare(true);
    // A save with a new photo writes to both tables besides the user row. Each round removes one
    // of them, to show that the row does not change when either write fails.
    for (const char *missing : {"USERPHOTO.DBF", "ACCESS/AccUserAccess.db"}) {
        SCOPED_TRACE(missing);
        TUserInfoList users;
        users.Load(Data, Access);
        // Works on a copy, so the loaded list keeps its own user unchanged.
        TUserInfo user = *users.Find(1);
        user.FirstName = "Changed";
        user.Photo = std::make_unique<TQImage>();
        // Marks the photo as new so that the save has to write to the photo table; with that file
        // removed, the first round must fail there.
        user.NewPhoto = true;
        const QString path = Dir.filePath(missing);
        // The bytes are put back after the attempt, so the second round starts with both tables in
        // place.
        const QByteArray kept = DbTest::ReadFile(path);
        ASSERT_TRUE(QFile::remove(path));
        try {
            users.Save(user);
            ADD_FAILURE() << "the failed write was not reported";
        } catch (const Exception &error) {
            const char *step = QByteArray(missing).startsWith("USERPHOTO") ? "Can not save the photo of user 1. Reason: "
                                                                          : "Can not save the access schedule and locks of user 1. Reason: ";
            EXPECT_TRUE(error.Message().contains(step)) << error.Message().toStdString();
        }
        DbTest::WriteFile(path, kept);
        TUserInfoList reread;
        // Loads without the access directory, as only the user row counts here. The fixture gave
        // user 1 no first name, so "Changed" would reveal a partial write.
        reread.Load(Data);
        EXPECT_EQ(reread.Find(1)->FirstName, "");   // the row itself was not written either
    }
}

// A user's text longer than its column is refused, naming the column, with nothing written; a
// password's refusal does not repeat it. The editor's boxes take these widths.
TEST(UserModel, TextsLongerThanTheirColumnsAreRefused)
{
    QTemporaryDir dir;
    CreateUserTables(dir.path());
    TUserInfoList::Save(dir.path(), {3, "kim", "pw", "", 1, false});
    // The whole file is compared later, so even a half-written record or a changed header would be
    // noticed.
    const QByteArray before = DbTest::ReadFile(QDir(dir.path()).filePath("Users.DBF"));
    const QHash<QString, int> widths = UserTextWidths(dir.path());
    EXPECT_EQ(std::tuple(widths.value("C_NAME"), widths.value("C_PASSWORD"), widths.value("C_MIDDLE")), std::tuple(16, 12, 8));
    EXPECT_EQ(UserTextWidths(dir.path(), true).value("C_DESCRIPT"), 40);   // the personnel groups' names
    struct Case {
        const char *name;
        std::function<void(TUserInfo &)> change;
        const char *refusal;
    };
    // Each text is one character too long: 13 for a column of 12, and "van der B" with 9 for one
    // of 8. The second refusal quotes the text, the password's gives only its length.
    const Case cases[] = {
        {"password", [](TUserInfo &user) { user.Password = "1234567890123"; }, "C_PASSWORD holds at most 12 characters; the text given has 13."},
        {"middle name", [](TUserInfo &user) { user.MiddleName = "van der B"; }, "C_MIDDLE holds at most 8 characters; \"van der B\" has 9."},
    };
    for (const Case &c : cases) {
        // Starts from a new user in each case, so the change of one case does not cause the
        // refusal in the next.
        TUserInfo user(3, "kim", "pw", "", 1, false);
        c.change(user);
        try {
            TUserInfoList::Save(dir.path(), user);
            ADD_FAILURE() << c.name << ": written";
        } catch (const Exception &error) {
            EXPECT_TRUE(error.Message().contains(QString::fromLatin1(c.refusal))) << c.name << ": " << error.what();
            EXPECT_FALSE(error.Message().contains("1234567890123")) << c.name;
        }
        EXPECT_EQ(DbTest::ReadFile(QDir(dir.path()).filePath("Users.DBF")), before) << c.name;
    }
}

TEST(UserModel, NamesAndPercentages)
{
    QTemporaryDir dir;
    CreateUserTables(dir.path());
    TUserInfo full = FullUser();
    TUserInfoList::Save(dir.path(), full);
    TUserInfo plain(8, "bert", "pw", "", 1, false);
    plain.FirstName = "Bert";
    plain.LastName = "Aerts";
    TUserInfoList::Save(dir.path(), plain);
    TUserInfoList::Save(dir.path(), {9, "kim", "pw", "", 1, false});
    // User 10 is stored as deleted and must not appear in the list expected below.
    TUserInfoList::Save(dir.path(), {10, "gone", "pw", "", 1, true});

    CreateUsersList(dir.path());
    // Number 0 is the supervisor, who has no row in the table.
    EXPECT_EQ(GetUserName(0), "SUPERVISOR");
    EXPECT_EQ(GetProperUserName(0), "SUPERVISOR");
    EXPECT_EQ(GetUserName(7), "anna");
    EXPECT_EQ(GetUserName(99), "");
    EXPECT_EQ(GetProperUserName(99), "");
    EXPECT_EQ(GetProperUserName(7), "Anna van Dijk");
    // Without a middle name the parts join with a single space; user 9, who has no name parts at
    // all, falls back on the log-on name.
    EXPECT_EQ(GetProperUserName(8), "Bert Aerts");
    EXPECT_EQ(GetProperUserName(9), "kim");
    const QList<std::pair<QString, int>> expected = {{"Anna van Dijk", 7}, {"Bert Aerts", 8}, {"kim", 9}};
    ASSERT_NE(GetUser(7), nullptr);
    EXPECT_EQ(CreateUsersList(dir.path())->LoadToList(), expected);
    // The list was taken twice, once before the names were read and once for LoadToList, so it
    // takes two releases.
    DestroyUsersList();
    DestroyUsersList();

    // 19 hours of a 38-hour week.
    EXPECT_EQ(full.GetPercent(), Money::FromInt(50));
    full.Hours = Money::FromInt(1);
    // 1 of 38 hours is 2.63157... percent, rounded to four decimals as 2.6316.
    EXPECT_EQ(full.GetPercent(), Money::Parse(u"2.6316"));
    EXPECT_EQ(full.GetValue(2), "anna");
    EXPECT_FALSE(full.GetValue(7).isValid());   // no valid-until date
    EXPECT_EQ(full.GetValue(10), 2);
    EXPECT_FALSE(full.GetValue(11).isValid());
}

TEST(UserModel, SharedListsLiveUntilTheLastHolderLeaves)
{
    QTemporaryDir dir;
    CreateUserTables(dir.path());
    CreateCardTables(dir.path());
    TUserInfoList::Save(dir.path(), {1, "anna", "pw", "", 1, false});
    TPersonnelGroupList::Save(dir.path(), {1, "Floor", {}, {}, false, false});
    // Changes the names on disk behind the shared lists, so the name a list gives tells whether it
    // was read again.
    const auto rename = [&](const QString &name) {
        TUserInfoList::Save(dir.path(), {1, name, "pw", "", 1, false});
        TPersonnelGroupList::Save(dir.path(), {1, name, {}, {}, false, false});
    };
    // Both orders of release are tried, since letting go of one list must not affect the other.
    for (const bool firstLeavesFirst : {true, false}) {
        SCOPED_TRACE(firstLeavesFirst);
        rename("anna");
        TUserInfoList *users = CreateUsersList(dir.path());
        TPersonnelGroupList *groups = CreatePersonnelGroupList(dir.path());
        // The second call gives back the same object and adds a holder, so each list now has two
        // and the releases below leave one.
        EXPECT_EQ(CreateUsersList(dir.path()), users);
        EXPECT_EQ(CreatePersonnelGroupList(dir.path()), groups);
        rename("changed");
        (firstLeavesFirst ? DestroyUsersList : DestroyPersonnelGroupList)();
        (firstLeavesFirst ? DestroyPersonnelGroupList : DestroyUsersList)();
        // Each list still has one holder: nothing was read again.
        EXPECT_EQ(GetUserName(1), "anna");
        // This call makes two holders again, hence the two releases after it. The users are down
        // to their last holder and go with the third.
        EXPECT_EQ(CreatePersonnelGroupList(dir.path())->DBFindKey(1)->Name, "anna");
        DestroyPersonnelGroupList();
        DestroyPersonnelGroupList();
        DestroyUsersList();
        EXPECT_EQ(CreateUsersList(dir.path())->UserName(1), "changed");
        DestroyUsersList();
        DestroyUsersList();   // one release too many does nothing
    }

    // The shared card list holds the users alive after the page that made them left.
    CreateUsersList(dir.path());
    // The card list takes a hold of its own on the users. After the release below that hold still
    // keeps the names read before "later" was written.
    TCardsInfoList *cards = CreateCardsList(dir.path());
    rename("later");
    DestroyUsersList();
    EXPECT_EQ(cards->UsersList()->UserName(1), "changed");
    DestroyCardsList();
    // Releasing the cards also gave up their hold on the users, so this call reads the table
    // again.
    EXPECT_EQ(CreateUsersList(dir.path())->UserName(1), "later");
    DestroyUsersList();
}

TEST(CardModel, CardsWithMovedColumnsAndUnknownHolders)
{
    QTemporaryDir dir;
    CreateUserTables(dir.path());
    TUserInfoList::Save(dir.path(), {1, "anna", "pw", "", 4, false});
    {
        // CARDS.DBF with the code and the user columns exchanged.
        CreateCardsTable(dir.path(), {.Swapped = true});
        TTable types;
        types.SetDatabaseName(dir.path());
        types.SetTableName("CARDTYPE.DBF");
        types.FieldDefs().Add("N_ID", ftInteger, 0);
        types.FieldDefs().Add("C_DESCRIPT", ftString, 30);
        types.CreateTable();
        types.Open();
        for (const auto &[id, name] : {std::pair{1, "Badge"}, std::pair{3, "Tag"}}) {
            types.Append();
            types.FieldByName("N_ID").SetAsInteger(id);
            types.FieldByName("C_DESCRIPT").SetAsString(name);
            types.Post();
        }
    }
    TCardsInfoList *cards = CreateCardsList(dir.path());
    // The first card is deleted but has a known holder; the second names user 42, who does not
    // exist.
    for (const auto &[id, code, user, deleted] : {std::tuple{1, "K-1", 1, true}, std::tuple{2, "K-2", 42, false}}) {
        auto item = cards->CreateItem();
        auto *card = static_cast<TCardInfo *>(item.get());
        card->SetID(id);
        card->SetName(code);
        card->SetUserID(user);
        // The card types are a bit set: 5 is binary 101, bits 0 and 2, which stand for the types
        // numbered 1 and 3, "Badge" and "Tag".
        card->FCardType = 5;
        card->Deleted = deleted;
        cards->Save(*card);
    }
    cards->Load();
    // Deleted cards are loaded and found as well, with their holder's name and group.
    ASSERT_EQ(cards->Count(), 2);
    const TCardInfo *deleted = cards->FindCard("K-1");
    ASSERT_NE(deleted, nullptr);
    EXPECT_EQ(deleted->UserID(), 1);
    EXPECT_EQ(deleted->GetValue(3), "anna");
    EXPECT_EQ(deleted->GetValue(7), 4);
    EXPECT_EQ(deleted->strCardType(), "Badge; Tag");
    // The search for a card code is case-sensitive.
    EXPECT_EQ(cards->FindCard("k-1"), nullptr);
    const TCardInfo *orphan = cards->FindCard("K-2");
    ASSERT_NE(orphan, nullptr);
    EXPECT_FALSE(orphan->GetValue(2).isValid());
    EXPECT_EQ(orphan->GetValue(3), "");
    // A holder who can not be found gives group -1, where the known one gives his group, 4.
    EXPECT_EQ(orphan->GetValue(7), -1);
    DestroyCardsList();
}

TEST(UserModel, IndependentReadersSeeTheTablesWrittenHere)
{
    // dbfread reads no level-7 table: the level-5 layout of the same columns (N_SHORT_ACC aside).
    QTemporaryDir dir;
    CreateUserLayoutTables(dir.path(), {.Level = 5});
    CreateUserAccessTable(dir.path(), true);
    TUserInfoList list;
    TUserInfoList::Save(dir.path(), FullUser());
    TUserInfoList::Save(dir.path(), {12, "kim", "pw", "", 1, false});
    list.Load(dir.path(), dir.path());
    // The static Save above was given only the users' directory. Saving through the loaded list,
    // which knows the access directory, writes the two access rows read below.
    for (const auto &user : list.Items())
        list.Save(*user);

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, dbfread\n"
                                 "for r in dbfread.DBF(sys.argv[1]):\n"
                                 "    print(r['N_NR'], r['C_NAME'], r['C_FIRST'], r['C_LAST'], r['N_GROUP'], r['L_FULLTIME'],\n"
                                 "          r['N_WAGES'], r['N_HOURS'], r['N_AUTO_VAL'], r['N_JOBS'], r['D_HIRE'], r['D_VALID_TO'])\n"),
                  dir.filePath("Users.DBF")});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Part-time shows as a false full-time flag. User 12 never had masks set and gets the 63 low
    // bits, written as a decimal in one column and as $ text in the other.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()),
              "7 anna Anna Dijk 2 False 2500.1234 19.0 31 $5 2020-06-18 None\n"
              "12 kim   1 True 0.0 0.0 9223372036854775807 $7FFFFFFFFFFFFFFF None None\n");

    QProcess pxdump;
    pxdump.start(QStringLiteral(USERS_PXDUMP), {dir.filePath("AccUserAccess.db")});
    ASSERT_TRUE(pxdump.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(pxdump.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Two lines come before the rows, then one for each user, so the rows start at index 2.
    ASSERT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[2].startsWith("7\t"));
    EXPECT_TRUE(lines[3].startsWith("12\t"));

    TTable access;
    access.SetDatabaseName(dir.path());
    access.SetTableName("AccUserAccess.db");
    access.Open();
    ASSERT_TRUE(access.Locate("UserID", {7}));
    QProcess json;
    json.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"), QStringLiteral("import sys, json\nprint(' '.join(sorted(json.loads(sys.stdin.read()).keys())))\n")});
    json.write(access.FieldByName("ScheduleJson").AsString().toUtf8());
    // The script reads its input to the end, so without closing the channel it would go on waiting
    // and the test would time out.
    json.closeWriteChannel();
    ASSERT_TRUE(json.waitForFinished(60000));
    ASSERT_EQ(json.exitCode(), 0) << json.readAllStandardError().toStdString();
    // The script sorts the keys, so their order in the stored JSON does not matter, but a key
    // added or dropped does.
    EXPECT_EQ(QString::fromUtf8(json.readAllStandardOutput()).trimmed(),
              "AccessTimeEnd AccessTimeStart ActivePattern Duration Patterns RangeCount RangeEnd RangeStart RangeType");
}

} // namespace UserInfoTests
