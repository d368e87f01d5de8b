#pragma once
#include "core/FormTallricDialog.h"
#include "foundation/Money.h"
#include "platform/os/Exception.h"

#include <QList>
#include <array>

class QLineEdit;
class QRadioButton;
class TProductInfo;

// A price change that cannot be made (a result below zero).
class EPriceChangerError : public Exception {
public:
    using Exception::Exception;
};

// "Change price": a change for each of the eight price levels, applied to the chosen products as
// a percentage, an amount to add, or the final price. A level left at 0 stays as it is. The mode
// is kept with the dialog's placement.
class TPriceChanger : public TFormTallricDialog {
public:
    enum TMode { pmPercent, pmAmount, pmFinal };

    explicit TPriceChanger(QWidget *owner = nullptr);

    // The change of level 1 to 8; 0 for any other level.
    Money Value(int level) const;
    void SetValue(int level, Money value);
    TMode Mode() const;
    void SetMode(TMode mode);

    // False, the price untouched, when the level's change is 0; else the new price. Raises
    // EPriceChangerError when the new price would be below zero.
    bool Recalculate(int level, Money &price) const;
    // OK: refuses a negative final value (naming the level) and a change that is 0 everywhere.
    void TryAccept();

    std::array<QLineEdit *, 8> Edits{};
    QRadioButton *PercentButton, *AmountButton, *FinalButton;

protected:
    void SetPropStoreProperties() override;
};

// Writes the dialog's changes into PRODUCT.DBF of `dataPath` and the product objects as one
// change (blocks of a thousand products for a larger choice, each written whole): a price that
// would fall below zero or a row another program holds is reported in a box naming the product,
// and nothing of its block is written. Products missing from the table are skipped.
void ChangeProductPrices(const TPriceChanger &changer, const QList<TProductInfo *> &products, const QString &dataPath);
