#pragma once
#include "keyboards/formCommonKeyboardEditorU.h"

class QComboBox;
class TKbdGroup;
class TKbdGroupList;
class TTRKeyboardDef;

// "Keyboard property": the name, the keyboard group (never the common group), the stations and
// concepts of a keyboard. Choosing a group loads that group's validity, so a keyboard starts from
// its group's. Stores the keyboard's name and group.
class TFormTouchKeyboardEditor : public TFormCommonKeyboardEditor {
public:
    explicit TFormTouchKeyboardEditor(QWidget *owner = nullptr, const QString &databaseName = QStringLiteral("DRAVIK"));

    // Edits the keyboard with the page's groups; true when it was stored.
    bool Edit(TTRKeyboardDef *keyboard, TKbdGroupList *groups);

    void SetReference(void *reference) override;
    void BeforeEdit() override;
    bool CanCloseOnOk() override;
    TCustomValidity &GetPosValidity() override;
    TCustomValidity &GetConceptValidity() override;
    int GetObjectId() const override;
    QString NameTable() const override;
    void TakeControlValues() override;
    void SaveToDb() override;
    void RestoreValues() override;
    // Which fields the store writes: the name and group here.
    virtual bool SaveDbValues() const { return false; }

    // The groups but the common one, by name; the group `select` selected.
    void SetKeyboardGroups(TKbdGroupList *groups, int select);
    TKbdGroup *SelectedGroup() const;

    QComboBox *GroupComboBox;

protected:
    TKbdGroupList *FGroups = nullptr;
    TKbdGroup *ActiveGroup = nullptr;
    TTRKeyboardDef *FCurrentKbd = nullptr;

private:
    void GroupChosen();

    // The name and group before TakeControlValues.
    QString FOldName, FOldGroupName;
    int FOldGroupID = 0;
};
