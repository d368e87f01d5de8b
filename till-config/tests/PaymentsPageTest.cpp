/*
 * Works the payment dialogs and the payments page through their controls and then reads the tables
 * back from disk, so that a wrong field or a stray write shows. Saving a method touches three
 * tables: its row in PAYMENTS.DBF, its stations in PAYVALID.DBF and its key's look in FUNCIMG.DBF,
 * stored under 2000 plus the ID. Saving a group touches PAYGROUP.DBF and PAYGRPVALID.DBF. The
 * tests with locks and killed saves check that the tables of one save change together. The loaded
 * method list is shared, so tests that replace PAYMENTS.DBF call FreePayments() before they open a
 * dialog or the page.
 */
#include "core/FrameCheckTree.h"
#include "foundation/KeyGen.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "platform/db/Session.h"
#include "platform/db/tests/HoldRecordLock.h"
#include "platform/report/Report.h"
#include "platform/report/ReportData.h"
#include "platform/db/TableChange.h"
#include "testing/KillHarness.h"
#include "testing/ModalAnswer.h"
#include "testing/TestSupport.h"
#include "till-config/PaymentDialogs.h"
#include "till-config/PaymentsView.h"
#include "till-config/tests/OldOrNew.h"
#include "till-config/tests/PaymentsFixture.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace PaymentsTesting;
using TestSupport::AnswerNextModal;

namespace PaymentsPageTests {

// Groups 1 Cards (change in EUR, account 26, stations 1 and 2) and 2 Foreign, 3 Empty whose
// only method is deleted. Methods 1 EUR (the local money), 2 CARD (Cards), 3 USD (Foreign, end
// count with a difference of 2.6 %), 4 OLD (Empty, deleted), 5 LOST (no group, change in a
// method that is gone).
class PaymentsPage : public PaymentsInstallation {
protected:
    // All tables have to be in place before Start(), and the key numbers are set after it.
    void SetUp() override
    {
        PaymentsInstallation::SetUp();
        CreateValidityTable("PAYGRPVALID.DBF");
        CreatePaymentsTable(Data);
        TPaymentRow eur{.ID = 1, .Name = "EUR", .RetVal = 1, .FinAccount = 24, .Cash = true};
        TPaymentRow card{.ID = 2, .Name = "CARD", .RetVal = 1, .FinAccount = 26, .GroupID = 1};
        TPaymentRow usd{.ID = 3, .Name = "USD", .BuyValue = Money::Parse(u"0.92"), .RetVal = 1, .EndMode = 2,
                        .GroupID = 2};
        usd.EndDiff = Money::Parse(u"2.6");
        usd.DiffPercent = true;
        TPaymentRow old{.ID = 4, .Name = "OLD", .Deleted = true, .GroupID = 3};
        // No method 77 exists. The grid and the printed list have to show an empty return method
        // for this one, and choosing a group has to replace the number.
        TPaymentRow lost{.ID = 5, .Name = "LOST", .RetVal = 77};
        AppendPayments(Data, {eur, card, usd, old, lost});
        TPaymentGroupRow cards{.ID = 1, .Name = "Cards", .RetVal = 1, .FinAccount = 26};
        cards.ValidFrom = QDate(2025, 3, 1);
        cards.Copies = 2;
        WritePaymentGroups(Data, {cards, {2, "Foreign"}, {3, "Empty"}});
        // The bits read from station 1 on: "110" is stations 1 and 2.
        AppendValidityRow("PAYGRPVALID.DBF", 1, "110");
        TFieldDefs images;
        images.Add("N_FUNC", ftInteger);
        images.Add("TITLE", ftString, 20);
        images.Add("BCOLOR", ftString, 10);
        images.Add("FCOLOR", ftString, 10);
        DbTest::CreateTable(Data, "FUNCIMG.DBF", images);
        // CARD is the one method with a key look, and its colours are left blank. That lets the
        // tests tell a look that was kept from one newly made, which gets colours.
        auto funcImg = DbTest::OpenTable(Data, "FUNCIMG.DBF");
        funcImg->Append();
        funcImg->FieldByName("N_FUNC").SetAsInteger(2002);
        funcImg->FieldByName("TITLE").SetAsString("CARD");
        funcImg->Post();
        Start();
        // New IDs follow the fixture's.
        KeyGenerator()->GenerateKey(KG_PAYMENT_ID);
        // The highest method ID in use is 5 and the highest group ID is 3, so the next ones given
        // out are 6 and 4. The tests expect these numbers.
        KeyGenerator()->AcceptKey(5);
        KeyGenerator()->GenerateKey(KG_PAYMENT_GROUP_ID);
        KeyGenerator()->AcceptKey(3);
    }
    void TearDown() override
    {
        // The page shows objects of the shared list, which the base TearDown frees, so the page
        // has to go first.
        Page.reset();
        PaymentsInstallation::TearDown();
    }
    TPaymentsViewForm &OpenPage()
    {
        // make_unique runs the constructor alone; AfterConstruction and then OpenView have to be
        // called by hand, in this order. The form stays owned by the fixture.
        Page = std::make_unique<TPaymentsViewForm>();
        Page->AfterConstruction();
        Page->OpenView();
        return *Page;
    }
    // Needs an open page. A grid row is first turned into its record number, because the filter
    // and the sorting make the two differ. The IDs are sorted, so the tests do not depend on the
    // order in the grid.
    QList<int> Shown() const
    {
        QList<int> ids;
        TPaymentsDataSource &grid = Page->DataSource();
        for (int r = 0; r < grid.rowCount(); ++r)
            ids << grid.GetObject(grid.RecordOfRow(r))->ID();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // A field of a row of a table of the data folder, by name or position; invalid when no row.
    QVariant Value(const char *table, const char *keyField, int key, const QString &field)
    {
        // The table is opened anew at each call, so the value comes from the file and not from a
        // dialog or a list. An invalid result says that no such row exists, and several tests use
        // it for just that.
        auto opened = DbTest::OpenTable(Data, table);
        if (!opened->Locate(keyField, {key}))
            return {};
        bool position = false;
        // A field given as digits is a position and anything else a name: "40" reads the field at
        // position 40, "TITLE" the field of that name.
        const int at = field.toInt(&position);
        return position ? opened->Fields(at).Value() : opened->FieldByName(field).Value();
    }
    QVariant Method(int id, int position) { return Value("PAYMENTS.DBF", "ID", id, QString::number(position)); }
    // Turns the stored hex text into one character per station, station 1 first, so "010" is
    // station 2 alone. Without a row the result is empty, which differs from "000", a row with no
    // stations.
    QString Bits(const char *table, int id)
    {
        const QVariant value = Value(table, "ID", id, "VALIDITY");
        if (!value.isValid())
            return {};
        TQBits bits(3);
        bits.SetAsHexString(value.toString());
        return bits.GetAsString().left(3);
    }
    // Null until OpenPage() has run.
    std::unique_ptr<TPaymentsViewForm> Page;
};

// ---- the dialogs ----

TEST_F(PaymentsPage, NewMethodTakesItsDefaultsAnIdAndAKeyLook)
{
    TPaymentDlg dialog;
    // The argument is the group the new method starts in.
    ASSERT_TRUE(dialog.PrepareNew(2));
    EXPECT_EQ(dialog.GroupBox->currentData().toInt(), 2);
    EXPECT_EQ(dialog.BuyValueEdit->value(), 1.0);
    EXPECT_EQ(dialog.SellRoundEdit->value(), 0.01);
    EXPECT_EQ(dialog.CopiesEdit->value(), 1);
    EXPECT_FALSE(dialog.DiffEdit->isEnabled()) << "a new method asks nothing on end";
    // Save returns the stored ID, or 0 when it refuses. The dialog stays usable after a refusal,
    // as the second Save below shows.
    EXPECT_EQ(dialog.Save(), 0) << "no name";
    dialog.NameEdit->setText("GIFT");
    // Reset(false) clears all stations, so the bit set next is the only one.
    dialog.Stations->Reset(false);
    dialog.Stations->GetBits().SetBit(1, true);   // station 2
    dialog.BanknoteBoxes[0]->setChecked(true);
    dialog.BanknoteBoxes[2]->setChecked(true);
    dialog.BanknoteBoxes[1]->setChecked(true);
    // Unit 2 is ticked and unticked again to show that its bit is taken back. Bits 0 and 2 remain,
    // and 1 + 4 gives the 5 expected below.
    dialog.BanknoteBoxes[1]->setChecked(false);
    const int id = dialog.Save();
    ASSERT_EQ(id, 6);
    EXPECT_EQ(Method(6, payC_ABBREV).toString().trimmed(), "GIFT");
    EXPECT_EQ(Method(6, payN_GROUPID).toInt(), 2);
    EXPECT_EQ(Method(6, payN_BUY_VAL).toDouble(), 1.0);
    EXPECT_EQ(Method(6, payN_COPIES).toInt(), 1);
    EXPECT_EQ(Method(6, payN_RET_VAL).toInt(), 1) << "no return value: the local money";
    EXPECT_FALSE(Method(6, payL_DELETED).toBool());
    EXPECT_EQ(Method(6, payN_ENDDIFF).toDouble(), 0.0);
    EXPECT_TRUE(Method(6, payL_DIFPERC).toBool()) << "\"Nothing\" on end";
    EXPECT_EQ(Value("PAYMENTS.DBF", "ID", 6, "UNITTYPES").toInt(), 5) << "coins 1 and 3 are banknotes";
    EXPECT_EQ(Bits("PAYVALID.DBF", 6), "010");
    // The new ID 6 has the function number 2006. It had no look before, so the save adds one with
    // the method's name and default colours.
    EXPECT_EQ(Value("FUNCIMG.DBF", "N_FUNC", 2006, "TITLE").toString().trimmed(), "GIFT");
    EXPECT_EQ(Value("FUNCIMG.DBF", "N_FUNC", 2006, "BCOLOR").toString(), "00FFFFFF");
    EXPECT_EQ(Value("FUNCIMG.DBF", "N_FUNC", 2006, "FCOLOR").toString(), "00000000");
}

TEST_F(PaymentsPage, ChangedMethodKeepsItsKeyLookAndTakesItsDifference)
{
    TPaymentDlg dialog;
    ASSERT_TRUE(dialog.PrepareChange(3));
    EXPECT_EQ(dialog.NameEdit->text(), "USD");
    // The box's index is the end mode itself, 2 for USD, and this mode allows a difference, so the
    // field for it is enabled.
    EXPECT_EQ(dialog.EndBox->currentIndex(), 2);
    EXPECT_TRUE(dialog.DiffEdit->isEnabled());
    EXPECT_TRUE(dialog.DiffPercentButton->isChecked());
    dialog.DiffAmountButton->setChecked(true);
    dialog.NameEdit->setText("US DOLLAR");
    ASSERT_EQ(dialog.Save(), 3);
    EXPECT_FALSE(Method(3, payL_DIFPERC).toBool());
    EXPECT_EQ(Method(3, payC_ABBREV).toString().trimmed(), "US DOLLAR");
    // USD had no row in FUNCIMG.DBF, so this one was added by the save.
    EXPECT_EQ(Value("FUNCIMG.DBF", "N_FUNC", 2003, "TITLE").toString().trimmed(), "US DOLLAR");

    // A key look that is there keeps its colours; only its title follows.
    TPaymentDlg card;
    ASSERT_TRUE(card.PrepareChange(2));
    card.NameEdit->setText("DEBIT");
    ASSERT_EQ(card.Save(), 2);
    EXPECT_EQ(Value("FUNCIMG.DBF", "N_FUNC", 2002, "TITLE").toString().trimmed(), "DEBIT");
    // The fixture left the colour blank. A look made anew would carry 00FFFFFF here.
    EXPECT_TRUE(Value("FUNCIMG.DBF", "N_FUNC", 2002, "BCOLOR").toString().trimmed().isEmpty());
}

TEST_F(PaymentsPage, ChoosingAGroupCopiesItsValuesButNotTheNameOrId)
{
    TPaymentDlg dialog;
    // LOST belongs to no group and returns change in the missing method 77, so each value checked
    // below must have come from group 1.
    ASSERT_TRUE(dialog.PrepareChange(5));
    dialog.ChooseGroup(1);
    EXPECT_EQ(dialog.NameEdit->text(), "LOST");
    EXPECT_EQ(dialog.RetValBox->currentData().toInt(), 1);
    // The first account box is the one stored in N_FIN_ACC.
    EXPECT_EQ(dialog.AccountBoxes[0]->currentData().toInt(), 26);
    EXPECT_EQ(dialog.CopiesEdit->value(), 2);
    EXPECT_EQ(dialog.ValidFromEdit->date(), QDate(2025, 3, 1));
    EXPECT_EQ(dialog.Stations->GetBits().GetAsString().left(3), "110") << "the group's stations";
    ASSERT_EQ(dialog.Save(), 5);
    EXPECT_EQ(Method(5, payN_ID).toInt(), 5);
    EXPECT_EQ(Method(5, payN_GROUPID).toInt(), 1);
    EXPECT_EQ(Method(5, payN_FIN_ACC).toInt(), 26);
    EXPECT_EQ(Method(5, payD_VAILDFROM).toDate(), QDate(2025, 3, 1));
}

// With business units on the groups the dialog offers the user's units' groups only; a method
// already in another unit's group keeps it.
TEST_F(PaymentsPage, GroupsOfAnotherBusinessUnitAreNotOffered)
{
    // N_BUSINESS is a bit mask written as text: "1" is unit 1, "2" is unit 2 and "3" is both.
    TPaymentGroupRow cards{.ID = 1, .Name = "Cards", .Business = "2"};
    WritePaymentGroups(Data, {cards, {.ID = 2, .Name = "Foreign", .Business = "1"}, {.ID = 3, .Name = "Empty"},
                              {.ID = 4, .Name = "Both", .Business = "3"}});
    // A group is offered when its mask shares a bit with the user's. Cards has 2 and Both has 3,
    // which share bit 1; Foreign has 1, which shares none. Empty has no mask and is open to all
    // units.
    Module->CurrentUserBU = 0b10;   // unit 2
    const auto offered = [](const TPaymentDlg &dialog) {
        QStringList names;
        for (int i = 0; i < dialog.GroupBox->count(); ++i)
            names << dialog.GroupBox->itemText(i);
        return names;
    };
    {
        TPaymentDlg dialog;
        ASSERT_TRUE(dialog.PrepareNew(0));
        // The empty first entry stands for no group.
        EXPECT_EQ(offered(dialog), (QStringList{"", "Cards", "Empty", "Both"}));
    }
    TPaymentDlg dialog;
    ASSERT_TRUE(dialog.PrepareChange(3));   // USD, in Foreign
    EXPECT_EQ(dialog.GroupBox->currentText(), "Foreign");
    ASSERT_EQ(dialog.Save(), 3);
    EXPECT_EQ(Method(3, payN_GROUPID).toInt(), 2);
}

TEST_F(PaymentsPage, WithoutALocalMoneyANewMethodGivesChangeInItself)
{
    // Without method 1 there is no local money.
    CreatePaymentsTable(Data);
    // The list loaded by Start() still holds EUR. Freeing it makes the dialog work from the table
    // that is now empty.
    FreePayments();
    TPaymentDlg dialog;
    ASSERT_TRUE(dialog.PrepareNew());
    dialog.NameEdit->setText("CHF");
    // The number comes from the key counter and not from the rows, so it is 6 although the table
    // is empty.
    ASSERT_EQ(dialog.Save(), 6);
    EXPECT_EQ(Method(6, payN_RET_VAL).toInt(), 6);

    // A group without a return value keeps none.
    TPayGroupDlg group;
    ASSERT_TRUE(group.PrepareNew());
    group.NameEdit->setText("Swiss");
    ASSERT_EQ(group.Save(), 4);
    EXPECT_EQ(Value("PAYGROUP.DBF", "ID", 4, "N_RET_VAL").toInt(), 0);
}

TEST_F(PaymentsPage, NewGroupTakesItsIdDefaultsAndStations)
{
    TPayGroupDlg dialog;
    ASSERT_TRUE(dialog.PrepareNew());
    // Groups are not put into a group by this dialog, so it has no box for one, and code shared
    // with the method dialog has to allow for the null.
    EXPECT_EQ(dialog.GroupBox, nullptr);
    EXPECT_EQ(dialog.Kinds->buttons().size(), 5) << "no \"Bonus\" for a group";
    dialog.NameEdit->setText("Vouchers");
    dialog.Kinds->button(ptInternal)->setChecked(true);
    dialog.Stations->Reset(false);
    // Bit 2 alone is read back as "001".
    dialog.Stations->GetBits().SetBit(2, true);   // station 3
    ASSERT_EQ(dialog.Save(), 4);
    EXPECT_EQ(Value("PAYGROUP.DBF", "ID", 4, "C_ABBREV").toString().trimmed(), "Vouchers");
    EXPECT_EQ(Value("PAYGROUP.DBF", "ID", 4, "N_BUY_VAL").toDouble(), 1.0);
    EXPECT_EQ(Value("PAYGROUP.DBF", "ID", 4, "N_PAYTYPE").toInt(), int(ptInternal));
    EXPECT_EQ(Value("PAYGROUP.DBF", "ID", 4, "N_RET_VAL").toInt(), 1);
    EXPECT_EQ(Bits("PAYGRPVALID.DBF", 4), "001");
}

TEST_F(PaymentsPage, TableWithoutTheOptionalFieldsIsEditedWithoutTheirControls)
{
    // 42 required fields and 4 more make 46, so the last position is 45 and N_COPIES at 46 is the
    // first field missing.
    CreatePaymentsTable(Data, PaymentsRequiredFields + 4);   // up to N_VAILDFROM and VALIDUNTIL
    AppendPayments(Data, {{.ID = 1, .Name = "EUR", .RetVal = 1}});
    FreePayments();
    TPaymentDlg dialog;
    ASSERT_TRUE(dialog.PrepareChange(1));
    EXPECT_FALSE(dialog.InvoiceNotesEdit->isEnabled());
    EXPECT_FALSE(dialog.CopiesEdit->isEnabled());
    EXPECT_FALSE(dialog.ExtraLinesEdit->isEnabled());
    EXPECT_FALSE(dialog.DiffEdit->isEnabled());
    EXPECT_FALSE(dialog.BanknoteBoxes[0]->isEnabled());
    // setChecked works on a disabled box too, so the save meets a ticked banknote for which the
    // table has no field and must still store the rest.
    dialog.BanknoteBoxes[0]->setChecked(true);
    dialog.CashBox->setChecked(true);
    ASSERT_EQ(dialog.Save(), 1);
    EXPECT_TRUE(Method(1, payL_CASH).toBool());
    // Boxes collects the messages shown; the missing fields must not bring one up.
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

TEST_F(PaymentsPage, RecordHeldByAnotherProgramIsNotChanged)
{
    // Both dialogs say so, the method's and the group's.
    for (const char *table : {"PAYMENTS.DBF", "PAYGROUP.DBF"}) {
        // Both tables go through the same steps, and this picks the dialog that edits the one
        // held.
        const bool method = QByteArray(table) == "PAYMENTS.DBF";
        QProcess child;
        child.start(TestSupport::TestBinary(), {"--helper", "HoldRecordLock", Data, table, "1"});
        QByteArray seen;
        // The child prints "locked" once it holds the record. Going on earlier would let the
        // dialog take the record first.
        ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen));
        std::unique_ptr<TPaymentRecordDlg> dialog;
        if (method)
            dialog = std::make_unique<TPaymentDlg>();
        else
            dialog = std::make_unique<TPayGroupDlg>();
        // A short wait, as the child does not let go by itself before the dialog gives up.
        dialog->LockWaitMs = 200;
        bool shown = false;
        // The answer has to be arranged beforehand, because PrepareChange does not return until
        // its message box is closed.
        AnswerNextModal([&shown](QWidget *box) {
            shown = true;
            box->close();
        });
        EXPECT_FALSE(dialog->PrepareChange(1)) << table;
        EXPECT_TRUE(shown) << table;
        EXPECT_NE(dialog->Table().State(), dsEdit);
        // Ending the child frees the record, and waiting for its end keeps it out of the next
        // round.
        child.kill();
        child.waitForFinished(30000);
    }
}

// A save refused by a row another program holds (the stations row, the key look), or by a table
// lock held past the wait when the change is written, writes none of the rows, keeps the dialog's
// row in editing with what was entered, and goes through once the hold is let go.
TEST_F(PaymentsPage, ARefusedSaveWritesNothingAndKeepsWhatWasEntered)
{
    // A held first row must be the row the save needs. The first row of FUNCIMG.DBF is CARD's,
    // method 2, and the first of PAYGRPVALID.DBF is group 1's, hence the IDs used. The table lock
    // serves the saves that add a row: a new method has no stations yet and USD has no key look.
    struct TCase {
        bool Method;
        int ID;                  // 0: a new one
        const char *HeldTable;
        bool WholeTable;         // its table lock, else its first row
        int Saved;               // the ID the second save stores
    };
    const TCase cases[] = {
        {true, 2, "FUNCIMG.DBF", false, 2},
        {false, 1, "PAYGRPVALID.DBF", false, 1},
        {true, 0, "PAYVALID.DBF", true, 7},   // 6 was taken by the refused save: a gap, never twice
        {true, 3, "FUNCIMG.DBF", true, 3},
    };
    // The lock wait belongs to the default session and outlives this test, so it is put back at
    // the end.
    const int wait = TSession::Default().LockWaitMs();
    TSession::Default().SetLockWaitMs(100);
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.HeldTable) + " " + std::to_string(c.ID));
        // The tables of the save (the record-ID counter aside: a number taken is not given back).
        const auto files = [this] {
            QMap<QString, QByteArray> bytes;
            for (const QString &name : QDir(Data).entryList({"PAY*", "FUNCIMG*"}, QDir::Files))
                bytes.insert(name, DbTest::ReadFile(QDir(Data).filePath(name)));
            return bytes;
        };
        QProcess child;
        std::unique_ptr<TTable> holder;
        std::unique_ptr<TTableLock> lock;
        if (c.WholeTable) {
            // The table lock is held in this process through a second handle; the record lock
            // needs the child process.
            holder = DbTest::OpenTable(Data, c.HeldTable);
            lock = std::make_unique<TTableLock>(*holder);
        } else {
            child.start(TestSupport::TestBinary(), {"--helper", "HoldRecordLock", Data, c.HeldTable, "1"});
            QByteArray seen;
            ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen));
        }
        std::unique_ptr<TPaymentRecordDlg> dialog;
        if (c.Method)
            dialog = std::make_unique<TPaymentDlg>();
        else
            dialog = std::make_unique<TPayGroupDlg>();
        // ID 0 stands for a new record, which leaves the table inserting and not editing.
        ASSERT_TRUE(c.ID ? dialog->PrepareChange(c.ID) : dialog->PrepareNew());
        dialog->NameEdit->setText("RENAMED");
        dialog->Stations->Reset(false);
        // Taken after the dialog is prepared, so that the comparison covers what Save writes and
        // nothing earlier.
        const QMap<QString, QByteArray> before = files();
        // Cleared so that the count below is that of this one save.
        Boxes.clear();
        EXPECT_EQ(dialog->Save(), 0);
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].startsWith("Can not save record. Reason: ")) << Boxes[0].toStdString();
        EXPECT_TRUE(files() == before) << "a refused save wrote";
        EXPECT_EQ(dialog->Table().State(), c.ID ? dsEdit : dsInsert);
        EXPECT_EQ(dialog->NameEdit->text(), "RENAMED");
        // The lock was made on the holder's table, so it is released before the table goes.
        lock.reset();
        holder.reset();
        // In the rounds with a table lock no child was started, and these two calls have nothing
        // to do.
        child.kill();
        child.waitForFinished(30000);

        // The same dialog is saved again without typing anything, so what reaches the table must
        // be what was entered before the refusal.
        ASSERT_EQ(dialog->Save(), c.Saved);
        const char *table = c.Method ? "PAYMENTS.DBF" : "PAYGROUP.DBF";
        EXPECT_EQ(Value(table, "ID", c.Saved, c.Method ? QString::number(payC_ABBREV) : "C_ABBREV").toString().trimmed(), "RENAMED");
        // The stations were all cleared before the first attempt, so the row exists and holds
        // none.
        EXPECT_EQ(Bits(c.Method ? "PAYVALID.DBF" : "PAYGRPVALID.DBF", c.Saved), "000");
        if (c.Method) {
            EXPECT_EQ(Value("FUNCIMG.DBF", "N_FUNC", 2000 + c.Saved, "TITLE").toString().trimmed(), "RENAMED");
            EXPECT_FALSE(Method(c.Saved, payL_DELETED).toBool());
        }
    }
    // The refused new method had taken the number 6 and the second attempt took 7. No row may
    // exist under the lost number.
    EXPECT_FALSE(Method(6, payC_ABBREV).isValid());
    TSession::Default().SetLockWaitMs(wait);
}

// A method's save ended at every single write in turn leaves, at the next open, its row, its
// stations and its key's look all as they were or all as the save left them.
TEST_F(PaymentsPage, AKilledSaveLeavesTheOldMethodOrTheNew)
{
    QTemporaryDir work;
    // The station settings are shared by the program and point to one folder. Mode and default are
    // kept here because Setup needs them again at each switch.
    TCustomValidity &kind = Validities().PaymentValidity();
    const int mode = kind.Mode();
    const bool all = Validities().PaymentValidity().DefaultValue();
    const auto runs = KillHarness::AtEveryWrite(Data, work.path(), [&](const QString &folder) {
        // The save has to write the stations into the copy it works on. Without this switch they
        // would go to the fixture's folder, which is the picture of the old state that all runs
        // are compared with.
        Validities().PaymentValidity().Setup(mode, folder, all);
        {
            // The inner block closes the dialog and its tables before the station settings go back
            // to the fixture's folder.
            TPaymentDlg dialog(nullptr, folder);
            // A thrown exception stops a run that did not get as far as saving.
            if (!dialog.PrepareChange(2))
                throw Exception("the method could not be edited");
            // The new name changes the method's row and the title of its key, and the cleared
            // stations change PAYVALID.DBF, so each of the three tables differs between the old
            // state and the new.
            dialog.NameEdit->setText("DEBIT");
            dialog.Stations->Reset(false);
            if (dialog.Save() != 2)
                throw Exception("the method was not saved");
        }
        Validities().PaymentValidity().Setup(mode, Data, all);
    });
    ExpectOldOrNew(Data, runs, {"PAYMENTS.DBF", "PAYVALID.DBF", "FUNCIMG.DBF"});
}

// ---- the page ----

TEST_F(PaymentsPage, GroupTreeAndShowDeletedFilterTheMethods)
{
    TPaymentsViewForm &page = OpenPage();
    EXPECT_TRUE(page.TableError().isEmpty());
    // LOST is shown although its return method is missing; OLD is hidden because it is deleted.
    EXPECT_EQ(Shown(), (QList<int>{1, 2, 3, 5}));
    page.ChooseGroup(PAYMENT_GROUP_COMMON);
    EXPECT_EQ(Shown(), (QList<int>{1, 5}));
    page.ChooseGroup(1);
    EXPECT_EQ(Shown(), (QList<int>{2}));
    // Group 3 looks empty until deleted methods are shown, when its one method, 4, appears.
    page.ChooseGroup(3);
    EXPECT_TRUE(Shown().isEmpty());
    page.ShowDeletedBox()->setChecked(true);
    EXPECT_EQ(Shown(), (QList<int>{4}));
    page.ChooseGroup(PAYMENT_GROUPS_ROOT);
    EXPECT_EQ(Shown(), (QList<int>{1, 2, 3, 4, 5}));

    // The tree: the root, "COMMON" under it beside the groups.
    const QModelIndex root = page.GroupTree()->model()->index(0, 0);
    EXPECT_EQ(root.data().toString(), "Groups");
    QStringList under;
    for (int r = 0; r < page.GroupTree()->model()->rowCount(root); ++r)
        under << page.GroupTree()->model()->index(r, 0, root).data().toString();
    // The names are sorted without regard to case, "cards" before "common"; by plain character
    // codes "COMMON" would come first.
    EXPECT_EQ(under, (QStringList{"Cards", "COMMON", "Empty", "Foreign"}));

    // The stations: CARD is valid on station 2 only, the filter shows station 3.
    TQBits first(3);
    first.Reset(0);
    first.SetBit(1, true);
    // CARD had no station row, so it would pass the filter. With "010" stored and station 3
    // chosen, "001", the two have no station in common.
    Validities().PaymentValidity().SetRecordBits(2, first);
    page.PosFrame()->Reset(false);
    page.PosFrame()->GetBits().SetBit(2, true);
    page.PosFrame()->SetGlobalFilter();
    page.UpdateGrid();
    EXPECT_FALSE(Shown().contains(2));
}

TEST_F(PaymentsPage, GridShowsGroupsAndTheDifferenceAsAWholeNumber)
{
    TPaymentsViewForm &page = OpenPage();
    TPaymentsDataSource &grid = page.DataSource();
    // Finds the column by its tag and the row through the record number, so neither the column
    // order nor the sorting matters. The text "no column" keeps a missing column apart from an
    // empty cell.
    const auto cell = [&grid](int id, int tag) {
        const int record = grid.GetRecordIndex(Payments().SeekPayment(id));
        for (int c = 0; c < grid.columnCount(); ++c)
            if (grid.Columns()[c].Tag == tag)
                return grid.index(grid.RowOfRecord(record), c).data().toString();
        return QString("no column");
    };
    EXPECT_EQ(cell(2, 3), "Cards");
    // The stored 2.6 is rounded to a whole number for display and the percent flag adds the sign.
    EXPECT_EQ(cell(3, 17), "3%");
    EXPECT_EQ(cell(1, 17), "");
    EXPECT_EQ(cell(3, 7), "0.9200");
    EXPECT_EQ(cell(5, 6), "") << "a return method that is gone";
}

TEST_F(PaymentsPage, TypingInTheGridFindsAMethodByName)
{
    TPaymentsViewForm &page = OpenPage();
    QTreeView *grid = page.Grid();
    // The search ignores case: "us" finds "USD".
    QTest::keyClicks(grid, "us");
    ASSERT_TRUE(grid->currentIndex().isValid());
    EXPECT_EQ(page.FocusedMethod()->ID(), 3);
    // The text searched for is now "usx", which begins no name, so the focus stays where it was.
    QTest::keyClicks(grid, "x");   // no method's name goes on so
    EXPECT_EQ(page.FocusedMethod()->ID(), 3);
}

TEST_F(PaymentsPage, ErasingMarksTheMethodAndItsKeyLook)
{
    TPaymentsViewForm &page = OpenPage();
    page.FocusMethod(Payments().SeekPayment(2));
    auto menu = page.CommandMenu(mmDelete);
    // The first action of this menu erases the group and the second the method. With a method
    // focused, the second is the one that can be used.
    EXPECT_FALSE(menu->actions()[0]->isEnabled()) << "a method is focused";
    ASSERT_TRUE(menu->actions()[1]->isEnabled());
    menu->actions()[1]->trigger();
    EXPECT_TRUE(Method(2, payL_DELETED).toBool());
    // The key's look is not removed either: its text colour is overwritten with a mark.
    EXPECT_EQ(Value("FUNCIMG.DBF", "N_FUNC", 2002, "FCOLOR").toString().trimmed(), "#DELETED");
    EXPECT_TRUE(Payments().SeekPayment(2)->Deleted());
    EXPECT_FALSE(Shown().contains(2));
    EXPECT_TRUE(Value("PAYMENTS.DBF", "ID", 2, "ID").isValid()) << "the row stays";
}

TEST_F(PaymentsPage, GroupIsErasedOnlyWithoutLiveMethods)
{
    TPaymentsViewForm &page = OpenPage();
    page.ChooseGroup(2);
    // Without a focused method the menu turns to the group, so its first action now depends on the
    // group alone.
    page.Grid()->setCurrentIndex({});
    EXPECT_FALSE(page.CommandMenu(mmDelete)->actions()[0]->isEnabled()) << "USD is in Foreign";
    page.ChooseGroup(3);
    page.Grid()->setCurrentIndex({});
    // The menu is asked for again after each change, since its actions are enabled for the group
    // chosen at that moment.
    auto menu = page.CommandMenu(mmDelete);
    ASSERT_TRUE(menu->actions()[0]->isEnabled()) << "only a deleted method is in Empty";
    menu->actions()[0]->trigger();
    // Unlike a method, which stays as a marked row, a group's row is no longer found.
    EXPECT_FALSE(Value("PAYGROUP.DBF", "ID", 3, "ID").isValid());
    EXPECT_EQ(page.Groups().FindGroup(3), nullptr);
}

TEST_F(PaymentsPage, DamagedPaymentTableOpensThePageWithoutWriting)
{
    QFile damaged(Data + "/PAYMENTS.DBF");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a table");
    // Closing writes the bytes out before the page reads the file.
    damaged.close();
    // The list loaded by Start() is still good. It has to be freed for the page to meet the
    // damaged table.
    FreePayments();
    TPaymentsViewForm &page = OpenPage();
    EXPECT_TRUE(page.TableError().contains("PAYMENTS.DBF")) << page.TableError().toStdString();
    // One message is expected, even though both the list and the page need the table.
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains("PAYMENTS.DBF"));
    for (int command : {CMD_ADD, CMD_CHANGE, CMD_ERASE})
        EXPECT_FALSE(page.GetCommandEnable(command));
}

TEST_F(PaymentsPage, PrintedListHasEveryLiveMethodWithItsGroup)
{
    // The rows pass through the real report form and a PDF, so a wrong field name in the form
    // shows up as a missing text.
    const auto rows = PaymentListReportData();
    TReport report;
    report.LoadFromFile(TestSupport::SourceDir() + "/forms/PaymentList.fr3");
    report.SetDataSet("PaymentList", rows);
    report.Prepare();
    QTemporaryDir dir;
    report.ExportPdf(dir.filePath("list.pdf"));
    QProcess pdftotext;
    // The option -layout keeps the cells of a printed row on one line, and "-" sends the text to
    // the standard output.
    pdftotext.start("pdftotext", {"-layout", dir.filePath("list.pdf"), "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(60000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    const QStringList lines = text.split('\n');
    const auto line = [&lines](const QString &name) {
        for (const QString &l : lines)
            if (l.contains(QRegularExpression("\\b" + name + "\\b")))
                return l.simplified();
        return QString();
    };
    // The line holds group, ID, name, return method, buying value and selling value. LOST has
    // neither group nor return method, so its line starts with the ID.
    EXPECT_EQ(line("CARD"), "Cards 2 CARD EUR 1.0000 1.0000") << text.toStdString();
    EXPECT_EQ(line("USD"), "Foreign 3 USD EUR 0.9200 1.0000");
    EXPECT_EQ(line("LOST"), "5 LOST 1.0000 1.0000") << "its return method is gone";
    EXPECT_TRUE(line("OLD").isEmpty()) << "deleted";
    EXPECT_LT(text.indexOf("LOST"), text.indexOf("CARD")) << "no group first, then by group name";
}

TEST_F(PaymentsPage, TablesWrittenHereReadElsewhereWithEveryFieldInPlace)
{
    TPaymentDlg method;
    ASSERT_TRUE(method.PrepareNew(1));
    method.NameEdit->setText("GIFT");
    method.CashBox->setChecked(true);
    method.BanknoteBoxes[1]->setChecked(true);
    ASSERT_EQ(method.Save(), 6);
    TPayGroupDlg group;
    ASSERT_TRUE(group.PrepareNew());
    group.NameEdit->setText("Vouchers");
    ASSERT_EQ(group.Save(), 4);

    // dbfread: the field order and the new rows' values.
    QString error;
    // Both file names are 12 characters long, so the last 12 of each path serve as the keys looked
    // up below. Text that cannot be decoded raises an error, and default=str lets values that JSON
    // does not know, such as dates, through.
    const QByteArray output = DbTest::RunPython(
        "import json, sys, dbfread\n"
        "out = {}\n"
        "for name in sys.argv[1:]:\n"
        "    t = dbfread.DBF(name, char_decode_errors='strict')\n"
        "    out[name[-12:]] = {'fields': t.field_names, 'rows': [dict(r) for r in t]}\n"
        "print(json.dumps(out, default=str))\n",
        {Data + "/PAYMENTS.DBF", Data + "/PAYGROUP.DBF"}, &error);
    ASSERT_FALSE(output.isEmpty()) << qPrintable(error);
    const QJsonObject tables = QJsonDocument::fromJson(output).object();
    const QJsonObject payments = tables["PAYMENTS.DBF"].toObject();
    const QJsonArray fields = payments["fields"].toArray();
    // The table has one field more, UNITTYPES, behind the positions the list reads.
    ASSERT_GE(fields.size(), payFieldCount);
    EXPECT_EQ(fields[payC_ABBREV].toString(), "C_ABBREV");
    EXPECT_EQ(fields[payL_DELETED].toString(), "L_DELETED");
    EXPECT_EQ(fields[payN_ID].toString(), "ID");
    EXPECT_EQ(fields[payL_ANLCCOIN].toString(), "L_ANLCCOIN");
    // New rows are added at the end of the file, so the last one is the method just saved.
    const QJsonObject gift = payments["rows"].toArray().last().toObject();
    EXPECT_EQ(gift["ID"].toInt(), 6);
    EXPECT_EQ(gift["C_ABBREV"].toString().trimmed(), "GIFT");
    EXPECT_EQ(gift["N_GROUPID"].toInt(), 1);
    EXPECT_EQ(gift["L_CASH"].toBool(), true);
    // The second banknote box sets bit 1, which is the value 2.
    EXPECT_EQ(gift["UNITTYPES"].toInt(), 2);
    const QJsonObject vouchers = tables["PAYGROUP.DBF"].toObject()["rows"].toArray().last().toObject();
    EXPECT_EQ(vouchers["ID"].toInt(), 4);
    EXPECT_EQ(vouchers["C_ABBREV"].toString().trimmed(), "Vouchers");

    // ogrinfo: the same row by another reader.
    QProcess ogrinfo;
    // The table is opened read-only and -where picks out the new row, so a match below cannot come
    // from another method.
    ogrinfo.start("ogrinfo", {"-ro", "-al", "-q", "-where", "ID = 6", Data + "/PAYMENTS.DBF"});
    ASSERT_TRUE(ogrinfo.waitForFinished(60000));
    ASSERT_EQ(ogrinfo.exitCode(), 0) << ogrinfo.readAllStandardError().constData();
    const QString text = QString::fromUtf8(ogrinfo.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QRegularExpression("C_ABBREV \\(String\\) = GIFT"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("N_GROUPID \\(\\w+\\) = 1\\b"))) << text.toStdString();
}

} // namespace PaymentsPageTests
