// The filter items on product classifications, suppliers, dimension values and stock locations:
// their tests of ticket lines and stock figures, and the trees they fill.
#include "reports/framework/SelectorsFilter.h"

#include "products/ProductSelections.h"
#include "products/ProductsList.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/CheckDataModule.h"
#include "reports/framework/FilterView.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/StockReportData.h"
#include "reports/framework/tests/FilterItemsFixture.h"

#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace SelectorsFilterTests {

using namespace TestSupport;

// A product line whose every classification field holds `value` (supplier included).
void AddClassifiedLine(TTicket &ticket, int value, std::vector<quint32> dimensions = {})
{
    auto line = std::make_unique<TProduct>();
    line->nCode = N_CODE_PRODUCT;
    line->Brand = line->Department = line->Category = line->Variety = value;
    line->Selector1 = line->Selector2 = line->Selector3 = line->Selector4 = value;
    line->SupplierID = value;
    line->Dimensions = std::move(dimensions);
    ticket.AddProduct(std::move(line));
}

// The values of the ticket's product lines, by the brand field.
QList<int> LineValues(const TTicket &ticket)
{
    QList<int> values;
    for (const auto &line : ticket.Products())
        values << line->Brand;
    return values;
}

class SelectorsFilter : public FilterItemsFixture {
protected:
    void SetUp() override
    {
        FilterItemsFixture::SetUp();
        RetailFolder = Dir.filePath(QStringLiteral("RETAIL"));
        StockFolder = Dir.filePath(QStringLiteral("STOCK"));
        QDir().mkpath(RetailFolder);
        QDir().mkpath(StockFolder);
        Data.RetailPath = RetailFolder + u'/';
        Data.StockPath = StockFolder + u'/';
        DestroyProductSelections();
    }
    void TearDown() override
    {
        DestroyProductSelections();
        FilterItemsFixture::TearDown();
    }

    QString RetailFolder, StockFolder;
};

TEST_F(SelectorsFilter, ClassificationItemsTestTicketLines)
{
    // Tickets by the values of their product lines; each has one payment line.
    struct TCase {
        const char *name;
        bool checked;
        QList<qint32> list;
        bool onlyRecords;
        QList<int> lines;
        bool passes;
        QList<int> left;   // the product lines left afterwards
    };
    const TCase cases[] = {
        {"only NOT DEFINED, one line without", true, {0}, false, {5, 0}, true, {5, 0}},
        {"only NOT DEFINED, all classified", true, {0}, false, {5, 7}, false, {5, 7}},
        {"include, some line listed", true, {5}, false, {7, 5}, true, {7, 5}},
        {"exclude, some line outside", false, {5}, false, {5, 7}, true, {5, 7}},
        {"exclude, every line listed", false, {5}, false, {5, 5}, false, {5, 5}},
        {"value list, no product line", true, {5}, false, {}, false, {}},
        {"nothing chosen", false, {}, false, {5}, false, {5}},
        {"everything chosen", true, {}, true, {5}, true, {5}},
        {"only-records include keeps the listed", true, {5, 9}, true, {5, 7, 9, 5}, true, {5, 9, 5}},
        {"only-records include, none left", true, {5}, true, {7, 8}, false, {}},
        {"only-records exclude drops the listed", false, {5}, true, {5, 7, 5}, true, {7}},
    };
    for (const TCase &c : cases) {
        TBrandFilter brand;
        SetChoice(brand, c.checked, c.list, c.onlyRecords);
        auto ticket = FixtureTicket(1);
        for (int value : c.lines)
            AddClassifiedLine(*ticket, value);
        AddPaymentLine(*ticket, {});
        EXPECT_EQ(brand.FilterData(Period, rdSales, TReportRecord(ticket.get())), c.passes) << c.name;
        EXPECT_EQ(LineValues(*ticket), c.left) << c.name;
        EXPECT_EQ(ticket->Payments().size(), 1u) << c.name << ": payment lines are never pruned";
    }
}

TEST_F(SelectorsFilter, EachItemReadsItsOwnFieldOfLinesAndStockFigures)
{
    TProductInfo product;
    product.Brand = 1, product.Department = 2, product.Category = 3, product.Variety = 4;
    product.Selection1 = 5, product.Selection2 = 6, product.Selection3 = 7, product.Selection4 = 8;
    TProduct line;
    line.Brand = 11, line.Department = 12, line.Category = 13, line.Variety = 14;
    line.Selector1 = 15, line.Selector2 = 16, line.Selector3 = 17, line.Selector4 = 18;
    line.SupplierID = 20;
    TStockTicket known, unknown;
    known.Product = &product;
    known.SupplierID = unknown.SupplierID = 9;

    struct TCase { std::unique_ptr<TSelectorsFilter> item; int id, lineValue, stockValue, unknownValue; };
    TCase cases[] = {
        {std::make_unique<TBrandFilter>(), 10, 11, 1, 0},     {std::make_unique<TDepartmentFilter>(), 11, 12, 2, 0},
        {std::make_unique<TCategoryFilter>(), 12, 13, 3, 0},  {std::make_unique<TVarietyFilter>(), 13, 14, 4, 0},
        {std::make_unique<TSelector1Filter>(), 15, 15, 5, 0}, {std::make_unique<TSelector2Filter>(), 16, 16, 6, 0},
        {std::make_unique<TSelector3Filter>(), 17, 17, 7, 0}, {std::make_unique<TSelector4Filter>(), 18, 18, 8, 0},
        // A figure whose product is unknown keeps its own supplier.
        {std::make_unique<TSupplierFilter>(), 20, 20, 9, 9},
    };
    for (TCase &c : cases) {
        EXPECT_EQ(c.item->FilterID(), c.id);
        EXPECT_EQ(c.item->GetKeyValue(line), c.lineValue) << c.id;
        EXPECT_EQ(c.item->GetStockKeyValue(known), c.stockValue) << c.id;
        EXPECT_EQ(c.item->GetStockKeyValue(unknown), c.unknownValue) << c.id;
        // Stock figures against the list; the data kinds it does not test pass.
        SetChoice(*c.item, true, {c.stockValue});
        EXPECT_TRUE(c.item->FilterData(Period, rdStock, TReportRecord(&known))) << c.id;
        EXPECT_TRUE(c.item->UsesProductProperties()) << c.id;
        SetChoice(*c.item, false, {c.stockValue});
        EXPECT_FALSE(c.item->FilterData(Period, rdStock, TReportRecord(&known))) << c.id;
        TCheckRecord check;
        EXPECT_TRUE(c.item->FilterData(Period, rdCheck, TReportRecord(&check))) << c.id;
    }

    // "NOT DEFINED" holds the figures of products the product list does not know.
    TBrandFilter brand;
    SetChoice(brand, true, {0});
    EXPECT_TRUE(brand.FilterData(Period, rdStock, TReportRecord(&unknown)));
    EXPECT_FALSE(brand.FilterData(Period, rdStock, TReportRecord(&known)));
}

TEST_F(SelectorsFilter, SupplierItemAlwaysPrunesOtherSuppliers)
{
    for (bool onlyRecords : {false, true}) {
        TSupplierFilter supplier;
        SetChoice(supplier, true, {7}, onlyRecords);
        auto mixed = FixtureTicket(1);
        AddClassifiedLine(*mixed, 7);
        AddClassifiedLine(*mixed, 8);
        AddPaymentLine(*mixed, {});
        auto other = FixtureTicket(1);
        AddClassifiedLine(*other, 8);
        AddPaymentLine(*other, {});
        EXPECT_TRUE(supplier.FilterData(Period, rdSales, TReportRecord(mixed.get())));
        EXPECT_EQ(LineValues(*mixed), QList<int>{7}) << onlyRecords;
        EXPECT_FALSE(supplier.FilterData(Period, rdSales, TReportRecord(other.get())));
        EXPECT_TRUE(other->Products().empty());
        EXPECT_EQ(other->Payments().size(), 1u);
        EXPECT_FALSE(supplier.OnlySelected()) << "the switch reads false after a test";
    }
}

TEST_F(SelectorsFilter, DimensionLinesMustCarryEveryListedValue)
{
    const quint32 red = quint32(TDimensionsFilter::DimensionValue(1, 10));
    const quint32 blue = quint32(TDimensionsFilter::DimensionValue(1, 11));
    const quint32 large = quint32(TDimensionsFilter::DimensionValue(2, 20));
    // Lines 1 to 3: red and large, red alone, blue and large.
    const std::vector<quint32> lines[] = {{red, large}, {red}, {blue, large}};
    struct TCase { const char *name; bool checked; QList<qint32> list; bool onlyRecords; bool passes; QList<int> left; };
    const TCase cases[] = {
        {"include of two values", true, {qint32(red), qint32(large)}, false, true, {1, 2, 3}},
        {"include of two values, pruned", true, {qint32(red), qint32(large)}, true, true, {1}},
        {"include no line holds whole", true, {qint32(red), qint32(blue)}, false, false, {1, 2, 3}},
        {"include no line holds whole, pruned", true, {qint32(red), qint32(blue)}, true, false, {}},
        {"exclude drops the matching lines", false, {qint32(red)}, true, true, {3}},
        {"exclude, some line without", false, {qint32(large)}, false, true, {1, 2, 3}},
        {"nothing chosen", false, {}, false, false, {1, 2, 3}},
    };
    for (const TCase &c : cases) {
        TDimensionsFilter dimensions;
        SetChoice(dimensions, c.checked, c.list, c.onlyRecords);
        auto ticket = FixtureTicket(1);
        for (int i = 0; i < 3; ++i)
            AddClassifiedLine(*ticket, i + 1, lines[i]);
        AddPaymentLine(*ticket, {});
        EXPECT_EQ(dimensions.FilterData(Period, rdSales, TReportRecord(ticket.get())), c.passes) << c.name;
        EXPECT_EQ(LineValues(*ticket), c.left) << c.name;
        EXPECT_EQ(ticket->Payments().size(), 1u) << c.name;
    }
    // Stock figures carry no dimensions; the stock location item tests nothing but them.
    TDimensionsFilter dimensions;
    SetChoice(dimensions, false, {});
    TStockTicket figure;
    figure.StockID = 2;
    EXPECT_TRUE(dimensions.FilterData(Period, rdStock, TReportRecord(&figure)));
    TStockFilter stock;
    SetChoice(stock, true, {2});
    EXPECT_TRUE(stock.FilterData(Period, rdStock, TReportRecord(&figure)));
    figure.StockID = 3;
    EXPECT_FALSE(stock.FilterData(Period, rdStock, TReportRecord(&figure)));
    auto ticket = FixtureTicket(1);
    EXPECT_TRUE(stock.FilterData(Period, rdSales, TReportRecord(ticket.get())));
}

TEST_F(SelectorsFilter, TreesFromTheirTables)
{
    WriteFixtureTable(RetailFolder, "Brands.DBF", {{"ID", ftInteger}, {"DESCRIPT", ftString, 20}},
                      {{1, "Zuidkust"}, {2, "Alpen"}, {3, "molen"}});
    WriteFixtureTable(RetailFolder, "Selector2.DBF", {{"ID", ftInteger}, {"DESCRIPT", ftString, 20}}, {{4, "Organic"}});
    WriteFixtureTable(StockFolder, "Vendors.DB", {{"ID", ftInteger}, {"Vendor Name", ftString, 30}},
                      {{7, "Northbank"}, {8, "Fresh Fields"}});
    // A value listed before its dimension has no node to go under.
    WriteFixtureTable(RetailFolder, "Dimensions.DBF",
                      {{"ID", ftInteger}, {"DESCRIPT", ftString, 20}, {"PARENT", ftInteger}},
                      {{5, "Size", 0}, {7, "Red", 6}, {6, "Colour", 0}, {8, "Large", 5}, {9, "Blue", 6}, {10, "Lost", 99}});
    const QString blue = QString::number(TDimensionsFilter::DimensionValue(6, 9));
    const QString large = QString::number(TDimensionsFilter::DimensionValue(5, 8));

    struct TCase { std::unique_ptr<TFilterItem> item; QString tree; };
    TCase cases[] = {
        {std::make_unique<TBrandFilter>(), "Alpen[2],molen[3],NOT DEFINED[0],Zuidkust[1]"},
        // The free selectors have no names here: the program keeps no list, the table is read.
        {std::make_unique<TSelector2Filter>(), "NOT DEFINED[0],Organic[4]"},
        {std::make_unique<TSupplierFilter>(), "Fresh Fields[8],Northbank[7]"},
        {std::make_unique<TDimensionsFilter>(), "Colour[6]*{Blue[" + blue + "]},Size[5]*{Large[" + large + "]}"},
    };
    for (TCase &c : cases) {
        QTreeWidget tree;
        c.item->SetupView(tree, Period);
        EXPECT_EQ(TreeText(tree), c.tree) << c.item->FilterID();
        EXPECT_EQ(FilterTree::TreeTag(tree), 1) << c.item->FilterID();
    }
}

TEST_F(SelectorsFilter, UnreadableTablesLeaveTheTreeToTheNextShowing)
{
    struct TCase { std::unique_ptr<TFilterItem> item; QString folder; const char *table; };
    TCase cases[] = {
        {std::make_unique<TCategoryFilter>(), RetailFolder, "Category.DBF"},
        {std::make_unique<TSelector4Filter>(), RetailFolder, "Selector4.DBF"},
        {std::make_unique<TSupplierFilter>(), StockFolder, "Vendors.DB"},
        {std::make_unique<TDimensionsFilter>(), RetailFolder, "Dimensions.DBF"},
    };
    for (TCase &c : cases) {
        QTreeWidget tree;
        EXPECT_NO_THROW(c.item->SetupView(tree, Period)) << c.table;
        EXPECT_EQ(tree.topLevelItemCount(), 0) << c.table;
        EXPECT_EQ(FilterTree::TreeTag(tree), 0) << c.table;

        // The table turns up: the next showing fills the tree.
        if (QString::fromLatin1(c.table) == "Vendors.DB")
            WriteFixtureTable(c.folder, c.table, {{"ID", ftInteger}, {"Vendor Name", ftString, 30}}, {{1, "Late"}});
        else
            WriteFixtureTable(c.folder, c.table, {{"ID", ftInteger}, {"DESCRIPT", ftString, 20}, {"PARENT", ftInteger}},
                              {{1, "Late", 0}});
        c.item->SetupView(tree, Period);
        EXPECT_EQ(FilterTree::TreeTag(tree), 1) << c.table;
        EXPECT_TRUE(TreeText(tree).contains("Late[1]")) << c.table << ": " << TreeText(tree).toStdString();
    }

    // Stock locations: an empty tree that counts as filled.
    TStockFilter stock;
    QTreeWidget tree;
    stock.SetupView(tree, Period);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    EXPECT_EQ(FilterTree::TreeTag(tree), 1);
}

TEST_F(SelectorsFilter, StockLocationsCheckTheirSubLocations)
{
    // Cellar lies in the shop and Shelf in the cellar; Early names a parent listed after it.
    WriteFixtureTable(StockFolder, "STOCKS.DB", {{"ID", ftInteger}, {"Name", ftString, 20}, {"Parent", ftInteger}},
                      {{1, "Shop", 0}, {3, "Cellar", 1}, {2, "Bistro", 0}, {4, "Shelf", 3}, {5, "Early", 6}, {6, "Late", 0},
                       {7, "Locked", 3}});
    TStockFilter stock;
    QTreeWidget tree;
    stock.LoadView(tree, Period);
    EXPECT_EQ(TreeText(tree), "Shop[1]{Cellar[3]{Shelf[4],Locked[7]}},Bistro[2],Early[5],Late[6]");
    QTreeWidgetItem *shop = tree.topLevelItem(0);
    QTreeWidgetItem *cellar = shop->child(0);
    QTreeWidgetItem *shelf = cellar->child(0);
    QTreeWidgetItem *locked = cellar->child(1);
    locked->setFlags(locked->flags() & ~Qt::ItemIsEnabled);

    shop->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(FilterTree::IsChecked(*cellar));
    EXPECT_FALSE(FilterTree::IsChecked(*shelf));
    EXPECT_TRUE(FilterTree::IsChecked(*locked)) << "a disabled check box keeps its state";
    shop->setCheckState(0, Qt::Checked);
    shelf->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(FilterTree::IsChecked(*shop));
    EXPECT_TRUE(FilterTree::IsChecked(*cellar)) << "a location never follows its children";

    // A location with sub-locations is a value of its own.
    stock.SaveView(tree);
    EXPECT_FALSE(stock.Checked());
    EXPECT_EQ(stock.List(), QList<qint32>{4});
}

TEST_F(SelectorsFilter, StandardFilterHasTheseKinds)
{
    TReportFilter filter;
    for (int id = 10; id <= 21; ++id) {
        if (id == 19)
            continue;
        TFilterItem *item = filter.GetFilterItem(id);
        EXPECT_TRUE(id == 14 || id == 21 ? dynamic_cast<TSelectorsFilter *>(item) == nullptr
                                         : dynamic_cast<TSelectorsFilter *>(item) != nullptr)
            << id;
    }
    EXPECT_NE(dynamic_cast<TDimensionsFilter *>(filter.GetFilterItem(14)), nullptr);
    EXPECT_NE(dynamic_cast<TStockFilter *>(filter.GetFilterItem(21)), nullptr);
}

// A report group's filter reads the lines' product-list properties only through a value list of
// an item that tests them; other items and the switches alone do not.
TEST_F(SelectorsFilter, AFilterReadsTheLinesProductPropertiesOnlyThroughTheirItemsValueLists)
{
    struct TCase { int id; bool uses; };
    const TCase cases[] = {{0, false}, {1, false}, {10, true}, {14, false}, {18, true}, {20, true}, {21, false}};
    for (const TCase &c : cases) {
        TReportFilter filter;
        EXPECT_FALSE(filter.UsesProductProperties());
        SetChoice(*filter.GetFilterItem(c.id), true, {5});
        EXPECT_EQ(filter.UsesProductProperties(), c.uses) << c.id;
        SetChoice(*filter.GetFilterItem(c.id), false, {}, true);
        EXPECT_FALSE(filter.UsesProductProperties()) << c.id;
    }
}

} // namespace SelectorsFilterTests
