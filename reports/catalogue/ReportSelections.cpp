/*
 * Edits one report filter through a period panel, two ticket edits and tabs that each hold a
 * check-box tree and sometimes an option box. SetSelector fills the panel, the ticket edits and
 * the active tab; another tab is loaded when it becomes active and saved into the filter when it
 * is left. The active tab and the ticket numbers reach the filter through UpdateSelection, so that
 * must run before the filter is read. Edits set the shared flag FChanged, while FLoading and
 * signal blockers keep the form's own changes to a tree from being handled as clicks.
 */
#include "reports/catalogue/ReportSelections.h"

#include "clients/SeekClientDlg.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/os/Exception.h"
#include "platform/ui/NavBar.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"
#include "products/SelectionFrames.h"
#include "platform/ui/NavBar.h"
#include "reports/catalogue/PeriodArrayFrame.h"
#include "reports/framework/DimensionHeader.h"
#include "reports/framework/FilterView.h"
#include "reports/framework/ProductsFilter.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/ReportPeriodFrame.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ReportSelectionsDetail {

// The names become the object names of the tree and the box as they stand; the caption and the box
// text go through Translate when the tab is built.
struct TTabDefinition {
    const char *Caption;
    const char *TreeName;
    const char *BoxName;   // null: the tab has no option box
    const char *BoxText;
};

// One tab per filter item, in filter-number order.
const std::array<TTabDefinition, TReportSelections::TabCount> Tabs = {{
    {"POS Systems", "PosTree", nullptr, nullptr},
    {"Users", "UsersTree", nullptr, nullptr},
    {"Products", "ProductsTree", "ProdOnlyCheckBox", "Selected products only"},
    {"Accounts", "AccountsTree", "AccountOnlyCheckBox", "Selected accounts only"},
    {"Payments", "PaymentsTree", "PayOnlyCheckBox", "Selected payments only"},
    {"Rep. cards", "RepCardTree", nullptr, nullptr},
    {"Staff cards", "StaffCardsTree", nullptr, nullptr},
    {"Tables", "TablesTree", nullptr, nullptr},
    {"Clients", "ClientsTree", "IncludeTotClientCheckBox", "Include not client tickets"},
    {"Rooms", "RoomsTree", nullptr, nullptr},
    {"Brand", "BrandTree", "BrandOnlyCheckBox", "Selected brands only"},
    {"Department", "DepartmentTree", "DepartOnlyCheckBox", "Selected departments only"},
    {"Category", "CategoryTree", "CategoryOnlyCheckBox", "Selected category only"},
    {"Variety", "VarietyTree", "VarietyOnlyCheckBox", "Selected variety only"},
    {"Dimension", "DimentionTree", "DimOnlyCheckBox", "Selected dimentions only"},
    {"Selector 1", "ProdSel1Tree", "Selector1CheckBox", "Selected only"},
    {"Selector 2", "ProdSel2Tree", "Selector2CheckBox", "Selected only"},
    {"Selector 3", "ProdSel3Tree", "Selector3CheckBox", "Selected only"},
    {"Selector 4", "ProdSel4Tree", "Selector4CheckBox", "Selected only"},
    {"Price level", "PriceLevelTree", nullptr, nullptr},
    {"Suppliers", "SupplierTree", nullptr, nullptr},
    {"Stocks", "StockTree", nullptr, nullptr},
    {"Concepts", "ConceptsTree", nullptr, nullptr},
    {"Remark", "RemarkTree", nullptr, nullptr},
}};

// These are places in Tabs counted from 0, and also filter item numbers: a row inserted higher up
// shifts them, and they must then be changed with it.
constexpr int ProductsTag = 2;
constexpr int ClientsTag = 8;
constexpr int FirstSelectorTag = 15;
const char *const TagProperty = "tallricFilterTag";

// Gives -1 for no page. A page without the property would read as 0, the tag of the first tab, so
// BuildTab sets it on every page it makes.
int TagOf(const QWidget *page)
{
    return page ? page->property(TagProperty).toInt() : -1;
}

// A node has a box only while the check state role holds a value. Testing that first matters
// because setCheckState on a node without one would make a box appear.
bool BoxUsable(const QTreeWidgetItem &node)
{
    return node.data(0, Qt::CheckStateRole).isValid() && node.flags().testFlag(Qt::ItemIsUserCheckable)
        && node.flags().testFlag(Qt::ItemIsEnabled);
}

// Goes down through every level, also below a child whose own box can't be used: that child keeps
// its state, but its children are still set.
void SetSubtree(QTreeWidgetItem &node, Qt::CheckState state)
{
    for (int i = 0; i < node.childCount(); ++i) {
        QTreeWidgetItem &child = *node.child(i);
        if (BoxUsable(child))
            child.setCheckState(0, state);
        SetSubtree(child, state);
    }
}

// A group's box from its children: a child counts when checked or chosen as a whole group; a
// grey child makes the group grey.
Qt::CheckState GroupState(const QTreeWidgetItem &node)
{
    int counted = 0;
    bool mixed = false;
    for (int i = 0; i < node.childCount(); ++i) {
        const QTreeWidgetItem &child = *node.child(i);
        mixed = mixed || child.checkState(0) == Qt::PartiallyChecked;
        counted += child.checkState(0) == Qt::Checked || TProductsFilter::ShowsGroupPicture(child);
    }
    if (mixed)
        return Qt::PartiallyChecked;
    // With three children, two of them checked, counted is 2 and the group turns grey; 3 gives
    // checked and 0 unchecked. A node without children also ends as unchecked.
    return counted == 0 ? Qt::Unchecked : counted == node.childCount() ? Qt::Checked : Qt::PartiallyChecked;
}

// A dot of one colour: the tab pictures.
QIcon DotIcon(const QColor &colour)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(150));
    painter.setBrush(colour);
    // The circle runs from 1.5 to 10.5 in a picture of 12, which leaves 1.5 on each side so that
    // the smoothed outline isn't cut off.
    painter.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    return QIcon(pixmap);
}

// Shows the mark cursor over a tree's check boxes and over the picture of a group chosen whole.
class TTreeCursor : public QObject {
public:
    // The tree is made the parent, so the filter is deleted along with the tree it refers to.
    explicit TTreeCursor(QTreeWidget &tree) : QObject(&tree), FTree(tree) {}

protected:
    // Watches the tree's viewport, so the event position is already in the coordinates that itemAt
    // expects. Moves without a pressed button arrive because BuildTab turns on mouse tracking. The
    // event is passed on to the base class, so the tree still gets it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseMove) {
            const QPoint point = static_cast<QMouseEvent *>(event)->position().toPoint();
            const QTreeWidgetItem *node = FTree.itemAt(point);
            const bool mark = node
                && (TProductsFilter::CheckBoxRect(FTree, *node).contains(point)
                    || (TProductsFilter::ShowsGroupPicture(*node) && TProductsFilter::PictureRect(FTree, *node).contains(point)));
            if (mark)
                FTree.viewport()->setCursor(TStateImageTreeFrame::crMarkCursor());
            else
                FTree.viewport()->unsetCursor();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTreeWidget &FTree;
};

// Override cursors form a stack, and each one set needs exactly one restore. Tying the pair to a
// scope keeps this true on early returns and exceptions; a copy would restore twice, hence the
// deleted copy operations.
class TWaitCursor {
public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// Puts 0 in `value` whenever the text is no int, so callers may use it without looking at the
// result. "120" gives 120 and true, an empty text 0 and false; "99999999999" consists of digits
// but doesn't fit an int, so it also gives 0 and false.
bool IntegerText(const QString &text, int &value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    if (!ok)
        value = 0;
    return ok;
}

} // namespace ReportSelectionsDetail

using namespace ReportSelectionsDetail;

TReportSelections::TReportSelections(QWidget *owner) : TBaseSelection(owner)
{
    setObjectName(QStringLiteral("ReportSelections"));
    auto *periodPanel = new QWidget(this);
    periodPanel->setObjectName(QStringLiteral("PeriodPanel"));
    auto *left = new QVBoxLayout(periodPanel);
    left->setContentsMargins(0, 0, 0, 0);
    PeriodsFrame = new TReportPeriods(periodPanel);
    PeriodsFrame->setObjectName(QStringLiteral("PeriodsFrame"));
    PeriodsFrame->OnChange = [this] { FChanged = true; };
    left->addWidget(PeriodsFrame, 1);
    auto *tickets = new QGridLayout;
    // The pattern accepts an empty text too, which stands for no limit typed and is stored as 0.
    const auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), this);
    for (QLineEdit **edit : {&StartTicketEdit, &EndTicketEdit}) {
        *edit = new QLineEdit(periodPanel);
        (*edit)->setValidator(digits);
        (*edit)->setAutoFillBackground(true);
        QLineEdit *self = *edit;
        // textChanged also fires when the program sets the text, so filling the edits in
        // SetSelector colours them through the same handler and sets the changed flag on the way.
        connect(self, &QLineEdit::textChanged, this, [this, self] { TicketEdited(*self); });
    }
    StartTicketEdit->setObjectName(QStringLiteral("StartTicketEdit"));
    EndTicketEdit->setObjectName(QStringLiteral("EndTicketEdit"));
    tickets->addWidget(new QLabel(Translate(QStringLiteral("Start ticket :"))), 0, 0);
    tickets->addWidget(StartTicketEdit, 0, 1);
    tickets->addWidget(new QLabel(Translate(QStringLiteral("End ticket :"))), 1, 0);
    tickets->addWidget(EndTicketEdit, 1, 1);
    left->addLayout(tickets);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setTabPosition(QTabWidget::East);
    PageControl->setUsesScrollButtons(true);

    TreePopupMenu = new QMenu(this);
    TreePopupMenu->setObjectName(QStringLiteral("TreePopupMenu"));
    TreePopupMenu->addAction(Translate(QStringLiteral("Select all")), this, [this] {
        // The menu is shared by all the trees. FPopupTree names the one it was last opened on and
        // is null until the first time.
        if (FPopupTree)
            CheckAll(*FPopupTree, true);
    });
    TreePopupMenu->addAction(Translate(QStringLiteral("Cancel all")), this, [this] {
        if (FPopupTree)
            CheckAll(*FPopupTree, false);
    });

    for (int index = 0; index < TabCount; ++index)
        BuildTab(index);

    auto *splitter = new QSplitter(this);
    splitter->addWidget(periodPanel);
    splitter->addWidget(PageControl);
    splitter->setStretchFactor(1, 1);
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(splitter);

    // The end of a period picked in the future is today.
    for (int index = 0; index < TReportPeriods::GroupCount; ++index) {
        // The picker must have its calendar popup turned on, or calendarWidget returns null. The
        // signal comes from a click in the calendar and not from setDate, so the correction made
        // in UntilPicked doesn't call the handler again.
        connect(PeriodsFrame->Frame(index)->UntilPicker->calendarWidget(), &QCalendarWidget::clicked, this,
                [this, index](QDate date) { UntilPicked(index, date); });
    }

    HideExcludedTabs();
    // The first tab may have been hidden just now, so the first visible one is made current.
    for (int index = 0; index < TabCount; ++index) {
        if (PageControl->isTabVisible(index)) {
            PageControl->setCurrentIndex(index);
            break;
        }
    }
    // The active tag is set by hand and the signal connected only afterwards, so that adding,
    // hiding and choosing tabs during construction doesn't run TabChanged.
    FActiveTag = TagOf(PageControl->currentWidget());
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) { TabChanged(index); });
}

// Makes the page of one tab and files its tree and option box under the tag, where Tree and
// OptionBox find them. A tab without a box keeps a null entry in FBoxes, which users of OptionBox
// have to expect.
void TReportSelections::BuildTab(int index)
{
    const TTabDefinition &tab = Tabs[std::size_t(index)];
    auto *page = new QWidget;
    const int tag = index;   // a tab's tag is its filter item's number, its place in the filter
    page->setProperty(TagProperty, tag);
    auto *layout = new QVBoxLayout(page);
    auto *tree = new QTreeWidget(page);
    tree->setObjectName(QString::fromLatin1(tab.TreeName));
    tree->setHeaderHidden(true);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->viewport()->setMouseTracking(true);
    tree->viewport()->installEventFilter(new TTreeCursor(*tree));
    // itemChanged reports any change to a node's data, not just a click on its box, so the nodes
    // set while a tab is being loaded must be kept out by FLoading.
    connect(tree, &QTreeWidget::itemChanged, this, [this, tree](QTreeWidgetItem *node, int column) {
        if (column == 0 && !FLoading)
            NodeChecked(*tree, *node);
    });
    connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint &point) {
        // Remembered before the menu opens, because its actions are not told which tree they are
        // for.
        FPopupTree = tree;
        TreePopupMenu->popup(tree->viewport()->mapToGlobal(point));
    });
    layout->addWidget(tree);
    FTrees[std::size_t(tag)] = tree;
    if (tab.BoxName) {
        auto *box = new TFilterOptionBox(Translate(QString::fromLatin1(tab.BoxText)), page);
        box->setObjectName(QString::fromLatin1(tab.BoxName));
        box->setAutoFillBackground(true);
        // Just the clients box gets state values of its own here, and it starts out at 1.
        if (tag == ClientsTag) {
            box->SetStateValues(0, 1, 2);
            box->SetStateValue(1);
        }
        // clicked is not sent when the program sets the state, so loading a box doesn't count as a
        // change; LoadTab colours the box itself for that reason.
        connect(box, &QCheckBox::clicked, this, [this, box] { OptionClicked(*box); });
        layout->addWidget(box);
        FBoxes[std::size_t(tag)] = box;
    }
    QString caption = Translate(QString::fromLatin1(tab.Caption));
    // The four selector tabs take their captions from the settings: tag 17 reads ProdSelector[2].
    // A blank name leaves the caption from the table, here "Selector 3".
    if (tag >= FirstSelectorTag && tag < FirstSelectorTag + 4) {
        const QString name = DravikSettings().ProdSelector[std::size_t(tag - FirstSelectorTag)].trimmed();
        if (!name.isEmpty())
            caption = name;
    }
    PageControl->addTab(page, caption);
}

// Reads a list of tags split at commas or semicolons and skips whatever is no number or has no
// tab: "3; 7,x" hides the tabs with tags 3 and 7. The tabs are hidden and not removed, so page
// indexes stay the same and their trees remain reachable by tag.
void TReportSelections::HideExcludedTabs()
{
    const QString excluded = ReportsTitleTemplate(QStringLiteral("ExcludeReportFilters"));
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString &word : excluded.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const int tag = word.trimmed().toInt(&ok);
        if (!ok || tag < 0)
            continue;
        const int index = TabOfTag(tag);
        if (index >= 0)
            PageControl->setTabVisible(index, false);
    }
}

// Searches by the tag stored on the page, so callers don't depend on a tab's position being equal
// to its tag.
int TReportSelections::TabOfTag(int tag) const
{
    for (int index = 0; index < PageControl->count(); ++index)
        if (TagOf(PageControl->widget(index)) == tag)
            return index;
    return -1;
}

int TReportSelections::ActiveTag() const
{
    return FActiveTag;
}

// Works through the tab control: a real change of page arrives in TabChanged, which saves the old
// tab and loads the new one. An unknown tag changes nothing.
void TReportSelections::SetActiveTag(int tag)
{
    const int index = TabOfTag(tag);
    if (index >= 0)
        PageControl->setCurrentIndex(index);
}

// Doesn't save what is on screen into the previous filter; a caller that wants to keep it calls
// UpdateSelection first. FSelector is set at the start because LoadTab reads from it.
void TReportSelections::SetSelector(TReportFilter *filter)
{
    FSelector = filter;
    if (filter) {
        PeriodsFrame->SetPeriods(filter->ReportPeriods());
        // Zero or less is shown as an empty edit, and UpdateSelection reads an empty edit back as
        // 0.
        const auto number = [](int value) { return value > 0 ? QString::number(value) : QString(); };
        StartTicketEdit->setText(number(filter->StartTicket()));
        EndTicketEdit->setText(number(filter->EndTicket()));
        LoadTab(FActiveTag);
    } else {
        PeriodsFrame->ClearPeriods();
    }
    // Cleared only after the edits are filled, because setText reaches TicketEdited, which sets
    // the flag.
    FChanged = false;
    UpdateTabControl();
}

void TReportSelections::UpdateSelection()
{
    if (!FSelector)
        return;
    // Saving the active tab is enough: any other tab that was shown under this filter was saved
    // when it was left.
    SaveTab(FActiveTag);
    int value = 0;
    IntegerText(StartTicketEdit->text(), value);
    FSelector->SetStartTicket(value);
    IntegerText(EndTicketEdit->text(), value);
    FSelector->SetEndTicket(value);
}

bool TReportSelections::GetChanged() const
{
    // Both parts are needed: the flag covers edits still only on screen, Modified covers those
    // already written into the filter.
    return FChanged || (FSelector && FSelector->Modified());
}

void TReportSelections::UpdateTabControl()
{
    // Made on the first call and kept for later ones. They are drawn on pixmaps, so the
    // application object must exist by then.
    static const QIcon modified = DotIcon(QColor(0xF5, 0xA6, 0x23));
    static const QIcon filtering = DotIcon(QColor(0x2E, 0x7D, 0x32));
    for (int index = 0; index < PageControl->count(); ++index) {
        const int image = TabImage(TagOf(PageControl->widget(index)));
        PageControl->setTabIcon(index, image == ModifiedImage ? modified : image == FilteringImage ? filtering : QIcon());
    }
}

// Modified is tested first, so an item that both differs and filters shows the modified image. No
// filter, no such item, or an unmodified item that is ignored gives -1, for which UpdateTabControl
// shows an empty icon.
int TReportSelections::TabImage(int tag) const
{
    const TFilterItem *item = FSelector ? FSelector->GetFilterItem(tag) : nullptr;
    if (!item)
        return -1;
    if (item->Modified())
        return ModifiedImage;
    return item->Ignore() ? -1 : FilteringImage;
}

bool TReportSelections::GetSeekEnable()
{
    return FActiveTag == ProductsTag || FActiveTag == ClientsTag;
}

// Gets numbers from the product or client window and flips their nodes in the active tab's tree.
// If the user cancels or chooses nothing, neither the tree nor the changed flag is touched. A
// function already put in SeekProducts or SeekClients is used as it is; the default is created at
// the first seek.
void TReportSelections::Seek()
{
    if (!GetSeekEnable())
        return;
    const int tag = FActiveTag;
    QList<qint32> numbers;
    bool chosen = false;
    if (tag == ProductsTag) {
        if (!SeekProducts) {
            SeekProducts = [](QList<qint32> &plus) {
                QList<TProductInfo *> products;
                TRetailSeekProduct *dialog = nullptr;
                {
                    // The inner scope ends before the window is shown, so the wait cursor covers
                    // only the making of it.
                    const TWaitCursor wait;   // the shared window loads the product list when first made
                    dialog = SeekProductDialog();
                }
                if (!dialog->SeekProduct(products))
                    return false;
                for (const TProductInfo *product : products)
                    plus << product->PLU();
                return !products.isEmpty();
            };
        }
        chosen = SeekProducts(numbers);
    } else {
        if (!SeekClients) {
            SeekClients = [this](QList<qint32> &ids) {
                TSeekClientDlg dialog(this);
                QList<int> list;
                if (!dialog.SeekMultiple(list))
                    return false;
                for (const int id : list)
                    ids << id;
                return !list.isEmpty();
            };
        }
        chosen = SeekClients(numbers);
    }
    if (!chosen || numbers.isEmpty())
        return;
    QTreeWidget &tree = *Tree(tag);
    InvertNodes(tree, numbers);
    if (FSelector)
        if (TFilterItem *item = FSelector->GetFilterItem(tag)) {
            // UpdateEnables is handed the tree and may alter its nodes; with the signals blocked
            // such changes don't run NodeChecked.
            const QSignalBlocker blocker(&tree);
            item->UpdateEnables(tree);
        }
    FChanged = true;
}

// Flips the first value node that carries each number and ignores numbers without a node. A number
// listed twice is flipped twice and ends where it began. Blocking the tree silences its
// itemChanged, so NodeChecked doesn't run for each flip, while the tree's model still has the view
// repainted.
void TReportSelections::InvertNodes(QTreeWidget &tree, const QList<qint32> &numbers)
{
    const QList<QTreeWidgetItem *> nodes = FilterTree::AllNodes(tree);
    const QSignalBlocker blocker(&tree);
    for (const qint32 number : numbers) {
        for (QTreeWidgetItem *node : nodes) {
            // The node kind is tested as well as the number, so a node of another kind that holds
            // the same number is left alone.
            if (FilterTree::NodeTag(*node) == FilterTree::ntValue && FilterTree::NodeData(*node) == number) {
                node->setCheckState(0, FilterTree::IsChecked(*node) ? Qt::Unchecked : Qt::Checked);
                break;
            }
        }
    }
}

// The skin name only decides whether anything is done; the colours are read from this widget's
// palette, which must therefore hold the skin's colours before the call.
void TReportSelections::UpdatePaintStyles(const QString &skinName)
{
    if (skinName.isEmpty())
        return;
    const QPalette skin = palette();
    const QColor content = skin.color(QPalette::Base);
    const QColor border = skin.color(QPalette::Highlight);
    PeriodsFrame->PeriodsBar->setStyleSheet(QStringLiteral("QTreeView { background: %1; }").arg(content.name()));
    for (int index = 0; index < TReportPeriods::GroupCount; ++index) {
        QTreeWidgetItem *group = PeriodsFrame->Group(index);
        group->setBackground(0, border);
        QFont font = group->font(0);
        font.setBold(true);
        group->setFont(0, font);
    }
    for (QTreeWidget *tree : FTrees) {
        QPalette colours = tree->palette();
        colours.setColor(QPalette::Base, content);
        // The selected row gets the background colour made about 13 percent less bright, since
        // darker(115) divides the brightness by 1.15.
        colours.setColor(QPalette::Highlight, content.darker(115));
        tree->setPalette(colours);
    }
}

void TReportSelections::CheckAll(QTreeWidget &tree, bool checked)
{
    {
        // Every usable box gets the same state directly, so running NodeChecked for each node
        // would only repeat the work. It would also have set the changed flag, which is why that
        // is done by hand below.
        const QSignalBlocker blocker(&tree);
        for (QTreeWidgetItem *node : FilterTree::AllNodes(tree))
            if (BoxUsable(*node))
                node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
    FChanged = true;
}

void TReportSelections::TabChanged(int index)
{
    const int tag = TagOf(PageControl->widget(index));
    // Loading the same tab again would replace tree edits that have not been saved yet.
    if (tag == FActiveTag)
        return;
    // The old tab has to be saved while FActiveTag still holds its tag. With no page left the new
    // tag is -1, and LoadTab then does nothing.
    if (FSelector && FActiveTag >= 0)
        SaveTab(FActiveTag);
    FActiveTag = tag;
    LoadTab(tag);
}

// Fills a tab's tree and option box from the filter. Without a filter, or with a tag outside 0 to
// 23, it returns at once, so TabChanged needs no checks of its own.
void TReportSelections::LoadTab(int tag)
{
    if (!FSelector || tag < 0 || tag >= TabCount)
        return;
    const TWaitCursor wait;
    FLoading = true;
    try {
        FSelector->LoadView(tag, *Tree(tag), OptionBox(tag));
    } catch (const Exception &error) {
        // This path returns early, so the flag is cleared here as well; left set, it would keep
        // later clicks from reaching NodeChecked.
        FLoading = false;
        Logger()->LogError(error.Message());
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return;
    }
    FLoading = false;
    if (TFilterOptionBox *box = OptionBox(tag))
        ColourOptionBox(*box);
}

void TReportSelections::SaveTab(int tag)
{
    if (!FSelector || tag < 0 || tag >= TabCount)
        return;
    FSelector->SaveView(tag, *Tree(tag), OptionBox(tag));
}

// Carries a click on one box through the tree: down to everything below the node, then up through
// its groups.
void TReportSelections::NodeChecked(QTreeWidget &tree, QTreeWidgetItem &node)
{
    const QSignalBlocker blocker(&tree);   // what this handler changes is no new click
    // A grey state is taken as unchecked, so what is passed down is always a plain yes or no.
    const Qt::CheckState state = node.checkState(0) == Qt::Checked ? Qt::Checked : Qt::Unchecked;
    SetSubtree(node, state);
    node.setCheckState(0, state);
    // Goes from the nearest group outwards, because GroupState looks only at direct children and
    // needs their final states. With one of two children checked the group turns grey, and that
    // makes each group above it grey too.
    for (QTreeWidgetItem *parent = node.parent(); parent; parent = parent->parent())
        parent->setCheckState(0, GroupState(*parent));
    FChanged = true;
}

void TReportSelections::OptionClicked(TFilterOptionBox &box)
{
    FChanged = true;
    ColourOptionBox(box);
}

// The colour shows because BuildTab lets the box fill its own background. A box in a third state
// counts as not checked.
void TReportSelections::ColourOptionBox(TFilterOptionBox &box)
{
    const bool checked = box.checkState() == Qt::Checked;
    QPalette colours = box.palette();
    colours.setColor(QPalette::Window, checked ? QColor(Qt::yellow) : QColor(232, 232, 232));
    box.setPalette(colours);
}

// Marks an edit that holds a usable number: "120" is shown bold on yellow, while an emptied edit
// returns to normal type and colour.
void TReportSelections::TicketEdited(QLineEdit &edit)
{
    FChanged = true;
    int value = 0;
    const bool number = IntegerText(edit.text(), value);
    QFont font = edit.font();
    font.setBold(number);
    edit.setFont(font);
    QPalette colours = edit.palette();
    // The normal colour is asked of the application, because the edit's own palette may still hold
    // the yellow set earlier.
    colours.setColor(QPalette::Base, number ? QColor(Qt::yellow) : QApplication::palette(&edit).color(QPalette::Base));
    edit.setPalette(colours);
}

// Today itself is allowed. If today is 10 March and 12 March is picked, the message appears and
// the picker goes back to 10 March.
void TReportSelections::UntilPicked(int frame, const QDate &date)
{
    const QDate today = ReportNow().date();
    if (date <= today)
        return;
    MessageBoxes::ShowError(Translate(QStringLiteral("The date cannot be in the future")), MessageBoxes::OkButton);
    PeriodsFrame->Frame(frame)->UntilPicker->setDate(today);
}
