/*
 * Tests the lists of sale units and suppliers, and the allergen names. Each list test writes a
 * small table into a temporary folder, closes it and loads the list from there; fields are read by
 * position, so their names can vary. Suppliers have, besides lists of their own, one shared list
 * that is refreshed row by row, and its test frees that list at both ends. Unknown IDs are looked
 * up as well, to fix what the callers get back.
 */
#include "platform/db/Table.h"
#include "products/ProductBase.h"

#include <QComboBox>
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
        // The fields are filled by position: ID, name, scale and scale name. The fifth, PROVIDER,
        // is left unset.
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
    // Items returns a more general pointer, hence the cast to reach Scale.
    EXPECT_EQ(static_cast<TUnit *>(units.Items(0))->Scale, 1000);
    // An unknown unit gets a fallback name, unlike an unknown supplier, whose name comes back
    // empty.
    EXPECT_EQ(units.UnitName(99), "STUKS");
}

TEST(ProductBaseTest, SuppliersFromParadoxTableByPosition)
{
    QTemporaryDir dir;
    {
        TTable table;
        table.SetDatabaseName(dir.path());
        // The .DB extension makes this a Paradox table, where the units use DBF.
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
    // This table ends after three fields. Reading a later position must give an empty value, not
    // an error.
    EXPECT_EQ(suppliers.SeekVendor(7)->Phone, "");   // beyond the table's fields: empty
    EXPECT_EQ(suppliers.SupplierName(1), "");
    EXPECT_EQ(AllergenName(paFish), "FISH");
    EXPECT_EQ(AllergenName(0), "");
}

// A Vendors.DB with every position up to the rounding flag; names by ID, the deleted ones marked.
void MakeVendors(const QString &path, std::initializer_list<std::tuple<int, const char *, bool>> rows)
{
    TTable table;
    table.SetDatabaseName(path);
    table.SetTableName("Vendors.DB");
    // A field is created at each position from 0 to VD_RoundPrice, so that the VD_ constants can
    // be used as indexes. The names carry no meaning beyond the position, for example "Text3" or
    // "Flag3".
    for (int position = 0; position <= VD_RoundPrice; ++position) {
        if (position == VD_ID)
            table.FieldDefs().Add("ID", ftInteger);
        else if (position == VD_Deleted || position == VD_RoundPrice)
            table.FieldDefs().Add(QStringLiteral("Flag%1").arg(position), ftBoolean);
        else
            table.FieldDefs().Add(QStringLiteral("Text%1").arg(position), ftString, 30);
    }
    table.CreateTable();
    table.Open();
    for (const auto &[id, name, deleted] : rows) {
        table.Append();
        table.Fields(VD_ID).SetAsInteger(id);
        table.Fields(VD_Vendor_Name).SetAsString(name);
        table.Fields(VD_Deleted).SetAsBoolean(deleted);
        table.Post();
    }
    table.Close();
}

// Changes the name in the file only. A list already loaded keeps the old name until it is told to
// reread the row.
void RenameVendor(const QString &path, int id, const QString &name)
{
    TTable table;
    table.SetDatabaseName(path);
    table.SetTableName("Vendors.DB");
    table.Open();
    for (table.First(); !table.Eof(); table.Next())
        if (table.Fields(VD_ID).AsInteger() == id) {
            table.Edit();
            table.Fields(VD_Vendor_Name).SetAsString(name);
            table.Post();
        }
    table.Close();
}

TEST(ProductBaseTest, SharedSupplierListRereadsUpdatedAndAppendedRows)
{
    QTemporaryDir dir;
    // The shared list outlives a single test, so one left over from elsewhere is dropped before
    // the check that nothing exists yet.
    FreeProductBaseLists();
    MakeVendors(dir.path(), {{7, "Brouwerij Vos", false}});
    UpdateSupplierInfo(7);   // no shared list yet: nothing made
    // The same pointer is used to the end of the test: the updates change this list in place.
    TSupplierList *list = SupplierList(dir.path());
    ASSERT_EQ(list->Count(), 1);

    RenameVendor(dir.path(), 7, "Brouwerij Vos & Zn");
    {
        TTable table;
        table.SetDatabaseName(dir.path());
        table.SetTableName("Vendors.DB");
        table.Open();
        for (auto [id, name] : {std::pair{9, "Bakkerij Lind"}, std::pair{11, "Kaashandel Oors"}}) {
            table.Append();
            table.Fields(VD_ID).SetAsInteger(id);
            table.Fields(VD_Vendor_Name).SetAsString(name);
            table.Post();
        }
        table.Close();
    }
    UpdateSupplierInfo(7);
    // The file now has three rows, but the update rereads just supplier 7 and does not bring in 9
    // and 11.
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(list->SupplierName(7), "Brouwerij Vos & Zn");
    AppendSupplierInfo(9);
    UpdateSupplierInfo(11);   // not in the list yet: added
    UpdateSupplierInfo(42);   // not in the table: nothing
    // 7 from the start, 9 appended and 11 added by its update; 42 leaves no empty entry behind.
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->SeekVendor(9)->Name, "Bakkerij Lind");
    EXPECT_EQ(ExtGetSupplierName(11), "Kaashandel Oors");
    EXPECT_EQ(ExtGetSupplierName(42), "");
    FreeProductBaseLists();
}

TEST(ProductBaseTest, FillSuppliersSortsTheLiveOnesUnderAll)
{
    QTemporaryDir dir;
    MakeVendors(dir.path(), {{7, "Vos", false}, {8, "Gone", true}, {9, "Lind", false}});
    TSupplierList suppliers;
    suppliers.LoadFromFolder(dir.path());
    ASSERT_TRUE(suppliers.SeekVendor(8)->Deleted);
    QComboBox combo;
    combo.addItem("stale");
    // Filling clears the combo first, so "stale" goes. Deleted supplier 8 is skipped, which leaves
    // the entry for all suppliers, with data 0, followed by Lind and Vos in order of name, not of
    // ID.
    suppliers.FillSuppliers(&combo, true);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.itemData(0).toInt(), 0);
    EXPECT_EQ(combo.itemText(1), "Lind");
    EXPECT_EQ(combo.itemData(1).toInt(), 9);
    EXPECT_EQ(combo.itemText(2), "Vos");
    // Without the entry for all suppliers the list starts at Lind.
    suppliers.FillSuppliers(&combo, false);
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), "Lind");
}

TEST(ProductBaseTest, AllergenNamesByAllergen)
{
    // The constants index the array directly, so its order must follow them.
    EXPECT_STREQ(arAllergenNames[paFish], "FISH");
    EXPECT_STREQ(arAllergenNames[paSulfine], "SULFINE");
    EXPECT_EQ(AllergenName(paShellFish), "SHELLFISH");
    // 15 has no name; the function returns an empty string for it, as it does for 0.
    EXPECT_EQ(AllergenName(15), "");
}

} // namespace
