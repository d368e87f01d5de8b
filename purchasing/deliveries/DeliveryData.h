#pragma once
#include "foundation/DocumentSave.h"
#include "purchasing/orders/OrderData.h"

#include <QDate>
#include <QString>
#include <QUuid>
#include <memory>
#include <vector>

class TDeliveryItem;
class TKeyGen;
class TTable;

// The states of a delivery.
enum TDeliveryState : int { dsCreated = 0, dsAccepted = 1, dsClosed = 2, dsDeleted = 3 };

// Where the deliveries live and who saves them: the order setup (folders, station, user,
// warehouse, product list) and the document number prefix.
struct TDeliverySetup {
    TOrderSetup Orders;
    QString DeliveryPrefix;
};

// The setup of the running program, from its data module.
TDeliverySetup ProgramDeliverySetup();

// Why a copy of a delivery is no longer the stored one, by the state stored now ("the delivery
// has been accepted meanwhile").
QString DeliveryChangedMeanwhile(int state);

// The header of a stored delivery (a row of rtDelivery.DBF).
struct TDeliveryRecord {
    int ID = 0;          // 0 until first saved
    int VendorID = 0;
    QDate DelivDate;
    QString Reference;
    QString DocNr;       // the prefix and the ID (the prefix shortened to fit), written by every save
    int State = dsCreated;
    int StationID = 0;
    QUuid Guid;
    QDate CreateDate;
    QString CreateTime;
    int StockID = 0;     // 0: no destination, also when the table has no STOCKID
    int InvoiceID = 0;
    TDocumentVersion Version;   // the stored header as read or last written; a save refuses another
};

// The delivery tables of the stock folder (rtDelivery.DBF, rtDelivDetls.DBF) and the supply
// conditions, with their own handles and counters. Every user makes its own.
class TdmDeliveryData {
public:
    // Opens DeliveryTable and checks both tables' layout; DelivDtlTable is pointed at the stock
    // folder but left closed. Raises EOrderError "Can not open the delivery tables. Reason:
    // <table>: ..." when a table does not open or does not fit.
    explicit TdmDeliveryData(TDeliverySetup setup);
    ~TdmDeliveryData();
    TdmDeliveryData(const TdmDeliveryData &) = delete;
    TdmDeliveryData &operator=(const TdmDeliveryData &) = delete;

    const TDeliverySetup &Setup() const { return FSetup; }
    // Who hears that the delivery numbers are made to fit; nobody unless set.
    void SetUser(IOrderUser *user) { FUser = user; }
    // The number a delivery with that ID gets: the prefix and the ID, the prefix shortened where
    // DOC_NR can not hold both (a cut ID would make two deliveries alike); empty when not even
    // the ID fits.
    QString DocumentNumber(int id);
    TTable &DeliveryTable() { return *FDelivery; }
    TTable &DelivDtlTable() { return *FDelivDtl; }
    TTable &ItemSupTable() { return *FItemSup; }
    bool HasStockField() const { return FHasStockID; }

    // The supply condition of the product for the package: with package 0 the first preferred
    // one, else the first with that package, in the order of the PLU index, rows marked deleted
    // left out; 0 when there is none. The supplier is not looked at.
    int GetConditionID(int aPLU, int aPackageID);
    // The condition under which `vendorID` delivers the product in the package: the one of that
    // package among those FillPackageList offers; 0 when the supplier offers no such package.
    int OfferedConditionID(int aPLU, int vendorID, int aPackageID);

    // Writes the header (a new delivery takes its ID under KG_DELIVERY_ID) and replaces the
    // delivery's line rows by `lines`, each with a new row ID; returns the ID. Every row concerned
    // is locked and every value checked before the first write; a failure raises EOrderError
    // "Can not save the delivery. Reason: <table>: ..." with the stored rows as they were.
    int SaveDelivery(TDeliveryRecord &record, const std::vector<std::unique_ptr<TDeliveryItem>> &lines);
    // The same for the header alone: the stored line rows stay as they are (an accepted delivery).
    int SaveHeader(TDeliveryRecord &record);
    // Reads the delivery and its lines (return lines positive, IsReturn set), each line with the
    // packages of the delivery's supplier; false when there is no such delivery.
    bool LoadDelivery(int id, TDeliveryRecord &record, std::vector<std::unique_ptr<TDeliveryItem>> &lines);
    // The packages the supplier delivers the line's product in (from the supply conditions).
    void FillPackageList(TDeliveryItem &line, int vendorID);

private:
    int SaveDelivery(TDeliveryRecord &record, const std::vector<std::unique_ptr<TDeliveryItem>> *newLines);
    void ReadRecord(TDeliveryRecord &record);

    TDeliverySetup FSetup;
    std::unique_ptr<TTable> FDelivery, FDelivDtl, FItemSup;
    std::unique_ptr<TKeyGen> FKeyGen, FDetailKeyGen;
    bool FHasStockID = false;
    IOrderUser *FUser = nullptr;
    bool FFittedNumberTold = false;
};

// Makes `order` (reset first) the order an acceptance makes for a document: of `vendor`, placed
// (state 1), dated `date`, under the document's number and reference, outside any category (-1),
// by `editor`, with the acceptance's mark as its GUID (DocumentSave::SideMark of the document).
// A number longer than the order number's field is never cut: the order is then numbered as the
// order model numbers a new one, and its reference is the document's, or the document's number
// when it has none.
void SetUpAcceptanceOrder(TOrder &order, int vendor, const QDate &date, const QString &number, const QString &reference, int editor,
                          const QUuid &mark);

// The order that a killed run of an acceptance stored and left, found by the acceptance's mark
// alone (never by a number, which a placed order may share); 0 when there is none. A retried
// acceptance writes over it instead of making a second order.
int FindLeftOrder(TOrderData &orders, const QUuid &mark);

// Makes the two empty delivery tables in the stock folder. The program expects them in the
// installation; the demo and the tests make them.
void CreateDeliveryTables(const QString &stockFolder);

namespace DeliveryTables {
constexpr const char *DeliveryTableName = "rtDelivery.DBF";
constexpr const char *LinesTableName = "rtDelivDetls.DBF";
// The characters a return or damage reason holds (RTRN_REASN, DMGE_REASN).
constexpr int ReasonWidth = 60;
} // namespace DeliveryTables
