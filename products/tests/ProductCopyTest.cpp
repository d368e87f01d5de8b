/*
 * Checks that copying a product duplicates its row, picture, stock row, preferred supply row and
 * package chain under new numbers, and that a failed or killed copy leaves no half-written
 * product. Each test starts from a new temporary folder with small tables and a key generator
 * whose counters stand at known values, which makes the new numbers predictable. The copier takes
 * its numbers from that generator, and the tests then read the tables back through separate
 * read-only access or compare whole files. Failures are forced through a hook the copier calls
 * before it posts a step.
 */
#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "products/ProductCopy.h"
#include "products/ProductPackages.h"
#include "products/ProductSideTables.h"
#include "products/tests/ProductTables.h"
#include "testing/KillHarness.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace ProductCopyTests {

// A copier that fails the chosen step's post (every time), the way a full disk would.
class TFailingCopier : public TProductCopier {
public:
    using TProductCopier::TProductCopier;
    // Empty means that no step fails, since an empty optional is unequal to every step.
    std::optional<TProductCopyStep> FailAt;

protected:
    // The exception leaves before the row of the chosen step is posted, and its text has to come
    // back as the reason in the copier's report.
    void BeforePost(TProductCopyStep step) override
    {
        if (FailAt == step)
            throw Exception(QStringLiteral("disk full"));
    }
};

// The tables a copy writes (the counters aside).
const QStringList CopyTables = {"PRODUCT.DBF", "RTIMAGES.DBF", "RTSTOCKITEM.DBF", "RTITEMSUPPLY.DBF", "RTPRODPACK.DBF", "RTBARCODE.DBF"};

// How many rows matched, and the field values of the last one in field order, so that a value can
// be picked by field number. Last stays empty when nothing matched.
struct TRowCount {
    int Rows = 0;
    QVariantList Last;
};

// Product 7 with a picture, a stock row, two supply rows (the preferred one packed as a crate of
// 4 boxes of 6 bottles) and a barcode; product 8 with nothing but its product row.
class ProductCopyTest : public ::testing::Test {
protected:
    // Building is kept in Make so that a test can also start afresh in the middle of its run.
    void SetUp() override { Make(); }

    // A fresh installation in a new folder.
    void Make()
    {
        // The generator has its table open in the old folder, which is deleted when Dir is
        // replaced, so it is closed first. On the first call it has not been opened yet.
        Gen.Close();
        Dir = std::make_unique<QTemporaryDir>();
        const QString dir = Path();
        TTable products;
        CreateTypedProductTable(products, dir);
        products.Open();
        AppendTypedProduct(products, 7, "Cola", "2.50", 3);
        AppendTypedProduct(products, 8, "Water", "1.00", 3);
        products.Close();
        TTable images;   // a level-7 table: its picture field holds bytes
        images.SetDatabaseName(dir);
        images.SetTableName("rtImages.DBF");
        images.SetTableLevel(7);
        images.FieldDefs().Add("PLU", ftInteger);
        images.FieldDefs().Add("P_IMAGE", ftBlob);
        images.CreateTable();
        images.Open();
        images.Append();
        images.Fields(0).SetAsInteger(7);
        images.Fields(1).SetAsBytes(Picture);
        images.Post();
        images.Close();
        // Fields 1 to 5 hold figures other than zero so that a copy that forgot to clear them
        // would show; the minimum level of 6 has to survive.
        MakeTable(dir, "rtStockItem.DBF",
                  {{"PLU", ftInteger}, {"N_QTY", ftInteger}, {"N_VALUE", ftCurrency}, {"N_ORDERED", ftInteger},
                   {"N_CL_ORDER", ftInteger}, {"N_COST", ftCurrency}, {"MINLEVEL", ftInteger}},
                  {{7, 40, 55.0, 12, 3, 1.25, 6}});
        // Supply row 50 is not preferred and has no package. Row 51 is preferred and names package
        // 32, the crate, so it is the one whose package chain must be copied.
        MakeTable(dir, "rtItemSupply.DBF",
                  PositionalFields(9, {{0, {"ID", ftInteger}}, {IS_PLU, {"PLU", ftInteger}}, {IS_VENDOR, {"VENDOR_ID", ftInteger}},
                                       {IS_PACKAGE, {"PACKAGE_ID", ftInteger}}, {IS_PREFFERED, {"PREFFERED", ftBoolean}}}),
                  {{50, 7, 2, {}, {}, 0, {}, {}, false}, {51, 7, 3, {}, {}, 32, {}, {}, true}});
        // The last number in a row is the package it contains: crate 32 holds box 31, which holds
        // bottle 30, which holds nothing (0). Packages 40 and 41 name each other and form a loop
        // for the cycle test.
        MakeTable(dir, "rtProdPack.DBF",
                  PositionalFields(13, {{PP_ID, {"ID", ftInteger}}, {PP_PLU, {"PLU", ftInteger}}, {PP_NAME, {"NAME", ftString, 20}},
                                        {PP_IQTY, {"ITEMS_QTY", ftInteger}}, {PP_CONTAIN, {"CONTAIN_ID", ftInteger}},
                                        {PP_DEF, {"DEFAULT", ftBoolean}}}),
                  {{30, 0, 0, 7, "Bottle", 1, 1, 0}, {31, 0, 0, 7, "Box of 6", 1, 6, 30}, {32, 0, 0, 7, "Crate", 1, 24, 31},
                   {40, 0, 0, 9, "Loop A", 1, 1, 41}, {41, 0, 0, 9, "Loop B", 1, 2, 40}});
        MakeTable(dir, "rtBarcode.DBF", {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString, 20}},
                  {{7, 0, "5400000000072"}});
        CreateKeyGenTable(dir);
        Gen.Open(dir);
        // Counters behind the numbers in use, as an installation has them.
        for (auto [counter, last] : {std::pair{int(KG_PRODUCT_ID), 1000}, std::pair{int(KG_SUPPLY_ITEM), 60}, std::pair{int(KG_PACKAGE_ID), 100}}) {
            // Accepting a number other than the generated one moves the counter there. The next
            // numbers are therefore 1001 for a product, 61 for a supply row and 101 for a package.
            Gen.GenerateKey(counter);
            Gen.AcceptKey(last);
        }
    }

    // Opens the table anew and read-only at every call, so it sees what was really written and not
    // what a copier still holds in memory.
    TRowCount Rows(const QString &name, const QString &field, int value)
    {
        TRowCount count;
        TTable table;
        table.SetDatabaseName(Path());
        table.SetTableName(name);
        table.SetReadOnly(true);
        table.Open();
        for (table.First(); !table.Eof(); table.Next())
            if (table.FieldByName(field).AsInteger() == value) {
                ++count.Rows;
                // Cleared for each match, otherwise the values of several rows would be strung
                // together.
                count.Last.clear();
                for (int i = 0; i < table.FieldCount(); ++i)
                    count.Last << table.Fields(i).Value();
            }
        return count;
    }

    // The generator hands out and stores keys after whatever happened.
    void ExpectGeneratorUsable()
    {
        // A generated number is either accepted, which stores it, or cancelled. After accepting id
        // the next one must be id + 1, and the cancel at the end leaves nothing pending.
        const int id = Gen.GenerateKey(KG_PACKAGE_ID);
        EXPECT_GT(id, 100);
        Gen.AcceptKey(id);
        EXPECT_EQ(Gen.GenerateKey(KG_PACKAGE_ID), id + 1);
        Gen.CancelKey();
    }

    QString Path() const { return Dir->path(); }
    // Every table's bytes but the counters'.
    std::map<QString, QByteArray> Files() const
    {
        // Keyed by file name, so comparing two of these maps also notices a file that was added or
        // removed. The counter files are left out because a failed copy still uses up a number.
        std::map<QString, QByteArray> files;
        for (const QString &name : QDir(Path()).entryList(QDir::Files))
            if (!name.startsWith(QLatin1String("Gen_ID"), Qt::CaseInsensitive)) {
                QFile file(Path() + u'/' + name);
                files[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            }
        return files;
    }

    // The length is given because the data contains a zero byte; without it the array would stop
    // after four bytes and the test would miss a picture cut off there.
    const QByteArray Picture = QByteArray("\x89PNG\0\x01\xff\x81", 8);
    std::unique_ptr<QTemporaryDir> Dir;
    // Declared after Dir and so destroyed before it, while the folder still exists.
    TKeyGen Gen;
};

// Follows one full copy of product 7 table by table, then checks what must not be copied or
// changed.
TEST_F(ProductCopyTest, CopiesProductPictureStockAndPreferredSupplyWithANewPackageChain)
{
    TProductCopier copier(Path(), Path(), Gen, "Anna");
    // One second of slack is taken off. The check below compares dates with "not earlier than", so
    // a copy that runs past midnight still passes.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const TProductCopyResult result = copier.CopyRows(7);
    EXPECT_TRUE(result.Failures.isEmpty()) << result.Failures.join("\n").toStdString();
    ASSERT_EQ(result.NewPLU, 1001);

    const TRowCount product = Rows("PRODUCT.DBF", "N_PLU", 1001);
    ASSERT_EQ(product.Rows, 1);
    // The name is not taken over: the copy starts with an empty one, while group and prices are
    // kept.
    EXPECT_EQ(product.Last[PR_NAME].toString(), "");
    EXPECT_EQ(product.Last[PR_GROUP].toString().trimmed(), "3");
    // This is the fifth price level, a sample from beyond the first one.
    EXPECT_EQ(product.Last[PR_PRICE1 + 4].toDouble(), 2.5);
    EXPECT_EQ(product.Last[PR_EX_CHANGEBY].toString().trimmed(), "Anna");
    EXPECT_GE(product.Last[PR_EX_CHANGED].toDate(), before.date());

    const TRowCount picture = Rows("rtImages.DBF", "PLU", 1001);
    ASSERT_EQ(picture.Rows, 1);
    EXPECT_EQ(picture.Last[1].toByteArray(), Picture);   // the bytes unchanged

    const TRowCount stock = Rows("rtStockItem.DBF", "PLU", 1001);
    ASSERT_EQ(stock.Rows, 1);
    for (int field = 1; field <= 5; ++field)
        EXPECT_EQ(stock.Last[field].toDouble(), 0.0) << field;
    EXPECT_EQ(stock.Last[6].toInt(), 6);   // the levels stay

    // Only the preferred supply row, with a new ID, pointing at the new crate.
    const TRowCount supply = Rows("rtItemSupply.DBF", "PLU", 1001);
    ASSERT_EQ(supply.Rows, 1);
    EXPECT_EQ(supply.Last[0].toInt(), 61);
    EXPECT_EQ(supply.Last[IS_VENDOR].toInt(), 3);
    // The supply row can be written with the right package only if the new crate's number is
    // known, and that is the last of the three numbers handed out.
    EXPECT_EQ(supply.Last[IS_PACKAGE].toInt(), 103);

    // Innermost first: the bottle 101 in the box 102 in the crate 103.
    TPackageList packages(Path());
    packages.Load(1001);
    ASSERT_EQ(packages.Count(), 3);
    EXPECT_EQ(packages.Items(0)->ID, 101);
    EXPECT_EQ(packages.Items(0)->Contain, 0);
    EXPECT_EQ(packages.Items(1)->ID, 102);
    EXPECT_EQ(packages.Items(1)->Contain, 101);
    EXPECT_EQ(packages.Items(1)->Name, "Box of 6");
    EXPECT_EQ(packages.Items(2)->Contain, 102);

    // The source has a barcode, but the copy gets none.
    EXPECT_EQ(Rows("rtBarcode.DBF", "N_PLU", 1001).Rows, 0);
    EXPECT_EQ(Rows("rtItemSupply.DBF", "PLU", 7).Rows, 2);   // the source untouched
    ExpectGeneratorUsable();
}

// Side rows are optional: having none is no failure and creates none. The same copier is then used
// to copy a package by itself.
TEST_F(ProductCopyTest, ProductWithoutSideRowsAndABoxOfSixInACrate)
{
    TProductCopier copier(Path(), Path(), Gen, "Anna");
    const TProductCopyResult plain = copier.CopyRows(8);
    EXPECT_TRUE(plain.Failures.isEmpty());
    EXPECT_EQ(plain.NewPLU, 1001);
    // The three counts are added up, so the sum is 0 only if none of the tables got a row.
    EXPECT_EQ(Rows("rtImages.DBF", "PLU", 1001).Rows + Rows("rtStockItem.DBF", "PLU", 1001).Rows
                  + Rows("rtItemSupply.DBF", "PLU", 1001).Rows, 0);

    // A box of six that holds the bottle: two new rows, the box holding the new bottle.
    EXPECT_EQ(copier.CopyPackage(31, 1001), 102);
    TPackageList packages(Path());
    packages.Load(1001);
    ASSERT_EQ(packages.Count(), 2);
    EXPECT_EQ(packages.Items(0)->Contain, 0);
    // The box must point at the new bottle 101, not at bottle 30 of the source product.
    EXPECT_EQ(packages.Items(1)->Contain, packages.Items(0)->ID);

    // An unknown package gives 0, the same value that stands for no package in the tables.
    EXPECT_EQ(copier.CopyPackage(99, 1001), 0);   // no such package
}

// Without a stop the walk from 40 to 41 and back to 40 would not end. The inner package 41 gets
// number 101 and the starting package 40 gets 102, which is returned.
TEST_F(ProductCopyTest, PackageChainWithACycleEnds)
{
    TProductCopier copier(Path(), Path(), Gen, "Anna");
    EXPECT_EQ(copier.CopyPackage(40, 1500), 102);   // A holds B holds A: two copies, then the walk ends
    EXPECT_EQ(Rows("rtProdPack.DBF", "PLU", 1500).Rows, 2);
}

// The counter stands at 1000 and would give 1001, which a product already has, so the copier must
// go on to 1002 and leave the existing row alone.
TEST_F(ProductCopyTest, ExistingNumbersAreSkipped)
{
    TTable products;
    products.SetDatabaseName(Path());
    products.SetTableName("PRODUCT.DBF");
    products.Open();
    AppendTypedProduct(products, 1001, "Taken", "1.00");
    products.Close();
    TProductCopier copier(Path(), Path(), Gen, "Anna");
    EXPECT_EQ(copier.CopyRows(8).NewPLU, 1002);
    EXPECT_EQ(Rows("PRODUCT.DBF", "N_PLU", 1001).Rows, 1);
}

// Lets every step fail in turn and expects the earlier steps to leave no trace either, so a
// failure in the last one is as clean as in the first.
TEST_F(ProductCopyTest, AFailedStepWritesNothingAndSaysWhichStepFailed)
{
    struct Case {
        TProductCopyStep Step;
        const char *Failure;   // what the report names
    };
    const Case cases[] = {
        {TProductCopyStep::Product, "Can not copy product 7"},
        {TProductCopyStep::Picture, "Can not copy the picture of product 7"},
        {TProductCopyStep::Stock, "Can not copy the stock data of product 7"},
        {TProductCopyStep::Supply, "Can not copy the supplier data of product 7"},
        {TProductCopyStep::Package, "Can not copy a package of product 1001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Failure);
        // Each case needs its own installation, as the counters must stand at 1000 again for the
        // numbers below to hold.
        Make();
        const auto before = Files();
        TFailingCopier copier(Path(), Path(), Gen, "Anna");
        copier.FailAt = c.Step;
        const TProductCopyResult result = copier.CopyRows(7);
        EXPECT_EQ(result.NewPLU, 0);
        // One entry means that the copy stops at the first failure. The package message names the
        // new product 1001 where the others name the source product 7.
        ASSERT_EQ(result.Failures.size(), 1);
        EXPECT_TRUE(result.Failures.first().startsWith(c.Failure)) << result.Failures.first().toStdString();
        EXPECT_TRUE(result.Failures.first().endsWith("Reason: disk full")) << result.Failures.first().toStdString();
        EXPECT_EQ(Files(), before);
        // The number was taken for good before the rows: the next copy passes over it.
        TProductCopier again(Path(), Path(), Gen, "Anna");
        // The failed copy used up 1001, so this one gets 1002 although no row with 1001 exists.
        EXPECT_EQ(again.CopyRows(7).NewPLU, 1002);
        ExpectGeneratorUsable();
    }
}

// Killed at any write, the copy is there whole or not at all.
TEST_F(ProductCopyTest, AKillAtAnyWriteLeavesNoCopyOrAWholeOne)
{
    // The copies below run on folders with a generator of their own, so the fixture's one must not
    // keep the counter table open.
    Gen.Close();
    // A picture table of the level the independent reader reads.
    QFile::remove(Path() + "/rtImages.DBF");
    // The blob data lies in a file of its own, which has to go together with the old table.
    QFile::remove(Path() + "/rtImages.DBT");
    MakeTable(Path(), "rtImages.DBF", {{"PLU", ftInteger}, {"C_IMAGE", ftString, 20}}, {{7, "cola.jpg"}});
    QTemporaryDir work;
    // Runs the named copy in folders under the work directory and compares the listed tables. What
    // it returns is the content after a copy that was not killed.
    const auto finished = KillHarness::EachKillLeavesOldOrNew(Path(), work.path(),
                                                              {{QStringLiteral("copy"),
                                                                [](const QString &folder) {
                                                                    // Generator and copier are made inside the function
                                                                    // because each run gets its own folder and must
                                                                    // start from what is stored there.
                                                                    TKeyGen gen(folder);
                                                                    TProductCopier copier(folder, folder, gen, "Anna");
                                                                    const TProductCopyResult result = copier.CopyRows(7);
                                                                    EXPECT_EQ(result.NewPLU, 1001) << result.Failures.join('\n').toStdString();
                                                                }}},
                                                              CopyTables);
    const auto copy = finished.value(QStringLiteral("copy"));
    // The rows of a finished copy: 2 products plus 1, then 5 packages plus the 3 of the crate's
    // chain, then 2 supply rows plus the preferred one.
    EXPECT_EQ(copy.value("PRODUCT.DBF").size(), 3);
    EXPECT_EQ(copy.value("RTPRODPACK.DBF").size(), 8);
    EXPECT_EQ(copy.value("RTITEMSUPPLY.DBF").size(), 3);
}

} // namespace ProductCopyTests
