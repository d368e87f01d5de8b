#pragma once
#include <QString>
#include <QStringList>

class TTable;

enum TBatchMode {
    batAppend,          // every source record appended to the destination
    batUpdate,          // destination records with a source record of the same key replaced by it
    batAppendUpdate,    // as batUpdate; source records without a match appended
    batCopy,            // the destination made anew with the source's structure, then filled
    batDelete,          // destination records with a source record of the same key deleted
};

// Moves records from one table to another. Fields go by name, or by the mappings "DEST=SOURCE"
// (a name alone maps a field to the same name); destination fields without a source are left
// empty. Update, append-update and delete match records on the destination's active index
// (IndexName or IndexFieldNames). Every write goes through TTable, so record locks and the write
// observer apply. Errors raise EDBEngineError; records moved before an error stay moved.
class TBatchMove {
public:
    void SetSource(TTable *source) { FSource = source; }
    void SetDestination(TTable *destination) { FDestination = destination; }
    void SetMode(TBatchMode mode) { FMode = mode; }
    TBatchMode Mode() const { return FMode; }
    void SetMappings(const QStringList &mappings) { FMappings = mappings; }
    // At most this many source records (0: all).
    void SetRecordCount(qint64 count) { FRecordCount = count; }

    // Opens the tables it needs (and closes those it opened), reads the source from its first
    // record in its current order, range and filter.
    void Execute();
    qint64 MovedCount() const { return FMovedCount; }
    qint64 ChangedCount() const { return FChangedCount; }

private:
    TTable *FSource = nullptr;
    TTable *FDestination = nullptr;
    TBatchMode FMode = batAppend;
    QStringList FMappings;
    qint64 FRecordCount = 0;
    qint64 FMovedCount = 0;
    qint64 FChangedCount = 0;
};
