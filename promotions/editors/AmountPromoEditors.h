#pragma once
#include "promotions/editors/PromoEditors.h"

#include <functional>

class QCheckBox;
class QTableWidget;
class QToolButton;
class TAmountDiscount;

// "Total amount discount promotion": a ticket amount and per price level a discount, a
// percentage of the amount or ("Discount amount" ticked) an amount.
class TAmountDiscountEditor : public TFormPromoDetailEditor {
public:
    explicit TAmountDiscountEditor(QWidget *owner = nullptr);
    // Edit, with the amount read-only when asked; true on OK.
    bool Change(TAmountDiscount *detail, bool amountReadOnly);

    bool CanCloseOnOk() override;
    void BeforeEdit() override;

    QDoubleSpinBox *AmountEdit;
    QTableWidget *ValuesGrid;
    QCheckBox *CheckBoxDiscountAmount;
    enum { PriceLevelColumn, DiscountColumn, AmountColumn };

protected:
    void TakeValues() override { GetControls(); }
    int KeyOnOk() const override;

private:
    void SetControls();
    void GetControls();
    void UpdateAmount();
    void UpdateRow(int row);
    void UpdateDiscountDisplayFormat();
    bool FLocked = false;
};

// An amount set: per price level an amount (with and without VAT), a discount and a minimum
// item price for one product.
class TAmountSetPromoEditor : public TFormPromoDetailEditor {
public:
    explicit TAmountSetPromoEditor(QWidget *owner = nullptr);

    bool CanCloseOnOk() override;
    void BeforeEdit() override;
    // The ellipsis button: a product chosen from the detail's.
    void ChooseProduct();

    // From the current PLU; true with the chosen PLU. Default: the product-seek window.
    std::function<bool(int currentPlu, int &plu)> SeekProduct;

    QLineEdit *ProdNameEdit;
    QToolButton *ProdNameButton;
    QTableWidget *cxAmountSetView;
    enum { PriceLevelBandedColumn, AmountIncColumn, AmountExColumn, DiscountColumn, MinPriceColumn };

protected:
    void TakeValues() override { GetControls(); }
    int KeyOnOk() const override { return FKey; }

private:
    void SetControls();
    void GetControls();
    void CellChanged(int row, int column);
    void ShowProduct();
    int FKey = 0;
    int FVatId = 0;
    bool FLocked = false;
};

// "Voucher Promotion": the voucher type the promotion concerns.
class TFormVoucherPromoEditor : public TFormPromoDetailEditor {
public:
    explicit TFormVoucherPromoEditor(QWidget *owner = nullptr);

    bool CanCloseOnOk() override;
    void BeforeEdit() override;
    // The ellipsis button.
    void ChooseVoucherType();

    // From the current type ID; true with the chosen ID and its name. Default: the voucher-type
    // selection dialog.
    std::function<bool(int &id, QString &name)> SelectVoucherType;

    QLineEdit *VoucherTypeButtonEdit;
    QToolButton *VoucherTypeButton;
    int FVoucherTypeId = 0;

protected:
    void TakeValues() override;
    int KeyOnOk() const override { return FVoucherTypeId; }
};
