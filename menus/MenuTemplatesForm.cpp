/*
 * Lets the user edit a menu template in a dialog and manage the templates on a page. The dialog
 * works on its own copy, FMenu, and ChangeMenuTemplate copies name, products and concepts back
 * only after OK. The page shows the shared MenusList() as a tree; a new or copied template joins
 * that list, and a changed one is updated in it, only after SaveObject has written it. FBusy keeps
 * Add, Change and MakeCopy from opening a second editor while one is running. The concept tree,
 * the concept filter and the marking of products outside the concepts apply only with concepts in
 * use.
 */
#include "menus/MenuTemplatesForm.h"

#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/classConceptList.h"
#include "menus/CommonPathProvider.h"
#include "menus/MenuSchema.h"
#include "menus/MenuTables.h"
#include "menus/MenuTemplateTree.h"
#include "menus/MenuTemplates.h"
#include "products/ProductFilterFrames.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"
#include "products/SelectionFrames.h"
#include "platform/os/Exception.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace MenuTemplatesFormDetail {

constexpr int TemplatePlannerBits = 50;
const QColor OutsideBackground(Qt::red);

// The editor asks once, in its constructor, and works with the answer in FConceptsInUse from then
// on.
bool TemplateConceptsInUse()
{
    const TDravikData *data = DravikData();
    return data && data->UseOfConcepts();
}

// Paints the content rows whose product is outside the template's concepts white on red.
class TOutsideRowDelegate : public QStyledItemDelegate {
public:
    // `outside` is called for each cell that is painted, so it must be set and should be quick.
    TOutsideRowDelegate(std::function<bool(int row)> outside, QObject *parent) : QStyledItemDelegate(parent), FOutside(std::move(outside)) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base class fills the option from the model first; called later, it could overwrite
        // the colours set below.
        QStyledItemDelegate::initStyleOption(option, index);
        if (FOutside(index.row())) {
            option->backgroundBrush = OutsideBackground;
            option->palette.setColor(QPalette::Text, Qt::white);
            // A selected row draws its text with this colour role, so both roles are set.
            option->palette.setColor(QPalette::HighlightedText, Qt::white);
        }
    }

private:
    std::function<bool(int row)> FOutside;
};

TTemplateProductSeek DefaultTemplateSeek()
{
    return [](QList<TProductInfo *> &list, const TQBits *concepts, const TQBits &planners) {
        TRetailSeekProduct *seek = SeekProductDialog();
        // No dialog counts like a search that was cancelled: the content stays as it is.
        if (!seek)
            return false;
        seek->SetSeekType(stSale);
        return seek->SeekProduct(list, concepts, false, &planners);
    };
}

} // namespace MenuTemplatesFormDetail

using namespace MenuTemplatesFormDetail;

// --- the editor ---

TMenuTemplateEditor::TMenuTemplateEditor(QWidget *owner)
    : TFormTallricDialog(owner), FMenu(std::make_unique<TMenu>()), FPlannerFilter(std::make_unique<TQBits>(TemplatePlannerBits)),
      FConceptsInUse(TemplateConceptsInUse())
{
    setObjectName(QStringLiteral("MenuTemplateEditor"));
    setWindowTitle(Translate(QStringLiteral("Menu template")));
    // Leaves bit 0 as the only planner bit set for the product search.
    FPlannerFilter->Reset(0);
    FPlannerFilter->SetBit(0, true);

    NameEdit = new QLineEdit;
    // Typing is limited to the width of the NAME column, where the name will be stored.
    LimitEdit(*NameEdit, MenuTables::FieldWidth(CommonPathProvider().GetDoduZadodDir(), QStringLiteral("Menus.dbf"), QStringLiteral("NAME")));
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(Translate(QStringLiteral("Template name "))));
    nameRow->addWidget(NameEdit, 1);
    ConceptPart = new QWidget;
    auto *conceptLayout = new QVBoxLayout(ConceptPart);
    conceptLayout->setContentsMargins(0, 0, 0, 0);
    conceptLayout->addWidget(new QLabel(Translate(QStringLiteral("Select Concept(s)"))));
    // Without concepts no tree is made, which is why Edit and ConceptsChanged test the pointer.
    if (FConceptsInUse) {
        ConceptTree = new TFrameConceptCheckTree(nullptr, &ConceptList());
        ConceptTree->SetColumnCaption(Translate(QStringLiteral("Concepts")));
        ConceptTree->OnConceptCheckChanged = [this](TFrameConceptCheckTree *) { ConceptsChanged(); };
        conceptLayout->addWidget(ConceptTree);
    }

    ContentGrid = new QTreeView;
    ContentGrid->setObjectName(QStringLiteral("ContentGrid"));
    ContentGrid->setRootIsDecorated(false);
    ContentGrid->setUniformRowHeights(true);
    ContentGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ContentGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ContentGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The delegate belongs to the grid and calls back into this dialog, so it lives no longer than
    // the dialog's widgets.
    ContentGrid->setItemDelegate(new TOutsideRowDelegate([this](int row) { return RowOutsideConcepts(row); }, ContentGrid));
    // The tags are the item numbers that TMenuProductsSource::ProductValue takes: 1 is the number,
    // which also shows for a product missing from the product list, and 4 the first of the prices.
    FMenu->DataSourcs().SetColumns({{.Tag = 1, .Caption = Translate(QStringLiteral("PLU")), .Kind = TqColumnKind::Integer},
                                    {.Tag = 2, .Caption = Translate(QStringLiteral("Article"))},
                                    {.Tag = 3, .Caption = Translate(QStringLiteral("Description"))},
                                    {.Tag = 4, .Caption = Translate(QStringLiteral("Price")), .Kind = TqColumnKind::Money}});
    ContentGrid->setModel(&FMenu->DataSourcs());
    // Section 2 is the description, counted from 0 after PLU and article.
    ContentGrid->header()->resizeSection(2, 220);
    ContentGrid->setContextMenuPolicy(Qt::ActionsContextMenu);

    AddProductButton = new QPushButton(Translate(QStringLiteral("Add product")));
    DeleteProductButton = new QPushButton(Translate(QStringLiteral("Delete product")));
    connect(AddProductButton, &QPushButton::clicked, this, &TMenuTemplateEditor::AddProduct);
    connect(DeleteProductButton, &QPushButton::clicked, this, &TMenuTemplateEditor::DeleteProduct);
    // The order matters: the connections below find the actions by position, 0 for adding and 1
    // for deleting. The grid's context menu is made up of these actions.
    ContentGrid->addAction(new QAction(AddProductButton->text(), ContentGrid));
    ContentGrid->addAction(new QAction(DeleteProductButton->text(), ContentGrid));
    connect(ContentGrid->actions().at(0), &QAction::triggered, this, &TMenuTemplateEditor::AddProduct);
    connect(ContentGrid->actions().at(1), &QAction::triggered, this, &TMenuTemplateEditor::DeleteProduct);

    Legend = new QWidget;
    auto *legendLayout = new QHBoxLayout(Legend);
    legendLayout->setContentsMargins(0, 0, 0, 0);
    auto *mark = new QLabel;
    mark->setFixedSize(14, 14);
    mark->setStyleSheet(QStringLiteral("background: red;"));
    legendLayout->addWidget(mark);
    legendLayout->addWidget(new QLabel(Translate(QStringLiteral("= Product not in any of the selected Concepts"))));
    legendLayout->addStretch(1);

    OkButton = new QPushButton(Translate(QStringLiteral("OK")));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(Translate(QStringLiteral("Cancel")));
    connect(OkButton, &QPushButton::clicked, this, &TMenuTemplateEditor::TryAccept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *contentButtons = new QHBoxLayout;
    contentButtons->addWidget(new QLabel(Translate(QStringLiteral("Content"))));
    contentButtons->addStretch(1);
    contentButtons->addWidget(AddProductButton);
    contentButtons->addWidget(DeleteProductButton);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Legend);
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto *root = new QVBoxLayout(this);
    root->addLayout(nameRow);
    root->addWidget(ConceptPart);
    root->addLayout(contentButtons);
    root->addWidget(ContentGrid, 1);
    root->addLayout(buttons);
    if (!FConceptsInUse) {
        ConceptPart->hide();
        Legend->hide();
    }
    resize(560, FConceptsInUse ? 520 : 400);
}

TMenuTemplateEditor::~TMenuTemplateEditor()
{
    // FMenu owns the model and is destroyed as a member, before the base class deletes the child
    // widgets. The grid has to let go of the model while it still exists.
    ContentGrid->setModel(nullptr);
}

// Assign leaves out ID and concepts, so both are taken over separately. The ID makes the working
// copy stand for the same stored template.
void TMenuTemplateEditor::Edit(const TMenu &menu)
{
    FMenu->SetID(menu.ID());
    FMenu->Assign(menu);
    NameEdit->setText(menu.Name());
    if (FConceptsInUse) {
        FMenu->ConceptValidity().Assign(menu.ConceptValidity(), ConceptList().ConceptIdBitMask);
        if (ConceptTree)
            ConceptTree->LoadBits(FMenu->ConceptValidity());
    }
    ShowLegend();
}

// Used by the delegate for painting and by the legend. A product valid for bit 2 only is outside a
// template with bits 0 and 1, and inside one with bits 1 and 2. A product without a concept set
// counts as outside.
bool TMenuTemplateEditor::RowOutsideConcepts(int row) const
{
    if (!FConceptsInUse)
        return false;
    const TMenuProductsSource &source = FMenu->DataSourcs();
    // A grid row need not be the product's position in the template, so it is translated first.
    const int record = source.RecordOfRow(row);
    if (record < 0 || record >= int(FMenu->Context().size()))
        return false;
    // A product the list no longer holds has no concepts to compare.
    const TProductInfo *product = FMenu->Context()[size_t(record)].Product;
    if (!product)
        return false;
    return !product->ConceptsValid || !product->ConceptsValid->BitsAnd(FMenu->ConceptValidity());
}

// Rows are asked instead of records because RowOutsideConcepts does the translation; the order has
// no influence on the answer.
bool TMenuTemplateEditor::HoldsProductOutsideConcepts() const
{
    for (int row = 0; row < int(FMenu->Context().size()); ++row)
        if (RowOutsideConcepts(row))
            return true;
    return false;
}

// Has to follow each change of products or concepts, since either can bring in or remove the last
// marked row.
void TMenuTemplateEditor::ShowLegend()
{
    Legend->setVisible(FConceptsInUse && HoldsProductOutsideConcepts());
}

void TMenuTemplateEditor::AddProduct()
{
    QList<TProductInfo *> products;
    const TTemplateProductSeek seek = SeekProducts ? SeekProducts : DefaultTemplateSeek();
    // With concepts in use the search gets the set as it is ticked now, not as it was stored. A
    // null pointer stands for no concepts.
    if (!seek(products, FConceptsInUse ? &FMenu->ConceptValidity() : nullptr, *FPlannerFilter) || products.isEmpty())
        return;
    for (TProductInfo *product : products)
        FMenu->Context().push_back({product ? product->PLU() : 0, product});
    // The products were appended straight to the vector, so the grid has to be told before its row
    // count is used below.
    FMenu->DataSourcs().Changed();
    ContentGrid->setFocus();
    // Moves to the last row: two products added to three give 5 rows, and row 4 becomes current.
    const int last = FMenu->DataSourcs().rowCount() - 1;
    ContentGrid->setCurrentIndex(FMenu->DataSourcs().index(last, 0));
    ShowLegend();
}

void TMenuTemplateEditor::DeleteProduct()
{
    const QModelIndex current = ContentGrid->currentIndex();
    if (!current.isValid())
        return;
    DelRecordIndex = FMenu->DataSourcs().RecordOfRow(current.row());
    // The order of the tests matters: CanDelete() comes last, so it is called only when there is a
    // product to remove.
    if (DelRecordIndex >= 0 && DelRecordIndex < int(FMenu->Context().size()) && CanDelete()) {
        FMenu->Context().erase(FMenu->Context().begin() + DelRecordIndex);
        FMenu->DataSourcs().Changed();
        ShowLegend();
    }
    // The index is valid only during this call; a product that was not deleted resets it as well.
    DelRecordIndex = -1;
}

// The working set is rebuilt from the tree at each tick, so unticked concepts disappear from it.
void TMenuTemplateEditor::ConceptsChanged()
{
    if (!FConceptsInUse || !ConceptTree)
        return;
    FMenu->ConceptValidity().SetSize(ConceptList().MaxConceptId());
    FMenu->ConceptValidity().Reset(0);
    FMenu->ConceptValidity().Assign(ConceptTree->GetBits(), ConceptList().ConceptIdBitMask);
    // Only the colours depend on the concepts. A repaint is enough and, unlike a reset of the
    // rows, keeps the current row.
    ContentGrid->viewport()->update();
    ShowLegend();
}

// The dialog closes only with a name and at least one product. Blanks alone do not count as a
// name, but a valid name is kept as typed, with its outer blanks.
void TMenuTemplateEditor::TryAccept()
{
    if (NameEdit->text().trimmed().isEmpty()) {
        NameEdit->setFocus();
        return;
    }
    FMenu->SetName(NameEdit->text());
    if (FMenu->Context().empty())
        return;
    accept();
}

// On Cancel `menu` is untouched. After OK it has the new name, products and, with concepts in use,
// concepts, but nothing is stored yet and its ID is unchanged; saving is up to the caller.
bool ChangeMenuTemplate(TMenu &menu, QWidget *owner, const TTemplateProductSeek &seek)
{
    TMenuTemplateEditor editor(owner);
    editor.SeekProducts = seek;
    editor.Edit(menu);
    if (editor.exec() != QDialog::Accepted)
        return false;
    menu.Assign(editor.WorkingCopy());
    if (TemplateConceptsInUse())
        menu.ConceptValidity().Assign(editor.WorkingCopy().ConceptValidity());
    return true;
}

// --- the page ---

TMenuTemplatesForm::TMenuTemplatesForm(QWidget *owner) : TFormCustomWithSidePanels(owner), FMenuFilter(std::make_unique<TMenuFilter>())
{
    setObjectName(QStringLiteral("MenuTemplatesForm"));
    Grid = new QTreeView;
    Grid->setObjectName(QStringLiteral("TemplatesGrid"));
    // The first call of MenusList() also loads the templates, so opening the page can read the
    // tables.
    FModel = std::make_unique<TMenuTemplateRows>(*MenusList());
    SetupTemplateTree(*Grid, *FModel);
    Grid->header()->resizeSection(0, 220);
    Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    MakeCopyAction = new QAction(Translate(QStringLiteral("Make copy")), Grid);
    Grid->addAction(MakeCopyAction);
    connect(MakeCopyAction, &QAction::triggered, this, &TMenuTemplatesForm::MakeCopy);
    // A double click obeys the same condition as the command, so on a product row it does not open
    // the editor.
    connect(Grid, &QTreeView::doubleClicked, this, [this] {
        if (CommandEnable(CMD_CHANGE))
            Change();
    });
    auto *layout = new QVBoxLayout(MainDockPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Grid);
    if (TemplateConceptsInUse()) {
        QDockWidget *panel = FilterPanel();
        panel->setWindowTitle(Translate(QStringLiteral(" Concepts")));
        ConceptFrame = new TFrameConcepts;
        ConceptFrame->setObjectName(QStringLiteral("ConceptFrame"));
        panel->setWidget(ConceptFrame);
        panel->show();
        // Each change of the choice reads the templates again through the new filter.
        ConceptFrame->OnSelectionChanged = [this](QTreeWidgetItem *) { ConceptFilterChanged(); };
    }
}

TMenuTemplatesForm::~TMenuTemplatesForm()
{
    // FModel is a member and is destroyed before the grid, a child widget, so the grid must
    // release it first.
    Grid->setModel(nullptr);
}

void TMenuTemplatesForm::AfterConstruction()
{
    TFormCustomWithSidePanels::AfterConstruction();
    KeepViewLayout(*Grid, FormName());
    // No frame means that concepts are not in use; the empty filter panel is then taken out of the
    // docking area.
    if (!ConceptFrame) {
        DockingManager()->removeDockWidget(FilterPanel());
        FilterPanel()->hide();
    }
}

TCommandSet TMenuTemplatesForm::AccessibleCommands() const
{
    return CommandBit(CMD_ADD) | CommandBit(CMD_CHANGE) | CommandBit(CMD_ERASE) | CommandBit(CMD_QUIT);
}

// Changing and erasing need a template as the current row; adding does not. Commands not listed
// are refused.
bool TMenuTemplatesForm::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD: return true;
    case CMD_CHANGE:
    case CMD_ERASE: return FocusedTemplate() != nullptr;
    case CMD_QUIT: return TFormCustomWithSidePanels::GetCommandEnable(command);
    default: return false;
    }
}

// MenuOf would give the parent's template for a product row. The test for a parent prevents that,
// so changing, erasing and copying work only from the template's own row.
TMenu *TMenuTemplatesForm::FocusedTemplate() const
{
    const QModelIndex current = Grid->currentIndex();
    return current.isValid() && !current.parent().isValid() ? FModel->MenuOf(current) : nullptr;
}

// A template without a row in the model leaves the current selection alone.
void TMenuTemplatesForm::FocusTemplate(const TMenu *menu)
{
    const QModelIndex index = FModel->IndexOfMenu(menu);
    if (!index.isValid())
        return;
    Grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Grid->scrollTo(index);
}

// A set EditTemplate takes the place of the whole dialog; SeekProducts replaces only the product
// search inside it.
bool TMenuTemplatesForm::RunEditor(TMenu &menu)
{
    if (EditTemplate)
        return EditTemplate(menu);
    return ChangeMenuTemplate(menu, this, SeekProducts);
}

// Saving comes first because it gives the template its ID, and a refused template must not appear
// in the list. It is then dropped together with `menu`.
bool TMenuTemplatesForm::StoreNew(std::unique_ptr<TMenu> menu)
{
    if (!MenusList()->SaveObject(*menu)) {
        MessageBoxes::ShowError(MenusList()->LastError(), QMessageBox::Ok);
        return false;
    }
    // The plain pointer is taken before the move, which leaves `menu` empty; the object itself
    // lives on in the list.
    const TMenu *added = menu.get();
    MenusList()->Add(std::move(menu));
    FocusTemplate(added);
    return true;
}

void TMenuTemplatesForm::Add()
{
    if (FBusy)
        return;
    FBusy = true;
    // CreateItem returns the base type. The list makes TMenu items, so the cast holds, and the new
    // pointer takes over ownership at once.
    auto menu = std::unique_ptr<TMenu>(static_cast<TMenu *>(MenusList()->CreateItem().release()));
    const bool accepted = RunEditor(*menu);
    FBusy = false;
    if (accepted)
        StoreNew(std::move(menu));
}

void TMenuTemplatesForm::Change()
{
    TMenu *menu = FocusedTemplate();
    if (!menu || FBusy)
        return;
    // A copy is edited and stored; the template takes it only once its row is written, so a
    // refused row leaves the page as it was and the editor opens again on what was entered.
    auto edited = std::unique_ptr<TMenu>(static_cast<TMenu *>(MenusList()->CreateItem().release()));
    edited->Assign(*menu);
    // Without the ID, SaveObject would append a new template instead of rewriting this one's row.
    edited->SetID(menu->ID());
    edited->ConceptValidity().Assign(menu->ConceptValidity());
    FBusy = true;
    bool stored = false;
    // A refused save shows the reason and opens the editor again with the same `edited`.
    // Cancelling there ends the loop with `stored` still false, and the list keeps the old
    // template.
    while (!stored && RunEditor(*edited)) {
        stored = MenusList()->SaveObject(*edited);
        if (!stored)
            MessageBoxes::ShowError(MenusList()->LastError(), QMessageBox::Ok);
    }
    FBusy = false;
    if (!stored)
        return;
    menu->Assign(*edited);
    menu->ConceptValidity().Assign(edited->ConceptValidity());
    // The cast is needed: TMenuList has its own DataChanged() without arguments, which hides this
    // one and would load the whole list again. This call only announces the one template.
    static_cast<TqObjectList *>(MenusList())->DataChanged(menu);
    // The announcement makes the tree compute its rows again, so the template is focused
    // afterwards.
    FocusTemplate(menu);
}

void TMenuTemplatesForm::Delete()
{
    TMenu *menu = FocusedTemplate();
    if (!menu || !CanDelete())
        return;
    // The name is copied because the error text must not depend on `menu` after the attempt to
    // delete it.
    const QString name = menu->Name();
    try {
        MenusList()->DeleteObject(menu);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("delete the menu template \"%1\"").arg(name), error.Message()), QMessageBox::Ok);
    }
}

// The copy is not given the source's ID, so saving does not overwrite the source's row. It passes
// through the editor first, and cancelling there leaves nothing behind.
void TMenuTemplatesForm::MakeCopy()
{
    const TMenu *source = FocusedTemplate();
    if (!source || FBusy || !CommandEnable(CMD_ADD))
        return;
    auto menu = std::unique_ptr<TMenu>(static_cast<TMenu *>(MenusList()->CreateItem().release()));
    menu->Assign(*source);
    // In English, "Lunch" becomes "Copy of Lunch".
    menu->SetName(QStringLiteral("%1 %2").arg(Translate(QStringLiteral("Copy of")), source->Name()));
    menu->ConceptValidity().Assign(source->ConceptValidity());
    FBusy = true;
    const bool accepted = RunEditor(*menu);
    FBusy = false;
    if (accepted)
        StoreNew(std::move(menu));
}

void TMenuTemplatesForm::ConceptFilterChanged()
{
    if (!ConceptFrame)
        return;
    // The frame's choice has to be in FMenuFilter before SetFilter, which takes a copy and reloads
    // the list through it.
    ReadConceptFrame(*ConceptFrame, *FMenuFilter, *FilterPanel());
    MenusList()->SetFilter(FMenuFilter.get());
}
