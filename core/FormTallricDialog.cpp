/*
 * Gives modal dialogs a remembered placement and a one-time translation, and builds an OK/Cancel
 * editor on top of that. The first setVisible(true) settles the storage name, restores the
 * placement and queues FormShown; the destructor stores the placement again under the same name.
 * In the editor, Edit brackets the modal run with hooks, and OK passes through CanCloseOnOk before
 * anything is accepted.
 */
#include "core/FormTallricDialog.h"

#include "core/ProfileManager.h"
#include "foundation/LanguageManager.h"
#include "foundation/QIni.h"
#include "foundation/logging.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace FormTallricDialogDetail {

// Falls back to the raw type name when demangling fails. Of "Forms::TOrderDialog" only
// "TOrderDialog" is left.
QString ClassNameOf(const std::type_info &type)
{
    int status = 0;
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString result = status == 0 && name ? QString::fromLatin1(name) : QString::fromLatin1(type.name());
    // __cxa_demangle allocates the buffer with malloc, so it is released with free, which also
    // takes null.
    std::free(name);
    // A class inside a namespace keeps its last name, as the stored file names expect.
    return result.section(QStringLiteral("::"), -1);
}

} // namespace FormTallricDialogDetail

TFormTallricDialog::TFormTallricDialog(QWidget *owner)
    : QDialog(owner)
{
}

TFormTallricDialog::~TFormTallricDialog()
{
    // Only a dialog that was placed (shown) stores its placement: the class of a half-built or
    // never shown dialog is not known here any more, and its designed size is no choice of the user.
    if (FRestored)
        SaveLayout();
}

void TFormTallricDialog::setVisible(bool visible)
{
    if (visible && !FRestored) {
        FRestored = true;
        // Kept for the destructor, where typeid(*this) would name this base instead of the
        // descendant.
        FStoreName = FormTallricDialogDetail::ClassNameOf(typeid(*this));
        // The store must know its properties before RestoreLayout fills them, and both come before
        // the base call that shows the dialog.
        SetPropStoreProperties();
        RestoreLayout();
        // Once the event loop runs, that is while the dialog is first shown.
        QTimer::singleShot(0, this, [this] { FormShown(); });
    }
    QDialog::setVisible(visible);
}

void TFormTallricDialog::SetPropStoreProperties()
{
    cxPropertiesStore.Clear();
    cxPropertiesStore.AddComponent(this, {QStringLiteral("Top"), QStringLiteral("Left"), QStringLiteral("Width"), QStringLiteral("Height")});
}

void TFormTallricDialog::RestoreLayout()
{
    try {
        ProfileManager()->RestoreProperties(cxPropertiesStore, FStoreName);
    } catch (const EQIniException &error) {
        Logger()->Log(error.Message(), ltWarning);
    }
}

void TFormTallricDialog::SaveLayout()
{
    try {
        ProfileManager()->StoreProperties(cxPropertiesStore, FStoreName);
    } catch (const EQIniException &error) {
        Logger()->Log(error.Message(), ltWarning);
    }
}

void TFormTallricDialog::FormShown()
{
    TranslateForm();
}

void TFormTallricDialog::TranslateForm()
{
    zrTranslateForm(this);
}

// ---- TFormCommonEditor ----

TFormCommonEditor::TFormCommonEditor(QWidget *owner)
    : TFormTallricDialog(owner)
{
    FEditorPanel = new QWidget;
    FEditorPanel->setObjectName(QStringLiteral("EditorPanel"));
    FOKButton = new QPushButton(QStringLiteral("OK"));
    FOKButton->setObjectName(QStringLiteral("OKButton"));
    FOKButton->setDefault(true);
    FCancelButton = new QPushButton(QStringLiteral("Cancel"));
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(FOKButton, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(FCancelButton, &QPushButton::clicked, this, [this] { reject(); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FOKButton);
    buttons->addWidget(FCancelButton);
    auto *root = new QVBoxLayout(this);
    root->addWidget(FEditorPanel, 1);
    root->addLayout(buttons);
}

void TFormCommonEditor::OkClicked()
{
    // Clears what an earlier OK attempt or run may have left set.
    FNothingChanged = false;
    if (!CanCloseOnOk()) {
        QApplication::beep();
        return;
    }
    if (FNothingChanged) {
        // Calls done, not reject, so OnCancelButton does not run for an unchanged OK.
        done(Rejected);
        return;
    }
    // Runs while the dialog is still open; accept then ends the modal run.
    OnOkButton();
    accept();
}

void TFormCommonEditor::reject()
{
    OnCancelButton();
    TFormTallricDialog::reject();
}

// Only the modal run is guarded: an exception from SetReference or BeforeEdit leaves without
// AfterEdit.
bool TFormCommonEditor::Edit(void *reference)
{
    SetReference(reference);
    BeforeEdit();
    int result = Rejected;
    try {
        result = exec();
    } catch (...) {
        AfterEdit();
        throw;
    }
    AfterEdit();
    return result == Accepted;
}
