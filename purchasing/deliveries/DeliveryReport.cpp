/*
 * Builds the delivery report and, when FMissing is set, the missing report from the same tables.
 * CreateReport first lets LoadDeliveryList pick the deliveries by state, date and station, then
 * LoadData walks the delivery lines and turns those of the picked deliveries into rows. The two
 * share FDelivIndex, which maps a delivery ID to an object owned by FDelivList, so the list has to
 * be loaded first and must stay alive while lines are made. The finished rows go into FLines,
 * which the grid shows through FSource.
 */
#include "purchasing/deliveries/DeliveryReport.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/qDataSources.h"
#include "platform/db/Table.h"
#include "platform/ui/GridView.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "purchasing/PrintTables.h"
#include "purchasing/StockTables.h"
#include "purchasing/deliveries/DeliveryData.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderTables.h"

#include <QApplication>
#include <QSet>
#include <algorithm>

namespace DeliveryReportDetail {

QString DeliveryReportTr(const char *text) { return Translate(QString::fromLatin1(text)); }

const QString DeliveryReportOperation = QStringLiteral("create the delivery report");

const std::vector<StockTables::TStockFieldDef> DeliveryReportHeaderFields = {
    {"ID", ftInteger}, {"VENDORID", ftInteger}, {"DELIV_DATE", ftDate}, {"REFERENCE", ftString},
    {"STATE", ftInteger}, {"DOC_NR", ftString}, {"STATIONID", ftInteger}};
const std::vector<StockTables::TStockFieldDef> DeliveryReportLineFields = {
    {"DELIVERYID", ftInteger}, {"PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"RECEIVED", ftInteger}, {"ITEMSQTY", ftInteger},
    {"QTY", ftInteger}, {"DAMAGED", ftInteger}, {"TORETURN", ftInteger}, {"ORDERID", ftInteger},
    {"DMGE_REASN", ftString}, {"RTRN_REASN", ftString}};
const std::vector<StockTables::TStockFieldDef> DeliveryReportSupplyFields = {{"ID", ftInteger}, {"PACKAGE_ID", ftInteger}};
const std::vector<StockTables::TStockFieldDef> DeliveryReportPackageFields = {{"ID", ftInteger}, {"NAME", ftString}, {"ITEMS_QTY", ftInteger}};
const std::vector<StockTables::TStockFieldDef> DeliveryReportOrderFields = {
    {"ID", ftInteger}, {"ORDERNR", ftString}, {"REFERENCE", ftString}, {"ORDERDATE", ftDate}, {"CHANGEBY", ftInteger}, {"STATE", ftInteger}};
// DELIVERYID in an order line is used as the ID of a supply condition in rtItemSupply, not as the
// number of a delivery.
const std::vector<StockTables::TStockFieldDef> DeliveryReportOrderLineFields = {
    {"ORDERID", ftInteger}, {"PLU", ftInteger}, {"QTY", ftInteger}, {"ITEMSQTY", ftInteger}, {"DELIVERED", ftInteger}, {"DELIVERYID", ftInteger}};

// Opens a table the report reads and walks it; any failure names the table.
template <class Row>
void ReadDeliveryReportTable(const QString &folder, const char *name, const std::vector<StockTables::TStockFieldDef> &fields, Row &&row)
{
    StockTables::ReadTable<EOrderError>(folder, QString::fromLatin1(name), fields, DeliveryReportOperation, std::forward<Row>(row));
}

// Filled by a braced list in LoadData, so the order of the members matters here and in the two
// structs below. Swapping two integers would still compile and would mix up the values.
struct TReportOrder {
    QDate Date;
    QString Nr, Reference;
    int ChangeBy = 0;
    int State = 0;
};

// Condition leads to the package in two steps: condition ID to package ID, then package ID to name
// and size.
struct TReportOrderLine {
    int PLU, Packages, Items, Delivered, Condition;
};

struct TReportPackage {
    QString Name;
    int Items = 0;
};

// Zero becomes an empty value, so the cell holds nothing instead of a 0.
QVariant NonZero(int value)
{
    return value != 0 ? QVariant(value) : QVariant();
}

} // namespace DeliveryReportDetail

using namespace DeliveryReportDetail;

TDeliveryReportForm::TDeliveryReportForm(bool missing, TStockReportSetup setup, QString retailPath, QWidget *parent)
    : TStockReportWindow(QStringLiteral("DeliveryReportForm"),
                         missing ? DeliveryReportTr("Missing report") : DeliveryReportTr("Delivery report"),
                         missing ? DeliveryReportTr("Missing report") : DeliveryReportTr("Delivery report"),
                         missing ? QStringLiteral("Missing.xlsx") : QStringLiteral("Deliveries.xlsx"), parent),
      FMissing(missing), FSetup(std::move(setup)), FRetailPath(std::move(retailPath))
{
}

// FSource and FLines are destroyed before the base window, so the grid has to let go of its model
// while that still exists.
TDeliveryReportForm::~TDeliveryReportForm()
{
    Grid()->SetSourceModel(nullptr);
}

// Returns false when no delivery qualifies, and the supplier list is then not read at all.
bool TDeliveryReportForm::LoadDeliveryList(QDate fromDate, QDate toDate)
{
    FLines.Clear();
    // The index holds plain pointers into FDelivList, so it is emptied before the objects they
    // point to are deleted.
    FDelivIndex.clear();
    FDelivList.clear();
    std::vector<std::unique_ptr<TDeliveryInfo>> taken;
    ReadDeliveryReportTable(FSetup.StockPath, DeliveryTables::DeliveryTableName, DeliveryReportHeaderFields, [&](TTable &table) {
        const int state = PrintTables::PrintedInt(table, "STATE");
        const QDate date = table.FieldByName(QStringLiteral("DELIV_DATE")).AsDate();
        // Without a start date only deliveries in state 1 are taken. With one, each state above 0
        // counts and both end dates are included, so a delivery dated exactly toDate is in. State
        // 0 is left out either way.
        const bool wanted = fromDate.isNull() ? state == 1 : state > 0 && date >= fromDate && date <= toDate;
        // A regional operations manager sees only his stations' deliveries.
        if (!wanted || (FSetup.StationShown && !FSetup.StationShown(PrintTables::PrintedInt(table, "STATIONID"))))
            return;
        auto delivery = std::make_unique<TDeliveryInfo>();
        delivery->ID = PrintTables::PrintedInt(table, "ID");
        delivery->Nr = PrintTables::PrintedText(table, "DOC_NR");
        delivery->Reference = PrintTables::PrintedText(table, "REFERENCE");
        delivery->DeliveryDate = date;
        delivery->SupplierID = PrintTables::PrintedInt(table, "VENDORID");
        taken.push_back(std::move(delivery));
    });
    if (taken.empty())
        return false;
    TSupplierList suppliers;
    suppliers.LoadFromFolder(FSetup.StockPath);
    for (auto &delivery : taken) {
        delivery->SupplierName = suppliers.SupplierNameOrID(delivery->SupplierID);
        // The pointer is taken before the unique_ptr moves into the list. Moving it, or the list
        // growing later, does not move the object itself, so the index stays valid.
        FDelivIndex.insert(delivery->ID, delivery.get());
        FDelivList.push_back(std::move(delivery));
    }
    return true;
}

// Reads the reference tables into hashes first, so that each delivery line needs only lookups and
// no further table access. The rows are collected in made and reach FLines only after all reading
// has succeeded. Returns false when no row came out.
bool TDeliveryReportForm::LoadData()
{
    // What the lines refer to, read once.
    QHash<int, int> conditionPackage;
    ReadDeliveryReportTable(FRetailPath, "rtItemSupply.DBF", DeliveryReportSupplyFields, [&](TTable &table) {
        conditionPackage.insert(PrintTables::PrintedInt(table, "ID"), PrintTables::PrintedInt(table, "PACKAGE_ID"));
    });
    QHash<int, TReportPackage> packages;
    ReadDeliveryReportTable(FRetailPath, "rtProdPack.DBF", DeliveryReportPackageFields, [&](TTable &table) {
        packages.insert(PrintTables::PrintedInt(table, "ID"),
                        {PrintTables::PrintedText(table, "NAME"), PrintTables::PrintedInt(table, "ITEMS_QTY")});
    });
    QHash<int, TReportOrder> orders;
    ReadDeliveryReportTable(FSetup.StockPath, OrderTables::OrdersTableName, DeliveryReportOrderFields, [&](TTable &table) {
        orders.insert(PrintTables::PrintedInt(table, "ID"),
                      {table.FieldByName(QStringLiteral("ORDERDATE")).AsDate(), PrintTables::PrintedText(table, "ORDERNR"),
                       PrintTables::PrintedText(table, "REFERENCE"), PrintTables::PrintedInt(table, "CHANGEBY"),
                       PrintTables::PrintedInt(table, "STATE")});
    });
    QHash<int, std::vector<TReportOrderLine>> orderLines;
    // Only the missing report lists what was ordered and never came, so the normal report skips
    // this table.
    if (FMissing)
        ReadDeliveryReportTable(FSetup.StockPath, OrderTables::LinesTableName, DeliveryReportOrderLineFields, [&](TTable &table) {
            orderLines[PrintTables::PrintedInt(table, "ORDERID")].push_back(
                {PrintTables::PrintedInt(table, "PLU"), PrintTables::PrintedInt(table, "QTY"), PrintTables::PrintedInt(table, "ITEMSQTY"),
                 PrintTables::PrintedInt(table, "DELIVERED"), PrintTables::PrintedInt(table, "DELIVERYID")});
        });
    TUnitsList units;
    units.LoadFromFolder(FSetup.DataPath);

    std::vector<std::unique_ptr<TDeliveryReportLine>> made;
    // Makes a row with the columns that both kinds of line share: delivery, product and order. The
    // caller adds package and quantities.
    const auto newLine = [&](const TDeliveryInfo &delivery, int plu, int orderID) {
        auto line = std::make_unique<TDeliveryReportLine>();
        QVariantList &v = line->Values;
        // Each column gets an empty value first, because the assignments below go by index and
        // need the list at full length. Columns that nobody sets later stay empty.
        for (int i = 0; i < TDeliveryReportLine::drColumnCount; ++i)
            v.append(QVariant());
        v[TDeliveryReportLine::drDeliveryID] = delivery.ID;
        v[TDeliveryReportLine::drDocNumber] = delivery.Nr;
        v[TDeliveryReportLine::drDeliveryDate] = delivery.DeliveryDate.isValid() ? QVariant(delivery.DeliveryDate) : QVariant();
        v[TDeliveryReportLine::drSupplier] = delivery.SupplierName;
        v[TDeliveryReportLine::drReference] = delivery.Reference;
        v[TDeliveryReportLine::drPLU] = plu;
        // A product that can not be found leaves article, name and classification empty; the row
        // still shows its PLU.
        if (TProductInfo *product = FSetup.ProductInfo ? FSetup.ProductInfo(plu) : nullptr) {
            v[TDeliveryReportLine::drArticle] = product->Article;
            v[TDeliveryReportLine::drProduct] = product->LongName;
            // The four names are written from drBrand onwards, so the columns for brand,
            // department, category and variety must stay next to each other in the enum and in
            // this order.
            const std::array<QString, 4> names = ClassificationNames(FSetup, *product);
            for (int i = 0; i < 4; ++i)
                v[TDeliveryReportLine::drBrand + i] = names[std::size_t(i)];
        }
        // Order ID 0 means the line has no order, and an ID without a record is treated the same:
        // the order columns stay empty.
        if (const auto order = orders.constFind(orderID); orderID != 0 && order != orders.cend()) {
            v[TDeliveryReportLine::drOrderDate] = order->Date.isValid() ? QVariant(order->Date) : QVariant();
            v[TDeliveryReportLine::drOrderNumber] = order->Nr;
            v[TDeliveryReportLine::drOrderReference] = order->Reference;
            v[TDeliveryReportLine::drOrderOwner] = DocumentUserName(FSetup, order->ChangeBy);
        }
        return line;
    };
    // Without a package the product's sale unit names it, else "STUKS".
    const auto unitName = [&](int plu) {
        TProductInfo *product = FSetup.ProductInfo ? FSetup.ProductInfo(plu) : nullptr;
        return units.UnitName(product ? product->UnitsID : 0);
    };

    // Each closed order's undelivered lines are added once, whatever the order of the delivery lines.
    QSet<int> ordersAdded;
    ReadDeliveryReportTable(FSetup.StockPath, DeliveryTables::LinesTableName, DeliveryReportLineFields, [&](TTable &table) {
        // The table holds the lines of all deliveries; those of deliveries that were not picked
        // are passed over here.
        const TDeliveryInfo *delivery = FDelivIndex.value(PrintTables::PrintedInt(table, "DELIVERYID"), nullptr);
        if (!delivery)
            return;
        const int plu = PrintTables::PrintedInt(table, "PLU");
        const int orderID = PrintTables::PrintedInt(table, "ORDERID");
        const int packagesIn = PrintTables::PrintedInt(table, "RECEIVED");
        const int itemsIn = PrintTables::PrintedInt(table, "ITEMSQTY");
        const int accepted = PrintTables::PrintedInt(table, "QTY");
        const int damaged = PrintTables::PrintedInt(table, "DAMAGED");
        const int returned = PrintTables::PrintedInt(table, "TORETURN");
        // Return lines hold their units negated in QTY beside a positive TORETURN: a sum could
        // cancel them out, so any one of the three makes the line count.
        bool shown = accepted != 0 || damaged != 0 || returned != 0;
        // The missing report keeps only lines where something went wrong. With 10 delivered, 10
        // accepted and nothing damaged or returned the line drops out; with 8 accepted it stays.
        if (FMissing)
            shown = shown && (damaged != 0 || returned != 0 || itemsIn != accepted);
        // A line that is not shown must not return here, because its order may still have
        // undelivered lines to add below.
        if (shown) {
            auto line = newLine(*delivery, plu, orderID);
            QVariantList &v = line->Values;
            const auto package = packages.constFind(PrintTables::PrintedInt(table, "PACKAGEID"));
            // Package ID 0 counts as no package even if a record with that ID exists. The iterator
            // may be read only when this is true.
            const bool hasPackage = PrintTables::PrintedInt(table, "PACKAGEID") != 0 && package != packages.cend();
            v[TDeliveryReportLine::drPackage] = hasPackage ? package->Name : unitName(plu);
            const int perPack = hasPackage ? package->Items : 0;
            // Without a usable package size RECEIVED is taken as a number of items and the
            // packages column stays empty. Otherwise it counts packages: 3 received at 12 per
            // package show as 3 packages and 36 items. With 0 received the packages column shows 0
            // and the items column stays empty.
            if (perPack < 1) {
                v[TDeliveryReportLine::drDeliveredItems] = NonZero(packagesIn);
            } else {
                v[TDeliveryReportLine::drDeliveredPackages] = packagesIn;
                v[TDeliveryReportLine::drDeliveredItems] = NonZero(packagesIn * perPack);
            }
            v[TDeliveryReportLine::drAccepted] = accepted;
            // A reason is shown only beside a quantity, so a text stored with a damaged count of 0
            // does not appear. Returns below work the same way.
            if (damaged != 0) {
                v[TDeliveryReportLine::drDamaged] = damaged;
                v[TDeliveryReportLine::drDamagedReason] = PrintTables::PrintedText(table, "DMGE_REASN");
            }
            if (returned != 0) {
                v[TDeliveryReportLine::drReturned] = returned;
                v[TDeliveryReportLine::drReturnReason] = PrintTables::PrintedText(table, "RTRN_REASN");
            }
            made.push_back(std::move(line));
        }
        if (!FMissing || orderID == 0 || ordersAdded.contains(orderID))
            return;
        // Marked before the state is checked, so an order that is unknown or not closed is not
        // looked up again for its other delivery lines. The undelivered lines go under the
        // delivery whose line named this order first in reading order.
        ordersAdded.insert(orderID);
        const auto order = orders.constFind(orderID);
        if (order == orders.cend() || order->State != 2)
            return;
        for (const TReportOrderLine &ordered : orderLines.value(orderID)) {
            // Any value other than 0 in DELIVERED takes the line out, whatever the amount.
            if (ordered.Delivered != 0)
                continue;
            auto line = newLine(*delivery, ordered.PLU, orderID);
            QVariantList &v = line->Values;
            // A condition that is not found gives package 0, so the line falls back to the
            // product's unit name.
            const auto package = packages.constFind(conditionPackage.value(ordered.Condition));
            const bool hasPackage = conditionPackage.value(ordered.Condition) != 0 && package != packages.cend();
            v[TDeliveryReportLine::drPackage] = hasPackage ? package->Name : unitName(ordered.PLU);
            // The zeros are written on purpose as values, so these rows show 0 delivered beside
            // the ordered numbers. Only these rows fill the two ordered columns, and their
            // accepted column stays empty.
            v[TDeliveryReportLine::drDeliveredPackages] = 0;
            v[TDeliveryReportLine::drDeliveredItems] = 0;
            v[TDeliveryReportLine::drOrderedPackages] = ordered.Packages;
            v[TDeliveryReportLine::drOrderedQty] = ordered.Items;
            made.push_back(std::move(line));
        }
    });
    // Puts the rows in order of delivery ID. The sort is stable, so within one delivery they keep
    // the order in which they were made, with an order's undelivered lines after the delivery line
    // that brought them in.
    std::stable_sort(made.begin(), made.end(), [](const auto &a, const auto &b) {
        return a->Values[TDeliveryReportLine::drDeliveryID].toInt() < b->Values[TDeliveryReportLine::drDeliveryID].toInt();
    });
    FLines.BeginUpdate();
    FLines.Clear();
    for (auto &line : made) {
        // The ID is taken from the count before the line is added, so the rows are numbered 1, 2,
        // 3 in display order.
        line->SetID(FLines.Count() + 1);
        FLines.Add(std::move(line));
    }
    FLines.EndUpdate();
    return FLines.Count() > 0;
}

// Returns false when there is nothing to show; the grid then has no model and FSource is empty.
bool TDeliveryReportForm::CreateReport(QDate fromDate, QDate toDate)
{
    // The grid and the old source are released before loading, because LoadDeliveryList empties
    // the FLines they read from.
    Grid()->SetSourceModel(nullptr);
    FSource.reset();
    if (!LoadDeliveryList(fromDate, toDate) || !LoadData())
        return false;
    // The source refers to FLines and does not own it, so both must live as long as the grid shows
    // them.
    FSource = std::make_unique<TqDataSource>(&FLines);
    using L = TDeliveryReportLine;
    // Each entry names its value by column index, so columns can be moved here without touching
    // LoadData. The drBrand group must still stay together in the enum.
    ShowSource(*FSource,
               {
                   {L::drDeliveryID, "Delivery ID", TqColumnKind::Integer, 60},
                   {L::drDocNumber, "Doc. number", TqColumnKind::Text, 90},
                   {L::drDeliveryDate, "Delivery date", TqColumnKind::Date, 90},
                   {L::drSupplier, "Supplier", TqColumnKind::Text, 140},
                   {L::drPLU, "PLU", TqColumnKind::Integer, 60},
                   {L::drArticle, "Article", TqColumnKind::Text, 80},
                   {L::drProduct, "Product", TqColumnKind::Text, 160},
                   {L::drBrand, "Brand", TqColumnKind::Text, 90},
                   {L::drDepartment, "Department", TqColumnKind::Text, 90},
                   {L::drCategory, "Category", TqColumnKind::Text, 90},
                   {L::drVareity, "Vareity", TqColumnKind::Text, 90},
                   {L::drPackage, "Package", TqColumnKind::Text, 80},
                   {L::drDeliveredPackages, "Delivered packages", TqColumnKind::Integer, 70},
                   {L::drDeliveredItems, "Delivered Items", TqColumnKind::Integer, 70},
                   {L::drAccepted, "Accepted", TqColumnKind::Integer, 60},
                   {L::drDamaged, "Damaged", TqColumnKind::Integer, 60},
                   {L::drReturned, "Returned", TqColumnKind::Integer, 60},
                   {L::drReference, "Reference", TqColumnKind::Text, 120},
                   {L::drOrderDate, "Order date", TqColumnKind::Date, 90},
                   {L::drOrderNumber, "Order number", TqColumnKind::Text, 90},
                   {L::drOrderReference, "Order reference", TqColumnKind::Text, 120},
                   {L::drOrderOwner, "Order owner", TqColumnKind::Text, 100},
                   {L::drOrderedPackages, "Ordered packages", TqColumnKind::Integer, 70},
                   {L::drOrderedQty, "Ordered Qty", TqColumnKind::Integer, 70},
                   {L::drReturnReason, "Return reason", TqColumnKind::Text, 140},
                   {L::drDamagedReason, "Damaged reason", TqColumnKind::Text, 140},
               },
               QStringLiteral("TDeliveryReportForm"));
    return true;
}

void CreateDeliveryReport(bool missing, QDate fromDate, QDate toDate, QWidget *parent)
{
    const TDravikData *data = DravikData();
    // The form lives only until this function returns, and the callback refers to it and to the
    // two dates. Without program data the retail path is empty.
    TDeliveryReportForm form(missing, ProgramStockReportSetup(), data ? data->RetailPath : QString(), parent);
    ShowStockReport(form, [&] { return form.CreateReport(fromDate, toDate); });
}
