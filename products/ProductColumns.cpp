#include "products/ProductColumns.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"

#include <QRegularExpression>
#include <array>

namespace {

using TColumnCatalogue = std::array<TProductColumnDef, COL_COUNT + 1>;

TColumnCatalogue MakeColumnCatalogue()
{
    using K = TqColumnKind;
    TColumnCatalogue c{};
    auto set = [&c](int column, const char *caption, K kind, int width, int decimals = 2) {
        c[size_t(column)] = {QString::fromUtf8(caption), kind, width, decimals};
    };
    set(COL_PLU, "PLU", K::Integer, 70);
    set(COL_ARTICLE, "Products_Article", K::Text, 70);
    set(COL_DESCRIPT, "Description", K::Text, 170);
    for (int level = 1; level <= 8; ++level)
        c[size_t(COL_PRICE1 + level - 1)] = {QStringLiteral("Price %1").arg(level), K::Money, 70};
    set(COL_VAT, "VAT", K::Money, 70);
    set(COL_SALE_ACC, "Sale account", K::Text, 70);
    set(COL_VAT_ACC, "VAT account", K::Text, 70);
    set(COL_UPMARK, "Upmark", K::Money, 70);
    set(COL_UNITS, "Units", K::Text, 70);
    set(COL_VENDOR, "Supplier", K::Text, 100);
    set(COL_PACK, "Package", K::Text, 80);
    set(COL_COST, "Def. supplier price", K::Money, 70, 4);
    set(COL_SUPART, "Sup. article", K::Text, 80);
    set(COL_EAN, "EAN", K::Text, 70);
    set(COL_QTY, "Qty", K::Integer, 70);
    set(COL_RESERV, "Reserved", K::Integer, 70);
    set(COL_ORDER, "Ordered", K::Integer, 70);
    set(COL_BALANS, "Balance", K::Integer, 70);
    set(COL_CHANGED, "Changed by", K::Text, 80);
    for (int selector = 1; selector <= 8; ++selector)
        c[size_t(COL_SELECOR1 + selector - 1)] = {QStringLiteral("S%1").arg(selector), K::Text, 80};
    set(COL_ENTR_VALIDFROM, "Valid from", K::Text, 80);
    set(COL_ENTR_USEFROMDAY, "Use from day", K::Flag, 80);
    set(COL_ENTR_FROMDATE, "From date", K::Date, 80);
    set(COL_ENTR_USEFROMTIME, "Use from time", K::Flag, 80);
    set(COL_ENTR_FROMTIME, "From time", K::ShortTime, 80);
    set(COL_ENTR_VALIDFOR, "Valid for", K::Text, 80);
    set(COL_ENTR_FORVALUE, "For value", K::Integer, 80);
    set(COL_ENTR_VALUEUNIT, "Value unit", K::Text, 80);
    set(COL_ENTR_USEUNTILDAY, "Use  until day", K::Flag, 80);
    set(COL_ENTR_UNTILDAY, "Until day", K::Date, 80);
    set(COL_ENTR_USEUNTILTIME, "Use until time", K::Flag, 80);
    set(COL_ENTR_UNTILTIME, "Until time", K::ShortTime, 80);
    set(COL_ENTR_ENTRANCETYPE, "Entrance type", K::Text, 80);
    set(COL_ENTR_PRINTTICKET, "Print ticket", K::Flag, 80);
    set(COL_ENTR_PRINTSEPARATLY, "Print seperately", K::Flag, 80);
    set(COL_ENTR_TICKETFORM, "Ticketform", K::Text, 80);
    set(COL_ENTR_USESELECTEDDAYS, "Use selected days", K::Flag, 80);
    set(COL_ENTR_SELECTEDDAYS, "Selected days", K::Integer, 80);
    set(COL_ENTR_USESELECTEDINTERVAL, "Use selected interval", K::Flag, 80);
    set(COL_ENTR_INTERVALFROM, "Interval from", K::ShortTime, 80);
    set(COL_ENTR_INTERVALTO, "Interval to", K::ShortTime, 80);
    for (int resource = 1; resource <= 5; ++resource)
        c[size_t(COL_ENTRRES_NAME1 + resource - 1)] = {QStringLiteral("Resource %1").arg(resource), K::Text, 80};
    set(COL_TOTAL_FIXEDCOST, "Total fixed cost", K::Money, 70, 4);
    set(COL_RESETONFE, "Reset \"valid for\" on first use", K::Flag, 70);
    set(COL_RESETVALUE, "Reset to:", K::Integer, 70);
    set(COL_RESETUNITDESC, "Reset unit", K::Text, 70);
    set(COL_SUBSCRIPT, "Subscription", K::Flag, 70);
    set(COL_SUBSTYPE, "Subscription type:", K::Text, 70);
    set(COL_SUBSCOUNT, "Subscriber count:", K::Integer, 70);
    set(COL_RECALC, "Recalculate", K::Flag, 70);
    for (int k = 1; k <= 5; ++k) {
        const int limits = COL_ENTRANCE1 + 3 * (k - 1);
        c[size_t(limits)] = {QStringLiteral("Entrances%1").arg(k), K::Integer, 70};
        c[size_t(limits + 1)] = {QStringLiteral("Time limit%1").arg(k), K::Integer, 70};
        c[size_t(limits + 2)] = {QStringLiteral("Limit type%1").arg(k), K::Text, 70};
        const int control = COL_TIMECONTR1 + 8 * (k - 1);
        c[size_t(control)] = {QStringLiteral("Overtime control%1").arg(k), K::Flag, 70};
        c[size_t(control + 1)] = {QStringLiteral("Overtime PLU%1").arg(k), K::Integer, 70};
        c[size_t(control + 2)] = {QStringLiteral("Overtime Price%1").arg(k), K::Money, 70};
        c[size_t(control + 3)] = {QStringLiteral("Overtime for%1").arg(k), K::Integer, 70};
        c[size_t(control + 4)] = {QStringLiteral("Time control unit for%1").arg(k), K::Text, 70};
        c[size_t(control + 5)] = {QStringLiteral("Overtime After%1").arg(k), K::Flag, 70};
        c[size_t(control + 6)] = {QStringLiteral("Time control after value%1").arg(k), K::Integer, 70};
        c[size_t(control + 7)] = {QStringLiteral("Time control unit after%1").arg(k), K::Text, 70};
    }
    return c;
}

const TColumnCatalogue &ColumnCatalogue()
{
    static const TColumnCatalogue catalogue = MakeColumnCatalogue();
    return catalogue;
}

// Sales.ini's name of price level 1 to 8, or of selector 1 to 8 (brands, departments, categories,
// varieties, free selectors 1 to 4); the defaults the data module reads them with when it is absent.
QString ColumnSettingCaption(int column)
{
    const TDravikData *data = DravikData();
    if (column >= COL_PRICE1 && column <= COL_PRICE8) {
        const int level = column - COL_PRICE1 + 1;
        return data ? data->PriceLevel[size_t(level - 1)] : QStringLiteral("PRICE LEVEL %1").arg(level);
    }
    switch (column - COL_SELECOR1 + 1) {
    case 1: return data ? data->BrandTitle : QStringLiteral("BRANDS");
    case 2: return data ? data->DepartmentTitle : QStringLiteral("DEPARTMENTS");
    case 3: return data ? data->CategoryTitle : QStringLiteral("CATEGORY");
    case 4: return data ? data->VareityTitle : QStringLiteral("VAREITY");
    default: return data ? data->ProdSelector[size_t(column - COL_SELECOR5)] : QString();
    }
}

} // namespace

const TProductColumnDef &ProductColumnDef(int column)
{
    static const TProductColumnDef none;
    return column >= 1 && column <= COL_COUNT ? ColumnCatalogue()[size_t(column)] : none;
}

QString ProductColumnCaption(int column)
{
    if (column < 1 || column > COL_COUNT)
        return {};
    if ((column >= COL_PRICE1 && column <= COL_PRICE8) || (column >= COL_SELECOR1 && column <= COL_SELECOR8))
        return ColumnSettingCaption(column);
    const QString &caption = ProductColumnDef(column).Caption;
    if (!caption.isEmpty() && caption.back().isDigit())
        return Translate(caption.chopped(1)) + caption.back();
    return Translate(caption);
}

TqColumn ProductGridColumn(int column)
{
    const QString caption = ProductColumnCaption(column);
    if (caption.isEmpty())
        return {};
    const TProductColumnDef &def = ProductColumnDef(column);
    return {.Tag = column, .Caption = caption, .Kind = def.Kind, .Decimals = def.Decimals};
}

QList<int> ParseProductView(const QString &productView)
{
    QList<int> columns;
    if (productView.trimmed().isEmpty()) {
        for (int column = 1; column <= COL_COUNT; ++column)
            columns << column;
        return columns;
    }
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString &word : productView.split(separators)) {
        bool ok = false;
        const int column = word.trimmed().toInt(&ok);
        columns << (ok ? column : 0);
    }
    return columns;
}

TProductSideData ProductColumnSideData(int column)
{
    if (column >= COL_VENDOR && column <= COL_SUPART)
        return TProductSideData::Supply;
    if (column == COL_EAN)
        return TProductSideData::Barcodes;
    if (column >= COL_QTY && column <= COL_ORDER)
        return TProductSideData::Stock;
    if ((column >= COL_ENTR_VALIDFROM && column <= COL_ENTR_INTERVALTO) || (column >= COL_RESETONFE && column <= COL_RECALC))
        return TProductSideData::Entrance;
    if ((column >= COL_ENTRRES_NAME1 && column <= COL_ENTRRES_NAME5) || (column >= COL_ENTRANCE1 && column <= COL_COUNT))
        return TProductSideData::EntranceResources;
    return TProductSideData::None;
}
