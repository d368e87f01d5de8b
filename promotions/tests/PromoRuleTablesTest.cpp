/*
 * Runs the promotion rules' loader, saver and ID lists against table files in the fixture's
 * folder. A test loads the tables into an engine, changes objects in memory, saves or deletes, and
 * then looks at the result on disk: through a snapshot of the files, through rows read back as
 * JSON, or through a second load. The recording saver adds a log with one "table ID" entry per
 * record written, which shows both what was written and in which order. Several expected numbers
 * build on the stored rows: sets 1 to 3, six rules and six lines.
 */
#include "promotions/editors/FramePromoRules.h"
#include "promotions/rules/PromoRuleDataSource.h"
#include "promotions/tests/RuleTablesFixture.h"
#include "testing/KillHarness.h"

namespace {

// Gives the IDs in line order, so a comparison checks the order as well as the content. A nested
// set counts as its one holding rule; the rules inside it are not listed.
std::vector<int> RuleIdsOf(const TRuleSet &set)
{
    std::vector<int> ids;
    for (int i = 0; i < set.GetRuleCount(); ++i)
        ids.push_back(set.GetLine(i)->GetRule()->Id);
    return ids;
}

} // namespace

// The language is switched on the same module and engine. Rules point at their type objects, so a
// reload that made new ones instead of renaming the old would leave those pointers behind.
TEST_F(TRuleTables, LoadsTheTablesInTheUsersLanguageAndReloadsOnlyTheNamesOnASwitch)
{
    Load(3);
    // Language 3 where it has a row, else the base language; other languages and rows outside
    // every range are not read.
    EXPECT_EQ(Engine->RuleTypes().GetByTypeId(4)->GetName(), "Menge von %N %O");
    // Type 1 has no name in language 3, so the base language's text stands in for it. Each name
    // falls back on its own, which is why German and English names appear side by side.
    EXPECT_EQ(Engine->RuleTypes().GetByTypeId(1)->GetName(), "ticket amount %O");
    EXPECT_EQ(Engine->RuleTypes().GetByTypeId(13)->GetName(), "ticket date %O");
    EXPECT_EQ(Engine->RuleTypes().GetByTypeId(99), nullptr);
    EXPECT_EQ(Engine->RuleOperators().FindOperator(202)->GetName(), "ist mehr als %V1");
    EXPECT_EQ(Engine->RuleOperators().FindOperator(201)->GetName(), "is %V1");
    EXPECT_EQ(Engine->LogicalOperators().FindOperator(102)->GetName(), "und");
    EXPECT_EQ(Engine->Modifiers().FindOperator(303)->GetName(), "days");
    // The three lists are filled from one operator table, so the sum of 9 would also show a row
    // that was read twice or put into two lists.
    EXPECT_EQ(Engine->RuleOperators().Count() + Engine->LogicalOperators().Count() + Engine->Modifiers().Count(), 9);

    // Lines in record order; the nested rule finds its set; the ticket amount its exclude list,
    // which holds its own items only.
    ASSERT_NE(Set(1), nullptr);
    EXPECT_EQ(Set(1)->GetName(), "Lunch deal");
    // Rule 21 is missing here because it belongs to set 2, which set 1 reaches through rule 12.
    EXPECT_EQ(RuleIdsOf(*Set(1)), (std::vector<int>{11, 12, 13}));
    EXPECT_EQ(static_cast<TRuleSetRule *>(Rule(12))->GetRuleSet(), Set(2));
    EXPECT_EQ(RuleIdsOf(*Set(2)), (std::vector<int>{21}));
    auto *amount = dynamic_cast<TTicketAmountRule *>(Rule(13));
    ASSERT_NE(amount, nullptr);
    // ASSERT rather than EXPECT, because the next lines call through this pointer.
    ASSERT_EQ(amount->GetExcludeList(), Engine->ExcludeLists().FindExcludeList(70));
    // The item table starts with three rows; two belong to list 70, and the third must not slip
    // in.
    EXPECT_EQ(amount->GetExcludeList()->GetItemCount(), 2);
    EXPECT_EQ(amount->GetExcludeList()->GetItem(1)->Value, 5);
    EXPECT_EQ(Set(1)->GetLine(0)->GetDisplayText().isEmpty(), false);
    EXPECT_TRUE(Set(1)->GetLine(0)->GetRule()->GetDisplayText().startsWith(QStringLiteral("Menge von")));
    // The line of set 99 is skipped and its rule freed; nothing loaded counts as changed.
    EXPECT_EQ(Rule(30), nullptr);
    // Six rules are stored. Rule 30 goes with its skipped line, which leaves 11, 12, 13, 21 and
    // 31.
    EXPECT_EQ(Engine->Rules().Count(), 5);
    EXPECT_FALSE(Set(1)->HasModified());
    // The loader has to close the tables when it is done, as an open table could stand in the way
    // of other users of the files.
    for (TTable *table : {Module->rtPromoRuleTable.get(), Module->rtPromoRuleTypeTable.get(), Module->rtPromoRuleSetLinesTable.get()})
        EXPECT_FALSE(table->Active());

    // A switch to the base language: the same objects with the other names.
    TRuleType *type4 = Engine->RuleTypes().GetByTypeId(4);
    // Kept to compare addresses after the reload: equal IDs alone would not tell a renamed object
    // from a new one.
    TRuleSet *set1 = Set(1);
    Module->SetLanguageId(1);
    TPromoRuleLoader(Module.get(), Engine.get()).ReloadLanguageDependantObjects();
    EXPECT_EQ(Engine->RuleTypes().GetByTypeId(4), type4);
    EXPECT_EQ(type4->GetName(), "amount of %N %O");
    EXPECT_EQ(Engine->RuleOperators().FindOperator(202)->GetName(), "is more than %V1");
    EXPECT_EQ(Set(1), set1);
    EXPECT_EQ(set1->GetRuleCount(), 3);
    EXPECT_FALSE(Module->rtPromoRuleTypeTable->Active());
}

// Saving is driven by the modified marks of the objects: one edited rule costs one record, and a
// second save costs none because the first one cleared the mark.
TEST_F(TRuleTables, OneChangedValueWritesOneRuleRecord)
{
    Load();
    const auto before = Snapshot();
    // The stored value is 2, so 3 is a real change.
    static_cast<TRuleWithOperator *>(Rule(11))->SetValue(0, 3);
    TRecordingSaver saver(Module.get(), Engine.get());
    saver.SaveRuleSet(*Set(1));
    // Neither the set nor its three lines appear in the log, although the save started from the
    // set.
    EXPECT_EQ(saver.Log, QStringList{"rtPromoRule 11"});
    const auto after = Snapshot();
    // Compared file by file, so that a failure names the table that was touched by mistake.
    for (const QString &file : AllFiles)
        EXPECT_TRUE(file == RuleFile || after.at(file) == before.at(file)) << file.toStdString();
    const QJsonArray rules = Read(RuleFile);
    ASSERT_EQ(rules.size(), 6);
    EXPECT_EQ(WithId(rules, 11).value("VALUE1").toDouble(), 3.0);
    // A value the operator does not use stays null in the record; it must not turn into 0.
    EXPECT_TRUE(WithId(rules, 11).value("VALUE2").isNull());
    EXPECT_FALSE(Set(1)->HasModified());
    // Nothing changed: nothing written.
    saver.SaveRuleSet(*Set(1));
    // Still the one entry of the first save.
    EXPECT_EQ(saver.Log.size(), 1);
}

// A saved set and a deletion are each one change: a kill at any write leaves the rule tables as
// they were or wholly written.
TEST_F(TRuleTables, ASaveAndADeletionAreWholeAtEveryKill)
{
    using TAct = std::function<void(TDmPromoRuleModule &, TPromoRuleEngine &)>;
    // Turns an act on a module and an engine into one that needs just a folder. Everything is
    // opened afresh from the folder passed in, so the act does not depend on the fixture's own
    // module, engine or folder.
    const auto onFolder = [](const TAct &act) {
        return [act](const QString &folder) {
            // Declared before the module, which gets its address, and so destroyed after it.
            TKeyGen keyGen(folder);
            TDmPromoRuleModule module(1, folder, &keyGen);
            std::unique_ptr<TPromoRuleEngine> engine = TRuleEngine::New<TPromoRuleEngine>();
            TPromoRuleLoader(&module, engine.get()).Load();
            act(module, *engine);
        };
    };
    QTemporaryDir work;
    const auto finished = KillHarness::EachKillLeavesOldOrNew(
        Dir.path(), work.path(),
        {{QStringLiteral("saved"), onFolder([](TDmPromoRuleModule &module, TPromoRuleEngine &engine) {
              // The three edits spread over two tables and both sets. A kill between two of the
              // writes would show a new name beside old values if the save were not one change.
              engine.RuleSets().FindRuleSet(1)->SetName(QStringLiteral("renamed"));
              static_cast<TRuleWithOperator *>(engine.Rules().FindRule(11))->SetValue(0, 7);
              // Rule 21 lies in the nested set 2, so saving set 1 has to go down into it.
              static_cast<TRuleWithOperator *>(engine.Rules().FindRule(21))->SetValue(0, 46001);
              TPromoRuleSaver(&module, &engine).SaveRuleSet(*engine.RuleSets().FindRuleSet(1));
          })},
         {QStringLiteral("deleted"), onFolder([](TDmPromoRuleModule &module, TPromoRuleEngine &engine) {
              // The IDs must be collected while the set is still in the engine, since the deletion
              // works from these lists.
              TRuleIdLists ids;
              ids.LoadFromRuleSet(*engine.RuleSets().FindRuleSet(1));
              TPromoRuleSaver(&module, &engine).SaveDeleted(ids);
          })}},
        {RuleFile.toUpper(), SetFile.toUpper(), LinesFile.toUpper()});
    // Set 1 takes its nested set 2 with it, so set 3 is the one left.
    EXPECT_EQ(finished.value(QStringLiteral("deleted")).value(SetFile.toUpper()).size(), 1);
}

// A new set: an amount rule, a new nested set holding a date rule, and a ticket amount whose new
// exclude list holds a product and a group.
TEST_F(TRuleTables, ANewSetIsWrittenInnerSetAndExcludeListFirstAndReadsBackAsTheTillsExpect)
{
    // Builds a set that needs each kind of record, so that one save shows the order in which the
    // tables are written and how the keys link them.
    Load();
    TRuleSet *set = Engine->RegisterRuleSet(Engine->CreateRuleSet());
    set->SetName(QStringLiteral("Happy hour"));
    auto *amount = NewRule(4);
    amount->SetObjectValue(100);
    SetOperator(*amount, otGreaterThan, {2});
    AddLine(*set, amount);
    // A new rule of type 10 brings its own empty inner set, which is why lines can be added to it
    // at once.
    auto *nested = NewRule<TRuleSetRule>(10);
    auto *date = NewRule(13);
    SetOperator(*date, otBetween, {46000, 46010});
    AddLine(*nested->GetRuleSet(), date);
    // The one line joined with OR; it must come back as operator 101, where the others have 102.
    AddLine(*set, nested, otOr);
    auto *total = NewRule<TTicketAmountRule>(1);
    SetOperator(*total, otGreaterOrEqual, {12.5});
    auto list = std::make_unique<TExcludeList>(Engine.get());
    list->Init();
    list->SetName(QStringLiteral("Tobacco"));
    auto product = std::make_unique<TProductExcludeListItem>(Engine.get());
    product->Init();
    product->Value = 777;
    list->AddItem(std::move(product));
    auto group = std::make_unique<TProductGroupExcludeListItem>(Engine.get());
    group->Init();
    group->Value = 8;
    list->AddItem(std::move(group));
    // The engine owns the list from here on. The rule gets a plain pointer, so the list must stay
    // in the engine as long as the rule uses it.
    auto *excluded = static_cast<TExcludeList *>(Engine->ExcludeLists().AddItem(std::move(list)));
    total->SetExcludeList(excluded);
    AddLine(*set, total);
    // Noted before the save, which gives the set its permanent ID.
    const int tempSetId = set->Id;

    TRecordingSaver saver(Module.get(), Engine.get());
    saver.SaveRuleSet(*set);
    // A record is written after those it refers to: inner set 502 with its content comes before
    // rule 503, which stores 502, and exclude list 501 with its items before rule 504. Keys are
    // counted per table, so 501 turns up in each of them.
    EXPECT_EQ(saver.Log, (QStringList{"rtPromoRuleSet 501", "rtPromoRule 501", "rtPromoRuleSetLines 501",
                                      "rtPromoRuleSet 502", "rtPromoRule 502", "rtPromoRuleSetLines 502",
                                      "rtPromoRule 503", "rtPromoRuleSetLines 503", "rtPromoRuleExcludeList 501",
                                      "rtPromoRuleExcludeListItems 501", "rtPromoRuleExcludeListItems 502",
                                      "rtPromoRule 504", "rtPromoRuleSetLines 504"}));
    // Every object under its permanent key.
    EXPECT_EQ(Set(501), set);
    // The engine's index has to follow the change of ID; the old key must not still lead to the
    // set.
    EXPECT_EQ(Set(tempSetId), nullptr);
    EXPECT_EQ(Set(502), nested->GetRuleSet());
    EXPECT_EQ(Rule(503), nested);
    EXPECT_EQ(Engine->ExcludeLists().FindExcludeList(501), excluded);
    EXPECT_FALSE(set->HasModified());

    // As an independent reader sees the records: VALUEn null beyond the operator's values, VALUE3
    // the exclude list, no operator and no values for the nested set, whose OBJVALUE is its set.
    const QJsonArray rules = Read(RuleFile);
    const QJsonObject r501 = WithId(rules, 501), r502 = WithId(rules, 502), r503 = WithId(rules, 503),
                      r504 = WithId(rules, 504);
    EXPECT_EQ(r501.value("TYPE").toInt(), 4);
    EXPECT_EQ(r501.value("OBJVALUE").toDouble(), 100.0);
    EXPECT_EQ(r501.value("OPERATOR").toInt(), 202);
    EXPECT_EQ(r501.value("VALUE1").toDouble(), 2.0);
    for (const char *field : {"VALUE2", "VALUE3", "MODIFIER1", "MODIFIER2"})
        EXPECT_TRUE(r501.value(field).isNull()) << field;
    EXPECT_EQ(r502.value("VALUE1").toDouble(), 46000.0);
    EXPECT_EQ(r502.value("VALUE2").toDouble(), 46010.0);
    EXPECT_TRUE(r502.value("VALUE3").isNull());
    EXPECT_EQ(r503.value("TYPE").toInt(), 10);
    // The inner set's permanent key, not its temporary one. This works because the inner set was
    // saved before this rule.
    EXPECT_EQ(r503.value("OBJVALUE").toDouble(), 502.0);
    for (const char *field : {"OPERATOR", "VALUE1", "VALUE2", "VALUE3"})
        EXPECT_TRUE(r503.value(field).isNull()) << field;
    EXPECT_EQ(r504.value("VALUE1").toDouble(), 12.5);
    EXPECT_TRUE(r504.value("VALUE2").isNull());
    EXPECT_EQ(r504.value("VALUE3").toDouble(), 501.0);

    const QJsonArray lines = Read(LinesFile);
    // Six stored lines and four new ones.
    ASSERT_EQ(lines.size(), 10);
    const int expected[][4] = {{501, 501, 102, 501}, {502, 502, 102, 502}, {503, 503, 101, 501}, {504, 504, 102, 501}};
    for (int i = 0; i < 4; ++i) {
        // New records are appended, so they start at index 6, behind the stored ones.
        const QJsonObject line = lines[6 + i].toObject();
        EXPECT_EQ(line.value("ID").toInt(), expected[i][0]);
        EXPECT_EQ(line.value("RULEID").toInt(), expected[i][1]);
        EXPECT_EQ(line.value("LOGICOPER").toInt(), expected[i][2]);
        EXPECT_EQ(line.value("SETID").toInt(), expected[i][3]);
    }
    const QJsonArray items = Read(ItemsFile);
    // Three stored items and the two new ones, the product as TYPE 1 and the group as TYPE 2.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[3].toObject(), (QJsonObject{{"ID", 501}, {"LISTID", 501}, {"TYPE", 1}, {"VALUE", 777}}));
    EXPECT_EQ(items[4].toObject(), (QJsonObject{{"ID", 502}, {"LISTID", 501}, {"TYPE", 2}, {"VALUE", 8}}));
    EXPECT_EQ(WithId(Read(SetFile), 501).value("NAME").toString(), "Happy hour");

    // What was written loads as it was built.
    Load();
    ASSERT_NE(Set(501), nullptr);
    EXPECT_EQ(Set(501)->GetName(), "Happy hour");
    // Rule 502 is not in the list, as it is the date rule inside the nested set.
    EXPECT_EQ(RuleIdsOf(*Set(501)), (std::vector<int>{501, 503, 504}));
    EXPECT_EQ(static_cast<TTicketAmountRule *>(Rule(504))->GetExcludeList()->GetItemCount(), 2);
}

// A failed write must leave the objects as they were before the save, still new and still marked
// as changed. Otherwise the next save would pass over the rule, or would look for a record that
// was never made.
TEST_F(TRuleTables, ARuleThatCannotBeWrittenKeepsItsTemporaryIdAndTheNextSaveWritesIt)
{
    Load();
    auto *rule = NewRule(4);
    rule->SetObjectValue(1e30);   // wider than the field
    SetOperator(*rule, otEqualTo, {1});
    AddLine(*Set(3), rule);
    const int tempId = rule->Id;
    TPromoRuleSaver saver(Module.get(), Engine.get());
    try {
        saver.SaveRuleSet(*Set(3));
        // Reached when the save wrongly succeeds. FAIL also leaves the test, as the checks below
        // make sense just after an error.
        FAIL() << "no error";
    } catch (const EPromoRuleTableError &error) {
        EXPECT_TRUE(error.Message().startsWith("Can not write to rtPromoRule.DBF. Reason: ")) << error.what();
    }
    // If the rule took its permanent ID before the write succeeded, it would now carry a key
    // without a record.
    EXPECT_EQ(rule->Id, tempId);
    EXPECT_EQ(Rule(tempId), rule);
    EXPECT_TRUE(rule->GetModified());
    EXPECT_EQ(Read(RuleFile).size(), 6);
    // The line is not written either; it would point at a rule that is not in the table.
    EXPECT_EQ(Read(LinesFile).size(), 6);

    rule->SetObjectValue(1234);
    saver.SaveRuleSet(*Set(3));
    EXPECT_FALSE(rule->GetNew());
    // The lookup uses the rule's present ID, which by now is the permanent one.
    EXPECT_EQ(Rule(rule->Id), rule);
    EXPECT_EQ(WithId(Read(RuleFile), rule->Id).value("OBJVALUE").toDouble(), 1234.0);
    EXPECT_EQ(Read(LinesFile).last().toObject().value("RULEID").toInt(), rule->Id);
}

// The ID lists serve two purposes: the loader takes them to bring stored objects back, and the
// saver to delete records. Both empty the lists when done, so the IDs must be collected again
// before the next use.
TEST_F(TRuleTables, UndoListsReloadTheStoredObjectsAndDeletionSkipsMissingRecords)
{
    Load();
    TRuleIdLists ids;
    EXPECT_TRUE(ids.Empty());
    EXPECT_EQ(ids.RuleIdList(), nullptr);
    // A new set gives nothing; a stored set its own IDs and those of its nested set.
    ids.LoadFromRuleSet(*Engine->CreateRuleSet());
    EXPECT_TRUE(ids.Empty());
    ids.LoadFromRuleSet(*Set(1));
    // Loading the same set a second time must add nothing, as the expected lists below hold each
    // ID once.
    ids.LoadFromRuleSet(*Set(1));
    EXPECT_EQ(*ids.RuleSetIdList(), (TRuleIdList{1, 2}));
    EXPECT_EQ(*ids.RuleSetLineIdList(), (TRuleIdList{101, 104, 103, 102}));
    // The walk goes down where it meets a nested set: rule 21 follows rule 12, which holds its
    // set, and comes before rule 13.
    EXPECT_EQ(*ids.RuleIdList(), (TRuleIdList{11, 12, 21, 13}));

    // A stored line that now holds a new rule still gives both IDs.
    TRuleIdLists replaced;
    auto *fresh = NewRule(4);
    Set(3)->GetLine(0)->SetRule(fresh);
    replaced.LoadFromRuleSet(*Set(3));
    // The list names the rule the line holds now. Rule 31, which it held before, is not in it.
    EXPECT_EQ(*replaced.RuleIdList(), (TRuleIdList{fresh->Id}));
    EXPECT_EQ(*replaced.RuleSetLineIdList(), (TRuleIdList{106}));

    // Undo: the edited objects leave the engine and are read again from the tables.
    Set(1)->SetName(QStringLiteral("edited"));
    static_cast<TRuleWithOperator *>(Rule(11))->SetValue(0, 9);
    // Both sets have to go, not just the edited one, since the reload is given the IDs of both.
    for (int id : {1, 2})
        Engine->RuleSets().Remove(Set(id));
    for (int id : {11, 12, 21, 13})
        Engine->Rules().Remove(Rule(id));
    TPromoRuleLoader(Module.get(), Engine.get()).ReloadRuleObject(ids);
    EXPECT_TRUE(ids.Empty());
    ASSERT_NE(Set(1), nullptr);
    EXPECT_EQ(Set(1)->GetName(), "Lunch deal");
    EXPECT_EQ(RuleIdsOf(*Set(1)), (std::vector<int>{11, 12, 13}));
    // The stored 2, neither the 9 set above nor a default.
    EXPECT_EQ(static_cast<TRuleWithOperator *>(Rule(11))->GetValue(0), 2.0);
    // The link must lead to the set object that was read again, not to the one removed.
    EXPECT_EQ(static_cast<TRuleSetRule *>(Rule(12))->GetRuleSet(), Set(2));
    EXPECT_EQ(RuleIdsOf(*Set(2)), (std::vector<int>{21}));

    // Deleting set 1 with everything in it; 4711 names no record.
    ids.LoadFromRuleSet(*Set(1));
    // An ID without a record must not end the deletion, or the records after it would stay behind.
    ids.AddRuleSetId(4711);
    TPromoRuleSaver(Module.get(), Engine.get()).SaveDeleted(ids);
    EXPECT_TRUE(ids.Empty());
    auto idsOf = [this](const QString &file) {
        std::vector<int> result;
        for (const QJsonValue &row : Read(file))
            result.push_back(row.toObject().value("ID").toInt());
        return result;
    };
    EXPECT_EQ(idsOf(SetFile), (std::vector<int>{3}));
    EXPECT_EQ(idsOf(RuleFile), (std::vector<int>{30, 31}));
    EXPECT_EQ(idsOf(LinesFile), (std::vector<int>{105, 106}));
}

namespace {

// Damages the table's file: its header, or its first field description.
void Damage(const QString &path, qint64 offset, const QByteArray &bytes)
{
    // ReadWrite does not truncate, so just the bytes at the offset change and the rest of the
    // table stays as it was.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(offset);
    file.write(bytes);
}

} // namespace

// Each case breaks one thing after a good first load, so the error comes from the operation under
// test. The message must name the table at fault, and the files must be the same before and after.
TEST_F(TRuleTables, FailuresEndTheOperationNamingTheTableAndKeepTheStoredRows)
{
    struct TCase {
        const char *Kind;
        std::function<void(TRuleTables &)> Prepare;   // after a first load
        std::function<void(TRuleTables &)> Act;
        QString Expected;
        int LockedRecord = 0;                         // of LockedFile, held by another program
        QString LockedFile = {};
    };
    const auto load = [](TRuleTables &t) { t.Load(); };
    // Changes both the set and a rule. With the set's record locked, the rule must not be written
    // on its own.
    const auto renameAndSave = [](TRuleTables &t) {
        t.Set(1)->SetName(QStringLiteral("renamed"));
        static_cast<TRuleWithOperator *>(t.Rule(11))->SetValue(0, 7);
        TPromoRuleSaver(t.Module.get(), t.Engine.get()).SaveRuleSet(*t.Set(1));
    };
    // Leaves the set's name alone, so that the rule table is the one named in the error.
    const auto changeRuleAndSave = [](TRuleTables &t) {
        static_cast<TRuleWithOperator *>(t.Rule(11))->SetValue(0, 7);
        TPromoRuleSaver(t.Module.get(), t.Engine.get()).SaveRuleSet(*t.Set(1));
    };
    const auto deleteSet1 = [](TRuleTables &t) {
        TRuleIdLists ids;
        ids.LoadFromRuleSet(*t.Set(1));
        TPromoRuleSaver(t.Module.get(), t.Engine.get()).SaveDeleted(ids);
    };
    // The two damaged files rely on the DBF layout. Bytes 8 and 9 hold the header's length, low
    // byte first, so they now read 32767. Field descriptions start at byte 32 with the type letter
    // at their byte 11, so byte 43 gives the first field an unknown type.
    const std::vector<TCase> cases = {
        {"operator row of no operator class", [](TRuleTables &t) { t.AddRows(OperatorFile, {{150, "?", 1}}); }, load,
         "Can not load rtPromoRuleOperators.DBF. Reason: Unsupported operator type: 150."},
        {"two rule records with one ID", [](TRuleTables &t) { t.AddRows(RuleFile, {{11, 4, 5, Null, Null, 201, 1}}); }, load,
         "Can not load rtPromoRule.DBF. Reason: Key already exists. Duplicate key [11]"},
        {"damaged header", [](TRuleTables &t) { Damage(QDir(t.Dir.path()).filePath(SetFile), 8, "\xff\x7f"); }, load,
         "Can not open rtPromoRuleSet.DBF. Reason: "},
        {"damaged field list", [](TRuleTables &t) { Damage(QDir(t.Dir.path()).filePath(RuleFile), 32 + 11, "?"); },
         changeRuleAndSave, "Can not open rtPromoRule.DBF. Reason: "},
        {"field of the wrong type",
         [](TRuleTables &t) {
             TFieldDefs defs;
             for (const char *name : {"ID", "TYPE", "OBJVALUE", "MODIFIER1", "MODIFIER2", "OPERATOR"})
                 defs.Add(QString::fromLatin1(name), ftInteger);
             // The engine still holds rule 11 with a numeric value, and the save then meets a date
             // field under the same name.
             defs.Add(QStringLiteral("VALUE1"), ftDate);
             defs.Add(QStringLiteral("VALUE2"), ftFloat);
             defs.Add(QStringLiteral("VALUE3"), ftFloat);
             DbTest::CreateTable(t.Dir.path(), RuleFile, defs);
             t.AddRows(RuleFile, {{11, 4, 100, Null, Null, 202}});
         },
         changeRuleAndSave, "Can not write to rtPromoRule.DBF. Reason: "},
        {"row held by another program, saving", nullptr, renameAndSave,
         "Can not write to rtPromoRuleSet.DBF. Reason: Record locked by another user.", 1, SetFile},
        {"row held by another program, deleting", nullptr, deleteSet1,
         "Can not delete from rtPromoRuleSet.DBF. Reason: Record locked by another user.", 1, SetFile},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Kind);
        // Taken down in this order because the engine's loader and saver work on the module, and
        // the module on the key generator. SetUp is called by hand, as the framework runs it once
        // per test and not once per case.
        Engine.reset();
        Module.reset();
        KeyGen.reset();
        SetUp();
        Load();
        if (c.Prepare)
            c.Prepare(*this);
        QProcess child;
        if (c.LockedRecord) {
            child.start(TestSupport::TestBinary(), {"--helper", "HoldRecordLock", Dir.path(), c.LockedFile,
                                                    QString::number(c.LockedRecord)});
            // Without waiting for this word, the save could run before the other program holds the
            // lock, and would then succeed.
            QByteArray seen;
            ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen));
        }
        // Taken after the damage is done, so the comparison covers just what the operation itself
        // wrote.
        const auto before = Snapshot();
        try {
            c.Act(*this);
            // Not FAIL, which would leave the test and skip the remaining cases.
            ADD_FAILURE() << "no error";
        } catch (const EPromoRuleTableError &error) {
            // Just the beginning is compared, since some expected texts stop after "Reason: ",
            // where the database's own wording follows.
            EXPECT_TRUE(error.Message().startsWith(c.Expected)) << error.what();
        }
        EXPECT_TRUE(Snapshot() == before);
        if (c.LockedRecord) {
            child.kill();
            // Waits until the process is gone and its lock with it, before the next case starts.
            child.waitForFinished(30000);
        }
        // The tables let go: another module opens and reads them.
        if (Module)
            Module->CloseTables();
    }
}

// Sets 4 and 5 nest each other and set 6 nests itself: the line that would close each cycle is
// left out at load, and walks over a cycle made in memory end.
TEST_F(TRuleTables, ASetThatWouldHoldItselfLoadsWithoutTheCyclicLineAndEveryWalkEnds)
{
    AddRows(SetFile, {{4, "Outer"}, {5, "Inner"}, {6, "Self"}});
    AddRows(RuleFile, {{40, 10, 5}, {41, 10, 4}, {42, 10, 6}});
    AddRows(LinesFile, {{110, 40, 102, 4}, {111, 11, 102, 5}, {112, 41, 102, 5}, {113, 42, 102, 6}});
    Load();
    EXPECT_EQ(RuleIdsOf(*Set(4)), (std::vector<int>{40}));
    EXPECT_EQ(RuleIdsOf(*Set(5)), (std::vector<int>{11}));
    EXPECT_EQ(Set(6)->GetRuleCount(), 0);
    // The rule goes with its line, as with the line of a missing set.
    EXPECT_EQ(Rule(41), nullptr);
    EXPECT_EQ(Rule(42), nullptr);

    // Set 5 made to hold set 4 again in memory: validation, the modified check, the undo lists,
    // saving and the editor's tree each pass every set once; validation names the cyclic line.
    auto *back = NewRule<TRuleSetRule>(10);
    // Assigning the set in memory is not refused, so the walks cannot rely on the loader having
    // removed the cycles.
    back->SetRuleSet(Set(4));
    AddLine(*Set(5), back);
    EXPECT_FALSE(Set(4)->Validate());
    // The failing line lies in set 5, although set 4 was asked: the nested set's failure is passed
    // up to the outer one.
    EXPECT_EQ(Set(4)->GetValidationFailLine(), Set(5)->GetLine(1));
    EXPECT_TRUE(Set(4)->HasModified());
    TRuleIdLists ids;
    ids.LoadFromRuleSet(*Set(4));
    EXPECT_EQ(*ids.RuleSetIdList(), (TRuleIdList{4, 5}));
    TRecordingSaver saver(Module.get(), Engine.get());
    saver.SaveRuleSet(*Set(4));
    EXPECT_EQ(saver.Log.size(), 2);   // the new rule and its line, once
    TFramePromoRules frame;
    frame.Edit(Set(4), Engine.get());
    frame.resize(600, 300);
    // Draws the widget into an image without showing it, so the painting walks the tree too.
    frame.grab();
    // Set 4's line, under it set 5's two lines; set 4 is not shown again below them.
    const TRootRuleHandle *root = frame.GetDataSource()->RootRuleHandle();
    ASSERT_EQ(root->GetChildCount(), 1);
    ASSERT_EQ(root->GetChild(0)->GetChildCount(), 2);
    // The cyclic line itself is shown, but without children; this is where the tree stops.
    EXPECT_EQ(root->GetChild(0)->GetChild(1)->GetChildCount(), 0);
}
