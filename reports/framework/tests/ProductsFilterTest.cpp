// The products filter item: its test of ticket lines and the other data kinds through products
// and whole groups, its stream, and its tree with the whole-group choice by Ctrl+click.
#include "reports/framework/ProductsFilter.h"

#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/CheckDataModule.h"
#include "reports/framework/CheckDataModuleEx.h"
#include "reports/framework/EntranceData.h"
#include "reports/framework/FilterView.h"
#include "reports/framework/OrderedDataModule.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/StockReportData.h"
#include "reports/framework/tests/FilterItemsFixture.h"
#include "testing/LogCapture.h"

#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace ProductsFilterTests {

using namespace TestSupport;

// The item stream by hand: the group marker and groups when `groups` is not empty.
QByteArray ItemBytes(const QList<qint32> &groups, bool onlyRecords, bool checked, const QList<qint32> &values)
{
    TStreamBytes bytes;
    if (!groups.isEmpty()) {
        bytes.Byte(16).Int32(qint32(groups.size()));
        for (qint32 id : groups)
            bytes.Int32(id);
    }
    bytes.Byte(onlyRecords ? 1 : 0).Byte(checked ? 1 : 0).Int32(values.isEmpty() ? -1 : qint32(values.size()));
    for (qint32 id : values)
        bytes.Int32(id);
    return bytes.Bytes();
}

void Load(TProductsFilter &item, const QByteArray &bytes)
{
    TReportStream stream(bytes);
    item.LoadFromStream(stream, true);
    ASSERT_FALSE(stream.Damaged());
}

QByteArray Saved(TProductsFilter &item)
{
    TReportStream stream;
    item.SaveToStream(stream);
    return stream.Bytes();
}

void AddLine(TTicket &ticket, int plu, const char *group)
{
    auto line = std::make_unique<TProduct>();
    line->nCode = N_CODE_PRODUCT;
    line->nPlu = Money::FromInt(plu);
    line->cGroup = QString::fromLatin1(group);
    ticket.AddProduct(std::move(line));
}

QList<int> LinePlus(const TTicket &ticket)
{
    QList<int> plus;
    for (const auto &line : ticket.Products())
        plus << int(line->nPlu.Raw() / Money::Scale);
    return plus;
}

// Groups: Drinks (1) with Beers (2) below it, Food (3), Old (4, deleted) with Under old (5)
// below it, Empty (6). Sale products: Pils 101 (Beers), Cola 102 (Drinks), soup 103 and Gone 105
// (deleted) of Food, Lost 106 of an unknown group, Relic 107 under the deleted group; Flour 104 of
// Food is no sale product.
class ProductsFilter : public FilterItemsFixture {
protected:
    void SetUp() override
    {
        FilterItemsFixture::SetUp();
        AddGroup(1, 0, "Drinks");
        AddGroup(2, 1, "Beers");
        AddGroup(3, 0, "Food");
        AddGroup(4, 0, "Old", true);
        AddGroup(5, 4, "Under old");
        AddGroup(6, 0, "Empty");
        AddProduct(101, 2, "Pils");
        AddProduct(102, 1, "Cola");
        AddProduct(103, 3, "soup");
        AddProduct(104, 3, "Flour", false);
        AddProduct(105, 3, "Gone", true, true);
        AddProduct(106, 99, "Lost");
        AddProduct(107, 5, "Relic");
        Item.SetLists(&Groups, &Products);
    }
    void AddGroup(int id, int parent, const char *name, bool deleted = false)
    {
        auto group = std::make_unique<TGroupData>();
        group->SetID(id);
        group->SetParentID(parent);
        group->SetName(QString::fromLatin1(name));
        group->l_Deleted = deleted;
        Groups.Add(std::move(group));
    }
    void AddProduct(int plu, int group, const char *name, bool sale = true, bool deleted = false)
    {
        auto product = std::make_unique<TProductInfo>();
        product->SetID(plu);
        product->Group = group;
        product->LongName = QString::fromLatin1(name);
        product->SaleProduct = sale;
        product->Deleted = deleted;
        Products.Add(std::move(product));
    }
    // The tree shown on screen, as the user sees it.
    void Show(QTreeWidget &tree)
    {
        tree.setColumnCount(2);
        tree.resize(400, 400);
        Item.LoadView(tree, Period);
        tree.expandAll();
        tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    }
    static QTreeWidgetItem *Node(const QTreeWidget &tree, const QString &text)
    {
        const auto nodes = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return nodes.isEmpty() ? nullptr : nodes.first();
    }
    static bool Locked(const QTreeWidgetItem &node) { return !node.flags().testFlag(Qt::ItemIsEnabled); }
    void CtrlClick(QTreeWidget &tree, const QRect &area)
    {
        ASSERT_FALSE(area.isEmpty());
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::ControlModifier, area.center());
    }

    TGroupsList Groups;
    TProductsList Products;
    TProductsFilter Item;
};

TEST_F(ProductsFilter, TicketLinesMatchByProductOrWholeGroup)
{
    struct TLine { int plu; const char *group; };
    struct TCase {
        const char *name;
        QList<qint32> groups;
        bool checked;
        QList<qint32> list;
        bool onlyRecords;
        QList<TLine> lines;
        bool passes;
        QList<int> left;
    };
    const TCase cases[] = {
        {"a line of a sub-group of a chosen group", {1}, true, {103}, false, {{101, "2"}}, true, {101}},
        {"a listed line", {1}, true, {103}, false, {{103, "3"}}, true, {103}},
        {"neither listed nor of a chosen group", {1}, true, {103}, false, {{104, "3"}}, false, {104}},
        {"a group text that is no number", {1}, true, {103}, false, {{101, "2x"}, {101, ""}}, false, {101, 101}},
        {"an unknown group", {1}, true, {103}, false, {{101, "77"}}, false, {101}},
        {"no group chosen", {}, true, {103}, false, {{101, "2"}}, false, {101}},
        {"exclude list, listed but of a chosen group", {1}, false, {101}, false, {{101, "2"}}, true, {101}},
        {"exclude list, listed", {1}, false, {101}, false, {{101, "3"}}, false, {101}},
        {"only-records keeps the matching lines", {1}, true, {103}, true, {{101, "2"}, {104, "3"}, {103, "3"}}, true,
         {101, 103}},
        {"only-records, no line left", {1}, true, {103}, true, {{104, "3"}}, false, {}},
        {"only-records exclude drops listed lines outside the groups", {2}, false, {101, 103}, true,
         {{101, "2"}, {103, "3"}, {105, "3"}}, true, {101, 105}},
        {"everything chosen", {}, true, {}, true, {{104, "3"}}, true, {104}},
        {"nothing chosen", {3}, false, {}, false, {{103, "3"}}, false, {103}},
    };
    for (const TCase &c : cases) {
        TProductsFilter item;
        item.SetLists(&Groups, &Products);
        Load(item, ItemBytes(c.groups, c.onlyRecords, c.checked, c.list));
        auto ticket = FixtureTicket(1);
        for (const TLine &line : c.lines)
            AddLine(*ticket, line.plu, line.group);
        AddPaymentLine(*ticket, {});
        EXPECT_EQ(item.FilterData(Period, rdSales, TReportRecord(ticket.get())), c.passes) << c.name;
        EXPECT_EQ(LinePlus(*ticket), c.left) << c.name;
        EXPECT_EQ(ticket->Payments().size(), 1u) << c.name;
        // Only a value list reads the lines' groups, which come from the product list.
        EXPECT_EQ(item.UsesProductProperties(), !c.list.isEmpty()) << c.name;
    }
}

TEST_F(ProductsFilter, OtherDataKindsByTheirProductNumber)
{
    TCheckRecordEx till;
    TStockTicket figure;
    TEntranceAction entrance;
    TCheckRecord cash;
    TPumpOrderList orders;
    const auto passes = [&](int plu) {
        till.cValue = Money::FromRaw(plu * Money::Scale + 9000);   // the integer part counts
        figure.PLU = entrance.PLU = plu;
        QString result;
        result += Item.FilterData(Period, rdCheckEx, TReportRecord(&till)) ? u'+' : u'-';
        result += Item.FilterData(Period, rdStock, TReportRecord(&figure)) ? u'+' : u'-';
        result += Item.FilterData(Period, rdEntrance, TReportRecord(&entrance)) ? u'+' : u'-';
        result += Item.FilterData(Period, rdCheck, TReportRecord(&cash)) ? u'+' : u'-';
        result += Item.FilterData(Period, rdTables, TReportRecord(&orders)) ? u'+' : u'-';
        return result;
    };
    Load(Item, ItemBytes({}, false, false, {101}));   // an exclude list
    EXPECT_EQ(passes(101), "---++");
    EXPECT_EQ(passes(102), "+++++");
    Load(Item, ItemBytes({3}, false, true, {101}));   // an include list; groups count on ticket lines only
    EXPECT_EQ(passes(101), "+++++");
    EXPECT_EQ(passes(103), "---++");
    Load(Item, ItemBytes({}, false, false, {}));       // nothing chosen rejects every kind
    EXPECT_EQ(passes(101), "-----");
}

TEST_F(ProductsFilter, StreamWithAndWithoutGroups)
{
    const QByteArray plain = ItemBytes({}, true, false, {101, 102});
    const QByteArray grouped = ItemBytes({1, 3}, false, true, {103});
    EXPECT_EQ(plain.left(6).toHex(), "010002000000") << "no marker: the item starts with only-records";
    EXPECT_EQ(grouped.left(5).toHex(), "1002000000");

    Load(Item, grouped);
    EXPECT_EQ(Item.SelectedGroups(), QList<qint32>({1, 3}));
    EXPECT_EQ(Item.List(), QList<qint32>{103});
    EXPECT_FALSE(Item.Modified());
    EXPECT_EQ(Saved(Item), grouped);
    // Loaded again: only the last stream's groups.
    Load(Item, ItemBytes({6}, false, true, {}));
    EXPECT_EQ(Item.SelectedGroups(), QList<qint32>{6});
    Load(Item, plain);
    EXPECT_TRUE(Item.SelectedGroups().isEmpty());
    EXPECT_TRUE(Item.OnlySelected());
    EXPECT_EQ(Saved(Item), plain);
}

TEST_F(ProductsFilter, DamagedStreamsLeaveTheItemAsItWas)
{
    const QByteArray good = ItemBytes({1, 3}, false, true, {103, 104});
    Load(Item, ItemBytes({6}, true, false, {101}));
    const QByteArray before = Saved(Item);
    QList<QByteArray> damaged;
    for (int length = 0; length < good.size(); ++length)
        damaged << good.left(length);
    damaged << TStreamBytes().Byte(16).Int32(1000).Int32(1).Byte(0).Byte(1).Int32(-1).Bytes()
            << TStreamBytes().Byte(16).Int32(-2).Byte(0).Byte(1).Int32(-1).Bytes()
            << TStreamBytes().Byte(0).Byte(1).Int32(1000).Int32(5).Bytes();
    for (const QByteArray &bytes : damaged) {
        TReportStream stream(bytes);
        Item.LoadFromStream(stream, true);
        EXPECT_TRUE(stream.Damaged()) << bytes.toHex().constData();
        EXPECT_EQ(Saved(Item), before) << bytes.toHex().constData();
    }

    // In a report's settings: the filter stays as it was and one line is logged.
    struct TGroupReport : TBaseReport {
        TGroupReport() : TBaseReport(nullptr, nullptr) {}
        bool GetChanged() override { return false; }
        void LoadFromStream(TReportStream &stream) override { Filter.LoadFromStream(stream); }
        void SaveToStream(TReportStream &stream) const override { Filter.SaveToStream(stream); }
        mutable TReportFilter Filter;
    } report;
    report.ID = 4;
    report.Title = "Products";
    auto *item = dynamic_cast<TProductsFilter *>(report.Filter.GetFilterItem(2));
    ASSERT_NE(item, nullptr);
    Load(*item, good);
    const QByteArray settings = report.SaveSettings();
    const qsizetype start = settings.indexOf(TStreamBytes().Int32(2).Byte(16).Bytes());
    ASSERT_GT(start, 0);
    LogCapture log;
    report.LoadSettings(settings.left(start + 10));
    EXPECT_EQ(log.Lines().size(), 1) << qPrintable(log.Text());
    EXPECT_EQ(item->SelectedGroups(), QList<qint32>({1, 3}));
    EXPECT_EQ(report.SaveSettings(), settings);
}

TEST_F(ProductsFilter, TreeOfGroupsAndSaleProducts)
{
    QTreeWidget tree;
    Item.SetupView(tree, Period);
    EXPECT_EQ(TreeText(tree), "Drinks[1]*{Beers[2]*{Pils[101]},Cola[102]},Empty[6]*,"
                              "Food[3]*{Gone[105]~,soup[103]},Lost[106],Relic[107]");
    EXPECT_EQ(Node(tree, "Pils")->text(1), "101");

    // Shown: groups without products go; a whole group checks the products added to it since.
    Load(Item, ItemBytes({1}, false, true, {103}));
    Item.LoadView(tree, Period);
    EXPECT_EQ(Node(tree, "Empty"), nullptr);
    QTreeWidgetItem *drinks = Node(tree, "Drinks");
    EXPECT_TRUE(TProductsFilter::ShowsGroupPicture(*drinks));
    EXPECT_FALSE(drinks->data(0, Qt::CheckStateRole).isValid()) << "no check box beside the picture";
    for (const char *text : {"Beers", "Pils", "Cola"}) {
        EXPECT_TRUE(FilterTree::IsChecked(*Node(tree, text))) << text;
        EXPECT_TRUE(Locked(*Node(tree, text))) << text;
    }
    EXPECT_TRUE(FilterTree::IsChecked(*Node(tree, "soup")));
    EXPECT_FALSE(FilterTree::IsChecked(*Node(tree, "Gone")));
    EXPECT_EQ(Node(tree, "Food")->checkState(0), Qt::PartiallyChecked);
    // Saved as the smaller side: on a tie the unchecked products.
    Item.SaveView(tree);
    EXPECT_FALSE(Item.Checked());
    EXPECT_EQ(QSet<qint32>(Item.List().begin(), Item.List().end()), QSet<qint32>({105, 106, 107}));
}

TEST_F(ProductsFilter, CtrlClickLocksAndUnlocksAWholeGroup)
{
    QTreeWidget tree;
    Show(tree);
    QTreeWidgetItem *food = Node(tree, "Food");
    QTreeWidgetItem *soup = Node(tree, "soup");

    CtrlClick(tree, TProductsFilter::CheckBoxRect(tree, *food));
    EXPECT_TRUE(TProductsFilter::ShowsGroupPicture(*food));
    EXPECT_EQ(Item.SelectedGroups(), QList<qint32>{3});
    EXPECT_TRUE(FilterTree::IsChecked(*soup));
    EXPECT_TRUE(Locked(*soup));
    // A plain click on a locked product changes nothing.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, TProductsFilter::CheckBoxRect(tree, *soup).center());
    EXPECT_TRUE(FilterTree::IsChecked(*soup));

    CtrlClick(tree, TProductsFilter::PictureRect(tree, *food));
    EXPECT_FALSE(TProductsFilter::ShowsGroupPicture(*food));
    EXPECT_EQ(food->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(Item.SelectedGroups().isEmpty());
    EXPECT_FALSE(FilterTree::IsChecked(*soup));
    EXPECT_FALSE(Locked(*soup));

    // A plain click on a group's box checks its products without choosing the group whole.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, TProductsFilter::CheckBoxRect(tree, *food).center());
    EXPECT_FALSE(TProductsFilter::ShowsGroupPicture(*food));
    EXPECT_TRUE(FilterTree::IsChecked(*soup));
    EXPECT_TRUE(Item.SelectedGroups().isEmpty());
}

TEST_F(ProductsFilter, LockedProductsKeepTheirMarkWhenTheGroupAboveChanges)
{
    QTreeWidget tree;
    Show(tree);
    QTreeWidgetItem *drinks = Node(tree, "Drinks");
    CtrlClick(tree, TProductsFilter::CheckBoxRect(tree, *Node(tree, "Beers")));
    EXPECT_EQ(drinks->checkState(0), Qt::Checked) << "a whole group counts as checked above it";

    drinks->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(FilterTree::IsChecked(*Node(tree, "Cola")));
    EXPECT_TRUE(FilterTree::IsChecked(*Node(tree, "Pils")));
    drinks->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(FilterTree::IsChecked(*Node(tree, "Cola")));
}

TEST_F(ProductsFilter, ResetChangesRestoresTheGroups)
{
    Load(Item, ItemBytes({1}, false, true, {103}));
    QTreeWidget tree;
    Show(tree);
    CtrlClick(tree, TProductsFilter::PictureRect(tree, *Node(tree, "Drinks")));
    CtrlClick(tree, TProductsFilter::CheckBoxRect(tree, *Node(tree, "Food")));
    EXPECT_EQ(Item.SelectedGroups(), QList<qint32>{3});
    EXPECT_TRUE(Item.Modified()) << "a changed group choice is a change";

    Item.ResetChanges();
    EXPECT_EQ(Item.SelectedGroups(), QList<qint32>{1});
    EXPECT_FALSE(Item.Modified());
    Item.LoadView(tree, Period);
    EXPECT_TRUE(TProductsFilter::ShowsGroupPicture(*Node(tree, "Drinks")));
    EXPECT_FALSE(TProductsFilter::ShowsGroupPicture(*Node(tree, "Food")));
}

} // namespace ProductsFilterTests
