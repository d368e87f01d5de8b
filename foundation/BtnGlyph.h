#pragma once
#include "foundation/TouchKeyTypes.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <functional>

class QColor;
class QFont;
class QPainter;

// Where the picture and the caption of a key go inside its client area.
struct TButtonPlacement {
    QRect Glyph;        // empty without a picture
    QRect Text;
    bool GlyphFits = true;   // false: the picture is drawn over the whole client area
};

// The picture and caption of a grid key: lays them out after a layout, a margin and a spacing and
// draws the picture smoothly resized. The picture is a strip of NumGlyphs images side by side; only
// the first one is ever drawn, whatever the state.
class TButtonGlyph {
public:
    const QImage &Glyph() const { return FOriginal; }
    void SetGlyph(const QImage &glyph);
    int NumGlyphs() const { return FNumGlyphs; }
    // 1 to 4; other values are ignored.
    void SetNumGlyphs(int value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    // The size of one image of the strip; empty without a picture.
    QSize GlyphSize() const;

    // Lays out and draws caption and picture into `client`; the caption's rectangle.
    QRect Draw(QPainter &canvas, const QRect &client, const QString &caption, const QFont &font,
               const QColor &fontColor, int textFlags, bool transparent, TButtonState state, int spacing,
               int margin, TButtonLayout layout, QPoint offset,
               Qt::LayoutDirection direction = Qt::LeftToRight) const;
    TButtonPlacement CalcButtonLayout(const QRect &client, const QString &caption, const QFont &font,
                                      int textFlags, TButtonLayout layout, int margin, int spacing,
                                      QPoint offset, Qt::LayoutDirection direction = Qt::LeftToRight) const;
    void DrawButtonGlyph(QPainter &canvas, const TButtonPlacement &place, bool transparent) const;
    static void DrawButtonText(QPainter &canvas, const QString &caption, const QRect &textRect,
                               const QFont &font, const QColor &fontColor, TButtonState state, int textFlags);

    // Tells the owning key to repaint when the picture changes.
    std::function<void()> OnChange;

private:
    // The first image of the strip, with its key colour made transparent when asked, resized.
    const QImage &Prepared(QSize target, bool transparent) const;

    QImage FOriginal;
    int FNumGlyphs = 1;
    bool FTransparent = false;
    mutable QImage FPrepared;   // cache of the last drawn form: a grid repaints often at one size
    mutable QSize FPreparedSize;
    mutable bool FPreparedTransparent = false;
};

// `picture` at `target` size: bilinear in 16.16 fixed point over premultiplied 32-bit pixels; the
// picture itself when the size is equal.
QImage SmoothResized(const QImage &picture, QSize target);
void SmoothResizedDraw(QPainter &canvas, const QImage &picture, const QRect &target);
