#include "core/DravikData.h"
#include "core/PosList.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PosListFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        WriteIni("");
    }
    void WriteIni(const QByteArray &extra)
    {
        QFile file(Dir.filePath("Sales.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[SALES]\r\nTallricID=5,1-3\r\n" + extra
                   + "[Business Units]\r\nShop=1\r\nBistro=2\r\nEmpty=3\r\n"
                     "[POS1]\r\nPosName=Shop till\r\nBusinessUnit=1\r\nKbdNumber=3\r\n"
                     "[POS2]\r\nPosName=Bistro till\r\nBusinessUnit=2\r\nConcept=4\r\nPriceLevel=2\r\n"
                     "[POS3]\r\nBusinessUnit=9\r\n"
                     "[POS5]\r\nPosName=Shop office\r\nBusinessUnit=one\r\nConcept=4\r\n");
    }
    bool Read(TDravikData &data, int station)
    {
        data.StationID = station;
        return data.GetIniData(Dir.path());
    }
    QTemporaryDir Dir;
};

QList<int> Ids(const QList<TPosInfo *> &stations)
{
    QList<int> ids;
    for (const TPosInfo *pos : stations)
        ids << pos->ID;
    return ids;
}

TEST_F(PosListFixture, StationsAndBusinessUnitsFromSalesIni)
{
    TDravikData data;
    ASSERT_TRUE(Read(data, 2));
    TPosList &list = *data.PosStations();
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.PosIdBitMask, (QList<int>{0, 1, 2, 4}));   // sorted by id
    EXPECT_EQ(list.HiPos(), 5);
    EXPECT_EQ(data.Station(), list.Find(2));
    const TPosInfo &shop = *list.Find(1);
    EXPECT_EQ(shop.Name, "Shop till");
    EXPECT_EQ(shop.KbdN, 3);
    EXPECT_EQ(shop.PosPrice, 1);
    EXPECT_EQ(shop.ConceptID, -1);
    EXPECT_EQ(list.Find(2)->PosPrice, 2);
    EXPECT_EQ(list.Find(3)->Name, "POS3");      // no PosName
    EXPECT_EQ(list.PosName(99), "Pos99");
    EXPECT_EQ(list.Find(5)->BusinessID, 0);     // not a number

    // A station of an unknown unit joins unit 0, made as "COMMON".
    TPosInfo &orphan = *list.Find(3);
    ASSERT_NE(orphan.GetBusinessUnit(), nullptr);
    EXPECT_EQ(orphan.BusinessID, 0);
    EXPECT_EQ(orphan.GetBusinessUnit()->Name, "COMMON");
    EXPECT_EQ(list.BussinesUnitName(2), "Bistro");
    EXPECT_EQ(list.BussinesUnitName(42), "COMMON");
    EXPECT_EQ(Ids(list.FindBusiness(0)->PosList()), (QList<int>{3, 5}));
    EXPECT_TRUE(list.HasPosBelongingToConcept(4));
    EXPECT_FALSE(list.HasPosBelongingToBusinessUnit(3));

    // Units without stations go; the others stay.
    data.PosSystemsChanged();
    EXPECT_EQ(list.FindBusiness(3), nullptr);
    EXPECT_NE(list.FindBusiness(1), nullptr);
    EXPECT_NE(list.FindBusiness(2), nullptr);
    // Nothing is written back to Sales.ini.
    QFile file(Dir.filePath("Sales.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("[POS3]\r\nBusinessUnit=9\r\nPosName"));
}

TEST_F(PosListFixture, LocationKeepsOnlyItsBusinessUnit)
{
    WriteIni("DefaultConceptId=4\r\n");
    TDravikData data;
    ASSERT_TRUE(Read(data, 2));
    EXPECT_TRUE(data.IsLocation());
    EXPECT_EQ(data.PosStations()->Count(), 1);
    EXPECT_EQ(data.PosStations()->PosIdBitMask, QList<int>{1});

    TDravikData office;   // no concept of its own: not a location
    ASSERT_TRUE(Read(office, 1));
    EXPECT_FALSE(office.IsLocation());
    EXPECT_EQ(office.PosStations()->Count(), 4);
}

} // namespace
