#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

struct TPhysicalField;

// A value met while evaluating an expression.
struct TExprValue {
    enum TKind { Null, Text, Number, Date, Logical };
    TKind Kind = Null;
    QString Str;        // text fields keep their full width, blanks included
    double Num = 0;
    QDate Day;
    bool Flag = false;

    static TExprValue MakeText(QString text) { TExprValue v; v.Kind = Text; v.Str = std::move(text); return v; }
    static TExprValue MakeNumber(double number) { TExprValue v; v.Kind = Number; v.Num = number; return v; }
    static TExprValue MakeDate(QDate day) { TExprValue v; v.Kind = Date; v.Day = day; return v; }
    static TExprValue MakeLogical(bool flag) { TExprValue v; v.Kind = Logical; v.Flag = flag; return v; }
};

// The record an expression is evaluated on.
class TExprRecord {
public:
    virtual ~TExprRecord() = default;
    virtual TExprValue FieldValue(int field) = 0;
    virtual bool IsDeleted() = 0;
    virtual qint64 RecordNumber() = 0;
};

// Options of filter comparisons of text.
enum TFilterOption {
    foCaseInsensitive = 1,
    foNoPartialCompare = 2,   // a trailing '*' is an ordinary character
};
using TFilterOptions = unsigned;

struct TExprNode;

// A parsed expression over the fields of one table, in the dBASE forms that index tags use (field
// names, UPPER, DTOS, STR, SUBSTR, '+' ...) and in the form of engine filter texts (comparisons
// joined with AND, OR, NOT; quoted strings; a trailing '*' for "begins with").
class TExpression {
public:
    // Parses `text`; throws EDBEngineError (InvalidExpression) naming the expression.
    TExpression(const QString &text, const QList<TPhysicalField> &fields);
    ~TExpression();
    TExpression(TExpression &&) noexcept;
    TExpression &operator=(TExpression &&) noexcept;

    const QString &Text() const { return FText; }
    TExprValue Evaluate(TExprRecord &record, TFilterOptions options = 0) const;
    // True when the expression holds for the record (a filter or FOR condition).
    bool Matches(TExprRecord &record, TFilterOptions options = 0) const;

    // What the expression yields, found without a record: its kind and, for text, its width.
    TExprValue::TKind ResultKind() const;
    int ResultWidth() const;
    bool IsCondition() const;
    // True when the value depends on the record's number (RECNO()).
    bool UsesRecordNumber() const;

    // An index key split at its top-level '+' into parts that each give fixed-width text, or one
    // part for a numeric or date key. `Field` is set where a part is a plain field, possibly in
    // UPPER(), STR() or DTOS(): those parts are built straight from the record.
    struct TKeyPart {
        enum TForm { Evaluated, Field, UpperField, StrField, DtosField };
        TForm Form = Evaluated;
        int FieldIndex = -1;
        int Width = 0;              // bytes of a text part
        int StrDecimals = 0;
        TExprValue::TKind Kind = TExprValue::Text;
        std::shared_ptr<const TExprNode> Node;
    };
    std::vector<TKeyPart> KeyParts() const;
    // Evaluates one part on a record.
    static TExprValue EvaluatePart(const TKeyPart &part, TExprRecord &record);

    // STR() of dBASE: the number right aligned in `width` with `decimals` decimals; asterisks when
    // it does not fit.
    static QString FormatStr(double value, int width, int decimals);

private:
    QString FText;
    std::shared_ptr<TExprNode> FRoot;
};
