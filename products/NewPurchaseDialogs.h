#pragma once
#include "core/FormTallricDialog.h"
#include "foundation/Money.h"
#include "products/PurchasePrices.h"

#include <QDate>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QTreeView;
class TNewPurchaseModel;

// One chosen supply condition with its new values.
struct TPurchasePrice {
    int ConditionID = 0;
    Money Price, Discount, NettoPrice, OpenBookPrice1, OpenBookPrice2;
};

// What the selection dialog hands the page: the supplier, the first day and the chosen prices.
struct TNewPriceSelection {
    int SupplierID = 0;
    QDate StartDate;
    std::vector<TPurchasePrice> Items;
};

// The values the multi-row editor gives; a negative value is not given.
struct TPriceExchange {
    Money Price = Money::FromInt(-1), Discount = Money::FromInt(-1), NettoPrice = Money::FromInt(-1);
    Money OpenbookPrice1 = Money::FromInt(-1), OpenbookPrice2 = Money::FromInt(-1);
};

// "New purchase price": the values to give several rows at once; each edit takes digits with at
// most one decimal point, and OK does nothing while all are empty.
class TNewPurchaseEditor : public TFormTallricDialog {
public:
    TNewPurchaseEditor(bool hideOpenBook, QWidget *parent = nullptr);
    // Fills `values` from the non-empty edits that read as amounts.
    void TakeValues(TPriceExchange &values) const;
    void TryAccept();
    // Price, Discount, Net price, Openbook Price1, Openbook Price2.
    QLineEdit *Edit(int index) const { return FEdits[size_t(index)]; }

private:
    std::array<QLineEdit *, 5> FEdits{};
};

// Runs the editor; true on OK with the values taken.
bool ChangePurchasePrice(TPriceExchange &values, bool hideOpenBook, QWidget *parent = nullptr);

// "New purchase prices import": the supplier, the price file and the first day.
class TSupplierImportDlg : public TFormTallricDialog {
public:
    TSupplierImportDlg(const TPurchaseLookups &lookups, QWidget *parent = nullptr);
    int SupplierID() const;
    QString FileName() const;
    QDate Date() const;
    // Needs a supplier and an existing file (else a beep and the focus there).
    void TryAccept();
    QComboBox *SupplierBox() const { return FSupplier; }
    QLineEdit *FileEdit() const { return FFile; }
    QDateEdit *DateEdit() const { return FDate; }

private:
    QComboBox *FSupplier;
    QLineEdit *FFile;
    QDateEdit *FDate;
};

// "Select product": the supply conditions of one supplier with their current values, new values
// entered per row or for the selected rows at once ("Change"). Kept by the page between uses.
class TNewPurchaseDlg : public TFormTallricDialog {
public:
    // One supply condition of the chosen supplier.
    struct TRow {
        TSupplyCondition Condition;
        QString Name, MyArticle, Department, PackageName;
        int PackQty = 1;
        bool NotOrderable = false;
        Money NewPrice, NewDiscount, NewNettoPrice, NewOpenBook1, NewOpenBook2;
        bool Changed = false;
    };
    enum TNewValue { nvPrice, nvDiscount, nvNettoPrice, nvOpenBook1, nvOpenBook2 };

    TNewPurchaseDlg(const TPurchaseLookups &lookups, bool hideOpenBook, QWidget *parent = nullptr);
    ~TNewPurchaseDlg() override;

    // Refills the rows with the conditions of that supplier.
    void SetSupplier(int supplierID);
    int SupplierID() const;
    QDate StartDate() const;
    void SetStartDate(const QDate &date);
    const std::vector<TRow> &Rows() const { return FRows; }
    // A new value entered in a row, with what follows from it; false when refused (a net price
    // with a discount of 100 %).
    bool EditRow(int record, TNewValue what, Money value);
    // The editor's values for the given rows.
    void ApplyToRows(const std::vector<int> &records, const TPriceExchange &values);
    // "Change": the editor for the selected rows.
    void ChangeSelected();
    // OK: the changed rows into `selection`; a beep while none changed.
    bool TakeSelection(TNewPriceSelection &selection) const;
    void TryAccept();

    QComboBox *SupplierBox() const { return FSupplier; }
    QTreeView *Grid() const { return FGrid; }
    std::function<bool(TPriceExchange &)> RunEditor;   // tests answer the editor here

private:
    const TPurchaseLookups &FLookups;
    bool FHideOpenBook;
    std::vector<TRow> FRows;
    std::unique_ptr<TNewPurchaseModel> FModel;
    QComboBox *FSupplier;
    QDateEdit *FDate;
    QTreeView *FGrid;
};
