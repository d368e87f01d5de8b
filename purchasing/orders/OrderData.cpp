/*
 * Defines the columns of the order tables, gathers the running program's paths, IDs and lookups
 * for orders, and opens what an order works on. ProgramOrderSetup packs these into a TOrderSetup;
 * TOrderData takes it, opens the product, supply and order tables, loads the suppliers and key
 * generators, and creates the TOrder last. The same field lists serve both creating and opening
 * the order tables. For a new supply condition, CreateDeliveryConditions takes an ID, writes the
 * record and hands the condition to the order line.
 */
#include "purchasing/orders/OrderData.h"
#include "purchasing/suppliers/SupplierTable.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/MoneyHelpers.h"
#include "core/PosList.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/ValidityEx.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductPackages.h"
#include "products/ProductsList.h"
#include "products/VendorMapper.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderItem.h"
#include "purchasing/orders/OrderTables.h"

#include <QMessageBox>
#include <algorithm>

using namespace OrderTables;

namespace {

class TMessageBoxOrderUser final : public IOrderUser {
public:
    void Inform(const QString &text) override { MessageBoxes::ShowInformation(text, MessageBoxes::OkButton); }
    void Warn(const QString &text) override
    {
        // The lambda captures text by reference, so it may only be called while Warn is running.
        MessageBoxes::Ask(MessageBoxes::bkWarning, text, MessageBoxes::OkButton,
                          [&text] { return int(QMessageBox::warning(nullptr, QString(), text)); });
    }
    void Error(const QString &text) override { MessageBoxes::ShowError(text, MessageBoxes::CancelButton); }
};

// Drops every message, for work that must not stop at a message box.
class TSilentOrderUser final : public IOrderUser {
public:
    void Inform(const QString &) override {}
    void Warn(const QString &) override {}
    void Error(const QString &) override {}
};

} // namespace

const std::vector<TOrderFieldDef> &OrderTables::HeaderFields()
{
    // Built once, at the first call, and constant afterwards, so references to the list stay
    // valid; the table list in the TOrderData constructor relies on that.
    static const std::vector<TOrderFieldDef> fields = {
        {"ID", ftInteger}, {"ORDERNR", ftString, 10}, {"REFERENCE", ftString, 32}, {"ORDERDATE", ftDate},
        {"ORDERTIME", ftString, 8}, {"CREATEDATE", ftDate}, {"CREATETIME", ftString, 8}, {"CREATEBY", ftInteger},
        {"CHANGEDATE", ftDate}, {"CHANGETIME", ftString, 8}, {"CHANGEBY", ftInteger}, {"SUPPLIERID", ftInteger},
        {"STATE", ftInteger}, {"QTY", ftInteger}, {"AMOUNT", ftFloat}, {"BACKORDER", ftBoolean},
        {"DELIV_DATE", ftDate}, {"VATEXCLUDE", ftBoolean}, {"WAREHOUSE", ftInteger}, {"POSID", ftInteger},
        {"CATEGORYID", ftInteger}, {"ADVISE", ftMemo}, {"NOTES", ftMemo, 0, true}, {"GUID", ftString, 38},
    };
    return fields;
}

const std::vector<TOrderFieldDef> &OrderTables::LineFields()
{
    // PACKPRICE, DISCOUNT, VAT and the OPNBKPR columns are currency, while AMOUNT and the OPNBKAM
    // columns are floats. This list also shapes rtOrderList.DBF, so a column added here is created
    // in both tables.
    static const std::vector<TOrderFieldDef> fields = {
        {"ID", ftInteger}, {"ORDERID", ftInteger}, {"PLU", ftInteger}, {"VENDORID", ftInteger},
        {"DELIVERYID", ftInteger}, {"PACKAGEID", ftInteger}, {"QTY", ftInteger}, {"ITEMSQTY", ftInteger},
        {"PACKPRICE", ftCurrency}, {"DISCOUNT", ftCurrency}, {"VAT", ftCurrency}, {"AMOUNT", ftFloat},
        {"OPNBKPR1", ftCurrency}, {"OPNBKPR2", ftCurrency}, {"OPNBKAM1", ftFloat}, {"OPNBKAM2", ftFloat},
        {"SRCHISTORY", ftInteger}, {"SRCMENU", ftInteger}, {"SRCMANUAL", ftInteger}, {"SRCCATGRY", ftInteger},
        {"GUID", ftString, 38}, {"ORDGUID", ftString, 38}, {"REMARK", ftString, 60}, {"DELIVERED", ftInteger},
    };
    return fields;
}

const std::vector<TOrderFieldDef> &OrderTables::SupplierFields()
{
    // ORDERNR, REFERENCE, BACKORDER, DELIV_DATE, VATEXCLUDE and CATEGORYID repeat columns of the
    // order header with the same types and widths; change them in both lists so that a value fits
    // either table.
    static const std::vector<TOrderFieldDef> fields = {
        {"ID", ftInteger}, {"ORDERID", ftInteger}, {"VENDORID", ftInteger}, {"DOORDER", ftBoolean},
        {"ORDERNR", ftString, 10}, {"REFERENCE", ftString, 32}, {"BACKORDER", ftBoolean}, {"DELIV_DATE", ftDate},
        {"VATEXCLUDE", ftBoolean}, {"CATEGORYID", ftInteger}, {"ORDGUID", ftString, 38},
    };
    return fields;
}

void CreateOrderTables(const QString &stockFolder)
{
    // The index fields given here must stay the ones the TOrderData constructor opens with: ID for
    // the orders, ORDERID for the lines and suppliers.
    StockTables::CreateTable(stockFolder, QString::fromLatin1(OrdersTableName), HeaderFields(), {"ID"});
    StockTables::CreateTable(stockFolder, QString::fromLatin1(LinesTableName), LineFields(), {"ORDERID"});
    StockTables::CreateTable(stockFolder, QString::fromLatin1(SuppliersTableName), SupplierFields(), {"ORDERID"});
    StockTables::CreateTable(stockFolder, QStringLiteral("rtOrderList.DBF"), LineFields(), {"ORDERID"});
}

TOrderSetup ProgramOrderSetup()
{
    TOrderSetup setup;
    TDravikData *data = DravikData();
    // Without a data module the setup goes back with its default values, and none of the callbacks
    // below is assigned.
    if (!data)
        return setup;
    setup.DataPath = data->DataPath;
    setup.RetailPath = data->RetailPath;
    setup.StockPath = data->StockPath;
    setup.StationID = data->StationID;
    setup.BusinessUnit = data->Station() ? data->Station()->BusinessID : 0;
    setup.UserID = data->CurrentUserID;
    setup.Warehouse = data->Warehouse;
    setup.OrderPrefix = data->OrderPrefix;
    // The callbacks copy the station and the business unit, so they can outlive this function but
    // keep the values of this moment; a later change of StationID reaches only a newly made setup.
    const int station = setup.StationID;
    setup.SupplierValid = [station](int supplierID) {
        TSupplierValidity &validity = Validities().SupplierValidity();
        if (validity.Ignore())
            return true;
        // GetValid is given only the station, so the supplier has to be selected on the validity
        // object right before each call.
        validity.SetCurrentRecordId(supplierID);
        return validity.GetValid(station);
    };
    const int unit = setup.BusinessUnit;
    setup.MapVendor = [unit](int supplierID) { return VendorMapper()->FindMappedVendorID(unit, supplierID); };
    setup.VatRate = [](int vatID) { return GetVatPercent(vatID); };
    setup.ProductInfo = [](int plu) { return ProductsList()->SeekProduct(plu); };
    return setup;
}

IOrderUser &MessageBoxOrderUser()
{
    static TMessageBoxOrderUser user;
    return user;
}

IOrderUser &SilentOrderUser()
{
    static TSilentOrderUser user;
    return user;
}

TOrderData::TOrderData(TOrderSetup setup) : FSetup(std::move(setup))
{
    FProd = std::make_unique<TTable>();
    FStockItem = std::make_unique<TTable>();
    FItemSup = std::make_unique<TTable>();
    FOrders = std::make_unique<TTable>();
    FOrdDetl = std::make_unique<TTable>();
    FBarcode = std::make_unique<TTable>();
    FOrdSup = std::make_unique<TTable>();
    FCategory = std::make_unique<TTable>();
    // Products, stock items, barcodes and categories open read-only; rtItemSupply.DBF does not,
    // because CreateDeliveryConditions appends to it.
    Open(*FProd, FSetup.DataPath, QStringLiteral("PRODUCT.DBF"), QStringLiteral("N_PLU"), true);
    Open(*FStockItem, FSetup.RetailPath, QStringLiteral("rtStockItem.DBF"), QStringLiteral("PLU"), true);
    Open(*FItemSup, FSetup.RetailPath, QStringLiteral("rtItemSupply.DBF"), QStringLiteral("PLU"), false);
    Open(*FBarcode, FSetup.RetailPath, QStringLiteral("rtBarcode.DBF"), QStringLiteral("N_PLU"), true);
    Open(*FCategory, FSetup.RetailPath, QStringLiteral("CATEGORY.DBF"), QStringLiteral("ID"), true);
    const struct {
        TTable *Table;
        const char *Name;
        const char *Index;
        const std::vector<TOrderFieldDef> &Fields;
    } orderTables[] = {
        {FOrders.get(), OrdersTableName, "ID", HeaderFields()},
        {FOrdDetl.get(), LinesTableName, "ORDERID", LineFields()},
        {FOrdSup.get(), SuppliersTableName, "ORDERID", SupplierFields()},
    };
    for (const auto &entry : orderTables) {
        StockTables::OpenTable<EOrderError>(*entry.Table, FSetup.StockPath, QString::fromLatin1(entry.Name),
                                            QString::fromLatin1(entry.Index), false,
                                            QStringLiteral("open the order tables"), &entry.Fields);
    }
    // An orders table may lack the NOTES column, so its presence is looked up once and remembered.
    FHasNotes = FOrders->FindField(QStringLiteral("NOTES")) != nullptr;
    FSuppliers = std::make_unique<TSupplierList>();
    FSuppliers->LoadFromFolder(FSetup.StockPath);
    // A key generator failure is rethrown as EOrderError, so callers handle it like a table that
    // fails to open, with Gen_ID.DBF named in the message.
    try {
        FKeyGen = std::make_unique<TKeyGen>(FSetup.DataPath);
        FDetailKeyGen = std::make_unique<TKeyGen>(FSetup.DataPath);
    } catch (const Exception &error) {
        throw EOrderError(Failure(QStringLiteral("open the order tables"), QStringLiteral("Gen_ID.DBF"), error.Message()));
    }
    // Made last because it receives this object, whose tables, suppliers and generators are in
    // place by now. If an earlier step throws, the destructor does not run and the smart pointers
    // release what was made so far.
    FOrder = std::make_unique<TOrder>(*this);
}

TOrderData::~TOrderData()
{
    // The order refers to this object, so it goes first, while the tables and lists are still
    // there.
    FOrder.reset();
}

void TOrderData::Open(TTable &table, const QString &folder, const QString &name, const QString &index, bool readOnly)
{
    StockTables::OpenTable<EOrderError>(table, folder, name, index, readOnly, QStringLiteral("open the order tables"));
}

const TPackageList &TOrderData::Packages()
{
    // A look costs a system call, and an order looks up the package of every supply condition.
    if (!FPackagesLooked) {
        // The flag is set only after the list has arrived, so an exception here lets the next call
        // try again.
        FPackages = SharedPackageList(FSetup.RetailPath);
        FPackagesLooked = true;
    }
    return *FPackages;
}

void TOrderData::CreateDeliveryConditions(TedOrderItem &line, std::unique_ptr<TOrderDeliveryItem> condition)
{
    // PackageID 0, or an ID the list does not know, counts as loose units: the translated UNITS
    // name and a quantity of 1.
    const TPackage *package = condition->PackageID != 0 ? Packages().GetPack(condition->PackageID) : nullptr;
    condition->PackageName = package ? package->Name : Translate(QStringLiteral("UNITS"));
    // Keeps the quantity at 1 or more: an ItemsQty of 0 becomes 1, while 24 stays 24.
    condition->PackQty = package ? std::max(1, package->ItemsQty) : 1;
    condition->NotReOrdable = package && package->NotOrderable;
    // An ID of 0 means none was available, and the key request is cancelled before throwing. Any
    // other ID is accepted before the record is written, and a failed write below does not cancel
    // it.
    const int id = FKeyGen->GetNewID(KG_SUPPLY_ITEM);
    if (id == 0) {
        FKeyGen->CancelKey();
        throw EOrderError(Failure(QStringLiteral("add the supply condition"), QStringLiteral("Gen_ID.DBF"),
                                  Translate(QStringLiteral("no new ID"))));
    }
    FKeyGen->AcceptKey();
    condition->DeliveryID = id;
    try {
        TTable &supply = *FItemSup;
        TSupplyRecord record;
        record.PLU = line.PLU;
        record.CompanyID = line.GetSupplierID();
        record.PackageID = condition->PackageID;
        record.Qty = condition->PackQty;
        supply.Append();
        SupplierTable::WriteSupplyCondition(supply, id, record);
        supply.Post();
    } catch (const std::exception &error) {
        // Once Append has put the table into an editing state, the unfinished record must be
        // dropped, or it would still be pending at the next use of this table.
        if (FItemSup->State() != dsBrowse)
            FItemSup->Cancel();
        throw EOrderError(Failure(QStringLiteral("add the supply condition"), QStringLiteral("rtItemSupply.DBF"),
                                  QString::fromUtf8(error.what())));
    }
    // Reached only after the record was posted, so a failed write never leaves the line with the
    // new condition. The vendor fields are filled before the move, which leaves the pointer empty.
    condition->VendorID = line.GetSupplierID();
    condition->VendorName = FSuppliers->SupplierName(condition->VendorID);
    line.SetCondition(std::move(condition));
}
