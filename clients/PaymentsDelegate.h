#pragma once
#include <QStyledItemDelegate>
#include <functional>

class TPayments;

// The value indexes of the payment grid's columns (TPaymentItem::GetValue).
namespace PaymentColumns {
inline constexpr int tagPayment = 1;
inline constexpr int tagAmount = 2;
inline constexpr int tagRate = 3;
inline constexpr int tagLocalAmount = 4;
inline constexpr int tagProperties = 5;
} // namespace PaymentColumns

// The editors of a payment grid over TPayments::DataSource(): the methods as a fixed list, the
// amounts typed as text and read as exact amounts, the card of a representation-card payment
// behind an ellipsis that calls `chooseCard`.
class TPaymentsDelegate final : public QStyledItemDelegate {
public:
    TPaymentsDelegate(std::function<TPayments *()> payments, std::function<void(const QModelIndex &)> chooseCard,
                      QObject *parent);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    std::function<TPayments *()> FPayments;
    std::function<void(const QModelIndex &)> FChooseCard;
};
