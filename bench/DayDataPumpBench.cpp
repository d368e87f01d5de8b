// A year of a busy shop's cash check tables (CHECK.DBF and CHECKED.DBF), as cash checks and as
// till check records, and a day of 200 open tables through the data pump into a report that only
// counts what it gets.
#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "reports/framework/CheckDataModule.h"
#include "reports/framework/CheckDataModuleEx.h"
#include "reports/framework/OrderedDataModule.h"
#include "reports/framework/ReportDataPump.h"
#include "reports/framework/ReportPeriod.h"
#include "reports/framework/tests/DayTablesWriter.h"
#include "till-config/tests/PaymentTablesWriter.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace DayDataPumpBench {

const QDate FirstDay(2023, 1, 1);
constexpr int Days = 365;
constexpr int Users = 16;
constexpr int Tables = 200;

// The generated installation: every day of 2023 archived, the open tables live on the clock's day.
struct TYear {
    QTemporaryDir Folder;
    TDravikData Data;
    std::int64_t CheckRows = 0;
    // Lies outside the archived 2023. Pump sets the report clock to noon on this day, which makes
    // the open tables today's.
    QDate Live{2024, 6, 1};

    TYear()
    {
        // The paths come first, because the table writers below are handed DataPath and WriteDay
        // asks Data for its archive folder.
        Data.DataPath = Folder.filePath(QStringLiteral("DATA")) + u'/';
        Data.ResultsPath = Folder.filePath(QStringLiteral("RESULTS")) + u'/';
        QDir().mkpath(Data.DataPath);
        CreatePaymentsTable(Data.DataPath);
        TPaymentRow cash{.ID = 1, .Name = QStringLiteral("EUR")};
        cash.Cash = true;
        cash.EndMode = 1;
        cash.FinAccount = 570;
        AppendPayments(Data.DataPath, {cash});
        QList<TDayUserRow> users;
        for (int user = 1; user <= Users; ++user)
            users.append({user, QStringLiteral("User %1").arg(user), Money::FromInt(12)});
        WriteDayUsersTable(Data.DataPath, users);
        for (int d = 0; d < Days; ++d)
            WriteDay(FirstDay.addDays(d));
        QList<TOrderRow> tables;
        for (int t = 1; t <= Tables; ++t) {
            TOrderRow row;
            // Nr falls from 200 to 1 while Number climbs from 1 to 200, so the rows are not handed
            // over in Nr order.
            row.Nr = Tables + 1 - t;
            row.Date = Live;
            // Hours run from 11 to 20 and need no padding, but minutes do: t = 125 gives 16:05.
            row.Time = QStringLiteral("%1:%2").arg(11 + t % 10).arg(t % 60, 2, 10, QChar(u'0'));
            row.User = 1 + t % Users;
            row.Persons = 1 + t % 6;
            row.Number = t;
            row.Sale = Money::FromInt(10 + t);
            tables.append(row);
        }
        WriteOrderTable(Data.DataPath, QStringLiteral("TABLES.DBF"), tables);
    }

    // Each user starts with start money, logs on at every order (about 40 a shift), puts money in
    // and takes it out, counts the end money and ends work; the day is closed for all.
    void WriteDay(const QDate &day)
    {
        // A day gets 721 rows: 45 for each of the 16 users and one that closes the day. They are
        // grouped by user and not sorted by time, as the rows at minutes 200 and 400 follow the
        // last of the 40 log-ons.
        QList<TCheckRow> rows;
        const auto row = [&](int code, int user, int minutes) {
            TCheckRow r;
            r.Code = code;
            r.DateIn = day;
            // minutes counts from 08:00, so 200 becomes 11:20. The highest value used is 620, or
            // 18:20, which keeps all rows within the day.
            r.TimeIn = QStringLiteral("%1:%2").arg(8 + minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
            r.User = user;
            r.Pos = 1 + user % 4;
            r.Payment = 1;
            r.Pieces = 1;
            r.Value = Money::FromInt(50);
            return r;
        };
        for (int user = 1; user <= Users; ++user) {
            rows.append(row(3, user, user));
            // The last log-on is at user + 585, at most 601, and so comes before the end money at
            // 610.
            for (int i = 0; i < 40; ++i)
                rows.append(row(1, user, user + i * 15));
            TCheckRow put = row(10, user, 200);
            put.TypeID = 1 + user % 3;
            rows.append(put);
            rows.append(row(11, user, 400));
            rows.append(row(4, user, 610));
            rows.append(row(0, user, 615));
        }
        rows.append(row(5, 1, 620));
        const QString folder = Data.GetArchiveFolder(day);
        QDir().mkpath(folder);
        WriteCheckTable(folder, rows);
        WriteCheckedTable(folder, {{.User = 1, .Unit = -1, .Payment = 1, .Total = Money::FromInt(900)},
                                   {.User = 2, .Unit = 1, .Payment = 1, .Pieces = 4, .Value = Money::FromInt(20)}});
        // Comes to 263,165 over the year, the count the till check run has to reach. The
        // CHECKED.DBF rows are not part of it.
        CheckRows += rows.size();
    }
};

// The first call writes all the tables, and Pump makes it before its timed loop. The benchmarks
// share this one folder, so none of them may change it.
TYear &Year()
{
    static TYear year;
    return year;
}

class TCounter : public TBaseReport {
public:
    TCounter() : TBaseReport(nullptr, nullptr) {}
    bool GetChanged() override { return false; }
    void LoadFromStream(TReportStream &) override {}
    void SaveToStream(TReportStream &) const override {}
    // A check record of either kind counts as one, while open tables come as a list and count by
    // its length. A call with EndData set adds nothing.
    bool DoProcessData(int, int, const TReportRecord &data) override
    {
        if (EndData())
            return true;
        if (data.As<TCheckRecord>() || data.As<TCheckRecordEx>())
            ++Records;
        else if (const TPumpOrderList *orders = data.As<TPumpOrderList>())
            Records += orders->Count();
        return true;
    }
    std::int64_t Records = 0;
};

// Pumps one kind of data for the days first to last, both included, and compares the count of each
// run with expected; 0 switches that comparison off. Data and clock are global, so they are set
// before the pump is made and reset at the end.
void Pump(benchmark::State &state, int kind, double first, double last, std::int64_t expected)
{
    TYear &year = Year();
    SetDravikData(&year.Data);
    SetReportClock([&year] { return QDateTime(year.Live, QTime(12, 0)); });
    {
        // The inner block destroys the pump and the counter while the data and the clock are still
        // in place.
        TReportDataPump pump(nullptr);
        TCounter counter;
        TReportDataTypeSet kinds;
        kinds.set(std::size_t(kind));
        for (auto _ : state) {
            // Starting from zero each time makes the counter hold a single run, which the item
            // total below multiplies by the iterations.
            counter.Records = 0;
            if (!pump.Execute(0, kinds, nullptr, &counter, first, last) || pump.Incomplete()) {
                state.SkipWithError("the run did not complete");
                // Leaving the loop instead of the function lets the resets at the end still run.
                break;
            }
            if (expected > 0 && counter.Records != expected)
                state.SkipWithError("records are missing");
        }
        state.counters["records"] = double(counter.Records);
        state.SetItemsProcessed(state.iterations() * counter.Records);
    }
    SetReportClock({});
    SetDravikData(nullptr);
}

} // namespace DayDataPumpBench

static void BM_PumpYearOfCashChecks(benchmark::State &state)
{
    using namespace DayDataPumpBench;
    const double first = double(DateToDayNumber(FirstDay));
    // The last day is included, so first + 364 is 31 December 2023. Passing 0 leaves the record
    // count unchecked; it is reported beside the number of rows on disk.
    Pump(state, rdCheck, first, first + Days - 1, 0);
    state.counters["check_rows"] = double(Year().CheckRows);
}
BENCHMARK(BM_PumpYearOfCashChecks)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_PumpYearOfTillCheckRecords(benchmark::State &state)
{
    using namespace DayDataPumpBench;
    const double first = double(DateToDayNumber(FirstDay));
    // Each CHECK.DBF row has to arrive as one record of its own, or the run is reported as an
    // error.
    Pump(state, rdCheckEx, first, first + Days - 1, Year().CheckRows);
}
BENCHMARK(BM_PumpYearOfTillCheckRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_PumpDayOf200OpenTables(benchmark::State &state)
{
    using namespace DayDataPumpBench;
    const double live = double(DateToDayNumber(Year().Live));
    // First and last are the same day, and the 200 expected are the orders inside the lists, not
    // the lists handed over.
    Pump(state, rdTables, live, live, Tables);
}
BENCHMARK(BM_PumpDayOf200OpenTables)->Unit(benchmark::kMillisecond);
