#include "tools/demo/DemoInstallation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(DemoInstallation, WritesSettingsAndFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteDemoInstallation(dir.path());
    QFile ini(QDir(dir.path()).filePath("Sales.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains("[SALES]\r\n"));
    EXPECT_TRUE(QDir(dir.path()).exists("DATA"));
}
