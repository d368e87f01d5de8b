#pragma once
#include <QColor>
#include <QPointer>
#include <QString>

class QWidget;
class TQIniFile;

// The colours of touch keys and keyboards. A grid shares one style among all its keys; a key made
// outside a grid has its own. Changing a colour repaints the owner.
class TTouchBtnStyle {
public:
    explicit TTouchBtnStyle(QWidget *owner = nullptr);
    TTouchBtnStyle(const TTouchBtnStyle &) = delete;
    TTouchBtnStyle &operator=(const TTouchBtnStyle &) = delete;

    // Copies the colours and the glass look; each style keeps its own owner.
    void Assign(const TTouchBtnStyle &src);
    // Reads the keys of `section`; a missing key is written with its default and used. A value
    // that is neither a colour name nor a number takes the default and is logged.
    void LoadFromIniFile(const QString &section, TQIniFile &ini);
    void Invalidate() const;

    QWidget *Owner() const;
    void SetOwner(QWidget *owner);

    const QColor &Color() const { return FColor; }
    void SetColor(const QColor &value);
    const QColor &FrameUPColor() const { return FFrameUPColor; }
    void SetFrameUPColor(const QColor &value);
    const QColor &FrameSelectedColor() const { return FFrameSelectedColor; }
    void SetFrameSelectedColor(const QColor &value);
    const QColor &FrameDownColor() const { return FFrameDownColor; }
    void SetFrameDownColor(const QColor &value);
    const QColor &BorderColor() const { return FBorderColor; }
    void SetBorderColor(const QColor &value);
    const QColor &BorderReadOnlyColor() const { return FBorderReadOnlyColor; }
    void SetBorderReadOnlyColor(const QColor &value);
    // Stored without a repaint: it only shows together with the border colour.
    const QColor &BorderInnerColor() const { return FBorderInnerColor; }
    void SetBorderInnerColor(const QColor &value) { FBorderInnerColor = value; }
    bool GlassLook() const { return FGlassLook; }
    void SetGlassLook(bool value);

private:
    void SetAndRepaint(QColor &field, const QColor &value);

    QColor FColor{0xE5, 0xE5, 0xE5};
    QColor FFrameUPColor{0xE5, 0xE5, 0xE5};
    QColor FFrameSelectedColor{0x80, 0x80, 0x80};
    QColor FFrameDownColor{0xFF, 0xFF, 0xFF};
    QColor FBorderColor{0x96, 0x96, 0x96};
    QColor FBorderReadOnlyColor{0xFF, 0x00, 0x00};
    QColor FBorderInnerColor{0xCE, 0xCE, 0xCE};
    QPointer<QObject> FOwner;   // a widget; held as an object so this header needs no widget header
    bool FGlassLook = true;
};

// A colour as the settings files write it: a colour name ("clRed", "clBtnFace") or a number,
// decimal or "$" with hexadecimal digits in the order blue, green, red. False for anything else.
bool ColorFromIniText(const QString &text, QColor *color);
