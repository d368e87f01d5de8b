#pragma once
#include "foundation/Money.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QUuid>
#include <memory>
#include <vector>

class TOrder;
class TProductInfo;

// One supply condition of a product: one supplier, package and price (a row of rtItemSupply.DBF).
class TOrderDeliveryItem {
public:
    int DeliveryID = 0;
    int VendorID = 0;          // mapped to this station's business unit
    QString VendorName;
    QString Description;
    QString Article;
    int PackageID = 0;         // 0: single units
    QString PackageName;
    int PackQty = 0;
    Money Price;               // per package
    Money UnitPrice;           // net price per unit
    bool Prefered = false;
    int MinQty = 0;
    int Overhead = 0;          // days of delivery
    QDate LimitFrom, LimitTo;  // null: unlimited
    Money OpenBookPrice1, OpenBookPrice2;
    bool NotReOrdable = false;
    bool VendorIsDeleted = false;
    QString EANCode;
    Money Discount;
    Money NetPrice;
    Money NetNetPrice;
    QString NetReason;
};

// A product in a supplier order, with the product's supply conditions; supplier, package and
// prices follow from the condition the line is ordered under.
class TedOrderItem {
public:
    explicit TedOrderItem(int categoryID);
    virtual ~TedOrderItem();
    TedOrderItem(const TedOrderItem &) = delete;
    TedOrderItem &operator=(const TedOrderItem &) = delete;

    int PLU = 0;
    QUuid Guid;
    QString Article;
    QString Description;
    QString EAN;
    int Qty = 0;
    Money PackPrice;
    Money OpenBookPrice1, OpenBookPrice2;
    Money Discount;
    Money Vat;                 // percentage; 0 when the order excludes VAT
    int Delivered = 0;
    int Rest = 0, Ordered = 0, Reserved = 0, Balance = 0;
    int MinLevel = 0, MaxLevel = 0, OrderLevel = 0;
    int Advise = 0;
    int QtyHistory = 0, QtyMenu = 0, QtyProduct = 0, QtyCategory = 0;
    Money PurchaseVat;
    int CategoryID = 0;
    bool IsDeleted = false;
    QString Remark;
    int NewlyAdded = -1;
    TOrder *Order = nullptr;
    TProductInfo *ProductInfo = nullptr;

    virtual int GetOrderItemCategoryID() const { return CategoryID; }

    int ConditionCount() const { return int(FConditions.size()); }
    TOrderDeliveryItem *Conditions(int index) const { return FConditions[size_t(index)].get(); }
    void AddCondition(std::unique_ptr<TOrderDeliveryItem> condition);
    TOrderDeliveryItem *Condition() const { return FCondition; }

    const QUuid &GetGuid();

    int GetConditionID() const;
    int GetSupplierID() const;
    QString GetSupplierName() const;
    int GetPackageID() const;
    QString GetPackageName() const;
    int GetPackageQTY() const;
    int GetItemsQty() const;
    QString GetEan() const;
    QString GetSupplierArticle() const;
    QString GetSupplierArtDescription() const;
    int GetPackageOverhead() const;
    QDate GetPackageLimitFrom() const;
    QDate GetPackageLimitTo() const;
    bool GetNotReOrdable() const;
    bool VendorIsDeleted() const;

    Money GetPrice() const;
    void SetPrice(Money amount);
    Money GetDiscountAmount() const;
    Money GetNettoPrice() const;
    Money GetVatAmount() const;
    Money GetTotalPrice() const;
    Money GetTotalOpenBookPrice1() const;
    Money GetTotalOpenBookPrice2() const;
    int GetRestForDelivery() const;

    // The first condition with that ID becomes the line's, with its price, discount and open-book
    // prices; an unknown ID leaves the line without condition and those values 0.
    void SetConditionID(int conditionID);
    // Adds the condition when it is not the line's yet, then takes it.
    void SetCondition(TOrderDeliveryItem *condition);
    void SetCondition(std::unique_ptr<TOrderDeliveryItem> condition);
    // Takes the supplier's last preferred condition (else its first, else none) and keeps the
    // order's supplier list in step; the result of adding the supplier to it.
    bool SetSupplierID(int supplierID);
    // The first condition of the line's supplier with that package; false when there is none.
    bool SelectPackage(int packageID);
    // (package name, condition) of each condition of the supplier (0: the order's supplier).
    QList<QPair<QString, TOrderDeliveryItem *>> GetPackageList(int supplierID) const;
    // (supplier name, supplier ID) of each condition whose supplier is not deleted.
    QList<QPair<QString, int>> GetSupplierList() const;
    void SetBarcode(int packageID, const QString &code);
    // "H", "M", "P" or "Y" for the one advice source with units, "C" for several, empty for none.
    QString GetSource() const;
    int GetSourceQty(const QString &source) const;
    void SetSourceQty(const QString &source, int value);

private:
    std::vector<std::unique_ptr<TOrderDeliveryItem>> FConditions;
    TOrderDeliveryItem *FCondition = nullptr;
};

// One supplier of an order for one product category, with the supplier's terms.
class TSupplierItem {
public:
    bool DoOrder = true;
    int SupplierID = 0;
    QString Name;
    QString OrderNr;
    QDate DeliveryDate;
    QString Reference;
    Money StDisc, InvDisc, PayDisc, FoCDeliv, CredLimit;
    bool BackOrder = false;
    bool VatExclude = false;
    int CategoryID = 0;
    TOrder *Order = nullptr;

    const QString &SupplierName() const { return Name; }
    Money GetSupplierTotal() const;
    QString GetCategoryName() const;
};
