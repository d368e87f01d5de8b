/*
 * Builds a small till installation on disk for report tests and captures what the reports would
 * show, print or open. SetUp fills the payment, user and client tables; a test then builds tickets
 * with ClientTicket, gathers them with Tickets and stores them through WriteDay or WriteLive.
 * UseForms has to be called before a test that outputs or exports, since it sets the forms folder
 * and installs the hooks that fill Outputs and Opened. Those hooks are global and point back to
 * the fixture object, so TearDown clears them before the base is torn down.
 */
#pragma once
#include "clients/tests/ClientTablesWriter.h"
#include "core/MessageBoxes.h"
#include "platform/report/Report.h"
#include "platform/report/tests/ReportTestUtil.h"
#include "reports/catalogue/CatalogueExport.h"
#include "platform/db/Table.h"
#include "reports/framework/tests/DayDataFixture.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"
#include "tickets/tests/JournalTableWriter.h"
#include "till-config/UserInfo.h"
#include "till-config/tests/PaymentTablesWriter.h"

#include <QDir>
#include <QFile>

namespace TestSupport {

// Journal tables with client tickets. Payment methods 1 EUR (group 9), 2 USD (rate 1.5, group 10)
// and 3 Card (group 2); clients 9 Anna (card "12345") and 10 "van Dam Bert" (group "Gold",
// card "K-77"); users 1 Anna and 2 Bert. Message boxes are answered and noted in Boxes.
class ClientTicketsFixture : public DayDataFixture {
protected:
    void SetUp() override
    {
        // Must come first, because the tables below are created in the folders that Data names.
        DayDataFixture::SetUp();
        CreatePaymentsTable(Data.DataPath);
        TPaymentRow euro{.ID = 1, .Name = QStringLiteral("EUR")};
        // The group numbers 9, 10 and 2 sort differently as text (10, 2, 9) than as numbers (2, 9,
        // 10), so a test can tell which order a report uses.
        euro.GroupID = 9;
        TPaymentRow dollar{.ID = 2, .Name = QStringLiteral("USD")};
        // Equals the rate of 1.5 at which 10 USD counts as 15.
        dollar.BuyValue = Amount("1.5");
        dollar.GroupID = 10;
        TPaymentRow card{.ID = 3, .Name = QStringLiteral("Card")};
        card.GroupID = 2;
        AppendPayments(Data.DataPath, {euro, dollar, card});
        CreateUserTables(Data.DataPath);
        for (const auto &[id, name] : std::vector<std::pair<int, QString>>{{1, QStringLiteral("Anna")}, {2, QStringLiteral("Bert")}}) {
            TUserInfo user;
            user.ID = id;
            user.Name = name;
            TUserInfoList::Save(Data.DataPath, user);
        }
        CreateClientsTable(Data.ClientsPath);
        TClientRow anna{.ID = 9, .FirstName = QStringLiteral("Anna")};
        anna.CardID = QStringLiteral("12345");
        TClientRow bert{.ID = 10, .FirstName = QStringLiteral("Bert"), .MidName = QStringLiteral("van"), .Name = QStringLiteral("Dam")};
        bert.CardID = QStringLiteral("K-77");
        // Refers to the client group with number 1, created below as Gold. Anna gets no group,
        // which covers the empty case.
        bert.Group = 1;
        AppendClients(Data.ClientsPath, {anna, bert});
        CreateClientGroupTable(Data.ClientsPath, {{1, QStringLiteral("Gold")}});
        // Answers each box with OK at once, so that no test waits for a user, and keeps the text
        // for checking.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return MessageBoxes::OkButton;
        });
    }
    void TearDown() override
    {
        // The hooks outlive a test unless they are reset, and the lambdas hold this fixture's
        // address, so a later call would reach a destroyed object.
        CatalogueExport::SetReportOutputHook({});
        CatalogueExport::SetFileOpener({});
        CatalogueExport::SetArguments({});
        MessageBoxes::SetHook({});
        DayDataFixture::TearDown();
    }

    // Written as a brace list in the tests: {2, "10", "1.5"} is 10 in method 2 at rate 1.5. Total
    // is the amount before the rate is applied; amounts are text that Amount converts.
    struct TPay {
        int Method;
        const char *Total;
        const char *Rate = "0";     // the line's own rate; 0: none written
        int Code = 0;               // 0: a payment line
    };
    struct TSold {
        int Qty;
        const char *Total;
    };
    // A ticket of client `client` (sale type 2), or with `saleType` another kind of sale.
    static std::unique_ptr<TTicket> ClientTicket(const QDate &day, int hour, int number, int client, const std::vector<TPay> &payments,
                                                 int type = 0, int saleType = 2, const std::vector<TSold> &lines = {},
                                                 int user = 1, int pos = 1)
    {
        auto ticket = std::make_unique<TTicket>();
        TJournalTicketHeader &header = ticket->TicketHeader;
        header.nPOS = pos;
        header.nTicket = number;
        header.nUser = user;
        header.nType = type;
        header.nSaleType = saleType;
        // With the default sale type 2 this number is the client; with another sale type the same
        // field receives whatever number the caller passes.
        header.nTypeNr = Money::FromInt(client);
        header.nPriceLevel = 1;
        header.nBusUnit = 1;
        // The time is a fraction of a day added to the day number: hour 9 adds 9 / 24.0 = 0.375.
        // The divisor must stay a floating-point number, or integer division would turn each hour
        // from 0 to 23 into 0.
        header.dDateTime = Day(day) + hour / 24.0;
        for (const TSold &sold : lines) {
            // The ticket takes over the new object and hands back a reference, through which the
            // fields are then filled in.
            TProduct &product = ticket->AddProduct(std::make_unique<TProduct>());
            product.nCode = 1;
            product.nPlu = Money::FromInt(100);
            product.nNr = sold.Qty;
            product.nTotalPr = Amount(sold.Total);
            product.nPrice = product.nUnitPrice = product.nTotalPr;
            product.nVatPercent = Money::FromInt(6);
        }
        for (const TPay &pay : payments) {
            TPayment &payment = ticket->AddPayment(std::make_unique<TPayment>());
            payment.nCode = pay.Code;
            payment.nTypeNr = pay.Method;
            payment.nTotalPr = Amount(pay.Total);
            payment.nRate = Amount(pay.Rate);
        }
        return ticket;
    }

    // Creates the table at the path, appends the tickets in the order given and closes it, so that
    // the code under test can open the finished file.
    static void WriteTable(const QString &path, const std::vector<std::unique_ptr<TTicket>> &tickets)
    {
        TTable table;
        CreateJournalTable(table, path);
        for (const auto &ticket : tickets)
            AppendJournalTicket(table, *ticket);
        table.Close();
    }
    // The archived journal of a closed day.
    void WriteDay(const QDate &day, const std::vector<std::unique_ptr<TTicket>> &tickets)
    {
        WriteTable(ArchiveFolder(day) + QStringLiteral("SALEDATA.DBF"), tickets);
    }
    // A till's live table of the running day.
    void WriteLive(int station, const std::vector<std::unique_ptr<TTicket>> &tickets)
    {
        // Station 1 gives SALE_1.DBF. The name is joined directly to DataPath, which therefore has
        // to end in a separator.
        WriteTable(Data.DataPath + QStringLiteral("SALE_%1.DBF").arg(station), tickets);
    }
    // Puts plain text where a table is expected, replacing the content of an existing file, for
    // tests of unreadable data.
    static void WriteGarbage(const QString &path)
    {
        QFile file(path);
        // A failed ASSERT leaves only this function; the calling test runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is no table at all, just some bytes that a broken copy left behind");
    }

    // Tickets are move-only, so a vector cannot be built from a brace list of them. Each argument
    // is moved in from left to right, which keeps the order of the call; no arguments give an
    // empty list.
    template <typename... T>
    static std::vector<std::unique_ptr<TTicket>> Tickets(T... tickets)
    {
        std::vector<std::unique_ptr<TTicket>> list;
        (list.push_back(std::move(tickets)), ...);
        return list;
    }

    // A forms folder with the shipped templates of these names; reports sent out are printed to
    // PDF and their text kept in Outputs; exported files that would open are kept in Opened.
    void UseForms(const QStringList &names)
    {
        // The trailing slash is needed because template names are appended directly to the path.
        Data.FormsPath = Dir.filePath(QStringLiteral("FORMS")) + u'/';
        QDir().mkpath(Data.FormsPath);
        // QFile::copy does not overwrite, so naming the same template twice in one test fails. A
        // failed copy also returns before the hooks below are installed.
        for (const QString &name : names)
            ASSERT_TRUE(QFile::copy(TestSupport::SourceDir() + QStringLiteral("/forms/") + name, Data.FormsPath + name));
        CatalogueExport::SetReportOutputHook([this](TReport &report, bool toPrinter) {
            // Numbered by the reports kept so far: the first becomes out0.pdf, the second
            // out1.pdf.
            const QString pdf = Dir.filePath(QStringLiteral("out%1.pdf").arg(Outputs.size()));
            report.ExportPdf(pdf);
            // The first line of each entry tells a print from a preview; the text of the PDF
            // follows.
            Outputs << (toPrinter ? QStringLiteral("print\n") : QStringLiteral("preview\n")) + ReportTest::PdfText(pdf);
        });
        CatalogueExport::SetFileOpener([this](const QString &file) { Opened << file; });
        // Only the program name, so no switch is active unless a test sets its own arguments
        // afterwards.
        CatalogueExport::SetArguments([] { return QStringList{QStringLiteral("tallric")}; });
    }

    // The rows of the first sheet of an .xlsx file as openpyxl reads them, each cell as Python's
    // repr: 'text' in quotes, numbers bare.
    static QStringList XlsxRows(const QString &file)
    {
        // With -c, sys.argv[0] is "-c" itself, so the file name is sys.argv[1].
        const QString script = QStringLiteral(
            "import sys, openpyxl\n"
            "sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
            "for row in sheet.iter_rows(values_only=True):\n"
            "    print('|'.join(repr(v) for v in row))\n");
        const QString text = QString::fromUtf8(ReportTest::Run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file}));
        // The output ends in a newline, which would otherwise add an empty last row.
        return text.split(u'\n', Qt::SkipEmptyParts);
    }

    // Filled by the hooks and never emptied by the fixture. Each test has its own fixture object
    // and so starts with empty lists.
    QStringList Boxes, Outputs, Opened;
    const QDate May10{2024, 5, 10}, May13{2024, 5, 13}, May14{2024, 5, 14};
};

} // namespace TestSupport
