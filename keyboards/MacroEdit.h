#pragma once
#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QToolButton;
class TMacro;

// "Macro item": one step of a macro key, its action ("Fixed", "Product", "Function" or
// "Keyboard"), the value the action acts on and its parameters. Kept above all windows, so it
// stays in view over the keyboard window it was opened from.
class TMacroItemDlg : public QDialog {
public:
    // A keyboard step without a chosen keyboard.
    static constexpr int NoKeyboard = -100;   // as the keyboard selector answers for no choice

    explicit TMacroItemDlg(QWidget *owner = nullptr);
    ~TMacroItemDlg() override;

    // An empty dialog run modally: the new step on OK, else null.
    std::unique_ptr<TMacro> Add();
    // The step shown and run modally; OK writes action, value and parameters back.
    bool Edit(TMacro &step);

    // The action code of the list position (1, 2, 4, 7); 0 for none.
    int Action() const;
    void SetAction(int code);
    int Value() const { return FValue; }
    // Shows `value` for the chosen action; one the action does not know gives its empty value.
    void ShowValue(int value);
    // The ellipsis button: the picking dialog of the action.
    void PickValue();
    // The parameters box takes no more than the step table's field holds (0: no limit).
    void SetParamsWidth(int width);
    // OK: the first missing field gets the focus with a beep; otherwise the dialog closes.
    void TryOk();

    std::function<void()> Beep;

    QComboBox *ActionBox;
    QLineEdit *ValueEdit;
    QToolButton *ValueButton;
    QLineEdit *ParamsEdit;

private:
    void ActionChosen();
    void ComeForward();

    int FValue = 0;
};

class TTRKeyboardList;

// Names of what keys and macro steps act on, as the key editors show them.
namespace KeyLookups {

// The product's long name; empty for an unknown PLU.
QString ProductName(int plu);
// The function's name (and description); empty when no function has the number.
QString FunctionName(int number, QString *description = nullptr);
// "HOME" for 0, "GO BACK" for -1, else the keyboard's name in `keyboards` (or, without a list, as
// the keyboard table holds it); empty when no keyboard has the ID.
QString KeyboardName(int id, const TTRKeyboardList *keyboards);
// The translated word of a macro step's action: "FIXED", "PRODUCT", "FUNCTION", "KEYBOARD".
QString StepActionWord(int action);

} // namespace KeyLookups
