#include "tools/demo/DemoCashRegister.h"

#include "tools/demo/DemoTills.h"

namespace DemoCashRegisterDetail {

constexpr int CodeDrawerOpened = 13, CodeProductDeleted = 14, CodeProductErased = 15;

TCheckRow ShiftRow(const QDate &day, int code, int user, int station, int minutes)
{
    TCheckRow row;
    row.Code = code;
    row.DateIn = day.addDays(minutes / (24 * 60));
    row.TimeIn = QStringLiteral("%1:%2").arg(minutes / 60 % 24, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
    row.User = user;
    row.Pos = station;
    return row;
}

} // namespace DemoCashRegisterDetail

using namespace DemoCashRegisterDetail;

QList<TCheckRow> DemoCashRegisterRows(const QDate &day, int user, int station, int from, int until)
{
    QList<TCheckRow> rows;
    const int seed = day.dayOfYear() * 7 + user;
    const int length = until - from;
    if (length < 60)
        return rows;
    // Change given for the parking meter, a till roll put in: one or two openings a shift.
    rows.append(ShiftRow(day, CodeDrawerOpened, user, station, from + 20 + seed % 40));
    if (seed % 3 != 0)
        rows.append(ShiftRow(day, CodeDrawerOpened, user, station, until - 40 - seed % 30));

    // A product the guest changed their mind about, from what the till sells.
    const auto products = DemoSoldProducts();
    const TDemoSoldProduct &product = products[size_t(seed) % products.size()];
    TCheckRow deleted = ShiftRow(day, seed % 4 == 0 ? CodeProductErased : CodeProductDeleted, user, station, from + length / 3);
    deleted.Pieces = product.Weighed ? 1 : 1 + seed % 2;
    deleted.Value = Money::FromInt(product.Plu);
    deleted.TotalPrice = Money::Parse(QString::fromLatin1(product.Price)) * deleted.Pieces;
    rows.append(deleted);
    return rows;
}
