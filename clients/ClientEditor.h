#pragma once
#include "clients/ClientDBData.h"
#include "core/FormTallricDialog.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTimeEdit;
class QToolButton;
class TAccountLookup;
class TClientInfoTab;
class TClientMailingTab;
class TClientPhotoTab;
class TClientRelationsTab;
class TDmReferenceData;
class TFramePosValidity;
class TPosList;

// A VAT number as typed: blanks and, after the two leading characters, everything but digits are
// ignored; an empty number and one of another country than "BE" pass. A Belgian number is nine
// digits (seven and a check of two) or ten beginning with 0 or 1 (eight and a check of two); the
// check is 97 minus the leading digits modulo 97.
bool CheckVatNumber(const QString &text);
bool CheckBelgianVAT(const QString &digits);

// The option tabs' tags in the order the setting lists them: pieces split at "," and ";", those that
// are no number ignored; none gives tab 1 alone.
QList<int> ClientTabOrder(const QString &setting);

// Where the editor finds its tables: database names of the data module, or folders.
struct TClientEditorDatabases {
    QString Clients = QStringLiteral("KMData");
    QString Log = QStringLiteral("LOGDATA");
    QString Main = QStringLiteral("DRAVIK");
    QString Retail = QStringLiteral("RETAIL");
    // The stations of the "Validity" tab; null: the data module's.
    const TPosList *Stations = nullptr;
};

// The "Client" dialog: one client of the client database, a private person or a company, edited
// on a copy of its row that goes back to the table only on OK. One instance is shared through
// GetClientEditor and ReleaseClientEditor.
class TClientEditor : public TFormTallricDialog {
public:
    enum TTab { tabSales = 1, tabAccess, tabPhoto, tabInfo, tabMailing, tabDelivery, tabRelations, tabValidity };
    // The access flags of Flags.
    enum TFlag { cfDisabled = 1, cfBlocked = 2, cfWatch = 4, cfBadPhoto = 16, cfBadDocuments = 32, cfSeeManager = 64 };

    explicit TClientEditor(QWidget *owner = nullptr, const TClientEditorDatabases &databases = {});
    ~TClientEditor() override;

    // The client shown; after OK the stored client's ID.
    int ClientId = 0;

    // A new person (or company); the modal result. `blackList` has no effect. `initValidity`: the
    // station bits (station n is bit n - 1) a new client starts with; none: the stations' default.
    int AddNew(bool privatePerson, bool blackList, std::optional<QList<int>> initValidity = std::nullopt);
    int Edit(int id, bool blackList);
    // The client shown without a way to store it: no OK, "Close" in place of "Cancel".
    int View(int id);

    // A card read while the dialog is open; true when it was used.
    bool CardRead(const QString &cardText);

    bool NewMode() const { return FNewMode; }
    bool PrivatePerson() const { return FPrivatePerson; }
    const TMemRecord &Record() const { return FRecord; }
    // The visible option tabs' tags, in order.
    QList<int> VisibleTabs() const;
    QString TabCaption(int tag) const;

    // The controls, for the pages that open the editor and for tests.
    QComboBox *TitleBox() const { return FTitle; }
    QLineEdit *FirstNameEdit() const { return FFirstName; }
    QLineEdit *SurnameEdit() const { return FSurname; }
    QLineEdit *CompanyNameEdit() const { return FCompanyName; }
    QLineEdit *VatNumberEdit() const { return FVatNumber; }
    QLineEdit *CardEdit() const { return FPrivatePerson ? FCardPerson : FCardCompany; }
    QLineEdit *ContactEdit() const { return FPrivatePerson ? FContactPerson : FContactCompany; }
    QCheckBox *FlagBox(TFlag flag) const;
    QDateEdit *BlockedDate() const { return FBlockedDate; }
    QComboBox *CountryBox() const { return FPrivatePerson ? FCountryPerson : FCountryCompany; }
    QComboBox *PostCodeBox() const { return FPrivatePerson ? FPostCodePerson : FPostCodeCompany; }
    QComboBox *PlaceBox() const { return FPrivatePerson ? FPlacePerson : FPlaceCompany; }
    QComboBox *ClientGroupBox() const { return FClientGroup; }
    QLabel *SecurityIcon() const { return FSecurityIcon; }
    QListWidget *PaymentList() const { return FPayments; }
    QTabWidget *Tabs() const { return FTabs; }
    TClientPhotoTab *PhotoTab() const { return FPhotoTab; }
    TClientInfoTab *InfoTab() const { return FInfoTab; }
    TClientMailingTab *MailingTab() const { return FMailingTab; }
    TClientRelationsTab *RelationsTab() const { return FRelationsTab; }
    TFramePosValidity *ValidityFrame() const { return FValidityFrame; }
    QLineEdit *DeliveryAddressEdit() const { return FDeliveryAddress; }
    QComboBox *DeliveryPostCodeBox() const { return FDeliveryPostCode; }
    QComboBox *DeliveryPlaceBox() const { return FDeliveryPlace; }
    QComboBox *DeliveryCountryBox() const { return FDeliveryCountry; }
    // The document accounts: order amount and discount, delivery amount and discount, invoice
    // amount, discount, purchase and overhead.
    TAccountLookup *DocumentAccount(int index) const { return FDocAccounts.at(size_t(index)); }
    // "Copy from client address".
    void CopyClientAddress();

    void accept() override;

    // A control bound to a field of the working record.
    struct TBinding;

protected:
    // The class of the client database module; made once, when the dialog is first shown.
    virtual std::unique_ptr<TDmClientDBData> GetClientDbDataClass();

private:
    int Prepare(int id, bool isNew);
    void CreateModules();
    void BuildPersonPage(QWidget *page);
    void BuildCompanyPage(QWidget *page);
    QWidget *BuildSalesTab();
    QWidget *BuildAccessTab();
    QWidget *BuildDeliveryTab();
    QWidget *BuildValidityTab();
    void PlaceTabs();
    void LoadTabs();
    void LoadValidity();
    QWidget *ContactBox(QLineEdit *&edit);
    void ApplyTabSetting();
    void FillLookups();
    void FillControls();
    void LoadPlace(QComboBox &postCode, QComboBox &place, const QString &postText, const QString &placeText, int country);
    // Shows the name of `id` in `box` (the number itself when `table` does not hold it) and
    // remembers both, so that a box left as shown keeps the stored ID.
    void ShowLookup(QComboBox &box, TTable &table, int id);
    // The ID a lookup box stands for: the stored one while its text is as shown, else what
    // `lookUp` gives for the typed name.
    int LookupID(const QComboBox &box, const std::function<void(int &id, const QString &name)> &lookUp) const;
    void PlaceChosen(QComboBox &from, QComboBox &to, QComboBox *country);
    void ShowContact();
    void SeekContact();
    void NewContact();
    void FlagsChanged(QCheckBox *changed);
    void ShowGroupPicture();
    void LoadIcon();
    void ClearIcon();
    bool CheckInput();
    // The typed lookup values as IDs in `record`, new ones given to the save's change.
    void SaveReferenceTables(TMemRecord &record, TTableChange &change);
    bool SaveClientTable();
    QList<TBinding> &ShownBindings();

    TClientEditorDatabases FDatabases;
    std::unique_ptr<TDmClientDBData> DbData;
    std::unique_ptr<TDmReferenceData> DmReferenceData;
    TMemRecord FRecord;
    TMemRecords FTitles;
    bool FNewMode = false;
    bool FPrivatePerson = true;
    bool FViewOnly = false;
    bool ClPictChanged = false;
    std::optional<QList<int>> FInitValidity;
    int FContactID = 0;
    QList<int> FTabOrder;
    std::array<bool, 9> FTabAllowed{};

    QStackedWidget *FPages;
    QWidget *FPersonPage, *FCompanyPage;
    QTabWidget *FTabs;
    std::array<QWidget *, 9> FTabPages{};
    QList<TBinding> FCommon, FPerson, FCompany;

    QComboBox *FTitle, *FNationality, *FLanguage, *FCountryPerson, *FCountryCompany, *FPostCodePerson, *FPlacePerson,
        *FPostCodeCompany, *FPlaceCompany, *FClientGroup, *FMailingType, *FPriceLevel1, *FPriceLevel2;
    QLineEdit *FFirstName, *FPrename, *FSurname, *FCompanyName, *FVatNumber, *FCardPerson, *FCardCompany,
        *FContactPerson, *FContactCompany;
    QCheckBox *FVatIncluded;
    std::array<QCheckBox *, 7> FDays{};
    QListWidget *FPayments;
    TAccountLookup *FAccount1, *FAccount2;
    QCheckBox *FDisabled, *FWatch, *FBlocked, *FSeeManager, *FBadPhoto, *FBadDocuments;
    QDateEdit *FBlockedDate;
    QLabel *FSecurityIcon, *FGroupIcon, *FBadPhotoIcon, *FBadDocumentsIcon, *FSeeManagerIcon, *FClientIcon, *FGroupPicture;
    QLabel *FVisitAmount, *FMoneyCredit, *FMoneySpend;
    TClientPhotoTab *FPhotoTab;
    TClientInfoTab *FInfoTab;
    TClientMailingTab *FMailingTab;
    TClientRelationsTab *FRelationsTab;
    TFramePosValidity *FValidityFrame;
    QLineEdit *FDeliveryAddress;
    QComboBox *FDeliveryPostCode, *FDeliveryPlace, *FDeliveryCountry;
    std::array<TAccountLookup *, 8> FDocAccounts{};
    std::array<int, 8> FLoadedAccounts{};
    QByteArray FShownStations;   // the stations as the editor showed them
    struct TShownLookup {
        int ID = 0;
        QString Text;
    };
    std::map<const QComboBox *, TShownLookup> FShownLookups;
    bool FNothingChanged = false; // the last OK found nothing to write
};

// The shared editor, made on first use; every call adds a reference. Raises when its tables do
// not open.
TClientEditor *GetClientEditor();
// Gives one reference back; the last frees the editor.
void ReleaseClientEditor();
// The shared editor's references (0 when there is none).
int ClientEditorReferences();
