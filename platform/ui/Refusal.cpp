/*
 * Shows why a field's input was refused, in a red line within the field's own window, and takes
 * the user to that field. The line is made at the first refusal and found again by its object
 * name, so a window keeps one line that later refusals overwrite. Two readers complete it: one
 * returns the line's current text, the other works out a field's caption from its label.
 */
#include "platform/ui/Refusal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>

namespace RefusalDetail {

const QString LineName = QStringLiteral("RefusalLine");

// A layout item that is the dialog's row of buttons: a button box, or a layout of buttons.
bool IsButtonRow(QLayoutItem *item)
{
    if (qobject_cast<QDialogButtonBox *>(item->widget()))
        return true;
    if (QLayout *row = item->layout())
        for (int i = 0; i < row->count(); ++i)
            if (qobject_cast<QAbstractButton *>(row->itemAt(i)->widget()) || qobject_cast<QDialogButtonBox *>(row->itemAt(i)->widget()))
                return true;
    return false;
}

// Puts the message line at the foot of the window's layout, above a closing row of buttons.
void PlaceLine(QWidget *window, QLabel *line)
{
    QLayout *layout = window->layout();
    if (auto *box = qobject_cast<QBoxLayout *>(layout)) {
        // In an empty box `last` is -1, and the test below stops before itemAt. With 3 items
        // ending in buttons, the line goes in at 2 and pushes the buttons down.
        const int last = box->count() - 1;
        box->insertWidget(last >= 0 && IsButtonRow(box->itemAt(last)) ? last : box->count(), line);
    } else if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        // rowCount is one past the last row, so the line gets a new row across all columns.
        grid->addWidget(line, grid->rowCount(), 0, 1, qMax(1, grid->columnCount()));
    } else if (auto *form = qobject_cast<QFormLayout *>(layout)) {
        form->addRow(line);
    } else if (layout) {
        layout->addWidget(line);
    } else {
        line->setParent(window);
        // Without a layout the place is computed once, so it does not follow a later resize. A
        // height of 300 gives a top of 276.
        line->setGeometry(4, qMax(0, window->height() - 24), qMax(100, window->width() - 8), 20);
    }
}

QLabel *MessageLine(QWidget *window)
{
    if (auto *line = window->findChild<QLabel *>(LineName))
        return line;
    auto *line = new QLabel(window);
    line->setObjectName(LineName);
    line->setWordWrap(true);
    // Plain text keeps a reason containing "<" from being read as markup.
    line->setTextFormat(Qt::PlainText);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x00));
    line->setPalette(palette);
    PlaceLine(window, line);
    return line;
}

// Brings every tab page and stacked page between the field and its window forward.
void BringIntoView(QWidget *field)
{
    const QWidget *window = field->window();
    for (QWidget *w = field; w && w != window; w = w->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
        if (!stack)
            continue;
        // A tab widget keeps its pages in an inner stack. Switching through the tab widget itself
        // keeps its tab bar in step with the page.
        if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()); tabs && tabs->indexOf(w) >= 0)
            tabs->setCurrentWidget(w);
        else
            stack->setCurrentWidget(w);
    }
}

} // namespace RefusalDetail

void RefuseField(QWidget *field, const QString &reason, bool beep)
{
    if (!field)
        return;
    // Must come before setFocus, as a field on a hidden page cannot take the focus yet.
    RefusalDetail::BringIntoView(field);
    QLabel *line = RefusalDetail::MessageLine(field->window());
    line->setText(reason);
    // An empty reason hides the line, which clears an earlier refusal, though the field still gets
    // the focus.
    line->setVisible(!reason.isEmpty());
    field->setFocus(Qt::OtherFocusReason);
    if (beep)
        QApplication::beep();
}

QString RefusalText(const QWidget *widget)
{
    const QLabel *line = widget ? widget->window()->findChild<QLabel *>(RefusalDetail::LineName) : nullptr;
    return line ? line->text() : QString();
}

QString FieldCaption(const QWidget *field)
{
    if (!field)
        return {};
    const QLabel *label = nullptr;
    auto *widget = const_cast<QWidget *>(field);
    for (const QFormLayout *form : field->window()->findChildren<QFormLayout *>())
        if (!label)
            label = qobject_cast<const QLabel *>(form->labelForField(widget));
    // Only when no form layout names the field does a label's buddy count; with several such
    // labels the last one found wins.
    if (!label)
        for (const QLabel *candidate : field->window()->findChildren<QLabel *>())
            if (candidate->buddy() == field)
                label = candidate;
    if (!label)
        return {};
    QString caption = label->text();
    // Drops an "&" not followed by another: "Sa&ve" becomes "Save", and "A && B" becomes "A & B".
    caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    while (caption.endsWith(u':') || caption.endsWith(u' '))
        caption.chop(1);
    return caption.trimmed();
}
