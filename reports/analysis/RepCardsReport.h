#pragma once
#include "reports/analysis/RepCardCell.h"
#include "reports/analysis/ShareCubeReport.h"
#include "reports/framework/CubeDimension.h"
#include "reports/framework/CubeSelection.h"

// The representation cards report's table of dimensions: 0 none, 1 cards, 2 tills, 3 time.
inline constexpr int RepCardsReportDimensionCount = 4;
// The header class of a dimension number; null for 0 and numbers outside the table.
const TDimensionClass *RepCardsReportDimensionClass(int number);

// A node of the representation cards cube: one card payment of a ticket, the ticket counted whole.
class TRepCardsDimension : public TCubeDimension<TRepCardCell, TRepCardsDimension> {
public:
    using TCubeDimension::TCubeDimension;

    void ProcessData(int refID, const TPayment &payment, const TTicket &ticket);
};

// The representation cards analysis report (report kind 6): the tickets paid with a
// representation card, their amount, items and count and the card's budget before and after the
// period, by card, till and business day or longer steps, shown as a banded grid page.
class TRepCardsReport : public TShareCubeReport<TRepCardCell, TRepCardsDimension> {
public:
    TRepCardsReport(TBaseReport *owner, TSelections *viewList);
    ~TRepCardsReport() override;

    // A ticket counts once for each of its card payments and then answers true; an order or a
    // ticket without a card answers false. Other kinds, and any record once the cube is gathered,
    // pass on untouched.
    bool DoProcessData(int refID, int dataType, const TReportRecord &data) override;
};

// The representation cards report's layout form: cards, tills and time with the card values.
class TRepCardsSelection : public TCubeSelection {
public:
    explicit TRepCardsSelection(QWidget *owner);
};
