#pragma once
#include "till-config/StaffCards.h"

#include <QDialog>
#include <QImage>
#include <functional>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Fills a combo with the ledger accounts that are not deleted ("<number> <text>", data N_NR),
// after an empty entry of data 0.
void FillStaffAccounts(QComboBox &combo);

// "Staff Group": description, ledger account, discount and valid-until of a staff group.
class TStaffGrpDlg : public QDialog {
public:
    explicit TStaffGrpDlg(QWidget *parent = nullptr);
    // The description box takes no more than the groups table holds.
    void FitTo(const TStaffData &data);
    void SetGroup(const TStaffGroup &group);
    // The dialog's values into `group` (its ID kept).
    void GetGroup(TStaffGroup &group) const;
    // OK: description, account and a discount other than 0 are required; then OnSave runs.
    void OkButtonClick();
    int AccID() const { return FAccID; }
    // Stores what the dialog holds at OK; false (the refusal shown) keeps it open as it is.
    std::function<bool()> OnSave;

    QLineEdit *NameEdit = nullptr;
    QComboBox *AccountCombo = nullptr;
    QDoubleSpinBox *DiscountEdit = nullptr;
    QDateEdit *ValidDate = nullptr;

private:
    int FAccID = 0;
};

// "Staff Card": card number, names, group, account, discount, valid-until and photo of a card.
class TStaffCardDlg : public QDialog {
public:
    TStaffCardDlg(const std::vector<TStaffGroup> &groups, QWidget *parent = nullptr);
    // The card number and name boxes take no more than the cards table holds.
    void FitTo(const TStaffData &data);
    void SetCard(const TStaffCard &card);
    void GetCard(TStaffCard &card) const;
    // Takes the group's account, discount and valid-until as the card's defaults.
    void SetGroupDefaults(const TStaffGroup &group);
    void SetPhoto(const QImage &photo);
    const QImage &Photo() const { return FPhoto; }
    // A card read while the dialog is open; one longer than the box holds is refused, the
    // dialog saying why.
    void SetCardNumber(const QString &cardNumber);
    // OK: card number, name, surname, group and account are required, in this order; then
    // OnSave runs.
    void OkButtonClick();
    void AddPhotoClick();
    void ErasePhotoClick();
    int GroupID() const { return FGroupID; }
    int AccID() const { return FAccID; }
    bool ImageChanged() const { return FImageChanged; }

    // Fills a picture with a photo; true when it did. Without it "Add" beeps.
    std::function<bool(QImage &picture)> OnGetImage;
    // Stores what the dialog holds at OK; false (the refusal shown) keeps it open as it is.
    std::function<bool()> OnSave;

    QLineEdit *CardEdit = nullptr, *NameEdit = nullptr, *MidNameEdit = nullptr, *SurnameEdit = nullptr;
    QComboBox *GroupCombo = nullptr, *AccountCombo = nullptr;
    QDoubleSpinBox *DiscountEdit = nullptr;
    QDateEdit *ValidEdit = nullptr;
    QLabel *Image = nullptr;
    QPushButton *AddButton = nullptr, *EraseButton = nullptr;

private:
    // The card's group, account, discount and valid-until.
    void ShowTerms(int groupID, int accountID, Money discount, const QDate &validUntil);
    void ShowPhoto();
    QImage FPhoto;
    int FGroupID = 0;
    int FAccID = 0;
    bool FImageChanged = false;
};
