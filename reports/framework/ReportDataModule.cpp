#include "reports/framework/ReportDataModule.h"

#include "core/DravikData.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "foundation/logging.h"
#include "reports/framework/CheckDataModule.h"
#include "reports/framework/CheckDataModuleEx.h"
#include "reports/framework/OrderedDataModule.h"
#include "reports/framework/EntranceData.h"
#include "reports/framework/StockReportData.h"
#include "tickets/JournalModule.h"
#include "tickets/JournalTicket.h"

#include <QDateTime>
#include <cmath>
#include <utility>

QString ReportDayText(double day)
{
    return FormatDateTime(QStringLiteral("c"), DayNumberToDateTime(std::floor(day)), ProgramFormatSettings());
}

// --- TReportDataModule ---------------------------------------------------------------------------

TReportDataModule::~TReportDataModule() = default;

QStringList TReportDataModule::TakeReadErrors()
{
    return std::exchange(FReadErrors, {});
}

void TReportDataModule::NoteReadError(const QString &text)
{
    Logger()->LogError(text);
    FReadErrors << text;
}

std::unique_ptr<TReportDataModule> CreateStandardReportDataModule(int dataType)
{
    switch (dataType) {
    case rdSales:
        return std::make_unique<TSalesDataModule>();
    case rdCheck:
        return std::make_unique<TCheckDataModule>();
    case rdTables:
        return std::make_unique<TTablesDataModule>();
    case rdRooms:
        return std::make_unique<TRoomsDataModule>();
    case rdCheckEx:
        return std::make_unique<TCheckDataModuleEx>();
    case rdClients:
        return std::make_unique<TClientsDataModule>();
    case rdStock:
        return std::make_unique<TStockReportDataModule>();
    case rdEntrance:
        return std::make_unique<TEntranceDataModule>();
    default:
        return nullptr;
    }
}

// --- TSalesDataModule ----------------------------------------------------------------------------

TSalesDataModule::TSalesDataModule()
    : TReportDataModule(rdSales), FJournal(std::make_unique<TJournalModule>(DravikSettings().DataPath))
{
    FJournal->OnSetTicketRange = [this](int &startNr, int &endNr) { DoTicketRange(startNr, endNr); };
    FTicket = FJournal->CreateTicket();
}

TSalesDataModule::~TSalesDataModule() = default;

TReportRecord TSalesDataModule::GetData()
{
    return TReportRecord(FTicket.get());
}

bool TSalesDataModule::OpenDay(double day, bool /*lastDay*/)
{
    FDay = day;
    FLastStation = 0;
    FLastTicket = 0;
    bool opened = false;
    try {
        opened = FJournal->OpenArchiveDay(false, day);
    } catch (const std::exception &error) {
        NoteReadError(QStringLiteral("The report data of %1 are incomplete: %2")
                          .arg(ReportDayText(day), QString::fromUtf8(error.what())));
    }
    NoteJournalErrors(0);
    return opened;
}

bool TSalesDataModule::GetNextData()
{
    const qsizetype known = FJournal->ReadErrors().size();
    bool read = false;
    try {
        read = FJournal->GetNextTicket(*FTicket);
    } catch (const std::exception &error) {
        // The journal answers its own failures; anything else ends the day all the same.
        FTicket->Reset();
        NoteJournalErrors(known);
        NoteReadError(QStringLiteral("The report data of %1 are incomplete: %2")
                          .arg(ReportDayText(FDay), QString::fromUtf8(error.what())));
        return false;
    }
    NoteJournalErrors(known);
    if (read) {
        FLastStation = FTicket->TicketHeader.nPOS;
        FLastTicket = FTicket->TicketHeader.nTicket;
    }
    return read;
}

void TSalesDataModule::NoteJournalErrors(qsizetype from)
{
    const QStringList &errors = FJournal->ReadErrors();
    for (qsizetype i = from; i < errors.size(); ++i) {
        const QString where = FLastTicket != 0
            ? QStringLiteral("after ticket %1 of station %2").arg(FLastTicket).arg(FLastStation)
            : QStringLiteral("before the day's first ticket");
        NoteReadError(QStringLiteral("The report data of %1 are incomplete: the journal fails %2. %3")
                          .arg(ReportDayText(FDay), where, errors[i]));
    }
}

void TSalesDataModule::CloseDay()
{
    FJournal->CloseDay();
}

bool TSalesDataModule::PrepareEndData()
{
    FTicket->Reset();
    return true;
}

void TSalesDataModule::SetDetail(bool value)
{
    FDetail = value;
    FJournal->SetDetailInclude(value);
}

void TSalesDataModule::SetProductProperties(bool value)
{
    FJournal->SetProductProperties(value);
}

void TSalesDataModule::SetTicketRange(int startNr, int endNr)
{
    FStartNr = startNr;
    FEndNr = endNr;
}

void TSalesDataModule::CancelTicketRange()
{
    FStartNr = 0;
    FEndNr = 0;
    FJournal->CancelTicketRange();
}

void TSalesDataModule::DoTicketRange(int &startNr, int &endNr) const
{
    startNr = FStartNr;
    endNr = FEndNr;
}
