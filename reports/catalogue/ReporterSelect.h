#pragma once
#include "core/FormTallricDialog.h"

#include <QDate>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;

// "Reporter": what the cash-register report gathers. A user report (one user or all users) or a
// till report (one till or all tills), a single date or a period, and whether money actions are
// listed one by one.
class TfrmSelect : public TFormTallricDialog {
public:
    explicit TfrmSelect(QWidget *owner = nullptr);

    // Shows the dialog with the last choices and, on OK, writes the new ones back: a user report
    // gives the user (-1 for all users) and till 0; a till report gives the till (0 for all tills)
    // and user -1. A single date gives it as both dates. On Cancel nothing changes.
    bool AskSelection(QDate &dateFrom, QDate &dateTo, int &user, int &till, bool &detailed, bool &period);

    QRadioButton *RBUser = nullptr;
    QRadioButton *RBPOS = nullptr;
    QLabel *lblUser = nullptr;
    QLabel *lblPos = nullptr;
    QComboBox *cmbUser = nullptr;
    QComboBox *cmbPos = nullptr;
    QRadioButton *RadioButtonDate = nullptr;
    QRadioButton *RadioButtonPeriod = nullptr;
    QCheckBox *chkDetMonAction = nullptr;
    QLabel *LabelTo = nullptr;
    QDateEdit *dtpDate = nullptr;
    QDateEdit *dtpToDate = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btncancel = nullptr;

private:
    void RBUserClick();
    void UpdateDateControlStates();
};
