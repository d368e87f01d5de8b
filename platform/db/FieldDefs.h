#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The logical type of a field, as callers see it; each table format maps its physical types onto
// these (a dBASE "N" field without decimals is an integer, with decimals a float).
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftLargeint,
    ftBoolean,
    ftFloat,
    ftCurrency,   // values with four decimals, read and written exactly (AsCurrencyRaw)
    ftBCD,        // a decimal number: Precision digits in all, Size of them after the point
    ftDate,
    ftTime,
    ftDateTime,
    ftAutoInc,
    ftBytes,
    ftMemo,
    ftBlob,
    ftGraphic,
};

bool IsBlobType(TFieldType type);
QString FieldTypeName(TFieldType type);

// One field of a table to create: name, logical type, size (characters of a string, decimals of a
// BCD field) and precision (total digits of a BCD field).
struct TFieldDef {
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Precision = 0;
    bool Required = false;
};

class TFieldDefs {
public:
    void Clear() { FItems.clear(); }
    void Add(const QString &name, TFieldType type, int size = 0, bool required = false);
    void Add(const TFieldDef &def) { FItems.append(def); }
    int Count() const { return int(FItems.size()); }
    const TFieldDef &operator[](int index) const { return FItems[index]; }
    TFieldDef &operator[](int index) { return FItems[index]; }
    int IndexOf(const QString &name) const;
    const QList<TFieldDef> &Items() const { return FItems; }

private:
    QList<TFieldDef> FItems;
};

// Index options, combined as bits.
enum TIndexOption {
    ixPrimary = 1,
    ixUnique = 2,           // dBASE "UNIQUE": only the first record of each key value is in the index
    ixDescending = 4,
    ixCaseInsensitive = 8,
    ixExpression = 16,      // Expression holds a dBASE key expression instead of Fields
};
using TIndexOptions = unsigned;

// One index: a name, either field names ("A;B") or a dBASE key expression, its options and, for a
// conditional dBASE tag, the FOR expression that selects the records it holds.
struct TIndexDef {
    QString Name;
    QString Fields;
    QString Expression;
    QString ForExpression;
    TIndexOptions Options = 0;
    QString DescFields;

    bool operator==(const TIndexDef &) const = default;
};

class TIndexDefs {
public:
    void Clear() { FItems.clear(); }
    void Add(const QString &name, const QString &fields, TIndexOptions options = 0);
    void Add(const TIndexDef &def) { FItems.append(def); }
    int Count() const { return int(FItems.size()); }
    const TIndexDef &operator[](int index) const { return FItems[index]; }
    // The index of that name, without regard to case; -1 when none.
    int IndexOf(const QString &name) const;
    const QList<TIndexDef> &Items() const { return FItems; }

private:
    QList<TIndexDef> FItems;
};

// "A;B" -> {"A", "B"}, trimmed, empty parts dropped.
QStringList SplitFieldNames(const QString &names);
