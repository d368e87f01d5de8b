/*
 * Paints a touch key on a QWidget and greys it while the mouse holds it down. Setters store a
 * value and call update(), which brings paintEvent and so Paint, where FStyle picks between a push
 * button with a mark and a full preview with picture or texts. Both painters reckon with edges
 * whose right and bottom are exclusive, and Edges turns these into a QRect. The mouse handlers act
 * only on an animated preview key and share FPressedColor, which holds the background colour
 * between press and release.
 */
#include "till-config/KeyboardBtn.h"

#include <QApplication>
#include <QBitmap>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QRegion>
#include <qdrawutil.h>

namespace KeyboardBtnDetail {

// A rectangle given by its edges, right and bottom exclusive, as the key's geometry is reckoned.
QRect Edges(int left, int top, int right, int bottom)
{
    // QRect's two-point constructor takes the bottom-right pixel as part of the rectangle, hence
    // the minus 1: Edges(0, 0, 20, 20) is 20 pixels wide.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// A rounded rectangle whose corner ellipses are a quarter of its width by a quarter of its height.
QPainterPath RoundedPath(int left, int top, int right, int bottom)
{
    QPainterPath path;
    const int width = right - left, height = bottom - top;
    // addRoundedRect takes radii, half the size of the corner ellipse, so a quarter becomes an
    // eighth: 80 pixels wide gives a radius of 10.
    path.addRoundedRect(QRectF(left, top, width, height), width / 8.0, height / 8.0);
    return path;
}

// Outline and filling come from the pen and brush the caller has set on the painter.
void DrawRounded(QPainter &painter, int left, int top, int right, int bottom)
{
    const int width = right - left, height = bottom - top;
    painter.drawRoundedRect(Edges(left, top, right, bottom), width / 8.0, height / 8.0);
}

} // namespace KeyboardBtnDetail

using namespace KeyboardBtnDetail;

TKeyboardBtn::TKeyboardBtn(QWidget *parent) : QWidget(parent)
{
    resize(20, 20);
}

void TKeyboardBtn::SetSelected(bool value)
{
    // An unchanged value schedules no repaint; several update() calls before the next paint event
    // are merged into one.
    if (FSelected != value) {
        FSelected = value;
        update();
    }
}

void TKeyboardBtn::SetBkColor(const QColor &value)
{
    if (FBkColor != value) {
        FBkColor = value;
        update();
    }
}

void TKeyboardBtn::SetColor(const QColor &value)
{
    if (FColor != value) {
        FColor = value;
        update();
    }
}

void TKeyboardBtn::SetStyle(TKeyStyle value)
{
    if (FStyle != value) {
        FStyle = value;
        update();
    }
}

void TKeyboardBtn::SetKeyType(TKeyType value)
{
    if (FKeyType != value) {
        FKeyType = value;
        update();
    }
}

void TKeyboardBtn::SetFont(const QFont &value)
{
    FFont = value;
    update();
}

void TKeyboardBtn::SetTitleFont(const QFont &value)
{
    FTitleFont = value;   // its colour stays Color: the key draws titles in Color
    update();
}

void TKeyboardBtn::SetTitle(const QStringList &lines)
{
    FTitle = lines;
    update();
}

void TKeyboardBtn::SetText(const QString &value)
{
    if (FText != value) {
        FText = value;
        update();
    }
}

void TKeyboardBtn::SetBitmap(const QPixmap &value)
{
    // QPixmap has no equality operator, so each call schedules a repaint.
    FBitmap = value;
    update();
}

QString TKeyboardBtn::JoinedTitle() const
{
    // Lines "A" and "B" give "A\r\nB\r\n"; the users of the text drop the last break themselves.
    QString joined;
    for (const QString &line : FTitle)
        joined += line + QStringLiteral("\r\n");
    return joined;
}

QFont TKeyboardBtn::FixedTitleFont() const
{
    // The last break is dropped before counting, so "12" counts as 2 characters and is enlarged.
    // Breaks inside count as two characters each: lines "A" and "B" make 4 and keep the normal
    // size.
    QString shown = JoinedTitle();
    if (shown.endsWith(u'\n'))
        shown.chop(shown.endsWith(QStringLiteral("\r\n")) ? 2 : 1);
    QFont font = FTitleFont;
    if (shown.size() < 4) {
        // A QFont sized in pixels reports a point size of -1, so the unit that is in use is the
        // one to multiply.
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * 3);
        else
            font.setPixelSize(font.pixelSize() * 3);
    }
    return font;
}

QRect TKeyboardBtn::DrawCentredText(QPainter &painter, const QRect &rect, QString text, const QFont &font, const QColor &color)
{
    // `text` is the method's own copy, so trimming it leaves the caller's string alone.
    if (text.endsWith(u'\n'))
        text.chop(text.endsWith(QStringLiteral("\r\n")) ? 2 : 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.isEmpty())
        return {};
    const QFontMetrics metrics(font);
    // Measured with the flags used for drawing, so both wrap alike. The height of 100000 leaves
    // the width as the only limit on wrapping.
    QRect box = metrics.boundingRect(QRect(0, 0, rect.width(), 100000), Qt::AlignHCenter | Qt::TextWordWrap, text);
    // The box never grows past `rect`; drawText clips to it, so lines that do not fit are cut off.
    box.setWidth(qMin(box.width(), rect.width()));
    box.setHeight(qMin(box.height(), rect.height()));
    // A box 40 wide in a rectangle 100 wide starts 30 pixels from its left edge.
    box.moveTopLeft(QPoint(rect.left() + (rect.width() - box.width()) / 2, rect.top() + (rect.height() - box.height()) / 2));
    // Font and pen are set between save and restore, so the caller's painter state survives. The
    // return for empty text lies before the save and keeps the pair balanced.
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignHCenter | Qt::TextWordWrap, text);
    painter.restore();
    return box;
}

void TKeyboardBtn::SwitchMarks(QPainter &painter, int left, int top, int right, int bottom) const
{
    const int width = right - left, height = bottom - top;
    // On a key 80 wide the step is 10 and the side 5, so the squares start 10, 20 and 30 pixels
    // from the left edge. The adjustment by -1 makes room for the outline, which adds a pixel to
    // the size drawn.
    const int step = width / 8, side = step / 2;
    painter.setPen(FColor);
    painter.setBrush(FColor);
    for (int i = 0; i < 3; ++i)
        painter.drawRect(QRect(left + width / 8 + i * step, bottom - height / 8, side, side).adjusted(0, 0, -1, -1));
}

void TKeyboardBtn::PaintButton(QPainter &painter)
{
    const QRect client = rect();
    painter.setPen(QPen(Qt::black, 1));
    const QBrush face = palette().button();
    qDrawWinButton(&painter, client, palette(), FSelected, &face);
    // An empty key shows nothing but the button face.
    if (FKeyType == ktEmpty)
        return;
    // A selected key moves its left and top edges one pixel inward while right and bottom stay,
    // which goes with the sunken frame.
    const int shift = FSelected ? 3 : 2;
    const int left = client.left() + shift, top = client.top() + shift;
    const int right = client.left() + client.width() - 3, bottom = client.top() + client.height() - 3;
    painter.setBrush(FBkColor);
    DrawRounded(painter, left, top, right, bottom);
    if (FKeyType == ktFixed)
        return;
    switch (FKeyType) {
    case ktItem: {
        // Three bars split the height into four parts: an inner height of 42 gives a step of 10
        // and bars 5 thick, 10, 20 and 30 below the top. The pen is held at 1 or more for very
        // small keys.
        const int step = (bottom - top - 2) / 4;
        const int penWidth = qMax(step / 2, 1);
        painter.setPen(QPen(FColor, penWidth, Qt::SolidLine, Qt::FlatCap));
        for (int i = 1; i <= 3; ++i)
            painter.drawLine(left + penWidth + 1, top + i * step, right - penWidth - 1, top + i * step);
        break;
    }
    case ktSwitch: SwitchMarks(painter, left, top, right, bottom); break;
    case ktFunction:
        painter.setPen(QPen(FColor, 1));
        painter.drawLine(left, top, right - 1, bottom - 1);
        painter.drawLine(left, bottom - 1, right - 1, top);
        break;
    default: break;
    }
}

void TKeyboardBtn::PaintPreview(QPainter &painter)
{
    // With w = 1, h is 0 and `odd` is true, so the outline starts at 0 and the exclusive edges are
    // the widget's full width and height.
    const int w = 1;   // the pen's width: a width of 0 counts as 1
    const int h = w / 2;
    const bool odd = w % 2 == 1;
    int left = h, top = h;
    int right = width() - (odd ? h : h - 1), bottom = height() - (odd ? h : h - 1);
    painter.setPen(QPen(FSelected ? Qt::red : Qt::black, w));
    painter.setBrush(FKeyType == ktEmpty ? palette().color(QPalette::Button) : FBkColor);
    DrawRounded(painter, left, top, right, bottom);
    const int outerLeft = left, outerTop = top, outerRight = right, outerBottom = bottom;

    // A function key gets a filled bottom-left corner. On a key 81 wide, left becomes 1 and
    // markWidth 80, so the corner reaches 20 pixels up and 20 to the right. The moved left and top
    // also shift the text area below.
    if (FKeyType == ktFunction) {
        left += odd ? h + 1 : h;
        top += odd ? h + 1 : h;
        right -= h;
        bottom -= h;
        const int markWidth = (right - left) - 8 * h;
        // Regions leave out their right and bottom edges: the shape ends one pixel inside, and the
        // cut reaches past it so that only the corner is left.
        const QPainterPath shape = RoundedPath(left, top, right - 1, bottom - 1);
        // The polygon covers everything but that corner; subtracting it from the rounded shape
        // keeps the corner's curve.
        const QPolygon cut({QPoint(left, bottom - markWidth / 4 - 1), QPoint(left, top), QPoint(right, top),
                            QPoint(right, bottom), QPoint(left + markWidth / 4, bottom)});
        QPainterPath cutPath;
        cutPath.addPolygon(cut);
        cutPath.closeSubpath();
        painter.fillPath(shape.subtracted(cutPath), FColor);
    }
    if (FKeyType == ktEmpty)
        return;

    // The content stays one pixel inside the outline: edges 0 and 80 leave 1 to 79.
    const QRect text = Edges(left + w, top + w, right - (odd ? w : w + 1), bottom - (odd ? w : w + 1));
    if (!FBitmap.isNull()) {
        // The mask is put on a copy, so FBitmap stays as it was set.
        QPixmap picture = FBitmap;
        if (!picture.hasAlphaChannel()) {
            // The bottom-left pixel's colour is the picture's transparent colour.
            const QImage image = picture.toImage();
            picture.setMask(QBitmap::fromImage(image.createMaskFromColor(image.pixel(0, image.height() - 1), Qt::MaskInColor)));
        }
        // Only the width decides: a wider picture is stretched to the whole text area without
        // keeping its proportions, others are centred at their own size.
        if (text.width() < picture.width())
            painter.drawPixmap(text, picture);
        else
            painter.drawPixmap(text.left() + (text.width() - picture.width()) / 2,
                               text.top() + (text.height() - picture.height()) / 2, picture);
    } else if (FKeyType == ktFixed) {
        DrawCentredText(painter, text, JoinedTitle(), FixedTitleFont(), FColor);
    } else {
        // The lowest fifth belongs to FText and the rest to the title: a height of 58 gives a band
        // of 11 and a title area of 47. bottom() is inclusive, hence the plus 1.
        const int band = text.height() / 5;
        const QRect titleRect(text.left(), text.top(), text.width(), text.height() - band);
        const QRect bandRect(text.left(), text.bottom() + 1 - band, text.width(), band);
        DrawCentredText(painter, titleRect, JoinedTitle(), FTitleFont, FColor);
        DrawCentredText(painter, bandRect, FText, FFont, FColor);
    }
    // Drawn last so that the marks lie over the picture or texts.
    if (FKeyType == ktSwitch)
        SwitchMarks(painter, outerLeft, outerTop, outerRight, outerBottom);
}

void TKeyboardBtn::Paint(QPainter &painter)
{
    painter.save();
    if (FStyle == ksButton)
        PaintButton(painter);
    else
        PaintPreview(painter);
    painter.restore();
}

void TKeyboardBtn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Paint(painter);
}

void TKeyboardBtn::mousePressEvent(QMouseEvent *event)
{
    if (FAnimated && FStyle == ksPreview) {
        // The colour is saved before SetBkColor overwrites it; repaint() then shows the change at
        // once instead of with the next paint event.
        FPressedColor = FBkColor;
        SetBkColor(QColor(0xC0, 0xC0, 0xC0));   // silver while pressed
        repaint();
    }
    QWidget::mousePressEvent(event);
}

void TKeyboardBtn::mouseReleaseEvent(QMouseEvent *event)
{
    // A valid FPressedColor means a press is waiting to be undone. It is made invalid again
    // afterwards, so a release without a press changes no colour.
    if (FAnimated && FStyle == ksPreview && FPressedColor.isValid()) {
        SetBkColor(FPressedColor);
        FPressedColor = QColor();
        repaint();
    }
    QWidget::mouseReleaseEvent(event);
}

void TKeyboardBtn::mouseDoubleClickEvent(QMouseEvent *event)
{
    // QWidget's handler calls mousePressEvent, so the second press of a double click is animated
    // like the first.
    QWidget::mouseDoubleClickEvent(event);
}
