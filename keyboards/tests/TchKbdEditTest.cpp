/*
 * Drives the keyboard layout window through its cells, actions and key editor, and compares the
 * key definitions in memory, the buttons on the grid and the stored rows. Window opens the editor
 * for a keyboard number, Kbd gives the keyboard behind it, and KeyRows reads its stored keys as
 * cell, code, value, width, height, caption and password. Changes reach the tables at once,
 * without a separate save. An emptied key does not disappear: its row stays with code 0 and size 1
 * x 1.
 */
#include "foundation/TouchKbdEx.h"
#include "keyboards/KbdFrame.h"
#include "keyboards/KeyDefDlg.h"
#include "keyboards/tests/KbdEditFixture.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>

namespace KbdEditTesting {

using TchKbdEditTest = KbdEditInstallation;

TEST_F(TchKbdEditTest, DeletingAWideKeyEmptiesItsCells)
{
    TKeyboardEditForm &bar = Window(1);
    EXPECT_EQ(bar.windowTitle(), QStringLiteral("Bar"));
    EXPECT_EQ(Kbd(1).Editor, &bar);
    bar.SelectCell(3);
    ASSERT_TRUE(bar.DeleteAction->isEnabled());
    bar.DeleteAction->trigger();
    // The key object stays in cell 3 and only loses its content. It was 2 x 2 on a grid four cells
    // wide, so cells 4, 7 and 8 must show empty buttons of their own again.
    const TTRKeyDef *key = Kbd(1).GetKey(3);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Code, 0);
    EXPECT_EQ(key->ScaleX, 1);
    EXPECT_EQ(key->ScaleY, 1);
    for (int cell : {3, 4, 7, 8}) {
        TTouchBtnEx *button = bar.KbdFrame()->Button(cell);
        // Visibility is asked relative to the frame, so the answer does not depend on the window
        // itself being on screen.
        EXPECT_TRUE(button->isVisibleTo(bar.KbdFrame()) && button->KeyCode() == 0) << cell;
    }
    EXPECT_TRUE(KeyRows(1).contains(QStringLiteral("3|0|0|1|1||")));
    // The closed window lets the keyboard go.
    bar.close();
    // No event loop runs in the test, so deletions that are waiting in the queue have to be
    // carried out by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Kbd(1).Editor, nullptr);
}

TEST_F(TchKbdEditTest, CutAndPasteAcrossWindowsKeepsThePasswordOffTheClipboard)
{
    TKeyboardEditForm &bar = Window(1);
    TKeyboardEditForm &kitchen = Window(2);
    bar.SelectCell(1);
    bar.CutAction->trigger();
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.contains(QStringLiteral("\"UserPassword\":\"\""))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("4711")));
    EXPECT_EQ(Kbd(1).GetKey(1)->Code, 0);

    kitchen.SelectCell(6);
    ASSERT_TRUE(kitchen.PasteAction->isEnabled());
    kitchen.PasteAction->trigger();
    // The clipboard text has an empty password, so 4711 can only come from the program itself,
    // which gives it back when the text is still exactly what the cut wrote.
    const TTRKeyDef *pasted = Kbd(2).GetKey(6);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->Value, 500);
    EXPECT_EQ(pasted->UserPassword, QStringLiteral("4711"));
    EXPECT_EQ(kitchen.KbdFrame()->Button(6)->Caption(), QStringLiteral("Soup"));
    EXPECT_EQ(KeyRows(2), (QStringList{"1|2|502|1|1|Pie|", "6|2|500|1|1|Soup|4711"}));
    EXPECT_TRUE(KeyRows(1).contains(QStringLiteral("1|0|0|1|1||")));

    // The same key written by someone else carries no password.
    QGuiApplication::clipboard()->setText(QString(text).replace(QStringLiteral("Soup"), QStringLiteral("Soep")));
    kitchen.SelectCell(7);
    kitchen.PasteAction->trigger();
    EXPECT_EQ(Kbd(2).GetKey(7)->Caption, QStringLiteral("Soep"));
    EXPECT_TRUE(Kbd(2).GetKey(7)->UserPassword.isEmpty());
}

TEST_F(TchKbdEditTest, PasteOntoAKeyKeepsItsSize)
{
    TKeyboardEditForm &bar = Window(1);
    bar.SelectCell(2);
    bar.CopyAction->trigger();
    bar.SelectCell(3);
    // The copied key is 1 x 1 and the key in cell 3 is 2 x 2. Code, value and caption are
    // replaced, but the size stays, so the cells around it keep their layout.
    bar.PasteAction->trigger();
    const TTRKeyDef *key = Kbd(1).GetKey(3);
    EXPECT_EQ(key->Code, atFunction);
    EXPECT_EQ(key->Value, 9);
    EXPECT_EQ(bar.KbdFrame()->Button(3)->ScaleX(), 2);
    EXPECT_TRUE(KeyRows(1).contains(QStringLiteral("3|4|9|2|2|Disc|")));
}

TEST_F(TchKbdEditTest, MovesSwapKeysAndAreRefusedOnReadOnlyCells)
{
    TKeyboardEditForm &bar = Window(1);
    TDesignTouchKbd *grid = bar.KbdFrame()->TouchKbd();
    TTRKeyDef *soup = Kbd(1).GetKey(1);
    TTRKeyDef *disc = Kbd(1).GetKey(2);
    // The key objects stay the same and only exchange their IDs, which is why the pointers taken
    // before the move can be checked after it.
    EXPECT_TRUE(grid->ExchangeButton(bar.KbdFrame()->Button(1), 2));
    EXPECT_EQ(soup->ID, 2);
    EXPECT_EQ(disc->ID, 1);
    EXPECT_EQ(bar.KbdFrame()->Button(2)->Caption(), QStringLiteral("Soup"));
    QStringList rows = KeyRows(1);
    EXPECT_TRUE(rows.contains(QStringLiteral("2|2|500|1|1|Soup|4711")) && rows.contains(QStringLiteral("1|4|9|1|1|Disc|")))
        << rows.join(' ').toStdString();
    // The macro in cell 9 took no part in the move, so its two steps must still belong to key 9.
    EXPECT_EQ(Rows(QStringLiteral("KEYMACRO.DBF"), QStringLiteral("N_KEY,N_VALUE")), (QStringList{"9|500", "9|9"}));

    // Terrace's first cell is its template's key.
    TKeyboardEditForm &terrace = Window(3);
    terrace.SelectCell(5);
    TTRKeyDef *own = KbdTest::AddKey(Kbd(3), 5, atProduct, 504);
    // The key was added to the keyboard directly, behind the window's back, so the grid has to
    // load it before its button can be moved.
    terrace.KbdFrame()->LoadButton(5, own);
    EXPECT_FALSE(terrace.KbdFrame()->TouchKbd()->ExchangeButton(terrace.KbdFrame()->Button(5), 1));
    EXPECT_EQ(own->ID, 5);
    terrace.SelectCell(1);
    EXPECT_FALSE(terrace.EditAction->isEnabled());
    // Called directly, this goes past the disabled action. The method refuses a template's key by
    // itself, with a beep and without opening the editor.
    terrace.EditKey();   // a double click
    EXPECT_EQ(Beeps, 1);
}

TEST_F(TchKbdEditTest, FillingPlacesProductsOnFreeCells)
{
    const QList<TProductInfo *> products{&Product(500), &Product(501), &Product(502), &Product(503), &Product(504)};
    struct Case {
        const char *name;
        int keyboard, start;
        bool vertically;
        int count;
        QList<int> cells;   // where the products land, in order
    };
    // The grids of the first three cases are four cells wide. Going down from 10 gives 14, the end
    // of that column, and then 3 at the top of the next. In the last case five products meet three
    // free cells, so two are left out without an error.
    const Case cases[] = {
        {"row end continues on the next row", 2, 4, false, 2, {4, 5}},
        {"down the column, then the next", 2, 10, true, 3, {10, 14, 3}},
        {"past a 2 x 1 key", 1, 10, false, 2, {10, 13}},
        {"more products than free cells", 4, 2, false, 5, {2, 3, 4}},
    };
    for (const Case &c : cases) {
        TKeyboardEditForm &window = Window(c.keyboard);
        window.SelectCell(c.start);
        ASSERT_TRUE(window.FillAction->isEnabled()) << c.name;
        window.FillProducts(products.mid(0, c.count), c.vertically);
        for (int i = 0; i < c.cells.size(); ++i) {
            const TTRKeyDef *key = Kbd(c.keyboard).GetKey(c.cells[i]);
            ASSERT_NE(key, nullptr) << c.name << " cell " << c.cells[i];
            EXPECT_EQ(key->Value, products[i]->PLU()) << c.name;
            EXPECT_TRUE(key->UseText) << c.name;
            EXPECT_TRUE(KeyRows(c.keyboard).contains(QStringLiteral("%1|2|%2|1|1|%3|").arg(c.cells[i]).arg(products[i]->PLU()).arg(products[i]->LongName)))
                << c.name;
        }
        // The window goes before the next case so that Window opens a new one. The keys placed
        // stay: the second case works on keyboard 2 with cells 4 and 5 already filled.
        delete Kbd(c.keyboard).Editor;
    }
    // Three cells were filled beside the one key that was there, and the two products left over
    // made no keys.
    EXPECT_EQ(Kbd(4).Count(), 4);
}

TEST_F(TchKbdEditTest, KeyPanelDescribesTheSelectedKey)
{
    TKeyboardEditForm &bar = Window(1);
    struct Case {
        int cell;
        const char *type, *name, *level, *password, *ascii, *description;
    };
    // The password appears only as asterisks, and a macro is described by its steps, one per line.
    // The empty cell comes last on purpose of the order: after the macro, a text that was not
    // cleared would still be seen.
    const Case cases[] = {
        {1, "PRODUCT", "500 \u00B7 Soup of the day", "Level 2", "****", "#13", ""},
        {2, "FUNCTION", "9 \u00B7 Discount", "", "", "", "Takes money off"},
        {5, "KEYBOARD SWITCH", "GO BACK", "", "", "", ""},
        {6, "KEYBOARD SWITCH", "Kitchen", "", "", "", ""},
        {9, "MACRO", "Menu", "", "", "", "PRODUCT: Soup of the day\nFUNCTION: Discount"},
        {16, "EMPTY", "", "", "", "", ""},
    };
    for (const Case &c : cases) {
        bar.SelectCell(c.cell);
        EXPECT_EQ(bar.KeyTypeText->text(), QString::fromUtf8(c.type)) << c.cell;
        EXPECT_EQ(bar.NameText->text(), QString::fromUtf8(c.name)) << c.cell;
        EXPECT_EQ(bar.UserLevelText->text(), QString::fromUtf8(c.level)) << c.cell;
        EXPECT_EQ(bar.PasswordText->text(), QString::fromUtf8(c.password)) << c.cell;
        EXPECT_EQ(bar.AsciiCodeText->text(), QString::fromUtf8(c.ascii)) << c.cell;
        EXPECT_EQ(bar.DescriptionMemo->toPlainText(), QString::fromUtf8(c.description)) << c.cell;
    }
    // Ctrl on "GO BACK" opens nothing; on a keyboard switch its keyboard's window.
    bar.KeyCtrlClicked(*Kbd(1).GetKey(5));
    // Only the window of keyboard 1 is open, so the key that goes back opened none.
    EXPECT_EQ(Page->EditorWindows().size(), 1);
    bar.KeyCtrlClicked(*Kbd(1).GetKey(6));
    EXPECT_NE(Kbd(2).Editor, nullptr);
    bar.SelectCell(6);
    const QMenu *menu = bar.ContextMenu();
    EXPECT_TRUE(bar.GoToAction->isEnabled());
    EXPECT_EQ(menu->defaultAction(), bar.EditAction);
}

TEST_F(TchKbdEditTest, ClipboardTextsThatAreNoGoodKeyChangeNothing)
{
    TKeyboardEditForm &kitchen = Window(2);
    kitchen.SelectCell(1);
    kitchen.CopyAction->trigger();
    const QString good = QGuiApplication::clipboard()->text();
    const QString hugeCaption = QString(good).replace(QStringLiteral("\"Pie\""), '"' + QString(3'000'000, u'x') + '"');
    struct Case {
        const char *name;
        QString text;
        bool pasteOffered;
    };
    // Pasting is judged in two stages. The action is offered when the text is readable JSON with
    // the marker at version 1. The key itself is checked only when pasting, so a text without a
    // key is offered and then refused with a reason.
    const Case cases[] = {
        {"plain text", QStringLiteral("hello"), false},
        {"broken JSON", QStringLiteral("{\"TallricTouchKey\":1,\"KeyDef\":{"), false},
        {"another version", QString(good).replace(QStringLiteral("\"TallricTouchKey\":1"), QStringLiteral("\"TallricTouchKey\":2")), false},
        {"code as text", QString(good).replace(QStringLiteral("\"Code\":2"), QStringLiteral("\"Code\":\"2\"")), true},
        {"no key", QStringLiteral("{\"TallricTouchKey\":1}"), true},
        {"value out of range", QString(good).replace(QStringLiteral("\"Value\":502"), QStringLiteral("\"Value\":1e30")), true},
        {"several megabytes", hugeCaption, true},
    };
    int added = 0;
    for (const Case &c : cases) {
        QGuiApplication::clipboard()->setText(c.text);
        Boxes.clear();
        kitchen.SelectCell(5);
        // The clipboard changed without any action of the window, so the state of Paste is brought
        // up to date before it is checked.
        kitchen.UpdateActions();
        EXPECT_EQ(kitchen.PasteAction->isEnabled(), c.pasteOffered) << c.name;
        // Called directly so that the refusal is tested even where the action is disabled. A text
        // that was not offered is ignored without a box.
        kitchen.PasteKey();
        EXPECT_EQ(Kbd(2).GetKey(5), nullptr) << c.name;
        if (c.pasteOffered) {
            ASSERT_EQ(Boxes.size(), 1) << c.name;
            EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Can not paste touchkey from clipboard. Reason: "))) << c.name;
        } else {
            EXPECT_TRUE(Boxes.isEmpty()) << c.name;
        }
        // Pie is the only key of this keyboard, so anything above 1 is a key that a refused paste
        // left behind.
        added += Kbd(2).Count() - 1;
    }
    EXPECT_EQ(added, 0);
    EXPECT_EQ(KeyRows(2), (QStringList{"1|2|502|1|1|Pie|"}));
}

TEST_F(TchKbdEditTest, EditedKeysAreStored)
{
    TKeyboardEditForm &kitchen = Window(2);
    kitchen.SelectCell(1);
    // The editor is modal, so what happens in it must be set up before EditKey is called.
    KbdTest::WhenShown<TKeyDefEditor>([](TKeyDefEditor &editor) {
        editor.Key().Caption = QStringLiteral("Apple pie");
        editor.TryOk();
    });
    kitchen.EditKey();
    EXPECT_EQ(kitchen.KbdFrame()->Button(1)->Caption(), QStringLiteral("Apple pie"));
    // A new key on an empty cell.
    kitchen.SelectCell(2);
    KbdTest::WhenShown<TKeyDefEditor>([](TKeyDefEditor &editor) {
        editor.ChooseCode(atKbdSwitch);
        editor.ShowPage(TKeyDefEditor::pgParameters);
        // The first entry of the switch list gives value 0 and the caption HOME, which the stored
        // row 2|7|0|1|1|HOME| shows below.
        editor.ListEntryChosen(0);
        editor.TryOk();
    });
    kitchen.EditKey();
    // Emptying a key deletes it.
    kitchen.SelectCell(1);
    KbdTest::WhenShown<TKeyDefEditor>([](TKeyDefEditor &editor) {
        editor.ChooseCode(atNone);
        editor.TryOk();
    });
    kitchen.EditKey();
    EXPECT_EQ(KeyRows(2), (QStringList{"1|0|0|1|1||", "2|7|0|1|1|HOME|"}));
    // Cancel changes nothing.
    kitchen.SelectCell(2);
    // The code is changed but TryOk is left out, so the editor ends without being accepted and the
    // key keeps its old code.
    KbdTest::WhenShown<TKeyDefEditor>([](TKeyDefEditor &editor) { editor.ChooseCode(atNone); });
    kitchen.EditKey();
    EXPECT_EQ(Kbd(2).GetKey(2)->Code, atKbdSwitch);
}

} // namespace KbdEditTesting
