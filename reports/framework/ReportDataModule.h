#pragma once
#include "reports/framework/BaseReport.h"

#include <QStringList>
#include <functional>
#include <memory>

class TJournalModule;
class TTicket;

// A day-data module: reads the records of one data kind (rdSales ... rdClients) one business day
// at a time for the data pump, which hands each record to the root report. The record is one
// object the module reuses; a report copies what it keeps.
//
// The pump calls, per period: StartData once; per day OpenDay, GetNextData until false (GetData
// after each true), CloseDay; after the last day PrepareEndData (a true answer hands GetData to the
// reports once more, as the closing record) and StopData. A module whose records can not all be
// read notes it (NoteReadError) and answers as if the day ended; the pump marks the run incomplete.
class TReportDataModule {
public:
    explicit TReportDataModule(int dataType) : FDataType(dataType) {}
    virtual ~TReportDataModule();
    TReportDataModule(const TReportDataModule &) = delete;
    TReportDataModule &operator=(const TReportDataModule &) = delete;

    int DataType() const { return FDataType; }
    TReportRecord Data() { return GetData(); }

    // The current record.
    virtual TReportRecord GetData() = 0;
    // Before the first day of a period (day numbers, whole days).
    virtual void StartData(int refID, double fromDate, double toDate) {}
    // Opens the records of one business day; `lastDay` for the last day of the period. False
    // when the day has no records to read.
    virtual bool OpenDay(double day, bool lastDay) = 0;
    // Moves to the next record; false at the end of the day.
    virtual bool GetNextData() = 0;
    virtual void CloseDay() = 0;
    // After the last day; `canceled` when the user stopped the run.
    virtual void StopData(int refID, bool canceled) {}
    // Whether the module has a closing record after the last day.
    virtual bool PrepareEndData() { return false; }

    // What could not be read since the last call, one line a failure naming the day; the pump
    // takes them after each day.
    QStringList TakeReadErrors();

protected:
    // Notes (and logs) that records could not be read.
    void NoteReadError(const QString &text);

private:
    int FDataType;
    QStringList FReadErrors;
};

// A business day as the pump shows it and its read errors name it: the program's short date.
QString ReportDayText(double day);

// Makes the module of one data kind; null for a kind that has none.
using TReportDataModuleFactory = std::function<std::unique_ptr<TReportDataModule>(int dataType)>;

// The program's module of each data kind (the kinds are added here as they are built).
std::unique_ptr<TReportDataModule> CreateStandardReportDataModule(int dataType);

// The tills' tickets (rdSales): every ticket the journal module reads for a business day, from
// the live tables, the binary journal or the archived journal table. The record is a TTicket.
class TSalesDataModule : public TReportDataModule {
public:
    // Reads the journal of the data folder (the DRAVIK database). Throws Exception "Incorrect
    // data path" when it is no folder.
    TSalesDataModule();
    ~TSalesDataModule() override;

    TReportRecord GetData() override;
    // Opens the business day that holds the date; `lastDay` is not used.
    bool OpenDay(double day, bool lastDay) override;
    // The next ticket of the day. A ticket that can not be read ends the day (a live day goes on
    // with the next till's table) and is noted with the day and the last ticket read.
    bool GetNextData() override;
    void CloseDay() override;
    // Empties the ticket: the closing record is one empty ticket.
    bool PrepareEndData() override;

    TTicket &Ticket() const { return *FTicket; }
    TJournalModule &Journal() const { return *FJournal; }

    // With detail, tickets are read from the journal tables with their full ticket model.
    bool Detail() const { return FDetail; }
    void SetDetail(bool value);
    // Whether product lines take their group, classification and supplier from the product list
    // (true when made); without, the list is neither loaded nor waited for.
    void SetProductProperties(bool value);
    // The ticket numbers the journal reads (one of them 0: that one ticket; both 0: all).
    void SetTicketRange(int startNr, int endNr);
    void CancelTicketRange();

private:
    void DoTicketRange(int &startNr, int &endNr) const;
    // Notes the journal's read errors from index `from` on.
    void NoteJournalErrors(qsizetype from);

    std::unique_ptr<TJournalModule> FJournal;
    std::unique_ptr<TTicket> FTicket;
    bool FDetail = false;
    int FStartNr = 0;
    int FEndNr = 0;
    double FDay = 0;
    // The last ticket handed out on the open day, to say where a journal failed.
    int FLastStation = 0;
    int FLastTicket = 0;
};
