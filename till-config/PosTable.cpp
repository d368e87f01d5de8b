/*
 * Draws the tables of a floor plan as pictures that can be dragged, and composes each picture from
 * the table image, its label and its stickers. LoadFrom fills a table from its stream record, and
 * Stored turns it back into one, reusing the stored bytes that still apply. Setters of what the
 * picture shows either mark it stale until the next paint or rebuild it at once. Both ways lead to
 * RemakeImage, which composes on a buffer filled with the transparent colour and passes a
 * keyed-out copy to SetPicture, which sizes the control. The offsets of one remake are the
 * starting point of the next, so they must match the control's position.
 */
#include "till-config/PosTable.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <cmath>

// ---- TDragImage ----

TDragImage::TDragImage(QWidget *owner) : QWidget(owner)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void TDragImage::SetSelected(bool value)
{
    if (value == FSelected)
        return;
    FSelected = value;
    // Fires only on the change to selected; pressing a picture that is already selected does not
    // report a start again.
    if (value && OnDragStart)
        OnDragStart(this);
}

void TDragImage::SetPicture(const QImage &picture)
{
    FPicture = picture;
    // A null picture leaves the control at its last size.
    if (!picture.isNull())
        resize(picture.size());
    update();
}

void TDragImage::paintEvent(QPaintEvent *)
{
    if (FPicture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, FPicture);
}

void TDragImage::mousePressEvent(QMouseEvent *event)
{
    if (FAfterDblClick) {
        FAfterDblClick = false;
        return;
    }
    if (FCanDrag && !FLocked) {
        SetSelected(true);
        if (event->button() == Qt::LeftButton) {
            FDragOffset = event->position().toPoint();
            FDragMode = true;
        }
    }
    if (OnMouseDown)
        OnMouseDown(this, event);
}

void TDragImage::mouseMoveEvent(QMouseEvent *event)
{
    if (!FDragMode)
        return;
    const QPoint at = event->position().toPoint();
    // Mouse positions are relative to the control, so the distance from the grab point is the step
    // to move. Grabbed at (5, 5) with the mouse now at (8, 4), a control at (100, 50) goes to
    // (103, 49), which puts the grab point back under the mouse.
    move(x() + at.x() - FDragOffset.x(), y() + at.y() - FDragOffset.y());
    if (OnDrag)
        OnDrag(this, x(), y());
}

void TDragImage::mouseReleaseEvent(QMouseEvent *)
{
    const bool moving = FDragMode;
    // Cleared before the callback, so Dragging() is already false inside OnDragEnd. A press and
    // release without any movement also reports an end.
    FDragMode = false;
    if (moving && OnDragEnd)
        OnDragEnd(this, x(), y());
}

void TDragImage::mouseDoubleClickEvent(QMouseEvent *)
{
    FAfterDblClick = true;
    // Ends the move here, so the release that follows a double click reports no OnDragEnd.
    FDragMode = false;
    if (OnDblClick)
        OnDblClick(this);
}

// ---- group flag and stickers ----

const QRgb GroupColors[6] = {0xFFFF00, 0xFF0000, 0x0000FF, 0x00FF00, 0xFF00FF, 0x00FFFF};

QImage GroupFlag()
{
    // 17 x 22 on white: a black pole and a pennant in pure blue, the part that takes the colour.
    static const QImage flag = [] {
        QImage image(17, 22, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int y = 0; y < 22; ++y)
            image.setPixel(1, y, qRgb(0, 0, 0));
        for (int y = 1; y < 12; ++y) {
            // The pennant is widest in row 6, where it reaches x = 15, and loses two pixels per
            // row away from it: rows 1 and 11 reach only x = 5.
            const int reach = 15 - std::abs(y - 6) * 2;
            for (int x = 2; x <= reach; ++x)
                image.setPixel(x, y, qRgb(0, 0, 255));
        }
        return image;
    }();
    return flag;
}

namespace PosTableDetail {

void DrawSticker(QPainter &painter, const QRect &r, QRgb fill, QRgb border)
{
    // Right and bottom are left + width and top + height, one more than QRect::right() and
    // bottom() give. The outline is drawn on those edges, so a surface needs one pixel beyond the
    // rectangle.
    const int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
    const QPolygon octagon({QPoint(left, top + 2), QPoint(left + 2, top), QPoint(right - 2, top), QPoint(right, top + 2),
                            QPoint(right, bottom - 2), QPoint(right - 2, bottom), QPoint(left + 2, bottom),
                            QPoint(left, bottom - 2)});
    painter.setPen(QColor::fromRgb(border));
    painter.setBrush(QColor::fromRgb(fill));
    painter.drawPolygon(octagon);
}

// (left, top, right, bottom) as the drawing surface gives rectangles.
QRect Rect(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

QColor FontColor(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString) {
        // A number holds red in its lowest byte and blue in its third: 0x0000FF is red, 0xFF0000
        // blue.
        const quint32 bgr = value.toUInt();
        return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
    }
    const QString name = value.toString();
    if (name == QLatin1String("clRed"))
        return Qt::red;
    if (name == QLatin1String("clWhite"))
        return Qt::white;
    if (name == QLatin1String("clNavy"))
        return QColor(0, 0, 128);
    return Qt::black;   // clWindowText, clBlack and the rest
}

// The picture as shown: its transparent colour (the bottom-left pixel) left out.
QImage KeyedOut(const QImage &image)
{
    if (image.isNull())
        return image;
    // The top byte is masked off here and in the loop, so alpha plays no part in the match. Every
    // pixel of this colour goes, also those inside the picture.
    const QRgb transparent = image.pixel(0, image.height() - 1) & 0xFFFFFF;
    QImage shown = image.convertToFormat(QImage::Format_ARGB32);
    for (int py = 0; py < shown.height(); ++py) {
        auto *line = reinterpret_cast<QRgb *>(shown.scanLine(py));
        for (int px = 0; px < shown.width(); ++px)
            if ((line[px] & 0xFFFFFF) == transparent)
                line[px] = 0;
    }
    return shown;
}

} // namespace PosTableDetail

using namespace PosTableDetail;

// ---- TPosTable ----

TPosTable::TPosTable(QWidget *owner) : TDragImage(owner)
{
    Reset();
}

void TPosTable::Reset()
{
    FReserved.clear();
    FNumber.clear();
    FGroup = 0;
    FVisitors = 0;
    FImage = QImage();
    FBusy = false;
    FStickerColor = 0x00FFFF;
    FStickerBorder = 0;
    FReservationColor = 0xFFFFFF;
    FReservationBorder = 0;
    FTableName.clear();
    FStickerX = FStickerY = 0;
    FSeats = 4;
    FXOffset = FYOffset = 0;
    FStored = TFloorPlanTable();
    FFont = QFont(FStored.FontName);
    // FontHeight holds the pixel size negated, as SetTableFont writes it.
    FFont.setPixelSize(-FStored.FontHeight);
    FPicture = QImage();
    FComposed = QImage();
    FPictureCurrent = false;
    NeedToRemake = false;
    SetCanDrag(false);
}

void TPosTable::LoadFrom(const TFloorPlanTable &stored)
{
    Reset();
    FStored = stored;
    FNumber = stored.Number;
    FTableName = stored.TableName;
    FStickerX = stored.StickerX;
    FStickerY = stored.StickerY;
    FSeats = stored.Seats;
    SetCanDrag(stored.CanDrag);
    // The font as stored: a name this machine lacks is shown in a fallback, and written back as it is.
    FFont = QFont(stored.FontName);
    // Either sign of the height is accepted, and 0 becomes 1 because QFont takes only pixel sizes
    // above zero.
    FFont.setPixelSize(std::max(1, std::abs(stored.FontHeight)));
    FFont.setBold(stored.FontStyle.contains(QLatin1String("fsBold")));
    FFont.setItalic(stored.FontStyle.contains(QLatin1String("fsItalic")));
    FFont.setUnderline(stored.FontStyle.contains(QLatin1String("fsUnderline")));
    FFont.setStrikeOut(stored.FontStyle.contains(QLatin1String("fsStrikeOut")));
    FImage = FloorPlanStream::DecodeBmp(stored.ImageBmp);
    FComposed = FloorPlanStream::DecodeBmp(stored.PictureBmp);
    FPicture = KeyedOut(FComposed);
    FPictureCurrent = !stored.PictureBmp.isEmpty();
    setGeometry(stored.Left, stored.Top, std::max(stored.Width, 0), std::max(stored.Height, 0));
    // Without a table image there is nothing to compose from, so the picture decoded from the
    // stream stays on show.
    NeedToRemake = !FImage.isNull();
}

TFloorPlanTable TPosTable::Stored() const
{
    // Starts from the record as read, so fields this class does not edit pass through unchanged.
    TFloorPlanTable table = FStored;
    table.Left = x();
    table.Top = y();
    table.Width = width();
    table.Height = height();
    table.CanDrag = CanDrag();
    table.Number = FNumber;
    table.TableName = FTableName;
    table.StickerX = FStickerX;
    table.StickerY = FStickerY;
    table.Seats = FSeats;
    if (!FPictureCurrent)
        table.PictureBmp = FloorPlanStream::EncodeBmp(FComposed);
    // Compares pixels rather than bytes: an image that still decodes to the same picture keeps its
    // original encoding.
    if (table.ImageBmp.isEmpty() || FloorPlanStream::DecodeBmp(table.ImageBmp) != FImage)
        table.ImageBmp = FloorPlanStream::EncodeBmp(FImage);
    return table;
}

void TPosTable::Changed()
{
    FPictureCurrent = false;
    // Several changes before the next paint cost a single remake.
    NeedToRemake = true;
    update();
}

void TPosTable::ChangedNow()
{
    FPictureCurrent = false;
    RemakeImage();
}

void TPosTable::SetNumber(const QString &value)
{
    FNumber = value;
    Changed();
}

void TPosTable::SetTableName(const QString &value)
{
    FTableName = value;
    Changed();
}

void TPosTable::SetGroup(int value)
{
    if (value != FGroup) {
        FGroup = value;
        Changed();
    }
}

void TPosTable::SetImage(const QImage &value)
{
    FImage = value;
    // Drops the bytes of the old image, so Stored has to encode the new one.
    FStored.ImageBmp.clear();
    Changed();
}

void TPosTable::SetTableFont(const QFont &value)
{
    FFont = value;
    FStored.FontName = value.family();
    // A font given in points reports a pixel size of -1 and leaves the stored height alone; 12
    // pixels are stored as -12.
    if (value.pixelSize() > 0)
        FStored.FontHeight = -value.pixelSize();
    Changed();
}

template <class T>
void TPosTable::SetNow(T &field, const T &value)
{
    if (value != field) {
        field = value;
        ChangedNow();
    }
}

void TPosTable::SetBusyState(bool value)
{
    SetNow(FBusy, value);
}

void TPosTable::SetVisitors(int value)
{
    if (value == FVisitors)
        return;
    FVisitors = value;
    // Visitors open the table, but a count of 0 does not close it. The flag is set before the
    // remake so that one rebuild shows both.
    if (value > 0)
        FBusy = true;
    ChangedNow();
}

void TPosTable::SetReserved(const QString &value)
{
    SetNow(FReserved, value);
}

void TPosTable::SetStickerX(int value)
{
    SetNow(FStickerX, value);
}

void TPosTable::SetStickerY(int value)
{
    SetNow(FStickerY, value);
}

void TPosTable::SetStickerColor(QRgb value)
{
    SetNow(FStickerColor, value);
}

void TPosTable::SetStickerBorder(QRgb value)
{
    SetNow(FStickerBorder, value);
}

void TPosTable::SetReservationColor(QRgb value)
{
    SetNow(FReservationColor, value);
}

void TPosTable::SetReservationBorder(QRgb value)
{
    SetNow(FReservationBorder, value);
}

QImage TPosTable::MakeGroupBmp() const
{
    QImage flag = GroupFlag().convertToFormat(QImage::Format_RGB32);
    // Wraps any group number into 0 to 5, negative ones too: 7 gives 1, and -1 gives 5.
    const QRgb colour = GroupColors[((FGroup % 6) + 6) % 6];
    for (int y = 0; y < flag.height(); ++y)
        for (int x = 0; x < flag.width(); ++x)
            if ((flag.pixel(x, y) & 0xFFFFFF) == 0x0000FF)
                flag.setPixel(x, y, colour | 0xFF000000);
    return flag;
}

void TPosTable::UpdateImage()
{
    if (!NeedToRemake)
        return;
    // Drawn anew from the table's own values; what the stream held is kept until a change.
    const bool current = FPictureCurrent;
    RemakeImage();
    FPictureCurrent = current;
}

void TPosTable::paintEvent(QPaintEvent *event)
{
    // Composing may resize the control and ask for another paint. That paint finds NeedToRemake
    // cleared, so the two do not chase each other.
    UpdateImage();
    TDragImage::paintEvent(event);
}

void TPosTable::RemakeImage()
{
    NeedToRemake = false;
    const int w = FImage.width(), h = FImage.height();
    if (FImage.isNull())
        return;
    // The table picture's transparent colour is its bottom-left pixel.
    const QRgb transparent = FImage.pixel(0, h - 1);
    QImage base = FImage.convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&base);
        painter.setFont(FFont);
        painter.setPen(FontColor(FStored.FontColor));
        painter.drawText(QRect(0, 0, w, h), Qt::AlignCenter | Qt::TextSingleLine, Label());
    }
    const QFont stickerFont;   // the default font of a fresh surface, not the table's
    const QFontMetrics metrics(stickerFont);
    int bufferW = w, bufferH = h, x = 0, y = 0;
    QRect reservation, busy;
    if (!FReserved.isEmpty()) {
        // The sticker is a fifth wider than its text, starts 10 pixels inside the table's right
        // edge and stands 8 pixels above its top. With w = 60 and a text of 30, cx is 36: the
        // sticker runs from 50 to 85 and the buffer is 86 wide.
        const int cx = int(std::lround(metrics.horizontalAdvance(FReserved) * 1.2));
        reservation = Rect(w - 10, 0, w + cx - 11, 14);
        bufferW = w + cx - 10;
        bufferH = h + 8;
        y = 8;
    }
    if (FBusy) {
        // A sticker position of 0 means the default place near the bottom-right corner, separately
        // for each axis.
        const int left = FStickerX != 0 ? FStickerX : w - 10;
        const int top = FStickerY != 0 ? FStickerY : h - 8;
        busy = Rect(left, top, left + StickerW - 1, top + StickerH - 2);
        const QRect all = QRect(0, 0, bufferW, bufferH).united(busy);
        // The extra pixel holds the sticker's right and bottom outline. With only this sticker on
        // a 60 x 40 table, it spans 50 to 69 and 32 to 46, and the buffer becomes 70 x 47.
        bufferW = all.width() + 1;
        bufferH = all.height() + 1;
    }
    int flagTop = 0;
    // Half the flag, 8 x 11 pixels, hangs over the table's top-left corner. A reservation has
    // already pushed the table down by 8, so only 3 more rows are added and its sticker moves
    // along by (8, 3).
    if (FGroup != 0) {
        const QSize f = GroupFlag().size();
        if (!FReserved.isEmpty() && y < f.height() / 2) {
            y = f.height() / 2;
            bufferH += y - 8;
            reservation.translate(f.width() / 2, y - 8);
        } else if (!FReserved.isEmpty()) {
            flagTop = y - f.height() / 2;
        } else {
            y = f.height() / 2;
            bufferH += y;
        }
        x = f.width() / 2;
        bufferW += x;
    }
    // A very narrow table with a short reservation text could give a width below 1, which would
    // make a null image.
    QImage buffer(std::max(bufferW, 1), std::max(bufferH, 1), QImage::Format_RGB32);
    buffer.fill(transparent);
    QPainter painter(&buffer);
    painter.drawImage(x, y, base);
    painter.setFont(stickerFont);
    if (FBusy) {
        // Until here the sticker was placed relative to the table; now it follows the table's
        // final offset.
        busy.translate(x, y);
        DrawSticker(painter, busy, FStickerColor, FStickerBorder);
        if (FVisitors > 0) {
            painter.setPen(Qt::black);
            painter.drawText(busy.adjusted(0, 1, 0, -1), Qt::AlignCenter | Qt::TextSingleLine, QString::number(FVisitors));
        }
    }
    if (!FReserved.isEmpty()) {
        DrawSticker(painter, reservation, FReservationColor, FReservationBorder);
        painter.setPen(Qt::black);
        painter.drawText(reservation.adjusted(0, 1, 0, 0), Qt::AlignCenter | Qt::TextSingleLine, FReserved);
    }
    if (FGroup != 0) {
        QImage flag = MakeGroupBmp().convertToFormat(QImage::Format_ARGB32);
        for (int fy = 0; fy < flag.height(); ++fy)
            for (int fx = 0; fx < flag.width(); ++fx)
                if ((flag.pixel(fx, fy) & 0xFFFFFF) == 0xFFFFFF)
                    flag.setPixel(fx, fy, 0);
        painter.drawImage(0, flagTop, flag);
    }
    painter.end();
    if (x != FXOffset || y != FYOffset) {
        // Cancels the change of offset so the table itself stays put. When a flag raises the
        // offset from 0 to 8, a control at 100 moves to 92 and the table is still drawn at 100;
        // removing the flag moves it back.
        move(this->x() + FXOffset - x, this->y() + FYOffset - y);
        FXOffset = x;
        FYOffset = y;
    }
    FComposed = buffer;
    SetPicture(KeyedOut(buffer));
}
