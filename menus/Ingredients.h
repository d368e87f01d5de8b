#pragma once
#include "foundation/qBaseClasses.h"

#include <QString>
#include <memory>
#include <vector>

class TIngredientList;
class TProductInfo;
class TTable;
class TField;

// One ingredient of a recipe: a product and the quantity of it the recipe takes. The number is
// kept when the product is not in the product list (Product() is then null), so such a row is
// still shown with its number and written back as it was.
class TIngredient : public TqObject {
public:
    int PLU() const { return ID(); }
    // Looks the product up; the number stays `value` whether it is found or not.
    void SetPLU(int value);
    TProductInfo *Product() const { return FProduct; }

    int Qty = 0;
    // Carried from the recipe row unchanged.
    int NewQty = 0;
    int NewUnits = 0;

private:
    TProductInfo *FProduct = nullptr;
};

// The recipe of one product: its ingredients in table order and the quantity of the product the
// recipe makes (Qty, 1 unless the product table says otherwise).
class TProductIngredients : public TqObject {
public:
    TProductIngredients();
    ~TProductIngredients() override;

    int PLU() const { return ID(); }
    void SetPLU(int value);
    TProductInfo *Product() const { return FProduct; }
    int Qty = 1;

    void Add(int plu, int qty, int newUnits, int newQty);
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }
    // Null when `index` is not below the count.
    TIngredient *Items(int index) const;
    // The first ingredient whose product has that number; ingredients without product never match.
    TIngredient *FindIngredient(int plu) const;
    // Reads the recipe again from the owning list's tables.
    void Refresh();

private:
    TProductInfo *FProduct = nullptr;
    std::vector<std::unique_ptr<TIngredient>> FItems;
};

// Replace product SrcPLU, used in quantity SrcQty, by DstPLU in quantity DstQty.
struct TIngredientExchange {
    int SrcPLU = 0;
    int SrcQty = 0;
    int DstPLU = 0;
    int DstQty = 0;
};

// Every recipe of rtIngredients.DBF (retail folder), with the yield of each from the product
// table's STLINK_QTY. Tables that cannot be opened leave the list empty (logged, naming the file);
// Refresh and Change then do nothing.
class TIngredientList : public TqObjectList {
public:
    // The folders of the data module (retail folder, data folder).
    TIngredientList();
    TIngredientList(const QString &retailFolder, const QString &dataFolder);
    ~TIngredientList() override;

    // The recipe of that product; a product without recipe rows gets an empty recipe, added to the
    // list, so the answer is never null.
    TProductIngredients *FindKey(int id) override;
    // Reads every recipe again (only while the ingredient table is open).
    void LoadFromDataSet();
    // Reads one recipe again from the tables.
    void Refresh(TProductIngredients &ingredients);
    // Replaces the ingredient in the recipes of every production product, the quantity scaled by
    // DstQty / SrcQty and rounded to a whole unit, halves to the even neighbour; the changed recipes
    // are read again. Every new quantity is checked against the field (and the 32-bit quantity the
    // recipes are read as) before the first row is written: one that does not fit refuses the
    // whole replacement. False, with LastError, when it was refused or a row could not be written
    // (the rows written before it are put back).
    bool Change(const TIngredientExchange &exchange);

    TTable *IngrTable() const { return FIngrTable.get(); }
    TTable *ProdTable() const { return FProdTable.get(); }
    const QString &LastError() const { return FLastError; }

    // The quantity `qty` of a recipe row after the exchange.
    static qint64 ExchangedQty(qint64 qty, const TIngredientExchange &exchange);

private:
    void Open(TTable &table, const QString &folder, const QString &name);
    // Whether the current ingredient row counts for this station.
    bool RowCounts(int stockPLU) const;
    void ReadRow(TProductIngredients &recipe);
    // The recipe's yield from the product table when it has one.
    void ReadYield(TProductIngredients &recipe);
    TField *QtyField() const { return FQtyField; }

    std::unique_ptr<TTable> FIngrTable;
    std::unique_ptr<TTable> FProdTable;
    TField *FQtyField = nullptr;
    bool FCheckStations = false;
    int FStationID = 0;
    QString FLastError;
};

// Asks for an ingredient exchange in the "Change ingredient" dialog; true, with `exchange` filled,
// on OK.
bool CanChangeIngredient(TIngredientExchange &exchange);
