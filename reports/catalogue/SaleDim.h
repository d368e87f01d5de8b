#pragma once
#include "reports/catalogue/SalesCell.h"
#include "reports/framework/CubeDimension.h"

class TTicket;
struct TProduct;

// One node of the sales cube: the report cube (reports/framework/CubeDimension.h) over sales cells.
// A sale line reaches the node of its item and of every group above it on each level.
class TSaleDimension : public TCubeDimension<TSalesCell, TSaleDimension> {
public:
    using TCubeDimension::TCubeDimension;

    // Adds one sale line of period `refID` to this node and the nodes below it. A line whose key
    // maps to no cell of a level is counted neither there nor below.
    void ProcessData(int refID, const TProduct &line, const TTicket &ticket);
};
