#include "products/StockInfo.h"

#include "platform/db/Table.h"
#include "products/ProductBase.h"

#include <QTime>
#include <algorithm>

void TStockInfo::AddSupplier(TSupplierInfo *supplier)
{
    if (supplier && std::find(Suppliers.begin(), Suppliers.end(), supplier) == Suppliers.end())
        Suppliers.push_back(supplier);
}

TSupplierInfo *TStockInfo::GetSupplier(int supplierID) const
{
    for (TSupplierInfo *supplier : Suppliers)
        if (supplier->ID == supplierID)
            return supplier;
    return nullptr;
}

double TimeTextToDayFraction(const QString &text)
{
    const QString t = text.trimmed();
    for (const char *format : {"H:mm:ss", "H:mm", "H:mm:ss.zzz", "Hmm"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid())
            return time.msecsSinceStartOfDay() / 86400000.0;
    }
    return 0;
}

namespace {

// Readers of one named field that leave the member alone when the table lacks the field.
struct TNamedFieldReader {
    TTable &Table;
    void Int(const char *name, int &to) const
    {
        if (TField *f = Table.FindField(QLatin1String(name)))
            to = f->AsInteger();
    }
    void Flag(const char *name, bool &to) const
    {
        if (TField *f = Table.FindField(QLatin1String(name)))
            to = f->AsBoolean();
    }
    void Text(const char *name, QString &to) const
    {
        if (TField *f = Table.FindField(QLatin1String(name)))
            to = f->AsString().trimmed();
    }
    void Cash(const char *name, Money &to) const
    {
        if (TField *f = Table.FindField(QLatin1String(name)))
            to = Money::FromRaw(f->AsCurrencyRaw());
    }
    // A date field; 0 when its value is not a date.
    void Date(const char *name, double &to) const
    {
        if (TField *f = Table.FindField(QLatin1String(name)))
            to = f->AsDateTime();
    }
    // A time kept as text; 0 when the text is not a time.
    void Time(const char *name, double &to) const
    {
        if (TField *f = Table.FindField(QLatin1String(name)))
            to = TimeTextToDayFraction(f->AsString());
    }
};

} // namespace

void TEntrance::LoadFromDataSet(TTable &table, bool withSubscription)
{
    const TNamedFieldReader row{table};
    row.Int("ID", ID);
    row.Int("VALIDFROM", ValidFrom);
    row.Flag("USEFROMDAY", UseFromDay);
    row.Date("FROMDATE", FromDate);
    row.Flag("USEFROMTIM", UseFromTime);
    row.Time("FROMTIME", FromTime);
    row.Int("VALIDFOR", ValidFor);
    row.Int("VALIDVALUE", ForValue);
    row.Int("VALIDUNIT", ValueUnit);
    row.Flag("USEUNTDAY", UseUntilDay);
    row.Date("UNTILDAY", Untilday);
    row.Flag("USEUNTTIM", UseUntilTime);
    row.Time("UNTILTIME", UntilTime);
    row.Text("TICKETTYPE", EntranceType);
    row.Flag("PRINT", PrintTicket);
    row.Flag("SEPARATLY", PrintSeparatly);
    row.Text("TICKETFORM", TicketForm);
    row.Flag("USESELDAYS", UseSelectedDays);
    row.Int("SELDAYS", SelectedDays);
    row.Flag("USEINTERV", UseSelectedInterval);
    row.Time("INTFROM", IntervalFrom);
    row.Time("INTUNTIL", IntervalTo);
    row.Flag("RESETONFE", ResetOnFE);
    row.Int("RESETVALUE", ResetValue);
    row.Int("RESETUNIT", ResetUnit);
    if (!withSubscription)
        return;
    row.Flag("SUBSCRIPT", Subscript);
    row.Int("SUBSTYPE", SubsType);
    row.Int("SUBSCOUNT", Subscount);
    row.Flag("RECALC", Recalc);
}

void TEntranceResource::LoadFromDataSet(TTable &table)
{
    const TNamedFieldReader row{table};
    row.Int("ID", ID);
    row.Text("DESCRIPT", Name);
    row.Flag("TIMECONTR", TimeControl);
    row.Int("PLU", PLU);
    row.Cash("PRICE", Price);
    row.Int("FORVALUE", ForValue);
    row.Int("FORUNIT", ForUnit);
    row.Flag("DELAY", AfterDelay);
    row.Int("AFTERVALUE", AfterValue);
    row.Int("AFTERUNIT", AfterUnit);
}

void TEntranceResource::AssignResource(const TEntranceResource &source)
{
    ID = source.ID;
    Name = source.Name;
    TimeControl = source.TimeControl;
    PLU = source.PLU;
    Price = source.Price;
    ForValue = source.ForValue;
    ForUnit = source.ForUnit;
    AfterDelay = source.AfterDelay;
    AfterValue = source.AfterValue;
    AfterUnit = source.AfterUnit;
}

void TEntrance::Reset()
{
    *this = TEntrance();
    ValueUnit = -1;
    PrintSeparatly = true;
}
