/*
 * Follows planned prices from the table up to the page: TPricesData loads, adds, moves and deletes
 * rows of Newprices.dbf, the CSV importer feeds it, and TPricePlannerView works on top of both.
 * The fixture builds product, barcode and planned price tables in a new folder and registers
 * process-wide settings, product list and message box hook, which have to be undone after each
 * test. Tests put rows in the file with Plan(), act through Open() or OpenPage(), and compare the
 * rows read back by Stored() with the objects or the grid. An import has a fixed order: the file
 * format is set, files are added, CheckImport marks the lines, and DoImportCSVFileList writes
 * them.
 */
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "platform/report/Report.h"
#include "products/CSVFileImporter.h"
#include "products/PricePlannerView.h"
#include "products/PricesData.h"
#include "products/ProductSelections.h"
#include "products/tests/ProductTables.h"
#include "platform/db/Session.h"
#include "testing/ProgramDateForm.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Fixed days, so that expected rows can be written out in full. The test on days before today
// counts from the current date instead.
const QDate June1(2026, 6, 1), June5(2026, 6, 5), June10(2026, 6, 10), June12(2026, 6, 12);

// A row exactly as it is to stand in the file: the ID is given here and not assigned, and the
// price is the stored amount, without the sign a negative-price product shows.
struct TPlannedRow {
    int ID, PLU;
    QDate Date;
    const char *Price1;
    int Comission1 = 0, Bonus1 = 0;
};

// Products 1001 Milk (1.25, commission 2, bonus 5), 1002 Butter (2.95), 1003 Deposit (a
// negative-price product of 0.10), barcodes of Milk and of the price barcodes of Butter.
class PricePlannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // The default locale belongs to the whole process; TearDown puts back the one saved in
        // Regional.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));   // "." the decimal separator
        Data = Dir.filePath("DATA");
        ASSERT_TRUE(QDir().mkpath(Data));
        TTable products;
        CreateTypedProductTable(products, Data);
        products.Open();
        AppendTypedProduct(products, 1001, "Milk", "1.25", 2, [](TTable &t) {
            t.Fields(PR_P1).SetAsInteger(2);
            t.Fields(PR_AUTO_P1).SetAsInteger(5);
        });
        AppendTypedProduct(products, 1002, "Butter", "2.95", 2);
        // The price is stored as a positive amount and the field PR_POS_NEG alone marks the
        // product as negative.
        AppendTypedProduct(products, 1003, "Deposit", "0.10", 2, [](TTable &t) { t.Fields(PR_POS_NEG).SetAsBoolean(true); });
        products.Close();
        // Butter's code has seven characters and starts with 21, so a longer scanned code can be
        // cut down to it. Milk has two codes, which makes the choice of a first one matter.
        MakeTable(Data, "rtBarcode.DBF", {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString, 20}},
                  {{1001, 0, "5400000001001"}, {1002, 0, "2100042"}, {1001, 0, "5400000009999"}});
        CreateNewPricesTable(Data);
        Settings.DataPath = Settings.RetailPath = Data;
        Settings.IniPath = Dir.path() + '/';
        Settings.FormsPath = Dir.path() + '/';
        // Commission numbers count from 1: number 1 is 5 percent, 2 is zero and 3 is 7 percent.
        // The zero in the middle is what the page test needs for its empty cell and its short list
        // of choices.
        Settings.CommisPerc = {Money::FromInt(5), Money(), Money::FromInt(7), Money(), Money()};
        // Registered before the product list and the pages are created, and by address, so the
        // member has to stay in place until TearDown clears the pointer.
        SetDravikData(&Settings);
        CreateProductsList(Data, TProductStation());
        ProductsList();
        // Answers each box at once, so no test waits for a user, and keeps its text. Unless a test
        // sets Answer, the reply is OK where the box offers it and Yes otherwise.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int buttons) {
            Boxes << text;
            return Answer ? Answer : (buttons & MessageBoxes::OkButton ? MessageBoxes::OkButton : MessageBoxes::YesButton);
        });
    }
    void TearDown() override
    {
        // The page and the data go before the product list and the settings that were set up ahead
        // of them.
        Page.reset();
        Prices.reset();
        DestroyProductsList();
        DestroyProductSelections();
        FreeProfileManager();
        // The hook captures this fixture, so it may not outlive it.
        MessageBoxes::SetHook({});
        SetDravikData(nullptr);
        QLocale::setDefault(Regional);
    }
    // Writes through a table object of its own. Called while a TPricesData is open, it therefore
    // plays another program that adds rows behind its back.
    void Plan(std::initializer_list<TPlannedRow> rows)
    {
        TTable table;
        table.SetDatabaseName(Data);
        table.SetTableName("Newprices.dbf");
        table.Open();
        for (const TPlannedRow &row : rows) {
            table.Append();
            table.FieldByName("ID").SetAsInteger(row.ID);
            table.FieldByName("PLU").SetAsInteger(row.PLU);
            table.FieldByName("DATE").SetAsDate(row.Date);
            table.FieldByName("N1").SetAsCurrencyRaw(Money::Parse(QString::fromLatin1(row.Price1)).Raw());
            // A table of the older layout lacks these columns; the commission and bonus of the row
            // are then dropped without an error.
            if (TField *p = table.FindField("P_1"))
                p->SetAsInteger(row.Comission1);
            if (TField *b = table.FindField("N_AUTO_P1"))
                b->SetAsInteger(row.Bonus1);
            table.Post();
        }
    }
    // Rows of Newprices.dbf as "ID PLU yyyy-MM-dd N1 P_1 N_AUTO_P1", in file order.
    QStringList Stored() const
    {
        QStringList rows;
        TTable table;
        table.SetDatabaseName(Data);
        table.SetTableName("Newprices.dbf");
        table.Open();
        for (table.First(); !table.Eof(); table.Next()) {
            // A missing column is written as -1, so that it can be told from a stored 0.
            TField *p = table.FindField("P_1");
            TField *b = table.FindField("N_AUTO_P1");
            rows << QStringLiteral("%1 %2 %3 %4 %5 %6")
                        .arg(table.FieldByName("ID").AsInteger())
                        .arg(table.FieldByName("PLU").AsInteger())
                        .arg(table.FieldByName("DATE").AsDate().toString(Qt::ISODate))
                        .arg(Money::FromRaw(table.FieldByName("N1").AsCurrencyRaw()).ToString(2))
                        .arg(p ? p->AsInteger() : -1)
                        .arg(b ? b->AsInteger() : -1);
        }
        return rows;
    }
    TPricesData &Open()
    {
        Prices = std::make_unique<TPricesData>(Data, Data);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_FALSE(Prices->Haserrors());
        return *Prices;
    }
    QString WriteFile(const char *name, const QByteArray &content) const
    {
        const QString path = Dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        // Opened without text mode, so line ends and odd bytes reach the importer exactly as the
        // test wrote them. The file is closed on return, before anyone reads it.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    TPricePlannerView &OpenPage()
    {
        Page = std::make_unique<TPricePlannerView>();
        // The name is set before AfterConstruction, so that it is in place when the rest of the
        // set-up runs.
        Page->SetFormName(QStringLiteral("TPricePlannerView"));
        Page->AfterConstruction();
        return *Page;
    }
    // The grid's rows as "day PLU new-price-1" (the day as its raw value).
    QStringList Rows() const
    {
        QStringList rows;
        TqComputedRows *model = Page->Model();
        // The new price of level 1 stands one column after colLevels. The page test edits this
        // same column.
        const int newPrice1 = PricePlanner::colLevels + 1;
        for (int row = 0; row < model->rowCount(); ++row)
            rows << QStringLiteral("%1 %2 %3")
                        .arg(model->index(row, PricePlanner::colDate).data(Qt::EditRole).toDate().toString(QStringLiteral("dd/MM/yyyy")),
                             model->index(row, PricePlanner::colPLU).data().toString(),
                             model->index(row, newPrice1).data().toString());
        return rows;
    }

    // Initialised when the fixture is constructed, so it takes the default locale before SetUp
    // replaces it.
    const QLocale Regional;
    // Declared ahead of Prices and Page and so destroyed after them: the folder is removed last.
    QTemporaryDir Dir;
    QString Data;
    TDravikData Settings;
    QStringList Boxes;
    // 0 leaves the choice to the hook's default; a button value is returned for every box until it
    // is set back.
    int Answer = 0;
    std::unique_ptr<TPricesData> Prices;
    std::unique_ptr<TPricePlannerView> Page;
};

TEST_F(PricePlannerTest, BarcodeLookupTriesPriceBarcodePrefixOnlyForLongCodesOf21)
{
    TPricesData &data = Open();
    // The 13 characters of 2100042123458 are not in the table, but their first seven, 2100042, are
    // Butter's code; eight characters are cut in the same way. 210004 is too short to match, a
    // code starting with 22 is not cut, and the beginning of Milk's code is no match.
    const std::pair<const char *, int> cases[] = {
        {"5400000001001", 1001}, {"2100042", 1002},  {"2100042123458", 1002}, {"21000421", 1002},
        {"210004", 0},           {"2200042123458", 0}, {"5400000001", 0},     {"", 0},
    };
    for (const auto &[code, plu] : cases)
        EXPECT_EQ(data.GetPLUByBarcode(QString::fromLatin1(code)), plu) << code;
    // Of Milk's two codes this one is both the first in the table and the lowest.
    EXPECT_EQ(data.GetFirstBarcode(1001), "5400000001001");
}

TEST_F(PricePlannerTest, NegativePriceProductShowsNegatedAndStoresMagnitude)
{
    Plan({{4, 1003, June5, "0.15"}});
    TPricesData &data = Open();
    data.LoadNewPricesForDate(nullptr, June5);
    bool negative = false;
    TProductPrice *product = data.GetProductInfo(1003, negative);
    ASSERT_TRUE(product && negative);
    // The current price gets the sign on loading as well: 0.10 in the product table becomes -0.10.
    EXPECT_EQ(product->Defaults()->N[0], Money::Parse(u"-0.10"));
    TPrices *planned = product->PricesByDate(June5);
    ASSERT_TRUE(planned);
    EXPECT_EQ(planned->N[0], Money::Parse(u"-0.15"));
    // The sign is put on when loading and taken off when saving, so 0.15 goes to -0.15 and back to
    // 0.15. The file keeps amounts without a sign.
    EXPECT_TRUE(planned->SaveMe(1003, data.TableNewPrices()));
    EXPECT_EQ(Stored(), QStringList{"4 1003 2026-06-05 0.15 0 0"});
}

TEST_F(PricePlannerTest, NewIdsFollowTheHighestStoredIdAndDaysDropTheTime)
{
    TPricesData &data = Open();
    // The new entry starts from the product's current values, here 1.25, commission 2 and bonus 5,
    // as the stored row shows further down.
    TPrices *first = AddPlannedPrice(data, 1001, June12, true);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->SaveMe(1001, data.TableNewPrices()));
    EXPECT_EQ(first->ID, 1);
    // Another program appended a row with a higher ID meanwhile; the last row has a lower one.
    Plan({{9, 1002, June1, "3.00"}, {3, 1002, June5, "3.10"}});
    TPrices *next = AddPlannedPrice(data, 1002, June10, true);
    // The highest ID in the file is 9, which gives 10. Counting on from the entry's own
    // predecessor would give 2, and from the last row 4, an ID that says nothing about the 9
    // before it.
    ASSERT_TRUE(next->SaveMe(1002, data.TableNewPrices()));
    EXPECT_EQ(next->ID, 10);
    EXPECT_EQ(Stored(), (QStringList{"1 1001 2026-06-12 1.25 2 5", "9 1002 2026-06-01 3.00 0 0", "3 1002 2026-06-05 3.10 0 0",
                                     "10 1002 2026-06-10 2.95 0 0"}));
}

TEST_F(PricePlannerTest, DeletingTheLastPlannedPriceDropsTheProduct)
{
    Plan({{1, 1001, June5, "1.30"}});
    TPricesData &data = Open();
    data.LoadNewPricesForDate(nullptr, June5);
    TProductPrice *product = data.ProductPriceList().GetProduct(1001);
    ASSERT_TRUE(product);
    // This was the only planned price, so the product leaves the list with it; the product pointer
    // is not used from here on.
    EXPECT_TRUE(data.DeletePlannedPrice(product->PricesByDate(June5)));
    EXPECT_EQ(data.ProductPriceList().GetProduct(1001), nullptr);
    EXPECT_TRUE(Stored().isEmpty());
    // Brings the entry for this one day in line with the stored rows; with none left, the day
    // goes.
    data.UpdatePriceDate(June5);
    EXPECT_FALSE(data.DatesList().contains(June5));
    bool negative = true;
    // Asking for the product brings it back into the list with its values from the product table,
    // so it can be planned again after its last planned price was deleted.
    ASSERT_TRUE(data.GetProductInfo(1001, negative));
    EXPECT_EQ(data.ProductPriceList().GetProduct(1001)->Defaults()->Comission[0], 2);
}

// Moving planned prices to another day is one change with the deletes of what they replace: a
// row another program holds leaves every row and entry as it was.
TEST_F(PricePlannerTest, AMoveIsWrittenWholeOrNotAtAll)
{
    Plan({{1, 1001, June5, "1.30"}, {2, 1002, June5, "3.10"}, {3, 1002, June10, "3.20"}});
    TPricesData &data = Open();
    // Both end days are included. The 10th has to be loaded too, because Butter's entry there is
    // the one the move replaces.
    data.LoadNewPricesForDateRange(June5, June10);
    TPrices *milk = data.ProductPriceList().GetProduct(1001)->PricesByDate(June5);
    TPrices *bread = data.ProductPriceList().GetProduct(1002)->PricesByDate(June5);
    ASSERT_TRUE(milk && bread);
    const QStringList before = Stored();
    const int wait = TSession::Default().LockWaitMs();
    TSession::Default().SetLockWaitMs(50);
    {
        TestSupport::TTillRecordLock till(QDir(Data).filePath("Newprices.dbf"), 3);   // the row bread's move replaces
        ASSERT_TRUE(till.Held);
        // Milk comes first and its own row is free, so its move has to be undone or held off when
        // Butter's cannot be completed.
        EXPECT_FALSE(data.MovePlannedPrices({milk, bread}, June10));
    }
    TSession::Default().SetLockWaitMs(wait);
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Stored(), before);
    // The objects must not run ahead of the file: after a refusal they still carry the old day.
    EXPECT_EQ(milk->Date, June5);
    EXPECT_EQ(bread->Date, June5);
    // The count is 3 while Butter has prices on two days, and 2 once the move has replaced one of
    // them.
    EXPECT_EQ(data.ProductPriceList().GetProduct(1002)->GetCount(), 3);

    // The moved rows keep their own IDs 1 and 2; row 3, which held Butter's price for the 10th, is
    // deleted.
    EXPECT_TRUE(data.MovePlannedPrices({milk, bread}, June10));
    EXPECT_EQ(Stored(), (QStringList{"1 1001 2026-06-10 1.30 0 0", "2 1002 2026-06-10 3.10 0 0"}));
    EXPECT_EQ(data.ProductPriceList().GetProduct(1002)->GetCount(), 2);
    // The two pointers are still good after the move: the moved entries survive and the replaced
    // one goes.
    EXPECT_TRUE(data.DeletePlannedPrices({milk, bread}));
    EXPECT_TRUE(Stored().isEmpty());
}

TEST_F(PricePlannerTest, OlderTableWithoutCommissionAndBonusReadsAndWritesZeroes)
{
    // The index file is removed together with its table, so that the new table does not meet an
    // index made for other columns.
    QFile::remove(QDir(Data).filePath("Newprices.dbf"));
    QFile::remove(QDir(Data).filePath("Newprices.mdx"));
    CreateNewPricesTable(Data, false);
    Plan({{1, 1001, June5, "1.40"}});
    TPricesData &data = Open();
    data.LoadNewPricesForDate(nullptr, June5);
    TPrices *planned = data.ProductPriceList().GetProduct(1001)->PricesByDate(June5);
    ASSERT_TRUE(planned);
    EXPECT_EQ(planned->Comission[0], 0);
    EXPECT_EQ(planned->Bonus[0], 0);
    // There is no column to hold this 3. Saving still succeeds and the value is left out, so a
    // caller gets no sign of it.
    planned->Comission[0] = 3;
    EXPECT_TRUE(planned->SaveMe(1001, data.TableNewPrices()));
    EXPECT_EQ(Stored(), QStringList{"1 1001 2026-06-05 1.40 -1 -1"});
}

TEST_F(PricePlannerTest, LineSplittingAndChecksGiveTheirErrorsWithLineNumbers)
{
    TPricesData &data = Open();
    struct Case { const char *format, *line; const char *description; bool selected; };
    // A PLU of 0 or an empty one sends the lookup to the barcode, where a price barcode works too.
    // The number of fields must match exactly, and a separator at the end counts as opening one
    // more. Field names match in any case. Numbers are taken without quotes, thousands separators
    // or a decimal comma. With Field1 and Field2 neither a PLU nor a barcode is named, which ends
    // as an invalid barcode.
    const Case cases[] = {
        {"PLU;Price1", "1001;1.50", "", true},
        {"PLU;Price1", "1001;1.50;7", "Invalid format. Line no: 3.", false},
        {"PLU;Price1", "1001", "Invalid format. Line no: 3.", false},
        {"PLU;Price1", "1001;1.50;", "Invalid format. Line no: 3.", false},
        {"PLU;Price1", "1009;1.50", "Invalid PLU. PLU: 1009. Line no: 3.", false},
        {"PLU;Barcode;Price1", "0;;1.50", "Invalid Barcode. Line no: 3.", false},
        {"PLU;Barcode;Price1", "0;5400000000000;1.50", "Invalid Barcode. Line no: 3.", false},
        {"PLU;Barcode;Price1", ";2100042123458;1.50", "", true},
        {"PLU;Price1", "1001;1,234.50", "Invalid float value. Field: \"Price1\". Line no: 3.", false},
        {"PLU;Price1", "1001;1,50", "Invalid float value. Field: \"Price1\". Line no: 3.", false},
        {"PLU;Price1", "1001;\"1.50\"", "Invalid float value. Field: \"Price1\". Line no: 3.", false},
        {"PLU;Price1", "\"1001\";1.50", "Invalid integer value. Field: \"PLU\". Line no: 3.", false},
        {"plu;price1;Bonus1", "1001;1.50;x", "Invalid integer value. Field: \"Bonus1\". Line no: 3.", false},
        {"Field1;Field2", "1001;1.50", "Invalid Barcode. Line no: 3.", false},
    };
    for (const Case &c : cases) {
        TCSVFileList files;
        files.FileFormats.SetFileFormat(QString::fromLatin1(c.format));
        const QString path = WriteFile("case.csv", QByteArray("\r\n  \r\n") + c.line + "\r\n");
        TCSVFileImporter *file = files.AddCSVFile(path);
        CheckImport(files, data);
        ASSERT_EQ(file->GetRecordCount(), 1) << c.line;
        EXPECT_EQ(file->GetRecord(0)->GetErrorDescription(), QString::fromLatin1(c.description)) << c.line;
        EXPECT_EQ(file->GetRecord(0)->Selected(), c.selected) << c.line;
        // A line with an error cannot be selected by hand, which keeps it out of the import; a
        // good line stays selected.
        file->GetRecord(0)->SetSelected(true);
        EXPECT_EQ(file->GetRecord(0)->Selected(), c.selected) << c.line;
    }
}

TEST_F(PricePlannerTest, ImportedFileWritesPlannedPricesForTheDay)
{
    // Commission and bonus are 1 here and 2 and 5 in the product table, which shows where the
    // import takes a value that a line leaves empty.
    Plan({{7, 1001, June5, "1.30", 1, 1}});
    TPricesData &data = Open();
    TCSVFileList files;
    // The separator comes before the format, which is itself written with it.
    files.FileFormats.SetFieldSeparator("|");
    files.FileFormats.SetFileFormat("PLU|Barcode|Price1|Comission1|Bonus1");
    // The second line has no PLU and finds Butter by cutting its price barcode; the price comes
    // from the Price1 field, not from the barcode.
    files.AddCSVFile(WriteFile("a.csv", "1001||1.45||\n|2100042999990|3.10|3|12\n1003||0.20||\n"));
    files.AddCSVFile(WriteFile("b.csv", "1001||1.55|4|\n"));
    files.AddCSVFile(WriteFile("skipped.csv", "1002||9.99||\n"));
    // Leaving out a file leaves out all its lines, so Butter does not get 9.99.
    files.Items(2)->Selected = false;
    data.LoadNewPricesForDate(nullptr, June5);
    CheckImport(files, data);
    // Counts lines and not rows: three from the first file and one from the second, though Milk's
    // two lines end in one row. That row keeps ID 7, and its empty bonus becomes 5 from the
    // product table, not the 1 planned before.
    EXPECT_EQ(DoImportCSVFileList(files, data, June5), 4);
    // The last line of a product wins, each line starting from the product's current values.
    EXPECT_EQ(Stored(), (QStringList{"7 1001 2026-06-05 1.55 4 5", "8 1002 2026-06-05 3.10 3 12", "9 1003 2026-06-05 0.20 0 0"}));
    // The file gives the amount without a sign, like the table; the object in memory carries it as
    // negative.
    EXPECT_EQ(data.ProductPriceList().GetProduct(1003)->PricesByDate(June5)->N[0], Money::Parse(u"-0.20"));
}

// An import appends under one lock and notes its IDs itself; rows another program added before
// it began still count.
TEST_F(PricePlannerTest, ImportTakesIdsAfterRowsAnotherProgramAddedBeforeIt)
{
    TPricesData &data = Open();
    TPrices *first = AddPlannedPrice(data, 1001, June12, true);
    ASSERT_TRUE(first->SaveMe(1001, data.TableNewPrices()));
    // Added after this TPricesData saved its ID 1, so an import counting on from its own last ID
    // would take 2.
    Plan({{20, 1002, June1, "3.00"}});
    TCSVFileList files;
    files.FileFormats.SetFieldSeparator("|");
    files.FileFormats.SetFileFormat("PLU|Barcode|Price1|Comission1|Bonus1");
    files.AddCSVFile(WriteFile("c.csv", "1003||0.20||\n1002||3.20||\n"));
    CheckImport(files, data);
    EXPECT_EQ(DoImportCSVFileList(files, data, June5), 2);
    // IDs follow the order of the lines: the Deposit product stands first in the file and gets 21,
    // Butter gets 22.
    EXPECT_EQ(Stored(), (QStringList{"1 1001 2026-06-12 1.25 2 5", "20 1002 2026-06-01 3.00 0 0", "21 1003 2026-06-05 0.20 0 0",
                                     "22 1002 2026-06-05 3.20 0 0"}));
}

TEST_F(PricePlannerTest, LineThatFailsToConvertChangesNothing)
{
    Plan({{7, 1001, June5, "1.30"}});
    TPricesData &data = Open();
    data.LoadNewPricesForDate(nullptr, June5);
    TCSVFileList files;
    files.FileFormats.SetFileFormat("PLU;Price1;Bonus1");
    files.AddCSVFile(WriteFile("a.csv", "1002;3.00;1\n1001;1.45;2\n1002;3.50;3\n"));
    CheckImport(files, data);
    // Records and values count from 0, so this is the Bonus1 of the second line. The price of that
    // line stays valid, so the failure comes with a line that could be half applied.
    files.Items(0)->GetRecord(1)->SetValue(2, QStringLiteral("two"));   // past the check
    // The import ends at the failing line: the first line stays written, and the third, with 3.50
    // for Butter, is not reached.
    EXPECT_EQ(DoImportCSVFileList(files, data, June5), 1);
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Stored(), (QStringList{"7 1001 2026-06-05 1.30 0 0", "8 1002 2026-06-05 3.00 0 1"}));
    // The 1.45 of the failed line must not be left in memory either, where a later save would
    // write it.
    EXPECT_EQ(data.ProductPriceList().GetProduct(1001)->PricesByDate(June5)->N[0], Money::Parse(u"1.30"));
}

TEST_F(PricePlannerTest, FilesThatAreNoPriceListGiveErrorsNotCrashes)
{
    TCSVFileList files;
    files.FileFormats.SetFileFormat("PLU;Price1");
    // A missing file gives an importer without records, while a file that exists and cannot be
    // opened throws, as shown below.
    EXPECT_EQ(files.AddCSVFile(Dir.filePath("missing.csv"))->GetRecordCount(), 0);
    EXPECT_EQ(files.AddCSVFile(WriteFile("empty.csv", ""))->ErrorCount(), 0);
    QByteArray noise;
    // The bytes come from a formula, so a failure can be repeated. The product is worked out in 64
    // bits because it reaches about 24.9 thousand million, more than an int holds.
    for (int i = 0; i < 3 * 1024 * 1024; ++i)
        noise += char((qint64(i) * 7919 + i / 13) % 256);
    TCSVFileImporter *file = files.AddCSVFile(WriteFile("noise.csv", noise));
    EXPECT_GT(file->GetRecordCount(), 0);
    // No line of the noise may pass for a price; each record must carry an error.
    EXPECT_EQ(file->ErrorCount(), file->GetRecordCount());
    // One good line, one with a byte the code page has no character for, and one of 70000 digits
    // without a separator. The good line must not suffer from its neighbours. CheckImport is not
    // called, so these errors are found while reading.
    TCSVFileImporter *mixed = files.AddCSVFile(WriteFile("mixed.csv", "1001;1.50\n1001;\x90x\n" + QByteArray(70000, '9') + "\n"));
    ASSERT_EQ(mixed->GetRecordCount(), 3);
    EXPECT_EQ(mixed->GetRecord(0)->ErrorCode(), ceNone);
    EXPECT_EQ(mixed->GetRecord(1)->GetErrorDescription(), "Invalid format. Characters outside the code page. Line no: 2.");
    EXPECT_EQ(mixed->GetRecord(2)->ErrorCode(), ceInvalidFormat);
    // A line that was not split has no fields, and asking for one gives an empty value instead of
    // failing.
    EXPECT_EQ(mixed->GetRecord(2)->GetValue(0), QVariant());
    const QString locked = WriteFile("locked.csv", "1001;1.50\n");
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    if (!QFile(locked).open(QIODevice::ReadOnly)) {   // root reads anything
        EXPECT_THROW(files.AddCSVFile(locked), ECSVImportError);
    }
    // A format made of separators names no field. It is refused when a file is added, not when it
    // is set.
    files.FileFormats.SetFileFormat(";;");
    EXPECT_THROW(files.AddCSVFile(WriteFile("x.csv", "1")), ECSVImportError);
}

TEST_F(PricePlannerTest, SettingsAreReadAndMissingKeysWrittenBack)
{
    TCSVFileFieldList fields;
    // The settings file is not there yet; loading succeeds with the defaults, Field1 and Field2,
    // which make the two fields counted below.
    ASSERT_TRUE(fields.LoadSettings(Dir.filePath("Sales.ini"), "TRNewPrices"));
    EXPECT_EQ(fields.Count(), 2);
    QFile ini(Dir.filePath("Sales.ini"));
    // Read as plain bytes to see how the keys are written: the semicolons stand in the values
    // without quotes.
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains("FieldSeparator=;") && text.contains("FileFormat=Field1;Field2")) << text.constData();
}

TEST_F(PricePlannerTest, PageShowsDaysAddsImportsMovesDeletesAndPrints)
{
    // Fixes the date form while this object lives, since the message about an existing price is
    // compared with its date written out.
    const TestSupport::TProgramDateForm dateForm("dd/mm/yyyy", u'/');
    Plan({{1, 1001, June1, "1.30"}, {2, 1002, June5, "3.00"}, {3, 1001, June10, "1.35"}, {4, 1002, June12, "3.20"}});
    TPricePlannerView &page = OpenPage();
    EXPECT_TRUE(page.Data().DatesList().contains(June5));
    EXPECT_FALSE(page.Data().DatesList().contains(QDate(2026, 6, 6)));
    // The two days are the ends of a range: the 5th is shown although it is not named.
    page.SelectDays({June1, June10});
    EXPECT_EQ(Rows(), (QStringList{"01/06/2026 1001 1.30", "05/06/2026 1002 3.00", "10/06/2026 1001 1.35"}));
    // Milk's current commission 2 has a percentage of 0: an empty cell; only the first choice is offered.
    EXPECT_EQ(page.Model()->index(0, PricePlanner::colLevels + 32).data().toString(), "");
    EXPECT_EQ(PricePlanner::ComissionText(1), "5.00 %");
    EXPECT_EQ(PricePlanner::ComissionText(3), "7.00 %");
    // The third commission has a percentage too, but the zero of the second comes before it, and
    // the list has one entry.
    EXPECT_EQ(PricePlanner::ComissionChoices().size(), 1);

    // A scanned code adds the product for the first selected day with its current values.
    // Milk has one for the 1st already: answering No keeps its values.
    Answer = MessageBoxes::NoButton;
    // The box is answered with No, so the entry planned at 1.30 is not overwritten with the
    // current 1.25.
    page.OnBarcode(QStringLiteral("5400000001001"), 1);
    Answer = 0;
    // Butter has a price on the 5th but none on the 1st, so it is added without a question. It
    // takes the current 2.95, and stands above Milk: the rows of a day are not sorted by PLU.
    page.OnBarcode(QStringLiteral("2100042000000"), 1);
    EXPECT_EQ(Rows(), (QStringList{"01/06/2026 1002 2.95", "01/06/2026 1001 1.30", "05/06/2026 1002 3.00", "10/06/2026 1001 1.35"}));
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.value(0).contains("Milk (PLU = 1001) 01/06/2026 already exists for date.")) << Boxes.value(0).toStdString();

    // Editing a new price in the grid stores it.
    EXPECT_TRUE(page.Model()->setData(page.Model()->index(0, PricePlanner::colLevels + 1), QStringLiteral("2.75")));
    // The row added by the scan has ID 5, following the highest planned ID of 4; the edit reaches
    // the file at once, without a separate save.
    EXPECT_TRUE(Stored().contains("5 1002 2026-06-01 2.75 0 0"));

    // Import for the first selected day, accepted in the dialog.
    const QString csv = WriteFile("prices.csv", "PLU;Price1\n1001;1.60\n");
    // The file begins with a line of field names, which is no product; only the second line gives
    // a price.
    page.CSVFileList().FileFormats.SetFileFormat("PLU;Price1");
    page.ImportCSVFiles({csv});
    EXPECT_EQ(Rows().value(1), "01/06/2026 1001 1.60");

    // Moving Butter of the 1st onto the 5th, where it has a price, with "Overwrite".
    page.NewPriceGrid->selectionModel()->select(page.Model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The day is fixed, so from some date on it lies before today and the page asks about that as
    // well; the hook's default answer lets the move go on.
    page.MoveSelectedToNewDate(June5);
    // The page goes along to the target day, so the grid now shows just that day, with 2.75 in
    // place of the 3.00 it replaced.
    EXPECT_EQ(page.AFrom, June5);
    EXPECT_EQ(Rows(), QStringList{"05/06/2026 1002 2.75"});
    EXPECT_FALSE(Stored().contains("2 1002 2026-06-05 3.00 0 0"));

    // Deleting it after the standard question.
    page.NewPriceGrid->selectAll();
    page.DeleteSelectedItems();
    EXPECT_TRUE(Rows().isEmpty());
    // The last price of the day is gone and the page has updated the list of days itself; the test
    // makes no call for it.
    EXPECT_FALSE(page.Data().DatesList().contains(June5));

    page.SelectDays({June1, June12});
    // Without the Change right the grid edits nothing; without Add a scan adds nothing.
    page.DisableCommands(CommandBit(CMD_CHANGE) | CommandBit(CMD_ADD));
    const QStringList before = Rows();
    // The refusal has to come from the model and not just from the grid, since setData is called
    // here directly.
    EXPECT_FALSE(page.Model()->setData(page.Model()->index(0, PricePlanner::colLevels + 1), QStringLiteral("9.99")));
    page.OnBarcode(QStringLiteral("2100042000000"), 1);
    EXPECT_EQ(Rows(), before);

    TReport report;
    page.BuildReport(report);
    report.Prepare();
    // Checks that the report can be built and prepared from the rows shown; the number of pages is
    // left open.
    EXPECT_GE(report.PageCount(), 1);
}

// Target days are counted from the current date, so the cases hold whenever the test is run.
TEST_F(PricePlannerTest, MovingToADayBeforeTodayAsksFirst)
{
    const QDate today = QDate::currentDate();
    struct Case {
        QDate Target;
        int Answer;
        bool Asked, Moved;
    };
    // Today itself is not asked about; the question begins with yesterday. An Answer of 0 stands
    // where no question is expected, and the box texts would show one that came up all the same.
    const Case cases[] = {
        {today.addDays(-1), MessageBoxes::NoButton, true, false},
        {today.addDays(-30), MessageBoxes::YesButton, true, true},
        {today, 0, false, true},
        {today.addDays(3), 0, false, true},
    };
    for (const Case &c : cases) {
        const QDate planned = today.addDays(10);
        Plan({{1, 1001, planned, "1.30"}});
        TPricePlannerView &page = OpenPage();
        page.SelectDays({planned});
        page.NewPriceGrid->selectAll();
        // Emptied just before the move, so that the first text can only come from the move itself.
        Boxes.clear();
        Answer = c.Answer;
        page.MoveSelectedToNewDate(c.Target);
        EXPECT_EQ(!Boxes.isEmpty() && Boxes.first().contains("lies before today"), c.Asked) << qPrintable(c.Target.toString());
        const QString stored = QStringLiteral("1 1001 %1 1.30 0 0").arg((c.Moved ? c.Target : planned).toString(Qt::ISODate));
        EXPECT_EQ(Stored(), QStringList{stored}) << qPrintable(c.Target.toString());
        // The page is closed before its tables are deleted. Each case then starts with an empty
        // table, so the row with ID 1 is the only one and the comparison with a single stored row
        // holds.
        Page.reset();
        QFile::remove(Data + "/Newprices.dbf");
        QFile::remove(Data + "/Newprices.mdx");
        CreateNewPricesTable(Data);
    }
}

} // namespace
