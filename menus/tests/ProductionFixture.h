/*
 * Builds a small kitchen in a temporary folder and points the program's global data at it, for
 * tests of menus and production. SetUp writes the tables first and creates the product list from
 * them last, so a change to PRODUCT.DBF made later is not in the list already loaded. The writers
 * for recipes, stock and packages put down raw rows, and derived fixtures add to this or replace
 * its message hook. TearDown frees the program's lists while the data they were made from still
 * exists.
 */
#pragma once
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "menus/MenusModule.h"
#include "menus/tests/MenuTableWriter.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductPackages.h"
#include "products/ProductSideTables.h"
#include "products/tests/ProductTables.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

// A kitchen: dishes with recipes, a broth made in house, raw ingredients, the recipe table and the
// stock rest, with the data module pointing at them. Error boxes are answered and kept in Boxes.
//
//   200 Soup (production): 300 Carrot 2, 301 Onion 1, 250 Broth 3
//   201 Stew (production): 303 Beef 1, 250 Broth 2
//   202 Sorbet (production, no recipe rows)
//   203 Pie (production): 300 Carrot 1, 999 (not in the product list) 4
//   204 Loop (production): 205 Loop part 1;   205 Loop part (production): 204 Loop 1
//   210 Cake (no production product): 300 Carrot 3
//   250 Broth (production, yield 3): 302 Bones 2
//   300 Carrot, 301 Onion, 302 Bones, 303 Beef
class ProductionFixture : public ::testing::Test {
protected:
    // The dish, what goes into it, and how much: {200, 300, 2} puts 2 carrots into a soup.
    struct TRecipeRow { int PLU, StockPLU, Qty; };

    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Menu lists an earlier case of this process loaded still point at its folders.
        FreeMenuModel();
        for (const char *folder : {"MENUS", "DATA", "STOCK", "RESULTS"})
            QDir(Dir.path()).mkpath(QString::fromLatin1(folder));
        Data.DoduZadodPath = Folder("MENUS");
        Data.DataPath = Folder("DATA");
        Data.RetailPath = Folder("DATA");
        Data.StockPath = Folder("STOCK");
        Data.ResultsPath = Folder("RESULTS");
        Data.ArchiveFormat = 1;
        Data.Warehouse = 1;
        Data.StationID = 3;
        Data.CurrentUserID = 7;
        // The global pointer now refers to a member of this fixture, so TearDown has to clear it
        // before Data is destroyed.
        SetDravikData(&Data);
        // Answers 0 to whatever is asked. A fixture whose tests need a Yes installs its own hook
        // after this SetUp.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
        MakeProductTable(Data.DataPath, {{200, "Soup", {"4.50"}, "1"}, {201, "Stew", {"12.00"}, "1"},
                                         {202, "Sorbet", {"3.00"}, "1"}, {203, "Pie", {"3.80"}, "1"},
                                         {204, "Loop", {"1.00"}, "1"}, {205, "Loop part", {"1.00"}, "1"},
                                         {210, "Cake", {"2.50"}, "1"}, {250, "Broth", {"1.00"}, "2"},
                                         {300, "Carrot", {"0.20"}, "3"}, {301, "Onion", {"0.10"}, "3"},
                                         {302, "Bones", {"0.50"}, "3"}, {303, "Beef", {"2.00"}, "3"}});
        // Edits the rows made just above, and has to come before CreateProductsList loads them.
        // Broth gets a yield of 3, the other products 1.
        SetProducts({200, 201, 202, 203, 204, 205, 250}, {{250, 3}});
        // 999 has no product row, and 204 and 205 contain each other, so code that walks the
        // recipes meets an unknown ingredient and a cycle.
        WriteRecipes({{200, 300, 2}, {200, 301, 1}, {200, 250, 3}, {201, 303, 1}, {201, 250, 2}, {203, 300, 1},
                      {203, 999, 4}, {204, 205, 1}, {205, 204, 1}, {210, 300, 3}, {250, 302, 2}});
        // Data.Warehouse is 1, so location 1 counts: 5 carrots, 3 broths, 1 stew. The 40 broths at
        // location 2 would show in a result that ignored the location.
        WriteStockRest({{1, 300, 5}, {1, 250, 3}, {2, 250, 40}, {1, 201, 1}});
        MenuTableWriter::CreateMenuTables(Data.DoduZadodPath);
        CreateProductsList(Data.DataPath, TProductStation());
    }

    // The data pointer is cleared last, since freeing the lists may still need it. The hook
    // captures this fixture and must not outlive it.
    void TearDown() override
    {
        FreeMenuModel();
        FreeSideTableLoaders();
        FreeProductPackageList();
        DestroyProductsList();
        MessageBoxes::SetHook({});
        SetDravikData(nullptr);
    }

    // Ends in a slash because paths are built by plain concatenation, as in MonthFolder.
    QString Folder(const char *name) const { return Dir.filePath(QString::fromLatin1(name)) + u'/'; }
    TProductInfo *Product(int plu) const { return ProductsList()->SeekProduct(plu); }
    // 3 January 2024 gives "2024/01/" below the results folder.
    QString MonthFolder(const QDate &day) const { return Data.ResultsPath + day.toString(QStringLiteral("yyyy/MM/")); }

    // Marks the products as production products and sets the yields (STLINK_QTY) of some.
    void SetProducts(std::initializer_list<int> production, std::map<int, int> yields)
    {
        TTable table;
        table.SetDatabaseName(Data.DataPath);
        table.SetTableName(QStringLiteral("PRODUCT.DBF"));
        table.Open();
        for (table.First(); !table.Eof(); table.Next()) {
            const int plu = table.Fields(PR_PLU).AsInteger();
            table.Edit();
            // Replaces the whole option field: a product not listed gets 0, and other option bits
            // are lost.
            table.Fields(PR_EX_OPTIONS).SetAsInteger(std::find(production.begin(), production.end(), plu) != production.end()
                                                         ? BIT_OPTPRODUCTION : 0);
            // The count comes first, so that operator[] does not insert a yield of 0 for a product
            // without one.
            table.Fields(PR_EX_STLINKQTY).SetAsInteger(yields.count(plu) ? yields[plu] : 1);
            table.Post();
        }
    }

    void WriteRecipes(std::initializer_list<TRecipeRow> rows)
    {
        TTable table;
        table.SetDatabaseName(Data.RetailPath);
        table.SetTableName(QStringLiteral("rtIngredients.DBF"));
        DefineIngredientFields(table.FieldDefs());
        table.IndexDefs().Add(QStringLiteral("PLU"), QStringLiteral("PLU"));
        table.CreateTable();
        table.Open();
        int id = 0;
        for (const TRecipeRow &row : rows) {
            table.Append();
            // Numbered from 1 in the order of the list.
            table.FieldByName(QStringLiteral("ID")).SetAsInteger(++id);
            table.FieldByName(QStringLiteral("PLU")).SetAsInteger(row.PLU);
            table.FieldByName(QStringLiteral("STOCK_PLU")).SetAsInteger(row.StockPLU);
            table.FieldByName(QStringLiteral("QTY")).SetAsInteger(row.Qty);
            // Both values are computed from the row and differ from PLU and QTY, so a mix-up of
            // columns shows: {200, 300, 2} gets 201 and 20.
            table.FieldByName(QStringLiteral("NEWUNITS")).SetAsInteger(row.PLU + 1);
            table.FieldByName(QStringLiteral("NEWQTY")).SetAsInteger(row.Qty * 10);
            table.Post();
        }
    }

    struct TRestRow { int Location, PLU, Value; };
    void WriteStockRest(std::initializer_list<TRestRow> rows)
    {
        TTable table;
        table.SetDatabaseName(Data.StockPath);
        table.SetTableName(QStringLiteral("StocksRest.DB"));
        table.FieldDefs().Add(QStringLiteral("StockID"), ftInteger);
        table.FieldDefs().Add(QStringLiteral("ItemID"), ftInteger);
        table.FieldDefs().Add(QStringLiteral("Value"), ftFloat);
        table.CreateTable();
        table.Open();
        for (const TRestRow &row : rows) {
            table.Append();
            // By position, in the order the fields were added above.
            table.Fields(0).SetAsInteger(row.Location);
            table.Fields(1).SetAsInteger(row.PLU);
            table.Fields(2).SetAsFloat(row.Value);
            table.Post();
        }
    }

    // A default package "Bag" of 6 units for the carrot.
    void WriteCarrotBag()
    {
        // Not part of SetUp, so the carrot has a package just in the tests that call this. With 6
        // in a bag, 12 carrots are 2 bags.
        MakeTable(Data.RetailPath, QStringLiteral("rtProdPack.DBF"),
                  PositionalFields(13, {{PP_ID, {"ID", ftInteger}}, {PP_PLU, {"PLU", ftInteger}}, {PP_NAME, {"NAME", ftString, 20}},
                                        {PP_IQTY, {"ITEMS_QTY", ftInteger}}, {PP_DEF, {"DEFAULT", ftBoolean}}}),
                  {{1, 0, 0, 300, "Bag", 1, 6, 0, {}, {}, {}, {}, true}});
    }

    static QList<QStringList> Rows(const QString &folder, const QString &name) { return MenuTableWriter::ReadRows(folder, name); }

    // Removes the folder and its tables when the fixture is destroyed.
    QTemporaryDir Dir;
    TDravikData Data;
    QStringList Boxes;
};
