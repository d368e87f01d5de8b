#include "sales-documents/Invoice.h"
#include "sales-documents/Order.h"
#include "sales-documents/SalesDocumentViews.h"
#include "sales-documents/SalesDocumentsModule.h"
#include "sales-documents/SalesDocumentPrint.h"
#include "sales-documents/TicketList.h"
#include "sales-documents/tests/SalesDocStore.h"

#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "core/DataModuleHooks.h"
#include "core/MessageBoxes.h"
#include "platform/db/TableChange.h"
#include "reports/catalogue/SalesCell.h"
#include "tickets/JournalColumns.h"
#include "tickets/JournalModule.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"
#include "tickets/TicketModel.h"
#include "tickets/tests/BinJournalWriter.h"
#include "tickets/tests/JournalTableWriter.h"
#include "testing/KillHarness.h"
#include "testing/LogCapture.h"
#include "testing/TestSupport.h"
#include "platform/db/WriteObserver.h"
#include "till-config/tests/PaymentTablesWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <iostream>
#include <map>
#include <gtest/gtest.h>

namespace {

class InvoiceStore : public SalesDocStore {
protected:
    void SetUp() override
    {
        SalesDocStore::SetUp();
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
    }
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        SalesDocStore::TearDown();
    }
    // The archived journal of the day, with one ticket of station `pos` numbered `number`: a line
    // per (plu, qty) at the product's price.
    QString MakeDay(QDate day, int pos, int number, const std::vector<std::pair<int, int>> &lines)
    {
        const QString folder = DravikSettings().GetArchiveFolder(day);
        QDir().mkpath(folder);
        TTable table;
        CreateJournalTable(table, folder + "SALEDATA.DBF");
        std::vector<TSoldLine> sold;
        for (const auto &[plu, qty] : lines)
            sold.push_back({plu, qty, P(plu)->GetPrice(1)});
        AppendSaleTicket(table, pos, number, DateTimeToDayNumber(QDateTime(day, QTime(12, 0))), sold);
        return folder;
    }
    // The lines of `from` copied into `to`, each with where it was taken from.
    static void TakeOver(const TSaleDoc &from, TSaleDoc &to)
    {
        for (int i = 0; i < from.Count(); ++i) {
            std::unique_ptr<TSaleItem> copy = to.CreateSaleItem();
            copy->Assign(*from.GetItems(i));
            to.AppendItem(std::move(copy));
        }
    }
    // An accepted order of 5 colas and 2 burgers and its delivery of all of them, accepted: the
    // delivery's ID.
    int DeliveredOrder()
    {
        TrtOrder order(Invoices);
        AddLine(order, 1, 5);
        AddLine(order, 2, 2);
        order.State = 1;
        EXPECT_TRUE(order.SaveToDataSet());
        TrtLookupOrder ordered(Invoices);
        EXPECT_TRUE(ordered.LoadRange({order.ID()}));
        TrtDelivery delivered(Invoices);
        TakeOver(ordered, delivered);
        EXPECT_TRUE(delivered.Accept());
        return delivered.ID();
    }
    // An invoice of the day before, stored open: 3 of the 5 colas and 3 burgers (2 delivered) of
    // the delivered order, and 1 fries that no delivery holds. Its ID; the delivery's in `delivery`.
    int InvoiceOfADelivery(int &delivery)
    {
        delivery = DeliveredOrder();
        TrtLookupDelivery open(Invoices);
        EXPECT_TRUE(open.LoadRange({delivery}));
        TrtInvoice invoice(Invoices);
        invoice.SetDocDate(Day(2024, 3, 4));
        TakeOver(open, invoice);
        EXPECT_EQ(invoice.Count(), 2);
        invoice.GetItems(0)->SetQty(3);
        invoice.GetItems(1)->SetQty(3);
        AddLine(invoice, 3, 1);
        EXPECT_TRUE(invoice.SaveToDataSet()) << Boxes.join('\n').toStdString();
        return invoice.ID();
    }
    // Stops the acceptance of `invoice` at its delivery, as a kill there leaves it: stored being
    // accepted, its ticket in the journal.
    void StopAtTheDelivery(TrtInvoice &invoice)
    {
        const QString file = Invoices + "/Delivery.DBF";
        const QByteArray good = DbTest::ReadFile(file);
        QByteArray bad = good;
        bad[8] = char(0x01);   // a header shorter than its field list
        DbTest::WriteFile(file, bad);
        invoice.SetShowFailures(false);
        EXPECT_FALSE(invoice.Accept());
        invoice.SetShowFailures(true);
        DbTest::WriteFile(file, good);
    }
    int StoredInvoiceState(int id)
    {
        auto table = DbTest::OpenTable(Invoices, "Invoices.DBF");
        return table->Locate("ID", {id}) ? table->FieldByName("STATE").AsInteger() : -1;
    }
    QStringList Boxes;
};

QString Codes(const TCustomTicketContext &ticket)
{
    QStringList codes;
    for (int i = 0; i < ticket.GetCount(); ++i)
        codes << QString::number(ticket.GetItems(i)->n_Code);
    return codes.join(u',');
}

// The day's journal after one acceptance of an invoice of till ticket 1005's first line: the source
// ticket annulled once and re-issued to the client once, the invoice's own ticket once; one delivery
// and one self-pickup order beside it.
void ExpectAcceptedOnce(const QString &invoices, const QString &folder, int invoiceID)
{
    TTicketList journal;
    ASSERT_TRUE(journal.OpenDay(folder, "SALEDATA.DBF"));
    int sources = 0, annulments = 0, own = 0, reissued = 0;
    for (int i = 0; i < journal.Count(); ++i) {
        const TCustomTicketContext &ticket = *journal.Items(i);
        const QString codes = Codes(ticket);
        sources += ticket.FTicket == 1005;
        annulments += codes.contains(QString::number(N_CODE_ANNULATION));
        const bool marked = codes.contains(",87,") && ticket.GetItems(2)->n_Qty == invoiceID;
        own += marked && ticket.GetItems(3)->n_PLU == 3;
        reissued += marked && ticket.GetItems(3)->n_PLU == 1;
    }
    EXPECT_EQ(journal.Count(), 4);
    EXPECT_EQ(sources, 2);
    EXPECT_EQ(annulments, 1);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(reissued, 1);
    EXPECT_EQ(TableText(invoices, "Delivery.DBF").count('\n'), 0);   // one delivery
    EXPECT_EQ(TableText(invoices, "Orders.DBF").count('\n'), 0);     // one self-pickup order
}

TEST_F(InvoiceStore, AnAcceptedInvoiceWritesItsTicketRebooksTheSourceAndDeliversTheRest)
{
    const QDate day(2024, 3, 4);
    const QString folder = MakeDay(day, 1, 1005, {{1, 2}, {2, 1}});
    TrtInvoice invoice(Invoices);
    invoice.Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); };
    invoice.SetDocDate(Day(2024, 3, 4));
    invoice.SetClientID(0);
    invoice.LoadTicket(1005, invoice.DayStart());
    ASSERT_EQ(invoice.Count(), 2);
    EXPECT_EQ(invoice.GetItems(0)->Vat(), DM("0.21"));
    EXPECT_EQ(invoice.GetItems(0)->LookupType(), ltTicket);
    AddLine(invoice, 3, 3);

    ASSERT_TRUE(invoice.Accept()) << Boxes.join('\n').toStdString();
    EXPECT_EQ(invoice.State, 1);

    TTicketList journal;
    ASSERT_TRUE(journal.OpenDay(folder, "SALEDATA.DBF"));
    ASSERT_EQ(journal.Count(), 4);
    const TCustomTicketContext &own = *journal.Items(1);
    EXPECT_EQ(own.FTicket, 1006);
    EXPECT_EQ(own.FType, 2);
    EXPECT_TRUE(Codes(own).startsWith("17,18,87,1,16,2")) << Codes(own).toStdString();
    EXPECT_EQ(own.GetItems(3)->n_PLU, 3);
    EXPECT_EQ(own.GetItems(3)->n_TotalPrice, DM("9"));
    EXPECT_EQ(journal.Items(2)->FTicket, 1005);
    EXPECT_EQ(journal.Items(3)->FTicket, 1007);
    EXPECT_EQ(journal.Items(3)->GetItems(2)->n_Code, N_CODE_INVOICE_INFO);
    EXPECT_EQ(journal.Items(3)->GetItems(2)->n_Qty, invoice.ID());

    // Independent readers: dbfread sees the rows in the journal layout, the journal module whole
    // tickets with their totals.
    const char *script = R"(
import json, sys
from dbfread import DBF
rows = [[int(r['N_TICKET']), int(r['N_CODE']), int(r['N_NR']), str(r['N_TOTAL_PR']), int(r['N_POS'])] for r in DBF(sys.argv[1], ignorecase=True)]
print(json.dumps(rows))
)";
    QString error;
    const QByteArray out = DbTest::RunPython(QString::fromLatin1(script), {folder + "SALEDATA.DBF"}, &error);
    ASSERT_FALSE(out.isEmpty()) << error.toStdString();
    QStringList rows1006;
    for (const QJsonValue row : QJsonDocument::fromJson(out).array()) {
        const QJsonArray r = row.toArray();
        if (r[0].toInt() != 1006)
            continue;
        EXPECT_EQ(r[4].toInt(), 1);
        rows1006 << QStringLiteral("%1:%2:%3").arg(r[1].toInt()).arg(r[2].toInt()).arg(r[3].toString());
    }
    ASSERT_GE(rows1006.size(), 4);
    EXPECT_EQ(rows1006.mid(2, 2), (QStringList{QStringLiteral("87:%1:0.0").arg(invoice.ID()), "1:3:9.0"}));

    TJournalModule module(DravikSettings().DataPath);
    module.Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); };
    ASSERT_TRUE(module.OpenArchiveDay(false, Day(2024, 3, 4)));
    std::map<int, Money> totals;
    for (auto read = module.CreateTicket(); module.GetNextTicket(*read);)
        totals[read->TicketHeader.nTicket] += read->GetSubtotal();
    EXPECT_TRUE(module.ReadErrors().isEmpty()) << module.ReadErrors().join('\n').toStdString();
    EXPECT_EQ(totals[1006], DM("9"));
    EXPECT_EQ(totals[1007], DM("13"));   // 2 × 2.50 + 8.00, re-issued
    EXPECT_EQ(totals[1005], Money());     // the annulled copy takes the sale back

    EXPECT_FALSE(TableText(Invoices, "Delivery.DBF").isEmpty());
    TrtInvoice stored(Invoices);
    ASSERT_TRUE(stored.LoadFromDataSet(invoice.ID()));
    EXPECT_EQ(stored.State, 1);
    EXPECT_EQ(stored.Count(), 3);
}

// An invoice's ticket carries the time of day it was accepted, within the invoice's business day
// (opening at 07:00 here): a report by hour files it when it was made, never at the day's opening.
TEST_F(InvoiceStore, TheInvoiceTicketCarriesTheTimeOfAcceptanceWithinItsBusinessDay)
{
    struct Case { const char *Name; QDateTime Now; QDateTime Ticket; };
    const Case cases[] = {
        {"late in the running day", {QDate(2024, 3, 4), QTime(22, 56)}, {QDate(2024, 3, 4), QTime(22, 56)}},
        {"after midnight, before opening", {QDate(2024, 3, 5), QTime(2, 10)}, {QDate(2024, 3, 5), QTime(2, 10)}},
        {"a past day, filed at the time of day", {QDate(2024, 3, 6), QTime(10, 30)}, {QDate(2024, 3, 4), QTime(10, 30)}},
    };
    const QString archive = MakeDay(QDate(2024, 3, 4), 1, 1005, {{1, 1}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(DravikSettings().DataPath + "SALE_1.DBF");
        TrtInvoice invoice(Invoices);
        invoice.Clock = [now = c.Now] { return now; };
        invoice.SetDocDate(Day(2024, 3, 4));
        AddLine(invoice, 3, 1);
        ASSERT_TRUE(invoice.Accept()) << Boxes.join('\n').toStdString();
        const bool running = c.Now.date() != QDate(2024, 3, 6);
        TTicketList journal;
        ASSERT_TRUE(running ? journal.OpenDay(DravikSettings().DataPath, "SALE_1.DBF") : journal.OpenDay(archive, "SALEDATA.DBF"));
        ASSERT_GE(journal.Count(), 1);
        const TCustomTicketContext &own = *journal.Items(journal.Count() - 1);
        EXPECT_TRUE(Codes(own).contains(",87,")) << Codes(own).toStdString();
        EXPECT_EQ(DayNumberToDateTime(own.FDateTime).toString(Qt::ISODate), c.Ticket.toString(Qt::ISODate));
    }
}

// The journal ticket of an accepted (or half accepted) invoice names its number, its day's journal
// holds it, and its deliveries were booked under it: a save that changes the number or the date is
// refused with the reason and writes nothing. Its reference may change, and so may an open
// invoice's number.
TEST_F(InvoiceStore, AnAcceptedInvoiceKeepsItsNumberAndDate)
{
    MakeDay(QDate(2024, 3, 4), 1, 1005, {{1, 1}});
    TrtInvoice invoice(Invoices);
    invoice.Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); };
    invoice.SetDocDate(Day(2024, 3, 4));
    AddLine(invoice, 3, 1);
    ASSERT_TRUE(invoice.Accept()) << Boxes.join('\n').toStdString();
    const QString number = invoice.Number;
    struct Case {
        const char *Name;
        int State;
        std::function<void(TrtInvoice &)> Change;
        bool Saved;
    };
    const Case cases[] = {
        {"number", 1, [](TrtInvoice &doc) { doc.Number = "FCT-99"; }, false},
        {"date", 1, [](TrtInvoice &doc) { doc.SetDocDate(Day(2024, 3, 1)); }, false},
        {"number while being accepted", TrtInvoice::StateAccepting, [](TrtInvoice &doc) { doc.Number = "FCT-99"; }, false},
        {"reference", 1, [](TrtInvoice &doc) { doc.Reference = "changed"; }, true},
        {"number of an open invoice", 0, [](TrtInvoice &doc) { doc.Number = "FCT-99"; }, true},
    };
    for (const Case &c : cases) {
        SetHeader("Invoices.DBF", invoice.ID(), {{"STATE", c.State}});
        const QString header = TableText(Invoices, "Invoices.DBF"), lines = TableText(Invoices, "InvDetail.DBF");
        TrtInvoice loaded(Invoices);
        ASSERT_TRUE(loaded.LoadFromDataSet(invoice.ID())) << c.Name;
        c.Change(loaded);
        Boxes.clear();
        EXPECT_EQ(loaded.SaveToDataSet(), c.Saved) << c.Name;
        if (c.Saved) {
            EXPECT_NE(TableText(Invoices, "Invoices.DBF"), header) << c.Name;
            continue;
        }
        EXPECT_EQ(Boxes, QStringList{"Can not save document. Reason: Invoices.DBF: Invoice " + number + " is accepted: its number and date can not be changed."})
            << c.Name;
        EXPECT_EQ(TableText(Invoices, "Invoices.DBF"), header) << c.Name;
        EXPECT_EQ(TableText(Invoices, "InvDetail.DBF"), lines) << c.Name;
    }
}

// The invoice ticket counts what the invoice bills: the line total in cents, at the line's rate in
// percent (0 on a line without VAT, whose net amount the client pays), subtotal and payment equal
// to it. The sales report's amount without VAT matches a hand computation.
TEST_F(InvoiceStore, TheInvoiceTicketCountsWhatTheInvoiceBills)
{
    CreatePaymentsTable(Data);
    AppendPayments(Data, {TPaymentRow{.ID = 1, .Name = "Euro", .FinAccount = 570, .Cash = true}});
    // 3 × Fries 3.00: 9.00 with VAT; without VAT 3 × 2.4793 = 7.4379 and 3 × 2.8302 = 8.4906.
    // Billed as dbfread shows it.
    const struct { int VatID; bool Include; const char *Rate; const char *Billed; const char *Net; } cases[] = {
        {2, true, "21", "9.0", "7.44"}, {2, false, "0", "7.44", "7.44"}, {1, true, "6", "9.0", "8.49"}, {1, false, "0", "8.49", "8.49"},
    };
    int dayOfMonth = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("VAT code %1 %2").arg(c.VatID).arg(c.Include ? "incl" : "excl").toStdString());
        const QDate day(2024, 3, ++dayOfMonth);
        const QString folder = MakeDay(day, 1, 1001, {{1, 1}});
        P(3)->VatID = c.VatID;
        TrtInvoice invoice(Invoices);
        invoice.Clock = [] { return QDateTime(QDate(2024, 4, 1), QTime(10, 0)); };
        invoice.SetDocDate(Day(day.year(), day.month(), day.day()));
        invoice.SetVatInclude(c.Include);
        AddLine(invoice, 3, 3);
        ASSERT_TRUE(invoice.Accept()) << Boxes.join('\n').toStdString();

        const char *script = R"(
import json, sys
from dbfread import DBF
print(json.dumps([[int(r['N_CODE']), str(r['N_TOTAL_PR']), str(r['N_RERC_VAL'])]
                  for r in DBF(sys.argv[1], ignorecase=True) if int(r['N_TICKET']) == 1002 and int(r['N_CODE']) in (1, 2, 19)]))
)";
        QString error;
        const QByteArray out = DbTest::RunPython(QString::fromLatin1(script), {folder + "SALEDATA.DBF"}, &error);
        ASSERT_FALSE(out.isEmpty()) << error.toStdString();
        QStringList rows;
        for (const QJsonValue row : QJsonDocument::fromJson(out).array())
            rows << QStringLiteral("%1:%2:%3").arg(row[0].toInt()).arg(row[1].toString(), row[2].toString());
        const QString billed = QString::fromLatin1(c.Billed);
        EXPECT_EQ(rows, (QStringList{QStringLiteral("1:%1:%2.0").arg(billed, c.Rate), "2:" + billed + ":0.0", "19:" + billed + ":1.0"}));

        TJournalModule module(DravikSettings().DataPath);
        module.Clock = [] { return QDateTime(QDate(2024, 4, 1), QTime(10, 0)); };
        ASSERT_TRUE(module.OpenArchiveDay(false, invoice.DocDate()));
        Money gross, net;
        for (auto read = module.CreateTicket(); module.GetNextTicket(*read);)
            if (read->TicketHeader.nTicket == 1002)
                for (const auto &line : read->Products()) {
                    gross += line->nTotalPr;
                    net += TSalesCell::LineAmounts(*line).AmountExcl;
                }
        EXPECT_EQ(gross, DM(c.Billed));
        EXPECT_EQ(net, DM(c.Net));
    }
}

// A retry after an acceptance that stopped part way writes into the journal only what is missing:
// one invoice ticket, one annulled and one re-issued copy of the source ticket.
TEST_F(InvoiceStore, ARetriedAcceptanceWritesNothingTwice)
{
    enum TStop { stDeliveryStep, stAfterAnnulment, stFinalSave };
    const TStop stops[] = {stDeliveryStep, stAfterAnnulment, stFinalSave};
    for (const TStop stop : stops) {
        SCOPED_TRACE(int(stop));
        CreateSalesDocTables(Invoices);
        const QDate day(2024, 3, 4);
        const QString folder = MakeDay(day, 1, 1005, {{1, 2}, {2, 1}});
        TrtInvoice invoice(Invoices);
        invoice.Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); };
        invoice.SetDocDate(Day(2024, 3, 4));
        invoice.LoadTicket(1005, invoice.DayStart());
        AddLine(invoice, 3, 3);

        if (stop == stDeliveryStep) {
            const QString file = Invoices + "/Delivery.DBF";
            const QByteArray good = DbTest::ReadFile(file);
            QByteArray bad = good;
            bad[8] = char(0x01);   // a header shorter than its field list
            DbTest::WriteFile(file, bad);
            Boxes.clear();
            EXPECT_FALSE(invoice.Accept());
            ASSERT_EQ(Boxes.size(), 1);
            EXPECT_TRUE(Boxes[0].startsWith("Can not accept invoice. Reason: ")) << Boxes[0].toStdString();
            // Stored as being accepted, its ticket in the journal: a retry finishes it.
            EXPECT_EQ(invoice.State, TrtInvoice::StateAccepting);
            TrtInvoice stored(Invoices);
            ASSERT_TRUE(stored.LoadFromDataSet(invoice.ID()));
            EXPECT_EQ(stored.State, TrtInvoice::StateAccepting);
            DbTest::WriteFile(file, good);
        } else if (stop == stFinalSave) {
            // Everything done but marking the invoice accepted, as a kill at the last write
            // leaves it.
            ASSERT_TRUE(invoice.Accept()) << Boxes.join('\n').toStdString();
            SetHeader("Invoices.DBF", invoice.ID(), {{"STATE", TrtInvoice::StateAccepting}});
            ASSERT_TRUE(invoice.LoadFromDataSet(invoice.ID()));
            EXPECT_EQ(invoice.State, TrtInvoice::StateAccepting);
        } else {
            TTicketList journal;
            ASSERT_TRUE(journal.OpenDay(folder, "SALEDATA.DBF"));
            TCustomTicketContext annulled;
            annulled.Assign(*journal.Items(0));
            annulled.Annulate(arInvoiced);
            ASSERT_TRUE(journal.AppendContext(annulled));
        }
        Boxes.clear();
        ASSERT_TRUE(invoice.Accept()) << Boxes.join('\n').toStdString();
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();

        ExpectAcceptedOnce(Invoices, folder, invoice.ID());
        TrtInvoice stored(Invoices);
        ASSERT_TRUE(stored.LoadFromDataSet(invoice.ID()));
        EXPECT_EQ(stored.State, 1);
        QFile::remove(folder + "SALEDATA.DBF");
    }
}

// Two stations with one invoice open: once one has accepted it (or closed it since), the other's
// copy is neither accepted again (no ticket in its own journal, no second delivery or order) nor
// saved back over it ("Save and Close"); each says why and writes nothing.
TEST_F(InvoiceStore, AStaleCopyOfAnAcceptedInvoiceWritesNothing)
{
    const QDateTime now(QDate(2024, 3, 4), QTime(15, 0));   // the running day: each station's live journal
    const QString live1 = DravikSettings().DataPath + "SALE_1.DBF", live2 = DravikSettings().DataPath + "SALE_2.DBF";
    auto stored = [&] {
        QString text;
        for (const char *table : {"Invoices.DBF", "InvDetail.DBF", "Delivery.DBF", "DelivDetail.DBF", "Orders.DBF", "OrdersDetail.DBF"})
            text += TableText(Invoices, table) + u'\n';
        return text + DbTest::ReadFile(live1).toHex();
    };
    struct Case { const char *Name; int StoredState; bool Accept; };
    const Case cases[] = {
        {"accepted again", 1, true},
        {"saved and closed", 1, false},
        {"accepted again once closed", 2, true},
        {"saved once closed", 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Module->StationID = 1;
        TrtInvoice invoice(Invoices);
        invoice.Clock = [now] { return now; };
        invoice.SetDocDate(Day(2024, 3, 4));
        AddLine(invoice, 3, 3);
        ASSERT_TRUE(invoice.SaveToDataSet()) << Boxes.join('\n').toStdString();
        TrtInvoice stale(Invoices);
        stale.Clock = invoice.Clock;
        ASSERT_TRUE(stale.LoadFromDataSet(invoice.ID()));
        ASSERT_TRUE(invoice.Accept()) << Boxes.join('\n').toStdString();
        if (c.StoredState != 1)
            SetHeader("Invoices.DBF", invoice.ID(), {{"STATE", c.StoredState}});
        const QString before = stored();

        Module->StationID = 2;
        Boxes.clear();
        EXPECT_FALSE(c.Accept ? stale.Accept() : stale.SaveToDataSet());
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].startsWith(c.Accept ? "Can not accept invoice. Reason: " : "Can not save document. Reason: ")) << Boxes[0].toStdString();
        EXPECT_TRUE(Boxes[0].contains(invoice.Number) && Boxes[0].contains("elsewhere")) << Boxes[0].toStdString();
        EXPECT_EQ(stored(), before);
        EXPECT_FALSE(QFileInfo::exists(live2));
        EXPECT_EQ(StoredInvoiceState(invoice.ID()), c.StoredState);
    }
    Module->StationID = 1;
}

// An acceptance ended at any write and accepted again (as the next start or a user does) ends as
// one that ran through: one invoice ticket, the delivery's lines booked with what the invoice took
// of them, one new delivery and its one self-pickup order for the rest, the invoice accepted.
TEST_F(InvoiceStore, AnAcceptanceEndedAtAnyWriteAndAcceptedAgainEndsAsOne)
{
    MakeDay(QDate(2024, 3, 4), 1, 1005, {{1, 1}});
    int delivery = 0;
    const int id = InvoiceOfADelivery(delivery);
    const QString data = Module->DataPath, results = Module->ResultsPath;
    ASSERT_TRUE(results.startsWith(Root + u'/')) << results.toStdString();
    // Accepts the invoice of the installation in `root` unless it is accepted already.
    auto acceptIn = [this, id, data, results](const QString &root) {
        Module->DataPath = root + data.mid(Root.size());
        Module->ResultsPath = root + results.mid(Root.size());
        TrtInvoice invoice(root + "/INVOICE");
        invoice.Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); };
        invoice.SetShowFailures(false);
        ASSERT_TRUE(invoice.LoadFromDataSet(id));
        if (invoice.State != 1) {
            EXPECT_TRUE(invoice.Accept()) << invoice.LastError().toStdString();
        }
        Module->DataPath = data;
        Module->ResultsPath = results;
    };
    QTemporaryDir work;
    const auto runs = KillHarness::AtEveryWrite(Root, work.path(), acceptIn);
    ASSERT_GT(runs.size(), 4u);
    for (const auto &run : runs) {
        TableChanges::RecoverFolder(run.Folder + "/INVOICE");
        acceptIn(run.Folder);
    }

    const QString journal = QDir(Root).relativeFilePath(DravikSettings().GetArchiveFolder(QDate(2024, 3, 4)) + "SALEDATA.DBF").toUpper();
    QStringList tables{journal};
    for (const char *table : {"INVOICES.DBF", "INVDETAIL.DBF", "DELIVERY.DBF", "DELIVDETAIL.DBF", "ORDERS.DBF", "ORDERSDETAIL.DBF"})
        tables << QStringLiteral("INVOICE/") + table;
    const auto seen = KillHarness::ReadTables(KillHarness::Folders(runs));
    const KillHarness::TSnapshot done = KillHarness::Only(seen.back(), tables);
    ASSERT_EQ(done.value("INVOICE/DELIVERY.DBF").size(), 2) << KillHarness::Describe(done).toStdString();
    ASSERT_EQ(done.value("INVOICE/ORDERS.DBF").size(), 2) << KillHarness::Describe(done).toStdString();
    // The first delivery's lines (DOCID its ID): 3 colas and the 2 burgers it held invoiced.
    auto linesOf = [](const QStringList &rows, int doc) {
        QStringList found;
        for (const QString &row : rows)
            if (row.split(u'|').value(1) == QString::number(doc))
                found << row;
        return found;
    };
    const QStringList booked = linesOf(done.value("INVOICE/DELIVDETAIL.DBF"), delivery);
    ASSERT_EQ(booked.size(), 2);
    EXPECT_EQ(booked[0].split(u'|').value(18), "3") << booked[0].toStdString();
    EXPECT_EQ(booked[1].split(u'|').value(18), "2") << booked[1].toStdString();
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("ended before write " + std::to_string(runs[i].KilledBefore));
        const KillHarness::TSnapshot after = KillHarness::Only(seen[i], tables);
        for (const QString &table : tables)
            EXPECT_EQ(after.value(table).size(), done.value(table).size()) << table.toStdString();
        EXPECT_EQ(after.value("INVOICE/INVOICES.DBF"), done.value("INVOICE/INVOICES.DBF"));
        EXPECT_EQ(linesOf(after.value("INVOICE/DELIVDETAIL.DBF"), delivery), booked);
    }
}

// An acceptance of the running day that one station began (its ticket in that station's live
// journal) and another station finishes writes no second ticket into the other's journal.
TEST_F(InvoiceStore, AnAcceptanceBegunAtAnotherStationIsFinishedWithItsTicket)
{
    const QDateTime now(QDate(2024, 3, 4), QTime(15, 0));
    const QString live2 = DravikSettings().DataPath + "SALE_2.DBF";
    TrtInvoice invoice(Invoices);
    invoice.Clock = [now] { return now; };
    invoice.SetDocDate(Day(2024, 3, 4));
    AddLine(invoice, 3, 3);
    StopAtTheDelivery(invoice);
    ASSERT_EQ(StoredInvoiceState(invoice.ID()), TrtInvoice::StateAccepting);

    Module->StationID = 2;
    TrtInvoice there(Invoices);
    there.Clock = invoice.Clock;
    ASSERT_TRUE(there.LoadFromDataSet(invoice.ID()));
    Boxes.clear();
    EXPECT_TRUE(there.Accept()) << Boxes.join('\n').toStdString();
    Module->StationID = 1;
    EXPECT_EQ(StoredInvoiceState(invoice.ID()), 1);
    TTicketList first, second;
    ASSERT_TRUE(first.OpenDay(DravikSettings().DataPath, "SALE_1.DBF"));
    EXPECT_EQ(first.Count(), 1);
    EXPECT_TRUE(!QFileInfo::exists(live2) || (second.OpenDay(DravikSettings().DataPath, "SALE_2.DBF") && second.Count() == 0));
    EXPECT_EQ(TableText(Invoices, "Delivery.DBF").count('\n'), 0);   // one delivery
}

// An acceptance left being accepted (its ticket in the journal, its delivery not made) is
// finished by the program's start once the products are read, and by the invoices page when it
// opens; each says so in the log.
TEST_F(InvoiceStore, AnAcceptanceLeftBeingAcceptedIsFinishedAtStartAndByTheInvoicesPage)
{
    RegisterSalesDocumentsModule();
    for (const bool page : {false, true}) {
        SCOPED_TRACE(page ? "invoices page" : "start");
        CreateSalesDocTables(Invoices);
        const QString folder = MakeDay(QDate(2024, 3, 4), 1, 1005, {{1, 1}});
        TrtInvoice invoice(Invoices);
        invoice.SetDocDate(Day(2024, 3, 4));
        AddLine(invoice, 3, 3);
        StopAtTheDelivery(invoice);
        ASSERT_EQ(StoredInvoiceState(invoice.ID()), TrtInvoice::StateAccepting);
        ASSERT_TRUE(TableText(Invoices, "Delivery.DBF").isEmpty());

        TestSupport::LogCapture log;
        Boxes.clear();
        if (page) {
            Module->InvoicePath = Invoices + u'/';
            TInvoiceView view;
            view.AfterConstruction();
            ASSERT_NE(view.Focused(), nullptr);
            EXPECT_EQ(view.Focused()->State, 1);
        } else {
            // The program starts again: the data module, then the products.
            DestroyProductsList();
            SetDravikData(nullptr);
            Module.reset();
            Start();
            Module->InvoicePath = Invoices + u'/';
            CreateProductsList(Data);
            ASSERT_NE(ProductsList(), nullptr);
            EXPECT_TRUE(QTest::qWaitFor([&] { return StoredInvoiceState(invoice.ID()) == 1; }, 10000));
        }
        EXPECT_EQ(StoredInvoiceState(invoice.ID()), 1);
        EXPECT_EQ(TableText(Invoices, "Delivery.DBF").count('\n'), 0);   // one delivery
        EXPECT_EQ(TableText(Invoices, "Orders.DBF").count('\n'), 0);     // one self-pickup order
        TTicketList journal;
        ASSERT_TRUE(journal.OpenDay(folder, "SALEDATA.DBF"));
        EXPECT_EQ(journal.Count(), 2);   // the sale and the one invoice ticket
        EXPECT_TRUE(log.Text().contains(invoice.Number)) << log.Text().toStdString();
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
        QFile::remove(folder + "SALEDATA.DBF");
    }
}

// An acceptance still running in another program (stopped right after it stored the invoice
// being accepted) is left to it by the start's finishing, logged once, and refused to a user's
// Accept; it then ends as one acceptance. One whose program was killed there is finished. Either
// way the journal holds one invoice ticket and the source ticket is re-booked once.
TEST_F(InvoiceStore, AnAcceptanceRunningElsewhereIsLeftToItAndAKilledOneIsFinished)
{
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "running");
        CreateSalesDocTables(Invoices);
        const QString folder = MakeDay(QDate(2024, 3, 4), 1, 1005, {{1, 2}, {2, 1}});
        TrtInvoice invoice(Invoices);
        invoice.SetDocDate(Day(2024, 3, 4));
        invoice.LoadTicket(1005, invoice.DayStart());
        AddLine(invoice, 3, 3);
        ASSERT_TRUE(invoice.SaveToDataSet()) << Boxes.join('\n').toStdString();

        QProcess child;
        child.start(TestSupport::TestBinary(), {"--helper", "AcceptInvoiceStoppingWhileBeingAccepted", Root, QString::number(invoice.ID())});
        QByteArray seen;
        ASSERT_TRUE(TestSupport::WaitForOutput(child, "accepting", seen)) << seen.constData() << child.readAllStandardError().constData();
        ASSERT_EQ(StoredInvoiceState(invoice.ID()), TrtInvoice::StateAccepting);
        TestSupport::LogCapture log;
        Boxes.clear();
        if (killed) {
            child.kill();
            ASSERT_TRUE(child.waitForFinished(60000));
            EXPECT_EQ(TrtInvoice::FinishAcceptances(Invoices), 1);
            EXPECT_TRUE(log.Text().contains("its acceptance is finished")) << log.Text().toStdString();
        } else {
            EXPECT_EQ(TrtInvoice::FinishAcceptances(Invoices), 0);
            EXPECT_EQ(log.Lines().filter(invoice.Number).size(), 1) << log.Text().toStdString();
            TrtInvoice user(Invoices);
            ASSERT_TRUE(user.LoadFromDataSet(invoice.ID()));
            EXPECT_FALSE(user.Accept());
            const QString box = Boxes.value(0);
            EXPECT_TRUE(box.startsWith("Can not accept invoice. Reason: ") && box.contains(invoice.Number)) << box.toStdString();
            EXPECT_EQ(StoredInvoiceState(invoice.ID()), TrtInvoice::StateAccepting);
            child.write("go\n");
            ASSERT_TRUE(child.waitForFinished(60000));
            EXPECT_EQ(child.exitCode(), 0) << (seen + child.readAll()).constData() << child.readAllStandardError().constData();
        }
        EXPECT_TRUE(Boxes.size() == (killed ? 0 : 1)) << Boxes.join('\n').toStdString();

        EXPECT_EQ(StoredInvoiceState(invoice.ID()), 1);
        ExpectAcceptedOnce(Invoices, folder, invoice.ID());
        QFile::remove(folder + "SALEDATA.DBF");
    }
}

// A damaged journal, a journal another program holds locked while it appends and a journal column of the wrong type end
// the acceptance with an error naming the table; the journal and the invoices folder stay as they
// were.
TEST_F(InvoiceStore, AJournalThatFailsEndsTheAcceptanceAndChangesNothing)
{
    enum TDamage { dmHeaderBytes, dmLockedRow, dmWrongType };
    const TDamage damages[] = {dmHeaderBytes, dmLockedRow, dmWrongType};
    for (const TDamage damage : damages) {
        SCOPED_TRACE(int(damage));
        const QString folder = MakeDay(QDate(2024, 3, 4), 1, 1005, {{1, 2}});
        const QString file = folder + "SALEDATA.DBF";
        std::unique_ptr<TForeignRecordLock> lock;
        if (damage == dmHeaderBytes) {
            QByteArray bytes = DbTest::ReadFile(file);
            bytes[8] = char(0x01);   // a header shorter than its field list
            DbTest::WriteFile(file, bytes);
        } else if (damage == dmLockedRow) {
            lock = std::make_unique<TForeignRecordLock>(file, 0);   // a till appending: the table lock
            ASSERT_TRUE(lock->Locked());
        } else {
            TFieldDefs defs = DbTest::OpenTable(folder, "SALEDATA.DBF")->FieldDefs();
            TTable table;
            table.SetDatabaseName(folder);
            table.SetTableName("SALEDATA.DBF");
            for (int i = 0; i < defs.Count(); ++i) {
                TFieldDef def = defs[i];
                if (def.Name.compare(QLatin1String("C_NAME"), Qt::CaseInsensitive) == 0)
                    def = TFieldDef{def.Name, ftDate};
                table.FieldDefs().Add(def);
            }
            table.CreateTable();
        }
        const QByteArray journal = DbTest::ReadFile(file);
        Boxes.clear();
        TrtInvoice invoice(Invoices);
        invoice.Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); };
        invoice.SetDocDate(Day(2024, 3, 4));
        AddLine(invoice, 3, 3);
        EXPECT_FALSE(invoice.Accept());
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].startsWith("Can not accept invoice. Reason: ")) << Boxes[0].toStdString();
        EXPECT_TRUE(Boxes[0].contains("SALEDATA.DBF", Qt::CaseInsensitive)) << Boxes[0].toStdString();
        EXPECT_EQ(invoice.State, 0);
        EXPECT_EQ(DbTest::ReadFile(file), journal);
        EXPECT_TRUE(TableText(Invoices, "Invoices.DBF").isEmpty());
        EXPECT_TRUE(TableText(Invoices, "Delivery.DBF").isEmpty());
    }
}

// Ticket lines: a number found twice or not at all adds nothing; deleting a ticket's line takes the
// ticket's other lines along, a typed line goes alone; the journal's VAT (percent × 100) is read back
// as a rate, a value below 1 as it is.
TEST_F(InvoiceStore, TicketLinesComeAndGoByTicket)
{
    const QString folder = MakeDay(QDate(2024, 3, 4), 1, 1005, {{1, 2}, {2, 1}});
    TrtInvoice invoice(Invoices);
    invoice.SetDocDate(Day(2024, 3, 4));
    invoice.LoadTicket(999, invoice.DayStart());
    EXPECT_EQ(invoice.Count(), 0);
    AddLine(invoice, 3, 1);
    invoice.LoadTicket(1005, invoice.DayStart());
    AddLine(invoice, 3, 2);
    ASSERT_EQ(invoice.Count(), 4);
    invoice.DeleteItem(2);   // the ticket's second line
    ASSERT_EQ(invoice.Count(), 2);
    EXPECT_EQ(invoice.GetItems(0)->LookupType(), ltNone);
    EXPECT_EQ(invoice.GetItems(1)->Qty(), 2);
    invoice.DeleteItem(0);
    EXPECT_EQ(invoice.Count(), 1);

    TTicketList journal;
    ASSERT_TRUE(journal.OpenDay(folder, "SALEDATA.DBF"));
    TCustomTicketContext again;
    again.Assign(*journal.Items(0));
    ASSERT_TRUE(journal.AppendContext(again));
    TrtInvoice twice(Invoices);
    twice.SetDocDate(Day(2024, 3, 4));
    twice.LoadTicket(1005, twice.DayStart());
    EXPECT_EQ(twice.Count(), 0);

    const struct { const char *Stored; const char *Rate; } vats[] = {{"21", "0.21"}, {"6", "0.06"}, {"0.5", "0.005"}, {"0", "0"}, {"2100", "0.21"}, {"600", "0.06"}};
    for (const auto &v : vats) {
        SCOPED_TRACE(v.Stored);
        TCustomTicketContext ticket;
        auto item = ticket.CreateItem(N_CODE_PRODUCT);
        item->n_PLU = 1;
        item->n_PercentValue = DM(v.Stored);
        TrtInvoiceItem line(&invoice);
        line.AssignSalesItem(*item);
        EXPECT_EQ(line.Vat(), DM(v.Rate));
    }
}

// A line with a linked product is billed as one amount in cents; its parts, rounded one by one,
// make up that amount in the ticket (2 Burger 6.6116 and 2 Cola 2.0661 without VAT: 13.22 and
// 4.13 rounded apart, 17.36 billed), and the subtotal counts each part once.
TEST_F(InvoiceStore, ALineWithItsPartsIsCountedAsBilled)
{
    MakeDay(QDate(2024, 3, 4), 1, 1005, {{1, 1}});
    for (int plu : {1, 2})
        P(plu)->VatID = 2;   // 21 %
    TrtInvoice invoice(Invoices);
    invoice.Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); };
    invoice.SetDocDate(Day(2024, 3, 4));
    invoice.SetVatInclude(false);
    AddLine(invoice, 2, 2, {1});
    ASSERT_EQ(invoice.BilledTotal(), DM("17.36"));
    const std::unique_ptr<TCustomTicketContext> ticket = invoice.BuildTicket();
    ASSERT_NE(ticket, nullptr);
    QStringList lines;
    for (int i = 0; i < ticket->GetCount(); ++i)
        if (const TCustomTicketItem *item = ticket->GetItems(i); item->IsProduct()) {
            lines << QStringLiteral("%1:%2").arg(item->n_PLU).arg(item->n_TotalPrice.ToString(2));
            for (int p = 0; p < item->GetCount(); ++p)
                lines << QStringLiteral("%1:%2").arg(item->GetItems(p)->n_PLU).arg(item->GetItems(p)->n_TotalPrice.ToString(2));
        }
    EXPECT_EQ(lines, (QStringList{"2:13.23", "1:4.13"}));
    EXPECT_EQ(ticket->SubTotal, DM("17.36"));
}

// An invoice without VAT (a client abroad) bills a till ticket's lines as the till charged them:
// the re-issued ticket counts them with VAT. Its own lines it bills net at the rate 0, and its
// total holds both.
TEST_F(InvoiceStore, ATillTicketsLinesKeepTheirVatInAnInvoiceWithout)
{
    const QString folder = MakeDay(QDate(2024, 3, 4), 1, 1005, {{1, 2}});   // 2 Cola 2.50
    P(3)->VatID = 2;   // 21 %
    TrtInvoice invoice(Invoices);
    invoice.Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); };
    invoice.SetDocDate(Day(2024, 3, 4));
    invoice.SetVatInclude(true);
    invoice.LoadTicket(1005, invoice.DayStart());
    AddLine(invoice, 3, 3);
    ASSERT_EQ(invoice.Count(), 2);
    const Money rate = invoice.GetItems(0)->Vat();
    invoice.SetVatInclude(false);
    EXPECT_TRUE(invoice.GetItems(0)->VatInclude());
    EXPECT_EQ(invoice.GetItems(0)->Vat(), rate);
    EXPECT_EQ(invoice.GetItems(0)->UnitPrice(), DM("2.5"));
    EXPECT_EQ(invoice.GetItems(1)->Vat(), Money());
    EXPECT_EQ(invoice.GetItems(1)->UnitPrice(), DM("2.4793"));
    EXPECT_EQ(invoice.BilledTotal(), DM("12.44"));   // 5.00 + 3 × 2.4793 in cents
    ASSERT_TRUE(invoice.Accept()) << Boxes.join('\n').toStdString();

    TTicketList journal;
    ASSERT_TRUE(journal.OpenDay(folder, "SALEDATA.DBF"));
    ASSERT_EQ(journal.Count(), 4);
    const TCustomTicketContext &own = *journal.Items(1);
    QStringList lines;
    for (int i = 0; i < own.GetCount(); ++i)
        if (const TCustomTicketItem *item = own.GetItems(i); item->IsProduct() || item->n_Code == N_CODE_SUBTOTAL)
            lines << QStringLiteral("%1:%2:%3").arg(item->n_Code).arg(item->n_TotalPrice.ToString(2), item->n_PercentValue.ToString(0));
    EXPECT_EQ(lines, (QStringList{"1:7.44:0", "2:7.44:0"}));
    EXPECT_EQ(journal.Items(3)->SubTotal, DM("5"));   // re-issued as the till sold it
}

// A re-issued copy is known by the ticket it was made from: two tills that sold the same goods in
// the same second are two sources, each re-booked by its own invoice, and a retry of the first
// invoice re-books nothing again.
TEST_F(InvoiceStore, ARebookedTicketIsKnownByItsSource)
{
    const QDate day(2024, 3, 4);
    const QString folder = MakeDay(day, 1, 1005, {{1, 2}});
    {
        auto table = DbTest::OpenTable(folder, "SALEDATA.DBF");
        AppendSaleTicket(*table, 2, 2007, DateTimeToDayNumber(QDateTime(day, QTime(12, 0))), {{1, 2, P(1)->GetPrice(1)}});
    }
    std::vector<std::unique_ptr<TrtInvoice>> invoices;
    for (const int number : {1005, 2007}) {
        SCOPED_TRACE(number);
        auto &invoice = *invoices.emplace_back(std::make_unique<TrtInvoice>(Invoices));
        invoice.Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); };
        invoice.SetDocDate(Day(2024, 3, 4));
        invoice.LoadTicket(number, invoice.DayStart());
        ASSERT_EQ(invoice.Count(), 1);
        ASSERT_TRUE(invoice.Accept()) << Boxes.join('\n').toStdString();
        EXPECT_TRUE(invoice.AcceptWarnings().isEmpty()) << invoice.AcceptWarnings().join('\n').toStdString();
    }
    invoices[0]->State = 0;
    ASSERT_TRUE(invoices[0]->Accept());
    EXPECT_TRUE(invoices[0]->AcceptWarnings().isEmpty()) << invoices[0]->AcceptWarnings().join('\n').toStdString();

    // Each source: the sale, its annulled copy and one copy re-issued at station 1 for its invoice.
    TTicketList journal;
    ASSERT_TRUE(journal.OpenDay(folder, "SALEDATA.DBF"));
    std::map<int, QStringList> copies;   // invoice -> source station/number of its re-issued copies
    int annulled = 0;
    for (int i = 0; i < journal.Count(); ++i) {
        const TCustomTicketContext &ticket = *journal.Items(i);
        for (int j = 0; j < ticket.GetCount(); ++j) {
            const TCustomTicketItem &item = *ticket.GetItems(j);
            if (item.n_Code == N_CODE_INVOICE_INFO && item.n_PLU != 0) {
                EXPECT_EQ(ticket.FPOS, 1);
                copies[int(item.n_Qty)] << QStringLiteral("%1/%2").arg(item.n_RealQty).arg(item.n_PLU);
            }
            annulled += item.n_Code == N_CODE_ANNULATION;
        }
    }
    EXPECT_EQ(copies[invoices[0]->ID()], QStringList{"1/1005"});
    EXPECT_EQ(copies[invoices[1]->ID()], QStringList{"2/2007"});
    EXPECT_EQ(annulled, 2);
}

// Order, delivery, invoice: the delivery books the order, the invoice takes the delivery's lines
// with their source and delivers nothing again; a delivery invoiced in two parts comes at what is
// not invoiced yet, and an invoice line beyond it is delivered by the invoice.
TEST_F(InvoiceStore, AnInvoicedDeliveryIsNotDeliveredAgain)
{
    const QString folder = MakeDay(QDate(2024, 3, 4), 1, 1005, {{1, 1}});
    auto rows = [this](const char *table) { return TableText(Invoices, table).isEmpty() ? 0 : TableText(Invoices, table).count('\n') + 1; };
    const int delivery = DeliveredOrder();
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(rows("Orders.DBF"), 1);
    ASSERT_EQ(rows("Delivery.DBF"), 1);

    // Quantities invoiced from the delivery per step: Cola 3 of 5 and both burgers, then the
    // other two colas and a third burger that the delivery did not hold.
    const struct { int Cola, Burger; const char *Open; int Deliveries; } steps[] = {
        {3, 2, "2/0", 1}, {2, 1, "0/0", 2},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.Open);
        TrtLookupDelivery delivered(Invoices);
        ASSERT_TRUE(delivered.LoadRange({delivery}));
        TrtInvoice invoice(Invoices);
        invoice.Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); };
        invoice.SetDocDate(Day(2024, 3, 4));
        TakeOver(delivered, invoice);
        ASSERT_EQ(invoice.Count(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(invoice.GetItems(i)->LookupType(), ltDelivery);
            invoice.GetItems(i)->SetQty(i == 0 ? step.Cola : step.Burger);
        }
        ASSERT_TRUE(invoice.Accept()) << Boxes.join('\n').toStdString();
        EXPECT_EQ(invoice.State, 1);
        TrtLookupDelivery left(Invoices);
        ASSERT_TRUE(left.LoadRange({delivery}));
        ASSERT_EQ(left.Count(), 2);
        EXPECT_EQ(QStringLiteral("%1/%2").arg(left.GetItems(0)->Qty()).arg(left.GetItems(1)->Qty()), step.Open);
        EXPECT_EQ(rows("Delivery.DBF"), step.Deliveries);
        EXPECT_EQ(rows("Orders.DBF"), step.Deliveries);   // the extra burger's self-pickup order
    }
    TTicketList journal;
    ASSERT_TRUE(journal.OpenDay(folder, "SALEDATA.DBF"));
    Money invoiced;
    for (int i = 1; i < journal.Count(); ++i)
        for (int j = 0; j < journal.Items(i)->GetCount(); ++j)
            if (journal.Items(i)->GetItems(j)->IsProduct())
                invoiced += journal.Items(i)->GetItems(j)->n_TotalPrice;
    EXPECT_EQ(invoiced, DM("36.50"));   // 5 × 2.50 + 3 × 8.00, each invoiced once
}

// The invoice ticket is numbered after its own station's last ticket of the day; other stations'
// numbers do not count, and a station without a ticket that day starts at station × 1000 + 1.
TEST_F(InvoiceStore, TheInvoiceTicketIsNumberedPerStation)
{
    const QString folder = MakeDay(QDate(2024, 3, 4), 7, 7025, {{1, 1}});
    TrtInvoice invoice(Invoices);
    invoice.Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); };
    invoice.SetDocDate(Day(2024, 3, 4));
    AddLine(invoice, 3, 1);
    ASSERT_TRUE(invoice.Accept()) << Boxes.join('\n').toStdString();
    TTicketList journal;
    ASSERT_TRUE(journal.OpenDay(folder, "SALEDATA.DBF"));
    ASSERT_EQ(journal.Count(), 2);
    EXPECT_EQ(journal.Items(1)->FTicket, 1001);
    EXPECT_EQ(journal.Items(1)->FPOS, 1);
    EXPECT_EQ(journal.GetLastTicket(7), 7026);
    EXPECT_EQ(journal.GetLastTicket(1), 1002);
    EXPECT_EQ(journal.GetLastTicket(3), 3001);
}

// A closed day is read from SALEDATA.BIN when that is not older than SALEDATA.DBF: a ticket
// appended to the table makes the table the newer file, also when the binary journal was stamped
// after it (as adding an index does) or carries the same time.
TEST_F(InvoiceStore, AnInvoiceTicketOnADayWithABinaryJournalIsWhatTheReportsRead)
{
    const int binaryAfterTable[] = {2, 0, 3600};
    for (const int seconds : binaryAfterTable) {
        SCOPED_TRACE(seconds);
        const QString folder = MakeDay(QDate(2024, 3, 4), 1, 1005, {{1, 1}});
        TBinJournalWriter().WriteFile(folder + "SALEDATA.BIN");   // a day without tickets
        {
            QFile binary(folder + "SALEDATA.BIN");
            ASSERT_TRUE(binary.open(QIODevice::ReadWrite));
            const QDateTime table = QFileInfo(folder + "SALEDATA.DBF").lastModified();
            ASSERT_TRUE(binary.setFileTime(table.addSecs(seconds), QFileDevice::FileModificationTime));
        }
        auto read = [] {
            TJournalModule module(DravikSettings().DataPath);
            module.Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); };
            std::map<int, Money> totals;
            if (module.OpenArchiveDay(false, Day(2024, 3, 4)))
                for (auto ticket = module.CreateTicket(); module.GetNextTicket(*ticket);)
                    totals[ticket->TicketHeader.nTicket] += ticket->GetSubtotal();
            return totals;
        };
        ASSERT_TRUE(read().empty());   // the binary journal is what is read

        TrtInvoice invoice(Invoices);
        invoice.Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); };
        invoice.SetDocDate(Day(2024, 3, 4));
        AddLine(invoice, 3, 3);
        ASSERT_TRUE(invoice.Accept()) << Boxes.join('\n').toStdString();
        const std::map<int, Money> totals = read();
        EXPECT_EQ(totals.size(), 2u);
        EXPECT_EQ(totals.count(1006) ? totals.at(1006) : Money(), DM("9"));
        QFile::remove(folder + "SALEDATA.BIN");
    }
}

// The invoice ticket goes to the station's live table on the running day (made in the tills'
// layout for a station that has none, as a back office) and to the day's archive before, in either
// naming of the day folders.
TEST_F(InvoiceStore, TheInvoiceTicketGoesToTheJournalOfItsDay)
{
    struct Case { const char *Name; QDateTime Now; int ArchiveFormat; bool Live; bool TableThere = true; };
    const Case cases[] = {
        {"running day", QDateTime(QDate(2024, 3, 4), QTime(15, 0)), 0, true},
        {"running day, station without a live table", QDateTime(QDate(2024, 3, 4), QTime(15, 0)), 0, true, false},
        {"archived day", QDateTime(QDate(2024, 3, 6), QTime(15, 0)), 0, false},
        {"archived day, folders by year and month", QDateTime(QDate(2024, 3, 6), QTime(15, 0)), 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Module->ArchiveFormat = c.ArchiveFormat;
        QString file = DravikSettings().DataPath + "SALE_1.DBF";
        if (c.Live) {
            TTable table;
            if (c.TableThere)
                CreateJournalTable(table, file);
        } else {
            file = MakeDay(QDate(2024, 3, 4), 2, 2001, {{1, 1}}) + "SALEDATA.DBF";
        }
        TrtInvoice invoice(Invoices);
        invoice.Clock = [&c] { return c.Now; };
        invoice.SetDocDate(Day(2024, 3, 4));
        AddLine(invoice, 3, 1);
        Boxes.clear();
        ASSERT_TRUE(invoice.Accept()) << Boxes.join('\n').toStdString();
        TTicketList journal;
        ASSERT_TRUE(journal.OpenDay(QFileInfo(file).path(), QFileInfo(file).fileName()));
        ASSERT_EQ(journal.Count(), c.Live ? 1 : 2);
        const TCustomTicketContext &own = *journal.Items(journal.Count() - 1);
        EXPECT_EQ(own.FTicket, 1001);
        EXPECT_EQ(Codes(own).left(10), "17,18,87,1");
        TTable written;
        written.SetDatabaseName(QFileInfo(file).path());
        written.SetTableName(QFileInfo(file).fileName());
        written.Open();
        EXPECT_EQ(JournalTableProblem(written), QString());
        EXPECT_EQ(written.FieldCount(), JournalColumn::Count);
        written.Close();
        QFile::remove(file);
    }
}

// The invoice ticket: lines of quantity 0 left out, a menu and a combined line with their parts
// marked by their extension codes, the payment in the invoice's method (0: the local currency; a
// method that is not there: no payment line) and the change in the local currency.
TEST_F(InvoiceStore, TheInvoiceTicketHoldsItsLinesAndPayment)
{
    CreatePaymentsTable(Data);
    AppendPayments(Data, {TPaymentRow{.ID = 1, .Name = "Euro", .FinAccount = 570, .Cash = true}, TPaymentRow{.ID = 3, .Name = "Card", .FinAccount = 572}});
    const struct { int PaymentID; int Method; } cases[] = {{0, 1}, {3, 3}, {99, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.PaymentID);
        TrtInvoice invoice(Invoices);
        invoice.PaymentID = c.PaymentID;
        AddLine(invoice, 3, 0);
        AddLine(invoice, 1, 1);
        AddLine(invoice, 2, 1, {1, 3});
        invoice.GetItems(2)->IsMenu = true;
        AddLine(invoice, 2, 1, {3});
        const std::unique_ptr<TCustomTicketContext> ticket = invoice.BuildTicket();
        ASSERT_TRUE(ticket);
        QStringList products, payments;
        for (int i = 0; i < ticket->GetCount(); ++i) {
            const TCustomTicketItem &item = *ticket->GetItems(i);
            if (item.IsProduct()) {
                products << QStringLiteral("%1:%2").arg(item.n_PLU).arg(item.n_ExtCode);
                for (int j = 0; j < item.GetCount(); ++j)   // the parts hang under their head
                    products << QStringLiteral("%1:%2").arg(item.GetItems(j)->n_PLU).arg(item.GetItems(j)->n_ExtCode);
            } else if (item.n_Code == N_CODE_PAYMENT || item.n_Code == N_CODE_CHANGE)
                payments << QStringLiteral("%1:%2:%3").arg(item.n_Code).arg(item.n_TypeNr).arg(item.n_FinAccount);
        }
        EXPECT_EQ(products, (QStringList{"1:16384", "2:16514", "1:32768", "3:33028", "2:16512", "3:16640"}));
        QStringList expected;
        if (c.Method)
            expected << QStringLiteral("19:%1:%2").arg(c.Method).arg(c.Method == 1 ? 570 : 572);
        expected << "22:1:570";
        EXPECT_EQ(payments, expected);
        EXPECT_TRUE(Codes(*ticket).startsWith("17,18,87,")) << Codes(*ticket).toStdString();
        EXPECT_TRUE(Codes(*ticket).endsWith(",20")) << Codes(*ticket).toStdString();
    }
}

// Goods that left with the till ticket are not delivered again: an invoice of ticket lines only
// writes a ticket without products and creates no delivery and no order.
TEST_F(InvoiceStore, AnInvoiceOfTicketLinesOnlyDeliversNothing)
{
    const QString folder = MakeDay(QDate(2024, 3, 4), 1, 1005, {{1, 2}, {2, 1}});
    TrtInvoice invoice(Invoices);
    invoice.Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); };
    invoice.SetDocDate(Day(2024, 3, 4));
    invoice.LoadTicket(1005, invoice.DayStart());
    ASSERT_TRUE(invoice.Accept()) << Boxes.join('\n').toStdString();
    EXPECT_EQ(invoice.State, 1);
    EXPECT_TRUE(TableText(Invoices, "Delivery.DBF").isEmpty());
    EXPECT_TRUE(TableText(Invoices, "Orders.DBF").isEmpty());
    TTicketList journal;
    ASSERT_TRUE(journal.OpenDay(folder, "SALEDATA.DBF"));
    ASSERT_EQ(journal.Count(), 4);
    EXPECT_FALSE(Codes(*journal.Items(1)).contains(",1,")) << Codes(*journal.Items(1)).toStdString();
}

TEST_F(InvoiceStore, AJournalThatCanNotTakeTheTicketRefusesAndWritesNothing)
{
    struct Case {
        const char *Name;
        QDateTime Now;
        const char *Message;
    };
    const Case cases[] = {
        {"before the opening time", QDateTime(QDate(2024, 3, 4), QTime(3, 0)), "Can not accept invoice for future date"},
        {"no journal that day", QDateTime(QDate(2024, 3, 9), QTime(10, 0)), "Sales file does not exists for this date"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Boxes.clear();
        TrtInvoice invoice(Invoices);
        invoice.Clock = [&c] { return c.Now; };
        invoice.SetDocDate(Day(2024, 3, 4));
        AddLine(invoice, 1, 1);
        EXPECT_FALSE(invoice.Accept());
        EXPECT_EQ(Boxes, QStringList{c.Message});
        EXPECT_EQ(invoice.State, 0);
        EXPECT_TRUE(TableText(Invoices, "Invoices.DBF").isEmpty());
        EXPECT_TRUE(TableText(Invoices, "Delivery.DBF").isEmpty());
    }
}

TEST_F(InvoiceStore, ATemplateCopiesItsValuesAndLinesButNotClientOrDates)
{
    TrtInvoice invoice(Invoices);
    invoice.Reference = "REF";
    invoice.Notes = QStringList{"a", "b"};
    invoice.PaymentID = 3;
    invoice.SetPriceLevel(2);
    invoice.SetDocDate(Day(2024, 1, 2));
    AddLine(invoice, 2, 1, {3});
    TInvoiceTemplate model(Invoices);
    model.Assign(invoice);
    model.TemplateName = "Weekly";
    ASSERT_TRUE(model.SaveToDataSet());

    TInvoiceTemplate read(Invoices);
    ASSERT_TRUE(read.LoadFromDataSet(model.ID()));
    EXPECT_EQ(read.TemplateName, "Weekly");
    TrtInvoice fresh(Invoices);
    const double date = fresh.DocDate();
    read.AssignTo(fresh);
    EXPECT_EQ(fresh.Reference, "REF");
    EXPECT_EQ(fresh.Notes, (QStringList{"a", "b"}));
    EXPECT_EQ(fresh.PaymentID, 3);
    EXPECT_EQ(fresh.PriceLevel(), 2);
    EXPECT_EQ(fresh.DocDate(), date);
    EXPECT_EQ(fresh.Number, fresh.NumberPrefix);
    ASSERT_EQ(fresh.Count(), 1);
    EXPECT_EQ(fresh.GetItems(0)->Count(), 1);
}

// What the invoice templates read: the invoice's and its lines' published names, the payment
// method read through, the template's name; a delivery publishes no prices.
TEST_F(InvoiceStore, TemplatesReadTheInvoiceAndItsLinesByName)
{
    CreatePaymentsTable(Data);
    AppendPayments(Data, {TPaymentRow{.ID = 3, .Name = "Card", .FinAccount = 572}});
    TInvoiceTemplate invoice(Invoices);
    invoice.TemplateName = "Weekly";
    invoice.PaymentID = 3;
    invoice.Reference = "REF";
    invoice.SetDueDate(Day(2024, 2, 1));
    AddLine(invoice, 2, 3);
    auto *line = static_cast<TrtInvoiceItem *>(invoice.GetItems(0));
    line->FLookupType = ltTicket;
    line->FLookupID = 17;

    const TSalesDocumentPrint print(invoice);
    const auto read = [](const IPublishedObject &object, const char *path) {
        const IPublishedObject *at = &object;
        const QStringList names = QString::fromLatin1(path).split(u'.');
        QVariant value;
        for (const QString &name : names) {
            const TPublishedValue *published = at ? at->PublishedClass().Find(name) : nullptr;
            if (!published)
                return QVariant(QStringLiteral("<not published>"));
            value = published->Get(*at);
            at = value.metaType() == QMetaType::fromType<const IPublishedObject *>() ? value.value<const IPublishedObject *>() : nullptr;
        }
        return value.metaType() == QMetaType::fromType<Money>() ? QVariant(value.value<Money>().ToString(2)) : value;
    };
    const Money price = P(2)->GetPrice(1);
    EXPECT_EQ(read(print, "TemplateName").toString(), "Weekly");
    EXPECT_EQ(read(print, "Reference").toString(), "REF");
    EXPECT_EQ(read(print, "PaymentID").toInt(), 3);
    EXPECT_EQ(read(print, "Payment.Name").toString(), "Card");
    EXPECT_EQ(read(print, "DueDate").toDouble(), Day(2024, 2, 1));
    EXPECT_EQ(read(print, "TotalNetto").toString(), (price * Money::FromInt(3)).ToString(2));
    EXPECT_FALSE(read(print, "Client").isValid());   // no client chosen
    ASSERT_EQ(print.Count(), 1);
    const IPublishedObject &printed = *print.Item(0);
    EXPECT_EQ(read(printed, "Qty").toInt(), 3);
    EXPECT_EQ(read(printed, "ItemBruttoAmount").toString(), (price * Money::FromInt(3)).ToString(2));
    EXPECT_EQ(read(printed, "LookupID").toInt(), 17);
    EXPECT_TRUE(read(printed, "LookupDescription").toString().startsWith(line->LookupTypeText() + " "));

    TrtDelivery delivery(Invoices);
    AddLine(delivery, 2, 1);
    const TSalesDocumentPrint deliveryPrint(delivery);
    EXPECT_EQ(read(deliveryPrint, "TotalNetto").toString(), "<not published>");
    EXPECT_EQ(read(*deliveryPrint.Item(0), "LookupType").toInt(), int(ltNone));
    EXPECT_EQ(read(*deliveryPrint.Item(0), "ItemBruttoAmount").toString(), "<not published>");
}

} // namespace

// Child: accepts invoice args[1] of the installation args[0] as station 1, as the program does;
// once the invoice is stored being accepted it says "accepting" and waits for a line on its input
// before it goes on. Ends 0 when the acceptance went through.
TALLRIC_TEST_HELPER(AcceptInvoiceStoppingWhileBeingAccepted)
{
    const QString root = args.value(0);
    const QString dir = QFileInfo(root).path();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir + "/user");
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir + "/system");
    MessageBoxes::SetHook([](MessageBoxes::TBoxKind, const QString &text, int) {
        std::cout << "box: " << text.toStdString() << std::endl;
        return 0;
    });
    struct TStop final : TWriteObserver {
        bool Stopped = false;
        void RecordWritten(const TWriteEvent &event) override
        {
            if (Stopped || !event.TableFile.endsWith("Invoices.DBF", Qt::CaseInsensitive) ||
                event.NewValue("STATE").toInt() != TrtInvoice::StateAccepting)
                return;
            Stopped = true;
            std::cout << "accepting" << std::endl;
            std::string line;
            std::getline(std::cin, line);
        }
    } stop;
    int code = 2;
    {
        AccountsTesting::TQuietData module;
        module.DravikDataCreate(QStringList{"tallric", "-ID=1", "-PATH=" + root});
        if (!module.StartupError) {
            SetDravikData(&module);
            module.CurrentUserID = 7;
            CreateProductsList(root + "/DATA");
            WriteObservers::Add(&stop);
            {
                TrtInvoice invoice(root + "/INVOICE");
                invoice.SetShowFailures(false);
                code = invoice.LoadFromDataSet(args.value(1).toInt()) && invoice.Accept() ? 0 : 1;
                if (code != 0)
                    std::cout << invoice.LastError().toStdString() << std::endl;
            }
            WriteObservers::Remove(&stop);
            DestroyProductsList();
            FreeAccounts();
            SetDravikData(nullptr);
        }
    }
    FreeProfileManager();
    WinPath::ResetRoots();
    MessageBoxes::SetHook({});
    return code;
}
