#pragma once
#include <QChar>
#include <QString>
#include <QVariant>
#include <qnamespace.h>
#include <memory>
#include <optional>
#include <vector>

class IPublishedObject;
class TPublishedClass;
class TSession;
class TReportValue;
class TTable;
struct TPublishedValue;

// The report kinds that report values are offered for (REP_TYPE of RESULTS5.DBF).
enum TReportDataKind : int {
    dkSales = 0,
    dkFinance = 1,
    dkPerconnel = 2,
    dkStock = 3,
    dkRepCards = 4,
    dkEntrances = 5,
    dkDeleetedProducts = 6,
};

// How a grid column shows a report value; the report grid applies it to its own column.
struct TReportColumnTotal {
    enum TKind { Sum, None };
    TKind Kind = Sum;
    QString Format;
    // Shown in place of the total when not empty ("n/a").
    QString FixedText;
};

struct TReportColumnSetup {
    // What a cell holds: '$' and '@' Float, 'I' Integer, 'T' DateTime, 'A' and 'N' Text.
    enum TValueType { Float, Integer, DateTime, Text };
    // The in-place editor of the grid suite the column mimics.
    enum TEditor { NoEditor, FloatSpin, IntegerSpin, TextEdit };

    QString Caption;
    const TReportValue *Value = nullptr;   // the column's binding; it also writes the texts
    int Width = 0;                               // 0: the view's default
    TValueType ValueType = Float;
    TEditor Editor = NoEditor;
    Qt::Alignment Alignment = Qt::AlignRight;
    Qt::Alignment FooterAlignment = Qt::AlignRight;
    QString DisplayFormat;
    std::optional<TReportColumnTotal> GroupTotal;
    std::optional<TReportColumnTotal> FooterTotal;
};

// One value that cube reports can show in their cells: a row of RESULTS5.DBF. A property value
// reads the value of that name that the cell publishes; any other value is a report script
// function of that name.
class TReportValue {
public:
    int Id = 0;
    TReportDataKind ReportType = dkSales;
    QString Title;
    QString Name;            // FUNC_NAME: the published value or the script function
    bool IsComparison = false;
    bool IsProperty = false;
    QChar DataType = u'$';   // '$' float, 'I' integer, 'T' date-time, '@' days shown as hours, 'A' and 'N' text
    QString Format;          // FormatFloat pattern of '$' and 'I' values and of the totals
    int Width = 0;
    QString Func;            // the script text of a value that is no property
    bool ShowTotal = false;  // totals are summed although the value is no property

    // The value `Name` that the object publishes; Null without an object or such a value.
    // Integers, floats, texts, flags and day numbers come as they are; money comes as Money.
    // The lookup is made on first use and kept for the object's class.
    QVariant GetProperty(const IPublishedObject *object) const;

    // A column that shows this value: caption, width, type, editor, format and totals.
    void SetupColumn(TReportColumnSetup &column) const;

    // The text of a cell by the data type: '$' and 'I' by Format, '@' as hours and minutes, 'A'
    // and 'N' as text, 'T' as a date-time; Null gives "".
    QString DisplayText(const QVariant &value) const;
    // The text of a total of this value (the sum, or the fixed text of a total that shows none).
    QString TotalText(const TReportColumnTotal &total, const QVariant &sum) const;

    // A day count as whole hours and minutes: 1.5 gives "36:00", 0.0625 "1:30"; Null gives "".
    static QString TimeText(const QVariant &days);

private:
    mutable const TPublishedClass *FPropClass = nullptr;    // the class of the kept lookup
    mutable const TPublishedValue *FPropInfo = nullptr;     // its value, or none
};

// Report values chosen for a report (settings' cell, reference and comparison values); the
// values belong to the value module.
class TReportValueList {
public:
    int Count() const { return int(FItems.size()); }
    TReportValue *Items(int index) const { return FItems.at(size_t(index)); }
    void Add(TReportValue *value) { FItems.push_back(value); }
    void Clear() { FItems.clear(); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }
    bool operator==(const TReportValueList &) const = default;

    // A value named `name` (letter case aside) whose IsProperty equals `property`.
    bool HasValue(const QString &name, bool property) const;

private:
    std::vector<TReportValue *> FItems;
};

// The report values of the installation, read once from RESULTS5.DBF (read only; its rows are
// data of the installation).
class TReportValueModule {
public:
    TReportValueModule() = default;
    TReportValueModule(const TReportValueModule &) = delete;
    TReportValueModule &operator=(const TReportValueModule &) = delete;

    // Reads RESULTS5.DBF of a database (or folder) in table order, replacing what was loaded. A
    // table that cannot be opened or read leaves the module empty and logs why.
    void Load(const QString &databaseNameOrFolder, TSession *session = nullptr);

    // Empties `list` and adds, in table order, the values of that kind whose IsComparison equals
    // `comparison`.
    void GetValueList(TReportValueList &list, int reportType, bool comparison) const;
    // The value with that ID, or nullptr.
    TReportValue *FindValue(int id) const;

    const std::vector<std::unique_ptr<TReportValue>> &Values() const { return FValues; }

private:
    void ReadRows(TTable &table);
    std::vector<std::unique_ptr<TReportValue>> FValues;
};

// The program's value module, loaded on first use from the DRAVIK database of the data module
// (empty without one); it lives until the program ends.
TReportValueModule *ReportValueModule();
// Replaces the program's value module (nullptr frees it; the next use loads it again). Report
// settings keep pointers to its values: only replace it while no report is open.
void SetReportValueModule(std::unique_ptr<TReportValueModule> module);
