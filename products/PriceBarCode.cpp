/*
 * Recognises in-store price barcodes and splits them into product code and price. SetPrefix fills
 * the prefix list that Decode checks a code against; the three lengths then say where the parts
 * lie. Callers of PriceBarDecoder share one decoder, so its settings apply to whatever is decoded
 * after them.
 */
#include "products/PriceBarCode.h"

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
        // An empty prefix would match every barcode, since startsWith is true for an empty string.
        if (!prefix.isEmpty() && !FPrefixes.contains(prefix))
            FPrefixes << prefix;
    }
}

bool TPriceBarCodeDecoder::Decode(QString &barcode, Money *price, double *quantity) const
{
    if (price)
        *price = Money();
    if (quantity)
        *quantity = 1;
    const auto match = std::find_if(FPrefixes.begin(), FPrefixes.end(), [&](const QString &prefix) { return barcode.startsWith(prefix); });
    if (match == FPrefixes.end())
        return false;

    const int code = std::max(CodeLength, 0);
    const int priceStart = code + std::max(SeparatorLength, 0);
    const int priceLength = std::max(PriceLength, 0);
    // Only a whole price part is a price: a few digits of a cut one would be some other amount.
    const QStringView priceDigits = QStringView(barcode).mid(std::min<qsizetype>(priceStart, barcode.size())).left(priceLength);
    // With four money decimals and a two-decimal currency the scale is 100, so the digits 0250
    // give raw 25000, or 2.50.
    if (price && priceLength > 0 && priceDigits.size() == priceLength && AllDigits(priceDigits)) {
        const int decimals = std::clamp(SystemCurrencyDecimals(), 0, Money::Decimals);
        qint64 scale = Money::Scale;
        for (int i = 0; i < decimals; ++i)
            scale /= 10;
        bool ok = false;
        const qint64 units = priceDigits.toLongLong(&ok);
        if (ok && units <= INT64_MAX / scale)
            *price = Money::FromRaw(units * scale);
    }
    // Cut last, because priceDigits is a view into this string.
    barcode = barcode.left(code);
    return true;
}

TPriceBarCodeDecoder &PriceBarDecoder()
{
    static TPriceBarCodeDecoder decoder;
    return decoder;
}
