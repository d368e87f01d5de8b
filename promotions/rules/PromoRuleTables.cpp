/*
 * Keeps promotion rules in seven dBase tables and in step with the engine's objects in memory. A
 * module binds and opens the tables, a loader fills an engine from them, and a saver writes
 * changed objects back. Saved and deleted rows are staged in one change, which is committed or
 * dropped as a whole; when that fails, the objects in memory get their old IDs back and are marked
 * modified again. OpenPromoRules has to run before the process-wide engine and module can be had.
 */
#include "promotions/rules/PromoRuleTables.h"

#include "foundation/KeyGen.h"
#include "foundation/logging.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "promotions/rules/PromoRuleEngine.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace {

const QString OperatorsFile = QStringLiteral("rtPromoRuleOperators.DBF");
const QString RuleSetFile = QStringLiteral("rtPromoRuleSet.DBF");
const QString RuleFile = QStringLiteral("rtPromoRule.DBF");
const QString RuleTypeFile = QStringLiteral("rtPromoRuleType.DBF");
const QString LinesFile = QStringLiteral("rtPromoRuleSetLines.DBF");
const QString ExcludeListFile = QStringLiteral("rtPromoRuleExcludeList.DBF");
const QString ExcludeListItemsFile = QStringLiteral("rtPromoRuleExcludeListItems.DBF");
const QString IdIndex = QStringLiteral("ID");
const QString LanguageIndex = QStringLiteral("LANGUAGEID");

// The language whose type and operator names are read first, before those of the module's own
// language.
constexpr int BaseLanguage = 1;
// The stored TYPE of an exclude list item; the numbers have to match those
// TExcludeList::GetItemClass takes when the item is read back.
constexpr int ProductItemType = 1, GroupItemType = 2;

// Only sets the names and the table type. The table stays closed until OpenTable, or until
// CreateTable makes its file.
std::unique_ptr<TTable> BoundTable(const QString &folder, const QString &file)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(file);
    table->SetTableType(ttDBase);
    return table;
}

// The index tag of that name; a table copied without its production index gets one in memory.
void UseIndex(TTable &table, const QString &name)
{
    // With no name the table goes back to its own record order, which is enough for reading it
    // from end to end but not for FindKey by ID.
    if (name.isEmpty()) {
        table.SetIndexName(QString());
        return;
    }
    for (const QString &tag : table.IndexNames())
        if (tag.compare(name, Qt::CaseInsensitive) == 0) {
            // Takes the tag as the table spells it, since the comparison ignores case.
            table.SetIndexName(tag);
            return;
        }
    // This works because each index is named after the one field it covers, so the index name
    // doubles as the field name.
    table.SetIndexFieldNames(name);
}

QString FileOf(const TTable &table)
{
    return QFileInfo(table.TableName()).fileName();
}

} // namespace

// --- TDmPromoRuleModule ------------------------------------------------------------------------

TDmPromoRuleModule::TDmPromoRuleModule(int languageId, const QString &dataPath, TKeyGen *keyGen)
    : rtPromoRuleOperatorsTable(BoundTable(dataPath, OperatorsFile)),
      rtPromoRuleSetTable(BoundTable(dataPath, RuleSetFile)),
      rtPromoRuleTable(BoundTable(dataPath, RuleFile)),
      rtPromoRuleTypeTable(BoundTable(dataPath, RuleTypeFile)),
      rtPromoRuleSetLinesTable(BoundTable(dataPath, LinesFile)),
      rtPromoRuleExcludeListTable(BoundTable(dataPath, ExcludeListFile)),
      rtPromoRuleExcludeListItemsTable(BoundTable(dataPath, ExcludeListItemsFile)),
      FLanguageId(languageId),
      FDataPath(dataPath),
      FKeyGen(keyGen)
{
    // Every table is opened once here, so a missing or unreadable one fails the construction
    // instead of a later load or save.
    OpenTables(false);
    RestrictToLanguage(*rtPromoRuleTypeTable, FLanguageId);
}

TDmPromoRuleModule::~TDmPromoRuleModule() = default;

// Builds the message for a failed table action. The file name is added only when the database
// error carries one and its message does not already mention it.
QString TDmPromoRuleModule::ErrorText(const QString &action, const TTable &table, const Exception &error)
{
    QString reason = error.Message();
    const auto *engine = dynamic_cast<const EDBEngineError *>(&error);
    if (engine && !engine->FileName().isEmpty() && !reason.contains(engine->FileName()))
        reason += QStringLiteral("\nTable: ") + engine->FileName();
    return CanNotText(QStringLiteral("%1 %2").arg(action, FileOf(table)), reason);
}

// Brings a table into the wanted mode and index whatever state it is in, so callers may ask again
// at any time. An open table in the right mode stays open and only changes its index.
void TDmPromoRuleModule::OpenTable(TTable &table, const QString &indexName, bool readOnly)
{
    OnTable(QStringLiteral("open"), table, [&] {
        // The folder can be set only while the table is closed. The read-only flag is the same, so
        // an open table in the other mode is closed first and then opened again below.
        if (!table.Active())
            table.SetDatabaseName(FDataPath);
        else if (table.ReadOnly() != readOnly)
            table.Close();
        if (!table.Active()) {
            table.SetReadOnly(readOnly);
            table.Open();
        }
        UseIndex(table, indexName);
    });
}

void TDmPromoRuleModule::OpenTables(bool justLanguageDependant)
{
    // Types and operators are only ever read by this code, so they stay read-only whatever
    // ReadOnlyMode says.
    OpenTable(*rtPromoRuleOperatorsTable, LanguageIndex, true);
    OpenTable(*rtPromoRuleTypeTable, LanguageIndex, true);
    if (justLanguageDependant)
        return;
    OpenTable(*rtPromoRuleSetTable, IdIndex, ReadOnlyMode);
    // These are read from end to end when loading and need no index; the reload and save methods
    // switch to the ID index when they look up single records.
    for (TTable *table : {rtPromoRuleTable.get(), rtPromoRuleSetLinesTable.get(), rtPromoRuleExcludeListTable.get(),
                          rtPromoRuleExcludeListItemsTable.get()})
        OpenTable(*table, QString(), ReadOnlyMode);
}

void TDmPromoRuleModule::CloseTables()
{
    for (TTable *table : {rtPromoRuleExcludeListItemsTable.get(), rtPromoRuleExcludeListTable.get(),
                          rtPromoRuleSetLinesTable.get(), rtPromoRuleTypeTable.get(), rtPromoRuleTable.get(),
                          rtPromoRuleSetTable.get(), rtPromoRuleOperatorsTable.get()})
        table->Close();
}

void TDmPromoRuleModule::RestrictToLanguage(TTable &table, int languageId)
{
    OnTable(QStringLiteral("read"), table, [&] {
        // The index comes first because the range applies to the current index. Both ends are the
        // same value, so language 3 gives the range 3 to 3 and only that language's records remain
        // visible.
        UseIndex(table, LanguageIndex);
        table.SetRange({languageId}, {languageId});
        table.First();
    });
}

// Creates the seven tables empty in the folder, each with a single index.
void CreatePromoRuleTables(const QString &folder)
{
    struct TFieldSpec { const char *Name; TFieldType Type; int Size; };
    // File and Index are references to the constants above, which outlive the array; a temporary
    // string would not do here.
    struct TTableSpec { const QString &File; std::vector<TFieldSpec> Fields; const QString &Index; };
    const TTableSpec tables[] = {
        {RuleTypeFile, {{"TYPEID", ftInteger, 0}, {"NAME", ftString, 200}, {"LANGUAGEID", ftInteger, 0}}, LanguageIndex},
        {OperatorsFile, {{"OPERATOR", ftInteger, 0}, {"NAME", ftString, 100}, {"LANGUAGEID", ftInteger, 0}}, LanguageIndex},
        {RuleSetFile, {{"ID", ftInteger, 0}, {"NAME", ftString, 60}}, IdIndex},
        {RuleFile, {{"ID", ftInteger, 0}, {"TYPE", ftInteger, 0}, {"OBJVALUE", ftFloat, 0}, {"MODIFIER1", ftFloat, 0},
                    {"MODIFIER2", ftFloat, 0}, {"OPERATOR", ftInteger, 0}, {"VALUE1", ftFloat, 0},
                    {"VALUE2", ftFloat, 0}, {"VALUE3", ftFloat, 0}}, IdIndex},
        {LinesFile, {{"ID", ftInteger, 0}, {"RULEID", ftInteger, 0}, {"LOGICOPER", ftInteger, 0}, {"SETID", ftInteger, 0}}, IdIndex},
        {ExcludeListFile, {{"ID", ftInteger, 0}, {"NAME", ftString, 60}}, IdIndex},
        {ExcludeListItemsFile, {{"ID", ftInteger, 0}, {"LISTID", ftInteger, 0}, {"TYPE", ftInteger, 0}, {"VALUE", ftInteger, 0}}, IdIndex},
    };
    for (const TTableSpec &spec : tables) {
        std::unique_ptr<TTable> table = BoundTable(folder, spec.File);
        for (const TFieldSpec &field : spec.Fields) {
            TFieldDef def;
            def.Name = QString::fromLatin1(field.Name);
            def.DataType = field.Type;
            def.Size = field.Size;
            // Values hold times of day as fractions of a day: 8 decimals keep them to the second.
            if (field.Type == ftFloat) {
                // One second is 1/86400 of a day, about 0.0000116, while the last of 8 decimals is
                // worth 0.00000001 of a day, under a thousandth of a second. For a float field
                // Size means the decimals, which is why the 0 from the list is replaced.
                def.Precision = 20;
                def.Size = 8;
            }
            table->FieldDefs().Add(def);
        }
        // Tag and field share one name, which UseIndex relies on when it has to build a missing
        // index.
        table->IndexDefs().Add(spec.Index, spec.Index);
        table->CreateTable();
    }
}

// --- TPromoRuleLoader --------------------------------------------------------------------------

TPromoRuleLoader::TPromoRuleLoader(TDmPromoRuleModule *module, TPromoRuleEngine *ruleEngine)
    : TRuleLoader(ruleEngine), FPromoRuleModule(module)
{
}

TPromoRuleEngine &TPromoRuleLoader::Engine() const
{
    // The constructor accepts only a TPromoRuleEngine, so the cast down from the base class's
    // pointer holds.
    return *static_cast<TPromoRuleEngine *>(FRuleEngine);
}

void TPromoRuleLoader::OpenDataSets()
{
    FPromoRuleModule->OpenTables(false);
}

void TPromoRuleLoader::CloseDataSets()
{
    FPromoRuleModule->CloseTables();
}

TTable &TPromoRuleLoader::GetRuleTypeDataSet()
{
    return *FPromoRuleModule->rtPromoRuleTypeTable;
}

TTable &TPromoRuleLoader::GetRuleDataSet()
{
    return *FPromoRuleModule->rtPromoRuleTable;
}

TTable &TPromoRuleLoader::GetRuleOperatorDataSet()
{
    return *FPromoRuleModule->rtPromoRuleOperatorsTable;
}

TTable &TPromoRuleLoader::GetRuleSetDataSet()
{
    return *FPromoRuleModule->rtPromoRuleSetTable;
}

TTable &TPromoRuleLoader::GetRuleSetLinesDataSet()
{
    TTable &lines = *FPromoRuleModule->rtPromoRuleSetLinesTable;
    // The cursor is shared with reloading and saving and may stand anywhere, so it is moved to the
    // first line before the caller reads on.
    TDmPromoRuleModule::OnTable(QStringLiteral("read"), lines, [&] { lines.First(); });
    return lines;
}

// The order matters: items are added to lists already in the engine, and a ticket amount rule
// refers to its exclude list by ID, so both come before the rules.
void TPromoRuleLoader::DoLoad()
{
    LoadExcludeLists();
    LoadExcludeListItems();
    TRuleLoader::DoLoad();
}

void TPromoRuleLoader::LoadExcludeLists()
{
    TTable &table = *FPromoRuleModule->rtPromoRuleExcludeListTable;
    TDmPromoRuleModule::OnTable(QStringLiteral("load"), table, [&] {
        table.First();
        Engine().ExcludeLists().LoadFromDataSet(table);
    });
}

void TPromoRuleLoader::LoadExcludeListItems()
{
    TTable &table = *FPromoRuleModule->rtPromoRuleExcludeListItemsTable;
    TDmPromoRuleModule::OnTable(QStringLiteral("load"), table, [&] {
        // An item whose LISTID matches no loaded list is skipped without an error.
        for (table.First(); !table.Eof(); table.Next())
            if (TExcludeList *list = Engine().ExcludeLists().FindExcludeList(table.FieldByName(QStringLiteral("LISTID")).AsInteger()))
                list->LoadItem(table);
    });
}

// Runs the load once over the records of language 1 and then, if the module has another language,
// over that one's. A type or operator with no record in the module's language is thus still read
// from language 1. Language 3 means two passes, language 1 just one.
template <class F>
void TPromoRuleLoader::InLanguages(TTable &dataSet, F &&load)
{
    TDmPromoRuleModule::RestrictToLanguage(dataSet, BaseLanguage);
    TDmPromoRuleModule::OnTable(QStringLiteral("load"), dataSet, load);
    if (FPromoRuleModule->LanguageId() == BaseLanguage)
        return;
    TDmPromoRuleModule::RestrictToLanguage(dataSet, FPromoRuleModule->LanguageId());
    TDmPromoRuleModule::OnTable(QStringLiteral("load"), dataSet, load);
}

void TPromoRuleLoader::LoadRuleTypes(TTable &dataSet)
{
    InLanguages(dataSet, [&] { TRuleLoader::LoadRuleTypes(dataSet); });
}

void TPromoRuleLoader::LoadRuleOperators(TTable &dataSet)
{
    InLanguages(dataSet, [&] { TRuleLoader::LoadRuleOperators(dataSet); });
}

void TPromoRuleLoader::LoadRuleSets(TTable &dataSet)
{
    TDmPromoRuleModule::OnTable(QStringLiteral("load"), dataSet, [&] { TRuleLoader::LoadRuleSets(dataSet); });
}

void TPromoRuleLoader::LoadRules(TTable &dataSet)
{
    TDmPromoRuleModule::OnTable(QStringLiteral("load"), dataSet, [&] { TRuleLoader::LoadRules(dataSet); });
}

void TPromoRuleLoader::LoadRuleSetLines(TTable &dataSet)
{
    TDmPromoRuleModule::OnTable(QStringLiteral("load"), dataSet, [&] { TRuleLoader::LoadRuleSetLines(dataSet); });
}

// Reads single rule sets again by ID. FindKey needs the ID index, hence the OpenTable call first;
// an ID without a record is passed over.
void TPromoRuleLoader::DoReloadRuleSets(const TRuleIdList &ids)
{
    TTable &table = *FPromoRuleModule->rtPromoRuleSetTable;
    FPromoRuleModule->OpenTable(table, IdIndex, false);
    TDmPromoRuleModule::OnTable(QStringLiteral("reload"), table, [&] {
        for (int id : ids)
            if (table.FindKey({id}))
                FRuleEngine->RuleSets().LoadItemFromDataSet(table);
    });
}

void TPromoRuleLoader::DoReloadRules(const TRuleIdList &ids)
{
    TTable &table = *FPromoRuleModule->rtPromoRuleTable;
    FPromoRuleModule->OpenTable(table, IdIndex, false);
    TDmPromoRuleModule::OnTable(QStringLiteral("reload"), table, [&] {
        for (int id : ids)
            if (table.FindKey({id}))
                FRuleEngine->Rules().LoadItemFromDataSet(table);
    });
}

// Unlike sets and rules, a line has no list of its own in the engine, so it goes through
// LoadRuleSetLine.
void TPromoRuleLoader::DoReloadRuleSetLines(const TRuleIdList &ids)
{
    TTable &table = *FPromoRuleModule->rtPromoRuleSetLinesTable;
    FPromoRuleModule->OpenTable(table, IdIndex, false);
    TDmPromoRuleModule::OnTable(QStringLiteral("reload"), table, [&] {
        for (int id : ids)
            if (table.FindKey({id}))
                LoadRuleSetLine(table);
    });
}

// Reads the type and operator names again and leaves rules and sets alone. The tables are closed
// on both ways out, and all of them, not just the two opened here; later saves and reloads open
// what they need.
void TPromoRuleLoader::ReloadLanguageDependantObjects()
{
    try {
        FPromoRuleModule->OpenTables(true);
        LoadRuleTypes(GetRuleTypeDataSet());
        LoadRuleOperators(GetRuleOperatorDataSet());
    } catch (...) {
        FPromoRuleModule->CloseTables();
        throw;
    }
    FPromoRuleModule->CloseTables();
}

// --- TPromoRuleSaver ---------------------------------------------------------------------------

TPromoRuleSaver::TPromoRuleSaver(TDmPromoRuleModule *module, TPromoRuleEngine *ruleEngine)
    : TRuleSaver(ruleEngine), FPromoRuleModule(module)
{
}

// Makes the table ready for editing and for FindKey by ID. It may close and reopen the table, so
// it has to come before the cursor is placed on a record.
TTable &TPromoRuleSaver::Writable(TTable &table)
{
    FPromoRuleModule->OpenTable(table, IdIndex, false);
    return table;
}

// Stages one object's record: finds or appends the row, gives a new object its key, lets the
// object and then moreFields fill the fields, and hands the row to the change. On failure the
// object keeps its old ID and stays modified.
void TPromoRuleSaver::SaveRecord(TTable &table, TRuleObject &object, const std::function<void(TTable &)> &moreFields)
{
    // Without a running change the record gets one of its own. The inner call finds FStaged set
    // and goes on below, so this recurses once.
    if (!FStaged) {
        AsOneChange(QStringLiteral("promotion rule record %1").arg(object.Id), [&] { SaveRecord(table, object, moreFields); });
        return;
    }
    const int oldId = object.Id;
    const bool isNew = object.GetNew();
    TDmPromoRuleModule::OnTable(QStringLiteral("write to"), table, [&] {
        TKeyGen *keyGen = FPromoRuleModule->KeyGen();
        bool keyTaken = false;
        try {
            // An object that is not new but whose row is gone is appended again under the ID it
            // already has.
            if (!isNew && table.FindKey({oldId}))
                table.Edit();
            else
                table.Append();
            if (isNew) {
                if (!keyGen)
                    throw EPromoRuleTableError(QStringLiteral("No record-ID generator."));
                // The ID must be set before SaveToDataSet, so that the row carries the new key and
                // not the old one.
                object.Id = keyGen->GenerateKey(FileOf(table), QStringLiteral("RetailDir"), FKeyDefs[FileOf(table)]);
                keyTaken = true;
            }
            object.SaveToDataSet(table);
            if (moreFields)
                moreFields(table);
            if (keyTaken) {
                // Cleared before AcceptKey so that a failure from here on does not cancel a key
                // that may already be accepted. Up to this point a failure hands the key back.
                keyTaken = false;
                keyGen->AcceptKey();
            }
            FStaged->Change().Post(table);
            // Noted only after Post has succeeded; a failure in Post is undone by the handler
            // below. An object with ID 7 that was given key 120 is noted as 7 and 120, which
            // PutBack needs to reverse it.
            FStaged->Saved(object, oldId);
        } catch (...) {
            if (keyTaken)
                keyGen->CancelKey();
            object.Id = oldId;
            object.MarkModified();
            // The failure may have come before Edit or Append, when there is nothing to cancel.
            if (table.State() == dsEdit || table.State() == dsInsert)
                table.Cancel();
            throw;
        }
    });
}

void TPromoRuleSaver::DoSaveRuleSet(TRuleSet &ruleSet)
{
    SaveRecord(Writable(*FPromoRuleModule->rtPromoRuleSetTable), ruleSet);
}

void TPromoRuleSaver::DoSaveRuleSetLine(TRuleSetLine &line)
{
    SaveRecord(Writable(*FPromoRuleModule->rtPromoRuleSetLinesTable), line);
}

// The list goes first because a new one gets its final ID there, and its items store that ID in
// LISTID. Items are checked even when the list itself is unchanged, since each has its own
// modified flag.
void TPromoRuleSaver::SaveExcludeList(TExcludeList &list)
{
    if (list.GetModified()) {
        BeforeSaveObject(list);
        SaveRecord(Writable(*FPromoRuleModule->rtPromoRuleExcludeListTable), list);
        AfterSaveObject(list, static_cast<TPromoRuleEngine *>(FRuleEngine)->ExcludeLists());
    }
    TTable &items = Writable(*FPromoRuleModule->rtPromoRuleExcludeListItemsTable);
    for (int i = 0; i < list.GetItemCount(); ++i) {
        TExcludeListItem &item = *list.GetItem(i);
        if (!item.GetModified())
            continue;
        const int type = dynamic_cast<TProductGroupExcludeListItem *>(&item) ? GroupItemType : ProductItemType;
        SaveRecord(items, item, [&](TTable &table) {
            table.FieldByName(QStringLiteral("LISTID")).SetAsInteger(list.Id);
            table.FieldByName(QStringLiteral("TYPE")).SetAsInteger(type);
        });
    }
}

void TPromoRuleSaver::DoSaveRule(TRule &rule)
{
    // The list is saved before the rule because the rule's record holds the list's ID, which may
    // change while the list is saved.
    if (auto *amount = dynamic_cast<TTicketAmountRule *>(&rule); amount && amount->GetExcludeList()) {
        // The exclude list is re-keyed on its own; the rule's remembered ID must survive it.
        const int ruleOldId = FOldObjectId;
        SaveExcludeList(*amount->GetExcludeList());
        FOldObjectId = ruleOldId;
    }
    SaveRecord(Writable(*FPromoRuleModule->rtPromoRuleTable), rule);
}

// Stages the deletion of the rows with these IDs and skips those without a row. It uses FStaged
// directly, so it must run within AsOneChange, as it does by way of SaveDeleted.
void TPromoRuleSaver::DeleteRecords(TTable &table, const TRuleIdList &ids)
{
    Writable(table);
    TDmPromoRuleModule::OnTable(QStringLiteral("delete from"), table, [&] {
        for (int id : ids)
            if (table.FindKey({id}))
                FStaged->Change().Delete(table, table.RecNo());
    });
}

void TPromoRuleSaver::SaveDeleted(TRuleIdLists &idLists)
{
    AsOneChange(QStringLiteral("promotion rules deleted"), [&] {
        // The change locks each row as it is given, and writes none until all are given.
        TRuleIdLists &kept = FStaged->Deleted();
        // Pairs each list of IDs with the method that adds to the matching list in the change. A
        // list may be null when there is nothing of that kind.
        for (const auto &[from, add] : {std::pair{idLists.RuleIdList(), &TRuleIdLists::AddRuleId},
                                        std::pair{idLists.RuleSetLineIdList(), &TRuleIdLists::AddRuleSetLineId},
                                        std::pair{idLists.RuleSetIdList(), &TRuleIdLists::AddRuleSetId}})
            if (from)
                for (int id : *from)
                    (kept.*add)(id);
        TRuleSaver::SaveDeleted(idLists);
    });
}

// The set and what the base class saves along with it share one change, so a failure in any record
// takes back the ones staged before it.
void TPromoRuleSaver::SaveRuleSet(TRuleSet &ruleSet)
{
    AsOneChange(QStringLiteral("promotion rule set %1").arg(ruleSet.Id), [&] { TRuleSaver::SaveRuleSet(ruleSet); });
}

// Runs the work inside a change and commits it at the end. A call made while a change is running
// joins that one, so only the outermost call commits or drops.
void TPromoRuleSaver::AsOneChange(const QString &description, const std::function<void()> &work)
{
    if (FStaged) {
        work();
        return;
    }
    TPromoRuleChange change(FPromoRuleModule, static_cast<TPromoRuleEngine *>(FRuleEngine), description);
    FStaged = &change;
    // Declared after the change and so run before it is destroyed; FStaged never points at a dead
    // change, whichever way the function is left.
    const auto unstage = qScopeGuard([this] { FStaged = nullptr; });
    try {
        work();
    } catch (...) {
        change.Drop();
        throw;
    }
    // No Drop here, since Commit puts the objects back itself when it fails. What remains is to
    // turn other errors into EPromoRuleTableError for the caller.
    try {
        change.Commit();
    } catch (const EPromoRuleTableError &) {
        throw;
    } catch (const Exception &error) {
        throw EPromoRuleTableError(QStringLiteral("Can not write the promotion rules. Reason: %1").arg(error.Message()));
    }
}

void TPromoRuleSaver::DoDeleteRules(const TRuleIdList &ids)
{
    DeleteRecords(*FPromoRuleModule->rtPromoRuleTable, ids);
}

void TPromoRuleSaver::DoDeleteRuleSetLines(const TRuleIdList &ids)
{
    DeleteRecords(*FPromoRuleModule->rtPromoRuleSetLinesTable, ids);
}

void TPromoRuleSaver::DoDeleteRuleSets(const TRuleIdList &ids)
{
    DeleteRecords(*FPromoRuleModule->rtPromoRuleSetTable, ids);
}

// --- TPromoRuleChange -------------------------------------------------------------------------

namespace {

// Whether a line of a set in the engine is as `wanted` asks.
template <class F>
bool AnyLine(const TRuleEngine &engine, F &&wanted)
{
    for (int i = 0; i < engine.RuleSets().Count(); ++i)
        if (const auto *set = dynamic_cast<const TRuleSet *>(engine.RuleSets().Items(i)))
            for (int n = 0; n < set->GetRuleCount(); ++n)
                if (wanted(*set->GetLine(n)))
                    return true;
    return false;
}

} // namespace

TPromoRuleChange::TPromoRuleChange(TDmPromoRuleModule *module, TPromoRuleEngine *engine, const QString &description)
    : FModule(module), FEngine(engine), FChange(description)
{
}

TPromoRuleChange::~TPromoRuleChange() = default;

// The object already carries its new ID here, which is why the old one has to be passed in. The
// pointer may outlive its object, so PutBack asks Alive before using it.
void TPromoRuleChange::Saved(TRuleObject &object, int oldId)
{
    FSaved.push_back({&object, oldId, object.Id});
}

void TPromoRuleChange::Commit()
{
    try {
        FChange.Commit();
    } catch (...) {
        PutBack();
        throw;
    }
    // Once the rows are written, nothing may be put back any more.
    FSaved.clear();
    FReload.Clear();
}

void TPromoRuleChange::Drop()
{
    // The staged rows are cancelled first because PutBack may read the same tables again.
    FChange.Cancel();
    PutBack();
}

// Whether the object is still in the engine: a line of a set being edited may have been freed
// after it was staged.
bool TPromoRuleChange::Alive(const TSaved &saved) const
{
    const TRuleObject *object = saved.Object;
    // The object may be freed, so only its address is compared and none of its members is read.
    // Both IDs are tried because the failure can come before or after the list was re-keyed.
    for (const TRuleObjectList *list : {static_cast<const TRuleObjectList *>(&FEngine->RuleSets()),
                                        static_cast<const TRuleObjectList *>(&FEngine->Rules()),
                                        static_cast<const TRuleObjectList *>(&FEngine->ExcludeLists())})
        if (list->FindKey(saved.NewId) == object || list->FindKey(saved.OldId) == object)
            return true;
    if (AnyLine(*FEngine, [object](const TRuleSetLine &line) { return &line == object; }))
        return true;
    // Exclude list items are in no keyed list of the engine, so they are searched for within each
    // list.
    for (int i = 0; i < FEngine->ExcludeLists().Count(); ++i) {
        const auto *list = static_cast<const TExcludeList *>(FEngine->ExcludeLists().Items(i));
        for (int n = 0; n < list->GetItemCount(); ++n)
            if (list->GetItem(n) == object)
                return true;
    }
    return false;
}

// The objects written under new IDs take their old ones back and, like every staged object, are
// written again by the next save; objects whose rows stay are read again where memory has lost them.
void TPromoRuleChange::PutBack()
{
    // Goes backwards so that an object saved twice ends at its first ID. Noted as 7 to 120 and
    // then 120 to 120, it is set to 120 and then to 7; going forwards would leave it at 120.
    for (auto saved = FSaved.rbegin(); saved != FSaved.rend(); ++saved) {
        if (!Alive(*saved))
            continue;
        TRuleObject &object = *saved->Object;
        if (saved->NewId != saved->OldId)
            for (TRuleObjectList *list : {static_cast<TRuleObjectList *>(&FEngine->RuleSets()),
                                          static_cast<TRuleObjectList *>(&FEngine->Rules()),
                                          static_cast<TRuleObjectList *>(&FEngine->ExcludeLists())})
                if (list->FindKey(saved->NewId) == &object)
                    list->UpdateKey(saved->NewId, saved->OldId);
        object.Id = saved->OldId;
        object.MarkModified();
    }
    FSaved.clear();
    // Gathers just the IDs that are no longer in memory. Objects still there are not read again,
    // so their unsaved edits are kept.
    TRuleIdLists missing;
    if (const TRuleIdList *sets = FReload.RuleSetIdList())
        for (int id : *sets)
            if (!FEngine->RuleSets().FindKey(id))
                missing.AddRuleSetId(id);
    if (const TRuleIdList *rules = FReload.RuleIdList())
        for (int id : *rules)
            if (!FEngine->Rules().FindKey(id))
                missing.AddRuleId(id);
    if (const TRuleIdList *lines = FReload.RuleSetLineIdList())
        for (int id : *lines)
            if (!AnyLine(*FEngine, [id](const TRuleSetLine &line) { return line.Id == id; }))
                missing.AddRuleSetLineId(id);
    FReload.Clear();
    if (missing.Empty())
        return;
    // PutBack runs while another error is being handled, and an exception thrown from here would
    // replace it. A failed reload is therefore logged, and the first error reaches the caller.
    try {
        TPromoRuleLoader(FModule, FEngine).ReloadRuleObject(missing);
    } catch (const Exception &error) {
        Logger()->Log(QStringLiteral("The promotion rules could not be read again: %1").arg(error.Message()), ltError);
    }
}

// --- the process's promotion rules -------------------------------------------------------------

namespace {

// The module is declared first, so at program end the engine is destroyed before it, the same
// order as in ClosePromoRules.
std::unique_ptr<TDmPromoRuleModule> GlobalModule;
std::unique_ptr<TPromoRuleEngine> GlobalEngine;

} // namespace

// Null before OpenPromoRules and after ClosePromoRules; the same goes for DmPromoRuleModule.
TPromoRuleEngine *RuleEngine()
{
    return GlobalEngine.get();
}

TDmPromoRuleModule *DmPromoRuleModule()
{
    return GlobalModule.get();
}

// Replaces the current rules. keyGen may be null as long as no new record is saved; SaveRecord
// raises an error when it needs an ID and has none.
void OpenPromoRules(int languageId, const QString &retailFolder, TKeyGen *keyGen)
{
    // The old engine goes first, so pointers to it or its rules are no longer valid after this
    // call, even if opening fails.
    ClosePromoRules();
    auto module = std::make_unique<TDmPromoRuleModule>(languageId, retailFolder, keyGen);
    std::unique_ptr<TPromoRuleEngine> engine = TRuleEngine::New<TPromoRuleEngine>();
    TPromoRuleLoader(module.get(), engine.get()).Load();
    // The globals are set only after loading has succeeded. If anything above throws, both stay
    // null and no half-loaded engine can be seen.
    GlobalModule = std::move(module);
    GlobalEngine = std::move(engine);
}

void ClosePromoRules()
{
    GlobalEngine.reset();
    GlobalModule.reset();
}
