#pragma once
#include "foundation/Money.h"
#include "foundation/qBaseClasses.h"
#include "foundation/qDataSources.h"
#include "purchasing/stock/StockLevels.h"

#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

class TMask;
class TProductInfo;
class TProductPackage;
class TProductPackageList;
class TProductsList;
class TTable;

// One product's state at one stock location, as StocksRest.DB holds it.
struct TStockStateData {
    int StockID = 0;
    qint32 Qty = 0;
    qint32 TechQty = 0;
    qint32 Diff = 0;             // actual minus calculated quantity, entered on the stock rest page
    QString LocationName;        // the product's place within the location
};

// Grid value indexes of a stock product.
enum : int {
    srvPLU = 1, srvArticle, srvName, srvQty, srvTechQty, srvDiff, srvAmount, srvLocation, srvTechDiff, srvPackName,
    srvPackQty, srvBarcode,
};

// A stock product (ID = product number) with its state at every location where it has a
// quantity, a technical quantity or a difference, and the values computed for the locations
// chosen last (CountStocks).
class TStockProduct : public TqObject {
public:
    TProductInfo *Product = nullptr;   // in the shared product list; not owned

    TStockStateData *GetStockData(int stockID);
    void AddStockData(const TStockStateData &entry);
    void ClearStockData() { FStocks.clear(); }
    const std::vector<TStockStateData> &Stocks() const { return FStocks; }
    // Sums over the selected locations; with none selected the product's total rest from the
    // product list and the sums over every location. The location text only for one location.
    void CountStocks(const QSet<int> &selected);
    // The product's package (the stock information's PackID), looked up once; null without one.
    TProductPackage *GetProductPackage() const;
    QVariant GetValue(int valueIndex) const override;

    qint32 Qty = 0, TechQty = 0, Diff = 0;
    Money Amount;
    QString Location;

private:
    std::vector<TStockStateData> FStocks;
    mutable TProductPackage *FProductPackage = nullptr;
    mutable bool FPackageLooked = false;
};

// The stock products of the product list, keyed by product number, with their states from
// StocksRest.DB.
class TStockProductsList : public TqObjectList {
public:
    // `packages` names the products' packages; none: no package columns.
    TStockProductsList(TProductsList *products, TProductPackageList *packages);
    ~TStockProductsList() override;

    TStockProduct *Items(int index) const { return static_cast<TStockProduct *>(TqObjectList::Items(index)); }
    TStockProduct *Find(int plu) { return static_cast<TStockProduct *>(FindKey(plu)); }
    TProductPackageList *Packages() const { return FPackages; }

    // One entry per stock product that is not deleted, then the states of StocksRest.DB in
    // `stockFolder`. A missing table leaves every product without states (logged); a table that
    // does not read raises EStockError naming it, the products staying without states.
    void LoadData(const QString &stockFolder);

private:
    TProductsList *FProducts;
    TProductPackageList *FPackages;
};

// The grid over a TStockProductsList, sorted by the values shown.
class TStockDataSource : public TqDataSourceEx {
public:
    explicit TStockDataSource(TStockProductsList *list, QObject *parent = nullptr);
};

// Which stock products the page shows, and for which locations it sums them.
class TStockProductsFilter : public TStockLevelFilter {
public:
    TStockProductsFilter();
    ~TStockProductsFilter() override;
    // Everything cleared, ShowZerro too (the page sets it).
    void Reset();
    // Throws EMaskError for a mask that can not be read.
    void CheckMasks();
    // Group, till validity, masks and selectors.
    bool IsValid(const TStockProduct &product);
    // IsValid, then the values for SelectedStocks; a product that is zero everywhere only with
    // ShowZerro.
    bool Accept(TqObject *object) override;
    void SetSelectedStocks(const QList<int> &stocks);
    const QSet<int> &SelectedStocks() const { return FSelectedStocks; }

    bool ShowZerro = false;
    QString ProductNameMask;   // the long name or the name

private:
    QSet<int> FSelectedStocks;
    std::unique_ptr<TMask> FNameMask;
    QString FNameMaskText;
};

// What the "Actual Stock Rest" dialog shows and gives back.
struct TStockRestProductInfo {
    QString ProductName;
    QString Location;
    int LocationSize = 0;   // the width of the table's Location field; 0 unknown
    qint32 Qty = 0;         // calculated rest
    qint32 Diff = 0;
};

// One row of StocksRest.DB opened for a correction of its Location and Difference; every other
// field and the key stay as they are. Failures raise EStockError "Can not change the actual
// rest. Reason: StocksRest.DB: ..." and leave the row as it was.
class TStockRestCorrection {
public:
    explicit TStockRestCorrection(const QString &stockFolder);
    ~TStockRestCorrection();
    // Finds the row of the product at the location; false without one.
    bool Seek(int stockID, int plu, TStockRestProductInfo &info);
    // Writes the found row's Location and Difference.
    void Write(const QString &location, qint32 difference);

private:
    std::unique_ptr<TTable> FTable;
    int FStockID = 0, FPLU = 0;   // the row found
};

// The table's name and its failures' operation, shared by the page and its tests.
QString StockRestTableName();
