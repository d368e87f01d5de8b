#include "platform/script/Script.h"
#include "platform/script/tests/ScriptTestSupport.h"

#include <gtest/gtest.h>

namespace ScriptTests {

// Compiles `text` with the test cell registered and calls `function` with the arguments.
QString RunScript(const QString &text, const char *function, std::initializer_list<TScriptValue> args = {})
{
    TScript script;
    script.RegisterClass(TTestCell::Published());
    if (!script.Compile(text))
        return QStringLiteral("compile error: ") + script.Error().Text();
    const int index = script.FindFunction(QString::fromLatin1(function));
    if (index < 0)
        return QStringLiteral("no function");
    const TScriptValue value = script.Call(index, args);
    if (script.RunErrorCount() > 0)
        return QStringLiteral("run error: ") + script.FirstRunError().Message;
    return Describe(value);
}

// A function F without parameters whose result is `expression`.
QString Expr(const char *type, const char *expression)
{
    return RunScript(QStringLiteral("function F: %1; begin Result := %2; end;").arg(QLatin1String(type), QLatin1String(expression)), "F");
}

TEST(Script, Expressions)
{
    struct Case { const char *type; const char *expression; const char *expected; };
    const Case cases[] = {
        // Money stays exact; a product rounds to four decimals, ties to even; '/' divides as floats.
        {"Currency", "10.10 + Currency(0.20) * 3", "Currency:10.7000"},
        {"Currency", "Currency(1.2345) * Currency(1.0001)", "Currency:1.2346"},
        {"Currency", "Currency(0.0001) * Currency(0.5)", "Currency:0.0000"},
        {"Currency", "Currency(0.0003) * Currency(0.5)", "Currency:0.0002"},
        {"Currency", "Currency(100) / 3", "Currency:33.3333"},
        {"Currency", "-Currency(2.5) * 2 + 1", "Currency:-4.0000"},
        {"Variant", "Currency(2) + 1", "Currency:3.0000"},
        {"Variant", "Currency(2) + 0.5", "Double:2.5"},
        {"Double", "6 / 1440", "Double:0.00416666666667"},
        {"Integer", "17 div 5 + 17 mod 5 * 10", "Integer:23"},
        {"Integer", "-17 mod 5", "Integer:-2"},
        {"Integer", "2 + 3 * 4 - (2 + 3) * 4", "Integer:-6"},
        {"Integer", "1 shl 4 or 3 and 1", "Integer:17"},
        {"Integer", "Round(2.5) + Round(3.5) + Trunc(-2.7)", "Integer:4"},
        {"Boolean", "not True and False or (1 < 2)", "Boolean:True"},
        {"Boolean", "(3 in [1, 2..4]) and not ('b' in ['a', 'c'])", "Boolean:True"},
        {"Boolean", "'abc' < 'abd'", "Boolean:True"},
        {"Boolean", "Currency(1.5) = 1.5", "Boolean:True"},
        {"Boolean", "nil = nil", "Boolean:True"},
        // Texts
        {"String", "Copy('Tallric', 2, 3) + IntToStr(Pos('ri', 'Tallric')) + UpperCase('x')", "String:all5X"},
        {"String", "Trim('  a b ' + #9) + '|' + TrimLeft(' c') + TrimRight('d ')", "String:a b|cd"},
        {"String", "'it''s' + #65#$42 + Chr(67)", "String:it'sABC"},
        {"String", "FormatFloat('#,##0.00', 1234.5) + ' ' + FormatFloat('0.0;(0.0)', -2)", "String:1,234.50 (2.0)"},
        {"String", "Format('%d-%s-%.2f-%5s', [7, 'x', 2.345, 'ab'])", "String:7-x-2.35-   ab"},
        {"String", "CurrToStr(Currency(12.5)) + ';' + FloatToStr(0.25) + ';' + QuotedStr('a''b')", "String:12.5;0.25;'a''b'"},
        {"Integer", "Length('abc') + StrToInt(' 42 ') + StrToIntDef('x', 100) + Ord('A')", "Integer:210"},
        {"String", "Copy('abc', -9223372036854775807 - 1, 2) + Copy('abc', 3, 9223372036854775807) + Copy('abc', 9, 1)", "String:abc"},
        {"Currency", "StrToCurr('-12.34565')", "Currency:-12.3456"},
        {"Boolean", "SameText('ABC', 'abc') and (CompareText('a', 'B') < 0)", "Boolean:True"},
        // Numbers
        {"Double", "Sqrt(16) + Power(2, 10) + Abs(-1.5) + Frac(2.25) + Int(-3.7)", "Double:1026.75"},
        {"Variant", "Max(2, Currency(1.5))", "Currency:2.0000"},
        {"Variant", "Min(3, 2.5) + Sqr(3)", "Double:11.5"},
        // Dates
        {"Integer", "YearOf(EncodeDate(2024, 2, 29)) * 10000 + MonthOf(EncodeDate(2024, 2, 29)) * 100 + DayOf(EncodeDate(2024, 2, 29))",
         "Integer:20240229"},
        {"String", "FormatDateTime('dd/mm/yyyy hh:nn', EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 0, 0))", "String:29/02/2024 13:05"},
        {"String", "DateToStr(IncMonth(EncodeDate(2024, 1, 31))) + ' ' + DateToStr(IncDay(EncodeDate(2023, 12, 31)))",
         "String:29/02/2024 01/01/2024"},
        {"Integer", "DayOfWeek(EncodeDate(2024, 3, 3)) * 1000 + DaysBetween(EncodeDate(2024, 3, 3), EncodeDate(2023, 3, 3))", "Integer:1366"},
        {"TDateTime", "StrToDate('29/02/2024') - 1", "TDateTime:45350"},
        {"Integer", "HourOf(EncodeTime(23, 59, 58, 0)) + MinuteOf(0.5) + SecondOf(EncodeTime(0, 0, 7, 0))", "Integer:30"},
        // Empty values: Null spreads through arithmetic; comparisons with it are false.
        {"Variant", "Null + 1", "Null"},
        {"Boolean", "(Null = Null) and not (Null = 0) and not (Null < 1)", "Boolean:True"},
        {"Variant", "Length(Null)", "Null"},
        {"Boolean", "VarIsNull(Null)", "Boolean:True"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Expr(c.type, c.expression), QString::fromLatin1(c.expected)) << c.expression;
}

TEST(Script, Statements)
{
    struct Case { const char *text; const char *function; const char *expected; };
    const Case cases[] = {
        {"function F: Integer; var i, s: Integer; begin s := 0; for i := 1 to 10 do s := s + i; Result := s; end;", "F", "Integer:55"},
        {"function F: String; var i: Integer; begin Result := ''; for i := 3 downto 1 do Result := Result + IntToStr(i); end;", "F",
         "String:321"},
        {"function F: Integer; var i: Integer; begin Result := 0; for i := 5 to 1 do Result := 99; end;", "F", "Integer:0"},
        {"function F: Integer; var i: Integer; begin i := 0; Result := 0;\n"
         "  while True do begin i := i + 1; if i mod 2 = 0 then Continue; if i > 9 then Break; Result := Result + i; end;\n"
         "end;",
         "F", "Integer:25"},
        {"function F: Integer; begin Result := 1; repeat Result := Result * 3 until Result > 100; end;", "F", "Integer:243"},
        {"function F: Integer; var i: Integer; begin i := 0; Result := 0; while i < 5 do begin Inc(i); Inc(Result, i); end; Dec(Result); end;",
         "F", "Integer:14"},
        {"function F(N: Integer): String;\nbegin\n  case N of\n    1: Result := 'one';\n    2, 3: Result := 'few';\n"
         "    4..9: Result := 'some';\n  else\n    Result := 'many';\n  end;\nend;\n"
         "function G: String; begin Result := F(1) + ',' + F(3) + ',' + F(7) + ',' + F(10); end;",
         "G", "String:one,few,some,many"},
        {"function F: Integer; begin case 'b' of 'a': Result := 1; 'b'..'d': Result := 2; end; end;", "F", "Integer:2"},
        // Assignment to the function's name, Exit with and without a value.
        {"function F: Integer; begin F := 7; end;", "F", "Integer:7"},
        {"function F: Integer; begin Exit(4); Result := 5; end;", "F", "Integer:4"},
        {"function F: Integer; begin Result := 3; if Result > 2 then Exit; Result := 5; end;", "F", "Integer:3"},
        {"function F: String; var s: String; begin s := 'xyz'; Result := s[3] + s[1]; end;", "F", "String:zx"},
        // Calls in any order, recursion, procedures, globals and constants.
        {"function F: Integer; begin Result := Fact(10) div Twice(1); end;\n"
         "function Fact(N: Integer): Integer; begin if N <= 1 then Result := 1 else Result := N * Fact(N - 1); end;\n"
         "function Twice(N: Integer): Integer; begin Result := N * 2; end;",
         "F", "Integer:1814400"},
        {"var Total: Currency;\nconst Rate = 0.5; Base: Integer = 2;\n"
         "procedure Add(A: Currency); begin Total := Total + A * Rate; end;\n"
         "function F: Currency; begin Add(10); Add(Base); Result := Total; end;\nbegin\nend.",
         "F", "Currency:6.0000"},
        {"function F: Integer; forward;\nfunction G: Integer; begin Result := F + 1; end;\n"
         "function F: Integer; begin Result := 41; end;",
         "G", "Integer:42"},
        // Comments, letter case and line ends of all kinds.
        {"FUNCTION f: INTEGER; { one }\r\n(* two *) BEGIN // three\r  RESULT := 1; rEsUlT := result + 1 END;", "F", "Integer:2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RunScript(QString::fromLatin1(c.text), c.function), QString::fromLatin1(c.expected)) << c.text;
}

TEST(Script, CellsAndComparisons)
{
    RegisterTestMoney();
    const QString text = QStringLiteral(
        "function AvgTicket(Cell: TSalesCell): Currency;\n"
        "begin\n"
        "  if (Cell = nil) or (Cell.TicketCount = 0) then Result := 0\n"
        "  else Result := Cell.Amount / Cell.TicketCount;\n"
        "end;\n"
        "function Growth(A, B: TSalesCell): Double;\n"
        "begin\n"
        "  if (A = nil) or (B = nil) or (B.Amount = 0) then Result := 0\n"
        "  else Result := (A.Amount - B.Amount) / B.Amount * 100;\n"
        "end;\n"
        "function Caption(Cell: TSalesCell): String;\n"
        "begin\n"
        "  Result := Cell.Name + ' ' + FormatFloat('0.0', Cell.Weight) + ' ' + DateToStr(Cell.Day);\n"
        "end;\n"
        "function Raw(Cell: TObject): Variant; begin Result := Cell.Amount; end;\n"
        "function Action(Cell: TSalesCell; Id: Integer): Currency;\n"
        "begin\n"
        "  Cell.MoneyActionID := Id;\n"
        "  Cell.Discount := 2.5;\n"
        "  Result := Cell.MoneyActionAmount + Cell.Discount;\n"
        "end;\n"
        "begin\nend.");
    TScript script;
    script.RegisterClass(TTestCell::Published());
    ASSERT_TRUE(script.Compile(text)) << qPrintable(script.Error().Text());
    TTestCell now, before, empty;
    before.FAmount = {800000};
    empty.FTickets = 0;
    const TScriptValue nil = TScriptValue::FromObject(nullptr);
    const auto call = [&](const char *name, std::initializer_list<TScriptValue> args) {
        return Describe(script.Call(QString::fromLatin1(name), args));
    };
    EXPECT_EQ(call("AvgTicket", {TScriptValue::FromObject(&now)}), "Currency:12.5000");
    EXPECT_EQ(call("AvgTicket", {TScriptValue::FromObject(&empty)}), "Currency:0.0000");
    EXPECT_EQ(call("AvgTicket", {nil}), "Currency:0.0000");
    EXPECT_EQ(call("Growth", {TScriptValue::FromObject(&now), TScriptValue::FromObject(&before)}), "Double:25");
    EXPECT_EQ(call("Growth", {TScriptValue::FromObject(&now), nil}), "Double:0");
    before.FAmount = {};
    EXPECT_EQ(call("Growth", {TScriptValue::FromObject(&now), TScriptValue::FromObject(&before)}), "Double:0");
    EXPECT_EQ(call("Caption", {TScriptValue::FromObject(&now)}), "String:Bistro 2.5 29/02/2024");
    // A missing cell reads as empty: the text built from it is empty too.
    EXPECT_EQ(call("Caption", {nil}), "Null");
    EXPECT_EQ(call("Raw", {TScriptValue::FromObject(&now)}), "Currency:100.0000");
    EXPECT_EQ(call("Action", {TScriptValue::FromObject(&now), TScriptValue::FromInteger(3)}), "Currency:23.5000");
    EXPECT_EQ(now.FActionID, 3);
    EXPECT_EQ(now.FDiscount, TTestMoney{25000});
    EXPECT_EQ(call("Action", {nil, TScriptValue::FromInteger(3)}), "Null");
    EXPECT_EQ(script.RunErrorCount(), 0);
    // The host gets money back in its own type.
    EXPECT_EQ(script.Call(u"AvgTicket", {TScriptValue::FromObject(&now)}).ToVariant().value<TTestMoney>(), TTestMoney{125000});
}

// A cell of another class is read by name; a name it lacks is a run-time error of that call only.
TEST(Script, CellsOfOtherClasses)
{
    struct TOtherCell : IPublishedObject {
        static const TPublishedClass &Published()
        {
            static const TPublishedClass table = [] {
                TPublishedClass t(QStringLiteral("TOtherCell"));
                t.Add(TPublishedValue{QStringLiteral("Qty"), TPublishedKind::Float, [](const IPublishedObject &) { return QVariant(1.5); }, {}});
                return t;
            }();
            return table;
        }
        const TPublishedClass &PublishedClass() const override { return Published(); }
    };
    TScriptLogCapture log;
    TScript script;
    script.RegisterClass(TTestCell::Published());
    ASSERT_TRUE(script.Compile(QStringLiteral("function Q(Cell: TSalesCell): Variant; begin Result := Cell.Qty; end;\n"
                                              "function T(Cell: TSalesCell): Variant; begin Result := Cell.TicketCount; end;")));
    TOtherCell other;
    TTestCell cell;
    EXPECT_EQ(Describe(script.Call(u"Q", {TScriptValue::FromObject(&other)})), "Double:1.5");
    EXPECT_EQ(Describe(script.Call(u"Q", {TScriptValue::FromObject(&cell)})), "Integer:10");
    EXPECT_EQ(Describe(script.Call(u"T", {TScriptValue::FromObject(&other)})), "Null");
    EXPECT_EQ(script.FirstRunError().Text(), "TOtherCell has no value 'TicketCount' at 2:61");
}

TEST(Script, CompileErrors)
{
    struct Case { const char *text; const char *error; };
    const Case cases[] = {
        {"function F: Integer;\nbegin\n  Result := Amount;\nend;", "Undeclared identifier: 'Amount' at 3:13"},
        {"function F: Integer;\nbegin\n  Result := 1\n  Result := 2;\nend;", "';' expected but identifier 'Result' found at 4:3"},
        {"function F: Integer; begin Result := 'a' + 1; end;", "Incompatible types: 'String' and 'Integer' at 1:42"},
        {"function F: String; begin Result := 1; end;", "Incompatible types: 'String' and 'Integer' at 1:37"},
        {"function F(C: TSalesCell): Currency; begin Result := C.Amuont; end;", "TSalesCell has no value 'Amuont' at 1:56"},
        {"function F(C: TSalesCell): Currency; begin C.Amount := 1; end;", "'Amount' is read only at 1:46"},
        {"function F: Integer; begin try Result := 1; except end; end;", "'try' is not supported at 1:28"},
        {"function F(var X: Integer): Integer; begin end;", "Parameters passed by reference are not supported at 1:12"},
        {"function F: Integer; begin Result := Max(1); end;", "Not enough actual parameters at 1:38"},
        {"function F: Integer; begin Result := G(1); end;\nfunction G: Integer; begin end;", "Too many actual parameters at 1:38"},
        {"function F: Integer; begin Break; end;", "'Break' outside of a loop at 1:28"},
        {"function F: Integer; begin if 1 then Result := 1; end;", "Type of expression must be Boolean, not Integer at 1:31"},
        {"function F: Integer; begin Result := 'abc; end;", "Unterminated string at 1:38"},
        {"function F: Integer; { begin end;", "Unterminated comment at 1:22"},
        {"function F: Integer; begin Result := 1 ? 2; end;", "Illegal character '?' at 1:40"},
        {"function F: Integer; begin end;\nfunction F: Integer; begin end;", "Identifier redeclared: 'F' at 2:10"},
        {"function F: TCell; begin end;", "Undeclared type 'TCell' at 1:13"},
        {"function F: Integer; var A: array of Integer; begin end;", "'array' types are not supported at 1:29"},
        {"function F: Integer; function G: Integer; begin end; begin end;", "Nested functions are not supported at 1:22"},
        {"function F: Integer; forward;", "Unsatisfied forward declaration: 'F' at 1:10"},
        {"function F: Integer; begin Result := 1;", "'end' expected but end of text found at 1:40"},
        {"uses SysUtils;", "'uses' is not supported at 1:1"},
        {"function F: Integer; begin Result := 99999999999999999999; end;", "Integer constant too large at 1:38"},
        {"function F: Integer; begin Result := 1; end; x", "Declaration expected but identifier 'x' found at 1:46"},
    };
    TScriptLogCapture log;
    for (const Case &c : cases) {
        TScript script;
        script.RegisterClass(TTestCell::Published());
        EXPECT_FALSE(script.Compile(QString::fromLatin1(c.text))) << c.text;
        EXPECT_EQ(script.Error().Text(), QString::fromLatin1(c.error)) << c.text;
    }
    // One log line per text that does not compile.
    EXPECT_EQ(log.Lines.size(), qsizetype(std::size(cases)));
    EXPECT_TRUE(log.Lines.first().contains(QLatin1String("Undeclared identifier: 'Amount' at 3:13"))) << qPrintable(log.Lines.first());
}

// A failure at run time gives Null and one log line per run; the other functions still answer.
TEST(Script, RunTimeErrors)
{
    TScriptLogCapture log;
    TScript script;
    script.SetName(QStringLiteral("Sales report"));
    script.SetStepLimit(5000);
    ASSERT_TRUE(script.Compile(QStringLiteral(
        "function Ratio(A, B: Integer): Double;\nbegin\n  Result := A / B;\nend;\n"
        "function Clash(V: Variant): Variant; begin Result := V + 1; end;\n"
        "function Forever: Integer; begin while True do Result := Result + 1; end;\n"
        "function Deep(N: Integer): Integer; begin Result := Deep(N + 1); end;\n"
        "function Digit(S: String): String; begin Result := S[3]; end;\n"
        "function Grow: String; begin Result := 'xx'; while True do Result := Result + Result; end;\n"
        "function Ok: Integer; begin Result := 1; end;")));
    EXPECT_EQ(Describe(script.Call(u"Ratio", {TScriptValue::FromInteger(1), TScriptValue::FromInteger(0)})), "Null");
    ASSERT_EQ(log.Lines.size(), 1);
    EXPECT_EQ(log.Lines.first(), "Report script \"Sales report\", function Ratio: Division by zero at 3:15");
    EXPECT_EQ(Describe(script.Call(u"Ratio", {TScriptValue::FromInteger(1), TScriptValue::FromInteger(4)})), "Double:0.25");

    struct Case { const char *function; TScriptValue arg; const char *error; };
    const Case cases[] = {
        {"Clash", TScriptValue::FromString(QStringLiteral("a")), "Incompatible types: 'String' and 'Integer' at 5:56"},
        {"Forever", {}, "Stopped after 5000 steps at 6:48"},
        {"Deep", TScriptValue::FromInteger(0), "Too many nested calls at 7:53"},
        {"Digit", TScriptValue::FromString(QStringLiteral("ab")), "Index 3 out of range at 8:53"},
        {"Grow", {}, "Text too long at 9:77"},
        {"Ok", TScriptValue::FromInteger(1), "Ok expects 0 arguments, not 1 at 10:10"},
    };
    for (const Case &c : cases) {
        script.StartRun();
        const TScriptValue args[] = {c.arg};
        const int count = c.arg.IsNull() ? 0 : 1;
        EXPECT_EQ(Describe(script.Call(script.FindFunction(QString::fromLatin1(c.function)), args, count)), "Null") << c.function;
        EXPECT_EQ(script.FirstRunError().Text(), QString::fromLatin1(c.error)) << c.function;
    }
    // Later failures of a run are counted, not logged; a function stopped at the step limit is not
    // run again in that run.
    script.StartRun();
    log.Lines.clear();
    script.Call(u"Forever", {});
    script.Call(u"Ratio", {TScriptValue::FromInteger(1), TScriptValue::FromInteger(0)});
    script.Call(u"Nothing", {});
    EXPECT_EQ(script.RunErrorCount(), 3);
    EXPECT_EQ(log.Lines.size(), 1);
    EXPECT_EQ(Describe(script.Call(u"Forever", {})), "Null");
    EXPECT_EQ(script.RunErrorCount(), 3);
    EXPECT_EQ(Describe(script.Call(u"Ok", {})), "Integer:1");
}

TEST(Script, FormatSettingsAreTheScriptsOwn)
{
    ValueFormat::TFormatSettings settings;
    settings.DecimalSeparator = u',';
    settings.ThousandSeparator = u'.';
    settings.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    settings.Names = QLocale(QLocale::German);
    TScript script;
    script.SetFormatSettings(settings);
    ASSERT_TRUE(script.Compile(QStringLiteral(
        "function F: String; begin\n"
        "  Result := FormatFloat('#,##0.00', 1234.5) + ' ' + FloatToStr(StrToFloat('2,5')) + ' ' + CurrToStr(StrToCurr('1,25'))\n"
        "    + ' ' + DateToStr(StrToDate('2024-02-29')) + ' ' + FormatDateTime('mmmm', EncodeDate(2024, 3, 1));\n"
        "end;")));
    EXPECT_EQ(Describe(script.Call(u"F", {})), "String:1.234,50 2,5 1,25 2024-02-29 März");
}

} // namespace ScriptTests

namespace ScriptTests {

// Every section prints the magnitude: the sign comes from the section chosen or is put in front.
TEST(ValueFormat, FormatFloatSignsWithAndWithoutSections)
{
    ValueFormat::TFormatSettings settings;
    const struct {
        const char *Pattern;
        double Value;
        const char *Expected;
    } cases[] = {
        {"0.0E+00", -4, "-4.0E+00"},
        {"0.0E+00", 4, "4.0E+00"},
        {"0.0E+00", 0, "0.0E+00"},
        {"0.0E+00", -0.0, "0.0E+00"},
        {"0.00E+00", -12345, "-1.23E+04"},
        {"0.0E+00", -0.00012, "-1.2E-04"},
        {"0.0E+00", -9.96, "-1.0E+01"},          // the mantissa rounds up to 10
        {"0.0E-00", -4, "-4.0E00"},
        {"0.0E-00", 0.0004, "4.0E-04"},
        {"0.0E+00;(0.0E+00)", -4, "(4.0E+00)"},
        {"0.0E+00;(0.0E+00)", 4, "4.0E+00"},
        {"0.0E+00;(0.0E+00);'none'", 0, "none"},
        {"0.0E+00;-0.0E+00", -4, "-4.0E+00"},
        {"0.00", -2.5, "-2.50"},
        {"0.00", -0.001, "0.00"},                // a negative that rounds to 0 has no sign
        {"0.00;(0.00);'zero'", -2.5, "(2.50)"},
        {"0.00;(0.00);'zero'", 0, "zero"},
        {"0.00;(0.00);'zero'", 2.5, "2.50"},
        {"#,##0.00;-#,##0.00", -1234.5, "-1,234.50"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ValueFormat::FormatFloat(settings, QString::fromLatin1(c.Pattern), c.Value), c.Expected)
            << c.Pattern << " " << c.Value;
}

// Patterns from scripts and settings cannot make the formatting routines run away.
TEST(ValueFormat, BoundedOutput)
{
    ValueFormat::TFormatSettings settings;
    // A width up to 1000; decimals up to 30.
    EXPECT_EQ(ValueFormat::Format(settings, QStringLiteral("%999999999d|%.99999999f"), {1, 0.5}).size(), 1000 + 1 + 32);
    // A date pattern that names itself ends.
    settings.ShortDateFormat = QStringLiteral("c");
    EXPECT_EQ(ValueFormat::FormatDateTime(settings, QStringLiteral("c"), ValueFormat::DayNumberToDateTime(45351.5)),
              "  12:00:00 12:00:00");
    EXPECT_EQ(ValueFormat::Format(settings, QStringLiteral("%d %d %x"), {1e300, std::nan(""), -1e300}), "9223372036854775807 0 8000000000000000");
    EXPECT_FALSE(ValueFormat::DayNumberToDateTime(1e300).isValid());
    EXPECT_FALSE(ValueFormat::DayNumberToDateTime(std::nan("")).isValid());
}

} // namespace ScriptTests

namespace ScriptTests {

// A cell whose published value calls back into the script that reads it.
class TEchoCell : public IPublishedObject {
public:
    explicit TEchoCell(TScript &script) : FScript(script) {}
    static const TPublishedClass &Published()
    {
        static const TPublishedClass table = [] {
            TPublishedClass t(QStringLiteral("TEchoCell"));
            t.Add(TPublishedValue{QStringLiteral("Echo"), TPublishedKind::Integer,
                                  [](const IPublishedObject &object) {
                                      TScript &script = static_cast<const TEchoCell &>(object).FScript;
                                      const bool recompiled = script.Compile(QStringLiteral("function G: Integer; begin end;"));
                                      return QVariant(script.Call(u"G", {}).IsNull() && !recompiled ? 1 : 2);
                                  },
                                  {}});
            return t;
        }();
        return table;
    }
    const TPublishedClass &PublishedClass() const override { return Published(); }
    TScript &FScript;
};

// The script neither runs nor compiles again from inside its own call.
TEST(Script, GetterCallingBackIntoTheScript)
{
    TScriptLogCapture log;
    TScript script;
    script.RegisterClass(TEchoCell::Published());
    ASSERT_TRUE(script.Compile(QStringLiteral("function G(C: TEchoCell): Integer; begin Result := C.Echo; end;")));
    TEchoCell cell(script);
    EXPECT_EQ(Describe(script.Call(u"G", {TScriptValue::FromObject(&cell)})), "Integer:1");
    EXPECT_EQ(script.FirstRunError().Message, "A script cannot be called while one of its functions runs");
    EXPECT_TRUE(script.IsCompiled());
}

} // namespace ScriptTests
