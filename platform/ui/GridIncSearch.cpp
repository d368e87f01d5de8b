/*
 * Filters the view's events to turn typed characters into a growing prefix search. The filter
 * keeps the text matched so far in FText and offers it with the new character to Seek, which moves
 * the focus and then notes the place in FFound. FText grows only when Seek succeeds, so it always
 * matches the row in FFound, and the next key press compares that row with the current one.
 */
#include "platform/ui/GridIncSearch.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>

TGridIncSearch::TGridIncSearch(QAbstractItemView &view, int defaultColumn)
    : QObject(&view), FView(view), FDefaultColumn(defaultColumn)
{
    view.installEventFilter(this);
}

bool TGridIncSearch::Seek(const QString &text)
{
    QAbstractItemModel *model = FView.model();
    if (!model || model->rowCount(FView.rootIndex()) == 0)
        return false;
    const QModelIndex current = FView.currentIndex();
    const int column = current.isValid() ? current.column() : FDefaultColumn;
    if (column < 0 || column >= model->columnCount(FView.rootIndex()))
        return false;
    const int row = current.isValid() ? current.row() : 0;
    // The search begins at the focused row itself, so a row that also fits the longer text keeps
    // the focus. With "Anna" focused above "Anton", "An" stays and "Ant" moves down one row.
    const QModelIndexList found = model->match(model->index(row, column, FView.rootIndex()), Qt::DisplayRole, text, 1,
                                               Qt::MatchStartsWith | Qt::MatchWrap);
    if (found.isEmpty())
        return false;
    FView.setCurrentIndex(found.first());
    FView.scrollTo(found.first());
    FFound = found.first();
    return true;
}

bool TGridIncSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &FView)
        return false;
    if (event->type() == QEvent::FocusOut) {
        FText.clear();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // What moved the focus since the last character ends the search.
    if (!FText.isEmpty() && FView.currentIndex() != QModelIndex(FFound))
        FText.clear();
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (key->key() == Qt::Key_Escape && !FText.isEmpty()) {
        FText.clear();
        return true;
    }
    if (key->key() == Qt::Key_Backspace && !FText.isEmpty()) {
        FText.chop(1);   // the focused row matches the shorter text too
        return true;
    }
    const QString typed = key->text();
    // A space cannot begin a search and goes on to the view; within a text it counts as a
    // character.
    if (typed.isEmpty() || !typed.at(0).isPrint() || (FText.isEmpty() && typed.at(0).isSpace()))
        return false;
    if (Seek(FText + typed))
        FText += typed;
    else
        QApplication::beep();
    return true;
}
