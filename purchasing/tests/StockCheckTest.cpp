/*
 * Checks the stock count model against real DBF tables in a temporary folder: building count lines
 * from products, valuing them, ordering packages, filtering, and saving and loading. A shared
 * fixture registers its data globally, writes the lookup tables, fills groups and products, and
 * creates the count model last. Tests then make lines through the model, change them through
 * setters or numbered values, and compare exact amounts. The table tests also read the written
 * file by path, so that saving is checked apart from loading. Lines refer to the fixture's
 * products and tables, so the fixture has to outlive the lines and open tables.
 */
#include "core/DravikData.h"
#include "menus/StockRest.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/db/tests/DbTestUtil.h"
#include "products/GroupsList.h"
#include "products/ProductBase.h"
#include "products/ProductFilter.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"
#include "purchasing/stock/StockCheck.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {


// Amounts enter the tests as decimal text, so no expected value is written as a floating-point
// literal.
Money Mo(const char *text) { return Money::Parse(QString::fromLatin1(text)); }

// Expected group paths are built with the model's own separator, so they follow it if it changes.
const QString Bullet = StockCheck::GroupSeparator;

// Creates the table, reopens it and appends the rows, matching values to fields by position. A row
// may be shorter than the field list, which leaves the trailing fields unset, but it must not be
// longer, because the index goes straight to Fields().
void MakeTable(const QString &folder, const QString &name, const TFieldDefs &fields,
               const std::vector<std::vector<QVariant>> &rows)
{
    DbTest::CreateTable(folder, name, fields);
    auto table = DbTest::OpenTable(folder, name);
    for (const auto &row : rows) {
        table->Append();
        // A QVariant holding Money is recognised by its meta type and written as its raw currency
        // value. Other values, including an invalid QVariant, go through SetValue.
        for (int i = 0; i < int(row.size()); ++i)
            if (row[size_t(i)].metaType() == QMetaType::fromType<Money>())
                table->Fields(i).SetAsCurrencyRaw(row[size_t(i)].value<Money>().Raw());
            else
                table->Fields(i).SetValue(row[size_t(i)]);
        table->Post();
    }
}

// Fills a whole field definition because the precision has to be given too; the Add calls used for
// the other fields pass just a name, a type and sometimes a size.
TFieldDef MoneyField(const char *name)
{
    TFieldDef def;
    def.Name = QString::fromLatin1(name);
    def.DataType = ftBCD;
    def.Precision = 12;
    def.Size = 4;
    return def;
}

// Groups Drinks > Beer > Bottles (upmark 40 on Bottles); products 100 Pils (in Bottles, brand 1,
// department 2, category 3, variety 4, selector 1 "Local", VAT 21 %, 121.00, supplier "Brewer",
// net cost 0.80 of 0.95, two supplier packages) and 200 Water (upmark 25, VAT code 9, 2.00,
// cost 0.40 from the purchase price, no supplier records); 300 is in no table.
struct TCountFixture {
    // The order matters: folders first, then the global data, then the tables, and the count model
    // after everything it is given paths or pointers to.
    TCountFixture()
    {
        // The paths end in a slash and lie under the temporary directory, which is deleted
        // together with Dir.
        Data.RetailPath = Dir.path() + QStringLiteral("/retail/");
        Data.DataPath = Dir.path() + QStringLiteral("/data/");
        Data.StockPath = Dir.path() + QStringLiteral("/stock/");
        for (const QString &folder : {Data.RetailPath, Data.DataPath, Data.StockPath})
            QDir().mkpath(folder);
        // VAT codes are 1-based positions in this list. Pils has code 1 and so gets 21 %, while
        // the 9 on Water lies beyond the five entries.
        Data.VATS = {Mo("21"), Mo("6"), Mo("-1"), Mo("-1"), Mo("-1")};
        Data.ProdSelector = {QStringLiteral("Origin"), QString(), QString(), QString()};
        // The address of a member is registered globally, so one fixture should be alive at a
        // time. Tests that build one per case end its scope before making the next.
        SetDravikData(&Data);
        DestroyProductSelections();

        TFieldDefs selector;
        selector.Add(QStringLiteral("ID"), ftInteger);
        selector.Add(QStringLiteral("DESCRIPT"), ftString, 30);
        const char *const names[] = {"Hoeve", "Bar", "Beer", "Lager", "Local"};
        // Each selector table gets a single row whose ID equals its kind, for example ID 3 "Beer"
        // in table 3. Looking up a product's category 3 in another table would find no such ID, so
        // mixed-up tables show in the test.
        for (int kind : {1, 2, 3, 4, 5})
            MakeTable(Data.RetailPath, SelectorTableName(kind), selector, {{kind, QString::fromLatin1(names[kind - 1])}});

        TFieldDefs supply;
        supply.Add(QStringLiteral("PLU"), ftInteger);
        supply.Add(QStringLiteral("PACKAGE_ID"), ftInteger);
        supply.Add(QStringLiteral("PACK_QTY"), ftInteger);
        supply.Add(MoneyField("PRICE"));
        supply.Add(QStringLiteral("PREFFERED"), ftBoolean);
        supply.Add(QStringLiteral("ARTICUL"), ftString, 20);
        // The row of PLU 555 stands between the two of PLU 100, so a reader that stops at the
        // first foreign row would miss the second package.
        MakeTable(Data.RetailPath, QStringLiteral("rtItemSupply.dbf"), supply,
                  {{100, 7, 12, QVariant::fromValue(Mo("6")), true, QStringLiteral("BR-12")},
                   {555, 7, 1, QVariant::fromValue(Mo("1")), false, QStringLiteral("X")},
                   {100, 8, 24, QVariant::fromValue(Mo("11.5")), false, QStringLiteral("BR-24")}});
        TFieldDefs names2;
        names2.Add(QStringLiteral("ID"), ftInteger);
        names2.Add(QStringLiteral("NAME"), ftString, 20);
        // IDs 7 and 8 are the PACKAGE_ID values of the supply rows above; the unit table below
        // answers the UnitsID 1 of Pils.
        MakeTable(Data.RetailPath, QStringLiteral("rtProdPack.DBF"), names2, {{7, QStringLiteral("Crate")}, {8, QStringLiteral("Pallet layer")}});
        MakeTable(Data.DataPath, QStringLiteral("SALEUNITS.DBF"), names2, {{1, QStringLiteral("Bottle")}});

        // Parents are added before their children, and parent 0 marks the top level. The list
        // takes ownership of the group.
        const auto group = [this](int id, int parent, const char *name, const char *upmark) {
            auto g = std::make_unique<TGroupData>();
            g->SetID(id);
            g->SetParentID(parent);
            g->SetName(QString::fromLatin1(name));
            g->n_Upmark = Mo(upmark);
            Groups.Add(std::move(g));
        };
        group(1, 0, "Drinks", "0");
        group(2, 1, "Beer", "0");
        group(3, 2, "Bottles", "40");

        // Upmark is not set on this product, so that a line made from it has to take the 40 of
        // group 3.
        auto pils = std::make_unique<TProductInfo>();
        pils->SetID(100);
        pils->LongName = QStringLiteral("Pils");
        pils->Article = QStringLiteral("P1");
        pils->Group = 3;
        pils->Brand = 1;
        pils->Department = 2;
        pils->Category = 3;
        pils->Variety = 4;
        pils->Selection1 = 5;
        pils->VatID = 1;
        pils->UnitsID = 1;
        // The second price differs from the first, so a line that took the wrong price level would
        // show 99 instead of 121.
        pils->UnitPrice[0] = Mo("121");
        pils->UnitPrice[1] = Mo("99");
        Brewer.Name = QStringLiteral("Brewer");
        // EnsureStockInfo has to come first, because the next two lines go straight through
        // StockInfo. Vendor is a plain pointer to a fixture member and owns nothing.
        pils->EnsureStockInfo().Vendor = &Brewer;
        pils->StockInfo->Price = Mo("0.95");
        pils->StockInfo->NetPrice = Mo("0.8");
        // Ownership moves to the list and pils is empty afterwards, so all its fields are filled
        // before this.
        Products.Add(std::move(pils));
        auto water = std::make_unique<TProductInfo>();
        water->SetID(200);
        water->LongName = QStringLiteral("Water");
        water->Group = 1;
        water->Upmark = Mo("25");
        water->VatID = 9;
        water->UnitPrice[0] = Mo("2");
        // NetPrice stays unset here, which forces the fallback to the purchase price.
        water->EnsureStockInfo().Price = Mo("0.4");
        Products.Add(std::move(water));

        Count = std::make_unique<TStockCheckData>(Data.RetailPath, Data.DataPath);
        Count->Products = &Products;
        Count->Groups = &Groups;
    }
    // The model goes first, while the products, groups and global data it was set up with still
    // exist. The global pointer is cleared last, before Data itself is destroyed.
    ~TCountFixture()
    {
        Count.reset();
        DestroyProductSelections();
        SetDravikData(nullptr);
    }
    TProductInfo *Product(int plu) { return Products.SeekProduct(plu); }

    // Members are destroyed in reverse order: Products goes before Brewer, to which a product
    // points, and Dir removes the folder last.
    QTemporaryDir Dir;
    TDravikData Data;
    TSupplierInfo Brewer;
    TGroupsList Groups;
    TProductsList Products;
    std::unique_ptr<TStockCheckData> Count;
};

} // namespace

TEST(StockCheckModel, LinesAreMadeFromProducts)
{
    TCountFixture f;
    TStockCheckItem *pils = f.Count->MakeItem(f.Product(100));
    TStockCheckItem *water = f.Count->MakeItem(f.Product(200));
    EXPECT_EQ(pils->ID(), 1);
    EXPECT_EQ(water->ID(), 2);
    EXPECT_EQ(f.Count->MakeItem(f.Product(100))->ID(), 3);   // a second line of the same product

    // Position i holds the value numbered i + 1, since line values count from 1. Both sides are
    // compared as text, so the number 100 matches "100", and the last three values must be empty.
    const QVariantList pilsValues = {100, "Pils", "P1", "Hoeve", "Beer", "Bar", "Lager", "Local", "", "", ""};
    for (int i = 0; i < pilsValues.size(); ++i)
        EXPECT_EQ(pils->GetValue(i + 1).toString(), pilsValues[i].toString()) << "value " << i + 1;
    // A number that belongs to no value gives an invalid QVariant, which differs from the empty
    // text of an unset value.
    EXPECT_EQ(pils->GetValue(TStockCheckItem::scBrand + 100), QVariant());
    EXPECT_EQ(water->Brand, "");   // no brand: empty

    EXPECT_EQ(pils->FullGroupName(), "Drinks" + Bullet + "Beer" + Bullet + "Bottles");
    EXPECT_EQ(pils->Upmark, Mo("40"));      // the product has none: its group's
    EXPECT_EQ(water->Upmark, Mo("25"));
    EXPECT_EQ(pils->SalePrice(), Mo("121"));   // level 1
    EXPECT_EQ(pils->PurchaseCost, Mo("0.8"));   // the net price
    EXPECT_EQ(water->PurchaseCost, Mo("0.4"));  // no net price: the purchase price
    // This changes the shared product, so it comes after the checks on its cost. A line made
    // without stock information costs zero.
    f.Product(200)->StockInfo.reset();
    EXPECT_EQ(f.Count->MakeItem(f.Product(200))->PurchaseCost, Money());

    struct Level {
        int GroupLevel;
        QString Shown;
    };
    // The level limits how many names of the path are shown, counted from the top: 0 shows
    // nothing, 2 shows Drinks and Beer, and 5, deeper than the path, shows all three.
    const Level levels[] = {
        {0, ""}, {1, "Drinks"}, {2, "Drinks" + Bullet + "Beer"},
        {3, pils->FullGroupName()}, {5, pils->FullGroupName()},
    };
    for (const Level &l : levels) {
        f.Count->SetGroupLevel(l.GroupLevel);
        EXPECT_EQ(pils->GetValue(TStockCheckItem::scGroupName).toString(), l.Shown) << l.GroupLevel;
    }
    // The level is still 5 from the loop, and a shorter path is shown whole without padding.
    EXPECT_EQ(water->GroupName(), "Drinks");   // one level only
}

TEST(StockCheckModel, Valuation)
{
    struct Case {
        int PLU;
        const char *Price;
        int Qty;
        const char *SaleCost, *SaleAmount, *SaleIncl;
    };
    // Prices include VAT: 121 / 1.21 = 100 per unit, so 3 units give 300 without and 363 with VAT.
    // In the second case the unit cost is rounded before multiplying: 8.2645 * 3 = 24.7935,
    // whereas 30 / 1.21 would round to 24.7934. Negative counts keep their sign in the amounts.
    const Case cases[] = {
        {100, "121", 3, "100", "300", "363"},
        {100, "10", 3, "8.2645", "24.7935", "30"},   // 10 / 1.21 to the fourth decimal
        {200, "2", 4, "2", "8", "8"},                  // a VAT code outside 1..5 counts as 0 %
        {100, "121", -2, "100", "-200", "-242"},
    };
    for (const Case &c : cases) {
        TCountFixture f;
        TStockCheckItem *line = f.Count->MakeItem(f.Product(c.PLU));
        line->SetSalePrice(Mo(c.Price));
        line->SetQty(c.Qty);
        EXPECT_EQ(line->SaleCost(), Mo(c.SaleCost)) << c.Price;
        EXPECT_EQ(line->SaleAmount, Mo(c.SaleAmount)) << c.Price;
        EXPECT_EQ(line->SaleAmountIncl, Mo(c.SaleIncl)) << c.Price;
        // A new price values the count again from scratch.
        line->SaleAmount = Mo("1");
        // The price equals the one already set, so the setter must revalue even when nothing
        // changes. An adjustment by difference would leave the planted 1 in place.
        line->SetValue(TStockCheckItem::scSalePrice, QVariant::fromValue(Mo(c.Price)));
        EXPECT_EQ(line->SaleAmount, Mo(c.SaleAmount)) << c.Price;
    }

    // Changing the count moves the amounts by the difference; an entered amount keeps its offset.
    TCountFixture f;
    TStockCheckItem *line = f.Count->MakeItem(f.Product(100));
    line->StockCost = Mo("2.5");
    // Both stock fields are assigned directly and before the count, because the cost amount
    // follows from StockCost when the count changes: 3 * 2.5 = 7.5, then two more units make 12.5.
    line->StockQty = 4;
    line->SetQty(3);
    EXPECT_EQ(line->CostAmount, Mo("7.5"));
    line->SetValue(TStockCheckItem::scQty, 5);
    EXPECT_EQ(line->CostAmount, Mo("12.5"));
    // Differences are the count minus the stock: 5 - 4 = 1 unit, and 12.5 - 4 * 2.5 = 2.5 in cost.
    EXPECT_EQ(line->QtyDiff(), 1);
    EXPECT_EQ(line->CostDiff(), Mo("2.5"));
    EXPECT_EQ(line->PurchaseValue(), Mo("4"));   // 5 at the net cost 0.80
    // The amount may arrive as text. Going from 5 to 6 units then adds one 2.5 to the entered 20,
    // giving 22.5, where a full revaluation would give 15.
    line->SetValue(TStockCheckItem::scCostAmount, QStringLiteral("20"));
    line->SetQty(6);
    EXPECT_EQ(line->CostAmount, Mo("22.5"));
    EXPECT_EQ(line->SaleAmountIncl, Mo("726"));
    // The entered amount counts in the difference too: 22.5 - 4 * 2.5 = 12.5.
    EXPECT_EQ(line->GetValue(TStockCheckItem::scCostDiff).value<Money>(), Mo("12.5"));
}

TEST(StockCheckModel, AutoMarkingAndDoneCount)
{
    struct Case {
        bool AutoMark;
        int Qty;
        bool Done;
    };
    // With automatic marking on, any count other than zero marks the line, including a negative
    // one. With it off, entering 3 leaves the mark alone.
    const Case cases[] = {{true, 0, false}, {true, 3, true}, {true, -1, true}, {false, 3, false}};
    for (const Case &c : cases) {
        TCountFixture f;
        f.Count->AutoMarkItem = c.AutoMark;
        TStockCheckItem *line = f.Count->MakeItem(f.Product(200));
        line->SetQty(c.Qty);
        EXPECT_EQ(line->Done, c.Done) << c.AutoMark << " " << c.Qty;
        EXPECT_EQ(f.Count->DoneCount(true), c.Done ? 1 : 0);
    }
    TCountFixture f;
    for (int i = 0; i < 4; ++i)
        f.Count->MakeItem(f.Product(100))->Done = i != 1;
    EXPECT_EQ(f.Count->DoneCount(false), 3);
    EXPECT_EQ(f.Count->DoneCount(true), 1);
    f.Count->Clear();
    EXPECT_EQ(f.Count->DoneCount(false), 0);
}

TEST(StockCheckModel, PackagesToOrder)
{
    TCountFixture f;
    TStockCheckItem *pils = f.Count->MakeItem(f.Product(100));
    TStockCheckItem *water = f.Count->MakeItem(f.Product(200));
    // The reference belongs to the pils line and is used until that line is deleted near the end
    // of the test.
    TPackageInfoList &packages = pils->PackageInfolist();
    ASSERT_EQ(packages.Count(), 2);   // the product's records in order; another PLU's not
    // Package values are numbered from 0, unlike those of a count line. Value 7 is the number of
    // packages to order, which is still zero here, as are the units and amount derived from it.
    const QVariantList crate = {"Brewer", "Crate", "BR-12", 12, QVariant::fromValue(Mo("6")), 100, 0, 0,
                                QVariant::fromValue(Money()), "Bottle", true};
    for (int i = 0; i < crate.size(); ++i)
        EXPECT_EQ(packages.Items(0)->GetValue(i).toString(), crate[i].toString()) << "value " << i;
    EXPECT_EQ(packages.Items(0)->Name(), "Crate");
    EXPECT_EQ(packages.Items(1)->PackageName, "Pallet layer");
    EXPECT_EQ(water->PackageInfolist().Count(), 0);
    // A second line of the same product gets both packages as well.
    EXPECT_EQ(f.Count->MakeItem(f.Product(100))->PackageInfolist().Count(), 2);

    struct Order {
        QVariant Packages;
        int Ordered, Units;
        const char *Amount;
    };
    // Units are packages times the package quantity, and the amount is packages times the package
    // price: 2 * 12 = 24 and 2 * 6 = 12. Text is converted, and a negative order becomes zero.
    const Order orders[] = {{2, 2, 24, "12"}, {QStringLiteral("3"), 3, 36, "18"}, {-4, 0, 0, "0"}};
    for (const Order &o : orders) {
        packages.Items(0)->SetValue(7, o.Packages);
        EXPECT_EQ(packages.Items(0)->Pack2Order, o.Ordered);
        EXPECT_EQ(packages.Items(0)->QtyInUnits, o.Units);
        EXPECT_EQ(packages.Items(0)->PackAmount, Mo(o.Amount));
    }
    packages.Items(0)->SetValue(7, 2);
    packages.Items(1)->SetValue(7, 1);
    // The total is in units, not packages: 2 * 12 + 1 * 24 = 48.
    EXPECT_EQ(packages.TotalOrder(), 48);

    // Without a supplier the package names the unknown one.
    f.Product(100)->StockInfo->Vendor = nullptr;
    EXPECT_EQ(f.Count->MakeItem(f.Product(100))->PackageInfolist().Items(0)->SupplierName, "Unknown Supplier");

    // The detail grid shows the master's current line's packages.
    TStockCheckDataSource &master = f.Count->DataSource();
    // The detail source has no master record until an index is set, so it starts out empty.
    TPackageInfoDataSource detail(&master);
    EXPECT_EQ(detail.GetRecordCount(), 0);
    EXPECT_TRUE(master.GetDetailHasChildren(0));
    EXPECT_FALSE(master.GetDetailHasChildren(1));
    detail.SetMasterRecordIndex(0);
    ASSERT_EQ(detail.GetRecordCount(), 2);
    EXPECT_EQ(detail.GetValue(1, 1).toString(), "Pallet layer");
    // Editing through the grid changes the line's own package, not a copy: 3 * 24 = 72 units
    // appear in the list held above.
    detail.SetValue(1, 7, 3);
    EXPECT_EQ(packages.Items(1)->QtyInUnits, 72);
    detail.SetMasterRecordIndex(1);
    EXPECT_EQ(detail.GetRecordCount(), 0);
    detail.SetMasterRecordIndex(0);
    f.Count->DeleteObject(pils);   // the shown line goes: nothing dangles
    EXPECT_EQ(detail.GetRecordCount(), 0);
    // An index past the last line is accepted and shows no packages.
    detail.SetMasterRecordIndex(99);
    EXPECT_EQ(detail.GetRecordCount(), 0);
}

TEST(StockCheckModel, Filter)
{
    TCountFixture f;
    f.Count->MakeItem(f.Product(100));
    f.Count->MakeItem(f.Product(200));
    TStockCheckFilter filter;
    // The mask matches the start of the long name, so it lets Water through and holds Pils back.
    filter.ProductFilter().NameMask = QStringLiteral("Wat*");
    EXPECT_FALSE(filter.Accept(f.Count->Items(0)));
    EXPECT_TRUE(filter.Accept(f.Count->Items(1)));
    f.Count->Select(&filter);
    // Selecting narrows what the data source shows; the lines themselves stay in the model and can
    // still be reached through Items.
    EXPECT_EQ(f.Count->DataSource().GetRecordCount(), 1);
    filter.Reset();
    EXPECT_TRUE(filter.Accept(f.Count->Items(0)));
    // The model is detached from the filter here because the filter is a local declared after the
    // fixture and is destroyed before it.
    f.Count->Select(nullptr);
}

TEST(StockCheckTables, SaveAndLoadWithAndWithoutPrices)
{
    // Both table layouts run through the same steps; the one with prices adds SALEINCL and
    // SALEPRICE.
    for (const bool withPrices : {true, false}) {
        TCountFixture f;
        const QString name = QStringLiteral("Count.DBF");
        StockCheck::CreateCountTable(f.Data.StockPath, name, withPrices);
        {
            TStockCheckItem *pils = f.Count->MakeItem(f.Product(100));
            pils->TechQty = 2;
            pils->StockQty = 10;
            // The unit cost and the price are set before the count, so that SetQty values the
            // seven units with them.
            pils->StockCost = Mo("0.8125");
            pils->SetSalePrice(Mo("99"));
            pils->SetQty(7);
            pils->Done = true;
            f.Count->MakeItem(f.Product(200))->SetQty(3);   // not counted
            // The table is closed at the end of this block, before the file is read by path
            // further down.
            auto table = DbTest::OpenTable(f.Data.StockPath, name);
            // The first pass saves just the line marked as done, the second saves both. Two rows
            // after the second pass prove that the row of Pils was reused and not appended again.
            for (const bool counted : {true, false}) {
                TTableChange change;
                f.Count->SaveItems(*table, change, counted);
                change.Commit();
                EXPECT_EQ(table->RecordCount(), counted ? 1 : 2);   // the counted line's row is taken again
            }
            // A row of a product that is gone is skipped on loading.
            table->Append();
            // PLU 300 is in no product list, so this third row is in the file but must not become
            // a line.
            table->FieldByName(QStringLiteral("PLU")).SetAsInteger(300);
            table->Post();
        }
        const QString fields = withPrices ? QStringLiteral("PLU,TECHSTOCK,STOCKQTY,COST,COSTAMOUNT,QTY,SALEAMOUNT,CHECKED,SALEINCL,SALEPRICE")
                                          : QStringLiteral("PLU,TECHSTOCK,STOCKQTY,COST,COSTAMOUNT,QTY,SALEAMOUNT,CHECKED");
        const QStringList rows = DbTest::DbfreadRows(QDir(f.Data.StockPath).filePath(name), fields);
        ASSERT_EQ(rows.size(), 3) << rows.join(u'\n').toStdString();
        // The unit cost is 99 / 1.21 = 81.8182, and 7 units make 572.7274. The cost amount is 7 *
        // 0.8125 = 5.6875, and 7 * 99 = 693 includes VAT.
        const QString pilsRow = withPrices ? QStringLiteral("100|2|10|0.8125|5.6875|7|572.7274|1|693|99")
                                           : QStringLiteral("100|2|10|0.8125|5.6875|7|572.7274|1");
        EXPECT_EQ(rows[0], pilsRow);
        EXPECT_TRUE(rows[1].startsWith(QStringLiteral("200|0|0|0|0|3|6|0"))) << rows[1].toStdString();

        // A fresh model shares the products and groups but has no lines, so what it holds
        // afterwards came from the table.
        TStockCheckData loaded(f.Data.RetailPath, f.Data.DataPath);
        loaded.Products = &f.Products;
        loaded.Groups = &f.Groups;
        auto table = DbTest::OpenTable(f.Data.StockPath, name);
        loaded.LoadItems(*table);
        ASSERT_EQ(loaded.Count(), 2);
        TStockCheckItem *pils = loaded.Items(0);
        EXPECT_EQ(pils->ID(), 1);
        EXPECT_EQ(pils->TechQty, 2);
        EXPECT_EQ(pils->StockQty, 10);
        EXPECT_EQ(pils->StockCost, Mo("0.8125"));
        EXPECT_EQ(pils->CostAmount, Mo("5.6875"));
        EXPECT_EQ(pils->Qty(), 7);
        EXPECT_EQ(pils->SaleAmount, Mo("572.7274"));
        EXPECT_TRUE(pils->Done);
        // Without the price fields the line takes the product's current level-1 price.
        EXPECT_EQ(pils->SalePrice(), withPrices ? Mo("99") : Mo("121"));
        // Without its field the amount including VAT stays zero after loading; it is not worked
        // out from the count and the current price.
        EXPECT_EQ(pils->SaleAmountIncl, withPrices ? Mo("693") : Money());
        EXPECT_EQ(pils->PackageInfolist().Count(), 2);
        // A line is found by product and price together, so the right product with a price of 1
        // gives null.
        EXPECT_EQ(loaded.FindProduct(f.Product(100), pils->SalePrice()), pils);
        EXPECT_EQ(loaded.FindProduct(f.Product(100), Mo("1")), nullptr);
        EXPECT_FALSE(loaded.Items(1)->Done);
    }
}

TEST(StockCheckTables, BadTablesNameTheTableAndKeepTheirRows)
{
    struct Case {
        const char *What;
        std::function<void(const QString &folder)> Make;
    };
    // In the first case required fields are absent. In the second all the names of the layout
    // without prices are there, and QTY alone has an unsuitable type, so a check of names would
    // not be enough.
    const Case cases[] = {
        {"a field missing", [](const QString &folder) {
             TFieldDefs fields;
             fields.Add(QStringLiteral("PLU"), ftInteger);
             fields.Add(QStringLiteral("QTY"), ftInteger);
             MakeTable(folder, QStringLiteral("Bad.DBF"), fields, {{100, 4}});
         }},
        {"a field of the wrong type", [](const QString &folder) {
             StockCheck::CreateCountTable(folder, QStringLiteral("Good.DBF"));
             TFieldDefs fields;
             fields.Add(QStringLiteral("PLU"), ftInteger);
             fields.Add(QStringLiteral("TECHSTOCK"), ftInteger);
             fields.Add(QStringLiteral("STOCKQTY"), ftInteger);
             fields.Add(MoneyField("COST"));
             fields.Add(MoneyField("COSTAMOUNT"));
             fields.Add(QStringLiteral("QTY"), ftDate);
             fields.Add(MoneyField("SALEAMOUNT"));
             fields.Add(QStringLiteral("CHECKED"), ftBoolean);
             MakeTable(folder, QStringLiteral("Bad.DBF"), fields, {{100, 0, 0, QVariant(), QVariant(), QDate(2024, 1, 1)}});
         }},
    };
    for (const Case &c : cases) {
        TCountFixture f;
        c.Make(f.Data.StockPath);
        const QString file = QDir(f.Data.StockPath).filePath(QStringLiteral("Bad.DBF"));
        // The bytes are taken before the model touches the table, as the reference for the
        // comparison at the end.
        const QByteArray before = DbTest::ReadFile(file);
        // One line is needed so that saving has something to write, and it later shows that a
        // failed load leaves the existing lines alone.
        f.Count->MakeItem(f.Product(100))->SetQty(2);
        auto table = DbTest::OpenTable(f.Data.StockPath, QStringLiteral("Bad.DBF"));
        // Saving and loading have to fail alike, with a message that gives the action and the
        // table name. The change is never committed on the failing save.
        for (const bool save : {true, false}) {
            try {
                if (save) {
                    TTableChange change;
                    f.Count->SaveItems(*table, change, false);
                } else
                    f.Count->LoadItems(*table);
                // Reached only when nothing was thrown. An exception of another type passes the
                // handler below and fails the test as well.
                ADD_FAILURE() << c.What << ": no error";
            } catch (const EStockCheckError &error) {
                const QString text = QString::fromUtf8(error.what());
                EXPECT_TRUE(text.startsWith(save ? "Can not save the stock count. Reason: Bad.DBF: " : "Can not read the stock count. Reason: Bad.DBF: "))
                    << c.What << ": " << text.toStdString();
            }
        }
        EXPECT_EQ(f.Count->Count(), 1) << c.What;   // nothing half-loaded
        // The table is closed first, so that anything it might still write is in the file when the
        // bytes are compared.
        table.reset();
        EXPECT_EQ(DbTest::ReadFile(file), before) << c.What;
    }
}

// The count and the production documents read the stock on hand from the same table.
TEST(StockCheckTables, StockOnHandAsTheProductionDocumentsReadIt)
{
    TCountFixture f;
    TFieldDefs rest;
    // The rows below are filled by field index, so this order of location, product and quantity
    // must match them.
    rest.Add(QStringLiteral("StockID"), ftInteger);
    rest.Add(QStringLiteral("ItemID"), ftInteger);
    rest.Add(QStringLiteral("Value"), ftFloat);
    DbTest::CreateTable(f.Data.StockPath, TStockRest::TableName(), rest);
    {
        auto table = DbTest::OpenTable(f.Data.StockPath, TStockRest::TableName());
        for (const auto &[location, plu, value] : {std::tuple{1, 100, 24}, {2, 100, 6}, {1, 200, -3}}) {
            table->Append();
            table->Fields(0).SetAsInteger(location);
            table->Fields(1).SetAsInteger(plu);
            table->Fields(2).SetAsFloat(value);
            table->Post();
        }
    }
    // The reader is created after the writing block has closed the table, so that it finds the
    // finished rows.
    const TStockRest reader(f.Data.StockPath);
    ASSERT_TRUE(reader.Active());
    f.Count->MakeItem(f.Product(100));
    f.Count->MakeItem(f.Product(200));
    // Location 2 has no row for Water and location 3 has none at all; both give zero. The same
    // lines are used throughout, so each call must replace the earlier quantity: Pils goes from 24
    // to 6 to 0, not to 30.
    for (const auto &[location, pils, water] : {std::tuple{1, 24, -3}, {2, 6, 0}, {3, 0, 0}}) {
        f.Count->TakeStockOnHand(reader, location);
        EXPECT_EQ(f.Count->Items(0)->StockQty, pils) << location;
        EXPECT_EQ(f.Count->Items(1)->StockQty, water) << location;
        // Asking the reader directly gives the same figure as the count line, which ties the two
        // uses of the table together.
        EXPECT_EQ(reader.Value(location, 100), pils);
    }
}
