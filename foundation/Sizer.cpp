#include "foundation/Sizer.h"

#include "foundation/TouchBtnEx.h"

#include <QMouseEvent>
#include <QPainter>

TSizer::TSizer(QWidget *grid, TTouchBtnEx *control) : QWidget(grid), FControl(control)
{
    setMouseTracking(true);
}

std::array<QRect, 8> TSizer::CalcRect() const
{
    const int w = width(), h = height();
    auto square = [](int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); };
    return {square(0, 0, 5, 5),
            square(w / 2 - 3, 0, w / 2 + 2, 5),
            square(w - 5, 0, w, 5),
            square(w - 5, h / 2 - 3, w, h / 2 + 2),
            square(w - 5, h - 5, w, h),
            square(w / 2 - 3, h - 5, w / 2 + 2, h),
            square(0, h - 5, 5, h),
            square(0, h / 2 - 3, 5, h / 2 + 2)};
}

Qt::CursorShape TSizer::HandleCursor(int handle)
{
    static const Qt::CursorShape cr_shape[] = {Qt::ArrowCursor,    Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                               Qt::SizeBDiagCursor, Qt::SizeHorCursor,  Qt::SizeFDiagCursor,
                                               Qt::SizeVerCursor,   Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                               Qt::SizeAllCursor};
    return handle >= 0 && handle <= 9 ? cr_shape[handle] : Qt::ArrowCursor;
}

int TSizer::HitTest(QPoint pos) const
{
    if (FMoveEnable) {
        const QRect centre = rect().adjusted(width() / 3, height() / 3, -(width() / 3), -(height() / 3));
        if (centre.contains(pos))
            return 9;
    }
    const std::array<QRect, 8> handles = CalcRect();
    for (int i = 0; i < 8; ++i)
        if (handles[std::size_t(i)].contains(pos))
            return i + 1;
    return 0;
}

void TSizer::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    if (FDragSize && FControl) {
        canvas.translate(2, 2);
        FControl->PaintTo(canvas, width() - 4, height() - 4);
        return;
    }
    for (const QRect &handle : CalcRect())
        canvas.fillRect(handle, Qt::black);
}

void TSizer::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int handle = HitTest(pos);
    if (event->button() == Qt::LeftButton && handle != 0) {
        FDragSize = true;
        FDragPoint = handle;
        update();
        if (OnBeginDrag)
            OnBeginDrag(this, handle);
        return;
    }
    if (OnPassClick)
        OnPassClick(mapToParent(pos), event->button(), event->modifiers());
}

void TSizer::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (!FDragSize) {
        setCursor(HandleCursor(HitTest(pos)));
        return;
    }
    if (OnDragMove)
        OnDragMove(mapToParent(pos));
}

void TSizer::mouseReleaseEvent(QMouseEvent *)
{
    if (!FDragSize)
        return;
    FDragSize = false;
    if (OnDragEnd)
        OnDragEnd();
}
