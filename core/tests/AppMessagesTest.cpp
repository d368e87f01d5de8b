#include "core/AppForm.h"
#include "core/AppMessageLink.h"
#include "core/BarCodeReader.h"
#include "core/DravikData.h"
#include "core/LogOnDlg.h"
#include "core/MessageBoxes.h"
#include "core/NavBarStream.h"
#include "core/TallricPages.h"
#include "core/tests/FakeUserDirectory.h"
#include "core/tests/RecordingPage.h"
#include "platform/os/Registry.h"
#include "platform/os/UserName.h"
#include "platform/ui/NavBar.h"
#include "testing/TestSupport.h"
#include "Version.h"
#include "testing/LogCapture.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QProcess>
#include <QTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMessageBox>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace AppMessagesTests {

// What the report pages printed (they are gone when the report run's window closed).
QStringList Printed;

// A page that records what reaches it besides the page commands.
class TFeedPage : public TRecordingPage {
public:
    using TRecordingPage::TRecordingPage;
    bool PrintBatchReport(int reportID, int periodID, int printMode) override
    {
        Printed << QStringLiteral("Print %1 %2 %3 user %4").arg(reportID).arg(periodID).arg(printMode).arg(DravikData()->CurrentUserID);
        return true;
    }
    bool MayClose = true;
    bool FormCanClose() override { return MayClose; }
    void OnCardEnter(const QString &text) override { Calls << "Card " + text; }
    void OnBarcode(const QString &code, double quantity) override { Calls << QStringLiteral("Scan %1 %2").arg(code).arg(quantity); }
};

// A page-definitions stream: page ID and its disabled commands, built-in pages only.
QByteArray PageDefinitions(const QList<QPair<int, TCommandSet>> &entries)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << qint32(entries.size());
    for (const auto &[id, commands] : entries)
        out << qint32(id) << quint32(commands) << quint16(0);
    return bytes;
}

QByteArray GroupBar(const QString &caption, int pageID)
{
    return QStringLiteral("[Layout]\r\nItemCount=1\r\nGroupCount=1\r\n[Item0]\r\nCaption=%1\r\nTag=%2\r\n"
                          "[Group0]\r\nCaption=Mine\r\nLinkCount=1\r\nLink0ItemIndex=0\r\n")
        .arg(caption)
        .arg(pageID)
        .toLatin1();
}

using TestSupport::TypeText;

QStringList LinkTags(const TNavBar &bar)
{
    QStringList tags;
    for (QTreeWidgetItem *link : bar.Links())
        tags << QString::number(TNavBar::Tag(link));
    return tags;
}

} // namespace AppMessagesTests

using namespace AppMessagesTests;

// A data module with two users in two groups; boxes and the log-on dialog answered by the test.
class LogOnRunFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto directory = std::make_shared<TFakeUserDirectory>();
        directory->UserList = {{1, "anna", "secret", "", 3, false, true}, {2, "bert", "pw2", "", 4, false, true}};
        directory->Groups = {{3, "Shop", GroupBar("Products", 11), false, PageDefinitions({{11, CommandBit(CMD_ADD)}})},
                             {4, "Office", GroupBar("Users", 5), false, {}}};
        Directory = directory.get();
        Data.SetUserDirectory(directory);
        SetDravikData(&Data);
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return BoxAnswer;
        });
        LogOnDialogs::SetExec([this](QDialog &dialog) {
            ++Dialogs;
            auto &start = dynamic_cast<TStartDlg &>(dialog);
            if (DialogUser.isEmpty())
                return int(QDialog::Rejected);
            start.NameEdit->setText(DialogUser);
            start.PassEdit->setText(DialogPassword);
            start.OKButtonClick();
            return start.result();
        });
        for (const char *name : {"TProductViewForm", "TcxUserList", "TTotalReports"})
            TallricForms::RegisterPageClass(name, [](QWidget *owner) { return new TFeedPage(owner); });
    }
    void TearDown() override
    {
        Printed.clear();
        for (const char *name : {"TProductViewForm", "TcxUserList", "TTotalReports"})
            TallricForms::UnregisterPageClass(name);
        LogOnDialogs::SetExec({});
        MessageBoxes::SetHook({});
        SetDravikData(nullptr);
        for (const char *name : {"TallricUserID", "TallricUserGroup", "TallricUserName"})
            qunsetenv(name);   // set for child programs by the log-on
    }
    QStringList Args(const QStringList &extra) const { return QStringList{"tallric"} + extra; }

    TDravikData Data;
    TFakeUserDirectory *Directory = nullptr;
    QStringList Boxes;
    int BoxAnswer = QMessageBox::Yes;
    int Dialogs = 0;
    QString DialogUser, DialogPassword;
};

TEST_F(LogOnRunFixture, TheLogOnDialogShowsTheVersionAndTheCopyright)
{
    TStartDlg dialog(Data);
    EXPECT_EQ(dialog.VersionLabel->text(), QStringLiteral("Version " TALLRIC_VERSION));
    EXPECT_EQ(dialog.CopyrightLabel->text(), QStringLiteral(TALLRIC_LEGAL_COPYRIGHT));
    EXPECT_FALSE(dialog.CopyrightLabel->text().isEmpty());
}

TEST_F(LogOnRunFixture, CommandLineUserLoadsTheGroupsBarAndPages)
{
    TAppForm form;
    DialogUser = "ANNA", DialogPassword = "secret";
    form.StartApp(Args({"-Page=11"}));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Dialogs, 1);
    EXPECT_EQ(Data.CurrentUserID, 1);
    EXPECT_TRUE(form.FileAccess);
    EXPECT_EQ(LinkTags(*form.NavBar()), QStringList{"11"});
    // The group's page definitions reached the page: Add is not allowed there, nor in the seek.
    ASSERT_NE(form.ActiveForm(), nullptr);
    EXPECT_FALSE(form.ActiveForm()->CommandEnable(CMD_ADD));
    EXPECT_TRUE(form.ActiveForm()->CommandEnable(CMD_CHANGE));
    EXPECT_FALSE(form.SeekCanAddProducts);
    EXPECT_TRUE(form.SeekCanChangeProducts);
    EXPECT_EQ(Data.DefaultNavBar.left(9), "[Layout]\r");   // the designed bar kept for later

    // Log off: the page closes, the window is hidden, bert logs on in the dialog and gets his
    // group's bar and the start page; the first group's page rights no longer hold.
    DialogUser = "bert", DialogPassword = "pw2";
    QAction *logoff = form.findChild<QAction *>("Logoff");
    ASSERT_NE(logoff, nullptr);
    logoff->trigger();
    EXPECT_EQ(Dialogs, 2);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Data.CurrentUserName, "bert");
    EXPECT_EQ(LinkTags(*form.NavBar()), QStringList{"5"});
    EXPECT_NE(form.ActiveForm(), nullptr);
    EXPECT_TRUE(form.SeekCanAddProducts);
}

TEST_F(LogOnRunFixture, AGroupWithoutAUsableBarKeepsItsPageRightsAndSeesTheDesignedBar)
{
    Directory->Groups[0].NavBarStream = "not a layout";
    TAppForm form;
    const QStringList designed = LinkTags(*form.NavBar());
    form.StartApp(Args({"-UserName=anna", "-UserPassword=secret", "-Page=11"}));
    ASSERT_NE(form.ActiveForm(), nullptr);
    EXPECT_FALSE(form.ActiveForm()->CommandEnable(CMD_ADD));   // the group's rights hold all the same
    EXPECT_FALSE(form.SeekCanAddProducts);
    EXPECT_EQ(LinkTags(*form.NavBar()), designed);

    // After a member of a group with its own bar logs off, a group without a usable one gets the
    // designed bar.
    form.StartApp({});   // already started: only the switches go, the next log-ons use the dialog
    DialogUser = "bert", DialogPassword = "pw2";
    form.findChild<QAction *>("Logoff")->trigger();
    ASSERT_EQ(LinkTags(*form.NavBar()), QStringList{"5"});
    DialogUser = "anna", DialogPassword = "secret";
    form.findChild<QAction *>("Logoff")->trigger();
    EXPECT_EQ(Data.CurrentUserName, "anna");
    EXPECT_EQ(LinkTags(*form.NavBar()), designed);
}

TEST_F(LogOnRunFixture, LogOffClosesTheLeavingUsersPagesUnlessOneRefuses)
{
    TAppForm form;
    form.StartApp(Args({"-UserName=bert", "-UserPassword=pw2", "-Page=11"}));
    ASSERT_NE(form.CreatePage(5, true), nullptr);
    auto *tabs = form.findChild<QTabWidget *>("PageTabs");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    form.StartApp({});   // already started: only the switches go, the next log-ons use the dialog

    // A page with unsaved work refuses: bert stays logged on and keeps his pages.
    auto *refusing = dynamic_cast<TFeedPage *>(form.ActiveForm());
    ASSERT_NE(refusing, nullptr);
    refusing->MayClose = false;
    DialogUser = "anna", DialogPassword = "secret";
    EXPECT_FALSE(form.LogOff());
    EXPECT_EQ(Dialogs, 0);
    EXPECT_EQ(Data.CurrentUserName, "bert");
    EXPECT_EQ(tabs->count(), 2);
    refusing->MayClose = true;

    // Otherwise anna starts on the start page alone; what she opens obeys her group.
    form.findChild<QAction *>("Logoff")->trigger();
    ASSERT_EQ(Data.CurrentUserName, "anna");
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_NE(tabs->tabText(0), "Products");
    TTallricForm *products = form.CreatePage(11, true);
    ASSERT_NE(products, nullptr);
    EXPECT_FALSE(products->CommandEnable(CMD_ADD));   // anna's group may not add products
    EXPECT_TRUE(products->CommandEnable(CMD_CHANGE));
}

TEST_F(LogOnRunFixture, APasswordFromStandardInputServesEveryLogOnOfTheRun)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(write(pipeEnds[1], "secret\n", 7), 7);
    close(pipeEnds[1]);
    const int savedInput = dup(STDIN_FILENO);
    dup2(pipeEnds[0], STDIN_FILENO);
    close(pipeEnds[0]);
    clearerr(stdin);
    {
        TAppForm form;
        form.StartApp(Args({"-UserName=anna", "-UserPasswordStdin"}));
        EXPECT_EQ(Data.CurrentUserName, "anna");
        form.findChild<QAction *>("Logoff")->trigger();   // the input is at its end by now
        EXPECT_EQ(Data.CurrentUserName, "anna");
        EXPECT_FALSE(form.LogOnFailed);
        EXPECT_EQ(Dialogs, 0);
    }
    dup2(savedInput, STDIN_FILENO);
    close(savedInput);
    clearerr(stdin);
}

TEST_F(LogOnRunFixture, ASecondCopyDoesNotShowTheWindowDuringALogOn)
{
    TAppForm form;
    form.StartApp(Args({"-UserName=anna", "-UserPassword=secret", "-Page=11"}));
    form.StartApp({});   // already started: only the switches go, the next log-on uses the dialog
    bool shown = true;
    LogOnDialogs::SetExec([&form, &shown](QDialog &) {
        form.ActivateApplication();   // a second copy starts meanwhile
        shown = form.isVisible();
        return int(QDialog::Rejected);
    });
    form.findChild<QAction *>("Logoff")->trigger();
    EXPECT_FALSE(shown);
    form.showMinimized();
    form.ActivateApplication();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMinimized());
}

TEST_F(LogOnRunFixture, TheMasterUserAfterAGroupOnTheDesignedBarHasEveryCommand)
{
    QTemporaryDir dir;
    QFile ini(dir.filePath("Sales.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[SALES]\r\nTallricID=1\r\nMPW=Master!1\r\n");
    ini.close();
    Data.StationID = 1;
    ASSERT_TRUE(Data.GetIniData(dir.path()));
    {
        TAppForm probe;
        Directory->Groups[0].NavBarStream = NavBarStream::Save(*probe.NavBar());   // the designed bar
    }
    TAppForm form;
    form.StartApp(Args({"-UserName=anna", "-UserPassword=secret", "-Page=11"}));
    ASSERT_NE(form.ActiveForm(), nullptr);
    EXPECT_FALSE(form.SeekCanAddProducts);
    form.StartApp({});   // already started: only the switches go, the next log-on uses the dialog
    DialogUser = "Supervisor", DialogPassword = "Master!1";
    form.findChild<QAction *>("Logoff")->trigger();
    ASSERT_EQ(Data.CurrentUserName, "Supervisor");
    EXPECT_TRUE(form.SeekCanAddProducts);
    TTallricForm *copy = form.CreatePage(11, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->CommandEnable(CMD_ADD));
}

TEST_F(LogOnRunFixture, FailedLogOnsCloseTheWindow)
{
    {
        TAppForm form;   // wrong password: no dialog, closed
        form.StartApp(Args({"-UserName=anna", "-UserPassword=wrong"}));
        EXPECT_TRUE(form.LogOnFailed);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(Dialogs, 0);
        EXPECT_EQ(form.ActiveForm(), nullptr);
    }
    const QString login = OsLoginName();
    ASSERT_FALSE(login.isEmpty());
    Directory->UserList[1].SysName = login;
    {
        TAppForm form;   // the login name is a known user
        form.StartApp(Args({}));
        EXPECT_FALSE(form.LogOnFailed);
        EXPECT_EQ(Data.CurrentUserName, "bert");
        EXPECT_EQ(Dialogs, 0);
    }
    Directory->UserList[1].Accessible = false;
    {
        TAppForm form;   // ... but refused now: closed without the dialog
        form.StartApp(Args({}));
        EXPECT_TRUE(form.LogOnFailed);
        EXPECT_EQ(Dialogs, 0);
    }
    Directory->UserList[1].SysName.clear();
    for (const bool ok : {true, false}) {
        DialogUser = ok ? "anna" : "";
        DialogPassword = "secret";
        TAppForm form;   // an unknown login name: the dialog; Cancel closes
        form.StartApp(Args({}));
        EXPECT_EQ(form.LogOnFailed, !ok);
        EXPECT_EQ(form.isVisible(), ok);
    }
    EXPECT_EQ(Dialogs, 2);

    // Log off, then Cancel: the program ends.
    DialogUser = "anna";
    TAppForm form;
    bool closed = false;
    form.OnClosed = [&closed] { closed = true; };
    form.StartApp(Args({"-Page=11"}));
    ASSERT_NE(form.ActiveForm(), nullptr);
    DialogUser.clear();
    form.findChild<QAction *>("Logoff")->trigger();
    EXPECT_TRUE(form.LogOnFailed);
    EXPECT_TRUE(closed);
}

TEST_F(LogOnRunFixture, PrivateAndReportRunsSkipTheLogOnOnlyWhenTheMachineAllowsIt)
{
    // Not allowed: PRIVATE logs on as any start does.
    {
        TAppForm form;
        form.StartApp(Args({"-PRIVATE"}));
        EXPECT_EQ(Dialogs, 1);
        EXPECT_TRUE(form.LogOnFailed);
    }
    // A report run logs on too and prints as the logged-on user, not as UserID.
    {
        TAppForm form;
        form.StartApp(Args({"-UserName=anna", "-UserPassword=secret", "/printreport=5", "-UserID=2"}));
        EXPECT_EQ(Dialogs, 1);
        EXPECT_TRUE(form.OnlyReport);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(Printed, QStringList{"Print 5 1 1 user 1"});
    }

    Data.UnattendedRuns = true;
    {
        TAppForm form;
        form.StartApp(Args({"-PRIVATE"}));
        EXPECT_EQ(Dialogs, 1);
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.FileAccess);
        EXPECT_TRUE(Data.HasRights());
    }
    {
        TAppForm form;   // the switch's letter case matters
        form.StartApp(Args({"-Private"}));
        EXPECT_EQ(Dialogs, 2);
    }
    {
        TAppForm form;
        form.StartApp(Args({"-PRINTREPORT=7", "-Period=3", "-PrintMode=2", "-UserID=2"}));
        EXPECT_EQ(Dialogs, 2);
        EXPECT_EQ(Data.CurrentUserGroup()->Name, "Office");
        EXPECT_EQ(Printed.last(), "Print 7 3 2 user 2");
    }
    {
        TAppForm form;   // report books default to period -1; their page prints nothing yet
        form.StartApp(Args({"-PRINTGROUP=4"}));
        EXPECT_TRUE(form.PrintGroup);
        EXPECT_EQ(form.ReportParams.PeriodID, -1);
        EXPECT_FALSE(form.PrintReportGroup(form.ReportParams));
    }
}

TEST(UnattendedRuns, OnlyTheMachinesSettingEnablesThem)
{
    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("user"));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir.filePath("system"));
    const QString key = "\\Software\\QUARRO\\Tallric\\";
    TRegistry user(TRegistry::CurrentUser);
    ASSERT_TRUE(user.OpenKey(key, true));
    ASSERT_TRUE(user.WriteInteger("Unattended Runs", 1));
    TDravikData data;
    data.GetRegistryData();
    EXPECT_FALSE(data.UnattendedRuns);
    TRegistry machine(TRegistry::LocalMachine);
    ASSERT_TRUE(machine.OpenKey(key, true));
    ASSERT_TRUE(machine.WriteInteger("Unattended Runs", 1));
    data.GetRegistryData();
    EXPECT_TRUE(data.UnattendedRuns);
}

TEST_F(LogOnRunFixture, TheWindowIsTitledTallricWhateverTheCompany)
{
    Data.CompanyName = "Corner Shop";
    TAppForm form;
    EXPECT_EQ(form.windowTitle(), "Tallric");
    EXPECT_EQ(form.objectName(), "AppForm");
}

TEST_F(LogOnRunFixture, ConceptPricesLeaveTheBarWithoutConcepts)
{
    TAppForm form;
    auto has = [&form](int id) { return LinkTags(*form.NavBar()).contains(QString::number(id)); };
    EXPECT_FALSE(has(75));   // the data module has no concepts
    EXPECT_FALSE(has(76));
    EXPECT_TRUE(has(77));
    Data.DefaultConceptId = 1;
    TAppForm withConcepts;
    EXPECT_TRUE(LinkTags(*withConcepts.NavBar()).contains("75"));
}

TEST_F(LogOnRunFixture, SystemCloseAsksFirst)
{
    TAppForm form;
    form.StartApp(Args({"-UserName=anna", "-UserPassword=secret"}));
    BoxAnswer = QMessageBox::No;
    form.SystemClose();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Boxes, QStringList{"Are you sure you want to close application?"});
    BoxAnswer = QMessageBox::Yes;
    form.SystemClose();
    EXPECT_FALSE(form.isVisible());
    Boxes.clear();
    form.show();
    form.close();   // the program's own close does not ask
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(LogOnRunFixture, ControlAltCAndEFoldTheFocusedTree)
{
    TAppForm form;
    form.StartApp(Args({"-UserName=anna", "-UserPassword=secret", "-Page=11"}));
    auto *tree = new QTreeWidget(form.ActiveForm());
    auto *top = new QTreeWidgetItem(tree, {"top"});
    auto *middle = new QTreeWidgetItem(top, {"middle"});
    new QTreeWidgetItem(middle, {"leaf"});
    tree->show();
    tree->setFocus();
    QApplication::setActiveWindow(&form);
    ASSERT_EQ(QApplication::focusWidget(), tree);
    QTest::keyClick(tree, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(top->isExpanded() && middle->isExpanded());
    QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(top->isExpanded() || middle->isExpanded());
    QTest::keyClick(tree, Qt::Key_E, Qt::ControlModifier);   // without Alt: the tree's own key
    EXPECT_FALSE(top->isExpanded());
}

// ---- the local message link ----

class MessageLinkFixture : public LogOnRunFixture {
protected:
    // A client connected to the link, waiting until the link has taken it.
    std::unique_ptr<QLocalSocket> Connect(const TAppMessageLink &link)
    {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(link.SocketName());
        EXPECT_TRUE(socket->waitForConnected(5000));
        return socket;
    }
    QByteArray Answer(QLocalSocket &socket)
    {
        EXPECT_TRUE(QTest::qWaitFor([&socket] { return socket.canReadLine() || socket.state() != QLocalSocket::ConnectedState; }, 5000));
        return socket.readLine();
    }
    QTemporaryDir Dir;
};

TEST_F(MessageLinkFixture, CardTextsProductRequestsAndActivationNotices)
{
    TAppForm form;
    form.StartApp(Args({"-UserName=anna", "-UserPassword=secret", "-Page=11"}));
    const QString folder = Dir.filePath("messages");
    ASSERT_TRUE(form.ListenForMessages(folder));
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    auto *page = dynamic_cast<TFeedPage *>(form.ActiveForm());
    ASSERT_NE(page, nullptr);

    auto client = Connect(*form.MessageLink());
    const QByteArray full(TAppMessageLink::CardSlotSize, 'C');
    client->write("COMMCR 12345\nCOMMCR " + full + "\n");
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->Calls.size() == 2; }, 5000));
    EXPECT_EQ(page->Calls[0], "Card 12345");
    EXPECT_EQ(page->Calls[1].size(), 5 + TAppMessageLink::CardSlotSize);

    // A card receiver that takes the card keeps it from the page.
    QStringList taken;
    Data.CardReceiver = [&taken](const QString &text) {
        taken << text;
        return true;
    };
    client->write("COMMCR 777\n");
    ASSERT_TRUE(QTest::qWaitFor([&taken] { return !taken.isEmpty(); }, 5000));
    EXPECT_EQ(page->Calls.size(), 2);
    Data.CardReceiver = {};

    // A text longer than a slot is refused and the connection dropped.
    client->write("COMMCR " + full + "X\n");
    EXPECT_TRUE(QTest::qWaitFor([&client] { return client->state() != QLocalSocket::ConnectedState; }, 5000));
    EXPECT_EQ(page->Calls.size(), 2);

    // Product edits: no editor yet answers "not changed"; an editor's answer is passed on.
    client = Connect(*form.MessageLink());
    client->write("EDITPRODUCT 4711\n");
    EXPECT_EQ(Answer(*client), "0\n");
    class TFakeEditor : public IProductEditor {
    public:
        bool EditProduct(int plu) override
        {
            Edited = plu;
            return true;
        }
        int Edited = 0;
    };
    const auto editor = std::make_shared<TFakeEditor>();
    Services().ProductEditor.Provide(editor);
    client->write("EDITPRODUCT 42\n");
    EXPECT_EQ(Answer(*client), "1\n");
    EXPECT_EQ(editor->Edited, 42);
    Services().ProductEditor.Provide(nullptr);

    // Each activation tells the listeners.
    client->write("LISTEN\n");
    ASSERT_TRUE(QTest::qWaitFor([&form] { return form.MessageLink()->ListenerCount() == 1; }, 5000));
    form.AppActivate();
    EXPECT_EQ(Answer(*client), "CARDENORDIS 1\n");
    form.AppActivate();
    EXPECT_EQ(Answer(*client), "CARDENORDIS 1\n");
}

TEST_F(MessageLinkFixture, ForeignPeersAndSharedFoldersAreRefused)
{
    TAppMessageLink link(Dir.filePath("messages"));
    QStringList cards;
    link.OnCardEnter = [&cards](const QString &text) { cards << text; };
    ASSERT_TRUE(link.Listen());
    link.AllowedUid = geteuid() + 1;   // this process stands for another user's
    auto client = Connect(link);
    client->write("COMMCR 1\n");
    EXPECT_TRUE(QTest::qWaitFor([&client] { return client->state() != QLocalSocket::ConnectedState; }, 5000));
    EXPECT_TRUE(cards.isEmpty());
    link.AllowedUid = geteuid();
    client = Connect(link);
    client->write("NONSENSE\n");   // unknown requests drop the connection
    EXPECT_TRUE(QTest::qWaitFor([&client] { return client->state() != QLocalSocket::ConnectedState; }, 5000));

    // A folder that others may open is not used.
    const QString shared = Dir.filePath("shared");
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_TRUE(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    TAppMessageLink open(shared);
    EXPECT_FALSE(open.Listen());
    EXPECT_FALSE(QFile::exists(open.SocketName()));
}

TEST_F(MessageLinkFixture, PartialLinesManyClientsAndPeersThatHangUp)
{
    TAppMessageLink link(Dir.filePath("messages"));
    QStringList cards;
    link.OnCardEnter = [&cards](const QString &text) { cards << text; };
    ASSERT_TRUE(link.Listen());

    // A line may arrive in pieces; many clients may talk at once.
    auto slow = Connect(link);
    slow->write("COMM");
    slow->flush();
    QTest::qWait(20);
    EXPECT_TRUE(cards.isEmpty());
    slow->write("CR 1\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&cards] { return cards.size() == 1; }, 5000));
    EXPECT_EQ(cards[0], "1");
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < 20; ++i) {
        clients.push_back(Connect(link));
        clients.back()->write(QByteArray("COMMCR c") + QByteArray::number(i) + "\n");
    }
    ASSERT_TRUE(QTest::qWaitFor([&cards] { return cards.size() == 21; }, 5000));

    // A client that never ends its line is dropped once it has sent more than a line may hold.
    auto endless = Connect(link);
    endless->write(QByteArray(4000, 'x'));
    EXPECT_TRUE(QTest::qWaitFor([&endless] { return endless->state() != QLocalSocket::ConnectedState; }, 5000));

    // The asker of a product edit hangs up while the editor is open: nothing is answered, the
    // link goes on serving.
    auto asker = Connect(link);
    bool editing = false;
    link.OnEditProduct = [&asker, &editing](int) {
        editing = true;
        asker->abort();
        QTest::qWait(50);   // the editor's own event loop sees the hang-up
        return true;
    };
    asker->write("EDITPRODUCT 5\n");
    ASSERT_TRUE(QTest::qWaitFor([&editing] { return editing; }, 5000));
    QTest::qWait(20);
    auto next = Connect(link);
    next->write("COMMCR after\n");
    ASSERT_TRUE(QTest::qWaitFor([&cards] { return cards.size() == 22; }, 5000));

    // A request sent while the editor of the one before is open waits for it; answers keep order.
    QStringList edits;
    auto editor = Connect(link);
    link.OnEditProduct = [&edits, &editor](int product) {
        edits << QStringLiteral("begin %1").arg(product);
        if (product == 1) {
            editor->write("EDITPRODUCT 2\n");
            editor->flush();
            QTest::qWait(50);
        }
        edits << QStringLiteral("end %1").arg(product);
        return product == 1;
    };
    editor->write("EDITPRODUCT 1\n");
    EXPECT_EQ(Answer(*editor), "1\n");
    EXPECT_EQ(Answer(*editor), "0\n");
    EXPECT_EQ(edits, (QStringList{"begin 1", "end 1", "begin 2", "end 2"}));

    // Listeners that hung up before a notice leave the list; the others get theirs once.
    std::vector<std::unique_ptr<QLocalSocket>> listeners;
    for (int i = 0; i < 3; ++i) {
        listeners.push_back(Connect(link));
        listeners.back()->write("LISTEN\n");
    }
    ASSERT_TRUE(QTest::qWaitFor([&link] { return link.ListenerCount() == 3; }, 5000));
    listeners[0]->abort();
    listeners[1]->abort();
    link.NotifyActivated();   // before the hang-ups were noticed
    EXPECT_TRUE(QTest::qWaitFor([&link] { return link.ListenerCount() == 1; }, 5000));
    EXPECT_EQ(Answer(*listeners[2]), "CARDENORDIS 1\n");
    QTest::qWait(20);
    EXPECT_FALSE(listeners[2]->canReadLine());
}

// The link serves a few connections at once; a silent one that is no listener is closed, and a
// closed one makes room again.
TEST_F(MessageLinkFixture, ConnectionsAreCappedAndSilentOnesClosed)
{
    TestSupport::LogCapture log;
    TAppMessageLink link(Dir.filePath("messages"));
    link.MaxConnections = 3;
    link.IdleMs = 200;
    QStringList cards;
    link.OnCardEnter = [&cards](const QString &text) { cards << text; };
    ASSERT_TRUE(link.Listen());
    auto listener = Connect(link);
    listener->write("LISTEN\n");
    ASSERT_TRUE(QTest::qWaitFor([&link] { return link.ListenerCount() == 1; }, 5000));
    auto silent = Connect(link);
    auto talking = Connect(link);
    ASSERT_TRUE(QTest::qWaitFor([&link] { return link.ConnectionCount() == 3; }, 5000));
    auto refused = Connect(link);
    EXPECT_TRUE(QTest::qWaitFor([&refused] { return refused->state() != QLocalSocket::ConnectedState; }, 5000));
    EXPECT_TRUE(log.Text().contains("Message connections are refused while 3 are open")) << qPrintable(log.Text());

    // Silent connections are closed, also after a request; a listener stays.
    talking->write("COMMCR t\n");
    ASSERT_TRUE(QTest::qWaitFor([&cards] { return cards.size() == 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&silent] { return silent->state() != QLocalSocket::ConnectedState; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&talking] { return talking->state() != QLocalSocket::ConnectedState; }, 5000));
    EXPECT_EQ(listener->state(), QLocalSocket::ConnectedState);
    EXPECT_EQ(link.ConnectionCount(), 1);
    auto next = Connect(link);
    next->write("COMMCR after\n");
    ASSERT_TRUE(QTest::qWaitFor([&cards] { return cards.contains("after"); }, 5000));
    link.NotifyActivated();
    EXPECT_EQ(Answer(*listener), "CARDENORDIS 1\n");
}

// Child: the message link in folder args[0], with room for three more descriptors than it holds
// once it listens; prints what it logs and the cards it gets ("quit" ends it).
TALLRIC_TEST_HELPER(MessageLinkAtDescriptorLimit)
{
    class TPrinter : public ILogListener {
    public:
        void OnLog(const QString &text, TLogType) override
        {
            std::printf("log: %s\n", qPrintable(text));
            std::fflush(stdout);
        }
    } printer;
    Logger()->RegisterListener(&printer);
    TAppMessageLink link(args.value(0));
    link.MaxConnections = 100;
    link.IdleMs = 300;
    link.RelistenMs = 50;
    link.OnCardEnter = [](const QString &text) {
        std::printf("card %s\n", qPrintable(text));
        std::fflush(stdout);
        if (text == "quit")
            QCoreApplication::quit();
    };
    if (!link.Listen())
        return 2;
    const qsizetype open = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
    struct rlimit limit {};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = rlim_t(open + 3);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 3;
    std::printf("listening\n");
    std::fflush(stdout);
    QTimer::singleShot(60000, [] { QCoreApplication::exit(4); });
    const int code = QCoreApplication::exec();
    Logger()->UnregisterListener(&printer);
    return code;
}

// At the descriptor limit accepting fails and the system stops the link listening: the link says
// so, closes the silent connections and listens again, and the next card arrives.
TEST(MessageLink, ListensAgainAfterTheDescriptorLimit)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("messages");
    QProcess child;
    child.start(TestSupport::TestBinary(), {"--helper", "MessageLinkAtDescriptorLimit", folder});
    QByteArray seen;
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "listening\n", seen)) << seen.constData();
    const QString socketName = folder + "/AppMessages.socket";
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<QLocalSocket>());
        clients.back()->connectToServer(socketName);
        clients.back()->waitForConnected(1000);
    }
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "stopped listening", seen)) << seen.constData();
    // Silent connections close, the link listens again and takes the next card.
    bool delivered = false;
    for (int attempt = 0; attempt < 100 && !delivered; ++attempt) {
        QLocalSocket client;
        client.connectToServer(socketName);
        if (client.waitForConnected(500)) {
            client.write("COMMCR hello\n");
            client.flush();
            delivered = QTest::qWaitFor(
                [&] {
                    child.waitForReadyRead(10);
                    seen += child.readAllStandardOutput();
                    return seen.contains("card hello\n");
                },
                1000);
        } else {
            child.waitForReadyRead(50);     // the link listens again shortly
            seen += child.readAllStandardOutput();
        }
    }
    EXPECT_TRUE(delivered) << seen.constData();
    EXPECT_TRUE(seen.contains("Messages of other programs are received again")) << seen.constData();
    QLocalSocket last;
    last.connectToServer(socketName);
    ASSERT_TRUE(last.waitForConnected(5000));
    last.write("COMMCR quit\n");
    last.flush();
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0);
}

// ---- the scanner ----

TEST(BarCodeReader, ReceiverStackHoldsTenBesidesTheCurrent)
{
    TBarCodeReader reader;
    QStringList got;
    for (int i = 1; i <= 11; ++i)
        EXPECT_TRUE(reader.OpenScanner([&got, i](const QString &code, int) { got << QStringLiteral("%1:%2").arg(i).arg(code); }));
    EXPECT_FALSE(reader.OpenScanner([&got](const QString &, int) { got << "12"; }));
    reader.Deliver("A");
    reader.CloseScanner();
    reader.Deliver("B");
    EXPECT_EQ(got, (QStringList{"11:A", "10:B"}));
    for (int i = 0; i < 10; ++i)
        reader.CloseScanner();
    EXPECT_FALSE(reader.HasReceiver());
    reader.Deliver("C");   // nobody takes it
    reader.CloseScanner();
    EXPECT_EQ(got.size(), 2);

    EXPECT_EQ(TBarCodeReader::DecodeSentinel("#002"), QByteArray("\x02"));
    EXPECT_EQ(TBarCodeReader::DecodeSentinel("#2"), QByteArray("\x02"));
    EXPECT_EQ(TBarCodeReader::DecodeSentinel("#2A"), QByteArray(1, '\0'));
    EXPECT_EQ(TBarCodeReader::DecodeSentinel("#013#010"), QByteArray("\r\n"));
    EXPECT_EQ(TBarCodeReader::DecodeSentinel("#13#10"), QByteArray("\0" "10", 3));
    EXPECT_EQ(TBarCodeReader::DecodeSentinel("ABCDEFGHIJKL"), QByteArray("ABCDEFGHIJ"));
}

TEST_F(LogOnRunFixture, FramedKeysAreScansForTheActivePage)
{
    Data.ScanPrefix = "#002";
    Data.ScanSufix = "#013";
    TAppForm form;
    form.StartApp(Args({"-UserName=anna", "-UserPassword=secret", "-Page=11"}));
    auto *page = dynamic_cast<TFeedPage *>(form.ActiveForm());
    ASSERT_NE(page, nullptr);
    auto *edit = new QLineEdit(page);
    TypeText(edit, "ab");
    TypeText(edit, QString(QChar(2)) + "4001234" + QChar('\r'));
    TypeText(edit, "c");
    EXPECT_EQ(edit->text(), "abc");
    EXPECT_EQ(page->Calls, QStringList{"Scan 4001234 1"});
    // A dialog that opens the scanner takes the scans until it closes it again.
    QStringList dialog;
    ASSERT_TRUE(BarCodeReader()->OpenScanner([&dialog](const QString &code, int) { dialog << code; }));
    BarCodeReader()->Deliver("99");
    BarCodeReader()->CloseScanner();
    BarCodeReader()->Deliver("98");
    EXPECT_EQ(dialog, QStringList{"99"});
    EXPECT_EQ(page->Calls.last(), "Scan 98 1");
}
