/*
 * Edits the name and description of an image group in a small dialog. Typing goes straight into
 * the working copy behind Group(), LoadItem fills the edits from it, and CheckAllowToClose refuses
 * a blank name.
 */
#include "keyboards/frmEditGroup.h"

#include "core/MessageBoxes.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "keyboards/dmData.h"
#include "platform/ui/MemoText.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

TFormEditGroup::TFormEditGroup(QWidget *owner, TPluginData &pluginData) : TFormBase(owner, pluginData)
{
    setWindowTitle(Translate(QStringLiteral("Edit group")));
    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Name:")), EditName = new QLineEdit);
    form->addRow(Translate(QStringLiteral("Description:")), EditDescription = new QPlainTextEdit);
    EditDescription->setFixedHeight(80);
    EditorLayout()->addLayout(form);
    setFixedSize(380, 200);
    MakeWorkingCopy();
    // textEdited ignores setText, but textChanged on the next line also fires when LoadItem fills
    // the memo.
    connect(EditName, &QLineEdit::textEdited, this, [this](const QString &text) { Group().Name = text; });
    connect(EditDescription, &QPlainTextEdit::textChanged, this, [this] { Group().Description = MemoTextToStore(Group().Description, *EditDescription); });
}

TDbImageGroupItem &TFormEditGroup::Group() const
{
    return static_cast<TDbImageGroupItem &>(*DbItem);
}

void TFormEditGroup::DoBeforeNewItem(int id)
{
    TDbImageGroupItem *parent = PluginData->ImageGroupItemList().GroupById(id);
    // ID and pointer are set from the same lookup, so they agree: 0 and null when no group is
    // found.
    Group().ParentId = parent ? parent->Id : 0;
    Group().ParentGroup = parent;
}

std::unique_ptr<TDbItem> TFormEditGroup::GetItemClass() const
{
    return std::make_unique<TDbImageGroupItem>();
}

TDbItemList &TFormEditGroup::GetItemList() const
{
    return PluginData->ImageGroupItemList();
}

void TFormEditGroup::LoadItem()
{
    // A copy, because setPlainText emits textChanged, whose handler assigns Group().Description
    // while the memo is being filled from it.
    const QString description = Group().Description;
    if (TTable *table = Group().Table())
        LimitEdit(*EditName, TextFieldWidth(*table, QStringLiteral("NAME")));
    EditName->setText(Group().Name);
    EditDescription->setPlainText(description);
}

bool TFormEditGroup::CheckAllowToClose()
{
    // Trimmed for the test only: "  " is refused, while other names are kept as typed.
    if (!Group().Name.trimmed().isEmpty())
        return true;
    MessageBoxes::ShowError(QStringLiteral("Group name can not be empty."), MessageBoxes::OkButton);
    EditName->setFocus();
    return false;
}
