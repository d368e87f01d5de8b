/*
 * Builds the tree controls that narrow a product list: a group tree with one current group, and
 * check mark trees for product selections, concepts and menu planners. In the check mark trees a
 * user's click arrives in the node's setData and is passed to the frame's OnClickTreeItem, which
 * decides the marks of the node, its root and its children. The code's own mark changes run under
 * FSettingState, so they do not come back as clicks. The concept and planner trees turn their
 * marks into a bit set and flags in UpdateFilter before they call their listener.
 */
#include "products/SelectionFrames.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/TallricMenuPlanners.h"
#include "foundation/classConceptList.h"
#include "foundation/qDataSources.h"
#include "products/GroupsList.h"
#include "products/ProductSelections.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The root values are negative so that they cannot equal the ID of an entry with a bit in the
// filter set, which is 1 or more.
constexpr int AllRootData = -1;
constexpr int NotConnectedRootData = -2;
// The selection root that AddCategoryFilter can lock.
constexpr int CategoryRoot = 3;

// The group tree shows the root and the groups that are not deleted.
class TGroupSelectorFilter : public TqBaseFilter {
public:
    bool Accept(TqObject *object) override
    {
        // The root, ID 0, passes before the cast, so l_Deleted is read only from the other
        // objects, which must be groups.
        return object && (object->ID() == 0 || !static_cast<TCustomGroupData *>(object)->l_Deleted);
    }
};

QVBoxLayout *FillingLayout(QWidget *frame)
{
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}
} // namespace

// ---- TGroupSelector ----

TGroupSelector::TGroupSelector(QWidget *parent, TGroupsList *groups)
    : QFrame(parent), FGroups(groups ? groups : GroupsList()), FFilter(std::make_unique<TGroupSelectorFilter>())
{
    TreeList = new QTreeView(this);
    TreeList->setObjectName(QStringLiteral("TreeList"));
    FillingLayout(this)->addWidget(TreeList);
    FDataSource = std::make_unique<TqTreeDataSource>(FGroups);
    FDataSource->SetColumns({{2, zrTranslate(QStringLiteral("Name"))}, {1, zrTranslate(QStringLiteral("ID"))}});
    FDataSource->SetFilter(FFilter.get());
    TreeList->setModel(FDataSource.get());
    // Must follow setModel, which creates the selection model this signal comes from.
    connect(TreeList->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!FSelecting && OnSelectGroup)
            OnSelectGroup(GetSelectedGroupID());
    });
    const QModelIndex first = FDataSource->index(0, 0);
    if (first.isValid()) {
        TreeList->expand(first);
        TreeList->setCurrentIndex(first);
    }
}

TGroupSelector::~TGroupSelector()
{
    // The view is a child widget and outlives this class's members, so it is detached before the
    // data source is destroyed.
    TreeList->setModel(nullptr);
}

int TGroupSelector::GetSelectedGroupID() const
{
    const TqObject *group = FDataSource->ObjectOfIndex(TreeList->currentIndex());
    // 0 means the root or no current node; GetGroupData gives null for both.
    return group ? group->ID() : 0;
}

TGroupData *TGroupSelector::GetGroupData() const
{
    const int id = GetSelectedGroupID();
    return id != 0 && FGroups ? FGroups->SeekGroup(id) : nullptr;
}

void TGroupSelector::SetSelectedGroupID(int value)
{
    TGroupData *group = FGroups ? FGroups->SeekGroup(value) : nullptr;
    const QModelIndex node = group ? FDataSource->IndexOfObject(group) : QModelIndex();
    // An unknown group, or one without a node in the filtered tree, leaves the current selection
    // as it is.
    if (!node.isValid())
        return;
    // Keeps OnSelectGroup quiet while code moves the selection; without it a caller setting the
    // group would get its own change back as a user's choice.
    FSelecting = true;
    TreeList->setCurrentIndex(node);
    FSelecting = false;
    TreeList->scrollTo(node);
}

// ---- TStateImageTreeFrame ----

// A node whose check mark, when the view writes it (a click on the mark, the space key), goes
// to the frame's click handling instead.
class TStateImageTreeItem : public QTreeWidgetItem {
public:
    TStateImageTreeItem(TStateImageTreeFrame &frame) : FFrame(frame) {}
    void setData(int column, int role, const QVariant &value) override
    {
        // The value the view wants to write is dropped: OnClickTreeItem works out the new state
        // from the old one and stores it through SetNodeChecked, whose write passes this test
        // because FSettingState is set. A frame can thus refuse a click simply by returning.
        if (role == Qt::CheckStateRole && column == 0 && !FFrame.FSettingState) {
            FFrame.OnClickTreeItem(this, QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
            return;
        }
        QTreeWidgetItem::setData(column, role, value);
    }

private:
    TStateImageTreeFrame &FFrame;
};

TStateImageTreeFrame::TStateImageTreeFrame(QWidget *parent) : QFrame(parent)
{
    TreeList = new QTreeWidget(this);
    TreeList->setObjectName(QStringLiteral("TreeList"));
    TreeList->setColumnCount(2);
    TreeList->setHeaderHidden(true);
    TreeList->setColumnHidden(1, true);
    FillingLayout(this)->addWidget(TreeList);
    // Without tracking, move events arrive only while a button is down. Mouse events go to the
    // viewport, so both the tracking and the event filter belong there.
    TreeList->viewport()->setMouseTracking(true);
    TreeList->viewport()->installEventFilter(this);
}

const QCursor &TStateImageTreeFrame::crMarkCursor()
{
    // A tick with its hot spot at the tip of the short stroke.
    static const QCursor cursor = [] {
        // Drawn on the first call and then kept; a pixmap needs the GUI application to exist by
        // that time.
        QPixmap tick(32, 32);
        tick.fill(Qt::transparent);
        QPainter painter(&tick);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPolygon stroke({QPoint(2, 12), QPoint(8, 20), QPoint(20, 2)});
        // The wide white stroke goes first and shows as an outline around the thin black one,
        // which keeps the tick visible on dark rows.
        painter.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(stroke);
        painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(stroke);
        painter.end();
        return QCursor(tick, 2, 12);
    }();
    return cursor;
}

bool TStateImageTreeFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != TreeList->viewport() || (event->type() != QEvent::MouseMove && event->type() != QEvent::Leave))
        return QFrame::eventFilter(watched, event);
    // Stays false for a Leave event, so the normal cursor comes back when the mouse leaves the
    // tree.
    bool overMark = false;
    if (event->type() == QEvent::MouseMove) {
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        const QModelIndex index = TreeList->indexAt(at);
        if (index.isValid() && index.column() == 0 && (index.flags() & Qt::ItemIsUserCheckable)) {
            // The style is asked where it draws the mark. It reserves room for one only when
            // HasCheckIndicator is set, and both the row rectangle and the mouse position are in
            // viewport coordinates.
            QStyleOptionViewItem option;
            option.initFrom(TreeList);
            option.rect = TreeList->visualRect(index);
            option.features |= QStyleOptionViewItem::HasCheckIndicator;
            overMark = TreeList->style()
                           ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, TreeList)
                           .contains(at);
        }
    }
    if (overMark)
        TreeList->viewport()->setCursor(crMarkCursor());
    else
        TreeList->viewport()->unsetCursor();
    return QFrame::eventFilter(watched, event);
}

int TStateImageTreeFrame::NodeData(const QTreeWidgetItem *node)
{
    return node ? node->data(0, Qt::UserRole).toInt() : 0;
}

bool TStateImageTreeFrame::NodeChecked(const QTreeWidgetItem *node)
{
    return node && node->checkState(0) == Qt::Checked;
}

QTreeWidgetItem *TStateImageTreeFrame::AddNode(QTreeWidgetItem *parent, const QString &caption, int data, bool checked)
{
    auto *node = new TStateImageTreeItem(*this);
    // setCheckState ends in setData, which would otherwise treat this first mark as a click on a
    // node that is not yet in the tree.
    FSettingState = true;
    node->setText(0, caption);
    node->setText(1, QString::number(data));
    node->setData(0, Qt::UserRole, data);
    // No automatic tristate: Qt does not tie a root's mark to its children, so OnClickTreeItem
    // alone sets that relation.
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    FSettingState = false;
    if (parent)
        parent->addChild(node);
    else
        TreeList->addTopLevelItem(node);
    return node;
}

void TStateImageTreeFrame::SetNodeChecked(QTreeWidgetItem *node, bool checked)
{
    FSettingState = true;
    node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    FSettingState = false;
}

QTreeWidgetItem *TStateImageTreeFrame::RootNode(int data) const
{
    for (int index = 0; index < TreeList->topLevelItemCount(); ++index)
        if (NodeData(TreeList->topLevelItem(index)) == data)
            return TreeList->topLevelItem(index);
    return nullptr;
}

// ---- TProductSelector ----

TProductSelector::TProductSelector(QWidget *parent, const TProductSelections *selections)
    : TStateImageTreeFrame(parent), FSelections(selections ? selections : &ProductSelections())
{
    LoadSelectors();
    if (DravikSettings().ExpandSelector)
        TreeList->expandAll();
}

QTreeWidgetItem *TProductSelector::AddRoot(int root)
{
    // A selection without entries gets no root, so RootNode can return null for it.
    const TSelectionList *list = FSelections->List(root);
    if (!list || list->isEmpty())
        return nullptr;
    const TDravikData &settings = DravikSettings();
    const QString titles[] = {settings.BrandTitle, settings.DepartmentTitle, settings.CategoryTitle,
                              settings.VareityTitle};
    // Roots 1 to 4 use the translated titles, 5 to 8 the ProdSelector texts as they stand: root 3
    // takes titles[2], root 6 takes ProdSelector[1].
    const QString caption = root <= 4 ? zrTranslate(titles[root - 1]) : settings.ProdSelector[size_t(root - 5)];
    QTreeWidgetItem *node = AddNode(nullptr, caption, root, false);
    for (const TSelectionEntry &entry : *list)
        AddNode(node, entry.Text, entry.ID, false);
    if (root == CategoryRoot)
        FCategoryRootItem = node;
    return node;
}

void TProductSelector::LoadSelectors()
{
    TreeList->clear();
    FCategoryRootItem = nullptr;
    for (int root = 1; root <= 8; ++root)
        AddRoot(root);
}

void TProductSelector::RefreshList(int root)
{
    if (QTreeWidgetItem *old = RootNode(root)) {
        // AddRoot sets this pointer again only when the list has entries; with an empty list it
        // would be left pointing at the deleted node.
        if (old == FCategoryRootItem)
            FCategoryRootItem = nullptr;
        delete old;
    }
    // The new root is added at the end of the tree with all marks cleared, so roots must be found
    // by their data and not by their position.
    AddRoot(root);
}

bool TProductSelector::GetSelectedNodes(int root, QList<int> &list) const
{
    list.clear();
    const QTreeWidgetItem *node = RootNode(root);
    // Covers a missing root too, since NodeChecked is false for null.
    if (!NodeChecked(node))
        return false;
    for (int index = 0; index < node->childCount(); ++index)
        if (NodeChecked(node->child(index)))
            list << NodeData(node->child(index));
    // True with an empty list is possible: a plain click on a root checks it without checking its
    // entries.
    return true;
}

void TProductSelector::Reset()
{
    // Clears a locked category as well and does not call FOnSelectionChanged, so a caller that
    // depends on the marks has to refilter itself.
    for (int index = 0; index < TreeList->topLevelItemCount(); ++index) {
        QTreeWidgetItem *root = TreeList->topLevelItem(index);
        SetNodeChecked(root, false);
        for (int child = 0; child < root->childCount(); ++child)
            SetNodeChecked(root->child(child), false);
    }
}

void TProductSelector::AddCategoryFilter(int id)
{
    if (id == -1)
        return;
    // The old lock must go first, because OnClickTreeItem refuses clicks under a locked category
    // root. The new lock is set only after the entry has been found and checked. An ID of -1
    // returns earlier and keeps the lock unchanged.
    CategoryReadOnly = false;
    if (!FCategoryRootItem)
        return;
    for (int index = 0; index < FCategoryRootItem->childCount(); ++index) {
        QTreeWidgetItem *entry = FCategoryRootItem->child(index);
        if (NodeData(entry) != id)
            continue;
        // Checked, not toggled: a category already chosen stays chosen.
        if (!NodeChecked(entry))
            OnClickTreeItem(entry, false);
        CategoryReadOnly = true;
        return;
    }
}

void TProductSelector::OnClickTreeItem(QTreeWidgetItem *node, bool ctrl)
{
    if (!node)
        return;
    QTreeWidgetItem *root = node->parent() ? node->parent() : node;
    if (CategoryReadOnly && root == FCategoryRootItem)
        return;
    const bool checked = !NodeChecked(node);
    SetNodeChecked(node, checked);
    // Checking an entry also checks its root, but clearing the last entry leaves the root checked.
    // Clearing a root clears all its entries; checking it reaches them only with Ctrl. With three
    // entries, a plain click on the root gives one mark, Ctrl and click gives four.
    if (node != root) {
        if (checked)
            SetNodeChecked(root, true);
    } else if (!checked || ctrl) {
        for (int index = 0; index < root->childCount(); ++index)
            SetNodeChecked(root->child(index), checked);
    }
    if (FOnSelectionChanged)
        FOnSelectionChanged(node);
}

// ---- TConnectionFilterTree ----

TConnectionFilterTree::~TConnectionFilterTree() = default;

QTreeWidgetItem *TConnectionFilterTree::FirstRoot() const
{
    return TreeList->topLevelItemCount() > 0 ? TreeList->topLevelItem(0) : nullptr;
}

QTreeWidgetItem *TConnectionFilterTree::LastRoot() const
{
    // With a single root this is the same node as FirstRoot, so UpdateFilter tests the first
    // root's data before it reads entries from it.
    const int count = TreeList->topLevelItemCount();
    return count > 0 ? TreeList->topLevelItem(count - 1) : nullptr;
}

void TConnectionFilterTree::OnClickTreeItem(QTreeWidgetItem *node, bool)
{
    if (!node)
        return;
    const bool checked = !NodeChecked(node);
    SetNodeChecked(node, checked);
    if (QTreeWidgetItem *root = node->parent()) {
        // The root is checked exactly when all its entries are: clearing one of three concepts
        // clears "All concepts", and checking it again restores the mark.
        bool all = root->childCount() > 0;
        for (int index = 0; index < root->childCount() && all; ++index)
            all = NodeChecked(root->child(index));
        // Written without touching the other entries, unlike a click on the root itself, which
        // copies its mark to each of them.
        SetNodeChecked(root, all);
    } else if (NodeData(node) == AllRootData) {
        for (int index = 0; index < node->childCount(); ++index)
            SetNodeChecked(node->child(index), checked);
    }
    // Comes before the listener, which can then read the set and the flags for the new marks.
    UpdateFilter();
    if (OnSelectionChanged)
        OnSelectionChanged(node);
}

void TConnectionFilterTree::UpdateFilter()
{
    QTreeWidgetItem *first = FirstRoot();
    QTreeWidgetItem *last = LastRoot();
    if (FFilter) {
        FFilter->Reset(0);
        // The entry with ID n uses bit n - 1: checked entries 1 and 3 set bits 0 and 2. IDs below
        // 1 have no bit and are left out.
        if (first && NodeData(first) == AllRootData)
            for (int index = 0; index < first->childCount(); ++index)
                if (const int id = NodeData(first->child(index)); id > 0 && NodeChecked(first->child(index)))
                    FFilter->SetBit(id - 1, true);
    }
    FInclNotConnected = NodeChecked(last);
    FAllSelected = NodeChecked(first);
    // Both roots must be checked for no filtering. With all concepts checked but "Not connected"
    // cleared, FAllSelected and FIsFiltered are both true.
    FIsFiltered = !(NodeChecked(first) && NodeChecked(last));
}

// ---- TFrameConcepts ----

TFrameConcepts::TFrameConcepts(QWidget *parent, const TConceptList *concepts)
    : TConnectionFilterTree(parent), FConcepts(concepts ? concepts : &ConceptList())
{
    // Hiding does not stop the loading below; the tree and its set are built either way.
    setHidden(!DravikSettings().UseOfConcepts());
    LoadConcepts();
}

void TFrameConcepts::LoadConcepts()
{
    LoadConcepts(*FConcepts);
}

void TFrameConcepts::LoadConcepts(const TConceptList &concepts)
{
    TreeList->clear();
    // Without concepts no set is made: UpdateFilter then writes no bits and AssignAFilter returns
    // at once.
    FFilter.reset();
    const bool any = concepts.Count() > 0;
    if (any) {
        QTreeWidgetItem *all = AddNode(nullptr, zrTranslate(QStringLiteral("All concepts")), AllRootData, true);
        for (int index = 0; index < concepts.Count(); ++index)
            AddNode(all, zrTranslate(concepts.Concepts(index)->Name()), concepts.Concepts(index)->ID(), true);
    }
    AddNode(nullptr, zrTranslate(QStringLiteral("Not connected to a concept")), NotConnectedRootData, true);
    if (!any)
        return;
    TreeList->expandAll();
    // Sized by the highest ID and not by the count, as IDs may have gaps: concepts 2 and 7 use
    // bits 1 and 6, so seven bits are needed.
    FFilter = std::make_unique<TQBits>(concepts.MaxConceptId());
    UpdateFilter();
}

void TFrameConcepts::AssignAFilter(const TQBits &AFilter)
{
    QTreeWidgetItem *first = FirstRoot();
    // Nothing to assign to: the marks stay and the listener is not called.
    if (!first || !FFilter || first->childCount() == 0)
        return;
    FFilter->Assign(AFilter);
    // Both roots are cleared whatever the bits say, so an assigned set counts as filtered even
    // when it holds every concept.
    SetNodeChecked(first, false);
    SetNodeChecked(LastRoot(), false);
    // Every entry shows its bit, so that the tree and the set agree.
    for (int index = 0; index < first->childCount(); ++index) {
        const int bit = NodeData(first->child(index)) - 1;
        // An entry past the end of the given set shows as unchecked: ID 9 needs bit 8, which a set
        // of eight bits does not have.
        SetNodeChecked(first->child(index), bit >= 0 && bit < AFilter.Size() && AFilter.GetBit(bit));
    }
    // The flags UpdateFilter would read from two cleared roots. They are set directly because
    // UpdateFilter would also rebuild the set from the tree, losing any bit that has no entry.
    FInclNotConnected = false;
    FAllSelected = false;
    FIsFiltered = true;
    if (OnSelectionChanged)
        OnSelectionChanged(first);
}

// ---- TFrameMenuPlannerFilter ----

TFrameMenuPlannerFilter::TFrameMenuPlannerFilter(QWidget *parent) : TConnectionFilterTree(parent)
{
    // Stays hidden until SetLoadDoduZadods gets a planner list that is not empty.
    hide();
}

void TFrameMenuPlannerFilter::LoadPlanners()
{
    TreeList->clear();
    QTreeWidgetItem *all = AddNode(nullptr, zrTranslate(QStringLiteral("All planners")), AllRootData, true);
    if (FPlanners)
        for (int index = 0; index < FPlanners->Count(); ++index)
            AddNode(all, zrTranslate(FPlanners->GetPlannerName(index)), FPlanners->GetID(index), true);
    AddNode(nullptr, zrTranslate(QStringLiteral("Not connected to a planner")), NotConnectedRootData, true);
    TreeList->expandAll();
    // Fifty bits cover planner IDs 1 to 50, since ID n uses bit n - 1.
    FFilter = std::make_unique<TQBits>(50);
    UpdateFilter();
}

void TFrameMenuPlannerFilter::SetLoadDoduZadods(TLoadDoduZadods value)
{
    FLoadDoduZadods = std::move(value);
    // The loader runs at once, not on first use. No loader, or a null result, leaves the earlier
    // planners, tree and visibility as they were.
    TTallricMenuPlanners *planners = FLoadDoduZadods ? FLoadDoduZadods() : nullptr;
    if (!planners)
        return;
    // The list itself is not copied, and LoadPlanners reads names and IDs through this pointer, so
    // it must still be valid at each such call.
    FPlanners = planners;
    setHidden(planners->Count() == 0);
    // An empty list only hides the frame; the tree and the set keep their last contents.
    if (planners->Count() > 0)
        LoadPlanners();
}
