#pragma once
#include "promotions/editors/MultiRecordEditor.h"

#include <functional>

class QDoubleSpinBox;
class TGroupDiscount;

// The special price editor's exchange record: the merged values are the promotion prices.
class TSpecPriceExchangeData : public TEditorExchangeData {
public:
    // Levels 1 to 8.
    Money GetPromoPrice(int level) const { return PromoValue[std::size_t(level - 1)]; }
    void SetPromoPrice(int level, Money price) { PromoValue[std::size_t(level - 1)] = price; }
    bool GetPromoPriceValid(int level) const { return PromoValueValid[std::size_t(level - 1)]; }
    void SetPromoPriceValid(int level, bool valid) { PromoValueValid[std::size_t(level - 1)] = valid; }
    // The selected-price data, then every level the details agreed on or the user typed.
    void SaveValues(TPromoDetail &detail) const override;
};

// The products discount editor's exchange record: the merged values are discount percentages.
class TProdDiscountExchangeData : public TEditorExchangeData {
public:
    Money GetDiscount(int level) const { return PromoValue[std::size_t(level - 1)]; }
    void SetDiscount(int level, Money discount) { PromoValue[std::size_t(level - 1)] = discount; }
    bool GetDiscountValid(int level) const { return PromoValueValid[std::size_t(level - 1)]; }
    void SetDiscountValid(int level, bool valid) { PromoValueValid[std::size_t(level - 1)] = valid; }
    void SaveValues(TPromoDetail &detail) const override;
};

// "Special price promotion": a promotion price per price level for one or more products.
class TSpecPricePromoEditor : public TFormPromoDetailMultiRecordEditor {
public:
    explicit TSpecPricePromoEditor(QWidget *owner = nullptr);

    QTableWidget *GetDataController() const override { return cxSpecPriceGridTableView; }
    int GetPromoDetailKind() const override { return dtProdPrice; }
    void DoFullUpdate() override;
    bool CheckPromoValues() override;
    void SetControls() override;
    TSpecPriceExchangeData *GetExchangeData() const;

    QTableWidget *cxSpecPriceGridTableView;
    enum { PriceLevelBandedColumn, StdIncColumn, StdExColumn, PromoIncColumn, PromoExColumn };

private:
    void UpdateDefaultPrice();
    void CellChanged(int row, int column);
};

// "Products discount promotion": a discount percentage per price level for one or more products.
class TProdDiscountPromoEditor : public TFormPromoDetailMultiRecordEditor {
public:
    explicit TProdDiscountPromoEditor(QWidget *owner = nullptr);

    QTableWidget *GetDataController() const override { return cxSpecPriceGridTableView; }
    int GetPromoDetailKind() const override { return dtProdPercent; }
    void DoFullUpdate() override;
    bool CheckPromoValues() override;
    void SetControls() override;
    TProdDiscountExchangeData *GetExchangeData() const;

    QTableWidget *cxSpecPriceGridTableView;
    enum { PriceLevelColumn, StandartPriceColumn, StandartPriceColumnExVat, DiscountColumn, PromoPriceColumn, PromoPriceColumnExVat };

private:
    void UpdateDefaultPrice();
    // The promotion price of a row from its standard price and discount; below 0: every row.
    void UpdatePromoPrice(int row);
    void CellChanged(int row, int column);
};

// "Group discount promotion": one discount percentage for the products of a product group.
class TGroupDiscountPromoEditor : public TFormPromoDetailEditor {
public:
    explicit TGroupDiscountPromoEditor(QWidget *owner = nullptr);

    void BeforeEdit() override;
    bool CanCloseOnOk() override;
    // Cancel also puts back an "Include subgroups" changed on the detail.
    void OnCancelButton() override;
    TGroupDiscount *GetGroupDiscount() const;
    // The ellipsis button: another group from the group picker.
    void ChooseGroup();

    // From the current group; true with the picked group's key text. Default: "Select Group" in
    // category mode.
    std::function<bool(int currentGroup, QString &key)> SelectGroup;

    QLineEdit *GroupNameEdit;
    QToolButton *GroupNameButton;
    QDoubleSpinBox *cxDiscountEdit;
    QCheckBox *IncludeCheckBox;
    QTableWidget *cxGroupContextView;
    enum { PLUColumn, StandartPriceColumn, DiscountColumn };

protected:
    void TakeValues() override;

private:
    void ShowGroup();
    void ShowContext();
    void IncludeChanged();
    bool FLocked = false;
    bool FOpenedInclude = false;
};
