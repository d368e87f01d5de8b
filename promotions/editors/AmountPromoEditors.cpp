#include "promotions/editors/AmountPromoEditors.h"
#include "promotions/editors/PromoGridCells.h"

#include "core/DataHelpers.h"
#include "core/MoneyHelpers.h"
#include "foundation/uHelpers.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"
#include "promotions/VoucherTypes.h"
#include "promotions/model/PromoDetails.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace {

QVBoxLayout *TabLayout(QWidget *tab)
{
    return new QVBoxLayout(tab);
}

} // namespace

// --- TAmountDiscountEditor -----------------------------------------------------------------------

TAmountDiscountEditor::TAmountDiscountEditor(QWidget *owner)
    : TFormPromoDetailEditor(owner)
{
    setWindowTitle(QStringLiteral("Total amount discount promotion"));
    QVBoxLayout *tab = TabLayout(GeneralTabSheet);
    AmountEdit = new QDoubleSpinBox;
    AmountEdit->setObjectName(QStringLiteral("AmountEdit"));
    AmountEdit->setDecimals(2);
    AmountEdit->setRange(0, std::numeric_limits<int>::max() / 100.0);   // stored in hundredths in a 32-bit key
    AmountEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    auto *amount = new QFormLayout;
    amount->addRow(QStringLiteral("Amount :"), AmountEdit);
    tab->addLayout(amount);
    ValuesGrid = PromoCells::PriceLevelGrid("ValuesGrid", {QStringLiteral("Price level"), QStringLiteral("Discount"), QStringLiteral("Discount amount")});
    ValuesGrid->setItemDelegateForColumn(DiscountColumn, new PromoCells::TMoneyCellDelegate(100, ValuesGrid));
    ValuesGrid->setItemDelegateForColumn(AmountColumn, new PromoCells::TMoneyCellDelegate(0, ValuesGrid));
    for (int row = 0; row < 8; ++row) {
        QTableWidgetItem *cell = ValuesGrid->item(row, AmountColumn);
        cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
    }
    tab->addWidget(ValuesGrid, 1);
    CheckBoxDiscountAmount = new QCheckBox(QStringLiteral("Discount amount"));
    CheckBoxDiscountAmount->setObjectName(QStringLiteral("CheckBoxDiscountAmount"));
    tab->addWidget(CheckBoxDiscountAmount);
    connect(AmountEdit, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!FLocked)
            UpdateAmount();
    });
    connect(CheckBoxDiscountAmount, &QCheckBox::toggled, this, [this] {
        if (FLocked)
            return;
        UpdateAmount();
        UpdateDiscountDisplayFormat();
    });
    connect(ValuesGrid, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (!FLocked && column == DiscountColumn)
            UpdateRow(row);
    });
    UpdateDiscountDisplayFormat();
}

bool TAmountDiscountEditor::Change(TAmountDiscount *detail, bool amountReadOnly)
{
    if (amountReadOnly)
        AmountEdit->setReadOnly(true);
    return Edit(detail);
}

void TAmountDiscountEditor::BeforeEdit()
{
    TFormPromoDetailEditor::BeforeEdit();
    SetControls();
}

void TAmountDiscountEditor::SetControls()
{
    FLocked = true;
    AmountEdit->setValue(FPromoDetail ? FPromoDetail->FKey / 100.0 : 0.0);
    CheckBoxDiscountAmount->setChecked(FPromoDetail && FPromoDetail->FUseSpecialPrice);
    for (int row = 0; row < 8; ++row)
        PromoCells::SetCell(ValuesGrid, row, DiscountColumn, FPromoDetail ? FPromoDetail->FValue[std::size_t(row)].ToDouble() : 0.0);
    FLocked = false;
    UpdateAmount();
    UpdateDiscountDisplayFormat();
}

void TAmountDiscountEditor::UpdateRow(int row)
{
    const Money discount = PromoCells::CellMoney(ValuesGrid, row, DiscountColumn);
    const Money amount = CheckBoxDiscountAmount->isChecked()
        ? discount
        : RoundMoney(Money::FromDouble(AmountEdit->value() * discount.ToDouble() / 100.0), 0, -1);
    const bool locked = FLocked;
    FLocked = true;
    PromoCells::SetCell(ValuesGrid, row, AmountColumn, amount.ToDouble());
    FLocked = locked;
}

void TAmountDiscountEditor::UpdateAmount()
{
    for (int row = 0; row < 8; ++row)
        UpdateRow(row);
}

void TAmountDiscountEditor::UpdateDiscountDisplayFormat()
{
    static_cast<PromoCells::TMoneyCellDelegate *>(ValuesGrid->itemDelegateForColumn(DiscountColumn))->Suffix =
        CheckBoxDiscountAmount->isChecked() ? QString() : QStringLiteral(" %");
    ValuesGrid->viewport()->update();
}

bool TAmountDiscountEditor::CanCloseOnOk()
{
    if (!TFormPromoDetailEditor::CanCloseOnOk())
        return false;
    if (!(AmountEdit->value() > 0))
        return Refuse(GeneralTabSheet, AmountEdit);
    for (int row = 0; row < 8; ++row)
        if (PromoCells::Cell(ValuesGrid, row, DiscountColumn) > 0)
            return true;
    return Refuse(GeneralTabSheet, ValuesGrid);
}

int TAmountDiscountEditor::KeyOnOk() const
{
    // The ticket amount in cents.
    return int(std::llround(AmountEdit->value() * 100.0));
}

void TAmountDiscountEditor::GetControls()
{
    if (!FPromoDetail)
        return;
    FPromoDetail->FKey = KeyOnOk();
    FPromoDetail->FUseSpecialPrice = CheckBoxDiscountAmount->isChecked();
    for (int row = 0; row < 8; ++row)
        FPromoDetail->FValue[std::size_t(row)] = PromoCells::CellMoney(ValuesGrid, row, DiscountColumn);
}

// --- TAmountSetPromoEditor -----------------------------------------------------------------------

TAmountSetPromoEditor::TAmountSetPromoEditor(QWidget *owner)
    : TFormPromoDetailEditor(owner)
{
    setWindowTitle(QStringLiteral("Amount set promotion"));
    QVBoxLayout *tab = TabLayout(GeneralTabSheet);
    ProdNameEdit = PromoCells::ButtonEdit(GeneralTabSheet, "Product :", "ProdNameEdit", ProdNameButton);
    ProdNameEdit->setFocusPolicy(Qt::StrongFocus);
    cxAmountSetView = PromoCells::PriceLevelGrid("cxAmountSetView", {QStringLiteral("Price level"), QStringLiteral("Amount inc. VAT"),
                                                         QStringLiteral("Amount ex. VAT"), QStringLiteral("Discount"),
                                                         QStringLiteral("Min. item price")});
    for (int column = AmountIncColumn; column <= MinPriceColumn; ++column) {
        auto *money = new PromoCells::TMoneyCellDelegate(99999999.99, cxAmountSetView);
        money->FMinimum = -99999999.99;
        cxAmountSetView->setItemDelegateForColumn(column, money);
    }
    tab->addWidget(cxAmountSetView, 1);
    connect(ProdNameButton, &QToolButton::clicked, this, [this] { ChooseProduct(); });
    connect(cxAmountSetView, &QTableWidget::cellChanged, this, [this](int row, int column) { CellChanged(row, column); });
    SeekProduct = [](int currentPlu, int &plu) {
        TProductInfo *product = nullptr;
        if (!SeekProductDialog()->SeekProduct(product, currentPlu) || !product)
            return false;
        plu = product->PLU();
        return true;
    };
}

void TAmountSetPromoEditor::BeforeEdit()
{
    TFormPromoDetailEditor::BeforeEdit();
    SetControls();
}

void TAmountSetPromoEditor::ShowProduct()
{
    TProductsList *products = ProductsList();
    const TProductInfo *product = products && FKey != 0 ? products->SeekProduct(FKey) : nullptr;
    ProdNameEdit->setText(product ? product->LongName : QString());
    FVatId = product ? product->VatID : 0;
}

void TAmountSetPromoEditor::SetControls()
{
    FKey = FPromoDetail ? FPromoDetail->FKey : 0;
    ShowProduct();
    const auto *set = dynamic_cast<const TAmountSet *>(FPromoDetail);
    FLocked = true;
    for (int row = 0; row < 8; ++row) {
        const std::size_t level = std::size_t(row);
        const Money value = FPromoDetail ? FPromoDetail->FValue[level] : Money();
        PromoCells::SetCell(cxAmountSetView, row, AmountIncColumn, value.ToDouble());
        // Without the product its VAT code is not known: no amount without VAT.
        PromoCells::SetCell(cxAmountSetView, row, AmountExColumn, FVatId ? PriceWithoutVAT(FVatId, value).ToDouble() : 0.0);
        PromoCells::SetCell(cxAmountSetView, row, DiscountColumn, set ? set->FDiscount[level].ToDouble() : 0.0);
        PromoCells::SetCell(cxAmountSetView, row, MinPriceColumn, FPromoDetail ? FPromoDetail->FSpecialPrice[level].ToDouble() : 0.0);
    }
    FLocked = false;
}

void TAmountSetPromoEditor::CellChanged(int row, int column)
{
    if (FLocked || !FVatId)
        return;
    FLocked = true;
    if (column == AmountIncColumn)
        PromoCells::SetCell(cxAmountSetView, row, AmountExColumn, PriceWithoutVAT(FVatId, PromoCells::CellMoney(cxAmountSetView, row, column)).ToDouble());
    else if (column == AmountExColumn)
        PromoCells::SetCell(cxAmountSetView, row, AmountIncColumn, PriceWithVAT(FVatId, PromoCells::CellMoney(cxAmountSetView, row, column)).ToDouble());
    FLocked = false;
}

void TAmountSetPromoEditor::ChooseProduct()
{
    int plu = 0;
    if (!SeekProduct || !SeekProduct(FKey, plu))
        return;
    FKey = plu;
    ShowProduct();
    for (int row = 0; row < 8; ++row)
        CellChanged(row, AmountIncColumn);
}

bool TAmountSetPromoEditor::CanCloseOnOk()
{
    if (!TFormPromoDetailEditor::CanCloseOnOk())
        return false;
    if (FKey == 0)
        return Refuse(GeneralTabSheet, ProdNameEdit);
    for (int row = 0; row < 8; ++row)
        if (PromoCells::Cell(cxAmountSetView, row, DiscountColumn) > 0 && PromoCells::Cell(cxAmountSetView, row, AmountIncColumn) > 0)
            return true;
    return Refuse(GeneralTabSheet, cxAmountSetView);
}

void TAmountSetPromoEditor::GetControls()
{
    if (!FPromoDetail)
        return;
    if (FPromoDetail->FKey != FKey)
        FPromoDetail->SetKey(FKey);
    auto *set = dynamic_cast<TAmountSet *>(FPromoDetail);
    for (int row = 0; row < 8; ++row) {
        const std::size_t level = std::size_t(row);
        FPromoDetail->FValue[level] = PromoCells::CellMoney(cxAmountSetView, row, AmountIncColumn);
        if (set)
            set->FDiscount[level] = PromoCells::CellMoney(cxAmountSetView, row, DiscountColumn);
        FPromoDetail->FSpecialPrice[level] = PromoCells::CellMoney(cxAmountSetView, row, MinPriceColumn);
    }
}

// --- TFormVoucherPromoEditor ---------------------------------------------------------------------

TFormVoucherPromoEditor::TFormVoucherPromoEditor(QWidget *owner)
    : TFormPromoDetailEditor(owner)
{
    setWindowTitle(QStringLiteral("Voucher Promotion"));
    QVBoxLayout *tab = TabLayout(GeneralTabSheet);
    VoucherTypeButtonEdit = PromoCells::ButtonEdit(GeneralTabSheet, "Voucher type:", "VoucherTypeButtonEdit", VoucherTypeButton);
    tab->addStretch();
    connect(VoucherTypeButton, &QToolButton::clicked, this, [this] { ChooseVoucherType(); });
    SelectVoucherType = [this](int &id, QString &name) {
        std::unique_ptr<TDmPromoVoucherData> data;
        std::unique_ptr<TFormSelectVoucherType> own;
        TFormSelectVoucherType *dialog = FormSelectVoucherType;
        if (!dialog) {
            data = std::make_unique<TDmPromoVoucherData>();
            own = std::make_unique<TFormSelectVoucherType>(*data, this);
            dialog = own.get();
        }
        if (!dialog->Select(id))
            return false;
        name = dialog->GetSelectedName();
        return true;
    };
}

void TFormVoucherPromoEditor::BeforeEdit()
{
    TFormPromoDetailEditor::BeforeEdit();
    FVoucherTypeId = FPromoDetail ? FPromoDetail->FKey : 0;
    VoucherTypeButtonEdit->setText(FPromoDetail ? FPromoDetail->GetName() : QString());
}

void TFormVoucherPromoEditor::ChooseVoucherType()
{
    int id = FVoucherTypeId;
    QString name;
    if (!SelectVoucherType || !SelectVoucherType(id, name))
        return;
    FVoucherTypeId = id;
    VoucherTypeButtonEdit->setText(name);
}

bool TFormVoucherPromoEditor::CanCloseOnOk()
{
    if (!TFormPromoDetailEditor::CanCloseOnOk())
        return false;
    if (FVoucherTypeId < 1)
        return Refuse(GeneralTabSheet, VoucherTypeButtonEdit);
    return true;
}

void TFormVoucherPromoEditor::TakeValues()
{
    if (FPromoDetail)
        FPromoDetail->FKey = FVoucherTypeId;
}
