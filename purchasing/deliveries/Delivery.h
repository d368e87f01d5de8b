#pragma once
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <memory>
#include <vector>

class TProductInfo;
class TTable;

// One package under which the delivery's supplier delivers a product, taken from a supply
// condition.
class TDeliveryPackageInfo {
public:
    int ID = 0;            // the supply condition (rtItemSupply.DBF)
    int PackageID = 0;     // 0: single units
    QString PackageName;   // the package's name, or the product's unit name for single units
    int QtyPerPack = 0;
    bool Default = false;  // the supplier's preferred condition
    QString Article;
    QString Descript;
    QString EAN;
};

// One line of a delivery: what arrived of one product in one package, what was accepted, what
// goes back and what arrived damaged. Quantities are held positive; a return line says so by
// IsReturn and is stored negated.
class TDeliveryItem {
public:
    TDeliveryItem();
    ~TDeliveryItem();
    TDeliveryItem(const TDeliveryItem &) = delete;
    TDeliveryItem &operator=(const TDeliveryItem &) = delete;

    int PLU = 0;
    QString Name;
    int UnitID = 0;
    QString UnitName;
    bool IsReturn = false;
    QString OrderNr;
    int OrderID = 0;
    int OrdDetlId = 0;
    int OrderedItems = 0;    // units still to be delivered on the order line
    int Received = 0;        // packages
    int ReseivedItems = 0;   // units
    int Accepted = 0;        // units
    int ToReturn = 0;
    int Damaged = 0;
    QString ReturnReason;
    QString DamageReason;
    TProductInfo *FProductInfo = nullptr;   // not owned
    // The order line's supply condition when the line comes from an order, the delivery's ID when
    // it was read from a stored delivery.
    int DeliveryID = 0;

    // The chosen package's ID, 0 without one; setting it chooses the first package of the list
    // with that ID, or none.
    int PackageID() const;
    void SetPackageID(int value);
    // The same for the package of the order line.
    int OrdPackageID() const;
    void SetOrdPackageID(int value);
    TDeliveryPackageInfo *PackageInfo() const { return FPackageInfo; }
    TDeliveryPackageInfo *OrderedPackageInfo() const { return FOrderedPackageInfo; }
    const std::vector<std::unique_ptr<TDeliveryPackageInfo>> &PackageList() const { return FPackageList; }
    TDeliveryPackageInfo *AddPackage(std::unique_ptr<TDeliveryPackageInfo> package);

    // The line's GUID, made when it has none yet.
    const QUuid &GetGuid();
    const QUuid &Guid() { return GetGuid(); }
    void SetGuid(const QUuid &guid) { FGuid = guid; }
    const QUuid &OrderGuid() const { return FOrdGuid; }
    void SetOrderGuid(const QUuid &guid) { FOrdGuid = guid; }
    const QUuid &OrderDetailGuid() const { return FOrdDtlGuid; }
    void SetOrderDetailGuid(const QUuid &guid) { FOrdDtlGuid = guid; }

    // Takes the package of the order line OrdDetlId from the open order line table
    // (rtOrdDetls.DBF) as the ordered package; without that row the ordered package stays.
    void SetOrderDetails(TTable &orderDetailTable);

private:
    std::vector<std::unique_ptr<TDeliveryPackageInfo>> FPackageList;
    TDeliveryPackageInfo *FPackageInfo = nullptr;
    TDeliveryPackageInfo *FOrderedPackageInfo = nullptr;
    QUuid FGuid, FOrdGuid, FOrdDtlGuid;
};

// A delivery as the complaint editor gets it: the header values and lines that stay owned by
// whoever made them.
class TDelivery {
public:
    TDelivery(int aDeliveryID, int vendorId, const QDateTime &deliveryDate, const QString &aOrderNr, int aOrderID);

    int OrderID() const { return FOrderID; }
    int DeliveryID() const { return FDeliveryID; }
    const QString &OrderNr() const { return FOrderNr; }
    const QDateTime &DeliveryDate() const { return FDeliveryDate; }
    int VendorId() const { return FVendorId; }

    int Count() const { return int(FItems.size()); }
    TDeliveryItem *Items(int index) const { return FItems[size_t(index)]; }
    void Add(TDeliveryItem *item) { FItems.push_back(item); }

private:
    int FOrderID;
    int FDeliveryID;
    QString FOrderNr;
    QDateTime FDeliveryDate;
    int FVendorId;
    std::vector<TDeliveryItem *> FItems;
};
