#pragma once
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

class TTable;
class TTableChange;

// Weekdays of the menu model run from 0 (Monday) to 6 (Sunday); a set of weekdays is a mask with
// bit d for weekday d.
constexpr int ALLDAYS = 127;

// Whether a section is served on a day; esMixed: some of its dishes are off.
enum TEnabledState : int { esEnabled = 0, esDisabled = 1, esMixed = 2 };

// The kind of rule stored for a section: the whole section on all days or on certain days, or
// single dishes on all days or on certain days.
enum TActionChoice : int { acSection = 0, acSectionDays = 1, acProduct = 2, acProductDays = 3 };

// The rules that switch sections and single dishes of a menu schema off, kept in MenuSections.dbf
// (one row per schema and section with a rule) and SectionItems.dbf (one row per schema, section
// and dish that is off on some day) of the menu-maker folder.
//
// A section rule holds a state (ENABLE), a weekday mask (DAYS) and its kind (STATE). A DAYS of
// every day, or of exactly the schema's weekdays, applies ENABLE to every day. Any other DAYS is
// partial: on the weekdays whose bit is set the section has the opposite of ENABLE, on the others
// ENABLE itself. A dish row's DAYS holds the weekdays on which the dish is on.
//
// Lookups see only the rows of the current schema (SetSchemaID) and what was read at the last
// SetSchemaID or Refresh. Writes raise the table layer's errors (a record held by a till).
class TMenuSectionEnabler {
public:
    // Opens both tables of `folder`; raises EMenuTableError naming the file when one of them
    // cannot be opened.
    explicit TMenuSectionEnabler(const QString &folder);
    ~TMenuSectionEnabler();
    TMenuSectionEnabler(const TMenuSectionEnabler &) = delete;
    TMenuSectionEnabler &operator=(const TMenuSectionEnabler &) = delete;

    int SchemaID() const { return FSchemaID; }
    // The schema's weekday mask (MenuSch.dbf VALIDDAYS); 0 for a schema without row.
    int SchemaValidDays() const { return FSchemaValidDays; }
    // Reads both tables again, selects the schema's rows and reads its weekdays from MenuSch.dbf.
    void SetSchemaID(int value);
    // Selects the schema's rows when another schema was selected, taking its weekdays as given
    // (for loaders that hold the schema already); reads nothing again.
    void UseSchema(int value, int validDays);
    // Other programs' writes become visible.
    void Refresh();

    // DAYS of the section's rule, else the schema's weekdays.
    int GetCheckedWeekDays(int sectionID);
    // DAYS of the dish's row, else the schema's weekdays.
    int GetCheckedWeekDays(int sectionID, int plu);
    // STATE of the section's rule, else acSection.
    TActionChoice GetSectionActionState(int sectionID);
    // The section's state on weekday `day`; esEnabled without rule.
    TEnabledState GetSectionEnabledState(int sectionID, int day);
    // Whether the dish is on that weekday (a dish without row is); with ALLDAYS, whether it is on
    // every day, that is has no row.
    bool GetEntranceState(int sectionID, int plu, int day);
    // Whether the dish is served on the weekday under its section's rule; `state` receives the
    // rule's kind and is left alone without rule.
    bool ProductIsEnabled(int sectionID, int plu, int day, TActionChoice &state);

    // Stores the section's rule: `state`, `choice` and the weekdays common to `selectedDays` and
    // the schema's weekdays.
    void SetSectionState(int sectionID, TEnabledState state, TActionChoice choice, int selectedDays);
    // Stores on which weekdays a dish is on: ALLDAYS removes its row (for acProduct nothing is
    // written, the caller having cleared the rows first), other days edit or add it. True.
    bool ToggleEnabledValue(TActionChoice choice, int sectionID, int selectedDays, int plu);
    // Removes the section's rule of the current schema.
    void ClearSection(int sectionID);
    // Removes the dish rows of a section of the current schema, or of every section for -1.
    void ClearSectionItems(int sectionID);
    // Runs a statement with bound parameters on the menu-maker folder, then reads both tables
    // again.
    void ExecuteQuery(const QString &sql, const QVariantMap &params = {});

    // Gathers the writes that follow (rules set, dish rows toggled, rules cleared) into one change
    // until CommitChange, which writes them whole, or raises the error with nothing written when
    // one of them failed meanwhile or the change cannot be written. Lookups meanwhile see the
    // tables as they were, less the rows cleared in the change. CancelChange drops them.
    void BeginChange();
    void CommitChange();
    void CancelChange();
    // Runs `work` once the writes before it are stored: at once outside a change, within one after
    // a CommitChange that writes it (the tables read again), never when the change fails or is
    // dropped. For what callers keep in memory of the rules, so a refused change leaves it as it
    // was. The work must not throw.
    void WhenStored(std::function<void()> work);

private:
    bool FindSection(int sectionID);
    bool FindItem(int sectionID, int plu);
    bool Found(TTable &table, bool located) const;
    void SelectRows();
    // Posts the record being edited, or gives it to the change under way.
    void Write(TTable &table, const std::function<void()> &fill);
    void Remove(TTable &table);
    // Within a change: removes the current schema's rows of the section (every section for -1).
    void StageClear(TTable &table, int sectionID);
    // Runs a write; within a change a failure is kept for CommitChange.
    void Writing(const std::function<void()> &write);

    QString FFolder;
    std::unique_ptr<TTable> FSectionTable;
    std::unique_ptr<TTable> FItemsTable;
    int FSchemaID = 0;
    int FSchemaValidDays = 0;
    std::unique_ptr<TTableChange> FChange;
    QSet<QPair<const TTable *, qint64>> FCleared;
    QString FChangeError;
    std::vector<std::function<void()>> FWhenStored;
};

// The program's section enabler over the menu-maker folder, made on first call; raises
// EMenuTableError (and keeps none) when its tables cannot be opened.
TMenuSectionEnabler *MenuSectionEnabler();
// Frees it; the next MenuSectionEnabler() makes a fresh one.
void FreeMenuSectionEnabler();
