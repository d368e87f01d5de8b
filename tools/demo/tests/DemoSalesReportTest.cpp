#include "tools/demo/tests/DemoCopy.h"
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
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportSettings.h"
#include "reports/framework/TimeHeader.h"
#include "platform/report/Report.h"
#include "tickets/JournalModule.h"
#include "tickets/JournalTicket.h"

#include <QProcess>
#include <QRegularExpression>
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

// The demo's journals of the two weeks before Monday 18 March 2024, written into a folder that
// the program's settings name, and a report group whose pump reads them.
class DemoSalesReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        CopyDemoJournal(Data);
        Settings.DataPath = Settings.ResultsPath = Data;
        Settings.OpenTime = QTime(6, 0);
        Settings.CloseTime = QTime(4, 0);
        Settings.VATS = {Money::FromInt(6), Money::FromInt(21), Money::FromInt(-1), Money::FromInt(-1), Money::FromInt(-1)};
        SetDravikData(&Settings);
        SetReportClock([now = Now] { return now; });
        FillDemoProductLists(Groups, Products);
        Group.CreatePump = [now = Now](QWidget *) {
            auto pump = DemoClockedPump(now);
            pump->SetEventInterval(0);
            return pump;
        };
        SetPeriod(0, First);
    }
    void TearDown() override
    {
        SetReportClock({});
        SetDravikData(nullptr);
    }
    void SetPeriod(int index, double first)
    {
        TReportPeriod &period = Group.Filter()->GetReportPeriod(index);
        period.SetUsed(true);
        period.SetPeriod(rpNone);
        period.SetFromDate(first);
        period.SetUntilDate(first + 6);
    }
    // Sums of the journals' tickets (not orders) of a week, all and by station.
    void SumJournals(double first, TSums &total, std::map<int, TSums> *byStation = nullptr,
                     std::map<std::pair<int, int>, Money> *byStationGroup = nullptr)
    {
        TJournalModule journal(Data);
        journal.Clock = [now = Now] { return now; };
        auto ticket = journal.CreateTicket();
        for (double day = first; day <= first + 6; ++day) {
            ASSERT_TRUE(journal.OpenArchiveDay(false, day));
            while (journal.GetNextTicket(*ticket)) {
                if (ticket->TicketHeader.nType == 1 || ticket->Products().empty())
                    continue;
                TSums scratch;
                TSums &station = byStation ? (*byStation)[ticket->TicketHeader.nPOS] : scratch;
                ++total.Tickets;
                ++station.Tickets;
                for (const auto &line : ticket->Products()) {
                    for (TSums *sums : {&total, &station}) {
                        sums->Amount += line->nTotalPr;
                        sums->Qty += line->nNr;
                    }
                    const int plu = int(line->nPlu.Raw() / Money::Scale);
                    if (byStationGroup)
                        (*byStationGroup)[{ticket->TicketHeader.nPOS, TopGroup(DemoSoldProduct(plu).Group)}] += line->nTotalPr;
                }
            }
            journal.CloseDay();
        }
    }

    QTemporaryDir Dir;
    const QDate Today{2024, 3, 18};
    const QDateTime Now{Today, QTime(12, 0)};
    const QString Data = Dir.path() + u'/';
    const double First = double(DateToDayNumber(QDate(2024, 3, 11)));
    TDravikData Settings;
    TGroupsList Groups;
    TProductsList Products;
    TReportGroup Group{nullptr};
};

} // namespace DemoSalesReportTests

using namespace DemoSalesReportTests;

// A week of the demo's journals by station (groups) and product group (rows): the cube's totals
// equal what a plain read of the same days' journals sums, overall, per station and per station
// and top product group.
TEST_F(DemoSalesReport, TheCubeAgreesWithTheJournals)
{
    TSums total;
    std::map<int, TSums> byStation;
    std::map<std::pair<int, int>, Money> byStationGroup;
    SumJournals(First, total, &byStation, &byStationGroup);
    ASSERT_GT(total.Tickets, 500);
    ASSERT_EQ(byStation.size(), 2u);

    TSalesReport report(&Group, nullptr);
    report.CreateHeader = [&](int dimension, int viewLevel, const QList<int> *labels) -> std::unique_ptr<TDimensionHeader> {
        std::unique_ptr<TDimensionHeader> header;
        if (dimension == 1) {
            header = DemoProductsHeader(Groups, Products);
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
    ASSERT_TRUE(Group.CreateReport(nullptr));
    EXPECT_FALSE(Group.DataIncomplete());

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
}

// Two weeks of the demo's journals by hour (groups) and top product group (rows), printed: the
// pages show the hours' ranges, the groups' names, a band per week, and under each week the total
// that the journals sum.
TEST_F(DemoSalesReport, TheGridByHourAndProductGroupPrintsTheJournalsTotals)
{
    const double before = First - 7;
    SetPeriod(1, before);
    TSums week, weekBefore;
    SumJournals(First, week);
    SumJournals(before, weekBefore);

    TSalesReport report(&Group, nullptr);
    report.Title = QStringLiteral("Sales by hour");
    report.CreateHeader = [&](int dimension, int viewLevel, const QList<int> *labels) -> std::unique_ptr<TDimensionHeader> {
        std::unique_ptr<TDimensionHeader> header;
        if (dimension == 1)
            header = DemoProductsHeader(Groups, Products);
        else
            header = std::make_unique<TTimeHeader>();
        header->Create(viewLevel, labels);
        return header;
    };
    TReportValue amount;
    amount.Name = amount.Title = QStringLiteral("Amount");
    amount.IsProperty = true;
    amount.Width = 150;
    TSaleReportSettings &layout = report.SaleSettings();
    layout.Grouped = 9;
    layout.GroupView = tlHour;
    layout.Detailed = 1;
    layout.DetailedView = vlGroups;
    layout.GroupLevel = 1;
    layout.RowShowTotal = true;
    layout.CelValueList.Add(&amount);
    layout.RefValueList.Add(&amount);

    QTemporaryDir out;
    QStringList printed;
    TReportFrame frame;
    frame.SetPrintJob([&](TReport &print) {
        printed << out.filePath(QStringLiteral("print%1.pdf").arg(printed.size()));
        print.ExportPdf(printed.last());
    });
    ASSERT_TRUE(Group.CreateReport(&frame));
    ASSERT_EQ(frame.ViewCount(), 1);
    frame.PrintExpanded();
    ASSERT_EQ(printed.size(), 1);
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", printed[0], "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(60000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());

    for (const QString &caption : {Group.Filter()->GetReportPeriod(0).Title(), Group.Filter()->GetReportPeriod(1).Title(),
                                   QStringLiteral("12:00 - 13:00"), QStringLiteral("19:00 - 20:00")})
        EXPECT_TRUE(text.contains(caption)) << caption.toStdString();
    for (const TDemoProductGroup &g : DemoProductGroups())
        if (g.Parent == 0) {
            EXPECT_TRUE(text.contains(QString::fromLatin1(g.Name))) << g.Name;
        }
    // The total footer: the week, then the week before, on one line.
    const QString totals = QString::number(week.Amount.ToDouble(), 'f', 2) + QStringLiteral(" +")
                           + QString::number(weekBefore.Amount.ToDouble(), 'f', 2);
    EXPECT_TRUE(text.contains(QRegularExpression(totals))) << totals.toStdString() << "\n" << text.right(600).toStdString();
}
