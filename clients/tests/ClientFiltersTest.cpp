/*
 * Checks which clients the list filters let through: by deletion and mailing lists, by a piece of
 * text, and by the stations where a client is valid combined with that text. The clients are made
 * in memory by MakeClient; only the station bits come from a small table in a temporary folder.
 * These bits are reached through the global Validities, so the fixture frees that state before and
 * after each test. The tests change a filter step by step and ask Accept again, so later
 * expectations depend on the settings made above them.
 */
#include "clients/Client.h"
#include "clients/ClientFilters.h"
#include "clients/ClientTables.h"
#include "core/PosList.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "platform/db/tests/DbTestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ClientFiltersTesting {

// mail holds one bit for each mailing list, combined from MailListMask values; the lists used here
// run from 1 to 64.
std::unique_ptr<TClient> MakeClient(int id, const QString &first, const QString &name, const QString &place,
                                    std::uint64_t mail = 0, bool deleted = false)
{
    auto client = std::make_unique<TClient>();
    client->SetID(id);
    client->FFirstName = first;
    client->SetName(name);
    client->FPlace = place;
    client->bMail = mail;
    client->FIsDeleted = deleted;
    return client;
}

// A client must be on every list in Selected, but a single list in Unselected is enough to refuse
// it. Bob, on list 1 only, fails when 1 and 3 are selected; Dirk fails through list 64 alone.
TEST(ClientFilter, DeletedAndMailingLists)
{
    const auto lists13 = MailListMask(1) | MailListMask(3);
    auto all = MakeClient(1, "Ann", "Peeters", "Gent", lists13 | MailListMask(2));
    auto first = MakeClient(2, "Bob", "Janssens", "Brugge", MailListMask(1));
    auto gone = MakeClient(3, "Cas", "Maes", "Gent", lists13, true);
    auto top = MakeClient(4, "Dirk", "Smet", "Gent", MailListMask(64));

    TClientFilter filter;
    EXPECT_TRUE(filter.Accept(all.get()));
    EXPECT_FALSE(filter.Accept(gone.get()));
    filter.Selected = lists13;
    EXPECT_TRUE(filter.Accept(all.get()));
    EXPECT_FALSE(filter.Accept(first.get()));
    EXPECT_FALSE(filter.Accept(gone.get()));     // deleted, whatever the lists
    filter.SetShowDeleted(true);
    EXPECT_TRUE(filter.Accept(gone.get()));
    // Cleared so that the expectations below depend on Unselected only.
    filter.Selected = 0;
    filter.Unselected = MailListMask(2) | MailListMask(64);
    EXPECT_FALSE(filter.Accept(all.get()));
    EXPECT_FALSE(filter.Accept(top.get()));
    EXPECT_TRUE(filter.Accept(first.get()));
}

TEST(ClientNameFilter, FindsAnyPartInAnyCase)
{
    auto client = MakeClient(1, "Ann", "Peeters", "Gentbrugge");
    client->FMidName = "van";
    client->FCountry = "Belgium";
    TClientNameFilter filter;
    EXPECT_FALSE(filter.Active());
    EXPECT_TRUE(filter.Accept(client.get()));
    struct Case { const char *text; bool found; };
    // The text is sought as one piece, not word by word: "ann van peeters" fits the full name, but
    // "ann peeters" does not, because "van" stands between. Place and country are searched too.
    const Case cases[] = {{"GEN", true}, {"ann van peeters", true}, {"belg", true}, {"ann peeters", false}, {"Brussel", false}};
    for (const Case &c : cases) {
        filter.SetFilterName(QString::fromLatin1(c.text));
        EXPECT_TRUE(filter.Active());
        EXPECT_EQ(filter.Accept(client.get()), c.found) << c.text;
    }
}

// Clients 1 valid at station 1, 2 at station 2, 3 at no station; stations 1 and 2 exist.
class ClientDataFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drops what an earlier test may have left in the shared object, so that the size and the
        // table set below belong to this test.
        FreeValidities();
        Validities().DefaultBitsSize = 8;
        TFieldDefs fields;
        fields.Add(QStringLiteral("ID"), ftInteger);
        fields.Add(QStringLiteral("VALIDITY"), ftString, 10);
        TIndexDefs indexes;
        indexes.Add(QStringLiteral("ID"), QStringLiteral("ID"));
        DbTest::CreateTable(Dir.path(), QStringLiteral("ClientsValid.DBF"), fields, 3, indexes);
        Validities().ClientValidity().Setup(3, Dir.path());
        Validities().ClientValidity().SetRecordBits(1, Stations({1}));
        Validities().ClientValidity().SetRecordBits(2, Stations({2}));
        Validities().ClientValidity().SetRecordBits(3, Stations({}));
        PosList.CreateBusiness(1, "Shop");
        PosList.CreatePos({1, 2});
    }
    void TearDown() override { FreeValidities(); }
    static const TQBits &Stations(std::initializer_list<int> numbers)
    {
        // One static object serves each call, so a result is valid only until the next call and
        // must be used at once. Station n is bit n - 1, and with 8 bits the numbers may run from 1
        // to 8.
        static TQBits bits(8);
        bits.Reset(0);
        for (int n : numbers)
            bits.SetBit(n - 1, true);
        return bits;
    }
    QTemporaryDir Dir;
    TPosList PosList;
};

TEST_F(ClientDataFilterTest, StationsNoStationAndName)
{
    TClientDataFilter filter(&PosList);
    TClientFilter &clients = filter.ClientDataSourceFilter();
    auto one = MakeClient(1, "Ann", "Peeters", "Gent");
    auto two = MakeClient(2, "Bob", "Janssens", "Brugge");
    auto none = MakeClient(3, "Cas", "Maes", "Gent");
    EXPECT_TRUE(clients.Accept(one.get()) && clients.Accept(two.get()) && clients.Accept(none.get()));

    // Until this switch is on, the stations are ignored and all three clients pass.
    filter.PosFilterItem().Active = true;
    // Bit 1 stands for station 2, so clearing it refuses Bob, who is valid only there.
    filter.PosFilterItem().PosMask().SetBit(1, false);   // station 1 only
    EXPECT_TRUE(clients.Accept(one.get()));
    EXPECT_FALSE(clients.Accept(two.get()));
    EXPECT_TRUE(clients.Accept(none.get()));             // valid nowhere, shown while asked for
    filter.PosFilterItem().NoPosSelected = false;
    EXPECT_FALSE(clients.Accept(none.get()));

    filter.NameFilterItem().SetFilterName("gENT");
    filter.PosFilterItem().NoPosSelected = true;
    EXPECT_TRUE(clients.Accept(one.get()));
    EXPECT_TRUE(clients.Accept(none.get()));
    filter.NameFilterItem().SetFilterName("brugge");
    EXPECT_FALSE(clients.Accept(one.get()));

    // Without a client validity the stations do not count, the name still does.
    Validities().ClientValidity().SetMode(0);
    // Bob passes although station 2 is still switched off, as "brugge" is his place; Ann lives in
    // Gent and fails on the text.
    EXPECT_TRUE(clients.Accept(two.get()));
    EXPECT_FALSE(clients.Accept(one.get()));

    // Reset turns the station filter off and leaves station 1 selected in its mask.
    filter.Reset();
    EXPECT_FALSE(filter.PosFilterItem().Active);
    EXPECT_TRUE(filter.PosFilterItem().PosMask().GetBit(0));
}

} // namespace ClientFiltersTesting
