#pragma once
#include <QColor>
#include <QDate>
#include <QRect>
#include <QWidget>

#include <array>

// A year on one screen: a row per month, a column per day of the month (1 to 31), weekends
// shaded, today framed. Days can be coloured and flagged; a rectangle of cells is selected by
// dragging (months by days, as the grid shows them). Cells past a month's end are not days.
class TYearPlanner : public QWidget {
public:
    explicit TYearPlanner(QWidget *parent = nullptr);

    int Year() const { return FYear; }
    void SetYear(int year);
    void SetToday(const QDate &today);

    // Flags and colours of days, by month and day (they stay when the year changes).
    bool Flagged(int month, int day) const;
    void SetFlagged(int month, int day, bool flagged);
    QColor DayColor(int month, int day) const;
    void SetDayColor(int month, int day, const QColor &color);   // invalid: no colour

    // The selected rectangle: months top() .. bottom(), days left() .. right(); empty for none.
    // A rectangle given is cut to the cells.
    QRect Selection() const { return FSelection; }
    void SetSelection(const QRect &cells);
    void ClearSelection() { SetSelection({}); }
    // Whether that day exists in the shown year and lies in the selection.
    bool Selected(int month, int day) const;

    // The cell (x day, y month) under a point; invalid outside the cells.
    QPoint CellAt(const QPoint &point) const;
    QRect CellRect(int month, int day) const;

    QSize sizeHint() const override { return {900, 420}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool ValidDay(int month, int day) const;
    int LabelWidth() const;
    int HeaderHeight() const;

    int FYear;
    QDate FToday;
    QRect FSelection;
    QPoint FAnchor{-1, -1};
    std::array<std::array<QColor, 31>, 12> FColors{};
    std::array<std::array<bool, 31>, 12> FFlags{};
};
