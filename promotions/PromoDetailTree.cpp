/*
 * Turns the flat rows of a detail source into a tree for a grid. Build walks the source and keeps
 * the rows in one vector of nodes; a model index carries its node's number as internal id, so
 * index, parent and data are plain lookups. Structural signals of the source, new columns and a
 * new filter pass through Begin and End, which rebuild the nodes inside one model reset. A value
 * change goes to SetsChanged, which repaints if the lines below are still the same objects. Cells
 * of top rows are read from and written to the source.
 */
#include "promotions/PromoDetailTree.h"

#include "platform/ui/GroupedGridModel.h"
#include "products/ProductsList.h"
#include "promotions/model/PromoDetails.h"
#include "promotions/model/PromoFilters.h"
#include "promotions/model/PromoSources.h"

#include <QColor>

TPromoDetailTree::TPromoDetailTree(TPromoDetailDataSource &sets, QObject *parent) : QAbstractItemModel(parent), FSets(sets)
{
    // Each "about to" signal is paired with its "done" signal, so Begin and End stay balanced.
    // Even a new sort order becomes a full reset, because node numbers are positions in FNodes and
    // shift with the rows.
    connect(&sets, &QAbstractItemModel::modelAboutToBeReset, this, [this] { Begin(); });
    connect(&sets, &QAbstractItemModel::modelReset, this, [this] { End(); });
    connect(&sets, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { Begin(); });
    connect(&sets, &QAbstractItemModel::rowsInserted, this, [this] { End(); });
    connect(&sets, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { Begin(); });
    connect(&sets, &QAbstractItemModel::rowsRemoved, this, [this] { End(); });
    connect(&sets, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { Begin(); });
    connect(&sets, &QAbstractItemModel::layoutChanged, this, [this] { End(); });
    connect(&sets, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) { SetsChanged(from, to); });
    Build();
}

void TPromoDetailTree::SetColumns(std::vector<TPromoDetailTreeColumn> columns)
{
    Begin();
    FColumns = std::move(columns);
    End();
}

void TPromoDetailTree::SetFilter(TPromoProductFilter *filter)
{
    Begin();
    FFilter = filter;
    End();
}

void TPromoDetailTree::Begin()
{
    // Calls may nest: the outermost Begin announces the reset and the matching End finishes it, as
    // a second beginResetModel inside the first would break Qt's pairing.
    if (FResetting++ == 0)
        beginResetModel();
}

void TPromoDetailTree::End()
{
    // An End without a Begin is ignored. The nodes are rebuilt before endResetModel, since views
    // read the model again from that signal on.
    if (FResetting == 0 || --FResetting > 0)
        return;
    Build();
    endResetModel();
}

void TPromoDetailTree::Build()
{
    FNodes.clear();
    FTop.clear();
    for (int row = 0; row < FSets.rowCount(); ++row) {
        const int node = int(FNodes.size());
        FNodes.push_back({.Parent = -1, .Row = row});
        FTop.push_back(node);
        const TPromoDetail *detail = FSets.GetItem(FSets.RecordOfRow(row)).Detail;
        if (const auto *set = dynamic_cast<const TPromoDetailSet *>(detail))
            AddLines(node, set->FSubitems, true);
        if (const auto *group = dynamic_cast<const TGroupDiscount *>(detail))
            for (const auto &product : group->FSubitems)
                if (!FFilter || FFilter->Accept(*product)) {
                    // The child's number is entered before the child exists, so its own row is the
                    // count less one: the first product finds one entry and gets row 0. The parent
                    // is reached by number because a push may move the vector's memory.
                    FNodes[std::size_t(node)].Children.push_back(int(FNodes.size()));
                    FNodes.push_back({.Parent = node, .Row = int(FNodes[std::size_t(node)].Children.size()) - 1, .Product = product.get()});
                }
    }
}

void TPromoDetailTree::AddLines(int parent, const std::vector<std::unique_ptr<TPromoSetItem>> &lines, bool filtered)
{
    for (const auto &line : lines) {
        // The filter applies to main lines; the recursive call passes false, so an accepted line
        // keeps its alternatives whatever the filter says of them.
        if (filtered && FFilter && !FFilter->Accept(*line))
            continue;
        const int node = int(FNodes.size());
        FNodes.push_back({.Parent = parent, .Row = int(FNodes[std::size_t(parent)].Children.size()), .Line = line.get()});
        FNodes[std::size_t(parent)].Children.push_back(node);
        AddLines(node, line->FAlternative, false);
    }
}

// Lists what Build would make for the row, in the same order. A change of filter or order there
// has to be made here too, or SetsChanged takes unchanged rows for changed ones.
std::vector<const void *> TPromoDetailTree::ShownLines(int sourceRow) const
{
    std::vector<const void *> lines;
    const TPromoDetail *detail = FSets.GetItem(FSets.RecordOfRow(sourceRow)).Detail;
    if (const auto *group = dynamic_cast<const TGroupDiscount *>(detail))
        for (const auto &product : group->FSubitems)
            if (!FFilter || FFilter->Accept(*product))
                lines.push_back(product.get());
    const auto *set = dynamic_cast<const TPromoDetailSet *>(detail);
    if (!set)
        return lines;
    for (const auto &line : set->FSubitems) {
        if (FFilter && !FFilter->Accept(*line))
            continue;
        lines.push_back(line.get());
        for (const auto &alternative : line->FAlternative)
            lines.push_back(alternative.get());
    }
    return lines;
}

std::vector<const void *> TPromoDetailTree::NodeLines(int node) const
{
    std::vector<const void *> lines;
    for (int child : FNodes[std::size_t(node)].Children) {
        const TNode &below = FNodes[std::size_t(child)];
        lines.push_back(below.Line ? static_cast<const void *>(below.Line) : below.Product);
        for (int alternative : FNodes[std::size_t(child)].Children)
            lines.push_back(FNodes[std::size_t(alternative)].Line);
    }
    return lines;
}

// A set's values changed: its rows repaint while its lines are the same, else the tree is read again.
void TPromoDetailTree::SetsChanged(const QModelIndex &from, const QModelIndex &to)
{
    // The End that closes the running reset reads the source again anyway.
    if (FResetting > 0)
        return;
    const int first = from.isValid() ? from.row() : 0;
    const int last = to.isValid() ? to.row() : int(FTop.size()) - 1;
    // Lines are compared by address, so a replaced, moved, added or newly filtered line forces a
    // reset, while new values in the same line objects do not.
    for (int row = first; row <= last; ++row)
        if (row >= int(FTop.size()) || NodeLines(FTop[std::size_t(row)]) != ShownLines(row)) {
            Begin();
            End();
            return;
        }
    const int lastColumn = std::max(0, columnCount() - 1);
    std::vector<int> nodes;
    for (int row = first; row <= last; ++row)
        nodes.push_back(FTop[std::size_t(row)]);
    // The list grows while it is walked: children of a repainted node are appended, so
    // alternatives come after the main lines. The node reference points into FNodes, which this
    // loop does not change.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const TNode &node = FNodes[std::size_t(nodes[i])];
        emit dataChanged(createIndex(node.Row, 0, quintptr(nodes[i])), createIndex(node.Row, lastColumn, quintptr(nodes[i])));
        nodes.insert(nodes.end(), node.Children.begin(), node.Children.end());
    }
}

TPromoSetItem *TPromoDetailTree::Line(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this ? FNodes[std::size_t(index.internalId())].Line : nullptr;
}

QModelIndex TPromoDetailTree::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    if (!parent.isValid())
        return row < int(FTop.size()) ? createIndex(row, column, quintptr(FTop[std::size_t(row)])) : QModelIndex();
    const TNode &node = FNodes[std::size_t(parent.internalId())];
    return row < int(node.Children.size()) ? createIndex(row, column, quintptr(node.Children[std::size_t(row)])) : QModelIndex();
}

QModelIndex TPromoDetailTree::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const int parent = FNodes[std::size_t(child.internalId())].Parent;
    // The parent is given in column 0, the column where rowCount looks for children.
    return parent < 0 ? QModelIndex() : createIndex(FNodes[std::size_t(parent)].Row, 0, quintptr(parent));
}

int TPromoDetailTree::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(FTop.size());
    return parent.column() == 0 ? int(FNodes[std::size_t(parent.internalId())].Children.size()) : 0;
}

int TPromoDetailTree::columnCount(const QModelIndex &) const
{
    return int(FColumns.size());
}

QVariant TPromoDetailTree::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const TNode &node = FNodes[std::size_t(index.internalId())];
    const TPromoDetailTreeColumn &column = FColumns[std::size_t(index.column())];
    // A negative source row marks a row below a detail, which has no row of its own in the source.
    if (role == TGridRole::SourceRow)
        return node.Parent >= 0 ? -1 : node.Row;
    if (node.Parent < 0)
        return column.SetColumn >= 0 ? FSets.data(FSets.index(node.Row, column.SetColumn), role) : QVariant();
    if (role == Qt::ForegroundRole) {
        const TProductInfo *product = node.Line ? node.Line->FanObject : node.Product->ProductInfo;
        return dynamic_cast<const TNotValidProduct *>(product) ? QVariant(QColor(Qt::red)) : QVariant();
    }
    if (column.Line.Tag == 0)
        return {};
    return TqCells::Data(column.Line, node.Line ? node.Line->GetValue(column.Line.Tag) : node.Product->GetValue(column.Line.Tag), role);
}

bool TPromoDetailTree::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || FNodes[std::size_t(index.internalId())].Parent >= 0)
        return false;
    const int setColumn = FColumns[std::size_t(index.column())].SetColumn;
    return setColumn >= 0 && FSets.setData(FSets.index(FNodes[std::size_t(index.internalId())].Row, setColumn), value, role);
}

Qt::ItemFlags TPromoDetailTree::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const int setColumn = FColumns[std::size_t(index.column())].SetColumn;
    // Table models set ItemNeverHasChildren on their cells; left in, it would tell a view that the
    // set has nothing to open.
    if (FNodes[std::size_t(index.internalId())].Parent < 0 && setColumn >= 0)
        return FSets.flags(FSets.index(FNodes[std::size_t(index.internalId())].Row, setColumn)) & ~Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant TPromoDetailTree::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return FColumns[std::size_t(section)].Caption;
    return {};
}
