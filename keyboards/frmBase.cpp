/*
 * Runs an OK/Cancel dialog over a working copy, DbItem, so the edited item changes only after OK.
 * EditItem and NewItem both call LoadItem and wait in exec; the first then copies the values back
 * into the item, the second adds a new item to the list, and each saves the row.
 */
#include "keyboards/frmBase.h"

#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "keyboards/pluginClasses.h"
#include "platform/os/Exception.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

TFormBase::TFormBase(QWidget *owner, TPluginData &pluginData) : TFormTallricDialog(owner), PluginData(&pluginData)
{
    auto *root = new QVBoxLayout(this);
    FEditorLayout = new QVBoxLayout;
    root->addLayout(FEditorLayout, 1);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    Buttons->button(QDialogButtonBox::Ok)->setText(Translate(QStringLiteral("OK")));
    Buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Cancel")));
    root->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, [this] { OkClicked(); });
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TFormBase::~TFormBase() = default;

// Has to run before EditItem or NewItem, which dereference DbItem.
void TFormBase::MakeWorkingCopy()
{
    DbItem = GetItemClass();
    DbItem->ItemList = &GetItemList();
}

void TFormBase::OkClicked()
{
    // The editor may keep the dialog open (a group without a name).
    OkPressed = CheckAllowToClose();
    if (OkPressed)
        accept();
}

bool TFormBase::EditItem(TDbItem *item)
{
    EditedItem = item;
    if (item)
        DbItem->Assign(*item);
    LoadItem();
    if (exec() != QDialog::Accepted)
        return false;
    // OK without a change writes nothing and counts as Cancel.
    if (item && item->SameValues(*DbItem))
        return false;
    // Without an item the accepted values stay in DbItem for the caller and nothing is saved.
    if (!item || !item->Assign(*DbItem))
        return true;
    try {
        item->SaveToTable();
    } catch (const Exception &error) {
        // The item keeps the new values in memory; the user learns that its row did not.
        MessageBoxes::ShowError(CanNotText(QStringLiteral("save ") + ItemKind() + QLatin1Char(' ') + QString::number(item->Id), error.Message()),
                                MessageBoxes::OkButton);
    }
    return true;
}

TDbItem *TFormBase::NewItem(int id)
{
    EditedItem = nullptr;
    DoBeforeNewItem(id);
    LoadItem();
    if (exec() != QDialog::Accepted)
        return nullptr;
    std::unique_ptr<TDbItem> created = GetItemClass();
    created->Assign(*DbItem);
    // Set after Assign, so an Id copied from the working copy cannot stay.
    created->Id = -1;
    // The raw pointer is taken before the move, which leaves created empty; from then on the list
    // owns the item.
    TDbItem *item = created.get();
    TDbItemList &list = GetItemList();
    list.AddExistingItem(std::move(created));
    try {
        item->SaveToTable();
    } catch (const Exception &error) {
        // Unlike in EditItem, a failed save undoes the change in memory, so no item without a row
        // stays in the list.
        list.RemoveItem(item);
        MessageBoxes::ShowError(CanNotText(QStringLiteral("add new ") + ItemKind(), error.Message()), MessageBoxes::OkButton);
        return nullptr;
    }
    return item;
}
