// The payments per client and the ticket statistics per hour over a year of a busy shop's journals
// (1,920 tickets a day, about 120 of them on client accounts): the payments read the journal tables
// themselves, the statistics read each day through the journal module (its binary journal).
#include "bench/JournalYear.h"
#include "core/DravikData.h"
#include "reports/catalogue/DebiteurData.h"
#include "reports/catalogue/TicketReportView.h"
#include "reports/framework/ReportPeriod.h"
#include "till-config/PaymentList.h"
#include "till-config/tests/PaymentTablesWriter.h"

#include <QRadioButton>
#include <benchmark/benchmark.h>

namespace ClientPaymentsBench {

using JournalYearBench::TYearOfDays;
using JournalYearBench::Year;

const TYearOfDays &YearWithMethods()
{
    static const bool written = [] {
        const QString data = Year().Folder.path() + u'/';
        CreatePaymentsTable(data);
        TPaymentRow dollar{.ID = DemoPayDollar, .Name = QStringLiteral("USD")};
        dollar.BuyValue = Money::Parse(u"0.92");
        AppendPayments(data, {{.ID = DemoPayCash, .Name = QStringLiteral("EUR")}, {.ID = DemoPayCard, .Name = QStringLiteral("CARD")}, dollar});
        return true;
    }();
    (void)written;
    return Year();
}

// The data module on one of the year's archive trees; undone when it goes.
struct TYearSettings {
    explicit TYearSettings(const char *tree)
    {
        const TYearOfDays &year = YearWithMethods();
        Data.DataPath = year.Folder.path() + u'/';
        Data.ResultsPath = QDir(year.Folder.path()).filePath(QString::fromLatin1(tree)) + u'/';
        Data.ClientsPath = QDir(year.Folder.path()).filePath(QStringLiteral("clients")) + u'/';
        SetDravikData(&Data);
        SetReportClock([] { return QDateTime(QDate(2024, 6, 1), QTime(12, 0)); });
        FreePayments();
    }
    ~TYearSettings()
    {
        FreePayments();
        SetReportClock({});
        SetDravikData(nullptr);
    }
    TDravikData Data;
};

} // namespace ClientPaymentsBench

static void BM_PaymentsPerClientOverAYear(benchmark::State &state)
{
    using namespace ClientPaymentsBench;
    TYearSettings settings("tables");
    const TYearOfDays &year = Year();
    TDebiteurData data;
    data.SetGroupOnMonth(state.range(0) != 0);
    for (auto _ : state) {
        data.OpenDate(year.First.addDays(364), year.First);
        if (data.ClientList().empty() || !data.EmptyDates().isEmpty())
            state.SkipWithError("the year did not read");
        int payments = 0;
        for (const auto &client : data.ClientList())
            payments += client->FTOTALQTY;
        state.counters["clients"] = double(data.ClientList().size());
        state.counters["payments"] = payments;
    }
}
BENCHMARK(BM_PaymentsPerClientOverAYear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_TicketStatisticsPerHourOverAYear(benchmark::State &state)
{
    using namespace ClientPaymentsBench;
    TYearSettings settings("binary");
    const TYearOfDays &year = Year();
    TTicketReportView page;
    page.rbHourly->setChecked(true);
    for (auto _ : state) {
        page.Collect(year.First, year.First.addDays(364));
        if (page.Rows().rowCount() == 0)
            state.SkipWithError("the year did not read");
        state.counters["tickets"] = double(page.TicketList().size());
        state.counters["rows"] = page.Rows().rowCount();
    }
}
BENCHMARK(BM_TicketStatisticsPerHourOverAYear)->Unit(benchmark::kMillisecond)->Iterations(3);
