#pragma once
#include "foundation/qBaseClasses.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderWizard.h"
#include "purchasing/stock/RetailStockDocuments.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <functional>
#include <memory>

class QMenu;
class TRetailSeekStock;
class TqDataSourceEx;

// One order header of the page: its grid values by column tag.
class TOrdersViewRow : public TqObject {
public:
    enum : int {
        ovAccepted, ovDelivDate, ovOrder, ovOrderType, ovSupplier, ovReference, ovCreateAt, ovCreateBy, ovChangeAt,
        ovChangedBy, ovOrderDate, ovAmount, ovItems, ovBackorder, ovID, ovState, ovPosID, ovSupplierID, ovCount
    };
    QVariant GetValue(int valueIndex) const override { return Values.value(valueIndex); }
    int State() const { return Values.value(ovState).toInt(); }
    QVariantList Values;
};

// What the orders page reads besides its tables.
struct TOrdersViewSetup {
    TOrderSetup Orders;              // the stock folder, the retail folder (CATEGORY.DBF), user and station
    QString FormsPath;               // the report forms
    bool OrderByCategory = false;    // the ordering settings order by category
    int LookFormerOrders = 4;        // weeks of former orders the order advice looks at
    std::function<QString(int userID)> UserName;   // the proper name; 0 is the supervisor
    QString UsersFolder;             // not empty: the page holds the shared users list of this folder while open
    std::function<TOrderWizardSetup()> WizardSetup;

    static TOrdersViewSetup Program();
};

// The day and time of a date field and an "hh:nn:ss" text; midnight when the text is not a time,
// null without a date.
QDateTime OrderMoment(const QDate &date, const QString &time);

// Deleting an order: an accepted one (state 1) is marked deleted (state 3) and keeps its lines; a
// created one (state 0) goes, its lines moved to the basket rtOrderList.DBF with their fields
// copied by name. Every row concerned is locked and the basket's fields checked before the first
// write; a failure raises EOrderError "Can not delete the order. Reason: <table>: ..." with the
// rows as they were. False, nothing written, when the order is not there or closed or deleted.
bool DeleteStoredOrder(const QString &stockPath, int id);
// "Close order": state 2, the user, now and the station; false when the order is not there or
// already closed or deleted. A failure raises EOrderError "Can not close the order. Reason: ...".
bool CloseStoredOrder(const QString &stockPath, int id, int userID, int stationID, const QDateTime &now);

// Page 41, the supplier orders: the headers of rtOrders.DBF with supplier, category, creator and
// last editor; new orders and changes through the order wizard, delete or mark deleted, close,
// print with the order forms or the order-list forms, and the orders report of a date range.
class TrtOrdersView : public TFormRetailStockDocuments {
public:
    explicit TrtOrdersView(QWidget *owner = nullptr, TOrdersViewSetup setup = TOrdersViewSetup::Program(),
                           const TPosList *stations = nullptr);
    ~TrtOrdersView() override;

    void AfterConstruction() override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;

    // Reads the orders again, keeping the focused one when it is still shown; a table that can
    // not be read is shown as its message and leaves the rows empty.
    void Reload() override;
    TOrdersViewRow *Focused() const { return static_cast<TOrdersViewRow *>(FocusedDocument()); }
    bool Focus(int id) { return FocusDocument(id); }
    // "Close order" on the focused row: a beep unless it is open and the user may change orders.
    void CloseOrder();
    // The grid menu at a cell: only on a data cell of an accepted order.
    bool ShowGridMenu(const QPoint &at) override;
    // A print menu item: an order form (tag 0 and up) or an order-list form (tag below 0).
    void PrintMenuClick(int tag);
    // A wizard for this page: its report forms, and a reload whenever it saves.
    std::unique_ptr<TRtOrderWizard> CreateWizard();

    const QStringList &OrderForms() const { return FOrderForms; }
    const QStringList &ListForms() const { return FListForms; }
    QMenu *PrintMenu() const { return FPrintMenu; }
    TqObjectList &Orders() { return FList; }
    const TOrdersViewSetup &Setup() const { return FSetup; }

    // The dialogs and prints the commands run; tests answer them.
    std::function<bool()> OnAddOrder;
    std::function<bool(int)> OnEditOrder;
    std::function<void(QDate, QDate)> OnShowReport;
    std::function<void(int orderID, const QString &form)> OnPrintOrder;
    std::function<void(const QString &form)> OnPrintList;
    std::function<void(QMenu *)> OnShowPrintMenu;

protected:
    void FillFieldIndexes(TRetailStockDocumentFieldIndexes &indexes) override;

private:
    void FindReportForms();
    void PrintList(const QString &form);

    TOrdersViewSetup FSetup;
    TqObjectList FList{ItemClassOf<TOrdersViewRow>()};
    std::unique_ptr<TqDataSourceEx> FSource;
    QStringList FOrderForms, FListForms;
    QMenu *FPrintMenu;
    std::unique_ptr<TRetailSeekStock> FSeekStock;
};
