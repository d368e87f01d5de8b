/*
 * Maps dimension numbers to header classes and gathers records into the cube. Each payment or
 * check record is turned into one key per header, and the cell found by those keys adds it up
 * under its refID. When the data ends, the grand totals are formed first and the shares are then
 * taken from them.
 */
#include "reports/analysis/FinReportData.h"

#include "reports/framework/BaseReport.h"
#include "reports/framework/CheckDataModule.h"
#include "reports/framework/PosHeader.h"
#include "reports/framework/StdHeaders.h"
#include "reports/framework/TimeHeader.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"

namespace FinReportDetail {

struct TFinDimensionEntry {
    // A function instead of the class itself, so every row can name its header type through
    // ClassOf.
    const TDimensionClass *(*Class)();
    int Filter;
};

template <class T>
const TDimensionClass *ClassOf()
{
    return &DimensionClassOf<T>();
}

// The position is the number stored in report settings, so rows must not be reordered; new ones go
// at the end, together with a larger FinReportDimensionCount. Number 3, for example, is
// TUsersHeader with filter 1.
const std::array<TFinDimensionEntry, FinReportDimensionCount> &Entries()
{
    static const std::array<TFinDimensionEntry, FinReportDimensionCount> entries{{
        {nullptr, -1},
        {&ClassOf<TPaymentsHeader>, 4},
        {&ClassOf<TPosHeader>, 0},
        {&ClassOf<TUsersHeader>, 1},
        {&ClassOf<TAccountsHeader>, 3},
        {&ClassOf<TRepCardsHeader>, 5},
        {&ClassOf<TStaffHeader>, 6},
        {&ClassOf<TTimeHeader>, -1},
    }};
    return entries;
}

} // namespace FinReportDetail

const TDimensionClass *FinReportDimensionClass(int number)
{
    // Zero is refused along with numbers outside the table because its row has no function to
    // call.
    if (number <= 0 || number >= FinReportDimensionCount)
        return nullptr;
    return FinReportDetail::Entries()[std::size_t(number)].Class();
}

QString FinReportDimensionName(int number)
{
    if (number == 0)
        return QStringLiteral("NONE");
    const TDimensionClass *dimensionClass = FinReportDimensionClass(number);
    return dimensionClass ? dimensionClass->Name() : QString();
}

int FinReportDimensionFilter(int number)
{
    // Zero is allowed here, as only Filter is read, and its row gives -1.
    if (number < 0 || number >= FinReportDimensionCount)
        return -1;
    return FinReportDetail::Entries()[std::size_t(number)].Filter;
}

std::unique_ptr<TDimensionHeader> MakeFinReportHeader(int number, int viewLevel, const QList<int> *labels)
{
    const TDimensionClass *dimensionClass = FinReportDimensionClass(number);
    if (!dimensionClass)
        return nullptr;
    std::unique_ptr<TDimensionHeader> header = dimensionClass->Create(viewLevel, labels);
    header->ViewType = number;
    return header;
}

// Accumulate gets two callbacks, one asking a header for the payment's key and one adding the
// payment to a cell.
void TFinDimension::ProcessTicketData(int refID, const TPayment &payment, const TTicket &ticket)
{
    Accumulate(
        refID, [&](TDimensionHeader &header) { return header.GetFinKeyValue(payment, ticket, refID); },
        [&](TFinCell &cell) { cell.ProcessData(payment, ticket); });
}

// Check records land in the same cells as payments whenever their keys agree, which is what lets a
// cell's differences balance cash against counts.
void TFinDimension::ProcessCheckData(int refID, const TCheckRecord &checkInfo)
{
    Accumulate(
        refID, [&](TDimensionHeader &header) { return header.GetCheckKeyValue(checkInfo, refID); },
        [&](TFinCell &cell) { cell.ProcessData(checkInfo); });
}

// The subtotal has no axes, so it holds just the grand totals per refID.
TFinReportData::TFinReportData(TDimensionHeader *const *headers) : FRoot(3, headers), FSubtotal(0, nullptr) {}

bool TFinReportData::ProcessData(int refID, int dataType, const TReportRecord &data)
{
    if (dataType == rdSales) {
        const TTicket *ticket = data.As<TTicket>();
        if (!ticket)
            return true;
        if (ticket->TicketHeader.nType == N_TYPE_ORDER)
            return false;
        // The test is on nTotalPr, not nAmount: a payment with a zero nTotalPr is left out even if
        // its nAmount is not zero.
        for (const auto &payment : ticket->Payments())
            if (!payment->nTotalPr.IsZero())
                FRoot.ProcessTicketData(refID, *payment, *ticket);
    } else if (dataType == rdCheck) {
        if (const TCheckRecord *checkInfo = data.As<TCheckRecord>())
            FRoot.ProcessCheckData(refID, *checkInfo);
    }
    return true;
}

void TFinReportData::DataEnd()
{
    // The order matters, because CalcPercentage divides by what CalcSubtotal has just put into
    // FSubtotal.
    FRoot.CalcSubtotal(FSubtotal);
    FRoot.CalcPercentage(FSubtotal);
}

void TFinReportData::ResetData()
{
    FRoot.ResetData();
    FSubtotal.ResetData();
}
