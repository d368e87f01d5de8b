#include "foundation/zrFileOperations.h"

#include "platform/os/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

void zrTryCopyFile(const QString &sourceFile, const QString &destFile, bool overwriteExisting)
{
    bool copied = false;
    if (!QFileInfo::exists(destFile)) {
        copied = QFile::copy(sourceFile, destFile);
    } else if (overwriteExisting) {
        // Copied beside the target and renamed over it, so a failed copy leaves the old file whole.
        const QString partial = destFile + QStringLiteral(".copying");
        QFile::remove(partial);
        if (QFile::copy(sourceFile, partial)) {
            std::error_code error;
            std::filesystem::rename(QFile::encodeName(partial).constData(), QFile::encodeName(destFile).constData(), error);
            copied = !error;
        }
        if (!copied)
            QFile::remove(partial);
    }
    if (!copied)
        throw Exception(QStringLiteral("Can not copy file from %1 to %2").arg(sourceFile, destFile));
}

QStringList zrGetFileListWithMask(const QString &fileMask, const QString &inDirectory)
{
    const QDir folder(inDirectory);
    QStringList result;
    const QStringList names = folder.entryList({fileMask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names)
        result << folder.filePath(name);
    return result;
}

void zrDeleteFileList(const QStringList &files)
{
    for (const QString &file : files)
        QFile::remove(file);
}

void zrCopyMaskedFiles(const QString &fileMask, const QString &fromDirectory, const QString &toDirectory,
                       bool deleteAfterCopying, bool noException, bool overwriteExisting)
{
    try {
        if (!QDir().mkpath(toDirectory))
            throw Exception(QStringLiteral("Can not create folder %1").arg(toDirectory));
        const QDir target(toDirectory);
        QStringList copiedSources;
        QStringList copiedTargets;
        for (const QString &source : zrGetFileListWithMask(fileMask, fromDirectory)) {
            const QString destination = target.filePath(QFileInfo(source).fileName());
            try {
                zrTryCopyFile(source, destination, overwriteExisting);
            } catch (const Exception &) {
                if (noException)
                    continue;
                zrDeleteFileList(copiedTargets);
                throw;
            }
            copiedSources << source;
            copiedTargets << destination;
        }
        if (deleteAfterCopying)
            zrDeleteFileList(copiedSources);
    } catch (const Exception &) {
        if (!noException)
            throw;
    }
}
