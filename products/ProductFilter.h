#pragma once
#include "core/DataFilters.h"
#include "foundation/qBaseClasses.h"
#include "products/ProductSelections.h"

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

// The product's ID in selector type 1 to 8 (brand, department, category, variety, selections 1 to 4).
int ProductSelectorValue(const TProductInfo &product, int kind);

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
    // True lets the products a location marked not valid (TNotValidProduct) pass.
    virtual bool CanShowNotValidProducts() const { return false; }
    // Whether the product passes. Throws EMaskError for a mask that can not be read; CheckMasks
    // first, where a refusal must not stop half-way. Side effects: with a supplier validity in
    // use, the product's StockInfo->Vendor becomes its last supplier valid for this station, and
    // the validities' current records move.
    virtual bool Accepted(TProductInfo *product);
    // Reads the masks; throws EMaskError for one that can not be read.
    void CheckMasks();
    // The program's selector list of type 1 to 8; null for other types or an absent list.
    static const TSelectionList *GetSelectorList(int selectorType);
    // The regional manager's rule: without a program-wide station rule every product passes; with
    // one, a product valid for at least one of the manager's stations.
    static bool ProductValidForZezid(int plu);

private:
    // Walks the product's suppliers (only while the supplier validity is in use): false when none
    // is valid for this station.
    static bool AcceptSuppliers(TProductInfo &product);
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
    // The chosen concepts over the complete concept list; made only while that list is in use
    // (a regional manager logged on with a reduced concept list), else null.
    TQBits *CompleteConceptsFilter() const { return FCompleteConceptsFilter.get(); }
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
    // Whether a product that shares no concept with `chosen` still passes.
    bool AcceptOutsideConcepts(const TQBits &valid) const;
    // The complete list's bits from the current choice: a concept of the current list as chosen,
    // a concept the current list lacks always.
    void RebuildCompleteConceptsFilter();

    std::unique_ptr<TQBits> FConceptsFilter;
    std::unique_ptr<TQBits> FCompleteConceptsFilter;
    std::unique_ptr<TQBits> FPlannerFilter;
};

// The product filter of lists of sale products only.
class TSaleProductFilter : public TProductFilter {
public:
    using TProductFilter::TProductFilter;
    bool Accepted(TProductInfo *product) override;
};

// The product filter of the stock seek: the common criteria, no concepts or planners.
class TStockSeekProductFilter : public TCustomProductFilter {
public:
    using TCustomProductFilter::TCustomProductFilter;
};

// Whether product `plu` may be shown at this station when station validity goes with concepts
// (Sales.ini's UsePosValidityWithConcepts, not for a super user), and for a regional manager
// whether it is valid for one of his stations. Never fails: a failure counts as valid. For
// plug-in libraries, and the product filters' own station step.
bool ExpGetProdPosValidityWithConcepts(int plu);
