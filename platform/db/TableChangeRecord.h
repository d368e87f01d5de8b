#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

// The change record as it lies in a folder of records (see TTableChange): what a change writes
// and what it replaces, read back by the recovery of a killed change and, in tests, made up.
namespace TableChangeDetail {

enum TKind : quint8 { KindAppend = 1, KindModify = 2, KindDelete = 3 };

struct TStoredTable {
    quint32 Folder = 0;
    QString Name;           // a plain file name in that folder
};

struct TStoredRow {
    quint8 Kind = 0;
    quint32 Table = 0;
    qint64 RecNo = 0;       // dBASE: the record's number (for an append the one it gets)
    QByteArray Old;
    QByteArray New;
};

struct TStoredChange {
    QString Description;
    qint64 Pid = 0;
    qint64 MadeMs = 0;
    // The record's own folder first (stored empty), then the others, each relative to it.
    QStringList Folders;
    std::vector<TStoredTable> Tables;
    std::vector<TStoredRow> Rows;
};

QByteArray Encode(const TStoredChange &change);
// Reads a record; false, with the reason, when it is not one this program wrote whole.
bool Decode(const QByteArray &bytes, TStoredChange &change, QString &reason);

} // namespace TableChangeDetail
