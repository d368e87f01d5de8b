/*
 * Times the evaluation of many promotion rule sets against one ticket. BenchEngine fills an engine
 * with operators, one rule type and the sets, and BenchTicket makes the lines the rules count
 * over. The loop asks each set whether it is valid for the ticket, which brings the rules to
 * CalcObjectValue. Both are built before the loop, so their cost is left out.
 */
#include "promotions/rules/RuleEngine.h"
#include "tickets/TicketModel.h"

#include <benchmark/benchmark.h>

namespace {

// Counts the units of one product over the ticket's lines, as the product rules of the promotions do.
class TBenchUnitsRule : public TRuleWithOperator {
public:
    using TRuleWithOperator::TRuleWithOperator;
    bool CalcObjectValue(double &value) override
    {
        // A product that is not on the ticket counts as 0 units, which is still a valid result, so
        // the return value is true either way.
        value = 0;
        const TCustomTicketContext *ticket = GetContext();
        const auto plu = std::int64_t(GetObjectValue());
        for (int i = 0; i < ticket->GetCount(); ++i) {
            const TCustomTicketItem *item = ticket->GetItems(i);
            if (item->IsProduct() && item->n_PLU == plu)
                value += item->n_Qty;
        }
        return true;
    }
    bool GetCanBeSatisfiedMultiTimes() const override { return true; }
};

class TBenchEngine : public TRuleEngine {
protected:
    void RegisterRuleTypes() override
    {
        TRuleEngine::RegisterRuleTypes();
        // The number has to agree with the Id that BenchEngine gives the rule type.
        RuleTypes().RegisterRuleType(RuleClassOf<TBenchUnitsRule>(), 1);
    }
};

// `sets` rule sets of five lines over products 1..150: two AND-joined groups and an OR between them,
// with contains, greater-or-equal and between, so short-circuits and full groups both occur.
std::unique_ptr<TBenchEngine> BenchEngine(int sets)
{
    auto engine = TRuleEngine::New<TBenchEngine>();
    // Types below 200 go to the logical operators and the others to the rule operators. The
    // lookups further down rely on 101, 102, 204, 205 and 207 being created here.
    for (int type : {101, 102, 200, 201, 202, 203, 204, 205, 206, 207})
        (type < 200 ? static_cast<TRuleOperatorList &>(engine->LogicalOperators()) : engine->RuleOperators())
            .AddItem(TRuleOperatorList::CreateOperator(engine.get(), type));
    auto type = engine->CreateRuleType(RuleClassOf<TBenchUnitsRule>());
    type->Id = 1;
    TRuleType *units = static_cast<TRuleType *>(engine->RuleTypes().AddItem(std::move(type)));
    auto op = [&](int t) { return static_cast<TRuleOperator *>(engine->RuleOperators().FindOperator(t)); };
    const int ops[] = {207, 205, 204, 207, 205};
    for (int s = 0; s < sets; ++s) {
        TRuleSet *set = engine->RegisterRuleSet(engine->CreateRuleSet());
        for (int l = 0; l < 5; ++l) {
            std::unique_ptr<TRule> rule = units->CreateRule();
            rule->Init();
            rule->SetObjectValue(1 + (s * 7 + l * 31) % 150);
            auto *withOp = static_cast<TRuleWithOperator *>(rule.get());
            withOp->SetOperator(op(ops[l]));
            withOp->SetValue(0, 2);
            withOp->SetValue(1, 6);
            auto line = std::make_unique<TRuleSetLine>(engine.get());
            line->Init();
            // Only the fourth line gets operator 101, which is what splits the set into its two
            // groups.
            line->SetLogicalOperator(static_cast<TLogicalRuleOperator *>(
                engine->LogicalOperators().FindOperator(l == 3 ? 101 : 102)));
            // The engine's list takes over the rule and the line gets a plain pointer to it, so
            // the rule must stay in that list while the set is in use.
            line->SetRule(static_cast<TRule *>(engine->Rules().AddItem(std::move(rule))));
            set->AddLine(std::move(line));
        }
    }
    return engine;
}

std::unique_ptr<TCustomTicketContext> BenchTicket(int lines)
{
    auto ticket = std::make_unique<TCustomTicketContext>();
    for (int i = 0; i < lines; ++i) {
        auto item = std::make_unique<TCustomTicketItem>();
        item->n_Code = 1;
        // With 100 lines each product from 1 to 100 occurs exactly once, since 3 and 100 share no
        // factor. A rule therefore counts 0 to 4 units, on both sides of the value 2.
        item->n_PLU = 1 + (i * 3) % 100;
        item->n_Qty = 1 + i % 4;
        ticket->Add(std::move(item));
    }
    return ticket;
}

void BM_RuleSetsAgainstTicket(benchmark::State &state)
{
    const auto engine = BenchEngine(int(state.range(0)));
    const auto ticket = BenchTicket(int(state.range(1)));
    TRuleSetList &sets = engine->RuleSets();
    for (auto _ : state) {
        long long satisfied = 0;
        for (int i = 0; i < sets.Count(); ++i) {
            auto *set = static_cast<TRuleSet *>(sets.Items(i));
            if (set->IsValid(ticket.get(), nullptr))
                satisfied += set->GetTimesSatisfied();
        }
        benchmark::DoNotOptimize(satisfied);
    }
    // Items are rule sets, not ticket lines.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RuleSetsAgainstTicket)->Args({1000, 100})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
