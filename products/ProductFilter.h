#pragma once
#include "core/DataFilters.h"
#include "foundation/qBaseClasses.h"

#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class TMask;
class TPosList;
class TProductInfo;
class TQBits;
class TCustomProductFilter;

// The list filter a filtered grid is given: asks its product filter for each product.
class TProductObjectFilter : public TqBaseFilter {
public:
    explicit TProductObjectFilter(TCustomProductFilter &filter) : ProductFilter(&filter) {}
    bool Accept(TqObject *object) override;
    TCustomProductFilter *ProductFilter;
};

// The criteria every product list is narrowed by; the pages' filter panels write them. A new or
// reset filter accepts every valid product that is not deleted, arrangements included.
class TCustomProductFilter : public TtrDataFilter {
public:
    // `stations`: the station filter item covers them; by default the data module's stations,
    // and only when Sales.ini's PosFilter is on.
    TCustomProductFilter();
    explicit TCustomProductFilter(const TPosList *stations);
    ~TCustomProductFilter() override;

    // An extra test of the page; false refuses the product. Not reset.
    std::function<bool(TProductInfo *)> OnProductFilter;
    bool ShowDeleted = false;
    bool ShowArrangements = true;        // sale products made of others (AutoCombined)
    int GroupID = 0;                     // that group and the groups below it; 0 any
    QString ArticulMask, FilterMask, NameMask, PLUMask;   // wildcard masks (TMask); empty: any
    int ProductType = 0;                 // 1 sale, 2 stock, 3 automation, 4 ticket products; else any
    // Selector types 1 to 8 at 0 to 7 (brand, department, category, variety, free selectors 1 to
    // 4): in use, and the accepted IDs (none: only products without a value).
    std::array<bool, 8> SelectorUsed{};
    std::array<QList<int>, 8> SelectorArray;
    int SupplierID = 0;                  // only products this supplier delivers; not reset
    bool Orderable = false, NotOrderable = false;
    // The station criterion; null when the installation does not filter by station.
    TPosFilterItem *PosFilterItem() const { return FPosFilterItem.get(); }
    TqBaseFilter &ObjectFilter() { return FObjectFilter; }

    void Reset() override;
    virtual bool CanShowNotValidProducts() const { return false; }
    // Whether the product passes. Throws EMaskError for a mask that can not be read; CheckMasks
    // first, where a refusal must not stop half-way.
    virtual bool Accepted(TProductInfo *product);
    // Reads the masks; throws EMaskError for one that can not be read.
    void CheckMasks();

private:
    struct TCompiledMask {
        QString Text;
        std::unique_ptr<TMask> Mask;
    };
    bool Matches(TCompiledMask &compiled, const QString &mask, const QString &text);

    std::unique_ptr<TPosFilterItem> FPosFilterItem;
    const TPosList *FStations = nullptr;
    TProductObjectFilter FObjectFilter{*this};
    TCompiledMask FArticul, FFilter, FName, FPLU;
};

// The product filter of the product grids: adds the concepts and menu planners.
class TProductFilter : public TCustomProductFilter {
public:
    TProductFilter();
    explicit TProductFilter(const TPosList *stations);
    ~TProductFilter() override;

    // The chosen concepts (bit ID - 1); after a reset every concept of the concept list.
    TQBits &ConceptsFilter() { return *FConceptsFilter; }
    // The chosen menu planners (50 bits, all set at first); a reset keeps them.
    TQBits &PlannerFilter() { return *FPlannerFilter; }
    bool InclNotConn2Concept = true;     // products linked to no concept pass too
    bool AllConceptsSelected = true;     // no concept test
    bool AllPlannersSelected = true;
    bool InclNotConn2Planner = true;     // products shown in no planner pass too
    bool ShowArrangementsOnly = false;

    void Reset() override;
    bool Accepted(TProductInfo *product) override;

private:
    std::unique_ptr<TQBits> FConceptsFilter;
    std::unique_ptr<TQBits> FPlannerFilter;
};
