#pragma once
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

// The expressions of template texts: "[Products."NAME"]", "[FormatFloat('0.00', <Sales."TOTAL"> * 1.2)]",
// "[SUM(<Sales."TOTAL">, MasterData1)]", "[Page#] / [TotalPages#]". Values are numbers, texts, dates
// and flags; a value is never parsed again as an expression, whatever text it holds.

enum class TReportExprOp {
    Const, Name, Field, Array, Call,
    Neg, Not,
    Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Xor,
    Eq, Ne, Lt, Gt, Le, Ge,
};

struct TReportExprNode {
    TReportExprOp Op = TReportExprOp::Const;
    QVariant Value;         // Const
    QString Name;           // Name: the name as written; Field: the data set; Call: the function, upper case
    QString Field;          // Field: the field
    std::vector<std::unique_ptr<TReportExprNode>> Args;
    // Set when the report binds the expression to its data.
    int Slot = -1;          // Name: the report's value slot; Field: the data set; Call: the aggregate
    int FieldIndex = -1;    // Field
};

// Where an expression reads what it names.
class IReportValues {
public:
    virtual ~IReportValues() = default;
    virtual QVariant NameValue(const TReportExprNode &node) = 0;
    virtual QVariant FieldValue(const TReportExprNode &node) = 0;
    virtual QVariant AggregateValue(const TReportExprNode &node) = 0;
};

// Null and `error` set when the text is no expression.
std::unique_ptr<TReportExprNode> ParseExpression(const QString &text, QString *error = nullptr);
QVariant Evaluate(const TReportExprNode &node, IReportValues &values);
// Every node of the tree, parents before their arguments.
void ForEachNode(TReportExprNode &root, const std::function<void(TReportExprNode &)> &visit);
// SUM, AVG, COUNT, MIN, MAX: the functions that add up the rows of a data band.
bool IsAggregateName(const QString &upperName);

// One piece of a text: a literal, or an expression between the delimiters.
struct TTextPart {
    QString Literal;
    std::unique_ptr<TReportExprNode> Expr;
};

// A text cut into literals and expressions. An expression that does not parse is kept as a name
// (the value lookup of the report may still know it: "[::TicketNumber]", "[##1B40]").
struct TCompiledText {
    std::vector<TTextPart> Parts;
    // The text is exactly one expression (its value may be kept as a number in exports).
    bool SingleExpression() const { return Parts.size() == 1 && Parts.front().Expr; }
};
TCompiledText CompileText(const QString &text, const QString &open = QStringLiteral("["),
                          const QString &close = QStringLiteral("]"));
