#pragma once
#include "clients/ClientFilters.h"
#include "clients/ExClientsView.h"

#include <QDate>

class QCalendarWidget;
class QTimer;

// Page 34, "Visitors": the clients who came in on the days chosen in the calendar, narrowed by
// the mailing-list tree half a second after its last change.
class TExVisitorsView : public TExCustomClientsView {
public:
    explicit TExVisitorsView(QWidget *owner = nullptr);
    ~TExVisitorsView() override;
    static TTallricForm *Create(QWidget *owner) { return new TExVisitorsView(owner); }

    TCommandSet AccessibleCommands() const override;
    // The visitors of the calendar's chosen days: the day clicked, or with Shift the days from
    // the day clicked before to this one.
    void DateChanged();
    QDate FirstDay() const { return FFirst; }
    QDate LastDay() const { return FLast; }
    // The mailing-list masks into the page's filter, the visitors list selected with it when a
    // mask has a bit, else without a filter.
    void ApplyMailFilter();

    QCalendarWidget *Calendar() const { return FCalendar; }
    QTimer *SelectionTimer() const { return FSelectionTimer; }
    TClientFilter &ClientFilter() { return FClientFilter; }

protected:
    // An ordinary page: no filter frames.
    std::unique_ptr<TCustomFilterController> GetFilterControllerClass() override;
    void MailTreeChanged() override;

private:
    void SetSelectedDays(const QDate &first, const QDate &last);
    QCalendarWidget *FCalendar = nullptr;
    QTimer *FSelectionTimer = nullptr;
    TClientFilter FClientFilter;
    QDate FAnchor, FFirst, FLast;
};
