#pragma once
#include "core/FormTallricDialog.h"
#include "core/FormTallricPage.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <functional>
#include <memory>

class QButtonGroup;
class QCalendarWidget;
class QDateEdit;
class QMenu;
class QPoint;
class QPushButton;
class QSplitter;
class QTreeView;
class TDoduZadod;
class TGridView;
class TMenuEntrance;
class TMenuPlannerPrintDlg;
class TMenuTemplateRows;
class TProductInfo;
class TQBits;

namespace MenuPlaningFormDetail {
class TPlannerRows;
}

// "Choose a date": how far an addition or removal of the planner reaches. The end date may not lie
// before the row's date.
class TFrmChooseDate : public TFormTallricDialog {
public:
    explicit TFrmChooseDate(QWidget *owner = nullptr);

    int WhichDays() const;
    void SetWhichDays(int index);
    // "OK": refuses an end date before LowerBoundDate, else accepts.
    void TryAccept();

    // Shows the dialog with the end date at `startDate`; true on "OK". `whichDays` is the chosen
    // kind (0 when cancelled); `endDate` the edit's date for kinds 0, 1 and 3, `scheduleEndDate`
    // for 2 and 4.
    static bool GetEndDate(const QString &caption, QDate &endDate, int &whichDays, const QDate &scheduleEndDate, const QDate &startDate,
                           QWidget *owner = nullptr);

    QDate LowerBoundDate;
    QDateEdit *EndDateEdit;
    QButtonGroup *DaysGroup;
    QPushButton *OkButton, *CancelButton;
};

// Page 51: the planned menu of one calendar week by date and section, from the schema in force and
// the planner's month tables. Products are added to a day and section (recorded as a dated
// addition when they reach further), removed, dropped on a day as menu templates, their quantities
// edited; sections and dishes are switched on and off in "Section edit"; the planned menus print
// through "Menu planner".
class TMenuPlaningForm : public TFormCustomWithSidePanels {
public:
    enum TRowKind { rkNone, rkDate, rkSection, rkProduct };
    struct TRowPlace {
        TRowKind Kind = rkNone;
        QDate Date;
        int Section = -1;
        TMenuEntrance *Dish = nullptr;   // product rows; nullptr for a section without dishes
    };

    explicit TMenuPlaningForm(QWidget *owner = nullptr, const QDate &today = QDate::currentDate());
    ~TMenuPlaningForm() override;

    void AfterConstruction() override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;

    TDoduZadod &Planner() const { return *FPlanner; }
    // Shows the week of the date (a date picked in the calendar).
    void DateChosen(const QDate &date);
    TRowPlace PlaceOfRow(int row) const;
    TRowPlace FocusedPlace() const;
    bool FocusDish(const TMenuEntrance *dish);
    // A row of the week grid, its product drawn as deleted: gone from the product list or marked.
    static bool DishIsDeleted(const TMenuEntrance *dish);
    bool CanDropOn(int row) const;
    // A day drawn in the holiday colour: a day off of the locale, or a special day of the
    // installation (every year).
    bool IsHoliday(const QDate &date) const;
    bool DropTemplate(int templateIndex, int row);

    // The product seek of Add; a caller may answer it (the planner filter is the page's).
    std::function<bool(QList<TProductInfo *> &list, const TQBits &planners)> SeekProducts;
    // Told of each print dialog made, before it runs.
    std::function<void(TMenuPlannerPrintDlg &dialog)> OnPrintDialogMade;

    TGridView *WeekGrid;
    QCalendarWidget *Calendar;
    QTreeView *TemplatesGrid;
    QSplitter *RightPanel;
    QMenu *GridMenu;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BindWeek();
    void MarkWeek();
    // The shown week drawn selected, the holidays in their colour, on the months shown.
    void PaintDays();
    void Expand();
    void RunPrint(bool toPrinter);
    int WeekRowAt(const QPoint &viewportPos) const;

    std::unique_ptr<TDoduZadod> FPlanner;
    std::unique_ptr<TQBits> PlannerFilter;
    std::unique_ptr<MenuPlaningFormDetail::TPlannerRows> FWeekRows;
    std::unique_ptr<TMenuTemplateRows> FTemplates;
    QDate FMarkedMonday;
    QSet<int> FHolidays;   // the special days, month * 100 + day
    QList<Qt::DayOfWeek> FWorkdays;
    bool FBusy = false;
};
