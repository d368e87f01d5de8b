#pragma once
#include <QString>
#include <vector>

// Writes CHOIPROD.DBF and CHOIFUNC.DBF as the tills' installation keeps them, for the tests, the
// benchmarks and the demo installation (the program itself never creates them).
namespace ChoiTableWriter {

struct TChoiRow {
    TChoiRow(int nr, const QString &name, std::vector<int> numbers = {}, bool deleted = false, const QString &title = {})
        : Nr(nr), Name(name), Numbers(std::move(numbers)), Deleted(deleted), Title(title)
    {
    }
    int Nr = 0;
    QString Name;
    std::vector<int> Numbers;   // N_PLU1.. or N_FUN1.., in column order (0 for an empty place)
    bool Deleted = false;
    QString Title;
    QString BColor = QStringLiteral("00FFFFFF");
    QString FColor = QStringLiteral("00000000");
    int Picture = 0;
};

// An empty table with `columns` numbered columns (N_PLU or N_FUN); `validity` adds N_VALID.
void CreateChoiProdTable(const QString &folder, int columns, bool validity = true);
void CreateChoiFuncTable(const QString &folder, int columns);
// Appends rows to CHOIPROD.DBF or CHOIFUNC.DBF of the folder; numbers beyond the table's
// columns are dropped.
void AppendChoiRows(const QString &folder, const QString &tableName, const std::vector<TChoiRow> &rows);

} // namespace ChoiTableWriter
