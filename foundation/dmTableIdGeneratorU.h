#pragma once
#include <QString>
#include <memory>

class TSession;
class TTable;

// A simple generator over Gen_ID.DBF that increments a table's counter and posts it in one
// step; counters of its own are kept after the first 100 rows.
class TDmTableIdGenerator {
public:
    TDmTableIdGenerator();
    ~TDmTableIdGenerator();
    TDmTableIdGenerator(const TDmTableIdGenerator &) = delete;
    TDmTableIdGenerator &operator=(const TDmTableIdGenerator &) = delete;

    // Opens the counter table in a database (name or folder); empty keeps "DRAVIK".
    void Open(const QString &databaseName = QString());
    TTable &TableGenId() const { return *FTableGenId; }

    // The next ID for the table, already posted; 0 on any failure. `row` caches the counter's
    // row: 0 or less looks it up (adding the counter when there is none).
    int GetNextIDForTable(TTable &table, int &row) { return GetNextIDForTable(table, row, QStringLiteral("SalesDir")); }
    int GetNextIDForTable(TTable &table, int &row, const QString &folderKey);

    QString IdFieldName = QStringLiteral("ID");

private:
    std::unique_ptr<TTable> FTableGenId;
};

// The highest value of `idField` over every record of the table (0 for an empty table), read
// through a second table object unless the table is open exclusively.
int BiggestTableId(TTable &table, const QString &idField);

// The ID a new row takes when it is written as a value (a row of a change, whose key must be
// known before it is written): past every row and past a Paradox table's own counter, so that
// another program's next row does not meet it. Reads the table again first; the caller holds the
// table lock until the row is in.
int NextTableId(TTable &table, const QString &idField);
