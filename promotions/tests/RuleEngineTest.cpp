/*
 * Exercises the rule engine against small tables written to a temporary folder, checking identity,
 * modified flags, write-back, copying, validation and failure messages. TStoredFixture writes the
 * tables when it is built, and a test then calls Load() to turn them into linked objects. Loading
 * has a fixed order: sets first, then rules, because a nested rule looks up its set by ID, then
 * lines, because a line looks up its rule. The tests mostly hold plain pointers, which stay valid
 * only while the engine's lists or the owning set keep the object.
 */
#include "promotions/tests/RuleFixture.h"

#include <gtest/gtest.h>

namespace {

// Rows give their values in this column order. OBJVALUE holds a product number for one kind of
// rule and a rule set ID for another.
const std::vector<TFieldSpec> RuleFields = {
    {"ID", ftInteger}, {"TYPE", ftInteger}, {"OBJVALUE", ftFloat}, {"MODIFIER1", ftFloat},
    {"MODIFIER2", ftFloat}, {"OPERATOR", ftInteger}, {"VALUE1", ftFloat}, {"VALUE2", ftFloat}, {"VALUE3", ftFloat}};
const std::vector<TFieldSpec> SetFields = {{"ID", ftInteger}, {"NAME", ftString, 60}};
const std::vector<TFieldSpec> LineFields = {{"ID", ftInteger}, {"SETID", ftInteger}, {"RULEID", ftInteger}, {"LOGICOPER", ftInteger}};

// Stored sets: set 1 "Lunch" = rule 11 (units of PLU 5 between 2 and 4) OR rule 12 (nested set 2);
// set 2 "Inner" = rule 13 (modified kind, equal to 7).
struct TStoredFixture : TRuleFixture {
    // Writes only the tables. The base fixture has already read operators and rule types by then,
    // but no set or rule is in the engine until Load() runs.
    TStoredFixture()
    {
        MakeTable(Dir.path(), "SETS", SetFields, {{1, "Lunch"}, {2, "Inner"}});
        // Rule 11 carries a third value, 9.0, that "between" has no place for, so loading must
        // drop it. Rule 12 names its inner set through OBJVALUE 2.0.
        MakeTable(Dir.path(), "RULES", RuleFields,
                  {{11, UnitsType, 5.0, {}, {}, 204, 2.0, 4.0, 9.0},
                   {12, 10, 2.0, {}, {}, {}, {}, {}, {}},
                   {13, ModifiedType, 0.0, 0.0, 3.0, 201, 7.0, {}, {}}});
        MakeTable(Dir.path(), "LINES", LineFields, {{21, 1, 11, 102}, {22, 1, 12, 101}, {23, 2, 13, 102}});
    }

    void Load()
    {
        // The pair type is spelled out because braced elements give no type to deduce and the two
        // lists must meet in one pointer type.
        for (auto [name, list] : {std::pair<const char *, TRuleObjectList *>{"SETS", &Engine->RuleSets()},
                                  {"RULES", &Engine->Rules()}}) {
            auto table = OpenRuleTable(Dir.path(), name);
            list->LoadFromDataSet(*table);
        }
        auto lines = OpenRuleTable(Dir.path(), "LINES");
        // The found set is used without a check, so each SETID in LINES has to name a set loaded
        // above.
        for (; !lines->Eof(); lines->Next())
            Engine->RuleSets().FindRuleSet(lines->FieldByName("SETID").AsInteger())->LoadRuleSetLine(*lines);
    }
    TRuleSet *Set(int id) const { return Engine->RuleSets().FindRuleSet(id); }
    TRule *Rule(int id) const { return Engine->Rules().FindRule(id); }
};

// Turns an engine exception into its text. A step that succeeds yields a marker text instead, so
// comparing it with an expected message fails; other exception types pass through to the test
// framework.
QString LoadFailure(const std::function<void()> &step)
{
    try {
        step();
    } catch (const ERuleEngineException &e) {
        return e.Message();
    }
    return QStringLiteral("(no failure)");
}

TEST(RuleEngine, TemporaryIdsMarkNewObjects)
{
    TRuleFixture f;
    // This also shows that building the fixture draws no temporary ID.
    EXPECT_EQ(f.Engine->GetTempId(), 1'000'000'000);
    EXPECT_EQ(f.Engine->GetTempId(), 1'000'000'001);
    TRuleObject object(f.Engine.get());
    // An object is new with ID 0 or with an ID from 1'000'000'000 upwards. 999'999'999 still
    // counts as stored, and a negative ID is not new either.
    for (auto [id, isNew] : std::vector<std::pair<int, bool>>{
             {0, true}, {1, false}, {999'999'999, false}, {1'000'000'000, true}, {2'000'000'000, true}, {-5, false}}) {
        object.Id = id;
        EXPECT_EQ(object.GetNew(), isNew) << id;
        // Being new is enough to count as modified; giving the object a stored ID takes that away
        // again.
        EXPECT_EQ(object.GetModified(), isNew) << id;
    }
    object.Init();   // an object with an ID keeps it
    EXPECT_EQ(object.Id, -5);
    object.Id = 0;
    // The two direct GetTempId() calls used up the first two numbers, so Init() hands out the
    // third.
    object.Init();
    EXPECT_EQ(object.Id, 1'000'000'002);
}

TEST(RuleEngine, LoadsStoredSetsAndWritesThemBack)
{
    TStoredFixture f;
    f.Load();
    TRuleSet *lunch = f.Set(1);
    ASSERT_EQ(lunch->GetRuleCount(), 2);
    EXPECT_EQ(lunch->GetName(), "Lunch");
    // The cast is unchecked and relies on rule 11 being stored with UnitsType.
    auto *between = static_cast<TRuleWithOperator *>(lunch->GetLine(0)->GetRule());
    EXPECT_EQ(between->GetOperator()->OperatorType(), otBetween);
    EXPECT_EQ(between->ValueArrayLength(), 2);
    // The type's name "units of %N %O" takes 5 for %N and the operator's text for %O, which in
    // turn fills %V1 and %V2 with 2 and 4.
    EXPECT_EQ(between->GetDisplayText(), "units of 5 is between 2 and 4");
    auto *nested = static_cast<TRuleSetRule *>(lunch->GetLine(1)->GetRule());
    EXPECT_EQ(nested->GetRuleSet(), f.Set(2));
    EXPECT_EQ(nested->GetParentRuleSet(), lunch);
    EXPECT_EQ(nested->GetDisplayText(), "rule set");

    // Loading leaves objects unmodified, but for a kind that sets a modifier while it is made.
    EXPECT_FALSE(between->GetModified());
    EXPECT_TRUE(f.Rule(13)->GetModified());
    EXPECT_EQ(f.Rule(13)->GetModifier(1), 3.0);
    // HasModified() also looks at the rules in the lines, while GetModified() tells the set's own
    // flag. Set 2 counts as modified merely through rule 13.
    EXPECT_TRUE(f.Set(2)->HasModified());
    EXPECT_TRUE(lunch->HasModified());   // through its nested set

    // Written back: unused values are cleared, the nested rule names its set's current ID.
    f.Set(2)->Id = 2002;
    MakeTable(f.Dir.path(), "OUT", RuleFields, {});
    auto out = OpenRuleTable(f.Dir.path(), "OUT");
    // The saving order fixes the order in which the rows are read back below.
    for (int id : {11, 12, 13}) {
        out->Append();
        f.Rule(id)->SaveToDataSet(*out);
        out->Post();
    }
    out->First();
    EXPECT_EQ(out->FieldByName("VALUE2").AsFloat(), 4.0);
    EXPECT_TRUE(out->FieldByName("VALUE3").IsNull());
    out->Next();
    EXPECT_EQ(out->FieldByName("OBJVALUE").AsFloat(), 2002.0);
    EXPECT_EQ(out->FieldByName("TYPE").AsInteger(), 10);
    out->Next();
    EXPECT_EQ(out->FieldByName("MODIFIER2").AsFloat(), 3.0);
    EXPECT_FALSE(f.Rule(13)->GetModified());   // writing clears the flag
    EXPECT_FALSE(lunch->GetModified());
}

TEST(RuleEngine, ChangesMarkObjectsModifiedOnlyWhenTheValueDiffers)
{
    TStoredFixture f;
    f.Load();
    auto *rule = static_cast<TRuleWithOperator *>(f.Rule(11));
    // Rule 13 starts out modified and lies in the set nested in set 1. Saving it first clears its
    // flag; otherwise HasModified() on set 1 would be true before anything changed.
    MakeTable(f.Dir.path(), "OUT", RuleFields, {});
    auto out = OpenRuleTable(f.Dir.path(), "OUT");
    out->Append();
    f.Rule(13)->SaveToDataSet(*out);
    out->Post();

    // These four calls write what is already stored: 2.0, product 5, the same operator and the
    // same name.
    rule->SetValue(0, 2.0);
    rule->SetObjectValue(5.0);
    rule->SetOperator(rule->GetOperator());
    f.Set(1)->SetName("Lunch");
    EXPECT_FALSE(rule->GetModified());
    EXPECT_FALSE(f.Set(1)->HasModified());
    rule->SetValue(1, 4.5);
    EXPECT_TRUE(rule->GetModified());
    EXPECT_TRUE(f.Set(1)->HasModified());
}

TEST(RuleEngine, ShortArraysReadZeroAndIgnoreWrites)
{
    TStoredFixture f;
    f.Load();
    auto *rule = static_cast<TRuleWithOperator *>(f.Rule(11));
    // "Between" holds two values, at indexes 0 and 1, so these three lie outside. The units kind
    // has no modifiers, so for modifiers index 0 would be outside too.
    for (int index : {-1, 2, 3}) {
        EXPECT_EQ(rule->GetValue(index), 0.0);
        EXPECT_EQ(rule->GetModifier(index), 0.0);
        rule->SetValue(index, 9.0);
        rule->SetModifier(index, 9.0);
    }
    EXPECT_EQ(rule->ValueArrayLength(), 2);
    EXPECT_EQ(rule->ModifierArrayLength(), 0);
    EXPECT_FALSE(rule->GetModified());
}

TEST(RuleEngine, RuleTypeRegistryAndReloadedNames)
{
    TRuleFixture f;
    // The table has five rows; the four kept are type 10 and the three test kinds.
    EXPECT_EQ(f.Engine->RuleTypes().Count(), 4);   // type 99 has no class here and is skipped
    EXPECT_EQ(f.Engine->RuleTypes().GetByTypeId(99), nullptr);
    TRuleType *nested = f.Engine->RuleTypes().GetByTypeId(10);
    EXPECT_TRUE(nested->RuleClass == RuleClassOf<TRuleSetRule>());

    // Registering an ID again replaces its class, so the last call wins and repeating the same
    // pair changes nothing.
    f.Engine->RuleTypes().RegisterRuleType(RuleClassOf<TRuleSetRule>(), 10);
    EXPECT_TRUE(*f.Engine->RuleTypes().GetRegisteredClass(10) == RuleClassOf<TRuleSetRule>());
    f.Engine->RuleTypes().RegisterRuleType(RuleClassOf<TUnitsInTicketRule>(), 10);
    EXPECT_TRUE(*f.Engine->RuleTypes().GetRegisteredClass(10) == RuleClassOf<TUnitsInTicketRule>());

    // A second reading of the types and operators replaces only their names.
    MakeTable(f.Dir.path(), "TYPES2", {{"TYPEID", ftInteger}, {"NAME", ftString, 60}}, {{10, "regelset"}});
    auto types = OpenRuleTable(f.Dir.path(), "TYPES2");
    f.Engine->RuleTypes().LoadFromDataSet(*types);
    EXPECT_EQ(f.Engine->RuleTypes().GetByTypeId(10), nested);
    EXPECT_EQ(nested->GetName(), "regelset");
    // Taken before the reload, so that the comparison shows the operator object itself was kept.
    TRuleOperator *between = f.Op(otBetween);
    WriteOperatorsTable(f.Dir.path());
    f.LoadOperators();
    EXPECT_EQ(f.Op(otBetween), between);
}

TEST(RuleEngine, OperatorRowsOutsideEveryRangeAreIgnored)
{
    TRuleFixture f;
    WriteOperatorsTable(f.Dir.path(), {{450, "unknown"}});
    f.LoadOperators();
    // The counts follow the codes in the table: 200 to 207, 101 and 102, 300 to 306. Code 450
    // belongs to none of these groups, unlike 250, which is refused as a rule operator.
    EXPECT_EQ(f.Engine->RuleOperators().Count(), 8);
    EXPECT_EQ(f.Engine->LogicalOperators().Count(), 2);
    EXPECT_EQ(f.Engine->Modifiers().Count(), 7);
}

TEST(RuleEngine, FailuresCarryTheirMessages)
{
    struct Case {
        const char *table;
        std::vector<QVariantList> rows;
        const char *message;
    };
    // Each case breaks one lookup: an operator code without a class, an inner set, a rule or a
    // logical operator that does not exist. The first two messages differ because one arises while
    // reading operators, the other while reading a rule.
    const Case cases[] = {
        {"OPERATORS", {{250, "unknown"}}, "Unsupported operator type: 250."},
        {"RULES", {{31, UnitsType, 5.0, {}, {}, 208, 1.0, {}, {}}}, "Unsupported operator type 208."},
        {"RULES", {{32, 10, 55.0, {}, {}, {}, {}, {}, {}}}, "Can not find RuleSet with id 55."},
        {"LINES", {{41, 1, 77, 101}}, "Can not find the rule with Id = 77."},
        {"LINES", {{42, 1, 11, 103}}, "Unsupported logical operator type 103"},
    };
    for (const Case &c : cases) {
        // A fresh engine for each case keeps a failed load from affecting the counts of the next
        // one.
        TStoredFixture f;
        f.Load();
        const QString table = QString::fromLatin1(c.table);
        const QString message = LoadFailure([&] {
            if (table == "OPERATORS") {
                WriteOperatorsTable(f.Dir.path(), c.rows);
                f.LoadOperators();
            } else if (table == "RULES") {
                MakeTable(f.Dir.path(), "MORE", RuleFields, c.rows);
                f.Engine->Rules().LoadFromDataSet(*OpenRuleTable(f.Dir.path(), "MORE"));
            } else {
                MakeTable(f.Dir.path(), "MORE", LineFields, c.rows);
                // The case has a single row and the table opens on it, so no loop is needed. The
                // temporary table lives until the call has returned.
                f.Set(1)->LoadRuleSetLine(*OpenRuleTable(f.Dir.path(), "MORE"));
            }
        });
        EXPECT_EQ(message, QString::fromLatin1(c.message)) << c.table;
        EXPECT_EQ(f.Engine->Rules().Count(), 3) << c.table;   // nothing of the failed record stays
        EXPECT_EQ(f.Set(1)->GetRuleCount(), 2) << c.table;
    }
}

TEST(RuleEngine, CopiesCompareByContentAndNameNeverById)
{
    TStoredFixture f;
    f.Load();
    TRuleSet *lunch = f.Set(1);
    std::unique_ptr<TRuleSet> copy = CloneOf(*lunch);
    EXPECT_EQ(copy->Id, 0);
    EXPECT_TRUE(copy->GetNew());
    EXPECT_TRUE(copy->EqualTo(*lunch));
    EXPECT_NE(copy->GetLine(0)->GetRule(), lunch->GetLine(0)->GetRule());   // a line copies its rule
    EXPECT_TRUE(copy->GetLine(0)->OwnsRule());
    auto *copiedNested = static_cast<TRuleSetRule *>(copy->GetLine(1)->GetRule());
    // Copying a nested rule copies its inner set too and enters that set in the engine at once
    // under a temporary ID, while the outer copy still has ID 0.
    EXPECT_NE(copiedNested->GetRuleSet(), f.Set(2));
    EXPECT_GE(copiedNested->GetRuleSet()->Id, RuleTempIdBase);
    EXPECT_EQ(f.Engine->RuleSets().FindRuleSet(copiedNested->GetRuleSet()->Id), copiedNested->GetRuleSet());
    EXPECT_EQ(copiedNested->GetRuleSet()->GetRuleCount(), 1);

    copy->Id = 1;   // IDs never count
    copy->GetLine(0)->Id = 555;
    EXPECT_TRUE(lunch->EqualTo(*copy));
    copy->SetName("Dinner");
    EXPECT_FALSE(lunch->EqualTo(*copy));
    copy->SetName("Lunch");
    static_cast<TRuleWithOperator *>(copy->GetLine(0)->GetRule())->SetValue(1, 5.0);
    EXPECT_FALSE(lunch->EqualTo(*copy));
    // Puts 4.0 back, so that the logical operator is the only difference in the next comparison.
    static_cast<TRuleWithOperator *>(copy->GetLine(0)->GetRule())->SetValue(1, 4.0);
    copy->GetLine(1)->SetLogicalOperator(f.Logic(otAnd));
    EXPECT_FALSE(lunch->EqualTo(*copy));

    // Assign onto a set with lines appends after them.
    TRuleSet *target = f.NewSet("Other");
    f.AddLine(target, otAnd, f.NewRule(DayType, 0, otEqualTo, {1}));
    target->Assign(*lunch);
    EXPECT_EQ(target->GetName(), "Lunch");
    // One line of its own plus two copied ones; the day rule stays at index 0 and the copies start
    // at index 1.
    ASSERT_EQ(target->GetRuleCount(), 3);
    EXPECT_EQ(target->GetLine(0)->GetRule()->GetRuleType()->GetTypeId(), DayType);
    EXPECT_TRUE(target->GetLine(1)->EqualTo(*lunch->GetLine(0)));

    // Registering a copy enters it and its rules into the engine under temporary IDs.
    copy->Id = 0;
    // The copy pointer is empty after the move, so the test goes on with the returned one.
    TRuleSet *registered = f.Engine->RegisterRuleSet(std::move(copy));
    // The engine's rule list owns the rule from here on, no longer the line.
    EXPECT_FALSE(registered->GetLine(0)->OwnsRule());
    EXPECT_EQ(f.Engine->Rules().FindRule(registered->GetLine(0)->GetRule()->Id), registered->GetLine(0)->GetRule());
}

TEST(RuleEngine, ValidationFindsTheInnermostFailingLine)
{
    TRuleFixture f;
    EXPECT_TRUE(f.NewSet()->Validate());   // an empty set validates

    TRuleSet *outer = f.NewSet();
    auto *good = f.NewRule(UnitsType, 5, otBetween, {1, 3});
    f.AddLine(outer, otAnd, good);
    TRuleSetRule *nested = f.NewNested();
    TRuleSetLine *nestedLine = f.AddLine(outer, otOr, nested);
    f.AddLine(nested->GetRuleSet(), otAnd, f.NewRule(UnitsType, 2, otContains));
    // Product 2 is acceptable, so the absent operator is the only reason for this rule to fail.
    auto *noOperator = f.NewRule(UnitsType, 2);
    TRuleSetLine *innerBad = f.AddLine(nested->GetRuleSet(), otAnd, noOperator);
    EXPECT_EQ(noOperator->GetOperator()->OperatorType(), otRuleOperatorInit);
    EXPECT_FALSE(outer->Validate());
    // The line reported is the one inside the inner set, not the outer line that holds the nested
    // rule.
    EXPECT_EQ(outer->GetValidationFailLine(), innerBad);

    noOperator->SetOperator(f.Op(otEqualTo));
    EXPECT_TRUE(outer->Validate());
    // A validation that passes also clears the line remembered from the failure before.
    EXPECT_EQ(outer->GetValidationFailLine(), nullptr);

    auto *noProduct = f.NewRule(UnitsType, 0, otContains);   // the object value is refused
    TRuleSetLine *bad = f.AddLine(outer, otAnd, noProduct);
    EXPECT_FALSE(outer->Validate());
    EXPECT_EQ(outer->GetValidationFailLine(), bad);
    (void)nestedLine;
}

TEST(RuleEngine, ReplacingALineRuleFreesTheOldOneAndDeletingDetachesTheLine)
{
    TStoredFixture f;
    f.Load();
    TRuleSetLine *line = f.Set(1)->GetLine(0);
    TRule *replacement = f.NewRule(DayType, 0, otEqualTo, {3});
    line->SetRule(replacement);
    // The old rule is gone from the engine's list as well, so a pointer to it taken earlier must
    // not be used after SetRule().
    EXPECT_EQ(f.Rule(11), nullptr);
    EXPECT_EQ(replacement->GetParentRuleSet(), f.Set(1));
    EXPECT_TRUE(line->GetModified());

    // Delete() hands the line over to the caller; the replacement rule stays in the engine's list
    // and can still be read below.
    std::unique_ptr<TRuleSetLine> taken = line->Delete();
    EXPECT_EQ(taken.get(), line);
    EXPECT_EQ(f.Set(1)->GetRuleCount(), 1);
    EXPECT_EQ(replacement->GetParentRuleSet(), nullptr);
}

} // namespace
