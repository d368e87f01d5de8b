#pragma once
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>

class TTable;

// Creates the eleven hardware configuration tables as the tills' configuration has them and
// appends rows to them: for the tests, the benchmarks and the demo installation.
class TConfigTablesWriter {
public:
    // Creates every table in `folder` (replacing existing ones) and keeps them open.
    explicit TConfigTablesWriter(const QString &folder);
    ~TConfigTablesWriter();

    using TValues = std::initializer_list<std::pair<const char *, QVariant>>;
    // Appends one row; fields not named stay empty (DELETED false).
    void Append(const QString &tableName, TValues values);

    void Station(int id, const QString &name, const QString &address, int roles, int port, int tillNumber, bool deleted = false);
    void Port(int id, const QString &name, int stationId, int type, const QString &params = {}, int baud = 19200,
              int dataBits = 8, int parity = 0, int stopBits = 0, int flow = 1);
    void DeviceType(int id, const QString &name, bool output, const QString &functionTypes);
    void Device(int id, const QString &name, int typeId, int portId, bool damage = false);
    void Function(int id, const QString &name, int type, qint64 include = 0, int printGroup = 0, bool deleted = false);
    void Assignment(int id, const QString &name, int functionId, int deviceId, const QString &driver, const QString &form = {});
    void Schema(int id, const QString &name, bool selected, bool deleted = false);
    void SchemaRow(int id, const QString &name, int schemaId, int stationId, int deviceId, int alternative, int profileId,
                   bool deleted = false);
    void PrintGroup(int id, const QString &name);

    // Closes the tables (the writer is done).
    void Close();

private:
    TTable &Table(const QString &name);
    QString FFolder;
    std::map<QString, std::unique_ptr<TTable>> FTables;
};

// A large installation: 20 serving stations with three ports and 30 devices each (600 devices
// with their assignments), 200 tills with one profile and 20 routing rows each.
void WriteLargeConfiguration(const QString &folder);
