#pragma once
#include "foundation/qBaseClasses.h"
#include "purchasing/invoices/InvoiceDoc.h"
#include "purchasing/invoices/RetailInvoice.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/stock/RetailStockDocuments.h"

#include <QDate>
#include <functional>
#include <memory>

class QMenu;
class TqDataSourceEx;

// The states of a supplier invoice.
enum TSupplierInvoiceState : int { isCreated = 0, isAccepted = 1, isClosed = 2 };

// Where the supplier invoices page works: the invoice tables and the order model it books with.
struct TVendorInvSetup {
    TInvoiceSetup Invoices;
    TOrderSetup Orders;
};
TVendorInvSetup ProgramVendorInvSetup();

// One invoice header of the page: its grid values by column tag.
class TVendorInvRow : public TqObject {
public:
    enum : int {
        viDate, viDocument, viSupplier, viReference, viAmount, viDiscount, viNetto, viAccepted,
        viID, viState, viVendorID, viPosID, viCount
    };
    QVariant GetValue(int valueIndex) const override { return Values.value(valueIndex); }
    int State() const { return Values.value(viState).toInt(); }
    QVariantList Values;
};

// Accepts a created invoice: the lines entered by hand become one supplier order and one delivery
// of it, every line then belongs to a delivery, each delivery the invoice took is marked as its
// own (INVOICEID) and the invoice becomes accepted at this station. Every line is checked and every
// row concerned locked before the first write; a line without package, package count or price, a
// line the order refuses, a row another program holds or a failed write raise EInvoiceError "Can
// not accept invoice. Reason: ..." and leave the stored rows as they were. False, nothing written,
// when the invoice is not there or not created; with `shown` known, an invoice stored in another
// state than the one shown is refused with the reason. The order and delivery carry marks made
// from the invoice's GUID (DocumentSave::SideMark): a retry after a kill reuses what a killed run
// left by those marks alone, never a placed order or a delivery that only shares the number.
bool AcceptStoredInvoice(const TVendorInvSetup &setup, int id, const TDocumentVersion &shown = {});
// Closes an accepted invoice (state 2, this station); deletes a created one with its lines. A
// failure raises EInvoiceError "Can not close invoice. Reason: <table>: ..." (or "delete") with the
// rows as they were; false, nothing written, when the invoice is not in the state the change needs.
bool CloseStoredInvoice(const QString &stockPath, int id, int stationID);
bool DeleteStoredInvoice(const QString &stockPath, int id);

// Page 43, the supplier invoices: the headers of rtSupInv.DBF through the filters of the
// supplier-document pages; add and change through the "Supplier invoice" dialog, delete created
// ones, accept created ones, close accepted ones, print one and the "Invoices" report.
class TVendorInvForm : public TFormRetailStockDocuments, public IInvoiceAcceptor {
public:
    explicit TVendorInvForm(QWidget *owner = nullptr, TVendorInvSetup setup = ProgramVendorInvSetup(),
                            const TPosList *stations = nullptr);
    ~TVendorInvForm() override;

    void AfterConstruction() override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;

    // The dialog's "Accept invoice": false with the cause alone in `reason`.
    bool AcceptInvoice(int invoiceID, QString &reason) override;
    // "Accept" on the focused row: a failure is shown.
    void AcceptFocused();
    // "Close invoice" on the focused row: a beep unless it is accepted.
    void CloseInvoice();
    // The grid menu at a cell; refused with a beep off a closed invoice.
    bool ShowGridMenu(const QPoint &at) override;

    // Reads the invoices again; a table that can not be read is shown as its message.
    void Reload() override;
    TVendorInvRow *Focused() const { return static_cast<TVendorInvRow *>(FocusedDocument()); }
    void Focus(int id) { FocusDocument(id); }
    TqObjectList &Invoices() { return FList; }
    QAction *AcceptAction() const { return FAcceptAction; }
    QAction *CloseAction() const { return FCloseAction; }

    // The dialogs and questions the commands run; tests answer them.
    std::function<int()> OnAddInvoice;
    std::function<bool(int)> OnChangeInvoice;
    std::function<void(QDate, QDate)> OnShowReport;
    std::function<void(const QString &)> OnError;

protected:
    void FillFieldIndexes(TRetailStockDocumentFieldIndexes &indexes) override;

private:
    void SetFocusedState(int state);
    // Accepts under the wait cursor; false with the failure's message, or empty when the invoice
    // is no longer created.
    bool RunAcceptance(int invoiceID, QString &failure);
    void ShowFailure(const QString &text);

    TVendorInvSetup FSetup;
    TqObjectList FList{ItemClassOf<TVendorInvRow>()};
    std::unique_ptr<TqDataSourceEx> FSource;
    QAction *FAcceptAction, *FCloseAction;
};
