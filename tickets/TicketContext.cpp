#include "tickets/TicketModel.h"

#include <QDateTime>
#include <algorithm>

namespace TicketContextImpl {

TDateTime Now()
{
    const QDateTime now = QDateTime::currentDateTime();
    return double(QDate(1899, 12, 30).daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

const QString AnnulationName = QStringLiteral("ANNULATION");

ETicketListError IndexError(int index)
{
    return ETicketListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

} // namespace TicketContextImpl

using namespace TicketContextImpl;

TCustomTicketContext::TCustomTicketContext() = default;

TCustomTicketContext::~TCustomTicketContext()
{
    Reset();
}

TCustomTicketItem *TCustomTicketContext::GetItems(int Index) const
{
    if (Index < 0 || Index >= GetCount())
        throw IndexError(Index);
    return FItems[size_t(Index)].get();
}

TCustomTicketItem *TCustomTicketContext::Add(std::unique_ptr<TCustomTicketItem> Item)
{
    return Insert(GetCount(), std::move(Item));
}

TCustomTicketItem *TCustomTicketContext::Insert(int Index, std::unique_ptr<TCustomTicketItem> Item)
{
    if (Index < 0 || Index > GetCount())
        throw IndexError(Index);
    Item->SetContext(this);
    Item->FOwner = nullptr;
    TCustomTicketItem *line = Item.get();
    FItems.insert(FItems.begin() + Index, std::move(Item));
    return line;
}

std::unique_ptr<TCustomTicketItem> TCustomTicketContext::Remove(TCustomTicketItem *Item)
{
    const auto it = std::find_if(FItems.begin(), FItems.end(), [Item](const auto &p) { return p.get() == Item; });
    if (it == FItems.end())
        return {};
    ForgetOpenBlocks(Item);
    std::unique_ptr<TCustomTicketItem> removed = std::move(*it);
    FItems.erase(it);
    return removed;
}

void TCustomTicketContext::Clear()
{
    // With its lines gone no block can stay open: the stack would point at freed lines.
    FGroupList.clear();
    while (!FItems.empty())
        FItems.pop_back();
    Qty = 0;
    SubTotal = Money();
}

void TCustomTicketContext::ForgetOpenBlocks(const TCustomTicketItem *Item)
{
    const auto inside = [Item](const TCustomTicketItem *line) {
        for (; line; line = line->FOwner)
            if (line == Item)
                return true;
        return false;
    };
    FGroupList.erase(std::remove_if(FGroupList.begin(), FGroupList.end(), inside), FGroupList.end());
}

template <typename Fn> void TCustomTicketContext::ForEachItem(Fn fn)
{
    for (const auto &line : FItems)
        fn(*line);
}

void TCustomTicketContext::Reset()
{
    Clear();
    SetTicket(0);
    SetDateTime(0);
    SetPos(0);
    SetBusUnit(0);
    SetUser(0);
    SetEntityID(0);
    SetSaleType(0);
    SetTypeNr(0);
    SetType(0);
    TableState = 0;
    TableNick.clear();
    SubTable = 0;
    FDiscountPercent = Money();
    FTicketDiscountAmount = Money();
    FClientDiscountPercent = Money();
    FPriceLevel = 1;
    SetOrderId(0);
    FGroupList.clear();
}

void TCustomTicketContext::InitContext(int AOrigTable)
{
    SetDateTime(Now());
    AddItem(CreateItem(N_CODE_FIRSTLINE, AOrigTable));
    AddItem(CreateItem(N_CODE_SECONDLN, AOrigTable));
}

std::unique_ptr<TCustomTicketItem> TCustomTicketContext::NewItem() const
{
    return std::make_unique<TCustomTicketItem>();
}

std::unique_ptr<TCustomTicketItem> TCustomTicketContext::CreateItem(int ItemType, int)
{
    auto item = NewItem();
    item->d_DateTime = FDateTime;
    item->n_Ticket = FTicket;
    item->n_SaleType = FSaleType;
    item->n_TypeNr = FTypeNr;
    item->n_Type = FType;
    item->n_Code = ItemType;
    item->n_DetailCode = ItemType;
    item->SetCPrint(QStringLiteral("$FFFFFFFF"));
    item->FContext = this;
    item->FOrderId = FOrderId;
    item->n_OrigTable = FOrigTable;
    return item;
}

TCustomTicketItem *TCustomTicketContext::AddItem(std::unique_ptr<TCustomTicketItem> Item)
{
    const std::int32_t extCode = Item->n_ExtCode;
    TCustomTicketItem *added = Item.get();
    if (FGroupList.empty()) {
        Add(std::move(Item));
    } else {
        // A line that opens a block is not joined: its sub-lines have not been read yet, and
        // folded away it would leave them, and its stop bit, to the block above.
        TCustomTicketItem *joinedTo = nullptr;
        if (FGroupList.back()->Add(std::move(Item), joinedTo, (extCode & ITEM_EXT_CODE_START_BLOCK) != 0) < 0)
            added = nullptr;
    }
    // Closing comes before opening: a last sub-line that opens its own block first closes its parent's.
    if ((extCode & ITEM_EXT_CODE_STOP_BLOCK) && !FGroupList.empty()) {
        FGroupList.pop_back();
        if ((extCode & ITEM_EXT_CODE_STOP_BLOCK2) && !FGroupList.empty())
            FGroupList.pop_back();
    }
    if (added && (extCode & ITEM_EXT_CODE_START_BLOCK))
        FGroupList.push_back(added);
    return added;
}

TCustomTicketItem *TCustomTicketContext::InsertItem(int Index, std::unique_ptr<TCustomTicketItem> Item)
{
    if (Index >= 0)
        return Insert(Index, std::move(Item));
    for (int i = GetCount() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->n_Code == N_CODE_SEPARATOR)
            return Insert(i, std::move(Item));
    return Add(std::move(Item));
}

void TCustomTicketContext::AddProduct(std::unique_ptr<TCustomTicketItem> &Item, int Level, bool ADoJoin)
{
    if (FProcedureAddCourseNumber)
        FProcedureAddCourseNumber(Item.get());
    if (!Item->HasProduct())
        return;
    int subtotalIndex = -1;
    for (int i = GetCount() - 1; i >= std::max(Level, 0); --i) {
        TCustomTicketItem *line = FItems[size_t(i)].get();
        if (FProcedureAddCourseNumber)
            FProcedureAddCourseNumber(line);
        if (line->n_Code == N_CODE_SEPARATOR)
            subtotalIndex = i;
        if (line->IsBare())
            break;
        if (ADoJoin && line->Join(Item.get(), false, false, true)) {
            Item.reset();
            return;
        }
    }
    if (FItems.empty())
        InitContext(0);
    if (subtotalIndex >= 0)
        Insert(subtotalIndex, std::move(Item));
    else
        Add(std::move(Item));
}

void TCustomTicketContext::SetTicket(int Value)
{
    FTicket = Value;
    ForEachItem([Value](TCustomTicketItem &line) { line.SetTicket(Value); });
}

void TCustomTicketContext::SetDateTime(TDateTime Value)
{
    FDateTime = Value;
    ForEachItem([Value](TCustomTicketItem &line) { line.SetDateTime(Value); });
}

void TCustomTicketContext::SetPos(int Value)
{
    FPOS = Value;
    ForEachItem([Value](TCustomTicketItem &line) { line.SetPos(Value); });
}

void TCustomTicketContext::SetUser(int Value)
{
    FUser = Value;
    ForEachItem([Value](TCustomTicketItem &line) { line.SetUser(Value); });
}

void TCustomTicketContext::SetSaleType(int Value)
{
    FSaleType = Value;
    ForEachItem([Value](TCustomTicketItem &line) { line.SetSaleType(Value); });
}

void TCustomTicketContext::SetTypeNr(int Value)
{
    FTypeNr = Value;
    ForEachItem([Value](TCustomTicketItem &line) { line.SetTypeNr(Value); });
}

void TCustomTicketContext::SetType(int Value)
{
    FType = Value;
    ForEachItem([Value](TCustomTicketItem &line) { line.SetType(Value); });
}

void TCustomTicketContext::SetBusUnit(int Value)
{
    FBusUnit = Value;
    ForEachItem([Value](TCustomTicketItem &line) { line.SetBusUnit(Value); });
}

void TCustomTicketContext::SetEntityID(int Value)
{
    FEntityID = Value;
    ForEachItem([Value](TCustomTicketItem &line) { line.SetEntityID(Value); });
}

void TCustomTicketContext::SetOrderId(int Value)
{
    FOrderId = Value;
    // Lines that already belong to an order stay in it, unless the order is being cleared.
    ForEachItem([Value](TCustomTicketItem &line) {
        if (Value == 0 || line.FOrderId == 0)
            line.SetOrderId(Value);
    });
}

void TCustomTicketContext::SetCorrection(bool Value)
{
    FCorrection = Value;
    ForEachItem([Value](TCustomTicketItem &line) { line.SetCorrection(Value); });
}

void TCustomTicketContext::SetDiscountPercent(Money Value)
{
    FDiscountPercent = Value;
    if (!FUpdatingDiscounts)
        FTicketDiscountAmount = Money();
    ForEachItem([Value](TCustomTicketItem &line) { line.SetTicketDiscountPercent(Value); });
    if (FUpdatingDiscounts)
        return;
    UpdateDiscounts();
    UpdateSubtotal();
}

void TCustomTicketContext::SetTicketDiscount(Money Value)
{
    FDiscountPercent = Money();
    FTicketDiscountAmount = Value;
    ForEachItem([Value](TCustomTicketItem &line) { line.SetTicketDiscount(Value); });
    UpdateDiscounts();
    UpdateSubtotal();
}

void TCustomTicketContext::SetClientDiscountPercent(Money Value)
{
    FClientDiscountPercent = Value;
    ForEachItem([Value](TCustomTicketItem &line) { line.SetClientDiscountPercent(Value); });
    UpdateSubtotal();
}

void TCustomTicketContext::SetPriceLevel(int Value)
{
    if (Value == FPriceLevel)
        return;
    const Money clientPercent = FClientDiscountPercent;
    const Money ticketPercent = FDiscountPercent;
    const Money ticketAmount = FTicketDiscountAmount;
    FPriceLevel = Value;
    FClientDiscountPercent = Money();
    FDiscountPercent = Money();
    FTicketDiscountAmount = Money();
    ForEachItem([Value](TCustomTicketItem &line) { line.SetPriceLevel(Value); });
    // The discounts are applied again at the new prices.
    if (!clientPercent.IsZero())
        SetClientDiscountPercent(clientPercent);
    if (!ticketAmount.IsZero())
        SetTicketDiscount(ticketAmount);
    else if (!ticketPercent.IsZero())
        SetDiscountPercent(ticketPercent);
    UpdateSubtotal();
}

void TCustomTicketContext::UpdateDiscounts()
{
    if (FUpdatingDiscounts)
        return;
    FUpdatingDiscounts = true;
    struct ClearFlag {
        bool &flag;
        ~ClearFlag() { flag = false; }
    } clearFlag{FUpdatingDiscounts};
    DoUpdateDiscounts();
}

void TCustomTicketContext::DoUpdateDiscounts() {}

void TCustomTicketContext::UpdateSubtotal()
{
    if (FUpdatingDiscounts)
        return;
    Qty = 0;
    SubTotal = Money();
    for (size_t i = 0; i < FItems.size();) {
        TCustomTicketItem *line = FItems[i].get();
        if (line->n_Code == N_CODE_SUBTOTAL) {
            // Only the first subtotal line is kept up to date; lines below it are not counted.
            line->n_Qty = Qty;
            line->n_TotalPrice = SubTotal;
            break;
        }
        if (line->IsProduct() || line->n_Code == N_CODE_QTY_SET_PROMO || line->n_Code == N_CODE_AMOUNT_SET_PROMO) {
            if (line->n_Qty == 0) {
                Remove(line);
                continue;
            }
            Qty += line->GetTotalQty();
            SubTotal += line->GetTotalPrice();
        }
        ++i;
    }
}

Money TCustomTicketContext::Discount() const
{
    Money total;
    for (const auto &line : FItems)
        total += line->Discount();
    return total;
}

Money TCustomTicketContext::GetTicketDiscount() const
{
    Money total;
    for (const auto &line : FItems)
        total += line->GetTicketDiscount();
    return total;
}

Money TCustomTicketContext::ProductDiscount() const
{
    Money total;
    for (const auto &line : FItems)
        total += line->GetProductDiscount();
    return total;
}

Money TCustomTicketContext::ClientDiscount() const
{
    Money total;
    for (const auto &line : FItems)
        total += line->ClientDiscount();
    return total;
}

void TCustomTicketContext::Annulate(TAnnulmentReason Reason)
{
    ForEachItem([](TCustomTicketItem &line) { line.Annulate(); });
    if (GetCount() > 2) {
        TCustomTicketItem *third = FItems[2].get();
        if (third->n_Code == N_CODE_CANCEL_TICKET || third->n_Code == N_CODE_2ADDITION) {
            third->n_Code = N_CODE_ANNULATION;
            third->c_Name = AnnulationName;
            third->n_ExtType = Reason;
        } else {
            auto annulation = CreateItem(N_CODE_ANNULATION, 0);
            annulation->c_Name = AnnulationName;
            annulation->n_ExtType = Reason;
            Insert(2, std::move(annulation));
        }
    }
    UpdateSubtotal();
}

void TCustomTicketContext::Assign(const TCustomTicketContext &Source)
{
    CopyFrom(Source, false);
}

void TCustomTicketContext::AssignAsStored(const TCustomTicketContext &Source)
{
    CopyFrom(Source, true);
}

void TCustomTicketContext::CopyFrom(const TCustomTicketContext &Source, bool asStored)
{
    if (&Source == this)
        return;
    Clear();
    FDateTime = Source.FDateTime;
    FTicket = Source.FTicket;
    FTypeNr = Source.FTypeNr;
    FSaleType = Source.FSaleType;
    FType = Source.FType;
    FPOS = Source.FPOS;
    FEntityID = Source.FEntityID;
    FUser = Source.FUser;
    FBusUnit = Source.FBusUnit;
    FDiscountPercent = Source.FDiscountPercent;
    FTicketDiscountAmount = Source.FTicketDiscountAmount;
    FClientDiscountPercent = Source.FClientDiscountPercent;
    FPriceLevel = Source.FPriceLevel;
    FOrderId = Source.FOrderId;
    Qty = Source.Qty;
    SubTotal = Source.SubTotal;
    TableNick = Source.TableNick;
    TextLocale = Source.TextLocale;
    TableState = Source.TableState;
    CreditNotes = Source.CreditNotes;
    WasReopened = Source.WasReopened;
    IsPrintSubtotal = Source.IsPrintSubtotal;
    ReadIncomplete = Source.ReadIncomplete;
    for (const auto &line : Source.FItems) {
        auto copy = CreateItem(0, 0);
        if (asStored)
            copy->AssignAsStored(*line);
        else
            copy->Assign(*line);
        Add(std::move(copy));
    }
}

void TCustomTicketContext::TakeHeaderValues(const TCustomTicketItem &FirstLine)
{
    FTicket = FirstLine.n_Ticket;
    FDateTime = FirstLine.d_DateTime;
    FPOS = FirstLine.n_Pos;
    FUser = FirstLine.n_User;
    FEntityID = FirstLine.n_EntityID;
    FSaleType = FirstLine.n_SaleType;
    FTypeNr = FirstLine.n_TypeNr;
    FType = FirstLine.n_Type;
    FBusUnit = FirstLine.n_BusinessUnit;
    FDiscountPercent = FirstLine.n_DiscPerc;
    FTicketDiscountAmount = FirstLine.n_TicketDiscount;
    FClientDiscountPercent = FirstLine.n_ClientDiscount;
    FPriceLevel = FirstLine.n_Qty;
    FOrderId = FirstLine.FOrderId;
}

void TCustomTicketContext::PutHeaderValues(TCustomTicketItem &FirstLine) const
{
    FirstLine.n_DiscPerc = FDiscountPercent;
    FirstLine.n_TicketDiscount = FTicketDiscountAmount;
    FirstLine.n_ClientDiscount = FClientDiscountPercent;
    FirstLine.n_Qty = FPriceLevel;
}
