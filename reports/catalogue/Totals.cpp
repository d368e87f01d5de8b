#include "reports/catalogue/Totals.h"

#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/TallricGlobals.h"
#include "foundation/logging.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "reports/catalogue/NewReport.h"
#include "reports/catalogue/ReportClasses.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/catalogue/ReportGroupDlg.h"
#include "reports/framework/BaseSelection.h"
#include "reports/framework/ReportDataPump.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportPeriod.h"
#include "tickets/ProxiViewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScopedValueRollback>
#include <QMessageBox>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

int TTotalReports::SelectedReportID = 0;

namespace TotalsDetail {

constexpr int IdRole = Qt::UserRole;
constexpr int ItemRole = Qt::UserRole + 1;
constexpr int CMD_ADD_TICKET = 13;
constexpr int CMD_CHANGE_TICKET = 14;
constexpr int CMD_DELETE_TICKET = 15;
constexpr TCommandSet TicketCommands = CommandBit(CMD_ADD_TICKET) | CommandBit(CMD_CHANGE_TICKET) | CommandBit(CMD_DELETE_TICKET);

QString Tr(const char *text)
{
    return Translate(QString::fromLatin1(text));
}

QTreeWidgetItem *TopLevelOf(QTreeWidgetItem *item)
{
    while (item && item->parent())
        item = item->parent();
    return item;
}

void Warn(const QString &text)
{
    MessageBoxes::Ask(MessageBoxes::bkWarning, text, MessageBoxes::OkButton, [&text] {
        return int(QMessageBox::warning(QApplication::activeWindow(), Tr("Warning"), text));
    });
}


} // namespace TotalsDetail

using namespace TotalsDetail;

TTotalReports::TTotalReports(QWidget *owner) : TFormTallricPage(owner)
{
    setObjectName(QStringLiteral("TotalReports"));
    // The page asks its own questions before a delete.
    SetDelConfirmation(false);
    SetCommandEnable(CMD_SEEK, false);
    FModifiedIcon = style()->standardIcon(QStyle::SP_DialogSaveButton);

    ReportsTree = new QTreeWidget;
    ReportsTree->setObjectName(QStringLiteral("ReportsTree"));
    ReportsTree->setColumnCount(2);
    ReportsTree->setHeaderHidden(true);
    ReportsTree->setColumnHidden(1, true);
    ReportsTree->setContextMenuPolicy(Qt::CustomContextMenu);
    ReportsTree->setMinimumWidth(220);
    ViewPanel = new QWidget;
    ViewPanel->setObjectName(QStringLiteral("ViewPanel"));
    auto *viewLayout = new QVBoxLayout(ViewPanel);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    NoReportLabel = new QLabel;
    NoReportLabel->setAlignment(Qt::AlignCenter);
    NoReportLabel->setWordWrap(true);
    NoReportLabel->hide();
    viewLayout->addWidget(NoReportLabel);
    auto *splitter = new QSplitter;
    splitter->setObjectName(QStringLiteral("Splitter"));
    splitter->addWidget(ReportsTree);
    splitter->addWidget(ViewPanel);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 900});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    FormPopupMenu = new QMenu(this);
    ReportgroupItem = FormPopupMenu->addAction(Tr("Reports group"));
    ReportItem = FormPopupMenu->addAction(Tr("Report"));
    connect(ReportgroupItem, &QAction::triggered, this, [this] { FMenuTag == 1 ? ChangeReportGroup() : AddReportGroup(); });
    connect(ReportItem, &QAction::triggered, this, [this] { FMenuTag == 1 ? ChangeReportItem() : AddReportItem(); });
    const TRunMenu runMenu = MakeRunMenu(this, [this](int printMode) { MakeReport(printMode); });
    PrintPopupMenu = runMenu.Menu;
    PrintItem = runMenu.Print;
    PrintExpandedItem = runMenu.PrintExpanded;
    ExportItem = runMenu.Export;
    TreePopupMenu = new QMenu(this);
    SaveAsItem = TreePopupMenu->addAction(Tr("Save as ..."));
    SaveItem = TreePopupMenu->addAction(Tr("Save"));
    TreePopupMenu->addSeparator();
    DefaultItem = TreePopupMenu->addAction(Tr("Default"));
    connect(SaveAsItem, &QAction::triggered, this, &TTotalReports::SaveAsItemClick);
    connect(SaveItem, &QAction::triggered, this, &TTotalReports::SaveItemClick);
    connect(DefaultItem, &QAction::triggered, this, &TTotalReports::DefaultItemClick);
    connect(ReportsTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (UpdateTreePopupMenu())
            TreePopupMenu->popup(ReportsTree->viewport()->mapToGlobal(at));
    });
    connect(ReportsTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) { ItemSelected(current); });

    const TDravikData &settings = DravikSettings();
    ResultsTable = std::make_unique<TTable>();
    ResultsTable->SetDatabaseName(settings.DataPath);
    ResultsTable->SetTableName(QStringLiteral("RESULTS4.DBF"));
    try {
        ResultsTable->Open();
    } catch (const Exception &error) {
        Logger()->LogError(error.Message());   // the manager names the table; the tree stays empty
    }
    ViewList = std::make_unique<TSelections>(ViewPanel);
    FHasViewer = CreateProxiViewer() != nullptr;
    FReportManager = std::make_unique<TReportManager>(ResultsTable.get(), TReportUser{settings.CurrentUserID, settings.CurrentUserName});
    LoadReportList();
}

TTotalReports::~TTotalReports()
{
    FActiveReport = nullptr;
    ReportsTree->blockSignals(true);
    ReportsTree->clear();
    FTree.clear();
    ViewList.reset();
    FReportManager.reset();
    ResultsTable.reset();
    if (FHasViewer)
        DestroyProxiViewer();
}

// ---- the tree ----

QTreeWidgetItem *TTotalReports::AddTreeWidgetItem(TReportTreeItem &report, QTreeWidgetItem *parent)
{
    auto *item = new QTreeWidgetItem;
    item->setText(0, report.Text);
    item->setData(0, IdRole, report.ID);
    item->setData(0, ItemRole, QVariant::fromValue(quintptr(&report)));
    if (report.IsGroup())
        item->setText(1, report.Trusts);
    if (parent)
        parent->addChild(item);
    else
        ReportsTree->addTopLevelItem(item);
    UpdateItemLook(item);
    return item;
}

void TTotalReports::LoadReportList()
{
    const QScopedValueRollback<bool> loading(IsLoading, true);
    FActiveReport = nullptr;
    ReportsTree->clear();
    FTree = FReportManager->LoadReportsIntoTree();
    std::stable_sort(FTree.begin(), FTree.end(), [](const auto &a, const auto &b) { return QString::localeAwareCompare(a->Text, b->Text) < 0; });
    QTreeWidgetItem *selected = nullptr;
    for (auto &group : FTree) {
        QTreeWidgetItem *groupItem = AddTreeWidgetItem(*group, nullptr);
        if (group->ID == SelectedReportID)
            selected = groupItem;
        for (auto &report : group->Children) {
            QTreeWidgetItem *reportItem = AddTreeWidgetItem(*report, groupItem);
            if (report->ID == SelectedReportID)
                selected = reportItem;
        }
    }
    ReportsTree->expandAll();
    if (ReportsTree->topLevelItemCount() == 0)
        return;
    if (!selected) {
        selected = ReportsTree->topLevelItem(0);
        SelectedReportID = selected->data(0, IdRole).toInt();
    }
    ReportsTree->setCurrentItem(selected);
    ReportsTree->scrollToItem(selected);
}

TReportTreeItem *TTotalReports::TreeItem(const QTreeWidgetItem *item) const
{
    return item ? reinterpret_cast<TReportTreeItem *>(item->data(0, ItemRole).value<quintptr>()) : nullptr;
}

QTreeWidgetItem *TTotalReports::FindItem(int reportID) const
{
    for (QTreeWidgetItemIterator it(ReportsTree); *it; ++it)
        if ((*it)->data(0, IdRole).toInt() == reportID)
            return *it;
    return nullptr;
}

QTreeWidgetItem *TTotalReports::LookForReportItem(const TBaseReport *report) const
{
    if (!report)
        return nullptr;
    for (QTreeWidgetItemIterator it(ReportsTree); *it; ++it)
        if (const TReportTreeItem *item = TreeItem(*it); item && item->Report.get() == report)
            return *it;
    return nullptr;
}

bool TTotalReports::IsModifiedMarked(const QTreeWidgetItem *item) const
{
    return item && !item->icon(0).isNull();
}

void TTotalReports::SetModifiedMark(QTreeWidgetItem *item, bool modified)
{
    if (item)
        item->setIcon(0, modified ? FModifiedIcon : QIcon());
}

// Groups in bold; records the user changed in the normal text colour with a hint, the others navy.
void TTotalReports::UpdateItemLook(QTreeWidgetItem *item)
{
    const TReportTreeItem *report = TreeItem(item);
    if (!report)
        return;
    QFont font = item->font(0);
    font.setBold(report->IsGroup());
    item->setFont(0, font);
    const bool ownCopy = FReportManager->User().ID != 0 && FReportManager->CanDeleteBeEnabled(report->ID);
    item->setForeground(0, ownCopy ? palette().brush(QPalette::WindowText) : QBrush(QColor(0, 0, 128)));
    item->setToolTip(0, ownCopy ? Tr("This item has been changed by the current user.") : QString());
}

void TTotalReports::PrepareGroup(TReportTreeItem &item)
{
    TReportTreeItem &group = item.Parent ? *item.Parent : item;
    if (auto *report = dynamic_cast<TReportGroup *>(group.Report.get()); report && CreatePump)
        report->CreatePump = CreatePump;
}

TBaseReport *TTotalReports::LoadReport(QTreeWidgetItem *item)
{
    TReportTreeItem *report = TreeItem(item);
    if (!report)
        return nullptr;
    QString why;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TBaseReport *loaded = FReportManager->LoadReport(*report, ViewList.get(), &why);
    QApplication::restoreOverrideCursor();
    PrepareGroup(*report);
    if (!loaded)
        NoReportLabel->setText(why.isEmpty() ? Tr("The record of this report no longer exists.") : Translate(why));
    return loaded;
}

void TTotalReports::CheckReportLoaded(QTreeWidgetItem *item)
{
    QTreeWidgetItem *group = TopLevelOf(item);
    if (!group)
        return;
    if (!TreeItem(group)->Report)
        LoadReport(group);
    for (int i = 0; i < group->childCount(); ++i)
        if (!TreeItem(group->child(i))->Report)
            LoadReport(group->child(i));
    // Reports join their group as they load, which follows the user's clicks: a run shows them
    // in the tree's order.
    if (TBaseReport *owner = TreeItem(group)->Report.get())
        for (int i = 0; i < group->childCount(); ++i)
            if (TBaseReport *report = TreeItem(group->child(i))->Report.get()) {
                owner->DelReport(report);
                owner->AddReport(report);
            }
}

void TTotalReports::ItemSelected(QTreeWidgetItem *item)
{
    if (!item)
        return;
    TBaseReport *report = TreeItem(item)->Report ? TreeItem(item)->Report.get() : LoadReport(item);
    if (FActiveReport && FActiveReport != report) {
        FActiveReport->SetDataValid(false);
        CloseReport(FActiveReport, true);
    }
    const int id = item->data(0, IdRole).toInt();
    FDeleteEnabled = FEraseRight || FReportManager->CanDeleteBeEnabled(id);
    FActiveReport = report;
    SelectedReportID = id;
    NoReportLabel->setVisible(!report);
    if (report)
        report->Open();
    else
        ViewList->SetActiveUI(nullptr);
    UpdateItemLook(item);
}

// ---- saving and closing ----

bool TTotalReports::SaveReport(TBaseReport *report, bool confirmation)
{
    if (!report || !CommandEnable(CMD_CHANGE))
        return false;
    if (confirmation
        && !ConfirmWarningDlg(Tr("The report settings have been changed") + QStringLiteral("\r\n\r\n") + Tr("Do you want to save the changes?")))
        return false;
    const bool saved = FReportManager->SaveReport(*report);
    UpdateItemLook(LookForReportItem(report));
    if (!saved)
        MessageBoxes::ShowError(Tr("Can not save the report settings. Reason: ")
                                    + Tr("the record is held by another station or can not be written."),
                                MessageBoxes::OkButton);
    return saved;
}

void TTotalReports::CloseReport(TBaseReport *report, bool confirmation)
{
    if (!report)
        return;
    if (report->GetChanged())
        SaveReport(report, confirmation);
    report->Close();
    SetModifiedMark(LookForReportItem(report), report->Modified());
}

// ---- page operations ----

void TTotalReports::OpenView()
{
    ViewList->UpdatePaintStyles(GlobalSkinName());
    ViewList->Start();
    ReportsTree->setFocus();
    if (QTreeWidgetItem *item = ReportsTree->currentItem(); item && !FActiveReport)
        ItemSelected(item);
}

void TTotalReports::CloseView()
{
    CloseReport(FActiveReport, false);
}

void TTotalReports::SkinChanging(const QString &skinName)
{
    ViewList->UpdatePaintStyles(skinName);
}

QString TTotalReports::CommandName(int command) const
{
    switch (command) {
    case CMD_ADD_TICKET: return QStringLiteral("Add ticket");
    case CMD_CHANGE_TICKET: return QStringLiteral("Change ticket");
    case CMD_DELETE_TICKET: return QStringLiteral("Delete ticket");
    default: return command <= CMD_QUIT ? TFormTallricPage::CommandName(command) : QString();
    }
}

TCommandSet TTotalReports::AccessibleCommands() const
{
    return TFormTallricPage::AccessibleCommands() | TicketCommands;
}

TCommandSet TTotalReports::ConfigurableCommands() const
{
    return TFormTallricPage::ConfigurableCommands() | TicketCommands;
}

void TTotalReports::DisableCommands(TCommandSet commands)
{
    FEraseRight = !(commands & CommandBit(CMD_ERASE));
    TFormTallricPage::DisableCommands(commands & ~CommandBit(CMD_ERASE));
    if (QTreeWidgetItem *item = ReportsTree->currentItem())
        FDeleteEnabled = FEraseRight || FReportManager->CanDeleteBeEnabled(item->data(0, IdRole).toInt());
}

bool TTotalReports::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ERASE: return ReportsTree->currentItem() && FDeleteEnabled;
    case CMD_CHANGE:
    case CMD_PREVIEW:
    case CMD_PRINT: return ReportsTree->currentItem() && TFormTallricPage::GetCommandEnable(command);
    case CMD_SEEK: return FActiveReport && FActiveReport->UI() && FActiveReport->UI()->GetSeekEnable();
    default: return TFormTallricPage::GetCommandEnable(command);
    }
}

void TTotalReports::Seek()
{
    if (FActiveReport && FActiveReport->UI() && FActiveReport->UI()->GetSeekEnable())
        FActiveReport->UI()->Seek();
}

bool TTotalReports::CanNavigate(int direction) const
{
    QTreeWidgetItem *current = ReportsTree->currentItem();
    switch (direction) {
    case NAVIGATE_TYPE_FIRST: return ReportsTree->topLevelItemCount() > 0 && current != ReportsTree->topLevelItem(0);
    case NAVIGATE_TYPE_PREV: return current && ReportsTree->itemAbove(current);
    case NAVIGATE_TYPE_NEXT: return current && ReportsTree->itemBelow(current);
    case NAVIGATE_TYPE_LAST: return ReportsTree->topLevelItemCount() > 0 && (!current || ReportsTree->itemBelow(current));
    default: return false;
    }
}

void TTotalReports::Navigate(int direction)
{
    QTreeWidgetItem *current = ReportsTree->currentItem();
    QTreeWidgetItem *target = nullptr;
    switch (direction) {
    case NAVIGATE_TYPE_FIRST: target = ReportsTree->topLevelItem(0); break;
    case NAVIGATE_TYPE_PREV: target = current ? ReportsTree->itemAbove(current) : nullptr; break;
    case NAVIGATE_TYPE_NEXT: target = current ? ReportsTree->itemBelow(current) : nullptr; break;
    case NAVIGATE_TYPE_LAST:
        target = current ? current : ReportsTree->topLevelItem(0);
        while (target && ReportsTree->itemBelow(target))
            target = ReportsTree->itemBelow(target);
        break;
    default: break;
    }
    if (target) {
        ReportsTree->setCurrentItem(target);
        ReportsTree->scrollToItem(target);
    }
}

void TTotalReports::UpdateFormPopupMenu(int tag)
{
    FMenuTag = tag;
    QTreeWidgetItem *selected = ReportsTree->currentItem();
    if (tag == 1) {
        ReportgroupItem->setEnabled(selected != nullptr);
        ReportItem->setEnabled(selected && selected->parent());
    } else {
        ReportgroupItem->setEnabled(true);
        ReportItem->setEnabled(selected != nullptr);
    }
}

void TTotalReports::Add()
{
    UpdateFormPopupMenu(0);
    PopupMenu(GetCommandButton(CMD_ADD), FormPopupMenu);
}

void TTotalReports::Change()
{
    UpdateFormPopupMenu(1);
    PopupMenu(GetCommandButton(CMD_CHANGE), FormPopupMenu);
}

void TTotalReports::Preview()
{
    MakeReport(0);
}

void TTotalReports::Print()
{
    PopupMenu(GetCommandButton(CMD_PRINT), PrintPopupMenu);
}

// ---- adding, renaming, copying ----

void TTotalReports::AppendRecord(int id, const QString &title, int parent, int kind, const QString &trusts, const QByteArray &selects)
{
    TTable &table = *ResultsTable;
    try {
        table.Append();
        table.FieldByName(QStringLiteral("N_ID")).SetAsInteger(id);
        table.FieldByName(QStringLiteral("C_NAME")).SetAsString(title);
        table.FieldByName(QStringLiteral("N_PARENT")).SetAsInteger(parent);
        table.FieldByName(QStringLiteral("N_TYPE")).SetAsInteger(kind);
        table.FieldByName(QStringLiteral("C_TRUSTS")).SetAsString(trusts);
        if (!selects.isEmpty())
            table.FieldByName(QStringLiteral("B_SELECTS")).SetAsRawBytes(selects);
        table.FieldByName(QStringLiteral("USER_ID")).SetAsInteger(0);
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
}

void TTotalReports::AcceptRecordID(TKeyGen &keys, int id)
{
    try {
        keys.AcceptKey(id);
    } catch (...) {
        keys.CancelKey();
        throw;
    }
}

int TTotalReports::NewRecordID()
{
    TKeyGen *keys = KeyGenerator();
    if (!keys || !ResultsTable->Active())
        throw Exception(Tr("The report records can not be written."));
    return keys->GenerateKey(KG_RESULTS4_ID);
}

QTreeWidgetItem *TTotalReports::AddRecordItem(int id, int kind, const QString &title, const QString &trusts, QTreeWidgetItem *groupItem)
{
    auto record = std::make_unique<TReportTreeItem>();
    record->ID = id;
    record->Kind = kind;
    record->Text = title;
    record->Trusts = trusts;
    if (!groupItem) {
        QTreeWidgetItem *item = AddTreeWidgetItem(*record, nullptr);
        FTree.push_back(std::move(record));
        return item;
    }
    TReportTreeItem &group = *TreeItem(groupItem);
    record->Parent = &group;
    QTreeWidgetItem *item = AddTreeWidgetItem(*record, groupItem);
    group.Children.push_back(std::move(record));
    groupItem->setExpanded(true);
    return item;
}

void TTotalReports::FocusItem(QTreeWidgetItem *item)
{
    ReportsTree->setCurrentItem(item);
    ReportsTree->scrollToItem(item);
    ReportsTree->setFocus();
}

void TTotalReports::AddReportGroup()
{
    int id = 0;
    try {
        id = NewRecordID();
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Tr("Can not create report group record. Reason: ") + error.Message(), MessageBoxes::OkButton);
        return;
    }
    TKeyGen *keys = KeyGenerator();
    TReportGroupEditor editor(this, true, id);
    editor.SetTitle(QString());
    editor.SetGroupTrust(QStringLiteral("0"));
    if (editor.exec() != QDialog::Accepted) {
        QApplication::beep();
        keys->CancelKey();
        return;
    }
    const QString title = editor.GetTitle();
    const QString trusts = editor.GetGroupTrust();
    try {
        AcceptRecordID(*keys, id);
        AppendRecord(id, title, 0, 0, trusts, {});
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Tr("Can not create report group record. Reason: ") + error.Message(), MessageBoxes::OkButton);
        return;
    }
    try {
        for (const QModelIndex &node : editor.CheckedUserNodes())
            editor.TrustUser(node);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Tr("Can not save the report trust. Reason: ") + error.Message(), MessageBoxes::OkButton);
    }
    FReportManager->MakeBaseReportCopy(id);
    FocusItem(AddRecordItem(id, 0, title, trusts, nullptr));
}

void TTotalReports::ChangeReportGroup()
{
    QTreeWidgetItem *group = TopLevelOf(ReportsTree->currentItem());
    if (!group) {
        QApplication::beep();
        return;
    }
    TReportTreeItem &record = *TreeItem(group);
    QString title = group->text(0);
    QString trusts = record.Trusts;
    if (!EditReportGroup(record.ID, title, trusts, this))
        return;
    try {
        if (!FReportManager->ChangeReportGroup(title, trusts, record.ID)) {
            MessageBoxes::ShowError(Tr("Can not change report group. Reason: ") + Tr("Record locked by another user."),
                                    MessageBoxes::OkButton);
            return;
        }
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Tr("Can not change report group. Reason: ") + error.Message(), MessageBoxes::OkButton);
        return;
    }
    group->setText(0, title);
    group->setText(1, trusts);
    record.Text = title;
    record.Trusts = trusts;
    if (record.Report)
        record.Report->Title = title;
    UpdateItemLook(group);
}

void TTotalReports::AddReportItem()
{
    QTreeWidgetItem *groupItem = TopLevelOf(ReportsTree->currentItem());
    QString title;
    int kind = -1;
    if (!groupItem || !EditReportItem(title, kind, this)) {
        QApplication::beep();
        return;
    }
    int id = 0;
    try {
        id = NewRecordID();
    } catch (const Exception &error) {
        Warn(Tr("Can not create report record. Reason: ") + error.Message());
        return;
    }
    TKeyGen *keys = KeyGenerator();
    try {
        AcceptRecordID(*keys, id);
        AppendRecord(id, title, TreeItem(groupItem)->ID, kind, QString(), {});
    } catch (const Exception &error) {
        Warn(Tr("Can not create report record. Reason: ") + error.Message());
        return;
    }
    FReportManager->MakeBaseReportCopy(id);
    FocusItem(AddRecordItem(id, kind, title, QString(), groupItem));
}

void TTotalReports::ChangeReportItem()
{
    QTreeWidgetItem *item = ReportsTree->currentItem();
    TReportTreeItem *record = TreeItem(item);
    if (!record || record->IsGroup()) {
        QApplication::beep();
        return;
    }
    QString title = item->text(0);
    int kind = record->Report ? record->Report->TypeID : record->Kind;
    if (!EditReportItem(title, kind, this))
        return;
    bool renamed = false;
    QString reason = Tr("The record is locked by another station.");
    try {
        renamed = FReportManager->RenameReport(record->ID, title);
    } catch (const Exception &error) {
        reason = error.Message();
    }
    if (!renamed) {
        MessageBoxes::ShowError(Tr("Can not rename report. Reason: ") + reason, MessageBoxes::OkButton);
        return;
    }
    item->setText(0, title);
    record->Text = title;
    if (record->Report)
        record->Report->Title = title;
}

// Copies the selected group with its reports, each as the current user sees it.
void TTotalReports::SaveAsItemClick()
{
    QTreeWidgetItem *sourceItem = ReportsTree->currentItem();
    if (!sourceItem || sourceItem->parent()) {
        MessageBoxes::ShowError(Tr("No report group is selected."), MessageBoxes::OkButton);
        return;
    }
    const int sourceID = sourceItem->data(0, IdRole).toInt();
    struct TCopyRow {
        QString Name;
        int Kind = 0;
        QString Trusts;
        QByteArray Selects;
    };
    // The version the user sees: the own copy where there is one, else the base row.
    auto readRow = [this](int id, TCopyRow &row) {
        TTable *search = FReportManager->GetSearchTable(id, false);
        if (!search || !search->Locate(QStringLiteral("N_ID"), {id}))
            return false;
        row.Name = search->FieldByName(QStringLiteral("C_NAME")).AsString();
        row.Kind = search->FieldByName(QStringLiteral("N_TYPE")).AsInteger();
        row.Trusts = search->FieldByName(QStringLiteral("C_TRUSTS")).AsString();
        row.Selects = search->FieldByName(QStringLiteral("B_SELECTS")).AsRawBytes();
        return true;
    };
    TCopyRow source;
    std::vector<TCopyRow> reports;
    try {
        if (!ResultsTable->Active() || !readRow(sourceID, source)) {
            MessageBoxes::ShowError(Tr("Can not locate source record ") + QString::number(sourceID) + QStringLiteral("."), MessageBoxes::OkButton);
            return;
        }
        QList<int> reportIDs;
        ResultsTable->Refresh();
        TField &id = ResultsTable->FieldByName(QStringLiteral("N_ID"));
        TField &parent = ResultsTable->FieldByName(QStringLiteral("N_PARENT"));
        for (ResultsTable->First(); !ResultsTable->Eof(); ResultsTable->Next())
            if (parent.AsInteger() == sourceID)
                reportIDs << id.AsInteger();
        for (int reportID : reportIDs) {
            TCopyRow row;
            if (readRow(reportID, row))
                reports.push_back(row);
        }
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Tr("Can not create copy. Reason: ") + error.Message(), MessageBoxes::OkButton);
        return;
    }
    int newID = 0;
    try {
        newID = NewRecordID();
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Tr("Can not create copy. Reason: ") + error.Message(), MessageBoxes::OkButton);
        return;
    }
    TKeyGen *keys = KeyGenerator();
    // The editor works on the new group, so its "Report users" are the copy's.
    TReportGroupEditor editor(this, true, newID);
    editor.SetTitle(QString());
    editor.SetGroupTrust(source.Trusts);
    if (editor.exec() != QDialog::Accepted) {
        keys->CancelKey();
        return;
    }
    const QString title = editor.GetTitle();
    const QString trusts = editor.GetGroupTrust();
    try {
        AcceptRecordID(*keys, newID);
        AppendRecord(newID, title, 0, 0, trusts, source.Selects);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Tr("Can not create copy. Reason: ") + error.Message(), MessageBoxes::OkButton);
        return;
    }
    QTreeWidgetItem *groupItem = AddRecordItem(newID, 0, title, trusts, nullptr);
    try {
        for (const QModelIndex &node : editor.CheckedUserNodes())
            editor.TrustUser(node);
        FReportManager->MakeBaseReportCopy(newID);
        for (const TCopyRow &row : reports) {
            const int id = keys->GenerateKey(KG_RESULTS4_ID);
            AcceptRecordID(*keys, id);
            AppendRecord(id, row.Name, newID, row.Kind, QString(), row.Selects);
            FReportManager->MakeBaseReportCopy(id);
            AddRecordItem(id, row.Kind, row.Name, QString(), groupItem);
        }
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Tr("Can not create copy. Reason: ") + error.Message(), MessageBoxes::OkButton);
    }
    UpdateItemLook(groupItem);
    FocusItem(groupItem);
}

bool TTotalReports::UpdateTreePopupMenu()
{
    QTreeWidgetItem *item = ReportsTree->currentItem();
    const TReportTreeItem *record = TreeItem(item);
    const bool modified = record && record->Report && record->Report->Modified();
    SaveAsItem->setEnabled(record && record->IsGroup() && CommandEnable(CMD_ADD));
    SaveItem->setEnabled(modified && CommandEnable(CMD_CHANGE));
    DefaultItem->setEnabled(modified);
    return SaveAsItem->isEnabled() || SaveItem->isEnabled() || DefaultItem->isEnabled();
}

void TTotalReports::SaveItemClick()
{
    QTreeWidgetItem *item = ReportsTree->currentItem();
    TReportTreeItem *record = TreeItem(item);
    if (!record || !record->Report) {
        QApplication::beep();
        return;
    }
    if (SaveReport(record->Report.get(), false))
        SetModifiedMark(item, false);
}

void TTotalReports::DefaultItemClick()
{
    QTreeWidgetItem *item = ReportsTree->currentItem();
    TReportTreeItem *record = TreeItem(item);
    if (!record || !record->Report) {
        QApplication::beep();
        return;
    }
    record->Report->ResetChanges();
    SetModifiedMark(item, false);
}

// ---- deleting ----

bool TTotalReports::CanDelete(QTreeWidgetItem *item)
{
    const TReportTreeItem *record = TreeItem(item);
    if (!record)
        return false;
    if (FReportManager->GetSearchTable(record->ID, false) != ResultsTable.get())
        return MessageBoxes::Confirm(Tr("This is a user-defined report or group. Deleting it will return\r\n"
                                        "the report or group back to its original settings.\r\n\r\nContinue?"));
    if (!FReportManager->ReportHasUserDefines(record->ID, record->IsGroup()))
        return ::CanDelete();
    if (record->IsGroup())
        return MessageBoxes::Confirm(Tr("This base reportgroup contains one or more user-defined reports. Deleting this\r\n"
                                        "base reportgroup will also delete all these user-defined reports.\r\n\r\nContinue?"));
    return MessageBoxes::Confirm(Tr("This base-report has one or more user-defined versions. Deleting this\r\n"
                                    "base-report will also delete all these user-defined reports.\r\n\r\nContinue?"));
}

void TTotalReports::RemoveItem(QTreeWidgetItem *item)
{
    TReportTreeItem *record = TreeItem(item);
    FActiveReport = nullptr;
    // The records go after the widget items, which may select a neighbour meanwhile.
    std::unique_ptr<TReportTreeItem> owned;
    if (record->Parent) {
        auto &siblings = record->Parent->Children;
        const auto found = std::find_if(siblings.begin(), siblings.end(), [record](const auto &p) { return p.get() == record; });
        owned = std::move(*found);
        siblings.erase(found);
    } else {
        const auto found = std::find_if(FTree.begin(), FTree.end(), [record](const auto &p) { return p.get() == record; });
        owned = std::move(*found);
        FTree.erase(found);
    }
    if (owned->Report)
        owned->Report->SetDataValid(false);
    delete item;
}

void TTotalReports::Delete()
{
    QTreeWidgetItem *item = ReportsTree->currentItem();
    TReportTreeItem *record = TreeItem(item);
    if (!record || !(FEraseRight || FReportManager->CanDeleteBeEnabled(record->ID))) {
        QApplication::beep();
        return;
    }
    if (!CanDelete(item))
        return;
    std::optional<QString> baseTitle;
    try {
        baseTitle = FReportManager->DeleteReport(record->ID);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Tr("Can not delete report. Reason: ") + error.Message(), MessageBoxes::OkButton);
        return;
    }
    if (!baseTitle) {
        RemoveItem(item);
        return;
    }
    // The user's copy went: the item shows the base row again, its reports too.
    FActiveReport = nullptr;
    ViewList->SetActiveUI(nullptr);
    for (auto &child : record->Children)
        child->Report.reset();
    record->Report.reset();
    record->Text = *baseTitle;
    item->setText(0, *baseTitle);
    for (int i = 0; i < item->childCount(); ++i)
        UpdateItemLook(item->child(i));
    ItemSelected(item);
    MessageBoxes::ShowInformation(Tr("Report or group has been changed to the standard reportsettings."), MessageBoxes::OkButton);
}

// ---- running ----

QString TTotalReports::UserText() const
{
    return BatchRunUserText(FReportManager->User());
}

QString TTotalReports::RunText(const TBaseReport &group) const
{
    return QStringLiteral("Report group %1 \"%2\"").arg(group.ID).arg(group.Title);
}

bool TTotalReports::MakeReport(int toPrinter, bool batch)
{
    FExported.clear();
    QTreeWidgetItem *item = ReportsTree->currentItem();
    if (!item) {
        QApplication::beep();
        return false;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    CheckReportLoaded(item);
    TBaseReport *report = TreeItem(item)->Report.get();
    if (!report) {
        QApplication::beep();
        return false;
    }
    if (!batch && report->GetChanged())
        SaveReport(report, true);
    SetModifiedMark(item, report->Modified());
    TBaseReport *root = report->ReportOwner() ? report->ReportOwner() : report;
    TReportFrame frame(this);
    frame.SetTitle(root->Title);
    if (const auto *group = dynamic_cast<const TReportGroup *>(root))
        frame.SetRange(group->Range());
    if (OnPrepareFrame)
        OnPrepareFrame(frame);
    if (!report->CreateReport(&frame))
        return false;
    Logger()->DebugLog(QStringLiteral("REPORT CREATED FOR %1").arg(elapsed.elapsed()));
    return FinishReportRun(frame, toPrinter, batch, true, &FExported);
}

bool TTotalReports::SelectReport(int reportID)
{
    for (int i = 0; i < ReportsTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = ReportsTree->topLevelItem(i);
        if (item->data(0, IdRole).toInt() != reportID)
            continue;
        if (ReportsTree->currentItem() == item) {
            if (!FActiveReport)
                ItemSelected(item);
        } else {
            ReportsTree->setCurrentItem(item);
        }
        return true;
    }
    return false;
}

bool TTotalReports::PrintBatchReport(int reportID, int periodID, int printMode)
{
    if (reportID == 0 || !SelectReport(reportID)) {
        Logger()->LogError(QStringLiteral("Report to be exported was not found."));
        Logger()->Log(QStringLiteral("Report group %1 run by %2: not found").arg(reportID).arg(UserText()));
        return false;
    }
    auto *group = dynamic_cast<TReportGroup *>(FActiveReport);
    if (!group) {
        Logger()->Log(QStringLiteral("Report group %1 run by %2: it could not be opened").arg(reportID).arg(UserText()));
        return false;
    }
    const int period = periodID == rpMonth ? rpLastMonth : periodID;
    TReportPeriod &first = group->Filter()->GetReportPeriod(0);
    double from = first.FromDate();
    double until = first.StoredUntilDate();
    TReportPeriod::GetRangeFromPeriod(period, -1, from, until);
    first.SetPeriod(period);
    first.SetFromDate(from);
    first.SetUntilDate(until);
    first.SetUsed(true);
    const bool done = MakeReport(printMode, true);
    LogBatchRun(RunText(*group), UserText(), printMode, done, FExported);
    // The run's period is not the user's setting: nothing of it is stored when the page closes.
    group->ResetChanges();
    return done;
}
