#pragma once
#include "foundation/qDataSources.h"
#include "products/LocationPrices.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <memory>
#include <vector>

class TGroupsList;
class TProductInfo;
class TProductsList;

// The grid sources of the concept-price and location-price pages: product groups as master rows,
// their products as detail rows, and price columns that read and write the concept and location
// layers of LocationPrices.h. Main thread only.

// The style code of a price cell; the page colours cells by it.
enum TPriceCellStyle : int {
    pcsNone = 0,
    pcsOwnPrice = 1,             // the product's own price, no concept price
    pcsConceptPrice = 2,
    pcsConceptsDiffer = 3,       // the selected concepts have different prices
    pcsGroupRecord = 4,          // taken from a group's record
    pcsProductRecordOfDay = 5,   // a product's record of the chosen day
    pcsProductRecordBefore = 6,  // a product's record of an earlier day
};

// Concept-price columns: level n including VAT at 101 + 2(n - 1), excluding VAT one higher.
constexpr int CONCEPT_PRICE_ITEM = 101;
constexpr int CONCEPT_PRICE_DIFFERS_ITEM = 117;
// Location columns: 10 × level + tag.
enum TLocationPriceTag : int { lptRounded = 1, lptDefaultPrice = 2, lptPercent = 3, lptNewPrice = 4, lptReset = 5 };
constexpr int LOCATION_FIRST_ITEM = 11;

// The detail rows: the products of the product list (filtered), each a detail of the group of its
// group ID; and the concepts whose prices the columns show.
class TProductDataSource : public TqMasterDetailDataSource {
public:
    explicit TProductDataSource(TProductsList *list = nullptr, QObject *parent = nullptr);

    // The concepts shown, by ID; the grid reloads.
    void SetSelectedConcepts(const QList<int> &conceptIds);
    const std::vector<int> &SelectedConcepts() const { return FSelected; }

    // The price of a level over the selected concepts and its kind (pcsOwnPrice, pcsConceptPrice,
    // or pcsConceptsDiffer with a null value).
    QVariant ConceptPrice(const TProductInfo &product, int level, int &kind) const;
    // Whether any level's concept price differs from the product's own.
    bool HasDifferentPrice(const TProductInfo &product) const;
    // The kind of a concept-price cell of a detail record and level; 0 for a record of no product.
    virtual int GetDetailRecordStyle(int recordHandle, int level) const;

    bool IsDetailOfMaster(TqObject *master, TqObject *detail) const override;
    QVariant GetObjectValue(TqObject *object, int itemHandle) const override;
    void SetObjectValue(TqObject *object, int itemHandle, const QVariant &value) override;

protected:
    // Reports a save that failed; the page goes on with the row as it was.
    static void ReportSaveFailure(const std::exception &error);

private:
    std::vector<int> FSelected;
};

// Accepts a group that sells products and holds at least one product the product source shows.
class TProductGroupFilter : public TqBaseFilter {
public:
    explicit TProductGroupFilter(const TProductDataSource &products) : FProducts(products) {}
    bool Accept(TqObject *object) override;
    // The products shown changed: the groups are looked up anew.
    void Renew() { FGroupsKnown = false; }

private:
    const TProductDataSource &FProducts;
    QSet<int> FGroups;
    bool FGroupsKnown = false;
};

// The master rows: the group list, filtered.
class TProductGroupDataSource : public TqMasterDetailDataSource {
public:
    TProductGroupDataSource(TProductDataSource &products, TGroupsList *groups = nullptr, QObject *parent = nullptr);
    ~TProductGroupDataSource() override;
    TProductDataSource &Products() const { return FProducts; }
    // The groups are chosen again after the products shown changed.
    void RenewGroups();

private:
    TProductDataSource &FProducts;
    std::unique_ptr<TProductGroupFilter> FGroupFilter;
};

class TProductRaiseDiscountSource;

// A group's or product's row of the location-price page, and a cell value written into it.
struct TPriceCellTarget {
    bool Group = false;
    int ObjectId = 0;
};
struct TPriceCellValue {
    int ItemHandle = 0;
    QVariant Value;
};

// One business unit's column set: its day, concept and business unit. Setting the concept makes
// it the product source's only selected concept.
class TLocationPricesSourceProperties : public TLocationPricesSearchProperties {
public:
    explicit TLocationPricesSourceProperties(TProductDataSource *source) : FSource(source) {}
    void SetConceptId(int conceptId) override;

private:
    TProductDataSource *FSource;
};

// The location-price page's product rows: each cell worked out for every business unit shown and
// combined; "<...>" where they disagree.
class TProductRaiseDiscountSource : public TProductDataSource {
public:
    using TProductDataSource::TProductDataSource;

    // Adds a business unit's properties (keyed by business unit: one already shown is kept).
    TLocationPricesSourceProperties &AddBusinessUnit(int businessUnitId, int conceptId, const QDate &day);
    const std::vector<std::unique_ptr<TLocationPricesSourceProperties>> &Properties() const { return FProperties; }

    // A location cell of a product: its combined value and style.
    QVariant CellValue(const TProductInfo &product, int itemHandle, int *style = nullptr) const;
    // A location cell of a group over the same business units.
    QVariant GroupCellValue(int groupId, int itemHandle) const;
    // Writes a product's or group's cell for every business unit shown; a failed save is reported.
    void WriteProductCell(const TProductInfo &product, int itemHandle, const QVariant &value);
    void WriteGroupCell(int groupId, int itemHandle, const QVariant &value);
    // The same without the report: a failed save raises an Exception naming the business unit and
    // the product or group refused, and no row is written.
    void StoreProductCell(const TProductInfo &product, int itemHandle, const QVariant &value);
    void StoreGroupCell(int groupId, int itemHandle, const QVariant &value);
    // The cells, in the order given, into each target's record of every business unit shown, all
    // saved as one change (in blocks of a thousand records, each written whole or not at all). A
    // refused cell or row raises an Exception naming the business unit and the group or product;
    // the records not written are put back as they were.
    void StoreCells(const std::vector<TPriceCellTarget> &targets, const std::vector<TPriceCellValue> &cells);
    // No business unit is shown any more.
    void ClearBusinessUnits() { FProperties.clear(); }

    int GetDetailRecordStyle(int recordHandle, int level) const override;
    QVariant GetObjectValue(TqObject *object, int itemHandle) const override;
    void SetObjectValue(TqObject *object, int itemHandle, const QVariant &value) override;

private:
    std::vector<std::unique_ptr<TLocationPricesSourceProperties>> FProperties;
};

// The location-price page's group rows, over the business units of its product source.
class TGroupRaiseDiscountDataSource : public TProductGroupDataSource {
public:
    TGroupRaiseDiscountDataSource(TProductRaiseDiscountSource &products, TGroupsList *groups = nullptr, QObject *parent = nullptr);
    QVariant GetObjectValue(TqObject *object, int itemHandle) const override;
    void SetObjectValue(TqObject *object, int itemHandle, const QVariant &value) override;

private:
    TProductRaiseDiscountSource &FRaiseProducts;
};

// The value of several business units' cells: null results are passed over, equal ones kept,
// different ones (or of different types) give "<...>".
QVariant CombineCellValues(const QVariant &sofar, const QVariant &next);
