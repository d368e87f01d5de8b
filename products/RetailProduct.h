#pragma once
#include "platform/db/FieldDefs.h"
#include "products/ProductPackages.h"
#include "products/ProductSideRecords.h"
#include "products/StockInfo.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class TKeyGen;
class TTable;

// One field of a row the product dialog edits, as the table defines it.
struct TRowField {
    QString Name;
    TFieldType Type = ftUnknown;
    int Size = 0;       // characters of a text
    int Decimals = 0;
};

// One row of a table by field position: the values as read and as they are now, typed as
// ReadFieldValue gives them (RowChange.h). A position beyond the table reads blank and takes
// nothing.
class TRowValues {
public:
    // A new row of the open table's fields: every value blank.
    void Blank(TTable &table);
    // The table's current row.
    void Read(TTable &table);
    bool Bound() const { return !FFields.empty(); }
    int FieldCount() const { return int(FFields.size()); }
    const TRowField &Field(int index) const { return FFields[size_t(index)]; }
    // The position of the field of that name (any letter case); -1 when there is none.
    int IndexOf(const QString &name) const;
    QVariant Value(int index) const;
    QVariant Loaded(int index) const;
    void SetValue(int index, const QVariant &value);
    // Sets the value and takes it as the value read, for the defaults of a new row.
    void SetLoaded(int index, const QVariant &value);
    bool Changed(int index) const;
    QList<int> ChangedFields() const;
    qint64 RecNo = 0;   // 0 for a row not stored yet

private:
    std::vector<TRowField> FFields;
    std::vector<QVariant> FLoaded, FValues;
};

// Where the product data reads and writes: PRODUCT.DBF in the data folder; barcodes, packages,
// descriptions, pictures and labels in the retail folder; the entrance definition in the entrance
// folder; picture files below the image root.
struct TRetailProductPlaces {
    QString DataPath, RetailPath, EntrancePath, ImageRoot;
    // The data module's folders.
    static TRetailProductPlaces Current();
};

// The product the in-program product dialog edits: its row of PRODUCT.DBF (by the PR_ positions)
// and its side records, read when a product is opened and written back as one change. Only what
// the user changed is written: other fields keep their bytes, rows the dialog does not show (the
// purchasing levels of a package, labels of other kinds) stay as they are, and a side table that
// does not exist is neither read nor made.
class TRetailProduct {
    // First: the side records below are made over these tables.
    TRetailProductPlaces FPlaces;
    std::unique_ptr<TTable> FImageTable, FLabelTable, FDescriptionTable;

public:
    explicit TRetailProduct(TRetailProductPlaces places);
    ~TRetailProduct();
    TRetailProduct(const TRetailProduct &) = delete;
    TRetailProduct &operator=(const TRetailProduct &) = delete;

    // A new product in the group of that code (empty: none): a blank row with the group's VAT,
    // accounts, sale unit, printers and sale flag and the installation's stock and discount
    // defaults.
    void NewProduct(const QString &groupCode);
    // The group's code with its VAT, accounts, sale unit, printers and sale flag, as the tills
    // take them for a product of the group (a new product, or one moved to another group).
    void ApplyGroupDefaults(const QString &groupCode);
    // Reads the product and its side records; false when the product table has no such product.
    // Errors of the product table raise.
    bool OpenProduct(int plu);

    const TRetailProductPlaces &Places() const { return FPlaces; }
    int PLU() const;
    bool IsNew() const { return Product.RecNo == 0; }
    // An entrance-ticket product: bit 0 of its options.
    bool IsTicket() const;
    void SetTicket(bool ticket);

    TRowValues Product;
    // The entrance definition's row; not bound when the entrance table does not exist.
    TRowValues EntranceRow;
    TProductImage Image;
    TDescriptionList Descriptions;
    TBarcodeList Barcodes;
    TLabelList Labels;
    TRentInfo Rent;
    std::unique_ptr<TPackageList> Packages;
    std::unique_ptr<TEntrance> Entrance;

    // The side tables there are, and the option fields of the picture table.
    bool HasBarcodes = false, HasPackages = false, HasDescriptions = false, HasLabels = false;
    bool HasEntrance = false, HasImageOptions = false;
    QStringList ImageFields;   // upper-case names of the picture table's fields
    bool PackageDefaultField = false, PackageNotOrderableField = false, BarcodeQtyField = false;

    // A package not stored yet: a new negative ID, by which barcodes and other packages of the
    // list refer to it until it is saved.
    int NewPackageID();

    // Whether anything differs from what was read (a new product: always).
    bool Modified() const;
    // Writes what changed as one change (every row or none, also when the process is killed
    // half way; the product row last): every value is checked against its field, every row
    // concerned locked and no barcode may belong to another product, before the first write. A
    // new product takes its number from the generator's product counter (given back when a value
    // is refused, else accepted before the rows are written); new barcodes, packages and
    // descriptions take theirs from the counters of their tables. Raises an Exception with the
    // reason when nothing was written (also when a number is needed and `keyGen` is null). The
    // product number.
    int Save(TKeyGen *keyGen, const QString &userName);

private:
    struct TPlan;
    void ReadLabelKinds();
    void CheckBarcodes(TTable &products, int plu) const;
    void TakeSnapshot();
    // The entrance row is to be written: changed, or made for a product that became a ticket.
    bool EntranceDue() const;

    qint64 FImageRecNo = 0;
    bool FLabelKindsRead = false;
    int FLastNewPackage = 0;
    // What was read, to tell what the user changed.
    std::vector<TBarcode> FLoadedBarcodes;
    std::vector<TPackage> FLoadedPackages;
    std::vector<TProductImageDescription> FLoadedDescriptions;
    std::vector<TProductLabel> FLoadedLabels;
    std::vector<std::pair<QString, QVariant>> FLoadedImage;
};
