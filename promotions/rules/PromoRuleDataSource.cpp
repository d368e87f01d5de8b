/*
 * Serves a rule set as a Qt item tree and carries one editing session on it. A valid model index
 * holds a line handle as its internal pointer and the root handle stands for the invalid index, so
 * model calls, focus and repainting turn indexes into handles and back. Adding and deleting change
 * the handles and the rule set together. Ids of deleted lines gather in the delete lists until
 * Save passes them on, and the ids taken at construction let Cancel reload the stored state. The
 * delegate paints rows through their handles and routes mouse events to them.
 */
#include "promotions/rules/PromoRuleDataSource.h"

#include "promotions/rules/RuleEngine.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeView>

TPromoRuleDataSource::TPromoRuleDataSource(TRuleSet *ruleSet, QObject *parent)
    : TqTreeDataSource(nullptr, parent), FRootRuleHandle(std::make_unique<TRootRuleHandle>(ruleSet))
{
    FRootRuleHandle->SetDataSource(this);
    // A null or new set has no stored state to go back to. For a stored one the ids are taken
    // here, before an edit can remove a line from it.
    if (ruleSet && !ruleSet->GetNew())
        UndoLists().LoadFromRuleSet(*ruleSet);
}

TPromoRuleDataSource::~TPromoRuleDataSource()
{
    FUndoLists.reset();
    FDeleteLists.reset();
    FRootRuleHandle.reset();
}

void TPromoRuleDataSource::SetEditable(bool value)
{
    FEditable = value;
    TqTreeDataSource::SetEditable(value);
}

TRuleIdLists &TPromoRuleDataSource::DeleteLists()
{
    if (!FDeleteLists)
        FDeleteLists = std::make_unique<TRuleIdLists>();
    return *FDeleteLists;
}

TRuleIdLists &TPromoRuleDataSource::UndoLists()
{
    if (!FUndoLists)
        FUndoLists = std::make_unique<TRuleIdLists>();
    return *FUndoLists;
}

TRuleEngine *TPromoRuleDataSource::GetRuleEngine() const
{
    TRuleSet *set = FRootRuleHandle->RuleSet();
    return set ? set->RuleEngine() : nullptr;
}

// --- focus -------------------------------------------------------------------------------------

TLineRuleHandle *TPromoRuleDataSource::FocusedHandle() const
{
    return FSelection ? HandleOfIndex(FSelection->currentIndex()) : nullptr;
}

void TPromoRuleDataSource::SetFocus(TLineRuleHandle *handle)
{
    if (FSelection)
        FSelection->setCurrentIndex(IndexOfHandle(handle), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

TLineRuleHandle *TPromoRuleDataSource::GetRecordHandleByRuleSetLine(const TRuleSetLine *line) const
{
    return line ? FRootRuleHandle->FindHandleByRuleSetLine(line) : nullptr;
}

void TPromoRuleDataSource::FocusRecordByRuleSetLine(const TRuleSetLine *line)
{
    if (TLineRuleHandle *handle = GetRecordHandleByRuleSetLine(line))
        SetFocus(handle);
}

// --- editing -----------------------------------------------------------------------------------

TLineRuleHandle *TPromoRuleDataSource::AddNew(TRuleType *ruleType)
{
    if (!ruleType)
        throw ERuleEngineException(QStringLiteral("A rule type is required."));
    TRuleHandle *parent = FRootRuleHandle.get();
    // A focused nested-set line takes the new line as its child. With another kind of line
    // focused, the new one becomes its sibling; with no focus it goes to the root.
    if (TLineRuleHandle *focused = FocusedHandle()) {
        TRule *rule = focused->RuleSetLine() ? focused->RuleSetLine()->GetRule() : nullptr;
        parent = dynamic_cast<TRuleSetRule *>(rule) ? focused : focused->Parent();
    }
    TRuleSet *target = FRootRuleHandle->RuleSet();
    // The casts hold because a parent other than the root is a line whose rule is a TRuleSetRule:
    // either the test above found it so, or it already has the focused line below it.
    if (parent != FRootRuleHandle.get())
        target = static_cast<TRuleSetRule *>(static_cast<TLineRuleHandle *>(parent)->RuleSetLine()->GetRule())->GetRuleSet();
    if (!target)
        throw ERuleEngineException(QStringLiteral("There is no rule set to add the rule to."));
    TRuleEngine *engine = target->RuleEngine();

    auto line = std::make_unique<TRuleSetLine>(engine);
    line->Init();
    line->SetLogicalOperator(dynamic_cast<TLogicalRuleOperator *>(engine->LogicalOperators().FindOperator(otAnd)));

    const int row = parent->GetChildCount();
    // The new row is appended: with three children it is announced as row 3. The view is told
    // before the handle joins its parent.
    beginInsertRows(IndexOfHandle(parent), row, row);
    auto *handle = new TLineRuleHandle(FRootRuleHandle.get(), parent);
    try {
        handle->LoadRuleLine(line.get());
        handle->SetRuleType(ruleType);
    } catch (...) {
        // If setting the rule type throws, the announced insert is closed and the row removed
        // again, which keeps the view's row count right. The line has not been added to the set
        // yet, so the set stays as it was.
        endInsertRows();
        beginRemoveRows(IndexOfHandle(parent), row, row);
        parent->ExtractChild(handle).reset();
        endRemoveRows();
        throw;
    }
    TRuleSetLine *added = target->AddLine(std::move(line));
    handle->LoadRuleLine(added);
    endInsertRows();
    return handle;
}

void TPromoRuleDataSource::Delete()
{
    TLineRuleHandle *focused = FocusedHandle();
    if (!focused) {
        QApplication::beep();
        return;
    }
    // The row nearest to the deleted one: the next in its set, else the one before, else its
    // nested-set line.
    TRuleHandle *parent = focused->Parent();
    const int row = parent->IndexOfChild(focused);
    TLineRuleHandle *nearest = nullptr;
    if (row + 1 < parent->GetChildCount())
        nearest = parent->GetChild(row + 1);
    else if (row > 0)
        nearest = parent->GetChild(row - 1);
    else if (parent != FRootRuleHandle.get())
        nearest = static_cast<TLineRuleHandle *>(parent);
    // The neighbour is picked beforehand because this frees the focused handle. It is kept as a
    // handle, not a row number: when row 1 of 3 goes, the line from row 2 moves up to row 1 and is
    // still found.
    DeleteLine(focused);
    if (nearest)
        SetFocus(nearest);
}

void TPromoRuleDataSource::DeleteLine(TLineRuleHandle *item)
{
    TRuleHandle *parent = item->Parent();
    const int row = parent->IndexOfChild(item);
    if (TRuleSetLine *line = item->RuleSetLine()) {
        // The ids are read while the line still exists, and the handle lets go of the line before
        // it is deleted, so the handle is not left pointing at freed memory.
        DeleteLists().LoadFromRuleSetLine(*line);
        item->LoadRuleLine(nullptr);
        DeleteRuleSetLine(line);
    }
    beginRemoveRows(IndexOfHandle(parent), row, row);
    parent->ExtractChild(item).reset();
    endRemoveRows();
    // The new first line of the set shows no logical operator word.
    if (row == 0 && parent->GetChildCount() > 0)
        RepaintHandle(parent->GetChild(0));
}

void TPromoRuleDataSource::DeleteRuleSetLine(TRuleSetLine *line)
{
    // Holding the returned pointer keeps the line alive to the end of this method, as its rule is
    // still read and cleared below.
    std::unique_ptr<TRuleSetLine> owned = line->Delete();
    if (auto *nested = dynamic_cast<TRuleSetRule *>(line->GetRule()); nested && nested->GetRuleSet()) {
        TRuleSet *inner = nested->GetRuleSet();
        // The rule drops its set before the set is deleted, so that it does not point at a freed
        // one. DeleteRuleSet comes back here for its own lines, which takes deeper nesting down
        // too.
        nested->SetRuleSet(nullptr);
        DeleteRuleSet(inner);
    }
    line->SetRule(static_cast<TRule *>(nullptr));   // leaves the engine's rule list, freed
}

void TPromoRuleDataSource::DeleteRuleSet(TRuleSet *ruleSet)
{
    // A set met again while it is being deleted (a set holding itself) is left to that deletion.
    if (!FDeleting.insert(ruleSet).second)
        return;
    // Runs from the end because each deletion shortens the list: with three lines the order is 2,
    // 1, 0, and the indexes still to come stay right.
    for (int i = ruleSet->GetRuleCount() - 1; i >= 0; --i)
        DeleteRuleSetLine(ruleSet->GetLine(i));
    FDeleting.erase(ruleSet);
    TRuleSetList &sets = ruleSet->RuleEngine()->RuleSets();
    // Removed only if the engine's list holds this very object under its id; a different set found
    // under the same id stays in place.
    if (sets.FindKey(ruleSet->Id) == ruleSet)
        sets.Remove(ruleSet);
}

void TPromoRuleDataSource::ClearRules()
{
    beginResetModel();
    while (FRootRuleHandle->GetChildCount() > 0) {
        TLineRuleHandle *last = FRootRuleHandle->GetChild(FRootRuleHandle->GetChildCount() - 1);
        if (TRuleSetLine *line = last->RuleSetLine()) {
            DeleteLists().LoadFromRuleSetLine(*line);
            last->LoadRuleLine(nullptr);
            DeleteRuleSetLine(line);
        }
        FRootRuleHandle->ExtractChild(last).reset();
    }
    endResetModel();
}

bool TPromoRuleDataSource::GetModified() const
{
    // Deletions are checked apart from the set, since a deleted line is no longer in it. Testing
    // the pointer avoids creating the lists just by asking.
    if (FDeleteLists && !FDeleteLists->Empty())
        return true;
    TRuleSet *set = FRootRuleHandle->RuleSet();
    return set && set->HasModified();
}

void TPromoRuleDataSource::SaveDeletedItems(TRuleSaver &saver)
{
    if (FDeleteLists && !FDeleteLists->Empty())
        saver.SaveDeleted(*FDeleteLists);
}

void TPromoRuleDataSource::Save(TRuleSaver &saver)
{
    SaveDeletedItems(saver);
    TRuleSet *set = FRootRuleHandle->RuleSet();
    if (!set)
        return;
    if (set->GetRuleCount() > 0) {
        saver.SaveRuleSet(*set);
        return;
    }
    // A set without lines goes away: its owner then holds no rule set.
    DeleteLists().LoadFromRuleSet(*set);
    // Handles go first, then the root's link to the set, then the set itself, so nothing in the
    // tree refers to freed lines. The ids were collected above because they cannot be read
    // afterwards; the second SaveDeletedItems passes them on.
    beginResetModel();
    FRootRuleHandle->ClearChildren();
    FRootRuleHandle->SetRuleSet(nullptr);
    DeleteRuleSet(set);
    endResetModel();
    SaveDeletedItems(saver);
}

void TPromoRuleDataSource::Cancel(TRuleLoader &loader)
{
    beginResetModel();
    TRuleSet *set = FRootRuleHandle->RuleSet();
    FRootRuleHandle->ClearChildren();
    FRootRuleHandle->SetRuleSet(nullptr);
    if (set)
        DeleteRuleSet(set);
    endResetModel();
    // Reloading waits until the edited set is gone from memory. The root keeps no set afterwards,
    // so this source shows no rows and AddNew would throw.
    loader.ReloadRuleObject(UndoLists());
    UndoLists().Clear();
    DeleteLists().Clear();
}

// --- the model ---------------------------------------------------------------------------------

QVariant TPromoRuleDataSource::GetValue(int, int) const
{
    return QString();
}

// The sentences are edited through their words only: a value posted by the view changes nothing.
void TPromoRuleDataSource::SetValue(int, int, const QVariant &) {}

TLineRuleHandle *TPromoRuleDataSource::HandleOfIndex(const QModelIndex &index)
{
    // The index is not checked against a model, so it must come from this class. HandleOrRoot
    // makes that check for the parents passed to index and rowCount.
    return index.isValid() ? static_cast<TLineRuleHandle *>(index.internalPointer()) : nullptr;
}

const TRuleHandle *TPromoRuleDataSource::HandleOrRoot(const QModelIndex &index) const
{
    if (!index.isValid())
        return FRootRuleHandle.get();
    return index.model() == this ? HandleOfIndex(index) : nullptr;
}

QModelIndex TPromoRuleDataSource::IndexOfHandle(const TRuleHandle *handle, int column) const
{
    const auto *line = dynamic_cast<const TLineRuleHandle *>(handle);
    if (!line)
        return {};
    // A handle its parent does not list gives a negative row and so an invalid index. The root and
    // null have already left through the failed cast.
    const int row = line->Parent()->IndexOfChild(line);
    return row < 0 ? QModelIndex() : createIndex(row, column, const_cast<TLineRuleHandle *>(line));
}

void TPromoRuleDataSource::RepaintHandle(const TLineRuleHandle *handle)
{
    const QModelIndex first = IndexOfHandle(handle);
    if (first.isValid())
        emit dataChanged(first, first.siblingAtColumn(columnCount(first.parent()) - 1));
}

QModelIndex TPromoRuleDataSource::index(int row, int column, const QModelIndex &parent) const
{
    const TRuleHandle *owner = HandleOrRoot(parent);
    if (!owner || row < 0 || row >= owner->GetChildCount() || column < 0 || column >= columnCount(parent))
        return {};
    return createIndex(row, column, owner->GetChild(row));
}

QModelIndex TPromoRuleDataSource::parent(const QModelIndex &child) const
{
    TLineRuleHandle *handle = HandleOfIndex(child);
    // For a top-level line the parent handle is the root, which IndexOfHandle turns into the
    // invalid index Qt expects there.
    return handle ? IndexOfHandle(handle->Parent()) : QModelIndex();
}

int TPromoRuleDataSource::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const TRuleHandle *owner = HandleOrRoot(parent);
    return owner ? owner->GetChildCount() : 0;
}

int TPromoRuleDataSource::columnCount(const QModelIndex &) const
{
    return std::max(1, int(Columns().size()));
}

QVariant TPromoRuleDataSource::data(const QModelIndex &index, int role) const
{
    if (!HandleOfIndex(index) || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return GetValue(0, GetItemHandle(index.column()));
}

bool TPromoRuleDataSource::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!HandleOfIndex(index) || role != Qt::EditRole)
        return false;
    SetValue(0, GetItemHandle(index.column()), value);
    return true;
}

Qt::ItemFlags TPromoRuleDataSource::flags(const QModelIndex &index) const
{
    return HandleOfIndex(index) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// --- the delegate ------------------------------------------------------------------------------

TRuleSentenceDelegate::TRuleSentenceDelegate(QTreeView *view, TPromoRuleDataSource *source)
    : QStyledItemDelegate(view), FView(view), FSource(source)
{
    // Tracking makes moves arrive with no button held, which hovering needs. An item view gets its
    // mouse events through the viewport, so the filter sits there.
    view->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
}

void TRuleSentenceDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    TLineRuleHandle *handle = index.column() == 0 ? TPromoRuleDataSource::HandleOfIndex(index) : nullptr;
    if (!handle) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    QStyledItemDelegate::paint(painter, background, index);
    const TRuleTreeNode node{FView->isExpanded(index), handle->GetChildCount() > 0};
    painter->save();
    painter->setFont(option.font);
    if (!handle->DrawTreeListNode(node, *painter, option.rect.adjusted(2, 0, 0, 0)))
        QStyledItemDelegate::paint(painter, option, index);
    painter->restore();
}

bool TRuleSentenceDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (!FSource || watched != FView->viewport())
        return QStyledItemDelegate::eventFilter(watched, event);
    const auto type = event->type();
    if (type == QEvent::MouseMove || type == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        const QModelIndex index = FView->indexAt(at);
        TLineRuleHandle *handle = index.column() == 0 ? TPromoRuleDataSource::HandleOfIndex(index) : nullptr;
        if (type == QEvent::MouseMove) {
            if (handle)
                handle->TreeListMouseMove(FView->viewport(), mouse->modifiers(), at.x(), at.y());
            else {
                FSource->RootRuleHandle()->SetActiveRuleHandle(nullptr);
                FView->viewport()->unsetCursor();
            }
        } else if (handle && mouse->button() == Qt::LeftButton) {
            // This filter sees the press before the view does, so the current row may still be the
            // previous one. The event is then handed on and the view can select the row as usual.
            handle->TreeListMouseDown(FView->viewport(), mouse->modifiers(), at.x(), at.y());
        }
    } else if (type == QEvent::Leave) {
        // No moves arrive once the mouse has left, so the active handle and the cursor are reset
        // here.
        FSource->RootRuleHandle()->SetActiveRuleHandle(nullptr);
        FView->viewport()->unsetCursor();
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}
