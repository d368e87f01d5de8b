#pragma once
#include "core/FormTallricPage.h"

#include <QDate>
#include <QList>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QMenu;
class QModelIndex;
class QSplitter;
class QTreeView;
class TFrameConcepts;
class TFramePosList;
class TGridView;
class TMenuEntrance;
class TMenuFilter;
class TMenuSchema;
class TMenuSchemaPrinter;
class TMenuTemplateRows;
class TProductDescription;
class TProductInfo;
class TQBits;

namespace MenuSchedulerFormDetail {
class TValidDayRows;
}

// Page 50: the menu schemas with one rotation week of the focused schema by weekday and section.
// Products are added by seek or by dragging a menu template onto a section of a day; schemas are
// added, changed, copied and deleted through the schema dialog; the schedule and the current week
// print through TMenuSchemaPrinter.
class TMenuSchedulerForm : public TFormCustomWithSidePanels {
public:
    // What a row of the week grid stands for.
    enum TRowKind { rkNone, rkDay, rkSection, rkProduct };
    struct TRowPlace {
        TRowKind Kind = rkNone;
        int Day = -1;
        int Section = -1;
        TMenuEntrance *Dish = nullptr;   // product rows; nullptr for a section without dishes
    };

    explicit TMenuSchedulerForm(QWidget *owner = nullptr);
    ~TMenuSchedulerForm() override;

    void AfterConstruction() override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;

    TMenuSchema *ActiveSchema() const { return FActiveSchema; }
    // Focuses the schema's row (none: no row).
    void FocusSchema(const TMenuSchema *schema);
    // The schema valid today, focused when there is one.
    void FocusTodaysSchema();
    void FocusPeriod(int period);
    TRowPlace PlaceOfRow(int row) const;
    TRowPlace FocusedPlace() const;
    // Focuses the row of the dish; false when it is not shown.
    bool FocusDish(const TMenuEntrance *dish);
    // Enables the menus' items by the focused rows.
    void UpdateMenus();

    void AddSchema();
    void AddProduct();
    void DeleteSchema();
    void DeleteProduct();
    void CopySchema();
    void PrintSchedule(int day);
    void PrintCurrentWeek();
    // A template dropped on a row: accepted on a section or product row, not on a day row.
    bool CanDropOn(int row) const;
    bool DropTemplate(int templateIndex, int row);
    void ConceptFilterChanged();
    void LanguageChosen(int index);

    const TMenuFilter &MenuFilter() const { return *FMenuFilter; }
    TProductDescription &ProductDescription() const { return *FDescription; }

    // The product seek of "Add product"; a caller may answer it (the planner filter is the page's).
    std::function<bool(QList<TProductInfo *> &list, const TQBits &planners)> SeekProducts;
    // Told of each printer made, before it prints (a caller may send the output elsewhere).
    std::function<void(TMenuSchemaPrinter &printer)> OnPrinterMade;
    QDate Today = QDate::currentDate();

    TGridView *WeekGrid;
    QTreeView *SchemasGrid, *PeriodGrid, *TemplatesGrid;
    QSplitter *RightPanel;
    QComboBox *LanguageBox;
    TFrameConcepts *ConceptFrame = nullptr;
    TFramePosList *PosFrame = nullptr;
    QMenu *AddMenu, *EraseMenu, *PrintMenu, *SchemaMenu;
    QAction *AddSchemaAction, *AddProductAction, *DeleteSchemaAction, *DeleteProductAction, *CopySchemaAction;
    QAction *PrintWeekAction, *PrintCurrentAction;
    QList<QAction *> PrintDayActions;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetActiveSchema(TMenuSchema *schema);
    void SchemaRowFocused(const QModelIndex &current);
    void BindPeriodGrid();
    void Expand();
    TMenuSchema *SchemaOfRow(int row) const;
    int RowOfSchema(const TMenuSchema *schema) const;
    int WeekRowAt(const QPoint &viewportPos) const;
    void RunPrint(const std::function<void(TMenuSchemaPrinter &)> &print);
    bool FPrintToPrinter = false;

    TMenuSchema *FActiveSchema = nullptr;
    int FResetSchemaID = 0;
    std::unique_ptr<TMenuFilter> FMenuFilter;
    std::unique_ptr<TQBits> FPlannerFilter;
    std::unique_ptr<TProductDescription> FDescription;
    std::unique_ptr<MenuSchedulerFormDetail::TValidDayRows> FWeekRows;
    std::unique_ptr<TMenuTemplateRows> FTemplates;
    bool FBusy = false;
};
