/*
 * Turns the payments of a ticket into ticket lines and works out the change. Each payment with a
 * method becomes a line; a representation-card payment also marks the subtotal and may carry a
 * budget line inside its own line. Budget changes are only collected in `moves`, so the caller has
 * to apply them. The change line comes last and rests on the context's subtotal less the local
 * value of the payments.
 */
#include "clients/TicketPaymentLines.h"

#include "clients/TicketPayments.h"
#include "foundation/uHelpers.h"
#include "tickets/TicketModel.h"
#include "till-config/PaymentList.h"

std::unique_ptr<TCustomTicketItem> PaymentLine(TCustomTicketContext &context, const TPaymentInfo &method, int code,
                                               Money amount, Money localAmount)
{
    auto line = context.CreateItem(code);
    line->n_TotalPrice = amount;
    line->n_TypeNr = method.ID();
    line->n_PercentValue = method.BayValue();
    line->n_FinAccount = method.FinAccount();
    line->n_Qty = SystemCurrencyDecimals();
    line->c_Name = method.Name();
    line->n_ExtValue = localAmount;
    return line;
}

void AppendPaymentLines(TCustomTicketContext &context, const TPayments &payments, std::vector<TBudgetMove> &moves)
{
    for (int i = 0; i < payments.Count(); ++i) {
        const TPaymentItem &payment = *payments.Payment(i);
        if (!payment.PaymentInfo())
            continue;
        auto line = PaymentLine(context, *payment.PaymentInfo(), N_CODE_PAYMENT, payment.Amount(), payment.GetNettoAmount());
        if (payment.IsRepCardPayment()) {
            const TRepCardRecord &card = payment.RepCardRecord;
            if (context.GetCount() > 0) {
                TCustomTicketItem *last = context.GetItems(context.GetCount() - 1);
                // Only a subtotal that is still the last item takes the card holder. Once another
                // payment line follows it, a further card leaves it alone.
                if (last->n_Code == N_CODE_SUBTOTAL) {
                    last->n_FinAccount = card.ClientID;
                    last->c_Name = card.ClientName;
                    last->n_DetailCode = RepCardSubtotalDetailCode;
                }
            }
            // A limited card pays from its budget whether or not the ticket shows what is left.
            if (card.UseBudget) {
                if (card.PrintBudget) {
                    auto budget = context.CreateItem(N_CODE_REPCRDREST);
                    budget->c_Name = card.ClientName;
                    budget->n_WhosPro = card.ClientID;
                    budget->n_Provis = Money::FromInt(context.Qty);
                    budget->n_UnitPrice = card.Budget;
                    budget->n_Price = context.SubTotal;
                    budget->n_TotalPrice = card.Budget - context.SubTotal;
                    line->Add(std::move(budget), true);
                }
                // A payment of 25 is recorded as -25, which lowers the card's budget state.
                moves.push_back({card.ClientID, -payment.Amount()});
            }
            line->n_WhosPro = card.ClientID;
            line->n_Provis = Money::FromInt(context.Qty);
            // Replaces the account that PaymentLine took from the method.
            line->n_FinAccount = card.AccountID;
        }
        context.Add(std::move(line));
    }
    // Without payments there is no change line, and the index of the last payment below would be
    // -1.
    if (payments.Count() == 0)
        return;
    const TPaymentItem &last = *payments.Payment(payments.Count() - 1);
    TPaymentList &methods = payments.PaymentList();
    const TPaymentInfo *method = last.PaymentInfo() && last.PaymentInfo()->RetVal() != 0
        ? methods.SeekPayment(last.PaymentInfo()->RetVal())
        : nullptr;
    // Also reached when the change method named by the last payment is not found.
    if (!method)
        method = methods.LocalCurrency();
    if (method) {
        // With a subtotal of 47.50 and 50.00 paid, the change is -2.50.
        const Money change = context.SubTotal - payments.GetNettoAmount();
        context.Add(PaymentLine(context, *method, N_CODE_CHANGE, change, change));
    }
}
