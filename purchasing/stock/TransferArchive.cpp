#include "purchasing/stock/TransferArchive.h"

#include "foundation/LanguageManager.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "purchasing/StockTables.h"
#include "purchasing/stock/Transfer.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

using StockTables::TStockFieldDef;

// The fields the archive reads itself; every other field is copied by name.
const std::vector<TStockFieldDef> ArchiveHeaderFields = {{"ID", ftInteger}, {"State", ftInteger}, {"Date", ftDate}, {"STOCKHNLD", ftInteger}};
const std::vector<TStockFieldDef> ArchiveLineFields = {{"DocID", ftInteger}, {"StockID", ftInteger}, {"ItemID", ftInteger}};
const QString ArchiveLinesIndex = QStringLiteral("DocID;StockID;ItemID");

QString ArchiveHeaderName() { return QString::fromLatin1(TransferTables::HeaderTableName); }
QString ArchiveLinesName() { return QString::fromLatin1(TransferTables::LinesTableName); }

// One transfer that can not be moved: the table and the cause.
struct TArchiveFailure {
    QString Table, Cause;
};

// Runs `work`, turning any failure into a TArchiveFailure on the table `current` names.
template <class Work>
void ArchiveStep(const QString &current, Work work)
{
    try {
        work();
    } catch (const TArchiveFailure &) {
        throw;
    } catch (const std::exception &error) {
        throw TArchiveFailure{current, QString::fromUtf8(error.what())};
    }
}

// The live tables, opened and checked; raises ETransferError on failure.
struct TLiveTransferTables {
    TTable Header, Lines;
    TLiveTransferTables(const QString &folder, const QString &operation)
    {
        StockTables::OpenTable<ETransferError>(Header, folder, ArchiveHeaderName(), QStringLiteral("ID"), false, operation, &ArchiveHeaderFields);
        StockTables::OpenTable<ETransferError>(Lines, folder, ArchiveLinesName(), ArchiveLinesIndex, false, operation, &ArchiveLineFields);
    }
};

// The two archive tables of one folder, made when missing with the live tables' fields.
struct TArchiveFolderTables {
    TTable Header, Lines;

    void Open(const QString &folder, TLiveTransferTables &live, bool create)
    {
        const auto open = [&](TTable &table, TTable &like, const QString &name, const QString &index,
                              const std::vector<TStockFieldDef> &fields) {
            ArchiveStep(name, [&] {
                table.SetDatabaseName(folder);
                table.SetTableName(name);
                if (create && !table.Exists())
                    StockTables::CreateTableWhole(folder, name, [&](TTable &made) {
                        made.FieldDefs() = like.FieldDefs();
                        made.IndexDefs().Add(QString(), index, ixPrimary);
                    });
                StockTables::OpenTableOrThrow(table, folder, name, index, !create, &fields);
            });
        };
        open(Header, live.Header, ArchiveHeaderName(), QStringLiteral("ID"), ArchiveHeaderFields);
        open(Lines, live.Lines, ArchiveLinesName(), ArchiveLinesIndex, ArchiveLineFields);
    }
};

// Copies rows of one table into another, field by field by name.
class TRowCopier {
public:
    TRowCopier(TTable &from, TTable &to) : FTo(to)
    {
        for (int i = 0; i < to.FieldCount(); ++i)
            FSources.push_back(from.FindField(to.Fields(i).FieldName()));
    }
    // The values of the source's current row, in the order of the target's fields.
    QVariantList Read() const
    {
        QVariantList values;
        values.reserve(qsizetype(FSources.size()));
        for (TField *source : FSources)
            values << (source && !source->IsNull() ? source->Value() : QVariant());
        return values;
    }
    // `values` as a new row of the target, or written over its row `recNo`, given to the change.
    void Stage(const QVariantList &values, TTableChange &change, qint64 recNo = 0) const
    {
        if (recNo != 0) {
            FTo.SetRecNo(recNo);
            FTo.Edit();
        } else {
            FTo.Append();
        }
        try {
            for (int i = 0; i < int(FSources.size()); ++i)
                if (FSources[size_t(i)])
                    FTo.Fields(i).SetValue(values[i]);
            change.Post(FTo);
        } catch (...) {
            if (FTo.State() != dsBrowse)
                FTo.Cancel();
            throw;
        }
    }

private:
    TTable &FTo;
    std::vector<TField *> FSources;
};

void NoteArchiveFailure(TTransferArchiveResult &result, int id, const TArchiveFailure &failure)
{
    result.NotMoved << id;
    if (result.FirstFailure.isEmpty())
        result.FirstFailure = failure.Table + QStringLiteral(": ") + failure.Cause;
}

// Gives one transfer's rows to the change; raises TArchiveFailure when it can not be moved.
using TStageTransfer = std::function<void(TTableChange &change, int id)>;

// Writes `batch` as one change over `tables`, begun on them (their locks held from before the
// first row is read to the end), and adds what moved to `moved`. A transfer that can not be given
// to the change stays, and the change is made again without it; a change refused when written (a
// row another program wrote meanwhile) is written again one transfer a change, so that only the
// transfer at fault stays. A table another program keeps locked raises TArchiveFailure.
void CommitTransfers(std::vector<int> batch, const std::vector<TTable *> &tables, const QString &description,
                     const TStageTransfer &stage, TTransferArchiveResult &result, std::vector<int> &moved)
{
    while (!batch.empty()) {
        TTableChange change(description);
        try {
            change.Begin(tables);
        } catch (const std::exception &error) {
            const auto *engine = dynamic_cast<const EDBEngineError *>(&error);
            throw TArchiveFailure{engine && !engine->FileName().isEmpty() ? QFileInfo(engine->FileName()).fileName() : ArchiveHeaderName(),
                                  QString::fromUtf8(error.what())};
        }
        size_t staged = 0;
        try {
            for (; staged < batch.size(); ++staged)
                stage(change, batch[staged]);
        } catch (const TArchiveFailure &failure) {
            change.Cancel();
            NoteArchiveFailure(result, batch[staged], failure);
            batch.erase(batch.begin() + qsizetype(staged));
            continue;
        }
        try {
            change.Commit();
            result.Moved += int(batch.size());
            moved.insert(moved.end(), batch.begin(), batch.end());
            return;
        } catch (const std::exception &error) {
            if (batch.size() == 1) {
                const auto *engine = dynamic_cast<const EDBEngineError *>(&error);
                const QString table = engine && !engine->FileName().isEmpty() ? QFileInfo(engine->FileName()).fileName() : ArchiveLinesName();
                NoteArchiveFailure(result, batch.front(), {table, QString::fromUtf8(error.what())});
                return;
            }
        }
        for (const int id : batch)
            CommitTransfers({id}, tables, description, stage, result, moved);
        return;
    }
}

// Moves `ids` in changes of at most TransfersPerChange transfers over `tables`; returns what
// moved. A table another program keeps locked leaves the rest.
std::vector<int> MoveTransfers(const std::vector<int> &ids, const std::vector<TTable *> &tables, const QString &description,
                               const TStageTransfer &stage, TTransferArchiveResult &result)
{
    std::vector<int> moved;
    for (size_t start = 0; start < ids.size(); start += TTransferArchive::TransfersPerChange) {
        const auto first = ids.begin() + qsizetype(start);
        const std::vector<int> batch(first, ids.begin() + qsizetype(std::min(ids.size(), start + TTransferArchive::TransfersPerChange)));
        try {
            CommitTransfers(batch, tables, description, stage, result, moved);
        } catch (const TArchiveFailure &failure) {
            for (auto it = first; it != ids.end(); ++it)
                if (std::find(moved.begin(), moved.end(), *it) == moved.end() && !result.NotMoved.contains(*it))
                    NoteArchiveFailure(result, *it, failure);
            break;
        }
    }
    return moved;
}

// A line's key beside its transfer's number.
using TLineKey = QPair<int, int>;
TLineKey LineKey(TTable &lines)
{
    return {lines.FieldByName(QStringLiteral("StockID")).AsInteger(), lines.FieldByName(QStringLiteral("ItemID")).AsInteger()};
}

// A copy of a line, read from its row.
struct TLineCopy {
    TLineKey Key;
    QVariantList Values;
};

// Gives the change the deletion of the lines of `id` (each row's lock taken and the row read
// again) and returns their copies; the number is looked at again on the row as read, as a till
// may have moved rows meanwhile.
std::vector<TLineCopy> StageTakeLines(TTableChange &change, TTable &lines, const TRowCopier &copier, int id)
{
    std::vector<TLineCopy> copies;
    TField &docID = lines.FieldByName(QStringLiteral("DocID"));
    for (const qint64 row : StockTables::RowsOf(lines, id)) {
        change.Delete(lines, row);
        lines.SetRecNo(row);
        if (docID.AsInteger() != id)
            throw TArchiveFailure{lines.TableName(), Translate(QStringLiteral("The transfer changed meanwhile."))};
        copies.push_back({LineKey(lines), copier.Read()});
    }
    return copies;
}

// Makes the lines of `id` in the copier's target the given copies: a line whose key is there is
// written over (a row deleted and one added under the same key in one change would not be told
// apart again after a kill), the target's other lines of `id` go, the rest are added.
void StagePutLines(TTableChange &change, TTable &target, const TRowCopier &copier, int id, const std::vector<TLineCopy> &copies,
                   const std::function<void()> &beforeRow)
{
    QHash<TLineKey, qint64> former;
    for (const qint64 row : StockTables::RowsOf(target, id)) {
        target.SetRecNo(row);
        former.insert(LineKey(target), row);
    }
    for (const TLineCopy &copy : copies) {
        if (beforeRow)
            beforeRow();
        copier.Stage(copy.Values, change, former.take(copy.Key));
    }
    for (const qint64 row : std::as_const(former))
        change.Delete(target, row);
}

} // namespace

QString TTransferArchiveResult::Message(const QString &operation) const
{
    if (NotMoved.isEmpty())
        return QString();
    QStringList ids;
    for (const int id : NotMoved)
        ids << QString::number(id);
    return Translate(QStringLiteral("Can not %1 the transfers %2. Reason: ").arg(operation, ids.join(QStringLiteral(", ")))) + FirstFailure;
}

TTransferArchive::TTransferArchive(QString stockFolder, std::function<QString(QDate)> folderOf)
    : FStockFolder(std::move(stockFolder)), FFolderOf(std::move(folderOf))
{
}

TTransferArchiveResult TTransferArchive::Backup(QDate from, QDate until)
{
    if (until < from)
        std::swap(from, until);
    TTransferArchiveResult result;
    TLiveTransferTables live(FStockFolder, QStringLiteral("back up the transfers"));

    // The transfers to move, in the live table's order (finished, handled by the tills, dated in
    // the period), by archive folder.
    std::vector<std::pair<QString, std::vector<int>>> due;
    try {
        QHash<QString, size_t> place;
        for (live.Header.First(); !live.Header.Eof(); live.Header.Next()) {
            const int state = live.Header.FieldByName(QStringLiteral("State")).AsInteger();
            const QDate date = live.Header.FieldByName(QStringLiteral("Date")).AsDate();
            if (state == 0 || live.Header.FieldByName(QStringLiteral("STOCKHNLD")).AsInteger() != state || !date.isValid() || date < from
                || date > until)
                continue;
            const QString folder = FFolderOf(date);
            auto at = place.constFind(folder);
            if (at == place.cend()) {
                at = place.insert(folder, due.size());
                due.push_back({folder, {}});
            }
            due[*at].second.push_back(live.Header.FieldByName(QStringLiteral("ID")).AsInteger());
        }
    } catch (const std::exception &error) {
        throw ETransferError(StockTables::Failure(QStringLiteral("back up the transfers"), ArchiveHeaderName(), QString::fromUtf8(error.what())));
    }

    for (const auto &entry : due) {
        // Named, not bound: clang 14 lets no lambda capture a structured binding.
        const QString &folder = entry.first;
        const auto &ids = entry.second;
        TArchiveFolderTables archive;
        try {
            ArchiveStep(folder, [&] {
                if (!QDir().mkpath(folder))
                    throw TArchiveFailure{folder, Translate(QStringLiteral("The folder can not be made."))};
            });
            archive.Open(folder, live, true);
        } catch (const TArchiveFailure &failure) {
            for (const int id : ids)
                NoteArchiveFailure(result, id, failure);
            continue;
        }
        const TRowCopier lines(live.Lines, archive.Lines), header(live.Header, archive.Header);
        // The live rows go, the header first (no reader then sees a finished transfer with part of
        // its lines), and their copies take the place of any earlier copy in the archive (a
        // former backup), the live copy being the newer, the header last. Each copy is read from
        // the row as the change holds it.
        const auto stage = [&](TTableChange &change, int id) {
            std::vector<TLineCopy> lineCopies;
            QVariantList headerValues;
            ArchiveStep(ArchiveHeaderName(), [&] {
                if (!live.Header.FindKey({id}))
                    throw TArchiveFailure{ArchiveHeaderName(), Translate(QStringLiteral("The transfer is gone."))};
                const qint64 row = live.Header.RecNo();
                change.Delete(live.Header, row);
                live.Header.SetRecNo(row);
                if (live.Header.FieldByName(QStringLiteral("ID")).AsInteger() != id)
                    throw TArchiveFailure{ArchiveHeaderName(), Translate(QStringLiteral("The transfer changed meanwhile."))};
                headerValues = header.Read();
            });
            ArchiveStep(ArchiveLinesName(), [&] { lineCopies = StageTakeLines(change, live.Lines, lines, id); });
            ArchiveStep(ArchiveLinesName(), [&] {
                StagePutLines(change, archive.Lines, lines, id, lineCopies, [&] {
                    if (BeforeRow)
                        BeforeRow(ArchiveLinesName(), id);
                });
            });
            ArchiveStep(ArchiveHeaderName(), [&] {
                if (BeforeRow)
                    BeforeRow(ArchiveHeaderName(), id);
                header.Stage(headerValues, change, archive.Header.FindKey({id}) ? archive.Header.RecNo() : 0);
            });
        };
        MoveTransfers(ids, {&live.Header, &live.Lines, &archive.Header, &archive.Lines},
                      QStringLiteral("transfers backed up to %1").arg(folder), stage, result);
    }
    // The walk's order, which is the order of the numbers.
    std::sort(result.NotMoved.begin(), result.NotMoved.end());
    return result;
}

TTransferArchiveResult TTransferArchive::Restore(QDate from, QDate until)
{
    if (until < from)
        std::swap(from, until);
    TTransferArchiveResult result;
    TLiveTransferTables live(FStockFolder, QStringLiteral("restore the transfers"));
    QSet<int> liveIDs;
    try {
        for (live.Header.First(); !live.Header.Eof(); live.Header.Next())
            liveIDs.insert(live.Header.FieldByName(QStringLiteral("ID")).AsInteger());
    } catch (const std::exception &error) {
        throw ETransferError(StockTables::Failure(QStringLiteral("restore the transfers"), ArchiveHeaderName(), QString::fromUtf8(error.what())));
    }

    QString previous;
    for (QDate day = from; day <= until; day = day.addDays(1)) {
        const QString folder = FFolderOf(day);
        if (folder == previous)
            continue;
        previous = folder;
        if (!QFileInfo::exists(QDir(folder).filePath(ArchiveHeaderName())))
            continue;
        // This month's archived transfers of the rest of the period.
        TArchiveFolderTables archive;
        std::vector<int> ids;
        QHash<int, qint64> headerRows;
        try {
            archive.Open(folder, live, false);
            ArchiveStep(ArchiveHeaderName(), [&] {
                for (archive.Header.First(); !archive.Header.Eof(); archive.Header.Next()) {
                    const QDate date = archive.Header.FieldByName(QStringLiteral("Date")).AsDate();
                    const int id = archive.Header.FieldByName(QStringLiteral("ID")).AsInteger();
                    if (date.isValid() && date >= day && date <= until && !liveIDs.contains(id)) {
                        ids.push_back(id);
                        headerRows.insert(id, archive.Header.RecNo());
                    }
                }
            });
        } catch (const TArchiveFailure &failure) {
            // Nothing of this month can be read: name what is there to restore, when it reads.
            if (result.FirstFailure.isEmpty())
                result.FirstFailure = failure.Table + QStringLiteral(": ") + failure.Cause;
            for (const int id : ids)
                result.NotMoved << id;
            continue;
        }
        const TRowCopier lines(archive.Lines, live.Lines), header(archive.Header, live.Header);
        // The archived lines, then the header; lines under the number that no live header owns
        // (left by an older writer) give way to them.
        const auto stage = [&](TTableChange &change, int id) {
            ArchiveStep(ArchiveLinesName(), [&] {
                std::vector<TLineCopy> copies;
                for (const qint64 row : StockTables::RowsOf(archive.Lines, id)) {
                    archive.Lines.SetRecNo(row);
                    copies.push_back({LineKey(archive.Lines), lines.Read()});
                }
                StagePutLines(change, live.Lines, lines, id, copies, [&] {
                    if (BeforeRow)
                        BeforeRow(ArchiveLinesName(), id);
                });
            });
            ArchiveStep(ArchiveHeaderName(), [&] {
                archive.Header.SetRecNo(headerRows.value(id));
                if (BeforeRow)
                    BeforeRow(ArchiveHeaderName(), id);
                header.Stage(header.Read(), change);
            });
        };
        for (const int id : MoveTransfers(ids, {&live.Header, &live.Lines}, QStringLiteral("transfers restored from %1").arg(folder), stage, result))
            liveIDs.insert(id);
    }
    return result;
}
