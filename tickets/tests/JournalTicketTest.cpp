#include "tickets/JournalTicket.h"

#include <gtest/gtest.h>

namespace {

TTicket SampleTicket()
{
    TTicket t;
    for (const auto &[qty, total] : {std::pair{2, 450}, std::pair{-1, -150}, std::pair{3, 900}}) {
        TProduct &p = t.AddProduct(std::make_unique<TProduct>());
        p.nNr = qty;
        p.nTotalPr = Money::FromInt(total);
    }
    t.AddPayment(std::make_unique<TPayment>()).nTotalPr = Money::FromInt(1200);
    return t;
}

} // namespace

TEST(JournalTicket, SubtotalAndQuantity)
{
    TTicket t = SampleTicket();
    EXPECT_EQ(t.GetSubtotal(), Money::FromInt(1200));
    EXPECT_EQ(t.GetQty(), 4);
    t.FixedSubtotal = Money::FromInt(1000);
    EXPECT_EQ(t.GetSubtotal(), Money::FromInt(1000));

    // Quantities wrap in 32 bits instead of overflowing.
    TTicket big;
    for (int i = 0; i < 3; ++i)
        big.AddProduct(std::make_unique<TProduct>()).nNr = 0x40000000;
    EXPECT_EQ(big.GetQty(), std::int32_t(0xC0000000u));
}

TEST(JournalTicket, ResetKeepsWhatOutlivesOneRead)
{
    TTicket t = SampleTicket();
    t.TicketHeader.nTicket = 17;
    t.Couverts = 3;
    t.RepBudget = Money::FromInt(20);
    t.FixedSubtotal = Money::FromInt(5);
    t.Remark = QStringLiteral("window table");
    t.StaffCode = 9;
    t.AfterDayClosing = true;
    t.DayStamp = 45356;
    t.Tag = 4;
    t.Reset();
    EXPECT_EQ(t.TicketHeader, TJournalTicketHeader());
    EXPECT_TRUE(t.Products().empty());
    EXPECT_TRUE(t.Payments().empty());
    EXPECT_EQ(t.Couverts, 0);
    EXPECT_TRUE(t.RepBudget.IsZero());
    EXPECT_TRUE(t.FixedSubtotal.IsZero());
    EXPECT_TRUE(t.Remark.isEmpty());
    EXPECT_EQ(t.StaffCode, 9);
    EXPECT_TRUE(t.AfterDayClosing);
    EXPECT_EQ(t.DayStamp, 45356);
    EXPECT_EQ(t.Tag, 4);
}
