#include "tickets/TicketModel.h"
#include "tickets/ProxiViewer.h"

#include <algorithm>
#include <cstdlib>

namespace TicketItemImpl {

bool IsPromoSetCode(int code)
{
    return code == N_CODE_QTY_SET_PROMO || code == N_CODE_AMOUNT_SET_PROMO;
}

// part × numerator / denominator, half to even, as an amount is stored. A denominator of 0 gives 0.
Money Scale(Money part, std::int64_t numerator, std::int64_t denominator)
{
    return Money::FromRaw(DivideRounded(__int128(part.Raw()) * numerator, denominator, Money::Rounding::HalfEven));
}

// Reads "123", "-5", "$FF" (at most 16 hexadecimal digits) as a 64-bit integer; false for
// anything else.
bool ReadInteger(const QString &text, std::int64_t &value)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    const bool hex = i < text.size() && text[i] == u'$';
    if (hex)
        ++i;
    const qsizetype digits = text.size() - i;
    if (digits < 1 || (hex && digits > 16))
        return false;
    const std::uint64_t limit = negative ? std::uint64_t(INT64_MAX) + 1 : std::uint64_t(INT64_MAX);
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return false;
        if (hex) {
            magnitude = magnitude << 4 | std::uint64_t(digit);   // sixteen digits may set the sign bit
        } else {
            if (magnitude > (limit - std::uint64_t(digit)) / 10)
                return false;
            magnitude = magnitude * 10 + std::uint64_t(digit);
        }
    }
    value = std::int64_t(negative ? ~magnitude + 1 : magnitude);
    return true;
}

} // namespace TicketItemImpl

using namespace TicketItemImpl;

bool IsProduct(int Code)
{
    return Code == N_CODE_PRODUCT || Code == N_CODE_ANULPROD || Code == N_CODE_MESSAGE || Code == N_CODE_SPECPRICE;
}

bool IsPayment(int Code)
{
    return Code == N_CODE_PAYMENT || Code == N_CODE_MONEYBACK || Code == N_CODE_CHANGE || Code == N_CODE_CHANGEBACK;
}

std::int32_t BinPrint(const QString &Text)
{
    if (Text.isEmpty())
        return 0;
    std::int64_t number = 0;
    if (ReadInteger(Text, number))
        return std::int32_t(std::uint32_t(std::uint64_t(number)));
    // A route pattern: position n (from 1) sets bit n - 1; the mask has 32 routes.
    std::uint32_t mask = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(Text.size(), 32); ++i)
        if (Text[i] != u' ')
            mask |= std::uint32_t(1) << i;
    return std::int32_t(mask);
}

TCustomTicketItem::TCustomTicketItem() = default;

TCustomTicketItem::~TCustomTicketItem() = default;

std::unique_ptr<TCustomTicketItem> TCustomTicketItem::CreateOfSameClass() const
{
    return std::make_unique<TCustomTicketItem>();
}

int TCustomTicketItem::Add(std::unique_ptr<TCustomTicketItem> Item, bool NoJoin)
{
    TCustomTicketItem *joined = nullptr;
    return Add(std::move(Item), joined, NoJoin);
}

int TCustomTicketItem::Add(std::unique_ptr<TCustomTicketItem> Item, TCustomTicketItem *&JoinedToItem, bool NoJoin)
{
    JoinedToItem = nullptr;
    Item->SetContext(FContext);
    Item->FOwner = this;
    if (!Item->IsProduct())
        Item->n_Print = n_Print;
    if (!NoJoin) {
        for (const auto &sub : FItemList) {
            if (sub->Join(Item.get(), false, false, true)) {
                JoinedToItem = sub.get();
                return -1;   // Item is freed on leaving
            }
        }
    }
    FItemList.push_back(std::move(Item));
    return int(FItemList.size()) - 1;
}

std::unique_ptr<TCustomTicketItem> TCustomTicketItem::Remove(TCustomTicketItem *Item)
{
    const auto it = std::find_if(FItemList.begin(), FItemList.end(), [Item](const auto &p) { return p.get() == Item; });
    if (it == FItemList.end())
        return {};
    ForgetOpenBlocks(Item);
    std::unique_ptr<TCustomTicketItem> removed = std::move(*it);
    FItemList.erase(it);
    removed->FOwner = nullptr;
    return removed;
}

void TCustomTicketItem::Clear()
{
    for (const auto &sub : FItemList)
        ForgetOpenBlocks(sub.get());
    while (!FItemList.empty())
        FItemList.pop_back();
}

void TCustomTicketItem::ForgetOpenBlocks(const TCustomTicketItem *Item) const
{
    if (FContext)
        FContext->ForgetOpenBlocks(Item);
}

TCustomTicketItem *TCustomTicketItem::GetItems(int Index) const
{
    if (FItemList.empty())
        return nullptr;
    if (Index < 0 || Index >= GetCount())
        throw ETicketListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItemList[size_t(Index)].get();
}

TCustomTicketItem *TCustomTicketItem::FindSubitem(int Code) const
{
    for (const auto &sub : FItemList)
        if (sub->n_Code == Code)
            return sub.get();
    return nullptr;
}

int TCustomTicketItem::CountSubItems() const
{
    int count = 0;
    for (const auto &sub : FItemList)
        if (sub->n_Code == N_CODE_NOT_CHANGE_COURSE)
            count += sub->n_Qty;
    return count;
}

bool TCustomTicketItem::GetIsRemark() const
{
    return n_Code == N_CODE_REMARK || n_Code == N_CODE_TICKETREMARK || n_Code == N_CODE_SERIALNUMBER;
}

bool TCustomTicketItem::HasProduct() const
{
    return IsProduct() || std::any_of(FItemList.begin(), FItemList.end(), [](const auto &sub) { return sub->IsProduct(); });
}

bool TCustomTicketItem::IsBare() const
{
    return (n_Code == N_CODE_MESSAGE && !JoinOverMessage) || n_Code == N_CODE_CLIENT_DISCOUNT
        || n_Code == N_CODE_TICKET_DISCOUNT || (n_ExtCode & (ITEM_EXT_CODE_ENTRANCE | ITEM_EXT_CODE_JOIN_BARE));
}

void TCustomTicketItem::SetNoJoin(bool Value)
{
    n_ExtType = Value ? (n_ExtType | ITEM_EXT_TYPE_NO_JOIN) : (n_ExtType & ~ITEM_EXT_TYPE_NO_JOIN);
}

void TCustomTicketItem::SetCorrection(bool Value)
{
    n_ExtCode = Value ? (n_ExtCode | ITEM_EXT_CODE_CORRECTION) : (n_ExtCode & ~ITEM_EXT_CODE_CORRECTION);
}

int TCustomTicketItem::GetAutoQty() const
{
    return int(n_Provis.Raw() / Money::Scale);
}

void TCustomTicketItem::SetAutoQty(int Value)
{
    n_Provis = Money::FromInt(Value);
}

bool TCustomTicketItem::GetUpdatingDiscounts() const
{
    return FContext && FContext->FUpdatingDiscounts;
}

QString TCustomTicketItem::GetCPrint() const
{
    return QString::number(n_Print);
}

void TCustomTicketItem::SetCPrint(const QString &Text)
{
    n_Print = BinPrint(Text);
}

int TCustomTicketItem::GetDepth() const
{
    int deepest = -1;
    for (const auto &sub : FItemList)
        deepest = std::max(deepest, sub->GetDepth());
    return deepest + 1;
}

void TCustomTicketItem::Assign(const TCustomTicketItem &Source)
{
    CopyFrom(Source, false);
}

void TCustomTicketItem::AssignAsStored(const TCustomTicketItem &Source)
{
    CopyFrom(Source, true);
}

void TCustomTicketItem::CopyFrom(const TCustomTicketItem &Source, bool asStored)
{
    if (&Source == this)
        return;
    // Copy first: the source may be one of this line's own sub-lines.
    const TTicketItemFields fields = Source;
    std::vector<std::unique_ptr<TCustomTicketItem>> copies;
    for (const auto &sub : Source.FItemList) {
        auto copy = CreateOfSameClass();
        copy->CopyFrom(*sub, asStored);
        copies.push_back(std::move(copy));
    }
    Clear();
    static_cast<TTicketItemFields &>(*this) = fields;
    for (auto &copy : copies) {
        const bool courseChange = copy->n_Code == N_CODE_CHANGE_COURSE;
        const int course = copy->n_Qty;
        Add(std::move(copy), asStored);
        if (courseChange)
            CourseId = course;
    }
}

void TCustomTicketItem::ChangeQty(int Qty, bool MainItemOnly)
{
    if (n_Code == N_CODE_PRODUCT_PROMO) {
        n_Qty = Qty;
        n_TotalPrice = (n_Price - n_UnitPrice) * Qty;
        return;
    }
    if (!IsProduct() && !IsPromoSetCode(n_Code))
        return;
    const int oldQty = n_Qty;
    if (!FItemList.empty() && !MainItemOnly) {
        const int courseQty = CountSubItems();
        if (oldQty != courseQty || oldQty < Qty) {
            // Scale every sub-line; from a quantity of 0 there is nothing to scale by, so they become 0.
            for (int i = GetCount() - 1; i >= 0; --i) {
                TCustomTicketItem *sub = FItemList[size_t(i)].get();
                const int newQty = oldQty == 0 ? 0 : int(std::int64_t(sub->n_Qty) * Qty / oldQty);
                if (sub->IsProduct() && newQty == 0)
                    Remove(sub);
                else
                    sub->ChangeQty(newQty, false);
            }
        } else if (Qty < 0) {
            for (int i = GetCount() - 1; i >= 0; --i) {
                TCustomTicketItem *sub = FItemList[size_t(i)].get();
                if (!sub->IsProduct())
                    continue;
                if (sub->n_Qty < std::abs(Qty))
                    sub->ChangeQty(-sub->n_Qty, false);
                else
                    sub->ChangeQty(Qty, false);
            }
        } else {
            int rest = oldQty - Qty;
            for (int i = GetCount() - 1; i >= 0 && rest > 0; --i) {
                TCustomTicketItem *sub = FItemList[size_t(i)].get();
                if (sub->IsProduct() && sub->n_Qty <= rest) {
                    rest -= sub->n_Qty;
                    Remove(sub);
                } else {
                    sub->ChangeQty(rest, false);
                    break;
                }
            }
        }
        if (FItemList.empty())
            n_ExtCode &= ~ITEM_EXT_CODE_START_BLOCK;
        else
            FItemList.back()->n_ExtCode |= ITEM_EXT_CODE_STOP_BLOCK;
    }
    // Discount parts follow the quantity; a line of quantity 0 has nothing to scale by.
    n_ProductDiscount = Scale(n_ProductDiscount, Qty, oldQty);
    n_TicketDiscount = Scale(n_TicketDiscount, Qty, oldQty);
    n_ClientDiscount = Scale(n_ClientDiscount, Qty, oldQty);
    n_PromoDiscount = Scale(n_PromoDiscount, Qty, oldQty);
    if (n_PromoType == 3)
        n_PromoPercent = Scale(n_PromoPercent, Qty, oldQty);
    n_Discount = n_ProductDiscount + n_TicketDiscount + n_ClientDiscount + n_PromoDiscount;
    if (GetMenuItem())
        n_MenuPrice = Scale(n_MenuPrice, Qty, oldQty);
    n_Qty = Qty;
    n_Price = n_UnitPrice * Qty;
    n_TotalPrice = n_Price - n_Discount;
}

void TCustomTicketItem::Annulate()
{
    n_Job_Cost = -n_Job_Cost;
    if (IsProduct() || IsPromoSetCode(n_Code)) {
        n_Selected = 0;
        n_Qty = -n_Qty;
        for (Money *m : {&n_Price, &n_TotalPrice, &n_Discount, &n_ProductDiscount, &n_TicketDiscount,
                         &n_ClientDiscount, &n_PromoDiscount, &n_TotCost})
            *m = -*m;
        if (GetMenuItem())
            n_MenuPrice = -n_MenuPrice;
    } else if (IsPayment()) {
        n_TotalPrice = -n_TotalPrice;
    } else if (n_Code == N_CODE_SUBTOTAL) {
        n_Qty = -n_Qty;
        n_TotalPrice = -n_TotalPrice;
    } else if (n_Code == N_CODE_REPCRDREST) {
        std::swap(n_UnitPrice, n_TotalPrice);
        n_Price = -n_Price;
        n_Provis = -n_Provis;
    }
    for (const auto &sub : FItemList)
        sub->Annulate();
}

void TCustomTicketItem::CommitMenu()
{
    if (!GetMenuItem())
        return;
    n_MenuPrice = n_Price;
    Money parts;
    for (const auto &sub : FItemList)
        parts += sub->GetTotalWODeposit();
    n_Price = (n_TotalPrice + n_Discount) - parts;
    // A menu of quantity 0 is priced as one.
    n_UnitPrice = n_Qty == 0 ? n_Price : Scale(n_Price, 1, n_Qty);
    n_TotalPrice = n_Price - n_Discount;
}

void TCustomTicketItem::RecoverMenu()
{
    if (!GetMenuItem())
        return;
    Money parts;
    for (const auto &sub : FItemList)
        parts += sub->GetTotalWODeposit();
    n_MenuPrice = parts + n_Price;
}

template <typename Result, typename Fn> Result TCustomTicketItem::SumOverLines(Fn own) const
{
    Result total = IsProduct() ? own(*this) : Result();
    for (const auto &sub : FItemList)
        total += sub->template SumOverLines<Result>(own);
    return total;
}

Money TCustomTicketItem::GetTotalPrice() const
{
    return SumOverLines<Money>([](const TCustomTicketItem &line) { return line.n_TotalPrice; });
}

int TCustomTicketItem::GetTotalQty() const
{
    if (GetMenuItem())
        return n_Qty;
    int total = IsProduct() ? n_Qty : 0;
    for (const auto &sub : FItemList)
        total += sub->GetTotalQty();
    return total;
}

Money TCustomTicketItem::GetTotalWODeposit() const
{
    return SumOverLines<Money>([](const TCustomTicketItem &line) { return line.GetIsDeposit() ? Money() : line.n_TotalPrice; });
}

Money TCustomTicketItem::Discount() const
{
    return SumOverLines<Money>([](const TCustomTicketItem &line) { return line.n_Discount; });
}

Money TCustomTicketItem::GetTicketDiscount() const
{
    return SumOverLines<Money>([](const TCustomTicketItem &line) { return line.n_TicketDiscount; });
}

Money TCustomTicketItem::GetProductDiscount() const
{
    return SumOverLines<Money>([](const TCustomTicketItem &line) { return line.n_ProductDiscount; });
}

Money TCustomTicketItem::ClientDiscount() const
{
    return SumOverLines<Money>([](const TCustomTicketItem &line) { return line.n_ClientDiscount; });
}

Money TCustomTicketItem::PromoDiscount() const
{
    return SumOverLines<Money>([](const TCustomTicketItem &line) { return line.n_PromoDiscount; });
}

void TCustomTicketItem::SetTicketDiscountPercent(Money Value)
{
    const bool updating = GetUpdatingDiscounts();
    if (n_Code == N_CODE_FIRSTLINE) {
        n_DiscPerc = Value;
        if (!updating)
            n_TicketDiscount = Money();
    }
    if (!updating)
        DoTicketDiscount(Value);
    if (!GetMenuItem())
        for (const auto &sub : FItemList)
            sub->SetTicketDiscountPercent(Value);
}

void TCustomTicketItem::SetClientDiscountPercent(Money Value)
{
    if (n_Code == N_CODE_FIRSTLINE)
        n_ClientDiscount = Value;
    DoClientDiscount(Value);
    if (!GetMenuItem())
        for (const auto &sub : FItemList)
            sub->SetClientDiscountPercent(Value);
}

void TCustomTicketItem::SetTicketDiscount(Money Value)
{
    if (n_Code == N_CODE_FIRSTLINE) {
        n_DiscPerc = Money();
        n_TicketDiscount = Value;
    }
}

void TCustomTicketItem::SetPriceLevel(int Level)
{
    if (n_Code == N_CODE_FIRSTLINE) {
        n_Qty = Level;
        n_DiscPerc = Money();
    }
    for (const auto &sub : FItemList)
        sub->SetPriceLevel(Level);
    DoPriceLevel(Level);
}

template <typename Fn> void TCustomTicketItem::ForSelfAndSubItems(Fn fn)
{
    fn(*this);
    for (const auto &sub : FItemList)
        sub->ForSelfAndSubItems(fn);
}

void TCustomTicketItem::SetTicket(int Value)
{
    ForSelfAndSubItems([Value](TCustomTicketItem &line) { line.n_Ticket = Value; });
}

void TCustomTicketItem::SetDateTime(TDateTime Value)
{
    ForSelfAndSubItems([Value](TCustomTicketItem &line) { line.d_DateTime = Value; });
}

void TCustomTicketItem::SetPos(int Value)
{
    ForSelfAndSubItems([Value](TCustomTicketItem &line) { line.n_Pos = Value; });
}

void TCustomTicketItem::SetUser(int Value)
{
    ForSelfAndSubItems([Value](TCustomTicketItem &line) { line.n_User = Value; });
}

void TCustomTicketItem::SetSaleType(int Value)
{
    ForSelfAndSubItems([Value](TCustomTicketItem &line) { line.n_SaleType = Value; });
}

void TCustomTicketItem::SetTypeNr(int Value)
{
    ForSelfAndSubItems([Value](TCustomTicketItem &line) {
        if (!line.IsPayment())
            line.n_TypeNr = Value;
    });
}

void TCustomTicketItem::SetType(int Value)
{
    ForSelfAndSubItems([Value](TCustomTicketItem &line) { line.n_Type = Value; });
}

void TCustomTicketItem::SetBusUnit(int Value)
{
    ForSelfAndSubItems([Value](TCustomTicketItem &line) { line.n_BusinessUnit = Value; });
}

void TCustomTicketItem::SetEntityID(int Value)
{
    ForSelfAndSubItems([Value](TCustomTicketItem &line) { line.n_EntityID = Value; });
}

void TCustomTicketItem::SetOrderId(int Value)
{
    ForSelfAndSubItems([Value](TCustomTicketItem &line) { line.FOrderId = Value; });
}

void TCustomTicketItem::SetContext(TCustomTicketContext *Value)
{
    ForSelfAndSubItems([Value](TCustomTicketItem &line) { line.FContext = Value; });
}

void TCustomTicketItem::DoTicketDiscount(Money) {}
void TCustomTicketItem::DoClientDiscount(Money) {}
void TCustomTicketItem::DoProductDiscount() {}
void TCustomTicketItem::DoPriceLevel(int) {}

QString TCustomTicketItem::GetPosName() const
{
    return QStringLiteral("PEVRANE");
}

int TCustomTicketItem::GetUserID() const
{
    return 0;
}

// The names come from the shared name provider while somebody holds it.
QString TCustomTicketItem::GetUserName() const
{
    const TProxiViewer *names = ProxiViewer();
    return names ? names->GetUserName(n_User) : QString();
}

QString TCustomTicketItem::GetClientName(int ClientID) const
{
    const TProxiViewer *names = ProxiViewer();
    return names ? names->GetClientName(ClientID) : QString();
}
