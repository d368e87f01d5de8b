#pragma once
#include "core/DataFilters.h"
#include "foundation/QBits.h"
#include "foundation/qDBClasses.h"
#include "foundation/qDataSources.h"
#include "platform/os/Exception.h"

#include <QString>
#include <memory>

class QTreeWidget;
class TDatabase;
class TField;
class TTable;

// A stock location table that could not be read or written: "Can not ... Reason: Stocks.DB: ...".
class EStockError : public Exception {
public:
    using Exception::Exception;
};

// Stations are numbered from 1 and a location's station set holds station n at bit n - 1, as
// every validity kind does. The editor, the page's filter and the validity table all go through
// these two.
inline int StockStationBit(int station) { return station - 1; }
bool StockValidOnStation(const TQBits &bits, int station);

// One stock location of Stocks.DB.
class TStock : public TqDBTreeObject {
public:
    static constexpr int PosBitsSize = 2048;

    TStock();
    ~TStock() override;

    int StockType = 0;
    int Account1 = 0;
    int Account2 = 0;
    int ClientID = 0;
    QString Path;   // kept with the location and copied into transfers; not edited here
    QString AltDescription, FreeField1, FreeField2, FreeField3, FreeField4, FreeField5, Address;
    // Every station valid in a new location.
    TQBits &PosBits() { return *FPosBits; }
    const TQBits &PosBits() const { return *FPosBits; }

    // 1 ID, 2 name, 3 the stock type's name, 4 and 5 the full names of the two accounts.
    QVariant GetValue(int valueIndex) const override;
    // By field position; a missing position or a value that does not convert reads as 0 or empty.
    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &dataSet) override;

    // Takes what a sub-location inherits: parent, type, accounts, client and stations.
    void InheritFrom(const TStock &parent);

private:
    std::unique_ptr<TQBits> FPosBits;
};

// One stock level: a kind of stock location (ID, name).
class TLevelName : public TqObject {};

// The stock levels of rtStockLevels.DBF (ID, DESCRIPT): the stock types of the locations and the
// levels the stock limits are kept for. The table stays open for the list's lifetime.
class TLevelNameList : public TqDBObjectList {
public:
    // Opens rtStockLevels.DBF of the stock folder. A table that does not open leaves the list
    // empty; with `createMissing` a missing table is made empty first.
    explicit TLevelNameList(const QString &stockFolder, bool createMissing = false);
    ~TLevelNameList() override;
    TLevelName *Items(int index) const { return static_cast<TLevelName *>(TqObjectList::Items(index)); }
    // The level's name; empty for an ID without a row.
    QString GetLevelName(int typeID);
    // Renames the level in the table and in the list; nothing for an ID the list or the table
    // does not hold. Raises EStockError naming the table.
    void SetLevelName(int id, const QString &value);
    // A new level after the table's physically last record (ID 1 in an empty table).
    int CreateLevel(const QString &name);
    void DeleteLevel(int id);
    // The first level whose name equals `name` without regard to case; null for none.
    TLevelName *GetLevel(const QString &name) const;
    int RefCount = 0;

private:
    std::unique_ptr<TTable> FTable;
};
using TStockLevelNameList = TLevelNameList;

// Makes an empty rtStockLevels.DBF or rtStockLimits.DBF (with its "PLU" tag) when it is missing.
void CreateMissingLevelTables(const QString &stockFolder);

// All locations of Stocks.DB, in key order; the table stays open for the list's lifetime.
class TStockList : public TqDBObjectList {
public:
    // A table that does not open, or whose fields are not those of a location table, leaves the
    // list empty; LastError() then says why.
    explicit TStockList(const QString &stockFolder);
    ~TStockList() override;

    const QString &LastError() const { return FLastError; }
    bool Opened() const;
    TTable &Table() const { return *FTable; }
    TField *ExtPosField() const { return FExtPosField; }
    TStockLevelNameList &Levels() const { return *FLevels; }

    TStock *Stock(int id);
    QString GetName(int id);
    QString StockName(int id) { return GetName(id); }
    // Names from the top-level ancestor down, joined by `delimiter`; empty for an unknown ID.
    QString StockPath(int id, QChar delimiter);
    // Writes the location (a new one gets the table's next ID) and stores its stations in the
    // stock validity table. Raises EStockError naming the table; nothing is written then.
    void SaveStock(TStock &stock);
    void SaveToDataSet(TStock &stock) { SaveStock(stock); }

    int RefCount = 0;

private:
    std::unique_ptr<TTable> FTable;
    TField *FExtPosField = nullptr;
    TStockLevelNameList *FLevels = nullptr;
    QString FLastError;
};

// How a Stocks.DB keeps the station validity: the two integers HiPosValid and LoPosValid alone, or
// a PosValid field of bytes (the set's binary stream form) or of text ("1" valid, "0" not).
enum class TStockPosForm { Integers, Bytes, Text };
// Makes an empty Stocks.DB, keyed on its auto-increment ID, with its fields in their positions.
void CreateStocksTable(const QString &folder, TStockPosForm form = TStockPosForm::Integers);

// The shared list and stock types, counted by their users. They are made on the stock folder the
// data module names.
TStockList *CreateStockList();
void DestroyStockList();
TStockLevelNameList *CreateStockLevels();
void DestroyStockLevels();
// The folder the shared instances are made on (the data module's stock folder unless set).
void SetStockFolderForLists(const QString &folder);
QString StockFolderForLists();

// The station filter of a location tree: the program-wide station filter against the stock
// validity kind.
class TStockListFilter : public TCustomDataFilter {
public:
    using TCustomDataFilter::TCustomDataFilter;
    bool Active() const { return PosFilterActive(); }
    TCustomValidity &GetValidity() override;
};

// The locations as a tree (key ID, parent key Parent) with their own station filter.
class TStockListSource : public TqTreeDataSource {
public:
    explicit TStockListSource(TStockList *list, QObject *parent = nullptr);
    ~TStockListSource() override;
    TStockListFilter &StockFilter() { return *FStockFilter; }
    QVariant GetParentKeyValue(int recordHandle) const override;

private:
    std::unique_ptr<TStockListFilter> FStockFilter;
};

// The full name of a location in an open Stocks.DB on its primary index: names from the
// top-level ancestor down, joined by " - "; empty for an ID without a record.
QString GetStockLocation(TTable &table, int id);
// Fills the tree: a root "STOCKS" (data 0) and each location under its parent, sorted by name on
// every level. A location whose parent is not in the table is left out.
void LoadStocksTree(TTable &table, QTreeWidget &tree);
// The same from Stocks.DB of the folder, read-only; a table that does not read is logged and
// leaves the tree empty.
void LoadStocksTree(const QString &stockFolder, QTreeWidget &tree);

// Opens the database alias STOCKDATA on the stock folder, when the folder holds "Locks.db".
class TStockData {
public:
    explicit TStockData(const QString &stockFolder);
    ~TStockData();
    bool HasErrors = true;
    TDatabase &StockDatabase() const { return *FDatabase; }

private:
    std::unique_ptr<TDatabase> FDatabase;
};

// The program's stock data module; nullptr when it was not kept.
TStockData *StockData();
// Made at start when the stock folder is set and exists, freed again when it has errors.
void StartStockData(const QString &stockFolder);
void FreeStockData();
