/*
 * Tests how TKeyboardStore loads and writes keyboards, groups, keys and macro steps. The fixture
 * creates the tables in a temporary folder, tests append rows directly or write through the store,
 * and an independent reader turns the files into text rows to compare. A macro key has its row in
 * TOUCHKEY.DBF and its steps in KEYMACRO.DBF, matched by keyboard and cell, so many checks look at
 * both tables together. One test kills a write before each of its steps and recovers the folder.
 * Others lock a table from a child process or offer texts that are too long.
 */
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "keyboards/KeyboardStore.h"
#include "keyboards/tests/KbdTestSupport.h"
#include "keyboards/tests/KeyboardTableWriter.h"
#include "platform/db/DbfTableFile.h"
#include "platform/db/Session.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"
#include "testing/KillHarness.h"
#include "testing/LogCapture.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <string>

using namespace KbdTest;
using namespace KeyboardTableWriter;

// Child: holds the table lock of args[0] until told to let go.
TALLRIC_TEST_HELPER(HoldKeyboardTableLock)
{
    TTableOpenOptions options;
    auto file = TDbfTableFile::Open(args[0], options);
    // Leaves without printing, so the parent's wait for the word fails and the test does not go on
    // with an unlocked table.
    if (!file->TryLockTable())
        return 2;
    // Flushed at once, since the parent reads this through a pipe and goes on only when it
    // arrives.
    std::cout << "locked" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    file->UnlockTable();
    return 0;
}

class KeyboardStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test works
        // without its folder.
        ASSERT_TRUE(Dir.isValid());
        CreateKeyboardTables(Dir.path());
    }

    // The rows other programs see, read by an independent reader: the fields given, joined by "|",
    // deleted rows left out.
    QStringList Rows(const QString &table, const QString &fields) const { return KbdTest::DbfreadRows(Dir.filePath(table), fields); }

    // One key per row: "1|2|8|0|1|1|Lunch" is keyboard 1, cell 2, code 8 (a macro key), value 0,
    // size 1 by 1 and the caption.
    QStringList KeyRows() const { return Rows(QStringLiteral("TOUCHKEY.DBF"), QStringLiteral("N_KEYBOARD,N_ID,N_CODE,N_VALUE,N_SCALEX,N_SCALEY,C_CAPTION")); }
    // One step per row: "1|2|2|11|Lunch" belongs to cell 2 of keyboard 1 and is a product step
    // with value 11. The key and its steps are tied by the first two fields alone.
    QStringList StepRows() const { return Rows(QStringLiteral("KEYMACRO.DBF"), QStringLiteral("N_KEYBOARD,N_KEY,N_ACTION,N_VALUE,C_PARAMS")); }

    // Makes one product step per value, in the order given. Each step carries the caption as its
    // parameters, so a step found under the wrong cell still tells which key it came from.
    std::unique_ptr<TTRKeyDef> MacroKey(int id, const QString &caption, std::initializer_list<int> values)
    {
        auto key = Key(id, atMacro);
        key->Caption = caption;
        for (int value : values)
            AddStep(*key, atProduct, value, caption);
        return key;
    }

    QTemporaryDir Dir;
};

TEST_F(KeyboardStoreTest, LoadsFixtureTablesAndSkipsWhatCannotBeUsed)
{
    AppendGroups(Dir.path(), {{4, QStringLiteral("Bar"), 1}});
    // Each row but the first has a reference that cannot be used: Drinks names group 9, which does
    // not exist, and Self names itself as parent.
    AppendKeyboards(Dir.path(), {{1, QStringLiteral("Main"), 4, 0, 4, 4},
                                 {2, QStringLiteral("Drinks"), 9, 1, 4, 4, QStringLiteral("12")},
                                 {3, QStringLiteral("Self"), 0, 3, 2, 2}});
    std::vector<TKeyRow> keys(7);
    // The two texts are background and foreground colour. The first four keys cover six digits,
    // eight digits, an empty text, system colours and a text that is no number.
    keys[0] = {1, 1, atProduct, 1001, QStringLiteral("Cola"), QStringLiteral("0000FF"), QString()};
    keys[1] = {1, 2, atProduct, 1002, QStringLiteral("Tea"), QStringLiteral("000000FF"), QStringLiteral("00FFFFFF")};
    keys[2] = {1, 3, atFunction, 5, QStringLiteral("Sys"), QStringLiteral("8000000F"), QStringLiteral("80000008")};
    keys[3] = {1, 4, atMacro, 0, QStringLiteral("Menu"), QStringLiteral("zz"), QStringLiteral("00000000")};
    // There is no keyboard 99, so this key has nowhere to go. It is logged and skipped, and the
    // load still succeeds.
    keys[4] = {99, 1, atProduct, 1, QStringLiteral("Lost")};
    keys[5] = {2, 5, atFunction, 8, QStringLiteral("Fn")};
    keys[6] = {2, 6, atProduct, 1003, QStringLiteral("Water")};
    keys[6].Password = QStringLiteral("77");
    keys[6].Ascii = 65;
    AppendKeys(Dir.path(), keys);
    // The middle step names a function key, which takes no steps. It stands between the two steps
    // of the macro key, so dropping it must not disturb their order.
    AppendSteps(Dir.path(), {{1, 4, atProduct, 1001, QStringLiteral("a")},
                             {2, 5, atProduct, 1, QString()},
                             {1, 4, atFixed, 13, QStringLiteral("b")}});

    // Has to exist before the load, whose messages it collects.
    TestSupport::LogCapture log;
    TTRKeyboardList keyboards;
    TKbdGroupList groups;
    QString error;
    ASSERT_TRUE(TKeyboardStore(Dir.path()).LoadKeyboardList(keyboards, groups, &error)) << error.toStdString();
    ASSERT_EQ(groups.Count(), 2);
    ASSERT_EQ(keyboards.Count(), 3);
    TTRKeyboardDef *main = keyboards.GetKeyboard(1);
    TTRKeyboardDef *drinks = keyboards.GetKeyboard(2);
    TTRKeyboardDef *self = keyboards.GetKeyboard(3);
    EXPECT_EQ(main->GroupName, QStringLiteral("Bar"));
    EXPECT_EQ(drinks->GroupID, 0);   // its group is gone: the common group
    EXPECT_EQ(drinks->Template, main);
    EXPECT_EQ(drinks->ProductGroup, QStringLiteral("12"));
    EXPECT_EQ(self->Template, nullptr);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Invalid keyboard (ID = 3) definition: parent = 3")));

    ASSERT_EQ(main->Count(), 4);
    EXPECT_EQ(main->GetKey(1)->BColor, 0xFFu);
    // An empty colour text gives the default, black for the text. The unreadable "zz" below falls
    // back to white for the background and is logged.
    EXPECT_EQ(main->GetKey(1)->FColor, KeyBlack);
    // "0000FF" and "000000FF" are the same colour, so both lengths are accepted.
    EXPECT_EQ(main->GetKey(2)->BColor, main->GetKey(1)->BColor);
    EXPECT_EQ(main->GetKey(2)->FColor, 0xFFFFFFu);
    EXPECT_EQ(main->GetKey(3)->BColor, 0x8000000Fu);
    EXPECT_EQ(main->GetKey(4)->BColor, KeyWhite);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("\"zz\"")));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("keyboard 99")));
    ASSERT_TRUE(main->GetKey(4)->HasMacroList());
    ASSERT_EQ(main->GetKey(4)->Macros()->size(), 2u);
    EXPECT_EQ((*main->GetKey(4)->Macros())[1]->Params, QStringLiteral("b"));
    EXPECT_FALSE(drinks->GetKey(5)->HasMacroList());
    EXPECT_TRUE(log.Text().contains(QStringLiteral("key 5 of keyboard 2, which is no macro key")));
    EXPECT_EQ(drinks->GetKey(6)->UserPassword, QStringLiteral("77"));
    EXPECT_EQ(drinks->GetKey(6)->AsciiCode, 65);
    // No key of Drinks itself has product 1002. It is found on Main, the keyboard's template.
    EXPECT_TRUE(drinks->HasProduct(1002));
}

TEST_F(KeyboardStoreTest, MissingOrDamagedTableLeavesTheModelEmpty)
{
    AppendKeyboards(Dir.path(), {{1, QStringLiteral("Main")}});
    AppendKeys(Dir.path(), {{1, 1, atProduct, 1}});
    TTRKeyboardList keyboards;
    TKbdGroupList groups;
    QString error;
    // Without the group table the keyboards load into no group.
    ASSERT_TRUE(QFile::remove(Dir.filePath(QStringLiteral("KBDGROUP.DBF"))));
    ASSERT_TRUE(TKeyboardStore(Dir.path()).LoadKeyboardList(keyboards, groups, &error)) << error.toStdString();
    EXPECT_EQ(groups.Count(), 0);
    ASSERT_EQ(keyboards.Count(), 1);
    EXPECT_EQ(keyboards.Items(0)->Count(), 1);
    ASSERT_TRUE(QFile::remove(Dir.filePath(QStringLiteral("KEYMACRO.DBF"))));
    // The lists still hold the keyboard of the load before. They have to come out empty, so that a
    // failed load does not leave old data looking current.
    EXPECT_FALSE(TKeyboardStore(Dir.path()).LoadKeyboardList(keyboards, groups, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("KEYMACRO.DBF"))) << error.toStdString();
    EXPECT_EQ(keyboards.Count(), 0);
    EXPECT_EQ(groups.Count(), 0);

    QFile damaged(Dir.filePath(QStringLiteral("TOUCHKBD.DBF")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a table at all, not even close to one");
    damaged.close();
    EXPECT_FALSE(TKeyboardStore(Dir.path()).LoadKeyboardList(keyboards, groups, &error));
    // The step table is still missing at this point, and yet the keyboard table is the one named
    // in the error.
    EXPECT_TRUE(error.contains(QStringLiteral("TOUCHKBD.DBF"))) << error.toStdString();
    EXPECT_EQ(keyboards.Count(), 0);
}

TEST_F(KeyboardStoreTest, KeyWritesReadBackByAnotherReader)
{
    TKeyboardStore store(Dir.path());
    auto cola = Key(1, atProduct, 1001);
    cola->Caption = QStringLiteral("Cola");
    cola->BColor = 0x8000000F;
    cola->UserPassword = QStringLiteral("9");
    ASSERT_TRUE(store.DBAddKey(1, *cola));
    auto lunch = MacroKey(2, QStringLiteral("Lunch"), {11, 12});
    ASSERT_TRUE(store.DBAddKey(1, *lunch));
    // DBAddKey writes a macro key with its steps. This call leaves them out, so value 99 must not
    // turn up among the step rows.
    ASSERT_TRUE(store.AddKeyToDB(2, *MacroKey(1, QStringLiteral("Auto"), {99})));   // the row alone
    EXPECT_EQ(KeyRows(), (QStringList{"1|1|2|1001|1|1|Cola", "1|2|8|0|1|1|Lunch", "2|1|8|0|1|1|Auto"}));
    EXPECT_EQ(StepRows(), (QStringList{"1|2|2|11|Lunch", "1|2|2|12|Lunch"}));
    EXPECT_EQ(Rows(QStringLiteral("TOUCHKEY.DBF"), QStringLiteral("C_BCOLOR,C_FCOLOR,C_USER_PWD")).first(),
              QStringLiteral("8000000F|00000000|9"));

    // Changes to and from a macro key.
    auto colaMacro = MacroKey(1, QStringLiteral("Cola+"), {21});
    // The new definition replaces the old one completely: steps appear when a product key becomes
    // a macro key and vanish in the opposite case.
    ASSERT_TRUE(store.DBChangeKey(1, *colaMacro));
    auto tea = Key(2, atProduct, 1002);
    tea->Caption = QStringLiteral("Tea");
    ASSERT_TRUE(store.DBChangeKey(1, *tea));
    EXPECT_EQ(StepRows(), (QStringList{"1|1|2|21|Cola+"}));
    // Only the size is different here, and the step of the key has to survive the scaling.
    colaMacro->ScaleX = 2;
    ASSERT_TRUE(store.DBScaleKey(1, *colaMacro));
    EXPECT_EQ(KeyRows(), (QStringList{"1|1|8|0|2|1|Cola+", "1|2|2|1002|1|1|Tea", "2|1|8|0|1|1|Auto"}));

    // A move onto a cell without a row renumbers the row.
    tea->ID = 7;
    // The key already carries its new cell, 7, and the last argument is the cell it comes from.
    // The row is found by the old number and then gets the new one.
    ASSERT_TRUE(store.DBMoveKey(1, *tea, 2));
    EXPECT_EQ(KeyRows().at(1), QStringLiteral("1|7|2|1002|1|1|Tea"));

    // Two macro keys exchange their cells, their steps with them.
    ASSERT_TRUE(store.DBAddKey(1, *MacroKey(3, QStringLiteral("A"), {31, 32})));
    ASSERT_TRUE(store.DBAddKey(1, *MacroKey(4, QStringLiteral("B"), {41})));
    auto movedA = MacroKey(4, QStringLiteral("A"), {31, 32});
    auto displacedB = MacroKey(3, QStringLiteral("B"), {41});
    // Both keys are passed with their new cells, A with 4 and B with 3. The 3 at the end is the
    // cell A comes from.
    ASSERT_TRUE(store.DBExchangeKeys(1, *movedA, *displacedB, 3));
    QStringList steps = StepRows();
    // Sorted because this check is about which steps belong to which cell, not about where their
    // rows lie in the file.
    steps.sort();
    EXPECT_EQ(steps, (QStringList{"1|1|2|21|Cola+", "1|3|2|41|B", "1|4|2|31|A", "1|4|2|32|A"}));
    EXPECT_EQ(KeyRows().mid(3), (QStringList{"1|4|8|0|1|1|A", "1|3|8|0|1|1|B"}));   // each key keeps its row

    // A macro key moved onto an emptied cell leaves no step behind.
    ASSERT_TRUE(store.DBDeleteKey(1, 7));
    movedA->ID = 7;
    ASSERT_TRUE(store.DBMoveKey(1, *movedA, 4));
    steps = StepRows();
    steps.sort();
    EXPECT_EQ(steps, (QStringList{"1|1|2|21|Cola+", "1|3|2|41|B", "1|7|2|31|A", "1|7|2|32|A"}));

    // Deleting keeps the row, emptied, and drops the steps.
    ASSERT_TRUE(store.DBDeleteKey(1, 1));
    // An emptied row has code 0, value 0, size 1 by 1 and no caption. The colours go back to white
    // and black and the password is cleared.
    EXPECT_EQ(KeyRows().first(), QStringLiteral("1|1|0|0|1|1|"));
    EXPECT_EQ(Rows(QStringLiteral("TOUCHKEY.DBF"), QStringLiteral("C_BCOLOR,C_FCOLOR,C_USER_PWD,L_USETEXT")).first(),
              QStringLiteral("FFFFFF|000000||0"));
    EXPECT_FALSE(StepRows().join(u',').contains(QStringLiteral("Cola+")));
    EXPECT_FALSE(store.DBDeleteKey(1, 30));   // no such row: nothing written

    // The key rows were written without any keyboard row. Loading attaches keys only to keyboards
    // it knows, so keyboard 1 is added now.
    AppendKeyboards(Dir.path(), {{1, QStringLiteral("Main"), 0, 0, 4, 4}});
    TTRKeyboardList keyboards;
    TKbdGroupList groups;
    ASSERT_TRUE(store.LoadKeyboardList(keyboards, groups));
    TTRKeyDef *emptied = keyboards.GetKeyboard(1)->GetKey(1);
    // An emptied cell loads as a key with code 0 and not as a missing one.
    ASSERT_NE(emptied, nullptr);
    EXPECT_EQ(emptied->Code, 0);
    EXPECT_EQ(emptied->BColor, KeyWhite);
    EXPECT_EQ(keyboards.GetKeyboard(1)->GetKey(7)->Macros()->size(), 2u);
}

TEST_F(KeyboardStoreTest, NewKeyboardIDs)
{
    TKeyboardStore store(Dir.path());
    TTRKeyboardDef first;
    first.Name = QStringLiteral("First");
    first.Rows = 5;
    first.Cols = 6;
    first.TemplateID = 3;
    first.ProductGroup = QStringLiteral("12");
    // The ID comes back as the result and is also set in the object. In an empty table the
    // numbering begins at 1.
    EXPECT_EQ(store.AddKeyboardToDB(first), 1);
    EXPECT_EQ(first.ID, 1);

    // The highest ID, not the last row's.
    AppendKeyboards(Dir.path(), {{9, QStringLiteral("High")}, {4, QStringLiteral("Low")}});
    TTRKeyboardDef next;
    next.Name = QStringLiteral("Next");
    // The last row has ID 4 and the highest is 9, so the next is 10. Counting on from the last row
    // would give 5, and later run into the 9.
    EXPECT_EQ(store.AddKeyboardToDB(next), 10);
    // The parent 3 of the first keyboard is stored as given, although no such keyboard exists.
    // Rows come back in file order, not sorted by ID.
    EXPECT_EQ(Rows(QStringLiteral("TOUCHKBD.DBF"), QStringLiteral("ID,C_NAME,N_PARENT,N_ROWS,N_COLUMNS,C_GROUP")),
              (QStringList{"1|First|3|5|6|12", "9|High|0|6|8|", "4|Low|0|6|8|", "10|Next|0|0|0|"}));

    // Saving: a new keyboard gets the next ID, a known one is edited, names and group only.
    TTRKeyboardDef saved;
    saved.Name = QStringLiteral("Saved");
    saved.Rows = 3;
    saved.Cols = 3;
    ASSERT_TRUE(store.SaveKeyboard(saved, true));
    EXPECT_EQ(saved.ID, 11);
    saved.Name = QStringLiteral("Renamed");
    saved.GroupID = 2;
    // Changed only to show that it is not written: an edit leaves the size alone, so the row still
    // says 3.
    saved.Rows = 9;
    ASSERT_TRUE(store.SaveKeyboard(saved, false));
    EXPECT_EQ(Rows(QStringLiteral("TOUCHKBD.DBF"), QStringLiteral("ID,C_NAME,N_GROUP,N_ROWS")).last(), QStringLiteral("11|Renamed|2|3"));

    // With the table locked by another program nothing is written.
    QProcess child;
    child.start(TestSupport::TestBinary(), {QStringLiteral("--helper"), QStringLiteral("HoldKeyboardTableLock"),
                                            Dir.filePath(QStringLiteral("TOUCHKBD.DBF"))});
    QByteArray seen;
    // The lock has to be held for certain before the store tries to write, so the child's word is
    // awaited.
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen)) << child.readAllStandardError().constData();
    // A session of its own gives this store a short wait and leaves the default session's setting
    // untouched.
    TSession session(QStringLiteral("KeyboardLockWait"));
    session.SetLockWaitMs(100);
    TKeyboardStore waiting(Dir.path(), &session);
    TTRKeyboardDef blocked;
    blocked.Name = QStringLiteral("Blocked");
    // The failure is reported as -1, and the object keeps ID 0 and so does not claim a number it
    // never got.
    EXPECT_EQ(waiting.AddKeyboardToDB(blocked), -1);
    EXPECT_EQ(blocked.ID, 0);
    child.write("go\n");
    ASSERT_TRUE(child.waitForFinished(30000));
    // The keyboards 1, 9, 4, 10 and 11. The blocked one left no row.
    EXPECT_EQ(Rows(QStringLiteral("TOUCHKBD.DBF"), QStringLiteral("ID")).size(), 5);
}

TEST_F(KeyboardStoreTest, GroupWrites)
{
    TKeyboardStore store(Dir.path());
    AppendGroups(Dir.path(), {{5, QStringLiteral("Bar"), 3}, {2, QStringLiteral("Kitchen"), QVariant()}});
    // No ID is set, which makes this the common group. It has no row of its own and saving it is
    // refused.
    TKbdGroup common;
    common.SetName(QStringLiteral("COMMON"));
    EXPECT_FALSE(store.SaveGroup(common));
    TKbdGroup fresh;
    // An ID of -1 asks for a new one. The highest present is 5, so the group becomes 6 and the
    // object learns its number.
    fresh.SetID(-1);
    fresh.SetName(QStringLiteral("Terrace"));
    ASSERT_TRUE(store.SaveGroup(fresh));
    EXPECT_EQ(fresh.ID(), 6);
    TKbdGroup kitchen;
    // The ID is in the table, so its row is edited in place. The type, empty until now, reads 0
    // afterwards.
    kitchen.SetID(2);
    kitchen.SetName(QStringLiteral("Hot kitchen"));
    ASSERT_TRUE(store.SaveGroup(kitchen));
    TKbdGroup restored;
    // An ID that is set but not in the table is kept: the group is added as 8 and does not get the
    // next free number, 7.
    restored.SetID(8);
    restored.SetName(QStringLiteral("Restored"));
    restored.GroupType = 1;
    ASSERT_TRUE(store.SaveGroup(restored));
    ASSERT_TRUE(store.DBDeleteGroup(5));
    EXPECT_EQ(Rows(QStringLiteral("KBDGROUP.DBF"), QStringLiteral("N_ID,C_NAME,N_GRPTYPE")),
              (QStringList{"2|Hot kitchen|0", "6|Terrace|0", "8|Restored|1"}));
}

TEST_F(KeyboardStoreTest, DeletingAKeyboardLeavesNothingOfIt)
{
    // The validities are global to the program. They are dropped here and again further down, so
    // that no state passes between tests.
    FreeValidities();
    KbdTest::CreateValidityTable(Dir.path(), QStringLiteral("KBDVALID.DBF"));
    // Set before the validity table is set up, and matching the eight bits of `stations`.
    Validities().DefaultBitsSize = 8;
    Validities().KeyboardValidity().Setup(3, Dir.path(), true);
    TQBits stations(8);
    stations.Reset(0);
    stations.SetBit(0, true);
    // Keyboards 1 and 2 get the same bits, station 0 only. Any difference between them later can
    // therefore come only from the deletion.
    Validities().KeyboardValidity().SetRecordBits(1, stations);
    Validities().KeyboardValidity().SetRecordBits(2, stations);

    AppendKeyboards(Dir.path(), {{1, QStringLiteral("Base")}, {2, QStringLiteral("Child"), 0, 1}, {3, QStringLiteral("Other"), 0, 1}});
    // Keyboard 2 has a key in cell 1 as well. Deleting by cell without the keyboard number would
    // take it along.
    AppendKeys(Dir.path(), {{1, 1, atMacro, 0, QStringLiteral("M")}, {2, 1, atProduct, 5}, {1, 2, atProduct, 6}});
    AppendSteps(Dir.path(), {{1, 1, atProduct, 7}, {2, 9, atProduct, 8}});
    TKeyboardStore store(Dir.path());
    ASSERT_TRUE(store.DBDeleteKeyboard(1));
    // Keyboards that used the deleted one as their template stay, with their parent set back to 0.
    EXPECT_EQ(Rows(QStringLiteral("TOUCHKBD.DBF"), QStringLiteral("ID,N_PARENT")), (QStringList{"2|0", "3|0"}));
    EXPECT_EQ(KeyRows(), (QStringList{"2|1|2|5|1|1|"}));
    EXPECT_EQ(StepRows(), (QStringList{"2|9|2|8|"}));
    EXPECT_EQ(Rows(QStringLiteral("KBDVALID.DBF"), QStringLiteral("ID")), (QStringList{"2"}));
    // A keyboard given the ID again is valid as a new one is.
    EXPECT_TRUE(Validities().KeyboardValidity().GetRecordValid(1, 5));
    // Station 5 is not among the bits stored for either keyboard. Keyboard 2 still has its record
    // and is refused, while keyboard 1 has none and passes.
    EXPECT_FALSE(Validities().KeyboardValidity().GetRecordValid(2, 5));
    FreeValidities();

    ASSERT_TRUE(QFile::remove(Dir.filePath(QStringLiteral("TOUCHKBD.DBF"))));
    // Without the keyboard table the deletion fails as a whole, and the key row of keyboard 2 is
    // still there.
    EXPECT_FALSE(store.DBDeleteKeyboard(2));
    EXPECT_EQ(KeyRows().size(), 1);
}

// The keys of a keyboard folder as the tills read them: "keyboard:caption@cell", with the steps
// under the cell of a macro key in their order, and any step under no macro key named apart.
QString KeysAsTillsSee(const KillHarness::TSnapshot &tables)
{
    // Collected before the keys are read, so that each macro key can claim the steps of its own
    // cell.
    QMap<QString, QStringList> stepsAt;   // "keyboard:cell" -> step values in row order
    for (const QString &row : tables.value(QStringLiteral("KEYMACRO.DBF"))) {
        const QStringList f = row.split(u'|');   // N_KEYBOARD|N_KEY|N_ACTION|N_VALUE|C_PARAMS
        stepsAt[f[0] + u':' + f[1]] << f[3];
    }
    QStringList keys;
    for (const QString &row : tables.value(QStringLiteral("TOUCHKEY.DBF"))) {
        const QStringList f = row.split(u'|');   // N_KEYBOARD|N_ID|N_SCALEX|N_SCALEY|N_CODE|N_VALUE|C_BCOLOR|C_FCOLOR|C_CAPTION...
        const QString cell = f[0] + u':' + f[1];
        QString key = f[0] + u':' + f[8] + u'@' + f[1];
        // take() removes the steps it returns. What is left in the map afterwards belongs to no
        // macro key, and a second macro key on the same cell would show empty brackets.
        if (f[4].toInt() == atMacro)
            key += u'[' + stepsAt.take(cell).join(u' ') + u']';
        keys << key;
    }
    for (auto it = stepsAt.cbegin(); it != stepsAt.cend(); ++it)
        keys << QStringLiteral("stray %1[%2]").arg(it.key(), it.value().join(u' '));
    return keys.join(u' ');
}

// A write of keys ended at every single write in turn leaves, after the next open, every table
// as it was or as it became: both keys of an exchange on their two cells, each with exactly its
// own steps, old or new; never a key doubled, missing or running another key's steps.
TEST_F(KeyboardStoreTest, KilledKeyExchangeLeavesBothKeysWithTheirSteps)
{
    // Keyboard deletion also deals with the validities, so none set up by an earlier test may be
    // left.
    FreeValidities();
    AppendKeyboards(Dir.path(), {{1, QStringLiteral("Main"), 0, 0, 4, 4}, {2, QStringLiteral("Bar"), 0, 0, 4, 4}});
    {
        // The block ends the store before the harness uses its folder as the starting state.
        TKeyboardStore store(Dir.path());
        ASSERT_TRUE(store.DBAddKey(1, *MacroKey(3, QStringLiteral("A"), {31, 32, 33})));
        ASSERT_TRUE(store.DBAddKey(1, *MacroKey(4, QStringLiteral("B"), {41, 42})));
        ASSERT_TRUE(store.DBAddKey(2, *MacroKey(3, QStringLiteral("C"), {51})));   // the same cell on another keyboard
        ASSERT_TRUE(store.DBAddKey(1, *Key(5, atProduct, 7)));
        ASSERT_TRUE(store.DBDeleteKey(1, 5));                                       // an emptied cell keeps its row
    }
    // Keys appear in row order. The last entry is the emptied cell 5: no caption, and no brackets
    // because it is no longer a macro key.
    const QString before = QStringLiteral("1:A@3[31 32 33] 1:B@4[41 42] 2:C@3[51] 1:@5");
    struct TCase {
        const char *name;
        std::function<bool(TKeyboardStore &)> write;
        const char *after;
    };
    const TCase cases[] = {
        {"exchange", [&](TKeyboardStore &store) {
             return store.DBExchangeKeys(1, *MacroKey(4, QStringLiteral("A"), {31, 32, 33}), *MacroKey(3, QStringLiteral("B"), {41, 42}), 3);
         }, "1:A@4[31 32 33] 1:B@3[41 42] 2:C@3[51] 1:@5"},
        {"new steps", [&](TKeyboardStore &store) { return store.DBChangeKey(1, *MacroKey(4, QStringLiteral("B"), {43})); },
         "1:A@3[31 32 33] 1:B@4[43] 2:C@3[51] 1:@5"},
        {"move onto an emptied cell", [&](TKeyboardStore &store) {
             // Cell 5 already has a row, so A is written into that one and the row of cell 3 stays
             // behind empty. That is why A is now listed last.
             return store.DBMoveKey(1, *MacroKey(5, QStringLiteral("A"), {31, 32, 33}), 3);
         }, "1:@3 1:B@4[41 42] 2:C@3[51] 1:A@5[31 32 33]"},
        {"keyboard deleted", [&](TKeyboardStore &store) { return store.DBDeleteKeyboard(1); }, "2:C@3[51]"},
    };
    QTemporaryDir work;
    // The untouched folder comes first, so the snapshot at position i belongs to killed[i - 1].
    QStringList folders{Dir.path()};
    std::vector<std::pair<const TCase *, qint64>> killed;   // the case and write of each folder after the first
    for (const TCase &c : cases) {
        const auto runs = KillHarness::AtEveryWrite(Dir.path(), QDir(work.path()).filePath(QString::fromLatin1(c.name)), [&](const QString &folder) {
            TKeyboardStore store(folder);
            // A false result becomes an exception, so a case that wrote nothing cannot pass for a
            // finished one.
            if (!c.write(store))
                throw Exception(QStringLiteral("the write found nothing to write"));
        });
        ASSERT_GE(runs.size(), 3u) << c.name;
        // The last run of each case is the one that was not killed, marked by 0. It provides the
        // new state that the others are compared with.
        ASSERT_EQ(runs.back().KilledBefore, 0) << c.name;
        for (const auto &run : runs) {
            TableChanges::RecoverFolder(run.Folder);   // the next open
            // Recovery has to clear away the record of the change as well, or the folder would
            // still count as having one unfinished.
            EXPECT_FALSE(QFileInfo::exists(TableChanges::RecordFolder(run.Folder))) << c.name << " " << run.KilledBefore;
            folders << run.Folder;
            killed.emplace_back(&c, run.KilledBefore);
        }
    }
    const auto seen = KillHarness::ReadTables(folders);
    ASSERT_EQ(KeysAsTillsSee(seen.front()), before);
    QMap<QString, KillHarness::TSnapshot> finished;
    // A pass of its own, because the finished run stands after the killed runs of its case and is
    // needed to judge them.
    for (size_t i = 1; i < seen.size(); ++i)
        if (killed[i - 1].second == 0)
            finished.insert(QString::fromLatin1(killed[i - 1].first->name), seen[i]);
    QMap<QString, int> old, made;
    for (size_t i = 1; i < seen.size(); ++i) {
        const TCase &c = *killed[i - 1].first;
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(KeysAsTillsSee(finished.value(name)), QString::fromLatin1(c.after)) << c.name;
        // Compares whole snapshots, not only the short text, so a changed colour or size in a
        // half-written state would be noticed too.
        if (seen[i] == seen.front())
            ++old[name];
        else if (seen[i] == finished.value(name))
            ++made[name];
        else
            ADD_FAILURE() << c.name << ", killed before write " << killed[i - 1].second << ": " << KeysAsTillsSee(seen[i]).toStdString()
                          << "\n" << KillHarness::Describe(seen[i]).toStdString();
    }
    for (const TCase &c : cases) {
        // Both outcomes have to occur. The finished run alone already counts once as new, so more
        // than one is needed to show that some kill was completed by recovery.
        EXPECT_GT(old.value(QString::fromLatin1(c.name)), 0) << c.name;
        EXPECT_GT(made.value(QString::fromLatin1(c.name)), 1) << c.name << ": no kill fell after the change began";
    }
}

// A key text or step parameter longer than its field (a key pasted from a wider table, a caption
// made from a long product name) is refused whole with the field named, a password without
// repeating it; neither table changes. The widths the editor's boxes take are the table's own.
TEST_F(KeyboardStoreTest, TextsLongerThanTheirFieldsAreRefusedAndNothingIsWritten)
{
    TKeyboardStore store(Dir.path());
    auto cola = Key(1, atProduct, 1001);
    cola->Caption = QStringLiteral("Cola");
    ASSERT_TRUE(store.DBAddKey(1, *cola));
    ASSERT_TRUE(store.DBAddKey(1, *MacroKey(2, QStringLiteral("Lunch"), {11})));
    const TKeyTextWidths widths = store.KeyTextWidths();
    EXPECT_EQ(std::tuple(widths.Caption, widths.Params, widths.Password, widths.StepParams), std::tuple(40, 80, 20, 80));

    const auto bytes = [this] { return TableBytes(Dir.path(), {"TOUCHKEY.DBF", "KEYMACRO.DBF"}); };
    const QByteArray before = bytes();
    // One character more than the password field holds. The other cases exceed their fields by one
    // as well: 41 for 40 and 81 for 80.
    const QString secret = QString(21, QLatin1Char('7'));
    struct Case {
        const char *name;
        std::function<bool()> write;
        const char *refusal;
    };
    const Case cases[] = {
        {"caption", [&] { auto key = Key(1, atProduct, 1001); key->Caption = QString(41, u'c'); return store.DBChangeKey(1, *key); },
         "C_CAPTION holds at most 40 characters; \"ccc"},
        {"parameters", [&] { auto key = Key(1, atProduct, 1001); key->Params = QString(81, u'p'); return store.DBChangeKey(1, *key); },
         "C_PARAMS holds at most 80 characters; \"ppp"},
        {"password", [&] { auto key = Key(1, atProduct, 1001); key->UserPassword = secret; return store.DBChangeKey(1, *key); },
         "C_USER_PWD holds at most 20 characters; the text given has 21."},
        {"new key's caption", [&] { auto key = Key(3, atProduct, 1002); key->Caption = QString(41, u'n'); return store.DBAddKey(1, *key); },
         "C_CAPTION holds at most 40 characters; \"nnn"},
        {"step parameters", [&] {
             auto key = MacroKey(2, QStringLiteral("Lunch"), {11, 12});
             // Only the second step is too long. The first would fit, so writing step by step
             // would leave a changed table behind.
             key->GetMacrosList()[1]->Params = QString(81, u's');
             return store.DBChangeKey(1, *key);
         }, "C_PARAMS holds at most 80 characters; \"sss"},
    };
    for (const Case &c : cases) {
        try {
            // The result is not looked at: a text that is too long is refused by an exception, and
            // coming back at all counts as a failure.
            c.write();
            ADD_FAILURE() << c.name << ": written";
        } catch (const Exception &error) {
            // Only the beginning is compared. For ordinary texts the message goes on with the
            // start of the text, while for a password it gives just the length.
            EXPECT_TRUE(error.Message().startsWith(QString::fromLatin1(c.refusal))) << c.name << ": " << error.what();
            EXPECT_FALSE(error.Message().contains(secret)) << c.name;
        }
        // Both tables are compared byte for byte after each case, so a key row written before its
        // steps were refused would show up.
        EXPECT_EQ(bytes(), before) << c.name;
    }
}
