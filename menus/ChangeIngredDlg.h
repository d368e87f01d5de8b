#pragma once
#include "core/FormTallricDialog.h"

#include <functional>

class QLineEdit;
class QSpinBox;
class QToolButton;
class TProductInfo;
struct TIngredientExchange;

// "Change ingredient": the ingredient to replace with the quantity it is used in, and the product
// that replaces it with its quantity. OK closes only once both products are chosen.
class TChangeIngredDlg : public TFormTallricDialog {
public:
    explicit TChangeIngredDlg(QWidget *parent = nullptr);

    TProductInfo *SrcInfo() const { return FSrcInfo; }
    TProductInfo *DstInfo() const { return FDstInfo; }
    // Shows a chosen product in its group (what the seek buttons do).
    void SetSrcInfo(TProductInfo *product);
    void SetDstInfo(TProductInfo *product);
    void GetResult(TIngredientExchange &exchange) const;

    // The single-product seek the buttons open; the program's seek dialog unless replaced.
    std::function<bool(TProductInfo *&product, int startPLU)> SeekProduct;

    QLineEdit *SrcEdit, *SrcUnitsEdit, *DstEdit, *DstUnitsEdit;
    QSpinBox *SrcQtyEdit, *DstQtyEdit;
    QToolButton *SrcButton, *DstButton;

    void TryAccept();

private:
    void Seek(bool source);
    void Show(TProductInfo *product, QLineEdit *name, QLineEdit *units);
    TProductInfo *FSrcInfo = nullptr;
    TProductInfo *FDstInfo = nullptr;
};
