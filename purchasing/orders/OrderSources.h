#pragma once
#include "foundation/qGridModel.h"

#include <QVariant>

class TOrder;
class TGroupsList;
class TProductSelections;
class TedOrderItem;

// The grid over an order's lines: one record per line, a column's tag is the value number read
// and written here. Made on an order, it is the order's line grid (TOrder::DataSource) until it
// goes; every write sets the order's Changed, a number that writes nothing too.
//
//   0 PLU, 1 article, 2 description, 3 barcode, 4 package name, 5 package quantity, 6 packages
//   (written: the product's own units follow), 7 units, 8 price (written), 9 VAT text (written),
//   10 discount (written), 11 discount amount, 12 net price, 13 total, 14 package price (written),
//   15 delivered, 16 rest for delivery, 17 supplier article, 18 days of delivery, 19 and 20 the
//   condition's first and last order date, 21 and 22 open-book prices (written), 23 source
//   letters, 24 supplier, 27 to 34 the product's selector names, 50 to 52 and 58 the menu,
//   history, manual and category units in packages, 53 stock, 54 on order, 55 to 57 the menu
//   advice's unit, minimum level and advice, 60 group ID, 61 group path and description,
//   62 category, 63 the supplier's description, 64 remark (written), 65 newly added.
class TOrderSource : public TqGridModel {
public:
    explicit TOrderSource(TOrder *order, QObject *parent = nullptr);
    ~TOrderSource() override;

    TOrder *Order() const { return FOrder; }
    // Shows another order (null: none); the former one forgets this grid.
    void SetOrder(TOrder *order);

    int GetRecordCount() const;
    // Null without order or line.
    QVariant GetValue(int record, int valueID) const;
    // Ignored without order or line.
    void SetValue(int record, int valueID, const QVariant &value);
    // The record of the first line of the same product as `line`; 0 when there is none.
    int GetRecordIndex(const TedOrderItem *line) const;
    // Every row reads its values again.
    void Refresh() { ResetRows(); }

    // The lists behind values 27 to 34 and 61; null: the program's.
    const TProductSelections *Selections = nullptr;
    TGroupsList *Groups = nullptr;

protected:
    int GridRecordCount() const override { return GetRecordCount(); }
    QVariant GridValue(int record, int itemHandle) const override { return GetValue(record, itemHandle); }
    void GridSetValue(int record, int itemHandle, const QVariant &value) override { SetValue(record, itemHandle, value); }

private:
    TedOrderItem *Line(int record) const;
    TOrder *FOrder = nullptr;
};

// The grid over an order's supplier entries (TOrder::SupplierDataSource): 0 order it (written),
// 1 name, 2 order number, 3 delivery date, 4 reference (2 to 4 written), 5 total, 6 standard,
// 7 invoice and 8 payment discount, 9 free-delivery amount, 10 credit limit, 11 back order
// (written), 12 VAT included (written), 13 category. Every write sets the order's Changed; an order
// number or reference longer than its field is refused with a message.
class TSupplierSource : public TqGridModel {
public:
    explicit TSupplierSource(TOrder *order, QObject *parent = nullptr);
    ~TSupplierSource() override;

    TOrder *Order() const { return FOrder; }
    void SetOrder(TOrder *order);

    int GetRecordCount() const;
    QVariant GetValue(int record, int valueID) const;
    void SetValue(int record, int valueID, const QVariant &value);
    void Refresh() { ResetRows(); }

protected:
    int GridRecordCount() const override { return GetRecordCount(); }
    QVariant GridValue(int record, int itemHandle) const override { return GetValue(record, itemHandle); }
    void GridSetValue(int record, int itemHandle, const QVariant &value) override { SetValue(record, itemHandle, value); }

private:
    TOrder *FOrder = nullptr;
};
