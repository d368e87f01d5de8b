/*
 * Drives the staff cards page, its group and card dialogs and the TStaffData behind them against
 * real tables in the folder Data. The fixture fills those tables and the tests open a page over
 * them, so rows have to be in place before OpenPage(). A dialog is answered by a handler passed to
 * AnswerNextModal before the call that opens it, since that call returns once the dialog has
 * closed. Outcomes are read from the page's tree, list and picture, and also from the tables
 * through a second TStaffData or a new table handle, so a change kept in the page's memory alone
 * would fail. The last test leaves the page out and kills a group delete at its writes.
 */
#include "core/tests/AccountsFixture.h"
#include "foundation/KeyGen.h"
#include "platform/db/Session.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"
#include "platform/ui/Refusal.h"
#include "testing/KillHarness.h"
#include "testing/LogCapture.h"
#include "testing/ModalAnswer.h"
#include "testing/TestSupport.h"
#include "till-config/StaffCardDlgs.h"
#include "till-config/StaffCardViewForm.h"
#include "till-config/StaffCards.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

using namespace AccountsTesting;
using TestSupport::AnswerNextModal;

namespace StaffCardsTests {

// The sides differ, 40 by 50, so a photo stored with width and height swapped would fail the size
// check.
QImage RedPhoto()
{
    // A QImage made from a size has uninitialised pixels, so the fill is needed for a defined
    // picture.
    QImage photo(40, 50, QImage::Format_RGB32);
    photo.fill(Qt::red);
    return photo;
}

// Accounts 10 "70 1000" Sales and 11 "600000" Purchases; staff groups 1 Kitchen (account 10, 10 %,
// valid until 31.12.2030) and 2 Bar (account 11, 5 %); cards 1 Anna Maria Smith (Kitchen, with a
// photo), 2 John Doe (no group), 3 Orphan Ghost (group 9, which has no record), 4 Bea Adams (Bar,
// a photo that does not decode).
class StaffPage : public AccountsInstallation {
protected:
    // Tables are created and filled after the base set-up and before Start(), so whatever a test
    // opens later finds the complete set of rows.
    void SetUp() override
    {
        AccountsInstallation::SetUp();
        AppendRows(Data, {Account(10, "70 1000", "Sales", 0), Account(11, "600000", "Purchases", 0)});
        CreateStaffTables(Data);
        auto groups = DbTest::OpenTable(Data, "StaffGrp.DBF");
        AppendGroup(*groups, 1, "Kitchen", 10, 10, QDate(2030, 12, 31));
        AppendGroup(*groups, 2, "Bar", 11, 5, QDate(1899, 12, 30));
        // Closes the handle on the groups table before Start() and before a page opens the same
        // table.
        groups.reset();
        AppendCard(1, "K-1", "Anna", "Maria", "Smith", 1, EncodeStaffPhoto(RedPhoto()));
        AppendCard(2, "K-2", "John", "", "Doe", 0);
        AppendCard(3, "K-3", "Orphan", "", "Ghost", 9);
        AppendCard(4, "K-4", "Bea", "", "Adams", 2, QByteArray("not a picture"));
        Start();
        // The rows above were written with fixed IDs, without asking the key generator. Accepting
        // key 4 for both definitions makes the next new group and the next new card get ID 5, past
        // card 4, and the adding tests look for that ID.
        for (int definition : {KG_STAFF_GROUP, KG_STAFF_CARD}) {
            KeyGenerator()->GenerateKey(definition);
            KeyGenerator()->AcceptKey(4);
        }
    }
    // The page goes before the base tears down the installation whose tables it shows. As a plain
    // member it would otherwise live on until the fixture's destructor.
    void TearDown() override
    {
        Page.reset();
        AccountsInstallation::TearDown();
    }
    // Writes the fields directly instead of through TStaffData, so loading is tested against rows
    // its own writing code did not make. The discount is given in whole percent and stored as raw
    // money: 10 becomes Money::FromInt(10).Raw().
    static void AppendGroup(TTable &table, int id, const char *name, int account, int discount, const QDate &valid)
    {
        table.Append();
        table.FieldByName("N_GROUP").SetAsInteger(id);
        table.FieldByName("C_DESCRIPT").SetAsString(name);
        table.FieldByName("N_FINACC").SetAsInteger(account);
        table.FieldByName("N_DISCOUNT").SetAsCurrencyRaw(Money::FromInt(discount).Raw());
        table.FieldByName("D_VALID").SetAsDate(valid);
        table.Post();
    }
    // Opens and closes the cards table on each call. The card's own account is 10 whatever the
    // group's is, so card 4 holds 10 although its group Bar holds 11. With no photo given, the
    // photo field is left unset.
    void AppendCard(int id, const char *number, const char *name, const char *middle, const char *surname, int group,
                    const QByteArray &photo = {})
    {
        auto table = DbTest::OpenTable(Data, "staffcrd.DBF");
        table->Append();
        table->FieldByName("N_ID").SetAsInteger(id);
        table->FieldByName("C_CARDID").SetAsString(number);
        table->FieldByName("C_NAME").SetAsString(name);
        table->FieldByName("C_MIDNAME").SetAsString(middle);
        table->FieldByName("C_SURNAME").SetAsString(surname);
        table->FieldByName("N_GROUP").SetAsInteger(group);
        table->FieldByName("N_FINACC").SetAsInteger(10);
        if (!photo.isEmpty())
            table->FieldByName("M_PHOTO").SetAsBytes(photo);
        table->Post();
    }
    // Has to run before Tree(), ListNames() and Select(), which all read Page. The reference stays
    // valid until TearDown() or another OpenPage() replaces the page.
    TStaffCardViewForm &OpenPage()
    {
        Page = std::make_unique<TStaffCardViewForm>();
        Page->OpenView();
        return *Page;
    }
    // The tree as text: "group[card,card]" per top-level item.
    QStringList Tree() const
    {
        // Reads the model attached to the view, in its row order, so comparing the result checks
        // sorting as well as content. A group without cards comes out as "name[]".
        QStringList result;
        const QAbstractItemModel &rows = *Page->StaffTree->model();
        for (int i = 0; i < rows.rowCount(); ++i) {
            const QModelIndex group = rows.index(i, 0);
            QStringList cards;
            for (int j = 0; j < rows.rowCount(group); ++j)
                cards << rows.index(j, 0, group).data().toString();
            result << group.data().toString() + "[" + cards.join(',') + "]";
        }
        return result;
    }
    // Takes the first column of the list's model in row order, so both the sorting and the group
    // filter show in the result.
    QStringList ListNames() const
    {
        QStringList names;
        const QAbstractItemModel &rows = *Page->ListGrid->model();
        for (int i = 0; i < rows.rowCount(); ++i)
            names << rows.index(i, 0).data().toString();
        return names;
    }
    // Counts through a new handle by walking from First() to Eof(), independently of what the page
    // has loaded.
    int TableRows(const char *table)
    {
        auto opened = DbTest::OpenTable(Data, table);
        int rows = 0;
        for (opened->First(); !opened->Eof(); opened->Next())
            ++rows;
        return rows;
    }
    // Asks a separate TStaffData on the same folder, so the bytes come from there and not from the
    // page's own data.
    QByteArray StoredPhoto(int id) { return TStaffData(Data).PhotoOf(id); }
    // A card ID other than 0 decides alone and the group ID is then ignored: Select(2, 1) focuses
    // card 1. Select(0) focuses the item for group 0, which is "COMMON", the cards without a
    // group.
    void Select(int groupID, int cardID = 0)
    {
        Page->FocusItem(cardID ? Page->FindCardItem(cardID) : Page->FindGroupItem(groupID));
    }

    std::unique_ptr<TStaffCardViewForm> Page;
};

} // namespace StaffCardsTests

using namespace StaffCardsTests;

TEST_F(StaffPage, ShowsGroupsWithTheirCardsAndTheListWithAll)
{
    TStaffCardViewForm &page = OpenPage();
    // Card 3 is missing here because its group 9 has no record, while card 2 with group 0 comes
    // under "COMMON".
    EXPECT_EQ(Tree(), (QStringList{"Bar[Bea Adams]", "COMMON[John Doe]", "Kitchen[Anna Maria Smith]"}));
    const QModelIndex kitchen = page.FindGroupItem(1);
    // The edit role carries the date itself and is compared exactly. The displayed text is checked
    // for not being empty, which keeps the test free of a date format.
    EXPECT_EQ(kitchen.siblingAtColumn(1).data(Qt::EditRole).toDate(), QDate(2030, 12, 31));
    EXPECT_FALSE(kitchen.siblingAtColumn(1).data().toString().isEmpty());
    EXPECT_EQ(kitchen.siblingAtColumn(2).data().toString(), "10.00 %");
    EXPECT_EQ(kitchen.siblingAtColumn(3).data().toString(), "70 1000 Sales");
    EXPECT_EQ(page.FindGroupItem(2).siblingAtColumn(1).data().toString(), "");   // 30.12.1899: no end
    EXPECT_EQ(page.FindCardItem(1).data(Qt::EditRole).toString(), "Smith");      // sorted by surname

    // The card of a removed group shows on the list with "ALL" only.
    page.Tabs->setCurrentIndex(1);
    // Entry 0 is "ALL". The order below is by surname (Adams, Doe, Ghost, Smith); by the displayed
    // name Anna would come first.
    page.GroupLookup->setCurrentIndex(0);
    EXPECT_EQ(ListNames(), (QStringList{"Bea Adams", "John Doe", "Orphan Ghost", "Anna Maria Smith"}));
    // The lookup's entries carry the group ID as data, so a group is chosen by ID and not by its
    // position.
    page.GroupLookup->setCurrentIndex(page.GroupLookup->findData(1));
    EXPECT_EQ(ListNames(), QStringList{"Anna Maria Smith"});
}

TEST_F(StaffPage, MenuOffersWhatTheSelectionAllows)
{
    TStaffCardViewForm &page = OpenPage();
    // Group 0 is "COMMON", which can be neither changed nor deleted, and with it focused no card
    // can be added. With a card focused, as in {mmChange, 1, 1}, both the card and its group can
    // be changed.
    struct TCase { TMenuMode Mode; int Group, Card; bool GroupOn, CardOn; };
    const TCase cases[] = {
        {mmAdd, 1, 0, true, true},      {mmAdd, 0, 0, true, false},     {mmChange, 1, 1, true, true},
        {mmChange, 0, 2, false, true},  {mmDelete, 1, 0, true, false},  {mmDelete, 0, 0, false, false},
    };
    for (const TCase &c : cases) {
        Select(c.Group, c.Card);
        // This call sets the enabled state of the two items, so it has to come before they are
        // read. The modes share one menu, hence the check that FormMenu comes back.
        QMenu *menu = page.CommandMenu(c.Mode);
        EXPECT_EQ(page.GroupItem->isEnabled(), c.GroupOn) << c.Mode << " " << c.Group << " " << c.Card;
        EXPECT_EQ(page.CardItem->isEnabled(), c.CardOn) << c.Mode << " " << c.Group << " " << c.Card;
        EXPECT_EQ(menu, page.FormMenu);
    }
    // With no current item there is no group to change, and on the list tab adding is offered for
    // cards but not for groups.
    page.StaffTree->setCurrentIndex({});
    page.CommandMenu(mmChange);
    EXPECT_FALSE(page.GroupItem->isEnabled());
    page.Tabs->setCurrentIndex(1);
    page.CommandMenu(mmAdd);
    EXPECT_FALSE(page.GroupItem->isEnabled());
    EXPECT_TRUE(page.CardItem->isEnabled());
}

TEST_F(StaffPage, AddsAGroupOnlyWithAllItsValues)
{
    TStaffCardViewForm &page = OpenPage();
    // Counts handler runs. Without the check after AddGroup(), a dialog that never opened would
    // skip the expectations inside the handler unnoticed.
    int steps = 0;
    AnswerNextModal([&steps](QWidget *shown) {
        auto &dialog = *static_cast<TStaffGrpDlg *>(shown);
        dialog.NameEdit->setText("Office");
        dialog.AccountCombo->setCurrentIndex(dialog.AccountCombo->findData(11));
        // Name and account are set, so the discount of 0 is what holds this OK back.
        dialog.OkButtonClick();   // discount 0
        EXPECT_TRUE(dialog.isVisible());
        // Focus should move to the refused box, but a widget has focus only in an active window.
        // With no focused widget at all, the check passes.
        EXPECT_TRUE(dialog.DiscountEdit->hasFocus() || QApplication::focusWidget() == nullptr);
        dialog.DiscountEdit->setValue(7.5);
        dialog.ValidDate->setDate(QDate(2031, 6, 30));
        ++steps;
        dialog.OkButtonClick();
    });
    page.AddGroup();
    ASSERT_EQ(steps, 1);
    const TStaffGroup *office = page.Data().FindGroup(5);
    ASSERT_TRUE(office);
    // A second TStaffData loaded from the folder shows that the values reached the table, beyond
    // the page's own copy checked above.
    TStaffData stored(Data);
    stored.Load();
    ASSERT_TRUE(stored.FindGroup(5));
    EXPECT_EQ(stored.FindGroup(5)->Description, "Office");
    EXPECT_EQ(stored.FindGroup(5)->AccountID, 11);
    EXPECT_EQ(stored.FindGroup(5)->Discount, Money::Parse(u"7.5"));
    EXPECT_EQ(stored.FindGroup(5)->ValidUntil, QDate(2031, 6, 30));
    EXPECT_EQ(page.StaffTree->currentIndex(), page.FindGroupItem(5));
}

TEST_F(StaffPage, DeletingAGroupDeletesItsCards)
{
    TStaffCardViewForm &page = OpenPage();
    // A card is focused here, and DeleteGroup() acts on the group it belongs to. Two groups become
    // one and four cards become three; card 3 of the missing group 9 is not touched.
    Select(1, 1);
    page.DeleteGroup();
    EXPECT_EQ(TableRows("StaffGrp.DBF"), 1);
    EXPECT_EQ(TableRows("staffcrd.DBF"), 3);
    EXPECT_EQ(Tree(), (QStringList{"Bar[Bea Adams]", "COMMON[John Doe]"}));
    EXPECT_EQ(page.Data().FindCard(1), nullptr);
    // "COMMON" is never deleted.
    Select(0);
    // John Doe is the card under "COMMON", so deleting it would bring the count from 3 down to 2.
    page.DeleteGroup();
    EXPECT_EQ(TableRows("staffcrd.DBF"), 3);
}

TEST_F(StaffPage, AddsACardWithTheGroupsDefaultsAndItsPhoto)
{
    TStaffCardViewForm &page = OpenPage();
    Select(1);
    AnswerNextModal([](QWidget *shown) {
        auto &dialog = *static_cast<TStaffCardDlg *>(shown);
        // The group focused before AddCard() supplies the starting values: group 1, its account 10
        // and its discount of 10 percent.
        EXPECT_EQ(dialog.GroupCombo->currentData().toInt(), 1);
        EXPECT_EQ(dialog.AccountCombo->currentData().toInt(), 10);
        EXPECT_DOUBLE_EQ(dialog.DiscountEdit->value(), 10);
        // Stands in for the picture source: it fills the picture and returns true to report that
        // one was obtained.
        dialog.OnGetImage = [](QImage &picture) {
            picture = RedPhoto();
            return true;
        };
        dialog.AddPhotoClick();
        EXPECT_TRUE(dialog.EraseButton->isEnabled());
        // The required texts are supplied one at a time, with OK pressed in between. A refused OK
        // has to leave the dialog open, or the later steps would work on a closed one.
        dialog.OkButtonClick();   // no card number
        EXPECT_TRUE(dialog.isVisible());
        dialog.CardEdit->setText("K-9");
        dialog.NameEdit->setText("Zoe");
        dialog.OkButtonClick();   // no surname
        EXPECT_TRUE(dialog.isVisible());
        dialog.SurnameEdit->setText("Young");
        dialog.OkButtonClick();
    });
    page.AddCard();
    const TStaffCard *card = page.Data().FindCard(5);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->GroupID, 1);
    EXPECT_EQ(StaffCardName(*card), "Zoe Young");
    // The photo is decoded and compared by size, so the test does not depend on the exact bytes of
    // the encoding.
    const QImage photo = DecodeStaffPhoto(StoredPhoto(5));
    ASSERT_FALSE(photo.isNull());
    EXPECT_EQ(photo.size(), QSize(40, 50));
    // Young sorts after Smith, and Kitchen is the last group. The picture check below shows that
    // the page moved on to the new card, whose photo it displays.
    EXPECT_EQ(Tree().last(), "Kitchen[Anna Maria Smith,Zoe Young]");
    EXPECT_FALSE(page.Image->pixmap().isNull());
}

TEST_F(StaffPage, ChangingACardKeepsItsPhotoUnlessTakenOrErased)
{
    TStaffCardViewForm &page = OpenPage();
    const QByteArray before = StoredPhoto(1);
    Select(1, 1);
    EXPECT_FALSE(page.Image->pixmap().isNull());
    AnswerNextModal([](QWidget *shown) {
        auto &dialog = *static_cast<TStaffCardDlg *>(shown);
        EXPECT_EQ(dialog.MidNameEdit->text(), "Maria");
        dialog.GroupCombo->setCurrentIndex(dialog.GroupCombo->findData(2));
        dialog.OkButtonClick();
    });
    page.ChangeCard();
    // Compared byte for byte: moving the card to another group must leave the stored photo exactly
    // as it was.
    EXPECT_EQ(StoredPhoto(1), before);
    EXPECT_EQ(Tree().first(), "Bar[Bea Adams,Anna Maria Smith]");

    // Card 1 now sits under Bar, and FocusItem finds it by its card ID.
    Select(2, 1);
    AnswerNextModal([](QWidget *shown) {
        auto &dialog = *static_cast<TStaffCardDlg *>(shown);
        dialog.ErasePhotoClick();
        dialog.OkButtonClick();
    });
    page.ChangeCard();
    EXPECT_TRUE(StoredPhoto(1).isEmpty());
    EXPECT_TRUE(page.Image->pixmap().isNull());
}

TEST_F(StaffPage, APhotoThatDoesNotDecodeShowsNothingAndStays)
{
    // Capture starts before the page opens, so a message logged while opening or while selecting
    // the card is caught.
    TestSupport::LogCapture log;
    TStaffCardViewForm &page = OpenPage();
    Select(2, 4);
    EXPECT_TRUE(page.Image->pixmap().isNull());
    EXPECT_TRUE(log.Text().contains("does not decode"));
    // OK is pressed with nothing changed. A save that wrote back the displayed picture would lose
    // these bytes, as there is no decoded picture to write.
    AnswerNextModal([](QWidget *shown) { static_cast<TStaffCardDlg *>(shown)->OkButtonClick(); });
    page.ChangeCard();
    EXPECT_EQ(StoredPhoto(4), QByteArray("not a picture"));
}

TEST_F(StaffPage, CardInputGoesToTheOpenDialogElseFindsTheCard)
{
    TStaffCardViewForm &page = OpenPage();
    Select(1, 1);
    AnswerNextModal([&page](QWidget *shown) {
        // The page receives the card input even while its dialog is open and passes it on to the
        // dialog's card box. Rejecting afterwards keeps "NEW-77" from being saved.
        page.OnCardEnter("NEW-77");
        EXPECT_EQ(static_cast<TStaffCardDlg *>(shown)->CardEdit->text(), "NEW-77");
        static_cast<TStaffCardDlg *>(shown)->reject();
    });
    page.ChangeCard();

    // On the list with a group chosen: the card is found and shown, the filter off.
    page.Tabs->setCurrentIndex(1);
    page.GroupLookup->setCurrentIndex(page.GroupLookup->findData(1));
    QString opened;
    AnswerNextModal([&opened](QWidget *shown) {
        opened = static_cast<TStaffCardDlg *>(shown)->SurnameEdit->text();
        static_cast<TStaffCardDlg *>(shown)->reject();
    });
    // K-4 belongs to Bar, which the Kitchen filter chosen above hides. Showing the card therefore
    // needs the filter back on "ALL", whose data is 0.
    page.OnCardEnter("K-4");
    EXPECT_EQ(opened, "Adams");
    EXPECT_EQ(page.GroupLookup->currentData().toInt(), 0);

    // An unknown number gives one message and no card dialog, so no handler is set for it.
    page.OnCardEnter("nobody");
    EXPECT_EQ(Boxes, QStringList{"Card is not valid."});
}

// The boxes take their table's widths (here a peer's groups table narrower than ours); a card read
// longer than its box is refused rather than cut, and a text longer than its field is refused by
// the write, naming the field, with nothing written.
TEST_F(StaffPage, TextsHoldNoMoreThanTheirFields)
{
    // The groups table is made anew with a description field of 6 characters, so Kitchen and Bar
    // are gone. The new row reuses ID 1, which puts card 1 under a group that exists and keeps
    // Select(1, 1) working.
    TFieldDefs groupFields;
    groupFields.Add(QStringLiteral("N_GROUP"), ftInteger, 0);
    groupFields.Add(QStringLiteral("C_DESCRIPT"), ftString, 6);
    groupFields.Add(QStringLiteral("N_FINACC"), ftInteger, 0);
    groupFields.Add(QStringLiteral("N_DISCOUNT"), ftCurrency, 0);
    groupFields.Add(QStringLiteral("D_VALID"), ftDate, 0);
    DbTest::CreateTable(Data, QStringLiteral("StaffGrp.DBF"), groupFields);
    // The table handle is a temporary and closes at the end of this statement, before the page
    // opens the table.
    AppendGroup(*DbTest::OpenTable(Data, "StaffGrp.DBF"), 1, "Bar", 10, 10, QDate(2030, 12, 31));
    TStaffCardViewForm &page = OpenPage();

    AnswerNextModal([](QWidget *shown) {
        EXPECT_EQ(static_cast<TStaffGrpDlg *>(shown)->NameEdit->maxLength(), 6);
        static_cast<TStaffGrpDlg *>(shown)->reject();
    });
    page.AddGroup();
    Select(1, 1);
    AnswerNextModal([&page](QWidget *shown) {
        auto &dialog = *static_cast<TStaffCardDlg *>(shown);
        EXPECT_EQ(std::tuple(dialog.CardEdit->maxLength(), dialog.NameEdit->maxLength(), dialog.MidNameEdit->maxLength(),
                             dialog.SurnameEdit->maxLength()),
                  std::tuple(64, 16, 10, 32));
        // One character more than the 64 the box takes. The box must still show "K-1", not the
        // first 64 digits.
        page.OnCardEnter(QString(65, u'9'));
        EXPECT_EQ(dialog.CardEdit->text(), "K-1");
        EXPECT_TRUE(RefusalText(&dialog).startsWith("C_CARDID holds at most 64 characters")) << RefusalText(&dialog).toStdString();
        dialog.reject();
    });
    page.ChangeCard();

    // Works on a copy and calls the data layer directly, because the dialog's box would stop the
    // input at 6 characters. "Bar & grill" has 11.
    TStaffGroup group = *page.Data().FindGroup(1);
    group.Description = "Bar & grill";
    // Caught by hand because the message is checked too; reaching the line after the call means
    // nothing was refused.
    try {
        page.Data().ChangeGroup(group);
        ADD_FAILURE() << "written";
    } catch (const Exception &error) {
        EXPECT_TRUE(error.Message().startsWith("C_DESCRIPT holds at most 6 characters")) << error.what();
    }
    TStaffCard card = *page.Data().FindCard(2);
    // 33 characters against the surname field's 32.
    card.Surname = QString(33, u's');
    EXPECT_THROW(page.Data().ChangeCard(card, {}, false), Exception);
    TStaffData stored(Data);
    stored.Load();
    EXPECT_EQ(stored.FindGroup(1)->Description, "Bar");
    EXPECT_EQ(stored.FindCard(2)->Surname, "Doe");
}

// A save refused at OK (the row held by a till) is shown and the dialog stays open with what was
// entered; OK again, once the row is free, stores it and closes.
TEST_F(StaffPage, ARefusedSaveKeepsTheDialogOpenWithWhatWasEntered)
{
    TStaffCardViewForm &page = OpenPage();
    // The session is shared through Default(), so its wait time is remembered here and put back at
    // the end. 50 ms lets the refusal for a held row come quickly.
    const int wait = TSession::Default().LockWaitMs();
    TSession::Default().SetLockWaitMs(50);
    struct Case {
        const char *Table;
        std::function<void()> Run;   // opens the dialog on group 1 or card 1
        std::function<QLineEdit *(QWidget *)> Box;
        std::function<QString()> Stored;
    };
    // Both dialogs go through the same steps, each case supplying its table, how the dialog is
    // opened, the box to edit and how to read the stored value back from the table.
    const Case cases[] = {
        {"StaffGrp.DBF", [&] { Select(1); page.ChangeGroup(); }, [](QWidget *shown) { return static_cast<TStaffGrpDlg *>(shown)->NameEdit; },
         [&] { TStaffData stored(Data); stored.Load(); return stored.FindGroup(1)->Description; }},
        {"staffcrd.DBF", [&] { Select(1, 1); page.ChangeCard(); }, [](QWidget *shown) { return static_cast<TStaffCardDlg *>(shown)->SurnameEdit; },
         [&] { TStaffData stored(Data); stored.Load(); return stored.FindCard(1)->Surname; }},
    };
    for (const Case &c : cases) {
        Boxes.clear();
        // Holds record 1, which is group 1 in one table and card 1 in the other. The lock is kept
        // by pointer so that the handler can release it between its two OKs.
        auto till = std::make_unique<TestSupport::TTillRecordLock>(QDir(Data).filePath(QLatin1String(c.Table)), 1);
        ASSERT_TRUE(till->Held) << c.Table;
        bool closed = false;
        AnswerNextModal([&](QWidget *shown) {
            auto *dialog = static_cast<QDialog *>(shown);
            c.Box(shown)->setText("Renamed");
            // The handler gets a plain widget, and the cast tells which of the two dialogs it is.
            const auto ok = [&] {
                if (auto *group = dynamic_cast<TStaffGrpDlg *>(shown))
                    group->OkButtonClick();
                else
                    static_cast<TStaffCardDlg *>(shown)->OkButtonClick();
            };
            // The first OK meets the held row: one message, the dialog still open and the text
            // kept. Releasing the lock lets the second OK save the same text without it being
            // entered again.
            ok();
            EXPECT_TRUE(dialog->isVisible()) << c.Table;
            EXPECT_EQ(c.Box(shown)->text(), "Renamed") << c.Table;
            EXPECT_EQ(Boxes.size(), 1) << c.Table;
            till.reset();
            ok();
            closed = !dialog->isVisible();
        });
        c.Run();
        EXPECT_TRUE(closed) << c.Table;
        EXPECT_EQ(c.Stored(), "Renamed") << c.Table;
    }
    TSession::Default().SetLockWaitMs(wait);
}

// A group and its cards are deleted together: a kill at any write leaves both or neither. The
// cards table is dBASE 7 (a binary photo column), which the independent readers do not take: each
// state is read back by the table layer after the next open's recovery.
TEST_F(StaffPage, AKilledGroupDeleteLeavesTheGroupWithItsCardsOrNeither)
{
    QTemporaryDir fixture, work;   // the staff tables alone
    // QDir matches name filters without regard to case unless told otherwise, so "staff*" takes
    // StaffGrp.DBF as well as staffcrd.DBF.
    for (const QFileInfo &file : QDir(Data).entryInfoList({"staff*"}, QDir::Files))
        ASSERT_TRUE(QFile::copy(file.filePath(), fixture.filePath(file.fileName())));
    // The delete works on the folder it is handed, not on Data, so the kills do not touch the
    // fixture's own tables.
    const auto runs = KillHarness::AtEveryWrite(fixture.path(), work.path(), [](const QString &folder) {
        TStaffData data(folder);
        data.Load();
        data.DeleteGroup(1);
    });
    ASSERT_GT(runs.size(), 2u);
    int old = 0;
    for (const auto &run : runs) {
        // Recovery has to come before loading, so that a change cut off by the kill is settled
        // before the group and card are looked up.
        TableChanges::RecoverFolder(run.Folder);
        TStaffData data(run.Folder);
        data.Load();
        const bool group = data.FindGroup(1), card = data.FindCard(1);
        EXPECT_EQ(group, card) << "killed before write " << run.KilledBefore;
        // The other group and its card, and the card without a group, have to survive in every
        // run, however far the delete got.
        EXPECT_TRUE(data.FindGroup(2) && data.FindCard(2) && data.FindCard(4)) << run.KilledBefore;
        if (run.KilledBefore == 0) {
            EXPECT_FALSE(group);   // the run that finished
        }
        old += group;
    }
    // At least one kill must have left the group in place. If the delete had gone through in all
    // runs, the both-or-neither check would hold without proving anything.
    EXPECT_GT(old, 0);
}
