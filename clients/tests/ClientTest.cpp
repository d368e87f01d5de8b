/*
 * Tests the client code against real table files: loading clients, writing them back, mailing list
 * bits, log messages of a table that will not open, getters and comparison, selection files and
 * copying between tables. Tests built on the fixture start from three clients written to a
 * temporary folder and open their own handle on that table; the others work in memory or fill a
 * folder of their own. Where the stored form matters, files are also checked without the client
 * classes, by a table dump when PXDUMP_PATH is defined, by od or by comparing raw bytes.
 */
#include "clients/Client.h"
#include "clients/ClientFilters.h"
#include "clients/ClientTables.h"
#include "clients/DataSetHelpers.h"
#include "clients/tests/ClientTablesWriter.h"
#include "foundation/DayNumber.h"
#include "foundation/logging.h"
#include "platform/db/tests/DbTestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ClientTesting {

// Three clients: a person with a middle name and every kind of field the other program fills,
// a person without one, and an organisation.
class Clients : public ::testing::Test {
protected:
    // The table is written in two passes: AppendClients fills what TClientRow can hold, then Ann's
    // record is edited in place for the rest. WritesBackOnlyWhatChanged relies on both, since a
    // save must leave the second group as it was.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Data = Dir.path();
        CreateClientsTable(Data);
        // Flags 0x41 sets bits 0 and 6. LoadsByPosition expects this to read as blocked and
        // see-manager, but not stopped.
        TClientRow ann{.ID = 10, .FirstName = "Ann", .MidName = "van", .Name = "Dam", .Street = "Kerkstraat 1",
                       .PostCode = "1000 AB", .City = "Amsterdam", .Country = 2, .Sex = 0, .Birth = QDate(1980, 5, 17),
                       .Phone = "020-555", .GSM = "06-123 456", .EMail = "ann@example.nl", .CardID = "C-10", .Group = 3,
                       .Mailing = 1, .ValidUntil = QDate(2030, 1, 1), .Remark = "Prefers mornings", .Flags = 0x41};
        ann.Ints[0] = 7;        // a yes the other program stores as 7
        ann.Ints[5] = 1;
        ann.LinkedClient = 30;
        ann.Strs[0] = "extra";
        ann.Strs[5] = "KvK 123";
        // List n sits in byte (n-1)/8, bit (n-1)%8, so these bytes switch on lists 1, 32, 33, 64
        // and 65, the values on either side of each 32-bit boundary.
        ann.Mail = QByteArray::fromHex("010000800100008001000000");
        TClientRow bob{.ID = 20, .FirstName = "Bob", .Name = "Smit", .City = "Utrecht", .Sex = 1};
        TClientRow firm{.ID = 30, .Name = "Dam Bouw BV", .City = "Amsterdam", .Sex = 3, .Nationality = 0};
        AppendClients(Data, {ann, bob, firm});
        // Fields the client record does not hold, as the other program fills them.
        auto table = DbTest::OpenTable(Data, "Cliens.DB");
        ASSERT_TRUE(table->Locate("ClientID", {10}));
        // The new values reach the table only with Post, and setting them needs the record in edit
        // mode first.
        table->Edit();
        table->FieldByName("N_LIMIT1").SetAsFloat(250.5);
        table->FieldByName("C_TIME").SetAsString("08:30");
        table->FieldByName("L_USED").SetAsBoolean(true);
        table->FieldByName("Building").SetAsString("B2");
        table->FieldByName("Mark").SetAsBytes(QByteArray(300, 'm'));
        table->Post();
    }
    // Each call opens a separate handle, so a test can save through one and read the result back
    // through another.
    std::unique_ptr<TTable> ClientsTable() { return DbTest::OpenTable(Data, "Cliens.DB"); }
    // Removes the folder and its tables when the fixture is destroyed; googletest builds a new
    // fixture for each test, so changes do not carry over.
    QTemporaryDir Dir;
    QString Data;
};

TEST_F(Clients, LoadsByPosition)
{
    // Declared before the list, which receives its pointer, so that the table is destroyed after
    // the list.
    auto table = ClientsTable();
    TClientList list(table.get());
    list.WithRetailData = false;
    ASSERT_TRUE(list.LoadFromDataSet(*table));
    ASSERT_EQ(list.Count(), 3);
    TClient *ann = list.FindClient(10);
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(ann->ClientName(), "Dam");
    EXPECT_EQ(ann->FMidName, "van");
    // A birth date is held as a day number in a double, hence the conversion before comparing.
    EXPECT_EQ(ann->FBirthdate, double(DateToDayNumber(QDate(1980, 5, 17))));
    EXPECT_TRUE(ann->IntValue[0]);
    EXPECT_FALSE(ann->IntValue[1]);
    EXPECT_TRUE(ann->FSendMail);
    EXPECT_TRUE(ann->GetBlocked());
    EXPECT_TRUE(ann->GetSeeManager());
    EXPECT_FALSE(ann->GetStopped());
    EXPECT_TRUE(ann->FHasRemarks);
    EXPECT_FALSE(list.FindClient(20)->FHasRemarks);
    // List 65 is also set in the stored value but does not show here: bMail covers the first eight
    // bytes, lists 1 to 64.
    EXPECT_EQ(ann->bMail, MailListMask(1) | MailListMask(32) | MailListMask(33) | MailListMask(64));
    EXPECT_EQ(ann->GetPropertyValue("fullname").toString(), "Ann van Dam");
    EXPECT_EQ(ann->GetPropertyValue("Phone").toString(), "020-555");      // a table field by name
    EXPECT_FALSE(ann->GetPropertyValue("NoSuchThing").isValid());
    EXPECT_EQ(ann->GetValue(33).toString(), "C-10");
    EXPECT_FALSE(ann->GetValue(34).isValid());
    EXPECT_EQ(list.FindClient(30)->GetValue(3).toString(), "Organisation");
}

TEST_F(Clients, WritesBackOnlyWhatChanged)
{
#ifdef PXDUMP_PATH
    // Taken before any handle is opened for the save, as the reference for the field by field
    // comparison below.
    const DbTest::TPxDump before = DbTest::PxDump(QDir(Data).filePath("Cliens.DB"));
#endif
    {
        auto table = ClientsTable();
        TClientList list(table.get());
        list.WithRetailData = true;
        ASSERT_TRUE(list.LoadFromDataSet(*table));
        TClient *ann = list.FindClient(10);
        ann->FFirstName = "Anna";
        ann->FCardId = "C-99";
        // SaveToDataSet writes into the current record, so the table must first stand on the same
        // client and be in edit mode; the post then stores it.
        ASSERT_TRUE(table->Locate("ClientID", {10}));
        ASSERT_TRUE(zrEditRecord(*table));
        ann->SaveToDataSet(*table);
        ASSERT_TRUE(zrPostRecord(*table));
        // An unchanged client writes nothing at all, with or without sales terms.
        ASSERT_TRUE(table->Locate("ClientID", {20}));
        table->Edit();
        list.FindClient(20)->SaveToDataSet(*table);
        table->Post();
    }
#ifdef PXDUMP_PATH
    const DbTest::TPxDump after = DbTest::PxDump(QDir(Data).filePath("Cliens.DB"));
    ASSERT_EQ(before.Rows.size(), 3);
    ASSERT_EQ(after.Rows.size(), 3);
    ASSERT_EQ(before.Fields, after.Fields);
    for (int row = 0; row < 3; ++row)
        for (int f = 0; f < before.Fields.size(); ++f) {
            // Ann was appended first and has the lowest ID, so she is row 0. Only her first name
            // and card number may differ from the first dump.
            if (row == 0 && f == cfName) {
                EXPECT_EQ(after.Rows[row][f], "Anna");
            } else if (row == 0 && f == cfCardID) {
                EXPECT_EQ(after.Rows[row][f], "C-99");
            } else if (!before.Fields[f].contains("Photo") && !before.Fields[f].contains("Mark")
                       && !before.Fields[f].contains("Remark") && !before.Fields[f].contains("Info")) {
                // Fields with Photo, Mark, Remark or Info in their name are not compared here; the
                // remark and the mark are read back through the table below.
                EXPECT_EQ(after.Rows[row][f], before.Rows[row][f]) << "row " << row << " " << before.Fields[f].toStdString();
            }
        }
#endif
    auto table = ClientsTable();
    ASSERT_TRUE(table->Locate("ClientID", {10}));
    EXPECT_EQ(table->Fields(cfRemark).AsString(), "Prefers mornings");
    EXPECT_EQ(table->Fields(cfMark).AsBytes(), QByteArray(300, 'm'));
    // The client holds this value as a mere yes, so writing it back needlessly would turn the 7
    // into another number.
    EXPECT_EQ(table->Fields(cfInt1).AsInteger(), 7);
    // The bit of list 65 lies outside bMail and would be lost if the field were rebuilt from bMail
    // alone.
    EXPECT_EQ(table->Fields(cfBMail).AsBytes(), QByteArray::fromHex("010000800100008001000000"));
    // GetDeliveryAddress falls back on the client's own address when none is given; that fallback
    // must not end up in the table.
    EXPECT_TRUE(table->Fields(cfDeliveryAddress).IsNull());
    EXPECT_EQ(table->FieldByName("N_PR_LEV1").AsInteger(), 0);
    EXPECT_EQ(table->FieldByName("Building").AsString(), "B2");
    // The other program finds the client by its new card number through its own index.
    EXPECT_TRUE(table->CheckIndexFiles().isEmpty()) << table->CheckIndexFiles().join(u' ').toStdString();
    // From here FindKey searches on card number instead of on the primary key.
    table->SetIndexName("ByCardID");
    EXPECT_TRUE(table->FindKey({"C-99"}));
    EXPECT_EQ(table->Fields(cfClientID).AsInteger(), 10);
}

TEST(ClientMail, BitsAtTheWordBoundaries)
{
    struct Case { int list; int byte; int bit; };
    // Each case follows from byte (n-1)/8 and bit (n-1)%8: list 33 gives 32/8 = 4 and bit 0, list
    // 96 gives 95/8 = 11 and bit 7.
    const Case cases[] = {{1, 0, 0}, {32, 3, 7}, {33, 4, 0}, {64, 7, 7}, {65, 8, 0}, {96, 11, 7}};
    for (const Case &c : cases) {
        QByteArray mail;
        // Starts from an empty value, which setting a bit must extend to the full length.
        SetMailListBit(mail, c.list, true);
        ASSERT_EQ(mail.size(), MailListBytes);
        // Compares the whole byte, so a neighbouring bit set by mistake fails too.
        EXPECT_EQ(std::uint8_t(mail[c.byte]), 1u << c.bit) << c.list;
        EXPECT_TRUE(MailListBit(mail, c.list));
        EXPECT_EQ(MailListBits(mail), MailListMask(c.list)) << c.list;
        SetMailListBit(mail, c.list, false);
        // Clearing the last list leaves a full-length value of zero bytes, not an empty one.
        EXPECT_EQ(mail, QByteArray(MailListBytes, '\0'));
    }
    EXPECT_FALSE(MailListBit(QByteArray(4, '\xff'), 33));   // a short value lacks the list
    // The first eight bytes are replaced by the number, lowest byte first, so 5 becomes 05 and
    // seven zeros. The last four bytes, lists 65 to 96, are kept.
    EXPECT_EQ(WithMailListBits(QByteArray::fromHex("ffffffffffffffff01020304"), 5).toHex(), "050000000000000001020304");
}

TEST(ClientTables, DocumentTablesSplitByClientID)
{
    struct Case { int id; bool split; const char *table; };
    // With splitting on, a table spans 50000 IDs: 49999/50000 + 1 = 1, 50000/50000 + 1 = 2 and
    // 100000/50000 + 1 = 3. Without it the ID plays no part.
    const Case cases[] = {{49999, true, "ClDoc1.DB"}, {50000, true, "ClDoc2.DB"}, {100000, true, "ClDoc3.DB"},
                          {100000, false, "ClDoc.DB"}};
    for (const Case &c : cases)
        EXPECT_EQ(ClientDocTableName(c.id, c.split), QString::fromLatin1(c.table)) << c.id;
}

// Collects every logged text, whatever its type, for as long as it lives. The destructor must
// unregister it, or the logger would keep a pointer to a destroyed object.
struct TLogLines : ILogListener {
    QStringList Lines;
    TLogLines() { Logger()->RegisterListener(this); }
    ~TLogLines() override { Logger()->UnregisterListener(this); }
    void OnLog(const QString &text, TLogType) override { Lines << text; }
};

TEST(ClientTables, DamagedTableIsNamedOnceAndDoneWithout)
{
    QTemporaryDir dir;
    TLogLines log;
    TTable table;
    EXPECT_FALSE(OpenClientTable(table, dir.path(), "Cliens.DB"));      // missing: quietly
    EXPECT_TRUE(log.Lines.isEmpty());
    const QString path = QDir(dir.path()).filePath("Cliens.DB");
    // A hundred equal bytes make a file that exists but cannot be opened as a table, unlike the
    // missing one above.
    DbTest::WriteFile(path, QByteArray(100, '\x07'));
    EXPECT_FALSE(OpenClientTable(table, dir.path(), "Cliens.DB"));
    // The second attempt fails like the first but must add no line, which the count of one below
    // proves.
    EXPECT_FALSE(OpenClientTable(table, dir.path(), "Cliens.DB"));
    EXPECT_FALSE(table.Active());
    ASSERT_EQ(log.Lines.size(), 1);
    EXPECT_TRUE(log.Lines[0].contains("Can not open table " + path + ". Reason: ")) << log.Lines[0].toStdString();
    // A failed open must leave the file's bytes as they were.
    EXPECT_EQ(DbTest::ReadFile(path), QByteArray(100, '\x07'));
}

TEST(ClientGetters, NamesPricesAndDefaults)
{
    TClient person;
    person.SetName("Dam");
    person.FFirstName = "Ann";
    person.FPlace = "Amsterdam";
    person.FAddress = "Kerkstraat 1";
    EXPECT_EQ(person.GetFullName(), "Ann Dam");
    person.FMidName = "van";
    EXPECT_EQ(person.GetFullName(), "Ann van Dam");
    EXPECT_EQ(person.GetSortedFullName(), "Dam Ann");
    EXPECT_TRUE(person.GetVatInclude());
    EXPECT_EQ(person.GetNormalPriceLevel(), 1);
    EXPECT_EQ(person.GetSpecialPriceLevel(), 1);
    EXPECT_EQ(person.GetCreditDays(), 0);
    EXPECT_EQ(person.GetDeliveryPlace(), "Amsterdam");
    EXPECT_EQ(person.GetDeliveryAddress(), "Kerkstraat 1");
    EXPECT_FALSE(person.GetBackorderEnabled());

    TClient firm;
    firm.SetName("Dam Bouw BV");
    firm.FFirstName = "ignored";
    // Sex 3 marks an organisation: both name forms then use the name alone and pass over the first
    // name.
    firm.FSex = 3;
    EXPECT_EQ(firm.GetFullName(), "Dam Bouw BV");
    EXPECT_EQ(firm.GetSortedFullName(), "Dam Bouw BV");
    EXPECT_FALSE(firm.GetVatInclude());
    // An organisation's prices include VAT only once its nationality is 1 here, whereas the person
    // above has VAT included by default.
    firm.FNationalityID = 1;
    EXPECT_TRUE(firm.GetVatInclude());

    TClient other;
    // Post codes and mobile numbers are written differently on purpose: Same must ignore case,
    // spaces and punctuation. Its second argument is a set of bits choosing what to compare, so 0
    // compares nothing and yields true.
    other.FPostCode = "1000-ab";
    person.FPostCode = "1000 AB";
    other.FGSM = "+31 6 1234";
    person.FGSM = "31-6-1234";
    EXPECT_TRUE(person.Same(other, 32 | 128));
    EXPECT_FALSE(person.Same(other, 1));
    EXPECT_TRUE(person.Same(other, 0));
}

TEST(ClientGetters, GridValuesCompare)
{
    TClient a, b;
    a.SetName("smit");
    b.SetName("Smit");
    a.FBirthdate = 40000.2;
    b.FBirthdate = 39998.9;
    a.FMoneyCredit = Money::Parse(u"10.60");
    b.FMoneyCredit = Money::Parse(u"8");
    a.FBitState = 0x02;
    struct Case { int index; int sign; };
    const Case cases[] = {{1, 0}, {4, 1}, {28, 1}, {16, 1}, {17, 0}, {3, 0}, {99, 0}};
    for (const Case &c : cases) {
        const int result = a.Compare(b, c.index);
        // Reduces the result to -1, 0 or 1, because Compare may return any size of difference.
        // Names differing only in case count as equal, and so does the index 99.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.index;
    }
    EXPECT_EQ(a.Compare(b, 28), 3);     // 2.60 rounds to 3 whole units
    // Property names are matched without regard to case: set as isdeleted, read as IsDeleted. The
    // client name cannot be set this way and returns false.
    EXPECT_TRUE(a.SetPropertyValue("isdeleted", true));
    EXPECT_TRUE(a.GetPropertyValue("IsDeleted").toBool());
    EXPECT_FALSE(a.SetPropertyValue("ClientName", "x"));
}

TEST(ClientTables, ReferenceListsLoad)
{
    QTemporaryDir dir;
    // The rows are given out of ID order, so finding the Netherlands under 2 shows a lookup by key
    // and not by position.
    CreateReferenceTable(dir.path(), "Countrys.DB", {{2, "Netherlands"}, {1, "Belgium"}});
    TTable table;
    ASSERT_TRUE(OpenClientTable(table, dir.path(), "Countrys.DB"));
    TqDBObjectList countries(ItemClassOf<TCountry>(), &table);
    ASSERT_TRUE(countries.LoadFromDataSet(table));
    ASSERT_EQ(countries.Count(), 2);
    EXPECT_EQ(countries.FindKey(2)->Name(), "Netherlands");
}

TEST_F(Clients, SelectionFilesSaveAndJoin)
{
    auto table = ClientsTable();
    TClientList all(table.get());
    ASSERT_TRUE(all.LoadFromDataSet(*table));
    const QString file = QDir(Data).filePath("Selections/three.slk");
    ASSERT_TRUE(all.SaveToFile(file, false));
    // An outside tool reads the bytes, so an error shared by saving and loading cannot hide. The
    // file is just the IDs, four bytes each with the lowest first: 10, 20 and 30 are 0a, 14 and
    // 1e.
    QProcess od;
    od.start("od", {"-An", "-tx1", "-v", file});
    ASSERT_TRUE(od.waitForFinished(30000));
    EXPECT_EQ(QString::fromLatin1(od.readAllStandardOutput()).simplified(), "0a 00 00 00 14 00 00 00 1e 00 00 00");

    TClientList selection;
    // Client 20 is both in the list and in the file; joining on load must not add it twice, so the
    // count is 3 and not 4. The file holds only IDs, so the clients themselves come from the list
    // passed last.
    selection.AddCopy(*all.FindClient(20));
    ASSERT_TRUE(selection.LoadFromFile(file, true, &all));
    EXPECT_EQ(selection.Count(), 3);
    EXPECT_EQ(selection.FindClient(10)->GetFullName(), "Ann van Dam");

    // Joining on save appends; an unknown ID and an incomplete tail are dropped on loading.
    TClientList one;
    one.AddCopy(*all.FindClient(30));
    ASSERT_TRUE(one.SaveToFile(file, true));
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::Append));
    // Adds ID 99 (hex 63), which no client has, and two bytes of a further ID. The file now reads
    // 10, 20, 30, 30, 99 and a tail, and loading must give 10, 20, 30, with the repeated 30 taken
    // once.
    raw.write(QByteArray::fromHex("630000000a00"));
    raw.close();
    TClientList loaded;
    loaded.AddCopy(*all.FindClient(20));
    ASSERT_TRUE(loaded.LoadFromFile(file, false, &all));
    QList<int> ids;
    for (int i = 0; i < loaded.Count(); ++i)
        ids << loaded.Client(i)->ID();
    EXPECT_EQ(ids, (QList<int>{10, 20, 30}));
    // A file that cannot be found returns false and leaves the loaded clients in place, even
    // without joining.
    EXPECT_FALSE(loaded.LoadFromFile(QDir(Data).filePath("none.slk"), false, &all));
    EXPECT_EQ(loaded.Count(), 3);
}

TEST(SelectionFiles, NamesStayInsideTheFolder)
{
    EXPECT_EQ(SelectionFileName("/srv/clients", "Summer"), "/srv/clients/Selections/Summer.slk");
    // Empty names, parent folders, both kinds of slash and a drive colon all give an empty file
    // name, which a caller must test for before using it.
    for (const char *bad : {"", "..", "../x", "a/b", "a\\b", "c:x"})
        EXPECT_EQ(SelectionFileName("/srv/clients", QString::fromLatin1(bad)), "") << bad;
}

TEST(DataSetHelpers, CopyByNameIntoAWiderTable)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "SRC.DBF", {{1, "one", 1.5}, {2, "two", 2}});
    DbTest::CreateSample(dir.path(), "EMPTY.DBF", {});
    TFieldDefs fields;
    // The fields are in another order than in the source and include one it lacks, so copying by
    // position would put values in the wrong place.
    fields.Add("NAME", ftString, 20);
    fields.Add("EXTRA", ftString, 10);
    fields.Add("ID", ftInteger);
    DbTest::CreateTable(dir.path(), "DST.DBF", fields);
    {
        // The block closes this handle before CopyDataSet opens the same table through another
        // one.
        auto dest = DbTest::OpenTable(dir.path(), "DST.DBF");
        dest->Append();
        dest->FieldByName("ID").SetAsInteger(9);
        dest->FieldByName("EXTRA").SetAsString("kept");
        dest->Post();
    }
    TTable dest, source, empty;
    dest.SetDatabaseName(dir.path());
    dest.SetTableName("DST.DBF");
    source.SetDatabaseName(dir.path());
    source.SetTableName("SRC.DBF");
    // Neither table is open yet: CopyDataSet opens them itself and leaves the source open. It
    // appends, so record 9 stays in front of 1 and 2.
    CopyDataSet(dest, source);
    EXPECT_TRUE(source.Active());
    dest.Refresh();
    EXPECT_EQ(DbTest::Ids(dest), (QList<int>{9, 1, 2}));
    dest.Last();
    EXPECT_EQ(dest.FieldByName("NAME").AsString(), "two");
    // A field without a counterpart in the source stays Null in the copied records.
    EXPECT_TRUE(dest.FieldByName("EXTRA").IsNull());

    empty.SetDatabaseName(dir.path());
    empty.SetTableName("EMPTY.DBF");
    // A source without records is opened all the same and adds nothing, so the count stays at 3.
    CopyDataSet(dest, empty);
    EXPECT_TRUE(empty.Active());
    dest.Refresh();
    EXPECT_EQ(dest.RecordCount(), 3);
}

} // namespace ClientTesting
