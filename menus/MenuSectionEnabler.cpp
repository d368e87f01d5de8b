/*
 * Answers whether a section or dish of a menu schema is served, and stores changes to the rules
 * behind that answer. A lookup moves its table's cursor and then reads the row it landed on;
 * without a row the answer falls back to a default. Rule edits run through Writing, which keeps a
 * failure, and then through Write or Remove, which act at once or stage into the change opened by
 * BeginChange. CommitChange stores what was staged, reads the tables again and then runs the work
 * queued by WhenStored.
 */
#include "menus/MenuSectionEnabler.h"

#include "menus/CommonPathProvider.h"
#include "menus/MenuTables.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"

namespace MenuSectionEnablerDetail {

const QString SchemaIdField = QStringLiteral("SCHEMAID");
const QString SectionField = QStringLiteral("SECTION");
const QString PluField = QStringLiteral("PLU");
const QString DaysField = QStringLiteral("DAYS");
const QString EnableField = QStringLiteral("ENABLE");
const QString StateField = QStringLiteral("STATE");

// A stored state outside the known ones counts as enabled: a dish is better shown than lost.
TEnabledState StateOf(int value)
{
    return value == esDisabled || value == esMixed ? TEnabledState(value) : esEnabled;
}

bool DayIsIn(int mask, int day)
{
    // The range test comes first, so a value such as ALLDAYS never reaches the shift. Mask 5 (bits
    // 0 and 2) holds Monday and Wednesday but not Tuesday.
    return day >= 0 && day <= 6 && (mask >> day & 1) != 0;
}

std::unique_ptr<TTable> OpenRuleTable(const QString &folder, const QString &name)
{
    auto table = std::make_unique<TTable>();
    MenuTables::Bind(*table, folder, name);
    MenuTables::Open(*table);
    // SelectRows gives the schema number as the whole range key, so the table must be ordered by
    // SCHEMAID before the first SetRange.
    MenuTables::UseIndex(*table, SchemaIdField);
    return table;
}

std::unique_ptr<TMenuSectionEnabler> &TheEnabler()
{
    static std::unique_ptr<TMenuSectionEnabler> enabler;
    return enabler;
}

} // namespace MenuSectionEnablerDetail

using namespace MenuSectionEnablerDetail;

TMenuSectionEnabler::TMenuSectionEnabler(const QString &folder) : FFolder(folder)
{
    FSectionTable = OpenRuleTable(folder, QStringLiteral("MenuSections.dbf"));
    FItemsTable = OpenRuleTable(folder, QStringLiteral("SectionItems.dbf"));
    SelectRows();
}

TMenuSectionEnabler::~TMenuSectionEnabler() = default;

void TMenuSectionEnabler::SelectRows()
{
    for (TTable *table : {FSectionTable.get(), FItemsTable.get()})
        table->SetRange({FSchemaID}, {FSchemaID});
}

void TMenuSectionEnabler::Refresh()
{
    FSectionTable->Refresh();
    FItemsTable->Refresh();
}

void TMenuSectionEnabler::SetSchemaID(int value)
{
    Refresh();
    FSchemaID = value;
    // Cleared before the query, so a schema without a row, or a query that throws, leaves 0 here
    // and not the former schema's weekdays.
    FSchemaValidDays = 0;
    SelectRows();
    const auto query = MenuTables::Statement(FFolder, QStringLiteral("select VALIDDAYS from MENUSCH where ID = :id"),
                                             {{QStringLiteral("id"), value}});
    try {
        query->Open();
    } catch (const Exception &error) {
        throw EMenuTableError(CanNotText(QStringLiteral("read the weekdays of menu schema %1").arg(value), error.Message()));
    }
    if (!query->IsEmpty())
        FSchemaValidDays = query->Fields(0).AsInteger();
}

void TMenuSectionEnabler::UseSchema(int value, int validDays)
{
    FSchemaValidDays = validDays;
    if (value == FSchemaID)
        return;
    FSchemaID = value;
    SelectRows();
}

// A row deleted within a change stays in the table until the commit, so a hit counts only when its
// record number is not among the cleared ones. The table is part of the key because the same
// record number can occur in both tables.
bool TMenuSectionEnabler::Found(TTable &table, bool located) const
{
    return located && !FCleared.contains(qMakePair(static_cast<const TTable *>(&table), table.RecNo()));
}

bool TMenuSectionEnabler::FindSection(int sectionID)
{
    return Found(*FSectionTable, FSectionTable->Locate(SectionField, {sectionID}));
}

bool TMenuSectionEnabler::FindItem(int sectionID, int plu)
{
    return Found(*FItemsTable, FItemsTable->Locate(SectionField + u';' + PluField, {sectionID, plu}));
}

void TMenuSectionEnabler::BeginChange()
{
    CancelChange();
    FChange = std::make_unique<TTableChange>(QStringLiteral("section rules of menu schema %1").arg(FSchemaID));
}

void TMenuSectionEnabler::CommitChange()
{
    if (!FChange)
        return;
    const QString failed = FChangeError;
    try {
        if (failed.isEmpty())
            FChange->Commit();
    } catch (...) {
        CancelChange();
        Refresh();
        throw;
    }
    // Moved out before CancelChange empties the queue. The work runs last, with no change open and
    // the tables read again, so it sees the rules as stored.
    std::vector<std::function<void()>> stored;
    if (failed.isEmpty())
        stored.swap(FWhenStored);
    CancelChange();
    Refresh();
    if (!failed.isEmpty())
        throw Exception(failed);
    for (const auto &work : stored)
        work();
}

void TMenuSectionEnabler::CancelChange()
{
    FChange.reset();   // dropped without Commit: nothing written, its locks let go
    FCleared.clear();
    FChangeError.clear();
    FWhenStored.clear();
}

void TMenuSectionEnabler::WhenStored(std::function<void()> work)
{
    if (FChange)
        FWhenStored.push_back(std::move(work));
    else
        work();
}

// The first failure is kept and also passed on at once. Even if the caller swallows it,
// CommitChange finds FChangeError filled, skips the commit and throws that message.
void TMenuSectionEnabler::Writing(const std::function<void()> &write)
{
    try {
        write();
    } catch (const Exception &error) {
        if (FChange && FChangeError.isEmpty())
            FChangeError = error.Message();
        throw;
    }
}

void TMenuSectionEnabler::Write(TTable &table, const std::function<void()> &fill)
{
    if (FChange)
        StageOrCancel(table, *FChange, fill);
    else
        MenuTables::PostOrCancel(table, fill);
}

void TMenuSectionEnabler::Remove(TTable &table)
{
    if (!FChange) {
        table.Delete();
        return;
    }
    FChange->Delete(table, table.RecNo());
    FCleared.insert(qMakePair(static_cast<const TTable *>(&table), table.RecNo()));
}

// Runs only within a change, where Remove leaves the row in place and Next can go on from it.
// Found skips rows cleared earlier, so none is staged for deletion twice.
void TMenuSectionEnabler::StageClear(TTable &table, int sectionID)
{
    TField &section = table.FieldByName(SectionField);
    for (table.First(); !table.Eof(); table.Next())
        if ((sectionID == -1 || section.AsInteger() == sectionID) && Found(table, true))
            Remove(table);
}

int TMenuSectionEnabler::GetCheckedWeekDays(int sectionID)
{
    return FindSection(sectionID) ? FSectionTable->FieldByName(DaysField).AsInteger() : FSchemaValidDays;
}

int TMenuSectionEnabler::GetCheckedWeekDays(int sectionID, int plu)
{
    return FindItem(sectionID, plu) ? FItemsTable->FieldByName(DaysField).AsInteger() : FSchemaValidDays;
}

TActionChoice TMenuSectionEnabler::GetSectionActionState(int sectionID)
{
    if (!FindSection(sectionID))
        return acSection;
    const int state = FSectionTable->FieldByName(StateField).AsInteger();
    return state >= acSection && state <= acProductDays ? TActionChoice(state) : acSection;
}

// Example with schema weekdays 31 (Monday to Friday), DAYS 3 and ENABLE esEnabled: 3 is neither
// 127 nor 31, so days 0 and 1 come out esDisabled and day 2 esEnabled.
TEnabledState TMenuSectionEnabler::GetSectionEnabledState(int sectionID, int day)
{
    if (!FindSection(sectionID))
        return esEnabled;
    const int days = FSectionTable->FieldByName(DaysField).AsInteger();
    const int enable = FSectionTable->FieldByName(EnableField).AsInteger();
    // Only enabled and disabled have an opposite, so esMixed and unknown values are answered here
    // whatever the days are.
    if (days == ALLDAYS || days == FSchemaValidDays || (enable != esEnabled && enable != esDisabled))
        return StateOf(enable);
    // A partial rule: its days have the opposite state.
    if (DayIsIn(days, day))
        return enable == esEnabled ? esDisabled : esEnabled;
    return StateOf(enable);
}

bool TMenuSectionEnabler::GetEntranceState(int sectionID, int plu, int day)
{
    const bool hasRow = FindItem(sectionID, plu);
    // ALLDAYS is a mask and not a weekday, so it is handled before DayIsIn, which would answer
    // false for it.
    if (day == ALLDAYS)
        return !hasRow;
    return !hasRow || DayIsIn(FItemsTable->FieldByName(DaysField).AsInteger(), day);
}

// The kind of the section's rule decides where the answer comes from: ENABLE and DAYS of that rule
// for the section kinds, the dish's own row for the product kinds. An unknown kind counts as
// served and leaves `state` untouched.
bool TMenuSectionEnabler::ProductIsEnabled(int sectionID, int plu, int day, TActionChoice &state)
{
    if (!FindSection(sectionID))
        return true;
    const int kind = FSectionTable->FieldByName(StateField).AsInteger();
    const int enable = FSectionTable->FieldByName(EnableField).AsInteger();
    const int days = FSectionTable->FieldByName(DaysField).AsInteger();
    if (kind >= acSection && kind <= acProductDays)
        state = TActionChoice(kind);
    switch (kind) {
    case acSection:
        return enable != esDisabled;
    case acSectionDays:
        if (enable == esEnabled)
            return !DayIsIn(days, day);
        if (enable == esDisabled)
            return DayIsIn(days, day);
        return true;
    case acProduct:
        return GetEntranceState(sectionID, plu, ALLDAYS);
    case acProductDays:
        return GetEntranceState(sectionID, plu, day);
    default:
        return true;
    }
}

void TMenuSectionEnabler::SetSectionState(int sectionID, TEnabledState state, TActionChoice choice, int selectedDays)
{
    Writing([&] {
        TTable &table = *FSectionTable;
        // A rule cleared earlier in the same change counts as not found, so the new one is
        // appended and does not edit a row about to be deleted.
        const bool found = FindSection(sectionID);
        if (found)
            table.Edit();
        else
            table.Append();
        Write(table, [&] {
            if (!found) {
                table.FieldByName(SectionField).SetAsInteger(sectionID);
                table.FieldByName(SchemaIdField).SetAsInteger(FSchemaID);
            }
            table.FieldByName(EnableField).SetAsInteger(state);
            // Selecting 127 in a schema with weekdays 31 stores 31, which GetSectionEnabledState
            // recognises as a rule for every day.
            table.FieldByName(DaysField).SetAsInteger(selectedDays & FSchemaValidDays);
            table.FieldByName(StateField).SetAsInteger(choice);
        });
    });
}

bool TMenuSectionEnabler::ToggleEnabledValue(TActionChoice choice, int sectionID, int selectedDays, int plu)
{
    Writing([&] {
        TTable &table = *FItemsTable;
        // For acProduct a row is appended without a lookup, so a row still present for the dish
        // would be doubled.
        if (choice != acProduct && FindItem(sectionID, plu)) {
            if (selectedDays == ALLDAYS) {
                Remove(table);
                return;
            }
            table.Edit();
        } else if (selectedDays != ALLDAYS) {
            table.Append();
        } else {
            // A dish without a row is on every day already, so there is nothing to store.
            return;
        }
        Write(table, [&] {
            table.FieldByName(SchemaIdField).SetAsInteger(FSchemaID);
            table.FieldByName(SectionField).SetAsInteger(sectionID);
            table.FieldByName(PluField).SetAsInteger(plu);
            table.FieldByName(DaysField).SetAsInteger(selectedDays);
        });
    });
    return true;
}

void TMenuSectionEnabler::ClearSection(int sectionID)
{
    // The SQL statement below would take effect at once, outside the change, so within one the
    // rows are staged for deletion one by one.
    if (FChange) {
        Writing([&] { StageClear(*FSectionTable, sectionID); });
        return;
    }
    ExecuteQuery(QStringLiteral("delete from MENUSECTIONS where SCHEMAID = :schema and SECTION = :section"),
                 {{QStringLiteral("schema"), FSchemaID}, {QStringLiteral("section"), sectionID}});
}

void TMenuSectionEnabler::ClearSectionItems(int sectionID)
{
    if (FChange) {
        Writing([&] { StageClear(*FItemsTable, sectionID); });
        return;
    }
    if (sectionID == -1)
        ExecuteQuery(QStringLiteral("delete from SECTIONITEMS where SCHEMAID = :schema"), {{QStringLiteral("schema"), FSchemaID}});
    else
        ExecuteQuery(QStringLiteral("delete from SECTIONITEMS where SCHEMAID = :schema and SECTION = :section"),
                     {{QStringLiteral("schema"), FSchemaID}, {QStringLiteral("section"), sectionID}});
}

void TMenuSectionEnabler::ExecuteQuery(const QString &sql, const QVariantMap &params)
{
    MenuTables::Exec(FFolder, sql, params);
    Refresh();
}

TMenuSectionEnabler *MenuSectionEnabler()
{
    std::unique_ptr<TMenuSectionEnabler> &enabler = TheEnabler();
    if (!enabler)
        enabler = std::make_unique<TMenuSectionEnabler>(CommonPathProvider().GetDoduZadodDir());
    return enabler.get();
}

// Pointers handed out by MenuSectionEnabler dangle after this, and a change still open is dropped
// unwritten.
void FreeMenuSectionEnabler()
{
    TheEnabler().reset();
}
