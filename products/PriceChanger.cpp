/*
 * Lets the user enter a price change per level and applies it to a list of products. The dialog
 * holds the changes and the mode; TryAccept checks what can be judged without knowing a price, and
 * Recalculate turns one old price into the new one. ChangeProductPrices then runs the table rows
 * through Recalculate, block by block. The product objects in memory follow only after their block
 * is committed, so they don't show prices that the table refused.
 */
#include "products/PriceChanger.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "foundation/uHelpers.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <optional>
#include <vector>

namespace PriceChangerDetail {

// `value` (four decimals) rounded half away from zero to `decimals` decimals (0 to 4).
std::int64_t RoundRawTo(__int128 numerator, __int128 denominator)
{
    // Integer division cuts towards zero, so half the denominator is added first and negative
    // values are mirrored: 25 over 10 gives 3, and -25 over 10 gives -3.
    const __int128 half = denominator / 2;
    return std::int64_t(numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator));
}

// The products one change writes at most. A change keeps every row's record before and after
// until it is written, so a change over a whole shop's products goes in blocks of this many:
// each block is written whole or not at all.
constexpr qsizetype ProductsPerChange = 1000;

QString LevelName(int level)
{
    // Levels count from 1 and the array from 0. A level without a name of its own is shown by its
    // number, such as "Price 3".
    const QString name = DravikSettings().PriceLevel[size_t(level - 1)].trimmed();
    return name.isEmpty() ? Translate(QStringLiteral("Price %1")).arg(level) : name;
}

} // namespace PriceChangerDetail

using namespace PriceChangerDetail;

TPriceChanger::TPriceChanger(QWidget *owner)
    : TFormTallricDialog(owner)
{
    setWindowTitle(Translate(QStringLiteral("Change price")));
    auto *form = new QFormLayout;
    // Numbers with up to four decimals, either sign; "," is read as the decimal point too.
    const QRegularExpression number(QStringLiteral("[-+]?[0-9]{0,12}([.,][0-9]{0,4})?"));
    for (int level = 1; level <= 8; ++level) {
        auto *edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("Level%1").arg(level));
        edit->setValidator(new QRegularExpressionValidator(number, edit));
        edit->setAlignment(Qt::AlignRight);
        Edits[size_t(level - 1)] = edit;
        form->addRow(LevelName(level) + QStringLiteral(" :"), edit);
    }
    auto *modes = new QGroupBox;
    auto *modeRows = new QVBoxLayout(modes);
    PercentButton = new QRadioButton(Translate(QStringLiteral("Percent +/-")));
    PercentButton->setObjectName(QStringLiteral("PercentButton"));
    AmountButton = new QRadioButton(Translate(QStringLiteral("Amount +/-")));
    AmountButton->setObjectName(QStringLiteral("AmountButton"));
    FinalButton = new QRadioButton(Translate(QStringLiteral("Final value")));
    FinalButton->setObjectName(QStringLiteral("FinalButton"));
    PercentButton->setChecked(true);
    // Placed in the group box, the three buttons become siblings, and Qt then keeps only one of
    // them checked at a time.
    for (QRadioButton *button : {PercentButton, AmountButton, FinalButton})
        modeRows->addWidget(button);
    modeRows->addStretch();

    auto *buttons = new QDialogButtonBox;
    buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    // OK goes through TryAccept instead of straight to accept, so the dialog stays open when the
    // input is refused.
    connect(buttons, &QDialogButtonBox::accepted, this, &TPriceChanger::TryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *body = new QHBoxLayout;
    body->addLayout(form, 1);
    body->addWidget(modes);
    auto *root = new QVBoxLayout(this);
    root->addLayout(body);
    root->addWidget(buttons);
}

void TPriceChanger::SetPropStoreProperties()
{
    TFormTallricDialog::SetPropStoreProperties();
    for (QRadioButton *button : {PercentButton, AmountButton, FinalButton})
        cxPropertiesStore.AddComponent(button, {QStringLiteral("checked")});
}

Money TPriceChanger::Value(int level) const
{
    if (level < 1 || level > 8)
        return {};
    return Money::Parse(Edits[size_t(level - 1)]->text().trimmed());
}

void TPriceChanger::SetValue(int level, Money value)
{
    // A change of 0 means the level is left alone, so it is shown as a blank field.
    if (level >= 1 && level <= 8)
        Edits[size_t(level - 1)]->setText(value.Raw() == 0 ? QString() : value.ToString(2));
}

TPriceChanger::TMode TPriceChanger::Mode() const
{
    return AmountButton->isChecked() ? pmAmount : FinalButton->isChecked() ? pmFinal : pmPercent;
}

void TPriceChanger::SetMode(TMode mode)
{
    (mode == pmAmount ? AmountButton : mode == pmFinal ? FinalButton : PercentButton)->setChecked(true);
}

bool TPriceChanger::Recalculate(int level, Money &price) const
{
    const Money change = Value(level);
    // A zero change is no change in the final value mode too, so a price can't be set to 0 that
    // way; -100 percent does give 0.
    if (change.Raw() == 0)
        return false;
    Money result;
    switch (Mode()) {
    case pmPercent: {
        // price × (1 + change / 100), rounded once, straight to the currency's decimals.
        const int decimals = std::clamp(SystemCurrencyDecimals(), 0, Money::Decimals);
        // The unit is one step of the currency in raw money: 100 for two decimals when money keeps
        // four. A price of 9.99 plus 5 percent is 99900 × 1050000 over 100000000, which is
        // 1048.95, rounded to 1049 and multiplied by 100 to give 10.49.
        std::int64_t unit = 1;
        for (int i = decimals; i < Money::Decimals; ++i)
            unit *= 10;
        // The product of two raw values can exceed 64 bits, so it is formed in 128.
        const __int128 numerator = __int128(price.Raw()) * (100 * Money::Scale + change.Raw());
        result = Money::FromRaw(RoundRawTo(numerator, __int128(100) * Money::Scale * unit) * unit);
        break;
    }
    case pmAmount: result = price + change; break;
    case pmFinal: result = change; break;
    }
    // Tested before the caller's price is assigned, so that price is still the old one when the
    // exception leaves.
    if (result.Raw() < 0)
        throw EPriceChangerError(Translate(QStringLiteral("The new price is negative.")));
    price = result;
    return true;
}

void TPriceChanger::TryAccept()
{
    bool any = false;
    for (int level = 1; level <= 8; ++level) {
        const Money value = Value(level);
        if (value.Raw() == 0)
            continue;
        // Only a final value can be refused here. A negative percentage or amount is a normal
        // reduction, and whether it takes a price below zero shows only in Recalculate, once the
        // old price is known.
        if (Mode() == pmFinal && value.Raw() < 0) {
            MessageBoxes::ShowError(Translate(QStringLiteral("Invalid value ")) + LevelName(level), MessageBoxes::CancelButton);
            Edits[size_t(level - 1)]->setFocus();
            return;
        }
        any = true;
    }
    if (!any) {
        RefuseField(Edits[0], Translate(QStringLiteral("Enter a change for at least one price level.")));
        return;
    }
    accept();
}

void ChangeProductPrices(const TPriceChanger &changer, const QList<TProductInfo *> &products, const QString &dataPath)
{
    TTable table;
    try {
        table.SetDatabaseName(dataPath);
        table.SetTableName(QStringLiteral("PRODUCT.DBF"));
        table.Open();
    } catch (const std::exception &e) {
        MessageBoxes::ShowError(CanNotText(Translate(QStringLiteral("change prices")), QString::fromUtf8(e.what())), QMessageBox::Ok);
        return;
    }
    const QString pluField = table.Fields(PR_PLU).FieldName();
    // The new prices of a product, given to its object once its row is written.
    struct TChanged {
        TProductInfo *Product;
        std::array<std::optional<Money>, 8> Prices;
    };
    qsizetype written = 0;
    // 2500 products make blocks from 0, 1000 and 2000. If the second one fails, the first 1000
    // products keep their new prices and the third block isn't tried.
    for (qsizetype from = 0; from < products.size(); from += ProductsPerChange) {
        const qsizetype until = std::min(products.size(), from + ProductsPerChange);
        TTableChange change(QStringLiteral("price change"));
        std::vector<TChanged> staged;
        // Names the product in the error message. It is null again during the commit, where a
        // failure belongs to the block and not to one product.
        TProductInfo *current = nullptr;
        try {
            for (qsizetype i = from; i < until; ++i) {
                current = products[i];
                if (!table.Locate(pluField, {current->PLU()}))
                    continue;
                table.Edit();
                TChanged changed{current, {}};
                for (int level = 1; level <= 8; ++level) {
                    // The price field is looked up by name first, and by its position when the
                    // table has no field of that name. The old price comes from the row, not from
                    // the product object, which may be out of date.
                    TField *field = table.FindField(QStringLiteral("N_%1").arg(level));
                    if (!field)
                        field = &table.Fields(PR_PRICE1 + level - 1);
                    Money price = Money::FromRaw(field->AsCurrencyRaw());
                    if (!changer.Recalculate(level, price))
                        continue;
                    field->SetAsCurrencyRaw(price.Raw());
                    changed.Prices[size_t(level - 1)] = price;
                }
                change.Post(table);
                // Only remembered here: a later product can still fail and take this row back with
                // the block.
                staged.push_back(changed);
            }
            current = nullptr;
            change.Commit();
        } catch (const std::exception &e) {
            // A row still being edited is given up first, then the rows already posted to this
            // change are undone.
            if (table.Active() && table.State() != dsBrowse)
                table.Cancel();
            change.Cancel();
            QString text = current ? Translate(QStringLiteral("Can not change price for product %1. Reason: %2"))
                                         .arg(QStringLiteral("%1 %2").arg(current->PLU()).arg(current->Name()), QString::fromUtf8(e.what()))
                                   : CanNotText(Translate(QStringLiteral("change prices")), QString::fromUtf8(e.what()));
            text += QLatin1Char(' ') + (written > 0 ? Translate(QStringLiteral("The prices of the first %1 products were changed.")).arg(written)
                                                    : Translate(QStringLiteral("No price was changed.")));
            MessageBoxes::ShowError(text, QMessageBox::Ok);
            return;
        }
        // The block is committed, so the objects may now take the new prices. Levels without a
        // change have no value here and keep theirs.
        for (const TChanged &changed : staged)
            for (size_t level = 0; level < changed.Prices.size(); ++level)
                if (changed.Prices[level])
                    changed.Product->UnitPrice[level] = *changed.Prices[level];
        written = until;
    }
}
