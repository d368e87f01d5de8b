#include "core/DravikData.h"
#include "core/PosList.h"
#include "core/PosTree.h"
#include "foundation/QBits.h"

#include <QTreeWidget>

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

// Shop (unit 1) with stations 1, 2 and 3; Bistro (unit 2) with station 4.
void BuildShopAndBistro(TPosList &list)
{
    list.CreateBusiness(1, "Shop");
    list.CreateBusiness(2, "Bistro");
    list.CreatePos({4, 3, 2, 1});
    for (int id : {1, 2, 3})
        list.Find(id)->BusinessID = 1;
    list.Find(4)->BusinessID = 2;
}

QTreeWidgetItem *Unit(QTreeWidget &tree, const QString &name)
{
    const auto found = tree.findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

TEST(PosTree, GroupsShowWhatTheirStationsHold)
{
    TPosList list;
    BuildShopAndBistro(list);
    QTreeWidget tree;
    PosTree::LoadTreeView(list, tree, nullptr, true);
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    QTreeWidgetItem *shop = Unit(tree, "Shop");
    QTreeWidgetItem *bistro = Unit(tree, "Bistro");
    ASSERT_TRUE(shop && bistro);
    ASSERT_EQ(shop->childCount(), 3);
    EXPECT_EQ(shop->checkState(0), Qt::Checked);
    EXPECT_EQ(shop->data(0, PosTree::PosTreeTagRole).toInt(), PosTree::ttBusinessUnit);

    // One of three stations checked: the unit is grey; all three: checked.
    shop->setCheckState(0, Qt::Unchecked);   // through the tree's own handler
    EXPECT_EQ(shop->child(1)->checkState(0), Qt::Unchecked);
    shop->child(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(shop->checkState(0), Qt::PartiallyChecked);
    shop->child(1)->setCheckState(0, Qt::Checked);
    shop->child(2)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(shop->checkState(0), Qt::Checked);

    // Ctrl on a first-level item sets every first-level item and all below.
    bistro->setCheckState(0, Qt::Unchecked);
    PosTree::PosTreeItemChecked(*bistro, true);
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        EXPECT_EQ((*it)->checkState(0), Qt::Unchecked) << qPrintable((*it)->text(0));

    // A validity set checks its stations and settles the groups.
    TQBits validity(4);
    validity.Reset(0);
    validity.SetBits({0, 3}, true);   // stations 1 and 4
    PosTree::SetValidity(tree, validity);
    EXPECT_EQ(shop->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(bistro->checkState(0), Qt::Checked);
}

TEST(PosTree, ConceptsAboveBusinessUnits)
{
    TPosList list;
    BuildShopAndBistro(list);
    for (int id : {1, 2}) {
        list.Find(id)->ConceptID = 7;
        list.Find(id)->ConceptName = "Retail";
    }
    for (int id : {3, 4}) {
        list.Find(id)->ConceptID = 8;
        list.Find(id)->ConceptName = "Food";
    }
    QTreeWidget tree;
    PosTree::LoadTreeViewConcepts(list, tree, nullptr, false);
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    QTreeWidgetItem *food = Unit(tree, "Food");
    ASSERT_NE(food, nullptr);
    ASSERT_EQ(food->childCount(), 2);   // Shop (station 3) and Bistro (station 4)
    EXPECT_EQ(Unit(tree, "Retail")->childCount(), 1);
    EXPECT_EQ(Unit(tree, "Retail")->child(0)->childCount(), 2);
}

} // namespace
