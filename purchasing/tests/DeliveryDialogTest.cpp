/*
 * Drives the delivery dialog as a user, a scanner, a data collector or an import file would, and
 * checks the resulting lines, message boxes and table rows. SetUp fills products, barcodes and
 * orders for each test before a dialog is built on them. The dialog helper replaces the log
 * display and the review of read lines with lambdas, so a test runs without a user. A TDialogBoxes
 * object answers the message boxes and has to exist before the first one can open. Tests of
 * refused writes compare the bytes of the tables before and after.
 */
#include "purchasing/deliveries/DeliveryDialog.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/KeyGen.h"
#include "purchasing/orders/OrderExport.h"
#include "purchasing/suppliers/SupplierTable.h"
#include "platform/db/Table.h"
#include "platform/ui/GridView.h"
#include "products/ProductsList.h"
#include "purchasing/deliveries/DeliveryAcceptance.h"
#include "purchasing/tests/DeliveryFixture.h"
#include "testing/KillHarness.h"
#include "testing/LogCapture.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTreeView>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QTextStream>
#include <gtest/gtest.h>

using namespace DeliveryTesting;

namespace {

// Answers the message boxes: questions with `Yes`, and keeps every text.
struct TDialogBoxes {
    // The hook holds a pointer to this object, so the object has to stay where it was made, and
    // the destructor has to take the hook away before the pointer goes stale.
    TDialogBoxes()
    {
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind kind, const QString &text, int buttons) {
            // The text is kept before an answer is chosen, so a test sees the questions answered
            // No as well.
            Texts << text;
            // The tests never make delivery conditions.
            if (kind == MessageBoxes::bkConfirm && (buttons & MessageBoxes::YesButton))
                return Yes && !text.startsWith(Conditions) ? MessageBoxes::YesButton : MessageBoxes::NoButton;
            // Reached by plain messages and by questions without a Yes button: OK where it is
            // offered, Cancel otherwise.
            return buttons & MessageBoxes::OkButton ? MessageBoxes::OkButton : MessageBoxes::CancelButton;
        });
    }
    ~TDialogBoxes() { MessageBoxes::SetHook({}); }
    // Compared as the start of the question. It has to match the dialog's wording to the letter,
    // otherwise Yes would be answered and the dialog would go on to make a condition.
    static inline const QString Conditions = QStringLiteral("This product does not have delivery conditions.\nDo you want to create it?");
    QStringList Texts;
    // Read at the moment a box opens, so a test can switch the answer between two steps.
    bool Yes = true;
};

// The shared stock of the tests: four products, their barcodes and three orders, with helpers that
// build dialogs and read back what they show. The add helpers write straight into the tables, past
// the dialog's own checks.
class DeliveryDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // PLU 400 is left out on purpose of this list: it has a barcode row but no product, which
        // gives the import a code that is known while its product is not.
        for (const auto &[plu, name] : {std::pair{100, "Cola"}, std::pair{200, "Milk"}, std::pair{300, "Flour"}, std::pair{500, "Water"}}) {
            auto product = std::make_unique<TProductInfo>();
            product->SetID(plu);
            product->LongName = QString::fromLatin1(name);
            Products.push_back(std::move(product));
        }
        // The barcode table is in place before a test builds its dialog, because lines, imports
        // and scans are looked up in it.
        MakeBarcodes();
        // Order 1 (supplier 2): Cola trays of 6 with 26 ordered and 6 delivered, Milk fully
        // delivered, Water crates not delivered yet, Flour (not from this supplier).
        // Order 2 (supplier 2) has been delivered (state 2); order 3 is supplier 1's.
        AddOrder(1, "ORD1", "Week 9", 2, 1);
        // Leaves 26 - 6 = 20 units open, which is not a whole number of trays of 6, so rounding up
        // (4) and rounding down (3) can be told apart.
        AddOrderLine(11, 1, 100, 11, 26, 6);
        AddOrderLine(12, 1, 200, 0, 5, 5);
        AddOrderLine(13, 1, 500, 12, 24, 0);
        AddOrderLine(14, 1, 300, 0, 4, 0);
        AddOrder(2, "ORD2", "", 2, 2);
        AddOrder(3, "ORD3", "ord3", 1, 1);
    }

    // Takes the installation's setup and replaces the product lookup with one over Products. The
    // lambda keeps a pointer to the fixture and searches at each call, so a product erased later
    // is no longer found, even by a setup made earlier.
    TDeliverySetup Setup() const
    {
        TDeliverySetup setup = Inst.Setup();
        setup.Orders.ProductInfo = [this](int plu) -> TProductInfo * {
            // The pointer handed out stays owned by Products; an unknown PLU gives null.
            for (const auto &product : Products)
                if (product->PLU() == plu)
                    return product.get();
            return nullptr;
        };
        return setup;
    }
    // Builds a dialog whose review of read lines is confirmed at once and whose log ends up in
    // Log. A test that needs a cancelled review replaces EditLines afterwards.
    std::unique_ptr<TRetailDelivery> Dialog(TDeliveryDialogSettings settings = {})
    {
        auto dialog = std::make_unique<TRetailDelivery>(nullptr, Setup(), std::move(settings));
        // Each call replaces the former log, so Log holds the lines of the latest one.
        dialog->ShowLog = [this](const QStringList &lines) { Log = lines; };
        dialog->EditLines = [](const QString &, QList<TCSVLine> &) { return true; };
        return dialog;
    }
    // Goes through the same lookup the dialog uses, so it gives null for a PLU that is not in
    // Products.
    TProductInfo *Product(int plu) const { return Setup().Orders.ProductInfo(plu); }
    // Reads the display text through the model, as the grid would, so formatting such as a blank
    // for zero is checked too.
    QString Shown(TRetailDelivery &dialog, int row, int column) const
    {
        return dialog.Lines().data(dialog.Lines().index(row, column), Qt::DisplayRole).toString();
    }
    // Each call overwrites the same file. A test that needs two different files at once can not
    // get them from here.
    QString WriteFile(const QByteArray &text) const
    {
        const QString path = Inst.Dir.filePath("codes.csv");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }

    void MakeBarcodes()
    {
        // Clears away a barcode table that may already be there, so the rows below are the whole
        // content. The result is ignored because a missing file is fine.
        QFile::remove(QDir(Inst.Retail).filePath("rtBarcode.DBF"));
        TTable table;
        table.SetDatabaseName(Inst.Retail);
        table.SetTableName("rtBarcode.DBF");
        table.FieldDefs().Add("N_PLU", ftInteger);
        table.FieldDefs().Add("PACKAGEID", ftInteger);
        table.FieldDefs().Add("C_BARCODE", ftString, 20);
        table.FieldDefs().Add("QTY", ftInteger);
        // The table gets an index for each direction of lookup: from a scanned code to its
        // product, and from a product to its codes.
        table.IndexDefs().Add("C_BARCODE", "C_BARCODE");
        table.IndexDefs().Add("N_PLU", "N_PLU");
        table.CreateTable();
        table.Open();
        // A quantity of 0 marks the product's own barcode, which the tests expect to count as one
        // unit; package rows carry the units in the package, 6 for the tray and 12 for the crate.
        const struct { int Plu, Package; const char *Code; int Qty; } rows[] = {
            {100, 0, "5400000001001", 0}, {100, 11, "5400000001118", 6}, {200, 0, "5400000002008", 0},
            {300, 0, "5400000003005", 0}, {400, 0, "5400000004002", 0}, {500, 12, "5400000005127", 12}};
        for (const auto &row : rows) {
            table.Append();
            table.FieldByName("N_PLU").SetAsInteger(row.Plu);
            table.FieldByName("PACKAGEID").SetAsInteger(row.Package);
            table.FieldByName("C_BARCODE").SetAsString(QString::fromLatin1(row.Code));
            table.FieldByName("QTY").SetAsInteger(row.Qty);
            table.Post();
        }
    }
    // The reference may be empty. Orders are told apart by supplier and state, and these two
    // decide whether the order is offered.
    void AddOrder(int id, const char *nr, const char *reference, int supplier, int state)
    {
        auto table = Inst.Table(Inst.Stock, "rtOrders.DBF");
        table->Append();
        table->FieldByName("ID").SetAsInteger(id);
        table->FieldByName("ORDERNR").SetAsString(QString::fromLatin1(nr));
        table->FieldByName("REFERENCE").SetAsString(QString::fromLatin1(reference));
        // Order 1 is dated 21 February 2026, order 2 the 22nd. The ID has to stay at 8 or below,
        // since 20 + 9 would be no date in that month.
        table->FieldByName("ORDERDATE").SetAsDate(QDate(2026, 2, 20 + id));
        table->FieldByName("SUPPLIERID").SetAsInteger(supplier);
        table->FieldByName("STATE").SetAsInteger(state);
        table->FieldByName("GUID").SetAsString(QUuid::createUuid().toString());
        table->Post();
    }
    // Quantities are in units, not packages: items is what was ordered and delivered is what has
    // already come in.
    void AddOrderLine(int id, int order, int plu, int package, int items, int delivered)
    {
        auto table = Inst.Table(Inst.Stock, "rtOrdDetls.DBF");
        table->Append();
        table->FieldByName("ID").SetAsInteger(id);
        table->FieldByName("ORDERID").SetAsInteger(order);
        table->FieldByName("PLU").SetAsInteger(plu);
        // The line gets supplier 2 whatever its order says, so the helper suits orders of that
        // supplier.
        table->FieldByName("VENDORID").SetAsInteger(2);
        table->FieldByName("PACKAGEID").SetAsInteger(package);
        table->FieldByName("ITEMSQTY").SetAsInteger(items);
        table->FieldByName("DELIVERED").SetAsInteger(delivered);
        table->FieldByName("GUID").SetAsString(QUuid::createUuid().toString());
        table->Post();
    }
    // Asks the order selection itself what it would list, handing it the orders the dialog has
    // already taken so that these are left out.
    QList<int> Offered(TRetailDelivery &dialog, int vendor)
    {
        auto orders = Inst.Table(Inst.Stock, "rtOrders.DBF");
        return TSelectOrderDlg(nullptr, *orders, Inst.Data, vendor, dialog.SelectedOrders()).Offered();
    }

    // Declared first and so destroyed last, after the products and the log.
    TDeliveryInstallation Inst;
    // Held by pointer so that the addresses given out by the lookup stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<TProductInfo>> Products;
    QStringList Log;
};

TEST_F(DeliveryDialog, PackagesForUnitsRoundUpAndTruncateNegativeCounts)
{
    // With 6 to a package, 13 units need 3 packages, while -13 gives -13 / 6 = -2, cut towards
    // zero. A package without a quantity or no package at all gives 0 instead of a division by
    // zero.
    TDeliveryPackageInfo six;
    six.QtyPerPack = 6;
    TDeliveryPackageInfo none;
    const struct { int Items; const TDeliveryPackageInfo *Package; int Packs; } cases[] = {
        {13, &six, 3}, {12, &six, 2}, {-13, &six, -2}, {0, &six, 0}, {13, &none, 0}, {13, nullptr, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(TRetailDelivery::GetPackagesNr(c.Items, c.Package), c.Packs) << c.Items;
}

// An order brings its open lines with the remaining units; the order is offered once, and again
// after its lines are deleted.
TEST_F(DeliveryDialog, AnOrderBringsItsOpenLinesOnce)
{
    TDialogBoxes boxes;
    auto dialog = Dialog();
    dialog->SetVendorID(2);
    // Order 2 is left out for its state and order 3 for its supplier.
    EXPECT_EQ(Offered(*dialog, 2), QList<int>({1}));
    // Text already typed is kept: the order's number and reference are added behind it after a
    // slash.
    dialog->ReferenceEdit()->setText("Van");
    dialog->AddOrder(1);
    EXPECT_EQ(dialog->ReferenceEdit()->text(), "Van / ORD1-Week 9");
    ASSERT_EQ(dialog->Items().size(), 2u);   // Milk is delivered, Flour has no condition of supplier 2
    // The reference points into the dialog's own line and must not be used after the lines are
    // deleted further down.
    const TDeliveryItem &cola = *dialog->Items()[0];
    EXPECT_EQ(cola.PLU, 100);
    // 26 ordered less the 6 already delivered.
    EXPECT_EQ(cola.OrderedItems, 20);
    EXPECT_EQ(cola.ReseivedItems, 20);
    EXPECT_EQ(cola.Received, 3);             // whole packages of 6
    EXPECT_EQ(cola.OrdDetlId, 11);
    EXPECT_EQ(cola.OrderNr, "ORD1");
    EXPECT_EQ(dialog->Items()[1]->PackageID(), 12);
    // The 20 open units fill 3 trays and start a fourth, so this column rounds up where Received
    // above counts 3. The accepted cell stays blank while nothing is accepted.
    EXPECT_EQ(Shown(*dialog, 0, TDeliveryLinesModel::colOrdPacks), "4");
    EXPECT_EQ(Shown(*dialog, 0, TDeliveryLinesModel::colAccPacks), "");

    // Copies the received units into the accepted ones, which is also what makes the delivery
    // acceptable.
    dialog->SetDeliveryQty(false);   // "Set to delivered"
    EXPECT_EQ(cola.Accepted, 20);
    EXPECT_EQ(Shown(*dialog, 0, TDeliveryLinesModel::colAccPacks), "4");
    EXPECT_TRUE(dialog->CanAccept());
    // The order is held back while its lines are in the dialog, and the supplier is locked because
    // the lines were built from that supplier's conditions.
    EXPECT_EQ(Offered(*dialog, 2), QList<int>());
    EXPECT_FALSE(dialog->VendorBox()->isEnabled());

    // The focus is on the Water line, yet the one call empties the list: both lines of the order
    // go, and with them the order becomes selectable again.
    dialog->FocusRow(1);
    dialog->DeleteLine(true);
    EXPECT_TRUE(dialog->Items().empty());
    EXPECT_EQ(Offered(*dialog, 2), QList<int>({1}));
    EXPECT_TRUE(dialog->VendorBox()->isEnabled());

    // With no lines left there is nothing to fill, and the call must cope with that.
    dialog->SetDeliveryQty(true);
    EXPECT_EQ(Offered(*dialog, 1), QList<int>({3}));
}

// The EAN column shows the package's own barcode, else the product's own (as the delivery's print
// does), and is wide enough for a 13-digit code in a large desktop font.
TEST_F(DeliveryDialog, EanColumnShowsTheBarcodeWhole)
{
    TDialogBoxes boxes;
    // Has to be made before the dialogs and to live through the whole loop, so that each grid is
    // measured in the large font.
    const TLargeFont large;
    struct TCase {
        int Vendor, PLU, Package;
        const char *Ean;
    } cases[] = {
        {2, 100, 11, "5400000001118"},   // the tray's own
        {1, 100, 12, "5400000001001"},   // the crate has none: the product's
        {2, 200, 0, "5400000002008"},    // single items
        {2, 500, 11, ""},                // neither the tray nor the product has one
    };
    for (const TCase &c : cases) {
        auto dialog = Dialog();
        dialog->SetVendorID(c.Vendor);
        ASSERT_TRUE(dialog->AddProduct(Product(c.PLU), false)) << c.PLU;
        // AddProduct picks a package itself, so the package of the case is set afterwards. The
        // assertion below makes sure it was taken before the barcode is judged.
        dialog->Items().back()->SetPackageID(c.Package);
        ASSERT_EQ(dialog->Items().back()->PackageID(), c.Package) << c.PLU;
        EXPECT_EQ(Shown(*dialog, 0, TDeliveryLinesModel::colEAN), c.Ean) << c.PLU << " in " << c.Package;
        const QTreeView &tree = *dialog->Grid()->TreeView();
        // The needed width is measured in the grid's own font, with 6 pixels to spare, so the
        // check follows the font size instead of a fixed number.
        EXPECT_GE(tree.header()->sectionSize(TDeliveryLinesModel::colEAN),
                  tree.fontMetrics().horizontalAdvance(QStringLiteral("5400000001118")) + 6);
    }
}

// Edited cells follow the package; the lines are stored through the delivery tables and a stored
// delivery in state 0 loads editable with its return line.
TEST_F(DeliveryDialog, ProductAndReturnLinesAreEditedSavedAndLoaded)
{
    TDialogBoxes boxes;
    auto dialog = Dialog();
    dialog->SetVendorID(2);
    // A new delivery with a supplier but no lines can not be saved from the button; the first line
    // switches it on.
    EXPECT_FALSE(dialog->SaveAction()->isEnabled());
    ASSERT_TRUE(dialog->AddProduct(Product(100), false));
    // The second argument makes this a return line.
    ASSERT_TRUE(dialog->AddProduct(Product(200), true));
    EXPECT_FALSE(dialog->AddProduct(Product(300), false));   // no condition of supplier 2
    EXPECT_TRUE(dialog->SaveAction()->isEnabled());
    EXPECT_FALSE(dialog->VendorBox()->isEnabled());
    EXPECT_EQ(Shown(*dialog, 0, TDeliveryLinesModel::colEAN), "5400000001118");   // the tray's barcode
    EXPECT_EQ(Shown(*dialog, 0, TDeliveryLinesModel::colArticle), "S3");
    TDeliveryLinesModel &lines = dialog->Lines();
    // Packages set the units: 3 trays of 6 are 18.
    EXPECT_TRUE(lines.setData(lines.index(0, TDeliveryLinesModel::colDelivPacks), 3));
    EXPECT_EQ(dialog->Items()[0]->ReseivedItems, 18);
    // Units set the packages, rounded up: 13 units take 3 trays, and the 13 stay as typed.
    EXPECT_TRUE(lines.setData(lines.index(0, TDeliveryLinesModel::colDelivItems), 13));
    EXPECT_EQ(dialog->Items()[0]->Received, 3);
    EXPECT_TRUE(lines.setData(lines.index(0, TDeliveryLinesModel::colAccPacks), 2));
    EXPECT_EQ(dialog->Items()[0]->Accepted, 12);
    // Text that is no number is not refused but leaves the count at 0, unlike a negative number.
    EXPECT_TRUE(lines.setData(lines.index(0, TDeliveryLinesModel::colToReturn), "x"));
    EXPECT_EQ(dialog->Items()[0]->ToReturn, 0);
    // What is left over is the received less the accepted units: 13 - 12 = 1.
    EXPECT_EQ(Shown(*dialog, 0, TDeliveryLinesModel::colOver), "1");
    EXPECT_TRUE(lines.setData(lines.index(1, TDeliveryLinesModel::colDelivItems), 4));
    // Overwrites the 12 accepted before with the 13 received, which is why 13 is the quantity
    // stored below.
    dialog->SetDeliveryQty(false);
    EXPECT_EQ(dialog->Items()[1]->Accepted, 4);   // a return line too
    // Return lines stand out by a dark red background.
    EXPECT_EQ(lines.data(lines.index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(0x80, 0, 0));

    const int id = dialog->SaveDelivery();
    ASSERT_GT(id, 0);
    EXPECT_EQ(dialog->DocNrEdit()->text(), QStringLiteral("DEL%1").arg(id));
    // A return is stored as a negative quantity. The dialog shows it as a positive count with the
    // return mark, so saving turns the sign and loading turns it back.
    EXPECT_EQ(Inst.Column("rtDelivDetls.DBF", "QTY"), QStringList({"13", "-4"}));
    EXPECT_EQ(Inst.Column("rtDelivery.DBF", "STATE"), QStringList({"0"}));

    // A second dialog is used so that the values come from the tables and not from memory.
    auto again = Dialog();
    ASSERT_TRUE(again->LoadDelivery(id));
    EXPECT_FALSE(again->ReadOnly());
    EXPECT_EQ(again->GetVendorID(), 2);
    ASSERT_EQ(again->Items().size(), 2u);
    EXPECT_TRUE(again->Items()[1]->IsReturn);
    EXPECT_EQ(again->Items()[1]->Accepted, 4);
    EXPECT_EQ(again->Items()[0]->ReseivedItems, 13);
    // State 0 is a delivery not yet accepted, so its cells stay open for editing, while the
    // supplier remains locked by the loaded lines.
    EXPECT_TRUE(again->Lines().flags(again->Lines().index(0, TDeliveryLinesModel::colAccItems)) & Qt::ItemIsEditable);
    EXPECT_FALSE(again->VendorBox()->isEnabled());
    // Saving again replaces the lines, keeping the number.
    EXPECT_EQ(again->SaveDelivery(), id);
    // One header and two lines prove that the second save replaced the stored rows instead of
    // adding to them.
    EXPECT_EQ(Inst.Column("rtDelivery.DBF", "ID").size(), 1);
    EXPECT_EQ(Inst.Column("rtDelivDetls.DBF", "PLU"), QStringList({"100", "200"}));
}

// Rows the dialog can no longer offer (a product gone, a product without conditions of the
// supplier, a package whose condition was deleted) are loaded as they were read and a save
// writes them back unchanged.
TEST_F(DeliveryDialog, RowsItCanNoLongerOfferAreKeptAsRead)
{
    TDialogBoxes boxes;
    const int id = Inst.Save(2, Lines(Line(100, 11, 2, 6), Line(200, 0, 5, 1), Line(500, 11, 3, 6), Line(500, 12, 1, 12)));
    // Opens the table afresh at each call and turns its rows into text. The row ID is not
    // compared, so a save may renumber the rows, but the GUID is, so each line has to keep its
    // identity.
    const auto stored = [this] {
        QStringList rows;
        auto table = Inst.Table(Inst.Stock, "rtDelivDetls.DBF");
        for (table->First(); !table->Eof(); table->Next()) {
            QStringList values;
            for (const char *field : {"PLU", "PACKAGEID", "RECEIVED", "ITEMSQTY", "QTY", "GUID"})
                values << table->FieldByName(QString::fromLatin1(field)).AsString().trimmed();
            rows << values.join(u':');
        }
        return rows;
    };
    const QStringList before = stored();
    {
        // The block closes the supply table before the dialog is built and reads the conditions.
        auto supply = Inst.Table(Inst.Retail, "rtItemSupply.DBF");
        for (const int condition : {5, 9}) {   // Milk's only one of supplier 2; Water's tray
            ASSERT_TRUE(supply->Locate("ID", {condition}));
            supply->Edit();
            // The condition is marked as deleted and its row stays in the table, so the dialog has
            // to look at the mark.
            supply->FieldByName("L_DELETED").SetAsBoolean(true);
            supply->Post();
        }
    }
    // Done after the delivery was stored. From here the lookup gives null for Cola, while its
    // stored line still names PLU 100.
    std::erase_if(Products, [](const auto &product) { return product->PLU() == 100; });   // Cola is gone
    auto dialog = Dialog();
    ASSERT_TRUE(dialog->LoadDelivery(id));
    ASSERT_EQ(dialog->Items().size(), 4u);
    // The Water line keeps the tray it was stored with, although a crate condition of the supplier
    // is still there to fall back on.
    EXPECT_EQ(dialog->Items()[2]->PackageID(), 11);
    EXPECT_EQ(dialog->SaveDelivery(), id);
    EXPECT_EQ(stored(), before);
}

// A count typed into a line that the line can not mean is refused, the line named, and the line
// keeps its values: below 0, or more units than a line holds.
TEST_F(DeliveryDialog, CountsALineCanNotMeanAreRefused)
{
    TDialogBoxes boxes;
    auto dialog = Dialog();
    dialog->SetVendorID(2);
    ASSERT_TRUE(dialog->AddProduct(Product(100), false));   // trays of 6
    // Brings the actions up to date with the new line, which has no accepted units yet.
    dialog->UpdateActions();
    EXPECT_FALSE(dialog->AcceptAction()->isEnabled());
    EXPECT_TRUE(dialog->AcceptAction()->toolTip().startsWith("Type the accepted quantities first")) << dialog->AcceptAction()->toolTip().toStdString();
    TDeliveryLinesModel &lines = dialog->Lines();
    // Gives the line known values to fall back to: 2 trays received and 2 accepted, 12 units each.
    ASSERT_TRUE(lines.setData(lines.index(0, TDeliveryLinesModel::colDelivPacks), 2));
    ASSERT_TRUE(lines.setData(lines.index(0, TDeliveryLinesModel::colAccPacks), 2));
    // The large package counts test the product and not only the input: 400000000 fits an int, but
    // times 6 it is 2400000000, above the limit of 2147483647. 9999999999 is too large even as
    // typed.
    const struct { int Column; const char *Value; } cases[] = {
        {TDeliveryLinesModel::colAccItems, "-12"}, {TDeliveryLinesModel::colAccPacks, "-1"}, {TDeliveryLinesModel::colDelivItems, "-5"},
        {TDeliveryLinesModel::colToReturn, "-1"}, {TDeliveryLinesModel::colDamaged, "-3"},
        {TDeliveryLinesModel::colDelivPacks, "400000000"}, {TDeliveryLinesModel::colAccPacks, "2147483647"},
        {TDeliveryLinesModel::colAccItems, "9999999999"},
    };
    for (const auto &c : cases) {
        // Emptied for each case, so that exactly one message per refused value can be required.
        boxes.Texts.clear();
        EXPECT_FALSE(lines.setData(lines.index(0, c.Column), QString::fromLatin1(c.Value))) << c.Column << " " << c.Value;
        ASSERT_EQ(boxes.Texts.size(), 1) << c.Value;
        EXPECT_TRUE(boxes.Texts[0].startsWith("Line 1 (Cola): ")) << boxes.Texts[0].toStdString();
        const TDeliveryItem &item = *dialog->Items()[0];
        // Packages received, units received, units accepted, to return and damaged. They are
        // checked together, so a refused value can not have changed a neighbouring count either.
        EXPECT_EQ(QList<int>({item.Received, item.ReseivedItems, item.Accepted, item.ToReturn, item.Damaged}), QList<int>({2, 12, 12, 0, 0})) << c.Value;
    }
}

// Accepting is refused while a line accepts more than was delivered or a reason is missing;
// nothing is written then. A header without lines can be stored (for the printed form).
TEST_F(DeliveryDialog, AcceptingRefusesBadLinesAndWritesNothing)
{
    TDialogBoxes boxes;
    TDeliveryDialogSettings settings;
    // Without this setting a missing reason would not have to stop the acceptance.
    settings.ReturnReasonMandatory = true;
    auto dialog = Dialog(settings);
    dialog->SetVendorID(2);
    ASSERT_TRUE(dialog->AddProduct(Product(100), false));
    ASSERT_TRUE(dialog->AddProduct(Product(500), false));
    TDeliveryLinesModel &lines = dialog->Lines();
    lines.setData(lines.index(0, TDeliveryLinesModel::colDelivItems), 6);
    lines.setData(lines.index(1, TDeliveryLinesModel::colDelivItems), 12);
    // One unit more than the 12 delivered. The cell itself takes it; the comparison with the
    // delivered units is made on accepting.
    lines.setData(lines.index(1, TDeliveryLinesModel::colAccItems), 13);
    const QByteArray before = Inst.TableBytes();
    EXPECT_FALSE(dialog->AcceptClick());
    EXPECT_EQ(dialog->FocusedRow(), 1);
    // The focus goes to the accepted packages of the faulty line, although the count was typed as
    // units.
    EXPECT_EQ(dialog->FocusedColumn(), int(TDeliveryLinesModel::colAccPacks));

    lines.setData(lines.index(1, TDeliveryLinesModel::colAccItems), 12);
    // Cola now has a return and Water a damage, both without a reason. The damage is reported
    // first although Water is the second line; Cola's return follows once the damage has its
    // reason.
    lines.setData(lines.index(0, TDeliveryLinesModel::colAccItems), 4);
    lines.setData(lines.index(0, TDeliveryLinesModel::colToReturn), 1);
    lines.setData(lines.index(1, TDeliveryLinesModel::colDamaged), 1);
    boxes.Texts.clear();
    EXPECT_FALSE(dialog->AcceptClick());
    EXPECT_EQ(boxes.Texts, QStringList({"Water: Damage return-reason should be entered."}));
    lines.setData(lines.index(1, TDeliveryLinesModel::colDamageReason), "Dented");
    boxes.Texts.clear();
    EXPECT_FALSE(dialog->AcceptClick());
    EXPECT_EQ(boxes.Texts, QStringList({"Cola: Return-reason should be entered."}));
    EXPECT_EQ(dialog->FocusedRow(), 0);
    EXPECT_EQ(Inst.TableBytes(), before);
    // The ID stays 0 until the delivery has been stored.
    EXPECT_EQ(dialog->DeliveryID, 0);
    // Closing asks; No keeps the dialog and its lines.
    dialog->show();
    // The dialog is shown first, since a hidden one would pass the visibility check below for the
    // wrong reason.
    boxes.Yes = false;
    dialog->reject();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(boxes.Texts.last(), "Are you sure you want to cancel?");
    boxes.Yes = true;
    dialog->reject();
    EXPECT_FALSE(dialog->isVisible());

    auto empty = Dialog();
    empty->SetVendorID(1);
    EXPECT_FALSE(empty->SaveAction()->isEnabled());
    // Called directly, past the disabled action: a supplier alone is enough for a header row.
    EXPECT_GT(empty->SaveDelivery(), 0);   // what "Form" does before printing
    EXPECT_EQ(Inst.Column("rtDelivery.DBF", "VENDORID"), QStringList({"1"}));
}

// An accepted delivery loads read-only without its lines that accept nothing; saving it again
// writes only the header.
TEST_F(DeliveryDialog, AnAcceptedDeliveryLoadsReadOnly)
{
    TDialogBoxes boxes;
    // Made apart from the call below so that its accepted count can be cleared, then moved in
    // because the list takes over the line.
    auto unaccepted = Line(200, 0, 3, 1);
    unaccepted->Accepted = 0;
    const int id = Inst.Save(2, Lines(Line(100, 11, 2, 6), std::move(unaccepted)), dsAccepted);
    // Holds the IDs of both stored rows, including the one the dialog will not show.
    const QStringList rowIDs = Inst.Column("rtDelivDetls.DBF", "ID");
    auto dialog = Dialog();
    ASSERT_TRUE(dialog->LoadDelivery(id));
    EXPECT_TRUE(dialog->ReadOnly());
    ASSERT_EQ(dialog->Items().size(), 1u);
    EXPECT_FALSE(dialog->Lines().flags(dialog->Lines().index(0, TDeliveryLinesModel::colAccItems)) & Qt::ItemIsEditable);
    // The model refuses the value itself. The missing edit flag stops the grid, but not code that
    // calls setData.
    EXPECT_FALSE(dialog->Lines().setData(dialog->Lines().index(0, TDeliveryLinesModel::colAccItems), 1));
    EXPECT_FALSE(dialog->AcceptAction()->isEnabled());
    EXPECT_FALSE(dialog->AddOrderAction()->isEnabled());
    EXPECT_FALSE(dialog->DeleteAction()->isEnabled());
    dialog->ReferenceEdit()->setText("Van 5");
    EXPECT_EQ(dialog->SaveDelivery(), id);
    EXPECT_EQ(Inst.Column("rtDelivery.DBF", "REFERENCE"), QStringList({"Van 5"}));
    EXPECT_EQ(Inst.Column("rtDelivery.DBF", "STATE"), QStringList({"1"}));
    // The hidden line is still there with its old ID. Writing back the loaded lines would have
    // lost it, so only the header may be written here.
    EXPECT_EQ(Inst.Column("rtDelivDetls.DBF", "ID"), rowIDs);
    // An ID that is not stored is reported by the return value, without an exception.
    EXPECT_FALSE(dialog->LoadDelivery(id + 1));
}

// A file's lines: the quantity times the barcode's units, 0 counted as 1, blanks around the
// separators, a third word ignored; bad lines, unknown codes and products and products without a
// condition are logged with their line numbers while the other lines are imported as returns.
TEST_F(DeliveryDialog, ACodeFileImportsItsGoodLinesAndLogsTheBadOnes)
{
    TDialogBoxes boxes;
    auto dialog = Dialog();
    dialog->SetVendorID(2);
    ASSERT_TRUE(dialog->AddProduct(Product(100), false));
    // A second line of the same product, to show that the import settles on the first.
    ASSERT_TRUE(dialog->AddProduct(Product(100), false));
    // The line with 3,5 does not mean three and a half: the comma separates, so 3 is the quantity
    // and 5 the ignored third word. The last two lines use a tab and a blank as separators.
    const QString file = WriteFile("5400000001118;3\n"
                                   "\n"
                                   "5400000001001 , 0\n"
                                   "5400000002008;3,5\n"
                                   "5400000002008;x\n"
                                   "999;1\n"
                                   "5400000004002\t1\n"
                                   "5400000003005 2\n");
    dialog->LoadCSVFileEx(file, -1);
    ASSERT_EQ(dialog->Items().size(), 3u);
    EXPECT_EQ(dialog->Items()[0]->Accepted, 19);   // 3 x 6 and 1, on the first Cola line
    EXPECT_TRUE(dialog->Items()[0]->IsReturn);
    EXPECT_EQ(dialog->Items()[1]->Accepted, 0);
    // The second Cola line is neither counted nor turned into a return.
    EXPECT_FALSE(dialog->Items()[1]->IsReturn);
    EXPECT_EQ(dialog->Items()[2]->PLU, 200);
    EXPECT_EQ(dialog->Items()[2]->Accepted, 3);
    EXPECT_TRUE(dialog->Items()[2]->IsReturn);
    // Cola is already listed, so nothing is asked for it. Flour gets the usual question first and
    // then the one about conditions, which the hook answers with No.
    EXPECT_EQ(boxes.Texts, QStringList({"Milk\nProduct is not in delivery list.\nDo you want to add it?",
                                        "Flour\nProduct is not in delivery list.\nDo you want to add it?", TDialogBoxes::Conditions}));
    // Format errors come first because they are found while the file is read; the errors marked
    // LINE follow, found when the codes are looked up.
    EXPECT_EQ(Log, QStringList({"Import " + file, "", "Bad format of line 2", "Bad format of line 5", "LINE 6:Unknown barcode : 999",
                                "LINE 7:Can not find product with PLU = 400",
                                "LINE 8:Item with PLU 300 doesn't have a delivery condition."}));

    // A file that does not read imports nothing; a cancelled review neither.
    boxes.Texts.clear();
    dialog->LoadCSVFileEx(Inst.Dir.filePath("missing.csv"), -1);
    EXPECT_EQ(boxes.Texts, QStringList({"Can not read file " + Inst.Dir.filePath("missing.csv")}));
    dialog->EditLines = [](const QString &, QList<TCSVLine> &) { return false; };
    dialog->LoadCSVFileEx(file, -1);
    // Still 19: the counts of the first import were not added a second time.
    EXPECT_EQ(dialog->Items()[0]->Accepted, 19);
}

// Texts are never cut at their field's width: the reference takes no order that does not fit, a
// reason longer than its field is refused, and a save of longer texts writes nothing.
TEST_F(DeliveryDialog, TextsLongerThanTheirFieldsAreRefused)
{
    TDialogBoxes boxes;
    auto dialog = Dialog();
    dialog->SetVendorID(2);
    EXPECT_EQ(dialog->ReferenceEdit()->maxLength(), 32);
    dialog->ReferenceEdit()->setText(QString(20, u'x'));
    // The 14 characters of the addition would bring the 20 to 34, above the limit of 32. The
    // order's lines are still added, and the steps below work on them.
    dialog->AddOrder(1);   // " / ORD1-Week 9" does not fit
    EXPECT_EQ(dialog->ReferenceEdit()->text(), QString(20, u'x'));
    EXPECT_EQ(boxes.Texts.value(0), "The reference holds 32 characters: \"ORD1-Week 9\" is not added to it.");
    TDeliveryLinesModel &lines = dialog->Lines();
    boxes.Texts.clear();
    // One character over the limit is refused and the 60 of the next line are taken, so both sides
    // of the limit are covered.
    EXPECT_FALSE(lines.setData(lines.index(0, TDeliveryLinesModel::colReturnReason), QString(61, u'r')));
    EXPECT_TRUE(lines.setData(lines.index(0, TDeliveryLinesModel::colDamageReason), QString(60, u'd')));
    EXPECT_EQ(boxes.Texts, QStringList{"Line 1 (Cola): A reason holds 60 characters."});
    EXPECT_TRUE(dialog->Items()[0]->ReturnReason.isEmpty());

    const QByteArray before = Inst.TableBytes();
    // Saves through the data module directly, because the dialog's own checks would stop such
    // texts before they reach the tables.
    TdmDeliveryData data(Inst.Setup());
    TDeliveryRecord record;
    record.VendorID = 2;
    record.Reference = QString(33, u'x');
    // Turns the outcome into text: empty when the save went through, the message when it failed.
    const auto save = [&] {
        try {
            data.SaveDelivery(record, dialog->Items());
            return QString();
        } catch (const EOrderError &error) {
            return error.Message();
        }
    };
    EXPECT_TRUE(save().startsWith("Can not save the delivery. Reason: rtDelivery.DBF: The text")) << save().toStdString();
    // The header has to fit again, otherwise the save would stop there and the text of the line
    // would not be reached.
    record.Reference.clear();
    // Set on the line itself, since setData would refuse it.
    dialog->Items()[0]->ReturnReason = QString(61, u'r');
    EXPECT_TRUE(save().startsWith("Can not save the delivery. Reason: rtDelivDetls.DBF: The text")) << save().toStdString();
    // In the second attempt the header was valid, and still no trace of it may be left when a line
    // fails.
    EXPECT_EQ(Inst.TableBytes(), before);
}

// A file from a spreadsheet (the UTF-8 mark first) imports its first line; quantities below 0,
// sums beyond what a line holds and overlong lines are refused with their line named.
TEST_F(DeliveryDialog, ImportRefusesQuantitiesALineCanNotMean)
{
    TDialogBoxes boxes;
    auto dialog = Dialog();
    dialog->SetVendorID(2);
    // The literal is split after the mark because a hex escape takes in all hex digits that
    // follow; joined up, the digits of the barcode would become part of the last escape.
    const QString file = WriteFile("\xEF\xBB\xBF" "5400000001118;1\n"
                                   "5400000002008;2000000000\n"
                                   "5400000002008;2000000000\n"
                                   "5400000001118;-5\n"
                                   "5400000001118;1;" + QByteArray(300, 'x') + "\n");
    dialog->LoadCSVFileEx(file, -1);
    ASSERT_EQ(dialog->Items().size(), 2u);
    EXPECT_EQ(dialog->Items()[0]->PLU, 100);
    EXPECT_EQ(dialog->Items()[0]->Accepted, 6);
    // Either Milk quantity fits an int, but their sum of 4000000000 does not. The second is
    // refused whole and the first stays.
    EXPECT_EQ(dialog->Items()[1]->Accepted, 2000000000);
    // Skips the heading and the blank line of the log. The overlong line is found while reading
    // and so comes before the lines refused later.
    EXPECT_EQ(Log.mid(2), QStringList({"Line 5 is longer than 256 characters", "LINE 3:The quantity comes to more than 2147483647 units.",
                                       "LINE 4:A quantity below 0 can not be taken: -5"}));
}

// The automatic import adds the supplier's lines as received goods without asking; scans and
// collector batches add to the dialog's supplier only, asking before a new line.
TEST_F(DeliveryDialog, AutomaticImportScansAndCollectorBatches)
{
    TDialogBoxes boxes;
    TDeliveryDialogSettings settings;
    settings.AutoImport = true;
    settings.AutoImportFile = WriteFile("5400000005127;2\n5400000001001;4\n5400000003005;1\n");
    auto dialog = Dialog(settings);
    // The supplier comes with the call, so SetVendorID is not needed before it.
    dialog->LoadAutoImportCSV(2);
    // Only the question about conditions was asked, none about adding a product to the list.
    EXPECT_EQ(boxes.Texts, QStringList({TDialogBoxes::Conditions}));
    EXPECT_EQ(Log, QStringList({"Import " + settings.AutoImportFile, "", "LINE 3:Item with PLU 300 doesn't have a delivery condition."}));
    ASSERT_EQ(dialog->Items().size(), 2u);
    const TDeliveryItem &water = *dialog->Items()[0];
    EXPECT_FALSE(water.IsReturn);
    // 2 crates of 12. The import fills the received and the accepted units alike, since these
    // goods are taken as delivered.
    EXPECT_EQ(water.Accepted, 24);
    EXPECT_EQ(water.ReseivedItems, 24);
    EXPECT_EQ(water.Received, 2);   // crates of 12
    EXPECT_EQ(dialog->Items()[1]->Received, 1);   // 4 Cola in trays of 6

    auto scanning = Dialog();
    // Without a supplier there are no conditions to build a line from, so the scan leaves no line
    // behind.
    scanning->OnScanner("5400000001118", 1);   // no supplier yet
    EXPECT_TRUE(scanning->Items().empty());
    scanning->SetVendorID(2);
    // Answering No to the new line drops the scan.
    boxes.Yes = false;
    scanning->OnScanner("5400000001118", 1);
    EXPECT_TRUE(scanning->Items().empty());
    boxes.Yes = true;
    scanning->OnScanner("5400000001118", 2);
    ASSERT_EQ(scanning->Items().size(), 1u);
    // Two trays of 6 from one call, as the second argument is a count.
    EXPECT_EQ(scanning->Items()[0]->Accepted, 12);
    EXPECT_FALSE(scanning->Items()[0]->IsReturn);
    boxes.Texts.clear();
    // The product's own barcode counts single units, so 12 + 3 = 15. The blank entry is passed
    // over in silence, and the unknown code is reported without stopping the batch.
    scanning->OnDataCollector({{"5400000001001", 3}, {"", 0}, {"77", 1}});
    EXPECT_EQ(scanning->Items()[0]->Accepted, 15);
    EXPECT_EQ(boxes.Texts, QStringList({"Unknown barcode : 77"}));
    // A cancelled review leaves the count as it is, also for a batch.
    scanning->EditLines = [](const QString &, QList<TCSVLine> &) { return false; };
    scanning->OnDataCollector({{"5400000001001", 3}});
    EXPECT_EQ(scanning->Items()[0]->Accepted, 15);
}

// A save that can not write ends with the table named, the dialog's delivery as it was.
TEST_F(DeliveryDialog, ASaveThatCanNotWriteKeepsTheStoredDelivery)
{
    TDialogBoxes boxes;
    const int id = Inst.Save(2, Lines(Line(100, 11, 2, 6)));
    auto dialog = Dialog();
    ASSERT_TRUE(dialog->LoadDelivery(id));
    dialog->Lines().setData(dialog->Lines().index(0, TDeliveryLinesModel::colAccItems), 5);
    const QByteArray before = Inst.TableBytes();
    {
        // Plays a till that holds the header row. The block limits the lock to the one failing
        // save, and the assertion makes sure it was really taken.
        TTillRecordLock lock(QDir(Inst.Stock).filePath("rtDelivery.DBF"), 1);
        ASSERT_TRUE(lock.Held);
        boxes.Texts.clear();
        EXPECT_EQ(dialog->SaveDelivery(), -1);
    }
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].startsWith("Can not save the delivery. Reason: rtDelivery.DBF")) << boxes.Texts[0].toStdString();
    EXPECT_EQ(Inst.TableBytes(), before);
    // The typed 5 is still in the dialog after the failure, so the same save succeeds without
    // entering it again.
    EXPECT_EQ(dialog->SaveDelivery(), id);   // once the lock is gone
    EXPECT_EQ(Inst.Column("rtDelivDetls.DBF", "QTY"), QStringList({"5"}));
}

} // namespace

namespace {

// The order-export library a supplier names gets the accepted delivery; one that refuses it or
// can not be used leaves the delivery accepted, and the user is told it was not passed on.
TEST_F(DeliveryDialog, AcceptingPassesTheDeliveryToTheSuppliersExportLibrary)
{
    TDialogBoxes boxes;
    QDir stock(Inst.Stock);
    // The supplier table of the fixture is removed with the files that share its name, so that the
    // new one starts empty.
    for (const QString &file : stock.entryList({"Vendors.*"}, QDir::Files))
        ASSERT_TRUE(stock.remove(file));
    SupplierTable::CreateSupplierTable(Inst.Stock);
    {
        auto vendors = Inst.Table(Inst.Stock, "Vendors.DB");
        // The Plugin field ties a supplier to a library: supplier 1 gets the declining one,
        // supplier 2 the one that records its calls.
        for (const auto &[id, name, plugin] : {std::tuple{1, "Fresh Fields", "Declining"}, std::tuple{2, "Northbank", "Delivery"}}) {
            vendors->Append();
            vendors->FieldByName("ID").SetAsInteger(id);
            vendors->FieldByName("Vendor Name").SetAsString(QString::fromLatin1(name));
            vendors->FieldByName("Plugin").SetAsString(QString::fromLatin1(plugin));
            vendors->Post();
        }
    }
    const QString plugins = Inst.Dir.filePath("plugins");
    ASSERT_TRUE(QDir().mkpath(plugins));
    // Set explicitly, so that the rights of the folder and the copies do not depend on the
    // defaults of the machine.
    ASSERT_TRUE(QFile::setPermissions(plugins, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    for (const char *name : {"DeliveryExport.so", "DecliningExport.so"}) {
        const QString to = QDir(plugins).filePath(name);
        ASSERT_TRUE(QFile::copy(QDir(QStringLiteral(TEST_ORDER_EXPORT_DIR)).filePath(name), to));
        ASSERT_TRUE(QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                  | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
    }
    TDravikData data;
    data.DataPath = Inst.Data;
    data.PluginPath = plugins;
    data.StockPath = Inst.Stock;
    // The global keeps a pointer to a local object, so it has to be set back to null before the
    // test ends.
    SetDravikData(&data);
    TDeliveryDialogSettings settings;
    // Turns the name from the supplier's Plugin field into a library file; a name it does not know
    // is passed on unchanged.
    settings.OrderExport = [plugins](const QString &name) {
        return std::make_unique<TOrderExport>(name == "Delivery" ? QStringLiteral("DeliveryExport.so")
                                              : name == "Declining" ? QStringLiteral("DecliningExport.so") : name,
                                              plugins);
    };
    // Takes a new dialog through a whole acceptance of 6 units and gives back the delivery's ID.
    // Each call uses the next number, so the order of the calls decides which are even.
    const auto accept = [&](int vendor, int plu) {
        auto dialog = Dialog(settings);
        dialog->SetVendorID(vendor);
        EXPECT_TRUE(dialog->AddProduct(Product(plu), false));
        dialog->Lines().setData(dialog->Lines().index(0, TDeliveryLinesModel::colDelivItems), 6);
        dialog->SetDeliveryQty(false);
        EXPECT_TRUE(dialog->AcceptClick());
        return dialog->DeliveryID;
    };
    // Reads the calls the library wrote down and deletes the file, so each check sees just the
    // calls since the last one. A missing file counts as no calls.
    const auto calls = [&] {
        QFile file(QDir(Inst.Data).filePath("order-export.calls"));
        const QStringList lines = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts) : QStringList();
        file.remove();
        return lines.filter("Place");
    };
    // The test library takes deliveries of even numbers only.
    const int refused = accept(2, 100);
    EXPECT_EQ(calls(), QStringList({QStringLiteral("PlaceDelivery %1").arg(refused)}));
    EXPECT_EQ(boxes.Texts, QStringList({"The delivery is accepted, but it was not passed on to the supplier. Reason: the export library refused it"}));
    boxes.Texts.clear();
    const int passed = accept(2, 500);
    EXPECT_EQ(calls(), QStringList({QStringLiteral("PlaceDelivery %1").arg(passed)}));
    EXPECT_EQ(boxes.Texts, QStringList({QStringLiteral("Delivery DEL%1 is accepted.").arg(passed)}));

    boxes.Texts.clear();
    accept(1, 200);
    // The declining library was not asked to place the delivery, yet the acceptance stands and the
    // user gets the same warning.
    EXPECT_TRUE(calls().isEmpty());
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].startsWith("The delivery is accepted, but it was not passed on to the supplier. Reason: ")) << boxes.Texts[0].toStdString();
    // All three deliveries are accepted, whatever became of the export.
    EXPECT_EQ(Inst.Column("rtDelivery.DBF", "STATE"), QStringList({"1", "1", "1"}));
    SetDravikData(nullptr);
}

// A prefix that leaves the ID no room in DOC_NR gives way: the user hears it once, each shortened
// number is logged, and no two deliveries read alike.
TEST_F(DeliveryDialog, ALongPrefixGivesWayToTheNumber)
{
    TDialogBoxes boxes;
    TDeliverySetup setup = Setup();
    setup.DeliveryPrefix = QStringLiteral("DELIVERY-NOTE-");   // 14 of the field's 16 characters
    {
        // Moves the counter to 99, so the next delivery gets 100. With 14 characters of prefix
        // that would make 17, one more than the field holds, so the prefix loses its last
        // character. The block lets go of the keys before the dialog needs them.
        TKeyGen keys(Inst.Data);
        keys.GenerateKey(KG_DELIVERY_ID);
        keys.AcceptKey(99);
    }
    // Started before the dialog is made, so that an early log entry is caught as well.
    TestSupport::LogCapture log;
    // Built here and not by the helper, which would use the fixture's own setup without the long
    // prefix.
    auto dialog = std::make_unique<TRetailDelivery>(nullptr, setup, TDeliveryDialogSettings{});
    for (const char *number : {"DELIVERY-NOTE100", "DELIVERY-NOTE101"}) {
        // The same dialog numbers both deliveries, which is what shows that the message comes once
        // and not with each number.
        dialog->PrepareNew();
        // The number is shown before the save and has to be the same after it.
        EXPECT_EQ(dialog->DocNrEdit()->text(), number);
        dialog->SetVendorID(2);
        ASSERT_TRUE(dialog->AddProduct(Product(100), false));
        ASSERT_GT(dialog->SaveDelivery(), 0) << boxes.Texts.join(u'\n').toStdString();
        EXPECT_EQ(dialog->DocNrEdit()->text(), number);
    }
    ASSERT_EQ(boxes.Texts.size(), 1) << boxes.Texts.join(u'\n').toStdString();
    EXPECT_TRUE(boxes.Texts[0].contains("the prefix is shortened: delivery 100 is numbered DELIVERY-NOTE100")) << boxes.Texts[0].toStdString();
    for (const char *logged : {"delivery 100 is numbered DELIVERY-NOTE100", "delivery 101 is numbered DELIVERY-NOTE101"})
        EXPECT_TRUE(log.Text().contains(logged)) << log.Text().toStdString();
    // The tables are keyed by upper-case file name and their rows come as text with bars between
    // the fields, so the bars in the check below make it match a whole field.
    const QStringList headers = KillHarness::ReadTables(Inst.Stock).value("RTDELIVERY.DBF");
    ASSERT_EQ(headers.size(), 2) << headers.join(u'\n').toStdString();
    EXPECT_TRUE(headers[0].contains("|DELIVERY-NOTE100|") && headers[1].contains("|DELIVERY-NOTE101|")) << headers.join(u'\n').toStdString();
}

} // namespace

namespace {

// The product columns the products grid lists are added when they have a title: without a data
// module the free selectors have none.
TEST_F(DeliveryDialog, ListedSelectorColumnsWithATitleAreAdded)
{
    TDeliveryDialogSettings settings;
    // Mixed separators and stray blanks are part of the test. Of the five numbers 27 and 28 are
    // added, in ascending order and not as listed.
    settings.ProductView = QStringLiteral("3;28 , 27; 31,40");
    auto dialog = Dialog(settings);
    EXPECT_EQ(dialog->ExtraColumns(), QList<int>({27, 28}));
    EXPECT_EQ(dialog->Lines().columnCount(), TDeliveryLinesModel::colCount + 2);
    // The first extra column follows directly behind the fixed ones, so colCount is its index.
    EXPECT_EQ(dialog->Lines().headerData(TDeliveryLinesModel::colCount, Qt::Horizontal, Qt::DisplayRole).toString(), "BRANDS");
    EXPECT_EQ(Dialog()->ExtraColumns(), QList<int>());
}

} // namespace

namespace {

// Delivery tables that do not read or do not fit stop the dialog before it shows, naming the
// table; nothing is written.
TEST_F(DeliveryDialog, TablesThatDoNotReadOrFitNameTheTable)
{
    TDialogBoxes boxes;
    const int id = Inst.Save(2, Lines(Line(100, 11, 2, 6)));
    ASSERT_GT(id, 0);
    const QString lines = QDir(Inst.Stock).filePath("rtDelivDetls.DBF");
    const QString header = QDir(Inst.Stock).filePath("rtDelivery.DBF");
    // Damage reports whether it managed to spoil the file, so a case that changed nothing fails
    // instead of passing. Table is the name the message has to start with.
    const struct {
        const char *Name;
        std::function<bool()> Damage;
        const char *Table;
    } cases[] = {
        {"damaged header", [&] {
             // Overwrites four bytes inside the header in place; opened for reading and writing,
             // the file keeps the rest of its content.
             QFile file(header);
             if (!file.open(QIODevice::ReadWrite))
                 return false;
             file.seek(8);
             return file.write("\xff\xff\xff\xff", 4) == 4;
         }, "rtDelivery.DBF"},
        {"field of another type", [&] { return RetypeField(lines, "QTY", 'C'); }, "rtDelivDetls.DBF"},
    };
    for (const auto &c : cases) {
        // Both files are copied before the damage and written back after it, so each case starts
        // from tables with a single fault.
        const QString saved[] = {header, lines};
        QByteArray copies[2];
        for (int i = 0; i < 2; ++i) {
            QFile file(saved[i]);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            copies[i] = file.readAll();
        }
        ASSERT_TRUE(c.Damage()) << c.Name;
        // Taken after the damage and before the dialog, so it shows whether the failed opening
        // itself wrote something.
        const QByteArray damaged = Inst.TableBytes();
        try {
            // The constructor has to throw, so reaching the line below it means the fault went
            // unnoticed.
            auto dialog = Dialog();
            ADD_FAILURE() << c.Name << ": the dialog opened";
        } catch (const EOrderError &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("Can not open the delivery tables. Reason: %1").arg(c.Table)))
                << c.Name << ": " << error.what();
        }
        EXPECT_EQ(Inst.TableBytes(), damaged) << c.Name;
        for (int i = 0; i < 2; ++i) {
            QFile file(saved[i]);
            // Truncating first makes the file exactly the copy again, even if the damaged one had
            // become longer.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(copies[i]);
        }
    }
}

} // namespace
