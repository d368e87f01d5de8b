#include "foundation/TouchBtnEx.h"

#include "foundation/TouchBtn.h"
#include "foundation/TouchKbdEx.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcutEvent>
#include <QTimer>
#include <cmath>

namespace TouchBtnExDetail {

// One long press can be pending in the whole program: one timer, remembering its key.
struct THoldTimer {
    QPointer<QTimer> Timer;
    QPointer<TTouchBtnEx> Key;
};

THoldTimer &HoldTimer()
{
    static THoldTimer holdTimer;
    if (!holdTimer.Timer) {
        holdTimer.Timer = new QTimer(QCoreApplication::instance());
        holdTimer.Timer->setSingleShot(true);
        QObject::connect(holdTimer.Timer, &QTimer::timeout, [] {
            if (TTouchBtnEx *key = HoldTimer().Key)
                key->HoldTimerFired();
        });
    }
    return holdTimer;
}

void StopHoldTimer()
{
    THoldTimer &hold = HoldTimer();
    hold.Timer->stop();
    hold.Key = nullptr;
}

int Channel(double value)
{
    return int(std::clamp(std::lround(value), 0L, 255L));
}

// A face shaded like glass: light above, dark below, with a curved border between the two.
void DrawGlassFace(QPainter &canvas, const QRect &face, const QColor &color, const QColor &pen)
{
    canvas.setPen(QPen(pen, 0));
    canvas.setBrush(color);
    canvas.drawRect(face.adjusted(0, 0, -1, -1));
    const QRect inside = face.adjusted(1, 1, -1, -1);
    const int width = inside.width(), height = inside.height();
    if (width <= 0 || height <= 0)
        return;
    const int r = color.red(), g = color.green(), b = color.blue();
    const double k = 0.5 + 0.5 * std::abs((r + g) / 2.0 - b) / 255.0;
    for (int y = 0; y < height; ++y) {
        const long p = std::lround(100.0 * y / height);
        const long darken = p >= 33 ? std::lround(k * double(p - 33) * 1.5) : 0;
        const QColor dark(Channel(double(r - darken)), Channel(double(g - darken)), Channel(double(b - darken)));
        const long lighten = std::lround(100.0 * k - k * double(p + 20));
        const QColor light(Channel(double(r + lighten)), Channel(double(g + lighten)), Channel(double(b + lighten)));
        const int top = inside.top() + y;
        if (p < 35) {
            canvas.fillRect(inside.left(), top, width, 1, light);
        } else if (p >= 45) {
            canvas.fillRect(inside.left(), top, width, 1, dark);
        } else {
            const double t = double(p - 35) / 200.0 + 0.95;
            const double v = (0.5 - std::sqrt(1.0 - t * t)) * double(p - 35) / 10.0;
            const int darkEnd = int(std::lround(width * v));
            const int lightEnd = int(std::lround(width * (1.0 - v)));
            canvas.fillRect(inside.left(), top, darkEnd, 1, dark);
            canvas.fillRect(inside.left() + darkEnd, top, lightEnd - darkEnd, 1, light);
            canvas.fillRect(inside.left() + lightEnd, top, width - lightEnd, 1, dark);
        }
    }
}

} // namespace TouchBtnExDetail

TTouchBtnEx::TTouchBtnEx(QWidget *parent)
    : QWidget(parent), FOwnStyle(std::make_unique<TTouchBtnStyle>(this)), FStyle(FOwnStyle.get())
{
    resize(42, 43);
    FBkColor = FStyle->Color();
    FGlyph.OnChange = [this] { Invalidate(); };
}

TTouchBtnEx::~TTouchBtnEx()
{
    if (TouchBtnExDetail::HoldTimer().Key == this)
        TouchBtnExDetail::StopHoldTimer();
}

TTouchKbdEx *TTouchBtnEx::Keyboard() const
{
    return dynamic_cast<TTouchKbdEx *>(parentWidget());
}

void TTouchBtnEx::UseStyle(TTouchBtnStyle *shared)
{
    FStyle = shared ? shared : FOwnStyle.get();
    Invalidate();
}

void TTouchBtnEx::SetSelfPaint(bool value)
{
    FSelfPaint = value;
    Invalidate();
}

void TTouchBtnEx::Invalidate()
{
    update();
}

void TTouchBtnEx::SetLayout(TButtonLayout value)
{
    if (value != FLayout) {
        FLayout = value;
        Invalidate();
    }
}

void TTouchBtnEx::SetSpacing(int value)
{
    if (value != FSpacing) {
        FSpacing = value;
        Invalidate();
    }
}

void TTouchBtnEx::SetMargin(int value)
{
    if (value != FMargin && value >= -1) {
        FMargin = value;
        Invalidate();
    }
}

QColor TTouchBtnEx::GetBkColor() const
{
    return FKeyType == ktEmpty ? FStyle->Color() : FBkColor;
}

void TTouchBtnEx::SetBkColor(const QColor &value)
{
    if (value != FBkColor) {
        FBkColor = value;
        Invalidate();
    }
}

void TTouchBtnEx::SetFontColor(const QColor &value)
{
    if (value != FFontColor) {
        FFontColor = value;
        Invalidate();
    }
}

void TTouchBtnEx::SetKeyType(TKeyType value)
{
    if (value == FKeyType)
        return;
    FKeyType = value;
    if (value == ktEmpty) {
        FBkColor = FStyle->Color();
        FGlyph.SetGlyph(QImage());
        SetCaption(QString());
        FShowCaption = false;
        FShowGlyph = false;
    }
    Invalidate();
}

void TTouchBtnEx::SetCaption(const QString &value)
{
    if (value == FCaption)
        return;
    FCaption = value;
    UpdateMnemonic();
    Invalidate();
}

void TTouchBtnEx::SetShowCaption(bool value)
{
    if (FKeyType != ktEmpty && value != FShowCaption) {
        FShowCaption = value;
        Invalidate();
    }
}

void TTouchBtnEx::SetShowGlyph(bool value)
{
    if (value != FShowGlyph) {
        FShowGlyph = value;
        Invalidate();
    }
}

void TTouchBtnEx::SetSelected(bool value)
{
    if (value != FSelected) {
        FSelected = value;
        Invalidate();
    }
}

void TTouchBtnEx::SetAllowDown(bool value)
{
    if (value != FAllowDown) {
        FAllowDown = value;
        Invalidate();
    }
}

void TTouchBtnEx::SetReadOnly(bool value)
{
    if (value != FReadOnly) {
        FReadOnly = value;
        Invalidate();
    }
}

TTouchAction *TTouchBtnEx::Action(int index)
{
    if (index == 0 && FActions.empty())
        FActions.push_back(std::make_unique<TTouchAction>());
    if (index < 0 || index >= int(FActions.size()))
        return nullptr;
    return FActions[std::size_t(index)].get();
}

int TTouchBtnEx::KeyCode() const
{
    return FActions.empty() ? int(atNone) : FActions.front()->ActionType();
}

void TTouchBtnEx::SetKeyCode(int code)
{
    SetKeyType(KeyTypeOfActionCode(code));
    Action(0)->SetActionType(code);
    Invalidate();
}

int TTouchBtnEx::KeyValue() const
{
    return FActions.empty() ? 0 : FActions.front()->Value();
}

void TTouchBtnEx::SetKeyValue(int value)
{
    Action(0)->SetValue(value);
}

QString TTouchBtnEx::KeyParam() const
{
    return FActions.empty() ? QString() : FActions.front()->Param();
}

void TTouchBtnEx::SetKeyParam(const QString &value)
{
    Action(0)->SetParam(value);
}

QRect TTouchBtnEx::KbdRect() const
{
    const TTouchKbdEx *grid = Keyboard();
    if (!grid)
        return QRect();
    const int cols = grid->ColCount();
    int x = ID % cols, y = ID / cols;
    if (x == 0) {
        x = cols;
        --y;
    }
    return QRect(QPoint(x, y), QPoint(x + FScaleX - 1, y + FScaleY - 1));
}

QColor TTouchBtnEx::ParentColor() const
{
    if (const TTouchKbdEx *grid = Keyboard())
        return grid->Color();
    return palette().color(QPalette::Window);
}

int TTouchBtnEx::HoldTimeout() const
{
    const TTouchKbdEx *grid = Keyboard();
    return grid ? grid->KeyHoldTimeout() : 0;
}

void TTouchBtnEx::PaintToKeyboard(QPainter &canvas, const QRect &rect)
{
    canvas.fillRect(rect, ParentColor());
    if (!isEnabled()) {
        FState = bsDisabled;
        FDragging = false;
    } else if (FState == bsDisabled) {
        FState = bsUp;
    }
    const TTouchBtnStyle &style = *FStyle;
    const QColor frame = FSelected ? style.FrameSelectedColor()
        : FState == bsDown && KeyCode() != atDisabledItem ? style.FrameDownColor()
                                                           : style.FrameUPColor();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setPen(QPen(frame, 2));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 4, 4);
    canvas.setRenderHint(QPainter::Antialiasing, false);

    const QRect outline = rect.adjusted(2, 2, -2, -2);
    const QColor border = FReadOnly ? style.BorderReadOnlyColor() : style.BorderColor();
    TouchKeyPaint::DrawOutline(canvas, outline, border);
    const QRect inner = outline.adjusted(1, 1, -1, -1);
    TouchKeyPaint::DrawCornerPixels(canvas, inner, border, style.BorderInnerColor());

    const QPoint offset = FState == bsDown && !FSelected ? QPoint(1, 1) : QPoint(0, 0);
    if (FKeyType == ktEmpty)
        return;
    const QRect face = rect.adjusted(4, 4, -4, -4).translated(offset);
    if (style.GlassLook())
        TouchBtnExDetail::DrawGlassFace(canvas, face, GetBkColor(), border);
    else
        canvas.fillRect(face, GetBkColor());

    const QFont captionFont = TouchKeyPaint::CaptionFont(font(), FKeyType, FCaption);
    const QString caption = FShowCaption ? FCaption : QString();
    canvas.save();
    canvas.setClipRect(face, Qt::IntersectClip);
    FGlyph.Draw(canvas, face.translated(-offset), caption, captionFont, FFontColor, Qt::TextHideMnemonic,
                FGlyph.Transparent(), FState == bsDisabled ? bsUp : FState, FSpacing, FMargin,
                FShowGlyph ? FLayout : blGlyphNone, offset, layoutDirection());
    canvas.restore();

    const TTouchKbdEx *grid = Keyboard();
    const QSize unit = grid && grid->DefaultButtonWidth() > 0 ? QSize(grid->DefaultButtonWidth(), grid->DefaultButtonHeigth())
                                                              : rect.size();
    TouchKeyPaint::DrawKindMarks(canvas, rect.adjusted(3, 3, -3, -3), FKeyType, unit.width() / 4, unit, FFontColor);
}

void TTouchBtnEx::PaintTo(QPainter &canvas, int width, int height)
{
    PaintToKeyboard(canvas, QRect(0, 0, width, height));
}

void TTouchBtnEx::paintEvent(QPaintEvent *)
{
    if (!FSelfPaint)
        return;
    QPainter canvas(this);
    PaintTo(canvas, width(), height());
}

bool TTouchBtnEx::PointerInside(QPoint pos) const
{
    return pos.x() >= 0 && pos.x() < width() && pos.y() >= 0 && pos.y() <= height();
}

void TTouchBtnEx::SetState(TButtonState state)
{
    if (state != FState) {
        FState = state;
        Invalidate();
    }
}

void TTouchBtnEx::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    FLastPos = pos;
    FHolded = false;
    TouchBtnExDetail::THoldTimer &hold = TouchBtnExDetail::HoldTimer();
    if (HoldTimeout() > 0 && !hold.Timer->isActive()) {
        hold.Key = this;
        hold.Timer->start(HoldTimeout());
    }
    if (event->button() == Qt::LeftButton) {
        FLeftDown = true;
        if (FAllowDown && FKeyType != ktEmpty && isEnabled()) {
            FDragging = true;
            SetState(bsDown);
        }
    }
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->modifiers(), pos);
}

void TTouchBtnEx::mouseMoveEvent(QMouseEvent *event)
{
    FLastPos = event->position().toPoint();
    if (FDragging)
        SetState(PointerInside(FLastPos) ? bsDown : bsUp);
}

void TTouchBtnEx::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    FLastPos = pos;
    if (TouchBtnExDetail::HoldTimer().Key == this)
        TouchBtnExDetail::StopHoldTimer();
    const bool left = event->button() == Qt::LeftButton;
    const bool click = left && PointerInside(pos) && !FHolded;
    if (left)
        FLeftDown = false;
    if (FDragging && left) {
        FDragging = false;
        SetState(bsUp);
    }
    QPointer<TTouchBtnEx> alive(this);
    if (OnMouseUp)
        OnMouseUp(this, event->button(), event->modifiers(), pos);
    if (alive && click && OnClick)
        OnClick(this);
}

void TTouchBtnEx::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click is also a press.
    mousePressEvent(event);
    if (event->button() == Qt::LeftButton && OnDblClick)
        OnDblClick(this);
}

void TTouchBtnEx::HoldTimerFired()
{
    TouchBtnExDetail::StopHoldTimer();
    if (!OnHold || !FLeftDown || !PointerInside(FLastPos))
        return;
    FDragging = false;
    SetState(bsDown);
    FHolded = true;
    QPointer<TTouchBtnEx> alive(this);
    OnHold(this);
    if (alive)
        SetState(bsUp);
}

void TTouchBtnEx::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        Invalidate();
    QWidget::changeEvent(event);
}

void TTouchBtnEx::UpdateMnemonic()
{
    if (FMnemonicId != 0)
        releaseShortcut(FMnemonicId);
    FMnemonicId = 0;
    const QKeySequence mnemonic = QKeySequence::mnemonic(FCaption);
    if (!mnemonic.isEmpty())
        FMnemonicId = grabShortcut(mnemonic);
}

bool TTouchBtnEx::event(QEvent *event)
{
    if (event->type() == QEvent::Shortcut
        && static_cast<QShortcutEvent *>(event)->shortcutId() == FMnemonicId) {
        const QWidget *parent = parentWidget();
        if (isEnabled() && isVisible() && (!parent || parent->isVisible()) && OnClick)
            OnClick(this);
        return true;
    }
    return QWidget::event(event);
}

void TTouchBtnEx::dragEnterEvent(QDragEnterEvent *event)
{
    if (OnDragOver && OnDragOver(this, event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TTouchBtnEx::dragMoveEvent(QDragMoveEvent *event)
{
    if (OnDragOver && OnDragOver(this, event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TTouchBtnEx::dropEvent(QDropEvent *event)
{
    if (OnDragDrop) {
        OnDragDrop(this, event->source());
        event->acceptProposedAction();
    }
}
