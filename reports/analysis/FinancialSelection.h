#pragma once
#include "reports/framework/CubeSelection.h"

// The financial report's layout form: the cube layout form over the financial dimensions and the
// report values of the finance kind. A header shows on one axis only, and the groups level keeps
// what the report stored.
class TFinancialSelection : public TCubeSelection {
public:
    explicit TFinancialSelection(QWidget *owner);
};
