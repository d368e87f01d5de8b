/*
 * Covers the scheduled purchase prices from the single text line up to the page. Plain tests check
 * the line reader and the net and gross arithmetic; the fixture then builds a small retail folder,
 * publishes its settings and loads the product list, so that the import, the page and its dialogs
 * work on real tables. Dialogs and message boxes are replaced by callbacks, so nothing waits for a
 * user. Results are checked twice where it matters: in the page's rows and, through Stored, in the
 * table itself.
 */
#include "core/DravikData.h"
#include "core/ProfileManager.h"
#include "platform/report/Report.h"
#include "products/NewPurchaseDialogs.h"
#include "products/NewPurchaseForm.h"
#include "products/ProductPackages.h"
#include "products/PurchasePrices.h"
#include "foundation/qGridModel.h"
#include "products/tests/ProductTables.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

const QDate July1(2026, 7, 1);

// Lines read one by one: the words, the price, and what a bad line logs.
TEST(SupplierPriceLine, Words)
{
    // Pinned so that the results do not depend on the machine's regional settings; the last line
    // of the test puts the system locale back.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString longWord(90, QLatin1Char('7'));
    struct Case {
        QString Line, Article, Price, Message;
    };
    // Semicolons, tabs, blanks and commas all separate words, and a run of them counts as one:
    // ";;A-1,,4.10;" gives A-1 and 4.1. Words after a blank behind the price are ignored, but a
    // price with a decimal comma is taken whole and refused. A bad price longer than 40 characters
    // is cut to 40 in the message.
    const Case cases[] = {
        {"A-1;12.50", "A-1", "12.5", ""},
        {"A-1\t3", "A-1", "3", ""},
        {"  A-1   0.125  extra words", "A-1", "0.125", ""},
        {";;A-1,,4.10;", "A-1", "4.1", ""},
        {"A-1,12,50", "", "", "BAD PRICE VALUE : 12,50"},   // a decimal comma: never 12
        {"A-1;12,50", "", "", "BAD PRICE VALUE : 12,50"},
        {"A-1;12.5.0", "", "", "BAD PRICE VALUE : 12.5.0"},
        {"A-1;-3", "", "", "BAD PRICE VALUE : -3"},
        {"A-1;EUR", "", "", "BAD PRICE VALUE : EUR"},
        {"A-1;" + longWord, "", "", "BAD PRICE VALUE : " + longWord.left(40) + "..."},
        {"A-1", "", "", "Bad format of line"},
        {";;  ,", "", "", "Bad format of line"},
    };
    // An empty message means a good line, and only then are the article and the price compared.
    // The line's text is added to each check because all cases share the same few statements.
    for (const Case &c : cases) {
        TSupplierPriceLine line;
        const QString message = ReadSupplierPriceLine(c.Line, line);
        EXPECT_EQ(message, c.Message) << c.Line.toStdString();
        if (c.Message.isEmpty()) {
            EXPECT_EQ(line.Article, c.Article) << c.Line.toStdString();
            EXPECT_EQ(line.Price, Money::Parse(c.Price)) << c.Line.toStdString();
        }
    }
    QLocale::setDefault(QLocale::system());
}

TEST(PurchasePriceArithmetic, NetAndGross)
{
    // Net is the price less the discount in percent: 10 less 15 % is 8.5. The second case shows
    // the rounding to four decimals: 3.3333 * 0.666667 = 2.222201, kept as 2.2222.
    EXPECT_EQ(NetFromPrice(Money::Parse(u"10"), Money::Parse(u"15")), Money::Parse(u"8.5"));
    EXPECT_EQ(NetFromPrice(Money::Parse(u"3.3333"), Money::Parse(u"33.3333")), Money::Parse(u"2.2222"));
    EXPECT_EQ(NetFromPrice(Money::Parse(u"10"), Money::Parse(u"100")), Money());
    // The reverse divides by what the discount leaves: 8.5 / 0.85 = 10. At 100 % nothing is left
    // to divide by, so there is no price and the result is empty.
    EXPECT_EQ(PriceFromNet(Money::Parse(u"8.5"), Money::Parse(u"15")), Money::Parse(u"10"));
    EXPECT_EQ(PriceFromNet(Money::Parse(u"8"), Money()), Money::Parse(u"8"));
    EXPECT_FALSE(PriceFromNet(Money::Parse(u"8"), Money::Parse(u"100")).has_value());
}

// A retail folder with products 1001 Cola and 1002 Crisps; supplier 1 "Brewers" delivers Cola as
// article "C-1" (condition 10, twice: 10 and 12) and Crisps as "K-9" (11); supplier 2 "Snacks"
// has "C-1" too (13). Conditions 10 and 11 come with a discount of 10 %.
class PurchasePricesTest : public ::testing::Test {
protected:
    // The order matters: tables and settings file first, then the settings that point to them,
    // then the product list that reads them. The page is left to the tests, which may still change
    // the tables before it opens.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Data = Dir.filePath("DATA");
        Stock = Dir.filePath("STOCK");
        ASSERT_TRUE(QDir().mkpath(Data) && QDir().mkpath(Stock));
        TTable products;
        CreateTypedProductTable(products, Data);
        products.Open();
        // Department 2 is "Shop floor" in the Departs table below. The page test follows this
        // link, and also tells the product's own article COLA33 from the supplier's C-1.
        AppendTypedProduct(products, 1001, "Cola", "2.50", 1, [](TTable &t) {
            t.Fields(PR_EX_ARTICLE).SetAsString("COLA33");
            t.Fields(PR_EX_DEPARTMENT).SetAsInteger(2);
        });
        AppendTypedProduct(products, 1002, "Crisps", "1.80");
        products.Close();
        // Fields are placed by their SC_ position. Supply builds rows of the same 36 positions
        // with the same constants, so the two sizes must change together.
        MakeTable(Data, "rtItemSupply.DBF",
                  PositionalFields(36, {{SC_ID, {"ID", ftInteger}}, {SC_PLU, {"PLU", ftInteger}},
                                        {SC_VENDOR, {"VENDOR_ID", ftInteger}}, {SC_DESCRIPT, {"DESCRIPT", ftString, 40}},
                                        {SC_ARTICUL, {"ARTICUL", ftString, 32}}, {SC_PACKAGE, {"PACKAGE_ID", ftInteger}},
                                        {SC_PRICE, {"PRICE", ftCurrency}}, {SC_PREFFERED, {"PREFFERED", ftBoolean}},
                                        {SC_DISCOUNT, {"DISCOUNT", ftCurrency}}, {SC_NETPRICE, {"NETPRICE", ftCurrency}},
                                        {SC_OPENBOOK1, {"OPENBOOK1", ftCurrency}}, {SC_OPENBOOK2, {"OPENBOOK2", ftCurrency}}}),
                  {Supply(10, 1001, 1, "Cola 24x33cl", "C-1", 7, "12.00", "10"),
                   Supply(11, 1002, 1, "Crisps box", "K-9", 0, "8.00", "10"),
                   Supply(12, 1001, 1, "Cola single", "C-1", 0, "0.60", "0"),
                   Supply(13, 1001, 2, "Cola tray", "C-1", 0, "11.50", "0")});
        // Only condition 10 refers to this package; the other conditions carry package 0.
        MakeTable(Data, "rtProdPack.DBF",
                  {{"ID", ftInteger}, {"PACKAGEID", ftInteger}, {"LEVEL", ftInteger}, {"PLU", ftInteger},
                   {"NAME", ftString, 32}, {"QTY", ftInteger}, {"ITEMS_QTY", ftInteger}},
                  {{7, 0, 0, 1001, "TRAY 24", 1, 24}});
        MakeTable(Data, "Departs.DBF", {{"ID", ftInteger}, {"DESCRIPT", ftString, 32}}, {{1, "Bar"}, {2, "Shop floor"}});
        MakeTable(Stock, "Vendors.DB", {{"ID", ftInteger}, {"Vendor Name", ftString, 40}}, {{1, "Brewers"}, {2, "Snacks"}});
        // The table starts without rows, so whatever Stored returns was written by the test
        // itself.
        CreatePurchasePriceTable(Data);
        QFile ini(Dir.filePath("Sales.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[SALES]\r\nHideOpenBookColumns=0\r\n");
        ini.close();
        Settings.DataPath = Settings.RetailPath = Data;
        Settings.StockPath = Stock;
        Settings.IniPath = Dir.path() + '/';
        Settings.FormsPath = Dir.path() + '/';
        // The global data points to this fixture's member, so TearDown must clear it before the
        // fixture goes away.
        SetDravikData(&Settings);
        CreateProductsList(Data, TProductStation());
        // Called for its wait: from here on the products are loaded.
        ProductsList();
        // Every box is recorded and answered at once, with OK where that button is offered and
        // Cancel otherwise. Tests read Boxes to prove that a message did or did not appear.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int buttons) {
            Boxes << text;
            return buttons & MessageBoxes::OkButton ? MessageBoxes::OkButton : MessageBoxes::CancelButton;
        });
    }
    void TearDown() override
    {
        // The page goes first, while the product list, the profile manager and the settings are
        // still there. The hook holds a pointer to this fixture and must be removed before it is
        // destroyed.
        Page.reset();
        DestroyProductsList();
        FreeProfileManager();
        MessageBoxes::SetHook({});
        SetDravikData(nullptr);
        QLocale::setDefault(QLocale::system());
    }
    static QVariantList Supply(int id, int plu, int vendor, const char *descript, const char *article, int package,
                               const char *price, const char *discount)
    {
        // Positions not set below stay invalid variants, among them the net price and the open
        // book fields.
        QVariantList row(36);
        row[SC_ID] = id;
        row[SC_PLU] = plu;
        row[SC_VENDOR] = vendor;
        row[SC_DESCRIPT] = descript;
        row[SC_ARTICUL] = article;
        row[SC_PACKAGE] = package;
        row[SC_PRICE] = Cash(price);
        row[SC_DISCOUNT] = Cash(discount);
        return row;
    }
    QString WriteFile(const char *name, const QByteArray &content) const
    {
        // Opening for writing empties an existing file of that name. The file is closed when this
        // object goes out of scope, so the caller can read the returned path straight away.
        QFile file(Dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return file.fileName();
    }
    // rtPurchasePrice.DBF as "date condition price discount net", in file order.
    QStringList Stored() const
    {
        QStringList rows;
        // Uses a table object of its own, so the tests see what was really posted and not what the
        // page holds in memory.
        TTable table;
        table.SetDatabaseName(Data);
        table.SetTableName("rtPurchasePrice.DBF");
        table.Open();
        for (table.First(); !table.Eof(); table.Next()) {
            const TScheduledPrice row = ReadScheduledPrice(table);
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(row.FromDate.toString(Qt::ISODate))
                        .arg(row.Condition)
                        .arg(row.Price.ToString(2), row.Discount.ToString(2), row.NettoPrice.ToString(2));
        }
        return rows;
    }
    TNewPurchaseForm &OpenPage()
    {
        // Replaces a page opened earlier. Opening may fail without stopping the test here, so the
        // caller checks Failed() itself.
        Page = std::make_unique<TNewPurchaseForm>();
        Page->SetFormName("TNewPurchaseForm");
        Page->AfterConstruction();
        Page->OpenView();
        return *Page;
    }
    QTemporaryDir Dir;
    QString Data, Stock;
    TDravikData Settings;
    QStringList Boxes;
    std::unique_ptr<TNewPurchaseForm> Page;
};

// Good lines store their price from the date for the supplier's first condition of the article;
// every bad line is skipped with its line number, and noise never stops the import.
TEST_F(PurchasePricesTest, ImportLogsBadLinesAndStoresTheGoodOnes)
{
    TPurchaseLookups lookups;
    lookups.Load(Data, Stock);
    const QString file = WriteFile("prices.csv", "C-1;12.40\r\n"
                                                 "\r\n"
                                                 "X-5;1.00\r\n"
                                                 "K-9,8,25\r\n"
                                                 "K-9\r\n"
                                                 "K-9\t8.20\n"
                                                 "c-1 1.00\r\n" +
                                                     QByteArray(300, 'Z') + " 2.00\r\n");
    TTable prices;
    prices.SetDatabaseName(Data);
    prices.SetTableName("rtPurchasePrice.DBF");
    prices.Open();
    const TSupplierImportResult result = ImportSupplierPrices(file, 1, July1, lookups.Conditions, prices);
    prices.Close();
    EXPECT_TRUE(result.ReadError.isEmpty());
    EXPECT_EQ(result.Imported, 2);
    EXPECT_EQ(result.Log, (QStringList{"LINE 3:BAD ARTICLE VALUE : X-5", "LINE 4:BAD PRICE VALUE : 8,25",
                                       "LINE 5:Bad format of line", "LINE 7:BAD ARTICLE VALUE : c-1",
                                       "LINE 8:BAD ARTICLE VALUE : " + QString(40, 'Z') + "..."}));
    EXPECT_EQ(Stored(), (QStringList{"2026-07-01 10 12.40 0.00 0.00", "2026-07-01 11 8.20 0.00 0.00"}));

    // The other supplier's "C-1" is its own condition.
    prices.Open();
    EXPECT_EQ(ImportSupplierPrices(file, 2, July1, lookups.Conditions, prices).Imported, 1);
    prices.Close();
    EXPECT_EQ(Stored().last(), "2026-07-01 13 12.40 0.00 0.00");
}

TEST_F(PurchasePricesTest, UnreadableAndBinaryFilesImportNothing)
{
    TPurchaseLookups lookups;
    lookups.Load(Data, Stock);
    TTable prices;
    prices.SetDatabaseName(Data);
    prices.SetTableName("rtPurchasePrice.DBF");
    prices.Open();
    const QString missing = Dir.filePath("missing.csv");
    // A file that cannot be read is told through ReadError and leaves the log empty. A file that
    // can be read but makes no sense is the opposite case: no ReadError, only log lines.
    const TSupplierImportResult unread = ImportSupplierPrices(missing, 1, July1, lookups.Conditions, prices);
    EXPECT_EQ(unread.ReadError, "Can not read file " + missing);
    EXPECT_TRUE(unread.Log.isEmpty());

    QByteArray noise;
    // As 7919 is odd, every 256 steps produce each byte value once, zero and line ends included.
    // The bytes are the same in every run, so a failure can be repeated.
    for (int i = 0; i < 20000; ++i)
        noise.append(char((i * 7919 + 13) % 256));
    const TSupplierImportResult binary = ImportSupplierPrices(WriteFile("noise.bin", noise), 1, July1, lookups.Conditions, prices);
    EXPECT_TRUE(binary.ReadError.isEmpty());
    EXPECT_EQ(binary.Imported, 0);
    EXPECT_FALSE(binary.Log.isEmpty());
    prices.Close();
    EXPECT_TRUE(Stored().isEmpty());
}

// The page shows each row with its condition's, product's, package's and supplier's values; a
// row whose condition is gone keeps empty derived columns.
TEST_F(PurchasePricesTest, PageShowsRowsWithTheirConditions)
{
    {
        // The inner block ends this table object before the page opens the same table.
        TTable table;
        table.SetDatabaseName(Data);
        table.SetTableName("rtPurchasePrice.DBF");
        table.Open();
        // Condition 10 exists in the supply table and 99 does not, which gives one complete row
        // and one without its links.
        for (const auto &[condition, price] : {std::pair{10, "12.40"}, std::pair{99, "3.00"}}) {
            TScheduledPrice row;
            row.FromDate = July1;
            row.Condition = condition;
            row.Price = Money::Parse(QString::fromLatin1(price));
            table.Append();
            WriteScheduledPrice(table, row);
            table.Post();
        }
    }
    TNewPurchaseForm &page = OpenPage();
    ASSERT_FALSE(page.Failed());
    ASSERT_EQ(page.Rows().size(), 2u);
    EXPECT_FALSE(page.OpenBookHidden());
    // The values come along a chain: the stored row names condition 10, which names product 1001,
    // package 7 and supplier 1, and the product names department 2. OldPrice is the condition's
    // current 12.00, not the scheduled 12.40.
    const TNewPurchaseForm::TRow &known = page.Rows()[0];
    EXPECT_EQ(known.PLU, 1001);
    EXPECT_EQ(known.ProductName, "Cola");
    EXPECT_EQ(known.Article, "COLA33");
    EXPECT_EQ(known.SupArticle, "C-1");
    EXPECT_EQ(known.SupDescript, "Cola 24x33cl");
    EXPECT_EQ(known.SupplierName, "Brewers");
    EXPECT_EQ(known.PackageName, "TRAY 24");
    EXPECT_EQ(known.Department, "Shop floor");
    EXPECT_EQ(known.OldPrice, Money::Parse(u"12"));
    const TNewPurchaseForm::TRow &gone = page.Rows()[1];
    EXPECT_FALSE(gone.Known);
    EXPECT_TRUE(gone.ProductName.isEmpty() && gone.SupplierName.isEmpty() && gone.PackageName.isEmpty());
    EXPECT_EQ(page.Model().columnCount(), 16);
    // Erasing is possible because there are rows; on the empty page of the next test the same
    // command is off.
    EXPECT_TRUE(page.CommandEnable(CMD_ERASE));
    EXPECT_FALSE(page.CommandEnable(CMD_CHANGE));
    EXPECT_FALSE(page.CommandEnable(CMD_SEEK));
}

// Add through the selection dialog, edit in the grid, delete, print and export.
TEST_F(PurchasePricesTest, PageAddsEditsDeletesPrintsAndExports)
{
    TNewPurchaseForm &page = OpenPage();
    ASSERT_FALSE(page.Failed());
    EXPECT_FALSE(page.CommandEnable(CMD_ERASE));
    // Stands in for showing the dialog. Returning true counts as accepted, and Add then stores
    // what was selected.
    page.RunSelection = [](TNewPurchaseDlg &dialog) {
        dialog.SetSupplier(1);
        EXPECT_EQ(dialog.Rows().size(), 3u);   // conditions 10, 11 and 12
        // Today is not accepted as a start: the dialog moves it to tomorrow, the earliest day
        // shown to be possible here.
        dialog.SetStartDate(QDate::currentDate());
        EXPECT_EQ(dialog.StartDate(), QDate::currentDate().addDays(1));
        // Nothing has been edited yet, so there is no selection to take.
        TNewPriceSelection none;
        EXPECT_FALSE(dialog.TakeSelection(none));
        // A discount without a new price takes the current price.
        EXPECT_TRUE(dialog.EditRow(1, TNewPurchaseDlg::nvDiscount, Money::FromInt(20)));
        // Row 1 is condition 11 with a current price of 8.00, and 20 % off that leaves 6.40.
        EXPECT_EQ(dialog.Rows()[1].NewPrice, Money::FromInt(8));
        EXPECT_EQ(dialog.Rows()[1].NewNettoPrice, Money::Parse(u"6.4"));
        // The editor's values for the first row: price 13 with its 10 % discount.
        TPriceExchange values;
        // Only the price is filled in, so the row keeps the discount of its condition: 13 less 10
        // % is 11.70.
        values.Price = Money::FromInt(13);
        dialog.ApplyToRows({0}, values);
        EXPECT_EQ(dialog.Rows()[0].NewNettoPrice, Money::Parse(u"11.7"));
        return true;
    };
    page.Add();
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    // Condition 12 was listed but not changed, so no row is stored for it.
    EXPECT_EQ(Stored(), (QStringList{tomorrow + " 10 13.00 10.00 11.70", tomorrow + " 11 8.00 20.00 6.40"}));
    ASSERT_EQ(page.Rows().size(), 2u);

    // Edits in the grid: the net price follows the price and the discount; a net price at 100 %.
    const int record = page.Rows()[0].Stored.Condition == 10 ? 0 : 1;
    // Traced for condition 10: price 20 at 10 % gives net 18, and discount 25 makes that 15. Net
    // 12 works backwards to price 12 / 0.75 = 16. The price 1000001 is refused and changes
    // nothing. Discount 100 brings the net to 0, after which a net of 5 is refused because no
    // price could lead to it.
    EXPECT_TRUE(page.EditRow(record, TNewPurchaseForm::edPrice, "20"));
    EXPECT_TRUE(page.EditRow(record, TNewPurchaseForm::edDiscount, "25"));
    EXPECT_TRUE(page.EditRow(record, TNewPurchaseForm::edNettoPrice, "12"));
    EXPECT_TRUE(page.EditRow(record, TNewPurchaseForm::edFromDate, July1));
    EXPECT_FALSE(page.EditRow(record, TNewPurchaseForm::edPrice, "1000001"));
    EXPECT_TRUE(page.EditRow(record, TNewPurchaseForm::edDiscount, "100"));
    EXPECT_FALSE(page.EditRow(record, TNewPurchaseForm::edNettoPrice, "5"));
    // Read from the table right after the edits, so each accepted one has already been stored.
    EXPECT_EQ(Stored().first(), "2026-07-01 10 16.00 100.00 0.00");

    TReport report;
    page.BuildReport(report);
    // The pages are laid out here, so this has to come before PageCount.
    report.Prepare();
    EXPECT_GE(report.PageCount(), 1);
    const QString exported = page.ExportTo(Dir.filePath("export"));
    EXPECT_TRUE(exported.endsWith(".xlsx"));
    EXPECT_GT(QFileInfo(exported).size(), 0);

    // Delete works on the grid's current row, so one must be selected first.
    page.Grid()->setCurrentIndex(page.Model().index(0, 0));
    page.Delete();
    EXPECT_EQ(page.Rows().size(), 1u);
    EXPECT_EQ(Stored().size(), 1);
    // No step above showed a box, not even the two refused edits.
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

// The page's import: the log headed by the file's name; an unreadable file is one box.
TEST_F(PurchasePricesTest, PageImportShowsTheLog)
{
    TNewPurchaseForm &page = OpenPage();
    QStringList shown;
    page.ShowLog = [&shown](const QStringList &log) { shown = log; };
    const QString file = WriteFile("prices.csv", "C-1;12.40\r\nQ-0;1\r\n");
    // Fills the three values as the dialog would and returns true for accepted.
    page.RunImportDialog = [&file](int &supplier, QString &name, QDate &date) {
        supplier = 1;
        name = file;
        date = July1;
        return true;
    };
    page.Import();
    // The log starts with the file's name and an empty line, followed by the messages. The good
    // line is already among the page's rows without reopening it.
    EXPECT_EQ(shown, (QStringList{"Import " + file, "", "LINE 2:BAD ARTICLE VALUE : Q-0"}));
    EXPECT_EQ(page.Rows().size(), 1u);
    // Goes past the dialog straight to the import. The rows stay as they were.
    page.ImportFile(1, Dir.filePath("none.csv"), July1);
    EXPECT_EQ(Boxes, QStringList{"Can not read file " + Dir.filePath("none.csv")});
    EXPECT_EQ(page.Rows().size(), 1u);
}

TEST_F(PurchasePricesTest, MissingTableFailsThePage)
{
    // SetUp has written this table, so it is removed before the page opens. One missing table is
    // enough to fail the whole page: the user sees a single box and the commands checked below are
    // off.
    QFile::remove(QDir(Data).filePath("Departs.DBF"));
    TNewPurchaseForm &page = OpenPage();
    EXPECT_TRUE(page.Failed());
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_FALSE(page.CommandEnable(CMD_ADD));
    EXPECT_FALSE(page.CommandEnable(CMD_PRINT));
}

TEST_F(PurchasePricesTest, EditorAndImportDialogRefuseIncompleteInput)
{
    TNewPurchaseEditor editor(true);
    editor.TryAccept();
    // A QDialog starts with the result Rejected, so this shows that TryAccept did not accept the
    // empty editor.
    EXPECT_EQ(editor.result(), QDialog::Rejected);
    // Field 1 is the discount. The price was left empty and comes back below zero, which keeps it
    // apart from a real price of 0.
    editor.Edit(1)->setText("12.5");
    TPriceExchange values;
    editor.TakeValues(values);
    EXPECT_EQ(values.Discount, Money::Parse(u"12.5"));
    EXPECT_LT(values.Price, Money());

    TPurchaseLookups lookups;
    lookups.Load(Data, Stock);
    TSupplierImportDlg dialog(lookups);
    // The file exists at first and only the supplier is missing; afterwards the supplier is chosen
    // and the file is missing. Each refusal therefore has exactly one cause.
    dialog.FileEdit()->setText(WriteFile("p.csv", "C-1;1\r\n"));
    dialog.TryAccept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);   // no supplier
    dialog.SupplierBox()->setCurrentIndex(0);
    dialog.FileEdit()->setText(Dir.filePath("nothing.csv"));
    dialog.TryAccept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);   // no file
}

} // namespace
