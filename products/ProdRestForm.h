#pragma once
#include "core/FormTallricDialog.h"
#include "core/FormTallricPage.h"
#include "products/ProdRest.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class QWidget;
class TProdRestModel;
class TqGridModel;

// "Product Rest": a product, the quantity prepared ("Cooked") and the quantity left ("Rest").
class TProdRestDlg : public TFormTallricDialog {
public:
    explicit TProdRestDlg(QWidget *parent = nullptr);

    QString PLU() const { return FPLU; }
    QString ProdName() const;
    // Empty gives 0, a whole number that number, anything else -1.
    int Cooked() const;
    int Rest() const;
    void SetProduct(int plu, const QString &name);
    void SetCooked(int value);
    void SetRest(int value);

    // OK: refused with a beep and the focus on the box while no product is chosen or a quantity
    // is not a whole number of 0 or more.
    void TryAccept();
    // The ellipsis button: the product seek dialog.
    void SeekProduct();

    QLineEdit *ProductEdit() const { return FProduct; }
    QLineEdit *CookedEdit() const { return FCooked; }
    QLineEdit *RestEdit() const { return FRest; }

private:
    QString FPLU;
    QLineEdit *FProduct, *FCooked, *FRest;
};

// The product rests page: the rows of ProdRest.DBF, added, changed and deleted with the
// "Product Rest" dialog, and every rest reset at once to the prepared quantity or to 0.
class TProdRestForm : public TFormTallricPage {
public:
    explicit TProdRestForm(QWidget *owner = nullptr);
    ~TProdRestForm() override;

    void AfterConstruction() override;
    void OpenView() override;
    void LanguageChanged(int languageIndex) override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    QAbstractItemView *MainGrid() const override;
    void Add() override;
    void Change() override;
    void Delete() override;

    // "Set To Cooked" and "Set to Null": with the Change right, as they change every row.
    void SetToCooked();
    void SetToNull();
    // "Pack table": with the Erase right, and once the user says that every till is closed, the
    // rows marked deleted go for good.
    void PackTable();

    // Tests fill the dialog instead of the user: called with the dialog before it runs; answers
    // whether it was confirmed. Unset: the dialog runs modally.
    std::function<bool(TProdRestDlg &)> RunDialog;

    TProdRestTable &Table() { return FTable; }
    QTreeView *Grid() const { return FGrid; }
    TqGridModel &Model() const;
    QWidget *SidePanel() const { return FPanel; }
    QLabel *ConnectedLabel() const { return FConnected; }
    QPushButton *PackButton() const { return FPackButton; }
    QLabel *NoTableLabel() const { return FNoTable; }

private:
    void OpenTable();
    void ShowTableState();
    void SetColumns();
    void ResetRests(bool toCooked);
    bool Run(TProdRestDlg &dialog);
    const TProdRestRow *FocusedRow() const;
    void FocusRecNo(qint64 recNo);
    // Runs a change of the table; a failure is a box.
    void Write(const QString &action, const std::function<void()> &change);

    TProdRestTable FTable;
    std::unique_ptr<TProdRestModel> FModel;
    QTreeView *FGrid;
    QWidget *FPanel;
    QLabel *FConnected, *FNoTable;
    QPushButton *FToCookedButton, *FToNullButton, *FPackButton;
    bool FOpened = false, FEditing = false;
};
