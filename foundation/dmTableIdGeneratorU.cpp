#include "foundation/dmTableIdGeneratorU.h"

#include "foundation/DBQUtils.h"
#include "foundation/logging.h"
#include "platform/db/ParadoxTableFile.h"
#include "platform/db/Table.h"

#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace TableIdGeneratorImpl {

int MaxOver(TTable &table, const QString &idField)
{
    qint64 highest = 0;
    TField &field = table.FieldByName(idField);
    for (table.First(); !table.Eof(); table.Next())
        highest = std::max<qint64>(highest, field.AsLargeInt());
    return int(std::min<qint64>(highest, std::numeric_limits<int>::max()));
}

QString BareTableName(const TTable &table)
{
    return QFileInfo(table.TableName()).fileName();
}

} // namespace TableIdGeneratorImpl

using namespace TableIdGeneratorImpl;

int BiggestTableId(TTable &table, const QString &idField)
{
    if (table.Active() && table.Exclusive()) {
        const qint64 recNo = table.RecNo();
        const int highest = MaxOver(table, idField);
        if (recNo > 0)
            GoToRecord(table, recNo);
        return highest;
    }
    TTable reader(&table.Session());
    reader.SetDatabaseName(table.DatabaseName());
    reader.SetTableName(table.TableName());
    reader.SetTableType(table.TableType());
    reader.SetReadOnly(true);
    reader.Open();
    return MaxOver(reader, idField);
}

int NextTableId(TTable &table, const QString &idField)
{
    table.Refresh();
    const auto *file = dynamic_cast<const TParadoxTableFile *>(table.File());
    return int(std::max<qint64>(BiggestTableId(table, idField), file ? file->LastAutoInc() : 0)) + 1;
}

TDmTableIdGenerator::TDmTableIdGenerator() : FTableGenId(std::make_unique<TTable>())
{
    FTableGenId->SetDatabaseName(QStringLiteral("DRAVIK"));
    FTableGenId->SetTableName(QStringLiteral("gen_id.DBF"));
}

TDmTableIdGenerator::~TDmTableIdGenerator() = default;

void TDmTableIdGenerator::Open(const QString &databaseName)
{
    if (FTableGenId->Active())
        FTableGenId->Close();
    if (!databaseName.isEmpty())
        FTableGenId->SetDatabaseName(databaseName);
    FTableGenId->Open();
}

int TDmTableIdGenerator::GetNextIDForTable(TTable &table, int &row, const QString &folderKey)
{
    TTable &gen = *FTableGenId;
    try {
        if (!gen.Active())
            gen.Open();
        gen.Refresh();
        const QString tableName = BareTableName(table);
        if (row <= 0) {
            IdFieldName = QStringLiteral("ID");
            for (gen.First(); !gen.Eof(); gen.Next())
                if (gen.FieldByName(QStringLiteral("TABLE_NAME")).AsString().trimmed().compare(tableName, Qt::CaseInsensitive) == 0
                    && gen.FieldByName(QStringLiteral("FIELD_NAME")).AsString().trimmed().compare(IdFieldName, Qt::CaseInsensitive) == 0) {
                    row = int(gen.RecNo());
                    break;
                }
        }
        if (row <= 0) {
            while (gen.RecordCount() < 100) {
                gen.Append();
                gen.Post();
            }
            const int biggest = BiggestTableId(table, IdFieldName);
            gen.Append();
            gen.FieldByName(QStringLiteral("C_DESCRIPT")).SetAsString(tableName + QStringLiteral(", ") + IdFieldName);
            gen.FieldByName(QStringLiteral("TABLE_NAME")).SetAsString(tableName);
            gen.FieldByName(QStringLiteral("FIELD_NAME")).SetAsString(IdFieldName);
            gen.FieldByName(QStringLiteral("DB_NAME")).SetAsString(folderKey);
            gen.FieldByName(QStringLiteral("N_ID")).SetAsInteger(biggest);
            gen.Post();
            gen.FlushBuffers();
            row = int(gen.RecNo());
        }
        if (!GoToRecord(gen, row))
            return 0;
        // Another program holds the row only between its read and its write of the counter.
        gen.EditWaiting();
        TField &counter = gen.FieldByName(QStringLiteral("N_ID"));
        qint64 value = counter.AsLargeInt() + 1;
        if (value < 1 || value > std::numeric_limits<int>::max()) {
            // A damaged or overflowed counter starts again after the table's highest ID.
            counter.SetAsInteger(BiggestTableId(table, IdFieldName));
            value = counter.AsLargeInt() + 1;
        }
        if (value > std::numeric_limits<int>::max()) {
            gen.Cancel();
            return 0;
        }
        counter.SetAsInteger(value);
        gen.Post();
        gen.FlushBuffers();
        return int(value);
    } catch (const std::exception &error) {
        if (gen.Active() && gen.State() != dsBrowse)
            gen.Cancel();
        Logger()->Log(QStringLiteral("Gen_ID: no new ID for %1. Reason: %2").arg(BareTableName(table), QString::fromUtf8(error.what())),
                      ltWarning);
        return 0;
    }
}
