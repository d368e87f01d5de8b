/*
 * Fills the promotion rule tables with texts, one exclude list and four sample promotions. Texts
 * and list are written as plain rows, but the promotions are built as objects in a rule engine and
 * stored by the program's own saver, so their rows take the form the program itself gives them.
 * The order is fixed: create the tables, write the texts and the list, load the engine from them,
 * build the sets, then save.
 */
#include "tools/demo/DemoPromotionRules.h"

#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "promotions/rules/PromoRuleEngine.h"
#include "promotions/rules/PromoRuleTables.h"

namespace {

// One text in both languages; Id is what the rules refer to, so it must stay the same when a
// wording changes.
struct TDemoText { int Id; const char *English; const char *Dutch; };

// The Id is the type number passed to the builder's Rule below. %N stands for the object, %O for
// the operator's text and %M for the time range. Types without %O, such as 3 or 10, are complete
// without an operator.
const TDemoText RuleTypes[] = {
    {1, "the ticket amount %O", "het ticketbedrag %O"},
    {2, "product %N %O", "product %N %O"},
    {3, "product %N is not in the ticket", "product %N staat niet op het ticket"},
    {4, "the amount of product %N %O", "het bedrag van product %N %O"},
    {5, "products of group %N %O", "producten uit groep %N %O"},
    {6, "no product of group %N is in the ticket", "geen product uit groep %N staat op het ticket"},
    {7, "the amount of group %N %O", "het bedrag van groep %N %O"},
    {8, "client %N %O", "klant %N %O"},
    {9, "client %N is not on the ticket", "klant %N staat niet op het ticket"},
    {10, "one of these rules", "een van deze regels"},
    {11, "voucher %N %O", "waardebon %N %O"},
    {12, "voucher %N is not in the ticket", "waardebon %N staat niet op het ticket"},
    {13, "the ticket date %O", "de ticketdatum %O"},
    {14, "the ticket time %O", "het tijdstip van het ticket %O"},
    {15, "the day of the week %O", "de dag van de week %O"},
    {16, "the day of the month %O", "de dag van de maand %O"},
    {17, "the day of the year %O", "de dag van het jaar %O"},
    {18, "the month %O", "de maand %O"},
    {19, "client type %N %O", "klanttype %N %O"},
    {20, "client type %N is not on the ticket", "klanttype %N staat niet op het ticket"},
    {21, "promotion %N was given %O %M", "promotie %N is gegeven %O %M"},
    {22, "this promotion was given %O %M", "deze promotie is gegeven %O %M"},
    {23, "promotion detail %N was given %O %M", "promotieregel %N is gegeven %O %M"},
    {24, "this promotion detail was given %O %M", "deze promotieregel is gegeven %O %M"},
};

// Three families share this table: from 101 the words that join rules, from 200 the comparisons,
// from 300 the time ranges. Put into a rule text, 205 with the value 50 reads "the ticket amount
// is at least 50".
const TDemoText Operators[] = {
    {101, "or", "of"}, {102, "and", "en"}, {200, "...", "..."}, {201, "is %V1", "is %V1"},
    {202, "is more than %V1", "is meer dan %V1"}, {203, "is less than %V1", "is minder dan %V1"},
    {204, "is between %V1 and %V2", "ligt tussen %V1 en %V2"}, {205, "is at least %V1", "is minstens %V1"},
    {206, "is at most %V1", "is hoogstens %V1"}, {207, "is in the ticket", "staat op het ticket"},
    {300, "...", "..."}, {301, "in the last %V1 minutes", "in de laatste %V1 minuten"},
    {302, "in the last %V1 hours", "in de laatste %V1 uur"}, {303, "in the last %V1 days", "in de laatste %V1 dagen"},
    {304, "in the last %V1 weeks", "in de laatste %V1 weken"}, {305, "in the last %V1 months", "in de laatste %V1 maanden"},
    {306, "in the last %V1 years", "in de laatste %V1 jaar"},
};

// Adds the whole list once per language, 1 for English and 2 for Dutch, so the 24 rule types
// become 48 rows. The table must exist already, and rows present in it are kept.
void WriteTexts(const QString &folder, const QString &file, const TDemoText *texts, size_t count)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(file);
    table.Open();
    for (int language : {1, 2})
        for (size_t i = 0; i < count; ++i) {
            table.Append();
            table.Fields(0).SetAsInteger(texts[i].Id);
            table.Fields(1).SetAsString(QString::fromUtf8(language == 1 ? texts[i].English : texts[i].Dutch));
            table.Fields(2).SetAsInteger(language);
            table.Post();
        }
}

// Exclude lists are kept by the head office's tools: list 1, tobacco (group 11) and the
// deposit bottle (PLU 1098).
void WriteExcludeList(const QString &folder)
{
    TTable lists;
    lists.SetDatabaseName(folder);
    lists.SetTableName(QStringLiteral("rtPromoRuleExcludeList.DBF"));
    lists.Open();
    lists.Append();
    lists.FieldByName(QStringLiteral("ID")).SetAsInteger(1);
    lists.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Tobacco and deposits"));
    lists.Post();
    TTable items;
    items.SetDatabaseName(folder);
    items.SetTableName(QStringLiteral("rtPromoRuleExcludeListItems.DBF"));
    items.Open();
    // Each row holds the ID, the type and the value. Type 2 names a group and type 1 a single
    // product.
    const int rows[][3] = {{1, 2, 11}, {2, 1, 1098}};
    for (const auto &row : rows) {
        items.Append();
        items.FieldByName(QStringLiteral("ID")).SetAsInteger(row[0]);
        items.FieldByName(QStringLiteral("LISTID")).SetAsInteger(1);
        items.FieldByName(QStringLiteral("TYPE")).SetAsInteger(row[1]);
        items.FieldByName(QStringLiteral("VALUE")).SetAsInteger(row[2]);
        items.Post();
    }
}

// Builds rule sets in the engine as the rule editor would.
struct TDemoRuleBuilder {
    // The engine is borrowed and must outlive the builder. Sets and rules are handed over to it,
    // so the pointers returned below are not for the caller to delete.
    TPromoRuleEngine &Engine;

    // Makes an empty set and registers it; lines are added afterwards through the returned
    // pointer.
    TRuleSet *Set(const QString &name)
    {
        std::unique_ptr<TRuleSet> set = Engine.CreateRuleSet();
        set->SetName(name);
        return Engine.RegisterRuleSet(std::move(set));
    }
    // Makes one rule of the given type and hangs it on the set as a new line. R must be the class
    // that the type number really creates, because the cast to it is not checked. The object is
    // what the rule is about, such as a PLU or a group, and 0 is passed where the type needs none.
    template <class R = TRuleWithOperator>
    R *Rule(TRuleSet &set, TOperatorType logic, int typeId, double object, TOperatorType op = otRuleOperatorInit,
            std::vector<double> values = {})
    {
        std::unique_ptr<TRule> made = Engine.RuleTypes().GetByTypeId(typeId)->CreateRule();
        made->Init();
        made->SetObjectValue(object);
        auto *rule = static_cast<R *>(Engine.Rules().AddItem(std::move(made)));
        // Some types, such as the nested rule set, may have no operator; the checked cast lets
        // these skip the operator and the values. When no operator is passed, the rule keeps the
        // one it was made with.
        if (auto *withOp = dynamic_cast<TRuleWithOperator *>(static_cast<TRule *>(rule))) {
            if (op != otRuleOperatorInit)
                withOp->SetOperator(static_cast<TRuleOperator *>(Engine.RuleOperators().FindOperator(op)));
            for (size_t i = 0; i < values.size(); ++i)
                withOp->SetValue(int(i), values[i]);
        }
        // The line carries the joining word and points to the rule, which the engine's rule list
        // holds.
        auto line = std::make_unique<TRuleSetLine>(&Engine);
        line->Init();
        line->SetLogicalOperator(static_cast<TLogicalRuleOperator *>(Engine.LogicalOperators().FindOperator(logic)));
        line->SetRule(rule);
        set.AddLine(std::move(line));
        return rule;
    }
};

// Times are fractions of a day, so one minute is 1/1440.
constexpr double Minutes = 1.0 / (24 * 60);

} // namespace

void WriteDemoPromotionRules(const QString &retailFolder, const QString &keyGenFolder)
{
    // This must come first, as the writers after it open the tables without creating them.
    CreatePromoRuleTables(retailFolder);
    WriteTexts(retailFolder, QStringLiteral("rtPromoRuleType.DBF"), RuleTypes, std::size(RuleTypes));
    WriteTexts(retailFolder, QStringLiteral("rtPromoRuleOperators.DBF"), Operators, std::size(Operators));
    WriteExcludeList(retailFolder);

    // The key generator and the module are used through pointers, so they are declared before the
    // engine and the saver and go after them.
    TKeyGen keyGen(keyGenFolder);
    TDmPromoRuleModule module(1, retailFolder, &keyGen);
    std::unique_ptr<TPromoRuleEngine> engine = TRuleEngine::New<TPromoRuleEngine>();
    // Loading has to precede the building below, which finds exclude list 1 in the engine.
    TPromoRuleLoader(&module, engine.get()).Load();
    TDemoRuleBuilder build{*engine};

    // 1: two coffees (PLU 1010) at lunch time.
    TRuleSet *lunch = build.Set(QStringLiteral("Lunch coffee"));
    build.Rule(*lunch, otAnd, 2, 1010, otGreaterOrEqual, {2});
    // The bounds are 690 and 840 minutes, about 0.479 and 0.583 of a day, which is 11:30 to 14:00.
    build.Rule(*lunch, otAnd, 14, 0, otBetween, {11 * 60 * Minutes + 30 * Minutes, 14 * 60 * Minutes});
    // 2: a ticket of at least 50.00 without tobacco and deposits.
    TRuleSet *spender = build.Set(QStringLiteral("Big spender"));
    // The ticket amount class is named here because an exclude list can be set on it, which the
    // default class is not used for.
    auto *amount = build.Rule<TTicketAmountRule>(*spender, otAnd, 1, 0, otGreaterOrEqual, {50});
    amount->SetExcludeList(engine->ExcludeLists().FindExcludeList(1));
    // 3: at the weekend, a drink (group 4 and below), or a dessert (PLU 1050).
    TRuleSet *weekend = build.Set(QStringLiteral("Weekend treat"));
    build.Rule(*weekend, otAnd, 15, 0, otBetween, {6, 7});
    // Type 10 holds a rule set of its own. Its lines are joined with "or", while the rule as a
    // whole is joined with "and" to the weekend test, so either treat will do but only on days 6
    // and 7.
    auto *either = build.Rule<TRuleSetRule>(*weekend, otAnd, 10, 0);
    TRuleSet &inner = *either->GetRuleSet();
    auto *drinks = build.Rule(inner, otOr, 5, 4, otContains);
    drinks->SetModifier(0, 1);
    build.Rule(inner, otOr, 2, 1050, otGreaterThan, {0});
    // 4: a client not on this promotion in the last 7 days.
    TRuleSet *returning = build.Set(QStringLiteral("Once a week"));
    // Fewer than 1 time means not at all. The text of type 22 has no %N, so no promotion number is
    // named and the rule looks at its own promotion.
    auto *history = build.Rule<TClientHistoryRule>(*returning, otAnd, 22, -1, otLowerThan, {1});
    history->SetTimeRangeModifier(static_cast<TRuleModifier *>(engine->Modifiers().FindOperator(otTimeRangeModifierDays)));
    // The 7 is the length of the range, counted in the days chosen on the line before.
    history->SetModifier(1, 7);

    TPromoRuleSaver saver(&module, engine.get());
    // Just the four outer sets are passed on; the set inside the weekend rule belongs to that
    // rule.
    for (TRuleSet *set : {lunch, spender, weekend, returning})
        saver.SaveRuleSet(*set);
    // The tables stay open until the last set is saved.
    module.CloseTables();
}
