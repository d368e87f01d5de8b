#include "keyboards/FuncGroupsView.h"

#include "core/DeleteDlg.h"
#include "core/MessageBoxes.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "foundation/logging.h"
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
#include <QTreeWidget>
#include <QVBoxLayout>

namespace FuncGroupsDetail {

enum : int { RoleID = Qt::UserRole, RoleGroup, RoleDeleted };

const QString FunctionPrefix = QStringLiteral("N_FUN");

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
    Tree = new QTreeWidget;
    Tree->setObjectName(QStringLiteral("tvFuncGroups"));
    Tree->setHeaderHidden(true);
    Tree->setColumnCount(1);
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (!item || !CommandEnable(CMD_CHANGE)) {
            QApplication::beep();
            return;
        }
        if (IsGroup(item))
            ChangeGroup();
        else
            ChangeFunction();
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ErrorLabel);
    layout->addWidget(ShowDeletedBox);
    layout->addWidget(Tree, 1);

    FSelector = std::make_unique<TFuncSelector>(this, databaseName);
    FTable->SetDatabaseName(databaseName);
    FTable->SetTableName(QStringLiteral("CHOIFUNC.DBF"));
    LoadTree();
}

TFuncGroupsView::~TFuncGroupsView() = default;

bool TFuncGroupsView::IsGroup(const QTreeWidgetItem *item)
{
    return item && item->data(0, RoleGroup).toBool();
}

int TFuncGroupsView::ItemID(const QTreeWidgetItem *item)
{
    return item ? item->data(0, RoleID).toInt() : 0;
}

bool TFuncGroupsView::ItemDeleted(const QTreeWidgetItem *item)
{
    return item && item->data(0, RoleDeleted).toBool();
}

QTreeWidgetItem *TFuncGroupsView::GroupOf(QTreeWidgetItem *item)
{
    if (!item)
        return nullptr;
    return IsGroup(item) ? item : item->parent();
}

QTreeWidgetItem *TFuncGroupsView::SelectedItem() const
{
    return Tree->currentItem();
}

QTreeWidgetItem *TFuncGroupsView::GroupItem(int groupID) const
{
    for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        if (ItemID(Tree->topLevelItem(i)) == groupID)
            return Tree->topLevelItem(i);
    return nullptr;
}

QTreeWidgetItem *TFuncGroupsView::AddFunctionItem(QTreeWidgetItem *group, int functionID)
{
    auto *item = new QTreeWidgetItem(group, {FSelector->GetFunctionName(functionID)});
    item->setData(0, RoleID, functionID);
    item->setData(0, RoleGroup, false);
    return item;
}

void TFuncGroupsView::LoadTree()
{
    Tree->clear();
    FLoadError.clear();
    FFunctionColumns = 0;
    try {
        FFunctionColumns = OpenChoiTable(*FTable, FunctionPrefix);
        for (FTable->First(); !FTable->Eof(); FTable->Next()) {
            auto *group = new QTreeWidgetItem(Tree, {FTable->FieldByName(QStringLiteral("C_NAME")).AsString()});
            group->setData(0, RoleID, FTable->FieldByName(QStringLiteral("N_NR")).AsInteger());
            group->setData(0, RoleGroup, true);
            for (int column = 1; column <= FFunctionColumns; ++column)
                if (const int id = FTable->FieldByName(FunctionPrefix + QString::number(column)).AsInteger(); id != 0)
                    AddFunctionItem(group, id);
            MarkDeleted(group, FTable->FieldByName(QStringLiteral("L_DELETED")).AsBoolean());
        }
        ErrorLabel->hide();
    } catch (const std::exception &error) {
        Tree->clear();
        FFunctionColumns = 0;
        FLoadError = CanNotText(QStringLiteral("open %1").arg(FTable->FullPath()), QString::fromUtf8(error.what()));
        Logger()->LogError(FLoadError);
        ErrorLabel->setText(FLoadError);
        ErrorLabel->show();
        if (FTable->Active())
            FTable->Close();
    }
    Tree->expandAll();
}

void TFuncGroupsView::MarkDeleted(QTreeWidgetItem *group, bool deleted)
{
    const bool hide = deleted && !ShowDeletedBox->isChecked();
    const auto mark = [deleted, hide](QTreeWidgetItem *item) {
        item->setData(0, RoleDeleted, deleted);
        QFont font = item->font(0);
        font.setStrikeOut(deleted);
        item->setFont(0, font);
        item->setForeground(0, deleted ? QBrush(QColor(0xC0, 0xC0, 0xC0)) : QBrush());
        item->setHidden(hide);
    };
    mark(group);
    for (int i = 0; i < group->childCount(); ++i)
        mark(group->child(i));
}

void TFuncGroupsView::SetShowDeleted(bool value)
{
    if (ShowDeletedBox->isChecked() != value)
        ShowDeletedBox->setChecked(value);   // comes back here through the box's signal
    for (int i = 0; i < Tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = Tree->topLevelItem(i);
        MarkDeleted(group, ItemDeleted(group));
    }
    Tree->expandAll();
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
    QTreeWidgetItem *selected = SelectedItem();
    QTreeWidgetItem *group = GroupOf(selected);
    const bool liveGroup = group && !ItemDeleted(group);
    const bool liveFunction = selected && !IsGroup(selected) && liveGroup;
    if (!selected && mode != mmAdd)
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    QAction *groupAction = menu->addAction(Translate(QStringLiteral("Group")));
    QAction *functionAction = menu->addAction(Translate(QStringLiteral("Function")));
    switch (mode) {
    case mmAdd:
        functionAction->setEnabled(liveGroup && group->childCount() < FFunctionColumns);
        connect(groupAction, &QAction::triggered, this, &TFuncGroupsView::AddGroup);
        connect(functionAction, &QAction::triggered, this, &TFuncGroupsView::AddFunction);
        break;
    case mmChange:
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
    FTable->Refresh();
    return FTable->Locate(QStringLiteral("N_NR"), {id});
}

void TFuncGroupsView::AddGroup()
{
    if (FRunning || !FLoadError.isEmpty())
        return;
    FRunning = true;
    TChoiProdDlg dialog(this, FDatabaseName);
    dialog.SetShowStations(false);
    dialog.SetBColor(QStringLiteral("00FFFFFF"));
    dialog.SetFColor(QStringLiteral("00000000"));
    dialog.SetImageIndex(0);
    const bool ok = dialog.exec() == QDialog::Accepted;
    FRunning = false;
    if (!ok)
        return;
    int id = 0;
    try {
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
    auto *group = new QTreeWidgetItem(Tree, {dialog.Description()});
    group->setData(0, RoleID, id);
    group->setData(0, RoleGroup, true);
    MarkDeleted(group, false);
    Tree->setCurrentItem(group);
}

void TFuncGroupsView::ChangeGroup()
{
    QTreeWidgetItem *group = GroupOf(SelectedItem());
    if (FRunning || !group)
        return;
    if (!LocateGroup(ItemID(group))) {
        QApplication::beep();
        return;
    }
    TChoiProdDlg dialog(this, FDatabaseName);
    dialog.SetShowStations(false);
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
        if (!LocateGroup(ItemID(group)))
            throw Exception(QStringLiteral("%1 has no row %2.").arg(FTable->TableName()).arg(ItemID(group)));
        if (!EditRecord(*FTable, false))
            throw Exception(QString::fromLatin1(RecordLockedText));
        PostOrCancel(*FTable, [&] {
            WriteChoiLook(*FTable, dialog.Description(), dialog.BColor(), dialog.FColor(), dialog.GetTitle(), dialog.GetImageIndex());
        });
    } catch (const std::exception &error) {
        ShowFailure(QStringLiteral("save choice function %1").arg(dialog.Description()), error);
        return;
    }
    group->setText(0, dialog.Description());
    MarkDeleted(group, false);
    Tree->expandItem(group);
    Tree->setCurrentItem(group);
}

void TFuncGroupsView::DeleteGroup()
{
    QTreeWidgetItem *group = GroupOf(SelectedItem());
    if (!group || ItemDeleted(group))
        return;
    if (!LocateGroup(ItemID(group))) {
        QApplication::beep();
        return;
    }
    if (!CanDelete(Translate(QStringLiteral("Delete group")) + QStringLiteral(" \"") + group->text(0) + QStringLiteral("\"?")))
        return;
    try {
        if (!LocateGroup(ItemID(group)) || !EditRecord(*FTable, false))
            return;
        PostOrCancel(*FTable, [&] {
            FTable->FieldByName(QStringLiteral("L_DELETED")).SetAsBoolean(true);
        });
    } catch (const std::exception &error) {
        ShowFailure(QStringLiteral("delete choice function %1").arg(group->text(0)), error);
        return;
    }
    MarkDeleted(group, true);
}

void TFuncGroupsView::AddFunction()
{
    QTreeWidgetItem *group = GroupOf(SelectedItem());
    if (FRunning || !group || ItemDeleted(group))
        return;
    if (group->childCount() >= FFunctionColumns) {
        QApplication::beep();
        return;
    }
    FRunning = true;
    const int chosen = FSelector->SelectFunction(0);
    FRunning = false;
    if (chosen <= 0)
        return;
    QTreeWidgetItem *item = AddFunctionItem(group, chosen);
    MarkDeleted(group, false);
    Tree->expandItem(group);
    Tree->setCurrentItem(item);
    SaveGroupFunctions(group);
}

void TFuncGroupsView::ChangeFunction()
{
    QTreeWidgetItem *item = SelectedItem();
    if (FRunning || !item || IsGroup(item)) {
        QApplication::beep();
        return;
    }
    FRunning = true;
    const int chosen = FSelector->SelectFunction(ItemID(item));
    FRunning = false;
    if (chosen <= 0)
        return;
    item->setData(0, RoleID, chosen);
    item->setText(0, FSelector->GetFunctionName(chosen));
    SaveGroupFunctions(item->parent());
    MarkDeleted(item->parent(), ItemDeleted(item->parent()));
}

void TFuncGroupsView::DeleteFunction()
{
    QTreeWidgetItem *item = SelectedItem();
    if (!item || IsGroup(item)) {
        QApplication::beep();
        return;
    }
    if (!CanDelete(Translate(QStringLiteral("Delete function")) + QStringLiteral(" \"") + item->text(0) + QStringLiteral("\"?")))
        return;
    QTreeWidgetItem *group = item->parent();
    delete item;
    SaveGroupFunctions(group);
}

void TFuncGroupsView::SaveGroupFunctions(QTreeWidgetItem *group)
{
    if (!group)
        return;
    try {
        if (!LocateGroup(ItemID(group)) || !EditRecord(*FTable, false))
            throw Exception(QStringLiteral("The row of group %1 can not be edited.").arg(ItemID(group)));
        PostOrCancel(*FTable, [&] {
            // The functions move up to fill the place of one removed.
            for (int column = 1; column <= FFunctionColumns; ++column)
                FTable->FieldByName(FunctionPrefix + QString::number(column))
                    .SetAsInteger(column <= group->childCount() ? ItemID(group->child(column - 1)) : 0);
        });
    } catch (const std::exception &error) {
        ShowFailure(QStringLiteral("save the functions of choice function %1").arg(group->text(0)), error);
    }
}

void TFuncGroupsView::SetupReport(TReport &report)
{
    FTable->Refresh();
    auto rows = TReportMemTable::FromTable(*FTable);
    auto functions = std::make_shared<TChoiColumnRows>(
        rows, FunctionPrefix, QStringList{QStringLiteral("PLU"), QStringLiteral("FuncName")},
        [this](int id, const QString &field) -> QVariant {
            return field == QLatin1String("PLU") ? QVariant(QString::asprintf("%d", id)) : QVariant(FSelector->GetFunctionName(id));
        });
    report.SetDataSet(QStringLiteral("ChoiFunc"), rows);
    report.SetDataSet(QStringLiteral("ChoiFuncItems"), functions);
    report.SetVariable(QStringLiteral("FCard"), CommandEnable(CMD_CHANGE));
    report.SetVariable(QStringLiteral("ReportTitle"), QStringLiteral("\"%1\"").arg(Translate(QStringLiteral("Choifunc"))));
    // The counter variables of older templates, which step through a row's function columns.
    auto counter = std::make_shared<int>(0);
    auto lastName = std::make_shared<QString>();
    report.SetValueLookup([this, &report, counter, lastName](const QString &name, QVariant &value) {
        if (name.compare(QLatin1String("ResetProdCount"), Qt::CaseInsensitive) == 0) {
            *counter = 0;
            value = 0;
            return true;
        }
        if (name.compare(QLatin1String("PLU"), Qt::CaseInsensitive) == 0) {
            ++*counter;
            const int id = report.CurrentValue(QStringLiteral("ChoiFunc"), FunctionPrefix + QString::number(*counter)).toInt();
            value = id != 0 ? QString::asprintf("%d", id) : QString();
            if (id != 0)
                *lastName = FSelector->GetFunctionName(id);
            return true;
        }
        if (name.compare(QLatin1String("FuncName"), Qt::CaseInsensitive) == 0) {
            value = *lastName;
            return true;
        }
        return false;
    });
}

void TFuncGroupsView::RunReport(bool print)
{
    if (CommandEnable(print ? CMD_PRINT : CMD_PREVIEW))
        RunPageReport(this, QStringLiteral("ChFuncReport"), Translate(QStringLiteral("Choifunc")), print,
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
