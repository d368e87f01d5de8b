#include "products/ProductLookups.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/WaitForms.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "products/ProductColumns.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"

#include <set>

void LoadColumnSideData(TProductsList *products, const QList<int> &columns, std::unique_ptr<TLoadingForm> &loadingForm)
{
    if (!products || !products->Loaded())
        return;
    std::set<TProductSideData> done;
    const TLoadProgress progress = [&loadingForm](int max, int value) { ShowLoadingProgress(loadingForm, max, value); };
    for (int column : columns) {
        const TProductSideData kind = ProductColumnSideData(column);
        if (kind == TProductSideData::None || !done.insert(kind).second)
            continue;
        TSideTableLoader *loader = nullptr;
        switch (kind) {
        case TProductSideData::Supply: loader = ItemSupplyLoader(); break;
        case TProductSideData::Barcodes: loader = BarcodesLoader(); break;
        case TProductSideData::Stock: loader = StockInfoLoader(); break;
        case TProductSideData::Entrance: loader = EntranceLoader(); break;
        case TProductSideData::EntranceResources: loader = EntranceResourceLoader(); break;
        case TProductSideData::None: break;
        }
        if (loader && !loader->Loaded())
            loader->LoadData(progress, products);
    }
    loadingForm.reset();
}

int BarcodeProductNumber(const QString &code)
{
    if (code.isEmpty())
        return 0;
    const TDravikData &settings = DravikSettings();
    try {
        TTable table;
        table.SetDatabaseName(settings.RetailPath.isEmpty() ? settings.DataPath : settings.RetailPath);
        table.SetTableName(QStringLiteral("rtBarcode.DBF"));
        table.SetReadOnly(true);
        if (!table.Exists())
            return 0;
        table.Open();
        TField *barcode = table.FindField(QStringLiteral("C_BARCODE"));
        TField *number = table.FindField(QStringLiteral("N_PLU"));
        if (!barcode && table.FieldCount() > BC_BARCODE)
            barcode = &table.Fields(BC_BARCODE);
        if (!number)
            number = &table.Fields(BC_PLU);
        if (barcode && table.Locate(barcode->FieldName(), {code}))
            return number->AsInteger();
    } catch (const std::exception &e) {
        Logger()->LogError(QStringLiteral("The barcode %1 could not be looked up: %2").arg(code, QString::fromUtf8(e.what())));
    }
    return 0;
}

void ShowProductOutOfSelection(const TProductInfo &product)
{
    MessageBoxes::ShowInformation(QStringLiteral("%1 %2\n").arg(product.PLU()).arg(product.LongName)
                                      + Translate(QStringLiteral("Product out of selection.")),
                                  MessageBoxes::OkButton);
}
