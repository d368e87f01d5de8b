/*
 * Runs the sales report from tickets to grid and checks the bands, labels, values, group rows and
 * exported sheet that come out. A test records sales with Sell, picks dimensions with Layout and
 * adds values to the report's lists; Show then starts the report, feeds each ticket line to the
 * cube, ends the data and has the frame build a view. Values are either published properties of a
 * cell or small scripts over one or two cells. The settings have to be complete before Show, since
 * the view it returns is built from them.
 */
#include "reports/catalogue/ReportGroup.h"
#include "reports/catalogue/SaleDim.h"
#include "reports/catalogue/Sales.h"
#include "reports/catalogue/SalesCell.h"
#include "reports/catalogue/tests/SalesFixture.h"

#include "core/MessageBoxes.h"
#include "platform/report/ReportGridView.h"
#include "platform/script/Script.h"
#include "platform/script/ScriptLayer.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportSettings.h"
#include "reports/framework/TimeHeader.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace SalesTests;
using TestSupport::ReportDay;
using TestSupport::ReportTime;

namespace SalesGridTests {

// The band captions above a column and its own caption, joined by "/".
QString ColumnPath(const TReportGridView &view, int column)
{
    QString path = view.Column(column).Caption;
    // Walks from the innermost band outwards and puts each caption in front, until a band without
    // a parent (a negative index) ends it. A column Amount in the band Values reads
    // "Values/Amount".
    for (int band = view.ColumnBand(column); band >= 0; band = view.Bands()[std::size_t(band)].Parent)
        path = view.Bands()[std::size_t(band)].Caption + u'/' + path;
    return path;
}

class SalesGrid : public SalesFixture {
protected:
    void SetUp() override
    {
        SalesFixture::SetUp();
        Data.OpenTime = QTime(6, 0);
        // The rows' "Description" label is looked up by this text, for instance "Product 101".
        for (int i = 0; i < Products.Count(); ++i)
            Products.Items(i)->LongName = QStringLiteral("Product %1").arg(Products.Items(i)->ID());
        Group = std::make_unique<TReportGroup>(nullptr);
        for (int i = 0; i < 3; ++i)
            Period(i, Monday + 7 * i);
        Report = std::make_unique<TSalesReport>(Group.get(), nullptr);
        Report->Title = QStringLiteral("Sales");
        // The report asks here for the header of each dimension number. Number 9 is a time header
        // by the hour; the others come from the fixture, with 1 for products and 2 for stations.
        Report->CreateHeader = [this](int dimension, int viewLevel, const QList<int> *labels) -> std::unique_ptr<TDimensionHeader> {
            if (dimension == 9) {
                auto hours = std::make_unique<TTimeHeader>();
                hours->Create(tlHour, labels);
                return hours;
            }
            return MakeHeader(dimension, viewLevel, labels);
        };
        // An export hands its finished file to this opener; doing nothing keeps a test run from
        // starting another program.
        Frame.SetFileOpener([](const QString &) {});
        Frame.SetArguments({"tallric"});
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int buttons) {
            Boxes << text;
            return buttons;
        });
    }
    void TearDown() override
    {
        MessageBoxes::SetHook(nullptr);
        // The report was made with a pointer to the group, so it is freed before the group.
        Report.reset();
        Group.reset();
        SalesFixture::TearDown();
    }
    void Period(int index, double from)
    {
        TReportPeriod &period = Group->Filter()->GetReportPeriod(index);
        // Periods beyond the count are switched off explicitly, so a call with a lower count also
        // takes back what a higher one had set.
        period.SetUsed(index < Periods);
        period.SetPeriod(rpNone);
        period.SetFromDate(from);
        // Both ends belong to the period, which makes it a full week: period 0 runs from 29 April
        // to 5 May 2024, period 1 from 6 to 12 May.
        period.SetUntilDate(from + 6);
    }
    void SetPeriods(int count)
    {
        Periods = count;
        for (int i = 0; i < 3; ++i)
            Period(i, Monday + 7 * i);
    }
    // With `property` set, the name picks a published value of the cell; otherwise `func` is the
    // script's source. The returned pointer stays good as more values are added, because the
    // vector moves its owning pointers and not the objects.
    TReportValue *Value(const char *name, bool property, QChar type = u'$', const char *func = "", bool comparison = false)
    {
        auto value = std::make_unique<TReportValue>();
        value->Name = value->Title = QString::fromLatin1(name);
        value->IsProperty = property;
        value->DataType = type;
        value->Func = QString::fromLatin1(func);
        value->IsComparison = comparison;
        Values.push_back(std::move(value));
        return Values.back().get();
    }
    // Takes dimension numbers, with 0 for none: `grouped` for the group rows, `detailed` for the
    // rows and `crossed` for the columns.
    void Layout(int grouped, int detailed, int crossed, int detailedView = vlItems)
    {
        TSaleReportSettings &s = Report->SaleSettings();
        s.Grouped = grouped;
        s.Detailed = detailed;
        s.Crossed = crossed;
        s.DetailedView = detailedView;
    }
    // A ticket of period `ref` at 09:15 on the period's first day.
    void Sell(int ref, int station, int number, std::initializer_list<TLineSpec> lines)
    {
        Tickets.push_back(SaleTicket(station, number, Monday + 7 * ref, lines));
        // Moves the sale from the noon SaleTicket gives it to 09:15, which puts it in the hour
        // slot from 09:00 to 10:00. The business day stays as it was.
        Tickets.back()->TicketHeader.dDateTime = Monday + 7 * ref + ReportTime(9, 15);
        // The period goes to the cube as this number and is not worked out from the ticket's date.
        Sold.push_back({ref, Tickets.back().get()});
    }
    // Gathers the tickets into the cube as a run does and shows it in the frame.
    TReportGridView &Show()
    {
        // The order matters: the report is started before lines go in, and DoDataEnd closes the
        // data before the grid is built from it.
        Report->OnStartReport();
        for (const auto &[ref, ticket] : Sold)
            for (const auto &line : ticket->Products())
                Report->Sales()->ProcessData(ref, *line, *ticket);
        Report->DoDataEnd();
        Report->GetReport(&Frame);
        // Holds for the first view of a test. A test that wants another view of the same data
        // calls GetReport itself, as ScriptFailures does.
        EXPECT_EQ(Frame.ViewCount(), 1);
        return *Frame.View(Frame.ViewCount() - 1);
    }
    static QStringList ValuePaths(const TReportGridView &view, int from)
    {
        QStringList paths;
        for (int c = from; c < view.RecordColumnCount(); ++c)
            paths << ColumnPath(view, c);
        return paths;
    }
    static int ColumnOf(const TReportGridView &view, const QString &path)
    {
        for (int c = 0; c < view.RecordColumnCount(); ++c)
            if (ColumnPath(view, c) == path)
                return c;
        // ADD_FAILURE does not stop the test, so the missing path is reported by name and the
        // caller goes on with -1.
        ADD_FAILURE() << "no column " << path.toStdString();
        return -1;
    }
    // The record whose "Description" reads `caption`.
    static int RecordOf(const TReportGridView &view, const QString &caption)
    {
        const int description = view.ColumnByTag(u'A');
        for (int r = 0; r < view.RecordCount(); ++r)
            if (view.Value(r, description).toString() == caption)
                return r;
        // A missing record is no failure here; tests that read from the record check the result
        // against 0 first.
        return -1;
    }
    // The texts of the group rows as shown, every group open.
    static QStringList GroupRows(TReportGridView &view)
    {
        // ShownRows leaves out what lies inside a closed group, so all groups are opened first.
        // Each text gets one ">" per level of depth.
        view.ExpandAll();
        QStringList texts;
        for (const TGridRow &row : view.Rows().ShownRows())
            if (row.Kind == TGridRowKind::Group)
                texts << QString(row.Level, u'>') + view.Rows().GroupText(row);
        return texts;
    }

    const double Monday = ReportDay(2024, 4, 29);
    int Periods = 1;
    // Values and Tickets own the objects that the report's value lists and Sold merely point to.
    // They are declared before Report, so they also outlive it when the members are destroyed in
    // reverse order.
    std::vector<std::unique_ptr<TReportValue>> Values;
    std::vector<std::unique_ptr<TTicket>> Tickets;
    std::vector<std::pair<int, TTicket *>> Sold;
    QStringList Boxes;
    std::unique_ptr<TReportGroup> Group;
    std::unique_ptr<TSalesReport> Report;
    TReportFrame Frame;
};

} // namespace SalesGridTests

using namespace SalesGridTests;

// One period, no columns: the values stand in one band "Values" after the rows' label.
TEST_F(SalesGrid, OnePeriodWithoutColumnsHasOneValuesBand)
{
    Sell(0, 1, 1, {{101, "10"}});
    Layout(0, 1, 0);
    auto &s = Report->SaleSettings();
    s.CelValueList.Add(Value("Amount", true));
    s.CelValueList.Add(Value("Qty", true, u'I'));
    TReportGridView &view = Show();
    EXPECT_EQ(ValuePaths(view, 0), (QStringList{"PRODUCTS/Description", "Values/Amount", "Values/Qty"}));
    ASSERT_EQ(view.RecordCount(), 1);
    EXPECT_EQ(view.Value(0, 1).value<Money>(), Money::FromInt(10));
    EXPECT_EQ(view.Value(0, 2).toInt(), 1);
    EXPECT_TRUE(Boxes.isEmpty());
}

// Three periods, stations as columns with their total: per station and under "TOTAL" a band per
// period and per comparison. Cells hold published values, script values of one cell and of two
// (the first period and the compared one), and nothing where a station sold nothing; the total's
// share is that of the row in the grand total.
TEST_F(SalesGrid, PeriodsComparisonsAndColumnTotals)
{
    SetPeriods(3);
    // Product 101 sells 30 and 10 at station 1 on two tickets, so its amount there is 40 and its
    // average 20. Over both stations it is 60 on three tickets, again 20: ticket 1 of station 2 is
    // another ticket than ticket 1 of station 1.
    Sell(0, 1, 1, {{101, "30"}, {105, "10"}});
    Sell(0, 1, 2, {{101, "10"}});
    Sell(0, 2, 1, {{101, "20"}});
    Sell(1, 1, 3, {{101, "25"}});
    Sell(2, 2, 4, {{101, "8"}, {105, "2"}});
    Layout(0, 1, 2);
    auto &s = Report->SaleSettings();
    s.ColShowTotal = true;
    s.CelValueList.Add(Value("Amount", true));
    s.CelValueList.Add(Value("AvgTicket", false, u'$',
                             "function AvgTicket(Cell: TSalesCell): Currency;\n"
                             "begin\n  if Cell.TicketCount > 0 then Result := Cell.Amount / Cell.TicketCount;\nend;"));
    s.CelValueList.Add(Value("AmountPercent", true));
    s.RefValueList.Add(Value("Amount", true));
    // A is the cell of the first period and B that of the compared one. At station 1 the first
    // comparison gives 25 - 40 = -15; in the total the second gives 8 - 60 = -52.
    s.ComValueList.Add(Value("Growth", false, u'$',
                             "function Growth(A, B: TSalesCell): Currency;\nbegin\n  Result := B.Amount - A.Amount;\nend;", true));
    s.ComValueList.Add(Value("Qty", true, u'I', "", true));
    TReportGridView &view = Show();
    ASSERT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();

    const TReportFilter &filter = *Group->Filter();
    // The captions come from the filter, so the expected paths follow the way it words a period's
    // title.
    const QString p0 = filter.GetReportPeriod(0).Title(), p1 = filter.GetReportPeriod(1).Title(),
                  p2 = filter.GetReportPeriod(2).Title();
    QStringList expected;
    // Nine columns for each top band: three values for the report period, one for each of the two
    // reference periods, and two for each of the two comparisons. The order is checked too.
    for (const QString top : {"Station 1", "Station 2", "TOTAL"})
        expected << top + u'/' + p0 + "/Amount" << top + u'/' + p0 + "/AvgTicket" << top + u'/' + p0 + "/AmountPercent"
                 << top + u'/' + p1 + "/Amount" << top + u'/' + p2 + "/Amount"
                 << top + "/Range comparison 1/Growth" << top + "/Range comparison 1/Qty"
                 << top + "/Range comparison 2/Growth" << top + "/Range comparison 2/Qty";
    // Starts at column 1 to leave out the label of the rows.
    EXPECT_EQ(ValuePaths(view, 1), expected);

    const int product = RecordOf(view, "Product 101");
    const int food = RecordOf(view, "Product 105");
    ASSERT_GE(product, 0);
    ASSERT_GE(food, 0);
    const auto at = [&](int record, const QString &path) { return view.Value(record, ColumnOf(view, path)); };
    EXPECT_EQ(at(product, "Station 1/" + p0 + "/Amount").value<Money>(), Money::FromInt(40));
    EXPECT_EQ(at(product, "Station 1/" + p0 + "/AvgTicket").value<Money>(), Money::FromInt(20));
    EXPECT_EQ(at(product, "Station 1/" + p1 + "/Amount").value<Money>(), Money::FromInt(25));
    EXPECT_EQ(at(product, "Station 1/Range comparison 1/Growth").value<Money>(), Money::FromInt(-15));
    EXPECT_FALSE(at(product, "Station 1/Range comparison 1/Qty").isValid()) << "a property compares to nothing";
    // Station 1 sold nothing in period 2: the script gets a nil cell, the property reads nothing.
    EXPECT_FALSE(at(product, "Station 1/" + p2 + "/Amount").isValid());
    EXPECT_FALSE(at(product, "Station 1/Range comparison 2/Growth").isValid());
    EXPECT_FALSE(at(food, "Station 2/" + p0 + "/Amount").isValid());

    // Totals of the row: 60 of 70 in period 0, 8 of 10 in period 2.
    EXPECT_EQ(at(product, "TOTAL/" + p0 + "/Amount").value<Money>(), Money::FromInt(60));
    EXPECT_EQ(at(product, "TOTAL/" + p0 + "/AvgTicket").value<Money>(), Money::FromInt(20));
    // 60 of 70 is 85.71428..., kept to four decimals; the food's 10 of 70 gives 14.2857, and the
    // two add up to 100.
    EXPECT_EQ(at(product, "TOTAL/" + p0 + "/AmountPercent").value<Money>(), Money::Parse(QStringLiteral("85.7143")));
    EXPECT_EQ(at(food, "TOTAL/" + p0 + "/AmountPercent").value<Money>(), Money::Parse(QStringLiteral("14.2857")));
    EXPECT_EQ(at(product, "TOTAL/" + p2 + "/Amount").value<Money>(), Money::FromInt(8));
    EXPECT_EQ(at(product, "TOTAL/Range comparison 2/Growth").value<Money>(), Money::FromInt(-52));
}

// A columns dimension shown with its groups: "TOTAL" counts a line once, not through its item and
// each group above it.
TEST_F(SalesGrid, ColumnTotalsCountItemsOnceUnderTheirGroups)
{
    Sell(0, 1, 1, {{103, "5"}, {105, "7"}});
    Layout(0, 2, 1);
    auto &s = Report->SaleSettings();
    // Shows groups and items side by side as columns, so the sale of 103 stands under Drinks,
    // Beers, Lager and the product itself. Adding up all these columns would give 4 × 5 + 2 × 7 =
    // 34 instead of the 12 sold.
    s.CrossedView = vlAll;
    s.ColShowTotal = true;
    s.CelValueList.Add(Value("Amount", true));
    TReportGridView &view = Show();
    const int station = RecordOf(view, "Station 1");
    ASSERT_GE(station, 0);
    EXPECT_EQ(view.Value(station, ColumnOf(view, "Drinks/Amount")).value<Money>(), Money::FromInt(5));
    EXPECT_EQ(view.Value(station, ColumnOf(view, "Lager/Amount")).value<Money>(), Money::FromInt(5));
    EXPECT_EQ(view.Value(station, ColumnOf(view, "TOTAL/Amount")).value<Money>(), Money::FromInt(12));
}

// Rows of product groups down to level 2, grouped under their outer groups; the group rows read
// the groups' captions. Stations group them first.
TEST_F(SalesGrid, OnlyGroupsDownToTheGroupLevelCaptionedGroupRows)
{
    Sell(0, 1, 1, {{103, "5"}, {105, "7"}, {101, "1"}});
    Layout(2, 1, 0, vlGroups);
    // Lager is a third-level group and gets no row. Its 5 count in Beers and, together with the 1
    // of product 101, make the 6 of Drinks.
    Report->SaleSettings().GroupLevel = 2;
    Report->SaleSettings().CelValueList.Add(Value("Amount", true));
    TReportGridView &view = Show();
    QStringList rows;
    for (int r = 0; r < view.RecordCount(); ++r)
        rows << view.Value(r, view.ColumnByTag(u'A')).toString();
    // Sorted because the order of the records is not what is tested here; the group rows below do
    // check an order.
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"Beers", "Drinks", "Food"}));
    EXPECT_EQ(view.Value(RecordOf(view, "Drinks"), ColumnOf(view, "Values/Amount")).value<Money>(), Money::FromInt(6));
    EXPECT_EQ(view.GroupLevelCount(), 3);   // the station, then two levels of product groups
    // A group that ends above the second level repeats its caption there, so Food stands under
    // Food, and Drinks has its own row beside Beers.
    EXPECT_EQ(GroupRows(view), (QStringList{"Station 1", ">Food", ">>Food", ">Drinks", ">>Drinks", ">>Beers"}));
}

// An hour's label keeps the slot's key, which sorts, and shows its range.
TEST_F(SalesGrid, ATimeLabelShowsItsRange)
{
    Sell(0, 1, 1, {{101, "5"}});
    Layout(0, 9, 0);
    Report->SaleSettings().DetailLabelList = {0};
    Report->SaleSettings().CelValueList.Add(Value("Amount", true));
    TReportGridView &view = Show();
    ASSERT_EQ(view.RecordCount(), 1);
    EXPECT_EQ(ColumnPath(view, 0), "TIME/DateTime range");
    EXPECT_NE(view.Value(0, 0).typeId(), QMetaType::QString);
    // Nothing is grouped, so the first row shown is the record itself and not a group row.
    const TGridRow row = view.Rows().ShownRows().at(0);
    EXPECT_EQ(view.Rows().CellText(row, 0), "09:00 - 10:00");
}

// A script that does not compile: the error box gives its message and place, the tab stays empty.
// One that fails when it runs leaves its cells empty and logs once; the other columns are filled.
TEST_F(SalesGrid, ScriptFailures)
{
    Sell(0, 1, 1, {{101, "5"}, {102, "6"}});
    Layout(0, 1, 0);
    auto &s = Report->SaleSettings();
    s.CelValueList.Add(Value("Amount", true));
    // The missing expression is on the third line of the source, which is the 3 looked for in the
    // box's text.
    TReportValue *broken = Value("Broken", false, u'$', "function Broken(Cell: TSalesCell): Currency;\nbegin\n  Result := ;\nend;");
    s.CelValueList.Add(broken);
    TReportGridView &failed = Show();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains(" at 3:")) << Boxes[0].toStdString();
    // One script that fails to compile keeps the whole grid empty, including the Amount column
    // that needs no script.
    EXPECT_EQ(failed.RecordCount(), 0);

    // Each product was sold once, so Qty - 1 is 0 and the division fails in both records: two run
    // errors, but one line in the log. The cube is still filled, so a new GetReport is enough to
    // try the changed script.
    broken->Func = "function Broken(Cell: TSalesCell): Double;\nbegin\n  Result := Cell.Amount / (Cell.Qty - 1);\nend;";
    QStringList log;
    ScriptLayer::SetLogSink([&log](const QString &text) { log << text; });
    Report->GetReport(&Frame);
    // The sink writes to the local list, so it is removed before that list goes out of scope.
    ScriptLayer::SetLogSink(nullptr);
    TReportGridView &view = *Frame.View(1);
    ASSERT_EQ(view.RecordCount(), 2);
    for (int r = 0; r < 2; ++r) {
        EXPECT_TRUE(view.Value(r, 1).isValid()) << r;
        EXPECT_FALSE(view.Value(r, 2).isValid()) << r;
    }
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("Broken")) << log[0].toStdString();
    EXPECT_EQ(Report->Script().RunErrorCount(), 2);
}

// The exported sheet names the groups, not their keys; the grid shows the captions again after.
TEST_F(SalesGrid, ExportWritesGroupCaptions)
{
    Sell(0, 1, 1, {{103, "5"}, {105, "7"}});
    Layout(1, 2, 0);
    Report->SaleSettings().GroupView = vlAll;
    Report->SaleSettings().CelValueList.Add(Value("Amount", true));
    TReportGridView &view = Show();
    // Product 105 belongs to a top group only, so Food is repeated down to the depth that Lager
    // needs.
    EXPECT_EQ(GroupRows(view), (QStringList{"Food", ">Food", ">>Food", "Drinks", ">Beers", ">>Lager"}));

    QTemporaryDir dir;
    const QString file = dir.filePath("sales.xlsx");
    ASSERT_TRUE(Frame.ExportToExcel(true, false, file));
    QProcess python;
    // The workbook is read back by openpyxl, a reader independent of the export, so python3 with
    // that package has to be installed. Each sheet row comes out as one line with its cells joined
    // by "|".
    python.start("/usr/bin/python3", {"-c",
                                      "import sys, openpyxl\n"
                                      "for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True):\n"
                                      "    print('|'.join('' if c is None else str(c) for c in row))\n",
                                      file});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList sheet = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QStringList firstCells;
    // Group captions and row labels both stand in the first column, so this is where a raw key
    // would turn up in place of a name.
    for (const QString &line : sheet)
        firstCells << line.section(u'|', 0, 0);
    for (const char *caption : {"Drinks", "Beers", "Lager", "Food", "Station 1"})
        EXPECT_TRUE(firstCells.contains(caption)) << caption << "\n" << sheet.join(u'\n').toStdString();
    for (const char *key : {"1", "2", "4", "5"})
        EXPECT_FALSE(firstCells.contains(key)) << key;
    // Position 3 held "Drinks" before the export as well. value() gives an empty text for a list
    // that is too short, so the test would fail here rather than crash.
    EXPECT_EQ(GroupRows(view).value(3), "Drinks");
}
