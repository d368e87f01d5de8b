#pragma once
#include "platform/db/DbfFormat.h"
#include "platform/db/PosixFile.h"

// The memo file (.DBT) of a dBASE table: text and binary values stored in blocks, the record
// holding the number of the first block. Both layouts are read; values are written in the layout
// the file has. New values are always appended (never written over blocks another program may be
// reading); the caller holds the table lock while writing.
class TDbtMemo {
public:
    // The largest value a text block (the dBASE III form: text up to an end mark) is written with,
    // and so the furthest a reader looks for the end mark.
    static constexpr qint64 MaxTextValueSize = 16LL * 1024 * 1024;

    void Open(const QString &path, Dbf::TMemoLayout layout, bool writable);
    void Close() { FFile.Close(); }
    bool IsOpen() const { return FFile.IsOpen(); }
    void Sync() { FFile.Sync(); }
    const QString &Path() const { return FFile.Path(); }
    int BlockSize() const { return FBlockSize; }
    Dbf::TMemoLayout Layout() const { return FLayout; }

    // The value of `field` starting at `block`. Throws EDBEngineError (Damaged) naming the memo
    // file and the field when the block lies outside the file or the value is cut by its end.
    QByteArray Read(quint32 block, const QString &field) const;
    // Stores the value and returns its first block.
    quint32 Write(const QByteArray &data);
    // Drops every value (for an emptied table).
    void Reset(const QString &tableBaseName);

    // A new, empty memo file; blockSize applies to the dBASE IV layout (dBASE III uses 512).
    static void Create(const QString &path, Dbf::TMemoLayout layout, int blockSize, const QString &tableBaseName);

private:
    // The header's "next free block".
    quint32 NextFreeBlock() const;
    static QByteArray HeaderBlock(Dbf::TMemoLayout layout, int blockSize, const QString &tableBaseName);
    TPosixFile FFile;
    Dbf::TMemoLayout FLayout = Dbf::TMemoLayout::DBase3;
    int FBlockSize = 512;
};
