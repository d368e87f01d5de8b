#include "platform/script/ScriptCompiler.h"

#include "platform/script/ScriptLibrary.h"
#include "platform/script/ScriptOps.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <optional>

namespace ScriptCompilerDetail {

using namespace ScriptTree;
using ScriptCompiler::EScriptCompileError;

constexpr qsizetype MaxScriptLength = 1000000;
constexpr int MaxArguments = 64;

enum class TTok : std::uint8_t { End, Ident, Keyword, Integer, Float, String, Symbol };

struct TToken {
    TTok Kind = TTok::End;
    int Line = 1;
    int Column = 1;
    QString Text;    // Ident: as written; Keyword: lower case; String: the value; Symbol: the symbol
    QString Lower;   // Ident: lower case
    qint64 Int = 0;
    double Float = 0;
};

// The reserved words of the language; those the subset leaves out are refused where they stand.
const QSet<QString> &Keywords()
{
    static const QSet<QString> words = [] {
        QSet<QString> w;
        for (const char *k : {"and", "array", "as", "asm", "begin", "case", "class", "const", "constructor",
                              "destructor", "div", "do", "downto", "else", "end", "except", "exports", "file",
                              "finalization", "finally", "for", "function", "goto", "if", "implementation", "in",
                              "inherited", "initialization", "inline", "interface", "is", "label", "library", "mod",
                              "nil", "not", "object", "of", "or", "packed", "procedure", "program", "property",
                              "raise", "record", "repeat", "resourcestring", "set", "shl", "shr", "string", "then",
                              "threadvar", "to", "try", "type", "unit", "until", "uses", "var", "while", "with",
                              "xor"})
            w.insert(QString::fromLatin1(k));
        return w;
    }();
    return words;
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsHexDigit(QChar c)
{
    return IsAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

int DigitValue(QChar c)
{
    return IsAsciiDigit(c) ? c.unicode() - '0' : (c.toLower().unicode() - 'a') + 10;
}

bool IsIdentStart(QChar c)
{
    return c == u'_' || c.isLetter();
}

bool IsIdentChar(QChar c)
{
    return c == u'_' || c.isLetterOrNumber();
}

class TLexer {
public:
    explicit TLexer(const QString &text) : FText(text) {}

    std::vector<TToken> Run()
    {
        std::vector<TToken> tokens;
        for (;;) {
            SkipBlanks();
            TToken token;
            token.Line = FLine;
            token.Column = FColumn;
            if (FPos >= FText.size()) {
                tokens.push_back(token);
                return tokens;
            }
            const QChar c = At(FPos);
            if (IsIdentStart(c))
                Word(token);
            else if (IsAsciiDigit(c) || c == u'$')
                Number(token);
            else if (c == u'\'' || c == u'#')
                String(token);
            else
                Symbol(token);
            tokens.push_back(std::move(token));
        }
    }

private:
    [[noreturn]] void Fail(const QString &message, int line, int column)
    {
        throw EScriptCompileError(message, line, column);
    }
    QChar At(qsizetype i) const { return i < FText.size() ? FText.at(i) : QChar(); }
    void Advance()
    {
        const QChar c = FText.at(FPos++);
        if (c == u'\n' || (c == u'\r' && At(FPos) != u'\n')) {
            ++FLine;
            FColumn = 1;
        } else if (c != u'\r') {
            ++FColumn;
        }
    }

    void SkipBlanks()
    {
        while (FPos < FText.size()) {
            const QChar c = At(FPos);
            const int line = FLine, column = FColumn;
            if (c.isSpace()) {
                Advance();
            } else if (c == u'/' && At(FPos + 1) == u'/') {
                while (FPos < FText.size() && At(FPos) != u'\n' && At(FPos) != u'\r')
                    Advance();
            } else if (c == u'{') {
                // Directives ({$...}) are comments too: nothing is ever included.
                while (FPos < FText.size() && At(FPos) != u'}')
                    Advance();
                if (FPos >= FText.size())
                    Fail(QStringLiteral("Unterminated comment"), line, column);
                Advance();
            } else if (c == u'(' && At(FPos + 1) == u'*') {
                Advance();
                Advance();
                while (FPos < FText.size() && !(At(FPos) == u'*' && At(FPos + 1) == u')'))
                    Advance();
                if (FPos >= FText.size())
                    Fail(QStringLiteral("Unterminated comment"), line, column);
                Advance();
                Advance();
            } else {
                return;
            }
        }
    }

    void Word(TToken &token)
    {
        const qsizetype start = FPos;
        while (FPos < FText.size() && IsIdentChar(At(FPos)))
            Advance();
        token.Text = FText.mid(start, FPos - start);
        const QString lower = token.Text.toLower();
        if (Keywords().contains(lower)) {
            token.Kind = TTok::Keyword;
            token.Text = lower;
        } else {
            token.Kind = TTok::Ident;
            token.Lower = lower;
        }
    }

    void Number(TToken &token)
    {
        const qsizetype start = FPos;
        if (At(FPos) == u'$') {
            Advance();
            while (FPos < FText.size() && IsHexDigit(At(FPos)))
                Advance();
            bool ok = false;
            token.Kind = TTok::Integer;
            token.Int = FText.mid(start + 1, FPos - start - 1).toLongLong(&ok, 16);
            if (FPos == start + 1)
                Fail(QStringLiteral("Illegal character '$'"), token.Line, token.Column);
            if (!ok)
                Fail(QStringLiteral("Integer constant too large"), token.Line, token.Column);
            return;
        }
        bool isFloat = false;
        while (IsAsciiDigit(At(FPos)))
            Advance();
        if (At(FPos) == u'.' && IsAsciiDigit(At(FPos + 1))) {
            isFloat = true;
            Advance();
            while (IsAsciiDigit(At(FPos)))
                Advance();
        }
        if ((At(FPos) == u'e' || At(FPos) == u'E')
            && (IsAsciiDigit(At(FPos + 1)) || ((At(FPos + 1) == u'+' || At(FPos + 1) == u'-') && IsAsciiDigit(At(FPos + 2))))) {
            isFloat = true;
            Advance();
            Advance();
            while (IsAsciiDigit(At(FPos)))
                Advance();
        }
        const QString text = FText.mid(start, FPos - start);
        bool ok = false;
        if (isFloat) {
            token.Kind = TTok::Float;
            token.Float = text.toDouble(&ok);
            if (!ok || !std::isfinite(token.Float))
                Fail(QStringLiteral("Floating point constant too large"), token.Line, token.Column);
        } else {
            token.Kind = TTok::Integer;
            token.Int = text.toLongLong(&ok);
            if (!ok)
                Fail(QStringLiteral("Integer constant too large"), token.Line, token.Column);
        }
    }

    // 'text', with '' for a quote, joined to #13, #$0A character codes.
    void String(TToken &token)
    {
        token.Kind = TTok::String;
        for (;;) {
            if (At(FPos) == u'\'') {
                Advance();
                for (;;) {
                    if (FPos >= FText.size() || At(FPos) == u'\n' || At(FPos) == u'\r')
                        Fail(QStringLiteral("Unterminated string"), token.Line, token.Column);
                    if (At(FPos) == u'\'') {
                        Advance();
                        if (At(FPos) != u'\'')
                            break;
                    }
                    token.Text += At(FPos);
                    Advance();
                }
            } else if (At(FPos) == u'#') {
                const int line = FLine, column = FColumn;
                Advance();
                const bool hex = At(FPos) == u'$';
                if (hex)
                    Advance();
                char32_t code = 0;
                int digits = 0;
                while (hex ? IsHexDigit(At(FPos)) : IsAsciiDigit(At(FPos))) {
                    code = code * (hex ? 16 : 10) + char32_t(DigitValue(At(FPos)));
                    if (code > 0x10FFFF)
                        Fail(QStringLiteral("Character code too large"), line, column);
                    ++digits;
                    Advance();
                }
                if (digits == 0)
                    Fail(QStringLiteral("Illegal character '#'"), line, column);
                if (code > 0xFFFF) {
                    const char32_t pair[] = {code};
                    token.Text += QString::fromUcs4(pair, 1);
                } else {
                    token.Text += QChar(char16_t(code));
                }
            } else {
                return;
            }
        }
    }

    void Symbol(TToken &token)
    {
        token.Kind = TTok::Symbol;
        static const char *const pairs[] = {":=", "<>", "<=", ">=", ".."};
        for (const char *pair : pairs) {
            if (At(FPos) == QLatin1Char(pair[0]) && At(FPos + 1) == QLatin1Char(pair[1])) {
                token.Text = QLatin1String(pair);
                Advance();
                Advance();
                return;
            }
        }
        const QChar c = At(FPos);
        if (!QStringLiteral("+-*/=<>()[],;:.^@").contains(c))
            Fail(QStringLiteral("Illegal character '%1'").arg(c.isPrint() ? QString(c) : QStringLiteral("#%1").arg(c.unicode())),
                 token.Line, token.Column);
        token.Text = QString(c);
        Advance();
    }

    const QString &FText;
    qsizetype FPos = 0;
    int FLine = 1;
    int FColumn = 1;
};

// A function's heading.
struct THeader {
    QString Name;
    QString Lower;
    int Line = 0;
    int Column = 0;
    std::vector<TToken> ParamNames;
    std::vector<TDeclaredType> Params;
    TDeclaredType Result{TKind::None};
    bool Forward = false;
};

bool SameType(const TDeclaredType &a, const TDeclaredType &b)
{
    return a.Kind == b.Kind && a.Class == b.Class;
}

TScriptValue ZeroOf(TKind kind)
{
    switch (kind) {
    case TKind::Integer:
        return TScriptValue::FromInteger(0);
    case TKind::Float:
        return TScriptValue::FromFloat(0);
    case TKind::Money:
        return TScriptValue::FromMoneyRaw(0);
    case TKind::Boolean:
        return TScriptValue::FromBoolean(false);
    case TKind::String:
        return TScriptValue::FromString(QString());
    case TKind::DateTime:
        return TScriptValue::FromDateTime(0);
    case TKind::Object:
        return TScriptValue::FromObject(nullptr);
    default:
        return {};
    }
}

TKind KindOfPublished(TPublishedKind kind)
{
    switch (kind) {
    case TPublishedKind::Integer:
    case TPublishedKind::Int64:
        return TKind::Integer;
    case TPublishedKind::Float:
        return TKind::Float;
    case TPublishedKind::Money:
        return TKind::Money;
    case TPublishedKind::Boolean:
        return TKind::Boolean;
    case TPublishedKind::Text:
        return TKind::String;
    case TPublishedKind::DateTime:
        return TKind::DateTime;
    }
    return TKind::Variant;
}

class TParser {
public:
    TParser(std::vector<TToken> tokens, const ScriptCompiler::TClasses &classes, const ValueFormat::TFormatSettings &settings,
            TProgram &program)
        : FTokens(std::move(tokens)), FClasses(classes), FSettings(settings), FProgram(program)
    {
    }

    void Run()
    {
        DeclareFunctions();
        for (;;) {
            if (IsKeyword("var")) {
                VarSection();
            } else if (IsKeyword("const")) {
                ConstSection(false);
            } else if (IsKeyword("function") || IsKeyword("procedure")) {
                Routine();
            } else if (IsKeyword("begin")) {
                CheckForward();
                MainBlock();
                return;
            } else if (Tok().Kind == TTok::End) {
                CheckForward();
                return;
            } else if (Tok().Kind == TTok::Keyword && Unsupported(Tok().Text)) {
                Fail(QStringLiteral("'%1' is not supported").arg(Tok().Text), Tok());
            } else {
                Fail(QStringLiteral("Declaration expected but %1 found").arg(Describe(Tok())), Tok());
            }
        }
    }

private:
    struct TName {
        enum TWhere { Local, Global, Constant } Where = Local;
        int Slot = -1;
        TDeclaredType Type;
        TScriptValue Value;
    };

    // Counts the parser's own recursion, so that a text of nothing but brackets ends in an error.
    struct TNestingGuard {
        TNestingGuard(TParser &parser, const TToken &at) : Parser(parser)
        {
            if (++Parser.FNesting > MaxHeight)
                Parser.Fail(QStringLiteral("Nested too deeply"), at);
        }
        ~TNestingGuard() { --Parser.FNesting; }
        TParser &Parser;
    };

    // Tokens

    const TToken &Tok() const { return FTokens[FPos]; }
    void Next()
    {
        if (FPos + 1 < FTokens.size())
            ++FPos;
    }
    bool IsKeyword(const char *word) const { return Tok().Kind == TTok::Keyword && Tok().Text == QLatin1String(word); }
    bool IsSymbol(const char *symbol) const { return Tok().Kind == TTok::Symbol && Tok().Text == QLatin1String(symbol); }
    bool AcceptKeyword(const char *word)
    {
        if (!IsKeyword(word))
            return false;
        Next();
        return true;
    }
    bool AcceptSymbol(const char *symbol)
    {
        if (!IsSymbol(symbol))
            return false;
        Next();
        return true;
    }
    void ExpectKeyword(const char *word)
    {
        if (!AcceptKeyword(word))
            Fail(QStringLiteral("'%1' expected but %2 found").arg(QLatin1String(word), Describe(Tok())), Tok());
    }
    void ExpectSymbol(const char *symbol)
    {
        if (!AcceptSymbol(symbol))
            Fail(QStringLiteral("'%1' expected but %2 found").arg(QLatin1String(symbol), Describe(Tok())), Tok());
    }
    TToken ExpectIdent()
    {
        if (Tok().Kind != TTok::Ident)
            Fail(QStringLiteral("Identifier expected but %1 found").arg(Describe(Tok())), Tok());
        TToken token = Tok();
        Next();
        return token;
    }
    static QString Describe(const TToken &token)
    {
        switch (token.Kind) {
        case TTok::End:
            return QStringLiteral("end of text");
        case TTok::Ident:
            return QStringLiteral("identifier '%1'").arg(token.Text);
        case TTok::Integer:
        case TTok::Float:
            return QStringLiteral("number");
        case TTok::String:
            return QStringLiteral("string constant");
        default:
            return QStringLiteral("'%1'").arg(token.Text);
        }
    }
    static bool Unsupported(const QString &keyword)
    {
        static const QSet<QString> words = {
            QStringLiteral("array"), QStringLiteral("as"), QStringLiteral("asm"), QStringLiteral("class"),
            QStringLiteral("constructor"), QStringLiteral("destructor"), QStringLiteral("except"),
            QStringLiteral("exports"), QStringLiteral("file"), QStringLiteral("finalization"), QStringLiteral("finally"),
            QStringLiteral("goto"), QStringLiteral("implementation"), QStringLiteral("inherited"),
            QStringLiteral("initialization"), QStringLiteral("inline"), QStringLiteral("interface"), QStringLiteral("is"),
            QStringLiteral("label"), QStringLiteral("library"), QStringLiteral("object"), QStringLiteral("packed"),
            QStringLiteral("program"), QStringLiteral("property"), QStringLiteral("raise"), QStringLiteral("record"),
            QStringLiteral("resourcestring"), QStringLiteral("set"), QStringLiteral("threadvar"), QStringLiteral("try"),
            QStringLiteral("type"), QStringLiteral("unit"), QStringLiteral("uses"), QStringLiteral("with")};
        return words.contains(keyword);
    }

    [[noreturn]] void Fail(const QString &message, const TToken &at) { throw EScriptCompileError(message, at.Line, at.Column); }
    [[noreturn]] void Fail(const QString &message, const TNode &at) { throw EScriptCompileError(message, at.Line, at.Column); }

    // Nodes

    static std::unique_ptr<TNode> Make(TOp op, const TToken &at)
    {
        auto node = std::make_unique<TNode>();
        node->Op = op;
        node->Line = at.Line;
        node->Column = at.Column;
        return node;
    }
    static std::unique_ptr<TNode> MakeConst(TScriptValue value, const TToken &at)
    {
        auto node = Make(TOp::Const, at);
        node->Type = {ScriptOps::KindOf(value.Type())};
        node->Value = std::move(value);
        return node;
    }
    void Add(TNode &parent, std::unique_ptr<TNode> kid)
    {
        parent.Height = std::max(parent.Height, kid->Height + 1);
        if (parent.Height > MaxHeight)
            Fail(QStringLiteral("Expression or statement nested too deeply"), parent);
        parent.Kids.push_back(std::move(kid));
    }
    static bool AllConst(const TNode &node)
    {
        return std::all_of(node.Kids.begin(), node.Kids.end(), [](const auto &kid) { return kid->Op == TOp::Const; });
    }
    // Works out a node of constant operands once; one that fails is left to fail when it runs.
    std::unique_ptr<TNode> Fold(std::unique_ptr<TNode> node)
    {
        if (node->Kids.empty() ? node->Op != TOp::Builtin : !AllConst(*node))
            return node;
        try {
            TScriptValue value;
            switch (node->Op) {
            case TOp::Neg:
                value = ScriptOps::Negate(node->Kids[0]->Value);
                break;
            case TOp::Not:
                value = ScriptOps::Not(node->Kids[0]->Value);
                break;
            case TOp::Cast:
                value = ScriptOps::Convert(node->Kids[0]->Value, node->Type);
                break;
            case TOp::Builtin: {
                const ScriptLibrary::TEntry &entry = ScriptLibrary::At(node->Slot);
                if (entry.ReadsClock)
                    return node;
                std::vector<TScriptValue> args;
                for (const auto &kid : node->Kids) {
                    if (kid->Value.IsNull() && !entry.TakesNull)
                        return node;
                    args.push_back(kid->Value);
                }
                value = entry.Function(args.data(), int(args.size()), ScriptLibrary::TContext{FSettings});
                if (value.Type() == TScriptType::String)
                    ScriptOps::CheckTextLength(value.Text().size());
                break;
            }
            case TOp::Add: case TOp::Sub: case TOp::Mul: case TOp::Div: case TOp::IntDiv: case TOp::Mod:
            case TOp::Shl: case TOp::Shr: case TOp::And: case TOp::Or: case TOp::Xor:
            case TOp::Eq: case TOp::Ne: case TOp::Lt: case TOp::Gt: case TOp::Le: case TOp::Ge:
                value = ScriptOps::Binary(node->Op, node->Kids[0]->Value, node->Kids[1]->Value);
                break;
            default:
                return node;
            }
            auto folded = std::make_unique<TNode>();
            folded->Op = TOp::Const;
            folded->Line = node->Line;
            folded->Column = node->Column;
            folded->Type = value.IsNull() ? node->Type : TDeclaredType{ScriptOps::KindOf(value.Type())};
            if (value.Type() == TScriptType::Object)
                folded->Type = node->Type;
            folded->Value = std::move(value);
            return folded;
        } catch (const EScriptFault &) {
            return node;
        }
    }

    // Declarations

    TDeclaredType Type()
    {
        const TToken &token = Tok();
        if (AcceptKeyword("string"))
            return {TKind::String};
        if (token.Kind == TTok::Keyword && Unsupported(token.Text))
            Fail(QStringLiteral("'%1' types are not supported").arg(token.Text), token);
        if (token.Kind != TTok::Ident)
            Fail(QStringLiteral("Type expected but %1 found").arg(Describe(token)), token);
        std::optional<TDeclaredType> type = TypeNamed(token.Lower);
        if (!type)
            Fail(QStringLiteral("Undeclared type '%1'").arg(token.Text), token);
        Next();
        return *type;
    }

    std::optional<TDeclaredType> TypeNamed(const QString &lower) const
    {
        static const QHash<QString, TKind> kinds = [] {
            QHash<QString, TKind> k;
            for (const char *n : {"integer", "int64", "cardinal", "longint", "longword", "smallint", "shortint", "byte", "word",
                                  "nativeint", "uint64"})
                k.insert(QString::fromLatin1(n), TKind::Integer);
            for (const char *n : {"double", "single", "extended", "real", "comp"})
                k.insert(QString::fromLatin1(n), TKind::Float);
            for (const char *n : {"ansistring", "widestring", "unicodestring", "shortstring", "char", "ansichar", "widechar"})
                k.insert(QString::fromLatin1(n), TKind::String);
            for (const char *n : {"boolean", "bytebool", "wordbool", "longbool"})
                k.insert(QString::fromLatin1(n), TKind::Boolean);
            for (const char *n : {"tdatetime", "tdate", "ttime"})
                k.insert(QString::fromLatin1(n), TKind::DateTime);
            k.insert(QStringLiteral("currency"), TKind::Money);
            k.insert(QStringLiteral("variant"), TKind::Variant);
            k.insert(QStringLiteral("olevariant"), TKind::Variant);
            k.insert(QStringLiteral("tobject"), TKind::Object);
            return k;
        }();
        const auto kind = kinds.constFind(lower);
        if (kind != kinds.constEnd())
            return TDeclaredType{*kind};
        const auto cls = FClasses.constFind(lower);
        if (cls != FClasses.constEnd())
            return TDeclaredType{TKind::Object, *cls};
        return std::nullopt;
    }

    THeader Header()
    {
        THeader header;
        const bool isFunction = Tok().Text == QLatin1String("function");
        Next();
        const TToken name = ExpectIdent();
        header.Name = name.Text;
        header.Lower = name.Lower;
        header.Line = name.Line;
        header.Column = name.Column;
        if (AcceptSymbol("(") && !AcceptSymbol(")")) {
            for (;;) {
                AcceptKeyword("const");
                if (IsKeyword("var") || (Tok().Kind == TTok::Ident && Tok().Lower == QLatin1String("out")
                                         && FTokens[std::min(FPos + 1, FTokens.size() - 1)].Kind == TTok::Ident))
                    Fail(QStringLiteral("Parameters passed by reference are not supported"), Tok());
                std::vector<TToken> names{ExpectIdent()};
                while (AcceptSymbol(","))
                    names.push_back(ExpectIdent());
                ExpectSymbol(":");
                const TDeclaredType type = Type();
                if (IsSymbol("="))
                    Fail(QStringLiteral("Default parameter values are not supported"), Tok());
                for (TToken &n : names) {
                    header.ParamNames.push_back(std::move(n));
                    header.Params.push_back(type);
                }
                if (AcceptSymbol(")"))
                    break;
                ExpectSymbol(";");
            }
        }
        if (isFunction) {
            ExpectSymbol(":");
            header.Result = Type();
        }
        ExpectSymbol(";");
        if (Tok().Kind == TTok::Ident && Tok().Lower == QLatin1String("forward")) {
            Next();
            ExpectSymbol(";");
            header.Forward = true;
        }
        return header;
    }

    // Every heading is known before any body is compiled, so functions may call those declared
    // further down (the functions of a report are joined in no particular order).
    void DeclareFunctions()
    {
        for (size_t i = 0; i < FTokens.size(); ++i) {
            if (FTokens[i].Kind != TTok::Keyword
                || (FTokens[i].Text != QLatin1String("function") && FTokens[i].Text != QLatin1String("procedure")))
                continue;
            FPos = i;
            try {
                const THeader header = Header();
                if (FProgram.FunctionIndex.contains(header.Lower))
                    continue;
                auto function = std::make_unique<TFunction>();
                function->Name = header.Name;
                function->Line = header.Line;
                function->Column = header.Column;
                function->Params = header.Params;
                function->Result = header.Result;
                FProgram.FunctionIndex.insert(header.Lower, int(FProgram.Functions.size()));
                FProgram.Functions.push_back(std::move(function));
            } catch (const EScriptCompileError &) {
                // Reported where the compiler reaches it.
            }
        }
        FPos = 0;
    }

    bool Declared(const QString &lower) const
    {
        return FLocalNames.contains(lower) || (!FFunction && FGlobalNames.contains(lower));
    }

    int DeclareSlot(const TToken &name, const TDeclaredType &type)
    {
        if (Declared(name.Lower) || (!FFunction && FProgram.FunctionIndex.contains(name.Lower)))
            Fail(QStringLiteral("Identifier redeclared: '%1'").arg(name.Text), name);
        TName entry;
        entry.Type = type;
        if (FFunction) {
            entry.Where = TName::Local;
            entry.Slot = int(FFunction->Slots.size());
            FFunction->Slots.push_back(ZeroOf(type.Kind));
            FLocalNames.insert(name.Lower, entry);
        } else {
            entry.Where = TName::Global;
            entry.Slot = int(FProgram.Globals.size());
            FProgram.Globals.push_back(ZeroOf(type.Kind));
            FGlobalNames.insert(name.Lower, entry);
        }
        return entry.Slot;
    }

    void VarSection()
    {
        Next();
        do {
            std::vector<TToken> names{ExpectIdent()};
            while (AcceptSymbol(","))
                names.push_back(ExpectIdent());
            ExpectSymbol(":");
            const TDeclaredType type = Type();
            if (IsSymbol("="))
                Fail(QStringLiteral("Initialised variables are not supported"), Tok());
            ExpectSymbol(";");
            for (const TToken &name : names)
                DeclareSlot(name, type);
        } while (Tok().Kind == TTok::Ident);
    }

    void ConstSection(bool local)
    {
        Next();
        do {
            const TToken name = ExpectIdent();
            std::optional<TDeclaredType> type;
            if (AcceptSymbol(":"))
                type = Type();
            ExpectSymbol("=");
            std::unique_ptr<TNode> value = Expression();
            if (value->Op != TOp::Const)
                Fail(QStringLiteral("Constant expression expected"), *value);
            ExpectSymbol(";");
            if (Declared(name.Lower) || (!local && FProgram.FunctionIndex.contains(name.Lower)))
                Fail(QStringLiteral("Identifier redeclared: '%1'").arg(name.Text), name);
            TName entry;
            entry.Where = TName::Constant;
            entry.Type = type ? *type : value->Type;
            try {
                entry.Value = type ? ScriptOps::Convert(value->Value, *type) : value->Value;
            } catch (const EScriptFault &fault) {
                Fail(fault.Message(), *value);
            }
            (local ? FLocalNames : FGlobalNames).insert(name.Lower, entry);
        } while (Tok().Kind == TTok::Ident);
    }

    void Routine()
    {
        const THeader header = Header();
        const TToken at{TTok::Ident, header.Line, header.Column, header.Name, header.Lower};
        const int index = FProgram.FunctionIndex.value(header.Lower, -1);
        if (index < 0 || FGlobalNames.contains(header.Lower))
            Fail(QStringLiteral("Identifier redeclared: '%1'").arg(header.Name), at);
        TFunction &function = *FProgram.Functions[size_t(index)];
        const bool first = function.Line == header.Line && function.Column == header.Column;
        if (!first) {
            if (function.Body || header.Forward || !FForward.contains(index))
                Fail(QStringLiteral("Identifier redeclared: '%1'").arg(header.Name), at);
            if (!SameType(function.Result, header.Result) || function.Params.size() != header.Params.size()
                || !std::equal(function.Params.begin(), function.Params.end(), header.Params.begin(), SameType))
                Fail(QStringLiteral("Declaration of '%1' differs from previous declaration").arg(header.Name), at);
        }
        if (header.Forward) {
            FForward.insert(index);
            return;
        }
        FForward.remove(index);
        FFunction = &function;
        FLocalNames.clear();
        function.Slots.clear();
        for (size_t i = 0; i < header.Params.size(); ++i)
            DeclareSlot(header.ParamNames[i], header.Params[i]);
        if (header.Result.Kind != TKind::None)
            function.ResultSlot = DeclareSlot(TToken{TTok::Ident, header.Line, header.Column, QStringLiteral("Result"), QStringLiteral("result")},
                                              header.Result);
        for (;;) {
            if (IsKeyword("var"))
                VarSection();
            else if (IsKeyword("const"))
                ConstSection(true);
            else if (IsKeyword("function") || IsKeyword("procedure"))
                Fail(QStringLiteral("Nested functions are not supported"), Tok());
            else
                break;
        }
        if (!IsKeyword("begin"))
            Fail(QStringLiteral("'begin' expected but %1 found").arg(Describe(Tok())), Tok());
        function.Body = Compound();
        function.Height = function.Body->Height;
        ExpectSymbol(";");
        FFunction = nullptr;
        FLocalNames.clear();
    }

    void CheckForward()
    {
        for (int index : FForward) {
            const TFunction &function = *FProgram.Functions[size_t(index)];
            throw EScriptCompileError(QStringLiteral("Unsatisfied forward declaration: '%1'").arg(function.Name), function.Line,
                                      function.Column);
        }
    }

    void MainBlock()
    {
        auto main = std::make_unique<TFunction>();
        main->Name = QStringLiteral("main");
        main->Line = Tok().Line;
        main->Column = Tok().Column;
        FFunction = main.get();
        FLocalNames.clear();
        main->Body = Compound();
        main->Height = main->Body->Height;
        FFunction = nullptr;
        FProgram.Main = std::move(main);
        // Whatever follows "end." is not read.
        if (!AcceptSymbol(".") && Tok().Kind != TTok::End)
            Fail(QStringLiteral("'.' expected but %1 found").arg(Describe(Tok())), Tok());
    }

    // Statements

    std::unique_ptr<TNode> Compound()
    {
        const TToken at = Tok();
        ExpectKeyword("begin");
        auto block = Sequence(at);
        ExpectKeyword("end");
        return block;
    }

    // Statements separated by ';' up to 'end', 'until' or 'else'.
    std::unique_ptr<TNode> Sequence(const TToken &at)
    {
        auto block = Make(TOp::Block, at);
        for (;;) {
            if (IsKeyword("end") || IsKeyword("until") || Tok().Kind == TTok::End)
                return block;
            auto statement = Statement();
            if (statement->Op != TOp::Block || !statement->Kids.empty())
                Add(*block, std::move(statement));
            if (!AcceptSymbol(";")) {
                if (IsKeyword("end") || IsKeyword("until"))
                    return block;
                Fail(QStringLiteral("';' expected but %1 found").arg(Describe(Tok())), Tok());
            }
        }
    }

    std::unique_ptr<TNode> Statement()
    {
        const TToken at = Tok();
        TNestingGuard guard(*this, at);
        if (at.Kind == TTok::Keyword) {
            if (at.Text == QLatin1String("begin"))
                return Compound();
            if (at.Text == QLatin1String("if"))
                return If();
            if (at.Text == QLatin1String("case"))
                return Case();
            if (at.Text == QLatin1String("for"))
                return For();
            if (at.Text == QLatin1String("while"))
                return While();
            if (at.Text == QLatin1String("repeat"))
                return Repeat();
            if (at.Text == QLatin1String("end") || at.Text == QLatin1String("until") || at.Text == QLatin1String("else"))
                return Make(TOp::Block, at);
            if (Unsupported(at.Text))
                Fail(QStringLiteral("'%1' is not supported").arg(at.Text), at);
        } else if (at.Kind == TTok::Symbol && at.Text == QLatin1String(";")) {
            return Make(TOp::Block, at);
        } else if (at.Kind == TTok::Ident) {
            if (at.Lower == QLatin1String("exit"))
                return Exit();
            if ((at.Lower == QLatin1String("inc") || at.Lower == QLatin1String("dec")) && !Name(at))
                return Increment();
            if (at.Lower == QLatin1String("break") || at.Lower == QLatin1String("continue")) {
                if (FLoops == 0)
                    Fail(QStringLiteral("'%1' outside of a loop").arg(at.Text), at);
                Next();
                return Make(at.Lower == QLatin1String("break") ? TOp::Break : TOp::Continue, at);
            }
            return AssignmentOrCall();
        }
        Fail(QStringLiteral("Statement expected but %1 found").arg(Describe(at)), at);
    }

    std::unique_ptr<TNode> Condition()
    {
        auto condition = Expression();
        if (condition->Type.Kind != TKind::Boolean && condition->Type.Kind != TKind::Variant)
            Fail(QStringLiteral("Type of expression must be Boolean, not %1").arg(QLatin1String(ScriptOps::KindName(condition->Type.Kind))),
                 *condition);
        return condition;
    }

    std::unique_ptr<TNode> If()
    {
        auto node = Make(TOp::If, Tok());
        Next();
        Add(*node, Condition());
        ExpectKeyword("then");
        Add(*node, Statement());
        if (AcceptKeyword("else"))
            Add(*node, Statement());
        return node;
    }

    // The statement a loop repeats, in which Break and Continue are allowed.
    std::unique_ptr<TNode> LoopBody()
    {
        ++FLoops;
        auto body = Statement();
        --FLoops;
        return body;
    }

    std::unique_ptr<TNode> While()
    {
        auto node = Make(TOp::While, Tok());
        Next();
        Add(*node, Condition());
        ExpectKeyword("do");
        Add(*node, LoopBody());
        return node;
    }

    std::unique_ptr<TNode> Repeat()
    {
        const TToken at = Tok();
        auto node = Make(TOp::Repeat, at);
        Next();
        ++FLoops;
        Add(*node, Sequence(at));
        --FLoops;
        ExpectKeyword("until");
        Add(*node, Condition());
        return node;
    }

    std::unique_ptr<TNode> For()
    {
        auto node = Make(TOp::For, Tok());
        Next();
        const TToken name = ExpectIdent();
        auto variable = Name(name);
        if (!variable || (variable->Op != TOp::Local && variable->Op != TOp::Global) || variable->Type.Kind != TKind::Integer)
            Fail(QStringLiteral("For loop control variable must be an Integer variable"), name);
        Add(*node, std::move(variable));
        ExpectSymbol(":=");
        Add(*node, IntegerExpression());
        if (AcceptKeyword("downto"))
            node->Flag = true;
        else
            ExpectKeyword("to");
        Add(*node, IntegerExpression());
        ExpectKeyword("do");
        Add(*node, LoopBody());
        return node;
    }

    std::unique_ptr<TNode> IntegerExpression()
    {
        auto value = Expression();
        if (value->Type.Kind != TKind::Integer && value->Type.Kind != TKind::Variant)
            Fail(QStringLiteral("Incompatible types: 'Integer' and '%1'").arg(QLatin1String(ScriptOps::KindName(value->Type.Kind))), *value);
        return value;
    }

    std::unique_ptr<TNode> Case()
    {
        auto node = Make(TOp::Case, Tok());
        Next();
        auto selector = Expression();
        const TDeclaredType selectorType = selector->Type;
        if (selectorType.Kind == TKind::None)
            Fail(QStringLiteral("A procedure has no value"), *selector);
        Add(*node, std::move(selector));
        ExpectKeyword("of");
        while (!IsKeyword("else") && !IsKeyword("end")) {
            auto item = Make(TOp::CaseItem, Tok());
            do {
                Add(*item, CaseLabel(selectorType));
            } while (AcceptSymbol(","));
            ExpectSymbol(":");
            Add(*item, Statement());
            Add(*node, std::move(item));
            if (!AcceptSymbol(";"))
                break;
        }
        if (IsKeyword("else")) {
            const TToken at = Tok();
            Next();
            node->Flag = true;
            Add(*node, Sequence(at));
        }
        ExpectKeyword("end");
        return node;
    }

    std::unique_ptr<TNode> CaseLabel(const TDeclaredType &selector)
    {
        const TToken at = Tok();
        auto constant = [&] {
            auto value = Expression();
            if (value->Op != TOp::Const)
                Fail(QStringLiteral("Constant expression expected"), *value);
            QString error;
            ScriptOps::BinaryType(TOp::Eq, selector, value->Type, error);
            if (!error.isEmpty())
                Fail(error, *value);
            return value;
        };
        auto low = constant();
        if (!AcceptSymbol(".."))
            return low;
        auto range = Make(TOp::Range, at);
        Add(*range, std::move(low));
        Add(*range, constant());
        return range;
    }

    std::unique_ptr<TNode> Exit()
    {
        auto node = Make(TOp::Exit, Tok());
        Next();
        if (AcceptSymbol("(")) {
            if (!IsSymbol(")")) {
                if (!FFunction || FFunction->ResultSlot < 0)
                    Fail(QStringLiteral("Only a function exits with a value"), *node);
                auto value = Expression();
                CheckConvert(*value, FFunction->Result);
                node->Slot = FFunction->ResultSlot;
                node->Type = FFunction->Result;
                Add(*node, std::move(value));
            }
            ExpectSymbol(")");
        }
        return node;
    }

    // Inc(I) and Dec(I, N): an Integer variable moved by 1 or N.
    std::unique_ptr<TNode> Increment()
    {
        const TToken at = Tok();
        Next();
        ExpectSymbol("(");
        const TToken name = ExpectIdent();
        auto variable = Name(name);
        if (!variable || (variable->Op != TOp::Local && variable->Op != TOp::Global) || variable->Type.Kind != TKind::Integer)
            Fail(QStringLiteral("%1 needs an Integer variable").arg(at.Text), name);
        auto step = AcceptSymbol(",") ? IntegerExpression() : MakeConst(TScriptValue::FromInteger(1), at);
        ExpectSymbol(")");
        auto read = Make(variable->Op, name);
        read->Slot = variable->Slot;
        read->Type = variable->Type;
        auto node = Make(TOp::Assign, at);
        Add(*node, std::move(variable));
        Add(*node, Binary(at.Lower == QLatin1String("inc") ? TOp::Add : TOp::Sub, at, std::move(read), std::move(step)));
        return node;
    }

    void CheckConvert(const TNode &value, const TDeclaredType &to)
    {
        QString error;
        if (!ScriptOps::CanConvert(value.Type, to, error))
            Fail(error, value);
    }

    std::unique_ptr<TNode> AssignmentOrCall()
    {
        const TToken at = Tok();
        auto target = Designator();
        if (AcceptSymbol(":=")) {
            if (target->Op == TOp::Property) {
                if (target->Published && !target->Published->Set)
                    Fail(QStringLiteral("'%1' is read only").arg(target->Name), *target);
            } else if (target->Op != TOp::Local && target->Op != TOp::Global) {
                Fail(QStringLiteral("Left side cannot be assigned to"), at);
            }
            auto value = Expression();
            CheckConvert(*value, target->Type);
            auto node = Make(TOp::Assign, at);
            Add(*node, std::move(target));
            Add(*node, std::move(value));
            return node;
        }
        if (target->Op != TOp::Call && target->Op != TOp::Builtin)
            Fail(QStringLiteral("Statement expected but expression found"), at);
        auto node = Make(TOp::Discard, at);
        Add(*node, std::move(target));
        return node;
    }

    // Expressions

    std::unique_ptr<TNode> Binary(TOp op, const TToken &at, std::unique_ptr<TNode> left, std::unique_ptr<TNode> right)
    {
        QString error;
        const TDeclaredType type = ScriptOps::BinaryType(op, left->Type, right->Type, error);
        if (!error.isEmpty())
            Fail(error, at);
        auto node = Make(op, at);
        node->Type = type;
        Add(*node, std::move(left));
        Add(*node, std::move(right));
        return Fold(std::move(node));
    }

    // The operators of one level of precedence.
    struct TOperator {
        const char *Text;
        bool Word;
        TOp Op;
    };
    static constexpr TOperator Relations[] = {{"=", false, TOp::Eq},  {"<>", false, TOp::Ne}, {"<", false, TOp::Lt},
                                              {">", false, TOp::Gt},  {"<=", false, TOp::Le}, {">=", false, TOp::Ge}};
    static constexpr TOperator Adding[] = {{"+", false, TOp::Add}, {"-", false, TOp::Sub}, {"or", true, TOp::Or},
                                           {"xor", true, TOp::Xor}};
    static constexpr TOperator Multiplying[] = {{"*", false, TOp::Mul},    {"/", false, TOp::Div},  {"div", true, TOp::IntDiv},
                                                {"mod", true, TOp::Mod},   {"and", true, TOp::And}, {"shl", true, TOp::Shl},
                                                {"shr", true, TOp::Shr}};

    template <size_t N>
    std::optional<TOp> AcceptOperator(const TOperator (&operators)[N])
    {
        for (const TOperator &op : operators)
            if (op.Word ? AcceptKeyword(op.Text) : AcceptSymbol(op.Text))
                return op.Op;
        return std::nullopt;
    }

    std::unique_ptr<TNode> Expression()
    {
        TNestingGuard guard(*this, Tok());
        auto left = Simple();
        const TToken at = Tok();
        if (const std::optional<TOp> op = AcceptOperator(Relations))
            return Binary(*op, at, std::move(left), Simple());
        if (AcceptKeyword("in"))
            return In(at, std::move(left));
        return left;
    }

    std::unique_ptr<TNode> In(const TToken &at, std::unique_ptr<TNode> value)
    {
        const TDeclaredType type = value->Type;
        auto node = Make(TOp::In, at);
        node->Type = {TKind::Boolean};
        Add(*node, std::move(value));
        ExpectSymbol("[");
        auto item = [&] {
            auto e = Simple();
            QString error;
            ScriptOps::BinaryType(TOp::Eq, type, e->Type, error);
            if (!error.isEmpty())
                Fail(error, *e);
            return e;
        };
        if (!IsSymbol("]")) {
            do {
                const TToken itemAt = Tok();
                auto low = item();
                if (AcceptSymbol("..")) {
                    auto range = Make(TOp::Range, itemAt);
                    Add(*range, std::move(low));
                    Add(*range, item());
                    Add(*node, std::move(range));
                } else {
                    Add(*node, std::move(low));
                }
                if (node->Kids.size() > 1000)
                    Fail(QStringLiteral("Too many elements"), itemAt);
            } while (AcceptSymbol(","));
        }
        ExpectSymbol("]");
        return node;
    }

    std::unique_ptr<TNode> Simple()
    {
        auto left = Term();
        for (TToken at = Tok(); const std::optional<TOp> op = AcceptOperator(Adding); at = Tok())
            left = Binary(*op, at, std::move(left), Term());
        return left;
    }

    std::unique_ptr<TNode> Term()
    {
        auto left = Factor();
        for (TToken at = Tok(); const std::optional<TOp> op = AcceptOperator(Multiplying); at = Tok())
            left = Binary(*op, at, std::move(left), Factor());
        return left;
    }

    std::unique_ptr<TNode> Factor()
    {
        const TToken at = Tok();
        TNestingGuard guard(*this, at);
        switch (at.Kind) {
        case TTok::Integer:
            Next();
            return MakeConst(TScriptValue::FromInteger(at.Int), at);
        case TTok::Float:
            Next();
            return MakeConst(TScriptValue::FromFloat(at.Float), at);
        case TTok::String:
            Next();
            return MakeConst(TScriptValue::FromString(at.Text), at);
        case TTok::Ident:
            return Designator();
        case TTok::Keyword:
            if (AcceptKeyword("nil")) {
                auto node = MakeConst(TScriptValue::FromObject(nullptr), at);
                node->Type = {TKind::Object};
                return node;
            }
            if (AcceptKeyword("not")) {
                auto operand = Factor();
                const TKind kind = operand->Type.Kind;
                if (kind != TKind::Boolean && kind != TKind::Integer && kind != TKind::Variant)
                    Fail(QStringLiteral("Operator not applicable to %1").arg(QLatin1String(ScriptOps::KindName(kind))), at);
                auto node = Make(TOp::Not, at);
                node->Type = {kind};
                Add(*node, std::move(operand));
                return Fold(std::move(node));
            }
            break;
        case TTok::Symbol:
            if (AcceptSymbol("(")) {
                auto inner = Expression();
                ExpectSymbol(")");
                return inner;
            }
            if (IsSymbol("-") || IsSymbol("+")) {
                const bool minus = IsSymbol("-");
                Next();
                auto operand = Factor();
                const TKind kind = operand->Type.Kind;
                if (kind != TKind::Variant && kind != TKind::Integer && kind != TKind::Float && kind != TKind::Money
                    && kind != TKind::DateTime)
                    Fail(QStringLiteral("Operator not applicable to %1").arg(QLatin1String(ScriptOps::KindName(kind))), at);
                if (!minus)
                    return operand;
                auto node = Make(TOp::Neg, at);
                node->Type = operand->Type;
                Add(*node, std::move(operand));
                return Fold(std::move(node));
            }
            if (IsSymbol("["))
                Fail(QStringLiteral("A list [...] is only allowed after 'in' and as the last argument of Format"), at);
            if (IsSymbol("@") || IsSymbol("^"))
                Fail(QStringLiteral("Pointers are not supported"), at);
            break;
        case TTok::End:
            break;
        }
        Fail(QStringLiteral("Expression expected but %1 found").arg(Describe(at)), at);
    }

    // A name that stands alone: a variable, constant or function without arguments.
    std::unique_ptr<TNode> Name(const TToken &name)
    {
        const auto local = FLocalNames.constFind(name.Lower);
        const auto global = FGlobalNames.constFind(name.Lower);
        const TName *entry = local != FLocalNames.constEnd() ? &*local : global != FGlobalNames.constEnd() ? &*global : nullptr;
        if (!entry)
            return nullptr;
        if (entry->Where == TName::Constant) {
            auto node = MakeConst(entry->Value, name);
            node->Type = entry->Type;
            return node;
        }
        auto node = Make(entry->Where == TName::Local ? TOp::Local : TOp::Global, name);
        node->Slot = entry->Slot;
        node->Type = entry->Type;
        return node;
    }

    std::unique_ptr<TNode> Designator()
    {
        const TToken name = ExpectIdent();
        std::unique_ptr<TNode> node = Name(name);
        if (FFunction && FFunction->ResultSlot >= 0 && IsSymbol(":=") && name.Lower == FFunction->Name.toLower()) {
            // Assigning to the function's own name sets its result.
            node = Make(TOp::Local, name);
            node->Slot = FFunction->ResultSlot;
            node->Type = FFunction->Result;
        } else if (node) {
            // a variable or constant
        } else if (const int function = FProgram.FunctionIndex.value(name.Lower, -1); function >= 0) {
            node = Call(name, function);
        } else if (const int builtin = ScriptLibrary::Find(name.Lower); builtin >= 0) {
            node = Builtin(name, builtin);
        } else if (std::optional<TDeclaredType> type = TypeNamed(name.Lower); type && IsSymbol("(")) {
            node = Cast(name, *type);
        } else if (name.Lower == QLatin1String("true") || name.Lower == QLatin1String("false")) {
            node = MakeConst(TScriptValue::FromBoolean(name.Lower == QLatin1String("true")), name);
        } else if (name.Lower == QLatin1String("null")) {
            node = MakeConst(TScriptValue(), name);
        } else {
            Fail(QStringLiteral("Undeclared identifier: '%1'").arg(name.Text), name);
        }
        for (;;) {
            const TToken at = Tok();
            if (AcceptSymbol(".")) {
                node = Property(std::move(node), ExpectIdent());
                if (IsSymbol("("))
                    Fail(QStringLiteral("Methods are not supported"), Tok());
            } else if (AcceptSymbol("[")) {
                const TKind kind = node->Type.Kind;
                if (kind != TKind::String && kind != TKind::Variant)
                    Fail(QStringLiteral("Only texts can be indexed"), at);
                auto index = Make(TOp::Index, at);
                index->Type = {TKind::String};
                Add(*index, std::move(node));
                Add(*index, IntegerExpression());
                ExpectSymbol("]");
                node = std::move(index);
            } else if (IsSymbol("(")) {
                Fail(QStringLiteral("'%1' is not a function").arg(name.Text), at);
            } else {
                return node;
            }
        }
    }

    std::vector<std::unique_ptr<TNode>> Arguments()
    {
        std::vector<std::unique_ptr<TNode>> args;
        if (AcceptSymbol("(") && !AcceptSymbol(")")) {
            do {
                if (args.size() >= MaxArguments)
                    Fail(QStringLiteral("Too many arguments"), Tok());
                args.push_back(Expression());
            } while (AcceptSymbol(","));
            ExpectSymbol(")");
        }
        return args;
    }

    std::unique_ptr<TNode> Call(const TToken &name, int index)
    {
        const TFunction &function = *FProgram.Functions[size_t(index)];
        auto node = Make(TOp::Call, name);
        node->Slot = index;
        node->Type = function.Result;
        auto args = Arguments();
        if (args.size() < function.Params.size())
            Fail(QStringLiteral("Not enough actual parameters"), name);
        if (args.size() > function.Params.size())
            Fail(QStringLiteral("Too many actual parameters"), name);
        for (size_t i = 0; i < args.size(); ++i) {
            CheckConvert(*args[i], function.Params[i]);
            Add(*node, std::move(args[i]));
        }
        return node;
    }

    std::unique_ptr<TNode> Builtin(const TToken &name, int index)
    {
        const ScriptLibrary::TEntry &entry = ScriptLibrary::At(index);
        auto node = Make(TOp::Builtin, name);
        node->Slot = index;
        node->Type = {entry.Result};
        int count = 0;
        if (AcceptSymbol("(") && !AcceptSymbol(")")) {
            do {
                ++count;
                if (entry.ListArg && count == entry.MaxArgs) {
                    // The open array: its items are passed one by one.
                    ExpectSymbol("[");
                    if (!IsSymbol("]")) {
                        do {
                            if (node->Kids.size() >= MaxArguments)
                                Fail(QStringLiteral("Too many arguments"), Tok());
                            auto item = Expression();
                            if (item->Type.Kind == TKind::None)
                                Fail(QStringLiteral("A procedure has no value"), *item);
                            Add(*node, std::move(item));
                        } while (AcceptSymbol(","));
                    }
                    ExpectSymbol("]");
                    break;
                }
                if (count > entry.MaxArgs)
                    Fail(QStringLiteral("Too many actual parameters"), name);
                auto arg = Expression();
                if (arg->Type.Kind == TKind::None)
                    Fail(QStringLiteral("A procedure has no value"), *arg);
                Add(*node, std::move(arg));
            } while (AcceptSymbol(","));
            ExpectSymbol(")");
        }
        if (count < entry.MinArgs)
            Fail(QStringLiteral("Not enough actual parameters"), name);
        return Fold(std::move(node));
    }

    std::unique_ptr<TNode> Cast(const TToken &name, const TDeclaredType &type)
    {
        ExpectSymbol("(");
        auto value = Expression();
        ExpectSymbol(")");
        if (!(type.Kind == TKind::Object && (value->Type.Kind == TKind::Object || value->Type.Kind == TKind::Variant)))
            CheckConvert(*value, type);
        auto node = Make(TOp::Cast, name);
        node->Type = type;
        Add(*node, std::move(value));
        return Fold(std::move(node));
    }

    std::unique_ptr<TNode> Property(std::unique_ptr<TNode> object, const TToken &name)
    {
        const TDeclaredType type = object->Type;
        if (type.Kind != TKind::Object && type.Kind != TKind::Variant)
            Fail(QStringLiteral("'%1' is not an object").arg(QLatin1String(ScriptOps::KindName(type.Kind))), name);
        auto node = Make(TOp::Property, name);
        node->Name = name.Text;
        if (type.Class) {
            const TPublishedValue *value = type.Class->Find(name.Text);
            if (!value)
                Fail(QStringLiteral("%1 has no value '%2'").arg(type.Class->ClassName(), name.Text), name);
            node->Class = type.Class;
            node->Published = value;
            node->Type = {KindOfPublished(value->Kind)};
        }
        Add(*node, std::move(object));
        return node;
    }

    std::vector<TToken> FTokens;
    size_t FPos = 0;
    const ScriptCompiler::TClasses &FClasses;
    const ValueFormat::TFormatSettings &FSettings;
    TProgram &FProgram;
    TFunction *FFunction = nullptr;       // the routine being compiled (also the main block)
    QHash<QString, TName> FLocalNames;
    QHash<QString, TName> FGlobalNames;
    QSet<int> FForward;                   // functions declared forward and not yet defined
    int FLoops = 0;
    int FNesting = 0;
};

} // namespace ScriptCompilerDetail

namespace ScriptCompiler {

void Compile(const QString &text, const TClasses &classes, const ValueFormat::TFormatSettings &settings,
             ScriptTree::TProgram &program)
{
    using namespace ScriptCompilerDetail;
    if (text.size() > MaxScriptLength)
        throw EScriptCompileError(QStringLiteral("Script too long"), 1, 1);
    TLexer lexer(text);
    TParser parser(lexer.Run(), classes, settings, program);
    parser.Run();
}

} // namespace ScriptCompiler
