#include "products/ProductsDataSource.h"

#include "foundation/DayNumber.h"
#include "foundation/Money.h"
#include "products/ProductBase.h"
#include "products/ProductColumns.h"
#include "products/ProductsList.h"

#include <QColor>
#include <cmath>

namespace {

int ProductOrderSign(qint64 value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

int ProductTextOrder(const QString &a, const QString &b)
{
    return ProductOrderSign(QString::compare(a, b, Qt::CaseInsensitive));
}

// Money to a whole number of `unit` (4 decimals: 100 for cents, 10000 for units), rounded half
// away from zero.
qint64 MoneyInUnits(Money value, qint64 unit)
{
    return DivideRounded(value.Raw(), Money::Scale / unit, Money::Rounding::HalfAwayFromZero);
}

// Null (no stock information) first.
template <class TKey>
int CompareStockInfo(const TProductInfo &a, const TProductInfo &b, TKey key)
{
    if (!a.StockInfo || !b.StockInfo)
        return !a.StockInfo && !b.StockInfo ? 0 : !a.StockInfo ? -1 : 1;
    return key(*a.StockInfo, *b.StockInfo);
}

int CompareProducts(const TProductInfo &a, const TProductInfo &b, int column)
{
    if (column >= COL_PRICE1 && column <= COL_PRICE8) {
        const int level = column - COL_PRICE1 + 1;
        return ProductOrderSign(MoneyInUnits(a.GetPrice(level), 100) - MoneyInUnits(b.GetPrice(level), 100));
    }
    switch (column) {
    case COL_PLU: return ProductOrderSign(qint64(a.PLU()) - b.PLU());
    case COL_ARTICLE: return ProductTextOrder(a.Article, b.Article);
    case COL_DESCRIPT: return ProductTextOrder(a.LongName, b.LongName);
    case COL_VAT: return ProductOrderSign(qint64(a.VatID) - b.VatID);
    case COL_SALE_ACC: return ProductOrderSign(qint64(a.SaleAccount) - b.SaleAccount);
    case COL_VAT_ACC: return ProductOrderSign(qint64(a.VatAccount) - b.VatAccount);
    case COL_UPMARK: return ProductOrderSign(MoneyInUnits(a.Upmark, 1) - MoneyInUnits(b.Upmark, 1));
    case COL_UNITS: return ProductOrderSign(qint64(a.UnitsID) - b.UnitsID);
    case COL_VENDOR: {
        const TSupplierInfo *x = a.StockInfo ? a.StockInfo->Vendor : nullptr;
        const TSupplierInfo *y = b.StockInfo ? b.StockInfo->Vendor : nullptr;
        if (!x || !y)
            return !x && !y ? 0 : !x ? -1 : 1;
        return ProductTextOrder(x->Name, y->Name);
    }
    case COL_PACK:
        return CompareStockInfo(a, b, [](const TStockInfo &x, const TStockInfo &y) { return ProductOrderSign(qint64(x.PackID) - y.PackID); });
    case COL_COST:
        return CompareStockInfo(a, b, [](const TStockInfo &x, const TStockInfo &y) {
            return ProductOrderSign(MoneyInUnits(x.GetCost(), 1) - MoneyInUnits(y.GetCost(), 1));
        });
    case COL_SUPART:
        return CompareStockInfo(a, b, [](const TStockInfo &x, const TStockInfo &y) { return ProductTextOrder(x.Article, y.Article); });
    case COL_EAN:
        return CompareStockInfo(a, b, [](const TStockInfo &x, const TStockInfo &y) { return ProductTextOrder(x.Barcode, y.Barcode); });
    case COL_QTY: return ProductOrderSign(qint64(a.Rest) - b.Rest);
    case COL_RESERV: return ProductOrderSign(qint64(a.Reserv) - b.Reserv);
    case COL_ORDER: return ProductOrderSign(qint64(a.Order) - b.Order);
    case COL_BALANS: return ProductOrderSign(qint64(a.GetBalance()) - b.GetBalance());
    case COL_CHANGED: {
        // In thousandths of a day, then by who changed it.
        auto thousandths = [](const TProductInfo &p) {
            return p.ChangeAt.isValid() ? qint64(std::floor(DateTimeToDayNumber(p.ChangeAt) * 1000)) : 0;
        };
        if (const int order = ProductOrderSign(thousandths(a) - thousandths(b)))
            return order;
        return ProductTextOrder(a.ChangeBy, b.ChangeBy);
    }
    default: return 0;
    }
}

} // namespace

TProductsDataSource::TProductsDataSource(TProductsList *list, QObject *parent)
    : TqDataSourceEx(list ? list : ProductsList(), parent)
{
}

void TProductsDataSource::SetupViewColumns(const QList<int> &columns)
{
    std::vector<TqColumn> shown;
    for (int number : columns)
        if (TqColumn column = ProductGridColumn(number); column.Tag != 0)
            shown.push_back(std::move(column));
    SetColumns(std::move(shown));
}

QList<int> TProductsDataSource::ColumnNumbers() const
{
    QList<int> numbers;
    for (const TqColumn &column : Columns())
        numbers << column.Tag;
    return numbers;
}

int TProductsDataSource::ColumnWidth(int section) const
{
    return ProductColumnDef(GetItemHandle(section)).Width;
}

TProductInfo *TProductsDataSource::Items(int record) const
{
    return static_cast<TProductInfo *>(GetObject(record));
}

int TProductsDataSource::IndexOf(const TProductInfo *product) const
{
    return GetRecordIndex(product);
}

void TProductsDataSource::DeleteItem(int record)
{
    TqObject *product = GetObject(record);
    if (!product || !FRecords.Active())
        return;
    BeginRemoveRecordRow(record);
    FRecords.Remove(product);
    EndRemoveRecordRow();
}

QVariant TProductsDataSource::GetValue(int recordHandle, int itemHandle) const
{
    const TProductInfo *product = Items(recordHandle);
    return product && OnGetItemValue ? OnGetItemValue(*product, itemHandle) : QVariant();
}

int TProductsDataSource::NativeCompareFunc(int recordHandle1, int recordHandle2, int itemHandle) const
{
    const TProductInfo *a = Items(recordHandle1);
    const TProductInfo *b = Items(recordHandle2);
    return a && b ? CompareProducts(*a, *b, itemHandle) : 0;
}

bool TProductsDataSource::GridNativeCompare() const
{
    const int column = GetItemHandle(SortColumn());
    return column >= COL_PLU && column <= COL_CHANGED;
}

QVariant TProductsDataSource::data(const QModelIndex &index, int role) const
{
    if (role == Qt::ForegroundRole && index.isValid()) {
        const TProductInfo *product = Items(RecordOfRow(index.row()));
        return product && product->Deleted ? QVariant(QColor(174, 174, 174)) : QVariant();
    }
    return TqDataSourceEx::data(index, role);
}
