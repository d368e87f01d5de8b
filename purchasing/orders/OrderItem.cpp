/*
 * Keeps an order line's supplier, package and prices in step with the supply condition it is
 * ordered under. The line owns its conditions in FConditions, and FCondition points at the chosen
 * one or is null. Choosing by ID, supplier or package ends in SetConditionID, which copies the
 * condition's price, discount and open-book prices into the line's own fields. The line's amounts
 * are not stored but worked out on request from those fields, Qty and Vat. TSupplierItem, at the
 * end, asks its order for totals and names and gives empty values without one.
 */
#include "purchasing/orders/OrderItem.h"

#include "foundation/LanguageManager.h"
#include "foundation/uHelpers.h"
#include "purchasing/orders/Order.h"

namespace {

// The percentage of an amount in cents, rounded half away from zero from the exact value, so
// that no four-decimal step rounds first.
Money PercentInCents(Money amount, Money percentage)
{
    // The product of two raw values can exceed 64 bits, hence the 128-bit numerator. With 12.50
    // (raw 125000) and 21 percent (raw 210000) it is 26250000000; divided by 100000000 that is
    // 262.5, so 263 cents, and raw 26300 stands for 2.63.
    const __int128 numerator = __int128(amount.Raw()) * percentage.Raw();
    const std::int64_t cents = DivideRounded(numerator, __int128(Money::Scale) * 100 * 100, Money::Rounding::HalfAwayFromZero);
    return Money::FromRaw(cents * 100);
}

} // namespace

TedOrderItem::TedOrderItem(int categoryID) : CategoryID(categoryID)
{
}

TedOrderItem::~TedOrderItem() = default;

void TedOrderItem::AddCondition(std::unique_ptr<TOrderDeliveryItem> condition)
{
    // Adding does not choose: FCondition stays as it was. The vector may move its pointers when it
    // grows, but not the conditions they own, so FCondition stays valid.
    FConditions.push_back(std::move(condition));
}

const QUuid &TedOrderItem::GetGuid()
{
    // The GUID is made on first request and then kept; the public Guid field can still be null
    // before that.
    if (Guid.isNull())
        Guid = QUuid::createUuid();
    return Guid;
}

int TedOrderItem::GetConditionID() const { return FCondition ? FCondition->DeliveryID : 0; }

int TedOrderItem::GetSupplierID() const
{
    // A line without a condition counts as the order's supplier's, and has supplier 0 when it has
    // no order either.
    if (FCondition)
        return FCondition->VendorID;
    return Order ? Order->SupplierID() : 0;
}

QString TedOrderItem::GetSupplierName() const { return FCondition ? FCondition->VendorName : QString(); }
int TedOrderItem::GetPackageID() const { return FCondition ? FCondition->PackageID : 0; }

QString TedOrderItem::GetPackageName() const
{
    return FCondition ? FCondition->PackageName : Translate(QStringLiteral("STUCK"));
}

int TedOrderItem::GetPackageQTY() const { return FCondition ? FCondition->PackQty : 1; }
int TedOrderItem::GetItemsQty() const { return FCondition ? FCondition->PackQty * Qty : 0; }

QString TedOrderItem::GetEan() const
{
    return FCondition && !FCondition->EANCode.isEmpty() ? FCondition->EANCode : EAN;
}

QString TedOrderItem::GetSupplierArticle() const { return FCondition ? FCondition->Article : QString(); }
QString TedOrderItem::GetSupplierArtDescription() const { return FCondition ? FCondition->Description : QString(); }
int TedOrderItem::GetPackageOverhead() const { return FCondition ? FCondition->Overhead : 0; }
QDate TedOrderItem::GetPackageLimitFrom() const { return FCondition ? FCondition->LimitFrom : QDate(); }
QDate TedOrderItem::GetPackageLimitTo() const { return FCondition ? FCondition->LimitTo : QDate(); }
bool TedOrderItem::GetNotReOrdable() const { return FCondition && FCondition->NotReOrdable; }

bool TedOrderItem::VendorIsDeleted() const
{
    if (!FCondition)
        return false;
    // The supplier's first condition in the list decides, which need not be the chosen one.
    for (const auto &condition : FConditions)
        if (condition->VendorID == FCondition->VendorID)
            return condition->VendorIsDeleted;
    return false;
}

Money TedOrderItem::GetPrice() const { return RoundMoney(PackPrice * Qty, 0, 2); }

void TedOrderItem::SetPrice(Money amount)
{
    // With Qty 0 there is no price per package to derive, so PackPrice keeps its value.
    if (Qty != 0)
        PackPrice = amount.Div(Money::FromInt(Qty));
}

// Each step builds on the one before, already in cents. With a price of 30.00, Discount 10 and Vat
// 21: discount 3.00, net 27.00, VAT 5.67, total 32.67.
Money TedOrderItem::GetDiscountAmount() const { return PercentInCents(GetPrice(), Discount); }
Money TedOrderItem::GetNettoPrice() const { return GetPrice() - GetDiscountAmount(); }
Money TedOrderItem::GetVatAmount() const { return PercentInCents(GetNettoPrice(), Vat); }
Money TedOrderItem::GetTotalPrice() const { return GetNettoPrice() + GetVatAmount(); }
Money TedOrderItem::GetTotalOpenBookPrice1() const { return RoundMoney(OpenBookPrice1 * Qty, 0, 2); }
Money TedOrderItem::GetTotalOpenBookPrice2() const { return RoundMoney(OpenBookPrice2 * Qty, 0, 2); }
int TedOrderItem::GetRestForDelivery() const { return GetItemsQty() - Delivered; }

void TedOrderItem::SetConditionID(int conditionID)
{
    FCondition = nullptr;
    for (const auto &condition : FConditions)
        if (condition->DeliveryID == conditionID) {
            FCondition = condition.get();
            break;
        }
    // These copies replace whatever the line held, including a PackPrice set through SetPrice,
    // even when the same condition is chosen again.
    PackPrice = FCondition ? FCondition->Price : Money();
    Discount = FCondition ? FCondition->Discount : Money();
    OpenBookPrice1 = FCondition ? FCondition->OpenBookPrice1 : Money();
    OpenBookPrice2 = FCondition ? FCondition->OpenBookPrice2 : Money();
}

void TedOrderItem::SetCondition(TOrderDeliveryItem *condition)
{
    // Null leaves the line as it is, whereas an unknown ID clears its condition.
    if (!condition)
        return;
    SetConditionID(condition->DeliveryID);
}

void TedOrderItem::SetCondition(std::unique_ptr<TOrderDeliveryItem> condition)
{
    // The ID must be read before the move, which leaves the pointer null. The argument itself must
    // not be null. If an earlier condition has the same ID, that one is chosen.
    const int id = condition->DeliveryID;
    AddCondition(std::move(condition));
    SetConditionID(id);
}

bool TedOrderItem::SetSupplierID(int supplierID)
{
    // The former supplier must be read before SetConditionID changes it, since UpdateSuppliers
    // needs both the old and the new one.
    const int former = GetSupplierID();
    TOrderDeliveryItem *first = nullptr, *preferred = nullptr;
    for (const auto &condition : FConditions) {
        if (condition->VendorID != supplierID)
            continue;
        if (!first)
            first = condition.get();
        // Later matches overwrite earlier ones: with conditions 11, 12 and 13 of which 12 and 13
        // are preferred, 13 is taken; with none preferred, 11.
        if (condition->Prefered)
            preferred = condition.get();
    }
    const TOrderDeliveryItem *chosen = preferred ? preferred : first;
    SetConditionID(chosen ? chosen->DeliveryID : 0);
    return Order ? Order->UpdateSuppliers(former, *this) : false;
}

bool TedOrderItem::SelectPackage(int packageID)
{
    const int supplier = GetSupplierID();
    for (const auto &condition : FConditions)
        if (condition->PackageID == packageID && condition->VendorID == supplier) {
            SetConditionID(condition->DeliveryID);
            return true;
        }
    // Without a match the line keeps its condition and prices.
    return false;
}

QList<QPair<QString, TOrderDeliveryItem *>> TedOrderItem::GetPackageList(int supplierID) const
{
    if (supplierID == 0 && Order)
        supplierID = Order->SupplierID();
    QList<QPair<QString, TOrderDeliveryItem *>> list;
    for (const auto &condition : FConditions)
        if (condition->VendorID == supplierID)
            list.append({condition->PackageName, condition.get()});
    // The pointers stay owned by the line and must not outlive it.
    return list;
}

QList<QPair<QString, int>> TedOrderItem::GetSupplierList() const
{
    QList<QPair<QString, int>> list;
    for (const auto &condition : FConditions)
        if (!condition->VendorIsDeleted)
            list.append({condition->VendorName, condition->VendorID});
    // A supplier with several conditions appears once for each of them.
    return list;
}

void TedOrderItem::SetBarcode(int packageID, const QString &code)
{
    if (packageID == 0)
        EAN = code;
    // The code goes to the package's conditions of all suppliers, not just the line's own.
    for (const auto &condition : FConditions)
        if (condition->PackageID == packageID)
            condition->EANCode = code;
}

QString TedOrderItem::GetSource() const
{
    QString source;
    if (QtyHistory > 0)
        source += u'H';
    if (QtyMenu > 0)
        source += u'M';
    if (QtyProduct > 0)
        source += u'P';
    if (QtyCategory > 0)
        source += u'Y';
    // Units from history and menu build "HM", which becomes "C". GetSourceQty answers 0 for "C",
    // and SetSourceQty ignores it.
    return source.size() > 1 ? QStringLiteral("C") : source;
}

int TedOrderItem::GetSourceQty(const QString &source) const
{
    if (source == QLatin1String("H"))
        return QtyHistory;
    if (source == QLatin1String("M"))
        return QtyMenu;
    if (source == QLatin1String("P"))
        return QtyProduct;
    if (source == QLatin1String("Y"))
        return QtyCategory;
    return 0;
}

void TedOrderItem::SetSourceQty(const QString &source, int value)
{
    if (source == QLatin1String("H"))
        QtyHistory = value;
    else if (source == QLatin1String("M"))
        QtyMenu = value;
    else if (source == QLatin1String("P"))
        QtyProduct = value;
    else if (source == QLatin1String("Y"))
        QtyCategory = value;
}

Money TSupplierItem::GetSupplierTotal() const
{
    return Order ? Order->GetTotalBySupplierID(SupplierID, CategoryID) : Money();
}

QString TSupplierItem::GetCategoryName() const
{
    return Order ? Order->GetCategoryName(CategoryID) : QString();
}
