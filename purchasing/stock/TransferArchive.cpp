#include "purchasing/stock/TransferArchive.h"

#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "purchasing/StockTables.h"
#include "purchasing/stock/Transfer.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <map>
#include <memory>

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

// A copy of the current row of `from` as a new row of `to`, field by field by name.
void CopyArchiveRow(TTable &from, TTable &to, const std::function<void(const QString &)> &beforeWrite)
{
    to.Append();
    try {
        for (int i = 0; i < to.FieldCount(); ++i) {
            TField &target = to.Fields(i);
            if (TField *source = from.FindField(target.FieldName()))
                target.SetValue(source->IsNull() ? QVariant() : source->Value());
        }
        if (beforeWrite)
            beforeWrite(to.TableName());
        to.Post();
    } catch (...) {
        to.Cancel();
        throw;
    }
}

// The keys of the lines of a transfer, in index order.
std::vector<QVariantList> ArchiveLineKeysOf(TTable &lines, int id)
{
    std::vector<QVariantList> keys;
    lines.SetRange({id}, {id});
    for (lines.First(); !lines.Eof(); lines.Next())
        keys.push_back({lines.FieldByName(QStringLiteral("DocID")).Value(), lines.FieldByName(QStringLiteral("StockID")).Value(),
                        lines.FieldByName(QStringLiteral("ItemID")).Value()});
    lines.CancelRange();
    return keys;
}

// Deletes the lines by their keys (record numbers need not outlive a delete).
void DeleteArchiveLines(TTable &lines, const std::vector<QVariantList> &keys)
{
    for (const QVariantList &key : keys)
        if (lines.FindKey(key))
            lines.Delete();
}

// Removes the lines of `id` that the keys name; a failure here leaves them (the first failure is
// the one reported).
void TakeBackArchiveLines(TTable &lines, const std::vector<QVariantList> &keys)
{
    try {
        if (lines.State() != dsBrowse)
            lines.Cancel();
        for (const QVariantList &key : keys)
            if (lines.FindKey(key))
                lines.Delete();
    } catch (const std::exception &) {
    }
}

QVariantList ArchiveLineKey(TTable &lines)
{
    return {lines.FieldByName(QStringLiteral("DocID")).Value(), lines.FieldByName(QStringLiteral("StockID")).Value(),
            lines.FieldByName(QStringLiteral("ItemID")).Value()};
}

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
                if (create && !table.Exists()) {
                    table.FieldDefs() = like.FieldDefs();
                    table.IndexDefs().Clear();
                    table.IndexDefs().Add(QString(), index, ixPrimary);
                    table.CreateTable();
                }
                StockTables::OpenTableOrThrow(table, folder, name, index, !create, &fields);
            });
        };
        open(Header, live.Header, ArchiveHeaderName(), QStringLiteral("ID"), ArchiveHeaderFields);
        open(Lines, live.Lines, ArchiveLinesName(), ArchiveLinesIndex, ArchiveLineFields);
    }
};

void NoteArchiveFailure(TTransferArchiveResult &result, int id, const TArchiveFailure &failure)
{
    result.NotMoved << id;
    if (result.FirstFailure.isEmpty())
        result.FirstFailure = failure.Table + QStringLiteral(": ") + failure.Cause;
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

    // The transfers to move, in the live table's order: finished, handled by the tills, dated in the period.
    struct TDue {
        int ID;
        QDate Date;
    };
    std::vector<TDue> due;
    try {
        for (live.Header.First(); !live.Header.Eof(); live.Header.Next()) {
            const int state = live.Header.FieldByName(QStringLiteral("State")).AsInteger();
            const QDate date = live.Header.FieldByName(QStringLiteral("Date")).AsDate();
            if (state != 0 && live.Header.FieldByName(QStringLiteral("STOCKHNLD")).AsInteger() == state && date.isValid() && date >= from && date <= until)
                due.push_back({live.Header.FieldByName(QStringLiteral("ID")).AsInteger(), date});
        }
    } catch (const std::exception &error) {
        throw ETransferError(StockTables::Failure(QStringLiteral("back up the transfers"), ArchiveHeaderName(), QString::fromUtf8(error.what())));
    }

    // One month's tables stay open while its transfers go in.
    QString openFolder;
    std::unique_ptr<TArchiveFolderTables> archive;
    for (const TDue &transfer : due) {
        const int id = transfer.ID;
        try {
            // Every live row of the transfer is held first: a row a till holds moves nothing.
            StockTables::TRowLocks locks;
            qint64 headerRow = 0;
            std::vector<qint64> lineRows;
            std::vector<QVariantList> lineKeys;
            ArchiveStep(ArchiveHeaderName(), [&] {
                if (!live.Header.FindKey({id}))
                    throw TArchiveFailure{ArchiveHeaderName(), Translate(QStringLiteral("The transfer is gone."))};
                headerRow = live.Header.RecNo();
                locks.Lock(live.Header, headerRow);
            });
            ArchiveStep(ArchiveLinesName(), [&] {
                lineRows = StockTables::RowsOf(live.Lines, id);
                for (const qint64 row : lineRows) {
                    locks.Lock(live.Lines, row);
                    live.Lines.SetRecNo(row);
                    lineKeys.push_back(ArchiveLineKey(live.Lines));
                }
            });

            const QString folder = FFolderOf(transfer.Date);
            if (folder != openFolder || !archive) {
                archive.reset();
                openFolder.clear();
                ArchiveStep(folder, [&] {
                    if (!QDir().mkpath(folder))
                        throw TArchiveFailure{folder, Translate(QStringLiteral("The folder can not be made."))};
                });
                auto tables = std::make_unique<TArchiveFolderTables>();
                tables->Open(folder, live, true);
                archive = std::move(tables);
                openFolder = folder;
            }

            // An earlier copy in the archive (a former backup, or lines of one that failed) gives
            // way to the live copy, which is the newer.
            std::vector<QVariantList> copied;
            bool oldHeader = false;
            ArchiveStep(ArchiveLinesName(), [&] { DeleteArchiveLines(archive->Lines, ArchiveLineKeysOf(archive->Lines, id)); });
            ArchiveStep(ArchiveHeaderName(), [&] {
                oldHeader = archive->Header.FindKey({id});
                if (oldHeader) {
                    if (BeforeWrite)
                        BeforeWrite(ArchiveHeaderName());
                    archive->Header.Delete();
                }
            });
            try {
                ArchiveStep(ArchiveLinesName(), [&] {
                    for (const qint64 row : lineRows) {
                        live.Lines.SetRecNo(row);
                        CopyArchiveRow(live.Lines, archive->Lines, BeforeWrite);
                        copied.push_back(ArchiveLineKey(archive->Lines));
                    }
                });
                ArchiveStep(ArchiveHeaderName(), [&] {
                    live.Header.SetRecNo(headerRow);
                    CopyArchiveRow(live.Header, archive->Header, BeforeWrite);
                });
            } catch (const TArchiveFailure &) {
                // The live transfer stays whole; the archive keeps no part of it.
                TakeBackArchiveLines(archive->Lines, copied);
                throw;
            }

            // Archived: the live rows go, the lines first and the header last.
            ArchiveStep(ArchiveLinesName(), [&] { DeleteArchiveLines(live.Lines, lineKeys); });
            ArchiveStep(ArchiveHeaderName(), [&] {
                live.Header.SetRecNo(headerRow);
                live.Header.Delete();
            });
            ++result.Moved;
        } catch (const TArchiveFailure &failure) {
            NoteArchiveFailure(result, id, failure);
            if (archive && (archive->Header.State() != dsBrowse || archive->Lines.State() != dsBrowse)) {
                archive.reset();
                openFolder.clear();
            }
        }
    }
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
        std::vector<qint64> due;
        try {
            archive.Open(folder, live, false);
            ArchiveStep(ArchiveHeaderName(), [&] {
                for (archive.Header.First(); !archive.Header.Eof(); archive.Header.Next()) {
                    const QDate date = archive.Header.FieldByName(QStringLiteral("Date")).AsDate();
                    const int id = archive.Header.FieldByName(QStringLiteral("ID")).AsInteger();
                    if (date.isValid() && date >= day && date <= until && !liveIDs.contains(id))
                        due.push_back(archive.Header.RecNo());
                }
            });
        } catch (const TArchiveFailure &failure) {
            // Nothing of this month can be read: name what is there to restore, when it reads.
            if (result.FirstFailure.isEmpty())
                result.FirstFailure = failure.Table + QStringLiteral(": ") + failure.Cause;
            for (const qint64 row : due) {
                archive.Header.SetRecNo(row);
                result.NotMoved << archive.Header.FieldByName(QStringLiteral("ID")).AsInteger();
            }
            continue;
        }
        for (const qint64 row : due) {
            archive.Header.SetRecNo(row);
            const int id = archive.Header.FieldByName(QStringLiteral("ID")).AsInteger();
            std::vector<QVariantList> copied;
            try {
                ArchiveStep(ArchiveLinesName(), [&] {
                    for (const qint64 line : StockTables::RowsOf(archive.Lines, id)) {
                        archive.Lines.SetRecNo(line);
                        CopyArchiveRow(archive.Lines, live.Lines, BeforeWrite);
                        copied.push_back(ArchiveLineKey(live.Lines));
                    }
                });
                ArchiveStep(ArchiveHeaderName(), [&] {
                    archive.Header.SetRecNo(row);
                    CopyArchiveRow(archive.Header, live.Header, BeforeWrite);
                });
                liveIDs.insert(id);
                ++result.Moved;
            } catch (const TArchiveFailure &failure) {
                // The transfer stays in the archive only.
                TakeBackArchiveLines(live.Lines, copied);
                NoteArchiveFailure(result, id, failure);
            }
        }
    }
    return result;
}
