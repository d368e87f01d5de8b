#pragma once
#include "reports/framework/BaseReport.h"
#include "reports/framework/ProgressDlg.h"
#include "reports/framework/ReportDataModule.h"

#include <QElapsedTimer>
#include <QStringList>
#include <exception>
#include <memory>
#include <vector>

class TReportFilter;

// "Gathering report data": the loop that feeds a report tree. For one period it walks the business
// days from the first to the last and lets one data module per data kind of the run read each
// day's records, which it hands to the root report. It runs on the GUI thread inside its modal
// window and lets pending events run at the start of the first day and then, at a day's start or
// after a record, once EventInterval() passed since they last ran (asking the event loop costs more
// than reading a ticket), so the window repaints and Cancel is heard. The stop flag is read after
// every record and every day. The group report makes one pump for a run and calls Execute for
// each used period. Only one pump gathers at a time.
//
// A record that can not be read ends that module's day (the journal of a running day goes on with
// the next till); the day is logged, the next day is read, and the client report is marked
// incomplete (TBaseReport::DataIncomplete).
class TReportDataPump : public TProgressDlg {
public:
    // `factory` makes the module of each data kind; the program's modules by default.
    explicit TReportDataPump(QWidget *parent = nullptr, TReportDataModuleFactory factory = CreateStandardReportDataModule);
    ~TReportDataPump() override;

    // Runs one period: period `refID`, the data kinds 0 to 7 of `dataTypeSet`, the ticket range of
    // `filter` (may be null) for the sales module, the records to `client` (the root report), from
    // `fromDate` to `toDate` (day numbers, swapped when reversed, cut to whole days). True when the
    // period was read to its end; false when the user cancelled, when another run is gathering or
    // when there is no client. An exception of the client report ends the run and passes on.
    bool Execute(int refID, const TReportDataTypeSet &dataTypeSet, TReportFilter *filter, TBaseReport *client,
                 double fromDate, double toDate);

    // The modules of the current (or last) run, in data-kind order.
    const std::vector<std::unique_ptr<TReportDataModule>> &ReportModuleList() const { return FReportModuleList; }
    // What the last run could not read, one line a failure; not empty: the data are incomplete.
    const QStringList &ReadErrors() const { return FReadErrors; }
    bool Incomplete() const { return !FReadErrors.isEmpty(); }

    // Whether some pump is gathering now.
    static bool Gathering();

    // The least time between two event runs while records are read, in milliseconds.
    int EventInterval() const { return FEventInterval; }
    void SetEventInterval(int milliseconds) { FEventInterval = milliseconds; }

protected:
    // Lets pending events run (the window repaints, Cancel is handled).
    virtual void ProcessPendingEvents();

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    enum class TState { Idle, Running, Done };

    TReportDataModule *GetDataModule(int dataType);
    void StartPump();
    void RunPeriod();
    void RunDay(double day);
    void ReadModuleDay(TReportDataModule &module, double day);
    // Lets pending events run unless they ran less than EventInterval ago.
    void PauseForEvents();
    // Runs one step of a module; a failure is noted as a read error of that day. False on failure.
    template <class Step>
    bool ModuleStep(TReportDataModule &module, double day, Step step);
    void TakeReadErrors(TReportDataModule &module);

    TReportDataModuleFactory FFactory;
    std::vector<std::unique_ptr<TReportDataModule>> FReportModuleList;
    TReportDataTypeSet FDataTypeSet;
    double FFromDate = 0;
    double FToDate = 0;
    TBaseReport *FClient = nullptr;
    int FReference = 0;
    bool StopIt = false;
    int StartTicketNr = 0;
    int EndTicketNr = 0;
    TState FState = TState::Idle;
    QStringList FReadErrors;
    std::exception_ptr FClientError;
    QElapsedTimer FSinceEvents;
    int FEventInterval = 20;
    unsigned FPauses = 0;   // calls of PauseForEvents, to read the clock at every 16th
};
