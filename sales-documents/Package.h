#pragma once
#include "sales-documents/SalesDocument.h"

// A packed line: a product and how many were packed, and the customer order line it was packed
// from (none for a line added by product).
class TrtPackageItem : public TSaleItem {
public:
    using TSaleItem::TSaleItem;

    int OrderID = 0;           // the customer order's ID [LOOKUP_ID]
    int OrderRec = 0;          // the order line's number [LOOKUP_REC]
    QString OrderNumber;       // [LOOKUP_NR]
    double OrderDate = 0;      // a day number; 0 none [LOOKUP_DAT]
    QString OrderReference;    // [LOOKUP_REF]
    int OrderQty = 0;          // the quantity taken over from the order line [LOOKUP_QTY]

    // The line's own copy; from a line taken over, also its source order line, the quantity
    // taken over being the line's quantity.
    void Assign(const TSaleItem &line) override;
    bool OnSaveItem(TTable &table, int number, int parent) override;
    void LoadFromDataSet(TTable &table) override;
    // 31 OrderQty, 32 OrderNumber, 33 OrderDate (nothing when none), 34 OrderReference; 30 and
    // below as the line; above 34 nothing.
    QVariant GetValue(int valueIndex) const override;
};

// Goods packed for a client ("Packages.DBF" and "PackDetail.DBF" in the invoices folder),
// numbered by the client-package counter ("VRP-"): the parcel's sizes, weight, barcode and
// storage location, no prices. State 0 open, 1 closed (ready for a delivery), 2 delivered.
class TrtPackage : public TrtSalesDoc {
public:
    explicit TrtPackage(const QString &dataPath);

    // The delivery date is the second date (VALIDUNTIL).
    double DeliveryDate() const { return ValidUntil; }
    void SetDeliveryDate(double day) { ValidUntil = day; }
    Money Width, Height, Depth, Weight;   // four decimals
    QString Barcode;                      // 13 characters are kept
    QString Location;                     // 32 characters are kept

    std::unique_ptr<TSaleItem> CreateSaleItem() override;
    QString KindName() const override;
    QString StateName(int state) const override;

protected:
    QString DocTableName() const override { return QStringLiteral("Packages.DBF"); }
    QString DetailTableName() const override { return QStringLiteral("PackDetail.DBF"); }
    bool OnSaveHeader() override;
    bool LoadHeader() override;
    bool Priced() const override { return false; }
    QString FixedNumberAndDateText(int storedState) const override;
};

// Closed packages read as a source for a delivery: each line names its package (ltPackage, the
// package's ID, number, date and reference), so the package's lines go and come as one.
class TrtLookupPackage : public TrtPackage {
public:
    using TrtPackage::TrtPackage;
    std::unique_ptr<TSaleItem> CreateSaleItem() override;
};
