#include "menus/ChangeIngredDlg.h"

#include "foundation/LanguageManager.h"
#include "menus/Ingredients.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QGroupBox *IngredientGroup(const QString &caption, QLineEdit *&name, QToolButton *&button, QSpinBox *&qty, int maxQty,
                           QLineEdit *&units)
{
    auto *group = new QGroupBox(caption);
    auto *form = new QFormLayout(group);
    auto *row = new QHBoxLayout;
    row->addWidget(name = new QLineEdit);
    name->setReadOnly(true);
    row->addWidget(button = new QToolButton);
    button->setText(QStringLiteral("..."));
    form->addRow(Translate(QStringLiteral("Description")), row);
    auto *qtyRow = new QHBoxLayout;
    qtyRow->addWidget(qty = new QSpinBox);
    qty->setRange(1, maxQty);
    qty->setValue(1);
    qtyRow->addWidget(units = new QLineEdit);
    units->setReadOnly(true);
    form->addRow(Translate(QStringLiteral("Qty")), qtyRow);
    return group;
}

} // namespace

TChangeIngredDlg::TChangeIngredDlg(QWidget *parent) : TFormTallricDialog(parent)
{
    setWindowTitle(Translate(QStringLiteral("Change ingredient")));
    SeekProduct = [](TProductInfo *&product, int startPLU) { return ExtSeekProduct(product, startPLU); };
    auto *root = new QVBoxLayout(this);
    root->addWidget(IngredientGroup(Translate(QStringLiteral("Ingredient")), SrcEdit, SrcButton, SrcQtyEdit, 1'000'000, SrcUnitsEdit));
    root->addWidget(IngredientGroup(Translate(QStringLiteral("Replace with")), DstEdit, DstButton, DstQtyEdit, 10'000'000, DstUnitsEdit));
    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    root->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TChangeIngredDlg::TryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(SrcButton, &QToolButton::clicked, this, [this] { Seek(true); });
    connect(DstButton, &QToolButton::clicked, this, [this] { Seek(false); });
}

void TChangeIngredDlg::Show(TProductInfo *product, QLineEdit *name, QLineEdit *units)
{
    name->setText(product ? product->LongName : QString());
    units->setText(product ? product->GetValue(16).toString() : QString());
}

void TChangeIngredDlg::SetSrcInfo(TProductInfo *product)
{
    FSrcInfo = product;
    Show(product, SrcEdit, SrcUnitsEdit);
}

void TChangeIngredDlg::SetDstInfo(TProductInfo *product)
{
    FDstInfo = product;
    Show(product, DstEdit, DstUnitsEdit);
}

void TChangeIngredDlg::Seek(bool source)
{
    TProductInfo *current = source ? FSrcInfo : FDstInfo;
    TProductInfo *product = current;
    if (!SeekProduct || !SeekProduct(product, current ? current->PLU() : 0) || !product)
        return;
    source ? SetSrcInfo(product) : SetDstInfo(product);
}

void TChangeIngredDlg::TryAccept()
{
    if (FSrcInfo && FDstInfo)
        accept();
}

void TChangeIngredDlg::GetResult(TIngredientExchange &exchange) const
{
    exchange.SrcPLU = FSrcInfo ? FSrcInfo->PLU() : 0;
    exchange.DstPLU = FDstInfo ? FDstInfo->PLU() : 0;
    exchange.SrcQty = SrcQtyEdit->value();
    exchange.DstQty = DstQtyEdit->value();
}
