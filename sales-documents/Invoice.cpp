#include "sales-documents/Invoice.h"

#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "core/FixedDocuments.h"
#include "core/MoneyHelpers.h"
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "foundation/DocumentSave.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"
#include "products/ProductsList.h"
#include "products/RetailUtils.h"
#include "sales-documents/TicketList.h"
#include "till-config/PaymentList.h"
#include "tickets/JournalModule.h"
#include "tickets/TicketConsts.h"
#include "tickets/TicketModel.h"

#include <QDir>
#include <QFileInfo>
#include <set>

// ---- lines ----

void TrtInvoiceItem::AssignSalesItem(const TCustomTicketItem &item)
{
    if (item.IsProduct() && ProductsList())
        if (TProductInfo *product = ProductsList()->SeekProduct(int(item.n_PLU)))
            SetProduct(product);
    SetVatInclude(true);
    SetQty(item.n_Qty);
    SetUnitPrice(item.n_UnitPrice);
    // The tills write the rate in percent; a rate above 100 can only be percent × 100, as tickets
    // of invoices were written before.
    const Money percent = item.n_PercentValue;
    SetVat(percent > Money::FromInt(100) ? percent / Money::FromInt(10000) : percent / Money::FromInt(100));
    SetDiscountPercent(item.n_DiscPerc);
    FProductDiscount = item.n_ProductDiscount;
    FDocDiscount = item.n_TicketDiscount;
    FClientDiscount = item.n_ClientDiscount;
    FDiscount = item.n_Discount;
    FPromoID = item.n_PromoID;
    FPromoType = item.n_PromoType;
    FPromoPercent = item.n_PromoPercent;
    FPromoDiscount = item.n_PromoDiscount;
}

// ---- the invoice ----

TrtInvoice::TrtInvoice(const QString &dataPath) : TrtInvoice(dataPath, KG_INVOICES) {}

TrtInvoice::TrtInvoice(const QString &dataPath, int keyDefinition)
    : TrtSalesDoc(dataPath, keyDefinition, QStringLiteral("FCT-")), FPayments(std::make_unique<TPaymentList>(false))
{
    SetDueDate(DocDate());
    PaymentID = DravikSettings().LocalCurrencyID;
}

TrtInvoice::~TrtInvoice() = default;

TPaymentInfo *TrtInvoice::Payment() const
{
    return FPayments->SeekPayment(PaymentID);
}

QString TrtInvoice::KindName() const
{
    return Translate(QStringLiteral("Invoice"));
}

QString TrtInvoice::StateName(int state) const
{
    return state == StateAccepting ? Translate(QStringLiteral("being accepted")) : TrtSalesDoc::StateName(state);
}

std::unique_ptr<TSaleItem> TrtInvoice::CreateSaleItem()
{
    return std::make_unique<TrtInvoiceItem>(this);
}

bool TrtInvoice::OnSaveHeader()
{
    if (!TrtSalesDoc::OnSaveHeader())
        return false;
    DocTable()->FieldByName(QStringLiteral("PAYMENT")).SetAsInteger(PaymentID);
    return true;
}

QString TrtInvoice::FixedNumberAndDateText(int storedState) const
{
    // Accepted or being accepted: its ticket in the tills' journal of its day names its number,
    // and its deliveries were booked under it.
    return storedState != 0 ? FixedNumberAndDateRefusal(TFixedDocument::Invoice) : QString();
}

bool TrtInvoice::LoadHeader()
{
    TrtSalesDoc::LoadHeader();
    PaymentID = DocTable()->FieldByName(QStringLiteral("PAYMENT")).AsInteger();
    return true;
}

TTicketList &TrtInvoice::SaleFile()
{
    if (!FSaleFile)
        FSaleFile = std::make_unique<TTicketList>();
    return *FSaleFile;
}

TCustomTicketContext *TrtInvoice::FindContext(int ticket, double dayStart)
{
    return SaleFile().FindContext(ticket, dayStart);
}

void TrtInvoice::AppendTicketItem(const TCustomTicketItem &item, const TCustomTicketContext &ticket, double dayStart, TSaleItem *parent)
{
    auto line = std::make_unique<TrtInvoiceItem>(this);
    line->AssignSalesItem(item);
    line->FClientDiscountPercent = ticket.FClientDiscountPercent;
    line->FDocDiscountPercent = ticket.FDiscountPercent;
    line->FLookupType = ltTicket;
    line->FLookupID = ticket.FTicket;
    line->FLookupNumber = QString::number(ticket.FTicket);
    line->FLookupDate = dayStart;
    line->FLookupQty = item.n_Qty;
    TrtInvoiceItem *added = line.get();
    if (parent)
        parent->Add(std::move(line));
    else
        AppendItem(std::move(line));
    if (parent || item.GetCount() == 0)
        return;
    if (item.GetMenuItem()) {
        added->IsMenu = true;
        added->SetUnitPrice(item.n_Qty != 0 ? item.n_MenuPrice : item.n_UnitPrice);
    } else if (item.n_Code == N_CODE_QTY_SET_PROMO) {
        added->IsQuantumSet = true;
    }
    for (int i = 0; i < item.GetCount(); ++i)
        if (item.GetItems(i)->IsProduct())
            AppendTicketItem(*item.GetItems(i), ticket, dayStart, added);
}

void TrtInvoice::LoadTicket(int ticket, double dayStart)
{
    const TCustomTicketContext *found = FindContext(ticket, dayStart);
    if (!found)
        return;
    BeginUpdate();
    for (int i = 0; i < found->GetCount(); ++i) {
        const TCustomTicketItem &item = *found->GetItems(i);
        if (item.IsProduct() || item.n_Code == N_CODE_QTY_SET_PROMO)
            AppendTicketItem(item, *found, dayStart, nullptr);
    }
    EndUpdate();
}

void TrtInvoice::DeleteItem(int index)
{
    auto *line = dynamic_cast<TLookupSaleItem *>(GetItems(index));
    if (!line || line->LookupType() != ltTicket) {
        TSaleDoc::DeleteItem(GetItems(index));
        return;
    }
    const int ticket = line->FLookupID;
    const double day = line->FLookupDate;
    for (int i = Count() - 1; i >= 0; --i) {
        const auto *other = dynamic_cast<const TLookupSaleItem *>(GetItems(i));
        if (other && other->LookupType() == ltTicket && other->FLookupID == ticket && other->FLookupDate == day)
            TSaleDoc::DeleteItem(GetItems(i));
    }
}

Money TrtInvoice::BilledAmount(const TSaleItem &line)
{
    return line.GetNettoAmount().Round(DravikSettings().CurrencyDecimals);
}

Money TrtInvoice::BilledTotal() const
{
    Money total;
    for (int i = 0; i < Count(); ++i)
        total += BilledAmount(*GetItems(i));
    return total;
}

// ---- the invoice's ticket ----

namespace InvoiceTicket {

constexpr int ExtStockByTill = 16384;

// A product line of the ticket from an invoice line: what the invoice bills for it, in the
// currency's decimals as the invoice prints it, at the line's own rate in percent (21 for 21 %).
// A line without VAT has the rate 0: its net amount is what the client pays.
std::unique_ptr<TCustomTicketItem> ProductItem(TCustomTicketContext &ticket, const TSaleItem &line)
{
    auto item = ticket.CreateItem(N_CODE_PRODUCT);
    item->n_Qty = line.Qty();
    item->n_PLU = line.GetPLU();
    item->c_Name = line.GetDescription();
    if (const TProductInfo *product = line.Product()) {
        item->c_Group = product->strGroup;
        item->n_Vat = product->VatID;
        item->SetCPrint(product->strPrint);
        item->n_SaleAccount = product->SaleAccount;
        item->n_VatAccount = product->VatAccount;
    }
    // A line without VAT names a code of rate 0 (or none, "NO VAT"): the journal's readers take
    // a rate 0 in percent from the code.
    if (!line.VatInclude())
        item->n_Vat = GetVatID(Money());
    const int decimals = DravikSettings().CurrencyDecimals;
    item->n_PercentValue = (line.VatInclude() ? line.Vat() : Money()) * 100;
    item->n_ExtCode = ExtStockByTill;
    item->n_UnitPrice = line.UnitPrice().Round(decimals);
    item->n_Price = line.Price().Round(decimals);
    item->n_TotalPrice = (line.Price() - line.FDiscount).Round(decimals);
    // The discount takes the rounding, so that price less discount is the amount billed.
    item->n_Discount = item->n_Price - item->n_TotalPrice;
    item->n_DiscPerc = line.DiscountPercent();
    item->n_TicketDiscount = line.FDocDiscount.Round(decimals);
    item->n_ClientDiscount = line.FClientDiscount.Round(decimals);
    item->n_ProductDiscount = line.FProductDiscount.Round(decimals);
    item->n_PromoDiscount = line.FPromoDiscount.Round(decimals);
    item->n_PromoID = line.FPromoID;
    item->n_PromoPercent = line.FPromoPercent;
    item->n_PromoType = line.FPromoType;
    return item;
}

// A line with neither amount nor product is left out; one with an amount but no product can not
// be written: the journal would hold a total its lines do not make up.
bool CheckLine(const TSaleItem &line, int number, QString &error)
{
    if (line.Product() || line.IsQuantumSet)
        return true;
    if (line.Price().IsZero() && line.Qty() == 0)
        return true;
    error = Translate(QStringLiteral("Line %1 (%2) has no product.")).arg(number).arg(line.GetDescription());
    return false;
}

void AddItems(TCustomTicketContext &ticket, const TSaleItem &line);

// The line's items, counted as the invoice prints the line: its parts are rounded one by one, so
// the cents they miss or add go to the first product item of the line.
void AddLine(TCustomTicketContext &ticket, const TSaleItem &line, Money billed)
{
    ticket.UpdateSubtotal();
    const Money before = ticket.SubTotal;
    const int first = ticket.GetCount();
    AddItems(ticket, line);
    ticket.UpdateSubtotal();
    const Money missing = billed - (ticket.SubTotal - before);
    if (missing.IsZero())
        return;
    for (int i = first; i < ticket.GetCount(); ++i) {
        TCustomTicketItem *item = ticket.GetItems(i);
        if (!item->IsProduct())
            continue;
        item->n_TotalPrice += missing;
        item->n_Discount -= missing;
        return;
    }
}

void AddItems(TCustomTicketContext &ticket, const TSaleItem &line)
{
    if (line.Count() == 0) {
        if (line.Product())
            ticket.AddItem(ProductItem(ticket, line));
        return;
    }
    if (line.IsMenu) {
        auto head = ProductItem(ticket, line);
        head->n_ExtCode |= ITEM_EXT_CODE_START_MENU | ITEM_EXT_CODE_START_BLOCK;
        std::vector<std::unique_ptr<TCustomTicketItem>> parts;
        for (int i = 0; i < line.Count(); ++i) {
            auto part = ProductItem(ticket, *line.Items(i));
            head->n_UnitPrice -= part->n_UnitPrice;
            head->n_Price -= part->n_Price;
            part->n_ExtCode += ExtStockByTill;
            if (i == line.Count() - 1)
                part->n_ExtCode |= ITEM_EXT_CODE_STOP_MENU | ITEM_EXT_CODE_STOP_BLOCK;
            parts.push_back(std::move(part));
        }
        head->n_TotalPrice = head->n_Price - head->n_Discount;
        ticket.AddItem(std::move(head));
        for (auto &part : parts)
            ticket.AddItem(std::move(part));
        return;
    }
    std::unique_ptr<TCustomTicketItem> head;
    if (line.Product()) {
        head = ProductItem(ticket, line);
    } else {
        head = ticket.CreateItem(N_CODE_QTY_SET_PROMO);
        head->c_Name = line.GetDescription();
        head->n_UnitPrice = line.UnitPrice();
        head->n_RealQty = line.FPromoID;
    }
    head->n_ExtCode |= ITEM_EXT_CODE_START_BLOCK;
    std::vector<std::unique_ptr<TCustomTicketItem>> subs;
    for (int i = 0; i < line.Count(); ++i) {
        auto sub = ProductItem(ticket, *line.Items(i));
        // A set head sums its parts for show; a product head counts only itself, as the
        // journal's readers add its parts to it.
        if (!line.Product()) {
            head->n_Qty += sub->n_Qty;
            head->n_Price += sub->n_Price;
            head->n_Discount += sub->n_Discount;
            head->n_TotalPrice += sub->n_TotalPrice;
        }
        if (i == line.Count() - 1)
            sub->n_ExtCode |= ITEM_EXT_CODE_STOP_BLOCK;
        subs.push_back(std::move(sub));
    }
    ticket.AddItem(std::move(head));
    for (auto &sub : subs)
        ticket.AddItem(std::move(sub));
}

// Drops product lines and set heads of quantity 0 with what hangs under them.
void DropEmptyLines(TCustomTicketContext &ticket)
{
    for (int i = ticket.GetCount() - 1; i >= 0; --i) {
        TCustomTicketItem *item = ticket.GetItems(i);
        if ((item->IsProduct() || item->n_Code == N_CODE_QTY_SET_PROMO || item->n_Code == N_CODE_AMOUNT_SET_PROMO) && item->n_Qty == 0)
            ticket.Remove(item);
    }
}

std::unique_ptr<TCustomTicketItem> PaymentLine(TCustomTicketContext &ticket, int code, const TPaymentInfo &method, Money total)
{
    auto line = ticket.CreateItem(code);
    line->n_TotalPrice = total;
    line->n_TypeNr = method.ID();
    line->n_PercentValue = Money::FromInt(1);
    line->n_FinAccount = method.FinAccount();
    line->n_Qty = DravikSettings().CurrencyDecimals;
    line->c_Name = method.Name();
    return line;
}

} // namespace InvoiceTicket

std::unique_ptr<TCustomTicketContext> TrtInvoice::BuildTicket(QString *error)
{
    using namespace InvoiceTicket;
    for (int i = 0; i < Count(); ++i) {
        const TSaleItem &line = *GetItems(i);
        if (line.LookupType() == ltTicket)
            continue;
        QString why;
        if (!CheckLine(line, i + 1, why)) {
            if (error)
                *error = why;
            return nullptr;
        }
    }
    const TDravikData &settings = DravikSettings();
    auto ticket = std::make_unique<TCustomTicketContext>();
    ticket->SetTicket(0);
    ticket->SetPos(settings.StationID);
    ticket->SetUser(CreateBy);
    ticket->SetSaleType(2);
    ticket->SetTypeNr(ClientID());
    ticket->SetType(2);
    if (settings.PosStations())
        if (const TPosInfo *station = settings.PosStations()->Find(settings.StationID))
            ticket->SetBusUnit(station->BusinessID);
    ticket->SetDiscountPercent(Money());
    ticket->FPriceLevel = PriceLevel();
    ticket->InitContext();
    ticket->FDiscountPercent = DiscountPercent();
    ticket->FClientDiscountPercent = ClientDiscountPercent();
    auto info = ticket->CreateItem(N_CODE_INVOICE_INFO);
    info->n_Qty = ID();
    info->c_Name = Number;
    ticket->Add(std::move(info));
    for (int i = 0; i < Count(); ++i)
        if (GetItems(i)->LookupType() != ltTicket)
            AddLine(*ticket, *GetItems(i), BilledAmount(*GetItems(i)));

    DropEmptyLines(*ticket);
    ticket->UpdateSubtotal();
    ticket->Add(ticket->CreateItem(N_CODE_SEPARATOR));
    auto subtotal = ticket->CreateItem(N_CODE_SUBTOTAL);
    subtotal->n_Qty = ticket->Qty;
    subtotal->n_TotalPrice = ticket->SubTotal;
    ticket->Add(std::move(subtotal));
    const int methodID = PaymentID != 0 ? PaymentID : settings.LocalCurrencyID;
    if (const TPaymentInfo *method = FPayments->SeekPayment(methodID))
        ticket->Add(PaymentLine(*ticket, N_CODE_PAYMENT, *method, ticket->SubTotal));
    if (const TPaymentInfo *local = FPayments->SeekPayment(settings.LocalCurrencyID))
        ticket->Add(PaymentLine(*ticket, N_CODE_CHANGE, *local, Money()));
    ticket->Add(ticket->CreateItem(N_CODE_LASTLINE));
    return ticket;
}

// ---- what an earlier attempt wrote ----

// An acceptance that failed part way leaves in the journal what it had written; a retry finds it
// by the invoice line (code 87) carrying the invoice's ID and writes only the rest. A re-issued
// copy's invoice line also names its source: the ticket number in N_PLU, the station in
// N_REAL_QTY; the invoice's own ticket names none.
namespace InvoiceRetry {

struct TMark {
    int Invoice = 0;        // 0: no invoice line
    int SourceTicket = 0;   // 0: the invoice's own ticket
    int SourcePos = 0;
};

TMark MarkOf(const TCustomTicketContext &ticket)
{
    for (int i = 0; i < ticket.GetCount(); ++i)
        if (const TCustomTicketItem *item = ticket.GetItems(i); item->n_Code == N_CODE_INVOICE_INFO)
            return {int(item->n_Qty), int(item->n_PLU), item->n_RealQty};
    return {};
}

bool AnnulledAsInvoiced(const TCustomTicketContext &ticket)
{
    for (int i = 0; i < ticket.GetCount(); ++i)
        if (ticket.GetItems(i)->n_Code == N_CODE_ANNULATION && ticket.GetItems(i)->n_ExtType == arInvoiced)
            return true;
    return false;
}

// The invoice's own ticket is in the loaded journal.
bool TicketWritten(const TTicketList &journal, int invoiceID)
{
    if (invoiceID == 0)
        return false;
    for (int i = 0; i < journal.Count(); ++i)
        if (const TMark mark = MarkOf(*journal.Items(i)); mark.Invoice == invoiceID && mark.SourceTicket == 0)
            return true;
    return false;
}

// One source ticket of the day: the sale itself, its annulled copy and the copy re-issued for an
// invoice, as far as the journal holds them.
struct TSource {
    TCustomTicketContext *Sale = nullptr;
    bool Annulled = false;
    int ReissuedFor = 0;   // the invoice whose copy is there, 0: none
    bool Found = false;
};

TSource FindSource(const TTicketList &journal, int number, int invoiceID)
{
    TSource source;
    int sales = 0;
    for (int i = 0; i < journal.Count(); ++i) {
        TCustomTicketContext *ticket = journal.Items(i);
        if (ticket->FTicket != number)
            continue;
        if (AnnulledAsInvoiced(*ticket)) {
            source.Annulled = true;
        } else {
            source.Sale = ticket;
            ++sales;
        }
    }
    source.Found = sales == 1;
    if (!source.Found)
        return source;
    for (int i = 0; i < journal.Count(); ++i) {
        const TMark mark = MarkOf(*journal.Items(i));
        if (mark.Invoice != 0 && mark.SourceTicket == source.Sale->FTicket && mark.SourcePos == source.Sale->FPOS
            && source.ReissuedFor != invoiceID)
            source.ReissuedFor = mark.Invoice;
    }
    return source;
}

} // namespace InvoiceRetry

double TrtInvoice::DayStart() const
{
    return DateTimeToDayNumber(QDateTime(DayNumberToDateTime(DocDate()).date(), DravikSettings().OpenTime));
}

void TrtInvoice::ShowError(const QString &text) const
{
    if (ShowFailures())
        MessageBoxes::ShowError(text, MessageBoxes::CancelButton);
}

bool TrtInvoice::PrepareTicket(QString &folder, QString &name, std::unique_ptr<TCustomTicketContext> &ticket)
{
    const TDravikData &settings = DravikSettings();
    const QDateTime now = Clock ? Clock() : QDateTime::currentDateTime();
    const double dayStart = DayStart();
    const double running = DateTimeToDayNumber(StartShift(now));
    auto fail = [this](const QString &text) {
        SetLastError(text);
        ShowError(text);
        return false;
    };
    if (dayStart > running + 1e-9)
        return fail(Translate(QStringLiteral("Can not accept invoice for future date")));
    if (qAbs(dayStart - running) < 1e-9) {
        folder = settings.DataPath;
        name = QStringLiteral("SALE_%1.DBF").arg(settings.StationID);
    } else {
        folder = settings.GetArchiveFolder(DayNumberToDateTime(dayStart).date());
        name = QStringLiteral("SALEDATA.DBF");
    }
    const QFileInfo file(QDir(folder).filePath(name));
    // A back-office station writes no tickets of its own: its live table is made on its first
    // invoice of the running day, in the tills' layout, for the reports to read beside the tills'.
    QString error;
    if (!file.exists() && name.startsWith(QLatin1String("SALE_")) && !TTicketList::CreateJournal(folder, name, &error))
        return fail(CanNotText(Translate(QStringLiteral("accept invoice")), error));
    if (!QFileInfo::exists(file.filePath()))
        return fail(Translate(QStringLiteral("Sales file does not exists for this date")));
    if (!QFileInfo(file.filePath()).isWritable())
        return fail(Translate(QStringLiteral("Sales file is archived")));
    ticket = BuildTicket(&error);
    if (!ticket)
        return fail(CanNotText(Translate(QStringLiteral("accept invoice")), error));
    // The ticket is filed at the time of day it was accepted, within the invoice's business day,
    // so that reports by hour count it when it was made rather than at the day's opening.
    ticket->SetDateTime(dayStart + (DateTimeToDayNumber(now) - running));
    ticket->SetUser(CreateBy);
    return true;
}

bool TrtInvoice::CreateTicket()
{
    QString folder, name, error;
    std::unique_ptr<TCustomTicketContext> ticket;
    if (!PrepareTicket(folder, name, ticket))
        return false;
    auto fail = [this](const QString &text) {
        SetLastError(text);
        ShowError(text);
        return false;
    };
    const QString path = QDir(folder).filePath(name);
    if (!SaleFile().OpenDay(folder, name))
        return fail(CanNotText(Translate(QStringLiteral("accept invoice")), Translate(QStringLiteral("The journal %1 does not read.")).arg(path)));
    if (TicketWritten(folder, name)) {
        // An earlier attempt wrote it but may have failed to leave the table the newer file.
        if (name == QLatin1String("SALEDATA.DBF") && !MakeSaledataNewerThanBin(folder))
            return fail(CanNotText(Translate(QStringLiteral("accept invoice")),
                                   Translate(QStringLiteral("SALEDATA.BIN in %1 is newer than the journal table and hides the invoice from the reports.")).arg(folder)));
        return true;
    }
    if (!SaleFile().SaveContext(*ticket, &error))
        return fail(CanNotText(Translate(QStringLiteral("accept invoice")), error));
    return true;
}

// ---- acceptance ----

bool TrtInvoice::UpdateLookupTickets()
{
    std::vector<std::pair<double, int>> tickets;
    std::set<std::pair<double, int>> seen;
    for (int i = 0; i < Count(); ++i) {
        const auto *line = dynamic_cast<const TLookupSaleItem *>(GetItems(i));
        if (line && line->LookupType() == ltTicket && seen.insert({line->FLookupDate, line->FLookupID}).second)
            tickets.emplace_back(line->FLookupDate, line->FLookupID);
    }
    const int station = DravikSettings().StationID;
    for (const auto &[day, number] : tickets) {
        const QString which = Translate(QStringLiteral("ticket %1 of %2")).arg(number).arg(ProgramDateText(DayNumberToDateTime(day).date()));
        const InvoiceRetry::TSource source = SaleFile().OpenDay(day) ? InvoiceRetry::FindSource(SaleFile(), number, ID()) : InvoiceRetry::TSource();
        if (!source.Found) {
            FWarnings << Translate(QStringLiteral("The %1 was not found and is not re-booked.")).arg(which);
            continue;
        }
        // Re-issued for another invoice: that invoice has re-booked it.
        if (source.ReissuedFor != 0 && source.ReissuedFor != ID()) {
            FWarnings << Translate(QStringLiteral("The %1 is already invoiced and is not re-booked.")).arg(which);
            continue;
        }
        // A copy of the found ticket: the list may grow while it is written.
        TCustomTicketContext found;
        found.Assign(*source.Sale);
        QString error;
        if (!source.Annulled) {
            TCustomTicketContext copy;
            copy.Assign(found);
            copy.Annulate(arInvoiced);
            if (!SaleFile().AppendContext(copy, &error)) {
                FWarnings << CanNotText(Translate(QStringLiteral("re-book the %1")).arg(which), error);
                continue;
            }
        }
        if (source.ReissuedFor == ID())
            continue;
        TCustomTicketContext issued;
        issued.Assign(found);
        issued.SetPos(station);
        issued.SetSaleType(2);
        issued.SetType(2);
        issued.SetTypeNr(ClientID());
        auto info = issued.CreateItem(N_CODE_INVOICE_INFO);
        info->n_Qty = ID();
        info->c_Name = Number;
        info->n_PLU = found.FTicket;
        info->n_RealQty = found.FPOS;
        issued.Insert(std::min(2, issued.GetCount()), std::move(info));
        if (!SaleFile().SaveContext(issued, &error))
            FWarnings << CanNotText(Translate(QStringLiteral("re-issue the %1")).arg(which), error);
    }
    return true;
}

bool TrtInvoice::TicketWritten(const QString &folder, const QString &name)
{
    if (InvoiceRetry::TicketWritten(SaleFile(), ID()))
        return true;
    if (!name.startsWith(QLatin1String("SALE_"), Qt::CaseInsensitive))
        return false;
    const QStringList live = QDir(folder).entryList({QStringLiteral("SALE_*.DBF")}, QDir::Files);
    for (const QString &other : live) {
        if (other.compare(name, Qt::CaseInsensitive) == 0)
            continue;
        TTicketList journal;
        if (journal.OpenDay(folder, other) && InvoiceRetry::TicketWritten(journal, ID()))
            return true;
    }
    return false;
}

int TrtInvoice::BookOnDelivery(TTable &lines, const TLookupSaleItem &line, std::vector<TDeliveryBooking> &bookings)
{
    if (line.FLookupID <= 0 || line.Qty() <= 0)
        return 0;
    lines.SetRange({line.FLookupID}, {line.FLookupID});
    if (!lines.Locate(QStringLiteral("ID"), {line.FLookupRec}))
        return 0;
    TDeliveryBooking *booking = nullptr;
    for (TDeliveryBooking &b : bookings)
        if (b.RecNo == lines.RecNo())
            booking = &b;
    if (!booking) {
        booking = &bookings.emplace_back();
        booking->RecNo = lines.RecNo();
    }
    // One delivery line named by two invoice lines is booked up to what it has open once.
    const int open = lines.FieldByName(QStringLiteral("QTY")).AsInteger() - lines.FieldByName(QStringLiteral("TREATED")).AsInteger() - booking->Add;
    const int booked = std::clamp(line.Qty(), 0, std::max(open, 0));
    booking->Add += booked;
    return booked;
}

void TrtInvoice::AddSavedTables(TDocumentSave &save)
{
    if (!FDelivery)
        return;
    save.AddTable(*FDelivery->DocTable());
    save.AddTable(*FDelivery->DetailTable());
}

void TrtInvoice::StageWithDocument(TDocumentSave &save)
{
    if (FDelivery)
        StageDelivery(save);
}

void TrtInvoice::StageDelivery(TDocumentSave &save)
{
    TrtDelivery &delivery = *FDelivery;
    TTable &lines = *delivery.DetailTable();
    std::vector<TDeliveryBooking> bookings;
    // A delivery an earlier version made before it failed at its final save has delivered
    // already; what the lines take of their delivery lines is still to be booked.
    bool delivered = false;
    save.Step(delivery.DocTable()->TableName(), [&] { delivered = TrtDelivery::MadeByInvoice(*delivery.DocTable(), ID()) != 0; });
    save.Step(lines.TableName(), [&] {
        for (int i = 0; i < Count(); ++i) {
            const TSaleItem &line = *GetItems(i);
            if (line.LookupType() == ltTicket)
                continue;
            int rest = line.Qty();
            if (line.LookupType() == ltDelivery)
                rest -= BookOnDelivery(lines, static_cast<const TLookupSaleItem &>(line), bookings);
            if (rest <= 0 || delivered)
                continue;
            // Beyond what its delivery has open, or taken from elsewhere: delivered now.
            std::unique_ptr<TSaleItem> copy = delivery.CreateSaleItem();
            copy->Assign(line);
            if (auto *taken = dynamic_cast<TLookupSaleItem *>(copy.get()); taken && line.LookupType() == ltDelivery) {
                // No order of its own: the new delivery's surplus order takes it.
                taken->FLookupType = ltNone;
                taken->FLookupID = taken->FLookupRec = taken->FLookupQty = 0;
                taken->FLookupNumber.clear();
                taken->FLookupReference.clear();
                taken->FLookupDate = 0;
            }
            copy->SetQty(rest);
            copy->SetTreated(rest);
            delivery.AppendItem(std::move(copy));
        }
    });
    // Accepted within this change: it books the orders and makes its order for the rest.
    if (delivery.Count() > 0 && !delivery.Accept())
        FailSave(save.Operation(), delivery.LastError());
    save.Step(lines.TableName(), [&] {
        lines.CancelRange();
        for (const TDeliveryBooking &booking : bookings) {
            if (booking.Add == 0)
                continue;
            lines.SetRecNo(booking.RecNo);
            lines.Edit();
            TField &treated = lines.FieldByName(QStringLiteral("TREATED"));
            treated.SetAsInteger(treated.AsInteger() + booking.Add);
            save.Change().Post(lines);
        }
    });
}

bool TrtInvoice::StoreState(int state)
{
    const bool show = ShowFailures();
    State = state;
    SetShowFailures(false);
    const bool stored = SaveToDataSet();
    SetShowFailures(show);
    return stored;
}

bool TrtInvoice::Accept()
{
    FWarnings.clear();
    const int before = State;
    const bool stored = StoredVersion().Known();
    auto fail = [this](const QString &reason) {
        const QString text = CanNotText(Translate(QStringLiteral("accept invoice")), reason);
        SetLastError(text);
        ShowError(text);
        return false;
    };
    if (!OpenDataSet() || !DocTable())
        return false;
    // The header row stays locked from the moment it says "being accepted" to the last write, so
    // that a start or another station finding it so can tell this run alive and leave it alone.
    TDocumentKeep keep(*DocTable());
    // A copy that is no longer the stored invoice writes nothing, not even into a journal; one
    // that read it accepted has nothing left to do.
    if (stored) {
        if (!KeepHeader(keep))
            return fail(LastError());
        int now = -1;
        if (!StoredAsRead(now))
            return fail(LastError());
        if (now == 1 || now == 2)
            return true;
    }
    {
        // Refused before anything is written: a date or journal that can not take the ticket.
        QString folder, name;
        std::unique_ptr<TCustomTicketContext> ticket;
        if (!PrepareTicket(folder, name, ticket))
            return false;
    }
    // A new invoice is stored open first: it says "being accepted" only while its row is kept.
    if (!stored && (!StoreState(before) || !KeepHeader(keep))) {
        const QString reason = LastError();
        State = before;
        return fail(reason);
    }
    // The invoice is stored as being accepted before its ticket reaches the journal, so every
    // ticket carrying its ID belongs to a stored invoice, and a retry after a failure or a kill
    // finishes from what the journal holds.
    if (!StoreState(StateAccepting)) {
        const QString reason = LastError();
        State = before;
        return fail(reason);
    }
    if (!CreateTicket()) {
        // The journal holds nothing of this invoice's own: it is open again, as it was.
        const QString reason = LastError();
        if (before != StateAccepting) {
            const bool show = ShowFailures();
            SetShowFailures(false);
            if (stored)
                StoreState(before);
            else
                DeleteFromDataSet(ID());
            SetShowFailures(show);
            State = before;
        }
        SetLastError(reason);
        return false;
    }
    UpdateLookupTickets();
    // What is still to deliver goes to a new delivery (with its order for the rest), accepted
    // with the invoice's accepted state and the bookings on the delivery lines it invoiced: one
    // change, the invoice's header last.
    auto delivery = std::make_unique<TrtDelivery>(DataPath());
    delivery->InvoiceID = ID();
    delivery->SetShowFailures(false);
    delivery->SetClientID(ClientID());
    delivery->SetDocDate(DocDate());
    delivery->Reference = Reference;
    delivery->Notes = Notes;
    delivery->SetDiscountPercent(Money());
    delivery->SetClientDiscountPercent(Money());
    delivery->SetPriceLevel(1);
    delivery->SetVatInclude(true);
    const QString lines = QStringLiteral("DelivDetail.DBF");
    try {
        delivery->UseDetailTable(SaleDocument::OpenIndexed(DataPath(), lines, QStringLiteral("DocID"), false));
    } catch (const std::exception &error) {
        return fail(lines + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
    if (!delivery->OpenDataSet())
        return fail(delivery->LastError());
    FDelivery = std::move(delivery);
    const bool accepted = StoreState(1);
    FDelivery.reset();
    if (!accepted) {
        State = StateAccepting;
        return fail(LastError());
    }
    if (!FWarnings.isEmpty() && ShowFailures())
        MessageBoxes::ShowInformation(FWarnings.join(u'\n'), MessageBoxes::OkButton);
    return true;
}

bool TrtInvoice::KeepHeader(TDocumentKeep &keep)
{
    try {
        switch (keep.Keep(ID())) {
        case TDocumentKeep::TResult::Kept:
            return true;
        case TDocumentKeep::TResult::HeldElsewhere:
            SetLastError(Translate(QStringLiteral("%1 %2 is being accepted or saved by another program; try again once it is done."))
                             .arg(KindName(), Number));
            return false;
        case TDocumentKeep::TResult::Missing:
            break;
        }
        SetLastError(ChangedElsewhere(-1));
    } catch (const std::exception &error) {
        SetLastError(TableReason(*DocTable(), error));
    }
    return false;
}

int TrtInvoice::FinishAcceptances(const QString &dataPath)
{
    QList<std::pair<int, QString>> waiting;
    try {
        std::unique_ptr<TTable> table = SaleDocument::OpenIndexed(dataPath, QStringLiteral("Invoices.DBF"), QString(), true);
        const TField &id = table->FieldByName(QStringLiteral("ID"));
        const TField &state = table->FieldByName(QStringLiteral("STATE"));
        const TField &number = table->FieldByName(QStringLiteral("NUMBER"));
        for (table->First(); !table->Eof(); table->Next())
            if (state.AsInteger() == StateAccepting)
                waiting.append({id.AsInteger(), number.AsString().trimmed()});
    } catch (const std::exception &error) {
        Logger()->Log(QStringLiteral("Invoices left being accepted can not be looked for: %1").arg(QString::fromUtf8(error.what())), ltWarning);
        return 0;
    }
    int finished = 0;
    for (const auto &[id, number] : waiting) {
        TrtInvoice invoice(dataPath);
        invoice.SetShowFailures(false);
        if (!invoice.OpenDataSet())
            continue;
        // Its acceptance keeps the row from storing "being accepted" to its last write: held
        // elsewhere, that run is alive; had here, the state is read again under the lock.
        TDocumentKeep keep(*invoice.DocTable());
        TDocumentKeep::TResult kept = TDocumentKeep::TResult::Missing;
        try {
            kept = keep.Keep(id);
        } catch (const std::exception &error) {
            Logger()->Log(QStringLiteral("Invoice %1 was left being accepted; it can not be looked at yet: %2").arg(number, QString::fromUtf8(error.what())),
                          ltWarning);
            continue;
        }
        if (kept == TDocumentKeep::TResult::HeldElsewhere) {
            Logger()->Log(QStringLiteral("Invoice %1 is being accepted by a program still running; it is left to it.").arg(number), ltNormal);
            continue;
        }
        // Finished meanwhile by another station, or no longer there.
        if (kept != TDocumentKeep::TResult::Kept || keep.StoredState() != StateAccepting || !invoice.LoadFromDataSet(id) ||
            invoice.State != StateAccepting)
            continue;
        if (!invoice.Accept()) {
            Logger()->Log(QStringLiteral("Invoice %1 was left being accepted; it is not finished yet: %2").arg(invoice.Number, invoice.LastError()),
                          ltWarning);
            continue;
        }
        ++finished;
        Logger()->Log(QStringLiteral("Invoice %1 was left being accepted; its acceptance is finished.").arg(invoice.Number), ltNormal);
        for (const QString &warning : invoice.AcceptWarnings())
            Logger()->Log(QStringLiteral("Invoice %1: %2").arg(invoice.Number, warning), ltWarning);
    }
    return finished;
}

// ---- templates ----

TInvoiceTemplate::TInvoiceTemplate(const QString &dataPath) : TrtInvoice(dataPath, KG_INVOICETEMPLATE) {}

QString TInvoiceTemplate::KindName() const
{
    return Translate(QStringLiteral("Invoice template"));
}

bool TInvoiceTemplate::OnSaveHeader()
{
    if (!TrtInvoice::OnSaveHeader())
        return false;
    DocTable()->FieldByName(QStringLiteral("TEMPNAME")).SetAsString(TemplateName);
    return true;
}

bool TInvoiceTemplate::LoadHeader()
{
    if (!TrtInvoice::LoadHeader())
        return false;
    TemplateName = DocTable()->FieldByName(QStringLiteral("TEMPNAME")).AsString();
    return true;
}

namespace InvoiceTemplate {

void CopyLines(const TSaleDoc &from, TSaleDoc &to)
{
    for (int i = 0; i < from.Count(); ++i) {
        std::unique_ptr<TSaleItem> copy = to.CreateSaleItem();
        copy->Assign(*from.GetItems(i));
        to.AppendItem(std::move(copy));
    }
}

void CopyCommon(const TrtInvoice &from, TrtInvoice &to)
{
    to.Reference = from.Reference;
    to.SetDiscountPercent(from.DiscountPercent());
    to.SetPriceLevel(from.PriceLevel());
    to.SetVatInclude(from.VatInclude());
    to.Notes = from.Notes;
    to.PaymentID = from.PaymentID;
    CopyLines(from, to);
}

} // namespace InvoiceTemplate

void TInvoiceTemplate::Assign(const TrtInvoice &invoice)
{
    Number = invoice.Number;
    CreateBy = invoice.CreateBy;
    CreateAt = invoice.CreateAt;
    ChangeBy = invoice.ChangeBy;
    ChangeAt = invoice.ChangeAt;
    InvoiceTemplate::CopyCommon(invoice, *this);
}

void TInvoiceTemplate::AssignTo(TrtInvoice &invoice) const
{
    InvoiceTemplate::CopyCommon(*this, invoice);
}
