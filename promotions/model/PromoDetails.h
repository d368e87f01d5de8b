#pragma once
#include "tickets/PromoTables.h"

#include <QVariant>
#include <memory>
#include <vector>

class TPromoList;

// A detail whose key is a product (PLU): special price, discount percentage, amount set. Values
// 1 PLU, 2 article code, 3 long name, 4 barcode; null when the product is not in the list.
class TProductPromoDetail : public TPromoDetail {
public:
    TPromoList *FPromoList = nullptr;      // set by the list that made the detail

    TProductInfo *ProductInfo() const { return FanObject; }
    // Looks the product up and reports a product not valid here to the promotion list.
    void SetKey(int key) override;
    QVariant GetValue(int valueIndex) const override;
    // "PLU: <number> <long name>".
    QString GetName() const override;

protected:
    // The selected price of the level while the flag is set, else the product's price; null
    // without product when it is needed.
    QVariant StandardPrice(int level) const;
    QVariant WithoutVAT(const QVariant &price) const;
};

// Kind 0: a promotion price per level.
class TSpecialPrice : public TProductPromoDetail {
public:
    TSpecialPrice() { FRecType = dtProdPrice; }
    QVariant GetValue(int valueIndex) const override;
    void SetValue(int valueIndex, const QVariant &value) override;
    QString GetName() const override;
};

// Kind 1: a discount percentage per level.
class TDiscountPercent : public TProductPromoDetail {
public:
    TDiscountPercent() { FRecType = dtProdPercent; }
    QVariant GetValue(int valueIndex) const override;
    void SetValue(int valueIndex, const QVariant &value) override;
    QString GetName() const override;
};

// Kind 6: a product discount percentage per level once the ticket reaches a threshold; the
// minimum item price per level is always stored.
class TAmountSet : public TProductPromoDetail {
public:
    TAmountSet();
    TPriceLevelValues FDiscount{};

    void Load(const TPromoDetailColumns &columns) override;
    void Save(const TPromoDetailColumns &columns) const override;
    void Assign(const TPromoDetail &source) override;
    QVariant GetValue(int valueIndex) const override;
    void SetValue(int valueIndex, const QVariant &value) override;
    QString GetName() const override;
};

class TGroupDiscount;

// One product of a group discount; the discount is referred to, never owned.
class TGroupContext {
public:
    TProductInfo *ProductInfo = nullptr;
    TGroupDiscount *Discount = nullptr;
    int ID() const;
    QVariant GetValue(int valueIndex) const;
};

// Kind 2: a discount percentage (level 1) on the products of a group, with or without the groups
// below it. Its name is the group's full path.
class TGroupDiscount : public TPromoDetail {
public:
    TGroupDiscount() { FRecType = dtGroupPercent; }
    std::vector<std::unique_ptr<TGroupContext>> FSubitems;

    // Stores the group, takes its path as name and rebuilds the products.
    void SetKey(int key) override;
    QVariant GetValue(int valueIndex) const override;
    void SetValue(int valueIndex, const QVariant &value) override;
    // "<group ID> <path> <percentage>%".
    QString GetName() const override;
    Money SubitemsTotal(int level) const;

private:
    void Rebuild();
};

// Kind 3: products at a set price per level.
class TProductSet : public TPromoDetailSet {
public:
    TProductSet() { FRecType = dtProdSet; }
    // The product that stands for the set on the ticket when FQty is 0.
    int ConfiguredSetPLU = 0;
    QVariant GetValue(int valueIndex) const override;
    void SetValue(int valueIndex, const QVariant &value) override;
};

// Kind 4: FQty items of the lines at a unit price per level.
class TQtySet : public TPromoDetailSet {
public:
    TQtySet() { FRecType = dtQtySet; }
    QVariant GetValue(int valueIndex) const override;
    void SetValue(int valueIndex, const QVariant &value) override;
};

// Kind 5: a discount per level from a ticket amount (the key, in hundredths); the flag makes the
// discount an amount instead of a percentage.
class TAmountDiscount : public TPromoDetail {
public:
    TAmountDiscount() { FRecType = dtAmountPercent; }
    QVariant GetValue(int valueIndex) const override;
    void SetValue(int valueIndex, const QVariant &value) override;
    QString GetName() const override;
};

// Kind 7: a voucher type (the key).
class TVoucherPromoDetail : public TPromoDetail {
public:
    TVoucherPromoDetail() { FRecType = dtVoucherPromoDetail; }
    TPromoList *FPromoList = nullptr;
    QVariant GetValue(int valueIndex) const override;
    // The list's voucher-type name, else "Voucher type <ID>".
    QString GetName() const override;
};

// The detail object of a kind 0 to 7; null for any other number.
std::unique_ptr<TPromoDetail> CreatePromoDetail(int kind);
