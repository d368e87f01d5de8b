#pragma once
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>

class TTouchBtnEx;

// The frame of eight handles around a key being resized, with a move area in its centre when the
// key may be moved. Handles are numbered clockwise from the top-left corner (1 to 8); the move
// area is 9. A press on a handle starts a drag that the keyboard carries out.
class TSizer : public QWidget {
public:
    TSizer(QWidget *grid, TTouchBtnEx *control);

    TTouchBtnEx *Control() const { return FControl; }
    bool MoveEnable() const { return FMoveEnable; }
    void SetMoveEnable(bool value) { FMoveEnable = value; }
    bool Dragging() const { return FDragSize; }
    // The handle at `pos` (sizer coordinates), 0 for none.
    int HitTest(QPoint pos) const;
    // The handle squares in the sizer's client area, handle 1 first.
    std::array<QRect, 8> CalcRect() const;
    static Qt::CursorShape HandleCursor(int handle);

    std::function<void(TSizer *, int handle)> OnBeginDrag;
    // The pointer while dragging, in the grid's coordinates; and the release.
    std::function<void(QPoint)> OnDragMove;
    std::function<void()> OnDragEnd;
    // A press away from the handles, in the grid's coordinates: it belongs to the key beneath.
    std::function<void(QPoint, Qt::MouseButton, Qt::KeyboardModifiers)> OnPassClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<TTouchBtnEx> FControl;
    bool FDragSize = false;
    int FDragPoint = 0;
    bool FMoveEnable = true;
};
