/*
 * Drives the package dialog and the supplier conditions dialog against small tables built in a
 * temporary folder. SetUp makes the tables, then the key generator and one product. A test queues
 * its answers, calls Add or AddNew, and compares the returned package or the filled record with
 * worked figures. The package dialog writes its own row, while a conditions record is stored by a
 * separate call to AppendSupplyCondition. What landed on disk is read by field position with
 * Python's dbfread, or compared as raw bytes where nothing may change.
 */
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/KeyGen.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductPackages.h"
#include "products/ProductsList.h"
#include "purchasing/StockTables.h"
#include "purchasing/suppliers/SupplierTable.h"
#include "purchasing/suppliers/SupplyDialogs.h"
#include "testing/ModalAnswer.h"
#include "testing/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <tuple>
#include <unistd.h>

namespace {

using StockTables::TStockFieldDef;

// Retail, data and stock folders: product 7 (sale unit 2 "BOTTLE") with a package "Six" of 6
// (ID 11), suppliers 1 "Zeta Foods" and 2 "Alpha Drinks" (paid in currency 3 at 1.5, standard
// discount 10), currencies 1 EUR (local), 3 USD at 1.5 and 4 GBP without a rate.
class SupplyDialogs : public ::testing::Test {
protected:
    // The order matters: folders first, then the settings, then the key table before the TKeyGen
    // that works on it. The bad-table test calls this again by hand for each case.
    void SetUp() override
    {
        // The paths end in a slash because table names are appended to them directly.
        for (QString *folder : {&Retail, &Data, &Stock}) {
            *folder = Dir.filePath(folder == &Retail ? "retail" : folder == &Data ? "data" : "stock") + "/";
            ASSERT_TRUE(QDir().mkpath(*folder));
        }
        Settings.DataPath = Data;
        Settings.StockPath = Stock;
        Settings.RetailPath = Retail;
        SetDravikData(&Settings);
        CreateKeyGenTable(Data);
        KeyGen = std::make_unique<TKeyGen>(Data);
        StockTables::CreateTable(Retail, "rtProdPack.DBF", PackFields(), {"ID", "PLU"});
        StockTables::CreateTable(Retail, "rtItemSupply.DBF", SupplyFields(), {"PLU"});
        StockTables::CreateTable(Data, "SaleUnits.DBF", {{"ID", ftInteger}, {"NAME", ftString, 20}}, {});
        Rows(Data, "SaleUnits.DBF", {{1, "PIECE"}, {2, "BOTTLE"}});
        StockTables::CreateTable(Data, "PAYMENTS.DBF",
                                 {{"ID", ftInteger}, {"C_ABBREV", ftString, 5}, {"L_CASH", ftBoolean}, {"N_BUY_VAL", ftFloat}}, {});
        // The last value is the buying rate: 1.5 for USD turns 10 into 15, while 0.0 for GBP means
        // that there is none and amounts stay as typed.
        Rows(Data, "PAYMENTS.DBF", {{1, "EUR", true, 1.0}, {2, "CARD", false, 0.0}, {3, "USD", true, 1.5}, {4, "GBP", true, 0.0}});
        SupplierTable::CreateSupplierTable(Stock);
        {
            TTable vendors;
            vendors.SetDatabaseName(Stock);
            vendors.SetTableName(SupplierTable::VendorsTable);
            vendors.Open();
            for (const auto &[id, name, currency, discount] :
                 {std::tuple{1, "Zeta Foods", 0, 0}, std::tuple{2, "Alpha Drinks", 3, 100000}}) {
                vendors.Append();
                vendors.FieldByName("ID").SetAsInteger(id);
                vendors.FieldByName("Vendor Name").SetAsString(name);
                vendors.FieldByName("Currency").SetAsInteger(currency);
                vendors.FieldByName("StandartDiscount").SetAsCurrencyRaw(discount);
                vendors.Post();
            }
        }
        // Given in the order of PackFields: ID 11, product 7, QTY 6 and ITEMS_QTY 6. CONTAIN_ID is
        // 0 because the package holds bare sale units and no other package.
        Rows(Retail, "rtProdPack.DBF", {{11, 0, 0, 7, "Six", 6, 6, 0, 0.0, 0.0, 0.0, 0.0}});
        auto product = std::make_unique<TProductInfo>();
        product->SetID(7);
        product->UnitsID = 2;
        Products.Add(std::move(product));
        Messages.clear();
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Messages << text;
            return MessageBoxes::OkButton;
        });
    }
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        KeyGen.reset();
        SetDravikData(nullptr);
    }

    // The order is part of the test: Rows fills and ReadWithDbfread reads by position, so a field
    // moved here shifts both.
    static std::vector<TStockFieldDef> PackFields()
    {
        return {{"ID", ftInteger}, {"PACKAGEID", ftInteger}, {"LEVEL", ftInteger}, {"PLU", ftInteger}, {"NAME", ftString, 32},
                {"QTY", ftInteger}, {"ITEMS_QTY", ftInteger}, {"CONTAIN_ID", ftInteger}, {"WIDTH", ftFloat},
                {"HEIGHT", ftFloat}, {"DEPTH", ftFloat}, {"WEIGHT", ftFloat}};
    }
    // The product model reads positions 1, 2, 4 to 8 and 30; the rest is reached by name.
    static std::vector<TStockFieldDef> SupplyFields()
    {
        // The definitions are built from pointers into these bytes, so static keeps the names
        // alive after the return. The size check below fills the list with X9 to X28 on the first
        // call; later calls reuse it.
        static std::vector<QByteArray> fillers;
        std::vector<TStockFieldDef> fields = {{"ID", ftInteger}, {"PLU", ftInteger}, {"VENDOR_ID", ftInteger},
                                              {"DESCRIPT", ftString, 40}, {"ARTICUL", ftString, 32}, {"PACKAGE_ID", ftInteger},
                                              {"PACK_QTY", ftInteger}, {"PRICE", ftCurrency}, {"PREFFERED", ftBoolean}};
        for (int i = 9; i < 29; ++i) {
            if (fillers.size() < 20)
                fillers.push_back("X" + QByteArray::number(i));
            fields.push_back({fillers[size_t(i - 9)].constData(), ftInteger});
        }
        // Nine fields and twenty fillers come before it, which puts DISCOUNT at position 29 and
        // NETPRICE at 30, one of the positions the model reads.
        fields.push_back({"DISCOUNT", ftCurrency});
        fields.push_back({"NETPRICE", ftCurrency});
        fields.push_back({"L_DELETED", ftBoolean});
        return fields;
    }
    static void Rows(const QString &folder, const char *name, const std::vector<QVariantList> &rows)
    {
        TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName(name);
        table.Open();
        for (const QVariantList &row : rows) {
            table.Append();
            for (int i = 0; i < row.size(); ++i)
                table.Fields(i).SetValue(row[i]);
            table.Post();
        }
    }
    QByteArray Bytes(const QString &file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The rows as an independent reader sees them, one line per row, fields by position.
    QStringList ReadWithDbfread(const QString &file, const QString &positions) const
    {
        // Needs python3 with the dbfread module. positions is a comma list such as 4,5,2; the
        // values come back stripped and joined with bars. The exit code is checked because a
        // failed import would otherwise look like an empty table.
        QProcess python;
        python.start("/usr/bin/python3",
                     {"-c", "import sys, dbfread\n"
                            "t = dbfread.DBF(sys.argv[1], load=True)\n"
                            "for r in t.records:\n"
                            "    v = list(r.values())\n"
                            "    print('|'.join(str(v[int(p)]).strip() for p in sys.argv[2].split(',')))\n",
                      file, positions});
        EXPECT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    // The dialog is given the fixture's key generator, so it has to be made after SetUp and be
    // gone before TearDown resets KeyGen.
    std::unique_ptr<TPackageDef> PackageDialog()
    {
        return std::make_unique<TPackageDef>(Retail, Data, *KeyGen, &Products);
    }
    std::unique_ptr<TrtItemSupplierDlg> ConditionsDialog()
    {
        return std::make_unique<TrtItemSupplierDlg>(TrtItemSupplierDlg::TFolders{Retail, Data, Stock, 1}, *KeyGen, &Products);
    }

    QTemporaryDir Dir;
    QString Retail, Data, Stock;
    TDravikData Settings;
    std::unique_ptr<TKeyGen> KeyGen;
    TProductsList Products;
    QStringList Messages;
};

TEST_F(SupplyDialogs, PackagesCountTheUnitsOfWhatTheyContainAndAreReadAtTheModelsPositions)
{
    struct TCase {
        const char *Name;
        int Qty;
        int Contain;   // index in "Contain :"
        const char *Width;
        const char *Expected;   // NAME|QTY|ITEMS_QTY|CONTAIN_ID|WIDTH|LEVEL
    };
    // Tray holds 4 of package Six, so 4 * 6 = 24 units and CONTAIN_ID 11. Box holds 6 bare
    // bottles, so 6 units and CONTAIN_ID 0. A width that is no number is stored as 0.0 and does
    // not stop the dialog.
    const TCase cases[] = {
        {"Tray", 4, 1, "12.5", "Tray|4|24|11|12.5|0"},
        {"Box", 6, 0, "wide", "Box|6|6|0|0.0|0"},
    };
    for (const TCase &c : cases) {
        auto dialog = PackageDialog();
        TestSupport::AnswerNextModal([&c](QWidget *widget) {
            auto &d = dynamic_cast<TPackageDef &>(*widget);
            EXPECT_EQ(d.ContainList()->itemText(0), "BOTTLE");
            EXPECT_EQ(d.ContainList()->itemText(1), "Six");
            d.NameEdit()->setText(c.Name);
            d.QtySpin()->setValue(c.Qty);
            d.ContainList()->setCurrentIndex(c.Contain);
            d.WidthEdit()->setText(c.Width);
            d.OKButton()->click();
        });
        std::unique_ptr<TPackage> made = dialog->Add(7);
        ASSERT_TRUE(made);
        EXPECT_NE(made->ID, 0);
    }
    const QStringList rows = ReadWithDbfread(Retail + "rtProdPack.DBF", "4,5,6,7,8,2");
    // The first row is the package from SetUp; the two made here follow it in order.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1], cases[0].Expected);
    EXPECT_EQ(rows[2], cases[1].Expected);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
}

// For product 0 the package is handed back with ID 0 and the table is not touched. A blank name is
// refused without a message: the dialog stays open with the focus on the name.
TEST_F(SupplyDialogs, PackageDialogRefusesIncompleteInputAndStoresNothingForProductZero)
{
    auto dialog = PackageDialog();
    const QByteArray before = Bytes(Retail + "rtProdPack.DBF");
    TestSupport::AnswerNextModal([](QWidget *widget) {
        auto &d = dynamic_cast<TPackageDef &>(*widget);
        // A product not in the list is offered the first sale unit.
        EXPECT_EQ(d.ContainList()->itemText(0), "PIECE");
        d.NameEdit()->setText("  ");
        d.OKButton()->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.focusWidget(), d.NameEdit());   // the focus it gets once its window is active
        d.NameEdit()->setText("Loose");
        d.OKButton()->click();
    });
    std::unique_ptr<TPackage> made = dialog->Add(0);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->ID, 0);
    EXPECT_EQ(made->ItemsQty, 1);
    EXPECT_EQ(Bytes(Retail + "rtProdPack.DBF"), before);
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(SupplyDialogs, PackageWithoutANewIDIsNotStoredAndTheDialogStaysOpen)
{
    // Another program holds the package counter, so no ID can be had.
    TKeyGen other(Data);
    // GenerateKey holds the counter until CancelKey. The check makes sure that the hold is really
    // there; otherwise the dialog would get its ID and the test would prove nothing.
    ASSERT_NE(other.GenerateKey(KG_PACKAGE_ID), 0);
    const QByteArray before = Bytes(Retail + "rtProdPack.DBF");
    auto dialog = PackageDialog();
    TestSupport::AnswerNextModal([](QWidget *widget) {
        auto &d = dynamic_cast<TPackageDef &>(*widget);
        d.NameEdit()->setText("Crate");
        d.OKButton()->click();
        // After the failed store the dialog keeps its input and waits, so Cancel is needed to end
        // the modal run; Add then returns no package.
        EXPECT_TRUE(d.isVisible());
        d.CancelButton()->click();
    });
    EXPECT_FALSE(dialog->Add(7));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].startsWith("Can not store the package. Reason: rtProdPack.DBF: ")) << Messages[0].toStdString();
    EXPECT_EQ(Bytes(Retail + "rtProdPack.DBF"), before);
    other.CancelKey();
}

// Amounts are typed in the chosen currency and kept in the record after conversion. At 1.5 a price
// of 10 becomes 15, and 10 percent off gives 13.5. Without a discount a typed net price counts, 8
// * 1.5 = 12; with neither, the net price equals the price.
TEST_F(SupplyDialogs, AmountsAreConvertedAtTheBuyingRate)
{
    struct TCase {
        const char *Name;
        int Supplier;
        const char *Currency;
        // A null text leaves what choosing the supplier put into the field; an empty one clears
        // it.
        const char *Price, *Discount, *Netto;
        const char *ExpectedPrice, *ExpectedNet;
    };
    const TCase cases[] = {
        {"discounted in dollars", 1, "USD", "10", "10", "", "15", "13.5"},
        {"typed netto, no discount", 1, "USD", "10", "0", "8", "15", "12"},
        {"no netto, no discount", 1, "EUR", "10", "", "", "10", "10"},
        {"currency without a rate", 1, "GBP", "10", "", "7", "10", "7"},
        {"supplier's currency and discount", 2, nullptr, "10", nullptr, nullptr, "15", "13.5"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        auto dialog = ConditionsDialog();
        TSupplyRecord record;
        record.PLU = 7;
        record.UnitName = "BOTTLE";
        TestSupport::AnswerNextModal([&c](QWidget *widget) {
            auto &d = dynamic_cast<TrtItemSupplierDlg &>(*widget);
            // The supplier goes first because choosing it brings its own currency and discount,
            // which the lines below may then replace. The last case relies on this: supplier 2
            // brings USD and 10 percent.
            d.SupplierList()->setCurrentIndex(d.SupplierList()->findData(c.Supplier));
            if (c.Currency)
                d.CurrencyList()->setCurrentIndex(d.CurrencyList()->findText(c.Currency));
            d.PriceEdit()->setText(c.Price);
            if (c.Discount)
                d.DiscountEdit()->setText(c.Discount);
            if (c.Netto)
                d.NettoEdit()->setText(c.Netto);
            d.OKButton()->click();
        });
        ASSERT_TRUE(dialog->AddNew(record));
        EXPECT_EQ(record.CompanyID, c.Supplier);
        EXPECT_EQ(record.Price, Money::Parse(QString::fromLatin1(c.ExpectedPrice)));
        EXPECT_EQ(record.NetPrice, Money::Parse(QString::fromLatin1(c.ExpectedNet)));
        // No package list was given, so the conditions are for one sale unit.
        EXPECT_EQ(record.PackageID, 0);
        EXPECT_EQ(record.Qty, 1);
    }
}

// A given CompanyID locks the choice of supplier. Package 99 is not in the list, so nothing is
// selected, and OK is refused with the focus on the package list until an entry is chosen.
TEST_F(SupplyDialogs, ConditionsNeedAPackageTheListHoldsAndKeepTheGivenSupplier)
{
    TPackageList packages(Retail);
    packages.Load(7);
    TSupplyRecord record;
    record.PLU = 7;
    record.CompanyID = 2;
    record.PackageID = 99;
    record.UnitName = "BOTTLE";
    record.PackList = &packages;
    auto dialog = ConditionsDialog();
    TestSupport::AnswerNextModal([](QWidget *widget) {
        auto &d = dynamic_cast<TrtItemSupplierDlg &>(*widget);
        EXPECT_FALSE(d.SupplierList()->isEnabled());
        EXPECT_EQ(d.SupplierList()->currentData().toInt(), 2);
        EXPECT_EQ(d.PackageList()->currentIndex(), -1);
        EXPECT_EQ(d.PackageList()->itemText(1), QString("Six %1 6 BOTTLE").arg(QChar(0x2022)));
        d.OKButton()->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.focusWidget(), d.PackageList());
        d.PackageList()->setCurrentIndex(1);
        d.OKButton()->click();
    });
    ASSERT_TRUE(dialog->AddNew(record));
    EXPECT_EQ(record.CompanyID, 2);
    EXPECT_EQ(record.PackageID, 11);
    EXPECT_EQ(record.Qty, 6);
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(SupplyDialogs, PackageAddedFromTheConditionsIsChosenAndItsRowReadByTheModel)
{
    TPackageList packages(Retail);
    packages.Load(7);
    TSupplyRecord record;
    record.PLU = 7;
    record.UnitName = "BOTTLE";
    record.PackList = &packages;
    auto dialog = ConditionsDialog();
    TestSupport::AnswerNextModal([](QWidget *widget) {
        auto &d = dynamic_cast<TrtItemSupplierDlg &>(*widget);
        d.SupplierList()->setCurrentIndex(d.SupplierList()->findText("Zeta Foods"));
        // The inner answer is queued just before the click that opens the package dialog, while
        // the outer dialog is still running. The click returns once the inner dialog has closed,
        // so the new package can be checked right after it.
        TestSupport::AnswerNextModal([](QWidget *inner) {
            auto &p = dynamic_cast<TPackageDef &>(*inner);
            p.NameEdit()->setText("Crate");
            p.QtySpin()->setValue(4);
            p.ContainList()->setCurrentIndex(1);
            p.OKButton()->click();
        });
        d.AddPackageButton()->click();
        // Four of package Six make 4 * 6 = 24 bottles, and the new package is selected without a
        // further step.
        EXPECT_EQ(d.PackageList()->currentText(), QString("Crate %1 24 BOTTLE").arg(QChar(0x2022)));
        d.PriceEdit()->setText("30");
        d.OKButton()->click();
    });
    ASSERT_TRUE(dialog->AddNew(record));
    EXPECT_EQ(record.Qty, 24);
    // PackList points at packages, so the new package has joined the caller's list next to Six.
    EXPECT_EQ(packages.Count(), 2);
    // AddNew fills the record without storing it; this call writes the row, which is why a single
    // one is found below.
    const int id = SupplierTable::AppendSupplyCondition(Retail, *KeyGen, record);
    // PLU, VENDOR_ID, ARTICUL, PACKAGE_ID, PACK_QTY, PRICE, PREFFERED, NETPRICE; ID and DISCOUNT.
    const QStringList rows = ReadWithDbfread(Retail + "rtItemSupply.DBF", "1,2,4,5,6,7,8,30,0,29");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], QString("7|1||%1|24|30.0|False|30.0|%2|0.0").arg(record.PackageID).arg(id));
}

// The package cases go through the dialog and the supply cases straight through
// AppendSupplyCondition. Both must name the table in the error and leave its bytes alone.
TEST_F(SupplyDialogs, BadTablesLoseNothing)
{
    int till = -1;
    struct TCase {
        const char *Name;
        const char *Table;
        std::function<void(const QString &)> Damage;
        const char *Reason;
    };
    // Recreates the table empty, with the named field turned into text of 10 characters, so that a
    // value of the usual kind no longer fits it. fields is taken by value because it is altered
    // here.
    const auto remake = [](const QString &file, std::vector<TStockFieldDef> fields, const char *field) {
        QFile::remove(file);
        for (TStockFieldDef &def : fields)
            if (qstrcmp(def.Name, field) == 0)
                def = {def.Name, ftString, 10};
        StockTables::CreateTable(QFileInfo(file).path(), QFileInfo(file).fileName(), fields, {});
    };
    const std::vector<TCase> cases = {
        {"package header", "rtProdPack.DBF", [](const QString &file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write(QByteArray(32, '\xff'));
         }, ""},
        {"package table held", "rtProdPack.DBF", [&till](const QString &file) {
             // An open file description lock conflicts with locks taken through other descriptors
             // of the same process. An ordinary fcntl lock would not, and the dialog under test
             // runs in this very process.
             till = ::open(QFile::encodeName(file).constData(), O_RDWR);
             // The braces matter: F_OFD_SETLK requires l_pid to be 0.
             struct flock lock {};
             lock.l_type = F_WRLCK;
             lock.l_whence = SEEK_SET;
             // A lock may lie beyond the end of a file, so this one byte can be held without
             // changing the table's contents.
             lock.l_start = off_t(0xEFFFFFFELL);
             lock.l_len = 1;
             ASSERT_EQ(::fcntl(till, F_OFD_SETLK, &lock), 0);
         }, "Table is busy."},
        {"package field of another kind", "rtProdPack.DBF", [&remake](const QString &file) { remake(file, PackFields(), "QTY"); },
         "the field QTY is a text field"},
        {"supply header", "rtItemSupply.DBF", [](const QString &file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write(QByteArray(32, '\xff'));
         }, ""},
        {"supply field of another kind", "rtItemSupply.DBF",
         [&remake](const QString &file) { remake(file, SupplyFields(), "PRICE"); }, "the field PRICE is a text field"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        const QString file = Retail + c.Table;
        c.Damage(file);
        // Taken after the damage, so the test asks that the damaged table be left as it is.
        const QByteArray before = Bytes(file);
        QString error;
        if (QString(c.Table) == "rtProdPack.DBF") {
            // Keeps the case with the held lock short. The session is shared, so the wait is
            // raised again after the dialog.
            TSession::Default().SetLockWaitMs(50);
            auto dialog = PackageDialog();
            TestSupport::AnswerNextModal([](QWidget *widget) {
                auto &d = dynamic_cast<TPackageDef &>(*widget);
                d.NameEdit()->setText("Crate");
                d.OKButton()->click();
                EXPECT_TRUE(d.isVisible());
                d.CancelButton()->click();
            });
            EXPECT_FALSE(dialog->Add(7));
            TSession::Default().SetLockWaitMs(5000);
            ASSERT_EQ(Messages.size(), 1);
            error = Messages[0];
        } else {
            TSupplyRecord record;
            record.PLU = 7;
            record.CompanyID = 1;
            // AppendSupplyCondition reports a failure by an exception, while the dialog shows a
            // message; both texts end up in error. If nothing is thrown, error stays empty and the
            // check below fails.
            try {
                SupplierTable::AppendSupplyCondition(Retail, *KeyGen, record);
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
        }
        const QString operation = QString(c.Table) == "rtProdPack.DBF" ? "the package" : "the delivery conditions";
        EXPECT_TRUE(error.startsWith(QString("Can not store %1. Reason: %2: %3").arg(operation, c.Table, c.Reason))) << error.toStdString();
        EXPECT_EQ(Bytes(file), before);
        // Closing the descriptor drops the lock before the next case rebuilds the tables. The
        // value -1 marks that none is held, so the other cases close nothing.
        if (till >= 0) {
            ::close(till);
            till = -1;
        }
    }
}

} // namespace
