/*
 * Draws a movable part of a bitmap scaled into a widget and turns mouse input into changes of that
 * part. FPicRect, in bitmap pixels, is the shared state: zooming, panning and dragging replace or
 * move it and then ask for a repaint, and Render maps it onto ShowRect. Render also writes to it,
 * filling in empty sides and fitting it to the control's shape, so the next mouse move or Zoom
 * call works on what was last painted. A press picks the mouse mode, moves act on that mode, and
 * the release or a double click ends it.
 */
#include "clients/ZImage.h"

#include "foundation/LanguageManager.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace ZImageDetail {

// The nearest integer, a half going to the even neighbour (the default rounding mode).
int RoundEven(double value) { return int(std::nearbyint(value)); }

} // namespace ZImageDetail

using namespace ZImageDetail;

void TZMenu::PopupAt(const QPoint &bottomRight)
{
    // The menu is placed before it is shown, so its size comes from sizeHint and not from its
    // present geometry.
    const QSize size = sizeHint();
    popup(bottomRight - QPoint(size.width(), size.height()));
}

// The menu is a child of the widget, which deletes it. The background colour is read from the
// palette once, here, and stays until SetColor replaces it.
TZImage::TZImage(QWidget *parent) : QWidget(parent), FColor(palette().color(QPalette::Window)), FMenu(new TZMenu(this))
{
    // Render fills the whole control on each paint, so Qt need not erase it first; a paint that
    // left pixels out would show old content there.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, 100);
    FMenu->addAction(Translate(QStringLiteral("ActualPixels")), this, [this] { ActualPixels(); });
    FMenu->addAction(Translate(QStringLiteral("Fit on View")), this, [this] { SetZoom(100); });
    FMenu->addSeparator();
    FMenu->addAction(Translate(QStringLiteral("Zoom In")), this, [this] { ZoomIn(); });
    FMenu->addAction(Translate(QStringLiteral("Zoom Out")), this, [this] { ZoomOut(); });
}

TZImage::~TZImage() = default;

void TZImage::SetBitmap(const QImage &picture)
{
    // A widget narrower than its border would give a zero or negative area; the minimum of 1 keeps
    // the sizes usable below.
    const int areaWidth = std::max(ImageWidth(), 1), areaHeight = std::max(ImageHeight(), 1);
    if (picture.isNull() || (picture.width() >= areaWidth && picture.height() >= areaHeight))
        FBitmap = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_RGB32);
    else {
        // Padded to the image area on the control's colour; a side already longer than the area
        // keeps its length, so no part of the picture is cut off.
        FBitmap = QImage(std::max(areaWidth, picture.width()), std::max(areaHeight, picture.height()), QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so the margin must be filled before the picture
        // goes over it. A picture of 60 by 40 in an area of 93 by 93 starts at (16, 26).
        FBitmap.fill(FColor);
        QPainter painter(&FBitmap);
        painter.drawImage((FBitmap.width() - picture.width()) / 2, (FBitmap.height() - picture.height()) / 2, picture);
    }
    // An earlier zoom and position are dropped, since they were measured in the old bitmap's
    // pixels. A null picture leaves an empty rectangle.
    FPicRect = QRect(0, 0, FBitmap.width(), FBitmap.height());
    update();
}

double TZImage::Zoom() const
{
    if (FBitmap.width() <= 0)
        return 0;
    // Until Render has filled in an empty width, it counts as the whole bitmap, giving 100 and not
    // 0.
    const int shown = FPicRect.width() > 0 ? FPicRect.width() : FBitmap.width();
    return shown * 100.0 / FBitmap.width();
}

void TZImage::SetZoom(double percent)
{
    // The percentage is the visible share, so smaller values magnify: 25 on a bitmap of 800 by 600
    // shows a part of 200 by 150.
    percent = std::min(percent, 100.0);
    // Zooming holds the top left corner, not the centre; PanTo shifts it only when the new part
    // would pass an edge.
    const QPoint corner = FPicRect.topLeft();
    FPicRect = QRect(0, 0, RoundEven(percent / 100 * FBitmap.width()), RoundEven(percent / 100 * FBitmap.height()));
    PanTo(corner.x(), corner.y());
}

void TZImage::ZoomIn()
{
    const double zoom = Zoom();
    // The steps fall, so the first one below the present share is the next closer view: 60 goes to
    // 50. At 5 or less nothing changes.
    for (const int step : ZoomSteps)
        if (step < zoom) {
            SetZoom(step);
            return;
        }
}

void TZImage::ZoomOut()
{
    const double zoom = Zoom();
    // Walking the steps backwards meets the smallest larger share first: 60 goes to 75, and 100
    // stays.
    for (auto step = std::rbegin(ZoomSteps); step != std::rend(ZoomSteps); ++step)
        if (*step > zoom) {
            SetZoom(*step);
            return;
        }
}

void TZImage::ActualPixels()
{
    const QPoint corner = FPicRect.topLeft();
    // The part gets the size of the image area, so with the border shown one bitmap pixel falls on
    // one control pixel.
    FPicRect = QRect(0, 0, ImageWidth(), ImageHeight());
    PanTo(corner.x(), corner.y());
}

void TZImage::PanTo(int left, int top)
{
    // Zero is applied first and the far edge afterwards, so the edge wins: a part 200 wide on a
    // bitmap 400 wide, asked to go to 300, ends at 200.
    left = std::max(left, 0);
    top = std::max(top, 0);
    // A part wider (higher) than the bitmap ends at its edge and starts left of (above) it.
    if (left + FPicRect.width() > FBitmap.width())
        left = FBitmap.width() - FPicRect.width();
    if (top + FPicRect.height() > FBitmap.height())
        top = FBitmap.height() - FPicRect.height();
    FPicRect.moveTo(left, top);
    Redraw();
}

void TZImage::SetShowBorder(bool value)
{
    FShowBorder = value;
    update();
}

void TZImage::SetKeepAspect(bool value)
{
    FProportional = value;
    update();
}

void TZImage::SetBorderWidth(int value)
{
    FBorderWidth = std::max(value, 0);
    update();
}

void TZImage::SetColor(const QColor &color)
{
    FColor = color;
    update();
}

QRect TZImage::ShowRect() const
{
    // A hidden border gives its space to the picture here, whereas ImageWidth and ImageHeight
    // subtract FBorderWidth in both cases.
    const int border = FShowBorder ? FBorderWidth : 0;
    return QRect(0, 0, std::max(width() - border, 0), std::max(height() - border, 0));
}

void TZImage::Redraw()
{
    // repaint draws before it returns, so the picture keeps up with each mouse move; update queues
    // the paint and lets Qt merge several into one.
    if (FForceRepaint)
        repaint();
    else
        update();
}

// Crops the part to the shape of ShowRect instead of leaving bars, shrinking only the side that is
// too long and keeping the centre. For a square ShowRect a part of 200 by 100 at left 0 becomes
// 100 by 100 at left 50.
void TZImage::FitAspect()
{
    const QRect show = ShowRect();
    if (show.width() <= 0 || show.height() <= 0 || FPicRect.width() <= 0 || FPicRect.height() <= 0)
        return;
    const double screenAspect = double(show.height()) / show.width();
    const double pictureAspect = double(FPicRect.height()) / FPicRect.width();
    if (screenAspect > pictureAspect) {
        const int newWidth = RoundEven(FPicRect.height() / screenAspect);
        FPicRect = QRect(FPicRect.left() + (FPicRect.width() - newWidth) / 2, FPicRect.top(), newWidth, FPicRect.height());
    } else if (screenAspect < pictureAspect) {
        const int newHeight = RoundEven(screenAspect * FPicRect.width());
        FPicRect = QRect(FPicRect.left(), FPicRect.top() + (FPicRect.height() - newHeight) / 2, FPicRect.width(), newHeight);
    }
}

QImage TZImage::Render()
{
    QImage off(size(), QImage::Format_RGB32);
    off.fill(FColor);
    const QRect show = ShowRect();
    // Empty sides are filled in before FitAspect, which does nothing while a side is empty.
    if (FPicRect.width() <= 0)
        FPicRect.setWidth(FBitmap.width());
    if (FPicRect.height() <= 0)
        FPicRect.setHeight(FBitmap.height());
    if (FProportional)
        FitAspect();
    QPainter painter(&off);
    if (!FBitmap.isNull() && !FPicRect.isEmpty()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(show, FBitmap, FPicRect);
    }
    if (FShowBorder && FBorderWidth > 0) {
        const int b = FBorderWidth, w = width(), h = height();
        painter.fillRect(QRect(w - b, 0, b, h - b), Qt::white);
        painter.fillRect(QRect(0, h - b, w - b, b), Qt::white);
        painter.setPen(Qt::black);
        painter.setBrush(QColor(192, 192, 192));
        painter.drawRect(QRect(w - b - 1, h - b - 1, b, b));   // the menu button
        if (!FBitmap.isNull()) {
            // The factors turn bitmap pixels into strip pixels. With a strip 100 long and a bitmap
            // 400 wide, a part from 100 to 300 gives 25 to 75, and the bar runs from 27 to 73
            // after the margin of 2 at each end.
            const double kx = double(w - b) / FBitmap.width(), ky = double(h - b) / FBitmap.height();
            const int left = RoundEven(FPicRect.left() * kx) + 2, right = RoundEven((FPicRect.left() + FPicRect.width()) * kx) - 2;
            const int top = RoundEven(FPicRect.top() * ky) + 2, bottom = RoundEven((FPicRect.top() + FPicRect.height()) * ky) - 2;
            if (right > left)
                painter.drawRect(QRect(left, h - b + 2, right - left - 1, b - 5));
            if (bottom > top)
                painter.drawRect(QRect(w - b + 2, top, b - 5, bottom - top - 1));
        }
    }
    // The rectangle goes on last because it inverts the pixels already drawn beneath it.
    if (FMouse == mZoom)
        DrawZoomRect(painter);
    return off;
}

void TZImage::DrawZoomRect(QPainter &painter) const
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    // XOR with white inverts the colour below, so the dots show on dark and light pictures alike.
    // Nothing has to erase the previous rectangle, as each Render starts from a fresh image.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.drawRect(std::min(startx, oldx), std::min(starty, oldy), std::abs(oldx - startx), std::abs(oldy - starty));
}

void TZImage::paintEvent(QPaintEvent *)
{
    const QImage off = Render();
    QPainter painter(this);
    painter.drawImage(0, 0, off);
}

void TZImage::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const QRect show = ShowRect();
    if (show.contains(at)) {
        startx = oldx = at.x();
        starty = oldy = at.y();
        // The right button draws a zoom rectangle; the other buttons drag.
        if (event->button() == Qt::RightButton) {
            FMouse = mZoom;
            if (isVisible())
                grabMouse();
        } else {
            FMouse = mDrag;
            setCursor(Qt::PointingHandCursor);
        }
        return;
    }
    // Only the corner where both strips meet opens the menu, whichever button is used; a press on
    // a strip itself does nothing.
    if (at.x() >= show.width() && at.y() >= show.height() && at.x() < width() && at.y() < height())
        FMenu->PopupAt(mapToGlobal(QPoint(show.width(), show.height())));
}

void TZImage::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (FMouse == mZoom) {
        oldx = at.x();
        oldy = at.y();
        Redraw();
    } else if (FMouse == mDrag) {
        const QRect show = ShowRect();
        if (show.width() > 0 && show.height() > 0) {
            int left = FPicRect.left(), top = FPicRect.top();
            // The mouse distance is scaled to bitmap pixels: with 200 bitmap pixels shown on 100
            // control pixels, a move of 10 shifts the part by 20.
            const int dx = RoundEven(double(at.x() - oldx) * FPicRect.width() / show.width());
            const int dy = RoundEven(double(at.y() - oldy) * FPicRect.height() / show.height());
            // Dragging right shows what lies left of the part, and stops at the bitmap's edges.
            if (dx > 0)
                left = left < dx ? 0 : left - dx;
            else if (dx < 0)
                left = left + FPicRect.width() - dx < FBitmap.width() ? left - dx : FBitmap.width() - FPicRect.width();
            if (dy > 0)
                top = top < dy ? 0 : top - dy;
            else if (dy < 0)
                top = top + FPicRect.height() - dy < FBitmap.height() ? top - dy : FBitmap.height() - FPicRect.height();
            FPicRect.moveTo(left, top);
        }
        oldx = at.x();
        oldy = at.y();
        Redraw();
    }
}

void TZImage::mouseReleaseEvent(QMouseEvent *event)
{
    // A release can come without a mode, after a press on the strips or once a double click has
    // reset it.
    if (FMouse == mNone)
        return;
    const QRect show = ShowRect();
    // The rectangle may be released outside the picture, so its end is brought back to the edge.
    const int x = std::clamp(int(event->position().x()), 0, show.width());
    const int y = std::clamp(int(event->position().y()), 0, show.height());
    if (FMouse == mZoom) {
        FMouse = mNone;
        if (mouseGrabber() == this)
            releaseMouse();
        const int areaLeft = std::min(startx, x), areaTop = std::min(starty, y);
        const int areaWidth = std::abs(x - startx), areaHeight = std::abs(y - starty);
        // A rectangle narrower than 5 pixels counts as a click and leaves the part as it is; the
        // height is not tested.
        if (areaWidth >= 5) {
            // The factors are control pixels per bitmap pixel. With 400 bitmap pixels shown on
            // 100, the factor is 0.25, so a rectangle from 20 to 70 becomes a part 200 wide,
            // starting 80 right of the old left edge.
            const double kx = FPicRect.width() != 0 ? double(show.width()) / FPicRect.width() : 100000;
            const double ky = FPicRect.height() != 0 ? double(show.height()) / FPicRect.height() : 100000;
            const int left = RoundEven(areaLeft / kx + FPicRect.left());
            const int top = RoundEven(areaTop / ky + FPicRect.top());
            FPicRect = QRect(left, top, RoundEven(areaWidth / kx), RoundEven(areaHeight / ky));
        }
    } else {
        FMouse = mNone;
        unsetCursor();
    }
    Redraw();
}

void TZImage::mouseDoubleClickEvent(QMouseEvent *)
{
    // The mode is cleared here, so the release that follows the double click returns at once.
    FMouse = mNone;
    unsetCursor();
    FPicRect = QRect(0, 0, FBitmap.width(), FBitmap.height());
    update();
}
