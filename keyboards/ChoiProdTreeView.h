#pragma once
#include "core/FormTallricPage.h"
#include "foundation/qBaseClasses.h"
#include "foundation/qComputedRows.h"

#include <QSet>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QTreeView;
class TChoiProdFilter;
class TChoiProdItem;
class TChoiProdList;
class TFramePosValidityForFilters;
class TProductsList;
class TReport;

// The master-detail grid of the choice products page as computed rows: the choice products the
// filter accepts, by name, each with its products as child rows (number, article, long name,
// price of level 1 blank for 0, one empty column). Deleted choice products are grey, and so are
// their products' cells except those that read 0. A number that names no live product shows as
// an unknown product. A row's key is its choice product and the product's position (-1 on the
// choice product's own row).
class TChoiProdRows : public TqComputedRows, public TqListSource {
public:
    TChoiProdRows(TChoiProdList &list, TChoiProdFilter &filter);
    ~TChoiProdRows() override;

    // Asks the filter again and rebuilds the rows.
    void Refresh();
    // The choice product shown at that top row; null for none.
    TChoiProdItem *ItemOfRow(int row) const;
    // The choice product of an index (master or detail row); null for none.
    TChoiProdItem *ItemOfIndex(const QModelIndex &index) const;
    // The detail position of an index; -1 for a master row.
    int PositionOfIndex(const QModelIndex &index) const;
    // The choice product's row, or the row of its product at `position`.
    QModelIndex IndexOfItem(const TChoiProdItem *item, int position = -1) const;
    int MasterRowCount() const { return rowCount(); }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void DataChanged(TqObject *object) override;
    void ListClearing() override;
    void ListDestroying() override;

private:
    TChoiProdList *FList;
    TChoiProdFilter &FFilter;
};

// Page 8, "Choice products": the choice products of CHOIPROD.DBF with their products, filtered by the
// station panel and "Show deleted". Add, Change and Erase pop up "Group" and "Product": a group
// is edited with the choice key dialog, products are chosen with the product seek. Preview and
// Print run "ChProdReport". A table that can not be read leaves the page with its error and
// without Add, Change and Erase.
class TChoiProdTreeView : public TFormCustomWithSidePanels {
public:
    // `databaseName`: where CHOIPROD.DBF and KEYIMAGE.DBF lie; `products` null: the program's list.
    explicit TChoiProdTreeView(QWidget *owner = nullptr, const QString &databaseName = QStringLiteral("DRAVIK"),
                               TProductsList *products = nullptr);
    ~TChoiProdTreeView() override;

    void AfterConstruction() override;
    void OpenView() override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;

    std::unique_ptr<QMenu> CommandMenu(TMenuMode mode);
    void AddGroup();
    void ChangeGroup();
    void DeleteGroup();
    void AddProduct();
    void ChangeProduct();
    void DeleteProduct();

    // Takes "Show deleted" and the program-wide station filter and filters the grid again.
    void UpdateFilter();
    TChoiProdItem *FocusedItem() const;
    // The focused product's position; -1 when a master row (or nothing) is focused.
    int FocusedPosition() const;
    void FocusItem(const TChoiProdItem *item, int position = -1);
    // Gives the report "ChProdReport" its data sets and variables.
    void SetupReport(TReport &report);

    TChoiProdList &List() const { return *FList; }
    TChoiProdFilter &Filter() const { return *FFilter; }
    TChoiProdRows &Source() const { return *FSource; }
    QTreeView *Grid() const { return FGrid; }
    QCheckBox *ShowDeletedBox() const { return FShowDeleted; }
    TFramePosValidityForFilters *PosFrame() const { return FPosFrame; }
    QLabel *ErrorLabel() const { return FErrorLabel; }

private:
    void PopupCommand(int command, TMenuMode mode);
    void StationsChanged();
    void Saved(TChoiProdItem &item, int position = -1);
    void ShowFailure(const std::exception &error);

    QString FDatabaseName;
    std::unique_ptr<TChoiProdFilter> FFilter;
    std::unique_ptr<TChoiProdList> FList;
    std::unique_ptr<TChoiProdRows> FSource;
    QTreeView *FGrid;
    QLabel *FErrorLabel;
    QCheckBox *FShowDeleted;
    TFramePosValidityForFilters *FPosFrame;
    std::unique_ptr<QMenu> FMenu;
    QSet<const TChoiProdItem *> FExpanded;   // compared only, never followed
    bool FRunning = false;
    bool FErrorShown = false;
};
