/*
 * Shows one touch keyboard as an editable grid, with a panel that describes the selected key.
 * Shortcuts, the context menu and mouse actions lead to commands; those that change a key first
 * check that they may, then update the key definition and its button and report the change through
 * FEvents. The button and the definition in FKbdDef are separate objects, so a change must reach
 * both. The selection drives the rest: when it changes, the panel and the enabled actions are
 * refreshed.
 */
#include "keyboards/TchKbdEdit.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/TouchKbdEx.h"
#include "keyboards/KbdClassesTallric.h"
#include "keyboards/KbdFrame.h"
#include "keyboards/KeyDefDlg.h"
#include "keyboards/KeyboardStore.h"
#include "keyboards/LookupKbdData.h"
#include "keyboards/MacroEdit.h"
#include "keyboards/TouchKeyClipboard.h"
#include "products/ListLoader.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"
#include "products/SelectGroupDlg.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace TchKbdEditDetail {

// A key's code is the index here, so the order must follow the codes; a keyboard switch has code 7
// and takes the eighth word.
const char *const KindWords[] = {"EMPTY", "FIXED", "PORODUCT", "WINDOW WITH PRODUCT", "FUNCTION",
                                 "WINDOW WITH FUNCTIONS", "GROUP OF PRODUCTS", "KEYBOARD SWITCH", "MACRO"};
constexpr int EditFormLevelCount = 9;

TTRKeyDef *KeyOf(const TTouchBtnEx *button)
{
    return button ? static_cast<TTRKeyDef *>(button->AnObject) : nullptr;
}

// An emptied key stays in place with atNone, so having a key object is not enough for a cell to
// count as filled.
bool HasCode(const TTouchBtnEx *button)
{
    const TTRKeyDef *key = KeyOf(button);
    return key && key->Code > 0;
}

// A macro key's steps, one line each: the action's word and what it acts on.
QString StepLines(const TTRKeyDef &key, const TTRKeyboardList *keyboards)
{
    // A fixed step acts on its parameters; the others are looked up by number. A key without a
    // step list gives an empty text. Untranslated, a keyboard step with value 0 reads "KEYBOARD:
    // HOME".
    QStringList lines;
    if (const TMacroList *steps = key.Macros())
        for (const auto &step : *steps) {
            QString value;
            switch (step->Action) {
            case atFixed: value = step->Params; break;
            case atProduct: value = KeyLookups::ProductName(step->Value); break;
            case atFunction: value = KeyLookups::FunctionName(step->Value); break;
            case atKbdSwitch: value = KeyLookups::KeyboardName(step->Value, keyboards); break;
            default: break;
            }
            lines << KeyLookups::StepActionWord(step->Action) + QStringLiteral(": ") + value;
        }
    return lines.join(u'\n');
}

} // namespace TchKbdEditDetail

using namespace TchKbdEditDetail;

// Every caller gets the same object, so a key copied in one editor window can be pasted in
// another.
TTouchKeyClipboard &KeyboardClipboard()
{
    static TTouchKeyClipboard clipboard;
    return clipboard;
}

TKeyboardEditForm::TKeyboardEditForm(TTouckKbdForm &owner, TTRKeyboardDef &keyboard, const TKbdEditorEvents &events)
    : QWidget(&owner, Qt::Window), FOwner(owner), FKbdDef(keyboard), FEvents(events)
{
    // The form deletes itself when closed; the destructor then takes it out of FKbdDef.Editor.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(keyboard.Name);
    Beep = [] { QApplication::beep(); };
    FKbdDef.Editor = this;

    FFrame = new TKeyboardFrame;
    FFrame->OnGetIcon = [this](const TTRKeyDef &key) { return GetKeyImage(key); };
    TDesignTouchKbd *grid = FFrame->TouchKbd();
    if (TDravikData *data = DravikData()) {
        grid->SetColor(data->KeyboardStyle.FrameUPColor());
        grid->KeyStyle().Assign(data->KeyboardStyle);
    }

    PreviewKey = new TTouchBtnEx;
    PreviewKey->setFixedSize(85, 85);
    if (TDravikData *data = DravikData())
        PreviewKey->UseStyle(&data->KeyboardStyle);
    KeyTypeText = new QLabel;
    NameText = new QLabel;
    UserLevelText = new QLabel;
    PasswordText = new QLabel;
    AsciiCodeText = new QLabel;
    DescriptionMemo = new QPlainTextEdit;
    DescriptionMemo->setReadOnly(true);
    DescriptionMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DescriptionMemo->setMaximumHeight(90);
    auto *texts = new QFormLayout;
    texts->addRow(Translate(QStringLiteral("Key type :")), KeyTypeText);
    texts->addRow(Translate(QStringLiteral("Name :")), NameText);
    texts->addRow(Translate(QStringLiteral("User level :")), UserLevelText);
    texts->addRow(Translate(QStringLiteral("Password :")), PasswordText);
    texts->addRow(Translate(QStringLiteral("Ascii code :")), AsciiCodeText);
    auto *description = new QFormLayout;
    description->addRow(Translate(QStringLiteral("Description :")), DescriptionMemo);
    auto *panel = new QHBoxLayout;
    panel->addWidget(PreviewKey);
    panel->addLayout(texts, 1);
    panel->addLayout(description, 2);
    auto *root = new QVBoxLayout(this);
    // Adding the widgets and layouts to root gives the widgets made above their parent, which then
    // frees them.
    root->addWidget(FFrame, 1);
    root->addLayout(panel);

    const auto action = [this](const char *text, const QKeySequence &shortcut) {
        auto *item = new QAction(Translate(QString::fromLatin1(text)), this);
        if (!shortcut.isEmpty()) {
            item->setShortcut(shortcut);
            item->setShortcutContext(Qt::WindowShortcut);
            // The shortcut works only while its action sits on a widget. The context menu is made
            // on demand, so the form itself has to carry the action.
            addAction(item);
        }
        return item;
    };
    CutAction = action("Cut", QKeySequence(Qt::CTRL | Qt::Key_X));
    CopyAction = action("Copy", QKeySequence(Qt::CTRL | Qt::Key_C));
    PasteAction = action("Past", QKeySequence(Qt::CTRL | Qt::Key_V));
    DeleteAction = action("Delete", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    ResizeAction = action("Resize && move", QKeySequence(Qt::CTRL | Qt::Key_R));
    GoToAction = action("Go to ...", {});
    FillAction = action("Fill products", QKeySequence(Qt::CTRL | Qt::Key_F));
    FillVerticalAction = action("Fill products vertically", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F));
    EditAction = action("Edit", {});
    const std::pair<QAction *, std::function<void()>> commands[] = {
        {CutAction, [this] { CutKey(); }},
        {CopyAction, [this] { CopyKey(); }},
        {PasteAction, [this] { PasteKey(); }},
        {DeleteAction, [this] { DeleteKey(); }},
        {ResizeAction, [this] { ResizeKey(); }},
        {GoToAction, [this] { GoToKeyboard(); }},
        {FillAction, [this] { FillWithProducts(false); }},
        {FillVerticalAction, [this] { FillWithProducts(true); }},
        {EditAction, [this] { EditKey(); }}};
    // A shortcut runs only what the menu would offer at that moment.
    for (const auto &entry : commands)
        connect(entry.first, &QAction::triggered, this, [this, command = entry.first, run = entry.second] {
            UpdateActions();
            if (command->isEnabled())
                run();
        });

    // A copy made elsewhere can change whether Paste is possible without a change of selection.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateActions(); });
    grid->OnSelection = [this](TDesignTouchKbd *, TTouchBtnEx *) {
        DescribeSelectedKey();
        UpdateActions();
    };
    grid->OnKeyDblClick = [this](TTouchKbdEx *, TTouchBtnEx *) { EditKey(); };
    grid->OnMouseDownKey = [this](TTouchBtnEx *button, Qt::MouseButton mouse, Qt::KeyboardModifiers modifiers, QPoint pos) {
        TTRKeyDef *key = KeyOf(button);
        if (mouse == Qt::LeftButton && (modifiers & Qt::ControlModifier) && key)
            KeyCtrlClicked(*key);
        else if (mouse == Qt::RightButton && button)
            ContextMenu()->popup(button->mapToGlobal(pos));
    };
    grid->OnBeforeResize = [this](TTouchBtnEx *button, bool &allowed) { allowed = CellWritable(button) && HasCode(button); };
    grid->OnButtonMove = [this](TDesignTouchKbd *, TTouchBtnEx *button, bool &accepted, int target) {
        MoveRequested(button, accepted, target);
    };
    grid->OnButtonScale = [this](TDesignTouchKbd *, TTouchBtnEx *button) { Scaled(button); };

    FFrame->LoadKeyboard(&FKbdDef, !Writable());
    DescribeSelectedKey();
    UpdateActions();
    resize(900, 640);
    showMaximized();
}

TKeyboardEditForm::~TKeyboardEditForm()
{
    // Leaves the pointer alone if another editor has registered itself meanwhile.
    if (FKbdDef.Editor == this)
        FKbdDef.Editor = nullptr;
}

bool TKeyboardEditForm::Writable() const
{
    // DeleteKey and EditKey call OnDeleteKey without testing it, and rely on this check. Moving
    // and scaling are not part of it: their handlers are tested where they are used.
    return !FKbdDef.ReadOnly && FEvents.OnChangeKey && FEvents.OnAddKey && FEvents.OnDeleteKey;
}

bool TKeyboardEditForm::CellWritable(const TTouchBtnEx *button) const
{
    return button && !button->ReadOnly() && Writable();
}

void TKeyboardEditForm::DoBeep()
{
    if (Beep)
        Beep();
}

TKeyDefEditor &TKeyboardEditForm::KeyEditor()
{
    // Made on first use and kept, so the settings below are applied once. The callbacks capture
    // this form, which owns the editor.
    if (!FKeyDefEditor) {
        FKeyDefEditor = std::make_unique<TKeyDefEditor>(this);
        FKeyDefEditor->Keyboard = &FKbdDef;
        FKeyDefEditor->ItemImageList = FOwner.ItemImageList();
        FKeyDefEditor->GetKeyImage = [this](const TTRKeyDef &key) { return GetKeyImage(key); };
        FKeyDefEditor->Beep = [this] { DoBeep(); };
        FKeyDefEditor->FitTo(FOwner.KeyTextWidths());
    }
    return *FKeyDefEditor;
}

QImage TKeyboardEditForm::GetKeyImage(const TTRKeyDef &key) const
{
    return FOwner.OnGetKeyImage(key);
}

void TKeyboardEditForm::SelectCell(int cellID)
{
    FFrame->TouchKbd()->SetSelectedByIndex(cellID);
    DescribeSelectedKey();
    UpdateActions();
}

TTouchBtnEx *TKeyboardEditForm::SelectedButton() const
{
    return FFrame->TouchKbd()->Selected();
}

TTRKeyDef *TKeyboardEditForm::SelectedKey() const
{
    return KeyOf(SelectedButton());
}

TTRKeyDef *TKeyboardEditForm::OwnKey(int cellID) const
{
    return FKbdDef.GetKey(cellID);
}

void TKeyboardEditForm::ReportAddOrChange(TTRKeyDef &key, bool added)
{
    const auto &event = added ? FEvents.OnAddKey : FEvents.OnChangeKey;
    if (event)
        event(FKbdDef.ID, key);
}

void TKeyboardEditForm::UpdateActions()
{
    TTouchBtnEx *button = SelectedButton();
    const TTRKeyDef *key = KeyOf(button);
    const bool coded = HasCode(button);
    const bool writable = CellWritable(button);
    // Cut, delete and resize need a filled cell that may be written; copying only reads, so it is
    // also offered on read-only cells.
    CutAction->setEnabled(coded && writable);
    CopyAction->setEnabled(coded);
    PasteAction->setEnabled(writable && KeyboardClipboard().HasTouchKey());
    DeleteAction->setEnabled(coded && writable);
    ResizeAction->setEnabled(coded && writable);
    // Values 0 and -1 stand for HOME and GO BACK and name no keyboard to open. Testing coded first
    // guarantees that key is not null.
    GoToAction->setEnabled(coded && key->Code == atKbdSwitch && key->Value > 0);
    FillAction->setEnabled(button && !coded && writable);
    FillVerticalAction->setEnabled(button && !coded && writable);
    EditAction->setEnabled(writable);
}

QMenu *TKeyboardEditForm::ContextMenu()
{
    UpdateActions();
    // The menu is a member because popup returns at once, and the menu must outlive the mouse
    // handler. Each call replaces the one before, so an earlier pointer must not be kept. The
    // actions belong to the form and survive the old menu.
    FMenu = std::make_unique<QMenu>(this);
    FMenu->addActions({CutAction, CopyAction, PasteAction, DeleteAction, ResizeAction});
    FMenu->addSeparator();
    FMenu->addAction(GoToAction);
    FMenu->addSeparator();
    FMenu->addActions({FillAction, FillVerticalAction});
    FMenu->addSeparator();
    FMenu->addAction(EditAction);
    FMenu->setDefaultAction(EditAction);
    return FMenu.get();
}

void TKeyboardEditForm::DescribeSelectedKey()
{
    TTouchBtnEx *button = SelectedButton();
    const TTRKeyDef *key = KeyOf(button);
    // The preview copies the button, not the key definition, so a change must reach the button
    // through LoadButton before this runs.
    PreviewKey->SetKeyCode(button ? button->KeyCode() : atNone);
    if (button) {
        PreviewKey->SetBkColor(button->GetBkColor());
        PreviewKey->SetFontColor(button->FontColor());
        PreviewKey->SetCaption(button->Caption());
        PreviewKey->SetGlyph(button->Glyph());
        PreviewKey->SetShowCaption(button->ShowCaption());
        PreviewKey->SetShowGlyph(button->ShowGlyph());
    }
    PreviewKey->Invalidate();
    QString name, description;
    if (!key || key->Code == atNone) {
        KeyTypeText->setText(Translate(QStringLiteral("EMPTY")));
        UserLevelText->clear();
        PasswordText->clear();
        AsciiCodeText->clear();
        NameText->clear();
        DescriptionMemo->clear();
        return;
    }
    const int code = key->Code;
    KeyTypeText->setText(code < int(std::size(KindWords)) ? Translate(QString::fromLatin1(KindWords[code])) : QString());
    const QChar dot(0x00B7);
    switch (code) {
    case atFixed: name = key->Caption.isEmpty() ? TKeyDefEditor::AsciiText(key->Value) : key->Caption; break;
    case atProduct: {
        const QString product = KeyLookups::ProductName(key->Value);
        // The name is put in last, so a percent sign in it is not taken for a placeholder. Product
        // 12 named Espresso reads "12 · Espresso"; an unknown PLU leaves the name empty.
        if (!product.isEmpty())
            name = QStringLiteral("%1 %2 %3").arg(key->Value).arg(dot).arg(product);
        break;
    }
    case atProdWindow: name = LookupKbdData::GetProdWinDescription(key->Value); break;
    case atFunction: {
        const QString function = KeyLookups::FunctionName(key->Value, &description);
        name = function.isEmpty() ? QString::number(key->Value) : QStringLiteral("%1 %2 %3").arg(key->Value).arg(dot).arg(function);
        break;
    }
    case atFuncWindow: name = LookupKbdData::GetFuncWinDescription(key->Value); break;
    case atProdGroup: name = LookupKbdData::GroupSelector()->GetGroupName(key->Value); break;
    case atKbdSwitch: name = KeyLookups::KeyboardName(key->Value, FKbdDef.TROwner()); break;
    case atMacro:
        name = key->Caption;
        description = StepLines(*key, FKbdDef.TROwner());
        break;
    default: break;
    }
    NameText->setText(name);
    DescriptionMemo->setPlainText(description);
    AsciiCodeText->setText(TKeyDefEditor::AsciiText(key->AsciiCode));
    // The number goes in before translation, so the lookup is made for a whole text such as "Level
    // 3". Levels outside 1 to 9, among them the 0 that FillProducts sets, show nothing.
    UserLevelText->setText(key->UserLevel >= 1 && key->UserLevel <= EditFormLevelCount
                               ? Translate(QStringLiteral("Level %1").arg(key->UserLevel))
                               : QString());
    // Only the length of the password is shown, one star for each character.
    PasswordText->setText(QString(key->UserPassword.size(), QLatin1Char('*')));
}

void TKeyboardEditForm::StayOnTop(bool value)
{
    // Both are read before the flag changes, because the change hides the window; the state brings
    // a maximized window back maximized.
    const bool visible = isVisible();
    const Qt::WindowStates state = windowState();
    setWindowFlag(Qt::WindowStaysOnTopHint, value);
    if (visible) {
        setWindowState(state);
        show();   // changing the flag hides a shown window
    }
}

void TKeyboardEditForm::EditKey()
{
    TTouchBtnEx *button = SelectedButton();
    if (!button)
        return;
    if (!CellWritable(button))
        return DoBeep();
    TTRKeyDef *key = OwnKey(button->ID);
    TTRKeyDef copy;
    // The dialog works on a copy, so Cancel leaves the key as it was. For a cell without a key the
    // copy starts blank and carries just the cell's ID.
    if (key) {
        copy.Assign(key);
    }
    copy.ID = button->ID;
    StayOnTop(true);
    const bool confirmed = KeyEditor().Edit(copy);
    StayOnTop(false);
    if (confirmed) {
        if (key) {
            key->Assign(&copy);
            FFrame->LoadButton(button, key);
            // A key edited to atNone counts as deleted: its button shrinks back to one cell, but
            // the object stays in FKbdDef with code atNone.
            if (key->Code != atNone) {
                ReportAddOrChange(*key, false);
            } else {
                FFrame->TouchKbd()->SetButtonScale(button, 1, 1);
                key->ScaleX = key->ScaleY = 1;
                FEvents.OnDeleteKey(FKbdDef.ID, key->ID);
            }
        } else if (copy.Code != atNone) {
            // A cell left empty in the dialog adds nothing. The ID is set again after Assign, so
            // the new key belongs to this cell whatever Assign copied.
            auto added = std::make_unique<TTRKeyDef>();
            added->Assign(&copy);
            added->ID = button->ID;
            auto *joined = static_cast<TTRKeyDef *>(FKbdDef.Add(std::move(added)));
            FFrame->LoadButton(button, joined);
            ReportAddOrChange(*joined, true);
        }
    }
    DescribeSelectedKey();
    UpdateActions();
}

void TKeyboardEditForm::DeleteKey()
{
    TTouchBtnEx *button = SelectedButton();
    TTRKeyDef *key = KeyOf(button);
    // The key on the button may be another object than the one FKbdDef returns for the cell; it is
    // deleted only when both are the same. HasCode comes first because it also rules out a null
    // button.
    if (!HasCode(button) || !CellWritable(button) || key != OwnKey(button->ID))
        return DoBeep();
    FFrame->TouchKbd()->SetButtonScale(button, 1, 1);
    // The key object is emptied, not removed, so OwnKey still finds it and a later paste or fill
    // reuses it.
    key->Code = atNone;
    key->ScaleX = key->ScaleY = 1;
    FFrame->LoadButton(button, key);
    FEvents.OnDeleteKey(FKbdDef.ID, key->ID);
    DescribeSelectedKey();
    UpdateActions();
}

void TKeyboardEditForm::CopyKey()
{
    if (TTRKeyDef *key = SelectedKey(); key && key->Code > 0)
        KeyboardClipboard().Copy(*key);
    UpdateActions();
}

void TKeyboardEditForm::CutKey()
{
    // Checked before copying, so a cut refused here leaves the clipboard as it was.
    if (!HasCode(SelectedButton()) || !CellWritable(SelectedButton()))
        return DoBeep();
    CopyKey();
    DeleteKey();
}

void TKeyboardEditForm::PasteKey()
{
    TTouchBtnEx *button = SelectedButton();
    if (!CellWritable(button))
        return DoBeep();
    TTRKeyDef *key = OwnKey(button->ID);
    const bool added = !key;
    // Paste writes to a local key that starts from the present one, so a failed paste changes
    // neither the keyboard nor the button.
    TTRKeyDef pasted;
    if (key)
        pasted.Assign(key);
    QString error;
    if (!KeyboardClipboard().Paste(pasted, &error)) {
        if (!error.isEmpty())
            MessageBoxes::ShowError(error, MessageBoxes::CancelButton);
        return;
    }
    if (added) {
        auto fresh = std::make_unique<TTRKeyDef>();
        fresh->ID = button->ID;
        key = static_cast<TTRKeyDef *>(FKbdDef.Add(std::move(fresh)));
    }
    key->Assign(&pasted);
    FFrame->LoadButton(button, key);
    ReportAddOrChange(*key, added);
    DescribeSelectedKey();
    UpdateActions();
}

void TKeyboardEditForm::ResizeKey()
{
    FFrame->TouchKbd()->ResizeButton();
}

void TKeyboardEditForm::GoToKeyboard()
{
    if (TTRKeyDef *key = SelectedKey(); key && key->Code == atKbdSwitch && key->Value > 0)
        FOwner.EditKeyboard(key->Value);
}

void TKeyboardEditForm::KeyCtrlClicked(TTRKeyDef &key)
{
    if (key.Code != atKbdSwitch)
        return;
    if (key.Value > 0) {
        FOwner.EditKeyboard(key.Value);
    } else if (key.Value == VIRTKEYBOARDCODE) {
        bool ok = false;
        // The section is the number in Params: " 3 " gives 3, while an empty or other text gives
        // -1.
        const int section = key.Params.trimmed().toInt(&ok);
        FOwner.EditMODKeyboard(&FKbdDef, &key, ok ? section : -1);
    }
}

void TKeyboardEditForm::MoveRequested(TTouchBtnEx *button, bool &accepted, int target)
{
    TTRKeyDef *key = KeyOf(button);
    TTouchBtnEx *targetButton = FFrame->Button(target);
    accepted = FEvents.OnMoveKey && key && key == OwnKey(button->ID) && targetButton && !targetButton->ReadOnly();
    if (!accepted)
        return;
    // Dropping a key on its own cell is accepted but changes and reports nothing.
    if (key->ID == target)
        return;
    const int formerID = key->ID;
    // Looked up before key takes the target ID, or the search could find the moved key itself.
    // Moving key 3 onto key 8 swaps them: the other gets 3, the moved one 8, and the handler
    // receives both with the former ID 3.
    TTRKeyDef *other = OwnKey(target);
    if (other)
        other->ID = formerID;
    key->ID = target;
    FEvents.OnMoveKey(FKbdDef.ID, *key, other, formerID);
}

void TKeyboardEditForm::Scaled(TTouchBtnEx *button)
{
    TTRKeyDef *key = KeyOf(button);
    if (!key || !FEvents.OnScaleKey || key != OwnKey(button->ID))
        return;
    // The button already has its new scale; the definition follows it here. Without a scale
    // handler this is not reached, and the key keeps its old scale.
    key->ScaleX = button->ScaleX();
    key->ScaleY = button->ScaleY();
    FEvents.OnScaleKey(FKbdDef.ID, *key);
    DescribeSelectedKey();
}

void TKeyboardEditForm::FillWithProducts(bool vertically)
{
    QList<TProductInfo *> products;
    StayOnTop(true);
    const bool chosen = LookupKbdData::ProductSelector()->SeekProduct(products);
    StayOnTop(false);
    if (chosen)
        FillProducts(products, vertically);
}

int TKeyboardEditForm::NextFreeCell(int cellID, bool vertically) const
{
    const TDesignTouchKbd *grid = FFrame->TouchKbd();
    const int cols = grid->ColCount(), rows = grid->RowCount();
    // A cell is free only when the grid reports the place as empty and FKbdDef has no coded key
    // for it.
    const auto free = [&](int id) {
        const TTRKeyDef *own = OwnKey(id);
        return grid->EmptyPlace(grid->IDToPoint(id)) && (!own || own->Code == atNone);
    };
    if (!vertically) {
        for (int id = cellID + 1; id <= rows * cols; ++id)
            if (free(id))
                return id;
        return -1;
    }
    // On 4 columns and 3 rows, cell 6 lies in column 1, row 1, both counted from 0. The search
    // tries row 2, which is 2 * 4 + 1 + 1 = 10, then column 2 from the top: 3, 7, 11. It does not
    // go back to earlier columns.
    const int column = (cellID - 1) % cols, row = (cellID - 1) / cols;
    for (int c = column; c < cols; ++c)
        for (int r = c == column ? row + 1 : 0; r < rows; ++r)
            if (const int id = r * cols + c + 1; free(id))
                return id;
    return -1;
}

void TKeyboardEditForm::FillProducts(const QList<TProductInfo *> &products, bool vertically)
{
    TTouchBtnEx *button = SelectedButton();
    if (!button || HasCode(button) || !CellWritable(button))
        return DoBeep();
    int cell = button->ID;
    for (const TProductInfo *product : products) {
        // A null entry is skipped without using up a cell.
        if (!product)
            continue;
        TTRKeyDef *key = OwnKey(cell);
        const bool added = !key;
        if (added) {
            auto fresh = std::make_unique<TTRKeyDef>();
            fresh->ID = cell;
            key = static_cast<TTRKeyDef *>(FKbdDef.Add(std::move(fresh)));
        }
        // A reused key may still hold what its cell had before, so its steps, parameters, level,
        // password and ASCII code are reset.
        key->FreeMacros();
        key->ScaleX = key->ScaleY = 1;
        key->Code = atProduct;
        key->Value = product->PLU();
        key->BColor = WindowsColorValue(product->BColor);
        key->FColor = WindowsColorValue(product->FColor);
        key->Caption = product->BtnTitle.isEmpty() ? product->LongName : product->BtnTitle;
        key->Params.clear();
        key->Image = product->ImageID;
        key->UserLevel = 0;
        key->UserPassword.clear();
        // Without an image the text is always shown, so a key does not end up with neither: title
        // off and image off still gives text.
        key->UseText = product->UseTitle || !product->UseImage;
        key->UseIcon = product->UseImage;
        key->AsciiCode = 0;
        FFrame->LoadButton(cell, key);
        ReportAddOrChange(*key, added);
        // The search starts behind the cell just filled; when no free cell is left, the remaining
        // products are dropped.
        cell = NextFreeCell(cell, vertically);
        if (cell < 0)
            break;
    }
    DescribeSelectedKey();
    UpdateActions();
}
