/*
 * Tests the printing of promotions end to end, from table files in a temporary folder to report
 * rows and PDF text. SetUp writes small product, group, barcode and promotion tables; Setup builds
 * the print options with an automatic answer for the group question and an output that records the
 * rows and exports a PDF. Run wraps a print call, collects its message boxes and resets the
 * recorded rows, so the results are read after Run and before the next one. Further tests damage
 * or lock the tables, and work the group dialog on the same data.
 */
#include "core/MessageBoxes.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/report/Report.h"
#include "platform/report/ReportData.h"
#include "promotions/FrmCheckMe.h"
#include "promotions/PrintPromotions.h"
#include "promotions/model/PromoList.h"
#include "testing/ProgramDateForm.h"
#include "testing/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace print_promotions_test {

using TRowValues = std::vector<std::pair<const char *, QVariant>>;
struct TProduct { int Plu; const char *Name; const char *Group; const char *Price1; };
// The meaning of Key follows Kind: a PLU for 0 and 1, a group for 2, a set for 3 and 4. Prices and
// percentages are given as text and go through Price; Price1 counts only together with Spec.
struct TDetail { int ID, Promo, Kind, Key; const char *Value1; bool Spec = false; const char *Price1 = "0"; };
// Master is 0 for a main line; for an alternative it is the PLU of the main line it may replace,
// not that line's ID.
struct TSetLine { int ID, Set, Plu, Qty, Master; bool Spec = false; const char *Price1 = "0"; };

// Appends one record per entry. A row names only the fields it needs; the others keep what Append
// gives a new record, which is why most rows say nothing about L_DELETED.
void FillRows(const QString &folder, const QString &file, const std::vector<TRowValues> &rows)
{
    auto table = DbTest::OpenTable(folder, file);
    for (const auto &row : rows) {
        table->Append();
        for (const auto &[name, value] : row)
            table->FieldByName(QString::fromLatin1(name)).SetValue(value);
        table->Post();
    }
}

// Goes through Money so that the test data is parsed by the same rules as amounts elsewhere, then
// to a double for the currency fields.
QVariant Price(const char *text) { return Money::Parse(QString::fromLatin1(text)).ToDouble(); }

} // namespace print_promotions_test
using namespace print_promotions_test;

// Groups 1 Food > 2 Snacks, 3 Drinks > 4 Cold, 5 Gone (deleted). Products 10 Cola (Cold) 2.50,
// 11 Chips (Snacks) 1.00, 12 Cake (Snacks) 3.00, 13 Water (no group) 1.20, 14 Juice (Cold) 2.00.
// "March" runs from 1 to 10 March 2026 with a detail of every kind; "April" all April.
class TPrintPromotionsTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString Forms;

    void SetUp() override
    {
        const QString d = Dir.path();
        TFieldDefs product;
        product.Add("N_PLU", ftInteger);
        product.Add("C_NAME", ftString, 30);
        product.Add("C_RECEPT", ftString, 30);
        product.Add("C_GROUP", ftString, 10);
        product.Add("L_DELETED", ftBoolean);
        // There are eight price columns but only N_1 is filled below, so the eighth price prints
        // as 0.00€ wherever a price is shown.
        for (int i = 1; i <= 8; ++i)
            product.Add(QStringLiteral("N_%1").arg(i), ftCurrency);
        product.Add("ARTICLE", ftString, 20);
        // This definition is used for the barcode table too, which also has an N_PLU column.
        TIndexDefs byPlu;
        byPlu.Add("N_PLU", "N_PLU");
        DbTest::CreateTable(d, "Product.dbf", product, 3, byPlu);
        std::vector<TRowValues> rows;
        // C_RECEPT gets the name with " r" added, so the printed "Cola r" shows which of the two
        // name columns the report used.
        for (const TProduct &p : std::initializer_list<TProduct>{{10, "Cola", "4", "2.50"}, {11, "Chips", "2", "1.00"},
                                                                 {12, "Cake", "2", "3.00"}, {13, "Water", "", "1.20"},
                                                                 {14, "Juice", "4", "2.00"}})
            rows.push_back(TRowValues{{"N_PLU", p.Plu}, {"C_NAME", p.Name}, {"C_RECEPT", QStringLiteral("%1 r").arg(p.Name)},
                            {"C_GROUP", p.Group}, {"N_1", Price(p.Price1)}, {"ARTICLE", QStringLiteral("A%1").arg(p.Plu)}});
        FillRows(d, "Product.dbf", rows);

        TFieldDefs group;
        group.Add("C_GR", ftString, 10);
        group.Add("C_PARENT", ftString, 10);
        group.Add("C_DISPLAY", ftString, 30);
        group.Add("L_DELETED", ftBoolean);
        DbTest::CreateTable(d, "Groups.dbf", group);
        // C_PARENT holds the C_GR of the group above, with "0" for a top-level group. Only Gone is
        // marked deleted.
        FillRows(d, "Groups.dbf", {{{"C_GR", "1"}, {"C_PARENT", "0"}, {"C_DISPLAY", "Food"}},
                               {{"C_GR", "2"}, {"C_PARENT", "1"}, {"C_DISPLAY", "Snacks"}},
                               {{"C_GR", "3"}, {"C_PARENT", "0"}, {"C_DISPLAY", "Drinks"}},
                               {{"C_GR", "4"}, {"C_PARENT", "3"}, {"C_DISPLAY", "Cold"}},
                               {{"C_GR", "5"}, {"C_PARENT", "0"}, {"C_DISPLAY", "Gone"}, {"L_DELETED", true}}});

        TFieldDefs barcode;
        barcode.Add("N_PLU", ftInteger);
        barcode.Add("PACKAGEID", ftInteger);
        barcode.Add("C_BARCODE", ftString, 20);
        DbTest::CreateTable(d, "rtBarcode.dbf", barcode, 3, byPlu);
        // Cola has two barcodes with the one of package 0 stored second, and the print must still
        // pick it, ending in 105. Chips has only a barcode of package 3, which is then used.
        FillRows(d, "rtBarcode.dbf", {{{"N_PLU", 10}, {"PACKAGEID", 5}, {"C_BARCODE", "5400000000099"}},
                                  {{"N_PLU", 10}, {"PACKAGEID", 0}, {"C_BARCODE", "5400000000105"}},
                                  {{"N_PLU", 11}, {"PACKAGEID", 3}, {"C_BARCODE", "5400000000112"}}});

        CreatePromoTables(d);
        FillRows(d, "rtPromo.DBF", {{{"ID", 1}, {"NAME", "March"}, {"FROMDATE", QDate(2026, 3, 1)}, {"TODATE", QDate(2026, 3, 10)}},
                                {{"ID", 2}, {"NAME", "April"}, {"FROMDATE", QDate(2026, 4, 1)}, {"TODATE", QDate(2026, 4, 30)}}});
        rows.clear();
        // One detail of each kind from 0 to 7 for March, then a second special price for Cake that
        // counts only at the selected price 2.70, and a last one for Chips that belongs to April.
        for (const TDetail &x : std::initializer_list<TDetail>{
                 {1, 1, 0, 13, "0.99"}, {2, 1, 1, 10, "10"}, {3, 1, 2, 4, "15"}, {4, 1, 3, 1, "4.00"},
                 {5, 1, 4, 2, "5.00"}, {6, 1, 5, 2000, "3"}, {7, 1, 6, 10, "1"}, {8, 1, 7, 1, "1"},
                 {9, 1, 0, 12, "2.00", true, "2.70"}, {10, 2, 0, 11, "0.80"}})
            rows.push_back(TRowValues{{"ID", x.ID}, {"PROMOID", x.Promo}, {"REC_TYPE", x.Kind}, {"KEYDATA", x.Key},
                            {"VALUE1", Price(x.Value1)}, {"SPEC_PRICE", x.Spec}, {"PRICE1", Price(x.Price1)}});
        FillRows(d, "rtPromoDetl.DBF", rows);
        // Set 1 is a product set, so its QTY of 0 is no item count; set 2 is a quantity set of
        // three items.
        FillRows(d, "rtPromoSet.DBF", {{{"ID", 1}, {"NAME", "Snack box"}, {"QTY", 0}}, {{"ID", 2}, {"NAME", "Any three"}, {"QTY", 3}}});
        rows.clear();
        // Juice (14) names Chips (11) as its master and is therefore an alternative. The quantity
        // set takes Cola only at 1.80, and also lists PLU 99, which is not in the product table.
        for (const TSetLine &l : std::initializer_list<TSetLine>{{1, 1, 11, 2, 0}, {2, 1, 12, 1, 0}, {3, 1, 14, 2, 11},
                                                                  {4, 2, 10, 1, 0, true, "1.80"}, {5, 2, 99, 1, 0}})
            rows.push_back(TRowValues{{"ID", l.ID}, {"SETID", l.Set}, {"PLU", l.Plu}, {"QTY", l.Qty}, {"MASTER_PLU", l.Master},
                            {"SPEC_PRICE", l.Spec}, {"PRICE1", Price(l.Price1)}});
        FillRows(d, "rtPromoSetDtl.DBF", rows);
        Forms = TestSupport::SourceDir() + "/forms/";
    }

    // The rows printed, one text each: kind | PLU | name | price qty | price 1 | price 8 | barcode.
    QStringList Printed;
    // Texts of the message boxes raised during the last Run, in the order they appeared.
    QStringList Boxes;
    // Set by the output function below; a test that replaces that function creates no PDF and
    // can't use PdfText.
    QString Pdf;

    // `choose` may change the group check marks before they are accepted. The functions put into
    // the result refer to the fixture, so it must not outlive the test.
    TPrintPromotionsSetup Setup(const std::function<void(TProductgroupList &)> &choose = {}, const QString &forms = {})
    {
        TPrintPromotionsSetup setup;
        setup.DataPath = setup.RetailPath = Dir.path();
        // The test is for a null string, the default argument, so a folder passed by a test is
        // used exactly as written.
        setup.FormsPath = forms.isNull() ? Forms : forms;
        setup.AskGroups = [choose](TProductgroupList &groups) {
            // All groups are checked first, so without `choose` no group restricts the print.
            // Returning true stands for a confirmed dialog.
            for (int i = 0; i < groups.Count(); ++i)
                groups.GetItem(i)->Checked = true;
            if (choose)
                choose(groups);
            return true;
        };
        setup.Output = [this](TReport &report, bool) {
            // The rows are read through the report's data set, before any layout, so the
            // comparisons don't depend on the template; only PdfText looks at the laid-out result.
            IReportDataSet &rows = *report.DataSet("frxDBDataset1");
            for (int r = 0; r < rows.RowCount(); ++r) {
                QStringList cells;
                for (const char *field : {"Type Name", "PLU", "Name", "price Qty", "Price1", "Price8", "Barcode"})
                    cells << rows.Value(r, rows.FieldIndex(QString::fromLatin1(field))).toString();
                Printed << cells.join(u'|');
            }
            Pdf = Dir.filePath("out.pdf");
            report.ExportPdf(Pdf);
        };
        return setup;
    }

    template <class F>
    void Run(F &&print)
    {
        // The output function appends, so without clearing, a second print in the same test would
        // be compared together with the rows of the first.
        Printed.clear();
        Boxes.clear();
        // The hook stands in for the real box, which would wait for a click, and answers 0. It is
        // removed after the print because it refers to this fixture.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) { Boxes << text; return 0; });
        print();
        MessageBoxes::SetHook({});
    }

    // Needs the pdftotext program on the search path. If it can't be started the text is empty,
    // and the checks for expected words fail.
    QString PdfText() const
    {
        QProcess pdftotext;
        // -layout keeps the columns of a line together, and the final "-" sends the text to
        // standard output instead of a file.
        pdftotext.start("pdftotext", {"-layout", Pdf, "-"});
        pdftotext.waitForFinished(60000);
        return QString::fromUtf8(pdftotext.readAllStandardOutput());
    }
};

TEST_F(TPrintPromotionsTest, OnePromotionPrintsEachKindItsRows)
{
    Run([&] { PrintPromotion(false, 1, Setup()); });
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    // Cola at 2.50 less 10 percent gives 2.25. The set's total is 2 × 1.00 for Chips plus 1 × 3.00
    // for Cake, 5.00; Juice is listed under Chips but not added, being an alternative. The unknown
    // PLU 99 appears under its number. Kinds 5, 6 and 7 give no rows.
    const QStringList expected = {
        "Product promotion|13|Water r|Normal|1.20€|0.00€|",
        "Product promotion||||0.99€|0.00€|",
        "Product promotion|12|Cake r|From|2.70€|0.00€|",
        "Product promotion||||2.00€|0.00€|",
        "Product percentage|10|Cola r|Normal|2.50€|0.00€|5400000000105",
        "Product percentage|||Discount|10.00%|0.00%|",
        "Product percentage|||Promotion|2.25€|0.00€|",
        "Group percentage|4|Cold||||",
        "Product set||Snack box|||| ",
        "Product set|11|Chips r|2|1.00€|0.00€|5400000000112",
        "Product set|14|  Alt. Juice r||2.00€|0.00€|",
        "Product set|12|Cake r|1|3.00€|0.00€|",
        "Product set||Total price||5.00€|0.00€|",
        "Product set||Promotion price||4.00€|0.00€|",
        "Quantity set||Any three|3|5.00€|0.00€|",
        "Quantity set|10|Cola r|From price|1.80€|0.00€|5400000000105",
        "Quantity set||    99||||",
    };
    QStringList fixed = expected;
    fixed[1] = "Product promotion|||Promotion|0.99€|0.00€|";
    fixed[3] = "Product promotion|||Promotion|2.00€|0.00€|";
    fixed[7] = "Group percentage|4|Cold|||15.00%|";
    fixed[8] = "Product set||Snack box||||";
    EXPECT_EQ(Printed, fixed);
}

TEST_F(TPrintPromotionsTest, DaysChoosePromotionsAtTheEdgesOfTheirPeriod)
{
    struct TCase { QList<QDate> Days; QStringList Promotions; };
    // The first and last day of a period both count. The days are looked at one by one, not as a
    // range: 28 February and 11 March enclose the whole of March's promotion, yet select nothing.
    // With 30 April given before 5 March, the promotions still come out as March, April.
    const TCase cases[] = {
        {{QDate(2026, 2, 28), QDate(2026, 3, 11)}, {}},
        {{QDate(2026, 3, 10)}, {"March"}},
        {{QDate(2026, 3, 1)}, {"March"}},
        {{QDate(2026, 4, 30), QDate(2026, 3, 5)}, {"March", "April"}},
        {{QDate(2026, 5, 1)}, {}},
    };
    for (const TCase &c : cases) {
        QStringList names;
        TPrintPromotionsSetup setup = Setup();
        // Replaces the recording output, because only the promotion names matter here; they arrive
        // in the "Group Name" column of each row.
        setup.Output = [&](TReport &report, bool) {
            IReportDataSet &rows = *report.DataSet("frxDBDataset1");
            for (int r = 0; r < rows.RowCount(); ++r) {
                const QString name = rows.Value(r, rows.FieldIndex("Group Name")).toString();
                if (!names.contains(name))
                    names << name;
            }
        };
        Run([&] { PrintPromotions(false, c.Days, setup); });
        EXPECT_EQ(names, c.Promotions) << c.Days.first().toString().toStdString();
    }
}

TEST_F(TPrintPromotionsTest, UncheckedGroupsLeaveTheirProductsAndSetsOut)
{
    struct TCase { const char *Checked; QStringList Kinds; };
    // With group 2 the quantity set drops out, since its only known product is Cola in group 4.
    // With group 4 the product set stays because of its alternative Juice, although both main
    // lines are in group 2. Water has no group and keeps "Product promotion" in every case.
    const TCase cases[] = {
        {"", {"Product promotion"}},                                  // only Water, which has no group
        {"2", {"Product promotion", "Product set"}},                  // Cake, and the set with Chips
        {"4", {"Product promotion", "Product percentage", "Group percentage", "Product set", "Quantity set"}},
    };
    for (const TCase &c : cases) {
        Run([&] {
            PrintPromotions(false, {QDate(2026, 3, 5)}, Setup([&](TProductgroupList &groups) {
                // Compares the number as text, so the empty string matches no group and unchecks
                // them all. Parents are not checked along: group 2 counts even while its parent,
                // group 1, is unchecked.
                for (int i = 0; i < groups.Count(); ++i)
                    groups.GetItem(i)->Checked = QString::fromLatin1(c.Checked) == QString::number(groups.GetItem(i)->ID);
            }));
        });
        QStringList kinds;
        // A detail can print several rows, so each kind is kept once, at its first appearance;
        // here the order is part of the comparison.
        for (const QString &row : Printed)
            if (!kinds.contains(row.section('|', 0, 0)))
                kinds << row.section('|', 0, 0);
        EXPECT_EQ(kinds, c.Kinds) << "checked: " << c.Checked;
    }
}

TEST_F(TPrintPromotionsTest, SeekingAProductPrintsEveryDetailThatConcernsIt)
{
    struct TCase { int Plu; QStringList Rows; const char *ProductName; };
    const TCase cases[] = {
        {11, {"Product set", "Product promotion"}, "Chips r"},        // the set in March, its own price in April
        {14, {"Product set", "Group percentage"}, "Juice r"},         // an alternative; Cold's discount
        {99, {"Quantity set"}, "PLU 99"},                             // not in the product table
    };
    for (const TCase &c : cases) {
        // No day is passed: the search covers both promotions, which is how Chips is found in
        // March's set and in April's special price.
        Run([&] { SeekProductInPromotions(false, c.Plu, Setup()); });
        QStringList kinds;
        for (const QString &row : Printed)
            if (!kinds.contains(row.section('|', 0, 0)))
                kinds << row.section('|', 0, 0);
        // Both lists are sorted, so the test fixes which kinds are found but not the order in
        // which they print.
        QStringList sorted = kinds, expected = c.Rows;
        sorted.sort();
        expected.sort();
        EXPECT_EQ(sorted, expected) << c.Plu;
        // The product's name stands in the report's heading rather than in a detail row, so it is
        // looked up in the PDF; a product missing from the table is shown as "PLU" and its number.
        EXPECT_TRUE(PdfText().contains(QString::fromLatin1(c.ProductName))) << c.Plu;
    }
}

TEST_F(TPrintPromotionsTest, EachTemplatePrintsToPdf)
{
    const TestSupport::TProgramDateForm dateForm("dd/mm/yyyy", u'.');
    // Only 2 March falls into a promotion, but the heading names the first and the last chosen
    // day, so 28 February must appear in it too.
    Run([&] { PrintPromotions(false, {QDate(2026, 2, 28), QDate(2026, 3, 2)}, Setup()); });
    QString text = PdfText();
    // The chosen days are the program's text; the periods the template's, in the report layer's
    // form (which the program sets to its own at start).
    for (const char *seen : {"Promotions", "From 28.02.2026 until 02.03.2026", "March", "01/03/2026 - 10/03/2026",
                             "Cola r", "2.25€", "Total price", "15.00%"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(seen))) << seen << "\n" << text.toStdString();
    // The single-promotion print selects by ID, without any day: April comes out alone, with Chips
    // at its special price of 0.80.
    Run([&] { PrintPromotion(false, 2, Setup()); });
    text = PdfText();
    EXPECT_TRUE(text.contains("April") && text.contains("Chips r") && text.contains("0.80€")) << text.toStdString();
    EXPECT_FALSE(text.contains("March"));
    // Cola is in a percentage detail and in the quantity set, so the set's name must appear
    // although the search was for a product.
    Run([&] { SeekProductInPromotions(false, 10, Setup()); });
    text = PdfText();
    EXPECT_TRUE(text.contains("Promotions of a product") && text.contains("Cola r") && text.contains("Any three")) << text.toStdString();
}

TEST_F(TPrintPromotionsTest, TemplatesAreFoundInAFolderWithoutItsSeparator)
{
    QTemporaryDir empty;
    struct TCase { QString Folder; QString Box; };
    // Forms ends in a slash, and chopping one character removes it. The two empty folders differ
    // only by that slash and must give the same message, with exactly one slash before the file
    // name.
    const TCase cases[] = {
        {Forms.chopped(1), {}},
        {empty.path(), "Could not load " + empty.path() + "/trPromotion.fr3"},
        {empty.path() + "/", "Could not load " + empty.path() + "/trPromotion.fr3"},
    };
    for (const TCase &c : cases) {
        Run([&] { PrintPromotion(false, 1, Setup({}, c.Folder)); });
        EXPECT_EQ(Boxes, c.Box.isEmpty() ? QStringList() : QStringList{c.Box}) << c.Folder.toStdString();
        // Rows must be there exactly when no box is expected: a missing template may not produce
        // any output.
        EXPECT_EQ(Printed.isEmpty(), !c.Box.isEmpty());
    }
}

TEST_F(TPrintPromotionsTest, BadTablesEndThePrintNamingTheTableAndChangeNothing)
{
    // The first set row's QTY (after ID and NAME) holds text where the tills write a number.
    const auto wrongType = [](QByteArray bytes) {
        // A DBF header stores its own length in bytes 8 and 9, low byte first. The casts to
        // unsigned keep a byte above 127 from turning negative.
        const int header = quint8(bytes[8]) | quint8(bytes[9]) << 8;
        // The field descriptors are 32 bytes each and start at byte 32, with the field's width at
        // offset 16. QTY is the third field, so it begins after the record's one-byte deletion
        // mark plus the widths of ID and NAME.
        const int qty = 1 + quint8(bytes[32 + 16]) + quint8(bytes[64 + 16]);
        const int width = quint8(bytes[96 + 16]);
        // The text is padded to the field's width, so the record and the file keep their length
        // and only the value itself is unreadable as a number.
        bytes.replace(header + qty, width, QByteArray("many").leftJustified(width, ' '));
        return bytes;
    };
    struct TCase { const char *Kind; QString File; std::function<QByteArray(QByteArray)> Damage; QString Box; };
    // The first damage cuts the file inside its 32-byte header, the second gives the first field
    // an unknown type letter; both fail on opening. The third table opens well and fails only when
    // its rows are read, hence "load" in the message.
    const TCase cases[] = {
        {"a header that does not read", "rtPromoDetl.DBF", [](QByteArray b) { return b.left(20); }, "Can not open rtPromoDetl.DBF. Reason: "},
        {"a field list that does not read", "rtPromoSetDtl.DBF", [](QByteArray b) { b[32 + 11] = '\x01'; return b; }, "Can not open rtPromoSetDtl.DBF. Reason: "},
        {"text in a number field", "rtPromoSet.DBF", wrongType, "Can not load rtPromoSet.DBF. Reason: "},
    };
    for (const TCase &c : cases) {
        const QString path = QDir(Dir.path()).filePath(c.File);
        const QByteArray intact = DbTest::ReadFile(path), broken = c.Damage(intact);
        DbTest::WriteFile(path, broken);
        Run([&] { PrintPromotion(false, 1, Setup()); });
        // Exactly one box: the first error ends the print, with no follow-up messages from the
        // steps that would need the table.
        ASSERT_EQ(Boxes.size(), 1) << c.Kind;
        // Only the start is compared, as the reason after it is worded by the table layer.
        EXPECT_TRUE(Boxes[0].startsWith(c.Box)) << c.Kind << ": " << Boxes[0].toStdString();
        EXPECT_TRUE(Printed.isEmpty()) << c.Kind;
        // Reading a damaged table must not repair or rewrite it, so the bytes have to be the same
        // as before the print.
        EXPECT_EQ(DbTest::ReadFile(path), broken) << c.Kind;
        // Put back for the next case, which would otherwise meet two damaged tables and might name
        // the wrong one.
        DbTest::WriteFile(path, intact);
    }

    // Marking a promotion deleted while a till holds its row.
    QProcess child;
    // The lock is held by a second process running this test program in a helper role, as another
    // till would hold it.
    child.start(TestSupport::TestBinary(), {"--helper", "HoldRecordLock", Dir.path(), "rtPromo.DBF", "1"});
    QByteArray seen;
    // The helper reports when it has the lock; deleting before that could succeed and make the
    // result depend on timing.
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen));
    const QByteArray before = DbTest::ReadFile(QDir(Dir.path()).filePath("rtPromo.DBF"));
    {
        // The tables are loaded while the row is locked, so the lock must hinder only the change
        // and not the reading.
        TDataPrintPromotions module(Setup());
        ASSERT_FALSE(module.HasErrors(false));
        TDefItem *promo = module.promotionsList().GetByID(1);
        try {
            promo->Delete(true);
            ADD_FAILURE() << "no error";
        } catch (const Exception &error) {
            EXPECT_TRUE(error.Message().startsWith("Can not delete from rtPromo.dbf. Reason: Record locked by another user."))
                << error.what();
        }
        // The mark in memory must follow the file: after a failed delete the promotion still
        // counts as present.
        EXPECT_FALSE(promo->Deleted);
    }
    EXPECT_EQ(DbTest::ReadFile(QDir(Dir.path()).filePath("rtPromo.DBF")), before);
    // The helper keeps its lock until it is ended, so it is stopped here and waited for before the
    // temporary folder is removed.
    child.kill();
    child.waitForFinished(30000);
}

TEST_F(TPrintPromotionsTest, CheckGroupsDialogTakesBranchesAlong)
{
    TDataPrintPromotions module(Setup());
    ASSERT_FALSE(module.HasErrors(false));
    TProductgroupList &groups = module.ProductgroupList();
    TfrmCheckMe dialog;
    dialog.initialize(groups);
    EXPECT_EQ(dialog.windowTitle(), "Check groups");
    QTreeWidgetItem *top = dialog.ElItems->topLevelItem(0);
    ASSERT_EQ(top->text(0), "GROUPS");
    // Searches the whole tree, not only the top level, and gives null when no entry has this name,
    // as is expected for the deleted group.
    const auto node = [&](const QString &name) { return dialog.ElItems->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0); };
    EXPECT_EQ(node("Gone"), nullptr) << "deleted groups are left out";
    // Writes the check marks as five digits, in the order Food, Snacks, Drinks, Cold, GROUPS, and
    // compares the group objects with the tree on the way, so that neither can change without the
    // other.
    const auto checks = [&] {
        QString s;
        for (const char *name : {"Food", "Snacks", "Drinks", "Cold"}) {
            // Starts on the last group merely to have a valid object; the loop then replaces it
            // with the group of that name.
            const TDefItem *group = groups.GetItem(groups.Count() - 1);
            for (int i = 0; i < groups.Count(); ++i)
                if (groups.GetItem(i)->Name == name)
                    group = groups.GetItem(i);
            EXPECT_EQ(group->Checked, node(name)->checkState(0) == Qt::Checked) << name;
            s += group->Checked ? '1' : '0';
        }
        return s + (top->checkState(0) == Qt::Checked ? "1" : "0");
    };
    EXPECT_EQ(node("Snacks")->parent(), node("Food"));
    EXPECT_EQ(checks(), "11111");
    struct TStep { const char *Name; bool Check; const char *After; };   // Food Snacks Drinks Cold GROUPS
    // The steps build on each other. Unchecking Food leaves GROUPS checked because Drinks still
    // is; unchecking Cold then empties Drinks, and with it GROUPS. Checking Snacks brings back
    // Food and GROUPS but not Drinks, and checking Drinks takes Cold along.
    const TStep steps[] = {
        {"Food", false, "00111"},   // its subgroup follows
        {"Cold", false, "00000"},   // the last checked child takes its ancestors along
        {"Snacks", true, "11001"},  // a checked child checks every ancestor
        {"Drinks", true, "11111"},
    };
    for (const TStep &s : steps) {
        // Setting the state from code makes the tree report a changed item just as a click does,
        // so the dialog's own handling of branches is what runs.
        node(s.Name)->setCheckState(0, s.Check ? Qt::Checked : Qt::Unchecked);
        EXPECT_EQ(checks(), s.After) << s.Name;
    }
    // The two actions are found by their object names among the tree's children, so renaming them
    // or giving them another parent breaks this lookup.
    dialog.ElItems->findChild<QAction *>("UncheckAll")->trigger();
    EXPECT_EQ(checks(), "00000");
    dialog.ElItems->findChild<QAction *>("CheckAll")->trigger();
    EXPECT_EQ(checks(), "11111");
}
