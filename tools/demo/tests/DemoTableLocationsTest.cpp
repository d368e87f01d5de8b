#include "till-config/TablesView.h"
#include "till-config/tests/LayoutTablesWriter.h"
#include "tools/demo/DemoTableLayout.h"
#include "tools/demo/DemoTableLocations.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// The tables page reads the bistro and the terrace, the parasol table in two parts and the
// take-away counter of no location.
TEST(DemoTableLocations, TheTablesPageListsBothLocations)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CreateLayoutTables(dir.path());
    WriteDemoTableLayout(dir.path());
    WriteDemoTableLocations(dir.path());

    TLocationList locations;
    locations.Load(dir.path());
    ASSERT_NE(locations.FindLocation(1), nullptr);
    ASSERT_NE(locations.FindLocation(2), nullptr);
    EXPECT_EQ(locations.FindLocation(2)->Name(), "Terrace");
    TTafelList tables;
    tables.Load(dir.path());
    EXPECT_EQ(tables.Count(), 12 + 6 + 1);
    const auto *parasol = static_cast<TTafel *>(tables.FindKey(25));
    ASSERT_NE(parasol, nullptr);
    EXPECT_EQ(parasol->Splitted, 2);
    EXPECT_EQ(parasol->Location, 2);
    const auto *counter = static_cast<TTafel *>(tables.FindKey(90));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(locations.FindLocation(counter->Location), nullptr);   // under "NOT LOCATED"
}
