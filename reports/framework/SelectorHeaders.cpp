#include "reports/framework/SelectorHeaders.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"
#include "reports/framework/StockReportData.h"
#include "reports/framework/TaxHeader.h"
#include "tickets/JournalTicket.h"

#include <array>

namespace SelectorHeadersDetail {

// Per kind 1 to 8: the caption template's key and the value of a sale line and of a product.
struct TSelectorKind {
    const char *TitleKey;
    std::int32_t TProduct::*SaleValue;
    int TProductInfo::*ProductValue;
};

const TSelectorKind &SelectorKind(int kind)
{
    static const std::array<TSelectorKind, 8> kinds{{
        {"BrandsTitle", &TProduct::Brand, &TProductInfo::Brand},
        {"DepartmentsTitle", &TProduct::Department, &TProductInfo::Department},
        {"CategoriesTitle", &TProduct::Category, &TProductInfo::Category},
        {"VarietiesTitle", &TProduct::Variety, &TProductInfo::Variety},
        {"Selector1Title", &TProduct::Selector1, &TProductInfo::Selection1},
        {"Selector2Title", &TProduct::Selector2, &TProductInfo::Selection2},
        {"Selector3Title", &TProduct::Selector3, &TProductInfo::Selection3},
        {"Selector4Title", &TProduct::Selector4, &TProductInfo::Selection4},
    }};
    return kinds.at(std::size_t(kind - 1));
}

QString SelectorTitle(int index)
{
    return DravikSettings().ProdSelector[std::size_t(index)];
}

} // namespace SelectorHeadersDetail

using namespace SelectorHeadersDetail;

int TBaseSelectorHeader::GetViewLevels(int, TLabeledValues &strings)
{
    return ItemsOnlyViewLevels(strings);
}

void TBaseSelectorHeader::OnCreate()
{
    AddCell(0, Translate(QStringLiteral("NOT DEFINED")), QVariant(), 0);
    const QString titleTemplate = ReportsTitleTemplate(QString::fromLatin1(SelectorKind(FKind).TitleKey));
    // The rows read so far are kept only when the whole table reads.
    struct TRow {
        int ID;
        QString Caption;
    };
    QList<TRow> rows;
    try {
        TTable table;
        table.SetDatabaseName(DravikSettings().RetailPath);
        table.SetTableName(SelectorTableName(FKind));
        table.SetReadOnly(true);
        if (!table.Exists())
            return;
        table.Open();
        for (table.First(); !table.Eof(); table.Next()) {
            const QString text = table.FieldByName(QStringLiteral("DESCRIPT")).AsString();
            rows.append({table.FieldByName(QStringLiteral("ID")).AsInteger(),
                         titleTemplate.isEmpty() ? text : FormatTitle(titleTemplate, table)});
        }
    } catch (const std::exception &) {
        return;
    }
    for (const TRow &row : rows)
        AddCell(row.ID, row.Caption, 0, 0);
}

QVariant TBaseSelectorHeader::GetSaleKeyValue(const TProduct &product, const TTicket &, int)
{
    return product.*SelectorKind(FKind).SaleValue;
}

QVariant TBaseSelectorHeader::GetStockKeyValue(const TStockTicket &data, int)
{
    if (!data.Product)
        return {};
    return data.Product->*SelectorKind(FKind).ProductValue;
}

QString TBrandsHeader::Name() { return DravikSettings().BrandTitle; }
QString TDepartmentsHeader::Name() { return DravikSettings().DepartmentTitle; }
QString TSelector1Header::Name() { return SelectorTitle(0); }
QString TSelector2Header::Name() { return SelectorTitle(1); }
QString TSelector3Header::Name() { return SelectorTitle(2); }
QString TSelector4Header::Name() { return SelectorTitle(3); }

const TDimensionClass &TBrandsHeader::Class() const { return DimensionClassOf<TBrandsHeader>(); }
const TDimensionClass &TDepartmentsHeader::Class() const { return DimensionClassOf<TDepartmentsHeader>(); }
const TDimensionClass &TCategoriesHeader::Class() const { return DimensionClassOf<TCategoriesHeader>(); }
const TDimensionClass &TVarietiesHeader::Class() const { return DimensionClassOf<TVarietiesHeader>(); }
const TDimensionClass &TSelector1Header::Class() const { return DimensionClassOf<TSelector1Header>(); }
const TDimensionClass &TSelector2Header::Class() const { return DimensionClassOf<TSelector2Header>(); }
const TDimensionClass &TSelector3Header::Class() const { return DimensionClassOf<TSelector3Header>(); }
const TDimensionClass &TSelector4Header::Class() const { return DimensionClassOf<TSelector4Header>(); }
