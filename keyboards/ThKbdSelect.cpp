/*
 * Builds a two-level tree of keyboards by group and lets the user choose one, or one of two fixed
 * targets. The constructor reads the keyboard rows once into FKeyboards, then the group rows, and
 * hangs each group's keyboards below it. Each tree item carries a number, and SelectThKeyboard
 * focuses an item by that number, runs the dialog and returns the focused item's number. TrySelect
 * lets only second-level items through, because group items carry numbers too. GetKeyboardName
 * does not use the tree: it looks into the table again.
 */
#include "keyboards/ThKbdSelect.h"

#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "keyboards/KeyboardStore.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace ThKbdSelectDetail {

// The item's number sits beside its text: a group number on a top-level item, a keyboard number or
// a target below. The two ranges can overlap, so a number means nothing without the item's level.
constexpr int NumberRole = Qt::UserRole + 1;

// Opens a table of the selector; a failure is logged naming the file.
bool OpenSelectorTable(TTable &table, const QString &databaseName, const QString &name)
{
    table.SetDatabaseName(databaseName);
    table.SetTableName(name);
    try {
        table.Open();
        return true;
    } catch (const Exception &error) {
        Logger()->LogError(CanNotText(QStringLiteral("read %1").arg(table.FullPath()), error.Message()));
        return false;
    }
}

} // namespace ThKbdSelectDetail

using namespace ThKbdSelectDetail;

TThKbdSelector::TThKbdSelector(QWidget *owner, const QString &databaseName)
    : TFormTallricDialog(owner), FDatabaseName(databaseName)
{
    setWindowTitle(Translate(QStringLiteral("Select keyboard")));
    ElKbdTree = new QTreeWidget;
    ElKbdTree->setObjectName(QStringLiteral("ElKbdTree"));
    ElKbdTree->setHeaderHidden(true);
    OKButton = new QPushButton(Translate(QStringLiteral("Select")));
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(Translate(QStringLiteral("Cancel")));
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto *root = new QVBoxLayout(this);
    root->addWidget(ElKbdTree, 1);
    root->addLayout(buttons);
    resize(320, 420);
    connect(OKButton, &QPushButton::clicked, this, [this] { TrySelect(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The clicked item is not passed on; TrySelect looks at the current item, as it does for the
    // button. A double click on a group is therefore refused there.
    connect(ElKbdTree, &QTreeWidget::itemDoubleClicked, this, [this] { TrySelect(); });

    ElKbdTree->setUpdatesEnabled(false);
    LoadKeyboardList();
    ElKbdTree->setUpdatesEnabled(true);
    // expandAll reaches only items that exist, so it has to follow the loading.
    ElKbdTree->expandAll();
}

TThKbdSelector::~TThKbdSelector() = default;

QTreeWidgetItem *TThKbdSelector::AddItem(QTreeWidgetItem *parent, const QString &text, int number)
{
    // The QTreeWidgetItem constructor inserts the item into its parent or the tree, which then
    // owns it; a null parent makes a top-level item.
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ElKbdTree);
    item->setText(0, text);
    item->setData(0, NumberRole, number);
    return item;
}

void TThKbdSelector::LoadKeyboardList()
{
    FKeyboards.clear();
    TTable keyboards;
    // Rows read before an exception stay in FKeyboards, and AddKbdGroups runs in either case, so
    // "HOME" and "GO BACK" can be chosen even when the table cannot be read.
    if (OpenSelectorTable(keyboards, FDatabaseName, TKeyboardStore::KeyboardTable)) {
        try {
            TField &id = keyboards.FieldByName(QStringLiteral("ID"));
            TField &group = keyboards.FieldByName(QStringLiteral("N_GROUP"));
            TField &name = keyboards.FieldByName(QStringLiteral("C_NAME"));
            for (keyboards.First(); !keyboards.Eof(); keyboards.Next())
                FKeyboards.push_back({id.AsInteger(), group.AsInteger(), name.AsString().trimmed()});
        } catch (const Exception &error) {
            Logger()->LogError(CanNotText(QStringLiteral("read %1").arg(keyboards.FullPath()), error.Message()));
        }
    }
    AddKbdGroups();
}

// Needs FKeyboards filled, since AddThKbds takes the keyboards from there. The common group is
// built from code and not from the group table, so it exists even when that table fails to open.
void TThKbdSelector::AddKbdGroups()
{
    QTreeWidgetItem *common = AddItem(nullptr, Translate(QStringLiteral("Algemeen")), 0);
    AddThKbds(common, 0);
    // "HOME" has the same number 0 as its parent "Algemeen"; only the level tells them apart.
    AddItem(common, Translate(QStringLiteral("HOME")), 0);
    AddItem(common, Translate(QStringLiteral("GO BACK")), -1);
    TTable groups;
    if (!OpenSelectorTable(groups, FDatabaseName, TKeyboardStore::GroupTable))
        return;
    try {
        TField &id = groups.FieldByName(QStringLiteral("N_ID"));
        TField &name = groups.FieldByName(QStringLiteral("C_NAME"));
        for (groups.First(); !groups.Eof(); groups.Next()) {
            const QString text = name.AsString().trimmed();
            // A group with a blank name is left out together with its keyboards.
            if (!text.isEmpty())
                AddThKbds(AddItem(nullptr, text, id.AsInteger()), id.AsInteger());
        }
    } catch (const Exception &error) {
        Logger()->LogError(CanNotText(QStringLiteral("read %1").arg(groups.FullPath()), error.Message()));
    }
}

void TThKbdSelector::AddThKbds(QTreeWidgetItem *root, int groupID)
{
    // The pointers refer into FKeyboards, which must not change while they are in use. Sorting
    // them leaves the table order of FKeyboards as it is, and the stable sort keeps that order for
    // names differing only in case, such as "Bar" and "bar".
    std::vector<const TKbdRow *> rows;
    for (const TKbdRow &row : FKeyboards)
        if (row.Group == groupID && !row.Name.isEmpty())
            rows.push_back(&row);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TKbdRow *a, const TKbdRow *b) { return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0; });
    for (const TKbdRow *row : rows)
        AddItem(root, row->Name, row->ID);
}

// Looks only at children of top-level items: with a group 5 and a keyboard 5, FindItem(5) gives
// the keyboard. The first match in tree order wins.
QTreeWidgetItem *TThKbdSelector::FindItem(int number) const
{
    for (int i = 0; i < ElKbdTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *root = ElKbdTree->topLevelItem(i);
        for (int j = 0; j < root->childCount(); ++j)
            if (root->child(j)->data(0, NumberRole).toInt() == number)
                return root->child(j);
    }
    return nullptr;
}

int TThKbdSelector::FocusedNumber() const
{
    const QTreeWidgetItem *item = ElKbdTree->currentItem();
    return item ? item->data(0, NumberRole).toInt() : NO_VALUE;
}

int TThKbdSelector::SelectThKeyboard(int id)
{
    // The dialog object can be shown again, so the item left from the last time is cleared first.
    // With id 0, or an id not in the tree, nothing is current and TrySelect refuses until the user
    // picks an item.
    ElKbdTree->setCurrentItem(nullptr);
    ElKbdTree->clearSelection();
    if (id != 0)
        if (QTreeWidgetItem *item = FindItem(id)) {
            ElKbdTree->setCurrentItem(item);
            ElKbdTree->scrollToItem(item);
        }
    return exec() == Accepted ? FocusedNumber() : NO_VALUE;
}

void TThKbdSelector::TrySelect()
{
    const QTreeWidgetItem *item = ElKbdTree->currentItem();
    // Refused are no item at all, a top-level item (a group) and anything deeper than the second
    // level. What passes has a group as its direct parent.
    if (!item || !item->parent() || item->parent()->parent()) {
        RefuseField(ElKbdTree, Translate(QStringLiteral("Choose a keyboard, \"HOME\" or \"GO BACK\" in the tree.")));
        return;
    }
    accept();
}

QString TThKbdSelector::GetKeyboardName(int id) const
{
    // The fixed numbers are answered before any table is opened. For another id, a failed read, a
    // missing row and a blank name all end in the number as text, so 12 gives "12".
    if (id == NO_VALUE)
        return {};
    if (id == -1)
        return Translate(QStringLiteral("GO BACK"));
    if (id == 0)
        return Translate(QStringLiteral("HOME"));
    // Read now, so a keyboard added since the dialog was made has its name.
    QString name;
    TTable table;
    if (OpenSelectorTable(table, FDatabaseName, TKeyboardStore::KeyboardTable)) {
        try {
            if (table.Locate(QStringLiteral("ID"), {id}))
                name = table.FieldByName(QStringLiteral("C_NAME")).AsString().trimmed();
        } catch (const Exception &error) {
            Logger()->LogError(CanNotText(QStringLiteral("read %1").arg(table.FullPath()), error.Message()));
        }
    }
    return name.isEmpty() ? QString::number(id) : name;
}

void TThKbdSelector::SetOnTop(bool value)
{
    FTopWindow = value;
    // Has to be read before setWindowFlag, which hides the window; a dialog that was hidden
    // already stays hidden.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, value);
    if (visible)
        show();   // changing the flag hides a shown window
}
