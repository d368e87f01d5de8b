#include "reports/framework/VendorHeader.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "products/ProductBase.h"
#include "reports/framework/StockReportData.h"
#include "reports/framework/TaxHeader.h"
#include "tickets/JournalTicket.h"

int TSupplierHeader::GetViewLevels(int, TLabeledValues &strings)
{
    return ItemsOnlyViewLevels(strings);
}

const TDimensionClass &TSupplierHeader::Class() const
{
    return DimensionClassOf<TSupplierHeader>();
}

void TSupplierHeader::OnCreate()
{
    AddCell(0, Translate(QStringLiteral("Unknown")), QVariant(), 0);
    TSupplierList suppliers;
    suppliers.LoadFromFolder(DravikSettings().StockPath);
    for (int i = 0; i < suppliers.Count(); ++i)
        AddCell(suppliers.Items(i)->ID, suppliers.Items(i)->Name, QVariant(), 0);
}

QVariant TSupplierHeader::GetSaleKeyValue(const TProduct &product, const TTicket &, int)
{
    return product.SupplierID;
}

QVariant TSupplierHeader::GetStockKeyValue(const TStockTicket &data, int)
{
    return data.SupplierID;
}
