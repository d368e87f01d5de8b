/*
 * Edits promotion details in three forms: two price-level grids that change several products at
 * once through a merged exchange record, and one form that changes a single group discount. In the
 * grid forms SetControls fills the cells from the record, typed cells go back into it through
 * CellChanged, and SaveValues writes the record's levels into a detail. Filling a cell raises the
 * same signal as typing, so FLocked is held around the cell writes made here. The group form puts
 * the picked group and the subgroup flag on its detail at once but the percentage only on OK, so
 * Cancel has to put the flag back.
 */
#include "promotions/editors/ProductPromoEditors.h"

#include "foundation/uHelpers.h"
#include "products/GroupsList.h"
#include "products/SelectGroupDlg.h"
#include "promotions/editors/PromoGridCells.h"
#include "promotions/model/PromoDetails.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Upper limit of the price columns; the discount column passes its own 999.99.
constexpr double PromoMaxPrice = 99999999.99;

// A money column of a price grid: zero shown as `zero`.
PromoCells::TMoneyCellDelegate *PromoMoneyColumn(QTableWidget *grid, int column, double maximum, const QString &zero = QStringLiteral(" "))
{
    // A view takes no ownership of a delegate set for a column, which is why the grid is handed
    // over here in the usual place of a parent.
    auto *delegate = new PromoCells::TMoneyCellDelegate(maximum, grid);
    delegate->ZeroText = zero;
    grid->setItemDelegateForColumn(column, delegate);
    return delegate;
}

// The band over a column shown as the first line of its caption.
QString Banded(const char *band, const char *caption)
{
    // An empty band still yields the line break: "" and "Discount, %" give "\nDiscount, %", so
    // that caption stays on the second line, level with the banded ones.
    return QString::fromUtf8(band) + QLatin1Char('\n') + QString::fromUtf8(caption);
}

// The cast is unchecked: the tab must already carry a QVBoxLayout. The grid editors therefore call
// this from their constructor bodies, after the base constructor has run.
QVBoxLayout *GeneralLayout(QWidget *tab)
{
    return static_cast<QVBoxLayout *>(tab->layout());
}

} // namespace

// The base writes the selected-price data, then the promotion prices follow. Levels on which the
// details differ, or that are not set, are skipped, so each detail keeps its own price there. With
// 5.00 and 6.00 on level 2 both stay as they are, until the user types 4.50, which marks the level
// valid and goes into both.
void TSpecPriceExchangeData::SaveValues(TPromoDetail &detail) const
{
    TEditorExchangeData::SaveValues(detail);
    SaveLevelValues(detail);
}

// Works like the special price record, with percentages in place of prices: a level that is unset
// or differs between the details is not written.
void TProdDiscountExchangeData::SaveValues(TPromoDetail &detail) const
{
    TEditorExchangeData::SaveValues(detail);
    SaveLevelValues(detail);
}

// --- TSpecPricePromoEditor -----------------------------------------------------------------------

TSpecPricePromoEditor::TSpecPricePromoEditor(QWidget *owner)
    : TFormPromoDetailMultiRecordEditor(owner)
{
    setWindowTitle(QStringLiteral("Special price promotion"));
    // The captions must stand in the order of the column enum in the header, since cells are
    // addressed by those values only.
    cxSpecPriceGridTableView = PromoCells::PriceLevelGrid(
        "cxSpecPriceGridTableView",
        {QStringLiteral("Price level"), Banded("Standard price", "Price inc. VAT"), Banded("Standard price", "Price ex. VAT"),
         Banded("Promotion price", "Price inc. VAT"), Banded("Promotion price", "Price ex. VAT")});
    PromoMoneyColumn(cxSpecPriceGridTableView, StdIncColumn, PromoMaxPrice);
    PromoMoneyColumn(cxSpecPriceGridTableView, StdExColumn, PromoMaxPrice);
    // A zero promotion price is shown as "0.00", while a zero standard price leaves its cell
    // blank.
    PromoMoneyColumn(cxSpecPriceGridTableView, PromoIncColumn, PromoMaxPrice, QStringLiteral("0.00"));
    PromoMoneyColumn(cxSpecPriceGridTableView, PromoExColumn, PromoMaxPrice, QStringLiteral("0.00"));
    GeneralLayout(GeneralTabSheet)->addWidget(cxSpecPriceGridTableView, 1);
    // Connected last, so that cells filled while the grid is being built do not reach CellChanged.
    connect(cxSpecPriceGridTableView, &QTableWidget::cellChanged, this, [this](int row, int column) { CellChanged(row, column); });
}

// Null without a record and also for a record of another kind; callers check for it.
TSpecPriceExchangeData *TSpecPricePromoEditor::GetExchangeData() const
{
    return dynamic_cast<TSpecPriceExchangeData *>(FExchangeData);
}

void TSpecPricePromoEditor::SetControls()
{
    TFormPromoDetailMultiRecordEditor::SetControls();
    SetProductName();
    ShowSelectedPriceBox();
    UpdateDefaultPrice();
    const TSpecPriceExchangeData *data = GetExchangeData();
    const bool locked = FLocked;
    // Without the lock, CellChanged would take the shown values for typed ones and mark all eight
    // levels valid. Saving would then overwrite prices on which the details differ.
    FLocked = true;
    for (int row = 0; row < 8; ++row) {
        // Row 0 is level 1. A level that is not set yet holds a value below 0 and is shown as zero
        // in both promotion columns.
        const Money price = data ? data->GetPromoPrice(row + 1) : Money();
        const Money shown = price > Money() ? price : Money();
        PromoCells::SetCellMoney(cxSpecPriceGridTableView, row, PromoIncColumn, shown);
        PromoCells::SetCellMoney(cxSpecPriceGridTableView, row, PromoExColumn, shown > Money() ? ExVat(shown) : Money());
    }
    // Puts back the earlier state instead of clearing it, so a caller that already holds the lock
    // keeps it.
    FLocked = locked;
    // An editor opened without products starts with the picker. While picked products are being
    // shown the list may pass through here again, and PickingProducts keeps a second picker from
    // opening.
    if (FExchangeData && FExchangeData->PromoList.empty() && !PickingProducts())
        ChooseProducts();
}

void TSpecPricePromoEditor::UpdateDefaultPrice()
{
    ShowStandardPrices(cxSpecPriceGridTableView, StdIncColumn, StdExColumn);
}

// Takes a typed cell into the record and brings the other cell of its VAT pair in line. Changes
// made under the lock, or without a record, are ignored.
void TSpecPricePromoEditor::CellChanged(int row, int column)
{
    TSpecPriceExchangeData *data = GetExchangeData();
    if (FLocked || !data || row < 0 || row > 7)
        return;
    QTableWidget *grid = cxSpecPriceGridTableView;
    if (column == StdIncColumn || column == StdExColumn) {
        StandardPriceTyped(grid, row, column, StdIncColumn, StdExColumn);
        return;
    }
    if (column != PromoIncColumn && column != PromoExColumn)
        return;
    const Money value = PromoCells::CellMoney(grid, row, column);
    // The record holds prices with VAT only. At 21 % VAT, 10.00 typed in the column without VAT is
    // stored as 12.10 and shown as 12.10 beside it; 12.10 typed with VAT is stored as it is and
    // its neighbour becomes 10.00.
    const Money withVat = column == PromoExColumn ? IncVat(value) : value;
    data->SetPromoPrice(row + 1, withVat);
    // From here on the level counts as agreed, so saving writes the typed price to every listed
    // detail, even where they differed before.
    data->SetPromoPriceValid(row + 1, true);
    // Writing the neighbour cell raises cellChanged again; unlocked, it would be converted back
    // and replace the price the user typed.
    FLocked = true;
    if (column == PromoExColumn)
        PromoCells::SetCellMoney(grid, row, PromoIncColumn, withVat);
    else
        PromoCells::SetCellMoney(grid, row, PromoExColumn, ExVat(value));
    FLocked = false;
}

// Only the standard prices are refreshed: the promotion prices here are typed and do not depend on
// them.
void TSpecPricePromoEditor::DoFullUpdate()
{
    UpdateDefaultPrice();
}

bool TSpecPricePromoEditor::CheckPromoValues()
{
    for (int row = 0; row < 8; ++row)
        if (cxSpecPriceGridTableView->item(row, PromoIncColumn)->data(Qt::EditRole).isValid())
            return true;
    return false;
}

// --- TProdDiscountPromoEditor --------------------------------------------------------------------

TProdDiscountPromoEditor::TProdDiscountPromoEditor(QWidget *owner)
    : TFormPromoDetailMultiRecordEditor(owner)
{
    setWindowTitle(QStringLiteral("Products discount promotion"));
    cxSpecPriceGridTableView = PromoCells::PriceLevelGrid(
        "cxSpecPriceGridTableView",
        {QStringLiteral("Price level"), Banded("Standard price", "Price inc. VAT"), Banded("Standard price", "Price ex. VAT"),
         Banded("", "Discount, %"), Banded("Promotion price", "Price inc. VAT"), Banded("Promotion price", "Price ex. VAT")});
    QTableWidget *grid = cxSpecPriceGridTableView;
    grid->horizontalHeader()->setSectionsMovable(false);
    PromoMoneyColumn(grid, StandartPriceColumn, PromoMaxPrice);
    PromoMoneyColumn(grid, StandartPriceColumnExVat, PromoMaxPrice);
    auto *discount = PromoMoneyColumn(grid, DiscountColumn, 999.99);
    discount->Suffix = QStringLiteral("%");
    discount->HideNegative = true;
    PromoMoneyColumn(grid, PromoPriceColumn, PromoMaxPrice);
    PromoMoneyColumn(grid, PromoPriceColumnExVat, PromoMaxPrice);
    // Both promotion price columns are results of UpdatePromoPrice, so the user cannot type in
    // them.
    PromoCells::SetColumnEditable(grid, PromoPriceColumn, false);
    PromoCells::SetColumnEditable(grid, PromoPriceColumnExVat, false);
    GeneralLayout(GeneralTabSheet)->addWidget(grid, 1);
    connect(grid, &QTableWidget::cellChanged, this, [this](int row, int column) { CellChanged(row, column); });
}

TProdDiscountExchangeData *TProdDiscountPromoEditor::GetExchangeData() const
{
    return dynamic_cast<TProdDiscountExchangeData *>(FExchangeData);
}

void TProdDiscountPromoEditor::SetControls()
{
    TFormPromoDetailMultiRecordEditor::SetControls();
    SetProductName();
    ShowSelectedPriceBox();
    UpdateDefaultPrice();
    if (const TProdDiscountExchangeData *data = GetExchangeData()) {
        const bool locked = FLocked;
        // Locked for the same reason as in the special price editor: a discount that is merely
        // shown must not be marked as typed.
        FLocked = true;
        for (int row = 0; row < 8; ++row)
            if (data->GetDiscount(row + 1) > Money())
                PromoCells::SetCellMoney(cxSpecPriceGridTableView, row, DiscountColumn, data->GetDiscount(row + 1));
        FLocked = locked;
    }
    // Has to follow the standard prices and the discounts, because it reads both from the cells
    // and not from the record.
    UpdatePromoPrice(-1);
    if (FExchangeData && FExchangeData->PromoList.empty() && !PickingProducts())
        ChooseProducts();
}

void TProdDiscountPromoEditor::UpdateDefaultPrice()
{
    QTableWidget *grid = cxSpecPriceGridTableView;
    // Selected prices typed before the box was cleared come back when it is ticked again.
    if (SelectedPriceBox->checkState() != Qt::Checked && FExchangeData)
        for (int row = 0; row < 8; ++row)
            FExchangeData->SpecialPrice[std::size_t(row)] = PromoCells::CellMoney(grid, row, StandartPriceColumn);
    // Must come after the loop above, as it overwrites the very cells that loop reads.
    ShowStandardPrices(grid, StandartPriceColumn, StandartPriceColumnExVat);
}

// Works from the cells of the row. A negative row calls the method again for each of the eight
// rows, and a row above 7 is ignored.
void TProdDiscountPromoEditor::UpdatePromoPrice(int row)
{
    if (row < 0) {
        for (int each = 0; each < 8; ++each)
            UpdatePromoPrice(each);
        return;
    }
    if (row > 7)
        return;
    QTableWidget *grid = cxSpecPriceGridTableView;
    const Money hundred = Money::FromInt(100);
    const Money standard = PromoCells::CellMoney(grid, row, StandartPriceColumn);
    const Money discount = PromoCells::CellMoney(grid, row, DiscountColumn);
    // A standard price of 20.00 with 15 % gives 20.00 * 85 / 100 = 17.00, rounded to the system
    // currency's decimals.
    Money price = RoundMoney(standard * (hundred - discount) / hundred, 0, SystemCurrencyDecimals());
    // The discount column accepts more than 100: 150 % on 20.00 gives -10.00, which becomes 0.
    if (price < Money())
        price = Money();
    const bool locked = FLocked;
    FLocked = true;
    PromoCells::SetCellMoney(grid, row, PromoPriceColumn, price);
    PromoCells::SetCellMoney(grid, row, PromoPriceColumnExVat, ExVat(price));
    FLocked = locked;
}

void TProdDiscountPromoEditor::CellChanged(int row, int column)
{
    TProdDiscountExchangeData *data = GetExchangeData();
    if (FLocked || !data || row < 0 || row > 7)
        return;
    QTableWidget *grid = cxSpecPriceGridTableView;
    // The record keeps the percentage alone; the resulting promotion price exists only in the
    // grid.
    if (column == DiscountColumn) {
        data->SetDiscount(row + 1, PromoCells::CellMoney(grid, row, column));
        data->SetDiscountValid(row + 1, true);
    } else if (column == StandartPriceColumn || column == StandartPriceColumnExVat) {
        StandardPriceTyped(grid, row, column, StandartPriceColumn, StandartPriceColumnExVat);
    } else {
        return;
    }
    // Runs after a new discount as well as after a new standard price, since the promotion price
    // depends on both.
    UpdatePromoPrice(row);
}

// The order matters: the promotion prices are computed from the standard price cells filled just
// before.
void TProdDiscountPromoEditor::DoFullUpdate()
{
    UpdateDefaultPrice();
    UpdatePromoPrice(-1);
}

// One level with a discount above 0 is enough; the other levels may stay empty.
bool TProdDiscountPromoEditor::CheckPromoValues()
{
    for (int row = 0; row < 8; ++row)
        if (PromoCells::Cell(cxSpecPriceGridTableView, row, DiscountColumn) > 0)
            return true;
    return false;
}

// --- TGroupDiscountPromoEditor -------------------------------------------------------------------

TGroupDiscountPromoEditor::TGroupDiscountPromoEditor(QWidget *owner)
    : TFormPromoDetailEditor(owner)
{
    setWindowTitle(QStringLiteral("Group discount promotion"));
    auto *tab = new QVBoxLayout(GeneralTabSheet);
    GroupNameEdit = PromoCells::ButtonEdit(GeneralTabSheet, "Group :", "GroupNameEdit", GroupNameButton);
    cxDiscountEdit = new QDoubleSpinBox;
    cxDiscountEdit->setObjectName(QStringLiteral("cxDiscountEdit"));
    cxDiscountEdit->setDecimals(2);
    cxDiscountEdit->setRange(-0.01, 100);
    cxDiscountEdit->setSuffix(QStringLiteral("%"));
    cxDiscountEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    cxDiscountEdit->setValue(0);
    auto *discount = new QFormLayout;
    discount->addRow(QStringLiteral("Discount :"), cxDiscountEdit);
    tab->addLayout(discount);
    IncludeCheckBox = new QCheckBox(QStringLiteral("Include subgroups"));
    IncludeCheckBox->setObjectName(QStringLiteral("IncludeCheckBox"));
    tab->addWidget(IncludeCheckBox);
    cxGroupContextView = new QTableWidget(0, 3);
    cxGroupContextView->setObjectName(QStringLiteral("cxGroupContextView"));
    cxGroupContextView->setHorizontalHeaderLabels({QStringLiteral("PLU"), QStringLiteral("Article"), QStringLiteral("Description")});
    cxGroupContextView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGroupContextView->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGroupContextView->verticalHeader()->hide();
    cxGroupContextView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tab->addWidget(cxGroupContextView, 1);
    connect(GroupNameButton, &QToolButton::clicked, this, [this] { ChooseGroup(); });
    // Setting the box from BeforeEdit also emits toggled; the lock keeps that from being taken for
    // a change by the user.
    connect(IncludeCheckBox, &QCheckBox::toggled, this, [this] {
        if (!FLocked)
            IncludeChanged();
    });
    // The default picker, which can be replaced from outside. On cancel it returns false and
    // leaves the key text untouched.
    SelectGroup = [this](int currentGroup, QString &key) {
        TSelectGroupDlg dialog(this);
        dialog.SetCategory(true);
        if (dialog.Select(QString::number(currentGroup)) != QDialog::Accepted)
            return false;
        key = dialog.GetKey();
        return true;
    };
}

// Null without a detail or when the detail is of another kind, so each user of the result checks
// it first.
TGroupDiscount *TGroupDiscountPromoEditor::GetGroupDiscount() const
{
    return dynamic_cast<TGroupDiscount *>(FPromoDetail);
}

void TGroupDiscountPromoEditor::ShowGroup()
{
    const TGroupDiscount *detail = GetGroupDiscount();
    TGroupsList *groups = GroupsList();
    // Without a chosen group (key 0) or without a groups list the field is left empty.
    GroupNameEdit->setText(detail && detail->FKey != 0 && groups ? groups->FullPath(detail->FKey, QStringLiteral("/")) : QString());
}

void TGroupDiscountPromoEditor::ShowContext()
{
    const TGroupDiscount *detail = GetGroupDiscount();
    const int rows = detail ? int(detail->FSubitems.size()) : 0;
    // Without a detail the count is 0, which also removes the rows of an earlier group.
    cxGroupContextView->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const TGroupContext &context = *detail->FSubitems[std::size_t(row)];
        for (int column = PLUColumn; column <= DiscountColumn; ++column) {
            auto *cell = new QTableWidgetItem;
            // The columns' tags are the product values 1 to 3.
            cell->setData(Qt::DisplayRole, context.GetValue(column + 1));
            // The table owns the new item and deletes the one it replaces, so calling ShowContext
            // repeatedly leaks nothing.
            cxGroupContextView->setItem(row, column, cell);
        }
    }
}

void TGroupDiscountPromoEditor::BeforeEdit()
{
    TFormPromoDetailEditor::BeforeEdit();
    TGroupDiscount *detail = GetGroupDiscount();
    const bool hasGroup = detail && detail->FKey != 0;
    ShowGroup();
    // The group of a stored group discount stays.
    GroupNameButton->setEnabled(!hasGroup);
    FLocked = true;
    // A group discount has one percentage for all price levels, kept in the first value.
    cxDiscountEdit->setValue(detail ? detail->FValue[0].ToDouble() : 0.0);
    // On a group discount FUseSpecialPrice carries "Include subgroups". The opening state is
    // remembered for OnCancelButton.
    FOpenedInclude = detail && detail->FUseSpecialPrice;
    IncludeCheckBox->setChecked(FOpenedInclude);
    FLocked = false;
    ShowContext();
    // A new group discount starts with the group picker; cancelling that leaves the editor open
    // without a group, which OK then refuses.
    if (detail && !hasGroup)
        ChooseGroup();
}

void TGroupDiscountPromoEditor::ChooseGroup()
{
    TGroupDiscount *detail = GetGroupDiscount();
    QString key;
    if (!detail || !SelectGroup || !SelectGroup(detail->FKey, key))
        return;
    bool number = false;
    // A key text that is not a whole number leaves the detail's group as it was.
    const int group = key.trimmed().toInt(&number);
    if (!number)
        return;
    // The group goes onto the detail at once, before OK, so that the path and the product rows
    // below can be shown from it.
    detail->SetKey(group);
    ShowGroup();
    ShowContext();
}

void TGroupDiscountPromoEditor::IncludeChanged()
{
    TGroupDiscount *detail = GetGroupDiscount();
    if (!detail)
        return;
    detail->FUseSpecialPrice = IncludeCheckBox->isChecked();
    // The key itself stays the same; it is set again after the flag has changed, and the product
    // rows are then shown from the detail.
    detail->SetKey(detail->FKey);
    ShowContext();
}

bool TGroupDiscountPromoEditor::CanCloseOnOk()
{
    if (!TFormPromoDetailEditor::CanCloseOnOk())
        return false;
    const TGroupDiscount *detail = GetGroupDiscount();
    if (!detail || detail->FKey == 0)
        return Refuse(GeneralTabSheet, GroupNameEdit);
    // Compared as Money and not as double, so the test sees the amount that TakeValues would
    // store.
    if (Money::FromDouble(cxDiscountEdit->value()) == Money())
        return Refuse(GeneralTabSheet, cxDiscountEdit);
    return true;
}

// The percentage reaches the detail only here, on OK, so cancelling has nothing to undo for it.
void TGroupDiscountPromoEditor::TakeValues()
{
    if (TGroupDiscount *detail = GetGroupDiscount())
        detail->FValue[0] = Money::FromDouble(cxDiscountEdit->value());
}

void TGroupDiscountPromoEditor::OnCancelButton()
{
    TFormPromoDetailEditor::OnCancelButton();
    TGroupDiscount *detail = GetGroupDiscount();
    // IncludeChanged has already written the flag to the detail. If it differs from the opening
    // state it is put back, and the key is set again just as after a change.
    if (detail && detail->FUseSpecialPrice != FOpenedInclude) {
        detail->FUseSpecialPrice = FOpenedInclude;
        detail->SetKey(detail->FKey);
    }
}
