/*
 * Works out values for products: column values, discounts, costs, stock balance and order
 * proposals, and whether a product can be ordered. The stock functions are free functions so that
 * TStockProductInfo can forward to them. IsProductOrderable keeps its answer in the product, and
 * the lookups at the end go through the global product list.
 */
#include "core/DravikData.h"
#include "core/MoneyHelpers.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "products/StockFigures.h"

#include <utility>

// Stock figures are created on first use and belong to the product; later calls return the same
// object.
TStockInfo &TProductInfo::EnsureStockInfo()
{
    if (!StockInfo)
        StockInfo = std::make_unique<TStockInfo>();
    return *StockInfo;
}

QVariant TProductInfo::GetValue(int valueIndex) const
{
    // Indexes up to 11 belong to the base class. From 24 to 31 they are the eight unit prices, so
    // 27 gives UnitPrice[3]; unknown indexes give an empty value.
    if (valueIndex <= 11)
        return TCustomProductInfo::GetValue(valueIndex);
    switch (valueIndex) {
    case 12: return GetVatName(VatID);
    case 13: return SaleAccount;
    case 14: return VatAccount;
    case 15: return QVariant::fromValue(Upmark);
    case 16: {
        TDravikData *data = DravikData();
        return UnitsList(data ? data->DataPath : QString())->UnitName(UnitsID);
    }
    default:
        if (valueIndex >= 24 && valueIndex <= 31) {
            const Money price = UnitPrice[size_t(valueIndex - 24)];
            return QVariant::fromValue(NegativePrice ? -price : price);
        }
        return QVariant();
    }
}

// Mode 1 takes a percentage of the amount: 10 of 50.00 gives 5.00. Other modes except 0 grant a
// sum per unit: 3 pieces at 0.50 give 1.50.
Money TProductInfo::GetMaximumDiscount(Money qty, Money amount) const
{
    if (DiscountMode == 0)
        return Money();
    if (DiscountMode == 1)
        return GetPercent(amount, DiscountValue);   // rounded as every percentage of an amount
    return qty.Mul(DiscountValue);
}

Money TProductInfo::GetTotalFixedCost() const
{
    const Money base = FFixedCost + FJobCost;
    // base × percentage / 100 to cents in one rounding: rounding to four decimals first would
    // turn 0.00495 into 0.0050 and so into a cent.
    const std::int64_t cents = DivideRounded(__int128(base.Raw()) * FVarCost.Raw(), __int128(Money::Scale) * Money::Scale,
                                             Money::Rounding::HalfAwayFromZero);
    // A percentage of a sum in whole units is the same number in cents: 200.00 at 2.5 gives 500,
    // so 5.00 is added. Scale / 100 turns cents into raw units.
    return base + Money::FromRaw(cents * (Money::Scale / 100));
}

// A TechStock other than 0 replaces Rest, even a negative one. With TechStock 0, Rest 10, Order 5
// and Reserv 3 the balance is 12.
int StockBalance(const TProductInfo &product)
{
    return (product.TechStock != 0 ? product.TechStock : product.Rest) + product.Order - product.Reserv;
}

int StockAdvise(const TProductInfo &product)
{
    if (product.History > 0)
        return product.History;
    // MaxLevel less the balance: 20 less 12 advises 8. The result is negative when the balance
    // exceeds MaxLevel.
    return product.MaxLevel + product.Reserv - (product.TechStock != 0 ? product.TechStock : product.Rest) - product.Order;
}

bool StockNeedOrder(TProductInfo &product)
{
    if (product.History > 0)
        return true;
    // The qualified name bypasses an override of GetBalance in a derived class.
    const int balance = product.TProductInfo::GetBalance();
    // A balance equal to the order level already needs an order: level 5, balance 5 and MaxLevel
    // 20 set ToOrder to 15.
    if (product.OrdLevel <= 0 || balance > product.OrdLevel)
        return false;
    const int proposal = product.MaxLevel - balance;
    if (proposal <= 0)
        return false;
    product.ToOrder = proposal;
    return true;
}

int TStockProductInfo::GetAdvise() const
{
    return StockAdvise(*this);
}

bool TStockProductInfo::NeedOrder()
{
    return StockNeedOrder(*this);
}

int TProductsList::SelectProducts(std::vector<TProductInfo *> &list, TqBaseFilter *filter) const
{
    // The list receives borrowed pointers; a null filter accepts every product.
    list.clear();
    list.reserve(size_t(Count()));
    for (int i = 0; i < Count(); ++i) {
        TProductInfo *product = Items(i);
        if (!filter || filter->Accept(product))
            list.push_back(product);
    }
    return int(list.size());
}

bool TProductsList::IsProductOrderable(TProductInfo *product) const
{
    // Values 0 and 1 are an earlier answer; another value means not yet decided.
    if (product->Orderable == 0 || product->Orderable == 1)
        return product->Orderable == 1;
    bool orderable = product->StockProduct;
    // The function is emptied before it runs, so it is called once at most. ProdPackTable is read
    // only afterwards, as the call may set it.
    if (orderable && FOpenProdPackTable)
        std::exchange(FOpenProdPackTable, {})();
    TTable *packs = ProdPackTable;
    if (orderable && packs && packs->Active()) {
        // With an open pack table one row not marked as not orderable is needed; no row means no.
        orderable = false;
        packs->Refresh();
        TField *plu = packs->FindField(QStringLiteral("PLU"));
        TField *notOrderable = packs->FindField(QStringLiteral("NOTORDRBL"));
        // A range needs an index. Without one the loop reads the whole table and skips other
        // products.
        const bool ranged = !packs->IndexName().isEmpty() || !packs->IndexFieldNames().isEmpty();
        if (ranged)
            packs->SetRange({product->PLU()}, {product->PLU()});
        for (packs->First(); plu && !packs->Eof(); packs->Next()) {
            if (plu->AsInteger() != product->PLU())
                continue;
            if (!notOrderable || !notOrderable->AsBoolean()) {
                orderable = true;
                break;
            }
        }
        if (ranged)
            packs->CancelRange();
    }
    product->Orderable = orderable ? 1 : 0;
    return orderable;
}

TProductInfo *ExpGetProduct(int plu)
{
    TProductsList *list = ProductsList();
    return list ? list->SeekProduct(plu) : nullptr;
}

Money ExtProductProductPrice(int plu, int level)
{
    TProductInfo *product = ExpGetProduct(plu);
    // An unknown product gives zero, which callers can not tell from a price of zero.
    return product ? product->GetProductPrice(level) : Money();
}
