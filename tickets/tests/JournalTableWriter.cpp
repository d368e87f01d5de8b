#include "tickets/tests/JournalTableWriter.h"

#include "platform/db/Table.h"
#include "tickets/TicketConsts.h"
#include "tickets/TicketModel.h"

#include <QFileInfo>

void CreateJournalTable(TTable &table, const QString &path, int columns, bool withIndex)
{
    table.Close();
    table.SetDatabaseName(QFileInfo(path).path());
    table.SetTableName(QFileInfo(path).fileName());
    table.FieldDefs().Clear();
    table.IndexDefs().Clear();
    AddJournalFieldDefs(table.FieldDefs(), columns);
    if (withIndex)
        table.IndexDefs().Add(QStringLiteral("N_TICKET"), QStringLiteral("N_TICKET"));
    table.CreateTable();
    table.Open();
}

void BuildJournalTicketModel(const TTicket &ticket, TCustomTicketContext &context, const TJournalProductNames &names)
{
    const TJournalTicketHeader &h = ticket.TicketHeader;
    context.Reset();
    context.SetTicket(h.nTicket);
    context.SetDateTime(h.dDateTime);
    context.SetPos(h.nPOS);
    context.SetUser(h.nUser);
    context.SetSaleType(h.nSaleType);
    context.SetTypeNr(int(h.nTypeNr.Raw() / Money::Scale));
    context.SetType(h.nType);
    context.SetBusUnit(h.nBusUnit);
    context.SetOrigTable(h.nOrigTable);
    context.FPriceLevel = h.nPriceLevel;
    context.AddItem(context.CreateItem(N_CODE_FIRSTLINE, h.nOrigTable));
    for (const auto &product : ticket.Products()) {
        auto line = context.CreateItem(product->nCode != 0 ? product->nCode : N_CODE_PRODUCT, h.nOrigTable);
        const int plu = int(product->nPlu.Raw() / Money::Scale);
        line->n_PLU = plu;
        line->c_Name = names ? names(plu) : QStringLiteral("PLU %1").arg(plu);
        line->n_Qty = product->nNr;
        line->n_UnitPrice = product->nUnitPrice;
        line->n_Price = product->nPrice;
        line->n_Discount = product->nDisc;
        line->n_DiscPerc = product->nDiscPrc;
        line->n_TotalPrice = product->nTotalPr;
        line->c_Group = product->cGroup;
        line->n_Vat = product->nVat;
        line->n_SaleAccount = product->nSaleAcc;
        line->n_VatAccount = product->nVatAcc;
        line->n_ExtCode = product->nExtCode;
        line->n_ExtType = product->nExtType;
        line->n_RealQty = std::int32_t(product->nWeight);
        line->n_TotCost = product->nCost;
        line->n_PercentValue = product->nVatPercent;
        line->n_OriginPrice = product->nCommission;
        line->n_ProductDiscount = product->nProdDiscount;
        line->n_TicketDiscount = product->nTicketDiscount;
        line->n_ClientDiscount = product->nClientDiscount;
        line->n_PromoDiscount = product->nPromotionDiscount;
        line->FConceptPrice = product->nConceptPrice;
        if (!product->cPrint.isEmpty())
            line->SetCPrint(product->cPrint);
        context.AddItem(std::move(line));
    }
    if (ticket.Couverts != 0) {
        auto line = context.CreateItem(N_CODE_COUVERTS, h.nOrigTable);
        line->n_Qty = ticket.Couverts;
        context.AddItem(std::move(line));
    }
    if (!ticket.RepBudget.IsZero()) {
        auto line = context.CreateItem(N_CODE_REPCRDREST, h.nOrigTable);
        line->n_TotalPrice = ticket.RepBudget;
        context.AddItem(std::move(line));
    }
    if (!ticket.Remark.isEmpty()) {
        auto line = context.CreateItem(N_CODE_TICKETREMARK, h.nOrigTable);
        line->c_Name = ticket.Remark;
        context.AddItem(std::move(line));
    }
    for (const auto &payment : ticket.Payments()) {
        if (payment->StaffCode != 0) {
            auto card = context.CreateItem(N_CODE_STAFFCARD, h.nOrigTable);
            card->n_WhosPro = payment->StaffCode;
            context.AddItem(std::move(card));
        }
        auto line = context.CreateItem(payment->nCode != 0 ? payment->nCode : N_CODE_PAYMENT, h.nOrigTable);
        line->n_TypeNr = payment->nTypeNr;
        line->c_Name = QStringLiteral("Payment %1").arg(payment->nTypeNr);
        line->n_TotalPrice = payment->nTotalPr;
        line->n_PercentValue = payment->nRate;
        line->n_FinAccount = payment->nFinAccount;
        line->n_WhosPro = payment->Whos;
        context.AddItem(std::move(line));
    }
    context.AddItem(context.CreateItem(N_CODE_LASTLINE, h.nOrigTable));
}

void AppendJournalTicket(TTable &table, const TTicket &ticket, const TJournalProductNames &names, bool dayClosing)
{
    TCustomTicketContext context;
    BuildJournalTicketModel(ticket, context, names);
    if (dayClosing)
        context.GetItems(context.GetCount() - 1)->n_Qty = 11111;
    context.Save(table);
}

void WriteJournalTable(const QString &path, const std::vector<std::unique_ptr<TTicket>> &tickets, bool withIndex)
{
    TTable table;
    CreateJournalTable(table, path, JournalColumn::Count, withIndex);
    for (const auto &ticket : tickets)
        AppendJournalTicket(table, *ticket);
}

std::unique_ptr<TTicket> OneProductSale(int pos, int number, int user, double dateTime, int plu, Money price)
{
    auto ticket = std::make_unique<TTicket>();
    ticket->TicketHeader.nPOS = pos;
    ticket->TicketHeader.nTicket = number;
    ticket->TicketHeader.nUser = user;
    ticket->TicketHeader.nPriceLevel = 1;
    ticket->TicketHeader.nBusUnit = pos;
    ticket->TicketHeader.dDateTime = dateTime;
    TProduct &product = ticket->AddProduct(std::make_unique<TProduct>());
    product.nPlu = Money::FromInt(plu);
    product.nNr = 1;
    product.nUnitPrice = product.nPrice = product.nTotalPr = price;
    product.nVatPercent = Money::FromInt(6);
    TPayment &payment = ticket->AddPayment(std::make_unique<TPayment>());
    payment.nTypeNr = 1;
    payment.nTotalPr = price;
    payment.nRate = Money::FromInt(1);
    return ticket;
}

void AppendSaleTicket(TTable &table, int pos, int number, double dateTime, const std::vector<TSoldLine> &lines)
{
    TCustomTicketContext ticket;
    ticket.SetPos(pos);
    ticket.SetTicket(number);
    ticket.InitContext();
    ticket.SetDateTime(dateTime);
    for (const TSoldLine &line : lines) {
        auto item = ticket.CreateItem(N_CODE_PRODUCT);
        item->n_PLU = line.PLU;
        item->n_Qty = line.Qty;
        item->n_UnitPrice = line.UnitPrice;
        item->n_Price = line.UnitPrice * line.Qty;
        item->n_TotalPrice = item->n_Price;
        item->n_PercentValue = Money::FromInt(21);   // percent, as the tills write it
        ticket.AddItem(std::move(item));
    }
    ticket.Add(ticket.CreateItem(N_CODE_LASTLINE));
    ticket.Save(table);
}
