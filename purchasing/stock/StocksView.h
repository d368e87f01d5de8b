#pragma once
#include "core/FormTallricPage.h"

#include <memory>

class QAction;
class QDockWidget;
class QMenu;
class QTreeView;
class TFramePosValidityForFilters;
class TStock;
class TStockList;
class TStockListSource;

// The right to add a sub-location, configured with the page's commands.
constexpr int CMD_ADD_SUBSTOCK = 12;

// The stock locations page: the location tree with a " POS systems" station filter; Add makes a
// top-level location, its menu's "Substock" one below the focused location, Change edits the
// focused one. Locations are never deleted here.
class TStocksView : public TFormCustomWithSidePanels {
public:
    explicit TStocksView(QWidget *owner = nullptr);
    ~TStocksView() override;

    void AfterConstruction() override;
    void OpenView() override;
    void CloseView() override;
    bool DoCommandEnable(int command) const override;
    TCommandSet AccessibleCommands() const override;
    TCommandSet ConfigurableCommands() const override;
    QString CommandName(int command) const override;
    void Add() override { AddStock(false); }
    void Change() override;
    QAbstractItemView *MainGrid() const override;

    // A new location (below the focused one for a sub-location; nothing without focus) through
    // the editor; kept only when the editor wrote it.
    void AddStock(bool subStock);
    bool SubstockEnabled() const;
    // The program-wide station filter into the tree's filter, the panel marked when it is set.
    void UpdateTree();
    TStock *FocusedStock() const;

    // The editor run for a location; tests answer it.
    std::function<bool(TStock &)> OnEditStock;

    QTreeView *Tree() const { return FTree; }
    TStockListSource &Source() const { return *FSource; }
    QAction *SubstockAction() const { return FSubstock; }
    QMenu *AddMenu() const { return FAddMenu.get(); }
    TFramePosValidityForFilters *PosFrame() const { return FPosFrame; }
    QDockWidget *PosPanel() const { return PosSidePanel(); }

private:
    bool EditStock(TStock &stock);
    void SetAddButtonMenu(QMenu *menu);

    TStockList *FStockList = nullptr;
    std::unique_ptr<TStockListSource> FSource;
    std::unique_ptr<QMenu> FAddMenu;
    QAction *FSubstock;
    QTreeView *FTree;
    TFramePosValidityForFilters *FPosFrame;
};
