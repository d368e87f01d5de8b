/*
 * Checks the payments-per-client page from end to end: journal tickets written to disk go in, and
 * the tree, the report text and the .xlsx rows come out. SetUp writes the same three tickets for
 * each test, and the expected figures derive from them: 20.00 for Bert, 29.75 for Anna, 49.75
 * together. A period has to be chosen with Select before the tree is read, printed or exported.
 * The base fixture collects message boxes, reports and opened files in lists that grow during a
 * test, so expected sizes and indexes depend on the order of the calls.
 */
#include "reports/catalogue/ClPaymentsView.h"

#include "reports/catalogue/DebiteurPrint.h"
#include "reports/catalogue/tests/ClientTicketsFixture.h"
#include "testing/ProgramDateForm.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QFileInfo>

namespace ClPaymentsViewTests {

class ClPaymentsViewTest : public TestSupport::ClientTicketsFixture {
protected:
    void SetUp() override
    {
        // The base goes first: it prepares the folders and the payment, user and client tables
        // that the tickets below refer to.
        ClientTicketsFixture::SetUp();
        // Anna (9) pays in all three methods, Bert (10) in euro; on two days.
        WriteDay(May13, Tickets(ClientTicket(May13, 9, 1, 9, {{1, "5"}, {3, "7.25", "1"}, {2, "10", "1.5"}}),
                                ClientTicket(May13, 10, 2, 10, {{1, "20", "1"}})));
        // This second euro payment makes Anna's EUR row span two days: 5 + 2.5 = 7.50 with a count
        // of 2. The 5 was written without a rate of its own and is still expected to count at
        // 1.0000.
        WriteDay(May14, Tickets(ClientTicket(May14, 9, 3, 9, {{1, "2.5", "1"}})));
    }

    // The tree's rows as "name|count|amount|rate|exchanged", children indented by two spaces.
    static QStringList TreeRows(const QAbstractItemModel &model, const QModelIndex &parent = {}, int depth = 0)
    {
        // Depth first: a row is followed by its whole subtree, and the recursion ends at a parent
        // without rows. Children are looked up under column 0, and the root's column count is used
        // at every depth.
        QStringList rows;
        for (int row = 0; row < model.rowCount(parent); ++row) {
            QStringList cells;
            for (int column = 0; column < model.columnCount(); ++column)
                cells << model.index(row, column, parent).data().toString();
            rows << QString(depth * 2, u' ') + cells.join(u'|');
            rows << TreeRows(model, model.index(row, 0, parent), depth + 1);
        }
        return rows;
    }
};

TEST_F(ClPaymentsViewTest, ListsClientsAndMethodsInTheTextOrderOfTheirKeys)
{
    TClPaymentsView page;
    // Attached before Select so that it watches the model while it is being filled. In Warning
    // mode a broken model rule is logged and does not fail the test.
    QAbstractItemModelTester tester(&page.Tree(), QAbstractItemModelTester::FailureReportingMode::Warning);
    page.Select(May13, May14);
    // Client 10 before client 9; methods by group: "10" USD, "2" Card, "9" EUR. Zeros are blank.
    EXPECT_EQ(TreeRows(page.Tree()), (QStringList{
        "van Dam Bert|1|||20.00",
        "  EUR|1|20.00|1.0000|20.00",
        "Anna|4|||29.75",
        "  USD|1|10.00|1.5000|15.00",
        "  Card|1|7.25|1.0000|7.25",
        "  EUR|2|7.50|1.0000|7.50",
    }));
    // Row 1 is Anna, whose method rows must be open without a click.
    EXPECT_TRUE(page.ResultList()->isExpanded(page.Tree().index(1, 0)));
}

TEST_F(ClPaymentsViewTest, GroupByDateClearsTheTreeUntilTheNextSelectionAndBringsItBack)
{
    // Two templates, because the report goes out once without dates and once with them.
    UseForms({QStringLiteral("TRBetaalwijzenPerDebiteur.fr3"), QStringLiteral("TRBetaalwijzenPerDebiteurPerMaand.fr3")});
    const TestSupport::TProgramDateForm dateForm("yyyy-mm-dd", u'-');
    TClPaymentsView page;
    page.Select(May13, May14);
    const QStringList plain = TreeRows(page.Tree());

    // Switching the option empties the tree, and with nothing selected Output returns false and
    // sends no report.
    page.chkGroupOnMonth()->click();
    EXPECT_TRUE(page.Data().GroupOnMonth());
    EXPECT_EQ(page.Tree().rowCount(), 0);
    EXPECT_FALSE(page.Output(false));
    EXPECT_TRUE(Outputs.isEmpty());

    // Switching back restores the earlier rows without a new Select. The preview that follows
    // becomes Outputs[0].
    page.chkGroupOnMonth()->click();
    EXPECT_EQ(TreeRows(page.Tree()), plain);
    EXPECT_TRUE(page.Output(false));

    page.chkGroupOnMonth()->click();
    page.Select(May13, May14);
    // With dates, a method row gains a month level and below it a day level: EUR 7.50 splits into
    // 5.00 on the 13th and 2.50 on the 14th. These date rows leave the rate column blank.
    const QStringList dated = TreeRows(page.Tree());
    EXPECT_TRUE(dated.contains(QStringLiteral("  EUR|2|7.50|1.0000|7.50"))) << dated.join(u'\n').toStdString();
    EXPECT_TRUE(dated.contains(QStringLiteral("    2024-05|2|7.50||7.50")));
    EXPECT_TRUE(dated.contains(QStringLiteral("      2024-05-13|1|5.00||5.00")));
    EXPECT_TRUE(dated.contains(QStringLiteral("      2024-05-14|1|2.50||2.50")));
    EXPECT_TRUE(page.Output(true));
    // The earlier preview and this print, so the dated report is at index 1.
    ASSERT_EQ(Outputs.size(), 2);
    EXPECT_TRUE(Outputs[1].startsWith(QStringLiteral("print\n")));
    EXPECT_TRUE(ReportTest::InOrder(Outputs[1], {"2024-05-13 - 2024-05-14", "van Dam Bert", "XXXX", "EUR", "13/05/2024", "20.00", "Anna",
                                                 "XXXXX", "USD", "15.00", "EUR", "13/05/2024", "5.00", "14/05/2024", "2.50", "Total", "29.75"}))
        << Outputs[1].toStdString();
}

TEST_F(ClPaymentsViewTest, APrintMasksCardNumbersAndAMissingTemplateIsNamed)
{
    UseForms({QStringLiteral("TRBetaalwijzenPerDebiteur.fr3")});
    const TestSupport::TProgramDateForm dateForm("yyyy-mm-dd", u'-');
    TClPaymentsView page;
    page.Select(May13, May14);
    ASSERT_TRUE(page.Output(false));
    ASSERT_EQ(Outputs.size(), 1);
    // The mask has one X per character: K-77 gives XXXX and 12345 gives XXXXX. Anna's total is 15
    // + 7.25 + 7.5 = 29.75, and Bert's 20 brings the grand total to 49.75.
    EXPECT_TRUE(ReportTest::InOrder(Outputs[0], {"Payments per client", "2024-05-13 - 2024-05-14", "10", "van Dam Bert", "XXXX", "EUR", "1",
                                                 "20.00", "1.0000", "20.00", "9", "Anna", "XXXXX", "USD", "10.00", "1.5000", "15.00",
                                                 "Total", "4", "29.75", "Grand total", "5", "49.75"}))
        << Outputs[0].toStdString();
    // An ordered search for expected texts would not notice a card number printed elsewhere, so
    // its absence is checked separately.
    EXPECT_FALSE(Outputs[0].contains(QStringLiteral("12345")));
    EXPECT_FALSE(Outputs[0].contains(QStringLiteral("K-77")));

    // Removing the file after a successful output shows that an earlier success does not carry
    // over to the next call. The failure gives one box with the full path, and the number of
    // outputs stays at 1.
    QFile::remove(Data.FormsPath + QStringLiteral("TRBetaalwijzenPerDebiteur.fr3"));
    EXPECT_FALSE(page.Output(true));
    EXPECT_EQ(Boxes, QStringList{Data.FormsPath + QStringLiteral("TRBetaalwijzenPerDebiteur.fr3 not found")});
    EXPECT_EQ(Outputs.size(), 1);
}

TEST_F(ClPaymentsViewTest, ExportsMaskedRowsAndWritesNothingForARangeWithoutPayments)
{
    // No template is copied, as the export works without one, but the call also installs the file
    // opener and the program arguments.
    UseForms({});
    TClPaymentsView page;
    const QString file = Dir.filePath(QStringLiteral("payments.xlsx"));
    page.Select(QDate(2024, 5, 1), QDate(2024, 5, 1));
    Boxes.clear();
    EXPECT_FALSE(page.Export(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(Opened.isEmpty());

    page.Select(May13, May14);
    ASSERT_TRUE(page.Export(file));
    EXPECT_EQ(Opened, QStringList{QFileInfo(file).absoluteFilePath()});
    // None is an empty cell: Anna has no client group, while Bert's group gives Gold.
    EXPECT_EQ(XlsxRows(file), (QStringList{
        "'ClientID'|'Client'|'ClType'|'CardID'|'Betaalwijze'|'Aantal bonnen'|'Waarde'|'Wisselkoers'|'Bedrag'",
        "10|'van Dam Bert'|'Gold'|'XXXX'|'EUR'|1|20|1|20",
        "9|'Anna'|None|'XXXXX'|'USD'|1|10|1.5|15",
        "9|'Anna'|None|'XXXXX'|'Card'|1|7.25|1|7.25",
        "9|'Anna'|None|'XXXXX'|'EUR'|2|7.5|1|7.5",
    }));

    // With dates, a row per day; started with "NoShowInExcel" the file is not opened.
    CatalogueExport::SetArguments([] { return QStringList{QStringLiteral("tallric"), QStringLiteral("-NoShowInExcel")}; });
    page.chkGroupOnMonth()->click();
    page.Select(May13, May14);
    ASSERT_TRUE(page.Export(file));
    // Still the single entry from the first export.
    EXPECT_EQ(Opened.size(), 1);
    const QStringList rows = XlsxRows(file);
    // A header and five rows: one for Bert, and for Anna one USD, one Card and two EUR rows, one
    // per day.
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0], QStringLiteral("'ClientID'|'Client'|'ClType'|'CardID'|'Betaalwijze'|'Datum'|'Aantal bonnen'|'Waarde'|'Wisselkoers'|'Bedrag'"));
    // The day is a date cell, not text.
    EXPECT_EQ(rows[4], QStringLiteral("9|'Anna'|None|'XXXXX'|'EUR'|datetime.datetime(2024, 5, 13, 0, 0)|1|5|1|5"));
    EXPECT_EQ(rows[5], QStringLiteral("9|'Anna'|None|'XXXXX'|'EUR'|datetime.datetime(2024, 5, 14, 0, 0)|1|2.5|1|2.5"));
}

TEST_F(ClPaymentsViewTest, StoppingTheExportWritesNoFile)
{
    UseForms({});
    TClPaymentsView page;
    page.Select(May13, May14);
    const QString file = Dir.filePath(QStringLiteral("stopped.xlsx"));
    for (int stopAt : {1, 3}) {   // the first round (per client) and the second (per row)
        // Starts again at 0 for each stop point. With two clients, steps 1 and 2 fall in the first
        // round and step 3 opens the second, so each round is interrupted once.
        int steps = 0;
        TDebiteurData::SetProgressHook([&](TProgressDlg &progress) {
            if (++steps == stopAt)
                progress.reject();
        });
        EXPECT_FALSE(page.Export(file)) << stopAt;
        EXPECT_FALSE(QFileInfo::exists(file)) << stopAt;
    }
    // The fixture's TearDown does not reset this hook, and the last lambda refers to a counter
    // that no longer exists, so it has to be cleared here.
    TDebiteurData::SetProgressHook({});
    EXPECT_TRUE(Opened.isEmpty());
}

} // namespace ClPaymentsViewTests
