/*
 * Drives the supplier dialog, the supplier list page, the report options box and the printed list
 * against table files in a temporary folder, then reads those files back. The fixture makes an
 * empty Vendors.DB and turns message boxes into entries of Messages. A test queues its answer
 * first and then calls Add or Change, which runs that answer while the dialog is open. Tests that
 * need a fresh table per case call TearDown and SetUp themselves. Results are checked through
 * TTable, as raw bytes where nothing may change, and through readers outside the program.
 */
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "foundation/QBits.h"
#include "foundation/qDataSources.h"
#include "foundation/ValidityEx.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/report/Report.h"
#include "products/ProductBase.h"
#include "products/VendorMapper.h"
#include "purchasing/tests/InstallFolders.h"
#include "purchasing/suppliers/SupplierTable.h"
#include "purchasing/suppliers/SupplierView.h"
#include "purchasing/suppliers/VendorDlg.h"
#include "testing/KillHarness.h"
#include "testing/ModalAnswer.h"
#include "testing/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace SupplierTable;

namespace {

// A stock folder with Vendors.DB and a retail folder with the product-supplier rows.
class Suppliers : public ::testing::Test {
protected:
    // The folders come before the table, since CreateSupplierTable writes into Data.StockPath.
    // Tests also call this by hand between cases, so it has to leave the same empty state again,
    // Messages included.
    void SetUp() override
    {
        ASSERT_TRUE(MakeInstallFolders(Dir, Data));
        FreeValidities();
        CreateSupplierTable(Data.StockPath);
        Messages.clear();
        // A box is answered OK at once and its text kept, so no message stops a test and the text
        // can be checked afterwards.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Messages << text;
            return MessageBoxes::OkButton;
        });
    }
    // The hook holds this, and the lists and validities live outside the fixture, so they are let
    // go here. The data pointer is cleared last, after the calls that free those lists.
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        FreeVendorMapper();
        FreeProductBaseLists();
        FreeValidities();
        SetDravikData(nullptr);
    }

    // Opens the table afresh, so a check sees what was stored and not what a dialog still holds in
    // memory. The caller owns the table; pass false to write.
    std::unique_ptr<TTable> Vendors(bool readOnly = true)
    {
        auto table = std::make_unique<TTable>();
        table->SetDatabaseName(Data.StockPath);
        table->SetTableName(VendorsTable);
        table->SetReadOnly(readOnly);
        table->Open();
        return table;
    }
    void AddSupplier(int id, const char *name, bool deleted = false, bool inUse = false)
    {
        auto table = Vendors(false);
        table->Append();
        table->FieldByName("ID").SetAsInteger(id);
        table->FieldByName("Vendor Name").SetAsString(QString::fromLatin1(name));
        table->FieldByName("Deleted").SetAsBoolean(deleted);
        table->FieldByName("InUse").SetAsBoolean(inUse);
        table->Post();
    }
    // Locate moves to the row that Edit then changes. A failed ASSERT_TRUE leaves this helper
    // alone, not the calling test, which goes on with the failure recorded.
    void SetText(int id, const char *field, const QString &value)
    {
        auto table = Vendors(false);
        ASSERT_TRUE(table->Locate("ID", {id}));
        table->Edit();
        table->FieldByName(field).SetAsString(value);
        table->Post();
    }
    // Compared before and after a step to show that nothing was written. A file that does not open
    // gives an empty array.
    QByteArray FileBytes(const QString &name) const
    {
        QFile file(QDir(Data.StockPath).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Runs the dialog's next modal run with `fill`, then OK.
    static void AnswerOk(std::function<void(TVendorDlg &)> fill)
    {
        // Has to be queued before Add or Change, which do not return until the dialog closes. fill
        // is captured by value because it runs after this function has returned. The cast to a
        // reference throws std::bad_cast if another dialog comes up.
        TestSupport::AnswerNextModal([fill](QWidget *dialog) {
            auto &vendor = dynamic_cast<TVendorDlg &>(*dialog);
            fill(vendor);
            vendor.OKButton()->click();
        });
    }

    QTemporaryDir Dir;
    TDravikData Data;
    QStringList Messages;
};

// With 3 in use and 7 erased the new number is 8; counting the live rows alone would give 4.
TEST_F(Suppliers, NewSupplierGetsHighestNumberPlusOneErasedRowsCounted)
{
    struct TCase {
        std::vector<std::pair<int, bool>> Stored;   // number, erased
        int Expected;
    };
    const TCase cases[] = {{{}, 1}, {{{3, false}, {7, true}}, 8}, {{{2, false}}, 3}};
    for (const TCase &c : cases) {
        // Starts the case with an empty table. Without it the third case would find 7 and 8 from
        // the second and get 9 instead of 3.
        TearDown();
        SetUp();
        for (const auto &[id, erased] : c.Stored)
            AddSupplier(id, "Old", erased);
        TVendorDlg dialog;
        AnswerOk([](TVendorDlg &d) { d.Edit("Vendor Name")->setText("Fresh"); });
        EXPECT_EQ(dialog.Add(), c.Expected);
        auto table = Vendors();
        ASSERT_TRUE(table->Locate("ID", {c.Expected}));
        EXPECT_EQ(table->FieldByName("Vendor Name").AsString().trimmed(), "Fresh");
    }
}

// No answer is queued, because Change has to return false before it opens the dialog. A dialog
// that did open would have nobody to close it.
TEST_F(Suppliers, ChangeOfUnknownNumberShowsNothing)
{
    AddSupplier(1, "Known");
    TVendorDlg dialog;
    EXPECT_FALSE(dialog.Change(5));
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(Suppliers, OrderingSchemeRoundTripsThroughTheSignedField)
{
    AddSupplier(4, "Weekly");
    {
        TVendorDlg dialog;
        AnswerOk([](TVendorDlg &d) {
            // The address goes in first: the e-mail choice is enabled while its edit holds text.
            d.Edit("E-Mail")->setText("orders@weekly.example");
            d.ChannelButton(ocEMail)->setChecked(true);
            d.DayBox(false, 0)->setChecked(true);   // odd-week Monday
            d.DayBox(true, 6)->setChecked(true);    // even-week Sunday
        });
        ASSERT_TRUE(dialog.Change(4));
    }
    auto table = Vendors();
    ASSERT_TRUE(table->Locate("ID", {4}));
    // The e-mail channel is 2, odd-week Monday is bit 2 (4) and even-week Sunday is bit 15
    // (32768). The sum is 32774, which as a signed 16-bit number is 32774 - 65536 = -32762.
    EXPECT_EQ(table->FieldByName("OrdersBy").AsInteger(), -32762);
    table->Close();
    TVendorDlg again;
    TOrderScheme shown;
    // The scheme is read while the dialog is open, then Cancel closes it, so Change answers false
    // although the supplier exists.
    TestSupport::AnswerNextModal([&](QWidget *dialog) {
        shown = static_cast<TVendorDlg *>(dialog)->Scheme();
        static_cast<TVendorDlg *>(dialog)->CancelButton()->click();
    });
    EXPECT_FALSE(again.Change(4));
    TOrderScheme expected;
    expected.Channel = ocEMail;
    expected.OddWeek[0] = expected.EvenWeek[6] = true;
    EXPECT_EQ(shown, expected);
    // A channel of 3 reads as mail.
    EXPECT_EQ(DecodeOrdersBy(3).Channel, ocMail);
}

// No modal run is needed: edits and buttons react to each other on the hidden dialog. Text in an
// edit enables its channel; clearing it disables the channel and moves the choice back to mail.
TEST_F(Suppliers, FaxAndEMailChoicesFollowTheirEdits)
{
    TVendorDlg dialog;
    struct TCase {
        const char *Edit;
        TOrderChannel Channel;
    };
    for (const TCase &c : {TCase{"Fax", ocFax}, TCase{"E-Mail", ocEMail}}) {
        dialog.Edit(c.Edit)->setText("x");
        ASSERT_TRUE(dialog.ChannelButton(c.Channel)->isEnabled());
        dialog.ChannelButton(c.Channel)->setChecked(true);
        dialog.Edit(c.Edit)->clear();
        EXPECT_FALSE(dialog.ChannelButton(c.Channel)->isEnabled()) << c.Edit;
        EXPECT_TRUE(dialog.ChannelButton(ocMail)->isChecked()) << c.Edit;
    }
}

// A changed standard discount rewrites DISCOUNT and NETPRICE in the rows with the supplier's
// VENDOR_ID. Those rows sit in the retail folder, while the supplier itself is in the stock
// folder.
TEST_F(Suppliers, StandardDiscountIsCarriedIntoTheSuppliersConditions)
{
    StockTables::CreateTable(Data.RetailPath, "rtItemSupply.DBF",
                             {{"VENDOR_ID", ftInteger}, {"PRICE", ftCurrency}, {"DISCOUNT", ftCurrency}, {"NETPRICE", ftCurrency}}, {});
    {
        TTable supply;
        supply.SetDatabaseName(Data.RetailPath);
        supply.SetTableName("rtItemSupply.DBF");
        supply.Open();
        // Raw amounts carry four decimals, so 100100 is 10.01 and 2500 is 0.25. Both prices need
        // rounding to cents at 5 %, which a price of 10 would not show.
        for (const auto &[vendor, price] : {std::pair{2, 100100}, std::pair{2, 2500}, std::pair{3, 100000}}) {
            supply.Append();
            supply.FieldByName("VENDOR_ID").SetAsInteger(vendor);
            supply.FieldByName("PRICE").SetAsCurrencyRaw(price);
            supply.FieldByName("NETPRICE").SetAsCurrencyRaw(price);
            supply.Post();
        }
    }
    AddSupplier(2, "Discounting");
    TVendorDlg dialog;
    AnswerOk([](TVendorDlg &d) { d.Edit("StandartDiscount")->setText("5"); });
    ASSERT_TRUE(dialog.Change(2));
    TTable supply;
    supply.SetDatabaseName(Data.RetailPath);
    supply.SetTableName("rtItemSupply.DBF");
    supply.Open();
    std::vector<std::pair<qint64, qint64>> rows;
    for (supply.First(); !supply.Eof(); supply.Next())
        rows.push_back({supply.FieldByName("DISCOUNT").AsCurrencyRaw(), supply.FieldByName("NETPRICE").AsCurrencyRaw()});
    // 10.01 at 5 % is 9.5095, 9.51 in cents; 0.25 gives 0.2375, 0.24; supplier 3 keeps its row.
    const std::vector<std::pair<qint64, qint64>> expected = {{50000, 95100}, {50000, 2400}, {0, 100000}};
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
}

// This test creates no rtItemSupply.DBF, so carrying the discount over fails. The supplier is
// stored all the same: Change answers true, one message names the table, and the discount of 5 is
// found as raw 50000.
TEST_F(Suppliers, ConditionsNotUpdatedAreToldAndTheSupplierStaysStored)
{
    AddSupplier(2, "Without conditions table");
    TVendorDlg dialog;
    AnswerOk([](TVendorDlg &d) { d.Edit("StandartDiscount")->setText("5"); });
    ASSERT_TRUE(dialog.Change(2));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains("rtItemSupply.DBF")) << Messages[0].toStdString();
    auto table = Vendors();
    ASSERT_TRUE(table->Locate("ID", {2}));
    EXPECT_EQ(table->FieldByName("StandartDiscount").AsCurrencyRaw(), 50000);
}

// Focus takes a supplier's number and not a row: with two rows listed, Focus(2) reaches supplier
// 2. A supplier in use can be changed but not erased.
TEST_F(Suppliers, PageCommandsFollowTheFocusedSupplierAndEraseFlags)
{
    AddSupplier(1, "Busy", false, true);
    AddSupplier(2, "Idle");
    AddSupplier(3, "Gone", true);
    TNSupplierView page;
    page.AfterConstruction();
    ASSERT_EQ(page.Source().rowCount(), 2);   // the erased one is not listed
    page.Focus(1);
    EXPECT_TRUE(page.GetCommandEnable(CMD_CHANGE));
    EXPECT_FALSE(page.GetCommandEnable(CMD_ERASE));
    page.Focus(2);
    EXPECT_TRUE(page.GetCommandEnable(CMD_ERASE));
    // Delete sets the flag and takes the supplier off the list; the record stays in Vendors.DB,
    // which is how its number can still count when the next new one is chosen.
    page.Delete();
    EXPECT_EQ(page.Source().rowCount(), 1);
    auto table = Vendors();
    ASSERT_TRUE(table->Locate("ID", {2}));
    EXPECT_TRUE(table->FieldByName("Deleted").AsBoolean());
}

// Adding has to stay enabled here, or the page could not fill an empty table.
TEST_F(Suppliers, EmptyListDisablesChangeAndErase)
{
    TNSupplierView page;
    page.AfterConstruction();
    EXPECT_FALSE(page.GetCommandEnable(CMD_CHANGE));
    EXPECT_FALSE(page.GetCommandEnable(CMD_ERASE));
    EXPECT_TRUE(page.GetCommandEnable(CMD_ADD));
}

TEST_F(Suppliers, ReportOptionsGiveTheFlagAndCancelPrintsNothing)
{
    // Differs from both expected results, so a box that left the value alone, or merely added its
    // bit (9 | 4 = 13), would fail.
    unsigned char options = 9;
    TestSupport::AnswerNextModal([](QWidget *dialog) {
        dialog->findChild<QCheckBox *>("cbOption2")->setChecked(true);
        static_cast<QDialog *>(dialog)->accept();
    });
    ASSERT_TRUE(GetVendorsReportOptions(options));
    EXPECT_EQ(options, 4);
    TestSupport::AnswerNextModal([](QWidget *dialog) {
        dialog->findChild<QCheckBox *>("cbOption0")->setChecked(true);
        static_cast<QDialog *>(dialog)->reject();
    });
    EXPECT_FALSE(GetVendorsReportOptions(options));
    // Cancel clears the options: the earlier 4 is gone, and the ticked cbOption0 does not come
    // through as 1.
    EXPECT_EQ(options, 0);
}

// PluginBox tells whether the supplier has a plugin and PluginList which one. The names offered
// are the keys of the section in Sales.ini, so Bolt is stored and not bolt.so.
TEST_F(Suppliers, PluginBoxStoresTheChosenNameOrNull)
{
    {
        QFile ini(QDir(Data.IniPath).filePath("Sales.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[OrderExportPlugins]\r\nAcme=acme.so\r\nBolt=bolt.so\r\n");
    }
    // ShownChecked and ShownChoice are what the dialog shows before Fill touches it; Stored and
    // Expected are the field before and after. A case must not have both of these null, since the
    // expectation on Change reads a null on either side as a change.
    struct TCase {
        const char *Name;
        const char *Stored;   // nullptr: null
        bool ShownChecked;
        const char *ShownChoice;
        std::function<void(TVendorDlg &)> Fill;
        const char *Expected;
    };
    const TCase cases[] = {
        {"unchecked", "Acme", true, "Acme", [](TVendorDlg &d) { d.PluginBox()->setChecked(false); }, nullptr},
        {"chosen", nullptr, false, "",
         [](TVendorDlg &d) {
             d.PluginBox()->setChecked(true);
             d.PluginList()->setCurrentIndex(d.PluginList()->findText("Bolt"));
         },
         "Bolt"},
        // Untouched, a name Sales.ini no longer lists is kept: OK changed nothing.
        {"name no longer in Sales.ini", "Gone", true, "", [](TVendorDlg &) {}, "Gone"},
        {"name no longer in Sales.ini, unchecked", "Gone", true, "", [](TVendorDlg &d) { d.PluginBox()->setChecked(false); }, nullptr},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        AddSupplier(1, "Exporting");
        if (c.Stored)
            SetText(1, "Plugin", c.Stored);
        bool checked = false;
        QString choice;
        TVendorDlg dialog;
        AnswerOk([&](TVendorDlg &d) {
            checked = d.PluginBox()->isChecked();
            choice = d.PluginList()->currentText();
            EXPECT_EQ(d.PluginList()->isEnabled(), checked);
            c.Fill(d);
        });
        // OK that changed nothing answers as Cancel.
        EXPECT_EQ(dialog.Change(1), c.Expected == nullptr || c.Stored == nullptr || qstrcmp(c.Stored, c.Expected) != 0);
        EXPECT_EQ(checked, c.ShownChecked);
        EXPECT_EQ(choice, c.ShownChoice);
        auto table = Vendors();
        ASSERT_TRUE(table->Locate("ID", {1}));
        const TField &plugin = table->FieldByName("Plugin");
        // A null field and one holding blanks could look alike as trimmed text, so null is asked
        // for directly.
        EXPECT_EQ(plugin.IsNull(), c.Expected == nullptr);
        if (c.Expected) {
            EXPECT_EQ(plugin.AsString().trimmed(), c.Expected);
        }
    }
}

// The sheet needs both the switch and the mapping table on disk. The dialog is built but not run,
// as the sheet is in place or left out once the constructor is done.
TEST_F(Suppliers, MappingSheetOnlyWithTheSwitchAndItsTable)
{
    Data.BusinessUnitDefs = {{1, "Shop"}, {2, "Bistro"}};
    for (const auto &[switchOn, table, shown] : {std::tuple{false, true, false}, {true, false, false}, {true, true, true}}) {
        SCOPED_TRACE(testing::Message() << "switch " << switchOn << ", table " << table);
        // The cases share one folder; without this the second case would find the table made by
        // the first.
        QFile::remove(QDir(Data.StockPath).filePath(MappingTable));
        if (table)
            CreateMappingTable(Data.StockPath);
        Data.EnableVendorMapping = switchOn;
        VendorMapper()->Init(QString(), Data.StockPath);
        TVendorDlg dialog;
        EXPECT_EQ(dialog.Sheets()->indexOf(dialog.MappingSheet()) >= 0, shown);
        // Hidden, the switch is off for the rest of the run.
        EXPECT_EQ(Data.EnableVendorMapping, shown);
    }
}

// The mapping is added before the new supplier is stored, yet its row must carry the number that
// Add gives, here 4 + 1 = 5.
TEST_F(Suppliers, MappingRowsOfANewSupplierCarryItsNumberAndCancelWritesNone)
{
    Data.BusinessUnitDefs = {{2, "Bistro"}};
    Data.EnableVendorMapping = true;
    CreateMappingTable(Data.StockPath);
    VendorMapper()->Init(QString(), Data.StockPath);
    AddSupplier(4, "Bistro drinks");
    const QByteArray empty = FileBytes(MappingTable);
    // Cancel runs first, while the table should still equal the bytes read when it was empty. A
    // cancelled Add answers 0 and uses up no number, so the next one is still 5.
    for (bool ok : {false, true}) {
        TVendorDlg dialog;
        TestSupport::AnswerNextModal([ok](QWidget *widget) {
            auto &d = dynamic_cast<TVendorDlg &>(*widget);
            d.Edit("Vendor Name")->setText("Fresh drinks");
            d.AddMapping(2, 4);
            (ok ? d.OKButton() : d.CancelButton())->click();
        });
        const int id = dialog.Add();
        EXPECT_EQ(id, ok ? 5 : 0);
        if (!ok) {
            EXPECT_EQ(FileBytes(MappingTable), empty);
        }
    }
    TTable mapping;
    mapping.SetDatabaseName(Data.StockPath);
    mapping.SetTableName(MappingTable);
    mapping.Open();
    ASSERT_EQ(mapping.RecordCount(), 1);
    mapping.First();
    EXPECT_EQ(mapping.FieldByName("VENDORID").AsInteger(), 5);
    EXPECT_EQ(mapping.FieldByName("BU_ID").AsInteger(), 2);
    EXPECT_EQ(mapping.FieldByName("MAPPEDID").AsInteger(), 4);
}

// Prints to PDF and reads the text back, so the form file, the options and the table rows are
// checked together. Option 1 adds the remarks, 2 the delivery conditions and 4 the promotions.
TEST_F(Suppliers, PrintedListFollowsTheOptions)
{
    Data.FormsPath = Dir.filePath("forms") + "/";
    ASSERT_TRUE(QDir().mkpath(Data.FormsPath));
    ASSERT_TRUE(QFile::copy(TestSupport::SourceDir() + "/forms/VendorReport.fr3", Data.FormsPath + "VendorReport.fr3"));
    AddSupplier(1, "Fresh Fields Wholesale");
    AddSupplier(2, "Old Mill Flour", true);
    SetText(1, "Info", "Fruit and vegetables");
    SetText(1, "DeliveryConditions", "Before seven at the back door");
    SetText(1, "Promotions", "Seasonal fruit ten percent off");
    TNSupplierView page;
    page.AfterConstruction();
    const auto printed = [&](unsigned char options) {
        page.OnReportOptions = [options](unsigned char &chosen) {
            chosen = options;
            return true;
        };
        TReport report;
        // Starts as the opposite of what is expected, so PrepareReport has to set it; the cancel
        // case below starts from false for the same reason.
        bool cancelled = true;
        EXPECT_TRUE(page.PrepareReport(report, cancelled));
        EXPECT_FALSE(cancelled);
        const QString pdf = Dir.filePath("list.pdf");
        report.ExportPdf(pdf);
        QProcess pdftotext;
        // The last argument sends the text to standard output. waitForFinished also answers false
        // when the program cannot be started. simplified turns line breaks and runs of blanks into
        // single spaces, so a phrase is found however the layout spaces it.
        pdftotext.start("pdftotext", {"-layout", pdf, "-"});
        EXPECT_TRUE(pdftotext.waitForFinished(60000));
        return QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
    };
    const QString plain = printed(0);
    EXPECT_TRUE(plain.contains("Fresh Fields Wholesale")) << plain.toStdString();
    EXPECT_FALSE(plain.contains("Old Mill Flour"));   // erased
    EXPECT_FALSE(plain.contains("Fruit and vegetables"));
    const QString withExtras = printed(1 | 4);
    EXPECT_TRUE(withExtras.contains("Remarks: Fruit and vegetables")) << withExtras.toStdString();
    EXPECT_TRUE(withExtras.contains("Promotions: Seasonal fruit ten percent off"));
    EXPECT_FALSE(withExtras.contains("Before seven"));
    EXPECT_TRUE(printed(2).contains("Delivery conditions: Before seven at the back door"));

    page.OnReportOptions = [](unsigned char &chosen) {
        chosen = 0;
        return false;
    };
    TReport report;
    bool cancelled = false;
    EXPECT_FALSE(page.PrepareReport(report, cancelled));
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
}

#ifdef PXDUMP_PATH
// pxlib reads the rows the dialog wrote at the places the shared supplier list reads them.
TEST_F(Suppliers, PxlibReadsTheSupplierAndMappingTables)
{
    Data.BusinessUnitDefs = {{2, "Bistro"}};
    Data.EnableVendorMapping = true;
    CreateMappingTable(Data.StockPath);
    VendorMapper()->Init(QString(), Data.StockPath);
    AddSupplier(1, "Northbank Beverages");
    TVendorDlg dialog;
    AnswerOk([](TVendorDlg &d) {
        d.Edit("Vendor Name")->setText("Bistro Drinks Service");
        d.Edit("City")->setText("Kortrijk");
        d.Edit("Zip/Postal Code")->setText("8500");
        d.Edit("StandartDiscount")->setText("2.5");
        d.Edit("E-Mail")->setText("service@bistrodrinks.example");
        d.ChannelButton(ocEMail)->setChecked(true);
        d.DayBox(true, 6)->setChecked(true);
        d.InUseBox()->setChecked(true);
        d.AddMapping(2, 1);
    });
    ASSERT_EQ(dialog.Add(), 2);

    const DbTest::TPxDump vendors = DbTest::PxDump(QDir(Data.StockPath).filePath(VendorsTable));
    ASSERT_EQ(vendors.Rows.size(), 2);
    ASSERT_EQ(vendors.Fields.size(), int(SupplierFields().size()));
    // Row 1 is the second row, the supplier the dialog added. The VD_ constants are field
    // positions, so a field moved within the table breaks these checks even if its name stays.
    const auto at = [&](int position) { return vendors.Rows[1][position]; };
    EXPECT_TRUE(vendors.Fields[VD_Vendor_Name].startsWith("Vendor Name:"));
    EXPECT_EQ(at(VD_ID), "2");
    EXPECT_EQ(at(VD_Vendor_Name), "Bistro Drinks Service");
    EXPECT_EQ(at(VD_City), "Kortrijk");
    EXPECT_EQ(at(VD_Posta_Code), "8500");
    EXPECT_EQ(at(VD_E_Mail), "service@bistrodrinks.example");
    // E-mail is 2 and the Sunday 32768, together 32770; as a signed 16-bit number that is 32770 -
    // 65536.
    EXPECT_EQ(at(VD_OrdersBy), "-32766");   // e-mail, even-week Sunday
    EXPECT_EQ(at(VD_InUse), "1");
    EXPECT_EQ(at(VD_StandartDiscount), "2.5000");
    EXPECT_EQ(at(VD_Deleted), "0");

    const DbTest::TPxDump mapping = DbTest::PxDump(QDir(Data.StockPath).filePath(MappingTable));
    ASSERT_EQ(mapping.Rows.size(), 1);
    EXPECT_EQ(mapping.Fields.size(), 3);
    EXPECT_EQ(mapping.Rows[0], (QStringList{"2", "2", "1"}));
}
#endif

// A damaged table, a row held by a till and a field of the wrong type end the change with a
// message naming the table, and the table's bytes stay as they were.
TEST_F(Suppliers, BadInputLosesNothing)
{
    // Lives outside the cases so that a lock taken in Damage still holds while the dialog tries to
    // store.
    std::unique_ptr<TestSupport::TTillRecordLock> till;
    struct TCase {
        const char *Name;
        std::function<void()> Damage;
        const char *Error;
    };
    const TCase cases[] = {
        {"header that does not read",
         [this] {
             // Opening for reading and writing does not truncate: the first 0x58 bytes are
             // overwritten and the rest stays.
             QFile file(QDir(Data.StockPath).filePath(VendorsTable));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.write(QByteArray(0x58, '\xff'));
         },
         "Can not open table. Reason: Vendors.DB: "},
        {"row held by a till",
         [this, &till] {
             till = std::make_unique<TestSupport::TTillRecordLock>(QDir(Data.StockPath).filePath(VendorsTable), 2);
             ASSERT_TRUE(till->Held);
         },
         "Can not store the supplier. Reason: Vendors.DB: Record locked by another user."},
        // The stations row is given with the supplier's: its table held, neither is written.
        {"stations table held by a till",
         [this, &till] {
             // Setup points the validities at this new table. With it in place the dialog has a
             // station bit to flip, so storing the supplier involves both tables.
             TFieldDefs fields;
             fields.Add(QStringLiteral("ID"), ftInteger);
             fields.Add(QStringLiteral("VALIDITY"), ftString, 16);
             DbTest::CreateTable(Data.StockPath, QStringLiteral("VendorsValid.dbf"), fields, 3);
             Validities().DefaultBitsSize = 8;
             Validities().SupplierValidity().Setup(3, Data.StockPath);
             till = std::make_unique<TestSupport::TTillRecordLock>(QDir(Data.StockPath).filePath(QStringLiteral("VendorsValid.dbf")), 0);
             ASSERT_TRUE(till->Held);
         },
         "Can not store the supplier. Reason: VendorsValid.dbf: "},
        {"field of the wrong type",
         [this] {
             // Rebuilds the table with the same fields, except that Delivery Time becomes text of
             // 10 characters. The rows went with the old file, so suppliers 1 and 2 are put back
             // for Change(2) to find.
             QFile::remove(QDir(Data.StockPath).filePath(VendorsTable));
             TTable table;
             table.SetDatabaseName(Data.StockPath);
             table.SetTableName(VendorsTable);
             for (const StockTables::TStockFieldDef &def : SupplierFields())
                 table.FieldDefs().Add(QString::fromLatin1(def.Name), qstrcmp(def.Name, "Delivery Time") == 0 ? ftString : def.Type,
                                       qstrcmp(def.Name, "Delivery Time") == 0 ? 10 : def.Size);
             table.CreateTable();
             table.Open();
             for (int id : {1, 2}) {
                 table.Append();
                 table.FieldByName("ID").SetAsInteger(id);
                 table.FieldByName("Vendor Name").SetAsString("Kept");
                 table.Post();
             }
         },
         "Can not store the supplier. Reason: Vendors.DB: the field Delivery Time is a text field"},
    };
    // The default session outlives this test, so its wait is kept here and put back at the end. At
    // 50 ms the cases with a held lock fail soon.
    const int wait = TSession::Default().LockWaitMs();
    TSession::Default().SetLockWaitMs(50);
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        AddSupplier(1, "Kept");
        AddSupplier(2, "Kept");
        c.Damage();
        // Taken after Damage: it is the damaged file that has to stay as it is.
        const QByteArray before = FileBytes(VendorsTable);
        TVendorDlg dialog;
        // A table that does not open shows no dialog.
        const bool opens = c.Error != cases[0].Error;
        // Comparing the pointers is enough, as c refers to an element of cases. Where no dialog
        // opens there is no modal run to answer.
        if (opens)
            TestSupport::AnswerNextModal([](QWidget *widget) {
                auto &d = dynamic_cast<TVendorDlg &>(*widget);
                d.Edit("Vendor Name")->setText("Changed");
                // The stations changed too: only changed values are written, and the stations row
                // goes with the supplier's.
                if (TQBits &stations = d.PosFrame()->GetBits(); stations.Size() > 0)
                    stations.SetBit(0, !stations.GetBit(0));
                d.OKButton()->click();
                // The error keeps the dialog open.
                EXPECT_TRUE(d.isVisible());
                d.CancelButton()->click();
            });
        EXPECT_FALSE(dialog.Change(2));
        EXPECT_EQ(dialog.isVisible(), false);
        ASSERT_EQ(Messages.size(), 1) << Messages.join('\n').toStdString();
        EXPECT_TRUE(Messages[0].startsWith(QString::fromLatin1(c.Error))) << Messages[0].toStdString();
        EXPECT_EQ(FileBytes(VendorsTable), before);
        // The list holds the ID column; empty means that no stations row was written when the
        // store was refused.
        if (const QString stations = QDir(Data.StockPath).filePath(QStringLiteral("VendorsValid.dbf")); QFile::exists(stations)) {
            EXPECT_EQ(DbTest::DbfreadRows(stations, QStringLiteral("ID")), QStringList());
        }
        // Lets the lock go before the next case rebuilds the tables.
        till.reset();
    }
    TSession::Default().SetLockWaitMs(wait);
}

// A supplier's stations row, its mapping rows and its own row are one change: a kill at any write
// of a new or a changed supplier leaves the three tables as before or as after.
TEST_F(Suppliers, StoreIsWholeAtEveryKill)
{
    Data.BusinessUnitDefs = {{2, "Bistro"}};
    Data.EnableVendorMapping = true;
    CreateMappingTable(Data.StockPath);
    VendorMapper()->Init(QString(), Data.StockPath);
    TFieldDefs fields;
    fields.Add(QStringLiteral("ID"), ftInteger);
    fields.Add(QStringLiteral("VALIDITY"), ftString, 16);
    TIndexDefs indexes;
    indexes.Add(QStringLiteral("ID"), QStringLiteral("ID"));
    DbTest::CreateTable(Data.StockPath, QStringLiteral("VendorsValid.dbf"), fields, 3, indexes);
    Validities().DefaultBitsSize = 8;
    AddSupplier(1, "Brewery");
    AddSupplier(4, "Bistro drinks");
    // store points Data at other folders, so the fixture's own are kept here and put back before
    // TearDown.
    const QString stock = Data.StockPath, retail = Data.RetailPath;
    // Runs one whole store, dialog answer included, on the folders under the root it is handed. An
    // id of 0 means a new supplier, which gets 5 because 4 is the highest number stored.
    const auto store = [&](const QString &root, int id) {
        Data.StockPath = root + "/stock/";
        Data.RetailPath = root + "/retail/";
        // Setup fixes the folder of the stations table, so it is repeated for the new root before
        // the dialog is built.
        Validities().SupplierValidity().Setup(3, Data.StockPath);
        TVendorDlg dialog;
        AnswerOk([](TVendorDlg &d) {
            d.Edit("Vendor Name")->setText("Fresh drinks");
            d.AddMapping(2, 1);
        });
        if (id)
            EXPECT_TRUE(dialog.Change(id));
        else
            EXPECT_EQ(dialog.Add(), 5);
    };
    QTemporaryDir work;
    const auto finished = KillHarness::EachKillLeavesOldOrNew(
        Dir.path(), work.path(),
        {{QStringLiteral("new"), [&](const QString &root) { store(root, 0); }},
         {QStringLiteral("changed"), [&](const QString &root) { store(root, 4); }}},
        {QStringLiteral("STOCK/VENDORS.DB"), QStringLiteral("STOCK/VENDORSVALID.DBF"), QStringLiteral("STOCK/VENDORMAPPING.DB")},
        {QStringLiteral("stock")});
    Data.StockPath = stock;
    Data.RetailPath = retail;
    // The mapping table was empty at the start, so the one entry after the finished change is the
    // mapping added in the dialog.
    EXPECT_EQ(finished.value(QStringLiteral("changed")).value(QStringLiteral("STOCK/VENDORMAPPING.DB")).size(), 1);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

} // namespace
