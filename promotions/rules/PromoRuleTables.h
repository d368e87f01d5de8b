#pragma once
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"
#include "promotions/rules/RuleLoader.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>

class TExcludeList;
class TKeyGen;
class TPromoRuleEngine;
class TRuleObject;
class TTable;

// A rule table that could not be opened, read or written: "Can not <action> <table file>.
// Reason: <why>".
class EPromoRuleTableError : public Exception {
public:
    using Exception::Exception;
};

// The seven rule tables of the retail folder, shared with the tills. The rule-type and operator
// tables are the installation's reference data in several languages and are only read here.
class TDmPromoRuleModule {
public:
    // Opens the tables (writable unless ReadOnlyMode) and restricts the rule types to `languageId`.
    // New IDs come from `keyGen` (counters of the folder key "RetailDir").
    TDmPromoRuleModule(int languageId, const QString &dataPath, TKeyGen *keyGen);
    ~TDmPromoRuleModule();
    TDmPromoRuleModule(const TDmPromoRuleModule &) = delete;
    TDmPromoRuleModule &operator=(const TDmPromoRuleModule &) = delete;

    const QString &GetRetailDbName() const { return FDataPath; }
    TKeyGen *KeyGen() const { return FKeyGen; }
    int LanguageId() const { return FLanguageId; }
    void SetLanguageId(int value) { FLanguageId = value; }
    // Every table but the two language tables is then opened read-only.
    bool ReadOnlyMode = false;

    // Opens the table with that index active (none: record order), reopening it when its
    // read-only state differs.
    void OpenTable(TTable &table, const QString &indexName, bool readOnly);
    // The two language tables; unless `justLanguageDependant`, the other five too.
    void OpenTables(bool justLanguageDependant);
    void CloseTables();
    // Only the rows of one language (LANGUAGEID index active).
    static void RestrictToLanguage(TTable &table, int languageId);

    // "Can not <action> <file>. Reason: <message>" for a failure met on `table`.
    static QString ErrorText(const QString &action, const TTable &table, const Exception &error);
    // Runs `work`, raising EPromoRuleTableError naming the table when it fails.
    template <class F>
    static void OnTable(const QString &action, const TTable &table, F &&work)
    {
        try {
            work();
        } catch (const EPromoRuleTableError &) {
            throw;
        } catch (const Exception &error) {
            throw EPromoRuleTableError(ErrorText(action, table, error));
        }
    }

    std::unique_ptr<TTable> rtPromoRuleOperatorsTable;
    std::unique_ptr<TTable> rtPromoRuleSetTable;
    std::unique_ptr<TTable> rtPromoRuleTable;
    std::unique_ptr<TTable> rtPromoRuleTypeTable;
    std::unique_ptr<TTable> rtPromoRuleSetLinesTable;
    std::unique_ptr<TTable> rtPromoRuleExcludeListTable;
    std::unique_ptr<TTable> rtPromoRuleExcludeListItemsTable;

private:
    int FLanguageId;
    QString FDataPath;
    TKeyGen *FKeyGen;
};

// Creates the seven rule tables, empty, with their fields and indexes, in `folder` (for a new
// installation; existing tables are replaced).
void CreatePromoRuleTables(const QString &folder);

class TPromoRuleLoader : public TRuleLoader {
public:
    TPromoRuleLoader(TDmPromoRuleModule *module, TPromoRuleEngine *ruleEngine);

    // The rule types and operators again, in the module's language now; nothing else changes.
    void ReloadLanguageDependantObjects();

protected:
    void OpenDataSets() override;
    void CloseDataSets() override;
    TTable &GetRuleTypeDataSet() override;
    TTable &GetRuleDataSet() override;
    TTable &GetRuleOperatorDataSet() override;
    TTable &GetRuleSetDataSet() override;
    TTable &GetRuleSetLinesDataSet() override;
    void DoLoad() override;
    // Base language first, then the module's language over it.
    void LoadRuleTypes(TTable &dataSet) override;
    void LoadRuleOperators(TTable &dataSet) override;
    void LoadRuleSets(TTable &dataSet) override;
    void LoadRules(TTable &dataSet) override;
    void LoadRuleSetLines(TTable &dataSet) override;
    void DoReloadRules(const TRuleIdList &ids) override;
    void DoReloadRuleSetLines(const TRuleIdList &ids) override;
    void DoReloadRuleSets(const TRuleIdList &ids) override;

    void LoadExcludeLists();
    void LoadExcludeListItems();

private:
    TPromoRuleEngine &Engine() const;
    template <class F>
    void InLanguages(TTable &dataSet, F &&load);

    TDmPromoRuleModule *FPromoRuleModule;
};

// Rule writes staged into one change of the table layer, to be written together with the row that
// names the rules (a detail's row): whole or not at all. Until Commit nothing is written. When the
// change is dropped or does not commit, the engine is put back as the tables hold it: stored
// objects are read again (also those deleted in memory), new ones are new again (their temporary
// IDs back, so that the next save writes them).
class TPromoRuleChange {
public:
    TPromoRuleChange(TDmPromoRuleModule *module, TPromoRuleEngine *engine, const QString &description);
    // Drops what was not committed, without touching the engine (which may be gone by then).
    ~TPromoRuleChange();
    TPromoRuleChange(const TPromoRuleChange &) = delete;
    TPromoRuleChange &operator=(const TPromoRuleChange &) = delete;

    TTableChange &Change() { return FChange; }
    bool IsEmpty() const { return FChange.IsEmpty(); }
    // Writes the change; on failure the engine is put back (see above) and the error passes on.
    void Commit();
    // Writes nothing and puts the engine back.
    void Drop();

    // Kept by the saver as it stages: an object written under `newId` that had `oldId` before ...
    void Saved(TRuleObject &object, int oldId);
    // ... and the stored rules, lines and sets whose rows it deletes.
    TRuleIdLists &Deleted() { return FReload; }

private:
    struct TSaved { TRuleObject *Object; int OldId, NewId; };
    void PutBack();
    bool Alive(const TSaved &saved) const;

    TDmPromoRuleModule *FModule;
    TPromoRuleEngine *FEngine;
    TTableChange FChange;
    std::vector<TSaved> FSaved;
    TRuleIdLists FReload;     // stored objects to read again when the change is not written
};

// Writes rule sets and deletes rule records. Without StageInto each SaveRuleSet and SaveDeleted
// is one change of its own: all of its rows are written, or none (and the engine is put back as
// TPromoRuleChange says).
class TPromoRuleSaver : public TRuleSaver {
public:
    TPromoRuleSaver(TDmPromoRuleModule *module, TPromoRuleEngine *ruleEngine);
    // Every write and deletion goes into `change`, written at its Commit.
    void StageInto(TPromoRuleChange *change) { FStaged = change; }

    void SaveRuleSet(TRuleSet &ruleSet) override;
    // Takes every record to delete, each locked at once: a record another program holds ends the
    // deletion with nothing deleted.
    void SaveDeleted(TRuleIdLists &idLists) override;
    // Gives one object (and `moreFields`) to the change: its record when it is stored, else a new
    // record under a new ID. On failure the object keeps its ID and stays modified.
    virtual void SaveRecord(TTable &table, TRuleObject &object, const std::function<void(TTable &)> &moreFields = {});

protected:
    void DoSaveRuleSet(TRuleSet &ruleSet) override;
    void DoSaveRule(TRule &rule) override;
    void DoSaveRuleSetLine(TRuleSetLine &line) override;
    void DoDeleteRules(const TRuleIdList &ids) override;
    void DoDeleteRuleSetLines(const TRuleIdList &ids) override;
    void DoDeleteRuleSets(const TRuleIdList &ids) override;

private:
    // Runs `work` staged into a change of its own when none is given, and commits it.
    void AsOneChange(const QString &description, const std::function<void()> &work);
    void SaveExcludeList(TExcludeList &list);
    void DeleteRecords(TTable &table, const TRuleIdList &ids);
    TTable &Writable(TTable &table);

    TDmPromoRuleModule *FPromoRuleModule;
    std::map<QString, int> FKeyDefs;    // counter numbers by table
    TPromoRuleChange *FStaged = nullptr;
};

// The promotion rules of the process, while the promotions page is open: the engine and its tables.
TPromoRuleEngine *RuleEngine();
TDmPromoRuleModule *DmPromoRuleModule();
// Makes both and loads the engine; on failure neither stays and the error passes on.
void OpenPromoRules(int languageId, const QString &retailFolder, TKeyGen *keyGen);
void ClosePromoRules();
