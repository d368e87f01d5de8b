#pragma once
#include "platform/db/FieldDefs.h"

#include <QString>
#include <vector>

class TTable;

// The layout of the order tables, shared by the order data module and the order model.
namespace OrderTables {

constexpr const char *OrdersTableName = "rtOrders.DBF";
constexpr const char *LinesTableName = "rtOrdDetls.DBF";
constexpr const char *SuppliersTableName = "rtOrdSupDt.DBF";

struct TOrderFieldDef {
    const char *Name;
    TFieldType Type;
    int Size = 0;
    bool Optional = false;
};

const std::vector<TOrderFieldDef> &HeaderFields();
const std::vector<TOrderFieldDef> &LineFields();
const std::vector<TOrderFieldDef> &SupplierFields();

// Raises an Exception naming the first field of `fields` that `table` lacks (unless optional) or
// holds in a kind of field that cannot take its values (number, text, date, logical).
void CheckLayout(TTable &table, const std::vector<TOrderFieldDef> &fields);

// "Can not <operation>. Reason: <table>: <cause>", translated.
QString Failure(const QString &operation, const QString &table, const QString &cause);

} // namespace OrderTables
