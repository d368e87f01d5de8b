#include "platform/os/PluginLibrary.h"

#include "platform/os/WinPath.h"

#include <QFileInfo>
#include <QLibrary>
#include <sys/stat.h>

std::unique_ptr<QLibrary> LoadPluginLibrary(const QString &folder, const QString &fileName, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return nullptr;
    };
    if (!WinPath::IsSafeComponent(fileName))
        return fail(QStringLiteral("%1 is not a file name in the plug-in folder").arg(fileName));
    if (folder.isEmpty())
        return fail(QStringLiteral("the plug-in folder is not set"));
    const QString path = WinPath::FindNoCase(folder, fileName);
    // The file the name finally leads to is checked, so a link cannot hide a writable target.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return fail(QStringLiteral("%1 does not exist").arg(path));
    if (status.st_mode & S_IWOTH)
        return fail(QStringLiteral("%1 may be written by any user").arg(path));
    const QString file = QFileInfo(path).absoluteFilePath();
    auto library = std::make_unique<QLibrary>(file);
    if (!library->load())
        return fail(library->errorString());
    // QLibrary falls back to other names ("lib" + name + ".so") when the file itself fails to
    // load: only the file checked here may stay loaded.
    if (QFileInfo(library->fileName()) != QFileInfo(file)) {
        library->unload();
        return fail(QStringLiteral("%1 does not load").arg(file));
    }
    return library;
}
