#pragma once
#include <QString>
#include <functional>

// The sandboxed interpreter of report scripts (Script.h), and where it reports what failed.
namespace ScriptLayer {
const char *Name();

// Where scripts report what failed while they compiled or ran: the program's log once the
// foundation has taken it over, the standard error output before.
using TLogSink = std::function<void(const QString &text)>;
void SetLogSink(TLogSink sink);
void Log(const QString &text);
}
