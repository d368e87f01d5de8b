#pragma once
#include "products/StockInfo.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class TListLoader;
class TProductInfo;
class TProductsList;
class TSession;
class TTable;

// Field positions of the retail tables that the side-table loaders read.
enum TItemSupplyField : int {
    IS_PLU = 1, IS_VENDOR = 2, IS_ARTICUL = 4, IS_PACKAGE = 5, IS_PACKQTY = 6, IS_PRICE = 7,
    IS_PREFFERED = 8, IS_NETPRICE = 30,
};
enum TBarcodeField : int { BC_PLU = 0, BC_PACK = 1, BC_BARCODE = 2 };
enum TStockItemField : int {
    SI_PLU = 0, SI_MINLEVEL = 20, SI_MAXLEVEL = 21, SI_WARLEVEL = 22, SI_ORDLEVEL = 23, SI_QTY = 39,
    SI_ORDER = 41, SI_RESERV = 42, SI_COST = 43, SI_TECHSTOC = 44,
};

// Progress of a full load: (Max, 0) once at the start, then (0, position) for each step.
using TLoadProgress = std::function<void(int max, int value)>;

// A loader that attaches the rows of one table to the products of the product list: once over
// the whole table (LoadData on the calling thread, or StartLoad in the background), then one
// product at a time after the product changed (Update). Product objects are only ever touched
// on the thread that owns the product list: a background load reads its rows on a thread and
// session of its own and hands them to the main thread, which attaches them.
class TSideTableLoader {
public:
    TSideTableLoader(QString what, QString tableName);
    virtual ~TSideTableLoader();
    TSideTableLoader(const TSideTableLoader &) = delete;
    TSideTableLoader &operator=(const TSideTableLoader &) = delete;

    // The folder of the loader's table.
    const QString &Folder() const { return FFolder; }
    void SetFolder(const QString &folder) { FFolder = folder; }
    const QString &TableName() const { return FTableName; }

    // True once a full load has read the table. A table that does not exist, or one that cannot
    // be read (logged, and reported to the user in an interactive run), leaves the loader
    // unloaded, so that the next reader that needs the data tries again; whoever waits for a
    // background pass is released when the pass ends, whatever its outcome.
    bool Loaded() const { return FLoaded; }

    // One full pass over the table on this thread, attaching to `products` (the product list,
    // waited for, when null). `progress` may be empty.
    void LoadData(const TLoadProgress &progress = {}, TProductsList *products = nullptr);
    // Starts the full pass in the background for `products`, which must outlive the loader's
    // Stop. Its rows are attached on the main thread by a queued call, or by WaitLoaded.
    void StartLoad(TProductsList *products);
    // On the main thread: waits for a background pass to end and attaches its rows; at once
    // when the loader is loaded or no pass runs. `progress`, when given, hears how far the pass
    // has read while it is waited for.
    void WaitLoaded(const TLoadProgress &progress = {});
    // Asks a background pass to stop and waits for it; its rows are dropped.
    void Stop();

protected:
    // Reads the rows of the open table into the loader's pending rows; `counted` after each row
    // answers false when the pass must stop.
    virtual void ReadRows(TTable &table, const std::function<bool()> &counted) = 0;
    // Attaches the pending rows to the products and forgets them.
    virtual void AttachRows(TProductsList &products) = 0;
    // Drops the pending rows.
    virtual void ClearRows() = 0;
    // Opens the table of the folder read-only in `table`; false when the table does not exist.
    bool OpenTable(TTable &table, const QString &tableName) const;
    // The product of that number, remembering the last one found.
    TProductInfo *FindProduct(TProductsList &products, int plu);

private:
    // False when the table does not exist or the pass was stopped.
    bool ReadTable(TSession *session, const std::atomic<bool> *terminated, const TLoadProgress &progress);
    void FinishBackgroundLoad();

    QString FWhat, FTableName, FFolder;
    bool FLoaded = false;
    std::unique_ptr<TListLoader> FThread;
    std::unique_ptr<QObject> FReceiver;    // main-thread target of the background pass's end
    std::atomic<bool> FRowsReady{false};   // the background pass has ended, read or not
    std::atomic<bool> FTableRead{false};
    std::atomic<int> FPassMax{0}, FPassPosition{0};   // how far the background pass has read
    TProductsList *FProducts = nullptr;
    TProductInfo *FLastProduct = nullptr;
    int FLastPLU = 0;
};

// Walks the open table from its current row, calling `read` on each; stops at the end or when
// `counted` after a row answers false.
void ForEachSideRow(TTable &table, const std::function<bool()> &counted, const std::function<void(TTable &)> &read);

// A loader whose pass keeps the rows that TRow::Wanted takes, as TRow::Read gives them.
template <class TRow>
class TRowsLoader : public TSideTableLoader {
public:
    using TSideTableLoader::TSideTableLoader;

protected:
    void ReadRows(TTable &table, const std::function<bool()> &counted) override
    {
        ForEachSideRow(table, counted, [this](TTable &row) {
            if (TRow::Wanted(row))
                FRows.push_back(TRow::Read(row));
        });
    }
    void ClearRows() override { FRows.clear(); }
    // Hands each pending row with its product to `attach`; rows of unknown products are skipped.
    template <class TAttach>
    void AttachEach(TProductsList &products, TAttach attach)
    {
        for (const TRow &row : FRows)
            if (TProductInfo *product = FindProduct(products, row.PLU))
                attach(*product, row);
    }
    std::vector<TRow> FRows;
};

// Rows as the passes keep them.
struct TItemSupplyRow {
    int PLU = 0, Vendor = 0, Package = 0, PackQty = 0;
    QString Article;
    qint64 Price = 0, NetPrice = 0;
    bool Preferred = false;
    static bool Wanted(TTable &table);   // not marked deleted
    static TItemSupplyRow Read(TTable &table);
};
struct TBarcodeRow {
    int PLU = 0;
    QString Barcode;
    static bool Wanted(TTable &table);   // the single item's, not a package's
    static TBarcodeRow Read(TTable &table);
};
struct TStockItemRow {
    int PLU = 0, MinLevel = 0, MaxLevel = 0, WarnLevel = 0, OrdLevel = 0, Rest = 0, Order = 0, Reserv = 0;
    qint64 Cost = 0;
    int TechStock = 0;
    bool HasTechStock = false;
    static bool Wanted(TTable &) { return true; }
    static TStockItemRow Read(TTable &table);
    void CopyTo(TProductInfo &product) const;
};
struct TEntranceRow {
    int PLU = 0;
    TEntrance Entrance;
    static bool Wanted(TTable &) { return true; }
    static TEntranceRow Read(TTable &table);
};
struct TEntranceLinkRow {
    int PLU = 0, Resource = 0, Entrance = 0, TimeLimit = 0, LimitType = 0;
    static bool Wanted(TTable &) { return true; }
    static TEntranceLinkRow Read(TTable &table);
    // A new entry of the product's list: the resource's values with the link's limits, or zeros
    // when the resource is unknown.
    void AppendTo(TProductInfo &product, const TEntranceResource *resource) const;
};

// Supplier conditions (rtItemSupply.DBF) into each product's StockInfo.
class TItemSupplyLoader : public TRowsLoader<TItemSupplyRow> {
public:
    TItemSupplyLoader();
    ~TItemSupplyLoader() override;
    // Re-reads the supplier conditions of one product; a row without package gets `prodPackID`
    // (when not 0), also in the table.
    void Update(int plu, int prodPackID);
    // The folder of the suppliers table (Vendors.DB).
    QString StockPath;
    // The supplier ID a table row's supplier is known as in this station's business unit; empty:
    // the program's supplier mapping (VendorMapper).
    std::function<int(int businessUnit, int vendorID)> MapVendor;

protected:
    void AttachRows(TProductsList &products) override;

private:
    void Apply(TProductInfo &product, const TItemSupplyRow &row, int prodPackID);
    int FBusinessUnit = 0;   // this station's, taken when rows are applied
};

// The single-item barcode (rtBarcode.DBF) into each product's StockInfo.
class TBarcodesLoader : public TRowsLoader<TBarcodeRow> {
public:
    TBarcodesLoader();
    ~TBarcodesLoader() override;
    void Update(int plu);

protected:
    void AttachRows(TProductsList &products) override;
};

// Stock levels and counts (rtStockItem.DBF) into the products' stock fields.
class TStockInfoLoader : public TRowsLoader<TStockItemRow> {
public:
    TStockInfoLoader();
    ~TStockInfoLoader() override;
    void Update(int plu);
    // A batch of updates: BeginUpdate opens the table (whether it did), Update(product) copies
    // the product's figures when its number is in the table, EndUpdate closes it.
    bool BeginUpdate();
    void Update(TProductInfo *product);
    void EndUpdate();

protected:
    void AttachRows(TProductsList &products) override;

private:
    std::unique_ptr<TTable> FTable;
};

// Entrance-ticket definitions (entrance.DBF) into each product's Entrance.
class TEntranceLoader : public TRowsLoader<TEntranceRow> {
public:
    TEntranceLoader();
    ~TEntranceLoader() override;
    void Update(int plu);

protected:
    void AttachRows(TProductsList &products) override;
};

// The resources a ticket product gives access to (entdetail.DBF with entresource.DBF) into each
// ticket product's EntranceResourceList.
class TEntranceResourceLoader : public TRowsLoader<TEntranceLinkRow> {
public:
    TEntranceResourceLoader();
    ~TEntranceResourceLoader() override;
    void Update(int plu);
    // The resource `id` of the open resource table as a new object; null when it is absent.
    std::unique_ptr<TEntranceResource> GetEntranceResource(int id, TTable &resources);

protected:
    void ReadRows(TTable &table, const std::function<bool()> &counted) override;
    void AttachRows(TProductsList &products) override;
    void ClearRows() override;

private:
    QHash<int, std::shared_ptr<TEntranceResource>> FResources;
};

// The shared loaders, made on first call with the data module's folders.
TItemSupplyLoader *ItemSupplyLoader();
TBarcodesLoader *BarcodesLoader();
TStockInfoLoader *StockInfoLoader();
TEntranceLoader *EntranceLoader();
TEntranceResourceLoader *EntranceResourceLoader();
// Starts the background load of every side table for `products`.
void StartSideTableLoaders(TProductsList *products);
// Stops and frees the shared loaders.
void FreeSideTableLoaders();

// After a product changed: re-read it, when that loader has loaded.
void UpdateItemSuply(int plu, int prodPackID);
void UpdateBarcodes(int plu);
void UpdateStockInfo(int plu);
void UpdateEntrance(int plu);
void UpdateEntranceResource(int plu);
