#pragma once
#include "core/FormTallricDialog.h"
#include "foundation/Money.h"
#include "purchasing/suppliers/SupplierTable.h"

#include <QString>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QToolButton;
class TKeyGen;
class TPackage;
class TProductsList;

// A number typed in the user's locale, kept to four decimals; `ok` false (and 0) for anything else.
Money ReadLocalNumber(const QString &text, bool *ok = nullptr);

// "Package ": a new package of one product, stored in rtProdPack.DBF of the retail folder.
class TPackageDef : public TFormCommonEditor {
public:
    // `products` finds the product's sale unit; null (or a product it lacks) offers the first
    // unit of SaleUnits.DBF.
    TPackageDef(const QString &retailFolder, const QString &dataFolder, TKeyGen &keyGen, TProductsList *products,
                QWidget *owner = nullptr);
    ~TPackageDef() override;

    // The new package after OK, owned by the caller; none after Cancel. Nothing is stored for
    // product 0.
    std::unique_ptr<TPackage> Add(int plu);
    // A name and an entry of "Contain :" are needed; the package is stored before the dialog
    // closes, and a package that can not be stored keeps it open with the reason shown.
    bool CanCloseOnOk() override;

    QLineEdit *NameEdit() const { return FName; }
    QSpinBox *QtySpin() const { return FQty; }
    QComboBox *ContainList() const { return FContain; }
    QLineEdit *WidthEdit() const { return FDims[0]; }
    QLineEdit *HeightEdit() const { return FDims[1]; }
    QLineEdit *DepthEdit() const { return FDims[2]; }
    QLineEdit *WeightEdit() const { return FDims[3]; }

private:
    void SetupUnits(int leaveOut = 0);
    std::unique_ptr<TPackage> GetControlValues() const;

    QString FRetailFolder, FDataFolder;
    TKeyGen &FKeyGen;
    TProductsList *FProducts;
    std::unique_ptr<TPackageList> FPackageList;
    int FPLU = 0;
    std::unique_ptr<TPackage> FResult;
    QLineEdit *FName;
    QSpinBox *FQty;
    QComboBox *FContain;
    QLineEdit *FDims[4];
};

// "Delivery conditions": the supplier, package, prices and discount of a TSupplyRecord, the
// prices converted from the chosen currency into the local one. Stores nothing itself.
class TrtItemSupplierDlg : public TFormCommonEditor {
public:
    struct TFolders {
        QString Retail, Data, Stock;
        int LocalCurrencyID = 1;
    };
    // The supplier list is read from Vendors.DB, the currencies from PAYMENTS.DBF.
    TrtItemSupplierDlg(const TFolders &folders, TKeyGen &keyGen, TProductsList *products, QWidget *owner = nullptr);
    ~TrtItemSupplierDlg() override;

    // After OK fills the record and is true; after Cancel the record is as it was.
    bool AddNew(TSupplyRecord &record);
    // A supplier and a package must be chosen; a refusal focuses the control.
    bool CanCloseOnOk() override;

    QComboBox *SupplierList() const { return FSupplier; }
    QComboBox *PackageList() const { return FPackage; }
    QToolButton *AddSupplierButton() const { return FAddSupplier; }
    QToolButton *AddPackageButton() const { return FAddPackage; }
    QLineEdit *PriceEdit() const { return FPrice; }
    QLineEdit *DiscountEdit() const { return FDiscount; }
    QLineEdit *NettoEdit() const { return FNetto; }
    QComboBox *CurrencyList() const { return FCurrency; }
    QCheckBox *PreferredBox() const { return FPreferred; }
    int PackageID() const { return FPackageID; }

    // The buttons beside the lists.
    void AddPackage();
    void AddSupplier();

private:
    struct TSupplierFacts {
        int ID = 0;
        QString Name;
        int Currency = 0;
        Money StandardDiscount;
    };
    struct TCurrency {
        int ID = 0;
        Money BuyRate;
    };
    void ReadSuppliers();
    void FillSupplierList();
    void SupplierChanged();
    void SetupPackages();
    void SetPackage(int id);
    void RecomputeNetto();
    void GetAmounts();
    const TSupplierFacts *Supplier(int id) const;

    TFolders FFolders;
    TKeyGen &FKeyGen;
    TProductsList *FProducts;
    int FPackageID = 0;
    TSupplyRecord *FSupplyRecord = nullptr;
    bool FDiscountChanged = false, FPriceChanged = false;
    bool FHasCurrency = false, FHasStandardDiscount = false;
    std::vector<TSupplierFacts> FSuppliers;
    std::vector<TCurrency> FCurrencies;
    QComboBox *FSupplier, *FPackage, *FCurrency;
    QToolButton *FAddSupplier, *FAddPackage;
    QLineEdit *FPrice, *FDiscount, *FNetto;
    QCheckBox *FPreferred;
};
