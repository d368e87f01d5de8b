/*
 * Tests a stock product search dialog against small tables written to a temporary folder. The
 * fixture writes the tables first, then points the global settings at them and builds the group
 * and product lists, and a test creates the dialog on first use. The tests share product objects
 * with the dialog, so a field set on a product shows up in the grid. Supplier packages are read in
 * the background, so a test has to wait for that load before it looks at them. Modal calls are
 * driven by a callback queued beforehand, which must close the dialog. Teardown takes the dialog
 * down before the lists and settings it was built on.
 */
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "products/GroupsList.h"
#include "products/ProductBase.h"
#include "products/ProductEditor.h"
#include "products/ProductSelections.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"
#include "products/SelectionFrames.h"
#include "products/tests/ProductTables.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderInfoLoader.h"
#include "purchasing/stock/RetailSeekStock.h"
#include "purchasing/stock/SeekPackageList.h"
#include "purchasing/stock/StockCheck.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The editor a user would see: Add writes a new stock product of the chosen group, Change renames
// the product in the table.
class TStandInEditor : public TDefaultProductEditor {
public:
    explicit TStandInEditor(QString folder) : Folder(std::move(folder)) {}
    // Writes through its own table object, so the dialog learns of the product only from the
    // returned PLU and from reading the table again. The group code is kept in Groups so that a
    // test can check what the dialog passed.
    int Add(const QString &groupCode) override
    {
        Groups << groupCode;
        TTable table;
        table.SetDatabaseName(Folder);
        table.SetTableName(QStringLiteral("PRODUCT.DBF"));
        table.Open();
        // The stock flag matters: a product without it, like Cola, is not listed, and the new row
        // could not be found in the grid.
        AppendTypedProduct(table, 1010, QStringLiteral("Quark"), "1.75", groupCode.toInt(),
                           [](TTable &t) { t.Fields(PR_EX_STOCKPROD).SetAsBoolean(true); });
        return 1010;
    }
    // Scans the whole table for the PLU and reports success even when no row matches, so a caller
    // cannot tell from the result that a rename took place.
    bool Change(int plu) override
    {
        TTable table;
        table.SetDatabaseName(Folder);
        table.SetTableName(QStringLiteral("PRODUCT.DBF"));
        table.Open();
        for (table.First(); !table.Eof(); table.Next())
            if (table.Fields(PR_PLU).AsInteger() == plu) {
                table.Edit();
                table.Fields(PR_LONGNAME).SetAsString(QStringLiteral("Full milk"));
                table.Post();
            }
        return true;
    }
    QString Folder;
    QStringList Groups;
};

// A dairy shop. Stock products 1001 Milk (category 1), 1002 Butter and 1003 Yoghurt (category 2),
// 1005 Cream and the deleted 1006; 1004 Cola is a sale product only. Two barcodes of Milk share
// a prefix. Supply rows: Milk from suppliers 1 (tray) and 2 (a package the package table lacks),
// Butter from 2, Yoghurt from 1 (marked deleted), and a product 7777 that the list does not have.
class RetailSeekStockTest : public ::testing::Test {
public:
    // The order matters: tables on disk, then settings, then the lists that read both. A failed
    // ASSERT here ends the setup, and the test body is not run.
    void SetUp() override
    {
        Data = Dir.filePath("DATA");
        ASSERT_TRUE(QDir().mkpath(Data));
        ASSERT_TRUE(QDir().mkpath(Dir.filePath("FORMS")));
        MakeGroupTable(Data, {{"1", "0", "Shop"}, {"2", "1", "Dairy"}, {"3", "1", "Drinks"}});
        TTable products;
        CreateTypedProductTable(products, Data);
        products.Open();
        // Returns a field setter for the append helper. The arguments are captured by value
        // because the setter runs after this call has returned.
        const auto stock = [](int category, bool deleted = false) {
            return [category, deleted](TTable &t) {
                t.Fields(PR_EX_STOCKPROD).SetAsBoolean(true);
                t.Fields(PR_EX_CATEGORY).SetAsInteger(category);
                t.Fields(PR_DELETED).SetAsBoolean(deleted);
            };
        };
        AppendTypedProduct(products, 1001, "Milk", "1.25", 2, stock(1));
        AppendTypedProduct(products, 1002, "Butter", "2.95", 2, stock(2));
        AppendTypedProduct(products, 1003, "Yoghurt", "0.95", 2, stock(2));
        // No setter is passed, so Cola gets neither the stock flag nor a category.
        AppendTypedProduct(products, 1004, "Cola", "1.10", 3);
        AppendTypedProduct(products, 1005, "Cream", "1.60", 2, stock(1));
        AppendTypedProduct(products, 1006, "Old cheese", "3.00", 2, stock(1, true));
        products.Close();
        MakeTable(Data, "Category.DBF", {{"ID", ftInteger}, {"DESCRIPT", ftString, 20}}, {{1, "Fresh"}, {2, "Chilled"}});
        // The first two Milk digits groups matter to the filter cases: 540000000100 matches both
        // Milk codes, 5400000003 only Yoghurt's, 54 both products, and 87 only Butter's. The Milk
        // rows are kept apart by the Yoghurt row, so matches for one product are not neighbours in
        // the table.
        MakeTable(Data, "rtBarcode.DBF", {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString, 20}},
                  {{1001, 0, "5400000001001"}, {1003, 0, "5400000003003"}, {1001, 11, "5400000001002"}, {1002, 0, "8700000002002"}});
        MakeTable(Data, "rtProdPack.DBF", {{"ID", ftInteger}, {"PACKAGEID", ftInteger}, {"LEVEL", ftInteger}, {"PLU", ftInteger},
                                           {"NAME", ftString, 20}},
                  {{11, 0, 0, 0, "Tray"}, {12, 0, 0, 0, "Crate"}});
        // Declares 32 columns of which only the listed positions get a real name and type. The row
        // helper below fills the same positions, so a column added here needs its value set there
        // too.
        auto supply = PositionalFields(32, {{0, {"ID", ftInteger}}, {IS_PLU, {"PLU", ftInteger}}, {IS_VENDOR, {"VENDOR_ID", ftInteger}},
                                            {IS_ARTICUL, {"ARTICUL", ftString, 20}}, {IS_PACKAGE, {"PACKAGE_ID", ftInteger}},
                                            {IS_PACKQTY, {"PACK_QTY", ftInteger}}, {IS_PREFFERED, {"PREFFERED", ftBoolean}},
                                            {IS_NETPRICE, {"NETPRICE", ftCurrency}}, {31, {"L_DELETED", ftBoolean}}});
        // Builds one supply row by position. Positions not assigned stay invalid variants, and the
        // deleted flag goes into the last one, 31.
        const auto row = [](int id, int plu, int vendor, const char *article, int package, int qty, bool preferred, const char *net,
                            bool deleted = false) {
            QVariantList values(32);
            values[0] = id, values[IS_PLU] = plu, values[IS_VENDOR] = vendor, values[IS_ARTICUL] = article;
            values[IS_PACKAGE] = package, values[IS_PACKQTY] = qty, values[IS_PREFFERED] = preferred;
            values[IS_NETPRICE] = Cash(net), values[31] = deleted;
            return values;
        };
        // Package 99 has no row in the package table and product 7777 none in the product table,
        // which gives the loader one missing name and one row to drop.
        MakeTable(Data, "rtItemSupply.DBF", supply,
                  {row(1, 1001, 1, "MLK-1", 11, 6, true, "4.50"), row(2, 1001, 2, "mlk-2x", 99, 12, false, "8.00"),
                   row(3, 1002, 2, "BTR-7", 11, 6, true, "15.00"), row(4, 1003, 1, "YOG-3", 12, 12, true, "9.00", true),
                   row(5, 7777, 1, "GONE", 11, 6, true, "1.00")});
        // Cream gets no stock row, so in the tests it can need ordering only through its history.
        // Butter has order level and maximum 0, which keeps it out of any order proposal.
        MakeTable(Data, "rtStockItem.DBF",
                  PositionalFields(45, {{SI_PLU, {"PLU", ftInteger}}, {SI_MINLEVEL, {"MINLEVEL", ftInteger}},
                                        {SI_MAXLEVEL, {"MAXLEVEL", ftInteger}}, {SI_WARLEVEL, {"WARLEVEL", ftInteger}},
                                        {SI_ORDLEVEL, {"ORDLEVEL", ftInteger}}, {SI_QTY, {"N_QTY", ftInteger}}}),
                  {StockRow(1001, 5, 0, 10, 20, 5), StockRow(1002, 0, 8, 0, 0, 6), StockRow(1003, 2, 4, 10, 30, 20)});
        MakeTable(Data, "SaleUnits.DBF", {{"ID", ftInteger}, {"NAME", ftString, 20}}, {});
        MakeTable(Data, "Vendors.DB", {{"ID", ftInteger}, {"Vendor Name", ftString, 30}}, {{1, "Fresh Fields"}, {2, "Northbank"}});
        CreateOrderTables(Data);

        // One folder serves as all four data paths, so every table above is found whichever path a
        // reader uses.
        Settings.DataPath = Settings.RetailPath = Settings.StockPath = Settings.EntrancePath = Data;
        Settings.FormsPath = Dir.filePath("FORMS");
        Settings.CategoryTitle = QStringLiteral("Category");
        // The numbers are column tags: 29 brings in the category column that the last test looks
        // up, while 30 is left out and must have no column there.
        Settings.ProductView = QStringLiteral("1,2,3,29");
        SetDravikData(&Settings);
        CreateGroupList(Data);
        CreateProductsList(Data, TProductStation());
        ProductsList();
        // Collects the message texts instead of stopping the run at a modal box, and answers 0.
        // The hook captures the fixture, so it has to be removed before the fixture is destroyed.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
    }
    // Runs roughly against the order of setup: the dialog first, then the loaders and lists, and
    // the settings pointer last, since it refers to a member of this fixture.
    void TearDown() override
    {
        FDialog.reset();
        FreeOrderInfoLoader();
        FreeProductEditor();
        FreeSideTableLoaders();
        DestroyProductsList();
        DestroyGroupList();
        DestroyProductSelections();
        FreeProductBaseLists();
        FreeProfileManager();
        MessageBoxes::SetHook({});
        SetDravikData(nullptr);
    }

    // The levels come in the order minimum, warning, order, maximum, followed by the quantity, all
    // plain integers that are easy to swap. For example, StockRow(1001, 5, 0, 10, 20, 5) is Milk
    // with minimum 5, no warning level, order level 10, maximum 20 and 5 in stock.
    static QVariantList StockRow(int plu, int minLevel, int warnLevel, int ordLevel, int maxLevel, int qty)
    {
        QVariantList values(45);
        values[SI_PLU] = plu, values[SI_MINLEVEL] = minLevel, values[SI_WARLEVEL] = warnLevel;
        values[SI_ORDLEVEL] = ordLevel, values[SI_MAXLEVEL] = maxLevel, values[SI_QTY] = qty;
        return values;
    }
    // Creates the dialog on the first call and returns the same one until FDialog is reset. A test
    // that must change files, settings or the validity data before the dialog reads them has to do
    // so before this call.
    TRetailSeekStock &Dialog()
    {
        if (!FDialog)
            FDialog = std::make_unique<TRetailSeekStock>();
        return *FDialog;
    }
    // Returns the PLUs in grid order. A view row is first mapped to its record, because the two
    // numberings can differ, and a product with several matching barcodes appears several times.
    QList<int> Rows()
    {
        QList<int> plus;
        TStockItemsSource *source = Dialog().ProductSource();
        for (int row = 0; row < source->rowCount(); ++row)
            plus << source->Product(source->RecordOfRow(row))->PLU();
        return plus;
    }
    // Returns the object the dialog works with, not a copy, so tests set Rest, Orderable or
    // History directly on it.
    static TProductInfo *Product(int plu) { return ProductsList()->SeekProduct(plu); }
    // Runs `act` on the dialog once it is shown modally.
    static void WhileShown(std::function<void(TRetailSeekStock &)> act)
    {
        // The zero timer fires only when an event loop runs, here the one of the modal call, so
        // this must be queued before that call. The action has to accept or reject the dialog, or
        // the modal call does not return, and anything it captures by reference must still exist
        // then.
        QTimer::singleShot(0, [act = std::move(act)] {
            auto *shown = dynamic_cast<TRetailSeekStock *>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            act(*shown);
        });
    }
    // Replaces the selection with whole rows for the given PLUs. The order of the list has no
    // effect on the order in which the dialog later returns the products. Each product must be in
    // the grid, since its row is looked up there.
    static void Select(TRetailSeekStock &dialog, const QList<int> &plus)
    {
        QItemSelectionModel *selection = dialog.Grid->selectionModel();
        selection->clear();
        TStockItemsSource *source = dialog.ProductSource();
        for (int plu : plus)
            selection->select(source->index(source->RowOfRecord(source->IndexOf(Product(plu))), 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The packages shown for a product: "article|name|qty|preferred|price".
    QStringList Packages(int plu)
    {
        // Without the wait, the loader could still be reading and the rows would be incomplete.
        // Focusing the product is what makes the package grid show its packages.
        Dialog().WaitForPackages();
        EXPECT_TRUE(Dialog().FocusProduct(Product(plu)));
        QStringList rows;
        TSeekPackageSource *source = Dialog().PackageSource();
        for (int row = 0; row < source->rowCount(); ++row) {
            QStringList cells;
            // The edit role gives raw values, so a price of 4.50 reads as 4.5 and the preferred
            // flag as true or false.
            for (int column = 0; column < source->columnCount(); ++column)
                cells << source->index(row, column).data(Qt::EditRole).toString();
            rows << cells.join('|');
        }
        return rows;
    }

    QTemporaryDir Dir;
    QString Data;
    // Its address is registered as the global settings, so a test may change a field after setup,
    // but the object must outlive that registration.
    TDravikData Settings;
    QStringList Boxes;
    std::unique_ptr<TRetailSeekStock> FDialog;
};

TEST_F(RetailSeekStockTest, ListsOrderableStockProductsAndNarrowsByText)
{
    // One filter setting with the PLUs expected for it, sorted ascending and with repeats kept.
    struct TCase {
        const char *Name, *Barcode, *SupArticle;
        QList<int> Rows;
    };
    const TCase cases[] = {
        {"", "", "", {1001, 1002, 1003}},                // no sale-only, deleted or unorderable product
        {"*u*", "", "", {1002, 1003}},
        {"", "540000000100", "", {1001, 1001}},           // once per matching barcode row
        {"", "5400000003", "", {1003}},
        {"", "87", "", {1002}},
        {"", "9", "", {}},
        {"", "54", "", {1001, 1001, 1003}},
        {"milk", "54", "", {1001, 1001}},                // the masks still apply
        {"", "", "mlk", {1001}},                         // once, though both of its articles match
        {"", "", "-", {1001, 1002}},                     // the deleted supply row of Yoghurt does not count
        {"", "", "YOG", {}},
    };
    // Cream is a valid stock product, so this flag alone keeps it out of all the cases below.
    Product(1005)->Orderable = 0;
    for (const TCase &c : cases) {
        // No case fills both the supplier article and the barcode, because a change in one clears
        // the other. The grid is rebuilt directly, without waiting for the filter timer that the
        // edits start.
        Dialog().NameEdit->setText(QString::fromLatin1(c.Name));
        Dialog().SupArtEdit->setText(QString::fromLatin1(c.SupArticle));
        Dialog().BarcodeEdit->setText(QString::fromLatin1(c.Barcode));
        Dialog().UpdateProductGrid();
        QList<int> rows = Rows();
        // Sorted because the cases are about which rows appear and how often, not about their
        // order.
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.Rows) << c.Name << " / " << c.Barcode << " / " << c.SupArticle;
    }
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

// The switch lifts only the orderable condition. Cola, which is no stock product, and the deleted
// cheese stay out either way. SetOnlyOrderable takes effect at once, with no separate call to
// rebuild the grid.
TEST_F(RetailSeekStockTest, OnlyOrderableSwitch)
{
    Product(1005)->Orderable = 0;
    Dialog().UpdateProductGrid();
    EXPECT_FALSE(Rows().contains(1005));
    Dialog().SetOnlyOrderable(false);   // the transfer dialog's way
    EXPECT_TRUE(Rows().contains(1005));
    EXPECT_FALSE(Rows().contains(1004));
    EXPECT_FALSE(Rows().contains(1006));
    Dialog().SetOnlyOrderable(true);
    EXPECT_FALSE(Rows().contains(1005));
}

TEST_F(RetailSeekStockTest, BarcodeAndSupplierArticleClearEachOtherAndFilterOnceAfterTheFirstChange)
{
    TRetailSeekStock &dialog = Dialog();
    dialog.SupArtEdit->setText("MLK");
    dialog.BarcodeEdit->setText("54");
    EXPECT_TRUE(dialog.SupArtEdit->text().isEmpty());
    dialog.SupArtEdit->setText("BTR");
    EXPECT_TRUE(dialog.BarcodeEdit->text().isEmpty());
    EXPECT_EQ(dialog.SupArtEdit->text(), "BTR");

    // A direct rebuild also drops the timer left pending by the edits above, so the next edit is
    // sure to be the one that starts it.
    dialog.UpdateProductGrid();
    ASSERT_FALSE(dialog.FilterTimer->isActive());
    dialog.NameEdit->setText("b");
    ASSERT_TRUE(dialog.FilterTimer->isActive());
    // This uses up 300 ms of the timer's interval. Had the second edit restarted the timer, that
    // time would be back on the remaining time and the 450 ms limit would be passed.
    QTest::qWait(300);
    dialog.NameEdit->setText("butter");   // does not put the rebuild off
    EXPECT_LE(dialog.FilterTimer->remainingTime(), 450);
    EXPECT_EQ(Rows(), QList<int>({1002}));   // not rebuilt yet: the supplier article alone
    // The result is the same after the rebuild, since Butter meets both the article BTR and the
    // name filter. The supplier article is then cleared, or Milk could not match.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.FilterTimer->isActive(), 2000);
    EXPECT_EQ(Rows(), QList<int>({1002}));
    dialog.SupArtEdit->clear();
    dialog.NameEdit->setText("milk");
    QTRY_COMPARE_WITH_TIMEOUT(Rows(), QList<int>({1001}), 2000);
}

TEST_F(RetailSeekStockTest, RowStylesAtTheLevels)
{
    struct TCase {
        int Rest, Min, Warn;
        TStockItemsSource::TRowStyle Style;
    };
    // The two limits differ at equality: a stock equal to the minimum is an alarm, while a stock
    // equal to the warning level is normal. A level of 0 counts as not set, so even a stock of -3
    // gets no style when both are 0.
    const TCase cases[] = {
        {5, 5, 0, TStockItemsSource::rsAlarm},     // at the minimum
        {4, 5, 8, TStockItemsSource::rsAlarm},
        {6, 5, 8, TStockItemsSource::rsWarning},   // above the minimum, below the warning level
        {6, 0, 8, TStockItemsSource::rsWarning},
        {8, 5, 8, TStockItemsSource::rsNormal},
        {0, 0, 0, TStockItemsSource::rsNormal},    // no levels: never styled
        {-3, 0, 0, TStockItemsSource::rsNormal},
    };
    Dialog().UpdateProductGrid();
    TStockItemsSource *source = Dialog().ProductSource();
    const QModelIndex milk = source->index(source->RowOfRecord(source->IndexOf(Product(1001))), 0);
    for (const TCase &c : cases) {
        // The same index is read after each change with no rebuild in between, so the style has to
        // be worked out from the product's current fields at each read.
        Product(1001)->Rest = c.Rest, Product(1001)->MinLevel = c.Min, Product(1001)->WarnLevel = c.Warn;
        EXPECT_EQ(milk.data(TStockItemsSource::RowStyleRole).toInt(), int(c.Style)) << c.Rest << " " << c.Min << " " << c.Warn;
        // A background is supplied only for styled rows; a normal row returns an invalid value and
        // keeps the view's own colour.
        EXPECT_EQ(milk.data(Qt::BackgroundRole).isValid(), c.Style != TStockItemsSource::rsNormal);
    }
    // As read from the stock table: Butter 6 under warning level 8, Yoghurt 20 above both levels.
    EXPECT_EQ(TStockItemsSource::RowStyle(*Product(1002)), TStockItemsSource::rsWarning);
    EXPECT_EQ(TStockItemsSource::RowStyle(*Product(1003)), TStockItemsSource::rsNormal);
}

TEST_F(RetailSeekStockTest, ChoosingReturnsTheSelectedRowsAndTheSupplierNarrows)
{
    WhileShown([](TRetailSeekStock &dialog) {
        Select(dialog, {1003, 1001});
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    // The 42 shows that accepting replaces the list rather than adding to it. The rows were
    // selected as 1003, 1001 and come back as 1001, 1003.
    QList<int> plus{42};
    ASSERT_TRUE(Dialog().SelectProductList(plus, 0));
    EXPECT_EQ(plus, QList<int>({1001, 1003}));

    // Supplier 2 delivers Milk and Butter only.
    QList<int> shown;
    WhileShown([&shown, this](TRetailSeekStock &dialog) {
        shown = Rows();
        dialog.reject();
    });
    // Supplier 2 has supply rows for products 1001 and 1002, so Yoghurt and Cream drop out.
    EXPECT_FALSE(Dialog().SelectProductList(plus, 2));
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, QList<int>({1001, 1002}));
    EXPECT_EQ(plus, QList<int>({1001, 1003}));   // cancelled: the list is left alone

    // With a supplier, a barcode lists only the products it delivers.
    Dialog().BarcodeEdit->setText("54");
    Dialog().UpdateProductGrid();
    EXPECT_EQ(Rows(), QList<int>({1001, 1001}));
}

// In the category list, -1 restricts nothing by itself: with {-1, 2} only category 2 is shown and
// the selector is locked, while {-1} alone leaves the selector open and lists every orderable
// stock product.
TEST_F(RetailSeekStockTest, CategoriesRestrictTheSelectionAndLockTheCategorySelector)
{
    TRetailSeekStock &dialog = Dialog();
    QList<int> shown;
    bool locked = false;
    WhileShown([&](TRetailSeekStock &shownDialog) {
        shown = Rows();
        locked = shownDialog.SelectorFrame->CategoryReadOnly;
        // A click on a category node changes nothing while the categories are locked.
        QTreeWidgetItem *fresh = shownDialog.SelectorFrame->FCategoryRootItem->child(0);
        // Calls the click handler directly. The check after the dialog closes, that the chosen
        // categories are still just 2, shows that the click was ignored.
        shownDialog.SelectorFrame->OnClickTreeItem(fresh, false);
        shownDialog.reject();
    });
    QList<int> plus;
    EXPECT_FALSE(dialog.SelectProductList(plus, {-1, 2}, 0));
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, QList<int>({1002, 1003}));
    EXPECT_TRUE(locked);
    QList<int> chosen;
    EXPECT_TRUE(dialog.SelectorFrame->GetSelectedNodes(3, chosen));
    EXPECT_EQ(chosen, QList<int>({2}));

    WhileShown([&](TRetailSeekStock &shownDialog) {
        shown = Rows();
        locked = shownDialog.SelectorFrame->CategoryReadOnly;
        shownDialog.reject();
    });
    dialog.SelectProductList(plus, {-1}, 0);
    EXPECT_FALSE(locked);
    // These are Milk, Butter, Yoghurt and Cream. The lock from the previous call has to be lifted
    // by this one, as both use the same dialog.
    EXPECT_EQ(shown.size(), 4);   // Cream is orderable here
}

// A product is taken when its stock is below its order level or when it has order history, but
// only if it is an undeleted stock product. Thus Milk and Cream qualify, and history does not help
// Cola or the old cheese.
TEST_F(RetailSeekStockTest, SelectAllTakesWhatNeedsOrderingThroughTheCallback)
{
    // Milk is at 5 with order level 10; Yoghurt at 20 is above its order level; Cream and the
    // deleted cheese have history, and so does Cola, which is no stock product.
    for (int plu : {1005, 1006, 1004})
        Product(plu)->History = 3;
    // Butter is in the list beforehand and must be gone afterwards: SelectAll replaces the
    // contents and returns the new count.
    QList<TProductInfo *> list{Product(1002)};
    EXPECT_EQ(Dialog().SelectAll(list), 2);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->PLU(), 1001);
    EXPECT_EQ(list[1]->PLU(), 1005);
    // The quantity is the maximum less the stock: 20 - 5 = 15.
    EXPECT_EQ(Product(1001)->ToOrder, 15);   // up to the maximum of 20
    // The test itself does not wait for the packages, so SelectAll must have finished loading them
    // before it returns.
    EXPECT_TRUE(Dialog().PackagesLoaded());

    // A callback that returns false leaves the product out of both the list and the count, here
    // Cream.
    EXPECT_EQ(Dialog().SelectAll(list, [](TProductInfo *product) { return product->PLU() != 1005; }), 1);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0]->PLU(), 1001);
}

// The lookup may need a different index on the supply table, but the caller's setting has to be
// back afterwards. Both an empty setting and a named field are tried, and the index name must stay
// empty so that it does not compete with the field names.
TEST_F(RetailSeekStockTest, CanDeliverKeepsTheTablesIndex)
{
    TTable &supply = Dialog().SupplyTable();
    for (const QString &former : {QString(), QStringLiteral("ARTICUL")}) {
        supply.SetIndexFieldNames(former);
        EXPECT_TRUE(Dialog().CanDeliver(1, 1001));
        EXPECT_TRUE(Dialog().CanDeliver(2, 1001));
        EXPECT_TRUE(Dialog().CanDeliver(2, 1002));
        EXPECT_FALSE(Dialog().CanDeliver(1, 1002));
        EXPECT_FALSE(Dialog().CanDeliver(2, 4242));
        EXPECT_EQ(supply.IndexFieldNames(), former);
        EXPECT_TRUE(supply.IndexName().isEmpty());
    }
}

// The package list follows the supply table's row order. Of its five rows four are kept, and the
// deleted Yoghurt row counts here although the supplier article filter ignores it.
TEST_F(RetailSeekStockTest, PackagesOfTheFocusedProductInLoadOrder)
{
    EXPECT_EQ(Packages(1001), QStringList({"MLK-1|Tray|6|true|4.5", "mlk-2x||12|false|8"}));   // 99: no such package
    EXPECT_EQ(Packages(1002), QStringList({"BTR-7|Tray|6|true|15"}));
    EXPECT_EQ(Packages(1003), QStringList({"YOG-3|Crate|12|true|9"}));                        // deleted rows too
    EXPECT_EQ(Dialog().PackageList().LoadedCount(), 4);                                       // not 7777's
    // No product matches this name, so nothing has the focus and the package grid must become
    // empty rather than keep the last product's rows.
    Dialog().NameEdit->setText("nothing");
    Dialog().UpdateProductGrid();
    EXPECT_EQ(Dialog().PackageSource()->rowCount(), 0);
}

TEST_F(RetailSeekStockTest, WithoutThePackageTableTheNamesStayEmpty)
{
    // Must happen before the dialog is created, because creating it starts the package load. The
    // supply rows are still listed, only with an empty name.
    ASSERT_TRUE(QFile::remove(QDir(Data).filePath("rtProdPack.DBF")));
    EXPECT_EQ(Packages(1001), QStringList({"MLK-1||6|true|4.5", "mlk-2x||12|false|8"}));
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(RetailSeekStockTest, PackagesSkipProductsNotValidAtThisStation)
{
    // The validity data is shared by the whole process, so it is dropped here before being set up
    // with eight bits per record, and again at the end so that later tests do not inherit it.
    FreeValidities();
    Validities().DefaultBitsSize = 8;
    TFieldDefs fields;
    fields.Add(QStringLiteral("ID"), ftInteger);
    fields.Add(QStringLiteral("VALIDITY"), ftString, 10);
    TIndexDefs indexes;
    indexes.Add(QStringLiteral("ID"), QStringLiteral("ID"));
    DbTest::CreateTable(Data, QStringLiteral("PRODVALID.DBF"), fields, 3, indexes);
    Validities().ProductValidity().Setup(3, Data);
    TQBits otherStation(8);
    otherStation.Reset(0);
    // Butter's record carries bit 1 only, and the expectations below treat that as not covering
    // station 1. Bit index and station number are therefore not the same.
    otherStation.SetBit(1, true);
    Validities().ProductValidity().SetRecordBits(1002, otherStation);
    // Both settings must be in place before the first call that creates the dialog, since the
    // loader checks validity while reading.
    Settings.UsePosValidityWithConcepts = true;
    Settings.StationID = 1;

    EXPECT_EQ(Packages(1001).size(), 2);
    Dialog().PackageList().SeekPackages(Product(1002));
    EXPECT_EQ(Dialog().PackageList().Count(), 0);
    // Four rows less Butter's one: the row is skipped during the load, not hidden later.
    EXPECT_EQ(Dialog().PackageList().LoadedCount(), 3);
    // The dialog goes first, so that nothing of it is left working with the validity data when
    // that is freed.
    FDialog.reset();
    FreeValidities();
}

TEST_F(RetailSeekStockTest, AddAndChangeThroughTheProductEditor)
{
    auto editor = std::make_unique<TStandInEditor>(Data);
    // Ownership passes to the product editor on the next line, so this plain pointer is good only
    // until the editor is freed in teardown.
    TStandInEditor *standIn = editor.get();
    ProductEditor()->SetDefaultEditor(std::move(editor));
    TRetailSeekStock &dialog = Dialog();
    // The selected group is the one handed to the editor on Add, so the new product lands in group
    // 2 and stays visible under the group filter.
    dialog.GroupFrame->SetSelectedGroupID(2);
    dialog.UpdateProductGrid();
    ASSERT_TRUE(dialog.AddAction->isEnabled());
    dialog.AddAction->trigger();
    EXPECT_EQ(standIn->Groups, QStringList({"2"}));
    ASSERT_NE(dialog.FocusedProduct(), nullptr);
    EXPECT_EQ(dialog.FocusedProduct()->PLU(), 1010);
    EXPECT_TRUE(Rows().contains(1010));

    ASSERT_TRUE(dialog.FocusProduct(Product(1001)));
    dialog.EditAction->trigger();
    TStockItemsSource *source = dialog.ProductSource();
    const int row = source->RowOfRecord(source->IndexOf(Product(1001)));
    EXPECT_EQ(source->index(row, 3).data().toString(), "Full milk");
    EXPECT_EQ(Packages(1001).size(), 2);

    // This is a global switch that the action picks up on the next grid update. It is checked with
    // EXPECT, which carries on after a failure, so the reset below still runs and later tests find
    // Add enabled.
    RetailSeekAddEnabled = false;
    dialog.UpdateProductGrid();
    EXPECT_FALSE(dialog.AddAction->isEnabled());
    RetailSeekAddEnabled = true;
}

TEST_F(RetailSeekStockTest, OpensAndClosesWhileThePackagesLoad)
{
    // Closed at once, while the loader may still read: it is stopped and joined, nothing leaks.
    for (int round = 0; round < 20; ++round) {
        auto dialog = std::make_unique<TRetailSeekStock>();
        // Even rounds destroy the dialog straight after construction, while odd rounds first let
        // queued events run, so closing is tried at two different stages of the load.
        if (round % 2)
            QCoreApplication::processEvents();
    }
    Dialog().WaitForPackages();
    EXPECT_EQ(Dialog().PackageList().LoadedCount(), 4);
}


TEST_F(RetailSeekStockTest, OrderHistoryWeeksAdviceAndSelectorColumns)
{
    // Orders 20 and 3 days ago: three weeks of history exist. Milk was ordered in week 1 only.
    const QDate today = QDate::currentDate();
    // Appends rows given as field and value pairs, looking fields up by name, so a row may leave
    // out columns it does not need.
    const auto append = [this](const char *name, const std::vector<std::vector<std::pair<const char *, QVariant>>> &rows) {
        TTable table;
        table.SetDatabaseName(Data);
        table.SetTableName(QString::fromLatin1(name));
        table.Open();
        for (const auto &row : rows) {
            table.Append();
            for (const auto &[field, value] : row)
                table.FieldByName(QString::fromLatin1(field)).SetValue(value);
            table.Post();
        }
    };
    // Dates are relative to today, so the test gives the same result whenever it runs. The oldest
    // order is 20 days back, and 20 / 7 is rounded up to the 3 weeks expected below.
    append("rtOrders.DBF", {{{"ID", 1}, {"ORDERDATE", today.addDays(-20)}, {"STATE", 2}},
                            {{"ID", 2}, {"ORDERDATE", today.addDays(-3)}, {"STATE", 2}}});
    append("rtOrdDetls.DBF", {{{"ID", 1}, {"ORDERID", 2}, {"PLU", 1001}, {"ITEMSQTY", 18}, {"SRCMENU", 0}},
                              {{"ID", 2}, {"ORDERID", 1}, {"PLU", 1003}, {"ITEMSQTY", 7}, {"SRCMENU", 0}}});
    EXPECT_EQ(Dialog().OrderHistoryWeeks(), 3);
    // Limits the history to one week, which takes in the order of 3 days ago with 18 Milk and
    // leaves out the one of 20 days ago with 7 Yoghurt.
    Dialog().RefreshOrderInfo(1);
    EXPECT_EQ(Product(1001)->History, 18);
    EXPECT_EQ(Product(1003)->History, 0);   // its order lies before the week

    TStockItemsSource *source = Dialog().ProductSource();
    // Finds the column by its tag, because its position depends on the product view. The marker
    // text tells a missing column from a cell that is merely empty.
    const auto cell = [source](int plu, int tag) {
        const int row = source->RowOfRecord(source->IndexOf(Product(plu)));
        for (int column = 0; column < source->columnCount(); ++column)
            if (source->GetItemHandle(column) == tag)
                return source->index(row, column).data().toString();
        return QStringLiteral("<no column>");
    };
    EXPECT_EQ(cell(1001, 101), "18");
    EXPECT_EQ(cell(1001, 100), "18");       // the history is the advice
    // The advice is given although Yoghurt's stock of 20 is above its order level of 10. That
    // level decides whether SelectAll takes a product, not what this column shows.
    EXPECT_EQ(cell(1003, 100), "10");       // else up to the maximum: 30 - 20
    // Butter has no history and a maximum of 0 against a stock of 6, so the difference is negative
    // and the cell stays empty instead of showing -6.
    EXPECT_EQ(cell(1002, 100), "");         // nothing to order shows nothing
    EXPECT_EQ(cell(1002, 29), "Chilled");   // the category column the product view asks for
    EXPECT_EQ(cell(1001, 30), "<no column>");
}

} // namespace
