#pragma once
#include "platform/script/ScriptTree.h"
#include "platform/script/ValueFormat.h"

// Reads a report script and builds its tree: names resolved to slots, functions and published
// values, types checked where they are declared, constant parts worked out once.
namespace ScriptCompiler {

// A text that does not compile: the message and where (line and column from 1).
class EScriptCompileError : public Exception {
public:
    EScriptCompileError(const QString &message, int line, int column)
        : Exception(message), Line(line), Column(column)
    {
    }
    int Line;
    int Column;
};

// The registered classes by lower-case name.
using TClasses = QHash<QString, const TPublishedClass *>;

// Compiles `text` into `program` (which must be empty); raises EScriptCompileError. `settings`
// are those the library functions worked out at compile time use.
void Compile(const QString &text, const TClasses &classes, const ValueFormat::TFormatSettings &settings,
             ScriptTree::TProgram &program);

} // namespace ScriptCompiler
