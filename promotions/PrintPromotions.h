#pragma once
#include "foundation/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QTreeWidget;
class TReport;
class TReportMemTable;
class TField;
class TTable;
class QWidget;

// Promotion printing reads the promotion tables into this small model of its own: one item a
// record, one list a table. Each list owns its items; links between items are plain pointers.
class TDefItem {
public:
    explicit TDefItem(TTable *table) : FTable(table) {}
    virtual ~TDefItem() = default;

    TTable *FTable;
    int ID = 0;
    QString Name;
    bool Deleted = false;
    bool Checked = false;                  // the choice of the "Check groups" dialog

    // Reads the current record (or seeks `id` first where a class says so).
    virtual void AssignFromtable(int id) {}
    virtual void SaveToTable() {}
    // With `toTable` the record of the item's ID is marked L_DELETED; the item is marked either way.
    virtual void Delete(bool toTable);
};

class TdefList {
public:
    explicit TdefList(TTable *table) : FTable(table) {}
    virtual ~TdefList() = default;
    TdefList(const TdefList &) = delete;
    TdefList &operator=(const TdefList &) = delete;

    TTable *FTable;

    TDefItem *Addme();
    // Fills the tree with one check-box item per item that is not deleted, each `checked`.
    virtual void FillEltree(QTreeWidget &tree, bool checked);
    // One item per record from the first on; nothing when the table is closed.
    virtual void LoadfromTable();
    void Refresh() { LoadfromTable(); }
    TDefItem *GetByID(int id) const;
    TDefItem *GetItem(int index) const { return FItems[std::size_t(index)].get(); }
    int Count() const { return int(FItems.size()); }
    void Clear() { FItems.clear(); }

protected:
    virtual std::unique_ptr<TDefItem> GetMyClassType() { return std::make_unique<TDefItem>(FTable); }
    // The table's field, or null when it has none.
    TField *Field(const QString &name) const;

    std::vector<std::unique_ptr<TDefItem>> FItems;

    friend class TDataPrintPromotions;
};

class TProductgroupList;

// A row of Groups.dbf.
class TProductGroup : public TDefItem {
public:
    TProductGroup(TTable *table, TProductgroupList *list) : TDefItem(table), FList(list) {}
    void AssignFromtable(int id) override;
    // The group is `other`, or lies below it.
    bool isUnder(const TProductGroup *other) const;

    QString Group;                         // the code
    QString ParentID;                      // the parent's code
    QString FullName;
    TProductGroup *FParent = nullptr;
    TProductgroupList *FList;
};

class TProductgroupList : public TdefList {
public:
    using TdefList::TdefList;
    void LoadfromTable() override;
    // The tree of groups under a top item "GROUPS"; a group whose parent is unknown goes there.
    void FillEltree(QTreeWidget &tree, bool checked) override;
    TProductGroup *Group(int index) const { return static_cast<TProductGroup *>(GetItem(index)); }
    // By code (old layout: a code of odd length with a "0" in front).
    TProductGroup *GetByCode(QString code) const;
    bool OldLayout() const { return FOldLayout; }

protected:
    std::unique_ptr<TDefItem> GetMyClassType() override { return std::make_unique<TProductGroup>(FTable, this); }

private:
    bool FOldLayout = false;
};

class TDataPrintPromotions;

// A row of Product.dbf, read when first asked for.
class Tproduct : public TDefItem {
public:
    using TDefItem::TDefItem;
    QString Receipt;                       // the receipt text
    QString GroupCode;
    std::array<Money, 8> Prices{};
    int TableState = 0;
    QString Article;
    int VAT = 0;
    QVariant Changed;
    TProductGroup *FGroup = nullptr;
    QString Barcode;
    bool Found = false;                    // the product is in the table
};

class TproductList : public TdefList {
public:
    TproductList(TTable *table, TDataPrintPromotions *module) : TdefList(table), FModule(module) {}
    // Products are never loaded as a whole.
    void LoadfromTable() override {}
    // The product read before, or with `reload` read now by its number; a number that is not in
    // the table gives a product with only that ID.
    Tproduct *GetByPLU(int plu, bool reload = true);

private:
    TDataPrintPromotions *FModule;
};

class TPromotionDTL;

// A row of rtPromo.dbf with its details (by kind).
class TPromotions : public TDefItem {
public:
    using TDefItem::TDefItem;
    void AssignFromtable(int id) override;
    QDate FromDate, ToDate;
    std::vector<TPromotionDTL *> Details;  // kept in kind order
};

class TpromotionsList : public TdefList {
public:
    using TdefList::TdefList;
    TPromotions *Promotion(int index) const { return static_cast<TPromotions *>(GetItem(index)); }

protected:
    std::unique_ptr<TDefItem> GetMyClassType() override { return std::make_unique<TPromotions>(FTable); }
};

class TPromotionSetDtl;

// A row of rtPromoSet.DBF with its lines.
class TPromotionSet : public TDefItem {
public:
    using TDefItem::TDefItem;
    void AssignFromtable(int id) override;
    int Qty = 0;
    std::vector<TPromotionSetDtl *> Lines;
    // A main line or an alternative has a product of a checked group.
    bool HasCheckedLine() const;
    bool Covers(int plu) const;
};

class TpromotionSetList : public TdefList {
public:
    using TdefList::TdefList;
    TPromotionSet *Set(int index) const { return static_cast<TPromotionSet *>(GetItem(index)); }

protected:
    std::unique_ptr<TDefItem> GetMyClassType() override { return std::make_unique<TPromotionSet>(FTable); }
};

// A row of rtPromoDetl.DBF.
class TPromotionDTL : public TDefItem {
public:
    TPromotionDTL(TTable *table, TDataPrintPromotions *module) : TDefItem(table), FModule(module) {}
    void AssignFromtable(int id) override;
    int PromotionID = 0;
    int RecType = 0;
    int KeyData = 0;
    std::array<Money, 8> Value{};
    bool Spec_PRICE = false;
    std::array<Money, 8> SpecValue{};
    TPromotions *FPromotion = nullptr;
    TDefItem *FDefItem = nullptr;          // the product, group or set of the key

private:
    TDataPrintPromotions *FModule;
};

class TpromotionsDTLList : public TdefList {
public:
    TpromotionsDTLList(TTable *table, TDataPrintPromotions *module) : TdefList(table), FModule(module) {}
    TPromotionDTL *Detail(int index) const { return static_cast<TPromotionDTL *>(GetItem(index)); }

protected:
    std::unique_ptr<TDefItem> GetMyClassType() override { return std::make_unique<TPromotionDTL>(FTable, FModule); }

private:
    TDataPrintPromotions *FModule;
};

// A row of rtPromoSetDtl.DBF: a main line (master 0) or an alternative.
class TPromotionSetDtl : public TDefItem {
public:
    TPromotionSetDtl(TTable *table, TDataPrintPromotions *module) : TDefItem(table), FModule(module) {}
    void AssignFromtable(int id) override;
    int SetID = 0;
    int PLU = 0;
    int Qty = 0;
    bool Spec_Price = false;
    std::array<Money, 8> Prices{};
    int MasterPLU = 0;
    Tproduct *FProduct = nullptr;
    TPromotionSet *FSet = nullptr;
    std::vector<TPromotionSetDtl *> Alternatives;

private:
    TDataPrintPromotions *FModule;
};

class TpromotionSetDtlList : public TdefList {
public:
    TpromotionSetDtlList(TTable *table, TDataPrintPromotions *module) : TdefList(table), FModule(module) {}
    void LoadfromTable() override;
    TPromotionSetDtl *Line(int index) const { return static_cast<TPromotionSetDtl *>(GetItem(index)); }

protected:
    std::unique_ptr<TDefItem> GetMyClassType() override { return std::make_unique<TPromotionSetDtl>(FTable, FModule); }

private:
    TDataPrintPromotions *FModule;
};

// Where the module reads and how it asks and shows.
struct TPrintPromotionsSetup {
    QString DataPath, RetailPath, FormsPath;
    // Whether a promotion may be printed (a regional operations manager: valid on one of his
    // stations); unset: every promotion.
    std::function<bool(int promoId)> PromotionVisible;
    // The "Check groups" question; unset: the dialog.
    std::function<bool(TProductgroupList &)> AskGroups;
    // Shows or prints the prepared report; unset: the print dialog or the preview.
    std::function<void(TReport &report, bool toPrinter)> Output;
};

// One print run: the tables, the model, the rows printed and the report.
class TDataPrintPromotions {
public:
    explicit TDataPrintPromotions(TPrintPromotionsSetup setup);
    ~TDataPrintPromotions();

    // Opens the tables and loads the model; with `askGroups` the "Check groups" dialog follows.
    // False (after a message box) when a table fails or the dialog is cancelled.
    bool HasErrors(bool askGroups);
    // The promotions valid on one of the days.
    void Print(bool toPrinter, const QList<QDate> &dates);
    // One promotion.
    void Print1(bool toPrinter, int promoID);
    // Every detail that concerns the product.
    void printProduct(bool toPrinter, int plu);
    void CheckAllGroups();

    void FillPrintTable(const QList<QDate> &dates);
    void FillprPrintTable(int plu);
    // The report variables "FROM", "Until" and "ProductName".
    bool frxReport1GetValue(const QString &name, QVariant &value) const;

    TReportMemTable &TablePrint() const { return *FTablePrint; }
    TproductList &productList() const { return *FProducts; }
    TProductgroupList &ProductgroupList() const { return *FGroups; }
    TpromotionsList &promotionsList() const { return *FPromotions; }
    TpromotionsDTLList &promotionsDTLList() const { return *FDetails; }
    TpromotionSetList &promotionSetList() const { return *FSets; }
    TpromotionSetDtlList &promotionSetDtlList() const { return *FSetLines; }
    // The barcode of a product: the last of its records with PackageID 0, else its first.
    QString BarcodeOf(int plu);
    TTable &TableProduct() const { return *FTableProduct; }

private:
    bool Run(bool toPrinter, const QString &templateName, const std::function<void()> &fill);
    void PrintDetail(const TPromotionDTL &detail);
    void AddRow(const TPromotions &promo, const QString &typeName, const std::function<void(QVariantList &)> &fill);

    TPrintPromotionsSetup FSetup;
    std::unique_ptr<TTable> FTableProduct, FTablePromotions, FTablePromotionsDtl, FTablePromotionSet,
        FTablePromotionSetDtl, FTableGroup, FTableBarcode;
    std::shared_ptr<TReportMemTable> FTablePrint;
    QDate FFirstDay, FLastDay;
    int promoID = 0;
    QString productname;
    std::unique_ptr<TproductList> FProducts;
    std::unique_ptr<TProductgroupList> FGroups;
    std::unique_ptr<TpromotionsList> FPromotions;
    std::unique_ptr<TpromotionsDTLList> FDetails;
    std::unique_ptr<TpromotionSetList> FSets;
    std::unique_ptr<TpromotionSetDtlList> FSetLines;
};

// The field names of the printed rows, as the templates see them.
QStringList PromotionPrintFields();

// The folders from the data module; a regional operations manager sees the promotions of his stations.
TPrintPromotionsSetup DefaultPrintPromotionsSetup();

void PrintPromotions(bool toPrinter, const QList<QDate> &dates, const TPrintPromotionsSetup &setup = DefaultPrintPromotionsSetup());
void PrintPromotion(bool toPrinter, int promotionID, const TPrintPromotionsSetup &setup = DefaultPrintPromotionsSetup());
void SeekProductInPromotions(bool toPrinter, int plu, const TPrintPromotionsSetup &setup = DefaultPrintPromotionsSetup());

// The "Check groups" dialog over the groups; true on OK, the groups' Checked flags hold the choice.
bool CheckList(TProductgroupList &groups, QWidget *parent = nullptr);
