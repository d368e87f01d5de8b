#include "promotions/editors/AmountPromoEditors.h"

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

namespace {

// Money cells: two decimals, a blank for 0, an optional sign after the number; typed values
// kept within the range.
class TMoneyCellDelegate : public QStyledItemDelegate {
public:
    TMoneyCellDelegate(double maximum, QObject *parent) : QStyledItemDelegate(parent), FMaximum(maximum) {}
    QString Suffix;
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        const double number = value.toDouble();
        return number == 0 ? QStringLiteral(" ") : Money::FromDouble(number).ToString(2) + Suffix;
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *editor = new QDoubleSpinBox(parent);
        editor->setDecimals(2);
        editor->setRange(FMinimum, FMaximum);
        editor->setButtonSymbols(QAbstractSpinBox::NoButtons);
        return editor;
    }
    double FMinimum = 0;

private:
    double FMaximum;
};

QTableWidget *PriceLevelGrid(const char *name, const QStringList &captions)
{
    auto *grid = new QTableWidget(8, int(captions.size()));
    grid->setObjectName(QString::fromLatin1(name));
    grid->setHorizontalHeaderLabels(captions);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < captions.size(); ++column) {
            auto *cell = new QTableWidgetItem;
            if (column == 0) {
                cell->setText(PriceLevelName(row + 1));
                cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
            } else {
                cell->setData(Qt::EditRole, 0.0);
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            grid->setItem(row, column, cell);
        }
    return grid;
}

double Cell(const QTableWidget *grid, int row, int column)
{
    return grid->item(row, column)->data(Qt::EditRole).toDouble();
}

void SetCell(QTableWidget *grid, int row, int column, double value)
{
    grid->item(row, column)->setData(Qt::EditRole, value);
}

Money CellMoney(const QTableWidget *grid, int row, int column)
{
    return Money::FromDouble(Cell(grid, row, column));
}

// A read-only edit with an ellipsis button after a caption, on the "General" tab.
QLineEdit *ButtonEdit(QWidget *tab, const char *caption, const char *name, QToolButton *&button)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    button = new QToolButton;
    button->setText(QStringLiteral("..."));
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromUtf8(caption)));
    row->addWidget(edit, 1);
    row->addWidget(button);
    static_cast<QVBoxLayout *>(tab->layout())->addLayout(row);
    return edit;
}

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
    AmountEdit->setRange(0, 99999999.99);
    AmountEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    auto *amount = new QFormLayout;
    amount->addRow(QStringLiteral("Amount :"), AmountEdit);
    tab->addLayout(amount);
    ValuesGrid = PriceLevelGrid("ValuesGrid", {QStringLiteral("Price level"), QStringLiteral("Discount"), QStringLiteral("Discount amount")});
    ValuesGrid->setItemDelegateForColumn(DiscountColumn, new TMoneyCellDelegate(100, ValuesGrid));
    ValuesGrid->setItemDelegateForColumn(AmountColumn, new TMoneyCellDelegate(0, ValuesGrid));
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
        SetCell(ValuesGrid, row, DiscountColumn, FPromoDetail ? FPromoDetail->FValue[std::size_t(row)].ToDouble() : 0.0);
    FLocked = false;
    UpdateAmount();
    UpdateDiscountDisplayFormat();
}

void TAmountDiscountEditor::UpdateRow(int row)
{
    const Money discount = CellMoney(ValuesGrid, row, DiscountColumn);
    const Money amount = CheckBoxDiscountAmount->isChecked()
        ? discount
        : RoundMoney(Money::FromDouble(AmountEdit->value() * discount.ToDouble() / 100.0), 0, -1);
    const bool locked = FLocked;
    FLocked = true;
    SetCell(ValuesGrid, row, AmountColumn, amount.ToDouble());
    FLocked = locked;
}

void TAmountDiscountEditor::UpdateAmount()
{
    for (int row = 0; row < 8; ++row)
        UpdateRow(row);
}

void TAmountDiscountEditor::UpdateDiscountDisplayFormat()
{
    static_cast<TMoneyCellDelegate *>(ValuesGrid->itemDelegateForColumn(DiscountColumn))->Suffix =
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
        if (Cell(ValuesGrid, row, DiscountColumn) > 0)
            return true;
    return Refuse(GeneralTabSheet, ValuesGrid);
}

void TAmountDiscountEditor::OnOkButton()
{
    TFormPromoDetailEditor::OnOkButton();
    GetControls();
}

void TAmountDiscountEditor::GetControls()
{
    if (!FPromoDetail)
        return;
    FPromoDetail->FKey = int(std::llround(AmountEdit->value() * 100.0));
    FPromoDetail->FUseSpecialPrice = CheckBoxDiscountAmount->isChecked();
    for (int row = 0; row < 8; ++row)
        FPromoDetail->FValue[std::size_t(row)] = CellMoney(ValuesGrid, row, DiscountColumn);
}

// --- TAmountSetPromoEditor -----------------------------------------------------------------------

TAmountSetPromoEditor::TAmountSetPromoEditor(QWidget *owner)
    : TFormPromoDetailEditor(owner)
{
    setWindowTitle(QStringLiteral("Amount set promotion"));
    QVBoxLayout *tab = TabLayout(GeneralTabSheet);
    ProdNameEdit = ButtonEdit(GeneralTabSheet, "Product :", "ProdNameEdit", ProdNameButton);
    ProdNameEdit->setFocusPolicy(Qt::StrongFocus);
    cxAmountSetView = PriceLevelGrid("cxAmountSetView", {QStringLiteral("Price level"), QStringLiteral("Amount inc. VAT"),
                                                         QStringLiteral("Amount ex. VAT"), QStringLiteral("Discount"),
                                                         QStringLiteral("Min. item price")});
    for (int column = AmountIncColumn; column <= MinPriceColumn; ++column) {
        auto *money = new TMoneyCellDelegate(99999999.99, cxAmountSetView);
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
        SetCell(cxAmountSetView, row, AmountIncColumn, value.ToDouble());
        // Without the product its VAT code is not known: no amount without VAT.
        SetCell(cxAmountSetView, row, AmountExColumn, FVatId ? PriceWithoutVAT(FVatId, value).ToDouble() : 0.0);
        SetCell(cxAmountSetView, row, DiscountColumn, set ? set->FDiscount[level].ToDouble() : 0.0);
        SetCell(cxAmountSetView, row, MinPriceColumn, FPromoDetail ? FPromoDetail->FSpecialPrice[level].ToDouble() : 0.0);
    }
    FLocked = false;
}

void TAmountSetPromoEditor::CellChanged(int row, int column)
{
    if (FLocked || !FVatId)
        return;
    FLocked = true;
    if (column == AmountIncColumn)
        SetCell(cxAmountSetView, row, AmountExColumn, PriceWithoutVAT(FVatId, CellMoney(cxAmountSetView, row, column)).ToDouble());
    else if (column == AmountExColumn)
        SetCell(cxAmountSetView, row, AmountIncColumn, PriceWithVAT(FVatId, CellMoney(cxAmountSetView, row, column)).ToDouble());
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
        if (Cell(cxAmountSetView, row, DiscountColumn) > 0 && Cell(cxAmountSetView, row, AmountIncColumn) > 0)
            return true;
    return Refuse(GeneralTabSheet, cxAmountSetView);
}

void TAmountSetPromoEditor::OnOkButton()
{
    TFormPromoDetailEditor::OnOkButton();
    GetControls();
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
        FPromoDetail->FValue[level] = CellMoney(cxAmountSetView, row, AmountIncColumn);
        if (set)
            set->FDiscount[level] = CellMoney(cxAmountSetView, row, DiscountColumn);
        FPromoDetail->FSpecialPrice[level] = CellMoney(cxAmountSetView, row, MinPriceColumn);
    }
}

// --- TFormVoucherPromoEditor ---------------------------------------------------------------------

TFormVoucherPromoEditor::TFormVoucherPromoEditor(QWidget *owner)
    : TFormPromoDetailEditor(owner)
{
    setWindowTitle(QStringLiteral("Voucher Promotion"));
    QVBoxLayout *tab = TabLayout(GeneralTabSheet);
    VoucherTypeButtonEdit = ButtonEdit(GeneralTabSheet, "Voucher type:", "VoucherTypeButtonEdit", VoucherTypeButton);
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

void TFormVoucherPromoEditor::OnOkButton()
{
    TFormPromoDetailEditor::OnOkButton();
    if (FPromoDetail)
        FPromoDetail->FKey = FVoucherTypeId;
}
