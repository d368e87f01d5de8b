#pragma once
#include <QColor>
#include <QImage>
#include <QMenu>
#include <QRect>
#include <QWidget>

class QAction;

// The corner menu of TZImage: it opens with its bottom-right corner at the given point.
class TZMenu : public QMenu {
public:
    explicit TZMenu(QWidget *parent = nullptr) : QMenu(parent) {}
    void PopupAt(const QPoint &bottomRight);
};

// A picture the user pans by dragging, zooms into a rectangle drawn with the right button, zooms
// by fixed steps from the corner menu and sees whole again by a double click. Strips along the
// right and bottom edge show where the visible part lies. Every paint is drawn off screen and
// copied in one step, so panning does not flicker.
class TZImage : public QWidget {
public:
    enum TMouseMode { mNone, mDrag, mZoom };
    static constexpr int ZoomSteps[] = {100, 75, 50, 25, 10, 5};

    explicit TZImage(QWidget *parent = nullptr);
    ~TZImage() override;

    // Shows a copy of the picture; one smaller than the image area is centred on Color.
    void SetBitmap(const QImage &picture);
    const QImage &Bitmap() const { return FBitmap; }

    // The share of the bitmap's width that is visible, in percent.
    double Zoom() const;
    void SetZoom(double percent);
    void ZoomIn();
    void ZoomOut();
    void ActualPixels();
    // Moves the visible part to (left, top) in bitmap pixels, kept inside the bitmap.
    void PanTo(int left, int top);

    bool ShowBorder() const { return FShowBorder; }
    void SetShowBorder(bool value);
    bool KeepAspect() const { return FProportional; }
    void SetKeepAspect(bool value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int value);
    bool ForceRepaint() const { return FForceRepaint; }
    void SetForceRepaint(bool value) { FForceRepaint = value; }
    bool DblClkEnable() const { return FDblClkEnable; }
    void SetDblClkEnable(bool value) { FDblClkEnable = value; }
    QColor Color() const { return FColor; }
    void SetColor(const QColor &color);
    int ImageWidth() const { return width() - FBorderWidth; }
    int ImageHeight() const { return height() - FBorderWidth; }
    void SetImageWidth(int value) { resize(value + FBorderWidth, height()); }
    void SetImageHeight(int value) { resize(width(), value + FBorderWidth); }

    // The part of the bitmap shown, in bitmap pixels (an empty side stands for the whole side).
    QRect PicRect() const { return FPicRect; }
    // Where the picture is drawn, in control pixels.
    QRect ShowRect() const;
    TMouseMode MouseMode() const { return FMouse; }
    TZMenu *Menu() const { return FMenu; }
    // The picture as last painted, control-sized.
    QImage Render();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void Redraw();
    void FitAspect();
    void DrawZoomRect(QPainter &painter) const;

    QImage FBitmap;
    QRect FPicRect;   // left, top, width, height in bitmap pixels
    bool FShowBorder = true;
    int FBorderWidth = 7;
    bool FForceRepaint = true;
    bool FProportional = true;
    bool FDblClkEnable = false;
    QColor FColor;
    TMouseMode FMouse = mNone;
    int startx = 0, starty = 0, oldx = 0, oldy = 0;
    TZMenu *FMenu;
};
