/*
 * Reads and writes the figures of each kind of promotion detail through numbered values, so that a
 * caller can handle different kinds alike. A figure that exists per price level takes a block of
 * eight consecutive numbers, and the same block can mean different things in different kinds.
 * Prices without VAT, discounted prices and totals are worked out at each read from the stored
 * figures and the product data. CreatePromoDetail makes the object for a kind; its key then ties
 * it to a product, a group, an amount or a voucher type. Product kinds need FPromoList set before
 * SetKey, or the product check is skipped.
 */
#include "promotions/model/PromoDetails.h"

#include "core/MoneyHelpers.h"
#include "foundation/LanguageManager.h"
#include "foundation/uHelpers.h"
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "promotions/model/PromoList.h"

namespace {

// The level of a value number in the block that starts at `first` (1 to 8), 0 outside it.
int LevelIn(int valueIndex, int first)
{
    // The 0 lets callers test the result directly in an if. With first 21, value 23 gives level 3,
    // while 20 and 29 give 0.
    return valueIndex >= first && valueIndex < first + 8 ? valueIndex - first + 1 : 0;
}

// Turns level 1 to 8 into array index 0 to 7. Level 0 would wrap round to a huge unsigned index,
// so callers test the level first.
std::size_t Slot(int level)
{
    return std::size_t(level - 1);
}

QVariant Cash(Money value)
{
    return QVariant::fromValue(value);
}

// Text with two decimals for the names; a null value, such as the price of an unknown product,
// prints as 0.00.
QString Two(const QVariant &value)
{
    return QString::number(value.isValid() ? MoneyOf(value).ToDouble() : 0.0, 'f', 2);
}

const Money Hundred = Money::FromInt(100);

} // namespace

// --- TProductPromoDetail ------------------------------------------------------------------------

void TProductPromoDetail::SetKey(int key)
{
    // The base call has to come first, because the check below reads FanObject for the new key.
    TPromoDetail::SetKey(key);
    if (FanObject && FPromoList)
        FPromoList->CheckIsValidProduct(FanObject);
}

QVariant TProductPromoDetail::GetValue(int valueIndex) const
{
    return ProductValue(FanObject, valueIndex);
}

QString TProductPromoDetail::GetName() const
{
    // The number comes from the key, so a detail whose product is unknown can still be identified;
    // its name part is then empty.
    return QStringLiteral("PLU: %1 %2").arg(FKey).arg(FanObject ? FanObject->LongName : QString());
}

QVariant TProductPromoDetail::StandardPrice(int level) const
{
    // Selected prices do not depend on the product, so with the flag set the result is valid even
    // when the product is unknown.
    if (FUseSpecialPrice)
        return Cash(SpecialPrice(level));
    return FanObject ? Cash(FanObject->GetProductPrice(level)) : QVariant();
}

QVariant TProductPromoDetail::WithoutVAT(const QVariant &price) const
{
    // Null is passed on instead of becoming a price of zero, so callers can chain this onto
    // StandardPrice without a test of their own.
    if (!FanObject || !price.isValid())
        return {};
    return Cash(PriceWithoutVAT(FanObject->VatID, MoneyOf(price)));
}

// --- TSpecialPrice ------------------------------------------------------------------------------

QVariant TSpecialPrice::GetValue(int valueIndex) const
{
    if (valueIndex == 5)
        return FUseSpecialPrice;
    // Blocks of this kind: 11 standard price, 21 promotion price, 101 and 201 the same two without
    // VAT. Other numbers, such as 1 to 4, go to the product values.
    if (int level = LevelIn(valueIndex, 11))
        return StandardPrice(level);
    if (int level = LevelIn(valueIndex, 21))
        return Cash(Value(level));
    if (int level = LevelIn(valueIndex, 101))
        return WithoutVAT(StandardPrice(level));
    if (int level = LevelIn(valueIndex, 201))
        return WithoutVAT(Cash(Value(level)));
    return TProductPromoDetail::GetValue(valueIndex);
}

void TSpecialPrice::SetValue(int valueIndex, const QVariant &value)
{
    // A standard price is taken only while the flag is set, so value 5 must be written before 11
    // to 18; otherwise those writes are dropped. The blocks without VAT can not be written.
    if (valueIndex == 5)
        FUseSpecialPrice = value.toBool();
    else if (int level = LevelIn(valueIndex, 11); level && FUseSpecialPrice)
        FSpecialPrice[Slot(level)] = MoneyOf(value);
    else if (int level = LevelIn(valueIndex, 21))
        FValue[Slot(level)] = MoneyOf(value);
}

QString TSpecialPrice::GetName() const
{
    return TProductPromoDetail::GetName() + QStringLiteral(" %1 -> %2").arg(Two(GetValue(11)), Two(GetValue(21)));
}

// --- TDiscountPercent ---------------------------------------------------------------------------

QVariant TDiscountPercent::GetValue(int valueIndex) const
{
    const auto discounted = [this](int level) -> QVariant {
        const QVariant standard = StandardPrice(level);
        if (!standard.isValid())
            return {};
        // The stored value is a percentage: 9.99 at 15 gives 9.99 * 85 / 100 = 8.4915, which is
        // then rounded to the currency's decimals.
        return Cash(RoundMoney(MoneyOf(standard) * (Hundred - Value(level)) / Hundred, 0, SystemCurrencyDecimals()));
    };
    if (valueIndex == 5)
        return FUseSpecialPrice;
    if (int level = LevelIn(valueIndex, 11))
        return StandardPrice(level);
    // The discounted price takes the block where TSpecialPrice has its promotion price, so both
    // kinds show their result under the same numbers. The percentage itself is at 31.
    if (int level = LevelIn(valueIndex, 21))
        return discounted(level);
    if (int level = LevelIn(valueIndex, 31))
        return Cash(Value(level));
    if (int level = LevelIn(valueIndex, 101))
        return WithoutVAT(StandardPrice(level));
    if (int level = LevelIn(valueIndex, 201))
        return WithoutVAT(discounted(level));
    return TProductPromoDetail::GetValue(valueIndex);
}

void TDiscountPercent::SetValue(int valueIndex, const QVariant &value)
{
    // Only the percentage at 31 changes the discount. A write to the discounted price at 21 to 28
    // is ignored, as that price is computed.
    if (valueIndex == 5)
        FUseSpecialPrice = value.toBool();
    else if (int level = LevelIn(valueIndex, 11); level && FUseSpecialPrice)
        FSpecialPrice[Slot(level)] = MoneyOf(value);
    else if (int level = LevelIn(valueIndex, 31))
        FValue[Slot(level)] = MoneyOf(value);
}

QString TDiscountPercent::GetName() const
{
    return TProductPromoDetail::GetName() + QStringLiteral(" %1 - %2%").arg(Two(GetValue(11)), Value(1).ToPlainString());
}

// --- TAmountSet ---------------------------------------------------------------------------------

TAmountSet::TAmountSet()
{
    FRecType = dtAmountSet;
    // The flag starts set, and no value number of this class changes it.
    FUseSpecialPrice = true;
}

void TAmountSet::Load(const TPromoDetailColumns &columns)
{
    TProductPromoDetail::Load(columns);
    // Every slot is assigned, so an absent column or a database null gives a discount of zero
    // instead of keeping an earlier one.
    for (std::size_t n = 0; n < 8; ++n)
        FDiscount[n] = columns.Disc[n] && !columns.Disc[n]->IsNull() ? Money::FromRaw(columns.Disc[n]->AsCurrencyRaw()) : Money();
}

void TAmountSet::Save(const TPromoDetailColumns &columns) const
{
    TProductPromoDetail::Save(columns);
    for (std::size_t n = 0; n < 8; ++n)
        if (columns.Disc[n])
            columns.Disc[n]->SetAsCurrencyRaw(FDiscount[n].Raw());
}

void TAmountSet::Assign(const TPromoDetail &source)
{
    TProductPromoDetail::Assign(source);
    // A source of another kind has no such discounts; the present ones then stay as they are.
    if (const auto *set = dynamic_cast<const TAmountSet *>(&source))
        FDiscount = set->FDiscount;
}

QVariant TAmountSet::GetValue(int valueIndex) const
{
    // The numbers differ from the other product kinds: 11 is the threshold, 21 the threshold
    // without VAT, 101 the discount percentage and 201 the minimum item price. Here 101 and 201
    // are therefore not prices without VAT.
    if (int level = LevelIn(valueIndex, 11))
        return Cash(Value(level));
    if (int level = LevelIn(valueIndex, 21))
        return WithoutVAT(Cash(Value(level)));
    if (int level = LevelIn(valueIndex, 101))
        return Cash(FDiscount[Slot(level)]);
    if (int level = LevelIn(valueIndex, 201))
        return Cash(SpecialPrice(level));
    return TProductPromoDetail::GetValue(valueIndex);
}

void TAmountSet::SetValue(int valueIndex, const QVariant &value)
{
    if (int level = LevelIn(valueIndex, 11))
        FValue[Slot(level)] = MoneyOf(value);
    else if (int level = LevelIn(valueIndex, 101))
        FDiscount[Slot(level)] = MoneyOf(value);
    else if (int level = LevelIn(valueIndex, 201))
        FSpecialPrice[Slot(level)] = MoneyOf(value);
}

QString TAmountSet::GetName() const
{
    return TProductPromoDetail::GetName() + QStringLiteral(" >= %1 - %2%").arg(Two(GetValue(11)), FDiscount[0].ToPlainString());
}

// --- TGroupContext, TGroupDiscount --------------------------------------------------------------

int TGroupContext::ID() const
{
    return ProductInfo ? ProductInfo->PLU() : 0;
}

QVariant TGroupContext::GetValue(int valueIndex) const
{
    if (!ProductInfo)
        return {};
    const auto discounted = [this](int level) -> QVariant {
        if (!Discount)
            return {};
        // Every price level uses the group's level 1 percentage: at 10 percent a level 3 price of
        // 5.00 gives 4.50.
        return Cash(ProductInfo->GetProductPrice(level) * (Hundred - Discount->Value(1)) / Hundred);
    };
    if (int level = LevelIn(valueIndex, 11))
        return Cash(ProductInfo->GetProductPrice(level));
    if (int level = LevelIn(valueIndex, 21))
        return discounted(level);
    if (int level = LevelIn(valueIndex, 101))
        return Cash(PriceWithoutVAT(ProductInfo->VatID, ProductInfo->GetProductPrice(level)));
    if (int level = LevelIn(valueIndex, 201)) {
        const QVariant price = discounted(level);
        return price.isValid() ? Cash(PriceWithoutVAT(ProductInfo->VatID, MoneyOf(price))) : QVariant();
    }
    return ProductValue(ProductInfo, valueIndex);
}

void TGroupDiscount::SetKey(int key)
{
    FKey = key;
    TGroupsList *groups = GroupsList();
    Name = groups ? groups->FullPath(key, QStringLiteral(" \u2022 ")) : QString();
    // Rebuild reads both the key and FUseSpecialPrice, so the key must be stored before this call.
    // If the flag is changed directly afterwards, the products stay as they were until the next
    // rebuild.
    Rebuild();
}

void TGroupDiscount::Rebuild()
{
    // Frees the earlier contexts, so pointers to them must not be kept across SetKey. Without a
    // product list the group simply stays empty.
    FSubitems.clear();
    TProductsList *products = ProductsList();
    TGroupsList *groups = GroupsList();
    if (!products)
        return;
    for (int i = 0; i < products->Count(); ++i) {
        TProductInfo *product = products->Items(i);
        // In this kind FUseSpecialPrice means that groups below the key count too. Without it, or
        // without a group list, only products directly in the group match.
        const bool inGroup = product->Group == FKey
            || (FUseSpecialPrice && groups && groups->Descent(product->Group, FKey));
        if (!inGroup)
            continue;
        auto context = std::make_unique<TGroupContext>();
        context->ProductInfo = product;
        // The context refers back to this detail and reads its percentage at each call, so writing
        // value 3 needs no rebuild.
        context->Discount = this;
        FSubitems.push_back(std::move(context));
    }
}

QVariant TGroupDiscount::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 1: return FKey;
    case 2: return Name;
    case 3: return Cash(Value(1));
    case 4: return FUseSpecialPrice;
    default: return {};
    }
}

void TGroupDiscount::SetValue(int valueIndex, const QVariant &value)
{
    if (valueIndex == 3) {
        FValue[0] = MoneyOf(value);
    } else if (valueIndex == 4) {
        FUseSpecialPrice = value.toBool();
        // The flag decides which products belong, so the same key is set again to rebuild them.
        SetKey(FKey);
    }
}

QString TGroupDiscount::GetName() const
{
    return QStringLiteral("%1 %2 %3%").arg(FKey).arg(Name, Two(Cash(Value(1))));
}

Money TGroupDiscount::SubitemsTotal(int level) const
{
    Money total;
    // No null test is needed for contexts made by Rebuild, which gives each one a product.
    for (const auto &context : FSubitems)
        total += context->ProductInfo->GetProductPrice(level);
    return total;
}

// --- TProductSet, TQtySet -----------------------------------------------------------------------

QVariant TProductSet::GetValue(int valueIndex) const
{
    if (valueIndex == 1)
        return Name;
    if (int level = LevelIn(valueIndex, 11))
        return Cash(Value(level));
    if (int level = LevelIn(valueIndex, 21))
        return Cash(SubitemsTotal(level));
    if (int level = LevelIn(valueIndex, 101)) {
        TProductsList *products = ProductsList();
        // FQty holds a product number here, not a quantity: the menu product whose VAT applies,
        // with ConfiguredSetPLU standing in at 0. If neither leads to a product, VAT ID 0 is used.
        const TProductInfo *product = products ? products->SeekProduct(FQty != 0 ? FQty : ConfiguredSetPLU) : nullptr;
        return Cash(PriceWithoutVAT(product ? product->VatID : 0, Value(level)));
    }
    return {};
}

void TProductSet::SetValue(int valueIndex, const QVariant &value)
{
    if (int level = LevelIn(valueIndex, 11))
        FValue[Slot(level)] = MoneyOf(value);
}

QVariant TQtySet::GetValue(int valueIndex) const
{
    if (valueIndex == 1)
        return Name;
    if (valueIndex == 2)
        return FQty;
    if (int level = LevelIn(valueIndex, 11))
        return Cash(Value(level));
    // The unit price is what is stored; the total follows from it, so 3 items at 1.25 give 3.75.
    // Changing FQty changes the total and leaves the unit price alone.
    if (int level = LevelIn(valueIndex, 21))
        return Cash(RoundMoney(Value(level) * FQty, 0, SystemCurrencyDecimals()));
    return {};
}

void TQtySet::SetValue(int valueIndex, const QVariant &value)
{
    // A written total is turned back into a unit price, so the quantity must be set first; at
    // quantity 0 the total is ignored, which avoids a division by zero. Four decimals keep the
    // loss small: 10.00 for 3 items stores 3.3333, which multiplies back to 9.9999 before
    // rounding.
    if (valueIndex == 2)
        FQty = value.toInt();
    else if (int level = LevelIn(valueIndex, 11))
        FValue[Slot(level)] = MoneyOf(value);
    else if (int level = LevelIn(valueIndex, 21); level && FQty != 0)
        FValue[Slot(level)] = RoundMoney(MoneyOf(value) / Money::FromInt(FQty), 0, 4);
}

// --- TAmountDiscount, TVoucherPromoDetail -------------------------------------------------------

QVariant TAmountDiscount::GetValue(int valueIndex) const
{
    // The key counts hundredths, so 2500 stands for 25.00. It is widened to 64 bits before the
    // multiplication so that a large key does not overflow.
    if (valueIndex == 1)
        return Cash(Money::FromRaw(qint64(FKey) * (Money::Scale / 100)));
    if (valueIndex == 2)
        return FUseSpecialPrice;
    if (int level = LevelIn(valueIndex, 11))
        return Cash(Value(level));
    return {};
}

void TAmountDiscount::SetValue(int valueIndex, const QVariant &value)
{
    // The threshold at value 1 is the key itself and can not be written here; it changes through
    // SetKey.
    if (valueIndex == 2)
        FUseSpecialPrice = value.toBool();
    else if (int level = LevelIn(valueIndex, 11))
        FValue[Slot(level)] = MoneyOf(value);
}

QString TAmountDiscount::GetName() const
{
    return QStringLiteral(">= %1 - %2%3").arg(Two(GetValue(1)), Two(Cash(Value(1))), FUseSpecialPrice ? QString() : QStringLiteral("%"));
}

QVariant TVoucherPromoDetail::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 1: return FKey;
    case 2: return GetName();
    case 3: return FPriority;
    default: return {};
    }
}

QString TVoucherPromoDetail::GetName() const
{
    // The hook is optional: without a list or a function set on it, the translated text with the
    // number is used.
    if (FPromoList && FPromoList->GetVoucherTypeName)
        return FPromoList->GetVoucherTypeName(FKey);
    return Translate(QStringLiteral("Voucher type")) + QLatin1Char(' ') + QString::number(FKey);
}

// The new object has no key yet, and the product and voucher kinds have no FPromoList. The caller
// sets the list first and then the key, and must test for null when the kind comes from stored
// data.
std::unique_ptr<TPromoDetail> CreatePromoDetail(int kind)
{
    switch (kind) {
    case dtProdPrice: return std::make_unique<TSpecialPrice>();
    case dtProdPercent: return std::make_unique<TDiscountPercent>();
    case dtGroupPercent: return std::make_unique<TGroupDiscount>();
    case dtProdSet: return std::make_unique<TProductSet>();
    case dtQtySet: return std::make_unique<TQtySet>();
    case dtAmountPercent: return std::make_unique<TAmountDiscount>();
    case dtAmountSet: return std::make_unique<TAmountSet>();
    case dtVoucherPromoDetail: return std::make_unique<TVoucherPromoDetail>();
    default: return nullptr;
    }
}
