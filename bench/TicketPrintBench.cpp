#include "platform/report/Report.h"
#include "tickets/TicketFormater.h"
#include "tickets/TicketListBox.h"
#include "tickets/TicketModel.h"
#include "tickets/TicketPrinter.h"
#include "tools/demo/DemoTicketPrint.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace TicketPrintBench {

// A ticket of 40 lines: header lines, 18 products each with a remark, a subtotal and a payment.
std::unique_ptr<TCustomTicketContext> BenchTicket()
{
    auto ticket = std::make_unique<TCustomTicketContext>();
    ticket->FTicket = 1234;
    ticket->FDateTime = 46000.75;
    ticket->Add(ticket->CreateItem(N_CODE_FIRSTLINE));
    ticket->Add(ticket->CreateItem(N_CODE_SECONDLN));
    for (int i = 0; i < 17; ++i) {
        auto line = ticket->CreateItem(N_CODE_PRODUCT);
        line->n_PLU = 1000 + i;
        line->c_Name = QStringLiteral("Dish of the house %1").arg(i);
        line->n_Qty = 1 + i % 3;
        line->n_UnitPrice = Money::FromInt(4 + i % 7);
        line->n_TotalPrice = line->n_UnitPrice * line->n_Qty;
        auto remark = ticket->CreateItem(N_CODE_REMARK);
        remark->c_Name = QStringLiteral("no salt");
        line->Add(std::move(remark), true);
        ticket->Add(std::move(line));
    }
    ticket->Add(ticket->CreateItem(N_CODE_SUBTOTAL));
    auto payment = ticket->CreateItem(N_CODE_PAYMENT);
    payment->n_TypeNr = 1;
    ticket->Add(std::move(payment));
    ticket->Add(ticket->CreateItem(N_CODE_LASTLINE));
    return ticket;
}

bool CopyForm(const QString &name, const QString &folder)
{
    return QFile::copy(QStringLiteral(":/forms/") + name, folder + name);
}

void BM_TicketToPdf(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QFile ini(folder + QStringLiteral("Sales.ini"));
    QFile xsd(folder + QStringLiteral("TicketDef.xsd"));
    if (!ini.open(QIODevice::WriteOnly) || !xsd.open(QIODevice::WriteOnly) || !CopyForm(QStringLiteral("TicketPrint.fr3"), folder)) {
        state.SkipWithError("cannot write the installation");
        return;
    }
    ini.write("[SALES]\r\nTicketprint=TicketPrint.fr3\r\n");
    ini.close();
    xsd.write(DemoTicketDefinition());
    xsd.close();
    const auto ticket = BenchTicket();
    TTicketPrinter printer({folder, folder, folder, 1});
    const QString pdf = folder + QStringLiteral("ticket.pdf");
    for (auto _ : state) {
        if (!printer.Prepare(*ticket)) {
            state.SkipWithError("the ticket did not prepare");
            return;
        }
        printer.Report().ExportPdf(pdf);
    }
}
BENCHMARK(BM_TicketToPdf)->Unit(benchmark::kMillisecond);

void BM_TicketOnScreen(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    if (!CopyForm(QStringLiteral("TicketView.fr3"), folder)) {
        state.SkipWithError("cannot write the layout");
        return;
    }
    const auto ticket = BenchTicket();
    TTicketFormater formater(folder + QStringLiteral("TicketView.fr3"));
    TTicketListBox box;
    box.SetFormater(&formater);
    box.resize(formater.TicketWidth(), 1200);
    QImage image(box.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        box.Clear();
        TContextView(*ticket).CreateView(box.Lines());
        box.Changed();
        box.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["lines"] = double(box.GetCount());
}
BENCHMARK(BM_TicketOnScreen)->Unit(benchmark::kMillisecond);

} // namespace TicketPrintBench
