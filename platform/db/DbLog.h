#pragma once
#include <QString>
#include <functional>

// Where the table layer reports what it found wrong and mended on its own (a damaged index file
// rebuilt from the table): the program's log once the foundation has taken it over, the standard
// error output before.
using TDbLogSink = std::function<void(const QString &text)>;
void SetDbLogSink(TDbLogSink sink);
void DbLogError(const QString &text);
