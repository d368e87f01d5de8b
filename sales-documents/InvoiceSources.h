#pragma once
#include "core/FormTallricDialog.h"
#include "foundation/Money.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QDateTimeEdit;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTreeWidget;
class QTreeWidgetItem;
class TCustomTicketContext;
class TTicketFormater;
class TTicketListBox;

// Where an invoice takes its lines from: past till tickets, tickets marked for invoice in the
// journal browser, accepted documents of a client and invoice templates.

// ---- "Select ticket" -------------------------------------------------------------------------

// One past till ticket by its number and a moment of its business day. "Ok" is enabled only when
// the journal archive of that business day exists and the number is a whole number above 1000.
class TAddTicketDlg : public TFormTallricDialog {
public:
    explicit TAddTicketDlg(QWidget *parent = nullptr);
    ~TAddTicketDlg() override;

    // Whether the entries name a ticket that can be looked for; enables "Ok".
    bool CanAccept() const;
    // The entered number; 0 when it is not a whole number.
    int Ticket() const;
    // The start of the business day holding the entered moment.
    double DayStart() const;

    QDateTimeEdit *DateEdit() const { return FDate; }
    QLineEdit *NumberEdit() const { return FNumber; }
    QPushButton *OkButton() const { return FOk; }

private:
    void UpdateOk();

    QDateTimeEdit *FDate = nullptr;
    QLineEdit *FNumber = nullptr;
    QPushButton *FOk = nullptr;
};

// The ticket number chosen in "Select ticket" with its business day start in `dayStart`; 0 on
// "Cancel".
int SelectTicket(QWidget *parent, double &dayStart);

// ---- tickets marked for invoice --------------------------------------------------------------

// A ticket marked for invoice: a row of InvTicket.DBF with the whole ticket in its stream form.
class TivTicket {
public:
    int ID = 0;            // the record's position in the table
    int Ticket = 0;
    QDate WorkDay;         // the ticket's business day
    double Date = 0;       // day number, with the time when TIME holds a valid time
    Money Total;
    int UserID = 0, ClientID = 0, PaymentID = 0, InvoiceID = 0;
    QByteArray Context;    // the ticket stream
    bool Selected = false;

    // Grid values: 1 client ID, 2 selected, 3 date, 4 ticket number, 5 total; none else.
    QVariant GetValue(int tag) const;
    // Only the selection (2) is set.
    bool SetValue(int tag, const QVariant &value);
    // The start of the ticket's business day (its date with the opening time).
    double DayStart() const;
    // The ticket read from its stream; null when the stream does not read (logged).
    std::unique_ptr<TCustomTicketContext> ReadTicket() const;
};

// The tickets marked for invoice: every row of InvTicket.DBF of the invoices folder.
class TivTicketList {
public:
    explicit TivTicketList(const QString &folder);
    ~TivTicketList();
    TivTicketList(const TivTicketList &) = delete;
    TivTicketList &operator=(const TivTicketList &) = delete;

    // Reads the table again, every row anew; false with LastError when it does not read (the
    // list is then empty).
    bool Refresh();
    int Count() const { return int(FItems.size()); }
    TivTicket &Items(int index) const { return *FItems.at(size_t(index)); }

    // When `ticket` is selected, unselects the selected tickets of other clients; whether any
    // selection changed.
    bool CheckSelection(const TivTicket &ticket);
    bool Selected() const;
    QList<TivTicket *> GetSelected() const;
    // Deletes the row of each selected ticket (the first row of its number and business day) and
    // takes it out of the list. Every row is found before the first is deleted: false with
    // LastError ("Can not delete ... Reason: ...") and nothing deleted when one is not there or
    // the table does not open, read or lock.
    bool DelSelected();
    const QString &LastError() const { return FLastError; }
    const QString &Folder() const { return FFolder; }

private:
    QString FFolder;
    std::vector<std::unique_ptr<TivTicket>> FItems;
    QString FLastError;
};

// The program's list of tickets marked for invoice, made on first use from the invoices folder;
// null when InvTicket.DBF does not read.
TivTicketList *IvTicketList();
void FreeIvTicketList();

// "Select tickets": the marked tickets grouped by client, each shown as the till printed it; only
// tickets of one client can be ticked at a time.
class TTicketSelector : public TFormTallricDialog {
public:
    explicit TTicketSelector(TivTicketList &list, QWidget *parent = nullptr);
    ~TTicketSelector() override;

    // Shows the dialog; true for OK (then the list's selection is the choice).
    bool SelectTickets();

    // ---- for the tests ----
    // Ticks or unticks the ticket's box as the user does.
    void Tick(TivTicket &ticket, bool on);
    // Focuses the ticket's row; its ticket is shown.
    void Focus(const TivTicket &ticket);
    // The lines of the shown ticket as text when no ticket view layout draws it.
    QStringList PlainLines() const;
    bool Drawn() const { return FFormater != nullptr; }
    QTreeWidget *Grid() const { return FGrid; }
    QPushButton *OkButton() const { return FOk; }
    TTicketListBox *TicketBox() const { return FTicketBox; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Fill();
    void ShowTicket(const TivTicket *ticket);
    void SyncTicks();
    TivTicket *TicketOf(const QTreeWidgetItem *item) const;

    TivTicketList &FList;
    std::unique_ptr<TTicketFormater> FFormater;
    bool FProxyTaken = false;
    std::unique_ptr<TCustomTicketContext> FShown;
    QTreeWidget *FGrid = nullptr;
    TTicketListBox *FTicketBox = nullptr;
    QScrollBar *FScroll = nullptr;
    QPlainTextEdit *FPlain = nullptr;
    QPushButton *FOk = nullptr, *FCancel = nullptr;
    bool FSyncing = false;
};

// ---- "Select ..." --------------------------------------------------------------------------

enum TLookupDocType { ldtOrder, ldtDelivery, ldtPackage };

// Accepted (or any given state of) documents of every client, grouped by client; only documents of
// one client can be ticked at a time.
class TInvSrcDlg : public TFormTallricDialog {
public:
    // `dataPath`: the folder of the document tables; empty: the invoices folder.
    explicit TInvSrcDlg(QWidget *parent = nullptr, const QString &dataPath = {});
    ~TInvSrcDlg() override;

    // The client of the chosen documents, their IDs appended to `list` in row order; 0 when
    // nothing was chosen or nothing could be listed (then nothing is shown: the caller says so).
    int SelectDocs(QList<int> &list, TLookupDocType type, int state);

    // ---- for the tests ----
    // Lists the documents; how many. Orders and deliveries are listed only while something of
    // them is left to invoice. A table that does not open lists nothing (LoadError says why).
    int LoadDocs(TLookupDocType type, int state);
    const QString &LoadError() const { return FLoadError; }
    // "OK": closes only while a document is ticked.
    bool OkClick();
    // Ticks or unticks the row of document `id` as the user does.
    void Tick(int id, bool on);
    // The ticked document IDs in row order, and the client of the last of them.
    QList<int> Ticked(int *clientID = nullptr) const;
    QTreeWidget *Grid() const { return FGrid; }

private:
    QString FDataPath;
    QString FLoadError;
    QTreeWidget *FGrid = nullptr;
    bool FSyncing = false;
};

// ---- "Select template" -----------------------------------------------------------------------

// The invoice templates by name in table order.
class TTemplateSelector : public TFormTallricDialog {
public:
    explicit TTemplateSelector(QWidget *parent = nullptr, const QString &dataPath = {});
    ~TTemplateSelector() override;

    // The chosen template's ID; 0 on "Cancel" or when there is no template (nothing shown).
    int Select();
    QListWidget *List() const { return FList; }
    int SelectedID() const;

private:
    QListWidget *FList = nullptr;
};

// The template chosen in "Select template", or 0.
int SelectInvoiceTemplate(QWidget *parent = nullptr, const QString &dataPath = {});
