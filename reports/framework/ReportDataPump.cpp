#include "reports/framework/ReportDataPump.h"

#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "reports/framework/ReportFilter.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace ReportDataPumpDetail {

// The pump that is gathering now, if any: a report started from the events the pump lets run
// must not start a second run.
const TReportDataPump *GatheringPump = nullptr;

struct TGatheringMark {
    explicit TGatheringMark(const TReportDataPump *pump) { GatheringPump = pump; }
    ~TGatheringMark() { GatheringPump = nullptr; }
    TGatheringMark(const TGatheringMark &) = delete;
    TGatheringMark &operator=(const TGatheringMark &) = delete;
};

// The data kinds a pump reads: bits 0 to 7 of a run's set.
constexpr int PumpedDataKinds = 8;

} // namespace ReportDataPumpDetail

using namespace ReportDataPumpDetail;

TReportDataPump::TReportDataPump(QWidget *parent, TReportDataModuleFactory factory)
    : TProgressDlg(parent), FFactory(factory ? std::move(factory) : CreateStandardReportDataModule)
{
    setWindowTitle(Translate(QStringLiteral("Gathering report data")));
    setModal(true);
    connect(CancelBtn(), &QPushButton::clicked, this, [this] { StopIt = true; });
}

TReportDataPump::~TReportDataPump()
{
    while (!FReportModuleList.empty())
        FReportModuleList.pop_back();
}

bool TReportDataPump::Gathering()
{
    return GatheringPump != nullptr;
}

TReportDataModule *TReportDataPump::GetDataModule(int dataType)
{
    for (const auto &module : FReportModuleList)
        if (module->DataType() == dataType)
            return module.get();
    auto module = FFactory(dataType);
    if (!module) {
        Logger()->Log(QStringLiteral("The report data of kind %1 can not be read: there is no data module for it").arg(dataType),
                      ltWarning);
        return nullptr;
    }
    FReportModuleList.push_back(std::move(module));
    return FReportModuleList.back().get();
}

bool TReportDataPump::Execute(int refID, const TReportDataTypeSet &dataTypeSet, TReportFilter *filter,
                              TBaseReport *client, double fromDate, double toDate)
{
    if (Gathering()) {
        Logger()->LogError(QStringLiteral("A report asked for its data while another report gathers; it gets none"));
        return false;
    }
    if (!client || !std::isfinite(fromDate) || !std::isfinite(toDate))
        return false;
    const TGatheringMark mark(this);
    FDataTypeSet = dataTypeSet;
    FFromDate = std::floor(std::min(fromDate, toDate));
    FToDate = std::floor(std::max(fromDate, toDate));
    StartTicketNr = filter ? filter->StartTicket() : 0;
    EndTicketNr = filter ? filter->EndTicket() : 0;
    FClient = client;
    FReference = refID;
    FReadErrors.clear();
    FClientError = nullptr;

    // The modules and the journal reader are made once per period.
    while (!FReportModuleList.empty())
        FReportModuleList.pop_back();
    for (int kind = 0; kind < PumpedDataKinds; ++kind)
        if (FDataTypeSet.test(std::size_t(kind)))
            GetDataModule(kind);
    // Reports that read their tickets as the journal holds them spare the product list.
    const bool productProperties = client->ProductPropertiesUsed();
    for (const auto &module : FReportModuleList)
        if (auto *sales = dynamic_cast<TSalesDataModule *>(module.get())) {
            sales->SetProductProperties(productProperties);
            if (StartTicketNr != 0 || EndTicketNr != 0)
                sales->SetTicketRange(StartTicketNr, EndTicketNr);
            else
                sales->CancelTicketRange();
        }

    const double days = FToDate - FFromDate;
    ProgressBar()->setRange(0, int(std::min(days, double(std::numeric_limits<int>::max()))));
    ProgressBar()->setValue(0);
    FState = TState::Idle;
    const int result = exec();
    FState = TState::Idle;
    FClient = nullptr;
    if (FClientError)
        std::rethrow_exception(std::exchange(FClientError, nullptr));
    return result == QDialog::Accepted;
}

void TReportDataPump::showEvent(QShowEvent *event)
{
    TProgressDlg::showEvent(event);
    if (FState == TState::Idle)
        QMetaObject::invokeMethod(this, [this] { StartPump(); }, Qt::QueuedConnection);
}

void TReportDataPump::closeEvent(QCloseEvent *event)
{
    StopIt = true;
    event->ignore();
}

void TReportDataPump::reject()
{
    StopIt = true;
}

void TReportDataPump::ProcessPendingEvents()
{
    QCoreApplication::processEvents();
}

void TReportDataPump::PauseForEvents()
{
    // A year is hundreds of thousands of records: the clock is read at every 16th.
    if (FSinceEvents.isValid() && FEventInterval > 0 && (++FPauses & 15) != 0)
        return;
    if (FSinceEvents.isValid() && FSinceEvents.elapsed() < FEventInterval)
        return;
    ProcessPendingEvents();
    FSinceEvents.start();
}

void TReportDataPump::StartPump()
{
    // A second show of the window, or a start left over from an earlier period, does nothing.
    if (FState != TState::Idle || !isVisible())
        return;
    FState = TState::Running;
    StopIt = false;
    FSinceEvents.invalidate();
    try {
        RunPeriod();
    } catch (...) {
        FClientError = std::current_exception();
        StopIt = true;
    }
    FState = TState::Done;
    done(StopIt ? QDialog::Rejected : QDialog::Accepted);
}

void TReportDataPump::RunPeriod()
{
    for (const auto &module : FReportModuleList)
        ModuleStep(*module, FFromDate, [&] { module->StartData(FReference, FFromDate, FToDate); });
    for (double day = FFromDate; day <= FToDate; day += 1) {
        RunDay(day);
        if (StopIt)
            break;
        // Painted when events next run: a forced repaint a day cost a third of the reading.
        ProgressBar()->setValue(std::min(ProgressBar()->value() + 1, ProgressBar()->maximum()));
    }
    if (StopIt)
        return;
    for (const auto &module : FReportModuleList) {
        bool endData = false;
        TReportRecord data;
        ModuleStep(*module, FToDate, [&] {
            endData = module->PrepareEndData();
            if (endData)
                data = module->GetData();
        });
        if (endData) {
            FClient->BeforeProcessData(FReference, module->DataType(), data, true);
            FClient->ProcessEndData(FReference, module->DataType(), data);
        }
    }
    for (const auto &module : FReportModuleList) {
        ModuleStep(*module, FToDate, [&] { module->StopData(FReference, StopIt); });
        TakeReadErrors(*module);
    }
    FClient->OnDataEnd();
}

void TReportDataPump::RunDay(double day)
{
    CurrentDataLabel()->setText(ReportDayText(day));
    PauseForEvents();
    for (const auto &module : FReportModuleList)
        ReadModuleDay(*module, day);
}

void TReportDataPump::ReadModuleDay(TReportDataModule &module, double day)
{
    const int dataType = module.DataType();
    FClient->PreProcessData(FReference, dataType, &module);
    bool opened = false;
    if (ModuleStep(module, day, [&] { opened = module.OpenDay(day, day == FToDate); }) && opened) {
        for (;;) {
            bool next = false;
            TReportRecord data;
            const bool read = ModuleStep(module, day, [&] {
                next = module.GetNextData();
                if (next)
                    data = module.GetData();
            });
            if (!read || !next)
                break;
            FClient->BeforeProcessData(FReference, dataType, data, false);
            FClient->ProcessData(FReference, dataType, data);
            PauseForEvents();
            if (StopIt)
                break;
        }
    }
    ModuleStep(module, day, [&] { module.CloseDay(); });
    TakeReadErrors(module);
}

template <class Step>
bool TReportDataPump::ModuleStep(TReportDataModule &module, double day, Step step)
{
    try {
        step();
        return true;
    } catch (const std::exception &error) {
        const QString text = QStringLiteral("The report data of %1 are incomplete: the records of data kind %2 "
                                            "could not be read. Reason: %3")
                                 .arg(ReportDayText(day))
                                 .arg(module.DataType())
                                 .arg(QString::fromUtf8(error.what()));
        Logger()->LogError(text);
        FReadErrors << text;
        FClient->AddDataReadError(text);
        return false;
    }
}

void TReportDataPump::TakeReadErrors(TReportDataModule &module)
{
    for (const QString &text : module.TakeReadErrors()) {
        FReadErrors << text;
        FClient->AddDataReadError(text);
    }
}
