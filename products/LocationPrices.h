#pragma once
#include "foundation/Money.h"
#include "foundation/qBaseClasses.h"

#include <QDate>
#include <QVariant>
#include <array>
#include <memory>
#include <optional>
#include <unordered_map>

class TFieldDefs;
class TIndexDefs;
class TProductInfo;

// Two layers of prices above a product's eight price levels, and the provider that gives the price
// of a product at a level for a concept, a business unit and a day:
// - concept prices (ConceptPrices.DBF): per product and concept, an own price of any level; 0 is none;
// - location prices (PriceRaiseDiscount.DBF): per product or product group, concept, business unit
//   and valid-from day, a new price or a percentage (positive a discount, negative a raise) of any
//   level, optionally rounded to a last digit of 0 or 5, or a reset that ends earlier rows.
// The tables are read into the caches below on the first request (TDmConcepts, dmConceptsU.h) and
// kept until FreeLists, which the data module calls when another program changed a table.
// Main thread only.

constexpr int PriceLevelCount = 8;

// The fields and indexes of ConceptPrices.DBF: CONCEPTID, PLU, PRICE1 to PRICE8 (currency); index PLU.
void DefineConceptPricesTable(TFieldDefs &fields, TIndexDefs &indexes);
// The fields of PriceRaiseDiscount.DBF in their stored order: ID, OBJECTID, BUSINESSID, CONCEPTID,
// PRICE1 to PRICE8, VALIDFROM, ISGROUP, ROUNDED, RESETED, PRICEFLAG, VALTYPFLAG, GROUPPRICE;
// indexes ID and OBJECTID.
void DefinePriceRaiseDiscountTable(TFieldDefs &fields, TIndexDefs &indexes);

// Rounding of these prices: half away from zero to cents, and to cents ending in 0 or 5. Both keep
// two decimals whatever the currency's decimals.
Money RoundPrice(Money amount);
Money RoundPriceTo5(Money amount);

// An ID-to-object map over a big list's items, made anew whenever the list's count changed: one
// probe instead of a bisection through scattered objects, for the lists asked once per product.
class TObjectIdMap {
public:
    TqObject *Find(const TqObjectList &list, int id);
    void Forget();

private:
    std::unordered_map<int, TqObject *> FMap;
    int FCount = -1;
};

// A list class that finds its items through a TObjectIdMap.
template <class Base>
class TIdMappedList : public Base {
public:
    using Base::Base;
    TqObject *FindKey(int id) override { return FIds.Find(*this, id); }
    void Clear() override
    {
        FIds.Forget();
        Base::Clear();
    }
    void DeleteObject(TqObject *object) override
    {
        FIds.Forget();
        Base::DeleteObject(object);
    }

private:
    TObjectIdMap FIds;
};

// ---- concept prices ------------------------------------------------------------------------------

class TConceptPriceProduct;

// A product's prices for one concept (ID: the concept).
class TConceptPrice : public TqObject {
public:
    // Level 1 to 8; 0 (no concept price) for any other level.
    Money Price(int level) const;
    void SetPrice(int level, Money price);
    std::array<Money, PriceLevelCount> Prices{};
    // The product entry that owns this price.
    TConceptPriceProduct *Product() const;
};

class TConceptPriceList : public TqObjectList {
public:
    explicit TConceptPriceList(TConceptPriceProduct *owner);
    TConceptPriceProduct *OwnerProduct() const { return FOwner; }

private:
    TConceptPriceProduct *FOwner;
};

// The concept prices of one product (ID: the PLU).
class TConceptPriceProduct : public TqObject {
public:
    TConceptPriceProduct();
    ~TConceptPriceProduct() override;
    TConceptPriceList &Prices();
    TConceptPrice *FindConcept(int conceptId);
    // The concept's entry, made when the product has none.
    TConceptPrice &EnsureConcept(int conceptId);

private:
    std::unique_ptr<TConceptPriceList> FPrices;
};

class TConceptPriceProductList : public TIdMappedList<TqObjectList> {
public:
    TConceptPriceProductList();
    TConceptPriceProduct *Find(int plu) { return static_cast<TConceptPriceProduct *>(FindKey(plu)); }
    TConceptPriceProduct &Ensure(int plu);
    // Set once the table was read into the list.
    bool Loaded = false;
};

// ---- location prices -----------------------------------------------------------------------------

// What a search for a location record is for: concept, business unit, day (a day number) and the
// price level (0 or less: none). `Loading` is set while the table's rows are read in.
class TLocationPricesSearchProperties {
public:
    virtual ~TLocationPricesSearchProperties() = default;
    int ConceptId() const { return FConceptId; }
    virtual void SetConceptId(int conceptId) { FConceptId = conceptId; }
    int BusinessUnitId = 0;
    int Day = 0;
    int PriceLevel = 0;
    bool Loading = false;

private:
    int FConceptId = 0;
};

class TLocationConceptBunitDatePrices;
class TLocationPriceObjectList;

// A node of the location price tree: a product or group, its concepts, their business units and
// their dated records. Each node's children are made on first use.
class TLocationPriceObject : public TqObject {
public:
    TLocationPriceObject();
    ~TLocationPriceObject() override;
    // The list of children; none for a dated record.
    virtual std::unique_ptr<TLocationPriceObjectList> CreateChildList() { return nullptr; }
    // The search property that names the child: the concept below a product or group, the business
    // unit below a concept, the day below a business unit; -1 where there are no children.
    virtual int GetChildObjectId(const TLocationPricesSearchProperties &properties) const { return -1; }
    // Whether the tree is that of a product group.
    bool GetIsForGroup() const;
    // The record for the search: the walk down by the properties (making missing nodes with
    // `makeIt`), then the business unit's search among its records. Null when there is none.
    virtual TLocationConceptBunitDatePrices *FindPrices(const TLocationPricesSearchProperties &properties, bool makeIt);

    TLocationPriceObjectList *Children() const { return FChildren.get(); }
    TLocationPriceObjectList &EnsureChildren();
    // The node above; null for a product or group.
    TLocationPriceObject *Parent() const;

protected:
    std::unique_ptr<TLocationPriceObjectList> FChildren;
};

class TLocationPriceObjectList : public TqObjectList {
public:
    TLocationPriceObjectList(TqObjectClass itemClass, TLocationPriceObject *owner);
    TLocationPriceObject *OwnerObject() const { return FOwner; }
    TLocationPriceObject *Find(int id) { return static_cast<TLocationPriceObject *>(FindKey(id)); }
    // The child of that ID, made when missing.
    TLocationPriceObject &Ensure(int id);

private:
    TLocationPriceObject *FOwner;
};

// One row of PriceRaiseDiscount.DBF (ID: the valid-from day number). Its object (PLU or group),
// concept and business unit are those of the nodes above it.
class TLocationConceptBunitDatePrices : public TLocationPriceObject {
public:
    int RecordId = 0;           // the row's ID; 0 until stored
    bool IsGroup = false;
    bool Reseted = false;       // ends every earlier override of its object
    bool Rounded = false;       // prices end in 0 or 5
    std::array<std::optional<Money>, PriceLevelCount> Prices;   // none: empty
    quint8 PriceIsSet = 0;      // bit n - 1: level n has a value
    quint8 ValueIsActual = 0;   // group rows: bit n - 1: level n holds a price, else a percentage

    int Day() const { return ID(); }
    int ObjectId() const;
    int ConceptId() const;
    int BusinessUnitId() const;

    std::optional<Money> Value(int level) const;
    // A level counts as set when it holds a value other than 0, or its price-set bit is on.
    bool LevelIsSet(int level) const;
    bool LevelHoldsPrice(int level) const;

    // A new price (product rows only; a group row ignores it): rounded to 5 on a rounded row.
    void SetPrice(int level, std::optional<Money> value);
    // A percentage. On a product row it becomes the price it gives from the concept price.
    void SetPercent(int level, std::optional<Money> value);
    // The new price of every product of a group; on a product row the same as a price.
    void SetGroupPrice(int level, std::optional<Money> value);
    // The level holds nothing any more.
    void ClearLevel(int level);
    // A product row's prices are rounded again to the new setting.
    void SetRounded(bool rounded);
    void SetReseted(bool reseted) { Reseted = reseted; }

    // Null when the level is not set. A group row: its percentage (null where it holds a price); a
    // product row: the discount of its price on the concept price, 0 when that is 0.
    std::optional<Money> DiscountPercent(int level) const;
    // The group price of a set level that holds a price; null otherwise.
    std::optional<Money> GroupPrice(int level) const;
    // The price a percentage makes of a base price, rounded (to 5 on a rounded row, where the
    // percentage becomes the effective one). A discount above 100 % gives 0.
    Money NewPriceFromPercent(Money percent, Money base, Money *effectivePercent = nullptr) const;

    // The record's values as they were, for putting them back after a failed save.
    struct TState {
        int RecordId;
        bool IsGroup, Reseted, Rounded;
        std::array<std::optional<Money>, PriceLevelCount> Prices;
        quint8 PriceIsSet, ValueIsActual;
    };
    TState State() const;
    void Restore(const TState &state);

private:
    // The concept price of the row's product at the level; 0 for a product the list lacks.
    Money ConceptPriceOfProduct(int level) const;
    void StoreValue(int level, std::optional<Money> value);
    // Stores a percentage or a group price. On a group row the value-type bit tells which (a
    // percentage's is the opposite of its price-set bit) and the answer is true.
    bool StoreGroupValue(int level, std::optional<Money> value, bool isPrice);
    mutable bool FOverDiscountLogged = false;
};

// Below a business unit: the dated records, in day order.
class TLocationConceptBunitPrices : public TLocationPriceObject {
public:
    std::unique_ptr<TLocationPriceObjectList> CreateChildList() override;
    int GetChildObjectId(const TLocationPricesSearchProperties &properties) const override { return properties.Day; }
    // The record of the search's day when it answers the search (or `makeIt`); otherwise the
    // latest record not after the day whose level is set or which is a reset (with no level, only a
    // reset). The answer is remembered as LastFound.
    TLocationConceptBunitDatePrices *FindPrices(const TLocationPricesSearchProperties &properties, bool makeIt) override;
    TLocationConceptBunitDatePrices *LastFound = nullptr;
};

class TLocationConceptPrices : public TLocationPriceObject {
public:
    std::unique_ptr<TLocationPriceObjectList> CreateChildList() override;
    int GetChildObjectId(const TLocationPricesSearchProperties &properties) const override { return properties.BusinessUnitId; }
};

// A product or product group with location rows (ID: the PLU or group ID).
class TLocationProduct : public TLocationPriceObject {
public:
    std::unique_ptr<TLocationPriceObjectList> CreateChildList() override;
    int GetChildObjectId(const TLocationPricesSearchProperties &properties) const override { return properties.ConceptId(); }
};

// The products with location rows; TLocationGroupList the groups.
class TLocationProductList : public TIdMappedList<TLocationPriceObjectList> {
public:
    TLocationProductList();
    virtual bool IsGroupList() const { return false; }
    TLocationProduct *Find(int objectId) { return static_cast<TLocationProduct *>(FindKey(objectId)); }
    // The record of the object for the search, the table read in first when it was not (nothing is
    // made without `makeIt`).
    TLocationConceptBunitDatePrices *FindPrices(int objectId, const TLocationPricesSearchProperties &properties, bool makeIt);
    // Set once the table was read into the list.
    bool Loaded = false;
};

class TLocationGroupList : public TLocationProductList {
public:
    bool IsGroupList() const override { return true; }
};

// The price of a product at a level for a concept, business unit and day. Without concepts in use,
// or for a concept of 0 or less, the product's own price.
class TLocationPriceProvider {
public:
    // The concept's price of the level when concepts are in use, the concept is above 0 and that
    // price is not 0; else the product's own price of the level.
    Money GetConceptPrice(const TProductInfo &product, int level, int conceptId) const;
    // The same by number; null for a product the product list lacks.
    std::optional<Money> GetConceptPrice(int plu, int level, int conceptId) const;
    // The product's record or its group's, whichever is later (the product's on the same day):
    // its price, or the concept price where it has none or is a reset.
    Money GetPrice(const TProductInfo &product, int level, const QDate &date, int conceptId, int businessUnitId) const;
    std::optional<Money> GetPrice(int plu, int level, const QDate &date, int conceptId, int businessUnitId) const;
    // For this station's business unit.
    Money GetPrice(const TProductInfo &product, int level, const QDate &date, int conceptId) const;

    // The record that decides a product's price for the search (level and day set): the product's,
    // or its group's when that is of a later day. Null when neither has one.
    static TLocationConceptBunitDatePrices *FindRecord(const TProductInfo &product, const TLocationPricesSearchProperties &search);
    // The price a found record gives (null: it gives none, the concept price stands).
    static std::optional<Money> RecordPrice(const TLocationConceptBunitDatePrices &record, int level, Money conceptPrice);
};

// The shared caches and provider, made on first use.
TConceptPriceProductList &ConceptPriceProductList();
TLocationProductList &LocationProductList();
TLocationGroupList &LocationGroupList();
TLocationPriceProvider *LocationPriceProvider();
// Frees the three caches and the provider; each is made again (and the tables read) on next use.
void FreeLists();

// Whether concepts are in use (Sales.ini's DefaultConceptId is set); false without a data module.
bool ConceptsInUse();

// For plug-in libraries: the concept price of a level, or null (an invalid variant) for a product
// the product list lacks. A concept of 0 or less is this station's.
QVariant ExtGetConceptPrice(int APLU, int APriceLevel, int AConceptId);
// The location price of a level on a day (a day number; its time is ignored), or null for a product
// the product list lacks. A business unit or concept of 0 or less is this station's.
QVariant ExtGetLocationPrice(int APLU, int APriceLevel, int ABusinessUnitId, int AConceptId, double ADate);
