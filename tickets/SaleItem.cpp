/*
 * Holds one line of a sale document as a tree: a line owns its sub-lines, and its gross, net, VAT
 * and discount amounts come from its own fields and theirs. Setters that touch quantity, price or
 * discount update the stored line price where needed and then ask the owner to redo the discounts;
 * readers only combine stored results. The grid reaches these values by ID. Saving numbers the
 * tree parent first and writes one row per line; loading hangs each row under a parent found by
 * ID, so a parent must be read before its sub-lines.
 */
#include "tickets/SaleItem.h"
#include "foundation/DateTimeFormat.h"

#include "core/MoneyHelpers.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/ProductsList.h"
#include "products/RetailUtils.h"

#include <QDateTime>
#include <algorithm>
#include <climits>
#include <cmath>

namespace SaleLine {

// Amounts of a line are kept to four decimals, so the VAT helpers always get four.
constexpr int AmountDecimals = 4;

// Bits of the PROPERTIES column. They are stored, so existing values must keep their meaning: a
// menu with VAT included is 1 + 4 = 5.
enum : int { PropMenu = 1, PropQuantumSet = 2, PropVatInclude = 4 };

// Holds a wide result at the nearest int limit, where a plain cast would change it to an unrelated
// number.
int ClampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

// `qty` × `unitPrice`, held at the ends of the range instead of wrapping around.
Money TimesQty(Money unitPrice, int qty)
{
    // Multiplying the raw integer by a whole quantity needs no rounding. On overflow the sign is
    // taken from the operands: different signs give the lowest value, equal signs the highest.
    std::int64_t raw = 0;
    if (__builtin_mul_overflow(unitPrice.Raw(), std::int64_t(qty), &raw))
        raw = (unitPrice.Raw() < 0) != (qty < 0) ? INT64_MIN : INT64_MAX;
    return Money::FromRaw(raw);
}

// Computes part × scale / whole, cut toward zero: 3 × 1 / 2 gives 1. The product of two ints fits
// in 64 bits, so only the final result needs clamping, and a whole of 0 gives 0 instead of a
// division by zero.
int Proportion(int part, int scale, int whole)
{
    return whole == 0 ? 0 : ClampToInt(qint64(part) * scale / whole);
}

// A grid's value as money: a Money, a number or a text; false for anything else.
bool MoneyOfVariant(const QVariant &value, Money &money)
{
    if (value.metaType() == QMetaType::fromType<Money>()) {
        money = value.value<Money>();
        return true;
    }
    bool ok = false;
    if (value.typeId() == QMetaType::QString)
        money = Money::Parse(value.toString(), &ok);
    else if (value.canConvert<double>()) {
        // Infinities, NaN and magnitudes of 9e14 or more are refused before they reach the
        // conversion to Money.
        const double number = value.toDouble(&ok);
        ok = ok && std::isfinite(number) && std::abs(number) < 9e14;
        if (ok)
            money = Money::FromDouble(number);
    }
    return ok;
}

// The value is read as 64 bits first, so one beyond the int range is refused rather than cut down.
// On failure `number` is left as it was.
bool IntOfVariant(const QVariant &value, int &number)
{
    bool ok = false;
    const qint64 wide = value.toLongLong(&ok);
    if (ok && wide >= INT_MIN && wide <= INT_MAX)
        number = int(wide);
    return ok && wide >= INT_MIN && wide <= INT_MAX;
}

void SetCurrency(TTable &table, const char *column, Money value)
{
    table.FieldByName(QString::fromLatin1(column)).SetAsCurrencyRaw(value.Raw());
}

Money Currency(TTable &table, const char *column)
{
    return Money::FromRaw(table.FieldByName(QString::fromLatin1(column)).AsCurrencyRaw());
}

int Integer(TTable &table, const char *column)
{
    return table.FieldByName(QString::fromLatin1(column)).AsInteger();
}

} // namespace SaleLine

TSaleItem::TSaleItem(TSaleItemOwner *owner) : FOwner(owner)
{
}

TSaleItem::~TSaleItem() = default;

// ---- sub-lines ----

void TSaleItem::Add(std::unique_ptr<TSaleItem> line)
{
    if (!line)
        return;
    line->FParent = this;
    FItems.push_back(std::move(line));
}

// Hands the line back to the caller with its parent link cut. Only direct sub-lines are searched;
// for any other line the result is null and nothing changes.
std::unique_ptr<TSaleItem> TSaleItem::Remove(TSaleItem *line)
{
    const auto it = std::find_if(FItems.begin(), FItems.end(), [line](const auto &item) { return item.get() == line; });
    if (it == FItems.end())
        return nullptr;
    // Ownership has to leave the vector before the erase, which would otherwise destroy the line.
    std::unique_ptr<TSaleItem> taken = std::move(*it);
    FItems.erase(it);
    taken->FParent = nullptr;
    return taken;
}

void TSaleItem::Clear()
{
    FItems.clear();
}

int TSaleItem::Depth() const
{
    int depth = 0;
    for (const TSaleItem *parent = FParent; parent; parent = parent->FParent)
        ++depth;
    return depth;
}

// ---- setters ----

Money TSaleItem::ProductVat() const
{
    if (!FProduct)
        return Money();
    return GetVatPercent(FOwner && FOwner->TakeOut() ? FProduct->TakeOutVatID : FProduct->VatID);
}

// FPrice is derived and must follow each change of unit price or quantity. The amounts read it
// without recomputing it.
void TSaleItem::UpdatePrice()
{
    FPrice = SaleLine::TimesQty(FUnitPrice, FQty);
}

void TSaleItem::ZeroDiscounts()
{
    FProductDiscount = FClientDiscount = FDocDiscount = FPromoDiscount = FDiscount = Money();
}

// The discount rules live with the owner; a line without one keeps the discount amounts it has.
void TSaleItem::DoDiscounts()
{
    if (FOwner)
        FOwner->DoDiscounts(*this);
}

// A new product starts the line over with quantity 1 and no sub-lines, and drops a row kept from
// loading, which a save would otherwise write back in place of the new product. Null only detaches
// the product and leaves quantity and price alone. Without an owner there is no price level, so
// the unit price stays.
void TSaleItem::SetProduct(TProductInfo *product)
{
    FProduct = product;
    if (product) {
        FUnloadedRow.clear();
        Clear();
        FQty = 1;
        FDocDiscount = FProductDiscount = Money();
        if (FOwner) {
            const Money rate = ProductVat();
            const Money price = product->GetPrice(FOwner->PriceLevel());
            FVatInclude = FOwner->VatInclude();
            FVat = FVatInclude ? rate : Money();
            FUnitPrice = FVatInclude ? price : PriceExcVat(SaleLine::AmountDecimals, rate, price);
        }
        UpdatePrice();
    }
    DoDiscounts();
}

// Sub-lines keep their proportion to the line: going from 2 to 5 turns a sub-line of 4 into 4 × 5
// / 2 = 10. The scaling divides by the old quantity, so FQty may only be replaced after the loop.
void TSaleItem::SetQty(int qty)
{
    if (FQty == 0 || qty == 0) {
        // From 0 there is no proportion to scale by; to 0 nothing is left to discount.
        Clear();
        ZeroDiscounts();
    } else {
        for (std::size_t i = 0; i < FItems.size();) {
            TSaleItem &sub = *FItems[i];
            const int scaled = SaleLine::Proportion(qty, sub.FQty, FQty);
            // A sub-line scaled down to nothing is removed; the index stays put because the next
            // one has moved into its place.
            if (scaled == 0) {
                FItems.erase(FItems.begin() + std::ptrdiff_t(i));
                continue;
            }
            sub.SetQty(scaled);
            ++i;
        }
    }
    FQty = qty;
    UpdatePrice();
    DoDiscounts();
    if (!FItems.empty() && FOwner)
        FOwner->ChangeDetails(*this);
}

// Spreads the treated quantity by the same proportion: with 2 of 4 treated, a sub-line of 8 gets
// 4. On a line with quantity 0 the sub-lines get 0.
void TSaleItem::SetTreated(int treated)
{
    for (const auto &sub : FItems)
        sub->SetTreated(SaleLine::Proportion(treated, sub->FQty, FQty));
    FTreated = treated;
}

void TSaleItem::SetUnitPrice(Money price)
{
    FUnitPrice = price;
    UpdatePrice();
    DoDiscounts();
}

// FUnitPrice is kept at the line's own VAT rate, so a net price is converted first and then takes
// the usual path through SetUnitPrice.
void TSaleItem::SetUnitPriceExVat(Money net)
{
    SetUnitPrice(PriceIncVat(SaleLine::AmountDecimals, FVat, net));
}

// A text equal to the product's long name is stored as empty, so the description goes on following
// the product.
void TSaleItem::SetDescription(const QString &text)
{
    FName = FProduct && text == FProduct->LongName ? QString() : text;
}

void TSaleItem::SetDiscountPercent(Money percent)
{
    FDiscountPercent = percent;
    DoDiscounts();
}

// Sub-lines are repriced before the line itself. A line without a product has no list price and
// only gets its discounts redone.
void TSaleItem::SetPriceLevel(int level)
{
    for (const auto &sub : FItems)
        sub->SetPriceLevel(level);
    if (FProduct) {
        const Money price = FProduct->GetPrice(level);
        // A line without VAT carries the rate 0: the net price comes from the product's rate.
        FUnitPrice = FVatInclude ? price : PriceExcVat(SaleLine::AmountDecimals, ProductVat(), price);
        UpdatePrice();
    }
    DoDiscounts();
}

void TSaleItem::SetVatInclude(bool include)
{
    // A till's sale keeps the VAT the till charged: its ticket in the journal counts it so.
    if (LookupType() == ltTicket)
        return;
    for (const auto &sub : FItems)
        sub->SetVatInclude(include);
    // A line without a product has no rate to convert with, and a repeated call must not add or
    // take off VAT a second time. The sub-lines have been handled by then, as their state may
    // differ from this line's.
    if (!FProduct || FVatInclude == include)
        return;
    // The order differs between the branches: adding VAT needs the new rate set first, while
    // taking it off needs the old rate before it is zeroed. At 21%, 121 becomes 100 and only then
    // does the rate turn 0.
    if (include) {
        FVat = ProductVat();
        FUnitPrice = PriceIncVat(SaleLine::AmountDecimals, FVat, FUnitPrice);
    } else {
        FUnitPrice = PriceExcVat(SaleLine::AmountDecimals, FVat, FUnitPrice);
        FVat = Money();
    }
    FVatInclude = include;
    UpdatePrice();
    DoDiscounts();
}

// Only the rate changes; unit price, line price and discounts stay. Products whose
// TakeOutVatAccount is 0 keep their present rate in both directions.
void TSaleItem::SetTakeOut(bool takeOut)
{
    for (const auto &sub : FItems)
        sub->SetTakeOut(takeOut);
    // A line without VAT keeps the rate 0, or its amounts without VAT would take the VAT off twice.
    if (FProduct && FVatInclude && FProduct->TakeOutVatAccount != 0)
        FVat = GetVatPercent(takeOut ? FProduct->TakeOutVatID : FProduct->VatID);
}

// ---- readers ----

QString TSaleItem::GetDescription() const
{
    if (!FName.isEmpty())
        return FName;
    return FProduct ? FProduct->LongName : QString();
}

int TSaleItem::GetPLU() const
{
    return FProduct ? FProduct->PLU() : 0;
}

QString TSaleItem::GetArticle() const
{
    return FProduct ? FProduct->Article : QString();
}

QString TSaleItem::GetEAN() const
{
    return FProduct && FProduct->StockInfo ? FProduct->StockInfo->Barcode : QString();
}

// FVat is a fraction, so 0.21 is multiplied by 100 to read 21.00, padded on the left to six
// characters. A line without VAT gives an empty text rather than 0%.
QString TSaleItem::GetVatName() const
{
    if (!FVatInclude)
        return QString();
    return QStringLiteral("%1%").arg((FVat * Money::FromInt(100)).ToString(2), 6);
}

// A negative percentage on the line means it has none of its own and the owner's applies. Zero
// counts as set, so a line can refuse the client's discount.
Money TSaleItem::GetClientDiscountPercent() const
{
    if (FClientDiscountPercent >= Money())
        return FClientDiscountPercent;
    return FOwner ? FOwner->ClientDiscountPercent() : Money();
}

// Follows the same rule as the client percentage: negative falls back to the owner's, zero does
// not.
Money TSaleItem::GetDocDiscountPercent() const
{
    if (FDocDiscountPercent >= Money())
        return FDocDiscountPercent;
    return FOwner ? FOwner->DiscountPercent() : Money();
}

namespace SaleLine {

// Takes the reader as a member pointer. The readers passed in call this again for their own
// sub-lines, so a sum covers the whole tree below.
template <class Amount>
Money SumOfSubItems(const std::vector<std::unique_ptr<TSaleItem>> &items, Amount amount)
{
    Money sum;
    for (const auto &item : items)
        sum += ((*item).*amount)();
    return sum;
}

} // namespace SaleLine

// A menu's price covers its parts, so its own share is what remains after the direct sub-lines: a
// menu of 10.00 with parts of 3.00 and 2.00 keeps 5.00. The share is negative when the parts cost
// more than the menu.
Money TSaleItem::GetMenuBruttoAmount() const
{
    if (!IsMenu)
        return Money();
    Money own = FPrice;
    for (const auto &sub : FItems)
        own -= sub->FPrice;
    return own;
}

Money TSaleItem::GetBruttoAmount() const
{
    if (!FProduct)
        return SaleLine::SumOfSubItems(FItems, &TSaleItem::GetBruttoAmount);
    // The parts of a menu are already in its price; adding them here would count them twice.
    if (IsMenu)
        return FPrice;
    return FPrice + SaleLine::SumOfSubItems(FItems, &TSaleItem::GetBruttoAmount);
}

// Each part loses VAT at its own rate, as a menu may mix rates. The line contributes only its own
// share, which keeps menu parts from being counted twice.
Money TSaleItem::GetBruttoAmountExVat() const
{
    if (!FProduct)
        return IsQuantumSet ? SaleLine::SumOfSubItems(FItems, &TSaleItem::GetBruttoAmountExVat) : Money();
    const Money own = IsMenu ? GetMenuBruttoAmount() : FPrice;
    return PriceExcVat(SaleLine::AmountDecimals, FVat, own) + SaleLine::SumOfSubItems(FItems, &TSaleItem::GetBruttoAmountExVat);
}

Money TSaleItem::GetNettoAmount() const
{
    return GetBruttoAmount() - GetTotalDiscount();
}

// Works like the gross amount without VAT, but takes the line's own discount off before the VAT;
// each sub-line takes off its own.
Money TSaleItem::GetNettoExVat() const
{
    if (!FProduct)
        return IsQuantumSet ? SaleLine::SumOfSubItems(FItems, &TSaleItem::GetNettoExVat) : Money();
    const Money own = IsMenu ? GetMenuBruttoAmount() : FPrice;
    return PriceExcVat(SaleLine::AmountDecimals, FVat, own - FDiscount) + SaleLine::SumOfSubItems(FItems, &TSaleItem::GetNettoExVat);
}

Money TSaleItem::GetBruttoVatAmount() const
{
    return GetBruttoAmount() - GetBruttoAmountExVat();
}

Money TSaleItem::GetNettoVatAmount() const
{
    return GetNettoAmount() - GetNettoExVat();
}

Money TSaleItem::GetUnitPriceExVat() const
{
    // A menu's parts may carry different rates, so no single rate fits its unit price; the total
    // without VAT is divided by the quantity instead. Quantity 0 has to give zero, as there is
    // nothing to divide by.
    if (FProduct && IsMenu)
        return FQty == 0 ? Money() : GetBruttoAmountExVat().Div(Money::FromInt(FQty));
    return PriceExcVat(SaleLine::AmountDecimals, FVat, FUnitPrice);
}

Money TSaleItem::GetMenuBruttoAmountExVat() const
{
    return IsMenu ? PriceExcVat(SaleLine::AmountDecimals, FVat, GetMenuBruttoAmount()) : Money();
}

Money TSaleItem::GetMenuNettoAmount() const
{
    return IsMenu ? GetMenuBruttoAmount() - FDiscount : Money();
}

Money TSaleItem::GetMenuNettoExVat() const
{
    return IsMenu ? PriceExcVat(SaleLine::AmountDecimals, FVat, GetMenuNettoAmount()) : Money();
}

// The line's own price less its own discount, without sub-lines. For a menu this is the whole menu
// price, unlike GetMenuNettoAmount, which leaves the parts out.
Money TSaleItem::GetItemNettoAmount() const
{
    return FProduct ? FPrice - FDiscount : Money();
}

Money TSaleItem::GetItemNettoExVat() const
{
    return FProduct ? PriceExcVat(SaleLine::AmountDecimals, FVat, FPrice - FDiscount) : Money();
}

Money TSaleItem::GetItemBruttoAmountExVat() const
{
    return FProduct ? PriceExcVat(SaleLine::AmountDecimals, FVat, FPrice) : Money();
}

Money TSaleItem::GetProdDiscount() const
{
    return FProductDiscount + SaleLine::SumOfSubItems(FItems, &TSaleItem::GetProdDiscount);
}

Money TSaleItem::GetDocDiscount() const
{
    return FDocDiscount + SaleLine::SumOfSubItems(FItems, &TSaleItem::GetDocDiscount);
}

Money TSaleItem::GetClientDiscount() const
{
    return FClientDiscount + SaleLine::SumOfSubItems(FItems, &TSaleItem::GetClientDiscount);
}

Money TSaleItem::GetPromoDiscount() const
{
    return FPromoDiscount + SaleLine::SumOfSubItems(FItems, &TSaleItem::GetPromoDiscount);
}

// FDiscount is the line's own total, so this sums the tree without adding up the separate discount
// steps again.
Money TSaleItem::GetTotalDiscount() const
{
    return FDiscount + SaleLine::SumOfSubItems(FItems, &TSaleItem::GetTotalDiscount);
}

// Counts the line itself and all levels below it: a line with two sub-lines gives 3.
int TSaleItem::RecordCount() const
{
    int count = 1;
    for (const auto &sub : FItems)
        count += sub->RecordCount();
    return count;
}

// Matches on PLU and unit price and ignores quantity. Only direct sub-lines are looked at, and the
// first match wins.
TSaleItem *TSaleItem::FindSubItem(const TSaleItem &line) const
{
    for (const auto &sub : FItems)
        if (sub->GetPLU() == line.GetPLU() && sub->FUnitPrice == line.FUnitPrice)
            return sub.get();
    return nullptr;
}

// ---- grid values ----

QVariant TSaleItem::GetValue(int valueIndex) const
{
    // These IDs are shared with the grid's column definitions, so renumbering a case here means
    // renumbering the columns as well.
    switch (valueIndex) {
    case 1: return GetDescription();
    case 2: return GetPLU();
    case 3: return GetArticle();
    case 4: return GetEAN();
    case 5: return FQty;
    case 6: return GetVatName();
    case 7: return QVariant::fromValue(FUnitPrice);
    case 8: return QVariant::fromValue(GetUnitPriceExVat());
    case 9: return QVariant::fromValue(GetBruttoAmount());
    case 10: return QVariant::fromValue(GetBruttoAmountExVat());
    case 11: return QVariant::fromValue(FDiscountPercent);
    case 12: return QVariant::fromValue(GetProdDiscount());
    case 13: return QVariant::fromValue(GetDocDiscount());
    case 14: return QVariant::fromValue(GetTotalDiscount());
    case 15: return QVariant::fromValue(FPromoPercent);
    case 16: return QVariant::fromValue(GetPromoDiscount());
    case 17: return QVariant::fromValue(GetNettoAmount());
    case 18: return QVariant::fromValue(GetNettoExVat());
    case 19: return QVariant::fromValue(GetBruttoVatAmount());
    case 20: return QVariant::fromValue(GetNettoVatAmount());
    case 21: return QVariant::fromValue(GetClientDiscount());
    default: return QVariant();
    }
}

void TSaleItem::SetValue(int valueIndex, const QVariant &value)
{
    Money money;
    int number = 0;
    // Only description, quantity, unit price with or without VAT and discount percentage can be
    // written. A value that cannot be read, or an ID outside these, returns early, so the base
    // class hears only of accepted changes.
    switch (valueIndex) {
    case 1:
        SetDescription(value.toString());
        break;
    case 5:
        // A negative quantity is refused only when there is an owner that does not take one.
        if (!SaleLine::IntOfVariant(value, number) || (number < 0 && FOwner && !FOwner->TakesNegativeQty()))
            return;
        SetQty(number);
        break;
    case 7:
    case 8:
    case 11:
        if (!SaleLine::MoneyOfVariant(value, money))
            return;
        if (valueIndex == 7)
            SetUnitPrice(money);
        else if (valueIndex == 8)
            SetUnitPriceExVat(money);
        else
            SetDiscountPercent(money);
        break;
    default:
        return;
    }
    TqObject::SetValue(valueIndex, value);
}

// ---- copy and join ----

void TSaleItem::Assign(const TSaleItem &line)
{
    if (&line == this)
        return;
    // Fields are copied directly rather than through the setters, so the amounts arrive exactly as
    // they were and no discounts are redone. Owner, parent and ID stay this line's own.
    FProduct = line.FProduct;
    FQty = line.FQty;
    FName = line.FName;
    FVat = line.FVat;
    FUnitPrice = line.FUnitPrice;
    FPrice = line.FPrice;
    FDiscountPercent = line.FDiscountPercent;
    FProductDiscount = line.FProductDiscount;
    FClientDiscountPercent = line.FClientDiscountPercent;
    FClientDiscount = line.FClientDiscount;
    FDocDiscountPercent = line.FDocDiscountPercent;
    FDocDiscount = line.FDocDiscount;
    FDiscount = line.FDiscount;
    FPromoID = line.FPromoID;
    FPromoType = line.FPromoType;
    FPromoPercent = line.FPromoPercent;
    FPromoDiscount = line.FPromoDiscount;
    IsMenu = line.IsMenu;
    IsQuantumSet = line.IsQuantumSet;
    FVatInclude = line.FVatInclude;
    FTreated = line.FTreated;
    FUnloadedRow = line.FUnloadedRow;
    // Sub-lines are created by the owner, so a line without one copies the fields and leaves its
    // own sub-lines alone.
    if (!FOwner)
        return;
    Clear();
    for (const auto &sub : line.FItems) {
        std::unique_ptr<TSaleItem> copy = FOwner->CreateSaleItem();
        copy->Assign(*sub);
        // A master link to the copied line is turned to this line; a link to any other line is
        // kept as it is.
        copy->FMaster = sub->FMaster == &line ? this : sub->FMaster;
        Add(std::move(copy));
    }
}

// Lines taken from an order, delivery or ticket never join, as each must keep its link to that
// document. Differing prices or discount percentages also keep lines apart, since one line can
// hold only one of each.
bool TSaleItem::CanJoin(const TSaleItem &line) const
{
    return LookupType() == ltNone && line.LookupType() == ltNone && GetPLU() == line.GetPLU()
           && FUnitPrice == line.FUnitPrice && FDiscountPercent == line.FDiscountPercent;
}

bool TSaleItem::JoinSubItems(const TSaleItem &line) const
{
    // Equal counts are not enough, so the search runs both ways: with parts A, A against A, B each
    // A is found, and only the reverse search notices that B is missing. Quantities are not
    // compared.
    if (FItems.size() != line.FItems.size())
        return false;
    for (const auto &sub : FItems)
        if (!line.FindSubItem(*sub))
            return false;
    for (const auto &sub : line.FItems)
        if (!FindSubItem(*sub))
            return false;
    return true;
}

bool TSaleItem::Join(const TSaleItem &line)
{
    if (&line == this || !CanJoin(line) || !JoinSubItems(line))
        return false;
    // Added in 64 bits so the sum itself cannot overflow before the range check.
    const qint64 sum = qint64(FQty) + line.FQty;
    if (sum < INT_MIN || sum > INT_MAX)
        return false;   // a quantity the line cannot hold: the lines stay apart
    // SetQty also scales the sub-lines and redoes the discounts. The other line is not changed;
    // dropping it is left to the caller.
    SetQty(int(sum));
    return true;
}

// ---- stored form ----

std::span<const std::pair<const char *, int TSaleItem::*>> TSaleItem::IntegerColumns()
{
    static const std::pair<const char *, int TSaleItem::*> columns[] = {
        {"QTY", &TSaleItem::FQty}, {"PROMO_ID", &TSaleItem::FPromoID}, {"PROMO_TYPE", &TSaleItem::FPromoType},
        {"TREATED", &TSaleItem::FTreated}};
    return columns;
}

std::span<const std::pair<const char *, Money TSaleItem::*>> TSaleItem::MoneyColumns()
{
    static const std::pair<const char *, Money TSaleItem::*> columns[] = {
        {"VAT", &TSaleItem::FVat},
        {"UNIT_PRICE", &TSaleItem::FUnitPrice},
        {"DISC_PERC", &TSaleItem::FDiscountPercent},
        {"DOC_DISC", &TSaleItem::FDocDiscount},
        {"PROD_DISC", &TSaleItem::FProductDiscount},
        {"CLIEN_DISC", &TSaleItem::FClientDiscount},
        {"DISCOUNT", &TSaleItem::FDiscount},
        {"PROMO_PERC", &TSaleItem::FPromoPercent},
        {"PROMO_AMNT", &TSaleItem::FPromoDiscount}};
    return columns;
}

// Numbers the line before its sub-lines and moves `number` past the whole tree. Starting at 5, a
// line with two sub-lines gets 5 and they get 6 and 7, both with parent 5. The IDs change at once,
// before anything is written.
void TSaleItem::Numbered(int &number, int parent, std::vector<TNumbered> &rows)
{
    const int id = number++;
    SetID(id);
    rows.push_back({this, id, parent});
    for (const auto &sub : FItems)
        sub->Numbered(number, id, rows);
}

// Writes the line and its sub-lines, using up the document's existing rows before appending new
// ones. `used` and `number` carry on from one top line to the next; rows beyond `used` at the end
// are left to the caller.
bool TSaleItem::StageToDataSet(TTable &table, TTableChange &change, int docID, const std::vector<qint64> &rows, std::size_t &used,
                               int &number, int parent)
{
    std::vector<TNumbered> lines;
    // Numbering runs on a copy, so `number` moves only as rows are posted and still shows how far
    // the writing got if it stops early.
    int next = number;
    Numbered(next, parent, lines);
    for (const TNumbered &line : lines) {
        try {
            if (used < rows.size()) {
                table.SetRecNo(rows[used++]);
                table.Edit();
            } else {
                table.Append();
                // Only an appended row needs the document's ID here; the reused rows are expected
                // to belong to the document already.
                table.FieldByName(QStringLiteral("DOCID")).SetAsInteger(docID);
            }
            if (!line.Line->OnSaveItem(table, line.Number, line.Parent)) {
                table.Cancel();
                return false;
            }
            change.Post(table);
            number = line.Number + 1;
        } catch (const std::exception &) {
            // The table must not stay in edit or insert state when the exception leaves. Rows
            // posted before it remain recorded in `change`, for the caller to settle.
            if (table.State() != dsBrowse && table.State() != dsInactive)
                table.Cancel();
            throw;
        }
    }
    return true;
}

bool TSaleItem::OnSaveItem(TTable &table, int number, int parent)
{
    table.FieldByName(QStringLiteral("ID")).SetAsInteger(number);
    table.FieldByName(QStringLiteral("PARENTID")).SetAsInteger(parent);
    // The product of this line was not found on loading. GetPLU would give 0, so the values as
    // read are written back instead, and the line keeps its product number.
    if (!FUnloadedRow.empty()) {
        for (const auto &[column, value] : FUnloadedRow)
            if (TField *field = table.FindField(column))
                field->SetValue(value);
        return true;
    }
    table.FieldByName(QStringLiteral("PLU")).SetAsInteger(GetPLU());
    table.FieldByName(QStringLiteral("NAME")).SetAsString(FName);
    for (const auto &[column, field] : IntegerColumns())
        table.FieldByName(QString::fromLatin1(column)).SetAsInteger(this->*field);
    for (const auto &[column, field] : MoneyColumns())
        SaleLine::SetCurrency(table, column, this->*field);
    table.FieldByName(QStringLiteral("PROPERTIES"))
        .SetAsInteger((IsMenu ? SaleLine::PropMenu : 0) | (IsQuantumSet ? SaleLine::PropQuantumSet : 0) | (FVatInclude ? SaleLine::PropVatInclude : 0));
    return true;
}

// The discount amounts are taken as stored and not worked out again, so a document opens with the
// figures it was saved with. Only FPrice is recomputed.
void TSaleItem::LoadFromDataSet(TTable &table)
{
    SetID(SaleLine::Integer(table, "ID"));
    FDocID = SaleLine::Integer(table, "DOCID");
    const int plu = SaleLine::Integer(table, "PLU");
    // PLU 0 marks a line without a product, so the products list is not consulted for it.
    TProductsList *products = plu != 0 ? ProductsList() : nullptr;
    FProduct = products ? products->SeekProduct(plu) : nullptr;
    FName = table.FieldByName(QStringLiteral("NAME")).AsString();
    for (const auto &[column, field] : IntegerColumns())
        this->*field = SaleLine::Integer(table, column);
    for (const auto &[column, field] : MoneyColumns())
        this->*field = SaleLine::Currency(table, column);
    const int properties = SaleLine::Integer(table, "PROPERTIES");
    IsMenu = properties & SaleLine::PropMenu;
    IsQuantumSet = properties & SaleLine::PropQuantumSet;
    FVatInclude = properties & SaleLine::PropVatInclude;
    UpdatePrice();
    FUnloadedRow.clear();
    // Keeps the row when a product number is present but not found, as opposed to a line that
    // never had a product.
    if (plu != 0 && !FProduct) {
        // The row's place in the document is written anew by every save; the rest stays as read.
        for (int i = 0; i < table.FieldCount(); ++i) {
            const TField &field = table.Fields(i);
            const QString &name = field.FieldName();
            if (name.compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0 && name.compare(QLatin1String("DOCID"), Qt::CaseInsensitive) != 0
                && name.compare(QLatin1String("PARENTID"), Qt::CaseInsensitive) != 0)
                FUnloadedRow.emplace_back(name, field.Value());
        }
    }
}

// The result is owned by its parent line or by the owner, never by the caller.
TSaleItem *LoadSaleItem(TSaleItemOwner &owner, TTable &table)
{
    std::unique_ptr<TSaleItem> line = owner.CreateSaleItem();
    line->LoadFromDataSet(table);
    // The plain pointer has to be taken now, as `line` is empty after either move below.
    TSaleItem *read = line.get();
    const int parentID = table.FieldByName(QStringLiteral("PARENTID")).AsInteger();
    // A parent is found only if it was loaded earlier. A line whose parent is missing, or would
    // bring it to the nesting limit, becomes a top line and is not lost.
    TSaleItem *parent = parentID != 0 ? owner.FindByID(line->FDocID, parentID) : nullptr;
    if (parent && parent->Depth() + 1 < MaxSaleLineNesting)
        parent->Add(std::move(line));
    else
        owner.AppendItem(std::move(line));
    return read;
}

// ---- TLookupSaleItem ----

QString TLookupSaleItem::LookupTypeText() const
{
    switch (FLookupType) {
    case ltOrder: return Translate(QStringLiteral("Order"));
    case ltDelivery: return Translate(QStringLiteral("Delivery"));
    case ltTicket: return Translate(QStringLiteral("Ticket"));
    default: return QString();
    }
}

// A line that comes from no other document reads as the current one. Otherwise the text joins
// type, number, date and both discount percentages, with the reference added only when there is
// one.
QString TLookupSaleItem::LookupDescription() const
{
    if (FLookupType == ltNone)
        return Translate(QStringLiteral("Current"));
    QString text = LookupTypeText() + u' ' + FLookupNumber + u' ' + Translate(QStringLiteral("from")) + u' '
                   + ProgramDateText(DayNumberToDateTime(FLookupDate).date()) + QStringLiteral("; ")
                   + Translate(QStringLiteral("Discount:")) + u' ' + FDocDiscountPercent.ToString(2) + QStringLiteral("%, ")
                   + Translate(QStringLiteral("Client discount:")) + u' ' + FClientDiscountPercent.ToString(2)
                   + QStringLiteral("% ");
    if (!FLookupReference.isEmpty())
        text += QStringLiteral("; ") + Translate(QStringLiteral("Ref.:")) + u' ' + FLookupReference;
    return text;
}

QVariant TLookupSaleItem::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 31: return FSelected;
    case 32: return FLookupQty;
    case 33: return FLookupNumber;
    case 34: return DayNumberToDateTime(FLookupDate);
    case 35: return FLookupReference;
    case 36: return LookupTypeText();
    case 37: return LookupDescription();
    // IDs up to 30 belong to the base line and those from 31 to the lookup values, so new base
    // values must stay at or below 30.
    default: return valueIndex <= 30 ? TSaleItem::GetValue(valueIndex) : QVariant();
    }
}

void TLookupSaleItem::SetValue(int valueIndex, const QVariant &value)
{
    if (valueIndex <= 30) {
        TSaleItem::SetValue(valueIndex, value);
    } else if (valueIndex == 31) {
        // The selection is the only lookup value that can be written; the IDs above it are ignored
        // without notice to the base class.
        FSelected = value.toBool();
        TqObject::SetValue(valueIndex, value);
    }
}
