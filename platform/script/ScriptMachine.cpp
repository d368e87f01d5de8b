#include "platform/script/ScriptMachine.h"

#include "platform/script/ScriptOps.h"

namespace ScriptTree {

TMachine::TMachine(TProgram &program, const ValueFormat::TFormatSettings &settings)
    : FProgram(program), FContext{settings}, FGlobals(program.Globals)
{
    FStack.resize(256);
}

void TMachine::Fail(const TNode *at, const QString &message)
{
    FAt = at;
    throw EScriptFault(message);
}

void TMachine::Reserve(size_t size)
{
    if (size > FStack.size())
        FStack.resize(std::max(size, FStack.size() * 2));
}

size_t TMachine::PushFrame(const TFunction &function)
{
    const size_t base = FTop;
    const size_t size = function.Slots.size();
    Reserve(base + size);
    for (size_t i = 0; i < size; ++i)
        FStack[base + i] = function.Slots[i];
    FTop = base + size;
    return base;
}

TScriptValue TMachine::RunFrame(const TFunction &function, size_t base)
{
    const size_t callerBase = FBase;
    FBase = base;
    ++FDepth;
    FNesting += function.Height;
    Exec(*function.Body);
    TScriptValue result = function.ResultSlot >= 0 ? std::move(FStack[base + size_t(function.ResultSlot)]) : TScriptValue();
    FNesting -= function.Height;
    --FDepth;
    FBase = callerBase;
    FTop = base;
    return result;
}

TScriptValue TMachine::Run(const TFunction &function, const TScriptValue *args, int count)
{
    FSteps = 0;
    FDepth = 0;
    FNesting = 0;
    FTop = 0;
    FBase = 0;
    FAt = nullptr;
    if (size_t(count) != function.Params.size())
        Fail(nullptr, QStringLiteral("%1 expects %2 arguments, not %3").arg(function.Name).arg(function.Params.size()).arg(count));
    const size_t base = PushFrame(function);
    for (int i = 0; i < count; ++i)
        FStack[base + size_t(i)] = ScriptOps::Convert(args[i], function.Params[size_t(i)]);
    return RunFrame(function, base);
}

TScriptValue TMachine::Call(const TFunction &function, TNode &call)
{
    // A call nests the tree of the function inside the caller's: both limits keep the native
    // stack that the walk takes bounded.
    if (FDepth >= MaxCallDepth || FNesting + function.Height > MaxNestingOfCalls)
        Fail(&call, QStringLiteral("Too many nested calls"));
    if (++FSteps > FStepLimit) {
        FAt = &call;
        throw EScriptStepLimit(QStringLiteral("Stopped after %1 steps").arg(FStepLimit));
    }
    const size_t base = PushFrame(function);
    for (size_t i = 0; i < call.Kids.size(); ++i) {
        TScriptValue value = Eval(*call.Kids[i]);
        FAt = call.Kids[i].get();
        FStack[base + i] = ScriptOps::Convert(value, function.Params[i]);
    }
    return RunFrame(function, base);
}

TScriptValue TMachine::Eval(TNode &node)
{
    switch (node.Op) {
    case TOp::Const:
        return node.Value;
    case TOp::Local:
        return FStack[FBase + size_t(node.Slot)];
    case TOp::Global:
        return FGlobals[size_t(node.Slot)];
    case TOp::Property:
        return ReadProperty(node);
    case TOp::Index:
        return CharAt(node);
    case TOp::Call:
        return Call(*FProgram.Functions[size_t(node.Slot)], node);
    case TOp::Builtin:
        return Builtin(node);
    case TOp::Cast: {
        TScriptValue value = Eval(*node.Kids[0]);
        FAt = &node;
        return ScriptOps::Convert(value, node.Type);
    }
    case TOp::Neg: {
        TScriptValue value = Eval(*node.Kids[0]);
        FAt = &node;
        return ScriptOps::Negate(value);
    }
    case TOp::Not: {
        TScriptValue value = Eval(*node.Kids[0]);
        FAt = &node;
        return ScriptOps::Not(value);
    }
    case TOp::And:
    case TOp::Or:
        return Logical(node);
    case TOp::In:
        return InSet(node);
    default: {
        TScriptValue left = Eval(*node.Kids[0]);
        TScriptValue right = Eval(*node.Kids[1]);
        FAt = &node;
        return ScriptOps::Binary(node.Op, left, right);
    }
    }
}

// `and` and `or` on flags look at their right side only when the left leaves the answer open; on
// integers they work bit by bit. An empty value counts as false.
TScriptValue TMachine::Logical(TNode &node)
{
    TScriptValue left = Eval(*node.Kids[0]);
    if (left.Type() != TScriptType::Boolean && !left.IsNull()) {
        TScriptValue right = Eval(*node.Kids[1]);
        FAt = &node;
        return ScriptOps::Binary(node.Op, left, right);
    }
    const bool isAnd = node.Op == TOp::And;
    const bool known = !left.IsNull() && left.Boolean();
    if (known != isAnd)
        return TScriptValue::FromBoolean(known);
    return TScriptValue::FromBoolean(Condition(*node.Kids[1]));
}

bool TMachine::Condition(TNode &node)
{
    TScriptValue value = Eval(node);
    FAt = &node;
    return ScriptOps::Truth(value);
}

TScriptValue TMachine::InSet(TNode &node)
{
    TScriptValue value = Eval(*node.Kids[0]);
    for (size_t i = 1; i < node.Kids.size(); ++i) {
        TNode &item = *node.Kids[i];
        if (item.Op == TOp::Range) {
            TScriptValue low = Eval(*item.Kids[0]);
            TScriptValue high = Eval(*item.Kids[1]);
            FAt = &item;
            if (ScriptOps::InRange(value, low, high))
                return TScriptValue::FromBoolean(true);
        } else {
            TScriptValue other = Eval(item);
            FAt = &item;
            if (!value.IsNull() && ScriptOps::Equal(value, other))
                return TScriptValue::FromBoolean(true);
        }
    }
    return TScriptValue::FromBoolean(false);
}

const TPublishedValue *TMachine::Resolve(TNode &node, const IPublishedObject &object)
{
    const TPublishedClass &cls = object.PublishedClass();
    const TPublishedValue *value = nullptr;
    if (&cls == node.Class) {
        value = node.Published;
    } else {
        // An object of another class than the one compiled for: looked up by name, and kept for
        // the next object of that class.
        if (&cls != node.SeenClass) {
            node.SeenClass = &cls;
            node.SeenValue = cls.Find(node.Name);
        }
        value = node.SeenValue;
    }
    if (!value)
        Fail(&node, QStringLiteral("%1 has no value '%2'").arg(cls.ClassName(), node.Name));
    return value;
}

TScriptValue TMachine::ReadProperty(TNode &node)
{
    TScriptValue object = Eval(*node.Kids[0]);
    if (object.IsNull())
        return {};
    if (object.Type() != TScriptType::Object)
        Fail(&node, QStringLiteral("'%1' is not an object").arg(QLatin1String(TScriptValue::TypeName(object.Type()))));
    // A missing cell reads as empty.
    if (!object.Object())
        return {};
    const TPublishedValue *value = Resolve(node, *object.Object());
    if (!value->Get)
        Fail(&node, QStringLiteral("'%1' cannot be read").arg(node.Name));
    FAt = &node;
    return TScriptValue::FromPublished(value->Get(*object.Object()), value->Kind);
}

void TMachine::WriteProperty(TNode &node, const TScriptValue &value)
{
    TScriptValue object = Eval(*node.Kids[0]);
    if (object.IsNull() || (object.Type() == TScriptType::Object && !object.Object()))
        return;   // nothing to write to
    if (object.Type() != TScriptType::Object)
        Fail(&node, QStringLiteral("'%1' is not an object").arg(QLatin1String(TScriptValue::TypeName(object.Type()))));
    const TPublishedValue *published = Resolve(node, *object.Object());
    if (!published->Set)
        Fail(&node, QStringLiteral("'%1' is read only").arg(node.Name));
    FAt = &node;
    const TKind kind = published->Kind == TPublishedKind::Integer || published->Kind == TPublishedKind::Int64 ? TKind::Integer
                     : published->Kind == TPublishedKind::Float                                             ? TKind::Float
                     : published->Kind == TPublishedKind::Money                                             ? TKind::Money
                     : published->Kind == TPublishedKind::Boolean                                           ? TKind::Boolean
                     : published->Kind == TPublishedKind::Text                                              ? TKind::String
                                                                                                            : TKind::DateTime;
    const TScriptValue converted = ScriptOps::Convert(value, {kind});
    if (published->Kind == TPublishedKind::Integer && !converted.IsNull()
        && (converted.Integer() < std::numeric_limits<qint32>::min() || converted.Integer() > std::numeric_limits<qint32>::max()))
        Fail(&node, QStringLiteral("Integer overflow"));
    published->Set(*object.Object(), converted.ToPublished(published->Kind));
}

TScriptValue TMachine::CharAt(TNode &node)
{
    TScriptValue text = Eval(*node.Kids[0]);
    TScriptValue index = Eval(*node.Kids[1]);
    FAt = &node;
    if (text.IsNull() || index.IsNull())
        return {};
    if (text.Type() != TScriptType::String || index.Type() != TScriptType::Integer)
        Fail(&node, QStringLiteral("Incompatible types: '%1' and '%2'")
                        .arg(QLatin1String(TScriptValue::TypeName(text.Type())), QLatin1String(TScriptValue::TypeName(index.Type()))));
    const qint64 i = index.Integer();
    if (i < 1 || i > text.Text().size())
        Fail(&node, QStringLiteral("Index %1 out of range").arg(i));
    return TScriptValue::FromString(QString(text.Text().at(qsizetype(i - 1))));
}

TScriptValue TMachine::Builtin(TNode &node)
{
    const ScriptLibrary::TEntry &entry = ScriptLibrary::At(node.Slot);
    const size_t base = FTop;
    const size_t count = node.Kids.size();
    Reserve(base + count);
    FTop = base + count;
    bool empty = false;
    for (size_t i = 0; i < count; ++i) {
        TScriptValue value = Eval(*node.Kids[i]);
        empty = empty || (value.IsNull() && !entry.TakesNull);
        FStack[base + i] = std::move(value);
    }
    FTop = base;
    if (empty)
        return {};
    FAt = &node;
    TScriptValue result = entry.Function(FStack.data() + base, int(count), FContext);
    if (result.Type() == TScriptType::String)
        ScriptOps::CheckTextLength(result.Text().size());
    return result;
}

void TMachine::Store(TNode &target, const TScriptValue &value)
{
    FAt = &target;
    switch (target.Op) {
    case TOp::Local:
        FStack[FBase + size_t(target.Slot)] = ScriptOps::Convert(value, target.Type);
        break;
    case TOp::Global:
        FGlobals[size_t(target.Slot)] = ScriptOps::Convert(value, target.Type);
        break;
    default:
        WriteProperty(target, value);
        break;
    }
}

TMachine::TFlow TMachine::Exec(TNode &node)
{
    if (++FSteps > FStepLimit) {
        FAt = &node;
        throw EScriptStepLimit(QStringLiteral("Stopped after %1 steps").arg(FStepLimit));
    }
    switch (node.Op) {
    case TOp::Block:
        for (auto &kid : node.Kids) {
            const TFlow flow = Exec(*kid);
            if (flow != TFlow::Next)
                return flow;
        }
        return TFlow::Next;
    case TOp::Assign: {
        TScriptValue value = Eval(*node.Kids[1]);
        Store(*node.Kids[0], value);
        return TFlow::Next;
    }
    case TOp::Discard:
        Eval(*node.Kids[0]);
        return TFlow::Next;
    case TOp::If:
        if (Condition(*node.Kids[0]))
            return Exec(*node.Kids[1]);
        return node.Kids.size() > 2 ? Exec(*node.Kids[2]) : TFlow::Next;
    case TOp::Case:
        return Case(node);
    case TOp::For:
        return For(node);
    case TOp::While:
        while (Condition(*node.Kids[0])) {
            const TFlow flow = Exec(*node.Kids[1]);
            if (flow == TFlow::Break)
                break;
            if (flow == TFlow::Exit)
                return flow;
        }
        return TFlow::Next;
    case TOp::Repeat:
        do {
            const TFlow flow = Exec(*node.Kids[0]);
            if (flow == TFlow::Break)
                break;
            if (flow == TFlow::Exit)
                return flow;
        } while (!Condition(*node.Kids[1]));
        return TFlow::Next;
    case TOp::Exit:
        if (!node.Kids.empty()) {
            // Exit(value) sets the result of the running function.
            TScriptValue value = Eval(*node.Kids[0]);
            FAt = &node;
            FStack[FBase + size_t(node.Slot)] = ScriptOps::Convert(value, node.Type);
        }
        return TFlow::Exit;
    case TOp::Break:
        return TFlow::Break;
    case TOp::Continue:
        return TFlow::Continue;
    default:
        Fail(&node, QStringLiteral("Statement expected"));
    }
}

TMachine::TFlow TMachine::Case(TNode &node)
{
    TScriptValue selector = Eval(*node.Kids[0]);
    const size_t items = node.Kids.size() - (node.Flag ? 1 : 0);
    for (size_t i = 1; i < items; ++i) {
        TNode &item = *node.Kids[i];
        for (size_t l = 0; l + 1 < item.Kids.size(); ++l) {
            const TNode &label = *item.Kids[l];
            FAt = &label;
            const bool match = label.Op == TOp::Range ? ScriptOps::InRange(selector, label.Kids[0]->Value, label.Kids[1]->Value)
                                                      : ScriptOps::Equal(selector, label.Value);
            if (match)
                return Exec(*item.Kids.back());
        }
    }
    return node.Flag ? Exec(*node.Kids.back()) : TFlow::Next;
}

TMachine::TFlow TMachine::For(TNode &node)
{
    TNode &variable = *node.Kids[0];
    TScriptValue from = Eval(*node.Kids[1]);
    TScriptValue to = Eval(*node.Kids[2]);
    FAt = &node;
    from = ScriptOps::Convert(from, {TKind::Integer});
    to = ScriptOps::Convert(to, {TKind::Integer});
    if (from.IsNull() || to.IsNull())
        return TFlow::Next;
    const bool down = node.Flag;
    const qint64 first = from.Integer(), last = to.Integer();
    if (down ? first < last : first > last)
        return TFlow::Next;
    for (qint64 i = first;; down ? --i : ++i) {
        Store(variable, TScriptValue::FromInteger(i));
        const TFlow flow = Exec(*node.Kids[3]);
        if (flow == TFlow::Break)
            break;
        if (flow == TFlow::Exit)
            return flow;
        if (i == last)
            break;
    }
    return TFlow::Next;
}

} // namespace ScriptTree
