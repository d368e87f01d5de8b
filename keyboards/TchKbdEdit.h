#pragma once
#include "keyboards/TchKbdView.h"

#include <QImage>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class TKeyboardFrame;
class TKeyDefEditor;
class TProductInfo;
class TTouchBtnEx;
class TTouchKeyClipboard;

// The program's touch-key clipboard: one for every keyboard window, so a key copied in one
// window is pasted in another with its password.
TTouchKeyClipboard &KeyboardClipboard();

// The window in which one touch keyboard is designed on its key grid as the till shows it: keys
// edited in the key definition editor, cut, copied and pasted, deleted, resized and moved, empty
// cells filled with products; a panel describes the selected key. Every change is reported
// through the events the keyboards page gave; a window without events (a read-only keyboard)
// only shows the keyboard.
class TKeyboardEditForm : public QWidget {
public:
    TKeyboardEditForm(TTouckKbdForm &owner, TTRKeyboardDef &keyboard, const TKbdEditorEvents &events);
    ~TKeyboardEditForm() override;

    TTRKeyboardDef &Keyboard() const { return FKbdDef; }
    TKeyboardFrame *KbdFrame() const { return FFrame; }
    // The key definition editor, made on first use.
    TKeyDefEditor &KeyEditor();
    // The picture the page shows for a key.
    QImage GetKeyImage(const TTRKeyDef &key) const;

    // Selects the key on the cell (what a click does).
    void SelectCell(int cellID);
    TTouchBtnEx *SelectedButton() const;
    // The selected cell's key: the keyboard's own or a template's; null for none.
    TTRKeyDef *SelectedKey() const;

    // The commands, on the selected cell.
    void EditKey();
    void CutKey();
    void CopyKey();
    void PasteKey();
    void DeleteKey();
    void ResizeKey();
    void GoToKeyboard();
    // Runs the product seek dialog for several products and places them from the selected cell.
    void FillWithProducts(bool vertically);
    // Places the products from the selected cell on, row by row or column by column; products
    // beyond the last free cell are dropped.
    void FillProducts(const QList<TProductInfo *> &products, bool vertically);
    // The next free cell after `cellID`; -1 for none.
    int NextFreeCell(int cellID, bool vertically) const;
    // Ctrl + left click on a key.
    void KeyCtrlClicked(TTRKeyDef &key);
    // Sets each command's enabling for the selected cell.
    void UpdateActions();
    // The grid's context menu, with the commands as they are enabled now.
    QMenu *ContextMenu();
    void DescribeSelectedKey();

    std::function<void()> Beep;

    QAction *CutAction, *CopyAction, *PasteAction, *DeleteAction, *ResizeAction, *GoToAction, *FillAction,
        *FillVerticalAction, *EditAction;
    TTouchBtnEx *PreviewKey;
    QLabel *KeyTypeText, *NameText, *UserLevelText, *PasswordText, *AsciiCodeText;
    QPlainTextEdit *DescriptionMemo;

private:
    bool Writable() const;
    bool CellWritable(const TTouchBtnEx *button) const;
    // The keyboard's own key on the cell; null for none.
    TTRKeyDef *OwnKey(int cellID) const;
    void ReportAddOrChange(TTRKeyDef &key, bool added);
    void MoveRequested(TTouchBtnEx *button, bool &accepted, int target);
    void Scaled(TTouchBtnEx *button);
    void StayOnTop(bool value);
    void DoBeep();

    TTouckKbdForm &FOwner;
    TTRKeyboardDef &FKbdDef;
    TKbdEditorEvents FEvents;
    TKeyboardFrame *FFrame;
    std::unique_ptr<TKeyDefEditor> FKeyDefEditor;
    std::unique_ptr<QMenu> FMenu;
};
