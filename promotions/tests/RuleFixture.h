/*
 * Provides the engine, tables and tickets that the rule tests are built on. The fixture writes
 * operator and rule type tables to a temporary folder and loads them into a fresh engine whose
 * extra rule kinds are simple enough to predict. Its helpers then create rules, sets and lines in
 * code, giving ownership to the engine or the set and returning plain pointers for the test to
 * use.
 */
#pragma once
#include "platform/db/Table.h"
#include "products/tests/ProductTables.h"
#include "promotions/rules/RuleEngine.h"
#include "tickets/TicketModel.h"

#include <QTemporaryDir>
#include <memory>

// Rule types of the tests, standing for the kinds of the promotion rules: one that counts units of
// a product in the ticket (can be satisfied many times), one on the ticket's date (cannot).
class TUnitsInTicketRule : public TRuleWithOperator {
public:
    using TRuleWithOperator::TRuleWithOperator;
    // Sums the quantities of the ticket items whose PLU equals the object value, so two lines of 1
    // and 2 units give 3. Without a ticket it returns false, which makes the rule false under
    // whichever operator the tests try. The call is counted before that check.
    bool CalcObjectValue(double &value) override
    {
        ++Evaluations;
        value = 0;
        auto *ticket = GetContext();
        if (!ticket)
            return false;
        for (int i = 0; i < ticket->GetCount(); ++i)
            if (ticket->GetItems(i)->n_PLU == std::int64_t(GetObjectValue()))
                value += ticket->GetItems(i)->n_Qty;
        return true;
    }
    // Lets the number of units limit how often a rule set is satisfied; the day rule below leaves
    // this out and sets no limit.
    bool GetCanBeSatisfiedMultiTimes() const override { return true; }
    bool ValidateObjectValue() const override { return GetObjectValue() > 0; }
    // Lets a test see which rules a set skipped when it short-circuits.
    int Evaluations = 0;
};

class TTicketDayRule : public TRuleWithOperator {
public:
    using TRuleWithOperator::TRuleWithOperator;
    bool CalcObjectValue(double &value) override
    {
        // Drops the time of day, so a ticket at 46000.25 equals day 46000.
        value = GetContext() ? std::floor(GetContext()->FDateTime) : 0;
        return GetContext() != nullptr;
    }
};

// A kind with one modifier that its constructor step sets, as the group rules do.
class TModifiedKindRule : public TRuleWithOperator {
public:
    using TRuleWithOperator::TRuleWithOperator;
    int GetModifierCount() const override { return 2; }
    void InitModifiers() override
    {
        TRuleWithOperator::InitModifiers();
        // This write marks the rule as modified, which is why such a rule counts as modified even
        // right after loading.
        SetModifier(0, 1.0);
    }
};

// These match TYPEID in the rule types table; 10 is already taken by the nested rule set kind.
constexpr int UnitsType = 1, DayType = 2, ModifiedType = 3;

class TTestRuleEngine : public TRuleEngine {
protected:
    void RegisterRuleTypes() override
    {
        TRuleEngine::RegisterRuleTypes();
        RuleTypes().RegisterRuleType(RuleClassOf<TUnitsInTicketRule>(), UnitsType);
        RuleTypes().RegisterRuleType(RuleClassOf<TTicketDayRule>(), DayType);
        RuleTypes().RegisterRuleType(RuleClassOf<TModifiedKindRule>(), ModifiedType);
    }
};

// The caller owns the open table. Folder and name have to be set before Open().
inline std::unique_ptr<TTable> OpenRuleTable(const QString &folder, const QString &name)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->Open();
    return table;
}

// The operators table as the installation ships it, with extra rows where a test asks.
inline void WriteOperatorsTable(const QString &folder, std::vector<QVariantList> extra = {})
{
    // The hundreds separate the three operator lists: 1xx logical operators, 2xx rule operators,
    // 3xx time range modifiers.
    std::vector<QVariantList> rows = {
        {101, "or"}, {102, "and"}, {200, "..."}, {201, "is %V1"}, {202, "is more than %V1"},
        {203, "is less than %v1"}, {204, "is between %V1 and %V2"}, {205, "is at least %V1"},
        {206, "is at most %V1"}, {207, "is in the ticket"}, {300, "..."}, {301, "minutes"},
        {302, "hours"}, {303, "days"}, {304, "weeks"}, {305, "months"}, {306, "years"}};
    // Extra rows go last, so the regular operators are read before a row that may be refused.
    rows.insert(rows.end(), extra.begin(), extra.end());
    MakeTable(folder, "OPERATORS", {{"OPERATOR", ftInteger}, {"NAME", ftString, 60}}, rows);
}

inline void WriteRuleTypesTable(const QString &folder)
{
    MakeTable(folder, "RULETYPES", {{"TYPEID", ftInteger}, {"NAME", ftString, 60}},
              {{10, "rule set"}, {UnitsType, "units of %N %O"}, {DayType, "ticket day %o"},
               {ModifiedType, "modified kind"}, {99, "a type this engine lacks"}});
}

// An engine whose types and operators are read from tables, as the loader does.
template <class E>
struct TRuleFixtureOf {
    // Declared before the engine, so it is destroyed after it and the folder outlasts the engine.
    QTemporaryDir Dir;
    std::unique_ptr<E> Engine = TRuleEngine::New<E>();

    // Another engine class can pass its own function here to write a different set of rule types.
    explicit TRuleFixtureOf(void (*writeRuleTypes)(const QString &) = WriteRuleTypesTable)
    {
        WriteOperatorsTable(Dir.path());
        writeRuleTypes(Dir.path());
        LoadOperators();
        auto types = OpenRuleTable(Dir.path(), "RULETYPES");
        Engine->RuleTypes().LoadFromDataSet(*types);
    }

    void LoadOperators()
    {
        auto ops = OpenRuleTable(Dir.path(), "OPERATORS");
        for (TRuleOperatorList *list : {static_cast<TRuleOperatorList *>(&Engine->RuleOperators()),
                                        static_cast<TRuleOperatorList *>(&Engine->LogicalOperators()),
                                        static_cast<TRuleOperatorList *>(&Engine->Modifiers())}) {
            // The three lists read the same table through one cursor, so it goes back to the start
            // for each; a list keeps only the rows of its own range.
            ops->First();
            list->LoadFromDataSet(*ops);
        }
    }

    TLogicalRuleOperator *Logic(TOperatorType type) const
    {
        return static_cast<TLogicalRuleOperator *>(Engine->LogicalOperators().FindOperator(type));
    }
    TRuleOperator *Op(TOperatorType type) const
    {
        return static_cast<TRuleOperator *>(Engine->RuleOperators().FindOperator(type));
    }

    // A rule of a type, entered in the engine's rule list under a temporary ID.
    template <class R = TRuleWithOperator>
    R *NewRule(int typeId, double objectValue, TOperatorType op = otRuleOperatorInit, std::vector<double> values = {})
    {
        // The type must be known to the engine: GetByTypeId() gives null for one that is not, such
        // as 99, and the result is used directly.
        std::unique_ptr<TRule> rule = Engine->RuleTypes().GetByTypeId(typeId)->CreateRule();
        rule->Init();
        rule->SetObjectValue(objectValue);
        if (auto *withOp = dynamic_cast<TRuleWithOperator *>(rule.get())) {
            // The operator comes before the values because it decides how many the rule holds, two
            // for "between"; a value written past that length is ignored.
            if (op != otRuleOperatorInit)
                withOp->SetOperator(Op(op));
            for (size_t i = 0; i < values.size(); ++i)
                withOp->SetValue(int(i), values[i]);
        }
        // The cast is unchecked, so R has to fit the class registered for typeId. The engine's
        // list owns the rule.
        return static_cast<R *>(Engine->Rules().AddItem(std::move(rule)));
    }

    TRuleSet *NewSet(const QString &name = {})
    {
        std::unique_ptr<TRuleSet> set = Engine->CreateRuleSet();
        set->SetName(name);
        return Engine->RegisterRuleSet(std::move(set));
    }

    TRuleSetLine *AddLine(TRuleSet *set, TOperatorType logic, TRule *rule)
    {
        auto line = std::make_unique<TRuleSetLine>(Engine.get());
        line->Init();
        line->SetLogicalOperator(Logic(logic));
        // The rule is expected to be in the engine's list already, as NewRule() and NewNested()
        // leave it.
        line->SetRule(rule);
        return set->AddLine(std::move(line));
    }

    // A nested rule set rule with its new inner set.
    TRuleSetRule *NewNested()
    {
        // Type 10 creates a rule that comes with its own inner set, so a test can add lines to it
        // straight away.
        std::unique_ptr<TRule> rule = Engine->RuleTypes().GetByTypeId(10)->CreateRule();
        rule->Init();
        return static_cast<TRuleSetRule *>(Engine->Rules().AddItem(std::move(rule)));
    }
};

using TRuleFixture = TRuleFixtureOf<TTestRuleEngine>;

// A ticket of (PLU, quantity) lines on a day.
inline std::unique_ptr<TCustomTicketContext> Ticket(std::vector<std::pair<int, int>> lines, double day = 46000.5)
{
    auto ticket = std::make_unique<TCustomTicketContext>();
    // The default day, 46000.5, is noon, so a day rule sees 46000.
    ticket->FDateTime = day;
    for (auto [plu, qty] : lines) {
        auto item = std::make_unique<TCustomTicketItem>();
        item->n_Code = 1;
        item->n_PLU = plu;
        item->n_Qty = qty;
        ticket->Add(std::move(item));
    }
    return ticket;
}
