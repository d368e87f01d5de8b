#pragma once
#include <memory>
#include <unordered_set>
#include <vector>

class TRule;
class TRuleEngine;
class TRuleObject;
class TRuleObjectList;
class TRuleSet;
class TRuleSetLine;
class TTable;

using TRuleIdList = std::vector<int>;

// The IDs of stored rules, lines and rule sets that are to be deleted or read again. Each list is
// made on first use and holds every ID once.
class TRuleIdLists {
public:
    TRuleIdList &GetRuleIdList() { return Get(FRuleIdList); }
    TRuleIdList &GetRuleSetLineIdList() { return Get(FRuleSetLineIdList); }
    TRuleIdList &GetRuleSetIdList() { return Get(FRuleSetIdList); }
    // The list, or none while nothing asked for it.
    TRuleIdList *RuleIdList() const { return FRuleIdList.get(); }
    TRuleIdList *RuleSetLineIdList() const { return FRuleSetLineIdList.get(); }
    TRuleIdList *RuleSetIdList() const { return FRuleSetIdList.get(); }

    void AddRuleId(int id) { AddTo(GetRuleIdList(), id); }
    void AddRuleSetLineId(int id) { AddTo(GetRuleSetLineIdList(), id); }
    void AddRuleSetId(int id) { AddTo(GetRuleSetIdList(), id); }
    void Clear();
    // No list holds an ID.
    bool Empty() const;
    // A stored set's ID and those of its lines, their rules and nested sets; nothing for a new set.
    void LoadFromRuleSet(const TRuleSet &ruleSet);
    // A stored line's ID, its rule's and, for a nested set, the set's; nothing for a new line.
    void LoadFromRuleSetLine(const TRuleSetLine &line);

private:
    // Each set once, so that a set holding itself ends the walk.
    void LoadFromRuleSet(const TRuleSet &ruleSet, std::unordered_set<const TRuleSet *> &visited);
    void LoadFromRuleSetLine(const TRuleSetLine &line, std::unordered_set<const TRuleSet *> &visited);
    static TRuleIdList &Get(std::unique_ptr<TRuleIdList> &list);
    static void AddTo(TRuleIdList &list, int id);

    std::unique_ptr<TRuleIdList> FRuleIdList;
    std::unique_ptr<TRuleIdList> FRuleSetLineIdList;
    std::unique_ptr<TRuleIdList> FRuleSetIdList;
};

// Fills an engine from its data sets, and reads chosen objects again. A concrete loader says
// where the data sets are.
class TRuleLoader {
public:
    explicit TRuleLoader(TRuleEngine *ruleEngine) : FRuleEngine(ruleEngine) {}
    virtual ~TRuleLoader() = default;
    TRuleLoader(const TRuleLoader &) = delete;
    TRuleLoader &operator=(const TRuleLoader &) = delete;

    // A full load into an empty engine; the data sets are closed again also when it fails, and
    // what was read before the failure stays in the engine.
    virtual void Load();
    // Reads the listed objects again (sets, then rules, then lines) and empties the lists.
    void ReloadRuleObject(TRuleIdLists &idLists);

protected:
    virtual void OpenDataSets() = 0;
    virtual void CloseDataSets() = 0;
    virtual TTable &GetRuleTypeDataSet() = 0;
    virtual TTable &GetRuleDataSet() = 0;
    virtual TTable &GetRuleOperatorDataSet() = 0;
    virtual TTable &GetRuleSetDataSet() = 0;
    // Positioned on its first record.
    virtual TTable &GetRuleSetLinesDataSet() = 0;
    virtual void LoadRuleTypes(TTable &dataSet);
    virtual void LoadRuleSets(TTable &dataSet);
    virtual void LoadRules(TTable &dataSet);
    // Every line from the current record to the end.
    virtual void LoadRuleSetLines(TTable &dataSet);
    // A line of a set that is not loaded is skipped.
    virtual void LoadRuleSetLine(TTable &dataSet);
    // The rule, logical-operator and modifier lists, each from the first record.
    virtual void LoadRuleOperators(TTable &dataSet);
    // Frees the rules that no loaded line holds.
    virtual void RemoveLonelyRules();
    virtual void DoReloadRules(const TRuleIdList &ids) = 0;
    virtual void DoReloadRuleSetLines(const TRuleIdList &ids) = 0;
    virtual void DoReloadRuleSets(const TRuleIdList &ids) = 0;
    // Types, operators, rule sets, rules and lines, in this order.
    virtual void DoLoad();

    TRuleEngine *FRuleEngine;
};

// Writes a rule set with what it holds, and deletes objects by ID. A concrete saver writes the
// records; objects neither new nor changed are not written.
class TRuleSaver {
public:
    explicit TRuleSaver(TRuleEngine *ruleEngine) : FRuleEngine(ruleEngine) {}
    virtual ~TRuleSaver() = default;
    TRuleSaver(const TRuleSaver &) = delete;
    TRuleSaver &operator=(const TRuleSaver &) = delete;

    // The set before its lines, an inner set before the rule that names it, a rule before its
    // line. A failure stops the save; what was written keeps its new ID and key.
    virtual void SaveRuleSet(TRuleSet &ruleSet);
    // Rules, then lines, then sets; each list that was written is emptied.
    virtual void SaveDeleted(TRuleIdLists &idLists);

protected:
    // Each set once.
    void SaveRuleSetOnce(TRuleSet &ruleSet, std::unordered_set<const TRuleSet *> &visited);
    virtual void DoSaveRuleSet(TRuleSet &ruleSet) = 0;
    virtual void DoSaveRule(TRule &rule) = 0;
    virtual void DoSaveRuleSetLine(TRuleSetLine &line) = 0;
    virtual void DoDeleteRules(const TRuleIdList &ids) = 0;
    virtual void DoDeleteRuleSetLines(const TRuleIdList &ids) = 0;
    virtual void DoDeleteRuleSets(const TRuleIdList &ids) = 0;

    // Remember the ID before the write ...
    void BeforeSaveObject(const TRuleObject &object);
    // ... and move the object to its new key in `list` when the write gave it one.
    void AfterSaveObject(TRuleObject &object, TRuleObjectList &list);

    int FOldObjectId = 0;
    TRuleEngine *FRuleEngine;
};
