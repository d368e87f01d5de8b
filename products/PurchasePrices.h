#pragma once
#include "foundation/Money.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TTable;

// Field positions of the supply conditions in rtItemSupply.DBF that the new purchase prices read;
// a position beyond the table's last field reads as 0 or empty.
enum TSupplyConditionField : int {
    SC_ID = 0, SC_PLU = 1, SC_VENDOR = 2, SC_DESCRIPT = 3, SC_ARTICUL = 4, SC_PACKAGE = 5, SC_PACKQTY = 6, SC_PRICE = 7,
    SC_PREFFERED = 8, SC_DISCOUNT = 29, SC_NETPRICE = 30, SC_OPENBOOK1 = 34, SC_OPENBOOK2 = 35,
};

// One supplier's conditions for one product in one package.
struct TSupplyCondition {
    int ID = 0, PLU = 0, VendorID = 0, PackageID = 0;
    QString Descript, Article;
    Money Price, Discount, NettoPrice, OpenBookPrice1, OpenBookPrice2;
    bool Preferred = false;
    // What ordering needs besides the prices; read by name where the table has the field.
    int PackQty = 1;           // single items in the package, at least 1
    Money NetNetPrice;
    QString NetReason;
    int Overhead = 0;          // days of delivery
    QDate LimitFrom, LimitTo;  // null when the condition is not limited on that side
    int MinQty = 0;
    bool Deleted = false;
};

// Reads the condition of the table's current row.
TSupplyCondition ReadSupplyCondition(TTable &table);

// The supply conditions of rtItemSupply.DBF (rows marked deleted left out), in table order.
class TSupplyConditions {
public:
    // Reads the table of the retail folder; raises when it can not be opened.
    void Load(const QString &retailFolder);
    const std::vector<TSupplyCondition> &Items() const { return FItems; }
    const TSupplyCondition *Find(int id) const;
    // The first condition in table order of that supplier whose article is exactly `article`.
    const TSupplyCondition *FindArticle(int vendorID, const QString &article) const;

private:
    std::vector<TSupplyCondition> FItems;
    QHash<int, int> FById;
    QHash<QString, int> FByArticle;   // "<vendor>\n<article>" -> index
};

// The scheduled supply conditions: one row of rtPurchasePrice.DBF.
struct TScheduledPrice {
    qint64 RecNo = 0;
    QDate FromDate;
    int Condition = 0;
    Money Price, Discount, NettoPrice, OpenBookPrice1, OpenBookPrice2;
};

// Creates an empty rtPurchasePrice.DBF with its FROMDATE index (the program itself never does;
// the demo and the tests do).
void CreatePurchasePriceTable(const QString &retailFolder);
// Reads a scheduled row from the table's current record; empty fields read as 0.
TScheduledPrice ReadScheduledPrice(TTable &table);
// Writes the values of a scheduled row into the table's record being edited or appended.
void WriteScheduledPrice(TTable &table, const TScheduledPrice &row);

// A percentage p applies as the factor (100 - p) / 100, to four decimals.
Money NetFromPrice(Money price, Money discount);
// The gross price of a net price; none when the discount is 100 %, which leaves no gross price.
std::optional<Money> PriceFromNet(Money netto, Money discount);

// Whether the open-book prices are hidden: Sales.ini's HideOpenBookColumns in SALES (default on).
bool HideOpenBookColumns(const QString &iniFolder);

// One line of a supplier's price file: the article code and the new gross price.
struct TSupplierPriceLine {
    QString Article;
    Money Price;
};
// Reads one line: words split at runs of tabs, spaces, commas and semicolons; word 1 the article,
// word 2 the price. Empty when the line is good, else the log message ("Bad format of line",
// "ARTICLE CODE IS MISSING", "BAD PRICE VALUE : <text>"), translated.
QString ReadSupplierPriceLine(const QString &line, TSupplierPriceLine &into);

// What an import did: the rows appended and the log lines ("LINE n:message"); a file that could
// not be read is `ReadError` ("Can not read file <name>") and nothing else.
struct TSupplierImportResult {
    int Imported = 0;
    QStringList Log;
    QString ReadError;
};
// Imports a supplier's price file into the open rtPurchasePrice.DBF: one row per good line, for
// the supplier's condition with that article, from `date`, all in one change. Bad lines are
// logged and skipped.
TSupplierImportResult ImportSupplierPrices(const QString &fileName, int supplierID, const QDate &date,
                                           const TSupplyConditions &conditions, TTable &prices);

// What the new purchase prices show beside a supply condition: package, department and supplier
// names, read once from rtProdPack.DBF, Departs.DBF (retail folder) and Vendors.DB (stock folder).
class TPurchaseLookups {
public:
    // Reads the supply conditions and the names; raises when a table can not be opened.
    void Load(const QString &retailFolder, const QString &stockFolder);
    TSupplyConditions Conditions;
    // "STUK" for package 0 or an unknown one.
    QString PackageName(int packageID) const;
    // Single items in the package; 1 for package 0 or an unknown one.
    int PackageQty(int packageID) const;
    QString DepartmentName(int departmentID) const { return FDepartments.value(departmentID); }
    QString SupplierName(int supplierID) const { return FSuppliers.value(supplierID); }
    // The suppliers not deleted, by name: (name, ID).
    const QList<QPair<QString, int>> &Suppliers() const { return FSupplierList; }

private:
    struct TPackageFacts {
        QString Name;
        int ItemsQty = 1;
    };
    QHash<int, TPackageFacts> FPackages;
    QHash<int, QString> FDepartments, FSuppliers;
    QList<QPair<QString, int>> FSupplierList;
};
