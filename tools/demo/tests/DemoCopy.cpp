#include "tools/demo/tests/DemoCopy.h"
#include "tools/demo/DemoInstallation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

void CopyDemoInstallation(const QString &folder)
{
    const QString shared = qEnvironmentVariable("TALLRIC_SHARED_DEMO");
    if (shared.isEmpty() || !QFileInfo::exists(QDir(shared).filePath(QStringLiteral("Sales.ini")))) {
        WriteDemoInstallation(folder);
        return;
    }
    ASSERT_TRUE(QDir().mkpath(folder));
    // cp keeps the files' times, which the journals' readers compare.
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral("--"), shared + QStringLiteral("/."), folder});
    ASSERT_TRUE(copy.waitForFinished(60000));
    ASSERT_EQ(copy.exitCode(), 0) << copy.readAllStandardError().toStdString();
}

QMap<QString, QByteArray> FileHashes(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(&file);
        files.insert(base.relativeFilePath(path), file.isOpen() ? hash.result() : QByteArrayLiteral("unreadable"));
    }
    return files;
}

QStringList ChangedFiles(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
{
    QStringList paths = before.keys() + after.keys();
    paths.removeDuplicates();
    paths.sort();
    QStringList changed;
    for (const QString &path : paths)
        if (before.value(path) != after.value(path))
            changed << path + (!before.contains(path) ? QStringLiteral(" (added)") : !after.contains(path) ? QStringLiteral(" (removed)") : QString());
    return changed;
}
