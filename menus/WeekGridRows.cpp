/*
 * Translates between the rows a grouped grid shows and the records of its model, and sets up the
 * grouping by day and section. Shown rows include group rows, so a shown position and a record
 * index generally differ.
 */
#include "menus/WeekGridRows.h"

#include "foundation/qGridModel.h"
#include "platform/ui/GridView.h"

#include <QTreeView>

namespace WeekGridRows {

int ModelRowOf(const TGroupedGridModel &rows, int shownRow, int &groupLevel)
{
    // Stays -1 for a data row and for a failed lookup; only a group row with records sets it.
    groupLevel = -1;
    if (shownRow < 0 || shownRow >= rows.rowCount())
        return -1;
    const TGridRow shown = rows.RowAt(shownRow);
    if (shown.Kind == TGridRowKind::Data)
        return shown.Index;
    if (shown.Kind != TGridRowKind::Group)
        return -1;
    const std::vector<int> records = rows.NodeRecords(shown.Index);
    if (records.empty())
        return -1;
    groupLevel = shown.Level;
    // A group row stands for its first record: records 4, 5 and 9 give 4.
    return records.front();
}

bool FocusModelRow(TGridView &grid, int modelRow, int column)
{
    if (modelRow < 0)
        return false;
    // Only shown rows are searched, so a record without a shown data row gives false and the
    // cursor stays put.
    const std::vector<TGridRow> &shown = grid.Rows().ShownRows();
    for (int row = 0; row < int(shown.size()); ++row)
        if (shown[size_t(row)].Kind == TGridRowKind::Data && shown[size_t(row)].Index == modelRow) {
            const QModelIndex index = grid.Rows().index(row, column);
            grid.TreeView()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            grid.TreeView()->scrollTo(index);
            return true;
        }
    return false;
}

void GroupByDayAndSection(TGridView &grid, int dayColumn, int sectionColumn, int priceColumn,
                          const std::function<QString(int column, const TGridTextArgs &args)> &groupText)
{
    grid.BeginUpdate();
    for (int column = 0; column < grid.ColumnCount(); ++column) {
        TGridColumnOptions options = grid.ColumnOptions(column);
        // Drops any text handler set before, so columns outside the cases below show their plain
        // text.
        options.DisplayText = {};
        if (column == dayColumn || column == sectionColumn) {
            options.Visible = false;
            // Day is the outer group level and section the one nested in it.
            options.GroupIndex = column == dayColumn ? 0 : 1;
            options.CaptionInGroupRow = false;
            options.DisplayText = [column, groupText](const TGridTextArgs &args, QString &text) {
                if (args.Kind == TGridRowKind::Group)
                    text = groupText(column, args);
            };
        } else if (column == priceColumn) {
            options.DisplayText = [](const TGridTextArgs &args, QString &text) {
                const auto money = TqCells::MoneyValue(args.Value);
                // Blanks zero prices and values that do not read as money.
                if (!money || money->IsZero())
                    text.clear();
            };
        }
        grid.SetColumnOptions(column, options);
    }
    grid.EndUpdate();
}

} // namespace WeekGridRows
