#include "tools/demo/DemoJournal.h"

#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "tickets/JournalTicket.h"
#include "tickets/tests/BinJournalWriter.h"
#include "tickets/tests/JournalTableWriter.h"
#include "tools/demo/DemoProducts.h"

#include <QDir>
#include <algorithm>
#include <random>

namespace DemoJournalData {

// A product of the demo's tills: price per piece, or per kilogram when weighed.
struct TDemoProduct {
    int Plu;
    const char *Price;
    int Vat;            // percent
    bool Weighed;
};

const TDemoProduct ShopBakery[] = {
    {1001, "3.80", 6, false},   // sourdough bread
    {1002, "2.10", 6, false},   // baguette
    {1003, "1.40", 6, false},   // croissant
};
const TDemoProduct ShopGroceries[] = {
    {1010, "1.25", 6, false},   // milk 1 l
    {1011, "2.95", 6, false},   // butter 250 g
    {1020, "3.20", 6, false},   // six free-range eggs
    {1050, "8.95", 6, false},   // coffee beans 500 g
    {1051, "4.50", 6, false},   // tea
    {1060, "2.85", 6, false},   // orange juice 1 l
    {1080, "2.25", 6, false},   // chocolate
    {1090, "2.80", 21, false},  // newspaper
};
const TDemoProduct ShopWeighed[] = {
    {1030, "2.90", 6, true},    // apples per kg
    {1031, "3.60", 6, true},    // tomatoes per kg
    {1040, "18.90", 6, true},   // aged cheese per kg
    {1041, "24.50", 6, true},   // ham per kg
};
const TDemoProduct ShopDrinks[] = {
    {1070, "9.50", 21, false},  // red wine
    {1071, "2.40", 21, false},  // craft beer
};
const TDemoProduct CarrierBag = {1095, "0.25", 21, false};

const TDemoProduct BistroCoffee[] = {
    {2001, "2.60", 6, false},   // espresso
    {2002, "3.40", 6, false},   // cappuccino
    {2003, "2.80", 6, false},   // tea
};
const TDemoProduct BistroLunch[] = {
    {2010, "6.50", 6, false},   // soup of the day
    {2011, "11.50", 6, false},  // club sandwich
    {2012, "13.50", 6, false},  // quiche with salad
};
const TDemoProduct BistroDinner[] = {
    {2020, "24.50", 6, false},  // steak with fries
    {2021, "22.00", 6, false},  // fish of the day
    {2022, "17.50", 6, false},  // vegetable curry
};
const TDemoProduct BistroDesserts[] = {
    {2030, "7.50", 6, false},   // dame blanche
    {2031, "4.80", 6, false},   // apple pie
};
const TDemoProduct BistroDrinks[] = {
    {2040, "5.50", 21, false},  // glass of house wine
    {2041, "3.60", 21, false},  // draught beer
    {2042, "4.20", 21, false},  // sparkling water
    {2043, "3.20", 21, false},  // cola
};

const char *const BistroRemarks[] = {
    "Allergic to nuts", "Birthday, candle on the dessert", "Steak rare", "No onions, please",
};

enum : int { ShopStation = 1, BistroStation = 2 };
enum : int { PayCash = 1, PayCard = 2 };

class TDemoDay {
public:
    TDemoDay(const QDate &day, TDemoTicketNumbers &numbers)
        : FRandom(std::uint32_t(day.toJulianDay())), FDayNumber(double(QDate(1899, 12, 30).daysTo(day))),
          FNumbers(numbers) {}

    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }
    bool Chance(int percent) { return Pick(1, 100) <= percent; }
    template <std::size_t N>
    const TDemoProduct &OneOf(const TDemoProduct (&list)[N]) { return list[std::size_t(Pick(0, int(N) - 1))]; }

    // Ticket times in the opening hours, every two seconds as the journal stores them.
    std::vector<int> Times(int count, int from, int to)
    {
        std::vector<int> times;
        for (int i = 0; i < count; ++i)
            times.push_back(Pick(from / 2, to / 2) * 2);
        std::sort(times.begin(), times.end());
        return times;
    }

    std::unique_ptr<TTicket> NewTicket(int station, int seconds)
    {
        auto ticket = std::make_unique<TTicket>();
        TJournalTicketHeader &h = ticket->TicketHeader;
        h.nPOS = station;
        h.nTicket = station == ShopStation ? FNumbers.Shop++ : FNumbers.Bistro++;
        h.nUser = station == ShopStation ? Pick(1, 2) : Pick(3, 4);
        h.nPriceLevel = 1;
        h.nBusUnit = station;
        h.dDateTime = FDayNumber + double(seconds) / 86400.0;
        return ticket;
    }

    void Sell(TTicket &ticket, const TDemoProduct &product, int quantity, int discountPercent = 0)
    {
        TProduct &line = ticket.AddProduct(std::make_unique<TProduct>());
        const Money price = Money::Parse(QString::fromLatin1(product.Price));
        Money gross;
        if (product.Weighed) {
            const int grams = Pick(150, 1500);
            line.nNr = 1;
            line.nWeight = grams;
            gross = (price * grams).Div(Money::FromInt(1000)).Round(2, Money::Rounding::HalfEven);
        } else {
            line.nNr = quantity;
            gross = price * quantity;
        }
        line.nPlu = Money::FromInt(product.Plu);
        line.nUnitPrice = price;
        line.nPrice = gross;
        line.nDisc = (gross * discountPercent).Div(Money::FromInt(100)).Round(2, Money::Rounding::HalfEven);
        line.nProdDiscount = line.nDisc;
        line.nTotalPr = gross - line.nDisc;
        line.nCost = (line.nTotalPr * Pick(45, 65)).Div(Money::FromInt(100)).Round(2, Money::Rounding::HalfEven);
        line.nVatPercent = Money::FromInt(product.Vat);
        line.nVat = product.Vat == 21 ? 2 : 1;     // the demo's VAT numbers: 1 is 6 %, 2 is 21 %
        line.nSaleAcc = ticket.TicketHeader.nPOS == ShopStation ? 7000 : 7010;
        line.nVatAcc = product.Vat == 21 ? 4510 : 4511;
    }

    // One payment of the whole ticket, by card or in cash; a refund is paid out in cash.
    void Pay(TTicket &ticket, int cardPercent)
    {
        const Money total = ticket.GetSubtotal();
        const int method = total < Money() || !Chance(cardPercent) ? PayCash : PayCard;
        TPayment &payment = ticket.AddPayment(std::make_unique<TPayment>());
        payment.nTypeNr = method;
        payment.nTotalPr = total;
        payment.nRate = Money::FromInt(1);
    }

    std::unique_ptr<TTicket> ShopTicket(int seconds)
    {
        auto t = NewTicket(ShopStation, seconds);
        const int discount = Chance(5) ? 10 : 0;    // loyalty card
        if (seconds < 11 * 3600 || Chance(40))
            Sell(*t, OneOf(ShopBakery), Pick(1, 3), discount);
        for (int i = Pick(0, 4); i > 0; --i)
            Sell(*t, OneOf(ShopGroceries), Chance(80) ? 1 : 2, discount);
        if (Chance(30))
            Sell(*t, OneOf(ShopWeighed), 1, discount);
        if (Chance(12))
            Sell(*t, OneOf(ShopDrinks), Chance(70) ? 1 : 6, discount);
        if (Chance(2))
            Sell(*t, OneOf(ShopGroceries), -1);     // a return
        if (t->Products().empty())
            Sell(*t, OneOf(ShopGroceries), 1);
        if (Chance(15))
            Sell(*t, CarrierBag, 1);
        Pay(*t, 60);
        return t;
    }

    std::unique_ptr<TTicket> BistroTicket(int seconds)
    {
        auto t = NewTicket(BistroStation, seconds);
        const bool lunch = seconds < 15 * 3600;
        const bool meal = (seconds >= 11 * 3600 + 1800 && seconds < 14 * 3600 + 1800) || seconds >= 17 * 3600 + 1800;
        if (!meal && Chance(50)) {
            // coffee to take away at the counter
            Sell(*t, OneOf(BistroCoffee), Pick(1, 2));
            Pay(*t, 50);
            return t;
        }
        const int guests = Pick(1, 6);
        t->TicketHeader.nSaleType = 1;      // table
        t->TicketHeader.nTypeNr = Money::FromInt(Pick(1, 12));
        t->Couverts = guests;
        if (meal) {
            for (int i = 0; i < guests; ++i)
                Sell(*t, lunch ? OneOf(BistroLunch) : OneOf(BistroDinner), 1);
            for (int i = guests + Pick(0, guests); i > 0; --i)
                Sell(*t, OneOf(BistroDrinks), 1);
            for (int i = Pick(0, guests); i > 0; --i)
                Sell(*t, Chance(60) ? OneOf(BistroDesserts) : OneOf(BistroCoffee), 1);
            if (Chance(6))
                t->Remark = QString::fromLatin1(BistroRemarks[Pick(0, 3)]);
        } else {
            for (int i = 0; i < guests; ++i)
                Sell(*t, Chance(70) ? OneOf(BistroCoffee) : OneOf(BistroDrinks), 1);
            if (Chance(40))
                Sell(*t, OneOf(BistroDesserts), Pick(1, guests));
        }
        Pay(*t, 70);
        return t;
    }

private:
    std::mt19937 FRandom;
    double FDayNumber;
    TDemoTicketNumbers &FNumbers;
};

} // namespace DemoJournalData

using namespace DemoJournalData;

std::vector<std::unique_ptr<TTicket>> DemoDayTickets(const QDate &day, int shopTickets, int bistroTickets,
                                                     TDemoTicketNumbers &numbers)
{
    TDemoDay demo(day, numbers);
    const std::vector<int> shopTimes = demo.Times(shopTickets, 8 * 3600, 19 * 3600);
    const std::vector<int> bistroTimes = demo.Times(bistroTickets, 10 * 3600, 22 * 3600 + 1800);
    std::vector<std::unique_ptr<TTicket>> tickets;
    tickets.reserve(shopTimes.size() + bistroTimes.size());
    auto shop = shopTimes.begin();
    auto bistro = bistroTimes.begin();
    while (shop != shopTimes.end() || bistro != bistroTimes.end()) {
        if (bistro == bistroTimes.end() || (shop != shopTimes.end() && *shop <= *bistro))
            tickets.push_back(demo.ShopTicket(*shop++));
        else
            tickets.push_back(demo.BistroTicket(*bistro++));
    }
    return tickets;
}

std::vector<std::unique_ptr<TTicket>> DemoDayTickets(const QDate &day, TDemoTicketNumbers &numbers)
{
    const int weekday = day.dayOfWeek();
    const int shopTickets = weekday == Qt::Sunday ? 0 : weekday == Qt::Saturday ? 180 : 110 + day.day() % 5 * 8;
    const int bistroTickets = weekday == Qt::Monday ? 0 : weekday >= Qt::Friday ? 90 : 55 + day.day() % 4 * 6;
    return DemoDayTickets(day, shopTickets, bistroTickets, numbers);
}

namespace DemoJournalData {

void MakeFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("Can not create the folder %1").arg(folder));
}

// The ticket index is added once the rows are in, as the tills' day closing does: building it at
// once is quicker than keeping it current row by row.
void WriteJournalTable(const QString &path, const std::vector<std::unique_ptr<TTicket>> &tickets)
{
    TTable table;
    CreateJournalTable(table, path, JournalColumn::Count, false);
    for (const auto &ticket : tickets)
        AppendJournalTicket(table, *ticket, DemoProductName);
    table.Close();
    table.SetExclusive(true);
    table.AddIndex(QStringLiteral("N_TICKET"), QStringLiteral("N_TICKET"));
    table.Close();
}

// The payment methods of the tills: cash on the cash ledger account, card.
void WritePaymentMethods(const QString &dataFolder)
{
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("VALUES.DBF"));
    TFieldDefs &defs = table.FieldDefs();
    defs.Add(QStringLiteral("ID"), ftInteger);
    defs.Add(QStringLiteral("C_ABBREV"), ftString, 10);
    defs.Add(QStringLiteral("C_NAME"), ftString, 30);
    defs.Add(QStringLiteral("L_CASH"), ftBoolean);
    defs.Add(QStringLiteral("N_BUY_VAL"), ftCurrency);
    defs.Add(QStringLiteral("N_FIN_ACC"), ftInteger);
    table.CreateTable();
    table.Open();
    const struct { int Id; const char *Abbrev; const char *Name; bool Cash; int Account; } methods[] = {
        {PayCash, "EUR", "Cash", true, 3}, {PayCard, "CARD", "Debit card", false, 0}};
    for (const auto &m : methods) {
        table.Append();
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(m.Id);
        table.FieldByName(QStringLiteral("C_ABBREV")).SetAsString(QString::fromLatin1(m.Abbrev));
        table.FieldByName(QStringLiteral("C_NAME")).SetAsString(QString::fromLatin1(m.Name));
        table.FieldByName(QStringLiteral("L_CASH")).SetAsBoolean(m.Cash);
        table.FieldByName(QStringLiteral("N_BUY_VAL")).SetAsCurrencyRaw(Money::FromInt(1).Raw());
        table.FieldByName(QStringLiteral("N_FIN_ACC")).SetAsInteger(m.Account);
        table.Post();
    }
}

} // namespace DemoJournalData

void WriteDemoJournal(const QString &dataFolder, const QDate &today, int days, int binaryDays)
{
    const QDir root(dataFolder);
    TDemoTicketNumbers numbers;
    for (QDate day = today.addDays(-days); day < today; day = day.addDays(1)) {
        const auto tickets = DemoDayTickets(day, numbers);
        const QString folder = root.filePath(day.toString(QStringLiteral("ddMMyy"))) + u'/';
        MakeFolder(folder);
        WriteJournalTable(folder + QStringLiteral("SALEDATA.DBF"), tickets);
        if (day.daysTo(today) > binaryDays)
            continue;
        TBinJournalWriter writer(4);
        for (const auto &ticket : tickets)
            writer.AddTicket(*ticket);
        writer.WriteFile(folder + QStringLiteral("SALEDATA.BIN"));
    }
    // The running day: each till appends to its own table.
    std::vector<std::unique_ptr<TTicket>> tills[2];
    const double until = double(QDate(1899, 12, 30).daysTo(today)) + DemoRunningDayUntilHour / 24.0;
    for (auto &ticket : DemoDayTickets(today, numbers))
        if (ticket->TicketHeader.dDateTime < until)
            tills[ticket->TicketHeader.nPOS == ShopStation ? 0 : 1].push_back(std::move(ticket));
    WriteJournalTable(root.filePath(QStringLiteral("SALE_1.DBF")), tills[0]);
    WriteJournalTable(root.filePath(QStringLiteral("SALE_2.DBF")), tills[1]);
    WriteJournalTable(root.filePath(QStringLiteral("SALEDATA.DBF")), {});
    WritePaymentMethods(dataFolder);
}
