#include "reports/framework/TillDayTables.h"

#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "reports/framework/ReportDataModule.h"
#include "reports/framework/ReportPeriod.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace TillDayTables {

double CurrentBusinessDay()
{
    return double(DateToDayNumber(DayOfShift(ReportNow())));
}

bool IsLiveDay(double day)
{
    return std::floor(day) >= CurrentBusinessDay();
}

QString DayFolder(double day, const QString &liveFolder)
{
    if (IsLiveDay(day))
        return liveFolder;
    return DravikSettings().GetArchiveFolder(DayNumberToDate(qint64(std::floor(day))));
}

bool TimeOfText(const QString &text, double &fraction)
{
    // Parsed by hand: a year of check rows passes through here.
    fraction = 0;
    const QStringView trimmed = QStringView(text).trimmed();
    int parts[3] = {0, 0, 0};
    int count = 0;
    int digits = 0;
    for (const QChar c : trimmed) {
        if (c == u':') {
            if (digits == 0 || ++count == 3)
                return false;
            digits = 0;
        } else if (c >= u'0' && c <= u'9') {
            if (++digits > 2)
                return false;
            parts[count] = parts[count] * 10 + (c.unicode() - u'0');
        } else {
            return false;
        }
    }
    if (digits == 0 || count < 1 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return false;
    fraction = (parts[0] * 3600 + parts[1] * 60 + parts[2]) / 86400.0;
    return true;
}

double MomentOf(const TField &date, const TField *timeText)
{
    double moment = 0;
    if (date.DataType() == ftDate) {
        // A plain date needs no time zone: the day number straight from the date.
        const QDate day = date.AsDate();
        if (!day.isValid())
            return 0;
        moment = double(DateToDayNumber(day));
    } else {
        if (date.IsNull())
            return 0;
        moment = std::floor(date.AsDateTime());
    }
    if (timeText) {
        thread_local QString text;
        timeText->ReadString(text);
        double fraction = 0;
        if (TimeOfText(text, fraction))
            moment += fraction;
    }
    return moment;
}

// The table's file, or its name when no folder is known.
QString TablePathText(const TTable &table, const QString &tableName)
{
    try {
        return table.FullPath();
    } catch (const Exception &) {
        return tableName;
    }
}

QString ReadFailureText(const TTable &table, const QString &tableName, const QString &message)
{
    return CanNotText(QStringLiteral("read %1").arg(TablePathText(table, tableName)), message);
}

TOpenResult OpenDayTable(TTable &table, const QString &folder, const QString &tableName, QString &reason)
{
    table.Close();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return TOpenResult::Missing;
    table.SetDatabaseName(folder);
    table.SetTableName(tableName);
    table.SetReadOnly(true);
    if (!table.Exists())
        return TOpenResult::Missing;
    try {
        table.Open();
    } catch (const Exception &error) {
        table.Close();
        reason = ReadFailureText(table, tableName, error.Message());
        return TOpenResult::Failed;
    }
    return TOpenResult::Opened;
}

QString IncompleteDayText(double day, const QString &reason)
{
    return QStringLiteral("The report data of %1 are incomplete: %2").arg(ReportDayText(day), reason);
}

TField *OptionalField(TTable &table, const char *name)
{
    return table.FindField(QString::fromLatin1(name));
}

} // namespace TillDayTables

namespace TillDayTables {

QHash<int, TDayUser> ReadDayUsers(QString &error)
{
    QHash<int, TDayUser> users;
    TTable table;
    try {
        table.SetDatabaseName(DravikSettings().DataPath);
        table.SetTableName(QStringLiteral("USERS.DBF"));
        table.SetReadOnly(true);
        table.Open();
        TField &id = table.FieldByName(QStringLiteral("N_NR"));
        TField &name = table.FieldByName(QStringLiteral("C_NAME"));
        TField *salary = OptionalField(table, "N_SALCOST");
        for (table.First(); !table.Eof(); table.Next()) {
            TDayUser &user = users[id.AsInteger()];
            user.Name = name.AsString();
            if (salary)
                user.Salary = Money::FromRaw(salary->AsCurrencyRaw());
        }
    } catch (const Exception &failure) {
        users.clear();
        error = CanNotText(QStringLiteral("read the users of %1").arg(TablePathText(table, QStringLiteral("USERS.DBF"))),
                           failure.Message());
    }
    return users;
}

} // namespace TillDayTables
