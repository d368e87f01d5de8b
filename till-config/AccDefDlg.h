#pragma once
#include "core/Accounts.h"
#include "core/FormTallricDialog.h"

#include <QList>
#include <QPair>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableWidget;
class TAccSelectDlg;
class TFramePosValidity;
class TTable;
class TTableChange;

// One linked-account field of the account dialog: the account as "number - description", " X "
// to clear it and an ellipsis that picks an account.
class TLinkedAccountField : public QWidget {
public:
    TLinkedAccountField(QWidget *parent = nullptr);
    QLineEdit *Text = nullptr;
    QWidget *ClearButton = nullptr;
    QWidget *PickButton = nullptr;
};

// "Account " / "Account group": adds or changes one row of ACC_NR.DBF. A new account takes the
// defaults and the number prefix of its group. The stations are the account's validity.
class TAccDefDlg : public TFormTallricDialog {
public:
    // `table`: ACC_NR.DBF to write (empty: the data module's); `dataFolder`: where it lies.
    explicit TAccDefDlg(QWidget *parent = nullptr, TTable *table = nullptr, const QString &dataFolder = {});
    ~TAccDefDlg() override;

    // A new account (or group) under the group `parent`: its N_NR, 0 when cancelled or not saved.
    int AddNew(int parent, bool isGroup);
    // Changes the row `number`: true when it was found, edited and saved.
    bool Change(int number);

    // ---- the parts the dialog is built of ----
    // Before AddNew or Change shows it: a new record under `parent`, or the row `number` read and
    // held for editing (false when not there or locked).
    void PrepareNew(int parent, bool isGroup);
    bool PrepareChange(int number);
    // Saves what the dialog holds: the new row's N_NR (0 on failure) or whether the change posted.
    int SaveNew();
    bool SaveChange();
    // Gives up the held row.
    void CancelEdit();
    // The group's type, percentages and linked accounts, its number prefix for an empty number
    // and its stations; for no group the defaults. The record's group becomes `group`.
    void SetParentNode(int group);
    // What "OK" does: closes when the group has a description, or the account a number fitting
    // its group's prefix; otherwise that field takes the focus and the program beeps. Shown by
    // AddNew or Change, it saves first: a refused save is shown and the dialog stays open.
    void TryAccept();

    TAccountRecord &Record() { return FRecord; }
    const QString &NumberPattern() const { return FNumberPattern; }
    QLineEdit *NumberEdit() const { return FNumber; }
    QLabel *NumberLabel() const { return FNumberLabel; }
    QLineEdit *DescriptionEdit() const { return FText; }
    QComboBox *TypeBox() const { return FType; }
    QCheckBox *IntSaleBox() const { return FIntSale; }
    QLineEdit *GroupEdit() const { return FGroup; }
    TFramePosValidity *Stations() const { return FStations; }
    QStackedWidget *LinkPages() const { return FLinkPages; }
    QTableWidget *RecalcGrid() const { return FRecalc; }
    TAccSelectDlg &SelectDlg();
    // The account as "C_NR - C_TEXT"; empty for 0 or an unknown account.
    QString AccountText(int number);

private:
    // The number and text boxes take no more than the account table holds.
    void FitToTable();
    // The linked fields: which record field each shows.
    struct TLink {
        TLinkedAccountField *Field;
        int TAccountRecord::*Member;
    };
    void AddLink(class QFormLayout *form, const QString &caption, int TAccountRecord::*member);
    bool ReadRow(int number, TAccountRecord &record);
    // The stations of the row `number` into the tree (all of them for 0 or a kind that is off).
    void LoadStations(int number);
    void RecordToControls();
    void ControlsToRecord();
    void ShowLinks();
    void ChangeGroup();
    void LoadRecalc();
    QByteArray RecalcValue() const;
    void ShowCaptions(bool isGroup);
    void ReportSaveFailure(const QString &message);
    // The record's stations and its row (appended, or the one in edit), given to the change.
    void StageRecord(TTableChange &change, bool editing);

    TTable *FTable;
    QString FDataFolder;
    std::unique_ptr<TTable> FLookup;
    std::unique_ptr<TAccSelectDlg> FSelect;
    TAccountRecord FRecord;
    bool FIsNew = false;
    bool FSaveAtOk = false;   // shown by AddNew or Change: OK saves
    int FSavedNumber = 0;
    bool FHCDaily = false;
    QString FNumberPattern = QStringLiteral(".*");
    QList<QPair<int, int>> FRecalcAccounts;   // by grid row: VAT code and account

    QLabel *FNumberLabel;
    QLabel *FGroupLabel;
    QLineEdit *FNumber;
    QLineEdit *FText;
    QComboBox *FType;
    QDoubleSpinBox *FBuyPercent;
    QDoubleSpinBox *FVatPercent;
    QDoubleSpinBox *FCorrPercent;
    QCheckBox *FIntSale;
    QCheckBox *FRepSale;
    QLineEdit *FGroup;
    TFramePosValidity *FStations;
    QStackedWidget *FLinkPages;
    QTableWidget *FRecalc = nullptr;
    std::vector<TLink> FLinks;
};
