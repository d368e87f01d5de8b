#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/ValidityEx.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "purchasing/suppliers/SupplierTable.h"
#include "purchasing/suppliers/SupplierView.h"
#include "purchasing/suppliers/VendorDlg.h"
#include "testing/ModalAnswer.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace SupplierTable;

namespace {

// A stock folder with Vendors.DB and a retail folder with the product-supplier rows.
class Suppliers : public ::testing::Test {
protected:
    void SetUp() override
    {
        Data.StockPath = Dir.filePath("stock") + "/";
        Data.RetailPath = Dir.filePath("retail") + "/";
        Data.DataPath = Dir.filePath("data") + "/";
        Data.IniPath = Dir.filePath("ini") + "/";
        for (const QString &folder : {Data.StockPath, Data.RetailPath, Data.DataPath, Data.IniPath})
            ASSERT_TRUE(QDir().mkpath(folder));
        SetDravikData(&Data);
        FreeValidities();
        CreateSupplierTable(Data.StockPath);
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Messages << text;
            return MessageBoxes::OkButton;
        });
    }
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        FreeProductBaseLists();
        FreeValidities();
        SetDravikData(nullptr);
    }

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
    // Runs the dialog's next modal run with `fill`, then OK.
    static void AnswerOk(std::function<void(TVendorDlg &)> fill)
    {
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

TEST_F(Suppliers, NewSupplierGetsHighestNumberPlusOneErasedRowsCounted)
{
    struct TCase {
        std::vector<std::pair<int, bool>> Stored;   // number, erased
        int Expected;
    };
    const TCase cases[] = {{{}, 1}, {{{3, false}, {7, true}}, 8}, {{{2, false}}, 3}};
    for (const TCase &c : cases) {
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
            d.Edit("E-Mail")->setText("orders@weekly.example");
            d.ChannelButton(ocEMail)->setChecked(true);
            d.DayBox(false, 0)->setChecked(true);   // odd-week Monday
            d.DayBox(true, 6)->setChecked(true);    // even-week Sunday
        });
        ASSERT_TRUE(dialog.Change(4));
    }
    auto table = Vendors();
    ASSERT_TRUE(table->Locate("ID", {4}));
    EXPECT_EQ(table->FieldByName("OrdersBy").AsInteger(), -32762);
    table->Close();
    TVendorDlg again;
    TOrderScheme shown;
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

TEST_F(Suppliers, StandardDiscountIsCarriedIntoTheSuppliersConditions)
{
    StockTables::CreateTable(Data.RetailPath, "rtItemSupply.DBF",
                             {{"VENDOR_ID", ftInteger}, {"PRICE", ftCurrency}, {"DISCOUNT", ftCurrency}, {"NETPRICE", ftCurrency}}, {});
    {
        TTable supply;
        supply.SetDatabaseName(Data.RetailPath);
        supply.SetTableName("rtItemSupply.DBF");
        supply.Open();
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
    page.Delete();
    EXPECT_EQ(page.Source().rowCount(), 1);
    auto table = Vendors();
    ASSERT_TRUE(table->Locate("ID", {2}));
    EXPECT_TRUE(table->FieldByName("Deleted").AsBoolean());
}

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
    EXPECT_EQ(options, 0);
}

} // namespace
