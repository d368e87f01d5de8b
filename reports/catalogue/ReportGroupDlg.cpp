/*
 * Builds and runs the dialog that edits a report group's title, its trusted users and its default
 * personnel groups. LoadTree turns the user and group lists into tree nodes, each paired with a
 * TMyNodeData record, and fills the defaults list beside it. Clicks in the tree pass through
 * NodeCheckChanged to the toggle methods, which update the boxes, the edit states and the group's
 * tri-state box. FInternal marks changes made by the code itself, so that the signal handlers
 * ignore them. For an existing group TryAccept writes the changed users; for a new one it only
 * closes the dialog.
 */
#include "reports/catalogue/ReportGroupDlg.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/qroBaseClasses.h"
#include "foundation/qroTreeListEx.h"
#include "platform/os/Exception.h"
#include "reports/catalogue/ReportClasses.h"
#include "till-config/UserInfo.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ReportGroupDlgDetail {

// The tag that ties the "Name" field map of the node list to the single column the data source
// shows; both places must use the same value.
constexpr int NameTag = 2;

// Users whose trust the editor may not take away are drawn greyed.
class TTrustNodeDelegate final : public QStyledItemDelegate {
public:
    TTrustNodeDelegate(TReportGroupEditor &editor, QObject *parent) : QStyledItemDelegate(parent), FEditor(editor) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call fills the option from the index, palette included, so it has to run before
        // the text colour is replaced.
        QStyledItemDelegate::initStyleOption(option, index);
        const TMyNodeData *data = FEditor.NodeData(index);
        // Only nodes that are both read-only and checked turn grey, which includes the
        // administrator node. NodeData gives null for an index without a record, and such a row
        // keeps its normal colour.
        if (data && data->ReadOnly && index.data(Qt::CheckStateRole).toInt() == Qt::Checked)
            option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Disabled, QPalette::Text));
    }

private:
    TReportGroupEditor &FEditor;
};

QToolButton *ToolButton(const QString &text, const QString &hint)
{
    auto *button = new QToolButton;
    button->setText(text);
    button->setToolTip(hint);
    return button;
}

} // namespace ReportGroupDlgDetail

TTrustUserLists::TTrustUserLists(const QString &folder) : Users(CreateUsersList(folder)), Groups(CreatePersonnelGroupList(folder)) {}

// Releases the lists in the reverse order of their creation: Users is declared first, so it is
// created first and let go last.
TTrustUserLists::~TTrustUserLists()
{
    DestroyPersonnelGroupList();
    DestroyUsersList();
}

// Everything made here is without a parent until the caller puts the three rows into a layout
// installed on a widget. The caller therefore has to place every row, or its widgets are neither
// shown inside the dialog nor deleted with it.
TTrustEditorParts MakeTrustEditorParts()
{
    using ReportGroupDlgDetail::ToolButton;
    TTrustEditorParts parts;
    parts.TitleRow = new QHBoxLayout;
    parts.TitleRow->addWidget(new QLabel(Translate(QStringLiteral("Title:"))));
    parts.TitleRow->addWidget(parts.TitleEdit = new QLineEdit);
    // The limit also applies to text set by code: a longer title handed to SetTitle is cut to 60
    // characters.
    parts.TitleEdit->setMaxLength(60);

    parts.ButtonRow = new QHBoxLayout;
    parts.ButtonRow->addWidget(parts.ExpandAll = ToolButton(QStringLiteral("+"), Translate(QStringLiteral("Expand all"))));
    parts.ButtonRow->addWidget(parts.CollapseAll = ToolButton(QStringLiteral("-"), Translate(QStringLiteral("Collapse all"))));
    parts.ButtonRow->addWidget(parts.UncheckAll = ToolButton(QStringLiteral("\u2610"), Translate(QStringLiteral("Uncheck all"))));
    parts.ButtonRow->addWidget(parts.CheckAll = ToolButton(QStringLiteral("\u2611"), Translate(QStringLiteral("Check all"))));
    parts.ButtonRow->addStretch();

    parts.OK = new QPushButton(Translate(QStringLiteral("OK")));
    parts.Cancel = new QPushButton(Translate(QStringLiteral("Cancel")));
    parts.OK->setDefault(true);
    parts.OkRow = new QHBoxLayout;
    parts.OkRow->setSpacing(10);
    parts.OkRow->addStretch();
    parts.OkRow->addWidget(parts.OK);
    parts.OkRow->addWidget(parts.Cancel);
    parts.OkRow->addStretch();
    return parts;
}

using namespace ReportGroupDlgDetail;

// Signals are connected before LoadTree fills the widgets, so loading relies on FInternal and
// IsDataLoading to keep the handlers quiet. The trust list, the node list and the data source must
// exist before LoadTree runs, as it uses all three.
TReportGroupEditor::TReportGroupEditor(QWidget *owner, bool isNew, int groupID)
    : TFormTallricDialog(owner), FIsNew(isNew), FReportGroupID(groupID)
{
    setWindowTitle(Translate(QStringLiteral("Report group")));
    const TTrustEditorParts parts = MakeTrustEditorParts();
    TitleEdit = parts.TitleEdit;
    btnExpandAll = parts.ExpandAll;
    btnCollapseAll = parts.CollapseAll;
    btnUncheckAll = parts.UncheckAll;
    btnCheckAll = parts.CheckAll;
    OKButton = parts.OK;
    CancelButton = parts.Cancel;

    auto *trustBox = new QGroupBox(Translate(QStringLiteral("Trust to")));
    pcTrusts = new QTabWidget;
    // The tab order matters: CheckAll and UpdateExpandButtons take index 1 to be the "Report
    // users" tree.
    pcTrusts->addTab(lbGroupDefaults = new QListWidget, Translate(QStringLiteral("Usergroups (defaults)")));
    pcTrusts->addTab(TrustListBox = new TqroVirtualTreeListEx, Translate(QStringLiteral("Report users")));
    auto *trustLayout = new QVBoxLayout(trustBox);
    trustLayout->addLayout(parts.ButtonRow);
    trustLayout->addWidget(pcTrusts);

    auto *root = new QVBoxLayout(this);
    root->addLayout(parts.TitleRow);
    root->addWidget(trustBox, 1);
    root->addLayout(parts.OkRow);
    resize(420, 460);

    connect(OKButton, &QPushButton::clicked, this, &TReportGroupEditor::TryAccept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnExpandAll, &QToolButton::clicked, this, [this] { ExpandAll(true); });
    connect(btnCollapseAll, &QToolButton::clicked, this, [this] { ExpandAll(false); });
    connect(btnCheckAll, &QToolButton::clicked, this, [this] { CheckAll(true); });
    connect(btnUncheckAll, &QToolButton::clicked, this, [this] { CheckAll(false); });
    connect(pcTrusts, &QTabWidget::currentChanged, this, &TReportGroupEditor::UpdateExpandButtons);
    connect(lbGroupDefaults, &QListWidget::itemChanged, this, &TReportGroupEditor::DefaultsItemChanged);

    FReportTrustList = std::make_unique<TReportTrustList>(DravikSettings().DataPath);
    FNodes = std::make_unique<TqroObjectList>(TqroObject::staticMetaObject, [] { return std::make_unique<TqroObject>(); });
    FNodes->AddFieldMap(NameTag, QStringLiteral("Name"), Translate(QStringLiteral("Group/User")));
    FSource = std::make_unique<TqroDataSource>(FNodes.get());
    FSource->SetColumnTags({NameTag});
    TqroTreeListPropertiesEx &properties = TrustListBox->TreeListPropertiesEx();
    // The editor propagates checks itself: read-only users keep their state.
    properties.AutoCheckUncheck = false;
    properties.AutoEnableDisable = false;
    // Entry point for clicks in the tree. Without the two flags, each box set by LoadTree or a
    // toggle method would be handled again as if the user had clicked it.
    properties.OnNodeCheck = [this](const QModelIndex &node, bool checked) {
        if (!FInternal && !IsDataLoading)
            NodeCheckChanged(node, checked);
    };
    TrustListBox->SetShowCheckBox(true);
    TrustListBox->AutoSetCaptions = true;
    TrustListBox->setItemDelegate(new TTrustNodeDelegate(*this, TrustListBox));
    pcTrusts->setCurrentIndex(0);
    LoadTree();
    UpdateExpandButtons();
}

TReportGroupEditor::~TReportGroupEditor()
{
    // The view lets go of the data source before the nodes go.
    TrustListBox->SetDataSource(nullptr);
}

// Adds a node under `parent` and pairs it with its record. FNodeData owns the record, while
// FDataOf only points to it for lookups from the tree.
TqroObject *TReportGroupEditor::AddNode(const QString &text, TqroObject *parent, std::unique_ptr<TMyNodeData> data)
{
    auto object = std::make_unique<TqroObject>();
    object->SetName(text);
    TqroObject *added = FNodes->Add(std::move(object));
    parent->ChildList().Add(added);
    // The raw pointer is stored before the next line moves the ownership away; afterwards `data`
    // is null.
    FDataOf.insert(added, data.get());
    FNodeData.push_back(std::move(data));
    return added;
}

// Works in two passes: first all nodes are created with their records, then the data source is
// attached and the boxes are set through model indexes, which exist only from then on. The user
// and group lists are held just for this call, as the nodes keep their own names and IDs.
void TReportGroupEditor::LoadTree()
{
    IsDataLoading = true;
    const TDravikData &settings = DravikSettings();
    const int currentUser = settings.CurrentUserID;
    const int currentGroup = settings.CurrentUserLevel;
    TTrustUserLists lists(settings.DataPath);
    std::vector<TqroObject *> groupNodes;
    auto add = [this](const QString &text, TqroObject *parent, std::unique_ptr<TMyNodeData> data) {
        return AddNode(text, parent, std::move(data));
    };
    // The administrator is a top-level node with group ID 0 and user ID 0, always checked and
    // read-only. It has no children and no item in the defaults list.
    auto admin = std::make_unique<TMyNodeData>(0, true, vesChecked);
    groupNodes.push_back(add(Translate(QStringLiteral("System administrator")), &FNodes->RootItem(), std::move(admin)));
    QList<int> defaultsToCheck;
    for (const auto &group : lists.Groups->Items()) {
        if (group->Deleted || group->NavBarStream.isEmpty())
            continue;
        TqroObject *groupNode = add(group->Name, &FNodes->RootItem(), std::make_unique<TMyNodeData>(group->ID, false, vesUnchecked));
        groupNodes.push_back(groupNode);
        // The reference stays valid while users are added below: FNodeData may move its unique
        // pointers when it grows, but the records themselves stay where they are.
        TMyNodeData &groupData = *FDataOf.value(groupNode);
        for (const auto &user : lists.Users->Items()) {
            if (user->Deleted || user->GroupID != group->ID)
                continue;
            const bool trusted = FReportTrustList->IsUserTrusted(user->ID, FReportGroupID);
            auto data = std::make_unique<TMyNodeData>(group->ID, groupData.ReadOnly, trusted ? vesChecked : vesUnchecked);
            data->UserID = user->ID;
            if (trusted) {
                // A current user who is already trusted is locked, so they can not take the group
                // away from themselves. If not yet trusted, their box stays free.
                data->ReadOnly = data->ReadOnly || user->ID == currentUser;
                // Counts the trusted users for the group's box. In a group of three with two
                // trusted users the count ends at 2, and DetermineCBState draws the box grey.
                groupData.SetTotalChecked(groupData.FTotalChecked + 1);
            }
            add(user->GetProperName(), groupNode, std::move(data));
        }
        auto *item = new QListWidgetItem(group->Name);
        // The group ID travels with the item, as rows do not match IDs; DefaultsItem,
        // GetGroupTrust and SetGroupTrust read it back from this role.
        item->setData(Qt::UserRole, group->ID);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
        lbGroupDefaults->addItem(item);
        // CurrentUserLevel is compared with personnel group IDs; 0 stands for no group to
        // preselect.
        if (group->ID == currentGroup && currentGroup != 0)
            defaultsToCheck << group->ID;
    }
    TrustListBox->SetDataSource(FSource.get());
    TrustListBox->UpdateColumnCaptions();
    TqroCheckTreeModel *model = TrustListBox->CheckTreeModel();
    FInternal = true;
    for (TqroObject *groupNode : groupNodes) {
        const QModelIndex group = model->IndexOfItem(groupNode);
        const TMyNodeData &groupData = *FDataOf.value(groupNode);
        if (groupData.GroupID == 0) {
            model->SetChecked(group, true);
            model->SetEnabled(group, false);
            continue;
        }
        for (int row = 0; row < model->rowCount(group); ++row) {
            const QModelIndex user = model->index(row, 0, group);
            const TMyNodeData &data = *NodeData(user);
            // Shows the loaded state without touching FValueEditState, which stays vesUnchanged,
            // so that a user nobody clicks is not saved.
            model->SetChecked(user, data.FOriginalState == vesChecked);
            model->SetEnabled(user, !data.ReadOnly);
        }
        DetermineCBState(group);
    }
    FInternal = false;
    IsDataLoading = false;
    for (int groupID : defaultsToCheck) {
        QListWidgetItem *item = DefaultsItem(groupID);
        FInternal = true;
        item->setCheckState(Qt::Checked);
        // The current user's own group stays checked: the disabled item can not be clicked and
        // CheckAll passes over it.
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        FInternal = false;
        if (FIsNew) {
            CheckGroupUsers(groupID, true);
            // The creator keeps the group.
            if (const QModelIndex self = UserNode(currentUser); self.isValid() && NodeChecked(self)) {
                // Locking comes after CheckGroupUsers on purpose. ToggleChildren skips read-only
                // users, so locking first would leave the creator unchecked.
                NodeData(self)->ReadOnly = true;
                model->SetEnabled(self, false);
            }
        }
    }
    TrustListBox->expandAll();
}

// Goes from index to record handle to object to record. Column 0 is used whichever column was
// asked for. The result is null for an invalid index, before the tree has a model, or for an
// object without a record.
TMyNodeData *TReportGroupEditor::NodeData(const QModelIndex &node) const
{
    if (!node.isValid() || !TrustListBox->CheckTreeModel())
        return nullptr;
    const TqroObject *object = FSource->GetItemByRecordHandle(TrustListBox->CheckTreeModel()->RecordHandle(node.siblingAtColumn(0)));
    return FDataOf.value(object, nullptr);
}

QModelIndex TReportGroupEditor::GroupNode(int groupID) const
{
    const TqroCheckTreeModel *model = TrustListBox->CheckTreeModel();
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QModelIndex group = model->index(row, 0);
        if (NodeData(group)->GroupID == groupID)
            return group;
    }
    return {};
}

QModelIndex TReportGroupEditor::UserNode(int userID) const
{
    const TqroCheckTreeModel *model = TrustListBox->CheckTreeModel();
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QModelIndex group = model->index(row, 0);
        for (int child = 0; child < model->rowCount(group); ++child) {
            const QModelIndex user = model->index(child, 0, group);
            if (NodeData(user)->UserID == userID)
                return user;
        }
    }
    return {};
}

QListWidgetItem *TReportGroupEditor::DefaultsItem(int groupID) const
{
    for (int row = 0; row < lbGroupDefaults->count(); ++row)
        if (lbGroupDefaults->item(row)->data(Qt::UserRole).toInt() == groupID)
            return lbGroupDefaults->item(row);
    return nullptr;
}

bool TReportGroupEditor::NodeChecked(const QModelIndex &node) const
{
    return TrustListBox->CheckTreeModel()->GetCheckBoxState(node) == TqroCheckBoxController::csChecked;
}

// Saves and restores FInternal instead of clearing it, so that a call made while an outer method
// has it set does not end that method's protection early.
void TReportGroupEditor::SetNodeChecked(const QModelIndex &node, bool value)
{
    const bool internal = FInternal;
    FInternal = true;
    TrustListBox->CheckTreeModel()->SetChecked(node, value);
    FInternal = internal;
}

// A node with a valid parent is a user, one without is a personnel group. Read-only nodes are left
// alone.
void TReportGroupEditor::NodeCheckChanged(const QModelIndex &node, bool value)
{
    const TMyNodeData *data = NodeData(node);
    if (!data || data->ReadOnly)
        return;
    if (node.parent().isValid())
        ToggleParent(node, value);
    else
        ToggleChildren(node, value);
}

// Gives every changeable user of the group the new value, then recounts. Read-only users keep
// their box but still count: unchecking a group of three with one locked, checked user leaves a
// count of 1, so the group's box turns grey, not empty.
void TReportGroupEditor::ToggleChildren(const QModelIndex &group, bool value)
{
    const TqroCheckTreeModel *model = TrustListBox->CheckTreeModel();
    SetNodeChecked(group, value);
    int checked = 0;
    for (int row = 0; row < model->rowCount(group); ++row) {
        const QModelIndex user = model->index(row, 0, group);
        TMyNodeData &data = *NodeData(user);
        if (!data.ReadOnly) {
            SetNodeChecked(user, value);
            data.FValueEditState = value ? vesChecked : vesUnchecked;
            FReportTrustList->ToggleTrustedUser(FReportGroupID, data.UserID, value);
        }
        checked += NodeChecked(user) ? 1 : 0;
    }
    NodeData(group)->SetTotalChecked(checked);
    DetermineCBState(group);
}

// Sets one user and then refreshes the parent group. The count is taken afresh from the boxes, so
// it has to follow SetNodeChecked.
void TReportGroupEditor::ToggleParent(const QModelIndex &user, bool value)
{
    const TqroCheckTreeModel *model = TrustListBox->CheckTreeModel();
    TMyNodeData &data = *NodeData(user);
    SetNodeChecked(user, value);
    data.FValueEditState = value ? vesChecked : vesUnchecked;
    const QModelIndex group = user.parent();
    int checked = 0;
    for (int row = 0; row < model->rowCount(group); ++row)
        checked += NodeChecked(model->index(row, 0, group)) ? 1 : 0;
    NodeData(group)->SetTotalChecked(checked);
    FReportTrustList->ToggleTrustedUser(FReportGroupID, data.UserID, value);
    DetermineCBState(group);
}

void TReportGroupEditor::DetermineCBState(const QModelIndex &group)
{
    TqroCheckTreeModel *model = TrustListBox->CheckTreeModel();
    const int users = model->rowCount(group);
    const int checked = NodeData(group)->FTotalChecked;
    const bool internal = FInternal;
    FInternal = true;
    // With three users a count of 3 gives a checked box, 1 or 2 a grey one and 0 an empty one. The
    // test for `users` keeps a group without users from appearing checked, since 0 >= 0 would
    // hold.
    if (users > 0 && checked >= users)
        model->SetChecked(group, true);
    else if (checked > 0)
        model->SetGrayed(group, true);
    else
        model->SetChecked(group, false);
    FInternal = internal;
}

void TReportGroupEditor::CheckGroupUsers(int groupID, bool doCheck)
{
    const QModelIndex group = GroupNode(groupID);
    if (group.isValid())
        ToggleChildren(group, doCheck);
}

void TReportGroupEditor::CheckAll(bool value)
{
    if (pcTrusts->currentIndex() == 1) {
        const TqroCheckTreeModel *model = TrustListBox->CheckTreeModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex group = model->index(row, 0);
            // Skips the administrator node, whose box must stay checked; locked users inside other
            // groups are skipped by ToggleChildren.
            if (!NodeData(group)->ReadOnly)
                ToggleChildren(group, value);
        }
        return;
    }
    FInternal = true;
    for (int row = 0; row < lbGroupDefaults->count(); ++row)
        if (QListWidgetItem *item = lbGroupDefaults->item(row); item->flags() & Qt::ItemIsEnabled)
            item->setCheckState(value ? Qt::Checked : Qt::Unchecked);
    FInternal = false;
}

void TReportGroupEditor::ExpandAll(bool expand)
{
    if (expand)
        TrustListBox->expandAll();
    else
        TrustListBox->collapseAll();
}

void TReportGroupEditor::UpdateExpandButtons()
{
    const bool users = pcTrusts->currentIndex() == 1;
    btnExpandAll->setEnabled(users);
    btnCollapseAll->setEnabled(users);
}

void TReportGroupEditor::DefaultsItemChanged(QListWidgetItem *item)
{
    // Defaults are carried over to the users' boxes only while a new group is made. For an
    // existing group they change just the number GetGroupTrust returns.
    if (FInternal || IsDataLoading || !FIsNew)
        return;
    CheckGroupUsers(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
}

QString TReportGroupEditor::GetTitle() const
{
    return TitleEdit->text().trimmed();
}

void TReportGroupEditor::SetTitle(const QString &title)
{
    TitleEdit->setText(title);
}

// Starts from the loaded number and changes only the bits of listed groups. With 5 loaded (groups
// 1 and 3), group 3 not listed, group 1 unchecked and group 2 checked, and neither being the
// current user's group, the result is (5 without 1) plus 2, so "6".
QString TReportGroupEditor::GetGroupTrust() const
{
    const int currentGroup = DravikSettings().CurrentUserLevel;
    // The personnel groups the list leaves out (no navigation-bar layout, deleted) keep their bits.
    quint64 bits = FLoadedTrust;
    for (int row = 0; row < lbGroupDefaults->count(); ++row) {
        const QListWidgetItem *item = lbGroupDefaults->item(row);
        const int tag = item->data(Qt::UserRole).toInt();
        // Only IDs 1 to 64 have a bit; a shift outside that range would be undefined.
        if (tag < 1 || tag > 64)
            continue;
        const quint64 bit = quint64(1) << (tag - 1);
        bits = item->checkState() == Qt::Checked || tag == currentGroup ? bits | bit : bits & ~bit;
    }
    // Group 64 uses the sign bit, so the text is negative when it is set. SetGroupTrust reads the
    // same signed form back.
    return QString::number(qint64(bits));
}

// Needs the defaults list already filled, which the constructor does. The range test comes before
// the shift, and the current user's group is checked whatever the number says: "4" checks group 3
// and that group.
void TReportGroupEditor::SetGroupTrust(const QString &trusts)
{
    bool ok = false;
    const quint64 bits = quint64(trusts.trimmed().toLongLong(&ok));
    // Empty text fails the conversion too. FLoadedTrust then stays 0 and the boxes keep the state
    // LoadTree gave them.
    if (!ok)
        return;
    FLoadedTrust = bits;
    const int currentGroup = DravikSettings().CurrentUserLevel;
    FInternal = true;
    for (int row = 0; row < lbGroupDefaults->count(); ++row) {
        QListWidgetItem *item = lbGroupDefaults->item(row);
        const int tag = item->data(Qt::UserRole).toInt();
        const bool set = (tag >= 1 && tag <= 64 && (bits >> (tag - 1)) & 1) || (tag == currentGroup && tag != 0);
        item->setCheckState(set ? Qt::Checked : Qt::Unchecked);
    }
    FInternal = false;
}

// Only looks at the second level, so checked group boxes and the administrator node do not appear
// in the result.
QList<QModelIndex> TReportGroupEditor::CheckedUserNodes() const
{
    QList<QModelIndex> nodes;
    const TqroCheckTreeModel *model = TrustListBox->CheckTreeModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex group = model->index(row, 0);
        for (int child = 0; child < model->rowCount(group); ++child)
            if (const QModelIndex user = model->index(child, 0, group); NodeChecked(user))
                nodes << user;
    }
    return nodes;
}

QList<int> TReportGroupEditor::CheckedUserIDs() const
{
    QList<int> users;
    for (const QModelIndex &node : CheckedUserNodes())
        if (const TMyNodeData *data = NodeData(node))
            users << data->UserID;
    return users;
}

void TReportGroupEditor::TryAccept()
{
    // GetTitle trims the text, so a title of spaces alone is refused as well.
    if (GetTitle().isEmpty()) {
        RefuseField(TitleEdit, Translate(QStringLiteral("Enter a title for the group.")));
        return;
    }
    if (FIsNew) {
        accept();   // a new group's trust is written with its record
        return;
    }
    try {
        // Every changed user's trust is one change: a row another station holds keeps them all.
        FReportTrustList->InOneChange([this] {
            for (const auto &data : FNodeData)
                if (data->UserID != 0 && data->FValueEditState != vesUnchanged && data->FValueEditState != data->FOriginalState)
                    FReportTrustList->SaveToDataSet(FReportGroupID, data->UserID, data->FValueEditState == vesChecked);
        });
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Can not save the report trust. Reason: ")) + error.Message(),
                                MessageBoxes::OkButton);
        // After a failed save the dialog stays open with all edits in place, so the user can try
        // again or cancel.
        return;
    }
    accept();
}

// By the time exec returns Accepted, TryAccept has already written the user trust. Title and
// default trust are only handed back for the caller to store; on cancel both arguments stay
// untouched.
bool EditReportGroup(int reportGroupID, QString &title, QString &trusts, QWidget *owner)
{
    TReportGroupEditor editor(owner, false, reportGroupID);
    editor.SetTitle(title);
    editor.SetGroupTrust(trusts);
    if (editor.exec() != QDialog::Accepted)
        return false;
    title = editor.GetTitle();
    trusts = editor.GetGroupTrust();
    return true;
}
