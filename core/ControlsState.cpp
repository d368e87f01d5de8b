#include "core/ControlsState.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDataStream>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

void AddItems(QDataStream &out, const QAbstractItemModel &model, const QModelIndex &parent)
{
    const int rows = model.rowCount(parent);
    const int columns = model.columnCount(parent);
    out << rows << columns;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model.index(row, column, parent);
            out << model.data(index, Qt::DisplayRole) << model.data(index, Qt::CheckStateRole);
            if (column == 0 && model.hasChildren(index))
                AddItems(out, model, index);
        }
}

} // namespace

QByteArray ControlsState(const QWidget &root)
{
    QByteArray state;
    QDataStream out(&state, QIODevice::WriteOnly);
    for (const QWidget *w : root.findChildren<QWidget *>()) {
        out << w->objectName();
        if (const auto *edit = qobject_cast<const QLineEdit *>(w)) {
            out << edit->text();
        } else if (const auto *combo = qobject_cast<const QComboBox *>(w)) {
            out << combo->currentIndex() << combo->currentText();
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
            out << (button->isCheckable() && button->isChecked());
        } else if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(w)) {
            out << spin->text();
        } else if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w)) {
            out << plain->toPlainText();
        } else if (const auto *text = qobject_cast<const QTextEdit *>(w)) {
            out << text->toPlainText();
        } else if (const auto *view = qobject_cast<const QAbstractItemView *>(w)) {
            if (const QAbstractItemModel *model = view->model())
                AddItems(out, *model, view->rootIndex());
        }
    }
    return state;
}
