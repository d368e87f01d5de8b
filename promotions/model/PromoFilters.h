#pragma once
#include "core/DataFilters.h"

#include <QList>
#include <QString>
#include <array>

class TCustomValidity;
class TGroupContext;
class TProductInfo;
class TPromo;
class TPromoDetail;
class TPromoSetItem;

// The station filter of the promotion list: a promotion passes when it is valid for the stations
// chosen in the page's station filter (PROMOVALID.DBF).
class TPromoFilter : public TCustomDataFilter {
public:
    // `validity` null: the program's promotion validity.
    explicit TPromoFilter(const TPosList *stations, TCustomValidity *validity = nullptr);
    TPromoFilter();
    TCustomValidity &GetValidity() override;
    bool AcceptPromo(const TPromo &promo);

private:
    TCustomValidity *FValidity = nullptr;
};

// The product filter of the promotions page: a group, wildcard masks and product selectors.
class TPromoProductFilter : public TqBaseFilter {
public:
    int GroupID = 0;                                  // that group and those below it; 0 any
    QString ArticulMask, FilterMask, NameMask, PLUMask;   // wildcard masks; empty: any
    // Selectors 1 to 8 at 0 to 7 (brand, department, category, variety, free selections 1 to 4):
    // in use, and the accepted IDs (none: only products without a value).
    std::array<bool, 8> SelectorUsed{};
    std::array<QList<int>, 8> SelectorArray;

    void Reset();
    // No list object of the program is a promotion detail: they all pass.
    bool Accept(TqObject *) override { return true; }
    // No condition set: everything passes.
    bool IsEmpty() const;
    // Everything without a condition; else by kind: product details need a product that passes;
    // a group discount must lie in GroupID and have a product that passes; a set a main line that
    // passes; other kinds pass.
    bool Accept(const TPromoDetail &detail);
    bool Accept(const TPromoSetItem &line);
    bool Accept(const TGroupContext &product);
    // Every set condition holds; never for no product. A mask that can not be read raises
    // EMaskError.
    bool AcceptProduct(const TProductInfo *product) const;
};
