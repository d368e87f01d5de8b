#pragma once
#include "foundation/Sizer.h"
#include "foundation/TouchBtnEx.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

// The edges of a keyboard that get a line.
enum TqBorder { bLeft = 1, bTop = 2, bRight = 4, bBottom = 8 };
using TqBorders = int;

// A grid of ColCount x RowCount cells, each holding one key; a key may span several cells and
// hides the keys it covers. Cells are addressed by column X from 1 and row Y from 0; the key of
// cell (X, Y) is number Y * ColCount + X.
//
// The geometry is whole pixels: one cell size and one origin for the whole grid. A grid too small
// for a cell gets cells of size 0 and draws no key.
class TTouchKbdEx : public QWidget {
public:
    explicit TTouchKbdEx(QWidget *parent = nullptr);
    ~TTouchKbdEx() override;

    int ColCount() const { return FCols; }
    int RowCount() const { return FRows; }
    // Values below 1 and unchanged values are ignored.
    void SetColCount(int value);
    void SetRowCount(int value);
    void SetDimension(int rows, int cols);
    int ButtonCount() const { return int(FButtons.size()); }
    bool Stretch() const { return FStretch; }
    void SetStretch(bool value);
    int DefaultButtonWidth() const { return FBtnWidth; }
    int DefaultButtonHeigth() const { return FBtnHeight; }
    QPoint Origin() const { return FOrigin; }
    int Margin() const { return FMargin; }
    void SetMargin(int value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int value);
    Qt::CursorShape KeyCursor() const { return FKeyCursor; }
    void SetKeyCursor(Qt::CursorShape value);
    bool AllowButtons() const { return FAllowButtons; }
    void SetAllowButtons(bool value);
    // An invalid colour draws no edges.
    const QColor &BorderColor() const { return FBorderColor; }
    void SetBorderColor(const QColor &value);
    TqBorders Edges() const { return FEdges; }
    void SetEdges(TqBorders value);
    const QColor &Color() const { return FColor; }
    void SetColor(const QColor &value);
    TTouchBtnStyle &KeyStyle() { return FKeyStyle; }
    bool GlassLook() const { return FKeyStyle.GlassLook(); }
    void SetGlassLook(bool value) { FKeyStyle.SetGlassLook(value); }
    // Milliseconds a key must be held for a long press; 0: no long press.
    int KeyHoldTimeout() const { return FKeyHoldTimeout; }
    void SetKeyHoldTimeout(int value) { FKeyHoldTimeout = std::max(0, value); }

    // The key whose number is `id`, or null.
    TTouchBtnEx *Button(int id) const;
    // The key covering the cell (a shown key before a covered one), or null.
    TTouchBtnEx *GetButtonAt(int x, int y) const;
    // False when a key covering the cell has a code.
    bool EmptyPlace(QPoint cell) const;
    // The cell of a number; (0, 0) for a number outside the grid.
    QPoint IDToPoint(int id) const;
    int PointToID(QPoint cell) const { return cell.y() * FCols + cell.x(); }
    // The keys in the order they were made.
    const std::vector<TTouchBtnEx *> &Buttons() const { return FButtons; }

    void SetButtonScale(TTouchBtnEx *button, int scaleX, int scaleY);
    // Gives the key the span of `cells` (corners inclusive): keys under the new span are hidden,
    // keys under the old span and outside the new one shown again.
    void UpdateButtonSize(TTouchBtnEx *button, const QRect &cells);
    void UpdateButtonSize(TTouchBtnEx *button, int scaleX, int scaleY);
    void RealignButtons();
    // The pixel rectangle of a key of `span` cells at `cell`.
    QRect CellBounds(QPoint cell, QSize span = QSize(1, 1)) const;

    std::function<void(TTouchKbdEx *, TTouchBtnEx *)> OnKeyClick;
    std::function<void(TTouchKbdEx *, TTouchBtnEx *)> OnKeyDblClick;
    std::function<void(TTouchKbdEx *, TTouchBtnEx *)> OnKeyDown;
    std::function<void(TTouchKbdEx *, TTouchBtnEx *)> OnKeyUp;
    std::function<void(TTouchKbdEx *, TTouchBtnEx *)> OnKeyHold;
    std::function<bool(TTouchBtnEx *, QObject *source)> OnDragOverKey;
    std::function<void(TTouchBtnEx *, QObject *source)> OnDragDropKey;

    // Draws the background, the edges and the keys of `area` (all keys that meet it).
    void PaintKeyboard(QPainter &canvas, const QRect &area);

protected:
    virtual void AfterButtonCreate(int index, TTouchBtnEx *button);
    virtual void BeforeButtonDestroy(int index, TTouchBtnEx *button);
    virtual void OnDownKey(TTouchBtnEx *button, Qt::MouseButton mouseButton, Qt::KeyboardModifiers shift, QPoint pos);
    virtual void OnUpKey(TTouchBtnEx *button, Qt::MouseButton mouseButton, Qt::KeyboardModifiers shift, QPoint pos);
    // Keys of a design grid paint themselves; a plain grid paints them.
    virtual bool KeysPaintThemselves() const { return false; }
    void CreateButtons();

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int FCols = 8, FRows = 8;
    bool FStretch = false;
    int FBtnWidth = 0, FBtnHeight = 0;
    QPoint FOrigin;
    int FMargin = 2, FSpacing = 0;
    Qt::CursorShape FKeyCursor = Qt::PointingHandCursor;
    bool FAllowButtons = true;
    QColor FBorderColor;
    TqBorders FEdges = 0;
    QColor FColor{229, 229, 229};
    TTouchBtnStyle FKeyStyle;
    QImage FMemCanvas;   // kept between paints
    int FKeyHoldTimeout = 0;
    std::vector<TTouchBtnEx *> FButtons;   // owned through the widget tree, in creation order
    bool FCreating = false;
};

// The grid in design mode: a key is selected with a click; Shift + left click (or ResizeButton)
// shows handles to stretch it over empty keys or to move a one-cell key, swapping it with the key
// at the target cell. A key always ends on whole cells.
class TDesignTouchKbd : public TTouchKbdEx {
public:
    explicit TDesignTouchKbd(QWidget *parent = nullptr);
    ~TDesignTouchKbd() override;

    TTouchBtnEx *Selected() const { return FSelectedButton; }
    void SetSelectedByIndex(int id);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    // Shows the handles around the selected key.
    void ResizeButton();
    TSizer *Sizer() const { return FSizer; }
    bool DragMode() const { return FDragMode; }

    // Cells whose centres lie in `pixels` (first unbroken run; -1 where none); corners inclusive.
    QRect GetGridRect(const QRect &pixels) const;
    // The cell holding the pixel; -1 for a coordinate outside every cell.
    QPoint GetGridPoint(QPoint pixel) const;
    // Swaps the key's number and place with the key numbered `target`; false when refused.
    bool ExchangeButton(TTouchBtnEx *button, int target);
    // Whether the key may span that many cells from its top-left cell (a span below 1 is taken
    // from the handles' present size), or the cell rectangle: inside the grid and only over the
    // key itself or empty keys.
    bool CheckButtonSize(TTouchBtnEx *button, int spanX, int spanY) const;
    bool CheckButtonSize(TTouchBtnEx *button, const QRect &cells) const;

    // The drag of a handle, with the pointer in grid coordinates: what the handles pass on.
    void BeginDrag(int handle);
    void DragTo(QPoint pointer);
    void EndDrag();

    std::function<void(TDesignTouchKbd *, TTouchBtnEx *)> OnSelection;
    std::function<void(TTouchBtnEx *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseDownKey;
    // May set `accepted` to false to keep the key where it is.
    std::function<void(TDesignTouchKbd *, TTouchBtnEx *, bool &accepted, int target)> OnButtonMove;
    std::function<void(TDesignTouchKbd *, TTouchBtnEx *)> OnButtonScale;
    std::function<void(TTouchBtnEx *, bool &allowed)> OnBeforeResize;

    // The sizing steps of the handles; the pointer in grid coordinates.
    void SizeLeft(QPoint pointer);
    void SizeTop(QPoint pointer);
    void SizeRight(QPoint pointer);
    void SizeBottom(QPoint pointer);
    void SizeRightBottom(QPoint pointer);
    void MoveButton(QPoint pointer);

protected:
    void AfterButtonCreate(int index, TTouchBtnEx *button) override;
    void BeforeButtonDestroy(int index, TTouchBtnEx *button) override;
    void OnDownKey(TTouchBtnEx *button, Qt::MouseButton mouseButton, Qt::KeyboardModifiers shift, QPoint pos) override;
    bool KeysPaintThemselves() const override { return true; }
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void FreeSizer();
    bool CellsUsable() const { return DefaultButtonWidth() > 0 && DefaultButtonHeigth() > 0; }

    bool FDragMode = false;
    int FDragPoint = 0;
    QPointer<TSizer> FSizer;
    bool FReadOnly = false;
    TTouchBtnEx *FSelectedButton = nullptr;
};
