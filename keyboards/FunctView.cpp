/*
 * A page that lists the functions in a tree and lets the user add, change and delete them. The
 * constructor opens the tables and fills the list; if that fails, the error is shown and
 * GetCommandEnable refuses the three editing commands. Add, Change and Delete act on the tree's
 * current item and write through TFuncTables. Add then reloads the whole tree, while the other two
 * update or remove just the one item. FRunning is set while an edit dialog is open and blocks a
 * second command.
 */
#include "keyboards/FunctView.h"

#include "core/DeleteDlg.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "keyboards/ExtFuncDlg.h"
#include "keyboards/FuncEditDlg.h"
#include "keyboards/FuncTree.h"
#include "till-config/PaymentList.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

namespace FunctViewImpl {

// The external function as the dialog leaves it; the ID is kept.
TExternalFunc ExternalOfDialog(const TExtFuncEditor &dialog, TExternalFunc function)
{
    function.Name = dialog.FuncName();
    function.Module = dialog.Module();
    function.Params = dialog.Params();
    function.WaitFor = dialog.WaitFor();
    function.CloseDB = dialog.CloseDB();
    function.Description = dialog.Description();
    return function;
}

} // namespace FunctViewImpl

// Without a payment list the page uses the shared one from Payments(). A std::exception from
// opening or loading does not leave the constructor, so the page also comes up when the tables can
// not be read.
TFuncViewForm::TFuncViewForm(QWidget *owner, const QString &databaseName, TPaymentList *payments)
    : TFormTallricPage(owner), FDatabaseName(databaseName), FPayments(payments ? payments : &Payments()),
      FTables(std::make_unique<TFuncTables>(databaseName)), FList(std::make_unique<TqObjectList>()),
      FFilter(std::make_unique<TFuncDeletedFilter>())
{
    SetDelConfirmation(false);   // Erase asks itself, naming the function
    ErrorLabel = new QLabel;
    // Plain text keeps characters such as "<" in an error message from being read as markup.
    ErrorLabel->setTextFormat(Qt::PlainText);
    ErrorLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    ErrorLabel->setWordWrap(true);
    ErrorLabel->hide();
    ShowDeletedBox = new QCheckBox(Translate(QStringLiteral("Show deleted")));
    connect(ShowDeletedBox, &QCheckBox::toggled, this, [this](bool on) { SetShowDeleted(on); });
    Tree = new QTreeView;
    Tree->setObjectName(QStringLiteral("FuncTree"));
    FSource = std::make_unique<TFuncTreeSource>(FList.get());
    FSource->SetFilter(FFilter.get());

    TreeMenu = new QMenu(this);
    EditAction = TreeMenu->addAction(Translate(QStringLiteral("Edit")), this, [this] {
        if (CommandEnable(CMD_CHANGE))
            Change();
    });
    // The state is worked out each time the menu opens, because it depends on the item that is
    // current then.
    connect(TreeMenu, &QMenu::aboutToShow, this, [this] { EditAction->setEnabled(CommandEnable(CMD_CHANGE)); });
    Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { TreeMenu->popup(Tree->viewport()->mapToGlobal(at)); });
    // A double click on a root edits nothing, as change is not enabled there.
    connect(Tree, &QAbstractItemView::doubleClicked, this, [this] {
        if (CommandEnable(CMD_CHANGE))
            Change();
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ErrorLabel);
    layout->addWidget(ShowDeletedBox);
    layout->addWidget(Tree, 1);

    try {
        FTables->Open();
        LoadTree();
    } catch (const std::exception &error) {
        FLoadError = QString::fromUtf8(error.what());
        Logger()->LogError(FLoadError);
        ErrorLabel->setText(FLoadError);
        ErrorLabel->show();
        // Loading may have stopped halfway, so whatever nodes were already added are dropped.
        FList->Clear();
    }
    // This comes after loading because its last step expands the tree; the expansion in LoadTree
    // had no model to work on yet.
    SetupFuncTreeView(*Tree, *FSource);
    // A click on a head sorts the functions within their kind; they open sorted by text.
    Tree->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the indicator's column, so the indicator must already be
    // at -1 to keep the loaded order.
    Tree->setSortingEnabled(true);
}

void TFuncViewForm::AfterConstruction()
{
    TFormTallricPage::AfterConstruction();
    KeepViewLayout(*Tree, FormName());
}

TFuncViewForm::~TFuncViewForm()
{
    // The tree is a child widget and is destroyed only after this class's members, among them the
    // source and the list. Detaching the model first keeps the view from reaching into freed
    // objects.
    Tree->setModel(nullptr);
}

void TFuncViewForm::LoadTree()
{
    // Deleted functions are always loaded, and the filter alone decides whether they show, so the
    // check box needs no new read of the tables. The list is cleared first: item pointers taken
    // before this call must not be used after it.
    LoadFuncTree(*FList, *FTables, FPayments, true);
    FSource->RefreshFilter();
    Tree->expandAll();
}

TCommandSet TFuncViewForm::AccessibleCommands() const
{
    return CommandBit(CMD_ADD) | CommandBit(CMD_CHANGE) | CommandBit(CMD_ERASE) | CommandBit(CMD_QUIT);
}

// Add is possible on the external root or any external function; change and erase on any function
// but no root. With an internal or payment function current, add is therefore refused. A load
// error or an open dialog refuses all three.
bool TFuncViewForm::GetCommandEnable(int command) const
{
    if (command != CMD_ADD && command != CMD_CHANGE && command != CMD_ERASE)
        return TFormTallricPage::GetCommandEnable(command);
    if (!FLoadError.isEmpty() || FRunning)
        return false;
    const TFuncItem *item = SelectedItem();
    if (!item)
        return false;
    const bool external = item->Kind() == frkExternal;
    if (item->IsRoot())
        return command == CMD_ADD && external;
    return command != CMD_ADD || external;
}

TFuncItem *TFuncViewForm::SelectedItem() const
{
    const QModelIndex current = Tree->currentIndex();
    // The current cell may be in any column, so the row's first cell is used to find the item.
    return current.isValid() ? FSource->ItemOfIndex(current.siblingAtColumn(0)) : nullptr;
}

bool TFuncViewForm::SelectNumber(int number)
{
    for (int i = 0; i < FList->Count(); ++i) {
        // The cast holds because LoadFuncTree puts nothing but TFuncItem objects into the list.
        auto *item = static_cast<TFuncItem *>(FList->Items(i));
        if (item->ID() != number)
            continue;
        const QModelIndex index = FSource->IndexOfObject(item);
        // An item can be in the list and still have no place in the tree, for example when the
        // filter hides it; the selection then stays as it was.
        if (!index.isValid())
            return false;
        Tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Tree->scrollTo(index);
        return true;
    }
    return false;
}

void TFuncViewForm::SetShowDeleted(bool value)
{
    // When called from code with a new value, the box's signal runs this method once more; by then
    // the box agrees, so the nesting ends there.
    if (ShowDeletedBox->isChecked() != value)
        ShowDeletedBox->setChecked(value);   // comes back here through the box's signal
    FFilter->ShowDeleted = value;
    FSource->RefreshFilter();
    Tree->expandAll();
}

void TFuncViewForm::ShowFailure(const QString &action, const std::exception &error)
{
    MessageBoxes::ShowError(CanNotText(action, QString::fromUtf8(error.what())), MessageBoxes::OkButton);
}

void TFuncViewForm::ItemChanged(TFuncItem &item)
{
    FList->DataChanged(&item);
    // The filter is run again only when the item has to disappear. An item that lost its mark was
    // visible already and stays so.
    if (item.Deleted && !FFilter->ShowDeleted)
        FSource->RefreshFilter();
}

void TFuncViewForm::Add()
{
    if (!CommandEnable(CMD_ADD))
        return;
    // The dialog runs its own event loop, in which commands can still arrive; the flag makes
    // GetCommandEnable refuse them until the dialog closes.
    FRunning = true;
    TExtFuncEditor dialog(this, FDatabaseName);
    dialog.FitToTables(*FTables);
    TExternalFunc function;
    // Stored by OK: a refusal keeps the dialog open with what was entered.
    dialog.Store = [&] {
        // Starts from an empty function, so the ID is 0 until AddExternal answers the new one. The
        // variable lives outside the lambda because its number is needed after the dialog has
        // closed.
        function = FunctViewImpl::ExternalOfDialog(dialog, {});
        const TFuncKeyLook look{dialog.Title(), dialog.BColor(), dialog.FColor(), dialog.Bitmap()};
        function.ID = FTables->AddExternal(function, &look);
    };
    const bool ok = dialog.exec() == QDialog::Accepted;
    FRunning = false;
    if (!ok)
        return;
    // Reloaded, so that the new function takes its place in the sorted tree.
    LoadTree();
    // An ID of 7 is looked up as function number 1007.
    SelectNumber(function.Number());
}

void TFuncViewForm::Change()
{
    if (!CommandEnable(CMD_CHANGE))
        return;
    TFuncItem *item = SelectedItem();
    if (!item || item->IsRoot())
        return;
    FRunning = true;
    try {
        if (item->Kind() == frkExternal)
            ChangeExternal(*item);
        else
            ChangeLook(*item);
    } catch (const std::exception &error) {
        // The flag must be cleared on this path too, or the page would refuse add, change and
        // erase from then on.
        FRunning = false;
        ShowFailure(QStringLiteral("change function %1").arg(item->Number()), error);
        return;
    }
    FRunning = false;
}

// Edits only the key look of an internal function or a payment method. The name is read from its
// source and not from the item, because a payment item may show its caption as the name.
void TFuncViewForm::ChangeLook(TFuncItem &item)
{
    const int number = item.Number();
    QString name;
    if (item.Kind() == frkInternal) {
        const auto function = FTables->InternalFunction(number);
        if (!function)
            return;
        name = function->Name;
    } else {
        // Function number 2003 is the payment with ID 3. If the method is no longer there, nothing
        // opens.
        const TPaymentInfo *method = FPayments->SeekPayment(number - FuncNumbers::PaymentBase);
        if (!method)
            return;
        name = method->Description();
    }
    TFuncEditor dialog(this, FDatabaseName);
    dialog.FitToTables(*FTables);
    dialog.SetDescription(name);
    if (const auto look = FTables->Look(number)) {
        const QImage picture = FuncImagePicture(look->Image, number);
        if (!picture.isNull())
            dialog.SetBitmap(picture);
        dialog.SetTitle(look->Title);
        dialog.SetBColor(look->BColor);
        // An internal function marked deleted is opened with the text colour 0, black, in place of
        // the mark; for a payment method the stored text is passed on unchanged.
        dialog.SetFColor(item.Kind() == frkInternal && look->Deleted() ? QStringLiteral("0") : look->FColor);
    } else {
        // Without a look row the name is offered as the first caption.
        dialog.SetTitle(name);
    }
    dialog.Store = [&] { FTables->StoreLook(number, dialog.Title(), dialog.BColor(), dialog.FColor(), dialog.Bitmap()); };
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The row is read back, so the item shows what the table now holds, including whether it still
    // carries the mark.
    const auto look = FTables->Look(number);
    SetFuncItemLook(item, name, look ? &*look : nullptr);
    ItemChanged(item);
}

void TFuncViewForm::ChangeExternal(TFuncItem &item)
{
    const int number = item.Number();
    // The tables store the ID alone, so function number 1007 is looked up as ID 7.
    const auto function = FTables->ExternalFunction(number - FuncNumbers::ExternalBase);
    if (!function)
        return;
    TExtFuncEditor dialog(this, FDatabaseName);
    dialog.FitToTables(*FTables);
    dialog.SetFuncName(function->Name);
    dialog.SetDescription(function->Description);
    dialog.SetModule(function->Module);
    dialog.SetParams(function->Params);
    dialog.SetWaitFor(function->WaitFor);
    dialog.SetCloseDB(function->CloseDB);
    if (const auto look = FTables->Look(number)) {
        dialog.SetBitmap(FuncImagePicture(look->Image, number));
        dialog.SetTitle(look->Title);
        dialog.SetBColor(look->BColor);
        dialog.SetFColor(look->FColor);
    } else {
        dialog.SetTitle(function->Name);
    }
    TExternalFunc changed;
    dialog.Store = [&] {
        // The record as read is the starting point, so its ID is carried into the one that
        // StoreExternal rewrites.
        changed = FunctViewImpl::ExternalOfDialog(dialog, *function);
        const TFuncKeyLook edited{dialog.Title(), dialog.BColor(), dialog.FColor(), dialog.Bitmap()};
        FTables->StoreExternal(changed, &edited);
    };
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto look = FTables->Look(number);
    SetFuncItemLook(item, changed.Name, look ? &*look : nullptr);
    // SetFuncItemLook leaves the description alone, so it is set here. The tree is not reloaded,
    // unlike after Add.
    item.Description = FuncDescriptionHtml(changed.Description);
    ItemChanged(item);
}

void TFuncViewForm::Delete()
{
    TFuncItem *item = SelectedItem();
    if (!CommandEnable(CMD_ERASE) || !item || item->IsRoot()) {
        QApplication::beep();
        return;
    }
    // Taken before the question and the deletion, as the external branch removes the item itself.
    const int number = item->Number();
    if (!CanDelete(Translate(QStringLiteral("Delete function")) + QStringLiteral(" \"") + item->Name() + QStringLiteral("\"?")))
        return;
    try {
        if (item->Kind() == frkExternal) {
            FTables->DeleteExternal(number - FuncNumbers::ExternalBase);
            // The record and its look are gone, so the node goes too. The item must not be used
            // after this, hence the return before the shared steps below.
            FList->DeleteObject(item);
            return;
        }
        // Internal functions and payment methods keep their own records; only the key look is
        // marked, so they can still be seen with "Show deleted".
        FTables->MarkDeleted(number);
    } catch (const std::exception &error) {
        ShowFailure(QStringLiteral("delete function %1").arg(item->Name()), error);
        return;
    }
    // The flag is set by hand to match the table without reading the look again; ItemChanged then
    // hides the item or shows it struck out.
    item->Deleted = true;
    ItemChanged(*item);
}
