// The cash-register report of a busy shop's till over a year: every day's check table (start and
// end money, clocking at every order, money put in and taken out, drawer openings, deleted
// products; about 700 rows a day for four tills) and its binary journal (1,920 tickets a day).
#include "bench/JournalYear.h"
#include "core/DravikData.h"
#include "reports/catalogue/CashRegisterData.h"
#include "reports/framework/ReportPeriod.h"
#include "reports/framework/tests/DayTablesWriter.h"
#include "till-config/PaymentList.h"
#include "till-config/UserInfo.h"
#include "till-config/tests/PaymentTablesWriter.h"

#include <benchmark/benchmark.h>

namespace CashRegisterBench {

using JournalYearBench::TYearOfDays;
using JournalYearBench::Year;

constexpr int Users = 16;

QString TimeText(int minutes)
{
    return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

// One day's check table: every user on a till for a shift.
QList<TCheckRow> DayRows(const QDate &day)
{
    QList<TCheckRow> rows;
    for (int user = 1; user <= Users; ++user) {
        const int pos = 1 + user % 4;
        const int from = 7 * 60 + (user % 2) * 7 * 60;
        const auto row = [&](int code, int minutes) {
            TCheckRow r;
            r.Code = code;
            r.DateIn = day;
            r.TimeIn = TimeText(minutes);
            r.User = user;
            r.Pos = pos;
            return r;
        };
        const auto money = [&](int code, int minutes, int payment, int pieces, int value, int type) {
            TCheckRow r = row(code, minutes);
            r.Payment = payment;
            r.Pieces = pieces;
            r.Value = Money::FromInt(value);
            r.TypeID = type;
            return r;
        };
        rows << money(3, from, 1, 10, 10, 0) << money(3, from, 1, 20, 5, 0);
        for (int order = 0; order < 36; ++order)
            rows << row(1, from + 5 + order * 11);
        rows << money(10, from + 120, 1, 2, 20, 3) << money(11, from + 200, 1, 1, 150, 1) << money(11, from + 200, 1, 1, 50, 1);
        rows << row(13, from + 90) << row(13, from + 300);
        TCheckRow deleted = row(14, from + 150);
        deleted.Pieces = 2;
        deleted.Value = Money::FromInt(1000 + user);
        deleted.TotalPrice = Money::FromInt(7);
        rows << deleted;
        rows << money(4, from + 410, 1, 1, 400, 0) << row(0, from + 415);
    }
    return rows;
}

// The year of journals with a check table in every day folder (seven written, the others linked).
const TYearOfDays &YearWithChecks()
{
    static const bool written = [] {
        const TYearOfDays &year = Year();
        const QDir root(year.Folder.path());
        const QString data = root.path() + u'/';
        CreatePaymentsTable(data);
        TPaymentRow cash{.ID = 1, .Name = QStringLiteral("EUR")};
        cash.Cash = true;
        TPaymentRow card{.ID = 2, .Name = QStringLiteral("Card")};
        AppendPayments(data, {cash, card});
        CreateMoneyActionsTable(data);
        AppendMoneyActions(data, {{1, "Safe drop", 0, false, "", false, ""}, {3, "Float top-up", 0, false, "", false, ""}});
        CreateUserTables(data);
        for (int user = 1; user <= Users; ++user) {
            TUserInfo info;
            info.ID = user;
            info.Name = QStringLiteral("User %1").arg(user);
            TUserInfoList::Save(data, info);
        }
        QString week[7];
        for (int d = 0; d < 7; ++d) {
            week[d] = root.filePath(QStringLiteral("checks/%1/").arg(d));
            QDir().mkpath(week[d]);
            WriteCheckTable(week[d], DayRows(year.First.addDays(d)));
        }
        for (int d = 0; d < 365; ++d) {
            const QString folder = root.filePath(QStringLiteral("binary/%1/").arg(year.First.addDays(d).toString(QStringLiteral("ddMMyy"))));
            TYearOfDays::Link(week[d % 7] + QStringLiteral("CHECK.DBF"), folder + QStringLiteral("CHECK.DBF"));
        }
        return true;
    }();
    (void)written;
    return Year();
}

} // namespace CashRegisterBench

static void BM_TillReportOverAYear(benchmark::State &state)
{
    using namespace CashRegisterBench;
    const TYearOfDays &year = YearWithChecks();
    TDravikData data;
    data.DataPath = year.Folder.path() + u'/';
    data.ResultsPath = QDir(year.Folder.path()).filePath(QStringLiteral("binary")) + u'/';
    SetDravikData(&data);
    SetReportClock([] { return QDateTime(QDate(2024, 6, 1), QTime(12, 0)); });
    FreePayments();
    std::int64_t lines = 0;
    {
        TData gathering;
        gathering.ProductName = [](int plu) { return QStringLiteral("PLU %1").arg(plu); };
        for (auto _ : state) {
            Money start, stop;
            double startDate = 0, stopDate = 0;
            const auto total = gathering.Execute(1, -1, year.First, year.First.addDays(364), start, stop, startDate, stopDate, false);
            if (!gathering.ReadErrors().isEmpty() || total->FTotalTickets == 0 || total->FopenDrawerList.empty())
                state.SkipWithError("the year did not read");
            benchmark::DoNotOptimize(total.get());
            lines = std::int64_t(gathering.AnnulationList().size() + gathering.RetourList().size());
            state.counters["tickets"] = double(total->FTotalTickets + total->FTotalOrders);
            state.counters["money_actions"] = double(total->FMoneyIn.size() + total->FMoneyOut.size());
        }
    }
    state.counters["negative_lines"] = double(lines);
    FreePayments();
    SetReportClock({});
    SetDravikData(nullptr);
}
BENCHMARK(BM_TillReportOverAYear)->Unit(benchmark::kMillisecond)->Iterations(3);
