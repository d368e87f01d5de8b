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

void TStockTicket::Link(TStockTicket *ticket)
{
    Last()->Next = ticket;
}

// --- TStockTicketList ----------------------------------------------------------------------------

TStockTicketList::TStockTicketList(TProductLookup products) : FProducts(std::move(products)) {}

int TStockTicketList::DefaultSupplier(const TProductInfo *product)
{
    return product && product->StockInfo && product->StockInfo->Vendor ? product->StockInfo->Vendor->ID : 0;
}

TStockTicket *TStockTicketList::Add(int plu, int supplierID, int stockID)
{
    auto ticket = std::make_unique<TStockTicket>();
    ticket->PLU = plu;
    ticket->SupplierID = supplierID;
    ticket->StockID = stockID;
    ticket->Product = FProducts ? FProducts(plu) : nullptr;
    FItems.push_back(std::move(ticket));
    return FItems.back().get();
}

void TStockTicketList::Clear()
{
    FLastFound = nullptr;
    FHashList.clear();
    FHashBuilt = false;
    FItems.clear();
}

void TStockTicketList::CreateHash()
{
    std::stable_sort(FItems.begin(), FItems.end(), [](const auto &a, const auto &b) { return a->PLU < b->PLU; });
    FHashList.clear();
    TStockTicket *previous = nullptr;
    for (const auto &ticket : FItems) {
        ticket->Next = nullptr;
        if (previous && previous->PLU == ticket->PLU)
            FHashList.back().Data->Link(ticket.get());
        else
            FHashList.push_back({ticket->PLU, ticket.get()});
        previous = ticket.get();
    }
    FHashBuilt = true;
}

bool TStockTicketList::ResolveSupplier(int plu, int &supplierID) const
{
    if (supplierID != 0)
        return true;
    supplierID = DefaultSupplier(FProducts ? FProducts(plu) : nullptr);
    return supplierID != 0;
}

TStockTicket *TStockTicketList::FindTicket(int plu, int supplierID, int stockID)
{
    if (FHashBuilt)
        return FindHashTicket(plu, supplierID, stockID);
    if (plu == 0 || !ResolveSupplier(plu, supplierID))
        return nullptr;
    if (FLastFound && FLastFound->HasKey(plu, supplierID, stockID))
        return FLastFound;
    for (const auto &ticket : FItems)
        if (ticket->HasKey(plu, supplierID, stockID))
            return FLastFound = ticket.get();
    return FLastFound = Add(plu, supplierID, stockID);
}

TStockTicket *TStockTicketList::FindHashTicket(int plu, int supplierID, int stockID)
{
    if (!ResolveSupplier(plu, supplierID))
        return nullptr;
    const auto entry = std::lower_bound(FHashList.begin(), FHashList.end(), plu,
                                        [](const TTicketHash &hash, int id) { return hash.ID < id; });
    if (entry != FHashList.end() && entry->ID == plu) {
        TStockTicket *last = nullptr;
        for (TStockTicket *ticket = entry->Data; ticket; ticket = ticket->Next) {
            if (ticket->HasKey(plu, supplierID, stockID))
                return ticket;
            last = ticket;
        }
        TStockTicket *ticket = Add(plu, supplierID, stockID);
        last->Next = ticket;
        return ticket;
    }
    TStockTicket *ticket = Add(plu, supplierID, stockID);
    FHashList.insert(entry, {plu, ticket});
    return ticket;
}

// --- TqStockItemsList ----------------------------------------------------------------------------

void TqStockItemsList::CreateIndex()
{
    std::stable_sort(FItems.begin(), FItems.end(), [](const TqStockItem &a, const TqStockItem &b) { return a.ID < b.ID; });
}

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

} // namespace StockReportDataDetail

struct TStockReportDataModule::TLogRow {
    double ActionDate = 0;
    int ActionID = 0;
    int StockID = 0;
    int SupplierID = 0;
    int PLU = 0;
    qint64 Qty = 0;
    Money Amount;
};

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
    FProducts = LoadingProductsList();
    if (!FProducts || !FProducts->Loaded())
        return;
    // The default suppliers and the product stock data must be attached before figures are made.
    for (TSideTableLoader *loader : {static_cast<TSideTableLoader *>(ItemSupplyLoader()),
                                     static_cast<TSideTableLoader *>(StockInfoLoader())}) {
        if (!loader || loader->Loaded())
            continue;
        loader->WaitLoaded();
        if (!loader->Loaded())
            loader->LoadData({}, FProducts);
    }
}

TStockReportDataModule::~TStockReportDataModule() = default;

TProductInfo *TStockReportDataModule::Product(int plu) const
{
    TProductsList *products = FProducts ? FProducts : LoadingProductsList();
    return products ? products->SeekProduct(plu) : nullptr;
}

QString TStockReportDataModule::GetStockDataPath(double date)
{
    const QDate day = DayNumberToDate(qint64(std::floor(date)));
    return StockReportDataDetail::WithSeparator(DravikSettings().ResultsPath)
        + QStringLiteral("%1/%2/").arg(day.year(), 4, 10, QLatin1Char('0')).arg(day.month(), 2, 10, QLatin1Char('0'));
}

TReportRecord TStockReportDataModule::GetData()
{
    if (DataIndex < 0 || DataIndex >= FTicketList.Count())
        return {};
    return TReportRecord(FTicketList.GetItems(DataIndex));
}

void TStockReportDataModule::StartData(int refID, double fromDate, double toDate)
{
    FRefID = refID;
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

void TStockReportDataModule::CreateFinalRest()
{
    FTicketList.Clear();
    if (!OpenStockRestData(FUntil))
        return;
    try {
        ReadFinalRest();
    } catch (const std::exception &error) {
        FTicketList.Clear();
        NoteReadError(QStringLiteral("The report data of %1 are incomplete: can not read the stock rest %2. Reason: %3")
                          .arg(ReportDayText(FUntil), StockRestTable->FullPath(), QString::fromUtf8(error.what())));
    }
    StockRestTable->Close();
    StockItemsTable->Close();
}

void TStockReportDataModule::ReadFinalRest()
{
    TTable &rest = *StockRestTable;
    TField &stockField = rest.FieldByName(QStringLiteral("StockID"));
    TField &itemField = rest.FieldByName(QStringLiteral("ItemID"));
    TField &valueField = rest.FieldByName(QStringLiteral("Value"));
    for (rest.First(); !rest.Eof(); rest.Next()) {
        const int plu = itemField.AsInteger();
        TProductInfo *product = Product(plu);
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
        if (const TqStockItem *item = costs.FindKey(ticket->PLU))
            ticket->EndAmount = item->Cost * ticket->EndQty;
    }
    FTicketList.CreateHash();
}

bool TStockReportDataModule::OpenStockRestData(double date)
{
    const TDravikData &settings = DravikSettings();
    const QDate business = DayOfShift(ReportNow());
    const QDate day = DayNumberToDate(qint64(std::floor(date)));
    const bool current = day.year() == business.year() && day.month() == business.month();
    StockRestTable->Close();
    StockItemsTable->Close();
    StockRestTable->SetDatabaseName(current ? settings.StockPath : GetStockDataPath(date));
    StockItemsTable->SetDatabaseName(current ? settings.RetailPath : GetStockDataPath(date));
    bool opened = true;
    for (TTable *table : {StockRestTable.get(), StockItemsTable.get()}) {
        try {
            table->Open();
        } catch (const std::exception &error) {
            Logger()->DebugLog(QStringLiteral("Can not open %1. Reason: %2")
                                   .arg(QDir(table->DatabaseName()).filePath(table->TableName()), QString::fromUtf8(error.what())));
            opened = false;
        }
    }
    return opened;
}

bool TStockReportDataModule::OpenDay(double day, bool lastDay)
{
    FHandedOut = false;
    OpenTables(std::floor(day));
    if (!lastDay || FTicketList.Count() == 0)
        return false;
    DataIndex = -1;
    FHandedOut = true;
    return true;
}

void TStockReportDataModule::OpenTables(double day)
{
    const QString folder = GetStockDataPath(day);
    if (folder.compare(FLogFolder, Qt::CaseInsensitive) == 0)
        return;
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
                if (!IsRowError(error))
                    throw;
                throw Exception(QStringLiteral("Can not read record %1 of the stock log %2. Reason: %3")
                                    .arg(log.RecNo()).arg(file, error.Message()));
            }
        }
    } catch (const EDBEngineError &error) {
        log.Close();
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
    for (const TLogRow &row : rows) {
        if (row.ActionDate >= end)
            UpdateEndAmount(row);
        else if (row.ActionDate >= FFrom)
            UpdateActions(row);
    }
}

void TStockReportDataModule::UpdateActions(const TLogRow &row)
{
    switch (row.ActionID) {
    case ORDER_AMNT: case ORDER_DSCT: case DELIV_AMNT: case DELIV_DSCT: case INV_DSCNT: case INV_AMNT:
    case SALE_STKACC: case STK_TAKE_DIFF_PL: case STK_TAKE_DIFF_MI: case STOCK_MOVE_FROM: case STOCK_MOVE_TO:
        break;
    default:
        return;
    }
    TStockTicket *ticket = FTicketList.FindTicket(row.PLU, row.SupplierID, row.StockID);
    if (!ticket)
        return;
    switch (row.ActionID) {
    case ORDER_AMNT:
        ticket->OrderedQty += row.Qty;
        ticket->OrderedAmount += row.Amount;
        break;
    case ORDER_DSCT:
        ticket->OrderedAmount += row.Amount;
        break;
    case DELIV_AMNT:
        ticket->DeliveredQty += row.Qty;
        ticket->DeliveredAmount += row.Amount;
        break;
    case DELIV_DSCT:
        ticket->DeliveredAmount += row.Amount;
        break;
    case INV_DSCNT:
        ticket->InvoicedAmount += row.Amount;
        break;
    case INV_AMNT:
        ticket->InvoicedQty += row.Qty;
        ticket->InvoicedAmount += row.Amount;
        break;
    case SALE_STKACC:
        ticket->SoldQty += row.Qty;
        ticket->SoldAmount -= row.Amount;
        break;
    case STK_TAKE_DIFF_PL:
    case STK_TAKE_DIFF_MI:
        ticket->CorrectedQty += row.Qty;
        ticket->CorrectedAmount -= row.Amount;
        break;
    case STOCK_MOVE_FROM:
        ticket->MoveFromQty -= row.Qty;
        ticket->MoveFromAmount -= row.Amount;
        break;
    case STOCK_MOVE_TO:
        ticket->MoveToQty += row.Qty;
        ticket->MoveToAmount += row.Amount;
        break;
    }
}

void TStockReportDataModule::UpdateEndAmount(const TLogRow &row)
{
    switch (row.ActionID) {
    case DELIV_AMNT: case DELIV_DSCT: case SALE_STKACC: case STK_TAKE_DIFF_PL: case STK_TAKE_DIFF_MI:
    case STOCK_MOVE_FROM: case STOCK_MOVE_TO:
        break;
    default:
        return;
    }
    TStockTicket *ticket = FTicketList.FindTicket(row.PLU, row.SupplierID, row.StockID);
    if (!ticket)
        return;
    switch (row.ActionID) {
    case DELIV_AMNT:
    case STOCK_MOVE_FROM:
    case STOCK_MOVE_TO:
        ticket->EndQty -= row.Qty;
        ticket->EndAmount -= row.Amount;
        break;
    case DELIV_DSCT:
        ticket->EndAmount -= row.Amount;
        break;
    case SALE_STKACC:
        ticket->EndQty += row.Qty;
        ticket->EndAmount -= row.Amount;
        break;
    case STK_TAKE_DIFF_PL:
    case STK_TAKE_DIFF_MI:
        ticket->EndQty -= row.Qty;
        ticket->EndAmount += row.Amount;
        break;
    }
}

bool TStockReportDataModule::GetNextData()
{
    ++DataIndex;
    return DataIndex < FTicketList.Count();
}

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
