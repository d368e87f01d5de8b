/*
 * Writes the demo till configuration into a temporary folder, loads it back through the
 * configuration data class and checks the load errors, list sizes and files.
 */
#include "tools/demo/DemoTillConfig.h"

#include "till-config/DmConfigData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The demo's configuration loads without error and its tills' files are there.
TEST(DemoInstallation, TillConfiguration)
{
    QTemporaryDir dir;
    WriteDemoTillConfig(dir.path());
    TDmConfigData data(dir.path());
    EXPECT_TRUE(data.LoadErrors().isEmpty()) << data.LoadErrors().join('\n').toStdString();
    EXPECT_EQ(data.StationsList->Count(), 4);
    EXPECT_EQ(data.SchemaDetailList->Count(), 13);
    EXPECT_EQ(data.SchemasList->Count(), 2);
    // Only the presence of these files is checked here, not their content.
    for (const char *name : {"Kitchen.srv", "Shop till.srv", "Bistro till.srv", "POS1.pos", "POS2.pos"})
        EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(QLatin1String(name)))) << name;
}
