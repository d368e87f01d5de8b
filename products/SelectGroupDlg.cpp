/*
 * Fills a tree with the product groups of GROUPS.DBF once, in the constructor, then removes the
 * groups outside the current user's business units. After that a change of the current node, by
 * click or from code, runs Choose, which sets the key, colours and full name together or clears
 * them. OK and a double click both end in TryAccept, which looks the key up in the table again
 * before it closes the dialog. The table therefore stays open after loading.
 */
#include "products/SelectGroupDlg.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "products/GroupsList.h"
#include "products/GroupsLoader.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace SelectGroupDlgDetail {

// A group's business units as the picker reads them: a text that is not a whole number counts as
// every unit, so such groups (and groups of no unit) stay for every user.
qint64 PickerUnitMask(const TGroupData &group)
{
    bool ok = false;
    const qint64 mask = group.BU().trimmed().toLongLong(&ok);
    // -1 has every bit set, so it meets any user mask except 0. A text of "5" gives bits 0 and 2:
    // a user mask of 4 meets it, a mask of 2 does not.
    return ok ? mask : -1;
}

} // namespace SelectGroupDlgDetail

using namespace SelectGroupDlgDetail;

TSelectGroupDlg::TSelectGroupDlg(QWidget *parent, const QString &dataPath) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSelectGroupDlg"));
    setWindowTitle(Translate(QStringLiteral("Select Group")));
    Tree = new QTreeWidget;
    Tree->setObjectName(QStringLiteral("GroupsTree"));
    Tree->setHeaderHidden(true);
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *buttons = new QDialogButtonBox;
    OKButton = buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    CancelButton = buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    OKButton->setDefault(true);
    OKButton->setEnabled(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Tree);
    layout->addWidget(buttons);
    resize(360, 480);

    try {
        FGroups.SetDatabaseName(dataPath.isEmpty() ? DravikSettings().DataPath : dataPath);
        FGroups.SetTableName(QStringLiteral("GROUPS.DBF"));
        FGroups.SetReadOnly(true);
        FGroups.Open();
        // A table without this column leaves the tree unpruned.
        BUInUse = FGroups.FindField(QStringLiteral("BU")) != nullptr;
        GroupsToTree(Tree, FGroups);
    } catch (const std::exception &e) {
        Logger()->Log(QStringLiteral("The group picker could not read GROUPS.DBF: %1").arg(QString::fromUtf8(e.what())), ltWarning);
        Tree->clear();
        (new QTreeWidgetItem(Tree))->setText(0, Translate(QStringLiteral("GROUPS")));
    }
    if (BUInUse)
        PruneForUser(qint64(DravikSettings().CurrentUserBU));
    if (QTreeWidgetItem *root = Tree->topLevelItem(0)) {
        root->setExpanded(true);
        Tree->setCurrentItem(root);
    }

    // Connected only after the root was made current, so opening the dialog chooses nothing: the
    // key stays empty and OK disabled.
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) { Choose(current); });
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this] { TryAccept(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &TSelectGroupDlg::TryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TSelectGroupDlg::~TSelectGroupDlg()
{
    // The tree is a child widget, deleted later by the base class destructor, so it still exists
    // here.
    ClearGroupsTree(Tree);
}

void TSelectGroupDlg::PruneForUser(qint64 userMask)
{
    QList<QTreeWidgetItem *> nodes;
    for (QTreeWidgetItemIterator it(Tree); *it; ++it)
        nodes << *it;
    // From the last node back: a subtree's nodes go before the node above them.
    for (auto it = nodes.crbegin(); it != nodes.crend(); ++it) {
        const TGroupData *group = GroupOfNode(*it);
        // Deleting a node takes what is left below it too: with user mask 2, a subgroup of mask 2
        // goes along with a parent of mask 1. Nodes without group data stay.
        if (group && (PickerUnitMask(*group) & userMask) == 0)
            delete *it;
    }
}

void TSelectGroupDlg::SetCategory(bool value)
{
    FCategory = value;
    if (value)
        OKButton->setEnabled(true);
}

void TSelectGroupDlg::SetOnTop(bool value)
{
    if (value == FTopWindow)
        return;
    FTopWindow = value;
    // Read before the flag changes, because that change hides the window.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, value);
    if (shown)
        show();   // a change of window flags hides the window
}

void TSelectGroupDlg::ClearChoice()
{
    FKey.clear();
    GroupName.clear();
    BColor = QColor(0xFF, 0xFF, 0xFF);
    FColor = QColor(0, 0, 0);
}

void TSelectGroupDlg::Choose(QTreeWidgetItem *node)
{
    const TGroupData *group = GroupOfNode(node);
    if (!group) {
        if (FCategory)
            ClearChoice();
        return;
    }
    // Category mode looks only at the key, so deleted groups and groups with subgroups pass as
    // well.
    const bool allowed = FCategory ? !group->KeyStr.isEmpty() : !group->l_Deleted && node->childCount() == 0;
    if (!allowed) {
        OKButton->setEnabled(false);
        ClearChoice();
        return;
    }
    OKButton->setEnabled(true);
    FKey = group->KeyStr;
    BColor = group->BColor;
    FColor = group->FColor;
    QStringList names;
    // Stops before the top-level item, so the tree's root is not part of the name: root, Food,
    // Fish gives "Food - Fish".
    for (const QTreeWidgetItem *item = node; item && item->parent(); item = item->parent())
        names.prepend(item->text(0));
    GroupName = names.join(QStringLiteral(" - "));
}

void TSelectGroupDlg::SelectNode(int groupID)
{
    QTreeWidgetItem *node = GetGroupNode(Tree, groupID);
    if (!node)
        return;
    // The signal runs Choose before this call returns, which is how GetGroupName can read
    // GroupName straight afterwards.
    Tree->setCurrentItem(node);
    Tree->scrollToItem(node);
}

int TSelectGroupDlg::Select(const QString &group)
{
    bool number = false;
    const int id = group.trimmed().toInt(&number);
    if (number)
        SelectNode(id);
    Tree->setFocus();
    return exec();
}

bool TSelectGroupDlg::Select(int groupID)
{
    return Select(QString::number(groupID)) == QDialog::Accepted;
}

QString TSelectGroupDlg::GetGroupName(const QString &group)
{
    bool number = false;
    const int id = group.trimmed().toInt(&number);
    return number ? GetGroupName(id) : QString();
}

QString TSelectGroupDlg::GetGroupName(int groupID)
{
    if (!GetGroupNode(Tree, groupID))
        return QString();
    // Moves the dialog's real choice, key and colours included. A group that Choose does not allow
    // gives an empty name too.
    SelectNode(groupID);
    return GroupName;
}

QString TSelectGroupDlg::GetKey()
{
    if (FKey.isEmpty() || !FGroups.Active())
        return QString();
    try {
        FGroups.Refresh();
        return FGroups.Locate(QStringLiteral("C_GR"), {FKey}) ? FKey : QString();
    } catch (const std::exception &e) {
        // A failed lookup counts as no key, so outside category mode TryAccept leaves the dialog
        // open.
        Logger()->Log(QStringLiteral("The group picker could not look up group %1: %2").arg(FKey, QString::fromUtf8(e.what())), ltWarning);
        return QString();
    }
}

void TSelectGroupDlg::TryAccept()
{
    if (FCategory || !GetKey().isEmpty())
        accept();
}
