#pragma once
#include <QHash>
#include <QString>
#include <utility>
#include <vector>

// The stock on hand of the stock folder's StocksRest.DB (key: stock location, product; field
// Value in units), as the production documents read it. The purchasing and stock library owns the
// table; until it serves the figures itself they are read here through the table layer. A table
// that is missing or cannot be read gives 0 for every product, with a logged error naming it.
class TStockRest {
public:
    explicit TStockRest(const QString &stockFolder);

    // Whether the table was read.
    bool Active() const { return FActive; }
    // One row: quantity on hand, technical stock (0 when the table lacks the field) and the pending
    // difference of the stock rest page.
    struct TRow {
        int Value = 0;
        int TechStock = 0;
        int Difference = 0;
    };
    // The quantity of the product at the stock location; 0 without a row.
    int Value(int location, int plu) const { return Row(location, plu).Value; }
    // The product's row at the location; all 0 without one.
    TRow Row(int location, int plu) const { return FRows.value(Key(location, plu)); }
    // The location's rows in key order (by PLU).
    std::vector<std::pair<int, TRow>> RowsOf(int location) const;
    // Reads the table again.
    void Refresh();
    static QString TableName() { return QStringLiteral("StocksRest.DB"); }

private:
    static quint64 Key(int location, int plu) { return (quint64(quint32(location)) << 32) | quint32(plu); }
    QString FFolder;
    QHash<quint64, TRow> FRows;
    bool FActive = false;
};
