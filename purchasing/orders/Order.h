#pragma once
#include "foundation/DocumentSave.h"
#include "foundation/Money.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class IOrderUser;
class TMenuOrderData;
class TOrderData;
class TOrderSource;
class TSupplierItem;
class TSupplierSource;
class TTable;
class TedOrderItem;

// One supplier order in memory: the header, its lines and its suppliers (one entry per supplier
// and product category), loaded from and saved to the order tables.
class TOrder {
public:
    // The value indexes of GetValue and SetValue.
    enum TValue : int {
        ovOrderNr = 0, ovReference, ovVatExclude, ovOrderDate, ovDeliveryDate, ovBackOrderEnabled,
        ovEditor, ovState, ovPosId, ovWareHouse,
    };

    explicit TOrder(TOrderData &dataModule);
    ~TOrder();
    TOrder(const TOrder &) = delete;
    TOrder &operator=(const TOrder &) = delete;

    // Who is asked and told; the program's message boxes unless set.
    void SetUser(IOrderUser *user) { FUser = user; }
    IOrderUser &User() const;
    // Called when the lines or the suppliers changed outside an update bracket (the grids).
    std::function<void()> OnLinesChanged, OnSuppliersChanged;
    // The grids that show the lines and the suppliers (not owned); told when the order goes.
    TOrderSource *DataSource = nullptr;
    TSupplierSource *SupplierDataSource = nullptr;

    int ID() const { return FID; }
    const QUuid &GetGuid();
    int SupplierID() const { return FSupplierID; }
    const QString &SupplierName() const { return FSupplierName; }
    bool Changed() const { return FChanged; }
    // Something was edited outside the value operations (a grid cell).
    void MarkChanged() { FChanged = true; }
    // What was set up is taken as the order's starting point (no edit of the user's).
    void ClearChanged() { FChanged = false; }
    bool ReadOnly() const { return FState != 0; }
    int CategoryID = 0;
    const QString &CategoryName() const { return FCategoryName; }
    QStringList AdviseProperties;
    int Creator = 0;
    QDateTime CreateDateTime, EditDateTime;
    QString Notes;
    Money FreeDelivery, StandartDiscount, InvoiceDiscount, PaymentDiscount, CreditLimit;

    QString OrderNr() const { return FOrderNr; }
    QString Reference() const { return FReference; }
    bool VatExclude() const { return FVatExclude; }
    QDateTime OrderDate() const { return FOrderDate; }
    QDate DeliveryDate() const { return FDeliveryDate; }
    bool BackOrderEnabled() const { return FBackOrder; }
    int Editor() const { return FEditor; }
    int State() const { return FState; }
    int PosId() const { return FPosId; }
    int WareHouse() const { return FWareHouse; }

    // Reads or writes a header value by index; every write sets Changed, an unknown index too.
    QVariant GetValue(int index) const;
    void SetValue(int index, const QVariant &value);

    int Count() const { return int(FItems.size()); }
    TedOrderItem *Items(int index) const { return FItems[size_t(index)].get(); }
    int SupplierCount() const { return int(FSuppliers.size()); }
    TSupplierItem *Suppliers(int index) const { return FSuppliers[size_t(index)].get(); }
    // Rows of the order that the last load could not rebuild; saved back unchanged.
    int KeptRowCount() const { return int(FKeptRows.size()); }

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate(bool update = true);
    void BeginSupplierUpdate() { ++FSupplierUpdateCount; }
    void EndSupplierUpdate(bool update = true);

    void Reset();
    void SetSupplierID(int supplierID);
    TedOrderItem *FindItem(int plu, int packageID) const;
    bool AddItem(int plu, int packageID, bool isEmergencyOrder, int isNewlyAdded, TedOrderItem **line = nullptr);
    bool AddItem(int plu, int packageID, bool isEmergencyOrder, TedOrderItem **line = nullptr)
    {
        return AddItem(plu, packageID, isEmergencyOrder, -1, line);
    }
    // A line of exactly this package (0: single units) on the supplier's terms for it, beside the
    // lines of the product's other packages: what came in trays and what came in units are two
    // lines. The order's line of that package when it has one; none when the product is unknown.
    TedOrderItem *AddPackageItem(int plu, int packageID, bool isEmergencyOrder);
    std::unique_ptr<TedOrderItem> CreateProduct(int plu, bool isEmergencyOrder, int packageID);
    // Lines for many products are about to be added: reads the rows of those products in one
    // pass over each table, in the tables' own order, instead of seeking each product's rows
    // (a few products among many rows are still sought). Kept until ForgetRowsAhead, or the next
    // ReadRowsAhead; nothing may write those tables meanwhile.
    void ReadRowsAhead(std::vector<int> plus);
    void ForgetRowsAhead();
    // Appends a line built elsewhere; it becomes this order's.
    TedOrderItem *Append(std::unique_ptr<TedOrderItem> line);
    void DeleteItem(int index, bool directDel);
    void Delete4Real();
    void filterNulValues();

    int OrderedItems() const;
    Money OrderedPrice() const;
    Money GetTotalBySupplierID(int supplierID, int categoryID) const;

    TSupplierItem *FindSupplier(int supplierID, int categoryID) const;
    bool AddSupplier(int supplierID, TSupplierItem **entry = nullptr);
    bool AddSupplier(int supplierID, int categoryID, TSupplierItem **entry = nullptr);
    bool UpdateSuppliers(int formerSupplierID, TedOrderItem &line);
    void DeleteSupplier(int supplierID, int categoryID);
    // The entries follow the lines again: one per supplier and category the lines still have. An
    // entry that stays keeps its place and what was entered in it; one no line uses goes.
    void RebuildSuppliers();
    void SetDeliveryDate(int categoryID, const QDate &date);
    void SetVatExclude(bool vatExclude);
    QString GetCategoryName(int categoryID) const;

    // Reads the order with that ID; false when its header row is missing. Never asks anything:
    // line rows it can not rebuild are kept for the next save.
    bool LoadOrder(int orderID);
    // Writes the order as one change of the order tables; the order ID, or 0 when none could be
    // had ("Orders table is busy.") or when an order without ID and without lines had nothing to
    // write. A failure raises EOrderError "Can not save the order. Reason: ..." and leaves the
    // stored rows as they were. With `headerWithoutLines` a new order without lines is written too
    // (a header of nothing).
    int SaveOrder(bool saveDetails, bool removeZeros, bool isEmergencyOrder, bool orderIsProcessed,
                  bool headerWithoutLines = false);

    // SaveOrder in its three steps, for a writer that stores the order in one change together with
    // rows of its own (an acceptance, the wizard's sending).
    struct TSaving {
        int ID = 0;              // the number the order is written under
        bool Fresh = false;      // just taken: rows found under it are a killed run's and go
        QString OrderNr, Reference;
        int State = 0, PosId = 0;   // what the save may change, given back when it is not written
        TDocumentVersion Version;   // the header as the save writes it
    };
    // Takes the order's number: a new order's for good, before any of its rows is written, so a
    // save that fails later leaves a gap in the numbers and never a number that the next order
    // takes as well. False, with nothing taken, when there is nothing to write or no number could
    // be had (the user is told "Orders table is busy.").
    bool BeginSave(TSaving &saving, bool removeZeros, bool headerWithoutLines = false);
    // Writes the order's rows through the document layer, the header last, every row held and
    // every value checked first. Inside a change the caller has begun (TTableChange::Begin, a
    // TDocumentSave) the rows join that change and are written by its commit. Refused when the
    // stored header is no longer the one this order read or wrote. Lines and supplier entries for
    // which `keepLine` or `keepSupplier` says false are left out of the stored order (they are
    // leaving it). A failure raises EOrderError.
    void Store(TSaving &saving, bool saveDetails, bool isEmergencyOrder,
               const std::function<bool(const TedOrderItem &)> &keepLine = {},
               const std::function<bool(const TSupplierItem &)> &keepSupplier = {});
    // After the change: written, the order has its ID and is unchanged; not written, it has its
    // former number, reference and state again.
    void EndSave(const TSaving &saving, bool written);
    // The characters a text field of the header (`supplierRow` false) or of a supplier entry
    // holds; 0 when the table does not say. A longer text is refused by the save, never cut.
    int TextWidth(bool supplierRow, const char *field) const;
    // The next save writes over the stored order `orderID` (one that a killed run of an
    // acceptance stored) instead of making a new one.
    void TakeOverStored(int orderID)
    {
        FID = orderID;
        FStoredVersion = {};
    }
    // The order's tables, for a writer that begins a change over them and other tables.
    std::vector<TTable *> Tables() const;
    // The stored header as this order last read or wrote it.
    const TDocumentVersion &StoredVersion() const { return FStoredVersion; }
    // The order's GUID, for a writer that must find its order again by it.
    void SetGuid(const QUuid &guid) { FGuid = guid; }

    // The order's own advice from planned menus, made on first use over its data module's setup.
    TMenuOrderData &MenuOrderData();

private:
    struct TKeptRow {
        QHash<QString, QVariant> Values;   // by field name, ID and ORDERID left out
    };
    void Notify();
    void SetChanged() { FChanged = true; }
    struct TProductRows;
    // The product's rows: read ahead, else sought in `scratch`.
    const TProductRows &RowsOf(int plu, TProductRows &scratch);
    std::unique_ptr<TedOrderItem> CreateProduct(int plu, const TProductRows &rows, bool isEmergencyOrder, int packageID);
    void ReadStock(TedOrderItem &line, const TProductRows &rows);
    TedOrderItem *AddCreated(int plu, int packageID, int package, bool isEmergencyOrder, int isNewlyAdded);
    void Unindex(const TedOrderItem *line);

    TOrderData &FData;
    IOrderUser *FUser = nullptr;
    int FID = 0;
    QUuid FGuid;
    QString FOrderNr, FReference;
    QDateTime FOrderDate;
    int FSupplierID = 0;
    QString FSupplierName;
    int FState = 0, FEditor = 0, FPosId = 0, FWareHouse = 0;
    // The stored header when this order last read or wrote it (its state and change stamp);
    // unknown for a new order and one taken over by TakeOverStored. A save refuses a header that
    // changed since: another window or station has saved, placed, closed or withdrawn the order.
    TDocumentVersion FStoredVersion;
    bool FBackOrder = false, FVatExclude = false, FChanged = false;
    QDate FDeliveryDate;
    QString FCategoryName;
    int FUpdateCount = 0, FSupplierUpdateCount = 0;
    std::vector<std::unique_ptr<TedOrderItem>> FItems;
    // The lines of each product in line order, so that finding a product's line does not walk
    // an advised order of tens of thousands of lines.
    QHash<int, std::vector<TedOrderItem *>> FLinesByPLU;
    std::vector<std::unique_ptr<TSupplierItem>> FSuppliers;
    std::unique_ptr<TMenuOrderData> FMenuOrderData;
    std::vector<TKeptRow> FKeptRows;
    std::unordered_map<int, TProductRows> FRowsAhead;
};

// The fields of an order's header that every save writes anew besides its state (its change
// stamp): a copy whose stored header shows other values was saved elsewhere meanwhile.
const QStringList &OrderStampFields();
