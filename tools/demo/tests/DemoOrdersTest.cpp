/*
 * Takes the demo's supplier orders through loading, menu advice and printing, each test on its own
 * temporary copy. Loading and printing walk the order header table directly and use its rows as
 * the yardstick for what the order classes return. The advice test works from the planned menus
 * instead and needs the full program settings and products list. The last two tests collect
 * message boxes in a list through a hook and expect that list to be empty at the end.
 */
#include "tools/demo/tests/DemoCopy.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "menus/MenusModule.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductPackages.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"
#include "purchasing/orders/MenuOrderData.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderPrint.h"
#include "platform/report/Report.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>

// The demo's supplier orders load whole through the order model, in all four states and over
// every demo supplier.
TEST(DemoOrders, LoadWholeInEveryState)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QDir root(dir.path());
    TOrderSetup setup;
    setup.DataPath = setup.RetailPath = root.filePath("DATA");
    setup.StockPath = root.filePath("STOCK");
    setup.StationID = 1;
    TOrderData data(setup);
    data.Order().SetUser(&SilentOrderUser());
    std::set<int> states, suppliers;
    TTable headers;
    headers.SetDatabaseName(setup.StockPath);
    headers.SetTableName("rtOrders.DBF");
    headers.Open();
    // One TOrderData serves all the orders, so each LoadOrder must fully replace the order loaded
    // before it, or the quantity compared with the header's QTY would be off.
    for (headers.First(); !headers.Eof(); headers.Next()) {
        const int id = headers.FieldByName("ID").AsInteger();
        ASSERT_TRUE(data.Order().LoadOrder(id)) << id;
        EXPECT_EQ(data.Order().KeptRowCount(), 0) << id;
        EXPECT_EQ(data.Order().OrderedItems(), headers.FieldByName("QTY").AsInteger()) << id;
        states.insert(data.Order().State());
        suppliers.insert(data.Order().SupplierID());
    }
    // The sets are compared as a whole, so the test fails for a state or supplier that no order
    // has, and also for one outside these lists.
    EXPECT_EQ(states, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(suppliers, (std::set<int>{1, 2, 3, 4}));
}

// The menus planned for the demo's next week give a menu advice with lines: stock ingredients of
// the planned dishes, each with the units the week needs.
TEST(DemoOrders, MenuAdviceOfNextWeek)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    QStringList boxes;
    // The hook keeps a reference to boxes, so it is taken off again before the list goes out of
    // scope. Each box is answered with 0 and its text is kept for the check at the end.
    MessageBoxes::SetHook([&boxes](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return 0;
    });
    TDravikData data;
    data.StationID = 2;
    ASSERT_TRUE(data.GetIniData(dir.path())) << boxes.join(u'\n').toStdString();
    SetDravikData(&data);
    CreateProductsList(data.DataPath);
    {
        const QDate today = QDate::currentDate();
        // Gives the Monday after today, never today itself: from a Monday it is 8 - 1 = 7 days on,
        // from a Sunday 8 - 7 = 1. Adding six days below ends the range on that week's Sunday.
        const QDate monday = today.addDays(8 - today.dayOfWeek());
        TMenuOrderData advice(ProgramOrderSetup(), today);
        QStringList messages;
        // The handler is set before Update so that messages raised during the calculation are
        // caught; the test expects none.
        advice.OnMessage = [&messages](const QStringList &text) { messages << text.join(u'|'); };
        advice.Update(monday, monday.addDays(6), true);
        EXPECT_GT(advice.Count(), 0);
        int needed = 0, ordered = 0;
        for (int i = 0; i < advice.Count(); ++i) {
            const TMenuOrderItem *item = advice.Items(i);
            EXPECT_TRUE(item->Product->StockProduct && !item->Product->IsProduction()) << item->ID();
            needed += item->Need > 0 ? 1 : 0;
            ordered += advice.Items(i)->GetOrdered() > 0 ? 1 : 0;
        }
        // The counts being equal means that each advice line has a need above zero. The number of
        // lines already ordered is not checked, only recorded with the line count as properties in
        // the test report.
        EXPECT_EQ(needed, advice.Count());
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        RecordProperty("advice lines", advice.Count());
        RecordProperty("ordered lines", ordered);
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    MessageBoxes::SetHook({});
    // The advice was destroyed with its block above, so nothing in this test still uses the lists
    // freed here. The products list goes after the menu model and the product side lists, and the
    // settings pointer is cleared last.
    FreeMenuModel();
    FreeSideTableLoaders();
    FreeProductPackageList();
    FreeProductBaseLists();
    DestroyProductsList();
    SetDravikData(nullptr);
}

// Every demo order prints through the shipped order template with its number, supplier and lines.
TEST(DemoOrders, PrintThroughTheShippedTemplate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QDir root(dir.path());
    QStringList boxes;
    MessageBoxes::SetHook([&boxes](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return 0;
    });
    TDravikData settings;
    // Only the forms folder is filled in here, without reading the ini file; the data and stock
    // folders reach the print through the setup below.
    settings.FormsPath = root.filePath("FORMS") + u'/';
    SetDravikData(&settings);
    // The orders page offers the order forms of "orders" in its print menu.
    ASSERT_EQ(OrderForms(settings.FormsPath).size(), 2);
    // The first form in the list is the one that the loop below prints with, so its folder is
    // checked here.
    ASSERT_TRUE(OrderForms(settings.FormsPath).first().contains(QStringLiteral("/orders/")));
    ASSERT_FALSE(OrderListForms(settings.FormsPath).isEmpty());
    TOrderPrintSetup setup;
    setup.Orders.DataPath = setup.Orders.RetailPath = root.filePath("DATA");
    setup.Orders.StockPath = root.filePath("STOCK");
    setup.Orders.StationID = 1;
    TTable headers, lines;
    headers.SetDatabaseName(setup.Orders.StockPath);
    headers.SetTableName("rtOrders.DBF");
    headers.Open();
    lines.SetDatabaseName(setup.Orders.StockPath);
    lines.SetTableName("rtOrdDetls.DBF");
    lines.Open();
    // Counts the detail rows per order in one pass. An order without rows gets no entry, and
    // lineCount[id] then yields 0, which is the size expected of its product list.
    std::map<int, size_t> lineCount;
    for (lines.First(); !lines.Eof(); lines.Next())
        ++lineCount[lines.FieldByName("ORDERID").AsInteger()];
    int printed = 0;
    for (headers.First(); !headers.Eof(); headers.Next()) {
        const int id = headers.FieldByName("ID").AsInteger();
        // Each order gets fresh print data. The tables are connected and the sort is set before
        // PrepareData collects the lines, and the report is opened only after that.
        TDataPrintOrder data(setup);
        ASSERT_TRUE(data.ConnectTables()) << qPrintable(data.ErrorText());
        data.SetSortFieldTag(999);
        data.PrepareData(id);
        EXPECT_EQ(data.Products().size(), lineCount[id]) << id;
        TReport report;
        ASSERT_TRUE(data.OpenReport(report, OrderForms(settings.FormsPath).first())) << qPrintable(boxes.join(u'\n'));
        const QString pdf = dir.filePath(QStringLiteral("order%1.pdf").arg(id));
        report.ExportPdf(pdf);
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(pdftotext.waitForFinished(60000));
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
        QVariant number, supplier;
        // The number and supplier are taken from the print data's own variables, so the text of
        // the PDF is compared with what the template was given.
        ASSERT_TRUE(data.Variable(QStringLiteral("ORDERID"), number));
        ASSERT_TRUE(data.Variable(QStringLiteral("SUPPLIERNAME"), supplier));
        EXPECT_FALSE(supplier.toString().isEmpty()) << id;
        EXPECT_TRUE(text.contains(QStringLiteral("Order ") + number.toString())) << qPrintable(text);
        EXPECT_TRUE(text.contains(supplier.toString())) << qPrintable(text);
        // An order without lines has no front element, so it is checked for its heading only. The
        // counter makes sure that at least one order had its first line looked up in the PDF.
        if (!data.Products().empty()) {
            EXPECT_TRUE(text.contains(data.Products().front()->FPackageName)) << qPrintable(text);
            ++printed;
        }
    }
    EXPECT_GT(printed, 0);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    MessageBoxes::SetHook({});
    SetDravikData(nullptr);
}
