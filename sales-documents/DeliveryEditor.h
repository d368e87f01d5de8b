#pragma once
#include "sales-documents/Delivery.h"
#include "sales-documents/OfferEditor.h"

class TStockList;

// The modal editor of one delivery to a client: client, reference, owner, number, date and the
// stock location the goods leave from, and the delivered lines with the document each came from.
// Lines come from the client's accepted orders that are valid today, closed packages (a package's
// lines go and come together), the product seek, the scanner, the collector and import files;
// nothing is added until a location is chosen. "Accept delivery" books the order lines and stores
// the delivery accepted; the editor then stays open read-only. Prints through "trClDelivery.fr3".
class TrtDeliveryEditor : public TrtOfferEditor {
public:
    explicit TrtDeliveryEditor(QWidget *parent = nullptr, const QString &dataPath = {});
    ~TrtDeliveryEditor() override;

    // A new delivery: its ID when the user saved it, else 0.
    int CreateDelivery();
    // The stored delivery `id`: false at once when it does not load, else whether it was saved.
    bool ChangeDelivery(int id);
    bool LoadDelivery(int id);

    // ---- what the controls do, for the tests ----
    void ShowControls() override;
    void SetClient(int clientID) override;
    // The delivery leaves from location `stockID`, its name shown.
    void SetSource(int stockID);
    // "Accept delivery": books and stores the delivery accepted, then locks the editor.
    bool AcceptDelivery();
    // "From order" / "From package": the client's documents through the selector.
    void FromOrderClick();
    void FromPackageClick();
    // Takes over the open lines of the stored orders `ids`; `confirm` runs the item lookup first.
    void AddOrders(const QList<int> &ids, bool confirm = true);
    // Takes over every line of the stored packages `ids`.
    void AddPackages(const QList<int> &ids);
    // A package's line takes every line of its package with it; any other line goes alone.
    void DeleteLine(bool confirm = true) override;
    QString ReportFileName() const override;

    TrtDelivery &Delivery() const { return static_cast<TrtDelivery &>(Document()); }
    QLineEdit *SourceEdit() const { return FSource; }
    QAction *AcceptAction() const { return FAccept; }
    QAction *FromOrderAction() const { return FFromOrder; }
    QAction *FromPackageAction() const { return FFromPackage; }
    QAction *AddProductAction() const { return FAddProduct; }
    QAction *DeleteAction() const { return FDelete; }
    QAction *ImportAction() const { return FImport; }

    // The lines grid: product, packed and ordered quantity, and the document the line came from.
    static std::vector<struct TqColumn> Columns();

protected:
    bool AsksOnClose() const override { return false; }
    bool Locked() const override { return Delivery().State > 0; }
    // Codes add lines only to an open delivery with a location to leave from.
    bool TakesCodes() const override { return !Locked() && Delivery().StockID != 0; }
    bool CodeQuantity(TTable &barcode, int qty, int &units, QString *reason) const override;
    void UpdateActions() override;

private:
    void SourceClick();

    std::unique_ptr<TStockList> FStocks;
    QLineEdit *FSource = nullptr;
    QAction *FAccept = nullptr, *FFromOrder = nullptr, *FFromPackage = nullptr;
};
