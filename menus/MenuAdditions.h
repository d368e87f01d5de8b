#pragma once
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <initializer_list>
#include <memory>
#include <vector>

class TMenuEntrance;
class TProductInfo;
class TTable;
class TTableChange;

// What a dated addition does to a schema's dishes.
enum TAdditionAction : int { aaAdd = 0, aaDelete = 1 };

// A set of addition actions, as the queries take them: {aaDelete} or {aaAdd, aaDelete}.
class TAdditionActions {
public:
    TAdditionActions(std::initializer_list<TAdditionAction> actions);
    bool Contains(TAdditionAction action) const { return (FBits >> int(action) & 1u) != 0; }

private:
    unsigned FBits = 0;
};

// A product added to or removed from a section of a schema for a stretch of dates, on one weekday
// (0 = Monday .. 6) or on every day (-1).
class TMenuAdditionItem {
public:
    int SchemaID = 0;
    int Section = 0;
    int PLU = 0;
    TAdditionAction Action = aaAdd;
    QDate FromDate;
    QDate ToDate;
    int Day = -1;
};

// The dated additions of MenuAdditions.dbf in the menu-maker folder, in table order, with a
// search list that files each schema, section and product once (the first addition filed keeps
// the key).
class TBaseMenuAdditionsList {
public:
    // Reads the table of `folder`; a table that cannot be read leaves the list empty (LastError).
    explicit TBaseMenuAdditionsList(const QString &folder);
    virtual ~TBaseMenuAdditionsList();
    TBaseMenuAdditionsList(const TBaseMenuAdditionsList &) = delete;
    TBaseMenuAdditionsList &operator=(const TBaseMenuAdditionsList &) = delete;

    int Count() const { return int(FItems.size()); }
    TMenuAdditionItem *Items(int index) const { return FItems.at(size_t(index)).get(); }
    const QString &LastError() const { return FLastError; }

    // Reads every row into the list; false (the list empty, LastError set and logged) when the
    // table cannot be read whole.
    bool LoadDB();
    // Empties the list and reads the table again (after other writers deleted rows).
    bool Reload();
    // Appends the item (the list takes it); with `save2DB` also a row to the table. A row that
    // cannot be written is logged and the item stays in memory only (`stored` tells). The
    // item's index.
    int AddAdditionItem(std::unique_ptr<TMenuAdditionItem> item, bool save2DB, bool *stored = nullptr);
    // The search key: schema and section as five digits each, then the product number.
    static QString CreateID(int schemaID, int section, int plu);
    // The first addition filed under the key; nullptr when none.
    TMenuAdditionItem *FindItem(const QString &key) const { return FSearchList.value(key); }

    // Additions of the schema whose action is in `actions` and which start in the week from
    // `startDate` or whose period holds `startDate`, in list order. The items stay the list's.
    std::vector<TMenuAdditionItem *> FillAdditionsList(int schemaID, TAdditionActions actions, const QDate &startDate) const;
    // Additions of the schema whose action is in `actions` and whose period holds `startDate`.
    std::vector<TMenuAdditionItem *> CheckAdditionsList(int schemaID, TAdditionActions actions, const QDate &startDate) const;

protected:
    // Writes the items' rows as one change; false (nothing written, LastError set and logged)
    // when they cannot be.
    bool StoreItems(const std::vector<std::unique_ptr<TMenuAdditionItem>> &items);
    // Stages the items' rows into `change`; they join the list once it is written. Raises the
    // table layer's error (nothing staged is then written by a Commit).
    void StageItems(std::vector<std::unique_ptr<TMenuAdditionItem>> items, TTableChange &change);
    QString FLastError;

private:
    void OpenTable();
    void StageRows(const std::vector<std::unique_ptr<TMenuAdditionItem>> &items, TTableChange &change);
    static void WriteRow(TTable &table, const TMenuAdditionItem &item);

    QString FFolder;
    std::unique_ptr<TTable> FTable;
    std::vector<std::unique_ptr<TMenuAdditionItem>> FItems;
    QMap<QString, TMenuAdditionItem *> FSearchList;
};

class TMenuAdditionsList : public TBaseMenuAdditionsList {
public:
    using TBaseMenuAdditionsList::TBaseMenuAdditionsList;
    // Records and stores an addition of the dish's schema and section for its product, or for each
    // of `products` when given, all in one change; false when they could not be stored (they are
    // then kept for this session only, LastError says why).
    bool AddEntrance(const TMenuEntrance &dish, int dayID, const QDate &fromDate, const QDate &toDate,
                     TAdditionAction action, const QList<TProductInfo *> *products = nullptr);
    // The same additions staged into `change`, which writes other tables with them: they are in
    // the list only once it is written, never when it fails. Raises the table layer's error.
    void StageEntrance(TTableChange &change, const TMenuEntrance &dish, int dayID, const QDate &fromDate, const QDate &toDate,
                       TAdditionAction action, const QList<TProductInfo *> *products = nullptr);

private:
    static std::vector<std::unique_ptr<TMenuAdditionItem>> EntranceItems(const TMenuEntrance &dish, int dayID, const QDate &fromDate,
                                                                         const QDate &toDate, TAdditionAction action,
                                                                         const QList<TProductInfo *> *products);
};

// The program's additions list over the menu-maker folder, made on first call.
TMenuAdditionsList *MenuAdditionsList();
// The program's additions list when it was made; nullptr otherwise.
TMenuAdditionsList *MenuAdditionsListIfCreated();
void FreeMenuAdditionsList();
