#include "tickets/TicketFormat.h"

#include "foundation/DateTimeFormat.h"
#include "foundation/uHelpers.h"

#include <QLocale>
#include <algorithm>
#include <array>

namespace TicketFormatImpl {

constexpr int MaxDecimals = 18;
// Widths and precisions are written in the format texts; a bound keeps a "*" value from data from
// asking for megabytes of blanks or zeros.
constexpr int MaxWidth = 1000;

constexpr std::array<std::uint64_t, MaxDecimals + 1> PowersOfTen = [] {
    std::array<std::uint64_t, MaxDecimals + 1> powers{};
    std::uint64_t p = 1;
    for (auto &power : powers) {
        power = p;
        p *= 10;
    }
    return powers;
}();

std::uint64_t Magnitude(std::int64_t value)
{
    return value < 0 ? ~std::uint64_t(value) + 1 : std::uint64_t(value);
}

// At least minDigits digits, made up with leading zeros; groups of three separated by `group`
// unless it is the null character.
void AppendDigits(QString &out, std::uint64_t value, int minDigits, QChar group = QChar())
{
    char16_t digits[24];
    int count = 0;
    do {
        digits[count++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = count; i < minDigits; ++i)
        out += u'0';
    while (count > 0) {
        out += QChar(digits[--count]);
        if (!group.isNull() && count > 0 && count % 3 == 0)
            out += group;
    }
}

// A fixed-point value brought to `decimals` decimals, half away from zero.
struct TFixedParts {
    bool Negative = false;
    std::uint64_t Whole = 0;
    std::uint64_t Fraction = 0;   // the first FractionDigits decimals
    int FractionDigits = 0;
    int Zeros = 0;                // decimals beyond the value's own, all 0
};

TFixedParts SplitFixed(const TFormatArg &arg, int decimals)
{
    const int scale = arg.Scale();
    std::uint64_t units = Magnitude(arg.Int());
    TFixedParts parts;
    parts.FractionDigits = std::min(decimals, scale);
    parts.Zeros = decimals - parts.FractionDigits;
    if (decimals < scale) {
        const std::uint64_t unit = PowersOfTen[size_t(scale - decimals)];
        const std::uint64_t rest = units % unit;
        units /= unit;
        if (rest >= unit - rest)
            ++units;
    }
    parts.Whole = units / PowersOfTen[size_t(parts.FractionDigits)];
    parts.Fraction = units % PowersOfTen[size_t(parts.FractionDigits)];
    parts.Negative = arg.Int() < 0 && units != 0;   // no "-0.00"
    return parts;
}

void AppendFixed(QString &out, const TFixedParts &parts, QChar decimalSeparator, QChar group)
{
    AppendDigits(out, parts.Whole, 1, group);
    if (parts.FractionDigits + parts.Zeros == 0)
        return;
    out += decimalSeparator;
    if (parts.FractionDigits > 0)
        AppendDigits(out, parts.Fraction, parts.FractionDigits);
    for (int i = 0; i < parts.Zeros; ++i)
        out += u'0';
}

void AppendCurrency(QString &out, const TTicketLocale &locale, const TFixedParts &parts)
{
    const QString &symbol = locale.CurrencyString;
    const auto number = [&] { AppendFixed(out, parts, locale.DecimalSeparator, locale.ThousandSeparator); };
    if (!parts.Negative) {
        switch (locale.CurrencyFormat) {
        case 1: number(); out += symbol; break;
        case 2: out += symbol; out += u' '; number(); break;
        case 3: number(); out += u' '; out += symbol; break;
        default: out += symbol; number(); break;
        }
        return;
    }
    switch (locale.NegCurrFormat) {
    case 1: out += u'-'; out += symbol; number(); break;
    case 2: out += symbol; out += u'-'; number(); break;
    case 3: out += symbol; number(); out += u'-'; break;
    case 4: out += u'('; number(); out += symbol; out += u')'; break;
    case 5: out += u'-'; number(); out += symbol; break;
    case 6: number(); out += u'-'; out += symbol; break;
    case 7: number(); out += symbol; out += u'-'; break;
    case 8: out += u'-'; number(); out += u' '; out += symbol; break;
    case 9: out += u'-'; out += symbol; out += u' '; number(); break;
    case 10: number(); out += u' '; out += symbol; out += u'-'; break;
    case 11: out += symbol; out += u' '; number(); out += u'-'; break;
    case 12: out += symbol; out += u' '; out += u'-'; number(); break;
    case 13: number(); out += u'-'; out += u' '; out += symbol; break;
    case 14: out += u'('; out += symbol; out += u' '; number(); out += u')'; break;
    case 15: out += u'('; number(); out += u' '; out += symbol; out += u')'; break;
    default: out += u'('; out += symbol; number(); out += u')'; break;
    }
}

// Blanks after the text from start on, or before it.
void Pad(QString &out, qsizetype start, qsizetype blanks, bool after)
{
    const qsizetype length = out.size() - start;
    out.resize(out.size() + blanks);
    QChar *data = out.data();
    if (!after)
        std::copy_backward(data + start, data + start + length, data + start + length + blanks);
    std::fill_n(data + (after ? start + length : start), blanks, QChar(u' '));
}

EConvertError FormatError(QStringView format)
{
    return EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

// The character classes of a currency text, to tell where a locale puts its symbol and sign.
QString CurrencyShape(const QString &text, QChar marker)
{
    QString shape;
    for (const QChar c : text) {
        QChar kind;
        if (c == marker)
            kind = u'S';
        else if (c.isDigit())
            kind = u'D';
        else if (c == u'-' || c == QChar(0x2212))
            kind = u'-';
        else if (c == u'(' || c == u')')
            kind = c;
        else if (c.isSpace())
            kind = u' ';
        if (!kind.isNull() && (shape.isEmpty() || shape.back() != kind || kind != u'D'))
            shape += kind;
    }
    return shape;
}

QChar SingleCharacter(const QString &text, QChar fallback)
{
    return text.size() == 1 ? text[0] : fallback;
}

QChar TimeSeparatorOf(const QString &timeFormat)
{
    for (const QChar c : timeFormat)
        if (!c.isLetter() && !c.isSpace() && c != u'\'')
            return c;
    return u':';
}

} // namespace TicketFormatImpl

using namespace TicketFormatImpl;

TFormatArg TFormatArg::FixedPoint(std::int64_t Raw, int Decimals)
{
    TFormatArg arg;
    arg.FKind = EKind::Fixed;
    arg.FInt = Raw;
    arg.FScale = std::clamp(Decimals, 0, MaxDecimals);
    return arg;
}

TTicketLocale TTicketLocale::FromLocale(const QLocale &Locale)
{
    TTicketLocale result;
    result.DecimalSeparator = SingleCharacter(Locale.decimalPoint(), u'.');
    result.ThousandSeparator = SingleCharacter(Locale.groupSeparator(), u',');
    // Ticket texts are stored in a single-byte code page: a narrow or thin space becomes the
    // no-break space that code page has.
    if (result.ThousandSeparator.isSpace() && result.ThousandSeparator != u' ')
        result.ThousandSeparator = QChar(0x00A0);
    result.DateSeparator = GetDateSeparator(Locale.dateFormat(QLocale::ShortFormat));
    result.TimeSeparator = TimeSeparatorOf(Locale.timeFormat(QLocale::ShortFormat));
    result.CurrencyString = Locale.currencySymbol(QLocale::CurrencySymbol);
    result.CurrencyDecimals = SystemCurrencyDecimals();

    const QChar marker(0xE000);
    const QString positive = CurrencyShape(Locale.toCurrencyString(1.0, QString(marker), 0), marker);
    const QString negative = CurrencyShape(Locale.toCurrencyString(-1.0, QString(marker), 0), marker);
    const char16_t *const positiveForms[] = {u"SD", u"DS", u"S D", u"D S"};
    const char16_t *const negativeForms[] = {u"(SD)", u"-SD",  u"S-D",  u"SD-",  u"(DS)", u"-DS",
                                             u"D-S",  u"DS-",  u"-D S", u"-S D", u"D S-", u"S D-",
                                             u"S -D", u"D- S", u"(S D)", u"(D S)"};
    for (int i = 0; i < 4; ++i)
        if (positive == QStringView(positiveForms[i]))
            result.CurrencyFormat = i;
    // A form not in the list: a minus in front, where the symbol already stands.
    const int fallbackNegative[] = {1, 5, 9, 8};
    result.NegCurrFormat = fallbackNegative[result.CurrencyFormat];
    for (int i = 0; i < 16; ++i)
        if (negative == QStringView(negativeForms[i]))
            result.NegCurrFormat = i;
    return result;
}

const TTicketLocale &TTicketLocale::System()
{
    static const TTicketLocale locale = FromLocale(QLocale::system());
    return locale;
}

qsizetype ColumnCount(QStringView Text)
{
    qsizetype columns = Text.size();
    for (qsizetype i = 1; i < Text.size(); ++i)
        if (Text[i].isLowSurrogate() && Text[i - 1].isHighSurrogate())
            --columns;
    return columns;
}

QStringView LeftColumns(QStringView Text, qsizetype Count)
{
    if (Count >= Text.size())
        return Text;
    qsizetype i = 0;
    for (qsizetype columns = 0; i < Text.size() && columns < Count; ++columns)
        i += Text[i].isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate() ? 2 : 1;
    return Text.first(i);
}

void AppendTicketText(QString &Out, const TTicketLocale &Locale, QStringView Format,
                      std::initializer_list<TFormatArg> Args)
{
    const TFormatArg *next = Args.begin();
    const auto take = [&]() -> const TFormatArg & {
        if (next == Args.end())
            throw FormatError(Format);
        return *next++;
    };
    const qsizetype n = Format.size();
    qsizetype i = 0;
    // Digits or "*"; -1 when there are none.
    const auto number = [&]() -> int {
        if (i < n && Format[i] == u'*') {
            ++i;
            const TFormatArg &arg = take();
            if (arg.Kind() != TFormatArg::EKind::Integer)
                throw FormatError(Format);
            return arg.Int() < 0 ? -1 : int(std::min<std::int64_t>(arg.Int(), MaxWidth));
        }
        int value = -1;
        while (i < n && Format[i] >= u'0' && Format[i] <= u'9') {
            value = std::min((value < 0 ? 0 : value) * 10 + Format[i].digitValue(), MaxWidth);
            ++i;
        }
        return value;
    };
    while (i < n) {
        const qsizetype percent = Format.indexOf(u'%', i);
        const qsizetype stop = percent < 0 ? n : percent;
        Out += Format.sliced(i, stop - i);
        if (percent < 0)
            break;
        i = percent + 1;
        if (i < n && Format[i] == u'%') {
            Out += u'%';
            ++i;
            continue;
        }
        const bool left = i < n && Format[i] == u'-';
        if (left)
            ++i;
        const int width = number();
        int precision = -1;   // none; a negative "*" value counts as none too
        if (i < n && Format[i] == u'.') {
            ++i;
            const bool fromArgument = i < n && Format[i] == u'*';
            precision = number();
            if (precision < 0 && !fromArgument)
                precision = 0;   // "%.s": no digits is precision 0
        }
        if (i >= n)
            throw FormatError(Format);
        const char16_t type = Format[i++].toLower().unicode();
        const TFormatArg &arg = take();
        const qsizetype start = Out.size();
        qsizetype columns = 0;
        switch (type) {
        case u'd': {
            if (arg.Kind() != TFormatArg::EKind::Integer)
                throw FormatError(Format);
            if (arg.Int() < 0)
                Out += u'-';
            AppendDigits(Out, Magnitude(arg.Int()), precision);
            columns = Out.size() - start;
            break;
        }
        case u's': {
            if (arg.Kind() != TFormatArg::EKind::Text)
                throw FormatError(Format);
            const QStringView text = precision < 0 ? arg.Text() : LeftColumns(arg.Text(), precision);
            Out += text;
            columns = ColumnCount(text);
            break;
        }
        case u'f':
        case u'm': {
            if (arg.Kind() != TFormatArg::EKind::Fixed)
                throw FormatError(Format);
            const int decimals = std::min(precision >= 0 ? precision
                                          : type == u'f' ? 2
                                                         : std::max(Locale.CurrencyDecimals, 0),
                                          MaxDecimals);
            const TFixedParts parts = SplitFixed(arg, decimals);
            if (type == u'f') {
                if (parts.Negative)
                    Out += u'-';
                AppendFixed(Out, parts, Locale.DecimalSeparator, QChar());
            } else {
                AppendCurrency(Out, Locale, parts);
            }
            columns = ColumnCount(QStringView(Out).sliced(start));
            break;
        }
        default:
            throw FormatError(Format);
        }
        if (width > columns)
            Pad(Out, start, width - columns, left);
    }
}

QString FormatTicketText(const TTicketLocale &Locale, QStringView Format, std::initializer_list<TFormatArg> Args)
{
    QString out;
    out.reserve(48);
    AppendTicketText(out, Locale, Format, Args);
    return out;
}
