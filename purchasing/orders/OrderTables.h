#pragma once
#include "purchasing/StockTables.h"

#include <QString>
#include <vector>

// The layout of the order tables, shared by the order data module and the order model.
namespace OrderTables {

constexpr const char *OrdersTableName = "rtOrders.DBF";
constexpr const char *LinesTableName = "rtOrdDetls.DBF";
constexpr const char *SuppliersTableName = "rtOrdSupDt.DBF";

using TOrderFieldDef = StockTables::TStockFieldDef;

const std::vector<TOrderFieldDef> &HeaderFields();
const std::vector<TOrderFieldDef> &LineFields();
const std::vector<TOrderFieldDef> &SupplierFields();

using StockTables::Failure;

} // namespace OrderTables
