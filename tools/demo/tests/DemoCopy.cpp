/*
 * Gives tests their demo data, copied from a shared folder where there is one and written on the
 * spot otherwise. The environment variable TALLRIC_SHARED_DEMO names the shared installation, and
 * the journals stand beside it under the same name with a suffix. The hash functions let a test
 * compare a folder before and after a step.
 */
#include "tools/demo/tests/DemoCopy.h"
#include "tools/demo/DemoInstallation.h"
#include "tools/demo/DemoJournal.h"
#include "testing/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The shared installation's folder with `suffix` added, with all it holds, into `folder`; false
// where there is none that holds `marker`.
bool CopyShared(const QString &suffix, const QString &marker, const QString &folder)
{
    const QString shared = qEnvironmentVariable("TALLRIC_SHARED_DEMO");
    const QString from = shared + suffix;
    // The empty name is ruled out first, as the suffix alone would otherwise be taken for a
    // relative path.
    if (shared.isEmpty() || !QFileInfo::exists(QDir(from).filePath(marker)))
        return false;
    EXPECT_TRUE(QDir().mkpath(folder));
    // cp keeps the files' times, which the journals' readers compare.
    QProcess copy;
    // The "/." copies what the folder holds, hidden files too, and not the folder itself; "--"
    // keeps a path from being read as an option.
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral("--"), from + QStringLiteral("/."), folder});
    EXPECT_TRUE(copy.waitForFinished(60000));
    EXPECT_EQ(copy.exitCode(), 0) << copy.readAllStandardError().toStdString();
    return true;
}

QDate JournalDay()
{
    return QDate(DemoJournalYear, DemoJournalMonth, DemoJournalDay);
}

} // namespace

void CopyDemoInstallation(const QString &folder)
{
    if (!CopyShared(QString(), QStringLiteral("Sales.ini"), folder))
        WriteDemoInstallation(folder);
}

void CopyDemoJournal(const QString &dataFolder)
{
    if (!CopyShared(QStringLiteral("-journal"), QStringLiteral("SALEDATA.DBF"), dataFolder))
        WriteDemoJournal(dataFolder, JournalDay());
}

// The journals CopyDemoJournal copies, written into args[0] before the demo cases.
TALLRIC_TEST_HELPER(WriteSharedJournal)
{
    QDir(args.value(0)).removeRecursively();
    if (!QDir().mkpath(args.value(0)))
        return 1;
    // The same day as in CopyDemoJournal, so a copied journal and one written on the spot cover
    // the same dates.
    WriteDemoJournal(args.value(0), JournalDay());
    return 0;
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
        // Paths are kept relative to the folder, so the maps of two different folders can be
        // compared.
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
    // A path missing from one map gives an empty value there, which differs from any stored one,
    // so added and removed files are listed too.
    for (const QString &path : paths)
        if (before.value(path) != after.value(path))
            changed << path + (!before.contains(path) ? QStringLiteral(" (added)") : !after.contains(path) ? QStringLiteral(" (removed)") : QString());
    return changed;
}
