#pragma once
#include <QHash>
#include <QString>
#include <QVariant>

class TProductInfo;
class TTable;

// The value a product grid shows in each column (ProductColumns.h): raw values (a Money, a QDate,
// a Boolean, a number, a text) that the grid formats. Names of accounts, units, packages and
// preferred suppliers come from tables read once by Open and again by Reload after products were
// edited; a table that can not be read gives empty names (and, for the supplier, the name the
// product's supplier conditions give).
class TProductColumnValues {
public:
    // Reads ACC_NR.DBF and SaleUnits.DBF of `dataPath`, rtProdPack.DBF and rtItemSupply.DBF of
    // `retailPath`.
    void Open(const QString &dataPath, const QString &retailPath);
    void Reload() { Open(FDataPath, FRetailPath); }

    // The prices without VAT ("Prices exclude VAT" ticked).
    bool PricesExcludeVat = false;

    // The value of column 1 to COL_COUNT for the product; Null for any other column and for an
    // empty cell.
    QVariant Value(const TProductInfo &product, int column) const;

    // The names read; an empty text for an unknown key or a table that was not read.
    QString AccountNumber(int accountID) const { return FAccounts.value(accountID); }
    QString UnitName(int unitID) const { return FUnits.value(unitID); }
    bool UnitsRead() const { return FUnitsRead; }
    bool PackagesRead() const { return FPackagesRead; }
    bool SupplyRead() const { return FSupplyRead; }

    // The unit texts of the entrance columns, translated; empty for an unknown unit.
    static QString EntranceValueUnit(int unit);   // the "for" value: minute(s) .. Week(s), month(s)
    static QString EntranceResetUnit(int unit);   // the reset: the same with "week(s)"
    static QString ResourceUnit(int unit);        // limits and overtime: 1 minute(s), 2 hour(s), 3 day(s)

private:
    QVariant EntranceValue(const TProductInfo &product, int column) const;
    QVariant ResourceValue(const TProductInfo &product, int column) const;
    QString SupplierName(const TProductInfo &product) const;
    QString PackageName(const TProductInfo &product) const;

    QString FDataPath, FRetailPath;
    QHash<int, QString> FAccounts;     // N_NR -> C_NR
    QHash<int, QString> FUnits;        // ID -> NAME
    QHash<int, QString> FPackages;     // ID -> NAME
    QHash<int, int> FPreferredVendor;  // PLU -> VENDOR_ID of its preferred supply row
    bool FUnitsRead = false, FPackagesRead = false, FSupplyRead = false;
};
