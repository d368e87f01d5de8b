/*
 * Checks the card and group lists against real DBF tables made afresh in a temporary folder for
 * each test. A test loads a TRepCardList from the folder, changes or saves objects through it, and
 * then reopens the table separately to see what reached the disk. Two tests reach outside the
 * process: one reads the saved tables with Python's dbfread, the other has a child process hold a
 * record while the parent tries to save it. Expected IDs, row positions and amounts follow from
 * the rows the fixture appends, so changing those rows changes the results of many tests.
 */
#include "clients/RepCards.h"
#include "clients/tests/RepCardTablesWriter.h"
#include "foundation/DayNumber.h"
#include "platform/db/Table.h"
#include "platform/db/DbError.h"
#include "platform/db/tests/DbTestUtil.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <string>

// Child: holds the record of card args[1] in Rep_card.DBF of folder args[0] until told to let go.
TALLRIC_TEST_HELPER(HoldRepCardRecord)
{
    auto table = DbTest::OpenTable(args[0], QStringLiteral("Rep_card.DBF"));
    // Exit code 2 tells a missing card apart from a normal end, which gives 0.
    if (!table->Locate(QStringLiteral("N_CL_NR"), {args[1].toInt()}))
        return 2;
    // Edit takes the record lock, and it is held until Cancel below. The word goes out after Edit,
    // so a parent that has read it knows the record is held.
    table->Edit();
    std::cout << "locked" << std::endl;
    std::string line;
    // Blocks until the parent sends a line; the end of the input releases it as well, so the child
    // does not outlive a parent that closes the pipe.
    std::getline(std::cin, line);
    // Cancel gives up the edit without posting, so the child leaves the record's contents as they
    // were.
    table->Cancel();
    return 0;
}

namespace RepCardsTesting {

// Gives each test its own folder with two groups and three cards, so saves in one test cannot show
// up in another. QTemporaryDir removes the folder when the fixture is destroyed.
class RepCards : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Data = Dir.path();
        CreateRepGroupTable(Data);
        CreateRepCardTable(Data);
        AppendRepGroups(Data, {{.ID = 1, .Name = "Sales reps", .FinAccount = 40},
                               {.ID = 2, .Name = "Management", .Valid = QDate(2030, 1, 1)}});
        // The keys are out of order on purpose of the tests: 7, 3, 5 separates the highest key
        // from the last one. Card 3 is deleted, and card 5 combines a number that is not numeric
        // with group 9, which is not in the group table.
        AppendRepCards(Data, {{.ID = 7, .Name = "Anna Verbeek", .CardNumber = "1234567890123456789", .Group = 1,
                               .UseBudget = true, .Budget = Money::FromInt(500), .State = Money::FromInt(120)},
                              {.ID = 3, .Name = "Old card", .CardNumber = "55", .Group = 2, .Deleted = true},
                              {.ID = 5, .Name = "Bad number", .CardNumber = "12AB", .Group = 9}});
    }
    // Reads the budget state from a newly opened table, not from a loaded list, so it shows what
    // was stored. An unknown card gives an empty string, which differs from the 0.00 of a card
    // with no state.
    QString StateOf(int id)
    {
        auto table = DbTest::OpenTable(Data, "Rep_card.DBF");
        return table->Locate("N_CL_NR", {id}) ? Money::FromRaw(table->FieldByName("N_BGTSTATE").AsCurrencyRaw()).ToString(2)
                                              : QString();
    }
    QTemporaryDir Dir;
    QString Data;
};

TEST_F(RepCards, LoadsCardsWithTheirGroups)
{
    TRepCardList cards(Data);
    ASSERT_TRUE(cards.Active());
    ASSERT_EQ(cards.Count(), 3);
    ASSERT_EQ(cards.Groups().Count(), 2);
    auto *anna = static_cast<TRepCard *>(cards.FindKey(7));
    ASSERT_NE(anna, nullptr);
    EXPECT_EQ(anna->Name(), "Anna Verbeek");
    // The 19 digits fit a 64-bit integer but exceed what a double holds exactly, so a detour
    // through floating point would show up here.
    EXPECT_EQ(anna->N_CRD_NR, 1234567890123456789LL);
    EXPECT_EQ(anna->GroupName(), "Sales reps");
    EXPECT_TRUE(anna->L_USEBGT);
    EXPECT_EQ(anna->GetValue(8).value<Money>(), Money::FromInt(120));
    EXPECT_FALSE(anna->GetValue(10).isValid());
    // A number that is no whole number is none; a group that is not there has no name.
    auto *bad = static_cast<TRepCard *>(cards.FindKey(5));
    EXPECT_EQ(bad->N_CRD_NR, 0);
    EXPECT_EQ(bad->GroupName(), "");
    // Dates are held in the objects as day numbers in a double, hence the conversion on the
    // expected side.
    EXPECT_EQ(static_cast<TRepGroup *>(cards.Groups().FindKey(2))->dValid, double(DateToDayNumber(QDate(2030, 1, 1))));

    // Deleted cards are found by number, and left out by the filter unless asked for.
    EXPECT_EQ(cards.FindCard(55), cards.FindKey(3));
    EXPECT_EQ(cards.FindCard(99), nullptr);
    TRepCardFilter filter;
    EXPECT_FALSE(filter.Accept(cards.FindKey(3)));
    EXPECT_TRUE(filter.Accept(anna));
    filter.ShowDeleted = true;
    EXPECT_TRUE(filter.Accept(cards.FindKey(3)));
    // Showing deleted cards widens the result, and does not by itself make the filter count as
    // active.
    EXPECT_FALSE(filter.Active());
}

TEST_F(RepCards, MissingTablesGiveEmptyLists)
{
    // The folder exists but holds no tables. GetNewID then gives 0, whereas tables that exist but
    // are empty start at 1.
    QTemporaryDir empty;
    TRepCardList cards(empty.path());
    EXPECT_FALSE(cards.Active());
    EXPECT_EQ(cards.Count(), 0);
    EXPECT_EQ(cards.Groups().Count(), 0);
    EXPECT_EQ(cards.GetNewID(), 0);
}

TEST_F(RepCards, NewIDsFollowTheHighestKey)
{
    // The cards were appended 7, 3, 5: the next is above the highest, not above the last.
    TRepCardList cards(Data);
    EXPECT_EQ(cards.GetNewID(), 8);
    EXPECT_EQ(cards.Groups().GetNewID(), 3);
    QTemporaryDir other;
    CreateRepGroupTable(other.path());
    CreateRepCardTable(other.path());
    TRepCardList none(other.path());
    EXPECT_EQ(none.GetNewID(), 1);
    EXPECT_EQ(none.Groups().GetNewID(), 1);
}

TEST_F(RepCards, SavesReplaceOrAppendRecords)
{
    TRepCardList cards(Data);
    auto *bad = static_cast<TRepCard *>(cards.FindKey(5));
    bad->SetName("Bart Claes");
    cards.SaveCard(*bad);
    // This card has no ID yet. SaveCard gives it 8, one above the highest key 7, and writes the ID
    // back into the object.
    auto fresh = std::make_unique<TRepCard>();
    fresh->SetName("New rep");
    fresh->N_CRD_NR = 42;
    fresh->D_EXPIR = 0;
    cards.SaveCard(*fresh);
    EXPECT_EQ(fresh->ID(), 8);
    TRepCard unknown;
    // An ID that is set but not in the table is kept, and the record is appended under it.
    unknown.SetID(20);
    unknown.SetName("Given ID");
    cards.SaveCard(unknown);

    auto table = DbTest::OpenTable(Data, "Rep_card.DBF");
    // Card 5 keeps its third place, which shows that its record was replaced; 8 and 20 follow in
    // the order they were saved.
    EXPECT_EQ(DbTest::Ids(*table, "N_CL_NR"), (QList<int>{7, 3, 5, 8, 20}));
    ASSERT_TRUE(table->Locate("N_CL_NR", {5}));
    EXPECT_EQ(table->FieldByName("C_NAME1").AsString(), "Bart Claes");
    // The text 12AB was loaded as 0, so saving the card for its new name also replaces the old
    // text by 0.
    EXPECT_EQ(table->FieldByName("N_CRD_NR").AsString(), "0");
    ASSERT_TRUE(table->Locate("N_CL_NR", {8}));
    EXPECT_EQ(table->FieldByName("N_CRD_NR").AsString(), "42");
    // A day number of 0 stands for no date and is stored as an empty field, not as a day.
    EXPECT_TRUE(table->FieldByName("D_EXPIR").IsNull());

    TRepGroup group;
    group.SetName("Drivers");
    cards.Groups().SaveGroup(group);
    EXPECT_EQ(group.ID(), 3);
    auto groups = DbTest::OpenTable(Data, "REP_GRP.DBF");
    ASSERT_TRUE(groups->Locate("N_GROUP", {3}));
    EXPECT_TRUE(groups->FieldByName("D_VALID").IsNull());
}

TEST_F(RepCards, ReadsTablesWithoutExpiry)
{
    // This folder has no group table either, and the cards must load all the same.
    QTemporaryDir old;
    CreateRepCardTable(old.path(), false);
    AppendRepCards(old.path(), {{.ID = 1, .Name = "No expiry"}});
    TRepCardList cards(old.path());
    ASSERT_EQ(cards.Count(), 1);
    EXPECT_EQ(static_cast<TRepCard *>(cards.Items(0))->D_EXPIR, 0);
}

TEST_F(RepCards, BudgetsMoveOnlyOnLimitedCards)
{
    struct Case { int card; const char *amount; TRepCardBudgetResult result; const char *state; };
    // The cases run in order on the same table and build on each other: 120 - 20.50 = 99.50, then
    // 99.50 + 30 = 129.50. Card 5 has no budget limit, so its state stays 0.00, and card 77 does
    // not exist.
    const Case cases[] = {
        {7, "-20.5", TRepCardBudgetResult::Changed, "99.50"},
        {7, "30", TRepCardBudgetResult::Changed, "129.50"},
        {5, "10", TRepCardBudgetResult::NotLimited, "0.00"},
        {77, "10", TRepCardBudgetResult::NotFound, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ChangeRepCardBudget(Data, c.card, Money::Parse(QString::fromLatin1(c.amount))), c.result) << c.card;
        EXPECT_EQ(StateOf(c.card), c.state) << c.card;
    }
    QTemporaryDir empty;
    QString error;
    // A missing table is reported as Failed with an error text, distinct from NotFound, where the
    // table was read but lacks the card.
    EXPECT_EQ(ChangeRepCardBudget(empty.path(), 7, Money::FromInt(1), &error), TRepCardBudgetResult::Failed);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(RepCards, TablesReadBackWithDbfread)
{
    TRepCardList cards(Data);
    auto *anna = static_cast<TRepCard *>(cards.FindKey(7));
    anna->N_CRD_NR = 9223372036854775807LL;     // 19 digits, the most the number holds
    anna->D_EXPIR = double(DateToDayNumber(QDate(2031, 3, 4)));
    cards.SaveCard(*anna);
    TRepGroup group;
    group.SetName("Drivers");
    group.nFinAccount = 41;
    group.dValid = double(DateToDayNumber(QDate(2030, 12, 31)));
    cards.Groups().SaveGroup(group);

    // Results are keyed by bare file name, so the temporary path does not matter. Strict decoding
    // makes a badly encoded text an error instead of a replaced character, and default=str turns
    // dates into text such as 2031-03-04.
    const char *script = R"(
import dbfread, json, sys
out = {}
for name in sys.argv[1:]:
    out[name.rsplit('/', 1)[-1]] = [dict(r) for r in dbfread.DBF(name, char_decode_errors='strict')]
print(json.dumps(out, default=str))
)";
    QString error;
    const QByteArray json = DbTest::RunPython(QString::fromLatin1(script),
                                              {QDir(Data).filePath("Rep_card.DBF"), QDir(Data).filePath("REP_GRP.DBF")}, &error);
    ASSERT_FALSE(json.isEmpty()) << error.toStdString();
    const QJsonObject tables = QJsonDocument::fromJson(json).object();
    const QJsonArray cardRows = tables["Rep_card.DBF"].toArray();
    ASSERT_EQ(cardRows.size(), 3);
    // Card 7 was appended first and is saved in place, so it is still row 0. The new group was
    // appended after two others and is row 2.
    const QJsonObject saved = cardRows[0].toObject();
    EXPECT_EQ(saved["N_CL_NR"].toInt(), 7);
    EXPECT_EQ(saved["N_CRD_NR"].toString(), "9223372036854775807");
    EXPECT_EQ(saved["D_EXPIR"].toString(), "2031-03-04");
    EXPECT_EQ(saved["C_NAME1"].toString(), "Anna Verbeek");
    EXPECT_TRUE(saved["D_FRST_VIS"].isNull());      // never used stays empty
    const QJsonArray groupRows = tables["REP_GRP.DBF"].toArray();
    ASSERT_EQ(groupRows.size(), 3);
    const QJsonObject drivers = groupRows[2].toObject();
    EXPECT_EQ(drivers["N_GROUP"].toInt(), 3);
    EXPECT_EQ(drivers["C_DESCRIPT"].toString(), "Drivers");
    EXPECT_EQ(drivers["N_FINACC"].toInt(), 41);
    EXPECT_EQ(drivers["D_VALID"].toString(), "2030-12-31");
}

TEST_F(RepCards, ARecordHeldElsewhereFailsTheSaveAndWritesNothing)
{
    TRepCardList cards(Data);
    // Taken before the child starts, so the later comparison covers the child's Edit as well as
    // the failed save.
    const QByteArray before = DbTest::ReadFile(QDir(Data).filePath("Rep_card.DBF"));
    QProcess child;
    child.start(TestSupport::TestBinary(), {"--helper", "HoldRepCardRecord", Data, "7"});
    QByteArray seen;
    // Waiting for the word matters: a save tried before the child holds the record would succeed
    // and the test would fail.
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen)) << child.readAllStandardError().constData();

    auto *anna = static_cast<TRepCard *>(cards.FindKey(7));
    anna->SetName("Changed");
    try {
        cards.SaveCard(*anna);
        // ADD_FAILURE does not leave the test, so the child is still told to let go below.
        ADD_FAILURE() << "saved a locked record";
    } catch (const Exception &error) {
        EXPECT_TRUE(error.Message().startsWith(QLatin1String(RecordLockedText))) << error.what();
    }
    EXPECT_EQ(DbTest::ReadFile(QDir(Data).filePath("Rep_card.DBF")), before);
    child.write("go\n");
    // The child must have ended before the next save, because the record is held until its Cancel
    // has run.
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0);
    // Once let go, the same save goes through.
    cards.SaveCard(*anna);
    auto table = DbTest::OpenTable(Data, "Rep_card.DBF");
    ASSERT_TRUE(table->Locate("N_CL_NR", {7}));
    EXPECT_EQ(table->FieldByName("C_NAME1").AsString(), "Changed");
}

} // namespace RepCardsTesting
