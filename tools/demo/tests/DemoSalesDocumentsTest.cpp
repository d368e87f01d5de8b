#include "tools/demo/tests/DemoCopy.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "platform/db/Table.h"
#include "foundation/DayNumber.h"
#include "sales-documents/Delivery.h"
#include "sales-documents/Invoice.h"
#include "sales-documents/TicketList.h"
#include "sales-documents/Order.h"
#include "sales-documents/tests/SalesDocTablesWriter.h"
#include "tickets/TicketConsts.h"
#include "tickets/TicketModel.h"
#include "tools/demo/DemoTills.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

// The invoices folder holds every sales-document table pair, with offers, customer orders and
// deliveries in each of their states, read as the program reads them.
TEST(DemoSalesDocuments, EveryPairWithDocumentsInEachState)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QString invoices = dir.filePath(QStringLiteral("DATA"));
    for (const TSalesDocTablePair &pair : SalesDocTablePairs()) {
        for (const char *name : {pair.Header, pair.Detail}) {
            TTable table;
            table.SetDatabaseName(invoices);
            table.SetTableName(QString::fromLatin1(name));
            EXPECT_NO_THROW(table.Open()) << name;
        }
    }
    auto states = [&invoices](const char *name) {
        TTable table;
        table.SetDatabaseName(invoices);
        table.SetTableName(QString::fromLatin1(name));
        table.Open();
        std::map<int, QList<int>> ids;   // blank counts as 0
        for (table.First(); !table.Eof(); table.Next())
            ids[table.FieldByName(QStringLiteral("STATE")).AsInteger()] << table.FieldByName(QStringLiteral("ID")).AsInteger();
        return ids;
    };
    const auto offers = states("Offers.DBF");
    EXPECT_EQ(offers.size(), 2u);
    EXPECT_TRUE(offers.count(0) && offers.count(2));
    const auto orders = states("Orders.DBF");
    EXPECT_EQ(orders.size(), 3u);
    ASSERT_TRUE(orders.count(1));

    QStringList boxes;
    MessageBoxes::SetHook([&boxes](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return 0;
    });
    TrtLookupOrder accepted(invoices);
    EXPECT_TRUE(accepted.LoadRange(orders.at(1)));
    int open = 0, done = 0;
    for (int i = 0; i < accepted.Count(); ++i)
        (accepted.GetItems(i)->Qty() > 0 ? open : done) += 1;
    EXPECT_GT(open, 0);
    EXPECT_GT(done, 0);   // a fully delivered line comes at quantity 0

    // Deliveries open, accepted and closed; the accepted one's lines name order lines it booked.
    const auto deliveries = states("Delivery.DBF");
    EXPECT_EQ(deliveries.size(), 3u);
    ASSERT_TRUE(deliveries.count(1));
    TrtDelivery delivered(invoices);
    ASSERT_TRUE(delivered.LoadFromDataSet(deliveries.at(1).first()));
    ASSERT_GT(delivered.Count(), 0);
    TTable orderLines;
    orderLines.SetDatabaseName(invoices);
    orderLines.SetTableName(QStringLiteral("OrdersDetail.DBF"));
    orderLines.Open();
    for (int i = 0; i < delivered.Count(); ++i) {
        const auto *line = dynamic_cast<const TrtDeliveryItem *>(delivered.GetItems(i));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->LookupType(), ltOrder);
        EXPECT_TRUE(orders.at(1).contains(line->FLookupID));
        ASSERT_TRUE(orderLines.Locate(QStringLiteral("DOCID;ID"), {line->FLookupID, line->FLookupRec}));
        EXPECT_GE(orderLines.FieldByName(QStringLiteral("TREATED")).AsInteger(), line->Qty());
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    MessageBoxes::SetHook({});

    // Invoices open, accepted and closed; the accepted and the closed one each have one ticket in
    // the journal of their day, carrying the invoice's ID and its total.
    const auto invoiceStates = states("Invoices.DBF");
    EXPECT_EQ(invoiceStates.size(), 3u);
    TDravikData folders;
    folders.ResultsPath = invoices + u'/';
    folders.ArchiveFormat = DemoArchiveFormat;
    for (const int state : {1, 2}) {
        SCOPED_TRACE(state);
        ASSERT_TRUE(invoiceStates.count(state));
        TrtInvoice invoice(invoices);
        ASSERT_TRUE(invoice.LoadFromDataSet(invoiceStates.at(state).first()));
        ASSERT_GT(invoice.Count(), 0);
        TTicketList journal;
        ASSERT_TRUE(journal.OpenDay(folders.GetArchiveFolder(DayNumberToDateTime(invoice.DocDate()).date()), QStringLiteral("SALEDATA.DBF")));
        int found = 0;
        for (int i = 0; i < journal.Count(); ++i) {
            const TCustomTicketContext &ticket = *journal.Items(i);
            if (ticket.GetCount() < 3 || ticket.GetItems(2)->n_Code != N_CODE_INVOICE_INFO || ticket.GetItems(2)->n_Qty != invoice.ID())
                continue;
            ++found;
            EXPECT_EQ(ticket.FTypeNr, invoice.ClientID());
            EXPECT_EQ(ticket.FPOS, DemoOfficeStation);   // never a till's number
            Money billed, sold;
            for (int j = 0; j < invoice.Count(); ++j)
                billed += invoice.GetItems(j)->UnitPrice() * invoice.GetItems(j)->Qty();
            for (int j = 0; j < ticket.GetCount(); ++j)
                if (ticket.GetItems(j)->IsProduct())
                    sold += ticket.GetItems(j)->n_TotalPrice;
            EXPECT_EQ(sold, billed);
        }
        EXPECT_EQ(found, 1);
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    MessageBoxes::SetHook({});
}
