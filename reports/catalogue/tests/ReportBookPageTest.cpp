/*
 * Drives the report book page and its editor dialog against DBF tables, and checks the tree, the
 * rows written, the message boxes and the reports printed. The fixture fills the tables first,
 * then OpenPage builds a page whose pump and preview frames carry test hooks. Those hooks append
 * to Frames and Printed, which the run tests compare. A test that opens a dialog queues its answer
 * beforehand, because the page call behind it comes back only when the dialog is closed. Written
 * rows are read through a table opened anew, not through the page.
 */
#include "foundation/logging.h"
#include "platform/db/Session.h"
#include "platform/report/Report.h"
#include "platform/report/ReportSettings.h"
#include "reports/catalogue/PeriodArrayFrame.h"
#include "reports/catalogue/ReportBook.h"
#include "reports/catalogue/ReportBookDlg.h"
#include "reports/catalogue/ReportBooks.h"
#include "reports/catalogue/ReportTreeRows.h"
#include "reports/catalogue/tests/ReportCatalogueFixture.h"
#include "reports/framework/ReportDataPump.h"
#include "testing/ModalAnswer.h"
#include "testing/ProgramDateForm.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <cstring>
#include <optional>

using namespace CatalogueTesting;

namespace ReportBookPageTests {

// The catalogue installation with book 40 "Daily" (groups Week and Month, for Anna and Bert) and
// book 50 "Mixed" (Week, the Secret group Anna may not see and the gone group 999, for Anna).
class ReportBookPage : public CatalogueInstallation {
protected:
    void SetUp() override
    {
        CatalogueInstallation::SetUp();
        CreateReportBooksTable(Data);
        CreateReportBookTrustTable(Data);
        auto books = DbTest::OpenTable(Data, "REPORTBOOKS.DBF");
        // Parent 0 marks a book; in the other rows Parent is the book's ID and Rep the group it
        // runs. So {42, 40, 200} is Daily's second entry, Month. Entries carry no name of their
        // own, the tree takes it from the group.
        const struct { int ID, Parent, Rep; const char *Name; } rows[] = {
            {40, 0, 0, "Daily"}, {41, 40, 100, ""}, {42, 40, 200, ""},
            {50, 0, 0, "Mixed"}, {51, 50, 100, ""}, {52, 50, 300, ""}, {53, 50, 999, ""}};
        for (const auto &row : rows) {
            books->Append();
            books->FieldByName("N_ID").SetAsInteger(row.ID);
            books->FieldByName("N_PARENT").SetAsInteger(row.Parent);
            books->FieldByName("REP_ID").SetAsInteger(row.Rep);
            // User 0 owns the base rows. A user's own copy of a book has the same N_ID with that
            // user's number, as in "501/1/Quarter".
            books->FieldByName("USER_ID").SetAsInteger(0);
            books->FieldByName("C_NAME").SetAsString(row.Name);
            books->Post();
        }
        auto trust = DbTest::OpenTable(Data, "TRUSTEDRBUSERS.DBF");
        for (const auto &[book, user] : {std::pair{40, 1}, std::pair{40, 2}, std::pair{50, 1}}) {
            trust->Append();
            trust->FieldByName("RBOOK_ID").SetAsInteger(book);
            trust->FieldByName("USER_ID").SetAsInteger(user);
            trust->Post();
        }
        // AcceptKey settles the request GenerateKey opened and leaves the counter at 500. The next
        // book key is then 501, clear of the ids 40 to 53 above, and the test that adds a book
        // counts on it.
        int keyDef = 0;
        KeyGenerator()->GenerateKey("reportbooks.dbf", "SalesDir", keyDef, "N_ID");
        KeyGenerator()->AcceptKey(500);
    }

    // With catchPrints false the frame keeps its own print job, so that a run gets as far as
    // choosing and opening a printer. Otherwise only the report's title is noted.
    std::unique_ptr<TReportBookForm> OpenPage(bool catchPrints = true)
    {
        auto page = std::make_unique<TReportBookForm>();
        page->CreatePump = [](QWidget *) {
            auto pump = std::make_unique<TReportDataPump>(nullptr);
            pump->SetEventInterval(0);
            return pump;
        };
        // catchPrints is captured by value because the hook is called after OpenPage has returned.
        // The captured this is the fixture, so a page must not outlive the test.
        page->OnPrepareFrame = [this, catchPrints](TReportFrame &frame) {
            Frames << frame.Title() + " | " + frame.Range();
            frame.SetFileOpener([](const QString &) {});
            if (catchPrints)
                frame.SetPrintJob([this](TReport &report) { Printed << report.Title(); });
        };
        page->OpenView();
        return page;
    }
    // Flattens the two-level tree model into one text per book, "Daily: Week, Month".
    // page.BookRows is that model, not the fixture's method of the same name below. A book with no
    // visible entry would read "Name: ".
    static QStringList Tree(const TReportBookForm &page)
    {
        QStringList texts;
        const TReportTreeRows &rows = *page.BookRows;
        for (int i = 0; i < rows.rowCount(); ++i) {
            const QModelIndex book = rows.index(i, 0);
            QStringList entries;
            for (int j = 0; j < rows.rowCount(book); ++j)
                entries << rows.index(j, 0, book).data().toString();
            texts << book.data().toString() + ": " + entries.join(", ");
        }
        return texts;
    }
    // The book rows of REPORTBOOKS.DBF as "id/user/name".
    QSet<QString> BookRows()
    {
        QSet<QString> rows;
        auto table = DbTest::OpenTable(Data, "REPORTBOOKS.DBF");
        for (table->First(); !table->Eof(); table->Next())
            if (table->FieldByName("N_PARENT").AsInteger() == 0)
                rows << QStringLiteral("%1/%2/%3").arg(table->FieldByName("N_ID").AsInteger())
                            .arg(table->FieldByName("USER_ID").AsInteger()).arg(table->FieldByName("C_NAME").AsString());
        return rows;
    }

    // The groups of a book's base entry rows, in record order.
    QList<int> EntryGroups(int bookID)
    {
        QList<int> groups;
        auto table = DbTest::OpenTable(Data, "REPORTBOOKS.DBF");
        // The user test leaves out entries belonging to a user's copy, which have the same
        // N_PARENT. Order is kept, since a changed book must hold its groups in the expected
        // sequence: {300, 200} is not {200, 300}.
        for (table->First(); !table->Eof(); table->Next())
            if (table->FieldByName("N_PARENT").AsInteger() == bookID && table->FieldByName("USER_ID").AsInteger() == 0)
                groups << table->FieldByName("REP_ID").AsInteger();
        return groups;
    }

    QStringList Frames;
    QStringList Printed;
};

} // namespace ReportBookPageTests

using namespace ReportBookPageTests;

TEST_F(ReportBookPage, NewBookStartsWithTheCreatorsPersonnelGroupAndChecksItsClosing)
{
    auto page = OpenPage();
    for (const int user : {1, 0}) {
        // The user has to be set before the editor is built, which picks the checked names from
        // it: user 1 finds both members of her group checked, user 0 finds nobody.
        Module->CurrentUserID = user;
        TReportBookEditor editor(nullptr, true, 600, page->Books());
        QStringList checked;
        for (QTreeWidgetItem *node : editor.CheckedUserNodes())
            checked << node->text(0);
        EXPECT_EQ(checked, user == 1 ? QStringList({"Anna", "Bert"}) : QStringList()) << user;
        if (user == 1) {
            EXPECT_TRUE(editor.IsReadOnly(editor.UserNode(1)));     // the creator keeps the own trust
        }
    }
    BeAnna();

    TReportBookEditor editor(nullptr, true, 600, page->Books());
    editor.LoadReports(page->ReportList());
    editor.SetTitle("   ");
    // No report is checked yet either, but the title is looked at first, so box 0 is about the
    // title. value() yields an empty text where no box came up, which fails the comparison instead
    // of reading past the list.
    editor.TryAccept();
    EXPECT_EQ(Boxes.value(0), "The reportbook must have a title.");
    editor.SetTitle("Quarter");
    editor.TryAccept();
    EXPECT_EQ(Boxes.value(1), "Please select at least one report.");
    EXPECT_EQ(editor.result(), 0);
}

TEST_F(ReportBookPage, AddingABookWritesItsRowsTrustAndTheCreatorsCopy)
{
    auto page = OpenPage();
    EXPECT_EQ(Tree(*page), (QStringList{"Daily: Week, Month", "Mixed: Week"}));    // hidden and gone groups unshown
    TestSupport::AnswerNextModal([](QWidget *dialog) {
        auto *editor = static_cast<TReportBookEditor *>(dialog);
        editor->SetTitle("Quarter");
        editor->clbReports->item(1)->setCheckState(Qt::Checked);
        editor->pcTrusts->setCurrentIndex(1);
        // Checking the group node checks its members with it: user 3 is trusted below though only
        // the group was touched.
        editor->GroupNode(2)->setCheckState(0, Qt::Checked);    // Staff: Carl
        editor->OKButton->click();
    });
    page->Add();
    EXPECT_TRUE(BookRows().contains("501/0/Quarter"));
    EXPECT_TRUE(BookRows().contains("501/1/Quarter"));     // Anna's copy
    EXPECT_EQ(Tree(*page).last(), "Quarter: Month");
    EXPECT_EQ(page->GroupsTree->currentIndex().data().toString(), "Quarter");
    // Group n sets bit n - 1: the creator's group 1 gives 1 and Staff, group 2, gives 2, together
    // 3.
    EXPECT_EQ(page->SelectedBook()->Trust, "3");            // Managers and Staff
    TReportBookTrustList trust(Data);
    for (int user : {1, 2, 3})
        EXPECT_TRUE(trust.IsUserTrusted(user, 501)) << user;

    // A cancelled book gives its key back.
    TestSupport::AnswerNextModal([](QWidget *dialog) { static_cast<TReportBookEditor *>(dialog)->CancelButton->click(); });
    page->Add();
    int keyDef = 0;
    // From 500 the book took 501, which Anna's copy shares, and its single entry 502. Had the
    // cancelled dialog used up a key, this would be 504.
    EXPECT_EQ(KeyGenerator()->GenerateKey("reportbooks.dbf", "SalesDir", keyDef, "N_ID"), 503);    // after the book and its entry
    KeyGenerator()->CancelKey();
}

TEST_F(ReportBookPage, ARefusedNewBookWritesNothingAndSaysWhy)
{
    // The default session is shared by the tests in this process, so the short wait has to be
    // undone. The guard does it also when an ASSERT leaves the test early.
    TSession::Default().SetLockWaitMs(50);
    const auto restore = qScopeGuard([] { TSession::Default().SetLockWaitMs(5000); });
    const QString trustFile = QDir(Data).filePath("TRUSTEDRBUSERS.DBF");
    struct Case { const char *name; bool damagedTrust; const char *box; };
    // The order matters: the trust table is not repaired after its case, so that case comes last.
    const Case cases[] = {
        {"books held by a till", false, "The report books are being written by another station; try again."},
        {"trust table unreadable", true, "Can not create the report book. Reason: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.damagedTrust) {
            QFile damaged(trustFile);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(damaged.write("\x01\x02\x03", 3), 3);   // no table header
        }
        auto page = OpenPage();
        const QSet<QString> before = BookRows();
        Boxes.clear();
        // optional lets one case go without a lock. It is taken after the page has loaded and the
        // first snapshot is read, and dropped again before the rows are compared.
        std::optional<TestSupport::TTillRecordLock> till;
        if (!c.damagedTrust)
            till.emplace(QDir(Data).filePath("REPORTBOOKS.DBF"), 0);   // the table's lock
        TestSupport::AnswerNextModal([](QWidget *dialog) {
            auto *editor = static_cast<TReportBookEditor *>(dialog);
            editor->SetTitle("Quarter");
            editor->clbReports->item(1)->setCheckState(Qt::Checked);
            editor->OKButton->click();    // Anna and Bert are trusted as the creator's group
        });
        page->Add();
        till.reset();
        ASSERT_EQ(Boxes.size(), 1) << Boxes.join(" / ").toStdString();
        EXPECT_TRUE(Boxes[0].startsWith(c.box)) << Boxes[0].toStdString();
        if (c.damagedTrust) {
            EXPECT_GT(Boxes[0].size(), qsizetype(strlen(c.box)));    // the table's own error follows
        }
        EXPECT_EQ(BookRows(), before);
        EXPECT_EQ(Tree(*page).filter("Quarter"), QStringList());
    }
}

TEST_F(ReportBookPage, ChangingKeepsHiddenGroupsDropsVanishedOnesAndEntriesSelectTheirBook)
{
    auto page = OpenPage();
    page->SelectReport(50);
    TestSupport::AnswerNextModal([](QWidget *dialog) {
        auto *editor = static_cast<TReportBookEditor *>(dialog);
        EXPECT_EQ(editor->GetTitle(), "Mixed");
        EXPECT_EQ(editor->clbReports->item(0)->checkState(), Qt::Checked);     // Week
        EXPECT_EQ(editor->clbReports->item(1)->checkState(), Qt::Unchecked);   // Month
        editor->OKButton->click();
    });
    // Anna has no copy of book 50, so the change goes to the base entries, which EntryGroups
    // reads.
    page->Change();
    // Anna's untouched OK: the Secret group she may not see stays for everybody, the gone one goes.
    EXPECT_EQ(EntryGroups(50), (QList<int>{100, 300}));
    EXPECT_EQ(page->SelectedBook()->Entries.size(), 2U);
    EXPECT_EQ(Tree(*page).last(), "Mixed: Week");

    // Unchecking Week and checking Month keeps Secret in its place.
    TestSupport::AnswerNextModal([](QWidget *dialog) {
        auto *editor = static_cast<TReportBookEditor *>(dialog);
        editor->clbReports->item(0)->setCheckState(Qt::Unchecked);
        editor->clbReports->item(1)->setCheckState(Qt::Checked);
        editor->OKButton->click();
    });
    page->Change();
    // From {100, 300}: 100 is unchecked and goes, 300 stays where it was, and the newly checked
    // 200 is put after it.
    EXPECT_EQ(EntryGroups(50), (QList<int>{300, 200}));
    EXPECT_EQ(Tree(*page).last(), "Mixed: Month");

    // An entry of another book selects that book and shows its periods.
    page->GroupsTree->setCurrentIndex(page->BookRows->index(1, 0, page->BookItem(40)));
    // The index set was row 1 under Daily, its Month entry. The selection moves up to the book
    // itself, since periods belong to a book, not to an entry.
    EXPECT_EQ(page->GroupsTree->currentIndex(), page->BookItem(40));
    EXPECT_EQ(page->SelectedBook()->ID, 40);
}

TEST_F(ReportBookPage, ABookRunsItsVisibleGroupsIntoOnePreview)
{
    const TestSupport::TProgramDateForm dateForm("dd/mm/yyyy", u'/');
    auto page = OpenPage();
    page->SelectReport(40);
    ASSERT_TRUE(page->MakeReport(1));
    EXPECT_EQ(Frames, QStringList{"Daily | 13/12/2024"});
    EXPECT_EQ(Printed, (QStringList{"Sales A", "Sales B", "Stock"}));

    Printed.clear();
    page->SelectReport(50);
    ASSERT_TRUE(page->MakeReport(1));
    EXPECT_EQ(Printed, (QStringList{"Sales A", "Sales B"}));     // Secret and the gone group do not run
}

TEST_F(ReportBookPage, ChangedPeriodsBecomeTheUsersCopyAndDeletingItRestoresTheBase)
{
    {
        auto page = OpenPage();
        page->SelectReport(40);
        page->PeriodsArray()[0].SetPeriod(rpLastWeek);
        // Leaving book 40 is what stores its periods, as a row with N_ID 40 and Anna's user
        // number.
        page->SelectReport(50);
        EXPECT_TRUE(BookRows().contains("40/1/Daily"));
        EXPECT_FALSE(BookRows().contains("40/2/Daily"));
        page->SelectReport(40);
        EXPECT_EQ(page->PeriodsArray()[0].Period(), rpLastWeek);
        EXPECT_TRUE(page->BookItem(40).data(Qt::ToolTipRole).toString().contains("changed by the current user"));

        page->Delete();
        ASSERT_EQ(Boxes.size(), 2);
        EXPECT_TRUE(Boxes[0].startsWith("This is a user-defined report or group."));
        EXPECT_EQ(Boxes[1], "Report or group has been changed to the standard reportsettings.");
        EXPECT_FALSE(BookRows().contains("40/1/Daily"));
        EXPECT_EQ(page->PeriodsArray()[0].Period(), rpToday);
        EXPECT_EQ(Tree(*page).first(), "Daily: Week, Month");
    }
    Module->CurrentUserID = 2;
    Module->CurrentUserName = "Bert";
    auto bert = OpenPage();
    bert->SelectReport(40);
    EXPECT_EQ(bert->PeriodsArray()[0].Period(), rpToday);
}

TEST_F(ReportBookPage, BatchRunsKeepOrReplaceTheBooksPeriods)
{
    const TestSupport::TProgramDateForm dateForm("dd/mm/yyyy", u'/');
    TLogLines log;
    auto page = OpenPage();
    EXPECT_FALSE(page->PrintBatchReport(77, -1, 3));
    EXPECT_TRUE(QDir(Module->ResultsPath).isEmpty());

    page->SelectReport(40);
    page->PeriodsArray()[0].SetPeriod(rpYesterday);
    double from = 0, until = 0;
    // Works out the dates of yesterday, 12/12/2024 while the program's day is 13/12/2024, so that
    // kind and dates agree when they are stored.
    TReportPeriod::GetRangeFromPeriod(rpYesterday, -1, from, until);
    page->PeriodsArray()[0].SetFromDate(from);
    page->PeriodsArray()[0].SetUntilDate(until);
    page->SelectReport(50);     // stores them

    // -1 keeps the book's stored period; a kind given here would replace it for the run. Book 50
    // is the selected one, so the run goes by the ID passed in.
    ASSERT_TRUE(page->PrintBatchReport(40, -1, 3));
    EXPECT_EQ(Frames.last(), "Daily | 12/12/2024");
    EXPECT_EQ(QDir(Module->ResultsPath).entryList(QDir::Files).size(), 3);
    EXPECT_TRUE(QFile::exists(Module->ResultsPath + "241213143005_Sales A.xlsx"));
    const QString line = log.Lines.last();
    EXPECT_TRUE(line.contains("Report book 40 \"Daily\" run by user 1 (Anna)")) << line.toStdString();
    EXPECT_TRUE(line.contains("241213143005_Stock.xlsx")) << line.toStdString();

    ASSERT_TRUE(page->PrintBatchReport(40, 7, 1));     // kind 7 runs as last month
    EXPECT_EQ(Frames.last(), "Daily | 01/11/2024 - 30/11/2024");
    // Destroyed before the next page is opened, so that anything the page stores on closing would
    // show up in it.
    page.reset();
    auto again = OpenPage();
    again->SelectReport(40);
    EXPECT_EQ(again->PeriodsArray()[0].Period(), rpYesterday);     // the run's period was not stored
}

TEST_F(ReportBookPage, CommandLinePrintingGoesToTheProgramsPrinterAndNeverOpensAWindow)
{
    // A dialog that waits for an answer (print, file, message) is noted and closed, so that the
    // run goes on; the progress of gathering the data may show.
    QStringList windows;
    // A modal dialog runs an event loop of its own, in which this timer still fires. Without it a
    // stray dialog would block the test for good.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // activeModalWidget may give null, which qobject_cast passes through as null. The three
        // classes are all QDialogs, so the static_cast below holds.
        if (qobject_cast<QPrintDialog *>(modal) || qobject_cast<QFileDialog *>(modal) || qobject_cast<QMessageBox *>(modal)) {
            windows << QString::fromLatin1(modal->metaObject()->className());
            static_cast<QDialog *>(modal)->reject();
        }
    });
    watcher.start(5);
    QStringList installed;
    // Captures installed by reference: filling the list further down changes what later runs find.
    ReportSettings::SetInstalledPrinters([&] { return installed; });
    TLogLines log;
    auto page = OpenPage(false);

    // No printer at all: the run fails into the log, offering no PDF.
    page->PrintBatchReport(40, -1, 1);
    EXPECT_TRUE(log.Lines.join('\n').contains("no printer is installed")) << log.Lines.join('\n').toStdString();

    // The program's printer is taken without a dialog: this machine cannot open it, which the log names.
    installed = {"Office", "Bar"};
    ReportSettings::SetDefaultPrinter("Bar");
    log.Lines.clear();
    page->PrintBatchReport(40, -1, 2);
    EXPECT_TRUE(log.Lines.join('\n').contains("the printer Bar cannot be opened")) << log.Lines.join('\n').toStdString();
    EXPECT_TRUE(windows.isEmpty()) << windows.join(", ").toStdString();

    // The settings are static and hold a lambda over the local list, so both are put back before
    // it goes out of scope.
    ReportSettings::SetDefaultPrinter({});
    ReportSettings::SetInstalledPrinters(nullptr);
}
