#pragma once
#include <QDialog>
#include <QImage>
#include <QString>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TAccountLookup;
class TRepCard;
class TRepGroup;

// The card reader's text is cut to this many characters before it is looked up or typed in.
constexpr int RepCardReaderLength = 10;

// The holder photos of representation cards: the folder "Images" of the data folder.
QString RepCardImageFolder();
// The path of a stored photo name inside `folder`; empty when the name is not one plain file name
// there (a separator, a drive, "." or ".."), so a name read from the table never reaches elsewhere.
QString RepCardPhotoPath(const QString &folder, const QString &photoName);
// Reads a picture file within the picture limits of the client editor; false (with the reason) when
// it does not decode or is too large.
bool LoadRepCardPicture(const QString &path, QImage &picture, QString *reason = nullptr);

// "Representation group": the name, default ledger account and valid-until date of a group.
class TRepGroupEditor : public QDialog {
public:
    explicit TRepGroupEditor(QWidget *parent = nullptr);

    // Shows the group, and on OK takes the values back and saves it through its owning list.
    // False on Cancel, or when the save failed (reported, the group as it was).
    bool Change(TRepGroup &group);

    QLineEdit *GroupNameEdit = nullptr;
    TAccountLookup *AccountLookup = nullptr;
    QDateEdit *ValidDateEdit = nullptr;
    QCheckBox *SelectBox = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;

private:
    void OkClick();
};

// "Representation card": holder, card number, group, account, validity, budget, photo and the
// usage statistics of a card. The card reader's text lands in "Card number:" while it is open.
class TRepCardEditor : public QDialog {
public:
    explicit TRepCardEditor(QWidget *parent = nullptr);
    ~TRepCardEditor() override;

    // Shows the card (it knows its owning list, a new one too), and on OK takes the values back
    // and saves it. False on Cancel, or when saving the photo or the card failed (reported, the
    // card as it was).
    bool Change(TRepCard &card);
    // The card reader's text goes into "Card number:".
    void OnCardEnter(const QString &cardText);

    QString ImagePath;
    bool CameraPresent = false;
    // Chooses a picture file for "Change photo"; the file dialog unless a test sets it.
    std::function<QString()> OnChoosePicture;

    QTabWidget *Tabs = nullptr;
    QComboBox *GroupCombo = nullptr;
    QToolButton *AddGroupButton = nullptr;
    QLineEdit *ClientEdit = nullptr;
    QLineEdit *CardEdit = nullptr;
    TAccountLookup *AccountLookup = nullptr;
    QDateEdit *ValidDateEdit = nullptr;
    QSpinBox *ExtraTicketsEdit = nullptr;
    QCheckBox *UseBgtCheckBox = nullptr;
    QCheckBox *PrnBgtCheckBox = nullptr;
    QLabel *BudgetLabel = nullptr;
    QDoubleSpinBox *BudgetEdit = nullptr;
    QLabel *StateLabel = nullptr;
    QLineEdit *StateEdit = nullptr;
    QAction *StateButton = nullptr;
    QPushButton *AddButton = nullptr;
    QPushButton *DelButton = nullptr;
    QPushButton *ResetButton = nullptr;
    QLabel *FirstVisitText = nullptr;
    QLabel *LastVisitText = nullptr;
    QLabel *ItemsUsedText = nullptr;
    QLabel *AmnUsedText = nullptr;
    QLabel *Image = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;

    // The picture shown in the photo box (null when none).
    const QImage &Picture() const { return FPicture; }
    // The pending photo name: empty (unchanged), a file name, or the erase marker.
    const QString &PendingPhotoName() const { return FPhotoFileName; }
    static constexpr const char *ErasedPhoto = "DELETED";

private:
    void ShowCard();
    void FillGroups();
    void GroupChanged();
    void AddGroupClick();
    void UseBudgetChanged();
    void StateButtonClick();
    void ChangePhotoClick();
    void ErasePhotoClick();
    void ResetClick();
    void OkClick();
    void TakeValues();
    void SetPicture(const QImage &picture);

    TRepCard *FCard = nullptr;
    bool FBudgetUpdated = false;
    QString FPhotoFileName;
    bool FResetStat = false;
    QImage FPicture;
};
