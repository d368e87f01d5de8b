#pragma once

class TGridView;
class TGroupedGridModel;

// The menu pages' week grids: a TGridView grouped by day and section over a filtering model.
namespace WeekGridRows {

// The grid model's row a shown row stands for (a group row: its first record); -1 for none.
// `groupLevel` receives the group's level, or -1 for a data row.
int ModelRowOf(const TGroupedGridModel &rows, int shownRow, int &groupLevel);
// Focuses and shows the data row of that grid model row; false when it is not shown.
bool FocusModelRow(TGridView &grid, int modelRow, int column);

} // namespace WeekGridRows
