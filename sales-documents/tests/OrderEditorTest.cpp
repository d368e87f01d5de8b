/*
 * Drives the order editor and the offer selector against stored tables and compares what the
 * window shows, what the tables hold and which calls the export library noted. The fixture's
 * helpers prepare one part each: a stored document, a chosen client, the plug-in folder, Sales.ini
 * and the parity of the next order number, which decides whether the library refuses.
 * UseExportLibraries has to run before WriteSalesIni, since it sets and creates the folder the ini
 * file goes into. Message texts collect in the shared list Boxes, so tests empty it just before
 * the action whose messages they count.
 */
#include "sales-documents/tests/SalesDocStore.h"

#include "core/DravikData.h"
#include "platform/db/Table.h"
#include "sales-documents/Offer.h"
#include "sales-documents/OfferSelector.h"
#include "sales-documents/OrderEditor.h"
#include "sales-documents/PrintFormsList.h"
#include "testing/KillHarness.h"
#include "testing/LogCapture.h"
#include "tickets/SaleFrame.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

class OrderEditorTest : public SalesDocStore {
protected:
    // A stored document of `clientID` with `state` and one line of `plu`.
    int Store(TrtSalesDoc &doc, int clientID, int state, int plu)
    {
        doc.SetClientID(clientID);
        doc.State = state;
        AddLine(doc, plu, 2);
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function returning int. After a failed save the test therefore goes on with the ID it
        // gets.
        EXPECT_TRUE(doc.SaveToDataSet());
        return doc.ID();
    }
    // The editor with client 5 chosen (the test installation has no client module).
    static void ChooseClient(TrtOrderEditor &editor)
    {
        // Adding the first entry to an empty combo box already makes it current and emits a
        // signal. With signals blocked until the end of this helper the editor does not react to
        // the box, so the document's client has to be set directly as well.
        const QSignalBlocker quiet(editor.ClientBox());
        editor.ClientBox()->addItem("Acme", 5);
        editor.ClientBox()->setCurrentIndex(0);
        editor.Document().SetClientID(5);
    }
    static QString StoredState(const QString &folder, int id)
    {
        // Opens the table anew instead of asking the editor, so the result is the row as stored.
        // "none" keeps a missing row apart from any state text.
        auto table = DbTest::OpenTable(folder, "Orders.DBF");
        return table->Locate("ID", {id}) ? table->FieldByName("STATE").AsString() : QStringLiteral("none");
    }
    // The plug-in folder holding the test export `libraries`; Sales.ini is written by WriteSalesIni.
    TDravikData &UseExportLibraries(const QStringList &libraries)
    {
        const QString plugins = Root + "/plugins";
        EXPECT_TRUE(QDir().mkpath(plugins));
        // A folder needs the execute right before files in it can be reached. Group and others get
        // no rights, here and on the copied libraries.
        EXPECT_TRUE(QFile::setPermissions(plugins, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        for (const QString &name : libraries) {
            const QString library = plugins + u'/' + name;
            // QFile::copy does not overwrite, so a second call with the same library name under
            // the same Root fails here.
            EXPECT_TRUE(QFile::copy(QStringLiteral(TEST_ORDER_EXPORT_DIR) + u'/' + name, library));
            EXPECT_TRUE(QFile::setPermissions(library, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        TDravikData &data = Start();
        data.PluginPath = plugins;
        data.IniPath = Root + "/ini";
        // Opening a file for writing does not create its folder, so WriteSalesIni depends on this
        // step.
        EXPECT_TRUE(QDir().mkpath(data.IniPath));
        return data;
    }
    static void WriteSalesIni(const TDravikData &data, const char *text)
    {
        QFile ini(data.IniPath + "/Sales.ini");
        // Truncate drops the text of the previous case, and an empty text leaves an ini file that
        // names no library. A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text);
    }
    // Makes the next order's number odd, which the test export library refuses, or even, which
    // it passes on.
    void NextOrderNumber(bool refused)
    {
        // The generated number is taken as the one the next order gets. At 7 with refused true,
        // odd is what is wanted and nothing happens; at 7 with refused false one key is used up,
        // so the next order gets 8. Call it before the order is first stored, because the number
        // is drawn then.
        if ((Generated(KG_CLIENT_ORDER) % 2 != 0) == refused)
            return;
        const int skipped = KeyGenerator()->GenerateKey(KG_CLIENT_ORDER);
        KeyGenerator()->AcceptKey(skipped);
    }
    // The calls the test export library noted.
    static QString ExportCalls(const TDravikData &data)
    {
        // A file that is not there reads as an empty text, so "no call noted" needs no case of its
        // own, and tests may delete the file to start counting from zero.
        QFile written(data.DataPath + "/order-export.calls");
        return written.open(QIODevice::ReadOnly) ? QString::fromUtf8(written.readAll()) : QString();
    }
};

TEST_F(OrderEditorTest, OffersOfTheClientAreTakenOverUnchanged)
{
    // Offers: client 5 open (two), client 5 closed, client 6 open.
    TrtOffer a(Invoices), b(Invoices), closed(Invoices), other(Invoices);
    a.CreateBy = 0;   // the supervisor; b's owner (user 7) is not in the user list
    const int first = Store(a, 5, 0, 1), second = Store(b, 5, 0, 2);
    Store(closed, 5, 2, 3);
    Store(other, 6, 0, 3);
    // The offer never writes its state: the offers page closes it.
    SetHeader("Offers.DBF", closed.ID(), {{"STATE", 2}});
    // Taken after the state was set by hand, so the comparison at the end of the test shows only
    // what the selector and the editor did to the offers.
    const QString offersBefore = TableText(Invoices, "Offers.DBF") + TableText(Invoices, "OffersDetail.DBF");

    TOfferSelector selector;
    // Of the four offers, state 2 rules out one and client 6 another, which leaves two.
    ASSERT_EQ(selector.LoadDocs(5, "Acme", "Offers.DBF", 0, Invoices), 2);
    QStringList listed;
    // Column 6 holds the document's ID and column 5 the name of its creator. An owner missing from
    // the user list gives an empty name, hence the bare slash after the second ID.
    for (int row = 0; row < 2; ++row)
        listed << selector.Grid()->item(row, 6)->text() + u'/' + selector.Grid()->item(row, 5)->text();
    EXPECT_EQ(listed, (QStringList{QString::number(first) + "/SUPERVISOR", QString::number(second) + "/"}));
    EXPECT_FALSE(selector.OkClick());   // nothing ticked: stays open
    EXPECT_FALSE(selector.isVisible());
    selector.Grid()->item(1, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(selector.Ticked(), QList<int>{second});
    EXPECT_TRUE(selector.OkClick());
    // The selector still holds the two rows of the first load. A client without offers and a table
    // that does not exist must both bring the count to 0, not leave it at 2.
    EXPECT_EQ(selector.LoadDocs(7, "Nobody", "Offers.DBF", 0, Invoices), 0);
    EXPECT_EQ(selector.LoadDocs(5, "Acme", "Missing.DBF", 0, Invoices), 0);

    TrtOrderEditor editor(nullptr, Invoices);
    ChooseClient(editor);
    editor.AddProducts({P(3)});
    editor.AddOffers({first, second}, false);
    QStringList lines;
    for (int i = 0; i < editor.Order().Count(); ++i)
        lines << QStringLiteral("%1x%2").arg(editor.Order().GetItems(i)->GetPLU()).arg(editor.Order().GetItems(i)->Qty());
    // Written as PLU x quantity. The product added by hand stays first with quantity 1; the
    // offers' lines follow in the order their IDs were passed, with the quantity 2 that Store gave
    // them.
    EXPECT_EQ(lines, (QStringList{"3x1", "1x2", "2x2"}));
    EXPECT_EQ(TableText(Invoices, "Offers.DBF") + TableText(Invoices, "OffersDetail.DBF"), offersBefore);
}

// The order is accepted and locked in all three cases; the ini text decides only whether the
// library is called. When it is not, the log has to say so with the order's ID.
TEST_F(OrderEditorTest, AcceptStoresLocksAndHandsTheIdToTheExportLibrary)
{
    // The plug-in folder with the test library; Sales.ini names it (or not).
    TDravikData &data = UseExportLibraries({"OrderExport.so"});
    const QString calls = data.DataPath + "/order-export.calls";

    struct Case { const char *Ini; bool Exported; const char *Log; };
    // The third name, taken from the plug-in folder, leads to the very same library file. It is
    // the folder part in the name that keeps it from being used, not a missing file.
    for (const Case &c : {Case{"[Sales]\r\nOrderExportPlugin=OrderExport.so\r\n", true, ""},
                          Case{"", false, "not exported: no library is named"},
                          Case{"[Sales]\r\nOrderExportPlugin=../plugins/OrderExport.so\r\n", false, "not exported"}}) {
        SCOPED_TRACE(c.Ini);
        WriteSalesIni(data, c.Ini);
        QFile::remove(calls);

        TrtOrderEditor editor(nullptr, Invoices);
        editor.AskOnClose = false;
        ChooseClient(editor);
        EXPECT_FALSE(editor.AcceptOrder());   // no lines: nothing happens
        EXPECT_EQ(editor.Order().State, 0);
        // The refused accept must not leave even a header row behind.
        EXPECT_EQ(StoredState(Invoices, editor.Order().ID()), "none");
        editor.AddProducts({P(1)});
        // The editor exists already, but its order is numbered only when the accept stores it, so
        // the parity can still be set here. An even number keeps the library from refusing.
        NextOrderNumber(false);
        TestSupport::LogCapture log;
        ASSERT_TRUE(editor.AcceptOrder());
        const int id = editor.Order().ID();
        EXPECT_EQ(StoredState(Invoices, id), "1");
        // A second order object reads the row back, so the number in the edit field is compared
        // with the table and not with the editor's own memory.
        TrtOrder stored(Invoices);
        ASSERT_TRUE(stored.LoadFromDataSet(id));
        EXPECT_NE(stored.Number, "ORD-");
        EXPECT_EQ(editor.NumberEdit()->text(), stored.Number);   // the number as stored, not the prefix
        EXPECT_FALSE(editor.ClientBox()->isEnabled());
        EXPECT_FALSE(editor.Frame()->OnEditing(0, 5));
        EXPECT_FALSE(editor.AcceptAction()->isEnabled());
        EXPECT_FALSE(editor.AddOfferAction()->isEnabled());
        const QString noted = ExportCalls(data);
        // The line break belongs to the searched text: without it "PlaceOrder 1" would also be
        // found in "PlaceOrder 12".
        EXPECT_EQ(noted.contains(QStringLiteral("PlaceOrder %1\n").arg(id)), c.Exported) << noted.toStdString();
        if (!c.Exported) {
            EXPECT_TRUE(log.Text().contains(QStringLiteral("Order %1 ").arg(id) + c.Log)) << log.Text().toStdString();
        }
        // Locked: scanning adds nothing, and "Save and Close" stores nothing more.
        editor.Scanned("222", 1);
        EXPECT_EQ(editor.Order().Count(), 1);
        EXPECT_TRUE(editor.SaveClick());
    }
}

// Two windows (or stations) open on one open order: once one has accepted it and handed it to
// the export, the other neither accepts it again nor writes it back open.
TEST_F(OrderEditorTest, AnOrderAcceptedElsewhereIsNotPassedOnAgain)
{
    TDravikData &data = UseExportLibraries({"OrderExport.so"});
    WriteSalesIni(data, "[Sales]\r\nOrderExportPlugin=OrderExport.so\r\n");
    struct Case { const char *Name; bool Accept; };
    for (const Case &c : {Case{"accepted again", true}, Case{"saved open", false}}) {
        SCOPED_TRACE(c.Name);
        CreateSalesDocTables(Invoices);
        // The calls are counted to exactly one below, so lines noted in the previous case have to
        // go.
        QFile::remove(data.DataPath + "/order-export.calls");
        TrtOrder stored(Invoices);
        // Here the number is drawn by Store and not by the accept, so the parity must be set
        // before it.
        NextOrderNumber(false);
        const int id = Store(stored, 5, 0, 1);
        stored.CloseDataSet();
        TrtOrderEditor first(nullptr, Invoices), second(nullptr, Invoices);
        first.AskOnClose = second.AskOnClose = false;
        // Both editors load before either one accepts. The second therefore still holds state 0
        // when the table already says 1, which is the situation under test.
        ASSERT_TRUE(first.LoadOrder(id));
        ASSERT_TRUE(second.LoadOrder(id));
        ChooseClient(first);
        ChooseClient(second);
        ASSERT_TRUE(first.AcceptOrder()) << Boxes.join(u'\n').toStdString();
        const QString placed = QStringLiteral("PlaceOrder %1\n").arg(id);
        ASSERT_EQ(ExportCalls(data).count(placed), 1) << ExportCalls(data).toStdString();
        const QString accepted = TableText(Invoices, "Orders.DBF") + TableText(Invoices, "OrdersDetail.DBF");

        // The extra line makes an unwanted write visible: had the second editor stored anything,
        // the detail table would differ from the text taken above.
        second.AddProducts({P(2)});
        Boxes.clear();
        EXPECT_FALSE(c.Accept ? second.AcceptOrder() : second.SaveClick());
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].contains(QStringLiteral("was accepted elsewhere while it was open here"))) << Boxes[0].toStdString();
        EXPECT_EQ(ExportCalls(data).count(placed), 1) << ExportCalls(data).toStdString();
        EXPECT_EQ(TableText(Invoices, "Orders.DBF") + TableText(Invoices, "OrdersDetail.DBF"), accepted);
        // The window keeps what was entered in it.
        EXPECT_EQ(second.Order().State, 0);
        // One line loaded and one added: the failed attempt did not reload the order over the
        // user's input.
        EXPECT_EQ(second.Order().Count(), 2);
        EXPECT_TRUE(second.AcceptAction()->isEnabled());
    }
}

// An order the export library refuses is stored open again, as one save, and the user hears why:
// it can be sent again, and nothing else of it changed.
TEST_F(OrderEditorTest, AnOrderTheLibraryRefusesIsOpenAgain)
{
    TDravikData &data = UseExportLibraries({"OrderExport.so"});
    WriteSalesIni(data, "[Sales]\r\nOrderExportPlugin=OrderExport.so\r\n");
    TrtOrderEditor editor(nullptr, Invoices);
    editor.AskOnClose = false;
    ChooseClient(editor);
    editor.AddProducts({P(1)});
    // An odd number makes the library refuse. The accept below draws it when it stores the order.
    NextOrderNumber(true);
    Boxes.clear();
    EXPECT_FALSE(editor.AcceptOrder());
    const int id = editor.Order().ID();
    const QString placed = QStringLiteral("PlaceOrder %1\n").arg(id);
    // One noted call proves that the refusal came from the library and not from a check ahead of
    // it.
    EXPECT_EQ(ExportCalls(data).count(placed), 1) << ExportCalls(data).toStdString();
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join(u'\n').toStdString();
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Can not pass on order %1. Reason: the export library \"OrderExport.so\" refused it")
                                        .arg(editor.Order().Number)))
        << Boxes[0].toStdString();
    // Open again in the window and in the table, as independent readers see it.
    EXPECT_EQ(editor.Order().State, 0);
    EXPECT_TRUE(editor.AcceptAction()->isEnabled());
    EXPECT_TRUE(editor.ClientBox()->isEnabled());
    // The key is the file name in capitals. A key that does not match yields an empty list, which
    // the size check then reports.
    const QStringList headers = KillHarness::ReadTables(Invoices).value("ORDERS.DBF");
    ASSERT_EQ(headers.size(), 1) << headers.join(u'\n').toStdString();
    // Fields are joined by bars; the first is the ID and the one at index 10 the state. value()
    // gives an empty text for a row that is too short, so the comparison fails instead of reading
    // past the end.
    EXPECT_EQ(headers[0].split(u'|').value(0), QString::number(id));
    EXPECT_EQ(headers[0].split(u'|').value(10), "0") << headers[0].toStdString();
    // Storing the order twice, accepted and then open again, must not double its line.
    EXPECT_EQ(Rows("OrdersDetail.DBF", id).size(), 1);

    // Sent again: the library is asked again, and the order is still its to take or refuse.
    Boxes.clear();
    // The order keeps its odd number, so it is refused again. The calls file was not deleted in
    // between, which is why the count rises to 2.
    EXPECT_FALSE(editor.AcceptOrder());
    EXPECT_EQ(ExportCalls(data).count(placed), 2) << ExportCalls(data).toStdString();
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_EQ(StoredState(Invoices, id), "0");
}

// The state is stored before the library is asked: a program ended as the library answers leaves
// an accepted order, which nothing passes on a second time.
TEST_F(OrderEditorTest, AnAcceptEndedAtTheLibrarysAnswerIsNotPassedOnAgain)
{
    TDravikData &data = UseExportLibraries({"OrderExport.so", "EndingExport.so"});
    WriteSalesIni(data, "[Sales]\r\nOrderExportPlugin=EndingExport.so\r\n");
    // The body runs apart from the test, which survives the end of that program. Nothing in memory
    // comes back from it, so the order's ID has to be read from the table afterwards.
    EXPECT_FALSE(KillHarness::RunKilledAt(Root, 0, [this](const QString &) {
        TrtOrderEditor editor(nullptr, Invoices);
        editor.AskOnClose = false;
        ChooseClient(editor);
        editor.AddProducts({P(1)});
        editor.AcceptOrder();
    })) << "the library ends the program";
    auto headers = DbTest::OpenTable(Invoices, "Orders.DBF");
    ASSERT_EQ(headers->RecordCount(), 1);
    headers->First();
    const int id = headers->FieldByName("ID").AsInteger();
    EXPECT_EQ(headers->FieldByName("STATE").AsInteger(), 1);
    headers.reset();
    // The ending library notes its call before it ends the program, so one line is expected. The
    // same text later serves to show that no call was added.
    const QString calls = ExportCalls(data);
    EXPECT_EQ(calls.count(QStringLiteral("PlaceOrder %1\n").arg(id)), 1) << calls.toStdString();

    // From here on the ini names the library that notes a call and returns. If the order were
    // passed on again, the calls file would grow.
    WriteSalesIni(data, "[Sales]\r\nOrderExportPlugin=OrderExport.so\r\n");
    TrtOrderEditor editor(nullptr, Invoices);
    editor.AskOnClose = false;
    ASSERT_TRUE(editor.LoadOrder(id));
    EXPECT_FALSE(editor.AcceptAction()->isEnabled());
    EXPECT_FALSE(editor.AcceptOrder());
    // Saving a locked order reports success, so the window can be left, yet the stored state
    // remains 1.
    EXPECT_TRUE(editor.SaveClick());
    EXPECT_EQ(ExportCalls(data), calls);
    EXPECT_EQ(StoredState(Invoices, id), "1");
}

// The number of templates found decides: one prints directly, two make a menu and none disables
// the action. The default template lies in the forms folder itself, the others in its ClientOrders
// folder.
TEST_F(OrderEditorTest, PrintIsAMenuOnlyWithSeveralTemplates)
{
    TDravikData &data = Start();
    const QString forms = data.FormsPath;
    struct Case { bool Default; QStringList Folder; QStringList Expected; bool Menu; };
    // In the second case B is written before A but expected after it, so the list has to be sorted
    // and not in order of creation.
    for (const Case &c : {Case{true, {}, {"trOrder.fr3"}, false},
                          Case{false, {"B.fr3", "A.fr3"}, {"ClientOrders/A.fr3", "ClientOrders/B.fr3"}, true},
                          Case{false, {}, {}, false}}) {
        SCOPED_TRACE(c.Expected.join(u',').toStdString());
        // Templates of the previous case would otherwise be counted again.
        QDir(forms).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(forms + "/ClientOrders"));
        for (const QString &file : (c.Default ? QStringList{"trOrder.fr3"} : QStringList{}) + c.Folder)
            DbTest::WriteFile(forms + u'/' + (file == "trOrder.fr3" ? file : "ClientOrders/" + file), R"(<TfrxReport><TfrxReportPage Name="Page1"/></TfrxReport>)");
        TrtOrderEditor editor(nullptr, Invoices);
        QStringList templates;
        for (int i = 0; i < editor.PrintForms()->Count(); ++i)
            templates << QDir(forms).relativeFilePath(editor.PrintForms()->Items(i).FileName);
        EXPECT_EQ(templates, c.Expected);
        EXPECT_EQ(editor.PrintAction()->menu() != nullptr, c.Menu);
        EXPECT_EQ(editor.PrintAction()->isEnabled(), !c.Expected.isEmpty());
        if (c.Menu) {
            QStringList entries;
            for (QAction *entry : editor.PrintAction()->menu()->actions())
                entries << entry->text();
            // The entries show the bare template name, without folder and extension.
            EXPECT_EQ(entries, (QStringList{"A", "B"}));
        }
    }
}

TEST_F(OrderEditorTest, AClientWithoutFreeDeliveryClearsTheWait)
{
    TrtOrder stored(Invoices);
    stored.WaitFreeDelivery = true;
    stored.BackOrder = true;
    const int id = Store(stored, 5, 0, 1);
    TrtOrderEditor editor(nullptr, Invoices);
    ASSERT_TRUE(editor.LoadOrder(id));
    // Both flags were stored as true. Loading clears only the wait, which depends on the client's
    // free delivery, and leaves the back order alone.
    EXPECT_TRUE(editor.BackOrderBox()->isChecked());
    EXPECT_FALSE(editor.WaitFreeDeliveryBox()->isChecked());
    EXPECT_FALSE(editor.WaitFreeDeliveryBox()->isEnabled());
    EXPECT_EQ(editor.FreeDeliveryLabel()->backgroundRole(), QPalette::Button);
    // Client 0 stands for no client: now the back order goes too, and there is nobody whose offers
    // could be added.
    editor.SetClient(0);
    EXPECT_FALSE(editor.BackOrderBox()->isChecked());
    EXPECT_FALSE(editor.AddOfferAction()->isEnabled());
}

TEST_F(OrderEditorTest, AFailedAcceptKeepsTheOrderOpenAndTheRows)
{
    for (const TDamage damage : {dmHeaderBytes, dmLockedRow, dmWrongType}) {
        SCOPED_TRACE(int(damage));
        CreateSalesDocTables(Invoices);
        TrtOrder stored(Invoices);
        const int id = Store(stored, 5, 0, 1);
        stored.CloseDataSet();
        TrtOrderEditor editor(nullptr, Invoices);
        editor.AskOnClose = false;
        ASSERT_TRUE(editor.LoadOrder(id));
        // Lets go of the tables before they are damaged, so the accept has to open them again and
        // meets the damage.
        editor.Order().CloseDataSet();
        std::unique_ptr<TForeignRecordLock> lock = Damage("Orders.DBF", damage, "BOOLVALUES");
        // Taken with the damage in place, so the later comparison is with the damaged table and
        // shows whether the failed accept wrote to either file.
        const QString before = TableText(Invoices, "Orders.DBF") + TableText(Invoices, "OrdersDetail.DBF");
        ChooseClient(editor);
        editor.AddProducts({P(2)});
        Boxes.clear();
        EXPECT_FALSE(editor.AcceptOrder());
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].startsWith("Can not save order. Reason: ")) << Boxes[0].toStdString();
        EXPECT_TRUE(Boxes[0].contains("Orders.DBF", Qt::CaseInsensitive)) << Boxes[0].toStdString();
        // The state must be back at 0 in memory too; otherwise the window would lock an order that
        // is still open in the table.
        EXPECT_EQ(editor.Order().State, 0);
        EXPECT_TRUE(editor.ClientBox()->isEnabled());
        EXPECT_TRUE(editor.AcceptAction()->isEnabled());
        // Resetting an empty pointer does nothing, so this line also serves a damage that hands
        // back no lock.
        lock.reset();
        EXPECT_EQ(TableText(Invoices, "Orders.DBF") + TableText(Invoices, "OrdersDetail.DBF"), before);
    }
}

} // namespace
