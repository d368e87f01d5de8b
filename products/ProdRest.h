#pragma once
#include <QString>
#include <memory>
#include <vector>

class TTable;

// One product rest: how many of a product were prepared and how many of them are left.
struct TProdRestRow {
    qint64 RecNo = 0;
    int PLU = 0;
    int Cooked = 0, Rest = 0;
    bool Deleted = false;   // deleted while the tills held the table
};

// ProdRest.DBF of the data folder, which the tills keep open while they run. Always opened
// shared: behind a file share this program can not see a till that holds the table, so deleting
// only marks a row and no record ever moves under a till. The marked rows go for good only by
// PackDeleted, which the user asks for once every till is closed.
class TProdRestTable {
public:
    TProdRestTable();
    ~TProdRestTable();
    TProdRestTable(const TProdRestTable &) = delete;
    TProdRestTable &operator=(const TProdRestTable &) = delete;

    // False when the table can not be opened at all.
    bool Open(const QString &dataFolder);
    void Close();
    bool Active() const { return FTable != nullptr; }

    // The rows in table order, as read by the last Reload (the tills change rests meanwhile).
    const std::vector<TProdRestRow> &Rows() const { return FRows; }
    void Reload();
    // The product's row gets the quantities and loses its deleted mark; a new row when it has
    // none. Its record number.
    qint64 Put(int plu, int cooked, int rest);
    // The row of that record gets the product and the quantities, and loses its deleted mark.
    void Change(qint64 recNo, int plu, int cooked, int rest);
    // Marks the row deleted.
    void Delete(qint64 recNo);
    // Removes the marked rows for good and packs the file, with the table opened exclusively
    // (refused while another copy of this program has it open; the tills' engine takes no lock
    // this can see, so the caller asks that every till be closed first). The table is open shared
    // again afterwards, also when this fails (the error is raised).
    void PackDeleted();
    // Every row's rest set to its prepared quantity, or to 0, as one change: all rows or none.
    void SetAllRests(bool toCooked);

    // An empty ProdRest.DBF with its N_PLU index (the tills make it; the demo and tests do here).
    static void CreateTable(const QString &dataFolder);

private:
    void Post(int plu, int cooked, int rest);
    std::unique_ptr<TTable> FTable;
    QString FDataFolder;
    std::vector<TProdRestRow> FRows;
};
