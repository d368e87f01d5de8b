#pragma once
#include "keyboards/formTouchKeyboardEditorU.h"

class QCheckBox;
class QGroupBox;
class QRadioButton;
class QSpinBox;
class TTRKeyboardList;

// "New keyboard": besides name, group and validity, the size or the template to inherit from, the
// product group that fills it and in which order, or that it shows the menu of the day. Stores a
// new keyboard row with every field.
class TFormNewTouchKeyboardEditor : public TFormTouchKeyboardEditor {
public:
    explicit TFormNewTouchKeyboardEditor(QWidget *owner = nullptr, const QString &databaseName = QStringLiteral("DRAVIK"));

    // Edits the new keyboard (ID 0, its group set by the caller); true when it was stored.
    bool Edit(TTRKeyboardList *keyboards, TKbdGroupList *groups, TTRKeyboardDef *keyboard);

    void BeforeEdit() override;
    bool CanCloseOnOk() override;
    void TakeControlValues() override;
    bool SaveDbValues() const override { return true; }

    void SetAutoFill(bool value);
    void SetAutoFillEnabled(bool value);
    int AutoFillType = 1;   // 1 column-wise, 2 row-wise, 0 not chosen

    QComboBox *cbxProdGroup;
    QCheckBox *cbMenuOfDay;
    QGroupBox *gbKeyboardSize;
    QSpinBox *WidthEdit;
    QSpinBox *HeightEdit;
    QCheckBox *InheritedCheckBox;
    QComboBox *ParentComboBox;
    QGroupBox *gbAutoFill;
    QCheckBox *cbAutoFill;
    QRadioButton *rbColumn;
    QRadioButton *rbRow;

private:
    void InheritedChanged();
    void MenuOfDayClicked();
    TTRKeyboardDef *SelectedParent() const;

    bool FAutoFillEnabled = false;
    bool FAutoFill = false;
    TTRKeyboardList *FKeyboardList = nullptr;
    QList<QWidget *> FSizeControls;
};
