/*
 * Turns a text into a barcode with libzint and paints it through QPainter. The bar type picks a
 * symbology, the text is encoded as UTF-8 into zint's vector shapes, and PaintBarcode scales those
 * shapes into the target rectangle. BarcodeError runs the same encoding without drawing, so its
 * answer matches what PaintBarcode can encode. Nothing is kept between calls: each one encodes
 * anew and frees its symbol.
 */
#include "platform/report/ReportBarcode.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>
#include <memory>
#include <zint.h>

namespace ReportBarcodeDetail {

// Frees the symbol through zint's own function, which also releases the vector shapes hanging from
// it, so the early returns in Encode need no cleanup.
struct TSymbolDeleter {
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};
using TSymbol = std::unique_ptr<zint_symbol, TSymbolDeleter>;

// These keep their proportions in PaintBarcode and get no text line; other symbologies are
// stretched to fill the rectangle.
bool IsTwoDimensional(int symbology)
{
    return symbology == BARCODE_QRCODE || symbology == BARCODE_DATAMATRIX || symbology == BARCODE_PDF417;
}

// Encodes into vector form; null and `error` set when the text cannot be encoded.
TSymbol Encode(int symbology, const QByteArray &data, QString &error)
{
    TSymbol symbol(ZBarcode_Create());
    if (!symbol) {
        error = QStringLiteral("no memory");
        return nullptr;
    }
    symbol->symbology = symbology;
    // PaintBarcode writes the text itself in the caller's font, so zint must not add its own.
    symbol->show_hrt = 0;
    symbol->input_mode = UNICODE_MODE;
    const int result = ZBarcode_Encode_and_Buffer_Vector(symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()),
                                                         int(data.size()), 0);
    // Results below ZINT_ERROR are warnings, and their symbol is still used. The message is copied
    // into `error` before the return frees the symbol that holds it.
    if (result >= ZINT_ERROR || !symbol->vector) {
        error = QString::fromLatin1(symbol->errtxt);
        return nullptr;
    }
    return symbol;
}

} // namespace ReportBarcodeDetail

// Matches by lower-case prefix, first hit wins, so a longer name must stand before its own prefix:
// "bccode39extended" comes before "bccode39". A suffix does no harm: "bcCodeEAN128A" still finds
// "bccodeean128". EAN-8 and EAN-13 share one symbology, where zint goes by the number of digits.
int BarcodeSymbology(const QString &barType)
{
    const QString type = barType.toLower();
    struct TEntry {
        const char *Name;
        int Symbology;
    };
    static const TEntry entries[] = {
        {"bccode_2_5_interleaved", BARCODE_C25INTER}, {"bccode_2_5_industrial", BARCODE_C25IND},
        {"bccode_2_5_matrix", BARCODE_C25STANDARD},   {"bccode39extended", BARCODE_EXCODE39},
        {"bccode39", BARCODE_CODE39},                 {"bccode93", BARCODE_CODE93},
        {"bccodemsi", BARCODE_MSI_PLESSEY},           {"bccodepostnet", BARCODE_POSTNET},
        {"bccodecodabar", BARCODE_CODABAR},           {"bccodeean8", BARCODE_EANX},
        {"bccodeean13", BARCODE_EANX},                {"bccodeupc_a", BARCODE_UPCA},
        {"bccodeupc_e", BARCODE_UPCE},                {"bccodeean128", BARCODE_GS1_128},
        {"bccodeqr", BARCODE_QRCODE},                 {"bccodedatamatrix", BARCODE_DATAMATRIX},
        {"bccodepdf417", BARCODE_PDF417},             {"qr", BARCODE_QRCODE},
        {"datamatrix", BARCODE_DATAMATRIX},           {"pdf417", BARCODE_PDF417},
    };
    for (const TEntry &entry : entries)
        if (type.startsWith(QLatin1String(entry.Name)))
            return entry.Symbology;
    return BARCODE_CODE128;
}

namespace ReportBarcodeDetail {

// The symbol of `text` in the bar type's symbology; null and `error` set when it has none.
TSymbol SymbolOf(const QString &barType, const QString &text, int &symbology, QString &error)
{
    // `symbology` returns what was really used, which the fallback below may change. `error` can
    // keep the first attempt's reason even when the fallback succeeds, so callers must test the
    // symbol and not the message.
    symbology = BarcodeSymbology(barType);
    if (text.isEmpty())
        return nullptr;
    TSymbol symbol = Encode(symbology, text.toUtf8(), error);
    // GS1-128 expects application identifiers in brackets, as in "[01]...". A bare "12345" is
    // refused there and then encoded as plain Code 128.
    if (!symbol && symbology == BARCODE_GS1_128) {   // plain data under an EAN-128 type
        symbol = Encode(BARCODE_CODE128, text.toUtf8(), error);
        if (symbol)
            symbology = BARCODE_CODE128;
    }
    return symbol;
}

} // namespace ReportBarcodeDetail

QString BarcodeError(const QString &barType, const QString &text)
{
    int symbology = 0;
    QString error;
    if (text.isEmpty() || ReportBarcodeDetail::SymbolOf(barType, text, symbology, error))
        return QString();
    // Covers a failure for which zint left no message, since an empty result would mean that the
    // text can be drawn.
    return error.isEmpty() ? QStringLiteral("the value can not be encoded") : error;
}

void PaintBarcode(QPainter &painter, const QRectF &rect, const QString &barType, const QString &text, bool showText,
                  const QFont &font, const QColor &color)
{
    using namespace ReportBarcodeDetail;
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    int symbology = 0;
    QString error;
    const TSymbol symbol = SymbolOf(barType, text, symbology, error);
    if (!symbol)
        return;   // no value, or none of its kind: the object stays empty
    painter.save();
    const bool square = IsTwoDimensional(symbology);
    const QFontMetricsF metrics(font);
    // The text line is taken off the bottom of the bars: a rectangle 100 high with a font 15 high
    // leaves 85 for them.
    const double textHeight = showText && !square ? metrics.height() : 0;
    QRectF bars = rect.adjusted(0, 0, 0, -textHeight);
    const zint_vector &vector = *symbol->vector;
    // The floor of 1 keeps an empty symbol from dividing by zero.
    double sx = bars.width() / std::max(1.0f, vector.width);
    double sy = bars.height() / std::max(1.0f, vector.height);
    if (square) {
        // The smaller scale serves both directions, and the symbol is centred. A 25 x 25 symbol in
        // a 200 x 100 rectangle has scales 8 and 4, so it is drawn 100 x 100, starting 50 from the
        // left.
        sx = sy = std::min(sx, sy);
        bars = QRectF(rect.center().x() - vector.width * sx / 2, rect.center().y() - vector.height * sy / 2,
                      vector.width * sx, vector.height * sy);
    }
    // An outline would widen each bar and narrow the gaps between them, so the shapes are only
    // filled.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const zint_vector_rect *r = vector.rectangles; r; r = r->next)
        if (r->colour != 8)   // white
            painter.drawRect(QRectF(bars.left() + r->x * sx, bars.top() + r->y * sy, r->width * sx, r->height * sy));
    // zint gives a circle's centre and diameter, while drawEllipse wants radii, hence the halves.
    // Hexagons below are drawn as ellipses in the same way.
    for (const zint_vector_circle *c = vector.circles; c; c = c->next)
        painter.drawEllipse(QPointF(bars.left() + c->x * sx, bars.top() + c->y * sy), c->diameter * sx / 2, c->diameter * sy / 2);
    for (const zint_vector_hexagon *h = vector.hexagons; h; h = h->next)
        painter.drawEllipse(QPointF(bars.left() + h->x * sx, bars.top() + h->y * sy), h->diameter * sx / 2, h->diameter * sy / 2);
    if (textHeight > 0) {
        // Text is drawn with the pen, which was switched off for the bars. It shows the caller's
        // text as given, without any check digit zint adds to the bars.
        painter.setPen(color);
        painter.setFont(font);
        painter.drawText(QRectF(rect.left(), rect.bottom() - textHeight, rect.width(), textHeight), Qt::AlignCenter, text);
    }
    painter.restore();
}
