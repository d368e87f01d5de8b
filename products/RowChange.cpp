/*
 * Converts field values between table rows and QVariants, compares them and tells why one does not
 * fit, and gathers edits, appends and deletions in several tables into one change. The queueing
 * methods only store a row. Check tests the stored values, then puts each row into edit or insert
 * state, fills it and posts it to the shared TTableChange, which Write commits. FChecked ties the
 * two together: Check sets it as its last step, Write and Release clear it, so each Write needs a
 * Check of its own.
 */
#include "products/RowChange.h"

#include "foundation/Money.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <algorithm>

namespace RowChangeDetail {

QString TrailingBlanksCut(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    return text.left(end);
}

// A blank becomes a default Money, a Money is taken as it is, and only other types pass through a
// double. SameFieldValue and FieldRefusal can so treat amounts that arrive as plain numbers like
// those read from the table.
Money MoneyOf(const QVariant &value)
{
    if (!value.isValid())
        return Money();
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    return Money::FromDouble(value.toDouble());
}

// Decimals a value needs: 1.50 needs 1, 2 needs none.
int DecimalsOf(Money value)
{
    // Works on the scaled integer, so no rounding comes in. With four decimals 1.50 is 15000:
    // three zeros are cut, 15 stays and 1 is returned. A zero value would divide forever without
    // the test on decimals, which ends it at 0.
    qint64 raw = value.Raw();
    int decimals = Money::Decimals;
    while (decimals > 0 && raw % 10 == 0) {
        raw /= 10;
        --decimals;
    }
    return decimals;
}

QString ChangeTableName(TTable &table)
{
    return QFileInfo(table.FullPath()).fileName();
}

} // namespace RowChangeDetail

using namespace RowChangeDetail;

bool IsWholeNumberField(TFieldType type)
{
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftLargeint || type == ftAutoInc;
}

bool IsAmountField(TFieldType type)
{
    return type == ftFloat || type == ftCurrency || type == ftBCD;
}

QVariant ReadFieldValue(TTable &table, int field)
{
    TField &f = table.Fields(field);
    if (f.IsNull())
        return {};
    const TFieldType type = f.DataType();
    if (IsWholeNumberField(type))
        return QVariant(qint64(f.AsLargeInt()));
    if (IsAmountField(type))
        return QVariant::fromValue(Money::FromRaw(f.AsCurrencyRaw()));
    switch (type) {
    case ftString:
    case ftMemo: return TrailingBlanksCut(f.AsString());
    case ftBoolean: return f.AsBoolean();
    case ftDate: return f.AsDate();
    case ftDateTime: return f.AsQDateTime();
    default: return f.Value();
    }
}

void WriteFieldValue(TTable &table, int field, const QVariant &value)
{
    TField &f = table.Fields(field);
    // An invalid value empties the field instead of storing 0 or false, the counterpart of
    // ReadFieldValue, which gives an invalid value for a null field.
    if (!value.isValid()) {
        f.Clear();
        return;
    }
    if (value.metaType() == QMetaType::fromType<Money>()) {
        const Money amount = value.value<Money>();
        // The raw number is scaled and has a meaning only in an amount field; any other field gets
        // the plain number as a double.
        if (IsAmountField(f.DataType()))
            f.SetAsCurrencyRaw(amount.Raw());
        else
            f.SetValue(amount.ToDouble());
        return;
    }
    f.SetValue(value);
}

// An invalid QVariant converts to 0, false, an empty text or an invalid date, so a blank equals
// those here, although WriteFieldValue stores it differently.
bool SameFieldValue(TFieldType type, const QVariant &a, const QVariant &b)
{
    if (IsWholeNumberField(type))
        return a.toLongLong() == b.toLongLong();
    if (IsAmountField(type))
        return MoneyOf(a) == MoneyOf(b);
    switch (type) {
    case ftString:
    case ftMemo: return TrailingBlanksCut(a.toString()) == TrailingBlanksCut(b.toString());
    case ftBoolean: return a.toBool() == b.toBool();
    case ftDate: return a.toDate() == b.toDate();
    case ftDateTime: return a.toDateTime() == b.toDateTime();
    default: return a == b;
    }
}

QString FieldRefusal(TTable &table, int field, const QVariant &value)
{
    if (!value.isValid())
        return {};
    TField &f = table.Fields(field);
    const QString where = QStringLiteral("Field %1 of %2").arg(f.FieldName(), ChangeTableName(table));
    QString reason;
    if (f.DataType() == ftString) {
        const QString text = TrailingBlanksCut(value.toString());
        // The length is taken without trailing blanks: "ABC  " counts as 3 and passes for a field
        // of 3.
        if (text.size() > f.Size())
            return QStringLiteral("%1 holds %2 characters; \"%3\" has %4.").arg(where).arg(f.Size()).arg(text).arg(text.size());
        if (!f.CanHold(text, &reason))
            return QStringLiteral("%1: %2").arg(where, reason);
        return {};
    }
    if (IsAmountField(f.DataType())) {
        const Money amount = MoneyOf(value);
        const char physical = f.PhysicalType();
        // The decimals are compared only for these two physical types. With one decimal in the
        // field 1.50 passes, as DecimalsOf gives 1, and 1.25 is refused, as it gives 2.
        if ((physical == 'N' || physical == 'F') && DecimalsOf(amount) > f.Decimals())
            return QStringLiteral("%1 holds %2 decimals; %3 has more.").arg(where).arg(f.Decimals()).arg(amount.ToPlainString());
        if (!f.CanHold(amount.ToDouble(), &reason))
            return QStringLiteral("%1: %2").arg(where, reason);
        return {};
    }
    if (!f.CanHold(value, &reason))
        return QStringLiteral("%1: %2").arg(where, reason);
    return {};
}

// ---- TRowChange ---------------------------------------------------------------------------------

struct TRowChange::TRow {
    enum TKind { Edit, Append, Delete } Kind = Edit;
    // Not owned: the pointer is used again in Check, so the table must still exist then.
    TTable *Table = nullptr;
    // Stays 0 for an append, which has no record yet; errors about such a row name record 0.
    qint64 RecNo = 0;
    std::vector<TFieldValue> Values;
    QString What;
    std::function<void(TTable &)> Complete;
};

TRowChange::TRowChange(const QString &description) : FChange(std::make_unique<TTableChange>(description)) {}

TRowChange::~TRowChange() = default;

void TRowChange::Edit(TTable &table, qint64 recNo, std::vector<TFieldValue> values, QString what,
                      std::function<void(TTable &)> complete)
{
    auto row = std::make_unique<TRow>();
    row->Kind = TRow::Edit;
    row->Table = &table;
    row->RecNo = recNo;
    row->Values = std::move(values);
    row->What = std::move(what);
    row->Complete = std::move(complete);
    FRows.push_back(std::move(row));
}

void TRowChange::Append(TTable &table, std::vector<TFieldValue> values, QString what, std::function<void(TTable &)> complete)
{
    auto row = std::make_unique<TRow>();
    row->Kind = TRow::Append;
    row->Table = &table;
    row->Values = std::move(values);
    row->What = std::move(what);
    row->Complete = std::move(complete);
    FRows.push_back(std::move(row));
}

// A deletion carries no values and no completion step, so CheckValues passes over it.
void TRowChange::Delete(TTable &table, qint64 recNo, QString what)
{
    auto row = std::make_unique<TRow>();
    row->Kind = TRow::Delete;
    row->Table = &table;
    row->RecNo = recNo;
    row->What = std::move(what);
    FRows.push_back(std::move(row));
}

bool TRowChange::IsEmpty() const
{
    return FRows.empty();
}

void TRowChange::CheckValues()
{
    for (const auto &row : FRows)
        for (const TFieldValue &value : row->Values) {
            const QString refusal = FieldRefusal(*row->Table, value.Field, value.Value);
            if (!refusal.isEmpty())
                throw Exception(refusal);
        }
}

void TRowChange::Check()
{
    // Drops what an earlier Check handed over, so that checking twice does not post the same rows
    // twice.
    Release();
    // Runs before the first refresh or lock, so a value that does not fit is refused without
    // touching a table.
    CheckValues();
    std::vector<TTable *> refreshed;
    TTable *current = nullptr;
    try {
        for (const auto &row : FRows) {
            TTable &table = *row->Table;
            // Remembered outside the loop so that the handler below knows which table may have a
            // half-filled row.
            current = &table;
            // What other programs wrote since the rows were read shows now.
            if (std::find(refreshed.begin(), refreshed.end(), &table) == refreshed.end()) {
                table.Refresh();
                refreshed.push_back(&table);
            }
            const QString where = QStringLiteral("%1 (%2, record %3)").arg(row->What, ChangeTableName(table)).arg(row->RecNo);
            try {
                if (row->Kind == TRow::Append) {
                    table.Append();
                } else {
                    table.SetRecNo(row->RecNo);
                    if (row->Kind == TRow::Delete) {
                        // The change takes a deletion directly; the row never enters edit state,
                        // so filling and posting are skipped.
                        FChange->Delete(table, row->RecNo);
                        continue;
                    }
                    table.Edit();
                }
            } catch (const EDBEngineError &error) {
                // Only these two codes get a message of their own; any other database error goes
                // on unchanged.
                if (error.ErrorCode() == TDbErrorCode::RecordLocked)
                    throw Exception(QStringLiteral("%1 is held by another user: a till or another station is changing it.").arg(where));
                if (error.ErrorCode() == TDbErrorCode::RecordDeleted)
                    throw Exception(QStringLiteral("%1 was deleted by another user meanwhile.").arg(where));
                throw;
            }
            for (const TFieldValue &value : row->Values)
                WriteFieldValue(table, value.Field, value.Value);
            // Runs after the queued values are written, so it sees them and can still replace them
            // before the row is posted.
            if (row->Complete)
                row->Complete(table);
            FChange->Post(table);
        }
    } catch (...) {
        // The row still being edited or inserted is cancelled first; Release then drops the rows
        // already posted to the change.
        if (current && (current->State() == dsEdit || current->State() == dsInsert))
            current->Cancel();
        Release();
        throw;
    }
    FChecked = true;
}

void TRowChange::Write()
{
    if (!FChecked)
        throw Exception(QStringLiteral("The change was not checked before it was written."));
    // Cleared before the commit, so that a commit that raises also needs a new Check before the
    // next try.
    FChecked = false;
    FChange->Commit();
}

void TRowChange::Release()
{
    FChange->Cancel();
    FChecked = false;
}
