#pragma once
#include "foundation/qComputedRows.h"
#include "reports/framework/BaseReport.h"
#include "tickets/TicketModel.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QDialog;
class TDetailUI;
class TMask;
class TOrderNumberCounterList;
class TTable;

// One ticket of the detail report with its lines. The first line's name holds the day folder of
// the archived SALEDATA.DBF it was read from; a ticket without one (the running day) is never
// changed.
//
// A month holds hundreds of thousands of lines, so the listed tickets keep their lines packed
// (every field of every line, and the tree, byte for byte as read: nothing is joined); the header
// values stay. The line searches below open the lines first; code that walks the lines itself
// calls Unpack. Pack folds them away again.
class TTicketObject : public TCustomTicketContext {
public:
    // Marked for invoice since the report was opened.
    bool Selected = false;

    // Both change only the form the lines are held in, not the ticket: they are const.
    bool Packed() const { return !FPackedLines.isEmpty(); }
    void Pack() const;
    // Rebuilds the lines as they were packed; nothing when they are not packed.
    void Unpack() const;

    // The folder (with its trailing "/") of the journal table the ticket lies in; empty when the
    // ticket was not read from an archived day.
    QString DayFolder() const;
    // The first product line, depth first through the lines and their sub-lines, with that
    // product number, or whose name or long name matches the mask; none when there is none.
    const TCustomTicketItem *FindProduct(qint64 plu) const;
    const TCustomTicketItem *FindProduct(const TMask &mask) const;
    // The first top-level line with the code, else the first direct sub-line with it of each
    // top-level line in turn.
    const TCustomTicketItem *FindItem(int code) const;
    // Whether any top-level line carries the correction flag.
    bool HasCorrection() const;
    // The name of the first top-level ticket remark; empty without one.
    QString Remark() const;

protected:
    std::unique_ptr<TCustomTicketItem> NewItem() const override;

private:
    QByteArray FPackedLines;
};

// The tickets of the report in the order read; the list owns them.
//
// A month lists tens of thousands of tickets: a column value is asked of OnGetValue when it is
// wanted (painted, sorted by, previewed, exported), from the ticket's header values and the
// report's names. Only what is read from the lines (the discount, the correction, the remark, the
// order numbers) is taken when the ticket is added, before its lines are packed.
class TDetailTicketList {
    struct TEntry {
        std::unique_ptr<TTicketObject> Ticket;
        // The values read from the lines; `Taken` has a bit set for each one OnGetValue supplied.
        QString Remark, OrderNumbers;
        Money Discount;
        bool Correction = false;
        quint8 Taken = 0;
    };
    using TEntries = std::vector<TEntry>;

public:
    TDetailTicketList();
    ~TDetailTicketList();
    TDetailTicketList(const TDetailTicketList &) = delete;
    TDetailTicketList &operator=(const TDetailTicketList &) = delete;

    int Count() const { return int(FItems->size()); }
    TTicketObject *Items(int index) const;
    int IndexOf(const TTicketObject *ticket) const;
    // Appends the ticket: the values of its lines are taken (OnGetValue) and its lines packed. Its index.
    int Add(std::unique_ptr<TTicketObject> ticket);
    void Clear();

    // Supplies the value of a column tag for a ticket; true when it did.
    std::function<bool(const TTicketObject &ticket, int tag, QVariant &value)> OnGetValue;
    // The value of a column of DetailColumns() for the ticket (amounts as raw money).
    QVariant Value(const TTicketObject &ticket, int tag) const;
    // The value of the column at `column` of DetailColumns() for the ticket at `index` (amounts
    // as Money).
    QVariant ColumnValue(int index, int column) const;
    // Reads the values of the tickets listed now, in `order` (list indexes), on demand: the reader
    // keeps those tickets when the list is cleared, and answers Null once the list is gone.
    // `reader(row, column)` is ColumnValue of the ticket at `order[row]`.
    std::function<QVariant(int row, int column)> Reader(std::vector<int> order) const;
    // Opens the lines of one ticket (the one the form shows) and packs the lines of the ticket
    // opened before; none packs it only.
    void KeepOpen(TTicketObject *ticket);

private:
    QVariant EntryValue(const TEntry &entry, int column) const;

    // Shared with the readers of the tickets listed then; Clear starts a new one.
    std::shared_ptr<TEntries> FItems;
    // Held by the list alone: a reader reads while it lives.
    std::shared_ptr<const TDetailTicketList *> FAlive;
    TTicketObject *FOpen = nullptr;
};

// The detail grid's rows over the ticket list: one row a ticket (its key the ticket's index in the
// list), one column a tag of DetailColumns() with the list's value (amounts as Money). While the
// report gathers it shows no rows, so a view never sees the list grow under it.
class TDetailRows : public TqComputedRows {
public:
    explicit TDetailRows(TDetailTicketList &list, QObject *parent = nullptr);

    // The ticket of a row of these rows (in their sort), and of any index whose key is a ticket's.
    TTicketObject *Ticket(int row) const;
    TTicketObject *TicketOf(const QModelIndex &index) const;
    // The list index of the ticket of an index whose key is a ticket's; -1 for none.
    int ListIndex(const QModelIndex &index) const;
    int Tag(int column) const;
    int ColumnOfTag(int tag) const;
    // Empties the grid and freezes it until EndFullUpdate.
    void BeginFullUpdate();
    void EndFullUpdate();
    bool Updating() const { return FFrozen; }
    // The ticket at `index` of the list was appended.
    void TicketAdded(int index);
    // The ticket's row is drawn anew (a mark for invoice).
    void TicketChanged(int index);

private:
    TDetailTicketList &FList;
    bool FFrozen = false;
};

// The columns of the detail grid: tag and caption (untranslated), in the grid's order.
struct TDetailColumn {
    int Tag;
    const char *Caption;
};
const std::vector<TDetailColumn> &DetailColumns();

// The moment of a day number in local time, as DayNumberToDateTime gives it. A local QDateTime
// asks the system for the zone at every construction (the zone file read again), which a month
// would pay for each ticket: each day's offset from UTC is asked once and kept in `dayOffsets` (by
// Julian day), and the day's moments carry it. A day whose offset changes (summer time begins or
// ends) is left to the system.
QDateTime DetailLocalMoment(double dayNumber, QHash<qint64, int> &dayOffsets);

// Creates InvTicket.DBF (the tickets marked for invoicing) in `folder` with the columns the
// report writes; an existing table is replaced. Throws EDBEngineError.
void CreateInvTicketTable(const QString &folder);

// The detail report (report kind 4): every ticket of the report period read in detail, shown on
// its selection form (TDetailUI), where a ticket is printed, deleted (an annulled copy
// appended), corrected, completed by a new ticket or marked for invoicing.
class TDetailData : public TBaseReport {
public:
    TDetailData(TBaseReport *owner, TSelections *viewList);
    ~TDetailData() override;

    bool GetChanged() override { return false; }
    void LoadFromStream(TReportStream &) override {}
    void SaveToStream(TReportStream &) const override {}
    // Gathers when the data are not valid yet, shows the form bound to the tickets; a journal
    // that could not be read is said in an error box (the tickets read stay listed).
    void Open() override;
    void ResetReportData() override;
    void OnStartReport() override;
    bool DoPreProcessData(int refID, int dataType, TReportDataModule *dataModule) override;
    bool DoProcessData(int refID, int dataType, const TReportRecord &data) override;
    // The tickets are listed as the journal holds them.
    bool UsesProductProperties() const override { return false; }
    void DoDataEnd() override;
    // The tickets as the form's grid shows them (its filter, order and columns) in a new tab.
    void GetReport(TReportFrame *view) override;
    // The page's record commands.
    void Add() override;
    void Change() override;
    void Delete() override;

    // 1 when the ticket may be changed or deleted; 0 with the reason otherwise.
    int CanChange(const TTicketObject &ticket, QString &reason) const;
    // Appends the annulled copy one second after the ticket and lists it: its index, or -1 with
    // the reason in `error` (nothing written, the list unchanged).
    int DeleteTicket(const TTicketObject &ticket, QString *error = nullptr);
    // Runs the correction on the ticket's day table; the index of the last result listed, or -1.
    int ChangeTicket(const TTicketObject &ticket);
    // Runs the new-ticket dialog at the report's last day; the new ticket's index, or -1.
    int AddTicket();
    // Appends the ticket to InvTicket.DBF of the invoice folder; false when it was not (said in
    // an error box).
    bool MarkForInvoice(TTicketObject &ticket);

    // The rights of the logged-on user: the group's commands on the report page, or the data
    // module's for a user without group.
    static bool CanAddTicket();
    static bool CanChangeTicket();
    static bool CanDelTicket();
    // The moment AddTicket gives the new ticket: the first period's last day (today at the
    // latest) at the close of the business day.
    QDateTime NewTicketMoment() const;

    TDetailTicketList &TicketList() { return FTicketList; }
    TDetailRows &DataSource() const { return *FDataSource; }
    TDetailUI *Form() const;
    bool Eod() const { return FEod; }

    static constexpr int ReportPageID = 69;
    static constexpr int CMD_ADD_TICKET = 13;
    static constexpr int CMD_CHANGE_TICKET = 14;
    static constexpr int CMD_ERASE_TICKET = 15;

private:
    bool GetDetailValue(const TTicketObject &ticket, int tag, QVariant &value) const;
    QString ClientName(int clientID) const;
    // Looks the clients up in one read of the clients table and keeps their names.
    void LookUpClients(const QSet<int> &clientIDs) const;
    // Names the clients of the tickets gathered since the report began.
    void NamePendingClients();
    void LoadUsers();
    void LoadOrderNumberCounters();
    int AddCopy(const TCustomTicketContext &source, const QString &folder);

    struct TUserNames {
        QString Name, SysName;
    };
    QHash<int, TUserNames> FUsers;
    mutable QHash<int, QString> FClientNames;
    // Offsets from UTC of the days met in this run; see DetailLocalMoment.
    mutable QHash<qint64, int> FDayOffsets;
    // The clients of tickets gathered while the names were not known yet: looked up together when
    // the gathering ends, so that a big shop's clients table is read once, keeping those alone.
    mutable QSet<int> FPendingClients;
    std::unique_ptr<TOrderNumberCounterList> FCounters;
    std::unique_ptr<TTable> InvTicketTable;
    TDetailTicketList FTicketList;
    std::unique_ptr<TDetailRows> FDataSource;
    bool FEod = false;
};
