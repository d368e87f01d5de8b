#include "till-config/PaymentList.h"
#include "till-config/tests/PaymentTablesWriter.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// Payment-method lookups by ID on the program-wide kind of list: deleted methods included and its
// table watched once a second, as ticket views and reports look a method up per payment line.
namespace PaymentsBench {

void BM_SeekPayment(benchmark::State &state)
{
    const int methods = int(state.range(0));
    QTemporaryDir dir;
    CreatePaymentsTable(dir.path());
    QList<TPaymentRow> rows;
    for (int id = 1; id <= methods; ++id)
        rows.append(TPaymentRow{.ID = id, .Name = QStringLiteral("PAY%1").arg(id), .Deleted = id % 10 == 0});
    AppendPayments(dir.path(), rows);
    TPaymentList payments(true, dir.path());
    payments.SetWatchInterval(1000);
    constexpr int Lookups = 1'000'000;
    for (auto _ : state) {
        qint64 found = 0;
        for (int i = 0; i < Lookups; ++i) {
            // The watch's timer gets its turns, as in the program's event loop.
            if ((i & 0xFFFF) == 0)
                QCoreApplication::processEvents();
            found += payments.SeekPayment(1 + int((qint64(i) * 7919) % (methods + 5))) != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * Lookups);
}
BENCHMARK(BM_SeekPayment)->Arg(40)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace PaymentsBench
