#pragma once
#include "foundation/qDBClasses.h"
#include "foundation/qDataSources.h"
#include "foundation/qGridModel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

class TMenu;
class TMenuFilter;
class TMenuList;
class TProductInfo;
class TQBits;
class TTable;

// A product of a template: its number, and the product when the product list holds it.
struct TMenuProduct {
    int PLU = 0;
    TProductInfo *Product = nullptr;
};

// The products of one template as grid rows: a column's tag is the product value it shows
// (1 the number, 2 the article, 3 the long name, 4 to 11 the prices); a product the product list
// no longer holds shows its number only.
class TMenuProductsSource : public TqGridModel {
public:
    explicit TMenuProductsSource(const TMenu &menu, QObject *parent = nullptr);
    // The template's products changed.
    void Changed() { ResetRows(); }
    // The value of product `record`; Null past the end.
    static QVariant ProductValue(const TMenu &menu, int record, int item);

protected:
    int GridRecordCount() const override;
    QVariant GridValue(int record, int item) const override { return ProductValue(FMenu, record, item); }
    void GridSetValue(int, int, const QVariant &) override {}

private:
    const TMenu &FMenu;
};

// A menu template: a named set of products, in order, that the planner and the scheduler drop on a
// section of a day at once; optionally valid for chosen concepts only (bit i = concept i + 1).
// Products the product list no longer holds are kept with their numbers and written back.
class TMenu : public TqDBObject {
public:
    TMenu();
    ~TMenu() override;

    std::vector<TMenuProduct> &Context() { return FContext; }
    const std::vector<TMenuProduct> &Context() const { return FContext; }
    void AddProduct(TProductInfo *product);
    TQBits &ConceptValidity() { return *FConceptValidity; }
    const TQBits &ConceptValidity() const { return *FConceptValidity; }
    // The grid over the products (natural comparison off), made on first call.
    TMenuProductsSource &DataSourcs();

    // Copies the name and the products; not the ID and not the concept set.
    void Assign(const TMenu &source);
    // Empties `list` and appends the products the product list holds, in order; whether there is one.
    bool GetContent(QList<TProductInfo *> &list) const;
    // The name, for any index.
    QVariant GetValue(int valueIndex) const override;
    // ID (position 1), name (position 2), then product numbers from position 3 on up to the first
    // 0 or unreadable value.
    void LoadFromDataSet(TTable &dataSet) override;
    // Writes ID, name and every product column (0 past the last product). Raises EMenuTableError
    // when there are more products than product columns.
    void SaveToDataSet(TTable &dataSet) override;

private:
    std::vector<TMenuProduct> FContext;
    std::unique_ptr<TQBits> FConceptValidity;
    std::unique_ptr<TMenuProductsSource> FDataSource;
};

// The template list's grid.
class TMenuDataSource : public TqDataSource {
public:
    explicit TMenuDataSource(TMenuList &list, QObject *parent = nullptr);
    // Whether the template of that row has products.
    bool GetDetailHasChildren(int record) const;
};

// The products of the template in the master grid's current row.
class TMenuDetailDataSource : public TqDataSource {
public:
    explicit TMenuDetailDataSource(TMenuList &list, QObject *parent = nullptr);
    // The master grid's row whose template shows; -1 for none.
    void SetMasterRecordIndex(int record);
    int MasterRecordIndex() const { return FMasterRecord; }

    int GetRecordCount() const override;
    QVariant GetValue(int record, int item) const override;
    void SetValue(int, int, const QVariant &) override {}
    // The rows are products of one template: any change of the list shows them again.
    void OnDeleteObject(TqObject *) override {}
    void ObjectInserted(TqObject *) override { Reload(); }
    void ObjectRemoved(TqObject *) override { Reload(); }
    void DataChanged(TqObject *) override { Reload(); }

private:
    TMenu *MasterMenu() const;
    int FMasterRecord = -1;
};

// The menu templates of the menu-maker folder (Menus.dbf) with their concept sets (Menuvalid.dbf).
// Failures set LastError() ("Can not ... Reason: ..." naming the file) and are logged.
class TMenuList : public TqDBObjectList {
public:
    explicit TMenuList(const QString &folder);
    ~TMenuList() override;

    TMenu *Menus(int index) const { return static_cast<TMenu *>(Items(index)); }
    TMenuDataSource &DataSource() { return *FDataSource; }
    TMenuDetailDataSource &DetailSource() { return *FDetailSource; }
    const QString &LastError() const { return FLastError; }
    const TMenuFilter *Filter() const { return FFilter.get(); }

    // Reads the concept sets (with concepts in use) and the templates the filter lets through;
    // false (the list empty) when Menus.dbf cannot be read.
    bool Load();
    // The hexadecimal concept set stored for the template; empty when none.
    QString GetMenuValidity(int id) const { return FValidList.value(id); }
    // Stores the template (a new one takes the highest ID + 1 under the table lock) and, with
    // concepts in use, its concept set. False, nothing written, when it holds more products than
    // Menus.dbf has product columns or the table cannot be written.
    bool SaveObject(TMenu &menu);
    // A copy of the filter (nullptr: none); the list is read again through it.
    void SetFilter(const TMenuFilter *filter);
    // Reads the templates again.
    bool DataChanged() { return Load(); }
    // The products of template `index` (the list's position); false when there is no such template.
    bool GetContent(int index, QList<TProductInfo *> &list) const;

protected:
    bool BeforeLoadItem(TTable &dataSet) override;
    bool AfterLoadItem(TTable &dataSet, TqObject *object) override;

private:
    bool Fail(const QString &error);
    void FillValidList();

    QString FFolder;
    std::unique_ptr<TTable> FTable;
    std::unique_ptr<TMenuDataSource> FDataSource;
    std::unique_ptr<TMenuDetailDataSource> FDetailSource;
    QHash<int, QString> FValidList;
    std::unique_ptr<TMenuFilter> FFilter;
    QString FLastError;
};

// The program's template list over the menu-maker folder, made and loaded on first call.
TMenuList *MenusList();
void FreeMenusList();
