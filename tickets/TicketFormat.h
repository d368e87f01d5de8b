#pragma once
#include "foundation/Money.h"
#include "platform/os/Exception.h"

#include <QChar>
#include <QString>
#include <QStringView>
#include <concepts>
#include <cstdint>
#include <initializer_list>

class QLocale;

// A format text that does not match its arguments.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// The number, currency and date forms a ticket text is written in. Ticket texts never take them
// from process-wide settings: every text is formatted in the locale it is given.
struct TTicketLocale {
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';   // a null character writes no thousands groups
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QString CurrencyString;
    // Where the currency string goes: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    int CurrencyFormat = 0;
    // The negative amount: 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-",
    // 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)".
    int NegCurrFormat = 0;
    int CurrencyDecimals = 2;

    // The forms of a locale: its separators (a separator longer than one character falls back to
    // the default), its currency symbol and where it puts it; two currency decimals.
    static TTicketLocale FromLocale(const QLocale &Locale);
    // The user's locale, read once.
    static const TTicketLocale &System();
};

// One argument of FormatTicketText: an integer, a fixed-point number or a text. The text is only
// looked at, so it must outlive the call (a temporary in the argument list does).
class TFormatArg {
public:
    enum class EKind : std::uint8_t { Integer, Fixed, Text };

    template <std::integral T> TFormatArg(T Value) : FKind(EKind::Integer), FInt(std::int64_t(Value)) {}
    TFormatArg(Money Value) : FKind(EKind::Fixed), FInt(Value.Raw()), FScale(Money::Decimals) {}
    TFormatArg(QStringView Value) : FKind(EKind::Text), FText(Value) {}
    TFormatArg(const QString &Value) : FKind(EKind::Text), FText(Value) {}
    template <std::size_t N> TFormatArg(const char16_t (&Value)[N]) : FKind(EKind::Text), FText(Value) {}
    // Raw / 10^Decimals; Decimals from 0 to 18.
    static TFormatArg FixedPoint(std::int64_t Raw, int Decimals);

    EKind Kind() const { return FKind; }
    std::int64_t Int() const { return FInt; }
    int Scale() const { return FScale; }
    QStringView Text() const { return FText; }

private:
    TFormatArg() = default;
    EKind FKind = EKind::Integer;
    std::int64_t FInt = 0;
    int FScale = 0;
    QStringView FText;
};

// Formats the arguments by the directives of Format, as the tills write their ticket texts:
// "%[-][width][.precision]type", width and precision given as digits or "*" (the next argument).
//   d  an integer, right-aligned (left with "-") in width; precision is the least number of
//      digits, made up with zeros.
//   s  a text, cut to precision characters and padded to width.
//   f  a fixed-point number with precision decimals (2 when none is given, at most 18), rounded
//      half away from zero; no thousands groups.
//   m  an amount in the locale's currency form, with thousands groups; precision decimals, the
//      locale's currency decimals when none is given.
//   %% a percent sign.
// Widths pad and never cut. Columns are counted in characters: a character beyond the basic plane
// is one column and is never split. A directive that does not match its argument, a missing
// argument or an unknown directive raise EConvertError.
QString FormatTicketText(const TTicketLocale &Locale, QStringView Format, std::initializer_list<TFormatArg> Args);
// The same, appended to Out.
void AppendTicketText(QString &Out, const TTicketLocale &Locale, QStringView Format,
                      std::initializer_list<TFormatArg> Args);

// Text cut to at most Count characters (never in the middle of a character beyond the basic plane).
QStringView LeftColumns(QStringView Text, qsizetype Count);
// The number of characters of Text, a surrogate pair counting one.
qsizetype ColumnCount(QStringView Text);
