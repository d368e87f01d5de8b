#include "core/ControlsState.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDataStream>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>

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

void AddWidget(QDataStream &out, const QWidget &w)
{
    out << w.objectName();
    if (const auto *edit = qobject_cast<const QLineEdit *>(&w)) {
        out << edit->text();
    } else if (const auto *combo = qobject_cast<const QComboBox *>(&w)) {
        out << combo->currentIndex() << combo->currentText();
        // From the model: the list view is made only when the box first shows or opens.
        if (const QAbstractItemModel *model = combo->model())
            AddItems(out, *model, combo->rootModelIndex());
    } else if (const auto *button = qobject_cast<const QAbstractButton *>(&w)) {
        out << (button->isCheckable() && button->isChecked());
    } else if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(&w)) {
        out << spin->text();
    } else if (const auto *plain = qobject_cast<const QPlainTextEdit *>(&w)) {
        out << plain->toPlainText();
    } else if (const auto *text = qobject_cast<const QTextEdit *>(&w)) {
        out << text->toPlainText();
    } else if (const auto *view = qobject_cast<const QAbstractItemView *>(&w)) {
        if (const QAbstractItemModel *model = view->model())
            AddItems(out, *model, view->rootIndex());
    }
}

void AddChildren(QDataStream &out, const QWidget &parent)
{
    // A combo box's or a spin box's value is the box's own; what it makes inside (the list, the
    // calendar) appears when first shown or opened and says nothing more.
    if (qobject_cast<const QComboBox *>(&parent) || qobject_cast<const QAbstractSpinBox *>(&parent))
        return;
    QList<QWidget *> children = parent.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Showing a tab raises its page, which moves it to the end of its parent's children: the
    // order of the parent's layout holds, whichever page was shown last.
    if (const QLayout *layout = parent.layout())
        std::stable_sort(children.begin(), children.end(), [layout](const QWidget *a, const QWidget *b) {
            return layout->indexOf(a) < layout->indexOf(b);
        });
    for (const QWidget *child : std::as_const(children)) {
        AddWidget(out, *child);
        AddChildren(out, *child);
    }
}

} // namespace

QByteArray ControlsState(const QWidget &root)
{
    QByteArray state;
    QDataStream out(&state, QIODevice::WriteOnly);
    AddChildren(out, root);
    return state;
}
