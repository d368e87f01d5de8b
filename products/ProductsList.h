#pragma once
#include "foundation/Money.h"
#include "foundation/qBaseClasses.h"
#include "products/StockInfo.h"

#include <QColor>
#include <QDateTime>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TTable;

// Flag bits of a product.
enum : int {
    FLAG_SPECLISTING = 1, FLAG_AUTOCHTEXT = 2, FLAG_AUTOASKREST = 4, FLAG_AUTOTAKEPIC = 8,
    FLAG_HACCPLISTING = 16, FLAG_TEMPCONTROL = 32, FLAG_REORDERABLE = 64, FLAG_CHECKLIFE = 128,
    FLAG_PRINTSEPARATE = 256,
};
// Option bits of a product.
enum : int {
    BIT_OPTSUBSCRIPT = 1, BIT_OPTRENT = 2, BIT_OPTSERIAL = 4, BIT_OPTNOTLINKMSG = 8, BIT_OPTPRODUCTION = 16,
};

// The product record as the product table holds it.
class TCustomProductInfo : public TqObject {
public:
    int PLU() const { return ID(); }
    // The price of a level 1 to 8; any other level counts as level 1.
    Money GetPrice(int level) const;
    // 1 the number, 2 the article, 3 the long name, 4 to 11 the prices; else an empty text.
    QVariant GetValue(int valueIndex) const override;
    std::array<Money, 8> UnitPrice{};   // levels 1 to 8 at 0 to 7
    QString strGroup;
    int Group = 0;
    int VatID = 0;
    QString strPrint;
    QString LongName;
    bool NegativePrice = false;
    int SaleAccount = 0, VatAccount = 0;
    bool Deleted = false;
    QColor BColor = QColor(0xFF, 0xFF, 0xFF), FColor = QColor(0, 0, 0);
    QString BtnTitle;
    int ImageID = 0;
    Money Upmark;
    int UnitsID = 0;
    QString Article;
    bool SaleProduct = false, StockProduct = false;
    int Brand = 0, Department = 0, Category = 0, Variety = 0;
    int ProdOptions = 0;
    int DiscountMode = 0;
    Money DiscountValue;
    bool UseTitle = false, UseImage = false;
    std::array<int, 4> Selection{};      // free selectors 1 to 4 at 0 to 3
    QString FilterString;
    QString PlannerValidString;
    bool AutomationProduct = false;
};

class TProductInfo : public TCustomProductInfo {
public:
    // Fills the product from the current record of the product table, read by field position.
    // Throws when the table has fewer fields than a product record.
    void LoadFromDataSet(TTable &table);

    // The price of a level 1 to 8; any other level counts as level 1.
    Money GetProductPrice(int level) const;
    int GetBalance() const { return Rest + Order - Reserv; }
    // The state 0, 1 or 2 of allergen 1 to 14; 0 for any other ID.
    int GetAllergenBit(int allergenID) const;
    bool IsTicket() const { return (ProdOptions & BIT_OPTSUBSCRIPT) != 0; }
    bool IsProduction() const { return (ProdOptions & BIT_OPTPRODUCTION) != 0; }

    std::array<Money, 8> ProductUnitPrice{};
    int Allergens = 0;
    Money FFixedCost, FJobCost, FVarCost;
    QDateTime ChangeAt;
    QString ChangeBy;
    int Flags = 0;
    int MinLevel = 0, MaxLevel = 0, WarnLevel = 0, OrdLevel = 0;
    int Rest = 0, Order = 0, Reserv = 0, ToOrder = 0;
    Money Cost;
    bool AutoCombined = false;
    int TechStock = 0;
    int StockLinkQty = 1;
    int TakeOutVatAccount = 0, TakeOutVatID = 0;
    bool IsDone = false;
    int History = 0;
    int BanquetingOrderTerm = 0;
    int Orderable = -1;

    // Attached by the side-table loaders; owned by the product.
    std::unique_ptr<TStockInfo> StockInfo;
    std::unique_ptr<TEntrance> Entrance;
    std::vector<std::unique_ptr<TEntranceResource>> EntranceResourceList;
    // The product's stock conditions, made when it has none yet.
    TStockInfo &EnsureStockInfo();
    // Grid values: 1 to 11 those of the record, 12 the VAT name, 13 and 14 the accounts, 15 the
    // upmark, 16 the sale unit's name, 24 to 31 the prices as shown (negated for a negative-price
    // product); null for 17 to 23 and above 31.
    QVariant GetValue(int valueIndex) const override;
    // The largest discount on a sale line of `qty` units worth `amount`.
    Money GetMaximumDiscount(Money qty, Money amount) const;
    // Fixed plus labour cost, plus the variable cost as a percentage of both, in cents.
    Money GetTotalFixedCost() const;
};

// The stock view of a product: balances count the technical stock when it has one.
class TStockProductInfo : public TProductInfo {
public:
    int GetBalance() const { return (TechStock != 0 ? TechStock : Rest) + Order - Reserv; }
    // The history proposal when there is one, else what fills the stock up to its maximum.
    int GetAdvise() const;
    QString GetSupplierArticle() const { return StockInfo ? StockInfo->Article : QString(); }
    // Whether the product should be ordered; stores the proposed quantity in ToOrder.
    bool NeedOrder();
};

// Fields a product record has at least.
constexpr int ProductTableMinFields = 130;

// Every product of the product table, filled in the background by the product loader; reached
// through ProductsList(), which waits until it is loaded.
class TProductsList : public TqObjectList {
public:
    TProductsList();

    QString DataPath;
    bool Loaded() const { return FLoaded.load(std::memory_order_acquire); }
    void SetLoaded(bool loaded) { FLoaded.store(loaded, std::memory_order_release); }

    TProductInfo *Items(int index) const { return static_cast<TProductInfo *>(TqObjectList::Items(index)); }
    TProductInfo *SeekProduct(int plu) { return static_cast<TProductInfo *>(FindKey(plu)); }

    // With a filter, `list` gets every product it accepts; without, every product. The count.
    int SelectProducts(std::vector<TProductInfo *> &list, TqBaseFilter *filter) const;
    // Whether a stock product may be ordered: while ProdPackTable is open, only when one of its
    // package rows is orderable. The answer is kept on the product until it is read again.
    bool IsProductOrderable(TProductInfo *product) const;
    // The product-package table (rtProdPack) of the stock data module, not owned; null or closed
    // when packages do not decide.
    TTable *ProdPackTable = nullptr;

private:
    std::atomic<bool> FLoaded{false};
};

// Reads the product table into a list: one product per record, then the number index.
// `OnLoadProgress` is asked after every record (records read so far, all records); false stops.
class TProductReader {
public:
    explicit TProductReader(QString dataPath) : FDataPath(std::move(dataPath)) {}
    virtual ~TProductReader() = default;

    std::function<bool(qint64 done, qint64 total)> OnLoadProgress;
    // Fills `list` from the product table of the data folder, read in the given table session.
    void Execute(TProductsList &list, TTable &table);

protected:
    QString FDataPath;
};

// The product list: null before CreateProductsList; waits while it is not yet loaded.
TProductsList *ProductsList();
// Creates the list on the data folder `path` and starts its loader.
void CreateProductsList(const QString &path);
// Stops the loader and frees the list.
void DestroyProductsList();
// The product list without waiting for its loader; null before CreateProductsList.
TProductsList *LoadingProductsList();
// The product of that number, or null; for plug-in libraries.
TProductInfo *ExpGetProduct(int plu);
// The product's price of a level for this station; 0 for an unknown number.
Money ExtProductProductPrice(int plu, int level);
