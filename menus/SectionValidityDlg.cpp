/*
 * Lets the user switch a section of the planner's week, or its dishes, on or off, wholly or by
 * weekday. The constructor reads the present state from the enabler and the planner into the
 * widgets and one line per dish, then connects the list signals. While the dialog is open, edits
 * change just the widgets and those lines. "OK" runs the store between the enabler's BeginChange
 * and CommitChange, and a failure cancels the change and keeps the dialog open. Dish lines and
 * product rows share one index, and a filling flag keeps programmatic check changes from counting
 * as user edits.
 */
#include "menus/SectionValidityDlg.h"

#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "menus/MenuMaker.h"
#include "menus/MenuStructure.h"
#include "menus/MenuTables.h"
#include "platform/os/Exception.h"
#include "products/ProductsList.h"

#include <QAction>
#include <QHBoxLayout>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace SectionValidityDetail {

QString DishCaption(const TMenuEntrance &dish)
{
    // A dish without a product is shown by its PLU number, so its row never lacks a caption.
    return dish.Product() ? dish.Product()->LongName : QString::number(dish.PLU());
}

} // namespace SectionValidityDetail

using namespace SectionValidityDetail;

// The planner is held by reference and the dishes by pointer, so the week being edited must
// outlive the dialog and keep its dishes while it is open.
TFormEditSectionValidityDlg::TFormEditSectionValidityDlg(TDoduZadod &planner, int section, int day, QWidget *owner)
    : TFormTallricDialog(owner), FPlanner(planner), FSection(section), FDay(day)
{
    setObjectName(QStringLiteral("FormEditSectionValidityDlg"));
    setWindowTitle(QStringLiteral("%1 %2").arg(Translate(QStringLiteral("Edit section")), planner.GetSectionName(section)));
    // The captions stand in the order of the TActionChoice values, because the loop index is cast
    // to that type and also indexes ActionButtons.
    const char *const captions[] = {"Enable/Disable section", "Enable/Disable section on certain days", "Enable/Disable products",
                                    "Enable/Disable products on certain days"};
    auto *layout = new QVBoxLayout(this);
    for (int kind = 0; kind < 4; ++kind) {
        ActionButtons[kind] = new QRadioButton(Translate(QString::fromLatin1(captions[kind])));
        layout->addWidget(ActionButtons[kind]);
        connect(ActionButtons[kind], &QRadioButton::toggled, this, [this, kind](bool on) {
            // A change of choice emits toggled twice, once for the button going off and once for
            // the one going on; only the latter carries the new choice.
            if (on)
                SetActionChoice(TActionChoice(kind));
        });
    }
    ProductList = new QListWidget;
    ProductList->setObjectName(QStringLiteral("ProductList"));
    DayList = new QListWidget;
    DayList->setObjectName(QStringLiteral("DayList"));
    DayList->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *checkAll = new QAction(Translate(QStringLiteral("Check all")), DayList);
    auto *uncheckAll = new QAction(Translate(QStringLiteral("Uncheck all")), DayList);
    connect(checkAll, &QAction::triggered, this, [this] { CheckAllDays(true); });
    connect(uncheckAll, &QAction::triggered, this, [this] { CheckAllDays(false); });
    DayList->addActions({checkAll, uncheckAll});
    const QLocale locale;
    // QLocale counts Monday as 1 and Sunday as 7, so Monday lands in row 0 and Sunday in row 6.
    // The row number is therefore also the bit number in every weekday mask used here.
    for (int weekday = 1; weekday <= 7; ++weekday) {
        auto *item = new QListWidgetItem(locale.dayName(weekday, QLocale::LongFormat), DayList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    auto *lists = new QHBoxLayout;
    lists->addWidget(ProductList, 2);
    lists->addWidget(DayList, 1);
    layout->addLayout(lists, 1);
    OkButton = new QPushButton(Translate(QStringLiteral("OK")));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(Translate(QStringLiteral("Cancel")));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    connect(OkButton, &QPushButton::clicked, this, &TFormEditSectionValidityDlg::TryAccept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    TMenuSectionEnabler *enabler = MenuSectionEnabler();
    // A schema mask of 0 is taken as no restriction and replaced by ALLDAYS; otherwise a ticked
    // dish would be stored with no day at all.
    FSchemaDays = enabler->SchemaValidDays() != 0 ? enabler->SchemaValidDays() : ALLDAYS;
    FOldActionChoice = enabler->GetSectionActionState(section);
    FOldSectionState = enabler->GetSectionEnabledState(section, day);
    // The caption names what Store will do: only a fully enabled section is offered for disabling,
    // while a mixed one is offered for enabling.
    ActionButtons[acSection]->setText(Translate(FOldSectionState == esEnabled ? QStringLiteral("Disable section") : QStringLiteral("Enable section")));

    FFilling = true;
    if (const TMenuSection *dishes = planner.GetSection(day, section))
        for (int i = 0; i < dishes->Count(); ++i) {
            TMenuEntrance *dish = dishes->GetItem(i);
            // Each dish adds one line and one list row in the same pass, which keeps the two
            // indexes equal. If the section was last set by product days, every line starts as
            // checked, whatever the dish's state on this day; its day mask holds the detail.
            FLines.push_back({dish, planner.GetCheckedWeekDays(section, dish->PLU()), FOldActionChoice == acProductDays || dish->IsEnabled()});
            new QListWidgetItem(DishCaption(*dish), ProductList);
        }
    FActionChoice = FOldActionChoice;
    ActionButtons[FActionChoice]->setChecked(true);
    SetActionChoice(FActionChoice);
    // The day boxes start from the first dish's mask when the rule is by product days, and from
    // the section's own mask otherwise.
    if (FActionChoice == acProductDays) {
        if (!FLines.empty())
            SetCheckedDays(FLines.front().Days);
    } else {
        SetCheckedDays(planner.GetCheckedWeekDays(section));
    }
    // Days that are off now cannot be chosen here.
    for (int weekday = 0; weekday < 7; ++weekday)
        if (DayList->item(weekday)->checkState() != Qt::Checked)
            DayList->item(weekday)->setFlags(Qt::NoItemFlags);
    FFilling = false;

    connect(ProductList, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!FFilling)
            ProductChecked(ProductList->row(item));
    });
    // In the product days choice the day list belongs to the current dish, so moving to another
    // row loads that dish's mask.
    connect(ProductList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (FActionChoice == acProductDays && row >= 0 && row < int(FLines.size()))
            SetCheckedDays(FLines[size_t(row)].Days);
    });
    connect(DayList, &QListWidget::itemChanged, this, [this] {
        if (!FFilling)
            DaysChanged();
    });
}

// Also runs from the radio buttons' toggled signal. Checking the button below re-enters this
// method once; by then the button is checked, so the recursion ends there.
void TFormEditSectionValidityDlg::SetActionChoice(TActionChoice choice)
{
    FActionChoice = choice;
    ProductList->setVisible(choice == acProduct || choice == acProductDays);
    DayList->setVisible(choice == acSectionDays || choice == acProductDays);
    ShowProductChecks(choice != acProductDays);
    if (!ActionButtons[choice]->isChecked())
        ActionButtons[choice]->setChecked(true);
}

void TFormEditSectionValidityDlg::ShowProductChecks(bool show)
{
    // The former flag is put back at the end instead of false, since the constructor calls this
    // while it is still filling. Without the flag, each setCheckState would reach ProductChecked
    // and replace a dish's own mask, say 5, by ALLDAYS or 0.
    const bool filling = FFilling;
    FFilling = true;
    for (int row = 0; row < ProductList->count(); ++row) {
        QListWidgetItem *item = ProductList->item(row);
        if (show) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(FLines[size_t(row)].Checked ? Qt::Checked : Qt::Unchecked);
        } else {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            // Clearing the checkable flag only stops the user from toggling; the box disappears
            // when the check state itself is removed.
            item->setData(Qt::CheckStateRole, QVariant());
        }
    }
    FFilling = filling;
}

// Row 0 gives bit 0: with Monday and Wednesday checked the result is 1 + 4 = 5.
int TFormEditSectionValidityDlg::CheckedDays() const
{
    int mask = 0;
    for (int weekday = 0; weekday < 7; ++weekday)
        if (DayList->item(weekday)->checkState() == Qt::Checked)
            mask |= 1 << weekday;
    return mask;
}

void TFormEditSectionValidityDlg::SetCheckedDays(int mask)
{
    FCheckedWeekDays = mask;
    if (mask == 0)
        return;
    // The flag stops DaysChanged from running after each single box, which would write half-set
    // masks into the current dish's line.
    const bool filling = FFilling;
    FFilling = true;
    for (int weekday = 0; weekday < 7; ++weekday)
        DayList->item(weekday)->setCheckState((mask >> weekday & 1) ? Qt::Checked : Qt::Unchecked);
    FFilling = filling;
}

void TFormEditSectionValidityDlg::CheckAllDays(bool checked)
{
    // The boxes change silently and DaysChanged then runs once, so the current line receives the
    // finished mask. Disabled days keep their state.
    FFilling = true;
    for (int weekday = 0; weekday < 7; ++weekday) {
        QListWidgetItem *item = DayList->item(weekday);
        if (item->flags() & Qt::ItemIsEnabled)
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    FFilling = false;
    DaysChanged();
}

void TFormEditSectionValidityDlg::DaysChanged()
{
    const int row = ProductList->currentRow();
    // Only the dish choices have a line to update; for a section choice the mask is read from the
    // boxes when it is stored.
    if ((FActionChoice == acProduct || FActionChoice == acProductDays) && row >= 0 && row < int(FLines.size()))
        FLines[size_t(row)].Days = CheckedDays();
}

void TFormEditSectionValidityDlg::ProductChecked(int index)
{
    if (index < 0 || index >= int(FLines.size()))
        return;
    const QVariant state = ProductList->item(index)->data(Qt::CheckStateRole);
    // An invalid state means that the row has no check box, so there is no choice to take over.
    if (!state.isValid())
        return;
    TLine &line = FLines[size_t(index)];
    line.Checked = state.toInt() == Qt::Checked;
    // Ticking or unticking resets the dish's mask to all days or none, and any finer day choice it
    // held is lost.
    line.Days = line.Checked ? ALLDAYS : 0;
}

void TFormEditSectionValidityDlg::TryAccept()
{
    if ((FActionChoice == acSectionDays || FActionChoice == acProductDays) && CheckedDays() == 0) {
        const QString text = Translate(QStringLiteral("You have to check at least one day."));
        MessageBoxes::Ask(MessageBoxes::bkWarning, text, MessageBoxes::OkButton,
                          [this, &text] { return int(QMessageBox::warning(this, windowTitle(), text)); });
        return;
    }
    // The section's rule and its dishes' rows are one change: a row another program holds, or a
    // value that cannot be stored, leaves every rule and the planner's week as they were and the
    // dialog open with the choice made, to be stored again.
    TMenuSectionEnabler *enabler = MenuSectionEnabler();
    enabler->BeginChange();
    try {
        if (!Store()) {
            enabler->CancelChange();
            MessageBoxes::ShowError(FPlanner.LastError(), MessageBoxes::OkButton);
            return;
        }
        enabler->CommitChange();
    } catch (const Exception &error) {
        // The change is cancelled before the message appears, so nothing stays pending while the
        // user reads it.
        enabler->CancelChange();
        // Sections count from 0 in the code and from 1 in the message: section 0 is reported as
        // section 1.
        MessageBoxes::ShowError(CanNotText(QStringLiteral("store the state of section %1").arg(FSection + 1), error.Message()),
                                MessageBoxes::OkButton);
        return;
    }
    accept();
}

// Writes rule by rule without undoing anything itself. A refused dish ends the loop with earlier
// dishes already written, so it must run inside the change that TryAccept opens and cancels.
bool TFormEditSectionValidityDlg::Store()
{
    // Enabled turns into disabled; every other state, mixed included, turns into enabled.
    const TEnabledState newState = FOldSectionState == esEnabled ? esDisabled : esEnabled;
    const bool knownState = FOldSectionState == esEnabled || FOldSectionState == esDisabled || FOldSectionState == esMixed;
    TMenuSectionEnabler *enabler = MenuSectionEnabler();
    switch (FActionChoice) {
    case acSection:
        if (!knownState)
            break;
        // The dish rules and the old section rule are cleared first, so the new state is set on a
        // section without leftovers from a finer choice.
        enabler->ClearSectionItems(FSection);
        enabler->ClearSection(FSection);
        FPlanner.SetSectionState(FSection, newState, FActionChoice);
        break;
    case acSectionDays:
        if (knownState)
            FPlanner.SetSectionState(FSection, newState, CheckedDays(), FActionChoice);
        break;
    case acProduct:
        enabler->ClearSectionItems(FSection);
        // A ticked dish gets the schema's days and an unticked one 0; the line's own day mask is
        // not used for this choice.
        for (const TLine &line : FLines)
            if (!FPlanner.ToggleEnabledValue(*line.Dish, line.Checked ? FSchemaDays : 0, line.Checked, FActionChoice))
                return false;
        FPlanner.SetSectionState(FSection, esMixed, FActionChoice);
        break;
    case acProductDays:
        // The third argument is the dish's state on the day being shown. With mask 5 (Monday and
        // Wednesday), FDay 2 gives 5 >> 2 & 1 = 1, enabled, and FDay 1 gives 2 & 1 = 0, disabled.
        for (const TLine &line : FLines)
            if (!FPlanner.ToggleEnabledValue(*line.Dish, line.Days, (line.Days >> FDay & 1) != 0, FActionChoice))
                return false;
        FPlanner.SetSectionState(FSection, esMixed, FActionChoice);
        break;
    }
    return true;
}

bool EditSectionValidity(TDoduZadod &planner, int section, int day, QWidget *owner)
{
    std::unique_ptr<TFormEditSectionValidityDlg> dialog;
    // The constructor already reads the stored rules, so a table error can arise before there is a
    // dialog to show. It is reported here, and the caller gets the same false as after "Cancel".
    try {
        dialog = std::make_unique<TFormEditSectionValidityDlg>(planner, section, day, owner);
    } catch (const EMenuTableError &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
    return dialog->exec() == QDialog::Accepted;
}
