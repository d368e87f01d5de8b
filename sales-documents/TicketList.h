#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TCustomTicketContext;
class TTable;

// An owning list of tickets read from a journal table.
class TCustomTicketList {
public:
    TCustomTicketList();
    virtual ~TCustomTicketList();
    TCustomTicketList(const TCustomTicketList &) = delete;
    TCustomTicketList &operator=(const TCustomTicketList &) = delete;

    int Count() const { return int(FItems.size()); }
    TCustomTicketContext *Items(int index) const { return FItems.at(std::size_t(index)).get(); }
    // Takes the ticket; it records the list as its owner.
    TCustomTicketContext *Add(std::unique_ptr<TCustomTicketContext> ticket);
    void Clear();

    // Makes the ticket read; unset: a plain TCustomTicketContext.
    std::function<std::unique_ptr<TCustomTicketContext>()> TicketClass;
    // Called for each ticket read; a ticket whose keep flag comes back false is dropped.
    std::function<void(TCustomTicketList &, TCustomTicketContext &, bool &keep)> AfterReadContext;

    // Reads every ticket of the open table from its first ticket line (code 17) on. A ticket
    // that does not read is logged and left out, and reading goes on at the next ticket.
    void LoadFromDB(TTable &table);

private:
    std::vector<std::unique_ptr<TCustomTicketContext>> FItems;
};

// The tickets of one journal table: the archived day's SALEDATA.DBF or a given table (a till's
// live table). The table is open only while it is read or appended to.
class TTicketList : public TCustomTicketList {
public:
    TTicketList();
    ~TTicketList() override;

    // The archived journal of the business day that starts at `dayStart` (a day number with the
    // opening time); a day already loaded is not read again. False when it has none or it does
    // not open.
    bool OpenDay(double dayStart);
    // The given journal table; WorkDay becomes 0.
    bool OpenDay(const QString &folder, const QString &tableName);
    double WorkDay() const { return FWorkDay; }
    // Makes an empty journal table in the tills' layout when there is none; false with the reason
    // in `error`. Only for a table no till writes (the back office's own live table).
    static bool CreateJournal(const QString &folder, const QString &tableName, QString *error = nullptr);
    const QString &Folder() const { return FFolder; }
    const QString &TableName() const { return FTableName; }

    // The ticket of that number (of any till) in the day's journal; none when the day has no
    // journal or two or more tickets carry the number.
    TCustomTicketContext *FindContext(int ticket, double dayStart);
    // The number the next ticket of that till gets in the loaded tickets: its highest + 1, or
    // till × 1000 + 1 when it has none.
    int GetLastTicket(int pos) const;
    // Appends the ticket to the table last opened, under the next number of its till taken under
    // the table lock (the tills may append at the same time), and keeps a copy in the list. The
    // ticket gets its number. False with the reason in `error` when it could not be written;
    // nothing of it is then in the table.
    bool SaveContext(TCustomTicketContext &ticket, QString *error = nullptr);
    // As SaveContext, keeping the number the ticket carries.
    bool AppendContext(TCustomTicketContext &ticket, QString *error = nullptr);

private:
    bool Load(const QString &folder, const QString &tableName);
    bool Write(TCustomTicketContext &ticket, bool number, QString *error);

    double FWorkDay = 0;
    QString FFolder;
    QString FTableName;
};
