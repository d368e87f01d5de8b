#include "sales-documents/tests/SalesDocStore.h"

#include "clients/ClientsDataEx.h"
#include "clients/tests/ClientTablesWriter.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/GridView.h"
#include "platform/report/tests/ReportTestUtil.h"
#include "reports/framework/ReportEngine.h"
#include "sales-documents/Delivery.h"
#include "sales-documents/InvoiceEditor.h"
#include "sales-documents/InvoiceSources.h"
#include "sales-documents/Order.h"
#include "sales-documents/PrintFormsList.h"
#include "sales-documents/SalesDocumentPrint.h"
#include "sales-documents/SalesDocumentViews.h"
#include "sales-documents/TicketList.h"
#include "testing/TestSupport.h"
#include "tickets/SaleFrame.h"
#include "tickets/TicketConsts.h"
#include "tickets/TicketModel.h"
#include "tickets/tests/JournalTableWriter.h"
#include "till-config/tests/PaymentTablesWriter.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QValidator>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

using namespace SalesDocumentTests;

// Clients 5 "Acme" (30 credit days) and 6 "Bolt"; payment methods 1 "Cash" and 2 "Transfer"
// (credit text "Within 30 days"); the archived journal of 4 March 2024 holds ticket 1005 of
// client 5 and ticket 1006 of client 6.
class InvoiceEditorTest : public SalesDocStore {
protected:
    void SetUp() override
    {
        SalesDocStore::SetUp();
        Clients = Root + "/CLIENTS";
        ASSERT_TRUE(QDir().mkpath(Clients));
        CreateReferenceTable(Clients, "Countrys.DB", {{1, "Belgium"}});
        CreateReferenceTable(Clients, "Language.DB", {{1, "Dutch"}});
        CreateReferenceTable(Clients, "National.DB", {{1, "Belgian"}});
        CreateReferenceTable(Clients, "Mltype.DB", {{1, "Post"}});
        CreateClientGroupTable(Clients, {{1, "Regular"}});
        CreateMailListTable(Clients, {{1, "Newsletter"}});
        CreateClientsTable(Clients);
        AppendClients(Clients, {{.ID = 5, .Name = "Acme", .Sex = 2}, {.ID = 6, .Name = "Bolt", .Sex = 2}});
        {
            auto table = DbTest::OpenTable(Clients, "Cliens.DB");
            ASSERT_TRUE(table->Locate("ClientID", {5}));
            table->Edit();
            table->FieldByName("EntranceCode").SetAsInteger(30);
            table->Post();
        }
        Module->ClientRetailData = true;
        Module->InvoicePath = Invoices + u'/';
        ClientsDb.SetDatabaseName("KMData");
        ClientsDb.SetParam("PATH", Clients);
        ClientsDb.Open();
        FreeClientsDataEx();
        ASSERT_EQ(ClientsDataEx()->ClientList().Count(), 2);

        CreatePaymentsTable(Data);
        AppendPayments(Data, {TPaymentRow{.ID = 1, .Name = "Cash", .FinAccount = 570, .Cash = true},
                              TPaymentRow{.ID = 2, .Name = "Transfer", .FinAccount = 572, .InvoiceNotes = "Within 30 days"}});

        DayFolder = DravikSettings().GetArchiveFolder(QDate(2024, 3, 4));
        QDir().mkpath(DayFolder);
        TTable journal;
        CreateJournalTable(journal, DayFolder + "SALEDATA.DBF");
        const double noon = DateTimeToDayNumber(QDateTime(QDate(2024, 3, 4), QTime(12, 0)));
        AppendSaleTicket(journal, 1, 1005, noon, {{1, 2, P(1)->GetPrice(1)}, {2, 1, P(2)->GetPrice(1)}});
        AppendSaleTicket(journal, 1, 1006, noon, {{3, 1, P(3)->GetPrice(1)}});

        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
    }
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        FreeIvTicketList();
        FreeClientsDataEx();
        ClientsDb.Close();
        SalesDocStore::TearDown();
    }
    std::unique_ptr<TrtInvoiceEditor> Editor()
    {
        auto editor = std::make_unique<TrtInvoiceEditor>(nullptr, Invoices);
        editor->AskOnClose = false;
        editor->Invoice().Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); };
        return editor;
    }
    // Client 5, payment "Cash" and 4 March 2024, as the user chooses them.
    static void FillHeader(TrtInvoiceEditor &editor)
    {
        editor.DateEdit()->setDate(QDate(2024, 3, 4));
        editor.SetClient(5);
        editor.PaymentBox()->setCurrentIndex(editor.PaymentBox()->findText("Cash"));
    }
    // InvTicket.DBF as the journal browser writes it, one row per (ticket, client) of the day.
    void MarkTickets(const QList<std::pair<int, int>> &tickets)
    {
        TTable table;
        table.SetDatabaseName(Invoices);
        table.SetTableName("InvTicket.DBF");
        table.SetTableLevel(5);
        TFieldDefs &defs = table.FieldDefs();
        defs.Add("TICKET", ftInteger);
        defs.Add("WORK_DAY", ftDate);
        defs.Add("DATE", ftDate);
        defs.Add("TIME", ftString, 8);
        defs.Add("TOTAL", ftCurrency);
        defs.Add("CLIENT", ftInteger);
        defs.Add("CONTEXT", ftBlob);
        table.CreateTable();
        table.Open();
        TTicketList journal;
        ASSERT_TRUE(journal.OpenDay(DayFolder, "SALEDATA.DBF"));
        for (const auto &[number, client] : tickets) {
            TCustomTicketContext *ticket = nullptr;
            for (int i = 0; i < journal.Count(); ++i)
                if (journal.Items(i)->FTicket == number)
                    ticket = journal.Items(i);
            ASSERT_NE(ticket, nullptr);
            QByteArray stream;
            QBuffer buffer(&stream);
            buffer.open(QIODevice::WriteOnly);
            ticket->SaveToStream(buffer);
            table.Append();
            table.FieldByName("TICKET").SetAsInteger(number);
            table.FieldByName("WORK_DAY").SetAsDate(QDate(2024, 3, 4));
            table.FieldByName("DATE").SetAsDate(QDate(2024, 3, 4));
            table.FieldByName("TIME").SetAsString("12:00:00");
            table.FieldByName("TOTAL").SetAsCurrencyRaw(DM("13").Raw());
            table.FieldByName("CLIENT").SetAsInteger(client);
            table.FieldByName("CONTEXT").SetAsBytes(stream);
            table.Post();
        }
    }
    // The journal tickets of the day that carry the invoice line of invoice `id`, by number.
    QList<int> InvoicedTickets(int id)
    {
        TTicketList journal;
        EXPECT_TRUE(journal.OpenDay(DayFolder, "SALEDATA.DBF"));
        QList<int> numbers;
        for (int i = 0; i < journal.Count(); ++i) {
            const TCustomTicketContext &ticket = *journal.Items(i);
            for (int l = 0; l < ticket.GetCount(); ++l)
                if (ticket.GetItems(l)->n_Code == N_CODE_INVOICE_INFO && ticket.GetItems(l)->n_Qty == id)
                    numbers << ticket.FTicket;
        }
        return numbers;
    }

    QString Clients, DayFolder;
    TDatabase ClientsDb;
    QStringList Boxes;
};

// Runs `script` on the first modal window that comes up while `run` runs, then closes it.
bool ModalShown(const std::function<void()> &run)
{
    bool shown = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            shown = true;
            modal->close();
        }
    });
    closer.start(10);
    run();
    return shown;
}

TEST_F(InvoiceEditorTest, SavingWithoutPaymentMethodSavesNothingAndAnAcceptedInvoiceIsNotSavedAgain)
{
    auto editor = Editor();
    FillHeader(*editor);
    editor->PaymentBox()->setCurrentIndex(-1);
    AddLine(editor->Invoice(), 1, 1);
    EXPECT_FALSE(editor->SaveClick());
    EXPECT_EQ(Boxes, QStringList{"Payment method is not defined"});
    EXPECT_TRUE(TableText(Invoices, "Invoices.DBF").isEmpty());

    // The chosen method shows its credit text and is stored.
    editor->PaymentBox()->setCurrentIndex(editor->PaymentBox()->findText("Transfer"));
    EXPECT_EQ(editor->CreditLabel()->text(), "Within 30 days");
    ASSERT_TRUE(editor->SaveClick());
    const int id = editor->Invoice().ID();
    SetHeader("Invoices.DBF", id, {{"STATE", 1}});
    const QString stored = TableText(Invoices, "Invoices.DBF");

    auto accepted = Editor();
    ASSERT_TRUE(accepted->LoadInvoice(id));
    EXPECT_EQ(accepted->PaymentBox()->currentText(), "Transfer");
    EXPECT_FALSE(accepted->PaymentBox()->isEnabled());
    EXPECT_TRUE(accepted->NumberEdit()->isReadOnly());
    EXPECT_TRUE(accepted->DateEdit()->isReadOnly());
    EXPECT_FALSE(accepted->ReferenceEdit()->isReadOnly());
    accepted->ReferenceEdit()->setText("changed");
    accepted->NotesEdit()->setPlainText("changed");
    EXPECT_TRUE(accepted->SaveClick());
    EXPECT_EQ(TableText(Invoices, "Invoices.DBF"), stored);

    EXPECT_FALSE(Editor()->ChangeInvoice(id + 100));
}

// Escape, the close box and Cancel ask before an unsaved invoice's changes are lost, and close only
// when the user agrees. What was not changed since the editor opened closes without a word: an
// accepted invoice, a stored one looked at, a new one left empty. A new invoice that opened with
// lines (taken from other documents) has them to lose.
TEST_F(InvoiceEditorTest, ClosingAnUnsavedInvoiceAsksFirst)
{
    enum TStart { withLine, accepted, empty, stored };
    enum TChange { none, typed, lineAdded };
    struct Case { const char *Name; TStart Start; TChange Change; bool Agree; bool Asked; bool Closed; };
    const Case cases[] = {
        {"new with a line, declined", withLine, none, false, true, false},
        {"new with a line, agreed", withLine, none, true, true, true},
        {"accepted", accepted, none, false, false, true},
        {"new, untouched", empty, none, false, false, true},
        {"new, typed into", empty, typed, false, true, false},
        {"stored, untouched", stored, none, false, false, true},
        {"stored, typed into", stored, typed, true, true, true},
        {"stored, a line added", stored, lineAdded, false, true, false},
    };
    int storedID = 0;
    {
        auto editor = Editor();
        FillHeader(*editor);
        AddLine(editor->Invoice(), 1, 1);
        ASSERT_TRUE(editor->SaveClick());
        storedID = editor->Invoice().ID();
    }
    enum TWay { byEscape, byCloseBox };
    for (TWay way : {byEscape, byCloseBox})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (way == byEscape ? " by Escape" : " by the close box"));
            QStringList asked;
            MessageBoxes::SetHook([&](MessageBoxes::TBoxKind kind, const QString &text, int) {
                if (kind == MessageBoxes::bkConfirm)
                    asked << text;
                return c.Agree ? int(QMessageBox::Yes) : int(QMessageBox::No);
            });
            auto editor = Editor();
            editor->AskOnClose = true;
            if (c.Start == stored) {
                ASSERT_TRUE(editor->LoadOffer(storedID));
            } else if (c.Start != empty) {
                FillHeader(*editor);
                AddLine(editor->Invoice(), 1, 1);
            }
            if (c.Start == accepted) {
                ASSERT_TRUE(editor->AcceptInvoice());
            }
            editor->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
            if (c.Change == typed)
                editor->ReferenceEdit()->setText("typed");
            if (c.Change == lineAdded) {
                AddLine(editor->Invoice(), 2, 1);
                editor->Frame()->Refresh();
            }
            if (way == byEscape)
                QTest::keyClick(editor.get(), Qt::Key_Escape);
            else
                editor->close();
            EXPECT_EQ(asked.size(), c.Asked ? 1 : 0) << asked.join('\n').toStdString();
            EXPECT_EQ(!editor->isVisible(), c.Closed);
            editor->AskOnClose = false;
            editor->hide();
        }
}

// A new invoice starts with VAT included; lines are added with or without VAT (its ticket is
// written with VAT either way); the sources need a client, accepting needs lines.
TEST_F(InvoiceEditorTest, ActionsFollowTheClientAndLines)
{
    auto editor = Editor();
    const QList<QAction *> adding{editor->AddProductAction(), editor->ImportAction(), editor->SeekClientAction(), editor->AddClientAction(),
                                  editor->CheckPromoAction()};
    EXPECT_FALSE(editor->AddOrderAction()->isEnabled());
    EXPECT_TRUE(editor->AddDeliveryAction()->isVisible());
    EXPECT_FALSE(editor->AddDeliveryAction()->isEnabled());
    EXPECT_FALSE(editor->AcceptAction()->isEnabled());
    // The further sources open from the button's arrow, not only while the button is held down.
    int buttons = 0;
    for (QObject *object : editor->AddProductAction()->associatedObjects())
        if (auto *button = qobject_cast<QToolButton *>(object)) {
            EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
            ++buttons;
        }
    EXPECT_EQ(buttons, 1);
    for (bool vat : {true, false}) {
        editor->VatBox()->setChecked(vat);
        for (QAction *action : adding)
            EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    }
    editor->VatBox()->setChecked(true);

    FillHeader(*editor);
    EXPECT_TRUE(editor->AddOrderAction()->isEnabled());
    EXPECT_FALSE(editor->AcceptAction()->isEnabled());   // no line yet
    editor->AddTicket(1005, Day(2024, 3, 4) + 7.0 / 24);
    ASSERT_EQ(editor->Invoice().Count(), 2);
    EXPECT_TRUE(editor->AcceptAction()->isEnabled());
    // A ticket's line takes only its description; deleting it takes the whole ticket.
    EXPECT_TRUE(editor->Frame()->OnEditing(0, 1));
    EXPECT_FALSE(editor->Frame()->OnEditing(0, 5));
    editor->Frame()->SetFocusedRecordIndex(1);
    editor->DeleteLine(false);
    EXPECT_EQ(editor->Invoice().Count(), 0);
}

TEST_F(InvoiceEditorTest, TheClientsCreditDaysSetTheDueDate)
{
    auto editor = Editor();
    editor->DateEdit()->setDate(QDate(2024, 3, 1));
    editor->SetClient(5);
    EXPECT_EQ(editor->DueDateEdit()->date(), QDate(2024, 3, 31));
    EXPECT_EQ(editor->ClientBox()->currentText(), "Acme");
    EXPECT_TRUE(editor->ClientDiscountEdit()->isReadOnly());
    editor->SetClient(6);
    EXPECT_EQ(editor->DueDateEdit()->date(), QDate(2024, 3, 1));
}

TEST_F(InvoiceEditorTest, SelectTicketNeedsTheDaysArchiveAndANumberAbove1000)
{
    const struct {
        QDateTime Moment;
        const char *Number;
        bool Ok;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 4), QTime(13, 0)), "1000", false},
        {QDateTime(QDate(2024, 3, 4), QTime(13, 0)), "1001", true},
        {QDateTime(QDate(2024, 3, 5), QTime(3, 0)), "1001", true},    // still the business day of 4 March
        {QDateTime(QDate(2024, 3, 5), QTime(13, 0)), "1001", false},  // no archive
        {QDateTime(QDate(2024, 3, 4), QTime(13, 0)), "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Moment.toString().toStdString() + " " + c.Number);
        TAddTicketDlg dialog;
        dialog.DateEdit()->setDateTime(c.Moment);
        dialog.NumberEdit()->setText(c.Number);
        EXPECT_EQ(dialog.OkButton()->isEnabled(), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(dialog.DayStart(), DateTimeToDayNumber(QDateTime(QDate(2024, 3, 4), QTime(7, 0))));
        }
    }
    TAddTicketDlg dialog;
    QString typed = "12a";
    int at = 3;
    EXPECT_EQ(dialog.NumberEdit()->validator()->validate(typed, at), QValidator::Invalid);   // digits only
    EXPECT_LE(dialog.DateEdit()->dateTime(), QDateTime::currentDateTime());
}

TEST_F(InvoiceEditorTest, TicksOfTwoClientsKeepOnlyTheLastClientsTickets)
{
    MarkTickets({{1005, 5}, {1006, 6}});
    TivTicketList *list = IvTicketList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Items(0).WorkDay, QDate(2024, 3, 4));
    EXPECT_EQ(list->Items(0).GetValue(4).toInt(), 1005);
    EXPECT_FALSE(list->Items(0).SetValue(4, 7));

    TTicketSelector selector(*list);
    EXPECT_FALSE(selector.OkButton()->isEnabled());
    ASSERT_EQ(selector.Grid()->topLevelItemCount(), 2);   // grouped by client
    EXPECT_EQ(selector.Grid()->topLevelItem(0)->text(0), "Acme");
    selector.Tick(list->Items(0), true);
    selector.Tick(list->Items(1), true);
    EXPECT_FALSE(list->Items(0).Selected);
    EXPECT_TRUE(list->Items(1).Selected);
    EXPECT_EQ(selector.Grid()->topLevelItem(0)->child(0)->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(selector.OkButton()->isEnabled());

    // Without a ticket view layout the focused ticket shows as text lines of a fixed width.
    ASSERT_FALSE(selector.Drawn());
    selector.Focus(list->Items(0));
    const QStringList lines = selector.PlainLines();
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines)
        EXPECT_LE(line.size(), 38);

    // A damaged ticket stream shows nothing rather than a part of a ticket.
    {
        auto table = DbTest::OpenTable(Invoices, "InvTicket.DBF");
        table->Last();
        table->Edit();
        table->FieldByName("CONTEXT").SetAsBytes(QByteArray("\x05\x00\x00\x00garbage", 11));
        table->Post();
    }
    TTicketSelector reread(*list);
    reread.Focus(list->Items(1));
    EXPECT_TRUE(reread.PlainLines().isEmpty());
}

TEST_F(InvoiceEditorTest, MarksOfTakenTicketsGoTogetherOrNotAtAll)
{
    MarkTickets({{1005, 5}, {1006, 5}});
    TivTicketList list(Invoices);
    ASSERT_TRUE(list.Refresh());
    list.Items(0).Selected = list.Items(1).Selected = true;
    // Another program took the second mark away meanwhile: nothing is deleted.
    {
        auto table = DbTest::OpenTable(Invoices, "InvTicket.DBF");
        table->Last();
        table->Edit();
        table->FieldByName("TICKET").SetAsInteger(2001);
        table->Post();
    }
    EXPECT_FALSE(list.DelSelected());
    EXPECT_TRUE(list.LastError().startsWith("Can not delete InvTicket.DBF. Reason: Ticket 1006")) << list.LastError().toStdString();
    ASSERT_TRUE(list.Refresh());
    EXPECT_EQ(list.Count(), 2);

    list.Items(0).Selected = true;
    ASSERT_TRUE(list.DelSelected());
    EXPECT_EQ(list.Count(), 1);
    TivTicketList reread(Invoices);
    ASSERT_TRUE(reread.Refresh());
    ASSERT_EQ(reread.Count(), 1);
    EXPECT_EQ(reread.Items(0).Ticket, 2001);

    // A table that does not read lists nothing and says why.
    QFile::remove(Invoices + "/InvTicket.DBF");
    EXPECT_FALSE(reread.Refresh());
    EXPECT_TRUE(reread.LastError().contains("InvTicket.DBF"));
    FreeIvTicketList();
    EXPECT_EQ(IvTicketList(), nullptr);
}

// The invoices page builds an invoice of the chosen marked tickets: the first ticket's client,
// VAT included, one group of lines per ticket. A ticket loses its mark only when the invoice was
// saved and its lines were taken; a ticket of a day without an archived journal keeps its mark.
TEST_F(InvoiceEditorTest, TicketsBasedInvoiceUnmarksOnlyTheTakenTicketsOfASavedInvoice)
{
    MarkTickets({{1005, 5}, {1006, 5}, {1005, 5}});
    {
        auto table = DbTest::OpenTable(Invoices, "InvTicket.DBF");
        table->Last();
        table->Edit();
        table->FieldByName("WORK_DAY").SetAsDate(QDate(2024, 3, 10));   // no archive of that day
        table->FieldByName("DATE").SetAsDate(QDate(2024, 3, 10));
        table->Post();
    }
    TInvoiceView page;
    page.SetDataPath(Invoices);
    page.AfterConstruction();
    page.OnSelectTickets = [] {
        TivTicketList *list = IvTicketList();
        for (int i = 0; i < list->Count(); ++i)
            list->Items(i).Selected = true;
        return true;
    };
    int saved = 0;
    std::set<int> groups;
    page.OnRunEditor = [&](TrtInvoiceEditor &editor, int templateID) {
        EXPECT_EQ(templateID, 0);
        EXPECT_EQ(editor.Invoice().ClientID(), 5);
        EXPECT_TRUE(editor.Invoice().VatInclude());
        groups.clear();
        for (int i = 0; i < editor.Invoice().Count(); ++i) {
            const auto *line = dynamic_cast<const TLookupSaleItem *>(editor.Invoice().Items(i));
            EXPECT_TRUE(line && line->FLookupType == ltTicket);
            if (line)
                groups.insert(line->FLookupID);
        }
        return saved;
    };
    const auto marked = [this] {
        TivTicketList reread(Invoices);
        EXPECT_TRUE(reread.Refresh());
        QStringList tickets;
        for (int i = 0; i < reread.Count(); ++i)
            tickets << QStringLiteral("%1 %2").arg(reread.Items(i).Ticket).arg(reread.Items(i).WorkDay.day());
        return tickets;
    };

    page.TicketsBasedInvoice();   // cancelled
    EXPECT_EQ(groups, (std::set<int>{1005, 1006}));
    EXPECT_EQ(marked(), (QStringList{"1005 4", "1006 4", "1005 10"}));

    saved = 77;
    page.TicketsBasedInvoice();
    EXPECT_EQ(groups, (std::set<int>{1005, 1006}));
    EXPECT_EQ(marked(), (QStringList{"1005 10"}));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

TEST_F(InvoiceEditorTest, TemplatesAreStoredAndChosen)
{
    // No template, or no template table: 0 without a window.
    EXPECT_FALSE(ModalShown([] { EXPECT_EQ(SelectInvoiceTemplate(nullptr, QString()), 0); }));
    EXPECT_FALSE(ModalShown([this] { EXPECT_EQ(SelectInvoiceTemplate(nullptr, Root + "/nowhere"), 0); }));

    auto editor = Editor();
    FillHeader(*editor);
    editor->ReferenceEdit()->setText("not taken");   // the controls are not taken first
    editor->Invoice().Reference = "Monthly box";
    AddLine(editor->Invoice(), 2, 3);
    const int id = editor->SaveAsTemplate("Monthly");
    ASSERT_NE(id, 0);
    EXPECT_TRUE(TableText(Invoices, "Invoices.DBF").isEmpty());

    TTemplateSelector selector(nullptr, Invoices);
    ASSERT_EQ(selector.List()->count(), 1);
    EXPECT_EQ(selector.List()->item(0)->text(), "Monthly");
    EXPECT_EQ(selector.SelectedID(), id);

    auto fresh = Editor();
    ASSERT_TRUE(fresh->StartFromTemplate(id));
    ASSERT_EQ(fresh->Invoice().Count(), 1);
    EXPECT_EQ(fresh->Invoice().GetItems(0)->Qty(), 3);
    EXPECT_EQ(fresh->ReferenceEdit()->text(), "Monthly box");
    EXPECT_EQ(fresh->PaymentBox()->currentText(), "Cash");
}

TEST_F(InvoiceEditorTest, TheSourceDialogListsOneClientsDocumentsAtATime)
{
    auto store = [this](int client, int state) {
        TrtOrder order(Invoices);
        order.SetClientID(client);
        order.State = state;
        AddLine(order, 1, 1);
        EXPECT_TRUE(order.SaveToDataSet());
        return order.ID();
    };
    const int a1 = store(5, 1), a2 = store(5, 1), b = store(6, 1);
    store(5, 0);
    store(9, 1);   // a client not in the client list
    TInvSrcDlg dialog(nullptr, Invoices);
    ASSERT_EQ(dialog.LoadDocs(ldtOrder, 1), 3);
    EXPECT_EQ(dialog.windowTitle(), "Select orders");
    EXPECT_EQ(dialog.Grid()->topLevelItemCount(), 2);
    dialog.Tick(b, true);
    dialog.Tick(a1, true);
    dialog.Tick(a2, true);
    int client = 0;
    EXPECT_EQ(dialog.Ticked(&client), (QList<int>{a1, a2}));
    EXPECT_EQ(client, 5);

    TInvSrcDlg none(nullptr, Invoices);
    QList<int> ids;
    EXPECT_FALSE(ModalShown([&] { EXPECT_EQ(none.SelectDocs(ids, ldtPackage, 1), 0); }));
    EXPECT_TRUE(ids.isEmpty());
}

// An order or delivery whose lines were all taken is no source any more: the lists leave it out,
// and where nothing is left the user is told so and shown the way that works, never an empty list.
TEST_F(InvoiceEditorTest, OnlyDocumentsWithSomethingLeftToInvoiceAreOffered)
{
    const double today = double(DateToDayNumber(QDate::currentDate()));
    // One line of `qty`, `treated` of it delivered (an order) or invoiced (a delivery).
    auto store = [&](TrtSalesDoc &doc, int client, int qty, int treated) {
        doc.SetClientID(client);
        doc.State = 1;
        doc.SetDocDate(today);
        doc.ValidUntil = today + 30;
        AddLine(doc, 1, qty);
        doc.GetItems(0)->SetTreated(treated);
        EXPECT_TRUE(doc.SaveToDataSet()) << doc.LastError().toStdString();
        return doc.ID();
    };
    auto order = [&](int client, int qty, int treated) {
        TrtOrder doc(Invoices);
        return store(doc, client, qty, treated);
    };
    auto delivery = [&](int client, int qty, int treated) {
        TrtDelivery doc(Invoices);
        return store(doc, client, qty, treated);
    };
    auto listed = [this](TLookupDocType type) {
        TInvSrcDlg dialog(nullptr, Invoices);
        dialog.LoadDocs(type, 1);
        std::set<int> ids;
        for (int g = 0; g < dialog.Grid()->topLevelItemCount(); ++g)
            for (int r = 0; r < dialog.Grid()->topLevelItem(g)->childCount(); ++r)
                ids.insert(dialog.Grid()->topLevelItem(g)->child(r)->data(0, Qt::UserRole + 1).toInt());
        return ids;
    };
    const int delivered = order(5, 4, 4);
    order(6, 2, 2);
    delivery(5, 3, 3);
    const int toBill = delivery(6, 2, 0);

    // "Orders based invoice...": no order has anything left, so no list and no editor.
    TInvoiceView page;
    page.SetDataPath(Invoices);
    bool edited = false;
    page.OnRunEditor = [&](TrtInvoiceEditor &, int) {
        edited = true;
        return 0;
    };
    EXPECT_FALSE(ModalShown([&] { page.OrdersBasedInvoice(); }));
    EXPECT_FALSE(edited);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("No accepted order has anything left to invoice.")) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].contains("Add product > Add delivery")) << Boxes[0].toStdString();
    Boxes.clear();

    const int partly = order(5, 4, 1), untouched = order(6, 2, 0);
    EXPECT_EQ(listed(ldtOrder), (std::set<int>{partly, untouched}));
    EXPECT_EQ(listed(ldtDelivery), (std::set<int>{toBill}));

    // The editor's "Add delivery" and "Add order" for a client with nothing left of that kind.
    auto editor = Editor();
    editor->SetClient(5);
    Boxes.clear();
    EXPECT_FALSE(ModalShown([&] { editor->AddDeliveryAction()->trigger(); }));   // Acme's was invoiced
    EXPECT_EQ(Boxes, QStringList{"Acme has no deliveries left to invoice."});
    {
        TrtOrder rest(Invoices);   // the rest of Acme's order is delivered now
        ASSERT_TRUE(rest.LoadFromDataSet(partly));
        rest.GetItems(0)->SetTreated(4);
        ASSERT_TRUE(rest.SaveToDataSet()) << rest.LastError().toStdString();
    }
    Boxes.clear();
    EXPECT_FALSE(ModalShown([&] { editor->AddOrderAction()->trigger(); }));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Acme has no open orders.")) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].contains("Add delivery")) << Boxes[0].toStdString();

    // An order chosen all the same (listed before a delivery took its lines): no empty "Select
    // Items".
    Boxes.clear();
    EXPECT_FALSE(ModalShown([&] { editor->AddOrders({delivered}); }));
    EXPECT_EQ(Boxes, QStringList{"Nothing of the chosen documents is left to take over."});
    EXPECT_EQ(editor->Invoice().Count(), 0);
}

// End to end: an invoice built from each source is accepted; its ticket is in the day's journal
// and the till tickets it was built from are issued again to the client.
TEST_F(InvoiceEditorTest, InvoicesFromEachSourceAreAcceptedIntoTheJournal)
{
    enum TSource { fromOrder, fromMarkedTickets, fromTemplate };
    for (TSource source : {fromOrder, fromMarkedTickets, fromTemplate}) {
        SCOPED_TRACE(int(source));
        auto editor = Editor();
        FillHeader(*editor);
        std::unique_ptr<TivTicketList> marked;
        int orderID = 0;
        if (source == fromOrder) {
            TrtOrder order(Invoices);
            order.SetClientID(5);
            order.State = 1;
            order.SetDocDate(double(DateToDayNumber(QDate::currentDate())));
            order.ValidUntil = order.DocDate() + 30;
            AddLine(order, 1, 4);
            ASSERT_TRUE(order.SaveToDataSet());
            orderID = order.ID();
            editor->AddOrders({orderID}, false);
        } else if (source == fromMarkedTickets) {
            MarkTickets({{1005, 5}});
            marked = std::make_unique<TivTicketList>(Invoices);
            ASSERT_TRUE(marked->Refresh());
            marked->Items(0).Selected = true;
            editor->AddTickets(marked->GetSelected());
        } else {
            TInvoiceTemplate stored(Invoices);
            stored.TemplateName = "Weekly";
            AddLine(stored, 3, 2);
            ASSERT_TRUE(stored.SaveToDataSet());
            ASSERT_TRUE(editor->StartFromTemplate(stored.ID()));
            FillHeader(*editor);   // the template brings no client and today's date
        }
        ASSERT_GT(editor->Invoice().Count(), 0);
        ASSERT_TRUE(editor->AcceptInvoice()) << Boxes.join('\n').toStdString();
        EXPECT_EQ(editor->Invoice().State, 1);
        TrtInvoice stored(Invoices);
        ASSERT_TRUE(stored.LoadFromDataSet(editor->Invoice().ID()));
        EXPECT_NE(stored.Number, "FCT-");
        EXPECT_EQ(editor->NumberEdit()->text(), stored.Number);   // as stored, not the prefix
        EXPECT_FALSE(editor->AcceptAction()->isEnabled());
        EXPECT_FALSE(editor->Frame()->OnEditing(0, 1));
        const QList<int> tickets = InvoicedTickets(editor->Invoice().ID());
        EXPECT_EQ(tickets.size(), source == fromMarkedTickets ? 2 : 1) << tickets.size();   // + the re-issued source
        if (source == fromOrder) {   // the order line is delivered
            auto lines = DbTest::OpenTable(Invoices, "OrdersDetail.DBF");
            ASSERT_TRUE(lines->Locate("DOCID", {orderID}));
            EXPECT_EQ(lines->FieldByName("TREATED").AsInteger(), 4);
        }
        if (marked) {
            ASSERT_TRUE(marked->DelSelected());
            TivTicketList reread(Invoices);
            ASSERT_TRUE(reread.Refresh());
            EXPECT_EQ(reread.Count(), 0);
        }
        // A re-booked ticket is not found again: its number is in the day twice (sold, annulled).
        if (source == fromMarkedTickets) {
            auto again = Editor();
            again->AddTicket(1005, Day(2024, 3, 4) + 7.0 / 24);
            EXPECT_EQ(again->Invoice().Count(), 0);
        }
    }
}

// The lines stand under the document they came from (the hidden "Document" column), every group
// open; the amounts are summed under the grid over all lines and follow an edit, which keeps the
// focus on its line.
TEST_F(InvoiceEditorTest, LinesAreGroupedByTheirDocumentWithTheAmountsSummed)
{
    auto editor = Editor();
    FillHeader(*editor);
    QList<int> orders;
    for (int qty : {4, 2}) {
        TrtOrder order(Invoices);
        order.SetClientID(5);
        order.State = 1;
        order.SetDocDate(double(DateToDayNumber(QDate::currentDate())));
        order.ValidUntil = order.DocDate() + 30;
        AddLine(order, 1, qty);
        AddLine(order, 3, 1);
        ASSERT_TRUE(order.SaveToDataSet());
        orders << order.ID();
    }
    editor->AddOrders(orders, false);
    AddLine(editor->Invoice(), 3, 5);   // typed in: no document
    editor->Frame()->Refresh();
    ASSERT_EQ(editor->Invoice().Count(), 5);

    TGridView *grid = editor->Frame()->GroupedGrid();
    ASSERT_NE(grid, nullptr);
    TSaleDocSource *source = editor->Invoice().DataSource();
    const auto column = [source](int tag) {
        for (int c = 0; c < source->columnCount(); ++c)
            if (source->GetItemHandle(c) == tag)
                return c;
        return -1;
    };
    const int document = column(37), net = column(17);
    ASSERT_GE(document, 0);
    EXPECT_EQ(grid->Rows().GroupColumns(), std::vector<int>{document});
    EXPECT_FALSE(grid->ShownColumns().contains(document));
    QStringList groups;
    std::map<QString, int> linesOf;
    QString current;
    for (const TGridRow &row : grid->Rows().ShownRows()) {
        if (row.Kind == TGridRowKind::Group) {
            current = source->data(source->index(grid->Rows().NodeRecords(row.Index).front(), document), Qt::DisplayRole).toString();
            groups << current;
        } else if (row.Kind == TGridRowKind::Data) {
            EXPECT_EQ(source->data(source->index(row.Index, document), Qt::DisplayRole).toString(), current);
            ++linesOf[current];
        }
    }
    // The typed-in line under the invoice itself, each order's two lines under it.
    ASSERT_EQ(groups.size(), 3) << groups.join(" | ").toStdString();
    EXPECT_EQ(linesOf[groups.filter(QStringLiteral("Order ORD-1 ")).value(0)], 2) << groups.join(" | ").toStdString();
    EXPECT_EQ(linesOf[groups.filter(QStringLiteral("Order ORD-2 ")).value(0)], 2) << groups.join(" | ").toStdString();
    EXPECT_EQ(linesOf[QStringLiteral("Current")], 1);

    const auto netSum = [&] {
        double sum = 0;
        for (int line = 0; line < source->rowCount(); ++line) {
            double value = 0;
            if (TGroupedGridModel::NumberOf(source->data(source->index(line, net), Qt::EditRole), value))
                sum += value;
        }
        return sum;
    };
    double footer = 0;
    ASSERT_TRUE(TGroupedGridModel::NumberOf(grid->Rows().FooterValue(net), footer));
    EXPECT_DOUBLE_EQ(footer, netSum());
    EXPECT_GT(footer, 0);

    // The quantity of the typed-in line, edited in the grid.
    const int qty = column(5);
    editor->Frame()->SetFocusedRecordIndex(4);
    ASSERT_EQ(editor->Frame()->FocusedLine(), editor->Invoice().GetItems(4));
    const QModelIndex cell = editor->Frame()->Grid()->currentIndex().siblingAtColumn(qty);
    ASSERT_TRUE(grid->Rows().setData(cell, 7, Qt::EditRole));
    EXPECT_EQ(editor->Invoice().GetItems(4)->Qty(), 7);
    ASSERT_TRUE(TGroupedGridModel::NumberOf(grid->Rows().FooterValue(net), footer));
    EXPECT_DOUBLE_EQ(footer, netSum());
    EXPECT_EQ(editor->Frame()->FocusedLine(), editor->Invoice().GetItems(4));
}

// The footer adds the lines as the invoice bills them, each in cents: eight lines of Fries
// without VAT (2.4793 each) are billed 8 × 2.48 = 19.84, a cent more than their unrounded sum.
TEST_F(InvoiceEditorTest, TheFooterShowsWhatTheInvoiceBills)
{
    P(3)->VatID = 2;   // 21 %
    auto editor = Editor();
    FillHeader(*editor);
    editor->Invoice().SetVatInclude(false);
    for (int i = 0; i < 8; ++i)
        AddLine(editor->Invoice(), 3, 1);
    editor->Frame()->Refresh();
    ASSERT_EQ(editor->Invoice().BilledTotal(), DM("19.84"));

    TGridView *grid = editor->Frame()->GroupedGrid();
    ASSERT_NE(grid, nullptr);
    TSaleDocSource *source = editor->Invoice().DataSource();
    int net = -1;
    for (int c = 0; c < source->columnCount(); ++c)
        if (source->GetItemHandle(c) == 17)
            net = c;
    ASSERT_GE(net, 0);
    EXPECT_EQ(grid->Rows().FooterText(net), "19.84");
    double footer = 0;
    ASSERT_TRUE(TGroupedGridModel::NumberOf(grid->Rows().FooterValue(net), footer));
    EXPECT_EQ(Money::FromDouble(footer), editor->Invoice().BilledTotal());
}

TEST_F(InvoiceEditorTest, TheStoredDefaultPrintFormIsOfferedFirst)
{
    const TDravikData &data = DravikSettings();
    const QString forms = QDir::cleanPath(data.FormsPath);
    ASSERT_TRUE(QDir().mkpath(forms + "/Invoices"));
    const char *form = R"(<TfrxReport><TfrxReportPage Name="Page1"/></TfrxReport>)";
    for (const char *file : {"/trInvoice.fr3", "/Invoices/Copy.fr3", "/Invoices/Reminder.fr3"})
        DbTest::WriteFile(forms + file, form);
    ASSERT_TRUE(QDir().mkpath(data.LayoutPath()));
    DbTest::WriteFile(data.LayoutPath() + "/Tallric.ini", "");
    ASSERT_TRUE(data.StoreFormVariable("TrtInvoiceEditor", "DefaultPrintForm", forms + "/Invoices/Reminder.fr3"));
    auto editor = Editor();
    ASSERT_EQ(editor->PrintForms()->Count(), 3);
    EXPECT_EQ(editor->PrintForms()->GetDefaultForm(), forms + "/Invoices/Reminder.fr3");
    EXPECT_NE(editor->PrintAction()->menu(), nullptr);
    // Printing takes the controls first: without a payment method nothing is printed.
    editor->SetClient(5);
    EXPECT_EQ(editor->PaymentBox()->currentText(), "Cash");   // the local currency
    editor->PaymentBox()->setCurrentIndex(-1);
    EXPECT_FALSE(ModalShown([&] { editor->PrintClick(); }));
    EXPECT_EQ(Boxes, QStringList{"Payment method is not defined"});
    editor->PaymentBox()->setCurrentIndex(0);
    EXPECT_TRUE(ModalShown([&] { editor->PrintClick(); }));
}

// The shipped forms print the invoice with its payment method and lines.
TEST_F(InvoiceEditorTest, TheShippedFormsPrintTheInvoice)
{
    auto editor = Editor();
    FillHeader(*editor);
    editor->PaymentBox()->setCurrentIndex(editor->PaymentBox()->findText("Transfer"));
    editor->NumberEdit()->setText("FCT-9");
    editor->AddTicket(1005, Day(2024, 3, 4) + 7.0 / 24);
    ASSERT_TRUE(editor->TakeControls());
    const struct {
        const char *Form;
        QStringList Texts;
    } cases[] = {
        {"trInvoice.fr3", {"Invoice FCT-9", "Acme", "Cola", "2", "Burger", "Payment: Transfer"}},
        {"Invoices/InvoicePackingSlip.fr3", {"Packing slip FCT-9", "Acme", "Cola", "2", "Burger"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Form);
        TSalesDocumentPrint data(editor->Invoice());
        TReportEngine engine(TestSupport::SourceDir() + "/forms/" + c.Form, &data);
        engine.Prepare();
        ASSERT_TRUE(engine.Prepared());
        const QString text = ReportTest::PrintedText(engine.FastReport(), Root + "/invoice.pdf");
        QString missing;
        EXPECT_TRUE(ReportTest::InOrder(text, c.Texts, &missing)) << missing.toStdString() << "\n" << text.toStdString();
    }
}

// A damaged invoice table ends the save with the reason naming the table; the stored rows stay.
TEST_F(InvoiceEditorTest, ADamagedInvoiceTableEndsTheSaveWithItsReason)
{
    for (TDamage damage : {dmHeaderBytes, dmLockedRow, dmWrongType}) {
        SCOPED_TRACE(int(damage));
        CreateSalesDocTables(Invoices);
        auto first = Editor();
        FillHeader(*first);
        AddLine(first->Invoice(), 1, 1);
        ASSERT_TRUE(first->SaveClick());
        first->Invoice().CloseDataSet();
        auto editor = Editor();
        ASSERT_TRUE(editor->LoadInvoice(first->Invoice().ID()));
        editor->Invoice().CloseDataSet();
        auto lock = Damage("Invoices.DBF", damage, "PAYMENT");
        const QString before = TableText(Invoices, "Invoices.DBF") + TableText(Invoices, "InvDetail.DBF");
        Boxes.clear();
        editor->ReferenceEdit()->setText("changed");
        EXPECT_FALSE(editor->SaveClick());
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].startsWith("Can not save document. Reason:")) << Boxes[0].toStdString();
        EXPECT_TRUE(Boxes[0].contains("Invoices.DBF", Qt::CaseInsensitive)) << Boxes[0].toStdString();
        lock.reset();
        EXPECT_EQ(TableText(Invoices, "Invoices.DBF") + TableText(Invoices, "InvDetail.DBF"), before);
    }
}

// What an accepted invoice bills is one amount everywhere: its stored TOTAL, its printed total and
// the journal ticket's lines, subtotal and payment (read by dbfread) agree to the cent, each ticket
// line at the rate the editor showed for it before the acceptance (0 without VAT). The cases: a
// domestic client with VAT, a client abroad without, and a domestic client whose invoice was
// started from the invoices page's "Orders based invoice..." with an order that a delivery took
// whole (no lines to choose). Each takes the lines of a delivery and adds a product at 3.33 %
// document discount.
TEST_F(InvoiceEditorTest, AnAcceptedInvoiceStoresPrintsAndBooksWhatItBills)
{
    AppendClients(Clients, {{.ID = 7, .Name = "Zollhaus", .Country = 2, .Sex = 2}});
    FreeClientsDataEx();
    ASSERT_TRUE(ClientsDataEx()->ClientList().FindClient(7));
    for (int plu : {1, 2, 3})
        P(plu)->VatID = 2;   // 21 %
    P(3)->DiscountMode = 1;   // up to 10 % off
    P(3)->DiscountValue = DM("10");
    // 5 Cola 2.50 and 2 Burger 8.00 of the delivery, 1 Fries 3.00 less 3.33 %. Without VAT:
    // 5 × 2.0661 = 10.3305, 2 × 6.6116 = 13.2232, 2.4793 - 0.0826 = 2.3967.
    const struct {
        const char *Name;
        int Client;
        bool FromOrdersPage;
        bool Vat;
        QStringList Lines;   // PLU:amount:rate, as billed
        const char *Total;
    } cases[] = {
        {"VAT included", 5, false, true, {"1:12.5:21.0", "2:16.0:21.0", "3:2.9:21.0"}, "31.40"},
        {"client abroad", 7, false, false, {"1:10.33:0.0", "2:13.22:0.0", "3:2.4:0.0"}, "25.95"},
        {"orders based, domestic", 5, true, true, {"1:12.5:21.0", "2:16.0:21.0", "3:2.9:21.0"}, "31.40"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TrtOrder order(Invoices);
        order.SetClientID(c.Client);
        order.SetVatInclude(true);
        order.State = 1;
        AddLine(order, 1, 5);
        AddLine(order, 2, 2);
        ASSERT_TRUE(order.SaveToDataSet());
        TrtLookupOrder ordered(Invoices);
        ASSERT_TRUE(ordered.LoadRange({order.ID()}));
        TrtDelivery delivery(Invoices);
        delivery.SetClientID(c.Client);
        delivery.SetVatInclude(true);
        for (int i = 0; i < ordered.Count(); ++i) {
            std::unique_ptr<TSaleItem> line = delivery.CreateSaleItem();
            line->Assign(*ordered.GetItems(i));
            delivery.AppendItem(std::move(line));
        }
        ASSERT_TRUE(delivery.Accept());

        int id = 0;
        QStringList shown;
        const auto bill = [&](TrtInvoiceEditor &editor) {
            editor.DateEdit()->setDate(QDate(2024, 3, 4));
            if (!c.FromOrdersPage)
                editor.SetClient(c.Client);
            editor.PaymentBox()->setCurrentIndex(editor.PaymentBox()->findText("Cash"));
            EXPECT_EQ(editor.VatBox()->isChecked(), c.Vat);
            TrtLookupDelivery delivered(Invoices);
            editor.TakeOver(delivered, {delivery.ID()}, "Delivery", false);
            editor.DiscountEdit()->setValue(3.33);
            editor.AddProducts({P(3)});
            TrtInvoice &invoice = editor.Invoice();
            for (int i = 0; i < invoice.Count(); ++i)
                shown << QStringLiteral("%1 %2 %3").arg(invoice.GetItems(i)->GetVatName(), invoice.GetItems(i)->UnitPrice().ToString(4),
                                                        invoice.GetItems(i)->GetNettoAmount().Round(2).ToString(2));
            if (!editor.AcceptInvoice())
                return 0;
            id = invoice.ID();
            return id;
        };
        if (c.FromOrdersPage) {
            TInvoiceView page;
            page.SetDataPath(Invoices);
            page.OnSelectOrders = [&](QList<int> &ids) {
                ids = {order.ID()};
                return c.Client;
            };
            page.OnRunEditor = [&](TrtInvoiceEditor &editor, int) {
                editor.Invoice().Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); };
                // The order's lines are all delivered: the list offers nothing and is cancelled.
                for (int i = 0; i < editor.Invoice().Count(); ++i)
                    EXPECT_EQ(editor.Invoice().GetItems(i)->Qty(), 0);
                editor.Invoice().Clear();
                return bill(editor);
            };
            page.OrdersBasedInvoice();
        } else {
            bill(*Editor());
        }
        ASSERT_NE(id, 0) << Boxes.join('\n').toStdString();

        // The lines as the editor showed them before the acceptance are those billed.
        TrtInvoice stored(Invoices);
        ASSERT_TRUE(stored.LoadFromDataSet(id));
        QStringList billed;
        for (int i = 0; i < stored.Count(); ++i)
            billed << QStringLiteral("%1 %2 %3").arg(stored.GetItems(i)->GetVatName(), stored.GetItems(i)->UnitPrice().ToString(4),
                                                     stored.GetItems(i)->GetNettoAmount().Round(2).ToString(2));
        EXPECT_EQ(shown, billed);

        TSalesDocumentPrint data(stored);
        TReportEngine engine(TestSupport::SourceDir() + "/forms/trInvoice.fr3", &data);
        engine.Prepare();
        ASSERT_TRUE(engine.Prepared());
        const QString printed = ReportTest::PrintedText(engine.FastReport(), Root + "/invoice.pdf");
        EXPECT_TRUE(printed.contains(QStringLiteral("Total: %1").arg(c.Total))) << printed.toStdString();

        const char *script = R"(
import json, sys
from dbfread import DBF
invoice = int(sys.argv[3])
total = [str(r['TOTAL']) for r in DBF(sys.argv[1], ignorecase=True) if int(r['ID']) == invoice]
rows = list(DBF(sys.argv[2], ignorecase=True))
own = [int(r['N_TICKET']) for r in rows if int(r['N_CODE']) == 87 and int(r['N_NR']) == invoice]
lines = [r for r in rows if [int(r['N_TICKET'])] == own]
print(json.dumps({'total': total,
                  'lines': ['%d:%s:%s' % (int(r['N_PLU']), r['N_TOTAL_PR'], r['N_RERC_VAL']) for r in lines if int(r['N_CODE']) == 1],
                  'subtotal': [str(r['N_TOTAL_PR']) for r in lines if int(r['N_CODE']) == 2],
                  'paid': [str(r['N_TOTAL_PR']) for r in lines if int(r['N_CODE']) == 19]}))
)";
        QString error;
        const QByteArray out = DbTest::RunPython(QString::fromLatin1(script), {Invoices + "/Invoices.DBF", DayFolder + "SALEDATA.DBF", QString::number(id)}, &error);
        ASSERT_FALSE(out.isEmpty()) << error.toStdString();
        const QJsonObject read = QJsonDocument::fromJson(out).object();
        const auto texts = [&read](const char *key) {
            QStringList list;
            for (const QJsonValue value : read[QLatin1String(key)].toArray())
                list << value.toString();
            return list;
        };
        const QString total = QString::number(DM(c.Total).ToDouble());
        EXPECT_EQ(texts("total"), QStringList{total});
        EXPECT_EQ(texts("lines"), c.Lines);
        EXPECT_EQ(texts("subtotal"), QStringList{total});
        EXPECT_EQ(texts("paid"), QStringList{total});
    }
}

} // namespace
