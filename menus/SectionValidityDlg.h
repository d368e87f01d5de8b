#pragma once
#include "core/FormTallricDialog.h"
#include "menus/MenuSectionEnabler.h"

#include <vector>

class QListWidget;
class QPushButton;
class QRadioButton;
class TDoduZadod;
class TMenuEntrance;

// "Section edit": switches one section of the planner's schema on or off, as a whole or on certain
// weekdays, or its single dishes, on every day or on certain weekdays. The dishes' days are edited
// in the dialog; only "OK" stores them, through the planner's section rules.
class TFormEditSectionValidityDlg : public TFormTallricDialog {
public:
    TFormEditSectionValidityDlg(TDoduZadod &planner, int section, int day, QWidget *owner = nullptr);

    TActionChoice ActionChoice() const { return FActionChoice; }
    void SetActionChoice(TActionChoice choice);
    TEnabledState OldSectionState() const { return FOldSectionState; }
    // The weekday mask of the checked days (bit 0 Monday).
    int CheckedDays() const;
    // Checks exactly the days of the mask; a mask of 0 changes nothing.
    void SetCheckedDays(int mask);
    void CheckAllDays(bool checked);
    // The days a dish line holds while the dialog is open.
    int LineDays(int index) const { return FLines.at(size_t(index)).Days; }
    // "OK": refuses a day choice without a day, else stores the choice and accepts.
    void TryAccept();

    QRadioButton *ActionButtons[4];
    QListWidget *ProductList, *DayList;
    QPushButton *OkButton, *CancelButton;

private:
    struct TLine {
        TMenuEntrance *Dish;
        int Days;
        bool Checked;
    };
    void ShowProductChecks(bool show);
    void ProductChecked(int index);
    void DaysChanged();
    // False when a dish's days could not be stored (the planner's LastError says why).
    bool Store();

    TDoduZadod &FPlanner;
    int FSection;
    int FDay;
    std::vector<TLine> FLines;
    int FCheckedWeekDays = 0;
    int FSchemaDays = ALLDAYS;
    TActionChoice FActionChoice = acSection;
    TActionChoice FOldActionChoice = acSection;
    TEnabledState FOldSectionState = esEnabled;
    bool FFilling = false;
};

// Runs "Section edit" on the section of the planner's week on weekday `day` (0 = Monday); true when
// it was closed with "OK".
bool EditSectionValidity(TDoduZadod &planner, int section, int day, QWidget *owner = nullptr);
