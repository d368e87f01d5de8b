#include "products/PriceBarCode.h"

#include "foundation/LanguageManager.h"
#include "foundation/uHelpers.h"

#include <algorithm>

namespace {

bool AllDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

void TPriceBarCodeDecoder::SetPrefix(const QString &text)
{
    QString normalised = text;
    normalised.replace(u';', u',');
    for (const QString &part : normalised.split(u',')) {
        const QString prefix = part.trimmed();
        if (!prefix.isEmpty() && !FPrefixes.contains(prefix))
            FPrefixes << prefix;
    }
}

int BarcodeCheckDigit(QStringView digits)
{
    // Weights 3 and 1 from the right, starting with 3 next to the check digit.
    int sum = 0;
    int weight = 3;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        sum += (digits[i].unicode() - u'0') * weight;
        weight = 4 - weight;
    }
    return (10 - sum % 10) % 10;
}

bool TPriceBarCodeDecoder::Decode(QString &barcode, Money *price, double *quantity, QString *refusal) const
{
    if (price)
        *price = Money();
    if (quantity)
        *quantity = 1;
    if (refusal)
        refusal->clear();
    const auto match = std::find_if(FPrefixes.begin(), FPrefixes.end(), [&](const QString &prefix) { return barcode.startsWith(prefix); });
    if (match == FPrefixes.end())
        return false;

    const int code = std::max(CodeLength, 0);
    const int priceStart = code + std::max(SeparatorLength, 0);
    const int layout = priceStart + std::max(PriceLength, 0);
    const auto refuse = [&](const QString &why) {
        if (refusal)
            *refusal = Translate(QStringLiteral("The price barcode %1 is not valid: ")).arg(barcode) + Translate(why);
        barcode.clear();
        return true;
    };
    // A cut code would name some other product: only a whole, readable code is taken.
    if (barcode.size() < layout)
        return refuse(QStringLiteral("it is shorter than the price barcode layout."));
    if (barcode.size() > layout + 1)
        return refuse(QStringLiteral("it is longer than the price barcode layout."));
    const QStringView digits = QStringView(barcode).left(code);
    const QStringView priceDigits = QStringView(barcode).mid(priceStart, layout - priceStart);
    if (!AllDigits(digits) || !AllDigits(priceDigits))
        return refuse(QStringLiteral("it holds characters that are not digits."));
    if (barcode.size() == layout + 1) {
        const QStringView body = QStringView(barcode).left(layout);
        const QChar check = barcode.back();
        if (!AllDigits(body) || !check.isDigit() || BarcodeCheckDigit(body) != check.unicode() - u'0')
            return refuse(QStringLiteral("its check digit is wrong."));
    }

    if (price && !priceDigits.isEmpty()) {
        const qint64 units = priceDigits.toLongLong();
        const int decimals = std::clamp(SystemCurrencyDecimals(), 0, Money::Decimals);
        qint64 scale = Money::Scale;
        for (int i = 0; i < decimals; ++i)
            scale /= 10;
        *price = Money::FromRaw(units * scale);
    }
    barcode = barcode.left(code);
    return true;
}

TPriceBarCodeDecoder &PriceBarDecoder()
{
    static TPriceBarCodeDecoder decoder;
    return decoder;
}
