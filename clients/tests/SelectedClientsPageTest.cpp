/*
 * Drives the selected-clients view against a small installation written to disk for each test.
 * SetUp writes the client tables, a visitor log, a form and Sales.ini before Start(), and OpenPage
 * then builds a view whose file opener and label printer are replaced by recorders. A test
 * typically sets the criteria, calls BuildSelection, sorts the list, and then checks the IDs
 * shown, the message boxes in Boxes and the files produced. Saving, label printing, the mail list
 * and the exports are expected to follow the sorted order of the list. Exported files are read
 * back with outside tools, so a writer is not checked by its own reader.
 */
#include "clients/ClientSelection.h"
#include "clients/ClientSelector.h"
#include "clients/ClientTables.h"
#include "clients/ClientsDataEx.h"
#include "clients/ExSelectedClientsView.h"
#include "clients/tests/ClientTablesWriter.h"
#include "core/tests/AccountsFixture.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "platform/report/ReportTemplate.h"
#include "platform/ui/GridView.h"
#include "testing/ModalAnswer.h"
#include "testing/ProgramDateForm.h"
#include "testing/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest/QTest>

namespace SelectedClientsTesting {

// Clients 10 Ann Dam (9000 Gent, list 1), 20 Bob Smit (8000 Brugge, lists 1 and 3), 30 Cas
// Aerts (9000 Gent), 40 "<Dam & Co>" (an organisation with a name that needs escaping, 9050
// Gentbrugge, list 3), 50 and 51 two entries of Eva Peeters. Yesterday's visitor log holds 20
// and 30. Mailing lists 1 "Newsletter" and 3 "Tastings"; a selection template "Gent" (post code
// 9000); MailLabels.fr3 in FORMS.
class SelectedClients : public AccountsTesting::AccountsInstallation {
protected:
    // The base class runs first because Root comes from it. The tables and Sales.ini are on disk
    // before Start(), so a new table or setting belongs above that call.
    void SetUp() override
    {
        AccountsInstallation::SetUp();
        Clients = Root + "/CLIENTS";
        Log = Root + "/LOG";
        QDir().mkpath(Clients);
        QDir().mkpath(Log);
        CreateBelgianClientLookups(Clients);
        CreateMailListTable(Clients, {{1, "Newsletter"}, {3, "Tastings"}});
        CreateClientsTable(Clients);
        // Packs list numbers into the bit field kept in Mail: lists({1, 3}) sets bits 1 and 3 and
        // leaves the others clear.
        const auto lists = [](std::initializer_list<int> numbers) {
            QByteArray mail;
            for (int n : numbers)
                SetMailListBit(mail, n, true);
            return mail;
        };
        AppendClients(Clients,
                      {{.ID = 10, .FirstName = "Ann", .Name = "Dam", .Street = "Kerkstraat 1", .PostCode = "9000", .City = "Gent",
                        .Country = 1, .Nationality = 1, .Language = 1, .Mailing = 1, .Mail = lists({1})},
                       {.ID = 20, .FirstName = "Bob", .Name = "Smit", .Street = "Dorp 8", .PostCode = "8000", .City = "Brugge", .Sex = 1,
                        .Mail = lists({1, 3})},
                       {.ID = 30, .FirstName = "Cas", .Name = "Aerts", .PostCode = "9000", .City = "Gent", .Sex = 1},
                       {.ID = 40, .Name = "<Dam & Co>", .Street = "Ring \"2\"", .PostCode = "9050", .City = "Gentbrugge", .Sex = 2,
                        .Mail = lists({3})},
                       {.ID = 50, .FirstName = "Eva", .Name = "Peeters"},
                       {.ID = 51, .FirstName = "Eva", .Name = "Peeters"}});
        // 51 is the highest client ID added above; raise it together with the rows.
        CreateClientIdGenTable(Clients, 51);
        CreateClientVisitsTable(Log, {});
        CreateClientRelationsTable(Clients, {});
        TExClientSelection gent;
        gent.PostCode.DataFrom = QStringLiteral("9000");
        // "Gent" is the second template in this list, and the selector test picks it with
        // RowOfID(2). Putting another one before it would change what that test selects.
        CreateSelectsTable(Clients, {{"Temporary", "", {}}, {"Gent", "", gent.SaveToStream()}});
        Yesterday = QDate::currentDate().addDays(-1);
        // The log file is named after its day as yyMMdd, so 5 March 2024 would give 240305.db. The
        // name and the visit times come from the same Yesterday, so they agree.
        CreateVisitorLog(Log, Yesterday.toString("yyMMdd") + ".db",
                         {{20, QDateTime(Yesterday, QTime(9, 0))}, {30, QDateTime(Yesterday, QTime(10, 0))}});
        // QFile::copy makes no folders, so FORMS has to exist by now.
        QFile::copy(TestSupport::SourceDir() + "/forms/MailLabels.fr3", Root + "/FORMS/MailLabels.fr3");
        QFile ini(Root + "/Sales.ini");
        // A failure here leaves SetUp before Start(), and the test body is then not run; TearDown
        // still is.
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The folder names under [PATH] are relative and match the CLIENTS and LOG folders made
        // above.
        ini.write("[SALES]\r\nTallricID=1-3\r\nVisitsInLog=1\r\n[POS1]\r\nBusinessUnit=1\r\n[PATH]\r\nSalesDir=DATA\r\n"
                  "FormsDir=FORMS\r\nClientsDir=CLIENTS\r\nLogDir=LOG\r\n");
        ini.close();
        Start();
    }
    // Takes things down in the reverse order of their making: the view, then the client data it
    // shows, then the installation.
    void TearDown() override
    {
        Page.reset();
        FreeClientsDataEx();
        AccountsInstallation::TearDown();
    }
    // Gives a freshly opened view, still without a selection. A second call destroys the first
    // view, so references from an earlier call must not be used after it.
    TExSelectedClientsView &OpenPage()
    {
        // Without this the assignment below would build the new view while the old one was still
        // alive.
        Page.reset();
        Page = std::make_unique<TExSelectedClientsView>();
        Page->AfterConstruction();
        Page->OpenView();
        // Stands in for the desktop: it notes the path and reports success, so no program is
        // started by an export.
        Page->Opener = [this](const QUrl &url) {
            Opened << url.toLocalFile();
            return true;
        };
        // Stands in for the printer. RecordIndex turns a row of the mailing into an index in the
        // selection, whose client gives the ID, so PrintedRows holds the clients in printing
        // order. It is cleared first and thus describes the last print.
        Page->LabelPrinter = [this](const QString &form, const TMailingRows &rows) {
            PrintedForm = form;
            PrintedRows.clear();
            for (int row = 0; row < rows.RowCount(); ++row)
                PrintedRows << ClientsDataEx()->SelectionsList().Client(rows.RecordIndex(row))->ID();
        };
        return *Page;
    }
    // Every client into the selection.
    void SelectAll(TExSelectedClientsView &page)
    {
        // Criteria stay in the view between selections, so they are cleared first; otherwise an
        // earlier post code would still narrow the result.
        page.ClientSelection().Reset();
        page.BuildSelection(0, {}, {}, "All");
    }
    // Keeps the order in which the view reports its clients. Tests compare it directly where the
    // order matters and wrap it in Sorted where just the membership does.
    static QList<int> Shown(const TExSelectedClientsView &page)
    {
        QList<int> ids;
        for (const TClient *client : page.ShownClients())
            ids << client->ID();
        return ids;
    }
    static QList<int> Sorted(QList<int> ids)
    {
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Sorts as a click on a column header would, with the column named by its tag. A tag without a
    // column gives -1, as 33 does in the first test, so pass the tag of a column that is there.
    // Here tag 0 sorts by ID and tag 1 by name.
    static void SortBy(TExSelectedClientsView &page, int tag, Qt::SortOrder order)
    {
        page.ListView()->Rows().sort(page.ListSource().ColumnOfTag(tag), order);
    }
    // Finds the list by the number stored in the item's user data, not by its caption or position.
    // A number that is not in the tree changes nothing.
    static void SetMailCheck(TExSelectedClientsView &page, int list, Qt::CheckState state)
    {
        for (int i = 0; i < page.MailTree()->topLevelItemCount(); ++i)
            if (page.MailTree()->topLevelItem(i)->data(0, Qt::UserRole).toInt() == list)
                page.MailTree()->topLevelItem(i)->setCheckState(0, state);
    }
    // A file that can not be opened reads as empty, the same as a file without content.
    static QByteArray ReadAll(const QString &fileName)
    {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Runs an outside program for at most 30 seconds. Its error output follows its normal output
    // in the result, so a complaint from the tool shows up in the failed comparison.
    static QString Run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
    {
        QProcess process;
        process.start(program, arguments);
        process.waitForFinished(30000);
        if (exitCode)
            *exitCode = process.exitCode();
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    }
    QString SelectionFile(const char *name) const { return Clients + "/Selections/" + name + ".slk"; }

    QString Clients, Log;
    QDate Yesterday;
    std::unique_ptr<TExSelectedClientsView> Page;
    // Paths passed to the opener, in order. OpenPage does not clear them, nor the two print
    // records below, so a test that opens several views clears what it checks.
    QStringList Opened;
    QString PrintedForm;
    QList<int> PrintedRows;
};

TEST_F(SelectedClients, SelectByTemplateVisitsAndDoubles)
{
    TExSelectedClientsView &page = OpenPage();
    // Lives to the end of the test and so watches the model through the rebuilds below. In Warning
    // mode a broken model rule is logged and does not stop the program.
    QAbstractItemModelTester tester(&page.ListSource(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_TRUE(Shown(page).isEmpty());
    EXPECT_EQ(page.ListSource().ColumnOfTag(33), -1);     // no card numbers
    EXPECT_GE(page.ListSource().ColumnOfTag(30), 0);      // the visits in the period

    // "Select..." with the template "Gent".
    TestSupport::AnswerNextModal([](QWidget *dialog) {
        auto *selector = static_cast<TClientSelector *>(dialog);
        selector->SetFocusedRow(selector->Templates->RowOfID(2));
        selector->OkButtonClick();
    });
    // The command shows a modal dialog and returns after it closes, so the answer had to be
    // prepared beforehand.
    page.ExecuteCommand(CMD_ADD);
    // Clients 10 and 30 have post code 9000; 40 has 9050 and stays out.
    EXPECT_EQ(Sorted(Shown(page)), (QList<int>{10, 30}));
    EXPECT_EQ(page.ListTitle(), "Gent");
    // The criteria stay for the next selection; a cancelled dialog changes nothing.
    EXPECT_EQ(page.ClientSelection().PostCode.DataFrom, "9000");
    TestSupport::AnswerNextModal([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
    page.SelectClients();
    EXPECT_EQ(Sorted(Shown(page)), (QList<int>{10, 30}));

    // The visitors of one day: the title takes that one day, the rows their visits.
    page.ClientSelection().Reset();
    const TestSupport::TProgramDateForm dateForm("yyyy-mm-dd", u'-');
    // The criteria were reset first because the template left post code 9000 in them, while
    // visitor 20 lives in 8000. Source 1 with a period takes the clients from the visitor log.
    page.BuildSelection(1, Yesterday, Yesterday, "Visitors");
    EXPECT_EQ(Sorted(Shown(page)), (QList<int>{20, 30}));
    EXPECT_EQ(page.ListTitle(), "Visitors\n" + Yesterday.toString("yyyy-MM-dd"));
    page.BuildSelection(1, Yesterday.addDays(-2), Yesterday, "Visitors");
    // A period of several days shows both its ends, where a single day is written once.
    EXPECT_EQ(page.ListTitle(), "Visitors\n" + Yesterday.addDays(-2).toString("yyyy-MM-dd") + " - " + Yesterday.toString("yyyy-MM-dd"));
    TReport report;
    page.BuildListReport(report);
    // Without this flag a report with no title band would pass, as the checks in the loop would
    // never run.
    bool titled = false;
    for (const TReportBand &band : report.Template().Pages.at(0).Bands)
        if (band.Kind == TBandKind::ReportTitle) {
            // Stops before front(), which is undefined on an empty list.
            ASSERT_FALSE(band.Objects.empty());
            EXPECT_EQ(band.Objects.front().Text, page.ListTitle());
            EXPECT_EQ(band.Objects.front().Font.family(), "Tahoma");
            EXPECT_TRUE(band.Objects.front().Font.bold());
            titled = true;
        }
    EXPECT_TRUE(titled);
    EXPECT_NEAR(report.Template().Pages.at(0).LeftMargin, 12.7, 0.01);

    // Double entries by name and first name.
    page.SelectDoubles(1 | 4);
    // 50 and 51 are the two entries that share both name and first name. Ann Dam and "<Dam & Co>"
    // have different names.
    EXPECT_EQ(Shown(page), (QList<int>{50, 51}));
}

// Sets the two ways to erase side by side: removal from the selection touches neither the box, the
// file nor the deleted flag, while deletion from the client list asks and then marks the client in
// memory and on disk.
TEST_F(SelectedClients, EraseFromSelectionOrFromTheClientList)
{
    TExSelectedClientsView &page = OpenPage();
    SelectAll(page);
    // Taken after the selection is built, so the byte comparison below covers the removal alone.
    const QByteArray tableBefore = ReadAll(Clients + "/Cliens.DB");

    page.FocusClient(page.ClientList().FindClient(20));
    page.RemoveFromSelection();
    EXPECT_FALSE(Shown(page).contains(20));
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(ReadAll(Clients + "/Cliens.DB"), tableBefore);
    EXPECT_FALSE(ClientsDataEx()->ClientList().FindClient(20)->FIsDeleted);

    // "From client list" asks first: No keeps everything.
    page.FocusClient(page.ClientList().FindClient(30));
    // The answer must be set before the call, because the question is asked and answered inside
    // it.
    BoxAnswer = MessageBoxes::NoButton;
    page.DeleteFromClientList();
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Shown(page).contains(30));
    EXPECT_FALSE(ClientsDataEx()->ClientList().FindClient(30)->FIsDeleted);

    BoxAnswer = MessageBoxes::YesButton;
    // Client 30 still has the focus, since the No above left the row in place.
    page.DeleteFromClientList();
    EXPECT_EQ(Boxes.size(), 2);
    EXPECT_FALSE(Shown(page).contains(30));
    EXPECT_TRUE(ClientsDataEx()->ClientList().FindClient(30)->FIsDeleted);
    // Reads the table from disk again, so the flag is proved to be stored and not just set on the
    // client in memory.
    TTable table;
    table.SetReadOnly(true);
    ASSERT_TRUE(OpenClientTable(table, Clients, "Cliens.DB"));
    // Moves to the record of client 30; FieldByName below reads the current record. The record is
    // still there after the deletion, with L_DELETED set.
    ASSERT_TRUE(table.Locate("ClientID", {30}));
    EXPECT_TRUE(table.FieldByName("L_DELETED").AsBoolean());
}

TEST_F(SelectedClients, ButtonCaptionsAndMenus)
{
    TExSelectedClientsView &page = OpenPage();
    QAction add("Add"), seek("Seek");
    page.SetCommandButton(CMD_ADD, &add);
    page.SetCommandButton(CMD_SEEK, &seek);
    // OpenPage opened the view before it knew these two buttons, so it is opened once more to give
    // them its own captions. CloseView puts the former texts back.
    page.OpenView();
    EXPECT_EQ(add.text(), "Select...");
    EXPECT_EQ(seek.text(), "File...");
    page.CloseView();
    EXPECT_EQ(add.text(), "Add");
    EXPECT_EQ(seek.text(), "Seek");
    // The actions are locals while the view lives until TearDown, so it has to let go of them
    // before they are destroyed.
    page.SetCommandButton(CMD_ADD, nullptr);
    page.SetCommandButton(CMD_SEEK, nullptr);

    for (auto [command, menu] : {std::pair{CMD_ERASE, page.EraseMenu()}, std::pair{CMD_SEEK, page.SeekMenu()},
                                 std::pair{CMD_PRINT, page.PrintMenu()}}) {
        // The command returns with its menu still open, which is why visibility can be checked
        // here and the menu is hidden by hand.
        page.ExecuteCommand(command);
        EXPECT_TRUE(menu->isVisible()) << command;
        menu->hide();
    }
    QStringList printItems;
    for (QAction *action : page.PrintMenu()->actions())
        if (!action->isSeparator())
            printItems << action->text();
    // Compares the first four entries alone, as the mailing entries that follow depend on the
    // templates found.
    EXPECT_EQ(printItems.mid(0, 4), (QStringList{"Detail", "List", "Mail labels", "Export"}));
}

TEST_F(SelectedClients, SaveAndLoadSelectionFiles)
{
    TExSelectedClientsView &page = OpenPage();
    // Opens the menu first, then looks at the save action, as the user would see it.
    page.ExecuteCommand(CMD_SEEK);
    EXPECT_FALSE(page.SaveSelectionAction()->isEnabled());   // nothing to save
    page.SeekMenu()->hide();
    EXPECT_TRUE(page.CommandEnable(CMD_ADD) && page.CommandEnable(CMD_ERASE) && page.CommandEnable(CMD_SEEK) &&
                page.CommandEnable(CMD_PRINT) && page.CommandEnable(CMD_QUIT));
    EXPECT_FALSE(page.CommandEnable(CMD_CHANGE));

    page.ClientSelection().Reset();
    page.ClientSelection().PostCode.DataFrom = "9000";
    page.BuildSelection(0, {}, {}, "Gent");
    page.ExecuteCommand(CMD_SEEK);
    EXPECT_TRUE(page.SaveSelectionAction()->isEnabled());
    page.SeekMenu()->hide();

    // Saved in the order of the list view; Join appends.
    SortBy(page, 0, Qt::DescendingOrder);
    // The second argument is Join: false starts the file anew, true adds to its end. Two saves of
    // 30 and 10 therefore leave four numbers.
    ASSERT_TRUE(page.SaveSelection(SelectionFile("Gent"), false));
    ASSERT_TRUE(page.SaveSelection(SelectionFile("Gent"), true));
    // The file is a bare run of 4-byte IDs without a header. od prints them as unsigned numbers
    // without offsets, 16 bytes to a line, so the whole file shows as one line.
    EXPECT_EQ(Run("od", {"-An", "-tu4", "-w16", SelectionFile("Gent")}).simplified(), "30 10 30 10");

    page.ClientSelection().Reset();
    page.BuildSelection(1, Yesterday, Yesterday, "Visitors");
    // Joining adds the file's 30, 10, 30, 10 to the visitors 20 and 30. Each client is then shown
    // once, although 30 was already there and the file names it twice.
    ASSERT_TRUE(page.LoadSelection(SelectionFile("Gent"), true));
    EXPECT_EQ(Sorted(Shown(page)), (QList<int>{10, 20, 30}));
    ASSERT_TRUE(page.LoadSelection(SelectionFile("Gent"), false));
    EXPECT_EQ(Sorted(Shown(page)), (QList<int>{10, 30}));
    EXPECT_TRUE(Boxes.isEmpty());

    // Damaged: an unknown client and a number cut short. What is there loads; the rest is named.
    QFile damaged(SelectionFile("Damaged"));
    // The Selections folder exists by now, because the saves above wrote into it.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The length is given because the bytes contain zeros, which would end a plain C string. The
    // low byte comes first: e7 03 is 3 * 256 + 231 = 999. The last two bytes are half a number.
    damaged.write(QByteArray("\x14\0\0\0\xe7\x03\0\0\x28\0", 10));   // 20, 999, half of 40
    damaged.close();
    ASSERT_TRUE(page.LoadSelection(SelectionFile("Damaged"), false));
    EXPECT_EQ(Shown(page), QList<int>{20});
    // Both faults are reported in one box, and the size is asserted before Boxes[0] is read.
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains("1 unknown client IDs")) << qPrintable(Boxes[0]);
    EXPECT_TRUE(Boxes[0].contains("incomplete")) << qPrintable(Boxes[0]);
}

// Shows how the MailLabels setting shapes the menu item and picks the form. Names are separated by
// a semicolon or a comma, blanks around them are dropped, and two or more names give a submenu.
TEST_F(SelectedClients, MailLabelsBySetting)
{
    struct Case {
        const char *setting;
        const char *item;          // the sub-item triggered; "" for the item itself
        int subItems;
        const char *printed;       // the template printed; "" when none
    };
    // With no name or a single one there is no submenu and the item prints MailLabels.fr3, even
    // though Small.fr3 exists. In a submenu the caption keeps the name as set, and "Small.lbl"
    // leads to Small.fr3. In the last case the file does exist in FORMS, yet a name with a folder
    // in it has to end in the error box.
    const Case cases[] = {
        {"", "", 0, "MailLabels.fr3"},
        {"Small", "", 0, "MailLabels.fr3"},                  // one name: the item prints itself
        {"Big; Small.lbl", "Small.lbl", 2, "Small.fr3"},
        {"Big,Small.lbl", "Big", 2, ""},                       // no Big.fr3: "Can not find report"
        {"Big;..\\FORMS\\Small", "..\\FORMS\\Small", 2, ""},  // a folder part is never followed
    };
    QFile::copy(Root + "/FORMS/MailLabels.fr3", Root + "/FORMS/Small.fr3");
    for (const Case &c : cases) {
        // Set before the view is opened, so each case gets a view built with its own setting.
        Module->MailLabels = c.setting;
        TExSelectedClientsView &page = OpenPage();
        SelectAll(page);
        SortBy(page, 1, Qt::AscendingOrder);
        // These records belong to the fixture and would otherwise carry over from the case before.
        PrintedForm.clear();
        Boxes.clear();
        QMenu *menu = page.MailLabelsAction()->menu();
        // No submenu counts as 0 items, so a missing menu and the expected number are compared in
        // one step.
        EXPECT_EQ(menu ? int(menu->actions().size()) : 0, c.subItems) << c.setting;
        if (!*c.item) {
            page.MailLabelsAction()->trigger();
        } else {
            ASSERT_NE(menu, nullptr);
            // If no caption matches, nothing is triggered and the checks below fail, as they
            // expect either a printed form or an error box.
            for (QAction *action : menu->actions())
                if (action->text() == c.item)
                    action->trigger();
        }
        if (*c.printed) {
            EXPECT_TRUE(PrintedForm.endsWith(QString("/FORMS/") + c.printed)) << qPrintable(PrintedForm);
            // The order by name, ascending: "<Dam & Co>", Aerts, Dam, the two Peeters, Smit.
            EXPECT_EQ(PrintedRows, (QList<int>{40, 30, 10, 50, 51, 20})) << c.setting;   // as sorted
            EXPECT_TRUE(Boxes.isEmpty());
        } else {
            EXPECT_TRUE(PrintedForm.isEmpty()) << c.setting;
            ASSERT_EQ(Boxes.size(), 1) << c.setting;
            EXPECT_TRUE(Boxes[0].startsWith("Can not find report ")) << qPrintable(Boxes[0]);
        }
    }
}

TEST_F(SelectedClients, TemplateMenusAndAMailing)
{
    // The Out folder is deliberately not made here; that it is still absent further down proves
    // that no mailing ran.
    const QString letters = Root + "/MAILING/Letters", mails = Root + "/MAILING/EMail", out = Root + "/MAILING/Out";
    QDir().mkpath(letters + "/Promo_files");   // a folder beside a template is not one
    QDir().mkpath(mails);
    // "Winter.v2.txt" has two dots, and its caption must lose the last extension alone.
    for (const char *name : {"Promo.txt", "Winter.v2.txt"}) {
        QFile file(letters + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Dear Param_FirstName,\r\n");
    }
    // The paths are set before OpenPage, as the view is expected to show them in its menus.
    Module->MailTemplatePath = letters + "/";
    Module->EMailTemplatePath = mails + "/";     // empty folder
    Module->SMSTemplatePath.clear();             // no folder set
    Module->MailOutputPath = out + "/";
    TExSelectedClientsView &page = OpenPage();
    using TKind = TExSelectedClientsView::TMailingKind;
    // A kind without templates is hidden, whether its folder is empty, as for e-mail, or not set,
    // as for SMS.
    EXPECT_FALSE(page.MailingAction(TKind::mkEMail)->isVisible());
    EXPECT_FALSE(page.MailingAction(TKind::mkSms)->isVisible());
    ASSERT_TRUE(page.MailingAction(TKind::mkMail)->isVisible());
    QStringList captions;
    for (QAction *action : page.MailingAction(TKind::mkMail)->menu()->actions())
        captions << action->text();
    EXPECT_EQ(captions, (QStringList{"Promo", "Winter.v2"}));

    // An empty selection or an index that is no template makes nothing.
    page.RunMailing(TKind::mkMail, 0);
    SelectAll(page);
    // The two templates have indexes 0 and 1, so 2 is the first one out of range.
    page.RunMailing(TKind::mkMail, 2);
    EXPECT_FALSE(QDir(out).exists());

    page.ClientSelection().PostCode.DataFrom = "9000";
    page.BuildSelection(0, {}, {}, "Gent");
    // Index 1 is "Winter.v2". The post code selects clients 10 and 30, which gives the two files
    // counted below.
    page.MailingAction(TKind::mkMail)->menu()->actions().at(1)->trigger();
    ASSERT_FALSE(page.LastMailingFolder.isEmpty());
    const QStringList files = QDir(page.LastMailingFolder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), 2) << qPrintable(files.join(','));
    EXPECT_TRUE(Boxes.isEmpty());

    // Without any template the separator before the mailings goes too.
    Module->MailTemplatePath.clear();
    // This destroys the view behind page, which must not be used from here on.
    TExSelectedClientsView &bare = OpenPage();
    int visibleAfterExport = 0;
    bool afterExport = false;
    // Separators are actions too, so one left visible after Export is counted just like a mailing
    // entry.
    for (QAction *action : bare.PrintMenu()->actions()) {
        if (action->menu() && action->text() == "Export")
            afterExport = true;
        else if (afterExport && action->isVisible())
            ++visibleAfterExport;
    }
    EXPECT_EQ(visibleAfterExport, 0);
}

TEST_F(SelectedClients, MailListHoldsTheVisibleRowsInTheirOrder)
{
    TExSelectedClientsView &page = OpenPage();
    SelectAll(page);
    // Checking a list does not filter at once but starts this timer; a short interval keeps the
    // test quick.
    page.SelectionTimer()->setInterval(10);
    SetMailCheck(page, 1, Qt::Checked);
    EXPECT_TRUE(page.SelectionTimer()->isActive());
    // Waiting this way keeps the event loop running, without which the timer would not fire.
    // Clients 10 and 20 are on list 1.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Sorted(Shown(page)) == QList<int>{10, 20}; }, 3000));
    SortBy(page, 1, Qt::DescendingOrder);   // Smit before Dam
    const QString file = Dir.filePath("mail.txt");
    ASSERT_TRUE(page.WriteMailList(file));
    // Each line has eight fields, each closed by a semicolon, and missing values leave their place
    // empty. Country, nationality, language and mailing are written as names from the lookup
    // tables, not as the stored number 1.
    EXPECT_EQ(ReadAll(file), QByteArray("Bob Smit;Dorp 8;8000;Brugge;;;;;\r\n"
                                        "Ann Dam;Kerkstraat 1;9000;Gent;Belgium;Belgian;Dutch;Post;\r\n"));
    // Overwritten, never appended.
    SetMailCheck(page, 1, Qt::PartiallyChecked);
    // Applies the filter directly instead of waiting for the timer. Partially checked takes list 1
    // out of the filter again.
    page.ApplyMailFilter();
    SetMailCheck(page, 3, Qt::Checked);
    page.ApplyMailFilter();
    ASSERT_TRUE(page.WriteMailList(file));
    // List 3 holds clients 20 and 40, so the new file has two lines. Had it been appended to the
    // former two, there would be four.
    EXPECT_EQ(ReadAll(file).count("\r\n"), 2);
    EXPECT_FALSE(page.WriteMailList(Dir.filePath("no/such/folder/mail.txt")));
}

TEST_F(SelectedClients, ExportsOfTheSameRows)
{
    TExSelectedClientsView &page = OpenPage();
    // An incomplete post code matches by its beginning: "90" takes 9000 and 9050 but not 8000.
    page.ClientSelection().PostCode.DataFrom = "90";
    page.BuildSelection(0, {}, {}, "Gent");
    SortBy(page, 0, Qt::DescendingOrder);
    // The checks on the files below rest on this order, so the test stops here if it differs.
    ASSERT_EQ(Shown(page), (QList<int>{40, 30, 10}));
    const QString xlsx = Dir.filePath("list.xlsx"), html = Dir.filePath("list.html"), xml = Dir.filePath("list.xml"),
                  text = Dir.filePath("list.txt");
    using TKind = TExSelectedClientsView::TExportKind;
    page.ExportTo(TKind::ekExcel, xlsx);
    page.ExportTo(TKind::ekHtml, html);
    page.ExportTo(TKind::ekXml, xml);
    page.ExportTo(TKind::ekText, text);

    // Finds the columns by their headings, so their position does not matter, and skips rows whose
    // ID is not a number.
    const QString script = "import openpyxl,sys\n"
                           "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                           "rows = [r for r in ws.iter_rows(values_only=True)]\n"
                           "h = list(rows[0]); i = h.index('ID'); n = h.index('Name')\n"
                           "print('|'.join(str(r[i]) + ':' + str(r[n]) for r in rows[1:] if isinstance(r[i], (int, float))))\n";
    EXPECT_EQ(Run("/usr/bin/python3", {"-c", script, xlsx}).trimmed(), "40:<Dam & Co>|30:Aerts|10:Dam");
    for (const QString &file : {html, xml}) {
        int exitCode = -1;
        // With --noout xmllint parses the file and prints nothing but errors; exit code 0 means it
        // is well formed. The name with < and & is the part that would break it.
        const QString output = Run("xmllint", {"--noout", file}, &exitCode);
        EXPECT_EQ(exitCode, 0) << qPrintable(output);
        EXPECT_TRUE(ReadAll(file).contains("&lt;Dam &amp; Co&gt;")) << qPrintable(file);
    }
    const QStringList lines = QString::fromUtf8(ReadAll(text)).split("\r\n", Qt::SkipEmptyParts);
    QStringList ids;
    // Keeps the lines whose first field is a positive number, after dropping quotes and a byte
    // order mark. Headings give 0 in toInt and fall out.
    for (const QString &line : lines)
        if (const QString first = line.section(';', 0, 0).remove(QChar(0xFEFF)).remove('"'); first.toInt() > 0)
            ids << first;
    EXPECT_EQ(ids, (QStringList{"40", "30", "10"}));

    // Through the menu's path: the chosen file gets its extension and is opened on the desktop.
    TestSupport::AnswerNextModal([&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->windowTitle(), "Export to Excel");
        EXPECT_TRUE(files->nameFilters().join(' ').contains("*.xlsx"));
        // Chosen without an extension on purpose, as the export has to add .xlsx itself.
        files->selectFile(Dir.filePath("chosen"));
        // accept is protected in QFileDialog, so it is called by name through the meta-object. The
        // direct connection runs it at once.
        QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
    });
    page.Export(TKind::ekExcel);
    // The one entry also shows that the four ExportTo calls above opened nothing.
    EXPECT_EQ(Opened, QStringList{Dir.filePath("chosen.xlsx")});
    EXPECT_TRUE(QFileInfo::exists(Dir.filePath("chosen.xlsx")));

    // No program for the sheet: the box names the file.
    page.Opener = [](const QUrl &) { return false; };
    TestSupport::AnswerNextModal([&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        ASSERT_NE(files, nullptr);
        files->selectFile(Dir.filePath("again.xlsx"));
        QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
    });
    page.Export(TKind::ekExcel);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], "Can not open " + Dir.filePath("again.xlsx"));
}

} // namespace SelectedClientsTesting
