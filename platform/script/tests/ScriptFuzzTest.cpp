// Report scripts are installation data: whatever their text, compiling and running them must end
// in a value or an error, never in a crash, a hang or an exhausted stack.
#include "platform/script/Script.h"
#include "platform/script/tests/ScriptTestSupport.h"

#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace ScriptFuzzTests {

using ScriptTests::TTestCell;

const char *const Samples[] = {
    "function AvgTicket(Cell: TSalesCell): Currency;\r\nbegin\r\n  if (Cell = nil) or (Cell.TicketCount = 0) then\r\n"
    "    Result := 0\r\n  else\r\n    Result := Cell.Amount / Cell.TicketCount;\r\nend;\r\n\r\nbegin\r\nend.",
    "function F(N: Integer): String;\nvar i: Integer; s: String;\nbegin\n  s := '';\n  for i := 1 to N do\n"
    "    case i mod 3 of 0: s := s + 'a'; 1, 2: s := s + #65; else s := 'x'; end;\n  Result := Copy(s, 2, 5) + Format('%d', [N]);\nend;",
    "var G: Integer;\nconst C = 3;\nfunction R(N: Integer): Integer; begin if N > 0 then Result := R(N - 1) + C else Result := G; end;\n"
    "procedure P; begin G := G + 1; end;\nfunction Q: Integer; begin P; repeat G := G * 2 until G > 100; Result := R(G mod 7); end;",
    "function D(Cell: TSalesCell): String; begin Result := FormatDateTime('dd/mm/yyyy', Cell.Day) + ' ' + "
    "FormatFloat('#,##0.00', Cell.Weight); Cell.MoneyActionID := Cell.Qty; Exit(Result + Cell.Name); end;",
    "function W: Double; var x: Double; begin x := 1; while x < 1e10 do begin x := x * 1.5; if x > 99 then Break; end; "
    "Result := Sqrt(x) + (3 in [1..5]); end;",
};

const char *const Vocabulary[] = {
    "function", "procedure", "begin", "end", "var", "const", "if", "then", "else", "case", "of", "for", "to", "downto",
    "do", "while", "repeat", "until", "exit", "break", "continue", "and", "or", "not", "div", "mod", "in", "nil",
    "Result", "Cell", "F", "G", "x", "i", ":", ";", ",", ".", "..", "(", ")", "[", "]", ":=", "=", "<>", "<", ">",
    "+", "-", "*", "/", "0", "1", "2.5", "$FF", "'a'", "''", "#13", "Integer", "Currency", "String", "TSalesCell",
    "Double", "Variant", "Cell.Amount", "Cell.Qty", "Copy", "Format", "IntToStr", "{", "}", "(*", "*)", "//", "\n",
    "'", "#", "@", "^", "try", "with", "Now", "EncodeDate", "Length", "Inc", "Dec(",
};

// Compiles the text and, when it compiles, calls every function with a cell, with nil and with a
// number, under a small step limit.
void Exercise(const QString &text)
{
    TScript script;
    script.RegisterClass(TTestCell::Published());
    script.SetStepLimit(2000);
    if (!script.Compile(text)) {
        EXPECT_FALSE(script.Error().Message.isEmpty());
        EXPECT_GE(script.Error().Line, 1);
        return;
    }
    TTestCell cell, odd;
    odd.FAmount = {std::numeric_limits<qint64>::max()};
    odd.FWeight = std::nan("");
    odd.FDay = 1e300;
    odd.FTickets = -1;
    const TScriptValue values[] = {TScriptValue::FromObject(&cell), TScriptValue::FromObject(&odd), TScriptValue::FromObject(nullptr),
                                   TScriptValue::FromInteger(5), TScriptValue::FromString(QStringLiteral("x"))};
    for (const QString &name : {QStringLiteral("AvgTicket"), QStringLiteral("F"), QStringLiteral("G"), QStringLiteral("Q"),
                                QStringLiteral("R"), QStringLiteral("D"), QStringLiteral("W"), QStringLiteral("P")}) {
        const int function = script.FindFunction(name);
        if (function < 0)
            continue;
        const int count = script.ParamCount(function);
        for (const TScriptValue &value : values) {
            std::vector<TScriptValue> args(size_t(count), value);
            script.Call(function, args.data(), count);
        }
    }
}

TEST(ScriptFuzz, TruncatedTexts)
{
    ScriptTests::TScriptLogCapture quiet;
    for (const char *sample : Samples) {
        const QString text = QString::fromLatin1(sample);
        Exercise(text);
        for (qsizetype cut = 0; cut < text.size(); ++cut)
            Exercise(text.left(cut));
    }
}

TEST(ScriptFuzz, MutatedTexts)
{
    ScriptTests::TScriptLogCapture quiet;
    std::mt19937 random(76);
    for (int round = 0; round < 1500; ++round) {
        QString text = QString::fromLatin1(Samples[random() % std::size(Samples)]);
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits && !text.isEmpty(); ++e) {
            const qsizetype at = qsizetype(random() % quint32(text.size()));
            switch (random() % 3) {
            case 0:
                text.remove(at, 1 + qsizetype(random() % 8));
                break;
            case 1:
                text.insert(at, QString::fromLatin1(Vocabulary[random() % std::size(Vocabulary)]));
                break;
            default:
                text[at] = QChar(char16_t(random() % 0x3000));
                break;
            }
        }
        Exercise(text);
    }
}

TEST(ScriptFuzz, RandomTexts)
{
    ScriptTests::TScriptLogCapture quiet;
    std::mt19937 random(1899);
    for (int round = 0; round < 1500; ++round) {
        QString text;
        const int words = int(random() % 60);
        for (int w = 0; w < words; ++w) {
            text += QString::fromLatin1(Vocabulary[random() % std::size(Vocabulary)]);
            text += u' ';
        }
        Exercise(text);
        // And raw characters, control codes and surrogates included.
        QString noise;
        for (int c = int(random() % 80); c > 0; --c)
            noise += QChar(char16_t(random() % 0x10000));
        Exercise(noise);
    }
}

// Texts built to exhaust the parser's or the walker's stack end in an error.
TEST(ScriptFuzz, DeepNesting)
{
    ScriptTests::TScriptLogCapture quiet;
    const QString open = QString(100000, u'(');
    const QString texts[] = {
        QStringLiteral("function F: Integer; begin Result := ") + open + u'1' + QString(100000, u')') + QStringLiteral("; end;"),
        QStringLiteral("function F: Integer; begin Result := ") + open,
        QStringLiteral("function F: Integer; begin ") + QStringLiteral("begin ").repeated(50000) + QStringLiteral("end; end;"),
        QStringLiteral("function F: Integer; begin Result := ") + QStringLiteral("- ").repeated(50000) + QStringLiteral("1; end;"),
        QStringLiteral("function F: Integer; begin Result := 1") + QStringLiteral(" + Result").repeated(50000) + QStringLiteral("; end;"),
        QStringLiteral("function F: Integer; begin ") + QStringLiteral("if True then ").repeated(50000) + QStringLiteral("Result := 1; end;"),
        QStringLiteral("function F: String; begin Result := Copy(").repeated(20000),
    };
    for (const QString &text : texts) {
        TScript script;
        EXPECT_FALSE(script.Compile(text)) << qPrintable(text.left(60));
        EXPECT_FALSE(script.Error().Message.isEmpty());
    }
    // The deepest tree a function may have, called recursively until the calls' limit stops it.
    QString deep = QStringLiteral("function F(N: Integer): Integer; begin Result := ");
    for (int i = 0; i < 95; ++i)
        deep += QStringLiteral("(1 + ");
    deep += QStringLiteral("F(N + 1)") + QString(95, u')') + QStringLiteral("; end;");
    TScript script;
    ASSERT_TRUE(script.Compile(deep)) << qPrintable(script.Error().Text());
    EXPECT_TRUE(script.Call(u"F", {TScriptValue::FromInteger(0)}).IsNull());
    EXPECT_EQ(script.FirstRunError().Message, "Too many nested calls");
}

} // namespace ScriptFuzzTests
