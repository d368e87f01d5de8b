#pragma once
#include "core/FormTallricPage.h"
#include "till-config/StaffCards.h"

#include <QImage>
#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TStaffCardDlg;

// The stored form of a staff photo (the in-house picture stream) and back. A photo that does not
// decode gives a null image and a logged warning.
QByteArray EncodeStaffPhoto(const QImage &photo);
QImage DecodeStaffPhoto(const QByteArray &stored);

// Page 46, "Staff cards": the staff groups with their cards as a tree and as a filterable list,
// the photo of the selected card; groups and cards are added, changed and deleted through the
// "Staff Group" and "Staff Card" dialogs, chosen from a menu under the ribbon's button.
class TStaffCardViewForm : public TFormTallricPage {
public:
    enum TItemKind { ikGroup = 0, ikCard = 1 };

    explicit TStaffCardViewForm(QWidget *owner = nullptr);
    ~TStaffCardViewForm() override;

    void OpenView() override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;
    void OnCardEnter(const QString &cardText) override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;

    // The page's menu for a command, its items enabled as they may run now.
    QMenu *CommandMenu(TMenuMode mode);
    void AddGroup();
    void ChangeGroup();
    void DeleteGroup();
    void AddCard();
    void ChangeCard();
    void DeleteCard();

    // Builds the tree from the data; the selection is lost.
    void BuildTree();
    // The list tab's rows for the group chosen in "Group :" (0: all).
    void FillList();
    QTreeWidgetItem *FindGroupItem(int groupID) const;
    QTreeWidgetItem *FindCardItem(int cardID) const;
    void FocusItem(QTreeWidgetItem *item);
    // The card the current tab shows as selected; 0 for none.
    int SelectedCardID() const;
    // The group of the tree's selected item (the item itself or the one above it); null for none.
    QTreeWidgetItem *SelectedGroupItem() const;
    void ShowPhotoOf(int cardID);

    TStaffData &Data() { return FData; }
    QTabWidget *Tabs = nullptr;
    QTreeWidget *StaffTree = nullptr;
    QComboBox *GroupLookup = nullptr;
    QTreeWidget *ListGrid = nullptr;
    QLabel *Image = nullptr;
    QMenu *FormMenu = nullptr;
    QAction *GroupItem = nullptr, *CardItem = nullptr;
    TMenuMode MenuMode = mmAdd;
    // The dialog open for a card, which card input goes to.
    TStaffCardDlg *OpenCardDialog() const { return FCardDialog; }

private:
    void SetGroupColumns(QTreeWidgetItem *item, const TStaffGroup &group) const;
    void SetCardColumns(QTreeWidgetItem *item, const TStaffCard &card) const;
    QTreeWidgetItem *AddCardItem(const TStaffCard &card);
    void SortTree();
    void BuildListLookup();
    void SortCards(QTreeWidgetItem *group);
    QString AccountText(int accountID) const;
    void TabChanged(int index);
    void RunCardDialog(TStaffCardDlg &dialog);
    void RunReport(bool print);
    void ChangeSelected();

    TStaffData FData;
    bool FOpened = false;
    QImage FPhoto;
    TStaffCardDlg *FCardDialog = nullptr;
};
