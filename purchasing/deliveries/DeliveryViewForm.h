#pragma once
#include "foundation/qBaseClasses.h"
#include "purchasing/deliveries/DeliveryData.h"
#include "purchasing/stock/RetailStockDocuments.h"

#include <QDate>
#include <functional>
#include <memory>

class QMenu;
class TqDataSourceEx;

// One delivery header of the page: its grid values by column tag.
class TDeliveryViewRow : public TqObject {
public:
    enum : int { dvDate, dvDocument, dvSupplier, dvReference, dvAccepted, dvID, dvState, dvVendorID, dvStationID, dvCount };
    QVariant GetValue(int valueIndex) const override { return Values.value(valueIndex); }
    int State() const { return Values.value(dvState).toInt(); }
    QVariantList Values;
};

// Deletes a created delivery with its lines, or closes an accepted one (state 2, this station).
// Every row concerned is locked before the first write; a failure raises Exception "Can not
// delete the delivery. Reason: <table>: ..." (or "close") with the rows as they were. False,
// nothing written, when the delivery is not there or not in the state the change needs.
bool DeleteStoredDelivery(const QString &stockPath, int id);
bool CloseStoredDelivery(const QString &stockPath, int id, int stationID);

// Page 42, the supplier deliveries: the headers of rtDelivery.DBF through the filters of the
// supplier-document pages; add and change through the delivery dialog, delete created ones, close
// accepted ones, print the delivery document, and the delivery and missing-goods reports.
class TrtDeliveryViewForm : public TFormRetailStockDocuments {
public:
    explicit TrtDeliveryViewForm(QWidget *owner = nullptr, TDeliverySetup setup = ProgramDeliverySetup(),
                                 const TPosList *stations = nullptr);
    ~TrtDeliveryViewForm() override;

    void AfterConstruction() override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;

    // The acceptance the delivery dialog runs.
    static void AcceptDelivery(int id);

    // Reads the deliveries again; a table that can not be read is shown as its message and leaves
    // the rows empty.
    void Reload() override;
    TDeliveryViewRow *Focused() const { return static_cast<TDeliveryViewRow *>(FocusedDocument()); }
    void Focus(int id) { FocusDocument(id); }
    // "Close delivery" on the focused row: a beep unless it is accepted and the user may change.
    void CloseDelivery();
    // The grid menu at a cell: refused with a beep off an accepted delivery.
    bool ShowGridMenu(const QPoint &at) override;
    // Asks the range, then shows the delivery report, or the missing-goods report.
    void RunReport(bool missing);

    QMenu *PreviewMenu() const { return FPreviewMenu; }
    TqObjectList &Deliveries() { return FList; }

    // The dialogs and questions the commands run; tests answer them.
    std::function<int()> OnAddDelivery;
    std::function<bool(int)> OnChangeDelivery;
    std::function<void(bool, QDate, QDate)> OnShowReport;
    std::function<bool()> OnMayChange;

protected:
    void FillFieldIndexes(TRetailStockDocumentFieldIndexes &indexes) override;

private:
    bool MayChange() const;
    // Runs the delivery dialog; a dialog that can not open its tables is told to the user (0).
    int RunDialog(const std::function<int(class TRetailDelivery &)> &run);

    TDeliverySetup FSetup;
    TqObjectList FList{ItemClassOf<TDeliveryViewRow>()};
    std::unique_ptr<TqDataSourceEx> FSource;
    QMenu *FPreviewMenu;
};
