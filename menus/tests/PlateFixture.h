/*
 * Builds a complete small installation on disk for each test and points the program's global data
 * at it. SetUp fills in the paths, writes the product, recipe, selector, extra-information, image
 * and menu tables, and creates the global products list last. The tables are tied together by PLU
 * and by selector ID, so a changed number in one of them shows up in tests that read another. A
 * test may still replace or remove tables and change Data, but has to do so before it builds the
 * object that reads them. TearDown releases the global objects before the folder disappears.
 */
#pragma once
#include "core/DravikData.h"
#include "foundation/classConceptList.h"
#include "menus/MenusModule.h"
#include "menus/Plates.h"
#include "menus/tests/MenuTableWriter.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductSelections.h"
#include "products/RtImageLoader.h"
#include "products/tests/ProductTables.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

// A bistro kitchen in a temporary installation (data, retail and client folder DATA, menus MENUS,
// results RESULTS, forms FORMS, label pictures LABELS, Sales.ini in the root):
//
//   20 Soup (production, department 2 Kitchen, variety 1 Warm): 300 Carrot 2, 301 Onion 1;
//      picture and recipe text in rtImages.DBF; Gluten, Nuts, Milk, Egg, Sesame "j"
//   100 Stew (production): 300 Carrot 1; an image row whose picture does not decode
//   40 Pie (production): no image row;  41 Tart (production, deleted)
//   30 Bread (no production product);  300 Carrot, 301 Onion (ingredients)
//
// Selectors 1 to 8 each name one value; extra-information fields Gluten, nuts, Milk, Egg, Sesame.
class PlateFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        for (const char *folder : {"DATA", "MENUS", "RESULTS", "FORMS", "LABELS"})
            QDir(Dir.path()).mkpath(QString::fromLatin1(folder));
        // The paths end in a slash because file names are appended to them directly, as in
        // Data.DataPath + "ProdExtraFields.DBF".
        Data.IniPath = Dir.path() + u'/';
        Data.DataPath = Data.RetailPath = Data.ClientsPath = Folder("DATA");
        Data.DoduZadodPath = Folder("MENUS");
        Data.ResultsPath = Folder("RESULTS");
        Data.FormsPath = Folder("FORMS");
        Data.BrandTitle = "Brand";
        Data.DepartmentTitle = "Department";
        Data.CategoryTitle = "Category";
        Data.VareityTitle = "Variety";
        Data.ProdSelector = {"Origin", "Diet", "Season", "Course"};
        // Only the address of the member is handed over, so later changes to Data, such as
        // PlateSelectors, are seen by the code under test.
        SetDravikData(&Data);
        MakeProductTable(Data.DataPath, {{20, "Soup", {"4.50"}, "1"}, {100, "Stew", {"12.00"}, "1"}, {40, "Pie", {"3.80"}, "1"},
                                         {41, "Tart", {"3.00"}, "1"}, {30, "Bread", {"2.00"}, "1"},
                                         {300, "Carrot", {"0.20"}, "3"}, {301, "Onion", {"0.10"}, "3"}});
        // Needs the product table of the step above, since it changes rows that already exist.
        EditProducts();
        WriteRecipes();
        WriteSelectors();
        WriteExtraInfo();
        WriteImages();
        MenuTableWriter::CreateMenuTables(Data.DoduZadodPath);
        // Comes after EditProducts, so that the list is created from a table with its final
        // options and deleted marks.
        CreateProductsList(Data.DataPath, TProductStation());
    }

    void TearDown() override
    {
        // The models and lists go first and the data pointer last. Data is a member of the
        // fixture, so a pointer left behind would outlive it.
        FreeMenuModel();
        FreeRtImageLoader();
        DestroyProductSelections();
        DestroyProductsList();
        ConceptList().Clear();
        SetDravikData(nullptr);
    }

    QString Folder(const char *name) const { return Dir.filePath(QString::fromLatin1(name)) + u'/'; }
    TProductInfo *Product(int plu) const { return ProductsList()->SeekProduct(plu); }

    // Encodes a plain 8 by 8 picture in memory. PNG is lossless, so a test can compare a decoded
    // pixel with the exact colour.
    static QByteArray Png(Qt::GlobalColor color)
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // Replaces the whole file and writes the bytes unchanged, so the text has to bring its own
    // \r\n.
    void WriteSalesIni(const QByteArray &text) const
    {
        QFile file(Dir.filePath("Sales.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir Dir;
    TDravikData Data;

private:
    void EditProducts()
    {
        const std::set<int> production{20, 100, 40, 41};
        TTable table;
        table.SetDatabaseName(Data.DataPath);
        table.SetTableName(QStringLiteral("PRODUCT.DBF"));
        table.Open();
        for (table.First(); !table.Eof(); table.Next()) {
            const int plu = table.Fields(PR_PLU).AsInteger();
            table.Edit();
            // Overwrites the whole options field: products outside the set end up with 0. 41 is
            // both a production product and deleted, which lets a test see the deleted mark at
            // work on its own.
            table.Fields(PR_EX_OPTIONS).SetAsInteger(production.count(plu) ? BIT_OPTPRODUCTION : 0);
            // The 10 of the soup is the quantity its recipe is for and returns in the text "Voor
            // 10".
            table.Fields(PR_EX_STLINKQTY).SetAsInteger(plu == 20 ? 10 : 1);
            table.Fields(PR_DELETED).SetAsInteger(plu == 41 ? 1 : 0);
            if (plu == 20) {
                // Department 2 and variety 1 must match the IDs written by WriteSelectors; they
                // resolve to "Kitchen" and "Warm".
                table.Fields(PR_EX_DEPARTMENT).SetAsInteger(2);
                table.Fields(PR_EX_VARIETY).SetAsInteger(1);
            }
            table.Post();
        }
    }

    void WriteRecipes()
    {
        TTable table;
        table.SetDatabaseName(Data.RetailPath);
        table.SetTableName(QStringLiteral("rtIngredients.DBF"));
        DefineIngredientFields(table.FieldDefs());
        table.CreateTable();
        table.Open();
        const int rows[][3] = {{20, 300, 2}, {20, 301, 1}, {100, 300, 1}};
        int id = 0;
        for (const auto &row : rows) {
            table.Append();
            table.FieldByName(QStringLiteral("ID")).SetAsInteger(++id);
            table.FieldByName(QStringLiteral("PLU")).SetAsInteger(row[0]);
            table.FieldByName(QStringLiteral("STOCK_PLU")).SetAsInteger(row[1]);
            table.FieldByName(QStringLiteral("QTY")).SetAsInteger(row[2]);
            // Ten times QTY, so the two quantities can't be mistaken for each other: Carrot in the
            // soup has 2 and 20.
            table.FieldByName(QStringLiteral("NEWQTY")).SetAsInteger(row[2] * 10);
            table.Post();
        }
    }

    void WriteSelectors()
    {
        const char *const values[] = {"Zuidkust", "Kitchen", "Mains", "Warm", "Local", "Vegan", "Winter", "Starter"};
        // One table for each kind, with a single row. Kind 2 gets ID 2 and the others ID 1, so
        // kind 2 gives "Kitchen" for ID 2, the department of the soup.
        for (int kind = 1; kind <= 8; ++kind)
            MakeTable(Data.RetailPath, SelectorTableName(kind), {{"ID", ftInteger}, {"DESCRIPT", ftString, 30}},
                      {{kind == 2 ? 2 : 1, values[kind - 1]}});
    }

    void WriteExtraInfo()
    {
        // The IDs deliberately differ from the order by name: "nuts" has ID 1 and a small letter,
        // yet belongs between Milk and Sesame once sorted without regard to case.
        MakeTable(Data.DataPath, "ProdExtraFields.DBF",
                  {{"ID", ftInteger}, {"DESCRIPT", ftString, 40}, {"FIELDNAME", ftString, 10}, {"TYPE", ftInteger},
                   {"DECIMALPL", ftInteger}, {"L_DELETED", ftBoolean}, {"ISALLERGEN", ftBoolean}},
                  {{1, "nuts", "NUTS", 1, 0, false, true}, {2, "Gluten", "GLUTEN", 1, 0, false, true},
                   {3, "Milk", "MILK", 1, 0, false, true}, {4, "Egg", "EGG", 1, 0, false, true},
                   {5, "Sesame", "SESAM", 1, 0, false, true}});
        // The stew has a capital "J" for gluten, which has to count like the small one. The pie
        // has no row at all.
        MakeTable(Data.DataPath, "ProdExtraInfo.DBF",
                  {{"PLU", ftInteger}, {"NUTS", ftString, 5}, {"GLUTEN", ftString, 5}, {"MILK", ftString, 5},
                   {"EGG", ftString, 5}, {"SESAM", ftString, 5}},
                  {{20, "j", "j", "j", "j", "j"}, {100, "n", "J", "n", "n", "n"}});
    }

    void WriteImages()
    {
        TTable images;   // a level-7 table: its picture field holds bytes
        images.SetDatabaseName(Data.RetailPath);
        images.SetTableName(QStringLiteral("rtImages.DBF"));
        images.SetTableLevel(7);
        images.FieldDefs().Add(QStringLiteral("PLU"), ftInteger);
        images.FieldDefs().Add(QStringLiteral("P_IMAGE"), ftBlob);
        images.FieldDefs().Add(QStringLiteral("C_RECEPT"), ftMemo);
        images.CreateTable();
        images.Open();
        // The bytes for 100 are no picture, which exercises the decoding failure while its recipe
        // text stays readable.
        const std::pair<int, QByteArray> rows[] = {{20, Png(Qt::red)}, {100, QByteArray("not a picture")}};
        for (const auto &[plu, picture] : rows) {
            images.Append();
            // Fields are addressed by position, so these indexes follow the order of the
            // definitions above.
            images.Fields(0).SetAsInteger(plu);
            images.Fields(1).SetAsBytes(picture);
            images.Fields(2).SetAsString(plu == 20 ? QStringLiteral("Simmer for an hour.") : QStringLiteral("Braise."));
            images.Post();
        }
    }
};
