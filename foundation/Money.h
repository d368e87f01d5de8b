#pragma once
#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <iosfwd>

// A money amount (also VAT rates, percentages and quantities kept like money): a fixed-point
// value with four decimals on a 64-bit integer, the same range and precision as the stored
// currency fields. Never convert money through binary floating point on the way to storage.
class Money {
public:
    static constexpr std::int64_t Scale = 10000;
    static constexpr int Decimals = 4;

    // How a value is brought to fewer decimals.
    enum class Rounding {
        HalfEven,            // banker's rounding: how stored currency values round
        HalfAwayFromZero,    // 2.345 -> 2.35, -2.345 -> -2.35
        AwayFromZero,        // any remainder rounds up in magnitude
        TowardZero,          // the remainder is cut off
    };

    constexpr Money() = default;
    static constexpr Money FromRaw(std::int64_t raw) { Money m; m.FRaw = raw; return m; }
    static constexpr Money FromInt(std::int64_t units) { return FromRaw(units * Scale); }
    // Rounds half away from zero to four decimals; a value beyond the range stops at its end, NaN is 0.
    static Money FromDouble(double value);
    // Reads "-12.3456", "12", "0.5", "+3.10"; a comma is taken as the decimal point too. More than
    // four decimals round half away from zero. Sets *ok to false (and returns 0) on anything else,
    // also on digits other than 0-9 (Arabic-Indic, full-width).
    static Money Parse(QStringView text, bool *ok = nullptr);

    constexpr std::int64_t Raw() const { return FRaw; }
    double ToDouble() const { return double(FRaw) / double(Scale); }
    // The value with exactly `decimals` decimals (0..4), rounded half away from zero, '.' as point.
    QString ToString(int decimals = 2) const;
    // The shortest form without trailing zeros: "12.5", "-3", "0.0001".
    QString ToPlainString() const;

    // Rounds to `decimals` decimals (may be negative: -2 rounds to hundreds).
    Money Round(int decimals, Rounding mode = Rounding::HalfAwayFromZero) const;

    constexpr bool IsZero() const { return FRaw == 0; }
    constexpr Money Abs() const { return FromRaw(FRaw < 0 ? -FRaw : FRaw); }

    constexpr Money operator-() const { return FromRaw(-FRaw); }
    constexpr Money operator+(Money o) const { return FromRaw(FRaw + o.FRaw); }
    constexpr Money operator-(Money o) const { return FromRaw(FRaw - o.FRaw); }
    Money &operator+=(Money o) { FRaw += o.FRaw; return *this; }
    Money &operator-=(Money o) { FRaw -= o.FRaw; return *this; }
    constexpr Money operator*(std::int64_t n) const { return FromRaw(FRaw * n); }

    // Product and quotient kept to four decimals with the given rounding (128-bit intermediate).
    Money Mul(Money o, Rounding mode = Rounding::HalfEven) const;
    // Division by zero gives 0; callers that must tell it apart check the divisor first.
    Money Div(Money o, Rounding mode = Rounding::HalfEven) const;
    Money operator*(Money o) const { return Mul(o); }
    Money operator/(Money o) const { return Div(o); }

    constexpr auto operator<=>(const Money &) const = default;

private:
    std::int64_t FRaw = 0;
};

// Divides a 128-bit numerator by a positive or negative denominator with the given rounding.
std::int64_t DivideRounded(__int128 numerator, __int128 denominator, Money::Rounding mode);

std::ostream &operator<<(std::ostream &os, const Money &value);

// Money's conversions for QVariant (to and from QString and double), so that a Money in a
// variant reads as its plain text ("12.5") wherever a text is asked. Done once at load; calling it
// again does nothing.
void RegisterMoneyMetaType();
