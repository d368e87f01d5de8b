#include "platform/os/WinPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(WinPath, MapsDrivesSharesAndRelativePaths)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("DATA/Archive"));
    QFile file(dir.path() + "/DATA/PRODUCT.DBF");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    WinPath::ResetRoots();
    WinPath::SetDriveRoot('C', dir.path());
    WinPath::SetShareRoot("server", "Tallric", dir.path());
    struct Case { QString in; QString expected; };
    const Case cases[] = {
        {"C:\\data\\Product.dbf", dir.path() + "/DATA/PRODUCT.DBF"},
        {"c:/Data/archive", dir.path() + "/DATA/Archive"},
        {"\\\\SERVER\\tallric\\data\\new.dbf", dir.path() + "/DATA/new.dbf"},
        {"data\\..\\DATA\\.\\product.DBF", dir.path() + "/DATA/PRODUCT.DBF"},
        {"D:\\x", "/mnt/d/x"},
        {"\\\\host\\share\\y", "/mnt/host/share/y"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WinPath::ToLocal(c.in, dir.path()), c.expected) << qPrintable(c.in);
    EXPECT_EQ(WinPath::ToLocal("..\\x", dir.path() + "/DATA/"), dir.path() + "/x");   // base given with a separator
    EXPECT_TRUE(WinPath::IsAbsolute("\\\\a\\b"));
    EXPECT_TRUE(WinPath::IsAbsolute("x:\\"));
    EXPECT_FALSE(WinPath::IsAbsolute("DATA\\x"));
    WinPath::ResetRoots();
}

TEST(WinPath, SafeComponents)
{
    for (const char *bad : {"", ".", "..", "a/b", "a\\b", "c:x", "tab\there"})
        EXPECT_FALSE(WinPath::IsSafeComponent(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(WinPath::IsSafeComponent("Managers group"));
    EXPECT_EQ(WinPath::SafeComponent("../etc/passwd"), ".._etc_passwd");
    EXPECT_EQ(WinPath::SafeComponent(".."), "_");
}

// A folder listed once answers each name as FindNoCase does: the exact name first, else a name
// of another letter case, else the new file's path; names made after the listing are not seen.
TEST(WinPath, FolderListedOnceFindsAsFindNoCase)
{
    QTemporaryDir dir;
    for (const char *name : {"PRODUCT.DBF", "pos1.POS", "Exact.txt", "exact.TXT", "Sub"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const WinPath::TNoCaseFolder folder(dir.path());
    for (const char *name : {"product.dbf", "POS1.pos", "Exact.txt", "exact.TXT", "EXACT.txt", "sub", "missing.srv"})
        EXPECT_EQ(folder.Find(name), WinPath::FindNoCase(dir.path(), name)) << name;
    EXPECT_EQ(folder.Find("pos1.pos"), dir.filePath("pos1.POS"));
    EXPECT_EQ(folder.Find("missing.srv"), dir.filePath("missing.srv"));
    QFile later(dir.filePath("LATER.srv"));
    ASSERT_TRUE(later.open(QIODevice::WriteOnly));
    EXPECT_EQ(folder.Find("later.srv"), dir.filePath("later.srv"));
}
