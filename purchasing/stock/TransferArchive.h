#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <functional>

// What a backup or a restore of transfers did.
struct TTransferArchiveResult {
    int Moved = 0;
    QList<int> NotMoved;    // the transfers left where they were, in walk order
    QString FirstFailure;   // "<table>: <cause>" of the first failure met
    // "Can not <operation> the transfers 5, 7. Reason: <table>: <cause>"; empty when all moved.
    QString Message(const QString &operation) const;
};

// The monthly archive of finished transfers: Transfer.db and TransDtl.DB of the stock folder
// moved into the archive folder of each transfer's month and back. The archive tables have the
// live tables' fields; each folder and table is made when missing.
//
// A move is written as table changes (TTableChange) of up to TransfersPerChange transfers of one
// archive folder: a transfer is in the live tables or in the archive, whole, also when the
// program is killed half way (the next open of either folder finishes or takes back the change).
class TTransferArchive {
public:
    // Transfers written by one change: each change flushes its record to disk once, and holds
    // the tables' locks while it is made.
    static constexpr int TransfersPerChange = 100;

    // `folderOf`: the archive folder of a date (the data module's month folder).
    TTransferArchive(QString stockFolder, std::function<QString(QDate)> folderOf);

    // Moves each transfer dated in the period (either order, both days included) whose state is not
    // 0 and whose STOCKHNLD equals its state. A transfer already archived is replaced there by the
    // live copy. A live table that does not open or fit raises ETransferError "Can not back up the
    // transfers. Reason: <table>: ..."; a transfer that can not be moved (a row a till holds, a
    // value the archive can not hold) stays as it was and is named in the result.
    TTransferArchiveResult Backup(QDate from, QDate until);
    // Copies back each archived transfer dated in the period that the live table lacks; the
    // archive keeps its copies. Lines under its number that no live header owns give way to the
    // archived ones. Live table failures raise as for Backup.
    TTransferArchiveResult Restore(QDate from, QDate until);

    // Called as each copied row is given to a change, with the table's name and the transfer:
    // tests stop a transfer by raising, or act as another program meanwhile.
    std::function<void(const QString &table, int transfer)> BeforeRow;

private:
    QString FStockFolder;
    std::function<QString(QDate)> FFolderOf;
};
