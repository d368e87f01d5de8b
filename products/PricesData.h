#pragma once
#include "foundation/Money.h"
#include "platform/db/Table.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class TProductInfo;
class TProductPrice;
class TTableChange;

// One planned price of a product for one day, or (ID -1, no date) the product's current values.
// Prices are held as shown: negated for a negative-price product.
class TPrices {
public:
    int ID = 0;                       // the row's ID; -1 the defaults entry; 0 not stored yet
    QDate Date;                       // null for the defaults entry
    std::array<Money, 8> N{};         // price levels 1 to 8
    std::array<int, 8> Comission{};   // commission numbers 1 to 5; 0 none
    std::array<int, 8> Bonus{};
    TProductPrice *Pr = nullptr;

    bool IsDefaults() const { return ID == -1; }
    // Copies the prices, commissions and bonuses of another entry.
    void AssignValues(const TPrices &from);
    // Stores the planned price under `plu` in Newprices.dbf (a new ID when not stored yet); the
    // defaults entry is never stored. An error is shown in a box and answers false.
    bool SaveMe(int plu, TTable &table);
    // The same row given to `change` instead of written; a price not stored yet is numbered
    // under the lock of a TNewPricesBatch, which must be held until the change is in. Raises the
    // table layer's error (a row another program holds).
    void StageMe(int plu, TTable &table, TTableChange &change);
    // Gives `change` the delete of the planned price's row; nothing when the table has none.
    void StageDelete(TTable &table, TTableChange &change);

private:
    void StoreRow(int plu, TTable &table, TTableChange *change);
};

// A product and its entries: 0 the defaults, then its planned prices by day.
class TProductPrice {
public:
    int PLU = 0;
    QString Name, Article, Barcode, Brand, Department, Category, Variety;
    std::array<QString, 4> Selectors;   // descriptions of the free selectors 1 to 4
    bool Negative = false;              // prices stored as magnitudes, shown negated

    // A new entry for the day (null: the defaults), kept in day order.
    TPrices *AddMe(const QDate &date);
    // The entry with that ID; null for 0 or when none has it.
    TPrices *GetPrices(int id) const;
    // The first planned price of that day; null when none.
    TPrices *PricesByDate(const QDate &date) const;
    TPrices *Defaults() const { return FPrices.empty() ? nullptr : FPrices.front().get(); }
    int GetCount() const { return int(FPrices.size()); }
    TPrices *GetItem(int index) const { return FPrices[size_t(index)].get(); }
    // Drops the entry from memory (its row is gone already).
    void Forget(TPrices *entry);
    // Puts an entry whose date changed back into day order.
    void Resort();

private:
    std::vector<std::unique_ptr<TPrices>> FPrices;
};

// The products the planner has looked at; at most one entry per product.
class TProductPriceList {
public:
    TProductPrice *AddMe(int plu);
    TProductPrice *GetProduct(int plu) const { return FByPlu.value(plu); }
    int Count() const { return int(FItems.size()); }
    TProductPrice *GetProductPrice(int index) const { return FItems[size_t(index)].get(); }
    bool ExistProductForDate(const QDate &date) const;
    // Appends every product's planned price of that day; the list's count.
    int GetProductsWithPricesForDate(QList<TPrices *> &list, const QDate &date) const;
    void Remove(TProductPrice *product);

private:
    std::vector<std::unique_ptr<TProductPrice>> FItems;
    QHash<int, TProductPrice *> FByPlu;
};

// The planned prices of one planner page: Newprices.dbf of the retail folder, the products it
// names (read from the product table) and their barcodes. Nothing here applies a planned price.
class TPricesData {
public:
    TPricesData(const QString &dataPath, const QString &retailPath);
    ~TPricesData();
    TPricesData(const TPricesData &) = delete;
    TPricesData &operator=(const TPricesData &) = delete;

    // Opens the tables, finds their fields and reads the days that have planned prices; true on an
    // error (shown in a box), after which the module stays closed.
    bool Haserrors();
    bool Active() const { return FActive; }
    bool ConnectTables(bool activate);

    QString GetFirstBarcode(int plu);
    // The product of a barcode: the code as registered, else for a code of more than 7 characters
    // beginning with "21" its first 7 characters (price barcodes); 0 when none.
    int GetPLUByBarcode(const QString &code);
    // Reads the barcode table again (an import looks codes up after another program added some).
    void LoadBarcodes();
    TProductInfo *CheckPLU(int plu) const;
    // The product's entry, made from the product table on first use; null when the product is not
    // there.
    TProductPrice *GetProductInfo(int plu, bool &negative);

    bool LoadNewPricesDates();
    // Loads the planned prices of the days (or, without days, of `date` unless it is loaded).
    void LoadNewPricesForDate(const QSet<QDate> *days, const QDate &date);
    void LoadNewPricesForDateRange(const QDate &from, const QDate &until);
    void UpdatePriceDate(const QDate &date);
    void UpdatePriceDates(const QSet<QDate> &days);
    void UpdatePriceDates(const QDate &from, const QDate &until);
    // Deletes a planned price (its row, then the entry); a product left with only its defaults
    // leaves the list. False when the row could not be deleted (shown in a box).
    bool DeletePlannedPrice(TPrices *entry);
    // Deletes the rows of the planned prices as one change, then the entries (as above); false,
    // with every row and entry kept, when one row could not be deleted (shown in a box).
    bool DeletePlannedPrices(const QList<TPrices *> &entries);
    // Moves the planned prices to `newDate` as one change, a product's other planned price of that
    // day deleted with it; false, with every row and entry as it was, when one row could not be
    // written (shown in a box).
    bool MovePlannedPrices(const QList<TPrices *> &moved, const QDate &newDate);

    TProductPriceList &ProductPriceList() { return FList; }
    TTable &TableNewPrices() { return FNewPrices; }
    const QSet<QDate> &DatesList() const { return FDates; }

    // Field positions (-1: missing) of Newprices.dbf and of the product table, found on opening.
    struct TFieldIndexes {
        int ID = -1, PLU = -1, Date = -1;
        std::array<int, 8> Price{}, Comission{}, Bonus{};
    };
    const TFieldIndexes &NpFieldIndexes() const { return FNp; }

private:
    void GetFieldIndexes();
    void ReadPlannedRow(TTable &table, const QSet<QDate> *days, const QDate &date);

    QString FDataPath, FRetailPath;
    TTable FProducts, FNewPrices, FNewPricesReadOnly;
    TFieldIndexes FNp;
    struct TProductFields {
        int PLU = -1, Name = -1, Article = -1, Brand = -1, Department = -1, Category = -1, Variety = -1, Negative = -1;
        std::array<int, 8> Price{}, Comission{}, Bonus{};
        std::array<int, 4> Selector{};
    } FPr;
    QHash<int, qint64> FProductRows;   // record number of each product, read on first use
    QHash<QString, int> FPluByBarcode;
    QHash<int, QString> FFirstBarcode;
    bool FBarcodesRead = false;
    bool FActive = false;
    TProductPriceList FList;
    QSet<QDate> FDates;
};

// Field values as the planner reads and writes them: the default for a missing field (-1) or
// an unreadable value; writing to a missing field does nothing.
Money LoadCurrencyDef(TTable &table, int index, Money def);
int LoadIntegerDef(TTable &table, int index, int def);
void SaveCurrency(TTable &table, int index, Money value);
void SaveInteger(TTable &table, int index, int value);
void SaveDate(TTable &table, int index, const QDate &value);

// The key a planned price sorts by in a product's list: "YYYYMMDD", empty for the defaults.
QString PricesDateKey(const QDate &date);

// Creates Newprices.dbf in `folder` with its ID index; without `levels` only ID, PLU, DATE and
// the prices (a table of an older installation).
void CreateNewPricesTable(const QString &folder, bool levels = true);

// Holds the table lock of Newprices.dbf over many stores (an import): no other program appends
// meanwhile, so the stores take no lock of their own and read no new rows.
class TNewPricesBatch {
public:
    explicit TNewPricesBatch(TTable &table);
    ~TNewPricesBatch();
    TNewPricesBatch(const TNewPricesBatch &) = delete;
    TNewPricesBatch &operator=(const TNewPricesBatch &) = delete;

private:
    TTable &FTable;
    const TTable *FOuter;
};
