/*
 * Runs the sales report on tickets kept in memory and checks the cube it builds. A test puts
 * tickets under their day, chooses the dimensions and starts the group, whose pump then pulls
 * records through a substitute data module and past the station filter into the report. Filter
 * items and module hold references to the fixture's fields, so a test may still change those after
 * SetUp and before the run. The last tests look at when a cube is kept and when changed settings
 * drop it.
 */
#include "reports/catalogue/ReportClasses.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/catalogue/SaleDim.h"
#include "reports/catalogue/Sales.h"
#include "reports/catalogue/SalesCell.h"
#include "reports/catalogue/tests/SalesFixture.h"
#include "reports/framework/ReportDataModule.h"
#include "reports/framework/ReportDataPump.h"
#include "reports/framework/ReportSettings.h"

#include <gtest/gtest.h>
#include <map>

using namespace SalesTests;
using TestSupport::ReportDay;
using TestSupport::ReportTime;

namespace SalesReportTests {

// Hands out the fixture's tickets of each day, then its own emptied ticket as the closing record.
class TTicketsModule : public TReportDataModule {
public:
    // Keeps a reference, not a copy: the map must outlive the module, and tickets added before a
    // run are seen by it.
    explicit TTicketsModule(const std::map<double, std::vector<TTicket *>> &days) : TReportDataModule(rdSales), FDays(days) {}
    // Once PrepareEndData has run, the record points at FEnd and stays there, because FEnding is
    // not set back. One module therefore serves one run, and the pump gets a new one from its
    // factory.
    TReportRecord GetData() override { return FEnding ? TReportRecord(&FEnd) : TReportRecord(FCurrent); }
    bool OpenDay(double day, bool) override
    {
        // Days are found by exact double equality, so the day asked for must equal the key Sell
        // used, Monday plus a whole number. A day without tickets gives false and leaves FTickets
        // null.
        const auto found = FDays.find(day);
        FTickets = found != FDays.end() ? &found->second : nullptr;
        FNext = 0;
        return FTickets != nullptr;
    }
    bool GetNextData() override
    {
        if (!FTickets || FNext >= FTickets->size())
            return false;
        FCurrent = (*FTickets)[FNext++];
        return true;
    }
    void CloseDay() override { FTickets = nullptr; }
    bool PrepareEndData() override
    {
        FEnd.Reset();
        FEnding = true;
        return true;
    }

private:
    const std::map<double, std::vector<TTicket *>> &FDays;
    const std::vector<TTicket *> *FTickets = nullptr;
    std::size_t FNext = 0;
    TTicket *FCurrent = nullptr;
    TTicket FEnd;
    bool FEnding = false;
};

// Rejects every ticket of station 2 when asked to.
class TStationItem : public TFilterItem {
public:
    // The flag is bound by reference, so a test can switch the rejection on after SetUp has built
    // the group.
    TStationItem(int id, const bool &reject) : TFilterItem(id), FReject(reject) {}
    bool FilterData(const TReportPeriod &, int, const TReportRecord &data) override
    {
        const TTicket *ticket = data.As<TTicket>();
        // A null ticket passes, and only the item with filter number 0 rejects.
        return !(FReject && FilterID() == 0 && ticket && ticket->TicketHeader.nPOS == 2);
    }

private:
    const bool &FReject;
};

// A header of the 24 hours of a line's ticket moment.
class THourKeys : public TDimensionHeader {
public:
    THourKeys() { LevelID = vlItems; }
    void OnCreate() override
    {
        // Adding the keys 0 to 23 in order lets a test use the hour as the index into Items, also
        // for hours without sales.
        for (int hour = 0; hour < 24; ++hour)
            AddCell(hour, QString::number(hour), {}, 0, true);
    }
    QVariant GetSaleKeyValue(const TProduct &, const TTicket &ticket, int) override
    {
        const double time = ticket.TicketHeader.dDateTime - std::floor(ticket.TicketHeader.dDateTime);
        // Rounding to whole minutes first absorbs the error of the day fraction: 09:00 is 0.375,
        // times 1440 is 540, and 540 / 60 is 9. A result of 539.999 would otherwise be cut to 539
        // and land in hour 8.
        return int(std::lround(time * 1440) / 60);
    }
};

class SalesReport : public SalesFixture {
protected:
    void SetUp() override
    {
        SalesFixture::SetUp();
        Group = std::make_unique<TReportGroup>(nullptr, [this](int id) { return std::make_unique<TStationItem>(id, RejectStation2); });
        Group->CreatePump = [this](QWidget *) {
            ++Pumps;
            auto pump = std::make_unique<TReportDataPump>(
                nullptr, [this](int) { return std::make_unique<TTicketsModule>(Days); });
            pump->SetEventInterval(0);
            return pump;
        };
        TReportPeriod &period = Group->Filter()->GetReportPeriod(0);
        period.SetUsed(true);
        period.SetPeriod(rpNone);
        period.SetFromDate(Monday);
        period.SetUntilDate(Monday + 2);
        Report = std::make_unique<TSalesReport>(Group.get(), nullptr);
        Report->Products = &Products;
        Report->CreateHeader = [this](int dimension, int viewLevel, const QList<int> *labels) -> std::unique_ptr<TDimensionHeader> {
            // Dimension 9 gets the hour header, made at item level whatever view was asked for;
            // the other dimensions come from the fixture's MakeHeader.
            if (dimension == 9) {
                auto hours = std::make_unique<THourKeys>();
                hours->Create(vlItems, labels);
                return hours;
            }
            return MakeHeader(dimension, viewLevel, labels);
        };
    }
    void TearDown() override
    {
        // The report was built with the group as its owner and points at the fixture's Products,
        // so it goes first, then the group, and the base fixture last.
        Report.reset();
        Group.reset();
        SalesFixture::TearDown();
    }
    // A ticket of the fixture's Monday (or a later day) at 09:00.
    TTicket &Sell(int station, int number, std::initializer_list<TLineSpec> lines, int type = 0, int saleType = 0, int day = 0)
    {
        // Tickets owns the objects through unique_ptr, so the raw pointers in Days and the
        // returned reference stay valid when the vector grows.
        Tickets.push_back(SaleTicket(station, number, Monday + day, lines));
        TTicket &ticket = *Tickets.back();
        ticket.TicketHeader.nType = type;
        ticket.TicketHeader.nSaleType = saleType;
        ticket.TicketHeader.dDateTime = Monday + day + ReportTime(9, 0);
        Days[Monday + day].push_back(&ticket);
        return ticket;
    }
    void Layout(int grouped, int detailed, int crossed)
    {
        TSaleReportSettings &s = Report->SaleSettings();
        s.Grouped = grouped;
        s.Detailed = detailed;
        s.Crossed = crossed;
        s.DetailedView = vlAll;
    }
    const TSalesCell *Total() const { return Report->SubtotalSales()->Value(0); }
    // The rows node of a member key (no groups dimension).
    TSaleDimension *Row(const QVariant &key) const
    {
        TDimensionHeader &rows = *Report->Header(1);
        // Level 0 leaves out group cells. The loop index is the place in the header and KeyIndex
        // the place in the cube; the two need not agree.
        for (int i = 0; i < rows.Count(); ++i)
            if (rows.Items(i)->GroupLevel == 0 && DimensionKeysEqual(rows.Items(i)->KeyValue(), key))
                return Report->Sales()->Item(0)->Item(rows.Items(i)->KeyIndex);
        return nullptr;
    }

    const double Monday = ReportDay(2024, 5, 13);
    std::vector<std::unique_ptr<TTicket>> Tickets;
    std::map<double, std::vector<TTicket *>> Days;
    bool RejectStation2 = false;
    int Pumps = 0;
    std::unique_ptr<TReportGroup> Group;
    std::unique_ptr<TSalesReport> Report;
};

} // namespace SalesReportTests

using namespace SalesReportTests;

TEST(SalesReportKind, IsReportKindZero)
{
    TallricReportClasses::Register(0, [](TBaseReport *owner, TSelections *views) { return std::make_unique<TSalesReport>(owner, views); });
    TReportGroup group(nullptr);
    const auto report = TallricReportClasses::Create(0, &group, nullptr);
    ASSERT_TRUE(dynamic_cast<TSalesReport *>(report.get()));
    EXPECT_EQ(group.Reports().size(), 1u);
    EXPECT_TRUE(report->DataTypeSet().test(rdSales));
    EXPECT_FALSE(TallricReportClasses::Create(99, &group, nullptr));
}

// The filter rejects station 2; what it sold is still no unsold product. The others appear with
// quantity 0 at the moment of the run (noon on the fixture's clock), counting no ticket.
TEST_F(SalesReport, UnsoldProductsAreThoseNoTicketSold)
{
    RejectStation2 = true;
    Sell(1, 1, {{101, "10"}});
    Sell(2, 1, {{102, "20"}});
    Layout(9, 1, 0);
    Report->SaleSettings().SetShowUnsoldProducts(true);
    ASSERT_TRUE(Group->CreateReport(nullptr));

    // Station 2's 20 is filtered out, and the zero lines of unsold products add neither amount nor
    // ticket.
    EXPECT_EQ(Total()->Amount(), Money::FromInt(10));
    EXPECT_EQ(Total()->TicketCount(), 1);
    const auto productsAt = [this](int hour) {
        QList<int> plus;
        // The slot and its row nodes may be null where nothing was booked, hence the checks before
        // a value is read.
        const TSaleDimension *slot = Report->Sales()->Item(Report->Header(0)->Items(hour)->KeyIndex);
        TDimensionHeader &rows = *Report->Header(1);
        for (int i = 0; slot && i < rows.Count(); ++i) {
            const TDimensionCell *cell = rows.Items(i);
            if (cell->GroupLevel == 0 && slot->Item(cell->KeyIndex) && slot->Item(cell->KeyIndex)->Value(0))
                plus << cell->KeyValue().toInt();
        }
        std::sort(plus.begin(), plus.end());
        return plus;
    };
    EXPECT_EQ(productsAt(9), QList<int>{101});
    EXPECT_EQ(productsAt(12), (QList<int>{103, 104, 105, 106}));
    const TSaleDimension *noon = Report->Sales()->Item(Report->Header(0)->Items(12)->KeyIndex);
    EXPECT_EQ(noon->Value(0)->Qty(), 0);
    EXPECT_EQ(noon->Value(0)->TicketCount(), 0);
}

// The closing ticket has station 0: with a station dimension its unsold lines reach no cell.
TEST_F(SalesReport, UnsoldProductsAreLeftOutByAStationDimension)
{
    Sell(1, 1, {{101, "10"}});
    Layout(0, 2, 1);
    Report->SaleSettings().SetShowUnsoldProducts(true);
    ASSERT_TRUE(Group->CreateReport(nullptr));
    const TDimensionHeader &stations = *Report->Header(1);
    // A station cell that no line reached keeps a negative KeyIndex, so only station 1 may have a
    // place in the cube.
    for (int i = 0; i < stations.Count(); ++i)
        EXPECT_EQ(stations.Items(i)->KeyIndex >= 0, stations.Items(i)->KeyValue().toInt() == 1) << i;
    EXPECT_EQ(Total()->Amount(), Money::FromInt(10));
    const TDimensionHeader &products = *Report->Header(2);
    int productCells = 0;
    for (int i = 0; i < products.Count(); ++i)
        productCells += products.Items(i)->GroupLevel == 0 ? 1 : 0;
    EXPECT_EQ(productCells, 1);   // 101's; the unsold ones reached no product cell
}

// "Tickets" leaves orders out; "Orders" leaves out tickets of a sale type other than cash.
TEST_F(SalesReport, TicketsAgainstOrders)
{
    Sell(1, 1, {{101, "1"}});                  // a cash ticket
    Sell(1, 2, {{101, "10"}}, 0, 3);           // a room's ticket
    Sell(1, 3, {{101, "100"}}, 1, 1);          // an order
    Layout(0, 2, 0);
    ASSERT_TRUE(Group->CreateReport(nullptr));
    // 1 + 10: the order's 100 is missing.
    EXPECT_EQ(Total()->Amount(), Money::FromInt(11));

    Report->SaleSettings().SetUseOrderData(true);
    // The changed data source makes the gathered data invalid, so the next run builds the cube
    // anew instead of keeping the 11.
    ASSERT_TRUE(Report->GetChanged());
    ASSERT_TRUE(Group->CreateReport(nullptr));
    // 1 + 100: now the room's 10 is missing, and the order counts as a ticket beside the cash one.
    EXPECT_EQ(Total()->Amount(), Money::FromInt(101));
    EXPECT_EQ(Total()->TicketCount(), 2);
}

// Unchanged settings keep the cube: a run that gathers for another report adds nothing to it.
TEST_F(SalesReport, ASecondRunWithUnchangedSettingsReusesTheCube)
{
    // Three tickets share number 7, so station and day must help to tell them apart. The amounts
    // are 10 + 5 + 10 + 10 = 35, of which 30 belong to product 101.
    Sell(1, 7, {{101, "10"}, {103, "5"}});
    Sell(2, 7, {{101, "10"}});
    Sell(1, 7, {{101, "10"}}, 0, 0, 1);
    Layout(0, 1, 2);
    // Saving makes the present settings the ones compared against, so GetChanged below finds no
    // difference.
    Report->SaveSettings();
    ASSERT_TRUE(Group->CreateReport(nullptr));
    const TSaleDimension *cube = Report->Sales();
    EXPECT_EQ(Total()->Amount(), Money::FromInt(35));
    EXPECT_EQ(Row(101)->Value(0)->TicketCount(), 3);   // one number, two stations, two days

    TSalesReport sibling(Group.get(), nullptr);
    // A second report in the same group without valid data forces the next run to gather again.
    sibling.SetDataValid(false);
    EXPECT_FALSE(Report->GetChanged());
    ASSERT_TRUE(Group->CreateReport(nullptr));
    EXPECT_EQ(Pumps, 2);
    // The same cube, still at 35 and not 70, shows that the second pass over the tickets did not
    // reach this report.
    EXPECT_EQ(Report->Sales(), cube);
    EXPECT_EQ(Total()->Amount(), Money::FromInt(35));
    EXPECT_EQ(Row(101)->Value(0)->Amount(), Money::FromInt(30));
}

// The settings stream round-trips, and a changed layout drops the data for the next run.
TEST_F(SalesReport, SettingsStreamAndChanges)
{
    Layout(2, 1, 9);
    Report->SaleSettings().SetShowUnsoldProducts(true);
    const QByteArray stored = Report->SaveSettings();
    EXPECT_FALSE(Report->Modified());

    TSalesReport copy(Group.get(), nullptr);
    copy.LoadSettings(stored);
    EXPECT_EQ(copy.SaleSettings().Grouped, 2);
    EXPECT_EQ(copy.SaleSettings().Crossed, 9);
    EXPECT_TRUE(copy.SaleSettings().ShowUnsoldProducts());

    // No run takes place in this test, so the data is marked valid by hand to see GetChanged drop
    // it.
    Report->SetDataValid(true);
    Report->SaleSettings().Detailed = 2;
    EXPECT_TRUE(Report->Modified());
    EXPECT_TRUE(Report->GetChanged());
    EXPECT_FALSE(Report->GetDataValid());
    // Goes back to the settings last saved, in which Detailed was 1.
    Report->ResetChanges();
    EXPECT_EQ(Report->SaleSettings().Detailed, 1);
}
