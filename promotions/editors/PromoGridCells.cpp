/*
 * Builds and fills the small price grids of the promotion editors, eight rows for the eight price
 * levels, with amounts kept as plain doubles in the cells' edit data. The helpers convert between
 * those doubles and Money, while the delegate formats them and limits what is typed. A write from
 * code raises the same change signals as typing does, which callers must allow for.
 */
#include "promotions/editors/PromoGridCells.h"

#include "core/DataHelpers.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace PromoCells {

QString TMoneyCellDelegate::displayText(const QVariant &value, const QLocale &) const
{
    const double number = value.toDouble();
    // Zero is tested first and returned without the suffix, so such a cell shows just ZeroText.
    if (number == 0)
        return ZeroText;
    if (number < 0 && HideNegative)
        return QStringLiteral(" ");
    return Money::FromDouble(number).ToString(Decimals) + Suffix;
}

QWidget *TMoneyCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QDoubleSpinBox(parent);
    editor->setDecimals(Decimals);
    // FMinimum is 0 by default; negative amounts can be typed once the grid's owner lowers it.
    editor->setRange(FMinimum, FMaximum);
    editor->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return editor;
}

QTableWidget *PriceLevelGrid(const char *name, const QStringList &captions)
{
    auto *grid = new QTableWidget(8, int(captions.size()));
    grid->setObjectName(QString::fromLatin1(name));
    grid->setHorizontalHeaderLabels(captions);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < captions.size(); ++column) {
            auto *cell = new QTableWidgetItem;
            if (column == 0) {
                cell->setText(PriceLevelName(row + 1));
                cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
            } else {
                cell->setData(Qt::EditRole, 0.0);
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            grid->setItem(row, column, cell);
        }
    return grid;
}

// Row and column must lie inside the grid, since item() gives null outside it. PriceLevelGrid puts
// an item into each cell, which the plain dereference relies on.
double Cell(const QTableWidget *grid, int row, int column)
{
    return grid->item(row, column)->data(Qt::EditRole).toDouble();
}

void SetCell(QTableWidget *grid, int row, int column, double value)
{
    grid->item(row, column)->setData(Qt::EditRole, value);
}

Money CellMoney(const QTableWidget *grid, int row, int column)
{
    return Money::FromDouble(Cell(grid, row, column));
}

void SetCellMoney(QTableWidget *grid, int row, int column, Money value)
{
    SetCell(grid, row, column, value.ToDouble());
}

void SetColumnEditable(QTableWidget *grid, int column, bool editable)
{
    for (int row = 0; row < grid->rowCount(); ++row) {
        QTableWidgetItem *cell = grid->item(row, column);
        const Qt::ItemFlags open = Qt::ItemIsEditable | Qt::ItemIsSelectable;
        // setFlags raises cellChanged for the cell too, so connected handlers see this as a
        // change.
        cell->setFlags(editable ? cell->flags() | open : cell->flags() & ~open);
    }
}

QLineEdit *ButtonEdit(QWidget *tab, const char *caption, const char *name, QToolButton *&button)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    button = new QToolButton;
    button->setText(QStringLiteral("..."));
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromUtf8(caption)));
    row->addWidget(edit, 1);
    row->addWidget(button);
    // The tab must already have a QVBoxLayout; the cast doesn't check it.
    static_cast<QVBoxLayout *>(tab->layout())->addLayout(row);
    return edit;
}

} // namespace PromoCells
