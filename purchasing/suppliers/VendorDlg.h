#pragma once
#include "core/FormTallricDialog.h"
#include "foundation/Money.h"
#include "purchasing/suppliers/SupplierTable.h"

#include <QVariant>
#include <map>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class TAccountLookup;
class TFramePosValidity;
class TTable;
class TTableChange;

// "Supplier Info": adds or changes one supplier of Vendors.DB in the stock folder, with its
// ordering scheme, conditions, accounts, stations and, where suppliers are mapped per business
// unit, its mapping. Everything is written on OK, as one change (a failure writes nothing and
// keeps the dialog open); Cancel writes nothing.
class TVendorDlg : public TFormCommonEditor {
public:
    explicit TVendorDlg(QWidget *owner = nullptr);
    ~TVendorDlg() override;

    // A new supplier: its number after OK, 0 after Cancel.
    int Add();
    // The supplier `id`: true after OK; false at once for a number not in the table.
    bool Change(int id);

    // Stores the supplier; an error keeps the dialog open with nothing written.
    bool CanCloseOnOk() override;

    int SupplierID() const { return FID; }
    QLineEdit *Edit(const QString &field) const;
    QLabel *Label(const QString &field) const;
    QRadioButton *ChannelButton(SupplierTable::TOrderChannel channel) const { return FChannel[channel]; }
    QCheckBox *DayBox(bool evenWeek, int day) const { return (evenWeek ? FEvenDays : FOddDays)[day]; }
    QCheckBox *PluginBox() const { return FPluginBox; }
    QComboBox *PluginList() const { return FPlugins; }
    QCheckBox *InUseBox() const { return FInUse; }
    QTabWidget *Sheets() const { return FSheets; }
    TFramePosValidity *PosFrame() const { return FPosFrame; }
    QWidget *MappingSheet() const { return FMappingSheet; }
    QTableWidget *MappingGrid() const { return FMapping; }
    // "Add new": a row for the supplier; the unit and mapped supplier are chosen in the grid.
    void AddMapping(int businessUnit = 0, int mappedSupplier = 0);
    void DeleteMapping();

    SupplierTable::TOrderScheme Scheme() const;
    void ShowScheme(const SupplierTable::TOrderScheme &scheme);

private:
    // What the dialog showed when it loaded the supplier: a value still showing it is not written.
    struct TShownValues {
        std::map<QString, QString> Texts;
        std::map<QString, int> Accounts;
        std::pair<bool, int> Plugin;    // checked, list entry
        QByteArray Stations;
        QList<QPair<int, int>> Mapping; // business unit, mapped supplier
    };

    void Prepare();
    bool Load(int id);
    TShownValues Shown() const;
    // False when nothing was changed and nothing written.
    bool Store();
    // Gives `change` the supplier's mapping rows as the grid holds them, in place of its stored ones.
    void StageMapping(TTable &mapping, TTableChange &change, int id);
    void FollowContactEdits();

    int FID = 0;
    bool FMappingOn = false;
    TShownValues FShown;
    Money FStandardDiscount;
    // Fields of the table, by name; an optional field missing from it is not here.
    std::map<QString, QLineEdit *> FEdits;
    std::map<QString, QLabel *> FLabels;
    QPlainTextEdit *FInfo;
    QComboBox *FCurrency;
    QCheckBox *FInUse, *FInternational, *FPreferred, *FPluginBox;
    QComboBox *FPlugins;
    QCheckBox *FOddDays[7], *FEvenDays[7];
    QRadioButton *FChannel[3];
    std::map<QString, TAccountLookup *> FAccounts;
    TFramePosValidity *FPosFrame;
    QTabWidget *FSheets;
    QWidget *FMappingSheet;
    QTableWidget *FMapping;
    QList<QPair<int, QString>> FUnits, FSuppliers;
};
