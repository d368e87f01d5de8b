/*
 * Draws the first column of a report list from a look stored per node and leaves the other columns
 * and roles to the base class. SetRows drops the looks, so SetLook has to follow it, not precede
 * it.
 */
#include "reports/catalogue/ReportTreeRows.h"

#include "foundation/LanguageManager.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>

void TReportTreeRows::SetRows(std::vector<TqComputedRow> rows)
{
    // Cleared before the rows are replaced, so that a repaint can't give a new row the look of an
    // old node.
    FLooks.clear();
    TqComputedRows::SetRows(std::move(rows));
}

TReportTreeRows::TLook TReportTreeRows::Look(int node) const
{
    return node >= 0 && node < int(FLooks.size()) ? FLooks[size_t(node)] : TLook{};
}

void TReportTreeRows::SetLook(int node, TLook look)
{
    const QModelIndex index = IndexOf(node);
    if (!index.isValid())
        return;
    // The list grows only as far as the highest node given a look; Look answers with the plain
    // look beyond its end.
    if (node >= int(FLooks.size()))
        FLooks.resize(size_t(node) + 1);
    FLooks[size_t(node)] = look;
    emit dataChanged(index, index);
}

QVariant TReportTreeRows::data(const QModelIndex &index, int role) const
{
    if (index.column() != 0)
        return TqComputedRows::data(index, role);
    const TLook look = Look(NodeOf(index));
    switch (role) {
    case Qt::FontRole: {
        QFont font;
        font.setBold(look.Bold);
        return font;
    }
    case Qt::ForegroundRole:
        return look.Own ? QGuiApplication::palette().brush(QPalette::WindowText) : QBrush(QColor(0, 0, 128));
    case Qt::ToolTipRole:
        return look.Hint ? Translate(QStringLiteral("This item has been changed by the current user.")) : QVariant();
    case Qt::DecorationRole:
        return look.Marked ? QVariant(Mark) : QVariant();
    default: return TqComputedRows::data(index, role);
    }
}
