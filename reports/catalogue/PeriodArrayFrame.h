#pragma once
#include "reports/framework/ReportPeriod.h"

#include <QWidget>
#include <array>
#include <functional>

class QTreeWidgetItem;
class TNavBar;
class TReportPeriodFrame;

// The seven periods of a report or a report book, one collapsible group each: the report period,
// always used, and six reference periods. A reference period is switched on and off with the
// check box in its caption, in order: on only when the one before is used, off only when the one
// after is not.
class TReportPeriods : public QWidget {
public:
    // The check box a group caption shows.
    enum TGroupImage { giOff = 0, giOn = 1, giOffLocked = 2, giOnLocked = 3 };
    static constexpr int GroupCount = REFERENCE_COUNT + 1;

    explicit TReportPeriods(QWidget *owner = nullptr);

    // Binds the seven periods to the frames and shows which are used.
    void SetPeriods(TReportPeriodArray &periods);
    // Unbinds the frames from the periods, which may be freed next.
    void ClearPeriods();

    // Raised when the user changed a period or switched one on or off.
    std::function<void()> OnChange;

    // The group of period `index` (0 the report period) and its frame.
    QTreeWidgetItem *Group(int index) const { return FGroups[std::size_t(index)]; }
    TReportPeriodFrame *Frame(int index) const { return FFrames[std::size_t(index)]; }
    // The caption's check box (TGroupImage); -1 for the report period, which has none.
    int GroupImage(int index) const;
    bool GroupExpandable(int index) const;
    // Where group `index` shows its check box, in the bar's viewport.
    QRect CheckBoxRect(int index) const;
    // The group whose usable (not locked) check box lies under `point` (viewport coordinates),
    // or -1.
    int PointInCheckBox(const QPoint &point) const;
    // A press of the mouse at `point` of the bar's viewport; true when it switched a period.
    bool MouseDown(const QPoint &point);

    TNavBar *PeriodsBar;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void GroupOn(int index);
    void GroupOff(int index);
    void SetGroupImage(int index, int image);
    void SetExpandable(int index, bool expandable);
    TReportPeriod *PeriodOf(int index) const;

    std::array<QTreeWidgetItem *, GroupCount> FGroups{};
    std::array<TReportPeriodFrame *, GroupCount> FFrames{};
    TReportPeriodArray *FPeriods = nullptr;
};
