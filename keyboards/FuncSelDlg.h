#pragma once
#include "core/FormTallricDialog.h"

#include <QColor>
#include <QImage>
#include <memory>

class QTreeView;
class TFuncTables;
class TFuncTreeSource;
class TPaymentList;
class TqObjectList;

// "Select function": picks a till function for a key or macro step, and answers the name,
// description and key look of any function number. The list is loaded once, when the dialog is
// made; a kept dialog shows the functions as they were then.
class TFuncSelector : public TFormTallricDialog {
public:
    // `databaseName`: the tables' database; `payments` null: Payments(), used only when
    // `paymentMode` (Sales.ini PaymentMode) is not 0; `paymentMode` below 0: the data module's.
    explicit TFuncSelector(QWidget *owner = nullptr, const QString &databaseName = QStringLiteral("DRAVIK"),
                           TPaymentList *payments = nullptr, int paymentMode = -1);
    ~TFuncSelector() override;

    // Shows the dialog modally on `number` (0: nothing focused); the chosen number, 0 for Cancel.
    int SelectFunction(int number);
    // The function's name (its digits when it is not found; empty for 0), and its description.
    // Fills the key look below.
    QString GetFunctionName(int number);
    QString GetFunctionName(int number, QString &description);

    // Keeps the dialog above all other windows while it is shown.
    void SetOnTop(bool value);
    bool OnTop() const { return FOnTop; }
    // "Select": only a function can be chosen; otherwise a beep and the dialog stays.
    void TrySelect();
    // Focuses the item of a function number; false when the tree does not hold it.
    bool FocusNumber(int number);
    int SelectedNumber() const;
    bool HasPaymentRoot() const;
    // Functions of the tree (all roots' items).
    int FunctionCount() const;

    QColor FuncBColor, FuncFColor;
    QString FuncTitle;
    QImage FuncBitmap;
    QTreeView *Tree;

private:
    std::unique_ptr<TFuncTables> FTables;
    TPaymentList *FPayments = nullptr;   // null with PaymentMode 0
    std::unique_ptr<TqObjectList> FList;
    std::unique_ptr<TFuncTreeSource> FSource;
    bool FOnTop = false;
};

// The program's selector, made on first use (with a wait cursor while it loads) and kept.
TFuncSelector &SeekFunctionDialog();
// Frees it, so that the next use loads the tables again.
void ReleaseFunctionDialog();
