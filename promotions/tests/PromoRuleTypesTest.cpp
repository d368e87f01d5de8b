/*
 * Checks the promotion rule types one by one: what each measures in a ticket, when it holds, how
 * often it is satisfied, which objects it accepts, how a new one starts and how it is displayed.
 * Most tests run a table of cases over one engine, whose rule types come from a small table
 * written for the test. The evaluation tests share a fixed ticket, and its lines explain the
 * expected figures. Names, client types, group descent and promotion history reach the rules
 * through callbacks on the engine, so the tests assign or clear these to show the behaviour with
 * and without a host.
 */
#include "foundation/DayNumber.h"
#include "products/GroupsList.h"
#include "promotions/rules/PromoRuleEngine.h"
#include "promotions/tests/RuleFixture.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <set>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Writes a row for each type from 1 to 24. Except for types 4 and 10, the name is just the two
// placeholders, which is enough for tests that do not look at the sentence.
void WritePromoRuleTypes(const QString &folder)
{
    std::vector<QVariantList> rows;
    for (int type = 1; type <= 24; ++type)
        rows.push_back({type, type == 10 ? QStringLiteral("rule set") : QStringLiteral("%N %O")});
    // Rows start at index 0 and types at 1, so index 3 is type 4.
    rows[3] = {4, "amount of %N %O"};
    MakeTable(folder, "RULETYPES", {{"TYPEID", ftInteger}, {"NAME", ftString, 60}}, rows);
}

// The base class is given the function that writes the type table.
struct TPromoFixture : TRuleFixtureOf<TPromoRuleEngine> {
    TPromoFixture() : TRuleFixtureOf(WritePromoRuleTypes) {}

    // With the default operator the rule is left without a chosen one, as a new rule would be. The
    // engine keeps the rule, so a test can use the pointer as long as the fixture lives.
    TPromoRule *Rule(int type, double object, TOperatorType op = otRuleOperatorInit, std::vector<double> values = {})
    {
        return NewRule<TPromoRule>(type, object, op, std::move(values));
    }
};

// Ticket lines: code, PLU, quantity, total, group text, sub-lines.
struct Line {
    // Decides what the line counts as: the cases below treat 1, 3, 4 and 12 as products, 95 as a
    // voucher and 0 as a remark.
    int Code;
    qint64 Plu;
    int Qty;
    double Total;
    // Text, as on the ticket; the rules read it as a number, and text that is no number reads as
    // 0.
    const char *Group;
    std::vector<Line> Subs;
};

// Calls itself for the sub-lines, so a line can be nested to any depth. The finished item is
// handed over to its parent or to the ticket.
std::unique_ptr<TCustomTicketItem> MakeLine(const Line &line)
{
    auto item = std::make_unique<TCustomTicketItem>();
    item->n_Code = line.Code;
    item->n_PLU = line.Plu;
    item->n_Qty = line.Qty;
    item->n_TotalPrice = Money::FromDouble(line.Total);
    item->c_Group = QString::fromLatin1(line.Group);
    for (const Line &sub : line.Subs)
        item->Add(MakeLine(sub), true);
    return item;
}

// Sunday 31 March 2024, 14:30.
const double TicketMoment = DateTimeToDayNumber(QDateTime(QDate(2024, 3, 31), QTime(14, 30)));
// The client callback of THost answers 3 for client 55 and 9 for anyone else.
constexpr int Client = 55, ClientTypeOfClient = 3;

// Groups 13 below 12, 14 below 13; 20 on its own. A remark line (code 0) is no product.
std::unique_ptr<TCustomTicketContext> FixtureTicket(bool clientTicket)
{
    // The counted product totals are 5.00 + 4.00 + 1.50 + 6.00 + 2.00 = 18.50. The 9.00 has
    // quantity 0, the -2.50 a negative quantity, and the 8.00 stands on a remark. PLU 100 is
    // counted 2 + 1 = 3 times, once as a sub-line.
    const std::vector<Line> lines = {
        {1, 100, 2, 5.00, "12", {}},
        {12, 101, 1, 4.00, "14", {{1, 100, 1, 1.50, "12", {}}}},
        {1, 100, 0, 9.00, "12", {}},
        {3, 100, -1, -2.50, "12", {}},
        {4, 200, 3, 6.00, "20", {{0, 100, 5, 8.00, "12", {}}}},
        {1, 300, 1, 2.00, "x", {}},
        {95, 7, 1, 0.00, "", {}},
        {95, 7, 1, 0.00, "", {}},
        {95, 8, 1, 0.00, "", {}},
    };
    auto ticket = std::make_unique<TCustomTicketContext>();
    ticket->FDateTime = TicketMoment;
    ticket->FSaleType = clientTicket ? 2 : 0;
    // The cash ticket has a number here too. The case "client, cash" asks for client 4 and must
    // still fail, because the number means a client on a client ticket alone.
    ticket->FTypeNr = clientTicket ? Client : 4;
    for (const Line &line : lines)
        ticket->Add(MakeLine(line));
    return ticket;
}

// Parent 0 puts the group at the top level.
void AddGroup(TGroupsList &groups, int id, int parent)
{
    auto group = std::make_unique<TGroupData>();
    group->SetID(id);
    group->SetParentID(parent);
    groups.Add(std::move(group));
}

// The evaluation callbacks as a host would give them.
struct THost {
    TGroupsList Groups;
    // Records what the history rules asked for, as their result alone would not show a wrong time
    // span.
    std::vector<QString> HistoryCalls;

    THost()
    {
        AddGroup(Groups, 12, 0);
        AddGroup(Groups, 13, 12);
        AddGroup(Groups, 14, 13);
        AddGroup(Groups, 20, 0);
    }

    // Assigns the callbacks or clears them. Clearing matters because the engine is shared by the
    // cases: a callback left over from the case before would make a "no host" case pass or fail
    // for the wrong reason.
    void Attach(TPromoRuleEngine &engine, bool on)
    {
        // Answers whether one group lies below another, from the parent links in Groups; the
        // engine holds a method bound to this host's list.
        engine.IsProductGroupSubgroupMethod = on ? GroupDescentMethod(&Groups) : nullptr;
        engine.GetClientTypeMethod = nullptr;
        engine.GetClientPromoHistoryMethod = nullptr;
        if (!on)
            return;
        // The 9 is used by the case "client type, cash": even a matching answer must not make a
        // cash ticket count as a client's.
        engine.GetClientTypeMethod = [](int client) { return client == Client ? ClientTypeOfClient : 9; };
        engine.GetClientPromoHistoryMethod = [this](int client, int id, bool detail, double start, double end) {
            // The span is written in days with four decimals, so 90 minutes read 90 / 1440 =
            // 0.0625. The flag prints as 0 or 1.
            HistoryCalls.push_back(QStringLiteral("%1 %2 %3 %4").arg(client).arg(id).arg(detail).arg(end - start, 0, 'f', 4));
            // Two uses for promotion 5 and for "this" one, none for others. Rules of the "this"
            // kind add the current ticket, so they arrive at 3.
            return id == 5 || id == -1 ? 2 : 0;
        };
    }
};

// NaN is equal to nothing, itself included, so it has to be tested with isnan. Infinity can be
// compared directly, which keeps the two marks apart.
constexpr double Fails = NAN;   // the object value cannot be computed
constexpr double NotMeasured = INFINITY;   // the rule measures nothing in the ticket

// Runs each case through the same steps: make the rule, set its modifiers, evaluate it on a
// ticket, then ask for the measured value and the number of times.
TEST(PromoRuleTypes, ObjectValueTruthAndMultiplesOverTheFixtureTicket)
{
    enum Ticket { Cash, ClientT };
    struct Case {
        const char *what;
        int type;
        double object;
        std::vector<double> modifiers;   // empty: as created
        TOperatorType op;
        std::vector<double> values;
        Ticket ticket;
        bool hosted;                     // the evaluation callbacks are assigned
        double ov;
        bool holds;
        // For sums and counts this is the whole number of times the value fits: 18.5 over 6 gives
        // 3, and 6.5 over 3 gives 2. A rule with "equal to" is satisfied once.
        int times;                       // checked when the rule can be satisfied many times and holds
    };
    // Some less obvious figures: group 12 with subgroups has 3 of its own plus PLU 101 in group
    // 14, so 4 pieces, and 6.50 + 4.00 = 10.50 in money. Group 0 finds the line whose group text
    // is "x". Day 91 of the leap year 2024 is 31 + 29 + 31.
    const Case cases[] = {
        // 1: product lines with a quantity above 0, sub-lines on their own; not the remark's 8.00.
        {"amount", 1, 0, {}, otGreaterOrEqual, {6}, Cash, false, 18.5, true, 3},
        {"amount below", 1, 0, {}, otLowerThan, {18.5}, Cash, false, 18.5, false, 0},
        // 2, 3: the PLU's quantities: line 1 and the sub-line; 0 and -1 count for nothing.
        {"product in", 2, 100, {}, otContains, {}, Cash, false, 3, true, 3},
        {"product missing", 2, 999, {}, otContains, {}, Cash, false, 0, false, 0},
        {"not in, present", 3, 100, {}, otContains, {}, Cash, false, 3, false, 0},
        {"not in, missing", 3, 999, {}, otContains, {}, Cash, false, 0, true, 0},
        {"special-price line", 2, 101, {}, otContains, {}, Cash, false, 1, true, 1},
        // 4: totals of the PLU's counted lines.
        {"product amount", 4, 100, {}, otGreaterThan, {3}, Cash, false, 6.5, true, 2},
        {"product amount between", 4, 100, {}, otBetween, {7, 9}, Cash, false, 6.5, false, 0},
        // 5-7: group 12 exactly, or with group 14 two levels below when subgroups are in and the
        // host can tell.
        {"group exact", 5, 12, {0}, otContains, {}, Cash, true, 3, true, 3},
        {"group with subgroups", 5, 12, {1}, otContains, {}, Cash, true, 4, true, 4},
        {"subgroups, no host", 5, 12, {1}, otContains, {}, Cash, false, 3, true, 3},
        {"middle group", 5, 13, {1}, otContains, {}, Cash, true, 1, true, 1},
        {"middle group exact", 5, 13, {0}, otContains, {}, Cash, true, 0, false, 0},
        {"group of a non-number", 5, 0, {0}, otContains, {}, Cash, false, 1, true, 1},
        {"group not in", 6, 13, {0}, otContains, {}, Cash, true, 0, true, 0},
        {"group not in, present", 6, 13, {1}, otContains, {}, Cash, true, 1, false, 0},
        {"group amount", 7, 12, {1}, otEqualTo, {10.5}, Cash, true, 10.5, true, 1},
        {"group amount exact", 7, 12, {0}, otEqualTo, {6.5}, Cash, true, 6.5, true, 1},
        // 8, 9: the client of a client ticket; the operator plays no part.
        {"client", 8, Client, {}, otContains, {}, ClientT, false, NotMeasured, true, 0},
        {"other client", 8, 56, {}, otContains, {}, ClientT, false, NotMeasured, false, 0},
        {"client, cash", 8, 4, {}, otContains, {}, Cash, false, NotMeasured, false, 0},
        {"not client", 9, Client, {}, otContains, {}, ClientT, false, NotMeasured, false, 0},
        {"not client, cash", 9, Client, {}, otContains, {}, Cash, false, NotMeasured, true, 0},
        // 11, 12: voucher lines of the type, whatever their group or quantity.
        {"voucher", 11, 7, {}, otContains, {}, Cash, false, 2, true, 2},
        {"voucher missing", 11, 9, {}, otContains, {}, Cash, false, 0, false, 0},
        {"voucher not in", 12, 8, {}, otContains, {}, Cash, false, 1, false, 0},
        {"voucher not in, missing", 12, 9, {}, otContains, {}, Cash, false, 0, true, 0},
        // 13-18 on Sunday 31 March 2024, 14:30.
        {"date", 13, 0, {}, otEqualTo, {45382}, Cash, false, 45382, true, 0},
        {"time", 14, 0, {}, otBetween, {0.5, 0.75}, Cash, false, 14.5 / 24, true, 0},
        {"Sunday", 15, 0, {}, otEqualTo, {7}, Cash, false, 7, true, 0},
        {"day of month", 16, 0, {}, otGreaterOrEqual, {31}, Cash, false, 31, true, 0},
        {"day of year", 17, 0, {}, otEqualTo, {91}, Cash, false, 91, true, 0},
        {"month", 18, 0, {}, otLowerOrEqual, {3}, Cash, false, 3, true, 0},
        // 19, 20: the client's type as the host tells.
        {"client type", 19, 3, {}, otContains, {}, ClientT, true, NotMeasured, true, 0},
        {"client type, no host", 19, 3, {}, otContains, {}, ClientT, false, NotMeasured, false, 0},
        {"client type, cash", 19, 9, {}, otContains, {}, Cash, true, NotMeasured, false, 0},
        {"not client type", 20, 3, {}, otContains, {}, ClientT, true, NotMeasured, false, 0},
        {"not client type, no host", 20, 3, {}, otContains, {}, ClientT, false, NotMeasured, true, 0},
        // 21-24: a cash ticket satisfies them whatever the operator says; a client ticket needs the
        // host and a chosen time range. "This" kinds count the current ticket too.
        {"history, cash", 21, 5, {303, 3}, otEqualTo, {99}, Cash, false, Fails, true, 0},
        {"history, cash, no range", 22, -1, {}, otRuleOperatorInit, {}, Cash, false, Fails, true, 0},
        {"history", 21, 5, {303, 3}, otGreaterOrEqual, {2}, ClientT, true, 2, true, 0},
        {"history, other promotion", 21, 6, {303, 3}, otGreaterOrEqual, {2}, ClientT, true, 0, false, 0},
        {"history, no host", 21, 5, {303, 3}, otLowerThan, {99}, ClientT, false, Fails, false, 0},
        {"history, no range chosen", 21, 5, {300, 3}, otLowerThan, {99}, ClientT, true, Fails, false, 0},
        {"this promotion", 22, -1, {304, 2}, otEqualTo, {3}, ClientT, true, 3, true, 0},
        {"detail", 23, 5, {301, 90}, otEqualTo, {2}, ClientT, true, 2, true, 0},
        {"this detail", 24, -1, {306, 1}, otEqualTo, {3}, ClientT, true, 3, true, 0},
    };
    TPromoFixture f;
    THost host;
    const auto cash = FixtureTicket(false);
    const auto client = FixtureTicket(true);
    for (const Case &c : cases) {
        // Done for each case, so that the callbacks depend on this case and not on the one before.
        host.Attach(*f.Engine, c.hosted);
        TPromoRule *rule = f.Rule(c.type, c.object, c.op, c.values);
        // Cases without modifiers keep what the rule was created with; for the group rules that
        // means subgroups are included.
        for (size_t i = 0; i < c.modifiers.size(); ++i)
            rule->SetModifier(int(i), c.modifiers[i]);
        // A history rule also keeps its time range as a modifier object, which has to be set
        // besides the number. 300 stands for "none chosen yet", and the rule then has no span to
        // ask the host for.
        if (auto *history = dynamic_cast<TClientHistoryRule *>(rule))
            history->SetTimeRangeModifier(static_cast<TRuleModifier *>(f.Engine->Modifiers().FindOperator(int(c.modifiers.empty() ? 300 : c.modifiers[0]))));
        TCustomTicketContext *ticket = c.ticket == Cash ? cash.get() : client.get();

        // Has to come first: the calls below take no ticket and answer for the one evaluated here.
        EXPECT_EQ(rule->IsValid(ticket, nullptr), c.holds) << c.what;
        if (c.ov != NotMeasured) {
            // A start value that no case expects, so a result that was never written shows up.
            double ov = -1;
            const bool computed = rule->CalcObjectValue(ov);
            // The return value says whether the figure can be used. A client ticket without a host
            // or a time range gives false, and the rule then does not hold, even with "lower than
            // 99", which a silent 0 would satisfy.
            EXPECT_EQ(computed, !std::isnan(c.ov)) << c.what;
            if (computed) {
                EXPECT_NEAR(ov, c.ov, 1e-9) << c.what;
            }
        }
        // The types that count or add up something present on the ticket. "Not in", client, date
        // and history rules hold once or not at all.
        const bool multi = std::set<int>{1, 2, 4, 5, 7, 11}.count(c.type) == 1;
        EXPECT_EQ(rule->GetCanBeSatisfiedMultiTimes(), multi) << c.what;
        if (multi && c.holds) {
            EXPECT_EQ(rule->GetTimesSatisfied(), c.times) << c.what;
        }
    }
    // The history callback got the client, the ID as stored (-1 for "this"), the kind and the
    // span in days: 3 days, 2 weeks, 90 minutes; a year is 365 or 366 days. (Each case asks
    // twice: once evaluated, once for its object value.)
    std::vector<QString> &calls = host.HistoryCalls;
    // Equal calls of one case stand next to each other, and unique removes just such neighbours. A
    // repeated call that came later would remain and spoil the count.
    calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
    // Five of the history cases reach the host; cash tickets, a missing host and a missing range
    // do not. ASSERT guards the indexes below.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], "55 5 0 3.0000");
    EXPECT_EQ(calls[1], "55 6 0 3.0000");
    EXPECT_EQ(calls[2], "55 -1 0 14.0000");
    EXPECT_EQ(calls[3], "55 5 1 0.0625");
    // The prefix fits both 365 and 366, as the length of the year depends on where it falls.
    EXPECT_TRUE(calls[4].startsWith("55 -1 1 36")) << calls[4].toStdString();
}

// The full amount is 18.50 and each list takes its lines off. A line and its sub-lines are judged
// separately, so excluding one does not exclude the other.
TEST(PromoRuleTypes, ExcludeListsLeaveOutTheirLinesAlsoAsSubLines)
{
    struct Case {
        const char *what;
        std::vector<std::pair<int, int>> items;   // TYPE, VALUE
        double ov;
    };
    // Worked out: group 12 takes off 5.00 + 1.50, PLU 101 its own 4.00, PLU 200 with group 14
    // takes 6.00 + 4.00, and group 0 the 2.00 of the line with group "x". Group 12 does not reach
    // down to group 14 here, unlike a group rule with subgroups.
    const Case cases[] = {
        {"empty list", {}, 18.5},
        {"group 12: line 1 and the sub-line, not group 14 below it", {{2, 12}}, 12.0},
        {"PLU 101: its sub-line still counts", {{1, 101}}, 14.5},
        {"PLU 100: every line of it", {{1, 100}}, 12.0},
        {"both kinds", {{1, 200}, {2, 14}}, 8.5},
        {"a group that is not a number reads 0", {{2, 0}}, 16.5},
    };
    TPromoFixture f;
    const auto ticket = FixtureTicket(false);
    int listId = 1;
    for (const Case &c : cases) {
        std::vector<QVariantList> rows;
        for (auto [type, value] : c.items)
            rows.push_back({int(rows.size()) + 1, listId, type, value});
        MakeTable(f.Dir.path(), "ITEMS", {{"ID", ftInteger}, {"LISTID", ftInteger}, {"TYPE", ftInteger}, {"VALUE", ftInteger}}, rows);
        auto list = std::make_unique<TExcludeList>(f.Engine.get());
        // Set by hand, as no list record is loaded; it matches the LISTID written into the rows
        // above.
        list->Id = listId++;
        auto items = OpenRuleTable(f.Dir.path(), "ITEMS");
        // LoadItem reads the row the table stands on, so the loop has to move it on.
        for (; !items->Eof(); items->Next())
            list->LoadItem(*items);
        // "Greater than 0" holds in each case, as some amount is always left.
        auto *rule = static_cast<TTicketAmountRule *>(f.Rule(1, 0, otGreaterThan, {0}));
        // The list moves into the engine, and the rule refers to it there.
        rule->SetExcludeList(static_cast<TExcludeList *>(f.Engine->ExcludeLists().AddItem(std::move(list))));
        ASSERT_TRUE(rule->IsValid(ticket.get(), nullptr)) << c.what;
        double ov = 0;
        rule->CalcObjectValue(ov);
        EXPECT_DOUBLE_EQ(ov, c.ov) << c.what;
    }
}

// The exclude list's ID travels in VALUE3, a field that other rules use for an operator value. The
// test follows it through loading, copying, comparing and saving.
TEST(PromoRuleTypes, TicketAmountKeepsItsExcludeListInTheThirdValue)
{
    TPromoFixture f;
    const QString dir = f.Dir.path();
    MakeTable(dir, "LISTS", {{"ID", ftInteger}, {"NAME", ftString, 40}}, {{4, "No drinks"}, {6, "Also none"}});
    // Before the rules, because a rule looks up its list by ID while it is loaded.
    f.Engine->ExcludeLists().LoadFromDataSet(*OpenRuleTable(dir, "LISTS"));
    const std::vector<TFieldSpec> ruleFields = {
        {"ID", ftInteger}, {"TYPE", ftInteger}, {"OBJVALUE", ftFloat}, {"OPERATOR", ftInteger},
        {"VALUE1", ftFloat}, {"VALUE2", ftFloat}, {"VALUE3", ftFloat}};
    // Rules 31 and 33 differ just in their list, and rule 32 has none, so the comparisons below
    // depend on the list alone.
    MakeTable(dir, "RULES", ruleFields, {{31, 1, 0, 202, 10.0, {}, 4}, {32, 1, 0, 202, 10.0, {}, {}}, {33, 1, 0, 202, 10.0, {}, 6}});
    f.Engine->Rules().LoadFromDataSet(*OpenRuleTable(dir, "RULES"));
    auto *withList = static_cast<TTicketAmountRule *>(f.Engine->Rules().FindRule(31));
    auto *without = static_cast<TTicketAmountRule *>(f.Engine->Rules().FindRule(32));
    auto *otherList = static_cast<TTicketAmountRule *>(f.Engine->Rules().FindRule(33));
    ASSERT_TRUE(withList && without && otherList);
    EXPECT_EQ(withList->GetExcludeList(), f.Engine->ExcludeLists().FindExcludeList(4));
    EXPECT_EQ(without->GetExcludeList(), nullptr);
    EXPECT_EQ(withList->GetDisplayValue(0), "10.00");

    // Copies share the very list; lists of the same content are still other lists.
    auto copy = CloneOf(*withList);
    // The copy points at the same list object, so a later change to the list shows in both rules.
    EXPECT_EQ(copy->GetExcludeList(), withList->GetExcludeList());
    EXPECT_TRUE(copy->EqualTo(*withList));
    // The comparison goes by the list itself; the same operator and value are not enough.
    EXPECT_FALSE(otherList->EqualTo(*withList));
    EXPECT_FALSE(without->EqualTo(*withList));

    MakeTable(dir, "OUT", ruleFields, {});
    auto out = OpenRuleTable(dir, "OUT");
    for (TTicketAmountRule *rule : {withList, without}) {
        out->Append();
        // Fills the fields of the row just appended; Post then stores it.
        rule->SaveToDataSet(*out);
        out->Post();
    }
    out->First();
    // Rows come back in the order they were written, first the rule with list 4.
    EXPECT_EQ(out->FieldByName("VALUE3").AsInteger(), 4);
    EXPECT_DOUBLE_EQ(out->FieldByName("VALUE1").AsFloat(), 10.0);
    out->Next();
    // No list is stored as null. A 0 would read as the ID of a list.
    EXPECT_TRUE(out->FieldByName("VALUE3").IsNull());
}

// Validation looks at the object and the operator, not at a ticket. Types that start with
// "contains" are complete without a choice, which is why 200 is valid for them and not for type 4.
TEST(PromoRuleTypes, ValidationOfObjectsAndOperators)
{
    struct Case {
        int type;
        double object;
        TOperatorType op;   // 200: as Init leaves it
        bool valid;
    };
    // 0 is refused where it means that nothing was picked, as with products, clients, vouchers and
    // a promotion chosen by ID. It is accepted for groups, for types without an object, and for
    // the "this" kinds, which do not use it.
    const Case cases[] = {
        {2, 0, otRuleOperatorInit, false}, {2, 100, otRuleOperatorInit, true},   // PLU 0 never
        {4, 0, otEqualTo, false}, {4, 100, otRuleOperatorInit, false},          // no operator chosen
        {5, 0, otRuleOperatorInit, true}, {7, 0, otEqualTo, true},              // group 0 is a group
        {11, 0, otRuleOperatorInit, false}, {12, 3, otRuleOperatorInit, true},
        {8, 0, otRuleOperatorInit, false}, {9, 55, otRuleOperatorInit, true},
        {19, 0, otRuleOperatorInit, false}, {20, 2, otRuleOperatorInit, true},
        {1, 0, otEqualTo, true}, {13, 0, otEqualTo, true},
        {21, 0, otEqualTo, false}, {23, 8, otEqualTo, true},
        {22, -1, otEqualTo, true}, {24, 0, otEqualTo, true},                    // "this" is always valid
    };
    TPromoFixture f;
    for (const Case &c : cases)
        EXPECT_EQ(f.Rule(c.type, c.object, c.op)->Validate(), c.valid) << c.type << " object " << c.object;
}

// A new rule is looked at in three stages: as created, after Init, and once an operator is chosen.
// Each stage fills in something the one before leaves open.
TEST(PromoRuleTypes, NewRulesStartWithTheirOperatorModifiersAndValues)
{
    const double today = DayNumberToday();
    const int month = QDate::currentDate().month();
    struct Case {
        int type;
        TOperatorType op;                 // after Init
        std::vector<double> modifiers;    // as created
        double object;                    // as created
        // Depends on the type: today for a date, the current month for a month, 1 for days counted
        // from 1, and 0 for the rest.
        double initial;                   // a value after an operator is chosen
    };
    const Case cases[] = {
        {1, otRuleOperatorInit, {}, 0, 0},   {2, otContains, {}, 0, 0},
        {3, otContains, {}, 0, 0},           {4, otRuleOperatorInit, {}, 0, 0},
        {5, otContains, {1}, 0, 0},          {6, otContains, {1}, 0, 0},
        {7, otRuleOperatorInit, {1}, 0, 0},  {8, otContains, {}, 0, 0},
        {9, otContains, {}, 0, 0},           {11, otContains, {}, 0, 0},
        {12, otContains, {}, 0, 0},          {13, otRuleOperatorInit, {}, 0, today},
        {14, otRuleOperatorInit, {}, 0, 0},  {15, otRuleOperatorInit, {}, 0, 1},
        {16, otRuleOperatorInit, {}, 0, 1},  {17, otRuleOperatorInit, {}, 0, 1},
        {18, otRuleOperatorInit, {}, 0, double(month)},
        {19, otContains, {}, 0, 0},          {20, otContains, {}, 0, 0},
        {21, otRuleOperatorInit, {300, 0}, 0, 0},   {22, otRuleOperatorInit, {300, 0}, -1, 0},
        {23, otRuleOperatorInit, {300, 0}, 0, 0},   {24, otRuleOperatorInit, {300, 0}, -1, 0},
    };
    TPromoFixture f;
    for (const Case &c : cases) {
        // The rule belongs to this pointer and not to the engine, so it is gone at the end of the
        // pass.
        std::unique_ptr<TRule> created = f.Engine->RuleTypes().GetByTypeId(c.type)->CreateRule();
        auto *rule = static_cast<TPromoRule *>(created.get());
        EXPECT_EQ(rule->GetObjectValue(), c.object) << c.type;
        // The length is asserted first, as the loop below reads by index.
        ASSERT_EQ(rule->ModifierArrayLength(), int(c.modifiers.size())) << c.type;
        for (size_t i = 0; i < c.modifiers.size(); ++i)
            EXPECT_EQ(rule->GetModifier(int(i)), c.modifiers[i]) << c.type;
        rule->Init();
        ASSERT_TRUE(rule->GetOperator()) << c.type;
        EXPECT_EQ(rule->GetOperator()->OperatorType(), c.op) << c.type;
        // "Between" takes two values, so the start value can be checked in both places.
        rule->SetOperator(f.Op(otBetween));
        EXPECT_DOUBLE_EQ(rule->GetValue(0), c.initial) << c.type;
        EXPECT_DOUBLE_EQ(rule->GetValue(1), c.initial) << c.type;
    }
    // The time-range modifier of a new history rule is "none chosen yet"; choosing one writes its ID.
    auto *history = static_cast<TClientHistoryRule *>(f.Rule(21, 5));
    EXPECT_EQ(history->GetTimeRangeModifier(), f.Engine->Modifiers().FindOperator(300));
    history->SetTimeRangeModifier(static_cast<TRuleModifier *>(f.Engine->Modifiers().FindOperator(305)));
    // Setting the object updates the stored number as well, so the two cannot drift apart.
    EXPECT_EQ(history->GetModifier(0), 305.0);
    // The units run from minutes to years; "none chosen yet" is not offered as a choice.
    EXPECT_EQ(history->GetPossibleModifiers(), (TOperatorArray{otTimeRangeModifierMinutes, otTimeRangeModifierHours,
                                                               otTimeRangeModifierDays, otTimeRangeModifierWeeks,
                                                               otTimeRangeModifierMonths, otTimeRangeModifierYears}));
    // Type 10 stays the nested rule set.
    EXPECT_NE(dynamic_cast<TRuleSetRule *>(f.Engine->RuleTypes().GetByTypeId(10)->CreateRule().get()), nullptr);
}

// The object's text comes from the host's name callback. Without a callback, or when it returns an
// empty name, the rule shows the plain number with a label, so the user still sees which object is
// meant.
TEST(PromoRuleTypes, ObjectTextsWithAndWithoutTheHostsNames)
{
    struct Case {
        int type;
        double object;
        const char *withNames;
        const char *withoutNames;
    };
    const Case cases[] = {
        {1, 12.5, "12.5", "12.5"},
        {2, 100, "product 100", "PLU: 100"},    {3, 7, "", "PLU: 7"},   // an empty name falls back
        {4, 100, "product 100", "PLU: 100"},
        {5, 12, "group 12", "Id: 12"},          {7, 12, "group 12", "Id: 12"},
        {8, 55, "client 55", "Id: 55"},         {9, 7, "", "Id: 7"},
        {11, 8, "voucher type 8", "type: 8"},   {12, 8, "voucher type 8", "type: 8"},
        {19, 3, "client type 3", "type: 3"},    {20, 3, "client type 3", "type: 3"},
        {21, 5, "promotion 5", "Id: 5"},        {22, -1, "promotion -1", "Id: -1"},
        {23, 5, "detail 5", "Id: 5"},           {24, -1, "detail -1", "Id: -1"},
        {15, 3, "3", "3"},
    };
    TPromoFixture f;
    const auto nameFor = [](const char *what) -> TObjectNameMethod {
        // Client 7 and product 7 have no name, which brings up the fallback although a callback is
        // assigned.
        return [what](int id) { return id == 7 ? QString() : QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(id); };
    };
    for (const bool named : {true, false}) {
        TPromoRuleEngine &e = *f.Engine;
        // An empty callback is how a host without names looks to the rule.
        e.ProductNameMethod = named ? nameFor("product") : nullptr;
        e.ProductGroupNameMethod = named ? nameFor("group") : nullptr;
        e.ClientNameMethod = named ? nameFor("client") : nullptr;
        e.VoucherTypeNameMethod = named ? nameFor("voucher type") : nullptr;
        e.ClientTypeNameMethod = named ? nameFor("client type") : nullptr;
        e.GetPromotionNameMethod = named ? nameFor("promotion") : nullptr;
        e.GetPromotionDetailNameMethod = named ? nameFor("detail") : nullptr;
        for (const Case &c : cases) {
            // An empty first text in the table means that the plain form is expected even with
            // names.
            const char *expected = named && *c.withNames ? c.withNames : c.withoutNames;
            EXPECT_EQ(f.Rule(c.type, c.object)->GetObjectDisplayText(), QString::fromUtf8(expected)) << c.type << " named " << named;
        }
    }
    // The sentence puts the object and the operator with its values into the type's text.
    TPromoRule *amount = f.Rule(4, 100, otGreaterThan, {12.5});
    // The last pass of the loop cleared the callbacks, hence "PLU: 100". Values of an amount are
    // shown with two decimals, so 12.5 reads 12.50.
    EXPECT_EQ(amount->GetDisplayText(), "amount of PLU: 100 is more than 12.50");
}

// The texts have to cope with whatever number a record holds. Days and months are cut to whole
// numbers and kept within the first and the last name, so a bad value still gives a readable text.
TEST(PromoRuleTypes, ValueAndModifierTextsHoldOutOfRangeDaysAndMonths)
{
    const QLocale locale;
    const QDate day(2024, 3, 31);
    struct Case {
        int type;
        double value;
        QString expected;
    };
    // Worked examples: time 2.75 drops its whole days and leaves 0.75, which is 18:00. Day 9 shows
    // as the seventh, 0 and -3 as the first, and 3.9 as the third. 1e300 does not fit an int, so
    // it must be bounded before it is converted.
    const Case cases[] = {
        {1, 12.5, "12.50"},   {4, 3, "3.00"},   {7, 0.005, "0.01"},   {2, 2.5, "2.5"},   {16, 31, "31"},
        {21, 3, "3"},         {13, double(DateToDayNumber(day)), locale.toString(day, QLocale::ShortFormat)},
        {14, 0, "00:00"},     {14, 0.5, "12:00"},   {14, 14.5 / 24, "14:30"},   {14, 2.75, "18:00"},
        {15, 1, locale.dayName(1)},   {15, 7, locale.dayName(7)},   {15, 9, locale.dayName(7)},
        {15, 0, locale.dayName(1)},   {15, -3, locale.dayName(1)},  {15, 3.9, locale.dayName(3)},
        {15, NAN, locale.dayName(1)},
        {18, 12, locale.monthName(12)},   {18, 13, locale.monthName(12)},   {18, 0, locale.monthName(1)},
        {18, 2.5, locale.monthName(2)},   {18, 1e300, locale.monthName(12)},
    };
    TPromoFixture f;
    for (const Case &c : cases)
        EXPECT_EQ(f.Rule(c.type, 1)->FormatValue(c.value), c.expected) << c.type << " value " << c.value;
    EXPECT_EQ(locale.dayName(7), QLocale().dayName(7, QLocale::LongFormat));

    // Modifiers: include subgroups reads Yes or No; a history rule shows its number of units.
    TPromoRule *group = f.Rule(5, 12);
    // A new group rule includes subgroups, so its modifier starts as Yes.
    EXPECT_EQ(group->GetDisplayModifier(0), "Yes");
    group->SetModifier(0, 0);
    EXPECT_EQ(group->GetDisplayModifier(0), "No");
    TPromoRule *history = f.Rule(23, 5);
    history->SetModifier(1, 14.7);
    // With no time range chosen there is nothing to show, so the text is empty and not an error.
    EXPECT_EQ(history->GetDisplayModifier(0), "");
    // The number of units is cut, not rounded: 14.7 shows as 14.
    EXPECT_EQ(history->GetDisplayModifier(1), "14");
}

// A value the engine does not know is an error and is not replaced by a default, and what was
// refused must not stay in the engine or in the list.
TEST(PromoRuleTypes, UnknownModifiersAndExcludeListItemTypesAreRefused)
{
    TPromoFixture f;
    const QString dir = f.Dir.path();
    MakeTable(dir, "RULES", {{"ID", ftInteger}, {"TYPE", ftInteger}, {"OBJVALUE", ftFloat}, {"MODIFIER1", ftFloat},
                             {"MODIFIER2", ftFloat}, {"OPERATOR", ftInteger}, {"VALUE1", ftFloat}},
              {{41, 21, 5, 307, 3, 201, 1}, {42, 23, 5, 0, 3, 201, 1}});
    auto rules = OpenRuleTable(dir, "RULES");
    try {
        // Loads just the row the table stands on, so the failure of the first row can be told from
        // the second one.
        f.Engine->Rules().LoadItemFromDataSet(*rules);
        ADD_FAILURE() << "a modifier that is not loaded was taken";
    } catch (const ERuleEngineException &e) {
        EXPECT_EQ(e.Message(), "Unsupported modifier type 307.");
    }
    // The rule existed for a moment while it was read; it must not be left behind half loaded.
    EXPECT_EQ(f.Engine->Rules().FindRule(41), nullptr);
    // A stored 0 reads as "no time range chosen yet".
    rules->Next();
    f.Engine->Rules().LoadItemFromDataSet(*rules);
    auto *read = static_cast<TClientHistoryRule *>(f.Engine->Rules().FindRule(42));
    ASSERT_TRUE(read);
    // The stored 0 is turned into 300, the same state as in a newly made rule.
    EXPECT_EQ(read->GetModifier(0), 300.0);
    EXPECT_EQ(read->GetTimeRangeModifier(), f.Engine->Modifiers().FindOperator(300));

    // Without loaded modifiers no history rule can be made.
    auto bare = TRuleEngine::New<TPromoRuleEngine>();
    MakeTable(dir, "TYPES", {{"TYPEID", ftInteger}, {"NAME", ftString, 20}}, {{24, "history"}});
    bare->RuleTypes().LoadFromDataSet(*OpenRuleTable(dir, "TYPES"));
    try {
        bare->RuleTypes().GetByTypeId(24)->CreateRule();
        ADD_FAILURE() << "a history rule without modifiers was made";
    } catch (const ERuleEngineException &e) {
        EXPECT_EQ(e.Message(), "Unsupported modifier type 300.");
    }

    MakeTable(dir, "ITEMS", {{"ID", ftInteger}, {"LISTID", ftInteger}, {"TYPE", ftInteger}, {"VALUE", ftInteger}},
              {{1, 1, 1, 100}, {2, 1, 3, 12}, {3, 1, 2, 12}});
    auto items = OpenRuleTable(dir, "ITEMS");
    TExcludeList list(f.Engine.get());
    // The try block is inside the loop, so the row after the refused one is still read.
    for (; !items->Eof(); items->Next()) {
        try {
            list.LoadItem(*items);
        } catch (const ERuleEngineException &e) {
            EXPECT_EQ(e.Message(), "Unsupported exclude list item type 3.");
        }
    }
    // This count is what proves the refusal: if the item of type 3 had been taken without an
    // error, there would be three.
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_NE(dynamic_cast<TProductExcludeListItem *>(list.GetItem(0)), nullptr);
    EXPECT_EQ(list.GetItem(0)->Value, 100);
    EXPECT_NE(dynamic_cast<TProductGroupExcludeListItem *>(list.GetItem(1)), nullptr);
    // The item from the third row, which shows that the refused row left no gap in the list.
    EXPECT_EQ(list.GetItem(1)->Id, 3);
}

} // namespace
