/*
 * Checks that products exported to a semicolon-separated file have the agreed layout and come back
 * unchanged on import, using real DBF tables built anew for each fixture test. The exporter takes
 * new numbers from the fixture's key generator and reports through hooks: boxes go to Boxes,
 * refused lines to Log, and remarks on imported lines to the error column of the viewer. Export
 * writes and reads back a file, Import answers the viewer from its hook, and Rows reads the tables
 * for comparison. Two tests call ImportLine directly to see that a held row or a kill does not
 * leave half a product.
 */
#include "core/MessageBoxes.h"
#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "products/ProdImportViewer.h"
#include "products/ProductExporter.h"
#include "products/ProductSideTables.h"
#include "products/tests/ProductTables.h"
#include "platform/db/Session.h"
#include "testing/KillHarness.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <QTableWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <map>
#include <gtest/gtest.h>

namespace ProductExporterTests {

// A product table of 94 fields where the file's positions are named (the others are F<n>), and
// its side tables. Product 7 has a name over two lines, flags 4 and 256, a stock row, two supply
// conditions (the preferred one for package 32) and two barcodes; product 8 has only its row.
class ProductExporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        MakeTable(Dir.path(), "PRODUCT.DBF",
                  PositionalFields(94, {{0, {"N_PLU", ftInteger}}, {1, {"C_NAME", ftString, 30}}, {41, {"N_FUNCTION", ftInteger}},
                                        {55, {"L_STOCK", ftBoolean}}, {92, {"N_DISCMODE", ftInteger}}, {93, {"N_DISCVAL", ftInteger}}}),
                  {Row(7, "Cola\r\nLight", 4 | 256, true), Row(8, "Water", 0, false)});
        MakeTable(Dir.path(), "rtStockItem.DBF", {{"PLU", ftInteger}, {"N_QTY", ftInteger}, {"C_SHELF", ftString, 10}},
                  {{7, 40, "A1"}});
        // Row 51 is the preferred condition and names package 32, which ties it to the second
        // barcode below; row 50 has package 0, like the first barcode.
        MakeTable(Dir.path(), "rtItemSupply.DBF",
                  PositionalFields(9, {{0, {"ID", ftInteger}}, {IS_PLU, {"PLU", ftInteger}}, {IS_VENDOR, {"VENDOR_ID", ftInteger}},
                                       {IS_PACKAGE, {"PACKAGE_ID", ftInteger}}, {IS_PREFFERED, {"PREFFERED", ftBoolean}}}),
                  {{50, 7, 2, {}, {}, 0, {}, {}, false}, {51, 7, 3, {}, {}, 32, {}, {}, true}});
        // The last barcode belongs to product 9, which has no product row. It serves as a code
        // that is already taken when another product's line asks for it.
        MakeTable(Dir.path(), "rtBarcode.DBF",
                  {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString, 20}, {"QTY", ftInteger}},
                  {{7, 0, "5400000000072", 1}, {7, 32, "5400000000324", 24}, {9, 0, "5400000000999", 1}});
        // The key table has to exist in the folder before the generator opens it.
        CreateKeyGenTable(Dir.path());
        Gen.Open(Dir.path());
        Exporter = std::make_unique<TProductExporter>(Dir.path(), Dir.path());
        Exporter->KeyGen = &Gen;
        Exporter->ShowLog = [this](const QStringList &lines) { Log << lines; };
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return MessageBoxes::OkButton;
        });
    }
    void TearDown() override { MessageBoxes::SetHook({}); }

    // Fields that are not set stay null variants and end up blank in the table, which is why the
    // export tests expect empty values for them.
    static QVariantList Row(int plu, const char *name, int flags, bool stock)
    {
        QVariantList row(94);
        row[0] = plu;
        row[1] = QString::fromLatin1(name);
        row[41] = flags;
        row[55] = stock;
        row[92] = 1;
        row[93] = 100;
        return row;
    }

    QString File(const QString &name) const { return Dir.filePath(name); }

    // Returns the bytes of the finished file, or an empty array if it can not be read. The file is
    // read after CloseExport, when the export is complete.
    QByteArray Export(const QList<int> &plus)
    {
        EXPECT_TRUE(Exporter->StartExport(File("out.csv")));
        for (int plu : plus)
            EXPECT_TRUE(Exporter->ExportProduct(plu));
        EXPECT_TRUE(Exporter->CloseExport());
        QFile file(File("out.csv"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString Write(const QString &name, const QByteArray &bytes) const
    {
        // Opened without the Text flag, so CR LF and odd bytes reach the disk just as the test
        // spells them on any platform.
        QFile file(File(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return File(name);
    }

    // Every row of a table as "v0|v1|...".
    QStringList Rows(const QString &name) const
    {
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName(name);
        table.Open();
        QStringList rows;
        for (table.First(); !table.Eof(); table.Next()) {
            QStringList values;
            // Filler columns F<n> are left out, so product 7 reads
            // "7|Cola\r\nLight|260|True|1|100": number, name, flags, stock, discount mode and
            // value. FIXED is let through although it starts with F.
            for (int i = 0; i < table.FieldCount(); ++i)
                if (!table.Fields(i).FieldName().startsWith('F') || table.Fields(i).FieldName() == "FIXED")
                    values << table.Fields(i).AsString();
            rows << values.join('|');
        }
        return rows;
    }

    // Imports the lines through the viewer, pressing "Next"; the ERRORS cells.
    QStringList Import(const QString &fileName, const std::function<void(TProdImportViewer &)> &edit = {})
    {
        QStringList errors;
        // The hook stands in for the modal loop, so the import runs without a user. Clicking the
        // OK button does the import, after which its text is "Close" and the error column is
        // filled. If the viewer is not shown at all, the returned list is empty.
        TProdImportViewer::ExecHook() = [&](TProdImportViewer &viewer) {
            if (edit)
                edit(viewer);
            viewer.OkButton()->click();
            EXPECT_EQ(viewer.OkButton()->text(), "Close");
            const QAbstractItemModel *grid = viewer.Grid()->model();
            for (int row = 0; row < grid->rowCount(); ++row)
                errors << grid->index(row, viewer.ErrorColumn()).data().toString();
            return int(QDialog::Accepted);
        };
        Exporter->ImportData(fileName);
        // The hook is shared by all viewers and refers to locals of this method, so it must be
        // gone before the method returns.
        TProdImportViewer::ExecHook() = {};
        return errors;
    }

    QTemporaryDir Dir;
    TKeyGen Gen;
    std::unique_ptr<TProductExporter> Exporter;
    QStringList Boxes, Log;
};

TEST(ProductTextTest, PackingEscapesLineBreaksAndUnpackingTakesEitherCase)
{
    // CR LF packs to \n, a lone CR to \r and a lone LF to \l, so the three kinds of line break can
    // be told apart when read back.
    EXPECT_EQ(ProductText::Pack("a\r\nb\rc\nd"), "a\\nb\\rc\\ld");
    // An unknown escape such as \x is kept as it stands, with its backslash.
    EXPECT_EQ(ProductText::Unpack("a\\Nb\\Rc\\Ld\\x"), "a\r\nb\rc\nd\\x");
    // A semicolon ends a value and does not start another: three semicolons make three values, the
    // last of them empty.
    EXPECT_EQ(ProductText::SplitLine(u"1;a\\nb;;"), (QStringList{"1", "a\r\nb", ""}));
}

TEST_F(ProductExporterTest, ExportWritesTheHeaderAndOneLinePerProductAsTheFormatSays)
{
    const QByteArray file = Export({7, 8});
    const QList<QByteArray> lines = file.split('\n');
    // Splitting at LF leaves an empty fourth piece after the final CR LF, and each line before it
    // keeps its CR. The line break in product 7's name adds no line because it is packed.
    ASSERT_EQ(lines.size(), 4);   // header, two products, nothing after the last CR LF
    EXPECT_TRUE(file.endsWith("\r\n"));
    // The header: product fields with the nine flags in place of field 41, then the side tables
    // without their product number.
    QByteArray header = "PR_N_PLU;PR_C_NAME;";
    for (int i = 2; i < 41; ++i)
        header += "PR_F" + QByteArray::number(i) + ";";
    header += "PR_F1_SPECLIST;PR_F2_ACHTEXT;PR_F3_AASKREST;PR_F4_ATAKEPIC;PR_F5_HACCLIST;PR_F6_TEMPCNTL;PR_F7_REORDER;"
              "PR_F8_CHECKLIFE;PR_F9_ASKSERNO;";
    for (int i = 42; i < 94; ++i)
        header += i == 55 ? QByteArray("PR_L_STOCK;") : i == 92 ? QByteArray("PR_N_DISCMODE;") : i == 93 ? QByteArray("PR_N_DISCVAL;")
                                                                  : "PR_F" + QByteArray::number(i) + ";";
    header += "SI_N_QTY;SI_C_SHELF;IS_ID;IS_VENDOR_ID;IS_F3;IS_F4;IS_PACKAGE_ID;IS_F6;IS_F7;IS_PREFFERED;BC_PACKAGEID;BC_C_BARCODE;BC_QTY;\r";
    EXPECT_EQ(lines[0], header);
    const auto product = [](const QByteArray &start, const QByteArray &flags, const QByteArray &stock, const QByteArray &tail) {
        // The 39 semicolons are the blank fields 2 to 40; the flags then take the place of field
        // 41.
        QByteArray line = start + QByteArray(39, ';') + flags;
        for (int i = 42; i < 94; ++i)
            line += i == 55 ? stock + ";" : i == 92 ? QByteArray("1;") : i == 93 ? QByteArray("100;") : QByteArray(";");
        return line + tail + "\r";
    };
    // Flags 4 | 256 set the third and the ninth column, since 4 is the third bit and 256 the
    // ninth. The tail holds the preferred supply row 51 and the barcode of its package 32, not the
    // first rows found for the product. Flags are written as TRUE, boolean fields as True.
    EXPECT_EQ(lines[1], product("7;Cola\\nLight;", "FALSE;FALSE;TRUE;FALSE;FALSE;FALSE;FALSE;FALSE;TRUE;", "True",
                                "40;A1;51;3;;;32;;;True;32;5400000000324;24;"));
    // A product without side rows still fills its 13 side columns with blanks: 2 for stock, 8 for
    // supply and 3 for the barcode.
    EXPECT_EQ(lines[2], product("8;Water;", "FALSE;FALSE;FALSE;FALSE;FALSE;FALSE;FALSE;FALSE;FALSE;", "False",
                                ";;;;;;;;;;;;;"));
    EXPECT_TRUE(Exporter->ExportWarnings().isEmpty());
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(ProductExporterTest, ReimportingTheExportBringsTheRowsBack)
{
    Write("back.csv", Export({7, 8}));
    const QStringList products = Rows("PRODUCT.DBF"), stock = Rows("rtStockItem.DBF"), supply = Rows("rtItemSupply.DBF"),
                      barcodes = Rows("rtBarcode.DBF");
    {   // Another hand changes the rows meanwhile.
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName("PRODUCT.DBF");
        table.Open();
        // A freshly opened table stands on its first row, here product 7.
        table.Edit();
        table.Fields(1).SetAsString("Cola Zero");
        // The flags go from 260 to 28. The exported line carries all nine flag columns, so the
        // import has to set 256 again and clear 8 and 16 to get back to 260.
        table.Fields(41).SetAsInteger(4 | 8 | 16);
        table.Post();
        // ... and the stock and barcode rows, which the import must see although the pass had
        // read them before (an unchanged row is not edited, a changed one is).
        for (const auto &[name, recNo] : {std::pair{"rtStockItem.DBF", 1}, std::pair{"rtBarcode.DBF", 2}}) {
            TTable side;
            side.SetDatabaseName(Dir.path());
            side.SetTableName(name);
            side.Open();
            side.SetRecNo(recNo);   // the stock item, and the preferred package's barcode the line carries
            side.Edit();
            // The last field is C_SHELF in the stock table, where the number is stored as text,
            // and QTY in the barcode table.
            side.Fields(side.FieldCount() - 1).SetAsInteger(99);
            side.Post();
        }
    }
    // Two lines came in and both error cells are empty, so a clean round trip gives no warnings
    // either.
    EXPECT_EQ(Import(File("back.csv")), (QStringList{"", ""}));
    EXPECT_EQ(Rows("PRODUCT.DBF"), products);
    EXPECT_EQ(Rows("rtStockItem.DBF"), stock);
    EXPECT_EQ(Rows("rtItemSupply.DBF"), supply);
    EXPECT_EQ(Rows("rtBarcode.DBF"), barcodes);
}

TEST_F(ProductExporterTest, ImportSetsNamedFlagsKeepsTheOthersAndWarnsPerLine)
{
    // Product 7 had flags 4 and 256: the file sets 4 and clears 8; 256 stays. An unknown PLU
    // becomes a new product; an empty one too, without warning; a barcode of product 9 is refused.
    const QString file = Write("in.csv", "PR_N_PLU;PR_C_NAME;PR_F3_AASKREST;PR_F4_ATAKEPIC;PR_X;BC_C_BARCODE;\r\n"
                                         "7;Cola\\nLight;true;FALSE;1;;\r\n"
                                         "500;Lemonade;TRUE;TRUE;;5400000000999;\r\n"
                                         ";Tea;;;;;\r\n");
    const QStringList errors = Import(file);
    ASSERT_EQ(errors.size(), 3);
    // PR_X matches no column. The warning comes on each line, even where the value under PR_X is
    // empty.
    EXPECT_EQ(errors[0], "*w1 - Can not find field PR_X");
    // Warnings of one line share one cell, parted by CR LF, in the order they came up.
    EXPECT_EQ(errors[1], "*w2 - Bad PLU value. Product will be appended with new PLU\r\nCan not find field PR_X\r\n"
                         "Barcode assigned to product PLU 9");
    EXPECT_EQ(errors[2], "*w3 - Can not find field PR_X");
    const QStringList rows = Rows("PRODUCT.DBF");
    ASSERT_EQ(rows.size(), 4);
    // 260 is 4 | 256: bit 4 was set and stays, bit 8 is cleared, and 256 has no column in the file
    // and is kept.
    EXPECT_TRUE(rows[0].startsWith("7|Cola\r\nLight|260|True|")) << rows[0].toStdString();
    // PLU 500 is not taken over; the counter's first number, 1, is used instead. Flags 4 and 8
    // make 12, and 1 and 100 are the discount defaults, as the file has no columns for them.
    EXPECT_TRUE(rows[2].startsWith("1|Lemonade|12|False|1|100")) << rows[2].toStdString();
    // Blank flag cells count as not set, so the new product's flags are 0.
    EXPECT_TRUE(rows[3].startsWith("2|Tea|0|False|1|100")) << rows[3].toStdString();
    // Not stock products, and no "IS_" column: the side tables stay as they were.
    EXPECT_EQ(Rows("rtItemSupply.DBF").size(), 2);
    EXPECT_EQ(Rows("rtStockItem.DBF").size(), 1);
}

TEST_F(ProductExporterTest, SupplyConditionIsEditedOnlyWhenItIsThePreferredOne)
{
    const QString file = Write("in.csv", "PR_N_PLU;IS_ID;IS_VENDOR_ID;BC_C_BARCODE;BC_QTY;\r\n"
                                         "7;51;4;5400000000072;6;\r\n"
                                         "8;99;5;5400000000088;1;\r\n"
                                         "7;50;6;;;\r\n");
    const QStringList errors = Import(file);
    // The number after *w counts the lines that warned and not the lines of the file: the third
    // line is the first with a warning and gets 1.
    EXPECT_EQ(errors, (QStringList{"", "", "*w1 - ID 50 is not default supply condition"}));
    const QStringList supply = Rows("rtItemSupply.DBF");
    ASSERT_EQ(supply.size(), 4);
    // Edited in place: the vendor goes from 3 to 4, while package 32 and the preferred mark have
    // no column in the file and stay.
    EXPECT_EQ(supply[1], "51|7|4|32|True");
    // Product 8 had none: a new preferred one; product 7's second line: a new one, not preferred.
    EXPECT_TRUE(supply[2].startsWith("1|8|5|")) << supply[2].toStdString();
    EXPECT_TRUE(supply[2].endsWith("|True"));
    EXPECT_TRUE(supply[3].startsWith("2|7|6|")) << supply[3].toStdString();
    EXPECT_TRUE(supply[3].endsWith("|False"));
    const QStringList barcodes = Rows("rtBarcode.DBF");
    // This barcode already belonged to product 7, so its row is kept and the quantity goes from 1
    // to 6.
    EXPECT_EQ(barcodes[0], "7|0|5400000000072|6");
    // The new barcode has a blank package because the file has no such column. Being last, it also
    // shows that the third line, with its empty barcode, appended no row.
    EXPECT_EQ(barcodes.last(), "8||5400000000088|1");
}

TEST_F(ProductExporterTest, DamagedFilesChangeNothing)
{
    const struct {
        const char *Name;
        QByteArray Bytes;
        QString Message;   // the box, or the log line
    } cases[] = {
        {"empty", "", "Bad format of file"},
        {"header only", "PR_N_PLU;PR_C_NAME;\r\n", "Bad format of file"},
        {"no PLU column", "PR_C_NAME;\r\nTea;\r\n", "Bad format of header.\nField PR_N_PLU is missing"},
        {"short line", "PR_N_PLU;PR_C_NAME;\r\n7;\r\n", "Line 2 has 1 values where the header has 2; it is not imported."},
        {"long line", "PR_N_PLU;PR_C_NAME;\r\n7;Cola;Light;\r\n", "Line 2 has 3 values where the header has 2; it is not imported."},
    };
    const QStringList products = Rows("PRODUCT.DBF");
    for (const auto &c : cases) {
        Boxes.clear();
        Log.clear();
        bool shown = false;
        TProdImportViewer::ExecHook() = [&](TProdImportViewer &) {
            shown = true;
            return 0;
        };
        Exporter->ImportData(Write("bad.csv", c.Bytes));
        TProdImportViewer::ExecHook() = {};
        // With no line left to import the viewer must not open at all, so the user is not asked to
        // confirm an empty list.
        EXPECT_FALSE(shown) << c.Name;
        // Some cases report in a box and others in the log, so both are searched together.
        const QString said = (Boxes + Log).join('|');
        EXPECT_TRUE(said.contains(c.Message)) << c.Name << ": " << said.toStdString();
        EXPECT_EQ(Rows("PRODUCT.DBF"), products) << c.Name;
    }
    // Getting 1 means that the counter is untouched. The number is handed back at once by
    // CancelKey.
    EXPECT_EQ(Gen.GenerateKey(KG_PRODUCT_ID), 1);   // no number was used up
    Gen.CancelKey();
}

TEST_F(ProductExporterTest, FailingLineLeavesNoRowAndTheNextLinesStillImport)
{
    // A byte the table's code page leaves undefined (0x81 in 1252), and a value that is no
    // number for a numeric field.
    const QString file = Write("in.csv", "PR_N_PLU;PR_C_NAME;PR_N_DISCMODE;\r\n"
                                         ";Bad\x81name;1;\r\n"
                                         ";Juice;many;\r\n"
                                         ";Tea;2;\r\n");
    const QStringList errors = Import(file);
    // The unreadable line is dropped before the viewer opens, so three product lines give just two
    // error cells. A bad number is found later, during the import, and shows in its cell.
    EXPECT_EQ(Log, QStringList{"Line 2 holds bytes that are no text of the table's code page; it is not imported."});
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith("*e1 - Field N_DISCMODE: \"many\" is not a number")) << errors[0].toStdString();
    EXPECT_EQ(errors[1], "");
    const QStringList rows = Rows("PRODUCT.DBF");
    ASSERT_EQ(rows.size(), 3);
    // The failed line's number went back to the counter: Tea has it.
    EXPECT_EQ(rows[2], "1|Tea||False|2|100");
}

// One line of product 7 that changes its row, its stock item, its preferred supply condition and
// a barcode, and one of a new product with all four.
const QStringList ImportHeader{"PR_N_PLU", "PR_C_NAME", "PR_L_STOCK", "SI_C_SHELF", "IS_ID", "IS_VENDOR_ID", "BC_C_BARCODE", "BC_QTY"};
// Values stand under ImportHeader by position, so the lists must keep the same length and order.
// Supply ID 51 is the preferred one and the barcode is already this product's, so both rows are
// edited and not appended.
const QStringList ChangedProduct{"7", "Cola", "True", "B2", "51", "4", "5400000000072", "6"};
// The empty number and the empty supply ID make the import take new ones.
const QStringList NewProduct{"", "Tea", "True", "C3", "", "5", "5400000000011", "1"};

// A row another program holds refuses the line: none of the product's rows is written.
TEST_F(ProductExporterTest, AHeldRowLeavesTheWholeProductAsItWas)
{
    const QStringList tables{"PRODUCT.DBF", "rtStockItem.DBF", "rtItemSupply.DBF", "rtBarcode.DBF"};
    std::map<QString, QStringList> before;
    for (const QString &table : tables)
        before[table] = Rows(table);
    const int wait = TSession::Default().LockWaitMs();
    // A short wait makes the import give up on the held row soon. The session is shared, so the
    // old wait is put back before the tables are compared.
    TSession::Default().SetLockWaitMs(50);
    {
        // Record 2 is supply row 51, which the line has to edit. The rows of the other three
        // tables are free, so they would show a change if the product were written row by row.
        TestSupport::TTillRecordLock till(File("rtItemSupply.DBF"), 2);
        ASSERT_TRUE(till.Held);
        QString message;
        // ImportLine answers -1 for a refused line and 0 for an imported one, with the reason in
        // message.
        EXPECT_EQ(Exporter->ImportLine(ImportHeader, ChangedProduct, message), -1);
        EXPECT_FALSE(message.isEmpty());
    }
    TSession::Default().SetLockWaitMs(wait);
    for (const QString &table : tables)
        EXPECT_EQ(Rows(table), before[table]) << table.toStdString();
}

// A kill at any write leaves a product with none of its line or with all of it.
TEST_F(ProductExporterTest, AKilledImportLeavesTheProductOldOrNew)
{
    const auto importing = [](const QStringList &values) {
        // The values are captured by copy because the returned function outlives the reference
        // passed in. Generator and exporter are made inside it, so a run works on the folder it is
        // given and shares nothing with the fixture's.
        return [values](const QString &folder) {
            TKeyGen gen;
            gen.Open(folder);
            TProductExporter exporter(folder, folder);
            exporter.KeyGen = &gen;
            QString message;
            EXPECT_EQ(exporter.ImportLine(ImportHeader, values, message), 0) << message.toStdString();
        };
    };
    QTemporaryDir work;
    const auto finished = KillHarness::EachKillLeavesOldOrNew(Dir.path(), work.path(),
                                                              {{"changed product", importing(ChangedProduct)}, {"new product", importing(NewProduct)}},
                                                              {"PRODUCT.DBF", "RTSTOCKITEM.DBF", "RTITEMSUPPLY.DBF", "RTBARCODE.DBF"});
    const auto changed = finished.value("changed product");
    // Only the shelf changes, from A1 to B2; the quantity 40 has no column in ImportHeader and
    // stays.
    EXPECT_EQ(changed.value("RTSTOCKITEM.DBF"), QStringList{"7|40|B2"});
    // Seven characters cover "51|7|4|": the same row and product with the vendor changed from 3 to
    // 4.
    EXPECT_EQ(changed.value("RTITEMSUPPLY.DBF").value(1).left(7), "51|7|4|");
    EXPECT_EQ(changed.value("RTBARCODE.DBF").value(0), "7|0|5400000000072|6");
    const auto added = finished.value("new product");
    // One row more than the fixture made in each table: 2 + 1, 1 + 1, 2 + 1 and 3 + 1.
    EXPECT_EQ(added.value("PRODUCT.DBF").size(), 3);
    EXPECT_EQ(added.value("RTSTOCKITEM.DBF").size(), 2);
    EXPECT_EQ(added.value("RTITEMSUPPLY.DBF").size(), 3);
    EXPECT_EQ(added.value("RTBARCODE.DBF").size(), 4);
}

TEST_F(ProductExporterTest, ExportWarnsOfValuesHoldingTheSeparator)
{
    {
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName("PRODUCT.DBF");
        table.Open();
        table.Edit();
        table.Fields(1).SetAsString("Cola; Light");
        table.Post();
    }
    // Export expects ExportProduct to succeed, so a separator inside a value is a warning and does
    // not stop the export.
    Export({7});
    // The entry gives the PLU and the table's own field name, without the PR_ prefix of the
    // header.
    EXPECT_EQ(Exporter->ExportWarnings(), QStringList{"7: C_NAME"});
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains("7: C_NAME"));
}

} // namespace ProductExporterTests
