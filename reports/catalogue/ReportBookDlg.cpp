/*
 * Shows and edits one report book: its title, its report groups and the users trusted with it. The
 * constructor builds the widgets and fills the trust tree; the caller then lists the groups with
 * LoadReports and runs EditBook, which writes the result into the caller's book on OK. TryAccept
 * stores the trust changes of an existing book before the dialog closes, while the book itself is
 * changed only in memory. IsDataLoading marks the stretches in which a changed check mark must not
 * be handled like a click.
 */
#include "reports/catalogue/ReportBookDlg.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "reports/catalogue/ReportBooks.h"
#include "reports/catalogue/ReportGroupDlg.h"
#include "till-config/UserInfo.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ReportBookDlgDetail {

// What a trust node keeps: its personnel group, its user (users only), whether the editor may
// change it, and the state it was loaded with.
enum TBookNodeRole { GroupRole = Qt::UserRole, UserRole, ReadOnlyRole, LoadedRole };

bool IsChecked(const QTreeWidgetItem *node)
{
    return node->checkState(0) == Qt::Checked;
}

} // namespace ReportBookDlgDetail

using namespace ReportBookDlgDetail;

// The handlers are connected before LoadTree runs, so LoadTree has to raise IsDataLoading itself.
// The book list is held by reference and must outlive the dialog, since TryAccept writes through
// its trust list.
TReportBookEditor::TReportBookEditor(QWidget *owner, bool isNew, int bookID, TBookList &bookList)
    : TFormTallricDialog(owner), FBookList(bookList), FReportBookID(bookID), FIsNew(isNew)
{
    setWindowTitle(Translate(QStringLiteral("Report book")));
    const TTrustEditorParts parts = MakeTrustEditorParts();
    TitleEdit = parts.TitleEdit;
    btnExpandAll = parts.ExpandAll;
    btnCollapseAll = parts.CollapseAll;
    btnUncheckAll = parts.UncheckAll;
    btnCheckAll = parts.CheckAll;
    OKButton = parts.OK;
    CancelButton = parts.Cancel;

    auto *trustPage = new QWidget;
    TrustListBox = new QTreeWidget;
    TrustListBox->setHeaderLabels({Translate(QStringLiteral("Group/User"))});
    auto *trustLayout = new QVBoxLayout(trustPage);
    trustLayout->addLayout(parts.ButtonRow);
    trustLayout->addWidget(TrustListBox);
    pcTrusts = new QTabWidget;
    pcTrusts->addTab(clbReports = new QListWidget, Translate(QStringLiteral("Reports")));
    pcTrusts->addTab(trustPage, Translate(QStringLiteral("Trust to")));

    auto *root = new QVBoxLayout(this);
    root->addLayout(parts.TitleRow);
    root->addWidget(pcTrusts, 1);
    root->addLayout(parts.OkRow);
    resize(420, 460);

    connect(OKButton, &QPushButton::clicked, this, &TReportBookEditor::TryAccept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnExpandAll, &QToolButton::clicked, this, [this] { ExpandAll(true); });
    connect(btnCollapseAll, &QToolButton::clicked, this, [this] { ExpandAll(false); });
    connect(btnCheckAll, &QToolButton::clicked, this, [this] { CheckAll(true); });
    connect(btnUncheckAll, &QToolButton::clicked, this, [this] { CheckAll(false); });
    connect(pcTrusts, &QTabWidget::currentChanged, this, [this](int page) {
        btnCheckAll->setEnabled(page == 1);
        btnUncheckAll->setEnabled(page == 1);
    });
    connect(TrustListBox, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *node) {
        if (!IsDataLoading)
            NodeChanged(node);
    });
    LoadTree();
    pcTrusts->setCurrentIndex(0);
    // Page 0 is already current when setCurrentIndex runs, so currentChanged does not fire and the
    // buttons have to be disabled by hand.
    btnCheckAll->setEnabled(false);
    btnUncheckAll->setEnabled(false);
    TitleEdit->setFocus();
}

TReportBookEditor::~TReportBookEditor() = default;

// Item 0 is the administrator, followed by one item for each group that is not deleted, with its
// users below. The loops that work on users start at 1, so the administrator must stay first.
void TReportBookEditor::LoadTree()
{
    IsDataLoading = true;
    const TDravikData &settings = DravikSettings();
    const int currentUser = settings.CurrentUserID;
    const int currentGroup = settings.CurrentUserLevel;
    TTrustUserLists lists(settings.DataPath);
    auto addNode = [](QTreeWidgetItem *node, int groupID, int userID, bool readOnly, bool checked) {
        // Without the checkable flag a click can not change the node. Code still can, which is why
        // NodeChanged asks IsReadOnly.
        node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | (readOnly ? Qt::NoItemFlags : Qt::ItemIsUserCheckable));
        node->setData(0, GroupRole, groupID);
        node->setData(0, UserRole, userID);
        node->setData(0, ReadOnlyRole, readOnly);
        node->setData(0, LoadedRole, checked);
        node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    };
    auto *admin = new QTreeWidgetItem(TrustListBox, {Translate(QStringLiteral("System administrator"))});
    addNode(admin, 0, 0, true, true);
    for (const auto &group : lists.Groups->Items()) {
        if (group->Deleted)
            continue;
        auto *groupNode = new QTreeWidgetItem(TrustListBox, {group->Name});
        addNode(groupNode, group->ID, 0, false, false);
        for (const auto &user : lists.Users->Items()) {
            if (user->Deleted || user->GroupID != group->ID)
                continue;
            const bool trusted = FBookList.TrustList().IsUserTrusted(user->ID, FReportBookID);
            // A new book starts with the current user's own group checked: for a user of group 3,
            // all listed users of group 3. User ID 0 gets no such default.
            const bool byDefault = FIsNew && currentUser != 0 && user->GroupID == currentGroup;
            const bool checked = trusted || byDefault;
            auto *userNode = new QTreeWidgetItem(groupNode, {user->GetProperName()});
            // The current user can not uncheck himself once his node starts checked.
            addNode(userNode, group->ID, user->ID, checked && user->ID == currentUser, checked);
            // SaveChangedTrust compares with this role, so it has to hold the stored trust and not
            // a mark that is only a default.
            userNode->setData(0, LoadedRole, trusted);
        }
        DetermineCBState(groupNode);
    }
    TrustListBox->expandAll();
    IsDataLoading = false;
}

bool TReportBookEditor::IsReadOnly(const QTreeWidgetItem *node) const
{
    return node && node->data(0, ReadOnlyRole).toBool();
}

// Starts at item 0, so group 0 gives the administrator node. Null when the group is not listed.
QTreeWidgetItem *TReportBookEditor::GroupNode(int groupID) const
{
    for (int i = 0; i < TrustListBox->topLevelItemCount(); ++i)
        if (TrustListBox->topLevelItem(i)->data(0, GroupRole).toInt() == groupID)
            return TrustListBox->topLevelItem(i);
    return nullptr;
}

QTreeWidgetItem *TReportBookEditor::UserNode(int userID) const
{
    for (int i = 1; i < TrustListBox->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = TrustListBox->topLevelItem(i);
        for (int j = 0; j < group->childCount(); ++j)
            if (group->child(j)->data(0, UserRole).toInt() == userID)
                return group->child(j);
    }
    return nullptr;
}

// A group shows checked, grayed or unchecked by how many of its users are checked.
void TReportBookEditor::DetermineCBState(QTreeWidgetItem *group)
{
    int checked = 0;
    for (int i = 0; i < group->childCount(); ++i)
        checked += IsChecked(group->child(i)) ? 1 : 0;
    // With three users, 0 checked gives unchecked, 1 or 2 grayed and 3 checked. Zero is tested
    // first, so a group without users comes out unchecked.
    const Qt::CheckState state = checked == 0 ? Qt::Unchecked : checked == group->childCount() ? Qt::Checked : Qt::PartiallyChecked;
    // The old flag is put back, not cleared, because LoadTree calls this while it is still
    // loading.
    const bool loading = IsDataLoading;
    IsDataLoading = true;
    group->setCheckState(0, state);
    IsDataLoading = loading;
}

// A group's mark goes down to its users, a user's mark goes up into its group. The flag is raised
// while the users are set, or each of them would come back here and recount the group halfway
// through.
void TReportBookEditor::NodeChanged(QTreeWidgetItem *node)
{
    IsDataLoading = true;
    if (!node->parent()) {
        // A click on a grayed group checks all its users.
        const bool value = node->checkState(0) != Qt::Unchecked;
        for (int i = 0; i < node->childCount(); ++i)
            if (!IsReadOnly(node->child(i)))
                node->child(i)->setCheckState(0, value ? Qt::Checked : Qt::Unchecked);
        IsDataLoading = false;
        // Counted again because read-only users keep their mark: unchecking a group of three with
        // one read-only checked user leaves 1 of 3, so the group turns gray.
        DetermineCBState(node);
        return;
    }
    IsDataLoading = false;
    DetermineCBState(node->parent());
}

// Sets only the group marks; itemChanged then runs NodeChanged, which passes them on to the users.
// IsDataLoading must therefore be off here.
void TReportBookEditor::CheckAll(bool value)
{
    if (pcTrusts->currentIndex() != 1)
        return;
    for (int i = 1; i < TrustListBox->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = TrustListBox->topLevelItem(i);
        group->setCheckState(0, value ? Qt::Checked : Qt::Unchecked);
    }
}

void TReportBookEditor::ExpandAll(bool expand)
{
    if (expand)
        TrustListBox->expandAll();
    else
        TrustListBox->collapseAll();
}

QList<QTreeWidgetItem *> TReportBookEditor::CheckedUserNodes() const
{
    QList<QTreeWidgetItem *> nodes;
    for (int i = 1; i < TrustListBox->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = TrustListBox->topLevelItem(i);
        for (int j = 0; j < group->childCount(); ++j)
            if (IsChecked(group->child(j)))
                nodes << group->child(j);
    }
    return nodes;
}

QList<int> TReportBookEditor::CheckedUserIDs() const
{
    QList<int> users;
    for (const QTreeWidgetItem *node : CheckedUserNodes())
        users << node->data(0, UserRole).toInt();
    return users;
}

// Writes only the users whose mark differs from LoadedRole. Users who are not in the tree, such as
// those of a deleted group, are not touched. Exceptions go on to TryAccept.
void TReportBookEditor::SaveChangedTrust()
{
    TReportBookTrustList &trust = FBookList.TrustList();
    trust.InOneChange([&] {
        for (int i = 1; i < TrustListBox->topLevelItemCount(); ++i) {
            QTreeWidgetItem *group = TrustListBox->topLevelItem(i);
            for (int j = 0; j < group->childCount(); ++j) {
                QTreeWidgetItem *user = group->child(j);
                const bool checked = IsChecked(user);
                if (checked == user->data(0, LoadedRole).toBool())
                    continue;
                const int userID = user->data(0, UserRole).toInt();
                trust.ToggleTrustedUser(FReportBookID, userID, checked);
                trust.SaveToDataSet(FReportBookID, userID, checked);
            }
        }
    });
}

// Must run before EditBook, since SetupControls can check only groups that are already listed.
void TReportBookEditor::LoadReports(const TReportTree &groups)
{
    clbReports->clear();
    for (const auto &group : groups) {
        auto *item = new QListWidgetItem(group->Text, clbReports);
        item->setData(Qt::UserRole, group->ID);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
}

QString TReportBookEditor::GetTitle() const
{
    return TitleEdit->text();
}

void TReportBookEditor::SetTitle(const QString &title)
{
    TitleEdit->setText(title);
}

// An entry whose group is not listed has no check mark to show, so the loaded entries are kept for
// GetSelections to find it again.
void TReportBookEditor::SetupControls(const TReportBook &book)
{
    SetTitle(book.Name);
    FLoadedEntries = book.Entries;
    for (const TReportBookEntry &entry : book.Entries) {
        for (int i = 0; i < clbReports->count(); ++i) {
            if (clbReports->item(i)->data(Qt::UserRole).toInt() == entry.ReportID) {
                clbReports->item(i)->setCheckState(Qt::Checked);
                break;
            }
        }
    }
}

void TReportBookEditor::GetSelections(TReportBook &book) const
{
    book.Name = GetTitle();
    QList<int> groups;
    // A grayed group counts too: one checked user is enough to put the group into the default
    // trust.
    for (int i = 1; i < TrustListBox->topLevelItemCount(); ++i)
        if (TrustListBox->topLevelItem(i)->checkState(0) != Qt::Unchecked)
            groups << TrustListBox->topLevelItem(i)->data(0, GroupRole).toInt();
    book.Trust = BookTrustText(groups);
    QSet<int> checked, listed;
    for (int i = 0; i < clbReports->count(); ++i) {
        const int id = clbReports->item(i)->data(Qt::UserRole).toInt();
        listed.insert(id);
        if (clbReports->item(i)->checkState() == Qt::Checked)
            checked.insert(id);
    }
    // The book is shared: the entries of groups this user may not see stay where they are, only
    // the groups that are gone go. Listed groups stay while checked; new ones come at the end.
    std::vector<TReportBookEntry> entries;
    // Example: the book held 3, 7 and 9; the list shows 3, 5 and 9 with 5 and 9 checked, and 7
    // still exists unlisted. Entry 3 goes, 7 and 9 stay and 5 is added, giving 7, 9, 5.
    QSet<int> kept;
    for (const TReportBookEntry &entry : FLoadedEntries) {
        const bool keep = listed.contains(entry.ReportID) ? checked.contains(entry.ReportID)
                                                          : !FExistingGroups || FExistingGroups->contains(entry.ReportID);
        if (keep) {
            entries.push_back(entry);
            kept.insert(entry.ReportID);
        }
    }
    for (int i = 0; i < clbReports->count(); ++i) {
        const QListWidgetItem *item = clbReports->item(i);
        const int id = item->data(Qt::UserRole).toInt();
        // A group that kept its entry is not added again. The new entry carries the group's ID as
        // its own for now; StageEntries writes a reserved key instead.
        if (item->checkState() == Qt::Checked && !kept.contains(id))
            entries.push_back({id, id, item->text(), book.ID, 0});
    }
    book.Entries = std::move(entries);
}

// All checks come before the trust is saved, so a refused dialog has written nothing.
void TReportBookEditor::TryAccept()
{
    if (GetTitle().isEmpty()) {
        RefuseField(TitleEdit, Translate(QStringLiteral("The reportbook must have a title.")));
        return;
    }
    // A title of blanks passes isEmpty, so it is tested trimmed; an accepted title keeps its outer
    // blanks.
    if (GetTitle().trimmed().isEmpty()) {
        MessageBoxes::ShowError(Translate(QStringLiteral("The reportbook must have a title.")), MessageBoxes::OkButton);
        TitleEdit->setFocus();
        return;
    }
    bool anyReport = false;
    for (int i = 0; i < clbReports->count() && !anyReport; ++i)
        anyReport = clbReports->item(i)->checkState() == Qt::Checked;
    if (!anyReport) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Please select at least one report.")), MessageBoxes::OkButton);
        pcTrusts->setCurrentIndex(0);
        return;
    }
    if (!FIsNew) {
        try {
            SaveChangedTrust();
        } catch (const Exception &error) {
            // The dialog stays open: nothing of the book is written yet.
            MessageBoxes::ShowError(Translate(QStringLiteral("Can not save the report trust. Reason: ")) + error.Message(),
                                    MessageBoxes::OkButton);
            return;
        }
    }
    accept();
}

// For a new book the controls are not filled from the book, so a title given through SetTitle
// beforehand stays.
bool TReportBookEditor::EditBook(TReportBook &book)
{
    if (!FIsNew)
        SetupControls(book);
    if (exec() != QDialog::Accepted)
        return false;
    GetSelections(book);
    return true;
}
