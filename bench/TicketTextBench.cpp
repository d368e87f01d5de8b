#include "tickets/JournalTicket.h"
#include "tickets/TicketModel.h"
#include "tools/demo/DemoJournal.h"
#include "tools/demo/DemoProducts.h"

#include <QLocale>
#include <benchmark/benchmark.h>

namespace {

// A journal ticket as the ticket model holds it, with the lines the tills print: header lines,
// products, couverts and remark, separator, subtotal, payments, change and the last line.
std::unique_ptr<TCustomTicketContext> ModelOf(const TTicket &ticket, const TTicketLocale &locale)
{
    auto context = std::make_unique<TCustomTicketContext>();
    TCustomTicketContext &c = *context;
    const TJournalTicketHeader &h = ticket.TicketHeader;
    c.TextLocale = locale;
    c.SetPos(h.nPOS);
    c.SetTicket(h.nTicket);
    c.SetUser(h.nUser);
    c.SetDateTime(h.dDateTime);
    c.SetSaleType(h.nSaleType);
    c.SetTypeNr(int(h.nTypeNr.Raw() / Money::Scale));
    c.SetBusUnit(h.nBusUnit);
    c.AddItem(c.CreateItem(N_CODE_FIRSTLINE));
    c.AddItem(c.CreateItem(N_CODE_SECONDLN));
    for (const auto &product : ticket.Products()) {
        auto line = c.CreateItem(N_CODE_PRODUCT);
        line->n_PLU = product->nPlu.Raw() / Money::Scale;
        line->c_Name = DemoProductName(int(line->n_PLU));
        line->n_Qty = product->nNr;
        line->n_Price = product->nTotalPr + product->nDisc;
        line->n_Discount = product->nDisc;
        line->n_TotalPrice = product->nTotalPr;
        if (product->nWeight != 0) {
            line->n_ExtCode |= ITEM_EXT_CODE_WEIGHT;
            line->n_RealQty = int(product->nWeight);
        }
        c.AddItem(std::move(line));
    }
    if (ticket.Couverts > 0) {
        auto couverts = c.CreateItem(N_CODE_COUVERTS);
        couverts->n_Qty = ticket.Couverts;
        c.AddItem(std::move(couverts));
    }
    if (!ticket.Remark.isEmpty()) {
        auto remark = c.CreateItem(N_CODE_TEXT);
        remark->c_Name = ticket.Remark;
        c.AddItem(std::move(remark));
    }
    c.AddItem(c.CreateItem(N_CODE_SEPARATOR));
    auto subtotal = c.CreateItem(N_CODE_SUBTOTAL);
    subtotal->n_Qty = ticket.GetQty();
    subtotal->n_TotalPrice = ticket.GetSubtotal();
    c.AddItem(std::move(subtotal));
    for (const auto &payment : ticket.Payments()) {
        auto line = c.CreateItem(N_CODE_PAYMENT);
        line->n_Qty = 2;
        line->c_Name = payment->nTypeNr == 1 ? QStringLiteral("Cash") : QStringLiteral("Card");
        line->n_TotalPrice = payment->nTotalPr;
        c.AddItem(std::move(line));
    }
    auto change = c.CreateItem(N_CODE_CHANGE);
    change->n_Qty = 2;
    c.AddItem(std::move(change));
    c.AddItem(c.CreateItem(N_CODE_LASTLINE));
    return context;
}

// The demo installation's fourteen days of tickets, in the ticket model.
struct TDemoFortnight {
    TDemoFortnight()
    {
        const TTicketLocale locale = TTicketLocale::FromLocale(QLocale(QLocale::Dutch, QLocale::Belgium));
        TDemoTicketNumbers numbers;
        const QDate today(2024, 3, 1);
        for (QDate day = today.addDays(-14); day < today; day = day.addDays(1))
            for (const auto &ticket : DemoDayTickets(day, numbers)) {
                Tickets.push_back(ModelOf(*ticket, locale));
                Lines += Tickets.back()->GetCount();
            }
    }
    std::vector<std::unique_ptr<TCustomTicketContext>> Tickets;
    std::int64_t Lines = 0;
};

const TDemoFortnight &Fortnight()
{
    static const TDemoFortnight fortnight;
    return fortnight;
}

} // namespace

// The display text of every line, as the journal rows of the fortnight are written.
static void BM_DisplayTextsOfDemoFortnight(benchmark::State &state)
{
    const TDemoFortnight &fortnight = Fortnight();
    for (auto _ : state) {
        qsizetype columns = 0;
        for (const auto &ticket : fortnight.Tickets)
            for (int i = 0; i < ticket->GetCount(); ++i)
                columns += ticket->GetItems(i)->AsText().size();
        benchmark::DoNotOptimize(columns);
    }
    state.SetItemsProcessed(state.iterations() * fortnight.Lines);
    state.counters["tickets"] = double(fortnight.Tickets.size());
    state.counters["lines"] = double(fortnight.Lines);
    state.counters["per_line"] = benchmark::Counter(double(fortnight.Lines) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DisplayTextsOfDemoFortnight)->Unit(benchmark::kMillisecond);

// Products added one by one with joining, as a till adds them: every added product is compared
// with the lines above it. range(0) distinct products, and every fifth addition repeats one.
static void BM_JoinWhileBuildingTicket(benchmark::State &state)
{
    const int distinct = int(state.range(0));
    std::int64_t added = 0;
    for (auto _ : state) {
        TCustomTicketContext ticket;
        ticket.InitContext();
        int next = 0;
        for (int i = 0; next < distinct; ++i) {
            const int plu = i % 5 == 4 ? 1000 + (i * 7) % next : 1000 + next++;
            auto line = ticket.CreateItem(N_CODE_PRODUCT);
            line->n_PLU = plu;
            line->c_Name = QStringLiteral("Product %1").arg(plu);
            line->n_Qty = 1;
            line->n_UnitPrice = Money::FromInt(plu % 17 + 1);
            line->n_Price = line->n_TotalPrice = line->n_UnitPrice;
            ticket.AddProduct(line, 0, true);
            ++added;
        }
        benchmark::DoNotOptimize(ticket.GetCount());
    }
    state.SetItemsProcessed(added);
    state.counters["per_added_line"] =
        benchmark::Counter(double(added), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_JoinWhileBuildingTicket)->Arg(500)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
