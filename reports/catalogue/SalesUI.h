#pragma once
#include "reports/framework/CubeSelection.h"

class QCheckBox;
class QRadioButton;
class TSaleReportSettings;
struct TDimensionClass;

// The sales report's table of dimensions: the numbers stored in its settings (0 none, 1 to 24).
inline constexpr int SaleReportDimensionCount = 25;
// The header class of a dimension number; null for 0 and numbers outside the table.
const TDimensionClass *SaleReportDimensionClass(int number);
// The standard report filter that belongs to the dimension; -1 for none.
int SaleReportDimensionFilter(int number);

// The sales report's layout panel: the cube layout form of the framework over the sales dimensions
// and values, with the data source and the unsold products on top.
class TProductsSelection : public TCubeSelection {
public:
    explicit TProductsSelection(QWidget *owner);

    // Shows `settings` (borrowed); every later change of the user goes into them.
    void Open(TSaleReportSettings *settings);

    QRadioButton *cxTicketsButton, *cxOrdersButton;
    QCheckBox *chkNotSoldProducts;

private:
    TSaleReportSettings *FSaleSettings = nullptr;
};
