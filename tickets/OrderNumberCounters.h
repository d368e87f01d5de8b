#pragma once
#include <QString>
#include <memory>
#include <vector>

class TCustomTicketContext;
class TCustomTicketItem;
class TTable;

// The order-number counter of one print group: the tills number the orders each kitchen or bar
// printer gets, and a product line keeps its number and the print group that gave it.
class TOrderNumberCounter {
public:
    virtual ~TOrderNumberCounter() = default;
    QString FName;
    int PrintGroupId = 0;
    const QString &Name() const { return FName; }
    // Takes the name (column NAME) from the table's current row.
    virtual void LoadFromTable(TTable &Table);
    virtual void Init(TTable &Table);
};

// A counter of the print-group table: Init takes the name and the group number (column ID).
class TtrOrderNumberCounter : public TOrderNumberCounter {
public:
    void LoadFromTable(TTable &Table) override;
    void Init(TTable &Table) override;
};

// A counter and the highest order number a ticket has of it.
struct TCounterValuePair {
    const TOrderNumberCounter *Counter = nullptr;   // not owned; none for an unknown print group
    int Value = 0;
};

// The counters, in the order they were added; the list owns them.
class TOrderNumberCounterList {
public:
    TOrderNumberCounterList() = default;
    virtual ~TOrderNumberCounterList() = default;
    TOrderNumberCounterList(const TOrderNumberCounterList &) = delete;
    TOrderNumberCounterList &operator=(const TOrderNumberCounterList &) = delete;

    int Count() const { return int(FItems.size()); }
    TOrderNumberCounter *Items(int Index) const { return FItems.at(std::size_t(Index)).get(); }
    TOrderNumberCounter *FindByPrintGroupId(int APrintGroupId) const;
    // A new counter of this list's class, added.
    TOrderNumberCounter *CreateItem();
    // Initialises every counter from the table.
    virtual void InitCounters(TTable &Table);

    // The ticket's order numbers: each print group once with its highest number, the groups by
    // their highest number, highest first; ", " between them, or with names "<name>: <number>"
    // one a line (a group without counter shows only its number). Empty without order numbers.
    QString GetOrderNumbersForTicket(const TCustomTicketContext &AContext, bool AWithNames) const;
    // The product lines (tree order, sub-lines included) with distinct order numbers per print
    // group, highest number first; lines of equal numbers keep their tree order. Not owned.
    std::vector<const TCustomTicketItem *> GetItemListWithDifferentOrderNumbers(const TCustomTicketContext &AContext) const;

protected:
    virtual std::unique_ptr<TOrderNumberCounter> GetCounterClass() const;

private:
    std::vector<std::unique_ptr<TOrderNumberCounter>> FItems;
};

// The counters of the print groups. The first one made is the program's list until it is freed.
class TpvOrderNumberCounterList : public TOrderNumberCounterList {
public:
    TpvOrderNumberCounterList();
    ~TpvOrderNumberCounterList() override;
    // The counters so far, then one per row of the print-group table, from the first row.
    void InitCounters(TTable &APrintGroupsTable) override;
    // Reads PrintGroups.DBF of the folder (the configuration folder); false, logged, when it
    // cannot be read.
    bool InitFromFolder(const QString &Folder);

protected:
    std::unique_ptr<TOrderNumberCounter> GetCounterClass() const override;
};

// The program's counter list; null while there is none.
TOrderNumberCounterList *OrderNumberCounterList();
