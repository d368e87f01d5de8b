#include "platform/ui/YearPlanner.h"

#include <QTest>
#include <gtest/gtest.h>

// Dragging selects the rectangle of months by days between the two cells, whichever way it goes;
// a cell past a month's end lies in it but is no day.
TEST(YearPlanner, DragSelectsARectangleOfDays)
{
    TYearPlanner planner;
    planner.SetYear(2026);
    planner.resize(900, 420);
    const QPoint from = planner.CellRect(2, 31).center(), to = planner.CellRect(1, 28).center();
    EXPECT_EQ(planner.CellAt(from), QPoint(31, 2));
    QTest::mousePress(&planner, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), planner.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&planner, &move);
    QTest::mouseRelease(&planner, Qt::LeftButton, {}, to);
    EXPECT_EQ(planner.Selection(), QRect(QPoint(28, 1), QPoint(31, 2)));
    EXPECT_TRUE(planner.Selected(1, 31));
    EXPECT_TRUE(planner.Selected(2, 28));
    EXPECT_FALSE(planner.Selected(2, 29));   // 2026 is no leap year
    EXPECT_FALSE(planner.Selected(3, 28));
    EXPECT_EQ(planner.CellAt({0, 0}), QPoint(-1, -1));
    QTest::mousePress(&planner, Qt::LeftButton, {}, QPoint(1, 1));   // off the days: nothing selected
    EXPECT_TRUE(planner.Selection().isEmpty());
}
