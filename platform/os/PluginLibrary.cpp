#include "platform/os/PluginLibrary.h"

#include "platform/os/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace PluginLibrary {

QString CheckedFile(const QString &folder, const QString &fileName, QString &error)
{
    if (!WinPath::IsSafeComponent(fileName)) {
        error = QStringLiteral("\"%1\" is not the name of a file of the plug-in folder").arg(fileName);
        return {};
    }
    const QFileInfo folderInfo(folder);
    if (folder.isEmpty() || !folderInfo.isDir()) {
        error = QStringLiteral("The plug-in folder \"%1\" does not exist").arg(folder);
        return {};
    }
    const QString path = WinPath::FindNoCase(folder, fileName);
    const QFileInfo info(path);
    if (!info.exists()) {
        error = QStringLiteral("Can not find \"%1\"").arg(path);
        return {};
    }
    const QString canonicalFolder = folderInfo.canonicalFilePath();
    const QFileInfo target(info.canonicalFilePath());
    if (!target.isFile() || target.absolutePath() != canonicalFolder) {
        error = QStringLiteral("\"%1\" is no file of the plug-in folder %2").arg(fileName, folder);
        return {};
    }
    if (target.permissions() & QFileDevice::WriteOther) {
        error = QStringLiteral("\"%1\" may be changed by any user and is not loaded").arg(path);
        return {};
    }
    if (QFileInfo(canonicalFolder).permissions() & QFileDevice::WriteOther) {
        error = QStringLiteral("The plug-in folder %1 may be changed by any user; \"%2\" is not loaded").arg(folder, fileName);
        return {};
    }
    return target.filePath();
}

std::unique_ptr<QLibrary> Open(const QString &folder, const QString &fileName, QString &error)
{
    const QString path = CheckedFile(folder, fileName, error);
    if (path.isEmpty())
        return nullptr;
    auto library = std::make_unique<QLibrary>(path);
    if (!library->load()) {
        error = library->errorString();
        return nullptr;
    }
    return library;
}

bool IsLoaded(const QString &path)
{
    // RTLD_NOLOAD only looks: it answers the loaded library (counting one more user) or nothing.
    void *handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle);
    return true;
}

} // namespace PluginLibrary
