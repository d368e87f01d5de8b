#pragma once
#include "foundation/Money.h"
#include "reports/framework/ReportDataModule.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TProductInfo;
class TProductsList;
class TTable;

// Stock action ids of the stock action log (STOCKDATA.DBF).
enum TStockActionID : int {
    ORDER_AMNT = 1,
    ORDER_DSCT = 2,
    DELIV_AMNT = 104,
    DELIV_DSCT = 106,
    INV_DSCNT = 205,
    INV_AMNT = 206,
    SALE_STKACC = 301,
    STK_TAKE_DIFF_PL = 403,
    STK_TAKE_DIFF_MI = 404,
    STOCK_MOVE_FROM = 501,
    STOCK_MOVE_TO = 502,
};

// One stock figure (the record of rdStock): per product, supplier and stock location what was
// ordered, delivered, invoiced, sold, corrected and moved within the period, and the stock with
// its value at the period's end. Figures of one PLU are chained through Next.
class TStockTicket {
public:
    TStockTicket *Next = nullptr;
    TProductInfo *Product = nullptr;   // none when the PLU is not in the product list
    int PLU = 0;
    int SupplierID = 0;
    int StockID = 0;
    qint64 OrderedQty = 0;
    Money OrderedAmount;
    qint64 DeliveredQty = 0;
    Money DeliveredAmount;
    qint64 InvoicedQty = 0;
    Money InvoicedAmount;
    qint64 SoldQty = 0;
    Money SoldAmount;
    qint64 CorrectedQty = 0;
    Money CorrectedAmount;
    qint64 MoveFromQty = 0;
    Money MoveFromAmount;
    qint64 MoveToQty = 0;
    Money MoveToAmount;
    qint64 EndQty = 0;
    Money EndAmount;

    // The last figure of the chain that starts here.
    TStockTicket *Last();
    // Appends `ticket` at the end of the chain.
    void Link(TStockTicket *ticket);
    bool HasKey(int plu, int supplierID, int stockID) const
    {
        return PLU == plu && SupplierID == supplierID && StockID == stockID;
    }
};

// An entry of the hash lookup: a PLU and the first figure of its chain.
struct TTicketHash {
    int ID = 0;
    TStockTicket *Data = nullptr;
};

// The figures of a period, owned, with a lookup by key: through the hash lookup once it is built
// (bisection over the PLUs, then the PLU's short chain), else a scan that remembers the figure
// found last.
class TStockTicketList {
public:
    // The product of a PLU (null when unknown); the product list's lookup unless set.
    using TProductLookup = std::function<TProductInfo *(int plu)>;

    explicit TStockTicketList(TProductLookup products);

    int Count() const { return int(FItems.size()); }
    TStockTicket *GetItems(int index) const { return FItems.at(size_t(index)); }
    // Appends a figure of that key (its product looked up) without searching; figures of one key
    // added twice stay two.
    TStockTicket *Add(int plu, int supplierID, int stockID);
    void Clear();

    // Sorts the figures by PLU and builds the hash lookup; the figures move (a PLU's figures lie
    // side by side in memory), so pointers taken before are void.
    void CreateHash();
    bool HasHash() const { return FHashBuilt; }
    // The figure of that key, made when missing. A supplier of 0 stands for the product's default
    // supplier; none when the product has none (or is unknown), and none for PLU 0 without hash.
    TStockTicket *FindTicket(int plu, int supplierID, int stockID);
    TStockTicket *FindHashTicket(int plu, int supplierID, int stockID);
    TStockTicket *LastFound() const { return FLastFound; }

    // The product's default supplier: its stock data's vendor; 0 when it has none.
    static int DefaultSupplier(const TProductInfo *product);

private:
    // Resolves supplier 0; false when it can not be.
    bool ResolveSupplier(int plu, int &supplierID) const;
    TStockTicket *Append(int plu, int supplierID, int stockID);

    TProductLookup FProducts;
    // The figures, in blocks that stay in place as the list grows.
    static constexpr int BlockSize = 256;
    TStockTicket *NewTicket();
    std::vector<std::unique_ptr<TStockTicket[]>> FBlocks;
    int FBlockUsed = BlockSize;
    std::vector<TStockTicket *> FItems;     // in list order
    std::vector<TTicketHash> FHashList;   // sorted by ID
    bool FHashBuilt = false;
    TStockTicket *FLastFound = nullptr;
};

// A product's cost price from the stock items table.
struct TqStockItem {
    int ID = 0;
    Money Cost;
};

// Cost prices by PLU, sorted once filled.
class TqStockItemsList {
public:
    void Add(int plu, Money cost) { FItems.push_back({plu, cost}); }
    void CreateIndex();
    // The cost price row of that PLU, or null.
    const TqStockItem *FindKey(int plu) const;
    int Count() const { return int(FItems.size()); }

private:
    std::vector<TqStockItem> FItems;
};

// The stock figures of a period (rdStock), all handed out on the period's last day. The end stock
// starts from the stock rest (the live one for a period ending in the current business month,
// else the one kept with the month), the actions logged after the period's last day are taken
// back from it, and the actions within the period are added up. The stock tables are only read.
class TStockReportDataModule : public TReportDataModule {
public:
    // `products`: the product list to read (null: the program's, waited for while it loads; its
    // supplier conditions and stock data are then loaded first).
    explicit TStockReportDataModule(TProductsList *products = nullptr);
    ~TStockReportDataModule() override;

    TReportRecord GetData() override;
    // Builds the end stock of the period.
    void StartData(int refID, double fromDate, double toDate) override;
    // Reads the month's action log on the first day of the period in that month; true on the
    // last day when there are figures.
    bool OpenDay(double day, bool lastDay) override;
    bool GetNextData() override;
    // After the last day: clears the figures.
    void CloseDay() override;
    void StopData(int refID, bool canceled) override;

    TStockTicketList &TicketList() { return FTicketList; }
    int RefID() const { return FRefID; }

    // The folder kept with a month: the results folder, then "yyyy/MM/".
    static QString GetStockDataPath(double date);

protected:
    // Opens the stock rest and the cost prices that hold for `date` in the two tables; false
    // (logged) unless both open.
    bool OpenStockRestData(double date);
    // Reads the month's log of `day` unless it is the log read last.
    void OpenTables(double day);
    // Reads the open log and applies its rows.
    void LoadData();

private:
    struct TLogRow;
    void CreateFinalRest();
    void ReadFinalRest();
    // Adds an action within the period.
    void UpdateActions(const TLogRow &row);
    // Takes an action after the period back from the end stock.
    void UpdateEndAmount(const TLogRow &row);
    TProductInfo *Product(int plu) const;

    TProductsList *FProducts = nullptr;
    int FRefID = 0;
    double FFrom = 0;
    double FUntil = 0;
    std::unique_ptr<TTable> StockItemsTable;   // rtStockItem.DBF
    std::unique_ptr<TTable> StockRestTable;    // StocksRest.DB
    std::unique_ptr<TTable> StockLogTable;     // STOCKDATA.DBF
    QString FLogFolder;                        // the month folder whose log was read last
    double FLogDay = 0;                        // the day that opened it
    TStockTicketList FTicketList;
    int DataIndex = -1;
    bool FHandedOut = false;                   // the open day handed out the figures
    qint64 FStartTime = 0;
};
