#pragma once
#include <QString>
#include <functional>

struct TGridTextArgs;

class TGridView;
class TGroupedGridModel;

// The menu pages' week grids: a TGridView grouped by day and section over a filtering model.
namespace WeekGridRows {

// The grid model's row a shown row stands for (a group row: its first record); -1 for none.
// `groupLevel` receives the group's level, or -1 for a data row.
int ModelRowOf(const TGroupedGridModel &rows, int shownRow, int &groupLevel);
// Focuses and shows the data row of that grid model row; false when it is not shown.
bool FocusModelRow(TGridView &grid, int modelRow, int column);

// Groups the grid by its day and section columns, both hidden, their group rows reading `groupText`
// (column, the group row's arguments); the price column shows nothing for a zero price.
void GroupByDayAndSection(TGridView &grid, int dayColumn, int sectionColumn, int priceColumn,
                          const std::function<QString(int column, const TGridTextArgs &args)> &groupText);

} // namespace WeekGridRows
