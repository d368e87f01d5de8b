#pragma once
#include "menus/MenuStructure.h"
#include "menus/MenuWeekSource.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TDoduZadod;
class TMenuSchema;
class TProductInfo;
class TTable;
class TTableChange;

// The planner grid of the menu maker's loaded calendar week: the rows of TWeekSource, mvDay shows
// the row's date and prices are those of that date. A value typed is stored in the month's
// planner table (the dish alone when its section is read from there, else the whole section); one
// that cannot be stored shows as it was.
class TWeekViewSource : public TWeekSource {
public:
    explicit TWeekViewSource(TDoduZadod &owner, QObject *parent = nullptr);

    QDate StartDate() const { return FStartDate; }
    // A new start date shows the week again.
    void SetStartDate(const QDate &value);

    QVariant GetValue(int record, int item) const;
    void SetValue(int record, int item, const QVariant &value);
    TDayMenu *GetDay(int record) const;
    // Every row shows its values again (the rows stay).
    void ValuesChanged() { RefreshAllRows(); }

protected:
    QVariant GridValue(int record, int item) const override { return GetValue(record, item); }
    void GridSetValue(int record, int item, const QVariant &value) override { SetValue(record, item, value); }

private:
    TDoduZadod &FOwner;
    QDate FStartDate;
};

// The choices of the planner's date dialog for removing a dish.
enum TRemoveChoice : int {
    rcThisDay = 0,                // "This day only"
    rcScheduleUntilEndDate = 1,   // "All days of the schedule until chosen enddate"
    rcSchedule = 2,               // "All days of the schedule"
    rcThisDayUntilEndDate = 3,    // "This day only, until chosen enddate"
    rcThisDayUntilScheduleEnd = 4 // "This day only, until end of schedule"
};

// The menu maker: the menu of the calendar week around a date. It copies the rotation week of the
// schema valid for that week, overlays the dishes the planner stored for those dates in the
// month's MenuPlanner.dbf (results folder, year/month/, the week kept in the month of its Monday)
// and applies the dated additions. Changes are stored in the planner table of the loaded week's
// month, which the first write creates.
//
// A month table that cannot be read (damaged, or without a field the planner needs) counts as
// holding no rows; writes into that month are refused (false, LastError "Can not ... Reason: ..."
// naming the file), so it is never overwritten.
class TDoduZadod {
public:
    // Loads the week of `today`. `onlyThisPos`: only schemas valid for this station's concept.
    explicit TDoduZadod(bool onlyThisPos, const QDate &today = QDate::currentDate());
    ~TDoduZadod();
    TDoduZadod(const TDoduZadod &) = delete;
    TDoduZadod &operator=(const TDoduZadod &) = delete;

    // The loaded Monday.
    QDate Date() const { return FDate; }
    // Loads the week of `value` unless it is the loaded one.
    void SetDate(const QDate &value);
    // The menu of that day (the week is loaded first); nullptr for an invalid date.
    TDayMenu *GetDayMenu(const QDate &dayDate);
    TWeekMenu &WeekMenu() { return *FWeekMenu; }
    TWeekViewSource &WeekSource() { return *FWeekViewSource; }
    // The loaded schema, looked up in the program's schema list at each call; nullptr when none
    // is valid for the week.
    TMenuSchema *Schema() const;
    int GetSchemaID() const { return FSchemaID; }
    QDate GetSchemaEnddate() const;
    int SectionsCount() const { return FWeekMenu->SectionCount(); }
    // The week number of the loaded Monday (MenuWeekNumber with the locale's first weekday).
    int GetWeek() const;
    const QString &LastError() const { return FLastError; }
    // Fired after another week was loaded.
    std::function<void(TDoduZadod &)> OnDateChange;

    // The schema valid for `forDate`: of the schemas valid then, the one with the latest
    // ValidFrom (a schema without end date is valid on), with this station's concept when the
    // maker takes only those; with its dishes read. nullptr when there is none.
    TMenuSchema *GetNearest(const QDate &forDate);
    // Builds the week of `forDate` (a Monday) again.
    void LoadMenu(const QDate &forDate);
    void Reload() { LoadMenu(Date()); }

    // Section `section` of weekday `day`; nullptr when there is none.
    TMenuSection *GetSection(int day, int section) const;
    // The schema's name of the section; as a grid row caption of a weekday whose section holds
    // dishes, "name (disabled)" when none of them is enabled, "name (partially enabled)" when
    // some are not (translated).
    QString GetSectionName(int id, int day = -1, bool isGridRowCaption = false) const;

    // An addition recorded with the dishes added: on weekday `Day` (0 = Monday) or every day (-1)
    // from `FromDate` to `ToDate`.
    struct TAdditionRecord {
        int Day = -1;
        QDate FromDate;
        QDate ToDate;
    };
    // Adds dishes of the products to the section on `day` and stores them in one change, with
    // the schema's dishes of a section still holding them and, with `record`, an addition of each
    // product; the last dish added, nullptr when none was (no such section, no product, or a
    // failure in LastError: then none is added and no addition recorded).
    TMenuEntrance *AddProducts(int sectionID, const QList<TProductInfo *> &products, const QDate &day,
                               const TAdditionRecord *record = nullptr);
    // Stores every dish of the section, in one change; it is read from the planner table from
    // then on. False (LastError) with nothing written, the section as it was, when a row is
    // refused.
    bool Save(TMenuSection &section);
    // Stores the dish on its date; false (LastError) when the month table cannot be written.
    bool Save(TMenuEntrance &dish);
    // Removes the dish as the date dialog's choice says: records the removal as an addition,
    // marks the planner rows of its product from the loaded Monday to `endDate` removed (within
    // the Monday's month table), stores the rest of a section still holding the schema's dishes,
    // all in one change, then takes the dish out of the week. False (LastError, nothing written,
    // the week and the additions as they were) when a row is refused or the month table is
    // unusable.
    bool Delete(TMenuEntrance *dish, TRemoveChoice whichDay, const QDate &endDate);

    // The section enabler's rules, for the loaded schema. Within the enabler's change the week
    // shows a rule (the dish's days and enabled flag, the section's state) only once the change
    // is stored; a refused one leaves it as it was.
    // Stores on which weekdays the dish is on; false (LastError) when the month table cannot be
    // written or the rule cannot be stored.
    bool ToggleEnabledValue(TMenuEntrance &dish, int validOnDays, bool enabled, TActionChoice choice);
    void SetSectionState(int id, TEnabledState newState, TActionChoice choice);
    void SetSectionState(int id, TEnabledState newState, int selectedDays, TActionChoice choice);
    int GetCheckedWeekDays(int sectionID);
    int GetCheckedWeekDays(int sectionID, int plu);
    bool ProductIsEnabled(int sectionID, int plu, int day, TActionChoice &state);

    // The month folder of the date (results folder, four-digit year, two-digit month), made when
    // missing; empty without results folder.
    static QString DatabaseName(const QDate &forDate);
    static QString TableName() { return QStringLiteral("MenuPlanner.dbf"); }
    // Creates the empty planner table in the month folder: ID N 12, DAY D, SECTION N 6, PLU,
    // QTY and SCHEMAID N 10, with the production index tags ID and DAY. Raises the table layer's
    // error.
    static void CreateTable(const QString &monthFolder);

private:
    enum class TMonthUse { Read, Write };
    void LoadDB(const QDate &forDate);
    void LoadPlannerRows(const QDate &forDate);
    void PlaceAddition(const TMenuAdditionItem &item, int day, bool checkDate);
    // Opens the planner table of the loaded week's month into FTable (created for writing when
    // missing); false when there is none to read, or, with the error in LastError, when it cannot
    // be used.
    bool OpenData(TMonthUse use);
    bool Fail(const QString &error);
    // Stores the dishes of the section in one change (a dish with a row edits it, the others get
    // new IDs once it is written), with the rows `more` stages into it after them (the month
    // table open); false (LastError "Can not <action>", default saving the day's planner) with
    // nothing written.
    bool StoreDishes(const TMenuSection &section, const std::vector<TMenuEntrance *> &dishes,
                     const std::function<void(TTableChange &)> &more = {}, const QString &action = {});
    // Stages the planner rows of the dish's product in its section from the loaded Monday to
    // `endDate` as removed.
    void StageRemoved(const TMenuEntrance &dish, const QDate &endDate, TTableChange &change);

    bool FOnlyThisPos;
    std::unique_ptr<TWeekMenu> FWeekMenu;
    std::unique_ptr<TWeekViewSource> FWeekViewSource;
    std::unique_ptr<TTable> FTable;
    QDate FDate;
    int FSchemaID = 0;
    QString FLastError;
};

// The week number of `date`: weeks start on `firstDay`, week 1 is the week that holds January 4
// (ISO 8601's rule for the first week).
int MenuWeekNumber(const QDate &date, Qt::DayOfWeek firstDay);
