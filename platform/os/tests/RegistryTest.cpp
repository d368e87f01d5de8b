#include "platform/os/Registry.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class RegistryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.path());
    }
    QTemporaryDir Dir;
};

TEST_F(RegistryFixture, IntegersAndTextUnderAKey)
{
    const QString key = "\\Software\\QUARRO\\Tallric\\";
    {
        TRegistry reg;
        EXPECT_FALSE(reg.OpenKey(key, false));   // nothing there yet
        EXPECT_FALSE(reg.WriteInteger("Language", 2));
        ASSERT_TRUE(reg.OpenKey(key, true));
        EXPECT_FALSE(reg.ReadInteger("Language").has_value());
        EXPECT_TRUE(reg.WriteInteger("Language", 2));
        EXPECT_TRUE(reg.WriteString("Path", "C:\\Tallric\\Ini"));
        EXPECT_TRUE(reg.WriteString("Printer", "two"));
    }
    EXPECT_TRUE(QFile::exists(TRegistry::FileName(TRegistry::CurrentUser)));
    EXPECT_TRUE(TRegistry::FileName(TRegistry::CurrentUser).startsWith(Dir.path()));

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\QUARRO\\Tallric", false));
    EXPECT_EQ(reg.ReadInteger("Language"), 2);
    EXPECT_EQ(reg.ReadString("Path"), "C:\\Tallric\\Ini");
    EXPECT_FALSE(reg.ReadInteger("Printer").has_value());   // not an integer
    EXPECT_FALSE(reg.ValueExists("Missing"));
    reg.CloseKey();
    EXPECT_FALSE(reg.ValueExists("Language"));
}
