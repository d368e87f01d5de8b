#include "core/MessageBoxes.h"
#include "platform/os/Exception.h"
#include "platform/ui/GridView.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"
#include "purchasing/deliveries/DeliveryReport.h"
#include "purchasing/tests/DeliveryListFixture.h"

#include <QProcess>

using namespace DeliveryTesting;

namespace {

// Deliveries 1 Fresh Fields 03-01 accepted, 2 Northbank 03-05 closed (station 2), 3 supplier 9
// 03-06 accepted (station 2), 4 created. Order 10 is closed, changed by Anna: Cola delivered,
// Flour and Water not; order 11 is placed. The delivery lines, in table order:
//   1: delivery 1, Cola, 2 trays = 12, 12 accepted, order 10
//   2: delivery 1, Milk, 10 units, 8 accepted, order 10
//   3: delivery 1, Water, nothing, order 11
//   4: delivery 1, Cola, 1 tray = 6, 6 accepted, order 10 again
//   5: delivery 2, Water, 1 crate = 12, 10 accepted, 2 damaged "Crushed"
//   6: delivery 3, Milk, 1 unit returned "Sour"
//   7: delivery 4, Cola
class DeliveryReportFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const TDeliveryRows rows{Inst};
        rows.Header(1, 1, QDate(2026, 3, 1), "Van 4", 1, "DEL1", 1);
        rows.Header(2, 2, QDate(2026, 3, 5), "Boat", 2, "DEL2", 2);
        rows.Header(3, 9, QDate(2026, 3, 6), "Cart", 1, "DEL3", 2);
        rows.Header(4, 1, QDate(2026, 3, 2), "Bike", 0, "DEL4", 1);
        rows.Line({1, 100, 11, 2, 12, 12, 0, 0, 10});
        rows.Line({1, 200, 0, 10, 10, 8, 0, 0, 10});
        rows.Line({1, 500, 0, 0, 0, 0, 0, 0, 11});
        rows.Line({1, 100, 11, 1, 6, 6, 0, 0, 10});
        rows.Line({2, 500, 12, 1, 12, 10, 2, 0, 0, "Crushed"});
        rows.Line({3, 200, 0, -1, -1, -1, 0, 1, 0, "Sour"});
        rows.Line({4, 100, 11, 1, 6, 6});
        rows.Order(10, QDate(2026, 2, 27), 2, 7, {{100, 2, 12, 12, 1}, {300, 2, 2, 0, 7}, {500, 1, 12, 0, 11}});
        rows.Order(11, QDate(2026, 2, 28), 1, 0, {{500, 1, 12, 0, 11}});

        for (const auto &[plu, name, brand] : {std::tuple{100, "Cola", 1}, std::tuple{200, "Milk", 0}, std::tuple{300, "Flour", 2}, std::tuple{500, "Water", 2}}) {
            auto product = std::make_unique<TProductInfo>();
            product->SetID(plu);
            product->SetName(QString::fromLatin1(name));
            product->LongName = QStringLiteral("%1 long").arg(QString::fromLatin1(name));
            product->Article = QStringLiteral("A-%1").arg(plu);
            product->Brand = brand;
            Products.Add(std::move(product));
        }
        Selections.SetList(1, {{QStringLiteral("Fizz"), 1}, {QStringLiteral("Mill"), 2}});
        Setup.DataPath = Inst.Data;
        Setup.StockPath = Inst.Stock;
        Setup.ProductInfo = [this](int plu) { return Products.SeekProduct(plu); };
        Setup.Selections = &Selections;
        Setup.UserName = [](int user) { return user == 7 ? QStringLiteral("Anna") : QString(); };
    }

    // Delivery, supplier, PLU, package, delivered packages and units, accepted, damaged, returned,
    // order number and owner, ordered packages and units, return and damage reasons.
    static QStringList Rows(const TDeliveryReportForm &form)
    {
        QStringList rows;
        const QAbstractItemModel &model = *form.Grid()->SourceModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList cells;
            for (const int column : {0, 3, 4, 11, 12, 13, 14, 15, 16, 19, 21, 22, 23, 24, 25})
                cells << model.index(row, column).data().toString();
            rows << cells.join(u'|');
        }
        return rows;
    }

    TDeliveryInstallation Inst;
    TProductsList Products;
    TProductSelections Selections;
    TStockReportSetup Setup;
};

TEST_F(DeliveryReportFixture, DeliveryReportListsEveryLineThatMovedGoods)
{
    TDeliveryReportForm form(false, Setup, Inst.Retail);
    // Without a range the accepted deliveries; a line with nothing accepted, damaged or returned
    // is left out; an unknown supplier shows as its ID.
    ASSERT_TRUE(form.CreateReport(QDate(), QDate()));
    EXPECT_EQ(Rows(form), (QStringList{"1|Fresh Fields|100|Tray|2|12|12|||ORD10|Anna||||",
                                       "1|Fresh Fields|200|STUKS||10|8|||ORD10|Anna||||",
                                       "1|Fresh Fields|100|Tray|1|6|6|||ORD10|Anna||||",
                                       "3|9|200|STUKS||-1|-1||1|||||Sour|"}));
    const QAbstractItemModel &model = *form.Grid()->SourceModel();
    EXPECT_EQ(model.index(0, 6).data().toString(), "Cola long");
    EXPECT_EQ(model.index(0, 7).data().toString(), "Fizz");

    // A range takes closed deliveries too, both ends included.
    ASSERT_TRUE(form.CreateReport(QDate(2026, 3, 1), QDate(2026, 3, 5)));
    EXPECT_EQ(Rows(form).size(), 4);
    EXPECT_EQ(Rows(form).last(), "2|Northbank|500|Crate|1|12|10|2|||||||Crushed");

    // Nothing in the range: no report (the caller beeps).
    EXPECT_FALSE(form.CreateReport(QDate(2026, 4, 1), QDate(2026, 4, 30)));

    // A regional operations manager sees only his stations' deliveries.
    Setup.StationShown = [](int station) { return station == 2; };
    TDeliveryReportForm manager(false, Setup, Inst.Retail);
    ASSERT_TRUE(manager.CreateReport(QDate(), QDate()));
    EXPECT_EQ(manager.DelivList().size(), 1u);
    EXPECT_EQ(Rows(manager), QStringList{"3|9|200|STUKS||-1|-1||1|||||Sour|"});
}

TEST_F(DeliveryReportFixture, MissingReportListsDifferencesAndTheUndeliveredLinesOfClosedOrdersOnce)
{
    TDeliveryReportForm form(true, Setup, Inst.Retail);
    ASSERT_TRUE(form.CreateReport(QDate(), QDate()));
    // Order 10 comes back after a line of order 11: its two undelivered lines are still added once.
    EXPECT_EQ(Rows(form), (QStringList{"1|Fresh Fields|300|STUKS|0|0||||ORD10|Anna|2|2||",
                                       "1|Fresh Fields|500|Crate|0|0||||ORD10|Anna|1|12||",
                                       "1|Fresh Fields|200|STUKS||10|8|||ORD10|Anna||||",
                                       "3|9|200|STUKS||-1|-1||1|||||Sour|"}));

    // Exported, the sheet reads back in LibreOffice.
    ASSERT_TRUE(form.CreateReport(QDate(2026, 3, 1), QDate(2026, 3, 31)));
    const QString xlsx = Inst.Dir.filePath(QStringLiteral("missing.xlsx"));
    form.ExportTo(xlsx);
    QProcess office;
    office.start(QStringLiteral("soffice"), {QStringLiteral("--headless"),
                                              QStringLiteral("-env:UserInstallation=file://") + Inst.Dir.filePath(QStringLiteral("lo")),
                                              QStringLiteral("--convert-to"), QStringLiteral("csv"), QStringLiteral("--outdir"), Inst.Dir.path(), xlsx});
    ASSERT_TRUE(office.waitForFinished(120000));
    QFile csv(Inst.Dir.filePath(QStringLiteral("missing.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << office.readAllStandardError().constData();
    const QString sheet = QString::fromUtf8(csv.readAll());
    for (const char *want : {"Delivery ID,Doc. number,Delivery date,Supplier,PLU", "Vareity", "Water long,Mill,,,,Crate,1,12,10,2", "Crushed", "Sour"})
        EXPECT_TRUE(sheet.contains(QString::fromLatin1(want))) << want << "\n" << qPrintable(sheet);
}

TEST_F(DeliveryReportFixture, BadTablesEndTheReportNamingTheTable)
{
    const struct {
        const char *Case;
        const char *Table;
        char Type;     // ITEMSQTY retyped to this; 0: the header damaged
        const char *Error;
    } cases[] = {
        {"damaged order lines", "rtOrdDetls.DBF", 0, "Can not create the delivery report. Reason: rtOrdDetls.DBF: "},
        {"delivery lines of another type", "rtDelivDetls.DBF", 'D', "Can not create the delivery report. Reason: rtDelivDetls.DBF: "},
        {"damaged deliveries", "rtDelivery.DBF", 0, "Can not create the delivery report. Reason: rtDelivery.DBF: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        TDeliveryInstallation fresh;   // each case on files of its own
        TDeliveryRows{fresh}.Header(1, 1, QDate(2026, 3, 1), "Van 4", 1, "DEL1", 1);
        TDeliveryRows{fresh}.Line({1, 100, 11, 2, 12, 12, 0, 0, 10});
        const QString path = QDir(fresh.Stock).filePath(QString::fromLatin1(c.Table));
        if (c.Type) {
            ASSERT_TRUE(RetypeField(path, "ITEMSQTY", c.Type));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.seek(8);
            file.write("\xff\xff\xff\xff", 4);
        }
        TStockReportSetup setup = Setup;
        setup.StockPath = fresh.Stock;
        setup.DataPath = fresh.Data;
        const QByteArray before = fresh.TableBytes();
        TDeliveryReportForm form(true, setup, fresh.Retail);
        QString error;
        try {
            form.CreateReport(QDate(), QDate());
        } catch (const Exception &e) {
            error = e.Message();
        }
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.Error))) << qPrintable(error);
        EXPECT_EQ(fresh.TableBytes(), before);
    }

    // A row another program holds keeps no reader out.
    TTillRecordLock lock(QDir(Inst.Stock).filePath(QStringLiteral("rtDelivery.DBF")), 1);
    ASSERT_TRUE(lock.Held);
    TDeliveryReportForm form(false, Setup, Inst.Retail);
    EXPECT_TRUE(form.CreateReport(QDate(), QDate()));
}

} // namespace
