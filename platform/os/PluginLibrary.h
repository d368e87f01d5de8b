#pragma once
#include <QString>
#include <memory>

class QLibrary;

// Plug-in libraries named in shared settings or tables are loaded only from the program's plug-in
// folder, by bare file name.
namespace PluginLibrary {

// The file of `fileName` in `folder`, or why it may not be loaded: a name with a folder part (or
// "." and ".."), a file that does not exist, that is not a regular file, that lies outside the
// folder once links are followed, or that any user may write, or lying in a folder any user may
// write. The name is looked up without regard to letter case.
QString CheckedFile(const QString &folder, const QString &fileName, QString &error);

// Loads the library; null with `error` set when the file is refused or does not load.
std::unique_ptr<QLibrary> Open(const QString &folder, const QString &fileName, QString &error);

// Whether the library file at `path` (a resolved path, as CheckedFile gives it) is loaded in the
// process already, by this program's loader or any other.
bool IsLoaded(const QString &path);

} // namespace PluginLibrary
