/*
 * Loads a location's products and finds those whose recipe depends on something the location does
 * not carry. Prepare reads the ingredient graph, CreateProduct turns each record's concept text
 * into a valid or a not valid product type, and LoadProduct remembers the not valid ones as
 * starting points. DoAfterLoading then climbs from these through the graph, whose links run from
 * an ingredient up to its users. It has to come last, because validity is looked up in the filled
 * product list and then cached in the graph nodes.
 */
#include "products/LocationProductReader.h"

#include "platform/db/Table.h"
#include "products/ProductBase.h"

#include <algorithm>

TIngredientDef *TIngredientDefList::Find(int id) const
{
    const auto it = FItems.find(id);
    return it == FItems.end() ? nullptr : it->second.get();
}

TIngredientDef &TIngredientDefList::FindOrAdd(int id)
{
    // A new number gets an empty slot here, which is filled at once. The nodes live on the heap,
    // so references and owner pointers stay good when the map grows.
    std::unique_ptr<TIngredientDef> &slot = FItems[id];
    if (!slot)
        slot = std::make_unique<TIngredientDef>(id);
    return *slot;
}

void TIngredientDefList::AddOwner(TIngredientDef &def, TIngredientDef &owner)
{
    // The arguments are swapped on purpose: the question is whether def already stands above
    // owner. With 20 a user of 10, a later row that makes 10 a user of 20 finds 20 above 10 and is
    // dropped, so the row read first wins.
    if (HasOwner(owner, def))
        return;
    if (std::find(def.FOwners.begin(), def.FOwners.end(), &owner) != def.FOwners.end())
        return;
    def.FOwners.push_back(&owner);
}

bool TIngredientDefList::HasOwner(const TIngredientDef &def, const TIngredientDef &other) const
{
    std::unordered_set<const TIngredientDef *> visited;
    return HasOwner(def, other, visited);
}

bool TIngredientDefList::HasOwner(const TIngredientDef &def, const TIngredientDef &other,
                                  std::unordered_set<const TIngredientDef *> &visited)
{
    // A node reached a second time adds nothing, since its first visit covers everything above it.
    // This also ends the walk on a product that is listed as its own ingredient.
    if (!visited.insert(&def).second)
        return false;
    for (const TIngredientDef *owner : def.FOwners)
        if (owner->ID == other.ID || HasOwner(*owner, other, visited))
            return true;
    return false;
}

// The size comes from the base's FStation because the parameter has already been moved from. A
// negative highest concept gives an empty bit set.
TLocationProductReader::TLocationProductReader(QString dataPath, TSession &session, TProductStation station)
    : TProductReader(std::move(dataPath), session, std::move(station)), ConceptBits(std::max(FStation.MaxConceptId, 0))
{
    ConceptBits.SetResetValue(0);
}

TLocationProductReader::~TLocationProductReader() = default;

void TLocationProductReader::Prepare()
{
    TProductReader::Prepare();
    LoadIngredients();
}

void TLocationProductReader::LoadIngredients()
{
    // Nodes point at each other without owning, so the whole graph is dropped together before it
    // is read again.
    FIngredientDefList.Clear();
    std::unique_ptr<TTable> table = OpenTable(FStation.RetailPath, QStringLiteral("rtIngredients.DBF"), QString());
    TField &ingredientField = table->FieldByName(QStringLiteral("STOCK_PLU"));
    TField &productField = table->FieldByName(QStringLiteral("PLU"));
    for (table->First(); !table->Eof(); table->Next()) {
        TIngredientDef &ingredient = FIngredientDefList.FindOrAdd(ingredientField.AsInteger());
        TIngredientDef &product = FIngredientDefList.FindOrAdd(productField.AsInteger());
        FIngredientDefList.AddOwner(ingredient, product);
    }
}

bool TLocationProductReader::CanLoadProduct(const QString &concepts)
{
    if (concepts.isEmpty())
        return false;
    ConceptBits.SetAsHexString(concepts);
    for (int conceptID : FStation.UnitConcepts) {
        // Concepts count from 1 and bits from 0: concept 3 is tested at bit 2. Concept 0 and
        // numbers beyond the set are skipped, and one match is enough.
        const int bit = conceptID - 1;
        if (bit >= 0 && bit < ConceptBits.Size() && ConceptBits.GetBit(bit))
            return true;
    }
    return false;
}

std::unique_ptr<TProductInfo> TLocationProductReader::CreateProduct()
{
    if (CanLoadProduct(FTable->Fields(PR_C_CONCEPTS).AsString().trimmed()))
        return std::make_unique<TProductInfo>();
    return std::make_unique<TNotValidProduct>();
}

void TLocationProductReader::LoadProduct(TProductInfo &product)
{
    TProductReader::LoadProduct(product);
    if (dynamic_cast<TNotValidProduct *>(&product))
        FNotValidIngredientList.push_back(&product);
}

bool TLocationProductReader::GetConceptValid(TIngredientDef &def)
{
    // Every record of the product table is in the list by now, its validity decided by its type.
    if (def.FConceptValid < 0) {
        // A number that occurs only in the ingredient table has no product and counts as not
        // valid. The answer is kept in the node, so asking before the list is filled would fix a
        // wrong one.
        const TProductInfo *product = FList->SeekProduct(def.ID);
        def.FConceptValid = product && !dynamic_cast<const TNotValidProduct *>(product) ? 1 : 0;
    }
    return def.FConceptValid == 1;
}

bool TLocationProductReader::GetHasValidOwner(TIngredientDef &def)
{
    std::unordered_set<const TIngredientDef *> visited;
    return GetHasValidOwner(def, visited);
}

bool TLocationProductReader::GetHasValidOwner(TIngredientDef &def, std::unordered_set<const TIngredientDef *> &visited)
{
    if (!visited.insert(&def).second)
        return false;
    // With 10 not valid, used by 20 which is not valid, used by 30 which is valid, the walk passes
    // 20 and answers true at 30.
    for (TIngredientDef *owner : def.FOwners)
        if (GetConceptValid(*owner) || (owner != &def && GetHasValidOwner(*owner, visited)))
            return true;
    return false;
}

void TLocationProductReader::FillOwnerPlateList(TIngredientDef &def, std::vector<TIngredientDef *> &plates,
                                                std::unordered_set<const TIngredientDef *> &visited)
{
    if (!visited.insert(&def).second)
        return;
    for (TIngredientDef *owner : def.FOwners) {
        if (GetConceptValid(*owner) && std::find(plates.begin(), plates.end(), owner) == plates.end())
            plates.push_back(owner);
        else if (owner != &def)
            FillOwnerPlateList(*owner, plates, visited);
    }
}

void TLocationProductReader::DoAfterLoading()
{
    // The result list is shared by all starting points while each gets its own visited set, so a
    // plate reached from two ingredients is still entered once.
    std::vector<TIngredientDef *> work;
    for (TProductInfo *product : FNotValidIngredientList)
        if (TIngredientDef *def = FIngredientDefList.Find(product->ID()); def && GetHasValidOwner(*def)) {
            std::unordered_set<const TIngredientDef *> visited;
            FillOwnerPlateList(*def, work, visited);
        }
    auto plates = std::make_unique<QList<TProductInfo *>>();
    for (TIngredientDef *def : work)
        if (TProductInfo *product = FList->SeekProduct(def->ID))
            plates->append(product);
    // The list receives null, not an empty list, when no plate is affected.
    if (plates->isEmpty())
        plates.reset();
    FList->SetPlatesWithNotValidIngredients(std::move(plates));
}

std::unique_ptr<TProductReader> TProductReaderFactory::Construct(const QString &dataPath, TSession &session,
                                                                 const TProductStation &station)
{
    // Without unit concepts CanLoadProduct could never answer true and every product would be not
    // valid, hence the plain reader in that case.
    if (station.IsLocation() && !station.UnitConcepts.isEmpty())
        return std::make_unique<TLocationProductReader>(dataPath, session, station);
    return std::make_unique<TNormalProductReader>(dataPath, session, station);
}
