/*
 * Edits one macro step in a modal dialog and turns the numbers stored in keys and steps into
 * readable names. The action picked in the list decides what the value means, which picker the
 * ellipsis button opens and what OK demands. Add and Edit fill the controls, run the dialog and
 * read the result back only when it was accepted. FValue holds the number while ValueEdit shows
 * only its name, so both must change together. The names come from the product list, a given
 * keyboard list and the shared selector dialogs of LookupKbdData.
 */
#include "keyboards/MacroEdit.h"

#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/TouchKeyTypes.h"
#include "keyboards/FuncSelDlg.h"
#include "keyboards/KbdClassesTallric.h"
#include "keyboards/LookupKbdData.h"
#include "keyboards/ThKbdSelect.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace MacroEditDetail {

// The action list's entries stand for these codes, in this order.
constexpr int StepCodes[] = {atFixed, atProduct, atFunction, atKbdSwitch};

} // namespace MacroEditDetail

using namespace MacroEditDetail;

QString KeyLookups::ProductName(int plu)
{
    // PLU 0 means no product and is answered without asking for the product list.
    TProductsList *products = plu != 0 ? ProductsList() : nullptr;
    const TProductInfo *product = products ? products->SeekProduct(plu) : nullptr;
    return product ? product->LongName : QString();
}

QString KeyLookups::FunctionName(int number, QString *description)
{
    // Cleared first, so that a caller does not see the text of an earlier lookup when this one
    // fails.
    if (description)
        description->clear();
    if (number == 0)
        return {};
    QString text;
    const QString name = LookupKbdData::FunctionSelector()->GetFunctionName(number, text);
    // The selector answers the bare number for a function it does not know.
    if (name == QString::number(number))
        return {};
    if (description)
        *description = text;
    return name;
}

QString KeyLookups::KeyboardName(int id, const TTRKeyboardList *keyboards)
{
    if (id == 0)
        return Translate(QStringLiteral("HOME"));
    if (id == -1)
        return Translate(QStringLiteral("GO BACK"));
    // A given list has the last word: its answer is returned as it stands, and the keyboard
    // selector is not asked.
    if (keyboards)
        return keyboards->GetKeyboardName(id);
    if (id == TMacroItemDlg::NoKeyboard)
        return {};
    const QString name = LookupKbdData::KeyboardSelector()->GetKeyboardName(id);
    return name == QString::number(id) ? QString() : name;
}

QString KeyLookups::StepActionWord(int action)
{
    switch (action) {
    case atFixed: return Translate(QStringLiteral("FIXED"));
    case atProduct: return Translate(QStringLiteral("PRODUCT"));
    case atFunction: return Translate(QStringLiteral("FUNCTION"));
    case atKbdSwitch: return Translate(QStringLiteral("KEYBOARD"));
    default: return {};
    }
}

TMacroItemDlg::TMacroItemDlg(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(Translate(QStringLiteral("Macro item")));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    ActionBox = new QComboBox;
    // The order must match StepCodes, because Action and SetAction translate between list position
    // and code by index.
    for (const char *text : {"Fixed", "Product", "Function", "Keyboard"})
        ActionBox->addItem(Translate(QString::fromLatin1(text)));
    ActionBox->setCurrentIndex(-1);
    ValueEdit = new QLineEdit;
    ValueEdit->setReadOnly(true);
    ValueButton = new QToolButton;
    ValueButton->setText(QStringLiteral("..."));
    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(ValueEdit);
    valueRow->addWidget(ValueButton);
    ParamsEdit = new QLineEdit;
    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Action :")), ActionBox);
    form->addRow(Translate(QStringLiteral("Value :")), valueRow);
    form->addRow(Translate(QStringLiteral("Parameters :")), ParamsEdit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(Translate(QStringLiteral("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Cancel")));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(buttons);
    // The activated signal comes only when the user picks an entry, so the SetAction calls in Add
    // and Edit do not run ActionChosen and wipe the value.
    connect(ActionBox, &QComboBox::activated, this, [this] { ActionChosen(); });
    connect(ValueButton, &QToolButton::clicked, this, [this] { PickValue(); });
    // OK goes through TryOk, so a step it refuses keeps the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { TryOk(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Beep = [] { QApplication::beep(); };
    ValueButton->setEnabled(false);
}

TMacroItemDlg::~TMacroItemDlg() = default;

int TMacroItemDlg::Action() const
{
    const int index = ActionBox->currentIndex();
    return index >= 0 && index < int(std::size(StepCodes)) ? StepCodes[index] : 0;
}

void TMacroItemDlg::SetAction(int code)
{
    // A code outside StepCodes, such as 0, leaves -1 and so clears the selection.
    int index = -1;
    for (int i = 0; i < int(std::size(StepCodes)); ++i)
        if (StepCodes[i] == code)
            index = i;
    ActionBox->setCurrentIndex(index);
    // A fixed step has its content in the parameters, so there is nothing to pick.
    ValueButton->setEnabled(index >= 0 && code != atFixed);
}

void TMacroItemDlg::ActionChosen()
{
    // Sets the same action again to bring the ellipsis button in line with it.
    SetAction(Action());
    // A value chosen earlier is dropped, even when the same action is picked again.
    ShowValue(Action() == atKbdSwitch ? NoKeyboard : 0);
}

void TMacroItemDlg::ShowValue(int value)
{
    QString text;
    switch (Action()) {
    case atProduct: text = KeyLookups::ProductName(value); break;
    case atFunction: text = KeyLookups::FunctionName(value); break;
    case atKbdSwitch:
        text = KeyLookups::KeyboardName(value, nullptr);
        if (text.isEmpty())
            value = NoKeyboard;
        break;
    default: break;
    }
    // A number without a name is not kept: an unknown PLU becomes 0, which TryOk then refuses.
    if (text.isEmpty() && Action() != atKbdSwitch)
        value = 0;
    FValue = value;
    ValueEdit->setText(text);
}

void TMacroItemDlg::PickValue()
{
    switch (Action()) {
    case atProduct: {
        TProductInfo *product = nullptr;
        // The old value stays unless a product was really chosen.
        if (LookupKbdData::ProductSelector()->SeekProduct(product, FValue) && product) {
            FValue = product->PLU();
            ValueEdit->setText(product->LongName);
        }
        break;
    }
    case atFunction: {
        const int number = LookupKbdData::FunctionSelector()->SelectFunction(FValue);
        // Zero is taken over too and empties the box, unlike the product case.
        FValue = number;
        ValueEdit->setText(number != 0 ? KeyLookups::FunctionName(number) : QString());
        break;
    }
    case atKbdSwitch: {
        const int id = LookupKbdData::KeyboardSelector()->SelectThKeyboard(FValue);
        if (id != TThKbdSelector::NO_VALUE)
            ShowValue(id);
        break;
    }
    default: break;
    }
    ComeForward();
}

void TMacroItemDlg::SetParamsWidth(int width)
{
    LimitEdit(*ParamsEdit, width);
}

void TMacroItemDlg::TryOk()
{
    const int action = Action();
    QWidget *missing = nullptr;
    if (action == 0)
        missing = ActionBox;
    else if ((action == atProduct || action == atFunction) && FValue == 0)
        missing = ValueButton;
    else if (action == atFixed && ParamsEdit->text().isEmpty())
        missing = ParamsEdit;
    if (missing) {
        missing->setFocus();
        if (Beep)
            Beep();
        return;
    }
    accept();
}

void TMacroItemDlg::ComeForward()
{
    raise();
    activateWindow();
}

std::unique_ptr<TMacro> TMacroItemDlg::Add()
{
    // The dialog keeps its contents between runs, so leftovers of the last step are cleared.
    SetAction(0);
    FValue = 0;
    ValueEdit->clear();
    ParamsEdit->clear();
    ComeForward();
    if (exec() != Accepted)
        return nullptr;
    auto step = std::make_unique<TMacro>();
    step->Action = Action();
    step->Value = FValue;
    step->Params = ParamsEdit->text();
    return step;
}

bool TMacroItemDlg::Edit(TMacro &step)
{
    // The action must be set first, since ShowValue looks the number up according to it.
    SetAction(step.Action);
    ShowValue(step.Value);
    ParamsEdit->setText(step.Params);
    ComeForward();
    if (exec() != Accepted)
        return false;
    // Written only after OK, so Cancel leaves the step as it was.
    step.Action = Action();
    step.Value = FValue;
    step.Params = ParamsEdit->text();
    return true;
}
