#include "tools/demo/tests/DemoCopy.h"
#include "tools/demo/DemoInstallation.h"

#include <QDir>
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
