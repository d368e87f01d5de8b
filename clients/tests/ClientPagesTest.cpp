/*
 * Drives the client page, the visitors page and the client card printer against tables written for
 * each test under Root. SetUp lays down the folders, tables, templates and Sales.ini first;
 * StartModule then starts the data module and gives the clients their stations, and OpenPage
 * builds the view that reads them. The tests act through commands, widgets and model calls, then
 * compare the client IDs shown, or open the table again to see what was stored. The editor is
 * modal, so its answer is registered before the call that opens it. TearDown destroys the views
 * before the client data they read.
 */
#include "clients/ClientDBData.h"
#include "clients/ClientEditor.h"
#include "clients/ClientFilters.h"
#include "clients/ClientPrinter.h"
#include "clients/ClientsDataEx.h"
#include "clients/ExClientsView.h"
#include "clients/ExVisitorsView.h"
#include "clients/FrameClientFilter.h"
#include "clients/tests/ClientTablesWriter.h"
#include "core/FrameCheckTree.h"
#include "core/tests/AccountsFixture.h"
#include "foundation/ValidityEx.h"
#include "platform/report/Report.h"
#include "platform/ui/DamageNote.h"
#include "platform/ui/GridView.h"
#include "testing/ModalAnswer.h"
#include "testing/ProgramDateForm.h"
#include "testing/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <iostream>
#include <string>

namespace ClientPagesTesting {

// Starts from an empty array and lets SetMailListBit set one bit per list number, so the order of
// the numbers and duplicates make no difference. MailLists({1, 3}) is Ann's value; an empty list
// gives an empty array.
QByteArray MailLists(std::initializer_list<int> lists)
{
    QByteArray mail;
    for (int list : lists)
        SetMailListBit(mail, list, true);
    return mail;
}

// Clients 10 Ann Dam (lists 1 and 3, station 1, card C-10, born 1 May 1980, a photo), 20 Bob Smit
// (list 1, station 2, no birth date), 30 Cas Aerts (no list, valid on no station), 40 Zeno BV (an
// organisation, list 3, stations 1 and 3, contact Ann). Mailing lists 1 "Newsletter" and 3
// "Tastings"; stations 1 to 3; the card templates in FORMS.
class ClientPages : public AccountsTesting::AccountsInstallation {
protected:
    // The base installation comes first because the folders below are built from Root. Folders
    // come before tables, and the client table before the photo, which is saved into a row that
    // has to exist.
    void SetUp() override
    {
        AccountsInstallation::SetUp();
        Clients = Root + "/CLIENTS";
        Log = Root + "/LOG";
        QDir().mkpath(Clients);
        QDir().mkpath(Log);
        CreateBelgianClientLookups(Clients);
        // List 2 has an empty description. The mail tree leaves such a list out, which is why
        // MailingListsAndName expects two nodes and not three.
        CreateMailListTable(Clients, {{1, "Newsletter"}, {2, ""}, {3, "Tastings"}});
        CreateClientsTable(Clients);
        // The tests lean on what is left out here: client 30 has no card, city or list, and
        // clients 20 and 30 have no photo. LinkedClient 10 makes Ann the contact person that the
        // company card prints.
        AppendClients(Clients, {{.ID = 10, .FirstName = "Ann", .Name = "Dam", .City = "Gent", .Country = 1, .Birth = QDate(1980, 5, 1),
                                 .CardID = "C-10", .Group = 1, .Mail = MailLists({1, 3})},
                                {.ID = 20, .FirstName = "Bob", .Name = "Smit", .Sex = 1, .Mail = MailLists({1})},
                                {.ID = 30, .FirstName = "Cas", .Name = "Aerts", .Sex = 1},
                                {.ID = 40, .Name = "Zeno BV", .City = "Brugge", .Sex = 2, .CardID = "C-40", .LinkedClient = 10,
                                 .Mail = MailLists({3})}});
        // The highest ID in use. A client added later gets 40 + 1 = 41, which AddedClientIsFocused
        // checks.
        CreateClientIdGenTable(Clients, 40);
        CreateClientTitleTable(Clients, {{"Mrs.", 0}, {"Mr.", 1}});
        CreateClientVisitsTable(Log, {});
        // What the client editor opens besides.
        CreatePlaceTable(Clients, {{1, "9000", "Gent"}});
        CreateReferenceTable(Clients, "Relations.DB", {{1, "Employee"}});
        CreateClientRelationsTable(Clients, {});
        TFieldDefs payments;
        payments.Add("ID", ftInteger);
        payments.Add("C_ABBREV", ftString, 8);
        payments.Add("L_DELETED", ftBoolean);
        DbTest::CreateTable(Data, "PAYMENTS.DBF", payments);
        // The pixels of a new QImage are undefined until they are filled, so the photo is given a
        // colour before it is saved.
        QImage photo(40, 60, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        StoreFirstPhoto(10, photo);
        TIndexDefs indexes;
        indexes.Add("ID", "ID");
        TFieldDefs validity;
        validity.Add("ID", ftInteger);
        validity.Add("VALIDITY", ftString, 8);
        DbTest::CreateTable(Clients, "ClientsValid.DBF", validity, 3, indexes);
        // The print tests delete, replace and damage these templates, so they work on copies under
        // Root and leave the source folder alone.
        for (const char *form : {"person.fr3", "company.fr3"})
            QFile::copy(TestSupport::SourceDir() + "/forms/" + form, Root + "/FORMS/" + form);
        // The default settings. A test that needs others writes the file again before StartModule.
        WriteSalesIni(true, 0);
    }
    // The views go first because they show clients owned by the client data, which is freed next;
    // the base installation goes last. A test may already have released the page and the data
    // itself, so each step has to accept that nothing is left.
    void TearDown() override
    {
        Page.reset();
        Visitors.reset();
        FreeClientsDataEx();
        AccountsInstallation::TearDown();
    }
    // Truncate makes each call replace the whole file, so no setting survives from an earlier
    // call. It has to run before StartModule for the module to start with the new values.
    // WriteSalesIni(false, 2), for example, gives ClientsAreValidOnNewPosSystems=0 and
    // ClientsTreatment=2. A failed ASSERT leaves this helper and not the calling test.
    void WriteSalesIni(bool validOnNew, int treatment)
    {
        QFile ini(Root + "/Sales.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The folder names have to match the ones SetUp creates under Root, otherwise the module
        // would look for its tables elsewhere.
        ini.write(QStringLiteral("[SALES]\r\nTallricID=1-3\r\nClientValidity=3\r\nClientsAreValidOnNewPosSystems=%1\r\n"
                                 "ClientsTreatment=%2\r\n[Business Units]\r\nNorth=1\r\n[POS1]\r\nBusinessUnit=1\r\n"
                                 "[POS2]\r\nBusinessUnit=1\r\n[POS3]\r\nBusinessUnit=1\r\n[PATH]\r\nSalesDir=DATA\r\n"
                                 "FormsDir=FORMS\r\nClientsDir=CLIENTS\r\nLogDir=LOG\r\n")
                      .arg(validOnNew ? 1 : 0)
                      .arg(treatment)
                      .toLatin1());
    }
    // Station numbers count from 1 and bits from 0, so {1, 3} sets bits 0 and 2. The result is a
    // reference to one static set that the next call clears and fills again: use it at once and do
    // not keep it across calls.
    static const TQBits &Stations(std::initializer_list<int> numbers)
    {
        static TQBits bits(8);
        bits.Reset(0);
        for (int n : numbers)
            bits.SetBit(n - 1, true);
        return bits;
    }
    // The data module started; the clients' stations set.
    void StartModule()
    {
        Start();
        // Done after the start and before a page opens, so that the page's first load already sees
        // the stations. Client 30 is left out on purpose: it is the one that the "no station"
        // filter has to find.
        TCustomValidity &validity = Validities().ClientValidity();
        validity.SetRecordBits(10, Stations({1}));
        validity.SetRecordBits(20, Stations({2}));
        validity.SetRecordBits(40, Stations({1, 3}));
    }
    // The constructor alone does not give a usable page; AfterConstruction and OpenView have to
    // follow in this order. Assigning to Page builds the new view before the old one is destroyed,
    // so a test that opens a second page resets Page first. The returned reference ends with Page.
    TExClientsView &OpenPage()
    {
        Page = std::make_unique<TExClientsView>();
        Page->SetFormName("TExClientsView");
        Page->AfterConstruction();
        Page->OpenView();
        return *Page;
    }
    // The IDs listed, in the order shown.
    static QList<int> Shown(TExCustomClientsView &page)
    {
        QList<int> ids;
        const TGroupedGridModel &rows = page.ListView()->Rows();
        // The grid can hold rows of another kind than Data. Those are skipped, since their Index
        // is not looked up as a client row in the list source.
        for (const TGridRow &row : rows.ShownRows())
            if (row.Kind == TGridRowKind::Data)
                ids << page.ListSource().ClientOfRow(row.Index)->ID();
        return ids;
    }
    // For checks where the order shown is not the point. The list is taken by value, so the
    // caller's own list keeps its order.
    static QList<int> Sorted(QList<int> ids)
    {
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Reads the card view's model in its own row order, so that the result can be compared
    // directly with Shown.
    static QList<int> Cards(TExCustomClientsView &page)
    {
        QList<int> ids;
        for (int row = 0; row < page.CardSource().rowCount(); ++row)
            ids << page.CardSource().ClientOfRow(row)->ID();
        return ids;
    }
    // Finds the node by the list number kept in its UserRole data and not by its position: list 3
    // is the second node. Checked asks for clients on the list, Unchecked for clients not on it,
    // and PartiallyChecked sets no condition. A number without a node changes nothing.
    static void SetMailCheck(TExCustomClientsView &page, int list, Qt::CheckState state)
    {
        for (int i = 0; i < page.MailTree()->topLevelItemCount(); ++i)
            if (page.MailTree()->topLevelItem(i)->data(0, Qt::UserRole).toInt() == list)
                page.MailTree()->topLevelItem(i)->setCheckState(0, state);
    }
    // Reads the list source and not the sorted grid above it, so the answer does not depend on the
    // order shown. The tag identifies a column and is turned into its position; tag 4 is the birth
    // date and tag 33 the card number. The client has to be in the page's list.
    QString CellText(TExCustomClientsView &page, int id, int tag)
    {
        TClientListSource &source = page.ListSource();
        const int row = source.RowOfClient(page.ClientList().FindClient(id));
        return source.index(row, source.ColumnOfTag(tag)).data().toString();
    }
    // Saves a record that carries just the ID and the photo, and expects that same ID back. It
    // uses a data object of its own on the two folders, so it also works before the module has
    // started, as in SetUp.
    void StoreFirstPhoto(int id, const QImage &photo)
    {
        TClientSave save;
        save.Record.SetValue("ClientID", id);
        save.FirstPhoto = photo;
        ASSERT_EQ(TDmClientDbBDEData(Clients, Log).SaveClient(save), id);
    }

    QString Clients, Log;
    std::unique_ptr<TExClientsView> Page;
    std::unique_ptr<TExVisitorsView> Visitors;
};

TEST_F(ClientPages, ColumnsDatesAndMaskedCards)
{
    StartModule();
    TExClientsView &page = OpenPage();
    // In Warning mode a broken model rule is logged and does not fail the test.
    QAbstractItemModelTester tester(&page.ListSource(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(Sorted(Shown(page)), (QList<int>{10, 20, 30, 40}));
    EXPECT_EQ(page.ListSource().columnCount(), 33);
    // Dates follow the program's short form, whichever it is.
    const struct {
        const char *form;
        char16_t separator;
        const char *birth;
    } forms[] = {{"dd/mm/yyyy", u'/', "01/05/1980"}, {"yyyy-mm-dd", u'-', "1980-05-01"}, {"d.m.yy", u'.', "1.5.80"}};
    // The page stays open while the form changes, so the text has to be made when the cell is read
    // and not when the clients are loaded. 1 May 1980 becomes "1.5.80" under d.m.yy, without
    // leading zeros. The form is set anew by an object that lives for one round.
    for (const auto &form : forms) {
        const TestSupport::TProgramDateForm dateForm(form.form, form.separator);
        EXPECT_EQ(CellText(page, 10, 4), form.birth) << form.form;
        EXPECT_EQ(CellText(page, 20, 4), "") << form.form;   // no birth date
    }
    EXPECT_EQ(CellText(page, 10, 33), "C-10");       // the page's Change command: shown
    EXPECT_EQ(CellText(page, 30, 33), "");
    EXPECT_EQ(page.ListView()->Rows().FooterText(page.ListSource().ColumnOfTag(1)), "Number of clients: 4");

    // "Refresh" reads the clients again and keeps the focused one.
    page.FocusClient(page.ClientList().FindClient(30));
    ASSERT_TRUE(page.CommandEnable(CMD_SEEK));
    EXPECT_TRUE(page.CommandEnable(CMD_QUIT));
    // CMD_SEEK is the command behind "Refresh". The focus is compared by ID through a new call to
    // FocusedClient, because a pointer taken before the clients were read again may no longer
    // hold.
    page.ExecuteCommand(CMD_SEEK);
    EXPECT_EQ(Sorted(Shown(page)), (QList<int>{10, 20, 30, 40}));
    ASSERT_NE(page.FocusedClient(), nullptr);
    EXPECT_EQ(page.FocusedClient()->ID(), 30);

    // Without the right to change clients the card numbers are masked, also for sorting.
    Page.reset();
    // The reference taken above ended with the reset, hence *Page from here on. The command is
    // disabled before AfterConstruction and OpenView, so that the right is already missing when
    // the list is built.
    Page = std::make_unique<TExClientsView>();
    Page->DisableCommands(CommandBit(CMD_CHANGE));
    Page->AfterConstruction();
    Page->OpenView();
    EXPECT_EQ(CellText(*Page, 10, 33), "********");
    const QModelIndex card = Page->ListSource().index(0, Page->ListSource().ColumnOfTag(33));
    // EditRole is asked separately from the displayed text: masking the display alone would still
    // let the rows be ordered by the real number.
    EXPECT_FALSE(card.data(Qt::EditRole).toString().startsWith("C-"));
}

TEST_F(ClientPages, MailingListsAndName)
{
    StartModule();
    TExClientsView &page = OpenPage();
    ASSERT_EQ(page.MailTree()->topLevelItemCount(), 2);
    // Both masks start at 1, so a call that left them untouched would fail the two checks for
    // zero.
    std::uint64_t selected = 1, unselected = 1;
    page.GetMailMasks(selected, unselected);
    EXPECT_EQ(selected, 0u);                        // all grey: no condition
    EXPECT_EQ(unselected, 0u);

    // Asks for clients on list 1 and not on list 3. Ann is on both and drops out, Cas is on
    // neither, Zeno is on list 3 alone, which leaves Bob, client 20.
    SetMailCheck(page, 1, Qt::Checked);
    SetMailCheck(page, 3, Qt::Unchecked);
    ASSERT_NE(page.PosFilterFrame()->DelayedFilterTimer(), nullptr);
    // Shortens the delay to 10 ms and starts the timer by hand. The filter is applied from the
    // event loop, so the result is waited for, up to 3 seconds, and not read at once.
    page.PosFilterFrame()->DelayedFilterTimer()->setInterval(10);
    page.PosFilterFrame()->DelayedFilterTimer()->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(page) == QList<int>{20}; }, 3000)) << Shown(page).size();

    SetMailCheck(page, 1, Qt::PartiallyChecked);
    SetMailCheck(page, 3, Qt::PartiallyChecked);
    // The name box also searches the city, ignores case and accepts part of a word: "BRUG" finds
    // Zeno BV in Brugge. The result is read without waiting, and Zeno is not on list 1, so the
    // boxes just set back to grey must count at the same moment.
    page.NameEdit()->setText("BRUG");
    EXPECT_EQ(Shown(page), QList<int>{40});
    page.ClearNameButton()->click();
    EXPECT_EQ(Sorted(Shown(page)), (QList<int>{10, 20, 30, 40}));
}

TEST_F(ClientPages, StationFilterWithoutValidityOnNewStations)
{
    // Has to come before StartModule. With this setting off, a client without stations is not
    // taken to be valid on stations it has no entry for.
    WriteSalesIni(false, 0);
    StartModule();
    TExClientsView &page = OpenPage();
    TClientDataFilter &filter = page.ClientFilter();
    EXPECT_FALSE(filter.PosFilterItem().Active);    // nothing ticked: every client
    EXPECT_EQ(Sorted(Shown(page)), (QList<int>{10, 20, 30, 40}));
    EXPECT_EQ(TFormWithFrameFilters::PanelImageIndex(*page.FilterPanel()), -1);

    // The state is set in code, so the frame is told about the change by hand. The "none" node
    // asks for clients without a station, which is Cas alone. The panel's picture index goes from
    // -1, no filter, to 0, filter active.
    page.PosFilterFrame()->PosFrame->SetNoneNodeSelected(true);
    page.PosFilterFrame()->FilterValueChanged(true);
    EXPECT_TRUE(filter.PosFilterItem().Active);
    EXPECT_EQ(Shown(page), QList<int>{30});          // exactly the clients valid on no station
    EXPECT_EQ(TFormWithFrameFilters::PanelImageIndex(*page.FilterPanel()), 0);

    // Bit 0 is station 1. The "none" node stays selected and the two conditions add up: client 30
    // has no station, 10 and 40 are valid on station 1, and 20, valid on station 2, stays out.
    // CheckedStations gives the station number again, counted from 1.
    page.PosFilterFrame()->PosFrame->GetBits().SetBit(0, true);
    page.PosFilterFrame()->FilterValueChanged(true);
    EXPECT_EQ(Sorted(Shown(page)), (QList<int>{10, 30, 40}));
    EXPECT_EQ(page.PosFilterFrame()->CheckedStations(), QList<int>{1});
}

TEST_F(ClientPages, EraseHidesUnlessDeletedAreShown)
{
    StartModule();
    TExClientsView &page = OpenPage();
    page.FocusClient(page.ClientList().FindClient(10));
    ASSERT_EQ(page.FocusedClient()->ID(), 10);
    EXPECT_TRUE(page.CommandEnable(CMD_ERASE));
    page.ExecuteCommand(CMD_ERASE);
    EXPECT_EQ(Sorted(Shown(page)), (QList<int>{20, 30, 40}));
    // Opened separately from the page, to see what was stored and not what the page holds in
    // memory. It is released before the page is used further.
    auto row = DbTest::OpenTable(Clients, "Cliens.DB");
    ASSERT_TRUE(row->Locate("ClientID", {10}));
    EXPECT_TRUE(row->FieldByName("L_DELETED").AsBoolean());   // marked, never removed
    row.reset();

    page.ShowDeletedBox()->setChecked(true);
    EXPECT_EQ(Sorted(Shown(page)), (QList<int>{10, 20, 30, 40}));
    EXPECT_EQ(TFormWithFrameFilters::PanelImageIndex(*page.FilterPanel()), 0);
    page.FocusClient(page.ClientList().FindClient(10));
    const QModelIndex cell = page.ListSource().index(page.ListSource().RowOfClient(page.FocusedClient()), 1);
    // A deleted client that is shown stands out by its dark red text.
    EXPECT_EQ(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(0x80, 0, 0));
    EXPECT_FALSE(page.CommandEnable(CMD_ERASE));    // not erased twice
    EXPECT_TRUE(page.CommandEnable(CMD_CHANGE));
}


// Another process holds the row of client 20 while the page tries to delete it. The failure has to
// reach the user, and neither the client in memory nor the stored row may be marked.
TEST_F(ClientPages, LockedRowIsNotMarked)
{
    StartModule();
    TExClientsView &page = OpenPage();
    QProcess child;
    child.start(TestSupport::TestBinary(), {"--helper", "HoldClientTableRow", Clients, "Cliens.DB", "20", "ClientID"});
    QByteArray seen;
    // Deleting before the helper reports "locked" would race with it and could succeed, so the
    // test waits for that word first.
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen)) << child.readAllStandardError().constData();
    page.FocusClient(page.ClientList().FindClient(20));
    page.Delete();
    // The line on its input lets the helper finish. It is sent after Delete, so the lock lasts
    // through the whole attempt.
    child.write("\n");
    child.waitForFinished();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not delete client 20. Reason: ")) << Boxes[0].toStdString();
    // The flag in memory follows the table: had it been set before the write succeeded, the client
    // would vanish from the list while still being stored as present.
    EXPECT_FALSE(page.ClientList().FindClient(20)->FIsDeleted);
    EXPECT_TRUE(Shown(page).contains(20));
    auto row = DbTest::OpenTable(Clients, "Cliens.DB");
    ASSERT_TRUE(row->Locate("ClientID", {20}));
    EXPECT_FALSE(row->FieldByName("L_DELETED").AsBoolean());
}

TEST_F(ClientPages, CardViewTakesTheListSort)
{
    StartModule();
    TExClientsView &page = OpenPage();
    const int name = page.ListSource().ColumnOfTag(1);
    // The header's indicator and the rows are set to the same column and direction. Sorting raises
    // SortingChanged, and the flag stays up until the switch to the card tab, after which the
    // cards have the order of the list.
    page.ListView()->TreeView()->header()->setSortIndicator(name, Qt::AscendingOrder);
    page.ListView()->Rows().sort(name, Qt::AscendingOrder);
    EXPECT_TRUE(page.SortingChanged);
    const QList<int> listed = Shown(page);
    EXPECT_EQ(listed, (QList<int>{30, 10, 20, 40}));   // Aerts, Dam, Smit, Zeno BV
    page.ViewTabs()->setCurrentWidget(page.CardView());
    EXPECT_EQ(Cards(page), listed);
    EXPECT_FALSE(page.SortingChanged);

    // The focus and the photo follow the card view; no menu off a card.
    page.FocusClient(page.ClientList().FindClient(10));
    EXPECT_EQ(page.FocusedClient()->ID(), 10);
    EXPECT_FALSE(page.PhotoBox()->pixmap().isNull());
    page.FocusClient(page.ClientList().FindClient(20));
    EXPECT_TRUE(page.PhotoBox()->pixmap().isNull());
    // Bob has no photo at all. An empty field is not damage, so the box is empty and the note
    // stays hidden.
    EXPECT_TRUE(page.PhotoDamage()->isHidden());
}

// A photo that does not read is said in the photo's place, naming the client and the field, and
// only while that client is focused.
TEST_F(ClientPages, AStoredPhotoThatDoesNotReadIsNamedWhereItShows)
{
    {
        // Written before the module starts, so that the page loads the damaged field. The inner
        // block closes the table before that.
        auto table = DbTest::OpenTable(Clients, "Cliens.DB");
        ASSERT_TRUE(table->Locate("ClientID", {30}));
        table->Edit();
        // The field is not empty but holds no readable picture, unlike Bob's. The space after \xE0
        // matters: it ends the hex escape, which would otherwise take in any hex digits that
        // followed.
        table->FieldByName("FirstPhoto").SetAsBytes("\xFF\xD8\xFF\xE0 not a picture at all, cut short");
        table->Post();
    }
    StartModule();
    TExClientsView &page = OpenPage();
    page.FocusClient(page.ClientList().FindClient(30));
    EXPECT_TRUE(page.PhotoBox()->pixmap().isNull());
    EXPECT_FALSE(page.PhotoDamage()->isHidden());
    EXPECT_TRUE(page.PhotoDamage()->text().startsWith("This photo can not be read.")) << page.PhotoDamage()->text().toStdString();
    EXPECT_TRUE(page.PhotoDamage()->text().contains("client 30, field FirstPhoto")) << page.PhotoDamage()->text().toStdString();
    page.FocusClient(page.ClientList().FindClient(10));
    EXPECT_FALSE(page.PhotoBox()->pixmap().isNull());
    EXPECT_TRUE(page.PhotoDamage()->isHidden());
}

TEST_F(ClientPages, CardReadFocusesOrGoesToTheEditor)
{
    StartModule();
    TExClientsView &page = OpenPage();
    page.OnCardEnter("C-40");
    ASSERT_NE(page.FocusedClient(), nullptr);
    EXPECT_EQ(page.FocusedClient()->ID(), 40);
    page.OnCardEnter("UNKNOWN");                      // a beep; the focus stays
    EXPECT_EQ(page.FocusedClient()->ID(), 40);

    // With the editor open the card goes to it (the data module's receiver), not to the page.
    page.FocusClient(page.ClientList().FindClient(20));
    QString cardInEditor;
    // Change blocks until the editor closes, so the answer is registered first and runs while
    // Change is still under way. The card text is copied out there, before reject closes the
    // editor.
    TestSupport::AnswerNextModal([&](QWidget *) {
        page.OnCardEnter("C-77");
        cardInEditor = page.EditorIfTaken()->CardEdit()->text();
        page.EditorIfTaken()->reject();
    });
    page.Change();
    EXPECT_EQ(cardInEditor, "C-77") << Boxes.join("|").toStdString();
    EXPECT_EQ(page.FocusedClient()->ID(), 20);
}

TEST_F(ClientPages, AddByClientsTreatment)
{
    struct Case { int treatment; bool privatePerson; bool menu; };
    // Treatment 0 opens the editor for a private person, 1 for an organisation, and 2 shows a menu
    // that lets the user choose.
    const Case cases[] = {{0, true, false}, {1, false, false}, {2, false, true}};
    for (const Case &c : cases) {
        WriteSalesIni(true, c.treatment);
        StartModule();
        TExClientsView &page = OpenPage();
        // Starts as the opposite of the expected value, so a round in which the editor does not
        // open fails.
        bool shownPerson = !c.privatePerson;
        TestSupport::AnswerNextModal([&](QWidget *) {
            shownPerson = page.EditorIfTaken()->PrivatePerson();
            page.EditorIfTaken()->reject();
        });
        page.Add();
        // With treatment 2, Add returns with the menu open and no editor yet. The registered
        // answer is still waiting and serves the editor that the menu's second action opens.
        EXPECT_EQ(page.AddMenu()->isVisible(), c.menu) << c.treatment;
        if (c.menu) {
            page.AddMenu()->close();
            page.AddMenu()->actions().at(1)->trigger();    // "Organisation"
        }
        EXPECT_EQ(shownPerson, c.privatePerson) << c.treatment;
        // The next round starts a new module with new settings, so this one is taken down
        // completely: first the page, then the client data, then the global pointer, then the
        // module. TearDown runs FreeClientsDataEx once more after the last round.
        Page.reset();
        FreeClientsDataEx();
        SetDravikData(nullptr);
        Module.reset();
    }
}

TEST_F(ClientPages, AddedClientIsFocused)
{
    StartModule();
    TExClientsView &page = OpenPage();
    // The answer fills in the names and accepts. Accepting inside the callback lets AddClient go
    // on to store the client and focus it.
    TestSupport::AnswerNextModal([&](QWidget *) {
        TClientEditor *editor = page.EditorIfTaken();
        editor->TitleBox()->setCurrentIndex(0);
        editor->FirstNameEdit()->setText("Eva");
        editor->SurnameEdit()->setText("Wouters");
        editor->accept();
    });
    page.AddClient(true);
    ASSERT_NE(page.FocusedClient(), nullptr);
    EXPECT_EQ(page.FocusedClient()->ID(), 41);
    EXPECT_EQ(page.FocusedClient()->ClientName(), "Wouters");
    EXPECT_EQ(Shown(page).size(), 5);
}

TEST_F(ClientPages, VisitorsPerDayAndDelayedMailFilter)
{
    const QDate today = QDate::currentDate();
    // Visits of today are in Log.DB and those of an earlier day in a file named after the date: 5
    // March 2024 would be 240305.db. Both are written before the module starts, from one value of
    // today, so that file names and calendar dates agree.
    CreateVisitorLog(Log, "Log.DB", {{10, QDateTime(today, QTime(9, 0))}, {20, QDateTime(today, QTime(9, 30))}});
    CreateVisitorLog(Log, today.addDays(-1).toString("yyMMdd") + ".db", {{40, QDateTime(today.addDays(-1), QTime(20, 0))}});
    StartModule();
    Visitors = std::make_unique<TExVisitorsView>();
    Visitors->AfterConstruction();
    TExVisitorsView &page = *Visitors;
    // isVisibleTo tells whether the panel would show if the page did, so the answer does not
    // depend on the page being on screen.
    EXPECT_FALSE(page.FilterPanel()->isVisibleTo(&page));
    // ColumnOfTag returns -1 for a column that the page does not have.
    EXPECT_EQ(page.ListSource().ColumnOfTag(33), -1);   // no card numbers here
    EXPECT_EQ(Sorted(Shown(page)), (QList<int>{10, 20}));
    page.Calendar()->setSelectedDate(today.addDays(-1));
    EXPECT_EQ(Shown(page), QList<int>{40});
    page.Calendar()->setSelectedDate(today);
    EXPECT_EQ(Sorted(Shown(page)), (QList<int>{10, 20}));

    page.SelectionTimer()->setInterval(10);
    SetMailCheck(page, 3, Qt::Checked);
    EXPECT_TRUE(page.SelectionTimer()->isActive());
    // No event loop runs between the tick and this line, so the timer can not have fired, however
    // short its interval.
    EXPECT_EQ(Shown(page).size(), 2);                   // not before the timer fires
    // Of today's visitors, 10 and 20, just Ann is on list 3. Setting the box back to grey starts
    // the same delay again and brings both back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(page) == QList<int>{10}; }, 3000));
    SetMailCheck(page, 3, Qt::PartiallyChecked);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(page).size() == 2; }, 3000));

    // The list follows from the visit log, so clients can not be added or erased here; with one
    // focused, changing and printing are offered.
    EXPECT_FALSE(page.CommandEnable(CMD_ADD));
    EXPECT_FALSE(page.CommandEnable(CMD_ERASE));
    page.FocusClient(page.ClientList().FindClient(20));
    EXPECT_TRUE(page.CommandEnable(CMD_CHANGE));
    EXPECT_TRUE(page.CommandEnable(CMD_PRINT));
    EXPECT_TRUE(page.CommandEnable(CMD_QUIT));   // offered as on every page
}

// ---- the client card print ----

using ClientCardPrint = ClientPages;

// The alias gives the print tests a suite name of their own with the same SetUp and TearDown. The
// printer is built on the clients folder and needs no started data module.
TEST_F(ClientCardPrint, PersonAndCompanyToPdf)
{
    TDMClientPrinter printer(Clients);
    printer.FormsPath = Root + "/FORMS";
    {
        TReport report;
        ASSERT_TRUE(printer.PrepareClient(report, 10));
        // The kind of client decides the template: person.fr3 for Ann, company.fr3 for Zeno BV
        // below.
        EXPECT_TRUE(report.FileName().endsWith("person.fr3"));
        EXPECT_FALSE(report.Template().ObjectByName("ClientPhoto")->Picture.isNull());
        EXPECT_EQ(report.DataSet("DSClientFr")->Value(0, report.DataSet("DSClientFr")->FieldIndex("CountryName")).toString(), "Belgium");
        // Ann has card C-10, but the number is left out unless ShowCardId is set, which happens
        // below for the second report.
        EXPECT_EQ(report.DataSet("DSClientFr")->Value(0, report.DataSet("DSClientFr")->FieldIndex("CardID")).toString(), "");
        const QString pdf = Dir.filePath("person.pdf");
        report.ExportPdf(pdf);
        EXPECT_GT(QFileInfo(pdf).size(), 1000);
    }
    // An organisation gets no photo, even from a template that has the photo object.
    QFile::remove(Root + "/FORMS/company.fr3");
    // QFile::copy does not overwrite, so the old template is removed first. The company template
    // is now a copy of the person template and has the photo object.
    QFile::copy(Root + "/FORMS/person.fr3", Root + "/FORMS/company.fr3");
    // Gives the organisation a stored photo, so that the empty picture below comes from the kind
    // of client and not from an empty field.
    StoreFirstPhoto(40, QImage(8, 8, QImage::Format_RGB32));
    printer.ShowCardId = true;
    TReport report;
    ASSERT_TRUE(printer.PrepareClient(report, 40));
    EXPECT_TRUE(report.FileName().endsWith("company.fr3"));
    EXPECT_TRUE(report.Template().ObjectByName("ClientPhoto")->Picture.isNull());
    IReportDataSet &row = *report.DataSet("DSClientFr");
    EXPECT_EQ(row.Value(0, row.FieldIndex("CardID")).toString(), "C-40");
    // The contact person is found through LinkedClient, which is 10 for Zeno BV.
    EXPECT_EQ(row.Value(0, row.FieldIndex("ContactPersonName")).toString(), "Ann");
    EXPECT_EQ(row.Value(0, row.FieldIndex("ContactPersonSurname")).toString(), "Dam");
    report.ExportPdf(Dir.filePath("company.pdf"));
    EXPECT_GT(QFileInfo(Dir.filePath("company.pdf")).size(), 1000);
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(ClientCardPrint, MissingOrDamagedTemplateAndUnknownClient)
{
    TDMClientPrinter printer(Clients);
    printer.FormsPath = Root + "/FORMS";
    EXPECT_FALSE(printer.PrinClient(99, false));      // unknown: nothing, no box
    EXPECT_TRUE(Boxes.isEmpty());

    QFile::remove(Root + "/FORMS/person.fr3");
    // Fails at loading the template, which is reported in one box with the full path of the file.
    EXPECT_FALSE(printer.PrinClient(10, false));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], "Can not load report " + Root + "/FORMS/person.fr3");

    QFile damaged(Root + "/FORMS/person.fr3");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Cut off in the middle of a tag, so the file exists but can not be parsed. It is closed
    // before printing so that the bytes are on disk. The user gets the same text as for a template
    // that is not there.
    damaged.write("<TfrxReport><TfrxReportPage");
    damaged.close();
    EXPECT_FALSE(printer.PrinClient(10, true));
    ASSERT_EQ(Boxes.size(), 2);
    EXPECT_EQ(Boxes[1], Boxes[0]);

    // A folder that does not exist is refused at construction, before a client can be asked for.
    EXPECT_THROW(TDMClientPrinter(Dir.filePath("nowhere")), Exception);
}

} // namespace ClientPagesTesting
