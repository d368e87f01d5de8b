#include "menus/MenuSectionEnabler.h"

#include "menus/CommonPathProvider.h"
#include "menus/MenuTables.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"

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
    return day >= 0 && day <= 6 && (mask >> day & 1) != 0;
}

std::unique_ptr<TTable> OpenRuleTable(const QString &folder, const QString &name)
{
    auto table = std::make_unique<TTable>();
    MenuTables::Bind(*table, folder, name);
    MenuTables::Open(*table);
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

bool TMenuSectionEnabler::FindSection(int sectionID)
{
    return FSectionTable->Locate(SectionField, {sectionID});
}

bool TMenuSectionEnabler::FindItem(int sectionID, int plu)
{
    return FItemsTable->Locate(SectionField + u';' + PluField, {sectionID, plu});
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

TEnabledState TMenuSectionEnabler::GetSectionEnabledState(int sectionID, int day)
{
    if (!FindSection(sectionID))
        return esEnabled;
    const int days = FSectionTable->FieldByName(DaysField).AsInteger();
    const int enable = FSectionTable->FieldByName(EnableField).AsInteger();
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
    if (day == ALLDAYS)
        return !hasRow;
    return !hasRow || DayIsIn(FItemsTable->FieldByName(DaysField).AsInteger(), day);
}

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
    TTable &table = *FSectionTable;
    const bool found = FindSection(sectionID);
    if (found)
        table.Edit();
    else
        table.Append();
    MenuTables::PostOrCancel(table, [&] {
        if (!found) {
            table.FieldByName(SectionField).SetAsInteger(sectionID);
            table.FieldByName(SchemaIdField).SetAsInteger(FSchemaID);
        }
        table.FieldByName(EnableField).SetAsInteger(state);
        table.FieldByName(DaysField).SetAsInteger(selectedDays & FSchemaValidDays);
        table.FieldByName(StateField).SetAsInteger(choice);
    });
}

bool TMenuSectionEnabler::ToggleEnabledValue(TActionChoice choice, int sectionID, int selectedDays, int plu)
{
    TTable &table = *FItemsTable;
    if (choice != acProduct && FindItem(sectionID, plu)) {
        if (selectedDays == ALLDAYS) {
            table.Delete();
            return true;
        }
        table.Edit();
    } else if (selectedDays != ALLDAYS) {
        table.Append();
    } else {
        return true;
    }
    MenuTables::PostOrCancel(table, [&] {
        table.FieldByName(SchemaIdField).SetAsInteger(FSchemaID);
        table.FieldByName(SectionField).SetAsInteger(sectionID);
        table.FieldByName(PluField).SetAsInteger(plu);
        table.FieldByName(DaysField).SetAsInteger(selectedDays);
    });
    return true;
}

void TMenuSectionEnabler::ClearSection(int sectionID)
{
    ExecuteQuery(QStringLiteral("delete from MENUSECTIONS where SCHEMAID = :schema and SECTION = :section"),
                 {{QStringLiteral("schema"), FSchemaID}, {QStringLiteral("section"), sectionID}});
}

void TMenuSectionEnabler::ClearSectionItems(int sectionID)
{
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

void FreeMenuSectionEnabler()
{
    TheEnabler().reset();
}
