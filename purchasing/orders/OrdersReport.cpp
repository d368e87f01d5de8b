/*
 * Builds the orders report: stored orders and their lines are read into memory, joined with
 * supplier, purchaser and product names, and shown in a grid with one row per order line.
 * CreateReport drives it: LoadOrderList picks the orders, LoadData then makes the rows, and a data
 * source over FLines feeds the grid, whose cells come from GetValue. FOrderList owns the orders,
 * while FOrderIndex and the rows hold bare pointers into it. The orders must therefore be loaded
 * before the lines, and the rows must go before the orders do.
 */
#include "purchasing/orders/OrdersReport.h"

#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "platform/report/GridPrint.h"
#include "platform/ui/GridView.h"
#include "products/ProductsList.h"
#include "purchasing/PrintTables.h"
#include "purchasing/StockTables.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderTables.h"

#include <QApplication>

namespace OrdersReportDetail {

QString OrdersReportTr(const char *text) { return Translate(QString::fromLatin1(text)); }

const QString OrdersReportOperation = QStringLiteral("create the orders report");

// Holds the columns LoadOrderList reads from the orders table by name; a column newly read there
// belongs here too, because this list is what OpenTable is given.
const std::vector<StockTables::TStockFieldDef> OrdersReportHeaderFields = {
    {"ID", ftInteger}, {"ORDERNR", ftString}, {"REFERENCE", ftString}, {"ORDERDATE", ftDate}, {"CHANGEBY", ftInteger},
    {"SUPPLIERID", ftInteger}, {"STATE", ftInteger}, {"BACKORDER", ftBoolean}, {"DELIV_DATE", ftDate}, {"POSID", ftInteger}};
const std::vector<StockTables::TStockFieldDef> OrdersReportLineFields = {
    {"ORDERID", ftInteger}, {"PLU", ftInteger}, {"ITEMSQTY", ftInteger}, {"DELIVERED", ftInteger}};

// Runs a read loop and turns its failures into EOrderError with the operation and table named, so
// callers have one kind of error to expect from reading.
template <class Work>
void ReadOrdersTable(const QString &table, Work work)
{
    try {
        work();
    } catch (const EOrderError &) {
        // Passed on unchanged, so a message that is already complete is not wrapped in a second
        // one.
        throw;
    } catch (const std::exception &error) {
        throw EOrderError(StockTables::Failure(OrdersReportOperation, table, QString::fromUtf8(error.what())));
    }
}

} // namespace OrdersReportDetail

using namespace OrdersReportDetail;

// Order is followed without a check, so a row needs its order set before the grid asks for a
// value; LoadData drops lines that have none.
QVariant TOrderReportLine::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case orOrderID: return Order->ID;
    case orOrderNr: return Order->Nr;
    case orOrderDate: return Order->OrderDate;
    case orSupplier: return Order->SupplierName;
    case orPurchaser: return Order->PurchaserName;
    case orDeliveryDate: return Order->DeliveryDate;
    case orBackOrder: return Order->BackOrder;
    case orPLU: return PLU;
    case orOrdered: return Ordered;
    case orDelivered: return Delivered;
    // Worked out on each request and not clamped: 10 ordered and 4 delivered give 6, 10 ordered
    // and 12 delivered give -2.
    case orForDelivery: return Ordered - Delivered;
    case orReference: return Order->Reference;
    case orBrand: return Brand;
    case orDepartment: return Department;
    case orCategory: return Category;
    case orVareity: return Vareity;
    // A PLU without product data still gets its row, with article and product name left empty.
    case orArticle: return Product ? Product->Article : QString();
    case orProduct: return Product ? Product->LongName : QString();
    default: return QVariant();
    }
}

TOrdersReportForm::TOrdersReportForm(TStockReportSetup setup, QWidget *parent)
    : TStockReportWindow(QStringLiteral("OrdersReportForm"), OrdersReportTr("Orders"), OrdersReportTr("ORDERS"),
                         QStringLiteral("Orders.xlsx"), parent),
      FSetup(std::move(setup))
{
}

// This class's members are destroyed before its base window, so the grid lets go of FSource and
// FLines while they still exist.
TOrdersReportForm::~TOrdersReportForm()
{
    Grid()->SetSourceModel(nullptr);
}

void TOrdersReportForm::AdjustPage(TGridPrintPage &page) const
{
    page.Margins = {12.7, 12.7, 12.7, 12.7};
}

// Gives null for an order the report did not take. The pointer belongs to FOrderList and is good
// until the next LoadOrderList.
const TOrderInfo *TOrdersReportForm::SeekOrder(int orderID) const
{
    return FOrderIndex.value(orderID, nullptr);
}

bool TOrdersReportForm::LoadOrderList(QDate fromDate, QDate untilDate)
{
    // The rows go first because they point at the orders freed two lines below.
    FLines.Clear();
    FOrderIndex.clear();
    FOrderList.clear();
    const QString ordersName = QString::fromLatin1(OrderTables::OrdersTableName);
    TTable orders;
    StockTables::OpenTable<EOrderError>(orders, FSetup.StockPath, ordersName, QString(), true, OrdersReportOperation,
                                        &OrdersReportHeaderFields);
    // Collected aside, so a read that fails halfway leaves the members empty rather than partly
    // filled.
    std::vector<std::unique_ptr<TOrderInfo>> taken;
    ReadOrdersTable(ordersName, [&] {
        for (orders.First(); !orders.Eof(); orders.Next()) {
            const int state = PrintTables::PrintedInt(orders, "STATE");
            const QDate date = orders.FieldByName(QStringLiteral("ORDERDATE")).AsDate();
            // Without a start date the orders in state 1 are taken and untilDate is ignored. With
            // one, any state above 0 counts and both end dates are included: for 1 to 31 March, an
            // order of 31 March in state 3 is taken, one in state 0 is not.
            const bool wanted = fromDate.isNull() ? state == 1 : state > 0 && date >= fromDate && date <= untilDate;
            // With no StationShown callback set, orders of all stations pass.
            if (!wanted || (FSetup.StationShown && !FSetup.StationShown(PrintTables::PrintedInt(orders, "POSID"))))
                continue;
            auto order = std::make_unique<TOrderInfo>();
            order->ID = PrintTables::PrintedInt(orders, "ID");
            order->Nr = PrintTables::PrintedText(orders, "ORDERNR");
            order->Reference = PrintTables::PrintedText(orders, "REFERENCE");
            order->OrderDate = date;
            order->PurchaserID = PrintTables::PrintedInt(orders, "CHANGEBY");
            order->SupplierID = PrintTables::PrintedInt(orders, "SUPPLIERID");
            order->DeliveryDate = orders.FieldByName(QStringLiteral("DELIV_DATE")).AsDate();
            TField &backOrder = orders.FieldByName(QStringLiteral("BACKORDER"));
            order->BackOrder = !backOrder.IsNull() && backOrder.AsBoolean();
            taken.push_back(std::move(order));
        }
    });
    orders.Close();
    if (taken.empty())
        return false;
    // A supplier table that does not read leaves the supplier IDs in place of the names.
    TTable vendors;
    bool vendorsOpen = false;
    try {
        StockTables::OpenTableOrThrow(vendors, FSetup.StockPath, QStringLiteral("Vendors.DB"), QString(), true, nullptr);
        vendorsOpen = vendors.FindField(QStringLiteral("ID")) && vendors.FindField(QStringLiteral("Vendor Name"));
    } catch (const std::exception &) {
        vendorsOpen = false;
    }
    for (auto &order : taken) {
        // Set before the lookup, so supplier 17 shows as "17" when its row is missing or reading
        // it fails.
        order->SupplierName = QString::number(order->SupplierID);
        try {
            if (vendorsOpen && vendors.Locate(QStringLiteral("ID"), {order->SupplierID}))
                order->SupplierName = vendors.FieldByName(QStringLiteral("Vendor Name")).AsString().trimmed();
        } catch (const std::exception &) {
        }
        if (order->PurchaserID > 0 && FSetup.UserName)
            order->PurchaserName = FSetup.UserName(order->PurchaserID);
        // The pointer must be taken before the move on the next line empties the local one; the
        // order itself stays where it is when the vector grows. Should an ID occur twice, the
        // later order replaces the earlier in the index and gets the lines.
        FOrderIndex.insert(order->ID, order.get());
        FOrderList.push_back(std::move(order));
    }
    return true;
}

// Needs LoadOrderList to have run, since lines find their order through its index. An order
// without lines yields no row, and the result is true even when no row was made.
bool TOrdersReportForm::LoadData()
{
    const QString linesName = QString::fromLatin1(OrderTables::LinesTableName);
    TTable lines;
    StockTables::OpenTable<EOrderError>(lines, FSetup.StockPath, linesName, QString(), true, OrdersReportOperation,
                                        &OrdersReportLineFields);
    std::vector<std::unique_ptr<TOrderReportLine>> made;
    ReadOrdersTable(linesName, [&] {
        const TOrderInfo *order = nullptr;
        int orderID = 0;
        for (lines.First(); !lines.Eof(); lines.Next()) {
            const int id = PrintTables::PrintedInt(lines, "ORDERID");
            // Neighbouring lines of one order share a lookup: IDs 5, 5, 7, all in the report, need
            // two. The null test also forces a lookup for the first line, whose ID could equal the
            // initial 0.
            if (!order || id != orderID) {
                orderID = id;
                order = SeekOrder(id);
            }
            if (!order)
                continue;
            auto line = std::make_unique<TOrderReportLine>();
            line->Order = order;
            line->PLU = PrintTables::PrintedInt(lines, "PLU");
            line->Ordered = PrintTables::PrintedInt(lines, "ITEMSQTY");
            line->Delivered = PrintTables::PrintedInt(lines, "DELIVERED");
            made.push_back(std::move(line));
        }
    });
    FLines.BeginUpdate();
    FLines.Clear();
    for (auto &line : made) {
        // Without product data the four classification names below stay empty.
        line->Product = FSetup.ProductInfo ? FSetup.ProductInfo(line->PLU) : nullptr;
        if (line->Product) {
            const std::array<QString, 4> names = ClassificationNames(FSetup, *line->Product);
            line->Brand = names[0];
            line->Department = names[1];
            line->Category = names[2];
            line->Vareity = names[3];
        }
        // Numbered from 1 in reading order; the count is taken before the row is added.
        line->SetID(FLines.Count() + 1);
        FLines.Add(std::move(line));
    }
    FLines.EndUpdate();
    return true;
}

bool TOrdersReportForm::CreateReport(QDate fromDate, QDate untilDate)
{
    // The grid is detached before its source is dropped and the rows are cleared. When nothing
    // matches, the grid stays without a source.
    Grid()->SetSourceModel(nullptr);
    FSource.reset();
    if (!LoadOrderList(fromDate, untilDate) || !LoadData())
        return false;
    FSource = std::make_unique<TqDataSource>(&FLines);
    // The order here is the column order on screen. Each index needs its case in GetValue, or the
    // column stays blank.
    ShowSource(*FSource,
               {
                   {TOrderReportLine::orOrderID, "Order ID", TqColumnKind::Integer, 60},
                   {TOrderReportLine::orOrderNr, "Order number", TqColumnKind::Text, 90},
                   {TOrderReportLine::orOrderDate, "Order date", TqColumnKind::Date, 100},
                   {TOrderReportLine::orSupplier, "Supplier", TqColumnKind::Text, 140},
                   {TOrderReportLine::orPurchaser, "Purchaser", TqColumnKind::Text, 100},
                   {TOrderReportLine::orDeliveryDate, "Deliv.date", TqColumnKind::Date, 100},
                   {TOrderReportLine::orBackOrder, "Back order", TqColumnKind::Flag, 80},
                   {TOrderReportLine::orPLU, "PLU", TqColumnKind::Integer, 60},
                   {TOrderReportLine::orArticle, "Article", TqColumnKind::Text, 80},
                   {TOrderReportLine::orProduct, "Product", TqColumnKind::Text, 160},
                   {TOrderReportLine::orBrand, "Brand", TqColumnKind::Text, 90},
                   {TOrderReportLine::orDepartment, "Department", TqColumnKind::Text, 90},
                   {TOrderReportLine::orCategory, "Category", TqColumnKind::Text, 90},
                   {TOrderReportLine::orVareity, "Vareity", TqColumnKind::Text, 90},
                   {TOrderReportLine::orOrdered, "Ordered", TqColumnKind::Integer, 60},
                   {TOrderReportLine::orDelivered, "Delivered", TqColumnKind::Integer, 60},
                   {TOrderReportLine::orForDelivery, "For delivery", TqColumnKind::Integer, 70},
                   {TOrderReportLine::orReference, "Reference", TqColumnKind::Text, 120},
               },
               QStringLiteral("TOrdersReportForm"));
    return true;
}

void CreateOrderReport(QDate fromDate, QDate untilDate, QWidget *parent)
{
    TOrdersReportForm form(ProgramStockReportSetup(), parent);
    // The form and the captured dates live on this stack frame, so the callback must not be kept
    // beyond this call.
    ShowStockReport(form, [&] { return form.CreateReport(fromDate, untilDate); });
}
