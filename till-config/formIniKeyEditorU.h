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

    // Runs the dialog and saves on OK; true when it ended with OK.
    static bool AddEditKey(TSalesIniFile &file, const QString &keyName, const QString &prefix, const QString &base,
                           const QString &selectedSection, TSalesIniHelp *help, bool restricted, QWidget *owner = nullptr);

    // The OK button: closes with OK when the key name may be stored, else keeps the dialog open.
    void TryAccept();
    // Writes the changed values into the file in memory and the help row when it changed.
    void Save();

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
