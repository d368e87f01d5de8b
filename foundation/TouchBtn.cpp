#include "foundation/TouchBtn.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>

namespace TouchKeyPaint {

void DrawOutline(QPainter &canvas, const QRect &rect, const QColor &color)
{
    const int left = rect.left(), top = rect.top();
    const int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
    const QPoint points[] = {{left + 2, top},      {right - 3, top},    {right - 1, top + 2},
                             {right - 1, bottom - 3}, {right - 3, bottom - 1}, {left + 2, bottom - 1},
                             {left, bottom - 3},   {left, top + 2},     {left + 2, top}};
    canvas.setPen(QPen(color, 0));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPolyline(points, int(std::size(points)));
}

void DrawCornerPixels(QPainter &canvas, const QRect &rect, const QColor &corner, const QColor &inside)
{
    const int left = rect.left(), top = rect.top();
    const int right = rect.left() + rect.width() - 1, bottom = rect.top() + rect.height() - 1;
    const QPoint corners[] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    const QPoint inner[] = {{left + 1, top + 1}, {right - 1, top + 1}, {left + 1, bottom - 1}, {right - 1, bottom - 1}};
    canvas.setPen(QPen(corner, 0));
    canvas.drawPoints(corners, 4);
    canvas.setPen(QPen(inside, 0));
    canvas.drawPoints(inner, 4);
}

void DrawKindMarks(QPainter &canvas, const QRect &rect, TKeyType kind, int triangleLeg, QSize unit,
                   const QColor &color)
{
    const int left = rect.left(), bottom = rect.top() + rect.height();
    if (kind == ktFunction && triangleLeg > 0) {
        const QPoint corner[] = {{left, bottom - triangleLeg}, {left + triangleLeg, bottom}, {left, bottom}};
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(color);
        canvas.drawPolygon(corner, 3);
    } else if (kind == ktSwitch) {
        const int step = unit.width() / 8;
        const int side = step / 2;
        if (side <= 0)
            return;
        const int x = left + unit.width() / 16, y = bottom - unit.height() / 8;
        for (int i = 0; i < 3; ++i)
            canvas.fillRect(QRect(x + i * step, y, side, side), color);
    }
}

QFont CaptionFont(const QFont &font, TKeyType kind, const QString &caption)
{
    QString text = caption;
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    if (kind != ktFixed || text.size() >= 4)
        return font;
    QFont large = font;
    if (font.pointSizeF() > 0)
        large.setPointSizeF(font.pointSizeF() * 3);
    else
        large.setPixelSize(font.pixelSize() * 3);
    return large;
}

void DrawRectText(QPainter &canvas, const QRect &rect, QString text, const QFont &font, const QColor &color)
{
    if (text.isEmpty())
        return;
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.endsWith(u'\n'))
        text.chop(1);
    canvas.save();
    canvas.setClipRect(rect, Qt::IntersectClip);
    canvas.setFont(font);
    canvas.setPen(color);
    canvas.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, text);
    canvas.restore();
}

} // namespace TouchKeyPaint

namespace TouchBtnDetail {
const QColor EmptyFace(229, 229, 229);
const QColor OuterLine(150, 150, 150);
const QColor InnerLine(206, 206, 206);
} // namespace TouchBtnDetail

TTouchBtn::TTouchBtn(QWidget *parent) : QAbstractButton(parent)
{
    resize(40, 40);
    setEnabled(false);
}

void TTouchBtn::SetBkColor(const QColor &value)
{
    if (value == FBkColor)
        return;
    FBkColor = value;
    update();
}

void TTouchBtn::SetType(TKeyType value)
{
    FType = value;
    setEnabled(value != ktEmpty);
    update();
}

void TTouchBtn::SetTitle(const QStringList &lines)
{
    FTitle = lines;
    setText(lines.join(u'\n'));
    update();
}

void TTouchBtn::SetGlyph(const QImage &glyph)
{
    FGlyph = glyph;
    update();
}

void TTouchBtn::SetNumGlyphs(int value)
{
    if (value >= 1 && value <= 4 && value != FNumGlyphs) {
        FNumGlyphs = value;
        update();
    }
}

void TTouchBtn::SetFontColor(const QColor &value)
{
    FFontColor = value;
    update();
}

void TTouchBtn::SetFlat(bool value)
{
    FFlat = value;
    update();
}

TButtonState TTouchBtn::State() const
{
    if (!isEnabled())
        return bsDisabled;
    if (isDown())
        return bsDown;
    return isChecked() ? bsExclusive : bsUp;
}

void TTouchBtn::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    Paint(canvas);
}

void TTouchBtn::enterEvent(QEnterEvent *event)
{
    FMouseInControl = true;
    QAbstractButton::enterEvent(event);
    if (FFlat)
        update();
}

void TTouchBtn::leaveEvent(QEvent *event)
{
    FMouseInControl = false;
    QAbstractButton::leaveEvent(event);
    if (FFlat)
        update();
}

void TTouchBtn::Paint(QPainter &canvas)
{
    using namespace TouchBtnDetail;
    const TButtonState state = State();
    const bool pressed = state == bsDown || state == bsExclusive;
    const QRect client = rect();
    const QPalette &colors = palette();
    if (!FFlat) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = client;
        if (pressed)
            option.state |= QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &canvas, this);
    } else if (pressed) {
        canvas.setRenderHint(QPainter::Antialiasing, true);
        canvas.setPen(QPen(Qt::white, 2));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRoundedRect(QRectF(client).adjusted(1, 1, -1, -1), 4, 4);
        canvas.setRenderHint(QPainter::Antialiasing, false);
    }
    if (state == bsExclusive && !(FFlat && FMouseInControl)) {
        canvas.fillRect(client, colors.color(QPalette::Button));
        canvas.fillRect(client, QBrush(colors.color(QPalette::Light), Qt::Dense4Pattern));
    }

    const QRect face = client.adjusted(2, 2, -2, -2);
    canvas.fillRect(face, FType == ktEmpty ? EmptyFace : FBkColor);
    TouchKeyPaint::DrawOutline(canvas, face, OuterLine);
    const QRect inner = face.adjusted(1, 1, -1, -1);
    canvas.setPen(QPen(InnerLine, 0));
    canvas.drawRect(inner.adjusted(0, 0, -1, -1));
    TouchKeyPaint::DrawCornerPixels(canvas, inner, OuterLine, InnerLine);

    if (!isEnabled() || FType == ktEmpty)
        return;
    if (FType == ktFunction)
        TouchKeyPaint::DrawKindMarks(canvas, face, ktFunction, width() / 4, face.size(), FFontColor);

    const QString caption = text();
    const QFont captionFont = TouchKeyPaint::CaptionFont(font(), FType, caption);
    if (FGlyph.isNull()) {
        TouchKeyPaint::DrawRectText(canvas, face, caption, captionFont, FFontColor);
    } else {
        const QImage glyph = FGlyph.copy(0, 0, FGlyph.width() / FNumGlyphs, FGlyph.height());
        if (glyph.width() > face.width() || glyph.height() >= face.height()) {
            canvas.drawImage(face, glyph);
            TouchKeyPaint::DrawRectText(canvas, face, caption, captionFont, FFontColor);
        } else if (!caption.isEmpty()) {
            const QPoint at(face.left() + (face.width() - glyph.width()) / 2, face.top() + 8);
            canvas.drawImage(at, glyph);
            QFont smaller = font();
            if (smaller.pointSizeF() > 2)
                smaller.setPointSizeF(smaller.pointSizeF() - 2);
            const QRect below(face.left(), at.y() + glyph.height(), face.width(),
                              face.top() + face.height() - at.y() - glyph.height());
            TouchKeyPaint::DrawRectText(canvas, below, caption, smaller, FFontColor);
        } else {
            canvas.drawImage(QPoint(face.left() + (face.width() - glyph.width()) / 2,
                                    face.top() + (face.height() - glyph.height()) / 2),
                             glyph);
        }
    }
    if (FType == ktSwitch)
        TouchKeyPaint::DrawKindMarks(canvas, face, ktSwitch, 0, face.size(), FFontColor);
}
