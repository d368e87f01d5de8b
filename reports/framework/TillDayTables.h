#pragma once
#include "foundation/Money.h"

#include <QHash>
#include <QString>
#include <memory>

class TField;
class TTable;

// Reading the tills' day tables (CHECK.DBF, CHECKED.DBF, TABLES.DBF ...) for the day-data modules.
// The tills write these tables; the modules open them read-only and never write them.
namespace TillDayTables {

// The current business day (the business day of the report clock's now), as a day number.
double CurrentBusinessDay();

// Whether a business day is read from the live folders: the current business day and later; an
// earlier day is read from its archive folder.
bool IsLiveDay(double day);

// The folder of one business day's tables: `liveFolder` for a live day, else the day's archive folder.
QString DayFolder(double day, const QString &liveFolder);

// The time of day of a text such as "12:30" or "12:30:15" as the fraction of a day; false (and 0)
// when the text is no time.
bool TimeOfText(const QString &text, double &fraction);

// A date field plus the time of day held as text in a second field: the date alone when the text
// is no time, 0 when the date is empty.
double MomentOf(const TField &date, const TField *timeText);

// How opening a day table went.
enum class TOpenResult {
    Opened,
    Missing,   // no folder or no such table: the day has no data of this kind
    Failed,    // the table is there but could not be opened (damaged, locked); the reason is given
};

// Opens `tableName` of `folder` read-only in `table`. On failure `reason` says why, as
// "Can not read <file>. Reason: <message>".
TOpenResult OpenDayTable(TTable &table, const QString &folder, const QString &tableName, QString &reason);

// "Can not read <file>. Reason: <message>" of a day table.
QString ReadFailureText(const TTable &table, const QString &tableName, const QString &message);

// The table's file, or `tableName` when no folder is known.
QString TablePathText(const TTable &table, const QString &tableName);

// "The report data of <day> are incomplete: <reason>", the note of a day that could not be read.
QString IncompleteDayText(double day, const QString &reason);

// A field the table may lack: null when it does not have it.
TField *OptionalField(TTable &table, const char *name);


// One user of USERS.DBF as the day-data modules need it.
struct TDayUser {
    QString Name;     // C_NAME
    Money Salary;     // N_SALCOST, the hourly cost; 0 when the table has no such field
};

// The users of USERS.DBF in the data folder by N_NR. A table that cannot be read gives none and
// `error` says why (a missing table too: every installation has one).
QHash<int, TDayUser> ReadDayUsers(QString &error);

} // namespace TillDayTables
