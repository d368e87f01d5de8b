#pragma once
#include "foundation/Money.h"
#include "foundation/qGridModel.h"
#include "promotions/editors/PromoEditors.h"

#include <QAbstractItemModel>
#include <QList>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class QToolBar;
class QToolButton;
class QTreeView;
class TProductInfo;
class TProductSet;
class TPromoDetailSet;
class TPromoSetItem;
class TQtySet;
class TTable;
struct TCSVLine;

// The lines of a set as a tree: the main lines at the top, each line's alternatives below it. A
// cell is the line's value of its column's tag; nothing is copied.
class TProductSetDataSource : public QAbstractItemModel {
public:
    explicit TProductSetDataSource(QObject *parent = nullptr);

    void SetColumns(std::vector<TqColumn> columns);
    const std::vector<TqColumn> &Columns() const { return FColumns; }
    // The set shown (null: nothing); everything is read again.
    void SetSet(TPromoDetailSet *set);
    TPromoDetailSet *Set() const { return FSet; }
    // Lines came or went: everything is read again.
    void Refresh();
    // The values of one line changed (its row and, for a main line, nothing else).
    void LineChanged(const TPromoSetItem *line);

    TPromoSetItem *LineOf(const QModelIndex &index) const;
    QModelIndex IndexOf(const TPromoSetItem *line, int column = 0) const;
    // The main line at that position has an alternative.
    bool GetDetailHasChildren(int record) const;

    // Whether a line's value of the tag may be edited; none: nothing may.
    std::function<bool(const TPromoSetItem &line, int tag)> CanEdit;
    // A line's value was written through the grid.
    std::function<void(TPromoSetItem &line)> OnObjectValueChanged;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    TPromoDetailSet *FSet = nullptr;
    std::vector<TqColumn> FColumns;
};

// What both set editors share. They write the set and its lines while they are open: a new set
// is stored with its first line, and every line added, changed or deleted is stored or erased at
// once through the promotion list. Once anything was written Cancel is disabled; the window has
// no close button and ignores the close request, so it ends by OK, or by Cancel while nothing was
// written. A write that fails is shown and leaves the set as the tables hold it; an OK whose set
// was not written leaves the editor open with the set in memory as it was before that OK.
class TFormPromoSetEditor : public TFormPromoDetailEditor {
public:
    explicit TFormPromoSetEditor(QWidget *owner = nullptr);
    ~TFormPromoSetEditor() override;

    TPromoDetailSet *PromoSet() const;
    bool CancelDisabled() const;
    void SetCancelDisabled(bool disabled);
    // The focused line (a main line or an alternative); null when none.
    TPromoSetItem *FocusedLine() const;

    void RestoreLayout() override;
    void BeforeEdit() override;
    void AfterEdit() override;
    void OnOkButton() override;
    void accept() override;
    void reject() override;

    // The multi seek; default: the shared product-seek window.
    std::function<bool(QList<TProductInfo *> &products)> SeekProducts;
    // Whether a picked product is skipped because an overlapping promotion uses it; default: the
    // promotion list's check, asking the user.
    std::function<bool(int plu)> SkipProduct;

    QToolBar *ToolBar;
    QAction *AddProdAction, *DelProdAction;
    QLineEdit *DescriptionEdit;
    QGroupBox *ContextGroupBox, *PricesGroupBox;
    QTreeView *cxContextGrid;
    TProductSetDataSource *ContextSource;
    QTableWidget *cxPriceGridTableView;

protected:
    void closeEvent(QCloseEvent *event) override;
    // The set row when the set is new (its key 0); false when that failed (shown).
    // This OK's rule writes wait for the set's rows: a set whose rules alone changed is stored too.
    bool RulesStaged() const;
    bool StoreNewSet();
    // Appends the line (owned by the set, or an alternative of its parent) and stores it; false,
    // with the line taken out again, when that failed (shown).
    bool StoreNewLine(std::unique_ptr<TPromoSetItem> line);
    // One line row; false when that failed (shown).
    bool StoreLine(TPromoSetItem &line);
    // Erases the line's row and frees it, alternatives first; false (shown) at the first row
    // that can not be erased, with what was erased gone.
    bool EraseLine(TPromoSetItem *line);
    // Picks products and adds them in turn: an auto-combined one is refused with a message, one
    // `met` finds is not added again, one an overlapping promotion uses is asked about; `make`
    // gives each new line. The set is stored first when new. `picked`: products were picked. The
    // last line added or met, null when none.
    const TPromoSetItem *AddPickedProducts(bool &picked, const std::function<TPromoSetItem *(int plu)> &met,
                                           const std::function<std::unique_ptr<TPromoSetItem>(TProductInfo &)> &make);
    // The set row and its detail row; false when that failed (shown).
    bool StoreSet();
    // A line of the set is the product, passing over lines restricted to selected prices when
    // `passSelected`.
    TPromoSetItem *LineOfProduct(int plu, bool passSelected) const;
    // A new line of the set for the product (not yet appended).
    std::unique_ptr<TPromoSetItem> NewLine(TProductInfo &product, int qty) const;
    void FocusLine(const TPromoSetItem *line);
    void UpdateActions();
    // The grid's lines changed after a write.
    virtual void LinesChanged() {}
    // The product's value of an overlapping promotion asked about; at 1 "Yes to All" is offered.
    int FYesForAllMode = 0;
    bool FLocked = false;

private:
    // What OK may change on the set, taken as OK starts; put back when its set is not written.
    struct TOkSnapshot {
        QString Name;
        int Qty = 0;
        std::array<Money, 8> Value{};
        double Priority = 1.0;
        bool OnePerCondition = false;
        int RuleSetId = 0;
        bool NoDiscount = false;
        bool CancelDisabled = false;
        int Key = 0;
    };
    std::optional<TOkSnapshot> FOkSnapshot;
    bool FOkStoreFailed = false;

    bool Guarded(const std::function<void()> &write);
    bool DefaultSkipProduct(int plu);
};

// "Product set promotion": products sold together, each with its quantity and alternatives, as
// one menu product at a promotion price per price level.
class TProductSetPromoEditor : public TFormPromoSetEditor {
public:
    explicit TProductSetPromoEditor(QWidget *owner = nullptr);

    TProductSet *ProductSet() const;
    void BeforeEdit() override;
    bool CanCloseOnOk() override;
    void OnOkButton() override;
    void SetPromoDetail(TPromoDetail &detail) override;

    void SetControls();
    void SetPromoSetPLU(int plu);
    // The menu product's button: a single seek from the current one.
    void ChooseMenuProduct();
    void UpdateTotalPrices();
    void UpdatePromoPrices();
    // "Add product", "Add alternative", "Delete product".
    void AddProducts();
    void AddAlternatives();
    void DeleteProduct();

    // The single seek from a product number; default: the shared product-seek window.
    std::function<bool(TProductInfo *&product, int startPLU)> SeekOneProduct;

    QAction *AddAltAction;
    QLineEdit *cxMenuEdit;
    QToolButton *cxMenuButton;
    QCheckBox *UseSumOfProductsCheckBox;
    enum { bTitleColumn, bTotalPriceColumn, bTotalPriceColumnEx, bPromoPriceColumn, bPromoPriceColumnEx };
    bool FPromoPropsChanged = false;
    int FPromoSetPLU = 0;
    TProductInfo *FPromoSetInfo = nullptr;

protected:
    void LinesChanged() override;

private:
    Money ExVat(Money price) const;
    Money IncVat(Money price) const;
    void PriceCellChanged(int row, int column);
    void OnObjectValueChanged(TPromoSetItem &line);
    // Picks products and adds them, under `master` as alternatives when set.
    void AddPicked(TPromoSetItem *master);
    bool FMenuProductPicked = false;
    // As opened: what OK compares with.
    double FOpenedPriority = 1;
    bool FOpenedOnePerCondition = false, FOpenedNoDiscount = false;
    int FOpenedRuleSetId = 0;
};

// "Quantity set promotion": a number of items out of the set's products at a unit price per
// price level.
class TQtySetPromoEditor : public TFormPromoSetEditor {
public:
    explicit TQtySetPromoEditor(QWidget *owner = nullptr);
    ~TQtySetPromoEditor() override;

    TQtySet *QtySet() const;
    void BeforeEdit() override;
    bool CanCloseOnOk() override;
    void OnOkButton() override;

    void SetControls();
    void AddProducts();
    void DeleteProduct();
    // "Import CSV": product codes of a quantity file become lines.
    void ImportCSV();
    // One code of an import: the product of its barcode is added; what can not be added goes to
    // the log (a warning box without one).
    void ImportData(const QString &code, int qty, int lineNumber, QStringList *log);
    // Adds the product at the price (0: none, else its selected price of level 1); false when it
    // is refused.
    bool AddProduct(TProductInfo *product, int qty, Money price);

    // The file to import; default: the open dialog. Empty: none.
    std::function<QString()> ChooseImportFile;
    // Reads the file's lines; default: LoadCSVFile with the "CSV File" editor.
    std::function<bool(const QString &fileName, QList<TCSVLine> &lines, QStringList *log)> LoadFile;
    // Shows the import's log; default: ShowMemo.
    std::function<void(const QStringList &log)> ShowLog;
    // The folder of the barcode table; empty: the retail folder.
    QString BarcodeFolder;

    QAction *ImportAction;
    QSpinBox *QtyEdit;
    enum { TitleColumn, TotalPriceColumn, PromoPriceColumn };

private:
    void QtyChanged();
    void PriceCellChanged(int row, int column);
    void PricePosted(int row, bool unitChanged);
    bool OpenBarTable();
    std::unique_ptr<TTable> BarTable;
    double FOpenedPriority = 1;
    bool FOpenedOnePerCondition = false;
    int FOpenedRuleSetId = 0;
};
