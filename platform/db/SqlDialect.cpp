#include "platform/db/SqlDialect.h"

#include "platform/db/DbError.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>

namespace {

enum class TSqlTok { Word, Quoted, String, Number, Param, Punct };

struct TSqlToken {
    TSqlTok Kind;
    QString Text;       // words and punctuation as written; quoted names and strings without quotes
    bool Is(const char *word) const { return Kind == TSqlTok::Word && Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; }
    bool IsPunct(const char *p) const { return Kind == TSqlTok::Punct && Text == QLatin1String(p); }
};

[[noreturn]] void SqlSyntaxError(const QString &what)
{
    throw EDBEngineError(TDbErrorCode::InvalidExpression, QStringLiteral("SQL: %1").arg(what));
}

bool IsSqlWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Reads a quoted string or name starting at `i` (the quote); a doubled quote stands for itself.
QString SqlReadQuoted(const QString &text, qsizetype &i)
{
    const QChar quote = text[i];
    QString value;
    qsizetype j = i + 1;
    for (;;) {
        if (j >= text.size())
            SqlSyntaxError(QStringLiteral("unterminated quoted text"));
        if (text[j] == quote) {
            if (j + 1 < text.size() && text[j + 1] == quote) {
                value += quote;
                j += 2;
                continue;
            }
            break;
        }
        value += text[j++];
    }
    i = j + 1;
    return value;
}

std::vector<TSqlToken> TokenizeSql(const QString &text)
{
    std::vector<TSqlToken> tokens;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            while (i < n && text[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0)
                SqlSyntaxError(QStringLiteral("unterminated comment"));
            i = end + 2;
        } else if (c == u'\'' || c == u'"') {
            const QString value = SqlReadQuoted(text, i);
            tokens.push_back({c == u'\'' ? TSqlTok::String : TSqlTok::Quoted, value});
        } else if (c == u'[') {
            const qsizetype end = text.indexOf(u']', i + 1);
            if (end < 0)
                SqlSyntaxError(QStringLiteral("unterminated quoted name"));
            tokens.push_back({TSqlTok::Quoted, text.mid(i + 1, end - i - 1)});
            i = end + 1;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && text[i + 1].isDigit())) {
            qsizetype j = i;
            while (j < n && (text[j].isDigit() || text[j] == u'.'))
                ++j;
            if (j < n && (text[j] == u'e' || text[j] == u'E')) {
                qsizetype k = j + 1;
                if (k < n && (text[k] == u'+' || text[k] == u'-'))
                    ++k;
                if (k < n && text[k].isDigit()) {
                    j = k;
                    while (j < n && text[j].isDigit())
                        ++j;
                }
            }
            tokens.push_back({TSqlTok::Number, text.mid(i, j - i)});
            i = j;
        } else if (c == u':' && i + 1 < n && IsSqlWordChar(text[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && IsSqlWordChar(text[j]))
                ++j;
            tokens.push_back({TSqlTok::Param, text.mid(i, j - i)});
            i = j;
        } else if (c == u'?') {
            tokens.push_back({TSqlTok::Param, QStringLiteral("?")});
            ++i;
        } else if (IsSqlWordChar(c)) {
            qsizetype j = i;
            while (j < n && IsSqlWordChar(text[j]))
                ++j;
            tokens.push_back({TSqlTok::Word, text.mid(i, j - i)});
            i = j;
        } else {
            static const char *const twoChar[] = {"<>", "<=", ">=", "!=", "||", "=="};
            QString p(c);
            const QString two = text.mid(i, 2);
            for (const char *t : twoChar)
                if (two == QLatin1String(t))
                    p = two;
            if (!QStringLiteral("(),.;=<>+-*/%|!").contains(p[0]))
                SqlSyntaxError(QStringLiteral("unexpected character '%1'").arg(c));
            tokens.push_back({TSqlTok::Punct, p});
            i += p.size();
        }
    }
    return tokens;
}

QString QuoteSqlString(const QString &value)
{
    return u'\'' + QString(value).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// A quoted month/day/year date, the engine's form of date literals, as 'yyyy-MM-dd'.
QString SqlIsoDateLiteral(const QString &text)
{
    static const QRegularExpression mdy(QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4})\\s*$"));
    const auto m = mdy.match(text);
    if (!m.hasMatch())
        return QString();
    const QDate day(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    return day.isValid() ? day.toString(Qt::ISODate) : QString();
}

bool SqlEndsFromList(const TSqlToken &t)
{
    static const char *const words[] = {"WHERE", "GROUP", "ORDER", "HAVING", "ON", "JOIN", "LEFT", "RIGHT",
                                        "INNER", "OUTER", "FULL", "CROSS", "UNION", "SET", "VALUES", "LIMIT",
                                        "SELECT", "NATURAL", "EXCEPT", "INTERSECT", "USING"};
    if (t.Kind == TSqlTok::Punct)
        return t.Text == u')' || t.Text == u'(';
    for (const char *w : words)
        if (t.Is(w))
            return true;
    return false;
}

class TSqlTranslator {
public:
    TSqlTranslator(std::vector<TSqlToken> tokens, const std::function<bool(const QString &)> &isLogical)
        : FTokens(std::move(tokens)), FIsLogical(isLogical)
    {
    }

    TSqlStatement Run()
    {
        TSqlStatement result;
        qsizetype end = qsizetype(FTokens.size());
        for (qsizetype i = 0; i < end; ++i) {
            if (FTokens[i].IsPunct(";")) {
                for (qsizetype j = i + 1; j < end; ++j)
                    if (!FTokens[j].IsPunct(";"))
                        SqlSyntaxError(QStringLiteral("only one statement can be run at a time"));
                end = i;
                break;
            }
        }
        if (end == 0)
            SqlSyntaxError(QStringLiteral("the statement is empty"));
        result.Verb = FTokens[0].Text.toUpper();
        result.Text = Range(0, end).trimmed();
        result.Tables = FTables;
        return result;
    }

private:
    // The index of the ')' that closes the '(' at `open`.
    qsizetype Closing(qsizetype open, qsizetype end) const
    {
        int depth = 0;
        for (qsizetype i = open; i < end; ++i) {
            if (FTokens[i].IsPunct("("))
                ++depth;
            else if (FTokens[i].IsPunct(")") && --depth == 0)
                return i;
        }
        SqlSyntaxError(QStringLiteral("missing ')'"));
    }

    // Positions in [begin, end), outside parentheses, of the word given.
    std::vector<qsizetype> Splits(qsizetype begin, qsizetype end, const char *word) const
    {
        std::vector<qsizetype> at;
        int depth = 0;
        for (qsizetype i = begin; i < end; ++i) {
            if (FTokens[i].IsPunct("("))
                ++depth;
            else if (FTokens[i].IsPunct(")"))
                --depth;
            else if (depth == 0 && FTokens[i].Is(word))
                at.push_back(i);
        }
        return at;
    }

    void AddTable(const QString &name)
    {
        const QString key = SqlTableAlias(name).toUpper();
        for (const QString &t : FTables)
            if (SqlTableAlias(t).toUpper() == key)
                return;
        FTables << name;
    }

    // SUBSTRING(x FROM n [FOR m]), EXTRACT(part FROM d), TRIM([LEADING|TRAILING|BOTH] [c] FROM x).
    bool SpecialFunction(qsizetype &i, qsizetype end, QString &out)
    {
        const TSqlToken &t = FTokens[i];
        if (t.Kind != TSqlTok::Word || i + 1 >= end || !FTokens[i + 1].IsPunct("("))
            return false;
        if (!t.Is("SUBSTRING") && !t.Is("EXTRACT") && !t.Is("TRIM"))
            return false;
        const qsizetype open = i + 1;
        const qsizetype close = Closing(open, end);
        if (t.Is("SUBSTRING")) {
            const auto from = Splits(open + 1, close, "FROM");
            if (from.empty()) {
                out += QStringLiteral("substr(") + Range(open + 1, close) + QStringLiteral(") ");
            } else {
                const auto forAt = Splits(from[0] + 1, close, "FOR");
                out += QStringLiteral("substr(") + Range(open + 1, from[0]) + QStringLiteral(", ");
                if (forAt.empty())
                    out += Range(from[0] + 1, close);
                else
                    out += Range(from[0] + 1, forAt[0]) + QStringLiteral(", ") + Range(forAt[0] + 1, close);
                out += QStringLiteral(") ");
            }
        } else if (t.Is("EXTRACT")) {
            const auto from = Splits(open + 1, close, "FROM");
            if (from.size() != 1 || from[0] != open + 2)
                SqlSyntaxError(QStringLiteral("EXTRACT needs the form EXTRACT(YEAR FROM date)"));
            const QString part = FTokens[open + 1].Text.toUpper();
            static const QHash<QString, QString> formats{{"YEAR", "%Y"}, {"MONTH", "%m"}, {"DAY", "%d"},
                                                         {"HOUR", "%H"}, {"MINUTE", "%M"}, {"SECOND", "%S"}};
            if (!formats.contains(part))
                SqlSyntaxError(QStringLiteral("EXTRACT of %1 is not known").arg(part));
            out += QStringLiteral("CAST(strftime('%1', ").arg(formats[part]) + Range(from[0] + 1, close)
                   + QStringLiteral(") AS INTEGER) ");
        } else {
            qsizetype start = open + 1;
            QString function = QStringLiteral("trim");
            if (FTokens[start].Is("LEADING"))
                function = QStringLiteral("ltrim");
            else if (FTokens[start].Is("TRAILING"))
                function = QStringLiteral("rtrim");
            if (FTokens[start].Is("LEADING") || FTokens[start].Is("TRAILING") || FTokens[start].Is("BOTH"))
                ++start;
            const auto from = Splits(start, close, "FROM");
            if (from.empty()) {
                out += function + u'(' + Range(start, close) + QStringLiteral(") ");
            } else {
                out += function + u'(' + Range(from[0] + 1, close);
                if (from[0] > start)
                    out += QStringLiteral(", ") + Range(start, from[0]);
                out += QStringLiteral(") ");
            }
        }
        i = close;
        return true;
    }

    QString Range(qsizetype begin, qsizetype end)
    {
        QString out;
        bool expectTable = false;
        bool inFromList = false;
        for (qsizetype i = begin; i < end; ++i) {
            const TSqlToken &t = FTokens[i];
            if (expectTable && (t.Kind == TSqlTok::Word || t.Kind == TSqlTok::Quoted || t.Kind == TSqlTok::String)
                && !(t.Kind == TSqlTok::Word && SqlEndsFromList(t))) {
                AddTable(t.Text);
                out += SqlQuoteName(SqlTableAlias(t.Text)) + u' ';
                expectTable = false;
                continue;
            }
            expectTable = false;
            if (t.Is("FROM") || t.Is("JOIN") || t.Is("UPDATE") || t.Is("INTO")) {
                expectTable = true;
                inFromList = t.Is("FROM");
            } else if (inFromList && t.IsPunct(",")) {
                expectTable = true;
            } else if (inFromList && SqlEndsFromList(t)) {
                inFromList = false;
            }
            if (SpecialFunction(i, end, out))
                continue;
            switch (t.Kind) {
            case TSqlTok::Word:
            case TSqlTok::Number:
            case TSqlTok::Param:
            case TSqlTok::Punct:
                out += t.Text;
                break;
            case TSqlTok::Quoted:
                out += SqlQuoteName(t.Text);
                break;
            case TSqlTok::String: {
                const QString iso = SqlIsoDateLiteral(t.Text);
                const bool isTrue = t.Text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
                const bool isFalse = t.Text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0;
                if (!iso.isEmpty())
                    out += QuoteSqlString(iso);
                else if ((isTrue || isFalse) && ComparedWithLogical(i))
                    out += isTrue ? u'1' : u'0';
                else
                    out += QuoteSqlString(t.Text);
                break;
            }
            }
            out += u' ';
        }
        return out;
    }

    // A string on one side of a comparison whose other side is a logical field.
    bool ComparedWithLogical(qsizetype i) const
    {
        if (!FIsLogical)
            return false;
        auto isOp = [](const TSqlToken &t) {
            return t.Kind == TSqlTok::Punct
                   && (t.Text == u'=' || t.Text == QLatin1String("<>") || t.Text == QLatin1String("!=") || t.Text == QLatin1String("=="));
        };
        auto isField = [&](qsizetype k) {
            return k >= 0 && k < qsizetype(FTokens.size())
                   && (FTokens[k].Kind == TSqlTok::Word || FTokens[k].Kind == TSqlTok::Quoted) && FIsLogical(FTokens[k].Text);
        };
        if (i >= 2 && isOp(FTokens[i - 1]) && isField(i - 2))
            return true;
        return i + 2 < qsizetype(FTokens.size()) && isOp(FTokens[i + 1]) && isField(i + 2);
    }

    std::vector<TSqlToken> FTokens;
    const std::function<bool(const QString &)> &FIsLogical;
    QStringList FTables;
};

} // namespace

QString SqlQuoteName(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString SqlTableAlias(const QString &tableName)
{
    QString name = QString(tableName).replace(u'\\', u'/');
    name = name.mid(name.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

TSqlStatement TranslateSql(const QString &text, const std::function<bool(const QString &)> &isLogicalField)
{
    return TSqlTranslator(TokenizeSql(text), isLogicalField).Run();
}
