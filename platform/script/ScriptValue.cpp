#include "platform/script/ScriptValue.h"

#include "platform/script/ValueFormat.h"

#include <QDateTime>
#include <cmath>
#include <limits>

namespace ScriptValueDetail {

TScriptMoneyType &MoneyType()
{
    static TScriptMoneyType type;
    return type;
}

// A double as raw money, rounded to the nearest, ties to even; false beyond the money range.
bool DoubleToMoneyRaw(double value, qint64 &raw)
{
    const double scaled = std::nearbyint(value * 10000.0);
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
        return false;
    raw = qint64(scaled);
    return true;
}

} // namespace ScriptValueDetail

void SetScriptMoneyType(const TScriptMoneyType &type)
{
    ScriptValueDetail::MoneyType() = type;
}

TScriptValue TScriptValue::FromPublished(const QVariant &value, TPublishedKind kind)
{
    if (!value.isValid())
        return {};
    switch (kind) {
    // The types getters give, read straight; anything else through the variant's conversions.
    case TPublishedKind::Integer:
    case TPublishedKind::Int64:
        if (value.typeId() == QMetaType::Int)
            return FromInteger(value.value<int>());
        if (value.typeId() == QMetaType::LongLong)
            return FromInteger(value.value<qint64>());
        return FromInteger(value.toLongLong());
    case TPublishedKind::Float:
        return FromFloat(value.typeId() == QMetaType::Double ? value.value<double>() : value.toDouble());
    case TPublishedKind::Money: {
        const TScriptMoneyType &money = ScriptValueDetail::MoneyType();
        if (money.ToRaw && value.metaType() == money.Type)
            return FromMoneyRaw(money.ToRaw(value));
        qint64 raw = 0;
        if (!ScriptValueDetail::DoubleToMoneyRaw(value.toDouble(), raw))
            return {};
        return FromMoneyRaw(raw);
    }
    case TPublishedKind::Boolean:
        return FromBoolean(value.toBool());
    case TPublishedKind::Text:
        return FromString(value.toString());
    case TPublishedKind::DateTime:
        if (value.typeId() == QMetaType::QDateTime)
            return FromDateTime(ValueFormat::DateTimeToDayNumber(value.toDateTime()));
        if (value.typeId() == QMetaType::QDate)
            return FromDateTime(ValueFormat::DateTimeToDayNumber(QDateTime(value.toDate(), QTime(0, 0))));
        return FromDateTime(value.toDouble());
    }
    return {};
}

double TScriptValue::ToDouble() const
{
    switch (FType) {
    case TScriptType::Integer:
        return double(FInt);
    case TScriptType::Money:
        return double(FInt) / 10000.0;
    case TScriptType::Float:
    case TScriptType::DateTime:
        return FFloat;
    default:
        return 0;
    }
}

QVariant TScriptValue::ToVariant() const
{
    switch (FType) {
    case TScriptType::Null:
    case TScriptType::Object:
        return {};
    case TScriptType::Integer:
        if (FInt >= std::numeric_limits<int>::min() && FInt <= std::numeric_limits<int>::max())
            return QVariant(int(FInt));
        return QVariant(FInt);
    case TScriptType::Float:
    case TScriptType::DateTime:
        return QVariant(FFloat);
    case TScriptType::Money: {
        const TScriptMoneyType &money = ScriptValueDetail::MoneyType();
        return money.FromRaw ? money.FromRaw(FInt) : QVariant(ToDouble());
    }
    case TScriptType::Boolean:
        return QVariant(FInt != 0);
    case TScriptType::String:
        return QVariant(FText);
    }
    return {};
}

QVariant TScriptValue::ToPublished(TPublishedKind kind) const
{
    if (FType == TScriptType::Null || FType == TScriptType::Object)
        return {};
    switch (kind) {
    case TPublishedKind::Integer:
    case TPublishedKind::Int64: {
        qint64 whole = FInt;
        if (FType != TScriptType::Integer) {
            const double rounded = std::nearbyint(ToDouble());
            if (!std::isfinite(rounded) || std::fabs(rounded) >= 9.2e18)
                return {};
            whole = qint64(rounded);
        }
        if (kind == TPublishedKind::Int64)
            return QVariant(whole);
        if (whole < std::numeric_limits<qint32>::min() || whole > std::numeric_limits<qint32>::max())
            return {};
        return QVariant(qint32(whole));
    }
    case TPublishedKind::Float:
    case TPublishedKind::DateTime:
        return QVariant(ToDouble());
    case TPublishedKind::Money: {
        qint64 raw = FInt;
        if (FType == TScriptType::Integer) {
            if (__builtin_mul_overflow(FInt, qint64(10000), &raw))
                return {};
        } else if (FType != TScriptType::Money && !ScriptValueDetail::DoubleToMoneyRaw(ToDouble(), raw)) {
            return {};
        }
        return FromMoneyRaw(raw).ToVariant();
    }
    case TPublishedKind::Boolean:
        return QVariant(FType == TScriptType::Boolean ? FInt != 0 : ToDouble() != 0);
    case TPublishedKind::Text:
        return FType == TScriptType::String ? QVariant(FText) : ToVariant();
    }
    return {};
}

const char *TScriptValue::TypeName(TScriptType type)
{
    switch (type) {
    case TScriptType::Null:
        return "Null";
    case TScriptType::Integer:
        return "Integer";
    case TScriptType::Float:
        return "Double";
    case TScriptType::Money:
        return "Currency";
    case TScriptType::Boolean:
        return "Boolean";
    case TScriptType::String:
        return "String";
    case TScriptType::DateTime:
        return "TDateTime";
    case TScriptType::Object:
        return "TObject";
    }
    return "";
}
