#pragma once
#include "foundation/Money.h"
#include "purchasing/StockTables.h"

#include <QString>
#include <array>
#include <vector>

class TKeyGen;
class TPackageList;
class TTable;

// One supplier's conditions for one product, carried between the delivery dialog and the
// conditions dialog; the caller owns it and what it points to.
struct TSupplyRecord {
    int PLU = 0;
    int CompanyID = 0;      // 0: the user chooses the supplier
    int PackageID = 0;      // 0: the sale unit
    int Qty = 0;            // sale units in the chosen package
    Money Price, Discount, NetPrice;   // local currency; the discount in percent
    bool Preferred = false;
    QString UnitName;
    int UnitID = 0;
    TPackageList *PackList = nullptr;   // none: no package can be added
};

// The supplier table Vendors.DB of the stock folder and its mapping table VendorMapping.db. The
// shared supplier list reads Vendors.DB by position (products/ProductBase.h, TSupplierField); the
// dialog and the page reach it by name, so a table made here has both at the same place.
namespace SupplierTable {

inline const QString VendorsTable = QStringLiteral("Vendors.DB");
inline const QString MappingTable = QStringLiteral("VendorMapping.db");

// Every field in the order of the positions the supplier list reads.
const std::vector<StockTables::TStockFieldDef> &SupplierFields();
const std::vector<StockTables::TStockFieldDef> &MappingFields();
// The conditions a table may lack; their edits are then disabled.
inline constexpr std::array<const char *, 5> OptionalFields = {"FreeDelivery", "StandartDiscount", "InvoiceDiscount",
                                                               "PaymentDiscount", "CreditLimit"};

// Empty tables: Vendors.DB keyed on ID with the index "Vendor Name"; VendorMapping.db keyed on
// VENDORID and BU_ID.
void CreateSupplierTable(const QString &stockFolder);
void CreateMappingTable(const QString &stockFolder);

// How and when orders go out, kept in the signed 16-bit field OrdersBy.
enum TOrderChannel { ocMail = 0, ocFax = 1, ocEMail = 2 };
struct TOrderScheme {
    TOrderChannel Channel = ocMail;
    // Monday first.
    std::array<bool, 7> OddWeek{};
    std::array<bool, 7> EvenWeek{};
    bool operator==(const TOrderScheme &) const = default;
};
// The stored value: negative when even-week Sunday is set.
qint16 EncodeOrdersBy(const TOrderScheme &scheme);
// A channel of 3 reads as mail.
TOrderScheme DecodeOrdersBy(int stored);

// The number a new supplier gets: the highest stored number plus 1 (1 in an empty table), erased
// suppliers counted too.
int NextSupplierID(TTable &suppliers);

// The net price at a discount in percent, rounded half away from zero to cents.
Money DiscountedPrice(Money price, Money discountPercent);

// Gives every product-supplier row of the supplier in rtItemSupply.DBF of `retailFolder` the
// discount and its net price. Raises an Exception "Can not update the supplier's conditions.
// Reason: ..." when the table does not open or a row cannot be written; every row is locked
// before the first is written, so a row held elsewhere changes nothing.
void CarryStandardDiscount(const QString &retailFolder, int supplierID, Money discountPercent);

// The cash payment methods of PAYMENTS.DBF in `dataFolder`, the currencies a supplier is paid in;
// none when the table can not be read.
struct TCurrency {
    int ID = 0;
    QString Abbrev;
    Money BuyRate;
};
std::vector<TCurrency> CashCurrencies(const QString &dataFolder);

// Appends the record as a new row of rtItemSupply.DBF in `retailFolder` under a new ID, not
// preferred, every field the product model reads by position written; gives the ID. Raises an
// Exception "Can not store the delivery conditions. Reason: rtItemSupply.DBF: ..." when the table
// does not open, lacks a field or has one of another kind, or the row can not be written; then
// nothing is written.
int AppendSupplyCondition(const QString &retailFolder, TKeyGen &keyGen, const TSupplyRecord &record);
// Writes the record into the supply table's row being appended, under `id`.
void WriteSupplyCondition(TTable &supply, int id, const TSupplyRecord &record);

} // namespace SupplierTable
