#pragma once
#include "foundation/qBaseClasses.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <array>
#include <memory>
#include <vector>

class TIngredientList;
class TMask;
class TPlateList;
class TPosFilterItem;
class TProductExtraInfo;
class TProductIngredients;
class TProductInfo;
class TProductsList;
class TQBits;
class TTable;
class TqDataSource;
struct TIngredientExchange;

// One recipe ingredient as a plate card prints it.
struct TIngredientRec {
    int Plu = 0;
    QString Article;
    int Qty = 0;
    QString UnitName;
    QString LongName;
    int NewQty = 0;             // the alternative quantity
    QString NewUnitName;
};

// A column of a plate's information block: a product selector (1 brand, 2 department, 3 category,
// 4 variety, 5 to 8 the free selectors) or a field of the products' extra information.
struct TPlateHeader {
    QString Caption;
    int Selector = 0;           // 0: an extra-information field
    int ExtraField = -1;        // the field's index in the list's extra information
};

// A dish as the kitchen sees it: a production product with its recipe, its picture, its recipe
// text and the values of the list's information headers. The ID is the product number; values,
// picture and text are read on demand (LoadValues).
class TPlate : public TqObject {
public:
    // The product (null for none), its number as ID, and its recipe from the list's recipes.
    void SetProduct(TProductInfo *product);
    TProductInfo *Product() const { return FProduct; }
    TPlateList *List() const;

    // Reads values, picture and recipe text through the list when `force` or not read yet.
    void LoadValues(bool force = false);
    bool Loaded() const { return FLoaded; }

    // 1 PLU, 2 article, 3 long name, 4-11 prices, 12 VAT account, 13 VAT percentage, 14 sale
    // account, 15 supplier article, 16 barcode, 17 changed by, 18-25 selector names; else Null.
    QVariant GetValue(int valueIndex) const override;

    // The two columns of the card's information block: captions, and values line for line.
    QString GetHeaders1() const;
    QString GetValues1() const;
    QString GetHeaders2() const;
    QString GetValues2() const;
    // The information value of header `index` as text; empty for an empty value or index.
    QString GetInfoValue(int index) const;

    // "Voor <yield> <unit>".
    QString GetReceptQty() const;
    // "<qty> <unit> <name> (<alt qty> <alt unit>)" with CR LF; empty outside the recipe.
    QString GetIngredient(int index) const;
    // Fills `rec` for the ingredient; false, `rec` unchanged, outside the recipe.
    bool GetIngredientRec(int index, TIngredientRec &rec) const;
    int IngredientCount() const;
    // The product of ingredient `index`; null outside or for a number not in the product list.
    TProductInfo *IngredientProduct(int index) const;
    bool HasIngredient(int plu) const;
    // Some ingredient is a stock product that can not be ordered.
    bool HasNotOrderableIngredient() const;

    const QImage &Picture() const { return FPicture; }
    const QString &Recept() const { return FRecept; }
    TProductIngredients *Ingredients() const { return FIngredients; }
    const QList<QVariant> &InfoValues() const { return FInfoValues; }

private:
    friend class TPlateList;
    QString HeaderText(int from, int to) const;
    QString ValueText(int from, int to) const;
    // The header range of column 1 or 2.
    void ColumnRange(int column, int &from, int &to) const;

    TProductInfo *FProduct = nullptr;
    QImage FPicture;
    QList<QVariant> FInfoValues;
    QString FRecept;
    TProductIngredients *FIngredients = nullptr;   // the recipe list's
    bool FLoaded = false;
};

// A plate for every production product of the product list that this station may use, with the
// information headers from the PlateSelectors setting and the extra-information fields.
class TPlateList : public TqObjectList {
public:
    // Over the program's product list and the data module's folders.
    TPlateList();
    // Over `products`, the retail folder (rtImages.DBF, recipes) and the data folder.
    TPlateList(TProductsList &products, const QString &retailFolder, const QString &dataFolder);
    ~TPlateList() override;

    TPlate *Plates(int index) const { return static_cast<TPlate *>(Items(index)); }
    TPlate *FindPlate(int plu) { return static_cast<TPlate *>(FindKey(plu)); }

    const std::vector<TPlateHeader> &Headers() const { return FHeaders; }
    int HeaderCount() const { return int(FHeaders.size()); }
    // Selector headers come first; this is the index of the first extra-information header.
    int ExtraInfoOffset() const { return FExtraInfoOffset; }
    TqDataSource &DataSource() const { return *FDataSource; }
    TIngredientList &IngredientList() const { return *FIngredientList; }
    TProductExtraInfo &ProductExtraInfo() const { return *FProductExtraInfo; }

    void LoadValueHeaders();
    // The integers of a list of words separated by "," or ";", in order; other words are skipped.
    static QList<int> DecodeIDs(const QString &text);
    void LoadData();
    // Makes and adds a plate for a production product; null for any other.
    TPlate *CreatePlate(TProductInfo *product);
    void LoadValues(TPlate &plate);
    // Passes an ingredient exchange to the recipes; false (the recipe list's LastError) on failure.
    bool ChangeIngredient(const TIngredientExchange &exchange);

private:
    void Build(const QString &retailFolder, const QString &dataFolder);

    TProductsList &FProducts;
    std::unique_ptr<TTable> FImageTable;        // rtImages.DBF, read-only; closed when it can not open
    QString FRetailFolder, FDataFolder;
    std::vector<TPlateHeader> FHeaders;
    std::unique_ptr<TqDataSource> FDataSource;
    int FExtraInfoOffset = 0;
    std::unique_ptr<TIngredientList> FIngredientList;
    std::unique_ptr<TProductExtraInfo> FProductExtraInfo;
    QSet<int> FBadPictures;                     // dishes whose picture did not decode, logged once
};

// Which plates the plates page shows. A new filter passes every plate.
class TPlateFilter : public TqBaseFilter {
public:
    TPlateFilter();
    ~TPlateFilter() override;

    // Selector types 1 to 8 at 0 to 7: in use, and the accepted IDs (none: only products without).
    std::array<QList<int>, 8> SelectorIDs;
    std::array<bool, 8> SelectorUsed{};
    int GroupID = 0;                                      // 0: any group
    QString ArticulMask, FilterMask, NameMask, PLUMask;   // wildcard masks; empty: no test
    int HasIngredient = 0;                                // a PLU; 0: no test. Reset keeps it
    TQBits &ConceptsFilter() { return *FConceptsFilter; }
    TQBits &PlannerFilter() { return *FPlannerFilter; }
    TPosFilterItem *PosFilterItem() const { return FPosFilterItem.get(); }
    bool InclNotConn2Concept = true;
    bool AllConceptsSelected = true;
    bool AllPlannersSelected = true;
    bool HasNotOrderableIngredient = false;

    void Reset();
    bool Accept(TqObject *object) override;
    // Throws EMaskError for a mask that can not be read.
    bool IsValid(TProductInfo *product);

private:
    struct TCompiledMask {
        QString Text;
        std::unique_ptr<TMask> Mask;
    };
    static bool Matches(TCompiledMask &compiled, const QString &mask, const QString &text);

    std::unique_ptr<TQBits> FConceptsFilter;
    std::unique_ptr<TQBits> FPlannerFilter;
    std::unique_ptr<TPosFilterItem> FPosFilterItem;
    TCompiledMask FArticul, FFilter, FName, FPLU;
};
