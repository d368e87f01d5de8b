#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class TConceptPrice;
class TConceptPriceProduct;
class TDBTableWatcher;
class TDmTableIdGenerator;
class TLocationConceptBunitDatePrices;
class TLocationProduct;
class TTable;

// The concept and location price tables of the data folder (ConceptPrices.DBF,
// PriceRaiseDiscount.DBF), read into the caches of LocationPrices.h and written row by row; and the
// watch on them: once a second (while watching) a table file changed by another program drops the
// caches and calls the change callback once. The program's own saves are not reported.
// Main thread only.
class TDmConcepts : public QObject {
public:
    explicit TDmConcepts(const QString &dataPath, QObject *parent = nullptr);
    ~TDmConcepts() override;

    const QString &DataPath() const { return FDataPath; }

    // Reads ConceptPrices.DBF into ConceptPriceProductList when it has not been read since the
    // caches were made. A table that is missing gives no concept prices; one that can not be read
    // is logged and gives none either.
    void LoadConceptPriceTable();
    // The product's concept prices (the table read first when needed); null when it has none.
    TConceptPriceProduct *LoadConceptPrices(int plu);
    // Reads PriceRaiseDiscount.DBF into LocationProductList and LocationGroupList likewise.
    void LoadLocationTable();
    // The product's or group's location rows; null when it has none.
    TLocationProduct *LoadLocationProduct(int objectId, bool isGroup);

    // Writes one level of a concept price (every level when `level` is below 1) into the product's
    // row for that concept, appending the row when there is none. Raises the table layer's error;
    // the row is then left as it was.
    void SaveConceptPrice(const TConceptPrice &price, int level);
    // The same for several concept prices (one cell of several concepts) as one change: a row
    // another program holds leaves every row as it was.
    void SaveConceptPrices(const QList<const TConceptPrice *> &prices, int level);
    // Writes the record into its row (found by its row ID), or appends a row with a new ID from
    // the table's counter, taken under the table lock with the append. Raises the table layer's
    // error; the row is then left as it was and the record keeps its row ID.
    void SaveLocationConceptBunitDatePrices(TLocationConceptBunitDatePrices &record);
    // The same for several records (each once) as one change: a refused value or a row another
    // program holds leaves every row as it was and every record with its row ID; `failed` then
    // tells which record was refused (-1: none in particular, e.g. the table was held).
    void SaveLocationPrices(const std::vector<TLocationConceptBunitDatePrices *> &records, qsizetype *failed = nullptr);

    // Called after another program changed the tables (and the caches were dropped); none: nobody.
    void SetCallBackProc(std::function<void()> callback) { FCallBack = std::move(callback); }
    // Starts or stops the watch (it runs from the module's creation on).
    void SetWatchTablesChanges(bool on);
    bool WatchTablesChanges() const;
    // One look at the table files, as the watch's timer takes it.
    void CheckTablesChanged();
    QTimer &WatchTimer() const { return *FTimer; }

private:
    // Opens a table of the data folder on that index; false when the file is missing.
    bool OpenTable(TTable &table, const QString &indexName);
    // Creates the table from its definitions when the data folder lacks it, and opens it.
    void EnsureWritable(TTable &table, const QString &indexName, bool concepts);
    void CloseTables();
    // The next row ID of PriceRaiseDiscount.DBF; called with the table locked.
    int NextRowId();
    void SetLocationFields(TTable &table, const TLocationConceptBunitDatePrices &record);
    // Takes the files' present state as seen, unless they changed before this program's own write.
    void AfterOwnWrite(bool changedBefore);
    bool TablesChanged() const;
    void RenewWatchers();

    QString FDataPath;
    std::unique_ptr<TTable> FConceptPrices;       // ConceptPrices.DBF, index PLU
    std::unique_ptr<TTable> FLocationLoad;        // PriceRaiseDiscount.DBF, read only
    std::unique_ptr<TTable> FLocationWrite;       // PriceRaiseDiscount.DBF, index ID
    std::unique_ptr<TDmTableIdGenerator> FIdGenerator;
    int FIdCounterRow = 0;
    std::unique_ptr<TDBTableWatcher> FLocationWatcher;
    std::unique_ptr<TDBTableWatcher> FConceptWatcher;
    std::function<void()> FCallBack;
    bool FWatching = true;
    QTimer *FTimer;
};

// The program's module, made on first use over the data module's data folder.
TDmConcepts *DmConcepts();
// Frees it with the caches (the data module's end; tests that change the data folder).
void FreeDmConcepts();
