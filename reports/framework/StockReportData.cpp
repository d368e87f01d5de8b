/*
 * Builds the figures of the stock report, one per product, supplier and stock. StartData takes the
 * end stock from the stored rest of the period's last month and indexes it by product. OpenDay
 * then reads each month's log once: actions within the period add up in the movement fields, and
 * actions after it are taken back out of the end stock. The figures are handed out on the last day
 * only, through GetNextData and GetData, and CloseDay then drops them. StartData must therefore
 * come first, and the days must follow up to the last one.
 */
#include "reports/framework/StockReportData.h"

#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "foundation/logging.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"
#include "reports/framework/ReportPeriod.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>

// --- TStockTicket --------------------------------------------------------------------------------

TStockTicket *TStockTicket::Last()
{
    TStockTicket *ticket = this;
    while (ticket->Next)
        ticket = ticket->Next;
    return ticket;
}

// Appends at the end of the chain by walking it. The ticket must not be in the chain already: that
// would close a ring, and Last would never return.
void TStockTicket::Link(TStockTicket *ticket)
{
    Last()->Next = ticket;
}

// --- TStockTicketList ----------------------------------------------------------------------------

TStockTicketList::TStockTicketList(TProductLookup products) : FProducts(std::move(products)) {}

// A missing product, stock record or vendor gives 0, which the searches below treat as "no
// supplier known".
int TStockTicketList::DefaultSupplier(const TProductInfo *product)
{
    return product && product->StockInfo && product->StockInfo->Vendor ? product->StockInfo->Vendor->ID : 0;
}

// Hands out the next slot of the current block. The blocks are separate arrays that never grow, so
// pointers to figures stay valid while more are added; a single growing vector would move them.
TStockTicket *TStockTicketList::NewTicket()
{
    if (FBlockUsed == BlockSize) {
        FBlocks.push_back(std::make_unique<TStockTicket[]>(BlockSize));
        FBlockUsed = 0;
    }
    return &FBlocks.back()[FBlockUsed++];
}

// Makes a figure without looking whether the key exists already; FindTicket and FindHashTicket
// search first and call this only when nothing matches. It does not touch the hash either, so
// after CreateHash the caller must link the new figure itself.
TStockTicket *TStockTicketList::Add(int plu, int supplierID, int stockID)
{
    TStockTicket &ticket = *NewTicket();
    ticket.PLU = plu;
    ticket.SupplierID = supplierID;
    ticket.StockID = stockID;
    ticket.Product = FProducts ? FProducts(plu) : nullptr;
    FItems.push_back(&ticket);
    return &ticket;
}

// Frees all figures, so pointers handed out before are dead afterwards. Setting FBlockUsed to
// BlockSize marks the current block as full, which makes the next NewTicket allocate one instead
// of reaching into the emptied FBlocks.
void TStockTicketList::Clear()
{
    FLastFound = nullptr;
    FHashList.clear();
    FHashBuilt = false;
    FItems.clear();
    FBlocks.clear();
    FBlockUsed = BlockSize;
}

// Sorts the figures by PLU, chains those of one PLU through Next and lists the head of each chain
// in FHashList. Figures move between slots here, so a pointer taken earlier may show another
// figure afterwards.
void TStockTicketList::CreateHash()
{
    // The figures are put in PLU order where they are (FItems[i] is always the i-th slot of the
    // blocks), so that walking a PLU's chain reads neighbours; no second copy of the list is made.
    const size_t count = FItems.size();
    std::vector<int> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return FItems[size_t(a)]->PLU < FItems[size_t(b)]->PLU; });
    // Slot i takes the figure of slot order[i], one cycle of the permutation at a time.
    std::vector<bool> placed(count);
    for (size_t start = 0; start < count; ++start) {
        if (placed[start])
            continue;
        // With PLUs 30, 10, 20 the order is 1, 2, 0: the 30 is held, slot 0 takes the 10, slot 1
        // takes the 20, and slot 2, whose source is the start, takes the held 30. Without the held
        // copy the first figure would be overwritten before its turn.
        const TStockTicket held = *FItems[start];
        size_t slot = start;
        for (;;) {
            placed[slot] = true;
            const size_t from = size_t(order[slot]);
            if (from == start) {
                *FItems[slot] = held;
                break;
            }
            *FItems[slot] = *FItems[from];
            slot = from;
        }
    }
    // The remembered slot may hold another figure after the sort.
    FLastFound = nullptr;
    FHashList.clear();
    TStockTicket *previous = nullptr;
    // Next is rebuilt for each figure, as the moves above copied the old links along. Since the
    // figures are in PLU order, the heads enter FHashList in ascending order, which the binary
    // search in FindHashTicket needs.
    for (TStockTicket *ticket : FItems) {
        ticket->Next = nullptr;
        if (previous && previous->PLU == ticket->PLU)
            previous->Next = ticket;
        else
            FHashList.push_back({ticket->PLU, ticket});
        previous = ticket;
    }
    FHashBuilt = true;
}

// Replaces supplier 0 by the product's default supplier. False means that there is none, and the
// searches then return null instead of making a figure without a supplier.
bool TStockTicketList::ResolveSupplier(int plu, int &supplierID) const
{
    if (supplierID != 0)
        return true;
    supplierID = DefaultSupplier(FProducts ? FProducts(plu) : nullptr);
    return supplierID != 0;
}

// Finds the figure of a key or makes it; null when no supplier can be found. Before CreateHash has
// run, as when no stock rest could be read, the list is searched from the start, with the last
// figure found tried first.
TStockTicket *TStockTicketList::FindTicket(int plu, int supplierID, int stockID)
{
    if (FHashBuilt)
        return FindHashTicket(plu, supplierID, stockID);
    if (plu == 0 || !ResolveSupplier(plu, supplierID))
        return nullptr;
    if (FLastFound && FLastFound->HasKey(plu, supplierID, stockID))
        return FLastFound;
    for (TStockTicket *ticket : FItems)
        if (ticket->HasKey(plu, supplierID, stockID))
            return FLastFound = ticket;
    return FLastFound = Add(plu, supplierID, stockID);
}

// Looks the PLU up by binary search and walks its chain for supplier and stock. A figure not found
// is made and put into the index at once, so that the next search meets it.
TStockTicket *TStockTicketList::FindHashTicket(int plu, int supplierID, int stockID)
{
    const auto entry = std::lower_bound(FHashList.begin(), FHashList.end(), plu,
                                        [](const TTicketHash &hash, int id) { return hash.ID < id; });
    const bool listed = entry != FHashList.end() && entry->ID == plu;
    // A listed PLU's figures know their product: no search of the product list.
    if (supplierID == 0 && listed && entry->Data->Product)
        supplierID = DefaultSupplier(entry->Data->Product);
    if (!ResolveSupplier(plu, supplierID))
        return nullptr;
    if (listed) {
        TStockTicket *last = nullptr;
        for (TStockTicket *ticket = entry->Data; ticket; ticket = ticket->Next) {
            if (ticket->HasKey(plu, supplierID, stockID))
                return ticket;
            last = ticket;
        }
        // A listed PLU has at least one figure, so the loop has run and last is set. The new
        // figure stands at the end of FItems, outside the PLU order, and is reached by product
        // only through this link.
        TStockTicket *ticket = Add(plu, supplierID, stockID);
        last->Next = ticket;
        return ticket;
    }
    TStockTicket *ticket = Add(plu, supplierID, stockID);
    // Add leaves FHashList alone, so entry is still the position that lower_bound found, and
    // inserting there keeps the list sorted.
    FHashList.insert(entry, {plu, ticket});
    return ticket;
}

// --- TqStockItemsList ----------------------------------------------------------------------------

void TqStockItemsList::CreateIndex()
{
    // The sort is stable, so of several rows with one PLU the first one added stays in front, and
    // that is the one FindKey returns.
    std::stable_sort(FItems.begin(), FItems.end(), [](const TqStockItem &a, const TqStockItem &b) { return a.ID < b.ID; });
}

// Relies on CreateIndex having run after the last Add; null for a PLU without a row.
const TqStockItem *TqStockItemsList::FindKey(int plu) const
{
    const auto item = std::lower_bound(FItems.begin(), FItems.end(), plu,
                                       [](const TqStockItem &row, int id) { return row.ID < id; });
    return item != FItems.end() && item->ID == plu ? &*item : nullptr;
}

// --- TStockReportDataModule ----------------------------------------------------------------------

namespace StockReportDataDetail {

std::unique_ptr<TTable> ReadOnlyTable(const QString &tableName)
{
    auto table = std::make_unique<TTable>();
    table->SetTableName(tableName);
    table->SetReadOnly(true);
    return table;
}

QString WithSeparator(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

// Whether a table error is one of a value or a field of a row, as against a table that can not
// be read at all.
bool IsRowError(const EDBEngineError &error)
{
    return error.ErrorCode() == TDbErrorCode::FieldNotFound || error.ErrorCode() == TDbErrorCode::InvalidValue;
}

// What an action adds to a figure within the period (the field and the sign of the log's QTY and
// AMOUNT), and the signs with which one after the period goes into the end stock (0: not at all).
// The signs follow the log: sales and stock-take differences carry amounts of the opposite sign of
// the change in stock value, transfers out negative quantities and amounts.
struct TActionRule {
    int ActionID;
    qint64 TStockTicket::*Qty;
    int QtySign;
    Money TStockTicket::*Amount;
    int AmountSign;
    int EndQtySign;
    int EndAmountSign;
};

// A delivery with QTY 5 and AMOUNT 50 adds 5 and 50 to the delivered fields when it lies in the
// period, and takes 5 and 50 from the end stock when it comes later. A transfer out with QTY -4
// adds 4 to MoveFromQty, or gives 4 back to EndQty. Discount rows have no quantity field and
// change amounts only.
const TActionRule ActionRules[] = {
    {ORDER_AMNT, &TStockTicket::OrderedQty, 1, &TStockTicket::OrderedAmount, 1, 0, 0},
    {ORDER_DSCT, nullptr, 0, &TStockTicket::OrderedAmount, 1, 0, 0},
    {DELIV_AMNT, &TStockTicket::DeliveredQty, 1, &TStockTicket::DeliveredAmount, 1, -1, -1},
    {DELIV_DSCT, nullptr, 0, &TStockTicket::DeliveredAmount, 1, 0, -1},
    {INV_DSCNT, nullptr, 0, &TStockTicket::InvoicedAmount, 1, 0, 0},
    {INV_AMNT, &TStockTicket::InvoicedQty, 1, &TStockTicket::InvoicedAmount, 1, 0, 0},
    {SALE_STKACC, &TStockTicket::SoldQty, 1, &TStockTicket::SoldAmount, -1, 1, -1},
    {STK_TAKE_DIFF_PL, &TStockTicket::CorrectedQty, 1, &TStockTicket::CorrectedAmount, -1, -1, 1},
    {STK_TAKE_DIFF_MI, &TStockTicket::CorrectedQty, 1, &TStockTicket::CorrectedAmount, -1, -1, 1},
    {STOCK_MOVE_FROM, &TStockTicket::MoveFromQty, -1, &TStockTicket::MoveFromAmount, -1, -1, -1},
    {STOCK_MOVE_TO, &TStockTicket::MoveToQty, 1, &TStockTicket::MoveToAmount, 1, -1, -1},
};

// The rule of an action id; null for the ids the stock report ignores.
const TActionRule *FindActionRule(int actionID)
{
    for (const TActionRule &rule : ActionRules)
        if (rule.ActionID == actionID)
            return &rule;
    return nullptr;
}

} // namespace StockReportDataDetail

// One log record, held until the whole month has been read. LoadData fills it by position, so the
// order of the fields must match the list there.
struct TStockReportDataModule::TLogRow {
    double ActionDate = 0;
    int ActionID = 0;
    int StockID = 0;
    int SupplierID = 0;
    int PLU = 0;
    qint64 Qty = 0;
    Money Amount;
};

// The lookup given to FTicketList goes through Product at each call, so it sees the list that the
// body sets later. A list passed in by the caller is used as it is: its side tables are not waited
// for here.
TStockReportDataModule::TStockReportDataModule(TProductsList *products)
    : TReportDataModule(rdStock),
      FProducts(products),
      StockItemsTable(StockReportDataDetail::ReadOnlyTable(QStringLiteral("rtStockItem.DBF"))),
      StockRestTable(StockReportDataDetail::ReadOnlyTable(QStringLiteral("StocksRest.DB"))),
      StockLogTable(StockReportDataDetail::ReadOnlyTable(QStringLiteral("STOCKDATA.DBF"))),
      FTicketList([this](int plu) { return Product(plu); })
{
    if (FProducts)
        return;
    // A list still loading is waited for: its loader fills it on another thread.
    FProducts = LoadingProductsList();
    if (FProducts && !FProducts->Loaded())
        FProducts = ProductsList();
    if (!FProducts)
        return;
    // The default suppliers and the product stock data must be attached before figures are made.
    for (TSideTableLoader *loader : {static_cast<TSideTableLoader *>(ItemSupplyLoader()),
                                     static_cast<TSideTableLoader *>(StockInfoLoader())}) {
        if (!loader || loader->Loaded())
            continue;
        // Waiting may end without the data being loaded; the table is then loaded here, on the
        // calling thread.
        loader->WaitLoaded();
        if (!loader->Loaded())
            loader->LoadData({}, FProducts);
    }
}

TStockReportDataModule::~TStockReportDataModule() = default;

TProductInfo *TStockReportDataModule::Product(int plu) const
{
    return FProducts ? FProducts->SeekProduct(plu) : nullptr;
}

// The folder of the month in which the date lies: with results under "/data", any day of May 2023
// gives "/data/2023/05/". OpenTables depends on all days of a month giving the same text.
QString TStockReportDataModule::GetStockDataPath(double date)
{
    const QDate day = DayNumberToDate(qint64(std::floor(date)));
    return StockReportDataDetail::WithSeparator(DravikSettings().ResultsPath)
        + QStringLiteral("%1/%2/").arg(day.year(), 4, 10, QLatin1Char('0')).arg(day.month(), 2, 10, QLatin1Char('0'));
}

// Gives an empty record before the first GetNextData and after the last figure.
TReportRecord TStockReportDataModule::GetData()
{
    if (DataIndex < 0 || DataIndex >= FTicketList.Count())
        return {};
    return TReportRecord(FTicketList.GetItems(DataIndex));
}

void TStockReportDataModule::StartData(int refID, double fromDate, double toDate)
{
    FRefID = refID;
    // Times of day are cut off, so the period runs from the start of the first day; LoadData adds
    // one day to FUntil to take in the last one.
    FFrom = std::floor(fromDate);
    FUntil = std::floor(toDate);
    // Each period reads its months' logs anew, also a month the period before read last.
    FLogFolder.clear();
    QElapsedTimer timer;
    timer.start();
    FStartTime = QDateTime::currentMSecsSinceEpoch();
    CreateFinalRest();
    Logger()->DebugLog(QStringLiteral("CREATE FINAL REST FOR : %1").arg(timer.elapsed()));
}

// Starts the list afresh from the stock rest. If the rest can not be opened or read, the list
// stays empty and without hash; the logs are still applied, but the end stock then starts from
// nothing.
void TStockReportDataModule::CreateFinalRest()
{
    FTicketList.Clear();
    if (!OpenStockRestData(FUntil))
        return;
    try {
        ReadFinalRest();
    } catch (const std::exception &error) {
        // Drops what was read before the failure, so that no half of the rest passes for the end
        // stock.
        FTicketList.Clear();
        NoteReadError(QStringLiteral("The report data of %1 are incomplete: can not read the stock rest %2. Reason: %3")
                          .arg(ReportDayText(FUntil), StockRestTable->FullPath(), QString::fromUtf8(error.what())));
    }
    StockRestTable->Close();
    StockItemsTable->Close();
}

// Makes one figure per rest row under the product's default supplier, then values it at cost. The
// hash is built last, when all rows are in, so that the log rows find their figures through it.
void TStockReportDataModule::ReadFinalRest()
{
    TTable &rest = *StockRestTable;
    TField &stockField = rest.FieldByName(QStringLiteral("StockID"));
    TField &itemField = rest.FieldByName(QStringLiteral("ItemID"));
    TField &valueField = rest.FieldByName(QStringLiteral("Value"));
    TProductInfo *product = nullptr;
    int productPLU = 0;
    for (rest.First(); !rest.Eof(); rest.Next()) {
        const int plu = itemField.AsInteger();
        // Consecutive rows of one PLU share a single product search. Rows whose product is unknown
        // are left out.
        if (!product || plu != productPLU) {
            product = Product(plu);
            productPLU = plu;
        }
        if (!product)
            continue;
        TStockTicket *ticket = FTicketList.Add(plu, TStockTicketList::DefaultSupplier(product), stockField.AsInteger());
        ticket->EndQty = valueField.AsInteger();
    }

    TqStockItemsList costs;
    TTable &items = *StockItemsTable;
    TField &pluField = items.FieldByName(QStringLiteral("PLU"));
    TField &costField = items.FieldByName(QStringLiteral("N_COST"));
    for (items.First(); !items.Eof(); items.Next())
        costs.Add(pluField.AsInteger(), Money::FromRaw(costField.AsCurrencyRaw()));
    costs.CreateIndex();
    for (int i = 0; i < FTicketList.Count(); ++i) {
        TStockTicket *ticket = FTicketList.GetItems(i);
        // A PLU without a cost row keeps its quantity, and its amount is left as it was.
        if (const TqStockItem *item = costs.FindKey(ticket->PLU))
            ticket->EndAmount = item->Cost * ticket->EndQty;
    }
    FTicketList.CreateHash();
}

// Opens the rest and the item costs of the month of the given date; false if either of them fails.
bool TStockReportDataModule::OpenStockRestData(double date)
{
    const TDravikData &settings = DravikSettings();
    const QDate business = DayOfShift(ReportNow());
    const QDate day = DayNumberToDate(qint64(std::floor(date)));
    // The month of the running business day is read from the live stock and retail folders, any
    // other month from its folder under the results. The comparison is by month: on business day
    // 10 March, a period ending 5 March uses the live tables.
    const bool current = day.year() == business.year() && day.month() == business.month();
    StockRestTable->Close();
    StockItemsTable->Close();
    StockRestTable->SetDatabaseName(current ? settings.StockPath : GetStockDataPath(date));
    StockItemsTable->SetDatabaseName(current ? settings.RetailPath : GetStockDataPath(date));
    bool opened = true;
    // The second table is tried even if the first one fails, so that each unreadable file gets its
    // own note.
    for (TTable *table : {StockRestTable.get(), StockItemsTable.get()}) {
        try {
            table->Open();
        } catch (const EDBEngineError &error) {
            const QString file = QDir(table->DatabaseName()).filePath(table->TableName());
            Logger()->DebugLog(QStringLiteral("Can not open %1. Reason: %2").arg(file, error.Message()));
            // Without rest the end stock is 0; a rest table that is there but unreadable is a loss.
            if (error.ErrorCode() != TDbErrorCode::TableNotFound)
                NoteReadError(QStringLiteral("The report data of %1 are incomplete: can not read the stock rest %2. Reason: %3")
                                  .arg(ReportDayText(date), file, error.Message()));
            opened = false;
        }
    }
    return opened;
}

// Returns true only on the last day and only if there are figures. On earlier days the log is
// merely added in, since a figure is complete only after all months have been read.
bool TStockReportDataModule::OpenDay(double day, bool lastDay)
{
    FHandedOut = false;
    OpenTables(std::floor(day));
    if (!lastDay || FTicketList.Count() == 0)
        return false;
    // GetNextData steps before it tests, so the count has to start one before the first figure.
    DataIndex = -1;
    FHandedOut = true;
    return true;
}

// Reads a month's log on the first of its days to be opened; the other days find the same folder
// and return, otherwise the month would be counted once per day.
void TStockReportDataModule::OpenTables(double day)
{
    const QString folder = GetStockDataPath(day);
    if (folder.compare(FLogFolder, Qt::CaseInsensitive) == 0)
        return;
    // Set before the open, so that a month whose log fails is not tried and reported again on each
    // of its days.
    FLogFolder = folder;
    FLogDay = day;
    StockLogTable->Close();
    StockLogTable->SetDatabaseName(folder);
    try {
        StockLogTable->Open();
    } catch (const EDBEngineError &error) {
        // A month without log has no actions; a log that is there but can not be read does.
        if (error.ErrorCode() != TDbErrorCode::TableNotFound)
            NoteReadError(QStringLiteral("The report data of %1 are incomplete: can not read the stock log %2. Reason: %3")
                              .arg(ReportDayText(day), StockLogTable->FullPath(), error.Message()));
        return;
    }
    LoadData();
}

// Reads the log of the month into memory, closes it and sorts the rows by date. A bad value or a
// missing field raises Exception and ends the reading; a log that can not be read is noted, and
// the month is left out.
void TStockReportDataModule::LoadData()
{
    using StockReportDataDetail::IsRowError;
    TTable &log = *StockLogTable;
    const QString file = log.FullPath();
    // The month is read whole before anything is applied: a log that fails half-way adds nothing.
    std::vector<TLogRow> rows;
    try {
        TField &date = log.FieldByName(QStringLiteral("ACTIONDATE"));
        TField &action = log.FieldByName(QStringLiteral("ACTIONID"));
        TField &stock = log.FieldByName(QStringLiteral("STOCKID"));
        TField &supplier = log.FieldByName(QStringLiteral("SUPPLIERID"));
        TField &plu = log.FieldByName(QStringLiteral("PLU"));
        TField &qty = log.FieldByName(QStringLiteral("QTY"));
        TField &amount = log.FieldByName(QStringLiteral("AMOUNT"));
        rows.reserve(size_t(std::max<qint64>(0, log.RecordCount())));
        for (log.First(); !log.Eof(); log.Next()) {
            try {
                rows.push_back({date.AsDateTime(), action.AsInteger(), stock.AsInteger(), supplier.AsInteger(),
                                plu.AsInteger(), qty.AsLargeInt(), Money::FromRaw(amount.AsCurrencyRaw())});
            } catch (const EDBEngineError &error) {
                // Only an error in a value is reported with its record number; other table errors
                // go to the outer handler, which gives up the month.
                if (!IsRowError(error))
                    throw;
                throw Exception(QStringLiteral("Can not read record %1 of the stock log %2. Reason: %3")
                                    .arg(log.RecNo()).arg(file, error.Message()));
            }
        }
    } catch (const EDBEngineError &error) {
        log.Close();
        // Bad values were turned into Exception inside the loop, so this mainly meets fields that
        // the log does not have.
        if (IsRowError(error))
            throw Exception(QStringLiteral("Can not read the stock log %1. Reason: %2").arg(file, error.Message()));
        NoteReadError(QStringLiteral("The report data of %1 are incomplete: can not read the stock log %2. Reason: %3")
                          .arg(ReportDayText(FLogDay), file, error.Message()));
        return;
    } catch (...) {
        log.Close();
        throw;
    }
    log.Close();

    const double end = FUntil + 1;   // the whole last day belongs to the period
    // For a period from day 3 to day 5, end is 6: an action at 5.75 still counts as a movement,
    // one at 6.0 is taken back out of the end stock, and one at 2.9 is skipped.
    for (const TLogRow &row : rows) {
        if (row.ActionDate >= end)
            UpdateEndAmount(row);
        else if (row.ActionDate >= FFrom)
            UpdateActions(row);
    }
}

// Adds an action of the period to its movement fields; the end stock is not touched, because the
// stored rest already contains it. Ids without a rule and rows without a supplier are passed over.
void TStockReportDataModule::UpdateActions(const TLogRow &row)
{
    const StockReportDataDetail::TActionRule *rule = StockReportDataDetail::FindActionRule(row.ActionID);
    if (!rule)
        return;
    TStockTicket *ticket = FTicketList.FindTicket(row.PLU, row.SupplierID, row.StockID);
    if (!ticket)
        return;
    if (rule->Qty)
        ticket->*rule->Qty += rule->QtySign * row.Qty;
    ticket->*rule->Amount += row.Amount * rule->AmountSign;
}

// Undoes an action that came after the period, as the stored rest was taken later than the
// period's end: with a rest of 10 and a later sale of 3, the end stock is 13.
void TStockReportDataModule::UpdateEndAmount(const TLogRow &row)
{
    const StockReportDataDetail::TActionRule *rule = StockReportDataDetail::FindActionRule(row.ActionID);
    // Orders and invoices have both signs at 0; returning before the search keeps them from making
    // empty figures.
    if (!rule || (rule->EndQtySign == 0 && rule->EndAmountSign == 0))
        return;
    TStockTicket *ticket = FTicketList.FindTicket(row.PLU, row.SupplierID, row.StockID);
    if (!ticket)
        return;
    ticket->EndQty += rule->EndQtySign * row.Qty;
    ticket->EndAmount += row.Amount * rule->EndAmountSign;
}

bool TStockReportDataModule::GetNextData()
{
    ++DataIndex;
    return DataIndex < FTicketList.Count();
}

// Runs after each day, but clears the figures only when OpenDay has handed them out. Clearing them
// on an earlier day would lose the end stock and the months already added.
void TStockReportDataModule::CloseDay()
{
    StockItemsTable->Close();
    StockLogTable->Close();
    if (!FHandedOut)
        return;
    FHandedOut = false;
    FTicketList.Clear();
    DataIndex = -1;
    Logger()->DebugLog(QStringLiteral("END DATA FOR : %1").arg(QDateTime::currentMSecsSinceEpoch() - FStartTime));
}

void TStockReportDataModule::StopData(int /*refID*/, bool /*canceled*/)
{
    FRefID = 0;
}
