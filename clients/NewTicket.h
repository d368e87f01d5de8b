#pragma once
#include "clients/TicketPaymentLines.h"
#include "clients/TicketPayments.h"
#include "core/FormTallricDialog.h"
#include "foundation/Money.h"
#include "tickets/SaleDoc.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeView;
class QTreeWidget;
class TCustomTicketContext;
class TLinkProductSelector;
class TPromoDef;
class TTable;

// A ticket the tills never wrote, entered afterwards in the back office and appended to the
// journal of its business day under the next number of its till. See docs/new-ticket.md.

// A line of the new ticket.
class TSaleTicketItem : public TSaleItem {
public:
    using TSaleItem::TSaleItem;
};

// The sale document behind the new ticket; it has no tables of its own.
class TSaleTicket : public TSaleDoc {
public:
    // `dataPath`: the folder of PAYMENTS.DBF and Rep_card.DBF; empty: the data module's (DRAVIK).
    explicit TSaleTicket(const QString &dataPath = {});
    ~TSaleTicket() override;

    double FDateTime = 0;    // a day number with the time
    int FSaleType = 0;       // 0 cash, 1 table, 2 client, 3 room
    int FSaleTypeNr = 0;     // table, client or room number; 0 for cash
    int FPosID = 0;
    int FUserID = 0;
    int FSubtable = 0;       // the sub-table of the chosen table

    TPayments &Payments() const { return *FPayments; }
    // A payment line in the local currency for the part of the net total the payments before it
    // leave open.
    TPaymentItem *AddPayment();
    // The tills' ticket of the document: header, product, menu and block lines, separator,
    // subtotal, payments, change and end line. The card budgets its payments lower are kept
    // (BudgetMoves) until the ticket is written.
    std::unique_ptr<TCustomTicketContext> CreateTicketContext();
    const std::vector<TBudgetMove> &BudgetMoves() const { return FBudgetMoves; }
    // Lowers the budgets of the cards the last ticket made was paid with; the failures, one text
    // each ("Can not change the budget ...").
    QStringList UpdateBudget();

    std::unique_ptr<TSaleItem> CreateSaleItem() override;

private:
    void AddSaleLine(TCustomTicketContext &context, const TSaleItem &line);

    QString FDataPath;
    std::unique_ptr<TPayments> FPayments;
    std::vector<TBudgetMove> FBudgetMoves;
};

// The journal table a new ticket of that moment is written to: SALEDATA.DBF in the archive
// folder of its business day when that lies before the business day of `now`, else the live
// table SALE_<till>.DBF in the data folder.
struct TNewTicketTable {
    QString Folder;
    QString TableName;
    QString Path() const;
};
TNewTicketTable NewTicketTable(double dateTime, int pos, const QDateTime &now);

// What appending a new ticket did.
struct TAppendTicketResult {
    enum TKind { Written, NoTable, NotOpened, Failed };
    TKind Kind = Failed;
    int Ticket = 0;          // the number the ticket got
    QString Error;           // the text for the user; empty when written
};

// Appends the ticket to the journal table under the next number of its till: the highest
// number of the till in the table + 1, at least till × 1000 + 1, taken and appended under the
// table lock so that no two programs write the same number. A failure while appending says which
// records were written.
TAppendTicketResult AppendNewTicket(TCustomTicketContext &context, const TNewTicketTable &table);

// A till user of USERS.DBF, read by column position.
struct TPevraneUser {
    int ID = 0;
    QString Name;
    bool Deleted = false;
    int GroupID = 0;
};

// Every row of USERS.DBF of a database (a name or a folder); empty when the table does not open.
class TPevraneUserList {
public:
    explicit TPevraneUserList(const QString &database = QStringLiteral("DRAVIK"));
    const std::vector<TPevraneUser> &Items() const { return FItems; }

private:
    std::vector<TPevraneUser> FItems;
};

// The modal "New ticket" dialog.
class TNewTicketDlg : public TFormTallricDialog {
public:
    // Lists the tills, the users of USERS.DBF, the tables and rooms, and the payment methods.
    explicit TNewTicketDlg(QWidget *parent = nullptr);
    ~TNewTicketDlg() override;

    // Runs the dialog for a ticket at `dateTime` (when its business day lies before today's,
    // else now) on this workstation's till and the logged-on user's till user; the ticket
    // written, owned by the caller, or none.
    std::unique_ptr<TCustomTicketContext> CreateTicket(const QDateTime &dateTime);
    // Prepares the controls as CreateTicket does, without running the dialog.
    void Prepare(const QDateTime &dateTime);
    // Writes the ticket into its day's journal; a missing table or a failure beeps (a failure
    // with an error box) and answers false.
    bool SaveContext(TCustomTicketContext &context);
    // "Create ticket": builds, marks and writes the ticket; closes with OK once written.
    void CreateTicketClick();
    // Whether "Create ticket" may run; fills the ticket's header from the controls.
    bool CanCreateTicket();
    void UpdateControls();

    TSaleTicket &Ticket() const { return *FTicket; }
    TLinkProductSelector *LinkProductSelector() const { return FLinkProductSelector.get(); }
    // The written ticket, handed over once.
    std::unique_ptr<TCustomTicketContext> TakeContext() { return std::move(FContext); }

    // Adds products as "Add product" does after the seek.
    void AddProducts(const QList<class TProductInfo *> &products);
    void CheckPromo();
    void AddPaymentClick();
    // Refills the rows of the sub-lines.
    void RefreshDetails();

    // The controls, for the tests.
    QComboBox *PosBox() const { return FPos; }
    QComboBox *UserBox() const { return FUser; }
    QDateTimeEdit *DateTimeEdit() const { return FDateTime; }
    QComboBox *PriceLevelBox() const { return FPriceLevel; }
    QDoubleSpinBox *DiscountEdit() const { return FDiscount; }
    QDoubleSpinBox *ClientDiscountEdit() const { return FClientDiscount; }
    QRadioButton *CashButton() const { return FCash; }
    QRadioButton *TableButton() const { return FTable; }
    QRadioButton *ClientButton() const { return FClient; }
    QRadioButton *RoomButton() const { return FRoom; }
    QComboBox *TableBox() const { return FTableList; }
    QComboBox *RoomBox() const { return FRoomList; }
    QLineEdit *ClientEdit() const { return FClientEdit; }
    QCheckBox *TakeOutBox() const { return FTakeOut; }
    QTreeView *ProductGrid() const { return FProductGrid; }
    QTreeWidget *DetailTree() const { return FDetails; }
    QTreeView *PaymentGrid() const { return FPaymentGrid; }
    QPushButton *CreateTicketButton() const { return FCreate; }
    QPushButton *AddProductButton() const { return FAddProduct; }
    QPushButton *DeleteProductButton() const { return FDeleteProduct; }
    QPushButton *AddPaymentButton() const { return FAddPayment; }
    QPushButton *DeletePaymentButton() const { return FDeletePayment; }
    QPushButton *CheckPromoButton() const { return FCheckPromo; }

    // Sets a chosen client (as the seek does): number, name and discount.
    void SetClient(int clientID, const QString &name, Money discount);
    void RestoreLayout() override;

private:
    void BuildForm();
    void FillLists();
    void SaleTypeClicked();
    void SeekClient();
    void AddProductClick();
    void DeleteProductClick();
    void DeletePaymentClick();
    void ChooseCard(const QModelIndex &index);
    void PaymentChanged();
    TPaymentItem *FocusedPayment() const;
    TSaleItem *FocusedLine() const;
    void ProductsChanged();

    std::unique_ptr<TSaleTicket> FTicket;
    std::unique_ptr<TLinkProductSelector> FLinkProductSelector;
    std::unique_ptr<TPromoDef> Promotions;
    std::unique_ptr<TCustomTicketContext> FContext;
    bool FUpdating = false;

    QComboBox *FPos = nullptr, *FUser = nullptr, *FPriceLevel = nullptr;
    QDateTimeEdit *FDateTime = nullptr;
    QDoubleSpinBox *FDiscount = nullptr, *FClientDiscount = nullptr;
    QRadioButton *FCash = nullptr, *FRoom = nullptr, *FClient = nullptr, *FTable = nullptr;
    QLineEdit *FClientEdit = nullptr;
    QToolButton *FClientSeek = nullptr;
    QComboBox *FTableList = nullptr, *FRoomList = nullptr;
    QCheckBox *FTakeOut = nullptr;
    QTreeView *FProductGrid = nullptr;
    QTreeWidget *FDetails = nullptr;
    QTreeView *FPaymentGrid = nullptr;
    QPushButton *FCreate = nullptr, *FAddProduct = nullptr, *FDeleteProduct = nullptr;
    QPushButton *FAddPayment = nullptr, *FDeletePayment = nullptr, *FCheckPromo = nullptr, *FCancel = nullptr;
};
