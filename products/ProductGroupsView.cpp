/*
 * Shows the product groups as a filtered tree and lets the user add, change and mark them deleted.
 * The widgets and the data source are built first; AfterConstruction then applies the filter,
 * restores the layout and opens the groups table. The check box and the business unit ticks both
 * lead to ApplyFilter, which fills the shared filter object and refreshes the tree. Add and Change
 * pass a group to the editor and tell the group list only after it reports success, while Delete
 * writes a whole branch to the table itself. The focused tree node decides which group a command
 * works on.
 */
#include "products/ProductGroupsView.h"

#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "foundation/qroTreeListEx.h"
#include "products/GroupEditor.h"
#include "products/GroupStore.h"
#include "products/GroupsList.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QFont>
#include <QHeaderView>
#include <QMainWindow>
#include <QSet>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace ProductGroupsViewDetail {

// Groups of more than four digits are on the third level of an old-format table, the deepest.
constexpr int OldFormatDeepestParent = 9999;

// The business units of the installation, every one ticked at first.
class TGroupUnitsCheckSource : public TCheckTreeDataSource {
public:
    TGroupUnitsCheckSource()
    {
        AddSpecialRows(false, {});
        // Without a station list the tree simply gets no unit rows, and AllTicked then holds
        // because nothing can be unticked.
        if (const TPosList *stations = DravikSettings().PosStations())
            for (const auto &unit : stations->Businesses)
                AddObjectRow(0, unit->ID + BUSINESS_UNIT_ID_OFFSET, unit->Name, unit->ID, 0);
        Arrange();
    }
    // The ticked units; all of them when every unit is ticked.
    QList<int> TickedUnits() const
    {
        QList<int> units;
        // A row counts as ticked when its number is missing from FUnticked, so the result is built
        // from the rows and not from the set.
        for (const TCheckTreeRow *row : ObjectRows())
            if (!FUnticked.contains(row->Number))
                units << row->Number;
        return units;
    }
    bool AllTicked() const { return FUnticked.isEmpty(); }

protected:
    QVariant GetRowCheck(const TCheckTreeRow &row) const override { return !FUnticked.contains(row.Number); }
    void SetRowCheck(const TCheckTreeRow &row, bool value) override
    {
        // An ordinary row changes just its own number in the set. The row that stands for all
        // units falls through to the code below.
        if (row.Handle != ALL_NODE_HANDLE) {
            if (value)
                FUnticked.remove(row.Number);
            else
                FUnticked.insert(row.Number);
            return;
        }
        // Clearing comes first for both directions: ticking the row for all units is then
        // finished, and unticking it fills the set anew with the number of every unit row.
        FUnticked.clear();
        if (!value)
            for (const TCheckTreeRow *unit : ObjectRows())
                FUnticked.insert(unit->Number);
    }

private:
    // Holding the unticked numbers instead of the ticked ones makes the empty set mean "all
    // ticked", which is the starting state and what AllTicked tests.
    QSet<int> FUnticked;
};

// Dynamic property of the filter panel: ApplyFilter writes 0 while the filter is active and -1
// otherwise.
const char *const GroupsPanelImageProperty = "BarImageIndex";

} // namespace ProductGroupsViewDetail

using namespace ProductGroupsViewDetail;

// ---- TGroupsViewDataSource ----

QVariant TGroupsViewDataSource::data(const QModelIndex &index, int role) const
{
    // May be null, so the font and colour cases test it before use.
    const auto *group = static_cast<const TGroupData *>(ObjectOfIndex(index));
    switch (role) {
    case Qt::DisplayRole: {
        // The base class supplies the text, and the two percentage columns get a suffix: "19.00"
        // becomes "19.00 %". An empty text stays empty, so that no lone percent sign appears.
        const QVariant shown = TGroupDataSource::data(index, role);
        const int tag = index.isValid() ? GetItemHandle(index.column()) : 0;
        if ((tag == VatValue || tag == UpmarkValue) && !shown.toString().isEmpty())
            return shown.toString() + QStringLiteral(" %");
        return shown;
    }
    case Qt::FontRole: {
        // The default font is enough for a subgroup that is not deleted. The node with ID 0 also
        // leaves here, otherwise its parent ID of 0 could make it bold like a first-level group. A
        // deleted subgroup is struck out but not bold; a deleted first-level group is both.
        if (!group || (group->ParentID() != 0 && !group->l_Deleted) || group->ID() == 0)
            return {};
        QFont font;
        font.setBold(group->ParentID() == 0);
        font.setStrikeOut(group->l_Deleted);
        return font;
    }
    case Qt::ForegroundRole:
        return group && group->l_Deleted ? QVariant(QColor(0xAC, 0xA8, 0x99)) : QVariant();
    default:
        return TGroupDataSource::data(index, role);
    }
}

// ---- TProductGroupsView ----

TProductGroupsView::TProductGroupsView(QWidget *owner) : TFormCustomWithSidePanels(owner), FGroups(GroupsList())
{
    setObjectName(QStringLiteral("TProductGroupsView"));
    // The page asks itself, once it knows which groups the branch holds.
    SetDelConfirmation(false);

    // " Filter": deleted groups and business units.
    QDockWidget *panel = FilterPanel();
    panel->setWindowTitle(Translate(QStringLiteral(" Filter")));
    auto *body = new QWidget;
    ShowDeletedBox = new QCheckBox(Translate(QStringLiteral("Show deleted")));
    ShowDeletedBox->setObjectName(QStringLiteral("ShowDeletedBox"));
    // The frame takes over the check source; ApplyFilter reaches it again through DataSource() and
    // casts it back to this type, so the two places must agree.
    BusinessUnitsFrame = new TFrameCheckTree(std::make_unique<TGroupUnitsCheckSource>());
    BusinessUnitsFrame->setObjectName(QStringLiteral("BusinessUnitsFrame"));
    BusinessUnitsFrame->SetColumnCaption(Translate(QStringLiteral("Business units")));
    auto *panelLayout = new QVBoxLayout(body);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->addWidget(ShowDeletedBox);
    panelLayout->addWidget(BusinessUnitsFrame, 1);
    panel->setWidget(body);
    // Without an auto-hide edge the panel is shown docked, so that the filter can be reached.
    panel->show();
    DockingManager()->resizeDocks({panel}, {220}, Qt::Horizontal);

    Tree = new QTreeView;
    Tree->setObjectName(QStringLiteral("GroupsTree"));
    Tree->setUniformRowHeights(true);
    Tree->setAlternatingRowColors(true);
    Tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tree->header()->setSectionsMovable(true);
    // A click on a head sorts the groups within their parent; they open in key order.
    Tree->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Qt sorts at once by the header's current section when sorting is enabled, which is why the
    // indicator had to be set to -1 before this line.
    Tree->setSortingEnabled(true);
    auto *main = new QVBoxLayout(MainDockPanel());
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(Tree);

    // Columns and filter are in place before the tree gets the model, so the header already has
    // its sections when the widths are set below.
    FDataSource = std::make_unique<TGroupsViewDataSource>(FGroups);
    SetColumns();
    FGroupFilter = std::make_unique<TGroupFilter>();
    FGroupFilter->Groups = FGroups;
    // The data source gets a plain pointer. FGroupFilter keeps the ownership, and the destructor
    // takes the pointer back.
    FDataSource->SetFilter(FGroupFilter.get());
    Tree->setModel(FDataSource.get());
    // One width for each of the six columns of SetColumns, in the same order. The loop runs to
    // columnCount(), so a column added there needs a width here, or the array is read past its
    // end.
    const int widths[] = {260, 80, 200, 200, 80, 80};
    for (int section = 0; section < FDataSource->columnCount(); ++section)
        Tree->header()->resizeSection(section, widths[section]);

    // A double click is the same as the change command and obeys the same enable rule. It is
    // ignored while the editor is open.
    connect(Tree, &QAbstractItemView::doubleClicked, this, [this] {
        if (!FEditing && CommandEnable(CMD_CHANGE))
            Change();
    });
    connect(ShowDeletedBox, &QCheckBox::toggled, this, [this] { ApplyFilter(); });
    BusinessUnitsFrame->TreeList()->TreeListPropertiesEx().OnCheckDataChanged = [this] { ApplyFilter(); };
    // A group added to the list brings its node: the tree stays open.
    connect(FDataSource.get(), &QAbstractItemModel::modelReset, Tree, &QTreeView::expandAll);
    connect(FDataSource.get(), &QAbstractItemModel::rowsInserted, Tree, &QTreeView::expandAll);
}

// Members are destroyed in reverse order of declaration, so the filter goes before the data source
// that points to it, and the child widgets go after both. Both links are therefore cut here first.
TProductGroupsView::~TProductGroupsView()
{
    Tree->setModel(nullptr);
    FDataSource->SetFilter(nullptr);
}

void TProductGroupsView::AfterConstruction()
{
    TFormCustomWithSidePanels::AfterConstruction();
    ApplyFilter();
    KeepViewLayout(*Tree, FormName(), {objectName()});
    // The result is not needed here: a failure is logged and the page still shows the groups.
    // Delete calls the method again and reports the problem to the user.
    OpenGroupsTable();
    if (const QModelIndex first = FDataSource->index(0, 0); first.isValid())
        Tree->setCurrentIndex(first);
}

// Can be called repeatedly: an open table is kept, and a failed attempt leaves the way free for
// another one later.
bool TProductGroupsView::OpenGroupsTable()
{
    if (FGroupsTable.Active())
        return true;
    try {
        GroupStore::OpenGroups(FGroupsTable, DravikSettings().DataPath);
    } catch (const Exception &error) {
        Logger()->Log(QStringLiteral("The groups page could not open GROUPS.DBF: %1").arg(error.Message()), ltWarning);
        return false;
    }
    return true;
}

// Each tag is the value index that data() gets back through GetItemHandle, which is how it
// recognises the VAT and upmark columns. Captions are translated at the time of the call, so a
// language change has to run this again.
void TProductGroupsView::SetColumns()
{
    const auto caption = [](const char *text) { return Translate(QString::fromLatin1(text)); };
    FDataSource->SetColumns({
        {.Tag = 2, .Caption = caption("Description")},
        {.Tag = 1, .Caption = caption("Group ID"), .Kind = TqColumnKind::Integer},
        {.Tag = 3, .Caption = caption("Sale account")},
        {.Tag = 4, .Caption = caption("VAT account")},
        {.Tag = TGroupsViewDataSource::VatValue, .Caption = caption("VAT"), .Kind = TqColumnKind::Money, .Decimals = 2},
        {.Tag = TGroupsViewDataSource::UpmarkValue, .Caption = caption("Upmark"), .Kind = TqColumnKind::Money, .Decimals = 2},
    });
}

void TProductGroupsView::LanguageChanged(int languageIndex)
{
    TFormCustomWithSidePanels::LanguageChanged(languageIndex);
    SetColumns();
}

void TProductGroupsView::ApplyFilter()
{
    // Taken before the refresh, because hiding rows can move or clear the tree's current index.
    const TGroupData *focused = FocusedGroup();
    auto *units = static_cast<TGroupUnitsCheckSource *>(BusinessUnitsFrame->DataSource());
    FGroupFilter->ShowDeleted = ShowDeletedBox->isChecked();
    // With every unit ticked the unit test is switched off altogether. With none ticked it stays
    // on with an empty mask, which is a different state from no filter.
    FGroupFilter->BUActive = !units->AllTicked();
    quint64 mask = 0;
    for (int unit : units->TickedUnits())
        mask |= GroupStore::BusinessUnitBit(unit);
    // The mask is a set of bits and not a number: the low 32 bits are taken over unchanged, so a
    // set bit 31 makes BUMask negative.
    FGroupFilter->BUMask = qint32(quint32(mask));
    const bool set = FGroupFilter->Active();
    FilterPanel()->setProperty(GroupsPanelImageProperty, set ? 0 : -1);
    FilterPanel()->setWindowIcon(set ? style()->standardIcon(QStyle::SP_FileDialogContentsView) : QIcon());
    // The filter object is changed in place, so the data source must be told to test the groups
    // again; this comes after all its fields are set.
    FDataSource->RefreshFilter();
    Tree->expandAll();
    // When the group focused before is now hidden, or there was none, the first node gets the
    // focus, so that the commands have a group to work on.
    if (!FocusGroup(focused))
        if (const QModelIndex first = FDataSource->index(0, 0); first.isValid())
            Tree->setCurrentIndex(first);
}

TGroupData *TProductGroupsView::FocusedGroup() const
{
    return static_cast<TGroupData *>(FDataSource->ObjectOfIndex(Tree->currentIndex()));
}

bool TProductGroupsView::FocusGroup(const TGroupData *group)
{
    // A null group and a group hidden by the filter both end in an invalid index, and the focus
    // stays where it was.
    const QModelIndex node = group ? FDataSource->IndexOfObject(group) : QModelIndex();
    if (!node.isValid())
        return false;
    Tree->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Tree->scrollTo(node);
    return true;
}

TCommandSet TProductGroupsView::AccessibleCommands() const
{
    return EditCommands | NavigationCommands | QuitCommand;
}

// The node with ID 0 can take a new group, which then gets parent ID 0 and so stands on the first
// level, but it can not itself be changed or erased. Add makes further checks of its own, so an
// enabled command may still be refused there.
bool TProductGroupsView::GetCommandEnable(int command) const
{
    const TGroupData *group = FocusedGroup();
    switch (command) {
    case CMD_ADD: return group != nullptr;
    case CMD_CHANGE: return group && group->ID() > 0;
    case CMD_ERASE: return group && group->ID() > 0 && !group->l_Deleted;
    case CMD_QUIT: return TFormCustomWithSidePanels::GetCommandEnable(command);
    default: return false;
    }
}

// Up and down follow the visible nodes across the levels, not just those of one parent. First is
// possible exactly when previous is, and last exactly when next is.
bool TProductGroupsView::CanNavigate(int direction) const
{
    const QModelIndex current = Tree->currentIndex();
    if (!current.isValid())
        return false;
    switch (direction) {
    case NAVIGATE_TYPE_FIRST:
    case NAVIGATE_TYPE_PREV: return Tree->indexAbove(current).isValid();
    case NAVIGATE_TYPE_NEXT:
    case NAVIGATE_TYPE_LAST: return Tree->indexBelow(current).isValid();
    default: return false;
    }
}

void TProductGroupsView::Navigate(int direction)
{
    QModelIndex target = Tree->currentIndex();
    switch (direction) {
    case NAVIGATE_TYPE_FIRST: target = FDataSource->index(0, 0); break;
    case NAVIGATE_TYPE_PREV: target = Tree->indexAbove(target); break;
    case NAVIGATE_TYPE_NEXT: target = Tree->indexBelow(target); break;
    case NAVIGATE_TYPE_LAST:
        // The last visible node may lie several levels deep, so the tree is walked down row by
        // row. On the bottom row the loop does not run and the target remains the current node.
        for (QModelIndex below = Tree->indexBelow(target); below.isValid(); below = Tree->indexBelow(below))
            target = below;
        break;
    default: return;
    }
    if (!target.isValid())
        return;
    Tree->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Tree->scrollTo(target);
}

// Creates a subgroup of the focused group. A fashion group as parent brings an error message,
// while a parent such as 12345 in an old-format list ends the call silently. The new group joins
// the list only once the editor has stored it.
void TProductGroupsView::Add()
{
    TGroupData *parent = FocusedGroup();
    if (!parent || FEditing || !FGroups)
        return;
    if (parent->Fashion == 1) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Can not add subgroup to fashion group")), MessageBoxes::CancelButton);
        return;
    }
    // Old-format keys carry their parents: three levels is as deep as they go.
    if (FGroups->OldFormat && parent->ID() > OldFormatDeepestParent)
        return;
    std::unique_ptr<TqObject> made = FGroups->CreateItem();
    auto *group = static_cast<TGroupData *>(made.get());
    // The new group starts with the parent's data. ID and parent ID must be set after Assign,
    // which could otherwise overwrite them.
    group->Assign(*parent);
    group->SetID(0);
    group->SetParentID(parent->ID());
    // The editor may process events while it is open; the flag keeps a double click or another Add
    // or Change from starting a second edit.
    FEditing = true;
    const bool stored = GroupEditor()->Add(*group);
    FEditing = false;
    // On cancel or failure the new group is still owned by `made` and goes with it.
    if (!stored)
        return;
    // Ownership passes to the list; `group` still points to the same object and is used for the
    // focus below.
    FGroups->Add(std::move(made));
    Tree->expandAll();
    FocusGroup(group);
}

// The editor works on the listed group itself, so no copy has to be written back; the list is only
// told that its data changed. The focus is set again because the node may have moved.
void TProductGroupsView::Change()
{
    TGroupData *group = FocusedGroup();
    if (!group || group->ID() <= 0 || FEditing || !FGroups)
        return;
    FEditing = true;
    const bool changed = GroupEditor()->Change(*group);
    FEditing = false;
    if (!changed)
        return;
    FGroups->DataChanged(group);
    FocusGroup(group);
}

void TProductGroupsView::Delete()
{
    TGroupData *focused = FocusedGroup();
    if (!focused || focused->ID() <= 0 || focused->l_Deleted || !FGroups)
        return;
    QList<TGroupData *> branch;
    FGroups->GetBranch(focused, branch);
    // Groups deleted earlier are left out, so they are not written a second time.
    branch.removeIf([](const TGroupData *group) { return group->l_Deleted; });
    // The question comes last, when it is certain that there is something to delete.
    if (branch.isEmpty() || !CanDelete())
        return;
    if (!OpenGroupsTable()) {
        MessageBoxes::ShowError(CanNotText(Translate(QStringLiteral("delete the group")),
                                           Translate(QStringLiteral("The groups table can not be opened."))),
                                MessageBoxes::OkButton);
        return;
    }
    // The focus goes to the node after the branch when the branch leaves the tree.
    const TGroupData *next = nullptr;
    // Must run before the write, while the branch still has its nodes. The walk goes down the
    // visible rows and stops at the first group outside the branch; `next` stays null when the
    // branch is the end of the tree.
    for (QModelIndex below = Tree->indexBelow(Tree->currentIndex()); below.isValid() && !next; below = Tree->indexBelow(below)) {
        auto *group = static_cast<TGroupData *>(FDataSource->ObjectOfIndex(below));
        if (!branch.contains(group))
            next = group;
    }
    QString failure;
    // Pairs with EndUpdate below. The catch lies between the two, so a failed write still ends the
    // update, and its text is kept until the tree is in order again.
    FGroups->BeginUpdate();
    try {
        // The branch is one change; a group whose record is gone stays as it is.
        GroupStore::WriteGroupsDeleted(FGroupsTable, branch, *FGroups);
    } catch (const std::exception &e) {
        failure = CanNotText(Translate(QStringLiteral("delete group %1")).arg(focused->KeyStr), QString::fromUtf8(e.what()));
    }
    FGroups->EndUpdate();
    // With deleted groups shown the focused group is still there and keeps the focus. Otherwise
    // ApplyFilter has moved to the first node, and `next` replaces that choice if there is one.
    ApplyFilter();
    if (!FocusGroup(focused))
        FocusGroup(next);
    if (!failure.isEmpty())
        MessageBoxes::ShowError(failure, MessageBoxes::OkButton);
}
