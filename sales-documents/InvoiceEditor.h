#pragma once
#include "sales-documents/Invoice.h"
#include "sales-documents/OfferEditor.h"

class TivTicket;

// The modal editor of one client invoice: the offer editor's header with the due date, a
// read-only client discount and the payment method with its credit text; the lines grouped by
// the document they came from. Lines come from the product seek, the scanner, the collector,
// import files, the client's accepted orders valid today and past till tickets. "Accept invoice"
// writes the invoice's ticket into the tills' journal (see TrtInvoice::Accept) and leaves the
// editor open with the header and grid locked. "Save as template" keeps the invoice as a named
// template. Printing chooses among "trInvoice.fr3" and the forms folder's "Invoices" templates.
class TrtInvoiceEditor : public TrtOfferEditor {
public:
    explicit TrtInvoiceEditor(QWidget *parent = nullptr, const QString &dataPath = {});
    ~TrtInvoiceEditor() override;

    // A new invoice, started from template `templateID` when not 0: its ID when the user saved
    // it, else 0.
    int CreateInvoice(int templateID = 0);
    // The stored invoice `id`: false at once when it does not load, else whether it was saved.
    bool ChangeInvoice(int id);
    bool LoadInvoice(int id);

    // ---- what the controls do, for the tests ----
    void ShowControls() override;
    // Client, then payment method ("Payment method is not defined"), then the header values.
    bool TakeControls() override;
    void SetClient(int clientID) override;
    // Copies template `templateID` into the invoice in one update; false when it does not load.
    bool StartFromTemplate(int templateID);
    // "Accept invoice": takes the controls and accepts; the editor then stays open locked.
    bool AcceptInvoice();
    // "Save as template": stores a copy of the invoice (controls not taken) under `name`; with
    // `name` empty the user is asked for it. The new template's ID, 0 when nothing was stored.
    int SaveAsTemplate(const QString &name = {});
    // "Add ticket": the ticket of that number of the business day starting at `dayStart`.
    void AddTicket(int ticket, double dayStart);
    // Tickets marked for invoice, each with its lines.
    void AddTickets(const QList<TivTicket *> &tickets);
    // "Add order" with the chosen orders: their open lines, after the item lookup when `confirm`.
    void AddOrders(const QList<int> &ids, bool confirm = true);
    // "Add order" and "Add delivery": the client's documents with something left to invoice, the
    // orders valid today; without one the user is told so.
    void AddOrderClick();
    void AddDeliveryClick();
    void AddTicketClick();
    void Scanned(const QString &code, int qty) override;
    void DeleteLine(bool confirm = true) override;
    QString ReportFileName() const override;

    TrtInvoice &Invoice() const { return static_cast<TrtInvoice &>(Document()); }
    QComboBox *PaymentBox() const { return FPayment; }
    QLabel *CreditLabel() const { return FCreditText; }
    QDoubleSpinBox *ClientDiscountEdit() const { return FClientDiscountEdit; }
    QDateEdit *DueDateEdit() const { return FValidUntil; }
    QAction *AcceptAction() const { return FAccept; }
    QAction *AddProductAction() const { return FAddProduct; }
    QAction *AddOrderAction() const { return FAddOrder; }
    QAction *AddDeliveryAction() const { return FAddDelivery; }
    QAction *AddTicketAction() const { return FAddTicket; }
    QAction *ImportAction() const { return FImport; }
    QAction *SeekClientAction() const { return FSeekClient; }
    QAction *AddClientAction() const { return FAddClient; }
    QAction *CheckPromoAction() const { return FCheckPromo; }
    QAction *DeleteAction() const { return FDelete; }
    QAction *PrintAction() const { return FPrint; }
    QAction *SaveTemplateAction() const { return FSaveTemplate; }

    // The lines grid: the priced columns and the document each line came from.
    static std::vector<struct TqColumn> Columns();

protected:
    bool AsksOnClose() const override { return AskOnClose && Invoice().State == 0; }
    bool Locked() const override { return Invoice().State != 0; }
    bool TakesCodes() const override { return Invoice().State == 0; }
    bool PromoTakesDates() const override { return false; }
    void UpdateActions() override;

private:
    // The chosen documents of the client's accepted ones in `header` with lines left open in
    // `lines`; without such a document the message `none` (%1 the client) and nothing.
    std::optional<QList<int>> SelectOpenDocs(class TOfferSelector &selector, const QString &header, const QString &lines, const char *none);
    void FillPayments();
    void ShowPayment();
    // Read-only header and grid once the invoice is past its open state.
    void ApplyState();

    QComboBox *FPayment = nullptr;
    QLabel *FCreditText = nullptr;
    QDoubleSpinBox *FClientDiscountEdit = nullptr;
    QAction *FAccept = nullptr, *FAddOrder = nullptr, *FAddDelivery = nullptr, *FAddTicket = nullptr, *FSaveTemplate = nullptr;
};
