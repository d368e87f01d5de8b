#pragma once
#include "foundation/QBits.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <functional>
#include <memory>

class QCheckBox;
class TDamageNote;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QAbstractButton;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TAccessItemList;
class TCardInfo;
class TCardInfoEditor;
class TCardsInfoList;
class TCheckTreeList;
class TFramePosValidity;
class TJobList;
class TPersonnelGroup;
class TPersonnelGroupList;
class TSchedulerFrame;
class TUserInfo;

// A place of the client database's Gemeente.DB; ID -1 for a place typed in the dialog.
struct TUserPlace {
    int ID = 0;
    int CountryID = 0;
    QString PostNr;
    QString Name;
};

// A country of Countrys.DB; ID -1 for a country typed in the dialog, stored on OK.
struct TUserCountry {
    int ID = 0;
    QString Name;
};

// "User": edits one user's log-on data and group, personal data with place and country lookups,
// photo, salary and part-time data, jobs, cash-up accounts, stations, automation sites, access
// locks, schedule, identifiers and, for regional managers, their own stations. Choosing a group
// copies the group's defaults. The users page makes one editor and reuses it for every user.
class TUserInfoEditor : public QDialog {
public:
    explicit TUserInfoEditor(QWidget *parent = nullptr);
    ~TUserInfoEditor() override;

    // Edits the user in place, his chosen stations included; true when confirmed and `save`
    // stored him. A save that raises is shown and the editor stays open with what was entered.
    // Identifiers that "Add..." stored, with the stations of their holder, stay stored whatever
    // the answer.
    bool Change(TUserInfo &user, const std::function<void()> &save = {});
    // Answers whether a log-on name is still free; asked only for a name that changed.
    std::function<bool(const QString &name)> OnValidateLoginName;
    // Identifier codes show only to users who may change users.
    bool ShowCardCodes = true;

    // The group chosen for the last new user, for the whole process (0: none).
    static int LastUserGroup;

    void OkButtonClick();
    // Loads a picture file into the photo; a file that does not decode is reported and changes
    // nothing. False then.
    bool LoadPhotoFromFile(const QString &fileName);
    void ErasePhoto();
    void AddCard();
    void ChangeCard();
    void EraseCard();
    // The group entry's defaults into the controls, as choosing it does.
    void GroupChanged();

    const QList<TUserPlace> &Places() const { return FPlaces; }
    const QList<TUserCountry> &Countries() const { return FCountries; }
    const QImage &Picture() const { return FPicture; }
    QList<TCardInfo *> UserCards() const { return FUserCards; }

    QTabWidget *Pages = nullptr;
    QLineEdit *NameEdit = nullptr, *PasswordEdit = nullptr, *SysNameEdit = nullptr;
    QComboBox *GroupCombo = nullptr;
    QLineEdit *FirstNameEdit = nullptr, *MiddleNameEdit = nullptr, *LastNameEdit = nullptr, *AddressEdit = nullptr;
    QLineEdit *PostCodeEdit = nullptr;
    QComboBox *PlaceCombo = nullptr, *CountryCombo = nullptr;
    QLineEdit *PhoneEdit = nullptr, *GsmEdit = nullptr, *PartnerEdit = nullptr, *ChildrenEdit = nullptr;
    QDateEdit *BirthDateEdit = nullptr, *WeddingDateEdit = nullptr, *HireDateEdit = nullptr, *ValidUntilEdit = nullptr;
    QCheckBox *MarriedCheck = nullptr;
    QLabel *PhotoLabel = nullptr;
    TDamageNote *PhotoDamageNote = nullptr;   // in the photo's place when the stored one is damaged
    QToolButton *GetPhotoButton = nullptr;
    QPushButton *ErasePhotoButton = nullptr;
    QDoubleSpinBox *SalaryEdit = nullptr, *CostEdit = nullptr, *AdditSalaryEdit = nullptr;
    QCheckBox *CommissionsCheck = nullptr, *PartTimeCheck = nullptr;
    QDoubleSpinBox *HoursEdit = nullptr, *PercentEdit = nullptr;
    TCheckTreeList *JobTree = nullptr, *AutomationTree = nullptr, *AccessTree = nullptr;
    QComboBox *OverAccountCombo = nullptr, *ShortAccountCombo = nullptr;
    TFramePosValidity *Stations = nullptr, *RomStations = nullptr;
    TSchedulerFrame *Schedule = nullptr;
    QTableWidget *CardGrid = nullptr;
    QPushButton *AddCardButton = nullptr, *ChangeCardButton = nullptr, *EraseCardButton = nullptr;
    QDialogButtonBox *Buttons = nullptr;

private:
    void FillGroups();
    void LoadLookups();
    // The text boxes take no more than Users.DBF's columns hold.
    void FitToUsersTable();
    void FillControls();
    // The controls into the user; a new user takes its ID. False when no ID could be taken.
    bool WriteControls();
    int StoreTypedCountry(const QString &name);
    void ApplyGroup(const TPersonnelGroup &group);
    // The managers' tab for the chosen group; on filling, never for a user without ID.
    void ShowManagersTab(bool filling);
    bool MayEditManagersStations() const;
    void PartTimeToggled(bool checked);
    void HoursEdited(double hours);
    void PercentEdited(double percent);
    void PostCodeEdited(const QString &text);
    void PlaceChosen(int index);
    void FillPlaces(const QString &postCodePrefix);
    void SelectCountry(int countryID);
    void ShowPicture();
    void FillCardGrid();
    TCardInfo *FocusedCard() const;
    TCardInfoEditor &CardEditor();

    TPersonnelGroupList *FGroups;      // shared, held while the dialog lives
    TCardsInfoList *FAllCards;         // shared, held while the dialog lives
    QList<TCardInfo *> FUserCards;     // the edited user's identifiers, owned by FAllCards
    std::unique_ptr<TAccessItemList> FAutoSites, FAccessLocks;
    std::unique_ptr<TJobList> FJobs;
    QList<TUserPlace> FPlaces;
    QList<TUserCountry> FCountries;
    QString FClientsFolder;
    QStandardItemModel *FPlaceModel = nullptr;
    std::unique_ptr<TCardInfoEditor> FCardEditor;
    TUserInfo *FUserInfo = nullptr;
    std::function<void()> FSave;
    bool FIsNew = false;    // an identifier added before OK gives the new user its ID early
    QImage FPicture;
    QString FPictureDamage;   // why the stored photo did not load
    bool FManagersTabShown = false;
    QByteArray FShownStations;   // the stations as the editor showed them on opening
    QByteArray FShownState;      // every control as the editor showed it on opening
    bool FUpdating = false;   // the part-time fields are being set by the dialog
};
