/*
 * Tests saving and loading of clients and their reference data against small table files built in
 * a temporary folder. A base fixture creates the client tables and collects message boxes; a
 * second fixture derives from it and adds lookup, place and payment tables. The usual path is to
 * construct a data object on those folders, act through it, then open the tables separately or
 * compare file bytes, so that stored data is checked apart from what the object reports. Two tests
 * go further: one has a child process hold the counter row, the other ends a rewrite at successive
 * writes and examines what remains.
 */
#include "clients/ClientDBData.h"
#include "clients/ReferenceData.h"
#include "clients/tests/ClientTablesWriter.h"
#include "core/MessageBoxes.h"
#include "foundation/QImg.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/os/Exception.h"
#include "testing/KillHarness.h"
#include "testing/LogCapture.h"
#include "testing/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <string>

// Child: holds the IDGen.DB row of folder args[0] in edit until told to let go.
TALLRIC_TEST_HELPER(HoldClientIdGen)
{
    // The edit state is what holds the row, so it has to be entered before "locked" is printed.
    // std::endl flushes, without which the waiting parent might not see the word. getline then
    // blocks until the parent sends a line or closes the pipe, and Cancel ends the edit without
    // storing anything.
    auto table = DbTest::OpenTable(args[0], QStringLiteral("IDGen.DB"));
    table->First();
    table->Edit();
    std::cout << "locked" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    table->Cancel();
    return 0;
}

namespace ClientDBDataTesting {

// Fills a 16 by 12 image with one colour and returns it as compressed bytes. The size matters: the
// photo test tells this picture from an 8 by 8 one by its dimensions.
QByteArray JpegOf(QColor colour)
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(colour);
    TQImage picture;
    picture.Assign(image);
    picture.Compress();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.SaveToStream(buffer);
    return buffer.data();
}

// Wraps a record in a save request and leaves the other members at their defaults; tests that
// store photos, relations or mailing words set those on the result.
TClientSave SaveOf(const TMemRecord &record, bool isNew = false)
{
    TClientSave save;
    save.Record = record;
    save.IsNew = isNew;
    return save;
}

// A client database and its log folder: clients 10 (Ann, card C-10), 20 (Bob) and 30 (a firm),
// NewID 30, visits of 10, the relation kinds and one relation 10 -> 30.
class ClientDatabase : public ::testing::Test {
protected:
    // The folders must exist before the tables are created in them. NewID starts at 30, the
    // highest client ID in use, so the next new client is expected to become 31.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Data = Dir.filePath("clients");
        Log = Dir.filePath("log");
        QDir().mkpath(Data);
        QDir().mkpath(Log);
        CreateClientsTable(Data);
        AppendClients(Data, {{.ID = 10, .FirstName = "Ann", .MidName = "van", .Name = "Dam", .CardID = "C-10"},
                             {.ID = 20, .FirstName = "Bob", .Name = "Smit", .Sex = 1},
                             {.ID = 30, .Name = "Dam Bouw BV", .Sex = 3}});
        CreateClientIdGenTable(Data, 30);
        CreateClientVisitsTable(Log, {{.Client = 10, .FirstVisit = QDate(2024, 1, 2), .Amount = 7}});
        CreateReferenceTable(Data, "Relations.DB", {{1, "Employee"}, {2, "Partner"}});
        CreateClientRelationsTable(Data, {{10, 1, 30}});
        // Answers a message box with OK at once and keeps its text, so a test runs without a user
        // and can check afterwards what would have been shown.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return MessageBoxes::OkButton;
        });
    }
    // The hook captures this fixture, so it has to be removed before the fixture is destroyed; a
    // later box would otherwise call into a dead object.
    void TearDown() override { MessageBoxes::SetHook({}); }
    // Opens the counter table anew on each call, so the result is the stored number and not one
    // remembered by the data object under test.
    int NewIdStored()
    {
        auto table = DbTest::OpenTable(Data, "IDGen.DB");
        table->First();
        return table->FieldByName("NewID").AsInteger();
    }
    qint64 Rows(const QString &folder, const QString &name) { return DbTest::OpenTable(folder, name)->RecordCount(); }

    // Owns the folder on disk and removes it with its contents when the fixture is destroyed. Data
    // and Log are paths inside it.
    QTemporaryDir Dir;
    QString Data, Log;
    QStringList Boxes;
};

TEST_F(ClientDatabase, NewClientTakesTheNextIdAndItsVisitsRow)
{
    TDmClientDbBDEData data(Data, Log);
    TMemRecord record;
    // Field names are written here in mixed case and read back below in another: "surnames" is
    // later read as "Surnames", and "CLIENTID" also finds its field.
    record.SetValue("Name", "Cas");
    record.SetValue("surnames", "Jansen");
    record.SetValue("Sexe", 1);
    record.SetValue("FirstVisit", QDate(2000, 1, 1));   // not a Cliens.DB field: not written there
    // The counter holds 30, so the save returns 31 and must also store 31 as the new counter
    // value.
    EXPECT_EQ(data.SaveClient(SaveOf(record, true)), 31);
    EXPECT_EQ(NewIdStored(), 31);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();

    TMemRecord loaded;
    data.LoadClientData(31, loaded);
    EXPECT_EQ(loaded.Text("Surnames"), "Jansen");
    EXPECT_EQ(loaded.IntValue("CLIENTID"), 31);
    // The new visits row starts with one visit dated today. The date of 2000 set above must not
    // turn up here.
    EXPECT_EQ(loaded.IntValue("VisitAmount"), 1);
    EXPECT_EQ(loaded.Value("FirstVisit").toDate(), QDate::currentDate());

    // An existing client keeps its ID; only what changed is written.
    loaded.SetValue("GSM", "0470 11 22 33");
    EXPECT_EQ(data.SaveClient(SaveOf(loaded)), 31);
    auto table = DbTest::OpenTable(Data, "Cliens.DB");
    ASSERT_TRUE(table->Locate("ClientID", {31}));
    EXPECT_EQ(table->FieldByName("GSM").AsString(), "0470 11 22 33");
    // Three fixture clients plus the new one make four rows; a fifth would mean the second save
    // had added a client instead of changing 31.
    EXPECT_EQ(table->RecordCount(), 4);
}

TEST_F(ClientDatabase, LockedCounterSavesNothing)
{
    TDmClientDbBDEData data(Data, Log);
    // Keeps the whole file as bytes, so the later comparison also notices a change that a row
    // count would miss.
    const QByteArray clientsBefore = DbTest::ReadFile(QDir(Data).filePath("Cliens.DB"));
    QProcess child;
    // The row is held by a separate process, as it would be by another running program.
    child.start(TestSupport::TestBinary(), {"--helper", "HoldClientIdGen", Data});
    QByteArray seen;
    // Waiting for the word is needed: without it the save could run before the child holds the
    // row, and would then succeed.
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen)) << child.readAllStandardError().constData();

    EXPECT_FALSE(data.LockClientTable());
    TMemRecord record;
    record.SetValue("Surnames", "Nobody");
    // A refused save returns 0 instead of a client ID; the reason is then read from LastError.
    EXPECT_EQ(data.SaveClient(SaveOf(record, true)), 0);
    EXPECT_TRUE(data.LastError().startsWith("Can not save client. Reason: Record locked")) << data.LastError().toStdString();
    EXPECT_EQ(DbTest::ReadFile(QDir(Data).filePath("Cliens.DB")), clientsBefore);
    EXPECT_EQ(Rows(Log, "ClVisits.DB"), 1);

    // The line ends the child's getline, after which it cancels its edit and exits. Waiting for
    // the exit makes sure the row is free before locking is tried again.
    child.write("go\n");
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_TRUE(data.LockClientTable());
    EXPECT_TRUE(data.LockClientTable());   // the test leaves no lock behind
}

TEST_F(ClientDatabase, NumberTakenByTheOtherProgramLeavesTheCounter)
{
    // The other program added client 31 without moving the counter: the key refuses it.
    AppendClients(Data, {{.ID = 31, .Name = "Theirs"}});
    TDmClientDbBDEData data(Data, Log);
    TMemRecord record;
    record.SetValue("Surnames", "Ours");
    // The counter still says 30, so the save tries 31 and meets the row that is already there.
    EXPECT_EQ(data.SaveClient(SaveOf(record, true)), 0);
    // The number must not be used up by the failed save: the counter stays at 30, no visits row is
    // added, and the user is told once.
    EXPECT_EQ(NewIdStored(), 30);
    EXPECT_TRUE(data.LastError().startsWith("Can not save client. Reason: Key violation.")) << data.LastError().toStdString();
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Rows(Log, "ClVisits.DB"), 1);
    auto table = DbTest::OpenTable(Data, "Cliens.DB");
    ASSERT_TRUE(table->Locate("ClientID", {31}));
    EXPECT_EQ(table->FieldByName("Surnames").AsString(), "Theirs");
}

// A text longer than its field refuses the save, of a new client before a number is taken; no
// table is touched.
TEST_F(ClientDatabase, TextLongerThanItsFieldIsRefused)
{
    TDmClientDbBDEData data(Data, Log);
    const QByteArray clients = DbTest::ReadFile(QDir(Data).filePath("Cliens.DB"));
    const QByteArray visits = DbTest::ReadFile(QDir(Log).filePath("ClVisits.DB"));
    // Both ways of saving are tried: first a change to client 10 with its loaded data, then a new
    // client whose record holds just the two fields set below.
    for (const bool isNew : {false, true}) {
        TMemRecord record;
        if (!isNew)
            data.LoadClientData(10, record);
        // This value fits its field. Together with the byte comparison below, it shows that one
        // field that is too long holds back the valid change as well.
        record.SetValue("Surnames", "Jansen");
        record.SetValue("Building", "Tower of seventeen");
        EXPECT_EQ(data.SaveClient(SaveOf(record, isNew)), 0) << isNew;
        EXPECT_EQ(data.LastError(), "Can not save client. Reason: Building holds at most 16 characters; \"Tower of seventeen\" has 18.");
    }
    // Still 30 after the attempt with a new client, so the length is checked before a number is
    // taken.
    EXPECT_EQ(NewIdStored(), 30);
    EXPECT_EQ(DbTest::ReadFile(QDir(Data).filePath("Cliens.DB")), clients);
    EXPECT_EQ(DbTest::ReadFile(QDir(Log).filePath("ClVisits.DB")), visits);
    EXPECT_EQ(data.TextWidth("Building"), 16);
    EXPECT_EQ(data.TextWidth("Flags"), 0);
}

TEST_F(ClientDatabase, CardCheckTitlesAndRelations)
{
    TDmClientDbBDEData data(Data, Log);
    EXPECT_EQ(data.CheckCardData(10, "C-10"), 0);     // the client being edited
    // The result is the ID of another client holding the card, or 0 if there is none. Ann has
    // C-10, so asking for client 20 gives 10, while asking for Ann herself gives 0.
    EXPECT_EQ(data.CheckCardData(20, "C-10"), 10);
    EXPECT_EQ(data.CheckCardData(20, "C-99"), 0);

    TMemRecords titles;
    // The fixture creates no title table, so these three titles are the defaults. Once a table
    // exists, its single row replaces them instead of being added to them.
    data.LoadClientTitleData(titles);
    ASSERT_EQ(titles.size(), 3);
    EXPECT_EQ(titles[0].Text("Title"), "Mrs.");
    EXPECT_EQ(titles[2].Text("Title"), "Mr.");
    EXPECT_EQ(titles[2].IntValue("Sex"), 1);
    CreateClientTitleTable(Data, {{"Dr.", 1}});
    titles.clear();
    data.LoadClientTitleData(titles);
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles[0].Text("title"), "Dr.");

    // A relation is seen from both sides; the firm's name is upper case.
    TMemRecords relations;
    ASSERT_TRUE(data.LoadRelations(relations, 10));
    ASSERT_EQ(relations.size(), 1);
    EXPECT_EQ(relations[0].Text("RelationName"), "Employee");
    EXPECT_EQ(relations[0].Text("ClientName"), "DAM BOUW BV");
    relations.clear();
    ASSERT_TRUE(data.LoadRelations(relations, 30));
    ASSERT_EQ(relations.size(), 1);
    // The stored row is 10, 1, 30. Seen from client 30, the related client is therefore 10, the
    // opposite end from the one found above.
    EXPECT_EQ(relations[0].IntValue("RelatedClientID"), 10);
    EXPECT_EQ(relations[0].Text("ClientName"), "Ann van Dam");
    // A new relation is added, a deleted one removed.
    relations[0].SetValue("Deleted", true);
    TMemRecord added;
    // An ID of 0 marks a relation that is not stored yet, while the loaded record keeps its own ID
    // and carries the Deleted mark.
    added.SetValue("ID", 0);
    added.SetValue("RelationID", 2);
    added.SetValue("RelatedClientID", 20);
    relations << added;
    TMemRecord firm;
    firm.SetValue("ClientID", 30);
    TClientSave save = SaveOf(firm);
    // The save request holds a pointer to the list, so the list must stay alive and unchanged
    // until SaveClient returns.
    save.Relations = &relations;
    EXPECT_EQ(data.SaveClient(save), 30);
    relations.clear();
    ASSERT_TRUE(data.LoadRelations(relations, 20));
    ASSERT_EQ(relations.size(), 1);
    EXPECT_EQ(relations[0].Text("ClientName"), "DAM BOUW BV");
    // One relation was removed and one added, so the table again has one row. A count of 2 would
    // mean the deletion was missed.
    EXPECT_EQ(Rows(Data, "ClientRelations.DB"), 1);
}

// Covers both storage forms: first without LastPhoto.DB, then with it. A new data object is
// constructed for the second form, after that table has been created.
TEST_F(ClientDatabase, PhotosAndDocumentsOfBothForms)
{
    const QByteArray red = JpegOf(Qt::red);
    {
        TDmClientDbBDEData data(Data, Log);
        EXPECT_FALSE(data.Splited());
        QImage photo(8, 8, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        TMemRecord ann;
        ann.SetValue("ClientID", 10);
        TClientSave save = SaveOf(ann);
        save.FirstPhoto = save.LastPhoto = photo;
        EXPECT_EQ(data.SaveClient(save), 10);
        QImage first, last;
        data.LoadFirstPhoto(10, first);
        data.LoadLastPhoto(10, last);
        EXPECT_EQ(first.size(), QSize(8, 8));
        EXPECT_EQ(last.size(), QSize(8, 8));
        // The variable still holds Ann's photo, so a null result shows that loading a client
        // without a photo clears the image passed in.
        data.LoadFirstPhoto(20, first);
        EXPECT_TRUE(first.isNull());
        // The empty second document must leave its slot null without moving the third one forward,
        // since the slots are checked by position.
        CreateClientDocTable(Data, "ClDoc.DB", 10, {red, {}, red});
        std::array<QImage, 4> docs;
        data.LoadDocPhotos(10, docs);
        EXPECT_FALSE(docs[0].isNull());
        EXPECT_TRUE(docs[1].isNull());
        EXPECT_FALSE(docs[2].isNull());
    }
    // With LastPhoto.DB the documents of client 150000 are in ClDoc4.DB.
    CreateLastPhotoTable(Data, {{10, red}});
    CreateClientDocTable(Data, "ClDoc4.DB", 150000, {red});
    TDmClientDbBDEData data(Data, Log);
    EXPECT_TRUE(data.Splited());
    std::array<QImage, 4> docs;
    data.LoadDocPhotos(150000, docs);
    EXPECT_FALSE(docs[0].isNull());
    QImage last;
    data.LoadLastPhoto(10, last);
    // The photo saved earlier for client 10 was 8 by 8. Getting 16 by 12 shows that the picture
    // now comes from LastPhoto.DB.
    EXPECT_EQ(last.size(), QSize(16, 12));
}

TEST_F(ClientDatabase, DamagedPhotoShowsNothingAndStays)
{
    // The space after \xE0 is needed: a hexadecimal escape runs on for as long as hex digits
    // follow.
    const QByteArray damaged = "\xFF\xD8\xFF\xE0 not a picture at all, cut short";
    {
        auto table = DbTest::OpenTable(Data, "Cliens.DB");
        ASSERT_TRUE(table->Locate("ClientID", {20}));
        table->Edit();
        table->FieldByName("FirstPhoto").SetAsBytes(damaged);
        table->Post();
    }
    const QByteArray before = DbTest::ReadFile(QDir(Data).filePath("Cliens.DB"));
    TestSupport::LogCapture log;
    TDmClientDbBDEData data(Data, Log);
    // Starts as a valid image, so that the null check proves the load cleared it.
    QImage photo(4, 4, QImage::Format_RGB32);
    data.LoadFirstPhoto(20, photo);
    // The second load is deliberate: the same damaged field must be logged once, not once per
    // attempt. The byte comparison then shows that loading did not alter the stored value.
    data.LoadFirstPhoto(20, photo);
    EXPECT_TRUE(photo.isNull());
    EXPECT_EQ(log.Lines().filter("Cliens.DB, client 20, field FirstPhoto: damaged or too large picture").size(), 1) << log.Text().toStdString();
    EXPECT_EQ(DbTest::ReadFile(QDir(Data).filePath("Cliens.DB")), before);
}

TEST_F(ClientDatabase, MailingListWordsAndAdditionalValues)
{
    TDmClientDbBDEData data(Data, Log);
    TMemRecord ann;
    data.LoadClientData(10, ann);   // the current client
    std::array<std::uint32_t, 3> words{};
    // The call takes no client ID; it works on the client loaded last, which is why LoadClientData
    // comes first. A client without stored words gives three zeros.
    ASSERT_TRUE(data.LoadMailingListValues(words));
    EXPECT_EQ(words, (std::array<std::uint32_t, 3>{}));
    TClientSave save = SaveOf(ann);
    // The first word has its highest and lowest bits set, so it would not survive storage that
    // loses the top bit of an unsigned value. The zero in the middle shows that the words keep
    // their places.
    save.MailingWords = {0x80000001u, 0, 0x2u};
    EXPECT_EQ(data.SaveClient(save), 10);
    data.LoadClientData(10, ann);
    ASSERT_TRUE(data.LoadMailingListValues(words));
    EXPECT_EQ(words, (std::array<std::uint32_t, 3>{0x80000001u, 0, 0x2u}));

    CreateAdditionTable(Data, {{1, "Parking"}, {0, "Hobby"}});
    TMemRecords values;
    data.LoadAdditionalTable(values);
    ASSERT_EQ(values.size(), 2);
    // The starting value depends on the number given with the caption: 1 for Parking gives "0",
    // and 0 for Hobby gives an empty text.
    EXPECT_EQ(values[0].Text("Value"), "0");
    EXPECT_EQ(values[1].Text("Value"), "");
    EXPECT_EQ(values[1].Text("Caption"), "Hobby");
    EXPECT_TRUE(data.IsDeliveryEnabled());
}

// ---- the reference data ----

class ReferenceTables : public ClientDatabase {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because it creates the Data folder that the tables
        // below are written to.
        ClientDatabase::SetUp();
        Main = Dir.filePath("data");
        QDir().mkpath(Main);
        CreateReferenceTable(Data, "Countrys.DB", {{1, "Belgium"}});
        CreateReferenceTable(Data, "Language.DB", {{1, "Dutch"}});
        CreateReferenceTable(Data, "National.DB", {{1, "Belgian"}});
        CreateReferenceTable(Data, "Mltype.DB", {{1, "Post"}});
        CreateClientGroupTable(Data, {{1, "Regular"}, {2, "Members"}, {3, "Staff"}});
        CreatePlaceTable(Data, {{1, "9000", "Gent"}});
        TFieldDefs payments;
        payments.Add("ID", ftInteger);
        payments.Add("C_ABBREV", ftString, 8);
        payments.Add("L_DELETED", ftBoolean);
        DbTest::CreateTable(Main, "PAYMENTS.DBF", payments);
        auto table = DbTest::OpenTable(Main, "PAYMENTS.DBF");
        // Creates methods 1 to 11 with abbreviations P01 to P11; the padding to two digits makes
        // text order match number order. Method 11 is marked deleted, which leaves ten to choose
        // from.
        for (int id = 1; id <= 11; ++id) {
            table->Append();
            table->FieldByName("ID").SetAsInteger(id);
            table->FieldByName("C_ABBREV").SetAsString(QStringLiteral("P%1").arg(id, 2, 10, QLatin1Char('0')));
            table->FieldByName("L_DELETED").SetAsBoolean(id == 11);
            table->Post();
        }
    }
    QString Main;
};

// Typed values new to their lookup tables are given to the save's change, each once, with IDs past
// the table's rows and its counter (country 2 was used and deleted); nothing is stored before the
// change commits.
TEST_F(ReferenceTables, TypedValueIsAddedOnce)
{
    {
        // Posting and then deleting a row uses up number 2 without leaving a trace among the rows.
        // Counting on from the highest remaining ID would wrongly give 2 again; the expected next
        // ID is 3.
        auto countries = DbTest::OpenTable(Data, "Countrys.DB");
        countries->Append();
        countries->FieldByName("Name").SetAsString("Gone");
        countries->Post();
        countries->Delete();
    }
    TDmReferenceData data(Data, Main, Main);
    // Starts at a value that is not expected below, so the 0 for an empty name must really have
    // been written.
    int id = -1;
    {
        TTableChange change;
        // The additions are built on the change, which is declared first and so is destroyed last.
        TLookupAdditions added(change);
        struct Case { const char *name; bool isNew; int id; };
        // An empty name counts as new but gets ID 0 and adds nothing. Belgium is found as 1.
        // France gets 3 and keeps it when asked again, before anything is stored, so Spain follows
        // with 4.
        const Case cases[] = {{"", true, 0}, {"Belgium", false, 1}, {"France", true, 3}, {"France", true, 3}, {"Spain", true, 4}};
        for (const Case &c : cases) {
            EXPECT_EQ(data.CheckIsNewCountry(id, c.name, added), c.isNew) << c.name;
            EXPECT_EQ(id, c.id) << c.name;
        }
        EXPECT_FALSE(data.CheckIsNewPlace("9000", "Gent", 1, added));
        EXPECT_FALSE(data.CheckIsNewPlace("9000", "", 1, added));
        EXPECT_TRUE(data.CheckIsNewPlace("9050", "Gentbrugge", 1, added));
        EXPECT_TRUE(data.CheckIsNewPlace("9050", "Gentbrugge", 1, added));
        // France, Spain and Gentbrugge make three, although France and Gentbrugge were each
        // offered twice.
        EXPECT_EQ(added.Count(), 3);
        // Before the commit the table still holds just Belgium, and a lookup of the new place
        // finds nothing.
        EXPECT_EQ(Rows(Data, "Countrys.DB"), 1);
        EXPECT_EQ(data.GetCountryIdByKey({"9050", "Gentbrugge", 1}), 0);
        change.Commit();
    }
    EXPECT_EQ(Rows(Data, "Countrys.DB"), 3);
    // A fresh change with no pending additions, so France and Gentbrugge can now be recognised
    // only from the stored tables.
    TTableChange change;
    TLookupAdditions added(change);
    EXPECT_FALSE(data.CheckIsNewCountry(id, "France", added));
    EXPECT_EQ(id, 3);
    EXPECT_FALSE(data.CheckIsNewPlace("9050", "Gentbrugge", 1, added));
    EXPECT_EQ(data.GetCountryIdByKey({"9050", "Gentbrugge", 1}), 1);
    // The country is part of the key: the same postcode and name under country 2 do not match.
    EXPECT_EQ(data.GetCountryIdByKey({"9050", "Gentbrugge", 2}), 0);
    // A name longer than the table's field is refused, not cut.
    EXPECT_THROW(data.CheckIsNewLanguage(id, QString(33, u'x'), added), Exception);
    EXPECT_EQ(added.Count(), 0);

    EXPECT_EQ(data.GetClientNameByClientId(10), "Ann van Dam");
    EXPECT_EQ(data.GetClientNameByClientId(20), "Bob Smit");
    EXPECT_EQ(data.GetCompanyNameByClientId(30), "Dam Bouw BV");
    EXPECT_EQ(data.GetClientNameByClientId(99), "");
}

// A restriction is stored either as the allowed methods, or as a row with 0 followed by the
// methods that are not allowed. The test saves and reloads the list for 0 to 10 unchecked methods.
TEST_F(ReferenceTables, PaymentRestrictionStoresTheShorterForm)
{
    CreateClientPaymentTable(Data, {{20, 0}});     // only the marker: every method
    TDmReferenceData data(Data, Main, Main);
    QListWidget list;
    data.FillCheckListBoxWithPayments(list);
    ASSERT_EQ(list.count(), 10);                   // the deleted method is left out
    data.LoadPaymentCheckListBox(list, 20);
    for (int i = 0; i < list.count(); ++i)
        EXPECT_EQ(list.item(i)->checkState(), Qt::Checked);

    // Ten methods, n unchecked: the marker and the unchecked ones while that is shorter; with
    // none checked the marker form, since no rows would read back as every method allowed.
    struct Case { int unchecked; QList<int> rows; };
    // With four unchecked, the marker form takes five rows against six for the checked methods, so
    // it is used. With five unchecked it would take six against five, so methods 6 to 10 are
    // stored instead.
    const Case cases[] = {
        {0, {}},
        {1, {0, 1}},
        {2, {0, 1, 2}},
        {3, {0, 1, 2, 3}},
        {4, {0, 1, 2, 3, 4}},
        {5, {6, 7, 8, 9, 10}},
        {6, {7, 8, 9, 10}},
        {7, {8, 9, 10}},
        {8, {9, 10}},
        {9, {10}},
        {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case &c : cases) {
        TDmReferenceData::CheckUncheckAllCheckListBoxItems(list, true);
        // Unchecks from the top of the list. Item i stands for method i + 1, so two unchecked
        // items mean methods 1 and 2.
        for (int i = 0; i < c.unchecked; ++i)
            list.item(i)->setCheckState(Qt::Unchecked);
        data.SavePaymentCheckListBox(list, 10);
        QList<int> rows;
        auto table = DbTest::OpenTable(Data, "ClientPayment.DB");
        // Gathers the rows of client 10 in table order and passes over client 20, whose marker row
        // stays in the same table.
        for (table->First(); !table->Eof(); table->Next())
            if (table->FieldByName("ClientID").AsInteger() == 10)
                rows << table->FieldByName("PaymentID").AsInteger();
        EXPECT_EQ(rows, c.rows) << c.unchecked << " unchecked";
        // Read back, the same methods are checked.
        TDmReferenceData::CheckUncheckAllCheckListBoxItems(list, false);
        // The list was just cleared, so the checks found below come from this load and are not
        // left over from the save.
        data.LoadPaymentCheckListBox(list, 10);
        for (int i = 0; i < list.count(); ++i)
            EXPECT_EQ(list.item(i)->checkState() == Qt::Checked, i >= c.unchecked) << c.unchecked << " item " << i;
    }
}

TEST_F(ReferenceTables, GroupIconsAndAccounts)
{
    // Stores raw bytes as a group's picture. A failed ASSERT_TRUE in here returns from the lambda
    // alone; the test itself goes on, marked as failed.
    const auto setImage = [this](int group, const QByteArray &bytes) {
        auto table = DbTest::OpenTable(Data, "Cltype.DB");
        ASSERT_TRUE(table->Locate("ID", {group}));
        table->Edit();
        table->FieldByName("Image").SetAsBytes(bytes);
        table->Post();
    };
    QPixmap icon(6, 5);
    icon.fill(Qt::green);
    {
        auto table = DbTest::OpenTable(Data, "Cltype.DB");
        ASSERT_TRUE(table->Locate("ID", {1}));
        table->Edit();
        PutDBPicture(icon, table->FieldByName("Image"));
        table->Post();
    }
    setImage(2, QByteArray("BM34567890"));         // ten bytes: too small to be a picture
    setImage(3, QByteArray("BM") + QByteArray(40, '\x01'));   // a damaged bitmap
    TDmReferenceData data(Data, Main, Main);
    QPixmap picture(3, 3);
    data.SetClientTypePicture(picture, 1);
    EXPECT_EQ(picture.size(), QSize(6, 5));
    // Groups 2 and 3 hold unusable bytes and group 9 has no row. The pixmap is made valid again
    // before each call, so a null one shows that the call cleared it.
    for (int group : {2, 3, 9}) {
        picture = QPixmap(3, 3);
        data.SetClientTypePicture(picture, group);
        EXPECT_TRUE(picture.isNull()) << group;
    }

    TFieldDefs accounts;
    accounts.Add("CLIENTID", ftInteger);
    for (const char *name : {"ORD_AMOUNT", "ORD_DISC", "DEL_AMOUNT", "DEL_DISC", "INV_AMOUNT", "INV_DISC", "INV_PURCH", "INV_OVER"})
        accounts.Add(name, ftInteger);
    DbTest::CreateTable(Main, "rtClientAccounts.DBF", accounts);
    // A second data object is constructed here because the accounts table did not exist when the
    // first one was.
    TDmReferenceData withAccounts(Data, Main, Main);
    withAccounts.SaveClientAccounts(10, {1, 2, 3, 4, 5, 6, 7, 8});
    // Saving again for the same client must replace the row: the reversed numbers are read back
    // and the table keeps one row.
    withAccounts.SaveClientAccounts(10, {8, 7, 6, 5, 4, 3, 2, 1});
    TDmReferenceData::TClientAccounts read{};
    withAccounts.LoadClientAccounts(10, read);
    EXPECT_EQ(read, (TDmReferenceData::TClientAccounts{8, 7, 6, 5, 4, 3, 2, 1}));
    // The variable still holds the values of client 10, so this also checks that loading for
    // client 0 resets them to zero.
    withAccounts.LoadClientAccounts(0, read);
    EXPECT_EQ(read, TDmReferenceData::TClientAccounts{});
    EXPECT_EQ(Rows(Main, "rtClientAccounts.DBF"), 1);
}


// A client's restriction is rewritten as one change: ended at any single write (the second one
// too), the next open finds the client's old rows or the new ones, never none (which would allow
// every method) and never a mix.
TEST_F(ReferenceTables, PaymentRestrictionRewriteIsWholeWhereverItStops)
{
    // Client 10 starts with the marker form, which bars methods 1 and 2. The row of client 20 is
    // there to show that the rewrite leaves other clients alone.
    CreateClientPaymentTable(Data, {{10, 0}, {10, 1}, {10, 2}, {20, 5}});
    QTemporaryDir work;
    const QString root = Dir.path();
    // The action has to work on the folder it is handed, not on the fixture's own paths: the
    // original tables serve as the "before" state below.
    const auto runs = KillHarness::AtEveryWrite(root, work.path(), [root](const QString &folder) {
        TDmReferenceData data(folder + "/clients", folder + "/data", folder + "/data");
        QListWidget list;
        data.FillCheckListBoxWithPayments(list);
        TDmReferenceData::CheckUncheckAllCheckListBoxItems(list, false);
        list.item(3)->setCheckState(Qt::Checked);   // method 4 only
        data.SavePaymentCheckListBox(list, 10);
    });
    // At least three runs are needed for the second write to be among the stopping points. The
    // last run, with KilledBefore 0, is the one that was not stopped.
    ASSERT_GT(runs.size(), 2u);
    ASSERT_EQ(runs.back().KilledBefore, 0);
    // The untouched original comes first, so seen[0] is the old state and seen[i] belongs to
    // runs[i - 1].
    QStringList folders{root + "/clients"};
    for (const auto &run : runs) {
        // Recovery must come before the tables are read, since a stopped run may have left its
        // change half written.
        TableChanges::RecoverFolder(run.Folder + "/clients");
        folders << run.Folder + "/clients";
    }
    const auto seen = KillHarness::ReadTables(folders);
    const KillHarness::TSnapshot before = KillHarness::Only(seen.front(), {"CLIENTPAYMENT.DB"});
    const KillHarness::TSnapshot after = KillHarness::Only(seen.back(), {"CLIENTPAYMENT.DB"});
    // If the two states were equal, the comparison below would accept anything.
    ASSERT_NE(before, after);
    // Rows are compared as text with fields parted by a bar. The pattern includes the escaped bar,
    // so it matches client 10 but not, say, client 100.
    ASSERT_EQ(after.value("CLIENTPAYMENT.DB").filter(QRegularExpression("^10\\|")), QStringList{"10|4"});
    int old = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
        const KillHarness::TSnapshot table = KillHarness::Only(seen[i], {"CLIENTPAYMENT.DB"});
        if (table == before)
            ++old;
        else if (table != after)
            ADD_FAILURE() << "ended before write " << runs[i - 1].KilledBefore << ":\n" << KillHarness::Describe(table).toStdString();
    }
    EXPECT_GE(old, 2);   // the first writes, and the second, leave the old rows
}

} // namespace ClientDBDataTesting
