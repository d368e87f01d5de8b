#pragma once
#include "platform/script/ScriptTree.h"
#include "platform/script/ValueFormat.h"

// The functions every report script may call: text, number and date functions and formatting.
// They are pure: none reaches a file, a process, the network or the environment; the clock is
// read by Now, Date and Time only.
namespace ScriptLibrary {

struct TContext {
    const ValueFormat::TFormatSettings &Settings;
};

using TFunctionPtr = TScriptValue (*)(const TScriptValue *args, int count, const TContext &context);

struct TEntry {
    const char *Name;
    std::uint8_t MinArgs;
    std::uint8_t MaxArgs;
    ScriptTree::TKind Result;
    // The last parameter is an open array: Format('%d %s', [1, 'a']).
    bool ListArg;
    // Called with Null arguments too; any other function gives Null for a Null argument.
    bool TakesNull;
    TFunctionPtr Function;
    // Reads the clock (Now, Date, Time): never worked out at compile time.
    bool ReadsClock = false;
};

// The function of that name (lower case), or -1.
int Find(const QString &lowerName);
const TEntry &At(int index);

} // namespace ScriptLibrary
