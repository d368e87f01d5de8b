#include "reports/analysis/StockHeader.h"
#include "reports/analysis/StockReport.h"

#include "core/MessageBoxes.h"
#include "platform/report/ReportGridView.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportSettings.h"
#include "reports/framework/ReportValue.h"
#include "reports/framework/StockReportData.h"
#include "reports/framework/tests/FilterItemsFixture.h"
#include "reports/framework/tests/SelectionFormText.h"

#include <QComboBox>
#include <gtest/gtest.h>

namespace StockReportTests {

using TestSupport::WriteFixtureTable;

// A stock figure of a PLU at a stock location; the figures in the order end, sold, delivered,
// moved out, moved in, corrected, with the amount of each ten times its quantity.
TStockTicket Figure(int plu, int stockID, qint64 end, qint64 sold = 0, qint64 delivered = 0, qint64 moveFrom = 0,
                    qint64 moveTo = 0, qint64 corrected = 0)
{
    TStockTicket figure;
    figure.PLU = plu;
    figure.StockID = stockID;
    const auto set = [](qint64 &qty, Money &amount, qint64 value) {
        qty = value;
        amount = Money::FromInt(10 * value);
    };
    set(figure.EndQty, figure.EndAmount, end);
    set(figure.SoldQty, figure.SoldAmount, sold);
    set(figure.DeliveredQty, figure.DeliveredAmount, delivered);
    set(figure.MoveFromQty, figure.MoveFromAmount, moveFrom);
    set(figure.MoveToQty, figure.MoveToAmount, moveTo);
    set(figure.CorrectedQty, figure.CorrectedAmount, corrected);
    return figure;
}

// Rows by PLU.
class TPluHeader : public TDimensionHeader {
public:
    explicit TPluHeader(std::initializer_list<int> plus)
    {
        Create(vlItems, nullptr);
        for (int plu : plus)
            AddCell(plu, QString::number(plu), QVariant(), 0, true);
    }
    QVariant GetStockKeyValue(const TStockTicket &data, int) override { return data.PLU; }
};

// The stock folder holds Stocks.DB with Shop (1), Bistro (2) and a second Shop (3) listed after.
class StockReport : public TestSupport::ReportDayFixture {
protected:
    void SetUp() override
    {
        ReportDayFixture::SetUp();
        ASSERT_TRUE(Dir.isValid());
        Data.StockPath = Dir.filePath(QStringLiteral("STOCK")) + u'/';
        WriteFixtureTable(Data.StockPath, QStringLiteral("Stocks.DB"), {{"ID", ftInteger}, {"Name", ftString, 32}},
                          {{1, "Shop"}, {2, "Bistro"}, {3, "Shop"}});
        Group = std::make_unique<TReportGroup>(nullptr);
        TReportPeriod &period = Group->Filter()->GetReportPeriod(0);
        period.SetUsed(true);
        period.SetPeriod(rpNone);
        period.SetFromDate(45000);
        period.SetUntilDate(45006);
        Report = std::make_unique<TStockReport>(Group.get(), nullptr);
        Report->CreateHeader = [](int number, int viewLevel, const QList<int> *labels) -> std::unique_ptr<TDimensionHeader> {
            if (number == 1)
                return std::make_unique<TPluHeader>(std::initializer_list<int>{10, 20});
            return StockReportDimensionClass(number)->Create(viewLevel, labels);
        };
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
        ReportDayFixture::TearDown();
    }
    TReportValue *Value(const char *name, bool property, const char *func = "")
    {
        auto value = std::make_unique<TReportValue>();
        value->Name = value->Title = QString::fromLatin1(name);
        value->IsProperty = property;
        value->DataType = u'I';
        value->Func = QString::fromLatin1(func);
        Values.push_back(std::move(value));
        return Values.back().get();
    }
    // Runs the report over the figures as the owner's run does; null without a page.
    TReportGridView *Run()
    {
        const int pages = Frame.ViewCount();
        Report->OnStartReport();
        for (TStockTicket &figure : Figures)
            EXPECT_TRUE(Report->DoProcessData(0, rdStock, TReportRecord(&figure)));
        Report->DoDataEnd();
        Report->SetDataValid(true);
        Report->GetReport(&Frame);
        return Frame.ViewCount() > pages ? Frame.View(Frame.ViewCount() - 1) : nullptr;
    }

    QTemporaryDir Dir;
    std::vector<TStockTicket> Figures;
    std::vector<std::unique_ptr<TReportValue>> Values;
    QStringList Boxes;
    std::unique_ptr<TReportGroup> Group;
    std::unique_ptr<TStockReport> Report;
    TReportFrame Frame;
};

QString LocationColumnPath(const TReportGridView &view, int column)
{
    QString path = view.Column(column).Caption;
    for (int band = view.ColumnBand(column); band >= 0; band = view.Bands()[std::size_t(band)].Parent)
        path = view.Bands()[std::size_t(band)].Caption + u'/' + path;
    return path;
}

} // namespace StockReportTests

using namespace StockReportTests;

// The stock at the start takes the period's goods flow back from the end stock; a cell adds
// another's figures, and nothing for no cell.
TEST(StockCell, StartStockAndSums)
{
    struct TCase {
        TStockTicket Figure;
        qint64 StartQty;
    } cases[] = {
        {Figure(1, 1, 10, 4, 3, 2), 13},
        {Figure(1, 1, 10, 0, 0, 0, 5), 5},
        {Figure(1, 1, 10, 0, 0, 0, 0, 2), 8},
        {Figure(1, 1, 0, 6), 6},
    };
    TStockCell sum;
    qint64 starts = 0;
    for (const TCase &c : cases) {
        TStockCell cell;
        cell.ProcessData(c.Figure);
        EXPECT_EQ(cell.StartQty(), c.StartQty) << c.Figure.EndQty;
        EXPECT_EQ(cell.StartAmount(), Money::FromInt(10 * c.StartQty)) << c.Figure.EndQty;
        sum.Add(&cell);
        starts += c.StartQty;
    }
    sum.Add(nullptr);
    EXPECT_EQ(sum.StartQty(), starts);
    EXPECT_EQ(sum.EndQty(), 30);
    EXPECT_EQ(sum.SoldAmount(), Money::FromInt(100));
    EXPECT_EQ(TStockCell::Published().Find(u"startqty")->Get(sum).toLongLong(), starts);
}

// Stock locations as columns: one band per location a figure reached, in name order (the later of
// two of one name second), and "TOTAL" the plain sum over them; a script reads the cell's values.
// Records of other kinds and records after the cube is gathered change nothing, and every record
// passes on.
TEST_F(StockReport, LocationColumnsAndTheirPlainTotal)
{
    Figures = {Figure(10, 1, 10, 4, 3, 2), Figure(10, 2, 5), Figure(10, 3, 1), Figure(20, 1, 7), Figure(20, 9, 50)};
    auto &s = Report->LayoutSettings();
    s.Detailed = 1;
    s.DetailedView = vlItems;
    s.Crossed = 11;
    s.CrossedView = vlItems;
    s.ColShowTotal = true;
    s.CelValueList.Add(Value("EndQty", true));
    s.CelValueList.Add(Value("StartQty", true));
    s.CelValueList.Add(Value("Turnover", false,
                             "function Turnover(Cell: TStockCell): Integer;\nbegin\n  if Cell = nil then Result := -1 "
                             "else Result := Cell.SoldQty + Cell.MoveFromQty;\nend;"));
    s.Update();
    TReportGridView *view = Run();
    ASSERT_TRUE(view) << Boxes.join(u'\n').toStdString();

    QStringList paths;
    for (int c = 0; c < view->RecordColumnCount(); ++c)
        paths << LocationColumnPath(*view, c);
    QStringList expected{"/Description"};
    for (const char *band : {"Bistro", "Shop", "Shop", "TOTAL"})
        expected << QString::fromLatin1(band) + "/EndQty" << QString::fromLatin1(band) + "/StartQty"
                 << QString::fromLatin1(band) + "/Turnover";
    ASSERT_EQ(paths, expected);
    ASSERT_EQ(view->RecordCount(), 2);
    const int row10 = view->Value(0, 0).toString() == "10" ? 0 : 1;
    const auto values = [&](int row) {
        QList<qint64> list;
        for (int c = 1; c < view->RecordColumnCount(); ++c)
            list << (view->Value(row, c).isValid() ? view->Value(row, c).toLongLong() : -99);
        return list;
    };
    // Bistro, the first Shop (1), the later Shop (3), TOTAL; -99 for no cell, which a script sees as nil.
    EXPECT_EQ(values(row10), (QList<qint64>{5, 5, 0, 10, 13, 6, 1, 1, 0, 16, 19, 6}));
    EXPECT_EQ(values(1 - row10), (QList<qint64>{-99, -99, -1, 7, 7, 0, -99, -99, -1, 7, 7, 0}))
        << "location 9 is not in Stocks.DB and stays out";

    TStockTicket late = Figure(10, 1, 1000);
    EXPECT_TRUE(Report->DoProcessData(0, rdStock, TReportRecord(&late)));
    EXPECT_TRUE(Report->DoProcessData(0, rdSales, TReportRecord(&late)));
    Figures.clear();
    TReportGridView *again = Run();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Value(row10, paths.indexOf("TOTAL/EndQty")).toLongLong(), 16) << "the kept cube";
}

// The stock locations of Stocks.DB by name, keyed by ID; only "Only items" lists them (they have
// no group), and a table that cannot be read leaves the axis empty.
TEST_F(StockReport, LocationsAxisFromStocksTable)
{
    struct TCase {
        int ViewLevel;
        bool Table;
        QStringList Items;
    } cases[] = {
        {vlItems, true, {"Bistro=2", "Shop=1", "Shop=3"}},
        {vlAll, true, {}},
        {vlGroups, true, {}},
        {vlItems, false, {}},
    };
    for (const TCase &c : cases) {
        if (!c.Table)
            QFile::remove(Data.StockPath + QStringLiteral("Stocks.DB"));
        const std::unique_ptr<TDimensionHeader> header = StockReportDimensionClass(11)->Create(c.ViewLevel, nullptr);
        QStringList items;
        for (int i = 0; i < header->Count(); ++i)
            items << header->Items(i)->Caption() + u'=' + header->Items(i)->KeyValue().toString();
        EXPECT_EQ(items, c.Items) << c.ViewLevel << c.Table;
        TStockTicket figure = Figure(1, 3, 1);
        EXPECT_EQ(header->GetStockKeyValue(figure, 0).toInt(), 3);
    }
    EXPECT_EQ(StockReportDimensionClass(11)->Name(), QStringLiteral("STOCKS"));
}

// The layout form offers the stock dimensions (brands, departments and selectors only with a
// configured title, none here); excluding the stations' filter (0) takes the stock locations away,
// excluding the stock filter (21) does not.
TEST_F(StockReport, FormOffersTheStockDimensions)
{
    struct TCase {
        const char *Exclude;
        QList<int> Rows;
    } cases[] = {
        {"", {1, 4, 5, 10, 11}},
        {"ExcludeReportFilters=21", {1, 4, 5, 10, 11}},
        {"ExcludeReportFilters=0", {1, 4, 5, 10}},
        {"ExcludeReportFilters=2;20", {4, 5, 11}},
    };
    for (const TCase &c : cases) {
        Data.ReportsIniData = {QString::fromLatin1(c.Exclude)};
        TStockReportSelection form(nullptr);
        EXPECT_EQ(SelectionFormText::Numbers(*form.cxDetailValueBox), c.Rows) << c.Exclude;
        EXPECT_EQ(SelectionFormText::Numbers(*form.cxCrossedValueBox), QList<int>{0} + c.Rows) << c.Exclude;
    }
}
