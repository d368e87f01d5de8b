/*
 * Turns settings text into colours and keeps the set of colours that touch keys are drawn with.
 * ColorFromIniText looks a name up in two tables, one of fixed colours and one of desktop palette
 * roles, or decodes a number. LoadFromIniFile runs it over a list of keys, writes back those the
 * file lacks and asks for one repaint at the end, while the single setters go through
 * SetAndRepaint. Repaints reach the owner through a guarded pointer, so a style without a living
 * owner just changes its values.
 */
#include "foundation/TouchBtnStyle.h"

#include "foundation/logging.h"
#include "foundation/QIni.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace TouchBtnStyleDetail {

struct TNamedColor {
    const char *Name;
    quint32 Value;   // 00BBGGRR
};

// Searched before the system colours, ignoring case. Two names may share a value, as clSilver and
// clLtGray do.
const TNamedColor NamedColors[] = {
    {"clBlack", 0x000000},      {"clMaroon", 0x000080}, {"clGreen", 0x008000},  {"clOlive", 0x008080},
    {"clNavy", 0x800000},       {"clPurple", 0x800080}, {"clTeal", 0x808000},   {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},     {"clRed", 0x0000FF},    {"clLime", 0x00FF00},   {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},  {"clLtGray", 0xC0C0C0},
    {"clDkGray", 0x808080},     {"clWhite", 0xFFFFFF},  {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},    {"clCream", 0xF0FBFF},  {"clMedGray", 0xA4A0A0},
};

struct TSystemColor {
    const char *Name;
    int Index;   // the low byte of the system colour value 0x800000xx
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// The system colours a key style can sensibly name, taken from the desktop's palette.
const TSystemColor SystemColors[] = {
    {"clWindow", 5, QPalette::Active, QPalette::Base},
    {"clWindowText", 8, QPalette::Active, QPalette::Text},
    {"clHighlight", 13, QPalette::Active, QPalette::Highlight},
    {"clHighlightText", 14, QPalette::Active, QPalette::HighlightedText},
    {"clBtnFace", 15, QPalette::Active, QPalette::Button},
    {"clBtnShadow", 16, QPalette::Active, QPalette::Dark},
    {"clGrayText", 17, QPalette::Disabled, QPalette::Text},
    {"clBtnText", 18, QPalette::Active, QPalette::ButtonText},
    {"clBtnHighlight", 20, QPalette::Active, QPalette::Light},
    {"cl3DDkShadow", 21, QPalette::Active, QPalette::Shadow},
    {"cl3DLight", 22, QPalette::Active, QPalette::Midlight},
    {"clInfoText", 23, QPalette::Active, QPalette::ToolTipText},
    {"clInfoBk", 24, QPalette::Active, QPalette::ToolTipBase},
};

// The palette is read at the moment of the call and the result is a plain colour, so a later
// change of the desktop palette does not reach a style that is already loaded.
QColor FromSystem(const TSystemColor &system)
{
    return QApplication::palette().color(system.Group, system.Role);
}

// Red sits in the lowest byte, the reverse of the usual RRGGBB order: 0xF0CAA6 (clSkyBlue) gives
// red 0xA6, green 0xCA, blue 0xF0.
QColor FromBgr(quint32 value)
{
    return QColor(int(value & 0xFF), int(value >> 8 & 0xFF), int(value >> 16 & 0xFF));
}

// Ties a settings key and its default text to the field it fills, so that one loop can load all
// the colours.
struct TStyleKey {
    const char *Key;
    const char *IniDefault;
    QColor TTouchBtnStyle::*Field;
};

} // namespace TouchBtnStyleDetail

// Leaves `*color` untouched when it returns false, so the caller must supply a fallback itself.
bool ColorFromIniText(const QString &text, QColor *color)
{
    using namespace TouchBtnStyleDetail;
    const QString name = text.trimmed();
    // Text that starts with "cl" is settled here and is never tried as a number; an unknown name
    // fails at once.
    if (name.startsWith(QLatin1String("cl"), Qt::CaseInsensitive)) {
        for (const TNamedColor &named : NamedColors)
            if (name.compare(QLatin1String(named.Name), Qt::CaseInsensitive) == 0) {
                *color = FromBgr(named.Value);
                return true;
            }
        for (const TSystemColor &system : SystemColors)
            if (name.compare(QLatin1String(system.Name), Qt::CaseInsensitive) == 0) {
                *color = FromSystem(system);
                return true;
            }
        return false;
    }
    int number = 0;
    if (!TQIniFile::TryToInt(name, &number))
        return false;
    // The unsigned form lets the top byte be tested even for negative numbers: -2147483633 becomes
    // 0x8000000F, which is index 15, clBtnFace.
    const quint32 value = quint32(number);
    // A top byte of 0x80 marks a system colour. Just the low byte picks the entry, and an index
    // that is not in the table fails.
    if ((value & 0xFF000000u) == 0x80000000u) {
        for (const TSystemColor &system : SystemColors)
            if (quint32(system.Index) == (value & 0xFFu)) {
                *color = FromSystem(system);
                return true;
            }
        return false;
    }
    if (value & 0xFF000000u)   // "none", "default" and other special values are no face colour
        return false;
    *color = FromBgr(value);
    return true;
}

TTouchBtnStyle::TTouchBtnStyle(QWidget *owner) : FOwner(owner) {}

// Copies field by field and leaves FOwner alone, then repaints this style's owner, not the
// source's.
void TTouchBtnStyle::Assign(const TTouchBtnStyle &src)
{
    FColor = src.FColor;
    FFrameUPColor = src.FFrameUPColor;
    FFrameSelectedColor = src.FFrameSelectedColor;
    FFrameDownColor = src.FFrameDownColor;
    FBorderColor = src.FBorderColor;
    FBorderReadOnlyColor = src.FBorderReadOnlyColor;
    FBorderInnerColor = src.FBorderInnerColor;
    FGlassLook = src.FGlassLook;
    Invalidate();
}

void TTouchBtnStyle::LoadFromIniFile(const QString &section, TQIniFile &ini)
{
    using TouchBtnStyleDetail::TStyleKey;
    // The table lives inside the method because it takes pointers to private fields, which code
    // outside the class may not do.
    const TStyleKey keys[] = {
        {"BkColor", "$E5E5E5", &TTouchBtnStyle::FColor},
        {"FrameUPColor", "$E5E5E5", &TTouchBtnStyle::FFrameUPColor},
        {"FrameSelectedColor", "clGray", &TTouchBtnStyle::FFrameSelectedColor},
        {"FrameDownColor", "clWhite", &TTouchBtnStyle::FFrameDownColor},
        {"BorderColor", "$969696", &TTouchBtnStyle::FBorderColor},
        {"BorderReadOnlyColor", "clRed", &TTouchBtnStyle::FBorderReadOnlyColor},
        {"BorderInnerColor", "$CECECE", &TTouchBtnStyle::FBorderInnerColor},
    };
    for (const TStyleKey &key : keys) {
        const QString name = QString::fromLatin1(key.Key);
        const QString def = QString::fromLatin1(key.IniDefault);
        // A missing key takes the default text directly, so the result does not depend on the
        // write below.
        const QString text = ini.ValueExists(section, name) ? ini.ReadString(section, name, def) : def;
        if (!ini.ValueExists(section, name))
            ini.WriteString(section, name, def);
        QColor color;
        if (!ColorFromIniText(text, &color)) {
            // The default has to be parseable, as its result is not checked. The unreadable text
            // stays in the file, so the warning returns on the next load.
            ColorFromIniText(def, &color);
            Logger()->Log(QStringLiteral("%1: [%2] %3 \"%4\" is no colour; %5 is used")
                              .arg(ini.FileName(), section, name, text, def),
                          ltWarning);
        }
        // Written straight to the field, past SetAndRepaint, so that loading seven colours does
        // not ask for seven repaints.
        this->*key.Field = color;
    }
    const QString glassKey = QStringLiteral("Glasslook");
    // A fresh style starts with the glass look on, but loading turns it off unless the file holds
    // a non-zero number.
    FGlassLook = false;
    if (!ini.ValueExists(section, glassKey)) {
        ini.WriteBool(section, glassKey, false);
    } else {
        const QString text = ini.ReadString(section, glassKey, QString());
        int value = 0;
        if (TQIniFile::TryToInt(text, &value))
            FGlassLook = value != 0;
        else
            Logger()->Log(QStringLiteral("%1: [%2] %3 \"%4\" is no number; 0 is used")
                              .arg(ini.FileName(), section, glassKey, text),
                          ltWarning);
    }
    Invalidate();
}

// The cast holds because the constructor and SetOwner, which set FOwner, both take a QWidget.
// Gives null once the owner has been destroyed.
QWidget *TTouchBtnStyle::Owner() const
{
    return static_cast<QWidget *>(FOwner.data());
}

// Repaints neither the old owner nor the new one.
void TTouchBtnStyle::SetOwner(QWidget *owner)
{
    FOwner = owner;
}

void TTouchBtnStyle::Invalidate() const
{
    if (QWidget *owner = Owner())
        owner->update();
}

// `field` must be one of this style's own colours. Setting the same colour again costs no repaint.
void TTouchBtnStyle::SetAndRepaint(QColor &field, const QColor &value)
{
    if (field == value)
        return;
    field = value;
    Invalidate();
}

void TTouchBtnStyle::SetColor(const QColor &value) { SetAndRepaint(FColor, value); }
void TTouchBtnStyle::SetFrameUPColor(const QColor &value) { SetAndRepaint(FFrameUPColor, value); }
void TTouchBtnStyle::SetFrameSelectedColor(const QColor &value) { SetAndRepaint(FFrameSelectedColor, value); }
void TTouchBtnStyle::SetFrameDownColor(const QColor &value) { SetAndRepaint(FFrameDownColor, value); }
void TTouchBtnStyle::SetBorderColor(const QColor &value) { SetAndRepaint(FBorderColor, value); }
void TTouchBtnStyle::SetBorderReadOnlyColor(const QColor &value) { SetAndRepaint(FBorderReadOnlyColor, value); }

void TTouchBtnStyle::SetGlassLook(bool value)
{
    if (FGlassLook == value)
        return;
    FGlassLook = value;
    Invalidate();
}
