/*
 * Runs the user list page and its user editor against table files that the fixture writes under
 * Root, and checks what reaches those tables. SetUp lays down the settings, lookups, groups and
 * users; Open then builds the page on them. The editor is modal, so a test queues its answer with
 * AnswerEditor before the call that opens it. Afterwards the result is read back through Stored
 * and Rows, the message texts in Boxes, and the calls noted by the fake trust.
 */
#include "core/Services.h"
#include "core/tests/AccountsFixture.h"
#include "foundation/KeyGen.h"
#include "foundation/ValidityEx.h"
#include "platform/report/Report.h"
#include "platform/ui/DamageNote.h"
#include "testing/LogCapture.h"
#include "testing/ModalAnswer.h"
#include "testing/TestSupport.h"
#include "till-config/CardInfoEditor.h"
#include "till-config/CardsInfo.h"
#include "till-config/UserInfo.h"
#include "till-config/UserInfoEditor.h"
#include "till-config/UserList.h"
#include "till-config/tests/UserTablesWriter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <map>
#include <QDir>
#include <QFileInfo>

namespace UserListTests {

// Remembers what the page asked of the report trust.
class TFakeTrust : public IReportTrust {
public:
    QStringList Calls;
    QString SaveNewUser(int groupID, int userID, const QString &) override
    {
        // Group before user, the reverse of ChangeUser below: "new 3 6" is user 6 made in group 3,
        // while "change 3 1" is user 3 moved to group 1.
        Calls << QStringLiteral("new %1 %2").arg(groupID).arg(userID);
        return {};
    }
    QString ChangeUser(int userID, int groupID, const QString &) override
    {
        Calls << QStringLiteral("change %1 %2").arg(userID).arg(groupID);
        return {};
    }
    QString DeleteUser(int userID, const QString &) override
    {
        Calls << QStringLiteral("delete %1").arg(userID);
        return {};
    }
};

// Stations 1 Kitchen, 2 Terrace, 3 Bar; groups 1 "Boss" (level 20), 2 "Chefs" (50), 3 "Floor" (5)
// and 4 "Old" (erased); users 1 Anna (Boss), 2 Bert (Chefs), 3 Carl (Floor, part-time 19 hours),
// 4 Dora (erased), 5 Emil (of group 9, which is gone). Places 9000 Gent, 9050 Ledeberg and
// 8000 Brugge in Belgium (1).
class UsersPage : public AccountsTesting::AccountsInstallation {
protected:
    void SetUp() override
    {
        AccountsInstallation::SetUp();
        QFile ini(Root + "/Sales.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // WorkDayLen=40 is the full week behind the part-time figures: Carl's 19 hours are 47.5
        // percent of it. Changing it breaks the percent test.
        ini.write("[SALES]\r\nTallricID=1-3\r\nNumberPos=3\r\nWorkDayLen=40\r\n"
                  "[Business Units]\r\nNorth=1\r\n[POS1]\r\nBusinessUnit=1\r\nPosName=Kitchen\r\n"
                  "[POS2]\r\nBusinessUnit=1\r\nPosName=Terrace\r\n[POS3]\r\nBusinessUnit=1\r\nPosName=Bar\r\n"
                  "[PATH]\r\nSalesDir=DATA\r\nFormsDir=FORMS\r\nClientsDir=CLIENTS\r\n");
        // QFile buffers what it writes, so closing puts the whole text on disk before later steps
        // can read it.
        ini.close();
        ASSERT_TRUE(QDir().mkpath(Root + "/CLIENTS"));
        // QFile::copy neither makes directories nor replaces a file, so FORMS must exist by now
        // and must not hold this form yet.
        ASSERT_TRUE(QFile::copy(TestSupport::SourceDir() + "/forms/UserListReport.fr3", Root + "/FORMS/UserListReport.fr3"));
        CreateLookups();
        for (const char *table : {"USERVALID.DBF", "USRGRPVALID.DBF", "CARDVALID.DBF"})
            CreateValidityTable(table);
        CreateUserTables(Data);
        CreateCardTables(Data);
        // The level is not among the values given in braces, so it is set on the row before the
        // row is saved.
        const auto group = [this](int id, const char *name, int level, bool deleted) {
            TPersonnelGroup row{id, name, "[Layout]\r\n", {}, false, deleted};
            row.GroupLevel = level;
            TPersonnelGroupList::Save(Data, row);
        };
        group(1, "Boss", 20, false);
        group(2, "Chefs", 50, false);
        group(3, "Floor", 5, false);
        group(4, "Old", 5, true);
        TUserInfoList::Save(Data, {1, "Anna", "pw", "", 1, false});
        TUserInfoList::Save(Data, {2, "Bert", "pw", "", 2, false});
        TUserInfo carl{3, "Carl", "pw", "", 3, false};
        carl.PartTime = true;
        carl.Hours = Money::FromInt(19);
        TUserInfoList::Save(Data, carl);
        TUserInfoList::Save(Data, {4, "Dora", "pw", "", 3, true});
        // Group 9 is never created. Emil stands for a user whose group is gone, which the filter
        // and group column tests depend on.
        TUserInfoList::Save(Data, {5, "Emil", "pw", "", 9, false});
        Start();
        AttachUsersToDataModule(*Module);
        // Puts the last used numbers at 5 and 10. New users then get 6 and 7, clear of the five
        // stored here, and the tests name those numbers outright.
        for (const auto &[kind, last] : {std::pair{KG_USER_ID, 5}, std::pair{KG_USER_CARD_ID, 10}}) {
            KeyGenerator()->GenerateKey(kind);
            KeyGenerator()->AcceptKey(last);
        }
        Trust = std::make_shared<TFakeTrust>();
        Services().ReportTrust.Provide(Trust);
        // This value is static and outlives each editor and test. Left alone, a group confirmed in
        // one test would be preselected in the next, where a new user is expected to open without
        // one.
        TUserInfoEditor::LastUserGroup = 0;
    }
    void TearDown() override
    {
        // The page goes first, while the module, the user directory and the trust it worked with
        // are still in place. The base class tears down last.
        Page.reset();
        Services().ReportTrust.Provide(nullptr);
        Module->SetUserDirectory(nullptr);
        AccountsInstallation::TearDown();
    }
    void CreateLookups()
    {
        TFieldDefs places;
        places.Add("ID", ftAutoInc);
        places.Add("COUNTRYID", ftInteger);
        places.Add("POSTNR", ftString, 7);
        places.Add("GEMEENTE", ftString, 32);
        // ID is an auto-increment field, so the rows appended below leave it to the table to
        // number.
        DbTest::CreateTable(Root + "/CLIENTS", "Gemeente.DB", places, 7);
        auto placeTable = DbTest::OpenTable(Root + "/CLIENTS", "Gemeente.DB");
        for (const auto &[code, name] : {std::pair{"9000", "Gent"}, {"9050", "Ledeberg"}, {"8000", "Brugge"}}) {
            placeTable->Append();
            placeTable->FieldByName("COUNTRYID").SetAsInteger(1);
            placeTable->FieldByName("POSTNR").SetAsString(code);
            placeTable->FieldByName("GEMEENTE").SetAsString(name);
            placeTable->Post();
        }
        TFieldDefs countries;
        countries.Add("ID", ftAutoInc);
        countries.Add("Name", ftString, 16);
        countries.Add("Prefix", ftString, 4);
        DbTest::CreateTable(Root + "/CLIENTS", "Countrys.DB", countries, 7);
        auto countryTable = DbTest::OpenTable(Root + "/CLIENTS", "Countrys.DB");
        // The first row gets ID 1, the COUNTRYID given to the three places above. That link is
        // what lets a post code find Belgium.
        countryTable->Append();
        countryTable->FieldByName("Name").SetAsString("Belgium");
        countryTable->Post();
    }
    // Page keeps ownership, so the reference holds until TearDown or a second Open. A test that
    // needs another current user sets it before this call.
    TcxUserList &Open()
    {
        Page = std::make_unique<TcxUserList>();
        Page->SetFormName("TcxUserList");
        Page->AfterConstruction();
        Page->OpenView();
        return *Page;
    }
    // Goes from grid row to record to user, as a filtered view's rows need not match record
    // numbers. Sorting the IDs keeps the comparisons independent of the order on screen.
    QList<int> ShownIDs() const
    {
        QList<int> ids;
        for (int row = 0; row < Page->DataSource().rowCount(); ++row)
            ids << Page->DataSource().User(Page->DataSource().RecordOfRow(row))->ID;
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // An ID that is not in the page's list leaves the focus where it was, without a failure.
    void Focus(int id)
    {
        for (const auto &user : Page->Users().Items())
            if (user->ID == id)
                Page->FocusUser(user.get());
    }
    // Loads a fresh list from disk, so it shows what was really saved and not what the page holds
    // in memory. An unknown ID gives a default TUserInfo, which is why callers compare a name,
    // group or flag.
    TUserInfo Stored(int id) const
    {
        TUserInfoList list;
        list.Load(Data);
        const TUserInfo *user = list.Find(id);
        return user ? *user : TUserInfo();
    }
    // Lists one column, row by row, from a newly opened table. Without `where` every row counts;
    // with it, only rows whose field equals `value`. Duplicates stay, so two cards of user 6 give
    // {6, 6}.
    QList<int> Rows(const char *table, const char *column, const char *where = nullptr, int value = 0) const
    {
        QList<int> rows;
        auto open = DbTest::OpenTable(Data, table);
        for (open->First(); !open->Eof(); open->Next())
            if (!where || open->FieldByName(where).AsInteger() == value)
                rows << open->FieldByName(column).AsInteger();
        return rows;
    }
    // Answers the user editor: `fill` edits it, then OK or Cancel.
    void AnswerEditor(std::function<void(TUserInfoEditor &)> fill, bool ok = true)
    {
        // The answer runs later, when the next modal dialog opens, so `fill` and `ok` are held by
        // value. Locals that a test's own lambda captures by reference must still be alive then.
        TestSupport::AnswerNextModal([fill = std::move(fill), ok](QWidget *shown) {
            // The cast is unchecked: the next modal dialog has to be the user editor.
            auto &editor = *static_cast<TUserInfoEditor *>(shown);
            fill(editor);
            if (ok)
                editor.OkButtonClick();
            // The editor is still shown here when `ok` is false or when OK was refused. Without
            // the reject its modal loop would not end and the test would hang.
            if (editor.isVisible())
                editor.reject();
        });
    }
    // "Add..." with a card editor that gives the card `code` and confirms.
    static void AddCard(TUserInfoEditor &editor, const QString &code)
    {
        // Queued while the answer to the user editor is still running, because AddCard opens the
        // card editor on top of it.
        TestSupport::AnswerNextModal([code](QWidget *shown) {
            auto &cards = *static_cast<TCardInfoEditor *>(shown);
            cards.CodeEdit->setText(code);
            cards.OkButtonClick();
        });
        editor.AddCard();
    }
    // For a group that is not offered findData gives -1, which clears the choice instead of
    // failing.
    static void ChooseGroup(TUserInfoEditor &editor, int id) { editor.GroupCombo->setCurrentIndex(editor.GroupCombo->findData(id)); }

    std::unique_ptr<TcxUserList> Page;
    // Held here as well as by Services(), so a test can read Calls after the page has made them.
    std::shared_ptr<TFakeTrust> Trust;
};

// ---- the editor ----

TEST_F(UsersPage, GroupsAreOfferedUpToTheCurrentUsersLevel)
{
    const auto offered = [] {
        // A new editor for each call, so that its groups are filled for whoever is the current
        // user at that moment.
        TUserInfoEditor editor;
        QStringList names;
        for (int i = 0; i < editor.GroupCombo->count(); ++i)
            names << editor.GroupCombo->itemText(i);
        return names;
    };
    EXPECT_EQ(offered(), (QStringList{"Boss", "Chefs", "Floor"}));   // the supervisor: all but the erased one
    Module->SetBatchUser(1);   // Anna, of the level-20 group
    // The limit includes the user's own level: Boss at 20 and Floor at 5 are offered, Chefs at 50
    // is not.
    EXPECT_EQ(offered(), (QStringList{"Boss", "Floor"}));
}

TEST_F(UsersPage, ConfirmedNewUserGroupIsPreselectedForTheNextNewUserOnly)
{
    TcxUserList &page = Open();
    AnswerEditor([](TUserInfoEditor &editor) {
        EXPECT_EQ(editor.GroupCombo->currentIndex(), -1);
        editor.NameEdit->setText("Fien");
        ChooseGroup(editor, 3);
    });
    page.Add();
    EXPECT_EQ(TUserInfoEditor::LastUserGroup, 3);
    EXPECT_EQ(Stored(6).Name, "Fien");
    EXPECT_EQ(Trust->Calls, (QStringList{"new 3 6"}));

    Focus(1);   // an existing user of another group, confirmed: the choice stays
    AnswerEditor([](TUserInfoEditor &editor) { EXPECT_EQ(editor.GroupCombo->currentData().toInt(), 1); });
    page.Change();
    EXPECT_EQ(TUserInfoEditor::LastUserGroup, 3);

    // This Add is cancelled before any identifier is added and uses up no number: the next new
    // user still gets 7.
    AnswerEditor([](TUserInfoEditor &editor) { EXPECT_EQ(editor.GroupCombo->currentData().toInt(), 3); }, false);
    page.Add();

    // An identifier added before OK gives the user its ID early; it is still a new user.
    AnswerEditor([](TUserInfoEditor &editor) {
        editor.NameEdit->setText("Gust");
        ChooseGroup(editor, 1);
        AddCard(editor, "G-1");
    });
    page.Add();
    EXPECT_EQ(TUserInfoEditor::LastUserGroup, 1);
    EXPECT_EQ(Stored(7).Name, "Gust");
    EXPECT_EQ(Rows("CARDS.DBF", "N_USER_NR"), QList<int>{7});
    EXPECT_EQ(Trust->Calls.last(), "new 1 7");
}

TEST_F(UsersPage, LogOnNameCheckSkipsCaseOnlyRenamesAndRefusesTakenNames)
{
    TcxUserList &page = Open();
    EXPECT_FALSE(page.DoValidateLoginName("dORA"));   // an erased user keeps his name
    EXPECT_FALSE(page.DoValidateLoginName("anna"));
    EXPECT_TRUE(page.DoValidateLoginName("Zoe"));

    TUserInfoEditor &editor = page.Editor();
    QStringList asked;
    // Takes the place of the page's own check, noting each name the editor asks about and refusing
    // only "Bert".
    editor.OnValidateLoginName = [&asked](const QString &name) {
        asked << name;
        return name != "Bert";
    };
    TUserInfo anna = *page.Users().Find(1);
    // The trailing space is trimmed, and "ANNA" then differs from "Anna" only in case. The check
    // must not be asked, yet the new spelling is stored.
    AnswerEditor([](TUserInfoEditor &shown) { shown.NameEdit->setText("ANNA "); });
    EXPECT_TRUE(editor.Change(anna));
    EXPECT_EQ(anna.Name, "ANNA");
    EXPECT_TRUE(asked.isEmpty());

    bool stayedOpen = false;
    // Presses OK itself to see whether the editor stays open after the refusal. The final `false`
    // then makes AnswerEditor cancel the editor that is left.
    AnswerEditor([&stayedOpen](TUserInfoEditor &shown) {
        shown.NameEdit->setText("Bert");
        shown.OkButtonClick();
        stayedOpen = shown.isVisible();
    }, false);
    EXPECT_FALSE(editor.Change(anna));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(asked, QStringList{"Bert"});
    EXPECT_EQ(Boxes, QStringList{"There is already a used loginname of \"Bert\""});
}

// OK on a user the editor showed untouched answers as cancelled and writes nothing, not even the
// stations of a user who has no stations row yet.
TEST_F(UsersPage, AnUntouchedOkLeavesEveryFileAsItWas)
{
    TcxUserList &page = Open();
    // Keeps the bytes of each file under its name, so a file that appears or vanishes counts as a
    // difference just as changed content does.
    const auto files = [this] {
        std::map<QString, QByteArray> bytes;
        for (const QFileInfo &info : QDir(Data).entryInfoList(QDir::Files))
            bytes[info.fileName()] = DbTest::ReadFile(info.filePath());
        return bytes;
    };
    for (const int id : {1, 3}) {
        SCOPED_TRACE(id);
        TUserInfo user = *page.Users().Find(id);
        const auto before = files();
        AnswerEditor([](TUserInfoEditor &) {});
        bool saved = false;
        // The callback would really save, so a wrong call shows twice: in `saved` and in the
        // compared bytes.
        EXPECT_FALSE(page.Editor().Change(user, [&] {
            saved = true;
            page.Users().Save(user);
        }));
        EXPECT_FALSE(saved);
        EXPECT_EQ(files(), before);
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    }
}

// Every tab shown once, as a user looks through them before OK: what the tabs fill in on their
// own when they first show is no change, and nothing is written.
TEST_F(UsersPage, ShowingEveryTabIsNoChange)
{
    TcxUserList &page = Open();
    for (const int id : {1, 3}) {
        SCOPED_TRACE(id);
        TUserInfo user = *page.Users().Find(id);
        bool saved = false;
        AnswerEditor([](TUserInfoEditor &editor) {
            for (int tab = 0; tab < editor.Pages->count(); ++tab) {
                editor.Pages->setCurrentIndex(tab);
                // Lets pending events run while this tab is in front, so that anything filled on
                // first show happens before the next tab is chosen.
                QApplication::processEvents();
            }
        });
        EXPECT_FALSE(page.Editor().Change(user, [&] { saved = true; }));
        EXPECT_FALSE(saved);
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    }
}

TEST_F(UsersPage, PostCodeFillsPlaceAndCountryOnlyForOneMatch)
{
    TUserInfoEditor editor;
    ASSERT_EQ(editor.Places().size(), 3);
    TUserInfo user;
    AnswerEditor([](TUserInfoEditor &shown) {
        // QLineEdit emits textEdited for typing but not for setText, so the signal is sent by
        // hand. "90" fits 9000 and 9050, so both are offered and neither is chosen; "80" fits 8000
        // alone.
        emit shown.PostCodeEdit->textEdited("90");   // Gent and Ledeberg
        EXPECT_EQ(shown.PlaceCombo->currentText(), "");
        EXPECT_EQ(shown.CountryCombo->currentText(), "");
        EXPECT_EQ(shown.PlaceCombo->count(), 2);
        shown.PostCodeEdit->setText("80");
        emit shown.PostCodeEdit->textEdited("80");
        EXPECT_EQ(shown.PlaceCombo->currentText(), "Brugge");
        EXPECT_EQ(shown.CountryCombo->currentText(), "Belgium");
    }, false);
    editor.Change(user);
}

TEST_F(UsersPage, TypedCountryIsStoredAndPartTimeOffStoresNoHours)
{
    TUserInfoEditor editor;
    TUserInfo carl = Stored(3);
    AnswerEditor([](TUserInfoEditor &shown) {
        EXPECT_TRUE(shown.HoursEdit->isEnabled());
        EXPECT_DOUBLE_EQ(shown.HoursEdit->value(), 19);
        EXPECT_DOUBLE_EQ(shown.PercentEdit->value(), 47.5);   // of a 40-hour week
        shown.PercentEdit->setValue(50);
        EXPECT_DOUBLE_EQ(shown.HoursEdit->value(), 20);
        EXPECT_EQ(shown.HoursEdit->text(), "20");
        shown.PercentEdit->setValue(47.55);    // of 40 hours: 19.02, kept to four decimals
        EXPECT_DOUBLE_EQ(shown.HoursEdit->value(), 19.02);
        // 19.0123 hours are 47.53075 percent of 40. The typed hours must stay as they are and not
        // be worked out again from a rounded percent.
        shown.HoursEdit->setValue(19.0123);
        EXPECT_DOUBLE_EQ(shown.HoursEdit->value(), 19.0123);
        // The expected text uses the box's own locale, as the decimal sign differs between
        // systems.
        EXPECT_EQ(shown.HoursEdit->text(), shown.HoursEdit->locale().toString(19.0123, 'f', 4));
        // Puts the hours back to 20, so that there is something to drop when part-time is switched
        // off.
        shown.PercentEdit->setValue(50);
        shown.PartTimeCheck->setChecked(false);
        EXPECT_FALSE(shown.HoursEdit->isEnabled());
        shown.CountryCombo->setEditText("Iceland");
    });
    ASSERT_TRUE(editor.Change(carl));
    EXPECT_FALSE(carl.PartTime);
    EXPECT_EQ(carl.Hours, Money());
    auto countries = DbTest::OpenTable(Root + "/CLIENTS", "Countrys.DB");
    ASSERT_TRUE(countries->Locate("Name", {"Iceland"}));
    EXPECT_EQ(carl.CountryID, countries->FieldByName("ID").AsInteger());
    // Belgium already has ID 1, so a higher number shows that a row was added for Iceland.
    EXPECT_GT(carl.CountryID, 1);
    // The editor's own list has to gain the new country too, not just the table.
    EXPECT_TRUE(std::any_of(editor.Countries().begin(), editor.Countries().end(),
                            [&carl](const TUserCountry &country) { return country.ID == carl.CountryID; }));
}

TEST_F(UsersPage, UserOfAGroupNotOfferedOpensWithoutGroupAndOkWaitsForOne)
{
    TUserInfoEditor editor;
    TUserInfo dora = Stored(4);
    dora.GroupID = 4;   // the erased group
    bool waited = false;
    AnswerEditor([&waited](TUserInfoEditor &shown) {
        EXPECT_EQ(shown.GroupCombo->currentIndex(), -1);
        // Without a group OK is refused and the editor stays. Once group 1 is chosen, AnswerEditor
        // presses OK again and that one goes through.
        shown.OkButtonClick();
        waited = shown.isVisible();
        ChooseGroup(shown, 1);
    });
    ASSERT_TRUE(editor.Change(dora));
    EXPECT_TRUE(waited);
    EXPECT_EQ(dora.GroupID, 1);
    // Dora was loaded as erased; confirming the change clears that flag.
    EXPECT_FALSE(dora.Deleted);
}

TEST_F(UsersPage, PhotoFileThatDoesNotDecodeLeavesThePhoto)
{
    QFile broken(Dir.filePath("broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The name and the first bytes promise a picture but the rest does not decode, so only a real
    // attempt to read it can tell.
    broken.write("\xFF\xD8\xFF\xE0 not really a picture");
    broken.close();
    QImage good(8, 10, QImage::Format_RGB32);
    good.fill(Qt::red);
    ASSERT_TRUE(good.save(Dir.filePath("good.png")));

    TUserInfoEditor editor;
    TUserInfo anna = Stored(1);
    AnswerEditor([this](TUserInfoEditor &shown) {
        EXPECT_FALSE(shown.LoadPhotoFromFile(Dir.filePath("broken.jpg")));
        EXPECT_TRUE(shown.Picture().isNull());
        EXPECT_TRUE(shown.LoadPhotoFromFile(Dir.filePath("good.png")));
        // The first failure had no photo to lose. This one comes after a good load, and the 8 by
        // 10 picture must survive it.
        EXPECT_FALSE(shown.LoadPhotoFromFile(Dir.filePath("broken.jpg")));
        EXPECT_EQ(shown.Picture().size(), QSize(8, 10));
    });
    ASSERT_TRUE(editor.Change(anna));
    // One message for each of the two failed loads, none for the good one.
    ASSERT_EQ(Boxes.size(), 2);
    EXPECT_TRUE(Boxes[0].startsWith("Can not load photo")) << Boxes[0].toStdString();
    ASSERT_TRUE(anna.Photo);
    EXPECT_TRUE(anna.NewPhoto);
    EXPECT_EQ(anna.Photo->GetWidth(), 8);
}

// A stored photo that did not read is said in the photo's place until another photo replaces it.
TEST_F(UsersPage, AStoredPhotoThatDoesNotReadIsNamedWhereItShows)
{
    QImage good(8, 10, QImage::Format_RGB32);
    good.fill(Qt::red);
    ASSERT_TRUE(good.save(Dir.filePath("good.png")));
    TUserInfoEditor editor;
    TUserInfo anna = Stored(1);
    anna.Photo.reset();
    anna.PhotoDamage = "This photo can not be read.\nUSERPHOTO.DBF, user 1: damaged or too large picture (cut short)";
    AnswerEditor([this, &anna](TUserInfoEditor &shown) {
        // isHidden looks at the note's own setting. isVisible would also be false when merely its
        // tab is not in front.
        EXPECT_FALSE(shown.PhotoDamageNote->isHidden());
        EXPECT_EQ(shown.PhotoDamageNote->text(), anna.PhotoDamage);
        EXPECT_TRUE(shown.LoadPhotoFromFile(Dir.filePath("good.png")));
        EXPECT_TRUE(shown.PhotoDamageNote->isHidden());
    }, false);
    editor.Change(anna);

    // The same editor is used again, so a note from the earlier showing must not linger for a user
    // without damage.
    anna.PhotoDamage.clear();
    AnswerEditor([](TUserInfoEditor &shown) { EXPECT_TRUE(shown.PhotoDamageNote->isHidden()); }, false);
    editor.Change(anna);
}

TEST_F(UsersPage, ClientLookupsThatCanNotBeReadLeaveTheBoxesEmpty)
{
    QFile::remove(Root + "/CLIENTS/Gemeente.DB");
    // In place before the editor exists, so that a line logged while it loads its lookups is
    // caught.
    TestSupport::LogCapture log;
    TUserInfoEditor editor;
    EXPECT_TRUE(editor.Places().isEmpty());
    // One lookup that fails does not take the other with it: Belgium is still there.
    EXPECT_EQ(editor.Countries().size(), 1);
    EXPECT_TRUE(log.Text().contains("Gemeente.DB")) << log.Text().toStdString();
}

// ---- the page ----

TEST_F(UsersPage, AChangeThatIsNotSavedLeavesTheStationsAsTheyWere)
{
    TcxUserList &page = Open();
    auto other = DbTest::OpenTable(Data, "Users.DBF");
    ASSERT_TRUE(other->Locate("N_NR", {1}));
    // The edit held open in this second table object keeps the page from writing the row. The
    // stations must then stay unwritten too, or the tills would act on a change that was refused.
    other->Edit();   // another station holds Anna's row
    Focus(1);
    AnswerEditor([](TUserInfoEditor &editor) { editor.Stations->Reset(false); });
    page.Change();
    other->Cancel();
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Rows("USERVALID.DBF", "ID", "ID", 1).isEmpty());   // nothing the tills read changed

    // Saved: the stations follow the row.
    Boxes.clear();
    // The same answer again, now that Cancel has released the row. This time both the user and the
    // stations row are written.
    AnswerEditor([](TUserInfoEditor &editor) { editor.Stations->Reset(false); });
    page.Change();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    EXPECT_EQ(Rows("USERVALID.DBF", "ID", "ID", 1), QList<int>{1});
}

TEST_F(UsersPage, CancelledNewUserLosesItsIdentifiersButKeepsItsStations)
{
    TcxUserList &page = Open();
    AnswerEditor([this](TUserInfoEditor &editor) {
        editor.NameEdit->setText("Gust");
        ChooseGroup(editor, 3);
        // The first identifier needs a user number to belong to, so user 6 gets his number here,
        // before OK. Both cards and their validity rows are on disk while the editor is still
        // open.
        AddCard(editor, "C-1");
        AddCard(editor, "C-2");
        EXPECT_EQ(editor.UserCards().size(), 2);
        EXPECT_EQ(Rows("CARDS.DBF", "N_USER_NR"), (QList<int>{6, 6}));   // stored at once
        EXPECT_EQ(Rows("CARDVALID.DBF", "ID").size(), 2);
    }, false);
    page.Add();
    EXPECT_EQ(Rows("CARDS.DBF", "N_NR"), QList<int>());
    EXPECT_EQ(Rows("CARDVALID.DBF", "ID"), QList<int>());
    EXPECT_EQ(Rows("USERVALID.DBF", "ID"), QList<int>{6});   // stored by "Add...", as the tills may have read it
    EXPECT_EQ(page.Users().Find(6), nullptr);
    EXPECT_TRUE(Trust->Calls.isEmpty());

    // A cancelled user without identifiers: the identifiers of others stay.
    Focus(1);
    AnswerEditor([](TUserInfoEditor &editor) { AddCard(editor, "A-1"); });
    page.Change();
    ASSERT_EQ(Rows("CARDS.DBF", "N_USER_NR"), QList<int>{1});
    AnswerEditor([](TUserInfoEditor &editor) { editor.NameEdit->setText("Hans"); }, false);
    page.Add();
    EXPECT_EQ(Rows("CARDS.DBF", "N_USER_NR"), QList<int>{1});
    // The five users of SetUp, Dora included; neither cancelled user has entered the list.
    EXPECT_EQ(page.Users().Items().size(), 5U);
}

TEST_F(UsersPage, GroupFilterSwitchesOffWhenEveryGroupIsCheckedAgain)
{
    TcxUserList &page = Open();
    EXPECT_EQ(ShownIDs(), (QList<int>{1, 2, 3, 5}));
    ASSERT_EQ(page.GroupTree()->topLevelItemCount(), 3);   // not the erased group
    QTreeWidgetItem *floor = page.GroupTree()->findItems("Floor", Qt::MatchExactly)[0];
    floor->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(page.Filter().GroupFilter);
    EXPECT_EQ(ShownIDs(), (QList<int>{1, 2}));   // Emil's group is gone: not in a checked group
    EXPECT_FALSE(page.FilterPanel()->windowIcon().isNull());
    // With each listed group checked the filter goes off altogether instead of matching group by
    // group. Otherwise Emil, whose group 9 has no item to check, would stay hidden.
    floor->setCheckState(0, Qt::Checked);
    EXPECT_FALSE(page.Filter().GroupFilter);
    EXPECT_EQ(ShownIDs(), (QList<int>{1, 2, 3, 5}));
    EXPECT_TRUE(page.FilterPanel()->windowIcon().isNull());
    page.ShowDeletedBox()->setChecked(true);
    EXPECT_EQ(ShownIDs(), (QList<int>{1, 2, 3, 4, 5}));
    // The icon marks a filter that differs from the default, and showing erased users is enough
    // for that even with the group filter off.
    EXPECT_FALSE(page.FilterPanel()->windowIcon().isNull());

    floor->setCheckState(0, Qt::Unchecked);   // kept when the tree is filled again
    page.FillGroupTree();
    // Looked up afresh, because refilling the tree may have replaced the item that `floor` points
    // to.
    EXPECT_EQ(page.GroupTree()->findItems("Floor", Qt::MatchExactly)[0]->checkState(0), Qt::Unchecked);
}

TEST_F(UsersPage, GroupColumnNamesTheGroupOrCommon)
{
    TcxUserList &page = Open();
    const auto groupText = [&page](int id) {
        for (int row = 0; row < page.DataSource().rowCount(); ++row)
            if (page.DataSource().User(page.DataSource().RecordOfRow(row))->ID == id)
                return page.DataSource().index(row, 1).data().toString();
        return QString();
    };
    EXPECT_EQ(groupText(2), "Chefs");
    EXPECT_EQ(groupText(5), "COMMON");
}

TEST_F(UsersPage, ReportTrustFollowsMovesAndErasures)
{
    TcxUserList &page = Open();
    Focus(3);
    // Some field has to change, as an untouched OK saves nothing and would prove nothing about the
    // trust.
    AnswerEditor([](TUserInfoEditor &editor) { editor.FirstNameEdit->setText("Carl"); });
    page.Change();   // the same group: the trust stays
    // Carl still has the focus from above. Moving him from group 3 to 1 is the one change the
    // trust hears of.
    AnswerEditor([](TUserInfoEditor &editor) { ChooseGroup(editor, 1); });
    page.Change();
    EXPECT_EQ(Stored(3).GroupID, 1);
    Focus(5);
    page.Delete();
    EXPECT_TRUE(Stored(5).Deleted);
    EXPECT_EQ(Trust->Calls, (QStringList{"change 3 1", "delete 5"}));
}

TEST_F(UsersPage, UsersOfAHigherLevelAreReadOnlyOnEveryPath)
{
    Module->SetBatchUser(1);   // Anna, of the level-20 group
    TcxUserList &page = Open();
    Focus(2);   // Bert, of the level-50 group
    EXPECT_FALSE(page.CommandEnable(CMD_CHANGE));
    EXPECT_FALSE(page.CommandEnable(CMD_ERASE));
    // Called directly, past the disabled commands, and with no answer queued. Each path has to
    // refuse by itself; an editor opening here would hang the test.
    page.ExecuteCommand(CMD_CHANGE);
    page.ExecuteCommand(CMD_ERASE);
    emit page.Grid()->doubleClicked(page.Grid()->currentIndex());   // would block on a dialog
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_FALSE(Stored(2).Deleted);
    Focus(3);
    EXPECT_TRUE(page.CommandEnable(CMD_CHANGE));
    EXPECT_TRUE(page.CommandEnable(CMD_ERASE));
}

TEST(UserListValid, StationNamesSortedEachOnANewLine)
{
    const QStringList names = {"Kitchen", "Terrace", "Bar"};
    // Bit 0 is the first name, so 0b101 picks Kitchen and Bar, and Bar comes first by name. The
    // line break stands before each name, which leaves an empty mask with an empty text.
    EXPECT_EQ(UserListValidStations(0b101, names), "\r\nBar\r\nKitchen");
    EXPECT_EQ(UserListValidStations(0, names), "");
    // -1 has every bit set; bits beyond the three names add nothing.
    EXPECT_EQ(UserListValidStations(-1, names), "\r\nBar\r\nKitchen\r\nTerrace");
    EXPECT_EQ(UserListValidStations(0b1000, names), "");   // no station 4
}

TEST_F(UsersPage, PrintedListShowsIdentifiersStationsAndCodesOnlyWithChange)
{
    // Valid holds the station mask as text: "5" is 101 in binary, stations 1 and 3. "junk" opens
    // no station, and card 8 is erased and must not be printed at all.
    AppendCards(Data, {{.ID = 7, .Code = "K-SECRET", .User = 1, .Valid = "5"},
                       {.ID = 8, .Code = "X-GONE", .User = 1, .Valid = "2", .Deleted = true},
                       {.ID = 9, .Code = "B-SECRET", .User = 2, .Valid = "junk"}});
    TcxUserList &page = Open();
    const auto printed = [&page, this](const char *file) {
        TReport report;
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // lambda returns a text.
        EXPECT_TRUE(page.PrepareReport(report));
        report.ExportPdf(Dir.filePath(file));
        QProcess pdftotext;
        // Needs the pdftotext program on the machine. "-layout" keeps the printed lines apart,
        // which the pattern for Bar and Kitchen relies on, and "-" sends the text to standard
        // output.
        pdftotext.start("pdftotext", {"-layout", Dir.filePath(file), "-"});
        EXPECT_TRUE(pdftotext.waitForFinished(60000));
        return QString::fromUtf8(pdftotext.readAllStandardOutput());
    };
    const QString full = printed("full.pdf");
    for (const char *text : {"Users", "Boss", "Anna", "Chefs", "Bert", "Floor", "Carl", "Emil", "K-SECRET", "B-SECRET"})
        EXPECT_TRUE(full.contains(text)) << text << "\n" << full.toStdString();
    EXPECT_FALSE(full.contains("Dora"));
    EXPECT_FALSE(full.contains("X-GONE"));   // an erased identifier
    // Card 7 opens stations 1 and 3: Bar before Kitchen, each on its line; card 9's mask is no number.
    EXPECT_TRUE(full.contains(QRegularExpression("Valid:\\s*\\n\\s*Bar\\s*\\n\\s*Kitchen"))) << full.toStdString();
    // Terrace is station 2, outside card 7's mask. Its absence also shows that card 9's unreadable
    // mask was not taken as every station.
    EXPECT_FALSE(full.contains("Terrace"));

    // Without the change command the codes are left out, while names and stations are still
    // printed. "SECRET" is part of both live codes, so one search covers them.
    page.DisableCommands(CommandBit(CMD_CHANGE));
    const QString masked = printed("masked.pdf");
    EXPECT_TRUE(masked.contains("Anna"));
    EXPECT_TRUE(masked.contains("Kitchen"));
    EXPECT_FALSE(masked.contains("SECRET")) << masked.toStdString();
}

} // namespace UserListTests
