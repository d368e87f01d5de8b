#pragma once
#include "foundation/Money.h"

#include <QChar>
#include <QDate>
#include <QString>
#include <QVariant>
#include <cstdint>

// What a range compares: the numbers are stored in the selection stream.
enum TDataType : std::uint8_t { peDate = 0, peString = 1, peInteger = 2, peCurrency = 3 };
enum TPeriodExpression : std::uint8_t { peEqual = 0, peNotEq = 1, peMore = 2, peLess = 3 };
enum TConnectExpression : std::uint8_t { ceNone = 0, ceAnd = 1, ceOr = 2 };

// "equal", "not eq.", "more then", "less then" and ".", "and", "or", translated.
QString ExpressionTitle(TPeriodExpression expression);
QString AndTitle(TConnectExpression connect);

// A date typed as day, month and year in this order, each part 0 when left open.
struct TDateParts {
    int Day = 0, Month = 0, Year = 0;
    bool operator==(const TDateParts &) const = default;
};

// Decodes "day<sep>month<sep>year": an empty or non-numeric part is open (0); a signed number moves
// `today` by that many days, months or years and takes that part of the moved date; 0 is today's
// part; a year 1..99 is 19xx above 29, else 20xx. False when all three parts are empty.
bool DecodeDateText(const QString &text, QChar separator, const QDate &today, TDateParts &parts);

// One criterion of a client selection: a comparison against a typed value, optionally joined by
// "and"/"or" to a second one. The values stay as typed and are decoded by IsEmpty. Dates are
// always typed with `DateSeparator` ("/" by default), never with the locale's separator, so a
// stored selection reads the same on every machine.
class TDataRange {
public:
    TDataRange() : TDataRange(peString) {}
    explicit TDataRange(TDataType dataType);

    TDataType DataType() const { return FDataType; }
    // Only a stored selection changes the type of a range.
    void SetDataType(TDataType dataType) { FDataType = dataType; }

    TPeriodExpression Expression1 = peEqual;
    TPeriodExpression Expression2 = peEqual;
    TConnectExpression Expression3 = ceNone;
    QString DataFrom;
    QString DataTo;
    QChar DateSeparator = u'/';
    // The day relative dates count from; invalid: the current date.
    QDate Today;

    void Reset();
    void Assign(const TDataRange &source) { *this = source; }

    // Decodes the values; true when the range does not select (no first value, or one that does
    // not decode). A connector without a usable second value is dropped.
    bool IsEmpty();
    // Whether a client's value lies in the range; call IsEmpty first. A date of 0 (none) is in no
    // date range.
    bool InRange(const QVariant &value) const;
    bool InDateRange(double value) const;
    bool InIntegerRange(qint64 value) const;
    bool InCurrencyRange(Money value) const;
    bool InTextRange(QStringView value) const;

    // The decoded values, as IsEmpty left them.
    const TDateParts &FromParts() const { return FFrom; }
    const TDateParts &ToParts() const { return FTo; }
    double FromDate() const { return FFromDate; }
    double ToDate() const { return FToDate; }

private:
    bool DecodeDateStamp();
    bool DecodeInteger();
    bool DecodeCurrency();
    bool CompareDate(double value, TPeriodExpression expression, const TDateParts &parts, double full) const;
    template <typename T>
    static bool CompareValue(const T &value, TPeriodExpression expression, const T &limit);
    bool CompareText(QStringView value, TPeriodExpression expression, const QString &limit) const;
    template <typename Test>
    bool Joined(Test test) const;

    TDataType FDataType;
    TDateParts FFrom, FTo;
    double FFromDate = 0, FToDate = 0;
    qint64 FFromInt = 0, FToInt = 0;
    Money FFromCur, FToCur;
};
