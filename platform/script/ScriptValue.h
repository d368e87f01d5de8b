#pragma once
#include "platform/os/Exception.h"
#include "platform/script/PublishedValues.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <cstdint>

// What a value of a report script holds. Null is the empty value: what a nil cell's values read
// as, and what a failed call gives.
enum class TScriptType : std::uint8_t { Null, Integer, Float, Money, Boolean, String, DateTime, Object };

// One value of a report script: a 64-bit integer, a float, money (four fixed decimals on a 64-bit
// integer, kept as its raw value), a flag, a text, a date-time (a day number: days since 30
// December 1899) or a published object (nil when the pointer is null). Copying never allocates:
// texts are shared.
class TScriptValue {
public:
    TScriptValue() = default;
    static TScriptValue FromInteger(qint64 value) { TScriptValue v(TScriptType::Integer); v.FInt = value; return v; }
    static TScriptValue FromFloat(double value) { TScriptValue v(TScriptType::Float); v.FFloat = value; return v; }
    static TScriptValue FromMoneyRaw(qint64 raw) { TScriptValue v(TScriptType::Money); v.FInt = raw; return v; }
    static TScriptValue FromBoolean(bool value) { TScriptValue v(TScriptType::Boolean); v.FInt = value; return v; }
    static TScriptValue FromString(QString value) { TScriptValue v(TScriptType::String); v.FText = std::move(value); return v; }
    static TScriptValue FromDateTime(double days) { TScriptValue v(TScriptType::DateTime); v.FFloat = days; return v; }
    static TScriptValue FromObject(IPublishedObject *object) { TScriptValue v(TScriptType::Object); v.FObject = object; return v; }

    // A value of the given kind read from a variant as published values hold them; an invalid
    // variant is Null.
    static TScriptValue FromPublished(const QVariant &value, TPublishedKind kind);

    TScriptType Type() const { return FType; }
    bool IsNull() const { return FType == TScriptType::Null; }
    bool IsNumber() const
    {
        return FType == TScriptType::Integer || FType == TScriptType::Float || FType == TScriptType::Money
            || FType == TScriptType::DateTime;
    }

    qint64 Integer() const { return FInt; }          // Integer
    qint64 MoneyRaw() const { return FInt; }         // Money: the value times 10000
    bool Boolean() const { return FInt != 0; }       // Boolean
    double Float() const { return FFloat; }          // Float and DateTime
    const QString &Text() const { return FText; }    // String
    IPublishedObject *Object() const { return FObject; }   // Object

    // A number or date-time as a float; 0 for other values.
    double ToDouble() const;
    // For the host: Integer as int (qint64 beyond its range), Float and DateTime as double, Money
    // as the program's money type (double until it is registered), flags, texts; Null and
    // objects give an invalid variant.
    QVariant ToVariant() const;
    // The value as a published value of that kind is set (see FromPublished).
    QVariant ToPublished(TPublishedKind kind) const;

    // The type's name in messages: "Integer", "Currency", "String" ...
    static const char *TypeName(TScriptType type);

private:
    explicit TScriptValue(TScriptType type) : FType(type) {}

    TScriptType FType = TScriptType::Null;
    union {
        qint64 FInt = 0;
        double FFloat;
        IPublishedObject *FObject;
    };
    QString FText;
};

// A failure while a script runs (a division by zero, a type clash, the step limit ...). It never
// leaves TScript::Call, which gives Null in its place.
class EScriptFault : public Exception {
public:
    using Exception::Exception;
};

// The program's money type, as scripts read and write it: four fixed decimals on a 64-bit integer.
// That type belongs to a layer above this one, which hands its variant conversions down once at
// start (before any script runs). Until then money in variants is read and written as double.
struct TScriptMoneyType {
    QMetaType Type;
    qint64 (*ToRaw)(const QVariant &value) = nullptr;
    QVariant (*FromRaw)(qint64 raw) = nullptr;
};
void SetScriptMoneyType(const TScriptMoneyType &type);
