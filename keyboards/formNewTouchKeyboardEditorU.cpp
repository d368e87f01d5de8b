/*
 * Lets the user set up a keyboard that is not stored yet, adding size, template, product group and
 * filling order to the inherited name, group and validity. Edit keeps the keyboard list for
 * BeforeEdit, which fills the template and product group boxes and leaves both without a choice.
 * While the dialog is open, the control signals keep AutoFillType and the enabled controls in
 * step. On OK, CanCloseOnOk checks the template choice and TakeControlValues writes the choices
 * into FCurrentKbd, which the base class stores.
 */
#include "keyboards/formNewTouchKeyboardEditorU.h"

#include "foundation/LanguageManager.h"
#include "foundation/ValidityEx.h"
#include "keyboards/KbdClassesTallric.h"
#include "products/GroupsList.h"
#include "platform/ui/Refusal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

TFormNewTouchKeyboardEditor::TFormNewTouchKeyboardEditor(QWidget *owner, const QString &databaseName)
    : TFormTouchKeyboardEditor(owner, databaseName)
{
    setWindowTitle(Translate(QStringLiteral("New keyboard")));
    cbxProdGroup = new QComboBox;
    cbxProdGroup->setObjectName(QStringLiteral("cbxProdGroup"));
    cbMenuOfDay = new QCheckBox(QStringLiteral("\"%1\" %2").arg(Translate(QStringLiteral("Menu of the Day")), Translate(QStringLiteral("keyboard"))));
    cbMenuOfDay->setObjectName(QStringLiteral("cbMenuOfDay"));
    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Product group")), cbxProdGroup);
    form->addRow(QString(), cbMenuOfDay);
    FieldsLayout()->addLayout(form);

    gbKeyboardSize = new QGroupBox(Translate(QStringLiteral("Keyboard size")));
    WidthEdit = new QSpinBox;
    HeightEdit = new QSpinBox;
    for (QSpinBox *edit : {WidthEdit, HeightEdit}) {
        edit->setRange(1, 99);
        edit->setValue(8);
    }
    InheritedCheckBox = new QCheckBox(Translate(QStringLiteral("Create inherited from")));
    ParentComboBox = new QComboBox;
    ParentComboBox->setObjectName(QStringLiteral("ParentComboBox"));
    ParentComboBox->setEnabled(false);
    auto *columnsLabel = new QLabel(Translate(QStringLiteral("Columns")));
    auto *rowsLabel = new QLabel(Translate(QStringLiteral("Rows")));
    FSizeControls = {columnsLabel, WidthEdit, rowsLabel, HeightEdit};
    auto *size = new QGridLayout(gbKeyboardSize);
    size->addWidget(columnsLabel, 0, 0);
    size->addWidget(WidthEdit, 0, 1);
    size->addWidget(rowsLabel, 0, 2);
    size->addWidget(HeightEdit, 0, 3);
    size->addWidget(InheritedCheckBox, 1, 0, 1, 2);
    size->addWidget(ParentComboBox, 1, 2, 1, 2);

    gbAutoFill = new QGroupBox(Translate(QStringLiteral("Auto Fill")));
    cbAutoFill = new QCheckBox(Translate(QStringLiteral("Auto Fill")));
    // The ticked box and the Column button match the starting AutoFillType of 1. They are disabled
    // until a product group is chosen, which calls SetAutoFillEnabled.
    cbAutoFill->setChecked(true);
    cbAutoFill->setEnabled(false);
    rbColumn = new QRadioButton(Translate(QStringLiteral("Column")));
    rbRow = new QRadioButton(Translate(QStringLiteral("Row")));
    rbColumn->setChecked(true);
    rbColumn->setEnabled(false);
    rbRow->setEnabled(false);
    auto *fill = new QHBoxLayout(gbAutoFill);
    fill->addWidget(cbAutoFill);
    fill->addWidget(rbColumn);
    fill->addWidget(rbRow);
    fill->addStretch();

    auto *boxes = new QHBoxLayout;
    boxes->addWidget(gbKeyboardSize, 1);
    boxes->addWidget(gbAutoFill, 1);
    FieldsLayout()->addLayout(boxes);

    connect(InheritedCheckBox, &QCheckBox::toggled, this, [this] { InheritedChanged(); });
    connect(cbAutoFill, &QCheckBox::clicked, this, [this] { SetAutoFill(cbAutoFill->isChecked()); });
    connect(rbColumn, &QRadioButton::clicked, this, [this] { AutoFillType = 1; });
    connect(rbRow, &QRadioButton::clicked, this, [this] { AutoFillType = 2; });
    connect(cbxProdGroup, &QComboBox::currentTextChanged, this, [this](const QString &text) { SetAutoFillEnabled(!text.isEmpty()); });
    connect(cbMenuOfDay, &QCheckBox::clicked, this, [this] { MenuOfDayClicked(); });
}

bool TFormNewTouchKeyboardEditor::Edit(TTRKeyboardList *keyboards, TKbdGroupList *groups, TTRKeyboardDef *keyboard)
{
    FKeyboardList = keyboards;
    return TFormTouchKeyboardEditor::Edit(keyboard, groups);
}

void TFormNewTouchKeyboardEditor::BeforeEdit()
{
    TFormTouchKeyboardEditor::BeforeEdit();
    ParentComboBox->clear();
    if (FKeyboardList)
        for (int i = 0; i < FKeyboardList->Count(); ++i) {
            TTRKeyboardDef *keyboard = FKeyboardList->Items(i);
            if (TTRKeyboardDef::KeyboardValidForZezid(keyboard->ID))
                ParentComboBox->addItem(keyboard->Name, QVariant::fromValue(quintptr(keyboard)));
        }
    // QComboBox makes the first added item current, so the choice is taken back; otherwise ticking
    // the inherit box would silently accept the first keyboard.
    ParentComboBox->setCurrentIndex(-1);

    // Filling is no choice of the user: automatic filling stays as the caller set it.
    const QSignalBlocker blocker(cbxProdGroup);
    cbxProdGroup->clear();
    if (TGroupsList *groups = GroupsList()) {
        std::vector<TGroupData *> sorted;
        for (int i = 0; i < groups->Count(); ++i) {
            auto *group = static_cast<TGroupData *>(groups->Items(i));
            if (group->ID() != 0)
                sorted.push_back(group);
        }
        // Ignoring case puts "beer" before "Wine"; groups with equal names keep their list order.
        std::stable_sort(sorted.begin(), sorted.end(), [](const TGroupData *a, const TGroupData *b) {
            return a->Name().compare(b->Name(), Qt::CaseInsensitive) < 0;
        });
        for (const TGroupData *group : sorted)
            cbxProdGroup->addItem(group->Name(), group->ID());
    }
    cbxProdGroup->setCurrentIndex(-1);

    // The base class selects the group with signals blocked, so GroupChosen does not run; a new
    // keyboard has to load its group's stations and concepts here.
    if (FCurrentKbd && FCurrentKbd->GroupID > 0)
        LoadValidity(Validities().KeyboardGroupValidity(), Validities().KeyboardGroupConceptValidity(), FCurrentKbd->GroupID);
}

void TFormNewTouchKeyboardEditor::InheritedChanged()
{
    const bool inherited = InheritedCheckBox->isChecked();
    for (QWidget *control : FSizeControls)
        control->setEnabled(!inherited);
    ParentComboBox->setEnabled(inherited);
}

// Derives AutoFillType from the value and the buttons: off gives 0, on gives 1 with Column checked
// and 2 otherwise. Turning it off leaves the button choice, so turning it on again brings back the
// same order.
void TFormNewTouchKeyboardEditor::SetAutoFill(bool value)
{
    FAutoFill = value;
    rbColumn->setEnabled(value);
    rbRow->setEnabled(value);
    AutoFillType = value ? (rbColumn->isChecked() ? 1 : 2) : 0;
}

void TFormNewTouchKeyboardEditor::SetAutoFillEnabled(bool value)
{
    FAutoFillEnabled = value;
    cbAutoFill->setEnabled(value);
    rbColumn->setEnabled(value);
    rbRow->setEnabled(value);
    // setChecked does not emit clicked, so AutoFillType would keep its old 1 or 2 without the
    // direct call to SetAutoFill.
    if (!value) {
        cbAutoFill->setChecked(false);
        SetAutoFill(false);
    }
}

// Menu of the day and product group exclude each other. Clearing a chosen group emits
// currentTextChanged with an empty text, which runs SetAutoFillEnabled(false) and sets
// AutoFillType to 0. Unticking enables the box again but does not bring the group back.
void TFormNewTouchKeyboardEditor::MenuOfDayClicked()
{
    const bool menuOfDay = cbMenuOfDay->isChecked();
    cbxProdGroup->setEnabled(!menuOfDay);
    if (menuOfDay)
        cbxProdGroup->setCurrentIndex(-1);
}

// The item data holds the keyboard's address as a number, so the result is valid only while that
// keyboard object still exists.
TTRKeyboardDef *TFormNewTouchKeyboardEditor::SelectedParent() const
{
    const int index = ParentComboBox->currentIndex();
    return index < 0 ? nullptr : reinterpret_cast<TTRKeyboardDef *>(ParentComboBox->itemData(index).value<quintptr>());
}

bool TFormNewTouchKeyboardEditor::CanCloseOnOk()
{
    if (!TFormTouchKeyboardEditor::CanCloseOnOk())
        return false;
    // A ticked inherit box needs a chosen parent; otherwise TakeControlValues would treat the
    // keyboard as one without a template and use the size boxes.
    if (!InheritedCheckBox->isChecked() || SelectedParent())
        return true;
    RefuseField(ParentComboBox, Translate(QStringLiteral("Choose the keyboard to inherit from.")), false);
    return false;
}

void TFormNewTouchKeyboardEditor::TakeControlValues()
{
    TFormTouchKeyboardEditor::TakeControlValues();
    // Both branches write the same four fields, so a second OK after a failed store overwrites
    // what the first one set. For example, inheriting from keyboard 7 sets TemplateID to 7; if the
    // user then unticks the box, the next OK sets it back to 0.
    if (TTRKeyboardDef *parent = InheritedCheckBox->isChecked() ? SelectedParent() : nullptr) {
        FCurrentKbd->TemplateID = parent->ID;
        FCurrentKbd->Template = parent;
        FCurrentKbd->Cols = parent->Cols;
        FCurrentKbd->Rows = parent->Rows;
    } else {
        FCurrentKbd->TemplateID = 0;
        FCurrentKbd->Template = nullptr;
        FCurrentKbd->Cols = WidthEdit->value();
        FCurrentKbd->Rows = HeightEdit->value();
    }
    FCurrentKbd->AutoFillType = AutoFillType;
    // The product group is kept as the decimal text of its ID, such as "12" for ID 12.
    if (cbxProdGroup->currentIndex() >= 0)
        FCurrentKbd->ProductGroup = QString::number(cbxProdGroup->currentData().toInt());
    FCurrentKbd->IsMenuOfDayType = cbMenuOfDay->isChecked();
}
