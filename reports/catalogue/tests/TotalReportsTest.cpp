/*
 * Drives a report catalogue page against record tables on disk and checks what selecting,
 * previewing, saving, deleting, adding, copying and batch runs leave behind. Each test opens its
 * page through OpenPage, which puts in hooks that note frames and count print jobs, then addresses
 * records by id. The outcome is read from the tree, from the stored rows and the next free key,
 * and from the message boxes that were raised. Modal windows block the call that opens them, so an
 * answer has to be queued before that call.
 */
#include "foundation/EventsLog.h"
#include "foundation/logging.h"
#include "platform/db/tests/DbTestUtil.h"
#include "reports/catalogue/NewReport.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/catalogue/ReportGroupDlg.h"
#include "reports/catalogue/ReportTreeRows.h"
#include "reports/catalogue/Totals.h"
#include "reports/catalogue/tests/ReportCatalogueFixture.h"
#include "reports/framework/ReportDataPump.h"
#include "testing/ModalAnswer.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace CatalogueTesting;

namespace TotalReportsTests {

class TotalReportsTest : public CatalogueInstallation {
protected:
    void SetUp() override
    {
        CatalogueInstallation::SetUp();
        // The id is static and outlives a page, so without this the selection of one test would
        // decide where the next test's page opens.
        TTotalReports::SelectedReportID = 0;
    }
    // The page as the navigation bar opens it, its gatherings quick and its frames noted.
    std::unique_ptr<TTotalReports> OpenPage()
    {
        auto page = std::make_unique<TTotalReports>();
        // The hooks go in before OpenView, so whatever the page runs from its opening on already
        // uses them.
        page->CreatePump = [](QWidget *) {
            auto pump = std::make_unique<TReportDataPump>(nullptr);
            pump->SetEventInterval(0);
            return pump;
        };
        // The lambdas write to the fixture's own members, so a page must not outlive the fixture;
        // the tests hold it in a local variable.
        page->OnPrepareFrame = [this](TReportFrame &frame) {
            Frames << frame.Title() + " | " + frame.Range();
            frame.SetFileOpener([](const QString &) {});
            frame.SetPrintJob([this](TReport &) { ++Printed; });
        };
        page->OpenView();
        return page;
    }
    static QStringList TopLevel(const TTotalReports &page)
    {
        QStringList texts;
        for (int i = 0; i < page.ReportRows->rowCount(); ++i)
            texts << page.ReportRows->index(i, 0).data().toString();
        return texts;
    }
    static QString Current(const TTotalReports &page, int column = 0)
    {
        // Column 0 holds the title; other columns of the same row are reached through the sibling
        // index.
        return page.CurrentItem().siblingAtColumn(column).data().toString();
    }
    static TNumberReport *Number(TTotalReports &page, int id)
    {
        // Null while the record has no report loaded or when its report is of another class.
        // Callers dereference the result at once, so they select the record first, which loads it.
        return dynamic_cast<TNumberReport *>(page.TreeItem(page.FindItem(id))->Report.get());
    }
    // Goes through the tree view, so the page reacts as it would to a user: the record left behind
    // is checked for changes and the new one is loaded.
    static void Select(TTotalReports &page, int id) { page.ReportsTree->setCurrentIndex(page.FindItem(id)); }
    // Closes the next preview window once it shows (the gathering window comes first).
    static void ClosePreview()
    {
        // Running a report blocks in a modal loop, so the window can be closed from a timer event
        // but not by the statement after the run. Call this before the run. The timer has no
        // parent and frees itself after its one hit.
        auto *timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer] {
            auto *frame = dynamic_cast<TReportFrame *>(QApplication::activeModalWidget());
            // The cast gives null for any other modal window, so the timer keeps polling until a
            // frame is really on screen.
            if (!frame || !frame->isVisible())
                return;
            // Stopped before the close, so no further tick can reach a frame that is already
            // going. The deferred delete keeps the timer alive while its own slot is still
            // running.
            timer->stop();
            timer->deleteLater();
            frame->close();
        });
        timer->start();
    }

    // One "title | range" text per prepared frame, in the order of the runs.
    QStringList Frames;
    int Printed = 0;
};

} // namespace TotalReportsTests

using namespace TotalReportsTests;

TEST_F(TotalReportsTest, ShowsTheUsersGroupsAndLoadsAReportsGroupFirst)
{
    auto page = OpenPage();
    // Group 300 is in the tables too, but its one trust row names user 2, so it is absent from
    // Anna's tree.
    EXPECT_EQ(TopLevel(*page), (QStringList{"Month", "Week"}));
    EXPECT_EQ(Current(*page), "Month");
    EXPECT_EQ(page->FindItem(101).parent().data().toString(), "Week");

    Select(*page, 101);
    TBaseReport *report = page->ActiveReport();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->Title, "Sales A");
    ASSERT_NE(report->ReportOwner(), nullptr);
    // The owner is the very object held by the group's tree item, not a second copy, so changes to
    // the group are seen by its reports.
    EXPECT_EQ(report->ReportOwner(), page->TreeItem(page->FindItem(100))->Report.get());
    EXPECT_EQ(Number(*page, 101)->Number, 5);
    // Selecting writes the static id, which is how the selection gets past the reset of the page
    // below.
    EXPECT_EQ(TTotalReports::SelectedReportID, 101);

    // A page opened again selects the same record.
    page.reset();
    page = OpenPage();
    EXPECT_EQ(Current(*page), "Sales A");
}

TEST_F(TotalReportsTest, ASingleReportPreviewsUnderItsGroupsTitleAndRange)
{
    auto page = OpenPage();
    Select(*page, 102);
    auto *group = dynamic_cast<TReportGroup *>(page->ActiveReport()->ReportOwner());
    ASSERT_NE(group, nullptr);
    // Armed first, because MakeReport does not return until the preview has been closed.
    ClosePreview();
    EXPECT_TRUE(page->MakeReport(0));
    // One frame for the run, under the title of group 100 although report 102 was selected.
    EXPECT_EQ(Frames, QStringList{"Week | " + group->Range()});
    EXPECT_FALSE(group->Range().isEmpty());
    // The other reports of the group were loaded for the run, and run in the tree's order.
    EXPECT_NE(page->TreeItem(page->FindItem(101))->Report, nullptr);
    // An assertion rather than an expectation, since the next line indexes into the list.
    ASSERT_EQ(group->Reports().size(), 2u);
    EXPECT_EQ(group->Reports()[0]->ID, 101);

    page->PrintItem->trigger();
    EXPECT_EQ(Printed, 2);   // one job for each report of the group
}

TEST_F(TotalReportsTest, ChangedSettingsAreMarkedUntilSavedOrReset)
{
    auto page = OpenPage();
    Select(*page, 101);
    // A persistent index follows its row through model changes, where a plain one could go stale
    // between the selections.
    const QPersistentModelIndex item = page->FindItem(101);
    // Setting the number directly raises no event; the page finds the change when the selection
    // moves on.
    Number(*page, 101)->Number = 9;
    // Refusing to save does not discard the change: the record keeps its mark and the new number
    // stays in memory.
    BoxAnswer = MessageBoxes::NoButton;
    Select(*page, 102);
    EXPECT_EQ(Boxes.last(), "The report settings have been changed.\r\n\r\nDo you want to save the changes?");
    EXPECT_TRUE(page->IsModifiedMarked(item));

    Select(*page, 101);
    // The result tells whether the menu has something to offer: true for a changed report, and for
    // an unchanged group that can be copied, but false further down once the change is saved.
    EXPECT_TRUE(page->UpdateTreePopupMenu());
    EXPECT_TRUE(page->SaveItem->isEnabled());
    EXPECT_TRUE(page->DefaultItem->isEnabled());
    // Save As works on groups, and a single report is selected here.
    EXPECT_FALSE(page->SaveAsItem->isEnabled());
    page->SaveItemClick();
    EXPECT_FALSE(page->IsModifiedMarked(item));
    // Row texts read record/parent/kind/user/title. User 0 marks the base record, so the 1 shows
    // that saving wrote a copy for Anna.
    EXPECT_TRUE(Results().contains("101/100/10/1/Sales A"));   // Anna's copy
    EXPECT_FALSE(page->UpdateTreePopupMenu());

    // A run marks too; Default takes the stored settings back.
    Number(*page, 101)->Number = 11;
    ClosePreview();
    page->Preview();
    EXPECT_TRUE(page->IsModifiedMarked(item));
    page->DefaultItemClick();
    EXPECT_FALSE(page->IsModifiedMarked(item));
    // The stored number is 9 by now, not the base record's 5, because the earlier save made Anna's
    // copy the one that Default reads.
    EXPECT_EQ(Number(*page, 101)->Number, 9);
}

TEST_F(TotalReportsTest, WithoutTheEraseRightOnlyOwnChangesCanBeDeleted)
{
    auto page = OpenPage();
    page->DisableCommands(CommandBit(CMD_ERASE));
    Select(*page, 101);
    EXPECT_FALSE(page->CommandEnable(CMD_ERASE));
    page->Delete();   // a shortcut can not pass either
    // No question was raised, so the call gave up before asking and not because of an answer.
    EXPECT_TRUE(Boxes.isEmpty());

    Number(*page, 101)->Number = 7;
    page->SaveReport(page->ActiveReport(), false);
    // Leaving the record and coming back brings the command state and the tooltip up to date with
    // the copy just saved.
    Select(*page, 102);
    Select(*page, 101);
    EXPECT_TRUE(page->CommandEnable(CMD_ERASE));
    EXPECT_TRUE(page->FindItem(101).data(Qt::ToolTipRole).toString().contains("changed by the current user"));
    page->Delete();
    // Two boxes in a fixed order: the question first, then the report of what was done.
    ASSERT_EQ(Boxes.size(), 2);
    EXPECT_TRUE(Boxes[0].startsWith("This is a user-defined report or group."));
    EXPECT_EQ(Boxes[1], "Report or group has been changed to the standard reportsettings.");
    EXPECT_FALSE(Results().contains("101/100/10/1/Sales A"));
    // With Anna's copy (7) gone, the base record's 5 applies again. Nothing of her own is left to
    // delete, so the command is off once more.
    EXPECT_EQ(Number(*page, 101)->Number, 5);
    EXPECT_FALSE(page->CommandEnable(CMD_ERASE));
}

TEST_F(TotalReportsTest, DeletingABaseRecordAsksAndTakesItsReports)
{
    // A copy that belongs to user 3 makes group 200 hold a user-defined report, which brings up
    // the stronger warning.
    AppendResults({{201, 200, TestKind, 3, "Stock (Carl)"}});
    auto page = OpenPage();
    Select(*page, 200);
    // The first pass refuses, to show that the question alone changes nothing.
    BoxAnswer = MessageBoxes::NoButton;
    page->Delete();
    EXPECT_TRUE(Boxes.last().startsWith("This base reportgroup contains one or more user-defined reports."));
    EXPECT_TRUE(page->FindItem(200).isValid());

    BoxAnswer = MessageBoxes::YesButton;
    page->Delete();
    EXPECT_FALSE(page->FindItem(200).isValid());
    EXPECT_FALSE(page->FindItem(201).isValid());
    for (const QString &row : Results())
        EXPECT_FALSE(row.startsWith("200/") || row.startsWith("201/")) << row.toStdString();
    // Comparing the whole set also proves that the trust rows of the other groups were left alone.
    EXPECT_EQ(Trust(), (QSet<QString>{"100/1", "100/2", "300/2"}));   // the group's trust went with it

    // The Yes answer is still in force. Group 100 holds no user-defined report, so the plain
    // wording is used.
    Select(*page, 100);
    page->Delete();
    EXPECT_EQ(Boxes.last(), "Deleting record cannot be undone.\r\nAre you sure you want to delete?");
    EXPECT_FALSE(page->FindItem(102).isValid());
    EXPECT_EQ(TopLevel(*page), QStringList{});
    EXPECT_EQ(Trust(), QSet<QString>{"300/2"});
}

TEST_F(TotalReportsTest, AddingAGroupTakesTheKeyAndTrustsTheCreatorsGroup)
{
    auto page = OpenPage();
    const QSet<QString> before = Results();
    // The key is taken before the dialog opens, so cancelling has to return it. The next free key
    // is therefore still 401, and the second attempt below gets the same number.
    TestSupport::AnswerNextModal([](QWidget *dialog) { static_cast<TReportGroupEditor *>(dialog)->CancelButton->click(); });
    page->AddReportGroup();
    EXPECT_EQ(Results(), before);
    EXPECT_EQ(NextKey(), 401);   // given back

    TestSupport::AnswerNextModal([](QWidget *dialog) {
        auto *editor = static_cast<TReportGroupEditor *>(dialog);
        EXPECT_EQ(editor->ReportGroupID(), 401);
        editor->SetTitle("Quarter");
        editor->OKButton->click();
    });
    page->AddReportGroup();
    // Adding writes two rows under one id: the base record for user 0 and the creator's own copy
    // for user 1.
    EXPECT_TRUE(Results().contains("401/0/0/0/Quarter"));
    EXPECT_TRUE(Results().contains("401/0/0/1/Quarter"));   // Anna's copy
    EXPECT_TRUE(Trust().contains("401/1"));
    EXPECT_TRUE(Trust().contains("401/2"));
    EXPECT_FALSE(Trust().contains("401/3"));
    EXPECT_EQ(Current(*page), "Quarter");
    EXPECT_EQ(Current(*page, 1), "1");
    EXPECT_NE(dynamic_cast<TReportGroup *>(page->ActiveReport()), nullptr);
    EXPECT_EQ(NextKey(), 402);
}

TEST_F(TotalReportsTest, AddingAndRenamingReports)
{
    auto page = OpenPage();
    Select(*page, 101);
    // A cancelled report gives its key back just as a cancelled group does.
    TestSupport::AnswerNextModal([](QWidget *dialog) { static_cast<TNewSubrepDlg *>(dialog)->CancelButton->click(); });
    page->AddReportItem();
    EXPECT_EQ(NextKey(), 401);

    TestSupport::AnswerNextModal([](QWidget *dialog) {
        auto *editor = static_cast<TNewSubrepDlg *>(dialog);
        editor->TitleEdit->setText("Daily");
        editor->TypeComboBox->setCurrentIndex(editor->TypeComboBox->findData(TestKind));
        editor->OKButton->click();
    });
    page->AddReportItem();
    // A new report is written as a base record, with user 0. Report 101 was selected, so the new
    // one joins that report's group, 100.
    EXPECT_TRUE(Results().contains("401/100/10/0/Daily"));
    EXPECT_EQ(Current(*page), "Daily");
    EXPECT_EQ(page->ActiveReport()->ReportOwner(), page->TreeItem(page->FindItem(100))->Report.get());

    // Renaming keeps the kind.
    TestSupport::AnswerNextModal([](QWidget *dialog) {
        auto *editor = static_cast<TNewSubrepDlg *>(dialog);
        EXPECT_EQ(editor->TitleEdit->text(), "Daily");
        EXPECT_FALSE(editor->TypeComboBox->isEnabled());
        EXPECT_EQ(editor->SelectedKind(), TestKind);
        editor->TitleEdit->setText("Each day");
        editor->OKButton->click();
    });
    // Brings the menu items in line with the selection before one of them is triggered.
    page->UpdateFormPopupMenu(1);
    EXPECT_TRUE(page->ReportItem->isEnabled());
    page->ReportItem->trigger();
    EXPECT_EQ(Current(*page), "Each day");
    EXPECT_EQ(page->ActiveReport()->Title, "Each day");
    // The rename is stored as Anna's copy, hence user 1 in the row, while the addition above was
    // stored for user 0.
    EXPECT_TRUE(Results().contains("401/100/10/1/Each day"));

    // Renaming a group writes the user's copy only.
    TestSupport::AnswerNextModal([](QWidget *dialog) {
        auto *editor = static_cast<TReportGroupEditor *>(dialog);
        EXPECT_EQ(editor->GetTitle(), "Week");
        editor->SetTitle("Weekly");
        editor->OKButton->click();
    });
    // A report is selected, yet this item acts on the group it belongs to.
    page->ReportgroupItem->trigger();
    EXPECT_EQ(page->FindItem(100).data().toString(), "Weekly");
    EXPECT_TRUE(Results().contains("100/0/0/1/Weekly"));
    EXPECT_TRUE(Results().contains("100/0/0/0/Week"));

    Select(*page, 200);
    page->UpdateFormPopupMenu(1);
    // Record 200 is a group, so there is no report to rename.
    EXPECT_FALSE(page->ReportItem->isEnabled());
}

TEST_F(TotalReportsTest, SaveAsCopiesTheUsersVersionOfEachReportOnce)
{
    // Report 101 now has three versions: the base with number 5, Anna's with 8 and Bert's with 3.
    // The copy must hold one report made from Anna's version.
    AppendResults({{101, 100, TestKind, 1, "Sales A (mine)", {}, 8}, {101, 100, TestKind, 2, "Sales A (Bert)", {}, 3}});
    auto page = OpenPage();
    Select(*page, 101);
    // Refused with a message, because a report and not a group is selected.
    page->SaveAsItemClick();
    EXPECT_EQ(Boxes.last(), "No report group is selected.");

    Select(*page, 100);
    EXPECT_TRUE(page->UpdateTreePopupMenu());
    EXPECT_TRUE(page->SaveAsItem->isEnabled());
    TestSupport::AnswerNextModal([](QWidget *dialog) {
        auto *editor = static_cast<TReportGroupEditor *>(dialog);
        EXPECT_EQ(editor->ReportGroupID(), 401);   // the copy's trust, not the source's
        editor->SetTitle("Week copy");
        editor->OKButton->click();
    });
    page->SaveAsItemClick();
    // Keys are handed out in order: 401 for the new group, 402 and 403 for its two reports, which
    // leaves 404 as the next free one.
    const QModelIndex copy = page->FindItem(401);
    ASSERT_TRUE(copy.isValid());
    ASSERT_EQ(page->ReportRows->rowCount(copy), 2);
    EXPECT_EQ(page->ReportRows->index(0, 0, copy).data().toString(), "Sales A (mine)");
    EXPECT_EQ(page->ReportRows->index(1, 0, copy).data().toString(), "Sales B");
    const QSet<QString> rows = Results();
    EXPECT_TRUE(rows.contains("402/401/10/0/Sales A (mine)"));
    EXPECT_TRUE(rows.contains("403/401/10/0/Sales B"));
    // This is the row that would appear if each stored version were copied instead of each report.
    EXPECT_FALSE(rows.contains("404/401/10/0/Sales A (Bert)"));
    EXPECT_TRUE(Trust().contains("401/1"));
    EXPECT_FALSE(Trust().contains("100/3"));
    Select(*page, 402);
    // The settings come along with the title: 8 is the number in Anna's version.
    EXPECT_EQ(Number(*page, 402)->Number, 8);
    EXPECT_EQ(NextKey(), 404);
}

TEST_F(TotalReportsTest, BatchRunsExportByTheRunMomentAndLogWhoRanThem)
{
    TLogLines log;
    auto page = OpenPage();
    // The call expects the id of a group; 101 is a report and so counts as not found. The third
    // argument chooses the output: 3 leaves workbooks in the results folder, 1 in the next test
    // goes to the printer.
    EXPECT_FALSE(page->PrintBatchReport(101, 1, 3));
    EXPECT_TRUE(log.Lines.join('\n').contains("Report to be exported was not found."));
    EXPECT_TRUE(log.Lines.last().endsWith("] Report group 101 run by user 1 (Anna): not found")) << log.Lines.last().toStdString();
    EXPECT_TRUE(QDir(Module->ResultsPath).isEmpty());

    ASSERT_TRUE(page->PrintBatchReport(100, 7, 3));
    // Both files carry the same prefix, the moment of the run, followed by the report's title.
    EXPECT_EQ(QDir(Module->ResultsPath).entryList(QDir::Files), (QStringList{"241213143005_Sales A.xlsx", "241213143005_Sales B.xlsx"}));
    // Period kind 7 runs as last month.
    EXPECT_EQ(Frames.last(), "Week | 01/11/2024 - 30/11/2024");
    const QString line = log.Lines.last();
    EXPECT_TRUE(line.contains("Report group 100 \"Week\"")) << line.toStdString();
    EXPECT_TRUE(line.contains("user 1 (Anna)")) << line.toStdString();
    EXPECT_TRUE(line.contains("241213143005_Sales A.xlsx")) << line.toStdString();
    // The run's period is not kept as the group's setting.
    EXPECT_FALSE(page->ActiveReport()->GetChanged());
}

TEST_F(TotalReportsTest, AnUnattendedRunSeesOnlyThatUsersGroups)
{
    // The users have to be attached before the batch user is set, and that before the page opens,
    // since the tree is built for the current user.
    AttachUsersToDataModule(*Module);
    Module->UnattendedRuns = true;
    Module->SetBatchUser(2);
    EXPECT_EQ(Module->CurrentUserName, "Bert");
    auto page = OpenPage();
    EXPECT_EQ(TopLevel(*page), (QStringList{"Secret", "Week"}));
    TLogLines log;
    EXPECT_TRUE(page->PrintBatchReport(300, 1, 1));
    EXPECT_EQ(Printed, 1);
    // Group 200 exists but is not trusted to Bert; the run treats it like an unknown id, and its
    // title stays out of the log.
    EXPECT_FALSE(page->PrintBatchReport(200, 1, 1));
    const QString said = log.Lines.join('\n');
    EXPECT_TRUE(said.contains("] Report group 300 \"Secret\" run by unattended run as user 2 (Bert): printer\n")) << said.toStdString();
    EXPECT_TRUE(said.endsWith("] Report group 200 run by unattended run as user 2 (Bert): not found")) << said.toStdString();
}

TEST_F(TotalReportsTest, DamagedOrMissingRecordTablesAreNamedAndLeftAsTheyAre)
{
    struct TCase {
        const char *File;
        bool Missing;
    };
    // Two tables, each once cut short and once gone, which makes four rounds on one installation.
    for (const TCase c : {TCase{"RESULTS4.DBF", false}, TCase{"RESULTS4.DBF", true}, TCase{"TRUSTEDUSERS.DBF", false},
                          TCase{"TRUSTEDUSERS.DBF", true}}) {
        SCOPED_TRACE(std::string(c.File) + (c.Missing ? " missing" : " cut"));
        const QString file = QDir(Data).filePath(c.File);
        const QByteArray bytes = DbTest::ReadFile(file);
        if (c.Missing)
            QFile::remove(file);
        else
            DbTest::WriteFile(file, bytes.left(40));
        // Removed in each round, so a file name found in the log below can't stem from the round
        // before.
        QFile::remove(EventLog().FileName());
        {
            // The inner scope ends the page before the file is checked, so anything written while
            // it closes would be noticed as well.
            TLogLines log;
            auto page = OpenPage();
            EXPECT_EQ(page->ReportRows->rowCount(), 0);
            EXPECT_FALSE(page->MakeReport(0));
            QFile events(EventLog().FileName());
            // The table may be named in the log lines or in the event file, so both are searched
            // as one text.
            const QString said = log.Lines.join('\n') + (events.open(QIODevice::ReadOnly) ? QString::fromLatin1(events.readAll()) : QString());
            EXPECT_TRUE(said.contains(c.File, Qt::CaseInsensitive)) << said.toStdString();
        }
        // A missing table is not created, and a cut one keeps its 40 bytes.
        EXPECT_EQ(QFile::exists(file), !c.Missing);
        if (!c.Missing) {
            EXPECT_EQ(DbTest::ReadFile(file), bytes.left(40));
        }
        // SetUp runs once for the whole test, so the next round needs the full table back.
        DbTest::WriteFile(file, bytes);
    }
}

TEST_F(TotalReportsTest, WithoutReportRecordsNothingIsCreatedAndNoKeyIsTaken)
{
    // The table goes together with its memo and index files.
    for (const char *file : {"RESULTS4.DBF", "RESULTS4.DBT", "RESULTS4.MDX"})
        QFile::remove(QDir(Data).filePath(file));
    auto page = OpenPage();
    EXPECT_EQ(page->ReportRows->rowCount(), 0);
    // No dialog answer is queued: the refusal has to come before the editor would open.
    page->AddReportGroup();
    EXPECT_EQ(Boxes, QStringList{"Can not create report group record. Reason: The report records can not be written."});
    EXPECT_EQ(NextKey(), 401);
    EXPECT_FALSE(page->MakeReport(0));
    EXPECT_FALSE(page->PrintBatchReport(100, 1, 3));
}
