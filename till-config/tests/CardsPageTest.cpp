/*
 * Runs the card page, its modal editor and the card list against tables written for each test,
 * then checks both what the grid shows and what CARDS.DBF holds. The fixture fills the tables
 * first and calls Start() afterwards; a test then opens the page, focuses a card and gives a
 * command. Commands that open the editor block until it closes, so the callback playing the
 * operator has to be armed with AnswerNextModal beforehand. Message boxes are answered from
 * BoxAnswer and their texts collect in Boxes. Results are read back through a freshly opened
 * table, so a change kept only in memory does not pass.
 */
#include "core/DravikData.h"
#include "core/tests/AccountsFixture.h"
#include "foundation/KeyGen.h"
#include "foundation/QBits.h"
#include "platform/os/Exception.h"
#include "platform/ui/Refusal.h"
#include "testing/LogCapture.h"
#include "testing/ModalAnswer.h"
#include "till-config/CardInfoEditor.h"
#include "till-config/CardViewForm.h"
#include "till-config/CardsInfo.h"
#include "till-config/CheckTreeList.h"
#include "till-config/UserInfo.h"
#include "till-config/tests/UserTablesWriter.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

using namespace AccountsTesting;
using TestSupport::AnswerNextModal;

namespace CardsPageTests {

// Builds a lock blob in the form TQBits itself writes, one bit per character: "101" gives three
// bits with the first and third set. The size comes from the text's length, so trailing zeros
// count too.
QByteArray LocksStream(const char *bits)
{
    TQBits set(int(strlen(bits)));
    set.Reset(0);
    set.SetAsString(QString::fromLatin1(bits));
    QByteArray stream;
    QBuffer buffer(&stream);
    buffer.open(QIODevice::WriteOnly);
    set.SaveToStream(buffer);
    return stream;
}

// Users 1 Anna and 2 Bob (group 1 "Boss"), 3 Carl (group 9, which has no record), 4 Old (deleted);
// kinds 1 Badge, 2 Key, 3 Tag; cards 5 "A100" of Anna (Badge and Tag, locks 1 and 3), 6 "B200" of
// Bob, 7 "C300" of Anna (erased), 8 "D400" of Carl.
class CardsPage : public AccountsInstallation {
protected:
    // The base class comes first because it prepares the folder that Data names; the tables are
    // filled before Start(), and the key generator is moved on only after it.
    void SetUp() override
    {
        AccountsInstallation::SetUp();
        CreateValidityTable("CARDVALID.DBF");
        CreateValidityTable("USERVALID.DBF");
        CreateUserTables(Data);
        TPersonnelGroupList::Save(Data, {1, "Boss", {}, {}, false, false});
        TUserInfoList::Save(Data, {1, "Anna", "pw", "", 1, false});
        TUserInfoList::Save(Data, {2, "Bob", "pw", "", 1, false});
        TUserInfoList::Save(Data, {3, "Carl", "pw", "", 9, false});
        TUserInfoList::Save(Data, {4, "Old", "pw", "", 1, true});
        CreateCardTables(Data);
        auto types = DbTest::OpenTable(Data, "CARDTYPE.DBF");
        // A card stores its kinds as a mask in which kind n is bit n-1. Badge is therefore 1, Key
        // 2 and Tag 4, and the 5 given to card 5 below means Badge and Tag.
        for (const auto &[id, name] : {std::pair{1, "Badge"}, std::pair{2, "Key"}, std::pair{3, "Tag"}}) {
            types->Append();
            types->FieldByName("N_ID").SetAsInteger(id);
            types->FieldByName("C_DESCRIPT").SetAsString(name);
            types->Post();
        }
        // Lets go of CARDTYPE.DBF before the program under test is started on the same folder.
        types.reset();
        AppendCard(5, "A100", 1, 5, false, LocksStream("101"));
        AppendCard(6, "B200", 2, 1, false);
        AppendCard(7, "C300", 1, 1, true);
        AppendCard(8, "D400", 3, 2, false);
        Start();
        KeyGenerator()->GenerateKey(KG_USER_CARD_ID);   // new cards follow the fixture's
        // With 8 accepted as used, the next card added gets ID 9, which the test of Add looks up
        // by number.
        KeyGenerator()->AcceptKey(8);
    }
    void TearDown() override
    {
        // The page was built on the running installation, so it goes before the base class takes
        // that down.
        Page.reset();
        AccountsInstallation::TearDown();
    }
    // Writes straight to the table, past any list already in memory: call it before OpenPage(), or
    // call Load() on the list afterwards. The level is 2 for each card made here.
    void AppendCard(int id, const char *code, int user, int kinds, bool deleted, const QByteArray &locks = {})
    {
        AppendCards(Data, {{.ID = id, .Code = QString::fromLatin1(code), .User = user, .Level = 2, .Deleted = deleted,
                            .Kinds = kinds, .AutoVal = QStringLiteral("$0000000000000003"), .Access = locks}});
    }
    // The reference stays good until TearDown() or another OpenPage(), since both drop the page it
    // refers to.
    TcxCardViewForm &OpenPage()
    {
        Page = std::make_unique<TcxCardViewForm>();
        Page->AfterConstruction();
        Page->OpenView();
        return *Page;
    }
    // Collects the IDs of the rows that pass the page's filter. They are sorted, so a test does
    // not depend on the grid's own order.
    QList<int> Shown() const
    {
        QList<int> ids;
        TCardsSource &grid = Page->DataSource();
        for (int r = 0; r < grid.rowCount(); ++r)
            ids << grid.GetObject(grid.RecordOfRow(r))->ID();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Goes from card to record to visible row, the reverse of Shown(), so the card has to be in
    // the list and pass the filter. The tests read column 2 as holder, 3 as code, 5 as kinds and 6
    // as group.
    QString Cell(int id, int column) const
    {
        TCardsSource &grid = Page->DataSource();
        const int row = grid.RowOfRecord(grid.GetRecordIndex(Page->CardsList()->FindID(id)));
        return grid.data(grid.index(row, column)).toString();
    }
    // The row of CARDS.DBF as it is stored now: code, user, level, kinds, deleted, access blob.
    struct TRow {
        QString Code;
        int User = 0, Level = 0, Kinds = 0;
        bool Deleted = false;
        QByteArray Access;
    };
    // Opens the table anew on each call to see what is stored now. An ID that is not found gives
    // the default row, with an empty code, zeros and Deleted false, so a test should also check a
    // field that can not be a default.
    TRow Row(int id)
    {
        auto table = DbTest::OpenTable(Data, "CARDS.DBF");
        TRow row;
        if (table->Locate("N_NR", {id}))
            row = {table->FieldByName("C_CARD_NR").AsString().trimmed(), table->FieldByName("N_USER_NR").AsInteger(),
                   table->FieldByName("N_TYPE").AsInteger(), table->FieldByName("N_CARD_TYP").AsInteger(),
                   table->FieldByName("L_DELETED").AsBoolean(), table->FieldByName("B_ACCESS").AsBytes()};
        return row;
    }
    // The cast is unchecked: use it only where the next modal window is known to be the card
    // editor.
    static TCardInfoEditor &Editor(QWidget *shown) { return *static_cast<TCardInfoEditor *>(shown); }

    // Null until OpenPage(), which Shown() and Cell() therefore need first.
    std::unique_ptr<TcxCardViewForm> Page;
};

} // namespace CardsPageTests

using namespace CardsPageTests;

// Covers the texts the grid derives from other tables, and the filter that leaves out erased cards
// until the box is checked.
TEST_F(CardsPage, ListsCardsWithHoldersKindsAndGroups)
{
    TcxCardViewForm &page = OpenPage();
    // Stays attached to the end of the test, so it also watches the model while the filter changes
    // below; an inconsistency aborts the run.
    QAbstractItemModelTester tester(&page.DataSource(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(Shown(), (QList<int>{5, 6, 8}));
    EXPECT_EQ(Cell(5, 2), "Anna");
    EXPECT_EQ(Cell(5, 3), "A100");
    EXPECT_EQ(Cell(5, 5), "Badge; Tag");
    EXPECT_EQ(Cell(5, 6), "Boss");
    EXPECT_EQ(Cell(8, 6), "COMMON");   // Carl's group has no record
    EXPECT_EQ(page.CardsList()->GetCardType(0), "");
    // The mask 2 | 8 names kinds 2 and 4; a bit without a record adds no text and no separator.
    EXPECT_EQ(page.CardsList()->GetCardType(2 | 8), "Key");   // kind 4 is not in the table

    // Checking the box is enough to refilter: no RefreshFilter() call follows, yet card 7 has to
    // appear.
    page.ShowDeletedBox()->setChecked(true);
    EXPECT_EQ(Shown(), (QList<int>{5, 6, 7, 8}));
    EXPECT_EQ(page.PosPanel()->property("BarImageIndex").toInt(), 0);
}

// The codes here have four characters and the mask eight, so the mask does not give away a code's
// length. Other columns stay readable.
TEST_F(CardsPage, CodesAreMaskedWithoutTheChangeRight)
{
    TcxCardViewForm &page = OpenPage();
    page.DisableCommands(CommandBit(CMD_CHANGE));
    page.RefreshFilter();
    EXPECT_EQ(Cell(5, 3), "********");
    EXPECT_EQ(Cell(6, 3), "********");
    EXPECT_EQ(Cell(5, 2), "Anna");
}

TEST_F(CardsPage, FindCardPrefersALiveCardAndKeepsLetterCase)
{
    // Works on the list alone, without a page, so the test creates the list and has to destroy it
    // at the end.
    TCardsInfoList *cards = CreateCardsList(Data);
    EXPECT_EQ(cards->FindCard("C300")->ID(), 7);   // only the erased card has it
    EXPECT_EQ(cards->FindCard("c300"), nullptr);
    AppendCard(9, "C300", 2, 1, false);
    // The new row went only to the table; the list does not know card 9 until it loads again.
    cards->Load();
    EXPECT_EQ(cards->FindCard("C300")->ID(), 9);
    // The second argument is the ID to leave out, so that a card does not clash with itself.
    // Without card 9 only the erased card 7 has the code, and that does not count as in use; 0
    // leaves out no card.
    EXPECT_EQ(cards->FindCodeInUse("C300", 9), nullptr);
    EXPECT_EQ(cards->FindCodeInUse("C300", 0)->ID(), 9);
    DestroyCardsList();
}

TEST_F(CardsPage, AddStartsFromTheFocusedCardsHolder)
{
    TcxCardViewForm &page = OpenPage();
    // The focus matters: the editor takes Anna as holder from card 5, while code, level and kinds
    // start empty.
    page.FocusCard(page.CardsList()->FindID(5));
    // Shows that the callback ran; if no editor opened, the expectations inside it would be
    // skipped unnoticed.
    bool checked = false;
    AnswerNextModal([&checked](QWidget *shown) {
        TCardInfoEditor &editor = Editor(shown);
        EXPECT_EQ(editor.HolderCombo->currentText(), "Anna");
        EXPECT_EQ(editor.HolderCombo->count(), 3);   // the deleted user is not offered
        EXPECT_EQ(editor.CodeEdit->text(), "");
        EXPECT_EQ(editor.LevelCombo->currentIndex(), 0);
        EXPECT_EQ(editor.CardTypeList->GetBinValidity(), 0);
        EXPECT_EQ(editor.AccessTree->TreeList->topLevelItemCount(), 0);   // no lock tables here
        editor.CodeEdit->setText("E500");
        // The level is stored as the combo's index plus one, so index 2 is read back as level 3.
        editor.LevelCombo->setCurrentIndex(2);
        checked = true;
        editor.OkButtonClick();
    });
    page.Add();
    ASSERT_TRUE(checked);
    const TRow row = Row(9);
    EXPECT_EQ(row.Code, "E500");
    EXPECT_EQ(row.User, 1);
    EXPECT_EQ(row.Level, 3);
    EXPECT_EQ(row.Kinds, 0);
    ASSERT_TRUE(page.FocusedCard());
    EXPECT_EQ(page.FocusedCard()->ID(), 9);
}

TEST_F(CardsPage, ACodeInUseIsRefusedButAnErasedCardsCodeMayReturn)
{
    // Tries three codes in one editor session: a live card's, a blank one and an erased card's.
    // Only the last may close the editor.
    TcxCardViewForm &page = OpenPage();
    page.FocusCard(page.CardsList()->FindID(5));
    int tries = 0;
    AnswerNextModal([&](QWidget *shown) {
        TCardInfoEditor &editor = Editor(shown);
        editor.CodeEdit->setText("B200");
        editor.OkButtonClick();
        ++tries;
        EXPECT_TRUE(editor.isVisible());   // refused: Bob's card has it
        EXPECT_EQ(Boxes.value(0), "This code is used by identificator ID 6\nHolder : Bob\n");
        // Blanks alone are refused as well, but without a message box: Boxes still has one entry
        // at the end.
        editor.CodeEdit->setText("   ");
        editor.OkButtonClick();
        EXPECT_TRUE(editor.isVisible());
        editor.CodeEdit->setText("C300");
        editor.OkButtonClick();
        ++tries;
    });
    page.Change();
    // The second count comes after the last click, so 2 means the callback ran to its end.
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Row(5).Code, "C300");
}

TEST_F(CardsPage, CardInputGoesToTheOpenEditorElseToThePage)
{
    // While the editor is open it sets CardReceiver and takes the card read; once closed, the
    // receiver is empty again and the page handles cards itself.
    TcxCardViewForm &page = OpenPage();
    page.FocusCard(page.CardsList()->FindID(6));
    AnswerNextModal([&](QWidget *shown) {
        ASSERT_TRUE(DravikData()->CardReceiver);
        EXPECT_TRUE(DravikData()->CardReceiver("Z900"));
        EXPECT_EQ(Editor(shown).CodeEdit->text(), "Z900");
        // Leaves without saving, which is why card 6 still has "B200" in the table although the
        // box showed "Z900".
        Editor(shown).reject();
    });
    page.Change();
    EXPECT_FALSE(DravikData()->CardReceiver);
    EXPECT_EQ(Row(6).Code, "B200");

    // A known card on the page: focused and opened; an unknown one: a box, nothing changes.
    QString opened;
    AnswerNextModal([&](QWidget *shown) {
        opened = Editor(shown).CodeEdit->text();
        Editor(shown).reject();
    });
    // Opens the editor modally, hence the answer armed just before. No answer is armed for the
    // unknown code below, as that must end in a box only.
    page.OnCardEnter("D400");
    EXPECT_EQ(opened, "D400");
    EXPECT_EQ(page.FocusedCard()->ID(), 8);
    page.OnCardEnter("NOPE");
    EXPECT_EQ(Boxes, QStringList{"Identification is unknown"});
    EXPECT_EQ(page.FocusedCard()->ID(), 8);
}

TEST_F(CardsPage, EraseMarksTheCardAndHidesIt)
{
    TcxCardViewForm &page = OpenPage();
    page.FocusCard(page.CardsList()->FindID(6));
    EXPECT_TRUE(page.CommandEnable(CMD_ERASE));
    // Answering No must leave the record alone. The second Delete() works on the same card, so the
    // refusal must not have moved the focus.
    BoxAnswer = MessageBoxes::NoButton;
    page.Delete();
    EXPECT_FALSE(Row(6).Deleted);
    BoxAnswer = MessageBoxes::YesButton;
    page.Delete();
    // Erasing sets a flag and keeps the row, so the card can still be shown on request.
    EXPECT_TRUE(Row(6).Deleted);
    EXPECT_EQ(Shown(), (QList<int>{5, 8}));
    // An erased card has to be made visible before it can be focused; the command is then off
    // because it is erased already.
    page.ShowDeletedBox()->setChecked(true);
    page.FocusCard(page.CardsList()->FindID(6));
    EXPECT_FALSE(page.CommandEnable(CMD_ERASE));
}

TEST_F(CardsPage, LocksTheEditorCanNotListKeepTheirBits)
{
    TcxCardViewForm &page = OpenPage();
    page.FocusCard(page.CardsList()->FindID(5));
    // Saves without touching a field, the case in which a lock set rebuilt from the empty tree
    // would wipe the card's rights.
    AnswerNextModal([](QWidget *shown) { Editor(shown).OkButtonClick(); });
    page.Change();
    // The lock tables are missing here, so the editor lists no lock: the card's locks 1 and 3
    // stay as they were.
    TQBits bits;
    QBuffer buffer;
    buffer.setData(Row(5).Access);
    buffer.open(QIODevice::ReadOnly);
    // Reads the blob the way LocksStream() wrote it. The size is checked as well, since a set that
    // had shrunk would have lost locks.
    bits.LoadFromStream(buffer);
    ASSERT_EQ(bits.Size(), 3);
    EXPECT_EQ(bits.GetAsString(), "101");
}

TEST_F(CardsPage, ADeletedHolderIsShownButNotOffered)
{
    // Written before the page opens so that its list loads the card. User 4 is the deleted one.
    AppendCard(9, "F600", 4, 1, false);
    TcxCardViewForm &page = OpenPage();
    page.FocusCard(page.CardsList()->FindID(9));
    AnswerNextModal([](QWidget *shown) {
        TCardInfoEditor &editor = Editor(shown);
        // With the combo disabled, saving the card can not hand it to another user by accident:
        // the stored holder stays 4.
        EXPECT_FALSE(editor.HolderCombo->isEnabled());
        EXPECT_EQ(editor.HolderCombo->currentText(), "Old");
        editor.OkButtonClick();
    });
    page.Change();
    EXPECT_EQ(Row(9).User, 4);
}

TEST_F(CardsPage, CodesNeverReachTheLog)
{
    // Capturing starts before the page opens, so loading the list is covered along with saving a
    // card and reading an unknown one.
    TestSupport::LogCapture log;
    TcxCardViewForm &page = OpenPage();
    page.FocusCard(page.CardsList()->FindID(5));
    AnswerNextModal([](QWidget *shown) { Editor(shown).OkButtonClick(); });
    page.Change();
    page.OnCardEnter("SECRET-1");
    EXPECT_FALSE(log.Text().contains("A100"));
    EXPECT_FALSE(log.Text().contains("SECRET-1"));
}

// A code holds no more than CARDS.DBF's field: the box takes its width, a card read longer is
// refused rather than cut (a cut code is another card's), and a longer code reaching the save is
// refused with nothing written; neither refusal repeats the code.
TEST_F(CardsPage, CodesHoldNoMoreThanTheirField)
{
    TcxCardViewForm &page = OpenPage();
    page.FocusCard(page.CardsList()->FindID(6));
    // Seven characters and ten digits make 17, one more than the field takes.
    const QString longCode = "SECRET-" + QString(10, u'7');   // 17
    AnswerNextModal([&](QWidget *shown) {
        TCardInfoEditor &editor = Editor(shown);
        EXPECT_EQ(editor.CodeEdit->maxLength(), 16);
        // True means the editor took the reading, not that it accepted the code: the box keeps
        // "B200" and the refusal text explains why.
        EXPECT_TRUE(DravikData()->CardReceiver(longCode));
        EXPECT_EQ(editor.CodeEdit->text(), "B200");
        EXPECT_TRUE(RefusalText(&editor).startsWith("C_CARD_NR holds at most 16 characters")) << RefusalText(&editor).toStdString();
        EXPECT_FALSE(RefusalText(&editor).contains(longCode));
        editor.reject();
    });
    page.Change();

    // Goes past the editor to test the list's own check. The card is the list's object, so its old
    // name is put back below.
    TCardInfo &card = *page.CardsList()->FindID(6);
    const QString code = card.Name();
    card.SetName(longCode);
    try {
        page.CardsList()->Save(card);
        // ADD_FAILURE lets the test go on, so the name is restored even if the save went through.
        ADD_FAILURE() << "written";
    } catch (const Exception &error) {
        EXPECT_EQ(error.Message(), "C_CARD_NR holds at most 16 characters; the text given has 17.");
    }
    card.SetName(code);
    EXPECT_EQ(Row(6).Code, "B200");
}
