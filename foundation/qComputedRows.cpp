/*
 * Serves a table or tree of rows to Qt views, sorted by one column among the rows of each parent.
 * Rows live in FNodes under a node number that stays the same while they move; FTop and each
 * node's Children hold the shown order, and Row caches a node's position there. A change of order
 * therefore needs Renumber before new indexes are made, between the signals that announce and
 * finish the change. Painting and sorting both get values from Cell, which reads and keeps them
 * through ValueOf when that is set. A removed node keeps its slot with Row at -1, which Live
 * tests.
 */
#include "foundation/qComputedRows.h"

#include <algorithm>
#include <numeric>

TqComputedRows::TqComputedRows(QObject *parent) : QAbstractItemModel(parent) {}

TqComputedRows::TqComputedRows(std::vector<TqColumn> columns, QObject *parent) : QAbstractItemModel(parent)
{
    SetColumns(std::move(columns));
}

void TqComputedRows::SetColumns(std::vector<TqColumn> columns)
{
    beginResetModel();
    FColumns = std::move(columns);
    // One flag per column, all cleared: SetMerged has to be called after this, and data can index
    // FMerged by any column.
    FMerged.assign(FColumns.size(), false);
    if (!IsSorted())
        FSortColumn = -1;
    endResetModel();
}

void TqComputedRows::SetCaption(int column, const QString &caption)
{
    if (column < 0 || column >= int(FColumns.size()))
        return;
    FColumns[size_t(column)].Caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TqComputedRows::SetMerged(int column, bool merged)
{
    if (column >= 0 && column < int(FMerged.size()))
        FMerged[size_t(column)] = merged;
}

// Makes Row agree again with the positions in the parent's list. IndexOf and Live rely on Row, so
// this follows every insertion, removal or sort of that list.
void TqComputedRows::Renumber(int parent)
{
    const std::vector<int> &rows = RowsOf(parent);
    for (size_t row = 0; row < rows.size(); ++row)
        FNodes[size_t(rows[row])].Row = int(row);
}

bool TqComputedRows::SortsBefore(int a, int b) const
{
    const TqColumn &column = FColumns[size_t(FSortColumn)];
    const int order = TqCells::Compare(column, Cell(a, FSortColumn), Cell(b, FSortColumn));
    if (order != 0)
        return FSortOrder == Qt::AscendingOrder ? order < 0 : order > 0;
    // Equal cells fall back on the node number in both directions: of nodes 2 and 5 with equal
    // values, 2 comes first ascending and descending.
    return a < b;
}

int TqComputedRows::SortedRow(const std::vector<int> &rows, int node) const
{
    if (!IsSorted())
        return int(rows.size());   // unsorted rows keep the order they came in: a new one goes last
    // Counts the rows that sort before the node, skipping the node itself, so the result is its
    // row once it is taken out of the list. Among 10, 20 and 40 a value of 30 gets row 2
    // ascending.
    int row = 0;
    for (int other : rows)
        if (other != node && SortsBefore(other, node))
            ++row;
    return row;
}

void TqComputedRows::SortRows(std::vector<int> &rows)
{
    if (!IsSorted()) {
        std::sort(rows.begin(), rows.end());
        return;
    }
    // The keys are addressed by position in rows, which must stay as it is until order is
    // complete. Nodes 4, 7, 9 with values 30, 10, 20 give order 1, 2, 0 ascending, and so rows 7,
    // 9, 4.
    const TqCells::TSortKeys keys(FColumns[size_t(FSortColumn)], int(rows.size()),
                                  [&](int i) { return Cell(rows[size_t(i)], FSortColumn); });
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    const bool ascending = FSortOrder == Qt::AscendingOrder;
    // Rows with equal keys keep the order they had. Turning the test round, rather than reversing
    // the result, keeps that true for descending order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int compared = keys.Compare(a, b);
        return ascending ? compared < 0 : compared > 0;
    });
    std::vector<int> sorted;
    sorted.reserve(rows.size());
    for (int i : order)
        sorted.push_back(rows[size_t(i)]);
    rows = std::move(sorted);
}

void TqComputedRows::SetRows(std::vector<TqComputedRow> rows)
{
    beginResetModel();
    FNodes.clear();
    FTop.clear();
    FNodes.reserve(rows.size());
    for (TqComputedRow &row : rows) {
        const int node = int(FNodes.size());
        // Only an earlier row can be a parent, which rules out cycles and makes sure RowsOf finds
        // the node. Row 3 naming 5, or itself, becomes a top-level row.
        const int parent = row.Parent >= 0 && row.Parent < node ? row.Parent : -1;
        FNodes.push_back({std::move(row.Values), {}, std::move(row.Key), parent, 0, {}});
        RowsOf(parent).push_back(node);
    }
    SortRows(FTop);
    Renumber(-1);
    for (int node = 0; node < int(FNodes.size()); ++node) {
        SortRows(FNodes[size_t(node)].Children);
        Renumber(node);
    }
    endResetModel();
}

int TqComputedRows::AddRow(TqComputedRow row)
{
    const int node = int(FNodes.size());
    const int parent = Live(row.Parent) ? row.Parent : -1;
    // Row stays -1 until Renumber, so no index leads to the node while the insertion is announced.
    // SortedRow can already compare its cells, because Cell does not ask for a live node.
    FNodes.push_back({std::move(row.Values), {}, std::move(row.Key), parent, -1, {}});
    // Taken only after push_back, which may reallocate FNodes and leave earlier references to a
    // Children list dangling.
    const std::vector<int> &siblings = RowsOf(parent);
    const int at = SortedRow(siblings, node);
    beginInsertRows(parent < 0 ? QModelIndex() : IndexOf(parent), at, at);
    std::vector<int> &rows = RowsOf(parent);
    rows.insert(rows.begin() + at, node);
    Renumber(parent);
    endInsertRows();
    return node;
}

void TqComputedRows::ChangeRow(int node, QVariantList values)
{
    if (!Live(node))
        return;
    TNode &changed = FNodes[size_t(node)];
    changed.Values = std::move(values);
    // While values are kept, the given ones count as read. With two values and four columns, Cell
    // still asks ValueOf for columns 2 and 3.
    if (ValueOf)
        changed.Read.assign(size_t(changed.Values.size()), true);
    emit dataChanged(IndexOf(node, 0), IndexOf(node, std::max(0, columnCount() - 1)));
    PlaceRow(node);
}

void TqComputedRows::PlaceRow(int node)
{
    if (!IsSorted())
        return;
    const int parent = FNodes[size_t(node)].Parent;
    const QModelIndex parentIndex = parent < 0 ? QModelIndex() : IndexOf(parent);
    const int from = FNodes[size_t(node)].Row;
    // The target row is counted with the node taken out, which fits the erase and insert below. A
    // move from row 0 to row 2 is announced as destination 3, one from row 2 to row 0 as
    // destination 0.
    const int to = SortedRow(RowsOf(parent), node);
    if (to == from)
        return;
    // beginMoveRows counts the destination before the move.
    beginMoveRows(parentIndex, from, from, parentIndex, to > from ? to + 1 : to);
    std::vector<int> &rows = RowsOf(parent);
    rows.erase(rows.begin() + from);
    rows.insert(rows.begin() + to, node);
    Renumber(parent);
    endMoveRows();
}

void TqComputedRows::RemoveRow(int node)
{
    if (!Live(node))
        return;
    const int parent = FNodes[size_t(node)].Parent;
    const int row = FNodes[size_t(node)].Row;
    beginRemoveRows(parent < 0 ? QModelIndex() : IndexOf(parent), row, row);
    std::vector<int> &rows = RowsOf(parent);
    rows.erase(rows.begin() + row);
    Renumber(parent);
    // The rows below go with it; their numbers stay taken.
    std::vector<int> gone{node};
    // Walks the whole subtree with a stack. Row -1 makes each node fail Live, so NodeOf answers -1
    // for indexes still held on it.
    while (!gone.empty()) {
        const int next = gone.back();
        gone.pop_back();
        TNode &going = FNodes[size_t(next)];
        going.Row = -1;
        gone.insert(gone.end(), going.Children.begin(), going.Children.end());
        going.Children.clear();
    }
    endRemoveRows();
}

int TqComputedRows::NodeAt(int row, int parent) const
{
    if (parent >= 0 && !Live(parent))
        return -1;
    const std::vector<int> &rows = RowsOf(parent);
    return row >= 0 && row < int(rows.size()) ? rows[size_t(row)] : -1;
}

int TqComputedRows::NodeOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return -1;
    // The internal id is the node number, not the row, so it still names the same node after a
    // sort.
    const int node = int(index.internalId());
    return Live(node) ? node : -1;
}

QModelIndex TqComputedRows::IndexOf(int node, int column) const
{
    if (!Live(node) || column < 0 || column >= int(FColumns.size()))
        return {};
    return createIndex(FNodes[size_t(node)].Row, column, quintptr(node));
}

QVariant TqComputedRows::Value(int node, int column) const
{
    return node >= 0 && node < int(FNodes.size()) ? Cell(node, column) : QVariant();
}

QVariant TqComputedRows::Cell(int node, int column) const
{
    const TNode &at = FNodes[size_t(node)];
    if (!ValueOf || column < 0 || column >= int(FColumns.size()))
        return at.Values.value(column);
    if (!KeepReadValues)
        return ValueOf(node, column);
    // A short Read means some columns were never read: after SetRows or Forget it is empty, after
    // ChangeRow it may cover only the values given. Growing it marks the rest unread.
    if (at.Read.size() < FColumns.size()) {
        at.Read.resize(FColumns.size(), false);
        at.Values.resize(qsizetype(FColumns.size()));
    }
    if (!at.Read[size_t(column)]) {
        at.Values[column] = ValueOf(node, column);
        at.Read[size_t(column)] = true;
    }
    return at.Values.at(column);
}

// An empty Read makes Cell ask ValueOf again for each column. Values the row carried itself go
// too, so this suits only rows that ValueOf can supply.
void TqComputedRows::Forget(int node)
{
    TNode &at = FNodes[size_t(node)];
    at.Values.clear();
    at.Read.clear();
}

QVariant TqComputedRows::Key(int node) const
{
    return node >= 0 && node < int(FNodes.size()) ? FNodes[size_t(node)].Key : QVariant();
}

QString TqComputedRows::Text(int node, int column) const
{
    if (column < 0 || column >= int(FColumns.size()))
        return {};
    return TqCells::DisplayText(FColumns[size_t(column)], Value(node, column));
}

QModelIndex TqComputedRows::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= int(FColumns.size()) || (parent.isValid() && parent.column() != 0))
        return {};
    const int parentNode = parent.isValid() ? NodeOf(parent) : -1;
    // Without this, a parent index of another model or of a removed row would pass as -1 and list
    // the top-level rows.
    if (parent.isValid() && parentNode < 0)
        return {};
    const int node = NodeAt(row, parentNode);
    return node < 0 ? QModelIndex() : createIndex(row, column, quintptr(node));
}

QModelIndex TqComputedRows::parent(const QModelIndex &child) const
{
    const int node = NodeOf(child);
    return node < 0 ? QModelIndex() : IndexOf(FNodes[size_t(node)].Parent);
}

int TqComputedRows::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(FTop.size());
    const int node = parent.column() == 0 ? NodeOf(parent) : -1;
    return node < 0 ? 0 : int(FNodes[size_t(node)].Children.size());
}

int TqComputedRows::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() && parent.column() != 0 ? 0 : int(FColumns.size());
}

QVariant TqComputedRows::data(const QModelIndex &index, int role) const
{
    const int node = NodeOf(index);
    if (node < 0)
        return {};
    const int column = index.column();
    switch (role) {
    case KeyRole: return FNodes[size_t(node)].Key;
    case Qt::ForegroundRole:
    case Qt::BackgroundRole:
    case Qt::FontRole: return CellStyle ? CellStyle(node, column, role) : QVariant();
    case Qt::ToolTipRole: return Text(node, column);
    case Qt::DisplayRole:
        // The displayed texts are compared, not the raw values, and with the row directly above
        // even if that one shows blank: A, A, A, B shows A, blank, blank, B.
        if (FMerged[size_t(column)] && index.row() > 0) {
            const QString text = Text(node, column);
            return text == Text(NodeAt(index.row() - 1, FNodes[size_t(node)].Parent), column) ? QString() : text;
        }
        break;
    default: break;
    }
    return TqCells::Data(FColumns[size_t(column)], Value(node, column), role);
}

QVariant TqComputedRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(FColumns.size()))
        return {};
    if (role == Qt::DisplayRole)
        return FColumns[size_t(section)].Caption;
    if (role == Qt::TextAlignmentRole)
        return TqCells::Data(FColumns[size_t(section)], {}, role);
    return {};
}

bool TqComputedRows::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (!TqCells::SetCaption(FColumns, section, orientation, value, role))
        return false;
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags TqComputedRows::flags(const QModelIndex &index) const
{
    if (NodeOf(index) < 0)
        return Qt::NoItemFlags;
    const int node = NodeOf(index);
    const bool editable = Write && Editable && Editable(node, index.column());
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | TqCells::Flags(FColumns[size_t(index.column())], editable);
}

void TqComputedRows::sort(int column, Qt::SortOrder order)
{
    // An invalid column, such as -1, brings back the order of arrival: SortRows then sorts by node
    // number.
    FSortColumn = column >= 0 && column < int(FColumns.size()) ? column : -1;
    FSortOrder = order;
    Resort();
}

void TqComputedRows::Resort(int parent)
{
    const QList<QPersistentModelIndex> parents =
        parent == AllParents || parent < 0 ? QList<QPersistentModelIndex>() : QList<QPersistentModelIndex>{IndexOf(parent)};
    emit layoutAboutToBeChanged(parents, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    std::vector<std::pair<int, int>> held;   // node and column of each persistent index
    held.reserve(size_t(persistent.size()));
    // Persistent indexes are remembered by node because their rows are about to change. One on
    // node 7 at row 0 is replaced by one at row 2 if the sort puts the node there.
    for (const QModelIndex &index : persistent)
        held.emplace_back(NodeOf(index), index.column());
    if (parent == AllParents || parent < 0) {
        SortRows(FTop);
        Renumber(-1);
    }
    for (int node = 0; node < int(FNodes.size()); ++node)
        if (Live(node) && (parent == AllParents || parent == node)) {
            SortRows(FNodes[size_t(node)].Children);
            Renumber(node);
        }
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (const auto &[node, col] : held)
        moved.append(IndexOf(node, col));
    changePersistentIndexList(persistent, moved);
    emit layoutChanged(parents, QAbstractItemModel::VerticalSortHint);
}

void TqComputedRows::ChangeRows(const std::function<QVariantList(int node)> &valuesOf)
{
    if (FTop.empty())
        return;
    // All values are in place before sorting, because comparing new values with old ones would
    // give a wrong order. The repaint comes last, on the final rows.
    for (int node = 0; node < int(FNodes.size()); ++node)
        if (Live(node)) {
            FNodes[size_t(node)].Values = valuesOf(node);
            if (ValueOf)
                FNodes[size_t(node)].Read.assign(size_t(FNodes[size_t(node)].Values.size()), true);
        }
    if (IsSorted())
        Resort();
    RepaintAll();
}

void TqComputedRows::RefreshRows()
{
    if (FTop.empty())
        return;
    for (int node = 0; node < int(FNodes.size()); ++node)
        Forget(node);
    if (IsSorted())
        Resort();
    RepaintAll();
}

void TqComputedRows::RefreshRow(int node, bool below)
{
    if (!Live(node))
        return;
    Forget(node);
    emit dataChanged(IndexOf(node, 0), IndexOf(node, std::max(0, columnCount() - 1)));
    if (below && !FNodes[size_t(node)].Children.empty()) {
        // Only direct children are forgotten; rows further down keep the values already read.
        // Resort then orders these children alone.
        for (const int child : FNodes[size_t(node)].Children)
            Forget(child);
        if (IsSorted())
            Resort(node);
        RepaintRowsOf(node);
    }
    PlaceRow(node);
}

void TqComputedRows::RepaintRowsOf(int parent)
{
    // A dataChanged range has to lie under one parent, so each call covers one level. An empty
    // level has no first and last index to name.
    const int count = int(RowsOf(parent).size());
    if (count == 0)
        return;
    const QModelIndex parentIndex = parent < 0 ? QModelIndex() : IndexOf(parent);
    emit dataChanged(index(0, 0, parentIndex), index(count - 1, std::max(0, columnCount() - 1), parentIndex));
}

void TqComputedRows::RepaintAll()
{
    // Every level repaints: the top rows, then each parent's rows.
    RepaintRowsOf(-1);
    for (int node = 0; node < int(FNodes.size()); ++node)
        if (Live(node))
            RepaintRowsOf(node);
}

bool TqComputedRows::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int node = NodeOf(index);
    if (node < 0 || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)) || !Write)
        return false;
    const QVariant written = TqCells::WrittenValue(FColumns[size_t(index.column())], value, role);
    if (!written.isValid() && role != Qt::EditRole)
        return false;
    // Neither the kept value nor the view is updated here; that happens when the page calls
    // ChangeRow or one of the refresh methods.
    return Write(node, index.column(), written);
}
