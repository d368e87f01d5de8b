#pragma once
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

class TTable;
class TQImage;
class TKeyGen;

// The till picture and the price-list, catalogue and export options of one product, read from the
// product image table (one row per product, found by number on its current index); the product
// dialog's data (TRetailProduct) writes the options back.
class TProductImage {
public:
    TProductImage(QString imageRoot, TTable *imageTable, QString retailPath = QString());

    void Init();
    // Reads the product's row; true when one was found.
    bool Open(int plu);

    // Option words: bit 0 includes the product; bits 1-2 hold the picture choice plus 1.
    bool InPriceList() const { return FPriceList & 1; }
    void SetInPriceList(bool on) { SetIncluded(FPriceList, on); }
    bool InCatalog() const { return FCatalog & 1; }
    void SetInCatalog(bool on) { SetIncluded(FCatalog, on); }
    bool InExport() const { return FExportDB & 1; }
    void SetInExport(bool on) { SetIncluded(FExportDB, on); }
    // -1 without picture, 0 internet, 1 DTP, 2 till.
    int PriceListPicture() const { return PictureOf(FPriceList); }
    void SetPriceListPicture(int choice) { SetPicture(FPriceList, choice); }
    int CatalogPicture() const { return PictureOf(FCatalog); }
    void SetCatalogPicture(int choice) { SetPicture(FCatalog, choice); }
    int InExportPicture() const { return PictureOf(FExportDB); }
    void SetInExportPicture(int choice) { SetPicture(FExportDB, choice); }
    int PriceListWord() const { return FPriceList; }
    int CatalogWord() const { return FCatalog; }
    int ExportWord() const { return FExportDB; }

    const QString &CatalogNr() const { return FCatalogNr; }
    void SetCatalogNr(const QString &text) { FCatalogNr = text; }
    const QString &InExportRef() const { return FExportRef; }
    void SetInExportRef(const QString &text) { FExportRef = text; }
    QString InternetPicture, DTPPicture;
    const QImage &PosImage() const { return FPosPicture; }
    bool RecordFound = false;
    int PLU() const { return FPLU; }

    // The picture of that index (0 internet, 1 DTP, 2 till) into `picture`; empty for others
    // and for files that are missing or do not load.
    void GetPicture(int index, QImage &picture) const;
    // The product's picture folder (made when missing): the root and the next thousand above
    // the number; empty without a product.
    QString GetImagePath() const;

private:
    static int PictureOf(int word) { return ((word >> 1) & 3) - 1; }
    static void SetIncluded(int &word, bool on) { word = on ? word | 1 : word & ~1; }
    static void SetPicture(int &word, int choice) { word = (word & ~6) | (((choice + 1) & 3) << 1); }

    QString ImageRoot, FRetailPath;
    TTable *ImageTable;
    int FPLU = 0;
    int FPriceList = 0, FCatalog = 0, FExportDB = 0;
    QString FCatalogNr, FExportRef;
    QImage FPosPicture;
};

// One description of a product in one language (rtProdDiscr.DBF).
struct TProductImageDescription {
    int ID = 0;   // 0: not stored
    int LID = 0;
    QString FName, FLongName, FDescription;
    qint64 RecNo = 0;   // the row it was read from; 0 for a description not stored
};

// The product's names and descriptions per language.
class TDescriptionList {
public:
    int Count() const { return int(FItems.size()); }
    TProductImageDescription *Items(int index) const { return FItems[size_t(index)].get(); }
    void Clear();
    // 0: none current; else the first description of that language, or none.
    void SetLanguage(int languageId);
    QString GetName() const;
    QString GetLongName() const;
    QString GetDescription() const;
    TProductImageDescription *CreateNewDescription();
    // Every row of a table the caller restricted to one product.
    void LoadFromDB(TTable &table);
    // Fills the blank names of that language's description, made when missing.
    void UpdateNativeDescription(int languageId, const QString &shortName, const QString &longName);

private:
    std::vector<std::unique_ptr<TProductImageDescription>> FItems;
    TProductImageDescription *FCurrentDescription = nullptr;
    int FLID = 0;
};

struct TBarcode {
    int ID = 0;   // 0: not stored yet
    int PackageID = 0;
    QString Value;
    int ItemQty = 1;
    qint64 RecNo = 0;   // the row it was read from; 0 for a barcode not stored
};

// The barcodes of one product (rtBarcode.DBF of the retail folder), written back in place.
class TBarcodeList {
public:
    TBarcodeList(QString retailPath);
    ~TBarcodeList();
    int Count() const { return int(FItems.size()); }
    TBarcode *Items(int index) const { return FItems[size_t(index)].get(); }
    TBarcode *Add();
    void Delete(int index);
    void Clear() { FItems.clear(); }
    bool OpenDataSet();
    void Load(int plu);
    // Writes the product's barcodes back as one change (all of them or none): to their own rows
    // by ID when the table has IDs, else over the product's rows in order; surplus rows deleted,
    // missing ones appended. Errors pass to the caller with Changed still set.
    void Save(int plu);
    bool Changed = false;
    // New barcode IDs; the data module's generator when null.
    TKeyGen *KeyGen = nullptr;
    TTable &Table() const { return *FTable; }

private:
    std::unique_ptr<TTable> FTable;
    QString FRetailPath;
    std::vector<std::unique_ptr<TBarcode>> FItems;
};

struct TProductLabel {
    int ID = 0;
    QString Name;
    bool Selected = false;
    int TextID = 0;
    bool Extended = false;
    int Divisor = 1;
    int FixedQty = 1;
    bool UseFixed = false;
    qint64 RecNo = 0;   // the product's row of this label; 0 when it has none
};

// The shelf labels a product uses: one item per label kind, given at creation.
class TLabelList {
public:
    explicit TLabelList(TTable *table);
    int Count() const { return int(FItems.size()); }
    TProductLabel *Items(int index) const { return FItems[size_t(index)].get(); }
    TProductLabel *AddKind(int id, const QString &name);
    TProductLabel *FindLabel(int id) const;
    void Reset();
    void Load(int plu);
    bool Changed = false;
    bool Extended = false;

private:
    TTable *FTable;
    std::vector<std::unique_ptr<TProductLabel>> FItems;
};

// The rent record of a product: it carries no data.
class TRentInfo {
public:
    void Reset() {}
};
