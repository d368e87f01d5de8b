/*
 * Checks how names, payment definitions and client details are looked up by number in the tables
 * of three folders. Before each fixture test, small tables are written into a temporary directory;
 * the test then builds a TProxiViewer or TClientTables on them and compares the answers. Tests
 * that need another state change the files first: a table is removed, an extra one made, or an
 * index file dated back. The shared instance is tested through its count of holders, and the
 * rounding rule on its own, without tables.
 */
#include "tickets/ProxiViewer.h"

#include "core/DravikData.h"
#include "platform/db/PosixFile.h"
#include "testing/LogCapture.h"
#include "tickets/ClientTables.h"
#include "tickets/TicketViews.h"
#include "tickets/TicketModel.h"
#include "tickets/tests/LookupTables.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tuple>

namespace ProxiViewerTests {

using namespace LookupTablesTest;

// An installation's lookup tables: users, payment methods and groups, product sets, clients and
// countries, in the three databases the provider reads.
class ProxiViewerTest : public ::testing::Test {
protected:
    // Runs before each test on a new fixture object with its own directory, so a test may delete
    // or change tables without touching the next one's. A failed ASSERT here ends SetUp and keeps
    // the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        for (const char *folder : {"data", "clients", "retail"})
            QDir(Dir.path()).mkpath(folder);
        MakeTable(Data(), "USERS.DBF", {{"N_NR", ftInteger}, {"C_NAME", ftString, 20}}, {{1, "Anna"}, {7, "Sofie"}});
        // The rows cover different cases: CASH has group 0, VISA the existing group 5 and USD
        // group 9, which PAYGROUP.DBF lacks. The rounding units are positive, zero and negative,
        // and {} leaves N_UNIT2 empty.
        MakeTable(Data(), "VALUES.DBF",
                   {{"ID", ftInteger}, {"C_ABBREV", ftString, 10}, {"N_BUY_VAL", ftCurrency}, {"N_SELL_VAL", ftCurrency},
                    {"N_BUY_RND", ftCurrency}, {"N_SELL_RND", ftCurrency}, {"N_GROUPID", ftInteger}, {"L_CASH", ftBoolean},
                    {"N_CORR_BUY", ftInteger}, {"N_UNIT2", ftCurrency}},
                   {{1, "CASH", Cash("1"), Cash("1"), Cash("0.05"), Cash("0"), 0, true, 3, Cash("0.5")},
                    {2, "VISA", Cash("1"), Cash("1"), Cash("0.5"), Cash("0.01"), 5, false, 0, {}},
                    {3, "USD", Cash("0.9"), Cash("0.92"), Cash("-1"), Cash("2"), 9, false, 0, {}}});
        MakeTable(Data(), "PAYGROUP.DBF", {{"ID", ftInteger}, {"C_ABBREV", ftString, 20}}, {{5, "Cards"}, {6, "Abroad"}});
        MakeTable(Retail(), "rtPromoSet.DBF", {{"ID", ftInteger}, {"NAME", ftString, 30}}, {{4, "Pasta set"}});
        WriteClients();
        MakeTable(Clients(), "Countrys.DB", {{"ID", ftInteger}, {"NAME", ftString, 16}}, {{32, "Belgium"}, {31, "Netherlands"}});
    }

    void WriteClients()
    {
        const std::vector<TFieldSpec> columns = {
            {"ClientID", ftInteger}, {"Sexe", ftSmallint}, {"Name", ftString, 10}, {"Prename", ftString, 20},
            {"Surnames", ftString, 30}, {"Street_nr", ftString, 30}, {"Post_Code", ftString, 8}, {"City", ftString, 20},
            {"N_DESCPERC", ftCurrency}, {"CARDID", ftString, 16}, {"EMAIL", ftString, 40}, {"GSM", ftString, 16},
            {"PHONE", ftString, 16}, {"FAX", ftString, 16}, {"PASSPORT_NR", ftString, 16}, {"STR6", ftString, 16},
            {"COUNTRY", ftInteger}, {"DELIVERYCOUNTRY", ftInteger}, {"DELIVERYADDRESS", ftString, 30},
            {"DELIVERYPOSTCODE", ftString, 8}, {"DELIVERYPLACE", ftString, 20}, {"INT10", ftInteger},
        };
        // Values match the columns above by position. Clients 10 and 11 are persons, 20 and 21
        // companies, told apart by Sexe 2. Some values are there to be ignored: client 20's first
        // name "Unused" and client 10's fax "03 999" must not turn up in an answer. INT10 of
        // client 20 names client 10 as its contact person.
        MakeTable(Clients(), "Cliens.DB", columns,
                   {{10, 0, "Mr", "Jan", "Peeters", "Kerkstraat 1", "2000", "Antwerpen", Cash("5"), "C-10", "jan@example.org",
                     "0470", "03 123", "03 999", "P123", "", 32, 31, "Dorp 2", "4000", "Luik", {}},
                    {11, 1, "Ms", "", "Claes", "", "", "", {}, "", "", "", "", "", "P456", "", 0, 0, "", "", "", {}},
                    {20, 2, "", "Unused", "Brouwerij Nova", "Brugstraat 5", "9000", "Gent", Cash("12.5"), "", "", "", "",
                     "09 555", "BE0123", "KBO-77", 32, 32, "", "", "", 10},
                    {21, 2, "", "", "Bakkerij Zon", "", "", "", {}, "", "", "", "", "", "", "", 0, 0, "", "", "", {}}});
    }

    // The three folders go to the constructor in the order data, clients, retail; all are QString,
    // so the compiler does not notice two of them swapped.
    QString Data() const { return Dir.path() + "/data"; }
    QString Clients() const { return Dir.path() + "/clients"; }
    QString Retail() const { return Dir.path() + "/retail"; }

    QTemporaryDir Dir;
};

TEST_F(ProxiViewerTest, UsersProductSetsPaymentMethodsAndGroups)
{
    const TProxiViewer names(Data(), Clients(), Retail());
    EXPECT_EQ(names.GetUserName(7), "Sofie");
    EXPECT_EQ(names.GetUserName(99), "");
    EXPECT_EQ(names.GetProductSetName(4), "Pasta set");
    EXPECT_EQ(names.GetProductSetName(5), "");

    ASSERT_EQ(names.PaymentsList().size(), 3u);
    const TPaymentDef *cash = names.GetPaymentType(1);
    ASSERT_NE(cash, nullptr);
    EXPECT_EQ(cash->Name(), "CASH");
    EXPECT_TRUE(cash->CASH);
    EXPECT_EQ(cash->BUY_RND, 2);     // 0.05
    EXPECT_EQ(cash->SELL_RND, 2);    // 0: the currency's decimals
    EXPECT_EQ(cash->CORR_BUY, Money::FromInt(3));
    // UNITS counts from 0, so N_UNIT2 lands in element 1.
    EXPECT_EQ(cash->UNITS[1], Money::Parse(u"0.5"));
    EXPECT_EQ(cash->PR_LEVEL, 0);    // no such column
    const TPaymentDef *usd = names.GetPaymentType(3);
    ASSERT_NE(usd, nullptr);
    EXPECT_EQ(usd->BUY_VAL, Money::Parse(u"0.9"));
    EXPECT_EQ(usd->BUY_RND, 0);      // negative unit
    EXPECT_EQ(names.GetPaymentType(4), nullptr);

    // PAYGROUP.DBF has no row 0: this group comes from the provider itself. Group 9 below is used
    // by USD but has no row, so its name is empty.
    EXPECT_EQ(names.GetPaymentGroup(0), "COMMON");
    EXPECT_EQ(names.GetPaymentGroup(5), "Cards");
    EXPECT_EQ(names.GetPaymentGroup(9), "");
    QStringList order;
    for (const auto &group : names.GroupsList())
        order << group.first;
    // This is the order by name without regard to case: an ordinal comparison would put "COMMON"
    // before "Cards", as capital O sorts before small a. The rows were written as Cards, Abroad,
    // so file order would fail too.
    EXPECT_EQ(order, QStringList({"Abroad", "Cards", "COMMON"}));
}

TEST_F(ProxiViewerTest, ClientAndCompanyDetails)
{
    const TProxiViewer names(Data(), Clients(), Retail());
    using Getter = QString (TProxiViewer::*)(int) const;
    struct Case {
        Getter get;
        int client;
        const char *expected;
    };
    const Case cases[] = {
        {&TProxiViewer::GetClientName, 10, "Mr Jan Peeters"},
        {&TProxiViewer::GetClientName, 11, "Ms Claes"},              // no first name
        {&TProxiViewer::GetClientName, 20, "Brouwerij Nova"},        // a company: no title
        {&TProxiViewer::GetClientName, 0, ""},                       // no client
        {&TProxiViewer::GetClientName, 99, ""},
        {&TProxiViewer::GetClientAddress, 10, "Kerkstraat 1\n2000 Antwerpen"},
        {&TProxiViewer::GetClientDeliveryAddress, 10, "Dorp 2\n4000 Luik"},
        {&TProxiViewer::GetClientCountry, 10, "Belgium"},
        {&TProxiViewer::GetClientDeliveryCountry, 10, "Netherlands"},
        {&TProxiViewer::GetClientCountry, 11, ""},
        {&TProxiViewer::GetClientCardID, 10, "C-10"},
        {&TProxiViewer::GetClientEmailAddress, 10, "jan@example.org"},
        {&TProxiViewer::GetClientMobileNr, 10, "0470"},
        {&TProxiViewer::GetClientPhoneNr, 10, "03 123"},
        {&TProxiViewer::GetClientPassportNr, 10, "P123"},
        {&TProxiViewer::GetClientPassportNr, 20, ""},                // a company's is its VAT number
        {&TProxiViewer::GetCompanyVATNr, 20, "BE0123"},
        {&TProxiViewer::GetCompanyVATNr, 10, ""},
        {&TProxiViewer::GetCompanyCoCNr, 20, "KBO-77"},
        {&TProxiViewer::GetCompanyFAX, 20, "09 555"},
        {&TProxiViewer::GetCompanyFAX, 10, ""},
        {&TProxiViewer::GetCompanyContactPersonName, 20, "Mr Jan Peeters"},
        {&TProxiViewer::GetCompanyContactPersonName, 21, ""},        // INT10 empty
    };
    // The parentheses around names.*c.get are required, since a call binds tighter than .*; EXPECT
    // lets the remaining cases run after a failure.
    for (const Case &c : cases)
        EXPECT_EQ((names.*c.get)(c.client), c.expected) << "client " << c.client << " expected " << c.expected;
    EXPECT_EQ(names.GetClientDiscount(20), Money::Parse(u"12.5"));
    EXPECT_EQ(names.GetClientDiscount(99), Money());
}

// The clients a reader asks for together come from one read of the table, as one by one; a table
// that is missing answers none.
TEST_F(ProxiViewerTest, ClientsLookedUpTogether)
{
    TClientTables tables(Clients());
    // 99 has no row: it must be absent from the hash, not present with an empty record.
    const QHash<int, TClientRecord> found = tables.FindClients({10, 20, 99});
    EXPECT_EQ(QSet<int>(found.keyBegin(), found.keyEnd()), (QSet<int>{10, 20}));
    for (const int id : {10, 20}) {
        const std::optional<TClientRecord> one = tables.FindClient(id);
        ASSERT_TRUE(one);
        const TClientRecord &together = found.value(id);
        EXPECT_EQ(together.ClientID, id);
        EXPECT_EQ(std::tie(together.Sexe, together.Name, together.Prename, together.Surnames, together.City, together.Discount,
                           together.PassportNr, together.Country, together.DeliveryPlace, together.ContactPerson),
                  std::tie(one->Sexe, one->Name, one->Prename, one->Surnames, one->City, one->Discount, one->PassportNr,
                           one->Country, one->DeliveryPlace, one->ContactPerson))
            << id;
    }
    EXPECT_EQ(found.value(20).ContactPerson, 10);
    EXPECT_TRUE(tables.FindClients({}).isEmpty());

    QFile::remove(Clients() + "/Cliens.DB");
    TestSupport::LogCapture log;
    EXPECT_TRUE(TClientTables(Clients()).FindClients({10}).isEmpty());
    EXPECT_TRUE(log.Text().contains("Can not open Cliens.DB")) << log.Text().toStdString();
}

// A client database as a shop's: Cliens.DB keyed by client number with its Cliens.PX. The clients
// asked for together are looked up by key: while the index is as new as the table, a few of its
// blocks are read, not the table; when the index is older than the table (another program changed
// a row without writing it), the table is read once, keeping only those clients, as they are now.
TEST_F(ProxiViewerTest, ClientsLookedUpTogetherByKey)
{
    QDir folder(Dir.path());
    ASSERT_TRUE(folder.mkpath("keyed"));
    const QString keyed = folder.filePath("keyed");
    {
        TTable table;
        table.SetDatabaseName(keyed);
        table.SetTableName("Cliens.DB");
        table.FieldDefs().Add("ClientID", ftInteger);
        table.FieldDefs().Add("Sexe", ftSmallint);
        // 120 characters in each of 3000 rows make 360,000 bytes for this column alone, so a keyed
        // lookup and a full scan are far apart in bytes read.
        table.FieldDefs().Add("Surnames", ftString, 120);
        table.IndexDefs().Add(QString(), "ClientID", ixPrimary);
        table.CreateTable();
        table.Open();
        // 7919 and 3000 have no common factor, so i * 7919 % 3000 takes each value from 0 to 2999
        // once, and the keys 1 to 3000 come unsorted without duplicates: 1, 1920, 839 and so on.
        // The largest product, about 23.7 million, fits an int.
        for (int i = 0; i < 3000; ++i) {
            table.Append();
            table.FieldByName("ClientID").SetAsInteger(1 + (i * 7919) % 3000);
            table.FieldByName("Sexe").SetAsInteger(2);
            table.FieldByName("Surnames").SetAsString(QStringLiteral("Client %1").arg(1 + (i * 7919) % 3000));
            table.Post();
        }
    }
    const QString tablePath = keyed + "/Cliens.DB";
    const qint64 tableSize = QFileInfo(tablePath).size();
    const auto surnames = [](const QHash<int, TClientRecord> &found) {
        QMap<int, QString> names;
        for (auto client = found.begin(); client != found.end(); ++client)
            names.insert(client.key(), client->Surnames);
        return names;
    };

    // Counted() is a running total, so the bytes of one lookup are the difference across it.
    qint64 before = FileReads::Counted();
    QHash<int, TClientRecord> found = TClientTables(keyed).FindClients({7, 1500, 3000, 1});
    EXPECT_LT(FileReads::Counted() - before, tableSize / 10);
    EXPECT_EQ(surnames(found), (QMap<int, QString>{{1, "Client 1"}, {7, "Client 7"}, {1500, "Client 1500"}, {3000, "Client 3000"}}));

    // A program that does not keep the index renames a client.
    {
        TTable writer;
        writer.SetDatabaseName(keyed);
        writer.SetTableName("Cliens.DB");
        writer.Open();
        ASSERT_TRUE(writer.Locate("ClientID", {1500}));
        writer.Edit();
        writer.FieldByName("Surnames").SetAsString("Renamed");
        writer.Post();
    }
    QFile index(keyed + "/Cliens.PX");
    ASSERT_TRUE(index.open(QIODevice::ReadWrite));
    // setFileTime works only on an open file. The index gets a time 60 seconds before the table's,
    // a gap well above the resolution of file times.
    index.setFileTime(QFileInfo(tablePath).lastModified().addSecs(-60), QFileDevice::FileModificationTime);
    index.close();
    before = FileReads::Counted();
    found = TClientTables(keyed).FindClients({7, 1500, 4000});
    // At least the table's size less 4096 bytes has to be read, which a keyed lookup of three
    // clients would not reach. tableSize was taken before the rename, which adds no row. Client
    // 4000 lies above the highest key and is left out of the result.
    EXPECT_GE(FileReads::Counted() - before, tableSize - 4096);
    EXPECT_EQ(surnames(found), (QMap<int, QString>{{7, "Client 7"}, {1500, "Renamed"}}));
}

TEST_F(ProxiViewerTest, MissingClientTableGivesEmptyNamesAndLogsError)
{
    QFile::remove(Clients() + "/Cliens.DB");
    // The capture begins before the provider is built, so the error is caught whether the table is
    // opened in the constructor or at the first lookup.
    TestSupport::LogCapture log;
    const TProxiViewer names(Data(), Clients(), Retail());
    EXPECT_EQ(names.GetClientName(10), "");
    EXPECT_EQ(names.GetCompanyVATNr(20), "");
    EXPECT_EQ(names.GetClientDiscount(20), Money());
    EXPECT_TRUE(log.Text().contains("Can not open Cliens.DB")) << log.Text().toStdString();
    EXPECT_EQ(names.GetUserName(1), "Anna");   // the other tables still answer
}

TEST_F(ProxiViewerTest, MissingPaymentTablesLeaveTheCommonGroupOnly)
{
    QFile::remove(Data() + "/VALUES.DBF");
    QFile::remove(Data() + "/PAYGROUP.DBF");
    const TProxiViewer names(Data(), Clients(), Retail());
    EXPECT_TRUE(names.PaymentsList().empty());
    ASSERT_EQ(names.GroupsList().size(), 1);
    EXPECT_EQ(names.GetPaymentGroup(0), "COMMON");
}

// The shared instance on the installation's databases, reached through the ticket model's hooks.
TEST_F(ProxiViewerTest, SharedInstanceIsCountedAndServesTheTicketModel)
{
    // CreateProxiViewer takes no folders, so this object has to stand before the first call and
    // live until the last release.
    const TTestDatabases databases(Data(), Clients(), Retail());
    TCustomTicketItem line;
    line.n_User = 7;
    EXPECT_EQ(line.GetUserName(), "");         // nobody holds the provider
    TProxiViewer *first = CreateProxiViewer();
    EXPECT_EQ(CreateProxiViewer(), first);
    // Each Create adds one holder, even when the instance exists already, and so needs its own
    // Destroy.
    EXPECT_EQ(ProxiViewerRefCount(), 2);
    EXPECT_EQ(line.GetUserName(), "Sofie");
    EXPECT_EQ(line.GetClientName(20), "Brouwerij Nova");

    // The views reach it too: a client ticket's client, a menu of a product set.
    TCustomTicketContext ticket;
    ticket.FSaleType = N_SALETYPE_CLIENT;
    ticket.FTypeNr = 20;
    EXPECT_EQ(TContextView(ticket).Value(u"ClientName").toString(), "Brouwerij Nova");
    EXPECT_EQ(TContextView(ticket).Value(u"ContactPerson").toString(), "Mr Jan Peeters");
    EXPECT_EQ(TContextView(ticket).Value(u"DefaultClientDiscount").value<Money>(), Money::Parse(u"12.5"));
    TCustomTicketItem menu;
    menu.n_Code = N_CODE_PRODUCT;
    menu.n_ExtCode = ITEM_EXT_CODE_START_MENU;
    menu.n_PromoType = 3;
    // On this menu line of promotion type 3, n_RealQty holds the product set's number and not a
    // quantity: 4 finds "Pasta set" in rtPromoSet.DBF.
    menu.n_RealQty = 4;
    EXPECT_EQ(TProductView(menu).Value(u"LongName").toString(), "Pasta set");

    DestroyProxiViewer();
    EXPECT_EQ(ProxiViewer(), first);           // one holder left
    // With this release no holder is left, so `first` must not be dereferenced from here on.
    DestroyProxiViewer();
    EXPECT_EQ(ProxiViewer(), nullptr);
    DestroyProxiViewer();                      // one release too many changes nothing
    EXPECT_EQ(ProxiViewerRefCount(), 0);
    EXPECT_NE(CreateProxiViewer(), nullptr);
    // Had the surplus release taken the count to -1, it would be 0 here. The Destroy that follows
    // leaves no instance behind for a later test, whose folders differ.
    EXPECT_EQ(ProxiViewerRefCount(), 1);
    DestroyProxiViewer();
}

// With PaymentMode set the methods come from PAYMENTS.DBF, else from VALUES.DBF.
TEST_F(ProxiViewerTest, PaymentModeChoosesThePaymentTable)
{
    // ID 8 exists only in this table and ID 1 only in VALUES.DBF, so the two lookups at the end
    // tell which one was read.
    MakeTable(Data(), "PAYMENTS.DBF", {{"ID", ftInteger}, {"C_ABBREV", ftString, 10}}, {{8, "VOUCHER"}});
    TDravikData settings;
    settings.PaymentMode = 1;
    SetDravikData(&settings);
    const TProxiViewer names(Data(), Clients(), Retail());
    // The global pointer is cleared before `settings` goes out of scope. It is also cleared before
    // the lookups, which still answer from PAYMENTS.DBF: the table is chosen while the provider is
    // built.
    SetDravikData(nullptr);
    ASSERT_EQ(names.PaymentsList().size(), 1u);
    EXPECT_EQ(names.GetPaymentType(8)->Name(), "VOUCHER");
    EXPECT_EQ(names.GetPaymentType(1), nullptr);
}

TEST(PaymentDef, RoundingDecimals)
{
    struct Case {
        const char *unit;
        int expected;
    };
    // The second argument below, 3, is the answer for a unit of 0; no other case expects 3, so a
    // mix-up shows. For the fractions the result is the place of the first non-zero decimal: 0.05
    // gives 2, 0.5 gives 1. Whole and negative units give 0.
    const Case cases[] = {{"0.01", 2}, {"0.05", 2}, {"0.5", 1}, {"1", 0}, {"25", 0}, {"-0.05", 0}, {"0", 3}, {"0.0001", 4}};
    for (const Case &c : cases)
        EXPECT_EQ(TPaymentDef::RoundingDecimals(Money::Parse(QString::fromLatin1(c.unit)), 3), c.expected) << c.unit;
}

} // namespace ProxiViewerTests
