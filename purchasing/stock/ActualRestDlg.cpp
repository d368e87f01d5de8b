/*
 * Lets the user correct the counted stock of one product at one location and returns the
 * correction as a difference from the calculated quantity. Edit runs the steps in the order they
 * need: SetInfo fills the fields and remembers quantity, difference and location, the OK button
 * goes through CheckOK, and TakeInfo writes the result back after acceptance. The remembered
 * values serve both to detect an unchanged entry and to turn the typed total into a difference.
 */
#include "purchasing/stock/ActualRestDlg.h"

#include "foundation/LanguageManager.h"
#include "platform/ui/Refusal.h"
#include "purchasing/stock/StockProducts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

QString ActualRestText(const char *text) { return Translate(QString::fromLatin1(text)); }

} // namespace

TActualRestDlg::TActualRestDlg(QWidget *owner) : TFormTallricDialog(owner)
{
    setObjectName(QStringLiteral("TActualRestDlg"));
    setWindowTitle(ActualRestText("Actual Stock Rest"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    FProduct = new QLabel;
    FProduct->setObjectName(QStringLiteral("ProductName"));
    FProduct->setMinimumWidth(260);
    form->addRow(ActualRestText("Stock item"), FProduct);
    FLocation = new QLineEdit;
    FLocation->setObjectName(QStringLiteral("LocationEdit"));
    form->addRow(ActualRestText("Location"), FLocation);
    FCalculated = new QLabel;
    FCalculated->setObjectName(QStringLiteral("CalculatedRest"));
    form->addRow(ActualRestText("Calculated rest"), FCalculated);
    FActual = new QLineEdit;
    FActual->setObjectName(QStringLiteral("ActualEdit"));
    FActual->setAlignment(Qt::AlignRight);
    FActual->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), FActual));
    form->addRow(ActualRestText("Actual rest"), FActual);
    auto *buttons = new QDialogButtonBox(this);
    FOK = buttons->addButton(ActualRestText("OK"), QDialogButtonBox::AcceptRole);
    FOK->setDefault(true);
    buttons->addButton(ActualRestText("Cancel"), QDialogButtonBox::RejectRole);
    // OK goes through CheckOK instead of straight to accept, so a refused entry keeps the dialog
    // open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { CheckOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TActualRestDlg::SetInfo(const TStockRestProductInfo &info)
{
    FProduct->setText(info.ProductName);
    FLocation->setText(info.Location);
    if (info.LocationSize > 0)
        FLocation->setMaxLength(info.LocationSize);
    FFormerLocation = info.Location;
    FQty = info.Qty;
    FDiff = info.Diff;
    FCalculated->setText(QString::number(info.Qty));
    // The field shows the total, not the difference: quantity 10 with difference -2 appears as 8.
    // Widening to 64 bits first keeps the sum from overflowing.
    FActual->setText(QString::number(qint64(info.Qty) + info.Diff));
    FActual->selectAll();
    FActual->setFocus();
}

void TActualRestDlg::CheckOK()
{
    bool ok = false;
    const qint64 actual = FActual->text().trimmed().toLongLong(&ok);
    // An empty field passes the digits validator but fails the conversion, so it is refused here.
    // The range tests ensure that the difference fits the 32-bit field TakeInfo writes.
    if (!ok || actual < 0 || actual - FQty > std::numeric_limits<qint32>::max()
        || actual - FQty < std::numeric_limits<qint32>::min()) {
        RefuseField(FActual, ActualRestText("The actual rest must be a whole number of at least 0."));
        return;
    }
    // Rejecting makes Edit return false, so its caller's info stays untouched.
    if (actual == qint64(FQty) + FDiff && FLocation->text().compare(FFormerLocation, Qt::CaseInsensitive) == 0) {
        reject();
        return;
    }
    accept();
}

void TActualRestDlg::TakeInfo(TStockRestProductInfo &info) const
{
    info.Location = FLocation->text();
    // Relies on CheckOK having accepted the text, since the conversion is not checked again. With
    // quantity 10, a typed 15 gives 5.
    info.Diff = qint32(FActual->text().trimmed().toLongLong() - FQty);
}

bool TActualRestDlg::Edit(TStockRestProductInfo &info)
{
    SetInfo(info);
    if (exec() != QDialog::Accepted)
        return false;
    TakeInfo(info);
    return true;
}
