/*
 * Reads a supplier order, or a list of products, from the program's tables and prints it through a
 * report template. RunOrderPrint sets the sort, connects the tables and then calls Execute or
 * ExecuteList, in that order, because preparing the data needs both. Preparation fills FProducts
 * and FValues, and FillMemTable turns the products into the sorted data set. The report takes its
 * rows from that data set and its other values from Variable. Read failures travel as exceptions
 * naming the table, up to RunOrderPrint, which shows them.
 */
#include "purchasing/orders/OrderPrint.h"
#include "foundation/DateTimeFormat.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "core/ReportOpener.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "platform/os/WinPath.h"
#include "platform/report/Report.h"
#include "platform/report/ReportData.h"
#include "products/ProductBase.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"
#include "products/StockInfo.h"
#include "purchasing/PrintTables.h"
#include "purchasing/StockTables.h"
#include "purchasing/orders/OrderConfig.h"
#include "purchasing/orders/OrderTables.h"
#include "till-config/UserInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace OrderPrintDetail {

const QString PrintOperation = QStringLiteral("print the order");
const QString DefaultSortField = QStringLiteral("SupplierArticleName");

using StockTables::TStockFieldDef;
// The fields the print needs to find its rows; every other field reads empty when missing.
const std::vector<TStockFieldDef> HeaderKeyFields = {{"ID", ftInteger}};
const std::vector<TStockFieldDef> LineKeyFields = {{"ORDERID", ftInteger}, {"PLU", ftInteger}};
const std::vector<TStockFieldDef> ProductKeyFields = {{"N_PLU", ftInteger}};
const std::vector<TStockFieldDef> BarcodeKeyFields = {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString}};
const std::vector<TStockFieldDef> SupplyKeyFields = {{"ID", ftInteger}};
const std::vector<TStockFieldDef> PackageKeyFields = {{"ID", ftInteger}, {"PLU", ftInteger}};
const std::vector<TStockFieldDef> GroupKeyFields = {{"C_GR", ftString}};

using PrintTables::PrintedText;

int PrintIntOf(TTable &table, const char *name)
{
    // A missing field and a null one both give 0, so a table without the column still prints.
    TField *field = table.FindField(QString::fromLatin1(name));
    return field && !field->IsNull() ? field->AsInteger() : 0;
}

Money PrintMoneyOf(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    if (!field || field->IsNull())
        return {};
    // A currency field hands over its raw value, which avoids the detour through floating point
    // that other number fields take.
    return field->DataType() == ftCurrency ? Money::FromRaw(field->AsCurrencyRaw()) : Money::FromDouble(field->AsFloat());
}

QString PrintDateText(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    if (!field || field->IsNull())
        return {};
    const QDate date = field->AsDate();
    return date.isValid() ? ProgramDateText(date) : QString();
}

// The data set's fields, in the order of a row's values.
const QStringList MemFields = [] {
    // FillMemTable builds its rows by position, so a field added here needs its value at the same
    // place there. The list holds 15 named fields, 8 sale prices, 8 selectors and GroupName: 32 in
    // all.
    QStringList fields = {"PLU", "Name", "Group", "Price", "QTY", "RealQTY", "Barcode", "Article", "SupplierPLU",
                          "SupplierArticleName", "PackageID", "PackageName", "PackageQTY", "Discount", "NetNetPrice"};
    for (int i = 1; i <= 8; ++i)
        fields << QStringLiteral("SalePrice%1").arg(i);
    for (int i = 1; i <= 8; ++i)
        fields << QStringLiteral("Selector%1").arg(i);
    fields << "GroupName";
    return fields;
}();

// The row's field to sort on for the absolute value of a sort tag; empty for none.
QString SortFieldOf(int tag, const QString &setting)
{
    // The names are in capitals while MemFields uses mixed case; both places that match them
    // ignore case.
    switch (tag) {
    case 1: return QStringLiteral("PLU");
    case 2: return QStringLiteral("ARTICLE");
    case 3: case 4: return QStringLiteral("NAME");
    case 5: return QStringLiteral("PACKAGENAME");
    case 6: return QStringLiteral("PACKAGEQTY");
    case 7: return QStringLiteral("QTY");
    case 8: return QStringLiteral("REALQTY");
    case 9: case 10: return QStringLiteral("PRICE");
    case 11: case 12: return QStringLiteral("DISCOUNT");
    case 13: case 14: case 15: return QStringLiteral("NETNETPRICE");
    case 18: case 64: return QStringLiteral("SUPPLIERARTICLENAME");
    case 61: return QStringLiteral("GROUPNAME");
    case 62: return QStringLiteral("GROUP");
    // Tag 999 stands for the configured field, and a blank setting falls back to the default.
    case 999: return setting.trimmed().isEmpty() ? DefaultSortField : setting.trimmed();
    default:
        // Tags 28 to 35 map to selectors 1 to 8: tag 30 gives SELECTOR3.
        if (tag >= 28 && tag <= 35)
            return QStringLiteral("SELECTOR%1").arg(tag - 27);
        return {};
    }
}

// Numbers by value, texts without regard to case; Null first.
int CompareValues(const QVariant &a, const QVariant &b)
{
    // Two nulls are equal; otherwise the null side is the smaller, so a descending sort puts it
    // last.
    if (a.isNull() || b.isNull())
        return int(b.isNull()) - int(a.isNull()) == 0 ? 0 : (a.isNull() ? -1 : 1);
    const int typeA = a.metaType().id();
    // One text is enough to compare both as texts, where "10" comes before "9".
    if (typeA == QMetaType::QString || b.metaType().id() == QMetaType::QString)
        return a.toString().compare(b.toString(), Qt::CaseInsensitive);
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : x > y ? 1 : 0;
}

// Runs one read of a table, naming the table when it fails.
template <class Read>
void ReadTable(const QString &tableName, const Read &read)
{
    try {
        read();
    } catch (const EOrderError &) {
        // An EOrderError passes unchanged, so that a message that is already complete is not
        // wrapped in a second one. This handler has to stay before the general one.
        throw;
    } catch (const std::exception &error) {
        throw EOrderError(StockTables::Failure(PrintOperation, tableName, QString::fromUtf8(error.what())));
    }
}

// The names are in capitals because Variable converts the requested name before it compares.
const char *const OrderVariables[] = {"SUPPLIER", "CONTRACT", "ORDERDATE", "ORDERTIME", "TOTALAMOUNT", "TOTALQTY", "REFERENCE",
                                      "ORDERID", "EXPECTED DELIVERY", "BY_USER", "BACKORDER"};

bool IsOrderVariable(const QString &upper)
{
    for (const char *name : OrderVariables)
        if (upper == QLatin1String(name))
            return true;
    return upper == QLatin1String("TOTALPACKAGES") || PrintTables::IsSupplierVariable(upper);
}

// The "*.fr3" files of a folder, by name (full paths).
QStringList TemplatesIn(const QString &folder)
{
    QStringList files;
    const QDir dir(folder);
    // The suffix is compared without regard to case, so "A.FR3" counts too. A folder that does not
    // exist gives an empty list.
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (file.suffix().compare(QLatin1String("fr3"), Qt::CaseInsensitive) == 0)
            files << file.filePath();
    return files;
}

} // namespace OrderPrintDetail

using namespace OrderPrintDetail;

TOrderPrintSetup ProgramOrderPrintSetup()
{
    TOrderPrintSetup setup;
    setup.Orders = ProgramOrderSetup();
    setup.Selections = &ProductSelections();
    // The configuration and the program data may both be absent; the setup then keeps its own
    // defaults for the sort field and the business unit name.
    if (const TRtOrderConfig *config = OrderConfig())
        setup.PrintSortField = config->PrintSortField();
    if (TDravikData *data = DravikData())
        if (TPosList *stations = data->PosStations())
            setup.BusinessUnitName = stations->BussinesUnitName(setup.Orders.BusinessUnit);
    setup.UserName = [](int userID) { return GetUserName(userID); };
    // The program data is looked up at each call rather than captured, so a setting asked for
    // while it is absent reads empty.
    setup.FormSetting = [](const QString &form, const QString &name) {
        const TDravikData *data = DravikData();
        return data ? data->GetFormSectionValue(form, name) : QString();
    };
    return setup;
}

TDataPrintOrder::TDataPrintOrder(TOrderPrintSetup setup) : FSetup(std::move(setup)) {}

TDataPrintOrder::~TDataPrintOrder() = default;

bool TDataPrintOrder::ConnectTables()
{
    const TOrderSetup &folders = FSetup.Orders;
    FError = PrintTables::FailureOf([&] {
        // The fourth value of an entry is the field the table is keyed on, and the FindKey calls
        // below depend on it: orders are found by ID, products by N_PLU. GROUPS.DBF and Vendors.DB
        // have none, as getGroupPath searches with Locate and GetDefaultSupplierName walks the
        // rows.
        PrintTables::OpenPrintTables<EOrderError>({
            {TableRTOrder, folders.StockPath, OrderTables::OrdersTableName, "ID", HeaderKeyFields},
            {TableRTOrderDetl, folders.StockPath, OrderTables::LinesTableName, "ORDERID", LineKeyFields},
            {TableProduct, folders.DataPath, "PRODUCT.DBF", "N_PLU", ProductKeyFields},
            {TableVendor, folders.StockPath, "Vendors.DB", "", PrintTables::VendorFields()},
            {TableBarcodes, folders.RetailPath, "rtBarcode.DBF", "N_PLU", BarcodeKeyFields},
            {TablertStockItem, folders.RetailPath, "rtStockItem.DBF", "", {}},
            {TablertItemSupply, folders.RetailPath, "rtItemSupply.DBF", "ID", SupplyKeyFields},
            {TablePackages, folders.RetailPath, "rtProdPack.DBF", "ID", PackageKeyFields},
            {TableGroups, folders.DataPath, "GROUPS.DBF", "", GroupKeyFields},
        }, PrintOperation);
    });
    return FError.isEmpty();
}

void TDataPrintOrder::SetSortFieldTag(int value)
{
    // The sign is kept for FillMemTable, where a negative tag sorts descending: -7 sorts on QTY
    // from high to low. It must be set before the data is prepared, since the rows are sorted
    // then.
    FSortFieldTag = value;
    FSortedField = SortFieldOf(value < 0 ? -value : value, FSetup.PrintSortField);
    // A setting that names no field of the rows sorts as no setting does.
    if (FSortedField.isEmpty() || !MemFields.contains(FSortedField, Qt::CaseInsensitive))
        FSortedField = DefaultSortField;
}

void TDataPrintOrder::PrepareData(int orderID)
{
    // Everything from an earlier run is cleared first, so that an order that is not found leaves
    // no old lines or values behind.
    FProducts.clear();
    FValues.clear();
    FTotalPackages = 0;
    FSupplierID = 0;
    const QString headerTable = QString::fromLatin1(OrderTables::OrdersTableName);
    const QString linesTable = QString::fromLatin1(OrderTables::LinesTableName);
    bool found = false;
    ReadTable(headerTable, [&] {
        TTable &header = *TableRTOrder;
        header.Refresh();
        // The return leaves just this read. For an unknown order the method goes on with supplier
        // 0 and no lines, and still builds an empty data set.
        if (!header.FindKey({orderID}))
            return;
        found = true;
        FSupplierID = PrintIntOf(header, "SUPPLIERID");
        FValues.insert(QStringLiteral("ORDERDATE"), PrintDateText(header, "ORDERDATE"));
        FValues.insert(QStringLiteral("ORDERTIME"), PrintedText(header, "ORDERTIME"));
        FValues.insert(QStringLiteral("TOTALAMOUNT"), PrintMoneyOf(header, "AMOUNT").ToString(2));
        FValues.insert(QStringLiteral("TOTALQTY"), QString::number(PrintIntOf(header, "QTY")));
        FValues.insert(QStringLiteral("REFERENCE"), PrintedText(header, "REFERENCE"));
        FValues.insert(QStringLiteral("ORDERID"), PrintedText(header, "ORDERNR"));
        FValues.insert(QStringLiteral("EXPECTED DELIVERY"), PrintDateText(header, "DELIV_DATE"));
        // The user who last changed the order is named; when that field is 0 or missing, the one
        // who created it.
        const int changedBy = PrintIntOf(header, "CHANGEBY");
        const int user = changedBy != 0 ? changedBy : PrintIntOf(header, "CREATEBY");
        FValues.insert(QStringLiteral("BY_USER"), FSetup.UserName ? FSetup.UserName(user) : QString());
        TField *backOrder = header.FindField(QStringLiteral("BACKORDER"));
        // The template gets the text "1" or "0"; a missing or null field counts as "0".
        FValues.insert(QStringLiteral("BACKORDER"), backOrder && !backOrder->IsNull() && backOrder->AsBoolean() ? "1" : "0");
    });
    if (found) {
        std::vector<std::pair<QString, std::unique_ptr<TPrintOrderProduct>>> named;
        std::vector<qint64> rows;
        ReadTable(linesTable, [&] {
            TableRTOrderDetl->Refresh();
            // The record numbers of the lines are collected first and each line is revisited with
            // SetRecNo, so the loop does not depend on where the table's cursor stands.
            rows = StockTables::RowsOf(*TableRTOrderDetl, orderID);
        });
        for (const qint64 row : rows) {
            auto product = std::make_unique<TPrintOrderProduct>();
            ReadTable(linesTable, [&] {
                TTable &lines = *TableRTOrderDetl;
                lines.SetRecNo(row);
                product->FPLU = PrintIntOf(lines, "PLU");
                product->FQTY = PrintIntOf(lines, "QTY");
                product->FRealQTY = PrintIntOf(lines, "ITEMSQTY");
                product->FPrice = PrintMoneyOf(lines, "AMOUNT");
                product->FDeliveryID = PrintIntOf(lines, "DELIVERYID");
            });
            // The order of these steps matters. GetOwnProduct supplies the group code that
            // getGroupPath replaces with the path, and the name that GetSupplyInfo falls back on.
            // GetSupplyInfo supplies the package ID that ReadPackage and GetBarcode look up.
            GetOwnProduct(*product);
            product->FGroup = getGroupPath(product->FGroup);
            FTotalPackages += product->FQTY;
            GetSupplyInfo(*product);
            ReadPackage(*product);
            product->FBarcode = GetBarcode(product->FPLU, product->FPackageID);
            // Name and number form one text key: "Cola" with PLU 12 becomes "Cola12". The number
            // compares as text, so "Cola10" comes before "Cola9".
            const QString key = product->FName + QString::number(product->FPLU);
            named.emplace_back(key, std::move(product));
        }
        // FillMemTable sorts again, but stably, so this order remains among lines with equal
        // values in the chosen sort field.
        std::stable_sort(named.begin(), named.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (auto &entry : named)
            FProducts.push_back(std::move(entry.second));
    }
    // The supplier can be read only now, as FSupplierID comes from the order header; FillMemTable
    // then works on the finished products.
    ReadSupplier();
    FillMemTable();
}

void TDataPrintOrder::PrepareListData(const std::vector<TProductInfo *> &list)
{
    FProducts.clear();
    FValues.clear();
    FTotalPackages = 0;
    FSupplierID = 0;
    // The first product of the list decides the supplier for the whole print; if it is null or has
    // no vendor, the supplier stays 0.
    if (!list.empty() && list.front() && list.front()->StockInfo && list.front()->StockInfo->Vendor)
        FSupplierID = list.front()->StockInfo->Vendor->ID;
    // The package rows of the listed products, read in one walk.
    QSet<int> wanted;
    for (const TProductInfo *info : list)
        if (info)
            wanted.insert(info->PLU());
    QHash<int, QList<QString>> packages;
    // The table is keyed on the package ID, not the PLU, so one walk through all rows replaces a
    // search for each product.
    ReadTable(QStringLiteral("rtProdPack.DBF"), [&] {
        TTable &table = *TablePackages;
        for (table.First(); !table.Eof(); table.Next())
            if (const int plu = PrintIntOf(table, "PLU"); wanted.contains(plu))
                packages[plu] << PrintedText(table, "NAME");
    });
    for (const TProductInfo *info : list) {
        if (!info)
            continue;
        // Each package gives a row of its own: a product with three packages appears three times,
        // one without packages not at all. No order line is read here, so quantities and supply
        // details are not filled in.
        for (const QString &name : packages.value(info->PLU())) {
            auto product = std::make_unique<TPrintOrderProduct>();
            product->FPLU = info->PLU();
            GetOwnProduct(*product);
            product->FGroup = getGroupPath(product->FGroup);
            product->FPackageName = name;
            FProducts.push_back(std::move(product));
        }
    }
    ReadSupplier();
    FillMemTable();
}

void TDataPrintOrder::GetOwnProduct(TPrintOrderProduct &product)
{
    ReadTable(QStringLiteral("PRODUCT.DBF"), [&] {
        TTable &table = *TableProduct;
        // A PLU missing from the table ends just this read; prices and selectors below are still
        // filled in when there is product information.
        if (!table.FindKey({product.FPLU}))
            return;
        product.FName = PrintedText(table, "C_RECEPT");
        // C_RECEPT has precedence as the printed name, and C_NAME serves when it is empty.
        if (product.FName.isEmpty())
            product.FName = PrintedText(table, "C_NAME");
        product.FGroup = PrintedText(table, "C_GROUP");
        product.FArticle = PrintedText(table, "ARTICLE");
    });
    TProductInfo *info = FSetup.Orders.ProductInfo ? FSetup.Orders.ProductInfo(product.FPLU) : nullptr;
    // Without product information the sale prices and selectors keep their initial values.
    if (!info)
        return;
    // GetPrice counts from 1 and the array from 0, so SalePrice1 in the data set is Price[0].
    for (int i = 0; i < 8; ++i)
        product.Price[size_t(i)] = info->GetPrice(i + 1);
    if (!FSetup.Selections)
        return;
    // The position ties an ID to its selection list: Brand is looked up in list 1, Selection4 in
    // list 8. Changing the order here would print names from the wrong list.
    const int ids[] = {info->Brand, info->Department, info->Category, info->Variety,
                       info->Selection1, info->Selection2, info->Selection3, info->Selection4};
    for (int i = 0; i < 8; ++i)
        product.Selector[size_t(i)] = GetSelectorName(FSetup.Selections->List(i + 1), ids[i]);
}

QString TDataPrintOrder::getGroupPath(const QString &groupCode)
{
    QStringList names;
    QSet<QString> seen;   // a chain of parents that comes back on itself ends
    QString code = groupCode.trimmed();
    ReadTable(QStringLiteral("GROUPS.DBF"), [&] {
        TTable &groups = *TableGroups;
        // The walk goes from the group up to its topmost parent, which has an empty parent code or
        // "0". Group "Beer" under "Drinks" gives "Drinks/Beer", because each parent is put in
        // front. A code without a row ends the walk, and the path found so far is kept.
        while (!code.isEmpty() && code != QLatin1String("0") && !seen.contains(code)) {
            seen.insert(code);
            if (!groups.Locate(QStringLiteral("C_GR"), {code}))
                break;
            names.prepend(PrintedText(groups, "C_DISPLAY"));
            code = PrintedText(groups, "C_PARENT");
        }
    });
    return names.join(u'/');
}

QString TDataPrintOrder::GetBarcode(int plu, int packageID)
{
    QString barcode;
    ReadTable(QStringLiteral("rtBarcode.DBF"), [&] { barcode = PrintTables::LineBarcode(*TableBarcodes, plu, packageID, QString()); });
    return barcode;
}

void TDataPrintOrder::GetSupplyInfo(TPrintOrderProduct &product)
{
    ReadTable(QStringLiteral("rtItemSupply.DBF"), [&] {
        TTable &supply = *TablertItemSupply;
        // Without a supply row the product's supply fields stay as they were; the fallback to the
        // product name is then skipped too.
        if (!supply.FindKey({product.FDeliveryID}))
            return;
        product.FPLUSupplier = PrintedText(supply, "ARTICUL");
        product.FSupplierartName = PrintedText(supply, "DESCRIPT");
        // This needs FName, so GetOwnProduct must have run before.
        if (product.FSupplierartName.isEmpty())
            product.FSupplierartName = product.FName;
        product.FPackageID = PrintIntOf(supply, "PACKAGE_ID");
        product.FDiscount = PrintMoneyOf(supply, "DISCOUNT");
        product.FNettopr = PrintMoneyOf(supply, "NETPRICE");
    });
}

void TDataPrintOrder::ReadPackage(TPrintOrderProduct &product)
{
    ReadTable(QStringLiteral("rtProdPack.DBF"), [&] {
        TTable &packages = *TablePackages;
        // The values for single units are set first and stay when the package is not found.
        product.FPackageName.clear();
        product.FPackageQty = 1;
        if (packages.FindKey({product.FPackageID})) {
            product.FPackageName = PrintedText(packages, "NAME");
            product.FPackageQty = PrintIntOf(packages, "ITEMS_QTY");
        }
        // This also covers a package that exists but has no name; it then keeps the quantity from
        // its row.
        if (product.FPackageName.isEmpty())
            product.FPackageName = QStringLiteral("Stuks");
    });
}

QString TDataPrintOrder::GetDefaultSupplierName()
{
    QString name;
    ReadTable(QStringLiteral("Vendors.DB"), [&] {
        TTable &vendors = *TableVendor;
        // Without the column no supplier can be the preferred one, and the name stays empty. The
        // check also allows FieldByName below to count on the field.
        if (!vendors.FindField(QStringLiteral("Preferred")))
            return;
        for (vendors.First(); !vendors.Eof(); vendors.Next()) {
            TField &preferred = vendors.FieldByName(QStringLiteral("Preferred"));
            if (preferred.IsNull() || !preferred.AsBoolean())
                continue;
            const int id = PrintIntOf(vendors, "ID");
            // A preferred supplier that the setup rejects is passed over and the walk goes on to
            // the next. Without a SupplierValid function the first preferred one is taken.
            if (FSetup.Orders.SupplierValid && !FSetup.Orders.SupplierValid(id))
                continue;
            name = PrintedText(vendors, "Vendor Name");
            return;
        }
    });
    return name;
}

void TDataPrintOrder::ReadSupplier()
{
    // These values go in before ReadSupplierValues gets the map. Inserted afterwards, they would
    // replace anything it had stored under the same names.
    FValues.insert(QStringLiteral("SUPPLIER"), GetDefaultSupplierName());
    FValues.insert(QStringLiteral("CONTRACT"), FSetup.BusinessUnitName);
    ReadTable(QStringLiteral("Vendors.DB"), [&] { PrintTables::ReadSupplierValues(*TableVendor, FSupplierID, FValues); });
}

void TDataPrintOrder::FillMemTable()
{
    // Each product travels with its row of values, so that after sorting FProducts has the same
    // order as the data set.
    std::vector<std::pair<QVariantList, std::unique_ptr<TPrintOrderProduct>>> rows;
    rows.reserve(FProducts.size());
    for (auto &product : FProducts) {
        const TPrintOrderProduct &p = *product;
        // The values follow MemFields by position. Group holds the path and the name together,
        // such as "Drinks/Beer\Pils", so sorting on it also orders the products within a group by
        // name; GroupName, at the end, is the path alone.
        QVariantList row = {p.FPLU, p.FName, p.FGroup + u'\\' + p.FName, p.FPrice.ToDouble(), p.FQTY, p.FRealQTY, p.FBarcode,
                            p.FArticle, p.FPLUSupplier, p.FSupplierartName, p.FPackageID, p.FPackageName, p.FPackageQty,
                            p.FDiscount.ToDouble(), p.FNettopr.ToDouble()};
        for (const Money &price : p.Price)
            row << price.ToDouble();
        for (const QString &selector : p.Selector)
            row << selector;
        row << p.FGroup;
        // The product is moved only after its last use in this pass, since its entry in FProducts
        // is null from here on.
        rows.emplace_back(std::move(row), std::move(product));
    }
    qsizetype field = -1;
    for (qsizetype i = 0; i < MemFields.size() && field < 0; ++i)
        if (MemFields[i].compare(FSortedField, Qt::CaseInsensitive) == 0)
            field = i;
    // If the sort field matches no column, the rows stay in the order they were prepared in.
    if (field >= 0) {
        const bool descending = FSortFieldTag < 0;
        std::stable_sort(rows.begin(), rows.end(), [field, descending](const auto &a, const auto &b) {
            const int order = CompareValues(a.first[field], b.first[field]);
            // Descending order turns the comparison round rather than the finished list, so rows
            // with equal values keep their earlier order in both directions.
            return descending ? order > 0 : order < 0;
        });
    }
    FProducts.clear();
    for (auto &entry : rows)
        FProducts.push_back(std::move(entry.second));
    // A new data set is made for each preparation, so one handed out earlier does not change.
    FMemTable = std::make_shared<TReportMemTable>(MemFields);
    for (auto &entry : rows)
        FMemTable->AppendRow(entry.first);
}

std::shared_ptr<TReportMemTable> TDataPrintOrder::DataSet() const
{
    // Before any preparation the report gets a data set without rows but with all field names.
    return FMemTable ? FMemTable : std::make_shared<TReportMemTable>(MemFields);
}

bool TDataPrintOrder::Variable(const QString &name, QVariant &value) const
{
    const QString upper = name.trimmed().toUpper();
    // This total is the sum of the lines' QTY made in PrepareData; after PrepareListData it is 0.
    if (upper == QLatin1String("TOTALPACKAGES")) {
        value = FTotalPackages;
        return true;
    }
    // An order name counts as known even when FValues has nothing for it, as in a list print: it
    // then reads empty, and a form setting of the same name is not consulted.
    if (IsOrderVariable(upper)) {
        value = FValues.value(upper);
        return true;
    }
    // Other names are looked up among the settings of the opened template, under the name as the
    // report gave it. An empty setting counts as none, and value is then left untouched.
    const QString setting = FSetup.FormSetting && !FFormFile.isEmpty() ? FSetup.FormSetting(FFormFile, name) : QString();
    if (setting.isEmpty())
        return false;
    value = setting;
    return true;
}

bool TDataPrintOrder::OpenReport(TReport &report, const QString &formName)
{
    return openReport(formName, report, [this](const QString &, TReport &r) {
        // The file name must be set before the variables are filled in, because Variable uses it
        // to find the form's settings.
        FFormFile = QFileInfo(r.FileName()).fileName();
        r.SetDataSet(QStringLiteral("frxDBDataset1"), DataSet());
        // Variables the template declares itself take the print's values, else their stored ones.
        for (const auto &[name, expression] : r.Template().Variables) {
            QVariant value;
            if (Variable(name, value))
                r.SetVariable(name, value);
        }
        // The lookup keeps a pointer to this object, so the object must outlive the report's use
        // of it. In Execute and ExecuteList the report is local and ends first.
        r.SetValueLookup([this](const QString &name, QVariant &value) { return Variable(name, value); });
    });
}

void TDataPrintOrder::Execute(int orderID, bool toPrinter, const QString &formName, QWidget *parent)
{
    PrepareData(orderID);
    TReport report;
    // When no template is opened, nothing is printed.
    if (OpenReport(report, formName))
        report.PrintOrPreview(toPrinter, parent);
}

void TDataPrintOrder::ExecuteList(bool toPrinter, const std::vector<TProductInfo *> &list, const QString &formName, QWidget *parent)
{
    PrepareListData(list);
    TReport report;
    if (OpenReport(report, formName))
        report.PrintOrPreview(toPrinter, parent);
}

namespace OrderPrintDetail {

// Connects and runs one print; what fails on the way is shown.
void RunOrderPrint(int sortFieldTag, const std::function<void(TDataPrintOrder &)> &print)
{
    TDataPrintOrder data(ProgramOrderPrintSetup());
    // The sort comes first, as the rows are put in order while the data is prepared.
    data.SetSortFieldTag(sortFieldTag);
    // A failure to connect comes back as false with its text in ErrorText, while failures during
    // the print arrive as exceptions that FailureOf turns into a text.
    if (!data.ConnectTables()) {
        MessageBoxes::ShowError(data.ErrorText(), MessageBoxes::OkButton);
        return;
    }
    const QString failure = PrintTables::FailureOf([&] { print(data); });
    if (!failure.isEmpty())
        MessageBoxes::ShowError(failure, MessageBoxes::OkButton);
}

} // namespace OrderPrintDetail

void PrintOrder(bool ToPrinter, int OrderID, const QString &FormName, int SortFieldTag, QWidget *parent)
{
    // Capturing by reference is fine here, because RunOrderPrint calls the function before it
    // returns and does not keep it.
    RunOrderPrint(SortFieldTag, [&](TDataPrintOrder &data) { data.Execute(OrderID, ToPrinter, FormName, parent); });
}

void PrintOrderList(bool ToPrinter, const std::vector<TProductInfo *> &List, const QString &FormName, int SortFieldTag,
                    QWidget *parent)
{
    RunOrderPrint(SortFieldTag, [&](TDataPrintOrder &data) { data.ExecuteList(ToPrinter, List, FormName, parent); });
}

QStringList OrderForms(const QString &formsPath)
{
    const QDir forms(formsPath);
    QStringList files = TemplatesIn(WinPath::FindNoCase(forms.absolutePath() + u'/', QStringLiteral("orders")));
    // The single template directly in the forms folder counts only when the "orders" folder yields
    // none.
    if (files.isEmpty()) {
        const QString single = WinPath::FindNoCase(forms.absolutePath() + u'/', QStringLiteral("TROrderSupplier.fr3"));
        // The path is checked first, so that the list does not name a file that is not there.
        if (QFileInfo(single).isFile())
            files << single;
    }
    return files;
}

QStringList OrderListForms(const QString &formsPath)
{
    const QDir forms(formsPath);
    const QString orders = WinPath::FindNoCase(forms.absolutePath() + u'/', QStringLiteral("orders"));
    // List templates come from the "orderList" folder inside "orders"; there is no single file to
    // fall back on, so the result may be empty.
    return TemplatesIn(WinPath::FindNoCase(orders + u'/', QStringLiteral("orderList")));
}
