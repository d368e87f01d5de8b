/*
 * Fills a rule engine from data sets, writes changed rule sets back, and gathers the IDs that
 * drive reloads and deletions. A full load reads sets and rules before the lines that refer to
 * them, then drops the rules left without a parent set. Saving walks a set depth first and re-keys
 * an object in the engine's list when its write changed the ID. Sets can nest through rules, so
 * both the ID walk and the save walk carry a record of the sets already visited.
 */
#include "promotions/rules/RuleLoader.h"

#include "platform/db/Table.h"
#include "promotions/rules/RuleEngine.h"

#include <algorithm>
#include <unordered_set>

// --- TRuleIdLists ------------------------------------------------------------------------------

TRuleIdList &TRuleIdLists::Get(std::unique_ptr<TRuleIdList> &list)
{
    if (!list)
        list = std::make_unique<TRuleIdList>();
    return *list;
}

void TRuleIdLists::AddTo(TRuleIdList &list, int id)
{
    // A linear search keeps the order of adding: 5, 7, 5 ends as 5, 7.
    if (std::find(list.begin(), list.end(), id) == list.end())
        list.push_back(id);
}

void TRuleIdLists::Clear()
{
    // Lists are emptied but not freed, so pointers handed out earlier stay valid.
    for (auto *list : {FRuleIdList.get(), FRuleSetLineIdList.get(), FRuleSetIdList.get()})
        if (list)
            list->clear();
}

bool TRuleIdLists::Empty() const
{
    for (auto *list : {FRuleIdList.get(), FRuleSetLineIdList.get(), FRuleSetIdList.get()})
        if (list && !list->empty())
            return false;
    return true;
}

void TRuleIdLists::LoadFromRuleSet(const TRuleSet &ruleSet)
{
    std::unordered_set<const TRuleSet *> visited;
    LoadFromRuleSet(ruleSet, visited);
}

void TRuleIdLists::LoadFromRuleSetLine(const TRuleSetLine &line)
{
    std::unordered_set<const TRuleSet *> visited;
    LoadFromRuleSetLine(line, visited);
}

void TRuleIdLists::LoadFromRuleSet(const TRuleSet &ruleSet, std::unordered_set<const TRuleSet *> &visited)
{
    // With set 1 nesting set 2 and set 2 nesting set 1, the walk adds 1, then 2, and returns here
    // when it meets 1 again.
    if (ruleSet.GetNew() || !visited.insert(&ruleSet).second)
        return;
    AddRuleSetId(ruleSet.Id);
    for (int i = 0; i < ruleSet.GetRuleCount(); ++i)
        LoadFromRuleSetLine(*ruleSet.GetLine(i), visited);
}

void TRuleIdLists::LoadFromRuleSetLine(const TRuleSetLine &line, std::unordered_set<const TRuleSet *> &visited)
{
    if (line.GetNew())
        return;
    AddRuleSetLineId(line.Id);
    TRule *rule = line.GetRule();
    if (!rule)
        return;
    AddRuleId(rule->Id);
    if (auto *nested = dynamic_cast<const TRuleSetRule *>(rule); nested && nested->GetRuleSet())
        LoadFromRuleSet(*nested->GetRuleSet(), visited);
}

// --- TRuleLoader -------------------------------------------------------------------------------

void TRuleLoader::LoadRuleTypes(TTable &dataSet)
{
    dataSet.First();
    FRuleEngine->RuleTypes().LoadFromDataSet(dataSet);
}

void TRuleLoader::LoadRuleSets(TTable &dataSet)
{
    dataSet.First();
    FRuleEngine->RuleSets().LoadFromDataSet(dataSet);
}

void TRuleLoader::LoadRules(TTable &dataSet)
{
    dataSet.First();
    FRuleEngine->Rules().LoadFromDataSet(dataSet);
}

void TRuleLoader::LoadRuleSetLines(TTable &dataSet)
{
    for (; !dataSet.Eof(); dataSet.Next())
        LoadRuleSetLine(dataSet);
}

void TRuleLoader::LoadRuleSetLine(TTable &dataSet)
{
    if (TRuleSet *set = FRuleEngine->RuleSets().FindRuleSet(dataSet.FieldByName(QStringLiteral("SETID")).AsInteger()))
        set->LoadRuleSetLine(dataSet);
}

void TRuleLoader::LoadRuleOperators(TTable &dataSet)
{
    // All three lists read the same data set, so it is rewound before each. The casts give the
    // loop one common element type.
    for (TRuleOperatorList *list : {static_cast<TRuleOperatorList *>(&FRuleEngine->RuleOperators()),
                                    static_cast<TRuleOperatorList *>(&FRuleEngine->LogicalOperators()),
                                    static_cast<TRuleOperatorList *>(&FRuleEngine->Modifiers())}) {
        dataSet.First();
        list->LoadFromDataSet(dataSet);
    }
}

void TRuleLoader::RemoveLonelyRules()
{
    TRuleList &rules = FRuleEngine->Rules();
    // Runs backwards so that a deletion shifts only entries already checked. It must follow the
    // loading of the lines, since a rule without a parent set is dropped.
    for (int i = rules.Count() - 1; i >= 0; --i)
        if (!static_cast<TRule *>(rules.Items(i))->GetParentRuleSet())
            rules.Delete(i);
}

void TRuleLoader::DoLoad()
{
    LoadRuleTypes(GetRuleTypeDataSet());
    LoadRuleOperators(GetRuleOperatorDataSet());
    LoadRuleSets(GetRuleSetDataSet());
    LoadRules(GetRuleDataSet());
    LoadRuleSetLines(GetRuleSetLinesDataSet());
}

void TRuleLoader::Load()
{
    // Opening stands before the try, so if it throws, CloseDataSets is not called and an override
    // has to release what it had opened.
    OpenDataSets();
    try {
        DoLoad();
        RemoveLonelyRules();
    } catch (...) {
        CloseDataSets();
        throw;
    }
    CloseDataSets();
}

void TRuleLoader::ReloadRuleObject(TRuleIdLists &idLists)
{
    // A list is emptied only after its reload returns, so an exception leaves its IDs in place. A
    // list that exists but is empty is still passed on, so overrides must accept one.
    if (TRuleIdList *sets = idLists.RuleSetIdList()) {
        DoReloadRuleSets(*sets);
        sets->clear();
    }
    if (TRuleIdList *rules = idLists.RuleIdList()) {
        DoReloadRules(*rules);
        rules->clear();
    }
    if (TRuleIdList *lines = idLists.RuleSetLineIdList()) {
        DoReloadRuleSetLines(*lines);
        lines->clear();
    }
}

// --- TRuleSaver --------------------------------------------------------------------------------

void TRuleSaver::BeforeSaveObject(const TRuleObject &object)
{
    // There is one slot for the old ID, so the Before and After calls of two objects must not
    // interleave. SaveRuleSetOnce finishes a nested set before it starts on the rule.
    FOldObjectId = object.Id;
}

void TRuleSaver::AfterSaveObject(TRuleObject &object, TRuleObjectList &list)
{
    // The identity check leaves the list alone when the old key finds nothing or another object.
    // An object written as 7 that comes back as 120 moves only if key 7 still finds it.
    if (object.Id != FOldObjectId && list.FindKey(FOldObjectId) == &object)
        list.UpdateKey(FOldObjectId, object.Id);
}

void TRuleSaver::SaveRuleSet(TRuleSet &ruleSet)
{
    std::unordered_set<const TRuleSet *> visited;
    SaveRuleSetOnce(ruleSet, visited);
}

void TRuleSaver::SaveRuleSetOnce(TRuleSet &ruleSet, std::unordered_set<const TRuleSet *> &visited)
{
    if (!visited.insert(&ruleSet).second)
        return;
    // An unchanged set is still walked, because its lines or rules may have changed.
    if (ruleSet.GetModified()) {
        BeforeSaveObject(ruleSet);
        DoSaveRuleSet(ruleSet);
        AfterSaveObject(ruleSet, FRuleEngine->RuleSets());
    }
    for (int i = 0; i < ruleSet.GetRuleCount(); ++i) {
        TRuleSetLine &line = *ruleSet.GetLine(i);
        if (TRule *rule = line.GetRule()) {
            // The inner set goes first so that any new ID it gets is known when the rule is
            // written.
            if (auto *nested = dynamic_cast<TRuleSetRule *>(rule); nested && nested->GetRuleSet() && nested->GetRuleSet()->HasModified())
                SaveRuleSetOnce(*nested->GetRuleSet(), visited);
            if (rule->GetModified()) {
                BeforeSaveObject(*rule);
                DoSaveRule(*rule);
                AfterSaveObject(*rule, FRuleEngine->Rules());
            }
        }
        if (line.GetModified())
            DoSaveRuleSetLine(line);
    }
}

void TRuleSaver::SaveDeleted(TRuleIdLists &idLists)
{
    // As in ReloadRuleObject, a list whose deletion throws keeps its IDs.
    if (TRuleIdList *rules = idLists.RuleIdList()) {
        DoDeleteRules(*rules);
        rules->clear();
    }
    if (TRuleIdList *lines = idLists.RuleSetLineIdList()) {
        DoDeleteRuleSetLines(*lines);
        lines->clear();
    }
    if (TRuleIdList *sets = idLists.RuleSetIdList()) {
        DoDeleteRuleSets(*sets);
        sets->clear();
    }
}
