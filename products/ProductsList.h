#pragma once
#include "foundation/Money.h"
#include "foundation/QBits.h"
#include "foundation/qBaseClasses.h"
#include "products/StockInfo.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TDravikData;
class TSession;
class TTable;

// What the product readers need to know of this station. Taken on the main thread before a
// background load, so the loader never reads the data module while the main thread may change it.
struct TProductStation {
    bool UseConcepts = false;   // the installation uses concepts
    int ConceptID = 0;          // this station's concept; above 0 (with concepts in use): a location
    QList<int> UnitConcepts;    // the concepts of this station's business unit, in list order
    int MaxConceptId = 0;       // the highest concept number
    QString RetailPath;         // folder of the retail tables
    bool ExternValidity = false; // PosFilter on and ProductValidity above 1
    bool IsLocation() const { return UseConcepts && ConceptID > 0; }
    static TProductStation Of(const TDravikData &data);
    // The running program's station; no concepts when there is no data module.
    static TProductStation Current();
};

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
    int Selection1 = 0, Selection2 = 0, Selection3 = 0, Selection4 = 0;   // the free selectors
    QString FilterString;
    QString PlannerValidString;
    bool AutomationProduct = false;
};

class TProductInfo : public TCustomProductInfo {
public:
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

    // Products come in blocks from one pool: the list holds tens of thousands, made on the
    // loader's thread and freed on the main one.
    static void *operator new(std::size_t size);
    static void operator delete(void *object, std::size_t size);

    // Fills the product from the current record of the product table, read by field position,
    // and on a location its location prices from `pricesTable` (may be null). Throws when the
    // table has fewer fields than a product record.
    void LoadFromDataSet(TTable &table, TTable *pricesTable, const TProductStation &station);
    // The concepts the product is valid for, from hexadecimal text: an empty text gives no
    // concept; concepts beyond the text's length count as valid. `conceptCount` bits.
    void SetConceptsValid(const QString &text, int conceptCount);
    // The menu planners that show the product (50 bits), read the same way.
    void SetShowInPlanner(const QString &text);
    std::unique_ptr<TQBits> ConceptsValid;
    std::unique_ptr<TQBits> ShowInPlanner;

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

// A product that a location loaded although it is valid for none of the location's concepts.
class TNotValidProduct : public TProductInfo {};

// Fields a product record has at least.
constexpr int ProductTableMinFields = 130;

// Every product of the product table, filled in the background by the product loader; reached
// through ProductsList(), which waits until it is loaded.
class TProductsList : public TqObjectList {
public:
    TProductsList();

    QString DataPath;
    // Set at creation when the installation filters by till and products have validity above the
    // general level; kept for readers of the list.
    bool LoadExternValidity = false;
    bool Loaded() const { return FLoaded.load(std::memory_order_acquire); }
    void SetLoaded(bool loaded) { FLoaded.store(loaded, std::memory_order_release); }

    TProductInfo *Items(int index) const { return static_cast<TProductInfo *>(TqObjectList::Items(index)); }
    TProductInfo *SeekProduct(int plu) { return static_cast<TProductInfo *>(FindKey(plu)); }

    // Products valid here that use an ingredient not valid here (set by a location's reader);
    // null when there are none. The products belong to the list.
    const QList<TProductInfo *> *PlatesWithNotValidIngredients() const { return FPlatesWithNotValidIngredients.get(); }
    void SetPlatesWithNotValidIngredients(std::unique_ptr<QList<TProductInfo *>> plates);
    // Frees every product; the plates list, which points into them, goes too.
    void Clear() override;
    // Frees one product, taking it out of the plates list first.
    void DeleteObject(TqObject *object) override;

    // With a filter, `list` gets every product it accepts; without, every product. The count.
    int SelectProducts(std::vector<TProductInfo *> &list, TqBaseFilter *filter) const;
    // Whether a stock product may be ordered: while ProdPackTable is open, only when one of its
    // package rows is orderable. The answer is kept on the product until it is read again.
    bool IsProductOrderable(TProductInfo *product) const;
    // The product-package table (rtProdPack) of the stock data module, not owned; null or closed
    // when packages do not decide.
    TTable *ProdPackTable = nullptr;
    // `open` runs at the first orderable check of a stock product (and sets ProdPackTable); an
    // empty function drops the one waiting.
    void OpenProdPackTableOnAsk(std::function<void()> open) { FOpenProdPackTable = std::move(open); }

private:
    mutable std::function<void()> FOpenProdPackTable;
    std::atomic<bool> FLoaded{false};
    std::unique_ptr<QList<TProductInfo *>> FPlatesWithNotValidIngredients;
};

// Reads the product table into a list: one product per record, then the number index and the
// after-loading step. `OnLoadProgress` is asked after every record (records read so far, all
// records); false stops the load at once. Tables are opened read-only in the given session.
class TProductReader {
public:
    TProductReader(QString dataPath, TSession &session, TProductStation station = {});
    virtual ~TProductReader();
    TProductReader(const TProductReader &) = delete;
    TProductReader &operator=(const TProductReader &) = delete;

    std::function<bool(qint64 done, qint64 total)> OnLoadProgress;
    void Execute(TProductsList &list);

protected:
    virtual void Prepare();
    // The object for the current record; null skips it.
    virtual std::unique_ptr<TProductInfo> CreateProduct();
    virtual void LoadProduct(TProductInfo &product);
    virtual void DoAfterLoading() {}
    // A read-only table of the folder `dbName`, opened on the index `indexName` (empty: physical
    // order). A table without an index tag of that name is ordered on the field of that name.
    std::unique_ptr<TTable> OpenTable(const QString &dbName, const QString &tableName, const QString &indexName);

    TSession &FSession;
    TProductStation FStation;
    std::unique_ptr<TTable> FTable;
    std::unique_ptr<TTable> FPricesTable;   // location prices; only on a location
    TProductsList *FList = nullptr;
    QString FDataPath;
};

// The reader of a station that is no location.
class TNormalProductReader : public TProductReader {
public:
    using TProductReader::TProductReader;
};

// The product list: null before CreateProductsList; waits while it is not yet loaded.
TProductsList *ProductsList();
// Creates the list on the data folder `path` and starts its loader for the running station.
void CreateProductsList(const QString &path);
// The same for the given station; with `onDemand` the load waits for the list's first reader
// (ProductsList, ForceLoadProducts): a run that never reads the products does not load them.
void CreateProductsList(const QString &path, const TProductStation &station, bool onDemand = false);
// Runs `started` once the products' load has begun: now, or when a load on demand starts.
void WhenProductsLoading(std::function<void()> started);
// Stops the loader and frees the list.
void DestroyProductsList();
// Starts the loader of the list made by CreateProductsList on its DataPath for that station.
// When the list is marked loaded, the main thread sends the products loaded notice
// (DataModuleHooks::NotifyProductsLoaded) and frees the loader.
void LoadProducts(TProductsList *list, const TProductStation &station);
// Raises a running product loader to the higher priority (a load on demand starts now).
void ForceLoadProducts();
// Asks the product loader to stop, waits for it and frees it; the list stays, marked loaded.
void StopLoadProducts();
// The product list without waiting for its loader; null before CreateProductsList.
TProductsList *LoadingProductsList();
// The product of that number, or null; for plug-in libraries.
TProductInfo *ExpGetProduct(int plu);
// The product's price of a level for this station; 0 for an unknown number.
Money ExtProductProductPrice(int plu, int level);
