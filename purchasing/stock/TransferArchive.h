#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <functional>

// What a backup or a restore of transfers did.
struct TTransferArchiveResult {
    int Moved = 0;
    QList<int> NotMoved;    // the transfers left where they were, in walk order
    QString FirstFailure;   // "<table>: <cause>" of the first of them
    // "Can not <operation> the transfers 5, 7. Reason: <table>: <cause>"; empty when all moved.
    QString Message(const QString &operation) const;
};

// The monthly archive of finished transfers: Transfer.db and TransDtl.DB of the stock folder
// moved into the archive folder of each transfer's month and back. The archive tables have the
// live tables' fields; each folder and table is made when missing.
class TTransferArchive {
public:
    // `folderOf`: the archive folder of a date (the data module's month folder).
    TTransferArchive(QString stockFolder, std::function<QString(QDate)> folderOf);

    // Moves each transfer dated in the period (either order, both days included) whose state is not
    // 0 and whose STOCKHNLD equals its state. A transfer already archived is replaced there by the
    // live copy. A live table that does not open or fit raises ETransferError "Can not back up the
    // transfers. Reason: <table>: ..."; a transfer that can not be moved stays as it was and is
    // named in the result.
    TTransferArchiveResult Backup(QDate from, QDate until);
    // Copies back each archived transfer dated in the period that the live table lacks; the
    // archive keeps its copies. The header is written after all its lines; a transfer whose lines
    // do not all go in leaves none behind. Live table failures raise as for Backup.
    TTransferArchiveResult Restore(QDate from, QDate until);

    // Called before each row is written, with the table's name: tests fail a write by raising.
    std::function<void(const QString &table)> BeforeWrite;

private:
    QString FStockFolder;
    std::function<QString(QDate)> FFolderOf;
};
