#pragma once
#include "core/FormTallricPage.h"

#include <memory>
#include <vector>

class QDockWidget;
class QLabel;
class QListWidget;
class QMenu;
class QScrollArea;
class QTreeWidget;
class TDragImage;
class TFramePosValidityForFilters;
class TLayout;
class TLayoutElement;
class TLayoutLocation;
class TLayoutLocationList;
class TLocationFilter;
class TPosTable;
class TReport;
class TRestaurantTables;
class TTableShapeList;

// The drag data of a table picture dragged from the library.
inline constexpr const char *TableTemplateMime = "application/x-tallric-table-template";

// The tables layout page: the floor plans of the table locations and their layouts. A " Locations"
// panel lists the locations with their layouts, " Table templates" the library of table pictures
// that are dragged onto the background, " POS systems" the station filter of the locations. The
// plan shown is written when another one is chosen and when the page closes; every table number
// placed is kept in Tables.DBF.
class TLayoutView : public TFormCustomWithSidePanels {
public:
    explicit TLayoutView(QWidget *owner = nullptr);
    ~TLayoutView() override;

    void AfterConstruction() override;
    void OpenView() override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;
    bool GetCommandEnable(int command) const override;
    TCommandSet AccessibleCommands() const override;
    int GetDockManagerLayoutFileVersion() const override { return 1; }

    // The menus of the ribbon's Add, Change and Erase, enabled as they may run now.
    std::unique_ptr<QMenu> CommandMenu(TMenuMode mode);
    void AddLocation();
    void AddLayout();
    void ChangeLocation();
    void ChangeLayout();
    void ChangeBackground();
    bool SetBackground(const QString &fileName);
    void DeleteLayout();
    void DeleteLocation();
    void AddTemplate();
    void DeleteTemplate();

    // Shows the element (none: the active one) in the rebuilt tree of the filtered locations.
    void UpdateLocationView(TLayoutElement *element = nullptr);
    void SetActiveLayout(TLayoutElement *element);
    TLayoutElement *ActiveLayout() const { return FActiveLayout; }
    // Writes the plan shown into the active element's record.
    void SaveLayout(TLayoutElement *element);

    // A library picture dropped at `at` on the background: the table dialog, then a table there.
    TPosTable *DropTemplate(int templateIndex, const QPoint &at);
    void EditTable(TPosTable &table);
    void HideTable(TPosTable &table);
    void EditSticker(TPosTable &table);
    // The visible tables, in the page's order.
    std::vector<TPosTable *> VisibleTables() const;

    // The plan as printed: the background with the visible tables on it.
    QImage MakeLayoutImage() const;
    // Opens the "TableLayout" template with the plan; false when it is not there.
    bool PrepareReport(TReport &report);
    void MakeReport(bool toPrinter);

    // Why the page cannot work (a table that did not open); empty when it can.
    const QString &OpenError() const { return FOpenError; }
    QTreeWidget *LocationsTree() const { return FTree; }
    QListWidget *TemplatesList() const { return FTemplatesBox; }
    QWidget *BackgroundPanel() const { return FPanel; }
    QLabel *Header() const { return FHeader; }
    TLayoutLocationList *Locations() const { return FLocationList.get(); }
    TTableShapeList *Templates() const { return FTemplates.get(); }
    TRestaurantTables *Tables() const { return FTables.get(); }
    TFramePosValidityForFilters *PosFrame() const { return FPosFrame; }
    QMenu *TableMenu() const { return FTableMenu; }

private:
    void OpenData();
    void ShowError(const QString &action, const QString &reason);
    TLayoutElement *NodeElement() const;
    void FocusElement(TLayoutElement *element);
    void ResetLayout();
    void LoadLayoutFromStream(TLayoutElement &element);
    TPosTable *TakeTable();
    void PlanChanged() { FPlanChanged = true; }
    void BackgroundChanged();
    void FillTemplates();
    void TreeDoubleClicked();
    bool Working() const { return FOpenError.isEmpty(); }

    std::unique_ptr<TLocationFilter> FLocationFilter;
    std::unique_ptr<TLayoutLocationList> FLocationList;
    std::unique_ptr<TTableShapeList> FTemplates;
    std::unique_ptr<TRestaurantTables> FTables;
    std::vector<TPosTable *> FTableList;   // children of the panel, visible or hidden for reuse
    TPosTable *FTableUnderMenu = nullptr;
    TLayoutElement *FActiveLayout = nullptr;
    bool FPlanChanged = false;
    QString FOpenError;

    QLabel *FHeader;
    QScrollArea *FScroll;
    QWidget *FPanel;
    QTreeWidget *FTree;
    QListWidget *FTemplatesBox;
    QDockWidget *FTemplatesPanel;
    QDockWidget *FPosPanel;
    TFramePosValidityForFilters *FPosFrame;
    QMenu *FTableMenu;
    std::unique_ptr<QMenu> FMenu;   // the menu last popped up
};
