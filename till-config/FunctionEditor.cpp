/*
 * Lets the user edit one function of the till configuration: its name, type, print group and the
 * other functions it includes. The TFunctionEditor constructor fills the controls from the
 * function, and TryAccept checks them and writes them back through StoreEntered, with an undo at
 * hand. Print groups follow a different path: EditPrintGroup saves them at once, before the
 * dialog's own OK, and notes renamed ones in the caller's list. DoEditFunction ties this together
 * and runs the dialog. TFormCommonNameEditor is a small separate dialog for a single name.
 */
#include "till-config/FunctionEditor.h"

#include "core/MessageBoxes.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "platform/os/Exception.h"
#include "till-config/ConfigItems.h"
#include "till-config/DmConfigData.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace FunctionEditorDetail {

// Item data role under which each entry of the include list carries the address of its TFunction.
constexpr int FunctionRole = Qt::UserRole + 1;

// Group 3 named Bar shows as "3 Bar". Adding and renaming both use this, so the entries look
// alike.
QString GroupText(const TPrintGroup &group)
{
    return QString::number(group.ID()) + QLatin1Char(' ') + group.Name();
}

// Null when there is no data module or it has no list; callers must test for it.
TPrintGroupList *PrintGroups()
{
    TDmConfigData *data = DmConfigData();
    return data ? data->PrintGroupList.get() : nullptr;
}

TPrintGroup *FindPrintGroup(int id)
{
    TPrintGroupList *groups = PrintGroups();
    return groups ? static_cast<TPrintGroup *>(groups->FindKey(id)) : nullptr;
}

} // namespace FunctionEditorDetail

using namespace FunctionEditorDetail;

// ---- TFormCommonNameEditor ----

TFormCommonNameEditor::TFormCommonNameEditor(QWidget *owner) : TFormCommonEditor(owner)
{
    setWindowTitle(Translate(QStringLiteral("Name")));
    auto *form = new QFormLayout(EditorPanel());
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(Translate(QStringLiteral("Name:")), FName = new QLineEdit);
    FName->setObjectName(QStringLiteral("edName"));
    FName->setMinimumWidth(240);
}

// An empty name is refused by returning false, with the focus put back into the field.
bool TFormCommonNameEditor::CanCloseOnOk()
{
    if (!FName->text().isEmpty())
        return true;
    FName->setFocus();
    return false;
}

void TFormCommonNameEditor::SetReference(void *reference)
{
    // The pointer must be to a QString, or null for an empty field. The text is only copied in;
    // the caller fetches the result with Text().
    FName->setText(reference ? *static_cast<const QString *>(reference) : QString());
}

QString TFormCommonNameEditor::Text() const
{
    return FName->text();
}

// ---- TFunctionEditor ----

TFunctionEditor::TFunctionEditor(TFunction &function, TFunctionsList &functions, std::vector<TPrintGroup *> &updatedGroups,
                                 QWidget *owner)
    : TFormTallricDialog(owner), FFunction(function), FFunctions(functions), FUpdatedGroups(updatedGroups)
{
    // The dialog keeps references to the function, the list and the vector of updated groups, so
    // all three must outlive it.
    setWindowTitle(Translate(QStringLiteral("Function")));
    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Function :")), FName = new QLineEdit);
    form->addRow(Translate(QStringLiteral("Function type :")), FType = new QComboBox);
    form->addRow(Translate(QStringLiteral("Functions include :")), FInclude = new QListWidget);
    auto *groupRow = new QHBoxLayout;
    groupRow->addWidget(FPrintGroup = new QComboBox, 1);
    groupRow->addWidget(FGroupButton = new QToolButton);
    form->addRow(Translate(QStringLiteral("Print Group:")), groupRow);
    FName->setObjectName(QStringLiteral("edName"));
    FType->setObjectName(QStringLiteral("cbType"));
    FInclude->setObjectName(QStringLiteral("clbInclude"));
    FPrintGroup->setObjectName(QStringLiteral("cbPrintGroup"));
    FGroupButton->setText(QStringLiteral("..."));
    FGroupButton->setPopupMode(QToolButton::InstantPopup);

    FMenu = new QMenu(this);
    // A group that cannot be stored is reported; the dialog stays open.
    const auto edit = [this](bool isNew) {
        // Qt does not support exceptions that leave a slot, so they have to be caught here, inside
        // the call made by the menu.
        try {
            EditPrintGroup(isNew);
        } catch (const Exception &error) {
            MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        }
    };
    // The slots hold copies of `edit`, because the local one is gone when a menu item is clicked.
    connect(FMenu->addAction(Translate(QStringLiteral("Add New..."))), &QAction::triggered, this, [edit] { edit(true); });
    FChangeAction = FMenu->addAction(Translate(QStringLiteral("Change...")));
    connect(FChangeAction, &QAction::triggered, this, [edit] { edit(false); });
    connect(FMenu->addAction(Translate(QStringLiteral("Clear"))), &QAction::triggered, this, [this] { ClearPrintGroup(); });
    FGroupButton->setMenu(FMenu);
    // UpdateMenu uses FChangeAction, so this connection comes after that action is created:
    // filling the combo box below already changes its index.
    connect(FPrintGroup, &QComboBox::currentIndexChanged, this, [this] { UpdateMenu(); });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(Translate(QStringLiteral("OK")));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Cancel")));
    // OK leads to TryAccept and not straight to accept, so the dialog can stay open when an entry
    // is refused.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { TryAccept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(buttons);

    // The combo boxes must have their items before the function's type and group can be selected
    // in them.
    FillFunctionTypeComboBox();
    FillPrintGroupComboBox();
    LimitEdit(*FName, ConfigTextWidth(&functions, "NAME"));
    FName->setText(function.Name());
    // A stored type outside the list selects nothing instead of a wrong entry.
    FType->setCurrentIndex(function.FuncType >= 0 && function.FuncType < FType->count() ? function.FuncType : -1);
    // The first item added to an empty combo box becomes the current one. If the function's group
    // is not found, findData gives -1 and clears that selection.
    FPrintGroup->setCurrentIndex(FPrintGroup->findData(function.PrintGroupId));
    for (int i = 0; i < functions.Count(); ++i) {
        TFunction *other = functions[i];
        if (other == &function || other->Deleted)
            continue;
        auto *entry = new QListWidgetItem(other->Name(), FInclude);
        // The entry keeps a bare address, so functions must not be removed from the list while the
        // dialog is open.
        entry->setData(FunctionRole, QVariant::fromValue(quintptr(other)));
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Unchecked);
    }
    // Works on the entries just added, so it has to follow the loop.
    SetInclude(function.Include);
    // Called directly because without any print group the index stays at -1 and no change is
    // signalled.
    UpdateMenu();
}

// The position in DefTypes is the value stored as FuncType, so the order of that array matters.
void TFunctionEditor::FillFunctionTypeComboBox()
{
    FType->clear();
    for (const char *name : DefTypes)
        FType->addItem(Translate(QLatin1String(name)));
}

void TFunctionEditor::FillPrintGroupComboBox()
{
    FPrintGroup->clear();
    if (TPrintGroupList *groups = PrintGroups())
        for (int i = 0; i < groups->Count(); ++i)
            AddPrintGroup(*(*groups)[i]);
}

// The ID goes along as item data; GetPrintGroupId and the search for the function's group depend
// on it.
void TFunctionEditor::AddPrintGroup(const TPrintGroup &group)
{
    FPrintGroup->addItem(GroupText(group), group.ID());
}

void TFunctionEditor::UpdatePrintGroupComboBox(const TPrintGroup &group, int index)
{
    if (index >= 0 && index < FPrintGroup->count())
        FPrintGroup->setItemText(index, GroupText(group));
}

void TFunctionEditor::UpdateMenu()
{
    FChangeAction->setEnabled(FPrintGroup->currentIndex() >= 0);
}

// Function n belongs to bit n - 1: a set of 5 has bits 0 and 2 and ticks functions 1 and 3. The
// range is tested before shifting, since a shift by a negative count or by 32 is undefined;
// functions outside 1 to 32 appear unticked.
void TFunctionEditor::SetInclude(quint32 include)
{
    for (int i = 0; i < FInclude->count(); ++i) {
        QListWidgetItem *entry = FInclude->item(i);
        const auto *function = reinterpret_cast<const TFunction *>(entry->data(FunctionRole).value<quintptr>());
        const int bit = function->ID() - 1;
        const bool ticked = bit >= 0 && bit < 32 && (include & (1u << bit));
        entry->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

// Starts from the stored set and changes only what the list shows: with 5 stored, unticking
// function 3 clears bit 2 and leaves 1.
quint32 TFunctionEditor::GetInclude() const
{
    // The bits the list does not show (this function, deleted ones, bits without a function)
    // stay as they were: a deleted function that comes back finds its place in the set.
    quint32 include = FFunction.Include;
    for (int i = 0; i < FInclude->count(); ++i) {
        QListWidgetItem *entry = FInclude->item(i);
        const auto *function = reinterpret_cast<const TFunction *>(entry->data(FunctionRole).value<quintptr>());
        const int bit = function->ID() - 1;
        if (entry->checkState() == Qt::Checked)
            include |= 1u << unsigned(bit & 31);
        else if (bit >= 0 && bit < 32)
            include &= ~(1u << unsigned(bit));
    }
    return include;
}

// No selection is expressed as group 0.
int TFunctionEditor::GetPrintGroupId() const
{
    return FPrintGroup->currentIndex() < 0 ? 0 : FPrintGroup->currentData().toInt();
}

// Only takes the selection away; the group itself remains, and the function changes only on OK.
void TFunctionEditor::ClearPrintGroup()
{
    FPrintGroup->setCurrentIndex(-1);
}

// Adds a print group or renames the selected one. The change is saved immediately and is not taken
// back if the function dialog is cancelled afterwards.
void TFunctionEditor::EditPrintGroup(bool isNew)
{
    TDmConfigData *data = DmConfigData();
    if (!data || !data->PrintGroupList)
        return QApplication::beep();
    if (!isNew && FPrintGroup->currentIndex() < 0)
        return QApplication::beep();
    const int index = FPrintGroup->currentIndex();
    const int id = GetPrintGroupId();
    QString name;
    if (!isNew)
        if (const TPrintGroup *group = FindPrintGroup(id))
            name = group->Name();
    TFormPrintGroupEditor editor(this);
    LimitEdit(*editor.NameEdit(), ConfigTextWidth(data->PrintGroupList.get(), "NAME"));
    if (!editor.Edit(&name))
        return;
    name = editor.Text();
    // The new group is saved before it joins the list and the combo box, so a failed save leaves
    // both as they were.
    if (isNew) {
        auto group = std::make_unique<TPrintGroup>();
        group->SetName(name);
        data->SavePrintGroup(*group);   // a failure raises and frees the group
        // Taken before the move, after which `group` can no longer be used; the object lives on in
        // the list.
        const TPrintGroup &added = *group;
        data->PrintGroupList->Add(std::move(group));
        AddPrintGroup(added);
        // New items are appended, so the added group is the last one.
        FPrintGroup->setCurrentIndex(FPrintGroup->count() - 1);
        return;
    }
    // A missing group was passed over above, where it only left the name blank, but without an
    // object there is nothing to rename. The menu's handler reports the error.
    TPrintGroup *group = FindPrintGroup(id);
    if (!group)
        throw Exception(QStringLiteral("Strange, current print group object is null. It should not be the case."));
    // The shared object is renamed before saving, so a failed save must put the old name back
    // before passing the error on.
    const QString oldName = group->Name();
    group->SetName(name);
    try {
        data->SavePrintGroup(*group);
    } catch (...) {
        group->SetName(oldName);
        throw;
    }
    // Reached only after a successful save; a group renamed twice is listed once.
    if (std::find(FUpdatedGroups.begin(), FUpdatedGroups.end(), group) == FUpdatedGroups.end())
        FUpdatedGroups.push_back(group);
    UpdatePrintGroupComboBox(*group, index);
    FPrintGroup->setCurrentIndex(index);
}

// Checks the entries, then stores them. Any refusal returns early and leaves the dialog open.
void TFunctionEditor::TryAccept()
{
    const QString name = FName->text().trimmed();
    if (name.isEmpty()) {
        RefuseField(FName, Translate(QStringLiteral("Enter the function's name.")));
        return;
    }
    if (!CheckFittingBox(*FName, QStringLiteral("NAME"), ConfigTextWidth(&FFunctions, "NAME"), name))
        return;
    const int type = FType->currentIndex();
    const quint32 include = GetInclude();
    const int printGroup = GetPrintGroupId();
    // With nothing to store, OK ends like Cancel and DoEditFunction returns false. A deleted
    // function goes on even if unchanged, because storing brings it back, and so does a dialog in
    // which a group was renamed.
    if (name == FFunction.Name() && type == FFunction.FuncType && include == FFunction.Include &&
        printGroup == FFunction.PrintGroupId && !FFunction.Deleted && FUpdatedGroups.empty())
        return reject();
    const auto put = [this](const QString &n, int funcType, quint32 bits, int group, bool deleted) {
        FFunction.SetName(n);
        FFunction.FuncType = funcType;
        FFunction.Include = bits;
        FFunction.PrintGroupId = group;
        FFunction.Deleted = deleted;
    };
    // The second lambda copies the old values when it is created, before the first can overwrite
    // them, so it can restore the function completely, including its deleted mark.
    if (!StoreEntered([&] { put(name, type, include, printGroup, false); },
                      [put, n = FFunction.Name(), funcType = FFunction.FuncType, bits = FFunction.Include,
                       group = FFunction.PrintGroupId, deleted = FFunction.Deleted] { put(n, funcType, bits, group, deleted); },
                      FStore))
        return;
    accept();
}

// True only if the function was stored. Check updatedGroups even after false: a group renamed
// before Cancel is already saved and listed there.
bool DoEditFunction(TFunction &function, TFunctionsList &functions, std::vector<TPrintGroup *> &updatedGroups,
                    const TConfigStore &store)
{
    TFunctionEditor editor(function, functions, updatedGroups, QApplication::activeWindow());
    editor.SetStore(store);
    return editor.exec() == QDialog::Accepted;
}
