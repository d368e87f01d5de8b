#pragma once
#include "core/FormTallricDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TAccountLookup;
class TMoneyAction;

// "Money actions": edits one kind and saves it through the list that owns it (the kind may not be
// in the list yet). The data-exchange function can be chosen only when Sales.ini names a
// "CashCheckXMLExchanger"; otherwise the kind keeps the function it has.
class TMoneyActionEditor : public TFormCommonEditor {
public:
    explicit TMoneyActionEditor(QWidget *owner = nullptr);

    // Shows the kind and runs the dialog: true when it was confirmed and saved.
    bool Change(TMoneyAction &action);

    // ---- the parts the dialog is built of ----
    // Puts the kind into the controls.
    void Prepare(TMoneyAction &action);
    // What "OK" does: an empty description (or an account number that is no account) keeps the
    // dialog open with the focus on it; otherwise the kind takes the controls' values and is
    // saved. A failed save is an error box, the kind keeps its values and the dialog stays open.
    bool CanCloseOnOk() override;

    QLineEdit *DescriptionEdit() const { return FDescription; }
    TAccountLookup *AccountLookup() const { return FAccount; }
    QCheckBox *AskRemarkBox() const { return FAskRemark; }
    QLineEdit *PrefixEdit() const { return FPrefix; }
    QCheckBox *MoneyTransferBox() const { return FMoneyTransfer; }
    QLabel *FunctionLabel() const { return FFunctionLabel; }
    QComboBox *FunctionBox() const { return FFunction; }

private:
    void FillFunctions(const QString &current);

    TMoneyAction *FAction = nullptr;
    QLineEdit *FDescription;
    TAccountLookup *FAccount;
    QCheckBox *FAskRemark;
    QLineEdit *FPrefix;
    QCheckBox *FMoneyTransfer;
    QLabel *FFunctionLabel;
    QComboBox *FFunction;
};
