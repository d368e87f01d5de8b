/*
 * Supplies the in-cell editors of a payment grid and carries values between them and the model.
 * The tag of a column picks its editor, and the same tag is tested again when the editor is filled
 * and when it is written back, so createEditor, setEditorData and setModelData must agree on which
 * widget belongs to which tag. The card column writes nothing itself; its button only hands the
 * cell to the callback.
 */
#include "clients/PaymentsDelegate.h"

#include "clients/TicketPayments.h"
#include "foundation/qGridModel.h"
#include "till-config/PaymentList.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace PaymentColumns;

namespace PaymentsDelegateDetail {

// Answers 0, which is none of the PaymentColumns tags, when the index belongs to another kind of
// model; such a cell gets the stock editor.
int TagOf(const QModelIndex &index)
{
    const auto *model = dynamic_cast<const TqGridModel *>(index.model());
    return model ? model->GetItemHandle(index.column()) : 0;
}

bool IsAmount(int tag)
{
    return tag == tagAmount || tag == tagRate || tag == tagLocalAmount;
}

TPaymentItem *LineOf(TPayments &payments, const QModelIndex &index)
{
    // A grid row is not a record number; the data source translates it before the item is fetched.
    const int record = payments.DataSource().RecordOfRow(index.row());
    return static_cast<TPaymentItem *>(payments.DataSource().GetItem(record));
}

} // namespace PaymentsDelegateDetail

using namespace PaymentsDelegateDetail;

TPaymentsDelegate::TPaymentsDelegate(std::function<TPayments *()> payments,
                                     std::function<void(const QModelIndex &)> chooseCard, QObject *parent)
    : QStyledItemDelegate(parent), FPayments(std::move(payments)), FChooseCard(std::move(chooseCard))
{
}

QWidget *TPaymentsDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Asked for at each call, so the delegate follows whatever object the callback answers at that
    // moment; null means no editor.
    TPayments *payments = FPayments();
    const int tag = TagOf(index);
    if (!payments || tag == tagPayment) {
        if (!payments)
            return nullptr;
        auto *box = new QComboBox(parent);
        TPaymentList &methods = payments->PaymentList();
        // The ID travels as item data: setEditorData selects by it and setModelData writes it
        // back, while the name is only shown.
        for (int i = 0; i < methods.Count(); ++i)
            box->addItem(methods.Items(i)->Name(), methods.Items(i)->ID());
        return box;
    }
    if (IsAmount(tag)) {
        // Typed as text and read as an exact amount, never through a binary fraction.
        auto *edit = new QLineEdit(parent);
        edit->setAlignment(Qt::AlignRight);
        return edit;
    }
    if (tag == tagProperties) {
        TPaymentItem *line = LineOf(*payments, index);
        // Only a representation-card payment has a card to choose, so other lines open no editor
        // here.
        if (!line || !line->IsRepCardPayment())
            return nullptr;
        auto *editor = new QWidget(parent);
        auto *layout = new QHBoxLayout(editor);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *text = new QLabel(line->GetPaymentProperty());
        auto *button = new QToolButton;
        button->setText(QStringLiteral("..."));
        layout->addWidget(text, 1);
        layout->addWidget(button);
        // The click comes later, when rows may have been inserted or removed; a plain index could
        // then point at the wrong line.
        const QPersistentModelIndex at(index);
        connect(button, &QToolButton::clicked, editor, [this, at] { FChooseCard(at); });
        return editor;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void TPaymentsDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor); box && TagOf(index) == tagPayment) {
        box->setCurrentIndex(box->findData(index.data(Qt::EditRole)));
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(editor); edit && IsAmount(TagOf(index))) {
        // A value that is not an amount is shown as zero. Rates get four decimals, amounts two.
        edit->setText(TqCells::MoneyValue(index.data(Qt::EditRole)).value_or(Money()).ToString(TagOf(index) == tagRate ? 4 : 2));
        return;
    }
    if (TagOf(index) != tagProperties)
        QStyledItemDelegate::setEditorData(editor, index);
}

void TPaymentsDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor); box && TagOf(index) == tagPayment) {
        model->setData(index, box->currentData(), Qt::EditRole);
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(editor); edit && IsAmount(TagOf(index))) {
        bool ok = false;
        const Money amount = Money::Parse(edit->text().trimmed(), &ok);
        // Text that does not parse is dropped, so the cell keeps its former value.
        if (ok)
            model->setData(index, QVariant::fromValue(amount), Qt::EditRole);
        return;
    }
    if (TagOf(index) != tagProperties)
        QStyledItemDelegate::setModelData(editor, model, index);
}
