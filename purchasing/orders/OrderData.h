#pragma once
#include "foundation/Money.h"
#include "platform/os/Exception.h"

#include <QString>
#include <functional>
#include <memory>
#include <utility>

class TKeyGen;
class TOrder;
class TOrderDeliveryItem;
class TPackageList;
class TProductInfo;
class TSupplierList;
class TTable;
class TedOrderItem;

// An order operation that could not be done: "Can not <operation>. Reason: <table>: <cause>".
class EOrderError : public Exception {
public:
    using Exception::Exception;
};

// Where the orders and what they read live, and who and where this program is. The program
// takes it from the data module; tests and batch runs fill it themselves.
struct TOrderSetup {
    QString DataPath;    // PRODUCT.DBF and the counters Gen_ID.DBF
    QString RetailPath;  // the stock items, supply conditions, packages, barcodes and categories
    QString StockPath;   // the order tables and Vendors.DB
    int StationID = 0;
    int BusinessUnit = 0;
    int UserID = 0;
    int Warehouse = 0;
    QString OrderPrefix;
    // Whether a supplier may be ordered from at this station; empty: every supplier.
    std::function<bool(int supplierID)> SupplierValid;
    // A supplier's number in this station's business unit; empty: the number itself.
    std::function<int(int supplierID)> MapVendor;
    // The VAT rate of a VAT code as a fraction (0.21); empty: 0.
    std::function<Money(int vatID)> VatRate;
    // The product in the shared product list; empty: none.
    std::function<TProductInfo *(int plu)> ProductInfo;
};

// The setup of the running program: its data module's folders, station, user, order prefix and
// warehouse, its supplier validity, vendor mapping, VAT rates and product list.
TOrderSetup ProgramOrderSetup();

// What an order asks or tells its user. The program shows message boxes; batch runs and tests
// answer themselves.
class IOrderUser {
public:
    virtual ~IOrderUser() = default;
    virtual void Inform(const QString &text) = 0;
    virtual void Warn(const QString &text) = 0;
    virtual void Error(const QString &text) = 0;
};

// The message boxes of the program.
IOrderUser &MessageBoxOrderUser();
// Tells nobody anything: for loading and for batch work.
IOrderUser &SilentOrderUser();

// The order tables and what an order reads, with their own handles, and the one order they serve.
// Every user of an order makes its own.
class TOrderData {
public:
    // Opens every table; a table that can not be opened or whose fields do not fit raises
    // EOrderError "Can not open the order tables. Reason: <table>: ...".
    explicit TOrderData(TOrderSetup setup);
    ~TOrderData();
    TOrderData(const TOrderData &) = delete;
    TOrderData &operator=(const TOrderData &) = delete;

    const TOrderSetup &Setup() const { return FSetup; }
    TOrder &Order() { return *FOrder; }

    TTable &ProdTable() { return *FProd; }
    TTable &StockItemTable() { return *FStockItem; }
    TTable &ItemSupTable() { return *FItemSup; }
    TTable &OrdersTable() { return *FOrders; }
    TTable &OrdDetlTable() { return *FOrdDetl; }
    TTable &OrdSupTable() { return *FOrdSup; }
    TTable &BarcodeTable() { return *FBarcode; }
    TTable &CategoryTable() { return *FCategory; }
    TSupplierList &Suppliers() { return *FSuppliers; }
    // Every package, shared with the other orders; read again when the package table changed
    // since the last look, which is taken once per order (LookAtPackagesAgain).
    const TPackageList &Packages();
    // A new order or the advice begins: the next Packages looks at the package table again.
    void LookAtPackagesAgain() { FPackagesLooked = false; }
    TKeyGen &KeyGenerator() { return *FKeyGen; }
    TKeyGen &DetailKeyGen() { return *FDetailKeyGen; }
    bool HasNotesField() const { return FHasNotes; }
    // True the first time only: the user hears once that the order numbers are made to fit.
    bool FirstFittedNumber() { return !std::exchange(FFittedNumberTold, true); }

    // Adds a supply condition for the line's product and supplier in the condition's package and
    // makes it the line's condition (for an imported package the product has no condition for).
    void CreateDeliveryConditions(TedOrderItem &line, std::unique_ptr<TOrderDeliveryItem> condition);

private:
    void Open(TTable &table, const QString &folder, const QString &name, const QString &index, bool readOnly);

    TOrderSetup FSetup;
    std::unique_ptr<TTable> FProd, FStockItem, FItemSup, FOrders, FOrdDetl, FBarcode, FOrdSup, FCategory;
    std::unique_ptr<TSupplierList> FSuppliers;
    std::shared_ptr<const TPackageList> FPackages;
    bool FPackagesLooked = false;
    std::unique_ptr<TKeyGen> FKeyGen, FDetailKeyGen;
    bool FHasNotes = false;
    bool FFittedNumberTold = false;
    std::unique_ptr<TOrder> FOrder;
};

// Makes the four empty order tables in the stock folder with their indexes. The program expects
// them in the installation; the demo and the tests make them.
void CreateOrderTables(const QString &stockFolder);
