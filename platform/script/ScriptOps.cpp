#include "platform/script/ScriptOps.h"

#include <cmath>
#include <limits>

namespace ScriptOpsDetail {

using ScriptTree::TDeclaredType;
using ScriptTree::TKind;
using ScriptTree::TOp;

[[noreturn]] void Fail(const QString &message)
{
    throw EScriptFault(message);
}

QString ClashText(const char *left, const char *right)
{
    return QStringLiteral("Incompatible types: '%1' and '%2'").arg(QLatin1String(left), QLatin1String(right));
}

[[noreturn]] void Clash(const TScriptValue &left, const TScriptValue &right)
{
    Fail(ClashText(TScriptValue::TypeName(left.Type()), TScriptValue::TypeName(right.Type())));
}

// Numbers rank Integer < Currency < Double; a date-time counts as a Double.
int Rank(TKind kind)
{
    switch (kind) {
    case TKind::Integer:
        return 1;
    case TKind::Money:
        return 2;
    case TKind::Float:
    case TKind::DateTime:
        return 3;
    default:
        return 0;
    }
}

bool IsNumeric(TKind kind)
{
    return Rank(kind) > 0;
}

bool IsRelation(TOp op)
{
    return op == TOp::Eq || op == TOp::Ne || op == TOp::Lt || op == TOp::Gt || op == TOp::Le || op == TOp::Ge;
}

qint64 AddChecked(qint64 a, qint64 b, const char *what)
{
    qint64 out = 0;
    if (__builtin_add_overflow(a, b, &out))
        Fail(QLatin1String(what));
    return out;
}

qint64 SubChecked(qint64 a, qint64 b, const char *what)
{
    qint64 out = 0;
    if (__builtin_sub_overflow(a, b, &out))
        Fail(QLatin1String(what));
    return out;
}

qint64 MulChecked(qint64 a, qint64 b, const char *what)
{
    qint64 out = 0;
    if (__builtin_mul_overflow(a, b, &out))
        Fail(QLatin1String(what));
    return out;
}

// n / d rounded to the nearest, ties to even (d > 0).
__int128 DivideToEven(__int128 n, __int128 d)
{
    __int128 q = n / d;
    __int128 r = n % d;
    if (r < 0)
        r = -r;
    if (2 * r > d || (2 * r == d && (q % 2) != 0))
        q += n < 0 ? -1 : 1;
    return q;
}

qint64 MoneyRawOf(const TScriptValue &value)
{
    return value.Type() == TScriptType::Integer ? ScriptOps::IntegerToMoneyRaw(value.Integer()) : value.MoneyRaw();
}

double FloatChecked(double value)
{
    if (!std::isfinite(value))
        Fail(QStringLiteral("Floating point overflow"));
    return value;
}

int CompareNumbers(const TScriptValue &a, const TScriptValue &b)
{
    const TKind ka = ScriptOps::KindOf(a.Type()), kb = ScriptOps::KindOf(b.Type());
    if (ka == TKind::Integer && kb == TKind::Integer)
        return a.Integer() < b.Integer() ? -1 : a.Integer() > b.Integer() ? 1 : 0;
    if (Rank(ka) <= 2 && Rank(kb) <= 2) {
        const __int128 x = ka == TKind::Integer ? __int128(a.Integer()) * 10000 : __int128(a.MoneyRaw());
        const __int128 y = kb == TKind::Integer ? __int128(b.Integer()) * 10000 : __int128(b.MoneyRaw());
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const double x = a.ToDouble(), y = b.ToDouble();
    return x < y ? -1 : x > y ? 1 : 0;
}

int CompareValues(const TScriptValue &a, const TScriptValue &b)
{
    if (a.IsNumber() && b.IsNumber())
        return CompareNumbers(a, b);
    if (a.Type() == TScriptType::String && b.Type() == TScriptType::String)
        return a.Text().compare(b.Text());
    if (a.Type() == TScriptType::Boolean && b.Type() == TScriptType::Boolean)
        return int(a.Boolean()) - int(b.Boolean());
    Clash(a, b);
}

TScriptValue Arithmetic(TOp op, const TScriptValue &a, const TScriptValue &b)
{
    const TKind ka = ScriptOps::KindOf(a.Type()), kb = ScriptOps::KindOf(b.Type());
    const int rank = std::max(Rank(ka), Rank(kb));
    if (op == TOp::Div) {
        const double divisor = b.ToDouble();
        if (divisor == 0)
            Fail(QStringLiteral("Division by zero"));
        return TScriptValue::FromFloat(FloatChecked(a.ToDouble() / divisor));
    }
    if (rank == 1) {
        const qint64 x = a.Integer(), y = b.Integer();
        switch (op) {
        case TOp::Add:
            return TScriptValue::FromInteger(AddChecked(x, y, "Integer overflow"));
        case TOp::Sub:
            return TScriptValue::FromInteger(SubChecked(x, y, "Integer overflow"));
        default:
            return TScriptValue::FromInteger(MulChecked(x, y, "Integer overflow"));
        }
    }
    if (rank == 2) {
        switch (op) {
        case TOp::Add:
            return TScriptValue::FromMoneyRaw(AddChecked(MoneyRawOf(a), MoneyRawOf(b), "Currency overflow"));
        case TOp::Sub:
            return TScriptValue::FromMoneyRaw(SubChecked(MoneyRawOf(a), MoneyRawOf(b), "Currency overflow"));
        default:
            if (ka == TKind::Integer)
                return TScriptValue::FromMoneyRaw(MulChecked(a.Integer(), b.MoneyRaw(), "Currency overflow"));
            if (kb == TKind::Integer)
                return TScriptValue::FromMoneyRaw(MulChecked(a.MoneyRaw(), b.Integer(), "Currency overflow"));
            const __int128 product = DivideToEven(__int128(a.MoneyRaw()) * b.MoneyRaw(), 10000);
            if (product > std::numeric_limits<qint64>::max() || product < std::numeric_limits<qint64>::min())
                Fail(QStringLiteral("Currency overflow"));
            return TScriptValue::FromMoneyRaw(qint64(product));
        }
    }
    const double x = a.ToDouble(), y = b.ToDouble();
    switch (op) {
    case TOp::Add:
        // A date-time moved by a number of days stays a date-time.
        if (ka == TKind::DateTime || kb == TKind::DateTime)
            return TScriptValue::FromDateTime(FloatChecked(x + y));
        return TScriptValue::FromFloat(FloatChecked(x + y));
    case TOp::Sub:
        if (ka == TKind::DateTime && kb != TKind::DateTime)
            return TScriptValue::FromDateTime(FloatChecked(x - y));
        return TScriptValue::FromFloat(FloatChecked(x - y));
    default:
        return TScriptValue::FromFloat(FloatChecked(x * y));
    }
}

TScriptValue IntegerOp(TOp op, const TScriptValue &a, const TScriptValue &b)
{
    if (a.Type() != TScriptType::Integer || b.Type() != TScriptType::Integer)
        Clash(a, b);
    const qint64 x = a.Integer(), y = b.Integer();
    switch (op) {
    case TOp::IntDiv:
    case TOp::Mod:
        if (y == 0)
            Fail(QStringLiteral("Division by zero"));
        if (y == -1)   // the one quotient that overflows, and a remainder that is always 0
            return TScriptValue::FromInteger(op == TOp::Mod ? 0 : SubChecked(0, x, "Integer overflow"));
        return TScriptValue::FromInteger(op == TOp::Mod ? x % y : x / y);
    case TOp::Shl:
        return TScriptValue::FromInteger(qint64(quint64(x) << (y & 63)));
    case TOp::Shr:
        return TScriptValue::FromInteger(qint64(quint64(x) >> (y & 63)));
    case TOp::And:
        return TScriptValue::FromInteger(x & y);
    case TOp::Or:
        return TScriptValue::FromInteger(x | y);
    default:
        return TScriptValue::FromInteger(x ^ y);
    }
}

} // namespace ScriptOpsDetail

namespace ScriptOps {

using namespace ScriptOpsDetail;

// The declared kinds name the run-time types in the same order, Null's place being Variant's.
static_assert(int(TKind::Variant) == int(TScriptType::Null) && int(TKind::Integer) == int(TScriptType::Integer)
              && int(TKind::Float) == int(TScriptType::Float) && int(TKind::Money) == int(TScriptType::Money)
              && int(TKind::Boolean) == int(TScriptType::Boolean) && int(TKind::String) == int(TScriptType::String)
              && int(TKind::DateTime) == int(TScriptType::DateTime) && int(TKind::Object) == int(TScriptType::Object));

TKind KindOf(TScriptType type)
{
    return TKind(int(type));
}

const char *KindName(TKind kind)
{
    switch (kind) {
    case TKind::Variant:
        return "Variant";
    case TKind::None:
        return "procedure";
    default:
        return TScriptValue::TypeName(TScriptType(int(kind)));
    }
}

qint64 IntegerToMoneyRaw(qint64 value)
{
    return MulChecked(value, 10000, "Currency overflow");
}

qint64 DoubleToMoneyRaw(double value)
{
    const double scaled = std::nearbyint(value * 10000.0);
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
        Fail(QStringLiteral("Currency overflow"));
    return qint64(scaled);
}

qint64 DoubleToInteger(double value)
{
    const double rounded = std::nearbyint(value);
    if (!std::isfinite(rounded) || std::fabs(rounded) >= 9.2e18)
        Fail(QStringLiteral("Integer overflow"));
    return qint64(rounded);
}

void CheckTextLength(qsizetype length)
{
    if (length > ScriptTree::MaxTextLength)
        Fail(QStringLiteral("Text too long"));
}

bool Equal(const TScriptValue &left, const TScriptValue &right)
{
    if (left.IsNull() || right.IsNull())
        return left.IsNull() && right.IsNull();
    const TScriptType a = left.Type(), b = right.Type();
    if (a == TScriptType::Object || b == TScriptType::Object) {
        // nil may be written as 0.
        if (a == TScriptType::Object && b == TScriptType::Object)
            return left.Object() == right.Object();
        const TScriptValue &object = a == TScriptType::Object ? left : right;
        const TScriptValue &other = a == TScriptType::Object ? right : left;
        if (other.Type() != TScriptType::Integer)
            Clash(left, right);
        return other.Integer() == 0 && object.Object() == nullptr;
    }
    return CompareValues(left, right) == 0;
}

bool InRange(const TScriptValue &value, const TScriptValue &low, const TScriptValue &high)
{
    if (value.IsNull() || low.IsNull() || high.IsNull())
        return false;
    return CompareValues(low, value) <= 0 && CompareValues(value, high) <= 0;
}

bool Truth(const TScriptValue &value)
{
    if (value.Type() == TScriptType::Boolean)
        return value.Boolean();
    if (value.IsNull())
        return false;
    Fail(QStringLiteral("Type of expression must be Boolean, not %1").arg(QLatin1String(TScriptValue::TypeName(value.Type()))));
}

TScriptValue Binary(TOp op, const TScriptValue &left, const TScriptValue &right)
{
    if (op == TOp::Eq || op == TOp::Ne)
        return TScriptValue::FromBoolean(Equal(left, right) == (op == TOp::Eq));
    if (left.IsNull() || right.IsNull())
        return IsRelation(op) ? TScriptValue::FromBoolean(false) : TScriptValue();
    switch (op) {
    case TOp::Lt:
        return TScriptValue::FromBoolean(CompareValues(left, right) < 0);
    case TOp::Gt:
        return TScriptValue::FromBoolean(CompareValues(left, right) > 0);
    case TOp::Le:
        return TScriptValue::FromBoolean(CompareValues(left, right) <= 0);
    case TOp::Ge:
        return TScriptValue::FromBoolean(CompareValues(left, right) >= 0);
    case TOp::Add:
        if (left.Type() == TScriptType::String && right.Type() == TScriptType::String) {
            CheckTextLength(left.Text().size() + right.Text().size());
            return TScriptValue::FromString(left.Text() + right.Text());
        }
        [[fallthrough]];
    case TOp::Sub:
    case TOp::Mul:
    case TOp::Div:
        if (!left.IsNumber() || !right.IsNumber())
            Clash(left, right);
        return Arithmetic(op, left, right);
    case TOp::And:
    case TOp::Or:
    case TOp::Xor:
        if (left.Type() == TScriptType::Boolean && right.Type() == TScriptType::Boolean) {
            const bool x = left.Boolean(), y = right.Boolean();
            return TScriptValue::FromBoolean(op == TOp::And ? x && y : op == TOp::Or ? x || y : x != y);
        }
        return IntegerOp(op, left, right);
    default:
        return IntegerOp(op, left, right);
    }
}

TScriptValue Negate(const TScriptValue &value)
{
    switch (value.Type()) {
    case TScriptType::Null:
        return value;
    case TScriptType::Integer:
        return TScriptValue::FromInteger(SubChecked(0, value.Integer(), "Integer overflow"));
    case TScriptType::Money:
        return TScriptValue::FromMoneyRaw(SubChecked(0, value.MoneyRaw(), "Currency overflow"));
    case TScriptType::Float:
        return TScriptValue::FromFloat(-value.Float());
    case TScriptType::DateTime:
        return TScriptValue::FromDateTime(-value.Float());
    default:
        Fail(QStringLiteral("Operator not applicable to %1").arg(QLatin1String(TScriptValue::TypeName(value.Type()))));
    }
}

TScriptValue Not(const TScriptValue &value)
{
    switch (value.Type()) {
    case TScriptType::Null:
        return value;
    case TScriptType::Boolean:
        return TScriptValue::FromBoolean(!value.Boolean());
    case TScriptType::Integer:
        return TScriptValue::FromInteger(~value.Integer());
    default:
        Fail(QStringLiteral("Operator not applicable to %1").arg(QLatin1String(TScriptValue::TypeName(value.Type()))));
    }
}

TScriptValue Convert(const TScriptValue &value, const TDeclaredType &type)
{
    const TScriptType from = value.Type();
    if (from == TScriptType::Null || type.Kind == TKind::Variant || type.Kind == TKind::None)
        return value;
    const auto clash = [&]() -> TScriptValue {
        Fail(ClashText(KindName(type.Kind), TScriptValue::TypeName(from)));
    };
    switch (type.Kind) {
    case TKind::Integer:
        switch (from) {
        case TScriptType::Integer:
            return value;
        case TScriptType::Money:
            return TScriptValue::FromInteger(qint64(DivideToEven(value.MoneyRaw(), 10000)));
        case TScriptType::Float:
        case TScriptType::DateTime:
            return TScriptValue::FromInteger(DoubleToInteger(value.Float()));
        default:
            return clash();
        }
    case TKind::Float:
        return value.IsNumber() ? TScriptValue::FromFloat(value.ToDouble()) : clash();
    case TKind::DateTime:
        return value.IsNumber() ? TScriptValue::FromDateTime(value.ToDouble()) : clash();
    case TKind::Money:
        switch (from) {
        case TScriptType::Money:
            return value;
        case TScriptType::Integer:
            return TScriptValue::FromMoneyRaw(IntegerToMoneyRaw(value.Integer()));
        case TScriptType::Float:
        case TScriptType::DateTime:
            return TScriptValue::FromMoneyRaw(DoubleToMoneyRaw(value.Float()));
        default:
            return clash();
        }
    case TKind::Boolean:
        return from == TScriptType::Boolean ? value : clash();
    case TKind::String:
        return from == TScriptType::String ? value : clash();
    case TKind::Object:
        if (from == TScriptType::Object)
            return value;
        if (from == TScriptType::Integer && value.Integer() == 0)
            return TScriptValue::FromObject(nullptr);
        return clash();
    default:
        return value;
    }
}

TDeclaredType BinaryType(TOp op, const TDeclaredType &left, const TDeclaredType &right, QString &error)
{
    const TKind a = left.Kind, b = right.Kind;
    const auto clash = [&] {
        error = ClashText(KindName(a), KindName(b));
        return TDeclaredType{};
    };
    if (a == TKind::None || b == TKind::None) {
        error = QStringLiteral("A procedure has no value");
        return {};
    }
    const bool variant = a == TKind::Variant || b == TKind::Variant;
    if (IsRelation(op)) {
        if (!variant) {
            const bool objects = a == TKind::Object || b == TKind::Object;
            const bool equality = op == TOp::Eq || op == TOp::Ne;
            if (objects ? !(equality && (a == b || a == TKind::Integer || b == TKind::Integer))
                        : !((IsNumeric(a) && IsNumeric(b)) || a == b))
                return clash();
        }
        return {TKind::Boolean};
    }
    switch (op) {
    case TOp::Div:
        if (!variant && !(IsNumeric(a) && IsNumeric(b)))
            return clash();
        return {TKind::Float};
    case TOp::IntDiv:
    case TOp::Mod:
    case TOp::Shl:
    case TOp::Shr:
        if ((a != TKind::Variant && a != TKind::Integer) || (b != TKind::Variant && b != TKind::Integer))
            return clash();
        return {TKind::Integer};
    case TOp::And:
    case TOp::Or:
    case TOp::Xor:
        if (variant)
            return {(a == TKind::Boolean || b == TKind::Boolean) ? TKind::Boolean : TKind::Variant};
        if (a == b && (a == TKind::Boolean || a == TKind::Integer))
            return {a};
        return clash();
    default:
        break;
    }
    // + - *
    if (variant)
        return {};
    if (op == TOp::Add && a == TKind::String && b == TKind::String)
        return {TKind::String};
    if (!IsNumeric(a) || !IsNumeric(b))
        return clash();
    const int rank = std::max(Rank(a), Rank(b));
    if (rank == 1)
        return {TKind::Integer};
    if (rank == 2)
        return {TKind::Money};
    if ((op == TOp::Add && (a == TKind::DateTime || b == TKind::DateTime))
        || (op == TOp::Sub && a == TKind::DateTime && b != TKind::DateTime))
        return {TKind::DateTime};
    return {TKind::Float};
}

bool CanConvert(const TDeclaredType &from, const TDeclaredType &to, QString &error)
{
    if (from.Kind == TKind::None) {
        error = QStringLiteral("A procedure has no value");
        return false;
    }
    if (from.Kind == TKind::Variant || to.Kind == TKind::Variant || from.Kind == to.Kind)
        return true;
    if (IsNumeric(from.Kind) && IsNumeric(to.Kind))
        return true;
    error = ClashText(KindName(to.Kind), KindName(from.Kind));
    return false;
}

} // namespace ScriptOps
