#pragma once
#include "clients/DataRange.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// Edits one value range: the first comparison and value, the connector, and the second comparison
// and value, shown only with a connector. Dates are typed as day/month/year with "/" whatever the
// locale; an open part stays empty, "+1" or "-1" counts from today.
class TDataRangeFrame : public QWidget {
public:
    explicit TDataRangeFrame(TDataType dataType = peDate, QWidget *parent = nullptr);

    // The range being edited; the caller copies it out when the dialog is accepted.
    const TDataRange &DataRange() const { return FDataRange; }
    void SetDataRange(const TDataRange &range);
    void SetCaption(const QString &caption);

    QPushButton *FrExpr, *BwExpr, *ToExpr;
    QLineEdit *FrData, *ToData;
    QLabel *CaptionLabel;

    void FrExprClick();
    void ToExprClick();
    void BwExprClick();

private:
    void UpdateControls();
    TDataRange FDataRange;
};
