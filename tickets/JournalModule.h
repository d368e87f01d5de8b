#pragma once
#include "foundation/Money.h"
#include "tickets/JournalTicket.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TBinSaleDataLoader;
class TCustomTicketContext;
class TTable;

// The last-write time of a file as a day number; 0 when it can not be found.
double TimeOfFile(const QString &fileName);
// Makes the index `indexName` (on the column of that name) the table's active index, adding it
// first when the table lacks it: the table is reopened exclusively for that (the tills see the
// new tag in the production index), then shared again, and a SALEDATA.BIN that was newer than the
// SALEDATA.DBF it lies beside is stamped newer again. True; the table layer's errors pass on.
bool EnsureIndexOnField(TTable &table, const QString &indexName);
// Stamps the folder's SALEDATA.BIN two seconds after its SALEDATA.DBF; whether it was set.
bool ResetBinDate2SaledataDate(const QString &folder);
// After rows were appended to the folder's SALEDATA.DBF: a SALEDATA.BIN beside it that is not
// older would still be read for the day without them, so the table is stamped two seconds after
// it. True when the table is now the newer file (or there is no binary journal).
bool MakeSaledataNewerThanBin(const QString &folder);

// A payment method as journal payments are completed from it (VALUES.DBF, or PAYMENTS.DBF when
// the setting PaymentMode is on).
struct TJournalPaymentMethod {
    bool IsCash = false;
    Money BuyValue;         // exchange rate
    int FinAccount = 0;     // ledger account
};

// Reads the tills' journal one business day at a time, ticket by ticket: the running day from the
// live tables SALE_<station>.DBF of the data folder, a closed day from its archive folder (the
// binary journal SALEDATA.BIN when it is not older than SALEDATA.DBF and reads, else the journal
// table). One module per reader, main thread only; the business day, the archive folders and
// the VAT rates come from the data module's settings (DravikSettings).
//
// Use: OpenArchiveDay, then GetNextTicket until false, then CloseDay; ReadErrors tells what could
// not be read. Journal files are never written, except that a journal table without the N_TICKET
// index gets it (EnsureIndexOnField).
class TJournalModule {
public:
    // `dataPath`: the data folder (users, payment methods, the live tables). Throws Exception
    // "Incorrect data path" when it is no folder.
    explicit TJournalModule(const QString &dataPath);
    virtual ~TJournalModule();
    TJournalModule(const TJournalModule &) = delete;
    TJournalModule &operator=(const TJournalModule &) = delete;

    // Opens the business day that holds `day` (with `useTimePart` the moment decides, by the
    // settings OpenTime and CloseTime; without, the date): the running day or an archived one.
    // False when the day has no journal or none could be opened (then ReadErrors says why).
    bool OpenArchiveDay(bool useTimePart, double day);
    // Reads the next ticket of the open day into `ticket` (reset first; a ticket without owner
    // gets this module), with DayStamp set to the open day. False when the day holds no more
    // tickets, or the rest of a journal could not be read (noted in ReadErrors). The live tables
    // of the tills are read one after the other.
    bool GetNextTicket(TTicket &ticket);
    // The open day's first ticket, owned by the caller; none when there is none. `stamp` keeps
    // only tickets whose non-zero header fields (till, ticket, type, sale type, user, sale-type
    // number, business unit) match.
    std::unique_ptr<TTicket> GetFirstTicket(const TJournalTicketHeader *stamp = nullptr);
    // A new empty ticket read by this module, owned by the caller.
    std::unique_ptr<TTicket> CreateTicket();
    void CloseDay();

    // With details tickets are read with their full ticket model (TTicket::TicketContext), and
    // always from a journal table.
    void SetDetailInclude(bool value) { FDetailInclude = value; }
    bool DetailInclude() const { return FDetailInclude; }
    // Whether product lines take their group, brand, department, category, variety, selectors and
    // supplier from the product list (true when made). Without, they keep what the journal holds,
    // and the product list and its supplier rows are neither loaded nor waited for.
    void SetProductProperties(bool value) { FProductProperties = value; }
    bool ProductProperties() const { return FProductProperties; }
    // Asked before each ticket read from a table: the first and last ticket number to read (one
    // of them 0: that one ticket; both 0: every ticket, in the table's order).
    std::function<void(int &startTicket, int &endTicket)> OnSetTicketRange;
    // Drops the ticket-number range and reads the open table in its own order.
    void CancelTicketRange();

    // The user's system name (`full`) or name from USERS.DBF; the logged-on user's name for a
    // user that is not there.
    QString GetUserName(int user, bool full) const;
    // Completes a product read from a table from the product list (group, selectors, supplier)
    // and the product dimensions.
    void GetRetailProps(TProduct &product) const;
    // The payment method of that number; none when it is unknown.
    const TJournalPaymentMethod *PaymentMethod(int id) const;
    // The archive folder of the business day that holds `day`; empty when there is no such folder.
    QString GetDayDataPath(double day) const;
    // Opens the archived day in that folder.
    bool OpenData(const QString &dayFolder);

    // The open day (0 when none) and where it is read from.
    double CurrentDay() const { return FCurrentDay; }
    bool BinarySource() const { return FBinarySource; }
    // The journal table being read; closed while the day comes from the binary journal.
    TTable &SaleTable() const { return *FSaleTable; }
    // The record of the day-closing end line met so far; 0 until then.
    qint64 EndOfDayLine() const { return FEndOfDayLine; }
    // Each journal of the open day that could not be read, as "Can not read the journal <file>
    // of <day>. Reason: ...". Cleared when a day is opened.
    const QStringList &ReadErrors() const { return FReadErrors; }

    // The present moment, which decides the running day; tests set it.
    std::function<QDateTime()> Clock;
    // Makes the ticket model of a ticket read in detail, so that a reader in a later library keeps
    // its own model class; unset: a plain TCustomTicketContext.
    std::function<std::unique_ptr<TCustomTicketContext>()> OnNewTicketContext;

protected:
    // The ticket model of a ticket read in detail.
    virtual std::unique_ptr<TCustomTicketContext> NewTicketContext() const;

private:
    friend class TTicket;

    bool IsArchivedDay(bool useTimePart, double day) const;
    // The business day the tills sell on now: the live tables hold its tickets.
    QDate RunningDay() const;
    bool OpenJournalTable(const QString &path);
    bool OpenNextLiveTable();
    void EndLiveSearch();
    void ApplyTicketRange();
    bool ReadBinaryTicket(TTicket &ticket);
    void CompleteBinaryTicket(TTicket &ticket) const;
    void FillFromProductList(TProduct &product) const;
    // The products' supplier numbers come with the item-supply side table, loaded in the
    // background: on the main thread its pass is waited for (or made) before the first product
    // line that takes its properties from the product list.
    void EnsureSupplierNumbers() const;
    void CompletePayment(TPayment &payment, bool fromBinary) const;
    void NoteReadError(const QString &file, const QString &message);
    void LoadUsers();
    void LoadPaymentMethods();
    void LoadProductDimensions();

    QString FRootPath;
    mutable bool FSupplierNumbersReady = false;
    double FCurrentDay = 0;
    std::unique_ptr<TTable> FSaleTable;
    std::unique_ptr<TBinSaleDataLoader> FBinDataLoader;
    bool FBinarySource = false;
    QString FBinaryPath;
    bool FDetailInclude = false;
    bool FProductProperties = true;
    qint64 FEndOfDayLine = 0;
    QStringList FLiveTables;        // the tills' live tables still to read; empty: no search
    bool FSearchOpen = false;
    bool FRangeApplied = false;     // the ticket range asked for last is in force on the open table
    int FRangeStart = 0, FRangeEnd = 0;
    QStringList FReadErrors;

    struct TUserNames {
        QString Name;
        QString SysName;
    };
    QHash<int, TUserNames> FUsers;
    QHash<int, TJournalPaymentMethod> FPaymentMethods;
    bool FProdDimActive = false;
    QHash<qint64, std::vector<std::uint32_t>> FDimensions;
};
