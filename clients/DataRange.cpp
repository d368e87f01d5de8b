/*
 * Tests single values against a criterion of one or two limits, each with its own comparison and
 * joined by "and" or "or". IsEmpty comes first: besides answering whether there is a usable
 * criterion, it turns the entered texts into the decoded limits that the date, integer and
 * currency tests read. InRange then picks the test for the data type, and Joined combines the two
 * comparisons. Text criteria are compared directly with the entered strings and need no decoding.
 */
#include "clients/DataRange.h"

#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace DataRangeDetail {

// A part that is a number: signed numbers are relative, 0 is today's part.
int DecodePart(const QString &word, const QDate &today, int which)
{
    bool ok = false;
    const qint64 number = word.toLongLong(&ok);
    if (!ok)
        return 0;
    // The sign is taken from the text because "+0" parses to plain zero; both spellings end up as
    // a shift of 0.
    const bool relative = word.startsWith(u'+') || word.startsWith(u'-');
    // A part of 0 means open, so an unsigned number above 65535 or a word that is no number leaves
    // its part open.
    if (!relative && number != 0)
        return number > std::numeric_limits<std::uint16_t>::max() ? 0 : int(number);
    // Far shifts only need to stay valid; no client date lies 100,000 years away.
    const int shift = int(std::clamp<qint64>(number, -100000, 100000));
    switch (which) {
    case 0: return today.addDays(shift).day();
    case 1: return today.addMonths(shift).month();
    default: return today.addYears(shift).year();
    }
}

// Returns 0 unless all three parts form a real date. CompareDate takes that 0 as the sign to
// compare part by part, so 31/2/2024 goes that way too.
double EncodeParts(const TDateParts &parts)
{
    const QDate date(parts.Year, parts.Month, parts.Day);
    return parts.Year > 0 && parts.Month > 0 && parts.Day > 0 && date.isValid() ? double(DateToDayNumber(date)) : 0;
}

// -1, 0 or 1 as a sorts before, with or after b.
template <typename T>
int Sign(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace DataRangeDetail

using namespace DataRangeDetail;

QString ExpressionTitle(TPeriodExpression expression)
{
    // Indexed by the enum value, so the order must follow TPeriodExpression; a value above peLess
    // falls back to "equal".
    static const char *const titles[] = {"equal", "not eq.", "more then", "less then"};
    return Translate(QString::fromLatin1(titles[expression <= peLess ? expression : peEqual]));
}

QString AndTitle(TConnectExpression connect)
{
    static const char *const titles[] = {".", "and", "or"};
    return Translate(QString::fromLatin1(titles[connect <= ceOr ? connect : ceNone]));
}

bool DecodeDateText(const QString &text, QChar separator, const QDate &today, TDateParts &parts)
{
    parts = {};
    // Empty parts keep their place: "/5/" is the fifth month of any year.
    const QStringList words = text.split(separator, Qt::KeepEmptyParts);
    // A missing part reads as empty, so "5" alone gives day 5 with month and year open.
    QString day = words.value(0).trimmed(), month = words.value(1).trimmed(), year = words.value(2).trimmed();
    if (day.isEmpty() && month.isEmpty() && year.isEmpty())
        return false;
    parts.Day = DecodePart(day, today, 0);
    parts.Month = DecodePart(month, today, 1);
    parts.Year = DecodePart(year, today, 2);
    // Two-digit years pivot at 29: 29 becomes 2029 and 30 becomes 1930. An open year stays 0.
    if (parts.Year >= 1 && parts.Year <= 99)
        parts.Year += parts.Year > 29 ? 1900 : 2000;
    return true;
}

TDataRange::TDataRange(TDataType dataType) : FDataType(dataType) {}

void TDataRange::Reset()
{
    Expression1 = Expression2 = peEqual;
    Expression3 = ceNone;
    DataFrom.clear();
    DataTo.clear();
}

// Not a plain query: it decodes the limits and may drop the connection, so call it again after
// changing a text or an expression.
bool TDataRange::IsEmpty()
{
    if (DataFrom.isEmpty())
        return true;
    // A connection without a second text is dropped, leaving the first limit to decide alone.
    if (Expression3 != ceNone && DataTo.isEmpty())
        Expression3 = ceNone;
    switch (FDataType) {
    case peDate: return !DecodeDateStamp();
    case peInteger: return !DecodeInteger();
    case peCurrency: return !DecodeCurrency();
    default: return false;
    }
}

bool TDataRange::DecodeDateStamp()
{
    // A valid Today replaces the system date as the base for relative parts.
    const QDate today = Today.isValid() ? Today : QDate::currentDate();
    if (!DecodeDateText(DataFrom, DateSeparator, today, FFrom))
        return false;
    FFromDate = EncodeParts(FFrom);
    if (Expression3 != ceNone && !DecodeDateText(DataTo, DateSeparator, today, FTo))
        Expression3 = ceNone;
    FToDate = Expression3 != ceNone ? EncodeParts(FTo) : 0;
    return true;
}

bool TDataRange::DecodeInteger()
{
    bool ok = false;
    FFromInt = DataFrom.trimmed().toLongLong(&ok);
    // The second parse reuses ok, so a bad second number makes the whole criterion count as empty.
    if (ok && Expression3 != ceNone)
        FToInt = DataTo.trimmed().toLongLong(&ok);
    return ok;
}

bool TDataRange::DecodeCurrency()
{
    bool ok = false;
    FFromCur = Money::Parse(DataFrom.trimmed(), &ok);
    if (ok && Expression3 != ceNone)
        FToCur = Money::Parse(DataTo.trimmed(), &ok);
    return ok;
}

// Both directions include the limit: with limit 5, the value 5 passes peMore as well as peLess.
template <typename T>
bool TDataRange::CompareValue(const T &value, TPeriodExpression expression, const T &limit)
{
    switch (expression) {
    case peEqual: return value == limit;
    case peNotEq: return !(value == limit);
    case peMore: return !(value < limit);
    default: return !(limit < value);
    }
}

bool TDataRange::CompareText(QStringView value, TPeriodExpression expression, const QString &limit) const
{
    // Only as many characters as the limit has are compared, ignoring case. "Smithson" therefore
    // equals the limit "smith", and is neither more nor less than it.
    const int order = value.left(limit.size()).compare(limit, Qt::CaseInsensitive);
    switch (expression) {
    case peEqual: return order == 0;
    case peNotEq: return order != 0;
    case peMore: return order > 0;
    default: return order < 0;
    }
}

bool TDataRange::CompareDate(double value, TPeriodExpression expression, const TDateParts &parts, double full) const
{
    if (full != 0)
        return CompareValue(value, expression, full);
    // Open parts match anything; the given ones decide, the year first.
    const QDate date = DayNumberToDate(qint64(std::floor(value)));
    const TDateParts of{date.day(), date.month(), date.year()};
    const bool sameYear = !parts.Year || of.Year == parts.Year;
    const bool sameMonth = !parts.Month || of.Month == parts.Month;
    const bool sameDay = !parts.Day || of.Day == parts.Day;
    switch (expression) {
    case peEqual: return sameYear && sameMonth && sameDay;
    case peNotEq: return !(sameYear && sameMonth && sameDay);
    default: {
        const int wanted = expression == peMore ? 1 : -1;
        // The first given part that differs decides. With "/5/" and peMore, a June date passes in
        // any year and an April date fails.
        if (!sameYear)
            return Sign(of.Year, parts.Year) == wanted;
        if (!sameMonth)
            return Sign(of.Month, parts.Month) == wanted;
        // Reached when the given year and month agree. A given day includes itself, so "10/5/"
        // with peMore accepts 10 May; with the day open, no date in May is more or less than
        // "/5/".
        if (parts.Day)
            return Sign(of.Day, parts.Day) != -wanted;
        return false;
    }
    }
}

// The flag passed to the test selects the first or second limit. The second is read only when a
// connection is set, so values left in it from an earlier decode do no harm.
template <typename Test>
bool TDataRange::Joined(Test test) const
{
    const bool first = test(Expression1, true);
    switch (Expression3) {
    case ceAnd: return first && test(Expression2, false);
    case ceOr: return first || test(Expression2, false);
    default: return first;
    }
}

bool TDataRange::InDateRange(double value) const
{
    // Zero stands for no date and fails every expression, "not eq." included.
    if (value == 0)
        return false;
    return Joined([&](TPeriodExpression expression, bool first) {
        return first ? CompareDate(value, expression, FFrom, FFromDate) : CompareDate(value, expression, FTo, FToDate);
    });
}

bool TDataRange::InIntegerRange(qint64 value) const
{
    return Joined([&](TPeriodExpression expression, bool first) {
        return CompareValue(value, expression, first ? FFromInt : FToInt);
    });
}

bool TDataRange::InCurrencyRange(Money value) const
{
    return Joined([&](TPeriodExpression expression, bool first) {
        return CompareValue(value, expression, first ? FFromCur : FToCur);
    });
}

bool TDataRange::InTextRange(QStringView value) const
{
    return Joined([&](TPeriodExpression expression, bool first) {
        return CompareText(value, expression, first ? DataFrom : DataTo);
    });
}

bool TDataRange::InRange(const QVariant &value) const
{
    switch (FDataType) {
    case peDate: return InDateRange(value.toDouble());
    case peInteger: return InIntegerRange(value.toLongLong());
    case peCurrency:
        // A variant holding Money is used as it is; other contents go through double.
        return InCurrencyRange(value.metaType() == QMetaType::fromType<Money>() ? value.value<Money>()
                                                                                 : Money::FromDouble(value.toDouble()));
    default: return InTextRange(value.toString());
    }
}
