#include "tickets/OrderNumberCounters.h"

#include "tickets/TicketModel.h"
#include "tickets/tests/LookupTables.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace OrderNumberCountersTests {

using namespace LookupTablesTest;

// A product line of print group `group` with order number `number`.
std::unique_ptr<TCustomTicketItem> OrderLine(int group, int number)
{
    auto line = std::make_unique<TCustomTicketItem>();
    line->n_Code = N_CODE_PRODUCT;
    line->FOrderNumberCounterId = group;
    line->FOrderNumber = number;
    return line;
}

class OrderNumberCountersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        MakeTable(Dir.path(), "PrintGroups.DBF", {{"ID", ftInteger}, {"NAME", ftString, 20}},
                   {{1, "Kitchen"}, {2, "Bar"}, {5, "Pastry"}});
    }
    QTemporaryDir Dir;
};

TEST_F(OrderNumberCountersTest, InitCountersMakesOneCounterPerPrintGroup)
{
    TpvOrderNumberCounterList counters;
    EXPECT_EQ(OrderNumberCounterList(), &counters);   // the first list is the program's
    ASSERT_TRUE(counters.InitFromFolder(Dir.path()));
    ASSERT_EQ(counters.Count(), 3);
    EXPECT_EQ(counters.Items(0)->Name(), "Kitchen");
    EXPECT_EQ(counters.Items(2)->PrintGroupId, 5);
    EXPECT_EQ(counters.FindByPrintGroupId(2)->Name(), "Bar");
    EXPECT_EQ(counters.FindByPrintGroupId(3), nullptr);
    {
        TpvOrderNumberCounterList second;
        EXPECT_EQ(OrderNumberCounterList(), &counters);
    }
    EXPECT_FALSE(counters.InitFromFolder(Dir.path() + "/missing"));
}

TEST_F(OrderNumberCountersTest, ProgramListEndsWithIt)
{
    {
        TpvOrderNumberCounterList counters;
        EXPECT_EQ(OrderNumberCounterList(), &counters);
    }
    EXPECT_EQ(OrderNumberCounterList(), nullptr);
}

TEST_F(OrderNumberCountersTest, OrderNumbersOfATicket)
{
    TpvOrderNumberCounterList counters;
    ASSERT_TRUE(counters.InitFromFolder(Dir.path()));
    TCustomTicketContext ticket;
    EXPECT_EQ(counters.GetOrderNumbersForTicket(ticket, false), "");

    ticket.Add(OrderLine(1, 12));
    TCustomTicketItem *menu = ticket.Add(OrderLine(1, 15));
    menu->Add(OrderLine(2, 7), true);                 // sub-lines count too
    ticket.Add(OrderLine(1, 12));                     // the same number again
    ticket.Add(OrderLine(9, 3));                      // a print group without counter
    auto text = std::make_unique<TCustomTicketItem>();
    text->n_Code = N_CODE_TEXT;
    text->FOrderNumber = 40;                          // not a product line
    ticket.Add(std::move(text));

    const auto lines = counters.GetItemListWithDifferentOrderNumbers(ticket);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]->FOrderNumber, 15);
    EXPECT_EQ(lines[3]->FOrderNumber, 3);
    EXPECT_EQ(counters.GetOrderNumbersForTicket(ticket, false), "15, 7, 3");
    EXPECT_EQ(counters.GetOrderNumbersForTicket(ticket, true), "Kitchen: 15\nBar: 7\n3");
}

} // namespace OrderNumberCountersTests
