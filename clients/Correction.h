#pragma once
#include "clients/RepCards.h"
#include "clients/TicketPaymentLines.h"
#include "clients/TicketPayments.h"
#include "core/FormTallricDialog.h"
#include "foundation/Money.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QSpinBox;
class QTreeView;
class TCustomTicketContext;
class TCustomTicketItem;
class TTable;
class TTicketFormater;
class TTicketListBox;
class TcrTicketList;

// The correction of a journal ticket: its products split over new tickets, each paid again. The
// journal is never edited: an annulled copy of the ticket and the new tickets are appended to the
// day's table. See docs/ticket-correction.md.

// The payment lines of a new ticket.
class TcrPayments : public TPayments {
public:
    using TPayments::TPayments;
};

// One new ticket under construction with its payments.
class TcrTicket {
public:
    explicit TcrTicket(TcrTicketList &owner);
    ~TcrTicket();
    TcrTicket(const TcrTicket &) = delete;
    TcrTicket &operator=(const TcrTicket &) = delete;

    TcrTicketList &Owner() const { return FOwner; }
    TCustomTicketContext &Context() const { return *FContext; }
    TcrPayments &Payments() const { return *FPayments; }

    // Copies the source's lines up to and including its first subtotal line, and recomputes the subtotal.
    void SetContext(const TCustomTicketContext &source);
    // Moves what is not selected to `destination` (a partly selected line leaves its unselected
    // quantity there) and closes both tickets with a separator and a subtotal line.
    void SplitTo(TcrTicket &destination);
    // Clears the selections and adds a payment in the local currency for the amount still open.
    TPaymentItem *AddPayment();
    // Adds the payment lines, the change line, the end line and the "2ND ADDITION" line naming
    // the corrected ticket; the budgets its card payments lower go to `moves`.
    void CloseContext(int correctedTicket, std::vector<TBudgetMove> &moves);

    // Some product line has a selected quantity.
    bool HasSelected() const;
    // Some product line is selected and some is not wholly selected: splitting moves something.
    bool CanSplit() const;
    void ClearSelection();
    // The payments reach the subtotal.
    bool IsPaid() const;

private:
    TcrTicketList &FOwner;
    std::unique_ptr<TCustomTicketContext> FContext;
    std::unique_ptr<TcrPayments> FPayments;
};

// The new tickets, in order, with the payment methods (without deleted ones).
class TcrTicketList {
public:
    // `dataPath`: the folder of PAYMENTS.DBF and Rep_card.DBF; empty: the data module's (DRAVIK).
    explicit TcrTicketList(const QString &dataPath = {});
    ~TcrTicketList();
    TcrTicketList(const TcrTicketList &) = delete;
    TcrTicketList &operator=(const TcrTicketList &) = delete;

    int Count() const { return int(FTickets.size()); }
    TcrTicket *Items(int index) const { return FTickets[size_t(index)].get(); }
    int IndexOf(const TcrTicket *ticket) const;
    TPaymentList &PaymentList() const { return *FPaymentList; }
    const QString &DataPath() const { return FDataPath; }
    // Where the representation cards are: the data path, or the database DRAVIK.
    QString CardDatabase() const;

    // A new ticket at the end with the source's header (number, date and time, till, user, sale
    // type and number, ticket type, business unit, price level, sub-table, discount percentages).
    TcrTicket *CreateTicket(const TCustomTicketContext &header);
    // Splits `ticket` into the next ticket, made when `ticket` is the last; that ticket.
    TcrTicket *SplitTicket(TcrTicket &ticket);
    // The budgets the representation-card payments of a ticket give back go to `moves`.
    void ReturnBudget(const TCustomTicketContext &context, std::vector<TBudgetMove> &moves);
    // Moves the budget state of a card that uses a budget; Failed with `errorText` when it could
    // not be written.
    TRepCardBudgetResult UpdateBudget(int cardID, Money amount, QString *errorText = nullptr);

private:
    QString FDataPath;
    std::unique_ptr<TPaymentList> FPaymentList;
    std::vector<std::unique_ptr<TcrTicket>> FTickets;
};

// What writing a correction did.
struct TCorrectionResult {
    bool Complete = false;          // every ticket appended and every budget moved
    QStringList Written;            // the tickets appended, as the user knows them
    QStringList NotWritten;         // the tickets that were not
    QStringList BudgetFailures;     // "Can not change the budget of ..." per card
    QString Error;                  // why the writing stopped; empty when it did not
    // The message for the user; empty when complete.
    QString Text() const;
};

// The modal "Correction" dialog.
class TCorrection : public TFormTallricDialog {
public:
    // `dataPath` as TcrTicketList's; `layoutFile` the ticket view layout (empty: the data
    // module's ticket view in the forms folder). Without a layout the ticket is not drawn.
    explicit TCorrection(const QString &dataPath = {}, const QString &layoutFile = {}, QWidget *parent = nullptr);
    ~TCorrection() override;

    // Corrects `ticket` of the journal table: the dialog runs, and when it is confirmed the
    // results are appended to the table's file. A table that cannot be opened for writing stops
    // with "Can not open table" before the dialog; a failed write is said in an error box with
    // what was and was not written. True when confirmed and something was written (the caller
    // reads the day again).
    static bool MakeCorrection(const TCustomTicketContext &ticket, TTable &journal, QWidget *parent = nullptr,
                               const QString &dataPath = {});

    // Takes a copy of the ticket and makes the first new ticket from it, shown as the active one.
    void Start(const TCustomTicketContext &ticket);
    // Appends the annulled copy and the new tickets to the open journal table, numbered after the
    // till's highest ticket, then moves the card budgets of what was written.
    TCorrectionResult WriteResults(TTable &journal);

    // 1 + the new tickets; 0 is the annulled copy (once written), then the new tickets' contexts.
    int ResultCount() const;
    TCustomTicketContext *GetResult(int index) const;
    TcrTicketList &TicketList() const { return *FTicketList; }
    TcrTicket *ActiveTicket() const { return FActive; }
    const TCustomTicketContext &Original() const { return *FOriginal; }

    // The controls, by their captions.
    TTicketListBox *TicketView() const { return FTicketView; }
    QTreeView *PaymentGrid() const { return FGrid; }
    QSpinBox *SelectQty() const { return FSelectQty; }
    QPushButton *CreateTicketButton() const { return FCreateTicket; }
    QPushButton *SelectProductButton() const { return FSelectProduct; }
    QPushButton *SplitButton() const { return FSplit; }
    QPushButton *AddPaymentButton() const { return FAddPayment; }
    QPushButton *DeletePaymentButton() const { return FDeletePayment; }
    QLabel *PaymentsFooter() const { return FFooter; }

    // Selects the block of the line in the ticket view (as a click does); false when not shown.
    bool SelectLine(const TCustomTicketItem *line);
    // Toggles the selected line's selected quantity between 0 and all of it (a double click).
    void ToggleSelectedLine();
    void UpdateControls();

    void RestoreLayout() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetActiveTicket(TcrTicket *ticket);
    void RebuildView();
    void LineSelected(TCustomTicketItem *item);
    void SelectProduct();
    void SplitSelected();
    void AddPayment();
    void DeletePayment();
    void NextTicket();
    void ChooseCard(const QModelIndex &index);
    TPaymentItem *FocusedPayment() const;

    std::unique_ptr<TCustomTicketContext> FOriginal;
    std::unique_ptr<TcrTicketList> FTicketList;
    std::unique_ptr<TTicketFormater> TicketFormater;
    TcrTicket *FActive = nullptr;
    TCustomTicketItem *FSelectedItem = nullptr;
    bool FAnnulled = false;

    TTicketListBox *FTicketView = nullptr;
    QTreeView *FGrid = nullptr;
    QSpinBox *FSelectQty = nullptr;
    QPushButton *FCreateTicket = nullptr, *FSelectProduct = nullptr, *FSplit = nullptr;
    QPushButton *FAddPayment = nullptr, *FDeletePayment = nullptr, *FCancel = nullptr;
    QLabel *FFooter = nullptr;
};
