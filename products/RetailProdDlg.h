#pragma once
#include "core/FormTallricDialog.h"
#include "products/ProductEditor.h"

#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QWidget;
class TAccountLookup;
class TKeyGen;
class TRetailProduct;

// The program's own product dialog, which the product editor holds when no editor library is
// named or the named one can not be opened: one product with its row of PRODUCT.DBF (number,
// article, names, group, VAT, the eight prices, sale unit, accounts, selectors, flags), its
// descriptions per language, barcodes, packages, pictures and their options, labels and, for a
// ticket product, its entrance definition. Controls take their kinds and widths from the tables.
// OK writes what the user changed as one change (TRetailProduct::Save); a save that fails is
// shown and writes nothing, and the dialog stays open. In a change "Previous" and "Next" save
// and ask for the product before or after this one.
class TRetailProdDlg : public TFormTallricDialog, public TDefaultProductEditor {
public:
    explicit TRetailProdDlg(QWidget *parent = nullptr);
    ~TRetailProdDlg() override;

    int Add(const QString &groupCode) override;
    bool Change(int plu) override;

    // ---- the parts Add and Change are made of ----
    // Reads the product, or a new one in the group of that code, into the controls; false, with
    // the reason shown, when it can not be read.
    bool LoadProduct(int plu);
    bool LoadNew(const QString &groupCode);
    // What OK does: the controls into the product data, then the save. True when the dialog may
    // close (saved, or nothing changed); a refusal is shown and keeps it open.
    bool TryAccept();
    // The product being edited; null before a load.
    TRetailProduct *Product() const { return FProduct.get(); }
    // The product was written by the last accepted run.
    bool Saved() const { return FSaved; }
    // New product numbers and IDs; the data module's generator when null.
    TKeyGen *KeyGen = nullptr;

    QTabWidget *Tabs;
    QWidget *GeneralTab, *SelectorsTab, *DescriptionsTab, *BarcodesTab, *PackagesTab, *PicturesTab, *LabelsTab, *EntranceTab;
    QLineEdit *PluEdit, *ArticleEdit, *NameEdit, *LongNameEdit;
    QComboBox *GroupBox, *VatBox, *UnitBox;
    TAccountLookup *SaleAccount, *VatAccount;
    std::array<QLineEdit *, 8> PriceEdits{};
    QCheckBox *SaleProductBox, *StockItemBox, *TicketBox, *DeletedBox;
    std::array<QComboBox *, 8> SelectorBoxes{};
    QTableWidget *DescriptionGrid;   // language, name, long name
    QPlainTextEdit *DescriptionEdit;
    QComboBox *LanguageBox;
    QPushButton *AddDescriptionButton, *RemoveDescriptionButton;
    QTableWidget *BarcodeGrid;       // barcode, package, items
    QPushButton *AddBarcodeButton, *RemoveBarcodeButton;
    QTableWidget *PackageGrid;       // name, quantity, items, contains, width, height, depth, weight, default, not orderable
    QPushButton *AddPackageButton, *RemovePackageButton;
    QLabel *PictureLabel;
    QCheckBox *PriceListBox, *CatalogBox, *ExportBox;
    QComboBox *PriceListPictureBox, *CatalogPictureBox, *ExportPictureBox;
    QLineEdit *CatalogNrEdit, *ExportRefEdit, *InternetPictureEdit, *DTPPictureEdit;
    QTableWidget *LabelGrid;         // label, text, divisor, fixed quantity, use fixed
    QFormLayout *EntranceForm;
    QPushButton *PriorButton, *NextButton, *OKButton, *CancelButton;

    // Columns of the grids.
    enum { dcLanguage, dcName, dcLongName };
    enum { bcBarcode, bcPackage, bcItems };
    enum { pcName, pcQty, pcItems, pcContains, pcWidth, pcHeight, pcDepth, pcWeight, pcDefault, pcNotOrderable };
    enum { lcLabel, lcText, lcDivisor, lcFixed, lcUseFixed };

private:
    struct TEntranceControl;
    bool Run();
    void Finish(int direction);
    bool Load(const std::function<bool(TRetailProduct &)> &read);
    void FillLookups();
    void ShowProduct();
    void ShowDescriptions();
    void ShowBarcodes();
    void ShowPackages();
    void ShowPictures();
    void ShowLabels();
    void ShowEntrance();
    void AddDescription();
    void AddBarcode();
    void AddPackage();
    void RemoveSelectedRow(QTableWidget *grid);
    void DescriptionRowChanged();
    void RefreshPackageChoices();
    void UpdateTabs();
    // The controls into the product data; false (the control focused, the reason shown) for a
    // value that can not be read.
    bool Collect();
    bool Refuse(QWidget *control, const QString &reason);

    std::unique_ptr<TRetailProduct> FProduct;
    std::vector<std::unique_ptr<TEntranceControl>> FEntranceControls;
    std::array<QString, 8> FShownPrices;
    bool FSaleAccountTouched = false, FVatAccountTouched = false;
    bool FSaved = false;
    int FDirection = 0;
    int FDescriptionRow = -1;
    bool FFilling = false;
};
