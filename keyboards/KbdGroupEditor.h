#pragma once
#include "keyboards/formCommonKeyboardEditorU.h"

#include <QList>

class QPushButton;
class TKbdGroup;
class TTRKeyboardList;

// "Keyboard group": a group's name, stations and concepts. "Apply to all keyboards" also gives
// the group's validity to its keyboards that the user's stations reach, in the same change as
// the group's own rows.
class TKbdGroupDlg : public TFormCommonKeyboardEditor {
public:
    explicit TKbdGroupDlg(QWidget *owner = nullptr, const QString &databaseName = QStringLiteral("DRAVIK"));

    // Edits the group (ID -1 for a new one, which gets its ID when stored); true when stored.
    bool Edit(TKbdGroup *group, TTRKeyboardList *keyboards);

    void SetReference(void *reference) override;
    void BeforeEdit() override;
    TCustomValidity &GetPosValidity() override;
    TCustomValidity &GetConceptValidity() override;
    int GetObjectId() const override;
    QString NameTable() const override;
    void TakeControlValues() override;
    void SaveToDb() override;
    void RestoreValues() override;
    void ApplyToAll();

    QPushButton *ApplyToAllButton;

private:
    TKbdGroup *FKbdGroup = nullptr;
    TTRKeyboardList *FKeyboadList = nullptr;
    // The keyboards "Apply to all keyboards" gives the group's validity, chosen before the store.
    QList<int> FApplyTo;
    QString FOldName;
};

// Runs the group dialog; true when the group was stored.
bool EditKbdGroup(TKbdGroup *group, TTRKeyboardList *keyboards, const QString &databaseName = QStringLiteral("DRAVIK"));
