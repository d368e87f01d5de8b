#include "foundation/Money.h"

#include "platform/script/ScriptValue.h"

#include <QMetaType>
#include <cmath>
#include <limits>
#include <ostream>

std::int64_t DivideRounded(__int128 numerator, __int128 denominator, Money::Rounding mode)
{
    if (denominator == 0)
        return 0;
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    const bool negative = numerator < 0;
    const __int128 magnitude = negative ? -numerator : numerator;
    __int128 quotient, remainder;
    // Most amounts fit 64 bits, where the division is one instruction instead of a library call.
    if (magnitude <= std::numeric_limits<std::uint64_t>::max() && denominator <= std::numeric_limits<std::uint64_t>::max()) {
        quotient = std::uint64_t(magnitude) / std::uint64_t(denominator);
        remainder = std::uint64_t(magnitude) % std::uint64_t(denominator);
    } else {
        quotient = magnitude / denominator;
        remainder = magnitude % denominator;
    }
    if (remainder != 0) {
        switch (mode) {
        case Money::Rounding::TowardZero:
            break;
        case Money::Rounding::AwayFromZero:
            ++quotient;
            break;
        case Money::Rounding::HalfAwayFromZero:
            if (remainder * 2 >= denominator)
                ++quotient;
            break;
        case Money::Rounding::HalfEven:
            if (remainder * 2 > denominator || (remainder * 2 == denominator && (quotient & 1)))
                ++quotient;
            break;
        }
    }
    return std::int64_t(negative ? -quotient : quotient);
}

Money Money::FromDouble(double value)
{
    const double scaled = value * double(Scale);
    // Converting a double beyond the 64-bit range is undefined; 2^63 itself is already beyond it.
    constexpr double limit = 9223372036854775808.0;
    if (std::isnan(scaled))
        return Money();
    if (scaled >= limit)
        return FromRaw(std::numeric_limits<std::int64_t>::max());
    if (scaled <= -limit)
        return FromRaw(std::numeric_limits<std::int64_t>::min());
    return FromRaw(std::int64_t(scaled < 0 ? std::ceil(scaled - 0.5) : std::floor(scaled + 0.5)));
}

Money Money::Parse(QStringView text, bool *ok)
{
    auto fail = [ok] {
        if (ok)
            *ok = false;
        return Money();
    };
    text = text.trimmed();
    if (text.isEmpty())
        return fail();
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'-' || text[0] == u'+') {
        negative = text[0] == u'-';
        ++i;
    }
    __int128 digits = 0;
    int decimals = 0;
    bool seenPoint = false, seenDigit = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' || c == u',') {
            if (seenPoint)
                return fail();
            seenPoint = true;
        } else if (c >= u'0' && c <= u'9') {
            // Only 0-9: a digit of another script is refused rather than read as some other amount.
            seenDigit = true;
            digits = digits * 10 + (c.unicode() - u'0');
            if (seenPoint)
                ++decimals;
            if (digits > (__int128(1) << 100))
                return fail();
        } else {
            return fail();
        }
    }
    if (!seenDigit)
        return fail();
    __int128 raw;
    if (decimals <= Decimals) {
        raw = digits;
        for (int d = decimals; d < Decimals; ++d)
            raw *= 10;
    } else {
        __int128 divisor = 1;
        for (int d = Decimals; d < decimals; ++d)
            divisor *= 10;
        raw = DivideRounded(digits, divisor, Rounding::HalfAwayFromZero);
    }
    if (raw > INT64_MAX)
        return fail();
    if (ok)
        *ok = true;
    return FromRaw(std::int64_t(negative ? -raw : raw));
}

Money Money::Round(int decimals, Rounding mode) const
{
    if (decimals >= Decimals)
        return *this;
    __int128 unit = 1;
    for (int d = decimals; d < Decimals; ++d)
        unit *= 10;
    return FromRaw(std::int64_t(DivideRounded(FRaw, unit, mode) * unit));
}

Money Money::Mul(Money o, Rounding mode) const
{
    return FromRaw(DivideRounded(__int128(FRaw) * o.FRaw, Scale, mode));
}

Money Money::Div(Money o, Rounding mode) const
{
    return FromRaw(DivideRounded(__int128(FRaw) * Scale, o.FRaw, mode));
}

QString Money::ToString(int decimals) const
{
    decimals = qBound(0, decimals, Decimals);
    const Money rounded = Round(decimals);
    const std::uint64_t magnitude = rounded.FRaw < 0 ? std::uint64_t(-(rounded.FRaw + 1)) + 1 : std::uint64_t(rounded.FRaw);
    QString text = QString::number(magnitude / Scale);
    if (decimals > 0) {
        const QString fraction = QStringLiteral("%1").arg(magnitude % Scale, Decimals, 10, QLatin1Char('0'));
        text += u'.' + fraction.left(decimals);
    }
    return rounded.FRaw < 0 ? u'-' + text : text;
}

QString Money::ToPlainString() const
{
    QString text = ToString(Decimals);
    while (text.endsWith(u'0') && text.contains(u'.'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

std::ostream &operator<<(std::ostream &os, const Money &value)
{
    return os << value.ToPlainString().toStdString();
}

void RegisterMoneyMetaType()
{
    static const bool registered = [] {
        QMetaType::registerConverter<Money, QString>(&Money::ToPlainString);
        QMetaType::registerConverter<Money, double>(&Money::ToDouble);
        QMetaType::registerConverter<QString, Money>([](const QString &text) { return Money::Parse(text); });
        QMetaType::registerConverter<double, Money>(&Money::FromDouble);
        // Report scripts keep money exact as its raw value.
        SetScriptMoneyType({QMetaType::fromType<Money>(), [](const QVariant &value) -> qint64 { return value.value<Money>().Raw(); },
                            [](qint64 raw) { return QVariant::fromValue(Money::FromRaw(raw)); }});
        return true;
    }();
    (void)registered;
}

namespace MoneyDetail {
// Registered when the program loads, before any variant holds a Money.
const bool MetaTypeRegistered = (RegisterMoneyMetaType(), true);
}
