/*
 * Takes stock counts through creation, entry, saving and acceptance, then through the dialogs
 * built on them, and judges the results by the table files, partly as dbfread and ogrinfo read
 * them. TCountFolder writes a complete working folder and makes it the program's current data;
 * TStoredCount adds a count with rows that the entry does not load, and TEntryDialog opens the
 * dialog on a new count. The failure tests compare the bytes of the folder before and after a
 * refused operation, and the kill tests repeat the same operations on copies of it. The current
 * data, product selections, validity filter, barcode decoder, profile manager and box hook are
 * process-wide, so whoever sets one has to put it back.
 */
#include "core/BarCodeReader.h"
#include "core/CSVEditor.h"
#include "core/DataFilters.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "menus/StockRest.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "products/GroupsList.h"
#include "products/PriceBarCode.h"
#include "products/ProductBase.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"
#include "products/StockInfo.h"
#include "purchasing/stock/StockCheckingView.h"
#include "purchasing/stock/StockCount.h"
#include "purchasing/stock/StockCountDialogs.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/tests/StockCountFixture.h"
#include "testing/WholeAtEveryKill.h"
#include "platform/ui/GridView.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeView>
#include <QTreeWidget>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace StockCount;

namespace {

Money Amt(const char *text) { return Money::Parse(QString::fromLatin1(text)); }

// Products 100 (cost mode 4: fixed 2.00 + job 0.50, 10 % variable; 12.10), 200 (mode 7, VAT 21 %,
// upmark 30 %; 12.10), 300 (mode 3; average cost 1.25) and 400 (mode 1: the supplier's cost 0.80);
// the stock rest of location 5 holds 100 (12, difference -2), 200 (4), 999 (a PLU not in the
// products); location 6 holds 300. The order history of location 5: 300 (max 40), 999, 100 (max 8).
struct TCountFolder {
    TCountFolder()
    {
        Data.StockPath = Dir.path() + QStringLiteral("/stock/");
        Data.DataPath = Dir.path() + QStringLiteral("/data/");
        Data.RetailPath = Dir.path() + QStringLiteral("/retail/");
        for (const QString &folder : {Data.StockPath, Data.DataPath, Data.RetailPath})
            QDir().mkpath(folder);
        // VAT codes count from 1, so the first entry, 21 %, is the rate of code 1, which all
        // products here use.
        Data.VATS = {Amt("21"), Amt("6"), Amt("-1"), Amt("-1"), Amt("-1")};
        // The address of the member is handed over, so later changes to Data, such as a test's
        // Warehouse or IniPath, take effect without another call. The destructor has to withdraw
        // it.
        SetDravikData(&Data);
        // Drops selections left by an earlier test, which would describe another folder's
        // products.
        DestroyProductSelections();

        struct TProduct {
            int PLU, Mode;
            const char *Price, *Fixed, *Job, *Var, *Upmark;
        };
        const TProduct products[] = {{100, 4, "12.10", "2", "0.5", "10", "0"}, {200, 7, "12.10", "0", "0", "0", "30"},
                                     {300, 3, "5", "0", "0", "0", "0"}, {400, 1, "3", "0", "0", "0", "0"}};
        TFieldDefs defs;
        // The product table is read by field position, so there must be one field for each
        // position from 0 to PR_EX_UPMARK1. The positions no test uses get filler names and the
        // integer type.
        for (int i = 0; i <= PR_EX_UPMARK1; ++i) {
            const QString name = i == PR_PLU ? QStringLiteral("N_PLU") : QStringLiteral("F%1").arg(i);
            if (i == PR_NAME || i == PR_GROUP)
                defs.Add(name, ftString, 20);
            else if (i == PR_PRICE1 || i == PR_FIX_COST || i == PR_JOB_COST || i == PR_VAR_COST || i == PR_EX_UPMARK1)
                defs.Add(Bcd(name));
            else
                defs.Add(name, ftInteger);
        }
        DbTest::CreateTable(Data.DataPath, QStringLiteral("PRODUCT.DBF"), defs);
        auto table = DbTest::OpenTable(Data.DataPath, QStringLiteral("PRODUCT.DBF"));
        for (const TProduct &p : products) {
            table->Append();
            table->Fields(PR_PLU).SetAsInteger(p.PLU);
            table->Fields(PR_GROUP).SetAsString(QStringLiteral("1"));
            table->Fields(PR_VATID).SetAsInteger(1);
            // The cost mode is the field right after the fixed cost; the loop above created it as
            // an integer.
            table->Fields(PR_FIX_COST + 1).SetAsInteger(p.Mode);
            for (const auto &[field, value] : {std::pair{PR_PRICE1, p.Price}, {PR_FIX_COST, p.Fixed}, {PR_JOB_COST, p.Job},
                                               {PR_VAR_COST, p.Var}, {PR_EX_UPMARK1, p.Upmark}})
                table->Fields(field).SetAsCurrencyRaw(Amt(value).Raw());
            table->Post();

            auto product = std::make_unique<TProductInfo>();
            product->SetID(p.PLU);
            product->VatID = 1;
            product->UnitPrice[0] = Amt(p.Price);
            // Just product 400 has a supplier's net price, so a cost of 0.80 can come from nowhere
            // else.
            if (p.PLU == 400)
                product->EnsureStockInfo().NetPrice = Amt("0.8");
            Products.Add(std::move(product));
        }
        TFieldDefs average;
        average.Add(QStringLiteral("PLU"), ftInteger);
        average.Add(Bcd(QStringLiteral("N_COST")));
        // Just product 300 has an average cost.
        Rows(Data.RetailPath, QStringLiteral("rtStockItem.DBF"), average, {{300, QVariant::fromValue(Amt("1.25"))}});

        TFieldDefs rest;
        for (const char *name : {"StockID", "ItemID", "Value", "TECHSTOCK", "Difference"})
            rest.Add(QString::fromLatin1(name), ftInteger);
        // The columns are location, product, value, technical stock and pending difference. For
        // 100 the counted quantity starts at 12 - 2 = 10.
        Rows(Data.StockPath, TStockRest::TableName(), rest,
             {{5, 200, 4, 3, 0}, {5, 100, 12, 11, -2}, {5, 999, 1, 1, 0}, {6, 300, 9, 9, 0}});
        TFieldDefs history;
        for (const char *name : {"stockid", "ItemID", "MAXQTY"})
            history.Add(QString::fromLatin1(name), ftInteger);
        // The order of the rows matters: a count made from the history keeps it, giving 300 before
        // 100. The row of 999 is dropped for want of a product, and that of location 6 belongs
        // elsewhere.
        Rows(Data.StockPath, QStringLiteral("StockCheck.DB"), history, {{5, 300, 40}, {5, 999, 2}, {6, 200, 7}, {5, 100, 8}});

        StockCountTesting::CreateHeaderTable(Data.StockPath);

        TFieldDefs barcodes;
        barcodes.Add(QStringLiteral("N_PLU"), ftInteger);
        barcodes.Add(QStringLiteral("C_BARCODE"), ftString, 20);
        barcodes.Add(QStringLiteral("QTY"), ftInteger);
        // The third value is the number of units one scan stands for; 0 counts as one. 777 has a
        // barcode but no product, and the code of 300 begins with the prefix that the entry test
        // gives to price barcodes.
        Rows(Data.RetailPath, QStringLiteral("rtBarcode.DBF"), barcodes,
             {{100, QStringLiteral("5400001"), 0}, {200, QStringLiteral("5400002"), 6}, {777, QStringLiteral("5400777"), 0},
              {300, QStringLiteral("2300300"), 0}});
        // Points at this object's own Products and Groups, so a TCountFolder has to stay where it
        // is while anything uses its Folders.
        Folders = {Data.StockPath, Data.DataPath, Data.RetailPath, &Products, &Groups};
    }
    ~TCountFolder()
    {
        // Takes back the process-wide state before the members it refers to are destroyed.
        DestroyProductSelections();
        SetDravikData(nullptr);
    }
    // A decimal field with four places, the precision in which the money values are stored here.
    static TFieldDef Bcd(const QString &name)
    {
        TFieldDef def;
        def.Name = name;
        def.DataType = ftBCD;
        def.Precision = 12;
        def.Size = 4;
        return def;
    }
    // Creates a table and fills it by column position; a row shorter than the field list leaves
    // the remaining fields unset. Money is written as its raw currency value, anything else
    // through SetValue.
    static void Rows(const QString &folder, const QString &name, const TFieldDefs &defs, const std::vector<QVariantList> &rows)
    {
        DbTest::CreateTable(folder, name, defs);
        auto table = DbTest::OpenTable(folder, name);
        for (const QVariantList &row : rows) {
            table->Append();
            for (int i = 0; i < row.size(); ++i)
                if (row[i].metaType() == QMetaType::fromType<Money>())
                    table->Fields(i).SetAsCurrencyRaw(row[i].value<Money>().Raw());
                else
                    table->Fields(i).SetValue(row[i]);
            table->Post();
        }
    }
    QString Stock(const QString &name) const { return QDir(Data.StockPath).filePath(name); }
    // The rows of a count table as python3-dbfread reads them.
    QStringList Dbf(const QString &name, const char *fields) const
    {
        return DbTest::DbfreadRows(Stock(name), QString::fromLatin1(fields));
    }
    // Joins the names and contents of the files directly in the stock folder, in name order, so a
    // changed, added or missing file makes the result differ. Subfolders are not covered, which is
    // why a test concerned with an acceptance's backup has to add that file itself.
    QByteArray Bytes() const
    {
        QByteArray all;
        for (const QString &name : QDir(Data.StockPath).entryList(QDir::Files, QDir::Name)) {
            QFile file(Stock(name));
            file.open(QIODevice::ReadOnly);
            all += name.toUtf8() + file.readAll();
        }
        return all;
    }

    QTemporaryDir Dir;
    TDravikData Data;
    TProductsList Products;
    TGroupsList Groups;
    TFolders Folders;
};

} // namespace

TEST(StockCountCost, RulesByCostMode)
{
    struct Case {
        const char *Name;
        TCostRow Row;
        TCostRounding Rounding;
        const char *SalePrice, *Expected;
    };
    // Takes the amounts as text in the order price, fixed cost, job cost, variable percentage,
    // upmark. The VAT code is 1 in each row.
    const auto row = [](int mode, const char *price, const char *fixed, const char *job, const char *var, const char *upmark) {
        TCostRow r;
        r.Mode = mode;
        r.VatID = 1;
        r.Price1 = Amt(price);
        r.FixedCost = Amt(fixed);
        r.JobCost = Amt(job);
        r.VarCostPercent = Amt(var);
        r.Upmark = Amt(upmark);
        return r;
    };
    // The average cost is not among the lambda's arguments and is set afterwards; the case
    // "average cost missing" uses the same mode without it.
    TCostRow average = row(3, "0", "0", "0", "0", "0");
    average.AverageCost = Amt("1.25");
    // Created for its VAT rates alone; the cost rules get everything else through their arguments.
    TCountFolder f;   // VAT code 1 is 21 %
    // Modes 0 and 4 add fixed and job cost and raise the sum by the percentage: (2 + 0.50) × 1.10
    // = 2.75. Modes 5 and 7 take the VAT off the price and then the upmark: 12.10 / 1.21 = 10,
    // less 30 % is 7, or 7.5 with the group's 25 %. In entry the line's price is used instead, so
    // 24.20 gives 14, and 1 / 1.21 × 0.7 = 0.5785 becomes 0.58.
    const Case cases[] = {
        {"fixed 2.00 + job 0.50, 10 %", row(4, "0", "2", "0.5", "10", "0"), TCostRounding::Creation, "0", "2.75"},
        {"mode 0 rounds the variable part to 4 decimals", row(0, "0", "1", "0", "3.33333", "0"), TCostRounding::Creation, "0", "1.0333"},
        {"in entry it rounds up to cents", row(0, "0", "1", "0", "3.33333", "0"), TCostRounding::Entry, "0", "1.04"},
        {"upmark 30 % of 12.10 at 21 %", row(7, "12.10", "0", "0", "0", "30"), TCostRounding::Creation, "0", "7"},
        {"no upmark: the group's (25 %)", row(5, "12.10", "0", "0", "0", "0"), TCostRounding::Creation, "0", "7.5"},
        {"entry starts from the line's price", row(7, "12.10", "0", "0", "0", "30"), TCostRounding::Entry, "24.20", "14"},
        {"entry rounds the upmark cost up", row(7, "0", "0", "0", "0", "30"), TCostRounding::Entry, "1", "0.58"},
        {"average cost", average, TCostRounding::Creation, "0", "1.25"},
        {"average cost missing", row(3, "0", "0", "0", "0", "0"), TCostRounding::Creation, "0", "0"},
        {"other modes: the supplier's cost", row(8, "9", "9", "9", "9", "9"), TCostRounding::Creation, "0", "0.8"},
    };
    // The supplier's cost of 0.8 and the group's upmark of 25 are passed in each case, so a rule
    // that wrongly fell back on one of them would show in the result.
    for (const Case &c : cases)
        EXPECT_EQ(TStockCountCosts::Cost(c.Row, c.Rounding, Amt(c.SalePrice), Amt("0.8"), Amt("25"), 2), Amt(c.Expected)) << c.Name;
}

TEST(StockCountCreation, FillsTheDetailTableFromEachSource)
{
    struct Case {
        TFill Fill;
        // PLU, TECHSTOCK, STOCKQTY, COST, QTY, SALEPRICE as dbfread shows them
        const char *Rows;
    };
    // From the stock rest, the quantity is filled in where a difference is pending: 12 - 2 = 10
    // for 100, but 0 for 200, whose difference is 0. From the history, the largest ordered
    // quantity goes into TECHSTOCK and the stock quantity stays 0, even for 100, which has a stock
    // rest.
    const Case cases[] = {
        {TFill::StockRest, "100|11|12|2.75|10|12.1;200|3|4|7|0|12.1"},
        {TFill::Empty, ""},
        {TFill::History, "300|40|0|1.25|0|5;100|8|0|2.75|0|12.1"},
    };
    // Each source starts in a new folder, which is why the first number is 1 every time.
    for (const Case &c : cases) {
        TCountFolder f;
        EXPECT_EQ(CreateCount(f.Folders, 5, QStringLiteral("Shop"), c.Fill, QDate(2024, 3, 9)), 1);   // the first count
        EXPECT_EQ(f.Dbf(DetailTableName(1), "PLU,TECHSTOCK,STOCKQTY,COST,QTY,SALEPRICE").join(u';'),
                  QString::fromLatin1(c.Rows));
        // STATE is empty in the row of a new count, so the text ends in a bare separator.
        EXPECT_EQ(f.Dbf(HeaderTableName(), "ID,NAME,STOCKID,CKDATE,STATE").join(u';'),
                  "1|Shop|5|2024-03-09|");
        // A second count, for another location and without a name, takes the next number.
        EXPECT_EQ(CreateCount(f.Folders, 6, QString(), c.Fill), 2);
    }
}

// A count is numbered after the highest count, wherever its row stands.
TEST(StockCountCreation, NumberFollowsTheHighestCount)
{
    TCountFolder f;
    // The highest number stands in the middle: one more than the last row would give 4, as would
    // one more than the number of rows, where 6 is expected.
    for (const int id : {1, 5, 3}) {
        // A table object per round, so each row is written and the table closed before the next
        // one is appended.
        TTable header;
        header.SetDatabaseName(f.Data.StockPath);
        header.SetTableName(HeaderTableName());
        header.Open();
        header.Append();
        header.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        header.Post();
    }
    EXPECT_EQ(CreateCount(f.Folders, 5, QString(), TFill::Empty), 6);
    EXPECT_TRUE(QFile::exists(f.Stock(DetailTableName(6))));
}

TEST(StockCountCreation, DetailTableLayoutAsOtherReadersSeeIt)
{
    TCountFolder f;
    CreateCount(f.Folders, 5, QString(), TFill::StockRest);
    QString error;
    // The script prints name, type, length and decimals of each field in table order, then the
    // CHECKED and COSTAMOUNT values of the rows. A line that has just been made is stored as not
    // checked, with its cost amount empty and not 0.
    const QByteArray fields = DbTest::RunPython(QStringLiteral(R"(
import dbfread, sys
t = dbfread.DBF(sys.argv[1])
print(' '.join('%s:%s%d.%d' % (x.name, x.type, x.length, x.decimal_count) for x in t.fields))
print([dict(r)['CHECKED'] for r in t], [dict(r)['COSTAMOUNT'] for r in t])
)"), {f.Stock(DetailTableName(1))}, &error);
    EXPECT_EQ(QString::fromUtf8(fields).trimmed(),
              "PLU:N10.0 TECHSTOCK:N10.0 STOCKQTY:N10.0 COST:N10.4 QTY:N10.0 COSTAMOUNT:N10.4 SALEAMOUNT:N10.4 "
              "CHECKED:L1.0 STOCKHNLD:N10.0 SALEINCL:N10.4 SALEPRICE:N10.4\n[False, False] [None, None]")
        << error.toStdString();
    // A second independent reader. It reports the logical field as a one-character string, so
    // CHECKED is expected under that type.
    QProcess ogr;
    ogr.start(QStringLiteral("ogrinfo"), {QStringLiteral("-so"), QStringLiteral("-al"), f.Stock(DetailTableName(1))});
    ASSERT_TRUE(ogr.waitForFinished(30000));
    const QString summary = QString::fromUtf8(ogr.readAllStandardOutput());
    for (const char *line : {"PLU: Integer64 (10.0)", "QTY: Integer64 (10.0)", "COST: Real (10.4)", "CHECKED: String (1.0)", "SALEPRICE: Real (10.4)"})
        EXPECT_TRUE(summary.contains(QString::fromLatin1(line))) << line << "\n" << summary.toStdString();
}

// A detail table under the new number belongs to no count (a creation cut short left it): the new
// count's table takes its place.
TEST(StockCountCreation, ATableLeftUnderTheNewNumberIsReplaced)
{
    TCountFolder f;
    // The leftover is given the older layout without the price fields, and a row of 300. The
    // SALEPRICE values and the missing 300 further down then prove that the table was replaced and
    // not added to.
    StockCheck::CreateCountTable(f.Data.StockPath, DetailTableName(1), false);
    {
        auto left = DbTest::OpenTable(f.Data.StockPath, DetailTableName(1));
        left->Append();
        left->FieldByName(QStringLiteral("PLU")).SetAsInteger(300);
        left->Post();
    }
    EXPECT_EQ(CreateCount(f.Folders, 5, QStringLiteral("Shop"), TFill::StockRest), 1);
    EXPECT_EQ(f.Dbf(DetailTableName(1), "PLU,SALEPRICE").join(u';'), "100|12.1;200|12.1");
    // The four entries are the stock rest, the order history, the header and the new detail table.
    // Hidden files are listed too, so a temporary file left behind would raise the number.
    EXPECT_EQ(QDir(f.Data.StockPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 4)
        << "nothing made on the way stays";
}

// A failed creation leaves no half-made count behind.
TEST(StockCountCreation, FailuresLeaveTheFolderAsItWas)
{
    // Damage is applied to a folder that is otherwise ready for a second count; Error is the start
    // of the message and ends with the table at fault.
    struct Case {
        const char *Name;
        std::function<void(TCountFolder &)> Damage;
        const char *Error;
    };
    const Case cases[] = {
        {"a header that does not read",
         [](TCountFolder &f) {
             QFile file(f.Stock(HeaderTableName()));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // Offset 8 of a dBASE file holds the header length in two bytes. 01 01 makes it 257,
             // less than nine fields need: 32 + 9 × 32 + 1 = 321.
             file.seek(8);
             file.write(QByteArray(2, '\x01'));   // header length
         },
         "Can not create the stock count. Reason: rtStockCheck.DBF: "},
        {"a stock rest field of the wrong type",
         [](TCountFolder &f) {
             // Replaces the stock rest with one whose product number is text, so the failure comes
             // while the lines are being collected and not at the header.
             TFieldDefs rest;
             rest.Add(QStringLiteral("StockID"), ftInteger);
             rest.Add(QStringLiteral("ItemID"), ftString, 10);
             rest.Add(QStringLiteral("Value"), ftInteger);
             TCountFolder::Rows(f.Data.StockPath, TStockRest::TableName(), rest, {{5, QStringLiteral("x"), 1}});
         },
         "Can not create the stock count. Reason: StocksRest.DB: "},
    };
    for (const Case &c : cases) {
        TCountFolder f;
        // A count is made and taken out again first, so the failing creation meets a header that
        // has already been written to.
        CreateCount(f.Folders, 6, QStringLiteral("first"), TFill::Empty);
        QFile::remove(f.Stock(DetailTableName(1)));
        // The first count's table is gone: the next number is taken from the header again.
        {
            TTable header;
            header.SetDatabaseName(f.Data.StockPath);
            header.SetTableName(HeaderTableName());
            header.Open();
            header.First();
            header.Delete();
        }
        c.Damage(f);
        // Taken after the damage, so the comparison covers what the failed creation itself did.
        const QByteArray before = f.Bytes();
        try {
            CreateCount(f.Folders, 5, QStringLiteral("second"), TFill::StockRest);
            // Reached if nothing was thrown; the byte comparison after the block still runs.
            ADD_FAILURE() << c.Name << ": made";
        } catch (const EStockCheckError &error) {
            EXPECT_TRUE(error.Message().startsWith(QString::fromLatin1(c.Error))) << c.Name << ": " << error.what();
        }
        EXPECT_EQ(f.Bytes(), before) << c.Name;
    }
}

TEST(StockCountEntry, BarcodesAndImportFiles)
{
    TCountFolder f;
    // The decoder is shared by the whole process and is set back to its defaults at the end. With
    // these settings 23003000750 splits into the code 2300300 and the price 0750, that is 7.50.
    PriceBarDecoder().SetPrefix(QStringLiteral("23"));
    PriceBarDecoder().CodeLength = 7;
    PriceBarDecoder().PriceLength = 4;
    const int id = CreateCount(f.Folders, 5, QString(), TFill::Empty);
    TStockCountEntry entry(f.Folders);
    ASSERT_TRUE(entry.Open(id));
    EXPECT_EQ(entry.Data().Count(), 0);   // no lines: the table is there but empty

    // A quantity of 0 stands for a plain scan and counts once. An empty text returned means that
    // the code was taken.
    EXPECT_EQ(entry.ImportData(QStringLiteral("5400002"), 0, 0), QString());
    EXPECT_EQ(entry.ImportData(QStringLiteral("5400002"), 0, 0), QString());
    EXPECT_EQ(entry.ImportData(QStringLiteral("23003000750"), 2, 0), QString());   // 300 at 7.50 from the barcode
    // The same product at another price gets a line of its own: 300 appears once at 7.50 and once
    // at 5.
    EXPECT_EQ(entry.ImportData(QStringLiteral("2300300"), 1, 0), QString());       // 300 at its own price
    ASSERT_EQ(entry.Data().Count(), 3);
    EXPECT_EQ(entry.Data().Items(0)->Qty(), 12);   // two scans × the barcode's 6
    // The count was created empty, yet a line added now still gets its stock quantity from the
    // stock rest and its cost by the cost rules.
    EXPECT_EQ(entry.Data().Items(0)->StockQty, 4);   // from the stock rest
    EXPECT_EQ(entry.Data().Items(0)->StockCost, Amt("7"));
    EXPECT_EQ(entry.Data().Items(1)->SalePrice(), Amt("7.5"));
    EXPECT_EQ(entry.Data().Items(1)->Qty(), 2);
    EXPECT_EQ(entry.Data().Items(2)->SalePrice(), Amt("5"));

    const QString file = f.Dir.filePath(QStringLiteral("scan.csv"));
    // Semicolon, comma, tab and space are all taken as separators. The third line is refused for
    // its form, and the lines after it keep their numbers in the file.
    DbTest::WriteFile(file, "5400001;3\n5400009,1\nnonsense\n5400777\t2\n5400001 4\n");
    QStringList log;
    const std::vector<TImportEntry> entries = ReadImportFiles({file}, log);
    EXPECT_EQ(log, QStringList{QStringLiteral("scan.csv : Bad format of line 3")});
    ASSERT_EQ(entries.size(), 4u);
    // Reading and taking the codes are separate steps, so the complaints about form come before
    // those about unknown barcodes and products, whatever their line numbers.
    for (const TImportEntry &read : entries)
        if (const QString problem = entry.ImportData(read.Code, read.Qty, read.Line); !problem.isEmpty())
            log << problem;
    EXPECT_EQ(log, (QStringList{QStringLiteral("scan.csv : Bad format of line 3"), QStringLiteral("LINE 2:Unknown barcode : 5400009"),
                                QStringLiteral("LINE 4:Can not add product with PLU = 777")}));
    // Both lines of the file with 5400001 went into one new line: 3 + 4 = 7.
    EXPECT_EQ(entry.Data().Items(3)->Qty(), 7);
    PriceBarDecoder() = TPriceBarCodeDecoder();
}

// A file from a spreadsheet (the UTF-8 mark first) counts its first line; counts below 0, sums
// beyond what a count holds (also through a barcode's units) and overlong lines are refused with
// their line named, and make no line.
TEST(StockCountEntry, ImportRefusesCountsALineCanNotMean)
{
    TCountFolder f;
    const int id = CreateCount(f.Folders, 5, QString(), TFill::Empty);
    TStockCountEntry entry(f.Folders);
    ASSERT_TRUE(entry.Open(id));
    const QString file = f.Dir.filePath(QStringLiteral("scan.csv"));
    // The literal is split after the mark because a hex escape would swallow the digits that
    // follow. The first two lines add up to 2000000001; another 2000000000 would pass 2147483647,
    // and 400000000 scans of a six-unit barcode come to 2400000000.
    DbTest::WriteFile(file, "\xEF\xBB\xBF" "5400001;1\n5400001;2000000000\n5400001;2000000000\n5400001;-5\n5400001;1;" + QByteArray(300, 'x')
                                + "\n5400002;400000000\n");
    QStringList log;
    const std::vector<TImportEntry> entries = ReadImportFiles({file}, log);
    // Six lines were written; the overlong one is refused while reading and produces no entry.
    ASSERT_EQ(entries.size(), 5u);
    for (const TImportEntry &read : entries)
        if (const QString problem = entry.ImportData(read.Code, read.Qty, read.Line); !problem.isEmpty())
            log << problem;
    // Each named by its line in the file, the refused long line counted.
    EXPECT_EQ(log, (QStringList{QStringLiteral("scan.csv : Line 5 is longer than 256 characters"),
                                QStringLiteral("LINE 3:The quantity comes to more than 2147483647 units."),
                                QStringLiteral("LINE 4:A quantity below 0 can not be taken: -5"),
                                QStringLiteral("LINE 6:The quantity comes to more than 2147483647 units.")}));
    // The refused 5400002 must not leave an empty line of product 200 behind.
    ASSERT_EQ(entry.Data().Count(), 1);
    // The refused additions leave the sum as it was after the second line.
    EXPECT_EQ(entry.Data().Items(0)->Qty(), 2000000001);
}

TEST(StockCountEntry, AcceptingANeverSavedCount)
{
    TCountFolder f;
    const int id = CreateCount(f.Folders, 5, QStringLiteral("Shop"), TFill::StockRest);
    // The header row stays, so opening still succeeds and gives a count without lines.
    QFile::remove(f.Stock(DetailTableName(id)));   // made elsewhere without its table
    TStockCountEntry entry(f.Folders);
    ASSERT_TRUE(entry.Open(id));
    EXPECT_EQ(entry.Data().Count(), 0);
    entry.AppendProduct(f.Products.SeekProduct(100), Amt("12.10"))->SetQty(5);
    entry.AppendProduct(f.Products.SeekProduct(200), Amt("12.10"))->SetQty(3);
    // Declines whatever the acceptance might ask. The second acceptance succeeds all the same, so
    // it does not depend on an agreement.
    const auto never = [](const QString &) { return false; };
    // Without a line marked done there is nothing to accept, and the call returns false.
    EXPECT_FALSE(entry.Accept(QStringLiteral("Ann"), QDateTime(QDate(2024, 3, 9), QTime(17, 5, 1)), never));   // none done
    entry.Data().Items(0)->Done = true;
    entry.Description = QStringLiteral("Shop, March");
    ASSERT_TRUE(entry.Accept(QStringLiteral("Ann Lee"), QDateTime(QDate(2024, 3, 9), QTime(17, 5, 1)), never));
    EXPECT_TRUE(entry.ReadOnly());
    // After the acceptance the count's own table keeps just the line that was done.
    EXPECT_EQ(f.Dbf(DetailTableName(id), "PLU,QTY,CHECKED").join(u';'), "100|5|1");
    // The backup goes into a folder for the year and month of the acceptance. There was no stored
    // table to keep, so it shows the entry's two lines with their marks.
    EXPECT_EQ(DbTest::DbfreadRows(f.Stock(QStringLiteral("2024/03/") + DetailTableName(id)), QStringLiteral("PLU,QTY,CHECKED"))
                  .join(u';'),
              "100|5|1;200|3|0");
    EXPECT_EQ(f.Dbf(HeaderTableName(), "NAME,STATE,ACCEPTBY,ACCEPTDATE,ACCEPTTIME").join(u';'),
              "Shop, March|1|Ann Lee|2024-03-09|17:05:01");
}

TEST(StockCountEntry, AcceptingUserName)
{
    struct Case {
        std::optional<TUserNames> User;
        int ID;
        const char *Expected;
    };
    // The name parts are trimmed and joined by single spaces, with empty ones left out; if all are
    // empty, the trimmed login name is used. Without a user record, ID 0 gives "Supervisor" and
    // any other ID tried here "unknown".
    const Case cases[] = {
        {TUserNames{QStringLiteral(" Ann "), QString(), QStringLiteral("Lee "), QStringLiteral("ann")}, 3, "Ann Lee"},
        {TUserNames{QStringLiteral("Ann"), QStringLiteral("B."), QStringLiteral("Lee"), QStringLiteral("ann")}, 3, "Ann B. Lee"},
        {TUserNames{QString(), QString(), QString(), QStringLiteral(" ann ")}, 3, "ann"},
        {std::nullopt, 0, "Supervisor"},
        {std::nullopt, 4, "unknown"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AcceptingUser(c.User, c.ID), QString::fromLatin1(c.Expected));
}

// Bad input stops the save with a message naming the table; the stored rows stay as they were.
TEST(StockCountEntry, BadTablesAndBusyCounts)
{
    struct Case {
        const char *Name;
        // The int receives the descriptor of a lock, if the case takes one; it has to stay open
        // while the operation is tried.
        std::function<void(TCountFolder &, int &)> Damage;
        const char *Error;
        // Set where the opening itself must fail, so that the damage comes before it. In the other
        // cases the count is already open and saving is what fails.
        bool AtOpen = false;
        const char *CostAmount = "0";   // of the line of 100
    };
    // Plays another program by locking one byte of the detail table. An open file description lock
    // is used because it conflicts with locks of the same process; an ordinary fcntl lock would
    // not, and would be lost as soon as Bytes opened and closed the file. Such a lock needs l_pid
    // to be 0, which the empty braces see to.
    const auto plainLock = [](TCountFolder &f, int &till, short kind, off_t at) {
        till = ::open(QFile::encodeName(f.Stock(DetailTableName(1))).constData(), O_RDWR);
        ASSERT_GE(till, 0);
        struct flock lock {};
        lock.l_type = kind;
        lock.l_whence = SEEK_SET;
        lock.l_start = at;
        lock.l_len = 1;
        ASSERT_EQ(::fcntl(till, F_OFD_SETLK, &lock), 0);
    };
    // The first two cases lock bytes far beyond the table's contents, so no data is touched. A
    // shared lock on one byte is enough to make the opening fail, while an exclusive one on the
    // other stops the saving of a row.
    const Case cases[] = {
        {"the count open at another program", [&](TCountFolder &f, int &till) { plainLock(f, till, F_RDLCK, off_t(0x100000000ll)); },
         "Cannot open document: It is being used by another person or program.", true},
        {"a row held by a till", [&](TCountFolder &f, int &till) { plainLock(f, till, F_WRLCK, off_t(0xEFFFFFFEll - 1)); },
         "Can not save the stock count. Reason: StkChk_1.DBF: "},
        {"a field of the wrong type",
         [](TCountFolder &f, int &) {
             QFile file(f.Stock(DetailTableName(1)));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // The file header takes 32 bytes and each field description another 32, with its type
             // letter at offset 11. After four fields this is the type of the fifth, QTY.
             file.seek(32 + 4 * 32 + 11);   // QTY becomes a character field
             file.write("C");
         },
         "Can not save the stock count. Reason: StkChk_1.DBF: "},
        {"a value the field can not hold", [](TCountFolder &, int &) {}, "Can not save the stock count. Reason: StkChk_1.DBF: ",
         false, "123456.5"},
    };
    for (const Case &c : cases) {
        TCountFolder f;
        const int id = CreateCount(f.Folders, 5, QString(), TFill::StockRest);
        TStockCountEntry entry(f.Folders);
        if (!c.AtOpen) {
            ASSERT_TRUE(entry.Open(id)) << c.Name;
        }
        int till = -1;
        c.Damage(f, till);
        // Taken after the damage, so the bytes compared include it.
        const QByteArray before = f.Bytes();
        try {
            if (c.AtOpen)
                entry.Open(id);
            // The edits touch three things a save writes: a new line, a changed quantity and the
            // renamed header. None of them may be found in the files after the failure.
            entry.AppendProduct(f.Products.SeekProduct(400), Amt("3"))->SetQty(1);
            entry.Data().Items(0)->SetQty(4);
            // The field is ten characters wide with four decimals. 123456.5000 needs eleven, so
            // that case fails on the value alone.
            entry.Data().Items(0)->CostAmount = Amt(c.CostAmount);
            entry.Description = QStringLiteral("renamed");
            entry.Save();
            ADD_FAILURE() << c.Name << ": saved";
        } catch (const EStockCheckError &error) {
            EXPECT_TRUE(error.Message().startsWith(QString::fromLatin1(c.Error))) << c.Name << ": " << error.what();
        }
        EXPECT_EQ(f.Bytes(), before) << c.Name;
        // Closing the descriptor releases the lock before the folder is removed.
        if (till >= 0)
            ::close(till);
    }
}

namespace {

// Count 1 of location 5 made from its stock rest (lines of 100 and 200) with two rows the entry
// does not load: 300, hidden by the user's product validity and not counted, and 999, a product
// the list does not know, counted.
struct TStoredCount : TCountFolder {
    TStoredCount()
    {
        CreateCount(Folders, 5, QStringLiteral("shelf"), TFill::StockRest, QDate(2024, 3, 1));
        auto detail = DbTest::OpenTable(Data.StockPath, DetailTableName(1));
        // These rows go directly into the table, past the entry. One is counted and one is not, so
        // the acceptance test can tell which rows survive.
        for (const auto &[plu, counted] : {std::pair{300, false}, {999, true}}) {
            detail->Append();
            detail->FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
            detail->FieldByName(QStringLiteral("QTY")).SetAsInteger(7);
            detail->FieldByName(QStringLiteral("CHECKED")).SetAsBoolean(counted);
            detail->Post();
        }
        // Installed after the count has been made, so it affects later openings: the entry leaves
        // out 300, while its row stays in the table.
        SetGlobalPosFilterFunction([](TCustomValidity &, int plu) { return plu != 300; });
    }
    // The filter is process-wide and would hide product 300 from the tests that follow.
    ~TStoredCount() { SetGlobalPosFilterFunction(nullptr); }
    // The folders of a copy of this one.
    TFolders At(const QString &root) const
    {
        // Just the paths change; the product and group lists are shared with this object, which
        // has to outlive the use of the copy.
        return {root + QStringLiteral("/stock/"), root + QStringLiteral("/data/"), root + QStringLiteral("/retail/"),
                Folders.Products, Folders.Groups};
    }
};

// The line of 100 counted again, that of 200 taken out, one of 400 added, the count renamed.
void EditAndSave(const TFolders &folders)
{
    TStockCountEntry entry(folders);
    if (!entry.Open(1))
        throw Exception(QStringLiteral("the count is not there"));
    TStockCheckData &data = entry.Data();
    // Runs from the end because deleting an item moves the later ones down; going forward, the
    // item after a deleted one would be skipped.
    for (int i = data.Count() - 1; i >= 0; --i)
        if (data.Items(i)->Product()->PLU() == 100)
            data.Items(i)->SetQty(14);
        else if (data.Items(i)->Product()->PLU() == 200)
            data.DeleteObject(data.Items(i));
    entry.AppendProduct(folders.Products->SeekProduct(400), Amt("3"))->SetQty(1);
    entry.Description = QStringLiteral("shelf, counted");
    entry.Save();
}

// The line of 100 marked done and the count accepted.
void MarkAndAccept(const TFolders &folders)
{
    TStockCountEntry entry(folders);
    if (!entry.Open(1))
        throw Exception(QStringLiteral("the count is not there"));
    // Sets the mark on each loaded line, so a mark stored earlier on another product is cleared as
    // well.
    for (int i = 0; i < entry.Data().Count(); ++i)
        entry.Data().Items(i)->Done = entry.Data().Items(i)->Product()->PLU() == 100;
    // Answers yes to whatever is asked. The acceptance time decides the backup's folder, 2024/03.
    entry.Accept(QStringLiteral("Ann Lee"), QDateTime(QDate(2024, 3, 9), QTime(17, 5, 1)), [](const QString &) { return true; });
}

} // namespace

// Rows the entry did not load are no lines of its list: a save writes them back as they were, and
// an acceptance keeps those counted, as it keeps only counted lines.
TEST(StockCountEntry, RowsNotLoadedAreKept)
{
    TStoredCount f;
    const QString fields = QStringLiteral("PLU,QTY,CHECKED");
    EditAndSave(f.Folders);
    // The entry's lines come first, with 200 gone and 400 added. The rows that were not loaded
    // follow with their own quantity and mark, so an edit cannot lose them.
    EXPECT_EQ(f.Dbf(DetailTableName(1), "PLU,QTY,CHECKED").join(u';'), "100|14|0;400|1|0;300|7|0;999|7|1");
    EXPECT_EQ(f.Dbf(HeaderTableName(), "NAME,STATE").join(u';'), "shelf, counted|");
    MarkAndAccept(f.Folders);
    // 400 and 300 are not counted and disappear; 999 stays because it was stored as counted,
    // although the entry does not know it.
    EXPECT_EQ(f.Dbf(DetailTableName(1), "PLU,QTY,CHECKED").join(u';'), "100|14|1;999|7|1");
    // The backup is the table as it was stored before the acceptance, so the line of 100 is still
    // unmarked in it.
    EXPECT_EQ(DbTest::DbfreadRows(f.Stock(QStringLiteral("2024/03/") + DetailTableName(1)), fields).join(u';'),
              "100|14|0;400|1|0;300|7|0;999|7|1");
    EXPECT_EQ(f.Dbf(HeaderTableName(), "NAME,STATE,ACCEPTBY").join(u';'), "shelf, counted|1|Ann Lee");
}

// A copy of a count read before another window accepted, saved or deleted it is no longer the
// stored count: its save and its acceptance are refused with the reason and write nothing, not even
// the acceptance's backup.
TEST(StockCountEntry, AStaleCopyIsRefusedAndWritesNothing)
{
    // Elsewhere changes the stored count after the copy has been read. A change of state or a
    // deletion is noticed in the header, a change of lines in the detail table, and the message
    // names the table concerned.
    const struct {
        const char *Name;
        std::function<void(TStoredCount &)> Elsewhere;
        const char *Table, *Reason;
    } cases[] = {
        {"accepted", [](TStoredCount &f) { MarkAndAccept(f.Folders); }, "rtStockCheck.DBF", "the count has been accepted meanwhile"},
        {"saved", [](TStoredCount &f) { EditAndSave(f.Folders); }, "StkChk_1.DBF", "the count has been changed meanwhile"},
        {"deleted", [](TStoredCount &f) { DeleteCount(f.Data.StockPath, 1); }, "rtStockCheck.DBF", "the count has been deleted meanwhile"},
    };
    const QDateTime now(QDate(2024, 3, 9), QTime(18, 0));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TStoredCount f;
        TStockCountEntry stale(f.Folders);
        // Opened before the other window acts, then edited, so there is something that a wrongly
        // allowed save would write.
        ASSERT_TRUE(stale.Open(1));
        stale.Data().Items(0)->SetQty(33);
        stale.Data().Items(0)->Done = true;
        c.Elsewhere(f);
        // The other window's acceptance makes this file itself, so it is compared by content and
        // not expected to be missing.
        const QString backup = f.Stock(QStringLiteral("2024/03/") + DetailTableName(1));
        const QByteArray before = f.Bytes() + DbTest::ReadFile(backup);
        // Both operations are tried on the same stale copy, one after the other, so a refused save
        // must not make the acceptance pass. The pair's types are spelled out to let the two
        // lambdas become one function type.
        for (const auto &[operation, run] : {std::pair<const char *, std::function<void()>>{"save", [&] { stale.Save(); }},
                                             {"accept", [&] { stale.Accept(QStringLiteral("Bo"), now, [](const QString &) { return true; }); }}}) {
            try {
                run();
                ADD_FAILURE() << operation << ": written";
            } catch (const EStockCheckError &error) {
                // For a count saved elsewhere this reads "Can not save the stock count. Reason:
                // StkChk_1.DBF: the count has been changed meanwhile".
                EXPECT_EQ(error.Message(), QStringLiteral("Can not %1 the stock count. Reason: %2: %3")
                                               .arg(QString::fromLatin1(operation), QString::fromLatin1(c.Table), QString::fromLatin1(c.Reason)));
            }
        }
        EXPECT_EQ(f.Bytes() + DbTest::ReadFile(backup), before);
    }
}

// Creating, saving and accepting a count, each ended at every single write: the count is as it was
// or as it became, never a header without its table, a table cut short or lines lost; and the
// user's next try writes nothing twice.
const QStringList CountTables{QStringLiteral("STOCK/RTSTOCKCHECK.DBF"), QStringLiteral("STOCK/STKCHK_1.DBF")};

TEST(StockCountKill, Creation)
{
    TCountFolder f;
    // Works on the copy under root: the three paths are replaced and the product and group lists
    // are shared with the original.
    const auto create = [&f](const QString &root) {
        TFolders at = f.Folders;
        at.Stock = root + QStringLiteral("/stock/");
        at.Data = root + QStringLiteral("/data/");
        at.Retail = root + QStringLiteral("/retail/");
        CreateCount(at, 5, QStringLiteral("shelf"), TFill::StockRest, QDate(2024, 3, 1));
    };
    // Where the count was made, a next try makes another one.
    const auto outcome = WholeAtEveryKill::Expect(f.Dir.path(), create, {{QStringLiteral("stock")}, CountTables, {}, create, false});
    // At least one kill has to leave the old state; otherwise no run would have been ended early
    // enough to mean anything.
    EXPECT_GT(outcome.Old, 0);
}

TEST(StockCountKill, SaveAndAcceptance)
{
    // Each operation gets a count of its own, so the acceptance starts from the count as created
    // and not from the saved one.
    for (void (*operation)(const TFolders &) : {EditAndSave, MarkAndAccept}) {
        TStoredCount f;
        const auto run = [&f, operation](const QString &root) { operation(f.At(root)); };
        // The same operation serves as the next try, which shows that repeating it after an
        // interruption writes nothing twice.
        const auto outcome = WholeAtEveryKill::Expect(f.Dir.path(), run, {{QStringLiteral("stock")}, CountTables, {}, run});
        // Both outcomes have to occur, so the kills are known to fall before as well as after the
        // point at which the new state holds.
        EXPECT_GT(outcome.Old, 0);
        EXPECT_GT(outcome.New, 0);
    }
}

namespace {

// The entry dialog on a count of location 5 made from its stock rest (lines of 200 and 100), with
// Sales.ini's "StockQtyManualChange" as given and two packages of 100 (6 and 24 items).
struct TEntryDialog {
    // The settings file, the packages and the count are all written before the dialog is made and
    // loaded, so it finds them on its first reading. The folder is changed by this and must
    // outlive the dialog.
    explicit TEntryDialog(TCountFolder &folder, int manualChange)
    {
        folder.Data.IniPath = folder.Dir.path() + u'/';
        DbTest::WriteFile(folder.Data.IniPath + QStringLiteral("Sales.ini"),
                          QStringLiteral("[SALES]\nStockQtyManualChange=%1\n").arg(manualChange).toUtf8());
        TFieldDefs supply;
        for (const char *name : {"PLU", "PACKAGE_ID", "PACK_QTY"})
            supply.Add(QString::fromLatin1(name), ftInteger);
        supply.Add(TCountFolder::Bcd(QStringLiteral("PRICE")));
        supply.Add(QStringLiteral("PREFFERED"), ftBoolean);
        supply.Add(QStringLiteral("ARTICUL"), ftString, 20);
        TCountFolder::Rows(folder.Data.RetailPath, QStringLiteral("rtItemSupply.dbf"), supply,
                           {{100, 1, 6, QVariant::fromValue(Amt("12")), true, QStringLiteral("A")},
                            {100, 2, 24, QVariant::fromValue(Amt("40")), false, QStringLiteral("B")}});
        const int id = CreateCount(folder.Folders, 5, QStringLiteral("shelf"), TFill::StockRest);
        Dialog = std::make_unique<TStockChecking>(nullptr, folder.Folders);
        Dialog->AskOnClose = false;
        EXPECT_TRUE(Dialog->LoadData(id));
    }
    // The cell of a line's column found by its caption under the "Checking" band's order.
    QModelIndex Cell(int plu, int tag) const
    {
        // Looks for the row by the PLU in column 0 and for the column by the handle its grid item
        // carries, so neither sorting nor a moved column matters. The cast relies on Lines() being
        // a TqGridModel. An invalid index comes back when the line is filtered out or the column
        // is not there.
        QAbstractItemModel *lines = Dialog->Lines();
        auto *source = static_cast<TqGridModel *>(lines);
        for (int row = 0; row < lines->rowCount(); ++row)
            if (lines->index(row, 0).data(Qt::EditRole).toInt() == plu)
                for (int column = 0; column < lines->columnCount(); ++column)
                    if (source->GetItemHandle(column) == tag)
                        return lines->index(row, column);
        return {};
    }
    TStockCheckItem *Line(int plu)
    {
        // Searches the entry's data and not the grid, so it also finds a line that a filter hides.
        // The item belongs to the entry and is null if the product has no line.
        TStockCheckData &data = Dialog->Entry().Data();
        for (int i = 0; i < data.Count(); ++i)
            if (data.Items(i)->Product()->PLU() == plu)
                return data.Items(i);
        return nullptr;
    }
    std::unique_ptr<TStockChecking> Dialog;
};

// What the message boxes say while it records (until Stop or its end), each answered with Answer.
struct TBoxRecorder {
    // There is one hook for the process, so a recorder replaces any hook set before it. Answer is
    // read at each box, which lets a test change it between two of them.
    TBoxRecorder()
    {
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Texts << text;
            return Answer;
        });
    }
    ~TBoxRecorder() { Stop(); }
    // The hook holds this object's address, and the end of a copy would take the hook away from
    // the original, so copying is ruled out.
    TBoxRecorder(const TBoxRecorder &) = delete;
    TBoxRecorder &operator=(const TBoxRecorder &) = delete;
    // Removes the hook; calling it early and again through the destructor does no harm.
    void Stop() { MessageBoxes::SetHook({}); }

    QStringList Texts;
    int Answer = MessageBoxes::OkButton;
};

} // namespace

TEST(StockCountDialog, QtyTypedOnlyWhenTheSettingAllowsIt)
{
    // Of the three settings just 1 lets the quantity be typed; 2 behaves like 0 here.
    const struct {
        int Setting;
        bool Typed;
    } cases[] = {{0, false}, {1, true}, {2, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Setting);
        TCountFolder f;
        TEntryDialog d(f, c.Setting);
        ASSERT_EQ(d.Dialog->QtyManualChange(), c.Setting);
        const QModelIndex qty = d.Cell(100, TStockCheckItem::scQty);
        // Checked first because the flags of an invalid index would tell nothing about the
        // setting.
        ASSERT_TRUE(qty.isValid());
        EXPECT_EQ(bool(qty.flags() & Qt::ItemIsEditable), c.Typed);
        // The amounts and the done mark stay editable whatever the setting.
        EXPECT_TRUE(d.Cell(100, TStockCheckItem::scCostAmount).flags() & Qt::ItemIsEditable);
        EXPECT_TRUE(d.Cell(100, TStockCheckItem::scChecked).flags() & Qt::ItemIsUserCheckable);
        // The purchase value cannot be typed in even with setting 1.
        EXPECT_FALSE(d.Cell(100, TStockCheckItem::scPurchaseValue).flags() & Qt::ItemIsEditable);
    }
}

TEST(StockCountDialog, TypedAndPackageCountsWithAutomark)
{
    TCountFolder f;
    TEntryDialog d(f, 1);
    TStockCheckItem *line = d.Line(100);
    ASSERT_TRUE(line);
    ASSERT_EQ(line->Qty(), 10);   // 12 on hand, -2 pending

    // Typed without automark: valued by the change, not marked.
    ASSERT_TRUE(d.Dialog->Lines()->setData(d.Cell(100, TStockCheckItem::scQty), 14, Qt::EditRole));
    EXPECT_EQ(line->Qty(), 14);
    // Valued by the difference to the earlier count and not by the whole: 14 - 10 = 4 items at the
    // stock cost of 2.75, that is 11.00.
    EXPECT_EQ(line->CostAmount, line->StockCost * 4);
    EXPECT_FALSE(line->Done);
    // No line is done yet, so there is nothing to accept.
    EXPECT_FALSE(d.Dialog->AcceptAction()->isEnabled());

    // Packages counted on the focused line: 2 × 6 + 1 × 24 items; automark marks it done.
    d.Dialog->AutomarkBox()->setChecked(true);
    // The packages shown are those of the current line, so the row of 100 has to be made current
    // first. It is searched for because the order of the grid is not given.
    QTreeView *tree = d.Dialog->Grid()->TreeView();
    for (int row = 0; row < tree->model()->rowCount(); ++row)
        if (tree->model()->index(row, 0).data(Qt::EditRole).toInt() == 100)
            tree->setCurrentIndex(tree->model()->index(row, 0));
    QAbstractItemModel *packages = d.Dialog->Packages();
    ASSERT_EQ(packages->rowCount(), 2);
    const int counted = 5;   // "Packages counted"
    EXPECT_TRUE(packages->index(0, counted).flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(packages->index(0, 0).flags() & Qt::ItemIsEditable);
    ASSERT_TRUE(packages->setData(packages->index(0, counted), 2, Qt::EditRole));
    // Each package line is stored as it is typed, and the line's count is the sum over all of
    // them: 2 × 6 + 1 × 24 = 36. This replaces the 14 typed before and is not added to it.
    ASSERT_TRUE(packages->setData(packages->index(1, counted), 1, Qt::EditRole));
    EXPECT_EQ(line->Qty(), 36);
    // Column 6 holds the price of the package, here that of the box of 24.
    EXPECT_EQ(packages->index(1, 6).data(Qt::EditRole).value<Money>(), Amt("40"));
    EXPECT_TRUE(line->Done);
    // One line done is enough to enable the acceptance.
    EXPECT_TRUE(d.Dialog->AcceptAction()->isEnabled());
    // A count set back to 0 is no count: automark leaves the other line as it was.
    ASSERT_TRUE(d.Dialog->Lines()->setData(d.Cell(200, TStockCheckItem::scQty), 0, Qt::EditRole));
    EXPECT_FALSE(d.Line(200)->Done);

    // Saved, the counts are what the next opening shows.
    ASSERT_TRUE(d.Dialog->SaveClick());
    // A separate entry reads the count from the files, so the checks do not see what the dialog
    // holds in memory.
    TStockCountEntry again(f.Folders);
    ASSERT_TRUE(again.Open(d.Dialog->Entry().ID()));
    ASSERT_EQ(again.Data().Count(), 2);
    EXPECT_EQ(again.Data().Items(0)->Product()->PLU(), 100);
    EXPECT_EQ(again.Data().Items(0)->Qty(), 36);
    EXPECT_TRUE(again.Data().Items(0)->Done);
}

// A count typed below 0, or beyond what a count holds, directly or as packages, is refused with
// its line named and changes nothing; what is saved is the count as it was.
TEST(StockCountDialog, CountsThatCanNotBeMeantAreRefusedWhereTyped)
{
    TCountFolder f;
    TEntryDialog d(f, 1);
    TBoxRecorder boxes;
    QTreeView *tree = d.Dialog->Grid()->TreeView();
    for (int row = 0; row < tree->model()->rowCount(); ++row)
        if (tree->model()->index(row, 0).data(Qt::EditRole).toInt() == 100)
            tree->setCurrentIndex(tree->model()->index(row, 0));
    QAbstractItemModel *packages = d.Dialog->Packages();
    ASSERT_EQ(packages->rowCount(), 2);
    const int counted = 5;   // "Packages counted": trays of 6, then boxes of 24
    // One box is counted beforehand, so the line stands at 24. Each refused input must leave it
    // there, and one case needs these 24 for its sum to go too high.
    ASSERT_TRUE(packages->setData(packages->index(1, counted), 1, Qt::EditRole));
    const int lineID = d.Line(100)->ID();
    // The expected text names the line by its ID and its PLU, followed by the reason.
    const auto named = [lineID](const char *reason) { return QStringLiteral("Line %1 (PLU 100): %2").arg(lineID).arg(QString::fromLatin1(reason)); };
    struct Case {
        const char *Name;
        bool Packages;   // typed as packages of 6, else as the line's count
        QVariant Typed;
        const char *Reason;
    };
    // 400000000 packages of 6 are 2400000000 items, too many by themselves. 357913938 × 6 =
    // 2147483628 would still fit, but the 24 already counted bring it to 2147483652, five above
    // the limit. Text is tried as well, as an editor may hand it over with blanks around it.
    const Case cases[] = {
        {"count below 0", false, -2, "A quantity below 0 can not be taken: -2"},
        {"count typed as text below 0", false, QStringLiteral(" -2 "), "A quantity below 0 can not be taken: -2"},
        {"count beyond 32 bits", false, QStringLiteral("3000000000"), "The quantity comes to more than 2147483647 units."},
        {"packages below 0", true, -1, "A quantity below 0 can not be taken: -1"},
        {"packages beyond what a count holds", true, 400000000, "The quantity comes to more than 2147483647 units."},
        {"packages whose sum with the others is too much", true, 357913938, "The quantity comes to more than 2147483647 units."},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so exactly one box is expected every time.
        boxes.Texts.clear();
        const QModelIndex cell = c.Packages ? packages->index(0, counted) : d.Cell(100, TStockCheckItem::scQty);
        (c.Packages ? packages : d.Dialog->Lines())->setData(cell, c.Typed, Qt::EditRole);
        EXPECT_EQ(boxes.Texts, QStringList{named(c.Reason)}) << c.Name;
        EXPECT_EQ(d.Line(100)->Qty(), 24) << c.Name;
        // The package cell falls back to 0 too; a refused number left in it would enter the next
        // sum.
        EXPECT_EQ(packages->index(0, counted).data(Qt::EditRole).toInt(), 0) << c.Name;
    }
    // Saving must succeed, as nothing that was refused has stayed in the lines.
    EXPECT_TRUE(d.Dialog->SaveClick());
    boxes.Stop();
    TStockCountEntry again(f.Folders);
    ASSERT_TRUE(again.Open(d.Dialog->Entry().ID()));
    for (int i = 0; i < again.Data().Count(); ++i)
        EXPECT_GE(again.Data().Items(i)->Qty(), 0);
}

// The import log names each code by its line in the file, after lines refused for their form
// or length too.
TEST(StockCountDialog, ImportLogNamesTheFilesOwnLines)
{
    TCountFolder f;
    TEntryDialog d(f, 1);
    const QString file = f.Dir.filePath(QStringLiteral("scan.csv"));
    DbTest::WriteFile(file, "5400001;1\nnonsense\n5400009;1\n5400001;1;" + QByteArray(300, 'x') + "\n5400777;1\n5400001;-4\n");
    // The log begins with the file's path and a blank line; the complaints from reading follow,
    // and after them those from the codes.
    EXPECT_EQ(d.Dialog->ImportFiles({file}, false),
              (QStringList{QStringLiteral("Import ") + file, QString(), QStringLiteral("scan.csv : Bad format of line 2"),
                           QStringLiteral("scan.csv : Line 4 is longer than 256 characters"), QStringLiteral("LINE 3:Unknown barcode : 5400009"),
                           QStringLiteral("LINE 5:Can not add product with PLU = 777"),
                           QStringLiteral("LINE 6:A quantity below 0 can not be taken: -4")}));
}

TEST(StockCountDialog, CollectorAndScannerCodesAndReadOnlyAfterAccept)
{
    TCountFolder f;
    TEntryDialog d(f, 2);
    TBoxRecorder boxes;
    // A quantity of 0 counts as one scan, here six units through the barcode. The entry without a
    // code is passed over silently, and the unknown one raises a box without stopping those after
    // it.
    d.Dialog->Collected({{QStringLiteral("5400002"), 0}, {QString(), 5}, {QStringLiteral("5400009"), 1}, {QStringLiteral("5400001"), 3}}, false);
    // The line of 200 started at 0, as no difference was pending for it.
    EXPECT_EQ(d.Line(200)->Qty(), 6);    // the barcode's 6, nothing of the pending difference 0
    EXPECT_EQ(d.Line(100)->Qty(), 13);   // 10 + 3
    EXPECT_EQ(boxes.Texts, QStringList{QStringLiteral("Unknown barcode : 5400009")});

    // The scanner, switched on, takes codes one by one; switched off it gives them back.
    ASSERT_TRUE(d.Dialog->ScannerBox()->isEnabled());
    d.Dialog->ScannerBox()->setChecked(true);
    // The reader is process-wide and hands a code to whoever has taken it over, so switching the
    // box off has to end the dialog's claim: the second delivery leaves 15 unchanged.
    BarCodeReader()->Deliver(QStringLiteral("5400001"), 2);
    EXPECT_EQ(d.Line(100)->Qty(), 15);
    d.Dialog->ScannerBox()->setChecked(false);
    BarCodeReader()->Deliver(QStringLiteral("5400001"), 2);
    EXPECT_EQ(d.Line(100)->Qty(), 15);

    // Accept asks first: declined, nothing is accepted; agreed, it says what it did.
    d.Dialog->Grid()->TreeView()->selectAll();
    d.Dialog->MarkSelected(true);
    const QString question = QStringLiteral("Accept the stock count? The stock of each counted product (1) becomes its counted quantity, "
                                            "and the count can not be changed afterwards.");
    boxes.Texts.clear();
    // The answer is changed on the recorder that is already in place. After the refusal the lines
    // stay open to change and the action stays enabled.
    boxes.Answer = QMessageBox::No;
    EXPECT_FALSE(d.Dialog->AcceptClick(QDateTime(QDate(2024, 3, 5), QTime(10, 0))));
    EXPECT_EQ(boxes.Texts, QStringList{question});
    EXPECT_TRUE(d.Dialog->AcceptAction()->isEnabled());
    // The backup is part of the acceptance, so its absence shows that nothing had been written
    // when the question was declined.
    EXPECT_FALSE(QFile::exists(f.Stock(QStringLiteral("2024/03/StkChk_%1.DBF").arg(d.Dialog->Entry().ID()))));
    boxes.Texts.clear();
    boxes.Answer = QMessageBox::Yes;
    // Accepted: nothing more goes in, from any source.
    ASSERT_TRUE(d.Dialog->AcceptClick(QDateTime(QDate(2024, 3, 5), QTime(10, 0))));
    EXPECT_EQ(boxes.Texts, (QStringList{question, QStringLiteral("The stock count is accepted: the stock of each counted product (1) is its counted quantity now.")}));
    // The accepted count is read-only, so even the done mark can no longer be changed.
    EXPECT_FALSE(d.Cell(100, TStockCheckItem::scChecked).flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(d.Dialog->AcceptAction()->isEnabled());
    // Codes that arrive after the acceptance are dropped and the quantity stays at 15.
    d.Dialog->Collected({{QStringLiteral("5400001"), 1}}, false);
    EXPECT_EQ(d.Line(100)->Qty(), 15);
    EXPECT_TRUE(QFile::exists(f.Stock(QStringLiteral("2024/03/StkChk_%1.DBF").arg(d.Dialog->Entry().ID()))));
}

TEST(StockCountDialog, CreationTakesOnlyALeafLocation)
{
    TCountFolder f;
    CreateStocksTable(f.Data.StockPath);
    {
        auto stocks = DbTest::OpenTable(f.Data.StockPath, QStringLiteral("Stocks.DB"));
        // The rows are numbered 1 to 3 in the order they are appended, so Cellar and Bar both lie
        // in Shop. The fields are reached by position here: 3 is the name and 1 the parent.
        for (const auto &[name, parent] : {std::pair{"Shop", 0}, {"Cellar", 1}, {"Bar", 1}}) {
            stocks->Append();
            stocks->Fields(3).SetAsString(QString::fromLatin1(name));
            stocks->Fields(1).SetAsInteger(parent);
            stocks->Post();
        }
    }
    // Set before the dialog is made, since the dialog begins with the current warehouse selected.
    f.Data.Warehouse = 3;
    TNewStockCheckDialog dialog(nullptr, f.Folders);
    ASSERT_TRUE(dialog.Tree()->currentItem());
    EXPECT_EQ(dialog.Tree()->currentItem()->text(0), QStringLiteral("Bar"));
    dialog.Tree()->setCurrentItem(dialog.GetCurrentWarehouse(1));
    TBoxRecorder boxes;
    // Shop has two locations below it, so the dialog refuses to close and says why in a box.
    EXPECT_FALSE(dialog.CanCloseOnOk());
    boxes.Stop();
    EXPECT_EQ(boxes.Texts, QStringList{"\"Shop\" has sub-locations: choose one of them to count."});
    // The two options exclude each other: ticking either one clears the other, which is tried in
    // both directions.
    dialog.HistoryBox()->setChecked(true);
    dialog.EmptyBox()->setChecked(true);
    EXPECT_FALSE(dialog.HistoryBox()->isChecked());
    dialog.HistoryBox()->setChecked(true);
    EXPECT_FALSE(dialog.EmptyBox()->isChecked());
    // Cellar has no locations below it and may be counted.
    dialog.Tree()->setCurrentItem(dialog.GetCurrentWarehouse(2));
    ASSERT_TRUE(dialog.CanCloseOnOk());
    dialog.DescriptionEdit()->setText(QStringLiteral("cellar"));
    const int id = dialog.CreateCheckData(QDate(2024, 3, 1));
    EXPECT_EQ(id, 1);
    // Opened from the files to show that the chosen location and the description were stored with
    // the count.
    TStockCountEntry entry(f.Folders);
    ASSERT_TRUE(entry.Open(id));
    EXPECT_EQ(entry.Location(), 2);
    EXPECT_EQ(entry.Description, QStringLiteral("cellar"));
}

// The side panels narrow the lines by their products; the "Filters" panel shows it is in use; saving
// while narrowed keeps the hidden lines, and codes read in drop the filter first.
TEST(StockCountDialog, SidePanelsFilterTheLines)
{
    TCountFolder f;
    TEntryDialog d(f, 1);
    QAbstractItemModel *lines = d.Dialog->Lines();
    ASSERT_EQ(lines->rowCount(), 2);
    // Sorted, so the comparison is about which lines are visible and not about their order.
    const auto shown = [lines] {
        QList<int> plus;
        for (int row = 0; row < lines->rowCount(); ++row)
            plus << lines->index(row, 0).data(Qt::EditRole).toInt();
        std::sort(plus.begin(), plus.end());
        return plus;
    };
    struct Case {
        const char *Mask;
        QList<int> Shown;
    };
    // The mask has to match the whole PLU: "1" finds nothing although 100 begins with it, while
    // "2*" and "[12]00" use wildcards. An empty mask filters nothing.
    for (const Case &c : {Case{"2*", {200}}, Case{"1", {}}, Case{"[12]00", {100, 200}}, Case{"", {100, 200}}}) {
        d.Dialog->PluEdit()->setText(QString::fromLatin1(c.Mask));
        // Typing starts a timer of 700 ms rather than filtering at every key. The test checks that
        // it runs and then applies the filter itself instead of waiting.
        EXPECT_TRUE(d.Dialog->FilterTimer()->isActive());
        EXPECT_EQ(d.Dialog->FilterTimer()->interval(), 700);
        d.Dialog->ApplyFilter();
        EXPECT_EQ(shown(), c.Shown) << c.Mask;
        // The icon depends on there being a mask and not on what it finds, so "1" shows it with an
        // empty list.
        EXPECT_EQ(d.Dialog->FiltersPanel()->windowIcon().isNull(), *c.Mask == 0) << c.Mask;
    }
    EXPECT_EQ(d.Dialog->GroupsPanel()->windowTitle(), QStringLiteral(" Groups"));
    EXPECT_EQ(d.Dialog->SelectorsPanel()->windowTitle(), QStringLiteral(" Selectors"));

    // Just the line of 200 is visible when the count is saved.
    d.Dialog->PluEdit()->setText(QStringLiteral("2*"));
    d.Dialog->ApplyFilter();
    ASSERT_TRUE(d.Dialog->SaveClick());
    TStockCountEntry again(f.Folders);
    ASSERT_TRUE(again.Open(d.Dialog->Entry().ID()));
    EXPECT_EQ(again.Data().Count(), 2) << "the hidden line is saved too";

    // The code belongs to the hidden line of 100. Dropping the filter lets the user see the line
    // that has just been counted.
    d.Dialog->Collected({{QStringLiteral("5400001"), 3}}, false);
    EXPECT_EQ(shown(), (QList<int>{100, 200}));
    EXPECT_TRUE(d.Dialog->PluEdit()->text().isEmpty());
    EXPECT_TRUE(d.Dialog->FiltersPanel()->windowIcon().isNull());
}

// "Use order history" comes back in the next creation dialog of the user, kept under the dialog's name.
TEST(StockCountDialog, CreationKeepsUseOrderHistory)
{
    TCountFolder f;
    f.Data.FormsPath = f.Dir.path() + QStringLiteral("/forms/");
    QDir().mkpath(f.Data.FormsPath);
    f.Data.CurrentUserName = QStringLiteral("Anna");
    // The profile manager is process-wide; it is freed here so that the next use starts with the
    // folder and the user set above, and again at the end so that nothing keeps pointing at this
    // temporary folder.
    FreeProfileManager();
    // Both values are tried, because one of them equals the box's initial state and would pass
    // without anything having been restored.
    for (const bool history : {true, false}) {
        {
            TNewStockCheckDialog dialog(nullptr, f.Folders);
            // Called on each dialog before its layout is saved or restored, so both work with the
            // same set of kept properties.
            dialog.SetPropStoreProperties();
            dialog.HistoryBox()->setChecked(history);
            dialog.SaveLayout();
        }
        // The file lies under the user's name, so another user's choice is kept apart from this
        // one.
        EXPECT_TRUE(QFile::exists(f.Data.FormsPath + QStringLiteral("Profiles/Anna/NewStockCheckDialog.ini")));
        // A new dialog, made after the first one is gone, so the state it shows can come from the
        // stored file alone.
        TNewStockCheckDialog dialog(nullptr, f.Folders);
        dialog.SetPropStoreProperties();
        dialog.RestoreLayout();
        EXPECT_EQ(dialog.HistoryBox()->isChecked(), history);
    }
    FreeProfileManager();
}
