#include "foundation/DocumentSave.h"

#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <QFileInfo>
#include <algorithm>

namespace DocumentSave {

QString Failure(const QString &operation, const QString &table, const QString &cause)
{
    return Translate(QStringLiteral("Can not %1. Reason: ").arg(operation)) + table + QStringLiteral(": ") + cause;
}

QString ChangeFailure(const QString &operation, const QString &table, const std::exception &error)
{
    const auto *engine = dynamic_cast<const EDBEngineError *>(&error);
    const QString concerned = engine && !engine->FileName().isEmpty() ? QFileInfo(engine->FileName()).fileName() : table;
    return Failure(operation, concerned, QString::fromUtf8(error.what()));
}

TDocumentVersion ReadVersion(TTable &header, const QString &stateField, const QStringList &stampFields)
{
    TDocumentVersion version;
    // A state never written (blank) counts as the first one.
    TField &state = header.FieldByName(stateField);
    version.State = state.IsNull() ? 0 : state.AsInteger();
    for (const QString &name : stampFields)
        if (TField *field = header.FindField(name))
            version.Stamp << field->Value();
    return version;
}

QString FittedNumber(const QString &prefix, qint64 id, int width)
{
    const QString digits = QString::number(id);
    const QString whole = prefix + digits;
    if (width <= 0 || whole.size() <= width)
        return whole;
    if (digits.size() > width)
        return {};
    const auto endsInDigit = [](const QString &text) { return !text.isEmpty() && text.back() >= u'0' && text.back() <= u'9'; };
    QString kept = prefix.left(width - digits.size());
    for (;;) {
        while (endsInDigit(kept))
            kept.chop(1);
        const QString number = kept + digits;
        // A prefix that ends in digits: the whole prefix and a shorter ID could read the same.
        if (!number.startsWith(prefix))
            return number;
        if (kept.isEmpty())
            return {};
        kept.chop(1);
    }
}

QString PrefixRefusal(const QString &prefix, int width)
{
    if (width <= 0 || prefix.size() <= width - 2)
        return {};
    return Translate(QStringLiteral("The prefix \"%1\" leaves fewer than two of the %2 characters of the document number for the "
                                    "document's ID."))
        .arg(prefix)
        .arg(width);
}

QUuid SideMark(const QUuid &source, const QString &kind)
{
    return QUuid::createUuidV5(source, kind);
}

int MarkedDocument(TTable &header, const QUuid &mark, const QString &markField, const QString &idField)
{
    TField *field = header.FindField(markField);
    if (!field || mark.isNull())
        return 0;
    const QString wanted = GuidText(mark);
    TField &id = header.FieldByName(idField);
    for (header.First(); !header.Eof(); header.Next())
        if (field->AsString().trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return id.IsNull() ? 0 : id.AsInteger();
    return 0;
}

QString GuidText(const QUuid &guid)
{
    return guid.isNull() ? QString() : guid.toString(QUuid::WithBraces).toUpper();
}

std::vector<qint64> RowsOf(TTable &table, const QString &field, int key)
{
    const QString indexName = table.IndexName(), indexFields = table.IndexFieldNames();
    const auto restore = [&] {
        if (!indexName.isEmpty())
            table.SetIndexName(indexName);
        else
            table.SetIndexFieldNames(indexFields);
    };
    std::vector<qint64> rows;
    try {
        table.SetIndexFieldNames(field);
        table.SetRange({key}, {key});
        for (table.First(); !table.Eof(); table.Next())
            rows.push_back(table.RecNo());
        table.CancelRange();
    } catch (...) {
        table.CancelRange();
        restore();
        throw;
    }
    restore();
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace DocumentSave

TDocumentSave::TDocumentSave(QString operation, TTable &header)
    : FOperation(std::move(operation)), FHeader(header), FChange(QStringLiteral("%1 of %2").arg(FOperation, header.TableName()))
{
}

TDocumentSave::~TDocumentSave()
{
    // A save that did not get through leaves no edit behind; the change lets go of its locks.
    if (FHeader.Active() && FHeader.State() != dsBrowse)
        FHeader.Cancel();
    for (const TLines &lines : FLines)
        if (lines.Table->Active() && lines.Table->State() != dsBrowse)
            lines.Table->Cancel();
}

void TDocumentSave::SetFields(const QString &idField, const QString &stateField, const QStringList &stampFields)
{
    FIdField = idField;
    FStateField = stateField;
    FStampFields = stampFields;
}

void TDocumentSave::AddLines(TTable &lines, const QString &keyField)
{
    FLines.push_back({&lines, keyField});
}

void TDocumentSave::AddTable(TTable &table)
{
    FOthers.push_back(&table);
}

void TDocumentSave::Begin()
{
    std::vector<TTable *> tables{&FHeader};
    for (const TLines &lines : FLines)
        tables.push_back(lines.Table);
    tables.insert(tables.end(), FOthers.begin(), FOthers.end());
    Step(FHeader.TableName(), [&] { FChange.Begin(tables); });
}

int TDocumentSave::TakeNumber(TKeyGen &keys, int counter)
{
    const QString counterTable = keys.GetGenTableName();
    const int id = keys.GetNewID(counter);
    if (id == 0) {
        keys.CancelKey();
        Fail(counterTable, Translate(QStringLiteral("No new number could be had.")));
    }
    try {
        keys.AcceptKey(id);
    } catch (const std::exception &error) {
        keys.CancelKey();
        Fail(counterTable, QString::fromUtf8(error.what()));
    }
    UseNewNumber(id);
    return id;
}

void TDocumentSave::UseNewNumber(int id)
{
    FID = id;
    FFresh = true;
    // Rows under a number just taken were left by a run that was killed before it took the number
    // for good: they are no part of this document.
    ClearRowsOf(id);
}

void TDocumentSave::ClearRowsOf(int id)
{
    Step(FHeader.TableName(), [&] {
        for (const qint64 row : DocumentSave::RowsOf(FHeader, FIdField, id))
            FChange.Delete(FHeader, row);
    });
    for (const TLines &lines : FLines)
        Step(lines.Table->TableName(), [&] {
            for (const qint64 row : DocumentSave::RowsOf(*lines.Table, lines.KeyField, id))
                FChange.Delete(*lines.Table, row);
        });
}

bool TDocumentSave::Hold(int id, const TDocumentVersion &loaded, const std::function<QString(int)> &why)
{
    FID = id;
    FFresh = false;
    const QString name = FHeader.TableName();
    Step(name, [&] {
        const std::vector<qint64> rows = DocumentSave::RowsOf(FHeader, FIdField, id);
        if (rows.empty())
            return;
        FHeader.SetRecNo(rows.front());
        // Edit reads the row again under its lock: what another window or station wrote before
        // the lock is what is compared.
        FHeader.Edit();
        FHeld = true;
        FStored = VersionOf(FHeader);
    });
    if (FHeld && loaded.Known() && !(FStored == loaded)) {
        FHeader.Cancel();
        FHeld = false;
        Fail(name, why ? why(FStored.State) : Translate(QStringLiteral("the document was changed elsewhere meanwhile")));
    }
    return FHeld;
}

QVariant TDocumentSave::StoredValue(const QString &field) const
{
    return FHeld ? FHeader.FieldByName(field).Value() : QVariant();
}

QString TDocumentSave::Number(const QString &prefix, int id, const QString &field)
{
    const int width = FHeader.FieldByName(field).Size();
    const QString number = DocumentSave::FittedNumber(prefix, id, width);
    if (number.isEmpty())
        Fail(FHeader.TableName(), Translate(QStringLiteral("The document number \"%1\" is longer than the %2 characters of %3."))
                                      .arg(prefix + QString::number(id))
                                      .arg(width)
                                      .arg(field));
    return number;
}

std::vector<qint64> TDocumentSave::Rows(TTable &lines)
{
    if (FFresh)
        return {};
    const auto it = std::find_if(FLines.begin(), FLines.end(), [&lines](const TLines &entry) { return entry.Table == &lines; });
    if (it == FLines.end())
        Fail(lines.TableName(), QStringLiteral("the table holds no lines of the document"));
    std::vector<qint64> rows;
    Step(lines.TableName(), [&] { rows = DocumentSave::RowsOf(lines, it->KeyField, FID); });
    return rows;
}

void TDocumentSave::WriteLines(TTable &lines, const std::vector<qint64> &rows, int count,
                               const std::function<void(int, bool)> &fill)
{
    const auto it = std::find_if(FLines.begin(), FLines.end(), [&lines](const TLines &entry) { return entry.Table == &lines; });
    if (it == FLines.end())
        Fail(lines.TableName(), QStringLiteral("the table holds no lines of the document"));
    const QString keyField = it->KeyField;
    Step(lines.TableName(), [&] {
        for (size_t i = size_t(std::max(count, 0)); i < rows.size(); ++i)
            FChange.Delete(lines, rows[i]);
        for (int i = 0; i < count; ++i) {
            const bool appended = size_t(i) >= rows.size();
            if (appended) {
                lines.Append();
            } else {
                lines.SetRecNo(rows[size_t(i)]);
                lines.Edit();
            }
            lines.FieldByName(keyField).SetAsInteger(FID);
            fill(i, appended);
            FChange.Post(lines);
        }
    });
}

TDocumentVersion TDocumentSave::Commit(int state, const std::function<void(TTable &)> &fill)
{
    return CommitHeader(&state, fill);
}

TDocumentVersion TDocumentSave::CommitKeepingState(const std::function<void(TTable &)> &fill)
{
    return CommitHeader(nullptr, fill);
}

TDocumentVersion TDocumentSave::CommitHeader(const int *state, const std::function<void(TTable &)> &fill)
{
    TDocumentVersion written;
    Step(FHeader.TableName(), [&] {
        if (!FHeld) {
            FHeader.Append();
            FHeader.FieldByName(FIdField).SetAsInteger(FID);
        }
        fill(FHeader);
        if (state)
            FHeader.FieldByName(FStateField).SetAsInteger(*state);
        written = VersionOf(FHeader);
        FChange.Post(FHeader);
    });
    FHeld = false;
    CommitRows();
    return written;
}

void TDocumentSave::CommitRows()
{
    if (FChange.Joined())
        return;   // the outer change writes it
    try {
        FChange.Commit();
    } catch (const std::exception &error) {
        Raise(DocumentSave::ChangeFailure(FOperation, FHeader.TableName(), error));
    }
}

void TDocumentSave::CommitErase()
{
    for (const TLines &lines : FLines)
        Step(lines.Table->TableName(), [&] {
            for (const qint64 row : DocumentSave::RowsOf(*lines.Table, lines.KeyField, FID))
                FChange.Delete(*lines.Table, row);
        });
    if (FHeld)
        Step(FHeader.TableName(), [&] { FChange.PostDeleted(FHeader); });   // its lock kept since it was read
    FHeld = false;
    CommitRows();
}

void TDocumentSave::Step(const QString &table, const std::function<void()> &work) const
{
    try {
        work();
    } catch (const std::exception &error) {
        if (Own(error))
            throw;
        Fail(table, QString::fromUtf8(error.what()));
    }
}

void TDocumentSave::Fail(const QString &table, const QString &cause) const
{
    Raise(DocumentSave::Failure(FOperation, table, cause));
    Q_UNREACHABLE();   // Raise throws; the compiler can not see it through the virtual call
}

void TDocumentSave::Raise(const QString &text) const
{
    throw EDocumentError(text);
}

bool TDocumentSave::Own(const std::exception &error) const
{
    return dynamic_cast<const EDocumentError *>(&error) != nullptr;
}

TDocumentVersion TDocumentSave::VersionOf(TTable &header) const
{
    return DocumentSave::ReadVersion(header, FStateField, FStampFields);
}

TDocumentKeep::TDocumentKeep(TTable &header, QString idField, QString stateField)
    : FHeader(header), FIdField(std::move(idField)), FStateField(std::move(stateField))
{
}

TDocumentKeep::~TDocumentKeep()
{
    Release();
}

TDocumentKeep::TResult TDocumentKeep::Keep(int id)
{
    Release();
    FStoredState = -1;
    const std::vector<qint64> rows = DocumentSave::RowsOf(FHeader, FIdField, id);
    if (rows.empty())
        return TResult::Missing;
    const qint64 row = rows.front();
    if (!FHeader.RecordKept(row)) {
        try {
            FHeader.KeepRecord(row);
        } catch (const EDBEngineError &error) {
            if (error.ErrorCode() == TDbErrorCode::RecordLocked)
                return TResult::HeldElsewhere;
            throw;
        }
        FRow = row;
    }
    // Edit reads the row again under the lock; what another program wrote before it is what counts.
    FHeader.SetRecNo(row);
    try {
        FHeader.Edit();
    } catch (const EDBEngineError &error) {
        Release();
        if (error.ErrorCode() == TDbErrorCode::RecordDeleted)
            return TResult::Missing;
        throw;
    }
    FStoredState = DocumentSave::ReadVersion(FHeader, FStateField).State;
    FHeader.Cancel();
    return TResult::Kept;
}

void TDocumentKeep::Release()
{
    if (FRow != 0 && FHeader.Active())
        FHeader.ReleaseRecord(FRow);
    FRow = 0;
}
