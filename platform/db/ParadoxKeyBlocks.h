#pragma once
#include "platform/db/PosixFile.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// Where the records of each primary key lie in a keyed Paradox table whose primary index can not
// say (missing, older than the table, naming no record of a key): made from the one pass over the
// whole table that a lookup by key then takes, and kept in the process for the file as it was
// then, so that the next lookups read only their blocks. It holds key bytes and block places only,
// for eight files and 32 MB at most (the least recently used go first); a table whose keys alone
// would take more is read whole for each lookup as before.
namespace ParadoxKeyBlocks {

// Collects the keys of such a pass: Seen for every record of every block read (in the chain or
// not), then Keep with the chain's blocks once the pass is whole.
class TCollector {
public:
    // `records`: the records the header counts, to tell at the start whether the keys would fit.
    TCollector(int keyLength, qint64 records);
    bool Wanted() const { return FWanted; }
    void Seen(int block, const char *record);
    // Keeps what was seen in the `chained` blocks (in chain order) for `path` as it is at `stamp`.
    void Keep(const QString &path, const TPosixFile::TStamp &stamp, const std::vector<int> &chained);

private:
    int FKeyLength;
    bool FWanted;
    std::vector<char> FKeys;
    std::vector<int> FBlocks;
};

// The blocks holding records whose key starts with `key`, in chain order (none: no record has
// it); std::nullopt when nothing is kept for `path` at `stamp` with keys of `keyLength` bytes.
std::optional<std::vector<int>> BlocksOf(const QString &path, const TPosixFile::TStamp &stamp, int keyLength,
                                         const QByteArray &key);
// Drops what is kept for `path` (its blocks no longer hold what was kept).
void Forget(const QString &path);

} // namespace ParadoxKeyBlocks
