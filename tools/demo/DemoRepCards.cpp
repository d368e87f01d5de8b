/*
 * Writes the groups first, then the cards, whose Group numbers point at those two group IDs, and
 * last draws the photos that the cards name. Dates are counted from the day passed in, so the same
 * mix of current and expired cards comes out whenever the demo is made. Fields left out of an
 * entry keep the defaults of its type.
 */
#include "tools/demo/DemoRepCards.h"

#include "clients/tests/RepCardTablesWriter.h"
#include "platform/os/Exception.h"
#include "tools/demo/DemoCards.h"

#include <QDir>

void WriteDemoRepCards(const QString &dataFolder, const QDate &today)
{
    // Account 32 is the chart's internal consumption.
    constexpr int Consumption = 32;
    const QDate yearEnd(today.year(), 12, 31);
    CreateRepGroupTable(dataFolder);
    AppendRepGroups(dataFolder, {{.ID = 1, .Name = "Sales representatives", .FinAccount = Consumption, .Selectable = true},
                                 {.ID = 2, .Name = "Management", .FinAccount = Consumption, .Valid = yearEnd.addYears(1),
                                  .Selectable = true}});
    CreateRepCardTable(dataFolder);
    const auto money = [](int units) { return Money::FromInt(units); };
    // On the cards with a budget, State is what is left of it: 500 - 187.60 = 312.40 on card 1,
    // 300 - 55 = 245 on card 2, nothing on card 4 and the full 1000 on card 5. Change the three
    // amounts together. Card 3 has no budget, so its Used of 842.30 stands without a State.
    AppendRepCards(dataFolder, {
        {.ID = 1, .Name = "Anna Verbeek", .CardNumber = "4000100000001", .Group = 1, .Account = Consumption,
         .Expires = yearEnd, .FirstVisit = today.addMonths(-5), .LastVisit = today.addDays(-2), .UseBudget = true,
         .PrintBudget = true, .Budget = money(500), .State = Money::Parse(u"312.40"), .Ordered = 64,
         .Used = Money::Parse(u"187.60"), .Photo = "Rep1.BMP"},
        {.ID = 2, .Name = "Bart Claes", .CardNumber = "4000100000002", .Group = 1, .Account = Consumption,
         .Expires = yearEnd, .FirstVisit = today.addMonths(-3), .LastVisit = today.addDays(-9), .UseBudget = true,
         .Budget = money(300), .State = Money::Parse(u"245.00"), .Ordered = 18, .Used = Money::Parse(u"55.00"),
         .Photo = "Rep2.BMP"},
        {.ID = 3, .Name = "Cor Smit", .CardNumber = "4000100000003", .Group = 2, .Account = Consumption,
         .FirstVisit = today.addYears(-1), .LastVisit = today.addDays(-1), .Ordered = 131, .Used = Money::Parse(u"842.30"),
         .Photo = "Rep3.BMP"},
        {.ID = 4, .Name = "Dirk Jacobs", .CardNumber = "4000100000004", .Group = 1, .Account = Consumption,
         .Expires = today.addMonths(-1), .FirstVisit = today.addYears(-2), .LastVisit = today.addMonths(-2),
         .UseBudget = true, .Budget = money(250), .State = money(0), .Ordered = 40, .Used = money(250)},
        {.ID = 5, .Name = "Els Maes", .CardNumber = "4000100000005", .Group = 2, .Account = Consumption,
         .UseBudget = true, .PrintBudget = true, .Budget = money(1000), .State = money(1000)},
        {.ID = 6, .Name = "Former representative", .CardNumber = "4000100000006", .Group = 1, .Account = Consumption,
         .LastVisit = today.addYears(-1), .Deleted = true},
    });
    // The holders' photos, as the card editor stores them: bitmaps in the data folder's Images.
    const QDir images(QDir(dataFolder).filePath(QStringLiteral("Images")));
    // This also succeeds when the folder is already there, so a second run passes.
    if (!QDir().mkpath(images.path()))
        throw Exception(QStringLiteral("Can not make %1").arg(images.path()));
    // The names must match the Photo fields of cards 1 to 3 above; the other cards name no photo.
    // The leading FF of each colour is its alpha, fully opaque.
    const struct {
        const char *Name;
        QRgb Skin, Hair, Shirt;
    } photos[] = {{"Rep1.BMP", 0xFFF1CDB0, 0xFF7A4A2A, 0xFF2F5D8A},
                  {"Rep2.BMP", 0xFFD9A47E, 0xFF1E1E1E, 0xFF555555},
                  {"Rep3.BMP", 0xFFE8BE9A, 0xFFB0B0B0, 0xFF3D3D5A}};
    for (const auto &photo : photos)
        if (!DemoPortrait(photo.Skin, photo.Hair, photo.Shirt).save(images.filePath(QString::fromLatin1(photo.Name)), "BMP"))
            throw Exception(QStringLiteral("Can not write %1").arg(images.filePath(QString::fromLatin1(photo.Name))));
}
