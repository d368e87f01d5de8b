/*
 * Writes the demo's till functions into an empty folder and reads them back through TFuncTables,
 * comparing counts, one name and single key looks.
 */
#include "keyboards/FuncTables.h"
#include "tools/demo/DemoFunctions.h"
#include "tools/demo/DemoKeyImages.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Internal functions with gaps, two external functions and key looks that all decode.
TEST(DemoInstallation, TillFunctions)
{
    QTemporaryDir dir;
    WriteDemoFunctions(dir.path());
    TFuncTables tables(dir.path());
    tables.Open();
    const QList<TInternalFunc> internal = tables.InternalFunctions();
    EXPECT_EQ(internal.size(), 22);
    EXPECT_EQ(tables.InternalFunction(7)->Name, QStringLiteral("Quantity"));
    EXPECT_EQ(tables.ExternalFunctions().size(), 2);
    const QHash<int, TFuncLook> looks = tables.Looks();
    EXPECT_EQ(looks.size(), 14);
    EXPECT_TRUE(looks.value(24).Deleted());
    EXPECT_FALSE(FuncImagePicture(looks.value(2001).Image, 2001).isNull());
    // Presence is asked with contains(), since value() would hand back a default-made look for a
    // missing number.
    EXPECT_TRUE(looks.contains(1001) && looks.contains(1002));
}
