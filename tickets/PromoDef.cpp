/*
 * Loads the promotions near a given day and applies those valid on a sale document's date to its
 * lines. LoadData reads them into FPromos and sorts the usable details into one list per kind;
 * those lists point into FPromos, which must not change afterwards. CheckPromotions applies them
 * in an order that matters: product and group discounts mark single lines, quantity sets and then
 * product sets gather lines under a new set line, and the amount promotion comes last because it
 * looks at the resulting total. When two steps mark the same line, the later mark replaces the
 * earlier.
 */
#include "tickets/PromoDef.h"

#include "core/DravikData.h"
#include "core/MoneyHelpers.h"
#include "foundation/DayNumber.h"
#include "foundation/logging.h"
#include "foundation/uHelpers.h"
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "products/RetailUtils.h"
#include "tickets/SaleDoc.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace PromoApplying {

// Promotions are loaded this many days before they start and after they end.
constexpr double LoadWindowDays = 14;

void LogLeftOut(const TPromoDetail &detail, const QString &why)
{
    Logger()->Log(QStringLiteral("Promotion %1 (%2): detail of kind %3 with key %4 left out: %5")
                      .arg(detail.FPromo ? detail.FPromo->ID : 0)
                      .arg(detail.FPromo ? detail.FPromo->Name : QString())
                      .arg(detail.FRecType)
                      .arg(detail.FKey)
                      .arg(why),
                  ltWarning);
}

// The entry of the set, main line or alternative, that is the product; null when none.
const TPromoSetItem *EntryOf(const TPromoDetailSet &set, int plu)
{
    for (const auto &item : set.FSubitems) {
        if (item->FKey == plu)
            return item.get();
        for (const auto &alternative : item->FAlternative)
            if (alternative->FKey == plu)
                return alternative.get();
    }
    return nullptr;
}

// The main line of the set that is the product itself (alternatives do not count).
const TPromoSetItem *MainEntryOf(const TPromoDetailSet &set, int plu)
{
    for (const auto &item : set.FSubitems)
        if (item->FKey == plu)
            return item.get();
    return nullptr;
}

// A line a set may take: a product line of a positive quantity.
bool SellsProduct(const TSaleItem &line)
{
    return line.IsProduct() && line.Qty() > 0;
}

bool ValidFor(const TPromoDetail &detail, const QSet<int> &valid)
{
    return detail.FPromo && valid.contains(detail.FPromo->ID);
}

// The fields are set first because DoDiscounts follows from them. What value means depends on
// type: for a product price or a quantity set it is the drop in unit price, for the percent kinds
// the promotion's own value.
void MarkLine(TSaleItem &line, int promoID, int type, Money value)
{
    line.FPromoID = promoID;
    line.FPromoType = type;
    line.FPromoPercent = value;
    line.DoDiscounts();
}

} // namespace PromoApplying

using namespace PromoApplying;

TPromoDef::TPromoDef(const QString &folder, double today)
{
    LoadData(folder, today);
}

TPromoDef::TPromoDef(const QString &folder) : TPromoDef(folder, DayNumberToday())
{
}

TPromoDef::~TPromoDef() = default;

void TPromoDef::LoadData(const QString &folder, double today)
{
    const TDravikData *data = DravikData();
    // While FProductSetMenu is null CheckPromotions makes no product sets, as their set line is
    // built on this product.
    if (data && data->ProductSetPLU != 0 && ProductsList())
        FProductSetMenu = ProductsList()->SeekProduct(data->ProductSetPLU);
    const double day = std::floor(today);
    // The window is wider than the promotion, since a document's date may differ from today;
    // GetValidPromotions applies the exact dates later. A promotion for days 100 to 110 is loaded
    // from day 86 to day 124.
    ReadPromotionTables(
        folder,
        [day](const TPromo &promo) { return promo.FromDate - LoadWindowDays <= day && day <= promo.ToDate + LoadWindowDays; },
        FPromos);

    for (const auto &promo : FPromos)
        for (const auto &detail : promo->Details) {
            if (!Usable(*detail))
                continue;
            switch (detail->GetPromoType()) {
            case dtProdPrice: FProdPrice.push_back(detail.get()); break;
            case dtProdPercent: FProdDiscount.push_back(detail.get()); break;
            case dtGroupPercent: FGroupDiscount.push_back(detail.get()); break;
            case dtProdSet: FProdSet.push_back(static_cast<const TPromoDetailSet *>(detail.get())); break;
            case dtQtySet: FQtySet.push_back(static_cast<const TPromoDetailSet *>(detail.get())); break;
            case dtAmountPercent: FAmountPromo.push_back(detail.get()); break;
            default: break;   // amount sets and vouchers are the tills' business
            }
        }
    // The largest quantity comes first, so that twelve pieces go into a set of 12 before a set of
    // 6 can take them. ApplyAmountPromo needs its thresholds rising, as it stops at the first one
    // above the total.
    std::stable_sort(FQtySet.begin(), FQtySet.end(), [](const TPromoDetailSet *a, const TPromoDetailSet *b) { return a->FQty > b->FQty; });
    std::stable_sort(FAmountPromo.begin(), FAmountPromo.end(), [](const TPromoDetail *a, const TPromoDetail *b) { return a->FKey < b->FKey; });
}

bool TPromoDef::Usable(const TPromoDetail &detail) const
{
    switch (detail.GetPromoType()) {
    case dtProdPrice:
    case dtProdPercent:
        if (!detail.FanObject) {
            LogLeftOut(detail, QStringLiteral("no such product"));
            return false;
        }
        return true;
    case dtGroupPercent: {
        TGroupsList *groups = GroupsList();
        // Without a group list the key cannot be checked, and the detail is kept.
        if (groups && !groups->SeekGroup(detail.FKey)) {
            LogLeftOut(detail, QStringLiteral("no such group"));
            return false;
        }
        return true;
    }
    case dtProdSet:
    case dtQtySet: {
        const auto &set = static_cast<const TPromoDetailSet &>(detail);
        if (!set.SetFound) {
            LogLeftOut(detail, QStringLiteral("no such set"));
            return false;
        }
        if (set.FSubitems.empty()) {
            LogLeftOut(detail, QStringLiteral("the set has no products"));
            return false;
        }
        if (detail.GetPromoType() == dtQtySet) {
            if (set.FQty <= 0) {
                LogLeftOut(detail, QStringLiteral("set quantity %1").arg(set.FQty));
                return false;
            }
            return true;
        }
        for (const auto &item : set.FSubitems)
            if (item->FQty <= 0) {
                LogLeftOut(detail, QStringLiteral("product %1 needed %2 times").arg(item->FKey).arg(item->FQty));
                return false;
            }
        // A set line standing for the set is a product of it: the set would take itself in again.
        const int setPLU = FProductSetMenu ? FProductSetMenu->PLU() : 0;
        // For a product set FQty is compared as a product number, unlike in a quantity set, where
        // it is a number of pieces.
        if ((setPLU != 0 && set.ItemExists(setPLU)) || (set.FQty != 0 && set.ItemExists(set.FQty))) {
            LogLeftOut(detail, QStringLiteral("the set contains itself"));
            return false;
        }
        return true;
    }
    case dtAmountPercent:
        if (detail.FKey <= 0) {
            LogLeftOut(detail, QStringLiteral("threshold %1").arg(detail.FKey));
            return false;
        }
        return true;
    default:
        return false;
    }
}

// Both end days count, and the time of day is cut off first, so a document late on the last day
// still qualifies.
QList<int> TPromoDef::GetValidPromotions(double date) const
{
    const double day = std::floor(date);
    QList<int> ids;
    for (const auto &promo : FPromos)
        if (promo->FromDate <= day && day <= promo->ToDate)
            ids << promo->ID;
    return ids;
}

const TPromoInfo *TPromoDef::GetPromoInfo(int id) const
{
    for (const auto &promo : FPromos)
        if (promo->ID == id)
            return promo.get();
    return nullptr;
}

bool TPromoDef::CheckPromotions(TSaleDoc &doc)
{
    const QList<int> ids = GetValidPromotions(doc.DocDate());
    if (ids.isEmpty())
        return false;
    const QSet<int> valid(ids.begin(), ids.end());
    doc.BeginUpdate();
    bool changed = ApplyProductPromos(doc, valid);
    // The call stands before ||, so it runs even when changed is already true.
    changed = ApplyGroupDiscounts(doc, valid) || changed;
    // A set is repeated until it no longer fits. The loops end because every success takes loose
    // product quantity out of the document's own lines and puts it below a set line.
    for (const TPromoDetailSet *set : FQtySet)
        if (ValidFor(*set, valid))
            while (MakeQtySet(doc, *set))
                changed = true;
    if (FProductSetMenu)
        for (const TPromoDetailSet *set : FProdSet)
            if (ValidFor(*set, valid))
                while (MakeProductSet(doc, *set))
                    changed = true;
    changed = ApplyAmountPromo(doc, valid) || changed;
    doc.EndUpdate();
    return changed;
}

bool TPromoDef::ApplyProductPromos(TSaleDoc &doc, const QSet<int> &valid)
{
    const int level = doc.PriceLevel();
    bool changed = false;
    auto apply = [&](const std::vector<const TPromoDetail *> &details, int type) {
        for (const TPromoDetail *detail : details) {
            if (!ValidFor(*detail, valid))
                continue;
            for (int i = 0; i < doc.Count(); ++i) {
                TSaleItem &line = *doc.GetItems(i);
                if (!line.IsProduct() || line.GetPLU() != detail->FKey)
                    continue;
                // A detail with a special price applies only to lines sold at exactly that price
                // for the document's level.
                if (detail->FUseSpecialPrice && line.UnitPrice() != detail->SpecialPrice(level))
                    continue;
                const Money value = type == dtProdPrice ? line.UnitPrice() - detail->Value(level) : detail->Value(level);
                MarkLine(line, detail->FPromo->ID, type, value);
                changed = true;
            }
        }
    };
    apply(FProdPrice, dtProdPrice);
    apply(FProdDiscount, dtProdPercent);
    return changed;
}

bool TPromoDef::ApplyGroupDiscounts(TSaleDoc &doc, const QSet<int> &valid)
{
    const int level = doc.PriceLevel();
    TGroupsList *groups = GroupsList();
    bool changed = false;
    for (const TPromoDetail *detail : FGroupDiscount) {
        if (!ValidFor(*detail, valid))
            continue;
        for (int i = 0; i < doc.Count(); ++i) {
            TSaleItem &line = *doc.GetItems(i);
            const TProductInfo *product = line.Product();
            if (!product)
                continue;
            // Here FUseSpecialPrice has nothing to do with a price: it lets the test go past the
            // product's own group to Descent.
            const bool inGroup = product->Group == detail->FKey
                || (detail->FUseSpecialPrice && groups && groups->Descent(product->Group, detail->FKey));
            if (!inGroup)
                continue;
            MarkLine(line, detail->FPromo->ID, dtGroupPercent, detail->Value(level));
            changed = true;
        }
    }
    return changed;
}

// Says whether an earlier set line may be broken up into this set. Its definition is found through
// FPromoID, where MakeQtySet stores the set's key. Every product below it must be in the new set,
// as main product or alternative. Where the new set asks for a special price, the earlier one must
// have asked for the same, as the product's unit price is not tested here.
bool TPromoDef::CompatibleQtySet(const TSaleItem &setLine, const TPromoDetailSet &set, int level) const
{
    const auto other = std::find_if(FQtySet.begin(), FQtySet.end(), [&](const TPromoDetailSet *s) { return s->FKey == setLine.FPromoID; });
    if (other == FQtySet.end())
        return false;
    for (int i = 0; i < setLine.Count(); ++i) {
        const TSaleItem &sub = *setLine.Items(i);
        if (!sub.IsProduct())
            continue;
        const TPromoSetItem *entry = EntryOf(set, sub.GetPLU());
        if (!entry)
            return false;
        if (!entry->FUseSpecialPrice)
            continue;
        const TPromoSetItem *otherEntry = EntryOf(**other, sub.GetPLU());
        if (!otherEntry || !otherEntry->FUseSpecialPrice || otherEntry->SpecialPrice(level) != entry->SpecialPrice(level))
            return false;
    }
    return true;
}

// Gathers the loose lines of the set's products, plus earlier quantity-set lines that fit, into a
// single set line. The quantity need not be a multiple: with FQty 6, lines of 4 and 3 make one set
// line of 7, all at the set's unit price.
bool TPromoDef::MakeQtySet(TSaleDoc &doc, const TPromoDetailSet &set)
{
    const int level = doc.PriceLevel();
    std::vector<TSaleItem *> gathered;
    qint64 newQty = 0, earlierQty = 0;
    for (int i = 0; i < doc.Count(); ++i) {
        TSaleItem *line = doc.GetItems(i);
        if (SellsProduct(*line)) {
            const TPromoSetItem *entry = MainEntryOf(set, line->GetPLU());
            if (entry && (!entry->FUseSpecialPrice || line->UnitPrice() == entry->SpecialPrice(level))) {
                gathered.push_back(line);
                newQty += line->Qty();
            }
        } else if (line->IsQuantumSet && !line->IsProduct() && line->Qty() > 0 && CompatibleQtySet(*line, set, level)) {
            gathered.push_back(line);
            earlierQty += line->Qty();
        }
    }
    // At least one new piece is required; otherwise a set line would qualify by itself and be
    // rebuilt for ever by the loop in CheckPromotions. The sums are 64-bit, so the total can be
    // checked before it is cast to int.
    const qint64 total = newQty + earlierQty;
    if (newQty < 1 || total < set.FQty || total > std::numeric_limits<int>::max())
        return false;

    const Money unitPrice = set.Value(level);
    auto setLine = doc.CreateSaleItem();
    setLine->IsQuantumSet = true;
    setLine->SetDescription(set.Name);
    setLine->SetQty(int(total));
    setLine->SetUnitPrice(unitPrice);
    // The set line carries the set's key, its products the promotion's ID; CompatibleQtySet looks
    // the set up by this key.
    setLine->FPromoID = set.FKey;
    auto takeProduct = [&](std::unique_ptr<TSaleItem> product) {
        MarkLine(*product, set.FPromo->ID, dtQtySet, product->UnitPrice() - unitPrice);
        setLine->Add(std::move(product));
    };
    for (auto it = gathered.rbegin(); it != gathered.rend(); ++it) {
        std::unique_ptr<TSaleItem> taken = doc.ExtractItem(*it);
        if (taken->IsProduct()) {
            takeProduct(std::move(taken));
            continue;
        }
        // Backwards, because Remove takes a sub-line out and shifts those after it.
        for (int i = taken->Count() - 1; i >= 0; --i)
            if (taken->Items(i)->IsProduct())
                takeProduct(taken->Remove(taken->Items(i)));
    }
    doc.AppendItem(std::move(setLine));
    return true;
}

// Builds as many whole sets as the document allows, in one set line. Each entry's quantity is
// divided by what one set needs and the smallest result counts: with 2 of A and 1 of B per set, 5
// A and 3 B allow 2 and 3 sets, so 2 are made from 4 A and 2 B.
bool TPromoDef::MakeProductSet(TSaleDoc &doc, const TPromoDetailSet &set)
{
    const int level = doc.PriceLevel();
    // How many whole sets the document holds.
    qint64 foundQty = -1;
    std::vector<qint64> found(set.FSubitems.size(), 0);
    for (std::size_t e = 0; e < set.FSubitems.size(); ++e) {
        const TPromoSetItem &entry = *set.FSubitems[e];
        for (int i = 0; i < doc.Count(); ++i) {
            const TSaleItem &line = *doc.GetItems(i);
            if (SellsProduct(line) && entry.Covers(line.GetPLU()))
                found[e] += line.Qty();
        }
        if (entry.FQty <= 0 || found[e] < entry.FQty)
            return false;
        const qint64 sets = found[e] / entry.FQty;
        foundQty = foundQty < 0 ? sets : std::min(foundQty, sets);
    }
    if (foundQty < 1 || foundQty > std::numeric_limits<int>::max())
        return false;

    const Money setPrice = set.Value(level);
    auto setLine = doc.CreateSaleItem();
    setLine->SetProduct(FProductSetMenu);
    setLine->IsMenu = true;
    setLine->SetDescription(set.Name);
    setLine->SetQty(int(foundQty));
    if (doc.VatInclude())
        setLine->SetUnitPrice(setPrice);
    else
        setLine->SetUnitPrice(RoundMoney(PriceExcVat(SystemCurrencyDecimals(), GetVatPercent(FProductSetMenu->VatID), setPrice), 0, -1));
    setLine->FPromoID = set.FKey;
    setLine->FPromoType = dtProdSet;

    for (const auto &entry : set.FSubitems) {
        qint64 need = qint64(entry->FQty) * foundQty;
        // Goes from the last line back so that DeleteItem does not shift the lines still to come.
        // A line larger than the need is split: of 5 with 4 needed, the copy takes 4 and 1 stays.
        // The copy's quantity is used afterwards because the line may be gone.
        for (int i = doc.Count() - 1; i >= 0 && need > 0; --i) {
            TSaleItem *line = doc.GetItems(i);
            if (!SellsProduct(*line) || !entry->Covers(line->GetPLU()))
                continue;
            auto copy = doc.CreateSaleItem();
            copy->Assign(*line);
            if (line->Qty() > need) {
                copy->SetQty(int(need));
                line->SetQty(line->Qty() - int(need));
            } else {
                doc.DeleteItem(line);
            }
            need -= copy->Qty();
            setLine->Add(std::move(copy));
        }
    }
    UpdateProductSet(*setLine);
    setLine->DoDiscounts();
    doc.AppendItem(std::move(setLine));
    return true;
}

// Spreads the set price over the products in proportion to their own prices, as discounts. With a
// line of two pieces at 10.00 in all, a single piece at 5.00 and a set price of 12.00, the ratio
// is 0.8: the first line keeps 8.00 and gets 2.00 off, and the single piece takes the remaining
// 4.00 and gets 1.00 off.
void TPromoDef::UpdateProductSet(TSaleItem &setLine) const
{
    Money sum;
    for (int i = 0; i < setLine.Count(); ++i)
        sum += setLine.Items(i)->Price();
    // The sum is the divisor below; at zero there is nothing to spread and the sub-lines stay as
    // they are.
    if (sum == Money())
        return;
    // Must be read before the end of the method, where the set line's unit price is replaced.
    const Money setPrice = setLine.Price();
    const Money ratio = setPrice.Div(sum).Round(4);
    Money rest = setPrice;
    TSaleItem *single = nullptr;
    auto zeroSteps = [](TSaleItem &sub, Money discount) {
        sub.SetDiscountPercent(Money());
        sub.FDocDiscount = Money();
        sub.FProductDiscount = Money();
        sub.FDiscount = discount;
        sub.FPromoDiscount = discount;
        sub.FPromoPercent = discount;
    };
    for (int i = 0; i < setLine.Count(); ++i) {
        TSaleItem &sub = *setLine.Items(i);
        sub.FPromoID = setLine.FPromoID;
        sub.FPromoType = dtProdSet;
        // The first line of quantity 1 is held back to take what the rounded shares leave over, so
        // that together they meet the set price exactly.
        if (!single && sub.Qty() == 1) {
            single = &sub;
            continue;
        }
        const Money share = RoundMoney(sub.Price().Mul(ratio), 0, -1);
        zeroSteps(sub, sub.Price() - share);
        rest -= share;
    }
    if (single)
        zeroSteps(*single, single->Price() - rest);
    // The set line shows what its products cost without the set.
    setLine.SetUnitPrice(sum.Div(Money::FromInt(setLine.Qty())));
}

bool TPromoDef::ApplyAmountPromo(TSaleDoc &doc, const QSet<int> &valid)
{
    // One hundredth in raw units is the divisor, so a total of 25.50 becomes 2550, the unit of the
    // thresholds in FKey.
    const qint64 hundredths = doc.GetTotalNetto().Round(2).Raw() / (Money::FromInt(1).Raw() / 100);
    const TPromoDetail *winner = nullptr;
    for (const TPromoDetail *detail : FAmountPromo) {
        // The list rises, so no later threshold can be met. With valid thresholds of 1000, 2000
        // and 5000 and a total of 2550, 2000 wins. Of equal thresholds the one loaded first is
        // kept, as the comparison below is strict.
        if (detail->FKey > hundredths)
            break;
        if (ValidFor(*detail, valid) && (!winner || detail->FKey > winner->FKey))
            winner = detail;
    }
    if (!winner)
        return false;
    const Money value = winner->Value(doc.PriceLevel());
    // Takes out the promotion part set earlier before adding the new one, so repeated checks do
    // not add up: a discount of 15 with 10 from a promotion and a new value of 5 gives 10.
    const Money percent = doc.DiscountPercent() - doc.FPromoPercent + value;
    doc.FPromoPercent = value;
    doc.SetDiscountPercent(percent);
    return true;
}
