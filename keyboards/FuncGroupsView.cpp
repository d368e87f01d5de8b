/*
 * Shows the groups of CHOIFUNC.DBF as a two-level tree, each with its functions as children, and
 * edits both. LoadTree reads the table into FGroups, and ShowGroups builds the tree from that
 * list, so an edit changes both the table and the list and shows the list again. The focus links
 * the tree to the data: FocusedGroup finds a group by the row's key, FocusedFunction gives the
 * position in the group's list. The table stays open between commands, and LocateGroup must put it
 * on the group's row before that row is written. FRunning bars further edits while an edit dialog
 * is open.
 */
#include "keyboards/FuncGroupsView.h"

#include "core/DeleteDlg.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "foundation/logging.h"
#include "foundation/qComputedRows.h"
#include "keyboards/ChoiProd.h"
#include "keyboards/ChoiProdDlg.h"
#include "keyboards/ChoiReports.h"
#include "keyboards/FuncSelDlg.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "till-config/PageReports.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QTreeView>
#include <QVBoxLayout>

namespace FuncGroupsDetail {

const QString FunctionPrefix = QStringLiteral("N_FUN");

// A deleted group and its functions are struck out in grey.
class TGroupRows : public TqComputedRows {
public:
    using TqComputedRows::TqComputedRows;

    // Node numbers of the row list handed to SetRows, groups and functions counted together;
    // ShowGroups fills the set anew.
    QSet<int> DeletedNodes;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if ((role == Qt::FontRole || role == Qt::ForegroundRole) && DeletedNodes.contains(NodeOf(index))) {
            if (role == Qt::ForegroundRole)
                return QColor(0xC0, 0xC0, 0xC0);
            QFont font;
            font.setStrikeOut(true);
            return font;
        }
        return TqComputedRows::data(index, role);
    }
};

} // namespace FuncGroupsDetail

using namespace FuncGroupsDetail;

TFuncGroupsView::TFuncGroupsView(QWidget *owner, const QString &databaseName)
    : TFormTallricPage(owner), FDatabaseName(databaseName), FTable(std::make_unique<TTable>())
{
    SetDelConfirmation(false);   // each deletion asks itself, for a group or a function
    ErrorLabel = new QLabel;
    ErrorLabel->setTextFormat(Qt::PlainText);
    ErrorLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    ErrorLabel->setWordWrap(true);
    ErrorLabel->hide();
    ShowDeletedBox = new QCheckBox(Translate(QStringLiteral("Show deleted")));
    connect(ShowDeletedBox, &QCheckBox::toggled, this, [this](bool on) { SetShowDeleted(on); });
    FRows = new TGroupRows({{.Tag = 0, .Caption = Translate(QStringLiteral("Name"))}}, this);
    Tree = new QTreeView;
    Tree->setObjectName(QStringLiteral("tvFuncGroups"));
    Tree->setHeaderHidden(true);
    Tree->setUniformRowHeights(true);
    Tree->setModel(FRows);
    connect(Tree, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (!index.isValid() || !CommandEnable(CMD_CHANGE)) {
            QApplication::beep();
            return;
        }
        if (!index.parent().isValid())
            ChangeGroup();
        else
            ChangeFunction();
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ErrorLabel);
    layout->addWidget(ShowDeletedBox);
    layout->addWidget(Tree, 1);

    // The selector must exist before LoadTree, since ShowGroups asks it for the function names.
    FSelector = std::make_unique<TFuncSelector>(this, databaseName);
    FTable->SetDatabaseName(databaseName);
    FTable->SetTableName(QStringLiteral("CHOIFUNC.DBF"));
    LoadTree();
}

void TFuncGroupsView::AfterConstruction()
{
    TFormTallricPage::AfterConstruction();
    KeepViewLayout(*Tree, FormName());
}

TFuncGroupsView::~TFuncGroupsView()
{
    // The tree lets go of the rows first, because both are child objects that the base destructor
    // deletes after this one.
    Tree->setModel(nullptr);
}

// The pointer returned goes into FGroups and holds until the list is reloaded or grows.
TFuncGroupsView::TGroup *TFuncGroupsView::FocusedGroup() const
{
    // A function's key is the function's number, which may equal a group's number, so the index
    // moves up to the group before the key is read.
    QModelIndex index = Tree->currentIndex();
    if (index.parent().isValid())
        index = index.parent();
    if (!index.isValid())
        return nullptr;
    const int id = index.data(TqComputedRows::KeyRole).toInt();
    for (const TGroup &group : FGroups)
        if (group.ID == id)
            return const_cast<TGroup *>(&group);
    return nullptr;
}

int TFuncGroupsView::FocusedFunction() const
{
    const QModelIndex index = Tree->currentIndex();
    // Rows under a group follow the order of its Functions, so the row number is also the index
    // there; -1 stands for a group or no focus.
    return index.parent().isValid() ? index.row() : -1;
}

QModelIndex TFuncGroupsView::GroupIndex(int groupID) const
{
    for (int row = 0; row < FRows->rowCount(); ++row)
        if (FRows->Key(FRows->NodeAt(row)).toInt() == groupID)
            return FRows->index(row, 0);
    return {};
}

void TFuncGroupsView::ShowGroups(int groupID, int function)
{
    std::vector<TqComputedRow> rows;
    FRows->DeletedNodes.clear();
    for (const TGroup &group : FGroups) {
        // A child names its parent by the parent's place in the flat list. A first group with two
        // functions takes nodes 0, 1 and 2, so the second group is node 3.
        const int parent = int(rows.size());
        rows.push_back({{group.Name}, -1, group.ID});
        for (const int id : group.Functions)
            rows.push_back({{FSelector->GetFunctionName(id)}, parent, id});
        // By now the list ends with this group's last function, so the loop marks the group and
        // its functions and nothing after them.
        if (group.Deleted)
            for (int node = parent; node < int(rows.size()); ++node)
                FRows->DeletedNodes.insert(node);
    }
    // Hiding comes after SetRows, because the view keeps it for rows that the model already has.
    // Top-level row n shows FGroups[n], as the list is walked in the same order.
    FRows->SetRows(std::move(rows));
    for (int row = 0; row < FRows->rowCount(); ++row)
        Tree->setRowHidden(row, {}, FGroups[size_t(row)].Deleted && !ShowDeletedBox->isChecked());
    Tree->expandAll();
    const QModelIndex group = GroupIndex(groupID);
    // A function position outside the group, such as -1 or one past the end, focuses the group
    // itself.
    if (group.isValid())
        Tree->setCurrentIndex(function >= 0 && function < FRows->rowCount(group) ? FRows->index(function, 0, group) : group);
}

void TFuncGroupsView::LoadTree()
{
    FGroups.clear();
    FLoadError.clear();
    FFunctionColumns = 0;
    try {
        FFunctionColumns = OpenChoiTable(*FTable, FunctionPrefix);
        for (FTable->First(); !FTable->Eof(); FTable->Next()) {
            TGroup group{.ID = FTable->FieldByName(QStringLiteral("N_NR")).AsInteger(),
                         .Name = FTable->FieldByName(QStringLiteral("C_NAME")).AsString(),
                         .Deleted = FTable->FieldByName(QStringLiteral("L_DELETED")).AsBoolean()};
            // A 0 marks an empty place and is skipped: columns 12, 0, 7 become the list 12, 7.
            // Positions in the list may therefore differ from column numbers until the functions
            // are saved.
            for (int column = 1; column <= FFunctionColumns; ++column)
                if (const int id = FTable->FieldByName(FunctionPrefix + QString::number(column)).AsInteger(); id != 0)
                    group.Functions.push_back(id);
            FGroups.push_back(std::move(group));
        }
        ErrorLabel->hide();
    } catch (const std::exception &error) {
        // Groups read before the error are dropped, so the tree is empty rather than partly
        // filled, and the error text in FLoadError switches off the editing and report commands.
        FGroups.clear();
        FFunctionColumns = 0;
        FLoadError = CanNotText(QStringLiteral("open %1").arg(FTable->FullPath()), QString::fromUtf8(error.what()));
        Logger()->LogError(FLoadError);
        ErrorLabel->setText(FLoadError);
        ErrorLabel->show();
        // An error while reading can leave the table open, so it is closed here; LocateGroup then
        // answers false.
        if (FTable->Active())
            FTable->Close();
    }
    ShowGroups();
}

void TFuncGroupsView::SetShowDeleted(bool value)
{
    if (ShowDeletedBox->isChecked() != value)
        ShowDeletedBox->setChecked(value);   // comes back here through the box's signal
    // The focus is read from the old rows, as ShowGroups is about to replace them.
    const TGroup *group = FocusedGroup();
    ShowGroups(group ? group->ID : 0, FocusedFunction());
}

TCommandSet TFuncGroupsView::AccessibleCommands() const
{
    return CommandBit(CMD_ADD) | CommandBit(CMD_CHANGE) | CommandBit(CMD_ERASE) | CommandBit(CMD_PREVIEW) |
           CommandBit(CMD_PRINT) | CommandBit(CMD_QUIT);
}

bool TFuncGroupsView::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD:
    case CMD_CHANGE:
    case CMD_ERASE: return !FRunning && FLoadError.isEmpty();
    case CMD_PREVIEW:
    case CMD_PRINT: return !FRunning && FLoadError.isEmpty();
    default: return TFormTallricPage::GetCommandEnable(command);
    }
}

std::unique_ptr<QMenu> TFuncGroupsView::CommandMenu(TMenuMode mode)
{
    FMenuMode = mode;
    const TGroup *group = FocusedGroup();
    const bool liveGroup = group && !group->Deleted;
    const bool liveFunction = FocusedFunction() >= 0 && liveGroup;
    // Without a focused group there is nothing to change or delete, but a new group can still be
    // added.
    if (!group && mode != mmAdd)
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    QAction *groupAction = menu->addAction(Translate(QStringLiteral("Group")));
    QAction *functionAction = menu->addAction(Translate(QStringLiteral("Function")));
    switch (mode) {
    case mmAdd:
        // A function needs a group that is not deleted and has a free column: with 10 columns, a
        // group of 10 functions takes no more.
        functionAction->setEnabled(liveGroup && int(group->Functions.size()) < FFunctionColumns);
        connect(groupAction, &QAction::triggered, this, &TFuncGroupsView::AddGroup);
        connect(functionAction, &QAction::triggered, this, &TFuncGroupsView::AddFunction);
        break;
    case mmChange:
        // Group stays enabled for a deleted group here, because ChangeGroup shows it as live again
        // once saved.
        functionAction->setEnabled(liveFunction);
        connect(groupAction, &QAction::triggered, this, &TFuncGroupsView::ChangeGroup);
        connect(functionAction, &QAction::triggered, this, &TFuncGroupsView::ChangeFunction);
        break;
    case mmDelete:
        groupAction->setEnabled(liveGroup);
        functionAction->setEnabled(liveFunction);
        connect(groupAction, &QAction::triggered, this, &TFuncGroupsView::DeleteGroup);
        connect(functionAction, &QAction::triggered, this, &TFuncGroupsView::DeleteFunction);
        break;
    default: break;
    }
    return menu;
}

void TFuncGroupsView::PopupCommand(int command, TMenuMode mode)
{
    if (!CommandEnable(command))
        return;
    // The page owns the menu, so it outlives this call; the next popup replaces it.
    FMenu = CommandMenu(mode);
    if (!FMenu) {
        QApplication::beep();
        return;
    }
    PopupMenu(GetCommandButton(command), FMenu.get());
}

void TFuncGroupsView::Add()
{
    PopupCommand(CMD_ADD, mmAdd);
}

void TFuncGroupsView::Change()
{
    PopupCommand(CMD_CHANGE, mmChange);
}

void TFuncGroupsView::Delete()
{
    PopupCommand(CMD_ERASE, mmDelete);
}

void TFuncGroupsView::ShowFailure(const QString &action, const std::exception &error)
{
    QApplication::beep();
    MessageBoxes::ShowError(CanNotText(action, QString::fromUtf8(error.what())), MessageBoxes::OkButton);
}

bool TFuncGroupsView::LocateGroup(int id)
{
    if (!FLoadError.isEmpty() || !FTable->Active())
        return false;
    // Refresh lets the search see what others have written. On success the table stands on the
    // row, which the callers' field reads and writes depend on.
    FTable->Refresh();
    return FTable->Locate(QStringLiteral("N_NR"), {id});
}

void TFuncGroupsView::AddGroup()
{
    if (FRunning || !FLoadError.isEmpty())
        return;
    // While the dialog runs its own event loop, FRunning keeps the page's editing commands off.
    FRunning = true;
    TChoiProdDlg dialog(this, FDatabaseName);
    dialog.SetShowStations(false);
    dialog.FitTo(*FTable);
    dialog.SetBColor(QStringLiteral("00FFFFFF"));
    dialog.SetFColor(QStringLiteral("00000000"));
    dialog.SetImageIndex(0);
    const bool ok = dialog.exec() == QDialog::Accepted;
    FRunning = false;
    if (!ok)
        return;
    int id = 0;
    try {
        // The lock comes before the refresh and the search for the biggest number, so that no
        // other writer can take the same number in between: with 41 the biggest, the new group is
        // 42.
        TTableLock lock(*FTable);
        FTable->Refresh();
        id = BiggestTableId(*FTable, QStringLiteral("N_NR")) + 1;
        FTable->Append();
        PostOrCancel(*FTable, [&] {
            FTable->FieldByName(QStringLiteral("N_NR")).SetAsInteger(id);
            WriteChoiLook(*FTable, dialog.Description(), dialog.BColor(), dialog.FColor(), dialog.GetTitle(), dialog.GetImageIndex());
            for (int column = 1; column <= FFunctionColumns; ++column)
                FTable->FieldByName(FunctionPrefix + QString::number(column)).SetAsInteger(0);
        });
    } catch (const std::exception &error) {
        ShowFailure(QStringLiteral("save choice function %1").arg(dialog.Description()), error);
        return;
    }
    // The list takes the group after the write has succeeded, so a failed one leaves the tree as
    // it was.
    FGroups.push_back({.ID = id, .Name = dialog.Description()});
    ShowGroups(id);
}

void TFuncGroupsView::ChangeGroup()
{
    TGroup *group = FocusedGroup();
    if (FRunning || !group)
        return;
    const int id = group->ID;
    if (!LocateGroup(id)) {
        QApplication::beep();
        return;
    }
    TChoiProdDlg dialog(this, FDatabaseName);
    dialog.SetShowStations(false);
    dialog.FitTo(*FTable);
    // The look comes from the table's row, as LoadTree keeps the name, deletion mark and functions
    // but no colours or picture.
    dialog.SetDescription(FTable->FieldByName(QStringLiteral("C_NAME")).AsString());
    dialog.SetBColor(FTable->FieldByName(QStringLiteral("BCOLOR")).AsString());
    dialog.SetFColor(FTable->FieldByName(QStringLiteral("FCOLOR")).AsString());
    dialog.SetCaption(FTable->FieldByName(QStringLiteral("TITLE")).AsString());
    dialog.SetImageIndex(FTable->FieldByName(QStringLiteral("N_PICTURE")).AsInteger());
    FRunning = true;
    const bool ok = dialog.exec() == QDialog::Accepted;
    FRunning = false;
    if (!ok)
        return;
    try {
        // The row is found afresh, since it may have changed while the dialog was open. The
        // exceptions thrown here end in the same message as a failed write.
        if (!LocateGroup(id))
            throw Exception(QStringLiteral("%1 has no row %2.").arg(FTable->TableName()).arg(id));
        if (!EditRecord(*FTable, false))
            throw Exception(QString::fromLatin1(RecordLockedText));
        PostOrCancel(*FTable, [&] {
            WriteChoiLook(*FTable, dialog.Description(), dialog.BColor(), dialog.FColor(), dialog.GetTitle(), dialog.GetImageIndex());
        });
    } catch (const std::exception &error) {
        ShowFailure(QStringLiteral("save choice function %1").arg(dialog.Description()), error);
        return;
    }
    group->Name = dialog.Description();
    group->Deleted = false;
    ShowGroups(id);
}

void TFuncGroupsView::DeleteGroup()
{
    TGroup *group = FocusedGroup();
    if (!group || group->Deleted)
        return;
    // Looked up before the question, so a row that can not be found is refused without asking, and
    // again after it, because the question can stay open for long.
    if (!LocateGroup(group->ID)) {
        QApplication::beep();
        return;
    }
    if (!CanDelete(Translate(QStringLiteral("Delete group")) + QStringLiteral(" \"") + group->Name + QStringLiteral("\"?")))
        return;
    try {
        if (!LocateGroup(group->ID) || !EditRecord(*FTable, false))
            return;
        // Deletion sets a mark in the row; its functions stay in their columns.
        PostOrCancel(*FTable, [&] {
            FTable->FieldByName(QStringLiteral("L_DELETED")).SetAsBoolean(true);
        });
    } catch (const std::exception &error) {
        ShowFailure(QStringLiteral("delete choice function %1").arg(group->Name), error);
        return;
    }
    group->Deleted = true;
    ShowGroups(group->ID);
}

void TFuncGroupsView::AddFunction()
{
    TGroup *group = FocusedGroup();
    if (FRunning || !group || group->Deleted)
        return;
    if (int(group->Functions.size()) >= FFunctionColumns) {
        QApplication::beep();
        return;
    }
    FRunning = true;
    const int chosen = FSelector->SelectFunction(0);
    FRunning = false;
    if (chosen <= 0)
        return;
    group->Functions.push_back(chosen);
    ShowGroups(group->ID, int(group->Functions.size()) - 1);
    SaveGroupFunctions(*group);
}

void TFuncGroupsView::ChangeFunction()
{
    TGroup *group = FocusedGroup();
    const int function = FocusedFunction();
    if (FRunning || !group || function < 0) {
        QApplication::beep();
        return;
    }
    FRunning = true;
    const int chosen = FSelector->SelectFunction(group->Functions[size_t(function)]);
    FRunning = false;
    if (chosen <= 0)
        return;
    // Replaced in place, so the other functions keep their order and the same row stays focused.
    group->Functions[size_t(function)] = chosen;
    ShowGroups(group->ID, function);
    SaveGroupFunctions(*group);
}

void TFuncGroupsView::DeleteFunction()
{
    TGroup *group = FocusedGroup();
    const int function = FocusedFunction();
    if (!group || function < 0) {
        QApplication::beep();
        return;
    }
    if (!CanDelete(Translate(QStringLiteral("Delete function")) + QStringLiteral(" \"") + Tree->currentIndex().data().toString() + QStringLiteral("\"?")))
        return;
    group->Functions.erase(group->Functions.begin() + function);
    // The function that moves up gets the focus. Removing the last of three gives min(2, 1) = 1,
    // the one before it; removing the sole function gives min(0, -1) = -1, which focuses the
    // group.
    ShowGroups(group->ID, std::min(function, int(group->Functions.size()) - 1));
    SaveGroupFunctions(*group);
}

void TFuncGroupsView::SaveGroupFunctions(const TGroup &group)
{
    try {
        if (!LocateGroup(group.ID) || !EditRecord(*FTable, false))
            throw Exception(QStringLiteral("The row of group %1 can not be edited.").arg(group.ID));
        // The whole set of columns is written from the list: 12, 7 with four columns gives 12, 7,
        // 0, 0, so no old number is left behind.
        PostOrCancel(*FTable, [&] {
            // The functions move up to fill the place of one removed.
            for (int column = 1; column <= FFunctionColumns; ++column)
                FTable->FieldByName(FunctionPrefix + QString::number(column))
                    .SetAsInteger(column <= int(group.Functions.size()) ? group.Functions[size_t(column - 1)] : 0);
        });
    } catch (const std::exception &error) {
        ShowFailure(QStringLiteral("save the functions of choice function %1").arg(group.Name), error);
    }
}

void TFuncGroupsView::SetupReport(TReport &report)
{
    FTable->Refresh();
    auto rows = TReportMemTable::FromTable(*FTable);
    // The detail set shares ownership of the master rows, from whose N_FUN columns it builds its
    // own, a row per number that is not 0.
    auto functions = std::make_shared<TChoiColumnRows>(
        rows, FunctionPrefix, QStringList{QStringLiteral("PLU"), QStringLiteral("FuncName")},
        [this](int id, const QString &field) -> QVariant {
            return field == QLatin1String("PLU") ? QVariant(QString::asprintf("%d", id)) : QVariant(FSelector->GetFunctionName(id));
        });
    report.SetDataSet(QStringLiteral("ChoiFunc"), rows);
    report.SetDataSet(QStringLiteral("ChoiFuncItems"), functions);
    report.SetVariable(QStringLiteral("FCard"), CommandEnable(CMD_CHANGE));
    report.SetVariable(QStringLiteral("ReportTitle"), QStringLiteral("\"%1\"").arg(Translate(QStringLiteral("Choice functions"))));
    // The counter variables of older templates, which step through a row's function columns.
    auto counter = std::make_shared<int>(0);
    // Held by shared pointers, as the lookup runs after this method has returned and has to keep
    // its place from one call to the next.
    auto lastName = std::make_shared<QString>();
    report.SetValueLookup([this, &report, counter, lastName](const QString &name, QVariant &value) {
        // Asking for this variable sets the count back, so the next PLU reads N_FUN1.
        if (name.compare(QLatin1String("ResetProdCount"), Qt::CaseInsensitive) == 0) {
            *counter = 0;
            value = 0;
            return true;
        }
        if (name.compare(QLatin1String("PLU"), Qt::CaseInsensitive) == 0) {
            // Reading PLU steps on by one column. With 12, 0, 7 in the row, three reads give 12,
            // an empty text and 7.
            ++*counter;
            const int id = report.CurrentValue(QStringLiteral("ChoiFunc"), FunctionPrefix + QString::number(*counter)).toInt();
            value = id != 0 ? QString::asprintf("%d", id) : QString();
            if (id != 0)
                *lastName = FSelector->GetFunctionName(id);
            return true;
        }
        if (name.compare(QLatin1String("FuncName"), Qt::CaseInsensitive) == 0) {
            // Gives the name found by the latest PLU that held a number and does not step on, so a
            // template reads PLU first.
            value = *lastName;
            return true;
        }
        return false;
    });
}

void TFuncGroupsView::RunReport(bool print)
{
    // Preview and Print differ in the command checked and the flag passed on; both use the same
    // report setup.
    if (CommandEnable(print ? CMD_PRINT : CMD_PREVIEW))
        RunPageReport(this, QStringLiteral("ChFuncReport"), Translate(QStringLiteral("Choice functions")), print,
                      [this](const QString &, TReport &report) { SetupReport(report); });
}

void TFuncGroupsView::Preview()
{
    RunReport(false);
}

void TFuncGroupsView::Print()
{
    RunReport(true);
}
