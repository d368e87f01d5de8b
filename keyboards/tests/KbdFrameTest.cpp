/*
 * Checks how the keyboard frame loads a keyboard into its grid of buttons and what it generates on
 * the way: product keys over follow-on keyboards, menu keys for the day, keys shown from templates
 * and key fonts. The fixture gives the frame a product list and two callbacks, which record
 * generated keys and names and hand out keyboard IDs in place of a store. A test sets up a
 * keyboard, calls LoadKeyboard and compares keys, buttons and recordings. The last test puts
 * tables behind the frame through a filling that is committed as one change.
 */
#include "core/DravikData.h"
#include "foundation/TouchKbdEx.h"
#include "keyboards/KbdClassesTallric.h"
#include "keyboards/KbdFrame.h"
#include "keyboards/KeyboardStore.h"
#include "keyboards/tests/KbdTestSupport.h"
#include "keyboards/tests/KeyboardTableWriter.h"
#include "menus/MenuSchema.h"
#include "menus/tests/MenuTableWriter.h"
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "platform/db/Session.h"
#include "platform/os/Exception.h"
#include "products/tests/ProductTables.h"
#include "testing/KillHarness.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace KbdFrameTesting {

// A generated key as the store got it.
struct TSavedKey {
    // Cell is the key's ID, which numbers the grid from 1 along the rows. The defaulted comparison
    // covers the five members, so one check settles a whole key.
    int Keyboard, Cell, Code, Value;
    QString Caption;
    bool operator==(const TSavedKey &) const = default;
};

// Product groups 5 (with subgroup 51) and 6; the data module's ini folder and menu-maker folder
// are the test's folder. Products are the test's own list.
class KbdFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        MakeGroupTable(Dir.path(), {{"5", "0", "Drinks"}, {"51", "5", "Beer"}, {"6", "0", "Food"}});
        CreateGroupList(Dir.path());
        QDir(Dir.path()).mkpath(QStringLiteral("MENUS"));
        Data.IniPath = Dir.path() + u'/';
        Data.DoduZadodPath = Dir.filePath(QStringLiteral("MENUS")) + u'/';
        SetDravikData(&Data);
        Frame.ProductList = &Products;
        Frame.OnSaveKeyDef = [this](int keyboardID, const TTRKeyDef &key) {
            Saved.push_back({keyboardID, key.ID, key.Code, key.Value, key.Caption});
        };
        Frame.OnSaveKeyboard = [this](TTRKeyboardDef &keyboard) {
            // The name is noted before the result is known, so StoredNames counts a refused
            // attempt too. A negative NextKeyboardID stays as it is and stands for a store that
            // failed; otherwise IDs go up from 100, well apart from the IDs the tests choose.
            StoredNames << keyboard.Name;
            return NextKeyboardID < 0 ? NextKeyboardID : NextKeyboardID++;
        };
    }
    void TearDown() override
    {
        FreeScheduler();
        DestroyGroupList();
        SetDravikData(nullptr);
    }

    void AddProduct(int plu, int group, bool deleted = false)
    {
        auto product = std::make_unique<TProductInfo>();
        product->SetID(plu);
        product->Group = group;
        product->BtnTitle = QStringLiteral("P%1").arg(plu);
        product->UseTitle = true;
        product->BColor = QColor(0x10, 0x20, 0x30);
        product->ImageID = plu % 3;
        product->Deleted = deleted;
        Products.Add(std::move(product));
    }
    // `count` products of group `group` from number `first` on.
    void AddProducts(int first, int count, int group)
    {
        for (int plu = first; plu < first + count; ++plu)
            AddProduct(plu, group);
    }
    // Cell -> caption of the keyboard's keys.
    static std::map<int, QString> Keys(const TTRKeyboardDef &keyboard)
    {
        std::map<int, QString> keys;
        for (int i = 0; i < keyboard.Count(); ++i)
            keys[keyboard.Items(i)->ID] = keyboard.Items(i)->Caption;
        return keys;
    }
    void WriteSalesIni(const QString &style)
    {
        // WriteOnly empties an existing file, so a value from an earlier case can not linger
        // beside the new ones.
        QFile file(Dir.filePath(QStringLiteral("Sales.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("[Keyboard style]\r\n" + style).toLatin1());
    }
    void AddSchema(const QDate &from, const QDate &until, const QStringList &sections)
    {
        // The folder is emptied first, so the schema given here is the one schema in the tables. A
        // null until date leaves its end open, as the one cell case of the menu test shows.
        QDir(Data.DoduZadodPath).removeRecursively();
        QDir().mkpath(Data.DoduZadodPath);
        MenuTableWriter::CreateMenuTables(Data.DoduZadodPath);
        MenuTableWriter::AppendSchemas(Data.DoduZadodPath, {{1, QStringLiteral("Week"), from, until, sections}});
    }

    QTemporaryDir Dir;
    TDravikData Data;
    TProductsList Products;
    TTRKeyboardList Keyboards;
    TKeyboardFrame Frame;
    std::vector<TSavedKey> Saved;
    QStringList StoredNames;
    int NextKeyboardID = 100;
};

TEST_F(KbdFrameTest, FillsAGroupOverFollowOnKeyboardsWithNavigationKeys)
{
    // 30 products of group 5 (10 of them in its subgroup) among others and a deleted one.
    AddProducts(1, 10, 5);
    // Group 6 and the deleted product must not appear, which leaves 30 products: 1 to 10, 11 to 20
    // from the subgroup and 21 to 30, taken in list order.
    AddProduct(900, 6);
    AddProduct(901, 5, true);
    AddProducts(11, 10, 51);
    AddProducts(21, 10, 5);
    TTRKeyboardDef *keyboard = KbdTest::AddKeyboard(Keyboards, 1, QStringLiteral("D"), 4, 5);
    keyboard->ProductGroup = QStringLiteral("5");

    Frame.LoadKeyboard(keyboard, false);

    EXPECT_TRUE(keyboard->ProductGroup.isEmpty());
    ASSERT_EQ(keyboard->Count(), 20);
    EXPECT_EQ(Keys(*keyboard)[1], QStringLiteral("P1"));
    EXPECT_EQ(Keys(*keyboard)[19], QStringLiteral("P19"));
    // The grid has 4 x 5 = 20 cells. 30 products do not fit, so 19 go in and the last cell leads
    // on. Its value is the ID of the follow-on keyboard, which therefore has to be known before
    // this key can be made.
    const TTRKeyDef *forward = keyboard->GetKey(20);
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(forward->Caption, QStringLiteral("Volgende"));
    EXPECT_EQ(forward->Code, atKbdSwitch);
    EXPECT_EQ(forward->Value, 100);
    EXPECT_EQ(forward->FColor, 0x00FFFFFFu);

    EXPECT_EQ(StoredNames, QStringList{QStringLiteral("D_1")});
    TTRKeyboardDef *next = Keyboards.GetKeyboard(100);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Name, QStringLiteral("D_1"));
    ASSERT_EQ(next->Count(), 12);
    EXPECT_EQ(Keys(*next)[1], QStringLiteral("P20"));
    EXPECT_EQ(Keys(*next)[11], QStringLiteral("P30"));
    ASSERT_NE(next->GetKey(12), nullptr);
    EXPECT_EQ(next->GetKey(12)->Caption, QStringLiteral("Vorige"));
    EXPECT_EQ(next->GetKey(12)->Value, 1);

    // Every generated key was passed on to be stored, under its own keyboard.
    ASSERT_EQ(Saved.size(), 32u);
    EXPECT_EQ(Saved.front(), (TSavedKey{1, 1, atProduct, 1, QStringLiteral("P1")}));
    EXPECT_EQ(Saved[19], (TSavedKey{1, 20, atKbdSwitch, 100, QStringLiteral("Volgende")}));
    EXPECT_EQ(Saved.back(), (TSavedKey{100, 12, atKbdSwitch, 1, QStringLiteral("Vorige")}));
    // The grid shows the first page.
    EXPECT_EQ(Frame.Button(20)->Caption(), QStringLiteral("Volgende"));
    EXPECT_EQ(Frame.Button(1)->KeyValue(), 1);
    EXPECT_EQ(Frame.Button(1)->GetBkColor(), QColor(0x10, 0x20, 0x30));
}

TEST_F(KbdFrameTest, FillOrderAndEndOfTheGroup)
{
    struct Case {
        const char *name;
        int products;
        int fillType;
        int followOnID;
        std::vector<int> cells;   // cells of the first three products
        int keys;                 // keys on the first keyboard
        int stored;               // follow-on keyboards stored
    };
    const Case cases[] = {
        // The last product takes the last free cell: no follow-on keyboard.
        {"exactly full", 20, 0, 100, {1, 2, 3}, 20, 0},
        {"column-wise", 5, 1, 100, {1, 6, 11}, 5, 0},
        // A follow-on that can not be stored ends the filling without a "Volgende" key.
        {"not stored", 30, 0, -1, {1, 2, 3}, 19, 1},
    };
    for (const Case &c : cases) {
        Products.Clear();
        Keyboards.Clear();
        StoredNames.clear();
        NextKeyboardID = c.followOnID;
        AddProducts(1, c.products, 5);
        TTRKeyboardDef *keyboard = KbdTest::AddKeyboard(Keyboards, 1, QStringLiteral("A_B_1"), 4, 5);
        keyboard->ProductGroup = QStringLiteral("5");
        keyboard->AutoFillType = c.fillType;
        Frame.LoadKeyboard(keyboard, false);
        // 30 products with a refused follow-on give 19 keys, not 20: the cell kept for the forward
        // key stays empty, since there is no keyboard for it to lead to.
        EXPECT_EQ(keyboard->Count(), c.keys) << c.name;
        for (size_t i = 0; i < c.cells.size(); ++i)
            EXPECT_EQ(Keys(*keyboard)[c.cells[i]], QStringLiteral("P%1").arg(i + 1)) << c.name;
        EXPECT_EQ(StoredNames.size(), c.stored) << c.name;
        EXPECT_EQ(Keyboards.Count(), 1) << c.name;
        for (int i = 0; i < keyboard->Count(); ++i)
            EXPECT_EQ(keyboard->Items(i)->Code, atProduct) << c.name;
    }
    // The names are cleared in each round, so this holds the one name tried in the last: the
    // number after the last underscore counts on from 1 to 2.
    EXPECT_EQ(StoredNames, QStringList{QStringLiteral("A_B_2")});
}

TEST_F(KbdFrameTest, FollowOnNames)
{
    // A number after the last underscore is counted on, so Bar_9 gives Bar_10. Other text there is
    // replaced by 1 (A_B gives A_1), and a name without an underscore gets _1 added.
    const std::pair<const char *, const char *> cases[] = {
        {"D", "D_1"}, {"D_1", "D_2"}, {"A_B_1", "A_B_2"}, {"A_B", "A_1"}, {"Bar_9", "Bar_10"}, {"_", "_1"},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(TKeyboardFrame::FollowOnName(QString::fromLatin1(name)), QString::fromLatin1(expected)) << name;
    // Within a name's width the start gives way to the number.
    const std::tuple<const char *, int, const char *> fitted[] = {
        {"ABCD", 4, "AB_1"}, {"AB_9", 4, "A_10"}, {"AB", 4, "AB_1"}, {"ABCDEF", 2, "_1"},
    };
    // AB_9 would become AB_10, five characters for a width of four, so the B goes: A_10. At width
    // 2 nothing of the name is left but _1.
    for (const auto &[name, width, expected] : fitted)
        EXPECT_EQ(TKeyboardFrame::FollowOnName(QString::fromLatin1(name), width), QString::fromLatin1(expected)) << name;

    // Through the pages: a 2 x 2 keyboard holds three products and "Volgende" on its first page,
    // two products and both navigation keys on the next.
    AddProducts(1, 8, 5);
    // After the first page 5 products are left, too many for the 3 cells beside Vorige, so the
    // second page takes 2 and a forward key. The last 3 then fit exactly with Vorige on the third.
    TTRKeyboardDef *keyboard = KbdTest::AddKeyboard(Keyboards, 1, QStringLiteral("D"), 2, 2);
    keyboard->ProductGroup = QStringLiteral("5");
    Frame.LoadKeyboard(keyboard, false);
    EXPECT_EQ(StoredNames, (QStringList{QStringLiteral("D_1"), QStringLiteral("D_2")}));
    EXPECT_EQ(Keys(*Keyboards.GetKeyboard(100)), (std::map<int, QString>{{1, "P4"}, {2, "P5"}, {3, "Vorige"}, {4, "Volgende"}}));
    EXPECT_EQ(Keys(*Keyboards.GetKeyboard(101)), (std::map<int, QString>{{1, "P6"}, {2, "P7"}, {3, "P8"}, {4, "Vorige"}}));
    EXPECT_EQ(Keyboards.GetKeyboard(101)->GetKey(4)->Value, 100);
}

TEST_F(KbdFrameTest, TemplateKeysAreReadOnlyAndChainsEndOnACycle)
{
    TTRKeyboardDef *base = KbdTest::AddKeyboard(Keyboards, 1, QStringLiteral("Base"));
    KbdTest::AddKey(*base, 1, atProduct, 7)->Caption = QStringLiteral("T1");
    KbdTest::AddKey(*base, 2, 0)->Caption = QStringLiteral("emptied");
    TTRKeyboardDef *child = KbdTest::AddKeyboard(Keyboards, 2, QStringLiteral("Child"));
    KbdTest::AddKey(*child, 2, atProduct, 8)->Caption = QStringLiteral("K2");
    KbdTest::AddKey(*child, 3, atProduct, 9)->Caption = QStringLiteral("K3");
    child->Template = base;
    // A cycle in the stored templates.
    base->Template = child;

    // Child comes first, then its template Base, whose template is Child again; the load has to
    // end there. Cell 2 is in both, and the keyboard's own key wins. A key that comes from the
    // template is read-only, while Child's own keys stay writable.
    Frame.LoadKeyboard(child, false);
    EXPECT_EQ(Frame.Keyboard(), child);
    EXPECT_EQ(Frame.Button(1)->Caption(), QStringLiteral("T1"));
    EXPECT_TRUE(Frame.Button(1)->ReadOnly());
    EXPECT_EQ(Frame.Button(2)->Caption(), QStringLiteral("K2"));
    EXPECT_FALSE(Frame.Button(2)->ReadOnly());
    EXPECT_FALSE(Frame.Button(3)->ReadOnly());
    EXPECT_EQ(static_cast<TTRKeyDef *>(Frame.Button(3)->AnObject), child->GetKey(3));
    EXPECT_EQ(Frame.Button(4)->KeyCode(), atNone);
    EXPECT_EQ(Frame.GetButton(0), nullptr);
    EXPECT_EQ(Frame.GetButton(17), nullptr);

    // A keyboard naming itself shows its own keys once, writable.
    child->Template = child;
    // Loaded over the previous keyboard: cell 1 has lost T1 and its read-only state, so a load
    // also resets buttons that get no key.
    Frame.LoadKeyboard(child, false);
    EXPECT_EQ(Frame.Button(1)->KeyCode(), atNone);
    EXPECT_FALSE(Frame.Button(1)->ReadOnly());
    EXPECT_EQ(Frame.Button(2)->Caption(), QStringLiteral("K2"));
}

TEST_F(KbdFrameTest, KeyFontFromItsParameters)
{
    struct Case {
        int value;
        const char *params;
        int size;
        bool bold, italic;
    };
    const int plain = QFont().pointSize();
    // The third part is the size and the fourth the style letters, in upper or lower case. Quotes
    // keep b c together as one part, so 14 stays third. A size of x or 0 falls back to the default
    // while the letters still count. With key value 170 the parameters do not change the font.
    const Case cases[] = {
        {171, "a \"b c\" 14 BI", 14, true, true},
        {171, "a b x i", plain, false, true},
        {171, "a b 0 b", plain, true, false},
        {170, "a b 14 BI", plain, false, false},
    };
    for (const Case &c : cases) {
        TTRKeyboardDef *keyboard = KbdTest::AddKeyboard(Keyboards, 1, QStringLiteral("Fonts"));
        keyboard->Clear();
        TTRKeyDef *key = KbdTest::AddKey(*keyboard, 1, atFixed, c.value);
        key->Params = QString::fromLatin1(c.params);
        Frame.LoadKeyboard(keyboard, false);
        const QFont font = Frame.Button(1)->font();
        EXPECT_EQ(font.pointSize(), c.size) << c.params;
        EXPECT_EQ(font.bold(), c.bold) << c.params;
        EXPECT_EQ(font.italic(), c.italic) << c.params;
    }
    EXPECT_EQ(TKeyboardFrame::Split(u' ', QStringLiteral("a \"b c\"  14 BI")),
              (QStringList{"a", "b c", "14", "BI"}));
}

TEST_F(KbdFrameTest, MenuOfTheDayKeysAreTodaysSections)
{
    const QDate today = QDate::currentDate();
    struct Case {
        const char *name;
        const char *style;
        QDate from, until;
        QStringList sections;
        std::map<int, QString> keys;
        // A schema for today locks the keyboard even when it has no sections; without one it stays
        // writable.
        bool readOnly;
    };
    const QStringList three{"Soup", "Main", "Dessert"};
    // The grid is 4 columns wide and a default key covers two cells of a row. It can not start at
    // 1 because 2 is taken, so the keys start at 3, 5 and 7. Keys of one cell use 1, skip 2 and go
    // on with 3 and 4; column-wise they go down through 1, 5 and 9.
    const Case cases[] = {
        // Cell 2 is the template's; the default keys are two cells wide.
        {"default style", "", today.addDays(-5), today.addDays(5), three, {{3, "Soup"}, {5, "Main"}, {7, "Dessert"}}, true},
        {"one cell", "MenuBtnScaleX=1\r\nMenuBtnScaleY=1\r\n", today.addDays(-5), QDate(), three,
         {{1, "Soup"}, {3, "Main"}, {4, "Dessert"}}, true},
        {"column-wise", "Traversal=1\r\nMenuBtnScaleX=1\r\n", today, today, three, {{1, "Soup"}, {5, "Main"}, {9, "Dessert"}}, true},
        {"no sections", "", today.addDays(-5), today.addDays(5), {}, {}, true},
        {"no schema today", "", today.addDays(-9), today.addDays(-1), three, {}, false},
    };
    for (const Case &c : cases) {
        // The scheduler goes before the menu tables are replaced, so the load below can not use
        // one made for the previous round's schema.
        FreeScheduler();
        WriteSalesIni(QString::fromLatin1(c.style));
        AddSchema(c.from, c.until, c.sections);
        Keyboards.Clear();
        TTRKeyboardDef *base = KbdTest::AddKeyboard(Keyboards, 1, QStringLiteral("Base"));
        KbdTest::AddKey(*base, 2, atFixed)->Caption = QStringLiteral("Base key");
        TTRKeyboardDef *menu = KbdTest::AddKeyboard(Keyboards, 2, QStringLiteral("Menu"));
        menu->Template = base;
        menu->IsMenuOfDayType = true;

        Frame.LoadKeyboard(menu, false);
        EXPECT_FALSE(menu->IsMenuOfDayType) << c.name;
        EXPECT_EQ(Keys(*menu), c.keys) << c.name;
        EXPECT_EQ(Frame.Button(2)->Caption(), QStringLiteral("Base key")) << c.name;
        for (int i = 0; i < menu->Count(); ++i) {
            const TTRKeyDef *key = menu->Items(i);
            EXPECT_EQ(key->Code, atKbdSwitch) << c.name;
            // The keys share one value instead of each naming a stored keyboard, so the section is
            // told by the number in Params, counted from 0.
            EXPECT_EQ(key->Value, VIRTKEYBOARDCODE) << c.name;
            EXPECT_EQ(key->Params, QString::number(i)) << c.name;
        }
        EXPECT_EQ(menu->ReadOnly, c.readOnly) << c.name;
    }
    // Generated keys are not stored.
    EXPECT_TRUE(Saved.empty());
}

TEST_F(KbdFrameTest, MenuKeyStyleValues)
{
    struct Case {
        const char *text;
        quint32 back, fore;
        int scaleX, traversal;
    };
    // A leading $ marks a hexadecimal number and a value without it is decimal, so $0000FF and 255
    // both read as 0xFF.
    const Case cases[] = {
        {"", 0, 0x00FFFFFF, 2, 0},
        {"MenuBtnBkColor=$0000FF\r\nMenuBtnFgColor=255\r\nMenuBtnScaleX=3\r\nTraversal=1\r\n", 0x0000FF, 255, 3, 1},
        // Text that does not read: black behind white, the default sizes.
        {"MenuBtnBkColor=clRed\r\nMenuBtnFgColor=$GG\r\nMenuBtnScaleX=wide\r\nTraversal=x\r\n", 0, 0x00FFFFFF, 2, 0},
    };
    for (const Case &c : cases) {
        WriteSalesIni(QString::fromLatin1(c.text));
        const TMenuKeyStyle style = TMenuKeyStyle::Read();
        EXPECT_EQ(style.BkColor, c.back) << c.text;
        EXPECT_EQ(style.FgColor, c.fore) << c.text;
        EXPECT_EQ(style.ScaleX, c.scaleX) << c.text;
        EXPECT_EQ(style.ScaleY, 1) << c.text;
        EXPECT_EQ(style.Traversal, c.traversal) << c.text;
    }
    // Only read: a missing file is not made.
    const QString missing = Dir.filePath(QStringLiteral("none/Sales.ini"));
    EXPECT_EQ(TMenuKeyStyle::Read(missing).ScaleX, 2);
    EXPECT_FALSE(QFile::exists(missing));
    QFile written(Dir.filePath(QStringLiteral("Sales.ini")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // This is the last case's text, byte for byte: values that could not be read are left in place
    // and not replaced by defaults.
    EXPECT_EQ(written.readAll(), QByteArray("[Keyboard style]\r\nMenuBtnBkColor=clRed\r\nMenuBtnFgColor=$GG\r\n"
                                            "MenuBtnScaleX=wide\r\nTraversal=x\r\n"));
}

// One filling, over the keyboard and the follow-on keyboard it makes, is one change: a kill at any
// write leaves the keyboard tables unfilled or filled, never half; a key table another program
// holds lets nothing be written.
TEST_F(KbdFrameTest, AFillingIsWholeAtEveryKill)
{
    AddProducts(1, 8, 5);
    QTemporaryDir fixture;
    KeyboardTableWriter::CreateKeyboardTables(fixture.path());
    KeyboardTableWriter::AppendKeyboards(fixture.path(), {{1, QStringLiteral("D"), 0, 0, 2, 3, QStringLiteral("5")},
                                                          {4, QStringLiteral("Other"), 0, 0, 2, 2}});
    // Loads the lists from the given folder and fills through a frame of its own, without the
    // fixture's recording callbacks. Other holds ID 4, so the follow-on keyboard gets 5, and that
    // ID is known before Commit. Commit comes last, once both keyboards are filled.
    const auto fill = [&](const QString &folder) {
        TTRKeyboardList keyboards;
        TKbdGroupList groups;
        ASSERT_TRUE(TKeyboardStore(folder).LoadKeyboardList(keyboards, groups));
        TKeyboardFrame frame;
        frame.ProductList = &Products;
        TKeyboardFilling filling(folder);
        frame.LoadKeyboard(keyboards.GetKeyboard(1), false, filling);
        EXPECT_EQ(filling.KeyboardIDs(), std::vector<int>{5});
        filling.Commit();
    };
    const QStringList tables{QStringLiteral("TOUCHKBD.DBF"), QStringLiteral("TOUCHKEY.DBF")};
    QTemporaryDir work;
    const KillHarness::TSnapshot filled =
        KillHarness::EachKillLeavesOldOrNew(fixture.path(), work.path(), {{QStringLiteral("fill"), fill}}, tables).value(QStringLiteral("fill"));
    // 2 x 3 cells: five products and "Volgende" on D, "Vorige" and the last three on D_1.
    EXPECT_EQ(filled.value(QStringLiteral("TOUCHKBD.DBF")).size(), 3);
    // Column 0 of a key row is its keyboard and column 8 its caption, so 5:P6 is P6 on the
    // follow-on keyboard.
    QStringList keys;
    for (const QString &row : filled.value(QStringLiteral("TOUCHKEY.DBF")))
        keys << row.section(u'|', 0, 0) + u':' + row.section(u'|', 8, 8);
    EXPECT_EQ(keys.join(u' '), QStringLiteral("1:P1 1:P2 1:P3 1:P4 1:P5 1:Volgende 5:P6 5:P7 5:P8 5:Vorige"));

    // The harness got a work folder for its runs, so the fixture's tables are still unfilled here,
    // and this is the state the refused filling must leave.
    const KillHarness::TSnapshot before = KillHarness::Only(KillHarness::ReadTables(fixture.path()), tables);
    // The lock is held by a second process, as another program would hold it. Waiting for its
    // output makes sure the lock is in place before the filling starts.
    QProcess child;
    child.start(TestSupport::TestBinary(), {QStringLiteral("--helper"), QStringLiteral("HoldKeyboardTableLock"),
                                            QDir(fixture.path()).filePath(QStringLiteral("TOUCHKEY.DBF"))});
    QByteArray seen;
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen)) << child.readAllStandardError().constData();
    const int wait = TSession::Default().LockWaitMs();
    TSession::Default().SetLockWaitMs(50);
    EXPECT_THROW(fill(fixture.path()), Exception);
    TSession::Default().SetLockWaitMs(wait);
    // Lets the child go and waits until it has ended, so the tables are read back with its lock
    // gone.
    child.write("go\n");
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(KillHarness::Only(KillHarness::ReadTables(fixture.path()), tables), before);
}

} // namespace KbdFrameTesting
