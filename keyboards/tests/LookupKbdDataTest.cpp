/*
 * Tests the keyboard selector dialog and the choice window lists against small tables in a
 * temporary folder. The fixture writes groups and keyboards there and opens the database DRAVIK on
 * it, which is how the lookups, called without a folder, reach the tables. LookupKbdData keeps
 * what it has read between calls, so the teardown frees it to keep one test's data out of the
 * next. The dialog cases queue an action for when the dialog is shown and then compare the value
 * it returns.
 */
#include "keyboards/KeyboardStore.h"
#include "keyboards/LookupKbdData.h"
#include "keyboards/ThKbdSelect.h"
#include "keyboards/tests/ChoiTableWriter.h"
#include "keyboards/tests/KbdTestSupport.h"
#include "keyboards/tests/KeyboardTableWriter.h"
#include "platform/db/Session.h"
#include "testing/LogCapture.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace LookupKbdTesting {

// Keyboard groups 2 "Bar" and 7 (no name); keyboards "Zeta" and "Alpha" of the common group, a
// nameless one (5), "Beer" of the Bar and "Lost" of a group that is not in the table. The
// database DRAVIK is the folder.
class LookupKbdDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        using namespace KeyboardTableWriter;
        // The writer takes the folder itself, so the tables can be made before the database is
        // opened.
        CreateKeyboardTables(Path());
        AppendGroups(Path(), {{2, QStringLiteral("Bar"), 0}, {7, QString(), 0}});
        AppendKeyboards(Path(), {{1, QStringLiteral("Zeta")},
                                 {2, QStringLiteral("Alpha")},
                                 {3, QStringLiteral("Beer"), 2},
                                 {4, QStringLiteral("Lost"), 9},
                                 {5, QString()}});
        Database.SetDatabaseName(QStringLiteral("DRAVIK"));
        Database.SetParam(QStringLiteral("PATH"), Path());
        Database.Open();
    }
    // Runs before the fixture's members are destroyed, so the lookups are gone while the database
    // and the folder still exist.
    void TearDown() override { LookupKbdData::LookupDataFree(); }

    QString Path() const { return Dir.path(); }
    // Each root with its items: "Root: a, b".
    static QStringList Tree(const TThKbdSelector &selector)
    {
        // Only two levels are read, and a root without children still gives its name and the
        // colon, as in "Bar: ".
        QStringList roots;
        for (int i = 0; i < selector.ElKbdTree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *root = selector.ElKbdTree->topLevelItem(i);
            QStringList items;
            for (int j = 0; j < root->childCount(); ++j)
                items << root->child(j)->text(0);
            roots << root->text(0) + QStringLiteral(": ") + items.join(QStringLiteral(", "));
        }
        return roots;
    }

    // Declared before Database and so destroyed after it: the folder outlives the database opened
    // on it.
    QTemporaryDir Dir;
    TDatabase Database;
};

TEST_F(LookupKbdDataTest, SelectorTreeAndChoices)
{
    TThKbdSelector *selector = LookupKbdData::KeyboardSelector();
    EXPECT_EQ(LookupKbdData::KeyboardSelector(), selector);
    EXPECT_TRUE(selector->TopWindow());
    // Keyboards are sorted by name within a group, with HOME and GO BACK after those of the common
    // group. The nameless keyboard 5, "Lost" of the unknown group 9 and the nameless group 7 do
    // not appear.
    EXPECT_EQ(Tree(*selector), (QStringList{"Algemeen: Alpha, Zeta, HOME, GO BACK", "Bar: Beer"}));

    // start is the keyboard the dialog opens on, act is what the user does, and answer is the
    // expected return value.
    struct Case {
        const char *name;
        int start;
        std::function<void(TThKbdSelector &)> act;
        int answer;
    };
    const auto choose = [](const char *text) {
        return [text](TThKbdSelector &d) {
            // Without MatchRecursive only the roots would be searched, and "Beer", a child of
            // "Bar", would not be found. The size check guards front() below.
            const auto found = d.ElKbdTree->findItems(QString::fromLatin1(text), Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_EQ(found.size(), 1);
            d.ElKbdTree->setCurrentItem(found.front());
            d.OKButton->click();
        };
    };
    // HOME answers 0 and GO BACK -1, so a dialog left without a choice needs NO_VALUE as a
    // separate answer. Starting at 0 selects nothing, although 0 is also HOME's answer.
    const Case cases[] = {
        {"cancel", 0, [](TThKbdSelector &d) { EXPECT_EQ(d.ElKbdTree->currentItem(), nullptr); }, TThKbdSelector::NO_VALUE},
        {"go back", 0, choose("GO BACK"), -1},
        {"home", 3, choose("HOME"), 0},
        {"keyboard", 0, choose("Beer"), 3},
        // A group is no choice: the dialog stays open.
        {"group", 0, choose("Bar"), TThKbdSelector::NO_VALUE},
        {"focused", 3, [](TThKbdSelector &d) {
             // Starting at 3 has already made "Beer" current, so OK alone returns 3.
             ASSERT_NE(d.ElKbdTree->currentItem(), nullptr);
             EXPECT_EQ(d.ElKbdTree->currentItem()->text(0), QStringLiteral("Beer"));
             d.OKButton->click();
         }, 3},
    };
    for (const Case &c : cases) {
        // Must be set up before SelectThKeyboard, which returns only once the dialog has been
        // answered.
        KbdTest::WhenShown<TThKbdSelector>(c.act);
        EXPECT_EQ(selector->SelectThKeyboard(c.start), c.answer) << c.name;
    }

    // Names do not depend on the tree: 4 gives "Lost" although the tree omits it. The nameless 5
    // and the unknown 77 fall back to their number.
    const std::pair<int, const char *> names[] = {
        {TThKbdSelector::NO_VALUE, ""}, {-1, "GO BACK"}, {0, "HOME"}, {3, "Beer"}, {4, "Lost"}, {5, "5"}, {77, "77"},
    };
    for (const auto &[id, name] : names)
        EXPECT_EQ(selector->GetKeyboardName(id), QString::fromLatin1(name)) << id;

    LookupKbdData::LookupDataFree();
    // The new pointer is not compared with the old one, since a new object may get the same
    // address.
    EXPECT_NE(LookupKbdData::KeyboardSelector(), nullptr);
}

TEST_F(LookupKbdDataTest, ChoiceWindows)
{
    using namespace ChoiTableWriter;
    CreateChoiProdTable(Path(), 2);
    // Row 2 sets the flag that keeps a window out of the list, so three of the four rows are
    // expected.
    std::vector<TChoiRow> rows{{1, QStringLiteral("Sauces"), {}, false, QStringLiteral("Sauce")},
                               {2, QStringLiteral("Old"), {}, true},
                               {3, QStringLiteral("Bread")},
                               {4, QStringLiteral("Odd")}};
    // The same colour is written without and with the $ prefix; both must read as hexadecimal
    // 0000FF.
    rows[0].BColor = QStringLiteral("0000FF");
    rows[0].FColor = QStringLiteral("$0000FF");
    rows[0].Picture = 12;
    rows[3].BColor = QStringLiteral("red");
    AppendChoiRows(Path(), QStringLiteral("CHOIPROD.DBF"), rows);

    const TLookupWinList &windows = LookupKbdData::ProdWin();
    // Stops the test before the indexed reads below if the list is too short. The order is by
    // name: Bread, Odd, Sauces.
    ASSERT_EQ(windows.Count(), 3);
    EXPECT_EQ(windows.Strings(0), QStringLiteral("Bread"));
    EXPECT_EQ(windows.Strings(1), QStringLiteral("Odd"));
    const TLookupWin *sauces = windows.Objects(2);
    EXPECT_EQ(sauces->ID, 1);
    EXPECT_EQ(sauces->Title, QStringLiteral("Sauce"));
    EXPECT_EQ(sauces->BColor, 0x0000FFu);
    EXPECT_EQ(sauces->FColor, sauces->BColor);
    EXPECT_EQ(sauces->ImageID, 12);
    // "red" is not a hexadecimal number, so the colour becomes 0.
    EXPECT_EQ(windows.Objects(1)->BColor, 0u);
    // The description is the name "Sauces", not the title "Sauce". The omitted window 2 and the
    // unknown 99 both give an empty string.
    EXPECT_EQ(LookupKbdData::GetProdWinDescription(1), QStringLiteral("Sauces"));
    EXPECT_EQ(LookupKbdData::GetProdWinDescription(2), QString());
    EXPECT_EQ(LookupKbdData::GetProdWinDescription(99), QString());

    // Read once: a window added later shows after the lookups are freed.
    AppendChoiRows(Path(), QStringLiteral("CHOIPROD.DBF"), {{8, QStringLiteral("Late")}});
    EXPECT_EQ(LookupKbdData::GetProdWinDescription(8), QString());
    LookupKbdData::LookupDataFree();
    EXPECT_EQ(LookupKbdData::GetProdWinDescription(8), QStringLiteral("Late"));
}

TEST_F(LookupKbdDataTest, TablesTheTillsLeftUnreadable)
{
    // Created before the first lookup so that it catches the messages logged while the tables are
    // read.
    TestSupport::LogCapture log;
    // A choice table that is no table, one that is missing, and no keyboards.
    QFile damaged(Dir.filePath(QStringLiteral("CHOIFUNC.DBF")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a table at all");
    damaged.close();
    ASSERT_TRUE(QFile::remove(Dir.filePath(TKeyboardStore::KeyboardTable)));

    // Both lists come back empty instead of raising an error, and the log names each file.
    EXPECT_EQ(LookupKbdData::FuncWin().Count(), 0);
    EXPECT_EQ(LookupKbdData::ProdWin().Count(), 0);
    EXPECT_EQ(LookupKbdData::GetFuncWinDescription(1), QString());
    EXPECT_TRUE(log.Text().contains(QStringLiteral("CHOIFUNC.DBF"))) << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains(QStringLiteral("CHOIPROD.DBF"))) << log.Text().toStdString();

    // Built directly on the folder, apart from the shared selector. The groups table is intact, so
    // "Bar" still appears, with no keyboards under it.
    TThKbdSelector selector(nullptr, Path());
    EXPECT_EQ(Tree(selector), (QStringList{"Algemeen: HOME, GO BACK", "Bar: "}));
    // The name "Beer" went with the table, so the number stands in for it.
    EXPECT_EQ(selector.GetKeyboardName(3), QStringLiteral("3"));
    EXPECT_TRUE(log.Text().contains(TKeyboardStore::KeyboardTable)) << log.Text().toStdString();

    EXPECT_EQ(LookupKbdData::ChoiColorValue(QStringLiteral("$00FF00")), 0x00FF00u);
    // 8000000F is 2147483663, above the largest signed 32-bit value, so the colour has to be
    // handled as unsigned.
    EXPECT_EQ(LookupKbdData::ChoiColorValue(QStringLiteral("8000000F")), 0x8000000Fu);
}

} // namespace LookupKbdTesting
