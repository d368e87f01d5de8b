/*
 * Points table objects at dBASE files in a folder, opens them and turns a failure into text that
 * names the file. Open passes a failure on as EMenuTableError, while OpenForeign, Exists and
 * FieldWidth catch the table layer's exceptions and answer false or 0. A table has to go through
 * Bind before Open, which takes the folder and name from the table itself. The functions share no
 * state.
 */
#include "menus/MenuTables.h"

#include "foundation/dmTableIdGeneratorU.h"
#include "foundation/logging.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QFileInfo>

namespace MenuTables {

void Bind(TTable &table, const QString &folder, const QString &tableName)
{
    table.SetDatabaseName(folder);
    table.SetTableName(tableName);
    table.SetTableType(ttDBase);
}

QString ErrorText(const QString &action, const TTable &table, const Exception &error)
{
    // Such an error already carries its finished text; wrapping it again would nest one "Can not
    // ... Reason:" inside another.
    if (dynamic_cast<const EMenuTableError *>(&error))
        return error.Message();
    QString reason = error.Message();
    const auto *engine = dynamic_cast<const EDBEngineError *>(&error);
    // The path is added unless an engine error already brings a file name of its own.
    if (!engine || engine->FileName().isEmpty()) {
        QString path = table.TableName();
        // Asking for the path can raise as well; the plain table name then stands in, so the first
        // error is still the one reported.
        try {
            path = table.FullPath();
        } catch (const Exception &) {
        }
        reason += QStringLiteral("\nTable: ") + path;
    }
    return CanNotText(action, reason);
}

void Open(TTable &table, bool readOnly)
{
    const QString name = QFileInfo(table.TableName()).fileName();
    if (table.DatabaseName().isEmpty())
        throw EMenuTableError(CanNotText(QStringLiteral("open %1").arg(name),
                                         QStringLiteral("The menu-maker folder (DoduZadodDir) is not set.")));
    table.SetReadOnly(readOnly);
    try {
        table.Open();
    } catch (const Exception &error) {
        throw EMenuTableError(ErrorText(QStringLiteral("open %1").arg(name), table, error));
    }
}

bool OpenForeign(TTable &table, const QString &folder, const QString &tableName, const QString &action)
{
    if (folder.isEmpty())
        return false;
    Bind(table, folder, tableName);
    try {
        if (!table.Exists()) {
            Logger()->LogError(CanNotText(action, QStringLiteral("The table %1 is missing.").arg(QDir(folder).filePath(tableName))));
            return false;
        }
        table.SetReadOnly(true);
        table.Open();
        return true;
    } catch (const Exception &error) {
        Logger()->LogError(ErrorText(action, table, error));
        return false;
    }
}

bool Exists(const QString &folder, const QString &tableName)
{
    if (folder.isEmpty())
        return false;
    TTable table;
    Bind(table, folder, tableName);
    try {
        return table.Exists();
    } catch (const Exception &) {
        return false;
    }
}

void UseIndex(TTable &table, const QString &name)
{
    // The table's own spelling of the tag is passed on, whatever the case of `name`.
    for (const QString &tag : table.IndexNames())
        if (tag.compare(name, Qt::CaseInsensitive) == 0) {
            table.SetIndexName(tag);
            return;
        }
    // Without such a tag `name` is taken as a field name, so callers must pass a name that serves
    // as both.
    table.SetIndexFieldNames(name);
}

int FieldWidth(const QString &folder, const QString &tableName, const QString &field)
{
    if (!Exists(folder, tableName))
        return 0;
    TTable table;
    Bind(table, folder, tableName);
    try {
        table.SetReadOnly(true);
        table.Open();
        return TextFieldWidth(table, field);
    } catch (const Exception &) {
        return 0;
    }
}

int NextId(TTable &table, const QString &field)
{
    // With 41 as the highest value this gives 42. Nothing is reserved, so the lock must last until
    // the record is appended.
    return BiggestTableId(table, field) + 1;
}

void StageConcept(TTable &table, int id, const QString &hexText, TTableChange &change)
{
    // Locate also makes the found record current, and that is the one Edit opens.
    if (table.Locate(QStringLiteral("ID"), {id}))
        table.Edit();
    else
        table.Append();
    StageOrCancel(table, change, [&] {
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        table.FieldByName(QStringLiteral("CNCPTVALID")).SetAsString(hexText);
    });
}

std::unique_ptr<TQuery> Statement(const QString &folder, const QString &sql, const QVariantMap &params)
{
    auto query = std::make_unique<TQuery>();
    query->SetDatabaseName(folder);
    query->SetSQL(sql);
    // The keys are bare parameter names, without the colon they have in the SQL text.
    for (auto it = params.begin(); it != params.end(); ++it)
        query->ParamByName(it.key()).SetValue(it.value());
    return query;
}

qint64 Exec(const QString &folder, const QString &sql, const QVariantMap &params)
{
    // The query object must outlive ExecSQL because the row count is read from it afterwards.
    const auto query = Statement(folder, sql, params);
    query->ExecSQL();
    return query->RowsAffected();
}

} // namespace MenuTables
