/*
 * Builds hardware configuration tables on disk from one static description and fills them with
 * rows. The constructor walks the Layouts array, creates and opens a table for each entry, and
 * keeps it in a map under its upper-cased name. The row methods share one path: they pair field
 * names with values and hand them to Append, which looks the table up and posts the row. Rows
 * refer to each other by plain integer IDs that the caller chooses; nothing here checks that the
 * target row exists. WriteLargeConfiguration uses these methods to produce a big, fully repeatable
 * data set.
 */
#include "till-config/tests/ConfigTablesWriter.h"

#include "platform/db/Table.h"

namespace ConfigTablesWriterDetail {

struct TFieldLayout {
    const char *Name;
    TFieldType Type;
    int Size;
};

// Fields does not own its elements. The arrays behind it live as long as the Layouts object, which
// is static; a layout built as a local and copied out would be left pointing at dead storage.
struct TTableLayout {
    const char *Table;
    bool Common;   // ID, NAME, DELETED first
    std::initializer_list<TFieldLayout> Fields;
};

// The field order here is the column order on disk, after the common fields where Common is true.
// A field name used in a row method below must match an entry here.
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

// Tables are opened straight after creation and stay open until Close or destruction, so rows can
// be appended at once.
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
        // The key is upper-cased while the file keeps its spelling, so "PrintGroups.DBF" is stored
        // under "PRINTGROUPS.DBF" and found in whatever case a caller uses.
        FTables[QString::fromLatin1(layout.Table).toUpper()] = std::move(table);
    }
}

// Defined here rather than in the header because the header only forward-declares TTable, and
// unique_ptr needs the complete type to delete it.
TConfigTablesWriter::~TConfigTablesWriter() = default;

TTable &TConfigTablesWriter::Table(const QString &name)
{
    // An unknown name makes at() throw std::out_of_range instead of adding an empty entry.
    return *FTables.at(name.toUpper());
}

void TConfigTablesWriter::Close()
{
    // Destroys the table objects along with the map entries, so a later Append ends in the
    // out_of_range exception from Table.
    FTables.clear();
}

void TConfigTablesWriter::Append(const QString &tableName, TValues values)
{
    TTable &table = Table(tableName);
    table.Append();
    // Set before the caller's values so that an explicit DELETED in them wins. PrintGroups has no
    // such field, hence the lookup that may yield null.
    if (TField *deleted = table.FindField(QStringLiteral("DELETED")))
        deleted->SetAsBoolean(false);
    for (const auto &[field, value] : values)
        table.FieldByName(QLatin1String(field)).SetValue(value);
    table.Post();
}

// The row's ID and tillNumber are separate: tillNumber goes into the STATIONID column, while ports
// and schema rows refer to a station by its ID. In the large configuration till 5 has ID 25 and
// STATIONID 5.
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
    // Keeps the low 32 bits and stores them as a signed number, so the value fits an integer
    // field: 0xFFFFFFFF becomes -1, and 0x80000000 becomes -2147483648.
    Append(QStringLiteral("LOGDEVICES.DBF"), {{"ID", id}, {"NAME", name}, {"DELETED", deleted}, {"DEV_TYPE", type},
                                              {"INCLUDE", qint64(qint32(quint32(include)))}, {"PRINTGROUP", printGroup}});
}

// functionId lands in TASKID and deviceId in DEVICEID; the ID of the assignment itself is
// independent of both.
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

void WriteLargeConfiguration(const QString &folder)
{
    TConfigTablesWriter t(folder);
    t.DeviceType(1, "Printer", true, "0 1 2 3 4 5 6");
    // Types run from 0 to 6, matching the list given to the device type above. The last argument
    // is INCLUDE, not the print group: 0 for function 1 and 1 for the others.
    for (int f = 1; f <= 7; ++f)
        t.Function(f, QStringLiteral("Function %1").arg(f), f - 1, f > 1 ? 1 : 0);
    t.Schema(1, "Default", true);
    // Both counters run on across stations to keep IDs unique: station 3 starts with port 7 and
    // devices 61 to 70.
    int port = 0;
    int device = 0;
    for (int s = 1; s <= 20; ++s) {
        t.Station(s, QStringLiteral("Server %1").arg(s), QStringLiteral("10.0.1.%1").arg(s), 4, 3500, 0);
        for (int p = 0; p < 3; ++p) {
            ++port;
            if (p < 2)
                t.Port(port, QStringLiteral("COM%1").arg(p + 1), s, 0, {}, 19200, 8, 0, 0, 1);
            else
                t.Port(port, QStringLiteral("KBD"), s, 2, QStringLiteral("wedge=1"));
            for (int d = 0; d < 10; ++d) {
                ++device;
                // Every fiftieth device is marked damaged, 12 of the 600.
                t.Device(device, QStringLiteral("Device %1").arg(device), 1, port, device % 50 == 0);
                // The modulo keeps the function ID within the seven created above: device 6 gets
                // function 7, device 7 gets function 1.
                t.Assignment(device, QStringLiteral("Assignment %1").arg(device), device % 7 + 1, device,
                             QStringLiteral("DRIVER%1.DLL").arg(device % 5), QStringLiteral("FORM%1.INI").arg(device % 9));
            }
        }
    }
    // Profiles and routing rows share one table and so one ID sequence: till 1 uses 1 to 21, and
    // till 2 has its profile at 22.
    int row = 0;
    for (int till = 1; till <= 200; ++till) {
        // IDs 1 to 20 belong to the serving stations.
        const int station = 20 + till;
        t.Station(station, QStringLiteral("Till %1").arg(till), QStringLiteral("10.0.2.%1").arg(till), 2, 3500, till);
        // Kept in its own constant because row moves on while the routing rows still need this ID
        // as their PROFILEID. The profile row itself carries -1 there and device 0.
        const int profile = ++row;
        t.SchemaRow(profile, QStringLiteral("Profile of till %1").arg(till), 1, station, 0, 0, -1);
        for (int r = 0; r < 20; ++r) {
            // Spreads the tills over devices 1 to 600: till 1 starts at 8, then 39. Twenty steps
            // of 31 span 589, less than 600, so one till never gets the same primary twice. The
            // alternative is the next device, with 600 wrapping to 1.
            const int primary = (till * 7 + r * 31) % 600 + 1;
            t.SchemaRow(++row, {}, 1, station, primary, primary % 600 + 1, profile);
        }
    }
}
