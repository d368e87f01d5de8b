#pragma once
#include "platform/report/ReportData.h"

#include <memory>
#include <vector>

// The detail data set of a master-detail print whose detail rows were read per master row (a
// detail query run once for each master row): the rows of the master row the band above prints.
class TDetailRowsPerMaster : public IReportDataSet {
public:
    // One table per master row, in master order.
    std::vector<std::shared_ptr<TReportMemTable>> Rows;

    int FieldIndex(const QString &name) override { return Rows.empty() ? -1 : Rows.front()->FieldIndex(name); }
    int RowCount() override { return Current() ? Current()->RowCount() : 0; }
    QVariant Value(int row, int field) override { return Current() ? Current()->Value(row, field) : QVariant(); }
    void SetParentRow(int parentRow) override { FParent = parentRow; }

private:
    TReportMemTable *Current() const { return FParent >= 0 && FParent < int(Rows.size()) ? Rows[size_t(FParent)].get() : nullptr; }
    int FParent = -1;
};
