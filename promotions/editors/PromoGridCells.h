#pragma once
#include "foundation/Money.h"

#include <QStringList>
#include <QStyledItemDelegate>

class QLineEdit;
class QTableWidget;
class QToolButton;
class QWidget;

// The price-level grids of the detail editors: one row per price level 1 to 8 with the level's
// name in column 0, money cells elsewhere. An empty cell reads as 0.
namespace PromoCells {

// Money cells: Decimals decimals (two unless set) and an optional suffix; 0 shows as ZeroText (a blank unless set),
// a negative value as a blank when HideNegative. Typed values are kept within the range.
class TMoneyCellDelegate : public QStyledItemDelegate {
public:
    TMoneyCellDelegate(double maximum, QObject *parent) : QStyledItemDelegate(parent), FMaximum(maximum) {}
    QString Suffix;
    QString ZeroText = QStringLiteral(" ");
    bool HideNegative = false;
    double FMinimum = 0;
    int Decimals = 2;
    QString displayText(const QVariant &value, const QLocale &) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override;

private:
    double FMaximum;
};

// Eight rows, the captions as columns; column 0 holds the level names, read-only.
QTableWidget *PriceLevelGrid(const char *name, const QStringList &captions);
double Cell(const QTableWidget *grid, int row, int column);
void SetCell(QTableWidget *grid, int row, int column, double value);
Money CellMoney(const QTableWidget *grid, int row, int column);
void SetCellMoney(QTableWidget *grid, int row, int column, Money value);
// Whether the cells of the column may be edited and focused.
void SetColumnEditable(QTableWidget *grid, int column, bool editable);
// A read-only edit with an ellipsis button after a caption, appended to the tab's layout.
QLineEdit *ButtonEdit(QWidget *tab, const char *caption, const char *name, QToolButton *&button);

} // namespace PromoCells
