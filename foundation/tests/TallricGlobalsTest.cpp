#include "foundation/TallricGlobals.h"
#include "platform/os/SharedMemory.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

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
