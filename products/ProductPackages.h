#pragma once
#include "foundation/Money.h"
#include "foundation/qDBClasses.h"

#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

class TKeyGen;
class TProductsList;
class TTable;
class TTableChange;

// Field positions of the package table rtProdPack.DBF; the purchasing library writes the same
// rows, so positions are the contract.
enum TProdPackField : int {
    PP_ID = 0, PP_PACKAGEID = 1, PP_LEVEL = 2, PP_PLU = 3, PP_NAME = 4, PP_QTY = 5, PP_IQTY = 6,
    PP_CONTAIN = 7, PP_WIDTH = 8, PP_HEIGHT = 9, PP_DEPTH = 10, PP_WEIGHT = 11, PP_DEF = 12,
    PP_NOTORDER = 13,
};

class TPackageList;

// A package's ID or its product's PLU, the keys its list finds it by. Setting one tells the list
// holding the package, whose indexes must follow; a copy belongs to no list.
class TPackageKey {
public:
    TPackageKey() = default;
    explicit TPackageKey(int value) : FValue(value) {}
    TPackageKey(const TPackageKey &other) : FValue(other.FValue) {}
    TPackageKey &operator=(const TPackageKey &other) { return *this = other.FValue; }
    TPackageKey &operator=(int value);
    operator int() const { return FValue; }

private:
    friend class TPackageList;
    int FValue = 0;
    const TPackageList *FList = nullptr;
};

// One package of a product: a box, a crate, or the single item (contains nothing).
class TPackage {
public:
    TPackageKey ID;
    TPackageKey PLU;
    QString Name;
    int Qty = 0;
    int Contain = 0;    // the package this one holds; 0 for none
    int ItemsQty = 0;   // single items in the package
    Money Width, Height, Depth, Weight;
    bool Default = false;        // the product's default package, where the table has the flag
    bool NotOrderable = false;   // may not be ordered, where the table has the flag
    qint64 RecNo = 0;            // the row it was read from; 0 for a package not stored
    // Writes the package into the table's current (or new) row; a package without ID takes one
    // first (failing when none can be had).
    void SaveToDataSet(TTable &table, TKeyGen &keyGen);
    // The same, the row given to `change` instead of posted.
    void StageToDataSet(TTable &table, TKeyGen &keyGen, TTableChange &change);

private:
    void FillRow(TTable &table) const;
};

// The level-0 packages of one product (or of every product), smallest first.
class TPackageList {
public:
    explicit TPackageList(const QString &dataFolder);
    ~TPackageList();

    // Reads the packages of `plu` (0: all); a table that cannot be read leaves the list empty.
    void Load(int plu);
    TPackage *GetPack(int id) const;
    // The packages of product `plu` in the list's order.
    const std::vector<TPackage *> &PackagesOf(int plu) const;
    // Inserts before the first package holding more items; equal counts keep their arrival order.
    int Add(std::unique_ptr<TPackage> package);
    int Count() const { return int(FItems.size()); }
    TPackage *Items(int index) const { return FItems[size_t(index)].get(); }
    void Delete(int index) { FItems.erase(FItems.begin() + index); FChanged = true; FIndexed = false; }
    void Clear() { FItems.clear(); FIndexed = false; }
    // Set by the editing dialog; a package without ID keeps the list changed until it is saved.
    bool GetChanged() const;
    void SetChanged(bool changed) { FChanged = changed; }
    // Writes the product's level-0 package rows matched by ID as one change (all of them or
    // none): new packages appended, rows of packages no longer listed deleted; other levels
    // untouched. A table that can not be opened writes nothing; errors pass to the caller.
    void xSave(int plu, TKeyGen &keyGen);

private:
    friend class TPackageKey;
    void Adopt(TPackage *package);
    void Index() const;

    bool FChanged = false;
    std::unique_ptr<TTable> FTable;
    std::vector<std::unique_ptr<TPackage>> FItems;
    // The packages by ID and by PLU, made at the first lookup after the list or a listed
    // package's key changed: an order of thousands of lines looks up the package of every supply
    // condition of each line and the packages of each product it moves; an ID no package has is
    // as cheap to look up as one it has.
    mutable std::unordered_map<int, TPackage *> FByID;
    mutable std::unordered_map<int, std::vector<TPackage *>> FByPLU;
    mutable bool FIndexed = false;
};

// Every level-0 package of the folder's rtProdPack.DBF, read once and shared by those that only
// look packages up (the orders); read again at the call after the table's file changed (another
// program may write it). Made with its indexes, so that sharing it between threads is safe.
std::shared_ptr<const TPackageList> SharedPackageList(const QString &retailFolder);

// A package as the production library and the product export see it; read by position.
class TProductPackage : public TqDBObject {
public:
    void LoadFromDataSet(TTable &dataSet) override;
    // Package rows are written by their owners, never from here.
    void SaveToDataSet(TTable &) override {}

    int ContainerID() const { return FContainerID; }
    int PLU() const { return FPLU; }
    int Qty() const { return FQty; }
    int Items() const { return FItems; }
    bool Default() const { return FDefault; }

private:
    friend class TProductPackageList;
    int FContainerID = 0, FPLU = 0, FQty = 0, FItems = 0;
    bool FDefault = false;
};

// Every package of rtProdPack.DBF with each product's default package. The default flag exists
// only in tables of more than 12 fields; without it no product has a default package.
class TProductPackageList : public TqDBObjectList {
public:
    // Opens rtProdPack.DBF of `retailFolder` on its ID order; raises when it cannot. `dataFolder`
    // holds the sale units that name new default packages.
    TProductPackageList(const QString &retailFolder, const QString &dataFolder, TKeyGen *keyGen);
    ~TProductPackageList() override;

    // Loads the packages when the list is empty; whether it held packages before.
    bool CheckLoaded();
    TProductPackage *FindByPLU(int plu) const;
    TProductPackage *GetDefaultPackage(int plu) const;
    // Writes a default package for the product named after its sale unit; its ID, or 0 when the
    // table has no default flag or cannot be written.
    int CreateDefaultPackage(int plu, int saleUnitID);
    bool DefaultEnabled() const { return FDefaultEnabled; }

private:
    std::unique_ptr<TTable> FTable;
    QString FDataFolder;
    TKeyGen *FKeyGen;
    bool FDefaultEnabled = false;
};

// The shared package list, made on first use over the data module's folders; freed with the
// products module.
TProductPackageList *ProductPackageList();
void FreeProductPackageList();

// Opens the data module's package table (rtProdPack.DBF of the retail folder, read-only on its
// PLU order) for the product list's orderable check; a table that cannot be opened is logged and
// leaves every stock product orderable. Closed again by CloseProdPackTable. `onAsk` leaves the
// table closed until the list's first orderable check (a start that may never ask spares reading
// the table and its order).
void OpenProdPackTable(TTable &table, TProductsList *list, bool onAsk = false);
void CloseProdPackTable(TProductsList *list);
