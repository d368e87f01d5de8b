#include "till-config/tests/ConfigTablesWriter.h"

#include "platform/db/Table.h"

namespace ConfigTablesWriterDetail {

struct TFieldLayout {
    const char *Name;
    TFieldType Type;
    int Size;
};

struct TTableLayout {
    const char *Table;
    bool Common;   // ID, NAME, DELETED first
    std::initializer_list<TFieldLayout> Fields;
};

const TTableLayout Layouts[] = {
    {"STATIONS.DBF", true, {{"ADDRESS", ftString, 40}, {"FUNCTIONS", ftInteger, 0}, {"PORT", ftInteger, 0}, {"STATIONID", ftInteger, 0}}},
    {"PORTS.DBF",
     true,
     {{"STATIONID", ftInteger, 0},
      {"PORT_TYPE", ftInteger, 0},
      {"BAUDRATE", ftInteger, 0},
      {"DATABITS", ftInteger, 0},
      {"PARITY", ftInteger, 0},
      {"STOPBITS", ftInteger, 0},
      {"FLOWCONT", ftInteger, 0},
      {"PARAM", ftString, 60}}},
    {"DEVICETYPE.DBF", true, {{"OUTPUT", ftBoolean, 0}, {"DEV_TYPE", ftString, 30}}},
    {"PHDEVICES.DBF", true, {{"DEVICETYPE", ftInteger, 0}, {"PORTID", ftInteger, 0}, {"DAMAGE", ftBoolean, 0}}},
    {"TEMPLATE.DBF", true, {{"TEMP_TYPE", ftInteger, 0}}},
    {"TEMPDETAIL.DBF",
     true,
     {{"TEMP_ID", ftInteger, 0},
      {"TEMP_TYPE", ftInteger, 0},
      {"OWNER", ftInteger, 0},
      {"ITEMTYPE", ftInteger, 0},
      {"BAUDRATE", ftInteger, 0},
      {"DATABITS", ftInteger, 0},
      {"PARITY", ftInteger, 0},
      {"STOPBITS", ftInteger, 0},
      {"FLOWCONT", ftInteger, 0},
      {"PARAMS", ftString, 60}}},
    {"LOGDEVICES.DBF", true, {{"DEV_TYPE", ftInteger, 0}, {"INCLUDE", ftInteger, 0}, {"PRINTGROUP", ftInteger, 0}}},
    {"FUNCDEVICE.DBF",
     true,
     {{"TASKID", ftInteger, 0}, {"DEVICEID", ftInteger, 0}, {"DRIVER", ftString, 40}, {"FORM", ftString, 40}}},
    {"SCHEMA.DBF", true, {{"SELECTED", ftBoolean, 0}}},
    {"SCHEMADETAIL.DBF",
     true,
     {{"SCHEMAID", ftInteger, 0},
      {"STATIONID", ftInteger, 0},
      {"DEVICEID", ftInteger, 0},
      {"ALTERNATIV", ftInteger, 0},
      {"PROFILEID", ftInteger, 0}}},
    {"PrintGroups.DBF", false, {{"ID", ftInteger, 0}, {"NAME", ftString, 30}}},
};

} // namespace ConfigTablesWriterDetail

using namespace ConfigTablesWriterDetail;

TConfigTablesWriter::TConfigTablesWriter(const QString &folder) : FFolder(folder)
{
    for (const TTableLayout &layout : Layouts) {
        auto table = std::make_unique<TTable>();
        table->SetDatabaseName(folder);
        table->SetTableName(QLatin1String(layout.Table));
        if (layout.Common) {
            table->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
            table->FieldDefs().Add(QStringLiteral("NAME"), ftString, 30);
            table->FieldDefs().Add(QStringLiteral("DELETED"), ftBoolean);
        }
        for (const TFieldLayout &field : layout.Fields)
            table->FieldDefs().Add(QLatin1String(field.Name), field.Type, field.Size);
        table->CreateTable();
        table->Open();
        FTables[QString::fromLatin1(layout.Table).toUpper()] = std::move(table);
    }
}

TConfigTablesWriter::~TConfigTablesWriter() = default;

TTable &TConfigTablesWriter::Table(const QString &name)
{
    return *FTables.at(name.toUpper());
}

void TConfigTablesWriter::Close()
{
    FTables.clear();
}

void TConfigTablesWriter::Append(const QString &tableName, TValues values)
{
    TTable &table = Table(tableName);
    table.Append();
    if (TField *deleted = table.FindField(QStringLiteral("DELETED")))
        deleted->SetAsBoolean(false);
    for (const auto &[field, value] : values)
        table.FieldByName(QLatin1String(field)).SetValue(value);
    table.Post();
}

void TConfigTablesWriter::Station(int id, const QString &name, const QString &address, int roles, int port, int tillNumber, bool deleted)
{
    Append(QStringLiteral("STATIONS.DBF"), {{"ID", id}, {"NAME", name}, {"DELETED", deleted}, {"ADDRESS", address},
                                            {"FUNCTIONS", roles}, {"PORT", port}, {"STATIONID", tillNumber}});
}

void TConfigTablesWriter::Port(int id, const QString &name, int stationId, int type, const QString &params, int baud,
                               int dataBits, int parity, int stopBits, int flow)
{
    Append(QStringLiteral("PORTS.DBF"), {{"ID", id}, {"NAME", name}, {"STATIONID", stationId}, {"PORT_TYPE", type},
                                         {"BAUDRATE", baud}, {"DATABITS", dataBits}, {"PARITY", parity},
                                         {"STOPBITS", stopBits}, {"FLOWCONT", flow}, {"PARAM", params}});
}

void TConfigTablesWriter::DeviceType(int id, const QString &name, bool output, const QString &functionTypes)
{
    Append(QStringLiteral("DEVICETYPE.DBF"), {{"ID", id}, {"NAME", name}, {"OUTPUT", output}, {"DEV_TYPE", functionTypes}});
}

void TConfigTablesWriter::Device(int id, const QString &name, int typeId, int portId, bool damage)
{
    Append(QStringLiteral("PHDEVICES.DBF"),
           {{"ID", id}, {"NAME", name}, {"DEVICETYPE", typeId}, {"PORTID", portId}, {"DAMAGE", damage}});
}

void TConfigTablesWriter::Function(int id, const QString &name, int type, qint64 include, int printGroup, bool deleted)
{
    Append(QStringLiteral("LOGDEVICES.DBF"), {{"ID", id}, {"NAME", name}, {"DELETED", deleted}, {"DEV_TYPE", type},
                                              {"INCLUDE", qint64(qint32(quint32(include)))}, {"PRINTGROUP", printGroup}});
}

void TConfigTablesWriter::Assignment(int id, const QString &name, int functionId, int deviceId, const QString &driver,
                                     const QString &form)
{
    Append(QStringLiteral("FUNCDEVICE.DBF"), {{"ID", id}, {"NAME", name}, {"TASKID", functionId}, {"DEVICEID", deviceId},
                                              {"DRIVER", driver}, {"FORM", form}});
}

void TConfigTablesWriter::Schema(int id, const QString &name, bool selected, bool deleted)
{
    Append(QStringLiteral("SCHEMA.DBF"), {{"ID", id}, {"NAME", name}, {"DELETED", deleted}, {"SELECTED", selected}});
}

void TConfigTablesWriter::SchemaRow(int id, const QString &name, int schemaId, int stationId, int deviceId, int alternative,
                                    int profileId, bool deleted)
{
    Append(QStringLiteral("SCHEMADETAIL.DBF"),
           {{"ID", id}, {"NAME", name}, {"DELETED", deleted}, {"SCHEMAID", schemaId}, {"STATIONID", stationId},
            {"DEVICEID", deviceId}, {"ALTERNATIV", alternative}, {"PROFILEID", profileId}});
}

void TConfigTablesWriter::PrintGroup(int id, const QString &name)
{
    Append(QStringLiteral("PrintGroups.DBF"), {{"ID", id}, {"NAME", name}});
}
