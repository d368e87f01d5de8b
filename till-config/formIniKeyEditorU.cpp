/*
 * Shows one Sales.ini key as a table of sections and values, together with its help text, and
 * stores what the user changed. The constructor fills the widgets and keeps every starting value:
 * in the cell itself for the grid, in FStartDescription and FStartUser for the help row. OK leads
 * to TryAccept, which checks the name and the values and then calls Save, and the dialog closes
 * only when both went through. Save compares with the kept starting values to decide what to
 * write.
 */
#include "till-config/formIniKeyEditorU.h"

#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/QIni.h"
#include "platform/os/Exception.h"
#include "till-config/SalesIniFile.h"
#include "till-config/SalesIniView.h"
#include "platform/ui/MemoText.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace IniKeyEditorDetail {

constexpr int StartValueRole = Qt::UserRole + 1;   // the value a row started with

// A name the file could not hold as one key line.
bool IsUsableKeyName(const QString &name)
{
    // An "=" would end the name early when the line is read back, a leading "[" would make it a
    // section header and a leading ";" a comment. The last two matter only at the start, so "a;b"
    // passes these three tests and "a=b" does not.
    return !name.contains(u'=') && !name.startsWith(u'[') && !name.startsWith(u';') && TzrMemIniFile::IsStorableText(name);
}

} // namespace IniKeyEditorDetail

using namespace IniKeyEditorDetail;

// The file is held by reference and the help by pointer, so both must outlive the dialog. FAdding
// is settled here from the empty key name and does not change when a name is typed later.
TFormIniKeyEditor::TFormIniKeyEditor(TSalesIniFile &file, const QString &keyName, const QString &prefix, const QString &base,
                                     const QString &selectedSection, TSalesIniHelp *help, bool restricted, QWidget *owner)
    : TFormTallricDialog(owner), FFile(file), FHelp(help), FRestricted(restricted), FAdding(keyName.isEmpty()), FBase(base)
{
    setWindowTitle(FAdding ? Translate(QStringLiteral("Add Key")) : Translate(QStringLiteral("Edit Key")));
    KeyNameEdit = new QLineEdit(keyName);
    VisibleCheck = new QCheckBox(Translate(QStringLiteral("Visible to users")));
    ValuesGrid = new QTableWidget(0, 2);
    ValuesGrid->setHorizontalHeaderLabels({Translate(QStringLiteral("Section Name")), Translate(QStringLiteral("Value"))});
    ValuesGrid->horizontalHeader()->setStretchLastSection(true);
    ValuesGrid->verticalHeader()->hide();
    ValuesGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ValuesGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DescriptionMemo = new QPlainTextEdit;

    const QStringList sections = !prefix.isEmpty() && !base.isEmpty() ? file.GetGroupedSectionList(base, prefix)
                                                                       : QStringList{selectedSection};
    // Row 0 keeps the focus when no section matches the selected one; the match below ignores
    // letter case.
    int focusRow = 0;
    for (const QString &section : sections) {
        const int row = ValuesGrid->rowCount();
        ValuesGrid->insertRow(row);
        auto *name = new QTableWidgetItem(section);
        // Leaving out the editable flag keeps the section name fixed, which Save needs: it reads
        // the section to write to from this cell.
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // A secret value starts as its mask: left alone it is not written, typed over it is.
        const QString value = FAdding ? QString() : ShownSalesIniValue(keyName, file.ReadString(section, keyName, QString()));
        auto *cell = new QTableWidgetItem(value);
        // What is kept is the text as shown, not as read from the file. Compared with the real
        // secret, a masked row would look edited and Save would write the mask over it.
        cell->setData(StartValueRole, value);
        ValuesGrid->setItem(row, 0, name);
        ValuesGrid->setItem(row, 1, cell);
        if (section.compare(selectedSection, Qt::CaseInsensitive) == 0)
            focusRow = row;
    }
    ValuesGrid->setColumnWidth(0, 150);
    if (ValuesGrid->rowCount() > 0)
        ValuesGrid->setCurrentCell(focusRow, 1);

    const bool helpOpen = FHelp && FHelp->IsOpen();
    // For a new key the starting text stays empty and the mark off, so a description typed or a
    // tick set counts as a change in Save.
    if (FHelp && !FAdding) {
        FStartDescription = FHelp->Description(keyName);
        FStartUser = FHelp->ForUsers(keyName);
    }
    DescriptionMemo->setPlainText(FStartDescription);
    VisibleCheck->setChecked(FStartUser);
    // Help texts that could not be stored are not offered for editing.
    DescriptionMemo->setReadOnly(!helpOpen);
    VisibleCheck->setEnabled(helpOpen);
    // Hidden, the box still holds the mark loaded above, so Save finds it unchanged.
    VisibleCheck->setVisible(!FRestricted);

    // The name of an existing key is fixed. Tab passes over it, but a click still lets the user
    // select and copy it.
    if (!FAdding) {
        KeyNameEdit->setReadOnly(true);
        KeyNameEdit->setFocusPolicy(Qt::ClickFocus);
    }

    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Key name:")), KeyNameEdit);
    form->addRow(QString(), VisibleCheck);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(Translate(QStringLiteral("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Cancel")));
    // OK goes to TryAccept and not straight to accept, so that a refusal can keep the dialog open.
    // Cancel closes at once; nothing has been written before Save.
    connect(buttons, &QDialogButtonBox::accepted, this, &TFormIniKeyEditor::TryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Installing this layout makes the dialog the parent, and so the owner, of the widgets created
    // above without one.
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(ValuesGrid, 2);
    root->addWidget(new QLabel(Translate(QStringLiteral("Description"))));
    root->addWidget(DescriptionMemo, 1);
    root->addWidget(buttons);
    resize(520, 440);
    if (FAdding)
        KeyNameEdit->setFocus();
    else
        ValuesGrid->setFocus();
}

bool TFormIniKeyEditor::AddEditKey(TSalesIniFile &file, const QString &keyName, const QString &prefix, const QString &base,
                                   const QString &selectedSection, TSalesIniHelp *help, bool restricted, QWidget *owner)
{
    TFormIniKeyEditor dialog(file, keyName, prefix, base, selectedSection, help, restricted, owner);
    return dialog.exec() == QDialog::Accepted;
}

// An empty name only moves the focus back, without a message. Otherwise the first refusal found is
// shown, and Save runs only when there is none.
void TFormIniKeyEditor::TryAccept()
{
    const QString name = KeyNameEdit->text().trimmed();
    if (name.isEmpty()) {
        KeyNameEdit->setFocus();
        return;
    }
    QString refusal;
    if (!IsUsableKeyName(name))
        refusal = Translate(QStringLiteral("A key name can not hold \"=\", begin with \"[\" or \";\", or hold characters Sales.ini can not store"));
    // A user who sees only the keys marked for users changes no other key.
    else if (FRestricted && !(FHelp && FHelp->ForUsers(name)))
        refusal = Translate(QStringLiteral("The key %1 is not open to users")).arg(name);
    // The loop ends at the first refusal, so a bad name skips the value check and the message
    // names the topmost bad row.
    for (int row = 0; refusal.isEmpty() && row < ValuesGrid->rowCount(); ++row)
        if (!TzrMemIniFile::IsStorableText(ValuesGrid->item(row, 1)->text()))
            refusal = Translate(QStringLiteral("The value of %1 holds characters that Sales.ini can not store"))
                          .arg(ValuesGrid->item(row, 0)->text());
    if (!refusal.isEmpty()) {
        MessageBoxes::ShowError(refusal, MessageBoxes::OkButton);
        return;
    }
    if (Save())
        accept();
}

bool TFormIniKeyEditor::Save()
{
    // Trimmed as in TryAccept, so that the name stored is the name that was checked.
    const QString name = KeyNameEdit->text().trimmed();
    // The help row first: the values in memory follow only when it is stored.
    const QString description = MemoTextToStore(FStartDescription, *DescriptionMemo);
    const bool user = VisibleCheck->isChecked();
    if (FHelp && FHelp->IsOpen() && (description != FStartDescription || user != FStartUser)) {
        if (!MessageBoxes::SaveOrShow([&] { FHelp->Store(name, description, user); },
                                      CanNotText(QStringLiteral("save the help text of %1").arg(name), QString())))
            return false;
        // The stored state becomes the new start, so another Save does not store the same help row
        // again.
        FStartDescription = description;
        FStartUser = user;
    }
    for (int row = 0; row < ValuesGrid->rowCount(); ++row) {
        const QString section = ValuesGrid->item(row, 0)->text();
        const QTableWidgetItem *cell = ValuesGrid->item(row, 1);
        // A new key always goes into the base section, so that it shows in the group.
        const bool baseOfNewKey = FAdding && !FBase.isEmpty() && section.compare(FBase, Qt::CaseInsensitive) == 0;
        // When adding with base "A" and rows A and B both left empty, A gets the key with an empty
        // value and B is left alone.
        if (baseOfNewKey || cell->text() != cell->data(StartValueRole).toString())
            FFile.WriteString(section, name, cell->text());
    }
    return true;
}
