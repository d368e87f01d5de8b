#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class TOrder;
class TOrderData;
class TProductInfo;
class TRetailSeekStock;
class TTable;

// The unattended "MakeHistoryOrder" run: one supplier order of every stock product that needs
// ordering, with the quantity its order history or its stock levels advise rounded to the
// supplier's packages, plus the lines of the order import file named in Sales.ini; saved once at
// the end. Nothing is shown: what the order model would tell a user goes to the program log and,
// while the import runs, to the import log "OrderImport.log" beside the import file.
class TMakeOrderByHistory {
public:
    // The order data module on the program's folders, station and user; raises EOrderError when
    // the order tables do not open.
    TMakeOrderByHistory();
    ~TMakeOrderByHistory();
    TMakeOrderByHistory(const TMakeOrderByHistory &) = delete;
    TMakeOrderByHistory &operator=(const TMakeOrderByHistory &) = delete;

    // The whole run: select, propose, import, save. An order that could not be saved raises
    // EOrderError ("Can not save the order. Reason: ..."), so the run ends with an error status.
    static void Execute();

    // Adds a line per product with the advised quantity under `source` ("H": history).
    void AddList(const QList<TProductInfo *> &products, const QString &source);
    // Reads the import file, applies its lines and writes "OrderImport.log" beside it when there
    // is anything to say.
    void CSVImport(const QString &fileName);
    // Applies one line of the import file (`lineNumber` counted from 1; 0: no line prefix).
    void ImportData(const QString &code, int quantity, int lineNumber, QStringList &log);
    // Sets the run's header values and saves the order; its ID.
    int SaveOrder();
    // Adds the advice text of the ordering settings to the order.
    void GetAdviseControls();
    // The stock location of this station: the first location valid for it; 0 when none is.
    int GetStockID();
    // The stock seek dialog that selects the products, made (never shown) on first use.
    TRetailSeekStock &GetSeekDialog();

    TOrderData &OrderData() { return *FOrderData; }
    TOrder &Order();

private:
    class TBatchUser;
    void Note(const QString &text, int lineNumber, QStringList &log) const;

    std::unique_ptr<TOrderData> FOrderData;
    std::unique_ptr<TBatchUser> FUser;
    std::unique_ptr<TRetailSeekStock> FSeekStock;
    std::unique_ptr<TTable> BarTable;
};
