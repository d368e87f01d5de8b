/*
 * Asks for a user or a till and for a single date or a period, in a modal dialog. The constructor
 * builds the controls and fills the two pick lists, so AskSelection can preselect the caller's
 * values, run the dialog and write the answers back into the same variables. The radio buttons
 * decide which controls are enabled and which answers count.
 */
#include "reports/catalogue/ReporterSelect.h"

#include "core/DateRange.h"
#include "core/DravikData.h"
#include "core/PosList.h"
#include "foundation/LanguageManager.h"
#include "till-config/UserInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ReporterSelectDetail {

// Fills a pick list: the items sorted by name, then the "all" item first, the first selected.
void FillPickList(QComboBox &combo, std::vector<std::pair<QString, int>> items, const QString &all)
{
    // Names are compared by the rules of the user's language, and the stable sort leaves equal
    // names in the order they came in. The "all" item is added separately so that it stays on top;
    // its data is 0, which AskSelection reads as no particular user or till.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto &a, const auto &b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
    combo.addItem(all, 0);
    for (const auto &[name, id] : items)
        combo.addItem(name, id);
    combo.setCurrentIndex(0);
}

// The edit has no parent yet; it gets one when it is added to the grid of the date box.
QDateEdit *DateEdit()
{
    auto *edit = new TDateBox;
    edit->setCalendarPopup(true);
    return edit;
}

} // namespace ReporterSelectDetail

using namespace ReporterSelectDetail;

TfrmSelect::TfrmSelect(QWidget *owner) : TFormTallricDialog(owner)
{
    setWindowTitle(Translate(QStringLiteral("Reporter")));
    setModal(true);

    auto *typeBox = new QGroupBox(Translate(QStringLiteral("Report type")));
    auto *typeGrid = new QGridLayout(typeBox);
    RBUser = new QRadioButton(Translate(QStringLiteral("User report")));
    RBPOS = new QRadioButton(Translate(QStringLiteral("POS report")));
    lblUser = new QLabel(Translate(QStringLiteral("User")));
    lblPos = new QLabel(Translate(QStringLiteral("POS")));
    cmbUser = new QComboBox;
    cmbPos = new QComboBox;
    lblUser->setBuddy(cmbUser);
    lblPos->setBuddy(cmbPos);
    typeGrid->addWidget(RBUser, 0, 0);
    typeGrid->addWidget(lblUser, 0, 1);
    typeGrid->addWidget(cmbUser, 0, 2);
    typeGrid->addWidget(RBPOS, 1, 0);
    typeGrid->addWidget(lblPos, 1, 1);
    typeGrid->addWidget(cmbPos, 1, 2);
    typeGrid->setColumnStretch(2, 1);

    auto *dateBox = new QGroupBox(Translate(QStringLiteral("Select date")));
    auto *dateGrid = new QGridLayout(dateBox);
    RadioButtonDate = new QRadioButton(Translate(QStringLiteral("Single date")));
    RadioButtonPeriod = new QRadioButton(Translate(QStringLiteral("Period")));
    chkDetMonAction = new QCheckBox(Translate(QStringLiteral("Detailed money actions")));
    auto *labelFrom = new QLabel(Translate(QStringLiteral("From:")));
    LabelTo = new QLabel(Translate(QStringLiteral("To:")));
    dtpDate = DateEdit();
    dtpToDate = DateEdit();
    labelFrom->setBuddy(dtpDate);
    LabelTo->setBuddy(dtpToDate);
    dateGrid->addWidget(RadioButtonDate, 0, 0);
    dateGrid->addWidget(RadioButtonPeriod, 1, 0);
    dateGrid->addWidget(chkDetMonAction, 2, 0);
    dateGrid->addWidget(labelFrom, 0, 1);
    dateGrid->addWidget(dtpDate, 0, 2);
    dateGrid->addWidget(LabelTo, 1, 1);
    dateGrid->addWidget(dtpToDate, 1, 2);

    auto *buttons = new QDialogButtonBox;
    btnOK = buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    btncancel = buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    btnOK->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *root = new QVBoxLayout(this);
    root->addWidget(typeBox);
    root->addWidget(dateBox);
    root->addWidget(buttons);
    // Ties the window to the size its layout asks for, so the user can't resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Watching one button of each pair is enough: the two exclude each other, so choosing the
    // other one switches this one off and toggled fires as well.
    connect(RBUser, &QRadioButton::toggled, this, [this] { RBUserClick(); });
    connect(RadioButtonDate, &QRadioButton::toggled, this, [this] { UpdateDateControlStates(); });

    const QDate today = QDate::currentDate();
    dtpDate->setDate(today);
    dtpToDate->setDate(today);
    RadioButtonDate->setChecked(true);

    std::vector<std::pair<QString, int>> tills;
    // Without the program's data or its list of tills, the pick list holds only "All POS".
    if (const TDravikData *data = DravikData(); data && data->PosStations())
        for (int i = 0; i < data->PosStations()->Count(); ++i)
            tills.emplace_back(data->PosStations()->Items(i)->Name, data->PosStations()->Items(i)->ID);
    FillPickList(*cmbPos, std::move(tills), Translate(QStringLiteral("All POS")));

    std::vector<std::pair<QString, int>> users;
    if (const TUserInfoList *list = CreateUsersList(DravikSettings().DataPath)) {
        // Names and IDs are copied out here, because the list is destroyed before the pick list is
        // filled.
        for (const auto &user : list->Items())
            users.emplace_back(user->Name, user->ID);
    }
    DestroyUsersList();
    FillPickList(*cmbUser, std::move(users), Translate(QStringLiteral("ALL USERS")));

    RBUser->setChecked(true);
    RBUserClick();
    UpdateDateControlStates();
}

void TfrmSelect::RBUserClick()
{
    const bool user = RBUser->isChecked();
    lblUser->setEnabled(user);
    cmbUser->setEnabled(user);
    lblPos->setEnabled(!user);
    cmbPos->setEnabled(!user);
}

void TfrmSelect::UpdateDateControlStates()
{
    dtpToDate->setEnabled(RadioButtonPeriod->isChecked());
    LabelTo->setEnabled(dtpToDate->isEnabled());
}

// The parameters carry the start values in and the answers out; after a cancel they are left as
// they were. An invalid date going in leaves the control on the date it shows, which is today on a
// new dialog.
bool TfrmSelect::AskSelection(QDate &dateFrom, QDate &dateTo, int &user, int &till, bool &detailed, bool &period)
{
    if (dateFrom.isValid())
        dtpDate->setDate(dateFrom);
    if (dateTo.isValid())
        dtpToDate->setDate(dateTo);
    (period ? RadioButtonPeriod : RadioButtonDate)->setChecked(true);
    // A till takes precedence over a user: with till 3 and user 7 the dialog opens as a POS report
    // for till 3, and the user is not preselected.
    if (till != 0) {
        RBPOS->setChecked(true);
        RBUserClick();
        // A till that is not in the list makes findData return -1, which leaves the pick list with
        // nothing selected.
        cmbPos->setCurrentIndex(cmbPos->findData(till));
    } else if (user > 0) {
        cmbUser->setCurrentIndex(cmbUser->findData(user));
    }
    chkDetMonAction->setChecked(detailed);
    UpdateDateControlStates();
    if (exec() != QDialog::Accepted)
        return false;
    dateFrom = dtpDate->date();
    // For a single date both ends get the same day, whatever the disabled second edit still shows.
    dateTo = RadioButtonDate->isChecked() ? dateFrom : dtpToDate->date();
    period = RadioButtonPeriod->isChecked();
    detailed = chkDetMonAction->isChecked();
    if (RBUser->isChecked()) {
        const int chosen = cmbUser->currentIndex() >= 0 ? cmbUser->currentData().toInt() : 0;
        // The user comes back as an ID above 0 or as -1: "ALL USERS" has the data 0 and so becomes
        // -1, as does an empty selection.
        user = chosen > 0 ? chosen : -1;
        till = 0;
    } else {
        // An empty selection is read as 0, the same as "All POS".
        till = cmbPos->currentIndex() >= 0 ? cmbPos->currentData().toInt() : 0;
        user = -1;
    }
    return true;
}
