/*
 * Builds the data that the cash-register tests read, from the installation's tables down to single
 * journal lines. SetUp creates the payment, money action and user tables once the base fixture is
 * ready. A test then composes check rows with Check or CashRow and tickets with Ticket, and writes
 * them into a day's folder with WriteCheckTable and WriteJournal before it runs the report.
 */
#pragma once
#include "platform/db/Table.h"
#include "reports/framework/tests/DayDataFixture.h"
#include "reports/framework/tests/DayTablesWriter.h"
#include "tickets/JournalModule.h"
#include "tickets/TicketConsts.h"
#include "tickets/tests/JournalTableWriter.h"
#include "till-config/UserInfo.h"
#include "till-config/tests/PaymentTablesWriter.h"

#include <QFile>
#include <set>

namespace TestSupport {

// A small installation for the cash-register report: payment methods 1 EUR (cash), 2 USD (cash
// at 1.5), 3 Card; money actions 1 "Safe drop" and 3 "Float top-up"; users 1 Anna, 2 Bert and
// 7 Seán O'Brien. Days before 15 May 2024 are archived.
class CashRegisterFixture : public DayDataFixture {
protected:
    void SetUp() override
    {
        DayDataFixture::SetUp();
        CreatePaymentsTable(Data.DataPath);
        TPaymentRow euro{.ID = 1, .Name = QStringLiteral("EUR")};
        euro.Cash = true;
        TPaymentRow dollar{.ID = 2, .Name = QStringLiteral("USD")};
        dollar.Cash = true;
        dollar.BuyValue = Amount("1.5");
        // Cash stays unset here, so card payments count in the total of the sales but get no cash
        // entry.
        TPaymentRow card{.ID = 3, .Name = QStringLiteral("Card")};
        AppendPayments(Data.DataPath, {euro, dollar, card});
        CreateMoneyActionsTable(Data.DataPath);
        // Types 2 and 4 are missing on purpose of the data: a row with type 4 has no name to find.
        AppendMoneyActions(Data.DataPath, {{1, "Safe drop", 0, false, "", false, ""}, {3, "Float top-up", 0, false, "", false, ""}});
        CreateUserTables(Data.DataPath);
        for (const auto &[id, name] : std::vector<std::pair<int, QString>>{
                 {1, QStringLiteral("Anna")}, {2, QStringLiteral("Bert")}, {7, QStringLiteral("Seán O'Brien")}}) {
            TUserInfo user;
            user.ID = id;
            user.Name = name;
            TUserInfoList::Save(Data.DataPath, user);
        }
    }

    static TCheckRow Check(int code, const QDate &day, const char *time, int user, int pos)
    {
        TCheckRow row;
        row.Code = code;
        row.DateIn = day;
        row.TimeIn = QString::fromLatin1(time);
        row.User = user;
        row.Pos = pos;
        return row;
    }
    // The value is that of one piece, so 5 pieces of "20" are worth 100. For deleted products the
    // value holds the PLU instead.
    static TCheckRow CashRow(int code, const QDate &day, const char *time, int user, int pos, int payment, int pieces, const char *value)
    {
        TCheckRow row = Check(code, day, time, user, pos);
        row.Payment = payment;
        row.Pieces = pieces;
        row.Value = Amount(value);
        return row;
    }

    struct TLine {
        int Plu;
        int Qty;
        // The total of the whole line, not the price of one piece.
        const char *Total;
    };
    struct TPay {
        int Method;
        const char *Total;
    };
    // Type 0 makes a sale and type 1 an order. A negative quantity or total gives a return or void
    // line.
    static std::unique_ptr<TTicket> Ticket(const QDate &day, int hour, int number, int user, int pos, int type,
                                           const std::vector<TLine> &lines, const std::vector<TPay> &payments)
    {
        auto ticket = std::make_unique<TTicket>();
        TJournalTicketHeader &header = ticket->TicketHeader;
        header.nPOS = pos;
        header.nTicket = number;
        header.nUser = user;
        header.nType = type;
        header.nPriceLevel = 1;
        header.nBusUnit = 1;
        // A moment counts in days, so the hour is added as a fraction: 9 o'clock is 0.375.
        header.dDateTime = Day(day) + hour / 24.0;
        for (const TLine &line : lines) {
            TProduct &product = ticket->AddProduct(std::make_unique<TProduct>());
            product.nCode = 1;
            product.nPlu = Money::FromInt(line.Plu);
            product.nNr = line.Qty;
            product.nTotalPr = Amount(line.Total);
            // The piece price follows from the total: 10 pieces for "300" cost 30 each. A quantity
            // of zero can not divide, so the total itself is used.
            product.nPrice = product.nUnitPrice = line.Qty != 0 ? product.nTotalPr.Div(Money::FromInt(line.Qty)) : product.nTotalPr;
            product.nVatPercent = Money::FromInt(6);
        }
        for (const TPay &pay : payments) {
            TPayment &payment = ticket->AddPayment(std::make_unique<TPayment>());
            payment.nTypeNr = pay.Method;
            payment.nTotalPr = Amount(pay.Total);
            payment.nRate = Money::FromInt(1);
        }
        return ticket;
    }

    // The day's journal table. The tickets whose numbers are in `marked` get a marker row (code
    // 85) before their end line, as the tills write it for a ticket parked on the wait list.
    void WriteJournal(const QDate &day, const std::vector<std::unique_ptr<TTicket>> &tickets, const std::set<int> &marked = {})
    {
        // The tickets first go into a plain table and are then copied row by row, because a marker
        // has to come between rows that AppendJournalTicket writes in one go.
        const QString folder = ArchiveFolder(day);
        {
            TTable plain;
            CreateJournalTable(plain, folder + QStringLiteral("PLAIN.DBF"), JournalColumn::Count, false);
            for (const auto &ticket : tickets)
                AppendJournalTicket(plain, *ticket);
            plain.Close();
        }
        TTable source;
        source.SetDatabaseName(folder);
        source.SetTableName(QStringLiteral("PLAIN.DBF"));
        source.Open();
        TTable target;
        CreateJournalTable(target, folder + QStringLiteral("SALEDATA.DBF"));
        // Copies the source's current row; a code of 0 or more replaces the row's own, -1 keeps
        // it. Fields are matched by index, so both tables need the same column order.
        const auto copyRow = [&](int code) {
            target.Append();
            for (int field = 0; field < source.FieldCount(); ++field)
                target.Fields(field).SetValue(source.Fields(field).Value());
            if (code >= 0)
                target.Fields(JournalColumn::N_CODE).SetValue(code);
            target.Post();
        };
        for (source.First(); !source.Eof(); source.Next()) {
            const int code = source.Fields(JournalColumn::N_CODE).AsInteger();
            // The marker is a copy of the ticket's end line with another code, so it carries the
            // same ticket number and stands right before that line.
            if (code == N_CODE_LASTLINE && marked.count(source.Fields(JournalColumn::N_TICKET).AsInteger()))
                copyRow(N_CODE_STARTWAIT);
            copyRow(-1);
        }
        target.Close();
        // The plain table must be closed before its file is removed.
        source.Close();
        QFile::remove(folder + QStringLiteral("PLAIN.DBF"));
    }
};

} // namespace TestSupport
