/*
 * Runs the stock rest page on real tables in a temporary folder and checks its sums, corrections,
 * export names, barcode focus and error messages. The fixture first builds the product list and
 * the tables, points the global data at the folder and diverts message boxes into a list; a test
 * then opens the page itself, so it can still alter a table before that. A correction goes through
 * location, focused row and Change, with a function answering in place of the dialog, and is then
 * checked both in the grid and in the stored table. Global state is undone after each test, the
 * page first and the product list last.
 */
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Refusal.h"
#include "products/ProductPackages.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"
#include "products/tests/ProductTables.h"
#include "purchasing/stock/ActualRestDlg.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/stock/StockProducts.h"
#include "purchasing/stock/StockRestForm.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Locations 1 Shop with 3 Store room below it, and 2 Bistro. Products: 1001 Cola (total rest 99
// in rtStockItem.DBF, cost 0.50, package "Crate" of 12), 1002 Milk, 1005 Salt (zero everywhere),
// 1006 Sugar (nothing on hand, 3 found in the store room), 1003 Bread (deleted) and 1004 Tea (no
// stock product). StocksRest.DB is keyed on StockID and ItemID and holds a date the page never
// writes.
class StockRestPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        Folder = Dir.path();
        CreateProductsList(Folder, TProductStation());
        StopLoadProducts();
        AddProduct(1001, "Cola", true, false);
        AddProduct(1002, "Milk", true, false);
        AddProduct(1003, "Bread", true, true);
        AddProduct(1004, "Tea", false, false);
        AddProduct(1005, "Salt", true, false);
        AddProduct(1006, "Sugar", true, false);
        // 7 is the ID of the "Crate" row written to rtProdPack.DBF below. The two must agree, or
        // Cola has no package name and quantity to show.
        ProductsList()->SeekProduct(1001)->EnsureStockInfo().PackID = 7;
        std::vector<QVariantList> stockItems;
        // The first tuple fixes the element type, so the bare braces after it convert to it. Bread
        // and Tea get no row here.
        for (auto [plu, rest, cost] : {std::tuple{1001, 99, "0.50"}, {1002, 8, "1.00"}, {1005, 0, "0.20"}, {1006, 0, "0.90"}}) {
            // As long as the field list given to PositionalFields, because the SI_ constants are
            // used as positions in both.
            QVariantList row(45);
            row[SI_PLU] = plu;
            row[SI_QTY] = rest;
            row[SI_COST] = Cash(cost);
            stockItems.push_back(row);
        }
        MakeTable(Folder, "rtStockItem.DBF",
                  PositionalFields(45, {{SI_PLU, {"PLU", ftInteger}}, {SI_QTY, {"N_QTY", ftInteger}}, {SI_COST, {"N_COST", ftCurrency}}}),
                  stockItems);
        QVariantList crate(13);
        crate[PP_ID] = 7, crate[PP_PLU] = 1001, crate[PP_NAME] = "Crate", crate[PP_IQTY] = 12;
        MakeTable(Folder, "rtProdPack.DBF",
                  PositionalFields(13, {{PP_ID, {"ID", ftInteger}}, {PP_PLU, {"PLU", ftInteger}}, {PP_NAME, {"NAME", ftString, 20}},
                                        {PP_IQTY, {"ITEMS_QTY", ftInteger}}}),
                  {crate});
        // The only barcode in the tables. It belongs to Milk, so scanning it must move the focus
        // away from Cola.
        MakeTable(Folder, "rtBarcode.DBF", {{"N_PLU", ftInteger}, {"N_PACK", ftInteger}, {"C_BARCODE", ftString, 20}},
                  {{1002, 0, "8710001002"}});
        CreateStocksTable(Folder);
        {
            // No ID is written. The tests rely on the ids following the order of appending: Shop
            // 1, Bistro 2, Store room 3. "Store room" names parent 1, so Shop has to come first.
            // The inner block closes the table before the fixture goes on.
            auto stocks = DbTest::OpenTable(Folder, QStringLiteral("Stocks.DB"));
            for (auto [name, parent] : {std::pair{"Shop", 0}, {"Bistro", 0}, {"Store room", 1}}) {
                stocks->Append();
                stocks->FieldByName("Name").SetAsString(QString::fromLatin1(name));
                stocks->FieldByName("Parent").SetAsInteger(parent);
                stocks->Post();
            }
        }
        // Cola adds up to 10 + 20 + 5 = 35 here but to 99 in rtStockItem.DBF, so a test can tell
        // which table a sum came from. Item 1099 has no product in the list, and the bistro must
        // not show a row for it.
        WriteRest({{1, 1001, 10, 0, "A1", 0}, {3, 1001, 20, 0, "B2", 0}, {2, 1001, 5, 5, "", 0}, {1, 1002, 8, 0, "C3", 0},
                   {3, 1006, 0, 0, "", 3}, {1, 1005, 0, 0, "", 0}, {2, 1099, 4, 0, "", 0}});
        Data.DataPath = Data.RetailPath = Data.StockPath = Folder + u'/';
        SetDravikData(&Data);
        // Collects the texts instead of showing them, so a test can require exactly one message or
        // none. Each box is answered with 0.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
    }
    void TearDown() override
    {
        // The page goes while the hook, the side tables, the global data and the product list are
        // still there. Left to the member's destructor, it would go only after they had been taken
        // down.
        Page.reset();
        // The hook captures this fixture, so it must not outlive the test.
        MessageBoxes::SetHook({});
        FreeSideTableLoaders();
        FreeProductPackageList();
        SetDravikData(nullptr);
        DestroyProductsList();
    }

    // The list creates the item itself and takes ownership back in Add, so the fields are filled
    // in between. The short name is stored in capitals, the long name as given.
    void AddProduct(int plu, const char *name, bool stock, bool deleted)
    {
        auto item = ProductsList()->CreateItem();
        auto *product = static_cast<TProductInfo *>(item.get());
        product->SetID(plu);
        product->SetName(QString::fromLatin1(name).toUpper());
        product->LongName = QString::fromLatin1(name);
        product->StockProduct = stock;
        product->Deleted = deleted;
        ProductsList()->Add(std::move(item));
    }

    // The members stand in the order of the table's first six columns, which lets a row be written
    // as a plain brace list.
    struct TRestRow { int Stock, Item, Value, Tech; const char *Location; int Difference; };
    void WriteRest(std::initializer_list<TRestRow> rows)
    {
        // Builds the table anew, so a second call in a test leaves only the rows passed to it. The
        // rows below are filled by field position, so the order of the field definitions must stay
        // in step with them.
        TTable table;
        table.SetDatabaseName(Folder);
        table.SetTableName(StockRestTableName());
        table.FieldDefs().Add(QStringLiteral("StockID"), ftInteger);
        table.FieldDefs().Add(QStringLiteral("ItemID"), ftInteger);
        table.FieldDefs().Add(QStringLiteral("Value"), ftInteger);
        table.FieldDefs().Add(QStringLiteral("TECHSTOCK"), ftInteger);
        table.FieldDefs().Add(QStringLiteral("Location"), ftString, 20);
        table.FieldDefs().Add(QStringLiteral("Difference"), ftInteger);
        table.FieldDefs().Add(QStringLiteral("Counted"), ftDate);
        table.IndexDefs().Add(QString(), QStringLiteral("StockID;ItemID"), ixPrimary);
        table.CreateTable();
        table.Open();
        for (const TRestRow &row : rows) {
            table.Append();
            table.Fields(0).SetAsInteger(row.Stock);
            table.Fields(1).SetAsInteger(row.Item);
            table.Fields(2).SetAsInteger(row.Value);
            table.Fields(3).SetAsInteger(row.Tech);
            table.Fields(4).SetAsString(QString::fromLatin1(row.Location));
            table.Fields(5).SetAsInteger(row.Difference);
            // The same date in each row. It is not part of a correction, so a change to it would
            // reveal that more than the place and the difference was written.
            table.Fields(6).SetAsDate(QDate(2026, 11, 30));
            table.Post();
        }
    }

    // Every row as "stock item value tech location difference date", as the project reads it.
    QStringList RestRows() const
    {
        // Opens the table afresh, so the result is what is stored and not what the page holds.
        // Cola in the store room reads "3 1001 20 0 B2 0 2026-11-30"; an empty location leaves two
        // spaces in a row.
        QStringList rows;
        auto table = DbTest::OpenTable(Folder, StockRestTableName());
        for (table->First(); !table->Eof(); table->Next()) {
            QStringList values;
            for (int i = 0; i < table->FieldCount(); ++i)
                values << (table->Fields(i).DataType() == ftDate ? table->Fields(i).AsDate().toString(Qt::ISODate)
                                                                  : table->Fields(i).AsString());
            rows << values.join(u' ');
        }
        return rows;
    }
    // Raw file content, for checks that nothing was written at all. A file that can not be opened
    // gives an empty array.
    QByteArray RestBytes() const
    {
        QFile file(QDir(Folder).filePath(StockRestTableName()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A test that opens a second page resets the first one before, because the assignment would
    // otherwise build the new page while the old one still exists.
    void Open()
    {
        Page = std::make_unique<TStockRestForm>();
        Page->resize(1000, 500);
    }
    void SelectStock(int id)
    {
        // Visits nested locations too, and compares the id kept in the item's user data, where 0
        // stands for the root. An id that is not in the tree leaves the current item as it was.
        for (QTreeWidgetItemIterator it(Page->StocksTree()); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == id)
                Page->StocksTree()->setCurrentItem(*it);
    }
    // The shown rows by PLU: the cells of the given columns (value indexes) as text.
    std::map<int, QStringList> Shown(std::initializer_list<int> tags) const
    {
        std::map<int, QStringList> rows;
        QAbstractItemModel *model = Page->Grid()->TreeView()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int tag : tags)
                cells << model->index(row, ColumnOf(tag)).data(Qt::DisplayRole).toString();
            // Column 0 is the PLU, the first entry in ColumnOf. As the rows are keyed by it, a
            // test compares them regardless of their order in the grid.
            rows[model->index(row, 0).data(Qt::EditRole).toInt()] = cells;
        }
        return rows;
    }
    static int ColumnOf(int tag)
    {
        // Has to list the grid's columns from left to right, since the position found is used as
        // the column: srvQty gives 4. A tag missing here gives 12, one past the last column, and
        // so an empty cell.
        const int order[] = {srvPLU, srvArticle, srvName, srvBarcode, srvQty, srvTechQty, srvTechDiff, srvAmount,
                             srvLocation, srvDiff, srvPackName, srvPackQty};
        return int(std::find(std::begin(order), std::end(order), tag) - std::begin(order));
    }

    // Change on `plu` at `stock`, the dialog answered by `answer`.
    void Correct(int stock, int plu, const std::function<int(TActualRestDlg &)> &answer)
    {
        // The location comes first because it decides which rows the grid has to focus. A failed
        // ASSERT leaves only this helper; the calling test goes on.
        SelectStock(stock);
        ASSERT_TRUE(Page->FocusProduct(plu));
        ASSERT_TRUE(Page->DoCommandEnable(CMD_CHANGE));
        Page->OnExecDialog = answer;
        Page->Change();
    }
    // Makes the function that plays the user. It notes the proposed "actual|location" in shown
    // before typing over it, then confirms. The pointer is captured as it is, so the string must
    // live until the dialog has been answered. A refused entry leaves the result at 0.
    static std::function<int(TActualRestDlg &)> Answer(const char *actual, const char *location, QString *shown = nullptr)
    {
        return [=](TActualRestDlg &dialog) {
            if (shown)
                *shown = dialog.ActualEdit()->text() + u'|' + dialog.LocationEdit()->text();
            dialog.ActualEdit()->setText(QString::fromLatin1(actual));
            dialog.LocationEdit()->setText(QString::fromLatin1(location));
            dialog.CheckOK();
            return dialog.result();
        };
    }

    // Declared first and so destroyed last: the folder is removed only after the page and the
    // other members are gone.
    QTemporaryDir Dir;
    QString Folder;
    TDravikData Data;
    QStringList Boxes;
    std::unique_ptr<TStockRestForm> Page;
};

// The root shows the products' total rests; a parent location the sums of itself and what lies
// below it without a place; one location its own rows and place. Rows zero everywhere come
// only with "Show zero"; a found difference alone shows a row.
TEST_F(StockRestPage, LocationChoiceGivesTheSums)
{
    Open();
    struct Case {
        const char *Name;
        int Stock;
        bool ShowZerro;
        std::map<int, QStringList> Rows;   // PLU -> Qty, Amount, Location, Difference, package name, package qty
    };
    // Cola at the root is 99 * 0.50 = 49.50 and 99 / 12 = 8.25 crates. The shop gives 10 + 20 =
    // 30, so 15.00 and 2.50; the store room 20 / 12, rounded to 1.67. Sugar has a cost of 0.90,
    // yet its amount is blank because its quantity is 0.
    const std::vector<Case> cases{
        {"root", 0, false,
         {{1001, {"99", "49.50", "", "0", "Crate", "8.25"}}, {1002, {"8", "8.00", "", "0", "", ""}},
          {1006, {"0", "", "", "3", "", ""}}}},
        {"root, zero rows too", 0, true,
         {{1001, {"99", "49.50", "", "0", "Crate", "8.25"}}, {1002, {"8", "8.00", "", "0", "", ""}},
          {1005, {"0", "", "", "0", "", ""}}, {1006, {"0", "", "", "3", "", ""}}}},
        {"shop and its store room", 1, false,
         {{1001, {"30", "15.00", "", "0", "Crate", "2.50"}}, {1002, {"8", "8.00", "", "0", "", ""}},
          {1006, {"0", "", "", "3", "", ""}}}},
        {"store room", 3, false, {{1001, {"20", "10.00", "B2", "0", "Crate", "1.67"}}, {1006, {"0", "", "", "3", "", ""}}}},
        {"bistro", 2, false, {{1001, {"5", "2.50", "", "0", "Crate", "0.42"}}}},
    };
    for (const Case &c : cases) {
        // One page goes through the cases in turn, so rows left over from the previous location
        // would also fail the comparison, which covers the whole map.
        SelectStock(c.Stock);
        Page->ShowZerroBox()->setChecked(c.ShowZerro);
        Page->RefreshGrid();
        EXPECT_EQ(Shown({srvQty, srvAmount, srvLocation, srvDiff, srvPackName, srvPackQty}), c.Rows) << c.Name;
    }
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
}

// Change needs a focused row and one location without sub-locations.
TEST_F(StockRestPage, ChangeOnlyForOneLocation)
{
    Open();
    // Shop is refused because Store room lies below it. Cola has a row at each of the four, so the
    // location alone decides the outcome.
    for (auto [stock, enabled] : {std::pair{0, false}, {1, false}, {2, true}, {3, true}}) {
        SelectStock(stock);
        ASSERT_TRUE(Page->FocusProduct(1001));
        EXPECT_EQ(Page->DoCommandEnable(CMD_CHANGE), enabled) << stock;
    }
    // The store room is still selected and allowed the change a moment ago, so the missing row is
    // the only reason for the refusal. Printing needs no row.
    Page->Grid()->TreeView()->setCurrentIndex({});
    EXPECT_FALSE(Page->DoCommandEnable(CMD_CHANGE));
    EXPECT_TRUE(Page->DoCommandEnable(CMD_PRINT));
    EXPECT_FALSE(Page->DoCommandEnable(CMD_ADD));
}

// The dialog proposes calculated rest + difference. Unchanged values and a place changed only in
// letter case write nothing; otherwise Location and Difference (actual - calculated) are written
// in place, the key and every other field as they were, and the grid shows them at once.
TEST_F(StockRestPage, CorrectionsWriteOnlyWhatChanged)
{
    Open();
    const QByteArray before = RestBytes();
    QString shown;
    // The stored rest is 20 with difference 0, so 20 is proposed. "b2" against "B2" differs in
    // case only.
    Correct(3, 1001, Answer("20", "b2", &shown));
    EXPECT_EQ(shown, QStringLiteral("20|B2"));
    Correct(3, 1001, Answer("20", "B2"));
    EXPECT_EQ(RestBytes(), before) << "nothing written";

    const QStringList rowsBefore = RestRows();
    // 17 counted against 20 calculated gives a difference of -3. The calculated rest itself stays
    // 20, in the table and in the grid.
    Correct(3, 1001, Answer("17", "Shelf 4"));
    QStringList expected = rowsBefore;
    expected.replaceInStrings(QStringLiteral("3 1001 20 0 B2 0 "), QStringLiteral("3 1001 20 0 Shelf 4 -3 "));
    // Makes sure the replacement above found its row. Without a match, expected would equal the
    // old rows and the next check would ask for an unchanged table.
    ASSERT_NE(expected, rowsBefore);
    EXPECT_EQ(RestRows(), expected);
    EXPECT_EQ(Shown({srvQty, srvLocation, srvDiff})[1001], (QStringList{"20", "Shelf 4", "-3"}));
    // The proposal is now 20 + (-3) = 17. Confirming it unchanged must leave the row alone and not
    // apply the difference a second time.
    Correct(3, 1001, Answer("17", "Shelf 4", &shown));
    EXPECT_EQ(shown, QStringLiteral("17|Shelf 4")) << "the stored difference is proposed";
    EXPECT_EQ(RestRows(), expected);
    // A difference on a row that showed nothing yet: the bistro's milk has a row of 0.
    WriteRest({{2, 1002, 0, 0, "", 0}});
    // The table was replaced while the page was open. The page and the side table loaders are
    // dropped so that the next one starts from the new rows.
    Page.reset();
    FreeSideTableLoaders();
    Open();
    // The milk row is zero everywhere and stays hidden without this, so there would be no row to
    // focus.
    Page->ShowZerroBox()->setChecked(true);
    Page->RefreshGrid();
    Correct(2, 1002, Answer("2", "Bar"));
    EXPECT_EQ(RestRows(), QStringList{"2 1002 0 0 Bar 2 2026-11-30"});
    EXPECT_EQ(Shown({srvQty, srvLocation, srvDiff})[1002], (QStringList{"0", "Bar", "2"}));
#ifdef PXDUMP_PATH
    // Checks the file with a reader other than the project's own table class, which both wrote the
    // row and read it back above.
    const DbTest::TPxDump dump = DbTest::PxDump(QDir(Folder).filePath(StockRestTableName()));
    ASSERT_EQ(dump.Rows.size(), 1);
    EXPECT_EQ(dump.Column("Location"), QStringList{"Bar"});
    EXPECT_EQ(dump.Column("Difference"), QStringList{"2"});
    EXPECT_EQ(dump.Column("StockID"), QStringList{"2"});
    EXPECT_EQ(dump.Column("ItemID"), QStringList{"1002"});
    EXPECT_EQ(dump.Column("Value"), QStringList{"0"});
#endif
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
}

// pxlib reads the corrected row among the others, with every other field as it was.
#ifdef PXDUMP_PATH
TEST_F(StockRestPage, PxlibReadsTheCorrectedTable)
{
    Open();
    const DbTest::TPxDump before = DbTest::PxDump(QDir(Folder).filePath(StockRestTableName()));
    // Sugar has a calculated rest of 0 and a stored difference of 3. Counting 5 gives 5 - 0 = 5,
    // which replaces the 3 and is not added to it.
    Correct(3, 1006, Answer("5", "Top shelf"));
    const DbTest::TPxDump after = DbTest::PxDump(QDir(Folder).filePath(StockRestTableName()));
    ASSERT_EQ(after.Rows.size(), before.Rows.size());
    for (const char *field : {"StockID", "ItemID", "Value", "TECHSTOCK", "Counted"})
        EXPECT_EQ(after.Column(field), before.Column(field)) << field;
    // 1006 occurs in one row only, and a correction leaves the key alone, so this index fits the
    // columns read before and after.
    const qsizetype row = before.Column("ItemID").indexOf("1006");
    QStringList differences = before.Column("Difference"), locations = before.Column("Location");
    differences[row] = QStringLiteral("5");
    locations[row] = QStringLiteral("Top shelf");
    EXPECT_EQ(after.Column("Difference"), differences);
    EXPECT_EQ(after.Column("Location"), locations);
}
#endif

// An actual rest that is no whole number of at least 0 keeps the dialog open.
TEST_F(StockRestPage, DialogRefusesAnActualRestThatIsNoCount)
{
    TActualRestDlg dialog;
    dialog.SetInfo({QStringLiteral("Cola"), QStringLiteral("B2"), 20, 10, 0});
    // Empty, blank, negative, a fraction, and a number beyond the 32-bit maximum of 2147483647.
    for (const char *text : {"", " ", "-1", "1.5", "99999999999"}) {
        dialog.ActualEdit()->setText(QString::fromLatin1(text));
        dialog.CheckOK();
        // 0 is the result of a dialog not yet finished, but also the value of QDialog::Rejected.
        // The refusal text shows that the entry was really turned down.
        EXPECT_EQ(dialog.result(), 0) << text;
        EXPECT_FALSE(RefusalText(&dialog).isEmpty()) << text;
    }
    // The same dialog accepts a good value after the refusals, so an earlier refusal must not
    // stick.
    dialog.ActualEdit()->setText(QStringLiteral("7"));
    dialog.CheckOK();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    TStockRestProductInfo info;
    // The difference is worked out against the quantity in the record passed in: 7 - 10 = -3.
    info.Qty = 10;
    dialog.TakeInfo(info);
    EXPECT_EQ(info.Diff, -3);
}

// The export file is named after the selected location, one safe file name.
TEST_F(StockRestPage, ExportFileNames)
{
    {
        // Added before the page opens, so that its tree includes the location. As the fourth row
        // it is selected by id 4 below.
        auto stocks = DbTest::OpenTable(Folder, QStringLiteral("Stocks.DB"));
        stocks->Append();
        stocks->FieldByName("Name").SetAsString(QStringLiteral("Cellar/../2"));
        stocks->FieldByName("Parent").SetAsInteger(0);
        stocks->Post();
    }
    Open();
    // A freshly opened page stands on the root, whose name is used like that of a location.
    EXPECT_EQ(Page->ExportFileName(), QStringLiteral("STOCKS-StockRest.xlsx"));
    SelectStock(3);
    EXPECT_EQ(Page->ExportFileName(), QStringLiteral("Store room-StockRest.xlsx"));
    SelectStock(4);
    // Each of the two slashes becomes an underscore and the dots stay, so the name can not lead
    // into another folder.
    EXPECT_EQ(Page->ExportFileName(), QStringLiteral("Cellar_.._2-StockRest.xlsx"));
    // In Qt this clears the selection but keeps the current item. The name must therefore follow
    // the selection, and with none it has no prefix.
    Page->StocksTree()->clearSelection();
    EXPECT_EQ(Page->ExportFileName(), QStringLiteral("StockRest.xlsx"));
}

// A scanned code focuses its product's row; price barcodes and unknown codes move nothing.
TEST_F(StockRestPage, ScannedCodeFocusesTheRow)
{
    Open();
    // Starts on Cola, so that both staying put and moving to Milk can be seen.
    ASSERT_TRUE(Page->FocusProduct(1001));
    Page->OnBarcode(QStringLiteral("0000"), 1);
    EXPECT_EQ(Page->FocusedProduct()->ID(), 1001);
    Page->OnBarcode(QStringLiteral("8710001002"), 1);
    EXPECT_EQ(Page->FocusedProduct()->ID(), 1002);
}

// A table that does not read, a row another program holds and a field of another kind end the
// operation with a message naming the table; the stored rows stay as they were.
TEST_F(StockRestPage, BadTablesAreNamedAndLeftAlone)
{
    struct Case {
        const char *Name;
        std::function<void()> Spoil;   // after the page opened
        const char *Message;
    };
    // Lives outside the cases because the lock has to last from Spoil until the checks after
    // Change are done.
    std::unique_ptr<TTable> holder;
    const std::vector<Case> cases{
        {"damaged header", [&] {
             QFile file(QDir(Folder).filePath(StockRestTableName()));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // Cuts the file off after 40 bytes. The file object closes at the end of the
             // function, before the page touches the table again.
             file.resize(40);
         }, "Can not change the actual rest. Reason: StocksRest.DB: "},
        {"row held by another program", [&] {
             holder = DbTest::OpenTable(Folder, StockRestTableName());
             ASSERT_TRUE(holder->Locate(QStringLiteral("StockID;ItemID"), {3, 1001}));
             // Edit without Post keeps the row locked for as long as holder exists.
             holder->Edit();
         }, "Can not change the actual rest. Reason: StocksRest.DB: Record locked by another user."},
        {"difference of another kind", [&] {
             QFile::remove(QDir(Folder).filePath(StockRestTableName()));
             TFieldDefs fields;
             fields.Add(QStringLiteral("StockID"), ftInteger);
             fields.Add(QStringLiteral("ItemID"), ftInteger);
             fields.Add(QStringLiteral("Value"), ftInteger);
             fields.Add(QStringLiteral("Location"), ftString, 20);
             // Difference is text here, while the row for Cola in the store room exists. The
             // refusal thus comes from the kind of field and not from a missing row.
             fields.Add(QStringLiteral("Difference"), ftString, 5);
             DbTest::CreateTable(Folder, StockRestTableName(), fields);
             auto table = DbTest::OpenTable(Folder, StockRestTableName());
             table->Append();
             table->Fields(0).SetAsInteger(3);
             table->Fields(1).SetAsInteger(1001);
             table->Fields(2).SetAsInteger(20);
             table->Post();
         }, "Can not change the actual rest. Reason: StocksRest.DB: the field Difference is a text field"},
    };
    for (const Case &c : cases) {
        // Each case starts from a good table, and the page reads it before it is spoiled. That is
        // why Cola can still be focused below even when the file is damaged.
        WriteRest({{3, 1001, 20, 0, "B2", 0}});
        Open();
        c.Spoil();
        // Taken after the spoiling, so the later comparison is about what Change did to the file
        // and not about the damage.
        const QByteArray before = RestBytes();
        Boxes.clear();
        SelectStock(3);
        ASSERT_TRUE(Page->FocusProduct(1001)) << c.Name;
        bool asked = false;
        Page->OnExecDialog = [&](TActualRestDlg &dialog) {
            asked = true;
            return Answer("5", "X")(dialog);
        };
        Page->Change();
        ASSERT_EQ(Boxes.size(), 1) << c.Name;
        EXPECT_TRUE(Boxes[0].startsWith(QString::fromLatin1(c.Message))) << c.Name << ": " << Boxes[0].toStdString();
        EXPECT_EQ(RestBytes(), before) << c.Name;
        // The grid keeps the old place and difference: a correction that was not stored must not
        // appear there.
        EXPECT_EQ(Shown({srvLocation, srvDiff})[1001], (QStringList{"B2", "0"})) << c.Name;
        if (holder) {
            // The dialog did come up in this case, so the lock is met only afterwards, when the
            // row is to be written.
            EXPECT_TRUE(asked);
            // Gives up the lock, so that the next case can replace the table.
            holder.reset();
        }
        Page.reset();
        FreeSideTableLoaders();
    }
    // Read at opening: the page opens on the totals after naming the table.
    QFile file(QDir(Folder).filePath(StockRestTableName()));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.resize(40);
    // Closed explicitly, because here the file object lives on while the page opens.
    file.close();
    Boxes.clear();
    Open();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Can not read the stock rest. Reason: StocksRest.DB: "))) << Boxes[0].toStdString();
    // The total comes from rtStockItem.DBF, which is intact, so 99 is shown although the rests per
    // location could not be read.
    EXPECT_EQ(Shown({srvQty})[1001], QStringList{"99"});
}

} // namespace
