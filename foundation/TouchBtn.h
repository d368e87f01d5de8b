#pragma once
#include "foundation/TouchKeyTypes.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QStringList>

class QPainter;

// Drawing shared by the touch keys.
namespace TouchKeyPaint {
// The key's outline: a rectangle with its corners cut by 2 px.
void DrawOutline(QPainter &canvas, const QRect &rect, const QColor &color);
// The four corner pixels of `rect` in `corner`, and the pixels diagonally inside them in `inside`.
void DrawCornerPixels(QPainter &canvas, const QRect &rect, const QColor &corner, const QColor &inside);
// The kind marks in `color`: a function key's corner triangle with legs of `triangleLeg`, a switch
// key's three small squares measured on `unit` (a cell, or the key itself).
void DrawKindMarks(QPainter &canvas, const QRect &rect, TKeyType kind, int triangleLeg, QSize unit,
                   const QColor &color);
// A fixed key with a short caption ("7", "00") shows it three times as large.
QFont CaptionFont(const QFont &font, TKeyType kind, const QString &caption);
// The caption without a trailing line break, centred in `rect` and clipped to it; "&" is plain text.
void DrawRectText(QPainter &canvas, const QRect &rect, QString text, const QFont &font, const QColor &color);
} // namespace TouchKeyPaint

// A single touch-screen key: the preview of a product's till key. An empty key is disabled and
// grey; every other kind is enabled. The key never stays down after a click.
class TTouchBtn : public QAbstractButton {
public:
    explicit TTouchBtn(QWidget *parent = nullptr);

    const QColor &BkColor() const { return FBkColor; }
    void SetBkColor(const QColor &value);
    TKeyType KeyType() const { return FType; }
    void SetType(TKeyType value);
    const QStringList &Title() const { return FTitle; }
    // The caption becomes the lines, one under the other.
    void SetTitle(const QStringList &lines);
    const QImage &Glyph() const { return FGlyph; }
    void SetGlyph(const QImage &glyph);
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int value);
    const QColor &FontColor() const { return FFontColor; }
    void SetFontColor(const QColor &value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool value);

    QSize sizeHint() const override { return QSize(40, 40); }
    // Draws the key into (0, 0, width, height).
    void Paint(QPainter &canvas);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    TButtonState State() const;

    QColor FBkColor = Qt::white;
    TKeyType FType = ktEmpty;
    QStringList FTitle;
    QImage FGlyph;
    int FNumGlyphs = 1;
    QColor FFontColor = Qt::black;
    bool FFlat = false;
    bool FMouseInControl = false;
};
