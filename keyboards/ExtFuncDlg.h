#pragma once
#include "keyboards/FuncEditDlg.h"

#include <functional>

class QCheckBox;
class QLineEdit;
class QToolButton;

// "External function": a program the tills start, with its key look. The module is stored as it
// is chosen or typed: the tills resolve it on their side, and this program never starts or loads it.
class TExtFuncEditor : public TFuncLookEditor {
public:
    explicit TExtFuncEditor(QWidget *owner = nullptr, const QString &databaseName = QStringLiteral("DRAVIK"));

    QString FuncName() const;
    void SetFuncName(const QString &value);
    QString Module() const;
    void SetModule(const QString &value);
    QString Params() const;
    void SetParams(const QString &value);
    QString Description() const;
    void SetDescription(const QString &value);
    bool WaitFor() const;
    void SetWaitFor(bool value);
    bool CloseDB() const;
    void SetCloseDB(bool value);
    // Also shows the picker's empty entry: the picture is no longer one of the library's.
    void SetBitmap(const QImage &value) override;
    // Also the name, module and parameters boxes.
    void FitToTables(TFuncTables &tables) override;

    // Chooses the module in the plug-in folder; answers the file chosen, relative to the folder
    // when it lies inside it. Tests replace it. A module longer than the box holds is refused.
    std::function<QString(const QString &folder)> AskModule;
    void ChooseModule();

    QLineEdit *NameEdit, *ModuleEdit, *ParamsEdit;
    QToolButton *ModuleButton;
    QPlainTextEdit *DescriptionEdit;
    QCheckBox *WaitBox, *CloseDBBox;

protected:
    TMissingValue MissingValue() const override;
};
