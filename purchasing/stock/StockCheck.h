#pragma once
#include "foundation/Money.h"
#include "foundation/qBaseClasses.h"
#include "foundation/qDataSources.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <map>
#include <memory>
#include <vector>

class TCustomProductFilter;
class TGroupsList;
class TProductInfo;
class TProductsList;
class TStockCheckData;
class TStockRest;
class TTable;
class TTableChange;

// A count table that can not be read or written; the text names the table and the reason.
class EStockCheckError : public Exception {
public:
    using Exception::Exception;
};

// One supplier package of a counted product, for ordering by package from the count.
class TPackageInfo : public TqObject {
public:
    Money PackagePrice;
    int Pack2Order = 0;
    int MinOrder = 0;
    Money PackAmount;       // value of the packages to order
    int QtyPack = 0;        // units per package
    QString SupplierName, PackageName, UnitName;
    int QtyInUnits = 0;     // units to order
    bool Preferred = false;
    QString Article;        // the supplier's article code
    int PLU = 0;

    void SetPack2Order(int packages);
    // 0 supplier, 1 package, 2 article, 3 units per package, 4 package price, 5 PLU, 6 minimum
    // order, 7 packages to order, 8 their value, 9 unit, 10 preferred.
    QVariant GetValue(int valueIndex) const override;
    // 7 sets the packages to order (below 0 counts as 0).
    void SetValue(int valueIndex, const QVariant &value) override;
};

class TPackageInfoList : public TqObjectList {
public:
    TPackageInfoList() : TqObjectList(ItemClassOf<TPackageInfo>()) {}
    TPackageInfo *Items(int index) const { return static_cast<TPackageInfo *>(TqObjectList::Items(index)); }
    // The units to order over all packages.
    int TotalOrder() const;
};

// One count line: the counted quantity of a product at one sale price, the books' quantity,
// and both valued.
class TStockCheckItem : public TqObject {
public:
    // Grid values.
    enum : int {
        scPLU = 1, scName, scArticle, scBrand, scCategory, scDepartment, scVariety, scSelector1, scSelector2,
        scSelector3, scSelector4, scGroupName, scSalePrice,
        scQty = 20, scChecked, scSaleAmount, scSaleAmountIncl, scCostAmount, scPurchaseValue,
        scQtyDiff = 31, scCostDiff,
    };

    int TechQty = 0;
    int StockQty = 0;           // on hand according to the books
    Money StockCost;            // cost per unit
    Money CostAmount;           // counted quantity at cost
    Money SaleAmount;           // counted quantity at the sale price without VAT
    Money SaleAmountIncl;       // the same with VAT
    bool Done = false;          // the line is counted
    Money Upmark;               // the product's, else its group's
    Money PurchaseCost;         // per unit
    QString Brand, Category, Department, Variety;
    QString Selector[4];

    TProductInfo *Product() const { return FProduct; }
    // Takes the product; in a count, also its supplier packages.
    void SetProduct(TProductInfo *product);
    int Qty() const { return FQty; }
    // Moves the amounts by the change of the count, so amounts entered before keep their offset.
    void SetQty(int qty);
    Money SalePrice() const { return FSalePrice; }
    void SetSalePrice(Money price);
    // The group path cut to the count's group level.
    QString GroupName() const;
    const QString &FullGroupName() const { return FGroupName; }
    void SetFullGroupName(const QString &path) { FGroupName = path; }

    Money SaleCost() const;     // the sale price without VAT
    Money PurchaseValue() const;
    int QtyDiff() const { return FQty - StockQty; }
    Money CostDiff() const;

    TPackageInfoList &PackageInfolist() { return FPackageInfolist; }

    QVariant GetValue(int valueIndex) const override;
    void SetValue(int valueIndex, const QVariant &value) override;

private:
    friend class TStockCheckData;   // a loaded line takes its stored count and price as they are
    TStockCheckData *Data() const;
    TPackageInfoList FPackageInfolist;
    TProductInfo *FProduct = nullptr;
    int FQty = 0;
    Money FSalePrice;           // per unit with VAT
    QString FGroupName;         // levels joined by the bullet
};

class TStockCheckDataSource;

// One stock count: its lines, and what they are made from.
class TStockCheckData : public TqObjectList {
public:
    // Reads the supplier packages (rtItemSupply.dbf) and package kinds (rtProdPack.DBF) of the
    // retail folder and the sale units (SALEUNITS.DBF) of the data folder. A table that does not
    // read leaves its part empty (logged).
    TStockCheckData(const QString &retailFolder, const QString &dataFolder);
    // The folders of the program's settings.
    TStockCheckData();
    ~TStockCheckData() override;

    // What lines are made from; the program's lists when not set. Not owned.
    TProductsList *Products = nullptr;
    TGroupsList *Groups = nullptr;
    bool AutoMarkItem = false;      // a line given a count becomes counted

    TStockCheckItem *Items(int index) const { return static_cast<TStockCheckItem *>(TqObjectList::Items(index)); }
    TStockCheckDataSource &DataSource() { return *FDataSource; }
    int GroupLevel() const { return FGroupLevel; }
    void SetGroupLevel(int level);

    // A new line of the product (the next number), with its names, group path, upmark, price and cost.
    TStockCheckItem *MakeItem(TProductInfo *product);
    // Adds a line per record of a count table whose product is known and valid for the regional
    // manager; the other records are remembered, to be kept by SaveItems. Raises EStockCheckError
    // "Can not read the stock count. Reason: <table>: ...".
    void LoadItems(TTable &table);
    // Gives `change` what makes the count table hold the lines (only the counted ones with
    // `countedOnly`): the rows that held lines take them in order, written only where they
    // differ, rows left over are deleted and further lines appended. The rows LoadItems did not
    // take stay as they are (with `countedOnly`, only the counted ones). Every value is checked
    // against its field here: a failure raises EStockCheckError "Can not save the stock count.
    // Reason: <table>: ..." and the change must be dropped.
    void SaveItems(TTable &table, TTableChange &change, bool countedOnly);
    // The first line of the product at that sale price.
    TStockCheckItem *FindProduct(const TProductInfo *product, Money salePrice) const;
    // The counted lines; with `any`, 1 as soon as there is one.
    int DoneCount(bool any) const;
    // Every line's books quantity from the stock on hand of a location.
    void TakeStockOnHand(const TStockRest &rest, int location);

    QString UnitName(int id) const { return FUnits.value(id); }
    QString PackageName(int id) const { return FPackages.value(id); }

    // A supplier record of rtItemSupply.dbf.
    struct TSupply {
        int PackageID = 0;
        int PackQty = 0;
        Money Price;
        bool Preferred = false;
        QString Article;
    };
    const std::vector<TSupply> *SuppliesOf(int plu) const;

private:
    void ReadTables(const QString &retailFolder, const QString &dataFolder);
    int FGroupLevel = 0;
    int FDetailID = 0;
    QSet<qint64> FSkippedRows;      // records of the loaded table that are no line here
    std::map<int, std::vector<TSupply>> FSupplies;
    QHash<int, QString> FUnits, FPackages;
    std::unique_ptr<TStockCheckDataSource> FDataSource;
};

// Passes the lines whose product the product filter accepts.
class TStockCheckFilter : public TqBaseFilter {
public:
    TStockCheckFilter();
    ~TStockCheckFilter() override;
    TCustomProductFilter &ProductFilter() { return *FProductFilter; }
    void Reset();
    bool Accept(TqObject *object) override;

private:
    std::unique_ptr<TCustomProductFilter> FProductFilter;
};

// The grid of the count lines.
class TStockCheckDataSource : public TqDataSource {
public:
    explicit TStockCheckDataSource(TStockCheckData *data = nullptr, QObject *parent = nullptr);
    // A line has detail rows when it has supplier packages.
    bool GetDetailHasChildren(int recordIndex) const;
};

// The packages of the master grid's current line.
class TPackageInfoDataSource : public TqDataSource {
public:
    explicit TPackageInfoDataSource(TStockCheckDataSource *master, QObject *parent = nullptr);
    // Shows that line's packages; none for an index without a line.
    void SetMasterRecordIndex(int recordIndex);

private:
    TStockCheckDataSource *FMaster;
};

namespace StockCheck {
// The separator of the group path's levels.
inline const QString GroupSeparator = QStringLiteral("\u2022");
// Makes an empty count table (DBF) with the optional price fields or without them, in place of a
// table of that name that no program has open. It is made whole beside the folder's tables and
// renamed into place, so that no reader ever finds a count table cut short.
void CreateCountTable(const QString &folder, const QString &name, bool withPrices = true);
} // namespace StockCheck
