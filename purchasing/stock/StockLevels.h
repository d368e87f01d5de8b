#pragma once
#include "foundation/qBaseClasses.h"
#include "foundation/qDataSources.h"
#include "purchasing/StockTables.h"

#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class TLevelNameList;
class TMask;
class TProductInfo;
class TProductsList;
class TTable;

// The fields of rtStockLimits.DBF, one record per product and level.
const std::vector<StockTables::TStockFieldDef> &StockLimitFields();

// The limits of one product at one stock level (ID = level ID); 0 = not set.
class TLevel : public TqObject {
public:
    qint32 Min = 0;
    qint32 Max = 0;
};

// Grid value indexes of a product under level control; a level's minimum is at level ID * 65536,
// its maximum at any index above that with non-zero low 16 bits.
enum : int { slvPLU = 1, slvArticle, slvName, slvBarcode, slvPrice, slvQty };
constexpr int LevelMinIndex(int levelID) { return levelID * 65536; }
constexpr int LevelMaxIndex(int levelID) { return levelID * 65536 + 1; }

// One product under level control (ID = product number) with its limits per level.
class TProductLevel : public TqObject {
public:
    TProductLevel();
    ~TProductLevel() override;

    TProductInfo *Product = nullptr;   // in the shared product list; not owned
    qint32 Qty = 0;                    // on hand at the location given to UpdateRest
    TqObjectList &Levels() { return *FLevels; }
    // The level of that ID; with `create` a new one (both limits 0) when the product lacks it.
    TLevel *GetLevel(int id, bool create);
    void DeleteLevel(int levelID);

    // A level the product lacks and a limit of 0 read as Null.
    QVariant GetValue(int valueIndex) const override;
    // Only the level values are written (Null = 0), and stored at once through the owner list.
    void SetValue(int valueIndex, const QVariant &value) override;

private:
    std::unique_ptr<TqObjectList> FLevels;
};

// The products under level control (rtStockItem.DBF's TEMPCONTR) with their limits
// (rtStockLimits.DBF) and the level names (rtStockLevels.DBF), keyed by product number. Every
// change is written at once; a write that fails raises EStockError naming the table, and what was
// stored before stays.
class TStockLevelList : public TqObjectList {
public:
    // Missing level tables are made empty. `products`: the shared product list unless given.
    TStockLevelList(const QString &stockPath, const QString &retailPath, TProductsList *products = nullptr);
    ~TStockLevelList() override;

    TProductLevel *Items(int index) const { return static_cast<TProductLevel *>(TqObjectList::Items(index)); }
    TProductLevel *Find(int plu) { return static_cast<TProductLevel *>(FindKey(plu)); }
    TLevelNameList &LevelNameList() const { return *FLevelNameList; }
    TProductsList *Products() const { return FProducts; }
    const QString &RetailPath() const { return FRetailPath; }
    QString GetLevelName(int id) const;
    void SetLevelName(int id, const QString &value);

    void LoadData();
    // Adds the quantities of one stock location of StocksRest.DB to Qty.
    void UpdateRest(int stockID);
    // Stores the product's limits at that level: its record is changed, or one is appended.
    void OnChangeLevel(TProductLevel &product, TLevel &level);
    // Puts products under level control; an entry already there is returned as it is. Null for a
    // product that is missing, deleted or not a stock product.
    TProductLevel *CreateProduct(int plu);
    void CreateProducts(const QList<int> &plus);
    // Removes the level with all its limits.
    void DeleteLevel(int levelID);
    // Takes the product off level control and removes its limits.
    void DeleteProduct(TProductLevel *product);

private:
    void LoadProducts();
    void LoadLevels();
    TTable &Limits();
    TTable &StockItems();

    QString FRetailPath, FStockPath;
    TProductsList *FProducts;
    std::unique_ptr<TTable> FStockItemTable;
    std::unique_ptr<TTable> FStockLimitsTable;
    std::unique_ptr<TLevelNameList> FLevelNameList;
};

// The grid over a TStockLevelList: sorted by the values shown; only the limit cells are edited. A
// limit that can not be stored is a box, and the cell shows what is stored.
class TStockLevelDataSource : public TqDataSourceEx {
public:
    explicit TStockLevelDataSource(TStockLevelList *list, QObject *parent = nullptr);
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A level column is named "Min" or "Max" and its level ID, by which a kept layout finds it.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void SetValue(int recordHandle, int itemHandle, const QVariant &value) override;
};

// Which products the stock levels page shows: group, wildcard masks and selectors.
class TStockLevelFilter : public TqBaseFilter {
public:
    TStockLevelFilter();
    ~TStockLevelFilter() override;
    void Reset();
    // Throws EMaskError for a mask that can not be read.
    void CheckMasks();
    bool Accept(TqObject *object) override;
    // Group, masks and selectors on one product.
    bool AcceptProduct(const TProductInfo &product);

    int GroupID = 0;                               // that group and those below; 0 any
    QString ArticulMask, FilterMask, NameMask, PLUMask;   // empty: not used
    std::array<bool, 8> SelectorUsed{};            // brand, department, category, variety, selections 1 to 4
    std::array<QList<int>, 8> SelectorIDs;         // none: only products without a value

private:
    bool Matches(int which, const QString &mask, const QString &text);
    std::array<std::unique_ptr<TMask>, 4> FMasks;
    std::array<QString, 4> FMaskTexts;
};
