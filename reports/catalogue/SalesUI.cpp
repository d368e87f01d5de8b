/*
 * Describes the sales report's dimensions to the generic cube layout panel and adds two choices of
 * its own: the data source and the unsold products. SalesKind bundles the two lookup functions for
 * the base constructor, which runs before the panel's own controls exist. Open binds the panel to
 * a settings object; from then on a toggle writes straight into it, unless FLocked says the
 * controls are just being filled.
 */
#include "reports/catalogue/SalesUI.h"

#include "foundation/LanguageManager.h"
#include "reports/framework/DimensionHeader.h"
#include "reports/framework/ReportSettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>

namespace SalesUIDetail {

// The standard report filter of each dimension number.
constexpr std::array<int, SaleReportDimensionCount> DimensionFilters{
    -1, 2, 0, 1, 7, 8, 9, 5, 6, -1, 10, 11, 12, 13, 15, 16, 17, 18, 4, 20, -1, 19, -1, -1, 14};

TCubeSelectionKind SalesKind()
{
    TCubeSelectionKind kind;
    kind.Count = SaleReportDimensionCount;
    kind.DimensionClass = SaleReportDimensionClass;
    kind.DimensionFilter = SaleReportDimensionFilter;
    kind.ValueKind = dkSales;
    kind.ContentCaption = QStringLiteral("Content");
    return kind;
}

} // namespace SalesUIDetail

const TDimensionClass *SaleReportDimensionClass(int number)
{
    // Number 0 means no dimension, so it never reaches FindDimensionClass.
    return number > 0 && number < SaleReportDimensionCount ? FindDimensionClass(number) : nullptr;
}

int SaleReportDimensionFilter(int number)
{
    // The range check guards the array index: 4 gives 7, while 25 or -1 gives -1.
    return number >= 0 && number < SaleReportDimensionCount ? SalesUIDetail::DimensionFilters[std::size_t(number)] : -1;
}

TProductsSelection::TProductsSelection(QWidget *owner) : TCubeSelection(owner, SalesUIDetail::SalesKind())
{
    setObjectName(QStringLiteral("ProductsSelection"));
    auto *source = new QGroupBox(Translate(QStringLiteral(" Data from")));
    auto *sourceLayout = new QVBoxLayout(source);
    sourceLayout->addWidget(cxTicketsButton = new QRadioButton(Translate(QStringLiteral("Tickets"))));
    sourceLayout->addWidget(cxOrdersButton = new QRadioButton(Translate(QStringLiteral("Orders"))));
    sourceLayout->addWidget(chkNotSoldProducts = new QCheckBox(Translate(QStringLiteral("Show unsold products"))));
    sourceLayout->addStretch();
    cxTicketsButton->setChecked(true);
    StyleLayout->addWidget(source, 0, 3);

    const auto flag = [this](QAbstractButton *box, auto set) {
        connect(box, &QAbstractButton::toggled, this, [=, this](bool on) {
            if (FLocked == 0 && FSaleSettings)
                set(*FSaleSettings, on);
        });
    };
    // Orders alone is wired: the two radio buttons exclude each other, so choosing Tickets
    // switches Orders off and stores false.
    flag(cxOrdersButton, [](TSaleReportSettings &s, bool on) { s.SetUseOrderData(on); });
    flag(chkNotSoldProducts, [](TSaleReportSettings &s, bool on) { s.SetShowUnsoldProducts(on); });
}

void TProductsSelection::Open(TSaleReportSettings *settings)
{
    FSaleSettings = settings;
    TCubeSelection::Open(settings);
    if (!settings)
        return;
    // setChecked emits toggled; the raised counter keeps those signals from writing back into the
    // settings being shown.
    ++FLocked;
    (settings->UseOrderData() ? cxOrdersButton : cxTicketsButton)->setChecked(true);
    chkNotSoldProducts->setChecked(settings->ShowUnsoldProducts());
    --FLocked;
}
