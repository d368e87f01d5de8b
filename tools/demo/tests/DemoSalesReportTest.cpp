#include "tools/demo/DemoJournal.h"
#include "tools/demo/DemoSalesReport.h"

#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/catalogue/SaleDim.h"
#include "reports/catalogue/Sales.h"
#include "reports/catalogue/SalesCell.h"
#include "reports/framework/DimensionHeader.h"
#include "reports/framework/ReportDataPump.h"
#include "reports/framework/ReportSettings.h"
#include "tickets/JournalModule.h"
#include "tickets/JournalTicket.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace DemoSalesReportTests {

// The demo's stations, keyed by a line's ticket.
class TDemoStationKeys : public TDimensionHeader {
public:
    TDemoStationKeys() { LevelID = vlItems; }
    void OnCreate() override
    {
        for (const TDemoStation &station : DemoStations())
            AddCell(station.Id, QString::fromLatin1(station.Name), {}, 0, true);
    }
    QVariant GetSaleKeyValue(const TProduct &, const TTicket &ticket, int) override { return ticket.TicketHeader.nPOS; }
};

struct TSums {
    Money Amount;
    qint64 Qty = 0;
    int Tickets = 0;
};

// The top group of a demo product group.
int TopGroup(int group)
{
    for (int guard = 0; guard < 10; ++guard) {
        int parent = 0;
        for (const TDemoProductGroup &g : DemoProductGroups())
            if (g.ID == group)
                parent = g.Parent;
        if (parent == 0)
            return group;
        group = parent;
    }
    return group;
}

} // namespace DemoSalesReportTests

using namespace DemoSalesReportTests;

// A week of the demo's journals by station (groups) and product group (rows): the cube's totals
// equal what a plain read of the same days' journals sums, overall, per station and per station
// and top product group.
TEST(DemoSalesReport, TheCubeAgreesWithTheJournals)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDate today(2024, 3, 18);
    const QDateTime now(today, QTime(12, 0));
    const QString data = dir.path() + u'/';
    WriteDemoJournal(data, today);
    TDravikData settings;
    settings.DataPath = settings.ResultsPath = data;
    settings.OpenTime = QTime(6, 0);
    settings.CloseTime = QTime(4, 0);
    settings.VATS = {Money::FromInt(6), Money::FromInt(21), Money::FromInt(-1), Money::FromInt(-1), Money::FromInt(-1)};
    SetDravikData(&settings);
    SetReportClock([now] { return now; });
    const double first = double(DateToDayNumber(QDate(2024, 3, 11)));
    const double last = first + 6;

    TGroupsList groups;
    TProductsList products;
    FillDemoProductLists(groups, products);

    // The same days summed from the journals: tickets, not orders.
    TSums total;
    std::map<int, TSums> byStation;
    std::map<std::pair<int, int>, Money> byStationGroup;
    {
        TJournalModule journal(data);
        journal.Clock = [now] { return now; };
        auto ticket = journal.CreateTicket();
        for (double day = first; day <= last; ++day) {
            ASSERT_TRUE(journal.OpenArchiveDay(false, day));
            while (journal.GetNextTicket(*ticket)) {
                if (ticket->TicketHeader.nType == 1 || ticket->Products().empty())
                    continue;
                TSums &station = byStation[ticket->TicketHeader.nPOS];
                ++total.Tickets;
                ++station.Tickets;
                for (const auto &line : ticket->Products()) {
                    for (TSums *sums : {&total, &station}) {
                        sums->Amount += line->nTotalPr;
                        sums->Qty += line->nNr;
                    }
                    const int plu = int(line->nPlu.Raw() / Money::Scale);
                    byStationGroup[{ticket->TicketHeader.nPOS, TopGroup(DemoSoldProduct(plu).Group)}] += line->nTotalPr;
                }
            }
            journal.CloseDay();
        }
    }
    ASSERT_GT(total.Tickets, 500);
    ASSERT_EQ(byStation.size(), 2u);

    TReportGroup group(nullptr);
    group.CreatePump = [now](QWidget *) {
        auto pump = DemoClockedPump(now);
        pump->SetEventInterval(0);
        return pump;
    };
    TReportPeriod &period = group.Filter()->GetReportPeriod(0);
    period.SetUsed(true);
    period.SetPeriod(rpNone);
    period.SetFromDate(first);
    period.SetUntilDate(last);
    TSalesReport report(&group, nullptr);
    report.CreateHeader = [&](int dimension, int viewLevel, const QList<int> *labels) -> std::unique_ptr<TDimensionHeader> {
        std::unique_ptr<TDimensionHeader> header;
        if (dimension == 1) {
            header = DemoProductsHeader(groups, products);
        } else {
            header = std::make_unique<TDemoStationKeys>();
            viewLevel = vlItems;
        }
        header->Create(viewLevel, labels);
        return header;
    };
    TSaleReportSettings &layout = report.SaleSettings();
    layout.Grouped = 2;
    layout.Detailed = 1;
    layout.DetailedView = vlAll;
    layout.Crossed = 0;
    ASSERT_TRUE(group.CreateReport(nullptr));
    EXPECT_FALSE(group.DataIncomplete());

    const TSalesCell *all = report.Sales()->Value(0);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->Amount(), total.Amount);
    EXPECT_EQ(all->Qty(), total.Qty);
    EXPECT_EQ(all->TicketCount(), total.Tickets);
    const TSalesCell *items = report.SubtotalSales()->Value(0);
    EXPECT_EQ(items->Amount(), total.Amount);
    EXPECT_EQ(items->Qty(), total.Qty);

    TDimensionHeader &stations = *report.Header(0);
    TDimensionHeader &rows = *report.Header(1);
    int stationsSeen = 0;
    for (int i = 0; i < stations.Count(); ++i) {
        const TDimensionCell *cell = stations.Items(i);
        const TSaleDimension *node = report.Sales()->Item(cell->KeyIndex);
        if (!node)
            continue;
        ++stationsSeen;
        const int station = cell->KeyValue().toInt();
        const TSums &expected = byStation[station];
        EXPECT_EQ(node->Value(0)->Amount(), expected.Amount) << station;
        EXPECT_EQ(node->Value(0)->Qty(), expected.Qty) << station;
        EXPECT_EQ(node->Value(0)->TicketCount(), expected.Tickets) << station;
        for (int r = 0; r < rows.Count(); ++r) {
            const TDimensionCell *groupCell = rows.Items(r);
            if (groupCell->GroupLevel != 1)
                continue;
            const TSaleDimension *row = node->Item(groupCell->KeyIndex);
            const Money expectedAmount = byStationGroup[{station, groupCell->KeyValue().toInt()}];
            EXPECT_EQ(row && row->Value(0) ? row->Value(0)->Amount() : Money(), expectedAmount)
                << station << " group " << groupCell->KeyValue().toInt();
        }
    }
    EXPECT_EQ(stationsSeen, 2);

    SetReportClock({});
    SetDravikData(nullptr);
}
