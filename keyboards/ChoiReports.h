#pragma once
#include "platform/report/ReportData.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// The detail rows of a choice row in a report: one row per numbered column (N_FUN1, N_FUN2, ...
// or N_PLU1, ...) of the master's current row that is not 0, in column order. Its fields are
// answered by the page for the number the column holds.
class TChoiColumnRows : public IReportDataSet {
public:
    using TValue = std::function<QVariant(int number, const QString &field)>;
    TChoiColumnRows(std::shared_ptr<TReportMemTable> master, const QString &prefix, QStringList fields, TValue value);

    void SetParentRow(int parentRow) override;
    int FieldIndex(const QString &name) override;
    int RowCount() override { return int(FNumbers.size()); }
    QVariant Value(int row, int field) override;

    // The non-zero numbers of a master row, in column order.
    std::vector<int> NumbersOfRow(int masterRow) const;

private:
    std::shared_ptr<TReportMemTable> FMaster;
    std::vector<int> FColumns;   // master field indexes of the numbered columns
    QStringList FFields;
    TValue FValue;
    std::vector<int> FNumbers;
};
