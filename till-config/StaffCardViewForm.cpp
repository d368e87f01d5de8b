/*
 * Shows staff groups and their cards as a tree and as a list filtered by group, with the current
 * card's photo, and lets the user edit and print them. FData holds the records; BuildTree copies
 * them into the tree, then renews the group filter and, through FillList, the list. The edit
 * commands share one menu, whose MenuMode decides which method a choice runs. A stored change
 * rebuilds the rows, so indexes taken earlier are void and rows are found again by ID. OnCardEnter
 * passes a card read to the open card dialog, or looks the card up.
 */
#include "till-config/StaffCardViewForm.h"

#include "core/Accounts.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/PhotoCamera.h"
#include "foundation/LanguageManager.h"
#include "foundation/QImg.h"
#include "foundation/logging.h"
#include "foundation/qComputedRows.h"
#include "core/ViewLayout.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"
#include "till-config/PageReports.h"
#include "till-config/StaffCardDlgs.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QHash>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace StaffCardViewDetail {

// Called while the form's members are being initialised, to give FData its folder. Without the
// global data object the path is empty.
QString DataFolder()
{
    const TDravikData *data = DravikData();
    return data ? data->DataPath : QString();
}

// The ID a row stands for (its key); 0 for none.
int ItemID(const QModelIndex &item)
{
    // The key is read from column 0, whichever cell of the row is current. An invalid index also
    // gives 0, and 0 is the key of the "COMMON" row as well, so callers that must tell these apart
    // test isValid first.
    return item.siblingAtColumn(0).data(TqComputedRows::KeyRole).toInt();
}

// A card row of the tree: the rows below a group.
bool IsCard(const QModelIndex &item)
{
    return item.isValid() && item.parent().isValid();
}

// Groups and cards: the name column holds the name a row sorts by (a group's, a card's surname)
// and shows the whole name; the discount is shown with " %".
class TStaffRows : public TqComputedRows {
public:
    explicit TStaffRows(QObject *parent)
        : TqComputedRows({{.Tag = 0, .Caption = Translate(QStringLiteral("Name"))},
                          {.Tag = 1, .Caption = Translate(QStringLiteral("Valid until")), .Kind = TqColumnKind::Date},
                          {.Tag = 2, .Caption = Translate(QStringLiteral("Discount")), .Kind = TqColumnKind::Money, .Decimals = 2},
                          {.Tag = 3, .Caption = Translate(QStringLiteral("Financial account"))}},
                         parent)
    {
    }
    // The rows (a row's node is its place here) with the names they show.
    void Show(std::vector<TqComputedRow> rows, std::vector<QString> names)
    {
        // The names go in before the rows, so that a view reading the model as soon as SetRows
        // changes it finds the matching names.
        FNames = std::move(names);
        SetRows(std::move(rows));
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The node is the row's place in the vectors given to Show, not its position on screen, so
        // the right name is found however the view is sorted.
        const int node = NodeOf(index);
        // Only the displayed text is replaced. Other roles go to the base class and get the value
        // from the row itself, which for a card is the surname.
        if (role == Qt::DisplayRole && node >= 0 && index.column() == 0 && node < int(FNames.size()))
            return FNames[size_t(node)];
        QVariant shown = TqComputedRows::data(index, role);
        // The test for empty text keeps a lone " %" out of rows without a discount, such as
        // "COMMON".
        if (role == Qt::DisplayRole && index.column() == 2 && !shown.toString().isEmpty())
            return shown.toString() + QStringLiteral(" %");
        return shown;
    }

private:
    // Indexed by node, so it must have one entry per row, in the order of the rows passed to Show.
    std::vector<QString> FNames;
};

QTreeView *NewStaffView(const char *name, QAbstractItemModel *rows)
{
    auto *view = new QTreeView;
    view->setObjectName(QLatin1String(name));
    view->setModel(rows);
    view->setUniformRowHeights(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Turning sorting on sorts at once by whatever the header indicates, so the next call is
    // needed to start with names ascending.
    view->setSortingEnabled(true);
    view->sortByColumn(0, Qt::AscendingOrder);
    view->setColumnWidth(0, 260);
    return view;
}

} // namespace StaffCardViewDetail

using namespace StaffCardViewDetail;

// A null photo becomes an empty array, which DecodeStaffPhoto turns back into a null image, so "no
// photo" survives the round trip.
QByteArray EncodeStaffPhoto(const QImage &photo)
{
    if (photo.isNull())
        return {};
    TQImage picture;
    picture.Assign(photo);
    picture.Compress();
    QByteArray stored;
    QBuffer buffer(&stored);
    buffer.open(QIODevice::WriteOnly);
    picture.SaveToStream(buffer);
    return stored;
}

// A damaged photo must not stop the page from showing the card: a decoding Exception is logged as
// a warning and the result is a null image, just as for a card without a photo.
QImage DecodeStaffPhoto(const QByteArray &stored)
{
    if (stored.isEmpty())
        return {};
    QImage result;
    try {
        TQImage picture;
        QBuffer buffer;
        buffer.setData(stored);
        buffer.open(QIODevice::ReadOnly);
        picture.LoadFromStream(buffer);
        result = picture.GetBitmap();
    } catch (const Exception &error) {
        Logger()->Log(QStringLiteral("A staff photo does not decode and is not shown: ") + error.Message(), ltWarning);
        return {};
    }
    // Covers data that loads without an exception but yields no bitmap.
    if (result.isNull())
        Logger()->Log(QStringLiteral("A staff photo does not decode and is not shown"), ltWarning);
    return result;
}

TStaffCardViewForm::TStaffCardViewForm(QWidget *owner) : TFormTallricPage(owner), FData(DataFolder())
{
    setObjectName(QStringLiteral("TStaffCardViewForm"));
    SetDelConfirmation(false);   // the page asks itself, naming what goes
    Tabs = new QTabWidget;
    // Both row models are children of the form, since a view does not own its model.
    FTreeRows = new TStaffRows(this);
    StaffTree = NewStaffView("StaffTree", FTreeRows);
    StaffTree->header()->setSectionsMovable(false);
    Tabs->addTab(StaffTree, Translate(QStringLiteral("Tree")));

    auto *listSheet = new QWidget;
    GroupLookup = new QComboBox;
    GroupLookup->setObjectName(QStringLiteral("GroupLookup"));
    FListRows = new TStaffRows(this);
    ListGrid = NewStaffView("ListGrid", FListRows);
    ListGrid->setRootIsDecorated(false);
    auto *lookupRow = new QHBoxLayout;
    lookupRow->addWidget(new QLabel(Translate(QStringLiteral("Group :"))));
    lookupRow->addWidget(GroupLookup, 1);
    auto *listLayout = new QVBoxLayout(listSheet);
    listLayout->addLayout(lookupRow);
    listLayout->addWidget(ListGrid);
    Tabs->addTab(listSheet, Translate(QStringLiteral("List")));

    Image = new QLabel;
    Image->setObjectName(QStringLiteral("Image"));
    Image->setFixedSize(200, 250);
    Image->setAlignment(Qt::AlignCenter);
    Image->setFrameShape(QFrame::StyledPanel);
    auto *photoColumn = new QVBoxLayout;
    photoColumn->addWidget(Image);
    photoColumn->addStretch();
    auto *root = new QHBoxLayout(this);
    root->addWidget(Tabs, 1);
    root->addLayout(photoColumn);

    FormMenu = new QMenu(this);
    GroupItem = FormMenu->addAction(Translate(QStringLiteral("Group")));
    CardItem = FormMenu->addAction(Translate(QStringLiteral("Card")));
    // One action serves adding, changing and deleting. MenuMode was set by CommandMenu just before
    // the menu opened.
    connect(GroupItem, &QAction::triggered, this, [this] {
        switch (MenuMode) {
        case mmAdd: AddGroup(); break;
        case mmChange: ChangeGroup(); break;
        case mmDelete: DeleteGroup(); break;
        default: break;
        }
    });
    connect(CardItem, &QAction::triggered, this, [this] {
        switch (MenuMode) {
        case mmAdd: AddCard(); break;
        case mmChange: ChangeCard(); break;
        case mmDelete: DeleteCard(); break;
        default: break;
        }
    });

    // The selection model belongs to the model set on the view, so this connection is possible
    // only after NewStaffView has called setModel; setting another model would lose it.
    connect(StaffTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &item) {
        // The ID alone isn't enough: a group's ID may equal some card's, and that card's photo
        // would appear beside the group. Group rows therefore pass 0.
        ShowPhotoOf(IsCard(item) ? ItemID(item) : 0);
    });
    connect(ListGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &item) { ShowPhotoOf(ItemID(item)); });
    connect(GroupLookup, &QComboBox::currentIndexChanged, this, [this] { FillList(); });
    connect(Tabs, &QTabWidget::currentChanged, this, &TStaffCardViewForm::TabChanged);
    // A double click obeys the same enabling as the Change command, so it can't open a dialog when
    // that command is off.
    const auto doubleClicked = [this] {
        if (CommandEnable(CMD_CHANGE))
            ChangeSelected();
        else
            QApplication::beep();
    };
    connect(StaffTree, &QTreeView::doubleClicked, this, doubleClicked);
    connect(ListGrid, &QTreeView::doubleClicked, this, doubleClicked);

    try {
        Accounts().Refresh(false);
        FData.Load();
        // Set only when both the accounts and the staff tables were read, and before the first row
        // is focused below, because ShowPhotoOf reads no photo while it is false.
        FOpened = true;
    } catch (const Exception &error) {
        // The page stays empty and offers nothing.
        Logger()->LogError(QStringLiteral("Can not open the staff tables. Reason: ") + error.Message());
    }
    // Runs after a failed load too; the "COMMON" row is there in either case.
    BuildTree();
    // The first card is shown with its photo, as the card table starts on its first row.
    for (int i = 0; i < FTreeRows->rowCount(); ++i)
        if (FTreeRows->rowCount(FTreeRows->index(i, 0)) > 0) {
            // Making the card current fires currentChanged, which loads its photo.
            FocusItem(FTreeRows->index(0, 0, FTreeRows->index(i, 0)));
            break;
        }
    PhotoCamera();   // the program's camera, shared by every photo dialog
}

TStaffCardViewForm::~TStaffCardViewForm()
{
    // The base classes delete the child views and models only after members such as FData are
    // gone. Detaching the models now means the views no longer refer to them by then.
    StaffTree->setModel(nullptr);
    ListGrid->setModel(nullptr);
}

void TStaffCardViewForm::AfterConstruction()
{
    TFormTallricPage::AfterConstruction();
    KeepViewLayout(*StaffTree, FormName());
    KeepViewLayout(*ListGrid, FormName());
}

void TStaffCardViewForm::OpenView()
{
    StaffTree->header()->setStretchLastSection(true);
}

TCommandSet TStaffCardViewForm::AccessibleCommands() const
{
    return EditCommands | PrintCommands | QuitCommand;
}

// If the tables could not be opened, only quitting is left; otherwise the base page decides.
bool TStaffCardViewForm::GetCommandEnable(int command) const
{
    if (!FOpened && command != CMD_QUIT)
        return false;
    return TFormTallricPage::GetCommandEnable(command);
}

// Gives the same "number name" text as the account combo of the dialogs, or an empty text when the
// ID has no account.
QString TStaffCardViewForm::AccountText(int accountID) const
{
    const TAccount *account = Accounts().FindAccount(accountID);
    return account ? account->Number + u' ' + account->Name() : QString();
}

// Builds all rows in one vector, parents before children, each with its values, its parent's place
// (-1 at the top) and its ID. With groups 5 and 7, "COMMON" is at 0 and the groups at 1 and 2, so
// a card of group 7 gets parent 2.
void TStaffCardViewForm::BuildTree()
{
    // The focus is noted as an ID before Show replaces the rows, since the index doesn't outlive
    // them. Here "none" is -1, because 0 is the ID of "COMMON".
    const QModelIndex current = StaffTree->currentIndex();
    const bool cardFocused = IsCard(current);
    const int focusID = current.isValid() ? ItemID(current) : -1;
    std::vector<TqComputedRow> rows;
    std::vector<QString> names;
    QHash<int, int> groupRows;
    const auto addGroup = [&](int id, const QString &name, const QVariantList &values) {
        // The size before the push is the place this row is about to take, so the insert has to
        // come first.
        groupRows.insert(id, int(rows.size()));
        rows.push_back({values, -1, id});
        names.push_back(name);
    };
    // Entered under ID 0, so cards whose GroupID is 0 hang below it.
    addGroup(0, Translate(QStringLiteral("COMMON")), {Translate(QStringLiteral("COMMON")), QVariant(), QVariant(), QVariant()});
    for (const TStaffGroup &group : FData.Groups())
        addGroup(group.ID, group.Description,
                 {group.Description, StaffValidDate(group.ValidUntil), QVariant::fromValue(group.Discount), AccountText(group.AccountID)});
    for (const TStaffCard &card : FData.Cards()) {
        // A card left out here can still be seen in the list under "ALL", where FillList doesn't
        // look for the group.
        const auto group = groupRows.constFind(card.GroupID);
        if (group == groupRows.constEnd())
            continue;   // a card of a group that has no record
        rows.push_back({{card.Surname, StaffValidDate(card.ValidUntil), QVariant::fromValue(card.Discount), AccountText(card.AccountID)},
                        *group, card.ID});
        // Added only after the skip above, which keeps the names in step with the rows.
        names.push_back(StaffCardName(card));
    }
    // The cast holds because the constructor creates both row models as TStaffRows.
    static_cast<TStaffRows *>(FTreeRows)->Show(std::move(rows), std::move(names));
    // New rows start collapsed, so the tree is opened again after each rebuild.
    StaffTree->expandAll();
    // If the focused record is gone, the search returns an invalid index and FocusItem does
    // nothing.
    if (focusID >= 0)
        FocusItem(cardFocused ? FindCardItem(focusID) : FindGroupItem(focusID));

    // The list is renewed along with the tree, so callers of BuildTree needn't call FillList
    // themselves.
    BuildListLookup();
}

// Filter value 0 is the "ALL" entry and lets every card through. The rows are flat, with parent
// -1, and the card that was current is chosen again if the filter still includes it.
void TStaffCardViewForm::FillList()
{
    const int keep = ItemID(ListGrid->currentIndex());
    const int group = GroupLookup->currentData().toInt();
    std::vector<TqComputedRow> rows;
    std::vector<QString> names;
    for (const TStaffCard &card : FData.Cards())
        if (group == 0 || card.GroupID == group) {
            rows.push_back({{card.Surname, StaffValidDate(card.ValidUntil), QVariant::fromValue(card.Discount), AccountText(card.AccountID)},
                            -1, card.ID});
            names.push_back(StaffCardName(card));
        }
    static_cast<TStaffRows *>(FListRows)->Show(std::move(rows), std::move(names));
    if (keep)
        FocusListCard(keep);
}

void TStaffCardViewForm::FocusListCard(int cardID)
{
    for (int row = 0; row < FListRows->rowCount(); ++row)
        if (ItemID(FListRows->index(row, 0)) == cardID)
            ListGrid->setCurrentIndex(FListRows->index(row, 0));
}

// Like FindCardItem, returns an index that is good only until the rows are next replaced.
QModelIndex TStaffCardViewForm::FindGroupItem(int groupID) const
{
    for (int row = 0; row < FTreeRows->rowCount(); ++row)
        if (ItemID(FTreeRows->index(row, 0)) == groupID)
            return FTreeRows->index(row, 0);
    return {};
}

QModelIndex TStaffCardViewForm::FindCardItem(int cardID) const
{
    for (int row = 0; row < FTreeRows->rowCount(); ++row) {
        const QModelIndex group = FTreeRows->index(row, 0);
        for (int card = 0; card < FTreeRows->rowCount(group); ++card)
            if (ItemID(FTreeRows->index(card, 0, group)) == cardID)
                return FTreeRows->index(card, 0, group);
    }
    return {};
}

// Accepts an invalid index, so the result of a search can be passed on unchecked.
void TStaffCardViewForm::FocusItem(const QModelIndex &item)
{
    if (!item.isValid())
        return;
    StaffTree->setCurrentIndex(item);
    StaffTree->scrollTo(item);
}

// For a card this is its parent, for a group the row itself, and with nothing selected an invalid
// index. Column 0 is taken because the current cell may be in another column.
QModelIndex TStaffCardViewForm::SelectedGroupItem() const
{
    const QModelIndex item = StaffTree->currentIndex().siblingAtColumn(0);
    return item.parent().isValid() ? item.parent() : item;
}

// Answers for the tab in front. Every row of the list is a card, while in the tree a group row has
// to give 0.
int TStaffCardViewForm::SelectedCardID() const
{
    if (Tabs->currentIndex() == 1)
        return ItemID(ListGrid->currentIndex());
    const QModelIndex item = StaffTree->currentIndex();
    return IsCard(item) ? ItemID(item) : 0;
}

void TStaffCardViewForm::ShowPhotoOf(int cardID)
{
    // The photo is kept at full size, because ChangeCard hands this same image to the dialog. Only
    // the copy for the label is scaled.
    FPhoto = cardID > 0 && FOpened ? DecodeStaffPhoto(FData.PhotoOf(cardID)) : QImage();
    if (FPhoto.isNull())
        Image->clear();
    else
        Image->setPixmap(QPixmap::fromImage(FPhoto.scaled(Image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TStaffCardViewForm::TabChanged(int index)
{
    if (index == 1) {
        // The list shows the group selected in the tree, positioned on its selected card.
        const int card = IsCard(StaffTree->currentIndex()) ? ItemID(StaffTree->currentIndex()) : 0;
        // A changed filter refills the list through FillList, so the card can be focused only
        // after this. A group missing from the combo gives -1 and is raised to 0, "ALL"; "COMMON"
        // also lands there, as its ID is 0.
        if (const QModelIndex group = SelectedGroupItem(); group.isValid())
            GroupLookup->setCurrentIndex(qMax(GroupLookup->findData(ItemID(group)), 0));
        if (card)
            FocusListCard(card);
        // Called directly, as currentChanged stays silent when the current row is the one it was
        // before.
        ShowPhotoOf(ItemID(ListGrid->currentIndex()));
    } else {
        // On the way back the tree follows the list's card. With no card current in the list, the
        // tree keeps its own selection.
        const int card = ItemID(ListGrid->currentIndex());
        if (card)
            FocusItem(FindCardItem(card));
        ShowPhotoOf(IsCard(StaffTree->currentIndex()) ? ItemID(StaffTree->currentIndex()) : 0);
    }
}

// Remembers the mode for the menu's actions and enables those that fit the selection. The menu
// belongs to the form and is reused, so every path must set both actions, or one would keep its
// state from the last time.
QMenu *TStaffCardViewForm::CommandMenu(TMenuMode mode)
{
    MenuMode = mode;
    if (Tabs->currentIndex() == 1) {
        GroupItem->setEnabled(false);
        CardItem->setEnabled(true);
        return FormMenu;
    }
    const QModelIndex item = StaffTree->currentIndex();
    const QModelIndex group = SelectedGroupItem();
    // The test for a valid index is needed because ItemID gives 0 for "nothing selected" as well.
    const bool common = group.isValid() && ItemID(group) == 0;
    if (mode == mmAdd) {
        GroupItem->setEnabled(true);
        // A card can be added from the tree when a real group, or a card in one, is selected, but
        // not under "COMMON".
        CardItem->setEnabled(item.isValid() && !common);
    } else if (!item.isValid()) {
        GroupItem->setEnabled(false);
        CardItem->setEnabled(false);
    } else if (IsCard(item)) {
        // A card under "COMMON" can be changed or deleted, but its group can't, having no record.
        GroupItem->setEnabled(!common);
        CardItem->setEnabled(true);
    } else {
        GroupItem->setEnabled(!common);
        CardItem->setEnabled(false);
    }
    return FormMenu;
}

void TStaffCardViewForm::Add()
{
    PopupMenu(GetCommandButton(CMD_ADD), CommandMenu(mmAdd));
}

void TStaffCardViewForm::Change()
{
    PopupMenu(GetCommandButton(CMD_CHANGE), CommandMenu(mmChange));
}

void TStaffCardViewForm::Delete()
{
    PopupMenu(GetCommandButton(CMD_ERASE), CommandMenu(mmDelete));
}

// The path of a double click, which opens the dialog for the current row directly, without the
// menu and its MenuMode.
void TStaffCardViewForm::ChangeSelected()
{
    if (Tabs->currentIndex() == 1 || IsCard(StaffTree->currentIndex()))
        ChangeCard();
    else if (StaffTree->currentIndex().isValid())
        ChangeGroup();
    else
        QApplication::beep();
}

void TStaffCardViewForm::AddGroup()
{
    TStaffGrpDlg dialog(this);
    dialog.FitTo(FData);
    TStaffGroup group;
    // Runs inside exec each time OK passes the dialog's checks, so a failed save can be tried
    // again with other entries. The new ID is kept in `group` to find the row after the rebuild.
    dialog.OnSave = [&] {
        dialog.GetGroup(group);
        return MessageBoxes::SaveOrShow([&] { group.ID = FData.AddGroup(group); }, Translate(QStringLiteral("Can add group record. Reason: ")));
    };
    if (dialog.exec() != QDialog::Accepted)
        return;
    BuildTree();
    FocusItem(FindGroupItem(group.ID));
}

void TStaffCardViewForm::ChangeGroup()
{
    const QModelIndex item = SelectedGroupItem();
    const TStaffGroup *stored = item.isValid() ? FData.FindGroup(ItemID(item)) : nullptr;
    if (!stored)
        return QApplication::beep();   // nothing chosen, or "COMMON"
    // The dialog works from a copy, so nothing here depends on a pointer into FData once the group
    // is saved.
    TStaffGroup group = *stored;
    TStaffGrpDlg dialog(this);
    dialog.FitTo(FData);
    dialog.SetGroup(group);
    dialog.OnSave = [&] {
        // Starts from `group` to keep the ID, which GetGroup doesn't fill.
        TStaffGroup edited = group;
        dialog.GetGroup(edited);
        return MessageBoxes::SaveOrShow([&] { FData.ChangeGroup(edited); }, Translate(QStringLiteral("Can not change group record. Reason: ")));
    };
    dialog.exec();
    // Must come before BuildTree, which voids `item`. If a card was selected, this moves the focus
    // to its group, and the rebuild then restores the focus there.
    FocusItem(item);
    BuildTree();
}

void TStaffCardViewForm::DeleteGroup()
{
    const QModelIndex item = SelectedGroupItem();
    // "COMMON" has no record to delete, so it is refused like an empty selection.
    if (!item.isValid() || ItemID(item) == 0)
        return QApplication::beep();
    // The question to the user comes before anything is touched; a refusal leaves the records and
    // the view alone.
    if (!CanDelete())
        return;
    const int id = ItemID(item);
    try {
        FData.DeleteGroup(id);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Can not delete group record. Reason: ")) + error.Message(),
                                MessageBoxes::OkButton);
        return;
    }
    BuildTree();
    // Card ID 0 stands for no card and clears the picture.
    ShowPhotoOf(0);
}

void TStaffCardViewForm::BuildListLookup()
{
    // Read before the combo is emptied. On the first call there is no entry, which gives 0, "ALL".
    const int chosen = GroupLookup->currentData().toInt();
    {
        // Clearing and refilling changes the current entry, and each change would run FillList on
        // a half-filled combo. With the signals held back, the list is filled once, after the
        // choice is restored.
        const QSignalBlocker blocker(GroupLookup);
        GroupLookup->clear();
        GroupLookup->addItem(Translate(QStringLiteral("ALL")), 0);
        for (const TStaffGroup &group : FData.Groups())
            GroupLookup->addItem(group.Description, group.ID);
        // A chosen group that no longer exists gives -1 and falls back to "ALL".
        GroupLookup->setCurrentIndex(qMax(GroupLookup->findData(chosen), 0));
    }
    FillList();
}

// Shared by AddCard and ChangeCard, which set OnSave first and read dialog.result() afterwards.
void TStaffCardViewForm::RunCardDialog(TStaffCardDlg &dialog)
{
    TPhotoCamera *camera = PhotoCamera();
    dialog.AddButton->setEnabled(camera && camera->VideoPresent);
    dialog.OnGetImage = [camera](QImage &picture) { return camera && camera->GetImage(picture); };
    // The dialog is a local object of the caller, so the pointer is good only while exec runs and
    // is cleared right after it. In between, OnCardEnter uses it to put a card read into the
    // number box.
    FCardDialog = &dialog;
    dialog.exec();
    FCardDialog = nullptr;
}

void TStaffCardViewForm::AddCard()
{
    // The new card's group comes from the tab in front: the filter of the list, or the selected
    // group of the tree. When FindGroup has no record for it, the dialog opens without defaults
    // and the user must choose a group.
    int groupID = Tabs->currentIndex() == 1 ? GroupLookup->currentData().toInt() : ItemID(SelectedGroupItem());
    TStaffCardDlg dialog(FData.Groups(), this);
    dialog.FitTo(FData);
    if (const TStaffGroup *group = FData.FindGroup(groupID))
        dialog.SetGroupDefaults(*group);
    TStaffCard card;
    // Captures `card` by reference: the callback fills it at OK, and the ID it receives is used
    // below to focus the new row.
    dialog.OnSave = [&] {
        dialog.GetCard(card);
        return MessageBoxes::SaveOrShow([&] { card.ID = FData.AddCard(card, EncodeStaffPhoto(dialog.Photo()), dialog.ImageChanged()); },
                                        Translate(QStringLiteral("Can add card record. Reason: ")));
    };
    RunCardDialog(dialog);
    if (dialog.result() != QDialog::Accepted)
        return;
    BuildTree();
    FocusItem(FindCardItem(card.ID));
}

void TStaffCardViewForm::ChangeCard()
{
    const int id = SelectedCardID();
    const TStaffCard *stored = id ? FData.FindCard(id) : nullptr;
    if (!stored)
        return QApplication::beep();
    TStaffCard card = *stored;
    TStaffCardDlg dialog(FData.Groups(), this);
    dialog.FitTo(FData);
    dialog.SetCard(card);
    // FPhoto belongs to the current row, as the selected ID does. SetPhoto doesn't mark the image
    // as changed, so ImageChanged tells the save whether the user replaced or erased it.
    dialog.SetPhoto(FPhoto);
    dialog.OnSave = [&] {
        // Writes into the copy, which keeps its ID. A second try after a failed save overwrites
        // all the other fields again.
        dialog.GetCard(card);
        return MessageBoxes::SaveOrShow([&] { FData.ChangeCard(card, EncodeStaffPhoto(dialog.Photo()), dialog.ImageChanged()); },
                                        Translate(QStringLiteral("Can not change card record. Reason: ")));
    };
    RunCardDialog(dialog);
    if (dialog.result() != QDialog::Accepted)
        return;
    BuildTree();
    if (Tabs->currentIndex() == 0)
        FocusItem(FindCardItem(card.ID));   // under its new group when it moved
    // The same card may still be current, in which case no signal would bring up its new photo.
    ShowPhotoOf(SelectedCardID());
}

void TStaffCardViewForm::DeleteCard()
{
    const int id = SelectedCardID();
    // Besides an empty selection, this catches a card that FData no longer knows.
    if (!id || !FData.FindCard(id))
        return QApplication::beep();
    if (!CanDelete())
        return;
    try {
        FData.DeleteCard(id);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Can not delete card record. Reason: ")) + error.Message(),
                                MessageBoxes::OkButton);
        return;
    }
    BuildTree();
    // What is selected after the rebuild depends on the tab; with no card current the ID is 0 and
    // the picture is cleared.
    ShowPhotoOf(SelectedCardID());
}

void TStaffCardViewForm::OnCardEnter(const QString &cardText)
{
    // While the card dialog is open a read number is input for its number box, so it is neither
    // looked up nor used to move the selection.
    if (FCardDialog) {
        FCardDialog->SetCardNumber(cardText);
        return;
    }
    const TStaffCard *card = FData.FindCardByNumber(cardText);
    if (!card) {
        MessageBoxes::ShowInformation(Translate(QStringLiteral("Card is not valid.")), MessageBoxes::OkButton);
        QApplication::beep();
        return;
    }
    const int id = card->ID;
    if (Tabs->currentIndex() == 0) {
        FocusItem(FindCardItem(id));
    } else {
        // The card is shown even when the group filter hid it.
        GroupLookup->setCurrentIndex(0);
        // Comes after the filter is set to "ALL", as that change refills the list and the row has
        // to be there to be found.
        FocusListCard(id);
    }
    // ChangeCard works on the selected card, so the row is focused first. When changing is not
    // enabled, the card is only shown.
    if (CommandEnable(CMD_CHANGE))
        ChangeCard();
}

// Hands the report three tables: cards, groups and accounts. The group filter counts only while
// the list is in front; from the tree all cards are reported, whatever the combo holds.
void TStaffCardViewForm::RunReport(bool print)
{
    const int group = GroupLookup->currentData().toInt();
    const bool listFilter = Tabs->currentIndex() == 1 && group != 0;
    RunPageReport(this, QStringLiteral("StaffCards"), QString(), print, [this, group, listFilter](const QString &, TReport &report) {
        // The values passed to AppendRow below go by position, so a column added here needs its
        // value at the same place there.
        auto cards = std::make_shared<TReportMemTable>(QStringList{
            QStringLiteral("N_ID"), QStringLiteral("C_CARDID"), QStringLiteral("C_SURNAME"), QStringLiteral("C_MIDNAME"),
            QStringLiteral("C_NAME"), QStringLiteral("N_GROUP"), QStringLiteral("N_DISCOUNT"), QStringLiteral("N_FINACC"),
            QStringLiteral("D_VALID"), QStringLiteral("FullName"), QStringLiteral("AccountName"), QStringLiteral("ValidDate")});
        // Pointers into FData's cards spare copying them for the sort; they are used only within
        // this function.
        std::vector<const TStaffCard *> rows;
        for (const TStaffCard &card : FData.Cards())
            if (!listFilter || card.GroupID == group)
                rows.push_back(&card);
        // Surnames are compared by the rules of the user's locale, and cards with equal surnames
        // keep the order they have in FData.
        std::stable_sort(rows.begin(), rows.end(), [](const TStaffCard *a, const TStaffCard *b) {
            return QString::localeAwareCompare(a->Surname, b->Surname) < 0;
        });
        for (const TStaffCard *card : rows)
            cards->AppendRow({card->ID, card->CardID, card->Surname, card->MidName, card->Name, card->GroupID,
                              card->Discount.ToDouble(), card->AccountID, card->ValidUntil, StaffCardName(*card),
                              AccountText(card->AccountID), StaffValidText(card->ValidUntil)});
        report.SetDataSet(QStringLiteral("StaffCards"), cards);
        auto groups = std::make_shared<TReportMemTable>(QStringList{QStringLiteral("N_GROUP"), QStringLiteral("C_DESCRIPT"),
                                                                    QStringLiteral("N_FINACC"), QStringLiteral("N_DISCOUNT"),
                                                                    QStringLiteral("D_VALID")});
        // Every group goes in, even when the cards are filtered to one. The ID in N_GROUP is the
        // value the cards carry in their own N_GROUP.
        for (const TStaffGroup &staffGroup : FData.Groups())
            groups->AppendRow({staffGroup.ID, staffGroup.Description, staffGroup.AccountID, staffGroup.Discount.ToDouble(),
                               staffGroup.ValidUntil});
        report.SetDataSet(QStringLiteral("StaffGroups"), groups);
        auto accounts = std::make_shared<TReportMemTable>(
            QStringList{QStringLiteral("N_NR"), QStringLiteral("C_NR"), QStringLiteral("C_TEXT")});
        TAccountList &list = Accounts();
        // Unlike FillStaffAccounts, this doesn't test Deleted, so a card that still refers to a
        // deleted account in the list has a matching row.
        for (int i = 0; i < list.Count(); ++i) {
            const auto *account = static_cast<const TAccount *>(list.Items(i));
            accounts->AppendRow({account->ID(), account->Number, account->Name()});
        }
        report.SetDataSet(QStringLiteral("Accounts"), accounts);
    });
}

void TStaffCardViewForm::Preview()
{
    RunReport(false);
}

void TStaffCardViewForm::Print()
{
    RunReport(true);
}
