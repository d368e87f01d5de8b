#pragma once
#include "foundation/BtnGlyph.h"
#include "foundation/TouchBtnStyle.h"
#include "foundation/TouchKeyTypes.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class TTouchKbdEx;

// One action of a key: its code (a TActionType; unknown codes are kept as they are), value and
// parameter.
class TTouchAction {
public:
    int ActionType() const { return FActionType; }
    void SetActionType(int value) { FActionType = value; }
    const QString &Param() const { return FParam; }
    void SetParam(const QString &value) { FParam = value; }
    int Value() const { return FValue; }
    void SetValue(int value) { FValue = value; }

private:
    int FActionType = atNone;
    QString FParam;
    int FValue = 0;
};

// One touch key: a kind, a code with its value and parameter (its first action), colours from a
// style, a caption and a picture, and a span of ScaleX x ScaleY cells when it sits in a grid.
// Detects press, click, double click and a long press (hold).
//
// In a plain grid the keys do not paint themselves: the grid draws them all in one pass
// (PaintToKeyboard); a key outside a grid or in a design grid paints itself.
class TTouchBtnEx : public QWidget {
public:
    explicit TTouchBtnEx(QWidget *parent = nullptr);
    ~TTouchBtnEx() override;

    // The key's number in its grid: its top-left cell, row by row from 1.
    int ID = 0;
    // Free slot for the owner's data; not owned.
    void *AnObject = nullptr;

    const QImage &Glyph() const { return FGlyph.Glyph(); }
    void SetGlyph(const QImage &glyph) { FGlyph.SetGlyph(glyph); }
    int NumGlyphs() const { return FGlyph.NumGlyphs(); }
    void SetNumGlyphs(int value) { FGlyph.SetNumGlyphs(value); }
    bool GlyphTransparent() const { return FGlyph.Transparent(); }
    void SetGlyphTransparent(bool value) { FGlyph.SetTransparent(value); }
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int value);
    int Margin() const { return FMargin; }
    // -1 centres; values below -1 are refused.
    void SetMargin(int value);

    // The face colour; an empty key shows the style's face colour.
    QColor GetBkColor() const;
    void SetBkColor(const QColor &value);
    const QColor &FontColor() const { return FFontColor; }
    void SetFontColor(const QColor &value);
    TKeyType KeyType() const { return FKeyType; }
    // Turning a key empty gives it the style's face colour, drops caption and picture and hides both.
    void SetKeyType(TKeyType value);
    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &value);
    bool ShowCaption() const { return FShowCaption; }
    // Changes nothing on an empty key.
    void SetShowCaption(bool value);
    bool ShowGlyph() const { return FShowGlyph; }
    void SetShowGlyph(bool value);
    bool Selected() const { return FSelected; }
    void SetSelected(bool value);
    bool AllowDown() const { return FAllowDown; }
    void SetAllowDown(bool value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);

    // The action at `index`; asking for action 0 of a key without actions makes it. Null beyond.
    TTouchAction *Action(int index);
    int ActionCount() const { return int(FActions.size()); }
    // The first action's fields. Setting the code sets the kind first (see KeyTypeOfActionCode).
    int KeyCode() const;
    void SetKeyCode(int code);
    int KeyValue() const;
    void SetKeyValue(int value);
    QString KeyParam() const;
    void SetKeyParam(const QString &value);

    int ScaleX() const { return FScaleX; }
    int ScaleY() const { return FScaleY; }
    // Values below 1 are stored as 1. A grid key changes its span through its grid.
    void SetScaleX(int value) { FScaleX = std::max(1, value); }
    void SetScaleY(int value) { FScaleY = std::max(1, value); }
    // The cells the key covers (corners inclusive, x from 1) when it sits in a grid; else empty.
    QRect KbdRect() const;
    TTouchKbdEx *Keyboard() const;

    TTouchBtnStyle &Style() const { return *FStyle; }
    // Keys of a grid share the grid's style; null returns to the key's own.
    void UseStyle(TTouchBtnStyle *shared);
    bool SelfPaint() const { return FSelfPaint; }
    void SetSelfPaint(bool value);
    TButtonState State() const { return FState; }

    // Draws the key into `rect` of `canvas`.
    void PaintToKeyboard(QPainter &canvas, const QRect &rect);
    // Draws the key at (0, 0) in `width` x `height`.
    void PaintTo(QPainter &canvas, int width, int height);
    void UpdateSize(int left, int top, int height, int width) { setGeometry(left, top, width, height); }
    // Repaints the key where it shows: itself, or its place in the grid.
    void Invalidate();

    std::function<void(TTouchBtnEx *)> OnClick;
    std::function<void(TTouchBtnEx *)> OnDblClick;
    std::function<void(TTouchBtnEx *)> OnHold;
    std::function<void(TTouchBtnEx *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseDown;
    std::function<void(TTouchBtnEx *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseUp;
    // A drag from another control over the key: accept or not; and its drop.
    std::function<bool(TTouchBtnEx *, QObject *source)> OnDragOver;
    std::function<void(TTouchBtnEx *, QObject *source)> OnDragDrop;

    // Fires the pending long press now; what the program-wide hold timer calls when it runs out.
    void HoldTimerFired();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool PointerInside(QPoint pos) const;
    void SetState(TButtonState state);
    void UpdateMnemonic();
    QColor ParentColor() const;
    int HoldTimeout() const;

    TButtonGlyph FGlyph;
    bool FDragging = false;
    TButtonLayout FLayout = blGlyphTop;
    int FSpacing = 4;
    int FMargin = -1;
    QColor FBkColor;
    QColor FFontColor = Qt::black;
    TKeyType FKeyType = ktEmpty;
    QString FCaption;
    bool FShowCaption = true;
    bool FShowGlyph = true;
    bool FSelected = false;
    std::vector<std::unique_ptr<TTouchAction>> FActions;
    int FScaleY = 1, FScaleX = 1;
    bool FAllowDown = false;
    bool FReadOnly = false;
    std::unique_ptr<TTouchBtnStyle> FOwnStyle;
    TTouchBtnStyle *FStyle;
    bool FSelfPaint = true;
    bool FHolded = false;
    bool FLeftDown = false;
    QPoint FLastPos;
    TButtonState FState = bsUp;
    int FMnemonicId = 0;
};
