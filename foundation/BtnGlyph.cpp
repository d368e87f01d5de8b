#include "foundation/BtnGlyph.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

namespace BtnGlyphDetail {

// The smallest picture that is drawn at its own size; smaller ones are blown up to it.
constexpr int MinGlyphSide = 5;

} // namespace BtnGlyphDetail

QImage SmoothResized(const QImage &picture, QSize target)
{
    if (picture.isNull() || target.isEmpty())
        return QImage();
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.size() == target)
        return source;
    const int sw = source.width(), sh = source.height();
    const int tw = target.width(), th = target.height();
    QImage result(target, QImage::Format_ARGB32_Premultiplied);
    const qint64 stepX = qint64(sw - 1) * 65536 / tw;
    const qint64 stepY = qint64(sh - 1) * 65536 / th;
    for (int y = 0; y < th; ++y) {
        const qint64 fy = y * stepY;
        const int row = int(fy >> 16);
        const quint32 wy = quint32(fy & 0xFFFF);
        const QRgb *upper = reinterpret_cast<const QRgb *>(source.constScanLine(row));
        // On the last source row the row below is the same row.
        const QRgb *lower = reinterpret_cast<const QRgb *>(source.constScanLine(std::min(row + 1, sh - 1)));
        QRgb *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < tw; ++x) {
            const qint64 fx = x * stepX;
            const int col = int(fx >> 16);
            const int next = std::min(col + 1, sw - 1);
            const quint32 wx = quint32(fx & 0xFFFF);
            const QRgb p00 = upper[col], p01 = upper[next], p10 = lower[col], p11 = lower[next];
            quint32 channels[4];
            for (int shift = 0, i = 0; shift < 32; shift += 8, ++i) {
                const quint64 a = (p00 >> shift) & 0xFF, b = (p01 >> shift) & 0xFF;
                const quint64 c = (p10 >> shift) & 0xFF, d = (p11 >> shift) & 0xFF;
                const quint64 top = a * (65536 - wx) + b * wx;
                const quint64 bottom = c * (65536 - wx) + d * wx;
                channels[i] = quint32((top * (65536 - wy) + bottom * wy) >> 32);
            }
            out[x] = channels[0] | channels[1] << 8 | channels[2] << 16 | channels[3] << 24;
        }
    }
    return result;
}

void SmoothResizedDraw(QPainter &canvas, const QImage &picture, const QRect &target)
{
    const QImage resized = SmoothResized(picture, target.size());
    if (!resized.isNull())
        canvas.drawImage(target.topLeft(), resized);
}

void TButtonGlyph::SetGlyph(const QImage &glyph)
{
    FOriginal = glyph;
    FPrepared = QImage();
    if (OnChange)
        OnChange();
}

void TButtonGlyph::SetNumGlyphs(int value)
{
    if (value < 1 || value > 4 || value == FNumGlyphs)
        return;
    FNumGlyphs = value;
    FPrepared = QImage();
    if (OnChange)
        OnChange();
}

void TButtonGlyph::SetTransparent(bool value)
{
    if (value == FTransparent)
        return;
    FTransparent = value;
    if (OnChange)
        OnChange();
}

QSize TButtonGlyph::GlyphSize() const
{
    if (FOriginal.isNull())
        return QSize();
    return QSize(FOriginal.width() / FNumGlyphs, FOriginal.height());
}

const QImage &TButtonGlyph::Prepared(QSize target, bool transparent) const
{
    if (!FPrepared.isNull() && FPreparedSize == target && FPreparedTransparent == transparent)
        return FPrepared;
    QImage first = FOriginal.copy(0, 0, GlyphSize().width(), GlyphSize().height())
                       .convertToFormat(QImage::Format_ARGB32);
    if (transparent && !FOriginal.hasAlphaChannel() && !first.isNull()) {
        // A picture without alpha marks its transparent colour with its bottom-left pixel.
        const QRgb key = first.pixel(0, first.height() - 1);
        for (int y = 0; y < first.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(first.scanLine(y));
            for (int x = 0; x < first.width(); ++x)
                if (line[x] == key)
                    line[x] = 0;
        }
    }
    FPrepared = SmoothResized(first, target);
    FPreparedSize = target;
    FPreparedTransparent = transparent;
    return FPrepared;
}

TButtonPlacement TButtonGlyph::CalcButtonLayout(const QRect &client, const QString &caption, const QFont &font,
                                                int textFlags, TButtonLayout layout, int margin, int spacing,
                                                QPoint offset, Qt::LayoutDirection direction) const
{
    if (direction == Qt::RightToLeft) {
        if (layout == blGlyphLeft)
            layout = blGlyphRight;
        else if (layout == blGlyphRight)
            layout = blGlyphLeft;
    }
    const QSize clientSize = client.size();
    const QSize glyphSize = layout == blGlyphNone ? QSize(0, 0) : GlyphSize().isValid() ? GlyphSize() : QSize(0, 0);
    QSize textSize(0, 0);
    if (!caption.isEmpty()) {
        const QRect measured = QFontMetrics(font).boundingRect(QRect(0, 0, clientSize.width(), 0),
                                                               textFlags | Qt::TextWordWrap, caption);
        textSize = QSize(std::min(measured.width(), clientSize.width()), measured.height());
    }
    TButtonPlacement place;
    if (glyphSize.width() >= clientSize.width() || glyphSize.height() >= clientSize.height()) {
        // The picture does not fit: it covers the client area and the caption is centred on it.
        place.GlyphFits = false;
        place.Glyph = client;
        place.Text = QRect(client.left() + (clientSize.width() - textSize.width()) / 2,
                           client.top() + (clientSize.height() - textSize.height()) / 2, textSize.width(),
                           textSize.height());
        place.Text.translate(offset);
        return place;
    }
    const bool across = layout == blGlyphLeft || layout == blGlyphRight;
    QPoint glyphPos, textPos;
    if (across) {
        glyphPos.setY((clientSize.height() - glyphSize.height() + 1) / 2);
        textPos.setY((clientSize.height() - textSize.height() + 1) / 2);
    } else {
        glyphPos.setX((clientSize.width() - glyphSize.width() + 1) / 2);
        textPos.setX((clientSize.width() - textSize.width() + 1) / 2);
    }
    if (textSize.isEmpty() || glyphSize.isEmpty())
        spacing = 0;
    const int clientSide = across ? clientSize.width() : clientSize.height();
    const int glyphSide = across ? glyphSize.width() : glyphSize.height();
    const int textSide = across ? textSize.width() : textSize.height();
    if (margin == -1) {
        if (spacing == -1) {
            const int gap = (clientSide - glyphSide - textSide) / 3;
            margin = gap;
            spacing = gap;
        } else {
            margin = (clientSide - (glyphSide + spacing + textSide) + 1) / 2;
        }
    } else if (spacing == -1) {
        spacing = (clientSide - (margin + glyphSide) - textSide) / 2;
    }
    switch (layout) {
    case blGlyphLeft:
        glyphPos.setX(margin);
        textPos.setX(glyphPos.x() + glyphSize.width() + spacing);
        break;
    case blGlyphRight:
        glyphPos.setX(clientSize.width() - margin - glyphSize.width());
        textPos.setX(glyphPos.x() - spacing - textSize.width());
        break;
    case blGlyphTop:
    case blGlyphNone:
        glyphPos.setY(margin);
        textPos.setY(glyphPos.y() + glyphSize.height() + spacing);
        break;
    case blGlyphBottom:
        glyphPos.setY(clientSize.height() - margin - glyphSize.height());
        textPos.setY(glyphPos.y() - spacing - textSize.height());
        break;
    }
    place.Glyph = QRect(client.topLeft() + glyphPos + offset, glyphSize);
    place.Text = QRect(client.topLeft() + textPos + offset, textSize);
    return place;
}

void TButtonGlyph::DrawButtonGlyph(QPainter &canvas, const TButtonPlacement &place, bool transparent) const
{
    if (FOriginal.isNull() || place.Glyph.isEmpty())
        return;
    QRect target = place.Glyph;
    if (place.GlyphFits && (target.width() < BtnGlyphDetail::MinGlyphSide || target.height() < BtnGlyphDetail::MinGlyphSide))
        target.setSize(QSize(BtnGlyphDetail::MinGlyphSide, BtnGlyphDetail::MinGlyphSide));
    canvas.drawImage(target.topLeft(), Prepared(target.size(), transparent));
}

void TButtonGlyph::DrawButtonText(QPainter &canvas, const QString &caption, const QRect &textRect, const QFont &font,
                                  const QColor &fontColor, TButtonState state, int textFlags)
{
    if (caption.isEmpty())
        return;
    const int flags = textFlags | Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;
    canvas.setFont(font);
    if (state == bsDisabled) {
        const QPalette &palette = QApplication::palette();
        canvas.setPen(palette.color(QPalette::Light));
        canvas.drawText(textRect.translated(1, 1), flags, caption);
        canvas.setPen(palette.color(QPalette::Dark));
    } else {
        canvas.setPen(fontColor);
    }
    canvas.drawText(textRect, flags, caption);
}

QRect TButtonGlyph::Draw(QPainter &canvas, const QRect &client, const QString &caption, const QFont &font,
                         const QColor &fontColor, int textFlags, bool transparent, TButtonState state, int spacing,
                         int margin, TButtonLayout layout, QPoint offset, Qt::LayoutDirection direction) const
{
    const TButtonPlacement place =
        CalcButtonLayout(client, caption, font, textFlags, layout, margin, spacing, offset, direction);
    if (layout != blGlyphNone)
        DrawButtonGlyph(canvas, place, transparent);
    DrawButtonText(canvas, caption, place.Text, font, fontColor, state, textFlags);
    return place.Text;
}
