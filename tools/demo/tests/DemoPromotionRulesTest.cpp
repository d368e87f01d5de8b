/*
 * Writes the key and rule tables of the demo into an empty folder, opens the promotion rules on
 * them and checks the loaded sets, then tries one set on tickets built by hand. The shared engine
 * is there from OpenPromoRules to ClosePromoRules, so the pointers taken from it are used only in
 * between.
 */
#include "foundation/KeyGen.h"
#include "promotions/rules/PromoRuleEngine.h"
#include "promotions/rules/PromoRuleTables.h"
#include "tickets/TicketModel.h"
#include "tools/demo/DemoKeyGen.h"
#include "tools/demo/DemoPromotionRules.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// The promotions page's load of the demo's rule tables, in Dutch: the four sets with their lines,
// the nested set, the exclude list; the lunch set holds for two coffees at noon only.
TEST(DemoPromotionRules, LoadInTheSecondLanguageAndHoldForTheirTickets)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteDemoKeyGen(dir.path());
    WriteDemoPromotionRules(dir.path(), dir.path());

    TKeyGen keyGen(dir.path());
    OpenPromoRules(2, dir.path(), &keyGen);
    TPromoRuleEngine &engine = *RuleEngine();
    ASSERT_NE(DmPromoRuleModule(), nullptr);
    EXPECT_EQ(engine.RuleTypes().Count(), 24);
    EXPECT_EQ(engine.RuleTypes().GetByTypeId(4)->GetName(), "het bedrag van product %N %O");
    EXPECT_EQ(engine.RuleOperators().FindOperator(otGreaterThan)->GetName(), "is meer dan %V1");
    QStringList names;
    // A set that is not found shows as "?", which tells it apart from set 4, found but with an
    // empty name.
    for (int id = 1; id <= 5; ++id)
        names << (engine.RuleSets().FindRuleSet(id) ? engine.RuleSets().FindRuleSet(id)->GetName() : QStringLiteral("?"));
    EXPECT_EQ(names, (QStringList{"Lunch coffee", "Big spender", "Weekend treat", "", "Once a week"}));
    for (int id : {1, 2, 3, 5})
        EXPECT_TRUE(engine.RuleSets().FindRuleSet(id)->Validate()) << id;
    TRuleSet *weekend = engine.RuleSets().FindRuleSet(3);
    ASSERT_EQ(weekend->GetRuleCount(), 2);
    // The second line of the weekend set wraps another rule set, which has two rules of its own.
    auto *nested = dynamic_cast<TRuleSetRule *>(weekend->GetLine(1)->GetRule());
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->GetRuleSet()->GetRuleCount(), 2);
    auto *spender = dynamic_cast<TTicketAmountRule *>(engine.RuleSets().FindRuleSet(2)->GetLine(0)->GetRule());
    ASSERT_NE(spender, nullptr);
    ASSERT_NE(spender->GetExcludeList(), nullptr);
    EXPECT_EQ(spender->GetExcludeList()->GetItemCount(), 2);

    TRuleSet *lunch = engine.RuleSets().FindRuleSet(1);
    // The time is a fraction of the day added to a day number: 46000.5 is noon and 46000.75 is
    // 18:00. Two coffees at noon pass, one at noon fails on the quantity, and two at 18:00 fail on
    // the time.
    for (auto [time, quantity, expected] : {std::tuple{0.5, 2, true}, {0.5, 1, false}, {0.75, 2, false}}) {
        TCustomTicketContext ticket;
        ticket.FDateTime = 46000 + time;
        auto item = std::make_unique<TCustomTicketItem>();
        item->n_Code = 1;
        item->n_PLU = 1010;
        item->n_Qty = quantity;
        ticket.Add(std::move(item));
        EXPECT_EQ(lunch->IsValid(&ticket, nullptr), expected) << time << " " << quantity;
    }
    ClosePromoRules();
    EXPECT_EQ(RuleEngine(), nullptr);
}
