#pragma once
#include <QString>
#include <memory>

class QLibrary;

// Libraries named in shared settings or tables (scanner drivers, the camera, plug-ins) are loaded
// only from the program's plug-in folder, by a bare file name found without regard to letter
// case, and never from a file that any user may write: such a file could have been replaced by
// anybody. Null (with the reason in `error`) when the name is no bare file
// name, the file is missing or unsafe, or it does not load.
std::unique_ptr<QLibrary> LoadPluginLibrary(const QString &folder, const QString &fileName, QString *error = nullptr);
