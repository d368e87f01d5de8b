#pragma once
#include "platform/db/FieldDefs.h"

#include <QStringList>
#include <optional>

class TParadoxTableFile;

// The secondary indexes of a keyed Paradox table, kept current for the tills' engine. Each is a
// data file of its own, .Xnn for an index on field nn (hexadecimal) that bears the field's name,
// .XGn for one on several fields or with a name of its own: its records are the index fields, the
// table's key fields and a hint (the number of the table block that holds the record), in index
// order; beside it its primary index, .Ynn or .YGn. Every change of the table writes them anew from
// the table's records (Write), as it writes the .PX, so that a change that did not finish them is
// mended by the next one.
class TParadoxSecondaryIndexes {
public:
    struct TIndex {
        TIndexDef Definition;       // name, fields "A;B", descending
        QList<int> Fields;          // 0-based fields of the table
        QString DataPath;           // .Xnn or .XGn
        QString IndexPath;          // .Ynn or .YGn
        int FileType = 0;           // of the data file, as found or written
        QString Damage;             // why the definition could not be read from the file
    };

    explicit TParadoxSecondaryIndexes(TParadoxTableFile &table);

    // The secondary index files beside the table (found once, again after Forget).
    const QList<TIndex> &Indexes();
    void Forget() { FIndexes.reset(); }
    // Damaged naming the file when an index's definition can not be read, so that it can not be
    // kept current: called before the table changes.
    void CheckUsable();
    // Writes every secondary index anew from the table's records.
    void Write();
    // A new secondary index, written from the records. Throws EDBEngineError for what a Paradox
    // table can not index.
    void Add(const TIndexDef &definition);
    // The problems found comparing the .PX and each secondary index with the records.
    QStringList Check();
    // Every secondary index file of the table at `path`, found without regard to letter case.
    static QStringList Files(const QString &path);

private:
    QByteArray Records(const TIndex &index, int &recordSize) const;
    void WriteIndex(const TIndex &index);
    QString IndexName(const TIndex &index) const;

    TParadoxTableFile &FTable;
    std::optional<QList<TIndex>> FIndexes;
};
