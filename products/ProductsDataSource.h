#pragma once
#include "foundation/qDataSources.h"

#include <QList>
#include <functional>

class TProductInfo;
class TProductsList;

// The product grids' model: the products of the shared product list that the page's filter
// accepts, one row each, in the columns of the product column catalogue (ProductColumns.h). No
// product data is copied: cells are asked of OnGetItemValue when painted, and the first 26
// columns sort by comparing the products themselves. Deleted products are drawn grey.
class TProductsDataSource : public TqDataSourceEx {
public:
    // Shows `list`, or the shared product list when none is given.
    explicit TProductsDataSource(TProductsList *list = nullptr, QObject *parent = nullptr);

    // One column per number, in the given order; numbers outside 1 to COL_COUNT and columns
    // without a caption (an unnamed free selector or price level) make none.
    void SetupViewColumns(const QList<int> &columns);
    // The column numbers shown, in order.
    QList<int> ColumnNumbers() const;
    // The catalogue width of the column at that position.
    int ColumnWidth(int section) const;

    // The host's value of a column for a product; without it every cell is empty.
    std::function<QVariant(const TProductInfo &product, int column)> OnGetItemValue;

    // The product of a record; null outside the records.
    TProductInfo *Items(int record) const;
    int IndexOf(const TProductInfo *product) const;
    // With a filter set, takes the record's product off the rows (it stays in the product list).
    void DeleteItem(int record);
    // Repaints every row, for values that changed without the products changing (prices shown
    // without VAT).
    void RepaintAll() { RefreshAllRows(); }

    QVariant GetValue(int recordHandle, int itemHandle) const override;
    int NativeCompareFunc(int recordHandle1, int recordHandle2, int itemHandle) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    // Columns 1 to 26 compare products; the others their values.
    bool GridNativeCompare() const override;
};
