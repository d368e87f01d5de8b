/*
 * Runs the choice product list, its filters and its edit dialog against a real CHOIPROD.DBF, and
 * checks the objects in memory as well as the rows read back from the table. The fixture starts a
 * test with an empty table; rows are appended before Load(), because building the list is what
 * reads them. Dialog tests register their answer first and then call Add or Change, since that
 * call does not return until the dialog is closed. The last two tests bring in a second process
 * and a simulated kill, to show that a save is stored whole or not at all.
 */
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "foundation/QBits.h"
#include "keyboards/ChoiProd.h"
#include "keyboards/ChoiProdDlg.h"
#include "keyboards/tests/ChoiFixture.h"
#include "platform/db/Session.h"
#include "testing/KillHarness.h"
#include "testing/TestSupport.h"
#include "foundation/ValidityEx.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>

using namespace ChoiTesting;

namespace ChoiProdTests {

// Products 11 to 19 (15 deleted); CHOIPROD.DBF with eight product columns.
class ChoiProducts : public ::testing::Test {
protected:
    // The products have to exist before Load(), because the list looks up the stored numbers in
    // Folder.Products. Only 15 gets the deleted flag, so it is the one number of the range that
    // must not resolve to a product.
    void SetUp() override
    {
        for (int plu = 11; plu <= 19; ++plu)
            Folder.AddProduct(plu, QStringLiteral("Side %1").arg(plu), 2.5, plu == 15);
        CreateChoiProdTable(Folder.Path(), 8);
    }
    // Kept out of SetUp so that a test can first add rows, replace the table or damage it. The
    // list gets the address of the fixture's products, which outlive it because the list is a
    // local of the test body.
    std::unique_ptr<TChoiProdList> Load()
    {
        return std::make_unique<TChoiProdList>(Folder.Path(), &Folder.Products);
    }
    // Reads the stored number of an entry and not its Product pointer, so unknown and deleted
    // products show up as well.
    static std::vector<int> Numbers(const TChoiProdItem &item)
    {
        std::vector<int> numbers;
        for (const TChoiProdEntry &entry : item.Products)
            numbers.push_back(entry.PLU);
        return numbers;
    }
    // Gives the rows in table order, fields joined by | and rows by a blank. Only the first five
    // product columns are read: a row holding eight products shows its number and five of them.
    QString ProductColumns() const
    {
        return Folder.Rows(QStringLiteral("CHOIPROD.DBF"), QStringLiteral("N_NR,N_PLU1,N_PLU2,N_PLU3,N_PLU4,N_PLU5")).join(u' ');
    }

    ChoiFolder Folder;
};

// Answers every box OK and keeps its text.
struct ChoiBoxRecorder {
    // The hook keeps a pointer to this object, so the recorder must live as long as boxes may
    // appear and must not be copied.
    ChoiBoxRecorder()
    {
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return MessageBoxes::OkButton;
        });
    }
    // Without this the hook would write into a destroyed recorder at the next box. It clears the
    // hook and does not bring back an earlier one, so two recorders can not be nested.
    ~ChoiBoxRecorder() { MessageBoxes::SetHook(nullptr); }
    QStringList Boxes;
};

// Clicks the real button, so the dialog's own checks and its save run before this returns. The
// caller can look at once whether the dialog closed or stayed open.
void PressOk(TChoiProdDlg &dialog)
{
    dialog.Buttons->button(QDialogButtonBox::Ok)->click();
}

} // namespace ChoiProdTests

using namespace ChoiProdTests;

TEST_F(ChoiProducts, TheTableDecidesHowManyProductsFit)
{
    // Row 1 fills the eight columns, leaving out the deleted 15. Row 2 has a 0 in its third column
    // with 13 behind it.
    AppendChoiRows(Folder.Path(), QStringLiteral("CHOIPROD.DBF"),
                   {{1, QStringLiteral("Full"), {11, 12, 13, 14, 16, 17, 18, 19}},
                    {2, QStringLiteral("Hole"), {11, 12, 0, 13}}});
    auto list = Load();
    ASSERT_TRUE(list->LoadError().isEmpty()) << list->LoadError().toStdString();
    EXPECT_EQ(list->MaxProductItems(), 8);
    TChoiProdItem *full = list->FindItem(1);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->NumberofItems(), 8);
    // Product 20 is not in the item yet, so the refusal can not be taken for the one given to a
    // duplicate.
    auto extra = std::make_unique<TProductInfo>();
    extra->SetID(20);
    EXPECT_FALSE(full->Add(extra.get())) << "a ninth product has no column";

    TChoiProdItem *hole = list->FindItem(2);
    EXPECT_EQ(Numbers(*hole), (std::vector<int>{11, 12})) << "0 ends the list";
    EXPECT_FALSE(hole->Add(Folder.Products.SeekProduct(12))) << "already there";
    EXPECT_EQ(hole->NumberofItems(), 2);
    EXPECT_TRUE(hole->Add(Folder.Products.SeekProduct(16)));
    list->SaveItem(*hole);
    // Saving rewrites the columns from the list in memory: 16 goes into the third column, and the
    // 13 that stood behind the 0 is overwritten with 0.
    EXPECT_EQ(ProductColumns(), "1|11|12|13|14|16 2|11|12|16|0|0");
}

TEST_F(ChoiProducts, UnknownAndDeletedProductsKeepTheirColumns)
{
    // 999 was never added to the products and 15 is marked deleted; both stand between two good
    // numbers, so dropping either would shift the columns after it.
    AppendChoiRows(Folder.Path(), QStringLiteral("CHOIPROD.DBF"), {{3, QStringLiteral("Sauces"), {11, 999, 15, 12}}});
    auto list = Load();
    TChoiProdItem *item = list->FindItem(3);
    ASSERT_EQ(Numbers(*item), (std::vector<int>{11, 999, 15, 12}));
    EXPECT_EQ(item->Products[1].Product, nullptr) << "unknown";
    EXPECT_EQ(item->Products[2].Product, nullptr) << "deleted";
    list->SaveItem(*item);
    EXPECT_EQ(ProductColumns(), "3|11|999|15|12|0") << "written back unchanged";
    // DeleteSubItem stores the item itself: no SaveItem follows, yet the table already shows the
    // remaining numbers moved one column to the left.
    item->DeleteSubItem(0);
    EXPECT_EQ(ProductColumns(), "3|999|15|12|0|0");
}

TEST_F(ChoiProducts, WithoutStationColumnEveryStationIsValid)
{
    // Replaces the table made in SetUp by one with four product columns and no N_VALID.
    CreateChoiProdTable(Folder.Path(), 4, false);
    AppendChoiRows(Folder.Path(), QStringLiteral("CHOIPROD.DBF"), {{1, QStringLiteral("Drinks"), {11}}, {2, QStringLiteral("Old"), {}, true}});
    auto list = Load();
    EXPECT_FALSE(list->HasValidity());
    TChoiProdItem *item = list->FindItem(1);
    ASSERT_TRUE(item->Validity);
    for (int bit = 0; bit < item->Validity->Size(); ++bit)
        EXPECT_TRUE(item->Validity->GetBit(bit)) << bit;
    TChoiProdFilter filter(nullptr);
    // The station filter is switched on here, so acceptance shows that it has no effect on a list
    // without stations.
    filter.SetPosFilterActive(true);
    filter.PosFilterItem().NoPosSelected = false;
    EXPECT_TRUE(filter.Accept(item)) << "no station filter applies";
    // The deleted mark is judged apart from the stations: the same item passes as soon as deleted
    // ones are shown.
    EXPECT_FALSE(filter.Accept(list->FindItem(2))) << "deleted";
    filter.SetShowDeleted(true);
    EXPECT_TRUE(filter.Accept(list->FindItem(2)));
}

TEST_F(ChoiProducts, DamagedTableIsAnErrorAndNothingIsWritten)
{
    // Overwrites the table with plain text, so that opening it as a table has to fail.
    QFile damaged(Folder.FilePath(QStringLiteral("CHOIPROD.DBF")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a table at all");
    damaged.close();
    auto list = Load();
    EXPECT_TRUE(list->LoadError().contains("CHOIPROD.DBF")) << list->LoadError().toStdString();
    EXPECT_EQ(list->Count(), 0);
    TChoiProdItem item;
    // A list that could not be loaded must refuse to save; writing would replace contents that it
    // never read.
    EXPECT_THROW(list->SaveItem(item), Exception);
    // Compares the raw bytes, because the file can not be read back as a table.
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), QByteArray("not a table at all"));
}

TEST(ChoiProdFilterText, NonZeroColumnsJoined)
{
    // A 0 is skipped here and does not end the list: 15 after the 0 is still part of the filter,
    // whereas loading an item stops at the first 0.
    EXPECT_EQ(ChoiProdTableFilter({12, 0, 15}), "N_PLU=12 or N_PLU=15");
    EXPECT_EQ(ChoiProdTableFilter({0, 0}), "");
    EXPECT_EQ(ChoiProdTableFilter({7}), "N_PLU=7");
}

// ---- the choice key dialog ----

TEST_F(ChoiProducts, DialogNeedsADescriptionButABlankIsOne)
{
    // The dialog is never shown; TryAccept is called directly. A new QDialog has the result
    // Rejected, so a refused attempt leaves it there, and the accepted case has to come second.
    TChoiProdDlg dialog(nullptr, Folder.Path());
    dialog.SetDescription({});
    dialog.TryAccept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    dialog.SetDescription(QStringLiteral(" "));
    dialog.TryAccept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ChoiProducts, DialogAddsAboveTheHighestNumberWithTwoLineCaption)
{
    // The highest number comes first and the lower one last, so taking the last row's number + 1
    // would give 13 instead of 21.
    AppendChoiRows(Folder.Path(), QStringLiteral("CHOIPROD.DBF"), {{20, QStringLiteral("Drinks")}, {12, QStringLiteral("Desserts")}});
    auto list = Load();
    TChoiProdDlg dialog(nullptr, Folder.Path());
    // Has to be set up before Add, which blocks in the modal dialog until this answer presses OK.
    AnswerModal<TChoiProdDlg>([](TChoiProdDlg &shown) {
        shown.DescriptionEdit->setText(QStringLiteral("Sauces"));
        shown.TitleEdit->setPlainText(QStringLiteral("Sauce\nof choice"));
        PressOk(shown);
    });
    TChoiProdItem *item = dialog.Add(*list);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->ID(), 21) << "the highest number + 1, not the last row's";
    EXPECT_EQ(list->FindItem(21), item);
    EXPECT_EQ(Folder.Rows(QStringLiteral("CHOIPROD.DBF"), QStringLiteral("N_NR,C_NAME,L_DELETED,BCOLOR,FCOLOR,N_PLU1")).last(),
              "21|Sauces|0|00FFFFFF|00000000|0");
    TTable table;
    table.SetDatabaseName(Folder.Path());
    table.SetTableName(QStringLiteral("CHOIPROD.DBF"));
    table.Open();
    table.Last();
    // Each line of the caption is stored with CR LF, the last one too: 5 + 2 + 9 + 2 = 18
    // characters for the 14 visible ones.
    EXPECT_EQ(table.FieldByName(QStringLiteral("TITLE")).AsString(), "Sauce\r\nof choice\r\n");
}

// The boxes take what CHOIPROD.DBF's fields hold (the caption with its line ends as stored); a
// longer description from elsewhere is refused with the field named, and nothing is written.
TEST_F(ChoiProducts, DialogHoldsNoMoreThanTheFieldsStore)
{
    auto list = Load();
    TChoiProdDlg dialog(nullptr, Folder.Path());
    AnswerModal<TChoiProdDlg>([](TChoiProdDlg &shown) {
        EXPECT_EQ(shown.DescriptionEdit->maxLength(), 30);
        // QLineEdit cuts a text at its maximum length, so 30 of the 40 characters remain.
        shown.DescriptionEdit->setText(QString(40, QLatin1Char('d')));
        // The editor counts 28 + 1 + 28 = 57 characters, but the stored form needs 28 + 2 + 28 + 2
        // = 60, which just fills TITLE.
        shown.TitleEdit->insertPlainText(QString(28, QLatin1Char('a')) + QLatin1Char('\n') + QString(28, QLatin1Char('b')));
        shown.TitleEdit->insertPlainText(QStringLiteral("c"));   // 61 stored: one too many
        EXPECT_EQ(shown.TitleEdit->toPlainText().size(), 57);
        PressOk(shown);
    });
    TChoiProdItem *item = dialog.Add(*list);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Folder.Rows(QStringLiteral("CHOIPROD.DBF"), QStringLiteral("C_NAME,TITLE")),
              QStringList{QString(30, QLatin1Char('d')) + QLatin1Char('|') + QString(28, QLatin1Char('a')) + QStringLiteral("\r\n") +
                          QString(28, QLatin1Char('b')) + QStringLiteral("\r\n")});

    const QStringList before = Folder.Rows(QStringLiteral("CHOIPROD.DBF"), QStringLiteral("N_NR,C_NAME,TITLE"));
    ChoiBoxRecorder boxes;
    // Goes to SaveResult directly with 31 characters, one more than C_NAME holds, since the edit
    // box would have cut the text. The ID is that of the stored row, so a wrong save would change
    // that row.
    TChoiProdItem changed;
    changed.SetID(item->ID());
    changed.SetName(QString(31, QLatin1Char('e')));
    EXPECT_FALSE(dialog.SaveResult(changed));
    ASSERT_EQ(boxes.Boxes.size(), 1);
    EXPECT_TRUE(boxes.Boxes[0].contains(QStringLiteral("C_NAME holds at most 30 characters"))) << boxes.Boxes[0].toStdString();
    EXPECT_EQ(Folder.Rows(QStringLiteral("CHOIPROD.DBF"), QStringLiteral("N_NR,C_NAME,TITLE")), before);
}

TEST_F(ChoiProducts, DialogChangeClearsTheDeletedMark)
{
    // The caption is given as the dialog stores it, with CR LF after both lines, so the final
    // comparison shows whether loading and saving add or lose a line end.
    AppendChoiRows(Folder.Path(), QStringLiteral("CHOIPROD.DBF"), {{4, QStringLiteral("Old sides"), {11, 12}, true, QStringLiteral("Old\r\nsides\r\n")}});
    auto list = Load();
    TChoiProdItem *item = list->FindItem(4);
    ASSERT_TRUE(item->Deleted);
    TChoiProdDlg dialog(nullptr, Folder.Path());
    AnswerModal<TChoiProdDlg>([](TChoiProdDlg &shown) {
        EXPECT_EQ(shown.DescriptionEdit->text(), "Old sides");
        shown.DescriptionEdit->setText(QStringLiteral("Sides"));
        PressOk(shown);
    });
    ASSERT_TRUE(dialog.Change(*item));
    EXPECT_FALSE(item->Deleted);
    EXPECT_EQ(item->Name(), "Sides");
    EXPECT_EQ(ProductColumns(), "4|11|12|0|0|0") << "the products stay";
    EXPECT_EQ(Folder.Rows(QStringLiteral("CHOIPROD.DBF"), QStringLiteral("C_NAME,L_DELETED,TITLE")).join(u' '), "Sides|0|Old\r\nsides\r\n")
        << "the caption comes back as it was";
}

TEST_F(ChoiProducts, DialogStoresNothingWhileAnotherProgramHoldsTheTable)
{
    auto list = Load();
    // The lock is held by a separate process, so the save meets a lock that its own session does
    // not own.
    QProcess child;
    child.start(TestSupport::TestBinary(), {QStringLiteral("--helper"), QStringLiteral("HoldKeyboardTableLock"),
                                            Folder.FilePath(QStringLiteral("CHOIPROD.DBF"))});
    QByteArray seen;
    // Waits until the child reports the lock; otherwise Add could reach the table first and
    // succeed.
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen)) << child.readAllStandardError().constData();
    const int wait = TSession::Default().LockWaitMs();
    // A short wait makes the refusal come quickly. The default session is shared with other tests,
    // so the old value is put back after Add.
    TSession::Default().SetLockWaitMs(50);
    ChoiBoxRecorder boxes;
    TChoiProdDlg dialog(nullptr, Folder.Path());
    AnswerModal<TChoiProdDlg>([](TChoiProdDlg &shown) {
        shown.DescriptionEdit->setText(QStringLiteral("Blocked"));
        PressOk(shown);
        // The store failed: the dialog stays open with what was entered, until cancelled.
        EXPECT_TRUE(shown.isVisible());
        EXPECT_EQ(shown.DescriptionEdit->text(), "Blocked");
        // Ends the modal dialog, which the failed save left open; only then does Add return, with
        // nullptr.
        shown.reject();
    });
    EXPECT_EQ(dialog.Add(*list), nullptr);
    TSession::Default().SetLockWaitMs(wait);
    // Tells the helper to finish; the table is read only after it has ended.
    child.write("go\n");
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(list->Count(), 0);
    ASSERT_EQ(boxes.Boxes.size(), 1);
    EXPECT_TRUE(boxes.Boxes[0].startsWith("Can not save choice product Blocked. Reason:")) << boxes.Boxes[0].toStdString();
    EXPECT_TRUE(Folder.Rows(QStringLiteral("CHOIPROD.DBF"), QStringLiteral("N_NR")).isEmpty());
}

// A choice product's stations row and its own row are one change: a kill at any write of an Add
// or a Change leaves both tables as before or as after.
TEST_F(ChoiProducts, DialogSaveIsWholeAtEveryKill)
{
    // With 4 as the only stored number, the add must produce 5 and the change must keep 4.
    AppendChoiRows(Folder.Path(), QStringLiteral("CHOIPROD.DBF"), {{4, QStringLiteral("Sides"), {11, 12}}});
    KbdTest::CreateValidityTable(Folder.Path(), QStringLiteral("CHPRODVALID.DBF"));
    // The validities are shared by the whole process, so they are reset before this test sets its
    // own size of 8, and again after it.
    FreeValidities();
    Validities().DefaultBitsSize = 8;
    const auto run = [&](const QString &folder, bool add) {
        // The harness hands over the folder to work in, so the stations table is set up for that
        // folder before the list is loaded from it.
        Validities().ChoiProdValidity().Setup(3, folder, true);
        TChoiProdList list(folder, &Folder.Products);
        TChoiProdDlg dialog(nullptr, folder);
        AnswerModal<TChoiProdDlg>([](TChoiProdDlg &shown) {
            shown.DescriptionEdit->setText(QStringLiteral("Sauces"));
            // One station switched off gives the save a stations row to write beside the product's
            // own row.
            shown.Stations->GetBits().SetBit(1, false);
            PressOk(shown);
        });
        ASSERT_TRUE(add ? dialog.Add(list) != nullptr : dialog.Change(*list.FindItem(4)));
    };
    QTemporaryDir work;
    const auto finished = KillHarness::EachKillLeavesOldOrNew(
        Folder.Path(), work.path(),
        {{QStringLiteral("add"), [&](const QString &folder) { run(folder, true); }},
         {QStringLiteral("change"), [&](const QString &folder) { run(folder, false); }}},
        {QStringLiteral("CHOIPROD.DBF"), QStringLiteral("CHPRODVALID.DBF")});
    FreeValidities();
    // The first field of the stations row is the product's number: 5 after the add, 4 after the
    // change.
    EXPECT_EQ(finished.value(QStringLiteral("add")).value(QStringLiteral("CHPRODVALID.DBF")).join(u' ').section(u'|', 0, 0), "5");
    EXPECT_EQ(finished.value(QStringLiteral("change")).value(QStringLiteral("CHPRODVALID.DBF")).join(u' ').section(u'|', 0, 0), "4");
}
