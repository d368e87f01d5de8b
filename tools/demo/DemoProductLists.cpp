/*
 * Copies the form templates built into the program as Qt resources to a folder on disk, leaving
 * alone files that are already there.
 */
#include "tools/demo/DemoProductLists.h"

#include "platform/os/Exception.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

void WriteShippedForms(const QString &resourceFolder, const QString &folderPath)
{
    const QDir folder(folderPath);
    if (!QDir().mkpath(folder.path()))
        throw Exception(QStringLiteral("Can not make %1").arg(folder.path()));
    QDirIterator shipped(resourceFolder, QDir::Files);
    while (shipped.hasNext()) {
        const QString source = shipped.next();
        const QString target = folder.filePath(QFileInfo(source).fileName());
        // Also lets the function run again over the same folder: QFile::copy refuses an existing
        // target, which would otherwise end in the exception below.
        if (QFileInfo::exists(target))
            continue;   // an installation's own template is never replaced
        if (!QFile::copy(source, target))
            throw Exception(QStringLiteral("Can not write %1").arg(target));
        // Files copied out of Qt resources are read-only; this makes them editable for their
        // owner.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
}

void WriteDemoProductLists(const QString &formsFolder)
{
    WriteShippedForms(QStringLiteral(":/forms/Products"), QDir(formsFolder).filePath(QStringLiteral("Products")));
}
