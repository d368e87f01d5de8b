#include "reports/catalogue/SaleDim.h"
#include "reports/catalogue/SalesCell.h"
#include "reports/catalogue/tests/SalesFixture.h"
#include "reports/framework/ReportValue.h"

#include <gtest/gtest.h>

using namespace SalesTests;
using TestSupport::ReportDay;

namespace SalesCubeTests {

Money M(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

class SalesCube : public SalesFixture {
protected:
    // A cube of no groups, the products as rows and the stations as columns.
    void MakeCube()
    {
        Owned[0] = MakeHeader(0, vlAll, nullptr);
        Owned[1] = MakeHeader(1, vlAll, nullptr);
        Owned[2] = MakeHeader(2, vlItems, nullptr);
        for (int i = 0; i < 3; ++i)
            Headers[i] = Owned[i].get();
        Root = std::make_unique<TSaleDimension>(3, Headers.data());
    }
    void Add(int refID, const TTicket &ticket)
    {
        for (const auto &line : ticket.Products())
            Root->ProcessData(refID, *line, ticket);
    }
    // The rows node of a product or group cell of the products header.
    TSaleDimension *Row(const QVariant &key, int level)
    {
        TDimensionHeader &rows = *Headers[1];
        for (int i = 0; i < rows.Count(); ++i)
            if (rows.Items(i)->GroupLevel == level && DimensionKeysEqual(rows.Items(i)->KeyValue(), key))
                return Root->Item(0)->Item(rows.Items(i)->KeyIndex);
        return nullptr;
    }

    std::array<std::unique_ptr<TDimensionHeader>, 3> Owned;
    std::array<TDimensionHeader *, 3> Headers{};
    std::unique_ptr<TSaleDimension> Root;
};

} // namespace SalesCubeTests

using namespace SalesCubeTests;

// Amount without VAT and VAT of single lines: the line's own percentage, else the rate of its
// code, no VAT for a code outside the rates; the quotient is kept to four decimals, then cents.
TEST_F(SalesCube, TheAmountWithoutVatOfALine)
{
    struct Case { TLineSpec line; const char *excl; const char *vat; const char *profit; };
    const Case cases[] = {
        {{101, "12.10", 1, "21", 0, "4"}, "10.00", "2.10", "6.00"},
        {{101, "10.60", 1, "0", 1}, "10.00", "0.60", "10.00"},      // code 1: 6 %
        {{101, "12.10", 1, "0", 2}, "10.00", "2.10", "10.00"},      // code 2: 21 %
        {{101, "5.00", 1, "0", 0}, "5.00", "0", "5.00"},
        {{101, "5.00", 1, "0", 6}, "5.00", "0", "5.00"},
        {{101, "0.1512", 1, "21", 0}, "0.13", "0.0212", "0.13"},    // 0.124958 is 0.1250 first
        {{101, "-12.10", -1, "21", 0, "-4"}, "-10.00", "-2.10", "-6.00"},
    };
    for (const Case &c : cases) {
        TSalesCell cell;
        const auto ticket = SaleTicket(1, 1, ReportDay(2024, 5, 6), {c.line});
        cell.ProcessData(*ticket->Products().front(), *ticket);
        EXPECT_EQ(cell.AmountExcl(), M(c.excl)) << c.line.Total << " " << c.line.VatCode;
        EXPECT_EQ(cell.VatAmount(), M(c.vat)) << c.line.Total << " " << c.line.VatCode;
        EXPECT_EQ(cell.Profit(), M(c.profit)) << c.line.Total;
        EXPECT_EQ(cell.Amount(), M(c.line.Total));
    }
}

// A ticket counts once per cell however many lines it has; two tickets of one number count apart
// when their stations or business days differ. Couverts come with a ticket's first line only.
TEST_F(SalesCube, TicketsAndCouvertsAreCountedOncePerTicket)
{
    const double monday = ReportDay(2024, 5, 6);
    const auto first = SaleTicket(1, 7, monday, {{101, "1"}, {102, "1"}, {101, "1"}}, 4);
    const auto otherStation = SaleTicket(2, 7, monday, {{101, "1"}});
    const auto otherDay = SaleTicket(1, 7, monday + 1, {{101, "1"}});
    const auto again = SaleTicket(1, 7, monday + 1, {{101, "1"}});

    TSalesCell cell;
    for (const TTicket *ticket : {first.get(), otherStation.get(), otherDay.get(), again.get()})
        for (const auto &line : ticket->Products())
            cell.ProcessData(*line, *ticket);
    EXPECT_EQ(cell.TicketCount(), 3);
    EXPECT_EQ(cell.Couverts(), 4);
    EXPECT_EQ(cell.Qty(), 6);

    // The couverts belong to the first line's cell, not to the second product's.
    TSalesCell second;
    second.ProcessData(*first->Products()[1], *first);
    EXPECT_EQ(second.Couverts(), 0);
    EXPECT_EQ(second.TicketCount(), 1);
}

TEST_F(SalesCube, DivideKeepsAShareWhoseTotalIsZero)
{
    const auto ticket = SaleTicket(1, 1, ReportDay(2024, 5, 6), {{101, "25", 1, "0", 0, "5"}});
    TSalesCell part, total, empty;
    part.ProcessData(*ticket->Products().front(), *ticket);
    const auto more = SaleTicket(1, 2, ReportDay(2024, 5, 6), {{101, "75", 3, "0", 0, "15"}});
    total.Add(&part);
    total.ProcessData(*more->Products().front(), *more);

    part.Divide(&total);
    EXPECT_EQ(part.QtyPercent(), M("25"));
    EXPECT_EQ(part.AmountPercent(), M("25"));
    EXPECT_EQ(part.CostPercent(), M("25"));
    part.Divide(&empty);   // a total of zeros changes no share
    part.Divide(nullptr);
    EXPECT_EQ(part.AmountPercent(), M("25"));
    EXPECT_EQ(part.ProfitPercent(), M("25"));
}

// The names, kinds and writability that stored report values and scripts rely on.
TEST_F(SalesCube, TheCellPublishesItsValuesByName)
{
    struct Case { const char *name; TPublishedKind kind; bool writable; };
    using K = TPublishedKind;
    const Case cases[] = {
        {"Qty", K::Integer, true}, {"Amount", K::Money, true}, {"AmountExcl", K::Money, true},
        {"Cost", K::Money, true}, {"Profit", K::Money, false}, {"Discount", K::Money, true},
        {"VatAmount", K::Money, false}, {"Weight", K::Float, false}, {"TicketCount", K::Integer, false},
        {"TicketDiscount", K::Money, false}, {"ProductDiscount", K::Money, false},
        {"ClientDiscount", K::Money, false}, {"PromotionDiscount", K::Money, false},
        {"QtyPercent", K::Money, false}, {"AmountPercent", K::Money, false},
        {"AmountExclPercent", K::Money, false}, {"CostPercent", K::Money, false},
        {"ProfitPercent", K::Money, false}, {"ProductVatPercent", K::Money, true},
        {"CommissionsExcl", K::Money, false}, {"Couverts", K::Integer, false},
        {"Commissions", K::Money, false}, {"ConceptPrice", K::Money, false},
    };
    const TPublishedClass &published = TSalesCell::Published();
    EXPECT_EQ(published.Values().size(), std::size(cases));
    for (const Case &c : cases) {
        const TPublishedValue *value = published.Find(QString::fromLatin1(c.name));
        ASSERT_TRUE(value) << c.name;
        EXPECT_EQ(value->Kind, c.kind) << c.name;
        EXPECT_EQ(bool(value->Set), c.writable) << c.name;
    }

    TSalesCell cell;
    published.Find(u"amount")->Set(cell, QVariant::fromValue(M("9.50")));
    published.Find(u"Qty")->Set(cell, 3);
    TReportValue amount;
    amount.Name = QStringLiteral("Amount");
    amount.IsProperty = true;
    EXPECT_EQ(amount.GetProperty(&cell).value<Money>(), M("9.50"));
    EXPECT_EQ(cell.Qty(), 3);
}

// A product three groups deep adds its line to four rows: its own and each group's. The grand
// total counts items only, per period and per column; each period's shares are of its own total.
TEST_F(SalesCube, LinesReachTheirItemAndEveryGroupAndSharesFollowTheirPeriod)
{
    MakeCube();
    const double monday = ReportDay(2024, 5, 6);
    Add(0, *SaleTicket(1, 1, monday, {{103, "30"}, {105, "10"}}));
    Add(0, *SaleTicket(2, 2, monday, {{103, "60"}}));
    Add(1, *SaleTicket(1, 3, monday - 7, {{103, "10"}, {101, "40"}}));

    for (const auto &[key, level] : {std::pair{103, 0}, std::pair{5, 3}, std::pair{4, 2}, std::pair{2, 1}}) {
        TSaleDimension *row = Row(key, level);
        ASSERT_TRUE(row) << key;
        EXPECT_EQ(row->Value(0)->Amount(), M("90")) << key;
        EXPECT_EQ(row->Value(0)->TicketCount(), 2) << key;
    }
    EXPECT_EQ(Row(2, 1)->Value(1)->Amount(), M("50"));
    EXPECT_EQ(Row(1, 1)->Value(0)->Amount(), M("10"));
    EXPECT_FALSE(Row(1, 1)->Value(1));

    TSaleDimension subtotal(0, nullptr);
    Root->CalcSubtotal(subtotal);
    EXPECT_EQ(subtotal.Value(0)->Amount(), M("100"));
    EXPECT_EQ(subtotal.Value(1)->Amount(), M("50"));
    const int station1 = Headers[2]->Items(0)->KeyIndex;
    const int station2 = Headers[2]->Items(1)->KeyIndex;
    EXPECT_EQ(subtotal.Item(station1)->Value(0)->Amount(), M("40"));
    EXPECT_EQ(subtotal.Item(station2)->Value(0)->Amount(), M("60"));

    Root->CalcPercentage(subtotal);
    EXPECT_EQ(Row(103, 0)->Value(0)->AmountPercent(), M("90"));
    EXPECT_EQ(Row(103, 0)->Value(1)->AmountPercent(), M("20"));   // 10 of period 1's 50
    EXPECT_EQ(Row(2, 1)->Value(1)->AmountPercent(), M("100"));
    // A row's column: its share of that column's total.
    EXPECT_EQ(Row(103, 0)->Item(station1)->Value(0)->AmountPercent(), M("75"));   // 30 of 40
    EXPECT_EQ(Row(103, 0)->Item(station2)->Value(0)->AmountPercent(), M("100"));

    // A line whose key maps to no cell counts nowhere.
    Add(0, *SaleTicket(1, 4, monday, {{999, "1000"}}));
    Root->CalcSubtotal(subtotal);
    EXPECT_EQ(subtotal.Value(0)->Amount(), M("100"));
}

TEST_F(SalesCube, ResetFreesCellsAndKeepsSlots)
{
    MakeCube();
    Add(0, *SaleTicket(1, 1, ReportDay(2024, 5, 6), {{103, "30"}}));
    TSaleDimension *rows = Root->Item(0);
    const int count = rows->Count();
    ASSERT_GT(count, 0);
    rows->ResetData();
    EXPECT_EQ(rows->Count(), count);
    EXPECT_FALSE(rows->Value(0));
    for (int i = 0; i < count; ++i)
        EXPECT_FALSE(rows->Item(i));
    EXPECT_FALSE(rows->Item(-1));
    EXPECT_FALSE(rows->Item(count));
}
