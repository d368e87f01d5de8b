/*
 * Answers a report's detail rows for a choice row by turning the filled numbered columns of the
 * master table's row into rows of their own, one number each.
 */
#include "keyboards/ChoiReports.h"

TChoiColumnRows::TChoiColumnRows(std::shared_ptr<TReportMemTable> master, const QString &prefix, QStringList fields,
                                 TValue value)
    : FMaster(std::move(master)), FFields(std::move(fields)), FValue(std::move(value))
{
    // Counts up until a name is missing: with N_FUN1 to N_FUN3 present, N_FUN4 ends the search.
    for (int number = 1;; ++number) {
        const int index = FMaster->FieldIndex(prefix + QString::number(number));
        if (index < 0)
            break;
        FColumns.push_back(index);
    }
}

std::vector<int> TChoiColumnRows::NumbersOfRow(int masterRow) const
{
    std::vector<int> numbers;
    if (masterRow < 0 || masterRow >= FMaster->RowCount())
        return numbers;
    for (int column : FColumns)
        if (const int number = FMaster->Value(masterRow, column).toInt(); number != 0)
            numbers.push_back(number);
    return numbers;
}

void TChoiColumnRows::SetParentRow(int parentRow)
{
    // The rows are built here, so RowCount and Value answer for the parent row set last; a row
    // outside the master gives none.
    FNumbers = NumbersOfRow(parentRow);
}

int TChoiColumnRows::FieldIndex(const QString &name)
{
    for (int i = 0; i < FFields.size(); ++i)
        if (FFields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TChoiColumnRows::Value(int row, int field)
{
    if (row < 0 || row >= RowCount() || field < 0 || field >= FFields.size())
        return {};
    return FValue(FNumbers[size_t(row)], FFields[field]);
}
