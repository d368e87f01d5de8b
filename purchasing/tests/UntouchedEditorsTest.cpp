/*
 * Runs the supplier dialog and the stock location editor against real tables in a temporary folder
 * and checks what OK writes. The fixture builds one row for each editor with several fields left
 * unset, and describes both editors as a table of cases, so each test loops over the same two. A
 * case queues an answer for the next modal dialog, opens the editor, and returns whether the
 * editor reported a change. One test compares the bytes of the data files before and after an OK
 * without edits; the other edits one field and reads the rows back. Message boxes are caught by a
 * hook, and both tests expect none.
 */
#include "core/DravikData.h"
#include "core/FormTallricDialog.h"
#include "core/MessageBoxes.h"
#include "foundation/ValidityEx.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "products/ProductBase.h"
#include "products/VendorMapper.h"
#include "purchasing/stock/StockEditor.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/tests/InstallFolders.h"
#include "purchasing/suppliers/SupplierTable.h"
#include "purchasing/suppliers/VendorDlg.h"
#include "testing/ModalAnswer.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A stock folder as the tills' program leaves it: a supplier and a stock location whose
// accounts, client and conditions were never filled in (Null), a remark with CR LF line ends.
class UntouchedEditors : public ::testing::Test {
protected:
    // A failed ASSERT here ends SetUp and GoogleTest skips the test body, but TearDown still runs,
    // so the cleanup has to cope with a half-built fixture.
    void SetUp() override
    {
        ASSERT_TRUE(MakeInstallFolders(Dir, Data));
        SetStockFolderForLists(Data.StockPath);
        FreeValidities();
        // Answering OK at once keeps a message box from blocking the run. The text is kept so that
        // a failing test can print it.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Messages << text;
            return MessageBoxes::OkButton;
        });

        SupplierTable::CreateSupplierTable(Data.StockPath);
        auto vendors = DbTest::OpenTable(Data.StockPath, SupplierTable::VendorsTable);
        vendors->Append();
        // Fields not assigned in this row, such as OrderAccount and CreditLimit, are the ones the
        // supplier case later expects to be Null. Filling one in here means taking it out of that
        // case's Blank list.
        vendors->FieldByName("ID").SetAsInteger(3);
        vendors->FieldByName("Vendor Name").SetAsString("Bakery Verhoeven");
        vendors->FieldByName("Contact").SetAsString("Anna");
        vendors->FieldByName("Street").SetAsString("Molenstraat 4");
        vendors->FieldByName("Fax").SetAsString("0123 456");
        vendors->FieldByName("Info").SetAsString("Delivers before 7\r\nclosed on Mondays");
        vendors->FieldByName("OrdersBy").SetAsInteger(1 + 4 + 512);
        vendors->FieldByName("InUse").SetAsBoolean(true);
        vendors->FieldByName("StandartDiscount").SetAsCurrencyRaw(25000);
        vendors->Post();
        vendors->Close();

        CreateStocksTable(Data.StockPath);
        // The empty file is in place before the first snapshot, so its creation can't show up as a
        // difference.
        QFile locks(QDir(Data.StockPath).filePath("Locks.db"));
        ASSERT_TRUE(locks.open(QIODevice::WriteOnly));
        locks.close();
        auto stocks = DbTest::OpenTable(Data.StockPath, QStringLiteral("Stocks.DB"));
        // No ID is set here; the location case relies on this first row getting ID 1.
        stocks->Append();
        stocks->FieldByName("Name").SetAsString("Shop");
        stocks->FieldByName("Parent").SetAsInteger(0);
        stocks->FieldByName("Address").SetAsString("Market 1\r\nDorp");
        stocks->FieldByName("LoPosValid").SetAsInteger(-1);
        stocks->FieldByName("HiPosValid").SetAsInteger(-1);
        stocks->Post();
    }
    void TearDown() override
    {
        // The hook captures this, so it must be gone before the fixture is destroyed. The calls
        // after it drop lists and settings that outlive a test and would otherwise carry this
        // folder's data into the next one.
        MessageBoxes::SetHook({});
        DestroyStockList();
        FreeVendorMapper();
        FreeProductBaseLists();
        FreeValidities();
        SetStockFolderForLists(QString());
        SetDravikData(nullptr);
    }

    // Every file of the data folders, by name.
    std::map<QString, QByteArray> Files() const
    {
        // The key is the full path, so files of the same name in two folders stay apart. A file
        // that can't be opened counts as empty, and subfolders are not searched.
        std::map<QString, QByteArray> files;
        for (const QString &folder : {Data.StockPath, Data.RetailPath, Data.DataPath})
            for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files)) {
                QFile file(info.filePath());
                files[info.filePath()] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            }
        return files;
    }

    // Runs an editor with `fill`, then OK; answers what the editor answered.
    using TRun = std::function<bool(const std::function<void(TFormCommonEditor &)> &fill)>;
    static void AnswerOk(const std::function<void(TFormCommonEditor &)> &fill)
    {
        // This must be called before the editor opens, because Change doesn't return until the
        // dialog is closed. The lambda holds its own copy of fill, as it runs later. A dialog of
        // another type makes the dynamic_cast throw instead of being clicked blindly.
        TestSupport::AnswerNextModal([fill](QWidget *dialog) {
            auto &editor = dynamic_cast<TFormCommonEditor &>(*dialog);
            fill(editor);
            editor.OKButton()->click();
        });
    }

    struct TEditorCase {
        const char *Name;
        TRun Run;
        QString Table;                        // the edited row's table
        int Id;
        std::function<void(TFormCommonEditor &)> Edit;   // a real change of one field
        std::vector<const char *> Blank;      // fields that were Null and must stay so
    };
    std::vector<TEditorCase> Cases()
    {
        const TRun supplier = [](const auto &fill) {
            TVendorDlg dialog;
            AnswerOk(fill);
            return dialog.Change(3);
        };
        // The list is built anew for each run and must live until Change returns, since the editor
        // works on a stock taken from it. The result is kept in a variable so that the list can be
        // destroyed before returning.
        const TRun location = [](const auto &fill) {
            TStockList *list = CreateStockList();
            TStockEditor editor;
            AnswerOk(fill);
            const bool changed = editor.Change(*list->Stock(1));
            DestroyStockList();
            return changed;
        };
        // Each Edit casts to the dialog type that the Run beside it opens, so the two must be
        // changed together.
        return {
            {"supplier dialog", supplier, SupplierTable::VendorsTable, 3,
             [](TFormCommonEditor &d) { static_cast<TVendorDlg &>(d).Edit("Contact")->setText("Bram"); },
             {"OrderAccount", "DeliveryAccount", "InvoiceAccount", "InvVatAccount", "OverheadAccount", "FreeDelivery",
              "CreditLimit", "Plugin", "Currency"}},
            {"stock location editor", location, QStringLiteral("Stocks.DB"), 1,
             [](TFormCommonEditor &d) { static_cast<TStockEditor &>(d).DescriptionEdit()->setText("Shop floor"); },
             {"Account1", "Account2", "ClientID", "StockType"}},
        };
    }

    // Removes the folder with its tables when the fixture is destroyed, which is after TearDown.
    QTemporaryDir Dir;
    TDravikData Data;
    QStringList Messages;
};

// OK without a change writes nothing, not even the same values again, and answers as Cancel.
TEST_F(UntouchedEditors, OkWithoutAChangeLeavesEveryFileAsItWas)
{
    for (const TEditorCase &c : Cases()) {
        SCOPED_TRACE(c.Name);
        // Taken anew for each case, so a difference belongs to the editor named in the trace.
        const auto before = Files();
        EXPECT_FALSE(c.Run([](TFormCommonEditor &) {}));
        EXPECT_EQ(Files(), before);
        EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
    }
}

// A real change writes it; fields left blank stay blank (not 0), the remark keeps its bytes.
TEST_F(UntouchedEditors, AChangeKeepsBlankFieldsBlank)
{
    for (const TEditorCase &c : Cases()) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(c.Run(c.Edit));
        auto table = DbTest::OpenTable(Data.StockPath, c.Table);
        // Stops the test if the row is gone, as the checks below would otherwise read some other
        // row.
        ASSERT_TRUE(table->Locate("ID", {c.Id}));
        for (const char *field : c.Blank)
            EXPECT_TRUE(table->FieldByName(QString::fromLatin1(field)).IsNull()) << field;
        EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
    }
    // Read again after both editors have run, so this also shows that the second left the supplier
    // row alone. Contact and Name are trimmed before comparing, while Info and Address are
    // compared exactly, so a CR LF turned into LF fails.
    auto vendors = DbTest::OpenTable(Data.StockPath, SupplierTable::VendorsTable);
    ASSERT_TRUE(vendors->Locate("ID", {3}));
    EXPECT_EQ(vendors->FieldByName("Contact").AsString().trimmed(), "Bram");
    EXPECT_EQ(vendors->FieldByName("Info").AsString(), "Delivers before 7\r\nclosed on Mondays");
    EXPECT_EQ(vendors->FieldByName("StandartDiscount").AsCurrencyRaw(), 25000);
    auto stocks = DbTest::OpenTable(Data.StockPath, QStringLiteral("Stocks.DB"));
    ASSERT_TRUE(stocks->Locate("ID", {1}));
    EXPECT_EQ(stocks->FieldByName("Name").AsString().trimmed(), "Shop floor");
    EXPECT_EQ(stocks->FieldByName("Address").AsString(), "Market 1\r\nDorp");
}

} // namespace
