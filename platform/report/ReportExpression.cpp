#include "platform/report/ReportExpression.h"

#include "platform/report/ReportFormat.h"
#include "platform/report/ReportSettings.h"

#include <QDateTime>
#include <QMutex>
#include <QSet>
#include <cmath>
#include <limits>

namespace ReportExpressionDetail {

class TParser {
public:
    explicit TParser(const QString &text) : FText(text) {}

    std::unique_ptr<TReportExprNode> Parse()
    {
        auto node = OrExpr();
        SkipBlanks();
        if (FPos < FText.size())
            Fail(QStringLiteral("unexpected \"%1\"").arg(FText.mid(FPos, 10)));
        return node;
    }
    QString Error;
    struct TFailure {};

private:
    [[noreturn]] void Fail(const QString &why)
    {
        Error = why;
        throw TFailure();
    }
    void SkipBlanks()
    {
        while (FPos < FText.size() && FText.at(FPos).isSpace())
            ++FPos;
    }
    bool Peek(QChar c)
    {
        SkipBlanks();
        return FPos < FText.size() && FText.at(FPos) == c;
    }
    bool Accept(const char *symbol)
    {
        SkipBlanks();
        const QLatin1String s(symbol);
        if (FText.mid(FPos, s.size()) == s) {
            FPos += int(s.size());
            return true;
        }
        return false;
    }
    // A keyword ("and", "div" ...) not followed by a letter, digit or underscore.
    bool AcceptWord(const char *word)
    {
        SkipBlanks();
        const QLatin1String w(word);
        if (FText.mid(FPos, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        const int end = FPos + int(w.size());
        if (end < FText.size() && (FText.at(end).isLetterOrNumber() || FText.at(end) == u'_'))
            return false;
        FPos = end;
        return true;
    }
    std::unique_ptr<TReportExprNode> Binary(TReportExprOp op, std::unique_ptr<TReportExprNode> left, std::unique_ptr<TReportExprNode> right)
    {
        // Long chains nest as deep as they are long; evaluating them must not exhaust the stack.
        if (++FOperators > 2000)
            Fail(QStringLiteral("the expression is too long"));
        auto node = std::make_unique<TReportExprNode>();
        node->Op = op;
        node->Args.push_back(std::move(left));
        node->Args.push_back(std::move(right));
        return node;
    }

    std::unique_ptr<TReportExprNode> OrExpr()
    {
        auto left = AndExpr();
        for (;;) {
            if (AcceptWord("or"))
                left = Binary(TReportExprOp::Or, std::move(left), AndExpr());
            else if (AcceptWord("xor"))
                left = Binary(TReportExprOp::Xor, std::move(left), AndExpr());
            else
                return left;
        }
    }
    std::unique_ptr<TReportExprNode> AndExpr()
    {
        auto left = Relation();
        while (AcceptWord("and"))
            left = Binary(TReportExprOp::And, std::move(left), Relation());
        return left;
    }
    std::unique_ptr<TReportExprNode> Relation()
    {
        auto left = Sum();
        const std::pair<const char *, TReportExprOp> ops[] = {{"<>", TReportExprOp::Ne}, {"<=", TReportExprOp::Le}, {">=", TReportExprOp::Ge},
                                                        {"=", TReportExprOp::Eq},  {"<", TReportExprOp::Lt},  {">", TReportExprOp::Gt}};
        for (const auto &[symbol, op] : ops)
            if (Accept(symbol))
                return Binary(op, std::move(left), Sum());
        return left;
    }
    std::unique_ptr<TReportExprNode> Sum()
    {
        auto left = Product();
        for (;;) {
            if (Accept("+"))
                left = Binary(TReportExprOp::Add, std::move(left), Product());
            else if (Accept("-"))
                left = Binary(TReportExprOp::Sub, std::move(left), Product());
            else
                return left;
        }
    }
    std::unique_ptr<TReportExprNode> Product()
    {
        auto left = Unary();
        for (;;) {
            if (Accept("*"))
                left = Binary(TReportExprOp::Mul, std::move(left), Unary());
            else if (Accept("/"))
                left = Binary(TReportExprOp::Div, std::move(left), Unary());
            else if (AcceptWord("div"))
                left = Binary(TReportExprOp::IntDiv, std::move(left), Unary());
            else if (AcceptWord("mod"))
                left = Binary(TReportExprOp::Mod, std::move(left), Unary());
            else
                return left;
        }
    }
    std::unique_ptr<TReportExprNode> Unary()
    {
        if (++FDepth > 200)
            Fail(QStringLiteral("the expression nests too deep"));
        std::unique_ptr<TReportExprNode> node;
        if (Accept("-")) {
            node = std::make_unique<TReportExprNode>();
            node->Op = TReportExprOp::Neg;
            node->Args.push_back(Unary());
        } else if (Accept("+")) {
            node = Unary();
        } else if (AcceptWord("not")) {
            node = std::make_unique<TReportExprNode>();
            node->Op = TReportExprOp::Not;
            node->Args.push_back(Unary());
        } else {
            node = Primary();
        }
        --FDepth;
        return node;
    }

    QString QuotedText(QChar quote)
    {
        QString text;
        ++FPos;
        for (;;) {
            if (FPos >= FText.size())
                Fail(QStringLiteral("a text is not closed"));
            const QChar c = FText.at(FPos++);
            if (c == quote) {
                if (FPos < FText.size() && FText.at(FPos) == quote) {
                    text += quote;
                    ++FPos;
                    continue;
                }
                return text;
            }
            text += c;
        }
    }
    // 'abc', #13#10 and their runs: 'a'#13'b'.
    QString PascalString()
    {
        QString text;
        for (;;) {
            if (FPos < FText.size() && FText.at(FPos) == u'\'') {
                text += QuotedText(u'\'');
            } else if (FPos < FText.size() && FText.at(FPos) == u'#') {
                ++FPos;
                const int start = FPos;
                while (FPos < FText.size() && FText.at(FPos).isDigit())
                    ++FPos;
                const int code = FText.mid(start, FPos - start).toInt();
                if (FPos == start || code <= 0 || code > 0xFFFF)
                    Fail(QStringLiteral("a character code is not valid"));
                text += QChar(code);
            } else {
                return text;
            }
        }
    }
    QString Identifier()
    {
        SkipBlanks();
        const int start = FPos;
        while (FPos < FText.size() && (FText.at(FPos).isLetterOrNumber() || FText.at(FPos) == u'_'))
            ++FPos;
        while (FPos < FText.size() && FText.at(FPos) == u'#')
            ++FPos;
        return FText.mid(start, FPos - start);
    }
    // What follows a data set's name and a dot: "FIELD" or FIELD.
    QString FieldName()
    {
        SkipBlanks();
        if (FPos < FText.size() && FText.at(FPos) == u'"')
            return QuotedText(u'"');
        const QString name = Identifier();
        if (name.isEmpty())
            Fail(QStringLiteral("a field name is missing"));
        return name;
    }
    std::unique_ptr<TReportExprNode> NameOrField(const QString &name)
    {
        auto node = std::make_unique<TReportExprNode>();
        node->Op = TReportExprOp::Name;
        node->Name = name;
        if (Accept(".")) {
            node->Op = TReportExprOp::Field;
            node->Field = FieldName();
        }
        return node;
    }
    // <Name>, <Data."Field">: names that may hold blanks.
    std::unique_ptr<TReportExprNode> Reference()
    {
        const int close = FText.indexOf(u'>', FPos);
        if (close < 0)
            Fail(QStringLiteral("a reference is not closed"));
        const QString inner = FText.mid(FPos, close - FPos).trimmed();
        FPos = close + 1;
        auto node = std::make_unique<TReportExprNode>();
        node->Op = TReportExprOp::Name;
        node->Name = inner;
        const int dot = inner.indexOf(QLatin1String(".\""));
        if (dot > 0 && inner.endsWith(u'"')) {
            node->Op = TReportExprOp::Field;
            node->Name = inner.left(dot).trimmed();
            node->Field = inner.mid(dot + 2, inner.size() - dot - 3);
        }
        return node;
    }
    std::unique_ptr<TReportExprNode> Primary()
    {
        SkipBlanks();
        if (FPos >= FText.size())
            Fail(QStringLiteral("the expression ends early"));
        const QChar c = FText.at(FPos);
        auto node = std::make_unique<TReportExprNode>();
        if (c.isDigit() || (c == u'.' && FPos + 1 < FText.size() && FText.at(FPos + 1).isDigit())) {
            const int start = FPos;
            while (FPos < FText.size() && FText.at(FPos).isDigit())
                ++FPos;
            bool real = false;
            if (FPos + 1 < FText.size() && FText.at(FPos) == u'.' && FText.at(FPos + 1).isDigit()) {
                real = true;
                ++FPos;
                while (FPos < FText.size() && FText.at(FPos).isDigit())
                    ++FPos;
            }
            if (FPos < FText.size() && FText.at(FPos).toLower() == u'e') {
                int j = FPos + 1;
                if (j < FText.size() && (FText.at(j) == u'+' || FText.at(j) == u'-'))
                    ++j;
                if (j < FText.size() && FText.at(j).isDigit()) {
                    real = true;
                    FPos = j;
                    while (FPos < FText.size() && FText.at(FPos).isDigit())
                        ++FPos;
                }
            }
            const QString digits = FText.mid(start, FPos - start);
            bool ok = false;
            if (!real) {
                const qlonglong whole = digits.toLongLong(&ok);
                node->Value = ok ? QVariant(whole) : QVariant(digits.toDouble());
            } else {
                node->Value = digits.toDouble();
            }
            return node;
        }
        if (c == u'$') {
            ++FPos;
            const int start = FPos;
            while (FPos < FText.size() && isxdigit(FText.at(FPos).toLatin1()))
                ++FPos;
            bool ok = false;
            node->Value = QVariant(FText.mid(start, FPos - start).toLongLong(&ok, 16));
            if (!ok)
                Fail(QStringLiteral("a hexadecimal number is not valid"));
            return node;
        }
        if (c == u'\'' || c == u'#') {
            node->Value = PascalString();
            return node;
        }
        if (c == u'"') {
            node->Value = QuotedText(u'"');
            return node;
        }
        if (c == u'(') {
            ++FPos;
            node = OrExpr();
            if (!Accept(")"))
                Fail(QStringLiteral("a \")\" is missing"));
            return node;
        }
        if (c == u'[') {
            ++FPos;
            node->Op = TReportExprOp::Array;
            if (!Accept("]")) {
                do
                    node->Args.push_back(OrExpr());
                while (Accept(","));
                if (!Accept("]"))
                    Fail(QStringLiteral("a \"]\" is missing"));
            }
            return node;
        }
        if (c == u'<') {
            ++FPos;
            return Reference();
        }
        if (c.isLetter() || c == u'_') {
            const QString name = Identifier();
            if (Peek(u'(')) {
                ++FPos;
                node->Op = TReportExprOp::Call;
                node->Name = name.toUpper();
                if (!Accept(")")) {
                    do
                        node->Args.push_back(OrExpr());
                    while (Accept(","));
                    if (!Accept(")"))
                        Fail(QStringLiteral("a \")\" is missing"));
                }
                return node;
            }
            return NameOrField(name);
        }
        Fail(QStringLiteral("unexpected \"%1\"").arg(c));
    }

    const QString &FText;
    int FPos = 0;
    int FDepth = 0;
    int FOperators = 0;
};

bool IsNumber(const QVariant &v)
{
    return ReportFormat::IsNumber(v);
}

bool IsWhole(const QVariant &v)
{
    return IsNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

bool IsDate(const QVariant &v)
{
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime;
}

bool IsNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// A number from a value: Null is 0, a text that reads as a number counts as one.
bool Number(const QVariant &v, double &number)
{
    if (IsNull(v)) {
        number = 0;
        return true;
    }
    return ReportFormat::ToNumber(v, number);
}

bool Truth(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    double number = 0;
    if (IsNumber(v) && Number(v, number))
        return number != 0;
    return v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QVariant Numeric(double value)
{
    if (!std::isfinite(value))
        return QVariant();
    return value;
}

QVariant Arithmetic(TReportExprOp op, const QVariant &a, const QVariant &b)
{
    if (op == TReportExprOp::Add && (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)) {
        double x = 0, y = 0;
        if (!(IsNumber(a) || IsNull(a)) || !(IsNumber(b) || IsNull(b)) || !Number(a, x) || !Number(b, y))
            return ReportFormat::ValueText(a) + ReportFormat::ValueText(b);
    }
    if (IsDate(a) && (op == TReportExprOp::Add || op == TReportExprOp::Sub)) {
        QDateTime start;
        ReportFormat::ToDateTime(a, start);
        if (IsDate(b) && op == TReportExprOp::Sub) {
            QDateTime end;
            ReportFormat::ToDateTime(b, end);
            return double(end.msecsTo(start)) / 86400000.0;
        }
        double days = 0;
        if (!Number(b, days))
            return QVariant();
        const QDateTime result = start.addMSecs(qint64(std::llround((op == TReportExprOp::Add ? days : -days) * 86400000.0)));
        return a.typeId() == QMetaType::QDate && result.time() == QTime(0, 0) ? QVariant(result.date()) : QVariant(result);
    }
    double x = 0, y = 0;
    if (!Number(a, x) || !Number(b, y))
        return QVariant();
    const bool whole = (IsWhole(a) || IsNull(a)) && (IsWhole(b) || IsNull(b));
    const qint64 p = whole ? a.toLongLong() : ReportFormat::ToWhole(x);
    const qint64 q = whole ? b.toLongLong() : ReportFormat::ToWhole(y);
    qint64 result = 0;
    switch (op) {
    // Whole numbers that outgrow 64 bits go on as floating point.
    case TReportExprOp::Add:
        return whole && !__builtin_add_overflow(p, q, &result) ? QVariant(result) : Numeric(x + y);
    case TReportExprOp::Sub:
        return whole && !__builtin_sub_overflow(p, q, &result) ? QVariant(result) : Numeric(x - y);
    case TReportExprOp::Mul:
        return whole && !__builtin_mul_overflow(p, q, &result) ? QVariant(result) : Numeric(x * y);
    case TReportExprOp::Div:
        return y == 0 ? QVariant() : Numeric(x / y);
    case TReportExprOp::IntDiv:
        if (q == 0)
            return QVariant();
        return q == -1 && p == std::numeric_limits<qint64>::min() ? Numeric(-double(p)) : QVariant(p / q);
    case TReportExprOp::Mod:
        if (q == 0)
            return QVariant();
        return q == -1 ? QVariant(qint64(0)) : QVariant(p % q);
    default:
        return QVariant();
    }
}

int Compare(const QVariant &a, const QVariant &b)
{
    if (IsDate(a) && IsDate(b)) {
        QDateTime x, y;
        ReportFormat::ToDateTime(a, x);
        ReportFormat::ToDateTime(b, y);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if ((IsNumber(a) || a.typeId() == QMetaType::Bool || IsNull(a)) && (IsNumber(b) || b.typeId() == QMetaType::Bool || IsNull(b))) {
        double x = 0, y = 0;
        Number(a, x);
        Number(b, y);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return QString::compare(ReportFormat::ValueText(a), ReportFormat::ValueText(b));
}

QVariant Logic(TReportExprOp op, const QVariant &a, const QVariant &b)
{
    if (IsWhole(a) && IsWhole(b)) {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return op == TReportExprOp::And ? x & y : op == TReportExprOp::Or ? x | y : x ^ y;
    }
    const bool x = Truth(a), y = Truth(b);
    return op == TReportExprOp::And ? x && y : op == TReportExprOp::Or ? x || y : x != y;
}

void WarnUnknownFunction(const QString &name)
{
    static QMutex lock;
    static QSet<QString> warned;
    QMutexLocker locker(&lock);
    if (warned.contains(name))
        return;
    warned.insert(name);
    ReportSettings::Log(QStringLiteral("Report function %1 is not known; it gives an empty value").arg(name));
}

QString Text(const QVariant &v)
{
    return ReportFormat::ValueText(v);
}

QVariant Call(const TReportExprNode &node, IReportValues &values)
{
    if (node.Slot >= 0)
        return values.AggregateValue(node);
    const QString &f = node.Name;
    const auto arg = [&](int i) { return i < int(node.Args.size()) ? Evaluate(*node.Args[i], values) : QVariant(); };
    const int n = int(node.Args.size());
    const auto number = [&](int i) {
        double value = 0;
        Number(arg(i), value);
        return value;
    };
    if (f == QLatin1String("IIF")) {
        if (n != 3)
            return QVariant();
        return Truth(arg(0)) ? arg(1) : arg(2);
    }
    if (f == QLatin1String("FORMATFLOAT")) {
        double value = 0;
        return Number(arg(1), value) ? QVariant(ReportFormat::FormatFloat(Text(arg(0)), value)) : QVariant(QString());
    }
    if (f == QLatin1String("FORMATDATETIME")) {
        QDateTime dateTime;
        return ReportFormat::ToDateTime(arg(1), dateTime) ? QVariant(ReportFormat::FormatDateTime(Text(arg(0)), dateTime))
                                                          : QVariant(QString());
    }
    if (f == QLatin1String("FORMAT")) {
        const QVariant list = arg(1);
        return ReportFormat::Format(Text(arg(0)), list.typeId() == QMetaType::QVariantList ? list.toList() : QVariantList{list});
    }
    if (f == QLatin1String("INTTOSTR"))
        return QString::number(ReportFormat::ToWhole(number(0)));
    if (f == QLatin1String("FLOATTOSTR"))
        return ReportFormat::FormatFloat(QString(), number(0));
    if (f == QLatin1String("STRTOINT") || f == QLatin1String("STRTOFLOAT")) {
        double value = 0;
        if (!ReportFormat::ToNumber(arg(0), value))
            return QVariant();
        return f == QLatin1String("STRTOINT") ? QVariant(ReportFormat::ToWhole(value)) : QVariant(value);
    }
    if (f == QLatin1String("DATETOSTR") || f == QLatin1String("TIMETOSTR") || f == QLatin1String("DATETIMETOSTR")) {
        QDateTime dateTime;
        if (!ReportFormat::ToDateTime(arg(0), dateTime))
            return QString();
        if (f == QLatin1String("DATETOSTR"))
            return Text(dateTime.date());
        if (f == QLatin1String("TIMETOSTR"))
            return Text(dateTime.time());
        return Text(dateTime);
    }
    if (f == QLatin1String("VARTOSTR") || f == QLatin1String("STR"))
        return Text(arg(0));
    if (f == QLatin1String("UPPERCASE") || f == QLatin1String("ANSIUPPERCASE"))
        return Text(arg(0)).toUpper();
    if (f == QLatin1String("LOWERCASE") || f == QLatin1String("ANSILOWERCASE"))
        return Text(arg(0)).toLower();
    if (f == QLatin1String("TRIM"))
        return Text(arg(0)).trimmed();
    if (f == QLatin1String("TRIMLEFT")) {
        QString s = Text(arg(0));
        int i = 0;
        while (i < s.size() && s.at(i).isSpace())
            ++i;
        return s.mid(i);
    }
    if (f == QLatin1String("TRIMRIGHT")) {
        QString s = Text(arg(0));
        while (!s.isEmpty() && s.back().isSpace())
            s.chop(1);
        return s;
    }
    if (f == QLatin1String("COPY")) {
        const QString s = Text(arg(0));
        const qint64 from = std::max<qint64>(1, ReportFormat::ToWhole(number(1)));
        const qint64 count = n > 2 ? ReportFormat::ToWhole(number(2)) : s.size();
        if (count <= 0 || from > s.size())
            return QString();
        return s.mid(from - 1, std::min<qint64>(count, s.size()));
    }
    if (f == QLatin1String("LENGTH"))
        return qint64(Text(arg(0)).size());
    if (f == QLatin1String("POS"))
        return qint64(Text(arg(1)).indexOf(Text(arg(0))) + 1);
    if (f == QLatin1String("CHR"))
        return QString(QChar(char16_t(std::clamp<qint64>(ReportFormat::ToWhole(number(0)), 0, 0xFFFF))));
    if (f == QLatin1String("ROUND"))
        return ReportFormat::ToWhole(std::round(number(0)));
    if (f == QLatin1String("TRUNC"))
        return ReportFormat::ToWhole(number(0));
    if (f == QLatin1String("INT"))
        return std::trunc(number(0));
    if (f == QLatin1String("FRAC")) {
        const double x = number(0);
        return x - std::trunc(x);
    }
    if (f == QLatin1String("ABS")) {
        const QVariant v = arg(0);
        return IsWhole(v) && v.toLongLong() != std::numeric_limits<qint64>::min() ? QVariant(std::llabs(v.toLongLong()))
                                                                                  : Numeric(std::fabs(number(0)));
    }
    if (f == QLatin1String("MIN") || f == QLatin1String("MAX")) {
        const QVariant a = arg(0), b = arg(1);
        const bool less = Compare(a, b) < 0;
        return (f == QLatin1String("MIN")) == less ? a : b;
    }
    if (f == QLatin1String("DATE"))
        return QDate::currentDate();
    if (f == QLatin1String("TIME"))
        return QTime::currentTime();
    if (f == QLatin1String("NOW"))
        return QDateTime::currentDateTime();
    WarnUnknownFunction(f);
    return QVariant();
}

} // namespace ReportExpressionDetail

std::unique_ptr<TReportExprNode> ParseExpression(const QString &text, QString *error)
{
    ReportExpressionDetail::TParser parser(text);
    try {
        if (text.trimmed().isEmpty()) {
            if (error)
                *error = QStringLiteral("the expression is empty");
            return nullptr;
        }
        return parser.Parse();
    } catch (const ReportExpressionDetail::TParser::TFailure &) {
        if (error)
            *error = parser.Error;
        return nullptr;
    }
}

QVariant Evaluate(const TReportExprNode &node, IReportValues &values)
{
    using namespace ReportExpressionDetail;
    switch (node.Op) {
    case TReportExprOp::Const:
        return node.Value;
    case TReportExprOp::Name:
        return values.NameValue(node);
    case TReportExprOp::Field:
        return values.FieldValue(node);
    case TReportExprOp::Array: {
        QVariantList list;
        for (const auto &arg : node.Args)
            list << Evaluate(*arg, values);
        return list;
    }
    case TReportExprOp::Call:
        return Call(node, values);
    case TReportExprOp::Neg: {
        const QVariant v = Evaluate(*node.Args[0], values);
        if (IsWhole(v) && v.toLongLong() != std::numeric_limits<qint64>::min())
            return -v.toLongLong();
        double x = 0;
        return Number(v, x) ? Numeric(-x) : QVariant();
    }
    case TReportExprOp::Not: {
        const QVariant v = Evaluate(*node.Args[0], values);
        return IsWhole(v) ? QVariant(~v.toLongLong()) : QVariant(!Truth(v));
    }
    case TReportExprOp::And:
    case TReportExprOp::Or:
    case TReportExprOp::Xor:
        return Logic(node.Op, Evaluate(*node.Args[0], values), Evaluate(*node.Args[1], values));
    case TReportExprOp::Eq:
    case TReportExprOp::Ne:
    case TReportExprOp::Lt:
    case TReportExprOp::Gt:
    case TReportExprOp::Le:
    case TReportExprOp::Ge: {
        const int c = Compare(Evaluate(*node.Args[0], values), Evaluate(*node.Args[1], values));
        switch (node.Op) {
        case TReportExprOp::Eq: return c == 0;
        case TReportExprOp::Ne: return c != 0;
        case TReportExprOp::Lt: return c < 0;
        case TReportExprOp::Gt: return c > 0;
        case TReportExprOp::Le: return c <= 0;
        default: return c >= 0;
        }
    }
    default:
        return Arithmetic(node.Op, Evaluate(*node.Args[0], values), Evaluate(*node.Args[1], values));
    }
}

void ForEachNode(TReportExprNode &root, const std::function<void(TReportExprNode &)> &visit)
{
    visit(root);
    for (auto &arg : root.Args)
        ForEachNode(*arg, visit);
}

bool IsAggregateName(const QString &upperName)
{
    return upperName == QLatin1String("SUM") || upperName == QLatin1String("AVG") || upperName == QLatin1String("COUNT")
        || upperName == QLatin1String("MIN") || upperName == QLatin1String("MAX");
}

namespace ReportExpressionDetail {

// The end of an expression that starts after `open` at `from`: the matching close delimiter,
// passing over quoted texts and nested delimiters; -1 when there is none.
int ExpressionEnd(const QString &text, int from, const QString &open, const QString &close)
{
    int depth = 0;
    for (int i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\'' || c == u'"') {
            const int end = text.indexOf(c, i + 1);
            if (end < 0)
                return -1;
            i = end;
            continue;
        }
        if (text.mid(i, close.size()) == close) {
            if (depth == 0)
                return i;
            --depth;
            i += int(close.size()) - 1;
            continue;
        }
        if (text.mid(i, open.size()) == open) {
            ++depth;
            i += int(open.size()) - 1;
        }
    }
    return -1;
}

} // namespace ReportExpressionDetail

TCompiledText CompileText(const QString &text, const QString &open, const QString &close)
{
    TCompiledText compiled;
    QString literal;
    int i = 0;
    while (i < text.size()) {
        const int start = open.isEmpty() ? -1 : int(text.indexOf(open, i));
        const int end = start < 0 ? -1 : ReportExpressionDetail::ExpressionEnd(text, start + int(open.size()), open, close);
        if (start < 0 || end < 0) {
            literal += text.mid(i);
            break;
        }
        literal += text.mid(i, start - i);
        const QString source = text.mid(start + open.size(), end - start - open.size());
        if (!literal.isEmpty()) {
            compiled.Parts.push_back({literal, nullptr});
            literal.clear();
        }
        std::unique_ptr<TReportExprNode> expression = ParseExpression(source);
        if (!expression) {
            expression = std::make_unique<TReportExprNode>();
            expression->Op = TReportExprOp::Name;
            expression->Name = source.trimmed();
        }
        compiled.Parts.push_back({QString(), std::move(expression)});
        i = end + int(close.size());
    }
    if (!literal.isEmpty())
        compiled.Parts.push_back({literal, nullptr});
    return compiled;
}
