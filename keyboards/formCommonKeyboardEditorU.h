#pragma once
#include "core/FormTallricDialog.h"

#include <QString>
#include <functional>

class QBoxLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;
class TCustomValidity;
class TFrameConceptCheckTree;
class TFramePosValidity;
class TTableChange;

// The base of the keyboard and keyboard-group editors: a name, the stations and (when the
// installation uses concepts) the concepts a record is valid for. OK stores the record with its
// validity as one change; a store that fails writes nothing, is reported, and the dialog stays
// open with what was entered.
class TFormCommonKeyboardEditor : public TFormCommonEditor {
public:
    // `databaseName`: where the keyboard tables lie (alias or folder).
    explicit TFormCommonKeyboardEditor(QWidget *owner = nullptr, const QString &databaseName = QStringLiteral("DRAVIK"));
    ~TFormCommonKeyboardEditor() override;

    void BeforeEdit() override;
    bool CanCloseOnOk() override;
    void OnOkButton() override;

    virtual TCustomValidity &GetPosValidity() = 0;
    virtual TCustomValidity &GetConceptValidity() = 0;
    virtual int GetObjectId() const = 0;
    // The table that stores the name; the name box takes no more than its field holds.
    virtual QString NameTable() const = 0;
    // Controls -> object.
    virtual void TakeControlValues() = 0;
    // Object -> table, with its validity (StageValidity) in the same change; raises on failure.
    virtual void SaveToDb() = 0;
    // The object's values as before TakeControlValues, after a store that failed.
    virtual void RestoreValues() {}

    // What OK does: the checks (a beep when they refuse), the store and closing with OK. False
    // when the dialog stays open.
    bool TryOk();
    bool ConceptsInUse() const { return FConceptsInUse; }

    QLabel *NameLabel;
    QLineEdit *NameEdit;
    QGroupBox *PosGroup;
    TFramePosValidity *PosFrame;
    QWidget *PanelConcepts;
    TFrameConceptCheckTree *ConceptFrame;

protected:
    // Where descendants put their own controls, between the name and the validity.
    QVBoxLayout *FieldsLayout() const { return FFieldsLayout; }
    // The stations beside the concepts.
    QBoxLayout *ValidityLayout() const { return FValidityLayout; }
    // The frames show `stations` and, with concepts in use, `concepts`.
    void LoadValidity(TCustomValidity &stations, TCustomValidity &concepts, int recordId);
    // Gives `change` the record's station set and, with concepts in use, its concept set, as the
    // frames show them; nothing for a record without ID.
    void StageValidity(TTableChange &change, int recordId, TCustomValidity &stations, TCustomValidity &concepts);
    void StageValidity(TTableChange &change, int recordId) { StageValidity(change, recordId, GetPosValidity(), GetConceptValidity()); }
    // Runs a store of the record; a failure, or a table that would not open (false), raises
    // "Can not <action>. Reason: ...".
    void RunStore(const QString &action, const QString &tableName, const std::function<bool()> &store);
    const QString FDatabaseName;

private:
    QVBoxLayout *FFieldsLayout;
    QBoxLayout *FValidityLayout;
    bool FConceptsInUse = false;
};
