#include "foundation/qroVirtualTreeList.h"

#include <QItemSelectionModel>

// --- TqroTreeModel ---

TqroTreeModel::TqroTreeModel(TqroDataSource *source, QObject *parent) : QAbstractItemModel(parent), FSource(source)
{
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    // The tree's shape lives in the objects' child lists, which change without a notice of their
    // own: an object that comes or goes reads the tree again. The source's sort leaves it alone.
    for (const auto aboutTo : {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved})
        connect(source, aboutTo, this, [this] { beginResetModel(); });
    for (const auto done : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(source, done, this, [this] { endResetModel(); });
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                SourceRowsChanged(topLeft.row(), bottomRight.row());
            });
    // The data source goes first: the tree empties.
    connect(source, &QObject::destroyed, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

qintptr TqroTreeModel::RecordHandle(const QModelIndex &index) const
{
    if (!index.isValid())
        return FSource ? FSource->GetRootRecordHandle() : TqroDataSource::NullRecordHandle;
    return qintptr(index.internalId());
}

QModelIndex TqroTreeModel::IndexOfItem(TqroObject *item, int column) const
{
    if (!FSource || !item || !item->Parent() || !item->Parent()->HasChildList())
        return {};
    const int row = item->Parent()->ChildList().RecordIndexOf(item);
    const qintptr handle = FSource->RecordHandleOf(item);
    if (row < 0 || (handle == TqroDataSource::NullRecordHandle && !FSource->HandleIsObject))
        return {};
    return createIndex(row, column, quintptr(handle));
}

QModelIndex TqroTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!FSource || row < 0 || column < 0 || column >= columnCount() || row >= rowCount(parent))
        return {};
    return createIndex(row, column, quintptr(FSource->GetChildRecordHandle(RecordHandle(parent), row)));
}

QModelIndex TqroTreeModel::parent(const QModelIndex &child) const
{
    if (!FSource || !child.isValid() || !FSource->ObjectList())
        return {};
    TqroObject *item = FSource->GetItemByRecordHandle(RecordHandle(child));
    TqroObject *parentItem = item ? item->Parent() : nullptr;
    if (!parentItem || parentItem == &FSource->ObjectList()->RootItem())
        return {};
    return IndexOfItem(parentItem);
}

int TqroTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!FSource || parent.column() > 0)
        return 0;
    return FSource->GetChildCount(RecordHandle(parent));
}

int TqroTreeModel::columnCount(const QModelIndex &) const
{
    return FSource ? FSource->columnCount() : 0;
}

QVariant TqroTreeModel::data(const QModelIndex &index, int role) const
{
    if (!FSource || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    return FSource->CellData(RecordHandle(index), index.column(), role);
}

bool TqroTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!FSource || !checkIndex(index, CheckIndexOption::IndexIsValid) || index.column() >= int(FSource->Columns().size()))
        return false;
    const TqColumn &column = FSource->Columns()[size_t(index.column())];
    const QVariant written = TqCells::WrittenValue(column, value, role);
    if (!written.isValid() && role != Qt::EditRole)
        return false;
    FSource->SetValue(RecordHandle(index), FSource->GetItemHandle(index.column()), written);
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(columnCount() - 1));
    return true;
}

QVariant TqroTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < int(FCaptions.size()) && FCaptions[size_t(section)].isValid())
        return FCaptions[size_t(section)];
    return FSource ? FSource->headerData(section, orientation, role) : QVariant();
}

bool TqroTreeModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0 ||
        section >= columnCount())
        return false;
    if (section >= int(FCaptions.size()))
        FCaptions.resize(size_t(section) + 1);
    FCaptions[size_t(section)] = value;
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags TqroTreeModel::flags(const QModelIndex &index) const
{
    return QAbstractItemModel::flags(index) | (index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags);
}

void TqroTreeModel::SourceRowsChanged(int first, int last)
{
    if (!FSource || !FSource->ObjectList() || columnCount() == 0)
        return;
    for (int row = first; row <= last; ++row) {
        const QModelIndex node = IndexOfItem(FSource->ItemOfRecord(FSource->RecordOfRow(row)));
        if (node.isValid())
            emit dataChanged(node, node.siblingAtColumn(columnCount() - 1));
    }
}

// --- TqroVirtualTreeList ---

TqroVirtualTreeList::TqroVirtualTreeList(QWidget *parent) : QTreeView(parent) {}

TqroVirtualTreeList::~TqroVirtualTreeList()
{
    if (FDataSource)
        FDataSource->SetSelectionModel(nullptr);
}

TqroTreeModel *TqroVirtualTreeList::CreateTreeModel(TqroDataSource *source)
{
    return new TqroTreeModel(source, this);
}

void TqroVirtualTreeList::SetDataSource(TqroDataSource *source)
{
    if (source == FDataSource)
        return;
    if (FDataSource)
        FDataSource->SetSelectionModel(nullptr);
    TqroTreeModel *oldModel = FModel;
    QItemSelectionModel *oldSelection = FSourceSelection;
    FDataSource = source;
    FModel = source ? CreateTreeModel(source) : nullptr;
    FSourceSelection = source ? new QItemSelectionModel(source, this) : nullptr;
    setModel(FModel);
    delete oldModel;
    delete oldSelection;
    if (!source)
        return;
    source->SetSelectionModel(FSourceSelection);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateSelection(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateSelection(); });
    connect(FModel, &QAbstractItemModel::layoutChanged, this, [this] { UpdateColumnCaptions(); });
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { UpdateColumnCaptions(); });
    UpdateColumnCaptions();
}

void TqroVirtualTreeList::UpdateColumnCaptions()
{
    if (!FDataSource || !FModel || !AutoSetCaptions)
        return;
    for (int column = 0; column < FModel->columnCount(); ++column)
        FModel->setHeaderData(column, Qt::Horizontal, FDataSource->GetGuiCaption(FDataSource->GetItemHandle(column)));
}

void TqroVirtualTreeList::UpdateSelection()
{
    if (!FDataSource || !FModel || !selectionModel())
        return;
    const auto rowOf = [this](const QModelIndex &node) {
        const int row = FDataSource->RowOf(FDataSource->GetItemByRecordHandle(FModel->RecordHandle(node)));
        return row >= 0 && row < FDataSource->rowCount() ? row : -1;
    };
    if (selectionMode() == ExtendedSelection || selectionMode() == MultiSelection ||
        selectionMode() == ContiguousSelection) {
        QItemSelection rows;
        for (const QModelIndex &node : selectionModel()->selectedRows()) {
            const int row = rowOf(node);
            if (row >= 0)
                rows.select(FDataSource->index(row, 0), FDataSource->index(row, 0));
        }
        FSourceSelection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    const QModelIndex current = selectionModel()->currentIndex();
    const int row = current.isValid() ? rowOf(current) : -1;
    FSourceSelection->setCurrentIndex(row >= 0 ? FDataSource->index(row, 0) : QModelIndex(),
                                      QItemSelectionModel::NoUpdate);
}
