#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "products/ProductPackages.h"
#include "products/RtImageLoader.h"
#include "products/tests/ProductTables.h"
#include "testing/LogCapture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ProductPackagesTests {

// rtProdPack.DBF of `fieldCount` fields (13 with the default flag, 14 with the not-orderable one).
void MakePackTable(const QString &folder, int fieldCount, const std::vector<QVariantList> &rows)
{
    std::map<int, TFieldSpec> named{{PP_ID, {"ID", ftInteger}}, {PP_LEVEL, {"LEVEL", ftInteger}}, {PP_PLU, {"PLU", ftInteger}},
                                    {PP_NAME, {"NAME", ftString, 20}}, {PP_IQTY, {"ITEMS_QTY", ftInteger}},
                                    {PP_CONTAIN, {"CONTAIN_ID", ftInteger}}, {PP_WEIGHT, {"WEIGHT", ftFloat}},
                                    {PP_DEF, {"DEFAULT", ftBoolean}}, {PP_NOTORDER, {"NOTORDRBL", ftBoolean}}};
    MakeTable(folder, "rtProdPack.DBF", PositionalFields(fieldCount, named), rows);
}

TEST(ProductPackagesTest, PackagesOfAProductSmallestFirst)
{
    QTemporaryDir dir;
    MakePackTable(dir.path(), 13,
                  {{1, 0, 0, 5, "Crate", 1, 12, 3, {}, {}, {}, 6.5}, {2, 0, 0, 5, "Bottle", 1, 1}, {3, 0, 0, 5, "Box", 1, 6, 2},
                   {4, 0, 1, 5, "Pallet", 1, 600}, {5, 0, 0, 6, "Other", 1, 1}});
    TPackageList packages(dir.path());
    packages.Load(5);
    ASSERT_EQ(packages.Count(), 3);   // the level-1 row is not a package of its own
    EXPECT_EQ(packages.Items(0)->Name, "Bottle");
    EXPECT_EQ(packages.Items(1)->Name, "Box");
    EXPECT_EQ(packages.Items(2)->Name, "Crate");
    EXPECT_EQ(packages.Items(2)->Weight, Money::Parse(u"6.5"));
    EXPECT_EQ(packages.GetPack(3)->Contain, 2);
    EXPECT_EQ(packages.GetPack(5), nullptr);
    packages.Load(0);
    EXPECT_EQ(packages.Count(), 4);
    // Equal counts keep the table's order; an added package goes after those of its count.
    EXPECT_EQ(packages.Items(0)->Name, "Bottle");
    EXPECT_EQ(packages.Items(1)->Name, "Other");
    auto single = std::make_unique<TPackage>();
    single->Name = "Single";
    single->ItemsQty = 1;
    EXPECT_EQ(packages.Add(std::move(single)), 2);
    EXPECT_EQ(packages.Items(3)->Name, "Box");

    TPackageList missing(dir.filePath("nowhere"));
    missing.Load(5);
    EXPECT_EQ(missing.Count(), 0);
}

// Lookups by ID follow the list: packages added, deleted, cleared, and given an ID after they were
// listed (a new package saved).
TEST(ProductPackagesTest, LookupByIDFollowsTheList)
{
    QTemporaryDir dir;
    MakePackTable(dir.path(), 13, {{1, 0, 0, 5, "Crate", 1, 12}, {2, 0, 0, 5, "Bottle", 1, 1}});
    TPackageList packages(dir.path());
    packages.Load(5);
    EXPECT_EQ(packages.GetPack(1)->Name, "Crate");

    auto box = std::make_unique<TPackage>();
    box->Name = "Box";
    box->ItemsQty = 6;
    TPackage *added = box.get();
    packages.Add(std::move(box));
    EXPECT_EQ(packages.GetPack(7), nullptr);
    added->ID = 7;
    EXPECT_EQ(packages.GetPack(7), added);

    packages.GetPack(1)->ID = 11;
    EXPECT_EQ(packages.GetPack(1), nullptr);
    EXPECT_EQ(packages.GetPack(11)->Name, "Crate");

    ASSERT_EQ(packages.Items(0)->Name, "Bottle");
    packages.Delete(0);
    EXPECT_EQ(packages.GetPack(2), nullptr);
    EXPECT_EQ(packages.GetPack(7), added);
    packages.Clear();
    EXPECT_EQ(packages.GetPack(7), nullptr);
    packages.Load(5);
    EXPECT_EQ(packages.GetPack(2)->Name, "Bottle");
}

// The packages of a product follow the list: a package added, given another product, deleted, and
// a copy changed apart from the list; always in the list's order.
TEST(ProductPackagesTest, LookupByPLUFollowsTheList)
{
    QTemporaryDir dir;
    MakePackTable(dir.path(), 13, {{1, 0, 0, 5, "Crate", 1, 12}, {2, 0, 0, 5, "Bottle", 1, 1}, {3, 0, 0, 6, "Bag", 1, 6}});
    TPackageList packages(dir.path());
    packages.Load(0);
    const auto names = [&packages](int plu) {
        QStringList found;
        for (const TPackage *package : packages.PackagesOf(plu))
            found << package->Name;
        return found.join(',');
    };
    EXPECT_EQ(names(5), "Bottle,Crate");
    EXPECT_EQ(names(99), "");

    auto box = std::make_unique<TPackage>();
    box->PLU = 5;
    box->Name = "Box";
    box->ItemsQty = 6;
    packages.Add(std::move(box));
    EXPECT_EQ(names(5), "Bottle,Box,Crate");

    packages.GetPack(1)->PLU = 6;
    EXPECT_EQ(names(5), "Bottle,Box");
    EXPECT_EQ(names(6), "Bag,Crate");

    TPackage copy = *packages.GetPack(2);
    copy.PLU = 7;
    EXPECT_EQ(names(7), "");
    EXPECT_EQ(names(5), "Bottle,Box");

    packages.Delete(0);
    EXPECT_EQ(names(5), "Box");
    packages.Clear();
    EXPECT_EQ(names(6), "");
}

TEST(ProductPackagesTest, DefaultPackages)
{
    QTemporaryDir dir;
    CreateKeyGenTable(dir.path());
    TKeyGen gen(dir.path());
    MakeTable(dir.path(), "SaleUnits.DBF", {{"ID", ftInteger}, {"NAME", ftString, 20}}, {{3, "Bottle"}});
    MakePackTable(dir.path(), 14, {{1, 0, 0, 5, "BOX", 1, 6, 0, {}, {}, {}, {}, true}, {2, 0, 0, 6, "BAG", 1, 1, 0, {}, {}, {}, {}, false}});
    {
        TProductPackageList list(dir.path(), dir.path(), &gen);
        EXPECT_FALSE(list.CheckLoaded());
        EXPECT_TRUE(list.CheckLoaded());
        EXPECT_EQ(list.GetDefaultPackage(5)->Name(), "BOX");
        EXPECT_EQ(list.FindByPLU(6)->Name(), "BAG");
        EXPECT_EQ(list.GetDefaultPackage(6), nullptr);   // not marked default
        EXPECT_EQ(list.GetDefaultPackage(7), nullptr);

        const int id = list.CreateDefaultPackage(7, 3);
        EXPECT_GT(id, 0);
        EXPECT_EQ(list.GetDefaultPackage(7)->Name(), "BOTTLE");
        EXPECT_NE(list.CreateDefaultPackage(8, 99), id);   // an unknown unit: "STUKS"
        EXPECT_EQ(list.GetDefaultPackage(8)->Name(), "STUKS");
    }
    TProductPackageList reread(dir.path(), dir.path(), &gen);
    reread.CheckLoaded();
    ASSERT_NE(reread.GetDefaultPackage(7), nullptr);
    EXPECT_EQ(reread.GetDefaultPackage(7)->Qty(), 1);
    EXPECT_EQ(reread.GetDefaultPackage(7)->Items(), 1);   // the row holds one item

    // A table without the default flag: no defaults, none made.
    QTemporaryDir old;
    MakePackTable(old.path(), 12, {{1, 0, 0, 5, "BOX", 1, 6}});
    TProductPackageList oldList(old.path(), old.path(), &gen);
    oldList.CheckLoaded();
    EXPECT_EQ(oldList.FindByPLU(5), nullptr);
    EXPECT_EQ(oldList.CreateDefaultPackage(5, 3), 0);
}

TEST(ProductPackagesTest, OrderableFollowsThePackageTable)
{
    QTemporaryDir dir;
    MakePackTable(dir.path(), 14, {{1, 0, 0, 1, "BOX", 1, 6, 0, {}, {}, {}, {}, true, false}, {2, 0, 0, 2, "BOX", 1, 6, 0, {}, {}, {}, {}, true, true}});
    TProductsList list;
    for (int plu = 1; plu <= 3; ++plu) {
        auto product = std::make_unique<TProductInfo>();
        product->SetID(plu);
        product->StockProduct = true;
        list.Add(std::move(product));
    }
    // As the data module's component is set.
    const auto component = [](const QString &folder) {
        auto table = std::make_unique<TTable>();
        table->SetDatabaseName(folder);
        table->SetTableName("rtProdPack.DBF");
        table->SetReadOnly(true);
        table->SetIndexFieldNames("PLU");
        return table;
    };
    const auto packs = component(dir.path());
    OpenProdPackTable(*packs, &list);
    ASSERT_EQ(list.ProdPackTable, packs.get());
    EXPECT_TRUE(list.IsProductOrderable(list.Items(0)));
    EXPECT_FALSE(list.IsProductOrderable(list.Items(1)));   // its only package may not be ordered
    EXPECT_FALSE(list.IsProductOrderable(list.Items(2)));   // no package
    CloseProdPackTable(&list);
    EXPECT_EQ(list.ProdPackTable, nullptr);
    EXPECT_FALSE(packs->Active());

    QTemporaryDir empty;   // no package table: every stock product may be ordered
    OpenProdPackTable(*component(empty.path()), &list);
    EXPECT_EQ(list.ProdPackTable, nullptr);
    list.Items(2)->Orderable = -1;
    EXPECT_TRUE(list.IsProductOrderable(list.Items(2)));

    // Opened on the first ask: the same answers; closing before any ask opens nothing.
    for (int i = 0; i < 3; ++i)
        list.Items(i)->Orderable = -1;
    const auto asked = component(dir.path());
    OpenProdPackTable(*asked, &list, true);
    EXPECT_FALSE(asked->Active());
    EXPECT_EQ(list.ProdPackTable, nullptr);
    EXPECT_TRUE(list.IsProductOrderable(list.Items(0)));
    EXPECT_TRUE(asked->Active());
    EXPECT_EQ(list.ProdPackTable, asked.get());
    EXPECT_FALSE(list.IsProductOrderable(list.Items(1)));
    EXPECT_FALSE(list.IsProductOrderable(list.Items(2)));
    CloseProdPackTable(&list);
    EXPECT_FALSE(asked->Active());
    const auto never = component(dir.path());
    OpenProdPackTable(*never, &list, true);
    CloseProdPackTable(&list);
    list.Items(2)->Orderable = -1;
    EXPECT_TRUE(list.IsProductOrderable(list.Items(2)));
    EXPECT_FALSE(never->Active());
}

TEST(RtImageLoaderTest, PicturesFromTheFolderOrTheField)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("RtImages");
    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString folder = dir.filePath("RtImages");
    for (const char *name : {"123_front.jpg", "123_back.png", "abc_1.jpg", "124.jpg", "0_x.png", "125_a.txt"})
        red.save(QDir(folder).filePath(name), QFileInfo(name).suffix() == "txt" ? "PNG" : nullptr);
    QFile broken(QDir(folder).filePath("126_broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    red.save(dir.filePath("outside.png"));
    QFile::link(dir.filePath("outside.png"), QDir(folder).filePath("127_link.png"));

    TRtImageLoader loader(dir.path());
    EXPECT_EQ(QFileInfo(loader.PicturePath(123)).fileName(), "123_back.png");   // the first listed
    for (int plu : {124, 125, 127, 0})
        EXPECT_TRUE(loader.PicturePath(plu).isEmpty()) << plu;
    EXPECT_TRUE(loader.PictureFile("../outside.png").isEmpty());

    QByteArray stream;
    ASSERT_TRUE(loader.GetRtImage(nullptr, 123, stream));
    EXPECT_TRUE(stream.startsWith("BM"));
    EXPECT_EQ(QImage::fromData(stream).size(), QSize(4, 3));

    TestSupport::LogCapture log;
    EXPECT_FALSE(loader.GetRtImage(nullptr, 126, stream));
    EXPECT_FALSE(loader.GetRtImage(nullptr, 126, stream));
    EXPECT_TRUE(stream.isEmpty());
    EXPECT_EQ(log.Lines().filter("126_broken.png").size(), 1);   // logged once
    QFile::remove(loader.PicturePath(123));
    EXPECT_FALSE(loader.GetRtImage(nullptr, 123, stream));      // gone since the scan

    // A product table with the picture field never falls back to the folder.
    MakeTable(dir.path(), "PRODUCT.DBF", {{"N_PLU", ftInteger}, {"P_IMAGE", ftMemo}}, {{123, {}}, {124, QByteArray("BMxyz")}});
    TTable products;
    products.SetDatabaseName(dir.path());
    products.SetTableName("PRODUCT.DBF");
    products.Open();
    EXPECT_FALSE(loader.GetRtImage(&products, 123, stream));
    products.Next();
    EXPECT_TRUE(loader.GetRtImage(&products, 124, stream));
    EXPECT_EQ(stream, "BMxyz");
}

} // namespace ProductPackagesTests
