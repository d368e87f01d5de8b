#pragma once
#include "reports/analysis/FinReportData.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/CheckDataModule.h"
#include "tickets/JournalTicket.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>

namespace FinCubeTests {

inline Money M(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

// A header filled by the test, keying payments and check records by the functions given. Under
// "Items in groups" (vlAll) only members of a group are taken in.
class TKeyHeader : public TDimensionHeader {
public:
    using TPaymentKey = std::function<QVariant(const TPayment &, const TTicket &)>;
    using TCheckKey = std::function<QVariant(const TCheckRecord &)>;

    TKeyHeader(int viewType, TPaymentKey paymentKey, TCheckKey checkKey = {}, int viewLevel = vlItems)
        : FPaymentKey(std::move(paymentKey)), FCheckKey(std::move(checkKey))
    {
        Create(viewLevel, nullptr);
        ViewType = viewType;
    }
    // A member of `group` (null: none), or a group cell when `level` is 1; captioned with its key
    // unless a caption is given.
    TKeyHeader &Add(const QVariant &key, const QVariant &group = {}, int level = 0, const QString &caption = {})
    {
        AddCell(key, caption.isEmpty() ? key.toString() : caption, group, level, true);
        return *this;
    }
    // The cell of a member (level 0) or group key.
    const TDimensionCell *Cell(const QVariant &key, int level = 0) const
    {
        for (int i = 0; i < Count(); ++i)
            if (Items(i)->GroupLevel == level && DimensionKeysEqual(Items(i)->KeyValue(), key))
                return Items(i);
        return nullptr;
    }

    QVariant GetFinKeyValue(const TPayment &payment, const TTicket &ticket, int) override
    {
        return FPaymentKey ? FPaymentKey(payment, ticket) : QVariant();
    }
    QVariant GetCheckKeyValue(const TCheckRecord &checkInfo, int) override
    {
        return FCheckKey ? FCheckKey(checkInfo) : QVariant();
    }

private:
    TPaymentKey FPaymentKey;
    TCheckKey FCheckKey;
};

// The payment method keys a payment, the station the check records too.
inline std::unique_ptr<TKeyHeader> PaymentsHeader(int viewLevel = vlItems)
{
    return std::make_unique<TKeyHeader>(
        1, [](const TPayment &payment, const TTicket &) { return QVariant(payment.nTypeNr); },
        [](const TCheckRecord &check) { return QVariant(check.PaymentID); }, viewLevel);
}
inline std::unique_ptr<TKeyHeader> StationsHeader(int viewType = 2)
{
    return std::make_unique<TKeyHeader>(
        viewType, [](const TPayment &, const TTicket &ticket) { return QVariant(ticket.TicketHeader.nPOS); },
        [](const TCheckRecord &check) { return QVariant(check.PosID); });
}

struct TPaymentSpec {
    int Method = 1;
    const char *Own = "0";      // in the payment's currency
    const char *Base = nullptr; // in the base currency; the own amount when not given
    bool Cash = false;
    int Whos = 0;
};

inline std::unique_ptr<TTicket> Ticket(int station, std::initializer_list<TPaymentSpec> payments, int type = 0)
{
    auto ticket = std::make_unique<TTicket>();
    ticket->TicketHeader.nPOS = station;
    ticket->TicketHeader.nType = type;
    for (const TPaymentSpec &spec : payments) {
        auto payment = std::make_unique<TPayment>();
        payment->nTypeNr = spec.Method;
        payment->nTotalPr = M(spec.Own);
        payment->nAmount = M(spec.Base ? spec.Base : spec.Own);
        payment->IsCash = spec.Cash;
        payment->Whos = spec.Whos;
        ticket->AddPayment(std::move(payment));
    }
    return ticket;
}

inline TCheckRecord Check(int method, const char *start, const char *end, const char *calcEnd, const char *put = "0",
                          const char *get = "0", int station = 1)
{
    TCheckRecord check;
    check.PaymentID = method;
    check.PosID = station;
    check.StartAmount = M(start);
    check.EndAmount = M(end);
    check.CalcEndAmount = M(calcEnd);
    check.PutMoney = M(put);
    check.GetMoney = M(get);
    return check;
}

// A financial cube over three headers of the test (null: no axis).
class FinCube {
public:
    FinCube(std::unique_ptr<TKeyHeader> groups, std::unique_ptr<TKeyHeader> rows, std::unique_ptr<TKeyHeader> columns)
    {
        Owned = {std::move(groups), std::move(rows), std::move(columns)};
        for (std::size_t i = 0; i < 3; ++i)
            Headers[i] = Owned[i].get();
        Data = std::make_unique<TFinReportData>(Headers.data());
    }
    bool Add(int refID, TTicket &ticket) { return Data->ProcessData(refID, rdSales, TReportRecord(&ticket)); }
    bool Add(int refID, TCheckRecord &check) { return Data->ProcessData(refID, rdCheck, TReportRecord(&check)); }
    TKeyHeader &Header(int i) { return *Owned[std::size_t(i)]; }
    TFinDimension &Root() { return Data->Root(); }

    std::array<std::unique_ptr<TKeyHeader>, 3> Owned;
    std::array<TDimensionHeader *, 3> Headers{};
    std::unique_ptr<TFinReportData> Data;
};

} // namespace FinCubeTests
