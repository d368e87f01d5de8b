#pragma once
#include "core/FormTallricPage.h"
#include "till-config/StaffCards.h"

#include <QImage>
#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QTabWidget;
class QModelIndex;
class QTreeView;
class TqComputedRows;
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

    void AfterConstruction() override;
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

    // Builds the tree from the data, then the list; the group or card in focus keeps the focus.
    void BuildTree();
    // The list tab's rows for the group chosen in "Group :" (0: all); the card in focus keeps it.
    void FillList();
    // Rows of the tree: groups at the top (the key their ID, 0 for "COMMON"), their cards below
    // (the key the card's ID). The name column sorts groups by name and cards by surname.
    QModelIndex FindGroupItem(int groupID) const;
    QModelIndex FindCardItem(int cardID) const;
    void FocusItem(const QModelIndex &item);
    // The card the current tab shows as selected; 0 for none.
    int SelectedCardID() const;
    // The group of the tree's selected row (the row itself or the one above it); none for none.
    QModelIndex SelectedGroupItem() const;
    void ShowPhotoOf(int cardID);

    TStaffData &Data() { return FData; }
    QTabWidget *Tabs = nullptr;
    QTreeView *StaffTree = nullptr;
    QComboBox *GroupLookup = nullptr;
    QTreeView *ListGrid = nullptr;
    QLabel *Image = nullptr;
    QMenu *FormMenu = nullptr;
    QAction *GroupItem = nullptr, *CardItem = nullptr;
    TMenuMode MenuMode = mmAdd;
    // The dialog open for a card, which card input goes to.
    TStaffCardDlg *OpenCardDialog() const { return FCardDialog; }

private:
    void BuildListLookup();
    QString AccountText(int accountID) const;
    // The list row of the card, made current.
    void FocusListCard(int cardID);
    void TabChanged(int index);
    void RunCardDialog(TStaffCardDlg &dialog);
    void RunReport(bool print);
    void ChangeSelected();

    TqComputedRows *FTreeRows = nullptr;
    TqComputedRows *FListRows = nullptr;
    TStaffData FData;
    bool FOpened = false;
    QImage FPhoto;
    TStaffCardDlg *FCardDialog = nullptr;
};
