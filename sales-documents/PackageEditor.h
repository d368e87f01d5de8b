#pragma once
#include "sales-documents/OfferEditor.h"
#include "sales-documents/Package.h"

// The modal editor of one package: client, reference, owner, number, date and delivery date,
// storage location, barcode, the parcel's sizes and weight, and the packed lines with the order
// line each came from. Lines come from the client's accepted orders that are valid today, the
// product seek, the scanner, the collector and import files. "Close package" locks the package;
// it is stored closed by "Save and Close". Prints through "trPackage.fr3".
class TrtPackageEditor : public TrtOfferEditor {
public:
    explicit TrtPackageEditor(QWidget *parent = nullptr, const QString &dataPath = {});
    ~TrtPackageEditor() override;

    // A new package: its ID when the user saved it, else 0.
    int CreatePackage();
    // The stored package `id`: false when it does not load, else whether it was saved.
    bool ChangePackage(int id);
    bool LoadPackage(int id);

    // ---- what the controls do, for the tests ----
    void ShowControls() override;
    bool TakeControls() override;
    void SetClient(int clientID) override;
    // "Close package": state 1 and locked; nothing is written.
    void ClosePackage();
    // "Add order": the client's accepted orders valid today, through the selector.
    void AddOrderClick();
    // Takes over the open lines of the stored orders `ids`; `confirm` runs the item lookup first.
    void AddOrders(const QList<int> &ids, bool confirm = true);
    QString ReportFileName() const override;

    TrtPackage &Package() const { return static_cast<TrtPackage &>(Document()); }
    QDoubleSpinBox *WidthEdit() const { return FSizes[0]; }
    QLineEdit *LocationEdit() const { return FLocation; }
    QLineEdit *BarcodeEdit() const { return FBarcode; }
    QAction *CloseAction() const { return FClose; }
    QAction *AddOrderAction() const { return FAddOrder; }

    // The lines grid: order number, date and reference, product, packed and ordered quantity.
    static std::vector<struct TqColumn> Columns();

protected:
    bool AsksOnClose() const override { return false; }
    void UpdateActions() override;

private:
    void Lock();

    QLineEdit *FLocation = nullptr, *FBarcode = nullptr;
    QDoubleSpinBox *FSizes[4] = {};   // width, height, depth, weight
    QAction *FClose = nullptr, *FAddOrder = nullptr;
};
