/*
 * Runs the window in which one production document is edited, held as a TProductionList that the
 * tree model shows as lines. User commands arrive as actions, change the list and then go through
 * UpdateActions, which works out from the list's state and the focused line what is allowed next.
 * The list's read-only state is the shared switch: once a document is finished, commands that
 * would change it return early. The two functions at the end open the dialog modally, one for a
 * new document and one for a stored one, and report whether it was accepted.
 */
#include "menus/ProductionDialog.h"

#include "core/DateRange.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/qDataSources.h"
#include "menus/PlatePrinter.h"
#include "menus/Plates.h"
#include "menus/Production.h"
#include "menus/ProductionTree.h"
#include "menus/TreePrintModule.h"
#include "platform/os/WinPath.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace ProductionDialogDetail {

const QString PlateTemplate = QStringLiteral("PlateForm.fr3");
const QString TreeTemplate = QStringLiteral("Production.fr3");

// The slot is a pointer to a member without arguments or result, so one helper serves most
// commands. An empty shortcut gives an action reachable only through its button.
QAction *MakeAction(QWidget *owner, const QKeySequence &shortcut, void (TProductionDialog::*slot)(), TProductionDialog *dialog)
{
    auto *action = new QAction(owner);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    // With the dialog as context object, the connection ends when the dialog does.
    QObject::connect(action, &QAction::triggered, dialog, [dialog, slot] { (dialog->*slot)(); });
    // On the dialog, so that the shortcuts work wherever the focus is.
    owner->addAction(action);
    return action;
}

// A tool button with its own command and a drop-down of further ones.
void AddSplitButton(QToolBar &bar, QAction *main, QAction *dropDown)
{
    // QToolButton::setMenu takes no ownership, so the bar is the menu's parent and frees it.
    auto *menu = new QMenu(&bar);
    menu->addAction(dropDown);
    auto *button = new QToolButton(&bar);
    // The button takes its text and enabled state from the main action, so disabling that action
    // also shuts the drop-down. This suits both pairs in use: the drop-down command is never
    // allowed while its main command is not.
    button->setDefaultAction(main);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    // A bar passes its own button style only to buttons it makes for actions, not to widgets added
    // with addWidget.
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar.addWidget(button);
}

} // namespace ProductionDialogDetail

using namespace ProductionDialogDetail;

TProductionDialog::TProductionDialog(QWidget *owner)
    : TFormTallricDialog(owner), FList(std::make_unique<TProductionList>())
{
    setWindowTitle(QStringLiteral("Production"));
    resize(1000, 600);

    auto *top = new QHBoxLayout;
    DateLabel = new QLabel(QStringLiteral("Date of production :"));
    DateEdit = new TDateBox;
    DateEdit->setCalendarPopup(true);
    DateEdit->calendarWidget()->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    PackagesBox = new QCheckBox(QStringLiteral("Show packages"));
    top->addWidget(DateLabel);
    top->addWidget(DateEdit);
    top->addSpacing(20);
    top->addWidget(PackagesBox);
    top->addStretch();

    AddProductAction = MakeAction(this, QKeySequence(Qt::CTRL | Qt::Key_P), &TProductionDialog::AddProduct, this);
    AddIngredientAction = MakeAction(this, {}, &TProductionDialog::AddIngredient, this);
    AddMenuAction = MakeAction(this, QKeySequence(Qt::CTRL | Qt::Key_M), &TProductionDialog::AddMenu, this);
    DeleteAction = MakeAction(this, QKeySequence(Qt::CTRL | Qt::Key_D), &TProductionDialog::DeleteLine, this);
    // PrintTree takes an argument and returns a value, so it does not fit the slot type of
    // MakeAction and is connected by hand.
    PrintAction = new QAction(this);
    PrintAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    addAction(PrintAction);
    connect(PrintAction, &QAction::triggered, this, [this] { PrintTree(false); });
    ReceptAction = MakeAction(this, {}, &TProductionDialog::PrintRecept, this);
    FinishAction = MakeAction(this, QKeySequence(Qt::CTRL | Qt::Key_I), &TProductionDialog::FinishProduction, this);
    SaveAction = MakeAction(this, QKeySequence(Qt::CTRL | Qt::Key_S), &TProductionDialog::SaveAndClose, this);

    ToolBar = new QToolBar;
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    AddSplitButton(*ToolBar, AddProductAction, AddIngredientAction);
    ToolBar->addAction(AddMenuAction);
    ToolBar->addAction(DeleteAction);
    AddSplitButton(*ToolBar, PrintAction, ReceptAction);
    ToolBar->addAction(FinishAction);
    // The expanding empty widget pushes the save command to the far end of the bar.
    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolBar->addWidget(spacer);
    ToolBar->addAction(SaveAction);

    FModel = std::make_unique<TProductionTreeModel>(*FList);
    FModel->SetEditable(true);
    Tree = new QTreeView;
    Tree->setObjectName(QStringLiteral("ProductionTree"));
    SetupProductionTree(*Tree, *FModel);
    Tree->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Kept under no form name before: that file is read while none is stored under the class name.
    KeepViewLayout(*Tree, QStringLiteral("TProductionDialog"), {QString()});
    // A selection model belongs to the model the view shows, so this must follow the tree's setup;
    // giving the tree another model later would leave the connection on the old one.
    connect(Tree->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        ApplyEditRules();
        UpdateActions();
    });
    // A ticked or unticked Done box changes what the focused line may edit.
    connect(FModel.get(), &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        // Changes reported while ApplyEditRules moves the current cell are ignored, so it cannot
        // re-enter itself.
        if (FApplying)
            return;
        const QModelIndex current = Tree->currentIndex();
        // Row numbers count within one parent, so the parents are compared as well. A change of
        // rows 2 to 4 reaches a focused row 3 under the same parent, but not row 3 under another
        // line.
        if (current.isValid() && current.parent() == from.parent() && current.row() >= from.row() && current.row() <= to.row())
            ApplyEditRules();
        UpdateActions();
    });
    connect(FModel.get(), &QAbstractItemModel::modelReset, this, &TProductionDialog::UpdateActions);
    connect(FModel.get(), &QAbstractItemModel::rowsInserted, this, &TProductionDialog::UpdateActions);
    connect(FModel.get(), &QAbstractItemModel::rowsRemoved, this, &TProductionDialog::UpdateActions);
    connect(DateEdit, &QDateEdit::dateChanged, this, [this](const QDate &date) { FList->SetDate(date); });
    connect(PackagesBox, &QCheckBox::toggled, this, &TProductionDialog::ShowPackages);

    auto *root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(ToolBar);
    root->addWidget(Tree, 1);

    SetDate(QDate::currentDate());
    TranslateForm();
    UpdateActions();
}

// The tree is a child widget and is destroyed only after the members, so it lets go of the model
// first. The model refers to the list and is therefore dropped explicitly, whatever the order of
// the members.
TProductionDialog::~TProductionDialog()
{
    Tree->setModel(nullptr);
    FModel.reset();
}

void TProductionDialog::TranslateForm()
{
    setWindowTitle(Translate(QStringLiteral("Production")));
    DateLabel->setText(Translate(QStringLiteral("Date of production :")));
    PackagesBox->setText(Translate(QStringLiteral("Show packages")));
    AddProductAction->setText(Translate(QStringLiteral("Add &product")));
    AddIngredientAction->setText(Translate(QStringLiteral("Add ingredient")));
    AddMenuAction->setText(Translate(QStringLiteral("Add &menu")));
    DeleteAction->setText(Translate(QStringLiteral("&Delete")));
    PrintAction->setText(Translate(QStringLiteral("P&rint")));
    ReceptAction->setText(Translate(QStringLiteral("Recipe")));
    FinishAction->setText(Translate(QStringLiteral("Finish production")));
    SaveAction->setText(Translate(QStringLiteral("&Save and Close")));
    // The column captions were translated when the tree was made; setting them again would
    // reset the tree and fold its nodes.
}

TProduction *TProductionDialog::FocusedLine() const
{
    return FModel->LineOf(Tree->currentIndex());
}

// A line without a valid index leaves the focus where it is. The whole row is selected, replacing
// the earlier selection.
void TProductionDialog::FocusLine(const TProduction *line)
{
    const QModelIndex index = FModel->IndexOf(line);
    if (index.isValid())
        Tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The date box signals only a real change of date, so the list is also set directly and does not
// depend on that signal.
void TProductionDialog::SetDate(const QDate &date)
{
    DateEdit->setDate(date);
    FList->SetDate(date);
}

// The date stays open to change until AddMenu brings in lines planned for that day.
void TProductionDialog::StartAdd(const QDate &date)
{
    SetDate(date);
    DateEdit->setReadOnly(false);
    UpdateActions();
}

// The date is locked because a stored document lies in the month folder of its day. Stock figures
// are refreshed after loading, when the lines exist, and the first line gets the focus.
void TProductionDialog::StartChange(int docID, const QDate &date)
{
    SetDate(date);
    DateEdit->setReadOnly(true);
    FList->LoadFromDB(docID, date);
    FList->UpdateStockData();
    Tree->expandAll();
    if (FModel->rowCount() > 0)
        Tree->setCurrentIndex(FModel->index(0, 0));
    UpdateActions();
}

// A SeekProducts function, when set, replaces the search dialog completely. False means there is
// nothing to add, and callers then leave the document unchanged.
bool TProductionDialog::Seek(QList<TProductInfo *> &list, bool productionOnly)
{
    if (SeekProducts)
        return SeekProducts(list, productionOnly);
    TRetailSeekProduct *seek = SeekProductDialog();
    if (!seek)
        return false;
    if (productionOnly)
        return seek->SelectProduct(list, [](TProductInfo *product) { return product && product->IsProduction(); });
    return seek->SelectProduct(list);
}

void TProductionDialog::ExpandLines(const QList<TProduction *> &lines)
{
    for (const TProduction *line : lines) {
        const QModelIndex index = FModel->IndexOf(line);
        if (index.isValid())
            Tree->expandRecursively(index);
    }
}

void TProductionDialog::AddProduct()
{
    if (FList->GetReadOnly())
        return;
    QList<TProductInfo *> products;
    if (!Seek(products, true))
        return;
    // The focus is noted before the lines are added, so that it can be put back afterwards.
    TProduction *focused = FocusedLine();
    const QList<TProduction *> added = FList->AddProducts(products);
    ExpandLines(added);
    // With no earlier focus, the first added line gets it. For an empty result value(0) yields
    // null rather than reading past the end.
    FocusLine(focused ? focused : added.value(0));
    UpdateActions();
}

// Ingredients can go only under a root line; the test repeats the rule in UpdateActions so that a
// direct call obeys it too.
void TProductionDialog::AddIngredient()
{
    TProduction *line = FocusedLine();
    if (FList->GetReadOnly() || !line || !line->IsRoot())
        return;
    QList<TProductInfo *> products;
    if (!Seek(products, false))
        return;
    line->AddIngredients(products);
    Tree->expand(FModel->IndexOf(line));
    FocusLine(line);
    UpdateActions();
}

void TProductionDialog::AddMenu()
{
    if (FList->GetReadOnly())
        return;
    const QList<TProduction *> added = FList->LoadFromPlaner(DateEdit->date());
    ExpandLines(added);
    // Once menu lines are in, the date must keep matching the day they were planned for. A day
    // that adds no lines leaves the date editable.
    if (!added.isEmpty())
        DateEdit->setReadOnly(true);
    UpdateActions();
}

void TProductionDialog::DeleteLine()
{
    TProduction *line = FocusedLine();
    // CanDelete stands last, so it is asked only when there is a line that may be deleted.
    if (FList->GetReadOnly() || !line || !CanDelete())
        return;
    FList->DeleteProduction(line);
    UpdateActions();
}

void TProductionDialog::FinishProduction()
{
    if (FList->GetReadOnly() || !FList->GetDone())
        return;
    // If storing fails the document stays open. The two calls below read the state afresh, so they
    // fit either outcome.
    FList->SetReadOnly();
    ApplyEditRules();
    UpdateActions();
}

// A failed save leaves the dialog open with the lines still in it.
void TProductionDialog::SaveAndClose()
{
    // A finished document was stored when it was finished.
    if (FList->GetReadOnly() || FList->SaveToDataSet())
        accept();
}

bool TProductionDialog::PrintTree(bool toPrinter)
{
    if (FModel->rowCount() == 0)
        return false;
    TTreePrintModule module(this);
    // PrintOutput, when set, takes the place of the module's own output.
    if (PrintOutput)
        module.Output = PrintOutput;
    return module.PrintTreeGrid(TreeTemplate, *Tree, toPrinter);
}

void TProductionDialog::PrintRecept()
{
    const TProduction *line = FocusedLine();
    if (!line || !line->IsRoot())
        return;
    const QString forms = DravikSettings().FormsPath;
    // An empty forms path skips the search and ends in the same error message as a missing
    // template.
    const QString file = forms.isEmpty() ? QString() : WinPath::FindNoCase(forms, PlateTemplate);
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        MessageBoxes::ShowError(Translate(QStringLiteral("File doesn't exist: %s")).replace(QLatin1String("%s"), PlateTemplate), QMessageBox::Ok);
        return;
    }
    // The printer is made on first use and kept for later previews.
    if (!FPlatePrinter)
        FPlatePrinter = std::make_unique<TDmPlatePrinter>(this);
    if (PreviewRecept) {
        PreviewRecept(*FPlatePrinter, line->PLU(), file);
        return;
    }
    // The plate found below comes from this local list, which therefore has to last until the
    // preview call returns.
    TPlateList plates;
    plates.LoadData();
    TPlate *plate = plates.FindPlate(line->PLU());
    if (!plate)
        return;
    plate->LoadValues(true);
    FPlatePrinter->PreviewPlate(plate, file);
}

void TProductionDialog::ShowPackages(bool value)
{
    // Setting the box emits toggled, which calls this method again; by then box and value agree,
    // so the nesting ends after one step.
    if (PackagesBox->isChecked() != value)
        PackagesBox->setChecked(value);
    FList->SetPackageView(value);
}

// Nothing is remembered between calls, so this must run after every change of lines, focus or
// state. Printing and the recipe stay available on a finished document.
void TProductionDialog::UpdateActions()
{
    const bool open = !FList->GetReadOnly();
    const TProduction *line = FocusedLine();
    AddProductAction->setEnabled(open);
    AddIngredientAction->setEnabled(open && line && line->IsRoot());
    AddMenuAction->setEnabled(open);
    DeleteAction->setEnabled(open && line);
    FinishAction->setEnabled(open && FList->GetDone());
    PrintAction->setEnabled(FModel->rowCount() > 0);
    ReceptAction->setEnabled(line && line->IsRoot());
}

// Moves the current cell within its row to the column FocusTag names for the line. Tags are value
// indexes, such as 107 for pvDone, not positions, so ColumnOf converts them; tag 0 means column 0.
void TProductionDialog::ApplyEditRules()
{
    FApplying = true;
    const QModelIndex current = Tree->currentIndex();
    TProduction *line = FModel->LineOf(current);
    if (line) {
        const int tag = FModel->FocusTag(line);
        const int column = tag ? TProductionTreeModel::ColumnOf(tag) : 0;
        // Only the column changes, so currentRowChanged does not fire again, and NoUpdate leaves
        // the selection alone.
        if (current.column() != column)
            Tree->selectionModel()->setCurrentIndex(current.siblingAtColumn(column), QItemSelectionModel::NoUpdate);
    }
    FApplying = false;
}

// --- entry points ---

int AddProduction(const QDate &date, QWidget *owner)
{
    TProductionDialog dialog(owner);
    dialog.StartAdd(date);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    // A new document gets its number when it is stored, so the number is read after acceptance and
    // while the dialog still owns the list. A cancelled dialog gives 0.
    return dialog.List().DocID();
}

bool ChangeProduction(int docID, const QDate &date, QWidget *owner)
{
    TProductionDialog dialog(owner);
    dialog.StartChange(docID, date);
    // True also when a document already finished is closed with the save command, which then
    // stores nothing.
    return dialog.exec() == QDialog::Accepted;
}
