#pragma once
#include "core/FormTallricDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
struct TStockRestProductInfo;

// "Actual Stock Rest": the product and its calculated rest at one location, the place text and
// the actual rest to store. OK with an unchanged rest and the same place (any letter case)
// closes as cancelled: nothing is to be written.
class TActualRestDlg : public TFormTallricDialog {
public:
    explicit TActualRestDlg(QWidget *owner = nullptr);

    // Shows the dialog for `info`; true on OK, with the place text and the new difference
    // (actual minus calculated rest) in `info`.
    bool Edit(TStockRestProductInfo &info);

    // The parts of Edit, for callers that show the dialog themselves.
    void SetInfo(const TStockRestProductInfo &info);
    void TakeInfo(TStockRestProductInfo &info) const;
    // The OK button: refuses an actual rest that is no whole number, cancels an unchanged one.
    void CheckOK();

    QLineEdit *LocationEdit() const { return FLocation; }
    QLineEdit *ActualEdit() const { return FActual; }
    QPushButton *OKButton() const { return FOK; }

private:
    QLabel *FProduct, *FCalculated;
    QLineEdit *FLocation, *FActual;
    QPushButton *FOK;
    QString FFormerLocation;
    qint32 FQty = 0, FDiff = 0;
};
