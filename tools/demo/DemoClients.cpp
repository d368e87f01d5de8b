/*
 * Builds a client database from fixed word lists and a seeded number sequence. Small reference
 * tables come first; their numbers are what the client rows refer to. Persons and companies are
 * drawn in one loop and kept in memory, because the payment rows are derived from the same list
 * later, while the visits go through the person numbers again. The draws advance one shared state,
 * so an added, removed or moved draw shifts the values drawn after it. An optional block of extra
 * card holders has a sequence of its own.
 */
#include "tools/demo/DemoClients.h"

#include "clients/ClientTables.h"
#include "clients/tests/ClientTablesWriter.h"

#include <QDir>
#include <QStringList>

namespace DemoClientsDetail {

// A fixed sequence, so that every demo installation holds the same clients.
class TDemoDice {
public:
    // Steps a 64-bit linear congruential generator, whose unsigned overflow wraps by definition,
    // and uses the upper 31 bits because the low ones of such a generator repeat quickly. The
    // result runs from 0 to below - 1, so Next(3) == 0 holds about one time in three. A below of
    // zero would divide by zero.
    int Next(int below)
    {
        FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
        return int((FState >> 33) % std::uint64_t(below));
    }
    // Needs a list with at least one entry, since its size becomes the divisor in Next.
    template <typename T>
    const T &Pick(const QList<T> &from) { return from[Next(int(from.size()))]; }

private:
    std::uint64_t FState = 20260101;
};

struct TDemoPlace {
    const char *PostCode, *City;
    int Country;
};

// Country refers to the numbers of Countrys.DB. Seven of the thirteen rows are Belgian, and as
// rows are picked evenly, about half of the clients live there.
const QList<TDemoPlace> &DemoPlaces()
{
    static const QList<TDemoPlace> places = {
        {"9000", "Gent", 1},       {"2000", "Antwerpen", 1}, {"8000", "Brugge", 1},   {"1000", "Brussel", 1},
        {"3000", "Leuven", 1},     {"9300", "Aalst", 1},     {"8500", "Kortrijk", 1}, {"4530 AA", "Terneuzen", 2},
        {"4331 AB", "Middelburg", 2}, {"4811 XK", "Breda", 2}, {"52062", "Aachen", 3}, {"59000", "Lille", 4},
        {"1009", "Luxembourg", 5},
    };
    return places;
}

} // namespace DemoClientsDetail

using namespace DemoClientsDetail;

// Birthdays, card dates and visits are counted from today, so the same day gives the same data and
// another day moves these dates along.
void WriteDemoClients(const QString &clientsFolder, const QString &logFolder, const QDate &today, int extra)
{
    QDir().mkpath(clientsFolder);
    QDir().mkpath(logFolder);
    CreateReferenceTable(clientsFolder, QStringLiteral("Countrys.DB"),
                         {{1, "Belgium"}, {2, "Netherlands"}, {3, "Germany"}, {4, "France"}, {5, "Luxembourg"}});
    CreateReferenceTable(clientsFolder, QStringLiteral("Language.DB"),
                         {{1, "Dutch"}, {2, "French"}, {3, "German"}, {4, "English"}});
    // Uses the same numbers as Countrys.DB, which lets a person's nationality be copied straight
    // from the country of the place.
    CreateReferenceTable(clientsFolder, QStringLiteral("National.DB"),
                         {{1, "Belgian"}, {2, "Dutch"}, {3, "German"}, {4, "French"}, {5, "Luxembourgish"}});
    CreateClientGroupTable(clientsFolder, {{1, "Regular"}, {2, "Members"}, {3, "Staff"}, {4, "Companies"}, {5, "Suppliers"}});
    CreateReferenceTable(clientsFolder, QStringLiteral("Mltype.DB"), {{1, "Post"}, {2, "E-mail"}, {3, "No mail"}});
    CreateReferenceTable(clientsFolder, QStringLiteral("Relations.DB"), {{1, "Employee"}, {2, "Partner"}, {3, "Parent"}});
    CreateMailListTable(clientsFolder, {{1, "Newsletter"}, {2, "Wine tastings"}, {3, "Christmas menu"},
                                        {4, "Business lunches"}, {5, "Summer terrace"}, {6, ""}});
    // What the bistro till serves a member on arrival: a coffee on ordinary days, wine on the
    // weekend and on special days; staff get tea.
    SetClientGroupProducts(clientsFolder, {.ID = 1, .DefPLU = 2001, .DefSPLU = 2001});
    SetClientGroupProducts(clientsFolder, {.ID = 2, .DefPLU = 2002, .DefSPLU = 2040, .PLU = {0, 0, 0, 0, 0, 2040, 2040},
                                           .SPLU = {0, 0, 0, 0, 0, 0, 2041}});
    SetClientGroupProducts(clientsFolder, {.ID = 3, .DefPLU = 2003, .DefSPLU = 2003, .PLU = {2001, 2001, 2001, 2001, 2001}});
    CreateSpecialDaysTable(clientsFolder, {{1, 1}, {5, 1}, {7, 21}, {8, 15}, {11, 1}, {11, 11}, {12, 24}, {12, 25}, {12, 26}, {12, 31}});

    const QStringList firstFemale = {"Anna", "Els", "Sofie", "Lotte", "Marie", "Julie", "Nathalie", "Ines", "Eva", "Hilde",
                                     "Katrien", "Lies", "Emma", "Lea", "Greet"};
    const QStringList firstMale = {"Bart", "Cor", "Dirk", "Jan", "Koen", "Pieter", "Tom", "Wim", "Luc", "Stijn",
                                   "Jeroen", "Marc", "Geert", "Lars", "Thomas"};
    const QStringList lastNames = {"Peeters", "Janssens", "Maes", "Jacobs", "Mertens", "Willems", "Claes", "Goossens",
                                   "Wouters", "De Smet", "Dubois", "Lambert", "Vermeulen", "Smit", "De Vries",
                                   "Bakker", "Visser", "Muller", "Schmidt", "Martin", "Hermans", "Aerts", "Verbeek"};
    const QStringList middle = {"van", "de", "van der", "van den"};
    const QStringList streets = {"Kerkstraat", "Stationsstraat", "Dorpsstraat", "Molenstraat", "Schoolstraat",
                                 "Nieuwstraat", "Kapelstraat", "Veldstraat", "Markt", "Lindenlaan"};
    const QStringList companySuffix = {"BV", "NV", "bvba", "GmbH", "SA"};
    const QStringList trades = {"Bouw", "Catering", "Transport", "Drukkerij", "Advies", "Wijnhandel", "Bakkerij", "Reizen"};

    TDemoDice dice;
    QList<TClientRow> clients;
    QList<TRelationRow> relations;
    constexpr int PersonCount = 260, CompanyCount = 40;
    // Clients 1001 to 1260 are persons and the companies start at 1261; changing PersonCount
    // without the header's constant stops the build here.
    static_assert(DemoFirstCompanyClient == 1001 + PersonCount);
    for (int i = 1; i <= PersonCount + CompanyCount; ++i) {
        const TDemoPlace &place = dice.Pick(DemoPlaces());
        TClientRow row;
        row.ID = 1000 + i;
        row.Street = QStringLiteral("%1 %2").arg(dice.Pick(streets)).arg(1 + dice.Next(120));
        row.PostCode = QString::fromLatin1(place.PostCode);
        row.City = QString::fromLatin1(place.City);
        row.Country = place.Country;
        // French for France, German for Germany and Dutch for the rest, Luxembourg included; the
        // numbers are those of Language.DB.
        row.Language = place.Country == 4 ? 2 : place.Country == 3 ? 3 : 1;
        row.Mailing = 1 + dice.Next(3);
        QByteArray mail;
        // Each of the five named lists is joined about one time in three; list 6, which has a
        // blank name, gets nobody.
        for (int list = 1; list <= 5; ++list)
            SetMailListBit(mail, list, dice.Next(3) == 0);
        row.Mail = mail;
        if (i <= PersonCount) {
            row.Sex = dice.Next(2);
            row.FirstName = row.Sex == 0 ? dice.Pick(firstFemale) : dice.Pick(firstMale);
            row.Name = dice.Pick(lastNames);
            if (place.Country == 2 && dice.Next(3) == 0)
                row.MidName = dice.Pick(middle);
            row.Nationality = place.Country;
            // Keeps persons adult: draws of 0 and 0 give one who turns 18 today, 59 and 364 one
            // who is almost 78.
            row.Birth = today.addYears(-(18 + dice.Next(60))).addDays(-dice.Next(365));
            row.GSM = QStringLiteral("+32 47%1 %2").arg(dice.Next(10)).arg(100000 + dice.Next(900000));
            row.EMail = QStringLiteral("%1.%2@example.org").arg(row.FirstName, QString(row.Name).remove(u' ')).toLower();
            // Six in ten are regulars. The second draw happens only for the rest and sends a third
            // of them to the staff, so about 13 % are staff and 27 % members.
            row.Group = dice.Next(10) < 6 ? 1 : dice.Next(3) == 0 ? 3 : 2;
            // Pads the number to eight digits, so client 1001 carries CL00001001.
            row.CardID = QStringLiteral("CL%1").arg(row.ID, 8, 10, QLatin1Char('0'));
            // Runs from three months ago to fourteen months ahead, so a member's card may already
            // have expired.
            if (row.Group == 2)
                row.ValidUntil = today.addMonths(dice.Next(18) - 3);
            row.Ints[5] = dice.Next(2);     // send mail
            row.Ints[7] = row.Mailing == 2;   // send e-mail
        } else {
            // Companies get 2 or 3 and persons 0 or 1, which is how the payment loop tells them
            // apart.
            row.Sex = 2 + dice.Next(2);
            row.Name = QStringLiteral("%1 %2 %3").arg(dice.Pick(lastNames), dice.Pick(trades), dice.Pick(companySuffix));
            row.Nationality = dice.Next(2);   // an organisation: prices include VAT
            row.Group = dice.Next(4) == 0 ? 5 : 4;
            row.Phone = QStringLiteral("+32 9 %1").arg(2000000 + dice.Next(7000000));
            row.EMail = QStringLiteral("info@%1.example.com").arg(QString(row.Name).remove(u' ').toLower());
            row.Strs[5] = QStringLiteral("KBO %1").arg(400000000 + dice.Next(99999999));   // chamber of commerce
            // An employee of the company as its contact person.
            const int contact = 1000 + 1 + dice.Next(PersonCount);
            // The contact is one of the 260 persons, whose rows were made earlier in this loop.
            // The relation puts the person first and the company last; type 1 is Employee in
            // Relations.DB.
            row.LinkedClient = contact;
            relations.append({contact, 1, row.ID});
        }
        // The two flags exclude each other: the second is drawn only when the first misses.
        row.Flags = dice.Next(40) == 0 ? 0x01 : dice.Next(50) == 0 ? 0x04 : 0;
        if (dice.Next(12) == 0)
            row.Remark = QStringLiteral("Asks for the table by the window.");
        row.Deleted = dice.Next(60) == 0;
        clients.append(row);
    }
    // Type 2 or 3, Partner or Parent, between two person numbers. The braces make the three draws
    // run from left to right, which fixes which draw lands in which column.
    for (int i = 0; i < 20; ++i)
        relations.append({1001 + dice.Next(PersonCount), 2 + dice.Next(2), 1001 + dice.Next(PersonCount)});
    CreateClientsTable(clientsFolder);
    AppendClients(clientsFolder, clients);
    CreateClientRelationsTable(clientsFolder, relations);
    // A big shop's loyalty card holders: persons with a card, written after the demo's own (their
    // numbers follow), their own dice so that the demo's clients stay as they are.
    if (extra > 0) {
        // Starts from the same seed as dice but advances separately, so the payments and visits
        // drawn further down don't depend on extra.
        TDemoDice bigDice;
        QList<TClientRow> holders;
        holders.reserve(extra);
        for (int i = 0; i < extra; ++i) {
            const TDemoPlace &place = bigDice.Pick(DemoPlaces());
            TClientRow row;
            row.ID = DemoBigShopFirstClient + i;
            row.Sex = bigDice.Next(2);
            row.FirstName = row.Sex == 0 ? bigDice.Pick(firstFemale) : bigDice.Pick(firstMale);
            row.Name = bigDice.Pick(lastNames);
            row.Street = QStringLiteral("%1 %2").arg(bigDice.Pick(streets)).arg(1 + bigDice.Next(120));
            row.PostCode = QString::fromLatin1(place.PostCode);
            row.City = QString::fromLatin1(place.City);
            row.Country = place.Country;
            row.Nationality = place.Country;
            row.Language = place.Country == 4 ? 2 : place.Country == 3 ? 3 : 1;
            row.Mailing = 1 + bigDice.Next(3);
            row.Birth = today.addYears(-(18 + bigDice.Next(60))).addDays(-bigDice.Next(365));
            row.GSM = QStringLiteral("+32 47%1 %2").arg(bigDice.Next(10)).arg(100000 + bigDice.Next(900000));
            // The number keeps each address different, where names would soon repeat: 30 first
            // names and 23 last names make just 690 pairs.
            row.EMail = QStringLiteral("client%1@example.org").arg(row.ID);
            row.CardID = QStringLiteral("CL%1").arg(row.ID, 8, 10, QLatin1Char('0'));
            row.Group = bigDice.Next(10) < 6 ? 1 : 2;
            holders.append(row);
        }
        AppendClients(clientsFolder, holders);
    }
    // Holds the highest client number written: 1300 without extra persons, 10500 with an extra of
    // 500.
    CreateClientIdGenTable(clientsFolder, extra > 0 ? DemoBigShopFirstClient + extra - 1 : 1000 + PersonCount + CompanyCount);
    CreateClientTitleTable(clientsFolder, {{"Mrs.", 0}, {"Ms.", 0}, {"Mr.", 1}, {"Dr.", 1}});
    CreateAdditionTable(clientsFolder, {{1, "Parking card"}, {1, "Wheelchair"}, {0, "Favourite wine"}, {0, "Table"}, {1, "Allergies"}});
    QList<TPlaceRow> places;
    for (const TDemoPlace &place : DemoPlaces())
        places.append({place.Country, QString::fromLatin1(place.PostCode), QString::fromLatin1(place.City)});
    CreatePlaceTable(clientsFolder, places);
    // A few companies pay only by card or on account; a few persons may not pay by voucher.
    QList<QPair<int, int>> payments;
    // Covers the demo's own clients, not the extra holders. Each client chosen gets two rows, one
    // per payment number.
    for (const TClientRow &client : clients) {
        if (client.Sex > 1 && dice.Next(3) == 0)
            payments << std::pair{client.ID, 2} << std::pair{client.ID, 6};
        else if (client.Sex <= 1 && dice.Next(25) == 0)
            payments << std::pair{client.ID, 0} << std::pair{client.ID, 3};
    }
    CreateClientPaymentTable(clientsFolder, payments);

    // Visits: about half of the persons came in; every day of the last half year has a visitor
    // log, so the visits calendar finds each kept visit in the logs too.
    QList<TVisitRow> visits;
    // Indexed by days ago: 0 is today and 199 the oldest day.
    QList<QList<TLogRow>> days(200);
    for (int i = 1; i <= PersonCount; ++i) {
        if (dice.Next(2) != 0)
            continue;
        TVisitRow visit;
        visit.Client = 1000 + i;
        // Amount keeps the full count while at most twenty visits get a date, so a count of 33 is
        // stored with twenty dates.
        const int count = 1 + dice.Next(40);
        visit.Amount = count;
        visit.FirstVisit = today.addDays(-30 - dice.Next(700));
        QDate day = today;
        for (int v = 0; v < count && v < 20; ++v) {
            // Goes back 0 to 8 days here and one more at the end of the loop, so two visits of a
            // client never share a day and the newest comes first. Twenty visits reach back 8 + 19
            // * 9 = 179 days at most, within the 200 entries of days.
            day = day.addDays(-dice.Next(9));
            // The time is 10:00 at the earliest and the extra entry below lies at most 2 hours 59
            // minutes before it, so both stay on one day and in one log.
            const QDateTime at(day, QTime(10 + dice.Next(12), dice.Next(60)));
            visit.LastVisits.append(at);
            const int ago = int(day.daysTo(today));
            if (ago < days.size()) {
                // Now and then the client goes out and in again, or comes back later that day.
                if (dice.Next(6) == 0)
                    days[ago].append({visit.Client, at.addSecs(-3600 - 60 * dice.Next(120)), 1});
                if (dice.Next(8) == 0)
                    days[ago].append({visit.Client, at.addSecs(-600), 2});
                days[ago].append({visit.Client, at, 1});
            }
            day = day.addDays(-1);
        }
        visit.MoneyCredit = dice.Next(4) == 0 ? dice.Next(100) : 0;
        visit.Bonus = dice.Next(500);
        visits.append(visit);
    }
    CreateClientVisitsTable(logFolder, visits);
    // Today's visitors are in Log.DB; the past days' in "yymmdd.db" (Sales.ini VisitsInLog=1).
    for (int ago = 0; ago < days.size(); ++ago) {
        // The rows were gathered client by client, so each day has to be sorted by time. A day
        // without visitors still gets its log, with no rows.
        QList<TLogRow> rows = days[ago];
        std::sort(rows.begin(), rows.end(), [](const TLogRow &a, const TLogRow &b) { return a.At < b.At; });
        // Capital MM is the month in Qt's date formats; mm would mean minutes.
        const QString file = ago == 0 ? QStringLiteral("Log.DB") : today.addDays(-ago).toString(QStringLiteral("yyMMdd")) + QStringLiteral(".db");
        CreateVisitorLog(logFolder, file, rows);
    }
}
