#include "tools/demo/DemoJournal.h"

#include "core/DravikData.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"
#include "tickets/tests/BinJournalWriter.h"
#include "tickets/tests/JournalTableWriter.h"
#include "tools/demo/DemoProducts.h"
#include "tools/demo/DemoTills.h"

#include <QDir>
#include <algorithm>
#include <map>
#include <random>

namespace DemoJournalData {

// What each till sells, by PLU (DemoSoldProducts).
const int ShopBakery[] = {1001, 1002, 1003};
const int ShopGroceries[] = {1010, 1011, 1020, 1050, 1051, 1060, 1080, 1090};
const int ShopWeighed[] = {1030, 1031, 1040, 1041};
const int ShopDrinks[] = {1070, 1071};
const int CarrierBag = 1095;

const int BistroCoffee[] = {2001, 2002, 2003};
const int BistroLunch[] = {2010, 2011, 2012};
const int BistroDinner[] = {2020, 2021, 2022};
const int BistroDesserts[] = {2030, 2031};
const int BistroDrinks[] = {2040, 2041, 2042, 2043};

const char *const BistroRemarks[] = {
    "Allergic to nuts", "Birthday, candle on the dessert", "Steak rare", "No onions, please",
};

class TDemoDay {
public:
    TDemoDay(const QDate &day, TDemoTicketNumbers &numbers)
        : FRandom(std::uint32_t(day.toJulianDay())), FDayNumber(double(QDate(1899, 12, 30).daysTo(day))),
          FNumbers(numbers) {}

    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }
    bool Chance(int percent) { return Pick(1, 100) <= percent; }
    template <std::size_t N>
    int OneOf(const int (&plus)[N]) { return plus[std::size_t(Pick(0, int(N) - 1))]; }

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
        const TDemoStation &till = DemoStation(station);
        h.nPOS = station;
        // The back office's tickets are numbered by the journal they go into.
        h.nTicket = station == DemoShopStation ? FNumbers.Shop++ : station == DemoBistroStation ? FNumbers.Bistro++ : 0;
        h.nUser = till.Sellers[Pick(0, 1)];
        h.nPriceLevel = till.PriceLevel;
        h.nBusUnit = till.BusinessUnit;
        h.dDateTime = FDayNumber + double(seconds) / 86400.0;
        return ticket;
    }

    void Sell(TTicket &ticket, int plu, int quantity, int discountPercent = 0, bool byPiece = false)
    {
        const TDemoSoldProduct &product = DemoSoldProduct(plu);
        const TDemoVatRate &vat = DemoVatRate(DemoGroupVat(product.Group));
        TProduct &line = ticket.AddProduct(std::make_unique<TProduct>());
        const Money price = Money::Parse(QString::fromLatin1(product.Price));
        Money gross;
        if (product.Weighed && !byPiece) {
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
        line.nVatPercent = Money::FromInt(vat.Percent);
        line.nVat = vat.Number;
        line.nSaleAcc = DemoSaleAccount(product.Group);
        line.nVatAcc = vat.Account;
    }

    // One payment of the whole ticket, by card or in cash; a refund is paid out in cash.
    void Pay(TTicket &ticket, int cardPercent)
    {
        const Money total = ticket.GetSubtotal();
        const int method = total < Money() || !Chance(cardPercent) ? DemoPayCash : DemoPayCard;
        TPayment &payment = ticket.AddPayment(std::make_unique<TPayment>());
        payment.nTypeNr = method;
        payment.nTotalPr = total;
        payment.nRate = Money::FromInt(1);
    }

    std::unique_ptr<TTicket> ShopTicket(int seconds)
    {
        auto t = NewTicket(DemoShopStation, seconds);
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
        auto t = NewTicket(DemoBistroStation, seconds);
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

namespace DemoJournalData {

// Some shop customers buy on their client account; a quarter of them are tourists who pay in
// dollar notes and get their change in euro. Their own dice, so the other tickets of the day stay
// as they were.
void MakeClientTickets(const QDate &day, std::vector<std::unique_ptr<TTicket>> &tickets)
{
    std::mt19937 dice(std::uint32_t(day.toJulianDay() * 31 + 7));
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(dice); };
    const Money dollarRate = Money::Parse(u"0.92");
    for (auto &ticket : tickets) {
        TJournalTicketHeader &h = ticket->TicketHeader;
        if (h.nPOS != DemoShopStation || h.nSaleType != 0 || ticket->GetSubtotal() <= Money() || pick(1, 100) > 8)
            continue;
        h.nSaleType = 2;
        h.nTypeNr = Money::FromInt(DemoFirstAccountClient + pick(0, DemoAccountClients - 1));
        if (pick(1, 4) != 1)
            continue;
        const Money subtotal = ticket->GetSubtotal();
        TPayment &dollars = *ticket->Payments().front();
        dollars.nTypeNr = DemoPayDollar;
        dollars.nRate = dollarRate;
        dollars.nTotalPr = subtotal.Div(dollarRate).Round(0, Money::Rounding::AwayFromZero);
        const Money change = subtotal - dollars.nTotalPr * dollarRate;
        if (change.IsZero())
            continue;
        TPayment &back = ticket->AddPayment(std::make_unique<TPayment>());
        back.nCode = N_CODE_CHANGE;
        back.nTypeNr = DemoPayCash;
        back.nTotalPr = change;
        back.nRate = Money::FromInt(1);
    }
}

// A few bistro tables are paid with a representation card (cards 1, 2, 4 and 5 of the demo keep a
// budget): the payment names the card and the ticket keeps the budget left after it.
void MakeRepCardTickets(const QDate &day, std::vector<std::unique_ptr<TTicket>> &tickets)
{
    std::mt19937 dice(std::uint32_t(day.toJulianDay() * 13 + 5));
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(dice); };
    const int cards[] = {1, 2, 4, 5};
    const int budgets[] = {500, 300, 250, 1000};
    for (auto &ticket : tickets) {
        const TJournalTicketHeader &h = ticket->TicketHeader;
        if (h.nPOS != DemoBistroStation || h.nSaleType != 1 || ticket->Payments().size() != 1 || pick(1, 100) > 6)
            continue;
        const int k = pick(0, 3);
        ticket->Payments().front()->Whos = cards[k];
        const Money left = Money::FromInt(budgets[k] - day.day() * 9) - ticket->GetSubtotal();
        ticket->RepBudget = left < Money() ? Money() : left;
    }
}

// Some bistro tables had their dishes sent to the kitchen on an order ticket (type 1) a quarter of
// an hour before the bill, and one dish of them was sent back: a negative line on the order. Their
// own dice, so the other tickets of the day stay as they were.
void MakeOrderTickets(const QDate &day, std::vector<std::unique_ptr<TTicket>> &tickets, TDemoTicketNumbers &numbers)
{
    std::mt19937 dice(std::uint32_t(day.toJulianDay() * 17 + 3));
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(dice); };
    std::vector<std::unique_ptr<TTicket>> orders;
    for (const auto &ticket : tickets) {
        const TJournalTicketHeader &h = ticket->TicketHeader;
        if (h.nPOS != DemoBistroStation || h.nSaleType != 1 || ticket->Products().empty() || pick(1, 100) > 15)
            continue;
        auto order = std::make_unique<TTicket>();
        order->TicketHeader = h;
        order->TicketHeader.nType = 1;
        order->TicketHeader.nTicket = numbers.Orders++;
        order->TicketHeader.dDateTime = h.dDateTime - 15.0 / 1440.0;
        order->Couverts = ticket->Couverts;
        for (const auto &line : ticket->Products())
            order->AddProduct(std::make_unique<TProduct>(*line));
        const TProduct &dish = *ticket->Products()[std::size_t(pick(0, int(ticket->Products().size()) - 1))];
        TProduct &back = order->AddProduct(std::make_unique<TProduct>(dish));
        back.nNr = -dish.nNr;
        back.nPrice = -dish.nPrice;
        back.nDisc = -dish.nDisc;
        back.nProdDiscount = -dish.nProdDiscount;
        back.nTotalPr = -dish.nTotalPr;
        back.nCost = -dish.nCost;
        orders.push_back(std::move(order));
    }
    for (auto &order : orders)
        tickets.push_back(std::move(order));
    std::stable_sort(tickets.begin(), tickets.end(), [](const auto &a, const auto &b) {
        return a->TicketHeader.dDateTime < b->TicketHeader.dDateTime;
    });
}

} // namespace DemoJournalData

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
    MakeClientTickets(day, tickets);
    MakeRepCardTickets(day, tickets);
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
void WriteDemoJournalTable(const QString &path, const std::vector<std::unique_ptr<TTicket>> &tickets)
{
    TTable table;
    CreateJournalTable(table, path, JournalColumn::Count, false);
    table.LockTable();
    for (const auto &ticket : tickets)
        AppendJournalTicket(table, *ticket, DemoProductName);
    table.Close();
    table.SetExclusive(true);
    table.AddIndex(QStringLiteral("N_TICKET"), QStringLiteral("N_TICKET"));
    table.Close();
}

// The payment methods the tills pay with.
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
    for (const TDemoPaymentMethod &m : DemoPaymentMethods()) {
        table.Append();
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(m.Id);
        table.FieldByName(QStringLiteral("C_ABBREV")).SetAsString(QString::fromLatin1(m.Abbrev));
        table.FieldByName(QStringLiteral("C_NAME")).SetAsString(QString::fromLatin1(m.Name));
        table.FieldByName(QStringLiteral("L_CASH")).SetAsBoolean(m.Cash);
        table.FieldByName(QStringLiteral("N_BUY_VAL")).SetAsCurrencyRaw(Money::FromInt(1).Raw());
        table.FieldByName(QStringLiteral("N_FIN_ACC")).SetAsInteger(m.Account);
        table.Post();
    }
    // The tourists' dollars (MakeClientTickets).
    const struct {
        int Id;
        const char *Abbrev, *Name;
        bool Cash;
        const char *Rate;
        int Account;
    } clientMethods[] = {{DemoPayDollar, "USD", "US dollar", true, "0.92", 24}};
    for (const auto &m : clientMethods) {
        table.Append();
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(m.Id);
        table.FieldByName(QStringLiteral("C_ABBREV")).SetAsString(QString::fromLatin1(m.Abbrev));
        table.FieldByName(QStringLiteral("C_NAME")).SetAsString(QString::fromLatin1(m.Name));
        table.FieldByName(QStringLiteral("L_CASH")).SetAsBoolean(m.Cash);
        table.FieldByName(QStringLiteral("N_BUY_VAL")).SetAsCurrencyRaw(Money::Parse(QString::fromLatin1(m.Rate)).Raw());
        table.FieldByName(QStringLiteral("N_FIN_ACC")).SetAsInteger(m.Account);
        table.Post();
    }
}

} // namespace DemoJournalData

void WriteDemoJournal(const QString &dataFolder, const QDate &today, int days, int binaryDays, int archiveFormat,
                      int ticketsPerDay)
{
    const QDir root(dataFolder);
    // The day folders are named as the program looks for them.
    TDravikData folders;
    folders.ResultsPath = root.path() + u'/';
    folders.ArchiveFormat = archiveFormat;
    TDemoTicketNumbers numbers;
    for (QDate day = today.addDays(-days); day < today; day = day.addDays(1)) {
        auto tickets = ticketsPerDay > 0 ? DemoDayTickets(day, ticketsPerDay * 5 / 8, ticketsPerDay - ticketsPerDay * 5 / 8, numbers)
                                         : DemoDayTickets(day, numbers);
        // The binary journal keeps no ticket type (an order would read back as a sale), so the
        // kitchen orders are kept on the days that have their table only.
        const bool binary = day.daysTo(today) <= binaryDays;
        if (!binary)
            MakeOrderTickets(day, tickets, numbers);
        const QString folder = folders.GetArchiveFolder(day);
        MakeFolder(folder);
        WriteDemoJournalTable(folder + QStringLiteral("SALEDATA.DBF"), tickets);
        if (!binary)
            continue;
        TBinJournalWriter writer(4);
        for (const auto &ticket : tickets)
            writer.AddTicket(*ticket);
        writer.WriteFile(folder + QStringLiteral("SALEDATA.BIN"));
    }
    // The running day: each till appends to its own table.
    std::map<int, std::vector<std::unique_ptr<TTicket>>> tills;
    for (const TDemoStation &station : DemoStations())
        if (station.Till)
            tills[station.Id];
    const double until = double(QDate(1899, 12, 30).daysTo(today)) + DemoRunningDayUntilHour / 24.0;
    auto running = DemoDayTickets(today, numbers);
    MakeOrderTickets(today, running, numbers);
    for (auto &ticket : running)
        if (ticket->TicketHeader.dDateTime < until)
            tills[ticket->TicketHeader.nPOS].push_back(std::move(ticket));
    for (const auto &[station, tickets] : tills)
        WriteDemoJournalTable(root.filePath(QStringLiteral("SALE_%1.DBF").arg(station)), tickets);
    WriteDemoJournalTable(root.filePath(QStringLiteral("SALEDATA.DBF")), {});
    WritePaymentMethods(dataFolder);
}

std::unique_ptr<TTicket> DemoInvoiceTicket(const QDate &day, int seconds, int client, const std::vector<std::pair<int, int>> &lines)
{
    TDemoTicketNumbers numbers;
    DemoJournalData::TDemoDay sales(day, numbers);
    auto ticket = sales.NewTicket(DemoOfficeStation, seconds);
    ticket->TicketHeader.nSaleType = 2;
    ticket->TicketHeader.nTypeNr = Money::FromInt(client);
    for (const auto &[plu, quantity] : lines)
        sales.Sell(*ticket, plu, quantity, 0, true);
    sales.Pay(*ticket, 0);
    return ticket;
}
