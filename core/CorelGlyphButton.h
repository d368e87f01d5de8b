#pragma once
#include <QPixmap>
#include <QPushButton>

enum TGlyphKind { glOK, glCancel, glHelp, glYes, glNo, glClose, glAbort, glRetry, glIgnore, glAll, glNone, glCustom };

// A dialog button drawn by the program: a flat face with a raised edge under the mouse and a
// sunken one while pressed, a stock glyph of its kind (or the custom Image, olive being
// transparent) centred with the caption.
class TCorelGlyphButton : public QPushButton {
public:
    explicit TCorelGlyphButton(QWidget *parent = nullptr);
    TCorelGlyphButton(const QString &caption, TGlyphKind kind, QWidget *parent = nullptr);

    TGlyphKind GlyphKind() const { return FGlyphKind; }
    void SetGlyphKind(TGlyphKind kind);
    const QPixmap &Image() const { return FImage; }
    void SetImage(const QPixmap &image);
    // The glyph's width: the glyph's own, 0 without one.
    int GlyphWidth() const { return FGlyph.isNull() ? 0 : FGlyph.width(); }
    const QPixmap &Glyph() const { return FGlyph; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void MakeGlyph();
    TGlyphKind FGlyphKind = glNone;
    QPixmap FImage;
    QPixmap FGlyph;
    bool FMouseInside = false;
};
