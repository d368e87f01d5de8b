/*
 * Lays touch keys out in a grid of rows and columns, paints them through a kept image and passes
 * their events on; the design grid adds selecting, resizing and moving keys. A key's ID fixes its
 * cell, and a key that spans several cells hides the keys beneath it instead of deleting them.
 * Changing the dimensions goes through CreateButtons, then RealignButtons. In the design grid a
 * Shift click puts a sizer frame over the key; dragging changes just that frame, and EndDrag turns
 * its final place into cells and applies them to the keys.
 */
#include "foundation/TouchKbdEx.h"

#include "foundation/Sizer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

TTouchKbdEx::TTouchKbdEx(QWidget *parent) : QWidget(parent), FKeyStyle(this)
{
    // The grid paints every pixel itself from its kept surface.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(185, 185);
    // Keys must exist before they can be placed. Hooks called from here are the base class's own,
    // as a derived part is not built yet.
    CreateButtons();
    RealignButtons();
}

TTouchKbdEx::~TTouchKbdEx() = default;

void TTouchKbdEx::SetColCount(int value)
{
    if (value > 0 && value != FCols)
        SetDimension(FRows, value);
}

void TTouchKbdEx::SetRowCount(int value)
{
    if (value > 0 && value != FRows)
        SetDimension(value, FCols);
}

// Both numbers are stored before the keys are touched, since creation and layout read them. IDs
// stay while the column count changes, so a key can land in another cell: ID 7 is column 2 of row
// 1 with 5 columns, but column 1 of row 1 with 6.
void TTouchKbdEx::SetDimension(int rows, int cols)
{
    if (rows <= 0 || cols <= 0 || (rows == FRows && cols == FCols))
        return;
    FRows = rows;
    FCols = cols;
    CreateButtons();
    RealignButtons();
}

void TTouchKbdEx::SetStretch(bool value)
{
    if (value != FStretch) {
        FStretch = value;
        RealignButtons();
    }
}

void TTouchKbdEx::SetMargin(int value)
{
    if (value != FMargin) {
        FMargin = value;
        RealignButtons();
    }
}

void TTouchKbdEx::SetSpacing(int value)
{
    if (value != FSpacing) {
        FSpacing = value;
        RealignButtons();
    }
}

// The value is also kept for keys that CreateButtons makes later.
void TTouchKbdEx::SetKeyCursor(Qt::CursorShape value)
{
    FKeyCursor = value;
    for (TTouchBtnEx *button : FButtons)
        button->setCursor(value);
}

void TTouchKbdEx::SetAllowButtons(bool value)
{
    FAllowButtons = value;
    for (TTouchBtnEx *button : FButtons)
        button->SetAllowDown(value);
}

void TTouchKbdEx::SetBorderColor(const QColor &value)
{
    FBorderColor = value;
    update();
}

void TTouchKbdEx::SetEdges(TqBorders value)
{
    FEdges = value;
    update();
}

void TTouchKbdEx::SetColor(const QColor &value)
{
    FColor = value;
    update();
}

// Searches by ID because the position in FButtons stops matching it once ExchangeButton has
// swapped two keys.
TTouchBtnEx *TTouchKbdEx::Button(int id) const
{
    for (TTouchBtnEx *button : FButtons)
        if (button->ID == id)
            return button;
    return nullptr;
}

// A cell under a wide key belongs to two keys, the visible one and the hidden one beneath. The
// visible key wins; a hidden one is returned when nothing else covers the cell, and null when no
// key does.
TTouchBtnEx *TTouchKbdEx::GetButtonAt(int x, int y) const
{
    TTouchBtnEx *covered = nullptr;
    for (TTouchBtnEx *button : FButtons) {
        if (!button->KbdRect().contains(x, y))
            continue;
        // isHidden tells whether the key itself was hidden, so the answer is also right while the
        // whole grid is not on screen.
        if (!button->isHidden())
            return button;
        if (!covered)
            covered = button;
    }
    return covered;
}

// Hidden keys count too: a covered key that still has a code makes its cell not empty. A cell
// outside the grid counts as empty.
bool TTouchKbdEx::EmptyPlace(QPoint cell) const
{
    for (TTouchBtnEx *button : FButtons)
        if (button->KbdRect().contains(cell) && button->KeyCode() != atNone)
            return false;
    return true;
}

// Columns count from 1 and rows from 0. With 5 columns, ID 7 gives (2, 1), while ID 10 first gives
// (0, 2) and is corrected to (5, 1).
QPoint TTouchKbdEx::IDToPoint(int id) const
{
    int x = id % FCols, y = id / FCols;
    if (x == 0) {
        x = FCols;
        --y;
    }
    // (0, 0) can stand for "no such cell" because column 0 does not exist. ID 0 ends here, as its
    // row becomes -1.
    if (x < 1 || x > FCols || y < 0 || y >= FRows)
        return QPoint(0, 0);
    return QPoint(x, y);
}

// A span also takes in the gaps between its cells. With keys of 30 x 30, spacing 2 and origin (0,
// 0), cell (3, 1) with span 2 x 1 gives x 64, y 32, width 62, height 30.
QRect TTouchKbdEx::CellBounds(QPoint cell, QSize span) const
{
    const int c = cell.x() - 1, r = cell.y();
    return QRect(FOrigin.x() + c * (FBtnWidth + FSpacing), FOrigin.y() + r * (FBtnHeight + FSpacing),
                 FBtnWidth * span.width() + (span.width() - 1) * FSpacing,
                 FBtnHeight * span.height() + (span.height() - 1) * FSpacing);
}

// Refuses null and keys of another grid, and raises spans below 1 to 1. It does not check whether
// the new span covers keys in use.
void TTouchKbdEx::SetButtonScale(TTouchBtnEx *button, int scaleX, int scaleY)
{
    if (!button || button->Keyboard() != this)
        return;
    scaleX = std::max(1, scaleX);
    scaleY = std::max(1, scaleY);
    if (scaleX != button->ScaleX() || scaleY != button->ScaleY())
        UpdateButtonSize(button, scaleX, scaleY);
}

void TTouchKbdEx::UpdateButtonSize(TTouchBtnEx *button, int scaleX, int scaleY)
{
    const QPoint cell = button->KbdRect().topLeft();
    UpdateButtonSize(button, QRect(cell, QSize(std::max(1, scaleX), std::max(1, scaleY))));
}

// Expects the key to stand at the top-left of `cells` already, because it resizes the key but does
// not move it; EndDrag calls ExchangeButton first for that reason.
void TTouchKbdEx::UpdateButtonSize(TTouchBtnEx *button, const QRect &cells)
{
    const int left = cells.left(), top = cells.top();
    // The old span is visited too: keys it covered and the new one does not come back.
    const int right = std::max(cells.right(), left + button->ScaleX() - 1);
    const int bottom = std::max(cells.bottom(), top + button->ScaleY() - 1);
    for (int y = std::max(top, 0); y <= std::min(bottom, FRows - 1); ++y)
        for (int x = std::max(left, 1); x <= std::min(right, FCols); ++x) {
            TTouchBtnEx *other = Button(PointToID(QPoint(x, y)));
            if (!other || other == button)
                continue;
            // Hides what the new span covers and shows the rest of the old one. A key at (2, 0)
            // shrinking from 2 cells to 1 still visits (3, 0), which is outside `cells` and so
            // comes back.
            other->setHidden(cells.contains(x, y));
        }
    // The stored span may change only after the loop above, which reads the old one.
    button->SetScaleX(cells.width());
    button->SetScaleY(cells.height());
    const QRect bounds = CellBounds(QPoint(left, top), QSize(button->ScaleX(), button->ScaleY()));
    button->resize(bounds.size());
    update();
}

// Works out the cell size and origin from the widget's size, then places each key by its ID,
// hidden ones included, so that they are in position when shown again. Does nothing while
// CreateButtons is at work, since the set of keys is incomplete then.
void TTouchKbdEx::RealignButtons()
{
    if (FCreating)
        return;
    const int freeWidth = width() - 2 * FMargin - (FCols - 1) * FSpacing;
    const int freeHeight = height() - 2 * FMargin - (FRows - 1) * FSpacing;
    if (FStretch) {
        // Pixels that do not divide evenly are split between both sides: 183 free pixels over 5
        // columns give keys 36 wide, and of the 3 left over 1 goes to the left edge.
        FBtnWidth = std::max(0, freeWidth / FCols);
        FBtnHeight = std::max(0, freeHeight / FRows);
        FOrigin = QPoint((freeWidth % FCols) / 2 + FMargin, (freeHeight % FRows) / 2 + FMargin);
    } else {
        // Without stretch the keys are square and the tighter direction decides. 200 x 90 free
        // pixels for 5 x 3 keys allow 40 and 30, so keys are 30 and the block moves 25 pixels
        // right to be centred.
        FBtnWidth = FBtnHeight = std::max(0, std::min(freeWidth / FCols, freeHeight / FRows));
        FOrigin = QPoint(FMargin + (freeWidth - FBtnWidth * FCols) / 2, FMargin + (freeHeight - FBtnHeight * FRows) / 2);
    }
    for (TTouchBtnEx *button : FButtons) {
        const QPoint cell(button->ID % FCols == 0 ? FCols : button->ID % FCols, (button->ID - 1) / FCols);
        button->setGeometry(CellBounds(cell, QSize(button->ScaleX(), button->ScaleY())));
    }
    update();
}

// Adds or removes keys until their number fits the dimensions. Keys that remain keep their
// settings, and an equal number, as when 2 x 3 becomes 3 x 2, changes nothing here.
void TTouchKbdEx::CreateButtons()
{
    const int wanted = FCols * FRows;
    if (wanted == ButtonCount())
        return;
    FCreating = true;
    while (ButtonCount() > wanted) {
        // The key with the highest ID goes first, wherever it stands in the list, so the remaining
        // IDs still run from 1 without gaps and the next new key can take count + 1.
        const auto highest = std::max_element(FButtons.begin(), FButtons.end(),
                                              [](const TTouchBtnEx *a, const TTouchBtnEx *b) { return a->ID < b->ID; });
        TTouchBtnEx *button = *highest;
        // The hook runs while the key is still alive and listed, so a derived grid can drop its
        // pointers to it.
        BeforeButtonDestroy(int(highest - FButtons.begin()) + 1, button);
        FButtons.erase(highest);
        delete button;
    }
    const bool selfPaint = KeysPaintThemselves();
    while (ButtonCount() < wanted) {
        auto *button = new TTouchBtnEx(this);
        button->ID = ButtonCount() + 1;
        button->UseStyle(&FKeyStyle);
        button->SetSelfPaint(selfPaint);
        button->setCursor(FKeyCursor);
        button->SetAllowDown(FAllowButtons);
        // The grid's handler is looked up when the event comes, so it may be set or changed after
        // the keys were made.
        button->OnClick = [this](TTouchBtnEx *key) {
            if (OnKeyClick)
                OnKeyClick(this, key);
        };
        button->OnDblClick = [this](TTouchBtnEx *key) {
            if (OnKeyDblClick)
                OnKeyDblClick(this, key);
        };
        button->OnMouseDown = [this](TTouchBtnEx *key, Qt::MouseButton mouse, Qt::KeyboardModifiers shift, QPoint pos) {
            OnDownKey(key, mouse, shift, pos);
        };
        button->OnMouseUp = [this](TTouchBtnEx *key, Qt::MouseButton mouse, Qt::KeyboardModifiers shift, QPoint pos) {
            OnUpKey(key, mouse, shift, pos);
        };
        button->OnHold = [this](TTouchBtnEx *key) {
            if (OnKeyHold)
                OnKeyHold(this, key);
        };
        // Without a handler the drag is refused.
        button->OnDragOver = [this](TTouchBtnEx *key, QObject *source) {
            return OnDragOverKey && OnDragOverKey(key, source);
        };
        button->OnDragDrop = [this](TTouchBtnEx *key, QObject *source) {
            if (OnDragDropKey)
                OnDragDropKey(key, source);
        };
        button->setAcceptDrops(true);
        FButtons.push_back(button);
        AfterButtonCreate(ButtonCount(), button);
        // Qt leaves a child made after its parent was shown hidden until it is shown explicitly.
        button->show();
    }
    FCreating = false;
}

void TTouchKbdEx::AfterButtonCreate(int, TTouchBtnEx *) {}

void TTouchKbdEx::BeforeButtonDestroy(int, TTouchBtnEx *) {}

void TTouchKbdEx::OnDownKey(TTouchBtnEx *button, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)
{
    if (OnKeyDown)
        OnKeyDown(this, button);
}

void TTouchKbdEx::OnUpKey(TTouchBtnEx *button, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)
{
    if (OnKeyUp)
        OnKeyUp(this, button);
}

// Paints background, edges and then keys, so a key lying on the edge covers the line. Keys that
// paint themselves are left out, as are all keys when the cells have no size.
void TTouchKbdEx::PaintKeyboard(QPainter &canvas, const QRect &area)
{
    canvas.fillRect(area, FColor);
    if (FBorderColor.isValid() && FEdges != 0) {
        canvas.setPen(QPen(FBorderColor, 0));
        const int w = width() - 1, h = height() - 1;
        if (FEdges & bLeft)
            canvas.drawLine(0, 0, 0, h);
        if (FEdges & bTop)
            canvas.drawLine(0, 0, w, 0);
        if (FEdges & bRight)
            canvas.drawLine(w, 0, w, h);
        if (FEdges & bBottom)
            canvas.drawLine(0, h, w, h);
    }
    if (KeysPaintThemselves() || FBtnWidth <= 0 || FBtnHeight <= 0)
        return;
    for (TTouchBtnEx *button : FButtons) {
        // The widget geometry doubles as the place on the surface, because keys are direct
        // children of the grid.
        const QRect bounds = button->geometry();
        if (!button->isHidden() && bounds.intersects(area))
            button->PaintToKeyboard(canvas, bounds);
    }
}

void TTouchKbdEx::paintEvent(QPaintEvent *event)
{
    // A new surface has undefined pixels. After a resize RealignButtons asks for a full update,
    // which fills them.
    if (FMemCanvas.size() != size())
        FMemCanvas = QImage(size(), QImage::Format_RGB32);
    if (FMemCanvas.isNull())
        return;
    const QRect area = event->rect();
    {
        // The block ends this painter before the surface is read for the screen.
        QPainter canvas(&FMemCanvas);
        canvas.setClipRect(area);
        PaintKeyboard(canvas, area);
    }
    QPainter screen(this);
    screen.drawImage(area, FMemCanvas, area);
}

void TTouchKbdEx::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    RealignButtons();
}

// ---------------------------------------------------------------------------------------------
// Design mode

TDesignTouchKbd::TDesignTouchKbd(QWidget *parent) : TTouchKbdEx(parent)
{
    // The keys were made by the base before this class's hooks existed.
    for (TTouchBtnEx *button : Buttons()) {
        button->SetSelfPaint(true);
        AfterButtonCreate(button->ID, button);
    }
    SetKeyCursor(Qt::ArrowCursor);
    SetSelectedByIndex(1);
}

TDesignTouchKbd::~TDesignTouchKbd()
{
    FSelectedButton = nullptr;
}

void TDesignTouchKbd::AfterButtonCreate(int, TTouchBtnEx *button)
{
    button->SetSelfPaint(true);
}

void TDesignTouchKbd::BeforeButtonDestroy(int, TTouchBtnEx *button)
{
    // Clears both references to the key before it is deleted; otherwise the next selection or drag
    // would use a dead pointer.
    if (button == FSelectedButton)
        FSelectedButton = nullptr;
    if (FSizer && FSizer->Control() == button)
        FreeSizer();
}

// Selecting the current key again does nothing and fires no event. An ID without a key clears the
// selection, and OnSelection then receives null.
void TDesignTouchKbd::SetSelectedByIndex(int id)
{
    if (FSelectedButton && FSelectedButton->ID == id)
        return;
    if (FSelectedButton)
        FSelectedButton->SetSelected(false);
    FSelectedButton = Button(id);
    if (OnSelection)
        OnSelection(this, FSelectedButton);
    // In read-only mode the key is still remembered and reported, but not marked.
    if (FSelectedButton && !FReadOnly)
        FSelectedButton->SetSelected(true);
}

void TDesignTouchKbd::SetReadOnly(bool value)
{
    if (value == FReadOnly)
        return;
    FReadOnly = value;
    if (FSelectedButton)
        FSelectedButton->SetSelected(false);
    // Taking the frame away also abandons a drag in progress, so nothing of it is applied.
    if (value)
        FreeSizer();
}

void TDesignTouchKbd::FreeSizer()
{
    if (!FSizer)
        return;
    TSizer *sizer = FSizer;
    // Cleared at once, so later calls see no frame even though the object lives on until the event
    // loop deletes it.
    FSizer = nullptr;
    sizer->hide();
    sizer->deleteLater();   // may be called from the sizer's own mouse handler
    FDragMode = false;
}

// Any press on a key first removes the frame and moves the selection, so ResizeButton below works
// on the key just pressed. The base handler comes last and reports the press as in a plain grid.
void TDesignTouchKbd::OnDownKey(TTouchBtnEx *button, Qt::MouseButton mouseButton, Qt::KeyboardModifiers shift, QPoint pos)
{
    FreeSizer();
    SetSelectedByIndex(button->ID);
    if (OnMouseDownKey)
        OnMouseDownKey(button, mouseButton, shift, pos);
    // Other modifier bits, such as the keypad one, are masked out, and Shift must be the sole key
    // held: Ctrl+Shift does not start resizing.
    const Qt::KeyboardModifiers keys = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!FReadOnly && keys == Qt::ShiftModifier && mouseButton == Qt::LeftButton)
        ResizeButton();
    TTouchKbdEx::OnDownKey(button, mouseButton, shift, pos);
}

// Puts the sizer frame over the selected key, unless OnBeforeResize clears `allowed`. The
// selection mark is taken off meanwhile and EndDrag sets it again.
void TDesignTouchKbd::ResizeButton()
{
    if (!FSelectedButton || FReadOnly || !CellsUsable())
        return;
    bool allowed = true;
    if (OnBeforeResize)
        OnBeforeResize(FSelectedButton, allowed);
    if (!allowed)
        return;
    FreeSizer();
    FSelectedButton->SetSelected(false);
    FSizer = new TSizer(this, FSelectedButton);
    // A key spanning several cells can be resized but not moved.
    FSizer->SetMoveEnable(FSelectedButton->ScaleX() == 1 && FSelectedButton->ScaleY() == 1);
    // The frame stands 2 pixels out on each side. The + 4 in the sizing methods and the inset in
    // EndDrag both rest on this.
    FSizer->setGeometry(FSelectedButton->geometry().adjusted(-2, -2, 2, 2));
    FSizer->OnBeginDrag = [this](TSizer *, int handle) { BeginDrag(handle); };
    FSizer->OnDragMove = [this](QPoint pointer) { DragTo(pointer); };
    FSizer->OnDragEnd = [this] { EndDrag(); };
    FSizer->OnPassClick = [this](QPoint pointer, Qt::MouseButton mouse, Qt::KeyboardModifiers shift) {
        // The frame lies over the key and takes its clicks, so the key beneath is looked up and
        // pressed in its place. A point in a gap or margin has a coordinate of -1 and is ignored.
        const QPoint cell = GetGridPoint(pointer);
        if (TTouchBtnEx *key = cell.x() > 0 && cell.y() >= 0 ? GetButtonAt(cell.x(), cell.y()) : nullptr)
            OnDownKey(key, mouse, shift, key->mapFrom(this, pointer));
    };
    FSizer->show();
    FSizer->raise();
}

void TDesignTouchKbd::BeginDrag(int handle)
{
    if (!FSizer)
        return;
    FDragMode = true;
    FDragPoint = handle;
    setCursor(FSizer->cursor());
}

// Handles 1 to 8 run clockwise from the top-left corner and 9 moves the key. Each step reshapes
// just the frame; the keys stay as they are until EndDrag.
void TDesignTouchKbd::DragTo(QPoint pointer)
{
    if (!FDragMode || !FSizer)
        return;
    switch (FDragPoint) {
    case 1:
        SizeTop(pointer);
        SizeLeft(pointer);
        break;
    case 2:
        SizeTop(pointer);
        break;
    case 3:
        SizeTop(pointer);
        SizeRight(pointer);
        break;
    case 4:
        SizeRight(pointer);
        break;
    case 5:
        SizeRightBottom(pointer);
        break;
    case 6:
        SizeBottom(pointer);
        break;
    case 7:
        SizeLeft(pointer);
        SizeBottom(pointer);
        break;
    case 8:
        SizeLeft(pointer);
        break;
    case 9:
        MoveButton(pointer);
        break;
    default:
        break;
    }
}

void TDesignTouchKbd::mouseMoveEvent(QMouseEvent *event)
{
    if (FDragMode)
        DragTo(event->position().toPoint());
    TTouchKbdEx::mouseMoveEvent(event);
}

void TDesignTouchKbd::mouseReleaseEvent(QMouseEvent *event)
{
    if (FDragMode)
        EndDrag();
    TTouchKbdEx::mouseReleaseEvent(event);
}

namespace DesignKbdDetail {

// How many whole steps the distance holds, one more when the rest is over half a cell.
int Steps(int distance, int step, int cell)
{
    // `step` must not be zero. With step 32 and cell 30, a distance of 100 leaves a rest of 4 and
    // gives 3, while 115 leaves 19, more than 15, and gives 4.
    int n = distance / step;
    if (distance % step > cell / 2)
        ++n;
    return n;
}

} // namespace DesignKbdDetail

// Keeps the left edge and snaps the width to whole cells. The frame stays as it is when the
// pointer is nearer than one cell or when the new span would cover a key in use.
void TDesignTouchKbd::SizeRight(QPoint pointer)
{
    if (!FSizer || !CellsUsable())
        return;
    const int cell = DefaultButtonWidth(), step = cell + Spacing();
    const int distance = pointer.x() - FSizer->x();
    if (distance < cell + 4)
        return;
    const int n = DesignKbdDetail::Steps(distance, step, cell);
    // This is one spacing wider than the cells themselves: 2 cells of 30 with spacing 2 give 68
    // instead of 66. GetGridRect goes by cell centres, so the same cells are found.
    const int newWidth = n * step + 4;
    // The span in the other direction is read back from the frame by whole division, as 66 / 30 =
    // 2.
    if (newWidth != FSizer->width() && CheckButtonSize(FSizer->Control(), n, FSizer->height() / DefaultButtonHeigth()))
        FSizer->resize(newWidth, FSizer->height());
}

void TDesignTouchKbd::SizeBottom(QPoint pointer)
{
    if (!FSizer || !CellsUsable())
        return;
    const int cell = DefaultButtonHeigth(), step = cell + Spacing();
    const int distance = pointer.y() - FSizer->y();
    if (distance < cell + 4)
        return;
    const int n = DesignKbdDetail::Steps(distance, step, cell);
    const int newHeight = n * step + 4;
    if (newHeight != FSizer->height() && CheckButtonSize(FSizer->Control(), FSizer->width() / DefaultButtonWidth(), n))
        FSizer->resize(FSizer->width(), newHeight);
}

// Checks both directions as one rectangle, because each may fit alone while the corner cell
// between them is taken. A direction in which the pointer is too near keeps its present size.
void TDesignTouchKbd::SizeRightBottom(QPoint pointer)
{
    if (!FSizer || !CellsUsable())
        return;
    const int cellW = DefaultButtonWidth(), cellH = DefaultButtonHeigth();
    const int stepX = cellW + Spacing(), stepY = cellH + Spacing();
    const int dx = pointer.x() - FSizer->x(), dy = pointer.y() - FSizer->y();
    int newWidth = FSizer->width(), newHeight = FSizer->height();
    int spanX = newWidth / cellW, spanY = newHeight / cellH;
    if (dx >= cellW + 4) {
        spanX = DesignKbdDetail::Steps(dx, stepX, cellW);
        newWidth = spanX * stepX + 4;
    }
    if (dy >= cellH + 4) {
        spanY = DesignKbdDetail::Steps(dy, stepY, cellH);
        newHeight = spanY * stepY + 4;
    }
    if ((newWidth != FSizer->width() || newHeight != FSizer->height())
        && CheckButtonSize(FSizer->Control(), spanX, spanY))
        FSizer->resize(newWidth, newHeight);
}

// Keeps the right edge and moves the left one to the column under the pointer. Both the position
// and the width of the frame change, so the right edge is worked out from the old geometry first.
void TDesignTouchKbd::SizeLeft(QPoint pointer)
{
    if (!FSizer || !CellsUsable())
        return;
    const int cell = DefaultButtonWidth(), step = cell + Spacing();
    // Moves of less than half a cell from the present edge are ignored.
    if (std::abs(pointer.x() - FSizer->x()) < cell / 2)
        return;
    TTouchBtnEx *button = FSizer->Control();
    const QRect keyCells = button->KbdRect();
    int column = 0;
    // Counts the columns that start at or before the pointer, which is the column's number: with
    // origin 0 and step 32, x = 40 passes 0 and 32 and gives column 2.
    for (int c = 0; c < ColCount(); ++c)
        if (Origin().x() + c * step <= pointer.x())
            ++column;
    column = std::clamp(column, 1, ColCount());
    const int right = keyCells.left() + button->ScaleX() - 1;
    // Below 1 when the pointer is to the right of the key's last column; the frame then stays.
    const int columns = right - column + 1;
    if (columns < 1)
        return;
    // For a key in column 4 pulled to column 2 this gives 3 x 30 + 2 x 2 + 4 = 98.
    const int newWidth = cell * columns + (columns - 1) * Spacing() + 4;
    const QRect cells(QPoint(column, keyCells.top()), QPoint(right, keyCells.top() + button->ScaleY() - 1));
    if (newWidth > cell && newWidth != FSizer->width() && CheckButtonSize(button, cells)) {
        const int rightEdge = FSizer->x() + FSizer->width();
        FSizer->setGeometry(rightEdge - newWidth, FSizer->y(), newWidth, FSizer->height());
    }
}

// The counterpart of SizeLeft for rows: the bottom edge stays and the top one follows the pointer.
void TDesignTouchKbd::SizeTop(QPoint pointer)
{
    if (!FSizer || !CellsUsable())
        return;
    const int cell = DefaultButtonHeigth(), step = cell + Spacing();
    if (std::abs(pointer.y() - FSizer->y()) < cell / 2)
        return;
    TTouchBtnEx *button = FSizer->Control();
    const QRect keyCells = button->KbdRect();
    int rows = 0;
    for (int r = 0; r < RowCount(); ++r)
        if (Origin().y() + r * step <= pointer.y())
            ++rows;
    // Rows count from 0, so the number of rows passed is one too high. The clamp keeps a pointer
    // above the grid in row 0.
    const int row = std::clamp(rows - 1, 0, RowCount() - 1);
    const int bottom = keyCells.top() + button->ScaleY() - 1;
    const int count = bottom - row + 1;
    if (count < 1)
        return;
    const int newHeight = cell * count + (count - 1) * Spacing() + 4;
    const QRect cells(QPoint(keyCells.left(), row), QPoint(keyCells.left() + button->ScaleX() - 1, bottom));
    if (newHeight > cell && newHeight != FSizer->height() && CheckButtonSize(button, cells)) {
        const int bottomEdge = FSizer->y() + FSizer->height();
        FSizer->setGeometry(FSizer->x(), bottomEdge - newHeight, FSizer->width(), newHeight);
    }
}

// Makes the frame jump onto the key under the pointer if that key is a single cell and not
// read-only. The exchange itself waits for EndDrag.
void TDesignTouchKbd::MoveButton(QPoint pointer)
{
    if (!FSizer || !CellsUsable())
        return;
    const QPoint cell = GetGridPoint(pointer);
    if (cell.x() < 1 || cell.y() < 0)
        return;
    TTouchBtnEx *target = GetButtonAt(cell.x(), cell.y());
    if (!target || target->ScaleX() != 1 || target->ScaleY() != 1 || target->ReadOnly())
        return;
    const QRect bounds = target->geometry();
    // A tenth is cut off each side, 3 pixels on a key of 30, so the frame does not jump while the
    // pointer is near a border between keys.
    const int dx = bounds.width() / 10, dy = bounds.height() / 10;
    if (bounds.adjusted(dx, dy, -dx, -dy).contains(pointer))
        FSizer->setGeometry(bounds.adjusted(-2, -2, 2, 2));
}

// Reads the cells from the frame, moves the key to their top-left cell if needed, then sets its
// span. A second call for the same drag does nothing, as FDragMode is already off.
void TDesignTouchKbd::EndDrag()
{
    if (!FDragMode || !FSizer)
        return;
    setCursor(Qt::ArrowCursor);
    TTouchBtnEx *button = FSizer->Control();
    const QRect cells = GetGridRect(FSizer->geometry().adjusted(2, 2, -2, -2));
    // GetGridRect reports -1 when the frame holds no cell centre; the key then stays unchanged.
    if (cells.left() > 0 && cells.top() >= 0 && cells.right() > 0 && cells.bottom() >= 0) {
        const int target = cells.top() * ColCount() + cells.left();
        // The move must come before the resize, which expects the key in its new cell. If the move
        // is refused, the size is not changed either.
        if (target == button->ID || ExchangeButton(button, target)) {
            UpdateButtonSize(button, cells);
            if (OnButtonScale)
                OnButtonScale(this, button);
        }
    }
    button->SetSelected(true);
    FreeSizer();
    FDragMode = false;
    unsetCursor();
}

// A cell belongs to the result when its centre lies within `pixels`, so small differences in the
// frame's size do not matter. Columns are from 1, rows from 0, and a direction without a hit gives
// -1 for both ends.
QRect TDesignTouchKbd::GetGridRect(const QRect &pixels) const
{
    const int stepX = DefaultButtonWidth() + Spacing(), stepY = DefaultButtonHeigth() + Spacing();
    const int top = pixels.top(), bottom = pixels.top() + pixels.height();
    const int left = pixels.left(), right = pixels.left() + pixels.width();
    int firstRow = -1, lastRow = -1;
    for (int r = 0; r < RowCount(); ++r) {
        const int centre = Origin().y() + DefaultButtonHeigth() / 2 + r * stepY;
        if (centre >= top && centre <= bottom) {
            if (firstRow < 0)
                firstRow = r;
            lastRow = r;
        } else if (firstRow >= 0) {
            break;
        }
    }
    int firstCol = -1, lastCol = -1;
    for (int c = 0; c < ColCount(); ++c) {
        const int centre = Origin().x() + DefaultButtonWidth() / 2 + c * stepX;
        if (centre >= left && centre <= right) {
            if (firstCol < 0)
                firstCol = c + 1;
            lastCol = c + 1;
        } else if (firstCol >= 0) {
            break;
        }
    }
    QRect cells;
    cells.setCoords(firstCol, firstRow, lastCol, lastRow);
    return cells;
}

// Unlike GetGridRect this needs the pixel inside a key's area. Each coordinate is found
// separately, so one can be valid while the other is -1.
QPoint TDesignTouchKbd::GetGridPoint(QPoint pixel) const
{
    const int stepX = DefaultButtonWidth() + Spacing(), stepY = DefaultButtonHeigth() + Spacing();
    QPoint cell(-1, -1);
    for (int r = 0; r < RowCount(); ++r) {
        const int top = Origin().y() + r * stepY;
        if (pixel.y() >= top && pixel.y() < top + DefaultButtonHeigth()) {
            cell.setY(r);
            break;
        }
    }
    for (int c = 0; c < ColCount(); ++c) {
        const int left = Origin().x() + c * stepX;
        if (pixel.x() >= left && pixel.x() < left + DefaultButtonWidth()) {
            cell.setX(c + 1);
            break;
        }
    }
    return cell;
}

// Swaps ID and position with the key at `target`, leaving the order in FButtons alone. Returns
// true if the key already has that ID, and false if OnButtonMove refuses or no such key exists.
bool TDesignTouchKbd::ExchangeButton(TTouchBtnEx *button, int target)
{
    bool accepted = true;
    if (OnButtonMove)
        OnButtonMove(this, button, accepted, target);
    if (!accepted)
        return false;
    TTouchBtnEx *other = Button(target);
    if (!other || other == button)
        return other == button;
    // Shows the keys under the old span first, because KbdRect depends on the ID that is about to
    // change. Cells beyond the grid are skipped.
    if (button->ScaleX() > 1 || button->ScaleY() > 1) {
        const QRect covered = button->KbdRect();
        for (int y = covered.top(); y <= covered.bottom(); ++y)
            for (int x = covered.left(); x <= covered.right(); ++x)
                if (TTouchBtnEx *key = x <= ColCount() && y < RowCount() ? Button(PointToID(QPoint(x, y))) : nullptr)
                    if (key != button)
                        key->show();
    }
    const QPoint place = button->pos();
    std::swap(button->ID, other->ID);
    button->move(other->pos());
    other->move(place);
    update();
    return true;
}

// A span below 1 means "as it is now" and is taken from the frame if there is one, else from the
// key.
bool TDesignTouchKbd::CheckButtonSize(TTouchBtnEx *button, int spanX, int spanY) const
{
    if (!button || !CellsUsable())
        return false;
    if (spanX < 1)
        spanX = FSizer ? std::max(1, FSizer->width() / DefaultButtonWidth()) : button->ScaleX();
    if (spanY < 1)
        spanY = FSizer ? std::max(1, FSizer->height() / DefaultButtonHeigth()) : button->ScaleY();
    const QPoint cell = button->KbdRect().topLeft();
    return CheckButtonSize(button, QRect(cell, QSize(spanX, spanY)));
}

// Tells whether the key may take up `cells`: they must lie within the grid and hold nothing but
// its own cells and empty keys.
bool TDesignTouchKbd::CheckButtonSize(TTouchBtnEx *button, const QRect &cells) const
{
    if (!button)
        return false;
    // Corners are inclusive, so QRect::normalized (which counts a width of 0 as valid) will not do.
    QRect ordered;
    // Corners may come in either order, as with a frame pulled past its opposite side.
    ordered.setCoords(std::min(cells.left(), cells.right()), std::min(cells.top(), cells.bottom()),
                      std::max(cells.left(), cells.right()), std::max(cells.top(), cells.bottom()));
    if (ordered.left() < 1 || ordered.right() > ColCount() || ordered.top() < 0 || ordered.bottom() > RowCount() - 1)
        return false;
    const QRect own = button->KbdRect();
    for (int y = ordered.top(); y <= ordered.bottom(); ++y)
        for (int x = ordered.left(); x <= ordered.right(); ++x) {
            if (own.contains(x, y))
                continue;
            // GetButtonAt prefers the visible key, so a cell under another wide key is judged by
            // that key and not by the hidden one below it.
            const TTouchBtnEx *key = GetButtonAt(x, y);
            if (key && key != button && key->KeyType() != ktEmpty)
                return false;
        }
    return true;
}
