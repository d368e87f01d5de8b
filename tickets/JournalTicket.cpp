#include "tickets/JournalTicket.h"

void TTicket::Reset()
{
    TicketHeader = TJournalTicketHeader();
    FixedSubtotal = Money();
    Couverts = 0;
    RepBudget = Money();
    Remark.clear();
    while (!FProductList.empty())
        FProductList.pop_back();
    while (!FPaymentList.empty())
        FPaymentList.pop_back();
}

TProduct &TTicket::AddProduct(std::unique_ptr<TProduct> product)
{
    FProductList.push_back(std::move(product));
    return *FProductList.back();
}

TPayment &TTicket::AddPayment(std::unique_ptr<TPayment> payment)
{
    FPaymentList.push_back(std::move(payment));
    return *FPaymentList.back();
}

Money TTicket::GetSubtotal() const
{
    if (!FixedSubtotal.IsZero())
        return FixedSubtotal;
    Money total;
    for (const auto &product : FProductList)
        total += product->nTotalPr;
    return total;
}

std::int32_t TTicket::GetQty() const
{
    std::uint32_t total = 0;
    for (const auto &product : FProductList)
        total += std::uint32_t(product->nNr);
    return std::int32_t(total);
}
