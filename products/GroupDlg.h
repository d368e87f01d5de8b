#pragma once
#include "core/FormTallricDialog.h"
#include "foundation/Money.h"

#include <QColor>
#include <QComboBox>
#include <QList>
#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TAccountLookup;
class TGroupData;
class TGroupsList;

// A key colour chooser: the standard colours, the colours met so far, and "more colors", which
// asks for any colour.
class TGroupColorBox : public QComboBox {
public:
    explicit TGroupColorBox(QWidget *parent = nullptr);
    QColor Color() const;
    // Chooses the colour, adding it to the list when it is not there yet.
    void SetColor(const QColor &color);
    // Asks the user for a colour ("more colors"); tests answer it.
    std::function<QColor(const QColor &current)> AskColor;

private:
    void Chosen(int index);
    int FLastIndex = -1;
};

// "Group Information": adds or changes one product group. OK writes the group's record into
// GROUPS.DBF (a new group gets its key there) and its dimensions into GroupDim.dbf, then the
// group object; Cancel, and a save that fails, leave both as they were. Values the dialog does not
// show (printers and business units that are not listed, amounts finer than it shows, accounts
// not in the account list) are written back as they were read while their control is untouched.
class TGroupDlg : public TFormTallricDialog {
public:
    // `groups` null: the program's group list, whose format flags say which fields the table has.
    explicit TGroupDlg(QWidget *parent = nullptr, TGroupsList *groups = nullptr);
    ~TGroupDlg() override;

    // A new group: ID 0, its parent set. True when it was stored (it then has its key and ID).
    bool Add(TGroupData &group);
    // True when the group was changed and stored.
    bool Change(TGroupData &group);

    // ---- the parts Add and Change are made of ----
    // Fills the controls from the group, as the dialog shows it.
    void LoadGroup(TGroupData &group, bool newGroup);
    // What "OK" does: the checks (a name; a business unit where the table has them; a readable
    // upmark), which focus the control and beep on failure, then the save. True when the dialog
    // may close; a failed save is shown and keeps it open. A stored group that OK finds unchanged
    // is not written, and the dialog closes as cancelled.
    bool TryAccept();
    // The business-unit mask the ticks give, with the units not listed as they were read.
    qint64 BusinessUnitMask() const;

    TGroupData *GroupData = nullptr;
    bool RetailUsed = false;
    qint64 BU = 0;
    bool NewGroup = false;
    bool ProductInGroup = false;
    std::array<Money, 8> Prices{};   // working prices of levels 1 to 8, VAT included

    QLineEdit *NameEdit;
    QLabel *UnitsLabel;
    QComboBox *UnitsBox;
    QLabel *CourceLabel;
    QComboBox *CourceBox;
    QCheckBox *ExportBox, *FashionBox, *HiddenBox, *MessageBox;
    TGroupColorBox *BackgroundBox, *ForegroundBox;
    QTabWidget *Tabs;
    QWidget *AccountsTab, *PricesTab, *PrintersTab, *BusinessUnitsTab, *DimensionsTab;
    TAccountLookup *SaleAccount, *VatAccount;
    QComboBox *VatBox;
    QLineEdit *UpmarkEdit;
    QTableWidget *PriceGrid;   // rows: levels 1 to 8; columns "Price level", "Incl. VAT", "Excl. VAT"
    QListWidget *PrintersList, *BusinessUnitsList, *DimensionsList;
    QPushButton *OKButton, *CancelButton;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillLists();
    void ShowPrices();
    void PriceEdited(int row, int column);
    void ShowDimensionsTab();
    bool ProductsInGroup(const QString &key) const;
    QList<int> CheckedIDs(const QListWidget *list) const;
    void CheckIDs(QListWidget *list, const QList<int> &ids);
    void Refuse(QWidget *control, const QString &reason);
    bool SaveGroup(TGroupData &work);

    TGroupsList *FGroups;
    QString FDataPath, FRetailPath;
    bool FUpdatingPrices = false;
    // What the controls showed when the group was loaded, to tell untouched values.
    QList<int> FLoadedPrinters, FLoadedUnits, FLoadedDimensions;
    bool FLoadedFashion = false;
    QString FLoadedUpmark;
    bool FNothingWritten = false;   // the last TryAccept found nothing changed
    bool FSaleAccountTouched = false, FVatAccountTouched = false;
};
