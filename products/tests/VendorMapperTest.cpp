#include "core/DravikData.h"
#include "platform/db/Table.h"
#include "products/VendorMapper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TMapRow { int Unit, Vendor, Mapped; };

void MakeMapping(const QString &folder, std::initializer_list<TMapRow> rows)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName("vendorMapping.db");
    table.FieldDefs().Add("BU_ID", ftInteger);
    table.FieldDefs().Add("VENDORID", ftInteger);
    table.FieldDefs().Add("MAPPEDID", ftInteger);
    table.CreateTable();
    table.Open();
    for (const TMapRow &row : rows) {
        table.Append();
        table.Fields(0).SetAsInteger(row.Unit);
        table.Fields(1).SetAsInteger(row.Vendor);
        table.Fields(2).SetAsInteger(row.Mapped);
        table.Post();
    }
}

class VendorMapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Stock = Dir.filePath("STOCK") + u'/';
        MakeMapping(Stock, {{1, 7, 70}, {1, 7, 71}, {2, 7, 72}, {1, 9, 90}});
    }
    QTemporaryDir Dir;
    QString Stock;
};

TEST_F(VendorMapperTest, MapsPerBusinessUnitAndTheFirstRowWins)
{
    TVendorMapper mapper;
    mapper.Init(QString(), Stock);
    EXPECT_TRUE(mapper.VendorTableExists());
    mapper.LoadFromDatabase();
    struct Case { int unit, vendor, expected; };
    for (const Case &c : {Case{1, 7, 70}, Case{2, 7, 72}, Case{1, 9, 90}, Case{2, 9, 9}, Case{3, 7, 7}})
        EXPECT_EQ(mapper.FindMappedVendorID(c.unit, c.vendor), c.expected) << c.unit << "=" << c.vendor;
    EXPECT_EQ(mapper.AddVendorMap(1, 8, 80), 1);   // position among "1=7", "1=8", "1=9", "2=7"
    EXPECT_EQ(mapper.FindMappedVendorID(1, 8), 80);
}

TEST_F(VendorMapperTest, TheIniFolderOfThePathSwitchNamesTheStockFolder)
{
    const QString other = Dir.filePath("OTHER");
    MakeMapping(other + "/STOCK2", {{1, 7, 77}});
    QFile ini(other + "/Sales.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[PATH]\r\nStockDir=STOCK2\r\n");
    ini.close();
    TVendorMapper mapper;
    mapper.Init(other, Stock);
    mapper.LoadFromDatabase();
    EXPECT_TRUE(mapper.VendorTableExists());
    EXPECT_EQ(mapper.FindMappedVendorID(1, 7), 77);
    EXPECT_EQ(mapper.FindMappedVendorID(2, 7), 7);

    // A PATH folder whose Sales.ini names no stock folder: no mapping, whatever the data module has.
    ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
    ini.write("[PATH]\r\n");
    ini.close();
    TVendorMapper none;
    none.Init(other, Stock);
    none.LoadFromDatabase();
    EXPECT_FALSE(none.VendorTableExists());
    EXPECT_EQ(none.FindMappedVendorID(1, 7), 7);
}

TEST_F(VendorMapperTest, WithoutTheSwitchTheProgramUsesTheDataModulesStockFolder)
{
    TDravikData data;
    data.StockPath = Stock;
    SetDravikData(&data);
    FreeVendorMapper();
    EXPECT_EQ(VendorMapper()->StockDir(), Stock);
    EXPECT_EQ(VendorMapper()->FindMappedVendorID(1, 7), 70);
    SetDravikData(nullptr);
    FreeVendorMapper();

    TVendorMapper empty;   // a stock folder without the table: every supplier is itself
    empty.Init(QString(), Dir.filePath("NOWHERE"));
    empty.LoadFromDatabase();
    EXPECT_FALSE(empty.VendorTableExists());
    EXPECT_EQ(empty.FindMappedVendorID(1, 7), 7);
}

} // namespace
