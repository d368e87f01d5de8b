/*
 * Drives the representation card page, its card and group editors and the printed list against
 * tables that the fixture writes afresh for each test. A dialog blocks its caller, so a test
 * registers its answer with AnswerNextModal before the call that opens the dialog, and the answer
 * works the controls and closes it. Stored results are read back by opening the table again, which
 * shows what reached the file and not only the objects in memory. Message boxes are collected in
 * Boxes, which tests clear before the step whose messages they compare. The page under test lives
 * in Page, and some tests close and reopen it to see what it keeps.
 */
#include "clients/RepCardEditors.h"
#include "clients/RepCardViewForm.h"
#include "clients/RepCards.h"
#include "clients/tests/RepCardTablesWriter.h"
#include "core/AccountLookup.h"
#include "core/DravikData.h"
#include "core/tests/AccountsFixture.h"
#include "foundation/DayNumber.h"
#include "platform/report/Report.h"
#include "platform/report/ReportData.h"
#include "platform/ui/GridView.h"
#include "testing/ModalAnswer.h"
#include "testing/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

using namespace AccountsTesting;
using TestSupport::AnswerNextModal;

namespace RepCardPageTests {

// Accounts 40 "600 Consumption" and 41 "601 Gifts" (deleted), 42 "602 Staff"; groups 1 "Sales
// reps" (account 42, valid until 2030-06-30) and 2 "Management"; cards 7 Anna (number 4000100000,
// group 1, budget 500 of which 120 left, photo "Anna.bmp"), 3 Old (deleted, number 55), 5 Bart
// (number 77, group 2, account 41 deleted), 6 Cas (number 88, group 9 which is gone, account 99
// which is gone).
class RepCardPage : public AccountsInstallation {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first: account rows are appended below without a create call,
        // unlike the two card tables, which are created here.
        AccountsInstallation::SetUp();
        AppendRows(Data, {Account(40, "600", "Consumption", 0), Account(41, "601", "Gifts", 0, true),
                          Account(42, "602", "Staff", 0)});
        CreateRepGroupTable(Data);
        CreateRepCardTable(Data);
        AppendRepGroups(Data, {{.ID = 1, .Name = "Sales reps", .FinAccount = 42, .Valid = QDate(2030, 6, 30)},
                               {.ID = 2, .Name = "Management", .FinAccount = 40}});
        // The rows are given out of key order, 7 first and 6 last, so a new key of 8 shows that it
        // follows the highest key and not the row written last. Anna's date of 2001 has passed,
        // yet the tests still find, change and print her card.
        AppendRepCards(Data, {{.ID = 7, .Name = "Anna", .CardNumber = "4000100000", .Group = 1, .Account = 40,
                               .Expires = QDate(2001, 1, 1), .FirstVisit = QDate(2024, 1, 2), .UseBudget = true,
                               .Budget = Money::FromInt(500), .State = Money::FromInt(120), .Ordered = 12,
                               .Used = Money::Parse(u"380.5")},
                              {.ID = 3, .Name = "Old", .CardNumber = "55", .Group = 2, .Account = 40, .Deleted = true},
                              {.ID = 5, .Name = "Bart", .CardNumber = "77", .Group = 2, .Account = 41},
                              {.ID = 6, .Name = "Cas", .CardNumber = "88", .Group = 9, .Account = 99}});
        // Needs the row of card 7, so it comes after the cards are appended.
        SetPhoto(7, "Anna.bmp");
        // The size of 20 x 30 differs from the 40 x 60 picture that the photo test later puts in
        // its place, so a size check tells which of the two was read.
        QImage photo(20, 30, QImage::Format_RGB32);
        photo.fill(Qt::red);
        ASSERT_TRUE(QDir().mkpath(Data + "/Images"));
        ASSERT_TRUE(photo.save(Data + "/Images/Anna.bmp", "BMP"));
        Start();
    }
    void TearDown() override
    {
        // The page is destroyed while the base fixture is still up. Left to the member's own
        // destructor, it would go only after the base TearDown had run.
        Page.reset();
        // A test may leave a receiver that captures its local variables by reference. Clearing it
        // here keeps it from being called once those variables are gone.
        if (TDravikData *data = DravikData())
            data->CardReceiver = nullptr;
        AccountsInstallation::TearDown();
    }
    // Writes the name straight into the table, past the editor, so tests can store names such as
    // "../../escape.bmp". An ASSERT that fails in here leaves only this helper; the calling test
    // goes on.
    void SetPhoto(int id, const QString &name)
    {
        auto table = DbTest::OpenTable(Data, "Rep_card.DBF");
        ASSERT_TRUE(table->Locate("N_CL_NR", {id}));
        table->Edit();
        table->FieldByName("C_PHOTO").SetAsString(name);
        table->Post();
    }
    // A field of a card's row as stored now.
    QVariant Stored(int id, const char *field)
    {
        auto table = DbTest::OpenTable(Data, "Rep_card.DBF");
        // A missing row gives an invalid QVariant, which converts to 0, false or an empty string
        // just as an empty field would.
        return table->Locate("N_CL_NR", {id}) ? table->FieldByName(field).AsVariant() : QVariant();
    }
    Money StoredMoney(int id, const char *field)
    {
        auto table = DbTest::OpenTable(Data, "Rep_card.DBF");
        // Reads the raw currency value, so amounts are compared exactly and without a floating
        // point step. A missing row gives Money(), the value the tests also use for a state of
        // zero.
        return table->Locate("N_CL_NR", {id}) ? Money::FromRaw(table->FieldByName(field).AsCurrencyRaw()) : Money();
    }
    TcxRepCardViewForm &OpenPage()
    {
        // The new page is constructed before the assignment destroys the one held so far. A test
        // that needs the old page closed first, as the grouping test does, has to reset Page
        // itself.
        Page = std::make_unique<TcxRepCardViewForm>();
        // The name is set before the page is opened; the layout file that the grouping test
        // deletes begins with this same name.
        Page->SetFormName("TcxRepCardViewForm");
        Page->AfterConstruction();
        Page->OpenView();
        return *Page;
    }
    // Goes through the data source and not the grid, so group rows do not appear among the ids.
    // The ids are sorted, so expectations hold whatever order the source gives its rows.
    QList<int> Shown() const
    {
        QList<int> ids;
        TRepCardSource &source = Page->DataSource();
        for (int row = 0; row < source.rowCount(); ++row)
            ids << source.GetObject(source.RecordOfRow(row))->ID();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The id has to be in the list, because most callers dereference the result at once. The card
    // belongs to the list that was passed in, so that list must stay alive while the card is
    // edited.
    static TRepCard *Card(TRepCardList &cards, int id) { return static_cast<TRepCard *>(cards.FindKey(id)); }
    // Prints the rows through the real report form and reads the text back from the PDF, so the
    // checks see what ends up on paper. The title and the data set must be in place before Prepare
    // builds the pages.
    QString PdfText(const std::shared_ptr<TReportMemTable> &rows)
    {
        TReport report;
        report.LoadFromFile(TestSupport::SourceDir() + "/forms/RepCards.fr3");
        report.SetVariable("ReportTitle", "Representation Cards");
        report.SetDataSet("frxDBDataset1", rows);
        report.Prepare();
        const QString pdf = Dir.filePath("cards.pdf");
        report.ExportPdf(pdf);
        QProcess pdftotext;
        // "-layout" keeps the words of a printed line together, so a label and its amount can be
        // matched as one text, and "-" sends the result to standard output. The pdftotext program
        // has to be installed.
        pdftotext.start("pdftotext", {"-layout", pdf, "-"});
        // EXPECT and not ASSERT, since ASSERT returns without a value and does not compile in a
        // function that returns one. If the program fails, the text is empty and the caller's
        // checks run on that.
        EXPECT_TRUE(pdftotext.waitForFinished(60000));
        return QString::fromUtf8(pdftotext.readAllStandardOutput());
    }

    std::unique_ptr<TcxRepCardViewForm> Page;
};

// ---- the editors ----

TEST_F(RepCardPage, BudgetIsTakenOnlyAsTheEditorSays)
{
    struct TCase {
        const char *Name;
        bool UseBudget;
        double Budget;
        bool PressEquals;
        int State;   // the budget state stored afterwards
        int StoredBudget;
    };
    // In the first case 700 is typed without "=", so the budget becomes 700 while the state stays
    // 120. In the last one "=" sets the state to 700 first, and clearing the box afterwards brings
    // both amounts to 0.
    const TCase cases[] = {
        {"budget entered without '='", true, 700, false, 120, 700},
        {"'=' takes the budget", true, 700, true, 700, 700},
        {"'=' with a budget of 0 leaves the state", true, 0, true, 120, 0},
        {"'Use budget' off", false, 700, true, 0, 0},
    };
    for (const TCase &c : cases) {
        // The list is loaded anew for each case, because the end of the loop restores the row
        // directly in the table and not through a list.
        TRepCardList cards(Data);
        TRepCardEditor editor;
        AnswerNextModal([&c](QWidget *dialog) {
            auto *e = static_cast<TRepCardEditor *>(dialog);
            // Also proves that the previous case was undone: its state may have been 700 or 0.
            EXPECT_EQ(e->StateEdit->text(), "120.00");
            e->BudgetEdit->setValue(c.Budget);
            if (c.PressEquals)
                e->StateButton->trigger();
            // A click toggles the box. Anna's card is stored with the budget in use, so one click
            // turns it off; the new card further down starts without it, so there one click turns
            // it on.
            if (!c.UseBudget)
                e->UseBgtCheckBox->click();
            EXPECT_EQ(e->BudgetEdit->isEnabled(), c.UseBudget);
            e->OkButton->click();
        });
        ASSERT_TRUE(editor.Change(*Card(cards, 7))) << c.Name;
        EXPECT_EQ(StoredMoney(7, "N_BGTSTATE"), Money::FromInt(c.State)) << c.Name;
        EXPECT_EQ(StoredMoney(7, "N_BUDGET"), Money::FromInt(c.StoredBudget)) << c.Name;
        EXPECT_EQ(Stored(7, "L_USEBGT").toBool(), c.UseBudget) << c.Name;
        // Back to the fixture's budget for the next case.
        auto table = DbTest::OpenTable(Data, "Rep_card.DBF");
        ASSERT_TRUE(table->Locate("N_CL_NR", {7}));
        table->Edit();
        table->FieldByName("L_USEBGT").SetAsBoolean(true);
        table->FieldByName("N_BUDGET").SetAsCurrencyRaw(Money::FromInt(500).Raw());
        table->FieldByName("N_BGTSTATE").SetAsCurrencyRaw(Money::FromInt(120).Raw());
        table->Post();
    }

    // A new card whose budget is typed in without "=" starts with a state of 0.
    TRepCardList cards(Data);
    auto item = cards.CreateItem();
    TRepCardEditor editor;
    AnswerNextModal([](QWidget *dialog) {
        auto *e = static_cast<TRepCardEditor *>(dialog);
        // Choosing the group is what fills in the account: the answer sets none itself, yet
        // account 40 of "Management" is stored at the end.
        e->GroupCombo->setCurrentIndex(e->GroupCombo->findText("Management"));
        e->ClientEdit->setText("Dana");
        e->CardEdit->setText("123");
        e->UseBgtCheckBox->click();
        e->BudgetEdit->setValue(250);
        e->OkButton->click();
    });
    ASSERT_TRUE(editor.Change(static_cast<TRepCard &>(*item)));
    EXPECT_EQ(item->ID(), 8) << "the key of the last record plus 1";
    EXPECT_EQ(StoredMoney(8, "N_BUDGET"), Money::FromInt(250));
    // The 250 went into the budget only; the state is filled by "=", which was not pressed.
    EXPECT_EQ(StoredMoney(8, "N_BGTSTATE"), Money());
    EXPECT_EQ(Stored(8, "N_VALUES").toInt(), 40) << "the group's account";
}

TEST_F(RepCardPage, PhotosAreStoredAsBitmapsUnderTheCardsName)
{
    // A JPEG chosen for a card without photo is stored as a bitmap named after the card.
    QImage picture(40, 60, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString jpeg = Dir.filePath("holder.jpg");
    ASSERT_TRUE(picture.save(jpeg, "JPEG"));
    {
        TRepCardList cards(Data);
        TRepCardEditor editor;
        // Takes the place of the file dialog, so the "add" button gets this path without a user.
        editor.OnChoosePicture = [&jpeg] { return jpeg; };
        AnswerNextModal([](QWidget *dialog) {
            auto *e = static_cast<TRepCardEditor *>(dialog);
            e->AccountLookup->SetAccountID(40);   // Bart's account is deleted: none shown
            e->AddButton->click();
            e->OkButton->click();
        });
        ASSERT_TRUE(editor.Change(*Card(cards, 5)));
        EXPECT_EQ(Stored(5, "C_PHOTO").toString(), "Rep5.BMP");
        QFile stored(Data + "/Images/Rep5.BMP");
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        // "BM" opens a bitmap file, while a JPEG starts with the bytes FF D8. This shows that the
        // picture was converted and not just copied under a new name.
        EXPECT_EQ(stored.read(2), "BM");
        EXPECT_EQ(QImage(stored.fileName()).size(), QSize(40, 60));
    }
    // "Erase photo" then "Change photo" in one opening keeps the card's photo name, as a bitmap.
    {
        TRepCardList cards(Data);
        TRepCardEditor editor;
        editor.OnChoosePicture = [&jpeg] { return jpeg; };
        AnswerNextModal([](QWidget *dialog) {
            auto *e = static_cast<TRepCardEditor *>(dialog);
            EXPECT_FALSE(e->Picture().isNull()) << "the stored photo is shown";
            e->DelButton->click();
            EXPECT_TRUE(e->Picture().isNull());
            e->AddButton->click();
            // The stored name is "Anna.bmp": its base name is kept and the ending becomes "BMP",
            // even though the photo was erased a moment before. Without a stored name the card's
            // key is used, as in "Rep5.BMP" above.
            EXPECT_EQ(e->PendingPhotoName(), "Anna.BMP");
            e->OkButton->click();
        });
        ASSERT_TRUE(editor.Change(*Card(cards, 7)));
        EXPECT_EQ(Stored(7, "C_PHOTO").toString(), "Anna.BMP");
        // Where file names are case sensitive, this is another file than the fixture's "Anna.bmp",
        // so the path has to be spelled exactly as stored.
        EXPECT_EQ(QImage(Data + "/Images/Anna.BMP").size(), QSize(40, 60));
    }
    // A picture that does not read, or a stored name outside the folder, changes nothing.
    QFile cut(Dir.filePath("cut.jpg"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Only the opening bytes of a JPEG: the file looks like a picture by its start, but there is
    // no image to decode.
    cut.write(QByteArray("\xFF\xD8\xFF\xE0", 4));
    cut.close();
    SetPhoto(5, "../../escape.bmp");
    {
        TRepCardList cards(Data);
        TRepCardEditor editor;
        editor.OnChoosePicture = [&cut] { return cut.fileName(); };
        AnswerNextModal([](QWidget *dialog) {
            auto *e = static_cast<TRepCardEditor *>(dialog);
            e->AddButton->click();
            // A failed choice leaves no pending name behind, so the OK below has no new photo to
            // store.
            EXPECT_TRUE(e->PendingPhotoName().isEmpty());
            e->AccountLookup->SetAccountID(40);
            e->DelButton->click();
            e->OkButton->click();
        });
        Boxes.clear();
        ASSERT_TRUE(editor.Change(*Card(cards, 5)));
        ASSERT_EQ(Boxes.size(), 2);
        EXPECT_TRUE(Boxes[0].startsWith("Can not open picture")) << Boxes[0].toStdString();
        EXPECT_EQ(Stored(5, "C_PHOTO").toString(), "") << "the name is dropped, no file outside the folder touched";
    }
    EXPECT_TRUE(RepCardPhotoPath(Data + "/Images", "Rep5.BMP").endsWith("/Images/Rep5.BMP"));
    // Separators of both kinds, a drive prefix, the two dot names and an empty name all give an
    // empty path. The backslash is refused too on systems where it is an ordinary character in
    // file names.
    for (const char *name : {"../x.bmp", "sub/x.bmp", "sub\\x.bmp", "C:x.bmp", "..", ".", ""})
        EXPECT_TRUE(RepCardPhotoPath(Data + "/Images", name).isEmpty()) << name;
}

TEST_F(RepCardPage, GroupsGiveTheirDefaultsAndRefusalsKeepTheDialogOpen)
{
    TRepCardList cards(Data);
    TRepCardEditor editor;
    // The answer notes what it sees in order, and one comparison after the dialog has closed
    // checks the whole sequence.
    QStringList steps;
    AnswerNextModal([&](QWidget *dialog) {
        auto *e = static_cast<TRepCardEditor *>(dialog);
        e->AccountLookup->SetAccountID(40);
        // The account was set to 40 just before, so reading 42 afterwards shows that a group's
        // default replaces an account already chosen. The date comes from the same group.
        e->GroupCombo->setCurrentIndex(e->GroupCombo->findText("Sales reps"));
        steps << QString::number(e->AccountLookup->GetAccountID()) << e->ValidDateEdit->date().toString(Qt::ISODate);
        // A number of a deleted card is refused with its holder's name.
        e->CardEdit->setText("55");
        e->OkButton->click();
        // value(0) gives an empty string when no box appeared, so a missing refusal shows up as a
        // failed comparison and not as a crash.
        steps << (e->isVisible() ? "open" : "closed") << Boxes.value(0);
        // The card reader's text lands in "Card number:" while the dialog is open.
        DravikData()->CardReceiver("99123");
        steps << e->CardEdit->text();
        // With the number now free to use, the empty holder name is the one thing left to refuse.
        e->ClientEdit->clear();
        e->OkButton->click();
        steps << (e->isVisible() ? "open" : "closed");
        e->ClientEdit->setText("Bart B.");
        // A group made on the spot is saved and chosen, with its defaults.
        AnswerNextModal([](QWidget *groupDialog) {
            auto *g = static_cast<TRepGroupEditor *>(groupDialog);
            g->GroupNameEdit->setText("Guests");
            g->AccountLookup->SetAccountID(40);
            g->OkButton->click();
        });
        e->AddGroupButton->click();
        steps << e->GroupCombo->currentText();
        e->OkButton->click();
    });
    Boxes.clear();
    ASSERT_TRUE(editor.Change(*Card(cards, 5)));
    EXPECT_EQ(steps, (QStringList{"42", "2030-06-30", "open", "This card is used by Old", "99123", "open", "Guests"}));
    EXPECT_EQ(Stored(5, "N_CRD_NR").toString().trimmed(), "99123");
    // Groups 1 and 2 exist, so the new one gets key 3.
    EXPECT_EQ(Stored(5, "N_GROUP").toInt(), 3);
    EXPECT_EQ(Stored(5, "C_NAME1").toString(), "Bart B.");
    // The list in memory has taken in the new group as well, without being loaded again.
    EXPECT_EQ(cards.Groups().Count(), 3);
    EXPECT_EQ(DravikData()->CardReceiver, nullptr) << "the receiver goes with the dialog";
    auto groups = DbTest::OpenTable(Data, "REP_GRP.DBF");
    ASSERT_TRUE(groups->Locate("N_GROUP", {3}));
    EXPECT_EQ(groups->FieldByName("C_DESCRIPT").AsString(), "Guests");
    // No date was entered for the group, so the field stays empty and does not get some default
    // day.
    EXPECT_TRUE(groups->FieldByName("D_VALID").IsNull());
}

TEST_F(RepCardPage, ACardATillHoldsIsNotSavedAndTheListKeepsIt)
{
    // A till holds the card's record while it books its budget (the child of the table tests).
    QProcess child;
    // The test program starts itself again with a helper argument, so the record is held by a
    // separate process.
    child.start(TestSupport::TestBinary(), {"--helper", "HoldRepCardRecord", Data, "7"});
    QByteArray seen;
    // Waits until the child reports the lock. Without this the save below could come first and
    // succeed.
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen)) << child.readAllStandardError().constData();
    TcxRepCardViewForm &page = OpenPage();
    ASSERT_TRUE(page.FocusCard(Card(page.CardList(), 7)));
    AnswerNextModal([](QWidget *dialog) {
        auto *e = static_cast<TRepCardEditor *>(dialog);
        e->ClientEdit->setText("Anna Changed");
        e->OkButton->click();
    });
    Boxes.clear();
    page.ExecuteCommand(CMD_CHANGE);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not save card \"Anna Changed\"")) << Boxes[0].toStdString();
    // The refused name must not remain in the list either, or the page would show something the
    // table does not hold.
    EXPECT_EQ(Card(page.CardList(), 7)->Name(), "Anna");
    EXPECT_EQ(Stored(7, "C_NAME1").toString(), "Anna");
    // Tells the child to let go, then waits for it to end before the fixture is torn down. Should
    // an assertion leave the test earlier, the QProcess destructor kills the child.
    child.write("go\n");
    ASSERT_TRUE(child.waitForFinished(60000));
}

// ---- the page ----

TEST_F(RepCardPage, TheCardReaderFindsFocusesAndForwards)
{
    TcxRepCardViewForm &page = OpenPage();
    // A long text is cut to ten characters; with Change the editor opens on the card.
    bool opened = false;
    AnswerNextModal([&opened](QWidget *dialog) {
        opened = static_cast<TRepCardEditor *>(dialog)->ClientEdit->text() == "Anna";
        static_cast<TRepCardEditor *>(dialog)->CancelButton->click();
    });
    // Of the 14 characters the first ten remain, "4000100000", which is Anna's number. The editor
    // is closed with Cancel, so nothing is stored.
    page.OnCardEnter("40001000009999");
    EXPECT_TRUE(opened);
    EXPECT_EQ(page.FocusedCard()->ID(), 7);

    // Without Change the card is only focused.
    page.DisableCommands(CommandBit(CMD_CHANGE));
    page.OnCardEnter("77");
    EXPECT_EQ(page.FocusedCard()->ID(), 5);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    Boxes.clear();
    // The two refusals differ: "12AB" is no number at all, while "12345" is a well formed number
    // that no card has.
    page.OnCardEnter("12AB");
    page.OnCardEnter("12345");
    EXPECT_EQ(Boxes, (QStringList{"Bad card : 12AB", "Card is not valid."}));

    // While a dialog is open the text goes to the dialog that reads cards.
    QString received;
    DravikData()->CardReceiver = [&received](const QString &text) {
        received = text;
        return true;
    };
    QDialog other;
    AnswerNextModal([&page, &other](QWidget *) {
        // Called while another dialog runs, so the page hands the text on and does not search for
        // a card. It is cut first: of the twelve characters, "1234567890" arrives.
        page.OnCardEnter("123456789012");
        other.reject();
    });
    other.exec();
    EXPECT_EQ(received, "1234567890");
}

TEST_F(RepCardPage, ErasedCardsLeaveUnlessShownGreyAndChangeFollowsTheGrouping)
{
    TcxRepCardViewForm &page = OpenPage();
    EXPECT_EQ(Shown(), (QList<int>{5, 6, 7}));
    ASSERT_TRUE(page.FocusCard(Card(page.CardList(), 5)));
    // Erasing marks the row and keeps it in the table, which is why the card can come back when
    // deleted cards are shown.
    page.ExecuteCommand(CMD_ERASE);
    EXPECT_TRUE(Stored(5, "L_DELETED").toBool());
    EXPECT_EQ(Shown(), (QList<int>{6, 7}));

    page.ShowDelBox()->click();
    EXPECT_EQ(Shown(), (QList<int>{3, 5, 6, 7}));
    // The card left the list when it was erased, so it has to be focused again before its colour
    // and commands are checked.
    ASSERT_TRUE(page.FocusCard(Card(page.CardList(), 5)));
    const QModelIndex focused = page.Grid()->TreeView()->currentIndex();
    EXPECT_EQ(focused.data(Qt::ForegroundRole).value<QColor>(), QColor(197, 197, 197));
    EXPECT_FALSE(page.GetCommandEnable(CMD_ERASE));
    EXPECT_TRUE(page.GetCommandEnable(CMD_CHANGE));

    // Grouped by "Group", a group row edits its group; grouped by another column it does nothing.
    page.SetGroupColumn(TcxRepCardViewForm::GroupColumnIndex);
    QTreeView *view = page.Grid()->TreeView();
    // Group rows and card rows share one row list, so the search checks the kind before the text.
    // It returns false when no group matches, and the test then stops at its ASSERT.
    const auto focusGroupRow = [view, &page](const QString &text) {
        TGroupedGridModel &rows = page.Grid()->Rows();
        for (int row = 0; row < rows.rowCount(); ++row)
            if (rows.RowAt(row).Kind == TGridRowKind::Group && rows.GroupText(rows.RowAt(row)).contains(text)) {
                view->setCurrentIndex(rows.index(row, 0));
                return true;
            }
        return false;
    };
    ASSERT_TRUE(focusGroupRow("Management"));
    // On a group row there is no focused card, so Change has to take its target from the group.
    EXPECT_EQ(page.FocusedCard(), nullptr);
    EXPECT_TRUE(page.GetCommandEnable(CMD_CHANGE));
    AnswerNextModal([](QWidget *dialog) {
        auto *g = static_cast<TRepGroupEditor *>(dialog);
        EXPECT_EQ(g->GroupNameEdit->text(), "Management");
        g->GroupNameEdit->setText("Board");
        g->OkButton->click();
    });
    page.ExecuteCommand(CMD_CHANGE);
    EXPECT_EQ(static_cast<TRepGroup *>(page.CardList().Groups().FindKey(2))->Name(), "Board");
    // Column 3 groups by account, which gives a group row for "600". There is no group record
    // behind such a row, so Change is off.
    page.SetGroupColumn(3);
    ASSERT_TRUE(focusGroupRow("600"));
    EXPECT_FALSE(page.GetCommandEnable(CMD_CHANGE));
}

// The grouping the page kept as its value "GroupColumn" before the grid kept it with its layout
// is the page's grouping until a layout with one is stored; a grouping the user sets is kept.
TEST_F(RepCardPage, TheGroupingIsKeptWithTheLayoutAndTheFormerPageValueServesUntilThen)
{
    struct TCase {
        const char *Name;
        QString Former;                // the former page value; empty: none
        bool UserGroups;               // the user sets the grouping below before reopening
        std::vector<int> UserGrouping;
        std::vector<int> Shown;        // after reopening
    };
    const TCase cases[] = {
        {"the former value, nothing stored", "2", false, {}, {2}},
        {"the user groups by another column", "2", true, {3}, {3}},
        {"the user takes the grouping away", "2", true, {}, {}},
        {"two levels", "", true, {2, 3}, {2, 3}},
    };
    const QString layoutName = "TcxRepCardViewForm_cxRepGridTableView.ini";
    ASSERT_TRUE(QDir().mkpath(DravikSettings().LayoutPath()));
    // Opening for writing creates the file, or empties an existing one, and the temporary object
    // closes it again at the end of the statement.
    QFile(DravikSettings().SettingsIni()).open(QIODevice::WriteOnly);   // the user's page values
    for (const TCase &test : cases) {
        SCOPED_TRACE(test.Name);
        // Removes the layout left by the previous case, wherever it lies below FORMS. Otherwise
        // its stored grouping would win over the former value of this case.
        for (QDirIterator files(Root + "/FORMS", {layoutName}, QDir::Files, QDirIterator::Subdirectories); files.hasNext();)
            QFile::remove(files.next());
        // This page is opened only to write the former value. The first case shows that closing a
        // page whose grouping was not touched leaves that value in force.
        OpenPage().StoreFormVariable("GroupColumn", test.Former);
        Page.reset();
        TcxRepCardViewForm &page = OpenPage();
        if (test.UserGroups) {
            TGridView &grid = *page.Grid();
            grid.BeginUpdate();
            // Loops over a copy, because taking a column out with -1 changes the list that
            // GroupColumns returns.
            for (const int grouped : std::vector<int>(grid.Rows().GroupColumns()))
                grid.SetGroupColumn(grouped, -1);
            // The position in the list is the level: {2, 3} puts column 2 outermost and column 3
            // inside it. An empty list sets nothing, and that absence of grouping must also
            // survive and beat the former "2".
            for (size_t level = 0; level < test.UserGrouping.size(); ++level)
                grid.SetGroupColumn(test.UserGrouping[level], int(level));
            grid.EndUpdate();
        }
        Page.reset();
        EXPECT_EQ(OpenPage().Grid()->Rows().GroupColumns(), test.Shown);
        Page.reset();
    }
}

TEST_F(RepCardPage, TypingSearchesTheHoldersFromAnyColumn)
{
    TcxRepCardViewForm &page = OpenPage();
    QTreeView *view = page.Grid()->TreeView();
    ASSERT_TRUE(page.FocusCard(Card(page.CardList(), 7)));
    // Moves to another column of the same row, so the search cannot depend on the holder's column
    // being current.
    view->setCurrentIndex(view->currentIndex().siblingAtColumn(4));
    QTest::keyClicks(view, "Ca");
    ASSERT_NE(page.FocusedCard(), nullptr);
    EXPECT_EQ(page.FocusedCard()->Name(), "Cas");
}

TEST_F(RepCardPage, ThePhotoOfTheFocusedCardIsShownWhenItReads)
{
    QFile damaged(Data + "/Images/Bart.bmp");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The right first two bytes with no usable bitmap behind them, so the file exists but cannot
    // be decoded.
    damaged.write("BM not a bitmap");
    damaged.close();
    SetPhoto(5, "Bart.bmp");
    SetPhoto(6, "..\\Anna.bmp");
    TcxRepCardViewForm &page = OpenPage();
    // Card 7 comes first on purpose of order: its picture is on show when card 5 is focused, so
    // the test also proves that the old picture is cleared.
    for (const auto &[id, shown] : {std::pair{7, true}, {5, false}, {6, false}}) {
        ASSERT_TRUE(page.FocusCard(Card(page.CardList(), id)));
        EXPECT_EQ(!page.RepImage()->pixmap().isNull(), shown) << id;
    }
}

TEST_F(RepCardPage, ThePrintedListLeavesOutCardsWithoutAccountAndMasksNumbers)
{
    const QString clear = PdfText(RepCardsReportData(Data, true, 2));
    EXPECT_TRUE(clear.contains("Representation Cards"));
    EXPECT_TRUE(clear.contains("Sales reps"));
    EXPECT_TRUE(clear.contains("4000100000"));
    // Anna's used amount is given as 380.5 and printed with two decimals.
    EXPECT_TRUE(clear.contains("380.50"));
    EXPECT_TRUE(clear.contains("Total: 500.00"));
    EXPECT_TRUE(clear.contains("State: 120.00"));
    EXPECT_TRUE(clear.contains("601 Gifts")) << "a deleted account is printed struck out";
    EXPECT_FALSE(clear.contains("Cas")) << "the account of Cas is gone";
    EXPECT_FALSE(clear.contains("Old")) << "deleted cards are left out";

    const auto masked = RepCardsReportData(Data, false, 2);
    // Checks the rows before they are printed, so digits cannot hide in a field the form leaves
    // out. With no rows this loop would check nothing; the search for the masked text below makes
    // sure that there are some.
    for (int row = 0; row < masked->RowCount(); ++row)
        for (const char *field : {"IDENTIFICATION", "CLIENT_ID", "CLIENT_CARD"})
            EXPECT_FALSE(masked->Value(row, masked->FieldIndex(field)).toString().contains(QRegularExpression("[0-9]"))) << field;
    const QString text = PdfText(masked);
    // Ten characters, as many as Anna's number has digits.
    EXPECT_TRUE(text.contains("XXXXXXXXXX"));
    EXPECT_FALSE(text.contains("4000100000"));
}

} // namespace RepCardPageTests
