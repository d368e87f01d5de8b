#pragma once
#include "core/FormTallricDialog.h"
#include "foundation/Money.h"
#include "products/SeekMode.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class TTable;
class TSeekClientResults;

// What sales code learns of the chosen client.
struct TClientSaleInfo {
    int ID = 0;
    QString Name;       // the display name: surname, and for a person a blank and the first name
    Money Discount;     // percent
    int Account = 0;    // the financial ledger account
};


// Seek texts lose their blanks and are compared in upper case; numbers also lose "-", "(" and ")".
QString Str2SeekStr(const QString &text);
QString NumStr2SeekStr(const QString &text);

// The criteria of one seek; empty texts and 0 impose nothing.
struct TClientSeekValues {
    QString Surname, Name;
    int ClType = 0;
    int BirthDay = 0, BirthMonth = 0, BirthYear = 0;
    QString Passport;
    int Sex = -1;           // -1 any, 0 female, 1 male, 2 company
    QString Address, Place, PostCode;
    int CountryID = 0;
    QString Phone, GSM;

    // The birthday box's text: day, month and year split at the date separator and blanks; a
    // piece that is no number (or missing) gives 0.
    void SetBirthday(const QString &text, QChar dateSeparator);
};

// One row of Cliens.DB against the criteria (deleted clients never pass). The table is read by
// field position, as the access-control program lays it out.
class TClientSeekMatcher {
public:
    explicit TClientSeekMatcher(const TClientSeekValues &values);
    // Binds the matcher to the table's fields (once per open table).
    void Bind(TTable &table);
    bool CheckRecord(TTable &table) const;

private:
    TClientSeekValues FValues;
    int FDeletedField = -1;
};

// The "Seek Client" dialog: scans Cliens.DB row by row for clients matching the criteria, keeping
// the window usable between rows so that "Stop" works, and hands back one client or several.
class TSeekClientDlg : public TFormTallricDialog {
public:
    explicit TSeekClientDlg(QWidget *owner = nullptr, const QString &clientsDatabase = QStringLiteral("KMData"));
    ~TSeekClientDlg() override;

    // Single mode: the chosen client's ID, 0 when the dialog was closed otherwise.
    int Seek();
    // Multiple mode: on OK adds the ID of every selected row to `list` and answers true.
    bool SeekMultiple(QList<int> &list);
    // Only companies are found while set (the box checked and disabled).
    void SetCompanyOnly(bool value);
    void GetSelectedInfo(TClientSaleInfo &info) const;
    QString GetSelectedClientName() const;

    // "Find now": the whole table against the criteria of the controls.
    void FindNow();
    void StopSeek() { StopIt = true; }
    void NewSearch();
    // "Select": the focused row's client; closes with OK (beeps without a row).
    void SelectClient();
    // "More Info...": the focused client in the shared client editor, as a view.
    void MoreInfo();
    // Criteria as the controls hold them now.
    TClientSeekValues MakeSearchTemplate() const;

    int ClientID() const { return FClientID; }
    const QString &ClientName() const { return FClientName; }
    int ClientAccount() const { return FAccount1; }
    TSeekMode SeekMode() const { return FSeekMode; }
    bool CanSeek() const;
    bool Seeking() const { return FSeeking; }
    int ResultCount() const;
    // The result row's client ID.
    int ResultClientID(int row) const;
    // Called with the progress while seeking (tests stop a seek there).
    std::function<void(int percent)> OnProgress;

    QLineEdit *SurnameEdit() const { return FSurname; }
    QLineEdit *NameEdit() const { return FName; }
    QLineEdit *BirthdayEdit() const { return FBirthday; }
    QLineEdit *PassportEdit() const { return FPassport; }
    QLineEdit *AddressEdit() const { return FAddress; }
    QLineEdit *PlaceEdit() const { return FPlace; }
    QLineEdit *PostCodeEdit() const { return FPostCode; }
    QLineEdit *PhoneEdit() const { return FPhone; }
    QLineEdit *GSMEdit() const { return FGSM; }
    QComboBox *ClientTypeBox() const { return FClientType; }
    QComboBox *CountryBox() const { return FCountry; }
    QCheckBox *CompanyBox() const { return FCompany; }
    QCheckBox *MaleBox() const { return FMale; }
    QCheckBox *FemaleBox() const { return FFemale; }
    QTableView *ResultGrid() const { return FGrid; }
    QPushButton *FindButton() const { return FFindButton; }
    QPushButton *StopButton() const { return FStopButton; }
    QPushButton *SelectButton() const { return FSelectButton; }
    QPushButton *MoreInfoButton() const { return FMoreInfoButton; }
    QGroupBox *ResultGroup() const { return FResultGroup; }

protected:
    void done(int result) override;

private:
    void OpenTables(const QString &clientsDatabase);
    void CompanyChanged();
    void ShowResults(bool show);
    void UpdateButtons();
    int FocusedRow() const;

    std::unique_ptr<TTable> FClients;
    QByteArray FClientsStamp;   // Cliens.DB as last read
    TSeekClientResults *FResults = nullptr;
    QLineEdit *FSurname, *FName, *FBirthday, *FPassport, *FAddress, *FPlace, *FPostCode, *FPhone, *FGSM;
    QLabel *FSurnameLabel, *FNameLabel, *FBirthdayLabel, *FPassportLabel;
    QComboBox *FClientType, *FCountry;
    QCheckBox *FCompany, *FMale, *FFemale;
    QPushButton *FFindButton, *FStopButton, *FNewButton, *FCloseButton, *FMoreInfoButton, *FSelectButton;
    QGroupBox *FResultGroup;
    QTableView *FGrid;
    QProgressBar *FProgress;
    bool StopIt = false;
    bool FSeeking = false;
    bool FCompanyOnly = false;
    bool FTablesOpen = false;
    TSeekMode FSeekMode = smSingle;
    int FClientID = 0;
    QString FClientName;
    int FAccount1 = 0;
};

// The seek made, shown and freed here. `clientKind` 1 seeks companies only, 0 without the company
// condition, each with the box hidden; below 0 the box is left to the user. The chosen client's ID,
// 0 when cancelled.
int ExpSeekClientDialog(QWidget *owner, int clientKind, const QString &clientsDatabase = QStringLiteral("KMData"));
// The chosen client's ID with its first-name field in `clientName`; 0 (the name untouched) when
// cancelled.
int SeekClientName(QWidget *owner, QString &clientName);
// The chosen client for a sale; false when cancelled.
bool SeekClientForSale(QWidget *owner, TClientSaleInfo &info);
