/*
 * Checks how a list of products becomes grid cells: which columns appear, what text, tick or raw
 * value a cell gives, how rows sort and how deleted products look. The fixture writes small lookup
 * tables to a temporary folder, fills a product list in memory and opens a value reader on that
 * folder. A data source over the list asks the reader for cell values through a callback, so
 * changed products and reader settings reach the cells without a new source. Application settings,
 * date formats and lookup lists are global, so setup installs them before the products and
 * teardown clears or restores them.
 */
#include "core/DravikData.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "foundation/tests/ModelTesting.h"
#include "products/ProductBase.h"
#include "products/ProductColumnValues.h"
#include "products/ProductColumns.h"
#include "products/ProductSelections.h"
#include "products/ProductsDataSource.h"
#include "products/ProductsList.h"
#include "products/tests/ProductTables.h"

#include <QColor>
#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Amounts are given as text so that decimals beyond the cents arrive as written: "3.004" and
// "1.2345" keep their last digits, which the rounding, cost and sorting checks rely on.
Money Cash4(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

// Settings, lookup tables and products of the column tests: a shop product with every kind of
// side data, a negative-price product without any, two ticket products with and without their
// entrance data.
class ProductColumnsTest : public ::testing::Test {
protected:
    // The order matters: settings come first, then the table files, then the products, one of
    // which looks up its supplier in those files, and last the reader and the data source.
    void SetUp() override
    {
        Data.DataPath = Data.RetailPath = Data.StockPath = Dir.path();
        for (int level = 1; level <= 8; ++level)
            Data.PriceLevel[size_t(level - 1)] = QStringLiteral("LEVEL %1").arg(level);
        Data.PriceLevel[6] = QString();   // level 7 unnamed: no column
        Data.BrandTitle = QStringLiteral("Brand");
        Data.DepartmentTitle = QStringLiteral("Department");
        Data.CategoryTitle = QStringLiteral("Category");
        Data.VareityTitle = QStringLiteral("Variety");
        Data.ProdSelector = {QStringLiteral("Origin"), QString(), QString(), QString()};
        // A product's VatID counts from 1 into this list, so VatID 1 is 21 percent and VatID 2 is
        // 6 percent.
        Data.VATS = {Money::FromInt(21), Money::FromInt(6), Money(), Money::FromInt(-1), Money::FromInt(-1)};
        TFormatSettings forms;
        forms.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        // The current formats are kept before they are replaced, because TearDown has to hand the
        // same ones back to the rest of the program.
        SavedForms = ProgramFormatSettings();
        SetProgramFormatSettings(forms);
        SetDravikData(&Data);
        // Lists built for another test would hold rows from that test's folder, so they are
        // dropped before this folder's tables are written.
        FreeProductBaseLists();
        DestroyProductSelections();

        // Account 99, which the shop product uses for VAT, is left out here so that its cell has
        // nothing to show.
        MakeTable(Dir.path(), "ACC_NR.DBF", {{"N_NR", ftInteger}, {"C_NR", ftString, 10}}, {{1, "4000"}, {4, "1600"}});
        MakeTable(Dir.path(), "SaleUnits.DBF", {{"ID", ftInteger}, {"NAME", ftString, 20}}, {{1, "piece"}, {2, "kg"}});
        MakeTable(Dir.path(), "rtProdPack.DBF", {{"ID", ftInteger}, {"NAME", ftString, 20}}, {{7, "Crate of 6"}});
        MakeTable(Dir.path(), "Vendors.DB", {{"ID", ftInteger}, {"Vendor Name", ftString, 30}},
                  {{1, "Brouwerij Vos"}, {2, "Bakkerij Lind"}});
        MakeTable(Dir.path(), "Brands.DBF", {{"ID", ftInteger}, {"DESCRIPT", ftString, 20}}, {{3, "Acme"}});
        MakeTable(Dir.path(), "Selector1.DBF", {{"ID", ftInteger}, {"DESCRIPT", ftString, 20}}, {{5, "Belgium"}});
        // The preferred supply row of 101 names supplier 2, whatever the loaded conditions say.
        auto supply = PositionalFields(31, {{1, {"PLU", ftInteger}}, {2, {"VENDOR_ID", ftInteger}}, {8, {"PREFFERED", ftBoolean}}});
        // PositionalFields supplies fields 0 to 30, so the deletion mark lands at position 31 and
        // a row needs 32 values.
        supply.push_back({"L_DELETED", ftBoolean});
        std::vector<QVariantList> rows;
        // Three rows for one product test the choice: the first is preferred but deleted, the
        // second is preferred and live, the third is live but not preferred. Supplier 2 of the
        // second row has to win, although it is neither the first nor the last row.
        for (auto [plu, vendor, preferred, deleted] : {std::tuple{101, 1, true, true}, {101, 2, true, false}, {101, 1, false, false}}) {
            QVariantList row(32);
            row[1] = plu, row[2] = vendor, row[8] = preferred, row[31] = deleted;
            rows.push_back(row);
        }
        MakeTable(Dir.path(), "rtItemSupply.DBF", supply, rows);

        TProductInfo &shop = AddProduct(101, "Apple juice", "2.50");
        shop.Article = "A-101";
        // This changes the second price level, as the array counts from 0. The cell for level 2
        // shows 3.004 as 3.00, while the other levels keep 2.50.
        shop.UnitPrice[1] = Cash4("3.004");
        shop.SaleAccount = 1;
        shop.VatAccount = 99;
        shop.Upmark = Cash4("1.5");
        shop.UnitsID = 2;
        // The balance column is worked out from these three: 10 in stock less 2 reserved plus 5 on
        // order gives 13.
        shop.Rest = 10, shop.Reserv = 2, shop.Order = 5;
        shop.ChangeAt = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30));
        shop.ChangeBy = "Anna";
        shop.Brand = 3;
        shop.Selection1 = 5;
        TStockInfo &stock = shop.EnsureStockInfo();
        // Supplier 1 differs from supplier 2 of the supply table on purpose of telling the sources
        // apart: "Bakkerij Lind" in a cell means the table was used, "Brouwerij Vos" means the
        // stock data was.
        stock.Vendor = SupplierList(Dir.path())->SeekVendor(1);
        stock.PackID = 7;
        stock.Price = Cash4("1.2345");
        stock.Article = "V-101";
        stock.Barcode = "5400000001017";

        TProductInfo &refund = AddProduct(102, "Deposit", "2.50");
        // The stored price stays positive at 2.50; the flag makes the price cell show -2.50.
        refund.NegativePrice = true;
        refund.VatID = 2;
        // The units table has no row 9, so the unit cell of this product stays empty.
        refund.UnitsID = 9;

        TProductInfo &ticket = AddProduct(103, "Day pass", "12.00");
        ticket.ProdOptions = BIT_OPTSUBSCRIPT;
        auto &entrance = *(ticket.Entrance = std::make_unique<TEntrance>());
        entrance.ValidFrom = 1;
        entrance.UseFromDay = true;
        // The date is stored as a day number in a double and the time below as a fraction of a
        // day, so 9.5 / 24 reads as 09:30.
        entrance.FromDate = double(DateToDayNumber(QDate(2024, 6, 1)));
        entrance.UseFromTime = true;
        entrance.FromTime = 9.5 / 24;
        entrance.ValidFor = 2;
        entrance.ForValue = 3;
        entrance.ValueUnit = 3;
        // With the flag off, the time of 0.9 must not appear: the cell is empty even though a
        // value is stored.
        entrance.UseUntilTime = false;
        entrance.UntilTime = 0.9;
        entrance.ResetOnFE = true;
        entrance.ResetValue = 2;
        entrance.ResetUnit = 3;
        entrance.Subscript = true;
        entrance.SubsType = 2;
        entrance.Subscount = 4;
        entrance.Recalc = true;
        // The list holds pointers, so the returned reference stays good when later resources make
        // the list grow. Resources take the numbered columns in the order they are added: Pool 1,
        // Sauna 2, Gym 3.
        auto resource = [&ticket](const char *name, int limit, int limitType) -> TEntranceResource & {
            auto &r = *ticket.EntranceResourceList.emplace_back(std::make_unique<TEntranceResource>());
            r.Name = name;
            r.TimeLimit = limit;
            r.LimitType = limitType;
            return r;
        };
        // Unit codes depend on the field. Limit type 1 is shown as minutes and ForUnit 2 as hours,
        // while code 3 means days for a resource but weeks for the entrance's own ValueUnit and
        // ResetUnit.
        TEntranceResource &pool = resource("Pool", 30, 1);
        pool.TimeControl = true;
        pool.PLU = 900;
        pool.Price = Cash4("4.5");
        pool.ForValue = 2;
        pool.ForUnit = 2;
        pool.Entrance = 1;
        // A limit of 0 suppresses its unit, so the limit type cell is empty although type 3 would
        // read "day(s)".
        TEntranceResource &sauna = resource("Sauna", 0, 3);
        sauna.AfterDelay = true;
        sauna.AfterValue = 1;
        sauna.AfterUnit = 3;
        // Here the limit is 1, so its unit is shown, while the overtime value of 0 leaves the
        // overtime unit cell empty.
        resource("Gym", 1, 3).ForValue = 0;

        AddProduct(104, "Old ticket", "5.00").ProdOptions = BIT_OPTSUBSCRIPT;   // no entrance data
        Products.CreateIndex();
        Products.SetLoaded(true);

        Values.Open(Dir.path(), Dir.path());
        Source = std::make_unique<TProductsDataSource>(&Products);
        ModelTesting::Check(Source.get());
        // The callback reads Values at the moment a cell is asked for, which lets a test switch an
        // option on Values after the source has been built.
        Source->OnGetItemValue = [this](const TProductInfo &product, int column) { return Values.Value(product, column); };
        Source->SetupViewColumns(ParseProductView(QString()));
    }
    void TearDown() override
    {
        // The source goes first because it points at Products and its callback reaches into this
        // fixture.
        Source.reset();
        FreeProductBaseLists();
        DestroyProductSelections();
        // Data is a member of the fixture, so the global pointer to it has to be cleared before
        // the fixture is destroyed.
        SetDravikData(nullptr);
        SetProgramFormatSettings(SavedForms);
    }

    // Gives a product with VatID 1 and the same price on all levels. The list takes ownership, but
    // the object stays where it is on the heap, so the caller can go on filling it through the
    // returned reference.
    TProductInfo &AddProduct(int plu, const char *name, const char *price)
    {
        auto product = std::make_unique<TProductInfo>();
        product->SetID(plu);
        product->SetName(name);
        product->LongName = name;
        product->VatID = 1;
        product->UnitPrice.fill(Cash4(price));
        TProductInfo &added = *product;
        Products.Add(std::move(product));
        return added;
    }
    // Goes from product to record to row, since sorting and filtering make the row differ from the
    // record. The column must be among those shown, because indexOf gives -1 for a hidden one.
    QModelIndex Cell(int plu, int column)
    {
        const int row = Source->RowOfRecord(Source->IndexOf(Products.SeekProduct(plu)));
        return Source->index(row, Source->ColumnNumbers().indexOf(column));
    }
    QString Text(int plu, int column) { return Cell(plu, column).data().toString(); }

    QTemporaryDir Dir;
    TDravikData Data;
    TFormatSettings SavedForms;
    TProductsList Products;
    TProductColumnValues Values;
    // Declared last, so it is also destroyed before the list and the reader if TearDown has not
    // released it.
    std::unique_ptr<TProductsDataSource> Source;
};


// Covers the column catalogue alone, without products or tables. Valid column numbers run from 1
// to COL_COUNT, with COL_COUNT itself being the last column.
TEST(ProductColumns, ProductViewListsTheColumnsToShow)
{
    // An empty view means all columns, not none, and a view of blanks counts as empty.
    EXPECT_EQ(ParseProductView(QString()).size(), COL_COUNT);
    EXPECT_EQ(ParseProductView(" ").first(), COL_PLU);
    EXPECT_EQ(ParseProductView("1;3,4"), (QList<int>{1, 3, 4}));
    EXPECT_EQ(ParseProductView("1, x ,3"), (QList<int>{1, 0, 3}));   // not a number: 0
    // The parser does no range check: 0 and 124 stay in the list, and it is the data source that
    // leaves them out when it sets up its columns.
    EXPECT_EQ(ParseProductView("0,124,2"), (QList<int>{0, 124, 2}));
    // A number outside the catalogue is answered with a column whose Tag is 0, so callers can test
    // the Tag.
    EXPECT_EQ(ProductGridColumn(0).Tag, 0);
    EXPECT_EQ(ProductGridColumn(124).Tag, 0);

    // Captions ending in a digit are translated without it; the catalogue kinds and widths.
    EXPECT_EQ(ProductColumnCaption(COL_LIMITTYPE2), "Limit type2");
    // The two blanks are part of the caption and have to match exactly.
    EXPECT_EQ(ProductColumnCaption(COL_ENTR_USEUNTILDAY), "Use  until day");
    EXPECT_EQ(ProductColumnCaption(COL_RESETONFE), "Reset \"valid for\" on first use");
    EXPECT_EQ(ProductColumnDef(COL_DESCRIPT).Width, 170);
    EXPECT_EQ(ProductColumnDef(COL_COST).Decimals, 4);
    EXPECT_EQ(ProductColumnDef(COL_TIMECONTRAFTERUNIT5).Caption, "Time control unit after5");
    EXPECT_EQ(ProductColumnDef(COL_TIMECONTRPRICE3).Kind, TqColumnKind::Money);

    // Which side data a column waits for.
    const std::pair<int, TProductSideData> needs[] = {
        {COL_PRICE1, TProductSideData::None},         {COL_VENDOR, TProductSideData::Supply},
        {COL_SUPART, TProductSideData::Supply},       {COL_EAN, TProductSideData::Barcodes},
        {COL_ORDER, TProductSideData::Stock},         {COL_BALANS, TProductSideData::None},
        {COL_ENTR_INTERVALTO, TProductSideData::Entrance}, {COL_TOTAL_FIXEDCOST, TProductSideData::None},
        {COL_RECALC, TProductSideData::Entrance},     {COL_ENTRRES_NAME1, TProductSideData::EntranceResources},
        {COL_COUNT, TProductSideData::EntranceResources},
    };
    for (const auto &[column, kind] : needs)
        EXPECT_EQ(ProductColumnSideData(column), kind) << column;
}

// Captions come from the settings for price levels and selectors, and a level or selector with an
// empty name gets no column at all.
TEST_F(ProductColumnsTest, CaptionsFollowTheSettings)
{
    const QList<int> shown = Source->ColumnNumbers();
    // Every column but the unnamed price level 7 and the three unnamed free selectors.
    EXPECT_EQ(shown.size(), COL_COUNT - 4);
    for (int hidden : {int(COL_PRICE7), int(COL_SELECOR6), int(COL_SELECOR7), int(COL_SELECOR8)})
        EXPECT_FALSE(shown.contains(hidden)) << hidden;
    // Header sections are positions in the shown list, not column numbers, hence the lookup. It
    // uses the list taken above, so it holds only until the columns are set up again.
    auto caption = [this, &shown](int column) { return Source->headerData(shown.indexOf(column), Qt::Horizontal).toString(); };
    EXPECT_EQ(caption(COL_PRICE2), "LEVEL 2");
    EXPECT_EQ(caption(COL_SELECOR1), "Brand");
    EXPECT_EQ(caption(COL_SELECOR5), "Origin");
    EXPECT_EQ(caption(COL_ARTICLE), "Article");   // a text key shows its English text
    EXPECT_EQ(Source->ColumnWidth(shown.indexOf(COL_VENDOR)), 100);

    // A list in its own order, with words that make no column.
    Source->SetupViewColumns(ParseProductView("3;1,x,4,124"));
    // The given order is kept, and both the 0 made from "x" and the unknown 124 have disappeared.
    EXPECT_EQ(Source->ColumnNumbers(), (QList<int>{COL_DESCRIPT, COL_PLU, COL_PRICE1}));
}

// Goes through the cells as text, then the flags, the raw values, prices without VAT and finally a
// reader that found no tables.
TEST_F(ProductColumnsTest, CellsShowEachColumnsValue)
{
    struct Case {
        int plu, column;
        const char *text;
    };
    const Case cases[] = {
        {101, COL_PLU, "101"}, {101, COL_ARTICLE, "A-101"}, {101, COL_DESCRIPT, "Apple juice"},
        {101, COL_PRICE1, "2.50"}, {101, COL_PRICE2, "3.00"}, {101, COL_PRICE8, "2.50"},
        {102, COL_PRICE1, "-2.50"},                                  // a negative-price product
        {101, COL_VAT, "21.00"}, {102, COL_VAT, "6.00"},
        {101, COL_SALE_ACC, "4000"}, {101, COL_VAT_ACC, ""},         // an unknown account
        {101, COL_UPMARK, "1.50"}, {101, COL_UNITS, "kg"}, {102, COL_UNITS, ""},
        // The preferred, not deleted supply row names the supplier; without stock data nothing.
        {101, COL_VENDOR, "Bakkerij Lind"}, {102, COL_VENDOR, ""},
        {101, COL_PACK, "Crate of 6"}, {102, COL_PACK, ""},
        {101, COL_COST, "1.2345"}, {102, COL_COST, ""}, {101, COL_SUPART, "V-101"}, {101, COL_EAN, "5400000001017"},
        {102, COL_EAN, ""},
        {101, COL_QTY, "10"}, {101, COL_RESERV, "2"}, {101, COL_ORDER, "5"}, {101, COL_BALANS, "13"},
        {101, COL_CHANGED, "05/03/2024 14:07 Anna"}, {102, COL_CHANGED, ""},
        {101, COL_SELECOR1, "Acme"}, {101, COL_SELECOR5, "Belgium"}, {102, COL_SELECOR1, ""},
        {101, COL_TOTAL_FIXEDCOST, "0.0000"},
        // Entrance data.
        {103, COL_ENTR_VALIDFROM, "from first entrance"}, {103, COL_ENTR_FROMDATE, "01/06/2024"},
        {103, COL_ENTR_FROMTIME, "09:30"}, {103, COL_ENTR_VALIDFOR, "until date"}, {103, COL_ENTR_FORVALUE, "3"},
        {103, COL_ENTR_VALUEUNIT, "Week(s)"}, {103, COL_ENTR_UNTILDAY, ""}, {103, COL_ENTR_UNTILTIME, ""},
        {103, COL_ENTR_INTERVALFROM, ""},
        {103, COL_RESETVALUE, "2"}, {103, COL_RESETUNITDESC, "week(s)"},
        {103, COL_SUBSTYPE, "Small group"}, {103, COL_SUBSCOUNT, "4"},
        {104, COL_ENTR_VALIDFROM, ""}, {104, COL_ENTR_FORVALUE, ""}, {104, COL_RESETUNITDESC, ""},
        // Resources: limits, units and overtime; a product with fewer resources shows nothing.
        {103, COL_ENTRRES_NAME1, "Pool"}, {103, COL_ENTRRES_NAME2, "Sauna"}, {103, COL_ENTRRES_NAME4, ""},
        {103, COL_ENTRANCE1, "1"}, {103, COL_TIMELIMIT1, "30"}, {103, COL_LIMITTYPE1, "minute(s)"},
        {103, COL_LIMITTYPE2, ""},                                   // time limit 0: no unit
        {103, COL_LIMITTYPE3, "day(s)"}, {103, COL_ENTRANCE4, ""}, {104, COL_ENTRRES_NAME1, ""},
        {103, COL_TIMECONTRPLU1, "900"}, {103, COL_TIMECONTRPRICE1, "4.50"}, {103, COL_TIMECONTRFORUNIT1, "hour(s)"},
        {103, COL_TIMECONTRAFTERUNIT1, ""}, {103, COL_TIMECONTRAFTERUNIT2, "day(s)"}, {103, COL_TIMECONTRFORUNIT3, ""},
        {103, COL_TIMECONTRPLU5, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Text(c.plu, c.column), QString::fromLatin1(c.text)) << c.plu << " column " << c.column;

    // Flags are check boxes; without entrance data they are unticked.
    struct Flag {
        int plu, column;
        bool ticked;
    };
    const Flag flags[] = {
        {103, COL_ENTR_USEFROMDAY, true}, {103, COL_ENTR_USEUNTILDAY, false}, {103, COL_RESETONFE, true},
        {103, COL_SUBSCRIPT, true}, {103, COL_RECALC, true}, {104, COL_ENTR_USEFROMDAY, false}, {104, COL_SUBSCRIPT, false},
        {103, COL_TIMECONTR1, true}, {103, COL_TIMECONTRDELAY2, true}, {103, COL_TIMECONTR5, false},
    };
    for (const Flag &f : flags) {
        EXPECT_EQ(Cell(f.plu, f.column).data(Qt::CheckStateRole).toInt(), f.ticked ? Qt::Checked : Qt::Unchecked)
            << f.plu << " column " << f.column;
        // A flag cell carries its state in the check box alone, so its text must stay empty.
        EXPECT_EQ(Text(f.plu, f.column), QString());
    }

    // Raw values stay behind the text.
    EXPECT_EQ(Cell(101, COL_PRICE1).data(Qt::EditRole).value<Money>(), Cash4("2.5"));
    // The edit role gives a real date instead of the day number stored in the product.
    EXPECT_EQ(Cell(103, COL_ENTR_FROMDATE).data(Qt::EditRole).toDate(), QDate(2024, 6, 1));

    // Prices without VAT: only the price columns change.
    Values.PricesExcludeVat = true;
    // The switch was made on the reader, which the source knows just through its callback, so the
    // source is asked to repaint.
    Source->RepaintAll();
    // 2.50 / 1.21 is 2.066, shown as 2.07. For the refund product -2.50 / 1.06 is -2.358, shown as
    // -2.36, so the sign survives the division.
    EXPECT_EQ(Text(101, COL_PRICE1), "2.07");
    EXPECT_EQ(Text(102, COL_PRICE1), "-2.36");
    EXPECT_EQ(Text(101, COL_UPMARK), "1.50");
    EXPECT_EQ(Text(101, COL_COST), "1.2345");

    // Without the lookup tables the names are empty and the supplier comes from the stock data.
    TProductColumnValues bare;
    // Opening a folder that does not exist is allowed: the reader stays usable and SupplyRead
    // tells that no supply rows were found.
    bare.Open(Dir.filePath("none"), Dir.filePath("none"));
    EXPECT_FALSE(bare.SupplyRead());
    EXPECT_EQ(bare.Value(*Products.SeekProduct(101), COL_VENDOR).toString(), "Brouwerij Vos");
    EXPECT_EQ(bare.Value(*Products.SeekProduct(101), COL_PACK).toString(), "");
    EXPECT_EQ(bare.Value(*Products.SeekProduct(101), COL_SALE_ACC).toString(), "");
    // Numbers outside 1 to COL_COUNT give an invalid value, unlike a known column with nothing to
    // show, which gives empty text.
    EXPECT_FALSE(bare.Value(*Products.SeekProduct(101), 0).isValid());
    EXPECT_FALSE(bare.Value(*Products.SeekProduct(101), COL_COUNT + 1).isValid());
}

// Expected orders are written as lists of PLUs, with two extra products added for ties, a negative
// stock and a lower-case name.
TEST_F(ProductColumnsTest, ColumnsSortByTheirValues)
{
    TProductInfo &close = AddProduct(105, "Close price", "2.504");   // 2.50 and 2.504 are the same cents
    close.Rest = -3;
    AddProduct(106, "apple pie", "0.99").Rest = 7;
    Products.DataChanged();
    // Sorts by the position of the column and then reads column 0, which is the PLU in the full
    // view set up by the fixture.
    auto sorted = [this](int column, Qt::SortOrder order = Qt::AscendingOrder) {
        Source->sort(Source->ColumnNumbers().indexOf(column), order);
        QStringList plus;
        for (int row = 0; row < Source->rowCount(); ++row)
            plus << Source->index(row, 0).data().toString();
        return plus.join(u' ');
    };
    EXPECT_EQ(sorted(COL_QTY), "105 102 103 104 106 101");
    // Descending order turns the values round but not the ties: 102, 103 and 104 all have stock 0
    // and still stand in ascending PLU order.
    EXPECT_EQ(sorted(COL_QTY, Qt::DescendingOrder), "101 106 102 103 104 105");
    // Product 102 sorts by its stored 2.50 and not by the -2.50 its cell shows; otherwise it would
    // come first.
    EXPECT_EQ(sorted(COL_PRICE1), "106 101 102 105 104 103");   // equal cents keep their order
    EXPECT_EQ(sorted(COL_DESCRIPT), "101 106 105 103 102 104");   // without regard to case
    // Ties fall back to the order of the product list, not to the sort before: the name sort had
    // put 103 ahead of 102, yet here 102 leads again.
    EXPECT_EQ(sorted(COL_VENDOR), "102 103 104 105 106 101");   // without a supplier first
    EXPECT_EQ(sorted(COL_CHANGED), "102 103 104 105 106 101");
    EXPECT_EQ(sorted(COL_ENTR_FORVALUE), "101 102 104 105 106 103");   // by the value shown: empty first
    EXPECT_EQ(sorted(COL_PLU, Qt::DescendingOrder), "106 105 104 103 102 101");

    // A product that changes moves to its place.
    Source->sort(Source->ColumnNumbers().indexOf(COL_QTY));
    Products.SeekProduct(101)->Rest = -100;
    // Naming the changed product is enough to move its row. Its stock of -100 is now below the -3
    // of product 105, so it becomes the first row.
    Products.DataChanged(Products.SeekProduct(101));
    EXPECT_EQ(Source->index(0, 0).data().toString(), "101");
}

TEST_F(ProductColumnsTest, DeletedProductsAreGreyAndRowsComeOffWithoutTheirProduct)
{
    // Accepts everything, so product 101 keeps its row after it is marked deleted and its colour
    // can be read.
    struct TAll : TqBaseFilter {
        bool Accept(TqObject *) override { return true; }
    } all;
    Source->SetFilter(&all);
    ASSERT_EQ(Source->rowCount(), 4);
    Products.SeekProduct(101)->Deleted = true;
    EXPECT_EQ(Cell(101, COL_PLU).data(Qt::ForegroundRole).value<QColor>(), QColor(174, 174, 174));
    EXPECT_FALSE(Cell(102, COL_PLU).data(Qt::ForegroundRole).isValid());

    // DeleteItem takes a record number and removes the row from the source alone; the product
    // stays in the list and can still be found there.
    Source->DeleteItem(Source->IndexOf(Products.SeekProduct(102)));
    EXPECT_EQ(Source->rowCount(), 3);
    EXPECT_EQ(Source->IndexOf(Products.SeekProduct(102)), -1);
    EXPECT_NE(Products.SeekProduct(102), nullptr);
    // The filter is a local object while the source lives until TearDown, so the source must let
    // go of it before this function returns.
    Source->SetFilter(nullptr);
}

} // namespace
