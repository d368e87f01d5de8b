/*
 * Holds the menu schemas of one folder in memory and keeps them in step with their tables. A load
 * builds the schemas from the master rows, with concept sets read first because the row filter and
 * each schema look them up. Dishes come later, in a separate pass that sorts detail rows into
 * week, day and section. Edits run the other way: rows are staged in a TTableChange, under a table
 * lock where new IDs are needed, and in-memory dishes, schemas and cached concept sets are settled
 * by whether the commit succeeded. The list's master and detail tables are shared by its schemas,
 * so methods open and close them around each use.
 */
#include "menus/MenuSchema.h"

#include "core/DravikData.h"
#include "core/PosList.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "foundation/classConceptList.h"
#include "foundation/logging.h"
#include "foundation/qDataSources.h"
#include "menus/CommonPathProvider.h"
#include "menus/MenuAdditions.h"
#include "menus/MenuTables.h"
#include "menus/MenuWeekSource.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/ProductsList.h"

#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <optional>

namespace MenuSchemaDetail {

const QString MasterName = QStringLiteral("MenuSch.dbf");
const QString DetailName = QStringLiteral("MenuSchDtl.dbf");
const QString ConceptTableName = QStringLiteral("menuschvalid.dbf");
const QString AdditionsName = QStringLiteral("MenuAdditions.dbf");

// Without program data this answers false, so no concept table is read or written and the filter
// lets every schema through.
bool UsesConcepts()
{
    const TDravikData *data = DravikData();
    return data && data->UseOfConcepts();
}

// The highest concept number doubles as the set size because concept n sits at bit n - 1: with a
// highest number of 12 the set needs bits 0 to 11.
int ConceptBits()
{
    return ConceptList().MaxConceptId();
}

// Closes a table that this scope opened, whatever happens.
class TClosing {
public:
    explicit TClosing(TTable &table) : FTable(table) {}
    ~TClosing()
    {
        // An exception that left a destructor would end the program, and this one may run while
        // another exception is already on its way to a handler, so a failed close is dropped here.
        try {
            FTable.Close();
        } catch (const Exception &) {
        }
    }
    TClosing(const TClosing &) = delete;
    TClosing &operator=(const TClosing &) = delete;

private:
    TTable &FTable;
};

// Returns the owning pointer by reference so that Scheduler() can fill it, SchedulerIfCreated()
// can look without creating anything, and FreeScheduler() can empty it.
std::unique_ptr<TMenuSchemaList> &TheScheduler()
{
    static std::unique_ptr<TMenuSchemaList> list;
    return list;
}

} // namespace MenuSchemaDetail

using namespace MenuSchemaDetail;

std::unique_ptr<TQBits> ConceptSetFromHex(const QString &hexText, int size)
{
    auto bits = std::make_unique<TQBits>(std::max(size, 0));
    // Cleared explicitly because the hex text is skipped when empty; the result would otherwise be
    // whatever a new set starts with.
    bits->Reset(0);
    if (!hexText.isEmpty())
        bits->SetAsHexString(hexText);
    return bits;
}

// --- TMenuSchema ---

TMenuSchema::TMenuSchema() : FWeekList(this), FConcept(ConceptSetFromHex(QString(), ConceptBits())) {}

TMenuSchema::~TMenuSchema()
{
    // The sources show weeks of this schema: they go first.
    FWeekSource.reset();
    FPeriodSelection.reset();
}

TMenuSchemaList *TMenuSchema::List() const
{
    return dynamic_cast<TMenuSchemaList *>(Owner());
}

// A schema that no list owns, such as a new one, works through the program's list instead. None is
// created for it, so callers must be ready for nullptr.
TMenuSchemaList *TMenuSchema::ListOrScheduler() const
{
    if (TMenuSchemaList *list = List())
        return list;
    return SchedulerIfCreated();
}

void TMenuSchema::SetLength(int value)
{
    // Out-of-range lengths are cut, not refused: 600 becomes 520 and -1 becomes 0.
    value = std::clamp(value, 0, MaxLength);
    FLength = value;
    // The source must let go of its week before the week list is cut. With period 5 active and a
    // new length of 4, week 5 is about to go, so the source shows no week.
    if (FWeekSource && FActivePeriod >= value)
        FWeekSource->SetWeek(nullptr);
    FWeekList.SetLength(value);
    // A source without a week asks again for the active one, so lengthening the rotation past
    // FActivePeriod brings its week back.
    if (FWeekSource && !FWeekSource->Week())
        FWeekSource->SetWeek(FWeekList.Weeks(FActivePeriod));
    if (FPeriodSelection)
        FPeriodSelection->SetLength(value);
}

// The mask lives in three places: here, in the week list and in the week source. A source that
// does not exist yet takes FValidDays when WeekSource() makes it.
void TMenuSchema::SetValidDays(int mask)
{
    FValidDays = mask;
    FWeekList.SetValidDays(mask);
    if (FWeekSource)
        FWeekSource->SetValidDays(mask);
}

QString TMenuSchema::SectionsText() const
{
    QString text;
    for (const QString &line : FSections)
        text += line + QStringLiteral("\r\n");
    return text;
}

void TMenuSchema::SetSectionText(const QString &text)
{
    // CR LF stands first among the alternatives so that it counts as one break. Tried singly, its
    // two characters would put an empty section after every name.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(lineBreak);
    // SectionsText() ends each line with a break, so splitting "Soup CR LF Main CR LF" gives a
    // third, empty piece that is no section. Only that last piece goes; an empty line in the
    // middle stays, as dropping it would renumber the sections after it. Empty text ends up as no
    // sections.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() > MaxSections)
        lines = lines.mid(0, MaxSections);
    FSections = lines;
    // The section count changes under a source that may be showing these days, so when there is
    // one the change is handed to its Refresh and not made behind its back.
    auto change = [&] { FWeekList.SetSectionCount(int(FSections.size())); };
    if (FWeekSource)
        FWeekSource->Refresh(change);
    else
        change();
}

QString TMenuSchema::GetSectionName(int index) const
{
    return index >= 0 && index < FSections.size() ? FSections[index] : QString();
}

// Scans from the lowest bit: with bits 2 and 5 set the answer is 3.
int TMenuSchema::ConceptId() const
{
    for (int bit = 0; bit < FConcept->Size(); ++bit)
        if (FConcept->GetBit(bit))
            return bit + 1;
    return 0;
}

void TMenuSchema::SetConceptText(const QString &hexText)
{
    // This replaces the set object itself, so a reference taken earlier from Concept() is no
    // longer valid. The name is cleared next, which leaves it empty when the set is empty or the
    // concept list does not know the number.
    FConcept = ConceptSetFromHex(hexText, ConceptBits());
    FConceptName.clear();
    if (const int id = ConceptId(); id > 0)
        if (TqObject *found = ConceptList().FindKey(id))
            FConceptName = found->Name();
}

TPeriodSelectionSource &TMenuSchema::PeriodSelection()
{
    if (!FPeriodSelection) {
        FPeriodSelection = std::make_unique<TPeriodSelectionSource>();
        FPeriodSelection->SetLength(FLength);
    }
    return *FPeriodSelection;
}

// The setters skip a source that does not exist, so a new one is brought up to date here with the
// current valid days and active week.
TWeekSource &TMenuSchema::WeekSource()
{
    if (!FWeekSource) {
        FWeekSource = std::make_unique<TWeekSource>();
        FWeekSource->SetValidDays(FValidDays);
        FWeekSource->SetWeek(FWeekList.Weeks(FActivePeriod));
    }
    return *FWeekSource;
}

// FActivePeriod starts at -1, so the source has no week until a period is chosen. The value is
// stored unchecked; a number outside the rotation is kept and may come to have a week once
// SetLength() makes the rotation longer.
void TMenuSchema::SetActivePeriod(int value)
{
    if (value == FActivePeriod)
        return;
    FActivePeriod = value;
    if (FWeekSource)
        FWeekSource->SetWeek(FWeekList.Weeks(value));
}

QVariant TMenuSchema::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 1: return FName;
    case 2: return FValidFrom;
    case 3: return FValidUntil;
    default: return {};
    }
}

void TMenuSchema::LoadFromDataSet(TTable &dataSet)
{
    TqDBObject::LoadFromDataSet(dataSet);
    FValidFrom = dataSet.FieldByName(QStringLiteral("VALIDFROM")).AsDate();
    // The end date column is optional, hence FindField and a null test. A missing column and an
    // empty value both mean NoEndDate().
    const TField *until = dataSet.FindField(QStringLiteral("VALIDUNTIL"));
    FValidUntil = until && !until->IsNull() ? until->AsDate() : NoEndDate();
    SetSectionText(dataSet.FieldByName(QStringLiteral("SECTIONS")).AsString());
    const int length = dataSet.FieldByName(QStringLiteral("LENGTH")).AsInteger();
    // The warning reports the length as stored, since SetLength() cuts it silently. The row keeps
    // its value until the schema is saved.
    if (length < 0 || length > MaxLength)
        Logger()->Log(QStringLiteral("Menu schema %1 (%2) has a rotation of %3 weeks; %4 are used.")
                          .arg(ID()).arg(dataSet.FullPath()).arg(length).arg(std::clamp(length, 0, MaxLength)),
                      ltWarning);
    SetLength(length);
    SetValidDays(dataSet.FieldByName(QStringLiteral("VALIDDAYS")).AsInteger());
    // A schema with no row in the concept table must end up with no concept, so the old set is
    // emptied before the lookup. The lookup uses the list's FValidList, which has to be filled
    // before the schemas are read.
    FConcept->Reset(0);
    FConceptName.clear();
    if (UsesConcepts())
        if (const TMenuSchemaList *list = List(); list && list->FValidList.contains(ID()))
            SetConceptText(list->GetSchemaValidity(ID()));
}

// Writes the schema row only. The concept set belongs to another table, and Save() stages it
// separately.
void TMenuSchema::SaveToDataSet(TTable &dataSet)
{
    dataSet.FieldByName(QStringLiteral("ID")).SetAsInteger(ID());
    SetFittingText(dataSet, QStringLiteral("NAME"), FName);
    dataSet.FieldByName(QStringLiteral("VALIDFROM")).SetAsDate(FValidFrom);
    // NoEndDate() is written as a real date, so a row that was read with an empty end date holds
    // that date after its next save.
    if (TField *until = dataSet.FindField(QStringLiteral("VALIDUNTIL")))
        until->SetAsDate(FValidUntil);
    dataSet.FieldByName(QStringLiteral("SECTIONS")).SetAsString(SectionsText());
    dataSet.FieldByName(QStringLiteral("LENGTH")).SetAsInteger(FLength);
    dataSet.FieldByName(QStringLiteral("VALIDDAYS")).SetAsInteger(FValidDays);
}

// Works out whether the row exists, gives a new schema its ID, then stages concept row, copied
// dishes and schema row for one commit. It writes tables and the cached concept set only: a new
// schema is not added to the list here, and copied dishes do not appear in the week menus until
// they are read.
bool TMenuSchema::Save(int copyDishesOf)
{
    TMenuSchemaList *list = ListOrScheduler();
    if (!list)
        return false;
    TTable &master = list->MasterTable();
    const int oldID = ID();
    const bool concepts = UsesConcepts();
    std::unique_ptr<TTable> conceptTable = concepts ? list->NewTable(ConceptTableName) : nullptr;
    std::unique_ptr<TTable> detail = copyDishesOf > 0 ? list->NewTable(DetailName) : nullptr;
    const QString hex = concepts ? FConcept->GetAsHexString() : QString();
    try {
        if (master.Active())
            master.Close();
        MenuTables::Open(master);
        // Declared ahead of the locks and the change, so it is destroyed after them: the locks are
        // released while the table is still open.
        TClosing closing(master);
        // The schema row, its concept row and the dishes of a copy are one change, the schema
        // row last. A new ID is the highest + 1 under the table lock, held until it is written.
        std::optional<MenuTables::TTableLock> numbering;
        // Three cases follow. An ID with a row is edited; an ID whose row has disappeared is
        // appended again under the same ID; an ID of 0 or less is given a new number first.
        const bool stored = ID() > 0 && master.Locate(QStringLiteral("ID"), {ID()});
        if (!stored) {
            numbering.emplace(master);
            // The ID has to be settled before anything is staged, because the concept row and the
            // copied dishes carry it too.
            if (ID() <= 0)
                SetID(MenuTables::NextId(master));
        }
        TTableChange change(QStringLiteral("menu schema %1").arg(ID()));
        if (conceptTable) {
            MenuTables::Open(*conceptTable);
            MenuTables::StageConcept(*conceptTable, ID(), hex, change);
        }
        // Declared outside the block below so that the lock on the detail table lasts past the
        // commit. Released earlier, another program could take the same dish numbers.
        std::optional<MenuTables::TTableLock> dishNumbering;
        if (detail) {
            MenuTables::Open(*detail);
            dishNumbering.emplace(*detail);
            list->StageDetailCopy(*detail, copyDishesOf, ID(), change);
        }
        // Puts the cursor back on the row right before editing, as Edit works on the current
        // record.
        if (stored && master.Locate(QStringLiteral("ID"), {ID()}))
            master.Edit();
        else
            master.Append();
        StageOrCancel(master, change, [&] { SaveToDataSet(master); });
        change.Commit();
    } catch (const Exception &error) {
        // A new schema gives its number back when the save fails. If it kept it, the next attempt
        // would append under that number without checking that it is still free.
        if (oldID <= 0)
            SetID(oldID);
        return list->Fail(MenuTables::ErrorText(QStringLiteral("save the menu schema \"%1\"").arg(FName), master, error));
    }
    // The cached set changes only after the commit, so it never holds a set that failed to be
    // stored by this call.
    if (concepts)
        list->FValidList.insert(ID(), hex);
    return true;
}

// Finds the target section, adds each product to it in memory and stages the matching row. A
// commit keeps both; a failure takes the dishes out of the section again.
TMenuEntrance *TMenuSchema::AddProducts(int day, int section, const QList<TProductInfo *> &products)
{
    TWeekMenu *week = FWeekList.Weeks(FActivePeriod);
    TDayMenu *dayMenu = week ? week->Day(day) : nullptr;
    TMenuSection *target = dayMenu ? dayMenu->Section(section) : nullptr;
    TMenuSchemaList *list = ListOrScheduler();
    // OpenDetail() is tested last, so the table is not opened, and need not be closed, when there
    // is no section or no list.
    if (!target || !list || !list->OpenDetail())
        return nullptr;
    TTable &detail = list->DetailTable();
    std::vector<TMenuEntrance *> dishes;
    try {
        MenuSectionEnabler()->SetSchemaID(ID());
        // The dishes are one change under new IDs taken together under the table lock.
        MenuTables::TTableLock lock(detail);
        // The highest ID is read once and counted up from there: if NextId gives 42, three dishes
        // get 42, 43 and 44. A product that AddProduct turns down is skipped before next++ and
        // uses up no number.
        int next = MenuTables::NextId(detail);
        TTableChange change(QStringLiteral("dishes of menu schema %1").arg(ID()));
        for (TProductInfo *product : products) {
            TMenuEntrance *dish = target->AddProduct(product);
            if (!dish)
                continue;
            // Remembered before it is staged, so that a dish whose staging throws is also removed
            // by the handler below.
            dishes.push_back(dish);
            dish->SetSchemaID(ID());
            dish->StageNew(detail, next++, change, [&](TTable &table) {
                table.FieldByName(QStringLiteral("WEEK")).SetAsInteger(week->ID());
                table.FieldByName(QStringLiteral("DAY")).SetAsInteger(dayMenu->ID());
            });
        }
        change.Commit();
    } catch (const Exception &error) {
        for (TMenuEntrance *dish : dishes)
            target->Delete(dish);
        dishes.clear();
        list->Fail(CanNotText(QStringLiteral("add dishes to the menu schema \"%1\"").arg(FName), error.Message()));
    }
    // The source hears of the dishes only once they are stored, and only if it is showing this
    // week. After a failure the vector is empty and nothing is announced.
    if (FWeekSource && FWeekSource->Week() == week)
        for (TMenuEntrance *dish : dishes)
            FWeekSource->DishAdded(dish);
    list->CloseDetail();
    return dishes.empty() ? nullptr : dishes.back();
}

TMenuEntrance *TMenuSchema::GetEntrance(int week, int day, int section, int recID) const
{
    const TWeekMenu *menu = FWeekList.Weeks(week);
    return menu ? menu->GetEntrance(day, section, recID) : nullptr;
}

int TMenuSchema::GetEntranceCount(int week, int day, int section) const
{
    const TWeekMenu *menu = FWeekList.Weeks(week);
    return menu ? menu->GetEntranceCount(day, section) : 0;
}

// The record goes first and the dish in memory only if that worked, so a failed delete leaves the
// display as it was. After a successful call the caller must not use the dish pointer again.
bool TMenuSchema::DeleteProduct(TMenuEntrance *dish)
{
    TMenuSchemaList *list = ListOrScheduler();
    if (!dish || !list || !list->OpenDetail())
        return false;
    const bool deleted = list->DeleteEntrance(dish);
    if (deleted)
        if (TMenuSection *section = dish->Section()) {
            // The source is told twice: before the removal, while the dish can still be looked at,
            // and afterwards, when the section no longer holds it.
            if (FWeekSource)
                FWeekSource->DishRemoving(dish);
            section->Delete(dish);
            if (FWeekSource)
                FWeekSource->DishRemoved();
        }
    list->CloseDetail();
    return deleted;
}

bool TMenuSchema::Duplicate(int id, int dupId)
{
    TMenuSchemaList *list = ListOrScheduler();
    if (!list)
        return false;
    // The result is kept in a local because no member may be touched after the reload. It reports
    // the copy alone; a failed reload shows only in the list's LastError().
    const bool copied = list->CopyDetails(id, dupId);
    // The reload frees every schema of the list, this one included.
    list->Load();
    return copied;
}

// --- TMenuFilter ---

TMenuFilter::TMenuFilter() : FConceptsFilter(std::make_unique<TQBits>(ConceptBits())) {}

// Defined here and not in the header because unique_ptr needs the full TQBits type to delete it,
// and the header only declares the name.
TMenuFilter::~TMenuFilter() = default;

void TMenuFilter::Assign(const TMenuFilter &source)
{
    // Copies the bits into this filter's own set, so later changes to either filter do not reach
    // the other.
    FConceptsFilter->Assign(*source.FConceptsFilter);
    InclNotConn2Concept = source.InclNotConn2Concept;
    AllConceptsSelected = source.AllConceptsSelected;
}

std::unique_ptr<TMenuFilter> CopyMenuFilter(const TMenuFilter *filter)
{
    if (!filter)
        return nullptr;
    auto copy = std::make_unique<TMenuFilter>();
    copy->Assign(*filter);
    return copy;
}

// --- TMenuSchemaList ---

TMenuSchemaList::TMenuSchemaList(const QString &folder)
    : TqDBObjectList(ItemClassOf<TMenuSchema>()), FFolder(folder), FMasterTable(NewTable(MasterName)),
      FDetailTable(NewTable(DetailName))
{
    SetDataSet(FMasterTable.get());
}

TMenuSchemaList::~TMenuSchemaList()
{
    // The schemas' sources go before the tables and the list's own source.
    Clear();
}

// The constructor calls this while setting up its members. That works because FFolder is declared
// before both tables in the class, and the order must stay so.
std::unique_ptr<TTable> TMenuSchemaList::NewTable(const QString &name) const
{
    auto table = std::make_unique<TTable>();
    MenuTables::Bind(*table, FFolder, name);
    return table;
}

TqDataSource &TMenuSchemaList::DataSource()
{
    if (!FDataSource)
        FDataSource = std::make_unique<TqDataSource>(this);
    return *FDataSource;
}

// Returns false so that callers can write "return Fail(...)". A later success does not clear the
// text, so LastError() says something about a call only when that call has failed.
bool TMenuSchemaList::Fail(const QString &error)
{
    FLastError = error;
    Logger()->LogError(error);
    return false;
}

bool TMenuSchemaList::Load()
{
    TTable &master = *FMasterTable;
    // Rows are collected here first, and the list is emptied only after the whole table has been
    // read. An error halfway therefore loses no schema.
    std::vector<std::unique_ptr<TqObject>> schemas;
    try {
        if (master.Active())
            master.Close();
        MenuTables::Open(master, true);
        TClosing closing(master);
        // Must come before the loop: BeforeLoadItem() filters by these sets and LoadFromDataSet()
        // copies them into the schemas.
        if (UsesConcepts())
            FillValidList();
        for (master.First(); !master.Eof(); master.Next()) {
            if (!BeforeLoadItem(master))
                continue;
            auto schema = CreateItem();
            static_cast<TMenuSchema *>(schema.get())->LoadFromDataSet(master);
            schemas.push_back(std::move(schema));
        }
    } catch (const Exception &error) {
        return Fail(MenuTables::ErrorText(QStringLiteral("load the menu schemas"), master, error));
    }
    // From here on, pointers to the former schemas and their dishes are dead. The new schemas
    // start without dishes, which have to be read again.
    BeginUpdate();
    Clear();
    for (auto &schema : schemas)
        Add(std::move(schema));
    EndUpdate();
    return true;
}

// Returns the schema even if its dishes could not be read. Callers who need them should check
// DetailsLoaded().
TMenuSchema *TMenuSchemaList::Load(int schemaID)
{
    TMenuSchema *schema = GetSchemaById(schemaID);
    if (schema)
        LoadSchemaDetails(schema);
    return schema;
}

bool TMenuSchemaList::LoadSchemaDetails(TMenuSchema *schema)
{
    // Null gives false; a schema already read gives true without touching the table.
    if (!schema || schema->FDetailsLoaded)
        return schema != nullptr;
    return LoadDetails(QStringLiteral("SCHEMAID"), schema->ID());
}

bool TMenuSchemaList::LoadDetails(const QString &ndx, int id)
{
    // The schemas that take the rows: those that have not read their dishes yet. Only a read of
    // all rows, or of all rows of one schema, completes a schema.
    const bool bySchema = ndx.compare(QStringLiteral("SCHEMAID"), Qt::CaseInsensitive) == 0;
    const bool complete = ndx.isEmpty() || bySchema;
    std::vector<TMenuSchema *> takers;
    // Schemas that have their dishes are left out, as reading the rows again would add every dish
    // a second time. For index SCHEMAID with id 7 the only possible taker is schema 7; with an
    // empty index name the id plays no part.
    for (int i = 0; i < Count(); ++i)
        if (TMenuSchema *schema = Schemas(i); !schema->FDetailsLoaded && (!bySchema || schema->ID() == id))
            takers.push_back(schema);
    // The sources are detached while sections are filled or emptied beneath them. The last loop
    // attaches them again, after success and failure alike.
    for (TMenuSchema *schema : takers)
        if (schema->FWeekSource)
            schema->FWeekSource->SetWeek(nullptr);
    bool loaded = true;
    try {
        ReadDetails(ndx, id, takers);
    } catch (const Exception &error) {
        // The read may have thrown after some rows were added, so every section of every taker is
        // emptied.
        for (TMenuSchema *schema : takers)
            for (int w = 0; w < schema->FWeekList.Length(); ++w)
                for (int d = 0; d < 7; ++d) {
                    TDayMenu *day = schema->FWeekList.Weeks(w)->Day(d);
                    for (int s = 0; s < day->SectionCount(); ++s)
                        day->Section(s)->Clear();
                }
        // The reader was local to ReadDetails() and is gone by now. This table is bound only so
        // that the error text can name the file.
        TTable shown;
        MenuTables::Bind(shown, FFolder, DetailName);
        loaded = Fail(MenuTables::ErrorText(QStringLiteral("load the dishes of the menu schemas"), shown, error));
    }
    for (TMenuSchema *schema : takers) {
        schema->FDetailsLoaded = loaded && complete;
        if (schema->FWeekSource)
            schema->FWeekSource->SetWeek(schema->FWeekList.Weeks(schema->FActivePeriod));
    }
    return loaded;
}

void TMenuSchemaList::ReadDetails(const QString &ndx, int id, std::vector<TMenuSchema *> &takers)
{
    if (takers.empty())
        return;
    // A table of its own, so the index and range set here do not disturb the list's detail table,
    // which may be open for an edit.
    auto reader = NewTable(DetailName);
    MenuTables::Open(*reader, true);
    if (!ndx.isEmpty()) {
        MenuTables::UseIndex(*reader, ndx);
        // The same key as lower and upper bound leaves just the rows with that key.
        reader->SetRange({id}, {id});
    }
    TMenuSectionEnabler *enabler = MenuSectionEnabler();
    enabler->Refresh();
    const TDravikData *data = DravikData();
    const bool checkStations = data && data->UsePosValidityWithConcepts;
    const int stationID = data ? data->StationID : 0;
    TField &schemaField = reader->FieldByName(QStringLiteral("SCHEMAID"));
    TField &weekField = reader->FieldByName(QStringLiteral("WEEK"));
    TField &dayField = reader->FieldByName(QStringLiteral("DAY"));
    TField &sectionField = reader->FieldByName(QStringLiteral("SECTION"));
    // A start value that no ordinary ID has, so the first row triggers the lookup. After that the
    // schema is looked up, and the enabler switched, only when the number changes: rows for
    // schemas 3, 3, 5 cost two lookups. Ungrouped rows cost more lookups but land correctly.
    int schemaID = INT_MIN;
    TMenuSchema *schema = nullptr;
    for (reader->First(); !reader->Eof(); reader->Next()) {
        if (const int rowSchema = schemaField.AsInteger(); rowSchema != schemaID) {
            schemaID = rowSchema;
            auto taker = std::find_if(takers.begin(), takers.end(), [&](TMenuSchema *s) { return s->ID() == rowSchema; });
            schema = taker == takers.end() ? nullptr : *taker;
            if (schema)
                enabler->UseSchema(schema->ID(), schema->ValidDays());
        }
        if (!schema)
            continue;
        const TWeekMenu *week = schema->FWeekList.Weeks(weekField.AsInteger());
        const TDayMenu *day = week ? week->Day(dayField.AsInteger()) : nullptr;
        TMenuSection *section = day ? day->Section(sectionField.AsInteger()) : nullptr;
        if (!section)
            continue;
        section->EnabledState = enabler->GetSectionEnabledState(section->ID(), day->ID());
        auto dish = section->CreateItem();
        dish->LoadFromDataSet(*reader);
        // Leaves out a product not valid at this station; the dish is still local and simply goes
        // away. A dish whose product is unknown skips the test and stays.
        if (dish->Product() && checkStations) {
            TProductValidity &validity = Validities().ProductValidity();
            validity.SetCurrentRecordId(dish->PLU());
            if (!validity.GetValid(stationID))
                continue;
        }
        // A disabled section switches off each of its dishes, and a mixed one asks for each
        // product. In other states the dish keeps the setting it was loaded with.
        if (section->EnabledState == esDisabled)
            dish->SetIsEnabled(false);
        else if (section->EnabledState == esMixed)
            dish->SetIsEnabled(enabler->GetEntranceState(section->ID(), dish->PLU(), ALLDAYS));
        section->Add(std::move(dish));
    }
}

bool TMenuSchemaList::OpenDetail()
{
    TTable &detail = *FDetailTable;
    try {
        if (!detail.Active())
            MenuTables::Open(detail);
        // DeleteEntrance() finds rows by key, so the index on ID has to be active. The call may be
        // repeated on a table that is already open.
        MenuTables::UseIndex(detail, QStringLiteral("ID"));
    } catch (const Exception &error) {
        return Fail(MenuTables::ErrorText(QStringLiteral("open the dishes of the menu schemas"), detail, error));
    }
    return detail.Active();
}

// Openings are not counted: AddProducts() and DeleteProduct() close the table when they finish,
// even if their caller had opened it beforehand.
void TMenuSchemaList::CloseDetail()
{
    if (FDetailTable->Active())
        FDetailTable->Close();
    FDetailTable->SetIndexName(QString());
}

// Climbs from the dish through section, day, week and week list to the schema to learn where the
// dish belongs. A break in that chain, or a closed table, gives false without setting LastError().
bool TMenuSchemaList::SaveEntrance(TMenuEntrance *dish)
{
    TTable &detail = *FDetailTable;
    const TMenuSection *section = dish ? dish->Section() : nullptr;
    const TDayMenu *day = section ? section->Day() : nullptr;
    const TWeekMenu *week = day ? day->Week() : nullptr;
    const TWeekMenuList *weeks = week ? week->List() : nullptr;
    const auto *schema = weeks ? dynamic_cast<const TMenuSchema *>(weeks->Owner()) : nullptr;
    if (!schema || !detail.Active())
        return false;
    dish->SetSchemaID(schema->ID());
    try {
        dish->SaveToDataSet(detail, [&](TTable &table) {
            table.FieldByName(QStringLiteral("WEEK")).SetAsInteger(week->ID());
            table.FieldByName(QStringLiteral("DAY")).SetAsInteger(day->ID());
        });
    } catch (const Exception &error) {
        return Fail(MenuTables::ErrorText(QStringLiteral("save the dish of product %1").arg(dish->PLU()), detail, error));
    }
    return true;
}

bool TMenuSchemaList::DeleteEntrance(TMenuEntrance *dish)
{
    TTable &detail = *FDetailTable;
    if (!dish || dish->ID() <= 0 || !detail.Active())
        return false;
    auto additions = NewTable(AdditionsName);
    // Points to the table being worked on, so that an error message names the right file.
    TTable *failed = &detail;
    try {
        MenuTables::UseIndex(detail, QStringLiteral("ID"));
        if (!detail.FindKey({dish->ID()}))
            return false;
        // A dish keeps its product number even when the product list lost the product, so only
        // that product's additions go, with the dish's row in one change.
        TTableChange change(QStringLiteral("delete dish %1").arg(dish->ID()));
        if (additions->Exists()) {
            failed = additions.get();
            MenuTables::Open(*additions);
            StageDeleteWhere(*additions, dish->SchemaID(), change, dish->PLU());
            failed = &detail;
        }
        // Deletes the record the cursor stands on, which is still the one FindKey found: staging
        // the additions moved only the cursor of the other table.
        change.Delete(detail);
        change.Commit();
    } catch (const Exception &error) {
        return Fail(MenuTables::ErrorText(QStringLiteral("delete the dish of product %1").arg(dish->PLU()), *failed, error));
    }
    if (TMenuAdditionsList *list = MenuAdditionsListIfCreated())
        list->Reload();
    return true;
}

bool TMenuSchemaList::DeleteSchema(TMenuSchema *schema)
{
    if (!schema)
        return false;
    const int id = schema->ID();
    TTable &master = *FMasterTable;
    auto detail = NewTable(DetailName);
    auto additions = NewTable(AdditionsName);
    TTable *failed = &master;
    try {
        if (master.Active())
            master.Close();
        MenuTables::Open(master);
        TClosing closing(master);
        if (!master.Locate(QStringLiteral("ID"), {id}))
            return Fail(CanNotText(QStringLiteral("delete the menu schema \"%1\"").arg(schema->Name()),
                                   QStringLiteral("It is not in %1 any more.").arg(MasterName)));
        // The dishes, the additions and the schema row go as one change, the schema row last.
        TTableChange change(QStringLiteral("delete menu schema %1").arg(id));
        failed = detail.get();
        MenuTables::Open(*detail);
        StageDeleteWhere(*detail, id, change);
        failed = additions.get();
        if (additions->Exists()) {
            MenuTables::Open(*additions);
            StageDeleteWhere(*additions, id, change);
        }
        failed = &master;
        // The master cursor has stayed on the row found by Locate, since the scans above ran on
        // the other two tables.
        change.Delete(master);
        change.Commit();
    } catch (const Exception &error) {
        return Fail(MenuTables::ErrorText(QStringLiteral("delete the menu schema \"%1\"").arg(schema->Name()), *failed, error));
    }
    // Runs only after the commit, and the schema pointer is dead afterwards. The qualified name
    // calls the base list's version directly, passing by any override.
    TqObjectList::DeleteObject(schema);
    // The program's additions list must not offer what was deleted.
    if (TMenuAdditionsList *list = MenuAdditionsListIfCreated())
        list->Reload();
    return true;
}

void TMenuSchemaList::StageDeleteWhere(TTable &table, int schemaID, TTableChange &change, int plu)
{
    TField &schemaField = table.FieldByName(QStringLiteral("SCHEMAID"));
    // The PLU column is looked up only when a product is given; -1 leaves the pointer null and
    // matches every product.
    TField *pluField = plu != -1 ? &table.FieldByName(QStringLiteral("PLU")) : nullptr;
    // Each hit is staged by record number because the cursor moves on before the commit.
    for (table.First(); !table.Eof(); table.Next())
        if (schemaField.AsInteger() == schemaID && (!pluField || pluField->AsInteger() == plu))
            change.Delete(table, table.RecNo());
}

void TMenuSchemaList::StageDetailCopy(TTable &table, int id, int dupId, TTableChange &change)
{
    const int schemaField = table.FieldByName(QStringLiteral("SCHEMAID")).Index();
    const int idField = table.FieldByName(QStringLiteral("ID")).Index();
    // The rows are collected before any is appended. Appending during the scan would move its
    // cursor, and with equal IDs the scan could meet its own copies.
    std::vector<QVariantList> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        if (table.Fields(schemaField).AsInteger() != id)
            continue;
        QVariantList values;
        // Takes every column by position, so columns this code does not know are copied as well;
        // only SCHEMAID and ID are replaced below. Dishes the target already has are not removed,
        // so copying twice doubles them.
        for (int f = 0; f < table.FieldCount(); ++f)
            values << table.Fields(f).Value();
        rows.push_back(values);
    }
    // Numbers run on from the highest: if it is 90, three rows get 91, 92 and 93. They are free
    // only while the caller holds the table lock, which must last until the commit.
    int next = MenuTables::NextId(table);
    for (const QVariantList &values : rows) {
        table.Append();
        StageOrCancel(table, change, [&] {
            for (int f = 0; f < values.size(); ++f)
                table.Fields(f).SetValue(values[f]);
            table.Fields(schemaField).SetAsInteger(dupId);
            table.Fields(idField).SetAsInteger(next++);
        });
    }
}

// Changes the table only. Schemas in memory see the copies after a reload, which Duplicate() does.
bool TMenuSchemaList::CopyDetails(int id, int dupId)
{
    auto table = NewTable(DetailName);
    try {
        MenuTables::Open(*table);
        TClosing closing(*table);
        MenuTables::TTableLock lock(*table);
        TTableChange change(QStringLiteral("copy the dishes of menu schema %1").arg(id));
        StageDetailCopy(*table, id, dupId, change);
        change.Commit();
    } catch (const Exception &error) {
        return Fail(MenuTables::ErrorText(QStringLiteral("copy the dishes of menu schema %1 to menu schema %2").arg(id).arg(dupId),
                                          *table, error));
    }
    return true;
}

bool TMenuSchemaList::BeforeLoadItem(TTable &dataSet)
{
    if (!FFilter || !UsesConcepts())
        return true;
    // A schema missing from the valid list yields empty text and so counts as connected to no
    // concept.
    return AcceptConcepts(FValidList.value(dataSet.FieldByName(QStringLiteral("ID")).AsInteger()));
}

// A schema passes when it shares a concept with the filter. One with no concept passes only if
// InclNotConn2Concept is set. With concepts 1 and 3 chosen, a schema for 3 passes and a schema for
// 2 does not.
bool TMenuSchemaList::AcceptConcepts(const QString &hexText) const
{
    const auto set = ConceptSetFromHex(hexText, ConceptBits());
    const bool shared = set->BitsAnd(FFilter->ConceptsFilter());
    const bool unconnected = set->GetNoBitsSet(ConceptList().ConceptIdBitMask);
    if (!FFilter->AllConceptsSelected)
        return shared || (unconnected && FFilter->InclNotConn2Concept);
    return FFilter->InclNotConn2Concept ? shared || unconnected : shared;
}

// Empties the list before loading, so a failed load leaves it empty; with no return value, only
// LastError() tells. Passing the list's own Filter() works, because the copy is made before the
// old filter is released.
void TMenuSchemaList::SetFilter(const TMenuFilter *filter)
{
    Clear();
    FFilter = CopyMenuFilter(filter);
    Load();
}

TMenuSchema *TMenuSchemaList::GetNearest(bool onlyThisPos, const QDate &date)
{
    const TDravikData *data = DravikData();
    const TPosInfo *station = data ? data->Station() : nullptr;
    // 0 means no restriction by concept, which also covers a missing station or one whose concept
    // is below 1.
    const int conceptID = onlyThisPos && UsesConcepts() && station && station->ConceptID >= 1 ? station->ConceptID : 0;
    TMenuSchema *nearest = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TMenuSchema *schema = Schemas(i);
        if (schema->ValidFrom() > date || schema->ValidUntil() < date)
            continue;
        // Concept 5 is bit 4, so the set must have at least 5 bits before that bit is read. A
        // schema connected to no concept is passed over here.
        if (conceptID > 0 && !(conceptID - 1 < schema->Concept().Size() && schema->Concept().GetBit(conceptID - 1)))
            continue;
        // With schemas starting on day 10 and day 20, day 25 gives the second and day 15 the
        // first. The search covers the schemas in memory, so those held back by the filter are not
        // considered.
        if (!nearest || schema->ValidFrom() >= nearest->ValidFrom())
            nearest = schema;
    }
    return nearest;
}

void TMenuSchemaList::FillValidList()
{
    FValidList.clear();
    // Set before the table is looked for, so it means that reading was attempted, even if the
    // table is missing or fails.
    FValidListLoaded = true;
    if (!MenuTables::Exists(FFolder, ConceptTableName))
        return;
    auto table = NewTable(ConceptTableName);
    try {
        MenuTables::Open(*table, true);
        TClosing closing(*table);
        TField &id = table->FieldByName(QStringLiteral("ID"));
        TField &concepts = table->FieldByName(QStringLiteral("CNCPTVALID"));
        // If an ID occurs twice, the later row replaces the earlier one.
        for (table->First(); !table->Eof(); table->Next())
            FValidList.insert(id.AsInteger(), concepts.AsString());
    } catch (const Exception &error) {
        // Half a list would pass for a complete one, so it is dropped. The error is logged without
        // Fail(), so LastError() stays as it was and Load() goes on reading the schemas.
        FValidList.clear();
        Logger()->LogError(MenuTables::ErrorText(QStringLiteral("read the concepts of the menu schemas"), *table, error));
    }
}

// Runs a statement of its own, outside any TTableChange. A deletion that must succeed or fail
// together with other rows uses StageDeleteWhere() instead.
bool TMenuSchemaList::DeleteFromMenuAdditions(int schemaID, int plu)
{
    QString sql = QStringLiteral("delete from MENUADDITIONS where SCHEMAID = :schema");
    QVariantMap params{{QStringLiteral("schema"), schemaID}};
    if (plu != -1) {
        sql += QStringLiteral(" and PLU = :plu");
        params.insert(QStringLiteral("plu"), plu);
    }
    bool deleted = true;
    try {
        MenuTables::Exec(FFolder, sql, params);
    } catch (const Exception &error) {
        deleted = Fail(CanNotText(QStringLiteral("delete the additions of menu schema %1").arg(schemaID), error.Message()));
    }
    // The program's additions list must not offer what was deleted.
    if (TMenuAdditionsList *additions = MenuAdditionsListIfCreated())
        additions->Reload();
    return deleted;
}

// Reads the tables and not the list, so the filter has no effect and unsaved edits do not show.
std::vector<TValidSchemaRow> TMenuSchemaList::QueryValidOn(const QDate &date) const
{
    // The master is opened briefly just to learn whether the end date column exists, since a query
    // naming a missing column would fail.
    bool hasUntil = false;
    {
        auto master = NewTable(MasterName);
        MenuTables::Open(*master, true);
        hasUntil = master->FindField(QStringLiteral("VALIDUNTIL")) != nullptr;
        master->Close();
    }
    // The left join keeps schemas that have no concept row. Without the concept table the join is
    // left out altogether and Concepts stays empty.
    const bool hasConcepts = MenuTables::Exists(FFolder, ConceptTableName);
    QString sql = hasConcepts ? QStringLiteral("select m.ID, m.VALIDFROM, mv.CNCPTVALID from MENUSCH m left join MENUSCHVALID mv on mv.ID = m.ID")
                              : QStringLiteral("select m.ID, m.VALIDFROM from MENUSCH m");
    sql += QStringLiteral(" where m.VALIDFROM <= :day");
    if (hasUntil)
        sql += QStringLiteral(" and (m.VALIDUNTIL >= :day or m.VALIDUNTIL is null)");
    sql += QStringLiteral(" order by m.VALIDFROM, m.ID");
    const auto query = MenuTables::Statement(FFolder, sql, {{QStringLiteral("day"), date}});
    try {
        query->Open();
    } catch (const Exception &error) {
        throw EMenuTableError(CanNotText(QStringLiteral("find the menu schemas valid on %1").arg(date.toString(Qt::ISODate)),
                                         error.Message()));
    }
    std::vector<TValidSchemaRow> rows;
    // The third column exists only with the join, so it is read under the same condition that put
    // it into the query.
    for (query->First(); !query->Eof(); query->Next())
        rows.push_back({query->Fields(0).AsInteger(), query->Fields(1).AsDate(), hasConcepts ? query->Fields(2).AsString() : QString()});
    return rows;
}

TMenuSchemaList *Scheduler()
{
    std::unique_ptr<TMenuSchemaList> &list = TheScheduler();
    if (!list) {
        list = std::make_unique<TMenuSchemaList>(CommonPathProvider().GetDoduZadodDir());
        // The result is not checked: if the load fails, the empty list is kept and later calls
        // return it without another try.
        list->Load();
    }
    return list.get();
}

TMenuSchemaList *SchedulerIfCreated()
{
    return TheScheduler().get();
}

void FreeScheduler()
{
    // Pointers obtained from Scheduler() are dead after this; its next call makes and loads a new
    // list.
    TheScheduler().reset();
}
