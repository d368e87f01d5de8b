#pragma once
#include "core/FormTallricPage.h"
#include "foundation/qBaseClasses.h"
#include "foundation/qGridModel.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QMenu;
class QTreeView;
class TqDataSourceEx;
class TrtSalesDoc;

// One header row of a sales-document table as a list page shows it: the values by column tag,
// the document's ID and its state (blank reads as 0).
class TSalesDocRow : public TqObject {
public:
    QVariant GetValue(int valueIndex) const override { return Values.value(valueIndex); }
    QVariantList Values;
    int State = 0;
};

// What one kind of sales document gives its list page.
struct TSalesDocKind {
    struct TColumn {
        const char *Field;     // a header field, or CLIENT_NAME, CREATEBYNAME, CHANGEBYNAME, PRICELEVELNAME
        const char *Caption;   // null: the field's name
        TqColumnKind Kind;
        int Width;
    };
    const char *Table;          // the header table of the invoices folder
    const char *ShowClosed;     // the check box's caption
    std::vector<TColumn> Columns;
    bool EraseAnyState = false;     // offers: any; the others only while open (state 0)
    const char *CloseCaption = nullptr;   // the pop-up menu's close action; null: none
    int CloseFromState = -1;        // the state the close action takes; -1 any
    int ListedState = -1;           // a state above 2 that is listed too (an invoice being accepted); -1 none
    // A document object of the kind on `dataPath` (erasing and printing go through it).
    std::function<std::unique_ptr<TrtSalesDoc>(const QString &dataPath)> MakeDocument;
    // The kind's editor on a new document (its ID when saved, else 0) and on a stored one.
    std::function<int(QWidget *owner, const QString &dataPath)> CreateDocument;
    std::function<bool(QWidget *owner, const QString &dataPath, int id)> ChangeDocument;
};

// A list page of one kind of sales document: the rows of its header table in the invoices folder
// whose STATE is below 2 (below 3 while the page's box is ticked), the client's name, the users'
// names and the price level's name read once per load. Add and Change open the kind's editor and
// come back to the document's row; Erase deletes the document with its lines.
class TSalesDocView : public TFormTallricPage {
public:
    TSalesDocView(QWidget *owner, TSalesDocKind kind);
    ~TSalesDocView() override;

    void AfterConstruction() override;
    void LanguageChanged(int languageIndex) override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    QAbstractItemView *MainGrid() const override;
    void Add() override;
    void Change() override;
    void Delete() override;

    // The invoices folder the page reads; the installation's unless a test sets another.
    QString DataPath() const;
    void SetDataPath(const QString &path) { FDataPath = path; }
    // "STATE < 2", or "STATE < 3" while the box is ticked.
    QString StateFilter() const;
    void SetShowClosed(bool on);
    // Reads the header table again; a table that does not read leaves the list empty and shows
    // its reason, kept in LastError ("Can not read table <table>. Reason: ...").
    void Reload();
    const QString &LastError() const { return FLastError; }
    TSalesDocRow *Focused() const;
    void Focus(int id);
    // Whether the pop-up menu's close action applies to the focused document, and runs it:
    // STATE 2 in the document's row; a failure is a box "Can not close ... Reason: ...".
    bool CanCloseFocused() const;
    bool CloseFocused();

    QTreeView *Grid() const { return FGrid; }
    TqDataSourceEx &Source() const { return *FSource; }
    QCheckBox *ShowClosedBox() const { return FShowClosed; }
    QMenu *PopupMenu() const { return FPopup; }
    // The kind's editors and document; tests replace the editors.
    TSalesDocKind &Kind() { return FKind; }

protected:
    // After an editor saved: read again and focus the document.
    void Refocus(int id);

private:
    void SetColumns();
    QVariant FieldValue(class TTable &table, const TSalesDocKind::TColumn &column) const;

    TSalesDocKind FKind;
    QString FDataPath;
    QString FLastError;
    TqObjectList FRows{ItemClassOf<TSalesDocRow>()};
    std::unique_ptr<TqDataSourceEx> FSource;
    QTreeView *FGrid = nullptr;
    QCheckBox *FShowClosed = nullptr;
    QMenu *FPopup = nullptr;
    bool FClosedShown = false;
    bool FHoldsUsers = false;
};

class TOffersView : public TSalesDocView {
public:
    explicit TOffersView(QWidget *owner = nullptr);
};

class TOrdersView : public TSalesDocView {
public:
    explicit TOrdersView(QWidget *owner = nullptr);
};

class TPackagesView : public TSalesDocView {
public:
    explicit TPackagesView(QWidget *owner = nullptr);
};

class TDeliveryView : public TSalesDocView {
public:
    explicit TDeliveryView(QWidget *owner = nullptr);
};

// The invoices page: Add shows the "Add" menu (a new invoice, one built from a client's accepted
// orders, from tickets marked for invoice, or from a template); Preview and Print show the focused
// invoice through "trInvoice.fr3".
class TInvoiceView : public TSalesDocView {
public:
    explicit TInvoiceView(QWidget *owner = nullptr);

    void AfterConstruction() override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    void Add() override;
    void Preview() override;
    void Print() override;

    QMenu *AddMenu() const { return FAddMenu; }
    void NewInvoice();
    // The client's accepted orders chosen in "Select ..."; nothing without one.
    void OrdersBasedInvoice();
    // The tickets chosen in "Select tickets", one group of lines per ticket, VAT included. Only
    // when the invoice was saved do the tickets whose lines were taken lose their mark.
    void TicketsBasedInvoice();
    void TemplateBasedInvoice();
    // The template of the focused invoice's print; the page always prints with "trInvoice.fr3".
    QString ReportFileName() const;

    // The dialogs and the editor the entries run; tests answer them.
    std::function<int(QList<int> &orders)> OnSelectOrders;
    std::function<bool()> OnSelectTickets;
    std::function<int()> OnSelectTemplate;
    // The invoice editor, prepared, run on a new invoice: the saved invoice's ID or 0.
    std::function<int(class TrtInvoiceEditor &editor, int templateID)> OnRunEditor;
    // The report run by Preview and Print: the template file and whether it printed.
    std::function<void(const QString &file, const TrtSalesDoc &invoice, bool print)> OnReport;

private:
    int RunEditor(class TrtInvoiceEditor &editor, int templateID);
    void ShowReport(bool print);

    QMenu *FAddMenu = nullptr;
};
