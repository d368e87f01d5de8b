#include "core/ModuleRegistry.h"

#include <gtest/gtest.h>

TEST(ModuleRegistry, RegistersOnceAndStartsInOrder)
{
    QStringList started;
    ModuleRegistry::RegisterModule("First", [&] { started << "First"; });
    ModuleRegistry::RegisterModule("Second", [&] { started << "Second"; });
    ModuleRegistry::RegisterModule("First", [&] { started << "First again"; });
    EXPECT_EQ(ModuleRegistry::RegisteredModules(), QStringList({"First", "Second"}));
    ModuleRegistry::StartModules();
    EXPECT_EQ(started, QStringList({"First", "Second"}));
}
