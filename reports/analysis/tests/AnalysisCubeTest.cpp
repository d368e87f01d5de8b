#include "reports/analysis/AnalysisDimension.h"
#include "reports/analysis/tests/FinCubeFixture.h"
#include "reports/framework/StockReportData.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace FinCubeTests;

// Without groups every record passes one grouped node at slot 0 keyed by an empty text, which
// holds what the root holds.
TEST(AnalysisCube, WithoutGroupingOneNodeWithAnEmptyKeyTakesEveryRecord)
{
    FinCube cube(nullptr, PaymentsHeader(), nullptr);
    cube.Header(1).Add(1).Add(2);
    auto ticket = Ticket(1, {{1, "10"}, {2, "5"}});
    cube.Add(0, *ticket);

    ASSERT_EQ(cube.Root().Count(), 1);
    const TFinDimension *grouped = cube.Root().Item(0);
    ASSERT_TRUE(grouped);
    EXPECT_EQ(grouped->KeyValue(), QVariant(QString()));
    EXPECT_EQ(grouped->Level(), 2);
    EXPECT_EQ(grouped->Value(0)->Amount(), M("15"));
    EXPECT_EQ(cube.Root().Value(0)->Amount(), M("15"));
    EXPECT_EQ(grouped->Count(), 2);
    // The columns level without an axis: one leaf per row.
    const TFinDimension *leaf = grouped->Item(0)->Item(0);
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->Level(), 0);
    EXPECT_EQ(leaf->Value(0)->Amount(), M("10"));
}

// A row key that is null, or that no row item has, stops the record at the grouped level: the
// root has counted it, the grouped node does not, and no row node is made.
TEST(AnalysisCube, ARecordWithoutARowIsCountedInTheRootOnly)
{
    auto cards = std::make_unique<TKeyHeader>(
        5, [](const TPayment &payment, const TTicket &) { return payment.Whos ? QVariant(payment.Whos) : QVariant(); });
    cards->Add(7);
    FinCube cube(nullptr, std::move(cards), nullptr);
    auto carded = Ticket(1, {{1, "4", nullptr, false, 7}});
    auto none = Ticket(1, {{1, "10", nullptr, false, 0}});
    auto unknown = Ticket(1, {{1, "100", nullptr, false, 8}});
    for (TTicket *ticket : {carded.get(), none.get(), unknown.get()})
        cube.Add(0, *ticket);

    EXPECT_EQ(cube.Root().Value(0)->Amount(), M("114"));
    EXPECT_EQ(cube.Root().Value(0)->Qty(), 3);
    const TFinDimension *grouped = cube.Root().Item(0);
    EXPECT_EQ(grouped->Value(0)->Amount(), M("4"));
    EXPECT_EQ(grouped->Count(), 1);
    EXPECT_EQ(grouped->Item(0)->KeyValue(), QVariant(7));
}

// Period cells are made on demand: a node of period 0 that meets period 6 has seven slots, of
// which 1 to 5 are empty; a period beyond the slots answers none.
TEST(AnalysisCube, ALaterPeriodGrowsTheCellsWithGaps)
{
    FinCube cube(nullptr, nullptr, nullptr);
    auto first = Ticket(1, {{1, "10"}});
    auto later = Ticket(1, {{1, "3"}});
    cube.Add(0, *first);
    EXPECT_EQ(cube.Root().ValueCount(), 1);
    cube.Add(6, *later);

    const TFinDimension *leaf = cube.Root().Item(0)->Item(0)->Item(0);
    const TFinDimension *root = &cube.Root();
    for (const TFinDimension *node : {root, leaf}) {
        ASSERT_EQ(node->ValueCount(), 7);
        EXPECT_EQ(node->Value(0)->Amount(), M("10"));
        EXPECT_EQ(node->Value(6)->Amount(), M("3"));
        for (int refID : {1, 2, 3, 4, 5, 7, -1})
            EXPECT_FALSE(node->Value(refID)) << refID;
    }
}

// An item counts in its own row and its group's row; the grand total and the column totals count
// it once, and the shares are taken against them: rows of the grand total, cross cells of their
// column's total. Group rows get shares too.
TEST(AnalysisCube, GroupRowsHoldTheirItemsAndTheSubtotalCountsEachRecordOnce)
{
    auto rows = PaymentsHeader(vlAll);
    rows->Add(100, {}, 1).Add(1, 100).Add(2, 100).Add(200, {}, 1).Add(3, 200);
    auto columns = StationsHeader();
    columns->Add(1).Add(2);
    FinCube cube(nullptr, std::move(rows), std::move(columns));
    auto a = Ticket(1, {{1, "10"}, {3, "40"}});
    auto b = Ticket(2, {{2, "30"}, {1, "20"}});
    cube.Add(0, *a);
    cube.Add(0, *b);
    cube.Data->DataEnd();

    const TFinDimension *grouped = cube.Root().Item(0);
    const auto row = [&](int key, int level = 0) {
        return grouped->Item(cube.Header(1).Cell(key, level)->KeyIndex);
    };
    const auto column = [&](int station) { return cube.Header(2).Cell(station)->KeyIndex; };
    EXPECT_EQ(row(100, 1)->Value(0)->Amount(), M("60"));
    EXPECT_EQ(row(1)->Value(0)->Amount(), M("30"));
    EXPECT_EQ(row(100, 1)->Item(column(2))->Value(0)->Amount(), M("50"));

    const TFinDimension &subtotal = cube.Data->Subtotal();
    EXPECT_EQ(subtotal.Value(0)->Amount(), M("100"));
    EXPECT_EQ(subtotal.Value(0)->Qty(), 4);
    EXPECT_EQ(subtotal.Item(column(1))->Value(0)->Amount(), M("50"));
    EXPECT_EQ(subtotal.Item(column(2))->Value(0)->Amount(), M("50"));

    struct Case { int key; int level; int station; const char *rowShare; const char *crossShare; };
    const Case cases[] = {
        {1, 0, 1, "30", "20"},     // 30 of 100; 10 of station 1's 50
        {3, 0, 1, "40", "80"},
        {100, 1, 2, "60", "100"},  // the group: 30 + 20 + 10; all of station 2
        {200, 1, 1, "40", "80"},
        {2, 0, 2, "30", "60"},
    };
    for (const Case &c : cases) {
        const TFinDimension *node = row(c.key, c.level);
        EXPECT_EQ(node->Value(0)->AmountPercent(), M(c.rowShare)) << c.key;
        EXPECT_EQ(node->Item(column(c.station))->Value(0)->AmountPercent(), M(c.crossShare)) << c.key;
    }
    EXPECT_EQ(row(1)->Value(0)->QtyPercent(), M("50"));
}

// A share whose total is 0 stays 0; a node without a matching total cell or column keeps its
// shares, whatever they were.
TEST(AnalysisCube, SharesAgainstZeroTotalsAndMissingTotalCells)
{
    FinCube cube(nullptr, PaymentsHeader(), StationsHeader());
    cube.Header(1).Add(1).Add(2);
    cube.Header(2).Add(1).Add(2);
    // Amounts whose base is 0 (rate 0): the grand total of Amount is 0.
    auto ticket = Ticket(1, {{1, "10", "0"}, {2, "5", "0"}});
    cube.Add(0, *ticket);
    cube.Data->DataEnd();
    TFinDimension *row = cube.Root().Item(0)->Item(0);
    EXPECT_EQ(row->Value(0)->AmountPercent(), Money());
    EXPECT_EQ(row->Value(0)->QtyPercent(), Money());

    auto paid = Ticket(2, {{1, "25"}});
    cube.Add(1, *paid);
    cube.Data->DataEnd();
    ASSERT_TRUE(row->Value(1));
    EXPECT_EQ(row->Value(1)->AmountPercent(), M("100"));

    // Against a subtotal without period 1 and without the column the row has, nothing changes.
    TFinDimension partial(0, nullptr);
    partial.SetCount(1);
    row->Divide(partial);
    EXPECT_EQ(row->Value(1)->AmountPercent(), M("100"));
    EXPECT_EQ(row->Item(cube.Header(2).Cell(2)->KeyIndex)->Value(1)->AmountPercent(), M("100"));
}

// ResetData frees the cells and children but keeps the length of each child list; the slots answer
// none until records come again, and the cube then fills as before.
TEST(AnalysisCube, ResetDataKeepsTheChildListsWithEmptySlots)
{
    FinCube cube(nullptr, PaymentsHeader(), nullptr);
    cube.Header(1).Add(1).Add(2).Add(3);
    auto ticket = Ticket(1, {{1, "10"}, {2, "5"}, {3, "1"}});
    cube.Add(0, *ticket);
    TFinDimension *grouped = cube.Root().Item(0);
    ASSERT_EQ(grouped->Count(), 3);

    grouped->ResetData();
    EXPECT_EQ(grouped->Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(grouped->GetItem(i)) << i;
    EXPECT_FALSE(grouped->Value(0));
    EXPECT_EQ(grouped->ValueCount(), 0);

    cube.Data->ResetData();
    EXPECT_EQ(cube.Root().Count(), 1);
    EXPECT_FALSE(cube.Root().GetItem(0));
    cube.Add(0, *ticket);
    EXPECT_EQ(cube.Root().Item(0)->Count(), 3);
    EXPECT_EQ(cube.Root().Item(0)->Value(0)->Amount(), M("16"));

    // SetItem replaces within the list only; SetCount grows with empty slots.
    cube.Root().SetCount(4);
    EXPECT_EQ(cube.Root().Count(), 4);
    cube.Root().SetItem(9, std::make_unique<TFinDimension>(0, nullptr));
    EXPECT_EQ(cube.Root().Count(), 4);
    cube.Root().SetItem(3, std::make_unique<TFinDimension>(0, nullptr));
    EXPECT_TRUE(cube.Root().GetItem(3));
}

namespace {

// A stock cell that refuses the figures of one product.
struct TFailingCell {
    void ProcessData(const TStockTicket &ticket)
    {
        if (ticket.PLU == 13)
            throw std::runtime_error("refused");
        Qty += ticket.EndQty;
    }
    qint64 Qty = 0;
};

class TStockKeys : public TDimensionHeader {
public:
    TStockKeys()
    {
        Create(vlItems, nullptr);
        ViewType = 1;
        AddCell(1, "One", {}, 0, true);
        AddCell(13, "Thirteen", {}, 0, true);
    }
    QVariant GetStockKeyValue(const TStockTicket &data, int) override { return data.PLU; }
};

} // namespace

// The stock cube loses a record a cell refuses, in that cell alone; the other records go on.
TEST(AnalysisCube, TheStockCubeGoesOnPastACellThatFails)
{
    TStockKeys rows;
    std::array<TDimensionHeader *, 3> headers{nullptr, &rows, nullptr};
    TStockDimension<TFailingCell> root(3, headers.data());
    TStockTicket good, bad;
    good.PLU = 1;
    good.EndQty = 5;
    bad.PLU = 13;
    bad.EndQty = 7;
    root.ProcessData(0, good);
    EXPECT_NO_THROW(root.ProcessData(0, bad));
    root.ProcessData(0, good);

    EXPECT_EQ(root.Value(0)->Qty, 10);
    const auto *grouped = root.Item(0);
    EXPECT_EQ(grouped->Item(rows.Items(0)->KeyIndex)->Value(0)->Qty, 10);
    EXPECT_EQ(grouped->Item(rows.Items(1)->KeyIndex)->Value(0)->Qty, 0);
}
