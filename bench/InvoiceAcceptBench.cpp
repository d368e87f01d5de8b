// Accepting an invoice built from till tickets of a closed day: the day's journal table is read,
// the invoice's ticket appended, and each source ticket annulled and issued again to the client.
// A busy day of 2,000 tickets; an invoice of 200 lines from 50 of them. Goal: under 1 s.
#include "bench/BenchTables.h"
#include "bench/WidgetBenchMain.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/DayNumber.h"
#include "products/ProductsList.h"
#include "sales-documents/Invoice.h"
#include "tickets/tests/JournalTableWriter.h"
#include "tools/demo/DemoInstallation.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int DayTickets = 2000;
constexpr int LinesPerTicket = 4;
constexpr int InvoicedTickets = 50;
const QDate Day(2025, 1, 15);

// The tills take turns; each numbers its tickets from its station times 1000.
int TicketNumber(int t)
{
    return (t % 3 + 1) * 1000 + t / 3 + 1;
}

// The demo installation started as station 1, with a day journal of its own beside the demo's.
class TInvoiceBench {
public:
    TInvoiceBench()
    {
        const QString folder = BenchFolder(QStringLiteral("invoice-accept"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder + QStringLiteral("/registry"));
        const QString demo = folder + QStringLiteral("/demo");
        QDir(demo).removeRecursively();
        WriteDemoInstallation(demo);
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
        FData.DravikDataCreate({QStringLiteral("tallric"), QStringLiteral("-ID=1"), QStringLiteral("-PATH=") + demo});
        SetDravikData(&FData);
        CreateProductsList(FData.DataPath);
        DayFolder = FData.GetArchiveFolder(Day);
        QDir().mkpath(DayFolder);
        Pristine = folder + QStringLiteral("/SALEDATA.DBF");
        WriteDay(Pristine);
    }
    ~TInvoiceBench()
    {
        DestroyProductsList();
        SetDravikData(nullptr);
        MessageBoxes::SetHook({});
    }

    // Puts the untouched day back, as before any acceptance.
    void ResetDay() const
    {
        const QString journal = DayFolder + QStringLiteral("SALEDATA.DBF");
        QFile::remove(journal);
        QFile::copy(Pristine, journal);
    }
    double DayStart() const { return DateTimeToDayNumber(QDateTime(Day, FData.OpenTime)); }

    QString DayFolder;
    QStringList Boxes;

private:
    // Tickets of the three demo tills taking turns, four product lines and a cash payment each.
    void WriteDay(const QString &path) const
    {
        TTable table;
        CreateJournalTable(table, path);
        table.Open();
        TProductsList &products = *ProductsList();
        for (int t = 0; t < DayTickets; ++t) {
            std::vector<TSoldLine> lines;
            for (int l = 0; l < LinesPerTicket; ++l) {
                auto *product = static_cast<TProductInfo *>(products.Items((t * 7 + l) % products.Count()));
                lines.push_back({int(product->PLU()), 1 + l % 2, product->GetPrice(1)});
            }
            AppendSaleTicket(table, t % 3 + 1, TicketNumber(t), DateTimeToDayNumber(QDateTime(Day, QTime(8, 0)).addSecs(t * 20)), lines);
        }
    }

    TDravikData FData;
    QString Pristine;
};

// Made by the first run, freed while the application still lives.
TInvoiceBench &Bench()
{
    static std::unique_ptr<TInvoiceBench> bench;
    if (!bench) {
        bench = std::make_unique<TInvoiceBench>();
        AtBenchEnd([] { bench.reset(); });
    }
    return *bench;
}

void BM_AcceptInvoiceOfTickets(benchmark::State &state)
{
    TInvoiceBench &bench = Bench();
    const QDateTime now(Day.addDays(3), QTime(10, 0));
    int lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.ResetDay();
        bench.Boxes.clear();
        TrtInvoice invoice(DravikSettings().InvoicePath);
        invoice.SetShowFailures(false);
        invoice.Clock = [now] { return now; };
        invoice.SetClientID(1);
        invoice.SetDocDate(DateToDayNumber(Day));
        // Every 40th ticket of the day, of all three tills.
        for (int t = 0; t < InvoicedTickets; ++t)
            invoice.LoadTicket(TicketNumber(t * DayTickets / InvoicedTickets), bench.DayStart());
        lines = invoice.Count();
        state.ResumeTiming();
        if (!invoice.Accept() || !invoice.AcceptWarnings().isEmpty() || !bench.Boxes.isEmpty()) {
            state.SkipWithError(qPrintable(QStringLiteral("acceptance failed: %1 %2").arg(invoice.LastError(), invoice.AcceptWarnings().join(u' '))));
            break;
        }
    }
    if (lines != InvoicedTickets * LinesPerTicket)
        state.SkipWithError(qPrintable(QStringLiteral("the invoice held %1 lines").arg(lines)));
    state.counters["lines"] = lines;
}

} // namespace

BENCHMARK(BM_AcceptInvoiceOfTickets)->Unit(benchmark::kMillisecond)->Iterations(5);
