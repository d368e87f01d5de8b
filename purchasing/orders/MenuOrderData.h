#pragma once
#include "foundation/Money.h"
#include "foundation/qBaseClasses.h"
#include "foundation/qDataSources.h"
#include "purchasing/orders/OrderData.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TDayMenu;
class TDoduZadod;
class TIngredientList;
class TMenuEntrance;
class TMenuOrderData;
class TProductInfo;
class TSupplierInfo;
class TSupplierList;
class TTable;

// One supply condition of a product in the menu advice (a row of rtItemSupply.DBF: its ID, and
// the supplier's description as name), with the packages to order under it.
class TDeliveryCondition : public TqObject {
public:
    TSupplierInfo *Supplier = nullptr;
    QString Article;
    int PackageID = 0;
    QString PackageName;
    int PackQty = 0;
    Money Price, UnitPrice;
    bool Prefered = false;
    int MinQty = 0;
    int DelivDays = 0;
    Money Discount, NetPrice, NetNetPrice;
    QString NetReason;
    int ToOrder = 0;   // packages

    // 1 supplier name, 2 package name, 3 article, 4 days of delivery, 5 units per package,
    // 6 net price, 7 unit price, 8 minimum quantity, 9 packages to order (null when none),
    // 10 their amount, 11 preferred.
    QVariant GetValue(int valueIndex) const override;
    // Only 9: a whole number of packages, null for none.
    void SetValue(int valueIndex, const QVariant &value) override;
};

// A stock product the planned menus need, with its supply conditions (the sub-items) and the units
// needed for the range of days (Need) and before it (NeedBefore). Its ID is the product number.
class TMenuOrderItem : public TqMasterObject {
public:
    TqObjectClass SubitemClass() const override { return ItemClassOf<TDeliveryCondition>(); }
    int ConditionCount() { return Subitems().Count(); }
    TDeliveryCondition *Conditions(int index) { return static_cast<TDeliveryCondition *>(Subitems().Items(index)); }

    TProductInfo *Product = nullptr;
    TDeliveryCondition *DefaultCondition = nullptr;   // the first preferred one
    int Need = 0;
    int NeedBefore = 0;

    // Takes the product, re-reads its stock figures and loads its conditions.
    void SetProduct(TProductInfo *product);
    // NeedBefore + Need less the stock and the units on order, at least 0.
    int Advise() const;
    // Units ordered over every condition.
    int GetOrdered();
    // Puts the difference to `units` on the default condition in whole packages (rounded up),
    // never below 0 packages; nothing without default condition.
    void SetOrdered(int units);
    Money Amount();
    // The default condition's package name in package view, else the product's sale unit.
    QString GetUnits() const;
    // Units as shown: packages of the default condition in package view.
    Money GetQty(int units) const;
    // The reverse: a shown quantity in whole units, halves to even.
    int SetQty(Money shown) const;

    // 1 number, 2 article, 3 name, 4 unit, 5 stock, 6 on order, 7 NeedBefore, 8 Need, 9 minimum
    // level, 10 advice, 11 ordered, 12 amount; 5 to 11 as GetQty shows them.
    QVariant GetValue(int valueIndex) const override;
    // Only 11: the units (SetQty of the shown value) to order, null for none.
    void SetValue(int valueIndex, const QVariant &value) override;

private:
    TMenuOrderData *List() const;
};

// The master grid: one row per item.
class TMenuOrderDataSource : public TqDataSource {
public:
    using TqDataSource::TqDataSource;
    // Every row shows its values again (package view switched).
    void Refresh() { Reload(); }
};

// The detail grid: the conditions of the master grid's current item.
class TDetailOrderDataSource : public TqDetailSource {
public:
    using TqDetailSource::TqDetailSource;
    void SetValue(int recordHandle, int itemHandle, const QVariant &value) override;
};

// The master-detail grid as one tree: the items at the top, each with its conditions below.
// Column c shows value ItemTags[c] of an item and ConditionTags[c] of a condition (0: nothing);
// the ordered units of an item (11) and the packages of a condition (9) are editable.
class TMenuOrderTreeModel : public QAbstractItemModel {
public:
    explicit TMenuOrderTreeModel(TMenuOrderData &data, QObject *parent = nullptr);
    std::vector<int> ItemTags{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<int> ConditionTags{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0};
    // The rows anew (after the items changed as a whole); a rebuild is bracketed by the two.
    void Reload();
    void BeginRebuild() { beginResetModel(); }
    void EndRebuild() { endResetModel(); }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // The object of a cell and its value tag.
    TqObject *ObjectAt(const QModelIndex &index, int *tag) const;
    TMenuOrderData &FData;
};

// The order advice from planned menus: the menus of a range of days broken down through the
// recipes into stock products, with per product the units needed and the packages advised.
class TMenuOrderData : public TqObjectList {
public:
    // The supply and package tables of `setup`'s retail folder (read-only; one that does not
    // open leaves the items without conditions or package names), its suppliers, supplier
    // validity and product list. The menus and recipes are the data module's.
    explicit TMenuOrderData(TOrderSetup setup, const QDate &today = QDate::currentDate());
    ~TMenuOrderData() override;

    TMenuOrderItem *Items(int index) const { return static_cast<TMenuOrderItem *>(TqObjectList::Items(index)); }
    TMenuOrderItem *FindItem(TProductInfo *product);

    // Rebuilds the advice from the menus of `first` to `last`, both included.
    void Update(const QDate &first, const QDate &last, bool doAdvice);
    void UpdateDay(TDayMenu &day, bool doAdvice);
    void UpdateList(std::vector<std::unique_ptr<TMenuEntrance>> &work, bool doAdvice);
    void AddEntrance(const TMenuEntrance &entrance, bool doAdvice);

    bool ToOrder = true;
    bool PackageView() const { return FPackageView; }
    void SetPackageView(bool value);

    TMenuOrderDataSource &MasterSource() { return *FMasterSource; }
    TDetailOrderDataSource &DetailSource() { return *FDetailSource; }
    TMenuOrderTreeModel &TreeModel() { return *FTreeModel; }
    TDoduZadod &DoduZadod() { return *FDoduZadod; }
    TIngredientList &IngredientList() { return *FIngredientList; }
    const TOrderSetup &Setup() const { return FSetup; }
    TTable *ItemSupTable() const { return FItemSup.get(); }
    TTable *PackagesTable() const { return FPackages.get(); }
    TSupplierList &Suppliers() { return *FSuppliers; }

    // Told the text of a recipe whose ingredient has no product; empty: the program's memo window.
    std::function<void(const QStringList &)> OnMessage;

private:
    TOrderSetup FSetup;
    std::unique_ptr<TTable> FItemSup, FPackages;
    std::unique_ptr<TSupplierList> FSuppliers;
    std::unique_ptr<TDoduZadod> FDoduZadod;
    std::unique_ptr<TIngredientList> FIngredientList;
    std::unique_ptr<TMenuOrderDataSource> FMasterSource;
    std::unique_ptr<TDetailOrderDataSource> FDetailSource;
    std::unique_ptr<TMenuOrderTreeModel> FTreeModel;
    bool FPackageView = false;
};
