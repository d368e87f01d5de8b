#include "till-config/AccSelectDlg.h"

#include "core/Accounts.h"
#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace AccSelectDlgDetail {
constexpr int NumberRole = Qt::UserRole;
constexpr int AccountRole = Qt::UserRole + 1;
constexpr int DeletedRole = Qt::UserRole + 2;
} // namespace AccSelectDlgDetail

using namespace AccSelectDlgDetail;

TAccSelectDlg::TAccSelectDlg(QWidget *parent, const QString &dataFolder) : QDialog(parent)
{
    setWindowTitle(Translate(QStringLiteral("Select Account")));
    FTree = new QTreeWidget;
    FTree->setColumnCount(2);
    FTree->setHeaderHidden(true);
    FTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this] { TryAccept(); });
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(Translate(QStringLiteral("&OK")), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(Translate(QStringLiteral("&Cancel")), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TAccSelectDlg::TryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addWidget(FTree);
    root->addWidget(buttons);
    resize(420, 480);

    TTable table;
    table.SetDatabaseName(dataFolder.isEmpty() ? DravikSettings().DataPath : dataFolder);
    table.SetTableName(QStringLiteral("ACC_NR.DBF"));
    table.SetReadOnly(true);
    try {
        table.Open();
        table.SetIndexFieldNames(QStringLiteral("N_NR"));
        Build(table);
    } catch (const Exception &error) {
        Logger()->Log(error.Message(), ltWarning);
    }
}

TAccSelectDlg::~TAccSelectDlg() = default;

void TAccSelectDlg::Build(TTable &table)
{
    auto *common = new QTreeWidgetItem(FTree, {Translate(QStringLiteral("COMMON"))});
    common->setData(0, NumberRole, 0);
    FItems.insert(0, common);

    QHash<int, TRow> rows;
    QList<int> order;
    for (table.First(); !table.Eof(); table.Next()) {
        TAccountRecord record;
        record.Read(table);
        rows.insert(record.ID, {record.Number, record.Text, record.Parent, record.Group, record.Deleted});
        order << record.ID;
    }
    QHash<int, bool> visiting;
    for (int number : order)
        CreateNode(number, rows, visiting);
    FTree->sortItems(0, Qt::AscendingOrder);
    FTree->expandAll();
}

QTreeWidgetItem *TAccSelectDlg::CreateNode(int number, QHash<int, TRow> &rows, QHash<int, bool> &visiting)
{
    if (QTreeWidgetItem *made = FItems.value(number))
        return made;
    const auto found = rows.constFind(number);
    if (found == rows.constEnd() || visiting.value(number))
        return nullptr;   // no such record, or its parents run in a circle back to it
    const TRow row = *found;
    visiting.insert(number, true);
    // The parent is made first, whatever its number; a group without one goes to the top.
    QTreeWidgetItem *parent = row.Parent == 0 ? (row.Group ? nullptr : FItems.value(0)) : CreateNode(row.Parent, rows, visiting);
    visiting.remove(number);
    if (!row.Group && !parent)
        return nullptr;   // an account of an unknown group is left out
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(FTree);
    if (row.Group) {
        item->setText(0, row.Text);
    } else {
        item->setText(0, row.Number);
        item->setText(1, row.Text);
    }
    item->setData(0, NumberRole, number);
    item->setData(0, AccountRole, !row.Group);
    item->setData(0, DeletedRole, row.Deleted);
    if (row.Deleted) {
        for (int c = 0; c < 2; ++c)
            item->setForeground(c, QColor(0xC0, 0xC0, 0xC0));
        item->setHidden(true);
    }
    FItems.insert(number, item);
    return item;
}

bool TAccSelectDlg::IsAccountItem(const QTreeWidgetItem *item)
{
    return item && item->data(0, AccountRole).toBool();
}

int TAccSelectDlg::NumberOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, NumberRole).toInt() : -1;
}

QString TAccSelectDlg::GetGroupName(int number) const
{
    if (number == 0)
        return Translate(QStringLiteral("COMMON"));
    const QTreeWidgetItem *item = FItems.value(number);
    if (!item || IsAccountItem(item))
        return {};
    QStringList names;
    for (; item; item = item->parent())
        names.prepend(item->text(0));
    return names.join(QStringLiteral(" - "));
}

void TAccSelectDlg::ShowAccounts(bool show)
{
    for (QTreeWidgetItem *item : std::as_const(FItems))
        if (IsAccountItem(item))
            item->setHidden(!show || item->data(0, DeletedRole).toBool());
}

void TAccSelectDlg::Prepare(bool groupMode, int start)
{
    FGroupMode = groupMode;
    FChosen = -1;
    ShowAccounts(!groupMode);
    FTree->scrollToTop();
    QTreeWidgetItem *item = FItems.value(start);
    if (item && item->isHidden())
        item = nullptr;
    if (item) {
        for (QTreeWidgetItem *parent = item->parent(); parent; parent = parent->parent())
            parent->setExpanded(true);
        if (groupMode)
            item->setExpanded(true);
    }
    FTree->setCurrentItem(item);
    FTree->setFocus();
}

void TAccSelectDlg::TryAccept()
{
    QTreeWidgetItem *item = FTree->currentItem();
    if (!item || item->isHidden() || (!FGroupMode && !IsAccountItem(item)) || (FGroupMode && IsAccountItem(item))) {
        RefuseField(FTree, FGroupMode ? Translate(QStringLiteral("Choose a group of accounts in the tree."))
                                      : Translate(QStringLiteral("Choose an account in the tree.")));
        return;
    }
    FChosen = NumberOf(item);
    accept();
}

void TAccSelectDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        TryAccept();
        return;
    }
    QDialog::keyPressEvent(event);
}

int TAccSelectDlg::Run(bool groupMode, int start)
{
    Prepare(groupMode, start);
    const int result = exec() == QDialog::Accepted ? FChosen : -1;
    if (groupMode)
        ShowAccounts(true);
    return result;
}

int TAccSelectDlg::SelectAccount(int start)
{
    return Run(false, start);
}

int TAccSelectDlg::SelectGroup(int start)
{
    return Run(true, start);
}
