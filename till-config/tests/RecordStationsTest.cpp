/*
 * Saves records together with their station bits in real table folders and checks that a save
 * takes effect as a whole or not at all. WriteFixture builds the tables, StationsIn points the
 * validity objects at a folder, and Saves holds the named writes that the kill test and the
 * refusal test both run. The kill test compares snapshots of the tables, the refusal test compares
 * the bytes of the files. Validities() is state shared by the whole process, so those two tests
 * call StationsIn before a save and FreeValidities after it.
 */
#include "foundation/QBits.h"
#include "foundation/QImg.h"
#include "foundation/ValidityEx.h"
#include "platform/db/TableChange.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/os/Exception.h"
#include "testing/KillHarness.h"
#include "testing/TestSupport.h"
#include "till-config/CardsInfo.h"
#include "till-config/TableLayouts.h"
#include "till-config/UserInfo.h"
#include "till-config/tests/LayoutTablesWriter.h"
#include "till-config/tests/UserTablesWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The editors' records saved with their stations (and a user's photo and access row): each save is
// one change, so a kill at any write leaves the old record or the new one, and a refused save
// leaves every table as it was.
namespace RecordStationsTests {

const char *const StationTables[] = {"TABLEVALID.DBF", "USRGRPVALID.DBF", "CARDVALID.DBF", "USERVALID.DBF", "RomPosSystems.DBF"};

// Takes one character for each of eight stations, so "10100000" switches on two of them. The
// result is shared because records keep it; callers that pass .get() rely on the temporary pointer
// living until the end of their statement.
std::shared_ptr<const TQBits> Stations(const char *bits)
{
    auto set = std::make_shared<TQBits>(8);
    set->Reset(0);
    set->SetAsString(QString::fromLatin1(bits));
    return set;
}

// Every kind of the fixture switched on over `folder`, the tables opened again at first use.
void StationsIn(const QString &folder)
{
    // Drops what an earlier folder left behind, so no table opened there is used for this one.
    FreeValidities();
    // Eight is also the width of the VALIDITY field in the fixture and the length of the strings
    // given to Stations(); the three have to change together.
    Validities().DefaultBitsSize = 8;
    Validities().TableValidity().Setup(1, folder);
    Validities().UserGroupValidity().Setup(1, folder);
    Validities().CardValidity().Setup(1, folder);
    Validities().UserValidity().Setup(1, folder);
    Validities().RomPosSystems().Setup(1, folder);
}

// Location 1 "Hall" with its layouts 1 "Evening" (its default) and 2 "Noon", group 1 "Floor",
// user 1 "anna" with an access row, card 5 of anna and card 7 of user 2, each with its stations; the tables in layouts that the independent readers read (no level-7 tables).
void WriteFixture(const QString &folder)
{
    TIndexDefs byId;
    byId.Add("ID", "ID");
    TFieldDefs validity;
    validity.Add("ID", ftInteger);
    validity.Add("VALIDITY", ftString, 8);
    for (const char *name : StationTables)
        DbTest::CreateTable(folder, name, validity, 4, byId);
    CreateLayoutTables(folder, false);
    CreateUserLayoutTables(folder, {.Level = 5, .Only = {"ID", "C_DESCRIPT", "N_LEVEL", "N_NR", "C_NAME", "N_GROUP", "C_FIRST"}});
    CreateCardsTable(folder, {.Level = 5,
                              .Only = {"N_NR", "C_CARD_NR", "N_USER_NR", "N_TYPE", "L_DELETED", "N_CARD_TYP", "M_AUTO_VAL", "B_ACCESS"}});
    // The folder has to exist before the access table is created in it.
    ASSERT_TRUE(QDir(folder).mkpath("ACCESS"));
    CreateUserAccessTable(QDir(folder).filePath("ACCESS"), true);

    // The fixture's own saves write station rows too, so the validity objects must know the folder
    // before the first of them.
    StationsIn(folder);
    {
        TLayoutLocationList layouts(folder);
        // AppendLocation stores the location at once; the "new location" save below relies on that
        // and calls nothing else.
        TLayoutLocation &hall = *layouts.AppendLocation("Hall", Stations("10000000").get());
        TLayout &evening = *hall.CreateLayout();
        evening.SetName("Evening");
        layouts.SaveLayout(evening);
        hall.CreateLayout()->SetName("Noon");
        layouts.SaveLayout(*hall.Layout(1));
        // Set last, when Evening is already stored, so the location row does not name a layout
        // that has no row yet. The "layout deleted" save needs this link.
        hall.DefaultLayoutID = evening.ID();
        layouts.SaveLayout(hall);
    }
    TPersonnelGroup floor(1, "Floor", {}, {}, false, false);
    floor.Stations = Stations("11000000");
    TPersonnelGroupList::Save(folder, floor);
    TUserInfo anna(1, "anna", "pw", "", 1, false);
    // Anna is stored twice: first her plain row, then through a list loaded with the ACCESS
    // folder, which saves her again with both station sets.
    TUserInfoList::Save(folder, anna);
    {
        TUserInfoList list;
        list.Load(folder, QDir(folder).filePath("ACCESS"));
        // The dereference counts on the save just above having stored user 1.
        TUserInfo &stored = *list.Find(1);
        stored.Stations = Stations("10100000");
        stored.RomStations = Stations("00100000");
        list.Save(stored);
    }
    TCardsInfoList list(folder);
    TCardInfo card;
    card.SetID(5);
    card.SetName("A100");
    card.SetUserID(1);
    card.Stations = Stations("01000000");
    list.Save(card);
    TCardInfo other;
    other.SetID(7);
    other.SetName("C300");
    // No row is written for user 2. The card only needs a holder other than 1, so that dropping
    // anna's cards has something to leave alone.
    other.SetUserID(2);
    other.Stations = Stations("00100000");
    list.Save(other);
    FreeValidities();
}

// Name is used three ways: in failure messages, as the sub-folder of the kill runs and as the key
// by which the refusal test finds a save. It must therefore be unique and usable as a folder name.
// Write opens its own lists from the folder it gets, so it can run on one copy of the fixture
// after another.
struct TSave {
    const char *Name;
    std::function<void(const QString &folder)> Write;
};

// One save of each editor family, on the fixture in `folder`.
const std::vector<TSave> &Saves()
{
    // Built once and returned by reference, because the kill test keeps the addresses of the
    // elements as map keys across several calls.
    static const std::vector<TSave> saves = {
        {"location renamed", [](const QString &folder) {
             TLayoutLocationList list(folder);
             TLayoutLocation &hall = *list.FindLocation(1);
             hall.SetName("Big hall");
             // The new name and the new stations go into one call: the stations change from
             // 10000000 to 01100000, so the location row and its TABLEVALID row must both change
             // or both stay.
             list.SaveLayout(hall, Stations("01100000").get());
         }},
        {"new location", [](const QString &folder) {
             TLayoutLocationList(folder).AppendLocation("Terrace", Stations("00010000").get());
         }},
        {"user group changed", [](const QString &folder) {
             TPersonnelGroupList list;
             list.Load(folder);
             // A copy is changed, so the list's own entry stays as loaded until Save gets the new
             // name and stations together.
             TPersonnelGroup floor = *list.Find(1);
             floor.Name = "Floor staff";
             floor.Stations = Stations("00110000");
             list.Save(floor);
         }},
        {"card changed", [](const QString &folder) {
             TCardsInfoList list(folder);
             list.Load();
             TCardInfo card;
             // Starting from the stored card keeps its number, code and holder, so only the level
             // and the stations (01000000 to 11100000) differ. FindID needs the Load above.
             card.Assign(list.FindID(5));
             card.FLevel = 3;
             card.Stations = Stations("11100000");
             list.Save(card);
         }},
        {"card added with its holder's stations", [](const QString &folder) {
             TCardsInfoList list(folder);
             TUserInfo anna(1, "anna", "pw", "", 1, false);
             anna.Stations = Stations("00000001");
             TCardInfo card;
             card.SetID(6);
             card.SetName("B200");
             card.SetUserID(1);
             card.Stations = Stations("00000011");
             // The callback adds the holder's USERVALID row to the card's own change. Card 6, its
             // CARDVALID row and anna's stations then stand or fall together, which two separate
             // saves could not promise.
             list.Save(card, [&](TTableChange &change) { TUserInfoList::StageStations(change, anna); });
         }},
        {"user changed with photo, access and both station sets", [](const QString &folder) {
             TUserInfoList list;
             list.Load(folder, QDir(folder).filePath("ACCESS"));
             // One save that spans the user row, the photo, the access row and two station tables,
             // the widest change in this list.
             TUserInfo anna = *list.Find(1);
             anna.FirstName = "Anna";
             QImage picture(4, 3, QImage::Format_RGB32);
             picture.fill(Qt::darkCyan);
             anna.Photo = std::make_unique<TQImage>();
             anna.Photo->Assign(picture);
             anna.NewPhoto = true;
             anna.Stations = Stations("00001111");
             anna.RomStations = Stations("11110000");
             list.Save(anna);
         }},
        {"layout deleted that its location opens on", [](const QString &folder) {
             TLayoutLocationList list(folder);
             // Layout 1 is the DefaultLayoutID that the fixture gave location 1, so the location
             // still points at the layout that is being deleted.
             list.DeleteLayout(list.FindLocation(1)->FindLayout(1));
         }},
        {"location deleted with its layouts", [](const QString &folder) {
             TLayoutLocationList list(folder);
             // This overload takes the location itself; layouts 1 and 2 have to go with it.
             list.DeleteLayout(list.FindLocation(1));
         }},
        {"cancelled user's cards dropped", [](const QString &folder) { TCardsInfoList::DropUserCards(folder, 1); }},
    };
    return saves;
}

// Every save ended at every single write in turn leaves, at the next open, all tables as they
// were or as the save left them: never a record without its stations, photo or access row.
TEST(RecordStations, AKilledSaveLeavesTheOldRecordOrTheNew)
{
    QTemporaryDir fixture, work;
    WriteFixture(fixture.path());
    // The untouched fixture comes first. That makes seen.front() the old state and shifts the rest
    // by one: seen[i] belongs to killed[i - 1].
    QStringList folders{fixture.path()};
    std::vector<std::pair<const TSave *, qint64>> killed;   // the save and write of each folder after the first
    for (const TSave &save : Saves()) {
        const auto runs = KillHarness::AtEveryWrite(fixture.path(), QDir(work.path()).filePath(QString::fromLatin1(save.Name)),
                                                    [&](const QString &folder) {
                                                        StationsIn(folder);
                                                        save.Write(folder);
                                                        FreeValidities();
                                                    });
        // The last run is the complete one, marked by KilledBefore 0, so three runs mean at least
        // two that were cut short.
        ASSERT_GE(runs.size(), 3u) << save.Name;
        ASSERT_EQ(runs.back().KilledBefore, 0) << save.Name;
        for (const auto &run : runs) {
            TableChanges::RecoverFolder(run.Folder);   // the next open
            // Recovery must also clear away its own record; one left behind would mean that the
            // change is still pending.
            EXPECT_FALSE(QFileInfo::exists(TableChanges::RecordFolder(run.Folder))) << save.Name << " " << run.KilledBefore;
            folders << run.Folder;
            killed.emplace_back(&save, run.KilledBefore);
        }
    }
    const auto seen = KillHarness::ReadTables(folders);
    QMap<const TSave *, KillHarness::TSnapshot> finished;
    // A first pass, because the complete run comes last in each group: its snapshot has to be
    // known before the killed runs can be compared with it.
    for (size_t i = 1; i < seen.size(); ++i)
        if (killed[i - 1].second == 0)
            finished.insert(killed[i - 1].first, seen[i]);
    QMap<const TSave *, int> old, made;
    for (size_t i = 1; i < seen.size(); ++i) {
        const TSave *save = killed[i - 1].first;
        // With five writes, kills before 1 and 2 might leave the old tables and kills before 3, 4
        // and 5 the new ones. With the complete run that gives old 2 and made 4. A snapshot that
        // equals neither is a half-made save and fails.
        if (seen[i] == seen.front())
            ++old[save];
        else if (seen[i] == finished.value(save))
            ++made[save];
        else
            ADD_FAILURE() << save->Name << ", killed before write " << killed[i - 1].second << ":\n"
                          << KillHarness::Describe(seen[i]).toStdString();
    }
    for (const TSave &save : Saves()) {
        EXPECT_NE(finished.value(&save), seen.front()) << save.Name << " changed nothing";
        EXPECT_GT(old.value(&save), 0) << save.Name;
        // The complete run counts as one, so only a second proves that some killed save was
        // brought to its end by the recovery.
        EXPECT_GT(made.value(&save), 1) << save.Name << ": no kill fell after the change began";
    }
}

// A save refused by a stations row that another program holds, or by a value its table can not
// hold, writes nothing at all: not the stations staged before the refused row either.
TEST(RecordStations, ARefusedSaveWritesNothing)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    WriteFixture(folder);
    // Takes the raw bytes of the files in the folder and in ACCESS, so a changed index or header
    // shows as well as a changed row. The prefix keeps equal names in the two folders apart.
    const auto files = [&] {
        QMap<QString, QByteArray> bytes;
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            bytes.insert(name, DbTest::ReadFile(QDir(folder).filePath(name)));
        for (const QString &name : QDir(folder + "/ACCESS").entryList(QDir::Files))
            bytes.insert("ACCESS/" + name, DbTest::ReadFile(folder + "/ACCESS/" + name));
        return bytes;
    };
    // An unknown name gives an empty function, which the ASSERT_TRUE on c.Write reports instead of
    // a crash.
    const auto save = [](const char *name) {
        for (const TSave &s : Saves())
            if (QByteArray(s.Name) == name)
                return s.Write;
        return std::function<void(const QString &)>();
    };
    // A case is refused in one of two ways: by the lock on HeldTable, or, when that is null, by a
    // value inside Write itself.
    struct TCase {
        const char *Save;
        const char *HeldTable;   // the table whose first row another program holds; none: a bad value
        std::function<void(const QString &)> Write;
    };
    // A character that no Windows-1252 table holds.
    const QString bad = QString::fromUtf8("\xe5\x90\x8d");
    const std::vector<TCase> cases = {
        {"location renamed", "TABLEVALID.DBF", save("location renamed")},
        {"user group changed", "USRGRPVALID.DBF", save("user group changed")},
        {"card changed", "CARDVALID.DBF", save("card changed")},
        {"card added with its holder's stations", "USERVALID.DBF", save("card added with its holder's stations")},
        {"user changed with photo, access and both station sets", "RomPosSystems.DBF",
         save("user changed with photo, access and both station sets")},
        {"layout deleted that its location opens on", "TBLAYOUT.DBF", save("layout deleted that its location opens on")},
        {"location deleted with its layouts", "TBLAYOUT.DBF", save("location deleted with its layouts")},
        {"cancelled user's cards dropped", "CARDS.DBF", save("cancelled user's cards dropped")},
        {"location with a name its table can not hold", nullptr, [&](const QString &f) {
             TLayoutLocationList list(f);
             TLayoutLocation &hall = *list.FindLocation(1);
             hall.SetName(bad);
             // The stations are valid and only the name is bad, so stations written ahead of the
             // refused name would show up in the comparison.
             list.SaveLayout(hall, Stations("01100000").get());
         }},
        {"group with a name its table can not hold", nullptr, [&](const QString &f) {
             TPersonnelGroup floor(1, bad, {}, {}, false, false);
             floor.Stations = Stations("00110000");
             TPersonnelGroupList::Save(f, floor);
         }},
        {"card with a code its table can not hold", nullptr, [&](const QString &f) {
             TCardsInfoList list(f);
             TCardInfo card;
             card.SetID(5);
             card.SetName(bad);
             card.Stations = Stations("11100000");
             list.Save(card);
         }},
        {"user with a name his table can not hold", nullptr, [&](const QString &f) {
             TUserInfoList list;
             list.Load(f, QDir(f).filePath("ACCESS"));
             TUserInfo anna = *list.Find(1);
             anna.FirstName = bad;
             anna.Stations = Stations("00001111");
             anna.RomStations = Stations("11110000");
             list.Save(anna);
         }},
    };
    // The cases share one fixture folder. That works only as long as each refused save leaves it
    // unchanged; a case that writes would also disturb those after it.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Save);
        ASSERT_TRUE(c.Write);
        QProcess child;
        if (c.HeldTable) {
            child.start(TestSupport::TestBinary(), {"--helper", "HoldRecordLock", folder, c.HeldTable, "1"});
            QByteArray seen;
            // Waits until the helper reports its lock; started earlier, the save could get the row
            // first and succeed.
            ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen));
        }
        // Taken while the helper already holds the row, and the second one before it is killed, so
        // only the save lies between the two.
        const QMap<QString, QByteArray> before = files();
        StationsIn(folder);
        EXPECT_THROW(c.Write(folder), Exception);
        // Closes the tables before the second snapshot, so anything written only at closing is
        // caught too.
        FreeValidities();
        const QMap<QString, QByteArray> after = files();
        QStringList changed;
        // The names of both snapshots are joined, because a file that the save created or deleted
        // is in only one of them; value() gives an empty array for the other side.
        for (const QString &name : QSet<QString>(before.keyBegin(), before.keyEnd()) | QSet<QString>(after.keyBegin(), after.keyEnd()))
            if (before.value(name) != after.value(name))
                changed << name;
        EXPECT_TRUE(changed.isEmpty()) << "written: " << changed.join(", ").toStdString();
        if (c.HeldTable) {
            child.kill();
            // The lock must be gone before the next case starts: two cases in a row hold
            // TBLAYOUT.DBF.
            child.waitForFinished(30000);
        }
    }
}

// A cancelled user's cards go with their stations rows; another holder's card and its stations stay.
TEST(RecordStations, DroppingAUsersCardsKeepsOtherHolders)
{
    QTemporaryDir dir;
    WriteFixture(dir.path());
    // StationsIn is not called here and the fixture ended with FreeValidities, so the stations
    // rows must go even though this test has set up no validity kind.
    TCardsInfoList::DropUserCards(dir.path(), 1);
    // Opens a new table object for each call, so the numbers come from the files as they are now.
    // They are listed in the order in which the table is walked.
    const auto rows = [&](const char *table, const char *idField) {
        QList<int> ids;
        TTable t;
        t.SetDatabaseName(dir.path());
        t.SetTableName(QString::fromLatin1(table));
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            ids << t.FieldByName(QString::fromLatin1(idField)).AsInteger();
        return ids;
    };
    // The fixture gave card 5 to anna and card 7 to user 2, so 7 alone must remain, in the card
    // table and in the stations table.
    EXPECT_EQ(rows("CARDS.DBF", "N_NR"), QList<int>{7});
    EXPECT_EQ(rows("CARDVALID.DBF", "ID"), QList<int>{7});
    TCardsInfoList::DropUserCards(dir.path(), 1);   // none left: nothing to do
    EXPECT_EQ(rows("CARDS.DBF", "N_NR"), QList<int>{7});
}

} // namespace RecordStationsTests
