#include "platform/os/Exception.h"
#include "platform/os/SharedMemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A block that others may write could hold anything; it is neither opened nor created over, and
// it shows among the user's blocks until it is removed.
TEST(SharedMemory, BlockOthersMayWriteIsNotOpened)
{
    const QString name = QStringLiteral("TallricTestOpenBlock") + QString::number(QCoreApplication::applicationPid());
    const QByteArray objectName = SharedMemory::ObjectName(name);
    const int fd = shm_open(objectName.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 16), 0);
    ASSERT_EQ(fchmod(fd, 0666), 0);
    close(fd);

    EXPECT_TRUE(SharedMemory::BlockNames().contains(name));
    EXPECT_EQ(OpenExistingGlobals(name, 0), nullptr);
    EXPECT_THROW(CreateGlobals(name, 16), Exception);
    EXPECT_TRUE(SharedMemory::RemoveBlock(name));
    EXPECT_FALSE(SharedMemory::BlockNames().contains(name));
    EXPECT_FALSE(SharedMemory::RemoveBlock(name));
}
