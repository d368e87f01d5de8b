#pragma once
#include "core/FormTallricDialog.h"

#include <memory>

class QDialogButtonBox;
class QVBoxLayout;
class TDbItem;
class TDbItemList;
class TPluginData;

// The modal editor of one library item (a picture or a group): it edits a working copy, and only
// OK writes the copy into the item and its row.
class TFormBase : public TFormTallricDialog {
public:
    TFormBase(QWidget *owner, TPluginData &pluginData);
    ~TFormBase() override;

    TPluginData *PluginData = nullptr;   // not owned
    TDbItem *EditedItem = nullptr;
    std::unique_ptr<TDbItem> DbItem;      // the working copy
    bool OkPressed = false;

    // Shows the item in the editor; on OK the item takes the edited values and is saved. True on
    // OK (also when the save failed: the item then keeps the new values without a saved row);
    // false on Cancel and on an OK that changed nothing, which writes nothing.
    bool EditItem(TDbItem *item);
    // A new item: the editor runs on an empty working copy; on OK the new item goes into the list
    // and is saved under a new ID. None on Cancel or when it can not be saved.
    TDbItem *NewItem(int id);

    // The OK button: closes with OK when CheckAllowToClose lets it.
    void OkClicked();

    QDialogButtonBox *Buttons = nullptr;

protected:
    // Makes the working copy; the derived editor calls it once its item class is known.
    void MakeWorkingCopy();
    // Where the editor's controls go, above the buttons.
    QVBoxLayout *EditorLayout() const { return FEditorLayout; }

    virtual void DoBeforeNewItem(int id) = 0;
    virtual std::unique_ptr<TDbItem> GetItemClass() const = 0;
    virtual TDbItemList &GetItemList() const = 0;
    virtual void LoadItem() = 0;
    virtual bool CheckAllowToClose() { return true; }
    // What the error box of a failed save names ("picture", "group").
    virtual QString ItemKind() const = 0;

private:
    QVBoxLayout *FEditorLayout = nullptr;
};
