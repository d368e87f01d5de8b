#pragma once
#include "core/FormTallricDialog.h"
#include "core/FormTallricPage.h"
#include "purchasing/stock/MaskEdits.h"

#include <QList>
#include <functional>
#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QTableWidget;
class QTimer;
class TGridView;
class TGroupSelector;
class TLevelName;
class TProductLevel;
class TProductSelector;
class TStockLevelDataSource;
class TStockLevelFilter;
class TStockLevelList;

// "Stock level values": a minimum and a maximum per level, applied to many products at once; an
// empty text leaves that value of a product as it is.
class TLevelEditor : public TFormTallricDialog {
public:
    explicit TLevelEditor(QWidget *owner = nullptr);
    // One row per level, limits empty.
    void SetupView(TStockLevelList &list);
    // The values given to one product, each level stored at once.
    void Update(TStockLevelList &list, TProductLevel &product);
    QTableWidget *Grid() const { return FGrid; }

private:
    QTableWidget *FGrid;
};

// The stock levels page: the products under level control with their quantity at the warehouse
// and a minimum and a maximum per stock level, one band of two columns per level. Limits are edited
// in the grid, for many products at once in "Stock level values", or imported from a file; every
// change is stored at once.
class TStockLevelsForm : public TFormCustomWithSidePanels {
public:
    explicit TStockLevelsForm(QWidget *owner = nullptr);
    ~TStockLevelsForm() override;

    void AfterConstruction() override;
    void OpenView() override;
    void CloseView() override;
    bool DoCommandEnable(int command) const override;
    TCommandSet AccessibleCommands() const override;
    QAbstractItemView *MainGrid() const override;

    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;
    // Reloads the products, limits and quantities.
    void Seek() override;

    // A new level with its band; the import calls it for a level the file names.
    TLevelName *CreateNewLevel(const QString &name);
    void AddLevel();
    void AddProducts();
    void ChangeLevelName();
    void EditValues();
    void EraseLevel();
    void EraseProducts();
    void ExportToExcel();
    void RefreshGrid();

    // The level of the focused column; 0 on the product columns.
    int FocusedLevel() const;
    QList<TProductLevel *> SelectedProducts() const;
    TProductLevel *FocusedProduct() const;
    void FocusProduct(int plu);

    // Answered by tests: a name asked for, the products chosen, the values dialog.
    std::function<bool(const QString &caption, QString &name)> OnQueryName;
    std::function<bool(QList<int> &plus)> OnSeekProducts;
    std::function<bool(TLevelEditor &editor)> OnEditValues;

    TStockLevelList *List() const { return FList.get(); }
    TStockLevelDataSource *Source() const { return FSource.get(); }
    TGridView *Grid() const { return FGrid; }
    QMenu *AddMenu() const { return FAddMenu.get(); }
    QMenu *ChangeMenu() const { return FChangeMenu.get(); }
    QMenu *EraseMenu() const { return FEraseMenu.get(); }
    QMenu *PrintMenu() const { return FPrintMenu.get(); }
    QMenu *LastMenu() const { return FLastMenu; }
    QAction *ChangeLevelNameAction() const { return FChangeName; }
    QLineEdit *NameEdit() const { return FMasks.Name; }
    QTimer *FilterTimer() const { return FFilterTimer; }

private:
    void BuildGrid();
    void BuildFilterPanel();
    void PopupMenu(QMenu *menu, int command);
    using TFormCustomWithSidePanels::PopupMenu;
    bool QueryName(const QString &caption, QString &name);
    void Run(const QString &operation, const std::function<void()> &work);

    std::unique_ptr<TStockLevelList> FList;
    std::unique_ptr<TStockLevelDataSource> FSource;
    std::unique_ptr<TStockLevelFilter> FFilter;
    std::unique_ptr<QMenu> FAddMenu, FChangeMenu, FEraseMenu, FPrintMenu;
    QMenu *FLastMenu = nullptr;
    QAction *FChangeName = nullptr, *FEraseLevel = nullptr, *FEraseProduct = nullptr;
    TGridView *FGrid = nullptr;
    TStockMaskEdits FMasks;
    TGroupSelector *FGroupFrame = nullptr;
    TProductSelector *FSelectorFrame = nullptr;
    QTimer *FFilterTimer = nullptr;
    QString FSeekCaption;
};
