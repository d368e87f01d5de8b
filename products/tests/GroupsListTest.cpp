#include "core/MessageBoxes.h"
#include "platform/db/Table.h"
#include "products/GroupsList.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TGroupRow { const char *Key, *Parent, *Name; const char *BColor = ""; const char *BU = ""; };

class GroupsListTest : public ::testing::Test {
protected:
    // A groups table in the new format (C_PARENT, C_DISPLAY) or the old one (C_NAME1..3).
    void MakeGroups(bool oldFormat, std::initializer_list<TGroupRow> rows)
    {
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName("GROUPS.DBF");
        auto &defs = table.FieldDefs();
        defs.Add("C_GR", ftString, 10);
        if (oldFormat) {
            defs.Add("C_NAME1", ftString, 30);
            defs.Add("C_NAME2", ftString, 30);
            defs.Add("C_NAME3", ftString, 30);
        } else {
            defs.Add("C_PARENT", ftString, 10);
            defs.Add("C_DISPLAY", ftString, 30);
            defs.Add("BU", ftString, 20);
            defs.Add("N_PRICE1", ftFloat, 0);
        }
        defs.Add("N_VAT", ftInteger);
        defs.Add("BCOLOR", ftString, 8);
        defs.Add("N_UPMARK", ftFloat);
        defs.Add("L_DELETED", ftBoolean);
        table.CreateTable();
        table.Open();
        for (const TGroupRow &row : rows) {
            table.Append();
            table.FieldByName("C_GR").SetAsString(row.Key);
            const QString key = row.Key;
            if (oldFormat) {
                const char *column = key.size() <= 2 ? "C_NAME1" : key.size() <= 4 ? "C_NAME2" : "C_NAME3";
                table.FieldByName(column).SetAsString(row.Name);
            } else {
                table.FieldByName("C_PARENT").SetAsString(row.Parent);
                table.FieldByName("C_DISPLAY").SetAsString(row.Name);
                table.FieldByName("BU").SetAsString(row.BU);
                table.FieldByName("N_PRICE1").SetAsFloat(2.5);
            }
            table.FieldByName("N_VAT").SetAsInteger(2);
            table.FieldByName("BCOLOR").SetAsString(row.BColor);
            table.FieldByName("N_UPMARK").SetAsFloat(1.23456);
            table.Post();
        }
        table.Close();
    }
    TGroupsList *Load()
    {
        CreateGroupList(Dir.path());
        return GroupsList();
    }
    void TearDown() override { DestroyGroupList(); }

    QTemporaryDir Dir;
};

TEST_F(GroupsListTest, NewFormatLoadsInBackgroundWithRootAndValues)
{
    MakeGroups(false, {{"1", "0", "Food", "FF0000", "3"}, {"2", "1", "Bread", "zz"}, {"3", "2", "Rolls"},
                       {"4", "abc", "Loose"}});
    TGroupsList *list = Load();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->Loaded());
    EXPECT_FALSE(list->OldFormat);
    EXPECT_TRUE(list->BUnitUsed);
    EXPECT_TRUE(list->PricesUsed);
    ASSERT_EQ(list->Count(), 5);
    TGroupData *root = list->SeekGroup(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Name(), "GROUPS");
    EXPECT_EQ(root->ParentID(), -1);
    TGroupData *food = list->SeekGroup(1);
    ASSERT_NE(food, nullptr);
    EXPECT_EQ(food->BColor, QColor(0xFF, 0, 0));
    EXPECT_EQ(food->binBU(), 3);
    EXPECT_EQ(food->n_Vat, 2);
    EXPECT_EQ(food->n_Upmark, Money::Parse(u"1.2346"));
    EXPECT_EQ(food->Prices[0], Money::Parse(u"2.5"));
    EXPECT_EQ(list->SeekGroup(2)->BColor, QColor(0xFF, 0xFF, 0xFF));   // unreadable colour: white
    EXPECT_EQ(list->SeekGroup(3)->BColor, QColor(0xFF, 0xFF, 0xFF));   // empty colour: white
    EXPECT_EQ(list->SeekGroup(4)->ParentID(), 0);                      // parent not a number: top level
}

TEST_F(GroupsListTest, OldFormatTakesParentAndNameFromTheKey)
{
    MakeGroups(true, {{"01", "", "Drinks"}, {"0102", "", "Beer"}, {"010203", "", "Lager"}});
    TGroupsList *list = Load();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->OldFormat);
    EXPECT_EQ(list->SeekGroup(1)->ParentID(), 0);
    EXPECT_EQ(list->SeekGroup(102)->ParentID(), 1);
    EXPECT_EQ(list->SeekGroup(10203)->ParentID(), 102);
    EXPECT_EQ(list->SeekGroup(10203)->KeyStr, "010203");
    EXPECT_EQ(list->FullPath(10203, " • "), "Drinks • Beer • Lager");
}

TEST_F(GroupsListTest, TreeWalks)
{
    MakeGroups(false, {{"1", "0", "A"}, {"2", "1", "B"}, {"3", "2", "C"}, {"4", "0", "D"},
                       {"5", "6", "Loop1"}, {"6", "5", "Loop2"}});
    TGroupsList *list = Load();
    ASSERT_NE(list, nullptr);
    for (int id : {1, 2, 3, 4, 5, 6}) {
        EXPECT_TRUE(list->Descent(id, id)) << id;
        EXPECT_FALSE(list->Descent(id, 0)) << id;
    }
    EXPECT_TRUE(list->Descent(3, 1));
    EXPECT_FALSE(list->Descent(1, 3));
    EXPECT_FALSE(list->Descent(99, 99));
    EXPECT_FALSE(list->Descent(5, 4));   // ends on the cycle
    EXPECT_EQ(list->FullPath(1, "/"), "A");
    EXPECT_EQ(list->FullPath(3, "/"), "A/B/C");
    EXPECT_EQ(list->FullPath(99, "/"), "");
    EXPECT_EQ(list->FullPath(5, "/"), "Loop2/Loop1");
    QList<TGroupData *> chain;
    ASSERT_TRUE(list->GetGroupList(3, chain));
    ASSERT_EQ(chain.size(), 3);
    EXPECT_EQ(chain.first()->ID(), 3);
    EXPECT_FALSE(list->GetGroupList(99, chain));
    EXPECT_EQ(list->GetBranch(list->SeekGroup(1), chain), 3);
    EXPECT_EQ(list->GetBranch(list->SeekGroup(0), chain), 5);   // the loop never reaches the root
    EXPECT_EQ(list->GetBranch(list->SeekGroup(5), chain), 2);
    EXPECT_EQ(list->GetBranch(nullptr, chain), 0);
}

TEST_F(GroupsListTest, MissingTableGivesAnEmptyLoadedList)
{
    QStringList boxes;
    MessageBoxes::SetHook([&boxes](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return 0;
    });
    TGroupsList *list = Load();   // no GROUPS.DBF: released, empty
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->Loaded());
    EXPECT_EQ(list->Count(), 0);
    DestroyGroupList();           // the loader has ended; its queued message is pending
    QCoreApplication::processEvents();
    MessageBoxes::SetHook({});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Groups could not be loaded")) << boxes[0].toStdString();
}

TEST(RoundMoneyTest, HalfAwayFromZeroWithoutOverflow)
{
    struct { double X; int Digits; double Expected; } cases[] = {
        {2.345, 2, 2.35}, {-2.345, 2, -2.35}, {1250, -2, 1300}, {2.344, 2, 2.34}, {0, 2, 0},
        {30000000.005, 2, 30000000.01}, {-21474836.475, 2, -21474836.48},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(RoundMoney(c.X, c.Digits), c.Expected) << c.X << " " << c.Digits;
}

} // namespace
