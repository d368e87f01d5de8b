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

TEST(DemoInstallation, CarriesTwoWeeksOfJournals)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteDemoInstallation(dir.path());
    const QDir data(QDir(dir.path()).filePath("DATA"));
    int days = 0;
    for (const QString &folder : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        days += QFile::exists(data.filePath(folder + "/SALEDATA.BIN")) ? 1 : 0;
    EXPECT_EQ(days, 14);
}
