#pragma once
#include "products/ProductFilterFrames.h"

#include <QList>
#include <QSet>
#include <memory>

class QAction;
class QEventLoop;
class QToolBar;
class QTreeView;
class TProductInfo;
class TqDataSourceEx;

// A product filter over a given list of products: only they pass, also those a location marked
// not valid, and only when the filter's own criteria accept them.
class TNotValidProductFilter : public TProductFilter {
public:
    using TProductFilter::TProductFilter;

    // Not owned; null lets nothing pass.
    void SetNotValidProductList(const QList<TProductInfo *> *list);
    const QList<TProductInfo *> *NotValidProductList() const { return FNotValidProductList; }
    bool CanShowNotValidProducts() const override { return true; }
    bool Accepted(TProductInfo *product) override;

private:
    const QList<TProductInfo *> *FNotValidProductList = nullptr;
    QSet<const TProductInfo *> FListed;
};

class TNotValidProductFilterController : public TProductFilterController {
public:
    TNotValidProductFilterController();
    TNotValidProductFilter &NotValidProductFilter() const { return static_cast<TNotValidProductFilter &>(Filter()); }
};

// A window listing given products that are not valid where the program runs (number, article,
// description), narrowed by the product filter frames, with "&Close" and an export to a
// spreadsheet. Made by a caller that shows it modally (ShowModal) and frees it.
class TFormNotValidProducts : public TFormWithProductFilters {
public:
    // `list` is not owned and must outlive the window.
    TFormNotValidProducts(QWidget *owner, const QList<TProductInfo *> *list);
    ~TFormNotValidProducts() override;

    // Gives the filter the list and the grid its data source, which from then on shows the
    // listed products the frames accept.
    void AfterConstruction() override;
    virtual QString GetFormCaption() const = 0;
    // Shows the window modally, centred on the main window, until it is closed.
    void ShowModal();

    // Asks for a file ("plate list.xlsx"), writes the grid's rows there and opens it; a cancelled
    // dialog writes nothing.
    void Export();
    // Writes the grid's rows as shown into an .xlsx file; raises on failure.
    void ExportTo(const QString &fileName) const;

    TqDataSourceEx *DataSource() const { return FDataSource.get(); }
    const QList<TProductInfo *> *NotValidProductList() const { return FNotValidProductList; }
    QTreeView *cxProductGrid;
    QToolBar *BarManager;
    QAction *SaveAction, *ExportAction;

protected:
    std::unique_ptr<TCustomFilterController> GetFilterControllerClass() override;
    void PrepareFilterController(TCustomFilterController &controller) override;
    void closeEvent(QCloseEvent *event) override;

private:
    const QList<TProductInfo *> *FNotValidProductList;
    std::unique_ptr<TqDataSourceEx> FDataSource;
    QEventLoop *FModalLoop = nullptr;
};

// The plates whose ingredients are not valid for this location.
class TFormNotValidIngredients : public TFormNotValidProducts {
public:
    TFormNotValidIngredients(QWidget *owner, const QList<TProductInfo *> *list);
    QString GetFormCaption() const override;
};

// The products used in promotions that are not valid here.
class TFormNotValidPromotionProducts : public TFormNotValidProducts {
public:
    TFormNotValidPromotionProducts(QWidget *owner, const QList<TProductInfo *> *list);
    QString GetFormCaption() const override;
};

// The number of plates of the product list whose ingredients are not valid here; 0 while the
// list is not loaded.
int NotValidPlateCount();
// Shows those plates in their window, modally; nothing when there are none.
void ShowNotValidIngredients();
