#include "products/RowChange.h"

#include "foundation/Money.h"
#include "foundation/logging.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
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
    if (!value.isValid()) {
        f.Clear();
        return;
    }
    if (value.metaType() == QMetaType::fromType<Money>()) {
        const Money amount = value.value<Money>();
        if (IsAmountField(f.DataType()))
            f.SetAsCurrencyRaw(amount.Raw());
        else
            f.SetValue(amount.ToDouble());
        return;
    }
    f.SetValue(value);
}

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
        if (text.size() > f.Size())
            return QStringLiteral("%1 holds %2 characters; \"%3\" has %4.").arg(where).arg(f.Size()).arg(text).arg(text.size());
        if (!f.CanHold(text, &reason))
            return QStringLiteral("%1: %2").arg(where, reason);
        return {};
    }
    if (IsAmountField(f.DataType())) {
        const Money amount = MoneyOf(value);
        const char physical = f.PhysicalType();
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
    TTable *Table = nullptr;
    qint64 RecNo = 0;
    std::vector<TFieldValue> Values;
    QString What;
    std::function<void(TTable &)> Complete, Posted;
    std::vector<TFieldValue> OldValues;   // of an edit, read under its lock
    bool Locked = false;
};

TRowChange::TRowChange() = default;

TRowChange::~TRowChange()
{
    Release();
}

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

void TRowChange::Append(TTable &table, std::vector<TFieldValue> values, QString what, std::function<void(TTable &)> complete,
                        std::function<void(TTable &)> posted)
{
    auto row = std::make_unique<TRow>();
    row->Kind = TRow::Append;
    row->Table = &table;
    row->Values = std::move(values);
    row->What = std::move(what);
    row->Complete = std::move(complete);
    row->Posted = std::move(posted);
    FRows.push_back(std::move(row));
}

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

void TRowChange::Check()
{
    FChecked = false;
    for (const auto &row : FRows)
        for (const TFieldValue &value : row->Values) {
            const QString refusal = FieldRefusal(*row->Table, value.Field, value.Value);
            if (!refusal.isEmpty())
                throw Exception(refusal);
        }
    try {
        // Rows first: a row held elsewhere is known at once, a busy table only after a wait.
        for (const auto &row : FRows) {
            if (row->Kind == TRow::Append)
                continue;
            try {
                row->Table->LockRecord(row->RecNo);
                row->Locked = true;
            } catch (const EDBEngineError &error) {
                if (error.ErrorCode() != TDbErrorCode::RecordLocked)
                    throw;
                throw Exception(QStringLiteral("%1 (%2, record %3) is held by another user: a till or another station is changing it.")
                                    .arg(row->What, ChangeTableName(*row->Table))
                                    .arg(row->RecNo));
            }
        }
        for (const auto &row : FRows) {
            if (std::find(FLockedTables.begin(), FLockedTables.end(), row->Table) != FLockedTables.end())
                continue;
            row->Table->LockTable();
            FLockedTables.push_back(row->Table);
            // What other programs wrote before the locks shows now, and no one writes these rows after.
            row->Table->Refresh();
        }
        for (const auto &row : FRows) {
            if (row->Kind == TRow::Append)
                continue;
            try {
                row->Table->SetRecNo(row->RecNo);
            } catch (const EDBEngineError &) {
                throw Exception(QStringLiteral("%1 (%2, record %3) was deleted by another user meanwhile.")
                                    .arg(row->What, ChangeTableName(*row->Table))
                                    .arg(row->RecNo));
            }
            row->OldValues.clear();
            for (const TFieldValue &value : row->Values)
                row->OldValues.push_back({value.Field, ReadFieldValue(*row->Table, value.Field)});
        }
    } catch (...) {
        Release();
        throw;
    }
    FChecked = true;
}

void TRowChange::Write()
{
    if (!FChecked)
        throw Exception(QStringLiteral("The change was not checked before it was written."));
    // Deletions last: a row marked deleted is not put back.
    std::vector<TRow *> order;
    for (const auto &row : FRows)
        if (row->Kind != TRow::Delete)
            order.push_back(row.get());
    for (const auto &row : FRows)
        if (row->Kind == TRow::Delete)
            order.push_back(row.get());
    size_t written = 0;
    try {
        for (; written < order.size(); ++written) {
            TRow &row = *order[written];
            TTable &table = *row.Table;
            switch (row.Kind) {
            case TRow::Edit:
                table.SetRecNo(row.RecNo);
                table.Edit();
                for (const TFieldValue &value : row.Values)
                    WriteFieldValue(table, value.Field, value.Value);
                if (row.Complete)
                    row.Complete(table);
                table.Post();
                break;
            case TRow::Append:
                table.Append();
                for (const TFieldValue &value : row.Values)
                    WriteFieldValue(table, value.Field, value.Value);
                if (row.Complete)
                    row.Complete(table);
                table.Post();
                row.RecNo = table.RecNo();
                if (row.Posted)
                    row.Posted(table);
                break;
            case TRow::Delete:
                table.SetRecNo(row.RecNo);
                table.Delete();
                break;
            }
        }
    } catch (...) {
        TTable &failed = *order[written]->Table;
        if (failed.State() == dsEdit || failed.State() == dsInsert)
            failed.Cancel();
        for (size_t i = written; i-- > 0;) {
            const TRow &row = *order[i];
            try {
                row.Table->SetRecNo(row.RecNo);
                if (row.Kind == TRow::Edit) {
                    row.Table->Edit();
                    for (const TFieldValue &value : row.OldValues)
                        WriteFieldValue(*row.Table, value.Field, value.Value);
                    row.Table->Post();
                } else if (row.Kind == TRow::Append) {
                    row.Table->Delete();
                }
            } catch (const std::exception &error) {
                Logger()->LogError(QStringLiteral("%1 (%2, record %3) could not be put back after a failed change: %4")
                                       .arg(row.What, ChangeTableName(*row.Table))
                                       .arg(row.RecNo)
                                       .arg(QString::fromUtf8(error.what())));
            }
        }
        Release();
        throw;
    }
    Release();
}

void TRowChange::Release()
{
    for (const auto &row : FRows)
        if (row->Locked) {
            row->Locked = false;
            if (row->Table->Active())
                row->Table->UnlockRecord(row->RecNo);
        }
    for (TTable *table : FLockedTables)
        if (table->Active())
            table->UnlockTable();
    FLockedTables.clear();
    FChecked = false;
}
