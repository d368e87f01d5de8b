/*
 * Tests the five list pages for sales documents against real DBF tables. SetUp writes the same
 * five documents into each header table; a test then builds a page from a ViewCases entry, moves
 * its focus, runs a command and compares what the page shows with what the table holds. The rows
 * must be written before a page opens, since a page goes on showing what it read, and one test
 * changes rows afterwards to make the two differ. A message box hook records texts in Boxes and
 * answers Yes, so the tests run without a person.
 */
#include "sales-documents/tests/SalesDocStore.h"

#include "core/MessageBoxes.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "sales-documents/Invoice.h"
#include "sales-documents/InvoiceEditor.h"
#include "sales-documents/SalesDocumentViews.h"
#include "till-config/UserInfo.h"

#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QTreeView>
#include <gtest/gtest.h>
#include <functional>
#include <set>

namespace {

using namespace SalesDocumentTests;

// Ties a page to its header and detail tables. Make returns a bare pointer that the caller has to
// own; Open puts it into a unique_ptr at once.
struct TViewCase {
    const char *Page;
    const char *Header;
    const char *Detail;
    std::function<TSalesDocView *()> Make;
};

// The order matters: tests pick entries by position, 0 for offers, 1 for orders, 2 for packages, 3
// for deliveries and 4 for invoices. A new kind belongs at the end.
const std::vector<TViewCase> &ViewCases()
{
    // Static, so that references to entries, which the tests keep in local variables, stay valid
    // after the call.
    static const std::vector<TViewCase> cases = {
        {"offers", "Offers.DBF", "OffersDetail.DBF", [] { return new TOffersView; }},
        {"orders", "Orders.DBF", "OrdersDetail.DBF", [] { return new TOrdersView; }},
        {"packages", "Packages.DBF", "PackDetail.DBF", [] { return new TPackagesView; }},
        {"deliveries", "Delivery.DBF", "DelivDetail.DBF", [] { return new TDeliveryView; }},
        {"invoices", "Invoices.DBF", "InvDetail.DBF", [] { return new TInvoiceView; }},
    };
    return cases;
}

// User 7 "ANNA"; every header table holds documents 1 to 5: 1 with a blank STATE, 2 to 5 in
// states 0 to 3. Document 1 was made by the supervisor, 2 by ANNA, 3 by an unknown user 99.
class SalesDocumentViewsTest : public SalesDocStore {
protected:
    void SetUp() override
    {
        SalesDocStore::SetUp();
        // Set before a page is opened. The change callback later expects this same path, closing
        // slash included.
        Module->InvoicePath = Invoices + u'/';
        CreateUserTables(Data);
        TUserInfoList::Save(Data, TUserInfo(7, QStringLiteral("ANNA"), QString(), QString(), 1, false));
        for (const TViewCase &kind : ViewCases()) {
            auto table = DbTest::OpenTable(Invoices, kind.Header);
            for (int id = 1; id <= 5; ++id) {
                table->Append();
                table->FieldByName("ID").SetAsInteger(id);
                table->FieldByName("NUMBER").SetAsString(QStringLiteral("DOC-%1").arg(id));
                table->FieldByName("CLIENTID").SetAsInteger(40 + id);
                table->FieldByName("DOCDATE").SetAsDate(QDate(2024, 3, id));
                table->FieldByName("CREATEBY").SetAsInteger(id == 1 ? 0 : id == 2 ? 7 : 99);
                table->FieldByName("TOTAL").SetAsFloat(12.5 * id);
                // The blank STATE is a case of its own: the tests expect document 1 in the list
                // under STATE < 2, as if it were open.
                if (id > 1)
                    table->FieldByName("STATE").SetAsInteger(id - 2);
                table->Post();
            }
        }
        // A question asked during a command is answered with Yes, so the command goes on. The hook
        // holds this, so TearDown has to take it away before the fixture ends.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return MessageBoxes::YesButton;
        });
    }
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        SalesDocStore::TearDown();
    }
    static std::unique_ptr<TSalesDocView> Open(const TViewCase &kind)
    {
        std::unique_ptr<TSalesDocView> page(kind.Make());
        // The second step of making a page, called by hand on the finished object. The tests look
        // at rows and focus after it.
        page->AfterConstruction();
        return page;
    }
    // Walks the rows in display order, maps each to its record and gathers the ids in a set, so
    // comparisons do not depend on how a page sorts.
    static std::set<int> Shown(const TSalesDocView &page)
    {
        std::set<int> ids;
        for (int row = 0; row < page.Source().rowCount(); ++row)
            ids.insert(page.Source().GetObject(page.Source().RecordOfRow(row))->ID());
        return ids;
    }
    // Finds a column by its caption, as the position need not be the same on two pages. Gives -1
    // when no header matches, which the check of Total uses to pass over pages without that
    // column.
    static int ColumnOf(const TSalesDocView &page, const QString &caption)
    {
        for (int column = 0; column < page.Source().columnCount(); ++column)
            if (page.Source().headerData(column, Qt::Horizontal).toString() == caption)
                return column;
        return -1;
    }
    // Opens the table anew, so the answer is what is stored and not what a page holds in memory. A
    // missing row gives -1, a state that SetUp gives to no document, which shows that an erase
    // took the row.
    int StoredState(const char *header, int id)
    {
        auto table = DbTest::OpenTable(Invoices, header);
        return table->Locate("ID", {id}) ? table->FieldByName("STATE").AsInteger() : -1;
    }
    QStringList Boxes;
};

TEST_F(SalesDocumentViewsTest, ListsOpenDocumentsAndClosedOnesOnlyWhileTheBoxIsTicked)
{
    for (const TViewCase &kind : ViewCases()) {
        SCOPED_TRACE(kind.Page);
        auto page = Open(kind);
        // State 3 of an invoice is one being accepted, listed until its acceptance is finished;
        // no other kind has such a state.
        const std::set<int> accepting = kind.Page == std::string("invoices") ? std::set<int>{5} : std::set<int>{};
        // Adds document 5 to the expected ids for invoices and nothing for the other kinds:
        // with({1, 2, 3}) is {1, 2, 3, 5} on the invoices page and {1, 2, 3} elsewhere.
        auto with = [&accepting](std::set<int> ids) {
            ids.insert(accepting.begin(), accepting.end());
            return ids;
        };
        // The text is the same for invoices, although their document 5 in state 3 is listed, so it
        // is not this condition that lets that row in.
        EXPECT_EQ(page->StateFilter(), "STATE < 2");
        EXPECT_EQ(Shown(*page), with({1, 2, 3}));
        // Ticking moves the limit from 2 to 3, which lets in document 4 with state 2. State 3
        // still fails STATE < 3, so document 5 stays out of the other four lists.
        page->ShowClosedBox()->setChecked(true);
        EXPECT_EQ(page->StateFilter(), "STATE < 3");
        EXPECT_EQ(Shown(*page), with({1, 2, 3, 4}));
        page->ShowClosedBox()->setChecked(false);
        EXPECT_EQ(page->StateFilter(), "STATE < 2");
        EXPECT_EQ(Shown(*page), with({1, 2, 3}));
    }
}

TEST_F(SalesDocumentViewsTest, CellsHoldRawValuesAndTheUsersNames)
{
    for (const TViewCase &kind : ViewCases()) {
        SCOPED_TRACE(kind.Page);
        auto page = Open(kind);
        const int createBy = ColumnOf(*page, "Created by");
        ASSERT_GE(createBy, 0);
        // Display texts are kept by document id, so the checks hold whatever the row order.
        std::map<int, QVariant> users;
        for (int row = 0; row < page->Source().rowCount(); ++row)
            users[page->Source().GetObject(page->Source().RecordOfRow(row))->ID()] =
                page->Source().data(page->Source().index(row, createBy), Qt::DisplayRole);
        EXPECT_EQ(users[1].toString(), "SUPERVISOR");
        EXPECT_EQ(users[2].toString(), "ANNA");
        EXPECT_EQ(users[3].toString(), "");   // user 99 is unknown
        page->Focus(2);
        const TSalesDocRow *row = page->Focused();
        ASSERT_NE(row, nullptr);
        // The caption of the date column differs from page to page, so it is picked by kind. The
        // assertion after it stops the test on -1, which is no valid column for GetValue.
        const int date = ColumnOf(*page, kind.Page == std::string("offers") ? "Offer date" : kind.Page == std::string("packages") ? "Start date"
                                                                               : kind.Page == std::string("deliveries") ? "Delivery date"
                                                                               : kind.Page == std::string("orders") ? "Order date" : "Invoice date");
        ASSERT_GE(date, 0);
        // GetValue gives the date itself and not a formatted text. Document 2 was written with 2
        // March 2024.
        EXPECT_EQ(row->GetValue(date).toDate(), QDate(2024, 3, 2));
        // Document 2 was stored with 12.5 * 2, so 25 is expected, as a money value and not as
        // text.
        if (const int total = ColumnOf(*page, "Total"); total >= 0) {
            EXPECT_EQ(row->GetValue(total).value<Money>(), DM("25"));
        }
    }
}

// Erase: any offer; the other kinds only while open. The close actions only from their state.
TEST_F(SalesDocumentViewsTest, CommandsFollowTheFocusedDocumentsState)
{
    // One document of a page and whether erasing and closing should be allowed for it.
    struct TCase {
        const char *Page;
        int Id;
        bool Erase, Close;
    };
    // Document 2 is in state 0 and document 3 in state 1. Offers allow both actions in either
    // state; orders and invoices are erased in state 0 and closed in state 1; packages and
    // deliveries are erased in state 0 and closed in neither.
    const TCase cases[] = {
        {"offers", 2, true, true},      {"offers", 3, true, true},     {"orders", 2, true, false},
        {"orders", 3, false, true},     {"packages", 2, true, false},  {"packages", 3, false, false},
        {"deliveries", 2, true, false}, {"deliveries", 3, false, false}, {"invoices", 2, true, false},
        {"invoices", 3, false, true},
    };
    for (const TCase &test : cases) {
        SCOPED_TRACE(std::string(test.Page) + " " + std::to_string(test.Id));
        // The names are compared as std::string, because two char pointers would compare
        // addresses. The result is dereferenced without a check, so a name in the cases above must
        // also stand in ViewCases.
        const TViewCase &kind = *std::find_if(ViewCases().begin(), ViewCases().end(), [&](const TViewCase &c) { return c.Page == std::string(test.Page); });
        auto page = Open(kind);
        page->Focus(test.Id);
        EXPECT_TRUE(page->CommandEnable(CMD_ADD));
        EXPECT_TRUE(page->CommandEnable(CMD_CHANGE));
        EXPECT_EQ(page->CommandEnable(CMD_ERASE), test.Erase);
        EXPECT_EQ(page->CanCloseFocused(), test.Close);
        EXPECT_TRUE(page->CommandEnable(CMD_QUIT));
        // These stay disabled even though a document is focused.
        for (int command : {CMD_FIRST, CMD_NEXT, CMD_SEEK})
            EXPECT_FALSE(page->CommandEnable(command)) << command;
        const bool prints = kind.Page == std::string("invoices");
        EXPECT_EQ(page->CommandEnable(CMD_PREVIEW), prints);
        EXPECT_EQ(page->CommandEnable(CMD_PRINT), prints);
        // The two kinds that close in neither state have no popup menu either.
        EXPECT_EQ(page->PopupMenu() != nullptr, test.Page != std::string("packages") && test.Page != std::string("deliveries"));
    }
}

TEST_F(SalesDocumentViewsTest, ClosingStoresStateTwoAndTheDocumentLeavesTheList)
{
    for (const char *header : {"Offers.DBF", "Orders.DBF", "Invoices.DBF"}) {
        SCOPED_TRACE(header);
        const TViewCase &kind = *std::find_if(ViewCases().begin(), ViewCases().end(), [&](const TViewCase &c) { return c.Header == std::string(header); });
        auto page = Open(kind);
        page->Focus(2);   // state 0: only an offer closes from it
        const bool offer = header == std::string("Offers.DBF");
        EXPECT_EQ(page->CloseFocused(), offer);
        // A refused close must leave the stored 0 alone.
        EXPECT_EQ(StoredState(header, 2), offer ? 2 : 0);
        page->Focus(3);
        EXPECT_TRUE(page->CloseFocused());
        EXPECT_EQ(StoredState(header, 3), 2);
        // The box for closed documents is not ticked, so a row whose state has become 2 no longer
        // passes STATE < 2.
        EXPECT_EQ(Shown(*page).count(3), 0u);
    }
    // A close refused because of the listed state returns false without a message, and a
    // successful one is silent as well.
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

TEST_F(SalesDocumentViewsTest, EraseDeletesTheOpenDocumentWithItsLinesAndRefusesAnAcceptedOne)
{
    // Both orders get a line, so the test can tell whether the lines share the fate of their
    // header.
    AppendDetails("OrdersDetail.DBF", 2, {{{1, 0, 1, 2, 0}}});
    AppendDetails("OrdersDetail.DBF", 3, {{{1, 0, 1, 1, 0}}});
    auto page = Open(ViewCases()[1]);
    // Order 3 is in state 1, which rules out erasing: Delete must leave the header and its line.
    page->Focus(3);
    page->Delete();
    EXPECT_EQ(StoredState("Orders.DBF", 3), 1);
    EXPECT_EQ(Rows("OrdersDetail.DBF", 3).size(), 1);
    page->Focus(2);
    page->Delete();
    EXPECT_EQ(StoredState("Orders.DBF", 2), -1);
    EXPECT_TRUE(Rows("OrdersDetail.DBF", 2).isEmpty());
    // Orders 4 and 5, in states 2 and 3, were not listed before either, so 1 and 3 are what
    // remains.
    EXPECT_EQ(Shown(*page), (std::set<int>{1, 3}));
    // The focus must land on a remaining row, not on nothing, after the focused one is gone.
    ASSERT_NE(page->Focused(), nullptr);
}

// The list shows what it read. A document another station accepted or opened again since is
// neither erased nor closed from that row: the page says why and the document stays as stored.
TEST_F(SalesDocumentViewsTest, EraseAndCloseRefuseADocumentChangedElsewhere)
{
    auto invoices = Open(ViewCases()[4]);
    invoices->Focus(2);   // listed open
    // The page has read its rows by now, so this write makes the stored state 1 while the row in
    // memory still says 0.
    SetHeader("Invoices.DBF", 2, {{"STATE", 1}});
    AppendDetails("InvDetail.DBF", 2, {{{1, 0, 1, 2, 0}}});
    // Drops earlier texts, so that the count below covers this Delete alone.
    Boxes.clear();
    invoices->Delete();
    EXPECT_EQ(StoredState("Invoices.DBF", 2), 1);
    EXPECT_EQ(Rows("InvDetail.DBF", 2).size(), 1);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not delete document. Reason: ")) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].contains("DOC-2") && Boxes[0].contains("elsewhere")) << Boxes[0].toStdString();

    auto orders = Open(ViewCases()[1]);
    orders->Focus(3);   // listed accepted
    // The reverse case: the row in memory says 1, which would allow closing, while the table is
    // back at 0. The stored state has to win.
    SetHeader("Orders.DBF", 3, {{"STATE", 0}});
    Boxes.clear();
    EXPECT_FALSE(orders->CloseFocused());
    EXPECT_EQ(StoredState("Orders.DBF", 3), 0);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not close document. Reason: ")) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].contains("DOC-3") && Boxes[0].contains("elsewhere")) << Boxes[0].toStdString();
}

TEST_F(SalesDocumentViewsTest, AddAndChangeComeBackToTheDocumentsRow)
{
    auto page = Open(ViewCases()[4]);
    int changed = 0;
    // Takes the place of the editor: it writes a change straight to the table and returns true.
    // The page must read the table again for the new text to show.
    page->Kind().ChangeDocument = [&](QWidget *, const QString &path, int id) {
        EXPECT_EQ(path, Invoices + u'/');
        changed = id;
        SetHeader("Invoices.DBF", id, {{"REFERENCE", "changed"}});
        return true;
    };
    page->Focus(2);
    page->Change();
    EXPECT_EQ(changed, 2);
    ASSERT_NE(page->Focused(), nullptr);
    EXPECT_EQ(page->Focused()->ID(), 2);
    EXPECT_EQ(page->Focused()->GetValue(ColumnOf(*page, "Reference")).toString(), "changed");

    auto offers = Open(ViewCases()[0]);
    offers->Kind().CreateDocument = [&](QWidget *, const QString &) {
        auto table = DbTest::OpenTable(Invoices, "Offers.DBF");
        // The new row has an ID and a blank STATE, and is expected in the list just as document 1
        // is.
        table->Append();
        table->FieldByName("ID").SetAsInteger(9);
        table->Post();
        return 9;
    };
    // Starts on document 1, so finding 9 focused shows that Add moved to the id the callback
    // returned.
    offers->Focus(1);
    offers->Add();
    ASSERT_NE(offers->Focused(), nullptr);
    EXPECT_EQ(offers->Focused()->ID(), 9);
}

// A table that does not read, a row another program holds: a clear error, nothing changed.
TEST_F(SalesDocumentViewsTest, BadTablesEndWithTheReasonAndLoseNothing)
{
    // A header that does not read, and a STATE written as a date by another program.
    {
        QFile damaged(Invoices + "/Delivery.DBF");
        ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
        // Twenty bytes are fewer than the 32 that a DBF file header begins with, so no field can
        // be read from it.
        damaged.resize(20);
    }
    {
        // The table is made again with STATE as a date field and one row holding a date there. The
        // block ends this table object before a page opens the file.
        QFile::remove(Invoices + "/Packages.DBF");
        TTable table;
        table.SetDatabaseName(Invoices);
        table.SetTableName("Packages.DBF");
        table.SetTableLevel(4);
        table.FieldDefs().Add("ID", ftInteger);
        table.FieldDefs().Add("NUMBER", ftString, 10);
        table.FieldDefs().Add("STATE", ftDate);
        table.CreateTable();
        table.Open();
        table.Append();
        table.FieldByName("ID").SetAsInteger(1);
        table.FieldByName("STATE").SetAsDate(QDate(2024, 3, 1));
        table.Post();
    }
    // 3 is deliveries with the cut header, 2 is packages with the date in STATE.
    for (const int kind : {3, 2}) {
        SCOPED_TRACE(ViewCases()[size_t(kind)].Page);
        auto page = Open(ViewCases()[size_t(kind)]);
        EXPECT_EQ(page->Source().rowCount(), 0);
        const QString start = QStringLiteral("Can not read table %1. Reason: ").arg(ViewCases()[size_t(kind)].Header);
        EXPECT_TRUE(page->LastError().startsWith(start)) << page->LastError().toStdString();
        // Comparing the whole list proves that there was one box, with the same text as LastError.
        // Clearing it keeps the two rounds apart.
        EXPECT_EQ(Boxes, QStringList{page->LastError()});
        Boxes.clear();
    }

    auto orders = Open(ViewCases()[1]);
    orders->Focus(3);
    {
        // SetUp appends the documents in id order, so 3 means the same row as an id and as a
        // record number. The lock is held until the block ends, and the stored state is read after
        // that.
        TForeignRecordLock lock(Invoices + "/Orders.DBF", 3);
        // Without the lock the close would go through, and the test would say nothing about a held
        // row.
        ASSERT_TRUE(lock.Locked());
        EXPECT_FALSE(orders->CloseFocused());
    }
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not close document. Reason: ")) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].contains("Orders.DBF"));
    EXPECT_EQ(StoredState("Orders.DBF", 3), 1);
    EXPECT_EQ(Shown(*orders), (std::set<int>{1, 2, 3}));

    // Erasing a row another program holds: the document and its lines stay.
    AppendDetails("OrdersDetail.DBF", 2, {{{1, 0, 1, 2, 0}}});
    Boxes.clear();
    orders->Focus(2);
    {
        TForeignRecordLock lock(Invoices + "/Orders.DBF", 2);
        ASSERT_TRUE(lock.Locked());
        orders->Delete();
    }
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not delete document")) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].contains("Orders.DBF")) << Boxes[0].toStdString();
    EXPECT_EQ(StoredState("Orders.DBF", 2), 0);
    // The line must survive too: a header that can not be erased may not lose its lines first.
    EXPECT_EQ(Rows("OrdersDetail.DBF", 2).size(), 1);
    EXPECT_EQ(Shown(*orders), (std::set<int>{1, 2, 3}));
}

TEST_F(SalesDocumentViewsTest, InvoicesPageAddMenuAndPreview)
{
    // Made as its own type and not through Open, which hands back the base class.
    TInvoiceView page;
    page.AfterConstruction();
    ASSERT_NE(page.Focused(), nullptr);
    // A freshly opened page has its last row focused.
    EXPECT_EQ(page.Focused()->ID(), page.Source().GetObject(page.Source().RecordOfRow(page.Source().rowCount() - 1))->ID());
    QStringList entries;
    for (QAction *action : page.AddMenu()->actions())
        if (action->isVisible())
            entries << action->text();
    EXPECT_EQ(entries, (QStringList{"New invoice...", "Orders based invoice...", "Tickets based invoice...", "Template based invoice..."}));

    bool edited = false;
    // Takes the place of the editor and notes whether it was reached. The two selection callbacks
    // below return 0 for nothing chosen, and neither way of making an invoice may then go on to
    // the editor.
    page.OnRunEditor = [&](TrtInvoiceEditor &, int) {
        edited = true;
        return 0;
    };
    page.OnSelectOrders = [](QList<int> &) { return 0; };   // no accepted order
    page.OrdersBasedInvoice();
    page.OnSelectTemplate = [] { return 0; };
    page.TemplateBasedInvoice();
    EXPECT_FALSE(edited);

    QString file;
    int shown = 0;
    // Receives the report in place of a preview window and keeps the file name and the invoice id
    // for the checks.
    page.OnReport = [&](const QString &report, const TrtSalesDoc &invoice, bool) {
        file = report;
        shown = invoice.ID();
    };
    page.Focus(2);
    page.Preview();
    EXPECT_EQ(QFileInfo(file).fileName(), "trInvoice.fr3");
    EXPECT_EQ(shown, 2);
}

} // namespace
