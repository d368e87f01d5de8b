/*
 * Tests the table of cooked and remaining quantities at three levels: the table class, the dialog
 * that edits a row, and the page with its commands. The fixture writes products and rests to a
 * temporary folder, and the tests then compare what is in the file, read through a separate table
 * object, with what the class or page reports. Several tests play another program that has the
 * file open or a record locked, because the table is shared with tills. Deleting marks a row, and
 * packing is what removes it.
 */
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "platform/db/Table.h"
#include "products/ProdRest.h"
#include "products/ProdRestForm.h"
#include "foundation/qGridModel.h"
#include "products/tests/ProductTables.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// The rests of 1001 Soup (20 cooked, 5 left), 1002 Stew (10, 10, marked deleted) and 1003 Pie
// (8, 3); products Soup, Stew and Pie.
class ProdRestTest : public ::testing::Test {
protected:
    // The tables are filled and closed before the settings are published and the products list is
    // created from the same folder.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        TTable products;
        CreateTypedProductTable(products, Dir.path());
        products.Open();
        AppendTypedProduct(products, 1001, "Soup", "4.50");
        AppendTypedProduct(products, 1002, "Stew", "9.50");
        AppendTypedProduct(products, 1003, "Pie", "3.20");
        products.Close();
        // The rows go into the new table in this order, so Soup, Stew and Pie are records 1, 2 and
        // 3. The lock test relies on Pie being record 3.
        TProdRestTable::CreateTable(Dir.path());
        TTable rests;
        rests.SetDatabaseName(Dir.path());
        rests.SetTableName("ProdRest.DBF");
        rests.Open();
        for (const auto &[plu, cooked, rest, deleted] : {std::tuple{1001, 20, 5, false}, {1002, 10, 10, true}, {1003, 8, 3, false}}) {
            rests.Append();
            rests.FieldByName("N_PLU").SetAsInteger(plu);
            rests.FieldByName("N_QTY").SetAsInteger(cooked);
            rests.FieldByName("N_REST").SetAsInteger(rest);
            rests.FieldByName("L_DELETED").SetAsBoolean(deleted);
            rests.Post();
        }
        Settings.DataPath = Settings.RetailPath = Dir.path();
        Settings.IniPath = Settings.FormsPath = Dir.path() + '/';
        SetDravikData(&Settings);
        CreateProductsList(Dir.path(), TProductStation());
        ProductsList();
    }
    // Settings is a member of the fixture, so the global pointer to it is cleared here, after the
    // products list and the profile manager have been freed.
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        DestroyProductsList();
        FreeProfileManager();
        SetDravikData(nullptr);
    }
    // The file's rows as "plu cooked rest" with " deleted" for a marked row, deleted records left out.
    QStringList FileRows() const
    {
        // Opens the file anew on each call, so the result shows what was written and not what a
        // TProdRestTable or a page holds in memory.
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName("ProdRest.DBF");
        table.Open();
        QStringList rows;
        for (table.First(); !table.Eof(); table.Next())
            rows << QStringLiteral("%1 %2 %3%4")
                        .arg(table.FieldByName("N_PLU").AsInteger())
                        .arg(table.FieldByName("N_QTY").AsInteger())
                        .arg(table.FieldByName("N_REST").AsInteger())
                        .arg(table.FieldByName("L_DELETED").AsBoolean() ? " deleted" : "");
        return rows;
    }
    // Tells a marked row from a removed one: the count stays 3 after Stew is marked and drops to 2
    // once the table is packed.
    qint64 PhysicalRecords() const
    {
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName("ProdRest.DBF");
        table.Open();
        return table.RecordCount();
    }
    // A till behind a file share: the table open through a plain handle, with no lock this
    // program can see. The record count in the header as the till reads it.
    void StartTill()
    {
        Till.setFileName(QDir(Dir.path()).filePath("ProdRest.DBF"));
        ASSERT_TRUE(Till.open(QIODevice::ReadWrite));
    }
    // A DBF header keeps its record count in bytes 4 to 7, low byte first, so three records read
    // as 03 00 00 00. A short read gives 0.
    quint32 TillRecordCount()
    {
        Till.seek(4);
        const QByteArray count = Till.read(4);
        return count.size() == 4 ? qFromLittleEndian<quint32>(count.constData()) : 0;
    }
    // Delete and Change take a record number, not a PLU. DBF records count from 1, which leaves 0
    // free for "not found".
    qint64 RecNoOf(const TProdRestTable &table, int plu) const
    {
        for (const TProdRestRow &row : table.Rows())
            if (row.PLU == plu)
                return row.RecNo;
        return 0;
    }

    QTemporaryDir Dir;
    TDravikData Settings;
    // Stays open until the fixture is destroyed, so the till is present through the whole test
    // once StartTill has run.
    QFile Till;
};

// A till holds the table: opening, deleting and closing move no record under it. A deleted row
// is only marked, also when nothing shows that the till is there.
TEST_F(ProdRestTest, ATillsTableKeepsItsRecordsInPlace)
{
    StartTill();
    // Taken before the table is opened, so that opening, deleting and closing are all covered by
    // the comparison at the end.
    const qint64 size = Till.size();
    TProdRestTable table;
    ASSERT_TRUE(table.Open(Dir.path()));
    ASSERT_EQ(table.Rows().size(), 3u);
    table.Delete(RecNoOf(table, 1001));
    // The row stays in the list with its flag set; nothing is taken out of memory either.
    EXPECT_EQ(table.Rows().size(), 3u);
    EXPECT_TRUE(table.Rows().front().Deleted);
    table.Close();
    EXPECT_EQ(FileRows(), (QStringList{"1001 20 5 deleted", "1002 10 10 deleted", "1003 8 3"}));
    EXPECT_EQ(PhysicalRecords(), 3);
    EXPECT_EQ(TillRecordCount(), 3u);
    EXPECT_EQ(Till.size(), size);
}

// Packing is asked for, and goes ahead only once the user says every till is closed.
TEST_F(ProdRestTest, PackTableRemovesTheMarkedRowsOnlyWhenTheTillsAreClosed)
{
    QStringList boxes;
    // The hook captures this by reference, so changing it later changes the reply to the next
    // question.
    int answer = MessageBoxes::NoButton;
    MessageBoxes::SetHook([&](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return answer;
    });
    TProdRestForm page;
    // The pages in these tests are named first, then finished with AfterConstruction, and then
    // opened.
    page.SetFormName("TProdRestForm");
    page.AfterConstruction();
    page.OpenView();
    page.PackButton()->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("Every till must be closed first")) << qPrintable(boxes[0]);
    EXPECT_EQ(PhysicalRecords(), 3);

    // Another copy of this program has the table open: refused, and the page works on.
    answer = MessageBoxes::YesButton;
    {
        // Held open for this block only. Its destructor releases the file, which lets the next
        // PackTable through.
        TTable other;
        other.SetDatabaseName(Dir.path());
        other.SetTableName("ProdRest.DBF");
        other.Open();
        page.PackTable();
    }
    // One question from the click, a second from this PackTable, then the refusal.
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_TRUE(boxes[2].startsWith("Can not pack table ProdRest.DBF. Reason: ")) << qPrintable(boxes[2]);
    EXPECT_EQ(PhysicalRecords(), 3);
    EXPECT_TRUE(page.Table().Active());

    // The answer is still Yes and the other table is gone. Stew's marked record is dropped, and
    // the page has to reopen the table with two rows.
    page.PackTable();
    EXPECT_EQ(FileRows(), (QStringList{"1001 20 5", "1003 8 3"}));
    EXPECT_EQ(PhysicalRecords(), 2);
    ASSERT_TRUE(page.Table().Active());
    EXPECT_EQ(page.Model().rowCount(), 2);
}

TEST_F(ProdRestTest, PutReplacesTheProductsRowAndRestsReset)
{
    TProdRestTable table;
    ASSERT_TRUE(table.Open(Dir.path()));
    // A product that has a (marked) row gets it back instead of a second one.
    table.Put(1002, 12, 7);
    // 1004 has no row yet, so one is appended. It is not in the products table either, which Put
    // does not mind.
    table.Put(1004, 6, 6);
    EXPECT_EQ(FileRows(), (QStringList{"1001 20 5", "1002 12 7", "1003 8 3", "1004 6 6"}));
    // False sets each rest to 0; true sets it back to the cooked quantity, so Stew goes from 7 to
    // 0 and then to 12.
    table.SetAllRests(false);
    EXPECT_EQ(FileRows(), (QStringList{"1001 20 0", "1002 12 0", "1003 8 0", "1004 6 0"}));
    table.SetAllRests(true);
    EXPECT_EQ(FileRows(), (QStringList{"1001 20 20", "1002 12 12", "1003 8 8", "1004 6 6"}));
    // Rewrites 1004's record in place, PLU included, so the row is still the last one.
    table.Change(RecNoOf(table, 1004), 1001, 1, 0);
    EXPECT_EQ(FileRows().last(), "1001 1 0");
}

// A row another program holds refuses the reset of every rest before any is written.
TEST_F(ProdRestTest, ARowHeldElsewhereLeavesEveryRestAsItWas)
{
    const QString path = QDir(Dir.path()).filePath("ProdRest.DBF");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Raw bytes are compared rather than rows, so a write to any part of the file would show.
    const QByteArray before = file.readAll();
    file.close();
    TProdRestTable table;
    ASSERT_TRUE(table.Open(Dir.path()));
    {
        // Record 3 is the last row. A reset that wrote as it went would have changed Soup and Stew
        // before it met the lock.
        const TestSupport::TTillRecordLock till(path, 3);
        // Without the lock the rest of the block would prove nothing.
        ASSERT_TRUE(till.Held);
        EXPECT_THROW(table.SetAllRests(false), std::exception);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        file.close();
    }
    // The lock went with its block, and the same table object can carry on. Stew's rest is reset
    // too, although the row is marked.
    table.SetAllRests(false);
    EXPECT_EQ(FileRows(), (QStringList{"1001 20 0", "1002 10 0 deleted", "1003 8 0"}));
}

TEST_F(ProdRestTest, DialogReadsAndRefusesQuantities)
{
    TProdRestDlg dialog;
    // Typing the cooked quantity fills in the rest as well; the rest can then be set to a value of
    // its own.
    TestSupport::TypeText(dialog.CookedEdit(), "12");
    EXPECT_EQ(dialog.RestEdit()->text(), "12");
    dialog.RestEdit()->setText("4");
    EXPECT_EQ(dialog.Rest(), 4);
    dialog.TryAccept();
    // A new QDialog already has the result Rejected, so this shows that TryAccept left it alone.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);   // no product
    dialog.SetProduct(1001, "Soup");
    EXPECT_EQ(dialog.PLU(), "1001");
    // An empty field counts as 0. A negative number, a fraction or text gives -1, which TryAccept
    // refuses.
    struct Case {
        const char *Text;
        int Value;
    };
    for (const Case &c : {Case{"", 0}, Case{"7", 7}, Case{"-3", -1}, Case{"2.5", -1}, Case{"abc", -1}}) {
        dialog.CookedEdit()->setText(c.Text);
        EXPECT_EQ(dialog.Cooked(), c.Value) << c.Text;
    }
    // The product is set by now, so the quantity alone is the reason for the refusal.
    dialog.CookedEdit()->setText("-3");
    dialog.TryAccept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Empty means 0, a valid quantity, and the dialog accepts.
    dialog.CookedEdit()->clear();
    dialog.TryAccept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ProdRestTest, PageShowsTheTableSharedAndRunsItsCommands)
{
    TProdRestForm page;
    page.SetFormName("TProdRestForm");
    page.AfterConstruction();
    page.OpenView();
    EXPECT_TRUE(page.Table().Active());
    EXPECT_FALSE(page.ConnectedLabel()->isHidden());
    EXPECT_TRUE(page.NoTableLabel()->isHidden());
    EXPECT_FALSE(page.CommandEnable(CMD_PREVIEW));
    ASSERT_EQ(page.Model().rowCount(), 3);
    // The rests table holds no names; column 1 is looked up from the PLU.
    EXPECT_EQ(page.Model().index(0, 1).data().toString(), "Soup");
    EXPECT_TRUE(page.Model().index(1, 0).data(Qt::ForegroundRole).isValid());   // Stew, marked
    EXPECT_FALSE(page.Model().index(0, 0).data(Qt::ForegroundRole).isValid());

    // Stands in for the user: it fills the dialog and returns true, as if it had been accepted.
    page.RunDialog = [](TProdRestDlg &dialog) {
        dialog.SetProduct(1003, "Pie");
        dialog.SetCooked(9);
        dialog.SetRest(9);
        return true;
    };
    page.Add();
    // Pie already had 8 and 3. Add replaces that row instead of appending, so it is still the
    // last.
    EXPECT_EQ(FileRows().last(), "1003 9 9");
    // Delete works on the grid's current row.
    page.Grid()->setCurrentIndex(page.Model().index(0, 0));
    page.Delete();
    EXPECT_EQ(FileRows().first(), "1001 20 5 deleted");
    page.SetToNull();
    // Resetting the rests leaves the deleted marks as they are.
    EXPECT_EQ(FileRows(), (QStringList{"1001 20 0 deleted", "1002 10 0 deleted", "1003 9 0"}));
}

// The panel's buttons change every row or remove rows: they ask the rights of Change and Erase,
// taken away here as the main window takes them from a user's group.
TEST_F(ProdRestTest, WithoutTheRightsThePanelChangesNothing)
{
    // Every question gets Yes, so a missing right, not a refused question, is what must stop the
    // commands.
    MessageBoxes::SetHook([](MessageBoxes::TBoxKind, const QString &, int) { return MessageBoxes::YesButton; });
    const QStringList rows = FileRows();
    TProdRestForm page;
    page.SetFormName("TProdRestForm");
    page.AfterConstruction();
    page.DisableCommands(EditCommands);
    page.OpenView();
    for (QPushButton *button : page.SidePanel()->findChildren<QPushButton *>())
        EXPECT_FALSE(button->isEnabled()) << qPrintable(button->text());
    // Called directly, past the disabled buttons, because the methods have to check the rights
    // themselves.
    page.SetToCooked();
    page.SetToNull();
    page.PackTable();
    EXPECT_EQ(FileRows(), rows);
    EXPECT_EQ(PhysicalRecords(), 3);
    MessageBoxes::SetHook({});
}

TEST_F(ProdRestTest, PageWithoutTable)
{
    // Removed before the page is made. OpenView is not called here, so the labels and the hidden
    // grid are already settled by AfterConstruction.
    QFile::remove(QDir(Dir.path()).filePath("ProdRest.DBF"));
    TProdRestForm page;
    page.SetFormName("TProdRestForm");
    page.AfterConstruction();
    EXPECT_FALSE(page.NoTableLabel()->isHidden());
    EXPECT_TRUE(page.Grid()->isHidden() && page.SidePanel()->isHidden());
    EXPECT_FALSE(page.CommandEnable(CMD_ADD));
    // Neither call has a result to check; with no table they just have to return.
    page.Add();
    page.SetToCooked();
}

} // namespace
