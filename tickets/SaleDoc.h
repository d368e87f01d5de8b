#pragma once
#include "foundation/DocumentSave.h"
#include "foundation/Money.h"
#include "foundation/qGridModel.h"
#include "tickets/SaleItem.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TProductInfo;
class TSaleDoc;
class TTable;

namespace SaleDocument {
// A shared table of the folder `database`, on the index tag `index` when the table has one, else
// on an index in memory over that field; in file order without one. Throws when it does not open.
std::unique_ptr<TTable> OpenIndexed(const QString &database, const QString &name, const QString &index, bool readOnly);
} // namespace SaleDocument

// The lines of a sale document in a grid: one record per top-level line, each column's tag is the
// line's value ID (TSaleItem::GetValue). Without a document it shows nothing.
class TSaleDocSource : public TqGridModel {
public:
    explicit TSaleDocSource(TSaleDoc *owner, QObject *parent = nullptr);

    TSaleDoc *Owner() const { return FOwner; }
    // Everything is read again (the document's lines changed in bulk).
    void DataChanged() { ResetRows(); }
    void LineAdded(int record) { InsertRecordRow(record); }
    void LineChanged(int record) { RefreshRecordRow(record); }
    void BeginRemoveLine(int record) { BeginRemoveRecordRow(record); }
    void EndRemoveLine() { EndRemoveRecordRow(); }
    // The document is going: nothing shows any more.
    void Detach();

protected:
    int GridRecordCount() const override;
    QVariant GridValue(int record, int itemHandle) const override;
    void GridSetValue(int record, int itemHandle, const QVariant &value) override;

private:
    TSaleDoc *FOwner;
};

// A sale document: an ordered list of sale lines with the header values they price themselves
// by (price level, VAT mode, take-out mode, document and client discount percentages). It adds
// products with their linked product and menu components, joins like lines, computes every
// line's discounts by the installation's discount sequence, and stores itself in a header and a
// detail table whose names the document classes give (a document without table names is kept in
// memory only).
//
// The detail rows of one document are numbered 1 to n, a line before its sub-lines, each naming
// its parent line's number (0 at the top level).
class TSaleDoc : public TSaleItemOwner {
public:
    explicit TSaleDoc(const QString &dataPath);
    ~TSaleDoc() override;
    TSaleDoc(const TSaleDoc &) = delete;
    TSaleDoc &operator=(const TSaleDoc &) = delete;

    // ---- the lines ----
    int Count() const { return int(FItems.size()); }
    TSaleItem *GetItems(int index) const { return FItems.at(std::size_t(index)).get(); }
    TSaleItem *Items(int index) const { return GetItems(index); }
    // Removes and frees a line, at any depth; a line not in the document is left alone.
    void DeleteItem(TSaleItem *line);
    // Takes a line, at any depth, out of the document and hands it over; null when it is not in it.
    std::unique_ptr<TSaleItem> ExtractItem(TSaleItem *line);
    // Frees every line.
    void Clear();
    // The stored rows the lines take: every line with all its sub-lines.
    int RecordCount() const;
    Money GetTotalNetto() const;
    Money TotalNetto() const { return GetTotalNetto(); }

    // Changes inside the bracket reach the grid once, at its end.
    void BeginUpdate() { ++FUpdateCounter; }
    void EndUpdate();
    TSaleDocSource *DataSource() const { return FDataSource.get(); }

    // A line of the product with the quantity, its linked product and its menu components; joined
    // with a like line or appended. False when the product is not in the product table: nothing
    // is added.
    bool AddProduct(TProductInfo *product, int quantity);
    // Offers the line to the document's lines in order; the first that joins it takes its
    // quantity (true: the caller drops the offered line).
    bool JoinItem(const TSaleItem &line);

    // ---- the header ----
    int ID() const { return FID; }
    void SetID(int id) { FID = id; }
    double DocDate() const { return FDocDate; }     // a day number
    void SetDocDate(double dayNumber) { FDocDate = dayNumber; }
    int CreateBy = 0;                               // the user that made the document
    double CreateAt = 0;                            // when it was made, a day number
    const QString &DataPath() const { return FDataPath; }

    int ClientID() const { return FClientID; }
    // The client of that number from the clients module: a client with sales terms brings its
    // discount as the client discount percentage; an unknown number gives no client (0) and no
    // client discount. Without the clients module only the number is kept. The document keeps
    // the number, not the client object: the module frees its objects when it reads them again.
    void SetClientID(int id);

    // Each setter stores the value and passes it to every line; the percentages recompute the
    // discounts of every line, a price level that does not change does nothing.
    void SetDiscountPercent(Money percent);
    void SetClientDiscountPercent(Money percent);
    void SetPriceLevel(int level);
    void SetVatInclude(bool include);
    void SetTakeOut(bool takeOut);
    // The part of the document discount percentage that an amount promotion added.
    Money FPromoPercent;

    // ---- the discount sequence ----
    // Recomputes the discounts of every line.
    void CalculateDiscounts();
    // The four steps of the sequence on the line's own `amount`, then the product's cap; the
    // amounts go into the line's step fields and FDiscount.
    void CalculateItemDiscount(TSaleItem &line, Money amount);

    // ---- events ----
    // Called with a new line before it is joined or appended (the linked-products choice).
    std::function<void(TSaleItem &)> BeforeAddProduct;
    // A quantity change rescaled the line's sub-lines.
    std::function<void(TSaleItem &)> OnChangeDetails;

    // ---- the stored document ----
    // Saving, deleting and closing go through the document layer (foundation/DocumentSave.h): the
    // document's tables are locked at once and held to the end, a new document's number is taken
    // for good before any row, the stored header is read again under its lock and a copy that is
    // no longer the stored one (accepted, closed or erased elsewhere since it was read) is refused
    // with the reason, the lines take the document's rows by position and the header, with the
    // state, goes last. A failure shows "Can not <save|load|delete> document. Reason: <table>:
    // ..." and leaves the stored rows as they were.
    TTable *DocTable() const { return FDocTable.get(); }
    TTable *DetailTable() const { return FDetailTable.get(); }
    // Opens the tables not open yet; false (after an error box) when one can not be opened.
    virtual bool OpenDataSet();
    // The lines, then the header, as one change. Made while another change of this thread has
    // begun (an acceptance that saves its side documents with it), the save joins that change and
    // the outer change writes it.
    bool SaveToDataSet();
    // The detail table to save into, already open on its DocID index (a table open before is
    // closed): a caller whose change also writes other rows of that file shares its one table.
    void UseDetailTable(std::unique_ptr<TTable> table);
    // Reads the stored document `id` into the document (the lines already there stay). False
    // without a message when there is no such document; a failed read adds no line.
    bool LoadFromDataSet(int id);
    // One document of the lines of several stored ones; document and client percentages that
    // differ between them give 0. True when the lines of any were read.
    bool LoadRange(const QList<int> &ids);
    // The header row and every detail row of the document; false without a message when there is
    // no such document. The document this one read is deleted only while it is stored as read.
    bool DeleteFromDataSet(int id);
    // The same for a document listed as `listed` (a list page's row), which it must still be.
    bool DeleteStored(int id, const TDocumentVersion &listed);
    // Stores `state` in the header of document `id`, listed as `listed` (a list page closing
    // it), which it must still be; else, or when it is gone, "Can not close document. Reason:
    // <table>: ..." and nothing written.
    bool CloseStored(int id, const TDocumentVersion &listed, int state);
    // Closes and forgets both tables; the next use opens them again.
    void CloseDataSet();
    // The stored header as this document last read or wrote it (unknown for a new document).
    const TDocumentVersion &StoredVersion() const { return FVersion; }
    // The reason of the last failed save, load or delete; empty after a success.
    const QString &LastError() const { return FLastError; }
    // Off: a failed save, load or delete shows no box and leaves its reason in LastError, for a
    // caller that reports the larger step it was part of.
    void SetShowFailures(bool show) { FShowFailures = show; }
    bool ShowFailures() const { return FShowFailures; }
    // The reason of a failed table operation, naming the table.
    static QString TableReason(const TTable &table, const std::exception &error);

    // ---- TSaleItemOwner ----
    int PriceLevel() const override { return FPriceLevel; }
    bool VatInclude() const override { return FVatInclude; }
    bool TakeOut() const override { return FTakeOut; }
    Money DiscountPercent() const override { return FDiscountPercent; }
    Money ClientDiscountPercent() const override { return FClientDiscountPercent; }
    void DoDiscounts(TSaleItem &line) override;
    std::unique_ptr<TSaleItem> CreateSaleItem() override;
    TSaleItem *FindByID(int docID, int lineID) override;
    void AppendItem(std::unique_ptr<TSaleItem> line) override;
    void ChangeDetails(TSaleItem &line) override;

protected:
    // The header and detail table file names in the data path; empty: no such table.
    virtual QString DocTableName() const { return QString(); }
    virtual QString DetailTableName() const { return QString(); }
    // Other tables the save writes, locked with the document's (AddTable).
    virtual void AddSavedTables(TDocumentSave &save) {}
    // After the stored header is held (`held`; false for a new document or one not stored) and
    // before any row is given: the document class fits its number and refuses what it may not
    // write (save.Fail).
    virtual void PrepareSave(TDocumentSave &save, bool held) {}
    // Why the document is no longer the one read: `storedState` is the state stored now, -1 when
    // it is no longer stored.
    virtual QString ChangedElsewhere(int storedState) const;
    // The state the header is written with; a document class without one keeps the stored state.
    virtual int StateToStore(const TDocumentSave &save, bool held) const { return held ? save.Stored().State : 0; }
    // Writes the document class's header columns into the current header row; false (LastError
    // set) refuses the save.
    virtual bool OnSaveHeader() { return true; }
    // Rows of other tables that a save writes with the document, in the same change, after its
    // lines and before its header row (side documents saved here join the change); a failure
    // raises (save.Fail or save.Step) and ends the save unwritten.
    virtual void StageWithDocument(TDocumentSave &save) {}
    // Reads the document class's header columns from the current header row.
    virtual bool LoadHeader() { return true; }
    virtual bool LoadDetails(int id);
    // The ID of a new document; 0 makes its save fail.
    virtual int GetDocumentID() { return 0; }

    // The header row of that ID becomes current; false when there is none.
    bool SeekHeader(int id);
    void SetLastError(const QString &reason) { FLastError = reason; }
    // Whether the stored header is still the one this document read (true for a document not
    // stored yet), looked at under its lock; false with the reason in LastError when it is not.
    // `storedState` gets the state stored now (-1 when none).
    bool StoredAsRead(int &storedState);
    // Ends the running save with `reason` as it stands (a side document's whole reason).
    [[noreturn]] static void FailSave(const QString &operation, const QString &reason);

    // Header values as stored, without repricing the lines or computing their discounts again (a
    // header being read before its lines).
    void KeepPriceLevel(int level) { FPriceLevel = level; }
    void KeepVatInclude(bool include) { FVatInclude = include; }
    void KeepDiscountPercent(Money percent) { FDiscountPercent = percent; }
    void KeepClientDiscountPercent(Money percent) { FClientDiscountPercent = percent; }

private:
    bool Delete(int id, const TDocumentVersion &expected);
    // The product table's row of the product becomes current; false when it can not be read.
    bool FindProduct(const TProductInfo &product);
    void LoadMenu(TSaleItem &line);
    void CalculateMenuDiscount(TSaleItem &menu);
    void DropLinesFrom(int count);
    // Shows "Can not <FAction>. Reason: <FLastError>" when there is a reason.
    void ReportFailure(int buttons) const;
    void NotifyChanged();
    int IndexOf(const TSaleItem *line) const;

    std::vector<std::unique_ptr<TSaleItem>> FItems;
    int FUpdateCounter = 0;
    std::unique_ptr<TTable> ProductTable;
    std::unique_ptr<TTable> MenuTable;
    QString FDataPath;
    std::unique_ptr<TTable> FDocTable;
    std::unique_ptr<TTable> FDetailTable;
    int FClientID = 0;
    int FID = 0;
    double FDocDate = 0;
    bool FVatInclude = false;
    bool FTakeOut = false;
    int FPriceLevel = 1;
    Money FDiscountPercent;
    Money FClientDiscountPercent;
    QString FLastError;
    QString FAction;   // what the running save, load or delete does, for its error box
    bool FShowFailures = true;
    TDocumentVersion FVersion;
    bool FNewNumber = false;   // FID was taken for a document not stored yet
    std::unique_ptr<TSaleDocSource> FDataSource;
};
