/*
 * Drives the key definition editor through its public handlers and widgets, as a user would, and
 * checks the edited key, the visible state and the number of beeps. A key is loaded into the
 * editor, which changes its own copy, reached through Key(); the keyboard's key stays as it was
 * until OK. One editor serves all the passes of a test, so loops reset the beep count, and the
 * result where it matters, before each case. Macro steps are entered in a second, modal dialog,
 * whose handling has to be queued before it opens.
 */
#include "foundation/TouchBtnEx.h"
#include "keyboards/ImgPicker.h"
#include "keyboards/KeyDefDlg.h"
#include "keyboards/MacroEdit.h"
#include "keyboards/tests/KbdEditFixture.h"
#include "platform/ui/Refusal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTabWidget>

namespace KbdEditTesting {

// The key definition editor as the window of keyboard "Bar" owns it.
class KeyDefDlgTest : public KbdEditInstallation {
protected:
    // Returns the editor owned by window 1, the same object on each call within a test, with its
    // beep replaced by a counter. Refusals can then be counted through Beeps.
    TKeyDefEditor &Editor()
    {
        TKeyDefEditor &editor = Window(1).KeyEditor();
        editor.Beep = [this] { ++Beeps; };
        return editor;
    }
    TKeyDefEditor &Load(const TTRKeyDef &key)
    {
        TKeyDefEditor &editor = Editor();
        editor.Load(key);
        return editor;
    }
};

TEST_F(KeyDefDlgTest, ANewKindEmptiesTheKeyForGood)
{
    TKeyDefEditor &editor = Load(*Kbd(1).GetKey(1));
    EXPECT_EQ(editor.PasswordEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(editor.PasswordEdit->text(), QStringLiteral("4711"));
    editor.ChooseCode(atFunction);
    // A reference to the editor's working key, so the checks after the next ChooseCode see the new
    // state without fetching it again.
    const TTRKeyDef &key = editor.Key();
    EXPECT_EQ(key.Value, 0);
    EXPECT_TRUE(key.Caption.isEmpty() && key.Params.isEmpty() && key.UserPassword.isEmpty());
    EXPECT_EQ(key.Image, 0);
    // Going back to the product kind does not bring the old product back: the first change already
    // emptied the key.
    editor.ChooseCode(atProduct);
    EXPECT_EQ(key.Value, 0);
    EXPECT_TRUE(key.Caption.isEmpty());
    // The empty kind hides the other pages and empties the type fields.
    editor.ChooseCode(atNone);
    EXPECT_FALSE(editor.Pages->isTabVisible(TKeyDefEditor::pgParameters));
    EXPECT_FALSE(editor.UserLevelBox->isEnabled());
    EXPECT_EQ(editor.UserLevelBox->currentIndex(), -1);
    // The key itself is left alone until OK.
    EXPECT_EQ(Kbd(1).GetKey(1)->UserPassword, QStringLiteral("4711"));
}

TEST_F(KeyDefDlgTest, CharacterCodesAndFixedKeys)
{
    struct Case {
        const char *typed;
        int code;
        const char *shown;
    };
    // A number after "#" is taken as the code, so "#9" gives 9, while "#x" gives 0. A lone "#" is
    // an ordinary character, 35. In the other direction 32 is shown as "#32", as a bare space
    // would look like an empty box, and 0 is shown as empty text.
    const Case cases[] = {{"#9", 9, "#9"}, {"#x", 0, ""}, {"A", 65, "A"}, {"#32", 32, "#32"}, {"", 0, ""}, {"#", 35, "#"}};
    for (const Case &c : cases) {
        EXPECT_EQ(TKeyDefEditor::AsciiCodeOf(QString::fromLatin1(c.typed)), c.code) << c.typed;
        EXPECT_EQ(TKeyDefEditor::AsciiText(c.code), QString::fromLatin1(c.shown)) << c.typed;
    }
    TTRKeyDef fixed;
    fixed.Code = atFixed;
    TKeyDefEditor &editor = Load(fixed);
    editor.ShowPage(TKeyDefEditor::pgParameters);
    EXPECT_FALSE(editor.ParamsEdit->isEnabled());
    // Entry 1 of the list is ESCAPE, which sets both the value 27 and the caption.
    editor.ListEntryChosen(1);
    EXPECT_EQ(editor.Key().Value, 27);
    EXPECT_EQ(editor.Key().Caption, QStringLiteral("ESCAPE"));
    // Text that is typed rather than picked is taken as a character: "a" becomes its code 97 and
    // also the caption.
    editor.ValueCombo->setEditText(QStringLiteral("a"));
    EXPECT_EQ(editor.Key().Value, 97);
    EXPECT_EQ(editor.Key().Caption, QStringLiteral("a"));
    // Shown again: the item of the value, or its character.
    editor.ShowPage(TKeyDefEditor::pgType);
    editor.ShowPage(TKeyDefEditor::pgParameters);
    EXPECT_EQ(editor.ValueCombo->currentText(), QStringLiteral("a"));
}

TEST_F(KeyDefDlgTest, CaptionsFromProductsAndFunctions)
{
    TTRKeyDef product;
    product.Code = atProduct;
    TKeyDefEditor &editor = Load(product);
    // Outer spaces and runs of spaces vanish, and each remaining word gets a line of its own,
    // joined by CR LF.
    Product(501).LongName = QStringLiteral("  Beef   stew  deluxe ");
    editor.ProductChosen(Product(501));
    EXPECT_EQ(editor.Key().Caption, QStringLiteral("Beef\r\nstew\r\ndeluxe"));
    EXPECT_EQ(editor.Key().Value, 501);
    // A button title is used as it stands, in place of a caption built from the name.
    Product(502).BtnTitle = QStringLiteral("PIE");
    editor.ProductChosen(Product(502));
    EXPECT_EQ(editor.Key().Caption, QStringLiteral("PIE"));

    TTRKeyDef function;
    function.Code = atFunction;
    editor.Load(function);
    // Choosing a function sets its number as the picture too, and its name as the caption.
    editor.FunctionChosen(171);
    EXPECT_EQ(editor.Key().Image, 171);
    EXPECT_EQ(editor.Key().Caption, QStringLiteral("Text key"));
    struct Case {
        const char *params, *caption;
    };
    // A leading number in the parameters is looked up as a product, and its name goes on a line
    // above the function's name; what follows the number does not matter to the caption. With
    // "soup 500" the number is not in front, and 999 leads to no product name, so both leave the
    // caption alone.
    const Case cases[] = {
        {"500 Arial 12 B", "Soup of the day\r\nText key"},
        {"500", "Soup of the day\r\nText key"},
        {"soup 500", "unchanged"},
        {"999 x", "unchanged"},
    };
    for (const Case &c : cases) {
        // Set anew for each case, since a match overwrites it; finding this text afterwards proves
        // that ParamsLeft did not touch the caption.
        editor.Key().Caption = QStringLiteral("unchanged");
        editor.Key().Params = QString::fromLatin1(c.params);
        editor.ParamsLeft();
        EXPECT_EQ(editor.Key().Caption, QString::fromLatin1(c.caption)) << c.params;
    }
}

TEST_F(KeyDefDlgTest, IncompleteKeysAreRefused)
{
    struct Case {
        const char *name;
        int code, value;
        bool withStep;
        bool accepted;
    };
    // Value 0 means "nothing chosen" for a product or group and is refused, but for a keyboard
    // switch it is the home keyboard and is valid. A macro is judged by its steps, not by its
    // value.
    const Case cases[] = {
        {"product without PLU", atProduct, 0, false, false},
        {"group without group", atProdGroup, 0, false, false},
        {"macro without steps", atMacro, 0, false, false},
        {"macro with a step", atMacro, 0, true, true},
        {"product", atProduct, 500, false, true},
        {"keyboard switch home", atKbdSwitch, 0, false, true},
    };
    for (const Case &c : cases) {
        Beeps = 0;
        TTRKeyDef key;
        key.Code = c.code;
        key.Value = c.value;
        if (c.withStep)
            KbdTest::AddStep(key, atFixed, 0, QStringLiteral("x"));
        TKeyDefEditor &editor = Load(key);
        // The editor is reused, so an Accepted left by an earlier case would otherwise make a
        // refusal look like a success.
        editor.setResult(QDialog::Rejected);
        editor.TryOk();
        EXPECT_EQ(editor.result() == QDialog::Accepted, c.accepted) << c.name;
        EXPECT_EQ(Beeps, c.accepted ? 0 : 1) << c.name;
        if (!c.accepted) {
            // A refusal also turns to the parameters page, where the missing entry is made.
            EXPECT_EQ(editor.CurrentPage(), TKeyDefEditor::pgParameters) << c.name;
        }
    }
}

TEST_F(KeyDefDlgTest, KeyboardSwitchesLeaveOutTheEditedKeyboard)
{
    TTRKeyDef key;
    key.Code = atKbdSwitch;
    key.Value = 4;
    TKeyDefEditor &editor = Load(key);
    editor.ShowPage(TKeyDefEditor::pgParameters);
    QStringList offered;
    for (int i = 0; i < editor.ValueCombo->count(); ++i)
        offered << editor.ValueCombo->itemText(i);
    // "Bar", the keyboard being edited, is absent from the list. HOME and GO BACK come before the
    // real keyboards and have values of their own: entry 1 stores -1.
    EXPECT_EQ(offered, (QStringList{"HOME", "GO BACK", "Kitchen", "Terrace", "Tiny"}));
    EXPECT_EQ(editor.ValueCombo->currentText(), QStringLiteral("Tiny"));
    editor.ListEntryChosen(1);
    EXPECT_EQ(editor.Key().Value, -1);
    EXPECT_EQ(editor.Key().Caption, QStringLiteral("GO BACK"));
}

TEST_F(KeyDefDlgTest, MacroStepsNeedWhatTheirActionActsOn)
{
    TTRKeyDef macro;
    macro.Code = atMacro;
    TKeyDefEditor &editor = Load(macro);
    struct Case {
        const char *name;
        int action;
        const char *params;
        bool accepted;
        int value;
    };
    const Case cases[] = {
        {"fixed without parameters", atFixed, "", false, 0},
        {"fixed", atFixed, "abc", true, 0},
        {"product without product", atProduct, "", false, 0},
        {"keyboard without keyboard", atKbdSwitch, "", true, TMacroItemDlg::NoKeyboard},
    };
    for (const Case &c : cases) {
        Beeps = 0;
        // Queued before AddStep, because that call blocks in the modal dialog and the timer fires
        // inside it. When TryOk refuses, the dialog is still open; WhenShown then cancels it, so
        // AddStep returns without a step.
        KbdTest::WhenShown<TMacroItemDlg>([&c](TMacroItemDlg &dialog) {
            dialog.SetAction(c.action);
            dialog.ShowValue(c.action == atKbdSwitch ? TMacroItemDlg::NoKeyboard : 0);
            dialog.ParamsEdit->setText(QString::fromLatin1(c.params));
            dialog.TryOk();
        });
        // Accepted steps pile up in the one loaded macro, so each case compares with the count
        // just before it. After the loop there are two: the fixed step and the keyboard step.
        const size_t before = editor.Key().GetMacrosList().size();
        editor.AddStep();
        const TMacroList &steps = editor.Key().GetMacrosList();
        EXPECT_EQ(steps.size(), before + (c.accepted ? 1 : 0)) << c.name;
        EXPECT_EQ(Beeps, c.accepted ? 0 : 1) << c.name;
        if (c.accepted) {
            EXPECT_EQ(steps.back()->Value, c.value) << c.name;
        }
    }
    editor.ShowPage(TKeyDefEditor::pgParameters);
    EXPECT_EQ(editor.MacroGrid->item(0, 0)->text(), QStringLiteral("FIXED"));
    // Row 1 is the keyboard step, and its value column shows NoKeyboard as -100.
    EXPECT_EQ(editor.MacroGrid->item(1, 1)->text(), QStringLiteral("-100"));
    editor.DeleteStep(0);
    EXPECT_EQ(editor.Key().GetMacrosList().size(), 1u);
    // One step is left, so index 5 is out of range and is answered with a beep. The last case in
    // the loop ended with no beeps, hence the count of 1.
    editor.ChangeStep(5);
    EXPECT_EQ(Beeps, 1);
}

TEST_F(KeyDefDlgTest, PicturesOfFunctionAndPaymentKeys)
{
    struct Case {
        const char *name;
        int value, image;
        bool glyphBoxEnabled;
        QColor shown;
    };
    // A function with its own picture shows that one and locks the glyph box. Payment and text
    // keys take theirs from the key pictures by Image, so the box stays enabled. The test pictures
    // are told apart by colour.
    const Case cases[] = {
        {"function with its own picture", 9, 9, false, Qt::blue},
        {"payment from the key pictures", 2001, 3, true, Qt::red},
        {"text key from the key pictures", 171, 4, true, Qt::green},
    };
    for (const Case &c : cases) {
        TTRKeyDef key;
        key.Code = atFunction;
        key.Value = c.value;
        key.Image = c.image;
        key.UseIcon = true;
        TKeyDefEditor &editor = Load(key);
        editor.ShowPage(TKeyDefEditor::pgLayout);
        EXPECT_EQ(editor.ShowGlyphBox->isEnabled(), c.glyphBoxEnabled) << c.name;
        // Opening the layout page must not alter the key, even where the glyph box is disabled.
        EXPECT_TRUE(editor.Key().UseIcon) << c.name;
        const QImage &glyph = editor.Preview->Glyph();
        ASSERT_FALSE(glyph.isNull()) << c.name;
        EXPECT_EQ(glyph.pixelColor(4, 4), c.shown) << c.name;
    }
    // Another picture chosen in the picker.
    Load(*Kbd(1).GetKey(1)).ShowPage(TKeyDefEditor::pgLayout);
    TKeyDefEditor &editor = Editor();
    editor.ShowGlyphClicked(true);
    editor.Picker->SpinTo(2);   // the entries: none, 3, 4
    EXPECT_EQ(editor.Key().Image, 4);
    EXPECT_EQ(editor.Preview->Glyph().pixelColor(4, 4), QColor(Qt::green));
    // The position picture and a chosen glyph exclude each other: Image goes from 4 to -1 and the
    // glyph box loses its tick.
    editor.ShowPosImageClicked(true);
    EXPECT_EQ(editor.Key().Image, -1);
    EXPECT_FALSE(editor.ShowGlyphBox->isChecked());
}

// The boxes take the key tables' widths (a peer's narrower table here): typing past one is
// undone. A caption made from a product's name that does not fit is refused at OK with the field
// named; the editor stays open on it with the caption, which may then be shortened.
TEST_F(KeyDefDlgTest, TextsHoldNoMoreThanTheKeyTables)
{
    TKeyDefEditor &editor = Load(*Kbd(1).GetKey(1));
    EXPECT_EQ(editor.PasswordEdit->maxLength(), 20);   // the installation's own table
    // The limits are, in order, caption 12, parameters 10, password 4 and step parameters 6, as
    // the checks below show.
    editor.FitTo({12, 10, 4, 6});
    EXPECT_EQ(editor.PasswordEdit->maxLength(), 4);
    EXPECT_EQ(editor.MacroItemDialog().ParamsEdit->maxLength(), 6);
    // Appends the text as a single insertion, so the limit accepts or undoes it whole: "01" would
    // take nine characters to 11, and both go, not just the second.
    const auto type = [](QPlainTextEdit *memo, const QString &text) {
        memo->moveCursor(QTextCursor::End);
        memo->insertPlainText(text);
    };
    editor.ShowPage(TKeyDefEditor::pgParameters);
    type(editor.ParamsEdit, QStringLiteral("123456789"));
    type(editor.ParamsEdit, QStringLiteral("01"));   // 11: undone
    EXPECT_EQ(editor.Key().Params, QStringLiteral("123456789"));
    editor.ShowPage(TKeyDefEditor::pgLayout);
    EXPECT_EQ(editor.CaptionMemo->toPlainText(), QStringLiteral("Soup"));
    // "Soup", the line break and "of days" make 4 + 1 + 7 = 12, which just fits; the "!" after it
    // would be the 13th and is undone.
    type(editor.CaptionMemo, QStringLiteral("\nof days"));   // 12
    type(editor.CaptionMemo, QStringLiteral("!"));
    EXPECT_EQ(editor.Key().Caption, QStringLiteral("Soup\nof days"));

    editor.ShowPage(TKeyDefEditor::pgParameters);
    editor.ProductChosen(Product(500));   // "Soup of the day": four lines joined by CR LF, 18 characters
    editor.TryOk();
    EXPECT_NE(editor.result(), QDialog::Accepted);
    EXPECT_TRUE(RefusalText(&editor).startsWith(QStringLiteral("C_CAPTION holds at most 12 characters"))) << RefusalText(&editor).toStdString();
    EXPECT_EQ(editor.CurrentPage(), TKeyDefEditor::pgLayout);
    // The box reports each break as one LF, so it shows 15 characters where the key's caption
    // holds 18.
    EXPECT_EQ(editor.CaptionMemo->toPlainText(), QStringLiteral("Soup\nof\nthe\nday"));
    QTextCursor cursor = editor.CaptionMemo->textCursor();
    cursor.movePosition(QTextCursor::End);
    // The last 8 characters are "the" and "day" with the break before each, which leaves "Soup"
    // and "of".
    cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor, 8);
    cursor.removeSelectedText();   // shortening is allowed
    // The breaks stay CR LF, as in the product's caption, whereas the caption typed earlier held a
    // bare LF. At 4 + 2 + 2 = 8 characters it fits the limit of 12, so the next OK succeeds.
    EXPECT_EQ(editor.Key().Caption, QStringLiteral("Soup\r\nof"));
    editor.TryOk();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
}

} // namespace KbdEditTesting
