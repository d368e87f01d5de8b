#pragma once
#include "foundation/Money.h"
#include "purchasing/orders/OrderData.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TProductInfo;
class TProductSelections;
class TReport;
class TReportMemTable;
class TTable;

// What an order print needs beyond the order tables: the selector names, the sort setting, this
// station's business unit, user names and the templates' own Sales.ini values.
struct TOrderPrintSetup {
    TOrderSetup Orders;
    const TProductSelections *Selections = nullptr;   // null: the selector fields stay empty
    QString PrintSortField;                           // the sort field of the ordering settings
    QString BusinessUnitName;
    std::function<QString(int userID)> UserName;
    // The value stored for a template variable (template file name without folder, variable).
    std::function<QString(const QString &form, const QString &name)> FormSetting;
};

// The setup of the running program, from its data module and ordering settings.
TOrderPrintSetup ProgramOrderPrintSetup();

// One printed row: a line of an order, or a package of a listed product.
class TPrintOrderProduct {
public:
    int FPLU = 0;
    QString FName;
    QString FArticle;
    QString FGroup;            // the group code, then its path
    QString FSupplierartName;
    int FQTY = 0;              // packages
    int FRealQTY = 0;          // units
    Money FPrice;
    QString FPLUSupplier;
    QString FBarcode;
    int FPackageID = 0;
    QString FPackageName;
    int FPackageQty = 0;
    Money FDiscount;
    Money FNettopr;
    int FDeliveryID = 0;
    std::array<Money, 8> Price{};
    std::array<QString, 8> Selector;   // brand, department, category, variety, free selectors 1 to 4
};

// Gathers an order, or a list of products, into the data set "frxDBDataset1" of an order
// template and answers the template's variables. Lives for one print.
class TDataPrintOrder {
public:
    explicit TDataPrintOrder(TOrderPrintSetup setup);
    ~TDataPrintOrder();
    TDataPrintOrder(const TDataPrintOrder &) = delete;
    TDataPrintOrder &operator=(const TDataPrintOrder &) = delete;

    // Opens every table the print reads; false with ErrorText "Can not print the order. Reason:
    // <table>: ..." when one fails.
    bool ConnectTables();
    const QString &ErrorText() const { return FError; }

    // The row order by the order grid's column tag plus 1: its absolute value picks the field
    // (999 the ordering setting), a negative tag sorts descending; a tag without field sorts on
    // "SupplierArticleName".
    void SetSortFieldTag(int value);
    const QString &SortedField() const { return FSortedField; }
    bool SortDescending() const { return FSortFieldTag < 0; }

    // The lines of order `orderID`, one row each; an unknown order gives no rows and empty order
    // values. A table that can not be read raises EOrderError.
    void PrepareData(int orderID);
    // A row per package of each listed product, in list order.
    void PrepareListData(const std::vector<TProductInfo *> &list);

    // The printed rows, in the data set's order.
    const std::vector<std::unique_ptr<TPrintOrderProduct>> &Products() const { return FProducts; }
    std::shared_ptr<TReportMemTable> DataSet() const;
    int TotalPackages() const { return FTotalPackages; }
    // A template variable by name (case ignored); false for a name the print has no value for,
    // not even in the template's settings.
    bool Variable(const QString &name, QVariant &value) const;

    // Loads the template (a name in the forms folder or a file), gives it the data and prepares it;
    // false when it could not be loaded (the message is shown).
    bool OpenReport(TReport &report, const QString &formName);
    // Order `orderID` with template `formName` on the printer (its dialog) or in the preview.
    void Execute(int orderID, bool toPrinter, const QString &formName, QWidget *parent = nullptr);
    void ExecuteList(bool toPrinter, const std::vector<TProductInfo *> &list, const QString &formName, QWidget *parent = nullptr);

private:
    void GetOwnProduct(TPrintOrderProduct &product);
    QString getGroupPath(const QString &groupCode);
    QString GetBarcode(int plu, int packageID);
    void GetSupplyInfo(TPrintOrderProduct &product);
    void ReadPackage(TPrintOrderProduct &product);
    QString GetDefaultSupplierName();
    void ReadSupplier();
    void FillMemTable();

    TOrderPrintSetup FSetup;
    std::unique_ptr<TTable> TableRTOrder, TableRTOrderDetl, TableProduct, TableVendor, TableBarcodes, TablertStockItem,
        TablertItemSupply, TablePackages, TableGroups;
    std::vector<std::unique_ptr<TPrintOrderProduct>> FProducts;
    QString FError;
    int FSupplierID = 0;
    int FTotalPackages = 0;
    QString FSortedField = QStringLiteral("SupplierArticleName");
    int FSortFieldTag = 0;
    // The order's and the supplier's values, by upper-case variable name.
    QHash<QString, QString> FValues;
    std::shared_ptr<TReportMemTable> FMemTable;   // the rows as printed
    QString FFormFile;   // the template's file name without folder, for its settings
};

// Prints saved order `OrderID` with template `FormName` (printer or preview), rows sorted by
// `SortFieldTag`; a table or template that can not be read is shown and nothing is printed.
void PrintOrder(bool ToPrinter, int OrderID, const QString &FormName, int SortFieldTag, QWidget *parent = nullptr);
// Prints the packages of the listed products with the product-list template `FormName`.
void PrintOrderList(bool ToPrinter, const std::vector<TProductInfo *> &List, const QString &FormName, int SortFieldTag,
                    QWidget *parent = nullptr);

// The order templates: the "*.fr3" files of "orders/" in the forms folder by name, or
// TROrderSupplier.fr3 of the forms folder when that folder holds none (full paths).
QStringList OrderForms(const QString &formsPath);
// The product-list templates: the "*.fr3" files of "orders/orderList/" by name.
QStringList OrderListForms(const QString &formsPath);
