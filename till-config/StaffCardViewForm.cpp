#include "till-config/StaffCardViewForm.h"

#include "core/Accounts.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/PhotoCamera.h"
#include "foundation/LanguageManager.h"
#include "foundation/QImg.h"
#include "foundation/logging.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"
#include "till-config/PageReports.h"
#include "till-config/StaffCardDlgs.h"

#include <QApplication>
#include <QBuffer>
#include <QCollator>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace StaffCardViewDetail {

constexpr int IdRole = Qt::UserRole;
constexpr int KindRole = Qt::UserRole + 1;

QString DataFolder()
{
    const TDravikData *data = DravikData();
    return data ? data->DataPath : QString();
}

int ItemID(const QTreeWidgetItem *item)
{
    return item ? item->data(0, IdRole).toInt() : 0;
}

bool IsCard(const QTreeWidgetItem *item)
{
    return item && item->data(0, KindRole).toInt() == TStaffCardViewForm::ikCard;
}

// Sorts the children of `parent` (the tree's top when null) by `key`, letter case ignored.
void SortChildren(QTreeWidget &tree, QTreeWidgetItem *parent, const std::function<QString(const QTreeWidgetItem *)> &key)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<QTreeWidgetItem *> items = parent ? parent->takeChildren() : QList<QTreeWidgetItem *>();
    if (!parent)
        while (tree.topLevelItemCount() > 0)
            items.append(tree.takeTopLevelItem(0));
    std::stable_sort(items.begin(), items.end(),
                     [&](const QTreeWidgetItem *a, const QTreeWidgetItem *b) { return collator.compare(key(a), key(b)) < 0; });
    if (parent)
        parent->addChildren(items);
    else
        tree.addTopLevelItems(items);
}

} // namespace StaffCardViewDetail

using namespace StaffCardViewDetail;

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
    if (result.isNull())
        Logger()->Log(QStringLiteral("A staff photo does not decode and is not shown"), ltWarning);
    return result;
}

TStaffCardViewForm::TStaffCardViewForm(QWidget *owner) : TFormTallricPage(owner), FData(DataFolder())
{
    setObjectName(QStringLiteral("TStaffCardViewForm"));
    SetDelConfirmation(false);   // the page asks itself, naming what goes
    Tabs = new QTabWidget;
    StaffTree = new QTreeWidget;
    StaffTree->setObjectName(QStringLiteral("StaffTree"));
    StaffTree->setColumnCount(4);
    StaffTree->setHeaderLabels({Translate(QStringLiteral("Name")), Translate(QStringLiteral("Valid until")),
                                Translate(QStringLiteral("Discount")), Translate(QStringLiteral("Financial account"))});
    StaffTree->header()->setSectionsMovable(false);
    StaffTree->setColumnWidth(0, 260);
    Tabs->addTab(StaffTree, Translate(QStringLiteral("Tree")));

    auto *listSheet = new QWidget;
    GroupLookup = new QComboBox;
    GroupLookup->setObjectName(QStringLiteral("GroupLookup"));
    ListGrid = new QTreeWidget;
    ListGrid->setObjectName(QStringLiteral("ListGrid"));
    ListGrid->setRootIsDecorated(false);
    ListGrid->setColumnCount(4);
    ListGrid->setHeaderLabels({Translate(QStringLiteral("Name")), Translate(QStringLiteral("Valid until")),
                               Translate(QStringLiteral("Discount")), Translate(QStringLiteral("Financial account"))});
    ListGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListGrid->setColumnWidth(0, 260);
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

    connect(StaffTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        ShowPhotoOf(IsCard(item) ? ItemID(item) : 0);
    });
    connect(ListGrid, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) { ShowPhotoOf(ItemID(item)); });
    connect(GroupLookup, &QComboBox::currentIndexChanged, this, [this] { FillList(); });
    connect(Tabs, &QTabWidget::currentChanged, this, &TStaffCardViewForm::TabChanged);
    const auto doubleClicked = [this] {
        if (CommandEnable(CMD_CHANGE))
            ChangeSelected();
        else
            QApplication::beep();
    };
    connect(StaffTree, &QTreeWidget::itemDoubleClicked, this, doubleClicked);
    connect(ListGrid, &QTreeWidget::itemDoubleClicked, this, doubleClicked);

    try {
        Accounts().Refresh(false);
        FData.Load();
        FOpened = true;
    } catch (const Exception &error) {
        // The page stays empty and offers nothing.
        Logger()->LogError(QStringLiteral("Can not open the staff tables. Reason: ") + error.Message());
    }
    BuildTree();
    // The first card is shown with its photo, as the card table starts on its first row.
    for (int i = 0; i < StaffTree->topLevelItemCount(); ++i)
        if (StaffTree->topLevelItem(i)->childCount() > 0) {
            FocusItem(StaffTree->topLevelItem(i)->child(0));
            break;
        }
    PhotoCamera();   // the program's camera, shared by every photo dialog
}

TStaffCardViewForm::~TStaffCardViewForm() = default;

void TStaffCardViewForm::OpenView()
{
    StaffTree->header()->setStretchLastSection(true);
}

TCommandSet TStaffCardViewForm::AccessibleCommands() const
{
    return EditCommands | PrintCommands | QuitCommand;
}

bool TStaffCardViewForm::GetCommandEnable(int command) const
{
    if (!FOpened && command != CMD_QUIT)
        return false;
    return TFormTallricPage::GetCommandEnable(command);
}

QString TStaffCardViewForm::AccountText(int accountID) const
{
    const TAccount *account = Accounts().FindAccount(accountID);
    return account ? account->Number + u' ' + account->Name() : QString();
}

void TStaffCardViewForm::SetGroupColumns(QTreeWidgetItem *item, const TStaffGroup &group) const
{
    item->setText(0, group.Description);
    item->setText(1, StaffValidText(group.ValidUntil));
    item->setText(2, StaffDiscountText(group.Discount));
    item->setText(3, AccountText(group.AccountID));
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
}

void TStaffCardViewForm::SetCardColumns(QTreeWidgetItem *item, const TStaffCard &card) const
{
    item->setText(0, StaffCardName(card));
    item->setToolTip(0, card.Surname);
    item->setText(1, StaffValidText(card.ValidUntil));
    item->setText(2, StaffDiscountText(card.Discount));
    item->setText(3, AccountText(card.AccountID));
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
}

QTreeWidgetItem *TStaffCardViewForm::AddCardItem(const TStaffCard &card)
{
    QTreeWidgetItem *group = FindGroupItem(card.GroupID);
    if (!group)
        return nullptr;   // a card of a group that has no record
    auto *item = new QTreeWidgetItem(group);
    item->setData(0, IdRole, card.ID);
    item->setData(0, KindRole, ikCard);
    SetCardColumns(item, card);
    return item;
}

void TStaffCardViewForm::BuildTree()
{
    StaffTree->setUpdatesEnabled(false);
    StaffTree->clear();
    auto *common = new QTreeWidgetItem(StaffTree, {Translate(QStringLiteral("COMMON"))});
    common->setData(0, IdRole, 0);
    common->setData(0, KindRole, ikGroup);
    for (const TStaffGroup &group : FData.Groups()) {
        auto *item = new QTreeWidgetItem(StaffTree);
        item->setData(0, IdRole, group.ID);
        item->setData(0, KindRole, ikGroup);
        SetGroupColumns(item, group);
    }
    for (const TStaffCard &card : FData.Cards())
        AddCardItem(card);
    SortTree();
    StaffTree->expandAll();
    StaffTree->setUpdatesEnabled(true);

    BuildListLookup();
}

void TStaffCardViewForm::SortTree()
{
    SortChildren(*StaffTree, nullptr, [](const QTreeWidgetItem *item) { return item->text(0); });
    for (int i = 0; i < StaffTree->topLevelItemCount(); ++i)
        SortCards(StaffTree->topLevelItem(i));
    StaffTree->expandAll();
}

void TStaffCardViewForm::SortCards(QTreeWidgetItem *group)
{
    SortChildren(*StaffTree, group, [](const QTreeWidgetItem *item) { return item->toolTip(0); });
}

void TStaffCardViewForm::FillList()
{
    const int keep = ItemID(ListGrid->currentItem());
    const int group = GroupLookup->currentData().toInt();
    ListGrid->clear();
    std::vector<const TStaffCard *> cards;
    for (const TStaffCard &card : FData.Cards())
        if (group == 0 || card.GroupID == group)
            cards.push_back(&card);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(cards.begin(), cards.end(),
                     [&](const TStaffCard *a, const TStaffCard *b) { return collator.compare(a->Surname, b->Surname) < 0; });
    for (const TStaffCard *card : cards) {
        auto *item = new QTreeWidgetItem(ListGrid);
        item->setData(0, IdRole, card->ID);
        item->setData(0, KindRole, ikCard);
        SetCardColumns(item, *card);
        if (card->ID == keep)
            ListGrid->setCurrentItem(item);
    }
}

QTreeWidgetItem *TStaffCardViewForm::FindGroupItem(int groupID) const
{
    for (int i = 0; i < StaffTree->topLevelItemCount(); ++i)
        if (ItemID(StaffTree->topLevelItem(i)) == groupID)
            return StaffTree->topLevelItem(i);
    return nullptr;
}

QTreeWidgetItem *TStaffCardViewForm::FindCardItem(int cardID) const
{
    for (int i = 0; i < StaffTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = StaffTree->topLevelItem(i);
        for (int j = 0; j < group->childCount(); ++j)
            if (ItemID(group->child(j)) == cardID)
                return group->child(j);
    }
    return nullptr;
}

void TStaffCardViewForm::FocusItem(QTreeWidgetItem *item)
{
    if (!item)
        return;
    StaffTree->setCurrentItem(item);
    StaffTree->scrollToItem(item);
}

QTreeWidgetItem *TStaffCardViewForm::SelectedGroupItem() const
{
    QTreeWidgetItem *item = StaffTree->currentItem();
    return item && item->parent() ? item->parent() : item;
}

int TStaffCardViewForm::SelectedCardID() const
{
    if (Tabs->currentIndex() == 1)
        return ItemID(ListGrid->currentItem());
    QTreeWidgetItem *item = StaffTree->currentItem();
    return IsCard(item) ? ItemID(item) : 0;
}

void TStaffCardViewForm::ShowPhotoOf(int cardID)
{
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
        const int card = IsCard(StaffTree->currentItem()) ? ItemID(StaffTree->currentItem()) : 0;
        if (QTreeWidgetItem *group = SelectedGroupItem())
            GroupLookup->setCurrentIndex(qMax(GroupLookup->findData(ItemID(group)), 0));
        for (int i = 0; i < ListGrid->topLevelItemCount(); ++i)
            if (card && ItemID(ListGrid->topLevelItem(i)) == card)
                ListGrid->setCurrentItem(ListGrid->topLevelItem(i));
        ShowPhotoOf(ItemID(ListGrid->currentItem()));
    } else {
        const int card = ItemID(ListGrid->currentItem());
        if (card)
            FocusItem(FindCardItem(card));
        ShowPhotoOf(IsCard(StaffTree->currentItem()) ? ItemID(StaffTree->currentItem()) : 0);
    }
}

QMenu *TStaffCardViewForm::CommandMenu(TMenuMode mode)
{
    MenuMode = mode;
    if (Tabs->currentIndex() == 1) {
        GroupItem->setEnabled(false);
        CardItem->setEnabled(true);
        return FormMenu;
    }
    QTreeWidgetItem *item = StaffTree->currentItem();
    QTreeWidgetItem *group = SelectedGroupItem();
    const bool common = group && ItemID(group) == 0;
    if (mode == mmAdd) {
        GroupItem->setEnabled(true);
        CardItem->setEnabled(item && !common);
    } else if (!item) {
        GroupItem->setEnabled(false);
        CardItem->setEnabled(false);
    } else if (IsCard(item)) {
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

void TStaffCardViewForm::ChangeSelected()
{
    if (Tabs->currentIndex() == 1 || IsCard(StaffTree->currentItem()))
        ChangeCard();
    else if (StaffTree->currentItem())
        ChangeGroup();
    else
        QApplication::beep();
}

void TStaffCardViewForm::AddGroup()
{
    TStaffGrpDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    TStaffGroup group;
    dialog.GetGroup(group);
    try {
        group.ID = FData.AddGroup(group);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Can add group record. Reason: ")) + error.Message(),
                                MessageBoxes::OkButton);
        return;
    }
    auto *item = new QTreeWidgetItem(StaffTree);
    item->setData(0, IdRole, group.ID);
    item->setData(0, KindRole, ikGroup);
    SetGroupColumns(item, group);
    SortTree();
    FocusItem(item);
    BuildListLookup();
}

void TStaffCardViewForm::ChangeGroup()
{
    QTreeWidgetItem *item = SelectedGroupItem();
    const TStaffGroup *stored = item ? FData.FindGroup(ItemID(item)) : nullptr;
    if (!stored)
        return QApplication::beep();   // nothing chosen, or "COMMON"
    TStaffGroup group = *stored;
    TStaffGrpDlg dialog(this);
    dialog.SetGroup(group);
    if (dialog.exec() == QDialog::Accepted) {
        dialog.GetGroup(group);
        try {
            FData.ChangeGroup(group);
        } catch (const Exception &error) {
            MessageBoxes::ShowError(Translate(QStringLiteral("Can not change group record. Reason: ")) + error.Message(),
                                    MessageBoxes::OkButton);
        }
    }
    if (const TStaffGroup *now = FData.FindGroup(group.ID))
        SetGroupColumns(item, *now);
    SortTree();
    FocusItem(item);
    BuildListLookup();
}

void TStaffCardViewForm::DeleteGroup()
{
    QTreeWidgetItem *item = SelectedGroupItem();
    if (!item || ItemID(item) == 0)
        return QApplication::beep();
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
    delete item;
    ShowPhotoOf(0);
    BuildListLookup();
}

void TStaffCardViewForm::BuildListLookup()
{
    const int chosen = GroupLookup->currentData().toInt();
    {
        const QSignalBlocker blocker(GroupLookup);
        GroupLookup->clear();
        GroupLookup->addItem(Translate(QStringLiteral("ALL")), 0);
        for (const TStaffGroup &group : FData.Groups())
            GroupLookup->addItem(group.Description, group.ID);
        GroupLookup->setCurrentIndex(qMax(GroupLookup->findData(chosen), 0));
    }
    FillList();
}

void TStaffCardViewForm::RunCardDialog(TStaffCardDlg &dialog)
{
    TPhotoCamera *camera = PhotoCamera();
    dialog.AddButton->setEnabled(camera && camera->VideoPresent);
    dialog.OnGetImage = [camera](QImage &picture) { return camera && camera->GetImage(picture); };
    FCardDialog = &dialog;
    dialog.exec();
    FCardDialog = nullptr;
}

void TStaffCardViewForm::AddCard()
{
    int groupID = Tabs->currentIndex() == 1 ? GroupLookup->currentData().toInt() : ItemID(SelectedGroupItem());
    TStaffCardDlg dialog(FData.Groups(), this);
    if (const TStaffGroup *group = FData.FindGroup(groupID))
        dialog.SetGroupDefaults(*group);
    RunCardDialog(dialog);
    if (dialog.result() != QDialog::Accepted)
        return;
    TStaffCard card;
    dialog.GetCard(card);
    try {
        card.ID = FData.AddCard(card, EncodeStaffPhoto(dialog.Photo()), dialog.ImageChanged());
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Can add card record. Reason: ")) + error.Message(),
                                MessageBoxes::OkButton);
        return;
    }
    if (QTreeWidgetItem *item = AddCardItem(card)) {
        SortCards(item->parent());
        FocusItem(item);
    }
    FillList();
}

void TStaffCardViewForm::ChangeCard()
{
    const int id = SelectedCardID();
    const TStaffCard *stored = id ? FData.FindCard(id) : nullptr;
    if (!stored)
        return QApplication::beep();
    TStaffCard card = *stored;
    const int oldGroup = card.GroupID;
    TStaffCardDlg dialog(FData.Groups(), this);
    dialog.SetCard(card);
    dialog.SetPhoto(FPhoto);
    RunCardDialog(dialog);
    if (dialog.result() != QDialog::Accepted)
        return;
    dialog.GetCard(card);
    try {
        FData.ChangeCard(card, EncodeStaffPhoto(dialog.Photo()), dialog.ImageChanged());
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Can not change card record. Reason: ")) + error.Message(),
                                MessageBoxes::OkButton);
        return;
    }
    QTreeWidgetItem *item = FindCardItem(card.ID);
    if (item && card.GroupID != oldGroup) {
        delete item;
        item = AddCardItem(card);
    } else if (item) {
        SetCardColumns(item, card);
    }
    if (item) {
        SortCards(item->parent());
        if (Tabs->currentIndex() == 0)
            FocusItem(item);
    }
    FillList();
    ShowPhotoOf(SelectedCardID());
}

void TStaffCardViewForm::DeleteCard()
{
    const int id = SelectedCardID();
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
    delete FindCardItem(id);
    FillList();
    ShowPhotoOf(SelectedCardID());
}

void TStaffCardViewForm::OnCardEnter(const QString &cardText)
{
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
        for (int i = 0; i < ListGrid->topLevelItemCount(); ++i)
            if (ItemID(ListGrid->topLevelItem(i)) == id)
                ListGrid->setCurrentItem(ListGrid->topLevelItem(i));
    }
    if (CommandEnable(CMD_CHANGE))
        ChangeCard();
}

void TStaffCardViewForm::RunReport(bool print)
{
    const int group = GroupLookup->currentData().toInt();
    const bool listFilter = Tabs->currentIndex() == 1 && group != 0;
    RunPageReport(this, QStringLiteral("StaffCards"), QString(), print, [this, group, listFilter](const QString &, TReport &report) {
        auto cards = std::make_shared<TReportMemTable>(QStringList{
            QStringLiteral("N_ID"), QStringLiteral("C_CARDID"), QStringLiteral("C_SURNAME"), QStringLiteral("C_MIDNAME"),
            QStringLiteral("C_NAME"), QStringLiteral("N_GROUP"), QStringLiteral("N_DISCOUNT"), QStringLiteral("N_FINACC"),
            QStringLiteral("D_VALID"), QStringLiteral("FullName"), QStringLiteral("AccountName"), QStringLiteral("ValidDate")});
        std::vector<const TStaffCard *> rows;
        for (const TStaffCard &card : FData.Cards())
            if (!listFilter || card.GroupID == group)
                rows.push_back(&card);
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
        for (const TStaffGroup &staffGroup : FData.Groups())
            groups->AppendRow({staffGroup.ID, staffGroup.Description, staffGroup.AccountID, staffGroup.Discount.ToDouble(),
                               staffGroup.ValidUntil});
        report.SetDataSet(QStringLiteral("StaffGroups"), groups);
        auto accounts = std::make_shared<TReportMemTable>(
            QStringList{QStringLiteral("N_NR"), QStringLiteral("C_NR"), QStringLiteral("C_TEXT")});
        TAccountList &list = Accounts();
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
