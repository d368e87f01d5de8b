#pragma once
#include "till-config/FloorPlanStream.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>
#include <functional>

// A picture the user moves with the mouse: the press selects it and, with the left button, starts
// a move that follows the mouse until the release. The press that belongs to a double click is
// swallowed.
class TDragImage : public QWidget {
public:
    explicit TDragImage(QWidget *owner);

    bool Selected() const { return FSelected; }
    void SetSelected(bool value);
    bool CanDrag() const { return FCanDrag; }
    void SetCanDrag(bool value) { FCanDrag = value; }
    bool Dragging() const { return FDragMode; }
    // A locked picture stays where it is whatever CanDrag says (a user who may not change plans).
    void SetLocked(bool value) { FLocked = value; }
    // The shown picture; the control takes its size.
    const QImage &Picture() const { return FPicture; }
    void SetPicture(const QImage &picture);

    std::function<void(TDragImage *)> OnDragStart;
    std::function<void(TDragImage *, int left, int top)> OnDrag;
    std::function<void(TDragImage *, int left, int top)> OnDragEnd;
    std::function<void(TDragImage *)> OnDblClick;
    std::function<void(TDragImage *, QMouseEvent *)> OnMouseDown;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

    QImage FPicture;

private:
    bool FSelected = false;
    bool FDragMode = false;
    bool FCanDrag = false;
    bool FLocked = false;
    bool FAfterDblClick = false;
    QPoint FDragOffset;
};

// The six group colours and the flag a table of a group carries.
extern const QRgb GroupColors[6];
QImage GroupFlag();
inline constexpr int StickerW = 20;
inline constexpr int StickerH = 16;

// One table on a floor plan: its picture with its label (name, else number), and the stickers of
// an open table (busy with its visitors), of a reservation and of a group. Decorations grow the
// control to the left and upward, so the table picture stays where it is on the plan.
class TPosTable : public TDragImage {
public:
    explicit TPosTable(QWidget *owner);

    // Back to the values a new table starts with.
    void Reset();
    // The table as the floor-plan stream holds it, and the other way.
    void LoadFrom(const TFloorPlanTable &stored);
    TFloorPlanTable Stored() const;

    QString Number() const { return FNumber; }
    void SetNumber(const QString &value);
    QString TableName() const { return FTableName; }
    void SetTableName(const QString &value);
    int Group() const { return FGroup; }
    void SetGroup(int value);
    const QImage &Image() const { return FImage; }
    void SetImage(const QImage &value);
    const QFont &TableFont() const { return FFont; }
    void SetTableFont(const QFont &value);
    int Seats() const { return FSeats; }
    void SetSeats(int value) { FSeats = value; }

    bool Busy() const { return FBusy; }
    void SetBusyState(bool value);
    int Visitors() const { return FVisitors; }
    void SetVisitors(int value);
    QString Reservation() const { return FReserved; }
    void SetReserved(const QString &value);
    int StickerX() const { return FStickerX; }
    void SetStickerX(int value);
    int StickerY() const { return FStickerY; }
    void SetStickerY(int value);
    void SetStickerColor(QRgb value);
    void SetStickerBorder(QRgb value);
    void SetReservationColor(QRgb value);
    void SetReservationBorder(QRgb value);

    // The label: the name when there is one, else the number.
    QString Label() const { return FTableName.isEmpty() ? FNumber : FTableName; }
    // Builds the shown picture now.
    void RemakeImage();
    // Builds it when a change waits for the next paint.
    void UpdateImage();
    QImage MakeGroupBmp() const;
    // The composed picture, its transparent colour still in it.
    const QImage &Composed() const { return FComposed; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // A change that shows at the next paint, and one that shows at once.
    void Changed();
    void ChangedNow();
    // Stores a value that shows at once, when it is new.
    template <class T>
    void SetNow(T &field, const T &value);

    QString FReserved;
    QString FNumber;
    int FGroup = 0;
    int FVisitors = 0;
    QImage FImage;
    QFont FFont;
    bool FBusy = false;
    QRgb FStickerColor = 0x00FFFF;       // aqua (0xRRGGBB here)
    QRgb FStickerBorder = 0x000000;
    bool NeedToRemake = false;
    QRgb FReservationColor = 0xFFFFFF;
    QRgb FReservationBorder = 0x000000;
    QString FTableName;
    int FStickerY = 0;
    int FStickerX = 0;
    int FSeats = 4;
    int FXOffset = 0;
    int FYOffset = 0;
    // The stream's font entries and pictures, kept as read so that an unchanged table is written
    // back as it was.
    TFloorPlanTable FStored;
    QImage FComposed;               // the shown picture with its transparent colour, as stored
    bool FPictureCurrent = false;   // FStored.PictureBmp still shows the table
};
