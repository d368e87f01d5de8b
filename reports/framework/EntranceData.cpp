/*
 * Feeds a report with the granted passes of the entrance journal, one business day at a time.
 * OpenDay reads the whole journal into the ticket list and closes the table; GetNextData then
 * moves an index that starts before the first action, and GetData hands out the action at that
 * index. The calls therefore run OpenDay, GetNextData until it answers false, then CloseDay. While
 * loading, each barcode is looked up in two subscription tables, which the constructor opens and
 * which stay open from day to day.
 */
#include "reports/framework/EntranceData.h"

#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "products/StockInfo.h"
#include "reports/framework/ReportPeriod.h"

#include <cmath>

// --- TEntranceTicketList -------------------------------------------------------------------------

QString TEntranceTicketList::VisitKey(const TEntranceAction &action)
{
    // The floor drops the time, so passes of card 2001 at 45000.25 and 45000.75 share the key
    // "45000_2001".
    return QString::number(qint64(std::floor(action.ActionDate))) + u'_' + action.Barcode;
}

// Passes of 2, 5 and 3 persons on one card and day leave VisitorCount 5 on the first action and 0
// on the other two, so a sum over the list counts the card once. ActionDate, Barcode and Qty must
// be set before the call, since the key and the count are taken from them here.
void TEntranceTicketList::Add(std::unique_ptr<TEntranceAction> action)
{
    // Taken before the move, which leaves `action` null.
    TEntranceAction *added = action.get();
    FItems.push_back(std::move(action));
    const QString key = VisitKey(*added);
    if (TEntranceAction *visit = FVisitors.value(key)) {
        visit->VisitorCount = std::max(visit->VisitorCount, added->Qty);
        return;
    }
    added->VisitorCount = added->Qty;
    FVisitors.insert(key, added);
}

void TEntranceTicketList::Clear()
{
    // The lookup holds plain pointers to actions that FItems owns, so it is emptied first.
    // Pointers obtained from Items or FindEntranceItem are dead after this.
    FVisitors.clear();
    FItems.clear();
}

TEntranceAction *TEntranceTicketList::FindEntranceItem(const QString &visitKey) const
{
    return FVisitors.value(visitKey);
}

// --- TEntranceDataModule -------------------------------------------------------------------------

namespace EntranceDataDetail {

// No folder is set here because it changes with the day; OpenDay sets it before each opening.
std::unique_ptr<TTable> JournalTable()
{
    auto table = std::make_unique<TTable>();
    table->SetTableName(QStringLiteral("EntJournal.DBF"));
    table->SetReadOnly(true);
    return table;
}

// Tells a missing column or a bad field value from a failure to read the table. OpenDay raises an
// Exception for the former but only notes the latter and goes on without the day.
bool IsRowError(const EDBEngineError &error)
{
    return error.ErrorCode() == TDbErrorCode::FieldNotFound || error.ErrorCode() == TDbErrorCode::InvalidValue;
}

} // namespace EntranceDataDetail

TEntranceDataModule::TEntranceDataModule()
    : TReportDataModule(rdEntrance), JornalTable(EntranceDataDetail::JournalTable())
{
    SubscriptionTable = CreateEntranceTable(QStringLiteral("Subscriptions.DBF"), QStringLiteral("ID"));
    SubscriberTable = CreateEntranceTable(QStringLiteral("Subscribers.DBF"), QStringLiteral("SUBSID"));
}

TEntranceDataModule::~TEntranceDataModule() = default;

// The order by `indexName` is a precondition of GetClientId, whose FindKey and SetRange search by
// the active index.
std::unique_ptr<TTable> TEntranceDataModule::CreateEntranceTable(const QString &tableName, const QString &indexName)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(DravikSettings().EntrancePath);
    table->SetTableName(tableName);
    table->SetReadOnly(true);
    table->Open();
    try {
        table->SetIndexName(indexName);
    } catch (const EDBEngineError &error) {
        // A table without that index tag is ordered on the field of that name.
        if (error.ErrorCode() != TDbErrorCode::IndexNotFound)
            throw;
        table->SetIndexFieldNames(indexName);
    }
    return table;
}

QString TEntranceDataModule::GetReportDataPath(const QString &currentFolder, double day)
{
    const QDate date = DayNumberToDate(qint64(std::floor(day)));
    if (date >= DayOfShift(ReportNow()))
        return currentFolder;
    return DravikSettings().GetArchiveFolder(date);
}

// Before the first GetNextData (index -1) and after the last action (index equal to Count) the
// answer is an empty record.
TReportRecord TEntranceDataModule::GetData()
{
    if (TicketIndex < 0 || TicketIndex >= FTicketList.Count())
        return {};
    return TReportRecord(FTicketList.Items(TicketIndex));
}

// Answers false for a missing journal, an unreadable one and one without granted passes alike;
// only the unreadable one is noted as a read error. The previous day's actions are dropped first,
// so a failed opening can not show them again.
bool TEntranceDataModule::OpenDay(double day, bool /*lastDay*/)
{
    JornalTable->Close();
    FTicketList.Clear();
    TicketIndex = -1;
    JornalTable->SetDatabaseName(GetReportDataPath(DravikSettings().EntrancePath, day));
    try {
        JornalTable->Open();
    } catch (const EDBEngineError &error) {
        // A day without journal has no passes; a journal that is there but can not be read does.
        if (error.ErrorCode() != TDbErrorCode::TableNotFound)
            NoteReadError(QStringLiteral("The report data of %1 are incomplete: can not read the entrance journal %2. Reason: %3")
                              .arg(ReportDayText(day), JornalTable->FullPath(), error.Message()));
        return false;
    }
    bool loaded = false;
    try {
        loaded = LoadData();
    } catch (const EDBEngineError &error) {
        JornalTable->Close();
        FTicketList.Clear();
        // A missing required column ends here, because LoadData fetches its fields before the try
        // block that guards the single rows.
        if (EntranceDataDetail::IsRowError(error))
            throw Exception(QStringLiteral("Can not read the entrance journal %1. Reason: %2")
                                .arg(JornalTable->FullPath(), error.Message()));
        NoteReadError(QStringLiteral("The report data of %1 are incomplete: can not read the entrance journal %2. Reason: %3")
                          .arg(ReportDayText(day), JornalTable->FullPath(), error.Message()));
        return false;
    } catch (...) {
        // The Exception that LoadData raises for a bad row passes through here, so the rows read
        // before it are not left behind as a partial day.
        JornalTable->Close();
        FTicketList.Clear();
        throw;
    }
    JornalTable->Close();
    return loaded;
}

bool TEntranceDataModule::LoadData()
{
    FTicketList.Clear();
    TTable &journal = *JornalTable;
    // QTY is the one optional column: without it each pass counts as one person.
    TField *qty = journal.FindField(QStringLiteral("QTY"));
    TField &result = journal.FieldByName(QStringLiteral("RESULT"));
    TField &station = journal.FieldByName(QStringLiteral("STATION"));
    TField &plu = journal.FieldByName(QStringLiteral("PLU"));
    TField &date = journal.FieldByName(QStringLiteral("ACTIONDATE"));
    TField &time = journal.FieldByName(QStringLiteral("ACTIONTIME"));
    TField &id = journal.FieldByName(QStringLiteral("ID"));
    TField &actionType = journal.FieldByName(QStringLiteral("ACTION"));
    for (journal.First(); !journal.Eof(); journal.Next()) {
        auto action = std::make_unique<TEntranceAction>();
        try {
            // Only RESULT 0 is kept; skipping the row frees the action just made.
            if (result.AsInteger() != 0)
                continue;
            action->StationID = station.AsInteger();
            action->PLU = plu.AsInteger();
            action->ActionDate = date.AsDateTime();
            const QString timeText = time.AsString();
            // The time column replaces the time part of the date: date 45000 with a fraction of
            // 0.5 gives 45000.5. A fraction of 0 leaves the date as it was read.
            if (const double fraction = TimeTextToDayFraction(timeText); fraction > 0)
                action->ActionDate = std::floor(action->ActionDate) + fraction;
            // Trimmed so that padding neither hides a subscription from GetClientId nor splits one
            // card into two visit keys.
            action->Barcode = id.AsString().trimmed();
            action->ActionType = actionType.AsString();
            action->Qty = qty ? qty->AsInteger() : 1;
        } catch (const EDBEngineError &error) {
            if (!EntranceDataDetail::IsRowError(error))
                throw;
            throw Exception(QStringLiteral("Can not read record %1 of the entrance journal %2. Reason: %3")
                                .arg(journal.RecNo()).arg(journal.FullPath(), error.Message()));
        }
        action->ClientId = GetClientId(action->Barcode);
        FTicketList.Add(std::move(action));
    }
    return FTicketList.Count() > 0;
}

int TEntranceDataModule::GetClientId(const QString &cardCode)
{
    if (cardCode.size() <= 1 || !cardCode.startsWith(u'2'))
        return 0;
    if (!SubscriptionTable->FindKey({cardCode}))
        return 0;
    TTable &subscribers = *SubscriberTable;
    // Confines the walk below to the subscribers of this card.
    subscribers.SetRange({cardCode}, {cardCode});
    TField &clientField = subscribers.FieldByName(QStringLiteral("CLIENTID"));
    TField *holderField = subscribers.FindField(QStringLiteral("CARDHOLDER"));
    int client = 0;
    bool first = true;
    // The first row's client is the fallback and the first row marked as holder overrides it:
    // clients 7, 9 (holder) and 4 give 9, without a mark they give 7. A card without subscribers
    // gives 0.
    for (subscribers.First(); !subscribers.Eof(); subscribers.Next()) {
        if (first)
            client = clientField.AsInteger();
        first = false;
        if (holderField && holderField->AsBoolean()) {
            client = clientField.AsInteger();
            break;
        }
    }
    subscribers.CancelRange();
    return client;
}

bool TEntranceDataModule::GetNextData()
{
    // Steps before testing, so the first call after OpenDay moves from -1 to action 0.
    ++TicketIndex;
    return TicketIndex < FTicketList.Count();
}

void TEntranceDataModule::CloseDay()
{
    FTicketList.Clear();
    TicketIndex = -1;
}
