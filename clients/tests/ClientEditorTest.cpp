/*
 * Tests the client editor on table files in a temporary folder: first the VAT and tab-order
 * helpers alone, then the dialog as a user would work it. The fixture writes the tables, points
 * the global data module at them and collects message boxes in a list instead of showing them. A
 * test passes Show an opening call and a step; the step runs while the dialog is modal, fills in
 * widgets and closes it. What was stored is then read back by field name, or files are compared
 * with their state before to show that nothing was written.
 */
#include "clients/ClientEditor.h"
#include "clients/ClientTables.h"
#include "clients/SeekClientDlg.h"
#include "clients/tests/ClientEditorFolders.h"
#include "clients/tests/ClientTablesWriter.h"
#include "core/Accounts.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/os/Exception.h"
#include "testing/ModalAnswer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <map>

namespace ClientEditorTesting {

// The check digits of a Belgian number are 97 minus the remainder of the digits before them
// divided by 97. 1234567 leaves 48, so 49 passes and 48 fails; 04031707 leaves 96, so 01 passes
// and 02 fails.
TEST(ClientEditorChecks, VatNumbers)
{
    struct Case { const char *number; bool valid; };
    // Blank input counts as valid, and case, spaces, dots and dashes do not matter. Belgian
    // numbers of nine or ten digits can pass, while those of eight and eleven are refused. Numbers
    // of other countries pass without a digit check, as "FR 12345" does.
    const Case cases[] = {
        {"", true}, {"   ", true},
        {"BE 123.456.749", true}, {"be123456749", true}, {"Be 123-456-748", false},
        {"BE0403.170.701", true}, {"BE 0403 170 702", false}, {"BE1234567894", true},
        {"BE2234567894", false}, {"BE12345674", false}, {"BE01234567490", false},
        {"FR 12345", true}, {"nl123", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckVatNumber(QString::fromLatin1(c.number)), c.valid) << c.number;
}

// Both ';' and ',' separate entries, spaces around a number are ignored and the order given is
// kept. An entry that is no number is dropped, so "7;3,x" gives 7 and 3; when nothing is left the
// list falls back to 1 alone.
TEST(ClientEditorChecks, TabOrderSetting)
{
    EXPECT_EQ(ClientTabOrder("7;3,x"), (QList<int>{7, 3}));
    EXPECT_EQ(ClientTabOrder(" 2 , 1 "), (QList<int>{2, 1}));
    EXPECT_EQ(ClientTabOrder(""), QList<int>{1});
    EXPECT_EQ(ClientTabOrder("a;b"), QList<int>{1});
}

// A client database reached by the data module's names: persons 10 (Ann, card C-10) and 20 (Bob),
// company 30 with Ann as its contact; NewID 30; the lookups, the places and six payment methods.
class ClientEditorFixture : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so no test runs on a half-made
    // installation. TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Folders = std::make_unique<TClientEditorFolders>(Dir);
        Clients = Folders->Clients;
        Log = Folders->Log;
        Main = Folders->Main;
        CreateClientsTable(Clients);
        // Ann is the filled-in person, Bob has no country or card, and Sex 2 marks the company.
        // The blanks of 20 and 30 matter: the test of the untouched OK relies on them.
        AppendClients(Clients, {{.ID = 10, .FirstName = "Ann", .MidName = "van", .Name = "Dam", .Country = 1, .Sex = 0,
                                 .CardID = "C-10", .Flags = 8},
                                {.ID = 20, .FirstName = "Bob", .Name = "Smit", .Sex = 1},
                                {.ID = 30, .FirstName = "Ann van Dam", .Name = "Dam Bouw BV", .Sex = 2, .LinkedClient = 10}});
        // The counter holds the last ID given out, here that of the company, so the next new
        // client becomes 31.
        CreateClientIdGenTable(Clients, 30);
        CreateClientVisitsTable(Log, {{.Client = 10, .FirstVisit = QDate(2024, 1, 2), .Amount = 7}});
        CreateClientTitleTable(Clients, {{"Mrs.", 0}, {"Mr.", 1}});
        CreateReferenceTable(Clients, "Countrys.DB", {{1, "Belgium"}});
        CreateReferenceTable(Clients, "Language.DB", {{1, "Dutch"}});
        CreateReferenceTable(Clients, "National.DB", {{1, "Belgian"}});
        CreateReferenceTable(Clients, "Mltype.DB", {{1, "Post"}});
        CreateReferenceTable(Clients, "Relations.DB", {{1, "Employee"}});
        CreateClientRelationsTable(Clients, {});
        CreateClientGroupTable(Clients, {{1, "Regular"}});
        CreatePlaceTable(Clients, {{1, "9000", "Gent"}});
        SetDravikData(&Data);
        // The hook answers at once with the current value of BoxAnswer, so a step can change the
        // answer between two boxes. The texts stay in Boxes in the order in which they came.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return BoxAnswer;
        });
    }
    // The hook captures this fixture and the data module is one of its members, so both global
    // pointers must be withdrawn before the fixture is destroyed.
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        SetDravikData(nullptr);
        FreeAccounts();
    }
    QByteArray ClientsFile() const { return DbTest::ReadFile(QDir(Clients).filePath("Cliens.DB")); }
    // The stored client row, read by name.
    std::unique_ptr<TTable> Row(int id)
    {
        auto table = DbTest::OpenTable(Clients, "Cliens.DB");
        // An ASSERT cannot be used in a function that returns a value, so a missing ID is only
        // recorded as a failure and the table is returned all the same.
        EXPECT_TRUE(table->Locate("ClientID", {id})) << id;
        return table;
    }
    // Runs `step` on the shown editor, which it must close.
    int Show(TClientEditor &editor, const std::function<int(TClientEditor &)> &open, const std::function<void()> &step)
    {
        // The answer has to be registered before the editor opens, because open does not return
        // until the step has closed the dialog. Its return value is the dialog's result code.
        TestSupport::AnswerNextModal([&](QWidget *) { step(); });
        return open(editor);
    }

    QTemporaryDir Dir;
    QString Clients, Log, Main;
    // Declared after Dir and therefore destroyed before it, while the temporary folder still
    // exists.
    std::unique_ptr<TClientEditorFolders> Folders;
    TDravikData Data;
    QStringList Boxes;
    // OK unless a test sets another button before the box is expected.
    int BoxAnswer = MessageBoxes::OkButton;
};

// Two numbers in the setting show two tabs, and the x shows none. The setting is changed before
// the second editor is constructed; its empty text falls back to tab 1, which is the Sales tab
// alone.
TEST_F(ClientEditorFixture, TabsFollowTheSetting)
{
    Data.ClientTabs = "7;3,x";
    TClientEditor editor;
    Show(editor, [](TClientEditor &e) { return e.Edit(10, false); }, [&] {
        EXPECT_EQ(editor.VisibleTabs(), (QList<int>{TClientEditor::tabRelations, TClientEditor::tabPhoto}));
        EXPECT_EQ(editor.TabCaption(TClientEditor::tabRelations), "Relations");
        editor.reject();
    });

    Data.ClientTabs = "";
    TClientEditor alone;
    Show(alone, [](TClientEditor &e) { return e.AddNew(true, false); }, [&] {
        EXPECT_EQ(alone.VisibleTabs(), QList<int>{TClientEditor::tabSales});
        alone.reject();
    });
}

// A new person starts with no title chosen, index -1. Accept must then leave the dialog open, so
// the step needs a reject to end it, and ClientId stays 0 because no client was made.
TEST_F(ClientEditorFixture, PersonWithoutTitleIsRefusedAndNothingWritten)
{
    const QByteArray before = ClientsFile();
    TClientEditor editor;
    const int result = Show(editor, [](TClientEditor &e) { return e.AddNew(true, false); }, [&] {
        EXPECT_EQ(editor.TitleBox()->currentIndex(), -1);
        editor.SurnameEdit()->setText("Peeters");
        editor.accept();
        EXPECT_TRUE(editor.isVisible());
        editor.reject();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(editor.ClientId, 0);
    EXPECT_EQ(ClientsFile(), before);
}

// A text and a flag are both changed before the Cancel, to show that neither kind of widget writes
// to the table by itself.
TEST_F(ClientEditorFixture, EditThenCancelWritesNothing)
{
    const QByteArray before = ClientsFile();
    TClientEditor editor;
    Show(editor, [](TClientEditor &e) { return e.Edit(10, false); }, [&] {
        EXPECT_EQ(editor.SurnameEdit()->text(), "Dam");
        EXPECT_EQ(editor.CountryBox()->currentText(), "Belgium");
        editor.SurnameEdit()->setText("Changed");
        editor.FlagBox(TClientEditor::cfWatch)->setChecked(true);
        editor.reject();
    });
    EXPECT_EQ(ClientsFile(), before);
}

// Every file of the installation's folders, by path.
std::map<QString, QByteArray> FilesUnder(const QString &root)
{
    std::map<QString, QByteArray> files;
    // Hidden files and subfolders are included, so a file left behind anywhere below the root
    // shows up in a comparison.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path] = DbTest::ReadFile(path);
    }
    return files;
}

// OK on a client the user did not change writes nothing and answers as Cancel, for a person and
// a company whose accounts, lookups and limits were never filled in; a real change keeps those
// blank.
TEST_F(ClientEditorFixture, AnUntouchedOkWritesNothingAndBlanksStayBlank)
{
    // Client 10 is a person and 30 a company, which covers both kinds of client. The snapshot is
    // taken anew for each, before its editor is constructed.
    for (const int id : {10, 30}) {
        SCOPED_TRACE(id);
        const auto before = FilesUnder(Dir.path());
        TClientEditor editor;
        const int result = Show(editor, [id](TClientEditor &e) { return e.Edit(id, false); }, [&] { editor.findChild<QPushButton *>("OKButton")->click(); });
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_FALSE(editor.isVisible());
        QStringList changed;
        // A file counts as changed when it is new or when its bytes differ. The relative paths go
        // into the failure message, so it names the table that was written.
        for (const auto &[path, bytes] : FilesUnder(Dir.path()))
            if (!before.contains(path) || before.at(path) != bytes)
                changed << QDir(Dir.path()).relativeFilePath(path);
        EXPECT_TRUE(changed.isEmpty()) << changed.join(", ").toStdString();
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    }

    TClientEditor editor;
    // Bob has none of the fields checked below. The changed surname forces a real save, in which
    // the empty widgets must not become values.
    const int result = Show(editor, [](TClientEditor &e) { return e.Edit(20, false); }, [&] {
        editor.SurnameEdit()->setText("Smits");
        editor.findChild<QPushButton *>("OKButton")->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    auto row = Row(20);
    EXPECT_EQ(row->FieldByName("Surnames").AsString().trimmed(), "Smits");
    // IsNull tells a field that was never set from one holding 0, so a save that turned an empty
    // box into zero would fail here.
    for (const char *blank : {"N_Account1", "N_Account2", "Country", "Language", "MailingType", "Int10", "C_DAYS", "N_LIMIT1",
                              "N_DESCPERC", "FreeDeliveryLimit", "DeliveryCountry"})
        EXPECT_TRUE(row->FieldByName(blank).IsNull()) << blank;
}

// Ticking one box clears the other, and the date can be edited only while Blocked is ticked. The
// step goes Disabled, Blocked, Disabled, so the exclusion is seen in both directions and the save
// happens with Disabled on.
TEST_F(ClientEditorFixture, BlockedAndDisabledExcludeEachOther)
{
    TClientEditor editor;
    Show(editor, [](TClientEditor &e) { return e.Edit(10, false); }, [&] {
        QCheckBox *disabled = editor.FlagBox(TClientEditor::cfDisabled);
        QCheckBox *blocked = editor.FlagBox(TClientEditor::cfBlocked);
        EXPECT_FALSE(editor.BlockedDate()->isEnabled());
        disabled->setChecked(true);
        EXPECT_FALSE(editor.SecurityIcon()->pixmap().isNull());
        blocked->setChecked(true);
        EXPECT_FALSE(disabled->isChecked());
        EXPECT_TRUE(editor.BlockedDate()->isEnabled());
        disabled->setChecked(true);
        EXPECT_FALSE(blocked->isChecked());
        EXPECT_FALSE(editor.BlockedDate()->isEnabled());
        editor.accept();
    });
    // The bits of the boxes; 8, which the editor shows no box for, stays as the other program
    // wrote it; the rest of the row stays.
    auto row = Row(10);
    EXPECT_EQ(row->FieldByName("Flags").AsInteger(), TClientEditor::cfDisabled | 8);
    EXPECT_EQ(row->FieldByName("Surnames").AsString(), "Dam");
    EXPECT_EQ(row->FieldByName("CardID").AsString(), "C-10");
    EXPECT_EQ(row->FieldByName("Country").AsInteger(), 1);
}

// Lookup IDs that the tables do not hold (a row erased, or written by another program) are shown
// as their numbers and kept through a save that leaves their boxes alone; a country chosen
// replaces its ID, and no number is added to the tables as a name.
TEST_F(ClientEditorFixture, UnknownLookupIDsAreShownAndKeptThroughASave)
{
    {
        // The block closes the table before the editor opens the same file. Both lookup tables
        // hold only ID 1, so 7 and 8 have no name there.
        auto table = DbTest::OpenTable(Clients, "Cliens.DB");
        ASSERT_TRUE(table->Locate("ClientID", {10}));
        table->Edit();
        table->FieldByName("Country").SetAsInteger(7);
        table->FieldByName("Language").SetAsInteger(8);
        table->Post();
    }
    // The bytes of both lookup files joined together, so one comparison shows whether either
    // gained a row.
    const auto lookups = [this] {
        return DbTest::ReadFile(QDir(Clients).filePath("Countrys.DB")) + DbTest::ReadFile(QDir(Clients).filePath("Language.DB"));
    };
    const QByteArray before = lookups();
    TClientEditor editor;
    Show(editor, [](TClientEditor &e) { return e.Edit(10, false); }, [&] {
        EXPECT_EQ(editor.CountryBox()->currentText(), "7");
        // Without a real change OK would write nothing, and the kept IDs would prove nothing about
        // a save.
        editor.SurnameEdit()->setText("Damme");
        editor.findChild<QPushButton *>("OKButton")->click();
    });
    auto row = Row(10);
    EXPECT_EQ(row->FieldByName("Surnames").AsString().trimmed(), "Damme");
    EXPECT_EQ(row->FieldByName("Country").AsInteger(), 7);
    EXPECT_EQ(row->FieldByName("Language").AsInteger(), 8);
    EXPECT_EQ(lookups(), before);

    // The second round changes only the country: 7 becomes 1, the ID of Belgium, while the unknown
    // language 8 must survive this save too.
    TClientEditor again;
    Show(again, [](TClientEditor &e) { return e.Edit(10, false); }, [&] {
        again.CountryBox()->setCurrentText("Belgium");
        again.findChild<QPushButton *>("OKButton")->click();
    });
    row = Row(10);
    EXPECT_EQ(row->FieldByName("Country").AsInteger(), 1);
    EXPECT_EQ(row->FieldByName("Language").AsInteger(), 8);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

// The data module has a card receiver while the editor is shown. Client 10 holds C-10, so giving
// it to Bob raises a question; the step answers it once with Cancel and once with Ignore.
TEST_F(ClientEditorFixture, CardOfAnotherClientWithCancelAndIgnore)
{
    TClientEditor editor;
    Show(editor, [](TClientEditor &e) { return e.Edit(20, false); }, [&] {
        ASSERT_TRUE(Data.CardReceiver);
        BoxAnswer = QMessageBox::Cancel;
        // The receiver returns true even after Cancel: the card was dealt with, although the field
        // stays empty.
        EXPECT_TRUE(Data.CardReceiver("C-10"));
        EXPECT_EQ(Boxes.value(0), "Card ID is used by client ID 10");
        EXPECT_EQ(editor.CardEdit()->text(), "");
        BoxAnswer = QMessageBox::Ignore;
        EXPECT_TRUE(Data.CardReceiver("C-10"));
        EXPECT_EQ(editor.CardEdit()->text(), "C-10");
        EXPECT_TRUE(Data.CardReceiver("C-77"));   // nobody's card: taken without a question
        EXPECT_EQ(editor.CardEdit()->text(), "C-77");
        // Two questions for three cards, since C-77 belongs to nobody.
        EXPECT_EQ(Boxes.size(), 2);
        editor.accept();
    });
    // The receiver is gone once the editor has closed, so a card read later no longer reaches it.
    EXPECT_FALSE(Data.CardReceiver);
    EXPECT_EQ(Row(20)->FieldByName("CardID").AsString(), "C-77");
}

TEST_F(ClientEditorFixture, NewCompanyWithContactAndVatCheck)
{
    TClientEditor editor;
    const int result = Show(editor, [](TClientEditor &e) { return e.AddNew(false, false); }, [&] {
        editor.CompanyNameEdit()->setText("Nieuw BV");
        editor.PlaceBox()->setCurrentIndex(0);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand to make the editor fill in post code and country.
        emit editor.PlaceBox()->activated(0);
        EXPECT_EQ(editor.PostCodeBox()->currentText(), "9000");
        EXPECT_EQ(editor.CountryBox()->currentText(), "Belgium");
        // The contact comes from the seek, which offers persons only to a company.
        TestSupport::AnswerNextModal([](QWidget *shown) {
            // The cast relies on the seek being the next modal window, so nothing else may open
            // between the registration and the click.
            auto &seek = *static_cast<TSeekClientDlg *>(shown);
            EXPECT_FALSE(seek.CompanyBox()->isChecked());
            seek.SurnameEdit()->setText("da");
            seek.FindNow();
            EXPECT_EQ(seek.ResultCount(), 2);   // Ann, and the company itself: no company condition
            seek.SelectClient();
        });
        // Several buttons share this object name; the second one is clicked here.
        editor.findChildren<QToolButton *>("SeekContact").at(1)->click();
        EXPECT_EQ(editor.ContactEdit()->text(), "Ann van Dam");
        // 04031707 calls for 01, so the ending 02 is refused with a message and the dialog stays
        // open for the correction.
        editor.VatNumberEdit()->setText("be 0403.170.702");
        editor.accept();
        EXPECT_EQ(Boxes.value(0), "VAT number is not correct.");
        EXPECT_TRUE(editor.isVisible());
        editor.VatNumberEdit()->setText("be 0403.170.701");
        editor.accept();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(editor.ClientId, 31);
    auto row = Row(31);
    // A company keeps its own name in Surnames, its contact's name in Name and the contact's ID in
    // Int10.
    EXPECT_EQ(row->FieldByName("Sexe").AsInteger(), 2);
    EXPECT_EQ(row->FieldByName("Surnames").AsString(), "Nieuw BV");
    EXPECT_EQ(row->FieldByName("Name").AsString(), "Ann van Dam");
    EXPECT_EQ(row->FieldByName("Int10").AsInteger(), 10);
    EXPECT_EQ(row->FieldByName("City").AsString(), "Gent");
    EXPECT_TRUE(row->FieldByName("CheckDeposit").AsBoolean());
    EXPECT_FALSE(row->FieldByName("L_DELETED").AsBoolean());
}

// Cliens.DB made with blocks of 2 KiB, one client a block, and filled to its 65,534 clients.
TEST_F(ClientEditorFixture, ANewClientIsRefusedWhenCliensIsFullAndWhatWasTypedStays)
{
    CreateClientsTable(Clients, true, 2048);
    AppendClients(Clients, {{.ID = 10, .FirstName = "Ann", .Name = "Dam"}, {.ID = 20, .FirstName = "Bob", .Name = "Smit", .Sex = 1}});
    // The two clients above take two places, so 65,532 rows are added. made counts from 0, which
    // gives them the IDs 21 to 65552.
    DbTest::FillParadoxTable(Clients, "Cliens.DB", [](TTableFile &file, char *record, qint64 made) {
        file.SetValue(record, cfClientID, int(21 + made));
        file.SetValue(record, cfSurnames, QStringLiteral("Client %1").arg(21 + made));
    });
    // This comes to 65552, the last ID in use, so a new client would get a free number and only
    // the lack of room can stop it.
    CreateClientIdGenTable(Clients, 21 + 65534 - 3);
    const QDir folder(Clients);
    // Covers the client table with its memo and index files, the ID counter and the visits, so an
    // ID used up by a refused save would show as well.
    const auto stamps = [&] {
        QStringList files;
        for (const char *name : {"Cliens.DB", "Cliens.MB", "Cliens.PX", "IDGen.DB"})
            files << DbTest::FileStamp(folder.filePath(name));
        return files << DbTest::FileStamp(QDir(Log).filePath("ClVisits.DB"));
    };
    const QStringList before = stamps();

    TClientEditor editor;
    const int result = Show(editor, [](TClientEditor &e) { return e.AddNew(true, false); }, [&] {
        // A title is needed because a person without one is refused earlier, before the save that
        // is tested here.
        editor.TitleBox()->setCurrentIndex(1);
        editor.FirstNameEdit()->setText("Jan");
        editor.SurnameEdit()->setText("Peeters");
        editor.accept();
        EXPECT_EQ(Boxes.value(0),
                  "Can not save client. Reason: Cliens.DB is full: with its blocks of 2 KiB it holds at most 65534 clients.");
        EXPECT_TRUE(editor.isVisible());
        EXPECT_EQ(editor.FirstNameEdit()->text(), "Jan");
        EXPECT_EQ(editor.SurnameEdit()->text(), "Peeters");
        editor.reject();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(editor.ClientId, 0);
    EXPECT_EQ(stamps(), before);

    // The writer of the tests, the demo and the benchmarks refuses them too, before a row is written.
    try {
        // ID 70000 is above the last one in use, so the refusal comes from the full table and not
        // from a duplicate. Reaching the next line means that no exception was thrown.
        AppendClients(Clients, {{.ID = 70000, .Name = "Late"}});
        ADD_FAILURE() << "a client was written";
    } catch (const Exception &error) {
        EXPECT_EQ(error.Message(), "Can not write the clients. Reason: Cliens.DB is full: with its blocks of 2 KiB it holds "
                                   "at most 65534 clients. It holds 65534 and was given 1 more.");
    }
    EXPECT_EQ(stamps(), before);
}

// Each GetClientEditor adds a reference to the same editor and must be matched by a
// ReleaseClientEditor. Two calls give 2, one release gives 1, and a release at 0 is harmless.
TEST_F(ClientEditorFixture, SharedEditorIsCountedAndViewsForTheSeek)
{
    EXPECT_EQ(ClientEditorReferences(), 0);
    ReleaseClientEditor();   // none there: nothing happens
    TClientEditor *first = GetClientEditor();
    EXPECT_EQ(GetClientEditor(), first);
    EXPECT_EQ(ClientEditorReferences(), 2);
    ReleaseClientEditor();
    EXPECT_EQ(ClientEditorReferences(), 1);

    // "More Info..." shows the client without OK, then the editor is as before.
    TSeekClientDlg seek;
    seek.SurnameEdit()->setText("smit");
    seek.FindNow();
    ASSERT_EQ(seek.ResultCount(), 1);
    TestSupport::AnswerNextModal([&](QWidget *shown) {
        // The seek shows the shared editor itself, not a second one, so its changes to the buttons
        // must be undone afterwards.
        EXPECT_EQ(shown, first);
        EXPECT_TRUE(first->findChild<QPushButton *>("OKButton")->isHidden());
        EXPECT_EQ(first->findChild<QPushButton *>("CancelButton")->text(), "Close");
        EXPECT_EQ(first->FirstNameEdit()->text(), "Bob");
        first->reject();
    });
    seek.MoreInfo();
    // The count is 1 as before: showing the client leaves no reference behind.
    EXPECT_EQ(ClientEditorReferences(), 1);
    // isHidden reports whether the button itself was hidden, so it can be asked although the
    // dialog is closed by now. isVisible would be false here in either case.
    EXPECT_FALSE(first->findChild<QPushButton *>("OKButton")->isHidden());
    EXPECT_EQ(first->findChild<QPushButton *>("CancelButton")->text(), "Cancel");
    ReleaseClientEditor();
    EXPECT_EQ(ClientEditorReferences(), 0);
}

} // namespace ClientEditorTesting
