/*
 * Drives the cash-register report from the selection dialog to the printed text. Message boxes and
 * print output go through hooks that note them, and each document is exported as a PDF whose text
 * the tests search. A page test writes a day, queues the dialog's answer, calls Add and then
 * compares the rows of the tabs. The print tests skip the page and give TDataPrint a total made by
 * hand, so their figures do not depend on any table.
 */
#include "reports/catalogue/CashRegisterData.h"
#include "reports/catalogue/CashRegisterPrint.h"
#include "reports/catalogue/CashRegisterReport.h"
#include "reports/catalogue/ReporterSelect.h"

#include "core/MessageBoxes.h"
#include "platform/report/Report.h"
#include "reports/catalogue/tests/CashRegisterFixture.h"
#include "testing/ModalAnswer.h"
#include "testing/ProgramDateForm.h"
#include "testing/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeView>

namespace CashRegisterPageTests {

using TestSupport::Amount;

// Stations 1 "Shop" and 2 "Bistro", the shipped templates in the forms folder, and message boxes
// answered and noted.
class CashRegisterPageTest : public TestSupport::CashRegisterFixture {
protected:
    void SetUp() override
    {
        CashRegisterFixture::SetUp();
        QFile ini(Dir.filePath(QStringLiteral("Sales.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[POS1]\r\nPosName=Shop\r\n[POS2]\r\nPosName=Bistro\r\n");
        ini.close();
        // The paths end in a slash because file names are appended to them directly.
        Data.IniPath = Dir.path() + u'/';
        Data.PosIDList = {1, 2};
        // Comes after the ini file is written and the station numbers are set, since the station
        // names are to come from them.
        Data.LoadPosSystems();
        Data.FormsPath = Dir.filePath(QStringLiteral("FORMS")) + u'/';
        QDir().mkpath(Data.FormsPath);
        // The templates are copied into the test's own folder, so a test can remove one without
        // touching the source tree.
        for (const char *name : {"Cashflow.fr3", "UserReport.fr3", "OpenDrawer.fr3", "DeletedProducts.fr3", "AnnulationReport.fr3",
                                 "RetourReport.fr3"})
            ASSERT_TRUE(QFile::copy(TestSupport::SourceDir() + QStringLiteral("/forms/") + QString::fromLatin1(name),
                                    Data.FormsPath + QString::fromLatin1(name)));
        // Each box is answered with OK at once, so no test waits for a user, and its text is kept:
        // an empty Boxes at the end of a test means nothing was reported.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return MessageBoxes::OkButton;
        });
        // Receives the finished document instead of a preview window or a printer. Outputs grows
        // before the file is named, so the first document becomes out1.pdf, and Texts[n] always
        // belongs to Outputs[n].
        TDataPrint::SetOutputHook([this](TReport &document, bool toPrinter) {
            Outputs << (toPrinter ? QStringLiteral("print") : QStringLiteral("preview"));
            const QString pdf = Dir.filePath(QStringLiteral("out%1.pdf").arg(Outputs.size()));
            document.ExportPdf(pdf);
            Texts << PdfText(pdf);
        });
    }
    void TearDown() override
    {
        // Both hooks hold a pointer to this fixture and would outlive it, so they are taken out
        // before the fixture goes.
        TDataPrint::SetOutputHook({});
        MessageBoxes::SetHook({});
        CashRegisterFixture::TearDown();
    }

    // Needs the program pdftotext on the search path; when it can not be started the text is empty
    // and the checks for contained words fail.
    static QString PdfText(const QString &pdf)
    {
        QProcess process;
        // The layout option keeps the cells of a printed row together on one line, and the last
        // argument sends the text to standard output.
        process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        process.waitForFinished(60000);
        // The PDF's fonts join some letters ("fl", "ff", "fi") into one glyph.
        return QString::fromUtf8(process.readAllStandardOutput())
            .replace(QChar(0xFB02), QStringLiteral("fl"))
            .replace(QChar(0xFB00), QStringLiteral("ff"))
            .replace(QChar(0xFB01), QStringLiteral("fi"));
    }

    // The day of the worked example: start money 100.00, money in 20.00, cash sales 300.00,
    // money out 50.00, money end 365.00 at till 1.
    void WriteExampleDay()
    {
        TCheckRow put = CashRow(10, May10, "10:00", 1, 1, 1, 1, "20");
        put.TypeID = 3;
        TCheckRow take = CashRow(11, May10, "15:00", 1, 1, 1, 1, "50");
        take.TypeID = 1;
        take.Description = QStringLiteral("Bag 7");
        // The value is the PLU here: 2 pieces of product 55, which has no name in this data.
        TCheckRow deleted = CashRow(14, May10, "11:00", 2, 1, 0, 2, "55");
        deleted.TotalPrice = Amount("5");
        WriteCheckTable(ArchiveFolder(May10), {CashRow(3, May10, "08:00", 1, 1, 1, 1, "100"), put, take, deleted,
                                               Check(13, May10, "09:30", 2, 1), Check(13, May10, "12:00", 7, 1),
                                               CashRow(4, May10, "19:00", 1, 1, 1, 1, "365")});
        std::vector<std::unique_ptr<TTicket>> tickets;
        // The sales follow the payments and not the lines: the lines add up to 296, yet 300 was
        // paid in cash and 300 is what the report shows.
        tickets.push_back(Ticket(May10, 9, 1, 1, 1, 0, {{5, 10, "300"}, {6, -1, "-4"}}, {{1, "300"}}));
        tickets.push_back(Ticket(May10, 11, 2, 1, 1, 1, {{8, -2, "-6"}}, {}));
        // Paid by card, so the cash sales stay at 300. Its number is in the marked set below,
        // which leaves the void line without a ticket number.
        tickets.push_back(Ticket(May10, 12, 3, 1, 1, 0, {{6, -1, "-4"}}, {{3, "-4"}}));
        WriteJournal(May10, tickets, {3});
    }

    // Answers the next "Reporter" with a till report of one day.
    static void AnswerTillReport(int till, const QDate &day)
    {
        // This only queues the answer. It has to be called before page.Add(), which does not
        // return until its dialog is closed.
        TestSupport::AnswerNextModal([till, day](QWidget *dialog) {
            auto *select = dynamic_cast<TfrmSelect *>(dialog);
            ASSERT_NE(select, nullptr);
            select->RBPOS->setChecked(true);
            // Looked up by the till's number, because the list is sorted by name and a position in
            // it says nothing about the number.
            select->cmbPos->setCurrentIndex(select->cmbPos->findData(till));
            select->RadioButtonDate->setChecked(true);
            select->dtpDate->setDate(day);
            select->btnOK->click();
        });
    }

    static QStringList Row(const TqComputedRows &rows, int row)
    {
        QStringList cells;
        for (int column = 0; column < rows.columnCount(); ++column)
            cells << rows.Text(row, column);
        return cells;
    }

    QStringList Boxes, Outputs, Texts;
    const QDate May10{2024, 5, 10};
};

// ---- the reporter dialog ----

TEST_F(CashRegisterPageTest, TheReporterDialogGivesWhatWasChosen)
{
    struct Case {
        const char *What;
        bool Pos;
        int Item;             // the pick list's item
        bool Period;
        QDate From, To;
        int User, Till;
        QDate WantFrom, WantTo;
    };
    const QDate d1(2024, 3, 1), d3(2024, 3, 3);
    // Item 0 of a list stands for all of them: till 0 with user -1. Without a period the end date
    // becomes the start date, whatever the second field holds. In the last case the period is
    // reversed, and the dialog hands it on as entered, from March 3 to March 1.
    const Case cases[] = {
        {"all tills", true, 0, false, d1, d3, -1, 0, d1, d1},
        {"the bistro", true, 1, true, d1, d3, -1, 2, d1, d3},
        {"all users", false, 0, false, d3, d1, -1, 0, d3, d3},
        {"Bert", false, 2, true, d3, d1, 2, 0, d3, d1},
    };
    for (const Case &c : cases) {
        TfrmSelect dialog;
        // Sorted by name: "All POS", "Bistro", "Shop"; "ALL USERS", "Anna", "Bert", "Seán O'Brien".
        ASSERT_EQ(dialog.cmbPos->count(), 3);
        EXPECT_EQ(dialog.cmbPos->itemData(1).toInt(), 2);
        ASSERT_EQ(dialog.cmbUser->count(), 4);
        EXPECT_EQ(dialog.cmbUser->itemText(0), QStringLiteral("ALL USERS"));
        // The answer runs inside AskSelection below, while the dialog is open, so the enabled
        // states are checked on a live form right after the buttons were switched.
        TestSupport::AnswerNextModal([&](QWidget *) {
            (c.Pos ? dialog.RBPOS : dialog.RBUser)->setChecked(true);
            EXPECT_EQ(dialog.cmbPos->isEnabled(), c.Pos);
            EXPECT_EQ(dialog.cmbUser->isEnabled(), !c.Pos);
            (c.Pos ? dialog.cmbPos : dialog.cmbUser)->setCurrentIndex(c.Item);
            (c.Period ? dialog.RadioButtonPeriod : dialog.RadioButtonDate)->setChecked(true);
            EXPECT_EQ(dialog.dtpToDate->isEnabled(), c.Period);
            EXPECT_EQ(dialog.LabelTo->isEnabled(), c.Period);
            dialog.dtpDate->setDate(c.From);
            dialog.dtpToDate->setDate(c.To);
            dialog.chkDetMonAction->setChecked(true);
            dialog.btnOK->click();
        });
        QDate from, to;
        // No case expects 5, so a user or till that the dialog fails to write is noticed.
        int user = 5, till = 5;
        bool detailed = false, period = false;
        ASSERT_TRUE(dialog.AskSelection(from, to, user, till, detailed, period)) << c.What;
        EXPECT_EQ(user, c.User) << c.What;
        EXPECT_EQ(till, c.Till) << c.What;
        EXPECT_EQ(from, c.WantFrom) << c.What;
        EXPECT_EQ(to, c.WantTo) << c.What;
        EXPECT_EQ(period, c.Period) << c.What;
        EXPECT_TRUE(detailed);
    }

    // Cancel changes nothing.
    TfrmSelect dialog;
    TestSupport::AnswerNextModal([&](QWidget *) { dialog.btncancel->click(); });
    QDate from = d1, to = d3;
    int user = 7, till = 0;
    bool detailed = true, period = true;
    // On Cancel the call gives false and the caller's variables keep what they had before.
    EXPECT_FALSE(dialog.AskSelection(from, to, user, till, detailed, period));
    EXPECT_EQ(from, d1);
    EXPECT_EQ(to, d3);
    EXPECT_EQ(user, 7);
    EXPECT_TRUE(detailed);
}

TEST_F(CashRegisterPageTest, TheReporterDialogReopensWithTheLastChoice)
{
    const QDate d1(2024, 3, 1), d3(2024, 3, 3);
    struct Case {
        int User, Till;
        bool Pos;
        int PosData, UserData;
    };
    // A user of -1 opens the dialog on the tills, any other user on the users; the list not in use
    // then stands on its first entry, whose data is 0. User 7 is the fourth item, so the selection
    // goes by number and not by position.
    for (const Case &c : {Case{-1, 2, true, 2, 0}, Case{2, 0, false, 0, 2}, Case{7, 0, false, 0, 7}}) {
        TfrmSelect dialog;
        // The answer changes nothing and just presses OK, so what comes back must be what was
        // passed in.
        TestSupport::AnswerNextModal([&](QWidget *) {
            EXPECT_EQ(dialog.RBPOS->isChecked(), c.Pos);
            EXPECT_EQ(dialog.cmbPos->isEnabled(), c.Pos);
            EXPECT_EQ(dialog.lblPos->isEnabled(), c.Pos);
            EXPECT_EQ(dialog.cmbPos->currentData().toInt(), c.PosData);
            EXPECT_EQ(dialog.cmbUser->currentData().toInt(), c.UserData);
            EXPECT_TRUE(dialog.RadioButtonPeriod->isChecked());
            EXPECT_EQ(dialog.dtpDate->date(), d1);
            EXPECT_EQ(dialog.dtpToDate->date(), d3);
            EXPECT_TRUE(dialog.chkDetMonAction->isChecked());
            dialog.btnOK->click();
        });
        QDate from = d1, to = d3;
        int user = c.User, till = c.Till;
        bool detailed = true, period = true;
        ASSERT_TRUE(dialog.AskSelection(from, to, user, till, detailed, period));
        EXPECT_EQ(till, c.Till);
        EXPECT_EQ(user, c.User);
    }
}

// ---- the page ----

TEST_F(CashRegisterPageTest, ThePageShowsTheTabsOfATillReport)
{
    WriteExampleDay();
    // Sets the program's date form while this object lives, so the expected texts do not depend on
    // the machine.
    const TestSupport::TProgramDateForm dateForm("yyyy-mm-dd", u'-');
    TCashRegisterReport page;
    EXPECT_EQ(page.CommandName(CMD_ADD), QStringLiteral("Select"));
    EXPECT_EQ(page.AccessibleCommands(), CommandBit(1) | CommandBit(9) | CommandBit(10) | CommandBit(11));
    EXPECT_EQ(page.Pages()->count(), 6);

    // Nothing to preview or print before the first selection.
    page.Preview();
    // Without a result both calls do nothing, not even a message box or an empty document.
    page.Print();
    EXPECT_TRUE(Outputs.isEmpty());

    AnswerTillReport(1, May10);
    page.Add();
    ASSERT_NE(page.Result(), nullptr);
    EXPECT_EQ(page.Title()->text(), QStringLiteral("Shop\n2024-05-10"));
    EXPECT_FALSE(page.IsUser);
    // The rows are taken by reference, so later reads see the tab as it is after a sort.
    const TqComputedRows &flow = page.Rows(TCashRegisterReport::tabCashflow);
    ASSERT_EQ(flow.rowCount(), 9);
    EXPECT_EQ(Row(flow, 0), (QStringList{"08:00", "Start money", "", "100.00"}));
    EXPECT_EQ(Row(flow, 1), (QStringList{"10:00", "Float top-up", "", "20.00"}));
    EXPECT_EQ(Row(flow, 2), (QStringList{"", "Sales EUR", "", "300.00"}));
    EXPECT_EQ(Row(flow, 3), (QStringList{"", "Safe drop", "Bag 7", "-50.00"}));
    EXPECT_EQ(flow.Text(4, 0), QStringLiteral("-------------------------"));
    // 100 + 20 + 300 - 50 = 370. The difference two rows further down is money end minus soft
    // count: 365 - 370 = -5.
    EXPECT_EQ(Row(flow, 5), (QStringList{"", "Soft count", "", "370.00"}));
    EXPECT_EQ(Row(flow, 6), (QStringList{"19:00", "Money end", "", "365.00"}));
    EXPECT_EQ(Row(flow, 8), (QStringList{"", "Difference", "", "-5.00"}));

    const TqComputedRows &summary = page.Rows(TCashRegisterReport::tabUserReport);
    ASSERT_EQ(summary.rowCount(), 7);
    EXPECT_EQ(Row(summary, 0), (QStringList{"Sales", "300.00"}));
    EXPECT_EQ(Row(summary, 1), (QStringList{"Difference", "-5.00"}));
    // The percentage is taken the other way round, soft count minus money end, so it is positive
    // while the difference is negative: 5 / 370 = 1.35 %.
    EXPECT_EQ(Row(summary, 2), (QStringList{"Difference %", "1.35%"}));
    // The 10 sold pieces less the two voided ones give 8. The order's -2 is not part of it.
    EXPECT_EQ(Row(summary, 4), (QStringList{"QTY of products sold", "8"}));
    EXPECT_EQ(Row(summary, 5), (QStringList{"Number of orders", "1"}));
    EXPECT_EQ(Row(summary, 6), (QStringList{"Number of Tickets", "2"}));

    const TqComputedRows &drawer = page.Rows(TCashRegisterReport::tabOpenDrawer);
    // Two openings and the row with their total.
    ASSERT_EQ(drawer.rowCount(), 3);
    EXPECT_EQ(Row(drawer, 0), (QStringList{"2024-05-10 09:30", "Bert"}));
    EXPECT_EQ(drawer.Text(2, 0), QStringLiteral("Total : 2 times"));
    // "Time" once: newest first; then "User": by name, ascending.
    page.View(TCashRegisterReport::tabOpenDrawer)->header()->sectionClicked(0);
    EXPECT_EQ(drawer.Text(0, 1), QStringLiteral("Seán O'Brien"));
    page.View(TCashRegisterReport::tabOpenDrawer)->header()->sectionClicked(1);
    EXPECT_EQ(drawer.Text(0, 1), QStringLiteral("Bert"));
    page.View(TCashRegisterReport::tabOpenDrawer)->header()->sectionClicked(1);
    EXPECT_EQ(drawer.Text(0, 1), QStringLiteral("Seán O'Brien"));

    const TqComputedRows &deleted = page.Rows(TCashRegisterReport::tabDeletedProducts);
    ASSERT_EQ(deleted.rowCount(), 1);
    // The moment in the first cell is left out of the comparison. Deleted pieces are shown as a
    // negative quantity, so 2 becomes -2.
    EXPECT_EQ(Row(deleted, 0).mid(1), (QStringList{"", "55", "", "-2"}));

    const TqComputedRows &voided = page.Rows(TCashRegisterReport::tabAnnulation);
    ASSERT_EQ(voided.rowCount(), 2);
    EXPECT_EQ(Row(voided, 0), (QStringList{"2024-05-10 09:00", "1", "6", "", "-1", "-4.00"}));
    EXPECT_EQ(voided.Text(1, 1), QString()) << "a ticket with a marker row";
    const TqComputedRows &returned = page.Rows(TCashRegisterReport::tabRetour);
    ASSERT_EQ(returned.rowCount(), 1);
    EXPECT_EQ(returned.Text(0, 4), QStringLiteral("-2"));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();

    // A hidden tab is left out of preview and print.
    page.Choice(TCashRegisterReport::tabCashflow)->setChecked(false);
    EXPECT_FALSE(page.Pages()->isTabVisible(TCashRegisterReport::tabCashflow));
    page.Preview();
    page.Print();
    ASSERT_EQ(Outputs, (QStringList{"preview", "print"}));
    for (const QString &text : Texts) {
        EXPECT_FALSE(text.contains(QStringLiteral("Cash flow")));
        EXPECT_TRUE(text.contains(QStringLiteral("POS report"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Drawer openings")));
        EXPECT_TRUE(text.contains(QStringLiteral("Returned products")));
    }

    // Cancelling the next selection drops the result: nothing to print until the next one.
    TestSupport::AnswerNextModal([](QWidget *dialog) { static_cast<TfrmSelect *>(dialog)->btncancel->click(); });
    // Add drops the old result even though nothing new was chosen, so Outputs stays at the two
    // documents made above.
    page.Add();
    EXPECT_EQ(page.Result(), nullptr);
    page.Preview();
    EXPECT_EQ(Outputs.size(), 2);
}

TEST_F(CashRegisterPageTest, ASoftCountOfZeroGivesNoDifferencePercent)
{
    const TestSupport::TProgramDateForm dateForm("dd/mm/yyyy", u'/');
    TCashRegisterReport page;
    // Nothing was written for till 2, so start money, sales and money end are all zero. The page
    // must show this as plain zeros, without dividing by the soft count.
    AnswerTillReport(2, May10);
    page.Add();
    ASSERT_NE(page.Result(), nullptr);
    EXPECT_EQ(page.Title()->text(), QStringLiteral("Bistro\n10/05/2024"));
    const TqComputedRows &summary = page.Rows(TCashRegisterReport::tabUserReport);
    EXPECT_EQ(Row(summary, 1), (QStringList{"Difference", "0.00"}));
    EXPECT_EQ(Row(summary, 2), (QStringList{"Difference %", "0.00%"}));
}

TEST_F(CashRegisterPageTest, AnUnreadableDayIsNamedInABox)
{
    WriteCheckTable(ArchiveFolder(May10), {CashRow(3, May10, "08:00", 1, 1, 1, 1, "100")});
    QFile file(ArchiveFolder(May10) + QStringLiteral("CHECK.DBF"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The cut goes into the single row of the table, so the whole day is refused.
    ASSERT_TRUE(file.resize(file.size() - 10));
    file.close();
    TCashRegisterReport page;
    AnswerTillReport(1, May10);
    page.Add();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("10/05/2024"))) << Boxes[0].toStdString();
    // The cash flow is shown all the same, with the start money at zero, and the box tells the
    // user why.
    EXPECT_EQ(page.Rows(TCashRegisterReport::tabCashflow).Text(0, 3), QStringLiteral("0.00"));
}

// ---- printing ----

class CashRegisterPrintTest : public CashRegisterPageTest {
protected:
    // A total of two money-in entries, three takings, one money-out entry of 20.00 and a deleted
    // product of quantity 2 at 5.00.
    static std::unique_ptr<TReporterUser> Total()
    {
        auto user = std::make_unique<TReporterUser>();
        const auto money = [](const char *name, const char *amount, double moment) {
            auto entry = std::make_unique<TMoneyHandles>();
            // One name serves for both fields, because the money lists show the action and the
            // sales list shows the payment method.
            entry->FMoneyActionDescript = QString::fromLatin1(name);
            entry->FPaymentName = QString::fromLatin1(name);
            entry->FAmount = Amount(amount);
            entry->FDateHandling = moment;
            return entry;
        };
        user->FMoneyIn.push_back(money("Float top-up", "10", 45422.4));
        user->FMoneyIn.push_back(money("PUT MONEY", "5", 45422.5));
        // Takings are sums without a moment of their own, so they get 0.
        user->FSales.push_back(money("EUR", "12.50", 0));
        user->FSales.push_back(money("USD", "30", 0));
        user->FSales.push_back(money("Voucher", "7.25", 0));
        user->FMoneyOut.push_back(money("Safe drop", "20", 45422.75));
        user->FDeletedProductList.push_back(std::make_unique<TDeletedProduct>(
            TDeletedProduct{4711, QStringLiteral("Lemonade"), 2, Amount("5"), 0, false, 45422.6}));
        return user;
    }
    static TCashRegisterPrintJob Job(const TCashRegisterSections &sections)
    {
        TCashRegisterPrintJob job;
        job.Name = QStringLiteral("Seán O'Brien");
        job.DateFrom = QDate(2024, 3, 1);
        job.DateTo = QDate(2024, 3, 3);
        job.Period = true;
        job.IsUser = true;
        job.Sections = sections;
        // With the entries of Total() this gives a soft count of 100 + 15 + 49.75 - 20 = 144.75
        // against a counted 160.
        job.StartMoney = Amount("100");
        job.StopMoney = Amount("160");
        return job;
    }
};

TEST_F(CashRegisterPrintTest, TheTablesTakeTheTotal)
{
    const auto user = Total();
    TDataPrint printing;
    printing.PasUser(*user);
    // Money in and takings share this table side by side, so it has as many rows as the longer
    // list: two entries against three takings make three rows.
    ASSERT_EQ(printing.TableMoneyIn->RowCount(), 3);
    const int value = printing.TableMoneyIn->FieldIndex(QStringLiteral("Value"));
    const int payment = printing.TableMoneyIn->FieldIndex(QStringLiteral("PaymentValue"));
    EXPECT_EQ(printing.TableMoneyIn->Value(0, payment).toString(), QStringLiteral("12.5"));
    // The cell stays null, and so can print empty; a zero would look like an entry of 0.00.
    EXPECT_TRUE(printing.TableMoneyIn->Value(2, value).isNull()) << "the third row has no money put in";
    EXPECT_EQ(printing.TableMoneyIn->Value(2, payment).toString(), QStringLiteral("7.25"));
    // Money out and deleted products are stored positive in the total and turned negative for
    // printing: 20 becomes -20, and 2 pieces at 5 become -2 and -5.
    EXPECT_DOUBLE_EQ(printing.TableMoneyOut->Value(0, printing.TableMoneyOut->FieldIndex(QStringLiteral("Value"))).toDouble(), -20.0);
    auto &deleted = *printing.TabledeletedProducts;
    EXPECT_EQ(deleted.Value(0, deleted.FieldIndex(QStringLiteral("QTY"))).toInt(), -2);
    EXPECT_DOUBLE_EQ(deleted.Value(0, deleted.FieldIndex(QStringLiteral("Price"))).toDouble(), -5.0);
    // A deleted product has no ticket, so the column is left null.
    EXPECT_TRUE(deleted.Value(0, deleted.FieldIndex(QStringLiteral("Ticket"))).isNull());
}

TEST_F(CashRegisterPrintTest, ThePrintedSections)
{
    const auto user = Total();
    const TestSupport::TProgramDateForm dateForm("yyyy-mm-dd", u'-');
    std::vector<std::unique_ptr<TRetour>> voids, returns;
    // The values are ticket, moment, PLU, name, quantity and price. A ticket of -1 stands for a
    // line without a number, next to one with number 42.
    returns.push_back(std::make_unique<TRetour>(TRetour{-1, 45422.5, 88, QStringLiteral("Tonic"), -2, Amount("-6")}));
    returns.push_back(std::make_unique<TRetour>(TRetour{42, 45422.5, 89, QStringLiteral("Soda"), -1, Amount("-2")}));
    TDataPrint printing;
    printing.PasUser(*user);
    printing.PasAnnRet(voids, returns);

    // Only the returns.
    TCashRegisterSections onlyReturns{false, false, false, false, false, true};
    ASSERT_TRUE(printing.Print(false, Job(onlyReturns), *user)) << Boxes.join(u'\n').toStdString();
    ASSERT_EQ(Texts.size(), 1);
    const QString returnsText = Texts[0];
    EXPECT_TRUE(returnsText.contains(QStringLiteral("Returned products")));
    EXPECT_FALSE(returnsText.contains(QStringLiteral("Cash flow")));
    EXPECT_FALSE(returnsText.contains(QStringLiteral("Deleted products")));
    EXPECT_TRUE(returnsText.contains(QStringLiteral("Seán O'Brien"))) << returnsText.toStdString();
    EXPECT_TRUE(returnsText.contains(QStringLiteral("2024-03-01 - 2024-03-03")));
    EXPECT_TRUE(returnsText.contains(QStringLiteral("Tonic")));
    EXPECT_TRUE(returnsText.contains(QStringLiteral("42")));

    // Every section, one document.
    ASSERT_TRUE(printing.Print(true, Job({}), *user));
    ASSERT_EQ(Outputs, (QStringList{"preview", "print"}));
    const QString all = Texts[1];
    for (const char *title : {"Cash flow", "User report", "Drawer openings", "Deleted products", "Annulated products", "Returned products"})
        EXPECT_TRUE(all.contains(QString::fromLatin1(title))) << title;
    EXPECT_TRUE(all.contains(QStringLiteral("-20.00"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("-5.00")));
    EXPECT_TRUE(all.contains(QStringLiteral("Voucher")));
    EXPECT_TRUE(all.contains(QStringLiteral("7.25")));
    EXPECT_TRUE(all.contains(QStringLiteral("Lemonade")));
    // Soft count 100 + 15 + 49.75 - 20 = 144.75; money end 160: difference 15.25, -10.54 %.
    EXPECT_TRUE(all.contains(QStringLiteral("144.75")));
    EXPECT_TRUE(all.contains(QStringLiteral("15.25")));
    EXPECT_TRUE(all.contains(QStringLiteral("-10.54 %")));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();

    // One day: only its date.
    TCashRegisterPrintJob oneDay = Job(onlyReturns);
    // The tables still hold what was passed in above, so just the job changes. Without the period
    // the end date must not appear, though the job still has one.
    oneDay.Period = false;
    ASSERT_TRUE(printing.Print(false, oneDay, *user));
    EXPECT_TRUE(Texts[2].contains(QStringLiteral("2024-03-01")));
    EXPECT_FALSE(Texts[2].contains(QStringLiteral("2024-03-03")));
}

TEST_F(CashRegisterPrintTest, AMissingTemplateIsShownAndLeftOut)
{
    const auto user = Total();
    ASSERT_TRUE(QFile::remove(Data.FormsPath + QStringLiteral("RetourReport.fr3")));
    TDataPrint printing;
    printing.PasUser(*user);
    // The one chosen section has no template, so there is no document to give out: Print returns
    // false and names the file in a box.
    EXPECT_FALSE(printing.Print(false, Job({false, false, false, false, false, true}), *user));
    EXPECT_TRUE(Outputs.isEmpty());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("RetourReport.fr3"))) << Boxes[0].toStdString();

    // The other sections still go out.
    ASSERT_TRUE(printing.Print(false, Job({false, false, true, false, false, true}), *user));
    EXPECT_EQ(Boxes.size(), 2);
    EXPECT_TRUE(Texts[0].contains(QStringLiteral("Drawer openings")));
}

} // namespace CashRegisterPageTests
