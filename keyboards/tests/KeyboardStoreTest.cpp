#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "keyboards/KeyboardStore.h"
#include "keyboards/tests/KbdTestSupport.h"
#include "keyboards/tests/KeyboardTableWriter.h"
#include "platform/db/DbfTableFile.h"
#include "platform/db/Session.h"
#include "platform/db/tests/DbTestUtil.h"
#include "testing/LogCapture.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QThread>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
    if (!file->TryLockTable())
        return 2;
    std::cout << "locked" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    file->UnlockTable();
    return 0;
}

namespace KeyExchangeKill {

// The two macro keys the kill test exchanges, on cells 3 and 4 of keyboard 1; key B's steps
// change between two lists as well.
const QList<int> StepsA{31, 32, 33};
const QList<QList<int>> StepsB{{41, 42}, {43}};

std::unique_ptr<TTRKeyDef> MacroKeyAt(int cell, const QString &caption, const QList<int> &values)
{
    auto key = Key(cell, atMacro);
    key->Caption = caption;
    for (int value : values)
        AddStep(*key, atProduct, value, caption);
    return key;
}

} // namespace KeyExchangeKill

// Child: exchanges the two macro keys of keyboard 1 in `args[0]` over and over, changing key B's
// steps every other time, until killed.
TALLRIC_TEST_HELPER(ExchangeMacroKeys)
{
    using namespace KeyExchangeKill;
    TKeyboardStore store(args[0]);
    TTRKeyboardList keyboards;
    TKbdGroupList groups;
    if (!store.LoadKeyboardList(keyboards, groups) || !keyboards.GetKeyboard(1))
        return 2;
    int cellA = 0;
    TTRKeyboardDef *keyboard = keyboards.GetKeyboard(1);
    for (int i = 0; i < keyboard->Count(); ++i)
        if (keyboard->Items(i)->Caption == QStringLiteral("A"))
            cellA = keyboard->Items(i)->ID;
    if (cellA != 3 && cellA != 4)
        return 3;
    std::cout << "exchanging" << std::endl;
    for (int round = 0;; ++round) {
        const int cellB = 7 - cellA;
        const auto b = MacroKeyAt(cellA, QStringLiteral("B"), StepsB[round % 2]);
        if (!store.DBExchangeKeys(1, *MacroKeyAt(cellB, QStringLiteral("A"), StepsA), *b, cellA))
            return 4;
        cellA = cellB;
        if (!store.DBChangeKey(1, *MacroKeyAt(7 - cellA, QStringLiteral("B"), StepsB[(round + 1) % 2])))
            return 5;
    }
}

class KeyboardStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        CreateKeyboardTables(Dir.path());
    }

    // The rows other programs see, read by an independent reader: the fields given, joined by "|",
    // deleted rows left out.
    QStringList Rows(const QString &table, const QString &fields) const { return KbdTest::DbfreadRows(Dir.filePath(table), fields); }

    QStringList KeyRows() const { return Rows(QStringLiteral("TOUCHKEY.DBF"), QStringLiteral("N_KEYBOARD,N_ID,N_CODE,N_VALUE,N_SCALEX,N_SCALEY,C_CAPTION")); }
    QStringList StepRows() const { return Rows(QStringLiteral("KEYMACRO.DBF"), QStringLiteral("N_KEYBOARD,N_KEY,N_ACTION,N_VALUE,C_PARAMS")); }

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
    AppendKeyboards(Dir.path(), {{1, QStringLiteral("Main"), 4, 0, 4, 4},
                                 {2, QStringLiteral("Drinks"), 9, 1, 4, 4, QStringLiteral("12")},
                                 {3, QStringLiteral("Self"), 0, 3, 2, 2}});
    std::vector<TKeyRow> keys(7);
    keys[0] = {1, 1, atProduct, 1001, QStringLiteral("Cola"), QStringLiteral("0000FF"), QString()};
    keys[1] = {1, 2, atProduct, 1002, QStringLiteral("Tea"), QStringLiteral("000000FF"), QStringLiteral("00FFFFFF")};
    keys[2] = {1, 3, atFunction, 5, QStringLiteral("Sys"), QStringLiteral("8000000F"), QStringLiteral("80000008")};
    keys[3] = {1, 4, atMacro, 0, QStringLiteral("Menu"), QStringLiteral("zz"), QStringLiteral("00000000")};
    keys[4] = {99, 1, atProduct, 1, QStringLiteral("Lost")};
    keys[5] = {2, 5, atFunction, 8, QStringLiteral("Fn")};
    keys[6] = {2, 6, atProduct, 1003, QStringLiteral("Water")};
    keys[6].Password = QStringLiteral("77");
    keys[6].Ascii = 65;
    AppendKeys(Dir.path(), keys);
    AppendSteps(Dir.path(), {{1, 4, atProduct, 1001, QStringLiteral("a")},
                             {2, 5, atProduct, 1, QString()},
                             {1, 4, atFixed, 13, QStringLiteral("b")}});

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
    EXPECT_EQ(main->GetKey(1)->FColor, KeyBlack);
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
    EXPECT_FALSE(TKeyboardStore(Dir.path()).LoadKeyboardList(keyboards, groups, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("KEYMACRO.DBF"))) << error.toStdString();
    EXPECT_EQ(keyboards.Count(), 0);
    EXPECT_EQ(groups.Count(), 0);

    QFile damaged(Dir.filePath(QStringLiteral("TOUCHKBD.DBF")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a table at all, not even close to one");
    damaged.close();
    EXPECT_FALSE(TKeyboardStore(Dir.path()).LoadKeyboardList(keyboards, groups, &error));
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
    ASSERT_TRUE(store.AddKeyToDB(2, *MacroKey(1, QStringLiteral("Auto"), {99})));   // the row alone
    EXPECT_EQ(KeyRows(), (QStringList{"1|1|2|1001|1|1|Cola", "1|2|8|0|1|1|Lunch", "2|1|8|0|1|1|Auto"}));
    EXPECT_EQ(StepRows(), (QStringList{"1|2|2|11|Lunch", "1|2|2|12|Lunch"}));
    EXPECT_EQ(Rows(QStringLiteral("TOUCHKEY.DBF"), QStringLiteral("C_BCOLOR,C_FCOLOR,C_USER_PWD")).first(),
              QStringLiteral("8000000F|00000000|9"));

    // Changes to and from a macro key.
    auto colaMacro = MacroKey(1, QStringLiteral("Cola+"), {21});
    ASSERT_TRUE(store.DBChangeKey(1, *colaMacro));
    auto tea = Key(2, atProduct, 1002);
    tea->Caption = QStringLiteral("Tea");
    ASSERT_TRUE(store.DBChangeKey(1, *tea));
    EXPECT_EQ(StepRows(), (QStringList{"1|1|2|21|Cola+"}));
    colaMacro->ScaleX = 2;
    ASSERT_TRUE(store.DBScaleKey(1, *colaMacro));
    EXPECT_EQ(KeyRows(), (QStringList{"1|1|8|0|2|1|Cola+", "1|2|2|1002|1|1|Tea", "2|1|8|0|1|1|Auto"}));

    // A move onto a cell without a row renumbers the row.
    tea->ID = 7;
    ASSERT_TRUE(store.DBMoveKey(1, *tea, 2));
    EXPECT_EQ(KeyRows().at(1), QStringLiteral("1|7|2|1002|1|1|Tea"));

    // Two macro keys exchange their cells, their steps with them.
    ASSERT_TRUE(store.DBAddKey(1, *MacroKey(3, QStringLiteral("A"), {31, 32})));
    ASSERT_TRUE(store.DBAddKey(1, *MacroKey(4, QStringLiteral("B"), {41})));
    auto movedA = MacroKey(4, QStringLiteral("A"), {31, 32});
    auto displacedB = MacroKey(3, QStringLiteral("B"), {41});
    ASSERT_TRUE(store.DBExchangeKeys(1, *movedA, *displacedB, 3));
    QStringList steps = StepRows();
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
    EXPECT_EQ(KeyRows().first(), QStringLiteral("1|1|0|0|1|1|"));
    EXPECT_EQ(Rows(QStringLiteral("TOUCHKEY.DBF"), QStringLiteral("C_BCOLOR,C_FCOLOR,C_USER_PWD,L_USETEXT")).first(),
              QStringLiteral("FFFFFF|000000||0"));
    EXPECT_FALSE(StepRows().join(u',').contains(QStringLiteral("Cola+")));
    EXPECT_FALSE(store.DBDeleteKey(1, 30));   // no such row: nothing written

    AppendKeyboards(Dir.path(), {{1, QStringLiteral("Main"), 0, 0, 4, 4}});
    TTRKeyboardList keyboards;
    TKbdGroupList groups;
    ASSERT_TRUE(store.LoadKeyboardList(keyboards, groups));
    TTRKeyDef *emptied = keyboards.GetKeyboard(1)->GetKey(1);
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
    EXPECT_EQ(store.AddKeyboardToDB(first), 1);
    EXPECT_EQ(first.ID, 1);

    // The highest ID, not the last row's.
    AppendKeyboards(Dir.path(), {{9, QStringLiteral("High")}, {4, QStringLiteral("Low")}});
    TTRKeyboardDef next;
    next.Name = QStringLiteral("Next");
    EXPECT_EQ(store.AddKeyboardToDB(next), 10);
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
    saved.Rows = 9;
    ASSERT_TRUE(store.SaveKeyboard(saved, false));
    EXPECT_EQ(Rows(QStringLiteral("TOUCHKBD.DBF"), QStringLiteral("ID,C_NAME,N_GROUP,N_ROWS")).last(), QStringLiteral("11|Renamed|2|3"));

    // With the table locked by another program nothing is written.
    QProcess child;
    child.start(TestSupport::TestBinary(), {QStringLiteral("--helper"), QStringLiteral("HoldKeyboardTableLock"),
                                            Dir.filePath(QStringLiteral("TOUCHKBD.DBF"))});
    QByteArray seen;
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen)) << child.readAllStandardError().constData();
    TSession session(QStringLiteral("KeyboardLockWait"));
    session.SetLockWaitMs(100);
    TKeyboardStore waiting(Dir.path(), &session);
    TTRKeyboardDef blocked;
    blocked.Name = QStringLiteral("Blocked");
    EXPECT_EQ(waiting.AddKeyboardToDB(blocked), -1);
    EXPECT_EQ(blocked.ID, 0);
    child.write("go\n");
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(Rows(QStringLiteral("TOUCHKBD.DBF"), QStringLiteral("ID")).size(), 5);
}

TEST_F(KeyboardStoreTest, GroupWrites)
{
    TKeyboardStore store(Dir.path());
    AppendGroups(Dir.path(), {{5, QStringLiteral("Bar"), 3}, {2, QStringLiteral("Kitchen"), QVariant()}});
    TKbdGroup common;
    common.SetName(QStringLiteral("COMMON"));
    EXPECT_FALSE(store.SaveGroup(common));
    TKbdGroup fresh;
    fresh.SetID(-1);
    fresh.SetName(QStringLiteral("Terrace"));
    ASSERT_TRUE(store.SaveGroup(fresh));
    EXPECT_EQ(fresh.ID(), 6);
    TKbdGroup kitchen;
    kitchen.SetID(2);
    kitchen.SetName(QStringLiteral("Hot kitchen"));
    ASSERT_TRUE(store.SaveGroup(kitchen));
    TKbdGroup restored;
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
    FreeValidities();
    KbdTest::CreateValidityTable(Dir.path(), QStringLiteral("KBDVALID.DBF"));
    Validities().DefaultBitsSize = 8;
    Validities().KeyboardValidity().Setup(3, Dir.path(), true);
    TQBits stations(8);
    stations.Reset(0);
    stations.SetBit(0, true);
    Validities().KeyboardValidity().SetRecordBits(1, stations);
    Validities().KeyboardValidity().SetRecordBits(2, stations);

    AppendKeyboards(Dir.path(), {{1, QStringLiteral("Base")}, {2, QStringLiteral("Child"), 0, 1}, {3, QStringLiteral("Other"), 0, 1}});
    AppendKeys(Dir.path(), {{1, 1, atMacro, 0, QStringLiteral("M")}, {2, 1, atProduct, 5}, {1, 2, atProduct, 6}});
    AppendSteps(Dir.path(), {{1, 1, atProduct, 7}, {2, 9, atProduct, 8}});
    TKeyboardStore store(Dir.path());
    ASSERT_TRUE(store.DBDeleteKeyboard(1));
    EXPECT_EQ(Rows(QStringLiteral("TOUCHKBD.DBF"), QStringLiteral("ID,N_PARENT")), (QStringList{"2|0", "3|0"}));
    EXPECT_EQ(KeyRows(), (QStringList{"2|1|2|5|1|1|"}));
    EXPECT_EQ(StepRows(), (QStringList{"2|9|2|8|"}));
    EXPECT_EQ(Rows(QStringLiteral("KBDVALID.DBF"), QStringLiteral("ID")), (QStringList{"2"}));
    // A keyboard given the ID again is valid as a new one is.
    EXPECT_TRUE(Validities().KeyboardValidity().GetRecordValid(1, 5));
    EXPECT_FALSE(Validities().KeyboardValidity().GetRecordValid(2, 5));
    FreeValidities();

    ASSERT_TRUE(QFile::remove(Dir.filePath(QStringLiteral("TOUCHKBD.DBF"))));
    EXPECT_FALSE(store.DBDeleteKeyboard(2));
    EXPECT_EQ(KeyRows().size(), 1);
}

// A writer killed at random moments while it exchanges two macro keys (and changes the steps of
// one) leaves, as an independent reader sees the tables, both keys on the two cells, each with
// its own steps, old or new, in order; when the kill falls between the writes of one change the
// steps about to be replaced or added may follow them, never take their place.
TEST_F(KeyboardStoreTest, KilledKeyExchangeLeavesBothKeysWithTheirSteps)
{
    using namespace KeyExchangeKill;
    const auto setUpKeys = [&] {
        for (const char *name : {"TOUCHKBD.DBF", "TOUCHKEY.DBF", "KEYMACRO.DBF", "KBDGROUP.DBF"})
            QFile::remove(Dir.filePath(QString::fromLatin1(name)));
        CreateKeyboardTables(Dir.path());
        AppendKeyboards(Dir.path(), {{1, QStringLiteral("Main"), 0, 0, 4, 4}});
        TKeyboardStore store(Dir.path());
        ASSERT_TRUE(store.DBAddKey(1, *MacroKeyAt(3, QStringLiteral("A"), StepsA)));
        ASSERT_TRUE(store.DBAddKey(1, *MacroKeyAt(4, QStringLiteral("B"), StepsB[0])));
    };
    setUpKeys();
    // Whole: each key on its own cell with exactly its steps. Superset: each key with its own
    // steps, further steps under a cell, or (between the two key rows' writes) both keys on one
    // cell. Broken: a key missing or doubled, or without its own steps.
    enum TState { Broken, Superset, Whole };
    const auto state = [&](QString &seen) {
        const QStringList keyRows = KeyRows();
        QMap<QString, QList<int>> cellsOf;   // caption -> cells of its rows
        for (const QString &row : keyRows) {
            const QStringList f = row.split(u'|');
            if (f[0] == u"1" && f[2] == u"8")
                cellsOf[f[6]] << f[1].toInt();
        }
        QMap<int, QList<int>> stepsAt;
        QStringList stepTexts;
        for (const QString &row : StepRows()) {
            const QStringList f = row.split(u'|');
            stepsAt[f[1].toInt()] << f[3].toInt();
            stepTexts << f[1] + u':' + f[3];
        }
        seen = QStringLiteral("keys [%1] steps [%2]").arg(keyRows.join(u' '), stepTexts.join(u' '));
        const auto holds = [](const QList<int> &all, const QList<int> &own) {
            for (qsizetype i = 0; i + own.size() <= all.size(); ++i)
                if (all.mid(i, own.size()) == own)
                    return true;
            return false;
        };
        if (cellsOf.value(QStringLiteral("A")).size() != 1 || cellsOf.value(QStringLiteral("B")).size() != 1)
            return Broken;
        const int cellA = cellsOf[QStringLiteral("A")].first(), cellB = cellsOf[QStringLiteral("B")].first();
        if (!QList<int>{3, 4}.contains(cellA) || !QList<int>{3, 4}.contains(cellB) || !holds(stepsAt.value(cellA), StepsA))
            return Broken;
        const QList<int> stepsB = stepsAt.value(cellB);
        if (!holds(stepsB, StepsB[0]) && !holds(stepsB, StepsB[1]))
            return Broken;
        const bool whole = cellA != cellB && stepsAt.value(cellA) == StepsA && (stepsB == StepsB[0] || stepsB == StepsB[1]);
        return whole ? Whole : Superset;
    };

    QRandomGenerator random(138);
    int kills = 0, supersets = 0;
    for (int run = 0; run < 24; ++run) {
        QProcess child;
        child.start(TestSupport::TestBinary(), {QStringLiteral("--helper"), QStringLiteral("ExchangeMacroKeys"), Dir.path()});
        QByteArray seen;
        ASSERT_TRUE(TestSupport::WaitForOutput(child, "exchanging", seen)) << child.readAllStandardError().constData();
        // The moment of the kill: anywhere in the first few dozen changes.
        QThread::usleep(random.bounded(200, 60000));
        ASSERT_EQ(child.state(), QProcess::Running) << "the writer stopped: " << child.readAllStandardError().constData();
        child.kill();
        ASSERT_TRUE(child.waitForFinished(30000));
        ++kills;
        QString tables;
        const TState after = state(tables);
        ASSERT_NE(after, Broken) << "after kill " << kills << ": " << tables.toStdString();
        if (after == Superset) {
            ++supersets;
            setUpKeys();
        }
    }
    EXPECT_GE(kills, 20);
    std::cout << kills << " kills, " << supersets << " between the writes of one change" << std::endl;
}
