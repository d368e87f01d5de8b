#include "reports/analysis/StockHeader.h"

#include "core/DravikData.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "reports/framework/FilterView.h"
#include "reports/framework/StockReportData.h"

#include <vector>

const TDimensionClass &TStockHeader::Class() const
{
    return DimensionClassOf<TStockHeader>();
}

void TStockHeader::OnCreate()
{
    struct TLocation {
        int ID;
        QString Name;
    };
    // Only a table read whole fills the axis.
    std::vector<TLocation> locations;
    try {
        FilterTree::ReadMasterTable(DravikSettings().StockPath, QStringLiteral("Stocks.DB"), [&locations](TTable &table) {
            locations.push_back({table.FieldByName(QStringLiteral("ID")).AsInteger(),
                                 table.FieldByName(QStringLiteral("Name")).AsString()});
        });
    } catch (const Exception &error) {
        Logger()->Log(QStringLiteral("The stock report shows no stock locations: ") + error.Message(), ltWarning);
        return;
    }
    for (const TLocation &location : locations)
        AddCell(location.ID, location.Name, 0, 0);
}

QVariant TStockHeader::GetStockKeyValue(const TStockTicket &data, int)
{
    return data.StockID;
}
