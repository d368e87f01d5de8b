#include "core/CorelGlyphButton.h"

#include <QBitmap>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

TCorelGlyphButton::TCorelGlyphButton(QWidget *parent) : QPushButton(parent)
{
    resize(75, 25);
}

TCorelGlyphButton::TCorelGlyphButton(const QString &caption, TGlyphKind kind, QWidget *parent) : TCorelGlyphButton(parent)
{
    setText(caption);
    SetGlyphKind(kind);
}

void TCorelGlyphButton::SetGlyphKind(TGlyphKind kind)
{
    FGlyphKind = kind;
    MakeGlyph();
}

void TCorelGlyphButton::SetImage(const QPixmap &image)
{
    FImage = image;
    MakeGlyph();
}

void TCorelGlyphButton::MakeGlyph()
{
    QStyle::StandardPixmap pixmap = QStyle::SP_CustomBase;
    switch (FGlyphKind) {
    case glOK: pixmap = QStyle::SP_DialogOkButton; break;
    case glCancel: pixmap = QStyle::SP_DialogCancelButton; break;
    case glHelp: pixmap = QStyle::SP_DialogHelpButton; break;
    case glYes: pixmap = QStyle::SP_DialogYesButton; break;
    case glNo: pixmap = QStyle::SP_DialogNoButton; break;
    case glClose: pixmap = QStyle::SP_DialogCloseButton; break;
    case glAbort: pixmap = QStyle::SP_DialogAbortButton; break;
    case glRetry: pixmap = QStyle::SP_DialogRetryButton; break;
    case glIgnore: pixmap = QStyle::SP_DialogIgnoreButton; break;
    case glAll: pixmap = QStyle::SP_DialogYesToAllButton; break;
    case glNone: break;
    case glCustom: break;
    }
    if (FGlyphKind == glCustom && !FImage.isNull()) {
        // Olive marks the transparent pixels of a custom glyph.
        FGlyph = FImage;
        FGlyph.setMask(FImage.createMaskFromColor(QColor(0x80, 0x80, 0x00)));
    } else if (pixmap != QStyle::SP_CustomBase) {
        FGlyph = style()->standardIcon(pixmap).pixmap(16, 16);
    } else {
        FGlyph = QPixmap();
    }
    updateGeometry();
    update();
}

QSize TCorelGlyphButton::sizeHint() const
{
    const QString caption = QString(text()).remove(u'&');
    const int width = fontMetrics().horizontalAdvance(caption) + (FGlyph.isNull() ? 0 : FGlyph.width() + 4) + 16;
    return {std::max(75, width), std::max(25, fontMetrics().height() + 8)};
}

void TCorelGlyphButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &colours = palette();
    QRect face = rect();
    painter.fillRect(face, colours.color(QPalette::Button));
    const bool pressed = isDown();
    const bool framed = isDefault() || hasFocus();
    if (framed) {
        painter.setPen(colours.color(QPalette::WindowText));
        painter.drawRect(face.adjusted(0, 0, -1, -1));
        face.adjust(1, 1, -1, -1);
    }
    // The edge: sunken while pressed, raised under the mouse, flat otherwise.
    const QColor light = colours.color(QPalette::Light), shadow = colours.color(QPalette::Dark);
    const QColor topLeft = pressed ? shadow : light;
    const QColor bottomRight = pressed ? light : shadow;
    const int edgeWidth = FMouseInside || pressed ? 2 : 1;
    for (int i = 0; i < edgeWidth; ++i) {
        const QRect edge = face.adjusted(i, i, -1 - i, -1 - i);
        painter.setPen(topLeft);
        painter.drawLine(edge.topLeft(), edge.topRight());
        painter.drawLine(edge.topLeft(), edge.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(edge.bottomLeft(), edge.bottomRight());
        painter.drawLine(edge.topRight(), edge.bottomRight());
    }
    if (framed && hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }

    // The glyph and the caption centred together, 4 pixels apart; pressed, they move 1 pixel.
    const QString caption = text();
    const int captionWidth = fontMetrics().horizontalAdvance(QString(caption).remove(u'&'));
    const int glyphWidth = GlyphWidth();
    const int total = captionWidth + (glyphWidth ? glyphWidth + 4 : 0);
    QPoint origin((width() - total) / 2, 0);
    if (pressed)
        origin += QPoint(1, 1);
    if (glyphWidth) {
        painter.drawPixmap(origin.x(), (height() - FGlyph.height()) / 2 + origin.y(), FGlyph);
        origin.rx() += glyphWidth + 4;
    }
    const QRect textRect(origin.x(), origin.y(), captionWidth + 2, height());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
    if (isEnabled()) {
        painter.setPen(colours.color(QPalette::ButtonText));
        painter.drawText(textRect, flags, caption);
    } else {
        painter.setPen(colours.color(QPalette::Light));
        painter.drawText(textRect.translated(1, 1), flags, caption);
        painter.setPen(colours.color(QPalette::Dark));
        painter.drawText(textRect, flags, caption);
    }
}

void TCorelGlyphButton::enterEvent(QEnterEvent *event)
{
    FMouseInside = true;
    update();
    QPushButton::enterEvent(event);
}

void TCorelGlyphButton::leaveEvent(QEvent *event)
{
    FMouseInside = false;
    update();
    QPushButton::leaveEvent(event);
}

void TCorelGlyphButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click is a second click.
    QPushButton::mousePressEvent(event);
}

void TCorelGlyphButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::EnabledChange)
        update();
    QPushButton::changeEvent(event);
}
