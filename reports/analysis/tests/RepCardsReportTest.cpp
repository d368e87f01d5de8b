#include "reports/analysis/RepCardsReport.h"
#include "reports/analysis/tests/KindReportFixture.h"

#include "reports/framework/ReportStream.h"
#include "tickets/JournalTicket.h"

#include <gtest/gtest.h>

using namespace KindReportTests;

namespace RepCardsTests {

Money M(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

// A ticket at a station and time of one product line (total and quantity), paid by the given
// cards (0: cash), with a budget reading.
std::unique_ptr<TTicket> CardTicket(int station, double time, const char *total, int qty, std::initializer_list<int> cards,
                                    const char *budget = "0", int type = 0)
{
    auto ticket = std::make_unique<TTicket>();
    ticket->TicketHeader.nPOS = station;
    ticket->TicketHeader.nType = type;
    ticket->TicketHeader.dDateTime = time;
    auto product = std::make_unique<TProduct>();
    product->nNr = qty;
    product->nTotalPr = M(total);
    ticket->AddProduct(std::move(product));
    for (int card : cards) {
        auto payment = std::make_unique<TPayment>();
        payment->Whos = card;
        ticket->AddPayment(std::move(payment));
    }
    ticket->RepBudget = M(budget);
    return ticket;
}

} // namespace RepCardsTests

using namespace RepCardsTests;

class RepCardsReport : public KindReport<TRepCardsReport> {
protected:
    void SetUp() override
    {
        KindReport::SetUp();
        Headers = [](int number) -> std::unique_ptr<TDimensionHeader> {
            if (number == 1)
                return std::make_unique<TTestHeader>(std::initializer_list<int>{7, 8},
                                                     [](const TCheckRecord *, const TPayment *p, const TTicket *) {
                                                         return p && p->Whos ? QVariant(p->Whos) : QVariant();
                                                     });
            if (number == 2)
                return std::make_unique<TTestHeader>(std::initializer_list<int>{1, 2},
                                                     [](const TCheckRecord *, const TPayment *, const TTicket *t) {
                                                         return QVariant(t ? t->TicketHeader.nPOS : 0);
                                                     });
            return nullptr;
        };
        auto &s = Report->LayoutSettings();
        s.Detailed = 1;
        s.DetailedView = vlItems;
        s.Crossed = 2;
        s.CrossedView = vlItems;
        s.ColShowTotal = true;
        for (const char *name : {"Amount", "Qty", "TicketCount", "StartBudget", "EndBudget", "TicketPercent"})
            s.CelValueList.Add(Value(name));
        s.Update();
    }
    TReportGridView *RunTickets(std::vector<std::unique_ptr<TTicket>> &tickets)
    {
        std::vector<TTicket *> records;
        for (auto &ticket : tickets)
            records.push_back(ticket.get());
        return Run(rdSales, records);
    }
    // Row values of a band: Amount, Qty, TicketCount, StartBudget, EndBudget, TicketPercent.
    QStringList Band(const TReportGridView &view, int row, const char *band)
    {
        QStringList values;
        for (const char *name : {"Amount", "Qty", "TicketCount", "StartBudget", "EndBudget", "TicketPercent"})
            values << Text(view.Value(row, ColumnOf(view, QString::fromLatin1(band) + u'/' + QString::fromLatin1(name))));
        return values;
    }
};

// Which tickets a card's cells count: one card payment adds the whole ticket; two payments of one
// card add it twice, on the till too; two cards each take it whole; a part paid in cash still
// counts whole. Orders and tickets without a card are left out.
TEST_F(RepCardsReport, CardPaymentsCountTheWholeTicket)
{
    struct TCase {
        const char *Name;
        std::initializer_list<int> Cards;
        int Type;
        bool Answer;
        QStringList Card7, Card8;
    } cases[] = {
        {"one card", {7}, 0, true, {"25", "3", "1", "25", "0", "100"}, {}},
        {"one card twice", {7, 7}, 0, true, {"50", "6", "2", "50", "0", "100"}, {}},
        {"two cards", {7, 8}, 0, true, {"25", "3", "1", "25", "0", "50"}, {"25", "3", "1", "25", "0", "50"}},
        {"card and cash", {0, 7}, 0, true, {"25", "3", "1", "25", "0", "100"}, {}},
        {"cash only", {0}, 0, false, {}, {}},
        {"an order", {7}, 1, false, {}, {}},
    };
    for (const TCase &c : cases) {
        Report->SetDataValid(false);
        Report->OnStartReport();
        auto ticket = CardTicket(1, 45001.5, "25", 3, c.Cards, "0", c.Type);
        EXPECT_EQ(Report->DoProcessData(0, rdSales, TReportRecord(ticket.get())), c.Answer) << c.Name;
        std::vector<std::unique_ptr<TTicket>> tickets;
        tickets.push_back(std::move(ticket));
        TReportGridView *view = RunTickets(tickets);
        ASSERT_TRUE(view) << Boxes.join(u'\n').toStdString();
        QList<QStringList> rows;
        for (int r = 0; r < view->RecordCount(); ++r)
            rows << Band(*view, r, "1");
        QList<QStringList> expected;
        for (const QStringList *card : {&c.Card7, &c.Card8})
            if (!card->isEmpty())
                expected << *card;
        EXPECT_EQ(rows, expected) << c.Name;
        if (!expected.isEmpty()) {
            EXPECT_EQ(Band(*view, 0, "2"), (QStringList{"-", "-", "-", "-", "-", "-"})) << "no cell, no value";
        }
    }
}

// The budget after the period is the latest reading of the card's tickets, the one before it that
// plus what was spent; a later ticket without a reading raises only the start. A total has no
// budgets. A till cell takes its share of its till's grand total; a zero reference keeps a share.
TEST_F(RepCardsReport, BudgetsAndTotals)
{
    std::vector<std::unique_ptr<TTicket>> tickets;
    tickets.push_back(CardTicket(2, 45002.5, "35", 1, {7}, "40"));
    tickets.push_back(CardTicket(1, 45001.5, "25", 2, {7}, "75"));
    tickets.push_back(CardTicket(1, 45003.5, "10", 1, {7}));
    TReportGridView *view = RunTickets(tickets);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->RecordCount(), 1);
    EXPECT_EQ(Band(*view, 0, "1"), (QStringList{"35", "3", "2", "110", "75", "100"}));
    EXPECT_EQ(Band(*view, 0, "2"), (QStringList{"35", "1", "1", "75", "40", "100"}));
    EXPECT_EQ(Band(*view, 0, "TOTAL"), (QStringList{"70", "4", "3", "0", "0", "100"}));

    TRepCardCell cell, zero;
    auto ticket = CardTicket(1, 45001.5, "25", 3, {7});
    cell.ProcessData(*ticket->Payments().front(), *ticket);
    cell.Divide(&cell);
    cell.Divide(&zero);
    cell.Divide(nullptr);
    EXPECT_EQ(cell.TicketPercent(), Money::FromInt(100));
    cell.Reset();
    EXPECT_EQ(cell.Amount(), Money());
    EXPECT_DOUBLE_EQ(cell.BudgetTime(), 0) << "no reading on this ticket";
}

// The settings stream reads back what it wrote.
TEST_F(RepCardsReport, SettingsRoundTrip)
{
    auto &s = Report->LayoutSettings();
    s.CelValueList.Clear();
    s.Grouped = 3;
    s.GroupView = 2;
    TReportStream out;
    Report->SaveToStream(out);
    TRepCardsReport copy(nullptr, nullptr);
    TReportStream in(out.Bytes());
    copy.LoadFromStream(in);
    EXPECT_EQ(copy.LayoutSettings().Grouped, 3);
    EXPECT_EQ(copy.LayoutSettings().Crossed, 2);
    EXPECT_FALSE(copy.Modified());
    TReportStream again;
    copy.SaveToStream(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
}
