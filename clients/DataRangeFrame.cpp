/*
 * Lets the user edit one criterion of a selection and writes straight into the range the widget
 * holds. The buttons step the comparisons and the connector in a circle, and the two edits store
 * their trimmed text on each change. UpdateControls is the way back, from range to screen: it runs
 * after construction, after a button press and after a new range is set. Nothing is decoded here,
 * so a text can still be unusable when the range is copied out.
 */
#include "clients/DataRangeFrame.h"

#include "foundation/LanguageManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace DataRangeFrameDetail {

// What each type lets the user type; the range decodes the text, so these only keep typing sane.
QString MaskOf(TDataType type)
{
    switch (type) {
    // Each part may be empty or signed, but both slashes are required: "+1//" and "5/12/" fit,
    // while "5/12" is not yet complete.
    case peDate: return QStringLiteral(R"(\s*([+-]?\d{1,2})?\s*/\s*([+-]?\d{1,2})?\s*/\s*([+-]?\d{1,4})?\s*)");
    case peInteger: return QStringLiteral(R"(-?\d+)");
    case peCurrency: return QStringLiteral(R"(-?\d+([.,]\d{0,2})?)");
    default: return QStringLiteral(".+");
    }
}

// The step wraps at the last value: peMore (2) gives peLess (3), and peLess gives peEqual (0).
TPeriodExpression NextExpression(TPeriodExpression expression)
{
    return expression >= peLess ? peEqual : TPeriodExpression(expression + 1);
}

} // namespace DataRangeFrameDetail

using namespace DataRangeFrameDetail;

TDataRangeFrame::TDataRangeFrame(TDataType dataType, QWidget *parent) : QWidget(parent), FDataRange(dataType)
{
    CaptionLabel = new QLabel;
    CaptionLabel->setMinimumWidth(110);
    FrExpr = new QPushButton;
    BwExpr = new QPushButton;
    ToExpr = new QPushButton;
    for (QPushButton *button : {FrExpr, BwExpr, ToExpr}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedWidth(80);
    }
    FrData = new QLineEdit;
    ToData = new QLineEdit;
    connect(FrExpr, &QPushButton::clicked, this, [this] { FrExprClick(); });
    connect(ToExpr, &QPushButton::clicked, this, [this] { ToExprClick(); });
    connect(BwExpr, &QPushButton::clicked, this, [this] { BwExprClick(); });
    connect(FrData, &QLineEdit::textChanged, this, [this](const QString &text) { FDataRange.DataFrom = text.trimmed(); });
    connect(ToData, &QLineEdit::textChanged, this, [this](const QString &text) { FDataRange.DataTo = text.trimmed(); });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(CaptionLabel);
    row->addWidget(FrExpr);
    row->addWidget(FrData, 1);
    row->addWidget(BwExpr);
    row->addWidget(ToExpr);
    row->addWidget(ToData, 1);
    UpdateControls();
}

void TDataRangeFrame::SetDataRange(const TDataRange &range)
{
    FDataRange.Assign(range);
    UpdateControls();
}

void TDataRangeFrame::SetCaption(const QString &caption)
{
    CaptionLabel->setText(caption);
}

void TDataRangeFrame::FrExprClick()
{
    FDataRange.Expression1 = NextExpression(FDataRange.Expression1);
    UpdateControls();
}

void TDataRangeFrame::ToExprClick()
{
    FDataRange.Expression2 = NextExpression(FDataRange.Expression2);
    UpdateControls();
}

void TDataRangeFrame::BwExprClick()
{
    // Steps through ceNone, ceAnd, ceOr and back to ceNone; the test for ceOr keeps the sum within
    // the enum.
    const auto next = TConnectExpression(FDataRange.Expression3 >= ceOr ? ceNone : FDataRange.Expression3 + 1);
    FDataRange.Expression3 = next;
    // Without a connector the second half is hidden, so its value and comparison are cleared and
    // nothing unseen stays in the range.
    if (next == ceNone) {
        FDataRange.DataTo.clear();
        FDataRange.Expression2 = peEqual;
    }
    UpdateControls();
}

void TDataRangeFrame::UpdateControls()
{
    FrExpr->setText(ExpressionTitle(FDataRange.Expression1));
    ToExpr->setText(ExpressionTitle(FDataRange.Expression2));
    BwExpr->setText(AndTitle(FDataRange.Expression3));
    // Built anew on each update, since SetDataRange can bring a range of another type.
    const QRegularExpression mask(MaskOf(FDataRange.DataType()));
    for (QLineEdit *edit : {FrData, ToData}) {
        // The old validator goes with the new one's parent, the edit.
        delete edit->validator();
        edit->setValidator(new QRegularExpressionValidator(mask, edit));
        edit->setPlaceholderText(FDataRange.DataType() == peDate ? Translate(QStringLiteral("dd/mm/yyyy")) : QString());
    }
    // The edits show the stored texts; setText would store them again unchanged.
    const QString from = FDataRange.DataFrom, to = FDataRange.DataTo;
    // The local copies keep both texts steady while textChanged writes back into the range.
    FrData->setText(from);
    ToData->setText(to);
    const bool second = FDataRange.Expression3 != ceNone;
    ToExpr->setVisible(second);
    ToData->setVisible(second);
}
