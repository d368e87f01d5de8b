#include "tools/demo/DemoInstallation.h"
#include "tools/demo/tests/DemoCopy.h"

#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "products/ProductBase.h"
#include "products/ProductSideTables.h"
#include "products/VendorMapper.h"
#include "products/ProductsList.h"
#include "reports/framework/EntranceData.h"
#include "reports/framework/ReportPeriod.h"
#include "reports/framework/StockReportData.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace DemoStockEntranceTests {

// The demo as the back office opens it: its Sales.ini, product list and side tables.
class DemoStockEntranceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // The supplier list and the vendor mapping are read once per process: drop what earlier
        // tests read from their own folders.
        FreeSideTableLoaders();
        FreeProductBaseLists();
        FreeVendorMapper();
        CopyDemoInstallation(Dir.path());
        Data.StationID = 3;
        ASSERT_TRUE(Data.GetIniData(Dir.path()));
        SetDravikData(&Data);
        CreateProductsList(Data.DataPath);
        ASSERT_NE(ProductsList(), nullptr);
    }
    void TearDown() override
    {
        FreeSideTableLoaders();
        FreeProductBaseLists();
        FreeVendorMapper();
        DestroyProductsList();
        SetDravikData(nullptr);
    }
    QTemporaryDir Dir;
    TDravikData Data;
};

TEST_F(DemoStockEntranceFixture, StockReportShowsTheMonthsFigures)
{
    const QDate today = DayOfShift(ReportNow());
    const double until = double(DateToDayNumber(today));
    const double from = double(DateToDayNumber(QDate(today.year(), today.month(), 1)));
    TStockReportDataModule module;
    module.StartData(0, from, until);
    int figures = 0, sold = 0, valued = 0, atBistro = 0;
    for (double day = from; day <= until; ++day) {
        if (module.OpenDay(day, day == until)) {
            while (module.GetNextData()) {
                const TStockTicket *ticket = module.GetData().As<TStockTicket>();
                ++figures;
                sold += ticket->SoldQty > 0;
                valued += ticket->EndAmount > Money();
                atBistro += ticket->StockID == 2;
                EXPECT_NE(ticket->SupplierID, 0);
            }
        }
        module.CloseDay();
    }
    EXPECT_GT(figures, 50);
    EXPECT_GT(sold, 10);
    EXPECT_GT(valued, 10);
    EXPECT_GT(atBistro, 5);
    EXPECT_TRUE(module.TakeReadErrors().isEmpty());
}

TEST_F(DemoStockEntranceFixture, EntranceJournalsGiveVisitsWithTheirClients)
{
    TEntranceDataModule module;
    const QDate today = DayOfShift(ReportNow());
    for (const QDate &day : {today.addDays(-2), today}) {
        int actions = 0, withClient = 0, visitors = 0;
        if (module.OpenDay(double(DateToDayNumber(day)), false))
            while (module.GetNextData()) {
                const TEntranceAction *action = module.GetData().As<TEntranceAction>();
                ++actions;
                withClient += action->ClientId > 0;
                visitors += action->VisitorCount;
            }
        module.CloseDay();
        EXPECT_GT(actions, 10) << day.toString().toStdString();
        EXPECT_GT(withClient, 5);
        EXPECT_GT(visitors, actions / 2);
    }
    EXPECT_TRUE(module.TakeReadErrors().isEmpty());
}

} // namespace DemoStockEntranceTests
