/*
 * Builds the VAT axis of a report: OnCreate makes the cells from the configured rates, and each
 * sale line is then placed by its product's VAT code. Both sides must number the codes alike, with
 * 0 for no VAT.
 */
#include "reports/framework/TaxHeader.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "tickets/JournalTicket.h"

int ItemsOnlyViewLevels(TLabeledValues &strings)
{
    strings.clear();
    strings << TLabeledValue{Translate(QStringLiteral("Only items")), vlItems};
    return 0;
}

int TVATHeader::GetViewLevels(int, TLabeledValues &strings)
{
    return ItemsOnlyViewLevels(strings);
}

const TDimensionClass &TVATHeader::Class() const
{
    return DimensionClassOf<TVATHeader>();
}

void TVATHeader::OnCreate()
{
    AddCell(0, Translate(QStringLiteral("NO VAT")), QVariant(), 0);
    const auto &rates = DravikSettings().VATS;
    // The codes in use run up to the first free (negative) one.
    for (int code = 1; code <= int(rates.size()); ++code) {
        // Codes count from 1 but the vector from 0. A zero rate still gets a cell: rates 21, 0, -1
        // give codes 1 and 2.
        const Money rate = rates[std::size_t(code - 1)];
        if (rate < Money())
            break;
        AddCell(code, QStringLiteral("%1%").arg(rate.ToString(2), 6), QVariant(), 0);
    }
}

QVariant TVATHeader::GetSaleKeyValue(const TProduct &product, const TTicket &, int)
{
    return product.nVat;
}
