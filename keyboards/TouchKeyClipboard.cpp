/*
 * Turns a touch key into JSON text for the system clipboard and back. The text is an object with a
 * version member and a KeyDef object; RecognizeTouchKey checks that outer form, and LoadFromJson
 * reads the fields, with a TReadFailure from any reader becoming one EInvalidTouchKeyClipboard.
 * TTouchKeyClipboard keeps the copied key and its text together, so that Paste can compare the
 * clipboard with that text and give the password back. Paste reads into a temporary key first and
 * assigns the target last.
 */
#include "keyboards/TouchKeyClipboard.h"

#include "keyboards/KbdClassesTallric.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace TouchKeyJson {

// Serves as a quick text test and as the name of the version member. GetAsJson writes the same
// name as a literal, so both must stay equal.
const QString VersionMember = QStringLiteral("TallricTouchKey");

// A JSON string as the clipboard format writes it: the short escapes, \u for other control
// characters and for characters above code 254, everything else as it is.
void AppendString(QString &out, const QString &text)
{
    out += u'"';
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default:
            if (ch.unicode() < 0x20 || ch.unicode() > 254)
                out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    out += u'"';
}

// The value is added as it stands, so text must come through StringValue first, and the name is
// not escaped. `first` drops the leading comma: "Code" with 5 gives "Code":5 as the first member
// and ,"Code":5 later.
void AppendMember(QString &out, const char *name, const QString &jsonValue, bool first = false)
{
    if (!first)
        out += u',';
    out += u'"';
    out += QLatin1String(name);
    out += QLatin1String("\":");
    out += jsonValue;
}

QString StringValue(const QString &text)
{
    QString out;
    AppendString(out, text);
    return out;
}

QString BoolValue(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A failure while reading a member; its text follows "Reason: ".
struct TReadFailure {
    QString Text;
};

// A missing member counts as 0, but a JSON null is present and not a number, so it fails.
// Fractions are rounded before the range test: 2.5 gives 3.
qint64 ReadNumber(const QJsonObject &object, const char *name, qint64 low, qint64 high)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isUndefined())
        return 0;
    if (!value.isDouble())
        throw TReadFailure{QStringLiteral("\"%1\" is not a number.").arg(QLatin1String(name))};
    const double number = std::round(value.toDouble());
    // The finite test is needed beside the limits, because a NaN would pass both comparisons. The
    // limits are checked before the cast, since casting a double outside the target's range is
    // undefined.
    if (!std::isfinite(number) || number < double(low) || number > double(high))
        throw TReadFailure{QStringLiteral("\"%1\" is out of range.").arg(QLatin1String(name))};
    return qint64(number);
}

int ReadInt(const QJsonObject &object, const char *name)
{
    return int(ReadNumber(object, name, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString ReadString(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    // Only a missing member gives the empty default; a member of another type, null included, is a
    // failure. ReadBool follows the same rule with false.
    if (value.isUndefined())
        return QString();
    if (!value.isString())
        throw TReadFailure{QStringLiteral("\"%1\" is not a string.").arg(QLatin1String(name))};
    return value.toString();
}

bool ReadBool(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isUndefined())
        return false;
    if (!value.isBool())
        throw TReadFailure{QStringLiteral("\"%1\" is not true or false.").arg(QLatin1String(name))};
    return value.toBool();
}

}

using namespace TouchKeyJson;

QString TTRKeyDef::GetAsJson() const
{
    QString key;
    AppendMember(key, "Code", QString::number(Code), true);
    AppendMember(key, "Value", QString::number(Value));
    AppendMember(key, "BColor", QString::number(BColor));
    AppendMember(key, "FColor", QString::number(FColor));
    AppendMember(key, "Caption", StringValue(Caption));
    AppendMember(key, "Params", StringValue(Params));
    AppendMember(key, "Image", QString::number(Image));
    AppendMember(key, "UserLevel", QString::number(UserLevel));
    // The member stays for the format; the password itself never leaves the program this way.
    AppendMember(key, "UserPassword", StringValue(QString()));
    AppendMember(key, "UseText", BoolValue(UseText));
    AppendMember(key, "UseIcon", BoolValue(UseIcon));
    AppendMember(key, "AsciiCode", QString::number(AsciiCode));
    QString steps;
    // Steps are written only for a macro key; any other key gets "Macro":[], so the member is
    // there in both cases.
    if (Code == atMacro && Macros())
        for (const auto &step : *Macros()) {
            QString item;
            AppendMember(item, "Action", QString::number(step->Action), true);
            AppendMember(item, "Value", QString::number(step->Value));
            AppendMember(item, "Params", StringValue(step->Params));
            if (!steps.isEmpty())
                steps += u',';
            steps += u'{' + item + u'}';
        }
    AppendMember(key, "Macro", u'[' + steps + u']');
    QString out;
    // The number written here is what RecognizeTouchKey compares with CLIPBOARD_FORMAT_VERSION; if
    // they differ, a key copied here is not recognized on paste.
    AppendMember(out, "TallricTouchKey", QStringLiteral("1"), true);
    AppendMember(out, "KeyDef", u'{' + key + u'}');
    return u'{' + out + u'}';
}

// Fields are overwritten one after another, so a failure halfway leaves this key partly loaded. A
// caller that must keep its old key loads into a temporary one, as Paste does.
void TTRKeyDef::LoadFromJson(const QJsonObject &json)
{
    try {
        const QJsonValue keyValue = json.value(QLatin1String("KeyDef"));
        if (!keyValue.isObject())
            throw TReadFailure{QStringLiteral("Can not find KeyDef object.")};
        const QJsonObject keyDef = keyValue.toObject();
        Code = ReadInt(keyDef, "Code");
        Value = ReadInt(keyDef, "Value");
        // Colours are accepted as signed or unsigned 32-bit numbers, and the cast brings both to
        // the same bits: -1 and 4294967295 both give 0xFFFFFFFF.
        BColor = quint32(ReadNumber(keyDef, "BColor", std::numeric_limits<int>::min(), std::numeric_limits<quint32>::max()));
        FColor = quint32(ReadNumber(keyDef, "FColor", std::numeric_limits<int>::min(), std::numeric_limits<quint32>::max()));
        Caption = ReadString(keyDef, "Caption");
        Params = ReadString(keyDef, "Params");
        Image = ReadInt(keyDef, "Image");
        UserLevel = ReadInt(keyDef, "UserLevel");
        UserPassword = ReadString(keyDef, "UserPassword");
        UseText = ReadBool(keyDef, "UseText");
        UseIcon = ReadBool(keyDef, "UseIcon");
        AsciiCode = ReadInt(keyDef, "AsciiCode");
        // Old steps go before the early returns below, so loading a key without macro over a macro
        // key leaves none behind. HasMacroList is asked first, so GetMacrosList is not called here
        // for a key without a list.
        if (HasMacroList())
            GetMacrosList().clear();
        if (Code != atMacro)
            return;
        const QJsonValue macro = keyDef.value(QLatin1String("Macro"));
        if (macro.isUndefined())
            return;
        if (!macro.isArray())
            throw TReadFailure{QStringLiteral("\"Macro\" is not an array.")};
        for (const QJsonValue element : macro.toArray()) {
            // An element that is no object is skipped, while a wrong type inside a step fails the
            // whole key: [5, {"Action": 3}] gives one step with Action 3, Value 0 and empty
            // Params.
            if (!element.isObject())
                continue;
            const QJsonObject stepObject = element.toObject();
            auto step = std::make_unique<TMacro>();
            step->Action = ReadInt(stepObject, "Action");
            step->Value = ReadInt(stepObject, "Value");
            step->Params = ReadString(stepObject, "Params");
            GetMacrosList().push_back(std::move(step));
        }
    } catch (const TReadFailure &failure) {
        throw EInvalidTouchKeyClipboard(CanNotText(QStringLiteral("load TouchKey from json"), failure.Text));
    }
}

bool RecognizeTouchKey(const QString &text, QJsonObject *parsed)
{
    // Spares ordinary clipboard text the JSON parsing. The name may also occur inside some other
    // text, so the parsed version member decides.
    if (!text.contains(VersionMember))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonValue version = document.object().value(VersionMember);
    if (!version.isDouble() || version.toDouble() != CLIPBOARD_FORMAT_VERSION)
        return false;
    if (parsed)
        *parsed = document.object();
    return true;
}

TTouchKeyClipboard::TTouchKeyClipboard() = default;

TTouchKeyClipboard::~TTouchKeyClipboard() = default;

bool TTouchKeyClipboard::Copy(const TTRKeyDef &key)
{
    // A key with Code 0 or below has no action; the clipboard and the key remembered earlier both
    // stay as they are.
    if (key.Code <= 0)
        return false;
    // The copy is completed in a local pointer, and FCopied is replaced only after the text has
    // been made. FText and FCopied must belong to the same key, because Paste takes the password
    // from one on a match with the other.
    auto copied = std::make_unique<TTRKeyDef>();
    copied->Assign(&key);
    FText = key.GetAsJson();
    FCopied = std::move(copied);
    QGuiApplication::clipboard()->setText(FText);
    return true;
}

// Checks the outer form only; Paste can still fail on a member of KeyDef after this returned true.
bool TTouchKeyClipboard::HasTouchKey() const
{
    return RecognizeTouchKey(QGuiApplication::clipboard()->text());
}

bool TTouchKeyClipboard::Paste(TTRKeyDef &target, QString *error) const
{
    // Cleared first, so that false with an empty text means there is no touch key, and false with
    // a text means one that cannot be read.
    if (error)
        error->clear();
    const QString text = QGuiApplication::clipboard()->text();
    QJsonObject parsed;
    if (!RecognizeTouchKey(text, &parsed))
        return false;
    // A key is a few hundred characters; a text far beyond any key is refused before it is read.
    constexpr qsizetype MaxKeyText = 256 * 1024;
    if (text.size() > MaxKeyText) {
        if (error)
            *error = CanNotText(QStringLiteral("paste touchkey from clipboard"), QStringLiteral("The clipboard text is too long."));
        return false;
    }
    TTRKeyDef read;
    try {
        read.LoadFromJson(parsed);
    } catch (const EInvalidTouchKeyClipboard &failure) {
        if (error)
            *error = CanNotText(QStringLiteral("paste touchkey from clipboard"), failure.Message());
        return false;
    }
    // Only the text this program put there carries the copied key's password.
    read.UserPassword = FCopied && text == FText ? FCopied->UserPassword : QString();
    target.Assign(&read);
    return true;
}
