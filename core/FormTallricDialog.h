#pragma once
#include "core/PropertiesStore.h"

#include <QDialog>

class QPushButton;

// The base of modal dialogs that keep their placement per user (through the profile manager,
// under the dialog's class name) and translate themselves once, after they are first shown.
class TFormTallricDialog : public QDialog {
public:
    explicit TFormTallricDialog(QWidget *owner = nullptr);
    ~TFormTallricDialog() override;

    void setVisible(bool visible) override;

    virtual void RestoreLayout();
    virtual void SaveLayout();
    // Runs once, after the dialog was first shown; the base translates the dialog.
    virtual void FormShown();
    virtual void TranslateForm();
    // What the store keeps: the dialog's own placement.
    virtual void SetPropStoreProperties();

    // The name the placement is stored under: the dialog's most derived class.
    QString StoreName() const { return FStoreName; }

protected:
    TPropertiesStore cxPropertiesStore;

private:
    QString FStoreName;
    bool FRestored = false;
};

// An OK/Cancel editor: Edit hands it what to edit, runs it modally and answers whether it was
// closed with OK.
class TFormCommonEditor : public TFormTallricDialog {
public:
    explicit TFormCommonEditor(QWidget *owner = nullptr);

    virtual bool CanCloseOnOk() { return true; }
    virtual void OnOkButton() {}
    virtual void OnCancelButton() {}
    virtual void SetReference(void *) {}
    virtual void BeforeEdit() {}
    virtual void AfterEdit() {}
    // SetReference, BeforeEdit, the modal run, then AfterEdit even when the run raised.
    virtual bool Edit(void *reference);

    // Escape and the close box count as Cancel.
    void reject() override;

    // Where a descendant puts its controls, above the buttons.
    QWidget *EditorPanel() const { return FEditorPanel; }
    QPushButton *OKButton() const { return FOKButton; }
    QPushButton *CancelButton() const { return FCancelButton; }

protected:
    // Set by CanCloseOnOk when OK found nothing changed and wrote nothing: the editor then closes
    // as cancelled, so that its caller neither refreshes nor reports a change.
    bool FNothingChanged = false;

private:
    void OkClicked();
    QWidget *FEditorPanel;
    QPushButton *FOKButton;
    QPushButton *FCancelButton;
};
