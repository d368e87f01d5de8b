#pragma once
#include "core/FormTallricDialog.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class TSalesIniFile;
class TSalesIniHelp;

// Adds a key to Sales.ini or changes one, with the key's value in every section of its group side
// by side, its help text and its show-to-user mark. Values go into the file in memory only; the
// page writes them back when it closes.
class TFormIniKeyEditor : public TFormTallricDialog {
public:
    // An empty key name adds a key. Without both group names the dialog has one row, the selected
    // section's. `help` may be null or closed: help texts are then shown empty and not stored.
    TFormIniKeyEditor(TSalesIniFile &file, const QString &keyName, const QString &prefix, const QString &base,
                      const QString &selectedSection, TSalesIniHelp *help, bool restricted, QWidget *owner = nullptr);

    // Runs the dialog, which saves at OK; true when it ended with OK.
    static bool AddEditKey(TSalesIniFile &file, const QString &keyName, const QString &prefix, const QString &base,
                           const QString &selectedSection, TSalesIniHelp *help, bool restricted, QWidget *owner = nullptr);

    // The OK button: closes with OK when the key name may be stored and Save went through, else
    // keeps the dialog open with what was entered.
    void TryAccept();
    // Stores the help row when it changed, then writes the changed values into the file in
    // memory; a help row that cannot be stored (a key name longer than the help table's names,
    // the table held) is shown, nothing is written and false is answered.
    bool Save();

    QLineEdit *KeyNameEdit = nullptr;
    QCheckBox *VisibleCheck = nullptr;
    QTableWidget *ValuesGrid = nullptr;
    QPlainTextEdit *DescriptionMemo = nullptr;

private:
    TSalesIniFile &FFile;
    TSalesIniHelp *FHelp;
    bool FRestricted;
    bool FAdding;
    QString FBase;
    QString FStartDescription;
    bool FStartUser = false;
};
