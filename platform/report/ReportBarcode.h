#pragma once
#include <QString>

class QColor;
class QFont;
class QPainter;
class QRectF;

// Draws `text` as a barcode of a template's bar type ("bcCode128", "bcCodeEAN13", "bcCodeQR" ...,
// Code 128 for a type it does not know) into `rect`, with the text under the bars when
// `showText`. An empty text, or one the symbology cannot encode, draws nothing.
void PaintBarcode(QPainter &painter, const QRectF &rect, const QString &barType, const QString &text, bool showText,
                  const QFont &font, const QColor &color);
// Why `text` can not be drawn as a barcode of the bar type (the barcode library's reason); empty
// when it can, or when the text is empty.
QString BarcodeError(const QString &barType, const QString &text);

// The libzint symbology of a template's bar type.
int BarcodeSymbology(const QString &barType);
