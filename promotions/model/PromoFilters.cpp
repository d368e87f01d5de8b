/*
 * Decides which promotions and promotion details stay in sight. The station filter hands a
 * promotion's ID to the record check of its base class, with GetValidity naming the validity to
 * ask. The product filter brings details, set lines and group products down to AcceptProduct,
 * where every condition that is set must hold. Its overloads for these return true before looking
 * at a product when no condition is set, so a line without a product then passes, though
 * AcceptProduct refuses a null one.
 */
#include "promotions/model/PromoFilters.h"

#include "core/DravikData.h"
#include "foundation/Masks.h"
#include "foundation/ValidityEx.h"
#include "products/GroupsList.h"
#include "products/ProductFilter.h"
#include "products/ProductsList.h"
#include "promotions/model/PromoDetails.h"

#include <algorithm>

TPromoFilter::TPromoFilter(const TPosList *stations, TCustomValidity *validity)
    : TCustomDataFilter(stations), FValidity(validity)
{
}

TPromoFilter::TPromoFilter() : TCustomDataFilter() {}

TCustomValidity &TPromoFilter::GetValidity()
{
    // A validity given to the constructor goes first; without one the program-wide promotion
    // validity is used.
    return FValidity ? *FValidity : Validities().PromoValidity();
}

bool TPromoFilter::AcceptPromo(const TPromo &promo)
{
    return AcceptRecord(promo.ID, false);
}

void TPromoProductFilter::Reset()
{
    GroupID = 0;
    ArticulMask.clear();
    FilterMask.clear();
    NameMask.clear();
    PLUMask.clear();
    SelectorUsed.fill(false);
    for (QList<int> &values : SelectorArray)
        values.clear();
}

bool TPromoProductFilter::AcceptProduct(const TProductInfo *product) const
{
    if (!product)
        return false;
    if (GroupID != 0) {
        TGroupsList *groups = GroupsList();
        if (!groups || !groups->Descent(product->Group, GroupID))
            return false;
    }
    if (!ArticulMask.isEmpty() && !MatchesMask(product->Article, ArticulMask))
        return false;
    if (!FilterMask.isEmpty() && !MatchesMask(product->FilterString, FilterMask))
        return false;
    // The long name and the name must both match.
    if (!NameMask.isEmpty() && !(MatchesMask(product->LongName, NameMask) && MatchesMask(product->Name(), NameMask)))
        return false;
    if (!PLUMask.isEmpty() && !MatchesMask(QString::number(product->PLU()), PLUMask))
        return false;
    // Kinds start at 1 and the arrays at 0, so kind 3 reads index 2. With 4 and 9 chosen, value 9
    // goes on to the next selector and value 0 is refused; with nothing chosen it is the other way
    // round.
    for (int kind = 1; kind <= 8; ++kind) {
        if (!SelectorUsed[std::size_t(kind - 1)])
            continue;
        const QList<int> &chosen = SelectorArray[std::size_t(kind - 1)];
        const int value = ProductSelectorValue(*product, kind);
        if (chosen.isEmpty() ? value != 0 : !chosen.contains(value))
            return false;
    }
    return true;
}

bool TPromoProductFilter::IsEmpty() const
{
    // A selector in use counts as a condition even with no ID chosen, as it then asks for products
    // without a value.
    return GroupID == 0 && ArticulMask.isEmpty() && FilterMask.isEmpty() && NameMask.isEmpty() && PLUMask.isEmpty()
           && std::none_of(SelectorUsed.begin(), SelectorUsed.end(), [](bool used) { return used; });
}

bool TPromoProductFilter::Accept(const TPromoSetItem &line)
{
    return IsEmpty() || AcceptProduct(line.FanObject);
}

bool TPromoProductFilter::Accept(const TGroupContext &product)
{
    return IsEmpty() || AcceptProduct(product.ProductInfo);
}

bool TPromoProductFilter::Accept(const TPromoDetail &detail)
{
    // Details without a known product stay in sight, so that they can be seen and erased.
    if (IsEmpty())
        return true;
    if (const auto *product = dynamic_cast<const TProductPromoDetail *>(&detail))
        return AcceptProduct(product->ProductInfo());
    if (const auto *group = dynamic_cast<const TGroupDiscount *>(&detail)) {
        if (GroupID != 0) {
            TGroupsList *groups = GroupsList();
            if (!groups || !groups->Descent(group->FKey, GroupID))
                return false;
        }
        // One passing product is enough, so a group discount without subitems is refused while a
        // condition is set.
        for (const auto &product : group->FSubitems)
            if (Accept(*product))
                return true;
        return false;
    }
    if (const auto *set = dynamic_cast<const TPromoDetailSet *>(&detail)) {
        for (const auto &line : set->FSubitems)
            if (Accept(*line))
                return true;
        return false;
    }
    return true;
}
