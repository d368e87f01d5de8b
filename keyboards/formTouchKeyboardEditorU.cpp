/*
 * Edits the name, group and validity of one keyboard. Edit notes the groups and hands the keyboard
 * to the base class; BeforeEdit copies its values into the controls, and choosing a group later
 * loads that group's validity over the shown one. On OK the group choice is checked,
 * TakeControlValues moves the controls into FCurrentKbd and SaveToDb writes it; RestoreValues puts
 * the old values back after a failed store.
 */
#include "keyboards/formTouchKeyboardEditorU.h"

#include "foundation/LanguageManager.h"
#include "foundation/ValidityEx.h"
#include "keyboards/KbdClassesTallric.h"
#include "keyboards/KeyboardStore.h"
#include "platform/os/Exception.h"
#include "platform/ui/Refusal.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

TFormTouchKeyboardEditor::TFormTouchKeyboardEditor(QWidget *owner, const QString &databaseName)
    : TFormCommonKeyboardEditor(owner, databaseName)
{
    setWindowTitle(Translate(QStringLiteral("Keyboard property")));
    NameLabel->setText(Translate(QStringLiteral("Keyboard name")));
    GroupComboBox = new QComboBox;
    GroupComboBox->setObjectName(QStringLiteral("GroupComboBox"));
    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Keyboard group")), GroupComboBox);
    FieldsLayout()->addLayout(form);
    connect(GroupComboBox, &QComboBox::currentIndexChanged, this, [this] { GroupChosen(); });
}

bool TFormTouchKeyboardEditor::Edit(TTRKeyboardDef *keyboard, TKbdGroupList *groups)
{
    FGroups = groups;
    return TFormCommonEditor::Edit(keyboard);
}

// The void pointer is cast unchecked, so the caller must pass a TTRKeyboardDef.
void TFormTouchKeyboardEditor::SetReference(void *reference)
{
    FCurrentKbd = static_cast<TTRKeyboardDef *>(reference);
}

QString TFormTouchKeyboardEditor::NameTable() const
{
    return TKeyboardStore::KeyboardTable;
}

int TFormTouchKeyboardEditor::GetObjectId() const
{
    return FCurrentKbd ? FCurrentKbd->ID : 0;
}

TCustomValidity &TFormTouchKeyboardEditor::GetPosValidity()
{
    return Validities().KeyboardValidity();
}

TCustomValidity &TFormTouchKeyboardEditor::GetConceptValidity()
{
    return Validities().KeyboardConceptValidity();
}

void TFormTouchKeyboardEditor::BeforeEdit()
{
    TFormCommonKeyboardEditor::BeforeEdit();
    NameEdit->setText(FCurrentKbd ? FCurrentKbd->Name : QString());
    SetKeyboardGroups(FGroups, FCurrentKbd ? FCurrentKbd->GroupID : 0);
    ActiveGroup = SelectedGroup();
}

void TFormTouchKeyboardEditor::SetKeyboardGroups(TKbdGroupList *groups, int select)
{
    // Filling and preselecting must not run GroupChosen: it would replace the keyboard's own
    // stations and concepts in the frames with those of the group.
    const QSignalBlocker blocker(GroupComboBox);
    GroupComboBox->clear();
    if (!groups)
        return;
    std::vector<TKbdGroup *> sorted;
    for (int i = 0; i < groups->Count(); ++i)
        if (groups->Items(i)->ID() != 0)
            sorted.push_back(groups->Items(i));
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TKbdGroup *a, const TKbdGroup *b) { return a->Name().compare(b->Name(), Qt::CaseInsensitive) < 0; });
    for (TKbdGroup *group : sorted)
        GroupComboBox->addItem(group->Name(), QVariant::fromValue(quintptr(group)));
    // The first added item became current by itself; clearing it means that a select of 0 or an
    // unknown ID leaves no group chosen, and CanCloseOnOk then refuses.
    GroupComboBox->setCurrentIndex(-1);
    for (int i = 0; i < GroupComboBox->count(); ++i)
        if (reinterpret_cast<TKbdGroup *>(GroupComboBox->itemData(i).value<quintptr>())->ID() == select)
            GroupComboBox->setCurrentIndex(i);
}

TKbdGroup *TFormTouchKeyboardEditor::SelectedGroup() const
{
    const int index = GroupComboBox->currentIndex();
    return index < 0 ? nullptr : reinterpret_cast<TKbdGroup *>(GroupComboBox->itemData(index).value<quintptr>());
}

// Overwrites what the frames show, including stations or concepts the user has already changed
// there.
void TFormTouchKeyboardEditor::GroupChosen()
{
    if (TKbdGroup *group = SelectedGroup())
        LoadValidity(Validities().KeyboardGroupValidity(), Validities().KeyboardGroupConceptValidity(), group->ID());
}

bool TFormTouchKeyboardEditor::CanCloseOnOk()
{
    if (!TFormCommonKeyboardEditor::CanCloseOnOk())
        return false;
    if (SelectedGroup())
        return true;
    RefuseField(GroupComboBox, Translate(QStringLiteral("Choose the keyboard's group.")), false);
    return false;
}

// Keeps the old values before overwriting them, because RestoreValues reads them after a failed
// store. FCurrentKbd must be set.
void TFormTouchKeyboardEditor::TakeControlValues()
{
    FOldName = FCurrentKbd->Name;
    FOldGroupID = FCurrentKbd->GroupID;
    FOldGroupName = FCurrentKbd->GroupName;
    FCurrentKbd->Name = NameEdit->text();
    if (TKbdGroup *group = SelectedGroup()) {
        FCurrentKbd->GroupID = group->ID();
        FCurrentKbd->GroupName = group->Name();
    }
}

void TFormTouchKeyboardEditor::SaveToDb()
{
    TKeyboardStore store(FDatabaseName);
    RunStore(QStringLiteral("save keyboard \"%1\"").arg(FCurrentKbd->Name), TKeyboardStore::KeyboardTable, [&] {
        // StageValidity takes the ID that SaveKeyboard passes in, since GetObjectId gives 0 for a
        // keyboard not stored yet. SaveDbValues is false here and true in the new-keyboard editor,
        // so there the whole row is written.
        return store.SaveKeyboard(*FCurrentKbd, SaveDbValues(), [this](TTableChange &change, int id) { StageValidity(change, id); });
    });
}

void TFormTouchKeyboardEditor::RestoreValues()
{
    FCurrentKbd->Name = FOldName;
    FCurrentKbd->GroupID = FOldGroupID;
    FCurrentKbd->GroupName = FOldGroupName;
}
