#pragma once
#include "foundation/Money.h"
#include "foundation/qBaseClasses.h"

#include <QDate>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

class TDoduZadod;
class TIngredientList;
class TProductInfo;
class TProductPackage;
class TProductPackageList;
class TProductionList;
class TStockRest;
class TTable;
class TTableChange;
class TqTreeDataSource;

// The value indexes of a production line (the column tags of its tree lists); any other index is
// the product's own value (1 number, 2 article, 3 name).
enum TProductionValue : int {
    pvUnits = 16,
    pvRest = 101,        // the product's total stock rest
    pvStockRest = 102,   // stock at the production stock location
    pvRecept = 103,
    pvPlan = 104,
    pvAdvise = 105,
    pvToProduce = 106,   // root lines, writable
    pvDone = 107,        // root lines, writable
    pvUse = 108,         // ingredient lines, writable
};

// Rounds a quantity up to a whole unit as the production document does: any fraction adds one to
// the integer part (2.1 -> 3, -1.5 -> 0, -0.5 -> 1); a whole value stays.
int RoundProductionQty(Money value);

// One line of a production document: a root line says how much of a product to make, its
// ingredient lines how much of each ingredient that takes. An ingredient that is itself produced
// has a separate root line (its sub-production line) linked both ways with it.
//
// A stored line whose product is no longer in the product list stays as a placeholder: it shows
// its product number, takes no changes and is written back as it was read.
class TProduction : public TqTreeObject {
public:
    TProduction();
    ~TProduction() override;

    TProductInfo *Product() const { return FProduct; }
    int PLU() const { return FPLU; }
    bool IsPlaceholder() const { return FKeepStored; }
    bool IsRoot() const { return ParentID() == 0; }
    int Qty() const { return FQty; }
    bool Done() const { return FDone; }
    int ReceptQty() const { return FReceptQty; }
    int StockQty() const { return FStockQty; }
    int PlanQty() const { return FPlanQty; }
    const TProductPackage *DefaultPackage() const { return FDefaultPackage; }
    // The root line this ingredient line belongs to; null on a root line.
    TProduction *RootLine() const { return FParent; }
    // On an ingredient line that is produced: the line that produces it.
    TProduction *SubProduction() const { return FRootPtr; }
    // On a sub-production line: the ingredient line it serves.
    TProduction *ServedIngredient() const { return FIngrPtr; }
    int GetCount() const { return int(FChildList.size()); }
    TProduction *Child(int index) const { return FChildList[size_t(index)]; }

    // Fills a new root (or sub-production) line from the product and its recipe: stock figures,
    // default package, ingredient lines and sub-production lines.
    void SetProduct(TProductInfo *product);
    // Adds ingredient lines for the products by hand (recipe quantity 0).
    void AddIngredients(const QList<TProductInfo *> &products);
    void SetPlanQty(Money value);
    void SetQty(Money value);
    void SetDone(bool value);
    // The plan less the stock when that is above 0, on a production product; Null otherwise.
    QVariant GetAdviseQty() const;
    QVariant GetValue(int valueIndex) const override;
    void SetValue(int valueIndex, const QVariant &value) override;
    void SaveToDataSet(TTable &lines) const;
    // Reads the current row of the line table; true when its product is in the product list.
    bool LoadFromDataSet(TTable &lines);

private:
    friend class TProductionList;
    TProductionList *List() const;
    void AppendChild(TProduction *child);
    // A new line under this one (or a sub-production line for `served`) of the product.
    TProduction *AddIngredientLine(TProductInfo *product, int plu, int receptQty);
    void AddSubProduction(TProduction &ingredient);
    QVariant Shown(int qty) const;
    int StoredDone() const;

    int FQty = 0;
    bool FDone = false;
    int FReceptQty = 0;
    TProductInfo *FProduct = nullptr;
    int FPLU = 0;
    const TProductPackage *FDefaultPackage = nullptr;
    int FStockQty = 0;
    int FPlanQty = 0;
    std::vector<TProduction *> FChildList;   // not owned
    TProduction *FParent = nullptr;
    int FRootID = 0;
    TProduction *FRootPtr = nullptr;
    int FIngID = 0;
    TProduction *FIngrPtr = nullptr;
    bool FKeepStored = false;   // a placeholder line
    int FStoredDone = 0;        // its DONE as read
    bool FBusy = false;         // a quantity is being passed down (ends a cycle of stored links)
};

// One production document: the lines of one day, stored in the archive month folder of its day
// as a header row of Production.DBF and line rows of ProdDetails.DBF, both created with their
// indexes (ID, DAY; DOCID) when missing. Failures read "Can not ... Reason: ..." naming the
// file (LastError), are logged and shown in an error box; a table that cannot be read whole is
// neither loaded from nor written to.
class TProductionList : public TqObjectList {
public:
    TProductionList();
    ~TProductionList() override;

    TProduction *Items(int index) const { return static_cast<TProduction *>(TqObjectList::Items(index)); }
    TProduction *FindLine(int id) { return static_cast<TProduction *>(FindKey(id)); }
    TqTreeDataSource &DataSource() const { return *FDataSource; }

    QDate Date() const { return FDate; }
    void SetDate(const QDate &date) { FDate = date; }
    int DocID() const { return FDocID; }
    int State() const { return FState; }
    void Clear() override;

    int GetNewID() { return ++FDetailID; }
    void SetNewID(int id);
    // Takes the line; a root line also joins the lines the last add operation added.
    TProduction *Add(std::unique_ptr<TProduction> line);

    // Root lines for the production products (one per product: a product already there keeps its
    // line); the root lines added, sub-production lines included.
    QList<TProduction *> AddProducts(const QList<TProductInfo *> &products);
    // Root lines for the dishes of the day's menu with the planned quantities, each to produce
    // what its stock does not cover; the root lines added.
    QList<TProduction *> LoadFromPlaner(const QDate &date);

    bool PackageView() const { return FPackageView; }
    void SetPackageView(bool value);
    // Stock on hand of the product at the production stock location (the Warehouse setting).
    int GetStockRest(int plu) const;
    void UpdateStockData();
    void DeleteProduction(TProduction *line);

    // Writes the document's lines and its header row (a new document takes the next number) as
    // one change; false, with nothing written and the reason shown, when a row is held by another
    // program or a table cannot be written.
    bool SaveToDataSet();
    bool LoadFromDB(int docID, const QDate &date);
    // Deletes document `docID` of the month of `date`: its lines and its header row in one change,
    // the header last; false, with nothing deleted and the reason shown, when a row is held by
    // another program or a table cannot be opened.
    bool DeleteDocument(const QDate &date, int docID);
    bool GetReadOnly() const { return FState > 0; }
    // Finishes an open document and stores it; false (still open) when storing fails.
    bool SetReadOnly();
    bool GetDone() const;
    const QString &LastError() const { return FLastError; }

    TIngredientList &IngredientList();
    TDoduZadod &DoduZadod();

    // The table files of a month folder and their creation.
    static QString HeaderTableName() { return QStringLiteral("Production.DBF"); }
    static QString LinesTableName() { return QStringLiteral("ProdDetails.DBF"); }
    static void CreateHeaderTable(const QString &folder);
    static void CreateLinesTable(const QString &folder);

private:
    friend class TProduction;
    // Nested brackets of the shared stock information loader.
    void BeginStockUpdate();
    void EndStockUpdate();
    TProduction *InternalAddProduct(TProductInfo *product);
    TProduction *FindRootLine(const TProductInfo *product) const;
    bool OpenData(const QString &folder, bool create);
    bool OpenTable(TTable &table, const QString &folder, const QString &name, bool create, bool header);
    bool Fail(const QString &text);
    void StageHeader(TTable &header, int docID, TTableChange &change);
    void StageDetails(TTable &lines, int docID, TTableChange &change);
    // The record numbers of the document's line rows, as the table holds them now.
    static std::vector<qint64> DocumentRows(TTable &lines, int docID);
    void ResolveLinks();
    void DeleteLine(TProduction *line, std::vector<TProduction *> &deleting);

    int FDetailID = 0;
    int FDocID = 0;
    int FState = 0;
    QDate FDate;
    std::unique_ptr<TDoduZadod> FDoduZadod;
    std::unique_ptr<TIngredientList> FIngredientList;
    std::unique_ptr<TqTreeDataSource> FDataSource;
    bool FPackageView = false;
    QList<TProduction *> FAddedProduction;
    std::unique_ptr<TStockRest> FStockRest;
    std::unique_ptr<TTable> FHeaderTable;
    std::unique_ptr<TTable> FLinesTable;
    TProductPackageList *FPackages = nullptr;
    int FStockUpdates = 0;
    QList<const TProductInfo *> FExpanding;   // the products whose recipes are being expanded
    QString FLastError;
};
