#pragma once
#include "core/FormTallricDialog.h"
#include "foundation/Money.h"
#include "purchasing/invoices/InvoiceDoc.h"

#include <QList>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTableWidget;
class QTreeView;
class TAccountList;
class TAccounts;
class TGridView;
class TInvoiceLineSource;
class TTable;
class TqDataSource;
class TqDetailSource;

// "Delivery price": the supplier price of a line's package, its discount and its net price.
class TDeliveryPrice : public TFormCommonEditor {
public:
    explicit TDeliveryPrice(QWidget *owner = nullptr);
    // Shows the three values; after OK they hold what the user left.
    bool Change(Money &price, Money &discount, Money &netPrice);
    // Leaving the price or the discount sets the net price; leaving the net price sets the price
    // (kept when the discount is 100 %, which leaves no price).
    void PriceExit();
    void NetPriceExit();
    QLineEdit *PriceEdit() const { return FPrice; }
    QLineEdit *DiscountEdit() const { return FDiscount; }
    QLineEdit *NetPriceEdit() const { return FNetPrice; }

private:
    QLineEdit *FPrice, *FDiscount, *FNetPrice;
};

// "Select delivery": the supplier's deliveries not invoiced, not closed and not in `ids`, to tick.
class TSelectDeliveryDlg : public TFormCommonEditor {
public:
    explicit TSelectDeliveryDlg(QWidget *owner = nullptr);
    // Lists the deliveries; false when there is none to offer. A table that does not read raises
    // EInvoiceError "Can not select delivery. Reason: rtDelivery.DBF: ...".
    bool Fill(const QString &stockPath, int supplierID, const QList<int> &ids);
    bool CanCloseOnOk() override;
    QList<int> Checked() const;
    QListWidget *List() const { return FList; }

private:
    QListWidget *FList;
};

// The "Select delivery" dialog: true with `ids` replaced by the ticked deliveries in list order.
bool SelectDelivery(const QString &stockPath, int supplierID, QList<int> &ids, QWidget *parent = nullptr);

// What the owner of the dialog (the supplier invoices page) does with a saved invoice.
class IInvoiceAcceptor {
public:
    virtual ~IInvoiceAcceptor() = default;
    // Accepts invoice `invoiceID`; false with `reason` when it could not be accepted.
    virtual bool AcceptInvoice(int invoiceID, QString &reason) = 0;
};

// "Supplier invoice": one supplier invoice made from the supplier's deliveries or product by
// product, with its discounts, VAT per rate and bookkeeping postings.
class TRetailInvoice : public TFormTallricDialog {
public:
    // `acceptor`: the page that accepts invoices (none: "Accept invoice" is off). A table that does
    // not open raises EInvoiceError "Can not open the supplier invoice tables. Reason: ...".
    // `accounts`: the ledger accounts of the postings (the program's own when null).
    explicit TRetailInvoice(QWidget *owner = nullptr, IInvoiceAcceptor *acceptor = nullptr,
                            TInvoiceSetup setup = ProgramInvoiceSetup(), TAccountList *accounts = nullptr);
    ~TRetailInvoice() override;

    // A new invoice: its ID after OK, else 0.
    int AddNew();
    // Invoice `invoiceID`: true after OK; false without showing when it can not be loaded.
    bool Change(int invoiceID);
    bool LoadInvoice(int invoiceID);
    // Takes the header into the invoice and stores it; a failure is shown and answers false.
    bool SaveInvoice();
    bool CanAccept() const;
    // The predicted number shown for a new invoice ("Document :").
    void PrepareNew();

    // The commands.
    void SaveClick();
    void AddDeliveryClick();
    // Adds the lines of those deliveries (the "Select delivery" choice).
    void AddDeliveries(const QList<int> &deliveryIDs);
    void DeleteClick();
    void AddProductClick();
    void AddProduct(int plu);
    void AddSupplierClick();
    void AcceptClick();
    void PrintClick();
    // The postings sheet exported to `fileName` (.xlsx); a failure is shown and answers false.
    bool ExportAccounts(const QString &fileName);
    // "Accept as default" on line `row` of the grid: offered when true.
    bool CanAcceptAsDefault(int record) const;
    void AcceptAsDefault(int record);
    // A discount row's percent (0 achievement, 1 invoice, 2 payment) or amount as typed; false with
    // the grid's error text when the percent is refused.
    bool SetDiscountPercent(int row, const QString &text);
    void SetDiscountAmount(int row, const QString &text);
    void UpdateTotalPanel();
    void RebuildAccounts();
    void UpdateActions();
    // Whether the user may change the products' supply data ("Accept as default").
    // The owner hands in a seek of its own (tests); by default the program's product seek.
    void SetProductSeek(std::function<int()> seek) { FProductSeek = std::move(seek); }
    // Delivery choice (tests); by default the "Select delivery" dialog.
    void SetDeliveryChoice(std::function<bool(int supplierID, QList<int> &ids)> choice) { FDeliveryChoice = std::move(choice); }

    TInvoiceDoc &Doc() const { return *FDoc; }
    TAccounts &Accounts() const { return *FAccounts; }
    const QList<int> &AddedDeliveries() const { return FAddedDeliveries; }
    int SelectedSupplier() const;
    void SelectSupplier(int supplierID);
    QComboBox *SupplierBox() const { return FSupplier; }
    QLineEdit *ReferenceEdit() const { return FReference; }
    QDateEdit *DateEdit() const { return FDate; }
    QLineEdit *DocumentEdit() const { return FDocument; }
    TGridView *LineGrid() const { return FGrid; }
    TInvoiceLineSource &Lines() const { return *FLines; }
    // The line grid's column of a value index; -1 when it has none.
    int LineColumn(int tag) const;
    QTreeView *AccountGrid() const { return FAccountGrid; }
    QTableWidget *DiscountGrid() const { return FDiscounts; }
    QTreeView *VatGrid() const { return FVatGrid; }
    QCheckBox *JoinBox() const { return FJoin; }
    QCheckBox *RoundBox() const { return FRound; }
    QCheckBox *SubtotalBox() const { return FSubtotals; }
    QTabWidget *Sheets() const { return FSheets; }
    QLabel *TotalLabel(int index) const { return FTotals[index]; }
    QAction *Command(const QString &name) const;
    const QString &DiscountError() const { return FDiscountError; }

    // Escape and the title bar's close ask "Are you sure you want to cancel?" first.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildForm();
    void BuildLineColumns();
    void ShowPackageMenu(int record);
    void GridMenu(const QPoint &position);
    int FocusedRecord() const;
    Money FooterTotal() const;
    QString ClassificationText(const TInvoiceItem &item, int index) const;

    TInvoiceSetup FSetup;
    IInvoiceAcceptor *FAcceptor;
    std::unique_ptr<TInvoiceDoc> FDoc;
    std::unique_ptr<TInvoiceLineSource> FLines;
    std::unique_ptr<TAccounts> FAccounts;
    std::unique_ptr<TTable> FDelivery, FDeliveryLines, FStockItem;
    QList<int> FAddedDeliveries;
    bool FClosingByCode = false;
    bool FLocked = false;   // supplier changes by code: the supplier's rounding is not applied
    std::function<int()> FProductSeek;
    std::function<bool(int, QList<int> &)> FDeliveryChoice;
    QString FDiscountError;

    QComboBox *FSupplier = nullptr;
    QLineEdit *FReference = nullptr, *FDocument = nullptr;
    QDateEdit *FDate = nullptr;
    QTabWidget *FSheets = nullptr;
    TGridView *FGrid = nullptr;
    QTreeView *FAccountGrid = nullptr, *FShareGrid = nullptr, *FVatGrid = nullptr;
    QCheckBox *FJoin = nullptr, *FRound = nullptr, *FSubtotals = nullptr;
    QTableWidget *FDiscounts = nullptr;
    QLabel *FTotals[4] = {};
    QList<QAction *> FCommands;
};
