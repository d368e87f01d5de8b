/*
 * Shows the clients who visited on the days picked in a calendar and narrows them by mailing list.
 * A calendar change runs DateChanged, which turns the click and the Shift key into a range, marks
 * it and has the data module rebuild its visitors list. A change in the mailing-list tree only
 * starts a timer, and ApplyMailFilter runs when that expires.
 */
#include "clients/ExVisitorsView.h"

#include "clients/ClientsDataEx.h"
#include "core/FrameCustomDataFilter.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"

#include <QApplication>
#include <algorithm>
#include <QCalendarWidget>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QTextCharFormat>
#include <QTimer>
#include <QVBoxLayout>

TExVisitorsView::TExVisitorsView(QWidget *owner) : TExCustomClientsView(owner)
{
    setObjectName(QStringLiteral("TExVisitorsView"));
    setWindowTitle(Translate(QStringLiteral("Visitors")));
    // An ordinary page: no station panel, no name filter, no deleted mark.
    FilterPanel()->hide();
    TClientsDataEx *data = ClientsDataEx();
    SetClientList(data->VisitorsList(), false);

    FCalendar = new QCalendarWidget;
    FCalendar->setObjectName(QStringLiteral("VisitorsCalendar"));
    FCalendar->setGridVisible(false);
    FCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    FCalendar->setMaximumHeight(190);
    RightPanelLayout()->addWidget(FCalendar);
    // Set before selectionChanged is connected, so the starting day does not run DateChanged here;
    // the explicit call at the end builds the first list.
    FCalendar->setSelectedDate(data->Today.isValid() ? data->Today : QDate::currentDate());

    FSelectionTimer = new QTimer(this);
    FSelectionTimer->setSingleShot(true);
    FSelectionTimer->setInterval(500);
    connect(FSelectionTimer, &QTimer::timeout, this, [this] { ApplyMailFilter(); });
    connect(FCalendar, &QCalendarWidget::selectionChanged, this, [this] { DateChanged(); });
    DateChanged();
}

TExVisitorsView::~TExVisitorsView()
{
    // Selects the list without a filter while FClientFilter, a member of this page, still exists.
    ClientList().Select(nullptr);
}

std::unique_ptr<TCustomFilterController> TExVisitorsView::GetFilterControllerClass()
{
    return nullptr;
}

TCommandSet TExVisitorsView::AccessibleCommands() const
{
    return CommandBit(CMD_CHANGE) | NavigationCommands | PrintCommands | QuitCommand;
}

void TExVisitorsView::DateChanged()
{
    TClientsDataEx *data = ClientsDataEx();
    if (!data)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QElapsedTimer timer;
    timer.start();
    const QDate day = FCalendar->selectedDate();
    // A click picks one day; a click with Shift the days from the earlier pick to this one.
    if (!(QApplication::keyboardModifiers() & Qt::ShiftModifier) || !FAnchor.isValid())
        FAnchor = day;
    // FAnchor survives Shift clicks: the 10th, then Shift with the 14th, gives 10 to 14, and Shift
    // with the 7th after that gives 7 to 10.
    SetSelectedDays(std::min(FAnchor, day), std::max(FAnchor, day));
    data->CreateVisitorsList(FFirst, FLast);
    Logger()->DebugLog(QStringLiteral("Visitors : %1").arg(timer.elapsed()));
    QApplication::restoreOverrideCursor();
    FocusFirstClient();
}

void TExVisitorsView::SetSelectedDays(const QDate &first, const QDate &last)
{
    // The chosen days stand out in the calendar.
    if (FFirst.isValid())
        for (QDate day = FFirst; day <= FLast; day = day.addDays(1))
            FCalendar->setDateTextFormat(day, {});
    // Replaced only now, because the loop above needs the old range to reset its formats.
    FFirst = first;
    FLast = last;
    QTextCharFormat chosen;
    chosen.setBackground(palette().color(QPalette::Highlight).lighter(170));
    if (first != last)
        for (QDate day = first; day <= last; day = day.addDays(1))
            FCalendar->setDateTextFormat(day, chosen);
}

void TExVisitorsView::MailTreeChanged()
{
    // Starting a running timer begins the 500 ms again, so quick ticks end in one selection.
    FSelectionTimer->start();
}

void TExVisitorsView::ApplyMailFilter()
{
    FSelectionTimer->stop();
    SelectByMailMasks(FClientFilter);
}
