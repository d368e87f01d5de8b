#pragma once
#include "platform/script/ScriptValue.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

// The compiled form of a report script, shared by the compiler and the machine that runs it; no
// part of the interface of the layer.
namespace ScriptTree {

// The declared type of a variable, parameter, result or expression. Variant is decided at run
// time; None is what a procedure gives.
enum class TKind : std::uint8_t { Variant, Integer, Float, Money, Boolean, String, DateTime, Object, None };

struct TDeclaredType {
    TKind Kind = TKind::Variant;
    const TPublishedClass *Class = nullptr;   // Object: the registered class, nullptr for TObject
};

enum class TOp : std::uint8_t {
    // Expressions
    Const,      // Value
    Local,      // Slot of the running function's frame
    Global,     // Slot of the script's globals
    Property,   // Kids[0].Name: a published value
    Index,      // Kids[0][Kids[1]]: one character of a text
    Call,       // Slot: the function; Kids: the arguments
    Builtin,    // Slot: the library function; Kids: the arguments (open-array items flattened)
    Cast,       // Kids[0] converted to Type: Integer(x), Currency(x), TSalesCell(x)
    Neg, Not,
    Add, Sub, Mul, Div, IntDiv, Mod, Shl, Shr,
    And, Or, Xor,
    Eq, Ne, Lt, Gt, Le, Ge,
    In,         // Kids[0] in [Kids[1..]]; a Range kid is a..b
    Range,
    // Statements
    Block,      // Kids in order
    Assign,     // Kids[0] (Local, Global or Property) := Kids[1]
    Discard,    // Kids[0], a call whose value is not used
    If,         // Kids: condition, then[, else]
    Case,       // Kids: selector, CaseItem..., optional Block (else, Flag set)
    CaseItem,   // Kids: labels (Const or Range of Consts)..., the statement last
    For,        // Kids: the variable (Local or Global), from, to, body; Flag: downto
    While,      // Kids: condition, body
    Repeat,     // Kids: body (Block), condition
    Exit,       // Kids: the result, when given
    Break,
    Continue,
};

struct TNode {
    TOp Op = TOp::Const;
    TDeclaredType Type;         // an expression's static type
    bool Flag = false;
    int Line = 0;
    int Column = 0;
    int Slot = -1;
    int Height = 1;             // of the subtree: how deep evaluating it nests
    QString Name;               // Property: the name as written
    TScriptValue Value;         // Const
    // Property: the value resolved when the object's class is known at compile time, and the one
    // last looked up for objects of another class.
    const TPublishedClass *Class = nullptr;
    const TPublishedValue *Published = nullptr;
    const TPublishedClass *SeenClass = nullptr;
    const TPublishedValue *SeenValue = nullptr;
    std::vector<std::unique_ptr<TNode>> Kids;
};

struct TFunction {
    QString Name;
    int Line = 0;
    int Column = 0;
    std::vector<TDeclaredType> Params;
    TDeclaredType Result;               // Kind None for a procedure
    int ResultSlot = -1;
    // Every slot of a frame (parameters, Result, variables) with its starting value.
    std::vector<TScriptValue> Slots;
    std::unique_ptr<TNode> Body;        // nullptr until the body is compiled
    int Height = 1;
};

struct TProgram {
    std::vector<std::unique_ptr<TFunction>> Functions;
    QHash<QString, int> FunctionIndex;  // lower-case name -> position
    std::vector<TScriptValue> Globals;   // starting values
    std::unique_ptr<TFunction> Main;    // the block "begin ... end." when the script has one
};

// The limits that keep a script from exhausting the stack: how deep one function's tree may nest,
// and how deep the trees of the calls open at one time may nest together.
constexpr int MaxHeight = 200;
constexpr int MaxNestingOfCalls = 1000;
constexpr int MaxCallDepth = 100;
// The longest text a script may build.
constexpr int MaxTextLength = 1 << 20;

} // namespace ScriptTree
