/*
 * Edits one money action in a modal dialog and saves it to its list's table. Change drives the
 * sequence: Prepare copies the action into the controls, exec runs the dialog, and CanCloseOnOk
 * checks the entries, writes them into the same action object and saves it. FAction ties these
 * steps together and is set only while a Change call runs, so the caller's action must outlive
 * that call. The exchange function takes part only when an exchanger is configured; otherwise its
 * stored value passes through untouched.
 */
#include "till-config/MoneyActionEditor.h"

#include "core/AccountLookup.h"
#include "core/Accounts.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "till-config/MoneyActions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace MoneyActionEditorDetail {

// The function box: the Delete key leaves it empty (no function).
class TFunctionBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // Index -1 is what CanCloseOnOk stores as an empty function name. Delete is consumed here,
    // while other keys keep the normal combo box handling.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Delete) {
            setCurrentIndex(-1);
            return;
        }
        QComboBox::keyPressEvent(event);
    }
};

// The width of a text field of the kind's table, 0 when unknown.
int FieldWidth(const TMoneyAction &action, const QString &name)
{
    // The cast gives null both for an action without an owner and for an owner of another type;
    // either way the result is 0 and Prepare sets no length limit.
    auto *list = dynamic_cast<TMoneyActionList *>(action.Owner());
    if (!list || !list->Active())
        return 0;
    const TField *field = list->Table().FindField(name);
    return field ? field->Size() : 0;
}

} // namespace MoneyActionEditorDetail

using namespace MoneyActionEditorDetail;

TMoneyActionEditor::TMoneyActionEditor(QWidget *owner) : TFormCommonEditor(owner)
{
    setWindowTitle(Translate(QStringLiteral("Money actions")));
    FDescription = new QLineEdit;
    FDescription->setObjectName(QStringLiteral("edDescription"));
    FAccount = new TAccountLookup;
    FAccount->setObjectName(QStringLiteral("AccountLookup"));
    FAccount->SetAccountList(&Accounts());
    FAskRemark = new QCheckBox(Translate(QStringLiteral("Ask remark")));
    FAskRemark->setObjectName(QStringLiteral("cbAskRemark"));
    FPrefix = new QLineEdit;
    FPrefix->setObjectName(QStringLiteral("edRemarkPrefix"));
    FMoneyTransfer = new QCheckBox(Translate(QStringLiteral("Is Money transfer")));
    FMoneyTransfer->setObjectName(QStringLiteral("cbMTType"));
    FFunctionLabel = new QLabel(Translate(QStringLiteral("Data Exchange Function")));
    FFunction = new TFunctionBox;
    FFunction->setObjectName(QStringLiteral("cbExchangeFunc"));
    FFunctionLabel->setBuddy(FFunction);

    auto *form = new QFormLayout(EditorPanel());
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(Translate(QStringLiteral("Description")), FDescription);
    form->addRow(Translate(QStringLiteral("Account")), FAccount);
    form->addRow(QString(), FAskRemark);
    form->addRow(Translate(QStringLiteral("Def. remark prefix")), FPrefix);
    form->addRow(QString(), FMoneyTransfer);
    form->addRow(FFunctionLabel, FFunction);
    OKButton()->setText(Translate(QStringLiteral("OK")));
    CancelButton()->setText(Translate(QStringLiteral("Cancel")));
    setMinimumWidth(420);

    // This follows later clicks only; Prepare sets the starting state itself.
    connect(FAskRemark, &QCheckBox::toggled, FPrefix, &QWidget::setEnabled);
    // A setting of blanks counts as no exchanger. The enabled state set here also decides in
    // Prepare and CanCloseOnOk whether the function is read or written.
    const bool exchanger = !DravikSettings().CashCheckXMLExchanger.trimmed().isEmpty();
    FFunctionLabel->setEnabled(exchanger);
    FFunction->setEnabled(exchanger);
}

// Builds the choices from the comma-separated setting, dropping blanks and exact repeats. With "B,
// a,,B" and an empty current name the box lists a, B, NoExchangeAction and shows no selection.
void TMoneyActionEditor::FillFunctions(const QString &current)
{
    QStringList names;
    for (const QString &name : DravikSettings().CashCheckXMLExchangeFunc.split(u','))
        if (!name.trimmed().isEmpty() && !names.contains(name.trimmed()))
            names << name.trimmed();
    if (!names.contains(QStringLiteral("NoExchangeAction")))
        names << QStringLiteral("NoExchangeAction");
    // A stored name the setting no longer lists is still shown, so that OK keeps it.
    if (!current.isEmpty() && !names.contains(current))
        names << current;
    names.sort(Qt::CaseInsensitive);
    FFunction->clear();
    FFunction->addItems(names);
    // Adding items to an empty combo box selects the first one, so an action without a function
    // needs the explicit -1, or OK would store that first name.
    FFunction->setCurrentIndex(current.isEmpty() ? -1 : FFunction->findText(current));
}

void TMoneyActionEditor::Prepare(TMoneyAction &action)
{
    FAction = &action;
    FDescription->setText(action.Name());
    if (const int width = FieldWidth(action, QStringLiteral("DESCRIPT")); width > 0)
        FDescription->setMaxLength(width);
    if (const int width = FieldWidth(action, QStringLiteral("REM_PREFIX")); width > 0)
        FPrefix->setMaxLength(width);
    FAccount->SetAccountID(action.AccountID);
    FAskRemark->setChecked(action.GetRemark);
    FPrefix->setText(action.RemarkPrefix);
    // Setting a check box to the state it already has emits no toggled signal, so an unchecked box
    // loaded with false would otherwise leave the prefix enabled.
    FPrefix->setEnabled(action.GetRemark);
    FMoneyTransfer->setChecked(action.MTType);
    if (FFunction->isEnabled())
        FillFunctions(action.CashCheckXMLExchangeFunc);
    FDescription->setFocus();
}

// Returns true only once the action is saved. A blank description or an invalid account moves the
// focus to that field before anything in the action has changed.
bool TMoneyActionEditor::CanCloseOnOk()
{
    if (!FAction)
        return false;
    if (FDescription->text().trimmed().isEmpty()) {
        FDescription->setFocus();
        return false;
    }
    if (!FAccount->IsValid()) {
        FAccount->NumberEdit()->setFocus();
        return false;
    }
    // Save takes the action itself, so the entries must go into the live object first; this copy
    // is what a failed save restores.
    TMoneyAction before;
    before.Assign(*FAction);
    FAction->SetName(FDescription->text().trimmed());
    FAction->AccountID = FAccount->GetAccountID();
    FAction->GetRemark = FAskRemark->isChecked();
    FAction->RemarkPrefix = FPrefix->text();
    FAction->MTType = FMoneyTransfer->isChecked();
    // A disabled box was never filled and has no selection, so reading it would erase the stored
    // function name.
    if (FFunction->isEnabled())
        FAction->CashCheckXMLExchangeFunc = FFunction->currentIndex() >= 0 ? FFunction->currentText() : QString();
    QString failure;
    auto *list = dynamic_cast<TMoneyActionList *>(FAction->Owner());
    // Failure arrives in two ways, a false result or a thrown Exception; both end up as text in
    // failure, and an empty text means success.
    try {
        if (!list)
            failure = QStringLiteral("The money action belongs to no list.");
        else if (!list->Save(*FAction))
            failure = list->OpenError().isEmpty() ? QStringLiteral("The table is not open.") : list->OpenError();
    } catch (const Exception &error) {
        failure = error.Message();
    }
    if (failure.isEmpty())
        return true;
    // The rollback comes before the message, so the list's object no longer holds unsaved values
    // while the user reads it. The controls keep what was typed for another try.
    FAction->Assign(before);
    MessageBoxes::ShowError(CanNotText(QStringLiteral("save money action"), failure), MessageBoxes::OkButton);
    return false;
}

// True means the action was both confirmed and saved. Clearing FAction afterwards drops the
// pointer to the caller's object, and CanCloseOnOk refuses while it is null.
bool TMoneyActionEditor::Change(TMoneyAction &action)
{
    Prepare(action);
    const bool confirmed = exec() == Accepted;
    FAction = nullptr;
    return confirmed;
}
