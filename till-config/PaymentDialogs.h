#pragma once
#include "core/FormTallricDialog.h"
#include "foundation/DBQUtils.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <array>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class TField;
class TFramePosValidity;
class TTable;
class TTableChange;

// The fields the payment dialogs edit. PAYMENTS.DBF is reached by field position (its order is
// the format), PAYGROUP.DBF by name; UNITTYPES by name in both.
enum TPaymentDlgField : int {
    pfFixCost, pfFixPercent, pfName, pfBuyValue, pfBuyRound, pfSellValue, pfSellRound, pfRetVal,
    pfStart, pfEnd, pfFinAccount, pfCash, pfIntSale, pfBuyPercent, pfBuyAccount, pfVatPercent,
    pfCorrBuy, pfCorrPercent, pfCorrVat, pfCorrSale, pfDeleted, pfID, pfPayType, pfGroupID,
    pfValidFrom, pfValidUntil, pfCopies, pfExtraLines, pfEndDiff, pfDiffPercent, pfInvoiceNotes,
    pfDrawerOpen, pfAllowCorrection, pfAnnulLocal, pfUnitTypes, pfUnit1,
    pfFieldCount = pfUnit1 + 20
};

// "Payment method" and "Payment group": edit one row of PAYMENTS.DBF or PAYGROUP.DBF in place.
// Controls of fields the table lacks are off. The row is posted first; the stations (PAYVALID.DBF
// or PAYGRPVALID.DBF) and, for a method, its key look in FUNCIMG.DBF follow only a stored row.
class TPaymentRecordDlg : public TFormTallricDialog {
public:
    ~TPaymentRecordDlg() override;

    // A new row with the defaults (a method in `groupID` when that is not 0); false when the
    // table cannot be opened (an error box says why).
    bool PrepareNew(int groupID = 0);
    // The row `id` read and held for editing, waiting LockWaitMs for another program's hold;
    // false when it is not there or stays held.
    bool PrepareChange(int id);
    // What "OK" does: an empty name keeps the dialog open; the row, its stations and a method's
    // key look are written as one change; a failed save writes none of them, shows "Can not
    // save record. Reason: ..." and keeps the row in editing. The stored ID, or 0.
    int Save();
    // Gives up the row being edited.
    void CancelEdit();

    bool IsMethod() const { return FMethod; }
    int RecordID() const { return FID; }
    TTable &Table() const { return *FTable; }
    // The field of the table, or null when the table lacks it.
    TField *Field(TPaymentDlgField field) const;
    // The characters the text field holds; 0 when the table has none.
    int TextWidth(TPaymentDlgField field) const;
    int LockWaitMs = OPENLOCKWAIT;

    QLineEdit *NameEdit = nullptr;
    QComboBox *RetValBox = nullptr;
    QDateEdit *ValidFromEdit = nullptr, *ValidUntilEdit = nullptr;
    QComboBox *GroupBox = nullptr;        // methods only
    QLineEdit *InvoiceNotesEdit = nullptr;   // methods only
    QButtonGroup *Kinds = nullptr;
    QDoubleSpinBox *BuyValueEdit = nullptr, *BuyRoundEdit = nullptr, *SellValueEdit = nullptr, *SellRoundEdit = nullptr;
    QDoubleSpinBox *FixCostEdit = nullptr, *FixPercentEdit = nullptr;
    QComboBox *StartBox = nullptr, *EndBox = nullptr;
    QSpinBox *CopiesEdit = nullptr, *ExtraLinesEdit = nullptr;
    QDoubleSpinBox *DiffEdit = nullptr;   // methods only, like the two below
    QRadioButton *DiffPercentButton = nullptr, *DiffAmountButton = nullptr;
    QCheckBox *IntSaleBox = nullptr, *CashBox = nullptr, *DrawerOpenBox = nullptr, *AllowCorrectionBox = nullptr,
              *AnnulLocalBox = nullptr;
    QDoubleSpinBox *BuyPercentEdit = nullptr, *VatPercentEdit = nullptr, *CorrPercentEdit = nullptr;
    // Financial, purchase, correction for purchase, for VAT and for sale.
    std::array<QComboBox *, 5> AccountBoxes{};
    std::array<QDoubleSpinBox *, 20> CoinEdits{};     // methods only
    std::array<QCheckBox *, 20> BanknoteBoxes{};      // methods only
    TFramePosValidity *Stations = nullptr;

protected:
    TPaymentRecordDlg(bool method, QWidget *parent, const QString &dataFolder);
    // Shows the prepared dialog: the saved ID, 0 when not prepared or cancelled.
    int Run(bool prepared);
    // Copies the group's values onto the method's row (methods only); 0 copies nothing.
    void CopyGroup(int groupID);

private:
    void BuildControls();
    bool OpenTables();
    void FillLookups();
    void RecordToControls();
    void ControlsToRecord();
    void LoadStations(int id, bool fromGroup);
    bool DiffAvailable() const;
    void BanknoteToggled(int coin, bool checked);
    void ReportSaveFailure(const QString &message, bool warning);
    // The look of the method's key in FUNCIMG.DBF, given to the change.
    void StageKeyLook(int id, TTableChange &change);
    QList<QVariant> RecordValues() const;
    // After a save that did not go through: the row in editing again with `values`.
    void ResumeEdit(const QList<QVariant> &values);

    bool FMethod;
    QString FDataFolder;
    std::unique_ptr<TTable> FTable;
    std::unique_ptr<TTable> FFuncImg;
    bool FIsNew = false;
    int FID = 0;
    bool FFilling = false;
    QHash<int, QString> FGroupNames;   // every group read, offered or not
};

// "Payment method".
class TPaymentDlg : public TPaymentRecordDlg {
public:
    // `dataFolder`: where the tables lie (empty: the data module's data folder).
    explicit TPaymentDlg(QWidget *parent = nullptr, const QString &dataFolder = {});
    // A new method in the group (0: none): its ID, 0 when cancelled or not started.
    int AddNew(int groupID);
    // True when the method was saved.
    bool Change(int id);
    // The group chosen in the dialog: its values become the method's (name and ID stay).
    void ChooseGroup(int groupID) { CopyGroup(groupID); }
};

// "Payment group".
class TPayGroupDlg : public TPaymentRecordDlg {
public:
    explicit TPayGroupDlg(QWidget *parent = nullptr, const QString &dataFolder = {});
    int AddNew();
    bool Change(int id);
};
