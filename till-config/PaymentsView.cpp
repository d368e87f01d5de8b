/*
 * Shows the payment methods in a grid narrowed by two side panels, a tree of payment groups with a
 * "Show deleted" box and a choice of tills. Rows come from the shared list of Payments() through
 * TPaymentsDataSource, which filters them and fills in the group name. A change in either panel
 * ends in UpdateGrid, which copies the choices into the filter and puts the focus back. Add,
 * Change and Delete first open a small menu to pick group or method; the edit then writes the
 * table, and the lists are read or marked again. Printing takes its rows from its own SQL query,
 * not from the grid.
 */
#include "till-config/PaymentsView.h"

#include "core/DataHelpers.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "foundation/qroTreeListEx.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "platform/report/ReportData.h"
#include "platform/ui/GridIncSearch.h"
#include "till-config/PageReports.h"
#include "till-config/PaymentDialogs.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace PaymentsViewDetail {

// Marks a side panel whose choice narrows the grid, as the filter pages do.
void MarkPaymentPanel(QDockWidget &panel, bool set)
{
    panel.setProperty("BarImageIndex", set ? 0 : -1);
    panel.setWindowIcon(set ? panel.style()->standardIcon(QStyle::SP_FileDialogContentsView) : QIcon());
}

// The name of the field at a position of PAYMENTS.DBF for the print query; the names come from
// the file, so only plain field names are taken.
QString PaymentFieldName(TTable &table, int position)
{
    // The name is pasted into SQL text, since a query parameter cannot stand for a column. A name
    // with a blank, quote or other sign therefore gives an empty string, as does a position behind
    // the table's last field.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (position >= table.FieldCount())
        return {};
    const QString name = table.Fields(position).FieldName();
    return plain.match(name).hasMatch() ? name : QString();
}

} // namespace PaymentsViewDetail

using namespace PaymentsViewDetail;

// Opens PAYMENTS.DBF only to learn its field names by position, then builds and runs one query
// over it and PAYGROUP. An empty `dataFolder` means the configured data folder. A failure raises;
// RunReport catches it and shows the message.
std::shared_ptr<TReportMemTable> PaymentListReportData(const QString &dataFolder)
{
    const QString folder = dataFolder.isEmpty() ? DravikSettings().DataPath : dataFolder;
    TTable payments;
    payments.SetDatabaseName(folder);
    payments.SetTableName(QStringLiteral("PAYMENTS.DBF"));
    payments.Open();
    // The record ID is at position 41, so 42 fields are the least that will do. A table with
    // exactly 42 passes, and the later columns then print as NULL.
    if (payments.FieldCount() < PaymentsRequiredFields)
        throw Exception(QStringLiteral("%1 has %2 fields; payment methods need at least %3.")
                            .arg(payments.FullPath())
                            .arg(payments.FieldCount())
                            .arg(PaymentsRequiredFields));
    // The method's columns by position, as the tills' payment list reads them.
    const auto column = [&payments](int position, const char *as) {
        // A missing column still gets its alias, so the result has the same columns for an old
        // table as for a new one. In a table of 42 fields, position 46 (payN_COPIES) gives "NULL
        // AS PAY_COPIES"; where the field exists it gives "p.", the field's name and the alias.
        const QString name = PaymentFieldName(payments, position);
        return (name.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("p.") + name) + QStringLiteral(" AS ") +
               QString::fromLatin1(as);
    };
    // ORDER BY 2, 4 counts the selected columns: group description, then method description. A
    // column inserted before the fourth would change the sorting without an error, so add new ones
    // at the end. PAYMENTS is joined to itself as `r` to get the name of the method that change is
    // given back in. A NULL deleted flag counts as not deleted.
    const QString sql =
        QStringLiteral("SELECT DISTINCT g.ID AS GROUP_ID, g.C_ABBREV AS GROUP_DESCRIPTION, p.ID AS PAY_ID, "
                       "p.C_ABBREV AS PAY_DESCRIPTION, r.ID AS RETURN_ID, r.C_ABBREV AS RETURN_DESCRIPTION, ") +
        QStringList{column(payD_VAILDFROM, "PAY_VALID_FROM"), column(payD_VALIDUNTIL, "PAY_VALID_UNTIL"),
                    column(payN_PAYTYPE, "PAY_TYPE"), column(payN_BUY_VAL, "PAY_BUY_VALUE"),
                    column(payN_SELL_VAL, "PAY_SELL_VALUE"), column(payN_BUY_RND, "PAY_BUY_ROUND"),
                    column(payN_SELL_RND, "PAY_SELL_ROUND"), column(payN_FIX_CST, "PAY_FIX_COST"),
                    column(payN_FIX_PRCT, "PAY_FIX_PERCENT"), column(payN_START, "PAY_START"),
                    column(payN_END, "PAY_END"), column(payN_COPIES, "PAY_COPIES"), column(payN_EXTRALN, "PAY_EXTRA"),
                    column(payL_CASH, "PAY_CASH"), column(payL_INT_SALE, "PAY_SALE"),
                    column(payN_BUY_PERC, "PAY_BUY_PERCENT"), column(payN_VAT_PERC, "PAY_VAT_PERCENT"),
                    column(payN_CORR_PRC, "PAY_CORR_PERCENT"), column(payN_FIN_ACC, "PAY_FIN_ACCOUNT"),
                    column(payN_BUY_ACC, "PAY_BUY_ACCOUNT"), column(payN_CORR_BUY, "PAY_CORR_BUY"),
                    column(payN_CORR_SAL, "PAY_CORR_SALE"), column(payN_CORR_VAT, "PAY_CORR_VAT")}
            .join(QStringLiteral(", ")) +
        // Left joins: a method without a group, or whose return method is gone, is still listed.
        QStringLiteral(" FROM PAYMENTS p LEFT JOIN PAYGROUP g ON g.ID = p.%1 LEFT JOIN PAYMENTS r ON r.ID = p.%2"
                       " WHERE p.%3 IS NULL OR p.%3 = :NotDeleted ORDER BY 2, 4")
            .arg(PaymentFieldName(payments, payN_GROUPID), PaymentFieldName(payments, payN_RET_VAL),
                 PaymentFieldName(payments, payL_DELETED));
    payments.Close();
    TQuery query;
    query.SetDatabaseName(folder);
    query.SetSQL(sql);
    query.ParamByName(QStringLiteral("NotDeleted")).SetAsBoolean(false);
    query.Open();
    return TReportMemTable::FromQuery(query);
}

// ---- TPaymentsDataSource ----

QVariant TPaymentsDataSource::GetValue(int recordHandle, int itemHandle) const
{
    // TPaymentInfo knows only its group's number and leaves value 3 empty, so the name is looked
    // up here. Group 0 shows "COMMON"; a group that is no longer in the list shows an empty text.
    if (itemHandle == 3) {
        const auto *method = dynamic_cast<const TPaymentInfo *>(GetObject(recordHandle));
        if (!method)
            return {};
        const TqObject *group = FGroups.FindKey(method->GroupID());
        return group ? group->Name() : QString();
    }
    const QVariant value = TqDataSourceEx::GetValue(recordHandle, itemHandle);
    // Rates, copies and extra lines that are 0 show nothing.
    if ((itemHandle == 7 || itemHandle == 8) && value.value<Money>() == Money())
        return {};
    if ((itemHandle == 14 || itemHandle == 15) && value.toInt() == 0)
        return {};
    return value;
}

// Rows of deleted methods are drawn in grey. For other rows an empty value lets the view use its
// normal text colour; all other roles go to the base class.
QVariant TPaymentsDataSource::data(const QModelIndex &index, int role) const
{
    if (role == Qt::ForegroundRole && index.isValid()) {
        const auto *method = dynamic_cast<const TPaymentInfo *>(GetObject(RecordOfRow(index.row())));
        if (method && method->Deleted())
            return QColor(0xAC, 0xA8, 0x99);
        return {};
    }
    return TqDataSourceEx::data(index, role);
}

// ---- TPaymentsViewForm ----

TPaymentsViewForm::TPaymentsViewForm(QWidget *owner) : TFormCustomWithSidePanels(owner)
{
    setObjectName(QStringLiteral("TPaymentsViewForm"));
    SetDelConfirmation(false);   // the page asks itself, for a group or a method
    // The methods are shared by the whole program, so this only rereads them if the table changed.
    // The groups below are this page's own copy.
    TPaymentList &payments = Payments();
    payments.Refresh(false);
    FFilter = std::make_unique<TPaymentFilter>();
    FGroups = std::make_unique<TPaymentGroupList>();
    // The data source gets the groups and the filter from outside and does not create them, so
    // both are made before it. SetCaptions works on FSource and so has to come after this line.
    FSource = std::make_unique<TPaymentsDataSource>(&payments, *FGroups);
    FSource->SetFilter(FFilter.get());
    SetCaptions();

    FGrid = new QTreeView;
    FGrid->setObjectName(QStringLiteral("cxGridPaymentsView"));
    SetupListGrid(*FGrid, FSource.get(), 2);
    new TGridIncSearch(*FGrid, 1);   // by description until a cell is focused
    auto *mainLayout = new QVBoxLayout(MainDockPanel());
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(FGrid);
    // A double click skips the menu and opens the method at once, but only when the Change command
    // is enabled too.
    connect(FGrid, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && CommandEnable(CMD_CHANGE) && FocusedMethod())
            ChangeMethod();
    });

    QDockWidget *groups = GroupsPanel();
    groups->setWindowTitle(Translate(QStringLiteral(" Groups")));
    auto *groupsBody = new QWidget;
    FGroupTree = new QTreeView;
    FGroupTree->setObjectName(QStringLiteral("tlGroups"));
    FGroupTree->setHeaderHidden(true);
    FGroupTree->setModel(&FGroups->DataSource());
    FGroupTree->setSortingEnabled(true);
    FGroupTree->sortByColumn(0, Qt::AscendingOrder);
    FShowDeleted = new QCheckBox(Translate(QStringLiteral("Show deleted")));
    auto *groupsLayout = new QVBoxLayout(groupsBody);
    groupsLayout->setContentsMargins(2, 2, 2, 2);
    groupsLayout->addWidget(FGroupTree);
    groupsLayout->addWidget(FShowDeleted);
    groups->setWidget(groupsBody);
    DockingManager()->addDockWidget(Qt::LeftDockWidgetArea, groups);
    groups->show();
    // setModel gives a view a new selection model, so this connection has to be made after the
    // model is set; one made earlier would hang on the old selection model and never fire for this
    // tree.
    connect(FGroupTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateGrid(); });
    connect(FShowDeleted, &QCheckBox::toggled, this, [this] { UpdateGrid(); });
    // A model reset collapses the tree, so it is opened again after each one. The groups were
    // loaded before this connection existed, hence the separate expandAll below.
    connect(&FGroups->DataSource(), &QAbstractItemModel::modelReset, FGroupTree, &QTreeView::expandAll);
    FGroupTree->expandAll();

    FPosFrame = AddPosSidePanel([this] { UpdateGrid(); });
    FPosPanel = PosSidePanel();
    DockingManager()->addDockWidget(Qt::LeftDockWidgetArea, FPosPanel);
    DockingManager()->splitDockWidget(groups, FPosPanel, Qt::Vertical);
}

// The views are child widgets and are freed by the base class, after this class's own members.
// They let go of their models here so that they do not point to a freed data source or group tree
// in between.
TPaymentsViewForm::~TPaymentsViewForm()
{
    FGrid->setModel(nullptr);
    FGroupTree->setModel(nullptr);
}

void TPaymentsViewForm::AfterConstruction()
{
    TFormCustomWithSidePanels::AfterConstruction();
    FGrid->header()->resizeSections(QHeaderView::ResizeToContents);
    KeepViewLayout(*FGrid, FormName(), {objectName()});
}

void TPaymentsViewForm::SetCaptions()
{
    const auto caption = [](const char *text) { return Translate(QString::fromLatin1(text)); };
    // Tag is the value number that GetValue receives as `itemHandle`; the order of the entries is
    // the order of the columns. Moving an entry moves the column, while changing its Tag shows
    // another value: "Open drawer" stands sixth but reads value 18. Value 17 is a finished text,
    // possibly with "%", so it has no number kind and is only aligned like one.
    FSource->SetColumns({
        {.Tag = 1, .Caption = caption("ID"), .Kind = TqColumnKind::Integer},
        {.Tag = 2, .Caption = caption("Description")},
        {.Tag = 3, .Caption = caption("Group")},
        {.Tag = 4, .Caption = caption("Payment type")},
        {.Tag = 5, .Caption = caption("Cash"), .Kind = TqColumnKind::Flag},
        {.Tag = 18, .Caption = caption("Open drawer"), .Kind = TqColumnKind::Flag},
        {.Tag = 19, .Caption = caption("Allow corr."), .Kind = TqColumnKind::Flag},
        {.Tag = 20, .Caption = caption("Ann. on local coin"), .Kind = TqColumnKind::Flag},
        {.Tag = 6, .Caption = caption("Change with")},
        {.Tag = 7, .Caption = caption("Purchase rate"), .Kind = TqColumnKind::Money, .Decimals = 4},
        {.Tag = 8, .Caption = caption("Sale rate"), .Kind = TqColumnKind::Money, .Decimals = 4},
        {.Tag = 9, .Caption = caption("Financial account")},
        {.Tag = 10, .Caption = caption("Valid from"), .Kind = TqColumnKind::Date},
        {.Tag = 11, .Caption = caption("Valid until"), .Kind = TqColumnKind::Date},
        {.Tag = 12, .Caption = caption("Ask on start")},
        {.Tag = 13, .Caption = caption("Ask on end")},
        {.Tag = 14, .Caption = caption("Extra copies"), .Kind = TqColumnKind::Integer},
        {.Tag = 15, .Caption = caption("Extra ticket lines"), .Kind = TqColumnKind::Integer},
        {.Tag = 16, .Caption = caption("Price level")},
        {.Tag = 17, .Caption = caption("Acceptable difference"), .Alignment = Qt::AlignRight | Qt::AlignVCenter},
    });
}

// The error of the methods comes before that of the groups; empty means both tables were read. The
// editing commands test it, so a failed read of either table blocks changes to both.
QString TPaymentsViewForm::TableError() const
{
    const QString &methods = Payments().LastError();
    return methods.isEmpty() ? FGroups->LastError() : methods;
}

// The till panel loads the global filter before UpdateGrid copies that filter for the grid. The
// groups are not read again here, only after an edit on this page.
void TPaymentsViewForm::OpenView()
{
    Payments().Refresh(false);
    FPosFrame->LoadGlobalFilter();
    UpdateGrid();
    // A table that could not be read is said once; nothing is written over rows not read.
    const QString error = TableError();
    if (!error.isEmpty() && !FErrorShown) {
        FErrorShown = true;
        MessageBoxes::ShowError(error, MessageBoxes::OkButton);
    }
}

// Gives -1 for the root and for no selection, which the filter takes as every group. 0 is a real
// choice, "COMMON", so code that needs a group with a row of its own tests for more than 0.
int TPaymentsViewForm::ChosenGroup() const
{
    const TqObject *group = FGroups->DataSource().ObjectOfIndex(FGroupTree->currentIndex());
    return group && group->ID() != PAYMENT_GROUPS_ROOT ? group->ID() : -1;
}

// Moving the selection fires currentChanged and so refreshes the grid. An unknown ID clears the
// selection.
void TPaymentsViewForm::ChooseGroup(int groupID)
{
    const TqObject *group = FGroups->FindKey(groupID);
    FGroupTree->setCurrentIndex(group ? FGroups->DataSource().IndexOfObject(group) : QModelIndex());
}

TPaymentInfo *TPaymentsViewForm::FocusedMethod() const
{
    return static_cast<TPaymentInfo *>(FocusedObject(*FGrid, *FSource));
}

void TPaymentsViewForm::FocusMethod(const TPaymentInfo *method)
{
    FocusObject(*FGrid, *FSource, method);
}

// Brings the filter in line with both panels and applies it. `focus` names the method to focus
// afterwards, such as one just added; without it the focused one is kept.
void TPaymentsViewForm::UpdateGrid(TPaymentInfo *focus)
{
    // Refreshing and focusing can raise signals that lead back here; a nested call returns at once
    // and leaves the work to the outer one.
    if (FUpdating)
        return;
    FUpdating = true;
    // Has to be read before the filter is applied, because the focused row may move or vanish
    // then. The object itself stays in the list when the filter hides it.
    TPaymentInfo *keep = focus ? focus : FocusedMethod();
    FFilter->SetShowDeleted(FShowDeleted->isChecked());
    FFilter->GroupID = ChosenGroup();
    if (const TPosFilterItem *global = GlobalPosFilter())
        FFilter->PosFilterItem().Assign(*global);
    // "COMMON" (0) marks the panel as a choice; the root or no selection (-1) does not.
    MarkPaymentPanel(*GroupsPanel(), FFilter->ShowDeleted() || FFilter->GroupID >= 0);
    MarkPaymentPanel(*FPosPanel, FFilter->PosFilterActive());
    FSource->RefreshFilter();
    FocusMethod(keep);
    FUpdating = false;
}

TCommandSet TPaymentsViewForm::AccessibleCommands() const
{
    return EditCommands | NavigationCommands | PrintCommands | QuitCommand;
}

// FRunning is set while an edit dialog is open and blocks a second one as well as printing.
// Preview and Print do not look at TableError, because the report reads the table itself and shows
// its own error.
bool TPaymentsViewForm::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD:
    case CMD_CHANGE:
    case CMD_ERASE: return !FRunning && TableError().isEmpty();
    case CMD_PREVIEW:
    case CMD_PRINT: return !FRunning;
    case CMD_SEEK: return false;
    default: return TFormCustomWithSidePanels::GetCommandEnable(command);   // Quit
    }
}

QAbstractItemView *TPaymentsViewForm::MainGrid() const
{
    return FGrid;
}

// Builds the menu for the current selection, so it has to be made anew each time it is opened. The
// caller owns it.
std::unique_ptr<QMenu> TPaymentsViewForm::CommandMenu(TMenuMode mode)
{
    FMenuMode = mode;
    auto menu = std::make_unique<QMenu>();
    QAction *group = menu->addAction(Translate(QStringLiteral("Group")));
    QAction *method = menu->addAction(Translate(QStringLiteral("Method")));
    const int chosen = ChosenGroup();
    const TPaymentInfo *focused = FocusedMethod();
    switch (mode) {
    case mmAdd:
        connect(group, &QAction::triggered, this, &TPaymentsViewForm::AddGroup);
        connect(method, &QAction::triggered, this, &TPaymentsViewForm::AddMethod);
        break;
    case mmChange:
        // Without a chosen group the focused method's group can be changed instead; ChangeGroup
        // picks by the same rule. "COMMON" has ID 0 and is never offered.
        group->setEnabled(chosen > 0 || (focused && focused->GroupID() > 0));
        method->setEnabled(focused != nullptr);
        connect(group, &QAction::triggered, this, &TPaymentsViewForm::ChangeGroup);
        connect(method, &QAction::triggered, this, &TPaymentsViewForm::ChangeMethod);
        break;
    case mmDelete:
        // A group that still holds a method that is not deleted is not offered.
        group->setEnabled(!focused && chosen > 0 && Payments().EmptyGroup(chosen));
        // At most one of the two entries is enabled: the group needs a grid without a focused
        // method, the method needs a focused one. A focused method that is already deleted
        // disables both.
        method->setEnabled(focused && !focused->Deleted());
        connect(group, &QAction::triggered, this, &TPaymentsViewForm::DeleteGroup);
        connect(method, &QAction::triggered, this, &TPaymentsViewForm::DeleteMethod);
        break;
    default: break;
    }
    return menu;
}

void TPaymentsViewForm::Add()
{
    // Kept in a member so that the menu outlives this call; the next command's menu replaces it.
    FMenu = CommandMenu(mmAdd);
    PopupMenu(GetCommandButton(CMD_ADD), FMenu.get());
}

void TPaymentsViewForm::Change()
{
    FMenu = CommandMenu(mmChange);
    PopupMenu(GetCommandButton(CMD_CHANGE), FMenu.get());
}

void TPaymentsViewForm::Delete()
{
    FMenu = CommandMenu(mmDelete);
    PopupMenu(GetCommandButton(CMD_ERASE), FMenu.get());
}

// Repeats the checks of GetCommandEnable, since the state may have changed after the menu was
// built. The groups are loaded before the new one is chosen, as ChooseGroup can only find a group
// that is in the list.
void TPaymentsViewForm::AddGroup()
{
    if (FRunning || !TableError().isEmpty())
        return;
    FRunning = true;
    TPayGroupDlg dialog(this);
    const int id = dialog.AddNew();
    FRunning = false;
    if (id > 0) {
        FGroups->Load();
        ChooseGroup(id);
    }
}

void TPaymentsViewForm::AddMethod()
{
    if (FRunning || !TableError().isEmpty())
        return;
    const TPaymentInfo *focused = FocusedMethod();
    // Proposes a group for the new method. With the root chosen and a method of group 7 focused it
    // is 7; with nothing focused it is 0, "COMMON".
    const int group = ChosenGroup() > 0 ? ChosenGroup() : focused ? focused->GroupID() : 0;
    FRunning = true;
    TPaymentDlg dialog(this);
    const int id = dialog.AddNew(group);
    FRunning = false;
    if (id > 0) {
        // The hard reload does not depend on the change being noticed. SeekPayment has to follow
        // it, because the new method has no object before. Should it give null, UpdateGrid keeps
        // the present focus.
        Payments().Refresh(true);
        UpdateGrid(Payments().SeekPayment(id));
    }
}

void TPaymentsViewForm::ChangeGroup()
{
    if (FRunning || !TableError().isEmpty())
        return;
    const TPaymentInfo *focused = FocusedMethod();
    const int group = ChosenGroup() > 0 ? ChosenGroup() : focused ? focused->GroupID() : 0;
    if (group <= 0)
        return;
    FRunning = true;
    TPayGroupDlg dialog(this);
    const bool saved = dialog.Change(group);
    FRunning = false;
    if (saved) {
        FGroups->Load();
        ChooseGroup(ChosenGroup() > 0 ? group : -1);
        // The grid shows group names, so its rows are refreshed for a renamed group even when the
        // selection in the tree stays the same.
        FSource->RefreshFilter();
    }
}

void TPaymentsViewForm::ChangeMethod()
{
    TPaymentInfo *method = FocusedMethod();
    if (FRunning || !method || !TableError().isEmpty())
        return;
    // Only the ID is carried across the dialog; the object is looked up again after the reload.
    const int id = method->ID();
    FRunning = true;
    TPaymentDlg dialog(this);
    const bool saved = dialog.Change(id);
    FRunning = false;
    if (saved) {
        Payments().Refresh(true);
        UpdateGrid(Payments().SeekPayment(id));
    }
}

// EmptyGroup is asked again because methods may have been added since the menu was built. It
// ignores deleted methods, so those can keep the number of a removed group and then show an empty
// group name.
void TPaymentsViewForm::DeleteGroup()
{
    const int groupID = ChosenGroup();
    if (groupID <= 0 || !Payments().EmptyGroup(groupID) || !TableError().isEmpty() || !CanDelete())
        return;
    try {
        TQuery query;
        query.SetDatabaseName(DravikSettings().DataPath);
        // A group's row is really removed, whereas a method is only marked deleted.
        query.SetSQL(QStringLiteral("DELETE FROM PAYGROUP WHERE ID = :ID"));
        query.ParamByName(QStringLiteral("ID")).SetAsInteger(groupID);
        query.ExecSQL();
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("delete the payment group"), error.Message()), MessageBoxes::OkButton);
    }
    // Runs after a failed delete too, so that the tree shows what the table holds.
    FGroups->Load();
    ChooseGroup(-1);
    UpdateGrid();
}

void TPaymentsViewForm::DeleteMethod()
{
    TPaymentInfo *method = FocusedMethod();
    if (!method || method->Deleted() || !TableError().isEmpty() || !CanDelete())
        return;
    try {
        // A method is also a till function, numbered 2000 + ID: method 12 is function 2012. Its
        // record goes first; if that raises, the method is not marked deleted.
        if (TDravikData *data = DravikData())
            data->DeleteFuncImgRecord(method->FunctionNumber());
        Payments().DeleteObject(method);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("delete the payment method"), error.Message()), MessageBoxes::OkButton);
    }
    // The object stays in the list, marked deleted, so this refresh either hides its row or, with
    // "Show deleted" on, draws it grey.
    UpdateGrid();
}

// Prints or previews every method that is not deleted, whatever the side panels have chosen. The
// rows are read first, so a read error is shown before any report starts.
void TPaymentsViewForm::RunReport(bool print)
{
    std::shared_ptr<TReportMemTable> rows;
    try {
        rows = PaymentListReportData();
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("read the payment methods"), error.Message()), MessageBoxes::OkButton);
        return;
    }
    // The callback holds `rows` by reference, so it may only be called while RunPageReport is
    // running.
    RunPageReport(this, QStringLiteral("PaymentList"), Translate(QStringLiteral("Payment methods")), print,
                  [&rows](const QString &, TReport &report) { report.SetDataSet(QStringLiteral("PaymentList"), rows); });
}

void TPaymentsViewForm::Preview()
{
    RunReport(false);
}

void TPaymentsViewForm::Print()
{
    RunReport(true);
}
