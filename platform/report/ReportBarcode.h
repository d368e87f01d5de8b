#pragma once
#include <QString>

class QColor;
class QFont;
class QPainter;
class QRectF;

// Draws `text` as a barcode of a template's bar type ("bcCode128", "bcCodeEAN13", "bcCodeQR" ...,
// Code 128 for a type it does not know) into `rect`, with the text under the bars when
// `showText`. A text the symbology cannot encode shows a crossed box and the reason.
void PaintBarcode(QPainter &painter, const QRectF &rect, const QString &barType, const QString &text, bool showText,
                  const QFont &font, const QColor &color);

// The libzint symbology of a template's bar type.
int BarcodeSymbology(const QString &barType);
