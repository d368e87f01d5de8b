#pragma once
#include "foundation/DateTimeFormat.h"   // GetDateSeparator

#include <QDate>
#include <QDateTime>
#include <QString>

class QAbstractItemModel;
class QAbstractItemView;
class QComboBox;
class QTreeView;
class QWidget;
class TqDataSourceEx;
class TqObject;
struct TGridPrintPage;

// Business-day, price-level and grid-navigation helpers shared by pages and documents; the
// settings they read are the data module's (DravikSettings).

// The date of the business day that holds `moment`: its date, or the day before when its time
// of day lies before OpenTime.
QDate DayOfShift(const QDateTime &moment);
// The moment at which that business day began: DayOfShift plus OpenTime.
QDateTime StartShift(const QDateTime &moment);

// The name of price level 1..8; the name of level 1 for any other level.
QString PriceLevelName(int levelID);

// The ribbon's First, Prior, Next and Last commands on a grid.
enum TNavigateDirection { ndFirst = 1, ndPrior = 2, ndNext = 3, ndLast = 4 };

// Whether `direction` can move the focus from row `focused` (-1: none) among `count` rows.
bool CanNavigate(int focused, int count, int direction);
// The same for the view's top-level rows and its current row.
bool CanNavigateView(const QAbstractItemView *view, int direction);
// Moves the view's current row: first to 0, prior one up, next one down, last to the last row.
void NavigateView(QAbstractItemView *view, int direction);

// A list page's grid over `model`: flat rows of one height in alternating colours, whole rows
// selected, columns movable, sorted on `sortColumn`.
void SetupListGrid(QTreeView &grid, QAbstractItemModel *model, int sortColumn);
class TGridView;
// The user groups a grid view's rows from its column heads' menu: "Group by this column" adds the
// column as the innermost grouping level, "Remove grouping" takes every level away. A kept layout
// keeps the grouping (core/ViewLayout.h).
void OfferUserGrouping(TGridView &grid);
// The object of the view's current row, the view showing `source`; null when no row is current.
TqObject *FocusedObject(const QAbstractItemView &view, const TqDataSourceEx &source);
// Makes the object's row current and selected and scrolls to it; no row is current when the
// object is not shown.
void FocusObject(QAbstractItemView &view, const TqDataSourceEx &source, const TqObject *object);

// The standard header and footer of a printed grid: the company name on the right of the header;
// "Printed at [Date & Time Printed] by <user>" on the left of the footer and
// "Page [Page #] from [Total Pages]" on its right, the printing fields filled in as pages print.
void SetupDxPrinterPage(TGridPrintPage &page);

class TReport;
// Makes `report` print the grid's model as the grid shows it: its column order, its widths (at
// least the bold heading's), without hidden columns, under `page`'s title, header and footer.
void BuildShownGridReport(TReport &report, const QTreeView &grid, const TGridPrintPage &page);

// Selects the combo box's item whose data is `value`, else its first item.
void SelectComboData(QComboBox *combo, int value);
