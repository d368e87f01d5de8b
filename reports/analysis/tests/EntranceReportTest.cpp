#include "reports/analysis/EntranceHeader.h"
#include "reports/analysis/EntranceReport.h"

#include "core/MessageBoxes.h"
#include "foundation/DayNumber.h"
#include "platform/os/Exception.h"
#include "platform/report/ReportGridView.h"
#include "products/tests/ProductTables.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/framework/EntranceData.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportSettings.h"
#include "reports/framework/ReportValue.h"
#include "reports/framework/tests/FilterItemsFixture.h"
#include "reports/framework/tests/SelectionFormText.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"

#include <QComboBox>
#include <QFile>
#include <gtest/gtest.h>

namespace EntranceReportTests {

using TestSupport::WriteFixtureTable;

// 2023-03-15 14:30:05
const double ActionDay = DateTimeToDayNumber(QDateTime(QDate(2023, 3, 15), QTime(14, 30, 5)));

TEntranceAction Action(int station, int plu, const char *type = "E", int qty = 1, int visitors = 1,
                       const char *barcode = "T1")
{
    TEntranceAction action;
    action.StationID = station;
    action.PLU = plu;
    action.ActionType = QString::fromLatin1(type);
    action.Qty = qty;
    action.VisitorCount = visitors;
    action.Barcode = QString::fromLatin1(barcode);
    action.ActionDate = ActionDay;
    return action;
}

std::unique_ptr<TProduct> Line(int plu, int qty, const char *total, const char *vatPercent = "0", int vat = 0)
{
    auto line = std::make_unique<TProduct>();
    line->nCode = N_CODE_PRODUCT;
    line->nPlu = Money::FromInt(plu);
    line->nNr = qty;
    line->nTotalPr = Money::Parse(QString::fromLatin1(total));
    line->nVatPercent = Money::Parse(QString::fromLatin1(vatPercent));
    line->nVat = vat;
    return line;
}

std::unique_ptr<TTicket> Ticket(int number, int station = 1, int type = N_TYPE_TICKET)
{
    auto ticket = TestSupport::FixtureTicket(station);
    ticket->TicketHeader.nTicket = number;
    ticket->TicketHeader.nType = type;
    ticket->TicketHeader.dDateTime = ActionDay;
    return ticket;
}

// Resources Pool (2), Hall (1) and Sauna (3); Day pass 100 opens Hall, Pool, Sauna, Pool again and
// the unknown 9; PLU 0 opens Sauna; Coffee 200 (no entrance ticket) and Gift 300 (a ticket without
// links) open nothing.
class EntranceReport : public TestSupport::ReportDayFixture {
protected:
    void SetUp() override
    {
        ReportDayFixture::SetUp();
        ASSERT_TRUE(Dir.isValid());
        Data.EntrancePath = Dir.filePath(QStringLiteral("ENTRANCE")) + u'/';
        Data.DataPath = Dir.filePath(QStringLiteral("DATA")) + u'/';
        QDir().mkpath(Data.DataPath);
        WriteFixtureTable(Data.EntrancePath, QStringLiteral("EntResource.DBF"),
                          {{"ID", ftInteger}, {"DESCRIPT", ftString, 30}}, {{2, "Pool"}, {1, "Hall"}, {3, "Sauna"}});
        WriteFixtureTable(Data.EntrancePath, QStringLiteral("EntDetail.dbf"), {{"PLU", ftInteger}, {"RESOURCE", ftInteger}},
                          {{100, 1}, {100, 2}, {100, 3}, {100, 2}, {100, 9}, {0, 3}});
        DestroyProductsList();
        MakeProductTable(Data.DataPath, {{100, "Day pass", {"12.10"}, "1"}, {200, "Coffee", {"2.00"}, "1"},
                                         {300, "Gift", {"5.00"}, "1"}});
        CreateProductsList(Data.DataPath, TProductStation());
        for (int plu : {100, 300})
            ProductsList()->SeekProduct(plu)->ProdOptions |= BIT_OPTSUBSCRIPT;
        Group = std::make_unique<TReportGroup>(nullptr);
        TReportPeriod &period = Group->Filter()->GetReportPeriod(0);
        period.SetUsed(true);
        period.SetPeriod(rpNone);
        period.SetFromDate(45000);
        period.SetUntilDate(45006);
        Report = std::make_unique<TEntranceReport>(Group.get(), nullptr);
        Frame.SetFileOpener([](const QString &) {});
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int buttons) {
            Boxes << text;
            return buttons;
        });
    }
    void TearDown() override
    {
        MessageBoxes::SetHook(nullptr);
        Report.reset();
        Group.reset();
        DestroyProductsList();
        ReportDayFixture::TearDown();
    }
    TReportValue *Value(const char *name)
    {
        auto value = std::make_unique<TReportValue>();
        value->Name = value->Title = QString::fromLatin1(name);
        value->IsProperty = true;
        value->DataType = u'$';
        Values.push_back(std::move(value));
        return Values.back().get();
    }
    std::unique_ptr<TDimensionHeader> Resources() { return EntranceReportDimensionClass(3)->Create(vlItems, nullptr); }

    QTemporaryDir Dir;
    std::vector<std::unique_ptr<TReportValue>> Values;
    QStringList Boxes;
    std::unique_ptr<TReportGroup> Group;
    std::unique_ptr<TEntranceReport> Report;
    TReportFrame Frame;
};

std::vector<QString> Captions(TDimensionHeader &header, const QVariant &key)
{
    std::vector<int> indexes;
    header.GetValueIndexes(key, indexes);
    std::vector<QString> captions;
    for (int index : indexes)
        for (int i = 0; i < header.Count(); ++i)
            if (header.Items(i)->KeyIndex == index)
                captions.push_back(header.Items(i)->Caption());
    return captions;
}

} // namespace EntranceReportTests

using namespace EntranceReportTests;

// Resources by name; an action falls on its station, a sold line on every resource its product is
// linked to (each once, unknown resources skipped), a station of 0 on the links of PLU 0.
TEST_F(EntranceReport, ResourcesAndProductLinks)
{
    const auto header = Resources();
    QStringList items;
    for (int i = 0; i < header->Count(); ++i)
        items << header->Items(i)->Caption();
    EXPECT_EQ(items, (QStringList{"Hall", "Pool", "Sauna"}));

    auto ticket = Ticket(1);
    struct TCase {
        QVariant Key;
        std::vector<QString> Resources;
    } cases[] = {
        {header->GetSaleKeyValue(*Line(100, 1, "1"), *ticket, 0), {"Hall", "Pool", "Sauna"}},
        {header->GetSaleKeyValue(*Line(300, 1, "1"), *ticket, 0), {}},
        {header->GetEntranceKeyValue(Action(2, 100), 0), {"Pool"}},
        {header->GetEntranceKeyValue(Action(0, 100), 0), {"Sauna"}},
        {header->GetEntranceKeyValue(Action(9, 100), 0), {}},
        {QVariant(), {}},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(Captions(*header, c.Key), c.Resources) << c.Key.toString().toStdString();

    // Without the link table no sold line reaches a resource; without the resources the axis is empty.
    QFile::remove(Data.EntrancePath + QStringLiteral("EntDetail.dbf"));
    const auto unlinked = Resources();
    EXPECT_EQ(unlinked->Count(), 3);
    EXPECT_TRUE(Captions(*unlinked, unlinked->GetSaleKeyValue(*Line(100, 1, "1"), *ticket, 0)).empty());
    QFile::remove(Data.EntrancePath + QStringLiteral("EntResource.DBF"));
    EXPECT_EQ(Resources()->Count(), 0);
}

// A table that is there but does not read ends the run naming it, instead of an axis that quietly
// shows less.
TEST_F(EntranceReport, UnreadableTablesNameThemselves)
{
    struct TCase {
        const char *Table;
        bool Damaged;   // else a field of the wrong type
    } cases[] = {{"EntResource.DBF", true}, {"EntDetail.dbf", true}, {"EntResource.DBF", false}};
    for (const TCase &c : cases) {
        const QString name = QString::fromLatin1(c.Table);
        QFile::remove(Data.EntrancePath + name);
        if (c.Damaged) {
            QFile file(Data.EntrancePath + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a table");
        } else {
            WriteFixtureTable(Data.EntrancePath, name, {{"ID", ftString, 10}, {"DESCRIPT", ftString, 30}}, {{"x", "Hall"}});
        }
        try {
            Resources();
            ADD_FAILURE() << c.Table;
        } catch (const Exception &error) {
            EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Can not"))) << error.Message().toStdString();
            EXPECT_TRUE(error.Message().contains(name)) << error.Message().toStdString();
            EXPECT_TRUE(error.Message().contains(QStringLiteral("Reason:"))) << error.Message().toStdString();
        }
        WriteFixtureTable(Data.EntrancePath, QStringLiteral("EntResource.DBF"),
                          {{"ID", ftInteger}, {"DESCRIPT", ftString, 30}}, {{1, "Hall"}});
        WriteFixtureTable(Data.EntrancePath, QStringLiteral("EntDetail.dbf"), {{"PLU", ftInteger}, {"RESOURCE", ftInteger}}, {});
    }
}

// One "Details" row per record, also for equal records; the chosen fields in the program's formats,
// the date and time alone when none are chosen.
TEST_F(EntranceReport, DetailRows)
{
    const QList<int> fields{0, 1, 2, 3, 5, 6, 7};
    struct TCase {
        const QList<int> *Labels;
        QString First;
    } cases[] = {
        {&fields, "T1 15/03/2023 14:30:05 Day pass long 100 POS2 E"},
        {nullptr, "15/03/2023 14:30:05"},
    };
    for (const TCase &c : cases) {
        const auto header = EntranceReportDimensionClass(5)->Create(vlItems, c.Labels);
        auto ticket = Ticket(7, 4);
        const QVariant first = header->GetEntranceKeyValue(Action(2, 100), 0);
        const QVariant second = header->GetEntranceKeyValue(Action(2, 100), 0);
        const QVariant sale = header->GetSaleKeyValue(*Line(100, 1, "1"), *ticket, 0);
        EXPECT_EQ(first.toInt(), 0);
        EXPECT_EQ(second.toInt(), 1);
        EXPECT_EQ(sale.toInt(), -2);
        EXPECT_EQ(Captions(*header, second), std::vector<QString>{c.First});
        ASSERT_EQ(header->Count(), 3);
        EXPECT_EQ(header->Items(0)->Caption(), c.First);
        if (c.Labels) {
            EXPECT_EQ(Captions(*header, sale), std::vector<QString>{"15/03/2023 14:30:05 Day pass long 100 POS4 "});
        }
    }
}

// Accumulating one cell: entries and visitors from "E" actions only, though every action leaves
// its code, date and type; sold lines with the amount excluding VAT by the line's rate or its
// code's; a ticket counted once while its lines follow one another, also from another station.
TEST_F(EntranceReport, CellFigures)
{
    Data.VATS[0] = Money::FromInt(6);
    Data.VATS[1] = Money::FromInt(21);
    TEntranceCell cell;
    EXPECT_EQ(cell.Date(), QString());
    cell.ProcessData(Action(1, 100, "E", 3, 2, "A"));
    cell.ProcessData(Action(1, 100, "X", 5, 5, "B"));
    EXPECT_EQ(cell.FEntrances, 3);
    EXPECT_EQ(cell.FVisitors, 2);
    EXPECT_EQ(cell.FBarcode, "B");
    EXPECT_EQ(cell.FActionType, "X");
    EXPECT_EQ(cell.Date(), "15/03/2023");
    EXPECT_EQ(cell.Time(), "14:30:05");

    struct TCase {
        const char *Total, *VatPercent;
        int Vat;
        const char *Excl;
    } cases[] = {
        {"12.10", "21", 0, "10.00"},
        {"10.60", "0", 1, "10.00"},
        {"12.10", "0", 2, "10.00"},
        {"10.00", "0", 0, "10.00"},
        {"0.05", "6", 0, "0.05"},
        {"-12.10", "21", 0, "-10.00"},
    };
    for (const TCase &c : cases) {
        TEntranceCell sold;
        sold.ProcessData(*Line(100, 1, c.Total, c.VatPercent, c.Vat), *Ticket(1));
        EXPECT_EQ(sold.FAmountExcl, Money::Parse(QString::fromLatin1(c.Excl))) << c.Total << " " << c.Vat;
        EXPECT_EQ(sold.FVatAmount, Money::Parse(QString::fromLatin1(c.Total)) - sold.FAmountExcl);
        EXPECT_EQ(sold.Date(), QString());
    }

    TEntranceCell tickets;
    for (auto [number, station] : {std::pair{5, 1}, {5, 1}, {5, 2}, {6, 1}, {5, 1}})
        tickets.ProcessData(*Line(100, 2, "1"), *Ticket(number, station));
    EXPECT_EQ(tickets.FTicketCount, 3);
    EXPECT_EQ(tickets.FSold, 10);
}

// The tills' journal is read only when a report-period value is a sales figure, in any case of
// letters; the reference and comparison values do not decide.
TEST_F(EntranceReport, SalesFiguresSwitchTheJournalOn)
{
    struct TCase {
        QStringList Values, RefValues;
        bool Sales;
    } cases[] = {
        {{"Entrances", "Visitors", "EntrancesPercent", "VisitorsPercent", "Barcode", "Date", "Time", "ActionType"}, {}, false},
        {{"Entrances", "aMOUNT"}, {}, true},
        {{"TicketPercent"}, {}, true},
        {{"Entrances"}, {"Amount"}, false},
    };
    for (const TCase &c : cases) {
        auto &s = Report->LayoutSettings();
        s.CelValueList.Clear();
        s.RefValueList.Clear();
        for (const QString &name : c.Values)
            s.CelValueList.Add(Value(name.toLatin1().constData()));
        for (const QString &name : c.RefValues)
            s.RefValueList.Add(Value(name.toLatin1().constData()));
        Report->UpdateDataTypeSet();
        EXPECT_EQ(Report->DataTypeSet().test(rdSales), c.Sales) << c.Values.join(u',').toStdString();
        EXPECT_TRUE(Report->DataTypeSet().test(rdEntrance));
    }
}

// A run with resources as rows: the day pass counts under each of its three resources and three
// times in the grand total; orders, products that are no entrance ticket and unknown PLUs count
// nowhere; "TOTAL" of the resources as columns gives each row's share of the grand total.
TEST_F(EntranceReport, GatheringIntoResources)
{
    auto &s = Report->LayoutSettings();
    s.Detailed = 3;
    s.DetailedView = vlItems;
    s.CelValueList.Add(Value("Entrances"));
    s.CelValueList.Add(Value("Sold"));
    s.CelValueList.Add(Value("AmountPercent"));
    s.Update();
    Report->OnStartReport();

    auto sale = Ticket(1);
    sale->AddProduct(Line(100, 2, "24.20", "21"));
    sale->AddProduct(Line(200, 5, "10.00"));
    sale->AddProduct(Line(999, 7, "10.00"));
    auto order = Ticket(2, 1, N_TYPE_ORDER);
    order->AddProduct(Line(100, 40, "10.00"));
    EXPECT_TRUE(Report->DoProcessData(0, rdSales, TReportRecord(sale.get())));
    EXPECT_FALSE(Report->DoProcessData(0, rdSales, TReportRecord(order.get())));
    TEntranceAction entry = Action(2, 100, "E", 4);
    EXPECT_TRUE(Report->DoProcessData(0, rdEntrance, TReportRecord(&entry)));
    Report->DoDataEnd();

    const TEntranceCell *total = Report->Subtotal()->Value(0);
    ASSERT_TRUE(total);
    EXPECT_EQ(total->FSold, 6);
    EXPECT_EQ(total->FAmount, Money::Parse(u"72.60"));
    EXPECT_EQ(total->FEntrances, 4);
    const TEntranceDimension *rows = Report->Root()->Item(0);
    ASSERT_TRUE(rows);
    int withSales = 0;
    for (int i = 0; i < rows->Count(); ++i)
        if (const TEntranceDimension *row = rows->Item(i); row && row->Value(0) && row->Value(0)->FSold == 2) {
            ++withSales;
            EXPECT_EQ(row->Value(0)->FAmountPercent, Money::Parse(u"33.3333"));
        }
    EXPECT_EQ(withSales, 3);
}

// The layout form offers "Details" for the rows alone and every header whatever filters are excluded.
TEST_F(EntranceReport, FormOffersDetailsForRowsOnly)
{
    Data.ReportsIniData = {QStringLiteral("ExcludeReportFilters=0;1;2;3;4")};
    TEntranceSelection form(nullptr);
    EXPECT_EQ(SelectionFormText::Numbers(*form.cxDetailValueBox), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(SelectionFormText::Numbers(*form.cxCrossedValueBox), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(SelectionFormText::Numbers(*form.cxGroupedValueBox), (QList<int>{0, 1, 2, 3, 4}));
}
