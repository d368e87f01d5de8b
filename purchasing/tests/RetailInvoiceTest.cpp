/*
 * Drives the supplier invoice dialog, its delivery, price and printing helpers, and the postings
 * sheet against real table files that are built anew for each test. The installation class writes
 * deliveries, order lines, ledger and stock items; the fixture publishes their paths as the
 * program's global data and hooks the message boxes, so a test reads what the user would have been
 * told. Tests then work the dialog through its public methods, widgets and item delegates, and
 * check the document in memory, the stored columns or the raw file bytes. Recorders stand in for
 * stock acceptance and document printing. The fixture has to outlive each dialog, because dialogs
 * hold pointers into it.
 */
#include "core/Accounts.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/MoneyHelpers.h"
#include "core/Services.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/KeyGen.h"
#include "platform/report/Report.h"
#include "platform/report/ReportData.h"
#include "platform/ui/GridView.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "purchasing/StockTables.h"
#include "purchasing/invoices/InvoiceAccounts.h"
#include "purchasing/invoices/InvoicePrint.h"
#include "purchasing/invoices/RetailInvoice.h"
#include "purchasing/tests/InvoiceFixture.h"
#include "testing/ModalAnswer.h"
#include "testing/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTreeView>
#include <gtest/gtest.h>

using OrderTesting::M;

namespace {

// The order installation (suppliers 1 Fresh Fields, 2 Northbank, 3 Hillside; Cola 100, Milk 200,
// Flour 300, Water 500; packages 11 tray of 6 and 12 crate of 12) with the invoice tables, the
// deliveries of supplier 1 and an order's lines, a ledger, and stock items with accounts (Cola's
// VAT code 2, the others the product's own code 1).
class TInvoiceDialogInstallation : public OrderTesting::TOrderInstallation {
public:
    // The base class has run by now, so the Stock, Retail and Data paths exist, as does the order
    // line table that MakeOrderLines only opens and adds to.
    TInvoiceDialogInstallation()
    {
        CreateSupplierInvoiceTables(Stock);
        MakeDeliveries();
        MakeOrderLines();
        MakeLedger();
        // Cola gets code 1 here but code 2 in the stock item table. A Cola line at 6 % therefore
        // proves that the stock item's code won over the product's, which would give 21 %.
        for (const auto &[plu, name, vat] : {std::tuple{100, "Cola", 1}, std::tuple{200, "Milk", 1}, std::tuple{300, "Flour", 1},
                                             std::tuple{500, "Water", 1}}) {
            auto product = std::make_unique<TProductInfo>();
            product->SetID(plu);
            product->LongName = QString::fromLatin1(name);
            product->VatID = vat;
            Products.push_back(std::move(product));
        }
    }

    // The lookup hands out bare pointers that Products keeps owning, and it captures this, so a
    // setup must not be used after its installation is gone. A PLU without a product gives null,
    // which is the case of the delivery line for PLU 400.
    TInvoiceSetup InvoiceSetup() const
    {
        TInvoiceSetup setup = InvoiceTesting::InvoiceSetupOf(Data, Retail, Stock);
        setup.ProductInfo = [this](int plu) -> TProductInfo * {
            for (const auto &product : Products)
                if (product->PLU() == plu)
                    return product.get();
            return nullptr;
        };
        return setup;
    }

    // Adds one record and picks the field setter by the type of each value. Money goes in raw, so
    // its fraction stays exact; whatever is neither date, text nor Money is stored through
    // toInt(), so an amount has to be passed as Money. Fields that are not named are left as
    // Append made them.
    void Row(TTable &table, std::initializer_list<std::pair<const char *, QVariant>> values) const
    {
        table.Append();
        for (const auto &[name, value] : values) {
            TField &field = table.FieldByName(QString::fromLatin1(name));
            if (value.metaType().id() == QMetaType::QDate)
                field.SetAsDate(value.toDate());
            else if (value.metaType().id() == QMetaType::QString)
                field.SetAsString(value.toString());
            else if (value.metaType() == QMetaType::fromType<Money>())
                field.SetAsCurrencyRaw(value.value<Money>().Raw());
            else
                field.SetAsInteger(value.toInt());
        }
        table.Post();
    }

    // Held by pointer so that the addresses given out by the lookup stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<TProductInfo>> Products;
    // Dialogs get this as a bare pointer, so it has to live longer than they do.
    std::unique_ptr<TAccountList> Ledger;

private:
    // Builds one delivery for each reason to offer or to leave out a delivery, and inside delivery
    // 1 one line for each reason to take or to drop a line. Several tests rely on the exact IDs
    // and on the order of the rows.
    void MakeDeliveries()
    {
        StockTables::CreateTable(Stock, QStringLiteral("rtDelivery.DBF"),
                                 {{"ID", ftInteger}, {"VENDORID", ftInteger}, {"DELIV_DATE", ftDate}, {"REFERENCE", ftString, 32},
                                  {"DOC_NR", ftString, 16}, {"STATE", ftInteger}, {"INVOICEID", ftInteger}},
                                 {"ID"});
        StockTables::CreateTable(Stock, QStringLiteral("rtDelivDetls.DBF"),
                                 {{"ID", ftInteger}, {"DELIVERYID", ftInteger}, {"ORDERID", ftInteger}, {"PLU", ftInteger},
                                  {"PACKAGEID", ftInteger}, {"ITEMSQTY", ftInteger}, {"INVOICE", ftInteger}},
                                 {"DELIVERYID"});
        auto deliveries = Table(Stock, "rtDelivery.DBF");
        // Deliveries 1 and 3 are the usual ones: supplier 1, not invoiced, with 3 showing as not
        // accepted because of its state 0. The date is the ID plus one in March 2026, so delivery
        // 1 is of 2 March and delivery 3 of 4 March, the dates the selection test expects.
        const struct { int ID, Vendor; const char *Reference, *Nr; int State, Invoice; } headers[] = {
            {1, 1, "Van 4", "DEL1", 1, 0}, {2, 1, "", "DEL2", 1, 7}, {3, 1, "R3", "DEL3", 0, 0},
            {4, 1, "", "DEL4", 2, 0}, {5, 2, "", "DEL5", 1, 0}, {6, 1, "", "", 1, 0}};
        for (const auto &h : headers)
            Row(*deliveries, {{"ID", h.ID}, {"VENDORID", h.Vendor}, {"DELIV_DATE", QDate(2026, 3, h.ID + 1)},
                              {"REFERENCE", QString::fromLatin1(h.Reference)}, {"DOC_NR", QString::fromLatin1(h.Nr)},
                              {"STATE", h.State}, {"INVOICEID", h.Invoice}});
        auto lines = Table(Stock, "rtDelivDetls.DBF");
        const struct { int Delivery, Order, Plu, Package, Items, Invoice; } rows[] = {
            {1, 5, 100, 11, 12, 0},    // order price: the order line is of this package
            {1, 5, 200, 0, 6, 0},      // the order line is of another package: the supply price
            {1, 0, 500, 12, 0, 0},     // nothing delivered
            {1, 0, 400, 0, 3, 0},      // no such product
            {1, 0, 100, 12, 24, 1},    // invoiced already
            {2, 0, 100, 11, 6, 0},     // its delivery is invoiced
            {3, 0, 300, 0, 5, 0},
        };
        // Line IDs run on over all deliveries in the order of the array: Cola of delivery 1 is 1,
        // Milk is 2 and Flour of delivery 3 is 7. Tests compare FDelivRecord with these, so a new
        // row belongs at the end.
        int id = 0;
        for (const auto &r : rows)
            Row(*lines, {{"ID", ++id}, {"DELIVERYID", r.Delivery}, {"ORDERID", r.Order}, {"PLU", r.Plu}, {"PACKAGEID", r.Package},
                         {"ITEMSQTY", r.Items}, {"INVOICE", r.Invoice}});
    }

    // Both lines belong to order 5, which the first two lines of delivery 1 name. Cola's price of
    // 9.00 differs from the supplier's 10.00, so a test can tell which of the two was taken.
    void MakeOrderLines()
    {
        auto lines = Table(Stock, "rtOrdDetls.DBF");
        Row(*lines, {{"ID", 1}, {"ORDERID", 5}, {"PLU", 100}, {"VENDORID", 1}, {"PACKAGEID", 11},
                     {"PACKPRICE", QVariant::fromValue(M("9.00"))}, {"DISCOUNT", QVariant::fromValue(M("2"))},
                     {"OPNBKPR1", QVariant::fromValue(M("11.00"))}, {"OPNBKPR2", QVariant::fromValue(M("12.00"))}});
        // The delivery line for Milk has package 0 and this one package 12, so they do not match.
        // The 99.00 is there to stand out if it were used all the same.
        Row(*lines, {{"ID", 2}, {"ORDERID", 5}, {"PLU", 200}, {"VENDORID", 1}, {"PACKAGEID", 12},
                     {"PACKPRICE", QVariant::fromValue(M("99.00"))}});
    }

    // Accounts 10 purchase "6000", 11 input VAT "4110", 12 discounts "6090" (credit), and the stock
    // items with their accounts and VAT codes.
    void MakeLedger()
    {
        // Accounts 10 and 13 share the number 6000 but lie on opposite sides. That pair is what
        // gives the joining of postings something to join.
        Ledger = InvoiceTesting::MakeLedger(Data, {{10, "6000", "Purchase", 0}, {11, "4110", "Input VAT", 0},
                                                   {12, "6090", "Discounts", 1}, {13, "6000", "Purchase returns", 1}});
        // Clears whatever files carry this table's name, companions with other extensions
        // included, so that CreateTable starts from the field list below.
        for (const QString &file : QDir(Retail).entryList({QStringLiteral("rtStockItem.*")}))
            QFile::remove(QDir(Retail).filePath(file));
        TTable items;
        items.SetDatabaseName(Retail);
        items.SetTableName("rtStockItem.DBF");
        for (const char *field : {"PLU", "VAT", "TAKE_ACC", "INTVAT_ACC", "ENV_TAX"})
            items.FieldDefs().Add(QString::fromLatin1(field), ftInteger);
        items.IndexDefs().Add("PLU", "PLU");
        items.CreateTable();
        items.Open();
        Row(items, {{"PLU", 100}, {"VAT", 2}, {"TAKE_ACC", 10}, {"INTVAT_ACC", 11}, {"ENV_TAX", 12}});
        // Milk's VAT is left unset, and the postings test expects 21 % for it, the rate of its
        // product code 1. Its ENV_TAX names account 13 instead of Cola's 12, so its discounts land
        // on the credit side of 6000. Flour and Water get no record at all.
        items.Append();
        items.FieldByName("PLU").SetAsInteger(200);
        items.FieldByName("TAKE_ACC").SetAsInteger(10);
        items.FieldByName("INTVAT_ACC").SetAsInteger(11);
        items.FieldByName("ENV_TAX").SetAsInteger(13);
        items.Post();
    }
};

// Notes each invoice ID it is handed, whether it accepts or not. An empty Reason accepts; any text
// refuses and is passed back as the reason.
class TRecordingAcceptor final : public IInvoiceAcceptor {
public:
    bool AcceptInvoice(int invoiceID, QString &reason) override
    {
        Accepted << invoiceID;
        reason = Reason;
        return Reason.isEmpty();
    }
    QList<int> Accepted;
    QString Reason;
};

// Takes the place of the preview and notes the template and a few published values. Values is one
// flat list: document number, number of lines (-1 if the object is no list), the first line's
// description if there is a line, and the supplier's name if one is published.
class TRecordingDocumentPrint final : public IDocumentPrint {
public:
    void PreviewDocument(const QString &templateFile, const IPublishedObject &data, QWidget *) override
    {
        Files << templateFile;
        // A name the class does not publish gives an invalid QVariant, which turns into an empty
        // text instead of ending the test.
        const auto read = [&data](const IPublishedObject &object, const char *name) {
            const TPublishedValue *value = object.PublishedClass().Find(QString::fromLatin1(name));
            return value ? value->Get(object) : QVariant();
        };
        const auto *list = dynamic_cast<const IReportObjectList *>(&data);
        Values << read(data, "frDocNr").toString() << QString::number(list ? list->Count() : -1);
        if (list && list->Count() > 0)
            Values << read(*list->Item(0), "frDescription").toString();
        // The supplier is published as a pointer to another object, so its name takes a second
        // read on that object. If nothing is published under the name, no entry is added.
        if (const QVariant supplier = read(data, "frSupplier"); supplier.isValid())
            Values << read(*supplier.value<const IPublishedObject *>(), "Name").toString();
    }
    QStringList Files, Values;
};

// Sets up the surroundings the dialogs expect and takes them down again. Boxes collects the texts
// of the message boxes, and Answer is the button each of them returns; a test may change it
// between two steps.
class RetailInvoiceFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        // A VAT code is the position in this list counted from one: code 1 is 21 % and code 2 is 6
        // %. The entries of -1 add no choice to the VAT drop-down, which shows the two rates and
        // "NO VAT".
        Data.VATS = {M("21"), M("6"), M("-1"), M("-1"), M("-1")};
        Data.StockPath = Inst.Stock;
        Data.DataPath = Inst.Data;
        Data.RetailPath = Inst.Retail;
        // The trailing slash matters, because file names are appended to FormsPath without a
        // separator. The folder starts without templates, so a test that wants one copies it in
        // first.
        Data.FormsPath = Inst.Dir.filePath(QStringLiteral("forms")) + u'/';
        QDir().mkpath(Data.FormsPath);
        SetDravikData(&Data);
        // Answers in place of the user, so no box waits for a click. The function captures the
        // fixture and must be taken out before the fixture goes.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return Answer;
        });
    }
    // The hook and the global data both point into this fixture, so they are withdrawn before its
    // members are destroyed. The print service and the product lists live outside it and would
    // otherwise carry over into the next test.
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        Services().DocumentPrint.Provide(nullptr);
        SetDravikData(nullptr);
        FreeProductBaseLists();
    }

    // Each call gives a new dialog with its own setup, while the acceptor, the ledger and the
    // tables are shared. A second dialog therefore sees what the first one has saved.
    std::unique_ptr<TRetailInvoice> Dialog()
    {
        auto dialog = std::make_unique<TRetailInvoice>(nullptr, &Acceptor, Inst.InvoiceSetup(), Inst.Ledger.get());
        return dialog;
    }

    // A new invoice of supplier 1 with the deliveries' lines, saved; its ID.
    int SavedFromDeliveries()
    {
        // Deliveries 1 and 3 give three lines: Cola 12 items, Milk 6 and Flour 5. A failed save is
        // reported with the boxes shown, but the function still returns, so callers get whatever
        // ID the document holds.
        auto dialog = Dialog();
        dialog->SelectSupplier(1);
        dialog->AddDeliveries({1, 3});
        EXPECT_TRUE(dialog->SaveInvoice()) << qPrintable(Boxes.join('\n'));
        return dialog->Doc().FID;
    }

    // Reads both invoice tables whole, headers included, so that comparing two results shows a
    // rewrite that leaves the field values alike.
    QByteArray InvoiceBytes() const
    {
        QByteArray bytes;
        for (const char *name : {"rtSupInv.DBF", "rtSupInvDtl.dbf"}) {
            QFile file(QDir(Inst.Stock).filePath(QString::fromLatin1(name)));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            bytes += file.readAll();
        }
        return bytes;
    }

    TInvoiceDialogInstallation Inst;
    TDravikData Data;
    TRecordingAcceptor Acceptor;
    QStringList Boxes;
    int Answer = MessageBoxes::OkButton;
};

// A new invoice's number is a forecast until it is saved. If the dialog shows INV8 and another
// station takes 8, the save has to store 9 and correct the number on screen.
TEST_F(RetailInvoiceFixture, NewInvoiceShowsThePredictedNumberAndStoresTheOneItGot)
{
    auto dialog = Dialog();
    dialog->PrepareNew();
    const QString predicted = dialog->DocumentEdit()->text();
    ASSERT_TRUE(predicted.startsWith(QStringLiteral("INV")));
    // Drops the three letters "INV" and keeps the number behind them.
    const int id = predicted.mid(3).toInt();
    {
        // Another station takes that number meanwhile.
        TKeyGen other(Inst.Data);
        // Getting the same number here shows that PrepareNew has not reserved it. AcceptKey is
        // what uses it up, so the dialog must ask again when it saves.
        ASSERT_EQ(other.GetNewID(KG_SUPPINVOICE), id);
        other.AcceptKey(id);
    }
    dialog->SelectSupplier(1);
    dialog->AddProduct(100);
    ASSERT_TRUE(dialog->SaveInvoice()) << qPrintable(Boxes.join('\n'));
    EXPECT_EQ(dialog->Doc().FID, id + 1);
    EXPECT_EQ(dialog->DocumentEdit()->text(), QStringLiteral("INV%1").arg(id + 1));
    EXPECT_EQ(Inst.Column("rtSupInv.DBF", "INV_NR"), QStringList{QStringLiteral("INV%1").arg(id + 1)});
}

// A product line takes the stock item's VAT code (else the product's) and the supplier's
// preferred package.
TEST_F(RetailInvoiceFixture, AddedProductTakesVatAndPreferredPackage)
{
    auto dialog = Dialog();
    dialog->SelectSupplier(1);
    dialog->AddProduct(100);
    dialog->AddProduct(500);
    ASSERT_EQ(dialog->Doc().Count(), 2);
    const TInvoiceItem *cola = dialog->Doc().Item(0);
    EXPECT_EQ(cola->Vat(), M("6"));              // stock item code 2
    EXPECT_EQ(cola->GetPackageID(), 11);          // preferred condition of supplier 1
    EXPECT_EQ(cola->PackPrice(), M("10.00"));
    EXPECT_EQ(dialog->Doc().Item(1)->Vat(), M("21"));   // no stock item: the product's code 1
}

// Delivery 1 has five lines, of which two come through: the one without items, the one with an
// unknown PLU and the one already invoiced are dropped. With the Flour line of delivery 3 the
// document holds three.
TEST_F(RetailInvoiceFixture, AddingDeliveriesTakesTheirLinesOnce)
{
    auto dialog = Dialog();
    dialog->SelectSupplier(1);
    dialog->ReferenceEdit()->setText(QStringLiteral("Own"));
    // Missing (99), invoiced (2) and repeated (1) deliveries add nothing.
    dialog->AddDeliveries({1, 99, 2, 3, 1});
    EXPECT_EQ(dialog->AddedDeliveries(), (QList<int>{1, 3}));
    // What the user typed stays in front, and the reference of each delivery taken is appended
    // with " / ". The repeated delivery 1 does not add "Van 4" a second time.
    EXPECT_EQ(dialog->ReferenceEdit()->text(), QStringLiteral("Own / Van 4 / R3"));
    TInvoiceDoc &doc = dialog->Doc();
    ASSERT_EQ(doc.Count(), 3);
    const TInvoiceItem *cola = doc.Item(0);
    EXPECT_EQ(cola->PLU(), 100);
    EXPECT_EQ(cola->GetPackageID(), 11);
    EXPECT_EQ(cola->ItemsQty(), 12);
    // 12 items delivered in trays of 6 make 2 packages.
    EXPECT_EQ(cola->PackQty(), 2);
    EXPECT_EQ(cola->PackPrice(), M("9.00"));     // the order's price and discount
    EXPECT_EQ(cola->Discount(), M("2"));
    EXPECT_EQ(cola->FOpenBookPrice1, M("11.00"));
    EXPECT_EQ(cola->FDeliveryID, 1);
    EXPECT_EQ(cola->FDelivRecord, 1);
    EXPECT_EQ(cola->FDeliveryName, QStringLiteral("DEL1"));
    EXPECT_EQ(cola->Vat(), M("6"));
    const TInvoiceItem *milk = doc.Item(1);
    EXPECT_EQ(milk->ItemsQty(), 6);
    EXPECT_EQ(milk->FDelivRecord, 2);
    // Checked first because the next line reads the price through this pointer.
    ASSERT_NE(milk->Package(), nullptr);
    EXPECT_EQ(milk->PackPrice(), milk->Package()->Price);   // the order line is of another package
    EXPECT_EQ(doc.Item(2)->PLU(), 300);
    EXPECT_EQ(doc.Item(2)->FDeliveryName, QStringLiteral("DEL3"));

    // A line from a delivery keeps its package and counts; a line of its own takes them.
    dialog->AddProduct(500);
    // Rows here are document lines: 0 is Cola from delivery 1 and 3 is the Water just added by
    // hand.
    QAbstractItemModel *lines = dialog->LineGrid()->SourceModel();
    for (const int tag : {4, 11, 12}) {
        EXPECT_FALSE(lines->flags(lines->index(0, dialog->LineColumn(tag))) & Qt::ItemIsEditable) << tag;
        EXPECT_TRUE(lines->flags(lines->index(3, dialog->LineColumn(tag))) & Qt::ItemIsEditable) << tag;
    }
    // Not all of a delivery line is locked: the column with tag 6 can still be edited, while the
    // one with tag 14 can not.
    EXPECT_TRUE(lines->flags(lines->index(0, dialog->LineColumn(6))) & Qt::ItemIsEditable);
    EXPECT_FALSE(lines->flags(lines->index(0, dialog->LineColumn(14))) & Qt::ItemIsEditable);
}

// An entry reads date, document number and reference with bullets between them, and a delivery in
// state 0 gets "NOT ACCEPTED" added. Of supplier 1's five deliveries only 1 and 3 are left after
// the exclusions.
TEST_F(RetailInvoiceFixture, SelectDeliveryOffersTheSuppliersOpenDeliveries)
{
    TSelectDeliveryDlg dialog;
    // Not offered: invoiced (2), closed (4), another supplier's (5) and those given (6).
    ASSERT_TRUE(dialog.Fill(Inst.Stock, 1, {6}));
    QStringList texts;
    for (int i = 0; i < dialog.List()->count(); ++i)
        texts << dialog.List()->item(i)->text();
    // Dates in the program's short date form.
    EXPECT_EQ(texts, (QStringList{ProgramDateText(QDate(2026, 3, 2)) + QStringLiteral(" \u2022 DEL1 \u2022 Van 4"),
                                  ProgramDateText(QDate(2026, 3, 4)) + QStringLiteral(" \u2022 DEL3 \u2022 R3 / NOT ACCEPTED")}));
    // OK with nothing ticked only beeps; the ticked ones come back in list order.
    EXPECT_FALSE(dialog.CanCloseOnOk());
    // The second entry is ticked before the first, so the result {1, 3} shows the order of the
    // list and not that of the clicks.
    dialog.List()->item(1)->setCheckState(Qt::Checked);
    dialog.List()->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(dialog.CanCloseOnOk());
    EXPECT_EQ(dialog.Checked(), (QList<int>{1, 3}));
    // Nothing to offer: no dialog, no choice.
    QList<int> ids = {1, 3, 6};
    // With 1, 3 and 6 given as taken already, supplier 1 has nothing left to offer. The list
    // passed in must come back as it was, since a caller goes on using it.
    EXPECT_FALSE(SelectDelivery(Inst.Stock, 1, ids));
    EXPECT_EQ(ids, (QList<int>{1, 3, 6}));
}

// The field that is left decides which one is worked out: leaving the price gives the net price,
// leaving the net price gives the price. 10 less 5 % is 9.5000, and 19 / 0.95 is 20.0000. The
// result is written with four decimals, while the field that was left keeps its text as typed. At
// 100 % the division would be by zero, so both texts stay.
TEST_F(RetailInvoiceFixture, DeliveryPriceBothWays)
{
    const struct {
        const char *Price, *Discount, *Net;
        bool NetLeft;
        const char *WantPrice, *WantNet;
    } cases[] = {
        {"10", "5", "0", false, "10", "9.5000"},
        {"0", "5", "19", true, "20.0000", "19"},
        {"3", "33.3333", "1", true, "1.5000", "1"},
        {"7", "100", "1", true, "7", "1"},   // 100 %: no price to derive, it stays
    };
    for (const auto &c : cases) {
        TDeliveryPrice dialog;
        dialog.PriceEdit()->setText(QString::fromLatin1(c.Price));
        dialog.DiscountEdit()->setText(QString::fromLatin1(c.Discount));
        dialog.NetPriceEdit()->setText(QString::fromLatin1(c.Net));
        c.NetLeft ? dialog.NetPriceExit() : dialog.PriceExit();
        EXPECT_EQ(dialog.PriceEdit()->text(), QString::fromLatin1(c.WantPrice)) << c.Price << " " << c.Discount;
        EXPECT_EQ(dialog.NetPriceEdit()->text(), QString::fromLatin1(c.WantNet)) << c.Price << " " << c.Discount;
    }
}

// The discount may not eat up more than the total, and the side of the limit follows the sign of
// the total. At 10.00 the percent may reach 100 but not 100.01; at -10.00 it may go down to -100
// but not to -100.5. In the other direction -150 and 150 are taken.
TEST_F(RetailInvoiceFixture, DiscountPercentLimits)
{
    const struct {
        int Items;
        const char *Percent;
        bool Taken;
        const char *Error;
    } cases[] = {
        {1, "100", true, ""},
        {1, "100.01", false, "Invalid input value : Amount more then total"},
        {1, "-150", true, ""},
        {-1, "-100", true, ""},
        {-1, "-100.5", false, "Invalid input value : Amount less then total"},
        {-1, "150", true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Percent);
        auto dialog = Dialog();
        dialog->SelectSupplier(1);
        dialog->AddProduct(500);
        // Price 10 with a quantity of 1 or -1 makes the total 10.00 or -10.00, which is what sets
        // the sign for the limit.
        dialog->Doc().Item(0)->SetPackPrice(M("10"));
        dialog->Doc().Item(0)->SetItemsQty(c.Items);
        // Row 1 is the discount kept in FInvDiscount. A refused percent leaves that at zero and
        // puts the reason in DiscountError; an accepted one leaves the error empty.
        EXPECT_EQ(dialog->SetDiscountPercent(1, QString::fromLatin1(c.Percent)), c.Taken);
        EXPECT_EQ(dialog->DiscountError(), QString::fromLatin1(c.Error));
        EXPECT_EQ(dialog->Doc().DiscountInfo().FInvDiscount, c.Taken ? M(c.Percent) : Money());
    }
}

// The model's worked example: 100.00 at 21 % and 50.00 at 6 % with discounts of 2, 3 and 1 %.
TEST_F(RetailInvoiceFixture, TotalsPanelShowsTheWorkedExample)
{
    // The discounts are taken one after the other, each from what the one before left: 150.00 less
    // 2 % is 147.00, less 3 % is 142.59, less 1 % is 141.1641. Together that is 8.8359, shown as
    // 8.84, and the third alone is 1.4259, shown as 1.43. The last total is 150.00 - 8.84 + 22.82
    // = 163.98.
    auto dialog = Dialog();
    dialog->SelectSupplier(1);
    const struct { int Plu; const char *Price, *Vat; } lines[] = {{500, "100.00", "21"}, {200, "50.00", "6"}};
    for (const auto &line : lines) {
        dialog->AddProduct(line.Plu);
        TInvoiceItem *item = dialog->Doc().Item(dialog->Doc().Count() - 1);
        // The package goes before price and quantity are set, so that the line is one item at the
        // given price and totals exactly 100.00 or 50.00.
        item->SetPackage(nullptr);
        item->SetPackPrice(M(line.Price));
        item->SetItemsQty(1);
        // Overrides the rate the product brought along: Milk would otherwise count at 21 % and not
        // at the 6 % of the example.
        item->SetVat(M(line.Vat));
    }
    // Writing into the grid's cells takes the same way as typing, so this also covers the step
    // from the cells to the totals.
    for (int row = 0; row < 3; ++row)
        dialog->DiscountGrid()->item(row, 1)->setText(QStringList{"2", "3", "1"}[row]);
    const QStringList want = {"150.00", "8.84", "22.82", "163.98"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dialog->TotalLabel(i)->text(), want[i]) << i;
    EXPECT_EQ(dialog->DiscountGrid()->item(2, 2)->text(), QStringLiteral("1.43"));
    // Typing an amount gives the percent of it.
    dialog->DiscountGrid()->item(0, 2)->setText(QStringLiteral("15.00"));
    EXPECT_EQ(dialog->DiscountGrid()->item(0, 1)->text(), QStringLiteral("10.00 %"));
    // No lines: empty totals.
    auto empty = Dialog();
    // An invoice without lines shows blank labels, not zeros.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(empty->TotalLabel(i)->text().isEmpty());
}

// The VAT drop-down: a rate's name gives its percent, "NO VAT" and any other text none, and a
// line without VAT belongs to no rate.
TEST_F(RetailInvoiceFixture, VatDropDownAndNoVat)
{
    auto dialog = Dialog();
    dialog->SelectSupplier(1);
    dialog->AddProduct(500);
    QTreeView *tree = dialog->LineGrid()->TreeView();
    // The index comes from the tree's own model and not from SourceModel(), because the delegate
    // is asked through the view and has to get an index of the view's model.
    const QModelIndex cell = tree->model()->index(0, dialog->LineColumn(13));
    QAbstractItemDelegate *delegate = tree->itemDelegateForIndex(cell);
    const struct { QString Text; const char *Percent; int Rates; } cases[] = {
        {GetVatName(2), "6", 1}, {GetVatName(0), "0", 0}, {QStringLiteral("junk"), "0", 0}, {GetVatName(1), "21", 1}};
    for (const auto &c : cases) {
        // Plays the view's part by hand: create the editor, fill it from the cell, change its text
        // and write it back. No window has to be shown for that.
        std::unique_ptr<QWidget> editor(delegate->createEditor(tree->viewport(), {}, cell));
        auto *box = qobject_cast<QComboBox *>(editor.get());
        ASSERT_NE(box, nullptr);
        delegate->setEditorData(box, cell);
        EXPECT_EQ(box->count(), 3);
        box->setEditText(c.Text);
        delegate->setModelData(box, tree->model(), cell);
        EXPECT_EQ(dialog->Doc().Item(0)->Vat(), M(c.Percent)) << qPrintable(c.Text);
        // The VAT list is brought up to date before it is counted. A line without VAT leaves it
        // empty, a line at 6 % or 21 % gives one rate.
        dialog->Doc().UpdateTotals();
        EXPECT_EQ(dialog->Doc().VatList().Count(), c.Rates) << qPrintable(c.Text);
    }
    EXPECT_EQ(GetVatName(0), QStringLiteral("NO VAT"));
}

// The package drop-down lists the supplier's packages and hands the line the chosen one, whose
// package ID (rtProdPack.DBF) is what the invoice stores.
TEST_F(RetailInvoiceFixture, PackageDropDownSetsThePackage)
{
    auto dialog = Dialog();
    dialog->SelectSupplier(1);
    dialog->AddProduct(100);
    QTreeView *tree = dialog->LineGrid()->TreeView();
    const QModelIndex cell = tree->model()->index(0, dialog->LineColumn(4));
    QAbstractItemDelegate *delegate = tree->itemDelegateForIndex(cell);
    std::unique_ptr<QWidget> editor(delegate->createEditor(tree->viewport(), {}, cell));
    auto *box = qobject_cast<QComboBox *>(editor.get());
    ASSERT_NE(box, nullptr);
    delegate->setEditorData(box, cell);
    // Supplier 1 sells Cola in two packages, the tray 11 and the crate 12. The line starts with
    // the tray, the preferred one, so index 1 is a real change.
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(1), QStringLiteral("Crate"));
    box->setCurrentIndex(1);
    delegate->setModelData(box, tree->model(), cell);
    const TInvoiceItem *line = dialog->Doc().Item(0);
    EXPECT_EQ(line->GetPackageID(), 12);
    // Choosing a package also replaces the line's price, here the tray's 10.00 by the crate's
    // 19.00.
    EXPECT_EQ(line->PackPrice(), M("19.00"));
    ASSERT_TRUE(dialog->SaveInvoice());
    // The stored value is the package ID 12, not the position 1 in the drop-down.
    EXPECT_EQ(Inst.Column("rtSupInvDtl.dbf", "PACKAGEID"), QStringList{"12"});
}

// Follows one dialog from empty to ready for acceptance and checks at each stage which commands
// are enabled. Then it marks a second, stored invoice as accepted and checks that it can only be
// looked at and printed.
TEST_F(RetailInvoiceFixture, CommandsByStateAndAcceptedInvoicesReadOnly)
{
    // Joins the names of the enabled commands in the order of this list, so one text comparison
    // covers both what is on and what is off.
    const auto on = [](TRetailInvoice &dialog) {
        QStringList names;
        for (const char *name : {"Save", "AddDelivery", "Delete", "AddProduct", "AddSupplier", "Accept", "Print"})
            if (dialog.Command(QString::fromLatin1(name))->isEnabled())
                names << QString::fromLatin1(name);
        return names.join(' ');
    };
    auto dialog = Dialog();
    dialog->UpdateActions();
    EXPECT_EQ(on(*dialog), "AddSupplier Print");
    // Print stays enabled without a supplier. It must not save an empty invoice, yet it still goes
    // on to look for the template, hence the one box.
    dialog->PrintClick();   // nothing to save: nothing is stored
    EXPECT_TRUE(Inst.Column("rtSupInv.DBF", "ID").isEmpty());
    EXPECT_EQ(Boxes, QStringList{Data.FormsPath + QStringLiteral("TRSupplierinvoice.fr3 not found")});
    dialog->SelectSupplier(1);
    dialog->UpdateActions();
    EXPECT_EQ(on(*dialog), "AddDelivery AddProduct AddSupplier Print");
    dialog->AddProduct(100);
    EXPECT_EQ(on(*dialog), "Save AddDelivery Delete AddProduct Print");   // a line without packages can not be accepted
    // Once there are lines the supplier is fixed, since their packages and prices were chosen for
    // that supplier. "AddSupplier" goes off together with the box.
    EXPECT_FALSE(dialog->SupplierBox()->isEnabled());
    // This changes the document behind the dialog's back, so UpdateActions has to be called by
    // hand. AddProduct above refreshed the commands itself.
    dialog->Doc().Item(0)->SetPackQty(1);
    dialog->UpdateActions();
    EXPECT_EQ(on(*dialog), "Save AddDelivery Delete AddProduct Accept Print");

    // An accepted invoice is only shown, printed and its postings exported.
    const int id = SavedFromDeliveries();
    auto header = Inst.Table(Inst.Stock, "rtSupInv.DBF");
    // Sets the state straight in the table, as the recording acceptor stores nothing. State 1 is
    // what makes the dialog treat the invoice as accepted.
    for (header->First(); !header->Eof(); header->Next())
        if (header->FieldByName("ID").AsInteger() == id) {
            header->Edit();
            header->FieldByName("STATE").SetAsInteger(1);
            header->Post();
        }
    // Lets go of the table before the dialog opens the same file.
    header.reset();
    auto shown = Dialog();
    ASSERT_TRUE(shown->LoadInvoice(id));
    EXPECT_EQ(shown->SupplierBox()->currentData().toInt(), 1);
    EXPECT_EQ(shown->ReferenceEdit()->text(), QStringLiteral("Van 4 / R3"));
    EXPECT_EQ(on(*shown), "Print");
    QAbstractItemModel *lines = shown->LineGrid()->SourceModel();
    // Goes through all columns, so a column added later must be read-only here as well.
    for (int column = 0; column < lines->columnCount(); ++column)
        EXPECT_FALSE(lines->flags(lines->index(0, column)) & Qt::ItemIsEditable) << column;
    // The cells are locked, and a call from code has to be turned down too.
    EXPECT_FALSE(shown->SetDiscountPercent(0, "5"));
    EXPECT_EQ(shown->DiscountGrid()->editTriggers(), QAbstractItemView::NoEditTriggers);

    // Printing it through the document template changes nothing stored.
    QFile::copy(TestSupport::SourceDir() + QStringLiteral("/forms/SupplierInvoice.fr3"), Data.FormsPath + QStringLiteral("SupplierInvoice.fr3"));
    auto print = std::make_shared<TRecordingDocumentPrint>();
    Services().DocumentPrint.Provide(print);
    // Taken just before printing, so a save hidden in PrintClick would show up as a difference.
    const QByteArray before = InvoiceBytes();
    shown->PrintClick();
    EXPECT_EQ(InvoiceBytes(), before);
    // With SupplierInvoice.fr3 in the folder the invoice goes to the document print service.
    // Without it, as at the start of this test, the dialog looked for TRSupplierinvoice.fr3
    // instead.
    EXPECT_EQ(print->Files, QStringList{Data.FormsPath + QStringLiteral("SupplierInvoice.fr3")});
    EXPECT_EQ(print->Values, (QStringList{QStringLiteral("INV%1").arg(id), "3", "Cola", "Fresh Fields"}));
    EXPECT_FALSE(shown->Change(999999));   // an invoice that is not there is not shown
}

// Accepting saves first and then asks the acceptor. If that refuses, the dialog stays open with
// the invoice already stored; if it agrees, the dialog closes with the result Accepted.
TEST_F(RetailInvoiceFixture, AcceptClosesOnlyWhenSavedAndAccepted)
{
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused);
        // Boxes and acceptor belong to the fixture and outlive one turn of the loop, so what the
        // refused turn left is cleared.
        Boxes.clear();
        Acceptor.Accepted.clear();
        Acceptor.Reason = refused ? QStringLiteral("the stock is closed") : QString();
        auto dialog = Dialog();
        dialog->SelectSupplier(1);
        dialog->AddDeliveries({1});
        dialog->show();
        dialog->AcceptClick();
        // The acceptor must have been called once, with the ID the save gave out. That the ID is
        // not 0 shows the invoice was stored before it was asked.
        EXPECT_EQ(Acceptor.Accepted, QList<int>{dialog->Doc().FID});
        EXPECT_NE(dialog->Doc().FID, 0);
        EXPECT_EQ(dialog->isVisible(), refused);
        EXPECT_EQ(dialog->result(), refused ? 0 : int(QDialog::Accepted));
        // Either way the user is told: the reason, or what was accepted.
        EXPECT_EQ(Boxes, refused ? QStringList{"Can not accept invoice. Reason: the stock is closed"}
                                 : QStringList{QStringLiteral("Invoice %1 is accepted.").arg(dialog->Doc().FDocNr)});
        EXPECT_FALSE(dialog->Doc().FDocNr.isEmpty());
        // After the refusal the dialog is still open. hide() puts it away without the question
        // that close() would ask.
        dialog->hide();
    }
}

// Closing by the title bar asks first; "No" keeps the dialog and what was entered.
TEST_F(RetailInvoiceFixture, ClosingAsksFirst)
{
    // Both ways out, the title bar and Escape, have to pass the same question. A line is added
    // first so that there is something to lose.
    auto dialog = Dialog();
    dialog->SelectSupplier(1);
    dialog->AddProduct(100);
    dialog->show();
    Answer = MessageBoxes::NoButton;
    dialog->close();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Boxes, QStringList{"Are you sure you want to cancel?"});
    Answer = MessageBoxes::YesButton;
    dialog->reject();   // Escape
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), int(QDialog::Rejected));
    // Leaving with "Yes" throws the entries away: no invoice has been stored.
    EXPECT_TRUE(Inst.Column("rtSupInv.DBF", "ID").isEmpty());
}

TEST_F(RetailInvoiceFixture, PostingsJoinedAndUnjoined)
{
    auto dialog = Dialog();
    dialog->SelectSupplier(1);
    dialog->AddDeliveries({1});   // Cola 12 x 9.00 / 6 less 2 %, Milk 6 items on the returns account
    dialog->Sheets()->setCurrentIndex(1);
    // Writes each posting as number, amount and, in brackets, how many shares it is made of. It
    // reads the accounts afresh at each call, so it can be used again after a change.
    const auto postings = [&dialog] {
        QStringList out;
        TAccounts &accounts = dialog->Accounts();
        for (int i = 0; i < accounts.Count(); ++i)
            out << accounts.GetItems(i)->Number + QStringLiteral(" ") + accounts.GetItems(i)->Amount.ToString(2)
                       + QStringLiteral(" [%1]").arg(accounts.GetItems(i)->Subitems().Count());
        return out;
    };
    // Cola: brutto 18.00, VAT 6 % of 17.64, discount 0.36; Milk: 6 x 1.00, VAT 21 %.
    const QStringList unjoined = {"6000 24.00 [2]", "4110 2.32 [2]", "6090 0.36 [1]"};
    // Worked out: Cola is 2 trays at 9.00, 18.00, and 2 % of that is 0.36. VAT is 6 % of 17.64,
    // 1.0584, plus 21 % of Milk's 6.00, 1.26, which makes 2.3184 or 2.32. Purchase is 18.00 + 6.00
    // = 24.00. The 0.36 has one share, as Milk has no discount yet.
    EXPECT_EQ(postings(), unjoined);
    dialog->JoinBox()->setChecked(true);
    EXPECT_EQ(postings(), unjoined);   // nothing of one number on opposite sides
    // Now Milk has a discount as well, and it goes to the credit account numbered 6000. Joined, it
    // is set off against the purchases under the same number, so three postings are left; apart
    // there are four.
    dialog->SetDiscountPercent(0, QStringLiteral("10"));
    const QStringList discounted = postings();
    ASSERT_EQ(discounted.size(), 3);
    dialog->JoinBox()->setChecked(false);
    EXPECT_EQ(postings().size(), 4);   // Milk's discount on the credit account 6000 stands again
    dialog->JoinBox()->setChecked(true);
    // Joining loses nothing: after switching it off and on again the same postings come out.
    EXPECT_EQ(postings(), discounted);

    // The export with every posting's shares, read back by LibreOffice.
    const QString xlsx = Inst.Dir.filePath(QStringLiteral("accounts.xlsx"));
    ASSERT_TRUE(dialog->ExportAccounts(xlsx));
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // Skipping ends the test here. The checks of the postings and of the export call itself have
    // run by then; only reading the file back is left out.
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    QProcess convert;
    convert.setWorkingDirectory(Inst.Dir.path());
    // A user profile inside the test's own folder keeps this run apart from a LibreOffice that may
    // be open on the machine and from its settings.
    convert.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + Inst.Dir.filePath(QStringLiteral("lo")), QStringLiteral("--headless"),
                            QStringLiteral("--convert-to"), QStringLiteral("csv"), QStringLiteral("--outdir"), Inst.Dir.path(), xlsx});
    // Starting with an empty profile can be slow, hence the limit of two minutes.
    ASSERT_TRUE(convert.waitForFinished(120000));
    QFile csv(Inst.Dir.filePath(QStringLiteral("accounts.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << convert.readAllStandardError().constData();
    const QStringList rows = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(rows.size(), 2);
    // Row 0 holds the headings, row 1 the account and row 2 the first share below it: PLU 100,
    // Cola, with its brutto 18.00 written as 18.
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("Account number,Account name,Debit,Credit,PLU"))) << qPrintable(rows[0]);
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("6000,Purchase,,"))) << qPrintable(rows[1]);
    EXPECT_TRUE(rows[2].contains(QStringLiteral(",100,Cola,18,"))) << qPrintable(rows[2]);
}

// "Accept as default" stores the line's price as the package's supplier price.
TEST_F(RetailInvoiceFixture, AcceptAsDefaultStoresTheSupplierPrice)
{
    auto dialog = Dialog();
    dialog->SelectSupplier(1);
    dialog->AddDeliveries({1});   // Cola at the order's 9.00 against the supplier's 10.00
    // Offered only where the line's price differs from the one stored for its package.
    ASSERT_TRUE(dialog->CanAcceptAsDefault(0));
    EXPECT_FALSE(dialog->CanAcceptAsDefault(1));   // Milk's price is its package's
    // Must be set up before AcceptAsDefault, which opens the price dialog and does not return
    // until it is closed. The dialog starts from the line: 9.00 less 2 % is 8.8200.
    TestSupport::AnswerNextModal([](QWidget *modal) {
        auto *price = dynamic_cast<TDeliveryPrice *>(modal);
        ASSERT_NE(price, nullptr);
        EXPECT_EQ(price->PriceEdit()->text(), QStringLiteral("9.0000"));
        EXPECT_EQ(price->NetPriceEdit()->text(), QStringLiteral("8.8200"));
        price->OKButton()->click();
    });
    dialog->AcceptAsDefault(0);
    // The line itself has not changed; the stored price has caught up with it, so there is no
    // difference left to accept.
    EXPECT_FALSE(dialog->CanAcceptAsDefault(0));   // no longer red
    auto supply = Inst.Table(Inst.Retail, "rtItemSupply.DBF");
    // Record 1 is the supplier's condition for the Cola tray. Price, discount and net price are
    // all written, so the three stay consistent with each other.
    ASSERT_TRUE(supply->Locate("ID", {1}));
    EXPECT_EQ(Money::FromRaw(supply->FieldByName("PRICE").AsCurrencyRaw()), M("9.00"));
    EXPECT_EQ(Money::FromRaw(supply->FieldByName("DISCOUNT").AsCurrencyRaw()), M("2"));
    EXPECT_EQ(Money::FromRaw(supply->FieldByName("NETPRICE").AsCurrencyRaw()), M("8.82"));
}

// The print module's lines: sorted by the products' names, with the package of the supplier's
// condition, the barcode of that package (else the last unit barcode, else "0") and "Stuks"
// where no condition matches.
TEST_F(RetailInvoiceFixture, PrintModuleLinesAndVariables)
{
    // The lines go in as Water, Cola, Cola, Flour, which is not the order of their names, so the
    // sorting has something to do.
    auto dialog = Dialog();
    dialog->SelectSupplier(1);
    dialog->AddProduct(500);   // Water: supplier 1 has no condition
    dialog->AddProduct(100);   // Cola in a tray
    dialog->AddProduct(100);   // Cola again, in a crate
    dialog->Doc().Item(2)->SetPackageID(12);
    dialog->AddDeliveries({3});   // Flour: supplier 3's condition
    // Four lines of 2 packages each make the total of 8 checked further down.
    for (int i = 0; i < dialog->Doc().Count(); ++i)
        dialog->Doc().Item(i)->SetPackQty(2);
    ASSERT_TRUE(dialog->SaveInvoice());
    const int id = dialog->Doc().FID;

    // The print module reads the invoice from the tables by its ID and not from the dialog, so the
    // save above has to come first.
    TDataPrintInvoice data(Inst.InvoiceSetup(), Data.FormsPath);
    ASSERT_FALSE(data.HasErrors()) << qPrintable(data.ErrorText());
    data.Execute(id);
    const struct { int Plu; const char *Name, *Package; int PackageID, PerPack; const char *Barcode, *Discount, *SupplierPLU; } want[] = {
        {100, "Cola", "Tray", 11, 6, "5400000001118", "5", "S1"},
        {100, "Cola", "Crate", 12, 12, "5400000001001", "0", "S1"},
        {300, "Flour", "Stuks", 0, 0, "0", "0", ""},
        {500, "Water", "Stuks", 0, 0, "0", "0", ""},
    };
    ASSERT_EQ(data.Lines().size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        const TPrintSupplierInvoiceProduct &line = *data.Lines()[i];
        EXPECT_EQ(line.PLU, want[i].Plu);
        EXPECT_EQ(line.Name, want[i].Name);
        EXPECT_EQ(line.PackageName, want[i].Package);
        EXPECT_EQ(line.PackageID, want[i].PackageID);
        EXPECT_EQ(line.PackageQTY, want[i].PerPack);
        EXPECT_EQ(line.Barcode, want[i].Barcode);
        EXPECT_EQ(line.Discount, M(want[i].Discount));
        EXPECT_EQ(line.SupplierPLU, want[i].SupplierPLU);
        EXPECT_EQ(line.QTY, 2);
    }
    EXPECT_EQ(data.Lines()[0]->Price, dialog->Doc().Item(1)->GetNettoTotalInc());
    EXPECT_EQ(data.Lines()[0]->VAT, M("0.06"));
    EXPECT_EQ(data.TotalPackages(), 8);
    // A null value marks a variable that depends on the run, the date, the ID or the number; its
    // expected text is worked out in the loop.
    const struct { const char *Name, *Value; } variables[] = {
        {"SupplierName", "Fresh Fields"}, {"INVDATE", nullptr}, {"invid", nullptr}, {"INV_NR", nullptr}, {"Totalpackages", "8"}};
    for (const auto &v : variables) {
        QVariant value;
        ASSERT_TRUE(data.frordersGetValue(QString::fromLatin1(v.Name), value)) << v.Name;
        const QString name = QString::fromLatin1(v.Name).toUpper();
        const QString expected = v.Value ? QString::fromLatin1(v.Value)
                                 : name == "INVDATE" ? ProgramDateText(QDate::currentDate())
                                 : name == "INVID"   ? QString::number(id)
                                                     : QStringLiteral("INV%1").arg(id);
        EXPECT_EQ(value.toString(), expected) << v.Name;
    }
    QVariant other;
    // A name that is only the beginning of a known one, such as "SupplierName", is not answered.
    EXPECT_FALSE(data.frordersGetValue(QStringLiteral("Supplier"), other));

    // The shipped template prints them in that order; an unknown invoice prints empty values.
    QFile::copy(TestSupport::SourceDir() + QStringLiteral("/forms/TRSupplierinvoice.fr3"), Data.FormsPath + QStringLiteral("TRSupplierinvoice.fr3"));
    // The unknown 999 comes second on the same object, so it also shows that Execute drops what
    // the first invoice had loaded: neither its supplier nor its 8 packages may turn up again.
    for (const int printed : {id, 999}) {
        SCOPED_TRACE(printed);
        data.Execute(printed);
        TReport report;
        ASSERT_TRUE(data.OpenReport(report)) << qPrintable(Boxes.join('\n'));
        const QString pdf = Inst.Dir.filePath(QStringLiteral("invoice%1.pdf").arg(printed));
        report.ExportPdf(pdf);
        const QString text = OrderTesting::PdfText(pdf);
        if (printed == id) {
            for (const char *part : {"Fresh Fields", "5400000001118", "Tray x6", "Stuks x0", "Total packages: 8"})
                EXPECT_TRUE(text.contains(QString::fromLatin1(part))) << part << "\n" << qPrintable(text);
            // The positions in the PDF's text stand for the order on paper.
            EXPECT_LT(text.indexOf(QStringLiteral("Cola")), text.indexOf(QStringLiteral("Flour")));
            EXPECT_LT(text.indexOf(QStringLiteral("Flour")), text.indexOf(QStringLiteral("Water")));
        } else {
            EXPECT_TRUE(text.contains(QStringLiteral("Total packages: 0"))) << qPrintable(text);
            EXPECT_FALSE(text.contains(QStringLiteral("Fresh Fields")));
        }
    }
    EXPECT_TRUE(Boxes.isEmpty());

    // Without the document template the dialog prints through the module; a missing module
    // template says so.
    QFile::remove(Data.FormsPath + QStringLiteral("TRSupplierinvoice.fr3"));
    // The service is there but must stay unused: the folder has no SupplierInvoice.fr3, so the
    // dialog goes to the print module, which then reports its own missing template.
    auto print = std::make_shared<TRecordingDocumentPrint>();
    Services().DocumentPrint.Provide(print);
    dialog->PrintClick();
    EXPECT_TRUE(print->Files.isEmpty());
    EXPECT_EQ(Boxes, QStringList{Data.FormsPath + QStringLiteral("TRSupplierinvoice.fr3 not found")});
}

// A table that does not read ends the operation naming the table; nothing stored changes.
TEST_F(RetailInvoiceFixture, BadTablesEndTheOperationNamingTheTable)
{
    // Stored while the tables are still good, so the printing cases have a real invoice to look
    // for.
    const int id = SavedFromDeliveries();
    const QString lines = QDir(Inst.Stock).filePath(QStringLiteral("rtSupInvDtl.dbf"));
    const QString header = QDir(Inst.Stock).filePath(QStringLiteral("rtSupInv.DBF"));
    const QString supply = QDir(Inst.Retail).filePath(QStringLiteral("rtItemSupply.DBF"));
    // Each case spoils something, runs one operation and names the start of the message expected.
    // The text after the table name is left open where it depends on the kind of damage.
    const struct {
        const char *Case;
        std::function<void()> Spoil;
        std::function<void(RetailInvoiceFixture &)> Run;
        const char *Message;
    } cases[] = {
        {"damaged header", [&] {
             // The file is closed when this function ends, so the damage is on disk before the
             // operation runs.
             QFile file(lines);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // In a DBF header these four bytes hold the length of the header and that of a
             // record, so both become 65535 and no longer fit the file.
             file.seek(8);
             file.write("\xff\xff\xff\xff", 4);
         }, [id](RetailInvoiceFixture &) { printinvoice(false, id); }, "Can not print the invoice. Reason: rtSupInvDtl.dbf: "},
        {"field of another type", [&] { ASSERT_TRUE(OrderTesting::RetypeField(header, "INV_DATE", 'L')); },
         [id](RetailInvoiceFixture &) { printinvoice(false, id); }, "Can not print the invoice. Reason: rtSupInv.DBF: "},
        {"row locked by another program", [] {}, [](RetailInvoiceFixture &f) {
             // Reaches the write to the supply table by the normal way: the price dialog is
             // confirmed, and saving then meets the locked record.
             auto dialog = f.Dialog();
             dialog->SelectSupplier(1);
             dialog->AddDeliveries({1});
             TestSupport::AnswerNextModal([](QWidget *modal) { static_cast<TDeliveryPrice *>(modal)->OKButton()->click(); });
             dialog->AcceptAsDefault(0);
         }, "Can not accept as default. Reason: rtItemSupply.DBF: Record locked by another user."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        // All three tables are kept as they were before the damage, for the comparison and for
        // putting them back.
        QMap<QString, QByteArray> saved;
        for (const QString &path : {lines, header, supply}) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            saved[path] = file.readAll();
        }
        c.Spoil();
        // Only the locking case takes the lock. It has to be held while the operation runs and is
        // released before the file is read again below.
        std::unique_ptr<OrderTesting::TTillRecordLock> till;
        if (QString::fromLatin1(c.Case).startsWith(QStringLiteral("row locked")))
            till = std::make_unique<OrderTesting::TTillRecordLock>(supply, 1);
        Boxes.clear();
        c.Run(*this);
        // Exactly one box: the first error ends the operation, and no second message follows.
        ASSERT_EQ(Boxes.size(), 1) << qPrintable(Boxes.join('\n'));
        EXPECT_TRUE(Boxes[0].startsWith(QString::fromLatin1(c.Message))) << qPrintable(Boxes[0]);
        till.reset();
        QFile file(supply);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The supply table is compared and not put back, since no case may have changed it.
        EXPECT_EQ(file.readAll(), saved[supply]);
        // The two invoice tables are written back byte for byte, so the next case starts from good
        // ones.
        for (const QString &path : {lines, header}) {
            QFile restore(path);
            ASSERT_TRUE(restore.open(QIODevice::WriteOnly));
            restore.write(saved[path]);
        }
    }
}

} // namespace
