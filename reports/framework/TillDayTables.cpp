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
    fraction = 0;
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.isEmpty())
        return false;
    int parts[3] = {0, 0, 0};
    int count = 0;
    for (const QStringView part : trimmed.split(u':')) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || count == 3 || value < 0)
            return false;
        parts[count++] = value;
    }
    if (count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return false;
    fraction = (parts[0] * 3600 + parts[1] * 60 + parts[2]) / 86400.0;
    return true;
}

double MomentOf(const TField &date, const TField *timeText)
{
    if (date.IsNull())
        return 0;
    double moment = std::floor(date.AsDateTime());
    double fraction = 0;
    if (timeText && TimeOfText(timeText->AsString(), fraction))
        moment += fraction;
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
