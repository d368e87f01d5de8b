#include "tools/demo/DemoDayData.h"

#include "core/DravikData.h"
#include "platform/db/Table.h"
#include "reports/framework/tests/DayTablesWriter.h"
#include "tools/demo/DemoCashRegister.h"
#include "tools/demo/DemoTills.h"

#include <QDir>
#include <algorithm>
#include <optional>
#include <tuple>

namespace DemoDayDataDetail {

constexpr int ShopStation = 1;
constexpr int BistroStation = 2;
// The demo's payment methods and money actions.
constexpr int EuroCash = 1, Card = 2, Dollars = 4;
constexpr int SafeDrop = 1, FloatTopUp = 3, PettyCash = 4;

QString TimeText(int minutes)
{
    return QStringLiteral("%1:%2").arg(minutes / 60 % 24, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

struct TShift {
    int User;
    int Station;
    int From;    // minutes after midnight of the day; past 24:00 on the next calendar day
    int Until;
};

// The shifts of a day: two in the shop, two in the bistro, late into the night on weekends.
QList<TShift> DayShifts(const QDate &day)
{
    QList<TShift> shifts;
    const int weekday = day.dayOfWeek();
    if (weekday != Qt::Sunday) {
        shifts.append({1, ShopStation, 8 * 60 + 30, 14 * 60 + 30});
        shifts.append({2, ShopStation, 13 * 60 + 45, 19 * 60});
    }
    if (weekday != Qt::Monday) {
        const int close = weekday >= Qt::Friday ? 25 * 60 : 23 * 60;
        shifts.append({3, BistroStation, 11 * 60, 17 * 60});
        shifts.append({4, BistroStation, 16 * 60 + 30, close});
    }
    return shifts;
}

class TDayWriter {
public:
    explicit TDayWriter(const QDate &day) : Day(day) {}

    TCheckRow Row(int code, int user, int station, int minutes)
    {
        TCheckRow row;
        row.Code = code;
        row.DateIn = Day.addDays(minutes / (24 * 60));
        row.TimeIn = TimeText(minutes);
        row.User = user;
        row.Pos = station;
        return row;
    }
    TCheckRow Cash(int code, const TShift &shift, int minutes, int payment, int pieces, Money value)
    {
        TCheckRow row = Row(code, shift.User, shift.Station, minutes);
        row.Payment = payment;
        row.Pieces = pieces;
        row.Value = value;
        return row;
    }

    // A shift until `until` minutes, ended by a row of `endCode` (0 the user's end of work, 5 the
    // day closed for everyone); still open without one.
    void Shift(const TShift &shift, int until, std::optional<int> endCode)
    {
        Rows.append(Cash(3, shift, shift.From, EuroCash, 5, Money::FromInt(20)));
        Rows.append(Cash(3, shift, shift.From, EuroCash, 10, Money::FromInt(5)));
        if (shift.Station == BistroStation)
            Rows.append(Cash(3, shift, shift.From, Dollars, 2, Money::FromInt(10)));
        const int seed = Day.day() + shift.User;
        for (int at = shift.From + 5; at < until; at += 35 + seed % 20)
            Rows.append(Row(1, shift.User, shift.Station, at));
        const int middle = (shift.From + shift.Until) / 2;
        if (middle < until) {
            TCheckRow topUp = Cash(10, shift, middle, EuroCash, 4, Money::FromInt(5));
            topUp.TypeID = FloatTopUp;
            topUp.Description = QStringLiteral("Change float top-up");
            Rows.append(topUp);
            TCheckRow purchase = Cash(11, shift, middle + 20, EuroCash, 1, Money::FromRaw((8 + seed % 7) * 10000 + 4500));
            purchase.TypeID = PettyCash;
            purchase.Description = QStringLiteral("Receipt %1").arg(100 + seed);
            Rows.append(purchase);
        }
        Rows.append(DemoCashRegisterRows(Day, shift.User, shift.Station, shift.From, until));
        DeletedLines(shift, until, seed);
        if (!endCode)
            return;
        TCheckRow drop = Cash(11, shift, until - 15, EuroCash, 1, Money::FromInt(200 + seed % 5 * 50));
        drop.TypeID = SafeDrop;
        drop.Description = QStringLiteral("Bag no. %1").arg(5000 + Day.dayOfYear() * 10 + shift.User);
        Rows.append(drop);
        Rows.append(Cash(4, shift, until - 5, EuroCash, 1, Money::FromRaw((180 + seed % 9 * 7) * 10000 + 2500)));
        Rows.append(Cash(4, shift, until - 5, Card, 1, Money::FromInt(420 + seed % 11 * 13)));
        Rows.append(Row(*endCode, shift.User, shift.Station, until));
        Counted.append({.Pos = shift.Station, .User = shift.User, .Unit = -1, .Payment = EuroCash,
                        .Total = Money::FromRaw((180 + seed % 9 * 7) * 10000 + 2500)});
        if (shift.Station == BistroStation)
            Counted.append({.Pos = shift.Station, .User = shift.User, .Unit = 1, .Payment = Dollars, .Pieces = 2,
                            .Value = Money::FromInt(10)});
    }

    // Now and then a line taken off a ticket before it was closed (code 14) or cleared at once (15):
    // the product in N_VALUE, the pieces in N_NR and the line's amount in N_TOTAL_PR.
    void DeletedLines(const TShift &shift, int until, int seed)
    {
        static const int shopProducts[] = {1002, 1011, 1020, 1071};
        static const int bistroProducts[] = {2002, 2011, 2021, 2031, 2041};
        for (int k = 0; k < 1 + seed % 3; ++k) {
            const int at = shift.From + 40 + k * 97 + seed % 13;
            if (at >= until)
                break;
            const int plu = shift.Station == ShopStation ? shopProducts[(seed + k) % 4] : bistroProducts[(seed + k) % 5];
            const int pieces = 1 + (seed + k) % 2;
            TCheckRow row = Row((seed + k) % 4 == 0 ? 15 : 14, shift.User, shift.Station, at);
            row.Value = Money::FromInt(plu);
            row.Pieces = pieces;
            row.TotalPrice = Money::Parse(QString::fromLatin1(DemoSoldProduct(plu).Price)) * pieces;
            Rows.append(row);
        }
    }

    // The tills write their rows as the day goes by.
    void SortByTime()
    {
        std::stable_sort(Rows.begin(), Rows.end(), [](const TCheckRow &a, const TCheckRow &b) {
            return a.DateIn != b.DateIn ? a.DateIn < b.DateIn : a.TimeIn < b.TimeIn;
        });
    }

    QDate Day;
    QList<TCheckRow> Rows;
    QList<TCheckedRow> Counted;
};

// The open orders of a table or room list: number, minutes of the last action, user, persons, amount.
// The live Tables.DBF is the restaurant's table list that the floor plan wrote: the open tables'
// state goes into its rows (a split table's parts added), the other tables stay as they are.
// Without the list the tills' table is written alone.
void MarkOpenTables(const QString &dataFolder, const QList<TOrderRow> &rows)
{
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("TABLES.DBF"));
    if (!table.Exists()) {
        WriteOrderTable(dataFolder, QStringLiteral("TABLES.DBF"), rows);
        return;
    }
    table.Open();
    const auto set = [&table](const char *name, const QVariant &value) {
        if (TField *field = table.FindField(QString::fromLatin1(name)))
            field->SetValue(value);
    };
    for (const TOrderRow &row : rows) {
        bool found = false;
        for (table.First(); !table.Eof(); table.Next())
            if (qRound(table.FieldByName(QStringLiteral("N_NR")).AsFloat() * 10) == qRound(row.Nr * 10)) {
                found = true;
                break;
            }
        if (found) {
            table.Edit();
        } else {
            table.Append();
            set("N_NR", row.Nr);
            set("N_LOCATION", 1);
        }
        set("L_USED", row.Used);
        set("D_DATE", row.Date.isValid() ? QVariant(row.Date) : QVariant());
        set("C_TIME", row.Time);
        set("N_USER", row.User);
        set("N_PERSONS", row.Persons);
        set("N_NUMBER", row.Number);
        set("N_SALE", row.Sale.ToDouble());
        set("N_BUS_UNIT", row.BusUnit);
        table.Post();
    }
}

QList<TOrderRow> OpenOrders(const QDate &day, const QList<std::tuple<double, int, int, int, int>> &orders, bool withUnused)
{
    QList<TOrderRow> rows;
    int number = 1;
    for (const auto &[nr, minutes, user, persons, cents] : orders) {
        TOrderRow row;
        row.Nr = nr;
        row.Date = day.addDays(minutes / (24 * 60));
        row.Time = TimeText(minutes);
        row.User = user;
        row.Persons = persons;
        row.Number = number++;
        row.Sale = Money::FromRaw(qint64(cents) * 100);
        row.BusUnit = 1;
        rows.append(row);
    }
    if (withUnused) {
        // Settled tables stay in the table, no longer used.
        TOrderRow settled;
        settled.Nr = 9;
        settled.Used = false;
        rows.append(settled);
    }
    return rows;
}

} // namespace DemoDayDataDetail

using namespace DemoDayDataDetail;

void WriteDemoDayData(const QString &dataFolder, const QDate &today, int days)
{
    TDravikData folders;
    folders.ResultsPath = QDir(dataFolder).absolutePath() + u'/';
    for (QDate day = today.addDays(-days); day < today; day = day.addDays(1)) {
        TDayWriter writer(day);
        const QList<TShift> shifts = DayShifts(day);
        // The bistro's night ends with the day closed for everyone still at work.
        for (const TShift &shift : shifts)
            writer.Shift(shift, shift.Until, shift.User == 4 ? 5 : 0);
        const QString folder = folders.GetArchiveFolder(day);
        QDir().mkpath(folder);
        writer.SortByTime();
        WriteCheckTable(folder, writer.Rows);
        WriteCheckedTable(folder, writer.Counted);
        if (day == today.addDays(-1)) {
            // Left open at the close of the last day: a table of late guests and two hotel rooms.
            WriteOrderTable(folder, QStringLiteral("TABLES.DBF"), OpenOrders(day, {{7, 24 * 60 + 40, 4, 3, 6450}}, true));
            WriteOrderTable(folder, QStringLiteral("ROOMS.DBF"),
                            OpenOrders(day, {{101, 21 * 60 + 10, 4, 2, 18900}, {204, 22 * 60 + 35, 3, 1, 4200}}, false));
        }
    }

    // The running day until one o'clock: shifts still open, and the lunch tables being served.
    TDayWriter live(today);
    for (const TShift &shift : DayShifts(today))
        if (shift.From < 13 * 60)
            live.Shift(shift, 13 * 60, std::nullopt);
    live.SortByTime();
    WriteCheckTable(dataFolder, live.Rows);
    MarkOpenTables(dataFolder,
                   OpenOrders(today, {{2, 12 * 60 + 40, 3, 4, 8670}, {5, 12 * 60 + 55, 3, 2, 3120}, {12.1, 12 * 60 + 20, 3, 2, 2480},
                                      {12.2, 12 * 60 + 50, 3, 1, 1150}, {11, 11 * 60 + 50, 3, 6, 15340}},
                              true));
    WriteOrderTable(dataFolder, QStringLiteral("ROOMS.DBF"),
                    OpenOrders(today, {{101, 9 * 60 + 15, 1, 2, 24700}, {204, 8 * 60 + 5, 1, 1, 4200}, {310, 10 * 60, 2, 2, 0}}, false));
}
