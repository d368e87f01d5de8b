#pragma once
#include "products/ProductsList.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

// One product of the ingredient graph, with the products that use it as an ingredient.
class TIngredientDef {
public:
    explicit TIngredientDef(int id) : ID(id) {}
    int ID = 0;
    std::vector<TIngredientDef *> FOwners;   // not owned
    int FConceptValid = -1;                  // -1 not yet known, 1 valid here, 0 not valid
};

// The ingredient graph of the retail table rtIngredients.DBF, keyed by product number.
class TIngredientDefList {
public:
    TIngredientDef *Find(int id) const;
    TIngredientDef &FindOrAdd(int id);
    // Makes `owner` a user of `def`, unless `def` already uses `owner` at some depth (that would
    // close a cycle) or `owner` is listed already.
    void AddOwner(TIngredientDef &def, TIngredientDef &owner);
    // Whether `other` uses `def`, directly or through other products.
    bool HasOwner(const TIngredientDef &def, const TIngredientDef &other) const;
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }

private:
    static bool HasOwner(const TIngredientDef &def, const TIngredientDef &other,
                         std::unordered_set<const TIngredientDef *> &visited);

    std::unordered_map<int, std::unique_ptr<TIngredientDef>> FItems;
};

// The reader of a location: products valid for none of the location's concepts are loaded as
// TNotValidProduct, and the products valid here that use such a product as an ingredient (also
// through ingredients that are themselves not valid) become the list's
// PlatesWithNotValidIngredients.
class TLocationProductReader : public TProductReader {
public:
    TLocationProductReader(QString dataPath, TSession &session, TProductStation station);
    ~TLocationProductReader() override;

protected:
    void Prepare() override;
    std::unique_ptr<TProductInfo> CreateProduct() override;
    void LoadProduct(TProductInfo &product) override;
    void DoAfterLoading() override;

private:
    void LoadIngredients();
    // Whether a product with that concept text is valid for this location.
    bool CanLoadProduct(const QString &concepts);
    bool GetConceptValid(TIngredientDef &def);
    // Whether a user of `def`, directly or through users that are not valid, is valid here.
    bool GetHasValidOwner(TIngredientDef &def);
    bool GetHasValidOwner(TIngredientDef &def, std::unordered_set<const TIngredientDef *> &visited);
    // Adds the valid users of `def` to `plates`, going on through users that are not valid.
    void FillOwnerPlateList(TIngredientDef &def, std::vector<TIngredientDef *> &plates,
                            std::unordered_set<const TIngredientDef *> &visited);

    TQBits ConceptBits;
    std::vector<TProductInfo *> FNotValidIngredientList;
    TIngredientDefList FIngredientDefList;
};

class TProductReaderFactory {
public:
    // A location reader when the station is a location whose business unit has concepts, else
    // the plain reader.
    static std::unique_ptr<TProductReader> Construct(const QString &dataPath, TSession &session,
                                                     const TProductStation &station);
};
