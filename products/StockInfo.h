#pragma once
#include "foundation/Money.h"

#include <QString>
#include <vector>

class TSupplierInfo;
class TTable;

// The supplier conditions of a product: its preferred supplier, package and purchase prices,
// and every supplier that delivers it. The suppliers belong to the shared supplier list.
class TStockInfo {
public:
    TSupplierInfo *Vendor = nullptr;
    bool AltSuplier = false;
    int PackID = 0;
    Money Price;
    Money NetPrice;
    bool AltPack = false;
    QString Article;
    QString Barcode;
    std::vector<TSupplierInfo *> Suppliers;

    // Adds the supplier unless it is already listed.
    void AddSupplier(TSupplierInfo *supplier);
    // The first listed supplier with that ID, or null.
    TSupplierInfo *GetSupplier(int supplierID) const;
    // NetPrice when it is not 0, else Price.
    Money GetCost() const { return NetPrice != Money() ? NetPrice : Price; }
};

// The admission rule of a ticket product. Date-times are day numbers (days since 30 December
// 1899, the time of day as fraction); 0 when the table's value could not be read.
class TEntrance {
public:
    int ID = 0;
    int ValidFrom = 0;
    bool UseFromDay = false;
    double FromDate = 0;
    bool UseFromTime = false;
    double FromTime = 0;
    int ValidFor = 0;
    int ForValue = 0;
    int ValueUnit = 0;
    bool UseUntilDay = false;
    double Untilday = 0;
    bool UseUntilTime = false;
    double UntilTime = 0;
    QString EntranceType;
    bool PrintTicket = false;
    bool PrintSeparatly = false;
    QString TicketForm;
    bool UseSelectedDays = false;
    int SelectedDays = 0;
    bool UseSelectedInterval = false;
    double IntervalFrom = 0;
    double IntervalTo = 0;
    bool ResetOnFE = false;
    int ResetValue = 0;
    int ResetUnit = 0;
    bool Subscript = false;
    int SubsType = 0;
    QString SubsTypeDesc;
    int Subscount = 0;
    bool Recalc = false;

    // Reads the current row of the entrance table by field name; with `withSubscription` false
    // the subscription fields keep their values. A missing field leaves its member unchanged.
    void LoadFromDataSet(TTable &table, bool withSubscription = true);
    // The blank definition of a new product: all cleared, the value unit -1 and tickets printed
    // separately.
    void Reset();
};

// One area or facility a ticket product gives access to, with the product's own limits from
// the product-to-resource link.
class TEntranceResource {
public:
    int ID = 0;
    QString Name;
    bool TimeControl = false;
    int PLU = 0;
    Money Price;
    int ForValue = 0;
    int ForUnit = 0;
    bool AfterDelay = false;
    int AfterValue = 0;
    int AfterUnit = 0;
    int Entrance = 0;
    int TimeLimit = 0;
    int LimitType = 0;

    // Reads the resource's own fields from the current row of the resource table.
    void LoadFromDataSet(TTable &table);
    // Copies the resource's own fields (not the link's) from another resource.
    void AssignResource(const TEntranceResource &source);
};

// A time of day written as text ("9:30", "09:30:15") as a fraction of a day; 0 when unreadable.
double TimeTextToDayFraction(const QString &text);
