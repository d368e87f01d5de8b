#include "promotions/rules/PromoRuleDataSource.h"
#include "promotions/tests/RuleTablesFixture.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>

namespace {

std::vector<int> RuleIdsIn(const TRuleSet &set)
{
    std::vector<int> ids;
    for (int i = 0; i < set.GetRuleCount(); ++i)
        ids.push_back(set.GetLine(i)->GetRule()->Id);
    return ids;
}

// The stored sets of the rule tables fixture: set 1 = rule 11, nested set 2 (rule 21), rule 13;
// set 3 = rule 31.
struct TRuleTreeSource : TRuleTables {
    std::unique_ptr<TPromoRuleDataSource> Source;
    std::unique_ptr<QItemSelectionModel> Selection;
    std::unique_ptr<QAbstractItemModelTester> Tester;

    void Open(TRuleSet *set)
    {
        Tester.reset();
        Selection.reset();
        Source = std::make_unique<TPromoRuleDataSource>(set);
        Selection = std::make_unique<QItemSelectionModel>(Source.get());
        Source->SetSelectionModel(Selection.get());
        Tester = std::make_unique<QAbstractItemModelTester>(Source.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override
    {
        Tester.reset();
        Selection.reset();
        Source.reset();
    }
    TLineRuleHandle *Row(const std::vector<int> &path) const
    {
        const TRuleHandle *at = Source->RootRuleHandle();
        TLineRuleHandle *row = nullptr;
        for (int i : path)
            at = row = at->GetChild(i);
        return row;
    }
    TRuleType *Type(int id) const { return Engine->RuleTypes().GetByTypeId(id); }
    std::unique_ptr<TPromoRuleSaver> Saver() const { return std::make_unique<TRecordingSaver>(Module.get(), Engine.get()); }
};

// A new line goes into the focused nested set, into the set of the focused nested-set line, or at
// the end of the top-level set; it is AND-joined and its rule is in the engine.
TEST_F(TRuleTreeSource, NewLinesGoWhereTheFocusSays)
{
    Load();
    Open(Set(1));
    ASSERT_EQ(Source->rowCount(), 3);
    ASSERT_EQ(Source->rowCount(Source->IndexOfHandle(Row({1}))), 1);

    struct Case {
        const char *Focus;
        std::vector<int> FocusPath;   // empty: nothing focused
        TRuleSet *Target;
        int Parent;                   // -1 the top level, else the row of the nested-set line
    };
    const std::vector<Case> cases = {
        {"nothing", {}, Set(1), -1},
        {"a top-level line", {0}, Set(1), -1},
        {"a line inside the nested set", {1, 0}, Set(2), 1},
        {"the nested-set line", {1}, Set(2), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Focus);
        Selection->clearCurrentIndex();
        if (!c.FocusPath.empty())
            Source->SetFocus(Row(c.FocusPath));
        const int before = c.Target->GetRuleCount();
        TLineRuleHandle *added = Source->AddNew(Type(4));
        ASSERT_EQ(c.Target->GetRuleCount(), before + 1);
        TRuleSetLine *line = c.Target->GetLine(before);
        EXPECT_EQ(added->RuleSetLine(), line);
        EXPECT_EQ(added->Parent(), c.Parent < 0 ? static_cast<TRuleHandle *>(Source->RootRuleHandle()) : Row({c.Parent}));
        EXPECT_EQ(Source->GetRecordHandleByRuleSetLine(line), added);
        EXPECT_EQ(line->GetLogicalOperator()->OperatorType(), otAnd);
        EXPECT_EQ(Engine->Rules().FindRule(line->GetRule()->Id), line->GetRule());
        EXPECT_EQ(line->GetRule()->GetRuleType(), Type(4));
        EXPECT_TRUE(line->GetRule()->GetNew());
    }
    // A new nested set is a set line whose own lines go into its new inner set.
    Selection->clearCurrentIndex();
    TLineRuleHandle *nested = Source->AddNew(Type(10));
    auto *rule = dynamic_cast<TRuleSetRule *>(nested->RuleSetLine()->GetRule());
    ASSERT_TRUE(rule && rule->GetRuleSet());
    EXPECT_EQ(Engine->RuleSets().FindRuleSet(rule->GetRuleSet()->Id), rule->GetRuleSet());
    Source->SetFocus(nested);
    Source->AddNew(Type(13));
    EXPECT_EQ(rule->GetRuleSet()->GetRuleCount(), 1);
    EXPECT_EQ(nested->GetChildCount(), 1);
    EXPECT_TRUE(Source->GetModified());
    EXPECT_THROW(Source->AddNew(nullptr), ERuleEngineException);
}

// Deleting a stored line with a nested set changes nothing stored until the save, which deletes
// the line, its rule, the inner set and everything in it.
TEST_F(TRuleTreeSource, DeletedLinesLeaveTheTablesOnlyOnSave)
{
    Load();
    Open(Set(1));
    const auto stored = Snapshot();
    Source->Delete();   // nothing focused: a beep
    EXPECT_FALSE(Source->GetModified());
    Source->SetFocus(Row({1}));
    Source->Delete();
    EXPECT_EQ(Source->FocusedHandle(), Row({1}));   // the line after it
    EXPECT_EQ(RuleIdsIn(*Set(1)), (std::vector<int>{11, 13}));
    EXPECT_EQ(Set(2), nullptr);
    EXPECT_EQ(Rule(12), nullptr);
    EXPECT_EQ(Rule(21), nullptr);
    EXPECT_TRUE(Source->GetModified());
    EXPECT_EQ(Snapshot(), stored);

    auto saver = Saver();
    Source->Save(*saver);
    EXPECT_FALSE(Source->GetModified());
    EXPECT_EQ(Source->RootRuleHandle()->RuleSet(), Set(1));
    Load();
    EXPECT_EQ(RuleIdsIn(*Set(1)), (std::vector<int>{11, 13}));
    EXPECT_EQ(Set(2), nullptr);
    EXPECT_EQ(Rule(12), nullptr);
    EXPECT_EQ(Rule(21), nullptr);
    EXPECT_NE(Set(3), nullptr);
    for (int id : {101, 102, 103, 104})
        EXPECT_EQ(WithId(Read(LinesFile), id).isEmpty(), id == 103 || id == 104) << id;
}

// Clearing every rule of a stored set and saving deletes the set's record; the editor is left with
// no set. A set where nothing changed writes nothing.
TEST_F(TRuleTreeSource, SavingWritesOnlyWhatChanged)
{
    Load();
    const auto stored = Snapshot();
    Open(Set(1));
    EXPECT_FALSE(Source->GetModified());
    auto saver = Saver();
    Source->Save(*saver);
    EXPECT_TRUE(static_cast<TRecordingSaver &>(*saver).Log.isEmpty());
    EXPECT_EQ(Snapshot(), stored);

    Open(Set(3));
    Source->ClearRules();
    EXPECT_EQ(Source->rowCount(), 0);
    EXPECT_EQ(Set(3)->GetRuleCount(), 0);
    EXPECT_EQ(Snapshot(), stored);
    Source->Save(*saver);
    EXPECT_EQ(Source->RootRuleHandle()->RuleSet(), nullptr);
    EXPECT_EQ(Set(3), nullptr);
    EXPECT_FALSE(Source->GetModified());
    Load();
    EXPECT_EQ(Set(3), nullptr);
    EXPECT_EQ(Rule(31), nullptr);
    EXPECT_EQ(RuleIdsIn(*Set(1)), (std::vector<int>{11, 12, 13}));
}

// Cancel reads back what was stored: deleted lines return, added and changed ones are gone.
TEST_F(TRuleTreeSource, CancelRestoresTheStoredSet)
{
    Load();
    const int rules = Engine->Rules().Count(), sets = Engine->RuleSets().Count();
    Open(Set(1));
    Source->SetFocus(Row({1}));
    Source->Delete();
    Source->SetFocus(Row({0}));
    Source->AddNew(Type(4));
    Source->AddNew(Type(10));
    static_cast<TRuleWithOperator *>(Rule(11))->SetValue(0, 99);
    auto loader = std::make_unique<TPromoRuleLoader>(Module.get(), Engine.get());
    Source->Cancel(*loader);
    EXPECT_EQ(Source->rowCount(), 0);
    EXPECT_FALSE(Source->GetModified());

    ASSERT_NE(Set(1), nullptr);
    EXPECT_EQ(RuleIdsIn(*Set(1)), (std::vector<int>{11, 12, 13}));
    EXPECT_EQ(static_cast<TRuleSetRule *>(Rule(12))->GetRuleSet(), Set(2));
    EXPECT_EQ(RuleIdsIn(*Set(2)), (std::vector<int>{21}));
    EXPECT_EQ(static_cast<TRuleWithOperator *>(Rule(11))->GetValue(0), 2.0);
    EXPECT_EQ(Engine->Rules().Count(), rules);
    EXPECT_EQ(Engine->RuleSets().Count(), sets);
    EXPECT_FALSE(Set(1)->HasModified());

    // A new set is simply gone.
    TRuleSet *fresh = Engine->RegisterRuleSet(Engine->CreateRuleSet());
    Open(fresh);
    Source->AddNew(Type(4));
    Source->Cancel(*loader);
    EXPECT_EQ(Engine->Rules().Count(), rules);
    EXPECT_EQ(Engine->RuleSets().Count(), sets);
}

} // namespace
