#pragma once
#include "sales-documents/OfferEditor.h"
#include "sales-documents/Order.h"

class TOfferSelector;
class TSaleDoc;
class TTable;

// The modal editor of one customer order: the offer editor's controls with an editable client
// discount, the three delivery switches and the client's free-delivery amount; lines taken over
// from the client's open offers; "Accept order" stores the order accepted, locks the editor and
// hands the order's ID to the order-export library named in Sales.ini. Printing chooses among
// "trOrder.fr3" and the templates of the forms folder's "ClientOrders" (see TfrxFormList).
class TrtOrderEditor : public TrtOfferEditor {
public:
    explicit TrtOrderEditor(QWidget *parent = nullptr, const QString &dataPath = {});
    ~TrtOrderEditor() override;

    // A new order: its ID when the user saved it, else 0.
    int CreateOrder();
    // The stored order `id`: false at once when it does not load, else whether it closed with OK.
    bool ChangeOrder(int id);
    // Loads order `id` and shows it without running the editor.
    bool LoadOrder(int id);

    // Whether an order's header row is valid on `today` (DOCDATE to VALIDUNTIL, both included).
    static bool ValidOn(TTable &header, double today);
    // Sets `selector` to list the accepted orders valid today ("Select Orders"); opening one shows
    // it in an order editor. How the later documents take over orders.
    static void SelectValidOrders(TOfferSelector &selector, const QString &dataPath);

    // ---- what the controls do, for the tests ----
    void ShowControls() override;
    bool TakeControls() override;
    void SetClient(int clientID) override;
    // "Accept order": saves the order accepted, then locks the editor and passes the ID to the
    // export library. False when nothing was accepted (no client, no lines, a failed save), and
    // when the library refused the order: it is then put back open, so that it can be sent again.
    bool AcceptOrder();
    // "Add offer": the client's open offers through the selector and the item lookup.
    void AddOfferClick();
    // Takes over the lines of the stored offers `ids`; `confirm` runs the item lookup first.
    void AddOffers(const QList<int> &ids, bool confirm = true);
    // The user changed the client discount.
    void ClientDiscountEdited(double percent);

    TrtOrder &Order() const { return static_cast<TrtOrder &>(Document()); }
    QCheckBox *BackOrderBox() const { return FBackOrder; }
    QCheckBox *SelfPickupBox() const { return FSelfPickup; }
    QCheckBox *WaitFreeDeliveryBox() const { return FWaitFreeDelivery; }
    QLabel *FreeDeliveryLabel() const { return FFreeDelivery; }
    QDoubleSpinBox *ClientDiscountEdit() const { return FClientDiscountEdit; }
    QAction *AcceptAction() const { return FAccept; }
    QAction *AddOfferAction() const { return FAddOffer; }
    QAction *PrintAction() const { return FPrint; }

protected:
    bool AsksOnClose() const override { return AskOnClose && Order().State == 0; }
    // Accepted: no codes, and "Save and Close" closes with OK unsaved.
    bool Locked() const override { return Order().State != 0; }
    void UpdateActions() override;

private:
    // The controls follow the client's free-delivery amount (none: greyed and cleared).
    void ShowFreeDelivery(const class TClient *client);
    // Read-only header and grid once the order is accepted.
    void Lock();
    // Stores the order in `state` with `flag` (Accepting or Reopening) set for that save, its
    // failure left for the caller to show; a failed save gives the order its former state back.
    bool SaveInState(int state, bool TrtOrder::*flag);
    // False when the export library answered that it did not take the order; `library` names it.
    bool ExportOrder(QString &library);
    // The export library refused the accepted order: it is stored open again and the editor unlocked.
    void Reopen(const QString &library);

    QCheckBox *FBackOrder = nullptr, *FSelfPickup = nullptr, *FWaitFreeDelivery = nullptr;
    QLabel *FFreeDelivery = nullptr;
    QDoubleSpinBox *FClientDiscountEdit = nullptr;
    QAction *FAccept = nullptr, *FAddOffer = nullptr;
};
