#include "sales-documents/TicketList.h"

#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "foundation/DBQUtils.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "tickets/JournalColumns.h"
#include "tickets/JournalModule.h"
#include "tickets/SaleDoc.h"
#include "tickets/TicketModel.h"
#include "tickets/TicketNumbers.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

TCustomTicketList::TCustomTicketList() = default;
TCustomTicketList::~TCustomTicketList() = default;

TCustomTicketContext *TCustomTicketList::Add(std::unique_ptr<TCustomTicketContext> ticket)
{
    ticket->Owner = this;
    FItems.push_back(std::move(ticket));
    return FItems.back().get();
}

void TCustomTicketList::Clear()
{
    FItems.clear();
}

void TCustomTicketList::LoadFromDB(TTable &table)
{
    table.First();
    while (!table.Eof() && table.FieldByName(QStringLiteral("N_CODE")).AsInteger() != N_CODE_FIRSTLINE)
        table.Next();
    while (!table.Eof()) {
        std::unique_ptr<TCustomTicketContext> ticket = TicketClass ? TicketClass() : std::make_unique<TCustomTicketContext>();
        const qint64 start = table.RecNo();
        try {
            ticket->Load(table);
        } catch (const std::exception &error) {
            if (TLogger *log = Logger())
                log->LogErrorFmt(QStringLiteral("Ticket at record %1 of %2 not read: %3"), start, table.TableName(), QString::fromUtf8(error.what()));
            // Load leaves the table past what it read; a ticket that stopped on its first row
            // must not hold the reading up.
            if (table.RecNo() == start && !table.Eof())
                table.Next();
            continue;
        }
        bool keep = true;
        if (AfterReadContext)
            AfterReadContext(*this, *ticket, keep);
        if (keep)
            Add(std::move(ticket));
    }
}

// ---- one journal table ----

TTicketList::TTicketList() = default;
TTicketList::~TTicketList() = default;

bool TTicketList::Load(const QString &folder, const QString &tableName)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(tableName);
    table.SetReadOnly(true);
    try {
        if (!table.Exists())
            return false;
        table.Open();
        Clear();
        LoadFromDB(table);
    } catch (const std::exception &error) {
        if (TLogger *log = Logger())
            log->LogErrorFmt(QStringLiteral("Can not read the journal %1. Reason: %2"), QDir(folder).filePath(tableName), QString::fromUtf8(error.what()));
        return false;
    }
    FFolder = folder;
    FTableName = tableName;
    return true;
}

bool TTicketList::OpenDay(double dayStart)
{
    if (dayStart == FWorkDay && FWorkDay != 0)
        return true;
    const QString folder = DravikSettings().GetArchiveFolder(DayNumberToDateTime(dayStart).date());
    if (!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("SALEDATA.DBF"))))
        return false;
    if (!Load(folder, QStringLiteral("SALEDATA.DBF")))
        return false;
    FWorkDay = dayStart;
    return true;
}

bool TTicketList::OpenDay(const QString &folder, const QString &tableName)
{
    FWorkDay = 0;
    return Load(folder, tableName);
}

bool TTicketList::CreateJournal(const QString &folder, const QString &tableName, QString *error)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(tableName);
    try {
        if (table.Exists())
            return true;
        AddJournalFieldDefs(table.FieldDefs());
        table.CreateTable();
        return true;
    } catch (const std::exception &failure) {
        if (error)
            *error = TSaleDoc::TableReason(table, failure);
        return false;
    }
}

TCustomTicketContext *TTicketList::FindContext(int ticket, double dayStart)
{
    if (!OpenDay(dayStart))
        return nullptr;
    TCustomTicketContext *found = nullptr;
    for (int i = 0; i < Count(); ++i) {
        if (Items(i)->FTicket != ticket)
            continue;
        if (found)
            return nullptr;
        found = Items(i);
    }
    return found;
}

int TTicketList::GetLastTicket(int pos) const
{
    int highest = 0;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->FPOS == pos)
            highest = std::max(highest, int(Items(i)->FTicket));
    return (highest == 0 ? pos * 1000 : highest) + 1;
}

bool TTicketList::SaveContext(TCustomTicketContext &ticket, QString *error)
{
    return Write(ticket, true, error);
}

bool TTicketList::AppendContext(TCustomTicketContext &ticket, QString *error)
{
    return Write(ticket, false, error);
}

bool TTicketList::Write(TCustomTicketContext &ticket, bool number, QString *error)
{
    TTable table;
    table.SetDatabaseName(FFolder);
    table.SetTableName(FTableName);
    try {
        if (FTableName.isEmpty() || !table.Exists())
            throw Exception(QStringLiteral("There is no journal table %1.").arg(QDir(FFolder).filePath(FTableName)));
        table.Open();
        {
            // The number is taken and the ticket appended under one lock: a till appending at the
            // same time can not take the same number.
            TTableLock lock(table);
            if (number) {
                const int highest = std::max(HighestTicketNumber(table, ticket.FPOS), [&] {
                    return GetLastTicket(ticket.FPOS) - 1;
                }());
                ticket.SetTicket((highest == 0 ? ticket.FPOS * 1000 : highest) + 1);
            }
            ticket.CheckSave(table);
            ticket.Save(table);
        }
        table.Close();
        // A closed day with a binary journal beside its table is read from the newer of the two.
        if (FTableName.compare(QLatin1String("SALEDATA.DBF"), Qt::CaseInsensitive) == 0 && !MakeSaledataNewerThanBin(FFolder))
            throw Exception(QStringLiteral("The ticket %1 is written, but SALEDATA.BIN beside it is newer and hides it from the reports; "
                                           "the table's time could not be set.")
                                .arg(ticket.FTicket));
    } catch (const std::exception &failure) {
        if (error)
            *error = TSaleDoc::TableReason(table, failure);
        return false;
    }
    auto copy = std::make_unique<TCustomTicketContext>();
    copy->Assign(ticket);
    Add(std::move(copy));
    return true;
}
