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

// ProdRest.DBF of the data folder, which the tills keep open while they run. Opened exclusively
// when nobody else has it (rows marked deleted then go for good), else shared: deleting then only
// marks a row, so that the tills never see the file shrink under them.
class TProdRestTable {
public:
    enum TMode { rmClosed, rmExclusive, rmShared };

    TProdRestTable();
    ~TProdRestTable();
    TProdRestTable(const TProdRestTable &) = delete;
    TProdRestTable &operator=(const TProdRestTable &) = delete;

    // Exclusively when it can, else shared; rmClosed when the table can not be opened at all.
    TMode Open(const QString &dataFolder);
    void Close();
    TMode Mode() const { return FMode; }
    bool Active() const { return FMode != rmClosed; }

    // The rows in table order, as read by the last Reload (the tills change rests meanwhile).
    const std::vector<TProdRestRow> &Rows() const { return FRows; }
    void Reload();
    // The product's row gets the quantities and loses its deleted mark; a new row when it has
    // none. Its record number.
    qint64 Put(int plu, int cooked, int rest);
    // The row of that record gets the product and the quantities, and loses its deleted mark.
    void Change(qint64 recNo, int plu, int cooked, int rest);
    // Shared: marks the row deleted. Exclusive: deletes it and packs the table.
    void Delete(qint64 recNo);
    // Every row's rest set to its prepared quantity, or to 0.
    void SetAllRests(bool toCooked);

    // An empty ProdRest.DBF with its N_PLU index (the tills make it; the demo and tests do here).
    static void CreateTable(const QString &dataFolder);

private:
    void Post(int plu, int cooked, int rest);
    std::unique_ptr<TTable> FTable;
    TMode FMode = rmClosed;
    std::vector<TProdRestRow> FRows;
};
