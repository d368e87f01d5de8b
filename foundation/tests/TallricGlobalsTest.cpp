#include "foundation/TallricGlobals.h"
#include "platform/os/SharedMemory.h"

#include <QCoreApplication>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

// A library of this process finds the block by the process id; it starts empty and shows what the
// program publishes.
TEST(TallricGlobals, ProcessBlockIsFoundByItsPidAndStartsEmpty)
{
    ASSERT_EQ(TallricGlobals(), nullptr);
    {
        TProcessUnits units;
        PGlobals globals = TallricGlobals();
        ASSERT_NE(globals, nullptr);
        EXPECT_EQ(globals->SkinName, nullptr);
        EXPECT_EQ(globals->AppDictionary, nullptr);
        EXPECT_EQ(globals->AppDictionaries, nullptr);

        units.SetSkinName("Lilian");
        auto *seen = static_cast<PGlobals>(OpenExistingGlobals(TallricGlobalsName(QCoreApplication::applicationPid()), sizeof(TGlobals)));
        ASSERT_NE(seen, nullptr);
        ASSERT_NE(seen->SkinName, nullptr);
        EXPECT_EQ(*seen->SkinName, "Lilian");
        EXPECT_TRUE(DestroyGlobals(seen));
        EXPECT_EQ(OpenExistingGlobals(TallricGlobalsName(QCoreApplication::applicationPid() + 1), sizeof(TGlobals)), nullptr);
    }
    EXPECT_EQ(TallricGlobals(), nullptr);
    EXPECT_EQ(OpenExistingGlobals(TallricGlobalsName(QCoreApplication::applicationPid()), sizeof(TGlobals)), nullptr);
}

// A process that ended without giving its block back leaves it under its id. A later process that
// gets the same id must neither fail to start (a block of another size) nor read the old
// references (a block of the same size).
TEST(TallricGlobals, BlockLeftByAnEndedProcessWithTheSameIdIsReplaced)
{
    const QByteArray name = SharedMemory::ObjectName(TallricGlobalsName(QCoreApplication::applicationPid()));
    for (const std::size_t size : {sizeof(TGlobals), std::size_t(4)}) {
        const int fd = shm_open(name.constData(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
        void *view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        ASSERT_NE(view, MAP_FAILED);
        std::memset(view, 0xAB, size);
        munmap(view, size);
        {
            TProcessUnits units;
            PGlobals globals = TallricGlobals();
            ASSERT_NE(globals, nullptr) << size;
            EXPECT_EQ(globals->SkinName, nullptr) << size;
            EXPECT_EQ(globals->AppDictionary, nullptr) << size;
            EXPECT_EQ(globals->AppDictionaries, nullptr) << size;
        }
        EXPECT_EQ(OpenExistingGlobals(TallricGlobalsName(QCoreApplication::applicationPid()), 0), nullptr) << size;
    }
}

// Every killed run leaves its block behind; the next start removes those of processes that no
// longer exist and keeps those of processes that still run.
TEST(TallricGlobals, BlocksOfEndedProcessesAreRemovedAtStart)
{
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const QString endedName = TallricGlobalsName(ended);
    const QString runningName = TallricGlobalsName(getppid());
    for (const QString &name : {endedName, runningName}) {
        const int fd = shm_open(SharedMemory::ObjectName(name).constData(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(sizeof(TGlobals))), 0);
        close(fd);
    }
    {
        TProcessUnits units;
        const QStringList names = SharedMemory::BlockNames();
        EXPECT_FALSE(names.contains(endedName));
        EXPECT_TRUE(names.contains(runningName));
        EXPECT_TRUE(names.contains(TallricGlobalsName(getpid())));
    }
    EXPECT_TRUE(SharedMemory::RemoveBlock(runningName));
}
