/*
 * Decides, product by product, whether a product belongs in a filtered list. The object filter
 * casts each list entry and hands it to the virtual Accepted, where the base class tests the
 * common criteria and the derived classes add sale, concept, planner and arrangement tests. The
 * first failing test ends the check, so its position decides which later effects still happen. The
 * validity objects are shared and work on a current record, which must be set before a station is
 * asked about.
 */
#include "products/ProductFilter.h"

#include "core/DravikData.h"
#include "core/PosList.h"
#include "foundation/Masks.h"
#include "foundation/QBits.h"
#include "foundation/TallricMenuPlanners.h"
#include "foundation/ValidityEx.h"
#include "foundation/classConceptList.h"
#include "products/GroupsList.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"

namespace {

const TPosList *ProductFilterStations()
{
    const TDravikData *data = DravikData();
    return data && data->PosFilter ? data->PosStations() : nullptr;
}

bool IsArrangementProduct(const TProductInfo &product)
{
    return product.SaleProduct && product.AutoCombined;
}

// Orderability is asked of the owning list, or of the list being loaded when the product has no
// products list as owner. With neither, the answer is false: Orderable then refuses the product,
// while NotOrderable lets it pass.
bool FilterOrderable(TProductInfo &product)
{
    const auto *list = dynamic_cast<const TProductsList *>(product.Owner());
    if (!list)
        list = LoadingProductsList();
    return list && list->IsProductOrderable(&product);
}

} // namespace

// Any kind outside 1 to 7 ends in the last selection, so callers must keep to 1 to 8 themselves.
int ProductSelectorValue(const TProductInfo &product, int kind)
{
    switch (kind) {
    case 1: return product.Brand;
    case 2: return product.Department;
    case 3: return product.Category;
    case 4: return product.Variety;
    case 5: return product.Selection1;
    case 6: return product.Selection2;
    case 7: return product.Selection3;
    default: return product.Selection4;
    }
}

// An object that is no product becomes null in the cast, and Accepted refuses null.
bool TProductObjectFilter::Accept(TqObject *object)
{
    return ProductFilter->Accepted(dynamic_cast<TProductInfo *>(object));
}

TCustomProductFilter::TCustomProductFilter() : TCustomProductFilter(ProductFilterStations())
{
}

// The station list is kept as a plain pointer and read again at each Reset, so it must outlive the
// filter. With null there is no station item and the station step is skipped.
TCustomProductFilter::TCustomProductFilter(const TPosList *stations) : FStations(stations)
{
    if (stations)
        FPosFilterItem = std::make_unique<TPosFilterItem>(stations->HiPos(), stations);
    TCustomProductFilter::Reset();
}

TCustomProductFilter::~TCustomProductFilter() = default;

// The compiled masks can stay: an empty mask is never matched, and Matches compares the text
// before reusing one.
void TCustomProductFilter::Reset()
{
    SelectorUsed.fill(false);
    for (QList<int> &ids : SelectorArray)
        ids.clear();
    ArticulMask.clear();
    FilterMask.clear();
    NameMask.clear();
    PLUMask.clear();
    ProductType = 0;
    GroupID = 0;
    ShowDeleted = false;
    Orderable = false;
    NotOrderable = false;
    ShowArrangements = true;
    if (FPosFilterItem && FStations)
        FPosFilterItem->ResetStations(*FStations);
}

// Compiles a mask only when its text has changed, so a run over many products parses it once. If
// the new mask can not be read, the exception leaves the old text in place, and the next call
// tries to compile again instead of using the old mask.
bool TCustomProductFilter::Matches(TCompiledMask &compiled, const QString &mask, const QString &text)
{
    if (!compiled.Mask || compiled.Text != mask) {
        compiled.Mask = std::make_unique<TMask>(mask);
        compiled.Text = mask;
    }
    return compiled.Mask->Matches(text);
}

void TCustomProductFilter::CheckMasks()
{
    for (const QString *mask : {&ArticulMask, &FilterMask, &NameMask, &PLUMask})
        if (!mask->isEmpty())
            (void)TMask(*mask);
}

bool TCustomProductFilter::Accepted(TProductInfo *product)
{
    if (!product)
        return false;
    if (!CanShowNotValidProducts() && dynamic_cast<TNotValidProduct *>(product))
        return false;
    if (OnProductFilter && !OnProductFilter(product))
        return false;
    if (product->Deleted && !ShowDeleted)
        return false;
    if (IsArrangementProduct(*product) && !ShowArrangements)
        return false;
    if (!ProductValidForZezid(product->PLU()) || !ExpGetProdPosValidityWithConcepts(product->PLU()))
        return false;
    if (FPosFilterItem && !FPosFilterItem->Accept(Validities().ProductValidity(), product->PLU()))
        return false;
    if (GroupID != 0) {
        TGroupsList *groups = GroupsList();
        // Without a groups list no product can be shown to lie below the chosen group, so all are
        // refused.
        if (!groups || !groups->Descent(product->Group, GroupID))
            return false;
    }
    switch (ProductType) {
    case 1: if (!product->SaleProduct) return false; break;
    case 2: if (!product->StockProduct) return false; break;
    case 3: if (!product->AutomationProduct) return false; break;
    case 4: if (!product->IsTicket()) return false; break;
    default: break;
    }
    if (!ArticulMask.isEmpty() && !Matches(FArticul, ArticulMask, product->Article))
        return false;
    if (!FilterMask.isEmpty() && !Matches(FFilter, FilterMask, product->FilterString))
        return false;
    // Refused only when both the short and the long name miss; both tests share one compiled mask
    // because the text is the same.
    if (!NameMask.isEmpty() && !Matches(FName, NameMask, product->Name()) && !Matches(FName, NameMask, product->LongName))
        return false;
    if (!PLUMask.isEmpty() && !Matches(FPLU, PLUMask, QString::number(product->PLU())))
        return false;
    if (SupplierID != 0 && (!product->StockInfo || !product->StockInfo->GetSupplier(SupplierID)))
        return false;
    if (Orderable && !FilterOrderable(*product))
        return false;
    // Only stock products can fail here; a product that is not kept in stock passes without being
    // asked about.
    if (NotOrderable && product->StockProduct && FilterOrderable(*product))
        return false;
    // This step may change the product's Vendor, so products refused above keep theirs, while one
    // refused by the selectors below has already been changed.
    if (!AcceptSuppliers(*product))
        return false;
    for (int kind = 1; kind <= 8; ++kind) {
        if (!SelectorUsed[size_t(kind - 1)])
            continue;
        const QList<int> &chosen = SelectorArray[size_t(kind - 1)];
        const int value = ProductSelectorValue(*product, kind);
        // With 3 and 7 chosen, value 7 passes and 0 fails; with nothing chosen, 0 passes and 7
        // fails.
        if (chosen.isEmpty() ? value != 0 : !chosen.contains(value))
            return false;
    }
    return true;
}

const TSelectionList *TCustomProductFilter::GetSelectorList(int selectorType)
{
    return selectorType >= 1 && selectorType <= 8 ? ProductSelections().List(selectorType) : nullptr;
}

bool TCustomProductFilter::ProductValidForZezid(int plu)
{
    const TPosFilterFunction &valid = GlobalPosFilterFunction();
    return !valid || valid(Validities().ProductValidity(), plu);
}

bool TCustomProductFilter::AcceptSuppliers(TProductInfo &product)
{
    TStockInfo *stock = product.StockInfo.get();
    if (!stock || !stock->Vendor || stock->Suppliers.empty())
        return true;
    // Without a supplier validity every supplier is valid everywhere: the product keeps the
    // supplier its conditions prefer, instead of whichever happens to be listed last.
    const TDravikData *data = DravikData();
    TSupplierValidity &validity = Validities().SupplierValidity();
    if (!data || validity.Ignore())
        return true;
    // The loop runs to the end without stopping at a match: if the first and third of three
    // suppliers are valid, the third becomes Vendor. When none is valid, Vendor stays as it was.
    TSupplierInfo *chosen = nullptr;
    for (TSupplierInfo *supplier : stock->Suppliers) {
        if (!supplier)
            continue;
        validity.SetCurrentRecordId(supplier->ID);
        if (validity.GetValid(data->StationID))
            chosen = supplier;
    }
    if (!chosen)
        return false;
    stock->Vendor = chosen;
    validity.SetCurrentRecordId(chosen->ID);
    return true;
}

bool ExpGetProdPosValidityWithConcepts(int plu)
{
    try {
        const TDravikData *data = DravikData();
        if (!data)
            return true;
        const bool withConcepts = data->UsePosValidityWithConcepts && !data->IsSuperUser();
        const bool regional = data->IsCurrUserROM();
        if (!withConcepts && !regional)
            return true;
        TProductValidity &validity = Validities().ProductValidity();
        validity.SetCurrentRecordId(plu);
        // For a regional manager with the concept rule on, both tests must hold: valid at this
        // station, and at one of his stations. Without a station list, or with an empty one, the
        // second fails.
        bool valid = !withConcepts || validity.GetValid(data->StationID);
        if (valid && regional) {
            // The station list was cut down to the manager's stations at his log-on.
            valid = false;
            if (const TPosList *stations = data->PosStations())
                for (int i = 0; i < stations->Count() && !valid; ++i)
                    valid = validity.GetValid(stations->Items(i)->ID);
        }
        return valid;
    } catch (...) {
        return true;
    }
}

TProductFilter::TProductFilter() : TProductFilter(ProductFilterStations())
{
}

TProductFilter::TProductFilter(const TPosList *stations)
    : TCustomProductFilter(stations), FConceptsFilter(std::make_unique<TQBits>(0)), FPlannerFilter(std::make_unique<TQBits>(50))
{
    // Set here and not in Reset, which is why the planner choice survives a reset.
    FPlannerFilter->Reset(0xFFFFFFFF);
    if (CompleteConceptList().UseCompleteList())
        FCompleteConceptsFilter = std::make_unique<TQBits>(0);
    TProductFilter::Reset();
}

TProductFilter::~TProductFilter() = default;

// The sets are resized before being filled because the concept lists decide their length. Only
// numbers in use are set: concepts 1, 2 and 5 give bits 0, 1 and 4, and the gaps stay clear.
void TProductFilter::Reset()
{
    TCustomProductFilter::Reset();
    const TConceptList &concepts = ConceptList();
    FConceptsFilter->SetSize(concepts.MaxConceptId());
    FConceptsFilter->Reset(0);
    FConceptsFilter->SetBits(concepts.ConceptIdBitMask, true);
    if (FCompleteConceptsFilter) {
        const TCompleteConceptList &complete = CompleteConceptList();
        FCompleteConceptsFilter->SetSize(complete.MaxConceptId());
        FCompleteConceptsFilter->Reset(0);
        FCompleteConceptsFilter->SetBits(complete.ConceptIdBitMask, true);
    }
    AllConceptsSelected = true;
    InclNotConn2Concept = true;
    InclNotConn2Planner = true;
    ShowArrangementsOnly = false;
}

bool TProductFilter::Accepted(TProductInfo *product)
{
    if (!TCustomProductFilter::Accepted(product))
        return false;
    const TQBits *valid = product->ConceptsValid.get();
    // A product without concept data skips this test and passes.
    if (!AllConceptsSelected && valid && valid->Size() > 0) {
        if (FCompleteConceptsFilter) {
            if (FCompleteConceptsFilter->Size() > 0) {
                // Rebuilt for each product tested, because callers change the choice directly
                // through ConceptsFilter() and nothing reports it.
                RebuildCompleteConceptsFilter();
                if (!FCompleteConceptsFilter->BitsAnd(*valid) && !AcceptOutsideConcepts(*valid))
                    return false;
            }
        } else if (FConceptsFilter->Size() > 0 && !FConceptsFilter->BitsAnd(*valid) && !AcceptOutsideConcepts(*valid)) {
            return false;
        }
    }
    const TQBits *planners = product->ShowInPlanner.get();
    const TDravikData *data = DravikData();
    if (data && data->SearchPlannerProductsOnly && FPlannerFilter->Size() > 0 && planners && planners->Size() > 0
        && !FPlannerFilter->BitsAnd(*planners)) {
        // Reached only when the product shares no chosen planner. One shown in some other planner
        // is refused; one shown in none depends on InclNotConn2Planner.
        const bool shownInNone = planners->GetNoBitsSet(TallricMenuPlanners().PlannerIDBitMask());
        if (!(shownInNone && InclNotConn2Planner))
            return false;
    }
    return !ShowArrangementsOnly || IsArrangementProduct(*product);
}

bool TProductFilter::AcceptOutsideConcepts(const TQBits &valid) const
{
    return InclNotConn2Concept && valid.GetNoBitsSet(ConceptList().ConceptIdBitMask);
}

void TProductFilter::RebuildCompleteConceptsFilter()
{
    // By concept number (bit ID - 1) in both sets, as everywhere else.
    const TCompleteConceptList &complete = CompleteConceptList();
    const TConceptList &current = ConceptList();
    for (int i = 0; i < complete.Count(); ++i) {
        const int bit = complete.Concepts(i)->ID() - 1;
        if (bit < 0 || bit >= FCompleteConceptsFilter->Size())
            continue;
        // The reference is the concept's position in the current list, not its ID. If it leads to
        // the concept with ID 12, the choice is read from bit 11.
        const int at = complete.ArrListRef(i);
        bool chosen = true;   // a concept the user's list lacks is never filtered away
        if (at >= 0 && at < current.Count()) {
            const int currentBit = current.Concepts(at)->ID() - 1;
            chosen = currentBit >= 0 && currentBit < FConceptsFilter->Size() && FConceptsFilter->GetBit(currentBit);
        }
        FCompleteConceptsFilter->SetBit(bit, chosen);
    }
}

// Testing the sale flag first keeps other products away from the supplier step, so their Vendor is
// not touched.
bool TSaleProductFilter::Accepted(TProductInfo *product)
{
    return product && product->SaleProduct && TProductFilter::Accepted(product);
}
