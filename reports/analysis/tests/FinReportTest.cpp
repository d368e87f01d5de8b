/*
 * Runs a financial report from journal to grid and compares the bands, rows, cells, stored bytes
 * and exported sheet with fixed expectations. Tests put payments into a journal, choose axes and
 * values in the report's settings, then call one helper that starts the report, feeds it the
 * tickets, ends the data and asks for a page. The layout checks read the resulting grid through
 * paths made of band and column captions. The gathered cube outlives a run, so a test that changes
 * axes or periods between two runs calls GetChanged first to have the data gathered again.
 */
#include "reports/analysis/FinReport.h"
#include "reports/analysis/FinReportData.h"
#include "reports/analysis/tests/FinCubeFixture.h"

#include "core/MessageBoxes.h"
#include "platform/report/ReportGridView.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportSettings.h"
#include "reports/framework/ReportValue.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace FinCubeTests;

namespace FinReportTests {

// Climbs from the column's band through Parent until the index is negative, putting each caption
// in front. Amount under the band "Values" gives "Values/Amount"; a band with an empty caption
// still adds its slash, hence "/Description".
QString ColumnPath(const TReportGridView &view, int column)
{
    QString path = view.Column(column).Caption;
    for (int band = view.ColumnBand(column); band >= 0; band = view.Bands()[std::size_t(band)].Parent)
        path = view.Bands()[std::size_t(band)].Caption + u'/' + path;
    return path;
}

// googletest builds a new fixture for each test, so the journal, the recorded boxes and the
// settings start afresh, with one period in use.
class FinReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        Group = std::make_unique<TReportGroup>(nullptr);
        SetPeriods(1);
        Report = std::make_unique<TFinReport>(Group.get(), nullptr);
        Report->Title = QStringLiteral("Takings");
        // 1: payment methods 1 and 2, in group 10 when grouped; 2: stations 1 and 2.
        Report->CreateHeader = [this](int number, int viewLevel, const QList<int> *) -> std::unique_ptr<TDimensionHeader> {
            // Only number 2 gives stations; any other number gives payment methods. The view level
            // reaches the methods alone, as the stations keep the default vlItems.
            if (number == 2) {
                auto stations = StationsHeader();
                stations->Add(1).Add(2);
                return stations;
            }
            auto methods = PaymentsHeader(viewLevel);
            // The flag is read whenever a header is made, so a test sets it before its first run.
            // Methods 1 and 2 then become members of the level 1 cell with key 10 and caption
            // "Cards".
            if (GroupedMethods)
                methods->Add(10, {}, 1, "Cards").Add(1, 10).Add(2, 10);
            else
                methods->Add(1).Add(2);
            return methods;
        };
        Frame.SetFileOpener([](const QString &) {});
        Frame.SetArguments({"tallric"});
        // Message texts are collected instead of shown, and the button value passed in goes back
        // as the answer. Tests print the collected texts when a run gives no page.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int buttons) {
            Boxes << text;
            return buttons;
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it has to go before the fixture does. The report is
        // then released before the group it was constructed with.
        MessageBoxes::SetHook(nullptr);
        Report.reset();
        Group.reset();
    }
    // Sets up three adjoining weeks and marks the first `count` as used. Period 1, for example,
    // runs from 45007 to 45013, directly after period 0, which ends at 45006.
    void SetPeriods(int count)
    {
        for (int i = 0; i < 3; ++i) {
            TReportPeriod &period = Group->Filter()->GetReportPeriod(i);
            period.SetUsed(i < count);
            period.SetPeriod(rpNone);
            period.SetFromDate(45000 + 7 * i);
            period.SetUntilDate(45006 + 7 * i);
        }
    }
    // The fixture owns the value and hands out a plain pointer. It stays good while the vector
    // grows, because the vector moves only the unique_ptrs. The name serves as title too, which is
    // why column paths end in it.
    TReportValue *Value(const char *name, bool property, const char *func = "", bool comparison = false)
    {
        auto value = std::make_unique<TReportValue>();
        value->Name = value->Title = QString::fromLatin1(name);
        value->IsProperty = property;
        value->DataType = u'$';
        value->Func = QString::fromLatin1(func);
        value->IsComparison = comparison;
        Values.push_back(std::move(value));
        return Values.back().get();
    }
    // Runs the report over the journal as the owner's run does and shows it; null without a page.
    TReportGridView *Run()
    {
        // The page count taken here tells a new page from those of earlier runs; if it has not
        // grown after GetReport, the result is null.
        const int pages = Frame.ViewCount();
        Report->OnStartReport();
        // The journal is kept after the loop, so a later run feeds the same tickets again unless
        // the test clears it.
        for (auto &[ref, ticket] : Journal)
            Report->DoProcessData(ref, rdSales, TReportRecord(ticket.get()));
        Report->DoDataEnd();
        Report->SetDataValid(true);
        Report->GetReport(&Frame);
        return Frame.ViewCount() > pages ? Frame.View(Frame.ViewCount() - 1) : nullptr;
    }
    // `ref` is the index of the period the payment counts in. With no base amount given, the
    // ticket helper uses `amount` for both the own and the base currency.
    void Pay(int ref, int station, int method, const char *amount)
    {
        Journal.emplace_back(ref, Ticket(station, {{method, amount}}));
    }
    static QStringList Paths(const TReportGridView &view)
    {
        QStringList paths;
        for (int c = 0; c < view.RecordColumnCount(); ++c)
            paths << ColumnPath(view, c);
        return paths;
    }
    // Takes top-level bands only, so period and comparison bands nested under a station are left
    // out.
    static QStringList BandCaptions(const TReportGridView &view)
    {
        QStringList captions;
        for (const auto &band : view.Bands())
            if (band.Parent < 0)
                captions << band.Caption;
        return captions;
    }

    bool GroupedMethods = false;
    std::vector<std::unique_ptr<TReportValue>> Values;
    std::vector<std::pair<int, std::unique_ptr<TTicket>>> Journal;
    QStringList Boxes;
    std::unique_ptr<TReportGroup> Group;
    std::unique_ptr<TFinReport> Report;
    TReportFrame Frame;
};

// Both cells are tested for nil because a period may have no cell for a row and column; the result
// is then never assigned.
const char *const Growth = "function Growth(A, B: TFinCell): Currency;\nbegin\n  if (A <> nil) and (B <> nil) then "
                           "Result := B.Amount - A.Amount;\nend;";
const char *const Share = "function Share(Cell: TFinCell): Currency;\nbegin\n  if Cell <> nil then Result := "
                          "Cell.Amount / 2;\nend;";

} // namespace FinReportTests

using namespace FinReportTests;

// The value bands: one period gives the values alone; three periods and two comparisons give under
// each station its period sub-bands and "Range comparison 1" and "2", the "TOTAL" sums as shares.
TEST_F(FinReport, ValueBandsPerPeriodAndComparison)
{
    // In period 0, method 1 takes 30 at station 1 and 10 at station 2, and method 2 takes 60 at
    // station 1. Period 1 has a single payment of 25, and period 2 stays empty.
    Pay(0, 1, 1, "30");
    Pay(0, 2, 1, "10");
    Pay(0, 1, 2, "60");
    Pay(1, 1, 1, "25");
    auto &s = Report->FinSettings();
    s.Detailed = 1;
    s.DetailedView = vlItems;
    s.Update();
    s.CelValueList.Add(Value("Amount", true));
    s.CelValueList.Add(Value("Share", false, Share));
    s.RefValueList.Add(Value("Share", false, Share));   // the same function, declared once
    s.ComValueList.Add(Value("Growth", false, Growth, true));
    s.ComValueList.Add(Value("Qty", true, "", true));

    TReportGridView *one = Run();
    ASSERT_TRUE(one) << Boxes.join(u'\n').toStdString();
    // The reference and comparison lists are filled as well, but with one period in use they add
    // no columns.
    EXPECT_EQ(Paths(*one), (QStringList{"/Description", "Values/Amount", "Values/Share"}));

    SetPeriods(3);
    s.Crossed = 2;
    s.ColShowTotal = true;
    // The periods and the column axis have changed, so the cube of the first run must not be
    // reused.
    Report->GetChanged();
    TReportGridView *view = Run();
    ASSERT_TRUE(view) << Boxes.join(u'\n').toStdString();
    const TReportFilter &filter = *Group->Filter();
    const QString p0 = filter.GetReportPeriod(0).Title(), p1 = filter.GetReportPeriod(1).Title(),
                  p2 = filter.GetReportPeriod(2).Title();
    // Each of the three top bands holds eight columns: Amount and Share for the report period,
    // Share for each of two reference periods, and Growth and Qty for each of two comparisons.
    // With the description that makes 25.
    QStringList expected{"/Description"};
    for (const QString top : {"1", "2", "TOTAL"})
        expected << top + u'/' + p0 + "/Amount" << top + u'/' + p0 + "/Share" << top + u'/' + p1 + "/Share"
                 << top + u'/' + p2 + "/Share" << top + "/Range comparison 1/Growth" << top + "/Range comparison 1/Qty"
                 << top + "/Range comparison 2/Growth" << top + "/Range comparison 2/Qty";
    EXPECT_EQ(Paths(*view), expected);

    // Finds the row by the caption in column 0 and the column by its path; without such a row it
    // returns an invalid QVariant.
    const auto at = [&](const QString &caption, const QString &path) {
        for (int r = 0; r < view->RecordCount(); ++r)
            if (view->Value(r, 0).toString() == caption)
                return view->Value(r, Paths(*view).indexOf(path));
        return QVariant();
    };
    EXPECT_EQ(at("1", "1/" + p0 + "/Amount").value<Money>(), Money::FromInt(30));
    EXPECT_EQ(at("1", "1/" + p0 + "/Share").value<Money>(), Money::FromInt(15));
    // 25 - 30 = -5, so the script gets the report period's cell as A and the reference period's
    // cell as B.
    EXPECT_EQ(at("1", "1/Range comparison 1/Growth").value<Money>(), Money::FromInt(-5));
    EXPECT_FALSE(at("1", "1/Range comparison 1/Qty").isValid()) << "a property compares to nothing";
    EXPECT_EQ(at("1", "1/" + p2 + "/Share").value<Money>(), Money()) << "no cell: the script gets nil";
    EXPECT_EQ(at("1", "TOTAL/" + p0 + "/Amount").value<Money>(), Money::FromInt(40)) << "both stations' sum";
    EXPECT_EQ(at("2", "TOTAL/" + p0 + "/Amount").value<Money>(), Money::FromInt(60)) << "one station alone";
    // The script runs on the summed cell: (30 + 10) / 2 = 20.
    EXPECT_EQ(at("1", "TOTAL/" + p0 + "/Share").value<Money>(), Money::FromInt(20));
    // Station 2 has nothing in period 1, so the totals compare as 25 - 40 = -15.
    EXPECT_EQ(at("1", "TOTAL/Range comparison 1/Growth").value<Money>(), Money::FromInt(-15));
}

// Grouping and the rows' view level decide the hidden group bands; no chosen label gives the one
// "Description" column of width 200, and rows without a node under their group stay out.
TEST_F(FinReport, GroupBandsFollowTheLayout)
{
    struct TCase {
        int Grouped;
        int DetailedView;
        QStringList Bands;
        int Rows;
    } cases[] = {
        {0, vlItems, {"", "Values"}, 2},
        {0, vlGroups, {"GROUPS_2", "", "Values"}, 1},
        {2, vlItems, {"GROUPS_1", "", "Values"}, 3},
        {2, vlAll, {"GROUPS_1", "GROUPS_2", "", "Values"}, 3},
    };
    GroupedMethods = true;
    // Station 2 has no payment by method 2. Grouped by station there are thus three rows, not
    // four, while vlGroups folds both methods into the one row of their group.
    Pay(0, 1, 1, "30");
    Pay(0, 2, 1, "10");
    Pay(0, 1, 2, "60");
    Report->FinSettings().Update();
    Report->FinSettings().CelValueList.Add(Value("Amount", true));
    for (const TCase &c : cases) {
        auto &s = Report->FinSettings();
        s.Grouped = c.Grouped;
        s.Detailed = 1;
        s.DetailedView = c.DetailedView;
        // Each case changes the layout of the same report, so the cube of the case before has to
        // be given up.
        Report->GetChanged();
        TReportGridView *view = Run();
        ASSERT_TRUE(view);
        EXPECT_EQ(BandCaptions(*view), c.Bands) << c.Grouped << " " << c.DetailedView;
        EXPECT_EQ(view->RecordCount(), c.Rows) << c.Grouped << " " << c.DetailedView;
        // The column is looked up by path because hidden group bands can stand before it and shift
        // its index.
        const int description = Paths(*view).indexOf("/Description");
        ASSERT_GE(description, 0);
        EXPECT_EQ(view->Column(description).Width, 200);
    }
}

// A script that does not compile: the box gives the message and its place, no page is made and the
// gathered cube stays for the next run. Unchanged settings keep the cube; a change gathers anew.
TEST_F(FinReport, ScriptErrorsAndTheKeptCube)
{
    Pay(0, 1, 1, "30");
    auto &s = Report->FinSettings();
    s.DetailedView = vlItems;
    // The expression is missing on the third line of the script, which is the line the message has
    // to name.
    s.CelValueList.Add(Value("Broken", false, "function Broken(Cell: TFinCell): Currency;\nbegin\n  Result := ;\nend;"));
    s.Update();
    EXPECT_EQ(Run(), nullptr);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains(" at 3:")) << Boxes[0].toStdString();
    EXPECT_TRUE(Report->GetDataValid());
    const TFinReportData *cube = Report->Data();

    // Values only read the gathered cells, so exchanging them leaves the cube valid, unlike the
    // change of the rows axis further down.
    s.CelValueList.Clear();
    s.CelValueList.Add(Value("Amount", true));
    s.Update();
    EXPECT_FALSE(Report->GetChanged());
    // With the journal empty, the 30 found below can only come from the cube gathered by the
    // failed run.
    Journal.clear();
    TReportGridView *kept = Run();
    ASSERT_TRUE(kept);
    EXPECT_EQ(Report->Data(), cube);
    EXPECT_EQ(kept->Value(0, 1).value<Money>(), Money::FromInt(30));

    s.Detailed = 2;
    EXPECT_TRUE(Report->GetChanged());
    EXPECT_FALSE(Report->GetDataValid());
    TReportGridView *again = Run();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->RecordCount(), 0) << "gathered anew over the empty journal";
}

// A new financial report stores the plain report settings stream and nothing else, and a report
// that loads those bytes stores them again unchanged and unmodified.
TEST_F(FinReport, NewSettingsStoreTheirBytes)
{
    const QByteArray stored = Report->SaveSettings();
    // marker -1, version 2; rows: dimension 1, view 0, group level 0, subtotals, total; columns:
    // dimension 0, view 0, total; groups: dimension 0, view 0; portrait; three empty value lists
    // and three empty label lists.
    const QByteArray golden = QByteArray::fromHex("ffffffff" "02000000" "01000000" "00000000" "00000000" "00" "00"
                                                  "00000000" "00000000" "00" "00000000" "00000000" "00"
                                                  "00000000" "00000000" "00000000" "00000000" "00000000" "00000000");
    // Comparing as hex text makes a mismatch readable in the test output.
    EXPECT_EQ(stored.toHex().toStdString(), golden.toHex().toStdString());

    TFinReport again(Group.get(), nullptr);
    again.LoadSettings(stored);
    EXPECT_FALSE(again.Modified());
    EXPECT_EQ(again.SaveSettings(), stored);
}

// The exported sheet names the group, not its key, and is opened after writing unless the command
// line holds the switch "NoShowInExcel"; the grid shows the caption again after.
TEST_F(FinReport, ExportWritesCaptionsAndOpensUnlessTold)
{
    GroupedMethods = true;
    Pay(0, 1, 1, "30");
    Pay(0, 1, 2, "60");
    auto &s = Report->FinSettings();
    s.Detailed = 1;
    s.DetailedView = vlAll;
    s.CelValueList.Add(Value("Amount", true));
    s.Update();
    ASSERT_TRUE(Run());
    QStringList opened;
    Frame.SetFileOpener([&opened](const QString &file) { opened << file; });
    QTemporaryDir dir;
    // The quiet export comes first because both passes share `opened`: it must still be empty
    // then, and afterwards hold just the second file.
    for (const bool noShow : {true, false}) {
        Frame.SetArguments(noShow ? QStringList{"tallric", "-NoShowInExcel"} : QStringList{"tallric"});
        const QString file = dir.filePath(noShow ? "quiet.xlsx" : "shown.xlsx");
        ASSERT_TRUE(Frame.ExportToExcel(true, false, file));
        EXPECT_EQ(opened, noShow ? QStringList{} : QStringList{file});
    }

    // Reads the workbook back with a separate library, so this test needs python3 at that path
    // with openpyxl installed. Each sheet row becomes one line with "|" between cells and nothing
    // for an empty cell.
    QProcess python;
    python.start("/usr/bin/python3", {"-c",
                                      "import sys, openpyxl\n"
                                      "for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True):\n"
                                      "    print('|'.join('' if c is None else str(c) for c in row))\n",
                                      dir.filePath("quiet.xlsx")});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QString sheet = QString::fromUtf8(python.readAllStandardOutput());
    // Only first cells are gathered, and they are compared whole, so a 10 within another number or
    // in an amount column would not count as the group's key.
    QStringList firstCells;
    for (const QString &line : sheet.split(u'\n', Qt::SkipEmptyParts))
        firstCells << line.section(u'|', 0, 0);
    EXPECT_TRUE(firstCells.contains("Cards")) << sheet.toStdString();
    EXPECT_FALSE(firstCells.contains("10")) << sheet.toStdString();
    // The line breaks on both sides pin the whole row: method 2 with 60 and no further cells,
    // where a row such as "12|60" would not match.
    EXPECT_TRUE(sheet.contains("\n2|60\n")) << "a row under its group: " << sheet.toStdString();
}
