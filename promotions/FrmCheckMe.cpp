/*
 * Shows TDefItem objects as a tree of check boxes and copies the ticks into their Checked flags,
 * which the promotion printing reads later. The FillEltree methods build the nodes, flat for a
 * plain list and nested by FParent for product groups, and each node carries a raw pointer to its
 * item, so the list must outlive the dialog's use of it. A user's click arrives through
 * itemChanged and is spread down and up the tree by ItemChanged, while CheckAll sets the whole
 * tree. Both write check states themselves, so FChanging is held true meanwhile to stop the
 * signals from re-entering.
 */
#include "promotions/FrmCheckMe.h"

#include "foundation/LanguageManager.h"
#include "promotions/PrintPromotions.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHash>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>
#include <set>

namespace {

// Reads back the pointer that NewCheckItem stored as a number; it is null for the "GROUPS" root,
// so callers have to test it.
TDefItem *TreeItemOf(const QTreeWidgetItem *item)
{
    return reinterpret_cast<TDefItem *>(item->data(0, Qt::UserRole).value<quintptr>());
}

QTreeWidgetItem *NewCheckItem(const QString &text, TDefItem *item, bool checked)
{
    auto *node = new QTreeWidgetItem(QStringList{text});
    node->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(item)));
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
    node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    // The flag is set along with the box, so filling a tree overwrites whatever ticks the items
    // had before.
    if (item)
        item->Checked = checked;
    return node;
}

void SetItemChecked(QTreeWidgetItem *node, bool checked)
{
    node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    if (TDefItem *item = TreeItemOf(node))
        item->Checked = checked;
}

} // namespace

void TdefList::FillEltree(QTreeWidget &tree, bool checked)
{
    tree.clear();
    for (const auto &item : FItems)
        if (!item->Deleted)
            tree.addTopLevelItem(NewCheckItem(item->Name, item.get(), checked));
}

void TProductgroupList::FillEltree(QTreeWidget &tree, bool checked)
{
    tree.clear();
    QTreeWidgetItem *top = NewCheckItem(QStringLiteral("GROUPS"), nullptr, true);
    tree.addTopLevelItem(top);
    QHash<const TProductGroup *, QTreeWidgetItem *> nodes;
    std::set<const TProductGroup *> placing;   // stored parents may loop: such a group goes to the top
    // Returns the node of a group, first creating the nodes of its parents by recursion, so the
    // order of the list does not matter. With A under B and B under A, placing A asks for B, B
    // finds A still being placed and goes under the root, and A then goes under B.
    std::function<QTreeWidgetItem *(TProductGroup *)> place = [&](TProductGroup *group) -> QTreeWidgetItem * {
        if (QTreeWidgetItem *known = nodes.value(group))
            return known;
        placing.insert(group);
        QTreeWidgetItem *parent = top;
        if (TProductGroup *up = group->FParent; up && !up->Deleted) {
            if (QTreeWidgetItem *placed = nodes.value(up))
                parent = placed;
            else if (!placing.count(up))
                parent = place(up);
        }
        placing.erase(group);
        QTreeWidgetItem *node = NewCheckItem(group->Name, group, checked);
        parent->addChild(node);
        nodes.insert(group, node);
        return node;
    };
    for (int i = 0; i < Count(); ++i)
        if (!Group(i)->Deleted)
            place(Group(i));
    tree.expandAll();
}

TfrmCheckMe::TfrmCheckMe(QWidget *parent) : QDialog(parent)
{
    ElItems = new QTreeWidget;
    ElItems->setHeaderHidden(true);
    ElItems->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *checkAll = new QAction(Translate(QStringLiteral("Check all")), ElItems);
    auto *uncheckAll = new QAction(Translate(QStringLiteral("Uncheck all")), ElItems);
    checkAll->setObjectName(QStringLiteral("CheckAll"));
    uncheckAll->setObjectName(QStringLiteral("UncheckAll"));
    ElItems->addAction(checkAll);
    ElItems->addAction(uncheckAll);
    connect(checkAll, &QAction::triggered, this, [this] { CheckAll(true); });
    connect(uncheckAll, &QAction::triggered, this, [this] { CheckAll(false); });
    // This also fires for check states set in code, which is why ItemChanged tests FChanging
    // first.
    connect(ElItems, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) { ItemChanged(item); });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(Translate(QStringLiteral("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Cancel")));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addWidget(ElItems);
    root->addWidget(buttons);
    setWindowTitle(Translate(QStringLiteral("Check groups")));
    resize(360, 480);
}

void TfrmCheckMe::initialize(TdefList &list)
{
    FChanging = true;
    list.FillEltree(*ElItems, true);
    FChanging = false;
}

void TfrmCheckMe::CheckAll(bool checked)
{
    FChanging = true;
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *node) {
        SetItemChecked(node, checked);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    for (int i = 0; i < ElItems->topLevelItemCount(); ++i)
        walk(ElItems->topLevelItem(i));
    FChanging = false;
}

void TfrmCheckMe::ItemChanged(QTreeWidgetItem *item)
{
    if (FChanging)
        return;
    FChanging = true;
    const bool checked = item->checkState(0) == Qt::Checked;
    std::function<void(QTreeWidgetItem *)> down = [&](QTreeWidgetItem *node) {
        SetItemChecked(node, checked);
        for (int i = 0; i < node->childCount(); ++i)
            down(node->child(i));
    };
    down(item);
    for (QTreeWidgetItem *up = item->parent(); up; up = up->parent()) {
        // After a check the parents are checked without looking further. After an uncheck the
        // children are scanned: with two checked children, unchecking one leaves the parent
        // checked, unchecking the second clears it. Going from the bottom up lets each level see
        // the new state below it.
        bool anyChild = checked;
        for (int i = 0; !anyChild && i < up->childCount(); ++i)
            anyChild = up->child(i)->checkState(0) == Qt::Checked;
        SetItemChecked(up, anyChild);
    }
    FChanging = false;
}

// True means OK was pressed. The ticks are written to the groups as they change, so Cancel does
// not restore them; the caller has to act on the result.
bool CheckList(TProductgroupList &groups, QWidget *parent)
{
    TfrmCheckMe dialog(parent);
    dialog.initialize(groups);
    return dialog.exec() == QDialog::Accepted;
}
