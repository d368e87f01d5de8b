/*
 * Checks the clients data module against Paradox tables written into a temporary directory. The
 * fixture writes one set of client, lookup, payment and visit tables, and a test that needs sales
 * terms or visits switches them on in Options before it constructs its TClientsDataEx. Several
 * tests then play another program: they change the same files through a table object of their own
 * and compare what the module kept from its load with what it reads from the row afterwards. The
 * last test does without the fixture and compares the load of a larger, fragmented table with a
 * list filled from a read-only TTable.
 */
#include "clients/ClientsDataEx.h"
#include "clients/ClientsModule.h"
#include "clients/ClientTables.h"
#include "core/DravikData.h"
#include "core/Services.h"
#include "clients/LastVisitsView.h"
#include "clients/tests/ClientTablesWriter.h"
#include "platform/db/ParadoxFormat.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "tickets/SaleDoc.h"
#include "platform/db/tests/DbTestUtil.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <stdexcept>
#include <gtest/gtest.h>

namespace ClientsDataExTesting {

// Clients 10 Ann Dam (group 1, card C-10), 20 Bob Smit (group 0, blocked), 30 Cas Aerts
// (group 9, unknown; stopped), 40 Zeno BV (an organisation, delivery elsewhere), 50 Dirk Claes;
// payment restrictions of 10 (all but 3 and 4) and 40 (only 2); visits of 10.
class AllClients : public ::testing::Test {
protected:
    // RetailData and LoadVisitsData keep their defaults here, so a test starts without sales terms
    // and visits unless it asks for them.
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without
        // its directory.
        ASSERT_TRUE(Dir.isValid());
        Options.ClientsDatabase = Dir.filePath("clients");
        Options.LogDatabase = Dir.filePath("log");
        Options.ShowProgress = false;
        QDir().mkpath(Options.ClientsDatabase);
        QDir().mkpath(Options.LogDatabase);
        const QString &data = Options.ClientsDatabase;
        CreateReferenceTable(data, "Countrys.DB", {{1, "Belgium"}, {2, "Netherlands"}});
        CreateReferenceTable(data, "Language.DB", {{1, "Dutch"}});
        CreateReferenceTable(data, "National.DB", {{1, "Belgian"}});
        CreateReferenceTable(data, "Mltype.DB", {{1, "Post"}, {2, "E-mail"}});
        CreateClientGroupTable(data, {{1, "Regular"}, {2, "Members"}});
        // List 2 has an empty description to give FillMailSelectorBox something to leave out:
        // three rows here, two items in the tree.
        CreateMailListTable(data, {{1, "Newsletter"}, {2, ""}, {3, "Tastings"}});
        CreateClientsTable(data);
        // Flags 0x01 blocks client 20 and 0x02 stops client 30. Group 9 has no row in the group
        // table above. The designated initialisers must follow the order in which TClientRow
        // declares its members.
        AppendClients(data, {{.ID = 10, .FirstName = "Ann", .Name = "Dam", .Country = 1, .Language = 1, .CardID = "C-10", .Group = 1, .Mailing = 2},
                             {.ID = 20, .FirstName = "Bob", .Name = "Smit", .Sex = 1, .Flags = 0x01},
                             {.ID = 30, .FirstName = "Cas", .Name = "Aerts", .Group = 9, .Flags = 0x02},
                             {.ID = 40, .Name = "Zeno BV", .City = "Gent", .Country = 1, .Sex = 2},
                             {.ID = 50, .FirstName = "Dirk", .Name = "Claes", .City = "Brugge", .Sex = 1}});
        // Client 40 gets delivery data that differ from its own address: Breda against Gent,
        // Netherlands against Belgium, and price level 3 against the 1 reported without sales
        // terms. A getter's answer thus shows which source it used.
        auto table = DbTest::OpenTable(data, "Cliens.DB");
        ASSERT_TRUE(table->Locate("ClientID", {40}));
        table->Edit();
        table->FieldByName("DeliveryAddress").SetAsString("Dok 3");
        table->FieldByName("DeliveryPlace").SetAsString("Breda");
        table->FieldByName("DeliveryCountry").SetAsInteger(2);
        table->FieldByName("N_PR_LEV1").SetAsInteger(3);
        table->Post();
        // Each pair is a client and an item. The row with item 0 turns client 10's list into "all
        // but these", leaving 3 and 4 as its items; client 40 has no such row, so its 2 is what it
        // may use.
        CreateClientPaymentTable(data, {{10, 0}, {40, 2}, {10, 3}, {10, 4}});
        // The visits go into the log database, a directory apart from the one with the client
        // tables.
        CreateClientVisitsTable(Options.LogDatabase, {{.Client = 10, .LastVisits = {QDateTime(QDate(2026, 3, 1), QTime(18, 0))},
                                                       .FirstVisit = QDate(2020, 5, 1), .Amount = 12, .Bonus = 40}});
    }
    // Another program's edit of a client's row.
    template <typename Change>
    void EditClient(int id, Change change)
    {
        // The change goes through a table object separate from the module's, so the module can
        // learn of it only from the file.
        auto table = DbTest::OpenTable(Options.ClientsDatabase, "Cliens.DB");
        // A failing ASSERT returns from this helper alone, which is why it has to return void; the
        // calling test goes on.
        ASSERT_TRUE(table->Locate("ClientID", {id}));
        table->Edit();
        change(*table);
        table->Post();
    }
    // googletest builds a new fixture for each test, so every test gets its own directory, which
    // is removed with its tables when the fixture is destroyed.
    QTemporaryDir Dir;
    TClientsDataOptions Options;
};

// Loads the same tables twice. Without RetailData client 40 has no terms object and the getters
// fall back on its own address; with it they answer from the delivery columns.
TEST_F(AllClients, LoadsWithAndWithoutSalesTerms)
{
    {
        // The block destroys this module before Options change and the second one is built on the
        // same tables.
        TClientsDataEx data(Options);
        EXPECT_FALSE(data.Errors);
        ASSERT_EQ(data.ClientList().Count(), 5);
        TClient *zeno = data.ClientList().FindClient(40);
        EXPECT_EQ(zeno->SalesTerms(), nullptr);
        EXPECT_EQ(zeno->GetNormalPriceLevel(), 1);
        EXPECT_EQ(zeno->GetDeliveryPlace(), "Gent");
        EXPECT_EQ(zeno->GetDeliveryCountry(), "Belgium");
        EXPECT_FALSE(data.ClientList().ExtDataLoaded);
        EXPECT_EQ(data.ClientList().FindClient(10)->FVisitCount, 0);
    }
    Options.RetailData = true;
    Options.LoadVisitsData = true;
    TClientsDataEx data(Options);
    TClient *zeno = data.ClientList().FindClient(40);
    ASSERT_NE(zeno->SalesTerms(), nullptr);
    EXPECT_EQ(zeno->GetNormalPriceLevel(), 3);
    EXPECT_EQ(zeno->GetDeliveryPlace(), "Breda");
    EXPECT_EQ(zeno->GetDeliveryCountry(), "Netherlands");
    // True means that Items lists what is kept, false that it lists what is left out, as for
    // client 10 below.
    EXPECT_TRUE(zeno->SalesTerms()->ListKeepEnables);
    EXPECT_EQ(zeno->SalesTerms()->Items, QList<int>{2});
    const TClient *ann = data.ClientList().FindClient(10);
    EXPECT_FALSE(ann->SalesTerms()->ListKeepEnables);
    EXPECT_EQ(ann->SalesTerms()->Items, (QList<int>{3, 4}));
    // A client without payment rows still has a terms object, with an empty list, so null does not
    // stand for "no restrictions".
    EXPECT_TRUE(data.ClientList().FindClient(50)->SalesTerms()->Items.isEmpty());
    EXPECT_TRUE(data.ClientList().ExtDataLoaded);
    // Both numbers come from the visits table in the log database; the first load, without
    // LoadVisitsData, left the count at 0.
    EXPECT_EQ(ann->FVisitCount, 12);
    EXPECT_EQ(ann->FBonusAmount, 40);
}

// The sales terms are read when first asked for, from the client's own row even after another
// program's new client moved the rows of the keyed table; a copy in another list takes them along.
TEST_F(AllClients, SalesTermsAreReadOnDemandFromTheClientsRow)
{
    Options.RetailData = true;
    TClientsDataEx data(Options);
    // ID 5 sorts before the others and moves each row on by one: client 40 goes from record 4 to
    // record 5, and record 4 now holds client 30. Reading by a remembered record number would give
    // the wrong client's terms.
    AppendClients(Options.ClientsDatabase, {{.ID = 5, .FirstName = "Eva", .Name = "Aa", .City = "Lier"}});
    const TClient *zeno = data.ClientList().FindClient(40);
    EXPECT_EQ(zeno->GetDeliveryPlace(), "Breda");
    EXPECT_EQ(zeno->GetNormalPriceLevel(), 3);
    ASSERT_NE(zeno->SalesTerms(), nullptr);
    EXPECT_EQ(zeno->SalesTerms()->Items, QList<int>{2});
    // Client 50 has no delivery place, so its own city stands in for it even with sales terms
    // switched on.
    EXPECT_EQ(data.ClientList().FindClient(50)->GetDeliveryPlace(), "Brugge");

    TClientList shown;
    // Nothing has asked client 10 for its terms before it is copied, so this covers a copy made
    // while they are still unread.
    const TClient *ann = shown.AddCopy(*data.ClientList().FindClient(10));
    ASSERT_NE(ann->SalesTerms(), nullptr);
    EXPECT_EQ(ann->SalesTerms()->Items, (QList<int>{3, 4}));
    EXPECT_EQ(ann->GetDeliveryCountry(), "Belgium");
}

// Another program changes clients after the load: the list shows what it loaded until it is read
// again, while the sales terms asked for afterwards are those of the rows now, terms read before
// the change included, in the same object the caller was given.
TEST_F(AllClients, SalesTermsAreReadFreshAfterAnotherProgramsChange)
{
    Options.RetailData = true;
    TClientsDataEx data(Options);
    const TClient *zeno = data.ClientList().FindClient(40);
    const TClient *dirk = data.ClientList().FindClient(50);
    // Kept to show that a later SalesTerms() call refreshes this same object, so a caller's
    // pointer stays usable.
    const TClientRetailData *zenoTerms = zeno->SalesTerms();
    ASSERT_NE(zenoTerms, nullptr);
    EXPECT_EQ(zenoTerms->NormalPriceLevel, 3);
    EXPECT_EQ(zenoTerms->Items, QList<int>{2});
    EditClient(40, [](TTable &row) { row.FieldByName("N_PR_LEV1").SetAsInteger(5); });
    EditClient(50, [](TTable &row) { row.Fields(cfCity).SetAsString("Damme"); });
    // Writing the table anew drops client 40's only row and client 10's item 4, so their lists
    // become empty and {3}.
    CreateClientPaymentTable(Options.ClientsDatabase, {{10, 0}, {10, 3}});

    // FPlace was copied at the load, while GetDeliveryPlace takes the city from the row as it is
    // now; the two differ until the list is read again.
    EXPECT_EQ(dirk->FPlace, "Brugge");
    EXPECT_EQ(dirk->GetDeliveryPlace(), "Damme");
    // This call rereads the terms. The check of zenoTerms->Items below looks through the old
    // pointer and depends on it.
    EXPECT_EQ(zeno->SalesTerms(), zenoTerms);
    EXPECT_EQ(zeno->GetNormalPriceLevel(), 5);
    EXPECT_TRUE(zenoTerms->Items.isEmpty());
    EXPECT_EQ(zeno->GetDeliveryPlace(), "Breda");
    EXPECT_EQ(data.ClientList().FindClient(10)->SalesTerms()->Items, QList<int>{3});
}

// After the load the data module holds no copy of Cliens.DB: a lookup by ID reads the client's
// row as another program left it (a changed row, a new client, a changed card), and a row it
// removed is not found.
TEST_F(AllClients, LookupsByIdReadTheRowAsItIsNow)
{
    Options.RetailData = true;
    TClientsDataEx data(Options);
    TClientList &clients = data.ClientList();
    // An inactive data set here, and again after the lookups at the end, shows that a lookup does
    // not leave the table open behind it.
    EXPECT_FALSE(clients.DataSet()->Active());
    TClient *ann = clients.FindClient(10), *dirk = clients.FindClient(50);
    EXPECT_EQ(clients.GetFieldValue(ann, "Phone").toString(), "");

    EditClient(10, [](TTable &row) {
        row.FieldByName("Phone").SetAsString("030-1");
        row.FieldByName("CardID").SetAsString("C-99");
    });
    AppendClients(Options.ClientsDatabase, {{.ID = 60, .FirstName = "Eva", .Name = "Aa", .City = "Lier"}});
    {
        // Delete takes the row out of the table, unlike DeleteObject, which marks it. The block
        // ends this table object before the lookups start.
        auto table = DbTest::OpenTable(Options.ClientsDatabase, "Cliens.DB");
        ASSERT_TRUE(table->Locate("ClientID", {50}));
        table->Delete();
    }
    EXPECT_EQ(clients.GetFieldValue(ann, "Phone").toString(), "030-1");
    // The new card number leads to the object already in the list, not to a second one for the
    // same client. The old number no longer matches, although the load had read it.
    EXPECT_EQ(data.FindClientByCard("C-99"), ann);
    EXPECT_EQ(data.FindClientByCard("C-10"), nullptr);
    // Client 60 was added after the load, so DBFindKey has to build it from its row; ID 51 has no
    // row and gives null.
    const auto *eva = static_cast<TClient *>(clients.DBFindKey(60));
    ASSERT_NE(eva, nullptr);
    EXPECT_EQ(eva->FFirstName, "Eva");
    EXPECT_EQ(eva->GetDeliveryPlace(), "Lier");
    // The object for the removed client can still be passed in, but the answers are an invalid
    // QVariant and null terms, not the values it was loaded with.
    EXPECT_FALSE(clients.GetFieldValue(dirk, "Surnames").isValid());
    EXPECT_EQ(dirk->SalesTerms(), nullptr);
    EXPECT_EQ(clients.DBFindKey(51), nullptr);
    EXPECT_FALSE(clients.DataSet()->Active());
}

// An ID without a row in its lookup table, or an ID of 0, leaves the name empty and does not make
// the load fail.
TEST_F(AllClients, LookupNamesAndEmptyGroups)
{
    TClientsDataEx data(Options);
    const TClient *ann = data.ClientList().FindClient(10);
    EXPECT_EQ(ann->FGroupName, "Regular");
    EXPECT_EQ(ann->FCountry, "Belgium");
    EXPECT_EQ(ann->FLanguage, "Dutch");
    EXPECT_EQ(ann->FMailingType, "E-mail");
    EXPECT_EQ(data.ClientList().FindClient(20)->FGroupName, "");    // group 0
    EXPECT_EQ(data.ClientList().FindClient(30)->FGroupName, "");    // a group that is not there
    EXPECT_EQ(data.ClientList().FindClient(50)->FCountry, "");

    QTreeWidget tree;
    data.FillMailSelectorBox(tree);
    ASSERT_EQ(tree.topLevelItemCount(), 2);       // the list without a description is not offered
    EXPECT_EQ(tree.topLevelItem(1)->text(0), "Tastings");
    // The item carries the list's own ID, which is not its position: the second item is list 3,
    // because list 2 was left out.
    EXPECT_EQ(tree.topLevelItem(1)->data(0, Qt::UserRole).toInt(), 3);
    EXPECT_EQ(tree.topLevelItem(1)->checkState(0), Qt::PartiallyChecked);
    EXPECT_TRUE(tree.isEnabled());
    // The same tree is filled again and still has two items, the two groups. A fill that did not
    // clear the tree first would leave four.
    data.FillClientsTypeBox(tree);
    EXPECT_EQ(tree.topLevelItemCount(), 2);
    data.FillMailingTypeBox(tree);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "Post");

    EXPECT_EQ(data.FindClientByCard("C-10"), ann);
    EXPECT_EQ(data.FindClientByCard("C-11"), nullptr);
}

// Clients 60 and 70 are chosen so that one text turns up in different fields: "Ann" as first name
// and surname, "Gent" as place and as a free text. Values are checked first, then the sharing.
TEST_F(AllClients, ClientsShareTheTextsTheyHaveInCommon)
{
    AppendClients(Options.ClientsDatabase, {{.ID = 60, .FirstName = "Ann", .Name = "Dam", .City = "Gent", .Strs = {"VIP"}},
                                            {.ID = 70, .FirstName = "Dam", .Name = "Ann", .City = "Brugge", .Strs = {"VIP", "Gent"}}});
    TClientsDataEx data(Options);
    TClientList &clients = data.ClientList();
    struct Case { int id; const char *first, *name, *place, *str1, *str2; };
    const Case cases[] = {
        {10, "Ann", "Dam", "", "", ""}, {40, "", "Zeno BV", "Gent", "", ""}, {50, "Dirk", "Claes", "Brugge", "", ""},
        {60, "Ann", "Dam", "Gent", "VIP", ""}, {70, "Dam", "Ann", "Brugge", "VIP", "Gent"},
    };
    for (const Case &c : cases) {
        const TClient *client = clients.FindClient(c.id);
        ASSERT_NE(client, nullptr) << c.id;
        EXPECT_EQ(client->FFirstName, c.first) << c.id;
        EXPECT_EQ(client->ClientName(), c.name) << c.id;
        EXPECT_EQ(client->FPlace, c.place) << c.id;
        EXPECT_EQ(client->StrValue[0], c.str1) << c.id;
        EXPECT_EQ(client->StrValue[1], c.str2) << c.id;
    }
    // One copy of a text however many clients and fields hold it.
    TClient *ann = clients.FindClient(10), *ann2 = clients.FindClient(60), *dam = clients.FindClient(70);
    // isSharedWith compares the string data behind the QStrings, so two equal texts stored
    // separately would fail here.
    EXPECT_TRUE(ann->FFirstName.isSharedWith(ann2->FFirstName));
    EXPECT_TRUE(ann->FFirstName.isSharedWith(dam->ClientName()));
    EXPECT_TRUE(clients.FindClient(40)->FPlace.isSharedWith(dam->StrValue[1]));

    // A client read again after another program's change reads its own texts; the others keep theirs.
    EditClient(60, [](TTable &table) { table.FieldByName("Name").SetAsString("Anna"); });
    // Refresh rereads this one client into the same object. The column called Name holds the first
    // name, and Surnames the surname, so it is FFirstName that becomes "Anna" while the clients
    // that shared "Ann" keep it.
    clients.Refresh(ann2);
    EXPECT_EQ(ann2->FFirstName, "Anna");
    EXPECT_EQ(ann->FFirstName, "Ann");
    EXPECT_EQ(dam->ClientName(), "Ann");
}

// Client 20 is blocked and 30 stopped. The others come sorted by surname and then first name, and
// client 40, without a first name, gets no trailing space.
TEST_F(AllClients, NameListLeavesOutBlockedAndStopped)
{
    TClientsDataEx data(Options);
    const QList<TClientName> expected = {{"Claes Dirk", 50}, {"Dam Ann", 10}, {"Zeno BV", 40}};
    EXPECT_EQ(data.GetClientStringList(), expected);
}

// Deleting sets L_DELETED and keeps the row: both the list and the table still count five.
TEST_F(AllClients, DeletingMarksTheRowAndSurvivesARefresh)
{
    TClientsDataEx data(Options);
    TClient *bob = data.ClientList().FindClient(20);
    data.ClientList().DeleteObject(bob);
    EXPECT_TRUE(bob->FIsDeleted);
    EXPECT_EQ(data.ClientList().Count(), 5);
    auto table = DbTest::OpenTable(Options.ClientsDatabase, "Cliens.DB");
    EXPECT_EQ(table->RecordCount(), 5);
    ASSERT_TRUE(table->Locate("ClientID", {20}));
    EXPECT_TRUE(table->FieldByName("L_DELETED").AsBoolean());
    // The client is looked up anew after the refresh, so the flag checked is the one read back
    // from the row.
    data.Refresh();
    EXPECT_TRUE(data.ClientList().FindClient(20)->FIsDeleted);
}

// Several places hold clients or names taken from them: the name list, the selections and the
// visits view. Each is filled before the refresh, so that anything left over would show.
TEST_F(AllClients, RefreshLeavesNoListWithAnOldClient)
{
    TClientsDataEx data(Options);
    EXPECT_EQ(data.GetClientStringList().size(), 3);
    data.SelectionsList().AddCopy(*data.ClientList().FindClient(10));
    data.SelectionsList().AddCopy(*data.ClientList().FindClient(50));
    // A value set in memory on the selection's copy of client 10; the refresh has to carry it over
    // while it replaces the client's name.
    data.SelectionsList().Client(0)->FVisitsInRange = 4;
    data.VisitsView().Prepare(data.ClientList().FindClient(10), QDateTime(QDate(2026, 3, 15), QTime(12, 0)));

    // The other program blocks Dirk and renames Ann.
    {
        // Flags 1 blocks client 50, which takes it out of the name list but not out of the
        // selections.
        auto table = DbTest::OpenTable(Options.ClientsDatabase, "Cliens.DB");
        ASSERT_TRUE(table->Locate("ClientID", {50}));
        table->Edit();
        table->FieldByName("Flags").SetAsInteger(1);
        table->Post();
        ASSERT_TRUE(table->Locate("ClientID", {10}));
        table->Edit();
        table->FieldByName("Surnames").SetAsString("Damme");
        table->Post();
    }
    data.Refresh();
    const TClient *ann = data.ClientList().FindClient(10);
    EXPECT_EQ(ann->ClientName(), "Damme");
    // The view must point to the client object now in the list, not to the one it was prepared
    // with.
    EXPECT_EQ(data.VisitsView().Client(), ann);
    ASSERT_EQ(data.SelectionsList().Count(), 2);
    EXPECT_EQ(data.SelectionsList().FindClient(10)->ClientName(), "Damme");
    EXPECT_EQ(data.SelectionsList().FindClient(10)->FVisitsInRange, 4);
    const QList<TClientName> expected = {{"Damme Ann", 10}, {"Zeno BV", 40}};
    EXPECT_EQ(data.GetClientStringList(), expected);
}

TEST_F(AllClients, ARefreshThatCannotReadTheTableKeepsNoOldClientInView)
{
    TClientsDataEx data(Options);
    EXPECT_EQ(data.GetClientStringList().size(), 3);
    data.VisitsView().Prepare(data.ClientList().FindClient(10), QDateTime(QDate(2026, 3, 15), QTime(12, 0)));
    {
        // The file stays in place but its header is spoilt, so opening the table fails. The QFile
        // closes at the end of the block, which writes its buffer out before the refresh reads the
        // file.
        QFile file(QDir(Options.ClientsDatabase).filePath("Cliens.DB"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(2);
        file.write(QByteArray(2, '\0')); // the header's size
    }
    data.Refresh();
    // A failed refresh leaves an empty list, not the previous clients, and the view lets go of its
    // client with it.
    EXPECT_EQ(data.ClientList().Count(), 0);
    EXPECT_EQ(data.VisitsView().Client(), nullptr);
    EXPECT_TRUE(data.GetClientStringList().isEmpty());
}

// Construction without Cliens.DB sets Errors and does not throw; lookups then answer null, and a
// further refresh is harmless to the empty list.
TEST_F(AllClients, MissingClientTableSetsErrors)
{
    QFile::remove(QDir(Options.ClientsDatabase).filePath("Cliens.DB"));
    TClientsDataEx data(Options);
    EXPECT_TRUE(data.Errors);
    EXPECT_EQ(data.ClientList().Count(), 0);
    EXPECT_EQ(data.FindClientByCard("C-10"), nullptr);
    EXPECT_TRUE(data.GetClientPhoto(10, true).isNull());
    data.Refresh();
    EXPECT_EQ(data.ClientList().Count(), 0);
}

// A sale document finds its client through the clients module, also one that another program
// added after the clients were loaded, and takes the discount of its sales terms.
TEST_F(AllClients, SaleDocumentsTakeTheClientsDiscount)
{
    // The percentage is parsed as Money and stored by its raw value, so 12.5 comes back without
    // passing through floating point.
    auto setDiscount = [this](int id, const char *percent) {
        EditClient(id, [percent](TTable &row) {
            row.FieldByName("N_DESCPERC").SetAsCurrencyRaw(Money::Parse(QString::fromLatin1(percent)).Raw());
        });
    };
    setDiscount(40, "12.5");
    TDravikData settings;
    settings.ClientRetailData = true;
    SetDravikData(&settings);
    // This test constructs no module from Options. The client tables are offered as the database
    // KMData, opened before the clients module is registered.
    TDatabase clients;
    clients.SetDatabaseName("KMData");
    clients.SetParam("PATH", Options.ClientsDatabase);
    clients.Open();
    // Drops a shared instance that an earlier test may have left, so that the next one is made
    // from these settings and this database.
    FreeClientsDataEx();
    RegisterClientsModule();

    TSaleDoc doc(Dir.path());
    doc.SetClientID(40);
    EXPECT_EQ(doc.ClientID(), 40);
    EXPECT_EQ(doc.ClientDiscountPercent(), Money::Parse(u"12.5"));
    AppendClients(Options.ClientsDatabase, {{.ID = 60, .FirstName = "Eva", .Name = "Peeters"}});
    setDiscount(60, "3");
    doc.SetClientID(60);
    EXPECT_EQ(doc.ClientID(), 60);
    EXPECT_EQ(doc.ClientDiscountPercent(), Money::Parse(u"3"));
    // No client 99 exists: the document falls back to client 0 and no discount, and does not keep
    // client 60 with its 3 percent.
    doc.SetClientID(99);
    EXPECT_EQ(doc.ClientID(), 0);
    EXPECT_EQ(doc.ClientDiscountPercent(), Money());

    // The lookup and the settings outlive this test unless they are withdrawn, and settings is a
    // local that SetDravikData holds by pointer.
    Services().ClientLookup.Provide(nullptr);
    FreeClientsDataEx();
    SetDravikData(nullptr);
}

// What a client holds of its row (the lookups' names aside), with the record it was read from.
QString Described(const TClient &client)
{
    // The record number is part of the text, so two lists match only if their clients also come
    // from the same positions. A value missing from the lists below is not compared.
    QStringList parts = {QString::number(client.RecNo())};
    for (int value : {0, 1, 2, 3, 4, 5, 6, 10, 11, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 31, 32, 33})
        parts << client.GetValue(value).toString();
    for (int id : {client.FSex, client.FCountryID, client.FNationalityID, client.FLanguageID, client.FGroupID, client.FMailingID,
                   client.FBitState, int(client.FIsDeleted)})
        parts << QString::number(id);
    // One index runs over both arrays, so StrValue must have at least as many entries as IntValue.
    for (size_t i = 0; i < client.IntValue.size(); ++i)
        parts << QString::number(client.IntValue[i]) << client.StrValue[i];
    parts << QString::number(client.bMail);
    return parts.join(u'|');
}

// The clients are built while Cliens.DB hands its records over, and come out as a load from the
// whole table gives them: every value, in key order, though the chain runs back and forth through
// the file past blocks a delete set free (their stale records never show); a chain out of key
// order, which a whole read puts in order, is loaded that way.
TEST(ClientsLoad, BuildsTheClientsAsAWholeReadDoes)
{
    QTemporaryDir dir;
    TClientsDataOptions options;
    options.ClientsDatabase = dir.path();
    options.LogDatabase = dir.path();
    options.ShowProgress = false;
    CreateBelgianClientLookups(dir.path());
    CreateClientsTable(dir.path());
    QList<TClientRow> rows;
    const QStringList firstNames = {"Ann", "Bob", "Cas", ""};
    for (int i = 0; i < 101; ++i) {
        // 101 is prime, so the products with 37 give each ID from 1 to 101 once, in scattered
        // order: 1, 38, 75, 11 and so on. Inserting out of key order is what makes the chain of
        // blocks leave file order.
        const int id = i * 37 % 101 + 1;
        // Each value follows from the ID. Client 5, for example, is Bob from Gent, country 1, sex
        // 1, born 1 June 1955, with a remark of 15 letters.
        TClientRow row{.ID = id, .FirstName = firstNames[id % 4], .Name = QStringLiteral("Client %1").arg(id),
                       .City = id % 7 ? "Gent" : "", .Country = id % 2, .Sex = id / 3 % 3,
                       .Birth = QDate(1950 + id % 50, 1 + id % 12, 1),
                       .GSM = QString::number(470000000 + id), .CardID = QStringLiteral("C-%1").arg(id), .Group = id % 2,
                       .Mailing = 1, .Remark = id % 5 ? QString() : QString(id * 3, u'r'), .Flags = id % 8};
        row.Ints[id % 8] = 1;
        row.Strs[id % 5] = QStringLiteral("s%1").arg(id % 7);
        row.Mail = id % 4 ? QByteArray(12, char(id)) : QByteArray();
        // A mark in the row, which is still loaded; the Delete calls below remove rows for good.
        row.Deleted = id % 10 == 0;
        rows << row;
    }
    AppendClients(dir.path(), rows);
    {
        auto table = DbTest::OpenTable(dir.path(), "Cliens.DB");
        // Removes the 33 multiples of three, which leaves 101 - 33 = 68 clients, the number
        // expected after each load.
        for (int id = 3; id <= 101; id += 3) {
            ASSERT_TRUE(table->Locate("ClientID", {id}));
            table->Delete();
        }
    }
    const QString path = dir.filePath("Cliens.DB");
    const QByteArray file = DbTest::ReadFile(path);
    const int headerSize = Px::U16(file.constData() + Px::HHeaderSize);
    const int blockSize = quint8(file[Px::HBlockKiB]) * 1024;
    const int recordSize = Px::U16(file.constData() + Px::HRecordSize);
    const int fileBlocks = int((file.size() - headerSize) / blockSize);
    // A broken chain makes the callback throw, which ends the test as failed before anything is
    // compared.
    const Px::TChain chain =
        Px::WalkChain(file.mid(headerSize), blockSize, fileBlocks, Px::U16(file.constData() + Px::HFirstBlock), recordSize,
                      [](const QString &detail) { throw std::runtime_error(detail.toStdString()); });
    // Counts the steps to a lower block number: blocks 1, 3, 2 give one.
    int backwards = 0;
    for (size_t i = 1; i < chain.Blocks.size(); ++i)
        backwards += chain.Blocks[i].Number < chain.Blocks[i - 1].Number;
    // These assertions guard the setup. Without a backward step, a free block and two records in
    // the first block, the comparison would pass without covering what it is for.
    ASSERT_GT(backwards, 0) << "the chain runs in file order";
    ASSERT_GT(fileBlocks, int(chain.Blocks.size())) << "no free block";
    ASSERT_GT(chain.Blocks.front().Count, 1);

    // The first block's first two records swapped.
    QByteArray swapped = file;
    // Block numbers start at 1 and the records start 6 bytes into a block. Calling data() detaches
    // the copy, so file keeps its bytes.
    char *first = swapped.data() + headerSize + qint64(chain.Blocks.front().Number - 1) * blockSize + 6;
    // Clients 1 and 2 change places while the block's links and size stay as they were, so the key
    // order is all that is broken.
    std::swap_ranges(first, first + recordSize, first + recordSize);
    for (const QByteArray &bytes : {file, swapped}) {
        DbTest::WriteFile(path, bytes);
        QStringList expected;
        {
            // The reference result: a list loaded from the whole table. The block ends this table
            // before the module opens the same file.
            TTable table;
            table.SetDatabaseName(dir.path());
            table.SetTableName("Cliens.DB");
            table.SetReadOnly(true);
            TClientList list;
            ASSERT_TRUE(list.LoadFromDataSet(table));
            for (int i = 0; i < list.Count(); ++i)
                expected << Described(*list.Client(i));
        }
        TClientsDataEx data(options);
        EXPECT_FALSE(data.Errors);
        QStringList loaded;
        QList<int> ids;
        for (int i = 0; i < data.ClientList().Count(); ++i) {
            loaded << Described(*data.ClientList().Client(i));
            ids << data.ClientList().Client(i)->ID();
        }
        EXPECT_EQ(loaded, expected) << (bytes == file ? "as written" : "swapped");
        EXPECT_EQ(loaded.size(), 68);
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
        // Described leaves the lookup names out, so one is checked here: ID 5 is odd and has
        // country 1.
        EXPECT_EQ(data.ClientList().FindClient(5)->FCountry, "Belgium");
    }
}

} // namespace ClientsDataExTesting
