#pragma once
#include "core/FormTallricDialog.h"
#include "till-config/ConfigItems.h"

#include <QString>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QToolButton;

// The common name dialog: one box, "Name:". "OK" needs a name (not trimmed); the reference is a
// QString shown in the box.
class TFormCommonNameEditor : public TFormCommonEditor {
public:
    explicit TFormCommonNameEditor(QWidget *owner = nullptr);
    bool CanCloseOnOk() override;
    void SetReference(void *reference) override;
    QString Text() const;
    QLineEdit *NameEdit() const { return FName; }

private:
    QLineEdit *FName;
};

// The print-group name dialog.
class TFormPrintGroupEditor : public TFormCommonNameEditor {
public:
    using TFormCommonNameEditor::TFormCommonNameEditor;
};

// "Function": name, type, the other functions it includes and its print group. Print groups are
// added and renamed on the spot through the configuration's print-group table; those renamed go
// into `updatedGroups`, so the caller can redraw every function showing them.
class TFunctionEditor : public TFormTallricDialog {
public:
    TFunctionEditor(TFunction &function, TFunctionsList &functions, std::vector<TPrintGroup *> &updatedGroups,
                    QWidget *owner = nullptr);
    // "OK": closes confirmed with a change, cancelled without one, or beeps and stays. With a
    // store (a stored function) the function is written first; a write that fails leaves it as
    // stored and the dialog open.
    void SetStore(TConfigStore store) { FStore = std::move(store); }
    void TryAccept();

    void SetInclude(quint32 include);
    quint32 GetInclude() const;
    int GetPrintGroupId() const;
    // "Add New...", "Change...": the name dialog, then the group is stored; a failed save raises.
    void EditPrintGroup(bool isNew);
    void ClearPrintGroup();
    // The print-group button's menu as it is now ("Change..." only with a group chosen).
    QMenu *PrintGroupMenu() const { return FMenu; }

    QLineEdit *NameEdit() const { return FName; }
    QComboBox *TypeBox() const { return FType; }
    QListWidget *IncludeList() const { return FInclude; }
    QComboBox *PrintGroupBox() const { return FPrintGroup; }

private:
    void FillFunctionTypeComboBox();
    void FillPrintGroupComboBox();
    void AddPrintGroup(const TPrintGroup &group);
    void UpdatePrintGroupComboBox(const TPrintGroup &group, int index);
    void UpdateMenu();

    TConfigStore FStore;
    TFunction &FFunction;
    TFunctionsList &FFunctions;
    std::vector<TPrintGroup *> &FUpdatedGroups;
    QLineEdit *FName;
    QComboBox *FType, *FPrintGroup;
    QListWidget *FInclude;
    QToolButton *FGroupButton;
    QMenu *FMenu;
    QAction *FChangeAction = nullptr;
};

// Runs the function dialog; true when the user confirmed a change (written through `store` when
// given).
bool DoEditFunction(TFunction &function, TFunctionsList &functions, std::vector<TPrintGroup *> &updatedGroups,
                    const TConfigStore &store = {});
