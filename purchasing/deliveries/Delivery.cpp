/*
 * Keeps a delivery line's chosen and ordered packages as pointers into the package list the line
 * owns. Both are set by package ID through the same search, so the list has to be filled with
 * AddPackage before either is selected.
 */
#include "purchasing/deliveries/Delivery.h"

#include "platform/db/Table.h"

TDeliveryItem::TDeliveryItem() = default;
TDeliveryItem::~TDeliveryItem() = default;

namespace {

TDeliveryPackageInfo *FindPackage(const std::vector<std::unique_ptr<TDeliveryPackageInfo>> &list, int packageID)
{
    for (const auto &package : list)
        if (package->PackageID == packageID)
            return package.get();
    return nullptr;
}

} // namespace

int TDeliveryItem::PackageID() const
{
    // 0 is also the ID of single units, so only PackageInfo() tells that choice from no choice.
    return FPackageInfo ? FPackageInfo->PackageID : 0;
}

void TDeliveryItem::SetPackageID(int value)
{
    // An ID missing from the list clears the earlier choice.
    FPackageInfo = FindPackage(FPackageList, value);
}

int TDeliveryItem::OrdPackageID() const
{
    return FOrderedPackageInfo ? FOrderedPackageInfo->PackageID : 0;
}

void TDeliveryItem::SetOrdPackageID(int value)
{
    FOrderedPackageInfo = FindPackage(FPackageList, value);
}

TDeliveryPackageInfo *TDeliveryItem::AddPackage(std::unique_ptr<TDeliveryPackageInfo> package)
{
    // The list holds owning pointers, so packages already selected stay at their address when it
    // grows.
    FPackageList.push_back(std::move(package));
    return FPackageList.back().get();
}

const QUuid &TDeliveryItem::GetGuid()
{
    if (FGuid.isNull())
        FGuid = QUuid::createUuid();
    return FGuid;
}

void TDeliveryItem::SetOrderDetails(TTable &orderDetailTable)
{
    TField &id = orderDetailTable.FieldByName(QStringLiteral("ID"));
    // A table already on the right row is not searched again; otherwise Locate moves its cursor.
    const bool there = (!orderDetailTable.IsEmpty() && !orderDetailTable.Eof() && id.AsInteger() == OrdDetlId)
                       || orderDetailTable.Locate(QStringLiteral("ID"), {OrdDetlId});
    if (there)
        SetOrdPackageID(orderDetailTable.FieldByName(QStringLiteral("PACKAGEID")).AsInteger());
}

TDelivery::TDelivery(int aDeliveryID, int vendorId, const QDateTime &deliveryDate, const QString &aOrderNr, int aOrderID)
    : FOrderID(aOrderID), FDeliveryID(aDeliveryID), FOrderNr(aOrderNr), FDeliveryDate(deliveryDate), FVendorId(vendorId)
{
}
