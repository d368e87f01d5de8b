/*
 * Exercises the orders page against real DBF tables in a temporary installation. The fixture
 * writes orders, lines and one basket row straight into the stock tables, then a test opens a page
 * on them and drives it through its commands. Results are checked on two sides: the page's rows
 * through Cell, and the files through Column or the raw bytes from OrderBytes. Message boxes go to
 * a hook that logs the text in Boxes and replies with Answer, so a test sets Answer before the
 * command that asks. Printing, editing and reports are observed through the page's callbacks.
 */
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "platform/os/Exception.h"
#include "products/ProductsList.h"
#include "purchasing/orders/OrdersView.h"
#include "purchasing/orders/PassedOnOrders.h"
#include "purchasing/tests/DeliveryFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QTreeView>
#include <functional>

using namespace DeliveryTesting;

// Stations 1 and 2, users 7 Anna and 8 Bert, and four orders written as another station left them:
//   1 ORD1 Fresh Fields   created  category 1 (Beverages)  lines PLU 100, 200; created 08:30:15
//   2 ORD2 Northbank      accepted "Various categories"    line PLU 500; CHANGETIME not a time
//   3 ORD3 Fresh Fields   closed   category 0
//   4 ORD4 supplier 9     deleted  "Emergency order"
// The basket already holds PLU 300 of no order.
class OrdersViewFixture : public ::testing::Test {
protected:
    // Filled by position, so the field order matters to the callers: {5, 2, 1, 0, "ORD5", ""} is
    // order 5 of supplier 2, in state 1, with category 0. The states are 0 created, 1 accepted, 2
    // closed and 3 deleted.
    struct TOrderRow {
        int ID, Supplier, State, Category;
        const char *Number, *ChangeTime;
    };

    // Runs before each test, so a test starts from the same four orders, three order lines and one
    // basket row, and can change them freely.
    void SetUp() override
    {
        Stations.CreatePos({1, 2});
        for (const TOrderRow &row : {TOrderRow{1, 1, 0, 1, "ORD1", "09:00:00"}, TOrderRow{2, 2, 1, -1000, "ORD2", "25:61"},
                                     TOrderRow{3, 1, 2, 0, "ORD3", "10:00:00"}, TOrderRow{4, 9, 3, -1, "ORD4", ""}})
            Order(row);
        Line("rtOrdDetls.DBF", 1, 1, 100, 11, 3, "top shelf");
        Line("rtOrdDetls.DBF", 2, 1, 200, 0, 12, "");
        Line("rtOrdDetls.DBF", 3, 2, 500, 12, 1, "");
        Line("rtOrderList.DBF", 9, 0, 300, 0, 2, "");
        // The hook captures the fixture, so Answer is read when a box is asked for, not when the
        // hook is set. A test can therefore change the reply between two commands.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return Answer;
        });
    }
    // The hook holds a pointer to this fixture, so it has to be removed before the fixture is
    // destroyed.
    void TearDown() override { MessageBoxes::SetHook({}); }

    // Appends one header row, with most fields derived from the ID so that expectations can be
    // computed. Order 3 gets 2026-03-03 as order and creation date, 2026-03-04 as change date and
    // 2026-03-05 as delivery date.
    void Order(const TOrderRow &row)
    {
        auto table = Inst.Table(Inst.Stock, "rtOrders.DBF");
        table->Append();
        table->FieldByName("ID").SetAsInteger(row.ID);
        table->FieldByName("ORDERNR").SetAsString(QString::fromLatin1(row.Number));
        table->FieldByName("REFERENCE").SetAsString(QStringLiteral("Week %1").arg(row.ID));
        table->FieldByName("ORDERDATE").SetAsDate(QDate(2026, 3, row.ID));
        table->FieldByName("CREATEDATE").SetAsDate(QDate(2026, 3, row.ID));
        table->FieldByName("CREATETIME").SetAsString(QStringLiteral("08:30:15"));
        table->FieldByName("CREATEBY").SetAsInteger(7);
        table->FieldByName("CHANGEDATE").SetAsDate(QDate(2026, 3, row.ID + 1));
        table->FieldByName("CHANGETIME").SetAsString(QString::fromLatin1(row.ChangeTime));
        // Order 2 was changed by user 0, whom Setup names SUPERVISOR; the others were changed by
        // user 8. None carries user 7, so a 7 found here later was written by the page.
        table->FieldByName("CHANGEBY").SetAsInteger(row.ID == 2 ? 0 : 8);
        table->FieldByName("SUPPLIERID").SetAsInteger(row.Supplier);
        table->FieldByName("STATE").SetAsInteger(row.State);
        table->FieldByName("QTY").SetAsInteger(row.ID * 2);
        // Order 3 has a zero amount for the check that such an amount shows no text; order 2 gets
        // 25.0.
        table->FieldByName("AMOUNT").SetAsFloat(row.ID == 3 ? 0.0 : 12.5 * row.ID);
        table->FieldByName("DELIV_DATE").SetAsDate(QDate(2026, 3, row.ID + 2));
        // Odd orders belong to station 2 and even ones to station 1. Order 5 therefore starts at
        // station 2, which makes the station written on closing visible.
        table->FieldByName("POSID").SetAsInteger(row.ID % 2 + 1);
        table->FieldByName("CATEGORYID").SetAsInteger(row.Category);
        table->Post();
    }

    // Appends one line to either the order lines or the basket, since both tables have these
    // fields. An order of 0 means the line belongs to no order. ITEMSQTY is six per package, so a
    // quantity of 3 gives 18, and the GUID is built from the ID so that a moved line can be
    // recognised.
    void Line(const char *tableName, int id, int order, int plu, int package, int qty, const char *remark)
    {
        auto table = Inst.Table(Inst.Stock, tableName);
        table->Append();
        table->FieldByName("ID").SetAsInteger(id);
        table->FieldByName("ORDERID").SetAsInteger(order);
        table->FieldByName("PLU").SetAsInteger(plu);
        table->FieldByName("VENDORID").SetAsInteger(1);
        table->FieldByName("PACKAGEID").SetAsInteger(package);
        table->FieldByName("QTY").SetAsInteger(qty);
        table->FieldByName("ITEMSQTY").SetAsInteger(qty * 6);
        table->FieldByName("PACKPRICE").SetAsCurrencyRaw(M("4.25").Raw());
        table->FieldByName("REMARK").SetAsString(QString::fromLatin1(remark));
        table->FieldByName("GUID").SetAsString(QStringLiteral("{LINE-%1}").arg(id));
        table->Post();
    }

    // Builds the page's setup from the installation's own. The user names are a fixed mapping: 0
    // is SUPERVISOR, 7 is Anna and any other ID is Bert.
    TOrdersViewSetup Setup(bool byCategory = false) const
    {
        TOrdersViewSetup setup;
        setup.Orders = Inst.Setup().Orders;
        setup.FormsPath = Forms;
        setup.OrderByCategory = byCategory;
        setup.UserName = [](int id) { return id == 0 ? QStringLiteral("SUPERVISOR") : id == 7 ? QStringLiteral("Anna") : QStringLiteral("Bert"); };
        return setup;
    }

    // Brings a page up in the order the tests rely on: the setup and callbacks first, then the
    // form name, then AfterConstruction and OpenView. The page gets a pointer to Stations, which
    // belongs to the fixture and so outlives pages held in a test body.
    std::unique_ptr<TrtOrdersView> OpenPage(bool byCategory = false)
    {
        auto page = std::make_unique<TrtOrdersView>(nullptr, Setup(byCategory), &Stations);
        page->StationListed = {};
        page->SetFormName(QStringLiteral("TrtOrdersView"));
        page->AfterConstruction();
        page->OpenView();
        return page;
    }

    // The value a column holds for an order.
    static QVariant Cell(TrtOrdersView &page, int id, int column)
    {
        // An order the page does not hold gives an invalid QVariant, which reads as 0 or an empty
        // string. State 0 is also "created", so check the row count as well where the presence of
        // an order matters.
        const auto *row = static_cast<TOrdersViewRow *>(page.Orders().FindKey(id));
        return row ? row->Values.value(column) : QVariant();
    }

    // The values of one field of a stock table, record order (deleted rows left out).
    QStringList Column(const char *table, const char *field) const { return Inst.Column(table, field); }

    // Joins the raw contents of the header, line and basket tables. Two equal results mean that
    // none of the three files changed between the calls, down to bytes that reading by field would
    // not show.
    QByteArray OrderBytes() const
    {
        QByteArray bytes;
        for (const char *name : {"rtOrders.DBF", "rtOrdDetls.DBF", "rtOrderList.DBF"}) {
            QFile file(QDir(Inst.Stock).filePath(QString::fromLatin1(name)));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            bytes += file.readAll();
        }
        return bytes;
    }

    // Creates a small report file below the forms folder, with its subfolders. The ASSERT only
    // leaves this helper, not the calling test.
    void Form(const QString &relative)
    {
        QDir(Forms).mkpath(QFileInfo(relative).path());
        QFile file(QDir(Forms).filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<TfrxReport/>");
    }

    // Members are built in the order of declaration: Forms takes its path from Inst.Dir, so Inst
    // must stay above it.
    TDeliveryInstallation Inst;
    QString Forms = Inst.Dir.filePath(QStringLiteral("forms"));
    TPosList Stations;
    QStringList Boxes;
    // The reply the hook gives to a question. Yes is the default, so a test that wants a refusal
    // sets No first.
    int Answer = MessageBoxes::YesButton;
};

TEST_F(OrdersViewFixture, RowsNameSupplierUsersCategoryAndMoments)
{
    // Without ordering by category the column is hidden and empty.
    auto plain = OpenPage(false);
    // No filter has been applied yet, so the closed and deleted orders are listed too.
    ASSERT_EQ(plain->Rows().rowCount(), 4);
    EXPECT_TRUE(plain->Grid()->header()->isSectionHidden(TOrdersViewRow::ovOrderType));
    EXPECT_EQ(Cell(*plain, 2, TOrdersViewRow::ovOrderType).toString(), QString());

    auto page = OpenPage(true);
    EXPECT_FALSE(page->Grid()->header()->isSectionHidden(TOrdersViewRow::ovOrderType));
    const struct {
        int ID;
        const char *Supplier, *Type, *Editor;
        // True from state 1 upwards, so closed and deleted orders count as accepted here and only
        // order 1 does not.
        bool Accepted;
        QDateTime ChangeAt;
    } cases[] = {
        {1, "Fresh Fields", "Beverages", "Bert", false, QDateTime(QDate(2026, 3, 2), QTime(9, 0))},
        {2, "Northbank", "Various categories", "SUPERVISOR", true, QDateTime(QDate(2026, 3, 3), QTime(0, 0))},   // bad time: midnight
        {3, "Fresh Fields", "", "Bert", true, QDateTime(QDate(2026, 3, 4), QTime(10, 0))},
        {4, "", "Emergency order", "Bert", true, QDateTime(QDate(2026, 3, 5), QTime(0, 0))},                     // unknown supplier
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ID);
        EXPECT_EQ(Cell(*page, c.ID, TOrdersViewRow::ovSupplier).toString(), QString::fromLatin1(c.Supplier));
        EXPECT_EQ(Cell(*page, c.ID, TOrdersViewRow::ovOrderType).toString(), QString::fromLatin1(c.Type));
        EXPECT_EQ(Cell(*page, c.ID, TOrdersViewRow::ovChangedBy).toString(), QString::fromLatin1(c.Editor));
        EXPECT_EQ(Cell(*page, c.ID, TOrdersViewRow::ovAccepted).toBool(), c.Accepted);
        EXPECT_EQ(Cell(*page, c.ID, TOrdersViewRow::ovChangeAt).toDateTime(), c.ChangeAt);
        EXPECT_EQ(Cell(*page, c.ID, TOrdersViewRow::ovCreateAt).toDateTime(), QDateTime(QDate(2026, 3, c.ID), QTime(8, 30, 15)));
        EXPECT_EQ(Cell(*page, c.ID, TOrdersViewRow::ovCreateBy).toString(), QStringLiteral("Anna"));
    }

    // Closed and deleted orders are drawn in the closed style; a zero amount shows no text.
    for (int row = 0; row < page->Rows().rowCount(); ++row) {
        // The state and the ID are read from the same model row, so the check does not depend on
        // how the view sorts the orders.
        const int state = page->Rows().index(row, TOrdersViewRow::ovState).data(Qt::EditRole).toInt();
        EXPECT_EQ(page->Rows().index(row, 0).data(Qt::ForegroundRole).isValid(), state > 1) << row;
        if (page->Rows().index(row, TOrdersViewRow::ovID).data(Qt::EditRole).toInt() == 3) {
            EXPECT_EQ(page->Rows().index(row, TOrdersViewRow::ovAmount).data(Qt::DisplayRole).toString(), QString());
        }
    }

    // The filter reads the state, the supplier and the search text from the page's columns.
    TFrameRetailStockDocGeneralFilter &frame = *page->FrameRetailStockDocGeneralFilter1;
    // After the filter is cleared, closed and deleted orders are hidden, which takes the list from
    // four rows to two. UpdateFilter is called directly so the new settings are applied before the
    // rows are counted.
    frame.btnClearFilter->click();
    page->FilterController()->UpdateFilter();
    EXPECT_EQ(page->Rows().rowCount(), 2);   // created and accepted
    frame.editSearchString->setText(QStringLiteral("anna"));
    // The lower-case "anna" matches the creator Anna, so the search removes nothing. Ticking
    // closed documents adds order 3 to orders 1 and 2, which gives three.
    frame.ckbShowClosedDocuments->setChecked(true);
    page->FilterController()->UpdateFilter();
    EXPECT_EQ(page->Rows().rowCount(), 3);   // every creator is Anna; deleted stays out
}

// Opening the page writes the state "sent" of an order noted as passed on whose row is free, and
// drops its note and the notes of orders no longer open or gone; a row a till holds keeps its note.
TEST_F(OrdersViewFixture, OpeningMarksOrdersPassedOnAsSent)
{
    // Order 1 is still open, order 3 is closed and order 77 is not in the table, so the three
    // notes cover the three outcomes.
    TPassedOnOrders record(Inst.Stock);
    for (const int id : {1, 3, 77})
        record.Add({id, QStringLiteral("ORD%1").arg(id), 1, QDateTime(QDate(2026, 3, 9), QTime(10, 0))});
    {
        // Holds the first row, which is order 1. The block ends the lock before the page is opened
        // again, and that second opening must find the row free.
        OrderTesting::TTillRecordLock till(QDir(Inst.Stock).filePath(QStringLiteral("rtOrders.DBF")), 1);
        ASSERT_TRUE(till.Held);
        auto page = OpenPage();
        EXPECT_EQ(Cell(*page, 1, TOrdersViewRow::ovState).toInt(), 0);
        // Notes 3 and 77 are dropped although row 1 is locked: one held row does not stop the
        // others from being cleared.
        ASSERT_EQ(record.Read().size(), 1u);
        EXPECT_EQ(record.Read()[0].ID, 1);
    }
    auto page = OpenPage();
    EXPECT_EQ(Cell(*page, 1, TOrdersViewRow::ovState).toInt(), 1);
    // The row had Bert as its editor, so Anna shows that the change was written under the current
    // user.
    EXPECT_EQ(Cell(*page, 1, TOrdersViewRow::ovChangedBy).toString(), QStringLiteral("Anna"));   // the user who opened the page
    EXPECT_EQ(Cell(*page, 3, TOrdersViewRow::ovState).toInt(), 2);   // closed meanwhile: left as it is
    EXPECT_TRUE(record.Read().empty());
    // Once the last note is gone the record's file is removed too, not left behind empty.
    EXPECT_FALSE(QFileInfo::exists(record.Path()));
}

// The steps build on each other: order 2 is marked deleted, then order 1 is removed, then order 5
// is added and closed. Moving a step changes the expected columns of those after it.
TEST_F(OrdersViewFixture, EraseDeletesOrMarksByStateAndCloseOrderOnlyAccepted)
{
    auto page = OpenPage();
    // Pairs an order with whether Erase is offered: created and accepted orders can be erased,
    // closed and deleted ones cannot. Change stays enabled for all four.
    for (const auto &[id, erase] : {std::pair{1, true}, std::pair{2, true}, std::pair{3, false}, std::pair{4, false}}) {
        ASSERT_TRUE(page->Focus(id));
        EXPECT_EQ(page->CommandEnable(CMD_ERASE), erase) << id;
        EXPECT_TRUE(page->CommandEnable(CMD_CHANGE)) << id;
        // The grid menu opens only on a data cell of an accepted order.
        const QRect cell = page->Grid()->visualRect(page->Grid()->currentIndex());
        EXPECT_EQ(page->ShowGridMenu(cell.center()), id == 2) << id;
        // Closes the menu opened for order 2, so it is not still showing when the next order is
        // tried.
        page->GridMenu()->hide();
    }
    EXPECT_FALSE(page->ShowGridMenu(QPoint(5, page->Grid()->viewport()->height() - 2)));   // below the rows

    // Erase on a closed order beeps and writes nothing.
    const QByteArray before = OrderBytes();
    page->Focus(3);
    page->Delete();
    EXPECT_EQ(OrderBytes(), before);
    // No question was asked either: the state is checked before the user is asked to confirm.
    EXPECT_TRUE(Boxes.isEmpty());

    // An accepted order is marked deleted and keeps its line; No keeps it as it is.
    page->Focus(2);
    Answer = MessageBoxes::NoButton;
    page->Delete();
    EXPECT_EQ(OrderBytes(), before);
    Answer = MessageBoxes::YesButton;
    page->Delete();
    // Only the second value changed, from 1 to 3. The header row stays, and so does its line with
    // PLU 500.
    EXPECT_EQ(Column("rtOrders.DBF", "STATE"), (QStringList{"0", "3", "2", "3"}));
    EXPECT_EQ(Column("rtOrdDetls.DBF", "ORDERID"), (QStringList{"1", "1", "2"}));
    EXPECT_EQ(Cell(*page, 2, TOrdersViewRow::ovState).toInt(), 3);

    // A created order goes; its lines move to the basket, every field the basket has copied.
    const char *const copied[] = {"ID", "ORDERID", "PLU", "VENDORID", "PACKAGEID", "QTY", "ITEMSQTY", "PACKPRICE", "REMARK", "GUID"};
    // The values are taken before the deletion, because afterwards the lines are no longer in this
    // table. The first two rows are the lines of order 1.
    QHash<QString, QStringList> orderLines;
    for (const char *field : copied)
        orderLines.insert(QString::fromLatin1(field), Column("rtOrdDetls.DBF", field).mid(0, 2));
    page->Focus(1);
    page->Delete();
    // Here the header row itself is gone, unlike order 2, which was only marked.
    EXPECT_EQ(Column("rtOrders.DBF", "ID"), (QStringList{"2", "3", "4"}));
    EXPECT_EQ(Column("rtOrdDetls.DBF", "PLU"), QStringList{"500"});
    // The moved lines follow the row the basket already had, in their old order. That is why the
    // comparison below skips the first basket row; it covers ID and ORDERID too, so the lines keep
    // the number of the deleted order.
    EXPECT_EQ(Column("rtOrderList.DBF", "PLU"), (QStringList{"300", "100", "200"}));
    for (const char *field : copied)
        EXPECT_EQ(Column("rtOrderList.DBF", field).mid(1), orderLines.value(QString::fromLatin1(field))) << field;
    EXPECT_EQ(Column("rtOrderList.DBF", "REMARK"), (QStringList{"", "top shelf", ""}));
    EXPECT_EQ(page->Orders().Count(), 3);

    // Close order: a beep on anything but an accepted order, else closed by this user and station now.
    Order({5, 2, 1, 0, "ORD5", ""});
    // Order 5 was written straight to the table, so the page has to read the orders again before
    // it can be focused.
    page->Reload();
    page->Focus(3);
    const QByteArray closedBefore = OrderBytes();
    page->CloseOrder();
    EXPECT_EQ(OrderBytes(), closedBefore);
    {
        // Order 5 is accepted and could be closed, so the missing right to change is what stops it
        // here.
        auto refused = OpenPage();   // no right to change orders: nothing
        refused->DisableCommands(CommandSet({CMD_CHANGE}));
        refused->Focus(5);
        refused->CloseOrder();
        EXPECT_EQ(OrderBytes(), closedBefore);
    }
    page->Focus(5);
    // The lower bound is set one second early and later cut to whole seconds, because the times in
    // the table are text such as 08:30:15. With a close at 10:00:05.700 the bound becomes
    // 10:00:04.000, and a stored 10:00:05 passes.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    page->CloseOrder();
    // Opens the table anew, so the values come from the file and not from the page's rows.
    auto table = Inst.Table(Inst.Stock, "rtOrders.DBF");
    ASSERT_TRUE(table->Locate("ID", {5}));
    EXPECT_EQ(table->FieldByName("STATE").AsInteger(), 2);
    // User 7 and station 1 replace the 8 and the 2 the row was created with, so both fields were
    // really written.
    EXPECT_EQ(table->FieldByName("CHANGEBY").AsInteger(), 7);
    EXPECT_EQ(table->FieldByName("POSID").AsInteger(), 1);
    const QDateTime closedAt = OrderMoment(table->FieldByName("CHANGEDATE").AsDate(), table->FieldByName("CHANGETIME").AsString());
    EXPECT_GE(closedAt, start.addMSecs(-start.time().msec()));
    EXPECT_LE(closedAt, QDateTime::currentDateTime());
    EXPECT_EQ(Cell(*page, 5, TOrdersViewRow::ovState).toInt(), 2);
}

// Order forms come from the orders folder and list forms from its list subfolder, which is spelled
// orderlist in one case and orderList in another. Two order forms need a menu to choose from. A
// single one is printed at once and left out of the menu, and without any, TROrderSupplier.fr3 in
// the forms folder is used.
TEST_F(OrdersViewFixture, PrintMenuComesFromTheFormsFolders)
{
    const struct {
        const char *Case;
        QStringList Files;
        // Menu texts are the file names split at capitals, with the later words in lower case:
        // DeliveryCheckList.fr3 becomes "Delivery check list".
        QStringList Menu;        // the print menu's texts, "-" a separator
        bool Shown;              // Print pops the menu up
        QString PrintedAtOnce;   // else the form printed straight away (file name)
    } cases[] = {
        {"two order forms and a list form, named in words", {"orders/A.fr3", "orders/DeliveryCheckList.fr3", "orders/orderlist/ProductsToOrder.fr3"},
         {"A", "Delivery check list", "-", "Products to order"}, true, {}},
        {"one order form prints at once, list forms not offered", {"orders/A.fr3", "orders/orderList/List.fr3"}, {"List"}, false, "A.fr3"},
        {"the single form of the forms folder", {"TROrderSupplier.fr3"}, {}, false, "TROrderSupplier.fr3"},
        {"no forms", {}, {}, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        // Removes the forms of the previous case, which would otherwise still be offered. The
        // empty folder is created again for the case that adds no file.
        QDir(Forms).removeRecursively();
        QDir().mkpath(Forms);
        for (const QString &file : c.Files)
            Form(file);
        Boxes.clear();
        // Opened after the files are written, so the page finds the forms of this case.
        auto page = OpenPage();
        QStringList menu;
        for (const QAction *action : page->PrintMenu()->actions())
            menu << (action->isSeparator() ? QStringLiteral("-") : action->text());
        EXPECT_EQ(menu, c.Menu);
        QStringList printed;
        bool shown = false;
        page->OnPrintOrder = [&printed](int id, const QString &form) { printed << QStringLiteral("%1 %2").arg(id).arg(QFileInfo(form).fileName()); };
        page->OnPrintList = [&printed](const QString &form) { printed << QStringLiteral("list %1").arg(QFileInfo(form).fileName()); };
        // Set before Print runs, so the test only notes that the menu was asked for.
        page->OnShowPrintMenu = [&shown](QMenu *) { shown = true; };
        page->Focus(2);
        page->ExecuteCommand(CMD_PRINT);
        EXPECT_EQ(shown, c.Shown);
        // The leading 2 is the focused order. When the menu is shown, nothing may be printed until
        // an entry is chosen.
        EXPECT_EQ(printed, c.PrintedAtOnce.isEmpty() ? QStringList() : QStringList{QStringLiteral("2 ") + c.PrintedAtOnce});
        EXPECT_EQ(Boxes, c.Files.isEmpty() ? QStringList{"Can not find report form TROrderSupplier.fr3"} : QStringList());
        if (c.Shown) {
            // Each order form prints the focused order; a list form prints the products to order.
            printed.clear();
            // The separator is triggered along with the rest but adds nothing, so four actions
            // give three printouts.
            for (QAction *action : page->PrintMenu()->actions())
                action->trigger();
            EXPECT_EQ(printed, (QStringList{"2 A.fr3", "2 DeliveryCheckList.fr3", "list ProductsToOrder.fr3"}));
        }
    }
}

TEST_F(OrdersViewFixture, WizardTakesThePageFormsAndRefreshesItsOrders)
{
    Form(QStringLiteral("orders/A.fr3"));
    Form(QStringLiteral("orders/B.fr3"));
    // Declared before the page because the wizard's setup keeps a pointer to it.
    TProductsList products;
    auto page = std::make_unique<TrtOrdersView>(nullptr, [&] {
        TOrdersViewSetup setup = Setup();
        // This callback runs after the enclosing lambda has returned. It reaches only products and
        // the fixture, which are both still alive then; a reference to something local to the
        // enclosing lambda would dangle.
        setup.WizardSetup = [&] {
            TOrderWizardSetup wizard;
            wizard.Delivery = Inst.Setup();
            wizard.Advice.UseFormerOrders = false;
            wizard.Advice.UseMenuOrder = false;
            wizard.Products = &products;
            // This name matches neither form in the folder, so the comparison below can only hold
            // if the page puts its own list in.
            wizard.FormsList = {QStringLiteral("stand-in.fr3")};
            return wizard;
        };
        return setup;
    }(), &Stations);
    page->SetFormName(QStringLiteral("TrtOrdersView"));
    page->AfterConstruction();
    // The orders are already read after AfterConstruction; OpenView is not called in this test.
    ASSERT_EQ(page->Orders().Count(), 4);

    auto wizard = page->CreateWizard();
    EXPECT_EQ(wizard->Setup().FormsList, page->OrderForms());
    ASSERT_EQ(page->OrderForms().size(), 2);
    // A save of the wizard reads the orders again.
    Order({6, 1, 0, 0, "ORD6", ""});
    // The page must have connected this callback, and it is called by hand in place of a real
    // save. Order 6 was written behind the page's back, so the count goes from 4 to 5 only through
    // the reread.
    ASSERT_TRUE(wizard->OrdersChanged);
    wizard->OrdersChanged();
    EXPECT_EQ(page->Orders().Count(), 5);

    // Change edits the focused order and reads the orders again when the wizard says so.
    int edited = 0;
    // Returning true reports a change, which makes the page read its orders again. The focus must
    // still be on order 3 afterwards.
    page->OnEditOrder = [&edited](int id) { edited = id; return true; };
    page->Focus(3);
    page->ExecuteCommand(CMD_CHANGE);
    EXPECT_EQ(edited, 3);
    EXPECT_EQ(page->Focused()->ID(), 3);

    // Preview asks the range and shows the orders report of it.
    QDate shownFrom;
    // Both dates are handed back through the references, and true means the range was confirmed.
    page->OnAskDateRange = [](QDate &from, QDate &until) { from = QDate(2026, 3, 1); until = QDate(2026, 3, 31); return true; };
    page->OnShowReport = [&shownFrom](QDate from, QDate) { shownFrom = from; };
    page->ExecuteCommand(CMD_PREVIEW);
    EXPECT_EQ(shownFrom, QDate(2026, 3, 1));
}

// A change that fails must leave all three tables as they were, even if it had already worked on
// some rows. Deleting order 1 involves its header, its lines and the basket, so the cases put the
// obstacle in different tables; the message must name the one at fault.
TEST_F(OrdersViewFixture, BadTablesEndTheChangeNamingTheTableAndKeepTheRows)
{
    const QString header = QDir(Inst.Stock).filePath(QStringLiteral("rtOrders.DBF"));
    const QString lines = QDir(Inst.Stock).filePath(QStringLiteral("rtOrdDetls.DBF"));
    const QString basket = QDir(Inst.Stock).filePath(QStringLiteral("rtOrderList.DBF"));
    const struct {
        const char *Case;
        std::function<void()> Spoil;
        // Empty when the case needs no lock. Rows count from 1, so row 2 is the second line of
        // order 1 in the line table and order 2 in the header table.
        QString Lock;      // a file whose row `LockRow` another program holds
        int LockRow;
        std::function<bool()> Run;
        const char *Error;
    } cases[] = {
        {"damaged lines", [&] {
             QFile file(lines);
             // ReadWrite keeps the rest of the file; opening it with WriteOnly alone would empty
             // it. Only four bytes inside the header are overwritten.
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(8);
             file.write("\xff\xff\xff\xff", 4);
         }, {}, 0, [&] { return DeleteStoredOrder(Inst.Stock, 1); }, "Can not delete the order. Reason: rtOrdDetls.DBF: "},
        {"second line locked by a till", [] {}, lines, 2, [&] { return DeleteStoredOrder(Inst.Stock, 1); },
         "Can not delete the order. Reason: rtOrdDetls.DBF: "},
        {"basket field of another type", [&] { ASSERT_TRUE(RetypeField(basket, "PLU", 'D')); }, {}, 0,
         [&] { return DeleteStoredOrder(Inst.Stock, 1); }, "Can not delete the order. Reason: rtOrderList.DBF: "},
        {"accepted order locked by a till", [] {}, header, 2, [&] { return DeleteStoredOrder(Inst.Stock, 2); },
         "Can not delete the order. Reason: rtOrders.DBF: "},
        {"state of another type", [&] { ASSERT_TRUE(RetypeField(header, "STATE", 'D')); }, {}, 0,
         [&] { return CloseStoredOrder(Inst.Stock, 2, 7, 1, QDateTime::currentDateTime()); }, "Can not close the order. Reason: rtOrders.DBF: "},
    };
    // Full copies taken before the first case. They are written back at the start of each case, so
    // one case's damage does not reach the next, while that of the last case stays in place after
    // the loop.
    QHash<QString, QByteArray> original;
    for (const QString &path : {header, lines, basket}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        original.insert(path, file.readAll());
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        for (auto file = original.cbegin(); file != original.cend(); ++file) {
            QFile restore(file.key());
            ASSERT_TRUE(restore.open(QIODevice::WriteOnly | QIODevice::Truncate));
            restore.write(file.value());
        }
        c.Spoil();
        // Lives for one pass of the loop, so the row is released before the files are written back
        // for the next case.
        std::unique_ptr<TTillRecordLock> lock;
        if (!c.Lock.isEmpty()) {
            lock = std::make_unique<TTillRecordLock>(c.Lock, c.LockRow);
            ASSERT_TRUE(lock->Held);
        }
        // Taken after the damage and the lock are in place, so a difference can only come from the
        // command itself.
        const QByteArray before = OrderBytes();
        QString error;
        try {
            c.Run();
        } catch (const Exception &e) {
            error = e.Message();
        }
        // If nothing is thrown, error stays empty and this fails, so it also checks that the
        // command did throw. Only the start is compared, since the detail after the table name may
        // vary.
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.Error))) << qPrintable(error);
        EXPECT_EQ(OrderBytes(), before);
    }

    // The page shows a table it can not read as its message, with no rows.
    ASSERT_TRUE(RetypeField(header, "ORDERDATE", 'N'));
    // Opening does not throw here: the page turns the failure into a message box, which the hook
    // collects.
    auto page = OpenPage();
    EXPECT_EQ(page->Rows().rowCount(), 0);
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.last().startsWith("Can not read the orders. Reason: rtOrders.DBF: ")) << qPrintable(Boxes.last());

    // Without a row, Print and Erase only beep and Change does nothing.
    Boxes.clear();
    bool ran = false;
    page->OnPrintOrder = [&ran](int, const QString &) { ran = true; };
    // Sets the flag and returns true in one expression, so an unexpected call from Change would be
    // noticed.
    page->OnEditOrder = [&ran](int) { return ran = true; };
    EXPECT_FALSE(page->CommandEnable(CMD_CHANGE));
    EXPECT_FALSE(page->CommandEnable(CMD_ERASE));
    page->Print();
    page->Delete();
    page->Change();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(Boxes.isEmpty());
}
