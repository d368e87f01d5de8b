#pragma once
#include "platform/script/ScriptLibrary.h"
#include "platform/script/ScriptTree.h"

// Runs the functions of a compiled script: a walk over the tree with one value stack, made once
// and reused, so a call allocates nothing of its own.
namespace ScriptTree {

// A call stopped at the step limit.
class EScriptStepLimit : public EScriptFault {
public:
    using EScriptFault::EScriptFault;
};

class TMachine {
public:
    TMachine(TProgram &program, const ValueFormat::TFormatSettings &settings);

    // Calls a function with its arguments; raises EScriptFault (FaultAt() tells where).
    TScriptValue Run(const TFunction &function, const TScriptValue *args, int count);

    void SetStepLimit(qint64 steps) { FStepLimit = steps; }
    // The node being worked on when the last fault was raised; nullptr before any.
    const TNode *FaultAt() const { return FAt; }

private:
    enum class TFlow { Next, Break, Continue, Exit };

    TScriptValue Eval(TNode &node);
    TFlow Exec(TNode &node);
    TScriptValue Logical(TNode &node);
    TScriptValue ReadProperty(TNode &node);
    void WriteProperty(TNode &node, const TScriptValue &value);
    const TPublishedValue *Resolve(TNode &node, const IPublishedObject &object);
    TScriptValue CharAt(TNode &node);
    TScriptValue Builtin(TNode &node);
    TScriptValue Call(const TFunction &function, TNode &call);
    TScriptValue InSet(TNode &node);
    void Store(TNode &target, const TScriptValue &value);
    bool Condition(TNode &node);
    TFlow Case(TNode &node);
    TFlow For(TNode &node);

    // Makes room for a frame of the function above the stack's top and fills it with its
    // starting values; answers the frame's base.
    size_t PushFrame(const TFunction &function);
    TScriptValue RunFrame(const TFunction &function, size_t base);
    void Reserve(size_t size);
    [[noreturn]] void Fail(const TNode *at, const QString &message);

    TProgram &FProgram;
    ScriptLibrary::TContext FContext;
    std::vector<TScriptValue> FGlobals;
    std::vector<TScriptValue> FStack;
    size_t FTop = 0;
    size_t FBase = 0;
    qint64 FSteps = 0;
    qint64 FStepLimit = 1000000;
    int FDepth = 0;
    int FNesting = 0;
    const TNode *FAt = nullptr;
};

} // namespace ScriptTree
