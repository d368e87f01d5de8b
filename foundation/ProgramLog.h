#pragma once
#include <QString>

// The one door through which the foundation and the core write warnings and errors until the
// program log exists; it will be pointed at the program log's file then, and callers stay as
// they are. Never pass secrets (passwords, card codes) to it.
namespace ProgramLog {

void Warning(const QString &text);
void Error(const QString &text);

} // namespace ProgramLog
