#pragma once
#include "foundation/TouchKeyTypes.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

class QPainter;

enum TKeyStyle { ksButton, ksPreview };

// One key of a till's touch keyboard, drawn as the till shows it (preview style) or as a push
// button with a mark of its kind (button style). The till function editors show one as the
// preview of the key they edit.
class TKeyboardBtn : public QWidget {
public:
    explicit TKeyboardBtn(QWidget *parent = nullptr);

    bool Selected() const { return FSelected; }
    void SetSelected(bool value);
    QColor BkColor() const { return FBkColor; }
    void SetBkColor(const QColor &value);
    // The title font's colour follows it.
    QColor Color() const { return FColor; }
    void SetColor(const QColor &value);
    TKeyStyle Style() const { return FStyle; }
    void SetStyle(TKeyStyle value);
    TKeyType KeyType() const { return FKeyType; }
    void SetKeyType(TKeyType value);
    const QFont &Font() const { return FFont; }
    void SetFont(const QFont &value);
    // The title font's colour stays Color.
    const QFont &TitleFont() const { return FTitleFont; }
    void SetTitleFont(const QFont &value);
    QColor TitleFontColor() const { return FColor; }
    const QStringList &Title() const { return FTitle; }
    void SetTitle(const QStringList &lines);
    const QString &Text() const { return FText; }
    void SetText(const QString &value);
    const QPixmap &Bitmap() const { return FBitmap; }
    void SetBitmap(const QPixmap &value);
    bool Animated() const { return FAnimated; }
    void SetAnimated(bool value) { FAnimated = value; }
    // Kept for the host form; the key does not use it.
    bool DataChange = false;

    // The title lines joined as the key draws them: every line followed by a line break.
    QString JoinedTitle() const;
    // The font a fixed key's title is drawn in: three times as large for fewer than 4 characters.
    QFont FixedTitleFont() const;
    // Draws the key into the rectangle (0, 0, width, height).
    void Paint(QPainter &painter);
    // Draws `text` centred in `rect` (a trailing line break dropped, lines centred, "&" plain);
    // the box it took, empty when nothing was drawn.
    static QRect DrawCentredText(QPainter &painter, const QRect &rect, QString text, const QFont &font,
                                 const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void PaintButton(QPainter &painter);
    void PaintPreview(QPainter &painter);
    void SwitchMarks(QPainter &painter, int left, int top, int right, int bottom) const;

    bool FSelected = false;
    QColor FBkColor = Qt::white;
    QColor FColor = Qt::black;
    TKeyStyle FStyle = ksButton;
    TKeyType FKeyType = ktEmpty;
    QFont FFont, FTitleFont;
    QStringList FTitle;
    QString FText;
    QPixmap FBitmap;
    bool FAnimated = false;
    QColor FPressedColor;
};
