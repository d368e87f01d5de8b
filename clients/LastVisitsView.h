#pragma once
#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QSet>
#include <QTime>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QRadioButton;
class TClient;
class TTable;

// One visit day of the calendar: the entrance's moment and, read from the visitor logs, how many
// entrances the day had (0 for the visits kept in ClVisits.DB).
struct TVisitMoment {
    QDate VisitDate;
    QTime VisitTime;
    int Entrances = 0;
};

// Twelve months from a first month, four by three; the visit days in bold on a coloured cell,
// today framed. A click on a visit day selects it and asks for its hint.
class TYearView : public QWidget {
public:
    explicit TYearView(QWidget *parent = nullptr);

    QDate FirstMonth() const { return FFirstMonth; }
    void SetFirstMonth(const QDate &month);      // the first of the month is shown first
    QDate FirstDate() const { return FFirstMonth; }
    QDate LastDate() const { return FFirstMonth.addMonths(12).addDays(-1); }
    void SetBoldDays(const QSet<QDate> &days);
    const QSet<QDate> &BoldDays() const { return FBoldDays; }
    void SetToday(const QDate &today);
    QDate SelectedDate() const { return FSelected; }
    // The day under a point of the widget; invalid outside the days.
    QDate DayAt(const QPoint &point) const;
    QRect DayRect(const QDate &day) const;

    std::function<void()> OnPeriodChanged;
    std::function<void(const QDate &day, const QPoint &globalPos)> OnDayPressed;
    std::function<void()> OnReleased;

    QSize sizeHint() const override { return {760, 520}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect MonthRect(int index) const;
    QDate FFirstMonth;
    QDate FToday;
    QDate FSelected;
    QSet<QDate> FBoldDays;
};

// "Last visits": a client's visit days over a year, from the last twenty visits of ClVisits.DB
// or from the daily visitor logs, with its first and last visit and its number of visits; a click
// on a visit day shows the day's entrance times.
class TLastVisitsView : public QDialog {
public:
    explicit TLastVisitsView(const QString &logDatabase = QStringLiteral("LOGDATA"), QWidget *parent = nullptr);
    ~TLastVisitsView() override;

    // Shows the client modally.
    void ShowVisits(TClient *client);
    // Everything ShowVisits does before showing, at the moment `now`: the client's figures and
    // last visits, "Last visits" checked, the twelve months up to now's month.
    void Prepare(TClient *client, const QDateTime &now = QDateTime::currentDateTime());
    TClient *Client() const { return FClient; }
    // The client object changed (the list was loaded again): the same client, nothing re-read.
    void ReplaceClient(TClient *client) { FClient = client; }

    // "All visits" (true) or "Last visits".
    bool AllVisits() const;
    void SetAllVisits(bool all);
    TYearView &Calender() { return *FCalender; }
    // Moves the shown months by `months` (negative: back).
    void MoveMonths(int months);

    const QList<TVisitMoment> &LastMemData() const { return FLastMemData; }
    const QList<TVisitMoment> &AllMemData() const { return FAllMemData; }
    // The days whose visitor log was read, in the order read.
    const QList<QDate> &DaysRead() const { return FDaysRead; }
    QString GetHintText(const QDate &day) const;
    QString NameText() const;
    QString FirstVisitText() const;
    QString LastVisitText() const;
    QString CountText() const;

    // Past days' logs: "yymmdd.db" in the log folder (true) or ClientsLog.db in the day's archive
    // folder; Sales.ini VisitsInLog by default.
    bool VisitsInLog = true;

private:
    void LoadLastVisits(TTable &visits);
    void RefreshCalender();
    void UpdateCalender(const QList<TVisitMoment> &source);
    void CheckArchiveData();
    void LoadArchiveData(const QDate &until, const QDate &from);
    std::unique_ptr<TTable> OpenArchive(const QDate &day);
    void LoadArchiveDay(const QDate &day);
    const QList<TVisitMoment> &ShownSource() const;

    QString FLogDatabase;
    TClient *FClient = nullptr;
    QDate FToday, FShift;
    QDate FBackFrom, FBackUntil;        // the days AllMemData holds; invalid: none loaded
    QList<TVisitMoment> FLastMemData, FAllMemData;
    QList<QDate> FDaysRead;
    TYearView *FCalender;
    QLabel *NameLabel, *FirstVisitLabel, *LastVisitLabel, *CountVisitsLabel, *PeriodLabel;
    QRadioButton *LastButton, *AllButton;
};
