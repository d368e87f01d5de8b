#pragma once
#include "platform/script/ScriptTree.h"

// The operators and conversions of report scripts, on values (run time) and on declared types
// (compile time); both follow one table, so what compiles runs the same way. Failures raise
// EScriptFault.
namespace ScriptOps {

using ScriptTree::TDeclaredType;
using ScriptTree::TKind;
using ScriptTree::TOp;

// + - * / div mod shl shr xor = <> < > <= >=, and `and`/`or` on integers (bitwise). Null on
// either side gives Null, except = and <>, where Null equals only Null.
TScriptValue Binary(TOp op, const TScriptValue &left, const TScriptValue &right);
TScriptValue Negate(const TScriptValue &value);
TScriptValue Not(const TScriptValue &value);
// Equality as `=` has it, for `case` and `in`.
bool Equal(const TScriptValue &left, const TScriptValue &right);
// a <= value <= b, for the ranges of `case` and `in`.
bool InRange(const TScriptValue &value, const TScriptValue &low, const TScriptValue &high);
// A condition: a flag; Null counts as false.
bool Truth(const TScriptValue &value);

// The value as a variable of that type holds it: numbers convert among themselves (to Integer
// and Currency rounded to the nearest, ties to even), texts, flags and objects only to their own
// type; Null stays Null. A clash raises "Incompatible types: ...".
TScriptValue Convert(const TScriptValue &value, const TDeclaredType &type);

// The declared type of a value's run-time type.
TKind KindOf(TScriptType type);
const char *KindName(TKind kind);
// Compile time: the type of `left op right`, or an empty message replaced by the clash.
TDeclaredType BinaryType(TOp op, const TDeclaredType &left, const TDeclaredType &right, QString &error);
// Compile time: whether a value of `from` may be stored in `to`; the clash message when not.
bool CanConvert(const TDeclaredType &from, const TDeclaredType &to, QString &error);

// Money helpers on raw values (times 10000), raising "Currency overflow" out of range.
qint64 IntegerToMoneyRaw(qint64 value);
qint64 DoubleToMoneyRaw(double value);
qint64 DoubleToInteger(double value);
// A text no longer than scripts may build.
void CheckTextLength(qsizetype length);

} // namespace ScriptOps
