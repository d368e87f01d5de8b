#include "foundation/qroTreeListEx.h"

#include <QKeyEvent>

namespace {
// Raises a re-entry counter for one scope; lowering stops at 0.
class TCounterRaise {
public:
    explicit TCounterRaise(int &counter) : FCounter(counter) { ++FCounter; }
    ~TCounterRaise()
    {
        if (FCounter > 0)
            --FCounter;
    }
    TCounterRaise(const TCounterRaise &) = delete;
    TCounterRaise &operator=(const TCounterRaise &) = delete;

private:
    int &FCounter;
};
} // namespace

TqroCheckTreeModel::TqroCheckTreeModel(TqroDataSource *source, TqroTreeListPropertiesEx *properties, QObject *parent)
    : TqroTreeModel(source, parent), FProperties(properties)
{
    // Record handles may mean other records after a reset.
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] { FControllers.clear(); });
}

TqroCheckBoxController &TqroCheckTreeModel::Controller(const QModelIndex &node) const
{
    // Controllers live in a node-based map, so references survive later insertions.
    return FControllers[RecordHandle(node.siblingAtColumn(0))];
}

void TqroCheckTreeModel::Repaint(const QModelIndex &node)
{
    const QModelIndex first = node.siblingAtColumn(0);
    emit dataChanged(first, first, {Qt::CheckStateRole});
}

void TqroCheckTreeModel::NotifyChecksChanged(TqroCheckBoxController &controller)
{
    if (controller.FCheckDataChangedNotified)
        return;
    controller.FCheckDataChangedNotified = true;
    if (FProperties->OnCheckDataChanged)
        FProperties->OnCheckDataChanged();
}

void TqroCheckTreeModel::SetCheckBoxState(const QModelIndex &node, int state)
{
    TqroCheckBoxController &controller = Controller(node);
    if (controller.FChanging)
        return;
    controller.FChanging = true;
    if (!controller.ChangedByRelative())
        controller.FCheckDataChangedNotified = false;
    struct TChangeEnd {
        TqroCheckTreeModel *Model;
        TqroCheckBoxController &Controller;
        ~TChangeEnd()
        {
            Controller.FChanging = false;
            if (!Controller.ChangedByRelative())
                Model->NotifyChecksChanged(Controller);
        }
    } changeEnd{this, controller};
    if (GetCheckBoxState(node) == state)
        return;
    controller.FCheckBoxState = state;
    if (FProperties->AutoCheckUncheck)
        UpdateChildrenAndParent(node);
    Repaint(node);
}

bool TqroCheckTreeModel::BoundToData() const
{
    return FProperties->UseDataSource && DataSource() != nullptr;
}

int TqroCheckTreeModel::RecordIndex(const QModelIndex &node) const
{
    return DataSource()->RecordOf(DataSource()->GetItemByRecordHandle(RecordHandle(node.siblingAtColumn(0))));
}

void TqroCheckTreeModel::RepaintWithAncestors(const QModelIndex &node)
{
    for (QModelIndex at = node.siblingAtColumn(0); at.isValid(); at = parent(at))
        Repaint(at);
}

int TqroCheckTreeModel::GetCheckBoxState(const QModelIndex &node) const
{
    TqroCheckBoxController &controller = Controller(node);
    if (!BoundToData())
        return controller.FCheckBoxState;
    if (controller.GetingValue)
        return controller.TempCheckBoxState;
    if (controller.CheckedByInput)
        return controller.FCheckBoxState;
    controller.GetingValue = true;
    controller.TempCheckBoxState = controller.FCheckBoxState;
    int state = controller.FCheckBoxState;
    if (RecordIndex(node) >= 1) {
        const QVariant value = DataSource()->GetValue(RecordHandle(node.siblingAtColumn(0)), FProperties->ItemTag);
        state = value.isNull() ? TqroCheckBoxController::csGrayed
                : value.toBool() ? TqroCheckBoxController::csChecked
                                 : TqroCheckBoxController::csUnchecked;
    }
    const QModelIndex first = node.siblingAtColumn(0);
    const int count = rowCount(first);
    if (FProperties->ShowGreyedIfNotAllChildsChecked && count > 0) {
        state = GetCheckBoxState(index(0, 0, first));
        for (int row = 1; row < count && state != TqroCheckBoxController::csGrayed; ++row) {
            if (GetCheckBoxState(index(row, 0, first)) != state)
                state = TqroCheckBoxController::csGrayed;
        }
    }
    const int oldState = controller.FCheckBoxState;
    controller.FCheckBoxState = state;
    controller.TempCheckBoxState = state;
    controller.GetingValue = false;
    // Parents show their children's state: a changed child has its parent read again. Queued,
    // as views do not take new data while they read.
    if (const QModelIndex parentNode = parent(first); state != oldState && parentNode.isValid()) {
        auto *model = const_cast<TqroCheckTreeModel *>(this);
        QMetaObject::invokeMethod(
            model,
            [model, at = QPersistentModelIndex(parentNode)] {
                if (at.isValid())
                    model->Repaint(at);
            },
            Qt::QueuedConnection);
    }
    return state;
}

void TqroCheckTreeModel::SetChecked(const QModelIndex &node, bool value)
{
    if (!BoundToData()) {
        SetCheckedBase(node, value);
        return;
    }
    TqroCheckBoxController &controller = Controller(node);
    if (controller.FChanging)
        return;
    controller.FCheckDataChangedNotified = false;
    if (RecordIndex(node) < 1) {
        struct TInputEnd {
            bool &Flag;
            ~TInputEnd() { Flag = false; }
        } inputEnd{controller.CheckedByInput};
        controller.CheckedByInput = true;
        SetCheckedBase(node, value);
    } else {
        // The data source decides the children; parents follow when read.
        DataSource()->SetValue(RecordHandle(node.siblingAtColumn(0)), FProperties->ItemTag, value);
        RepaintWithAncestors(node);
    }
    if (!controller.ChangedByRelative())
        NotifyChecksChanged(controller);
}

void TqroCheckTreeModel::SetCheckedBase(const QModelIndex &node, bool value)
{
    const TqroCheckBoxController &controller = Controller(node);
    if (controller.FChanging || (value == Checked(node) && !Grayed(node)))
        return;
    SetCheckBoxState(node, value ? TqroCheckBoxController::csChecked : TqroCheckBoxController::csUnchecked);
    if (FProperties->OnNodeCheck)
        FProperties->OnNodeCheck(node.siblingAtColumn(0), value);
}

void TqroCheckTreeModel::SetGrayed(const QModelIndex &node, bool value)
{
    if (value != Grayed(node))
        SetCheckBoxState(node, value ? TqroCheckBoxController::csGrayed : TqroCheckBoxController::csUnchecked);
}

void TqroCheckTreeModel::SetEnabled(const QModelIndex &node, bool value)
{
    TqroCheckBoxController &controller = Controller(node);
    if (value == controller.Enabled())
        return;
    controller.FControlState = value ? TqroCheckBoxController::ctNormal : TqroCheckBoxController::ctDisabled;
    Repaint(node);
    if (FProperties->AutoEnableDisable)
        UpdateChildrenAndParent(node);
}

void TqroCheckTreeModel::Toggle(const QModelIndex &node)
{
    SetChecked(node, Grayed(node) || !Checked(node));
}

void TqroCheckTreeModel::UpdateChildrenAndParent(const QModelIndex &node)
{
    TqroCheckBoxController &controller = Controller(node);
    if (controller.FAutocheckingByMeCount > 0)
        return;
    TCounterRaise byMe(controller.FAutocheckingByMeCount);
    UpdateChildren(node);
    UpdateParent(node);
}

void TqroCheckTreeModel::UpdateChildren(const QModelIndex &node)
{
    const TqroCheckBoxController &controller = Controller(node);
    if (controller.FAutocheckingByChildCount > 0)
        return;
    const bool checked = Checked(node);
    const bool enabled = controller.Enabled();
    const QModelIndex parentNode = node.siblingAtColumn(0);
    for (int row = 0; row < rowCount(parentNode); ++row) {
        const QModelIndex child = index(row, 0, parentNode);
        if (FProperties->AutoCheckUncheck) {
            TCounterRaise byParent(Controller(child).FAutocheckingByParentCount);
            SetChecked(child, checked);
        }
        if (FProperties->AutoEnableDisable) {
            TCounterRaise byParent(Controller(child).FAutocheckingByParentCount);
            SetEnabled(child, enabled);
        }
    }
}

void TqroCheckTreeModel::UpdateParent(const QModelIndex &node)
{
    const QModelIndex parentNode = parent(node.siblingAtColumn(0));
    if (Controller(node).FAutocheckingByParentCount > 0 || !FProperties->AutoCheckUncheck || !parentNode.isValid())
        return;
    TCounterRaise byChild(Controller(parentNode).FAutocheckingByChildCount);
    CheckNeedToBeGreyed(parentNode);
}

void TqroCheckTreeModel::CheckNeedToBeGreyed(const QModelIndex &node)
{
    const int count = rowCount(node);
    const bool first = count > 0 ? Checked(index(0, 0, node)) : Checked(node);
    bool mixed = false;
    for (int row = 0; row < count && !mixed; ++row) {
        const QModelIndex child = index(row, 0, node);
        mixed = Checked(child) != first || Grayed(child);
    }
    if (FProperties->ShowGreyedIfNotAllChildsChecked) {
        if (mixed)
            SetGrayed(node, true);
        else
            SetChecked(node, first);
    } else {
        SetChecked(node, mixed || first);
    }
}

QVariant TqroCheckTreeModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::CheckStateRole)
        return TqroTreeModel::data(index, role);
    if (!FProperties->ShowCheckBox || index.column() != 0 || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const int state = GetCheckBoxState(index);
    return state == TqroCheckBoxController::csGrayed ? Qt::PartiallyChecked
           : state == TqroCheckBoxController::csChecked ? Qt::Checked
                                                         : Qt::Unchecked;
}

bool TqroCheckTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole)
        return TqroTreeModel::setData(index, value, role);
    if (!FProperties->ShowCheckBox || index.column() != 0 || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
        !Enabled(index))
        return false;
    const auto state = Qt::CheckState(value.toInt());
    if (state == Qt::PartiallyChecked)
        SetGrayed(index, true);
    else
        SetChecked(index, state == Qt::Checked);
    return true;
}

Qt::ItemFlags TqroCheckTreeModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = TqroTreeModel::flags(index);
    if (!FProperties->ShowCheckBox || index.column() != 0 || !index.isValid())
        return result;
    const auto found = FControllers.find(RecordHandle(index));
    if (found == FControllers.end() || found->second.Enabled())
        result |= Qt::ItemIsUserCheckable;
    return result;
}

// --- TqroVirtualTreeListEx ---

TqroTreeModel *TqroVirtualTreeListEx::CreateTreeModel(TqroDataSource *source)
{
    auto *model = new TqroCheckTreeModel(source, &FTreeListPropertiesEx, this);
    return model;
}

void TqroVirtualTreeListEx::SetShowCheckBox(bool value)
{
    if (value == FTreeListPropertiesEx.ShowCheckBox)
        return;
    FTreeListPropertiesEx.ShowCheckBox = value;
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void TqroVirtualTreeListEx::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Space || !FTreeListPropertiesEx.ShowCheckBox || !CheckTreeModel() ||
        !selectionModel()) {
        TqroVirtualTreeList::keyPressEvent(event);
        return;
    }
    // The view's own handling of Space would toggle the current node's box through the delegate:
    // only its selection part runs (Space selects the current node, Ctrl+Space toggles it).
    if (const QModelIndex current = currentIndex(); current.isValid()) {
        QItemSelectionModel::SelectionFlags command = selectionCommand(current, event);
        // Toggle spelled out: a toggled range splits the selection's other ranges by row alone.
        if (command & QItemSelectionModel::Toggle)
            command = (command & ~QItemSelectionModel::Toggle) |
                      (selectionModel()->isSelected(current) ? QItemSelectionModel::Deselect : QItemSelectionModel::Select);
        selectionModel()->select(current, command);
    }
    // Every selected node toggles, as on a click.
    const QModelIndexList selected = selectionModel()->selectedRows();
    for (const QModelIndex &node : selected) {
        if (CheckTreeModel()->Enabled(node))
            CheckTreeModel()->Toggle(node);
    }
    event->accept();
}
