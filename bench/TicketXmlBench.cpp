#include "foundation/qmTree.h"
#include "tickets/TicketModel.h"
#include "tickets/TicketViews.h"

#include <benchmark/benchmark.h>

namespace TicketXmlBench {

// A schema that asks for every property of every view.
void AddType(TqmTree &schema, const char *name, const TTicketView &view)
{
    TqmTreeItem *type = schema.AddItem(QString::fromLatin1(name));
    for (const TViewProperty &property : view.Properties())
        type->AddItem(QString::fromLatin1(property.Name));
}

// A restaurant ticket of `products` product lines, each with a remark, a subtotal and two payments.
std::unique_ptr<TCustomTicketContext> BenchTicket(int products)
{
    auto ticket = std::make_unique<TCustomTicketContext>();
    ticket->FTicket = 1234;
    ticket->FDateTime = 46000.75;
    ticket->Add(ticket->CreateItem(N_CODE_FIRSTLINE));
    ticket->Add(ticket->CreateItem(N_CODE_SECONDLN));
    for (int i = 0; i < products; ++i) {
        auto line = ticket->CreateItem(N_CODE_PRODUCT);
        line->n_PLU = 1000 + i;
        line->c_Name = QStringLiteral("Dish %1").arg(i);
        line->n_Qty = 1 + i % 3;
        line->n_UnitPrice = Money::FromInt(4 + i % 7);
        line->n_TotalPrice = line->n_UnitPrice * line->n_Qty;
        line->FOrderNumber = 10 + i % 4;
        line->FOrderNumberCounterId = 1 + i % 2;
        auto remark = ticket->CreateItem(N_CODE_REMARK);
        remark->c_Name = QStringLiteral("no salt");
        line->Add(std::move(remark), true);
        ticket->Add(std::move(line));
    }
    ticket->Add(ticket->CreateItem(N_CODE_SUBTOTAL));
    for (int method : {1, 2}) {
        auto payment = ticket->CreateItem(N_CODE_PAYMENT);
        payment->n_TypeNr = method;
        ticket->Add(std::move(payment));
    }
    ticket->Add(ticket->CreateItem(N_CODE_LASTLINE));
    return ticket;
}

void BM_TicketXml(benchmark::State &state)
{
    const auto ticket = BenchTicket(int(state.range(0)));
    TqmTree schema;
    AddType(schema, "THeader", TContextView(*ticket));
    TCustomTicketItem &line = *ticket->GetItems(2);
    AddType(schema, "TTicketItem", TItemView(line));
    AddType(schema, "TProductItem", TProductView(line));
    AddType(schema, "TPaymentItem", TPaymentView(line));
    QByteArray xml;
    for (auto _ : state) {
        TContextView(*ticket).SaveToXML(xml, schema);
        benchmark::DoNotOptimize(xml.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["bytes"] = double(xml.size());
}
BENCHMARK(BM_TicketXml)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace TicketXmlBench

BENCHMARK_MAIN();
