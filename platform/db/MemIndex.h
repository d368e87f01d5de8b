#pragma once
#include "platform/db/Expression.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/RecordBuffer.h"

#include <QByteArray>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

class TTableFile;

// An index kept in memory: the key of every record, built from a dBASE key expression (a tag of
// the production index, an index added by this program) or from a list of fields, and the record
// numbers sorted by key. Keys are byte strings that sort with memcmp: text in the table's code
// page padded with blanks, numbers and dates as 8 order-preserving bytes. Records with the same
// key stay in record-number order; deleted records and records outside a FOR condition are left
// out. The index follows this program's own writes (Update) and is checked again against the
// file after a Refresh (Validate).
class TMemIndex {
public:
    // From a key expression (and optional FOR condition).
    TMemIndex(TTableFile &file, const TIndexDef &def);
    // From field names ("A;B"), each field a part of its own type.
    static std::unique_ptr<TMemIndex> ForFields(TTableFile &file, const QString &fieldNames, TIndexOptions options);

    const QString &Name() const { return FName; }
    const TIndexDef &Definition() const { return FDef; }
    int KeyLength() const { return FKeyLength; }
    int PartCount() const { return int(FParts.size()); }
    bool Descending() const { return FDescending; }
    // The field of each part that is a plain field (possibly in UPPER, STR or DTOS), -1 otherwise.
    std::vector<int> PartFields() const;
    // True when the index orders records by exactly these fields.
    bool CoversFields(const QStringList &fields) const;

    // Reads every record and sorts.
    void Build();
    // Reads the keys again (after a Refresh) and sorts again only when they changed.
    void Validate();
    // Follows a write of this program: `record` is the record's new content.
    void Update(qint64 recNo, const char *record);
    // Follows a write that moved record numbers (a keyed table keeps its records in key order):
    // the record numbered `from` left, the numbers after it going down by one; then a record came
    // at `to`, the numbers from there on going up by one, with the content `record`. Either may
    // be 0. The order stays what Build would give, in O(n) rather than a sort. False, with
    // nothing changed, when the keys depend on the record numbers and only Build can tell them.
    bool Renumber(qint64 from, qint64 to, const char *record);

    qint64 Count() const { return qint64(FOrder.size()); }
    qint64 RecNoAt(qint64 position) const { return FOrder[size_t(position)]; }
    const char *KeyAt(qint64 position) const { return FKeys.data() + size_t(FOrder[size_t(position)] - 1) * FKeyLength; }
    // The position of a record in the order; -1 when the record is not in the index.
    qint64 PositionOf(qint64 recNo) const;
    // Where a record stands or would stand in the order (its last known key), for a cursor on a
    // record that left the index.
    qint64 PositionNear(qint64 recNo) const;
    // Changes whenever positions shift.
    quint64 Generation() const { return FGeneration; }

    // A search key from values, one per part from the first; `length` receives how many key bytes
    // the values cover. Throws EDBEngineError (InvalidValue) for a value that does not fit its part.
    QByteArray SearchKey(const QVariantList &values) const;
    // First position whose key, compared over the length of `key`, is not before it; and the
    // first position after the last one equal to it.
    qint64 LowerBound(const QByteArray &key) const;
    qint64 UpperBound(const QByteArray &key) const;
    // Compares the key at a position with a search key over the search key's length, in index order.
    int CompareAt(qint64 position, const QByteArray &key) const;

    // The key bytes of a record's content; false (nothing written) for a record left out.
    bool RecordKey(qint64 recNo, const char *record, char *out);
    // The parts of RecordKey for an index file, which keeps deleted records: whether the FOR
    // condition holds, and the key bytes whether or not it does.
    bool MatchesFor(qint64 recNo, const char *record);
    void BuildKey(qint64 recNo, const char *record, char *out);
    // What the key expression yields: text, a number or a date (Logical for a condition).
    TExprValue::TKind KeyKind() const;

private:
    struct TPart {
        TExpression::TKeyPart Expr;
        int Offset = 0;
        int Width = 0;
        bool Upper = false;         // case-insensitive part of a field list index
    };
    TMemIndex(TTableFile &file);
    void SetUpParts(const std::vector<TExpression::TKeyPart> &parts, bool upper);
    void BuildPart(const TPart &part, qint64 recNo, const char *record, char *out);
    void EncodeText(const QString &text, const TPart &part, char *out) const;
    void Sort();
    qint64 Bound(const QByteArray &key, bool after) const;
    qint64 SlotPosition(qint64 recNo) const;
    // A record in the index, by its stored key, takes or gives up its place in the order (of a
    // unique index: the first record of its key stands for it).
    void Join(qint64 recNo);
    void Leave(qint64 recNo);
    const char *StoredKey(qint64 recNo) const { return FKeys.data() + size_t(recNo - 1) * FKeyLength; }
    int Compare(const char *a, const char *b, int length) const;

    TTableFile &FFile;
    TIndexDef FDef;
    QString FName;
    std::optional<TExpression> FKeyExpression;
    std::optional<TExpression> FForCondition;
    std::vector<TPart> FParts;
    int FKeyLength = 0;
    bool FDescending = false;
    bool FUnique = false;
    bool FUsesRecNo = false;            // RECNO() in the key or the FOR condition
    TRecordBuffer FKeys;                // (recNo - 1) * KeyLength
    std::vector<unsigned char> FIn;     // record is in the index
    std::vector<quint32> FOrder;
    quint64 FGeneration = 0;
};

// The dBASE key expression of an index definition: its own expression, or one built from its
// fields ("A+STR(B,10,2)+DTOS(C)"; UPPER() around text when case-insensitive).
QString IndexExpression(const TIndexDef &def, const QList<TPhysicalField> &fields);

// Order-preserving 8-byte form of a number (also used for dates as Julian day numbers), and back.
void EncodeSortableDouble(double value, char *out);
double DecodeSortableDouble(const char *in);
// The sortable date value of a blank date: before every date.
constexpr double BlankDateNumber = -1.0e100;
