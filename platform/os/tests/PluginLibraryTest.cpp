#include "platform/os/PluginLibrary.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void WriteFile(const QString &path, QFileDevice::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    file.close();
    ASSERT_TRUE(file.setPermissions(permissions));
}

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

} // namespace

TEST(PluginLibrary, OnlyBareNamesOfSafeFilesInsideTheFolder)
{
    QTemporaryDir dir;
    const QString plugins = dir.filePath("plugins");
    ASSERT_TRUE(QDir().mkpath(plugins));
    ASSERT_TRUE(QFile::setPermissions(plugins, OwnerOnly));
    WriteFile(plugins + "/Editor.so", OwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    WriteFile(plugins + "/Open.so", OwnerOnly | QFileDevice::WriteOther);
    WriteFile(dir.filePath("Outside.so"), OwnerOnly);
    ASSERT_TRUE(QFile::link(dir.filePath("Outside.so"), plugins + "/Link.so"));
    ASSERT_TRUE(QFile::link(plugins + "/Editor.so", plugins + "/Inner.so"));

    QString error;
    EXPECT_EQ(PluginLibrary::CheckedFile(plugins, "editor.SO", error), QDir(plugins).canonicalPath() + "/Editor.so");
    EXPECT_FALSE(PluginLibrary::CheckedFile(plugins, "Inner.so", error).isEmpty());   // a link inside the folder
    const char *refused[] = {"", "..", "../Outside.so", "sub/Editor.so", "C:\\Editor.so", "Missing.so", "Open.so", "Link.so"};
    for (const char *name : refused) {
        error.clear();
        EXPECT_TRUE(PluginLibrary::CheckedFile(plugins, name, error).isEmpty()) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
    // A file that is no library is refused by the loader, with its reason.
    error.clear();
    EXPECT_EQ(PluginLibrary::Open(plugins, "Editor.so", error), nullptr);
    EXPECT_FALSE(error.isEmpty());

    // A folder anybody may write: nothing in it is loaded.
    ASSERT_TRUE(QFile::setPermissions(plugins, OwnerOnly | QFileDevice::WriteOther | QFileDevice::ExeOther));
    error.clear();
    EXPECT_TRUE(PluginLibrary::CheckedFile(plugins, "Editor.so", error).isEmpty());
    EXPECT_TRUE(error.contains("plug-in folder"));
    ASSERT_TRUE(QFile::setPermissions(plugins, OwnerOnly));
}
