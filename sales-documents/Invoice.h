#pragma once
#include "sales-documents/Delivery.h"

#include <QStringList>
#include <memory>

class TCustomTicketContext;
class TDocumentKeep;
class TCustomTicketItem;
class TPaymentInfo;
class TPaymentList;
class TTicketList;

// An invoice's line: stored as a delivery's line (the percentages that applied and where it came
// from). A line taken from a till ticket is of kind ltTicket: LookupID the ticket number,
// LookupDate the start of the ticket's business day.
class TrtInvoiceItem : public TrtDeliveryItem {
public:
    using TrtDeliveryItem::TrtDeliveryItem;
    // Fills the line from a product line of a journal ticket: product and long name, quantity,
    // prices (VAT included), VAT rate (the journal keeps percent: 21 for 21 %; above 100 it is
    // percent × 100), discount amounts and promotion.
    void AssignSalesItem(const TCustomTicketItem &item);
};

// An invoice ("Invoices.DBF" and "InvDetail.DBF" in the invoices folder), numbered by the
// invoice counter ("FCT-"), paid by one payment method. State 0 open, 1 accepted, 2 closed.
// Accepting it writes its ticket into the tills' journal of its day, re-books the till tickets
// it was built from to the client and delivers what was not delivered yet.
class TrtInvoice : public TrtSalesDoc {
public:
    explicit TrtInvoice(const QString &dataPath);
    ~TrtInvoice() override;

    int PaymentID = 0;   // 0: the local currency
    // Stored while being accepted: its ticket may be in the journal, its deliveries not all made.
    // Accepting it again finishes the acceptance.
    static constexpr int StateAccepting = 3;

    double DueDate() const { return ValidUntil; }
    void SetDueDate(double dayNumber) { ValidUntil = dayNumber; }
    // The non-deleted payment methods, read when the invoice was made.
    TPaymentList &Payments() const { return *FPayments; }
    TPaymentInfo *Payment() const;

    std::unique_ptr<TSaleItem> CreateSaleItem() override;
    QString KindName() const override;
    // What the invoice bills for a top line: its net amount in the currency's decimals, as the
    // invoice prints it; the total is the sum of these, stored, printed and paid in the journal.
    static Money BilledAmount(const TSaleItem &line);
    Money BilledTotal() const override;
    QString StateName(int state) const override;

    // The journal day last opened, made on first use.
    TTicketList &SaleFile();
    // The ticket of that number in the journal of the business day starting at `dayStart`; none
    // when the day has no journal or the number is not there exactly once.
    TCustomTicketContext *FindContext(int ticket, double dayStart);
    // Appends the product lines of that journal ticket (with their menu and set parts) as lines
    // of kind ltTicket; nothing when the ticket is not found.
    void LoadTicket(int ticket, double dayStart);
    // Removes the line; a line of a till ticket takes every line of its ticket with it.
    void DeleteItem(int index);
    using TSaleDoc::DeleteItem;

    // The invoice's ticket: header lines, the invoice line (code 87), one item per line not taken
    // from a till ticket, separator, subtotal, payment, change and end line. Null, with the reason
    // in `error`, when a line has an amount but no product.
    std::unique_ptr<TCustomTicketContext> BuildTicket(QString *error = nullptr);
    // Chooses the journal of the invoice's business day (the station's live table for the running
    // day, else the day's archive), numbers the ticket after the station's last and appends it.
    // False after an error box ("Can not accept invoice for future date", "Sales file does not
    // exists for this date", "Sales file is archived", or the reason it could not be written).
    bool CreateTicket();
    // Stores the invoice as being accepted, writes its ticket, re-books the source tickets, then
    // delivers the rest and stores the invoice accepted as one change. False when the journal
    // refuses the ticket (the invoice is open as before and nothing is in the journal) or a
    // later step fails (the invoice stays being accepted; accepting it again writes only what
    // is missing). A copy that is no longer the stored invoice (accepted, closed or erased
    // elsewhere since it was read) writes nothing and says why; an invoice this copy read as
    // accepted is left as it is. The header row stays locked from "being accepted" to the last
    // write; an invoice whose row another program holds (its acceptance still running) is refused.
    bool Accept();

    // Finishes every acceptance in the invoices folder `dataPath` that a run left being accepted
    // (ended part way: its ticket may be in the journal, its delivery not made yet), without boxes;
    // each is logged, with the reason where it can not be finished yet (it waits for the next
    // look). One whose row another program holds is an acceptance still running there: it is
    // left alone and logged. How many were finished. The program's start and the invoices page
    // call it.
    static int FinishAcceptances(const QString &dataPath);

    // The start of the invoice's business day: its date plus the opening time.
    double DayStart() const;
    // The present moment, which decides the running day; tests set it.
    std::function<QDateTime()> Clock;
    // Source tickets that could not be re-booked: one text each.
    const QStringList &AcceptWarnings() const { return FWarnings; }

protected:
    QString DocTableName() const override { return QStringLiteral("Invoices.DBF"); }
    QString DetailTableName() const override { return QStringLiteral("InvDetail.DBF"); }
    bool OnSaveHeader() override;
    bool LoadHeader() override;
    QString FixedNumberAndDateText(int storedState) const override;
    // With the accepted state: the new delivery with its order, and what the lines invoiced of
    // their deliveries (TREATED raised).
    void AddSavedTables(TDocumentSave &save) override;
    void StageWithDocument(TDocumentSave &save) override;
    TrtInvoice(const QString &dataPath, int keyDefinition);

private:
    void AppendTicketItem(const TCustomTicketItem &item, const TCustomTicketContext &ticket, double dayStart, TSaleItem *parent);
    void ShowError(const QString &text) const;
    // Picks the journal of the invoice's day (making the station's live table when it has none)
    // and builds the ticket; false after the error box.
    bool PrepareTicket(QString &folder, QString &name, std::unique_ptr<TCustomTicketContext> &ticket);
    bool StoreState(int state);
    // Keeps the stored header row for the acceptance; false, with the reason, when another
    // program holds it or it is gone.
    bool KeepHeader(TDocumentKeep &keep);
    bool UpdateLookupTickets();
    // The journal holds the invoice's own ticket: the one chosen, or on the running day the live
    // journal of any station (a run that another station began).
    bool TicketWritten(const QString &folder, const QString &name);
    // Fills the new delivery with what the lines deliver, books what they take of their delivery
    // lines and gives both to the save: the delivery is accepted within it.
    void StageDelivery(TDocumentSave &save);

    struct TDeliveryBooking {
        qint64 RecNo = 0;   // the row of DelivDetail.DBF
        int Add = 0;
    };
    // What the line takes of its delivery line in `lines` (no more than that has open), added to
    // `bookings`. Throws on a table error.
    static int BookOnDelivery(TTable &lines, const TLookupSaleItem &line, std::vector<TDeliveryBooking> &bookings);
    std::unique_ptr<TrtDelivery> FDelivery;   // while the acceptance's last step is saved

    std::unique_ptr<TPaymentList> FPayments;
    std::unique_ptr<TTicketList> FSaleFile;
    QStringList FWarnings;
};

// An invoice kept under a name as the start of new invoices ("InvoiceTemplate.DBF" and
// "InvDetailTemplate.DBF", the invoice-template counter).
class TInvoiceTemplate : public TrtInvoice {
public:
    explicit TInvoiceTemplate(const QString &dataPath);

    QString TemplateName;
    QString KindName() const override;

    // Saving an invoice as a template: number, reference, owner and creation, last change,
    // document discount, price level, VAT mode, notes, payment method and a copy of every line.
    void Assign(const TrtInvoice &invoice);
    // Starting an invoice from the template: reference, document discount, price level, VAT mode,
    // notes, payment method and a copy of every line; the invoice keeps its number, client, dates.
    void AssignTo(TrtInvoice &invoice) const;

protected:
    QString DocTableName() const override { return QStringLiteral("InvoiceTemplate.DBF"); }
    QString DetailTableName() const override { return QStringLiteral("InvDetailTemplate.DBF"); }
    bool OnSaveHeader() override;
    bool LoadHeader() override;
};
