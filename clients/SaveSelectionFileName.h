#pragma once
#include "core/FormTallricDialog.h"

#include <QString>

class QCheckBox;
class QComboBox;

// "Save selection": the name of a selection file (`<name>.slk`) in Selections of the clients
// folder, for saving or, in the load form, for loading one of the listed files. "Join" is offered
// only for an existing file.
class TSaveSelectionFileName : public TFormTallricDialog {
public:
    // `loading`: only the listed names, "Join" enabled from the start.
    explicit TSaveSelectionFileName(bool loading = false, QWidget *parent = nullptr);

    // The full file name on OK, with whether "Join" was checked; empty after Cancel.
    static QString GetSaveSelectionFileName(bool &join, QWidget *parent = nullptr);
    static QString GetLoadSelectionFileName(bool &join, QWidget *parent = nullptr);

    // The Selections folder, ending with '/'; made when missing.
    QString DataPath;
    // DataPath, the typed name's file part (a folder part is dropped) and ".slk"; empty when that
    // part is no safe file name.
    QString FileName() const;
    bool Join() const;

    void FileComboBoxPropertiesChange();
    // What OK does: only a name closes the dialog.
    void OkButtonClick();

    QComboBox *FileComboBox;
    QCheckBox *JoinBox;

private:
    static QString Run(bool loading, bool &join, QWidget *parent);
    bool FLoading;
};
