/*
 * Checks which clients a selection lets through and how a selection is turned into bytes and back.
 * The fixture's tests fill a list of clients, change the criteria on one selection object and
 * compare the accepted IDs as they go, so the effect of a step depends on what earlier steps left
 * set. The stream tests save a full selection, load it into another and compare the saved bytes,
 * with a hand-built empty form as the measure of a proper reset. The template test puts such bytes
 * into a table and reads them back by row ID.
 */
#include "clients/Client.h"
#include "clients/ClientSelection.h"
#include "clients/tests/ClientTablesWriter.h"
#include "testing/LogCapture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ClientSelectionTesting {

// The defaults give a client without flags, lists or texts, so a test names just what it is about.
// Designated initialisers must follow the order of these fields, so moving one can break the Add
// calls.
struct TPerson {
    int ID;
    int Sex = 0;
    int Group = 0;
    std::uint64_t Lists = 0;
    int Flags = 0;
    const char *PostCode = "";
    std::array<const char *, 5> Texts{"", "", "", "", ""};
};

// Clients by ID; 90 is blocked.
class SelectionOfClients : public ::testing::Test {
protected:
    void Add(const TPerson &p)
    {
        auto client = std::make_unique<TClient>();
        client->SetID(p.ID);
        client->FSex = p.Sex;
        client->FGroupID = p.Group;
        client->bMail = p.Lists;
        client->FBitState = p.Flags;
        client->FPostCode = QString::fromUtf8(p.PostCode);
        for (size_t i = 0; i < 5; ++i)
            client->StrValue[i] = QString::fromUtf8(p.Texts[i]);
        FClients.push_back(std::move(client));
    }
    // The IDs the selection accepts, in order.
    QList<int> Accepted(TExClientSelection &selection)
    {
        // Prepare runs anew on each call because the tests change the criteria in between. Its
        // result is ignored here, as a selection without criteria is asked too.
        selection.Prepare();
        QList<int> ids;
        for (const auto &client : FClients)
            if (selection.Accept(client.get()))
                ids << client->ID();
        return ids;
    }
    // Owns the clients, while the selection gets bare pointers. googletest builds a new fixture
    // for each TEST_F, so no client carries over to the next test.
    std::vector<std::unique_ptr<TClient>> FClients;
};

// Lists count from 1, so list n sets bit n - 1: {2, 4} gives 2 + 8 = 10. Numbers must lie in 1 to
// 64, since shifting a 64-bit value by -1 or by 64 is undefined.
std::uint64_t Lists(std::initializer_list<int> lists)
{
    std::uint64_t bits = 0;
    for (int list : lists)
        bits |= std::uint64_t(1) << (list - 1);
    return bits;
}

TEST_F(SelectionOfClients, NoCriteriaAndKinds)
{
    Add({.ID = 1, .Sex = 0});
    Add({.ID = 2, .Sex = 1});
    Add({.ID = 3, .Sex = 2});
    Add({.ID = 90, .Sex = 1, .Flags = 0x01});
    TExClientSelection selection;
    // False means that no criterion is set, and clients are still accepted then. Client 90 is left
    // out even so, because of its flag 0x01.
    EXPECT_FALSE(selection.Prepare());
    EXPECT_EQ(Accepted(selection), (QList<int>{1, 2, 3}));

    struct Case {
        TExBoolean male, female, organisation;
        QList<int> expected;
    };
    // Sex 0 answers to Female, 1 to Male and 2 to Organisation. The kinds that are set add up
    // instead of narrowing each other: in the last row "not female" gives 2 and 3, "organisation"
    // gives 3, and the result is 2 and 3.
    const Case cases[] = {
        {ebTrue, ebTrue, ebUndef, {1, 2}},
        {ebTrue, ebUndef, ebUndef, {2}},
        {ebFalse, ebUndef, ebUndef, {1, 3}},
        {ebUndef, ebUndef, ebTrue, {3}},
        {ebUndef, ebUndef, ebFalse, {1, 2}},
        {ebUndef, ebFalse, ebTrue, {2, 3}},
    };
    for (const Case &c : cases) {
        selection.Male = c.male;
        selection.Female = c.female;
        selection.Organisation = c.organisation;
        EXPECT_EQ(Accepted(selection), c.expected) << int(c.male) << int(c.female) << int(c.organisation);
    }
}

TEST_F(SelectionOfClients, GroupsMailingListsPostCodesAndFlags)
{
    Add({.ID = 1, .Group = 3, .Lists = Lists({2, 4}), .PostCode = "9000"});
    Add({.ID = 2, .Group = 5, .Lists = Lists({2, 7}), .PostCode = "9050"});
    Add({.ID = 3, .Group = 0, .Lists = Lists({4}), .Flags = 0x04, .PostCode = "8000"});
    TExClientSelection selection;
    // Excluding a group lets the others through, also client 3 with group 0. Once group 5 is asked
    // for as well, client 3 drops out.
    selection.ClientType.Add(3, ebFalse);
    EXPECT_EQ(Accepted(selection), (QList<int>{2, 3}));
    selection.ClientType.Add(5, ebTrue);
    EXPECT_EQ(Accepted(selection), (QList<int>{2}));
    selection.ClientType.Clear();
    // An undefined entry stands in the list but does not count as a criterion.
    selection.ClientType.Add(5, ebUndef);
    EXPECT_FALSE(selection.Prepare());

    selection.MailingList.Add(2, ebTrue);
    selection.MailingList.Add(7, ebFalse);
    // Client 1 is on list 2 and not on 7. Client 2 is on both and falls to the exclusion, client 3
    // is not on 2.
    EXPECT_EQ(Accepted(selection), (QList<int>{1}));
    selection.MailingList.Clear();
    selection.MailingList.Add(70, ebTrue);     // beyond the 64 lists: no effect
    EXPECT_FALSE(selection.Prepare());
    selection.MailingList.Clear();

    // The post code narrows the selection like every other range.
    selection.PostCode.DataFrom = QStringLiteral("90");
    // The start of a code is enough: 90 finds 9000 and 9050. With peNotEq the same text leaves
    // just 8000.
    EXPECT_EQ(Accepted(selection), (QList<int>{1, 2}));
    selection.PostCode.Expression1 = peNotEq;
    EXPECT_EQ(Accepted(selection), (QList<int>{3}));
    selection.PostCode.Reset();

    // Watched goes by flag 0x04, which client 3 alone carries.
    selection.Watched = ebTrue;
    EXPECT_EQ(Accepted(selection), (QList<int>{3}));
    selection.Watched = ebFalse;
    EXPECT_EQ(Accepted(selection), (QList<int>{1, 2}));
}

TEST_F(SelectionOfClients, AdditionalTextsByFieldOrByValue)
{
    Add({.ID = 1, .Texts = {"gold", "", "", "", ""}});
    Add({.ID = 2, .Texts = {"", "gold", "", "", ""}});
    Add({.ID = 3, .Texts = {"silver", "gold", "", "", ""}});
    TExClientSelection selection;
    // Capitals make no difference: GOLD finds gold. Client 2 has it as its second text, which the
    // first range does not look at yet.
    selection.StringValue[0].DataFrom = QStringLiteral("GOLD");
    EXPECT_EQ(Accepted(selection), (QList<int>{1}));             // text 1 against range 1
    selection.CompareStringByValue = true;
    EXPECT_EQ(Accepted(selection), (QList<int>{1, 2, 3}));       // any text against the range
    // Client 3 holds silver and gold in the opposite places from the two ranges, which is enough
    // when comparing by value.
    selection.StringValue[1].DataFrom = QStringLiteral("silver");
    EXPECT_EQ(Accepted(selection), (QList<int>{3}));             // every set range must find a text
}

TEST(ClientSelection, ExternalDataAndReset)
{
    TExClientSelection selection;
    selection.Birthdate.DataFrom = QStringLiteral("/5/");
    selection.RangeVisit.DataFrom = QStringLiteral("2");
    EXPECT_FALSE(selection.ExternalData());
    selection.VisitCount.DataFrom = QStringLiteral("10");
    EXPECT_TRUE(selection.ExternalData());
    selection.SeekDoubles = true;
    selection.DoubleMask = 5;
    selection.ExcludeSelections << QStringLiteral("Staff");
    // Reset drops the criteria and the exclusions, but leaves the search for doubles and its mask
    // as they were.
    selection.Reset();
    EXPECT_FALSE(selection.Prepare());
    EXPECT_TRUE(selection.ExcludeSelections.isEmpty());
    EXPECT_TRUE(selection.SeekDoubles);
    EXPECT_EQ(selection.DoubleMask, 5);
}

// ---- the stored form ----

// The empty selection: version 100, then every criterion unset, ranges with their types.
QByteArray EmptyStream()
{
    // The version takes 4 bytes, low byte first (hex 64 is 100), and three kinds follow. A range
    // takes 12 bytes: its type, 3 more and two empty texts of 4 each. In all 7 + 8 * 12 + 21 + 12
    // + 5 + 5 * 12 + 9 = 210.
    QByteArray bytes = QByteArray::fromHex("64000000") + QByteArray(3, 0);
    const auto range = [](char type) { return QByteArray(1, type) + QByteArray(3 + 8, 0); };
    for (char type : {0, 0, 0, 0, 2, 2, 3, 2})
        bytes += range(type);
    bytes += QByteArray(9 + 3 * 4, 0);
    bytes += range(1);
    bytes += QByteArray(5, 0);
    for (int i = 0; i < 5; ++i)
        bytes += range(1);
    bytes += QByteArray(1 + 4 + 4, 0);
    return bytes;
}

// Every kind of item set, texts longer than 256 bytes among them.
void FillAll(TExClientSelection &selection)
{
    selection.Female = ebTrue;
    selection.Organisation = ebFalse;
    selection.Birthdate.DataFrom = QStringLiteral("0/0/");
    selection.LastVisit.Expression1 = peMore;
    selection.LastVisit.DataFrom = QStringLiteral("-30/ /");
    selection.VisitCount.Expression1 = peMore;
    selection.VisitCount.Expression3 = ceAnd;
    selection.VisitCount.Expression2 = peLess;
    selection.VisitCount.DataFrom = QStringLiteral("3");
    selection.VisitCount.DataTo = QStringLiteral("5");
    selection.MoneyCredit.DataFrom = QStringLiteral("12.50");
    selection.Stopped = ebFalse;
    selection.SendEMail = ebTrue;
    selection.ClientType.Add(3, ebFalse);
    selection.ClientType.Add(5, ebTrue);
    selection.MailingType.Add(2, ebUndef);
    selection.MailingList.Add(7, ebTrue);
    selection.PostCode.DataFrom = QStringLiteral("9000");
    selection.IntegerValue[4] = ebTrue;
    // 302 characters, the last two outside ASCII, so the length and the code page are both put to
    // the test.
    selection.StringValue[2].DataFrom = QString(300, u'x') + QStringLiteral("é€");
    selection.CompareStringByValue = true;
    selection.ExcludeSelections << QStringLiteral("Staff") << QString(1000, u'n');
    selection.ExcludeRelations << 1 << 3;
}

TEST(ClientSelectionStream, EmptyFormAndRoundTrip)
{
    TExClientSelection empty;
    const QByteArray stored = empty.SaveToStream();
    EXPECT_EQ(stored.size(), 210);
    EXPECT_EQ(stored.toHex(), EmptyStream().toHex());

    TExClientSelection full;
    FillAll(full);
    const QByteArray bytes = full.SaveToStream();
    TExClientSelection read;
    TestSupport::LogCapture log;
    ASSERT_TRUE(read.LoadFromStream(bytes));
    // Equal bytes cover the stored items at once. The checks that follow catch a loss that saving
    // and loading would share, such as a text cut short.
    EXPECT_EQ(read.SaveToStream(), bytes);
    EXPECT_EQ(read.StringValue[2].DataFrom, QString(300, u'x') + QStringLiteral("é€"));
    EXPECT_EQ(read.ExcludeSelections.value(1).size(), 1000);
    EXPECT_EQ(read.ClientType.Items, full.ClientType.Items);
    EXPECT_EQ(read.ExcludeRelations, (QList<int>{1, 3}));
    EXPECT_TRUE(log.Lines().isEmpty());

    // A character the code page lacks is stored as '?' alone.
    TExClientSelection foreign;
    foreign.PostCode.DataFrom = QStringLiteral("Łódź");
    ASSERT_TRUE(read.LoadFromStream(foreign.SaveToStream()));
    EXPECT_EQ(read.PostCode.DataFrom, QStringLiteral("?ód?"));

    // The stored types are taken over; a reset gives each range its own again.
    QByteArray typed = EmptyStream();
    // Byte 7 is the type of the first range, Birthdate, right behind the version and the three
    // kinds.
    typed[7] = 1;
    ASSERT_TRUE(read.LoadFromStream(typed));
    EXPECT_EQ(read.Birthdate.DataType(), peString);
    read.Reset();
    EXPECT_EQ(read.Birthdate.DataType(), peDate);
}

TEST(ClientSelectionStream, OtherVersionsAndDamage)
{
    TExClientSelection full;
    FillAll(full);
    const QByteArray bytes = full.SaveToStream();
    TExClientSelection read;

    // Another version: the selection stays reset, quietly.
    {
        QByteArray other = bytes;
        other[0] = 99;
        // Filled before the load, so that an empty result proves that the refused load cleared it.
        FillAll(read);
        TestSupport::LogCapture log;
        EXPECT_FALSE(read.LoadFromStream(other));
        EXPECT_EQ(read.SaveToStream(), EmptyStream());
        EXPECT_TRUE(log.Lines().isEmpty());
    }
    // Cut short anywhere, or holding what no writer makes: reset and logged.
    QList<QByteArray> damaged;
    // Starting at 0 makes the empty stream a damaged one too. The cut by a single byte is added
    // below, as steps of 7 may miss it.
    for (qsizetype size = 0; size < bytes.size(); size += 7)
        damaged << bytes.left(size);
    damaged << bytes.left(bytes.size() - 1);
    QByteArray badKind = bytes;
    badKind[4] = 3;                                      // Male
    QByteArray hugeText = EmptyStream();
    // Offset 11 holds the length of that text, which becomes 2147483647, far more than the stream
    // has left.
    hugeText.replace(4 + 3 + 4, 4, QByteArray::fromHex("ffffff7f"));   // Birthdate's first text
    QByteArray negativeList = EmptyStream();
    // Offset 112 is the first of three 4-byte list counts, which becomes -1 as a signed number.
    negativeList.replace(4 + 3 + 8 * 12 + 9, 4, QByteArray::fromHex("ffffffff"));
    damaged << badKind << hugeText << negativeList;
    for (const QByteArray &stream : damaged) {
        FillAll(read);
        // A new capture for each stream, so the single line counted below belongs to this load.
        TestSupport::LogCapture log;
        EXPECT_FALSE(read.LoadFromStream(stream, QStringLiteral("Test"))) << stream.size();
        EXPECT_EQ(read.SaveToStream(), EmptyStream()) << stream.size();
        ASSERT_EQ(log.Lines().size(), 1) << stream.size();
        EXPECT_TRUE(log.Lines().first().contains("Can not read the client selection Test. Reason: ")) << log.Text().toStdString();
    }
}

TEST(ClientSelectionStream, TemplatesAreReadAndNeverWritten)
{
    QTemporaryDir dir;
    TExClientSelection full;
    FillAll(full);
    // The table numbers its rows itself, so the templates get the IDs 1, 2 and 3 in this order.
    CreateSelectsTable(dir.path(), {{"Temporary", "", {}}, {"Regulars", "Women", full.SaveToStream()},
                                    {"Broken", "", full.SaveToStream().left(100)}});
    const auto digest = [&dir] {
        QFile file(dir.filePath("Selects.db"));
        file.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
    };
    const QByteArray before = digest();
    TExClientSelection read;
    // A template without data is read as an empty selection and counts as a success.
    EXPECT_TRUE(ReadSelectionTemplate(dir.path(), 1, read));
    EXPECT_FALSE(read.Prepare());
    EXPECT_TRUE(ReadSelectionTemplate(dir.path(), 2, read));
    EXPECT_EQ(read.SaveToStream(), full.SaveToStream());
    TestSupport::LogCapture log;
    EXPECT_FALSE(ReadSelectionTemplate(dir.path(), 3, read));
    // The selection still held template 2 before this read, so the failure must have cleared it.
    EXPECT_FALSE(read.Prepare());
    EXPECT_TRUE(log.Text().contains("3 of Selects.db")) << log.Text().toStdString();
    EXPECT_FALSE(ReadSelectionTemplate(dir.path(), 4, read));
    EXPECT_EQ(digest(), before);
}

} // namespace ClientSelectionTesting
