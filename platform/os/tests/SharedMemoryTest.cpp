#include "platform/os/Exception.h"
#include "platform/os/SharedMemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>
#include <cstring>

TEST(SharedMemory, BlockIsZeroedSharedByNameAndReleasedOnlyByItsView)
{
    const QString name = QStringLiteral("TallricTestBlock") + QString::number(QCoreApplication::applicationPid());
    auto *first = static_cast<unsigned char *>(CreateGlobals(name, 12));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(FirstInstance);
    EXPECT_EQ(std::count(first, first + 12, 0), 12);
    first[4] = 42;

    auto *second = static_cast<unsigned char *>(CreateGlobals(name, 12));
    EXPECT_FALSE(FirstInstance);
    EXPECT_EQ(second[4], 42);

    int other = 0;
    EXPECT_FALSE(DestroyGlobals(&other));
    EXPECT_FALSE(DestroyGlobals(nullptr));
    EXPECT_TRUE(DestroyGlobals(second));
    EXPECT_FALSE(DestroyGlobals(second));
    EXPECT_EQ(first[4], 42);   // the other view stays
    EXPECT_TRUE(DestroyGlobals(first));
    EXPECT_EQ(OpenExistingGlobals(name, 12), nullptr);   // the maker gave the name back
}

TEST(SharedMemory, NamedLockExcludesAnExclusiveHolder)
{
    const QString name = QStringLiteral("TallricTestLock") + QString::number(QCoreApplication::applicationPid());
    TNamedLock a(name), b(name), c(name);
    EXPECT_TRUE(a.TryLockShared());
    EXPECT_TRUE(b.TryLockShared());
    EXPECT_FALSE(c.TryLockExclusive());
    a.Unlock();
    b.Unlock();
    EXPECT_TRUE(c.TryLockExclusive());
    EXPECT_FALSE(a.TryLockShared());
    EXPECT_TRUE(QFileInfo(c.FileName()).absolutePath() == SharedMemory::RuntimeFolder());
    QFile::remove(c.FileName());
}
