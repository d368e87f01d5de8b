/*
 * Follows goods from an accepted order into a package: order lines are looked up with their open
 * quantities, copied into package lines that remember where they came from, stored, and read back
 * by the program's own classes and by a separate reader. Further tests cover a save that meets
 * damaged tables, the choice of orders offered for packing, and the package editor, which writes
 * only when it is saved. StoreOrder supplies the partly delivered order whose open quantities the
 * expected values build on.
 */
#include "sales-documents/tests/SalesDocStore.h"

#include "platform/db/Table.h"
#include "sales-documents/Order.h"
#include "sales-documents/OfferSelector.h"
#include "sales-documents/Package.h"
#include "sales-documents/OrderEditor.h"
#include "sales-documents/PackageEditor.h"
#include "tickets/SaleFrame.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTreeView>

#include <QProcess>
#include <gtest/gtest.h>

namespace {

class PackageTest : public SalesDocStore {
protected:
    // An accepted order ORD-<id> of client 5 dated 2 March 2026, "ref A": one line of 10 Burgers
    // of which 4 are delivered, and one line of 3 Cola.
    int StoreOrder()
    {
        TrtOrder order(Invoices);
        order.SetClientID(5);
        order.State = 1;
        order.Reference = "ref A";
        order.SetDocDate(Day(2026, 3, 2));
        AddLine(order, 2, 10);
        AddLine(order, 1, 3);
        // Item 0 is the line added first. With 4 of 10 treated, 6 remain open, while the second
        // line keeps its full 3. This has to be set before the save to be stored with the order.
        order.GetItems(0)->SetTreated(4);
        EXPECT_TRUE(order.SaveToDataSet());
        return order.ID();
    }
};

// The link to the order line must survive three steps: copying from the lookup, saving, and
// loading into another package object.
TEST_F(PackageTest, PackedLinesKeepTheirOrderLineAndReadBackElsewhere)
{
    const int orderID = StoreOrder();
    TrtLookupOrder lookup(Invoices);
    ASSERT_TRUE(lookup.LoadRange({orderID}));
    ASSERT_EQ(lookup.Count(), 2);
    lookup.GetItems(1)->SetQty(2);   // confirmed at 2 in the item lookup

    TrtPackage package(Invoices);
    EXPECT_TRUE(package.Number.startsWith("VRP-"));
    package.SetClientID(5);
    package.Width = DM("12.5");
    package.Weight = DM("3.25");
    package.Barcode = "5412345678901";
    package.Location = "Shelf 4";
    for (int i = 0; i < lookup.Count(); ++i) {
        // The package makes the item, so it is of the package's own line type, and Assign then
        // fills it from the order line. Ownership passes to the package with the move; the pointer
        // is empty afterwards.
        std::unique_ptr<TSaleItem> line = package.CreateSaleItem();
        line->Assign(*lookup.GetItems(i));
        package.AppendItem(std::move(line));
    }
    package.AddProduct(P(3), 1);   // by product: no order
    ASSERT_EQ(package.Count(), 3);
    // (value 5 quantity, 31 ordered, 32 number, 33 date, 34 reference)
    auto values = [](const TSaleItem &line) {
        QStringList text;
        for (int value : {5, 31, 32, 33, 34})
            text << line.GetValue(value).toString();
        return text.join(u'|');
    };
    const QString number = QStringLiteral("ORD-%1").arg(orderID);
    // 10 ordered less 4 delivered gives 6, and the ordered value shows this open quantity, not the
    // original 10. The second line shows 2, as confirmed in the lookup, although 3 were open.
    EXPECT_EQ(values(*package.GetItems(0)), "6|6|" + number + "|2026-03-02|ref A");
    EXPECT_EQ(values(*package.GetItems(1)), "2|2|" + number + "|2026-03-02|ref A");
    // A line without an order has 0 ordered and three empty fields, which leaves three bars in a
    // row.
    EXPECT_EQ(values(*package.GetItems(2)), "1|0|||");
    // An empty text could also come from a value that is set but blank. An invalid value shows
    // that there is no date at all.
    EXPECT_FALSE(package.GetItems(2)->GetValue(33).isValid());
    EXPECT_FALSE(package.GetItems(2)->GetValue(35).isValid());
    ASSERT_TRUE(package.SaveToDataSet());

    TrtPackage again(Invoices);
    ASSERT_TRUE(again.LoadFromDataSet(package.ID()));
    EXPECT_EQ(again.Width, DM("12.5"));
    EXPECT_EQ(again.Weight, DM("3.25"));
    EXPECT_EQ(again.Barcode, "5412345678901");
    EXPECT_EQ(again.Location, "Shelf 4");
    ASSERT_EQ(again.Count(), 3);
    EXPECT_EQ(values(*again.GetItems(0)), values(*package.GetItems(0)));
    // The cast is not checked at run time. It relies on a loaded package building its lines as
    // TrtPackageItem, just as CreateSaleItem does.
    EXPECT_EQ(static_cast<TrtPackageItem *>(again.GetItems(0))->OrderID, orderID);

    // An independent reader sees the sizes and the order columns as stored.
    QProcess reader;
    // Needs python3 with the dbfread module. The folder is passed as an argument of its own, so no
    // shell splits or interprets it. Each header prints one line starting with H and each detail
    // row one with D.
    reader.start("/usr/bin/python3", {"-c", R"(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1] + '/Packages.DBF'):
    print('H', r['NUMBER'], r['WIDTH'], r['WEIGHT'], r['BARCODE'], r['LOCATION'], r['STATE'])
for r in DBF(sys.argv[1] + '/PackDetail.DBF'):
    print('D', r['PLU'], r['QTY'], r['LOOKUP_ID'], r['LOOKUP_REC'], r['LOOKUP_NR'], r['LOOKUP_DAT'], r['LOOKUP_REF'], r['LOOKUP_QTY'])
)", Invoices});
    // Also false when the program can not be started, so the rows are compared only after a
    // finished run.
    ASSERT_TRUE(reader.waitForFinished(30000));
    const QStringList rows = QString::fromUtf8(reader.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const QString id = QString::number(orderID);
    const QString rec0 = QString::number(lookup.GetItems(0)->ID()), rec1 = QString::number(lookup.GetItems(1)->ID());
    // Python's print puts one space between values. For the line without an order the empty number
    // and reference therefore show as double spaces, and the empty date as None.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("H VRP-%1 12.5 3.25 5412345678901 Shelf 4 0").arg(package.ID()),
                                 "D 2 6 " + id + " " + rec0 + " " + number + " 2026-03-02 ref A 6",
                                 "D 1 2 " + id + " " + rec1 + " " + number + " 2026-03-02 ref A 2",
                                 "D 3 1 0 0  None  0"}))
        << reader.readAllStandardError().toStdString();
}

// The package is loaded while the tables are still sound and damaged afterwards, so it is the save
// that fails and not the load.
TEST_F(PackageTest, BadTablesEndTheSaveAndKeepTheRows)
{
    for (const TDamage damage : {dmHeaderBytes, dmLockedRow, dmWrongType}) {
        SCOPED_TRACE(int(damage));
        CreateSalesDocTables(Invoices);
        TrtPackage stored(Invoices);
        stored.SetClientID(5);
        AddLine(stored, 1, 2);
        ASSERT_TRUE(stored.SaveToDataSet());
        stored.CloseDataSet();
        TrtPackage changed(Invoices);
        ASSERT_TRUE(changed.LoadFromDataSet(stored.ID()));
        changed.CloseDataSet();
        std::unique_ptr<TForeignRecordLock> lock = Damage("Packages.DBF", damage, "WIDTH");
        const QString before = TableText(Invoices, "Packages.DBF") + TableText(Invoices, "PackDetail.DBF");
        // Header and lines are both changed, so a save that stopped halfway would show in one of
        // the two tables.
        changed.Width = DM("1.5");
        AddLine(changed, 2, 1);
        Boxes.clear();
        EXPECT_FALSE(changed.SaveToDataSet());
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].startsWith("Can not save document. Reason: ")) << Boxes[0].toStdString();
        EXPECT_TRUE(Boxes[0].contains("Packages.DBF", Qt::CaseInsensitive)) << Boxes[0].toStdString();
        lock.reset();
        EXPECT_EQ(TableText(Invoices, "Packages.DBF") + TableText(Invoices, "PackDetail.DBF"), before);
    }
}

} // namespace

namespace {

// An order must pass two tests to be listed: its state is 1, and today lies between its date and
// its last valid day, both included.
TEST_F(PackageTest, AddOrderOffersOnlyAcceptedOrdersValidToday)
{
    const double today = double(DateToDayNumber(QDate::currentDate()));
    struct Case { const char *Name; int State; double From, Until; bool Offered; };
    // The limits are tried on both sides: a range starting or ending today is offered, one that
    // ended yesterday or starts tomorrow is not. The last two cases have a valid range and fail by
    // their state alone.
    const Case cases[] = {{"valid", 1, today - 10, today + 10, true},
                          {"from today", 1, today, today + 10, true},
                          {"until today", 1, today - 10, today, true},
                          {"expired", 1, today - 10, today - 1, false},
                          {"not yet", 1, today + 1, today + 10, false},
                          {"open", 0, today - 10, today + 10, false},
                          {"closed", 2, today - 10, today + 10, false}};
    QStringList expected;
    for (const Case &c : cases) {
        TrtOrder order(Invoices);
        order.SetClientID(5);
        order.State = c.State;
        // The reference carries the case's name, so a row in the selector can be told by its text
        // in column 3.
        order.Reference = c.Name;
        order.SetDocDate(c.From);
        order.ValidUntil = c.Until;
        AddLine(order, 1, 1);
        ASSERT_TRUE(order.SaveToDataSet());
        if (c.Offered)
            expected << c.Name;
    }
    TOfferSelector selector;
    // Has to come before LoadDocs, which is given only client, table and state; the limits on the
    // dates are set up here.
    TrtOrderEditor::SelectValidOrders(selector, Invoices);
    const int listed = selector.LoadDocs(5, "Acme", "Orders.DBF", 1, Invoices);
    QStringList references;
    for (int row = 0; row < listed; ++row)
        references << selector.Grid()->item(row, 3)->text();
    EXPECT_EQ(references, expected);
}

TEST_F(PackageTest, EditorPacksOpenQuantitiesAndStoresOnlyOnSave)
{
    const int orderID = StoreOrder();
    TrtPackageEditor editor(nullptr, Invoices);
    {
        // The entry is added silently, so the client is set once, by the SetClient call that
        // follows.
        const QSignalBlocker quiet(editor.ClientBox());
        editor.ClientBox()->addItem("Acme", 5);
    }
    editor.SetClient(5);
    EXPECT_TRUE(editor.AddOrderAction()->isEnabled());
    // The order's two lines become rows 0 and 1, so the product added next is row 2.
    editor.AddOrders({orderID}, false);
    editor.AddProducts({P(3)});
    // The grid's cells by column caption.
    auto cell = [&editor](int row, const char *caption) {
        // Columns are found by their caption, so the test does not depend on their position. The
        // text "no column" keeps a missing caption apart from an empty cell.
        QAbstractItemModel *model = editor.Frame()->Grid()->model();
        for (int column = 0; column < model->columnCount(); ++column)
            if (model->headerData(column, Qt::Horizontal).toString() == caption)
                return model->index(row, column).data().toString();
        return QStringLiteral("no column");
    };
    const QString number = QStringLiteral("ORD-%1").arg(orderID);
    EXPECT_EQ(QStringList({cell(0, "Doc number"), cell(0, "Packed"), cell(0, "Ordered")}), QStringList({number, "6", "6"}));
    // For a line without an order the grid leaves the ordered quantity blank instead of showing 0.
    EXPECT_EQ(QStringList({cell(2, "Doc number"), cell(2, "Doc. date"), cell(2, "Packed"), cell(2, "Ordered")}),
              QStringList({"", "", "1", ""}));
    EXPECT_FALSE(editor.Frame()->OnEditing(0, 31));
    EXPECT_TRUE(editor.Frame()->OnEditing(0, 5));

    // Closed and then closed by the close box: a new package is not stored.
    editor.ClosePackage();
    // Closing locks the window at once, though nothing has been written yet.
    EXPECT_FALSE(editor.Frame()->OnEditing(0, 5));
    EXPECT_FALSE(editor.ClientBox()->isEnabled());
    EXPECT_FALSE(editor.AddOrderAction()->isEnabled());
    editor.show();
    editor.close();
    // An empty text means that not one package row was stored.
    EXPECT_EQ(TableText(Invoices, "Packages.DBF"), "");

    // Saved with a width of 12.5, closed and saved: stored closed, shown with two decimals.
    TrtPackageEditor second(nullptr, Invoices);
    {
        const QSignalBlocker quiet(second.ClientBox());
        second.ClientBox()->addItem("Acme", 5);
    }
    second.SetClient(5);
    second.AddProducts({P(1)});
    second.WidthEdit()->setValue(12.5);
    // Closing only changes the package in memory; the save after it is what puts state 1 into the
    // table.
    second.ClosePackage();
    ASSERT_TRUE(second.SaveClick());
    TrtPackageEditor again(nullptr, Invoices);
    {
        const QSignalBlocker quiet(again.ClientBox());
        again.ClientBox()->addItem("Acme", 5);
    }
    ASSERT_TRUE(again.LoadPackage(second.Package().ID()));
    EXPECT_EQ(again.Package().State, 1);
    // 12.5 has an exact binary form, so the way through the spin box's double loses nothing and
    // the decimals can be compared for equality.
    EXPECT_EQ(again.Package().Width, DM("12.5"));
    EXPECT_EQ(again.WidthEdit()->text(), "12.50");
    EXPECT_FALSE(again.CloseAction()->isEnabled());
    // A closed package can not be closed again, but its location may still be changed.
    EXPECT_TRUE(again.LocationEdit()->isEnabled());
}

} // namespace
