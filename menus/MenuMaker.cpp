/*
 * Plans one week of menus at a time, the week being named by its Monday. LoadMenu picks the schema
 * valid then, copies the matching week of its rotation, lays the stored planner rows over it and
 * applies the dated additions; the view source shows the result and passes edits back. FDate,
 * FSchemaID and the shared FTable tie these steps together: the first two must be set before rows
 * are read, and each operation opens the table and closes it again. Edits go through StoreDishes
 * or Save, and a section's Loaded flag tells whether planner rows have replaced the schema's
 * dishes in it.
 */
#include "menus/MenuMaker.h"

#include "core/DravikData.h"
#include "core/PosList.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/logging.h"
#include "menus/CommonPathProvider.h"
#include "menus/MenuAdditions.h"
#include "menus/MenuSchema.h"
#include "menus/MenuSectionEnabler.h"
#include "menus/MenuTables.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/ProductsList.h"

#include <QDir>
#include <QLocale>
#include <algorithm>

namespace MenuMakerDetail {

// The fields the planner reads and writes; a month table without one of them is not used.
const char *const PlannerFields[] = {"ID", "DAY", "SECTION", "PLU", "QTY", "SCHEMAID"};

QDate MondayOf(const QDate &date)
{
    // Qt counts Monday as 1 and Sunday as 7, so a Thursday goes back three days and a Sunday six;
    // a Monday stays.
    return date.addDays(1 - date.dayOfWeek());
}

bool ConceptsInUse()
{
    const TDravikData *data = DravikData();
    return data && data->UseOfConcepts();
}

// The program's section enabler; nullptr (logged) when its tables cannot be opened, so the week
// still loads, every section on.
TMenuSectionEnabler *EnablerOrNone()
{
    try {
        return MenuSectionEnabler();
    } catch (const EMenuTableError &error) {
        Logger()->LogError(error.Message());
        return nullptr;
    }
}

void CheckPlannerFields(TTable &table)
{
    for (const char *name : PlannerFields)
        if (!table.FindField(QString::fromLatin1(name)))
            throw Exception(QStringLiteral("The table has no field %1.").arg(QString::fromLatin1(name)));
}

} // namespace MenuMakerDetail

using namespace MenuMakerDetail;

int MenuWeekNumber(const QDate &date, Qt::DayOfWeek firstDay)
{
    // Adding 7 before the remainder keeps the step back within 0..6. With weeks starting on Sunday
    // (7), a Wednesday (3) gives (3 - 7 + 7) % 7 = 3 days back, and a Sunday gives 0.
    auto weekStart = [firstDay](const QDate &day) { return day.addDays(-((day.dayOfWeek() - int(firstDay) + 7) % 7)); };
    const QDate start = weekStart(date);
    // The week belongs to the year of its fourth day, as ISO 8601 counts.
    const int year = start.addDays(3).year();
    // 4 January lies in the first week whichever weekday starts it, because a week holding it has
    // its fourth day between 1 and 7 January. With Monday weeks, Monday 30 December has 2 January
    // as fourth day, so it is in week 1 of the next year.
    const QDate firstWeek = weekStart(QDate(year, 1, 4));
    return int(firstWeek.daysTo(start) / 7) + 1;
}

// --- TWeekViewSource ---

TWeekViewSource::TWeekViewSource(TDoduZadod &owner, QObject *parent) : TWeekSource(parent), FOwner(owner) {}

void TWeekViewSource::SetStartDate(const QDate &value)
{
    if (value == FStartDate)
        return;
    FStartDate = value;
    RefreshAllRows();
}

TDayMenu *TWeekViewSource::GetDay(int record) const
{
    return Week() ? Week()->GetDayByRecordIndex(record) : nullptr;
}

QVariant TWeekViewSource::GetValue(int record, int item) const
{
    // The day's own row index: the week's record counts the rows of the days before it.
    const TDayMenu *day = Week() ? Week()->GetDayByRecordIndex(record) : nullptr;
    if (!day)
        return {};
    const QDate date = FStartDate.addDays(day->ID());
    // The day column is answered from the date alone; the others come from the day's menu.
    if (item == mvDay)
        return date;
    return day->GetValue(record, item, date);
}

void TWeekViewSource::SetValue(int record, int item, const QVariant &value)
{
    TMenuEntrance *dish = GetEntrance(record);
    if (!dish)
        return;
    const int old = dish->Qty();
    dish->SetValue(item, value);
    TMenuSection *section = dish->Section();
    // The first planner row of a section makes LoadPlannerRows clear the schema's dishes from it.
    // Saving this dish alone in a section not yet loaded would therefore lose its neighbours at
    // the next load, so the whole section is stored.
    const bool stored = section->Loaded ? FOwner.Save(*dish) : FOwner.Save(*section);
    // A value that could not be stored shows as it was (the maker's LastError says why).
    if (!stored)
        dish->SetQty(old);
}

// --- TDoduZadod ---

TDoduZadod::TDoduZadod(bool onlyThisPos, const QDate &today)
    : FOnlyThisPos(onlyThisPos), FWeekMenu(std::make_unique<TWeekMenu>()), FTable(std::make_unique<TTable>())
{
    // The source and its week must exist before SetDate, since LoadMenu works through
    // FWeekViewSource. Date() is still unset here, so the first SetDate does not stop at its
    // same-week check.
    FWeekViewSource = std::make_unique<TWeekViewSource>(*this);
    FWeekViewSource->SetWeek(FWeekMenu.get());
    SetDate(today.isValid() ? today : QDate::currentDate());
}

TDoduZadod::~TDoduZadod()
{
    // The view source goes first because it still points at the week.
    FWeekViewSource.reset();
    FWeekMenu.reset();
    FTable.reset();
    FreeMenuSectionEnabler();
}

void TDoduZadod::SetDate(const QDate &value)
{
    if (!value.isValid())
        return;
    const QDate monday = MondayOf(value);
    // Any day of the week already shown maps to the same Monday, so nothing is reloaded and
    // OnDateChange is not called.
    if (monday == Date())
        return;
    LoadMenu(monday);
    if (OnDateChange)
        OnDateChange(*this);
}

TDayMenu *TDoduZadod::GetDayMenu(const QDate &dayDate)
{
    if (!dayDate.isValid())
        return nullptr;
    // This may load another week, which replaces the dishes shown so far. Date() is then the
    // Monday of dayDate, so the index below lies in 0..6; a Thursday gives 3.
    SetDate(dayDate);
    return FWeekMenu->Day(int(Date().daysTo(dayDate)));
}

TMenuSchema *TDoduZadod::Schema() const
{
    // An ID of 0 means no schema. The list is only looked up and not created, so asking for a name
    // or end date opens no tables.
    TMenuSchemaList *list = FSchemaID > 0 ? SchedulerIfCreated() : nullptr;
    return list ? list->GetSchemaById(FSchemaID) : nullptr;
}

QDate TDoduZadod::GetSchemaEnddate() const
{
    const TMenuSchema *schema = Schema();
    return schema ? schema->ValidUntil() : QDate();
}

int TDoduZadod::GetWeek() const
{
    return MenuWeekNumber(Date(), QLocale::system().firstDayOfWeek());
}

bool TDoduZadod::Fail(const QString &error)
{
    FLastError = error;
    Logger()->LogError(error);
    // Always false, so a failing method can report and return in one statement.
    return false;
}

TMenuSchema *TDoduZadod::GetNearest(const QDate &forDate)
{
    TMenuSchemaList *list = Scheduler();
    std::vector<TValidSchemaRow> rows;
    try {
        rows = list->QueryValidOn(forDate);
    } catch (const EMenuTableError &error) {
        Fail(error.Message());
        // Callers see the same null as for "no schema valid"; only LastError tells the two apart.
        return nullptr;
    }
    const TDravikData *data = DravikData();
    const TPosInfo *station = data ? data->Station() : nullptr;
    // The concept filter applies only when the planner is limited to this station, concepts are in
    // use and the station has one. Otherwise the ID stays 0 and the last row is taken as it is.
    const int conceptID = FOnlyThisPos && ConceptsInUse() && station && station->ConceptID > 0 ? station->ConceptID : 0;
    // The rows are walked from the last to the first and the first that fits wins, so the order
    // QueryValidOn returns them in decides between overlapping schemas.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (conceptID > 0) {
            const auto set = ConceptSetFromHex(row->Concepts, conceptID);
            // Concept IDs start at 1 and bits at 0, so concept 1 is bit 0.
            if (!set->GetBit(conceptID - 1))
                continue;
        }
        return list->Load(row->ID);
    }
    return nullptr;
}

void TDoduZadod::LoadMenu(const QDate &forDate)
{
    int validDays = ALLDAYS;
    FWeekViewSource->Refresh([&] {
        FWeekMenu->SetSectionCount(0);
        TMenuSchema *schema = GetNearest(forDate);
        // Set before the enabler and LoadDB run, because both select by it; planner rows of
        // another schema are passed over.
        FSchemaID = schema ? schema->ID() : 0;
        if (schema && schema->Length() > 0 && schema->WeekList().Length() > 0) {
            // Both dates are Mondays, so the difference is a whole number of weeks and the
            // division below loses nothing, also for negative differences.
            const qint64 days = MondayOf(schema->ValidFrom()).daysTo(forDate);
            // Days before the schema's first week count back through the rotation.
            const qint64 length = schema->WeekList().Length();
            // C++ remainders keep the sign, hence the second addition. With a rotation of 4 weeks,
            // 70 days give 10 % 4 = 2; one week before the start gives -1, then (-1 + 4) % 4 = 3,
            // the last week.
            const qint64 week = ((days / 7) % length + length) % length;
            FWeekMenu->Assign(*schema->WeekList().Weeks(int(week)));
            validDays = schema->ValidDays();
        } else {
            // Without a usable rotation the week still gets one section, so planner rows and
            // additions for section 0 have a place to go.
            FWeekMenu->SetSectionCount(1);
        }
        // OpenData picks the month folder from Date(), and PlaceAddition computes its days from
        // it, so this must come before LoadDB.
        FDate = forDate;
        if (TMenuSectionEnabler *enabler = EnablerOrNone()) {
            try {
                enabler->SetSchemaID(FSchemaID);
            } catch (const EMenuTableError &error) {
                Logger()->LogError(error.Message());
            }
        }
        LoadDB(forDate);
    });
    FWeekViewSource->SetValidDays(validDays);
    FWeekViewSource->SetStartDate(forDate);
}

QString TDoduZadod::DatabaseName(const QDate &forDate)
{
    const QString results = CommonPathProvider().GetResultsDir();
    if (results.isEmpty() || !forDate.isValid())
        return {};
    // The format is appended directly, so the results folder has to end in a separator. The month
    // folder is made even when the caller only wants to read.
    const QString folder = results + forDate.toString(QStringLiteral("yyyy/MM/"));
    QDir().mkpath(folder);
    return folder;
}

void TDoduZadod::CreateTable(const QString &monthFolder)
{
    TTable table;
    MenuTables::Bind(table, monthFolder, TableName());
    table.FieldDefs().Add(TFieldDef{QStringLiteral("ID"), ftBCD, 0, 12});
    table.FieldDefs().Add(QStringLiteral("DAY"), ftDate);
    table.FieldDefs().Add(QStringLiteral("SECTION"), ftSmallint);
    for (const char *field : {"PLU", "QTY", "SCHEMAID"})
        table.FieldDefs().Add(TFieldDef{QString::fromLatin1(field), ftBCD, 0, 10});
    // The DAY index is needed by LoadPlannerRows and StageRemoved, which set their date ranges on
    // it. The fields above must include those in PlannerFields, or OpenData refuses the new table.
    table.IndexDefs().Add(QStringLiteral("ID"), QStringLiteral("ID"));
    table.IndexDefs().Add(QStringLiteral("DAY"), QStringLiteral("DAY"));
    table.CreateTable();
}

bool TDoduZadod::OpenData(TMonthUse use)
{
    // The month is that of the week's Monday. A week starting on 29 June keeps its July days in
    // the June table too, so reading and writing find the same rows.
    const QString folder = DatabaseName(Date());
    if (FTable->Active())
        FTable->Close();
    if (folder.isEmpty())
        return use == TMonthUse::Write ? Fail(CanNotText(QStringLiteral("save the menu planner"), QStringLiteral("The results folder is not set.")))
                                       : false;
    MenuTables::Bind(*FTable, folder, TableName());
    const QString action = use == TMonthUse::Write ? QStringLiteral("save the menu planner of %1").arg(Date().toString(Qt::ISODate))
                                                   : QStringLiteral("read the menu planner of %1").arg(Date().toString(Qt::ISODate));
    try {
        if (!MenuTables::Exists(folder, TableName())) {
            // A month without a table is normal when reading, so this returns false without
            // setting an error; only a write creates the table.
            if (use == TMonthUse::Read)
                return false;
            CreateTable(folder);
        }
        FTable->SetReadOnly(use == TMonthUse::Read);
        FTable->Open();
        CheckPlannerFields(*FTable);
    } catch (const Exception &error) {
        if (FTable->Active())
            FTable->Close();
        return Fail(MenuTables::ErrorText(action, *FTable, error));
    }
    // The table stays open on success, and the caller has to close it on every path.
    return true;
}

void TDoduZadod::LoadDB(const QDate &forDate)
{
    LoadPlannerRows(forDate);
    TMenuAdditionsList *additions = MenuAdditionsList();
    // Removed products are first put into their section, then the loop below takes them out on the
    // days the removal covers. For a removal on every day from Monday to Wednesday, the product is
    // placed on all seven days and deleted on days 0 to 2, so it is back from Thursday.
    for (TMenuAdditionItem *item : additions->FillAdditionsList(FSchemaID, {aaDelete}, forDate)) {
        if (item->Day == -1) {
            for (int day = 0; day < 7; ++day)
                PlaceAddition(*item, day, false);
        } else {
            PlaceAddition(*item, item->Day, false);
        }
    }
    // The additions act in list order, so a later one can bring back a product that an earlier
    // removal took out.
    for (TMenuAdditionItem *item : additions->CheckAdditionsList(FSchemaID, {aaAdd, aaDelete}, forDate)) {
        int first = item->Day;
        int last = item->Day;
        if (item->Day == -1) {
            first = 0;
            // Stops at the end of the period or on Sunday: an end date on Wednesday gives 2, one
            // three weeks away gives 6.
            last = int(std::min<qint64>(6, forDate.daysTo(item->ToDate)));
        }
        for (int day = first; day <= last; ++day) {
            if (item->Action == aaAdd) {
                PlaceAddition(*item, day, true);
            } else if (TMenuSection *section = GetSection(day, item->Section)) {
                section->DeletePLU(item->PLU);
            }
        }
    }
}

void TDoduZadod::LoadPlannerRows(const QDate &forDate)
{
    if (!OpenData(TMonthUse::Read))
        return;
    // The week's rows are read first: a table that fails half-way adds nothing.
    struct TRow { int Day; int Section; std::unique_ptr<TMenuEntrance> Dish; };
    std::vector<TRow> rows;
    try {
        MenuTables::UseIndex(*FTable, QStringLiteral("DAY"));
        // The range covers seven days, both ends included, and works on the DAY index chosen
        // above; the rows of other schemas are still among them and are skipped below.
        FTable->SetRange({forDate}, {forDate.addDays(6)});
        TField &schemaField = FTable->FieldByName(QStringLiteral("SCHEMAID"));
        TField &dayField = FTable->FieldByName(QStringLiteral("DAY"));
        TField &sectionField = FTable->FieldByName(QStringLiteral("SECTION"));
        for (FTable->First(); !FTable->Eof(); FTable->Next()) {
            if (schemaField.AsInteger() != FSchemaID)
                continue;
            auto dish = std::make_unique<TMenuEntrance>();
            dish->LoadFromDataSet(*FTable);
            rows.push_back({int(forDate.daysTo(dayField.AsDate())), sectionField.AsInteger(), std::move(dish)});
        }
    } catch (const Exception &error) {
        Fail(MenuTables::ErrorText(QStringLiteral("read the menu planner of %1").arg(forDate.toString(Qt::ISODate)), *FTable, error));
        FTable->Close();
        return;
    }
    FTable->Close();
    TMenuSectionEnabler *enabler = EnablerOrNone();
    for (TRow &row : rows) {
        TMenuSection *section = GetSection(row.Day, row.Section);
        if (!section)
            continue;
        // The first stored row for a section on a day replaces the schema's dishes there. This
        // happens before the test for removed rows, so a section whose rows are all marked removed
        // shows empty instead of falling back to the schema.
        if (!section->Loaded) {
            section->Clear();
            section->Loaded = true;
        }
        try {
            if (enabler)
                section->EnabledState = enabler->GetSectionEnabledState(row.Section, row.Day);
        } catch (const EMenuTableError &error) {
            Logger()->LogError(error.Message());
        }
        // A dish whose product left the product list stays, shown by its number, so that no
        // later save of the section drops its row.
        if (row.Dish->Qty() == -1)
            continue;
        // The section's own item knows its section.
        auto dish = section->CreateItem();
        dish->Assign(*row.Dish);
        // Keeps the dish tied to its stored row by number.
        dish->SetID(row.Dish->ID());
        try {
            if (section->EnabledState == esDisabled)
                dish->SetIsEnabled(false);
            else if (section->EnabledState == esMixed && enabler)
                dish->SetIsEnabled(enabler->GetEntranceState(row.Section, dish->PLU(), ALLDAYS));
        } catch (const EMenuTableError &error) {
            Logger()->LogError(error.Message());
        }
        section->Add(std::move(dish));
    }
}

void TDoduZadod::PlaceAddition(const TMenuAdditionItem &item, int day, bool checkDate)
{
    if (checkDate) {
        // Day counts from the shown Monday: for a period ending on Wednesday, days 3 to 6 are
        // turned away here.
        const QDate date = Date().addDays(day);
        if (date < item.FromDate || date > item.ToDate)
            return;
    }
    TMenuSection *section = GetSection(day, item.Section);
    // A product already in the section is not added twice, whether it came from the schema, a
    // planner row or an earlier addition.
    if (!section || section->ProductExist(item.PLU))
        return;
    auto dish = section->CreateItem();
    dish->LoadFromAdditionItem(item);
    // Unlike a planner row, an addition whose product is not in the product list is dropped; there
    // is no stored dish to protect.
    if (dish->Product())
        section->Add(std::move(dish));
}

TMenuSection *TDoduZadod::GetSection(int day, int section) const
{
    const TDayMenu *menu = FWeekMenu->Day(day);
    return menu ? menu->Section(section) : nullptr;
}

QString TDoduZadod::GetSectionName(int id, int day, bool isGridRowCaption) const
{
    if (id < 0 || id >= FWeekMenu->SectionCount())
        return {};
    const TMenuSchema *schema = Schema();
    const QString name = schema ? schema->GetSectionName(id) : QString();
    if (name.isEmpty() || !isGridRowCaption || day == -1)
        return name;
    const TMenuSection *section = GetSection(day, id);
    if (!section || section->Count() == 0)
        return name;
    int enabled = 0;
    for (int i = 0; i < section->Count(); ++i)
        enabled += section->GetItem(i)->IsEnabled() ? 1 : 0;
    // With five dishes, none enabled gives "disabled", one to four give "partially enabled" and
    // all five the plain name.
    if (enabled == 0)
        return QStringLiteral("%1 (%2)").arg(name, Translate(QStringLiteral("disabled")));
    if (enabled < section->Count())
        return QStringLiteral("%1 (%2)").arg(name, Translate(QStringLiteral("partially enabled")));
    return name;
}

TMenuEntrance *TDoduZadod::AddProducts(int sectionID, const QList<TProductInfo *> &products, const QDate &day,
                                       const TAdditionRecord *record)
{
    // An error of an earlier call is not this one's.
    FLastError.clear();
    TMenuSection *section = GetSection(int(Date().daysTo(day)), sectionID);
    if (!section || products.isEmpty())
        return nullptr;
    std::vector<TMenuEntrance *> added;
    bool stored = false;
    try {
        for (TProductInfo *product : products)
            if (TMenuEntrance *dish = section->AddProduct(product)) {
                FWeekViewSource->DishAdded(dish);
                added.push_back(dish);
            }
        // The new dishes are one change, with the schema's dishes of a section still holding them
        // and the additions recorded for them.
        std::vector<TMenuEntrance *> dishes = added;
        // The first planner row would displace the schema's dishes at the next load, so they are
        // all written along with the new ones, which the section already contains.
        if (!section->Loaded) {
            dishes.clear();
            for (int i = 0; i < section->Count(); ++i)
                dishes.push_back(section->GetItem(i));
        }
        const auto recordAdditions = [&](TTableChange &change) {
            if (record)
                MenuAdditionsList()->StageEntrance(change, *added.back(), record->Day, record->FromDate, record->ToDate, aaAdd, &products);
        };
        stored = added.empty() || StoreDishes(*section, dishes, recordAdditions);
    } catch (const EMenuTableError &error) {
        Fail(error.Message());
    }
    if (stored) {
        if (!added.empty())
            section->Loaded = true;
        return added.empty() ? nullptr : added.back();
    }
    // The dishes were shown before they were stored, so a failure takes them out again, newest
    // first. The view is told before each delete, while the dish still exists, and again after it.
    for (auto dish = added.rbegin(); dish != added.rend(); ++dish) {
        FWeekViewSource->DishRemoving(*dish);
        section->Delete(*dish);
        FWeekViewSource->DishRemoved();
    }
    return nullptr;
}

bool TDoduZadod::Save(TMenuSection &section)
{
    FLastError.clear();
    std::vector<TMenuEntrance *> dishes;
    for (int i = 0; i < section.Count(); ++i)
        dishes.push_back(section.GetItem(i));
    if (!dishes.empty() && !StoreDishes(section, dishes))
        return false;
    section.Loaded = true;
    return true;
}

bool TDoduZadod::StoreDishes(const TMenuSection &section, const std::vector<TMenuEntrance *> &dishes,
                             const std::function<void(TTableChange &)> &more, const QString &action)
{
    if (!OpenData(TMonthUse::Write))
        return false;
    const TDayMenu *day = section.Day();
    const QDate date = Date().addDays(day ? day->ID() : 0);
    // The dish does not supply its date; it follows from the shown week and the section's day.
    const auto dayField = [&](TTable &table) { table.FieldByName(QStringLiteral("DAY")).SetAsDate(date); };
    // One change under new IDs taken together under the table lock: a row refused leaves the
    // month table as it was and the dishes without IDs, so a reload never shows part of them.
    std::vector<std::pair<TMenuEntrance *, int>> added;
    try {
        // The lock is held from reading the next number until after the commit, so another station
        // cannot take the same IDs in between. It is declared before the change and so outlives
        // it.
        MenuTables::TTableLock numbering(*FTable);
        int next = MenuTables::NextId(*FTable);
        TTableChange change(QStringLiteral("section %1 of the menu planner of %2").arg(section.ID() + 1).arg(date.toString(Qt::ISODate)));
        for (TMenuEntrance *dish : dishes) {
            dish->SetSchemaID(FSchemaID);
            // A true result means the dish used up the offered ID. Starting at 41, with the second
            // of three dishes keeping its own row, the first gets 41 and the third 42.
            if (dish->StageSave(*FTable, next, change, dayField))
                added.emplace_back(dish, next++);
        }
        if (more)
            more(change);
        change.Commit();
    } catch (const Exception &error) {
        FTable->Close();
        return Fail(MenuTables::ErrorText(action.isEmpty() ? QStringLiteral("save the menu planner of %1").arg(date.toString(Qt::ISODate)) : action,
                                          *FTable, error));
    }
    FTable->Close();
    // The dishes get their IDs only now: after a failed commit they would otherwise point at rows
    // that do not exist.
    for (const auto &[dish, id] : added)
        dish->SetID(id);
    return true;
}

bool TDoduZadod::Save(TMenuEntrance &dish)
{
    FLastError.clear();
    if (!OpenData(TMonthUse::Write))
        return false;
    const TDayMenu *day = dish.Section() ? dish.Section()->Day() : nullptr;
    const QDate date = Date().addDays(day ? day->ID() : 0);
    dish.SetSchemaID(FSchemaID);
    try {
        // Writes this one row directly instead of through a change, as there is nothing else that
        // must succeed with it.
        dish.SaveToDataSet(*FTable, [&](TTable &table) { table.FieldByName(QStringLiteral("DAY")).SetAsDate(date); });
    } catch (const Exception &error) {
        FTable->Close();
        return Fail(MenuTables::ErrorText(QStringLiteral("save the menu planner of %1").arg(date.toString(Qt::ISODate)), *FTable, error));
    }
    FTable->Close();
    return true;
}

void TDoduZadod::StageRemoved(const TMenuEntrance &dish, const QDate &endDate, TTableChange &change)
{
    const TMenuSection *section = dish.Section();
    if (!section || endDate < Date())
        return;
    // Relies on StoreDishes having opened FTable for writing, so it may only run as part of such a
    // change. It reaches the rows of that one month table.
    TTable &table = *FTable;
    MenuTables::UseIndex(table, QStringLiteral("DAY"));
    table.SetRange({Date()}, {endDate});
    TField &schema = table.FieldByName(QStringLiteral("SCHEMAID"));
    TField &sectionField = table.FieldByName(QStringLiteral("SECTION"));
    TField &plu = table.FieldByName(QStringLiteral("PLU"));
    TField &qty = table.FieldByName(QStringLiteral("QTY"));
    for (table.First(); !table.Eof(); table.Next()) {
        if (schema.AsInteger() != dish.SchemaID() || sectionField.AsInteger() != section->ID() || plu.AsInteger() != dish.PLU()
            || qty.AsInteger() == -1)
            continue;
        table.Edit();
        // The row is marked and not deleted because its presence keeps the section on planner
        // rows; with the last row gone, the next load would show the schema's dishes again.
        StageOrCancel(table, change, [&] { qty.SetAsInteger(-1); });
    }
    table.CancelRange();
}

bool TDoduZadod::Delete(TMenuEntrance *dish, TRemoveChoice whichDay, const QDate &endDate)
{
    FLastError.clear();
    TMenuSection *section = dish ? dish->Section() : nullptr;
    if (!section)
        return false;
    const TDayMenu *day = section->Day();
    const int weekday = day ? day->ID() : 0;
    const bool oneDay = whichDay == rcThisDay || whichDay == rcThisDayUntilEndDate || whichDay == rcThisDayUntilScheduleEnd;
    // A section still holding the schema's dishes keeps the others as planner rows.
    std::vector<TMenuEntrance *> rest;
    if (!section->Loaded)
        for (int i = 0; i < section->Count(); ++i)
            if (section->GetItem(i) != dish)
                rest.push_back(section->GetItem(i));
    // The removal is one change: the section's other dishes, the product's rows marked removed,
    // and the addition that records it. Nothing shows it before that is written.
    const bool stored = StoreDishes(
        *section, rest,
        [&](TTableChange &change) {
            StageRemoved(*dish, endDate, change);
            // A removal for one day records that weekday, 3 for a Thursday, and any other choice
            // records -1 for every day. Its period starts on the shown Monday.
            MenuAdditionsList()->StageEntrance(change, *dish, oneDay ? weekday : -1, Date(), endDate, aaDelete);
        },
        QStringLiteral("remove product %1 from the menu planner of %2").arg(dish->PLU()).arg(Date().toString(Qt::ISODate)));
    if (!stored)
        return false;
    // From here the removal is stored. The view hears of it before the dish is deleted, and the
    // caller's pointer must not be used afterwards.
    FWeekViewSource->DishRemoving(dish);
    section->Delete(dish);
    FWeekViewSource->DishRemoved();
    section->Loaded = true;
    return true;
}

bool TDoduZadod::ToggleEnabledValue(TMenuEntrance &dish, int validOnDays, bool enabled, TActionChoice choice)
{
    FLastError.clear();
    const TMenuSection *section = dish.Section();
    TMenuSectionEnabler *enabler = EnablerOrNone();
    if (!section || !enabler || !OpenData(TMonthUse::Write))
        return false;
    // The month table was opened only to see that it can be written; the enabler stores the days
    // itself.
    FTable->Close();
    try {
        enabler->ToggleEnabledValue(choice, section->ID(), validOnDays, dish.PLU());
    } catch (const Exception &error) {
        return Fail(CanNotText(QStringLiteral("store on which days product %1 is served").arg(dish.PLU()), error.Message()));
    }
    // The dish takes its new values through the enabler's callback and not before. The lambda
    // holds the dish by reference, so it has to live until then.
    enabler->WhenStored([&dish, validOnDays, enabled] {
        dish.SetValidOnDays(validOnDays);
        dish.SetIsEnabled(enabled);
    });
    return true;
}

void TDoduZadod::SetSectionState(int id, TEnabledState newState, TActionChoice choice)
{
    TMenuSectionEnabler *enabler = EnablerOrNone();
    // Without an enabler the day set does not matter, since the overload returns at once.
    SetSectionState(id, newState, enabler ? enabler->SchemaValidDays() : ALLDAYS, choice);
}

void TDoduZadod::SetSectionState(int id, TEnabledState newState, int selectedDays, TActionChoice choice)
{
    TMenuSectionEnabler *enabler = EnablerOrNone();
    if (!enabler)
        return;
    try {
        enabler->SetSectionState(id, newState, choice, selectedDays);
    } catch (const Exception &error) {
        Fail(CanNotText(QStringLiteral("store the state of section %1").arg(id + 1), error.Message()));
        return;
    }
    enabler->WhenStored([this, id, newState, selectedDays, choice] {
        for (int day = 0; day < 7; ++day) {
            if ((selectedDays >> day & 1) != 0 && selectedDays != ALLDAYS)
                continue;
            TMenuSection *section = GetSection(day, id);
            if (!section)
                continue;
            section->EnabledState = newState;
            // With acProduct the dishes keep their own states and only the section's changes.
            // Otherwise esEnabled turns them all on, and any other state, esMixed included, turns
            // them off.
            if (choice != acProduct)
                for (int i = 0; i < section->Count(); ++i)
                    section->GetItem(i)->SetIsEnabled(newState == esEnabled);
        }
        FWeekViewSource->ValuesChanged();
    });
}

int TDoduZadod::GetCheckedWeekDays(int sectionID)
{
    TMenuSectionEnabler *enabler = EnablerOrNone();
    // Without an enabler nothing restricts the days, in line with loading every section as on.
    return enabler ? enabler->GetCheckedWeekDays(sectionID) : ALLDAYS;
}

int TDoduZadod::GetCheckedWeekDays(int sectionID, int plu)
{
    TMenuSectionEnabler *enabler = EnablerOrNone();
    return enabler ? enabler->GetCheckedWeekDays(sectionID, plu) : ALLDAYS;
}

bool TDoduZadod::ProductIsEnabled(int sectionID, int plu, int day, TActionChoice &state)
{
    TMenuSectionEnabler *enabler = EnablerOrNone();
    // Without an enabler the product counts as enabled and `state` is left as the caller set it.
    return enabler ? enabler->ProductIsEnabled(sectionID, plu, day, state) : true;
}
