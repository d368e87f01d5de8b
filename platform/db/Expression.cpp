/*
 * Turns a dBASE expression, such as a filter or an index key, into a tree of nodes and computes
 * its value for one record at a time. The TExpression constructor runs a one-token-lookahead
 * parser over the text; each node gets its result type and width from its children as it is built,
 * so type errors between operands and wrong argument counts surface there, before a record is
 * read. Evaluation then walks the finished tree recursively, asking the TExprRecord for field
 * values, the record number and the deleted mark. Failures in parsing throw, while values that
 * cannot be computed become Null and comparisons that cannot be made become a plain true or false.
 * For index keys the tree can also be cut into parts of fixed width, with shortcuts for the common
 * forms built on a single field.
 */
#include "platform/db/Expression.h"

#include "platform/db/DbError.h"
#include "platform/db/TableFile.h"
#include "platform/db/ValueText.h"

#include <cmath>

// One node of the tree, held by shared pointer so that a key part can share a subtree with the
// expression it came from. Evaluation reads nodes without changing them.
struct TExprNode {
    enum TType { Literal, Field, Call, Binary, Unary };
    TType Type = Literal;
    TExprValue Value;               // literal
    bool Wildcard = false;          // a text literal that ended in '*' (the star removed)
    // Position in the field list given to the parser, -1 in nodes that are not fields. The tree
    // keeps no field names, so a record must number its fields the way that list did.
    int FieldIndex = -1;
    QString Name;                   // function name or operator
    std::vector<std::shared_ptr<TExprNode>> Args;
    // The type worked out by Analyse while parsing. A field value can still turn out Null at run
    // time, so evaluation checks the kind of each value again where it matters.
    TExprValue::TKind Kind = TExprValue::Null;
    // Characters a text result takes; 0 stands for an unknown width, as with a memo field. Number
    // fields carry their field length here too.
    int Width = 0;
};

namespace ExpressionDetail {

struct TToken {
    enum TType { End, Number, String, Ident, Symbol };
    TType Type = End;
    QString Str;
    // Tells [NAME] from 'NAME': both are String tokens, but the bracketed one may name a field.
    bool Bracketed = false;
};

// Recursive descent, one method per level, from loosest to tightest: OR, AND, NOT, comparison, +
// and -, * and /, unary minus, primary. Each method starts with FToken on its first token and
// returns with FToken on the first token it did not use. For example, NOT A = 1 OR B is read as
// (NOT (A = 1)) OR B.
class TParser {
public:
    TParser(const QString &text, const QList<TPhysicalField> &fields) : FText(text), FFields(fields)
    {
        // Loads the first token, which the parse methods expect to find in FToken. An unreadable
        // first token therefore throws from the constructor.
        Advance();
    }

    std::shared_ptr<TExprNode> ParseAll()
    {
        auto node = ParseOr();
        // A complete expression may be followed by more text, as in "A B"; without this check the
        // rest would be dropped silently.
        if (FToken.Type != TToken::End)
            Fail(QStringLiteral("unexpected \"%1\"").arg(FToken.Str));
        return node;
    }

private:
    [[noreturn]] void Fail(const QString &what) const
    {
        throw EDBEngineError(TDbErrorCode::InvalidExpression,
                             QStringLiteral("The expression \"%1\" is not valid: %2.").arg(FText, what));
    }

    void SkipBlanks()
    {
        while (FPos < FText.size() && FText[FPos].isSpace())
            ++FPos;
    }

    // Reads the next token into FToken and moves FPos behind it. At the end of the text the token
    // stays End, so calling it again there does no harm.
    void Advance()
    {
        SkipBlanks();
        FToken = TToken();
        if (FPos >= FText.size())
            return;
        const QChar c = FText[FPos];
        // A text runs to the next closing character of the same sort and has no escapes. A quote
        // of one sort can therefore stand inside quotes of the other, as in "it's".
        if (c == u'\'' || c == u'"' || c == u'[') {
            const QChar close = c == u'[' ? u']' : c;
            const qsizetype end = FText.indexOf(close, FPos + 1);
            if (end < 0)
                Fail(QStringLiteral("a text is not closed"));
            FToken.Type = TToken::String;
            FToken.Str = FText.mid(FPos + 1, end - FPos - 1);
            FToken.Bracketed = c == u'[';
            FPos = end + 1;
            return;
        }
        // A dot starts a number only when a digit follows, which leaves .T. and .AND. to the
        // branch for dotted words.
        if (c.isDigit() || (c == u'.' && FPos + 1 < FText.size() && FText[FPos + 1].isDigit())) {
            qsizetype end = FPos;
            while (end < FText.size() && (FText[end].isDigit() || FText[end] == u'.'))
                ++end;
            if (end < FText.size() && (FText[end] == u'e' || FText[end] == u'E')) {
                qsizetype exp = end + 1;
                if (exp < FText.size() && (FText[exp] == u'+' || FText[exp] == u'-'))
                    ++exp;
                // The exponent belongs to the number only if a digit follows the E and its
                // optional sign: 1.5E-3 is one token, while 2EX gives the number 2 and the word
                // EX.
                if (exp < FText.size() && FText[exp].isDigit()) {
                    end = exp;
                    while (end < FText.size() && FText[end].isDigit())
                        ++end;
                }
            }
            FToken.Type = TToken::Number;
            FToken.Str = FText.mid(FPos, end - FPos);
            FPos = end;
            return;
        }
        if (c.isLetter() || c == u'_') {
            qsizetype end = FPos;
            while (end < FText.size() && (FText[end].isLetterOrNumber() || FText[end] == u'_'))
                ++end;
            FToken.Type = TToken::Ident;
            FToken.Str = FText.mid(FPos, end - FPos);
            FPos = end;
            // "ALIAS->FIELD": the alias names this table.
            if (FText.mid(FPos, 2) == QLatin1String("->")) {
                FPos += 2;
                // Reads the name after the arrow over the alias, so CUST->NAME yields the token
                // NAME. The alias itself is not compared with anything.
                Advance();
                if (FToken.Type != TToken::Ident)
                    Fail(QStringLiteral("a field name must follow \"->\""));
            }
            return;
        }
        if (c == u'.') {
            // .AND. .OR. .NOT. .T. .F.
            const qsizetype end = FText.indexOf(u'.', FPos + 1);
            if (end > FPos + 1) {
                const QString word = FText.mid(FPos + 1, end - FPos - 1).toUpper();
                if (word == QLatin1String("AND") || word == QLatin1String("OR") || word == QLatin1String("NOT")
                    || word == QLatin1String("T") || word == QLatin1String("F") || word == QLatin1String("Y")
                    || word == QLatin1String("N")) {
                    FToken.Type = TToken::Ident;
                    // The dots stay in the token, in upper case, so that .T. cannot be confused
                    // with a field called T.
                    FToken.Str = u'.' + word + u'.';
                    FPos = end + 1;
                    return;
                }
            }
        }
        // Tried before the single characters; otherwise "<=" would come out as "<" followed by
        // "=".
        static const char *const twoChar[] = {"<>", "<=", ">=", "==", "!=", "**"};
        for (const char *op : twoChar)
            if (FText.mid(FPos, 2) == QLatin1String(op)) {
                FToken.Type = TToken::Symbol;
                FToken.Str = QString::fromLatin1(op);
                FPos += 2;
                return;
            }
        if (QStringLiteral("=<>#+-*/(),!$").contains(c)) {
            FToken.Type = TToken::Symbol;
            FToken.Str = c;
            ++FPos;
            return;
        }
        Fail(QStringLiteral("the character \"%1\" is not allowed").arg(c));
    }

    bool IsWord(const char *word) const
    {
        return FToken.Type == TToken::Ident && FToken.Str.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool IsSymbol(const char *symbol) const
    {
        return FToken.Type == TToken::Symbol && FToken.Str == QLatin1String(symbol);
    }

    // Builds an operator node from two finished operands. Analyse runs last because it reads the
    // types of both operands, which their own construction has already set.
    std::shared_ptr<TExprNode> MakeBinary(const QString &op, std::shared_ptr<TExprNode> left, std::shared_ptr<TExprNode> right)
    {
        auto node = std::make_shared<TExprNode>();
        node->Type = TExprNode::Binary;
        node->Name = op;
        node->Args = {std::move(left), std::move(right)};
        Analyse(*node);
        return node;
    }

    std::shared_ptr<TExprNode> ParseOr()
    {
        auto left = ParseAnd();
        // The loop joins to the left, so A OR B OR C becomes (A OR B) OR C, and evaluation stops
        // at the first true operand from the left.
        while (IsWord("OR") || IsWord(".OR.")) {
            Advance();
            left = MakeBinary(QStringLiteral("OR"), left, ParseAnd());
        }
        return left;
    }

    std::shared_ptr<TExprNode> ParseAnd()
    {
        auto left = ParseNot();
        while (IsWord("AND") || IsWord(".AND.")) {
            Advance();
            left = MakeBinary(QStringLiteral("AND"), left, ParseNot());
        }
        return left;
    }

    // NOT calls itself for its operand, which permits NOT NOT A, and otherwise hands over to the
    // comparison level, so it negates a whole comparison rather than its left side.
    std::shared_ptr<TExprNode> ParseNot()
    {
        if (IsWord("NOT") || IsWord(".NOT.") || IsSymbol("!")) {
            Advance();
            auto node = std::make_shared<TExprNode>();
            node->Type = TExprNode::Unary;
            node->Name = QStringLiteral("NOT");
            node->Args = {ParseNot()};
            Analyse(*node);
            return node;
        }
        return ParseComparison();
    }

    // Accepts at most one comparison. In A < B < C the second "<" is left over and is reported as
    // unexpected by the caller that finds it; a comparison in parentheses may be compared again.
    std::shared_ptr<TExprNode> ParseComparison()
    {
        auto left = ParseAdditive();
        static const char *const ops[] = {"=", "==", "<>", "!=", "#", "<", ">", "<=", ">=", "$"};
        for (const char *op : ops)
            if (IsSymbol(op)) {
                QString name = QString::fromLatin1(op);
                // Spellings with the same meaning are folded into "=" and "<>", the two names that
                // EvaluateComparison tests for equality.
                if (name == QLatin1String("==") )
                    name = QStringLiteral("=");
                if (name == QLatin1String("!=") || name == QLatin1String("#"))
                    name = QStringLiteral("<>");
                Advance();
                return MakeBinary(name, left, ParseAdditive());
            }
        return left;
    }

    std::shared_ptr<TExprNode> ParseAdditive()
    {
        auto left = ParseTerm();
        while (IsSymbol("+") || IsSymbol("-")) {
            // Copied before Advance replaces FToken. The loop makes subtraction group from the
            // left: 10 - 3 - 2 is (10 - 3) - 2 = 5.
            const QString op = FToken.Str;
            Advance();
            left = MakeBinary(op, left, ParseTerm());
        }
        return left;
    }

    std::shared_ptr<TExprNode> ParseTerm()
    {
        auto left = ParseUnary();
        while (IsSymbol("*") || IsSymbol("/")) {
            const QString op = FToken.Str;
            Advance();
            left = MakeBinary(op, left, ParseUnary());
        }
        return left;
    }

    // The minus binds tighter than * and /, so -A * B is (-A) * B. It builds a node even before a
    // plain number, so -1 is not a literal for the functions that demand one.
    std::shared_ptr<TExprNode> ParseUnary()
    {
        if (IsSymbol("-")) {
            Advance();
            auto node = std::make_shared<TExprNode>();
            node->Type = TExprNode::Unary;
            node->Name = QStringLiteral("-");
            node->Args = {ParseUnary()};
            Analyse(*node);
            return node;
        }
        return ParsePrimary();
    }

    // Compares names without regard to case and returns the first match, or -1.
    int FindField(const QString &name) const
    {
        for (int i = 0; i < FFields.size(); ++i)
            if (FFields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    std::shared_ptr<TExprNode> FieldNode(int index)
    {
        auto node = std::make_shared<TExprNode>();
        node->Type = TExprNode::Field;
        node->FieldIndex = index;
        Analyse(*node);
        return node;
    }

    std::shared_ptr<TExprNode> LiteralNode(TExprValue value)
    {
        auto node = std::make_shared<TExprNode>();
        node->Type = TExprNode::Literal;
        node->Value = std::move(value);
        Analyse(*node);
        return node;
    }

    std::shared_ptr<TExprNode> ParsePrimary()
    {
        // Counts the primaries open inside one another, not those in the whole text: a long sum
        // stays shallow, while each parenthesis or function argument adds a level. A hundred
        // levels pass and the next is refused, which bounds this recursion.
        if (++FDepth > 100)
            Fail(QStringLiteral("it nests too deeply"));
        // Lowers the depth on each way out of this method, including the early returns and a throw
        // from a nested call.
        struct TLeave {
            int &Depth;
            ~TLeave() { --Depth; }
        } leave{FDepth};
        if (IsSymbol("(")) {
            Advance();
            auto node = ParseOr();
            if (!IsSymbol(")"))
                Fail(QStringLiteral("\")\" is missing"));
            Advance();
            return node;
        }
        if (FToken.Type == TToken::Number) {
            bool ok = false;
            const double number = FToken.Str.toDouble(&ok);
            if (!ok)
                Fail(QStringLiteral("\"%1\" is not a number").arg(FToken.Str));
            Advance();
            return LiteralNode(TExprValue::MakeNumber(number));
        }
        if (FToken.Type == TToken::String) {
            const QString text = FToken.Str;
            const bool bracketed = FToken.Bracketed;
            Advance();
            // A bracketed name that matches a field is that field; otherwise it is an ordinary
            // text. This also reaches fields whose names contain blanks or equal a reserved word,
            // such as [TRUE].
            if (bracketed) {
                const int field = FindField(text);
                if (field >= 0)
                    return FieldNode(field);
            }
            auto node = LiteralNode(TExprValue::MakeText(text));
            if (text.endsWith(u'*')) {
                // The star stays in the stored value; EvaluateComparison cuts it off when it
                // compares by prefix. Under foNoPartialCompare it counts as an ordinary character.
                node->Wildcard = true;
            }
            return node;
        }
        if (FToken.Type == TToken::Ident) {
            const QString word = FToken.Str;
            const QString upper = word.toUpper();
            if (upper == QLatin1String(".T.") || upper == QLatin1String(".Y.") || upper == QLatin1String("TRUE")) {
                Advance();
                return LiteralNode(TExprValue::MakeLogical(true));
            }
            if (upper == QLatin1String(".F.") || upper == QLatin1String(".N.") || upper == QLatin1String("FALSE")) {
                Advance();
                return LiteralNode(TExprValue::MakeLogical(false));
            }
            // A field that is really called NULL takes precedence over the constant.
            if (upper == QLatin1String("NULL") && FindField(word) < 0) {
                Advance();
                return LiteralNode(TExprValue());
            }
            Advance();
            // The parenthesis decides between function and field, so a field named LEFT can still
            // be used as long as no "(" follows it.
            if (IsSymbol("(")) {
                Advance();
                auto node = std::make_shared<TExprNode>();
                node->Type = TExprNode::Call;
                // Stored in upper case because Analyse and EvaluateCall compare function names
                // exactly.
                node->Name = upper;
                if (!IsSymbol(")")) {
                    node->Args.push_back(ParseOr());
                    while (IsSymbol(",")) {
                        Advance();
                        node->Args.push_back(ParseOr());
                    }
                }
                if (!IsSymbol(")"))
                    Fail(QStringLiteral("\")\" is missing after the arguments of %1").arg(word));
                Advance();
                Analyse(*node);
                return node;
            }
            const int field = FindField(word);
            if (field < 0)
                Fail(QStringLiteral("there is no field \"%1\"").arg(word));
            return FieldNode(field);
        }
        Fail(FToken.Type == TToken::End ? QStringLiteral("it ends too early")
                                        : QStringLiteral("unexpected \"%1\"").arg(FToken.Str));
    }

    static bool IsLiteralNumber(const TExprNode &node)
    {
        return node.Type == TExprNode::Literal && node.Value.Kind == TExprValue::Number;
    }

    // Sets Kind and Width of one node from its arguments, which must be analysed already. It also
    // checks argument counts and the arguments that have to be literals, and evaluation relies on
    // that: it indexes Args and reads literal values without testing them again.
    void Analyse(TExprNode &node)
    {
        using K = TExprValue;
        switch (node.Type) {
        case TExprNode::Literal:
            node.Kind = node.Value.Kind;
            node.Width = node.Value.Kind == K::Text ? int(node.Value.Str.size()) : 0;
            return;
        case TExprNode::Field: {
            const TPhysicalField &field = FFields[node.FieldIndex];
            switch (field.DataType) {
            case ftString:
                node.Kind = K::Text;
                node.Width = field.Length;
                break;
            case ftMemo:
            case ftBlob:
            case ftGraphic:
            case ftBytes:
                node.Kind = K::Text;
                // Width stays 0 because the length of such a value differs from record to record.
                // KeyParts refuses a part of this kind.
                break;
            case ftDate:
            case ftDateTime:
                node.Kind = K::Date;
                break;
            case ftBoolean:
                node.Kind = K::Logical;
                break;
            default:
                node.Kind = K::Number;
                node.Width = field.Length;
                break;
            }
            return;
        }
        case TExprNode::Unary:
            node.Kind = node.Name == QLatin1String("NOT") ? K::Logical : K::Number;
            return;
        case TExprNode::Binary: {
            const TExprNode &l = *node.Args[0];
            const TExprNode &r = *node.Args[1];
            const QString &op = node.Name;
            // The allowed pairs are text with text, a date plus or minus a number, a date minus a
            // date, and numbers. The NULL constant is accepted where a number could stand; the
            // result is then computed as Null.
            if (op == QLatin1String("+") || op == QLatin1String("-")) {
                if (l.Kind == K::Text && r.Kind == K::Text) {
                    node.Kind = K::Text;
                    node.Width = l.Width + r.Width;
                } else if (l.Kind == K::Date && r.Kind == K::Number) {
                    node.Kind = K::Date;
                } else if (op == QLatin1String("-") && l.Kind == K::Date && r.Kind == K::Date) {
                    node.Kind = K::Number;
                } else if ((l.Kind == K::Number || l.Kind == K::Null) && (r.Kind == K::Number || r.Kind == K::Null)) {
                    node.Kind = K::Number;
                } else {
                    Fail(QStringLiteral("\"%1\" joins values of different types").arg(op));
                }
            } else if (op == QLatin1String("*") || op == QLatin1String("/")) {
                node.Kind = K::Number;
            } else {
                // Comparisons, AND and OR end up here whatever their operand types; operands that
                // do not fit together are settled per record during evaluation.
                node.Kind = K::Logical;
            }
            return;
        }
        case TExprNode::Call: {
            const QString &f = node.Name;
            const auto argc = node.Args.size();
            auto need = [&](size_t minArgs, size_t maxArgs) {
                if (argc < minArgs || argc > maxArgs)
                    Fail(QStringLiteral("%1 takes %2 argument(s)").arg(f).arg(minArgs));
            };
            // Returns the fallback when the argument is absent and fails when it is not a literal
            // number. The value must be known at parse time because it fixes the width of the
            // result, which cannot depend on the record.
            auto literalInt = [&](size_t index, int fallback) {
                if (index >= argc)
                    return fallback;
                if (!IsLiteralNumber(*node.Args[index]))
                    Fail(QStringLiteral("%1 needs a whole number as argument %2").arg(f).arg(index + 1));
                return int(node.Args[index]->Value.Num);
            };
            if (f == QLatin1String("UPPER") || f == QLatin1String("LOWER") || f == QLatin1String("TRIM")
                || f == QLatin1String("RTRIM") || f == QLatin1String("LTRIM") || f == QLatin1String("ALLTRIM")) {
                need(1, 1);
                node.Kind = K::Text;
                // Trimming can shorten the value, but the width remains that of the argument, the
                // most the result can take.
                node.Width = node.Args[0]->Width;
            } else if (f == QLatin1String("DTOS") || f == QLatin1String("DTOC")) {
                need(1, 1);
                node.Kind = K::Text;
                // Both date forms, yyyyMMdd and MM/dd/yy, have 8 characters, and a missing date
                // gives 8 blanks.
                node.Width = 8;
            } else if (f == QLatin1String("STR")) {
                need(1, 3);
                node.Kind = K::Text;
                node.Width = literalInt(1, 10);
                // Called for its check alone: EvaluateCall and KeyParts later read the decimals
                // straight from this argument's literal value.
                literalInt(2, 0);
                if (node.Width < 1 || node.Width > 64)
                    Fail(QStringLiteral("STR needs a width from 1 to 64"));
            } else if (f == QLatin1String("VAL")) {
                need(1, 1);
                node.Kind = K::Number;
            } else if (f == QLatin1String("SUBSTR")) {
                need(2, 3);
                node.Kind = K::Text;
                const int start = literalInt(1, 1);
                // Without a length the result runs to the end of the argument: for a field of 10
                // characters and start 4 the width is 10 - 4 + 1 = 7.
                node.Width = argc == 3 ? literalInt(2, 0) : qMax(0, node.Args[0]->Width - start + 1);
            } else if (f == QLatin1String("LEFT") || f == QLatin1String("RIGHT")) {
                need(2, 2);
                node.Kind = K::Text;
                node.Width = literalInt(1, 0);
            } else if (f == QLatin1String("IIF")) {
                need(3, 3);
                node.Kind = node.Args[1]->Kind;
                // Wide enough for either branch: IIF(A, 'YES', 'NO') has width 3.
                node.Width = qMax(node.Args[1]->Width, node.Args[2]->Width);
            } else if (f == QLatin1String("DELETED")) {
                need(0, 0);
                node.Kind = K::Logical;
            } else if (f == QLatin1String("RECNO")) {
                need(0, 0);
                node.Kind = K::Number;
            } else {
                Fail(QStringLiteral("the function %1 is not known").arg(f));
            }
            return;
        }
        }
    }

    QString FText;
    // A reference, so the list must outlive the parser. The finished nodes hold an index and
    // copied widths, not this list.
    const QList<TPhysicalField> &FFields;
    qsizetype FPos = 0;
    TToken FToken;
    int FDepth = 0;
};

// Counts Null and text of nothing but blanks as blank. A number 0 and a logical false are values,
// not blanks.
bool IsBlank(const TExprValue &value)
{
    if (value.Kind == TExprValue::Null)
        return true;
    if (value.Kind == TExprValue::Text)
        return RightTrimmed(value.Str).isEmpty();
    return false;
}

// Converts a value for arithmetic and comparison; ok becomes false for Null and for text that is
// not wholly a number. Logicals count as 1 or 0 and dates as their Julian day.
double ToNumber(const TExprValue &value, bool &ok)
{
    ok = true;
    switch (value.Kind) {
    case TExprValue::Number: return value.Num;
    case TExprValue::Logical: return value.Flag ? 1 : 0;
    case TExprValue::Text: return value.Str.trimmed().toDouble(&ok);
    case TExprValue::Date: return double(value.Day.toJulianDay());
    case TExprValue::Null: ok = false; return 0;
    }
    return 0;
}

// Compares two values; false when they cannot be compared (a Null, mismatched types).
bool CompareValues(const TExprValue &a, const TExprValue &b, TFilterOptions options, int &result)
{
    using K = TExprValue;
    if (a.Kind == K::Null || b.Kind == K::Null)
        return false;
    if (a.Kind == K::Text && b.Kind == K::Text) {
        // Trailing blanks are removed from both sides because dBASE fields are padded: "AB   "
        // equals "AB".
        result = QString::compare(RightTrimmed(a.Str), RightTrimmed(b.Str),
                                  options & foCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return true;
    }
    // One date is enough to make this a date comparison. Text on the other side is read as a date;
    // a number or logical there leaves an invalid date, so the two cannot be compared.
    if (a.Kind == K::Date || b.Kind == K::Date) {
        const QDate da = a.Kind == K::Date ? a.Day : a.Kind == K::Text ? DateFromText(a.Str) : QDate();
        const QDate db = b.Kind == K::Date ? b.Day : b.Kind == K::Text ? DateFromText(b.Str) : QDate();
        if (!da.isValid() || !db.isValid())
            return false;
        result = da < db ? -1 : da > db ? 1 : 0;
        return true;
    }
    if (a.Kind == K::Logical || b.Kind == K::Logical) {
        if (a.Kind != b.Kind)
            return false;
        // Gives -1, 0 or 1, with false before true.
        result = int(a.Flag) - int(b.Flag);
        return true;
    }
    bool okA = false;
    bool okB = false;
    // What remains is two numbers, or a number with a text that is read as one: the text "12"
    // equals 12, and "abc" cannot be compared.
    const double na = ToNumber(a, okA);
    const double nb = ToNumber(b, okB);
    if (!okA || !okB)
        return false;
    result = na < nb ? -1 : na > nb ? 1 : 0;
    return true;
}

// Declared ahead because comparisons and function calls evaluate their arguments through it, and
// it calls them in turn.
TExprValue Evaluate(const TExprNode &node, TExprRecord &record, TFilterOptions options);

// Decides a comparison in steps whose order matters: Null first, then containment, then the prefix
// match, then the general comparison. The result is Logical in each case, so conditions above it
// never meet a Null from here.
TExprValue EvaluateComparison(const TExprNode &node, TExprRecord &record, TFilterOptions options)
{
    const QString &op = node.Name;
    const TExprNode &rightNode = *node.Args[1];
    const TExprValue left = Evaluate(*node.Args[0], record, options);
    const TExprValue right = Evaluate(rightNode, record, options);
    const bool equality = op == QLatin1String("=") || op == QLatin1String("<>");
    // "= NULL" / "<> NULL": a blank value counts as Null, as the engine shows blank fields.
    if (equality && (right.Kind == TExprValue::Null || left.Kind == TExprValue::Null)) {
        const bool bothBlank = IsBlank(left) && IsBlank(right);
        // A field of blanks = NULL is true and 0 = NULL is false; "<>" gives the opposite. For "<"
        // and the other orderings Null is handled by the failed comparison further down.
        return TExprValue::MakeLogical(op == QLatin1String("=") ? bothBlank : !bothBlank);
    }
    // Asks whether the left text occurs within the right one, as in 'BC' $ 'ABCD'. The left side
    // loses its trailing blanks first, or a padded field would hardly be found.
    if (op == QLatin1String("$")) {
        if (left.Kind != TExprValue::Text || right.Kind != TExprValue::Text)
            return TExprValue::MakeLogical(false);
        return TExprValue::MakeLogical(
            right.Str.contains(RightTrimmed(left.Str), options & foCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive));
    }
    // "NAME = 'AB*'": begins with "AB".
    if (equality && rightNode.Wildcard && !(options & foNoPartialCompare) && left.Kind == TExprValue::Text) {
        // Drops the star: 'AB*' leaves the prefix "AB", and '*' alone leaves an empty prefix that
        // fits any text. The star has this meaning only in a literal on the right-hand side.
        const QString prefix = right.Str.left(right.Str.size() - 1);
        const bool match = RightTrimmed(left.Str).startsWith(
            prefix, options & foCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return TExprValue::MakeLogical(op == QLatin1String("=") ? match : !match);
    }
    int result = 0;
    // Values that cannot be compared are unequal: "<>" is true and each other operator false. So
    // NUM <> 'abc' holds for a number field, while NUM < 'abc' does not.
    if (!CompareValues(left, right, options, result))
        return TExprValue::MakeLogical(op == QLatin1String("<>"));
    if (op == QLatin1String("="))
        return TExprValue::MakeLogical(result == 0);
    if (op == QLatin1String("<>"))
        return TExprValue::MakeLogical(result != 0);
    if (op == QLatin1String("<"))
        return TExprValue::MakeLogical(result < 0);
    if (op == QLatin1String(">"))
        return TExprValue::MakeLogical(result > 0);
    if (op == QLatin1String("<="))
        return TExprValue::MakeLogical(result <= 0);
    return TExprValue::MakeLogical(result >= 0);
}

// Reduces a value to a condition: a logical by its flag, a number by being nonzero. Null, text and
// dates count as false, so a record whose filter yields Null is not matched.
bool Truth(const TExprValue &value)
{
    if (value.Kind == TExprValue::Logical)
        return value.Flag;
    if (value.Kind == TExprValue::Number)
        return value.Num != 0;
    return false;
}

// Brings a text to exactly the given width by cutting or by adding blanks on the right; a width of
// 0 or less leaves it as it is.
QString PadText(const QString &text, int width)
{
    if (width <= 0)
        return text;
    return text.size() >= width ? text.left(width) : text.leftJustified(width, u' ');
}

TExprValue EvaluateCall(const TExprNode &node, TExprRecord &record, TFilterOptions options)
{
    const QString &f = node.Name;
    // Arguments are evaluated on request, not up front, so IIF evaluates just its condition and
    // the branch it takes.
    auto arg = [&](size_t i) { return Evaluate(*node.Args[i], record, options); };
    auto text = [&](size_t i) {
        const TExprValue v = arg(i);
        // An argument that is not text, Null included, counts as an empty text.
        return v.Kind == TExprValue::Text ? v.Str : QString();
    };
    if (f == QLatin1String("UPPER"))
        return TExprValue::MakeText(text(0).toUpper());
    if (f == QLatin1String("LOWER"))
        return TExprValue::MakeText(text(0).toLower());
    if (f == QLatin1String("TRIM") || f == QLatin1String("RTRIM"))
        return TExprValue::MakeText(RightTrimmed(text(0)));
    if (f == QLatin1String("LTRIM")) {
        QString s = text(0);
        qsizetype start = 0;
        // Removes leading spaces only, whereas ALLTRIM goes through trimmed(), which takes other
        // white space off both ends as well.
        while (start < s.size() && s[start] == u' ')
            ++start;
        return TExprValue::MakeText(s.mid(start));
    }
    if (f == QLatin1String("ALLTRIM"))
        return TExprValue::MakeText(text(0).trimmed());
    if (f == QLatin1String("DTOS") || f == QLatin1String("DTOC")) {
        const TExprValue v = arg(0);
        // Eight blanks keep the width promised by Analyse and, in DTOS form, sort before any dated
        // value.
        if (v.Kind != TExprValue::Date || !v.Day.isValid())
            return TExprValue::MakeText(QString(8, u' '));
        return TExprValue::MakeText(v.Day.toString(f == QLatin1String("DTOS") ? QStringLiteral("yyyyMMdd")
                                                                               : QStringLiteral("MM/dd/yy")));
    }
    if (f == QLatin1String("STR")) {
        const TExprValue v = arg(0);
        bool ok = false;
        const double number = ToNumber(v, ok);
        const int decimals = node.Args.size() > 2 ? int(node.Args[2]->Value.Num) : 0;
        // Null and text that is no number are written as 0, the same as EvaluatePart does for a
        // Null field.
        return TExprValue::MakeText(TExpression::FormatStr(ok ? number : 0, node.Width, decimals));
    }
    if (f == QLatin1String("VAL")) {
        bool ok = false;
        const double number = text(0).trimmed().toDouble(&ok);
        // The whole text must be a number: "12" gives 12, but "12AB" gives 0.
        return TExprValue::MakeNumber(ok ? number : 0);
    }
    if (f == QLatin1String("SUBSTR")) {
        const QString s = text(0);
        const int start = int(node.Args[1]->Value.Num);
        // Positions count from 1 in the expression and from 0 in QString: SUBSTR(NAME, 3, 4) on
        // "ABCDEFG" takes mid(2, 4), "CDEF". A source that ends early is filled with blanks.
        return TExprValue::MakeText(PadText(s.mid(qMax(0, start - 1), node.Width), node.Width));
    }
    if (f == QLatin1String("LEFT"))
        return TExprValue::MakeText(PadText(text(0).left(node.Width), node.Width));
    if (f == QLatin1String("RIGHT")) {
        const QString s = text(0);
        return TExprValue::MakeText(PadText(s.right(node.Width), node.Width));
    }
    if (f == QLatin1String("IIF"))
        return Truth(arg(0)) ? arg(1) : arg(2);
    if (f == QLatin1String("DELETED"))
        return TExprValue::MakeLogical(record.IsDeleted());
    if (f == QLatin1String("RECNO"))
        return TExprValue::MakeNumber(double(record.RecordNumber()));
    return TExprValue();
}

TExprValue Evaluate(const TExprNode &node, TExprRecord &record, TFilterOptions options)
{
    using K = TExprValue;
    switch (node.Type) {
    case TExprNode::Literal:
        if (node.Wildcard)
            return node.Value; // the comparison looks at the star itself
        return node.Value;
    case TExprNode::Field:
        return record.FieldValue(node.FieldIndex);
    case TExprNode::Call:
        return EvaluateCall(node, record, options);
    case TExprNode::Unary: {
        const TExprValue v = Evaluate(*node.Args[0], record, options);
        // Null counts as false here, so NOT of a Null value is true.
        if (node.Name == QLatin1String("NOT"))
            return K::MakeLogical(!Truth(v));
        bool ok = false;
        const double n = ToNumber(v, ok);
        return ok ? K::MakeNumber(-n) : K();
    }
    case TExprNode::Binary: {
        const QString &op = node.Name;
        if (op == QLatin1String("AND")) {
            // The right side is evaluated only when the left one is true; OR below works the other
            // way round. This saves field reads on records already decided.
            if (!Truth(Evaluate(*node.Args[0], record, options)))
                return K::MakeLogical(false);
            return K::MakeLogical(Truth(Evaluate(*node.Args[1], record, options)));
        }
        if (op == QLatin1String("OR")) {
            if (Truth(Evaluate(*node.Args[0], record, options)))
                return K::MakeLogical(true);
            return K::MakeLogical(Truth(Evaluate(*node.Args[1], record, options)));
        }
        // AND and OR have returned above, so a Logical node at this point is a comparison.
        if (node.Kind == K::Logical)
            return EvaluateComparison(node, record, options);
        const TExprValue l = Evaluate(*node.Args[0], record, options);
        const TExprValue r = Evaluate(*node.Args[1], record, options);
        if (node.Kind == K::Text) {
            if (op == QLatin1String("+"))
                return K::MakeText(l.Str + r.Str);
            // dBASE "-": the blanks of the left part move to the end.
            const QString trimmed = RightTrimmed(l.Str);
            // "AB  " - "CD" gives "ABCD  ": the length stays the sum of both parts, which is the
            // width Analyse worked out.
            return K::MakeText(trimmed + r.Str + QString(l.Str.size() - trimmed.size(), u' '));
        }
        if (node.Kind == K::Date) {
            if (l.Kind != K::Date || !l.Day.isValid())
                return K();
            bool ok = false;
            const double days = ToNumber(r, ok);
            // Whole days are added; the conversion to qint64 drops a fraction, so 2.7 moves the
            // date by 2 days in either direction.
            return K::MakeDate(l.Day.addDays(qint64(op == QLatin1String("+") ? days : -days)));
        }
        if (l.Kind == K::Date && r.Kind == K::Date) {
            if (!l.Day.isValid() || !r.Day.isValid())
                return K();
            // daysTo counts from the right date to the left one, so 10 March minus 1 March is 9
            // and the reverse is -9.
            return K::MakeNumber(double(r.Day.daysTo(l.Day)));
        }
        bool okL = false;
        bool okR = false;
        const double a = ToNumber(l, okL);
        const double b = ToNumber(r, okR);
        // A Null on either side makes the result Null, which travels up through further arithmetic
        // until a comparison or Truth settles it.
        if (!okL || !okR)
            return K();
        if (op == QLatin1String("+"))
            return K::MakeNumber(a + b);
        if (op == QLatin1String("-"))
            return K::MakeNumber(a - b);
        if (op == QLatin1String("*"))
            return K::MakeNumber(a * b);
        // Division by zero yields Null instead of an infinity, so one such record does not stop a
        // scan.
        return b == 0 ? K() : K::MakeNumber(a / b);
    }
    }
    return K();
}

// Flattens a text sum into its operands from left to right, whatever the parentheses: A + (B + C)
// gives A, B, C. A "-" stays whole because it moves blanks from its left part behind its right
// one, so its operands cannot be produced separately.
void CollectSum(const std::shared_ptr<TExprNode> &node, std::vector<std::shared_ptr<TExprNode>> &parts)
{
    if (node->Type == TExprNode::Binary && node->Name == QLatin1String("+") && node->Kind == TExprValue::Text) {
        CollectSum(node->Args[0], parts);
        CollectSum(node->Args[1], parts);
        return;
    }
    parts.push_back(node);
}

} // namespace ExpressionDetail

// Parses at once and throws EDBEngineError for an empty or invalid text, so a constructed
// expression has a complete tree. The field list is needed only during this call.
TExpression::TExpression(const QString &text, const QList<TPhysicalField> &fields) : FText(text.trimmed())
{
    if (FText.isEmpty())
        throw EDBEngineError(TDbErrorCode::InvalidExpression, QStringLiteral("The expression is empty."));
    ExpressionDetail::TParser parser(FText, fields);
    FRoot = parser.ParseAll();
}

TExpression::~TExpression() = default;
// Moving hands over the tree. The source is left without a root and must not be evaluated or
// queried until it is assigned again.
TExpression::TExpression(TExpression &&) noexcept = default;
TExpression &TExpression::operator=(TExpression &&) noexcept = default;

TExprValue TExpression::Evaluate(TExprRecord &record, TFilterOptions options) const
{
    return ExpressionDetail::Evaluate(*FRoot, record, options);
}

// Applies the Truth rules to the result, so an expression of type text or date matches no record.
bool TExpression::Matches(TExprRecord &record, TFilterOptions options) const
{
    return ExpressionDetail::Truth(Evaluate(record, options));
}

TExprValue::TKind TExpression::ResultKind() const
{
    return FRoot->Kind;
}

// The width set at parse time, not that of a particular value; 0 where no width is known or kept,
// as for dates and logicals.
int TExpression::ResultWidth() const
{
    return FRoot->Width;
}

bool TExpression::IsCondition() const
{
    return FRoot->Kind == TExprValue::Logical;
}

// Searches the whole tree with its own stack and finds RECNO even in an IIF branch or behind an
// AND that a given record would not reach.
bool TExpression::UsesRecordNumber() const
{
    std::vector<const TExprNode *> open{FRoot.get()};
    while (!open.empty()) {
        const TExprNode *node = open.back();
        open.pop_back();
        if (node->Type == TExprNode::Call && node->Name == QLatin1String("RECNO"))
            return true;
        for (const auto &arg : node->Args)
            open.push_back(arg.get());
    }
    return false;
}

// Splits a key into consecutive parts of fixed width. UPPER(NAME) + DTOS(DAY) with a NAME of 20
// characters gives an UpperField part of 20 and a DtosField part of 8. The parts come in key
// order, and each shares its subtree, which stays alive with it.
std::vector<TExpression::TKeyPart> TExpression::KeyParts() const
{
    std::vector<TKeyPart> result;
    if (FRoot->Kind != TExprValue::Text) {
        TKeyPart part;
        // A key that is not text is a single part: 8 wide for a number or date, and one text
        // character for a logical.
        part.Kind = FRoot->Kind == TExprValue::Logical ? TExprValue::Text : FRoot->Kind;
        part.Width = part.Kind == TExprValue::Text ? 1 : 8;
        part.Node = FRoot;
        if (FRoot->Type == TExprNode::Field && FRoot->Kind != TExprValue::Logical) {
            part.Form = TKeyPart::Field;
            part.FieldIndex = FRoot->FieldIndex;
        }
        result.push_back(part);
        return result;
    }
    std::vector<std::shared_ptr<TExprNode>> nodes;
    ExpressionDetail::CollectSum(FRoot, nodes);
    for (const auto &node : nodes) {
        TKeyPart part;
        part.Kind = TExprValue::Text;
        part.Width = node->Width;
        part.Node = node;
        if (node->Type == TExprNode::Field) {
            part.Form = TKeyPart::Field;
            part.FieldIndex = node->FieldIndex;
        } else if (node->Type == TExprNode::Call && !node->Args.empty() && node->Args[0]->Type == TExprNode::Field) {
            const int field = node->Args[0]->FieldIndex;
            if (node->Name == QLatin1String("UPPER") && node->Args[0]->Kind == TExprValue::Text) {
                part.Form = TKeyPart::UpperField;
                part.FieldIndex = field;
            } else if (node->Name == QLatin1String("STR") && node->Args[0]->Kind == TExprValue::Number) {
                part.Form = TKeyPart::StrField;
                part.FieldIndex = field;
                part.StrDecimals = node->Args.size() > 2 ? int(node->Args[2]->Value.Num) : 0;
            } else if (node->Name == QLatin1String("DTOS") && node->Args[0]->Kind == TExprValue::Date) {
                part.Form = TKeyPart::DtosField;
                part.FieldIndex = field;
            }
        }
        // A memo field or an empty literal ends up here with width 0, and a key of fixed width
        // cannot be laid out with it.
        if (part.Width <= 0)
            throw EDBEngineError(TDbErrorCode::InvalidExpression,
                                 QStringLiteral("The key expression \"%1\" has a part of unknown width.").arg(FText));
        result.push_back(part);
    }
    return result;
}

// Computes one part, reading the field directly for the shortcut forms instead of walking the
// tree. The shortcuts repeat rules from EvaluateCall, so a change to UPPER, STR or DTOS must be
// made in both places, or the same key would come out differently.
TExprValue TExpression::EvaluatePart(const TKeyPart &part, TExprRecord &record)
{
    switch (part.Form) {
    case TKeyPart::Field:
        return record.FieldValue(part.FieldIndex);
    case TKeyPart::UpperField:
        return TExprValue::MakeText(record.FieldValue(part.FieldIndex).Str.toUpper());
    case TKeyPart::StrField: {
        const TExprValue v = record.FieldValue(part.FieldIndex);
        return TExprValue::MakeText(FormatStr(v.Kind == TExprValue::Number ? v.Num : 0, part.Width, part.StrDecimals));
    }
    case TKeyPart::DtosField: {
        const TExprValue v = record.FieldValue(part.FieldIndex);
        if (v.Kind != TExprValue::Date || !v.Day.isValid())
            return TExprValue::MakeText(QString(8, u' '));
        return TExprValue::MakeText(v.Day.toString(QStringLiteral("yyyyMMdd")));
    }
    case TKeyPart::Evaluated:
        break;
    }
    // Key values are computed without filter options, so they do not depend on how a filter was
    // set.
    return ExpressionDetail::Evaluate(*part.Node, record, 0);
}

// Writes a number right-aligned in the given width, with a fixed count of decimals: 12.5 in width
// 6 with 1 decimal is "  12.5".
QString TExpression::FormatStr(double value, int width, int decimals)
{
    QString text = QString::number(value, 'f', qMax(0, decimals));
    // Removes the sign from a value that rounds to zero: for "-0.00" the three zeros and the dot
    // make up all 4 characters after the minus, so it becomes "0.00". Otherwise zero would have
    // two spellings.
    if (text.startsWith(u'-') && text.mid(1).count(u'0') + text.mid(1).count(u'.') == text.size() - 1)
        text = text.mid(1);
    // A number that does not fit becomes stars, as in dBASE: 1234 in width 3 gives "***" rather
    // than a shortened, wrong number.
    if (text.size() > width)
        return QString(width, u'*');
    return text.rightJustified(width, u' ');
}
