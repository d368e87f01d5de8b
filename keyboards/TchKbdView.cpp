/*
 * Runs the page where touch keyboards are browsed, filtered and maintained: a tree model lists
 * them by group, by template or flat, and a form shows the focused one on a key grid. Filter
 * changes go through LookupKeyboard to UpdateKbdTree, which rebuilds the rows with the form's
 * tests and finds the shown keyboard again. A focus change loads the keyboard, first filling and
 * storing it where it has a product group. Layout windows report key changes through events that
 * repaint the grid and write to the store. Windows and grid point at keyboards owned by the form,
 * so they let go before one is removed.
 */
#include "keyboards/TchKbdView.h"

#include "core/DataFilters.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/TouchKbdEx.h"
#include "foundation/ValidityEx.h"
#include "foundation/classConceptList.h"
#include "foundation/logging.h"
#include "foundation/qroTreeListEx.h"
#include "keyboards/FuncSelDlg.h"
#include "keyboards/KbdClassesTallric.h"
#include "keyboards/KbdFrame.h"
#include "keyboards/KbdGroupEditor.h"
#include "keyboards/KeyboardStore.h"
#include "keyboards/LookupKbdData.h"
#include "keyboards/MODKeyboard.h"
#include "keyboards/formExistingTouchKeyboardEditorU.h"
#include "keyboards/formNewTouchKeyboardEditorU.h"
#include "menus/MenuSchema.h"
#include "menus/MenuSchemaPrinter.h"
#include "menus/MenuTables.h"
#include "platform/db/Table.h"
#include "products/ProductFilterFrames.h"
#include "products/ProductsList.h"
#include "products/RtImageLoader.h"
#include "products/SeekProductDialog.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFont>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QStyle>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace TchKbdViewDetail {

// OnGetKeyImage treats this value apart: a function key carrying it takes its picture by the key's
// Image number instead of from the function pictures.
constexpr int FontKeyValue = 171;
// Function keys with a value below this take their picture from the function pictures by value;
// from this value on, the key's Image decides.
constexpr int FirstPaymentNumber = 2000;

TKbdEditorFactory &EditorFactory()
{
    // A local static is made on the first call, so a factory can be registered during program
    // start without depending on the order in which globals are constructed. Until then it is
    // empty, which OpenEditor takes as the sign to open the read-only window.
    static TKbdEditorFactory factory;
    return factory;
}

// Until the visual editor is registered: the keyboard read-only in a window of its own. Ctrl on a
// keyboard switch key opens that keyboard, on a menu section key the section's preview.
QWidget *KeyboardViewWindow(TTouckKbdForm &owner, TTRKeyboardDef &keyboard)
{
    auto *window = new QWidget(&owner, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(keyboard.Name);
    auto *frame = new TKeyboardFrame(window);
    frame->OnGetIcon = [&owner](const TTRKeyDef &key) { return owner.OnGetKeyImage(key); };
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    frame->LoadKeyboard(&keyboard, true);
    // The handler keeps references to the owner and the keyboard, so the window must be deleted
    // before either of them goes; CloseEditor and the form's destructor see to that order.
    frame->TouchKbd()->OnMouseDownKey = [&owner, &keyboard, frame](TTouchBtnEx *button, Qt::MouseButton,
                                                                   Qt::KeyboardModifiers modifiers, QPoint) {
        // AnObject is null on a cell without a key, so a click there ends at the next test.
        auto *key = button ? static_cast<TTRKeyDef *>(button->AnObject) : nullptr;
        if (!key || !(modifiers & Qt::ControlModifier) || key->Code != atKbdSwitch)
            return;
        // A menu section key has no keyboard of its own to open: Params holds the section number
        // as text. " 4 " gives section 4, and text that is no number gives -1.
        if (key->Value == VIRTKEYBOARDCODE) {
            bool ok = false;
            const int section = key->Params.trimmed().toInt(&ok);
            owner.EditMODKeyboard(&keyboard, key, ok ? section : -1);
        } else {
            owner.EditKeyboard(key->Value);
        }
        Q_UNUSED(frame);
    };
    window->resize(640, 420);
    window->show();
    return window;
}

// A button without a key: no code, caption or picture.
void EmptyButton(TTouchBtnEx &button)
{
    button.SetKeyCode(atNone);
    button.SetCaption(QString());
    button.SetGlyph(QImage());
    // The click handler reads the key through this pointer, so it is cleared together with the
    // look; otherwise the empty cell would still lead to a key that has been deleted or moved.
    button.AnObject = nullptr;
    button.Invalidate();
}

} // namespace TchKbdViewDetail

using namespace TchKbdViewDetail;

void SetKeyboardEditorFactory(TKbdEditorFactory factory)
{
    // OpenEditor asks for the factory at each opening, so a change here affects windows opened
    // from now on and leaves open ones as they are.
    EditorFactory() = std::move(factory);
}

// ---- TKbdTreeRows ----

TKbdTreeRows::TKbdTreeRows()
    : TqComputedRows({{.Tag = ColDescription, .Caption = Translate(QStringLiteral("Description"))},
                      {.Tag = ColID, .Caption = Translate(QStringLiteral("ID")), .Kind = TqColumnKind::Integer}})
{
}

TKbdTreeRows::~TKbdTreeRows() = default;

TKbdTreeNode *TKbdTreeRows::AddNode(TKbdTreeNode *parent, const QString &name, int id, TTRKeyboardDef *keyboard, TKbdGroup *group)
{
    // The number that AddRow returns is also the node's place in FNodes; every lookup from index
    // to node relies on the two staying equal. A null parent makes a top-level row.
    const int node = AddRow({{name, id}, parent ? parent->Node : -1});
    // The returned pointer and the Parent links point into FNodes, so its elements must keep their
    // addresses while it grows.
    FNodes.resize(size_t(node) + 1);
    FNodes[size_t(node)] = {node, id, keyboard, group, parent};
    return &FNodes[size_t(node)];
}

// Finds the top-level row for the keyboard's template and makes it when this is the first keyboard
// to need it. Keyboards without a template share the row with ID 0.
TKbdTreeNode *TKbdTreeRows::TemplateNode(const TTRKeyboardDef &keyboard)
{
    TTRKeyboardDef *templ = keyboard.Template;
    const int id = templ ? templ->ID : 0;
    if (TKbdTreeNode *node = TopNode(id))
        return node;
    return templ ? AddNode(nullptr, templ->Name, id, templ, nullptr)
                 : AddNode(nullptr, Translate(QStringLiteral("NO TEMPLATE")), 0, nullptr, nullptr);
}

// Collects top-level rows and their keyboards for the chosen view, then writes rows and nodes in
// one pass. Every node pointer handed out earlier is void afterwards, so callers look their node
// up again, as UpdateKbdTree does through FindKeyboard.
void TKbdTreeRows::Rebuild(int viewMode, const TTRKeyboardList &keyboards, const TKbdGroupList &groups, const TValidTest &valid,
                           const TGroupTest &groupValid)
{
    FViewMode = viewMode;
    // The top-level rows with the keyboards below them, then flattened: node numbers are rows.
    struct TTop {
        QString Name;
        int ID = 0;
        TTRKeyboardDef *Keyboard = nullptr;
        TKbdGroup *Group = nullptr;
        std::vector<TTRKeyboardDef *> Children;
    };
    std::vector<TTop> tops;
    const auto topOf = [&tops](int id) {
        const auto found = std::find_if(tops.begin(), tops.end(), [id](const TTop &top) { return top.ID == id; });
        return found == tops.end() ? -1 : int(found - tops.begin());
    };
    switch (viewMode) {
    case smGroup: {
        // The common group last, wherever an index put it in the list.
        for (bool common : {false, true})
            for (int i = 0; i < groups.Count(); ++i)
                if (TKbdGroup *group = groups.Items(i); (group->ID() == 0) == common)
                    tops.push_back({group->Name(), group->ID(), nullptr, group, {}});
        for (int i = 0; i < keyboards.Count(); ++i) {
            TTRKeyboardDef *keyboard = keyboards.Items(i);
            if (!valid(*keyboard))
                continue;
            // A keyboard whose group is not in the list is shown under the common group. If the
            // list has no common group either, the keyboard gets no row.
            int top = topOf(keyboard->GroupID);
            if (top < 0)
                top = topOf(0);
            if (top >= 0)
                tops[size_t(top)].Children.push_back(keyboard);
        }
        // A group that holds shown keyboards stays even if groupValid would refuse it. An empty
        // group stays if groupValid accepts it, except the common group, which is shown just when
        // it has something in it.
        std::erase_if(tops, [&groupValid](const TTop &top) {
            return top.Children.empty() && (top.ID == 0 || !groupValid(*top.Group));
        });
        break;
    }
    case smTemplate:
        for (int i = 0; i < keyboards.Count(); ++i)
            if (TTRKeyboardDef *keyboard = keyboards.Items(i); valid(*keyboard)) {
                // The template gets its row because a valid keyboard uses it; the template itself
                // is not tested. The rows stand in the order in which the keyboard list first
                // meets each template.
                TTRKeyboardDef *templ = keyboard->Template;
                int top = topOf(templ ? templ->ID : 0);
                if (top < 0) {
                    top = int(tops.size());
                    tops.push_back({templ ? templ->Name : Translate(QStringLiteral("NO TEMPLATE")), templ ? templ->ID : 0, templ, nullptr, {}});
                }
                tops[size_t(top)].Children.push_back(keyboard);
            }
        break;
    default:
        // The flat list: each valid keyboard is a top-level row, in the order of the keyboard
        // list, so sorting has to be done before the rebuild.
        for (int i = 0; i < keyboards.Count(); ++i)
            if (TTRKeyboardDef *keyboard = keyboards.Items(i); valid(*keyboard))
                tops.push_back({keyboard->Name, keyboard->ID, keyboard, nullptr, {}});
        break;
    }
    std::vector<TqComputedRow> rows;
    FNodes.clear();
    for (const TTop &top : tops) {
        // The parent's number is the count of rows written so far. With two children under the
        // first top and one under the second, the tops get rows 0 and 3 and the children 1, 2 and
        // 4.
        const int parent = int(rows.size());
        rows.push_back({{top.Name, top.ID}, -1});
        FNodes.push_back({parent, top.ID, top.Keyboard, top.Group, nullptr});
        for (TTRKeyboardDef *keyboard : top.Children) {
            rows.push_back({{keyboard->Name, keyboard->ID}, parent});
            // Rows and nodes are pushed in step, so the size of FNodes before the push is the
            // number of the row just added.
            FNodes.push_back({int(FNodes.size()), keyboard->ID, keyboard, nullptr, &FNodes[size_t(parent)]});
        }
    }
    // The rows are handed over last: when they take effect, FNodes already holds the node for each
    // of them.
    SetRows(std::move(rows));
}

// Adds one keyboard without rebuilding, so existing nodes stay usable. In the group view it
// returns null when the keyboard's group has no row, and callers must be ready for that; in the
// templates view a missing template row is made on the way.
TKbdTreeNode *TKbdTreeRows::InsertKeyboard(TTRKeyboardDef *keyboard)
{
    if (!keyboard)
        return nullptr;
    switch (FViewMode) {
    case smGroup: {
        TKbdTreeNode *parent = TopNode(keyboard->GroupID);
        return parent ? AddNode(parent, keyboard->Name, keyboard->ID, keyboard, nullptr) : nullptr;
    }
    case smTemplate: return AddNode(TemplateNode(*keyboard), keyboard->Name, keyboard->ID, keyboard, nullptr);
    default: return AddNode(nullptr, keyboard->Name, keyboard->ID, keyboard, nullptr);
    }
}

TKbdTreeNode *TKbdTreeRows::InsertGroup(TKbdGroup *group)
{
    return AddNode(nullptr, group->Name(), group->ID(), nullptr, group);
}

// Takes the row away but leaves the entry in FNodes, because erasing it would shift the places of
// all later nodes against their row numbers.
void TKbdTreeRows::RemoveNode(TKbdTreeNode *node)
{
    if (node)
        RemoveRow(node->Node);
}

// Copies name and ID afresh from the group or keyboard into the row, since both are held there as
// copies. The row for keyboards without a template has neither object, so it keeps the name it
// has.
void TKbdTreeRows::NodeChanged(TKbdTreeNode *node)
{
    if (!node)
        return;
    QString name = NameOf(node);
    if (node->Group) {
        name = node->Group->Name();
        node->ID = node->Group->ID();
    } else if (node->Keyboard) {
        name = node->Keyboard->Name;
        node->ID = node->Keyboard->ID;
    }
    ChangeRow(node->Node, {name, node->ID});
}

// Moves a keyboard's row under the group it now belongs to by removing it and adding a new one.
// The caller must go on with the returned node, as the old one no longer has a row. Outside the
// group view, for an unchanged group or for a group without a row, the same node comes back.
TKbdTreeNode *TKbdTreeRows::MoveToGroup(TKbdTreeNode *node)
{
    if (!node || !node->Keyboard || FViewMode != smGroup)
        return node;
    TKbdTreeNode *target = TopNode(node->Keyboard->GroupID);
    if (!target || target == node->Parent)
        return node;
    // Read before the removal, so that the new row is built without touching the removed node.
    TTRKeyboardDef *keyboard = node->Keyboard;
    RemoveNode(node);
    return AddNode(target, keyboard->Name, keyboard->ID, keyboard, nullptr);
}

// Turns a view's index into a node, or null when the number lies outside FNodes, as for a tree
// without a current row. The const_cast lets callers change a node they got from a const model.
TKbdTreeNode *TKbdTreeRows::TreeNodeOf(const QModelIndex &index) const
{
    const int node = NodeOf(index);
    return node >= 0 && node < int(FNodes.size()) ? const_cast<TKbdTreeNode *>(&FNodes[size_t(node)]) : nullptr;
}

QModelIndex TKbdTreeRows::IndexOfNode(const TKbdTreeNode *node, int column) const
{
    return node ? IndexOf(node->Node, column) : QModelIndex();
}

QString TKbdTreeRows::NameOf(const TKbdTreeNode *node) const
{
    return node ? Value(node->Node, ColDescription).toString() : QString();
}

std::vector<TKbdTreeNode *> TKbdTreeRows::ChildrenOf(const TKbdTreeNode *node) const
{
    const QModelIndex parent = IndexOfNode(node);
    std::vector<TKbdTreeNode *> children;
    // A null node asks for the top level, which the model also expresses by an invalid index. A
    // node that has lost its row gives an invalid index too, and without this test it would be
    // answered with the whole top level.
    if (node && !parent.isValid())
        return children;
    for (int row = 0; row < rowCount(parent); ++row)
        children.push_back(TreeNodeOf(index(row, 0, parent)));
    return children;
}

// Compares pointers without following them and returns null for a keyboard that has no row, for
// instance one hidden by a filter.
TKbdTreeNode *TKbdTreeRows::FindKeyboard(const TTRKeyboardDef *keyboard) const
{
    if (!keyboard)
        return nullptr;
    // The keyboard's own row before a template row that shows it.
    const std::vector<TKbdTreeNode *> tops = ChildrenOf(nullptr);
    // In the templates view a template T can be a heading above its inheritors and also stand
    // below another heading as a keyboard. Searching the children first yields the second row; in
    // the flat view no row has children, so the next loop finds it.
    for (const TKbdTreeNode *top : tops)
        for (TKbdTreeNode *child : ChildrenOf(top))
            if (child->Keyboard == keyboard)
                return child;
    for (TKbdTreeNode *top : tops)
        if (top->Keyboard == keyboard)
            return top;
    return nullptr;
}

// The ID means whatever the view's top-level rows are: a group, a template or, in the flat list, a
// keyboard. In the first two views 0 is the common group or the row for no template.
TKbdTreeNode *TKbdTreeRows::TopNode(int id) const
{
    for (TKbdTreeNode *top : ChildrenOf(nullptr))
        if (top->ID == id)
            return top;
    return nullptr;
}

// Climbs to the heading, so that a command for a group works from any keyboard row below it. A
// top-level node is its own result, and null stays null.
TKbdTreeNode *TKbdTreeRows::TopOf(TKbdTreeNode *node)
{
    while (node && node->Parent)
        node = node->Parent;
    return node;
}

QVariant TKbdTreeRows::data(const QModelIndex &index, int role) const
{
    // The group style: top-level rows of the grouped views.
    if (role == Qt::FontRole && FViewMode != smAlpha && index.isValid() && !index.parent().isValid()) {
        QFont font;
        font.setBold(true);
        return font;
    }
    return TqComputedRows::data(index, role);
}

// ---- TTouckKbdForm ----

TTouckKbdForm::TTouckKbdForm(QWidget *owner, const QString &databaseName, const QString &retailFolder, TProductsList *products)
    : TFormCustomWithSidePanels(owner), FDatabaseName(databaseName), FProducts(products)
{
    setObjectName(QStringLiteral("TTouckKbdForm"));
    // Each deletion asks itself: a keyboard with inheritors asks once more.
    SetDelConfirmation(false);
    Beep = [] { QApplication::beep(); };
    // May be null, so each later use tests it: the page then works without the default retail
    // folder, the concepts and the keyboard style.
    const TDravikData *data = DravikData();
    FRetailFolder = !retailFolder.isEmpty() ? retailFolder : data ? data->RetailPath : QString();
    // When this is false no concept frame or panel is made, which is why the filter code tests
    // FConceptFrame before using it.
    FConceptsInUse = data && data->UseOfConcepts() && ConceptList().Count() > 0;
    FStore = std::make_unique<TKeyboardStore>(databaseName);
    FKbdGroupList = std::make_unique<TKbdGroupList>();
    FKbdList = std::make_unique<TTRKeyboardList>();
    FSource = std::make_unique<TKbdTreeRows>();

    // The keyboard frame fills the main panel.
    FKbdFrame = new TKeyboardFrame;
    FKbdFrame->setObjectName(QStringLiteral("KbdFrame"));
    FKbdFrame->ProductList = products;
    auto *mainLayout = new QVBoxLayout(MainDockPanel());
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(FKbdFrame);

    // "Keyboards": the tree with its view tabs below.
    auto *treePanel = new QWidget;
    FErrorLabel = new QLabel;
    FErrorLabel->setTextFormat(Qt::PlainText);
    FErrorLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    FErrorLabel->setWordWrap(true);
    FErrorLabel->hide();
    FTree = new QTreeView;
    FTree->setObjectName(QStringLiteral("cxKbdTree"));
    FTree->setUniformRowHeights(true);
    FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->setModel(FSource.get());
    FTree->header()->setStretchLastSection(false);
    FTree->header()->setSectionResizeMode(TKbdTreeRows::ColDescription, QHeaderView::Stretch);
    FTree->header()->resizeSection(TKbdTreeRows::ColID, 60);
    FViewTabs = new QTabBar;
    FViewTabs->setObjectName(QStringLiteral("ViewTabControl"));
    FViewTabs->setShape(QTabBar::RoundedSouth);
    // The tab index plus 1 is the view mode, here and in SetViewMode, so the order of the captions
    // must follow the order of the sort modes.
    for (const char *caption : {"Groups", "Templates", "List"})
        FViewTabs->addTab(Translate(QString::fromLatin1(caption)));
    auto *treeLayout = new QVBoxLayout(treePanel);
    treeLayout->setContentsMargins(2, 2, 2, 2);
    treeLayout->setSpacing(0);
    treeLayout->addWidget(FErrorLabel);
    treeLayout->addWidget(FTree, 1);
    treeLayout->addWidget(FViewTabs);
    FKeyboardsPanel = new QDockWidget(Translate(QStringLiteral("Keyboards")));
    FKeyboardsPanel->setObjectName(QStringLiteral("KeyboardsPanel"));
    FKeyboardsPanel->setFeatures(QDockWidget::DockWidgetMovable);
    FKeyboardsPanel->setWidget(treePanel);
    DockingManager()->addDockWidget(Qt::LeftDockWidgetArea, FKeyboardsPanel);
    DockingManager()->resizeDocks({FKeyboardsPanel}, {280}, Qt::Horizontal);

    // " Filters": product and function, each a read-only box with a clear and a choose button.
    QDockWidget *filters = FilterPanel();
    filters->setWindowTitle(Translate(QStringLiteral(" Filters")));
    auto *filterBody = new QWidget;
    auto *form = new QFormLayout(filterBody);
    const auto seekEdit = [this, form](const QString &name, const QString &caption, void (TTouckKbdForm::*choose)(),
                                       const std::function<void()> &clear) {
        auto *edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setReadOnly(true);
        QAction *clearAction = edit->addAction(style()->standardIcon(QStyle::SP_DialogResetButton), QLineEdit::TrailingPosition);
        clearAction->setToolTip(Translate(QStringLiteral("Clear")));
        QAction *chooseAction = edit->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
        chooseAction->setToolTip(Translate(QStringLiteral("Choose")));
        connect(clearAction, &QAction::triggered, this, clear);
        connect(chooseAction, &QAction::triggered, this, choose);
        // Lets eventFilter see Escape in the box, which clears the filter.
        edit->installEventFilter(this);
        form->addRow(Translate(caption), edit);
        return edit;
    };
    FProdSeekEdit = seekEdit(QStringLiteral("ProdSeekEdit"), QStringLiteral("Product"), &TTouckKbdForm::ChooseProduct,
                             [this] { SetSeekProduct(0, QString()); });
    FFuncSeekEdit = seekEdit(QStringLiteral("FuncSeekEdit"), QStringLiteral("Function"), &TTouckKbdForm::ChooseFunction,
                             [this] { SetSeekFunction(0, QString()); });
    filters->setWidget(filterBody);
    filters->show();
    FPosFrame = AddPosSidePanel([this] { LookupKeyboard(); });
    FPosPanel = PosSidePanel();
    if (FConceptsInUse) {
        FConceptFrame = new TFrameConceptCheckTree(nullptr, &ConceptList());
        FConceptsPanel = AddSidePanel(QStringLiteral("ConceptsPanel"), Translate(QStringLiteral(" Concepts")), FConceptFrame);
        FConceptFrame->OnConceptCheckChanged = [this](TFrameConceptCheckTree *) { LookupKeyboard(); };
    }
    filters->raise();
    DockingManager()->resizeDocks({filters}, {230}, Qt::Horizontal);

    // Connected after the tabs were added: the first tab put into an empty bar becomes current and
    // would otherwise start a rebuild before any keyboard is loaded.
    connect(FViewTabs, &QTabBar::currentChanged, this, [this](int index) { SetViewMode(index + 1); });
    // The view gets a new selection model with setModel, so this connection has to come after it.
    // While the rows are being rebuilt the change is ignored; UpdateKbdTree sets the focus itself
    // once nodes and rows agree again.
    connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!FRebuilding)
            FocusChanged();
    });
    connect(FTree, &QTreeView::doubleClicked, this, [this] { TreeDoubleClicked(); });
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (!CommandEnable(CMD_CHANGE) || !FocusedNode())
            return;
        // popup returns at once while the menu is still open, so the menu is held by the form and
        // not by a local variable.
        FMenu = ChangeMenu();
        FMenu->popup(FTree->viewport()->mapToGlobal(pos));
    });

    // The start: pictures, the key grid's look, then the keyboards.
    OpenImagesTable();
    // Pictures come before the keyboards, because loading a keyboard onto the grid asks
    // OnGetKeyImage for the key pictures.
    LoadImages();
    FKbdFrame->OnGetIcon = [this](const TTRKeyDef &key) { return OnGetKeyImage(key); };
    if (data) {
        FKbdFrame->TouchKbd()->SetColor(data->KeyboardStyle.FrameUPColor());
        FKbdFrame->TouchKbd()->KeyStyle().Assign(data->KeyboardStyle);
    }
    FKbdFrame->TouchKbd()->OnMouseDownKey = [this](TTouchBtnEx *button, Qt::MouseButton, Qt::KeyboardModifiers modifiers, QPoint) {
        if (button && (modifiers & Qt::ControlModifier))
            KeyPressedWithCtrl(button->ID);
    };
    // The grid stays hidden until a keyboard is shown. FocusChanged also reads this state to tell
    // whether a keyboard still has to be loaded.
    FKbdFrame->TouchKbd()->hide();
    QString error;
    // A failure is kept in FLoadError, which does three things: the label above the tree shows it,
    // GetCommandEnable blocks adding, changing and erasing, and OpenView reports it once in a
    // message box.
    if (!FStore->LoadKeyboardList(*FKbdList, *FKbdGroupList, &error)) {
        FLoadError = error.isEmpty() ? CanNotText(QStringLiteral("read the keyboards"), QString()) : error;
        FErrorLabel->setText(FLoadError);
        FErrorLabel->show();
        Logger()->LogError(FLoadError);
    }
    FKbdList->SetSortMode(smGroup);
    UpdateKbdTree();
    // The first keyboard: the first node, or the first one below it.
    if (FSource->TopCount() > 0) {
        // At the start the tree is grouped, so the first row is a group and its first keyboard is
        // taken. If that group is empty nothing is focused and the grid stays hidden.
        TKbdTreeNode *first = FSource->Top(0);
        if (const auto below = FSource->ChildrenOf(first); !first->Keyboard && !below.empty())
            first = below.front();
        if (first->Keyboard)
            FocusNode(first);
    }
}

TTouckKbdForm::~TTouckKbdForm()
{
    // The windows show keyboards of the lists: they go first.
    for (const QPointer<QWidget> &window : FEditors)
        delete window.data();
    FEditors.clear();
    // The grid drops its keyboard and keys while the lists that own them are still there.
    FKbdFrame->LoadKeyboard(nullptr, true);
    FKbdFrame->ResetKeyboard();
    // The tree widget outlives this destructor's body, so it is taken off the model before the
    // model is freed.
    FTree->setModel(nullptr);
    FSource.reset();
    FVirtKeyb.reset();
    LookupKbdData::LookupDataFree();
    ReleaseFunctionDialog();
}

void TTouckKbdForm::OpenImagesTable()
{
    // The table object is made even when there is no folder or file; ProductPicture then finds it
    // inactive and returns no picture. A missing file is not logged, a failing one is.
    FImagesTable = std::make_unique<TTable>();
    if (FRetailFolder.isEmpty() || !MenuTables::Exists(FRetailFolder, QStringLiteral("rtImages.DBF")))
        return;
    try {
        MenuTables::Bind(*FImagesTable, FRetailFolder, QStringLiteral("rtImages.DBF"));
        FImagesTable->SetReadOnly(true);
        FImagesTable->Open();
        // ProductPicture finds its record with FindKey by product number, which needs this index
        // to be the active one.
        MenuTables::UseIndex(*FImagesTable, QStringLiteral("PLU"));
    } catch (const Exception &error) {
        // The keys are drawn without product pictures.
        Logger()->LogError(MenuTables::ErrorText(QStringLiteral("read the product pictures"), *FImagesTable, error));
        // Opening may succeed and setting the index fail. Closing the table then makes
        // ProductPicture skip it instead of searching without the right index.
        if (FImagesTable->Active())
            FImagesTable->Close();
    }
}

void TTouckKbdForm::LoadImages()
{
    FItemImageList = std::make_unique<TTRKeyImageList>(FRetailFolder);
    FFuncImageList = std::make_unique<TTRKeyImageList>(FRetailFolder);
    // Each call catches its own errors, so an unreadable picture table costs its own pictures and
    // the other table is still read.
    const auto load = [this](TTRKeyImageList &list, const QString &tableName, const QString &imageField, const QString &idField) {
        TTable table;
        table.SetDatabaseName(FDatabaseName);
        table.SetTableName(tableName);
        table.SetReadOnly(true);
        try {
            table.Open();
            list.LoadFromDataSet(table, imageField, QStringLiteral("TRNSPRNT"), idField);
        } catch (const Exception &error) {
            // The keys are drawn without these pictures.
            Logger()->Log(CanNotText(QStringLiteral("read the key pictures of %1").arg(tableName), error.Message()), ltWarning);
        }
    };
    load(*FItemImageList, QStringLiteral("KEYIMAGE.DBF"), QStringLiteral("IMAGE"), QStringLiteral("ID"));
    load(*FFuncImageList, QStringLiteral("FUNCIMG.DBF"), QStringLiteral("B_IMAGE32"), QStringLiteral("N_FUNC"));
}

// Loads the filter panels first and then applies them, so the tree is rebuilt once with the
// complete filter state.
void TTouckKbdForm::OpenView()
{
    if (FPosFrame)
        FPosFrame->LoadGlobalFilter();
    if (FConceptFrame) {
        TQBits all(ConceptList().MaxConceptId());
        all.Reset(0u);
        // Concept IDs start at 1 and bits at 0: concept 3 is bit 2. With every listed concept
        // checked, IsAllSelected is meant to hold and the concept filter is off.
        for (int i = 0; i < ConceptList().Count(); ++i)
            all.SetBit(ConceptList().Items(i)->ID() - 1, true);
        FConceptFrame->LoadBits(all);
    }
    LookupKeyboard();
    if (!FLoadError.isEmpty() && !FErrorShown) {
        FErrorShown = true;
        MessageBoxes::ShowError(FLoadError, MessageBoxes::OkButton);
    }
}

TCommandSet TTouckKbdForm::AccessibleCommands() const
{
    return CommandBit(CMD_ADD) | CommandBit(CMD_CHANGE) | CommandBit(CMD_ERASE) | CommandBit(CMD_QUIT);
}

// While one of the page's own dialogs runs, FRunning blocks adding, changing and erasing, and so
// does a failed load. The menus, the key events' callers and HasRight all rely on this one
// decision.
bool TTouckKbdForm::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD:
    case CMD_CHANGE: return !FRunning && FLoadError.isEmpty();
    case CMD_ERASE: {
        if (FRunning || !FLoadError.isEmpty())
            return false;
        const TKbdTreeNode *node = FocusedNode();
        if (!node)
            return false;
        if (node->Keyboard)
            return true;
        // A group can be erased in the group view when it is not the common one and has no
        // keyboards. The full keyboard list is asked rather than the rows, so a group that merely
        // looks empty because of a filter is kept.
        return ViewMode() == smGroup && node->Group && node->ID != 0 && FKbdList->GroupIsEmpty(node->ID);
    }
    case CMD_PREVIEW:
    case CMD_PRINT:
    case CMD_SEEK: return false;
    default: return TFormCustomWithSidePanels::GetCommandEnable(command);
    }
}

bool TTouckKbdForm::HasRight(int command) const
{
    return CommandEnable(command);
}

// ---- the tree ----

int TTouckKbdForm::ViewMode() const
{
    return FSource->ViewMode();
}

void TTouckKbdForm::SetViewMode(int mode)
{
    if (mode < smGroup || mode > smAlpha)
        return;
    if (FViewTabs->currentIndex() != mode - 1) {
        // The tab's signal calls this method again, now with the matching index, and that call
        // does the work. Without the return the tree would be rebuilt twice.
        FViewTabs->setCurrentIndex(mode - 1);   // comes back here through the tab's change
        return;
    }
    FKbdList->SetSortMode(TSortMode(mode));
    UpdateKbdTree();
}

// Every active filter must accept the keyboard: with both a product and a function chosen, a
// keyboard that has just one of them is refused. A sought number of 0 means that this filter is
// off.
bool TTouckKbdForm::KbdValid(const TTRKeyboardDef &keyboard) const
{
    if (FSeekPLU != 0 && !keyboard.HasProduct(FSeekPLU))
        return false;
    if (FSeekFunc != 0 && !keyboard.HasFunction(FSeekFunc))
        return false;
    if (!TTRKeyboardDef::KeyboardValidForZezid(keyboard.ID))
        return false;
    if (const TPosFilterItem *stations = GlobalPosFilter(); stations && stations->Active
        && !stations->Accept(Validities().KeyboardValidity(), keyboard.ID))
        return false;
    if (FConceptFilterActive && FConceptFrame && !keyboard.ConceptValidity().BitsAnd(FConceptFrame->GetBits()))
        return false;
    return true;
}

// Decides whether a group without shown keyboards keeps its row. Product and function play no
// part, so with a product filter a group may stand empty in the tree.
bool TTouckKbdForm::KeyboardGroupValid(const TKbdGroup &group) const
{
    if (!TTRKeyboardDef::KeyboardGroupValidForZezid(group.ID()))
        return false;
    if (const TPosFilterItem *stations = GlobalPosFilter(); stations && stations->Active
        && !stations->Accept(Validities().KeyboardGroupValidity(), group.ID()))
        return false;
    if (FConceptFilterActive && FConceptFrame && !group.ConceptValidity().BitsAnd(FConceptFrame->GetBits()))
        return false;
    return true;
}

void TTouckKbdForm::UpdateKbdTree()
{
    // Kept as a keyboard and not as a node, because the rebuild replaces every node.
    TTRKeyboardDef *keep = CurrentKeyboard();
    FRebuilding = true;
    // The unsorted mode has no view of its own and is shown as groups.
    FSource->Rebuild(
        FKbdList->SortMode() == smNone ? smGroup : int(FKbdList->SortMode()), *FKbdList, *FKbdGroupList,
        [this](const TTRKeyboardDef &keyboard) { return KbdValid(keyboard); },
        [this](const TKbdGroup &group) { return KeyboardGroupValid(group); });
    FRebuilding = false;
    if (TKbdTreeNode *node = FSource->FindKeyboard(keep)) {
        FocusNode(node);
        if (FTree->isVisible())
            FTree->setFocus();
    } else {
        // The shown keyboard was filtered out or there was none: the grid is hidden too, so it
        // does not show a keyboard that the tree lacks.
        HideKeyboard();
    }
}

TKbdTreeNode *TTouckKbdForm::InsertKbdToTree(TTRKeyboardDef *keyboard, bool focus)
{
    TKbdTreeNode *node = FSource->InsertKeyboard(keyboard);
    // The keyboard has no heading to stand under in this view; it stays in the list and is
    // considered again at the next rebuild.
    if (!node)
        return nullptr;
    FTree->scrollTo(FSource->IndexOfNode(node));
    if (focus)
        FocusNode(node);
    return node;
}

TKbdTreeNode *TTouckKbdForm::FocusedNode() const
{
    return FSource->TreeNodeOf(FTree->currentIndex());
}

TKbdTreeNode *TTouckKbdForm::FocusedTop() const
{
    return TKbdTreeRows::TopOf(FocusedNode());
}

void TTouckKbdForm::FocusNode(TKbdTreeNode *node)
{
    const QModelIndex index = FSource->IndexOfNode(node);
    if (!index.isValid())
        return;
    FTree->scrollTo(index);
    // Setting the current index to the one it already is sends no signal, so the focus handling is
    // called directly. After a rebuild this is what brings the grid back in line.
    if (FTree->currentIndex() == index) {
        FocusChanged();
        return;
    }
    FTree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The shown keyboard is remembered by ID and looked up each time, so a keyboard removed meanwhile
// gives null and not a stale pointer.
TTRKeyboardDef *TTouckKbdForm::CurrentKeyboard() const
{
    return FCurrentKbd != 0 ? FKbdList->GetKeyboard(FCurrentKbd) : nullptr;
}

void TTouckKbdForm::HideKeyboard()
{
    FCurrentKbd = 0;
    FKbdFrame->TouchKbd()->hide();
}

void TTouckKbdForm::FocusChanged()
{
    TKbdTreeNode *node = FocusedNode();
    if (!node || !node->Keyboard) {
        HideKeyboard();
        return;
    }
    // Loading is skipped when this keyboard is already on a visible grid. That matters after each
    // rebuild, which focuses the same keyboard again. A grid under a hidden parent counts as not
    // visible and is loaded anew.
    if (node->Keyboard->ID != FCurrentKbd || !FKbdFrame->TouchKbd()->isVisible())
        ShowKeyboard(node->Keyboard);
}

// Puts a keyboard on the grid. With a product group the keys are made during loading, collected in
// one change and stored by Commit; keyboards made to take the overflow then join the list and the
// tree. The caller must pass a keyboard, as null is not tested.
void TTouckKbdForm::ShowKeyboard(TTRKeyboardDef *keyboard)
{
    FCurrentKbd = keyboard->ID;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    FStoredFollowOns.clear();
    FKbdFrame->OnSaveKeyDef = nullptr;
    FKbdFrame->OnSaveKeyboard = nullptr;
    // Copied before loading, because the failure path below puts it back into the keyboard.
    const QString productGroup = keyboard->ProductGroup;
    if (productGroup.isEmpty()) {
        FKbdFrame->LoadKeyboard(keyboard, false);
    } else {
        // Automatic filling gives its keys and follow-on keyboards to one change, written once
        // the filling is done: the tables hold the keyboard unfilled or filled, never half.
        TKeyboardFilling filling(FDatabaseName);
        FKbdFrame->LoadKeyboard(keyboard, false, filling);
        // Taken before the commit, so that the handler also knows which follow-on keyboards to
        // remove when storing fails.
        FStoredFollowOns = filling.KeyboardIDs();
        try {
            filling.Commit();
        } catch (const Exception &error) {
            // Nothing of it was stored: the keyboard shows empty, its follow-ons go, and it is
            // filled again when shown next.
            for (int id : std::exchange(FStoredFollowOns, {}))
                if (TTRKeyboardDef *follower = FKbdList->GetKeyboard(id))
                    FKbdList->Remove(follower);
            keyboard->Clear();
            FKbdFrame->LoadKeyboard(keyboard, false);
            // Set back after the empty load, so that the next ShowKeyboard for this keyboard takes
            // the filling branch again.
            keyboard->ProductGroup = productGroup;
            // Override cursors are stacked: the wait cursor is taken off for the message box and
            // set again after it, so that the restore below still has its partner.
            QGuiApplication::restoreOverrideCursor();
            MessageBoxes::ShowError(CanNotText(QStringLiteral("fill the keyboard %1").arg(keyboard->Name), error.Message()),
                                    MessageBoxes::OkButton);
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    QGuiApplication::restoreOverrideCursor();
    // Follow-on keyboards joined the list: sorted again and shown, without the focus.
    if (!FStoredFollowOns.empty()) {
        FKbdList->Sort();
        for (int id : std::exchange(FStoredFollowOns, {}))
            if (TTRKeyboardDef *follower = FKbdList->GetKeyboard(id); follower && KbdValid(*follower))
                InsertKbdToTree(follower, false);
    }
    FKbdFrame->TouchKbd()->show();
}

// Follows a keyboard switch key on the page's grid by focusing its target in the tree, which in
// turn loads it. If the target does not exist or has no row because of a filter, nothing happens.
void TTouckKbdForm::KeyPressedWithCtrl(int buttonID)
{
    TTouchBtnEx *button = FKbdFrame->Button(buttonID);
    if (!button || button->KeyCode() != atKbdSwitch)
        return;
    if (TKbdTreeNode *node = FSource->FindKeyboard(FKbdList->GetKeyboard(button->KeyValue())))
        FocusNode(node);
}

// ---- the filters ----

void TTouckKbdForm::SetMarker(QDockWidget *panel, bool active)
{
    // The concept panel does not exist when concepts are not in use, so null is an ordinary
    // argument here.
    if (!panel)
        return;
    panel->setProperty("BarImageIndex", active ? 0 : -1);
    panel->setWindowIcon(active ? panel->style()->standardIcon(QStyle::SP_FileDialogContentsView) : QIcon());
}

// Sets or, with 0, clears the product filter. The box text and the filter number are changed
// together before the tree is rebuilt.
void TTouckKbdForm::SetSeekProduct(int plu, const QString &name)
{
    FSeekPLU = plu;
    FProdSeekEdit->setText(plu ? name : QString());
    LookupKeyboard();
}

void TTouckKbdForm::SetSeekFunction(int function, const QString &name)
{
    FSeekFunc = function;
    FFuncSeekEdit->setText(function ? name : QString());
    LookupKeyboard();
}

void TTouckKbdForm::ChooseProduct()
{
    TRetailSeekProduct *seek = SeekProductDialog();
    TProductInfo *product = nullptr;
    // Cancelling the dialog leaves the previous filter as it was; clearing is done by the box's
    // own button or Escape.
    if (seek && seek->SeekProduct(product, FSeekPLU) && product)
        SetSeekProduct(product->PLU(), product->LongName);
}

void TTouckKbdForm::ChooseFunction()
{
    TFuncSelector &selector = SeekFunctionDialog();
    // The selector answers 0 when nothing was chosen, and the filter in force then stays.
    if (const int number = selector.SelectFunction(FSeekFunc); number != 0)
        SetSeekFunction(number, selector.GetFunctionName(number));
}

// The common end of every filter change: it marks the panels whose filter is active and rebuilds
// the tree. FConceptFilterActive must be set before the rebuild, because KbdValid and
// KeyboardGroupValid read it.
void TTouckKbdForm::LookupKeyboard()
{
    const TPosFilterItem *stations = GlobalPosFilter();
    SetMarker(FilterPanel(), FSeekPLU != 0 || FSeekFunc != 0);
    SetMarker(FPosPanel, stations && stations->Active);
    FConceptFilterActive = FConceptFrame && !FConceptFrame->IsAllSelected();
    SetMarker(FConceptsPanel, FConceptFilterActive);
    UpdateKbdTree();
}

bool TTouckKbdForm::eventFilter(QObject *watched, QEvent *event)
{
    // Escape is used up here just when it clears a filter. In an empty box it goes on to the base
    // class and keeps its usual effect.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        if (watched == FProdSeekEdit && FSeekPLU != 0) {
            SetSeekProduct(0, QString());
            return true;
        }
        if (watched == FFuncSeekEdit && FSeekFunc != 0) {
            SetSeekFunction(0, QString());
            return true;
        }
    }
    return TFormCustomWithSidePanels::eventFilter(watched, event);
}

// ---- commands ----

void TTouckKbdForm::Add()
{
    if (!CommandEnable(CMD_ADD))
        return;
    FMenu = AddMenu();
    PopupMenu(GetCommandButton(CMD_ADD), FMenu.get());
}

void TTouckKbdForm::Change()
{
    if (!CommandEnable(CMD_CHANGE) || !FocusedNode())
        return;
    FMenu = ChangeMenu();
    PopupMenu(GetCommandButton(CMD_CHANGE), FMenu.get());
}

void TTouckKbdForm::Delete()
{
    DeleteFocused();
}

std::unique_ptr<QMenu> TTouckKbdForm::AddMenu()
{
    auto menu = std::make_unique<QMenu>();
    QAction *group = menu->addAction(Translate(QStringLiteral("Group")));
    QAction *keyboard = menu->addAction(Translate(QStringLiteral("Keyboard")));
    group->setEnabled(ViewMode() == smGroup);
    connect(group, &QAction::triggered, this, &TTouckKbdForm::AddGroup);
    connect(keyboard, &QAction::triggered, this, &TTouckKbdForm::AddKeyboard);
    return menu;
}

// Builds the menu for the row focused now. The group entry looks at the heading, so it also works
// from a keyboard row, but not for the common group or in the other views. The layout of a
// keyboard with inheritors needs the right to add as well.
std::unique_ptr<QMenu> TTouckKbdForm::ChangeMenu()
{
    auto menu = std::make_unique<QMenu>();
    QAction *group = menu->addAction(Translate(QStringLiteral("Group")));
    QAction *keyboard = menu->addAction(Translate(QStringLiteral("Keyboard")));
    QAction *layout = menu->addAction(Translate(QStringLiteral("Keyboard layout")));
    const TKbdTreeNode *node = FocusedNode();
    const TKbdTreeNode *top = FocusedTop();
    const bool isKeyboard = node && node->Keyboard;
    keyboard->setEnabled(isKeyboard);
    layout->setEnabled(isKeyboard && (!node->Keyboard->HasInheritors() || HasRight(CMD_ADD)));
    group->setEnabled(top && top->Group && top->ID != 0);
    connect(group, &QAction::triggered, this, &TTouckKbdForm::ChangeGroup);
    connect(keyboard, &QAction::triggered, this, &TTouckKbdForm::ChangeKeyboardProperties);
    connect(layout, &QAction::triggered, this, &TTouckKbdForm::ChangeKeyboardLayout);
    return menu;
}

void TTouckKbdForm::AddGroup()
{
    if (FRunning || !HasRight(CMD_ADD) || ViewMode() != smGroup)
        return;
    auto group = std::make_unique<TKbdGroup>();
    group->SetID(-1);
    // Set around the dialog: it has its own event loop, in which the page could otherwise receive
    // another command.
    FRunning = true;
    const bool stored = EditKbdGroup(group.get(), FKbdList.get(), FDatabaseName);
    FRunning = false;
    if (!stored)
        return;
    // The raw pointer stays good after the move, since ownership passes to the list while the
    // object stays where it is.
    TKbdGroup *added = group.get();
    FKbdGroupList->Add(std::move(group));
    FocusNode(FSource->InsertGroup(added));
}

void TTouckKbdForm::AddKeyboard()
{
    if (FRunning || !HasRight(CMD_ADD))
        return;
    auto keyboard = std::make_unique<TTRKeyboardDef>();
    const TKbdTreeNode *node = FocusedNode();
    // The new keyboard takes over the group when a group row is focused. Keyboard rows carry no
    // group pointer, so from there the editor starts with the default group.
    if (ViewMode() == smGroup && node && node->Group)
        keyboard->GroupID = node->Group->ID();
    FRunning = true;
    TFormNewTouchKeyboardEditor editor(this, FDatabaseName);
    editor.SetAutoFillEnabled(true);
    const bool stored = editor.Edit(FKbdList.get(), FKbdGroupList.get(), keyboard.get());
    FRunning = false;
    if (!stored)
        return;
    TTRKeyboardDef *added = FKbdList->Add(std::move(keyboard));
    FKbdList->Sort();
    InsertKbdToTree(added, true);
}

void TTouckKbdForm::ChangeGroup()
{
    TKbdTreeNode *top = FocusedTop();
    if (FRunning || !HasRight(CMD_CHANGE) || ViewMode() != smGroup || !top || !top->Group || top->ID == 0)
        return;
    FRunning = true;
    const bool stored = EditKbdGroup(top->Group, FKbdList.get(), FDatabaseName);
    FRunning = false;
    if (stored)
        FSource->NodeChanged(top);
}

void TTouckKbdForm::ChangeKeyboardProperties()
{
    TKbdTreeNode *node = FocusedNode();
    if (FRunning || !HasRight(CMD_CHANGE) || !node || !node->Keyboard)
        return;
    FRunning = true;
    TFormExistingTouchKeyboardEditor editor(this, FDatabaseName);
    const bool stored = editor.Edit(node->Keyboard, FKbdGroupList.get());
    FRunning = false;
    if (!stored)
        return;
    // The editor may have changed both name and group. The list is sorted again, the row gets its
    // new text, and then it moves to its new group; the node from MoveToGroup replaces the old one
    // for the focus.
    FKbdList->Sort();
    FSource->NodeChanged(node);
    node = FSource->MoveToGroup(node);
    FocusNode(node);
}

bool TTouckKbdForm::ConfirmInheritors(const TTRKeyboardDef &keyboard) const
{
    return !keyboard.HasInheritors() || ConfirmWarningDlg(Translate(QStringLiteral("This keyboard has inheritors. Continue?")));
}

void TTouckKbdForm::ChangeKeyboardLayout()
{
    const TKbdTreeNode *node = FocusedNode();
    if (FRunning || !HasRight(CMD_CHANGE) || !node || !node->Keyboard)
        return;
    TTRKeyboardDef *keyboard = node->Keyboard;
    // A template changes every keyboard that inherits from it: only for those who may add.
    if (keyboard->HasInheritors() && (!HasRight(CMD_ADD) || !ConfirmInheritors(*keyboard))) {
        if (Beep)
            Beep();
        return;
    }
    ChangeKeyboard(keyboard);
}

// Opens what the row stands for: the layout window for a keyboard, the group dialog for a group.
// In the templates view a template's heading counts as a keyboard, and the heading for no template
// does nothing.
void TTouckKbdForm::TreeDoubleClicked()
{
    if (!CommandEnable(CMD_CHANGE))
        return;
    const TKbdTreeNode *node = FocusedNode();
    if (!node) {
        if (Beep)
            Beep();
    } else if (node->Keyboard) {
        ChangeKeyboardLayout();
    } else if (node->Group) {
        ChangeGroup();
    }
}

// Deletes the focused keyboard or group, in the tables first and in memory after that. If the
// store refuses, RunStore has shown the reason and nothing in memory has changed.
void TTouckKbdForm::DeleteFocused()
{
    TKbdTreeNode *node = FocusedNode();
    if (!CommandEnable(CMD_ERASE) || !node || !CanDelete())
        return;
    if (TTRKeyboardDef *keyboard = node->Keyboard) {
        if (!ConfirmInheritors(*keyboard))
            return;
        const int id = keyboard->ID;
        const QString action = QStringLiteral("delete keyboard %1").arg(keyboard->Name);
        if (!RunStore(action, [&] { return FStore->DBDeleteKeyboard(id); }))
            return;
        // The layout window refers to the keyboard, so it goes before the keyboard does.
        CloseEditor(keyboard);
        // The menu preview borrows the keys and size of its template, so deleting that template
        // ends the preview too.
        if (FVirtKeyb && FVirtKeyb->Template == keyboard) {
            CloseEditor(FVirtKeyb.get());
            FVirtKeyb.reset();
        }
        // Its inheritors lost their template in the table; so they do here.
        for (int i = 0; i < FKbdList->Count(); ++i)
            if (TTRKeyboardDef *other = FKbdList->Items(i); other->Template == keyboard || other->TemplateID == id) {
                other->Template = nullptr;
                other->TemplateID = 0;
            }
        // The grid holds pointers to this keyboard's keys and must drop them before Remove.
        // HideKeyboard also sets the current ID to 0, so the rebuild below does not look for the
        // deleted keyboard.
        if (FCurrentKbd == id) {
            FKbdFrame->LoadKeyboard(nullptr, true);
            FKbdFrame->ResetKeyboard();
            HideKeyboard();
        }
        FKbdList->Remove(keyboard);
        // A template is shown twice in the templates view: every node of it goes.
        UpdateKbdTree();
        return;
    }
    if (TKbdGroup *group = node->Group) {
        const QString action = QStringLiteral("delete keyboard group %1").arg(group->Name());
        if (!RunStore(action, [&] { return FStore->DBDeleteGroup(group->ID()); }))
            return;
        // The row goes while the group still exists, since its node points at the group and
        // removing a row can move the focus.
        FSource->RemoveNode(node);
        FKbdGroupList->DeleteObject(group);
    }
}

// ---- the layout windows ----

QList<QWidget *> TTouckKbdForm::EditorWindows() const
{
    QList<QWidget *> windows;
    for (const QPointer<QWidget> &window : FEditors)
        if (window)
            windows << window.data();
    return windows;
}

// Opens the layout window of a keyboard, at most one per keyboard: an open one is brought to the
// front. Without events, as for the menu preview or a read-only keyboard, the window has no way to
// report a change.
void TTouckKbdForm::OpenEditor(TTRKeyboardDef *keyboard, bool withEvents)
{
    if (!keyboard)
        return;
    if (keyboard->Editor) {
        keyboard->Editor->show();
        keyboard->Editor->raise();
        keyboard->Editor->activateWindow();
        return;
    }
    // A keyboard still to be filled from its product group is filled by the page, which stores
    // what it makes; a window would fill it in memory only.
    if (!keyboard->ProductGroup.isEmpty() && keyboard->ID > 0) {
        // Focusing the row leads through FocusChanged to ShowKeyboard, which fills and stores. A
        // keyboard hidden by the filters has no row and is shown directly. The menu preview, with
        // ID -1, is never filled here.
        if (TKbdTreeNode *node = FSource->FindKeyboard(keyboard))
            FocusNode(node);
        else
            ShowKeyboard(keyboard);
    }
    TKbdEditorEvents events;
    if (withEvents && !keyboard->ReadOnly) {
        events.OnAddKey = [this](int kbdID, TTRKeyDef &key) { KeyAdded(kbdID, key); };
        events.OnChangeKey = [this](int kbdID, TTRKeyDef &key) { KeyChanged(kbdID, key); };
        events.OnDeleteKey = [this](int kbdID, int keyID) { KeyDeleted(kbdID, keyID); };
        events.OnScaleKey = [this](int kbdID, TTRKeyDef &key) { KeyScaled(kbdID, key); };
        events.OnMoveKey = [this](int kbdID, TTRKeyDef &key, TTRKeyDef *oldDef, int oldID) { KeyMoved(kbdID, key, oldDef, oldID); };
    }
    QWidget *window = EditorFactory() ? EditorFactory()(*this, *keyboard, events) : KeyboardViewWindow(*this, *keyboard);
    if (!window)
        return;
    keyboard->Editor = window;
    // Windows that were closed have left null pointers behind; they are cleared out here so the
    // list does not grow with every opening.
    FEditors.erase(std::remove(FEditors.begin(), FEditors.end(), nullptr), FEditors.end());
    FEditors.emplace_back(window);
    // The keyboard may go before its window (the preview is replaced): the window is closed then.
    connect(window, &QObject::destroyed, this, [this, id = keyboard->ID, window] {
        TTRKeyboardDef *owner = id == -1 ? FVirtKeyb.get() : FKbdList->GetKeyboard(id);
        if (owner && owner->Editor == window)
            owner->Editor = nullptr;
    });
}

void TTouckKbdForm::CloseEditor(TTRKeyboardDef *keyboard)
{
    if (keyboard && keyboard->Editor) {
        QWidget *window = keyboard->Editor;
        // Cleared before the delete, so the keyboard never points at a window that is half
        // destroyed. The window is deleted at once rather than closed, since a closed widget would
        // be deleted later, perhaps after its keyboard.
        keyboard->Editor = nullptr;
        delete window;
    }
}

void TTouckKbdForm::ChangeKeyboard(TTRKeyboardDef *keyboard)
{
    OpenEditor(keyboard, true);
}

void TTouckKbdForm::ChangeVirtualKeyboard(TTRKeyboardDef *keyboard)
{
    OpenEditor(keyboard, false);
}

void TTouckKbdForm::EditKeyboard(int keyboardID)
{
    if (TTRKeyboardDef *keyboard = FKbdList->GetKeyboard(keyboardID))
        ChangeKeyboard(keyboard);
}

// Shows today's dishes of one menu section as a read-only keyboard that exists in memory only. It
// borrows the template of the calling keyboard, puts one product key per dish into the next free
// cell and opens the result without events.
void TTouckKbdForm::EditMODKeyboard(TTRKeyboardDef *keyboard, TTRKeyDef *key, int sectionID)
{
    Q_UNUSED(key);
    if (!keyboard)
        return;
    // The window of the previous preview shows the keyboard that is about to be replaced, so it
    // goes first.
    if (FVirtKeyb)
        CloseEditor(FVirtKeyb.get());
    FVirtKeyb = std::make_unique<TTRKeyboardDef>();
    TTRKeyboardDef &virt = *FVirtKeyb;
    virt.Name = QStringLiteral("Menu of Day Virtual Keyboard");
    virt.ID = -1;
    virt.ReadOnly = true;
    virt.Template = keyboard->Template;
    virt.TemplateID = keyboard->Template ? keyboard->Template->ID : 0;
    // The grid takes its size from the template when there is one, as the template's keys have
    // their places in that grid; otherwise from the calling keyboard.
    virt.Rows = keyboard->Template ? keyboard->Template->Rows : keyboard->Rows;
    virt.Cols = keyboard->Template ? keyboard->Template->Cols : keyboard->Cols;
    TOccupationList cells = MODTRKeyboard().CreateOccupiedBtnList(virt, TMenuKeyStyle::Read().Traversal);

    // Today, when set, supplies the date in place of the system clock.
    const QDate today = Today ? Today() : QDate::currentDate();
    TMenuSchemaList *schemas = Scheduler();
    TMenuSchema *schema = schemas ? schemas->GetNearest(false, today) : nullptr;
    // Without a menu schema no window is opened.
    if (!schema)
        return;
    // A failure is logged and the preview goes on with whatever the schema holds.
    if (!schemas->LoadSchemaDetails(schema))
        Logger()->LogError(schemas->LastError());
    const int week = TMenuSchemaPrinter::CurrentWeekOf(*schema, today);
    // Today's own weekday, whether or not the schema counts it among its valid days.
    const TWeekMenu *weekMenu = schema->WeekList().Weeks(week);
    // Qt counts the weekdays from 1 for Monday, the week menu from 0: a Wednesday is 3 there and 2
    // here.
    const TDayMenu *day = weekMenu ? weekMenu->Day(today.dayOfWeek() - 1) : nullptr;
    const int count = day ? day->GetEntranceCount(sectionID) : 0;
    for (int i = 0; i < count; ++i) {
        const TMenuEntrance *dish = day->GetEntrance(sectionID, i);
        // An entry without a product takes no cell, so the dishes after it move up.
        if (!dish || !dish->Product())
            continue;
        std::unique_ptr<TTRKeyDef> dishKey = TKeyboardFrame::NewProductKey(*dish->Product());
        const int cell = MODTRKeyboard().GetNextFreeSpaceID(cells, *dishKey, virt.Cols, virt.Rows);
        // The grid has no room for this dish; it and those after it are left out of the preview.
        if (cell < 0)
            break;
        dishKey->ID = cell;
        virt.Add(std::move(dishKey));
    }
    ChangeVirtualKeyboard(&virt);
}

// Reads a product's picture from the picture table. A null image means that there is none, that it
// could not be decoded or that reading failed; the last two are logged once for each product,
// while a product without a record is not an error.
QImage TTouckKbdForm::ProductPicture(int plu)
{
    FBufBmp = QImage();
    if (!FImagesTable || !FImagesTable->Active())
        return {};
    try {
        if (!FImagesTable->FindKey({plu}))
            return {};
        QByteArray bytes;
        if (RtImageLoader(FRetailFolder)->GetRtImage(FImagesTable.get(), plu, bytes) && !FBufBmp.loadFromData(bytes)
            && !FReportedPictures.contains(-plu)) {
            // One set remembers both kinds of reported pictures: products go in with a minus sign,
            // key pictures as they are. So product 12 is -12 and does not silence a report on key
            // picture 12.
            FReportedPictures.insert(-plu);
            Logger()->LogError(QStringLiteral("The picture of product %1 in %2 could not be read; its keys are drawn without it.")
                                   .arg(plu)
                                   .arg(FImagesTable->TableName()));
        }
    } catch (const Exception &error) {
        if (!FReportedPictures.contains(-plu)) {
            FReportedPictures.insert(-plu);
            Logger()->LogError(CanNotText(QStringLiteral("read the picture of product %1").arg(plu), error.Message()));
        }
    }
    return FBufBmp;
}

// The order of the tests decides. A function key with value 35 gets function picture 35 whatever
// its Image says. With value 2005 and Image 4 it passes the first test by and gets key picture 4.
// A product key with Image -1 gets the picture of the product in Value, even for product 171.
// Image 0 means no picture.
QImage TTouckKbdForm::OnGetKeyImage(const TTRKeyDef &key)
{
    if (key.Code == atFunction && key.Value < FirstPaymentNumber && key.Value != FontKeyValue) {
        const QImage *picture = FFuncImageList ? FFuncImageList->GetImage(key.Value) : nullptr;
        return picture ? *picture : QImage();
    }
    if ((key.Code == atProduct || key.Value != FontKeyValue) && key.Image < 0)
        return ProductPicture(key.Value);
    if (key.Image == 0)
        return {};
    const QImage *picture = FItemImageList ? FItemImageList->GetImage(key.Image) : nullptr;
    // Logged once for each picture number, as keys are drawn again and again.
    if ((!picture || picture->isNull()) && !FReportedPictures.contains(key.Image)) {
        FReportedPictures.insert(key.Image);
        Logger()->LogError(QStringLiteral("The key picture %1 could not be read; its keys are drawn without it.").arg(key.Image));
    }
    return picture ? *picture : QImage();
}

TKeyTextWidths TTouckKbdForm::KeyTextWidths() const
{
    return FStore ? FStore->KeyTextWidths() : TKeyTextWidths();
}

// ---- key changes of a layout window ----

bool TTouckKbdForm::RunStore(const QString &action, const std::function<bool()> &store)
{
    QString reason;
    try {
        if (store())
            return true;
        reason = Translate(QStringLiteral("The keyboard table could not be opened or locked."));
    } catch (const Exception &error) {
        reason = error.Message();
    }
    MessageBoxes::ShowError(CanNotText(action, reason), MessageBoxes::OkButton);
    return false;
}


// Called by a layout window after it added a key. The page's grid is touched just when it shows
// the same keyboard; the write is made in either case.
void TTouckKbdForm::KeyAdded(int kbdID, TTRKeyDef &key)
{
    if (kbdID == FCurrentKbd)
        FKbdFrame->LoadButton(key.ID, &key);
    RunStore(QStringLiteral("save the key %1 of keyboard %2").arg(key.ID).arg(kbdID), [&] { return FStore->DBAddKey(kbdID, key); });
}

void TTouckKbdForm::KeyChanged(int kbdID, TTRKeyDef &key)
{
    if (kbdID == FCurrentKbd)
        FKbdFrame->LoadButton(key.ID, &key);
    RunStore(QStringLiteral("save the key %1 of keyboard %2").arg(key.ID).arg(kbdID), [&] { return FStore->DBChangeKey(kbdID, key); });
}

void TTouckKbdForm::KeyDeleted(int kbdID, int keyID)
{
    // The cell is cleared by its number, since the event brings the cell's ID and no key.
    if (kbdID == FCurrentKbd)
        if (TTouchBtnEx *button = FKbdFrame->Button(keyID)) {
            EmptyButton(*button);
        }
    RunStore(QStringLiteral("delete the key %1 of keyboard %2").arg(keyID).arg(kbdID), [&] { return FStore->DBDeleteKey(kbdID, keyID); });
}

void TTouckKbdForm::KeyScaled(int kbdID, TTRKeyDef &key)
{
    if (kbdID == FCurrentKbd)
        FKbdFrame->LoadButton(key.ID, &key);
    RunStore(QStringLiteral("save the size of key %1 of keyboard %2").arg(key.ID).arg(kbdID), [&] { return FStore->DBScaleKey(kbdID, key); });
}

// The key already carries its new cell in ID, and oldID is the cell it came from. A key that stood
// on the target comes as oldDef and takes the old cell; null means that the target was free.
void TTouckKbdForm::KeyMoved(int kbdID, TTRKeyDef &key, TTRKeyDef *oldDef, int oldID)
{
    if (kbdID == FCurrentKbd) {
        TDesignTouchKbd *grid = FKbdFrame->TouchKbd();
        if (TTouchBtnEx *old = FKbdFrame->Button(oldID)) {
            // Both cells go back to 1 by 1 before loading, so the size of the key that was there
            // does not stay with the one that takes its place.
            grid->SetButtonScale(old, 1, 1);
            if (oldDef) {
                FKbdFrame->LoadButton(old, oldDef);
            } else {
                EmptyButton(*old);
            }
        }
        if (TTouchBtnEx *moved = FKbdFrame->Button(key.ID)) {
            grid->SetButtonScale(moved, 1, 1);
            FKbdFrame->LoadButton(moved, &key);
        }
    }
    // A key displaced by the move goes to the old cell in the same write, so the tables never
    // hold one of the two keys without the other.
    RunStore(QStringLiteral("move the key %1 of keyboard %2").arg(oldID).arg(kbdID), [&] {
        // Two keys are exchanged in one call to the store, a single one is just moved; the old
        // cell is passed along because the key itself no longer knows it.
        return oldDef ? FStore->DBExchangeKeys(kbdID, key, *oldDef, oldID) : FStore->DBMoveKey(kbdID, key, oldID);
    });
}
