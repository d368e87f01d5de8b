/*
 * Edits a keyboard group's name, stations and concepts, and can give the group's validity to its
 * keyboards as well. TakeControlValues moves the typed name into the group and keeps the old one,
 * which RestoreValues can put back; SaveToDb stores the group and stages the validity rows in the
 * same change. FApplyTo links the two ways of saving: ApplyToAll fills it before TryOk, and
 * otherwise it is empty, so SaveToDb stages the group's rows alone.
 */
#include "keyboards/KbdGroupEditor.h"

#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/ValidityEx.h"
#include "keyboards/KbdClassesTallric.h"
#include "keyboards/KeyboardStore.h"
#include "foundation/qDataSources.h"
#include "platform/os/Exception.h"
#include "products/ProductFilterFrames.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TKbdGroupDlg::TKbdGroupDlg(QWidget *owner, const QString &databaseName) : TFormCommonKeyboardEditor(owner, databaseName)
{
    setWindowTitle(Translate(QStringLiteral("Keyboard group")));
    NameLabel->setText(Translate(QStringLiteral("Group name")));
    ApplyToAllButton = new QPushButton(Translate(QStringLiteral("Apply to all keyboards")));
    ApplyToAllButton->setObjectName(QStringLiteral("ApplyToAllButton"));
    // Beside OK and Cancel, in the row that holds them.
    QLayout *root = layout();
    for (int i = 0; root && i < root->count(); ++i)
        if (auto *row = qobject_cast<QBoxLayout *>(root->itemAt(i)->layout()); row && row->indexOf(OKButton()) >= 0)
            row->insertWidget(row->indexOf(OKButton()), ApplyToAllButton);
    connect(ApplyToAllButton, &QPushButton::clicked, this, [this] { ApplyToAll(); });
}

bool TKbdGroupDlg::Edit(TKbdGroup *group, TTRKeyboardList *keyboards)
{
    // Set before the base class runs the dialog. Null is accepted: ApplyToAll then finds no
    // keyboards.
    FKeyboadList = keyboards;
    return TFormCommonEditor::Edit(group);
}

void TKbdGroupDlg::SetReference(void *reference)
{
    FKbdGroup = static_cast<TKbdGroup *>(reference);
}

QString TKbdGroupDlg::NameTable() const
{
    return TKeyboardStore::GroupTable;
}

int TKbdGroupDlg::GetObjectId() const
{
    // Without a group this gives 0, the same ID as the common group.
    return FKbdGroup ? FKbdGroup->ID() : 0;
}

TCustomValidity &TKbdGroupDlg::GetPosValidity()
{
    return Validities().KeyboardGroupValidity();
}

TCustomValidity &TKbdGroupDlg::GetConceptValidity()
{
    return Validities().KeyboardGroupConceptValidity();
}

void TKbdGroupDlg::BeforeEdit()
{
    TFormCommonKeyboardEditor::BeforeEdit();
    NameEdit->setText(FKbdGroup ? FKbdGroup->Name() : QString());
}

void TKbdGroupDlg::TakeControlValues()
{
    FOldName = FKbdGroup->Name();
    FKbdGroup->SetName(NameEdit->text());
}

void TKbdGroupDlg::RestoreValues()
{
    FKbdGroup->SetName(FOldName);
}

void TKbdGroupDlg::SaveToDb()
{
    const QString action = QStringLiteral("save keyboard group \"%1\"").arg(FKbdGroup->Name());
    // Only ID 0 is refused; a new group has -1 and passes.
    if (FKbdGroup->ID() == 0)
        throw Exception(CanNotText(action, QStringLiteral("The common group is not stored.")));
    TKeyboardStore store(FDatabaseName);
    RunStore(action, TKeyboardStore::GroupTable, [&] {
        // The callback gets the ID from the store, as a new group still has -1 when the saving
        // starts.
        return store.SaveGroup(*FKbdGroup, [this](TTableChange &change, int id) {
            StageValidity(change, id);
            for (int keyboard : std::as_const(FApplyTo))
                StageValidity(change, keyboard, Validities().KeyboardValidity(), Validities().KeyboardConceptValidity());
        });
    });
}

void TKbdGroupDlg::ApplyToAll()
{
    // The group's keyboards that the user's stations reach, looked up before anything is staged.
    FApplyTo.clear();
    // Keyboards are collected only for a stored group. A new group (-1) or the common group (0)
    // leaves the list empty.
    for (int i = 0; FKeyboadList && FKbdGroup->ID() > 0 && i < FKeyboadList->Count(); ++i) {
        const TTRKeyboardDef *keyboard = FKeyboadList->Items(i);
        if (keyboard->GroupID == FKbdGroup->ID() && TTRKeyboardDef::KeyboardValidForZezid(keyboard->ID))
            FApplyTo << keyboard->ID;
    }
    TryOk();
    // Emptied again so that a later plain OK in the same dialog does not touch the keyboards.
    FApplyTo.clear();
}

bool EditKbdGroup(TKbdGroup *group, TTRKeyboardList *keyboards, const QString &databaseName)
{
    TKbdGroupDlg dialog(nullptr, databaseName);
    return dialog.Edit(group, keyboards);
}
