#pragma once
#include "foundation/Money.h"
#include "tickets/PromoTables.h"

#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

class TProductInfo;
class TSaleDoc;
class TSaleItem;

// A loaded promotion: its ID and the days it runs (FromDate, ToDate).
using TPromoInfo = TPromo;

// Applies the promotions of the retail folder to sale documents: special prices, product and
// group discount percentages, quantity sets, product sets and amount promotions. It loads the
// promotions running within 14 days of `today` once, when it is made; an editor keeps one and
// calls CheckPromotions on its document.
//
// A promotion marks a line with FPromoID, FPromoType (the detail's kind) and FPromoPercent; the
// document's discount sequence turns them into the line's promotion amount. Set promotions
// regroup lines under a new line; the amount promotion raises the document discount percentage.
//
// The tables come from other programs: a detail whose key names no product, group or set, a set
// that holds the product standing for the set, a set quantity or amount threshold of 0 are left
// out and logged when loading; the other promotions still apply.
class TPromoDef {
public:
    // Missing or locked tables give an applier without promotions; a table without a column
    // read raises the table layer's error. `today` is a day number.
    explicit TPromoDef(const QString &folder, double today);
    explicit TPromoDef(const QString &folder);
    ~TPromoDef();
    TPromoDef(const TPromoDef &) = delete;
    TPromoDef &operator=(const TPromoDef &) = delete;

    // Applies the promotions valid on the document's date; true when any changed the document.
    bool CheckPromotions(TSaleDoc &doc);
    // The IDs of the loaded promotions running on that day (a day number); empty when none.
    QList<int> GetValidPromotions(double date) const;
    // The loaded promotion with that ID; null when none.
    const TPromoInfo *GetPromoInfo(int id) const;

    // The product that stands for a product-set line; null: product sets are not applied.
    TProductInfo *ProductSetMenu() const { return FProductSetMenu; }
    // The details applied, by kind.
    const std::vector<const TPromoDetail *> &PromoProdPrice() const { return FProdPrice; }
    const std::vector<const TPromoDetail *> &PromoProdDiscount() const { return FProdDiscount; }
    const std::vector<const TPromoDetail *> &PromoGroupDiscount() const { return FGroupDiscount; }
    const std::vector<const TPromoDetailSet *> &PromoProdSet() const { return FProdSet; }
    const std::vector<const TPromoDetailSet *> &PromoQtySet() const { return FQtySet; }
    const std::vector<const TPromoDetail *> &AmountPromo() const { return FAmountPromo; }

private:
    void LoadData(const QString &folder, double today);
    // Whether the detail can be applied; a damaged one is logged.
    bool Usable(const TPromoDetail &detail) const;

    bool ApplyProductPromos(TSaleDoc &doc, const QSet<int> &valid);
    bool ApplyGroupDiscounts(TSaleDoc &doc, const QSet<int> &valid);
    bool MakeQtySet(TSaleDoc &doc, const TPromoDetailSet &set);
    bool CompatibleQtySet(const TSaleItem &setLine, const TPromoDetailSet &set, int level) const;
    bool MakeProductSet(TSaleDoc &doc, const TPromoDetailSet &set);
    void UpdateProductSet(TSaleItem &setLine) const;
    bool ApplyAmountPromo(TSaleDoc &doc, const QSet<int> &valid);

    std::vector<std::unique_ptr<TPromo>> FPromos;
    TProductInfo *FProductSetMenu = nullptr;
    std::vector<const TPromoDetail *> FProdPrice, FProdDiscount, FGroupDiscount, FAmountPromo;
    std::vector<const TPromoDetailSet *> FProdSet, FQtySet;
};
