#pragma once
#include "core/DataFilters.h"
#include "foundation/qBaseClasses.h"

#include <QString>
#include <memory>
#include <vector>

class TProductInfo;
class TProductsList;
class TQBits;
class TTable;

// One place of a choice product: the number its column holds and the product of that number.
// A number that names no product, or a deleted one, keeps its place with no product, so the
// row is written back as the tills have it.
struct TChoiProdEntry {
    int PLU = 0;
    TProductInfo *Product = nullptr;   // not owned; null: unknown or deleted product
};

class TChoiProdList;

// A choice product: a till key that offers a choice among its products (N_NR, C_NAME, the key
// look, the stations and the product numbers of CHOIPROD.DBF).
class TChoiProdItem : public TqObject {
public:
    TChoiProdItem();
    ~TChoiProdItem() override;

    TChoiProdList *List() const;
    int NumberofItems() const { return int(Products.size()); }
    // Appends the product; false when the item has as many products as the table has product
    // columns, or already holds that number. The caller saves.
    bool Add(TProductInfo *product);
    // Removes the product at `position`, saves the row and tells the list's views.
    void DeleteSubItem(int position);
    bool HasProduct(int plu) const;

    // 1 the ID, 2 the name.
    QVariant GetValue(int valueIndex) const override;
    int Compare(const TqObject &other, int valueIndex) const override;

    bool Deleted = false;
    QString BColor = QStringLiteral("00FFFFFF");   // 8 hexadecimal digits of the Windows colour value
    QString FColor = QStringLiteral("00000000");
    QString Title;                                 // CR LF between the caption's lines
    int PictureID = 0;                             // KEYIMAGE.DBF ID
    std::unique_ptr<TQBits> Validity;              // the stations, bit n - 1 for station n
    std::vector<TChoiProdEntry> Products;
};

// The choice products of CHOIPROD.DBF, deleted ones included, in table order. The table decides
// how many products a choice product holds: the columns N_PLU1, N_PLU2, ... up to the first
// that is missing.
class TChoiProdList : public TqObjectList {
public:
    // Opens and loads the table of `databaseName` (alias or folder); products are looked up in
    // `products` (null: the program's list). A table that can not be read leaves the list empty
    // with LoadError set.
    explicit TChoiProdList(const QString &databaseName = QStringLiteral("DRAVIK"), TProductsList *products = nullptr);
    ~TChoiProdList() override;

    TChoiProdItem *Items(int index) const { return static_cast<TChoiProdItem *>(TqObjectList::Items(index)); }
    TChoiProdItem *FindItem(int id) { return static_cast<TChoiProdItem *>(FindKey(id)); }
    const QString &DatabaseName() const { return FDatabaseName; }
    TTable &Table() const { return *FTable; }
    int MaxProductItems() const { return FMaxProductItems; }
    // The table has N_VALID: the stations come from the choice-product validity.
    bool HasValidity() const { return FHasValidity; }
    // "Can not open <file>. Reason: ..." when the table could not be opened or read; empty when
    // it was. While set, nothing is written.
    const QString &LoadError() const { return FLoadError; }

    // Reads the table again; the error goes to LoadError.
    void LoadTable();
    // Writes the item's product columns into its row. Raises "Can not save ..." when the row is
    // missing or the write fails; the row is left as it was then.
    void SaveItem(TChoiProdItem &item);
    // Marks the item's row deleted (rows are never removed) and re-applies the selection.
    void DeleteItem(TChoiProdItem &item);
    // The product of a number when it exists and is not deleted.
    TProductInfo *LiveProduct(int plu) const;

private:
    void LoadRow(TChoiProdItem &item);
    bool LocateRow(int id);

    QString FDatabaseName;
    TProductsList *FProducts;
    std::unique_ptr<TTable> FTable;
    int FMaxProductItems = 0;
    bool FHasValidity = false;
    QString FLoadError;
};

// The choice products a page shows: deleted ones only with ShowDeleted, and the station filter
// over the choice-product validity (not when the table has no N_VALID).
class TChoiProdFilter : public TCustomDataFilter {
public:
    using TCustomDataFilter::TCustomDataFilter;
    bool Accept(TqObject *object) override;
    TCustomValidity &GetValidity() override;
    bool GetObjectDeleted(TqObject *object) override;
};

// Opens a choice table (or reads it again) and answers how many numbered columns (N_PLU1.. or
// N_FUN1..) it has. Raises the table layer's error naming the file, or the first of the columns
// choice tables share (N_NR, C_NAME, L_DELETED, BCOLOR, FCOLOR, TITLE, N_PICTURE) it lacks.
int OpenChoiTable(TTable &table, const QString &prefix);
// Writes a choice key's name and look into the table's current row, not deleted. A name or
// caption longer than its field raises an error, with the row left as it was.
void WriteChoiLook(TTable &table, const QString &name, const QString &bcolor, const QString &fcolor, const QString &title,
                   int pictureID);
// Product columns of a table: N_PLU1, N_PLU2, ... (or another prefix) up to the first missing one.
int CountNumberedColumns(TTable &table, const QString &prefix);
// The report filter of a CHOIPROD.DBF row: "N_PLU=12 or N_PLU=15" for every N_PLU column that
// is not 0, in column order; empty when there is none. `values` are the row's N_PLU columns.
QString ChoiProdTableFilter(const std::vector<int> &values);
