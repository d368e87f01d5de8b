/*
 * Shows a client's visits as marked days in a calendar of twelve months, with the times of a day
 * on a mouse press. TYearView draws and finds days, and reports to its owner through callbacks;
 * TLastVisitsView decides which days are bold. Prepare resets the dialog for a client and has to
 * run before it is shown. Paging, the radio buttons and Prepare meet in RefreshCalender, which
 * reads the daily logs when all visits are wanted and then marks the days of the period. Recent
 * and archived visits stay in separate lists, and ShownSource picks the one that both marks and
 * hints use.
 */
#include "clients/LastVisitsView.h"

#include "clients/Client.h"
#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace LastVisitsDetail {

constexpr int MonthColumns = 4;
constexpr int MonthRows = 3;
constexpr int HeaderHeight = 22;      // month name
constexpr int WeekdayHeight = 16;     // weekday initials

// The fraction of the day number is cut off, so only the date counts, and the invalid QTime makes
// the QDateTime start at midnight. Zero and negative numbers stand for no date and give an empty
// text.
QString DateText(double dayNumber)
{
    if (dayNumber <= 0)
        return {};
    return FormatDateTime(QStringLiteral("c"), QDateTime(DayNumberToDate(qint64(dayNumber)), QTime()),
                          ProgramFormatSettings());
}

} // namespace LastVisitsDetail

using namespace LastVisitsDetail;

// ---- TYearView ----

TYearView::TYearView(QWidget *parent) : QWidget(parent)
{
    const QDate today = QDate::currentDate();
    // Eleven months back from the current one, so that the current month comes last: in March 2024
    // the period starts with April 2023.
    FFirstMonth = QDate(today.year(), today.month(), 1).addMonths(-11);
    FToday = today;
    setMinimumSize(560, 420);
}

void TYearView::SetFirstMonth(const QDate &month)
{
    // Any day of the month may be passed; the period is kept as the first of a month, which
    // DayRect relies on when it counts months. An unchanged month returns without calling
    // OnPeriodChanged, so a caller who needs a refresh then has to ask for it.
    const QDate first(month.year(), month.month(), 1);
    if (first == FFirstMonth)
        return;
    // Stored before the callback runs, because the owner reads the new period back from this
    // widget.
    FFirstMonth = first;
    update();
    if (OnPeriodChanged)
        OnPeriodChanged();
}

void TYearView::SetBoldDays(const QSet<QDate> &days)
{
    FBoldDays = days;
    update();
}

void TYearView::SetToday(const QDate &today)
{
    FToday = today;
    update();
}

QRect TYearView::MonthRect(int index) const
{
    // Whole pixels only: a width of 563 gives four columns of 140 and leaves 3 pixels unused at
    // the right edge.
    const int w = width() / MonthColumns, h = height() / MonthRows;
    return {(index % MonthColumns) * w, (index / MonthColumns) * h, w, h};
}

// The one place where the position of a day is worked out; painting and hit testing both use it,
// so a click lands on the day that is drawn there. A day outside the twelve months gives an empty
// rectangle.
QRect TYearView::DayRect(const QDate &day) const
{
    // Counts months across the turn of the year: with April 2023 first, February 2024 is 12 + 2 -
    // 4 = 10.
    const int index = (day.year() - FFirstMonth.year()) * 12 + day.month() - FFirstMonth.month();
    if (index < 0 || index >= 12)
        return {};
    const QRect month = MonthRect(index).adjusted(4, 0, -4, -4);
    const int cellW = month.width() / 7;
    // Six rows are enough for every month: 31 days starting on a Sunday reach slot 36, which is
    // row 5. At the minimum size of 560 x 420 a month is 140 x 140, and its cells come out 18 wide
    // and 16 high.
    const int cellH = (month.height() - HeaderHeight - WeekdayHeight) / 6;
    const QDate first(day.year(), day.month(), 1);
    // March 2024 begins on a Friday, so the 1st has slot 4 (row 0, column 4) and the 31st slot 34
    // (row 4, column 6, a Sunday).
    const int slot = first.dayOfWeek() - 1 + day.day() - 1;     // weeks start on Monday
    return {month.left() + (slot % 7) * cellW, month.top() + HeaderHeight + WeekdayHeight + (slot / 7) * cellH, cellW, cellH};
}

// Finds the month first and then tries its days. Month names, weekday initials and the empty cells
// around a month belong to no day and give an invalid date.
QDate TYearView::DayAt(const QPoint &point) const
{
    for (int index = 0; index < 12; ++index) {
        if (!MonthRect(index).contains(point))
            continue;
        const QDate month = FFirstMonth.addMonths(index);
        for (int d = 1; d <= month.daysInMonth(); ++d) {
            const QDate day(month.year(), month.month(), d);
            if (DayRect(day).contains(point))
                return day;
        }
    }
    return {};
}

void TYearView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QLocale locale;
    QFont normal = font();
    QFont bold = normal;
    bold.setBold(true);
    for (int index = 0; index < 12; ++index) {
        const QDate month = FFirstMonth.addMonths(index);
        const QRect area = MonthRect(index).adjusted(4, 0, -4, -4);
        painter.setFont(bold);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(area.left(), area.top(), area.width(), HeaderHeight), Qt::AlignCenter,
                         locale.standaloneMonthName(month.month()) + u' ' + QString::number(month.year()));
        painter.setFont(normal);
        const int cellW = area.width() / 7;
        painter.setPen(palette().color(QPalette::PlaceholderText));
        // QLocale counts weekdays from 1 for Monday, the same order as the columns in DayRect.
        for (int wd = 1; wd <= 7; ++wd)
            painter.drawText(QRect(area.left() + (wd - 1) * cellW, area.top() + HeaderHeight, cellW, WeekdayHeight),
                             Qt::AlignCenter, locale.dayName(wd, QLocale::ShortFormat).left(2));
        for (int d = 1; d <= month.daysInMonth(); ++d) {
            const QDate day(month.year(), month.month(), d);
            const QRect cell = DayRect(day);
            const bool visit = FBoldDays.contains(day);
            // The layers build up in this order: the visit colour, the translucent selection that
            // lets it show through, the frame of today, and the number on top. A day can carry all
            // of them at once.
            if (visit)
                painter.fillRect(cell.adjusted(1, 1, -1, -1), QColor(255, 128, 255));
            if (day == FSelected)
                painter.fillRect(cell.adjusted(1, 1, -1, -1), QColor(0, 0, 0, 40));
            if (day == FToday) {
                painter.setPen(QColor(128, 0, 0));
                // A one-pixel outline reaches one pixel further right and down than its rectangle,
                // hence -2 where the fills use -1; the frame then ends on the edge of the fill.
                painter.drawRect(cell.adjusted(1, 1, -2, -2));
            }
            painter.setFont(visit ? bold : normal);
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(cell.adjusted(0, 0, -2, 0), Qt::AlignCenter, QString::number(d));
        }
    }
}

void TYearView::mousePressEvent(QMouseEvent *event)
{
    const QDate day = DayAt(event->position().toPoint());
    if (!day.isValid())
        return;
    // Any day can be selected, with or without a visit; whether there is something to tell about
    // it is left to the owner's callback.
    FSelected = day;
    update();
    if (OnDayPressed)
        OnDayPressed(day, event->globalPosition().toPoint());
}

void TYearView::mouseReleaseEvent(QMouseEvent *)
{
    // Called for every release, even when the press hit no day, so the owner must cope with a
    // release that has no press callback before it.
    if (OnReleased)
        OnReleased();
}

// ---- TLastVisitsView ----

TLastVisitsView::TLastVisitsView(const QString &logDatabase, QWidget *parent) : QDialog(parent), FLogDatabase(logDatabase)
{
    // Without a data module VisitsInLog keeps its initial value.
    if (const TDravikData *data = DravikData())
        VisitsInLog = data->VisitsInLog;
    setWindowTitle(Translate(QStringLiteral("Last visits")));
    NameLabel = new QLabel;
    QFont nameFont = NameLabel->font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.3);
    NameLabel->setFont(nameFont);
    FirstVisitLabel = new QLabel;
    LastVisitLabel = new QLabel;
    CountVisitsLabel = new QLabel;
    auto *figures = new QGridLayout;
    figures->addWidget(new QLabel(Translate(QStringLiteral("First visit :"))), 0, 0);
    figures->addWidget(FirstVisitLabel, 0, 1);
    figures->addWidget(new QLabel(Translate(QStringLiteral("Last visit:"))), 1, 0);
    figures->addWidget(LastVisitLabel, 1, 1);
    figures->addWidget(new QLabel(Translate(QStringLiteral("Number of visits:"))), 2, 0);
    figures->addWidget(CountVisitsLabel, 2, 1);
    figures->setColumnStretch(2, 1);

    LastButton = new QRadioButton(Translate(QStringLiteral("Last visits")));
    AllButton = new QRadioButton(Translate(QStringLiteral("All visits")));
    LastButton->setChecked(true);
    // The clicked signal comes from the user only, not from setChecked; code that switches the
    // buttons has to refresh the calendar itself, as SetAllVisits does.
    connect(LastButton, &QRadioButton::clicked, this, [this] { RefreshCalender(); });
    connect(AllButton, &QRadioButton::clicked, this, [this] { RefreshCalender(); });

    FCalender = new TYearView;
    // PeriodLabel is created further down, so the first month must not be changed between here and
    // there.
    FCalender->OnPeriodChanged = [this] {
        PeriodLabel->setText(QLocale().toString(FCalender->FirstDate(), QStringLiteral("MMMM yyyy")) + QStringLiteral(" - ")
                             + QLocale().toString(FCalender->LastDate(), QStringLiteral("MMMM yyyy")));
        RefreshCalender();
    };
    FCalender->OnDayPressed = [this](const QDate &day, const QPoint &globalPos) {
        // Only marked days have visits in the list shown, so other days get no hint.
        if (!FCalender->BoldDays().contains(day))
            return;
        // The hint is escaped before its line ends become <br>; the other way round the tags would
        // be escaped too and appear as text. The offset of 20 pixels puts it below the mouse
        // pointer.
        QToolTip::showText(globalPos + QPoint(0, 20),
                           QStringLiteral("<b>%1</b><br>%2")
                               .arg(DateText(double(DateToDayNumber(day))).toHtmlEscaped(),
                                    GetHintText(day).toHtmlEscaped().replace(QStringLiteral("\r\n"), QStringLiteral("<br>"))),
                           FCalender);
    };
    FCalender->OnReleased = [] { QToolTip::hideText(); };

    auto *back = new QPushButton(QStringLiteral("<"));
    auto *forward = new QPushButton(QStringLiteral(">"));
    back->setFixedWidth(32);
    forward->setFixedWidth(32);
    connect(back, &QPushButton::clicked, this, [this] { MoveMonths(-1); });
    connect(forward, &QPushButton::clicked, this, [this] { MoveMonths(1); });
    PeriodLabel = new QLabel;
    PeriodLabel->setAlignment(Qt::AlignCenter);
    auto *navigation = new QHBoxLayout;
    navigation->addWidget(back);
    navigation->addWidget(PeriodLabel, 1);
    navigation->addWidget(forward);

    auto *close = new QPushButton(Translate(QStringLiteral("Close")));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(LastButton);
    bottom->addWidget(AllButton);
    bottom->addStretch(1);
    bottom->addWidget(close);

    // The widgets above were created without a parent; they become children of the dialog, and are
    // deleted with it, once their layouts hang under this one.
    auto *root = new QVBoxLayout(this);
    root->addWidget(NameLabel);
    root->addLayout(figures);
    root->addLayout(navigation);
    root->addWidget(FCalender, 1);
    root->addLayout(bottom);
    resize(800, 640);
}

TLastVisitsView::~TLastVisitsView() = default;

void TLastVisitsView::ShowVisits(TClient *client)
{
    Prepare(client);
    exec();
}

// Accepts a null client: the labels stay empty, no table is read and no day is marked.
void TLastVisitsView::Prepare(TClient *client, const QDateTime &now)
{
    FClient = client;
    FToday = now.date();
    FShift = DayOfShift(now);
    // What was read belongs to the former client and the former day. An invalid FBackFrom tells
    // CheckArchiveData that no range is held, so it has to be reset together with the lists.
    FLastMemData.clear();
    FAllMemData.clear();
    FDaysRead.clear();
    FBackFrom = FBackUntil = QDate();
    if (client) {
        TTable visits;
        try {
            visits.SetDatabaseName(FLogDatabase);
            visits.SetTableName(QStringLiteral("ClVisits.DB"));
            // A missing table or a client without a record is no error; the list of recent visits
            // then just stays empty.
            if (visits.Exists()) {
                visits.Open();
                if (visits.Locate(QStringLiteral("ClientID"), {client->ID()})) {
                    client->LoadVisitsData(visits);
                    LoadLastVisits(visits);
                }
            }
        } catch (const Exception &error) {
            Logger()->LogError(QStringLiteral("Can not read the visits of client %1 in ClVisits.DB. Reason: %2")
                                   .arg(client->ID())
                                   .arg(error.Message()));
            // Drops entries read before the failure, so the dialog opens with no recent visits
            // instead of part of them.
            FLastMemData.clear();
        }
    }
    NameLabel->setText(client ? client->GetFullName() : QString());
    FirstVisitLabel->setText(FirstVisitText());
    LastVisitLabel->setText(LastVisitText());
    CountVisitsLabel->setText(CountText());
    // Back to the recent visits before the period is set, so opening the dialog for another client
    // does not read a year of daily logs.
    LastButton->setChecked(true);
    FCalender->SetToday(FToday);
    const QDate first = QDate(FToday.year(), FToday.month(), 1).addMonths(-11);
    // SetFirstMonth does nothing for an unchanged month, which is the usual case when the dialog
    // was just built. The callback is then called directly, as the period label and the marks
    // still have to be filled for this client.
    if (FCalender->FirstMonth() == first)
        FCalender->OnPeriodChanged();
    else
        FCalender->SetFirstMonth(first);
}

QString TLastVisitsView::NameText() const { return NameLabel->text(); }
// Rounded down first, so a bare time such as 0.5 becomes 0 and shows as empty instead of as day 0.
QString TLastVisitsView::FirstVisitText() const { return FClient ? DateText(std::floor(FClient->FFirstVisit)) : QString(); }
QString TLastVisitsView::LastVisitText() const { return FClient ? DateText(std::floor(FClient->FLastVisit)) : QString(); }
QString TLastVisitsView::CountText() const
{
    // A count of 0 is shown as empty, like a missing client.
    return FClient && FClient->FVisitCount != 0 ? QString::number(FClient->FVisitCount) : QString();
}

// Reads the fields LastVisit1 to LastVisit20 in order and stops at the first that is missing, null
// or zero; anything after such a gap is not read.
void TLastVisitsView::LoadLastVisits(TTable &visits)
{
    for (int i = 1; i <= 20; ++i) {
        const TField *field = visits.FindField(QStringLiteral("LastVisit%1").arg(i));
        if (!field || field->IsNull())
            break;
        const double moment = field->AsDateTime();
        if (moment == 0)
            break;
        const QDateTime at = DayNumberToDateTime(moment);
        // No entrances are known from this table. The 0 makes GetHintText leave out the line with
        // their number.
        FLastMemData.append({at.date(), at.time(), 0});
    }
}

bool TLastVisitsView::AllVisits() const { return AllButton->isChecked(); }

void TLastVisitsView::SetAllVisits(bool all)
{
    (all ? AllButton : LastButton)->setChecked(true);
    RefreshCalender();
}

void TLastVisitsView::MoveMonths(int months)
{
    // The rest follows from the callback: a new first month updates the period label and refreshes
    // the marks.
    FCalender->SetFirstMonth(FCalender->FirstMonth().addMonths(months));
}

const QList<TVisitMoment> &TLastVisitsView::ShownSource() const
{
    return AllVisits() ? FAllMemData : FLastMemData;
}

void TLastVisitsView::RefreshCalender()
{
    // The daily logs are read only when they are to be shown, and LoadArchiveDay needs a client,
    // which is checked here.
    if (AllVisits() && FClient)
        CheckArchiveData();
    UpdateCalender(ShownSource());
}

// Marks just the days inside the period shown. The set folds several visits on one day into one
// mark.
void TLastVisitsView::UpdateCalender(const QList<TVisitMoment> &source)
{
    QSet<QDate> days;
    const QDate first = FCalender->FirstDate(), last = FCalender->LastDate();
    for (const TVisitMoment &visit : source)
        if (visit.VisitDate >= first && visit.VisitDate <= last)
            days.insert(visit.VisitDate);
    FCalender->SetBoldDays(days);
}

// Keeps the days read as one range without gaps, from FBackFrom to FBackUntil, and extends it at
// one end. One branch per call is enough because the period is always twelve months long: it can
// not pass both ends of a range that was first loaded for such a period.
void TLastVisitsView::CheckArchiveData()
{
    const QDate first = FCalender->FirstDate();
    // Days after today have no log yet. A period wholly in the future gives first > last, and when
    // nothing is held yet it stays that way.
    const QDate last = std::min(FCalender->LastDate(), FToday);
    // Each load starts after the day already held, so no day is read (and listed) twice.
    if (!FBackFrom.isValid()) {
        if (first > last)
            return;
        LoadArchiveData(last, first);
        FBackFrom = first;
        FBackUntil = last;
    } else if (first < FBackFrom) {
        // On 15 March 2024 the first load covers 1 April 2023 to 15 March 2024; one step back then
        // reads only 1 to 31 March 2023.
        LoadArchiveData(FBackFrom.addDays(-1), first);
        FBackFrom = first;
    } else if (last > FBackUntil) {
        // Reached when the first load was made for an earlier period: with January 2024 as the
        // last month held, one step forward reads February only.
        LoadArchiveData(last, FBackUntil.addDays(1));
        FBackUntil = last;
    }
}

// Takes the end of the range first and its start second. Both days are included, and a start after
// the end reads nothing.
void TLastVisitsView::LoadArchiveData(const QDate &until, const QDate &from)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (QDate day = from; day <= until && day <= FToday; day = day.addDays(1))
        LoadArchiveDay(day);
    QApplication::restoreOverrideCursor();
}

// Picks the log by day: Log.DB from the day of the current shift on, before that either one file
// per day in the log database or ClientsLog.db in the day's archive folder. Returns null when
// there is no such table, which callers take as a day without visits.
std::unique_ptr<TTable> TLastVisitsView::OpenArchive(const QDate &day)
{
    auto table = std::make_unique<TTable>();
    if (day >= FShift) {
        table->SetDatabaseName(FLogDatabase);
        table->SetTableName(QStringLiteral("Log.DB"));
    } else if (VisitsInLog) {
        table->SetDatabaseName(FLogDatabase);
        // The file of 5 March 2024 is 240305.db.
        table->SetTableName(day.toString(QStringLiteral("yyMMdd")) + QStringLiteral(".db"));
    } else {
        const TDravikData *data = DravikData();
        if (!data)
            return nullptr;
        table->SetDatabaseName(data->GetArchiveFolder(day));
        table->SetTableName(QStringLiteral("ClientsLog.db"));
    }
    if (!table->Exists())
        return nullptr;
    table->SetReadOnly(true);
    table->Open();
    return table;
}

void TLastVisitsView::LoadArchiveDay(const QDate &day)
{
    // Noted before reading, so a day without a log or with an unreadable one is listed too.
    // CheckArchiveData also counts it as held, and it is not tried again until the next Prepare.
    FDaysRead.append(day);
    const int clientId = FClient->ID();
    // Declared outside the try block for the warning below: it names the file once the log is
    // open, and the day when opening itself failed.
    QString file;
    try {
        auto log = OpenArchive(day);
        if (!log)
            return;
        file = log->FullPath();
        int entrances = 0;
        QDateTime moment;
        // The loop reads field 5, so a table with fewer than six fields is refused. The exception
        // ends in the handler below, and only this day is lost.
        if (log->FieldCount() < 6)
            throw Exception(QStringLiteral("the log has %1 fields").arg(log->FieldCount()));
        for (log->First(); !log->Eof(); log->Next()) {
            if (log->Fields(0).AsInteger() != clientId)
                continue;
            const int action = log->Fields(5).AsInteger();
            if (action == 1) {
                ++entrances;
                moment = DayNumberToDateTime(log->Fields(1).AsDateTime());
            } else if (action == 2)
                ++entrances;
        }
        // One entry at most for each day read. The moment becomes valid only through a row with
        // action 1; without one the day adds nothing.
        if (moment.isValid())
            FAllMemData.append({moment.date(), moment.time(), entrances});
    } catch (const Exception &error) {
        Logger()->Log(QStringLiteral("Can not read the visits of client %1 in %2. Reason: %3")
                          .arg(clientId)
                          .arg(file.isEmpty() ? day.toString(Qt::ISODate) : file, error.Message()),
                      ltWarning);
    }
}

// Reads the same list that the marks come from, so a hint fits the chosen mode. The CR LF between
// the lines is what the tooltip callback turns into line breaks.
QString TLastVisitsView::GetHintText(const QDate &day) const
{
    QStringList lines;
    for (const TVisitMoment &visit : ShownSource()) {
        if (visit.VisitDate != day)
            continue;
        lines << Translate(QStringLiteral("First entrance")) + QStringLiteral(" : ") + visit.VisitTime.toString(QStringLiteral("HH:mm:ss"));
        if (visit.Entrances != 0)
            lines << QString::number(visit.Entrances) + u' ' + Translate(QStringLiteral("entrance(s)"));
    }
    return lines.join(QStringLiteral("\r\n"));
}
