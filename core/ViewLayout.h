#pragma once
#include <QString>
#include <QStringList>

class QAbstractItemView;
class QHeaderView;
class TGridView;

// A grid or tree that keeps its own column layout (order, widths, hidden columns, the sort and a
// grid view's grouping) for the current user through the profile manager, under
// "<key>_<view's object name>"; a page gives its FormName() as the key. KeepViewLayout restores the
// stored layout at once (the view's columns are built by then) and from then on writes the layout
// when the user changed it: when its column set is replaced, and at the latest when the view goes. A replaced column set gets the stored
// layout again once the event loop runs (or at once with another KeepViewLayout). While nothing is
// stored under `key`, the first of `formerKeys` under which a layout is stored is read, so layouts
// kept under an older name carry over; the next write is under `key`.
void KeepViewLayout(QAbstractItemView &view, const QString &key, const QStringList &formerKeys = {});
// A view that was renamed, or had no name before (`formerName` empty: "<key>_.ini"), reads the
// layout it kept under its former name while nothing is stored under its own.
void KeepRenamedViewLayout(QAbstractItemView &view, const QString &key, const QString &formerName);
// A grid view keeps its rows' grouping with its columns. Its tree takes the grid view's object
// name, under which the layout is kept; layouts kept for the tree while it had no name
// ("<key>_.ini", or under a former key) are read while nothing is stored under its name.
void KeepViewLayout(TGridView &grid, const QString &key, const QStringList &formerKeys = {});

// The column header of a table or tree view; none for other views.
QHeaderView *ColumnHeader(const QAbstractItemView &view);

// The key the view keeps its layout under; empty when it keeps none.
QString KeptLayoutKey(const QAbstractItemView &view);
