#include "platform/ui/YearPlanner.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

TYearPlanner::TYearPlanner(QWidget *parent) : QWidget(parent)
{
    FToday = QDate::currentDate();
    FYear = FToday.year();
    setMinimumSize(600, 300);
    setMouseTracking(false);
}

void TYearPlanner::SetYear(int year)
{
    FYear = year;
    update();
}

void TYearPlanner::SetToday(const QDate &today)
{
    FToday = today;
    update();
}

bool TYearPlanner::ValidDay(int month, int day) const
{
    return month >= 1 && month <= 12 && day >= 1 && day <= QDate(FYear, month, 1).daysInMonth();
}

bool TYearPlanner::Flagged(int month, int day) const
{
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && FFlags[month - 1][day - 1];
}

void TYearPlanner::SetFlagged(int month, int day, bool flagged)
{
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31)
        FFlags[month - 1][day - 1] = flagged;
}

QColor TYearPlanner::DayColor(int month, int day) const
{
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 ? FColors[month - 1][day - 1] : QColor();
}

void TYearPlanner::SetDayColor(int month, int day, const QColor &color)
{
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31) {
        FColors[month - 1][day - 1] = color;
        update();
    }
}

void TYearPlanner::SetSelection(const QRect &cells)
{
    FSelection = cells & QRect(1, 1, 31, 12);
    update();
}

bool TYearPlanner::Selected(int month, int day) const
{
    return ValidDay(month, day) && FSelection.contains(day, month);
}

int TYearPlanner::LabelWidth() const
{
    return fontMetrics().horizontalAdvance(QStringLiteral("September")) + 12;
}

int TYearPlanner::HeaderHeight() const
{
    return fontMetrics().height() + 6;
}

QRect TYearPlanner::CellRect(int month, int day) const
{
    const int left = LabelWidth(), top = HeaderHeight();
    const int w = std::max(1, (width() - left) / 31), h = std::max(1, (height() - top) / 12);
    return {left + (day - 1) * w, top + (month - 1) * h, w, h};
}

QPoint TYearPlanner::CellAt(const QPoint &point) const
{
    const int left = LabelWidth(), top = HeaderHeight();
    const int w = std::max(1, (width() - left) / 31), h = std::max(1, (height() - top) / 12);
    if (point.x() < left || point.y() < top)
        return {-1, -1};
    const int day = (point.x() - left) / w + 1, month = (point.y() - top) / h + 1;
    if (day > 31 || month > 12)
        return {-1, -1};
    return {day, month};
}

void TYearPlanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QLocale locale;
    const QColor grid = palette().color(QPalette::Mid);
    const QColor text = palette().color(QPalette::Text);
    QFont bold = font();
    bold.setBold(true);
    painter.setPen(text);
    painter.setFont(bold);
    painter.drawText(QRect(0, 0, LabelWidth(), HeaderHeight()), Qt::AlignCenter, QString::number(FYear));
    painter.setFont(font());
    for (int day = 1; day <= 31; ++day) {
        const QRect cell = CellRect(1, day);
        painter.drawText(QRect(cell.left(), 0, cell.width(), HeaderHeight()), Qt::AlignCenter, QString::number(day));
    }
    for (int month = 1; month <= 12; ++month) {
        const QRect first = CellRect(month, 1);
        painter.setPen(text);
        painter.drawText(QRect(4, first.top(), LabelWidth() - 8, first.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         locale.standaloneMonthName(month));
        for (int day = 1; day <= 31; ++day) {
            const QRect cell = CellRect(month, day);
            if (!ValidDay(month, day)) {
                painter.fillRect(cell, palette().color(QPalette::Window));
                continue;
            }
            const QDate date(FYear, month, day);
            const QColor color = FColors[month - 1][day - 1];
            if (color.isValid())
                painter.fillRect(cell, color);
            else if (date.dayOfWeek() >= 6)
                painter.fillRect(cell, palette().color(QPalette::AlternateBase));
            if (Selected(month, day))
                painter.fillRect(cell, QColor(0, 0, 128, 70));
            painter.setPen(grid);
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
            if (date == FToday) {
                painter.setPen(QPen(QColor(128, 0, 0), 2));
                painter.drawRect(cell.adjusted(1, 1, -2, -2));
            }
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(cell, Qt::AlignCenter, locale.dayName(date.dayOfWeek(), QLocale::ShortFormat).left(2));
        }
    }
}

void TYearPlanner::mousePressEvent(QMouseEvent *event)
{
    const QPoint cell = CellAt(event->position().toPoint());
    if (event->button() == Qt::RightButton && cell.x() > 0 && FSelection.contains(cell))
        return;   // the menu acts on the selection the click lies in
    FAnchor = cell;
    SetSelection(cell.x() > 0 ? QRect(cell, cell) : QRect());
}

void TYearPlanner::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || FAnchor.x() < 1)
        return;
    QPoint cell = CellAt(event->position().toPoint());
    if (cell.x() < 1)
        return;
    SetSelection(QRect(QPoint(std::min(FAnchor.x(), cell.x()), std::min(FAnchor.y(), cell.y())),
                       QPoint(std::max(FAnchor.x(), cell.x()), std::max(FAnchor.y(), cell.y()))));
}
