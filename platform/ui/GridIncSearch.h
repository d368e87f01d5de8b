#pragma once
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>

class QAbstractItemView;
class QEvent;

// Incremental search in a grid: characters typed into the grid make a search text, and the first
// row from the focused one on (then from the top) whose cell in the search column begins with it,
// in any letter case, becomes the focused row. A character that no row continues is refused with
// a beep and the text stays as it was. Backspace takes the last character back (the focus stays),
// Escape ends the search, and so do moving the focus by other means and leaving the grid; a pause
// between keys does not. The search column is the focused cell's column, or `defaultColumn` while
// no cell is focused. Lives as a child of the view.
class TGridIncSearch : public QObject {
public:
    TGridIncSearch(QAbstractItemView &view, int defaultColumn);

    const QString &Text() const { return FText; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Focuses the first row from the focused one on that `text` matches; false (nothing moves) when
    // none does.
    bool Seek(const QString &text);

    QAbstractItemView &FView;
    int FDefaultColumn;
    QString FText;
    QPersistentModelIndex FFound;   // where the search put the focus last
};
