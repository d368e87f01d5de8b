#include "platform/db/Table.h"
#include "products/ProductBase.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ProductBaseTest, SaleUnitsByPositionAndUnknownUnit)
{
    QTemporaryDir dir;
    TUnitsList missing;
    missing.LoadFromFolder(dir.path());   // no table: empty, no error
    EXPECT_EQ(missing.Count(), 0);
    {
        TTable table;
        table.SetDatabaseName(dir.path());
        table.SetTableName("SaleUnits.DBF");
        table.FieldDefs().Add("ID", ftInteger);
        table.FieldDefs().Add("NAME", ftString, 20);
        table.FieldDefs().Add("SCALE", ftInteger);
        table.FieldDefs().Add("SCALENAME", ftString, 20);
        table.FieldDefs().Add("PROVIDER", ftString, 20);
        table.CreateTable();
        table.Open();
        table.Append();
        table.Fields(0).SetAsInteger(3);
        table.Fields(1).SetAsString("kg");
        table.Fields(2).SetAsInteger(1000);
        table.Fields(3).SetAsString("g");
        table.Post();
        table.Close();
    }
    TUnitsList units;
    units.LoadFromFolder(dir.path());
    ASSERT_EQ(units.Count(), 1);
    EXPECT_EQ(units.UnitName(3), "kg");
    EXPECT_EQ(static_cast<TUnit *>(units.Items(0))->Scale, 1000);
    EXPECT_EQ(units.UnitName(99), "STUKS");
}

TEST(ProductBaseTest, SuppliersFromParadoxTableByPosition)
{
    QTemporaryDir dir;
    {
        TTable table;
        table.SetDatabaseName(dir.path());
        table.SetTableName("Vendors.DB");
        table.FieldDefs().Add("ID", ftInteger);
        table.FieldDefs().Add("Vendor Name", ftString, 30);
        table.FieldDefs().Add("Contact", ftString, 30);
        table.CreateTable();
        table.Open();
        for (auto [id, name] : {std::pair{7, "Brouwerij Vos"}, std::pair{9, "Bakkerij Lind"}}) {
            table.Append();
            table.Fields(0).SetAsInteger(id);
            table.Fields(1).SetAsString(name);
            table.Post();
        }
        table.Close();
    }
    TSupplierList suppliers;
    suppliers.LoadFromFolder(dir.path());
    ASSERT_EQ(suppliers.Count(), 2);
    EXPECT_EQ(suppliers.SupplierName(9), "Bakkerij Lind");
    EXPECT_EQ(suppliers.SeekVendor(7)->Phone, "");   // beyond the table's fields: empty
    EXPECT_EQ(suppliers.SupplierName(1), "");
    EXPECT_EQ(AllergenName(paFish), "FISH");
    EXPECT_EQ(AllergenName(0), "");
}

} // namespace
