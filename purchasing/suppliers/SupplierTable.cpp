/*
 * Defines and creates the supplier and mapping tables, packs the order days into one stored
 * number, picks the next supplier number, and writes supplier conditions into rtItemSupply.DBF.
 * CarryStandardDiscount runs each row's own price through DiscountedPrice to get its net price.
 * AppendSupplyCondition draws its number from a TKeyGen and cancels it when the row is not stored.
 * These two wrap a failure in an Exception naming the table, while CashCurrencies answers one with
 * an empty list.
 */
#include "purchasing/suppliers/SupplierTable.h"

#include "platform/os/Exception.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "foundation/KeyGen.h"
#include "products/ProductSideTables.h"

namespace SupplierTable {

using StockTables::TStockFieldDef;

// The list is built at the first call and then shared by reference. CreateSupplierTable adds the
// fields in this order, so inserting or moving an entry shifts the positions in a new table. The
// third value is the size, and the fourth marks a field that a table may lack.
const std::vector<TStockFieldDef> &SupplierFields()
{
    static const std::vector<TStockFieldDef> fields = {
        {"ID", ftInteger},
        {"Vendor Name", ftString, 32},
        {"Contact", ftString, 32},
        {"VAT Number", ftString, 20},
        {"Street", ftString, 50},
        {"City", ftString, 30},
        {"Country", ftString, 30},
        {"Zip/Postal Code", ftString, 10},
        {"Phone", ftString, 25},
        {"GSM", ftString, 25},
        {"Fax", ftString, 25},
        {"E-Mail", ftString, 50},
        {"OrdersBy", ftSmallint},
        {"Info", ftMemo},
        {"InUse", ftBoolean},
        {"Delivery Time", ftInteger},
        {"RegNumber", ftString, 16},
        {"DeliveryConditions", ftMemo},
        {"Promotions", ftMemo},
        {"Currency", ftInteger},
        {"FreeDelivery", ftFloat, 0, true},
        {"StandartDiscount", ftCurrency, 0, true},
        {"InvoiceDiscount", ftFloat, 0, true},
        {"PaymentDiscount", ftFloat, 0, true},
        {"CreditLimit", ftFloat, 0, true},
        {"Deleted", ftBoolean},
        {"International", ftBoolean},
        {"OrderAccount", ftInteger},
        {"OrderDiscount", ftInteger},
        {"DeliveryAccount", ftInteger},
        {"DeliveryDiscount", ftInteger},
        {"InvoiceAccount", ftInteger},
        {"InvDiscAccount", ftInteger},
        {"InvVatAccount", ftInteger},
        {"OverheadAccount", ftInteger},
        {"RoundPrice", ftBoolean},
        {"CustomerNr", ftString, 20},
        {"Preferred", ftBoolean},
        {"Plugin", ftString, 64},
    };
    return fields;
}

const std::vector<TStockFieldDef> &MappingFields()
{
    static const std::vector<TStockFieldDef> fields = {{"VENDORID", ftInteger}, {"BU_ID", ftInteger}, {"MAPPEDID", ftInteger}};
    return fields;
}

namespace {

// The secondary index is named after the field it covers, so one argument serves as both; when it
// is left out, the table gets the primary key alone.
void CreateKeyedTable(const QString &folder, const QString &name, const std::vector<TStockFieldDef> &fields,
                      const QString &key, const QString &secondary = QString())
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    for (const TStockFieldDef &def : fields)
        table.FieldDefs().Add(QString::fromLatin1(def.Name), def.Type, def.Size);
    table.IndexDefs().Add(QString(), key, ixPrimary);
    if (!secondary.isEmpty())
        table.IndexDefs().Add(secondary, secondary);
    table.CreateTable();
}

} // namespace

void CreateSupplierTable(const QString &stockFolder)
{
    CreateKeyedTable(stockFolder, VendorsTable, SupplierFields(), QStringLiteral("ID"), QStringLiteral("Vendor Name"));
}

void CreateMappingTable(const QString &stockFolder)
{
    // Paradox keeps a secondary index only beside a key: one mapping per supplier and business unit.
    CreateKeyedTable(stockFolder, MappingTable, MappingFields(), QStringLiteral("VENDORID;BU_ID"));
}

// Bits 0 and 1 hold the channel, bits 2 to 8 the odd-week days and bits 9 to 15 the even-week
// days, Monday lowest. Fax with odd Monday and even Sunday gives 1 + 4 + 32768 = 32773, which is
// stored as -32763.
qint16 EncodeOrdersBy(const TOrderScheme &scheme)
{
    quint16 bits = quint16(scheme.Channel);
    for (int day = 0; day < 7; ++day) {
        if (scheme.OddWeek[size_t(day)])
            bits |= quint16(4u << day);
        if (scheme.EvenWeek[size_t(day)])
            bits |= quint16(512u << day);
    }
    return qint16(bits);
}

TOrderScheme DecodeOrdersBy(int stored)
{
    // The cast takes the sign away again: -32763 becomes 32773, so even-week Sunday is tested like
    // the other days.
    const quint16 bits = quint16(stored);
    TOrderScheme scheme;
    const int channel = bits & 3;
    scheme.Channel = channel == 3 ? ocMail : TOrderChannel(channel);
    for (int day = 0; day < 7; ++day) {
        scheme.OddWeek[size_t(day)] = bits & (4u << day);
        scheme.EvenWeek[size_t(day)] = bits & (512u << day);
    }
    return scheme;
}

// Looks at each record instead of trusting the order: the numbers 3, 7 and 5 give 8. The scan
// moves the table's current record and does not put it back, so a caller that needs its row must
// find it again.
int NextSupplierID(TTable &suppliers)
{
    int highest = 0;
    // The filter of a page's copy must not hide erased suppliers' numbers.
    const bool filtered = suppliers.Filtered();
    suppliers.SetFiltered(false);
    for (suppliers.First(); !suppliers.Eof(); suppliers.Next())
        highest = std::max(highest, suppliers.FieldByName(QStringLiteral("ID")).AsInteger());
    suppliers.SetFiltered(filtered);
    return highest + 1;
}

// The product of two 64-bit raw values may not fit 64 bits, hence the 128-bit steps. A price of
// 10.05 at 5 % is 100500 x 950000 = 95475000000; divided by 100000000 this gives 954 cents and a
// rest of 75000000, rounded up to 955.
Money DiscountedPrice(Money price, Money discountPercent)
{
    // price (4 decimals) x (100 % - discount) in cents: divide by 100 x 10000 x 100.
    const __int128 product = __int128(price.Raw()) * (__int128(100) * Money::Scale - discountPercent.Raw());
    const __int128 divisor = __int128(100) * Money::Scale * 100;
    __int128 cents = product / divisor;
    const __int128 rest = product % divisor;
    // Division cuts toward zero and the rest keeps the product's sign, so each sign needs its own
    // test. At 50 %, 0.05 gives 2 cents and exactly half a cent, which becomes 0.03, and -0.05
    // becomes -0.03.
    if (rest * 2 >= divisor)
        ++cents;
    else if (rest * 2 <= -divisor)
        --cents;
    // One cent is 100 raw units, so 955 cents become raw 95500.
    return Money::FromRaw(std::int64_t(cents * (Money::Scale / 100)));
}

void CarryStandardDiscount(const QString &retailFolder, int supplierID, Money discountPercent)
{
    const QString name = QStringLiteral("rtItemSupply.DBF");
    try {
        TTable supply;
        supply.SetDatabaseName(retailFolder);
        supply.SetTableName(name);
        supply.Open();
        TField &vendor = supply.FieldByName(QStringLiteral("VENDOR_ID"));
        // Record numbers are gathered first because locking and writing run as separate passes
        // after the scan.
        std::vector<qint64> rows;
        for (supply.First(); !supply.Eof(); supply.Next())
            if (vendor.AsInteger() == supplierID)
                rows.push_back(supply.RecNo());
        // Declared outside both loops so that it lives until after the last Post.
        StockTables::TRowLocks locks;
        for (qint64 row : rows)
            locks.Lock(supply, row);
        for (qint64 row : rows) {
            supply.SetRecNo(row);
            supply.Edit();
            // The net price starts from PRICE and not from the old NETPRICE, so repeated discounts
            // do not add up: 20.00 at 10 % gives 18.00 each time.
            const Money price = Money::FromRaw(supply.FieldByName(QStringLiteral("PRICE")).AsCurrencyRaw());
            supply.FieldByName(QStringLiteral("DISCOUNT")).SetAsCurrencyRaw(discountPercent.Raw());
            supply.FieldByName(QStringLiteral("NETPRICE")).SetAsCurrencyRaw(DiscountedPrice(price, discountPercent).Raw());
            supply.Post();
        }
    } catch (const std::exception &error) {
        throw Exception(StockTables::Failure(QStringLiteral("update the supplier's conditions"), name,
                                             QString::fromUtf8(error.what())));
    }
}

std::vector<TCurrency> CashCurrencies(const QString &dataFolder)
{
    std::vector<TCurrency> currencies;
    try {
        TTable payments;
        payments.SetDatabaseName(dataFolder);
        payments.SetTableName(QStringLiteral("PAYMENTS.DBF"));
        payments.SetReadOnly(true);
        payments.Open();
        // The rate field may be missing; the currencies are then still listed, with a default
        // BuyRate.
        TField *rate = payments.FindField(QStringLiteral("N_BUY_VAL"));
        for (payments.First(); !payments.Eof(); payments.Next())
            if (payments.FieldByName(QStringLiteral("L_CASH")).AsBoolean())
                currencies.push_back({payments.FieldByName(QStringLiteral("ID")).AsInteger(),
                                      payments.FieldByName(QStringLiteral("C_ABBREV")).AsString().trimmed(),
                                      rate ? Money::FromDouble(rate->AsFloat()) : Money()});
    } catch (const std::exception &) {
        // Rows read before the failure are dropped, so the caller does not take a partial list for
        // the full one.
        currencies.clear();
    }
    return currencies;
}

// Fills the fields and leaves Append and Post to the caller. The IS_ positions must fit the table,
// which AppendSupplyCondition checks beforehand.
void WriteSupplyCondition(TTable &supply, int id, const TSupplyRecord &record)
{
    supply.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
    supply.Fields(IS_PLU).SetAsInteger(record.PLU);
    supply.Fields(IS_VENDOR).SetAsInteger(record.CompanyID);
    supply.Fields(IS_ARTICUL).SetAsString(QString());
    supply.Fields(IS_PACKAGE).SetAsInteger(record.PackageID);
    // A record without a quantity holds 0, which is stored as 1.
    supply.Fields(IS_PACKQTY).SetAsInteger(std::max(1, record.Qty));
    supply.Fields(IS_PRICE).SetAsCurrencyRaw(record.Price.Raw());
    supply.Fields(IS_PREFFERED).SetAsBoolean(false);
    supply.Fields(IS_NETPRICE).SetAsCurrencyRaw(record.NetPrice.Raw());
    supply.FieldByName(QStringLiteral("DISCOUNT")).SetAsCurrencyRaw(record.Discount.Raw());
    if (TField *deleted = supply.FindField(QStringLiteral("L_DELETED")))
        deleted->SetAsBoolean(false);
}

int AppendSupplyCondition(const QString &retailFolder, TKeyGen &keyGen, const TSupplyRecord &record)
{
    const QString name = QStringLiteral("rtItemSupply.DBF");
    TTable supply;
    bool keyHeld = false;
    try {
        supply.SetDatabaseName(retailFolder);
        supply.SetTableName(name);
        supply.Open();
        // Fields written by position are checked by position, and those written by name are
        // checked by name. Both checks come before a number is drawn, so a table that does not fit
        // uses up none.
        StockTables::CheckLayoutAt(supply, {{IS_PLU, ftInteger}, {IS_VENDOR, ftInteger}, {IS_ARTICUL, ftString},
                                            {IS_PACKAGE, ftInteger}, {IS_PACKQTY, ftInteger}, {IS_PRICE, ftCurrency},
                                            {IS_PREFFERED, ftBoolean}, {IS_NETPRICE, ftCurrency}});
        StockTables::CheckLayout(supply, {{"ID", ftInteger}, {"DISCOUNT", ftCurrency}, {"L_DELETED", ftBoolean, 0, true}});
        supply.Append();
        const int id = keyGen.GetNewID(KG_SUPPLY_ITEM);
        // Set before the test for 0, so the catch block calls CancelKey for that result too.
        keyHeld = true;
        if (id == 0)
            throw Exception(Translate(QStringLiteral("no new ID")));
        WriteSupplyCondition(supply, id, record);
        supply.Post();
        // Cleared before AcceptKey because the posted row already uses the number; a failure in
        // AcceptKey must not cancel it.
        keyHeld = false;
        keyGen.AcceptKey();
        return id;
    } catch (const std::exception &error) {
        if (keyHeld)
            keyGen.CancelKey();
        // The failure may have come before the table was open or before Append, when there is no
        // started row to cancel.
        if (supply.Active() && supply.State() != dsBrowse)
            supply.Cancel();
        throw Exception(StockTables::Failure(QStringLiteral("store the delivery conditions"), name,
                                             QString::fromUtf8(error.what())));
    }
}

} // namespace SupplierTable
