#include "foundation/DayNumber.h"
#include "promotions/tests/RuleFixture.h"

#include <QDateTime>
#include <climits>
#include <gtest/gtest.h>

namespace {

// Builds lines from a short text: rules by letter, "&" or "|" before every rule but the first,
// "( ... )" a nested rule set. a, b, c: units of a product that is in the ticket 3, 2 and 7 times;
// x: units of a product not in the ticket; d, e: the ticket's day, equal and not equal.
struct TSetBuilder {
    TRuleFixture &F;
    std::map<char, TUnitsInTicketRule *> Units;

    void Build(TRuleSet *set, const QString &text, int &pos)
    {
        TOperatorType logic = otAnd;
        while (pos < text.size()) {
            const QChar c = text[pos++];
            if (c == ' ')
                continue;
            if (c == '&' || c == '|') {
                logic = c == '&' ? otAnd : otOr;
                continue;
            }
            if (c == ')')
                return;
            TRule *rule = nullptr;
            if (c == '(') {
                TRuleSetRule *nested = F.NewNested();
                Build(nested->GetRuleSet(), text, pos);
                rule = nested;
            } else if (c == 'd' || c == 'e') {
                rule = F.NewRule(DayType, 0, otEqualTo, {c == 'd' ? 46000.0 : 46001.0});
            } else {
                const int plu = c == 'a' ? 1 : c == 'b' ? 2 : c == 'c' ? 5 : 9;
                rule = Units[c.toLatin1()] = F.NewRule<TUnitsInTicketRule>(UnitsType, plu, otContains);
            }
            F.AddLine(set, logic, rule);
        }
    }
};

TEST(RuleSetEvaluation, GroupsShortCircuitAndTimesSatisfied)
{
    struct Case {
        const char *lines;
        bool valid;
        int times;
        const char *evaluated;   // the unit rules evaluated, in order
    };
    const Case cases[] = {
        {"", false, INT_MAX, ""},                 // an empty set is false
        {"|a", true, 3, "a"},                     // one line: its rule, whatever its operator
        {"x", false, 1, "x"},                     // a false operator leaves the count at 1
        {"x &b |c", true, 0, "xc"},               // b skipped and never evaluated: it counts 0
        {"a |b", true, 0, "a"},                   // b after the satisfied group still counts
        {"x |b &c", true, 1, "xbc"},
        {"a &b &c", true, 2, "abc"},
        {"a |x &e", true, 0, "a"},                // AND binds tighter: a or (x and e)
        {"x |a &e", false, 1, "xa"},
        {"d &d", true, INT_MAX, ""},              // date rules alone never limit the count
        {"d |e", true, INT_MAX, ""},
        {"x |(a &b)", true, 1, "xab"},            // the nested set counts 2, x counts 1
        {"(d) &c", true, 7, "c"},                 // an inner set without counting rules
        {"(x |b) &(c)", true, 1, "xbc"},        // inner sets count 1 and 7
    };
    const auto ticket = Ticket({{1, 3}, {2, 2}, {5, 7}}, 46000.25);
    for (const Case &c : cases) {
        TRuleFixture f;
        TSetBuilder builder{f, {}};
        TRuleSet *set = f.NewSet();
        int pos = 0;
        builder.Build(set, QString::fromLatin1(c.lines), pos);
        EXPECT_EQ(set->IsValid(ticket.get(), nullptr), c.valid) << c.lines;
        EXPECT_EQ(set->GetTimesSatisfied(), c.times) << c.lines;
        QString evaluated;
        for (const char letter : QByteArray("abcx"))
            if (builder.Units.count(letter) && builder.Units[letter]->Evaluations > 0)
                evaluated += QLatin1Char(letter);
        QString expected = QString::fromLatin1(c.evaluated);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(evaluated, expected) << c.lines;
    }
}

TEST(RuleOperators, TruthAndTimesAtTheBoundaries)
{
    struct Case {
        TOperatorType op;
        double objectValue;
        std::vector<double> values;
        bool valid;
        int times;
    };
    const Case cases[] = {
        {otRuleOperatorInit, 5, {}, false, 1},
        {otEqualTo, 5, {5}, true, 1},
        {otEqualTo, 5, {5.0001}, false, 1},
        {otGreaterThan, 35, {10}, true, 3},
        {otGreaterThan, 10, {10}, false, 1},
        {otGreaterThan, 5, {0}, true, 1},          // no multiples of a value not above 0
        {otGreaterThan, -1, {-2}, true, 1},
        {otGreaterThan, 1e12, {0.5}, true, INT_MAX},
        {otLowerThan, 9.99, {10}, true, 1},
        {otLowerThan, 10, {10}, false, 1},
        {otBetween, 1, {1, 3}, true, 1},
        {otBetween, 3, {1, 3}, true, 1},
        {otBetween, 3.01, {1, 3}, false, 1},
        {otBetween, 2, {3, 1}, false, 1},          // reversed bounds hold for nothing
        {otBetween, 3, {3, 1}, false, 1},
        {otGreaterOrEqual, 10, {10}, true, 1},
        {otGreaterOrEqual, 35, {10}, true, 3},
        {otGreaterOrEqual, -1, {-1}, true, 1},
        {otGreaterOrEqual, 100, {-1}, true, 1},
        {otGreaterOrEqual, -1.5, {-1}, false, 1},
        {otLowerOrEqual, 10, {10}, true, 1},
        {otLowerOrEqual, 10.5, {10}, false, 1},
        {otContains, 0.5, {}, true, 0},            // a fraction holds, zero times
        {otContains, 7.9, {}, true, 7},
        {otContains, 0, {}, false, 1},
        {otContains, -3, {}, false, 1},
    };
    TRuleFixture f;
    for (const Case &c : cases) {
        auto *rule = f.NewRule(ModifiedType, c.objectValue, c.op, c.values);
        if (c.op == otRuleOperatorInit)
            rule->LoadOperator(otRuleOperatorInit);
        EXPECT_EQ(rule->IsValid(nullptr, nullptr), c.valid) << c.op << " " << c.objectValue;
        EXPECT_EQ(rule->GetTimesSatisfied(), c.times) << c.op << " " << c.objectValue;
    }
}

TEST(RuleOperators, AreFalseWhenTheObjectValueCannotBeComputed)
{
    TRuleFixture f;
    for (TOperatorType op : {otEqualTo, otGreaterOrEqual, otLowerOrEqual, otBetween, otContains}) {
        auto *rule = f.NewRule<TUnitsInTicketRule>(UnitsType, 1, op, {-1, 5});
        EXPECT_FALSE(rule->IsValid(nullptr, nullptr)) << op;   // no ticket to count in
    }
}

TEST(TimeRangeModifiers, CalendarArithmeticAcrossMonthAndYearEnds)
{
    struct Case {
        TOperatorType modifier;
        int units;
        const char *end;
        const char *start;
    };
    const Case cases[] = {
        {otTimeRangeModifierMinutes, 90, "2026-03-01T00:30:00", "2026-02-28T23:00:00"},
        {otTimeRangeModifierHours, 3, "2026-01-01T01:30:00", "2025-12-31T22:30:00"},
        {otTimeRangeModifierDays, 1, "2026-01-01T06:00:00", "2025-12-31T06:00:00"},
        {otTimeRangeModifierWeeks, 1, "2024-03-03T12:00:00", "2024-02-25T12:00:00"},
        {otTimeRangeModifierMonths, 1, "2026-03-31T10:00:00", "2026-02-28T10:00:00"},
        {otTimeRangeModifierMonths, 1, "2024-03-31T10:00:00", "2024-02-29T10:00:00"},
        {otTimeRangeModifierMonths, 2, "2026-01-15T08:15:00", "2025-11-15T08:15:00"},
        {otTimeRangeModifierMonths, 0, "2026-01-15T08:15:00", "2026-01-15T08:15:00"},
        {otTimeRangeModifierYears, 1, "2024-02-29T23:59:00", "2023-02-28T23:59:00"},
        {otTimeRangeModifierYears, 2, "2026-12-31T00:00:00", "2024-12-31T00:00:00"},
    };
    TRuleFixture f;
    for (const Case &c : cases) {
        auto *modifier = dynamic_cast<TTimeRangeModifier *>(f.Engine->Modifiers().FindOperator(c.modifier));
        ASSERT_NE(modifier, nullptr);
        const double end = DateTimeToDayNumber(QDateTime::fromString(QString::fromLatin1(c.end), Qt::ISODate));
        const QDateTime start = DayNumberToDateTime(modifier->CalcStartDate(c.units, end));
        EXPECT_EQ(start.toString(Qt::ISODate), QString::fromLatin1(c.start)) << c.modifier << " " << c.end;
    }
}

TEST(TimeRangeModifiers, RangeEndsNowAndTakesWholeUnitsOfTheSecondModifier)
{
    TRuleFixture f;
    auto *rule = f.NewRule(ModifiedType, 1);
    rule->SetModifier(1, 2.9);
    auto *days = static_cast<TTimeRangeModifier *>(f.Engine->Modifiers().FindOperator(otTimeRangeModifierDays));
    double start = 0, end = 0;
    EXPECT_TRUE(days->CalcTimeRange(*rule, start, end, 46000.75));
    EXPECT_EQ(end, 46000.75);
    EXPECT_EQ(start, 45998.75);
}

} // namespace
